// The inner loops of development, built twice: the scalar build, which runs
// on any x86-64 processor and is the reference, and the vector build (AVX2,
// FMA and F16C instructions, eight samples at a time), which development uses
// when the processor has those instructions. Both builds give the same bits
// for every output: the vector loops do the same arithmetic in the same order
// (no fused multiply-add), and the half-float conversions agree on every
// value, NaNs and saturation included.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane_dev::detail {

// A 1D curve of kLutLength entries: `minimum` is the input of entry 0,
// `scale` the entries per unit of input.
struct CurveTable {
  const float* data = nullptr;
  float minimum = 0.0f;
  float scale = 0.0f;
};

// A 3D LUT: size^3 points of four floats (R, G, B, unused), blue fastest.
struct LatticeTable {
  const float* data = nullptr;
  int size = 0;
  float minimum = 0.0f;
  float scale = 0.0f;  // lattice steps per unit of input
};

// ASC CDL; powers already made positive.
struct CdlParams {
  float slope[3] = {}, offset[3] = {}, power[3] = {};
  float saturation = 1.0f;
};

// Output levels (and the Y'CbCr matrix) of integer formats.
struct EncodeParams {
  bool ycc = false;
  float black = 0.0f, span = 1.0f, mid = 0.0f, maxCode = 0.0f;
  // Code ranges: R, G, B and Y within [lo, hi], Cb and Cr within
  // [chromaLo, chromaHi]; the whole code range of the format unless the
  // format keeps to the levels.
  float lo = 0.0f, hi = 0.0f, chromaLo = 0.0f, chromaHi = 0.0f;
  // Y'CbCr formats that keep to their levels: R'G'B' (0.0 ... 1.0) is held
  // within [rgbLo, rgbHi] before the matrix, so that the picture is the
  // conversion of the R'G'B' picture the same levels give; elsewhere the
  // bounds are wide open.
  float rgbLo = -3.0e38f, rgbHi = 3.0e38f;
  float matrix[9] = {};
};

// Input levels (and the Y'CbCr matrix) of integer formats.
struct NormaliseParams {
  bool ycc = false;
  float black = 0.0f, inv = 1.0f, mid = 0.0f;
  float matrix[9] = {};
};

// One Bayer cell row of the decoded cell planes: the R and B planes, the
// mean-G plane and the little-endian G differences of the frame. Which of the
// four cell positions (top-left, top-right, bottom-left, bottom-right) holds
// R, top G, bottom G and B: `kindAt`, 0 R, 1 top G, 2 bottom G, 3 B.
struct CellRow {
  const uint16_t* r = nullptr;
  const uint16_t* gMean = nullptr;
  const uint16_t* b = nullptr;
  const uint8_t* gDiff = nullptr;  // little-endian words
  int kindAt[4] = {0, 1, 2, 3};
};

// One level of the inverse Haar transform of a plane: the big level's
// w x h samples from its low band (native words, or little-endian bytes of
// the frame when llFrame) and the three detail bands (little-endian bytes of
// the frame, rows of w/2, (w+1)/2 and w/2 samples), into `out`.
struct WaveletLevel {
  const uint8_t* ll = nullptr;
  size_t llStride = 0;  // bytes
  bool llFrame = false;
  const uint8_t* hl = nullptr;
  const uint8_t* lh = nullptr;
  const uint8_t* hh = nullptr;
  uint32_t w = 0, h = 0;
  uint16_t* out = nullptr;
  size_t outStride = 0;  // samples
};

// Taps of a separable resampler (see Taps in Develop.h).
struct TapTable {
  const uint32_t* first = nullptr;
  const uint32_t* offset = nullptr;
  const uint32_t* count = nullptr;
  const float* weight = nullptr;
};

struct Kernels {
  const char* name;
  // Colour stages over n samples of float rows.
  void (*curve)(const CurveTable& t, float* v, uint32_t n);
  void (*lumaGain)(const CurveTable& t, float* r, float* g, float* b, uint32_t n);
  void (*matrix)(const float* m, float* r, float* g, float* b, uint32_t n);
  // The 3D LUT reads r, g, b and writes outR, outG, outB: either the same
  // rows (in place) or rows apart from them.
  void (*lattice)(const LatticeTable& t, const float* r, const float* g, const float* b, float* outR, float* outG,
                  float* outB, uint32_t n);
  void (*cdl)(const CdlParams& p, float* r, float* g, float* b, uint32_t n);
  // Output and input encodings.
  void (*encode)(const EncodeParams& e, float* r, float* g, float* b, uint32_t n);
  void (*normalise)(const NormaliseParams& p, float* c0, float* c1, float* c2, uint32_t n);
  void (*unpackRow)(uint32_t format, const uint8_t* const rows[3], uint32_t width, float* c0, float* c1, float* c2);
  void (*packRow)(uint32_t format, uint8_t* const rows[3], uint32_t width, const float* c0, const float* c1,
                  const float* c2);
  // Sources.
  // The even and odd samples of a mosaic row (cell positions q and q + 1 of
  // the cell row), each scaled as (sample - black) * k; e[half] repeats
  // e[half - 1] and o[-1] repeats o[0].
  void (*splitCells)(const CellRow& c, int q, uint32_t half, float black, float kEven, float kOdd, float* e,
                     float* o);
  // Bilinear debayer of one mosaic row from the split rows above (u), at (m)
  // and below (d); greenEven: the row's even samples are green; x is the
  // row's other colour and y the colour it lacks.
  void (*debayer)(const float* eu, const float* ou, const float* em, const float* om, const float* ed,
                  const float* od, uint32_t half, bool greenEven, float* g, float* x, float* y);
  void (*planeRows)(const uint16_t* pr, const uint16_t* pg, const uint16_t* pb, uint32_t n, float black,
                    const float* k, float* r, float* g, float* b);
  void (*resampleRow)(const float* in, float* out, const TapTable& t, uint32_t d);
  void (*accumulateRow)(float* acc, const float* row, float w, uint32_t n);
  // Rows 2k and 2k + 1 (and the last row of an odd height) of a wavelet
  // level, for the low-band rows k in [k0, k1).
  void (*inverseLevel)(const WaveletLevel& l, uint32_t k0, uint32_t k1);
  // Half-float conversions (round to nearest even; NaNs keep their sign and
  // become the quiet NaN 0x7e00 on the way down, keep their payload on the
  // way up).
  void (*floatsToHalves)(const float* in, uint16_t* out, size_t n);
  void (*halvesToFloats)(const uint16_t* in, float* out, size_t n);
};

const Kernels& scalarKernels();
// The vector build, or null when the processor lacks its instructions.
const Kernels* vectorKernels();
// The vector build with its 3D LUT and CDL sixteen samples wide (AVX-512F),
// or null when the processor lacks it.
const Kernels* wideKernels();
// What development uses now: the vector build where the processor has it,
// each stage that the wide build has in its own form in whichever form
// measured faster here (once a process), unless a test chose otherwise
// (tolvane/TolvaneTesting.h).
const Kernels& kernels();

}  // namespace tolvane_dev::detail
