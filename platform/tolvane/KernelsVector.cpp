// The vector build of the inner loops: AVX2 (eight samples at a time) with
// F16C half-float conversions, for processors that have them. Every loop
// does the scalar build's arithmetic in the same order, so both give the same
// bits; the tails of rows go through the plain loops of this build.
//
// Only the functions below carry the target; the file itself is compiled for
// the baseline, so nothing shared with other files (inline functions,
// templates of the standard library) gets instructions the processor may
// lack.
#include <immintrin.h>

#include <cfloat>
#include <cstring>

#include "Common.h"
#include "Kernels.h"
#include "platform/os/Processor.h"

namespace tolvane_dev::detail {

namespace {

#if defined(__x86_64__) || defined(__i386__)

#define KATTR __attribute__((target("avx2,fma,f16c")))
#include "KernelLoops.inc"

#define VINLINE KATTR TOLVANE_INLINE

VINLINE __m256 set(float v) { return _mm256_set1_ps(v); }
VINLINE __m256i seti(int v) { return _mm256_set1_epi32(v); }
VINLINE __m256 add(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
VINLINE __m256 sub(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
VINLINE __m256 mul(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
// max(v, lo) then min(v, hi): the same as clampf (a NaN becomes lo; the
// second operand wins ties and NaNs).
VINLINE __m256 clamp8(__m256 v, __m256 lo, __m256 hi) { return _mm256_min_ps(_mm256_max_ps(v, lo), hi); }
VINLINE __m256 load(const float* p) { return _mm256_loadu_ps(p); }
VINLINE void store(float* p, __m256 v) { _mm256_storeu_ps(p, v); }
VINLINE __m256 select(__m256 mask, __m256 yes, __m256 no) { return _mm256_blendv_ps(no, yes, mask); }
VINLINE __m256 greater(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }

// ------------------------------------------------------------ colour stages ---

VINLINE __m256 curve8(const float* t, __m256 v, __m256 mn, __m256 sc) {
  const __m256 x = clamp8(mul(sub(v, mn), sc), _mm256_setzero_ps(), set(float(kLutLength - 1)));
  const __m256i k = _mm256_min_epi32(_mm256_cvttps_epi32(x), seti(int(kLutLength - 2)));
  const __m256 f = sub(x, _mm256_cvtepi32_ps(k));
  const __m256 a = _mm256_i32gather_ps(t, k, 4);
  const __m256 b = _mm256_i32gather_ps(t + 1, k, 4);
  return add(a, mul(f, sub(b, a)));
}

KATTR void curveVec(const CurveTable& c, float* v, uint32_t n) {
  const __m256 mn = set(c.minimum), sc = set(c.scale);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) store(v + i, curve8(c.data, load(v + i), mn, sc));
  if (i < n) curveLoop(c, v + i, n - i);
}

KATTR void lumaGainVec(const CurveTable& c, float* r, float* g, float* b, uint32_t n) {
  const __m256 mn = set(c.minimum), sc = set(c.scale);
  const __m256 kr = set(0.2627f), kg = set(0.6780f), kb = set(0.0593f);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 R = load(r + i), G = load(g + i), B = load(b + i);
    const __m256 y = curve8(c.data, add(add(mul(kr, R), mul(kg, G)), mul(kb, B)), mn, sc);
    store(r + i, mul(R, y));
    store(g + i, mul(G, y));
    store(b + i, mul(B, y));
  }
  if (i < n) lumaGainLoop(c, r + i, g + i, b + i, n - i);
}

// The R, G, B of eight lattice points (four floats each, at the float offsets
// o[0..7]): one 16-byte load a point, then a 4x4 transpose in each half.
VINLINE void points8(const float* t, const int32_t* o, __m256& x, __m256& y, __m256& z) {
  const __m256 p04 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(t + o[0])), _mm_loadu_ps(t + o[4]), 1);
  const __m256 p15 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(t + o[1])), _mm_loadu_ps(t + o[5]), 1);
  const __m256 p26 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(t + o[2])), _mm_loadu_ps(t + o[6]), 1);
  const __m256 p37 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(t + o[3])), _mm_loadu_ps(t + o[7]), 1);
  const __m256 t0 = _mm256_unpacklo_ps(p04, p15);  // x0 x1 y0 y1 | x4 x5 y4 y5
  const __m256 t1 = _mm256_unpackhi_ps(p04, p15);  // z0 z1 w0 w1 | z4 z5 w4 w5
  const __m256 t2 = _mm256_unpacklo_ps(p26, p37);
  const __m256 t3 = _mm256_unpackhi_ps(p26, p37);
  x = _mm256_shuffle_ps(t0, t2, 0x44);
  y = _mm256_shuffle_ps(t0, t2, 0xEE);
  z = _mm256_shuffle_ps(t1, t3, 0x44);
}

