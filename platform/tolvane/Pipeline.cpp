#include "Pipeline.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

namespace tolvane_dev::detail {

namespace {

typedef float v4sf __attribute__((vector_size(16)));

TOLVANE_INLINE float clampf(float v, float lo, float hi) {
  v = v > lo ? v : lo;  // NaN becomes lo
  return v < hi ? v : hi;
}

TOLVANE_INLINE float log2Fast(float x) {
  uint32_t bits = std::bit_cast<uint32_t>(x);
  int e = static_cast<int>((bits >> 23) & 0xffu) - 127;
  float m = std::bit_cast<float>((bits & 0x7fffffu) | 0x3f800000u);  // [1, 2)
  bool big = m > 1.41421356f;
  m = big ? m * 0.5f : m;
  e += big ? 1 : 0;
  float t = (m - 1.0f) / (m + 1.0f);
  float t2 = t * t;
  float ln = t * (2.0f + t2 * (0.666666667f + t2 * (0.4f + t2 * (0.285714286f + t2 * 0.222222222f))));
  return ln * 1.44269504f + static_cast<float>(e);
}

TOLVANE_INLINE float exp2Fast(float y) {
  y = clampf(y, -126.0f, 126.0f);
  int k = static_cast<int>(y + 126.5f) - 126;  // nearest integer, y + 126.5 > 0
  float f = (y - static_cast<float>(k)) * 0.693147181f;
  float p = 1.0f + f * (1.0f + f * (0.5f + f * (0.166666667f + f * (0.0416666667f +
                                                                    f * (0.00833333333f + f * (0.00138888889f + f * 0.000198412698f))))));
  return p * std::bit_cast<float>(static_cast<uint32_t>(k + 127) << 23);
}

TOLVANE_INLINE float powUnitInline(float x, float p) {
  float y = exp2Fast(p * log2Fast(x > FLT_MIN ? x : FLT_MIN));
  return x > 0.0f ? y : 0.0f;
}

bool finite(float v) { return std::isfinite(v); }

}  // namespace

float powUnit(float x, float p) { return powUnitInline(x, p); }

struct ColourPipeline::Stage {
  virtual ~Stage() = default;
  virtual void apply(float* r, float* g, float* b, uint32_t n) const = 0;
};

namespace {

struct Curve {
  AlignedBuffer<float> data;
  float minimum = 0.0f;
  float scale = 0.0f;  // entries per unit of input

  void load(const float* src, float mn, float mx) {
    data.resize(kLutLength);
    std::memcpy(data.data(), src, kLutLength * sizeof(float));
    minimum = mn;
    scale = static_cast<float>(kLutLength - 1) / (mx - mn);
  }
};

TOLVANE_HOT void applyCurve(const Curve& c, float* v, uint32_t n) {
  const float* t = c.data.data();
  const float mn = c.minimum, sc = c.scale;
  for (uint32_t i = 0; i < n; ++i) {
    float x = clampf((v[i] - mn) * sc, 0.0f, static_cast<float>(kLutLength - 1));
    int k = static_cast<int>(x);
    k = k < static_cast<int>(kLutLength - 2) ? k : static_cast<int>(kLutLength - 2);
    float f = x - static_cast<float>(k);
    float a = t[k], b = t[k + 1];
    v[i] = a + f * (b - a);
  }
}

struct Lut1DStage final : ColourPipeline::Stage {
  Curve curve[3];
  bool single = true;
  void apply(float* r, float* g, float* b, uint32_t n) const override {
    applyCurve(curve[0], r, n);
    applyCurve(single ? curve[0] : curve[1], g, n);
    applyCurve(single ? curve[0] : curve[2], b, n);
  }
};

// Scales R, G and B by the curve's value at the luminance (BT.2100 weights).
struct LumaGainStage final : ColourPipeline::Stage {
  Curve curve;
  void apply(float* r, float* g, float* b, uint32_t n) const override {
    float y[kChunk];
    for (uint32_t i = 0; i < n; ++i) y[i] = 0.2627f * r[i] + 0.6780f * g[i] + 0.0593f * b[i];
    applyCurve(curve, y, n);
    for (uint32_t i = 0; i < n; ++i) {
      r[i] *= y[i];
      g[i] *= y[i];
      b[i] *= y[i];
    }
  }
};

struct MatrixStage final : ColourPipeline::Stage {
  float m[9];
  void apply(float* r, float* g, float* b, uint32_t n) const override { applyMatrix(m, r, g, b, n); }
  TOLVANE_HOT static void applyMatrix(const float* m, float* r, float* g, float* b, uint32_t n) {
    const float m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6],
                m7 = m[7], m8 = m[8];
    for (uint32_t i = 0; i < n; ++i) {
      float x = r[i], y = g[i], z = b[i];
      r[i] = m0 * x + m1 * y + m2 * z;
      g[i] = m3 * x + m4 * y + m5 * z;
      b[i] = m6 * x + m7 * y + m8 * z;
    }
  }
};

struct Lut3DStage final : ColourPipeline::Stage {
  AlignedBuffer<float> table;
  int size = 0;
  float minimum = 0.0f;
  float scale = 0.0f;
  void apply(float* r, float* g, float* b, uint32_t n) const override { run(r, g, b, n); }

