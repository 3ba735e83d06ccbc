/*
 * Holds one decoded picture: a pixel block it owns plus the sizes, format and frame number that
 * describe it. SetData checks its input, empties the object and takes over the new block; Clear
 * brings it back to the state of a new object. GetBuffer lends a pointer without passing
 * ownership, so Clear, SetData or destruction ends its validity.
 */
#include "pipeline/ImageObject.h"

#include <new>

using namespace corvel;

namespace corvel {
IImage::~IImage() = default;
}  // namespace corvel

ImagePixels AllocImagePixels(std::size_t bytes) {
  // Above SIZE_MAX - 15 the rounding below would wrap to a tiny size. The rounding itself is
  // needed because aligned_alloc expects a multiple of the alignment: 17 bytes become 32.
  if (bytes == 0 || bytes > SIZE_MAX - 15) return nullptr;
  const std::size_t rounded = (bytes + 15) / 16 * 16;
  return ImagePixels(static_cast<std::uint8_t*>(std::aligned_alloc(16, rounded)));
}

CImageObject::~CImageObject() = default;

RESULT CImageObject::SetData(const wchar_t* path, const ImageShape& shape, ImagePixels pixels, std::uint32_t size,
                             std::uint32_t frame, std::uint32_t pixelFormat) {
  const std::uint64_t area = std::uint64_t{shape.width} * shape.height;
  // Checked before Clear, so a refused call leaves the previous picture in place.
  if (!pixels || size == 0 || area == 0 || size % area != 0) return rc::INVALID_ARG;
  Clear();
  m_path = path != nullptr ? path : L"";
  // 1920 x 1080 with 8294400 bytes gives 4 bytes per pixel, so 32 bits.
  m_bitsPerPixel = static_cast<std::uint8_t>(size / area * 8);
  m_width = shape.width;
  m_height = shape.height;
  m_sourceWidth = shape.sourceWidth;
  m_sourceHeight = shape.sourceHeight;
  m_formatWord = shape.formatWord;
  m_pixelFormat = pixelFormat;
  m_frame = frame;
  m_data = std::move(pixels);
  m_size = size;
  return rc::OK;
}

RESULT CImageObject::QueryInterface(std::int32_t, void**) { return rc::NOT_PROVIDED; }

// An empty image still answers OK, with null data and size 0.
RESULT CImageObject::GetBuffer(IMAGE_BUFFER* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  out->data = m_data.get();
  out->size = m_size;
  out->pixelFormat = m_pixelFormat;
  return rc::OK;
}

RESULT CImageObject::GetImageInfo(IMAGE_INFO* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  out->bitsPerPixel = m_bitsPerPixel;
  out->width = m_width;
  out->height = m_height;
  out->sourceWidth = m_sourceWidth;
  out->sourceHeight = m_sourceHeight;
  out->formatWord = m_formatWord;
  out->pixelFormat = m_pixelFormat;
  out->frame = m_frame;
  out->path = m_path;
  return rc::OK;
}

RESULT CImageObject::Reserved3(std::int32_t value) { return value != 0 ? rc::FAIL : rc::INVALID_ARG; }

RESULT CImageObject::Reserved4(void* data, std::uint32_t count, std::int32_t value) {
  return (data != nullptr && count != 0 && value != 0 && count >= m_size) ? rc::FAIL : rc::INVALID_ARG;
}

RESULT CImageObject::Reserved5() { return rc::OK; }

RESULT CImageObject::Clear() {
  m_data.reset();
  m_size = 0;
  m_bitsPerPixel = 0;
  m_width = 0;
  m_height = 0;
  m_sourceWidth = 0;
  m_sourceHeight = 0;
  m_formatWord = 0;
  m_pixelFormat = 0;
  m_frame = kNoFrame;
  m_path.clear();
  return rc::OK;
}

RESULT CImageObject::Reserved7(std::int32_t a, std::int32_t b) {
  return (a != 0 && b != 0) ? rc::FAIL : rc::INVALID_ARG;
}

RESULT CImageObject::Reserved8(void* data, std::int32_t a, std::int32_t b, std::int32_t c) {
  return (data != nullptr && a != 0 && b != 0 && c != 0) ? rc::FAIL : rc::INVALID_ARG;
}

RESULT CImageObject::Reserved9(std::uint32_t, void* data) {
  if (!m_data) return rc::NOT_READY;
  return data != nullptr ? rc::FAIL : rc::INVALID_ARG;
}