// The 3D LUT in two passes over blocks of 64 samples: the first finds each
// sample's cell, tetrahedron and weights, the second reads the four corners
// and weighs them. Keeping the corner reads apart from the arithmetic that
// finds them lets many samples' reads be in flight at once. The first pass
// reads a block's input before the second writes its output, so the output
// may be the input itself.
constexpr uint32_t kLatticeBlock = 64;
// Rows of pictures larger than the caches come from and go to memory: each
// block fetches the input a few blocks ahead, and the output lines further
// ahead for writing, so that their reads for ownership do not hold the
// stores up. (Prefetches past the rows' ends fetch lines nobody reads; they
// never fault.)
constexpr uintptr_t kLatticeReadAhead = 256 * sizeof(float), kLatticeWriteAhead = 512 * sizeof(float);
VINLINE void latticeAhead(const float* r, const float* g, const float* b, const float* outR, const float* outG,
                          const float* outB, uint32_t m) {
  const auto at = [](const float* p, uint32_t j, uintptr_t ahead) {
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(p + j) + ahead);
  };
  for (uint32_t j = 0; j < m; j += 16) {
    __builtin_prefetch(at(r, j, kLatticeReadAhead), 0, 3);
    __builtin_prefetch(at(g, j, kLatticeReadAhead), 0, 3);
    __builtin_prefetch(at(b, j, kLatticeReadAhead), 0, 3);
    __builtin_prefetch(at(outR, j, kLatticeWriteAhead), 1, 3);
    __builtin_prefetch(at(outG, j, kLatticeWriteAhead), 1, 3);
    __builtin_prefetch(at(outB, j, kLatticeWriteAhead), 1, 3);
  }
}
struct LatticeBlock {
  alignas(64) int32_t o0[kLatticeBlock], oA[kLatticeBlock], oB[kLatticeBlock];
  alignas(64) float w0[kLatticeBlock], wa[kLatticeBlock], wb[kLatticeBlock], w3[kLatticeBlock];
};

// The first pass over m samples (a multiple of eight).
VINLINE void latticeCells(const LatticeTable& L, const float* r, const float* g, const float* b, uint32_t m,
                          LatticeBlock& blk) {
  const int N = L.size;
  const __m256 mn = set(L.minimum), sc = set(L.scale), zero = _mm256_setzero_ps(), top = set(float(N - 1));
  const __m256i last = seti(N - 2);
  const int DR = N * N * 4, DG = N * 4, DB = 4;
  const __m256i dr = seti(DR), dg = seti(DG), db = seti(DB), drgb = seti(DR + DG + DB);
  const __m256 fdr = set(float(DR)), fdg = set(float(DG)), fdb = set(float(DB));
  int32_t* o0 = blk.o0;
  int32_t* oA = blk.oA;
  int32_t* oB = blk.oB;
  float* w0 = blk.w0;
  float* wa = blk.wa;
  float* wb = blk.wb;
  float* w3 = blk.w3;
  for (uint32_t j = 0; j < m; j += 8) {
    __m256 fr = clamp8(mul(sub(load(r + j), mn), sc), zero, top);
    __m256 fg = clamp8(mul(sub(load(g + j), mn), sc), zero, top);
    __m256 fb = clamp8(mul(sub(load(b + j), mn), sc), zero, top);
    const __m256 lr = _mm256_cvtepi32_ps(_mm256_min_epi32(_mm256_cvttps_epi32(fr), last));
    const __m256 lg = _mm256_cvtepi32_ps(_mm256_min_epi32(_mm256_cvttps_epi32(fg), last));
    const __m256 lb = _mm256_cvtepi32_ps(_mm256_min_epi32(_mm256_cvttps_epi32(fb), last));
    fr = sub(fr, lr);
    fg = sub(fg, lg);
    fb = sub(fb, lb);
    // ((ir * N + ig) * N + ib) * 4, exact in floats (below 2^24).
    const __m256i base = _mm256_cvttps_epi32(add(add(mul(lr, fdr), mul(lg, fdg)), mul(lb, fdb)));
    // The scalar loop's branches pick the tetrahedron: r > g, then g > b
    // (A: r g b) or r > b (B: r b g) or C (b r g); else b > g (D: b g r),
    // or b > r (E: g b r), or F (g r b). The fractions in that order are
    // the three sorted (ties give equal values either way); the axes decide
    // which two corners between c000 and c111 are read.
    const __m256 rg = greater(fr, fg), gb = greater(fg, fb), rb = greater(fr, fb), bg = greater(fb, fg),
                 br = greater(fb, fr);
    const __m256 rgMax = _mm256_max_ps(fr, fg), rgMin = _mm256_min_ps(fr, fg);
    const __m256 hi = _mm256_max_ps(rgMax, fb), lo = _mm256_min_ps(rgMin, fb);
    const __m256 md = _mm256_max_ps(rgMin, _mm256_min_ps(rgMax, fb));
    // First corner: along r in A and B, along b in C and D, along g in E, F.
    const __m256i m1 = _mm256_castps_si256(rg), m2 = _mm256_castps_si256(gb);
    const __m256i m4 = _mm256_castps_si256(bg), m5 = _mm256_castps_si256(br);
    const __m256i gbOrRb = _mm256_or_si256(m2, _mm256_castps_si256(rb));
    const __m256i firstR = _mm256_and_si256(m1, gbOrRb);
    const __m256i firstB = _mm256_or_si256(_mm256_andnot_si256(gbOrRb, m1), _mm256_andnot_si256(m1, m4));
    const __m256i firstG = _mm256_andnot_si256(_mm256_or_si256(firstR, firstB), seti(-1));
    const __m256i offA = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(firstR, dr), _mm256_and_si256(firstB, db)),
                                         _mm256_and_si256(firstG, dg));
    // Second corner: the first plus the middle axis, i.e. all three minus
    // the smallest: b in A and F, g in B and C, r in D and E.
    const __m256i minR = _mm256_andnot_si256(m1, _mm256_or_si256(m4, m5));
    const __m256i minG = _mm256_andnot_si256(m2, m1);
    const __m256i minB = _mm256_andnot_si256(_mm256_or_si256(minR, minG), seti(-1));
    const __m256i offB = _mm256_sub_epi32(
        drgb, _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(minR, dr), _mm256_and_si256(minG, dg)),
                              _mm256_and_si256(minB, db)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(o0 + j), base);
    _mm256_store_si256(reinterpret_cast<__m256i*>(oA + j), _mm256_add_epi32(base, offA));
    _mm256_store_si256(reinterpret_cast<__m256i*>(oB + j), _mm256_add_epi32(base, offB));
    _mm256_store_ps(w0 + j, sub(set(1.0f), hi));
    _mm256_store_ps(wa + j, sub(hi, md));
    _mm256_store_ps(wb + j, sub(md, lo));
    _mm256_store_ps(w3 + j, lo);
  }
}

