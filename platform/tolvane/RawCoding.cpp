/*
 * Packs Bayer frames into a reversible layered form and unpacks them at full or reduced size. The
 * encoder splits the mosaic into R, mean G, B and a G difference, runs the first three through a
 * wavelet, and writes a header, the coarsest bands, the detail bands from coarse to fine and last
 * the G difference. A reduced picture therefore needs only the front of the frame.
 * parseRawHeader() has to accept a header before decode() uses it, because decode() derives its
 * offsets from the layer sizes found there.
 */
#include "RawCoding.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace tolvane_dev::detail {

namespace {

constexpr char kMagic[4] = {'T', 'L', 'V', 'R'};
constexpr size_t kRowsPerTask = 32;

// One lifting step of the reversible transform, modulo 2^16: a pair (a, b)
// becomes the low value l = b + floor((a - b) / 2) and the difference d = a - b.
// For |a - b| <= 32767 the low value is the exact floor of the mean. The
// inverse step is an inner loop of decoding (KernelLoops.inc).
TOLVANE_INLINE void liftForward(uint16_t a, uint16_t b, uint16_t& l, uint16_t& d) {
  d = static_cast<uint16_t>(a - b);
  // The difference is read back as signed, so the shift rounds down: a = 10, b = 13 gives d =
  // 65533, read as -3, shifted to -2, and l = 11, the floor of 11.5.
  l = static_cast<uint16_t>(b + (static_cast<int16_t>(d) >> 1));
}
void copyFromLE(uint16_t* dst, const uint8_t* src, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(dst, src, n * 2);
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = loadLE16(src + 2 * i);
  }
}
void copyToLE(uint8_t* dst, const uint16_t* src, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(dst, src, n * 2);
  } else {
    for (size_t i = 0; i < n; ++i) storeLE16(dst + 2 * i, src[i]);
  }
}

// Which of the four Bayer cell positions (row-major: top-left, top-right,
// bottom-left, bottom-right) holds R, the top-row G, the bottom-row G and B.
struct CellLayout {
  int r, gTop, gBottom, b;
};
// The results are positions, not samples: a BAYER_GRBG cell reads G R over B G, so R is at 1 and
// the two Gs at 0 and 3. The default serves the phase with R first.
CellLayout cellLayout(uint32_t phase) {
  switch (phase) {
    case BAYER_GRBG: return {1, 0, 3, 2};
    case BAYER_GBRG: return {2, 0, 3, 1};
    case BAYER_BGGR: return {3, 1, 2, 0};
    default: return {0, 1, 2, 3};
  }
}

// Forward transform of one level on the w x h region at the top-left of p
// (row stride s), leaving LL, HL, LH, HH in the four quadrants.
void forwardLevel(uint16_t* p, uint16_t* t, size_t s, uint32_t w, uint32_t h) {
  // The low half gets the odd sample: w = 5 gives 3 low and 2 high values. wl and hl therefore
  // match what planeSizeAt() gives for the next level.
  const uint32_t wl = (w + 1) / 2, wh = w / 2, hl = (h + 1) / 2, hh = h / 2;
  // Rows go into the scratch t and not back into p, since the high half would overwrite samples
  // still to be read: with w = 4, hi[0] would land on in[2].
  for (uint32_t y = 0; y < h; ++y) {
    const uint16_t* in = p + y * s;
    uint16_t* lo = t + y * s;
    uint16_t* hi = lo + wl;
    for (uint32_t k = 0; k < wh; ++k) liftForward(in[2 * k], in[2 * k + 1], lo[k], hi[k]);
    if (w & 1) lo[wl - 1] = in[w - 1];
  }
  for (uint32_t k = 0; k < hh; ++k) {
    const uint16_t* a = t + (2 * k) * s;
    const uint16_t* b = a + s;
    uint16_t* lo = p + k * s;
    uint16_t* hi = p + (hl + k) * s;
    for (uint32_t x = 0; x < w; ++x) liftForward(a[x], b[x], lo[x], hi[x]);
  }
  if (h & 1) std::memcpy(p + (hl - 1) * s, t + (h - 1) * s, w * sizeof(uint16_t));
}

size_t taskCount(uint32_t rows) { return (rows + kRowsPerTask - 1) / kRowsPerTask; }

}  // namespace

