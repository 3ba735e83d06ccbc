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
// finds them lets many samples' reads be in flight at once.
KATTR void latticeVec(const LatticeTable& L, float* r, float* g, float* b, uint32_t n) {
  constexpr uint32_t kBlock = 64;
  const float* t = L.data;
  const int N = L.size;
  const __m256 mn = set(L.minimum), sc = set(L.scale), zero = _mm256_setzero_ps(), top = set(float(N - 1));
  const __m256i last = seti(N - 2);
  const int DR = N * N * 4, DG = N * 4, DB = 4;
  const __m256i dr = seti(DR), dg = seti(DG), db = seti(DB), drgb = seti(DR + DG + DB);
  const __m256 fdr = set(float(DR)), fdg = set(float(DG)), fdb = set(float(DB));
  const float* t111 = t + DR + DG + DB;
  alignas(32) int32_t o0[kBlock], oA[kBlock], oB[kBlock];
  alignas(32) float w0[kBlock], wa[kBlock], wb[kBlock], w3[kBlock];
  uint32_t i = 0;
  while (i + 8 <= n) {
    const uint32_t m = (n - i) / 8 * 8 < kBlock ? (n - i) / 8 * 8 : kBlock;
    for (uint32_t j = 0; j < m; j += 8) {
      __m256 fr = clamp8(mul(sub(load(r + i + j), mn), sc), zero, top);
      __m256 fg = clamp8(mul(sub(load(g + i + j), mn), sc), zero, top);
      __m256 fb = clamp8(mul(sub(load(b + i + j), mn), sc), zero, top);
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
    for (uint32_t j = 0; j < m; j += 8) {
      __m256 x0, y0, z0, xa, ya, za, xb, yb, zb, x3, y3, z3;
      points8(t, o0 + j, x0, y0, z0);
      points8(t, oA + j, xa, ya, za);
      points8(t, oB + j, xb, yb, zb);
      points8(t111, o0 + j, x3, y3, z3);
      const __m256 W0 = _mm256_load_ps(w0 + j), WA = _mm256_load_ps(wa + j), WB = _mm256_load_ps(wb + j),
                   W3 = _mm256_load_ps(w3 + j);
      store(r + i + j, add(add(add(mul(x0, W0), mul(xa, WA)), mul(xb, WB)), mul(x3, W3)));
      store(g + i + j, add(add(add(mul(y0, W0), mul(ya, WA)), mul(yb, WB)), mul(y3, W3)));
      store(b + i + j, add(add(add(mul(z0, W0), mul(za, WA)), mul(zb, WB)), mul(z3, W3)));
    }
    i += m;
  }
  if (i < n) latticeLoop(L, r + i, g + i, b + i, n - i);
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
// library's memcpy is slower for parts of rows of a few kilobytes).
KATTR void copyFloats(void* dst, const void* src, uint32_t n) {
  float* d = static_cast<float*>(dst);
  const float* s = static_cast<const float*>(src);
  uint32_t i = 0;
  if ((reinterpret_cast<uintptr_t>(d) & 3) == 0)
    while (i < n && (reinterpret_cast<uintptr_t>(d + i) & 31) != 0) {
      d[i] = s[i];
      ++i;
    }
  for (; i + 8 <= n; i += 8) store(d + i, load(s + i));
  for (; i < n; ++i) d[i] = s[i];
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

const Kernels kVector = {
    "vector",        curveVec,           lumaGainVec,       matrixLoop,        latticeVec,
    cdlVec,          encodeLoop,         normaliseLoop,     unpackRowVec,      packRowVec,
    splitCellsLoop,  debayerLoop,        planeRowsLoop,     resampleRowLoop,   accumulateRowLoop,
    inverseLevelLoop, floatsToHalvesVec, halvesToFloatsVec,
};

bool processorHasVector() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c");
}

#endif

}  // namespace

const Kernels* vectorKernels() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool have = processorHasVector();
  return have ? &kVector : nullptr;
#else
  return nullptr;
#endif
}

}  // namespace tolvane_dev::detail