KATTR void latticeVec(const LatticeTable& L, const float* r, const float* g, const float* b, float* outR, float* outG,
                      float* outB, uint32_t n) {
  const float* t = L.data;
  const int N = L.size;
  const float* t111 = t + N * N * 4 + N * 4 + 4;
  LatticeBlock blk;
  uint32_t i = 0;
  while (i + 8 <= n) {
    const uint32_t m = (n - i) / 8 * 8 < kLatticeBlock ? (n - i) / 8 * 8 : kLatticeBlock;
    latticeAhead(r + i, g + i, b + i, outR + i, outG + i, outB + i, m);
    latticeCells(L, r + i, g + i, b + i, m, blk);
    for (uint32_t j = 0; j < m; j += 8) {
      __m256 x0, y0, z0, xa, ya, za, xb, yb, zb, x3, y3, z3;
      points8(t, blk.o0 + j, x0, y0, z0);
      points8(t, blk.oA + j, xa, ya, za);
      points8(t, blk.oB + j, xb, yb, zb);
      points8(t111, blk.o0 + j, x3, y3, z3);
      const __m256 W0 = _mm256_load_ps(blk.w0 + j), WA = _mm256_load_ps(blk.wa + j),
                   WB = _mm256_load_ps(blk.wb + j), W3 = _mm256_load_ps(blk.w3 + j);
      store(outR + i + j, add(add(add(mul(x0, W0), mul(xa, WA)), mul(xb, WB)), mul(x3, W3)));
      store(outG + i + j, add(add(add(mul(y0, W0), mul(ya, WA)), mul(yb, WB)), mul(y3, W3)));
      store(outB + i + j, add(add(add(mul(z0, W0), mul(za, WA)), mul(zb, WB)), mul(z3, W3)));
    }
    i += m;
  }
  if (i < n) latticeLoop(L, r + i, g + i, b + i, outR + i, outG + i, outB + i, n - i);
}

// The bilinear debayer eight cells (sixteen pixels) at a time: the even and
// odd pixels as debayerLoop computes them, then interleaved.
VINLINE void storePairs(float* out, __m256 even, __m256 odd) {
  const __m256 lo = _mm256_unpacklo_ps(even, odd), hi = _mm256_unpackhi_ps(even, odd);
  store(out, _mm256_permute2f128_ps(lo, hi, 0x20));
  store(out + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
}

KATTR void debayerVec(const float* __restrict__ Eu, const float* __restrict__ Ou, const float* __restrict__ Em,
                      const float* __restrict__ Om, const float* __restrict__ Ed, const float* __restrict__ Od,
                      uint32_t half, bool greenEven, float* __restrict__ G, float* __restrict__ X,
                      float* __restrict__ Y) {
  const __m256 h = set(0.5f), q = set(0.25f);
  uint32_t i = 0;
  for (; i + 8 <= half; i += 8) {
    const __m256 em = load(Em + i), em1 = load(Em + i + 1), om = load(Om + i), omL = load(Om + i - 1);
    const __m256 eu = load(Eu + i), ed = load(Ed + i), ou = load(Ou + i), od = load(Od + i);
    if (greenEven) {
      const __m256 eu1 = load(Eu + i + 1), ed1 = load(Ed + i + 1);
      storePairs(G + 2 * i, em, mul(q, add(add(add(em, em1), ou), od)));
      storePairs(X + 2 * i, mul(h, add(omL, om)), om);
      storePairs(Y + 2 * i, mul(h, add(eu, ed)), mul(q, add(add(add(eu, eu1), ed), ed1)));
    } else {
      const __m256 ouL = load(Ou + i - 1), odL = load(Od + i - 1);
      storePairs(X + 2 * i, em, mul(h, add(em, em1)));
      storePairs(G + 2 * i, mul(q, add(add(add(omL, om), eu), ed)), om);
      storePairs(Y + 2 * i, mul(q, add(add(add(ouL, ou), odL), od)), mul(h, add(ou, od)));
    }
  }
  if (i < half)
    debayerLoop(Eu + i, Ou + i, Em + i, Om + i, Ed + i, Od + i, half - i, greenEven, G + 2 * i, X + 2 * i, Y + 2 * i);
}

// x^p as powUnit computes it.
VINLINE __m256 log2Fast8(__m256 x) {
  const __m256i bits = _mm256_castps_si256(x);
  __m256i e = _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(bits, 23), seti(0xff)), seti(127));
  __m256 m = _mm256_castsi256_ps(_mm256_or_si256(_mm256_and_si256(bits, seti(0x7fffff)), seti(0x3f800000)));
  const __m256 big = greater(m, set(1.41421356f));
  m = select(big, mul(m, set(0.5f)), m);
  e = _mm256_add_epi32(e, _mm256_and_si256(_mm256_castps_si256(big), seti(1)));
  const __m256 t = _mm256_div_ps(sub(m, set(1.0f)), add(m, set(1.0f)));
  const __m256 t2 = mul(t, t);
  const __m256 ln = mul(
      t, add(set(2.0f),
             mul(t2, add(set(0.666666667f),
                         mul(t2, add(set(0.4f), mul(t2, add(set(0.285714286f), mul(t2, set(0.222222222f))))))))));
  return add(mul(ln, set(1.44269504f)), _mm256_cvtepi32_ps(e));
}

