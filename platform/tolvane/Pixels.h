// Pixel formats: plane layouts. The row conversions to and from float samples
// are inner loops (Kernels.h).
#pragma once

#include <cstdint>

#include "Common.h"

namespace tolvane_dev::detail {

struct FormatInfo {
  bool known = false;
  int planes = 0;          // planes a picture uses
  bool ycc = false;        // Y'CbCr samples
  bool isFloat = false;    // float samples: levels do not apply
  bool chroma422 = false;  // Cb and Cr at half the horizontal rate
  float maxCode = 0.0f;    // largest code value of integer formats
};

const FormatInfo& formatInfo(uint32_t format);

// Whether each pixel of the format is coded on its own (no chroma shared
// with a neighbour), so that a row can be converted in parts.
inline bool pixelsStandAlone(uint32_t format) {
  const FormatInfo& f = formatInfo(format);
  return f.known && !f.chroma422;
}

// Bytes of one packed row of a plane, and samples a row (pixels for packed
// single-plane formats).
uint64_t planeRowBytes(uint32_t format, int plane, uint32_t width);
uint32_t planeRowSamples(uint32_t format, int plane, uint32_t width);

}  // namespace tolvane_dev::detail
