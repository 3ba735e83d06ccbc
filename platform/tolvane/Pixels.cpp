/*
 * Describes the picture formats by number: a fixed table gives each format's planes, sample kind
 * and largest code, and two functions work out how much one row of a plane holds. Unknown formats,
 * and planes a format lacks, give a neutral answer (known = false, or 0) and not an error.
 */
#include "Pixels.h"

namespace tolvane_dev::detail {

namespace {

FormatInfo make(int planes, bool ycc, bool isFloat, bool c422, float maxCode) {
  FormatInfo f;
  f.known = true;
  f.planes = planes;
  f.ycc = ycc;
  f.isFloat = isFloat;
  f.chroma422 = c422;
  f.maxCode = maxCode;
  return f;
}

const FormatInfo kUnknown{};

}  // namespace

const FormatInfo& formatInfo(uint32_t format) {
  static const FormatInfo table[14] = {
      make(3, false, true, false, 0.0f),      // 0 RGB float
      make(3, false, false, false, 65535.f),  // 1 RGB 16-bit
      kUnknown,                               // 2
      make(3, false, true, false, 0.0f),      // 3 RGB half
      kUnknown,                               // 4
      make(1, false, false, false, 255.f),    // 5 BGRx
      make(3, true, false, false, 65535.f),   // 6 Y'CbCr 4:4:4 16-bit
      make(1, false, false, false, 1023.f),   // 7 r210
      make(1, true, false, true, 1023.f),     // 8 v210
      make(3, true, false, true, 65535.f),    // 9 Y'CbCr 4:2:2 16-bit planar
      make(1, true, false, false, 65535.f),   // 10 A Y Cb Cr 16-bit
      make(1, false, false, false, 1023.f),   // 11 x2 R G B 10-bit
      make(1, false, false, false, 1023.f),   // 12 x2 B G R 10-bit
      make(2, true, false, true, 65535.f),    // 13 Y + interleaved CbCr 4:2:2
  };
  // Numbers past the end of the table share the kUnknown entry.
  return format < 14 ? table[format] : kUnknown;
}

uint64_t planeRowBytes(uint32_t format, int plane, uint32_t width) {
  // Widened to 64 bits before the arithmetic, so wide rows do not overflow. An odd width rounds
  // up: 5 pixels have 3 chroma samples.
  const uint64_t w = width, half = (uint64_t(width) + 1) / 2;
  switch (format) {
    case PIXEL_FORMAT_RGB_F32: return plane < 3 ? w * 4 : 0;
    case PIXEL_FORMAT_RGB_U16:
    case PIXEL_FORMAT_RGB_F16:
    case PIXEL_FORMAT_YCC444_U16: return plane < 3 ? w * 2 : 0;
    case PIXEL_FORMAT_BGRX_U8:
    case PIXEL_FORMAT_R210:
    case PIXEL_FORMAT_X2RGB10:
    case PIXEL_FORMAT_X2BGR10: return plane == 0 ? w * 4 : 0;
    // Blocks of 48 pixels take 128 bytes, and a part block counts whole: width 1920 gives 5120
    // bytes, 1921 gives 5248.
    case PIXEL_FORMAT_V210: return plane == 0 ? (w + 47) / 48 * 128 : 0;
    case PIXEL_FORMAT_YCC422_U16: return plane == 0 ? w * 2 : (plane < 3 ? half * 2 : 0);
    case PIXEL_FORMAT_AYCC_U16: return plane == 0 ? w * 8 : 0;
    case PIXEL_FORMAT_YCC422_SEMI_U16: return plane == 0 ? w * 2 : (plane == 1 ? half * 4 : 0);
    default: return 0;
  }
}

uint32_t planeRowSamples(uint32_t format, int plane, uint32_t width) {
  if (planeRowBytes(format, plane, width) == 0) return 0;
  // For the interleaved CbCr plane a sample here is a Cb and Cr pair: width 5 gives 3 samples but
  // 12 bytes.
  if ((format == PIXEL_FORMAT_YCC422_U16 || format == PIXEL_FORMAT_YCC422_SEMI_U16) && plane > 0)
    return (width + 1) / 2;
  return width;
}

}  // namespace tolvane_dev::detail
