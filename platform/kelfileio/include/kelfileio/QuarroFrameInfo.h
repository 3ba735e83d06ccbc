// The frame record of the compressed-RAW file reader libKelFileIO.so: its
// read operation fills one record per frame, laid out as the library lays it
// out (40 bytes, 64-bit pointers). The engine copies the whole record and
// releases the frame through the record's frame object once it is done with
// the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The library's frame object. Its first operation releases the frame (and
// with it the memory `data` points to); nothing else of it is used.
class IQuarroFrame {
 public:
  virtual void Release() = 0;

 protected:
  ~IQuarroFrame() = default;
};

struct QuarroFrameInfo {
  IQuarroFrame* frame = nullptr;  // owner of the decoded picture
  std::uint8_t* data = nullptr;   // the decoded picture
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t pixelType = 0;  // the library's pixel type code
  // reserved[0]: 1 when the picture's Y'CbCr codes are full range (the
  // stream says so), 0 for video range; the rest copied along, not
  // interpreted.
  std::uint8_t reserved[12] = {};
};

// The picture's codes are full range (else video range).
inline bool QuarroFrameFullRange(const QuarroFrameInfo& info) { return info.reserved[0] == 1; }

static_assert(std::is_standard_layout_v<QuarroFrameInfo>);
static_assert(sizeof(void*) == 8, "the record is laid out for 64-bit pointers");
static_assert(offsetof(QuarroFrameInfo, frame) == 0);
static_assert(offsetof(QuarroFrameInfo, data) == 8);
static_assert(offsetof(QuarroFrameInfo, width) == 16);
static_assert(offsetof(QuarroFrameInfo, height) == 20);
static_assert(offsetof(QuarroFrameInfo, pixelType) == 24);
static_assert(offsetof(QuarroFrameInfo, reserved) == 28);
static_assert(sizeof(QuarroFrameInfo) == 40);