VINLINE __m256 exp2Fast8(__m256 y) {
  y = clamp8(y, set(-126.0f), set(126.0f));
  const __m256i k = _mm256_sub_epi32(_mm256_cvttps_epi32(add(y, set(126.5f))), seti(126));
  const __m256 f = mul(sub(y, _mm256_cvtepi32_ps(k)), set(0.693147181f));
  const __m256 p = add(
      set(1.0f),
      mul(f, add(set(1.0f),
                 mul(f, add(set(0.5f),
                            mul(f, add(set(0.166666667f),
                                       mul(f, add(set(0.0416666667f),
                                                  mul(f, add(set(0.00833333333f),
                                                             mul(f, add(set(0.00138888889f),
                                                                        mul(f, set(0.000198412698f)))))))))))))));
  return mul(p, _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(k, seti(127)), 23)));
}

VINLINE __m256 powUnit8(__m256 x, __m256 p) {
  const __m256 y = exp2Fast8(mul(p, log2Fast8(_mm256_max_ps(x, set(FLT_MIN)))));
  return _mm256_and_ps(greater(x, _mm256_setzero_ps()), y);
}

KATTR void cdlVec(const CdlParams& c, float* r, float* g, float* b, uint32_t n) {
  const __m256 zero = _mm256_setzero_ps(), one = set(1.0f);
  const __m256 kr = set(0.2126f), kg = set(0.7152f), kb = set(0.0722f), sat = set(c.saturation);
  __m256 s[3], o[3], p[3];
  for (int k = 0; k < 3; ++k) {
    s[k] = set(c.slope[k]);
    o[k] = set(c.offset[k]);
    p[k] = set(c.power[k]);
  }
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 R = powUnit8(clamp8(add(mul(load(r + i), s[0]), o[0]), zero, one), p[0]);
    const __m256 G = powUnit8(clamp8(add(mul(load(g + i), s[1]), o[1]), zero, one), p[1]);
    const __m256 B = powUnit8(clamp8(add(mul(load(b + i), s[2]), o[2]), zero, one), p[2]);
    const __m256 l = add(add(mul(kr, R), mul(kg, G)), mul(kb, B));
    store(r + i, clamp8(add(l, mul(sat, sub(R, l))), zero, one));
    store(g + i, clamp8(add(l, mul(sat, sub(G, l))), zero, one));
    store(b + i, clamp8(add(l, mul(sat, sub(B, l))), zero, one));
  }
  if (i < n) cdlLoop(c, r + i, g + i, b + i, n - i);
}

// ------------------------------------------------------------- half floats ---

// Eight floats to halves: F16C rounding to nearest even (it saturates to
// infinity as the scalar conversion does); NaNs become the quiet NaN with
// their sign, as the scalar conversion makes them.
VINLINE __m128i toHalf8(__m256 v) {
  __m128i h = _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m256i nan = _mm256_castps_si256(_mm256_cmp_ps(v, v, _CMP_UNORD_Q));
  const __m128i nan16 = _mm_packs_epi32(_mm256_castsi256_si128(nan), _mm256_extracti128_si256(nan, 1));
  const __m128i quiet = _mm_or_si128(_mm_and_si128(h, _mm_set1_epi16(int16_t(0x8000))), _mm_set1_epi16(0x7e00));
  return _mm_blendv_epi8(h, quiet, nan16);
}

// Eight halves to floats: exact through F16C; NaNs keep their payload
// unchanged (no quiet bit added), as the scalar conversion keeps it.
VINLINE __m256 fromHalf8(__m128i h) {
  const __m256 f = _mm256_cvtph_ps(h);
  const __m256i w = _mm256_cvtepu16_epi32(h);
  const __m256i nan = _mm256_cmpgt_epi32(_mm256_and_si256(w, seti(0x7fff)), seti(0x7c00));
  const __m256i bits = _mm256_or_si256(
      _mm256_slli_epi32(_mm256_and_si256(w, seti(0x8000)), 16),
      _mm256_or_si256(seti(0x7f800000), _mm256_slli_epi32(_mm256_and_si256(w, seti(0x3ff)), 13)));
  return _mm256_blendv_ps(f, _mm256_castsi256_ps(bits), _mm256_castsi256_ps(nan));
}

KATTR void floatsToHalvesVec(const float* in, uint16_t* out, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), toHalf8(load(in + i)));
  if (i < n) floatsToHalvesLoop(in + i, out + i, n - i);
}

KATTR void halvesToFloatsVec(const uint16_t* in, float* out, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) store(out + i, fromHalf8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
  if (i < n) halvesToFloatsLoop(in + i, out + i, n - i);
}

