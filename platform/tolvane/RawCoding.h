// Our RAW coding: a 64-byte header, then the Bayer samples as 16-bit words in
// resolution layers, coarsest first (README.md describes the bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Common.h"
#include "Kernels.h"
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

// The decoded Bayer cells of a full-size frame: the R, mean-G and B planes of
// the cell grid (stride samples apart), the frame's G differences
// (little-endian words, cellWidth a row) and which cell position holds which
// sample (CellRow::kindAt).
struct CellPlanes {
  const uint16_t* r = nullptr;
  const uint16_t* gMean = nullptr;
  const uint16_t* b = nullptr;
  size_t stride = 0;
  const uint8_t* gDiff = nullptr;
  uint32_t cellWidth = 0;
  int kindAt[4] = {0, 1, 2, 3};

  CellRow row(uint32_t i) const {
    CellRow c;
    c.r = r + i * stride;
    c.gMean = gMean + i * stride;
    c.b = b + i * stride;
    c.gDiff = gDiff + size_t(i) * cellWidth * 2;
    for (int q = 0; q < 4; ++q) c.kindAt[q] = kindAt[q];
    return c;
  }
};

// Decoder working memory, reused from frame to frame.
class RawDecoder {
 public:
  // Decodes the frame at level m with the given build of the inner loops: one
  // pass over the threads per wavelet level. Level 0 leaves the Bayer cells
  // in cells() (the frame must stay in place while they are used); levels
  // >= 1 leave the R, G, B planes of levelImageSize(m) in plane(0..2), each
  // row planeStride() samples apart. The caller has checked that size
  // covers levelPrefixBytes(m).
  void decode(const Kernels& k, const uint8_t* data, const RawHeader& h, int m, ThreadPool& pool);

  const CellPlanes& cells() const { return cells_; }
  const uint16_t* plane(int c) const { return result_[c]; }
  size_t planeStride() const { return stride_; }

 private:
  void ensure(const RawHeader& h);

  AlignedBuffer<uint16_t> planes_[3];
  AlignedBuffer<uint16_t> temp_[3];
  const uint16_t* result_[3] = {};
  CellPlanes cells_;
  size_t stride_ = 0;
};

}  // namespace tolvane_dev::detail
