/*
 * Turns the switches and tables of a colour-conversion record into an ordered list of stages, then
 * sends rows of float R, G and B through them. compile() copies what it needs, so the record may
 * go away afterwards, and puts the new list in place only once the whole record is accepted. run()
 * and runFrom() take one chunk of the rows through the whole list before the next. Stages hold
 * only tables and parameters; the arithmetic belongs to the Kernels passed in with each call.
 */
#include "Pipeline.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace tolvane_dev::detail {

namespace {

bool finite(float v) { return std::isfinite(v); }

}  // namespace

struct ColourPipeline::Stage {
  virtual ~Stage() = default;
  virtual void apply(const Kernels& k, float* r, float* g, float* b, uint32_t n) const = 0;
  // The stage from the rows `in` into the rows `out` (apart from them, or
  // them): the input copied, then the stage in place, unless the stage reads
  // one set of rows and writes another itself.
  virtual void applyFrom(const Kernels& k, const float* const in[3], float* const out[3], uint32_t n) const {
    for (int c = 0; c < 3; ++c)
      if (out[c] != in[c]) std::memcpy(out[c], in[c], size_t(n) * sizeof(float));
    apply(k, out[0], out[1], out[2], n);
  }
};

namespace {

// A private copy of one table together with the view the kernels read. table.data points into
// data, so the two have to stay together; stages sit behind unique_ptr, and moving a pipeline does
// not move them.
struct Curve {
  AlignedBuffer<float> data;
  CurveTable table;

  void load(const float* src, float mn, float mx) {
    data.resize(kLutLength);
    std::memcpy(data.data(), src, kLutLength * sizeof(float));
    table.data = data.data();
    table.minimum = mn;
    // Table steps per unit of input: the span mn..mx covers kLutLength - 1 steps. It needs mx >
    // mn, which checkRange() has established before load() is called.
    table.scale = static_cast<float>(kLutLength - 1) / (mx - mn);
  }
};

struct Lut1DStage final : ColourPipeline::Stage {
  Curve curve[3];
  // When true, only curve[0] is loaded and it serves all three channels; curve[1] and curve[2]
  // then have no data and must not be read.
  bool single = true;
  void apply(const Kernels& k, float* r, float* g, float* b, uint32_t n) const override {
    k.curve(curve[0].table, r, n);
    k.curve((single ? curve[0] : curve[1]).table, g, n);
    k.curve((single ? curve[0] : curve[2]).table, b, n);
  }
};

// Scales R, G and B by the curve's value at the luminance (BT.2100 weights).
struct LumaGainStage final : ColourPipeline::Stage {
  Curve curve;
  void apply(const Kernels& k, float* r, float* g, float* b, uint32_t n) const override {
    k.lumaGain(curve.table, r, g, b, n);
  }
};

struct MatrixStage final : ColourPipeline::Stage {
  float m[9];
  void apply(const Kernels& k, float* r, float* g, float* b, uint32_t n) const override { k.matrix(m, r, g, b, n); }
};

struct Lut3DStage final : ColourPipeline::Stage {
  AlignedBuffer<float> data;
  LatticeTable table;
  void apply(const Kernels& k, float* r, float* g, float* b, uint32_t n) const override {
    k.lattice(table, r, g, b, r, g, b, n);
  }
  void applyFrom(const Kernels& k, const float* const in[3], float* const out[3], uint32_t n) const override {
    k.lattice(table, in[0], in[1], in[2], out[0], out[1], out[2], n);
  }
};

struct CdlStage final : ColourPipeline::Stage {
  CdlParams p;
  void apply(const Kernels& k, float* r, float* g, float* b, uint32_t n) const override { k.cdl(p, r, g, b, n); }
};

int32_t checkRange(const char* name, float mn, float mx, std::string* why) {
  // Equal ends are refused as well as reversed ones, since they would make the divisor of the
  // table scale zero.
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
  // Unless both the second and the third plane are given, the first curve is used for all three
  // channels.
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
  // A size of 1 would leave no cell between lattice points and a scale of zero. The upper bound
  // keeps the copy below to at most 129^3 * 4 = 8586756 floats.
  if (s.size < 2 || s.size > 129) {
    if (why) *why = format("%s: lattice size %d is outside 2..129", name, s.size);
    return kInvalidArgument;
  }
  if (int32_t rc = checkRange(name, s.minimum, s.maximum, why)) return rc;
  auto st = std::make_unique<Lut3DStage>();
  // Four floats are stored for each lattice point, so size 33 gives 35937 * 4 = 143748. The cast
  // comes first so that the product is formed in size_t.
  const size_t n = size_t(s.size) * s.size * s.size * 4;
  st->data.resize(n);
  std::memcpy(st->data.data(), s.table, n * sizeof(float));
  st->table.data = st->data.data();
  st->table.size = s.size;
  st->table.minimum = s.minimum;
  st->table.scale = static_cast<float>(s.size - 1) / (s.maximum - s.minimum);
  *out = std::move(st);
  return kOk;
}

}  // namespace

