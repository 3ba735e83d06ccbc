#include "x264core/IntraCoder.h"

#include <x264.h>

#include <array>

namespace x264core {
namespace {

// Forced quantisers tried, in order, when the rate-controlled picture is over
// its limit. The last one is coarse enough for any picture of these sizes.
constexpr std::array<int, 9> kRetryQuantisers = {30, 36, 42, 48, 54, 60, 66, 72, 81};

}  // namespace

void IntraCoder::forwardLog(void* coder, int level, const char* format, va_list args) {
  const auto* self = static_cast<const IntraCoder*>(coder);
  if (self != nullptr && self->log_ != nullptr) self->log_(self->logContext_, level, format, args);
}

IntraCoder::~IntraCoder() {
  if (x264_ != nullptr) x264_encoder_close(x264_);
}

bool IntraCoder::open(const IntraCoderSettings& s) {
  if (x264_ != nullptr) return false;
  x264_param_t p;
  if (x264_param_default_preset(&p, s.preset, nullptr) < 0) return false;
  if (s.log != nullptr && s.logLevel >= 0) {
    log_ = s.log;
    logContext_ = s.logContext;
    p.pf_log = forwardLog;
    p.p_log_private = this;
    p.i_log_level = s.logLevel;
  } else {
    p.i_log_level = X264_LOG_NONE;
  }
  p.i_bitdepth = 10;
  p.i_csp = X264_CSP_I422;
  p.i_width = s.width;
  p.i_height = s.height;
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
  // Average rate a little under the budget; a picture that still goes over
  // its limit is coded again at a coarser quantiser (encode). No VBV: its
  // row-level control under slice threads depends on thread timing, and the
  // output must not.
  const std::uint64_t budgetBits = static_cast<std::uint64_t>(s.budget) * 8;
  const std::uint64_t kbps = budgetBits * s.fpsNum / (s.fpsDen == 0 ? 1 : s.fpsDen) / 1000;
  p.rc.i_rc_method = X264_RC_ABR;
  p.rc.i_bitrate = static_cast<int>(kbps * 85 / 100);
  if (x264_param_apply_profile(&p, "high422") < 0) return false;
  x264_ = x264_encoder_open(&p);
  return x264_ != nullptr;
}

bool IntraCoder::encode(const PlanarPicture& picture, std::uint32_t limit, std::vector<unsigned char>& out) {
  if (x264_ == nullptr) return false;
  if (codeOnce(picture, 0, out) && out.size() <= limit) return true;
  for (const int qp : kRetryQuantisers) {
    if (!codeOnce(picture, qp + 1, out)) return false;
    if (out.size() <= limit) return true;
  }
  return false;
}

bool IntraCoder::codeOnce(const PlanarPicture& picture, int qpPlusOne, std::vector<unsigned char>& out) {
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
  in.i_pts = pts_++;
  x264_picture_t pictureOut;
  x264_nal_t* nals = nullptr;
  int nalCount = 0;
  const int bytes = x264_encoder_encode(x264_, &nals, &nalCount, &in, &pictureOut);
  if (bytes <= 0 || nalCount <= 0) return false;
  // The payloads of one call are consecutive in memory.
  out.assign(nals[0].p_payload, nals[0].p_payload + bytes);
  return true;
}

}  // namespace x264core
