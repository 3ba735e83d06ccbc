// Helpers of the development-library tests: frames of our RAW coding, records
// with plain settings, and output buffers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tolvane/Tolvane.h"

namespace tvtest {

using namespace tolvane_dev;

// Encodes a mosaic whose sample at (x, y) comes from f.
inline std::vector<uint8_t> makeFrame(uint32_t w, uint32_t h, uint32_t phase,
                                      const std::function<uint16_t(uint32_t, uint32_t)>& f,
                                      uint32_t depth = 16, uint32_t levels = kRawMaxWaveletLevels) {
  std::vector<uint16_t> mosaic(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) mosaic[size_t(y) * w + x] = f(x, y);
  RawFrameInfo info;
  info.width = w;
  info.height = h;
  info.bitDepth = depth;
  info.bayerPhase = phase;
  info.waveletLevels = levels;
  std::vector<uint8_t> out(rawFrameByteSize(w, h));
  size_t written = 0;
  EXPECT_EQ(encodeRawFrame(info, mosaic.data(), 0, out.data(), out.size(), &written), kOk);
  EXPECT_EQ(written, out.size());
  return out;
}

// Colour of a Bayer site: 0 R, 1 G, 2 B.
inline int siteColour(uint32_t phase, uint32_t x, uint32_t y) {
  static const int cfa[4][2][2] = {{{0, 1}, {1, 2}}, {{1, 0}, {2, 1}}, {{1, 2}, {0, 1}}, {{2, 1}, {1, 0}}};
  return cfa[phase][y & 1][x & 1];
}

// A colour conversion that passes values through: input codes 0..65535 map to
// 0..1 and back, nothing switched on.
inline RawDevControlColorConv passThrough(uint32_t outputFormat) {
  RawDevControlColorConv c{};
  c.inputFormat = PIXEL_FORMAT_RGB_U16;
  c.outputFormat = outputFormat;
  c.inputBlack = 0;
  c.inputWhite = 65535;
  c.outputBlack = 0;
  c.outputWhite = outputFormat == PIXEL_FORMAT_BGRX_U8 ? 255 : 65535;
  return c;
}

inline RawDevControlEx2 decoderControl(uint32_t sizeCode, uint32_t threads = 2) {
  RawDevControlEx2 c{};
  c.sizeCode = sizeCode;
  c.debayerQuality = DEBAYER_QUALITY_STANDARD;
  c.whiteBalanceMode = WHITE_BALANCE_MODE_NONE;
  c.clipKelvin = 5600;
  c.vpBlend = 1.0f;
  c.threadCount = threads;
  c.deviceKind = 2;
  c.pictureFormat = 0xFFFF;  // no recorded size: the resizer gives it
  return c;
}

inline RawDevControlResizer frameSize(uint32_t w, uint32_t h) {
  RawDevControlResizer r{};
  r.inputWidth = w;
  r.inputHeight = h;
  return r;
}

// Output planes sized from the attributes.
struct Picture {
  RawDevAttribute2 attr{};
  std::vector<uint8_t> plane[3];
  RawDevBuffer buffer() {
    RawDevBuffer b{};
    for (int p = 0; p < 3; ++p) {
      plane[p].assign(attr.planeSize[p], 0xCD);
      b.plane[p] = plane[p].empty() ? nullptr : plane[p].data();
      b.size[p] = attr.planeSize[p];
    }
    return b;
  }
  uint16_t u16(int p, uint32_t x, uint32_t y) const {
    uint16_t v;
    std::memcpy(&v, plane[p].data() + (size_t(y) * attr.planeWidth[p] + x) * 2, 2);
    return v;
  }
  float f32(int p, uint32_t x, uint32_t y) const {
    float v;
    std::memcpy(&v, plane[p].data() + (size_t(y) * attr.planeWidth[p] + x) * 4, 4);
    return v;
  }
  const uint8_t* bgrx(uint32_t x, uint32_t y) const {
    return plane[0].data() + (size_t(y) * attr.width + x) * 4;
  }
};

struct DecoderDeleter {
  void operator()(TolvaneInternal* d) const { TolvaneInternal::destroy(d); }
};
struct AdjusterDeleter {
  void operator()(ColorAdjustment* d) const { ColorAdjustment::destroy(d); }
};
using DecoderPtr = std::unique_ptr<TolvaneInternal, DecoderDeleter>;
using AdjusterPtr = std::unique_ptr<ColorAdjustment, AdjusterDeleter>;

inline std::string lastError(const TolvaneInternal& d) {
  char text[256];
  d.getLastError(text, sizeof text);
  return text;
}
inline std::string lastError(const ColorAdjustment& d) {
  char text[256];
  d.getLastError(text, sizeof text);
  return text;
}

// Develops one frame; fails the test on any error.
inline Picture develop(const std::vector<uint8_t>& frame, const RawDevControlEx2& control,
                       const RawDevControlResizer& resizer, const RawDevControlColorConv& colour,
                       TolvaneInternal* decoder = nullptr) {
  DecoderPtr own;
  if (!decoder) {
    own.reset(TolvaneInternal::create());
    decoder = own.get();
  }
  Picture pic;
  EXPECT_EQ(decoder->getAttribute(&control, &resizer, &colour, &pic.attr), kOk) << lastError(*decoder);
  EXPECT_EQ(decoder->initialize(&control, &resizer, &colour), kOk) << lastError(*decoder);
  RawDevBuffer in{};
  in.plane[0] = const_cast<uint8_t*>(frame.data());
  in.size[0] = static_cast<uint32_t>(frame.size());
  RawDevBuffer out = pic.buffer();
  EXPECT_EQ(decoder->process(&in, &out), kOk) << lastError(*decoder);
  return pic;
}

// The Rec.709 curve over camera code values with black 512 and white 5472
// (90 % reflectance), as the engine registers it; range in reflectance.
struct Curve {
  std::vector<float> data;
  float minimum, maximum;
};
inline Curve rec709Curve() {
  Curve c;
  c.data.resize(kLutLength);
  const float B = 512.0f, S = 4960.0f;
  for (uint32_t i = 0; i < kLutLength; ++i) {
    float x = (static_cast<float>(i) - B) / S;
    c.data[i] = x < 0.018f ? 4.5f * x : 1.099f * std::pow(x, 0.45f) - 0.099f;
  }
  c.minimum = -0.9f * B / S;
  c.maximum = 0.9f * (65535.0f - B) / S;
  return c;
}

}  // namespace tvtest
