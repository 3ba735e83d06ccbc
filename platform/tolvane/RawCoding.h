// Our RAW coding: a 64-byte header, then the Bayer samples as 16-bit words in
// resolution layers, coarsest first (README.md describes the bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Common.h"
#include "ThreadPool.h"

namespace tolvane_dev::detail {

constexpr uint32_t kRawVersion = 1;
constexpr int kMaxLayers = kRawMaxWaveletLevels + 2;
constexpr int kMaxDecodeLevel = 4;  // sixteenth size

struct RawHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitDepth = 0;
  uint32_t phase = 0;
  uint32_t levels = 0;   // wavelet levels J
  uint32_t layerSize[kMaxLayers] = {};
  char tag[4] = {};
};

// Size of the colour planes (R, G average, B) at wavelet level j (0 = the
// Bayer cell grid, half the frame size).
struct PlaneSize {
  uint32_t w;
  uint32_t h;
};
PlaneSize planeSizeAt(const RawHeader& h, uint32_t j);

// Byte size each layer must have for these dimensions.
void expectedLayerSizes(uint32_t width, uint32_t height, uint32_t levels,
                        uint64_t out[kMaxLayers]);

// Parses and checks the header; the frame holds `size` bytes (at least the
// header). Only the header is checked, not that the layers are present.
int32_t parseRawHeader(const uint8_t* data, size_t size, RawHeader* out, std::string* why);

// Image size of decode level m: 0 the frame size, m >= 1 the frame halved m
// times (rounded up); levels beyond the frame's wavelet levels stop there.
PlaneSize levelImageSize(const RawHeader& h, int m);

// Bytes from the first byte of the frame that decoding at level m reads.
uint64_t levelPrefixBytes(const RawHeader& h, int m);

// Decoder working memory, reused from frame to frame.
class RawDecoder {
 public:
  // Decodes the frame at level m. Level 0 leaves the full Bayer mosaic in
  // mosaic(); levels >= 1 leave the R, G, B planes of levelImageSize(m) in
  // plane(0..2), each row planeStride() samples apart. The caller has checked
  // that size covers levelPrefixBytes(m).
  void decode(const uint8_t* data, const RawHeader& h, int m, ThreadPool& pool);

  const uint16_t* mosaic() const { return mosaic_.data(); }
  const uint16_t* plane(int c) const { return planes_[c].data(); }
  size_t planeStride() const { return stride_; }

 private:
  void ensure(const RawHeader& h, bool full);

  AlignedBuffer<uint16_t> planes_[3];
  AlignedBuffer<uint16_t> temp_[3];
  AlignedBuffer<uint16_t> mosaic_;
  size_t stride_ = 0;
};

}  // namespace tolvane_dev::detail