// ----------------------------------------------------------- pixel formats ---

// Codes as toCode makes them (v + 0.5 truncated) from values already
// clamped to the format's range.
VINLINE __m256i codes8(const float* p) { return _mm256_cvttps_epi32(add(load(p), set(0.5f))); }

VINLINE __m128i narrow16(__m256i v) {
  const __m256i low = _mm256_and_si256(v, seti(0xffff));
  return _mm_packus_epi32(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1));
}

// Copies n floats eight at a time, the stores aligned to 32 bytes (the
// library's memcpy is slower for parts of rows of a few kilobytes). Either
// side may lie off float alignment (rows of any pitch): the ends go byte-wise.
KATTR void copyFloats(void* dst, const void* src, uint32_t n) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  const size_t bytes = size_t(n) * sizeof(float);
  size_t i = 0;
  if ((reinterpret_cast<uintptr_t>(d) & 3) == 0)
    for (; i < bytes && (reinterpret_cast<uintptr_t>(d + i) & 31) != 0; i += 4) std::memcpy(d + i, s + i, 4);
  for (; i + 32 <= bytes; i += 32)
    _mm256_storeu_ps(reinterpret_cast<float*>(d + i), _mm256_loadu_ps(reinterpret_cast<const float*>(s + i)));
  if (i < bytes) std::memcpy(d + i, s + i, bytes - i);
}

KATTR void packRowVec(uint32_t format, uint8_t* const rows[3], uint32_t width, const float* c0, const float* c1,
                      const float* c2) {
  if (!littleEndianHost()) {
    packRowLoop(format, rows, width, c0, c1, c2);
    return;
  }
  uint32_t x = 0;
  switch (format) {
    case PIXEL_FORMAT_RGB_F32: {
      copyFloats(rows[0], c0, width);
      copyFloats(rows[1], c1, width);
      copyFloats(rows[2], c2, width);
      return;
    }
    case PIXEL_FORMAT_BGRX_U8: {
      uint8_t* p = rows[0];
      // One-by-one up to a 32-byte boundary: stores split over two cache
      // lines cost twice.
      if ((reinterpret_cast<uintptr_t>(p) & 3) == 0) x = ((32 - (reinterpret_cast<uintptr_t>(p) & 31)) & 31) / 4;
      if (x > width) x = width;
      if (x > 0) packRowLoop(format, rows, x, c0, c1, c2);
      const __m256i byte = seti(0xff), alpha = seti(int(0xff000000u));
      for (; x + 8 <= width; x += 8) {
        const __m256i r = _mm256_and_si256(codes8(c0 + x), byte);
        const __m256i g = _mm256_and_si256(codes8(c1 + x), byte);
        const __m256i b = _mm256_and_si256(codes8(c2 + x), byte);
        const __m256i px = _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
                                           _mm256_or_si256(_mm256_slli_epi32(r, 16), alpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4 * size_t(x)), px);
      }
      if (x < width) {
        uint8_t* rest[3] = {p + 4 * size_t(x), nullptr, nullptr};
        packRowLoop(format, rest, width - x, c0 + x, c1 + x, c2 + x);
      }
      return;
    }
    case PIXEL_FORMAT_RGB_U16:
    case PIXEL_FORMAT_YCC444_U16: {
      const float* in[3] = {c0, c1, c2};
      for (int c = 0; c < 3; ++c) {
        uint16_t* o = reinterpret_cast<uint16_t*>(rows[c]);
        uint32_t i = 0;
        for (; i + 8 <= width; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), narrow16(codes8(in[c] + i)));
        for (; i < width; ++i) writeU16(rows[c], i, static_cast<uint16_t>(toCode(in[c][i])));
      }
      return;
    }
    case PIXEL_FORMAT_RGB_F16: {
      const float* in[3] = {c0, c1, c2};
      for (int c = 0; c < 3; ++c) floatsToHalvesVec(in[c], reinterpret_cast<uint16_t*>(rows[c]), width);
      return;
    }
    default: packRowLoop(format, rows, width, c0, c1, c2); return;
  }
}

KATTR void unpackRowVec(uint32_t format, const uint8_t* const rows[3], uint32_t width, float* c0, float* c1,
                        float* c2) {
  if (!littleEndianHost()) {
    unpackRowLoop(format, rows, width, c0, c1, c2);
    return;
  }
  float* out[3] = {c0, c1, c2};
  switch (format) {
    case PIXEL_FORMAT_RGB_F32: {
      for (int c = 0; c < 3; ++c) copyFloats(out[c], rows[c], width);
      return;
    }
    case PIXEL_FORMAT_RGB_U16:
    case PIXEL_FORMAT_YCC444_U16: {
      for (int c = 0; c < 3; ++c) {
        const uint16_t* in = reinterpret_cast<const uint16_t*>(rows[c]);
        uint32_t i = 0;
        for (; i + 8 <= width; i += 8)
          store(out[c] + i,
                _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)))));
        for (; i < width; ++i) out[c][i] = readU16(rows[c], i);
      }
      return;
    }
    case PIXEL_FORMAT_RGB_F16: {
      for (int c = 0; c < 3; ++c) halvesToFloatsVec(reinterpret_cast<const uint16_t*>(rows[c]), out[c], width);
      return;
    }
    default: unpackRowLoop(format, rows, width, c0, c1, c2); return;
  }
}