  TOLVANE_HOT void run(float* r, float* g, float* b, uint32_t n) const {
    const float* t = table.data();
    const int N = size;
    const float top = static_cast<float>(N - 1);
    const size_t db = 4, dg = size_t(N) * 4, dr = size_t(N) * N * 4;
    const float mn = minimum, sc = scale;
    for (uint32_t i = 0; i < n; ++i) {
      float fr = clampf((r[i] - mn) * sc, 0.0f, top);
      float fg = clampf((g[i] - mn) * sc, 0.0f, top);
      float fb = clampf((b[i] - mn) * sc, 0.0f, top);
      int ir = std::min(static_cast<int>(fr), N - 2);
      int ig = std::min(static_cast<int>(fg), N - 2);
      int ib = std::min(static_cast<int>(fb), N - 2);
      fr -= static_cast<float>(ir);
      fg -= static_cast<float>(ig);
      fb -= static_cast<float>(ib);
      const float* p = t + ((size_t(ir) * N + ig) * N + ib) * 4;
      v4sf c000, c111, ca, cb;
      __builtin_memcpy(&c000, p, 16);
      __builtin_memcpy(&c111, p + dr + dg + db, 16);
      float w0, wa, wb, w3;
      // The cube splits into six tetrahedra along its main diagonal; the
      // order of the three fractions picks one.
      if (fr > fg) {
        if (fg > fb) {  // r > g > b
          __builtin_memcpy(&ca, p + dr, 16);
          __builtin_memcpy(&cb, p + dr + dg, 16);
          w0 = 1.0f - fr; wa = fr - fg; wb = fg - fb; w3 = fb;
        } else if (fr > fb) {  // r > b >= g
          __builtin_memcpy(&ca, p + dr, 16);
          __builtin_memcpy(&cb, p + dr + db, 16);
          w0 = 1.0f - fr; wa = fr - fb; wb = fb - fg; w3 = fg;
        } else {  // b >= r > g
          __builtin_memcpy(&ca, p + db, 16);
          __builtin_memcpy(&cb, p + dr + db, 16);
          w0 = 1.0f - fb; wa = fb - fr; wb = fr - fg; w3 = fg;
        }
      } else {
        if (fb > fg) {  // b > g >= r
          __builtin_memcpy(&ca, p + db, 16);
          __builtin_memcpy(&cb, p + dg + db, 16);
          w0 = 1.0f - fb; wa = fb - fg; wb = fg - fr; w3 = fr;
        } else if (fb > fr) {  // g >= b > r
          __builtin_memcpy(&ca, p + dg, 16);
          __builtin_memcpy(&cb, p + dg + db, 16);
          w0 = 1.0f - fg; wa = fg - fb; wb = fb - fr; w3 = fr;
        } else {  // g >= r >= b
          __builtin_memcpy(&ca, p + dg, 16);
          __builtin_memcpy(&cb, p + dr + dg, 16);
          w0 = 1.0f - fg; wa = fg - fr; wb = fr - fb; w3 = fb;
        }
      }
      v4sf res = c000 * w0 + ca * wa + cb * wb + c111 * w3;
      r[i] = res[0];
      g[i] = res[1];
      b[i] = res[2];
    }
  }
};

struct CdlStage final : ColourPipeline::Stage {
  float slope[3], offset[3], power[3], saturation;
  void apply(float* r, float* g, float* b, uint32_t n) const override { run(r, g, b, n); }
  TOLVANE_HOT void run(float* r, float* g, float* b, uint32_t n) const {
    float* ch[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
      float* v = ch[c];
      const float s = slope[c], o = offset[c], p = power[c];
      for (uint32_t i = 0; i < n; ++i) v[i] = powUnitInline(clampf(v[i] * s + o, 0.0f, 1.0f), p);
    }
    const float sat = saturation;
    for (uint32_t i = 0; i < n; ++i) {
      float l = 0.2126f * r[i] + 0.7152f * g[i] + 0.0722f * b[i];
      r[i] = clampf(l + sat * (r[i] - l), 0.0f, 1.0f);
      g[i] = clampf(l + sat * (g[i] - l), 0.0f, 1.0f);
      b[i] = clampf(l + sat * (b[i] - l), 0.0f, 1.0f);
    }
  }
};

int32_t checkRange(const char* name, float mn, float mx, std::string* why) {
  if (!finite(mn) || !finite(mx) || !(mx > mn)) {
    if (why) *why = format("%s: input range %g .. %g is empty", name, mn, mx);
    return kInvalidArgument;
  }
  return kOk;
}

int32_t makeLut1D(const char* name, const LutSlot3& s, std::unique_ptr<ColourPipeline::Stage>* out,
                  std::string* why) {
  if (!s.plane[0]) {
    if (why) *why = format("%s: switched on without data", name);
    return kInvalidArgument;
  }
  if (int32_t rc = checkRange(name, s.minimum, s.maximum, why)) return rc;
  auto st = std::make_unique<Lut1DStage>();
  st->single = !s.plane[1] || !s.plane[2];
  st->curve[0].load(s.plane[0], s.minimum, s.maximum);
  if (!st->single) {
    st->curve[1].load(s.plane[1], s.minimum, s.maximum);
    st->curve[2].load(s.plane[2], s.minimum, s.maximum);
  }
  *out = std::move(st);
  return kOk;
}

int32_t makeLumaGain(const char* name, const LutSlot1& s, std::unique_ptr<ColourPipeline::Stage>* out,
                     std::string* why) {
  if (!s.data) {
    if (why) *why = format("%s: switched on without data", name);
    return kInvalidArgument;
  }
  if (int32_t rc = checkRange(name, s.minimum, s.maximum, why)) return rc;
  auto st = std::make_unique<LumaGainStage>();
  st->curve.load(s.data, s.minimum, s.maximum);
  *out = std::move(st);
  return kOk;
}

int32_t makeLut3D(const char* name, const Lut3DSlot& s, std::unique_ptr<ColourPipeline::Stage>* out,
                  std::string* why) {
  if (!s.table) {
    if (why) *why = format("%s: switched on without data", name);
    return kInvalidArgument;
  }
  if (s.size < 2 || s.size > 129) {
    if (why) *why = format("%s: lattice size %d is outside 2..129", name, s.size);
    return kInvalidArgument;
  }
  if (int32_t rc = checkRange(name, s.minimum, s.maximum, why)) return rc;
  auto st = std::make_unique<Lut3DStage>();
  const size_t n = size_t(s.size) * s.size * s.size * 4;
  st->table.resize(n);
  std::memcpy(st->table.data(), s.table, n * sizeof(float));
  st->size = s.size;
  st->minimum = s.minimum;
  st->scale = static_cast<float>(s.size - 1) / (s.maximum - s.minimum);
  *out = std::move(st);
  return kOk;
}

}  // namespace

