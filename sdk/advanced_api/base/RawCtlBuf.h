// Base of the pooled frame buffers that travel between playback stages.
// Header-only, on the lowest floor, so that the sequence reader's buffers
// and the players' stages share it.
//
// A buffer is created by its stage, lives as long as the stage's pool and is
// reused frame after frame. Its use count and frame header are changed only
// under the owning stage's queue lock; the buffer itself takes no lock.
#pragma once

#include <cstdint>

class CRawCtlBuf {
 public:
  // Value of the decode size code for a full-size decode (also "unset").
  static constexpr std::int32_t DECODE_SIZE_FULL = 256;

  CRawCtlBuf() = default;
  CRawCtlBuf(const CRawCtlBuf&) = delete;
  CRawCtlBuf& operator=(const CRawCtlBuf&) = delete;

  // ---- Virtual operations, in slot order ----
  virtual ~CRawCtlBuf() = default;
  virtual std::uint32_t GetNumber() const { return m_number; }
  // Address of plane 0, 1 or 2; null in the base and for any other index.
  virtual void* GetPlane(std::uint32_t /*plane*/) { return nullptr; }
  // Address of the file data; null in the base.
  virtual void* GetData() { return nullptr; }
  // Byte size of a plane; 0 in the base and for any other index.
  virtual std::uint32_t GetPlaneSize(std::uint32_t /*plane*/) { return 0; }
  // Byte size of the file data; 0 in the base.
  virtual std::uint32_t GetDataSize() { return 0; }
  // Frees the buffer's memory; every buffer class supplies its own.
  virtual void Clean() = 0;
  virtual void SetNumber(std::uint32_t number) { m_number = number; }

  // ---- Fields, in order ----
  std::uint32_t m_number = 0;
  // How many containers currently hand this buffer out.
  std::uint32_t m_useCount = 0;
  // Frame header, kept equal to the container that carries the buffer.
  std::int32_t m_frameNumber = -1;
  std::int32_t m_clipIndex = 0;
  std::int32_t m_frameInClip = 0;
  std::int32_t m_status = 0;  // 0 good
  std::int32_t m_decodeSize = DECODE_SIZE_FULL;

 protected:
  // Returns the fields a Clean resets to their initial values; the clip
  // index and the frame within the clip are left as they are.
  void ResetHeader(std::uint32_t number) {
    m_number = number;
    m_useCount = 0;
    m_frameNumber = -1;
    m_status = 0;
    m_decodeSize = DECODE_SIZE_FULL;
  }
};

// One plane of a described frame.
struct RawFramePlane {
  std::uint8_t* pointer = nullptr;
  std::uint32_t validBytes = 0;
  std::uint32_t sourceBits = 0;
  std::uint32_t containerBits = 0;
  std::uint32_t pitch = 0;  // row pitch in bytes
  std::uint32_t width = 0;
  std::uint32_t height = 0;  // visible height
};

// Description of a frame that a reader buffer holds as up to three planes.
struct RawFrameDesc {
  static constexpr std::int32_t COLOR_RGB = 0;
  static constexpr std::int32_t COLOR_YUV = 1;

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t planeCount = 0;
  std::int32_t colorKind = COLOR_RGB;
  RawFramePlane planes[3];
};

// A reader buffer whose planes are described by a RawFrameDesc: its plane
// accessors answer from the descriptors.
class CRawCtlBufPlanes : public CRawCtlBuf {
 public:
  void* GetPlane(std::uint32_t plane) override { return plane < 3 ? m_frame.planes[plane].pointer : nullptr; }
  std::uint32_t GetPlaneSize(std::uint32_t plane) override {
    return plane < 3 ? m_frame.planes[plane].validBytes : 0;
  }
  const RawFrameDesc& GetFrameDesc() const { return m_frame; }

 protected:
  RawFrameDesc m_frame;
};
