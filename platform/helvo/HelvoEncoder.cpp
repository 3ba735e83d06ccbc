// The recording-codec encoder over libx264 (see helvo/HelvoEncoder.h).
#include "helvo/HelvoEncoder.h"

#include "x264core/IntraCoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace helvo {
namespace {

// Turns uncompressed 16-bit 4:2:2 pictures into intra-coded H.264 pictures that stay within a
// fixed byte budget chosen by a format code. Initialize must succeed first: it looks up the
// format, reads the settings record and opens the coder. In direct mode, Encode then codes into
// the caller's buffer before it returns. In threaded mode, Encode queues a copy, one worker thread
// codes it, and PollOutput and FetchOutput hand the results back in submission order. The queues,
// counters and end, failure and stop flags are shared between caller and worker under one mutex.
std::atomic<std::uint32_t> g_testOutputDelay{0};

// One recording format: picture, rate, AVC level and bytes per picture.
struct FormatRow {
  std::int32_t code;
  int width;
  int height;
  // The rate is a fraction, so that 23.98 is held exactly as 24000/1001.
  int fpsNum;
  int fpsDen;
  int level;
  // Serves three purposes: the coder is opened with it, each encode call is held to it, and
  // Initialize reports it as the largest output size.
  std::uint32_t budget;
};

// Budgets are bytes per picture, so the bit rate follows the frame rate. For example, 1250304 x 8
// bits x 29.97 gives about 300 Mbit/s, and 1999872 gives about 480.
constexpr std::uint32_t k1080Small = 462848;
constexpr std::uint32_t k1080Large = 559104;
constexpr std::uint32_t k2160Class300 = 1250304;
constexpr std::uint32_t k2160Class480 = 1999872;

// Codes: picture family (11 1920x1080, 17 2048x1080, 18/22 3840x2160 of class
// 300/480, 19/23 4096x2160 of class 300/480) x 100 + rate (02 23.98, 03 24,
// 04 25, 05 29.97, 06 50, 07 59.94).
constexpr std::array<FormatRow, 33> kFormats = {{
    {1102, 1920, 1080, 24000, 1001, 41, k1080Small},    {1104, 1920, 1080, 25, 1, 41, k1080Large},
    {1105, 1920, 1080, 30000, 1001, 41, k1080Small},    {1106, 1920, 1080, 50, 1, 42, k1080Large},
    {1107, 1920, 1080, 60000, 1001, 42, k1080Small},    {1702, 2048, 1080, 24000, 1001, 42, k1080Small},
    {1703, 2048, 1080, 24, 1, 42, k1080Small},          {1704, 2048, 1080, 25, 1, 42, k1080Small},
    {1705, 2048, 1080, 30000, 1001, 42, k1080Small},    {1706, 2048, 1080, 50, 1, 42, k1080Small},
    {1707, 2048, 1080, 60000, 1001, 50, k1080Small},    {1802, 3840, 2160, 24000, 1001, 51, k2160Class300},
    {1804, 3840, 2160, 25, 1, 51, k2160Class300},       {1805, 3840, 2160, 30000, 1001, 51, k2160Class300},
    {1806, 3840, 2160, 50, 1, 52, k2160Class300},       {1807, 3840, 2160, 60000, 1001, 52, k2160Class300},
    {2202, 3840, 2160, 24000, 1001, 51, k2160Class480}, {2204, 3840, 2160, 25, 1, 51, k2160Class480},
    {2205, 3840, 2160, 30000, 1001, 51, k2160Class480}, {2206, 3840, 2160, 50, 1, 52, k2160Class480},
    {2207, 3840, 2160, 60000, 1001, 52, k2160Class480}, {1902, 4096, 2160, 24000, 1001, 51, k2160Class300},
    {1903, 4096, 2160, 24, 1, 51, k2160Class300},       {1904, 4096, 2160, 25, 1, 51, k2160Class300},
    {1905, 4096, 2160, 30000, 1001, 52, k2160Class300}, {1906, 4096, 2160, 50, 1, 52, k2160Class300},
    {1907, 4096, 2160, 60000, 1001, 52, k2160Class300}, {2302, 4096, 2160, 24000, 1001, 51, k2160Class480},
    {2303, 4096, 2160, 24, 1, 51, k2160Class480},       {2304, 4096, 2160, 25, 1, 51, k2160Class480},
    {2305, 4096, 2160, 30000, 1001, 52, k2160Class480}, {2306, 4096, 2160, 50, 1, 52, k2160Class480},
    {2307, 4096, 2160, 60000, 1001, 52, k2160Class480},
}};

// Returns a pointer into the static table, which stays valid for the whole run, or null for a
// combination without a row, such as 1103.
const FormatRow* findFormat(std::int32_t code) {
  const auto it = std::find_if(kFormats.begin(), kFormats.end(), [code](const FormatRow& r) { return r.code == code; });
  return it == kFormats.end() ? nullptr : &*it;
}

// H.264 VUI code points (colour primaries, transfer, matrix) by the colour
// profile code of the settings record.
using x264core::VuiColour;

// A 2 in any position means "unspecified" in H.264, so the private gamuts and log curves are
// signalled as unknown rather than as a wrong standard value. Unlisted profile codes fall through
// to BT.709.
VuiColour vuiColourOfProfile(std::uint32_t profileCode) {
  switch (profileCode) {
    case 2:  // log 2 on the wide private gamut
    case 8:  // log 3 on the private gamuts
      return {2, 2, 2};
    case 4:  // BT.2020
      return {9, 14, 9};
    case 7:  // BT.2020 with log 3
      return {9, 2, 9};
    case 6:  // BT.2020 with ST 2084
      return {9, 16, 9};
    case 9:  // BT.2020 with HLG
      return {9, 18, 9};
    case 5:  // unknown primaries with ST 2084
      return {2, 16, 2};
    default:  // BT.709
      return {1, 1, 1};
  }
}

// Assembles the value byte by byte as little-endian, so neither the alignment of the record nor
// the byte order of the host matters. The caller must ensure that offset + 3 lies inside the
// record.
std::uint32_t readU32(const unsigned char* p, std::size_t offset) {
  return static_cast<std::uint32_t>(p[offset]) | (static_cast<std::uint32_t>(p[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(p[offset + 2]) << 16) | (static_cast<std::uint32_t>(p[offset + 3]) << 24);
}

constexpr const char* kPreset = "veryfast";

// One libx264 coder for one format, within the format's budget.
class Coder {
 public:
  // Keeps a copy of the format, because encode derives its strides and budget from it; encode must
  // therefore follow a successful open.
  bool open(const FormatRow& format, int threads, VuiColour colour, bool fullRange) {
    format_ = format;
    x264core::IntraCoderSettings s;
    s.width = format.width;
    s.height = format.height;
    s.fpsNum = static_cast<std::uint32_t>(format.fpsNum);
    s.fpsDen = static_cast<std::uint32_t>(format.fpsDen);
    s.level = format.level;
    s.budget = format.budget;
    s.threads = threads;
    s.colour = colour;
    s.fullRange = fullRange;
    s.preset = kPreset;
    return coder_.open(s);
  }

  bool encode(const std::uint16_t* y, const std::uint16_t* cb, const std::uint16_t* cr, std::vector<unsigned char>& out) {
    // Strides are in bytes. Chroma has half the luma width, rounded up, at two bytes a sample: for
    // 1920 that is 960 samples, or 1920 bytes, against 3840 for luma.
    const int chromaStride = (format_.width + 1) / 2 * 2;
    return coder_.encode({y, cb, cr, format_.width * 2, chromaStride, chromaStride}, format_.budget, out);
  }

 private:
  x264core::IntraCoder coder_;
  FormatRow format_{};
};

struct Picture {
  std::vector<std::uint16_t> planes[3];
};

class Encoder final : public HelvoEncoder {
 public:
  ~Encoder() override { stopThread(); }

  std::int32_t Initialize(std::int32_t formatCode, const void* settings, std::uint32_t* maxOutputBytes,
                          std::uint32_t* reserved) override {
    // A second call is refused once one has succeeded; after a failed one, initialised_ is still
    // false and the caller may try again.
    if (initialised_) return HELVO_ERR_STATE;
    if (settings == nullptr || maxOutputBytes == nullptr) return HELVO_ERR_ARGUMENT;
    const FormatRow* format = findFormat(formatCode);
    if (format == nullptr) return HELVO_ERR_ARGUMENT;
    const auto* record = static_cast<const unsigned char*>(settings);
    // The size field is checked before any other offset is read, so a record of another layout is
    // rejected early.
    if (readU32(record, 0) != kSettingsRecordSize) return HELVO_ERR_ARGUMENT;
    // Mode 0 codes inside Encode, mode 1 on the worker thread.
    const std::uint32_t mode = readU32(record, 44);
    if (mode > 1) return HELVO_ERR_ARGUMENT;
    // Out-of-range thread counts are corrected, not rejected: 0 becomes 1 and 200 becomes 64.
    const std::uint32_t threads = std::clamp<std::uint32_t>(readU32(record, 68), 1, 64);
    if (!coder_.open(*format, static_cast<int>(threads), vuiColourOfProfile(readU32(record, 48)), record[64] != 0)) {
      return HELVO_ERR_CODER;
    }
    format_ = *format;
    threaded_ = mode == 1;
    // At least two pictures may wait, even with one coder thread; with 8 threads the limit is 8.
    queueLimit_ = std::max<std::uint32_t>(2, threads);
    outputDelay_ = g_testOutputDelay.load();
    *maxOutputBytes = format->budget;
    if (reserved != nullptr) *reserved = 0;
    // Started only after the coder and the settings above are in place, since the worker uses the
    // coder without further checks.
    if (threaded_) thread_ = std::thread([this] { run(); });
    initialised_ = true;
    return HELVO_OK;
  }

  std::int32_t CheckStatus() override {
    if (!initialised_) return HELVO_ERR_STATE;
    const std::lock_guard lock(mutex_);
    return fatal_ ? HELVO_ERR_STATE : HELVO_OK;
  }

  std::int32_t Encode(const void* plane0, std::uint32_t bytes0, const void* plane1, std::uint32_t bytes1,
                      const void* plane2, std::uint32_t bytes2, bool /*flag*/, void* output, std::uint32_t* outputBytes,
                      std::int32_t /*reserved*/) override {
    if (!initialised_) return HELVO_ERR_STATE;
    // Planes are expected without row padding, and chroma has full height. For 1920x1080 this is
    // 4147200 luma bytes and 2073600 for each chroma plane; larger buffers are accepted and the
    // excess is ignored.
    const std::uint64_t lumaBytes = static_cast<std::uint64_t>(format_.width) * format_.height * 2;
    const std::uint64_t chromaBytes = static_cast<std::uint64_t>((format_.width + 1) / 2) * format_.height * 2;
    if (plane0 == nullptr || plane1 == nullptr || plane2 == nullptr || bytes0 < lumaBytes || bytes1 < chromaBytes ||
        bytes2 < chromaBytes) {
      return HELVO_ERR_ARGUMENT;
    }
    if (!threaded_) return encodeNow(plane0, plane1, plane2, output, outputBytes);

    // The samples are copied because the worker reads them after this call has returned. Copying
    // before taking the lock keeps the worker from waiting on it.
    Picture picture;
    const std::size_t sizes[3] = {static_cast<std::size_t>(lumaBytes / 2), static_cast<std::size_t>(chromaBytes / 2),
                                  static_cast<std::size_t>(chromaBytes / 2)};
    const void* sources[3] = {plane0, plane1, plane2};
    for (int i = 0; i < 3; ++i) {
      picture.planes[i].resize(sizes[i]);
      std::memcpy(picture.planes[i].data(), sources[i], sizes[i] * 2);
    }
    std::unique_lock lock(mutex_);
    // Blocks the caller while the queue is full. Failure and end of input also end the wait,
    // because a worker that has stopped would never free a place.
    spaceFree_.wait(lock, [this] { return fatal_ || ended_ || input_.size() < queueLimit_; });
    if (fatal_ || ended_) return HELVO_ERR_STATE;
    input_.push_back(std::move(picture));
    ++submitted_;
    lock.unlock();
    work_.notify_all();
    // Nothing is delivered here in threaded mode; the coded picture comes from FetchOutput.
    if (outputBytes != nullptr) *outputBytes = 0;
    return HELVO_OK;
  }

  std::int32_t EndOfStream() override {
    if (!initialised_) return HELVO_ERR_STATE;
    {
      const std::lock_guard lock(mutex_);
      if (fatal_) return HELVO_ERR_STATE;
      // Pictures already queued are still coded, while later or blocked threaded Encode calls
      // fail.
      ended_ = true;
    }
    work_.notify_all();
    spaceFree_.notify_all();
    return HELVO_OK;
  }

  std::int32_t PollOutput() override {
    if (!initialised_ || !threaded_) return HELVO_ERR_STATE;
    const std::lock_guard lock(mutex_);
    // Failure is reported ahead of finished pictures, although FetchOutput can still deliver
    // those.
    if (fatal_) return HELVO_FATAL;
    return releasable() ? HELVO_OK : HELVO_NOT_READY;
  }

  std::int32_t FetchOutput(void* output, std::uint32_t* bytes) override {
    if (bytes == nullptr) return HELVO_ERR_ARGUMENT;
    if (!initialised_ || !threaded_) {
      *bytes = 0;
      return HELVO_ERR_STATE;
    }
    const std::lock_guard lock(mutex_);
    if (!releasable()) {
      *bytes = 0;
      return fatal_ ? HELVO_ERR_STATE : HELVO_NOT_READY;
    }
    std::vector<unsigned char>& coded = output_.front();
    const auto size = static_cast<std::uint32_t>(coded.size());
    // On entry *bytes is the room available. A null or short buffer gets the needed size back and
    // the picture stays queued, so the caller can retry with a larger one.
    if (output == nullptr || *bytes < size) {
      *bytes = size;
      return HELVO_ERR_OUTPUT_ROOM;
    }
    std::memcpy(output, coded.data(), size);
    *bytes = size;
    output_.pop_front();
    ++fetched_;
    return HELVO_OK;
  }

 private:
  // Codes into scratch_ first, so the size is known before the caller's buffer is touched. If the
  // room is too small, the needed size is returned, and a retry codes the picture again.
  std::int32_t encodeNow(const void* plane0, const void* plane1, const void* plane2, void* output,
                         std::uint32_t* outputBytes) {
    if (output == nullptr || outputBytes == nullptr) return HELVO_ERR_ARGUMENT;
    if (!coder_.encode(static_cast<const std::uint16_t*>(plane0), static_cast<const std::uint16_t*>(plane1),
                       static_cast<const std::uint16_t*>(plane2), scratch_)) {
      return HELVO_ERR_CODER;
    }
    if (*outputBytes < scratch_.size()) {
      *outputBytes = static_cast<std::uint32_t>(scratch_.size());
      return HELVO_ERR_OUTPUT_ROOM;
    }
    std::memcpy(output, scratch_.data(), scratch_.size());
    *outputBytes = static_cast<std::uint32_t>(scratch_.size());
    return HELVO_OK;
  }

  // Under mutex_: the oldest coded picture may be handed out (the test delay
  // holds it until enough later pictures were submitted or input ended).
  bool releasable() const {
    if (output_.empty()) return false;
    if (ended_ || outputDelay_ == 0) return true;
    // With a delay of 2, the first picture is released once a third is submitted (3 - 0 > 2);
    // after that fetch, 3 - 1 = 2 holds the next one back.
    return submitted_ - fetched_ > outputDelay_;
  }

  // Worker loop. A single thread taking from the front and appending to the back is what keeps
  // output in submission order.
  void run() {
    std::vector<unsigned char> coded;
    for (;;) {
      Picture picture;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] { return stop_ || !input_.empty() || ended_; });
        // Stopping abandons queued pictures, whereas end of input leaves only when the queue is
        // empty.
        if (stop_ || input_.empty()) return;
        picture = std::move(input_.front());
        input_.pop_front();
      }
      spaceFree_.notify_all();
      // Coding runs without the lock, so callers can submit and fetch meanwhile. In threaded mode
      // only this thread uses coder_ after Initialize.
      const bool ok = coder_.encode(picture.planes[0].data(), picture.planes[1].data(), picture.planes[2].data(), coded);
      const std::lock_guard lock(mutex_);
      if (!ok) {
        fatal_ = true;
        // Wakes an Encode call waiting for room, which then sees fatal_ and returns an error.
        spaceFree_.notify_all();
        return;
      }
      output_.push_back(coded);
    }
  }