// Size of one colour plane after j halvings, each rounded up. A 1920x1080 frame has 960x540 cells
// at j = 0, then 480x270, 240x135 and 120x68.
PlaneSize planeSizeAt(const RawHeader& h, uint32_t j) {
  PlaneSize s{h.width / 2, h.height / 2};
  for (uint32_t i = 0; i < j; ++i) s = {(s.w + 1) / 2, (s.h + 1) / 2};
  return s;
}

// Layers past levels + 1 get 0. For 8x8 and one level: 3 * 2 * 2 * 2 = 24 bytes for the coarsest
// bands, 3 * (16 - 4) * 2 = 72 for the details and 16 * 2 = 32 for the G difference. The sum, 128,
// is width * height * 2, which rawFrameByteSize() relies on.
void expectedLayerSizes(uint32_t width, uint32_t height, uint32_t levels,
                        uint64_t out[kMaxLayers]) {
  RawHeader h;
  h.width = width;
  h.height = height;
  for (int i = 0; i < kMaxLayers; ++i) out[i] = 0;
  PlaneSize coarse = planeSizeAt(h, levels);
  out[0] = 3ull * coarse.w * coarse.h * 2;
  for (uint32_t k = 1; k <= levels; ++k) {
    uint32_t j = levels - k + 1;
    PlaneSize big = planeSizeAt(h, j - 1), small = planeSizeAt(h, j);
    out[k] = 3ull * (uint64_t(big.w) * big.h - uint64_t(small.w) * small.h) * 2;
  }
  PlaneSize cells = planeSizeAt(h, 0);
  out[levels + 1] = uint64_t(cells.w) * cells.h * 2;
}

// Compares size with the header length only; whether the layers are present is a separate check,
// as in readRawFrameInfo(), and levelPrefixBytes() tells how much a reduced picture needs. *out is
// written only when all checks pass, and why may be null.
int32_t parseRawHeader(const uint8_t* d, size_t size, RawHeader* out, std::string* why) {
  auto bad = [&](const std::string& text) {
    if (why) *why = text;
    return kBadBitstream;
  };
  if (!d) return bad("no frame data");
  if (size < kRawHeaderSize) return bad(format("frame of %zu bytes is shorter than its header", size));
  if (std::memcmp(d + 4, kMagic, 4) != 0) return bad("not a frame of our RAW coding (magic)");
  RawHeader h;
  std::memcpy(h.tag, d, 4);
  uint32_t version = loadLE16(d + 8);
  uint32_t headerSize = loadLE16(d + 10);
  if (version != kRawVersion) return bad(format("RAW coding version %u is not supported", version));
  if (headerSize != kRawHeaderSize) return bad(format("header size %u is not %u", headerSize, kRawHeaderSize));
  h.width = loadLE32(d + 12);
  h.height = loadLE32(d + 16);
  h.bitDepth = d[20];
  h.phase = d[21];
  h.levels = d[22];
  uint32_t flags = d[23];
  for (int i = 0; i < kMaxLayers; ++i) h.layerSize[i] = loadLE32(d + 24 + 4 * i);
  if (h.width < 2 || h.height < 2 || h.width > kRawMaxDimension || h.height > kRawMaxDimension ||
      (h.width & 1) || (h.height & 1))
    return bad(format("frame size %ux%u is not an even size up to %u", h.width, h.height,
                      kRawMaxDimension));
  if (h.bitDepth < 8 || h.bitDepth > 16) return bad(format("bit depth %u is outside 8..16", h.bitDepth));
  if (h.phase > BAYER_BGGR) return bad(format("Bayer phase %u is unknown", h.phase));
  if (h.levels > kRawMaxWaveletLevels) return bad(format("%u wavelet levels, at most %u", h.levels, kRawMaxWaveletLevels));
  if (flags != 0) return bad(format("unknown flags 0x%02x", flags));
  uint64_t expected[kMaxLayers];
  expectedLayerSizes(h.width, h.height, h.levels, expected);
  // The sizes follow from the frame size and the level count, so any other value is refused. Slots
  // that the level count leaves unused must hold 0.
  for (int i = 0; i < kMaxLayers; ++i) {
    if (h.layerSize[i] != expected[i])
      return bad(format("layer %d holds %u bytes, %llu expected", i, h.layerSize[i],
                        static_cast<unsigned long long>(expected[i])));
  }
  if (out) *out = h;
  return kOk;
}