// ------------------------------------------------------------ wide build ---
// AVX-512F for the two stages that gain most: the 3D LUT's corner reads and
// the CDL's powers, sixteen samples at a time with the same arithmetic.

#define WATTR __attribute__((target("avx512f,avx2,fma,f16c")))
#define WINLINE WATTR TOLVANE_INLINE

// The masked forms with every lane set: GCC 12's plain forms pass an
// undefined register and draw -Wmaybe-uninitialized.
constexpr __mmask16 kAll = 0xFFFF;
WINLINE __m512 max16(__m512 a, __m512 b) { return _mm512_maskz_max_ps(kAll, a, b); }
WINLINE __m512 min16(__m512 a, __m512 b) { return _mm512_maskz_min_ps(kAll, a, b); }
WINLINE __m512i srli16(__m512i a, unsigned n) { return _mm512_maskz_srli_epi32(kAll, a, n); }
WINLINE __m512i slli16(__m512i a, unsigned n) { return _mm512_maskz_slli_epi32(kAll, a, n); }
WINLINE __m512 toFloat16(__m512i a) { return _mm512_maskz_cvtepi32_ps(kAll, a); }
WINLINE __m512i truncate16(__m512 a) { return _mm512_maskz_cvttps_epi32(kAll, a); }
WINLINE __m512i mini16(__m512i a, __m512i b) { return _mm512_maskz_min_epi32(kAll, a, b); }
WINLINE __m256 lowHalf16(__m512 a) { return __builtin_shufflevector(a, a, 0, 1, 2, 3, 4, 5, 6, 7); }
WINLINE __m512 unpacklo16(__m512 a, __m512 b) { return _mm512_maskz_unpacklo_ps(kAll, a, b); }
WINLINE __m512 unpackhi16(__m512 a, __m512 b) { return _mm512_maskz_unpackhi_ps(kAll, a, b); }
WINLINE __m512 set16(float v) { return _mm512_set1_ps(v); }
WINLINE __m512i seti16(int v) { return _mm512_set1_epi32(v); }
WINLINE __m512 clamp16(__m512 v, __m512 lo, __m512 hi) { return min16(max16(v, lo), hi); }

// points8 for sixteen points: lane k of each register holds points 4k..4k+3.
WINLINE __m512 fourPoints(const float* t, const int32_t* o) {
  __m512 q = _mm512_castps128_ps512(_mm_loadu_ps(t + o[0]));
  q = _mm512_insertf32x4(q, _mm_loadu_ps(t + o[4]), 1);
  q = _mm512_insertf32x4(q, _mm_loadu_ps(t + o[8]), 2);
  return _mm512_insertf32x4(q, _mm_loadu_ps(t + o[12]), 3);
}
WINLINE void points16(const float* t, const int32_t* o, __m512& x, __m512& y, __m512& z) {
  const __m512 q0 = fourPoints(t, o), q1 = fourPoints(t, o + 1), q2 = fourPoints(t, o + 2), q3 = fourPoints(t, o + 3);
  const __m512 t0 = unpacklo16(q0, q1);
  const __m512 t1 = unpackhi16(q0, q1);
  const __m512 t2 = unpacklo16(q2, q3);
  const __m512 t3 = unpackhi16(q2, q3);
  x = _mm512_shuffle_ps(t0, t2, 0x44);
  y = _mm512_shuffle_ps(t0, t2, 0xEE);
  z = _mm512_shuffle_ps(t1, t3, 0x44);
}

// latticeCells sixteen wide (m a multiple of sixteen), the tetrahedron's
// axes chosen with mask registers; the same offsets and weights.
WINLINE void latticeCells16(const LatticeTable& L, const float* r, const float* g, const float* b, uint32_t m,
                            LatticeBlock& blk) {
  const int N = L.size;
  const __m512 mn = set16(L.minimum), sc = set16(L.scale), zero = _mm512_setzero_ps(), top = set16(float(N - 1));
  const __m512i last = seti16(N - 2);
  const int DR = N * N * 4, DG = N * 4, DB = 4;
  const __m512i dr = seti16(DR), dg = seti16(DG), db = seti16(DB), drgb = seti16(DR + DG + DB);
  const __m512 fdr = set16(float(DR)), fdg = set16(float(DG)), fdb = set16(float(DB));
  for (uint32_t j = 0; j < m; j += 16) {
    __m512 fr = clamp16(_mm512_mul_ps(_mm512_sub_ps(_mm512_loadu_ps(r + j), mn), sc), zero, top);
    __m512 fg = clamp16(_mm512_mul_ps(_mm512_sub_ps(_mm512_loadu_ps(g + j), mn), sc), zero, top);
    __m512 fb = clamp16(_mm512_mul_ps(_mm512_sub_ps(_mm512_loadu_ps(b + j), mn), sc), zero, top);
    const __m512 lr = toFloat16(mini16(truncate16(fr), last));
    const __m512 lg = toFloat16(mini16(truncate16(fg), last));
    const __m512 lb = toFloat16(mini16(truncate16(fb), last));
    fr = _mm512_sub_ps(fr, lr);
    fg = _mm512_sub_ps(fg, lg);
    fb = _mm512_sub_ps(fb, lb);
    const __m512i base = truncate16(
        _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(lr, fdr), _mm512_mul_ps(lg, fdg)), _mm512_mul_ps(lb, fdb)));
    const __mmask16 rg = _mm512_cmp_ps_mask(fr, fg, _CMP_GT_OQ), gb = _mm512_cmp_ps_mask(fg, fb, _CMP_GT_OQ),
                    rb = _mm512_cmp_ps_mask(fr, fb, _CMP_GT_OQ), bg = _mm512_cmp_ps_mask(fb, fg, _CMP_GT_OQ),
                    br = _mm512_cmp_ps_mask(fb, fr, _CMP_GT_OQ);
    const __m512 rgMax = max16(fr, fg), rgMin = min16(fr, fg);
    const __m512 hi = max16(rgMax, fb), lo = min16(rgMin, fb);
    const __m512 md = max16(rgMin, min16(rgMax, fb));
    const __mmask16 gbOrRb = gb | rb;
    const __mmask16 firstR = rg & gbOrRb;
    const __mmask16 firstB = (~gbOrRb & rg) | (~rg & bg);
    const __m512i offA = _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(dg, firstR, dr), firstB, db);
    const __mmask16 minR = ~rg & (bg | br);
    const __mmask16 minG = ~gb & rg;
    const __m512i offB = _mm512_sub_epi32(drgb, _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(db, minG, dg), minR, dr));
    _mm512_store_si512(blk.o0 + j, base);
    _mm512_store_si512(blk.oA + j, _mm512_add_epi32(base, offA));
    _mm512_store_si512(blk.oB + j, _mm512_add_epi32(base, offB));
    _mm512_store_ps(blk.w0 + j, _mm512_sub_ps(set16(1.0f), hi));
    _mm512_store_ps(blk.wa + j, _mm512_sub_ps(hi, md));
    _mm512_store_ps(blk.wb + j, _mm512_sub_ps(md, lo));
    _mm512_store_ps(blk.w3 + j, lo);
  }
}

