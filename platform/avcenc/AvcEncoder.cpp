// The H.264 output encoder over the shared libx264 coding core (see
// avcenc/AvcEncoder.h).
#include "avcenc/AvcEncoder.h"

#include "x264core/IntraCoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include <sched.h>

// One encoder from h264OutVideoNew to h264OutVideoFree. New fills in the settings and callbacks,
// Init opens the coder and sets the sizes, and PutFrameV works only while open is true and ended
// is false. The settings are a copy of a record that passed checkRecord, so later code reads them
// without checking again.
struct h264_encoder {
  std::array<unsigned char, H264_SETTINGS_SIZE> settings{};
  h264_callbacks callbacks{};
  bool haveCallbacks = false;
  bufstream* output = nullptr;
  // Declared after the callbacks, so it is destroyed before them: a line logged while the coder
  // closes still finds its slots.
  x264core::IntraCoder coder;
  bool open = false;
  bool ended = false;
  std::uint32_t frameBytes = 0;
  int width = 0;
  int height = 0;
  int frames = 0;
  int logLevel = 0;
  std::vector<unsigned char> coded;
};

namespace {

std::uint32_t getU32(const unsigned char* r, std::size_t offset) {
  std::uint32_t v = 0;
  std::memcpy(&v, r + offset, 4);
  return v;
}

void putU32(unsigned char* r, std::size_t offset, std::uint32_t v) { std::memcpy(r + offset, &v, 4); }

double getF64(const unsigned char* r, std::size_t offset) {
  double v = 0;
  std::memcpy(&v, r + offset, 8);
  return v;
}

struct VideoType {
  int type;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t codecClass;
};

// Types 94 and 95, like 98 and 99, share a picture size and differ in the last column alone, so a
// size does not tell the type. That column picks the larger frame budget in frameBytesOf.
constexpr std::array<VideoType, 6> kTypes = {{
    {88, 1920, 1080, 0},
    {93, 2048, 1080, 0},
    {94, 4096, 2160, 0},
    {95, 4096, 2160, 1},
    {98, 3840, 2160, 0},
    {99, 3840, 2160, 1},
}};

const VideoType* findType(std::uint32_t type) {
  for (const auto& t : kTypes) {
    if (static_cast<std::uint32_t>(t.type) == type) return &t;
  }
  return nullptr;
}

// The frame rate as a fraction: whole rates n/1, the NTSC rates n*1000/1001.
struct Rate {
  std::uint32_t num;
  std::uint32_t den;
};

bool rateOf(double fps, Rate* rate) {
  // isfinite comes first because a NaN would pass both range comparisons.
  if (!std::isfinite(fps) || fps < 1.0 || fps > 240.0) return false;
  const double whole = std::round(fps);
  if (std::fabs(fps - whole) < 1e-6) {
    *rate = {static_cast<std::uint32_t>(whole), 1};
    return true;
  }
  const double nominal = std::round(fps * 1.001);
  if (std::fabs(nominal * 1000.0 / 1001.0 - fps) < 1e-6) {
    *rate = {static_cast<std::uint32_t>(nominal) * 1000, 1001};
    return true;
  }
  return false;
}

// Level of the picture family at the nominal rate.
std::uint32_t levelOf(std::uint32_t width, std::uint32_t height, double fps) {
  const double nominal = std::round(fps * (std::fabs(fps - std::round(fps)) < 1e-6 ? 1.0 : 1.001));
  if (height == 1080) {
    if (width == 1920) return nominal <= 30 ? 41 : 42;
    return nominal <= 50 ? 42 : 50;
  }
  if (width == 3840) return nominal <= 30 ? 51 : 52;
  return nominal <= 25 ? 51 : 52;
}

std::uint32_t frameBytesOf(const VideoType& t, bool pal) {
  if (t.height == 1080) return (t.width == 1920 && pal) ? 559104u : 462848u;
  return t.codecClass == 1 ? 1999872u : 1250304u;
}

// A message through a printf slot: the text is formatted here and handed on
// as "%s".
void report(h264_printf_t slot, const char* format, ...) __attribute__((format(printf, 2, 3)));
void report(h264_printf_t slot, const char* format, ...) {
  if (slot == nullptr) return;
  std::array<char, 1024> text{};
  va_list args;
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  slot("%s", text.data());
}

// The coder's log hook: Init hands over the encoder as the context. Levels follow libx264's: 0 and
// below are errors, 1 warnings, 2 information, and above that debug output.
void forwardCoderLog(void* context, int level, const char* format, va_list args) {
  const auto* e = static_cast<const h264_encoder*>(context);
  if (e == nullptr || !e->haveCallbacks) return;
  h264_printf_t slot = level <= 0   ? e->callbacks.err_printf
                       : level == 1 ? e->callbacks.wrn_printf
                       : level == 2 ? e->callbacks.inf_printf
                                    : e->callbacks.dbg_printf;
  if (slot == nullptr) return;
  std::array<char, 1024> text{};
  va_list copy;
  va_copy(copy, args);
  std::vsnprintf(text.data(), text.size(), format, copy);
  va_end(copy);
  // libx264's lines end in a newline; the slots get lines without one.
  std::size_t n = std::strlen(text.data());
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = '\0';
  slot("%s", text.data());
}

// The reason the record does not check, or null.
const char* checkRecord(const unsigned char* r) {
  if (getU32(r, H264_OFS_RECORD_SIZE) != H264_SETTINGS_SIZE) return "settings record of another size";
  const VideoType* type = findType(getU32(r, H264_OFS_VIDEO_TYPE));
  if (type == nullptr) return "unknown video type";
  if (getU32(r, H264_OFS_WIDTH) != type->width || getU32(r, H264_OFS_HEIGHT) != type->height) {
    return "picture size does not match the video type";
  }
  Rate rate{};
  // h264OutVideoInit relies on this test: it converts the same rate again without looking at the
  // result.
  if (!rateOf(getF64(r, H264_OFS_FRAME_RATE), &rate)) return "unsupported frame rate";
  if (getU32(r, H264_OFS_BIT_DEPTH) != 10 || getU32(r, H264_OFS_CHROMA_FORMAT) != 2 ||
      getU32(r, H264_OFS_PROFILE) != 122) {
    return "only 10-bit High 4:2:2 Intra is coded";
  }
  const std::uint32_t bytes = getU32(r, H264_OFS_FRAME_BYTES);
  if (bytes < 65536) return "frame byte budget too small";
  const std::uint32_t level = getU32(r, H264_OFS_LEVEL);
  if (level < 10 || level > 62) return "level out of range";
  for (const std::size_t ofs : {H264_OFS_COLOUR_PRIMARIES, H264_OFS_TRANSFER, H264_OFS_MATRIX}) {
    if (getU32(r, ofs) > 255) return "colour code point out of range";
  }
  const std::uint32_t range = getU32(r, H264_OFS_RANGE);
  if (range != 1 && range != 2) return "range must be 1 (full) or 2 (video)";
  // h264OutVideoDefaultSettings copies the first block over the second, so a fresh record passes;
  // whoever edits one block afterwards must edit the other alike.
  if (std::memcmp(r + H264_OFS_VUI_BLOCK, r + H264_OFS_VUI_BLOCK2, H264_VUI_BLOCK_SIZE) != 0) {
    return "the two layers' VUI blocks differ";
  }
  if (getU32(r, H264_OFS_SPEED) > 15) return "speed out of range";
  if (getU32(r, H264_OFS_THREADS) > 64) return "too many threads";
  return nullptr;
}

// The processors this thread may run on (a process started under taskset
// has fewer than the machine), as libx264 and ffmpeg count them.
std::uint32_t usableProcessors() {
  // Pid 0 means the calling thread. If the call fails, the library's processor count is the
  // fallback; it may be 0 when unknown, which h264OutVideoInit raises to 1.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::uint32_t>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

const char* presetOfSpeed(std::uint32_t speed) {
  if (speed >= 12) return "veryfast";
  if (speed >= 8) return "faster";
  if (speed >= 4) return "medium";
  return "slow";
}

}  // namespace

extern "C" {

// The record is filled in before the type is checked. When type and size do not match, it is left
// without a frame budget, so checkRecord refuses it. The frame rate is stored as given and tested
// by checkRecord later.
int h264OutVideoDefaultSettings(int videoType, int width, int height, double frameRate, int pal,
                                const h264_callbacks* callbacks, void* settings, int /*reserved*/) {
  if (settings == nullptr) return H264_ERROR;
  auto* r = static_cast<unsigned char*>(settings);
  // Fields not written below stay zero; for the thread count, zero lets h264OutVideoInit choose by
  // the usable processors.
  std::memset(r, 0, H264_SETTINGS_SIZE);
  putU32(r, H264_OFS_RECORD_SIZE, H264_SETTINGS_SIZE);
  putU32(r, H264_OFS_VIDEO_TYPE, static_cast<std::uint32_t>(videoType));
  putU32(r, H264_OFS_PAL, pal != 0 ? 1 : 0);
  putU32(r, H264_OFS_WIDTH, static_cast<std::uint32_t>(width));
  putU32(r, H264_OFS_HEIGHT, static_cast<std::uint32_t>(height));
  std::memcpy(r + H264_OFS_FRAME_RATE, &frameRate, 8);
  putU32(r, H264_OFS_BIT_DEPTH, 10);
  putU32(r, H264_OFS_CHROMA_FORMAT, 2);
  putU32(r, H264_OFS_PROFILE, 122);
  putU32(r, H264_OFS_SPEED, 15);
  putU32(r, H264_OFS_COLOUR_PRIMARIES, 2);
  putU32(r, H264_OFS_TRANSFER, 2);
  putU32(r, H264_OFS_MATRIX, 2);
  putU32(r, H264_OFS_RANGE, 2);
  std::memcpy(r + H264_OFS_VUI_BLOCK2, r + H264_OFS_VUI_BLOCK, H264_VUI_BLOCK_SIZE);
  putU32(r, H264_OFS_AUD, 1);
  putU32(r, H264_OFS_PIC_TIMING, 1);
  putU32(r, H264_OFS_LOG_LEVEL, 1);
  const VideoType* type = findType(static_cast<std::uint32_t>(videoType));
  if (type == nullptr || type->width != static_cast<std::uint32_t>(width) ||
      type->height != static_cast<std::uint32_t>(height)) {
    if (callbacks != nullptr) report(callbacks->err_printf, "video type %d does not give %dx%d", videoType, width, height);
    return H264_ERROR;
  }
  putU32(r, H264_OFS_CODEC_CLASS, type->codecClass);
  putU32(r, H264_OFS_LEVEL, levelOf(type->width, type->height, frameRate));
  putU32(r, H264_OFS_FRAME_BYTES, frameBytesOf(*type, pal != 0));
  return H264_OK;
}

// Here 0 means the record passed and 1 that it did not, null included. The reason is reported only
// when reportErrors is exactly 1.
int h264OutVideoChkSettings(const h264_callbacks* callbacks, const void* settings, int reportErrors, int /*reserved*/) {
  if (settings == nullptr) return 1;
  const char* reason = checkRecord(static_cast<const unsigned char*>(settings));
  if (reason == nullptr) return 0;
  if (reportErrors == 1 && callbacks != nullptr) report(callbacks->err_printf, "settings: %s", reason);
  return 1;
}

// Changes just the thread count and speed, and nothing when it refuses. Call it before
// h264OutVideoNew, which takes its own copy of the record. Zero threads leaves the count to
// h264OutVideoInit.
int h264OutVideoPerformance(void* settings, int threads, int speed, int /*reserved*/, const h264_callbacks* callbacks) {
  if (settings == nullptr || threads < 0 || threads > 64 || speed < 0 || speed > 15) {
    if (callbacks != nullptr) report(callbacks->err_printf, "performance: threads %d, speed %d refused", threads, speed);
    return H264_ERROR;
  }
  auto* r = static_cast<unsigned char*>(settings);
  putU32(r, H264_OFS_THREADS, static_cast<std::uint32_t>(threads));
  putU32(r, H264_OFS_SPEED, static_cast<std::uint32_t>(speed));
  return H264_OK;
}

h264_handle h264OutVideoNew(const h264_callbacks* callbacks, const void* settings, int /*options*/, int /*cpuMask*/,
                            int /*reserved1*/, int /*reserved2*/) {
  if (h264OutVideoChkSettings(callbacks, settings, 1, 0) != 0) return nullptr;
  auto* e = new (std::nothrow) h264_encoder();
  if (e == nullptr) return nullptr;
  std::memcpy(e->settings.data(), settings, H264_SETTINGS_SIZE);
  if (callbacks != nullptr) {
    e->callbacks = *callbacks;
    e->haveCallbacks = true;
  }
  return e;
}

// Opens the coder from the copied settings, once per handle: a second call after success is
// refused. The stream must have request, confirm and chunk_size; copybytes and auxinfo may be null
// and are tested where used.
int h264OutVideoInit(h264_handle e, bufstream* output, int /*reserved*/) {
  if (e == nullptr || output == nullptr || output->request == nullptr || output->confirm == nullptr ||
      output->chunk_size == nullptr || e->open) {
    return H264_ERROR;
  }
  const unsigned char* r = e->settings.data();
  Rate rate{};
  rateOf(getF64(r, H264_OFS_FRAME_RATE), &rate);
  x264core::IntraCoderSettings s;
  s.width = static_cast<int>(getU32(r, H264_OFS_WIDTH));
  s.height = static_cast<int>(getU32(r, H264_OFS_HEIGHT));
  s.fpsNum = rate.num;
  s.fpsDen = rate.den;
  s.level = static_cast<int>(getU32(r, H264_OFS_LEVEL));
  s.budget = getU32(r, H264_OFS_FRAME_BYTES);
  std::uint32_t threads = getU32(r, H264_OFS_THREADS);
  // A chosen count goes through as it is, up to the record's 64; the automatic one stops at 16, so
  // 32 usable processors give 16 threads.
  if (threads == 0) threads = std::clamp<std::uint32_t>(usableProcessors(), 1, 16);
  s.threads = static_cast<int>(threads);
  if (getU32(r, H264_OFS_VUI_PRESENT) != 0) {
    s.colour = {static_cast<int>(getU32(r, H264_OFS_COLOUR_PRIMARIES)), static_cast<int>(getU32(r, H264_OFS_TRANSFER)),
                static_cast<int>(getU32(r, H264_OFS_MATRIX))};
    s.fullRange = getU32(r, H264_OFS_RANGE) == 1;
  }
  s.preset = presetOfSpeed(getU32(r, H264_OFS_SPEED));
  s.accessUnitDelimiters = getU32(r, H264_OFS_AUD) != 0;
  e->logLevel = static_cast<int>(std::min<std::uint32_t>(getU32(r, H264_OFS_LOG_LEVEL), 3));
  s.logLevel = e->haveCallbacks ? e->logLevel : -1;
  s.log = forwardCoderLog;
  s.logContext = e;
  if (!e->coder.open(s)) {
    if (e->haveCallbacks) report(e->callbacks.err_printf, "the coder refused the settings");
    return H264_ERROR;
  }
  e->width = s.width;
  e->height = s.height;
  e->frameBytes = s.budget;
  e->output = output;
  e->open = true;
  return H264_OK;
}

// Codes one picture and delivers it whole before returning: check the planes, code within the byte
// limit, hand the bytes to the stream, then report the size. The planes are read in place, so they
// must stay valid during the call. A refused picture is not counted in frames.
int h264OutVideoPutFrameV(h264_handle e, const h264_frame* frame, int /*reserved*/) {
  if (e == nullptr || !e->open || e->ended || frame == nullptr) return H264_ERROR;
  if (frame->fourcc != H264_FOURCC_W210) return H264_ERROR;
  const auto w = static_cast<std::uint32_t>(e->width);
  const auto h = static_cast<std::uint32_t>(e->height);
  // Strides are in bytes and samples take two. 4:2:2 chroma has half the width, so w bytes a row:
  // at 1920 the least strides are 3840, 1920 and 1920.
  const std::uint32_t minStride[3] = {2 * w, w, w};
  for (int i = 0; i < 3; ++i) {
    const h264_frame_plane& p = frame->plane[i];
    // Each plane, chroma too, must state the full picture width and height. The stride must be
    // even to hold whole 16-bit samples.
    if (p.data == nullptr || p.width != w || p.height != h || p.stride < minStride[i] || p.stride % 2 != 0) {
      if (e->haveCallbacks) report(e->callbacks.err_printf, "frame plane %d does not describe a %ux%u picture", i, w, h);
      return H264_ERROR;
    }
  }
  // W210 carries Cr before Cb.
  const x264core::PlanarPicture picture{
      reinterpret_cast<const std::uint16_t*>(frame->plane[0].data),
      reinterpret_cast<const std::uint16_t*>(frame->plane[2].data),
      reinterpret_cast<const std::uint16_t*>(frame->plane[1].data),
      static_cast<int>(frame->plane[0].stride),
      static_cast<int>(frame->plane[2].stride),
      static_cast<int>(frame->plane[1].stride)};
  bufstream* out = e->output;
  const std::uint32_t room = out->chunk_size(out);
  // The stream's room can tighten the budget: 300000 bytes of room under a budget of 462848 gives
  // a limit of 300000.
  const std::uint32_t limit = std::min(room, e->frameBytes);
  if (!e->coder.encode(picture, limit, e->coded)) {
    if (e->haveCallbacks) {
      // frames counts pictures already delivered, so the first picture is called frame 0 here and
      // frame 1 in the progress line.
      report(e->callbacks.err_printf, "frame %d cannot be coded within %u bytes", e->frames, limit);
    }
    return H264_ERROR;
  }
  auto bytes = static_cast<std::uint32_t>(e->coded.size());
  // A stream may decline direct space by returning null; the bytes then go through copybytes,
  // which must take them all.
  std::uint8_t* dest = out->request(out, bytes);
  if (dest != nullptr) {
    std::memcpy(dest, e->coded.data(), bytes);
    out->confirm(out, bytes);
  } else if (out->copybytes == nullptr || out->copybytes(out, e->coded.data(), bytes) != bytes) {
    if (e->haveCallbacks) report(e->callbacks.err_printf, "the output stream refused %u bytes", bytes);
    return H264_ERROR;
  }
  if (out->auxinfo != nullptr) out->auxinfo(out, 0, H264_AUXINFO_FRAME_BYTES, &bytes, sizeof(bytes));
  ++e->frames;
  if (e->haveCallbacks && e->logLevel >= 2 && e->callbacks.prg_printf != nullptr) {
    e->callbacks.prg_printf(e->frames, "frame %d: %u bytes", e->frames, bytes);
  }
  return H264_OK;
}

// After this h264OutVideoPutFrameV refuses pictures; the handle itself lives until
// h264OutVideoFree.
int h264OutVideoDone(h264_handle e, int /*abort*/) {
  if (e == nullptr) return H264_ERROR;
  // Every picture is coded and handed out by its own call: nothing is held
  // back to flush.
  e->ended = true;
  return H264_OK;
}

// Destroys the coder along with the encoder; null is accepted. The output stream stays with its
// owner.
void h264OutVideoFree(h264_handle e) { delete e; }
}