  // Called from the destructor while all members still exist. The join waits for a picture being
  // coded to finish, and is skipped when no thread was started.
  void stopThread() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    spaceFree_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  Coder coder_;
  FormatRow format_{};
  bool initialised_ = false;
  bool threaded_ = false;
  std::uint32_t queueLimit_ = 2;
  std::uint32_t outputDelay_ = 0;
  std::vector<unsigned char> scratch_;

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable spaceFree_;
  std::deque<Picture> input_;
  std::deque<std::vector<unsigned char>> output_;
  std::uint64_t submitted_ = 0;
  std::uint64_t fetched_ = 0;
  bool ended_ = false;
  bool fatal_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace
}  // namespace helvo

extern "C" {

// Returns null if the encoder object cannot be allocated.
helvo::HelvoEncoder* createTavrinHelvoEncoder() { return new (std::nothrow) helvo::Encoder(); }

// The pointer must come from createTavrinHelvoEncoder, since the cast is unchecked; null is
// accepted and does nothing.
void destroyTavrinHelvoEncoder(helvo::HelvoEncoder* encoder) {
  delete static_cast<helvo::Encoder*>(encoder);
}

// Read once in Initialize, so a change affects only encoders initialised afterwards; direct mode
// ignores it.
void setTavrinHelvoTestOutputDelay(std::uint32_t pictures) { helvo::g_testOutputDelay.store(pictures); }
}
