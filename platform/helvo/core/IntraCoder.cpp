#include "x264core/IntraCoder.h"

#include <x264.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace x264core {
namespace {

// Quantisers in libx264's scale for 10-bit pictures (0 ... 81; 12 is 8-bit
// quantiser 0).
constexpr int kFinestQuantiser = 0;
constexpr int kCoarsestQuantiser = 81;
// Where the first picture's search starts: quantiser 30 at 1.13 bits a
// pixel (4096x2160 in 1250304 bytes), a step finer for every sixth more.
constexpr int kFirstQuantiser = 30;
constexpr double kFirstBitsPerPixel = 1.13;
// The share of the budget each picture aims at, and the most the quantiser
// moves from one picture to the next.
constexpr double kTargetShare = 0.85;
constexpr int kLargestStep = 12;
// The first picture's quantiser is found on a small picture made of bands
// of it: at most this many tries, stopping early at an estimate of at least
// this share of the target, and no more than the largest step finer than
// where it started (easy pictures go finer over the next pictures).
constexpr int kProbes = 6;
constexpr double kCloseEnough = 0.7;
// How fast a picture's size falls with its quantiser, in halvings a step:
// about one every six steps for most pictures, steeper where fine grain or
// noise stops being coded; the bounds keep a poor measurement harmless.
constexpr double kUsualSlope = 1.0 / 6.0;
constexpr double kFlattestSlope = 1.0 / 12.0;
constexpr double kSteepestSlope = 1.0;

// Steps from a picture of `size` bytes to one of `target` bytes: positive is
// coarser.
double stepsTo(double size, double target, double slope) { return std::log2(std::max(size, 1.0) / target) / slope; }

}  // namespace

void IntraCoder::forwardLog(void* coder, int level, const char* format, va_list args) {
  const auto* self = static_cast<const IntraCoder*>(coder);
  if (self != nullptr && self->log_ != nullptr) self->log_(self->logContext_, level, format, args);
}

IntraCoder::~IntraCoder() {
  if (x264_ != nullptr) x264_encoder_close(x264_);
}

x264_t* IntraCoder::openCoder(const IntraCoderSettings& s, int height, bool withLog) {
  x264_param_t p;
  if (x264_param_default_preset(&p, s.preset, nullptr) < 0) return nullptr;
  if (withLog && s.log != nullptr && s.logLevel >= 0) {
    p.pf_log = forwardLog;
    p.p_log_private = this;
    p.i_log_level = s.logLevel;
  } else {
    p.i_log_level = X264_LOG_NONE;
  }
  p.i_bitdepth = 10;
  p.i_csp = X264_CSP_I422;
  p.i_width = s.width;
  p.i_height = height;
  p.i_fps_num = s.fpsNum;
  p.i_fps_den = s.fpsDen;
  p.i_timebase_num = p.i_fps_den;
  p.i_timebase_den = p.i_fps_num;
  p.b_vfr_input = 0;
  p.i_keyint_max = 1;
  p.i_keyint_min = 1;
  p.i_bframe = 0;
  p.rc.i_lookahead = 0;
  p.rc.b_mb_tree = 0;
  p.i_sync_lookahead = 0;
  p.i_threads = s.threads;
  p.b_sliced_threads = 1;
  p.b_deterministic = 1;
  p.i_level_idc = s.level;
  p.b_annexb = 1;
  p.b_repeat_headers = 1;
  p.b_aud = s.accessUnitDelimiters ? 1 : 0;
  p.vui.i_colorprim = s.colour.primaries;
  p.vui.i_transfer = s.colour.transfer;
  p.vui.i_colmatrix = s.colour.matrix;
  p.vui.b_fullrange = s.fullRange ? 1 : 0;
  p.vui.i_sar_width = 1;
  p.vui.i_sar_height = 1;
  // Every picture is coded at a quantiser of our choosing (encode), with
  // libx264's adaptive quantisation around it: an average rate a little
  // under the budget keeps the adaptive quantisation of its rate control on.
  // No VBV: its row-level control under slice threads depends on thread
  // timing, and the output must not.
  const std::uint64_t budgetBits = static_cast<std::uint64_t>(s.budget) * 8;
  const std::uint64_t kbps = budgetBits * s.fpsNum / (s.fpsDen == 0 ? 1 : s.fpsDen) / 1000;
  p.rc.i_rc_method = X264_RC_ABR;
  p.rc.i_bitrate = static_cast<int>(kbps * 85 / 100);
  if (x264_param_apply_profile(&p, "high422") < 0) return nullptr;
  return x264_encoder_open(&p);
}

