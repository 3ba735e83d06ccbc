/*
 * Turns coded RAW frames into finished pictures. resolve settles the output size, squeeze and
 * quality from the caller's records, for getAttribute as a dry run and for initialize, which keeps
 * the result in Impl. For each frame, process parses the header, works out the geometry, picks the
 * decode level from it and hands the decoded samples to the developer, with scales made from the
 * input levels and the white-balance gains. Setters change the kept state between frames, and
 * failures go through the shared error state that getLastError reads.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "DecoderHooks.h"
#include "Develop.h"
#include "Pixels.h"
#include "RawCoding.h"
#include "Setup.h"

namespace tolvane_dev {

using namespace detail;

namespace {

// What the decoder's records resolve to before any frame is seen.
struct RawSetup {
  Size native;       // recorded frame size, {0, 0} when unknown
  Size output;
  double squeeze = 1.0;
  int reduction = -1;
  bool high = false;
};

// Works on a local record and copies it out at the end, so *out is untouched on failure. why must
// not be null, as the messages are stored without a check.
int32_t resolve(const RawDevControlEx2& c, const RawDevControlResizer& rs,
                const RawDevControlColorConv& col, RawSetup* out, std::string* why) {
  RawSetup s;
  // The resizer's input size wins only when both sides are given; 1920x0 counts as not given, and
  // the picture format is looked up instead.
  if (rs.inputWidth && rs.inputHeight)
    s.native = {rs.inputWidth, rs.inputHeight};
  else
    sizeOfPictureFormat(c.pictureFormat, &s.native);
  const bool nativeKnown = s.native.w && s.native.h;
  // A negative result means that the code doesn't name a reduction of the frame, and the fixed
  // sizes are tried next.
  s.reduction = reductionOfCode(c.sizeCode);
  if (s.reduction >= 0) {
    if (!nativeKnown) {
      *why = format("picture format %u has no known frame size for size code 0x%x; give the resizer's input size",
                    c.pictureFormat, c.sizeCode);
      return kUnsupported;
    }
    s.output = reduce(s.native, s.reduction);
  } else if (fixedSizeOfCode(c.sizeCode, &s.output)) {
  } else if (c.sizeCode == SIZE_OTHER) {
    if (rs.outputWidth && rs.outputHeight) {
      s.output = {rs.outputWidth, rs.outputHeight};
    } else if (nativeKnown) {
      s.output = s.native;
    } else {
      *why = "size code 0xf001 needs the resizer's output size or a known frame size";
      return kUnsupported;
    }
  } else {
    *why = format("size code 0x%x is not supported", c.sizeCode);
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
  // Equal levels are refused too, since process divides by their difference.
  if (col.inputWhite <= col.inputBlack) {
    *why = format("input levels %u .. %u are empty", col.inputBlack, col.inputWhite);
    return kInvalidArgument;
  }
  s.high = c.debayerQuality != DEBAYER_QUALITY_STANDARD;
  *out = s;
  return kOk;
}

// Coarsest decode level whose image still covers the picture; level 0 (full
// debayer) for high quality.
int chooseLevel(const RawHeader& h, bool high, double squeeze, uint32_t pw, uint32_t ph) {
  if (high) return 0;
  int best = 0;
  // The sizes never grow with m, so the last level that passes is the coarsest. For a 4096x2160
  // frame with enough wavelet levels, no squeeze and a 1000x500 picture, level 2 (1024x540) passes
  // and level 3 (512x270) doesn't, so 2 is returned. When none passes, the answer is level 0.
  for (int m = 1; m <= kMaxDecodeLevel; ++m) {
    PlaneSize s = levelImageSize(h, m);
    // The squeeze stretches the width only. Half a pixel of slack lets a width pass that the
    // product puts just below pw: 1279.6 is enough for 1280.
    if (s.w * squeeze + 0.5 >= pw && s.h >= ph) best = m;
  }
  return best;
}

}  // namespace

struct TolvaneInternal::Impl : ColourEngine {
  RawDevControlEx2 control{};
  RawSetup setup;
  RawDecoder decoder;
  int32_t sharpness = 0;
  uint32_t processMode = 0;
  // White balance.
  int32_t kelvinFrom = 0, kelvinTo = 0, tintFrom = 0, tintTo = 0, vpKelvin = 0;
  float vpBlend = 1.0f;
  // Gains of red and blue against green, which stays at 1. They are worked out when an input
  // changes, not for each frame.
  float gainRed = 1.0f, gainBlue = 1.0f;
  // The caller's white-balance model once setWhiteBalanceModel was called.
  bool ownModel = true;
  WhiteBalanceModel model = nullptr;
  int32_t modelParameter = 0;

  // Must follow every change of the white-balance fields, since process reads just the two gains.
  void updateGains() {
    if (ownModel) {
      whiteBalanceGains(kelvinFrom, tintFrom, kelvinTo, tintTo, vpKelvin, vpBlend, &gainRed, &gainBlue);
    } else {
      modelWhiteBalanceGains(model, modelParameter, kelvinFrom, tintFrom, kelvinTo, tintTo, vpKelvin, vpBlend,
                             &gainRed, &gainBlue);
    }
  }
};

TolvaneInternal::TolvaneInternal() : impl_(std::make_unique<Impl>()) {}
TolvaneInternal::~TolvaneInternal() = default;

TolvaneInternal* TolvaneInternal::create() {
  // Turns a failed allocation into null, so that no exception reaches the caller.
  try {
    return new TolvaneInternal();
  } catch (...) {
    return nullptr;
  }
}

void TolvaneInternal::destroy(TolvaneInternal* decoder) { delete decoder; }

int32_t TolvaneInternal::isDeviceSupported(uint64_t device, bool* supported) {
  if (!supported) return impl_->err.fail(kInvalidArgument, "isDeviceSupported: no result pointer");
  *supported = device != 0;
  return kOk;
}

int32_t TolvaneInternal::getAttribute(const RawDevControlEx2* control, const RawDevControlResizer* resizer,
                                      const RawDevControlColorConv* colour, RawDevAttribute2* a) {
  Impl& d = *impl_;
  if (!control || !colour || !a) return d.err.fail(kInvalidArgument, "getAttribute: missing record");
  const RawDevControlResizer rs = resizer ? *resizer : RawDevControlResizer{};
  RawSetup s;
  std::string why;
  if (int32_t rc = resolve(*control, rs, *colour, &s, &why)) return d.err.fail(rc, "getAttribute: " + why);
  // Filled apart and copied at the end, so the caller's record stays as it was on failure.
  RawDevAttribute2 out{};
  if (int32_t rc = describeOutput(colour->outputFormat, s.output, &out, &why))
    return d.err.fail(rc, "getAttribute: " + why);
  out.sourceWidth = s.native.w;
  out.sourceHeight = s.native.h;
  Geometry g;
  if (s.native.w) {
    // No frame is at hand, so a header is made up with even sides (1921 becomes 1920) and the most
    // wavelet levels. A real frame with fewer levels can decode at a larger size than the one
    // reported.
    RawHeader h;
    h.width = s.native.w & ~1u;
    h.height = s.native.h & ~1u;
    h.levels = kRawMaxWaveletLevels;
    g = makeGeometry(s.native, s.native, s.squeeze, s.output, control->origin, rs, 0.0f, 0.0f);
    PlaneSize level = levelImageSize(h, chooseLevel(h, s.high, s.squeeze, g.pw, g.ph));
    out.decodeWidth = level.w;
    out.decodeHeight = level.h;
  } else {
    // Reached with a fixed or resizer output size and no known frame size: the output itself
    // stands in as the source, without squeeze.
    g = makeGeometry(s.output, s.output, 1.0, s.output, control->origin, rs, 0.0f, 0.0f);
    out.decodeWidth = s.output.w;
    out.decodeHeight = s.output.h;
  }
  g.effectiveArea(out.effectiveArea);
  *a = out;
  return kOk;
}

int32_t TolvaneInternal::initialize(const RawDevControlEx2* control, const RawDevControlResizer* resizer,
                                    const RawDevControlColorConv* colour) {
  Impl& d = *impl_;
  // Comes before the checks, so a failed call leaves the decoder uninitialised instead of running
  // on with the old set-up.
  if (d.initialized) deinitialize();
  if (!control || !colour) return d.err.fail(kInvalidArgument, "initialize: missing record");
  if (decoderHooksOn()) {
    if (const int32_t failure = decoderInitializeFailure()) return d.err.fail(failure, "initialize: failed by request");
  }
  const RawDevControlResizer rs = resizer ? *resizer : RawDevControlResizer{};
  RawSetup s;
  std::string why;
  if (int32_t rc = resolve(*control, rs, *colour, &s, &why)) return d.err.fail(rc, "initialize: " + why);
  // The last step that can fail; the fields below are written only once the engine has taken the
  // records.
  if (int32_t rc = d.start("initialize", control->threadCount, control->origin, rs, *colour, s.output)) return rc;
  d.control = *control;
  d.setup = s;
  d.processMode = control->processMode;
  // Source and target start out equal, with no tint. This overwrites earlier setWhiteBalance
  // values, so that call belongs after initialize; a model set by the caller stays in use.
  d.kelvinFrom = d.kelvinTo = static_cast<int32_t>(control->clipKelvin);
  d.tintFrom = d.tintTo = 0;
  d.vpKelvin = static_cast<int32_t>(control->vpKelvin);
  d.vpBlend = control->vpBlend;
  d.updateGains();
  return kOk;
}

bool TolvaneInternal::isInitialized() const { return impl_->initialized; }

int32_t TolvaneInternal::deinitialize() {
  impl_->stop();
  return kOk;
}

int32_t TolvaneInternal::setParameter(const RawDevControlColorConv* colour) {
  Impl& d = *impl_;
  if (!colour) return d.err.fail(kInvalidArgument, "setParameter: missing record");
  if (!d.initialized) return d.err.fail(kNotInitialized, "setParameter: not initialised");
  // The plane sizes reported for the old format would no longer hold, and process checks the
  // caller's planes against the encoder's format.
  if (colour->outputFormat != d.colour.outputFormat)
    return d.err.fail(kNeedsInitialize, format("setParameter: output format %u differs from %u; initialise again",
                                               colour->outputFormat, d.colour.outputFormat));
  // resolve made this check for the first record. It is repeated because the new levels go into
  // the division in process.
  if (colour->inputWhite <= colour->inputBlack)
    return d.err.fail(kInvalidArgument, format("setParameter: input levels %u .. %u are empty",
                                               colour->inputBlack, colour->inputWhite));
  return d.recompile("setParameter", *colour);
}

// Only the first tint of each group of three is used, and the mode is ignored. The new gains apply
// from the next process call.
int32_t TolvaneInternal::setWhiteBalance(int32_t kelvinFrom, int32_t kelvinTo, int32_t tintFrom0, int32_t,
                                         int32_t, int32_t tintTo0, int32_t, int32_t, WHITE_BALANCE_MODE,
                                         int32_t vpKelvin, float vpBlend) {
  Impl& d = *impl_;
  d.kelvinFrom = kelvinFrom;
  d.kelvinTo = kelvinTo;
  d.tintFrom = tintFrom0;
  d.tintTo = tintTo0;
  d.vpKelvin = vpKelvin;
  d.vpBlend = vpBlend;
  d.updateGains();
  return kOk;
}

int32_t TolvaneInternal::setWhiteBalanceModel(WhiteBalanceModel model, int32_t parameter) {
  Impl& d = *impl_;
  // From here on the gains come from the caller's model, also after a new initialize.
  d.ownModel = false;
  d.model = model;
  d.modelParameter = parameter;
  d.updateGains();
  return kOk;
}

int32_t TolvaneInternal::getBitstreamSize(const void* frame, uint32_t sizeCode, DEBAYER_QUALITY quality,
                                          uint32_t* size) {
  Impl& d = *impl_;
  if (!frame || !size) return d.err.fail(kInvalidArgument, "getBitstreamSize: missing argument");
  RawHeader h;
  std::string why;
  // The caller gives no length, so the frame must hold at least kRawHeaderSize bytes; the layers
  // needn't be there yet.
  if (int32_t rc = parseRawHeader(static_cast<const uint8_t*>(frame), kRawHeaderSize, &h, &why))
    return d.err.fail(rc, "getBitstreamSize: " + why);
  const bool high = quality != DEBAYER_QUALITY_STANDARD;
  const Size frameSize{h.width, h.height};
  int level = 0;
  Size fixed;
  if (int m = reductionOfCode(sizeCode); m >= 0) {
    level = high ? 0 : chooseLevel(h, false, 1.0, reduce(frameSize, m).w, reduce(frameSize, m).h);
  } else if (fixedSizeOfCode(sizeCode, &fixed)) {
    Geometry g;
    // The level has to cover the fitted picture, not the whole box, so a frame of another shape
    // may do with a coarser level.
    fitPicture(double(h.width) / h.height, fixed, &g);
    level = chooseLevel(h, high, 1.0, g.pw, g.ph);
  } else if (sizeCode == SIZE_OTHER) {
    level = 0;  // the target size is not known here
  } else {
    return d.err.fail(kUnsupported, format("getBitstreamSize: size code 0x%x is not supported", sizeCode));
  }
  *size = static_cast<uint32_t>(levelPrefixBytes(h, level));
  return kOk;
}

int32_t TolvaneInternal::process(const RawDevBuffer* in, const RawDevBuffer* out) {
  Impl& d = *impl_;
  if (!d.initialized) return d.err.fail(kNotInitialized, "process: not initialised");
  if (!in || !out) return d.err.fail(kInvalidArgument, "process: missing buffer");
  const bool hooked = decoderHooksOn();
  const auto start = hooked ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  const uint8_t* data = static_cast<const uint8_t*>(in->plane[0]);
  RawHeader h;
  std::string why;
  if (int32_t rc = parseRawHeader(data, data ? in->size[0] : 0, &h, &why))
    return d.err.fail(rc, "process: " + why);
  const Size frame{h.width, h.height};
  // Built on the full frame first, because the choice of level depends on the picture size (pw,
  // ph) found here.
  Geometry g = makeGeometry(frame, frame, d.setup.squeeze, d.setup.output, d.origin, d.resizer, d.lineLevel,
                            d.maskLevel);
  const int level = chooseLevel(h, d.setup.high, d.setup.squeeze, g.pw, g.ph);
  // Only the layers up to the chosen level must be present, so a small output can be made from the
  // front part of a frame. The decoder counts on this check having been made.
  const uint64_t need = levelPrefixBytes(h, level);
  if (in->size[0] < need)
    return d.err.fail(kBadBitstream, format("process: frame holds %u bytes, %llu needed at this size",
                                            in->size[0], static_cast<unsigned long long>(need)));
  OutputPlanes planes;
  if (int32_t rc = checkPlanes(*out, d.enc.fmt, d.setup.output, true, planes.pitch, &why))
    return d.err.fail(rc, "process: " + why);
  for (int c = 0; c < 3; ++c) planes.plane[c] = static_cast<uint8_t*>(out->plane[c]);

  const PlaneSize levelSize = levelImageSize(h, level);
  // Samples are now read from the decoded image, so its size replaces that of the frame: a
  // 4096x2160 frame at level 2 becomes a 1024x540 source.
  g.source = {levelSize.w, levelSize.h};
  const float black = static_cast<float>(d.colour.inputBlack);
  const float span = static_cast<float>(d.colour.inputWhite) - black;
  // With input levels 256 and 4095 the span is 3839, and a red gain of 2 gives a red scale of 2 /
  // 3839, about 0.00052.
  const float scale[3] = {d.gainRed / span, 1.0f / span, d.gainBlue / span};
  try {
    if (level == 0) {
      // Decoding and development share one pass over the threads.
      d.decoder.prepare(kernels(), data, h, level);
      // The cells point into the frame's own bytes for the G differences, so the input buffer must
      // stay in place until run returns.
      MosaicSource src(d.decoder.cells(), frame, h.phase, black, scale, &d.decoder);
      d.developer.run(g, src, d.pipe, d.enc, planes, *d.pool);
    } else {
      // Finishes the wavelet levels on the pool before development starts a pass of its own.
      d.decoder.decode(kernels(), data, h, level, *d.pool);
      const uint16_t* p[3] = {d.decoder.plane(0), d.decoder.plane(1), d.decoder.plane(2)};
      PlaneSource src(p, d.decoder.planeStride(), g.source, black, scale);
      d.developer.run(g, src, d.pipe, d.enc, planes, *d.pool);
    }
  } catch (const std::bad_alloc&) {
    return d.err.fail(kOutOfMemory, format("process: out of memory for a %ux%u frame", h.width, h.height));
  }
  if (hooked) {
    countDecodedFrame(d.control.threadCount);
    // Sleeps for the rest of the wanted time: a frame that took 10 ms with a factor of 3 sleeps 20
    // ms more, 30 ms in all.
    if (const uint32_t factor = decoderSlowdown(d.control.threadCount); factor > 1)
      std::this_thread::sleep_for((std::chrono::steady_clock::now() - start) * (factor - 1));
  }
  return kOk;
}

int32_t TolvaneInternal::setSharpness(int32_t level) {
  impl_->sharpness = level;
  return kOk;
}

int32_t TolvaneInternal::isSharpnessSupported(bool* supported) {
  if (!supported) return impl_->err.fail(kInvalidArgument, "isSharpnessSupported: no result pointer");
  *supported = false;
  return kOk;
}

int32_t TolvaneInternal::setProcessMode(uint32_t mode) {
  impl_->processMode = mode;
  return kOk;
}

int32_t TolvaneInternal::isVPmodeSupported(bool* supported) {
  if (!supported) return impl_->err.fail(kInvalidArgument, "isVPmodeSupported: no result pointer");
  *supported = true;
  return kOk;
}

// Seen by the next process call, which builds the geometry anew for each frame.
int32_t TolvaneInternal::setOutputOrigin(ORIGIN origin) { return impl_->setOutputOrigin(origin); }

int32_t TolvaneInternal::setMarkerSetting(float level1, float level2) { return impl_->setMarkerSetting(level1, level2); }

int32_t TolvaneInternal::getLastError(char* text, uint32_t size) const { return impl_->err.copyTo(text, size); }

}  // namespace tolvane_dev