// m = 0 is the full mosaic, m = 1 the cell planes at half size, and each further step halves again
// down to the coarsest band. With 3 levels, m = 4 and above give the same size.
PlaneSize levelImageSize(const RawHeader& h, int m) {
  if (m <= 0) return {h.width, h.height};
  uint32_t j = std::min<uint32_t>(static_cast<uint32_t>(m - 1), h.levels);
  return planeSizeAt(h, j);
}

uint64_t levelPrefixBytes(const RawHeader& h, int m) {
  int layers;
  if (m <= 0) {
    layers = static_cast<int>(h.levels) + 2;
  } else if (static_cast<uint32_t>(m - 1) >= h.levels) {
    layers = 1;
  } else {
    // With 3 levels, m = 1 needs layers 0 to 3 and m = 3 only layers 0 and 1; the G difference
    // counts for m = 0 alone.
    layers = static_cast<int>(h.levels) - m + 2;
  }
  uint64_t bytes = kRawHeaderSize;
  for (int i = 0; i < layers; ++i) bytes += h.layerSize[i];
  return bytes;
}

void RawDecoder::ensure(const RawHeader& h) {
  PlaneSize cells = planeSizeAt(h, 0);
  size_t n = size_t(cells.w) * cells.h;
  for (int c = 0; c < 3; ++c) {
    if (planes_[c].size() != n) planes_[c].resize(n);
    if (temp_[c].size() != n) temp_[c].resize(n);
  }
  // Set on every call, since frames of different shape can have the same n. All levels keep this
  // stride, so the rows of a reduced picture are still cells.w samples apart.
  stride_ = cells.w;
}

