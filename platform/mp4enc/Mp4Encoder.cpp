#include "mp4enc/Mp4Encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/macros.h>
#include <libavutil/opt.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>

namespace mp4enc {

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The coder's compression ratio is twice the context's compression level;
// beyond this level a picture counts as impossible to fit.
constexpr int kMaxLevel = 2000;
constexpr int kMaxAttempts = 24;

std::atomic<int> testStartLevel{0};

// Format codes by profile and frame-rate column (23.98, 24, 25, 29.97, 50,
// 59.94), the bit rates of the columns by rate row and the nominal frame
// rates the byte count of a picture is taken from.
constexpr std::uint32_t kCodes[5][6] = {{200, 201, 202, 203, 111, 112},
                                        {100, 101, 102, 103, 400, 401},
                                        {300, 301, 302, 303, 508, 509},
                                        {500, 501, 502, 503, 611, 612},
                                        {1000, 1001, 1002, 1003, 1111, 1112}};
constexpr std::uint32_t kBitRates[3][6] = {
    {180000000, 180000000, 187500000, 225000000, 375000000, 450000000},
    {360000000, 360000000, 375000000, 450000000, 750000000, 900000000},
    {720000000, 720000000, 750000000, 900000000, 1500000000, 1800000000}};
constexpr std::uint32_t kRateRowOfProfile[5] = {0, 1, 1, 2, 2};
constexpr std::uint32_t kNominalFps[6] = {24, 24, 25, 30, 50, 60};

// libavcodec's functions the encoder calls. The library is loaded when the
// first encoder is made, not with this one: most processes that load the
// engine never code a picture this way, and libavcodec brings about a
// hundred libraries of its own to load and relocate at every start.
struct Codec {
  decltype(&::avcodec_find_encoder_by_name) avcodec_find_encoder_by_name;
  decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
  decltype(&::avcodec_free_context) avcodec_free_context;
  decltype(&::avcodec_open2) avcodec_open2;
  decltype(&::avcodec_send_frame) avcodec_send_frame;
  decltype(&::avcodec_receive_packet) avcodec_receive_packet;
  decltype(&::av_packet_alloc) av_packet_alloc;
  decltype(&::av_packet_free) av_packet_free;
  decltype(&::av_packet_unref) av_packet_unref;
  decltype(&::av_frame_alloc) av_frame_alloc;
  decltype(&::av_frame_free) av_frame_free;
  decltype(&::av_frame_get_buffer) av_frame_get_buffer;
  decltype(&::av_frame_make_writable) av_frame_make_writable;
  decltype(&::av_opt_set) av_opt_set;
  decltype(&::av_opt_set_int) av_opt_set_int;
};

// The libraries of the major versions this file was compiled against, loaded
// once and kept; null when either is missing or lacks a function.
const Codec* LoadCodec() {
  static const std::optional<Codec> codec = []() -> std::optional<Codec> {
    constexpr int kFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
    void* avcodec = dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), kFlags);
    void* avutil = dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), kFlags);
    if (avcodec == nullptr || avutil == nullptr) return std::nullopt;
    Codec c{};
    bool bound = true;
    const auto bind = [&bound](void* module, auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(module, name));
      bound = bound && function != nullptr;
    };
#define MP4ENC_BIND(module, name) bind(module, c.name, #name)
    MP4ENC_BIND(avcodec, avcodec_find_encoder_by_name);
    MP4ENC_BIND(avcodec, avcodec_alloc_context3);
    MP4ENC_BIND(avcodec, avcodec_free_context);
    MP4ENC_BIND(avcodec, avcodec_open2);
    MP4ENC_BIND(avcodec, avcodec_send_frame);
    MP4ENC_BIND(avcodec, avcodec_receive_packet);
    MP4ENC_BIND(avcodec, av_packet_alloc);
    MP4ENC_BIND(avcodec, av_packet_free);
    MP4ENC_BIND(avcodec, av_packet_unref);
    MP4ENC_BIND(avutil, av_frame_alloc);
    MP4ENC_BIND(avutil, av_frame_free);
    MP4ENC_BIND(avutil, av_frame_get_buffer);
    MP4ENC_BIND(avutil, av_frame_make_writable);
    MP4ENC_BIND(avutil, av_opt_set);
    MP4ENC_BIND(avutil, av_opt_set_int);
