// A still image produced by the engine's image generator (ImageGenerator.h).
// The generator owns every image it hands out; callers read the pixels and
// give the image back through IImageGenerator::ReleaseImage.
#pragma once

#include "Base.h"
#include "FendrelExport.h"
#include "ResultCodes.h"

#include <cstdint>
#include <string>

namespace corvel {

// Pixels of an image: 4 bytes a pixel (blue, green, red, a fourth byte
// nobody interprets), rows top first, each exactly width x 4 bytes.
struct IMAGE_BUFFER {
  void* data = nullptr;
  std::uint32_t size = 0;         // bytes in data
  std::uint32_t pixelFormat = 0;  // always 4
};

struct IMAGE_INFO {
  std::uint8_t bitsPerPixel = 0;  // 32
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t sourceWidth = 0;   // picture size of the clip
  std::uint16_t sourceHeight = 0;
  std::uint32_t formatWord = 0;    // the clip's frame mode, copied unchanged
  std::uint32_t pixelFormat = 0;   // always 4
  std::uint32_t frame = 0;         // frame decoded; 0xFFFFFFFF while empty
  std::wstring path;               // the clip's path
};

class FENDREL_API IImage : public IBase {
 public:
  // Always 0x82000001.
  RESULT QueryInterface(std::int32_t id, void** out) override = 0;
  ~IImage() override;

  // 0; 0x82000002 null out.
  virtual RESULT GetBuffer(IMAGE_BUFFER* out) = 0;
  // 0; 0x82000002 null out.
  virtual RESULT GetImageInfo(IMAGE_INFO* out) = 0;
  virtual RESULT Reserved3(std::int32_t value) = 0;
  virtual RESULT Reserved4(void* data, std::uint32_t count, std::int32_t value) = 0;
  virtual RESULT Reserved5() = 0;
  // Frees the pixels and empties every field. 0.
  virtual RESULT Clear() = 0;
  virtual RESULT Reserved7(std::int32_t a, std::int32_t b) = 0;
  virtual RESULT Reserved8(void* data, std::int32_t a, std::int32_t b, std::int32_t c) = 0;
  virtual RESULT Reserved9(std::uint32_t word, void* data) = 0;
};

}  // namespace corvel
