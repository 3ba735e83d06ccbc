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
VINLINE __m256i selecti(__m256 mask, __m256i yes, __m256i no) {
  return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(no), _mm256_castsi256_ps(yes), mask));
}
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

// Picks, per lane, one of the six tetrahedra the way the scalar loop's
// branches do: m1 = r > g; under it m2 = g > b (A), else m3 = r > b (B),
// else C; otherwise m4 = b > g (D), else m5 = b > r (E), else F.
struct Tetra {
  __m256 m1, m2, m3, m4, m5;
  VINLINE __m256 pick(__m256 a, __m256 b, __m256 c, __m256 d, __m256 e, __m256 f) const {
    return select(m1, select(m2, a, select(m3, b, c)), select(m4, d, select(m5, e, f)));
  }
  VINLINE __m256i pick(__m256i a, __m256i b, __m256i c, __m256i d, __m256i e, __m256i f) const {
    return selecti(m1, selecti(m2, a, selecti(m3, b, c)), selecti(m4, d, selecti(m5, e, f)));
  }
};

KATTR void latticeVec(const LatticeTable& L, float* r, float* g, float* b, uint32_t n) {
  const float* t = L.data;
  const int N = L.size;
  const __m256 mn = set(L.minimum), sc = set(L.scale), zero = _mm256_setzero_ps(), top = set(float(N - 1));
  const __m256i last = seti(N - 2);
  const int DR = N * N * 4, DG = N * 4, DB = 4;
  const __m256i dr = seti(DR), dg = seti(DG), db = seti(DB), drg = seti(DR + DG), drb = seti(DR + DB),
                dgb = seti(DG + DB);
  const __m256i n4 = seti(N);
  const float* t111 = t + DR + DG + DB;
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256 fr = clamp8(mul(sub(load(r + i), mn), sc), zero, top);
    __m256 fg = clamp8(mul(sub(load(g + i), mn), sc), zero, top);
    __m256 fb = clamp8(mul(sub(load(b + i), mn), sc), zero, top);
    const __m256i ir = _mm256_min_epi32(_mm256_cvttps_epi32(fr), last);
    const __m256i ig = _mm256_min_epi32(_mm256_cvttps_epi32(fg), last);
    const __m256i ib = _mm256_min_epi32(_mm256_cvttps_epi32(fb), last);
    fr = sub(fr, _mm256_cvtepi32_ps(ir));
    fg = sub(fg, _mm256_cvtepi32_ps(ig));
    fb = sub(fb, _mm256_cvtepi32_ps(ib));
    // ((ir * N + ig) * N + ib) * 4
    const __m256i base =
        _mm256_slli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_add_epi32(_mm256_mullo_epi32(ir, n4), ig), n4), ib),
                          2);
    Tetra T;
    T.m1 = greater(fr, fg);
    T.m2 = greater(fg, fb);
    T.m3 = greater(fr, fb);
    T.m4 = greater(fb, fg);
    T.m5 = greater(fb, fr);
    //               A   B   C   D   E   F
    const __m256 hi = T.pick(fr, fr, fb, fb, fg, fg);
    const __m256 md = T.pick(fg, fb, fr, fg, fb, fr);
    const __m256 lo = T.pick(fb, fg, fg, fr, fr, fb);
    const __m256i offA = _mm256_add_epi32(base, T.pick(dr, dr, db, db, dg, dg));
    const __m256i offB = _mm256_add_epi32(base, T.pick(drg, drb, drb, dgb, dgb, drg));
    const __m256 w0 = sub(set(1.0f), hi), wa = sub(hi, md), wb = sub(md, lo), w3 = lo;
    float* out[3] = {r + i, g + i, b + i};
    for (int c = 0; c < 3; ++c) {
      const __m256 c000 = _mm256_i32gather_ps(t + c, base, 4);
      const __m256 ca = _mm256_i32gather_ps(t + c, offA, 4);
      const __m256 cb = _mm256_i32gather_ps(t + c, offB, 4);
      const __m256 c111 = _mm256_i32gather_ps(t111 + c, base, 4);
      store(out[c], add(add(add(mul(c000, w0), mul(ca, wa)), mul(cb, wb)), mul(c111, w3)));
    }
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

KATTR void packRowVec(uint32_t format, uint8_t* const rows[3], uint32_t width, const float* c0, const float* c1,
                      const float* c2) {
  if (!littleEndianHost()) {
    packRowLoop(format, rows, width, c0, c1, c2);
    return;
  }
  uint32_t x = 0;
  switch (format) {
    case PIXEL_FORMAT_BGRX_U8: {
      uint8_t* p = rows[0];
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