// These are defaulted here and not in the header because Stage is an incomplete type there, and
// unique_ptr needs the complete type to delete it.
ColourPipeline::ColourPipeline() = default;
ColourPipeline::~ColourPipeline() = default;
ColourPipeline::ColourPipeline(ColourPipeline&&) noexcept = default;
ColourPipeline& ColourPipeline::operator=(ColourPipeline&&) noexcept = default;

bool ColourPipeline::empty() const { return stages_.empty(); }

// The order of the calls below is the order in which the stages run. A record with everything
// switched off compiles to an empty list and kOk, and on any failure the pipeline compiled earlier
// stays as it was.
int32_t ColourPipeline::compile(const RawDevControlColorConv& c, std::string* why) {
  std::vector<std::unique_ptr<Stage>> stages;
  std::unique_ptr<Stage> st;
  try {
    auto add3 = [&](const char* name, const LutSlot3& s) -> int32_t {
      // A slot that is off is not looked at, so its data and range may be anything.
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
    // The shaper belongs to the 3D LUT: with that LUT off it is left out even if its own switch is
    // on.
    if (c.lut3d.enable) {
      if ((rc = add3("shaper LUT", c.shaper))) return rc;
      if ((rc = add3d("3D LUT", c.lut3d))) return rc;
    }
    if ((rc = add3("1D LUT", c.lut1d))) return rc;
    if (c.cdl.enable) {
      auto cdl = std::make_unique<CdlStage>();
      for (int i = 0; i < 3; ++i) {
        cdl->p.slope[i] = c.cdl.slope[i];
        cdl->p.offset[i] = c.cdl.offset[i];
        // Zero and negative powers are replaced by a small positive one before the check below
        // sees them.
        cdl->p.power[i] = c.cdl.power[i] > 0.0f ? c.cdl.power[i] : 0.0001f;
      }
      cdl->p.saturation = c.cdl.saturation;
      const float* all[] = {cdl->p.slope, cdl->p.offset, cdl->p.power, &cdl->p.saturation};
      for (int k = 0; k < 4; ++k) {
        // Slope, offset and power have three values each, but saturation is a single float, so its
        // count is 1.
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
  // The only write to stages_, after everything that can fail.
  stages_ = std::move(stages);
  return kOk;
}

void ColourPipeline::run(const Kernels& k, float* r, float* g, float* b, uint32_t n) const {
  // For n = 600 the chunks hold 256, 256 and 88 samples.
  for (uint32_t i = 0; i < n; i += kChunk) {
    uint32_t m = std::min(kChunk, n - i);
    for (const auto& s : stages_) s->apply(k, r + i, g + i, b + i, m);
  }
}

void ColourPipeline::runFrom(const Kernels& k, const float* const in[3], float* const out[3], uint32_t n) const {
  for (uint32_t i = 0; i < n; i += kChunk) {
    const uint32_t m = std::min(kChunk, n - i);
    const float* const from[3] = {in[0] + i, in[1] + i, in[2] + i};
    float* const to[3] = {out[0] + i, out[1] + i, out[2] + i};
    if (stages_.empty()) {
      for (int c = 0; c < 3; ++c)
        if (to[c] != from[c]) std::memcpy(to[c], from[c], size_t(m) * sizeof(float));
      continue;
    }
    // Only the first stage reads `in`; it leaves its result in `out`, where the later stages go on
    // in place.
    stages_.front()->applyFrom(k, from, to, m);
    for (size_t s = 1; s < stages_.size(); ++s) stages_[s]->apply(k, to[0], to[1], to[2], m);
  }
}

}  // namespace tolvane_dev::detail
