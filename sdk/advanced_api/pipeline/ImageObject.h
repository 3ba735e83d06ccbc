// CImageObject: one still made by the image generator (corvel::IImage). The
// generator keeps every image it made in its issued-image list until the
// caller releases it; results only point to it.
#pragma once

#include <fendrel/Image.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

// Pixel memory of an image: 16-byte aligned, freed with std::free.
struct ImagePixelsFree {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using ImagePixels = std::unique_ptr<std::uint8_t, ImagePixelsFree>;

// A 16-byte-aligned block of `bytes` (rounded up to 16); null when bytes is 0
// or memory runs out.
ImagePixels AllocImagePixels(std::size_t bytes);

// The sizes an image records with its pixels.
struct ImageShape {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t sourceWidth = 0;
  std::uint16_t sourceHeight = 0;
  std::uint32_t formatWord = 0;
};

class CImageObject final : public corvel::IImage {
 public:
  static constexpr std::uint32_t kNoFrame = 0xFFFFFFFFu;
  static constexpr std::uint32_t kPixelFormatBgrx = 4;

  CImageObject() = default;
  ~CImageObject() override;
  CImageObject(const CImageObject&) = delete;
  CImageObject& operator=(const CImageObject&) = delete;

  // Takes the pixels. 0x82000002 (pixels dropped) for null pixels, size 0, a
  // shape of no area or a size that is no whole multiple of the area;
  // otherwise the image is emptied first and then holds the new picture.
  corvel::RESULT SetData(const wchar_t* path, const ImageShape& shape, ImagePixels pixels, std::uint32_t size,
                         std::uint32_t frame, std::uint32_t pixelFormat);

  // corvel::IImage
  corvel::RESULT QueryInterface(std::int32_t id, void** out) override;
  corvel::RESULT GetBuffer(corvel::IMAGE_BUFFER* out) override;
  corvel::RESULT GetImageInfo(corvel::IMAGE_INFO* out) override;
  corvel::RESULT Reserved3(std::int32_t value) override;
  corvel::RESULT Reserved4(void* data, std::uint32_t count, std::int32_t value) override;
  corvel::RESULT Reserved5() override;
  corvel::RESULT Clear() override;
  corvel::RESULT Reserved7(std::int32_t a, std::int32_t b) override;
  corvel::RESULT Reserved8(void* data, std::int32_t a, std::int32_t b, std::int32_t c) override;
  corvel::RESULT Reserved9(std::uint32_t word, void* data) override;

 private:
  std::uint8_t m_bitsPerPixel = 0;
  std::uint32_t m_width = 0;
  std::uint32_t m_height = 0;
  std::uint16_t m_sourceWidth = 0;
  std::uint16_t m_sourceHeight = 0;
  std::uint32_t m_formatWord = 0;
  std::uint32_t m_pixelFormat = 0;
  std::uint32_t m_frame = kNoFrame;
  std::wstring m_path;
  ImagePixels m_data;
  std::uint32_t m_size = 0;
};