#undef MP4ENC_BIND
    if (!bound) return std::nullopt;
    return c;
  }();
  return codec ? &*codec : nullptr;
}

// Only made once the libraries are loaded.
struct ContextDeleter {
  void operator()(AVCodecContext* c) const { LoadCodec()->avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { LoadCodec()->av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { LoadCodec()->av_packet_free(&p); }
};
using ContextPtr = std::unique_ptr<AVCodecContext, ContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

class Encoder final : public Mp4EncAPI {
 public:
  explicit Encoder(const Codec& codec) : av_(codec) {}

  const Mp4EncFormat* Format() const override { return ready_ ? &format_ : nullptr; }

  std::int32_t Initialize(std::uint32_t formatCode, const Mp4EncSettings* settings, std::int32_t) override {
    if (ready_) return MP4ENC_ERR_STATE;
    if (settings == nullptr || !mp4encFormatOf(formatCode, &format_)) return MP4ENC_ERR_ARGUMENT;
    frame_.reset(av_.av_frame_alloc());
    packet_.reset(av_.av_packet_alloc());
    if (!frame_ || !packet_) return MP4ENC_ERR_CODER;
    frame_->width = kWidth;
    frame_->height = kHeight;
    frame_->format = pixelFormat();
    if (av_.av_frame_get_buffer(frame_.get(), 0) < 0) return MP4ENC_ERR_CODER;
    // The ratio of the raw samples to the byte count, rounded up to a level.
    // The coder counts every component at the first one's size, 4:2:2
    // included.
    const std::uint64_t raw = std::uint64_t{kWidth} * kHeight * format_.depth * 3 / 8;
    baseLevel_ = static_cast<int>(std::max<std::uint64_t>(1, (raw + 2ull * format_.frameBytes - 1) /
                                                                (2ull * format_.frameBytes)));
    if (const int forced = testStartLevel.load(); forced > 0) baseLevel_ = forced;
    if (context(baseLevel_) == nullptr) return MP4ENC_ERR_CODER;
    ready_ = true;
    return MP4ENC_OK;
  }

  std::int32_t Encode(const void* planeA, std::uint32_t bytesA, const void* planeB, std::uint32_t bytesB,
                      const void* planeC, std::uint32_t bytesC, void* output, std::uint32_t* outputBytes,
                      std::int32_t, std::int32_t, bool) override {
    if (!ready_) return MP4ENC_ERR_STATE;
    const std::uint32_t chromaWidth = format_.rgb ? kWidth : (kWidth + 1) / 2;
    const std::uint32_t lumaBytes = std::uint32_t{kWidth} * kHeight * 2;
    const std::uint32_t chromaBytes = chromaWidth * kHeight * 2;
    if (planeA == nullptr || planeB == nullptr || planeC == nullptr || output == nullptr || outputBytes == nullptr ||
        bytesA < lumaBytes || bytesB < chromaBytes || bytesC < chromaBytes) {
      return MP4ENC_ERR_ARGUMENT;
    }
    if (av_.av_frame_make_writable(frame_.get()) < 0) return MP4ENC_ERR_CODER;
    const void* planes[3] = {planeA, planeB, planeC};
    const unsigned shift = 16 - format_.depth;
    const std::uint32_t top = (1u << format_.depth) - 1;
    for (int p = 0; p < 3; ++p) {
      const std::uint32_t width = p == 0 ? kWidth : chromaWidth;
      const auto* src = static_cast<const unsigned char*>(planes[p]);
      for (int y = 0; y < kHeight; ++y) {
        auto* dst = reinterpret_cast<std::uint16_t*>(frame_->data[p] + static_cast<std::ptrdiff_t>(y) * frame_->linesize[p]);
        // The row as it is (the planes need not be aligned), then rounded to
        // the format's depth in place.
        std::memcpy(dst, src + std::size_t{width} * 2 * y, std::size_t{width} * 2);
        for (std::uint32_t x = 0; x < width; ++x)
          dst[x] = static_cast<std::uint16_t>(std::min<std::uint32_t>((dst[x] + (1u << (shift - 1))) >> shift, top));
      }
    }

    int level = baseLevel_;
    for (int attempt = 0;; ++attempt) {
      AVCodecContext* c = context(level);
      if (c == nullptr) return MP4ENC_ERR_CODER;
      frame_->pts = pts_++;
      if (av_.avcodec_send_frame(c, frame_.get()) < 0 || av_.avcodec_receive_packet(c, packet_.get()) < 0)
        return MP4ENC_ERR_CODER;
      const auto size = static_cast<std::uint64_t>(packet_->size);
      if (size <= format_.frameBytes) break;
      av_.av_packet_unref(packet_.get());
      // Raise the ratio by at least the overshoot and code the picture again.
      const std::uint64_t next = (std::uint64_t(level) * size + format_.frameBytes - 1) / format_.frameBytes;
      level = static_cast<int>(std::max<std::uint64_t>(level + 1, next));
      if (attempt + 1 >= kMaxAttempts || level > kMaxLevel) return MP4ENC_ERR_CODER;
    }
    const auto size = static_cast<std::uint32_t>(packet_->size);
    if (size > *outputBytes) {
      av_.av_packet_unref(packet_.get());
      return MP4ENC_ERR_ROOM;
    }
    auto* out = static_cast<unsigned char*>(output);
    std::memcpy(out, packet_->data, size);
    std::memset(out + size, 0, *outputBytes - size);
    *outputBytes = size;
    av_.av_packet_unref(packet_.get());
    return MP4ENC_OK;
  }

 private:
  AVPixelFormat pixelFormat() const {
    if (!format_.rgb) return AV_PIX_FMT_YUV422P10LE;
    return format_.depth == 12 ? AV_PIX_FMT_GBRP12LE : AV_PIX_FMT_GBRP10LE;
  }

  // The coder context of a compression level, made on first use.
  AVCodecContext* context(int level) {
    auto it = contexts_.find(level);
    if (it != contexts_.end()) return it->second.get();
    const AVCodec* codec = av_.avcodec_find_encoder_by_name("libopenjpeg");
    if (codec == nullptr) return nullptr;
    ContextPtr c(av_.avcodec_alloc_context3(codec));
    if (!c) return nullptr;
    c->width = kWidth;
    c->height = kHeight;
    c->pix_fmt = pixelFormat();
    c->time_base = AVRational{1, 25};
    c->thread_count = 1;
    c->compression_level = level;
    // A raw codestream (not a JP2 file), the irreversible 9/7 wavelet.
    if (av_.av_opt_set(c->priv_data, "format", "j2k", 0) < 0 ||
        av_.av_opt_set_int(c->priv_data, "irreversible", 1, 0) < 0)
      return nullptr;
    if (av_.avcodec_open2(c.get(), codec, nullptr) < 0) return nullptr;
    return contexts_.emplace(level, std::move(c)).first->second.get();
  }

  const Codec& av_;
  Mp4EncFormat format_{};
  bool ready_ = false;
  int baseLevel_ = 1;
  std::int64_t pts_ = 0;
  FramePtr frame_;
  PacketPtr packet_;
  std::map<int, ContextPtr> contexts_;
};

}  // namespace

bool mp4encFormatOf(std::uint32_t formatCode, Mp4EncFormat* format) {
  for (std::uint32_t profile = 0; profile < 5; ++profile) {
    for (std::uint32_t column = 0; column < 6; ++column) {
      if (kCodes[profile][column] != formatCode) continue;
      if (format != nullptr) {
        format->profile = profile;
        format->depth = profile == 4 ? 12 : 10;
        format->rgb = profile >= 2;
        format->frameBytes = kBitRates[kRateRowOfProfile[profile]][column] / 8 / kNominalFps[column];
      }
      return true;
    }
  }
  return false;
}

}  // namespace mp4enc

extern "C" {

mp4enc::Mp4EncAPI* createMP4encAPI() {
  const mp4enc::Codec* codec = mp4enc::LoadCodec();
  return codec == nullptr ? nullptr : new (std::nothrow) mp4enc::Encoder(*codec);
}

void destroyMP4encAPI(mp4enc::Mp4EncAPI* encoder) { delete static_cast<mp4enc::Encoder*>(encoder); }

void setMP4encTestStartLevel(int level) { mp4enc::testStartLevel.store(level < 0 ? 0 : level); }
}