bool IntraCoder::open(const IntraCoderSettings& s) {
  if (x264_ != nullptr) return false;
  if (s.log != nullptr && s.logLevel >= 0) {
    log_ = s.log;
    logContext_ = s.logContext;
  }
  x264_ = openCoder(s, s.height, true);
  settings_ = s;
  preset_ = s.preset != nullptr ? s.preset : "";
  settings_.preset = s.preset != nullptr ? preset_.c_str() : nullptr;
  budget_ = s.budget;
  quantiser_ = -1;
  overQuantiser_ = -1;
  slope_ = kUsualSlope;
  return x264_ != nullptr;
}

int IntraCoder::probeQuantiser(const PlanarPicture& picture, double target) {
  // Bands of whole macroblock rows spread evenly down the picture, put
  // together into one small picture that costs about an eighth of the whole.
  constexpr int kBandRows = 32;
  const int width = settings_.width;
  const int height = settings_.height;
  const double bitsPerPixel = 8.0 * budget_ / std::max(1.0, static_cast<double>(width) * height);
  const int start = std::clamp(kFirstQuantiser - static_cast<int>(std::lround(6.0 * std::log2(std::max(
                                                     bitsPerPixel, 1e-3) / kFirstBitsPerPixel))),
                               kFinestQuantiser + kLargestStep, kCoarsestQuantiser);
  const int bands = height / 270;
  if (bands < 1 || bands * kBandRows * 4 > height) return start;
  const int probeHeight = bands * kBandRows;
  const int chromaWidth = (width + 1) / 2;
  std::vector<std::uint16_t> y(static_cast<std::size_t>(width) * probeHeight);
  std::vector<std::uint16_t> cb(static_cast<std::size_t>(chromaWidth) * probeHeight);
  std::vector<std::uint16_t> cr(cb.size());
  for (int b = 0; b < bands; ++b) {
    const int first = std::clamp(((2 * b + 1) * height / (2 * bands) - kBandRows / 2) / 16 * 16, 0, height - kBandRows);
    for (int r = 0; r < kBandRows; ++r) {
      const auto row = static_cast<std::size_t>(first + r);
      const auto to = static_cast<std::size_t>(b * kBandRows + r);
      const auto* src = reinterpret_cast<const unsigned char*>(picture.y) + row * static_cast<std::size_t>(picture.strideY);
      std::memcpy(&y[to * static_cast<std::size_t>(width)], src, static_cast<std::size_t>(width) * 2);
      src = reinterpret_cast<const unsigned char*>(picture.cb) + row * static_cast<std::size_t>(picture.strideCb);
      std::memcpy(&cb[to * static_cast<std::size_t>(chromaWidth)], src, static_cast<std::size_t>(chromaWidth) * 2);
      src = reinterpret_cast<const unsigned char*>(picture.cr) + row * static_cast<std::size_t>(picture.strideCr);
      std::memcpy(&cr[to * static_cast<std::size_t>(chromaWidth)], src, static_cast<std::size_t>(chromaWidth) * 2);
    }
  }
  x264_t* probe = openCoder(settings_, probeHeight, false);
  if (probe == nullptr) return start;
  const PlanarPicture small{y.data(), cb.data(), cr.data(), width * 2, chromaWidth * 2, chromaWidth * 2};
  const double scale = static_cast<double>(height) / probeHeight;
  // The finest quantiser whose estimate fits and the coarsest that went
  // over close in on the answer; each estimate also measures the slope.
  int fitQp = -1;
  int overQp = -1;
  int qp = start;
  int lastQp = -1;
  double lastEstimate = 0;
  std::vector<unsigned char> coded;
  for (int i = 0; i < kProbes; ++i) {
    if (!codeWith(probe, small, qp + 1, i, coded)) break;
    const double estimate = std::max(static_cast<double>(coded.size()) * scale, 1.0);
    if (lastQp >= 0 && lastQp != qp) {
      slope_ = std::clamp(std::log2(lastEstimate / estimate) / (qp - lastQp), kFlattestSlope, kSteepestSlope);
    }
    lastQp = qp;
    lastEstimate = estimate;
    const bool fits = estimate <= target;
    if (fits && (fitQp < 0 || qp < fitQp)) fitQp = qp;
    if (!fits && qp > overQp) overQp = qp;
    if (fits && estimate >= kCloseEnough * target) break;
    const double steps = stepsTo(estimate, target, slope_);
    int next = qp + (fits ? static_cast<int>(std::lround(steps)) : std::max(1, static_cast<int>(std::ceil(steps))));
    if (overQp >= 0) next = std::max(next, overQp + 1);
    if (fitQp >= 0) next = std::min(next, fitQp - 1);
    next = std::clamp(next, start - kLargestStep, kCoarsestQuantiser);
    if (next == qp || (fitQp >= 0 && next >= fitQp) || next <= overQp) break;
    qp = next;
  }
  x264_encoder_close(probe);
  if (fitQp >= 0) return fitQp;
  return overQp >= 0 ? std::min(overQp + 1, kCoarsestQuantiser) : start;
}