// Expects a header that passed parseRawHeader() and at least levelPrefixBytes(h, m) bytes at data.
// The results point into planes_ or temp_, so the next decode writes over them.
void RawDecoder::decode(const Kernels& k, const uint8_t* data, const RawHeader& h, int m, ThreadPool& pool) {
  ensure(h);
  const size_t s = stride_;
  const uint32_t J = h.levels;

  // Layer offsets from the start of the frame.
  uint64_t layerOffset[kMaxLayers];
  uint64_t off = kRawHeaderSize;
  for (int i = 0; i < kMaxLayers; ++i) {
    layerOffset[i] = off;
    off += h.layerSize[i];
  }

  // The coarsest low band of each plane, in the frame.
  const PlaneSize coarse = planeSizeAt(h, J);
  const uint8_t* coarseBand = data + layerOffset[0];
  const size_t coarseBytes = size_t(coarse.w) * coarse.h * 2;

  // The last level to invert. Inverting level j yields the planes at size j - 1, so m = 0 and m =
  // 1 both go down to level 1, and m = levels + 1 inverts none.
  const uint32_t jmin = (m == 0) ? 1u : static_cast<uint32_t>(m);
  if (jmin > J) {
    // No level to invert: the coarsest low band is the picture.
    pool.run(3 * taskCount(coarse.h), [&](size_t item, unsigned) {
      // The planes take turns through the items: item 7 is plane 1, rows 64 to 95.
      int plane = static_cast<int>(item % 3);
      uint32_t y0 = static_cast<uint32_t>(item / 3 * kRowsPerTask);
      uint32_t y1 = std::min<uint32_t>(coarse.h, y0 + kRowsPerTask);
      const uint8_t* base = coarseBand + plane * coarseBytes;
      for (uint32_t y = y0; y < y1; ++y)
        copyFromLE(planes_[plane].data() + y * s, base + size_t(y) * coarse.w * 2, coarse.w);
    });
    for (int c = 0; c < 3; ++c) result_[c] = planes_[c].data();
  } else {
    // One pass per level, coarsest first: the first reads its low band from
    // the frame, each writes the next one's low band into the other buffer.
    AlignedBuffer<uint16_t>* out = planes_;
    AlignedBuffer<uint16_t>* in = temp_;
    // With 3 levels and m = 0 the passes write planes_, temp_ and planes_; with 2 the result ends
    // in temp_, which is why result_ is set after each pass.
    for (uint32_t j = J; j >= jmin; --j) {
      const PlaneSize big = planeSizeAt(h, j - 1), small = planeSizeAt(h, j);
      const uint32_t wHi = big.w - small.w, hHi = big.h - small.h;
      const uint64_t hlBytes = uint64_t(wHi) * small.h * 2;
      const uint64_t lhBytes = uint64_t(small.w) * hHi * 2;
      const uint64_t hhBytes = uint64_t(wHi) * hHi * 2;
      const uint64_t planeBytes = hlBytes + lhBytes + hhBytes;
      const uint8_t* layer = data + layerOffset[J - j + 1];
      WaveletLevel level[3];
      for (int c = 0; c < 3; ++c) {
        WaveletLevel& L = level[c];
        if (j == J) {
          L.ll = coarseBand + c * coarseBytes;
          L.llStride = size_t(coarse.w) * 2;
          L.llFrame = true;
        } else {
          L.ll = reinterpret_cast<const uint8_t*>(in[c].data());
          L.llStride = s * 2;
          L.llFrame = false;
        }
        L.hl = layer + c * planeBytes;
        L.lh = L.hl + hlBytes;
        L.hh = L.lh + lhBytes;
        L.w = big.w;
        L.h = big.h;
        L.out = out[c].data();
        L.outStride = s;
      }
      const uint32_t lowRows = small.h;
      // The work is cut by low-band rows. All items have to finish before the buffers are swapped,
      // as the next pass reads what this one writes.
      pool.run(3 * taskCount(lowRows), [&](size_t item, unsigned) {
        const int plane = static_cast<int>(item % 3);
        const uint32_t k0 = static_cast<uint32_t>(item / 3 * kRowsPerTask);
        const uint32_t k1 = std::min<uint32_t>(lowRows, k0 + kRowsPerTask);
        k.inverseLevel(level[plane], k0, k1);
      });
      for (int c = 0; c < 3; ++c) result_[c] = out[c].data();
      std::swap(in, out);
      if (j == 1) break;
    }
  }

  if (m == 0) {
    const PlaneSize cells = planeSizeAt(h, 0);
    const CellLayout cell = cellLayout(h.phase);
    cells_.r = result_[0];
    cells_.gMean = result_[1];
    cells_.b = result_[2];
    cells_.stride = s;
    // Points into the caller's frame, so data has to outlive the use of cells_. The r, gMean and b
    // pointers lead into the decoder's own buffers.
    cells_.gDiff = data + layerOffset[J + 1];
    cells_.cellWidth = cells.w;
    // The inverse of cellLayout(), from cell position to sample kind. For BAYER_GRBG kindAt
    // becomes 1, 0, 3, 2.
    cells_.kindAt[cell.r] = 0;
    cells_.kindAt[cell.gTop] = 1;
    cells_.kindAt[cell.gBottom] = 2;
    cells_.kindAt[cell.b] = 3;
  }
}

}  // namespace tolvane_dev::detail

