// Pixel formats: plane layouts and row conversion to and from float samples.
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

// Bytes of one packed row of a plane, and samples a row (pixels for packed
// single-plane formats).
uint64_t planeRowBytes(uint32_t format, int plane, uint32_t width);
uint32_t planeRowSamples(uint32_t format, int plane, uint32_t width);

// Reads one picture row into three float rows of `width` samples: code values
// for integer formats, values for float formats; 4:2:2 chroma is brought to
// full rate. rows[] point at the row in each plane the format uses.
void unpackRow(uint32_t format, const uint8_t* const rows[3], uint32_t width, float* c0, float* c1,
               float* c2);

// Writes one picture row. Integer formats take code values already clamped to
// 0..maxCode (rounded here); float formats take values.
void packRow(uint32_t format, uint8_t* const rows[3], uint32_t width, const float* c0,
             const float* c1, const float* c2);

float halfToFloat(uint16_t h);
uint16_t floatToHalf(float f);

}  // namespace tolvane_dev::detail