WATTR void latticeWide(const LatticeTable& L, const float* r, const float* g, const float* b, float* outR,
                       float* outG, float* outB, uint32_t n) {
  const float* t = L.data;
  const int N = L.size;
  const float* t111 = t + N * N * 4 + N * 4 + 4;
  LatticeBlock blk;
  uint32_t i = 0;
  while (i + 16 <= n) {
    const uint32_t m = (n - i) / 16 * 16 < kLatticeBlock ? (n - i) / 16 * 16 : kLatticeBlock;
    latticeAhead(r + i, g + i, b + i, outR + i, outG + i, outB + i, m);
    latticeCells16(L, r + i, g + i, b + i, m, blk);
    for (uint32_t j = 0; j < m; j += 16) {
      __m512 x0, y0, z0, xa, ya, za, xb, yb, zb, x3, y3, z3;
      points16(t, blk.o0 + j, x0, y0, z0);
      points16(t, blk.oA + j, xa, ya, za);
      points16(t, blk.oB + j, xb, yb, zb);
      points16(t111, blk.o0 + j, x3, y3, z3);
      const __m512 W0 = _mm512_load_ps(blk.w0 + j), WA = _mm512_load_ps(blk.wa + j),
                   WB = _mm512_load_ps(blk.wb + j), W3 = _mm512_load_ps(blk.w3 + j);
      _mm512_storeu_ps(outR + i + j, _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(x0, W0), _mm512_mul_ps(xa, WA)),
                                                              _mm512_mul_ps(xb, WB)),
                                                _mm512_mul_ps(x3, W3)));
      _mm512_storeu_ps(outG + i + j, _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(y0, W0), _mm512_mul_ps(ya, WA)),
                                                              _mm512_mul_ps(yb, WB)),
                                                _mm512_mul_ps(y3, W3)));
      _mm512_storeu_ps(outB + i + j, _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(z0, W0), _mm512_mul_ps(za, WA)),
                                                              _mm512_mul_ps(zb, WB)),
                                                _mm512_mul_ps(z3, W3)));
    }
    i += m;
  }
  if (i < n) latticeVec(L, r + i, g + i, b + i, outR + i, outG + i, outB + i, n - i);
}

// curve8 with each pair of neighbouring entries read as one 8-byte element
// of a gather (half the elements), then split into the two values.
WINLINE __m256 curvePairs8(const float* t, __m256 v, __m256 mn, __m256 sc) {
  const __m256 x = clamp8(mul(sub(v, mn), sc), _mm256_setzero_ps(), set(float(kLutLength - 1)));
  const __m256i k = _mm256_min_epi32(_mm256_cvttps_epi32(x), seti(int(kLutLength - 2)));
  const __m256 f = sub(x, _mm256_cvtepi32_ps(k));
  const __m512 pairs = _mm512_castpd_ps(_mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, k, t, 4));
  const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m512i odds = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256 a = lowHalf16(_mm512_maskz_permutexvar_ps(kAll, evens, pairs));
  const __m256 b = lowHalf16(_mm512_maskz_permutexvar_ps(kAll, odds, pairs));
  return add(a, mul(f, sub(b, a)));
}

WATTR void curveWide(const CurveTable& c, float* v, uint32_t n) {
  const __m256 mn = set(c.minimum), sc = set(c.scale);
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) store(v + i, curvePairs8(c.data, load(v + i), mn, sc));
  if (i < n) curveLoop(c, v + i, n - i);
}

