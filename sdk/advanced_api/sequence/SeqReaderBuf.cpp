/*
 * Lets unpacking a frame run apart from reading it, by keeping the file bytes, their format and
 * the plane layout side by side. Allocate makes room first; SetFileContent and SetPlanes then
 * record what the areas hold. Decode takes its input from those records alone, so both must be
 * current before it runs. Clean drops the areas and the records together.
 */
#include "sequence/SeqReaderBuf.h"

#include "sequence/SeqFrameDecoder.h"

#include <algorithm>
#include <new>

CSeqReaderBuf::CSeqReaderBuf(std::int32_t threads) : m_threads(threads) {}

CSeqReaderBuf::~CSeqReaderBuf() { CSeqReaderBuf::Clean(); }

std::uint8_t* CSeqReaderBuf::Allocate(std::uint32_t planeBytes, std::uint32_t fileBytes) {
  const bool haveArea = m_data != nullptr || m_file != nullptr;
  // Both areas must be large enough: one that is too small makes both go. On reuse the format,
  // byte count and plane layout of the frame before stay until they are set again.
  if (haveArea && m_dataCapacity >= planeBytes && m_fileCapacity >= fileBytes) return m_data.get();
  Clean();
  if (planeBytes > 0) {
    m_data.reset(new (std::nothrow) std::uint8_t[planeBytes]);
    if (m_data == nullptr) return nullptr;
    m_dataCapacity = planeBytes;
  }
  if (fileBytes > 0) {
    m_file.reset(new (std::nothrow) std::uint8_t[fileBytes]);
    if (m_file == nullptr) {
      Clean();
      return nullptr;
    }
    m_fileCapacity = fileBytes;
    m_fileBytes = fileBytes;
  }
  return m_data.get();
}

void CSeqReaderBuf::Clean() {
  m_data.reset();
  m_file.reset();
  m_dataCapacity = 0;
  m_fileCapacity = 0;
  m_fileBytes = 0;
  m_format = 0;
  m_frame = RawFrameDesc{};
  ResetHeader(0);
}

void CSeqReaderBuf::SetPlanes(std::uint8_t* data, std::uint32_t width, std::uint32_t height,
                              std::uint32_t sourceBits, bool floatPlanes) {
  const std::uint32_t b = floatPlanes ? 4u : 2u;
  // The stride below still uses the full height. For 1920x1088 at 2 bytes the pitch is 3840 and
  // validBytes is 3840 * 1080 = 4147200.
  const std::uint32_t visible = height == 1088 ? 1080u : height;
  const std::uint64_t pitch = std::uint64_t{b} * width;
  const std::uint64_t stride = CSeqFrameDecoder::PlaneStride(width, height, b);
  const std::uint64_t valid = pitch * visible;

  m_frame = RawFrameDesc{};
  m_frame.width = width;
  m_frame.height = height;
  m_frame.planeCount = 3;
  m_frame.colorKind = RawFrameDesc::COLOR_RGB;
  for (int i = 0; i < 3; ++i) {
    RawFramePlane& p = m_frame.planes[i];
    p.pointer = data == nullptr ? nullptr : data + i * stride;
    p.validBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(valid, UINT32_MAX));
    p.sourceBits = sourceBits;
    p.containerBits = 8 * b;
    p.pitch = static_cast<std::uint32_t>(std::min<std::uint64_t>(pitch, UINT32_MAX));
    p.width = width;
    p.height = visible;
  }
}

void CSeqReaderBuf::SetFileContent(std::int32_t format, std::uint32_t bytes) {
  m_format = format;
  // The cap keeps Decode from being told of more bytes than the file area holds.
  m_fileBytes = std::min(bytes, m_fileCapacity);
}

bool CSeqReaderBuf::Decode() {
  const CSeqFrameDecoder decoder(m_frame.width, m_frame.height, m_format, m_threads);
  return decoder.Decode(m_file.get(), m_fileBytes, m_data.get(), m_dataCapacity);
}

std::int32_t CSeqReaderBuf::SetPlaneSize(std::uint32_t plane, std::uint32_t bytes) {
  if (plane >= 3) return 0;
  m_frame.planes[plane].validBytes = bytes;
  return 1;
}