ColourPipeline::ColourPipeline() = default;
ColourPipeline::~ColourPipeline() = default;
ColourPipeline::ColourPipeline(ColourPipeline&&) noexcept = default;
ColourPipeline& ColourPipeline::operator=(ColourPipeline&&) noexcept = default;

bool ColourPipeline::empty() const { return stages_.empty(); }

int32_t ColourPipeline::compile(const RawDevControlColorConv& c, std::string* why) {
  std::vector<std::unique_ptr<Stage>> stages;
  std::unique_ptr<Stage> st;
  try {
    auto add3 = [&](const char* name, const LutSlot3& s) -> int32_t {
      if (!s.enable) return kOk;
      if (int32_t rc = makeLut1D(name, s, &st, why)) return rc;
      stages.push_back(std::move(st));
      return kOk;
    };
    auto add1 = [&](const char* name, const LutSlot1& s) -> int32_t {
      if (!s.enable) return kOk;
      if (int32_t rc = makeLumaGain(name, s, &st, why)) return rc;
      stages.push_back(std::move(st));
      return kOk;
    };
    auto add3d = [&](const char* name, const Lut3DSlot& s) -> int32_t {
      if (!s.enable) return kOk;
      if (int32_t rc = makeLut3D(name, s, &st, why)) return rc;
      stages.push_back(std::move(st));
      return kOk;
    };
    int32_t rc;
    if ((rc = add3("linearisation LUT", c.linearisation))) return rc;
    if ((rc = add1("system-gamma LUT", c.systemGamma))) return rc;
    if ((rc = add3("inverse-OOTF LUT", c.inverseOotf))) return rc;
    if (c.matrixEnable) {
      for (float v : c.colourMatrix) {
        if (!finite(v)) {
          if (why) *why = "colour matrix holds a value that is not finite";
          return kInvalidArgument;
        }
      }
      auto m = std::make_unique<MatrixStage>();
      std::memcpy(m->m, c.colourMatrix, sizeof m->m);
      stages.push_back(std::move(m));
    }
    if (c.lut3d.enable) {
      if ((rc = add3("shaper LUT", c.shaper))) return rc;
      if ((rc = add3d("3D LUT", c.lut3d))) return rc;
    }
    if ((rc = add3("1D LUT", c.lut1d))) return rc;
    if (c.cdl.enable) {
      auto cdl = std::make_unique<CdlStage>();
      for (int i = 0; i < 3; ++i) {
        cdl->slope[i] = c.cdl.slope[i];
        cdl->offset[i] = c.cdl.offset[i];
        cdl->power[i] = c.cdl.power[i] > 0.0f ? c.cdl.power[i] : 0.0001f;
      }
      cdl->saturation = c.cdl.saturation;
      const float* all[] = {cdl->slope, cdl->offset, cdl->power, &cdl->saturation};
      for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < (k == 3 ? 1 : 3); ++i) {
          if (!finite(all[k][i])) {
            if (why) *why = "CDL holds a value that is not finite";
            return kInvalidArgument;
          }
        }
      }
      stages.push_back(std::move(cdl));
    }
    if ((rc = add3("output 1D LUT", c.outputLut1d))) return rc;
    if ((rc = add3d("output 3D LUT", c.outputLut3d))) return rc;
    if ((rc = add3("HDR input LUT", c.hdrInput))) return rc;
    if ((rc = add1("HDR Y-inverse LUT", c.hdrYInverse))) return rc;
    if ((rc = add3("HDR output LUT", c.hdrOutput))) return rc;
  } catch (const std::bad_alloc&) {
    if (why) *why = "out of memory for the colour pipeline";
    return kOutOfMemory;
  }
  stages_ = std::move(stages);
  return kOk;
}

void ColourPipeline::run(float* r, float* g, float* b, uint32_t n) const {
  for (uint32_t i = 0; i < n; i += kChunk) {
    uint32_t m = std::min(kChunk, n - i);
    for (const auto& s : stages_) s->apply(r + i, g + i, b + i, m);
  }
}

}  // namespace tolvane_dev::detail