// log2Fast8 and exp2Fast8, sixteen wide.
WINLINE __m512 log2Fast16(__m512 x) {
  const __m512i bits = _mm512_castps_si512(x);
  __m512i e = _mm512_sub_epi32(_mm512_and_si512(srli16(bits, 23), seti16(0xff)), seti16(127));
  __m512 m = _mm512_castsi512_ps(_mm512_or_si512(_mm512_and_si512(bits, seti16(0x7fffff)), seti16(0x3f800000)));
  const __mmask16 big = _mm512_cmp_ps_mask(m, set16(1.41421356f), _CMP_GT_OQ);
  m = _mm512_mask_mul_ps(m, big, m, set16(0.5f));
  e = _mm512_mask_add_epi32(e, big, e, seti16(1));
  const __m512 t = _mm512_div_ps(_mm512_sub_ps(m, set16(1.0f)), _mm512_add_ps(m, set16(1.0f)));
  const __m512 t2 = _mm512_mul_ps(t, t);
  __m512 p = _mm512_add_ps(set16(0.285714286f), _mm512_mul_ps(t2, set16(0.222222222f)));
  p = _mm512_add_ps(set16(0.4f), _mm512_mul_ps(t2, p));
  p = _mm512_add_ps(set16(0.666666667f), _mm512_mul_ps(t2, p));
  p = _mm512_add_ps(set16(2.0f), _mm512_mul_ps(t2, p));
  const __m512 ln = _mm512_mul_ps(t, p);
  return _mm512_add_ps(_mm512_mul_ps(ln, set16(1.44269504f)), toFloat16(e));
}

WINLINE __m512 exp2Fast16(__m512 y) {
  y = clamp16(y, set16(-126.0f), set16(126.0f));
  const __m512i k = _mm512_sub_epi32(truncate16(_mm512_add_ps(y, set16(126.5f))), seti16(126));
  const __m512 f = _mm512_mul_ps(_mm512_sub_ps(y, toFloat16(k)), set16(0.693147181f));
  __m512 p = _mm512_add_ps(set16(0.00138888889f), _mm512_mul_ps(f, set16(0.000198412698f)));
  p = _mm512_add_ps(set16(0.00833333333f), _mm512_mul_ps(f, p));
  p = _mm512_add_ps(set16(0.0416666667f), _mm512_mul_ps(f, p));
  p = _mm512_add_ps(set16(0.166666667f), _mm512_mul_ps(f, p));
  p = _mm512_add_ps(set16(0.5f), _mm512_mul_ps(f, p));
  p = _mm512_add_ps(set16(1.0f), _mm512_mul_ps(f, p));
  p = _mm512_add_ps(set16(1.0f), _mm512_mul_ps(f, p));
  return _mm512_mul_ps(p, _mm512_castsi512_ps(slli16(_mm512_add_epi32(k, seti16(127)), 23)));
}

WINLINE __m512 powUnit16(__m512 x, __m512 p) {
  const __m512 y = exp2Fast16(_mm512_mul_ps(p, log2Fast16(max16(x, set16(FLT_MIN)))));
  return _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(x, _mm512_setzero_ps(), _CMP_GT_OQ), y);
}

WATTR void cdlWide(const CdlParams& c, float* r, float* g, float* b, uint32_t n) {
  const __m512 zero = _mm512_setzero_ps(), one = set16(1.0f);
  const __m512 kr = set16(0.2126f), kg = set16(0.7152f), kb = set16(0.0722f), sat = set16(c.saturation);
  __m512 s[3], o[3], p[3];
  for (int k = 0; k < 3; ++k) {
    s[k] = set16(c.slope[k]);
    o[k] = set16(c.offset[k]);
    p[k] = set16(c.power[k]);
  }
  float* v[3] = {r, g, b};
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512 x[3];
    for (int k = 0; k < 3; ++k)
      x[k] = powUnit16(clamp16(_mm512_add_ps(_mm512_mul_ps(_mm512_loadu_ps(v[k] + i), s[k]), o[k]), zero, one), p[k]);
    const __m512 l = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(kr, x[0]), _mm512_mul_ps(kg, x[1])), _mm512_mul_ps(kb, x[2]));
    for (int k = 0; k < 3; ++k)
      _mm512_storeu_ps(v[k] + i, clamp16(_mm512_add_ps(l, _mm512_mul_ps(sat, _mm512_sub_ps(x[k], l))), zero, one));
  }
  if (i < n) cdlVec(c, r + i, g + i, b + i, n - i);
}


const Kernels kVector = {
    "vector",        curveVec,           lumaGainVec,       matrixLoop,        latticeVec,
    cdlVec,          encodeLoop,         normaliseLoop,     unpackRowVec,      packRowVec,
    splitCellsLoop,  debayerVec,         planeRowsLoop,     resampleRowLoop,   accumulateRowLoop,
    inverseLevelLoop, floatsToHalvesVec, halvesToFloatsVec,
};

const Kernels kWide = [] {
  Kernels k = kVector;
  k.name = "wide";
  k.curve = curveWide;
  k.lattice = latticeWide;
  k.cdl = cdlWide;
  return k;
}();

bool processorHasVector() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && platform::os::ProcessorHasF16c();
}

bool processorHasWide() {
  __builtin_cpu_init();
  return processorHasVector() && __builtin_cpu_supports("avx512f");
}

#endif

}  // namespace

const Kernels* wideKernels() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool have = processorHasWide();
  return have ? &kWide : nullptr;
#else
  return nullptr;
#endif
}

const Kernels* vectorKernels() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool have = processorHasVector();
  return have ? &kVector : nullptr;
#else
  return nullptr;
#endif
}

}  // namespace tolvane_dev::detail
