/*
 * Answers a caller's questions about one delivered frame from two sources: the pooled buffer and
 * the container that holds it. Frame number, clip position and status come from the buffer, or
 * from the container when it has no buffer. Colour stamp, flip and anamorphic value come from the
 * container alone. An empty view gives neutral values instead of failing.
 */
#include "playback/RawCtlBufGui.h"

#include "playback/RawCtlBufDec.h"

#include <utility>

namespace corvel {

namespace {

// Width and height of plane 0 of the buffers that carry them.
bool PlaneSize(const CRawCtlBuf* buffer, std::uint32_t& width, std::uint32_t& height) {
  // The casts also accept a null buffer: both then yield null and the result is false, which
  // GetWidth and GetHeight turn into 0.
  if (const auto* dec = dynamic_cast<const CRawCtlBufDec*>(buffer)) {
    width = dec->GetPlaneRecord(0).width;
    height = dec->GetPlaneRecord(0).height;
    return true;
  }
  if (const auto* planes = dynamic_cast<const CRawCtlBufPlanes*>(buffer)) {
    width = planes->GetFrameDesc().planes[0].width;
    height = planes->GetFrameDesc().planes[0].height;
    return true;
  }
  return false;
}

}  // namespace

// m_buffer is read from m_container, not from the parameter, which has been moved from by then.
// This relies on m_container being declared before m_buffer.
CRawCtlBufGui::CRawCtlBufGui(RawCtlContPtr container)
    : m_container(std::move(container)), m_buffer(m_container ? m_container->GetBuf() : nullptr) {}

CRawCtlBufGui::~CRawCtlBufGui() = default;

const std::uint8_t* CRawCtlBufGui::GetPicture() const {
  return m_buffer != nullptr ? static_cast<const std::uint8_t*>(m_buffer->GetPlane(0)) : nullptr;
}

std::uint32_t CRawCtlBufGui::GetPictureSize() const { return m_buffer != nullptr ? m_buffer->GetPlaneSize(0) : 0; }

std::int32_t CRawCtlBufGui::GetFrameNumber() const {
  if (m_buffer != nullptr) return m_buffer->m_frameNumber;
  return m_container ? m_container->m_frameNumber : 0;
}

std::int32_t CRawCtlBufGui::GetClipIndex() const {
  if (m_buffer != nullptr) return m_buffer->m_clipIndex;
  return m_container ? m_container->m_clipIndex : 0;
}

std::int32_t CRawCtlBufGui::GetClipFrame() const {
  if (m_buffer != nullptr) return m_buffer->m_frameInClip;
  return m_container ? m_container->m_frameInClip : 0;
}

std::uint32_t CRawCtlBufGui::GetColorStamp() const { return m_container ? m_container->m_colorStamp : 0; }

std::int32_t CRawCtlBufGui::GetStatus() const {
  if (m_buffer != nullptr) return m_buffer->m_status;
  return m_container ? m_container->m_status : 0;
}

std::uint32_t CRawCtlBufGui::GetWidth() const {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  return PlaneSize(m_buffer, width, height) ? width : 0;
}

std::uint32_t CRawCtlBufGui::GetHeight() const {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  return PlaneSize(m_buffer, width, height) ? height : 0;
}

FLIP_TYPE CRawCtlBufGui::GetFlipType() const {
  return m_container ? static_cast<FLIP_TYPE>(m_container->m_flip) : FLIP_TYPE_NONE;
}

std::uint32_t CRawCtlBufGui::GetAnamorphic() const {
  // An empty view reports 100, not 0 as the other numbers do.
  return m_container ? static_cast<std::uint32_t>(m_container->m_anamorphic) : 100;
}

}  // namespace corvel
