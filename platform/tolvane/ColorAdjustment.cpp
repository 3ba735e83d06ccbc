/*
 * Puts pictures that already have three components per pixel through the colour pipeline, with
 * resizing and output encoding. The control, resizer and colour records are first resolved into
 * sizes, a de-squeeze factor and input normalisation. initialize() starts the engine and keeps
 * that result; adjust() then builds the geometry for each picture and hands source, pipeline and
 * output planes to the developer. getAttribute() resolves the same records without touching the
 * kept set-up, so it also works before initialize(), while setParameter() and adjust() need a
 * successful one. Failures come back as status codes, with their text held in the object's error
 * state.
 */
#include <cmath>

#include "Develop.h"
#include "Pixels.h"
#include "Setup.h"

namespace tolvane_dev {

using namespace detail;

namespace {

// What resolve() derives from the three records, so that adjust() need not look at them again.
struct AdjSetup {
  Size input;
  Size output;
  double squeeze = 1.0;
  Normaliser norm;
};

// Works on a local set-up and copies it out after the last test, so a failed call leaves *out as
// it was. The input size has to come first, because reduction codes and SIZE_OTHER derive the
// output size from it.
int32_t resolve(const ColorAdjControl2& c, const RawDevControlResizer& rs, const RawDevControlColorConv& col,
                AdjSetup* out, std::string* why) {
  AdjSetup s;
  if (!fixedSizeOfCode(c.inputSizeCode, &s.input)) {
    // A fixed size code wins over the resizer's size, and a resizer size with one side zero counts
    // as not given.
    if (!(rs.inputWidth && rs.inputHeight)) {
      *why = format("input size code 0x%x has no fixed size; give the resizer's input size", c.inputSizeCode);
      return kUnsupported;
    }
    s.input = {rs.inputWidth, rs.inputHeight};
  }
  if (s.input.w > kRawMaxDimension || s.input.h > kRawMaxDimension) {
    *why = format("input size %ux%u exceeds %u", s.input.w, s.input.h, kRawMaxDimension);
    return kUnsupported;
  }
  if (int m = reductionOfCode(c.outputSizeCode); m >= 0) {
    s.output = reduce(s.input, m);
  } else if (fixedSizeOfCode(c.outputSizeCode, &s.output)) {
  } else if (c.outputSizeCode == SIZE_OTHER) {
    // One output side alone is ignored: the output then takes the input size.
    s.output = (rs.outputWidth && rs.outputHeight) ? Size{rs.outputWidth, rs.outputHeight} : s.input;
  } else {
    *why = format("output size code 0x%x is not supported", c.outputSizeCode);
    return kUnsupported;
  }
  if (int32_t rc = checkOutputSize(s.output, why)) return rc;
  s.squeeze = squeezeFactor(rs.squeezeCode);
  if (s.squeeze == 0.0) {
    *why = format("de-squeeze code %u is unknown", rs.squeezeCode);
    return kInvalidArgument;
  }
  if (c.origin > ORIGIN_BOTH_FLIPS) {
    *why = format("output origin %u is unknown", c.origin);
    return kInvalidArgument;
  }
  const FormatInfo& f = formatInfo(col.inputFormat);
  if (!f.known) {
    *why = format("input pixel format %u is not supported", col.inputFormat);
    return kUnsupported;
  }
  s.norm.isFloat = f.isFloat;
  s.norm.p.ycc = f.ycc;
  // Float input has no code levels, so the level test and the matrix are skipped;
  // Normaliser::apply() leaves such rows alone.
  if (!f.isFloat) {
    if (col.inputWhite <= col.inputBlack) {
      *why = format("input levels %u .. %u are empty", col.inputBlack, col.inputWhite);
      return kInvalidArgument;
    }
    s.norm.p.black = static_cast<float>(col.inputBlack);
    // With levels 64 .. 940 this is 1 / 876.
    s.norm.p.inv = 1.0f / (static_cast<float>(col.inputWhite) - s.norm.p.black);
    s.norm.p.mid = chromaMid(col.inputWhite);
    static const float kYccToRgb709[9] = {1.0f, 0.0f,      1.5748f, 1.0f, -0.187324f,
                                          -0.468124f, 1.0f, 1.8556f, 0.0f};
    // A matrix of nine zeros means none was given and selects the BT.709 one, whose columns are
    // Y', Cb and Cr.
    bool zero = true;
    for (float v : col.inputMatrix) zero = zero && v == 0.0f;
    std::memcpy(s.norm.p.matrix, zero ? kYccToRgb709 : col.inputMatrix, sizeof s.norm.p.matrix);
  }
  *out = s;
  return kOk;
}

}  // namespace

// The control record is kept beside the engine so that setParameter() can resolve a new colour
// record against it.
struct ColorAdjustment::Impl : ColourEngine {
  ColorAdjControl2 control{};
  AdjSetup setup;
};

ColorAdjustment::ColorAdjustment() : impl_(std::make_unique<Impl>()) {}
ColorAdjustment::~ColorAdjustment() = default;

ColorAdjustment* ColorAdjustment::create() {
  try {
    // The constructor allocates Impl and may throw; the caller sees that as a null pointer.
    return new ColorAdjustment();
  } catch (...) {
    return nullptr;
  }
}

void ColorAdjustment::destroy(ColorAdjustment* adjuster) { delete adjuster; }

int32_t ColorAdjustment::getAttribute(const ColorAdjControl2* control, const RawDevControlResizer* resizer,
                                      const RawDevControlColorConv* colour, RawDevAttribute2* a) {
  Impl& d = *impl_;
  if (!control || !colour || !a) return d.err.fail(kInvalidArgument, "getAttribute: missing record");
  // A missing resizer becomes a default record, so the code below has no null case.
  const RawDevControlResizer rs = resizer ? *resizer : RawDevControlResizer{};
  AdjSetup s;
  std::string why;
  if (int32_t rc = resolve(*control, rs, *colour, &s, &why)) return d.err.fail(rc, "getAttribute: " + why);
  RawDevAttribute2 out{};
  if (int32_t rc = describeOutput(colour->outputFormat, s.output, &out, &why))
    return d.err.fail(rc, "getAttribute: " + why);
  out.sourceWidth = s.input.w;
  out.sourceHeight = s.input.h;
  out.decodeWidth = s.input.w;
  out.decodeHeight = s.input.h;
  // The marker levels can be 0 here: effectiveArea() reads just the picture rectangle, the output
  // size and the flips.
  Geometry g = makeGeometry(s.input, s.input, s.squeeze, s.output, control->origin, rs, 0.0f, 0.0f);
  g.effectiveArea(out.effectiveArea);
  *a = out;
  return kOk;
}

int32_t ColorAdjustment::initialize(const ColorAdjControl2* control, const RawDevControlResizer* resizer,
                                    const RawDevControlColorConv* colour) {
  Impl& d = *impl_;
  // The running engine stops before the new records are looked at, so a failure below does not
  // bring the earlier set-up back.
  if (d.initialized) deinitialize();
  if (!control || !colour) return d.err.fail(kInvalidArgument, "initialize: missing record");
  const RawDevControlResizer rs = resizer ? *resizer : RawDevControlResizer{};
  AdjSetup s;
  std::string why;
  if (int32_t rc = resolve(*control, rs, *colour, &s, &why)) return d.err.fail(rc, "initialize: " + why);
  if (int32_t rc = d.start("initialize", control->threadCount, control->origin, rs, *colour, s.output)) return rc;
  // Stored once start() has succeeded, for setParameter() and adjust() to use.
  d.control = *control;
  d.setup = s;
  return kOk;
}

bool ColorAdjustment::isInitialized() const { return impl_->initialized; }

int32_t ColorAdjustment::deinitialize() {
  impl_->stop();
  return kOk;
}

// Takes a new colour record without a restart. Sizes, squeeze and origin still come from the
// records given to initialize().
int32_t ColorAdjustment::setParameter(const RawDevControlColorConv* colour) {
  Impl& d = *impl_;
  if (!colour) return d.err.fail(kInvalidArgument, "setParameter: missing record");
  if (!d.initialized) return d.err.fail(kNotInitialized, "setParameter: not initialised");
  if (colour->outputFormat != d.colour.outputFormat || colour->inputFormat != d.colour.inputFormat)
    return d.err.fail(kNeedsInitialize, "setParameter: pixel formats differ from the initialised ones; initialise again");
  AdjSetup s;
  std::string why;
  if (int32_t rc = resolve(d.control, d.resizer, *colour, &s, &why)) return d.err.fail(rc, "setParameter: " + why);
  if (int32_t rc = d.recompile("setParameter", *colour)) return rc;
  // Replaced after recompile() has succeeded, so a refused change keeps the earlier normalisation.
  d.setup = s;
  return kOk;
}

int32_t ColorAdjustment::adjust(const RawDevBuffer* in, const RawDevBuffer* out) {
  Impl& d = *impl_;
  if (!d.initialized) return d.err.fail(kNotInitialized, "adjust: not initialised");
  if (!in || !out) return d.err.fail(kInvalidArgument, "adjust: missing buffer");
  std::string why;
  // A 'v210' picture handed over as three planes (a reader that gave its
  // frames as planar Y, Cb, Cr 4:2:2 instead) is read as those planes.
  uint32_t inFormat = d.colour.inputFormat;
  if (inFormat == PIXEL_FORMAT_V210 && in->plane[1] && in->plane[2]) inFormat = PIXEL_FORMAT_YCC422_U16;
  uint64_t inPitch[3];
  // Fills inPitch, with the tight row size for a zero pitch, and confirms that each used plane
  // holds the whole picture, so rows are addressed below without further tests.
  if (int32_t rc = checkPlanes(*in, inFormat, d.setup.input, false, inPitch, &why))
    return d.err.fail(rc, "adjust: " + why);
  OutputPlanes planes;
  if (int32_t rc = checkPlanes(*out, d.enc.fmt, d.setup.output, true, planes.pitch, &why))
    return d.err.fail(rc, "adjust: " + why);
  for (int c = 0; c < 3; ++c) planes.plane[c] = static_cast<uint8_t*>(out->plane[c]);
  const uint8_t* inPlanes[3] = {static_cast<const uint8_t*>(in->plane[0]), static_cast<const uint8_t*>(in->plane[1]),
                                static_cast<const uint8_t*>(in->plane[2])};
  // Built anew for each picture from the engine's current origin and marker levels.
  Geometry g = makeGeometry(d.setup.input, d.setup.input, d.setup.squeeze, d.setup.output, d.origin, d.resizer,
                            d.lineLevel, d.maskLevel);
  try {
    PictureSource src(inFormat, inPlanes, inPitch, d.setup.input, d.setup.norm);
    // Scratch rows, taps and resampling buffers grow inside run() on demand, hence the bad_alloc
    // handler.
    d.developer.run(g, src, d.pipe, d.enc, planes, *d.pool);
  } catch (const std::bad_alloc&) {
    return d.err.fail(kOutOfMemory, "adjust: out of memory");
  }
  return kOk;
}

int32_t ColorAdjustment::setOutputOrigin(ORIGIN origin) { return impl_->setOutputOrigin(origin); }

int32_t ColorAdjustment::setMarkerSetting(float level1, float level2) { return impl_->setMarkerSetting(level1, level2); }

// The text is cut to size - 1 characters plus a terminator. A successful adjust() does not clear
// it, so it is of use right after a failed call.
int32_t ColorAdjustment::getLastError(char* text, uint32_t size) const { return impl_->err.copyTo(text, size); }

}  // namespace tolvane_dev