namespace tolvane_dev {

using namespace detail;

uint64_t rawFrameByteSize(uint32_t width, uint32_t height) {
  return kRawHeaderSize + uint64_t(width) * height * 2;
}

int32_t readRawFrameInfo(const void* frame, size_t size, RawFrameInfo* info) {
  RawHeader h;
  int32_t rc = parseRawHeader(static_cast<const uint8_t*>(frame), size, &h, nullptr);
  if (rc != kOk) return rc;
  if (size < rawFrameByteSize(h.width, h.height)) return kBadBitstream;
  if (info) {
    info->width = h.width;
    info->height = h.height;
    info->bitDepth = h.bitDepth;
    info->bayerPhase = h.phase;
    info->waveletLevels = h.levels;
    std::memcpy(info->tag, h.tag, 4);
  }
  return kOk;
}

int32_t encodeRawFrame(const RawFrameInfo& info, const uint16_t* samples, size_t samplePitch,
                       uint8_t* out, size_t outSize, size_t* written) {
  if (written) *written = 0;
  if (!samples || !out) return kInvalidArgument;
  const uint32_t W = info.width, H = info.height;
  if (W < 2 || H < 2 || W > kRawMaxDimension || H > kRawMaxDimension || (W & 1) || (H & 1))
    return kInvalidArgument;
  if (info.bitDepth < 8 || info.bitDepth > 16 || info.bayerPhase > BAYER_BGGR ||
      info.waveletLevels > kRawMaxWaveletLevels)
    return kInvalidArgument;
  if (samplePitch == 0) samplePitch = W;
  if (samplePitch < W) return kInvalidArgument;
  const uint64_t total = rawFrameByteSize(W, H);
  if (outSize < total) return kBufferTooSmall;

  RawHeader h;
  h.width = W;
  h.height = H;
  h.levels = info.waveletLevels;
  const PlaneSize cells = planeSizeAt(h, 0);
  const size_t s = cells.w;
  const size_t n = size_t(cells.w) * cells.h;
  std::vector<uint16_t> planes[3], gd(n), temp(n);
  try {
    for (auto& p : planes) p.resize(n);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  const CellLayout cell = cellLayout(info.bayerPhase);
  // Drops bits above the bit depth: depth 12 gives the mask 4095.
  const uint16_t mask = static_cast<uint16_t>((1u << info.bitDepth) - 1);
  for (uint32_t i = 0; i < cells.h; ++i) {
    const uint16_t* row0 = samples + size_t(2 * i) * samplePitch;
    const uint16_t* row1 = row0 + samplePitch;
    for (uint32_t x = 0; x < cells.w; ++x) {
      uint16_t v[4] = {uint16_t(row0[2 * x] & mask), uint16_t(row0[2 * x + 1] & mask),
                       uint16_t(row1[2 * x] & mask), uint16_t(row1[2 * x + 1] & mask)};
      size_t k = size_t(i) * s + x;
      planes[0][k] = v[cell.r];
      planes[2][k] = v[cell.b];
      // The mean of the two Gs goes to plane 1 for the wavelet; their difference goes to gd, which
      // is stored untransformed.
      liftForward(v[cell.gTop], v[cell.gBottom], planes[1][k], gd[k]);
    }
  }
  for (auto& p : planes) {
    for (uint32_t j = 1; j <= h.levels; ++j) {
      PlaneSize big = planeSizeAt(h, j - 1);
      forwardLevel(p.data(), temp.data(), s, big.w, big.h);
    }
  }

  uint64_t layerBytes[kMaxLayers];
  expectedLayerSizes(W, H, h.levels, layerBytes);
  std::memset(out, 0, kRawHeaderSize);
  std::memcpy(out, info.tag, 4);
  std::memcpy(out + 4, "TLVR", 4);
  storeLE16(out + 8, kRawVersion);
  storeLE16(out + 10, kRawHeaderSize);
  storeLE32(out + 12, W);
  storeLE32(out + 16, H);
  out[20] = static_cast<uint8_t>(info.bitDepth);
  out[21] = static_cast<uint8_t>(info.bayerPhase);
  out[22] = static_cast<uint8_t>(info.waveletLevels);
  out[23] = 0;
  for (int i = 0; i < kMaxLayers; ++i) storeLE32(out + 24 + 4 * i, static_cast<uint32_t>(layerBytes[i]));

  uint8_t* dst = out + kRawHeaderSize;
  auto putRect = [&](const std::vector<uint16_t>& p, uint32_t x0, uint32_t y0, uint32_t w,
                     uint32_t hgt) {
    for (uint32_t y = 0; y < hgt; ++y) {
      copyToLE(dst, p.data() + size_t(y0 + y) * s + x0, w);
      dst += size_t(w) * 2;
    }
  };
  PlaneSize coarse = planeSizeAt(h, h.levels);
  for (auto& p : planes) putRect(p, 0, 0, coarse.w, coarse.h);
  for (uint32_t j = h.levels; j >= 1; --j) {
    PlaneSize big = planeSizeAt(h, j - 1), small = planeSizeAt(h, j);
    // Each plane writes HL, LH and HH in turn, the order in which decode() finds them through
    // planeBytes. dst only moves forward, so a change of order here changes the frame layout.
    for (auto& p : planes) {
      putRect(p, small.w, 0, big.w - small.w, small.h);
      putRect(p, 0, small.h, small.w, big.h - small.h);
      putRect(p, small.w, small.h, big.w - small.w, big.h - small.h);
    }
  }
  putRect(gd, 0, 0, cells.w, cells.h);
  if (written) *written = static_cast<size_t>(total);
  return kOk;
}

}  // namespace tolvane_dev