bool IntraCoder::encode(const PlanarPicture& picture, std::uint32_t limit, std::vector<unsigned char>& out) {
  if (x264_ == nullptr) return false;
  const double target = kTargetShare * (budget_ != 0 ? std::min(budget_, limit) : limit);
  // Start where the pictures before point; a picture over its limit is coded
  // again at the quantiser its size asks for (at least one step coarser) and
  // the two sizes measure how steep this picture's sizes fall.
  if (quantiser_ < 0) quantiser_ = probeQuantiser(picture, target);
  int qp = quantiser_;
  int overQp = -1;
  double overSize = 0;
  for (;;) {
    if (!codeOnce(picture, qp + 1, out)) return false;
    const auto size = static_cast<double>(out.size());
    if (out.size() <= limit) break;
    if (qp >= kCoarsestQuantiser) return false;
    if (overQp >= 0) slope_ = std::clamp(std::log2(overSize / size) / (qp - overQp), kFlattestSlope, kSteepestSlope);
    overQp = qp;
    overSize = size;
    qp = std::min(kCoarsestQuantiser, qp + std::max(1, static_cast<int>(std::ceil(stepsTo(size, target, slope_)))));
  }
  const auto size = static_cast<double>(out.size());
  if (overQp >= 0) {
    slope_ = std::clamp(std::log2(overSize / std::max(size, 1.0)) / (qp - overQp), kFlattestSlope, kSteepestSlope);
    // The next pictures stay coarser than the one that went over, until a
    // picture comes out far under its target at the first try.
    overQuantiser_ = overQp;
  } else if (size < target / 2) {
    overQuantiser_ = -1;
  }
  const int step = std::clamp(static_cast<int>(std::lround(stepsTo(size, target, slope_))), -kLargestStep, kLargestStep);
  quantiser_ = std::clamp(std::max(qp + step, overQuantiser_ + 1), kFinestQuantiser, kCoarsestQuantiser);
  return true;
}

bool IntraCoder::codeOnce(const PlanarPicture& picture, int qpPlusOne, std::vector<unsigned char>& out) {
  return codeWith(x264_, picture, qpPlusOne, pts_++, out);
}

bool IntraCoder::codeWith(x264_t* coder, const PlanarPicture& picture, int qpPlusOne, std::int64_t pts,
                          std::vector<unsigned char>& out) {
  x264_picture_t in;
  x264_picture_init(&in);
  in.img.i_csp = X264_CSP_I422 | X264_CSP_HIGH_DEPTH;
  in.img.i_plane = 3;
  // libx264 only reads the input planes; its picture type has no const.
  in.img.plane[0] = reinterpret_cast<std::uint8_t*>(const_cast<std::uint16_t*>(picture.y));
  in.img.plane[1] = reinterpret_cast<std::uint8_t*>(const_cast<std::uint16_t*>(picture.cb));
  in.img.plane[2] = reinterpret_cast<std::uint8_t*>(const_cast<std::uint16_t*>(picture.cr));
  in.img.i_stride[0] = picture.strideY;
  in.img.i_stride[1] = picture.strideCb;
  in.img.i_stride[2] = picture.strideCr;
  in.i_type = X264_TYPE_IDR;
  in.i_qpplus1 = qpPlusOne;
  in.i_pts = pts;
  x264_picture_t pictureOut;
  x264_nal_t* nals = nullptr;
  int nalCount = 0;
  const int bytes = x264_encoder_encode(coder, &nals, &nalCount, &in, &pictureOut);
  if (bytes <= 0 || nalCount <= 0) return false;
  // The payloads of one call are consecutive in memory.
  out.assign(nals[0].p_payload, nals[0].p_payload + bytes);
  return true;
}

}  // namespace x264core
