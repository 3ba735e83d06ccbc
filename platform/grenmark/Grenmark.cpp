/*
 * Turns a colour cube and its descriptive fields into a look file image, a metadata list and two
 * companion cubes, on a worker thread. The caller initializes, starts a run with one of two output
 * types, and follows it through the status or the callback until it finishes, fails or is
 * cancelled. Both output types share the same cube, grid and metadata steps and differ in how the
 * result is laid out. The caller and the worker share atomics for status, final report and cancel,
 * and a condition variable that cuts waits short. Input and output are used in place, so they must
 * outlive the run.
 */
#include "grenmark/Grenmark.h"
#include "grenmark/GrenmarkTesting.h"

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

// ---- records

OrlGenInput::OrlGenInput() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
OrlGenInput::~OrlGenInput() = default;

OrlMetadataHeaderList::OrlMetadataHeaderList() = default;
OrlMetadataHeaderList::~OrlMetadataHeaderList() = default;
void OrlMetadataHeaderList::clear() { m_entries.clear(); }
void OrlMetadataHeaderList::add(std::string key, std::string value) {
  // Entries keep the order they were added in, and a repeated key gives a second entry.
  m_entries.emplace_back(std::move(key), std::move(value));
}
std::size_t OrlMetadataHeaderList::size() const { return m_entries.size(); }
const std::pair<std::string, std::string>& OrlMetadataHeaderList::at(std::size_t index) const {
  return m_entries.at(index);
}
std::string OrlMetadataHeaderList::text() const {
  std::string out;
  // Keys and values are written as they stand, so escaping a line break is up to the code that
  // adds the entry.
  for (const auto& [key, value] : m_entries) out += key + "=" + value + "\r\n";
  return out;
}

OrlBinary::OrlBinary() = default;
OrlBinary::~OrlBinary() = default;
void OrlBinary::assign(const std::uint8_t* data, std::size_t size) { m_bytes.assign(data, data + size); }
void OrlBinary::clear() { m_bytes.clear(); }
const std::uint8_t* OrlBinary::data() const { return m_bytes.data(); }
std::size_t OrlBinary::size() const { return m_bytes.size(); }

// The cube pointers start null. The caller has to point both at memory for cubeSize cubed entries
// before a run, which otherwise ends as failed.
OrlGenOutput::OrlGenOutput() : variableLength(0), cube{nullptr, nullptr} {
  std::memset(image, 0, sizeof(image));
  std::memset(cubeHeader, 0, sizeof(cubeHeader));
}
OrlGenOutput::~OrlGenOutput() = default;

OrlGenOutputExtended::OrlGenOutputExtended()
    : firstRunLength(0), secondRunLength(0), binaryLength(0), cube{nullptr, nullptr} {
  std::memset(firstRun, 0, sizeof(firstRun));
  std::memset(block, 0, sizeof(block));
  std::memset(secondRun, 0, sizeof(secondRun));
  std::memset(cubeHeader, 0, sizeof(cubeHeader));
}
OrlGenOutputExtended::~OrlGenOutputExtended() = default;

// ---- test hook

namespace {

// Guards g_fault, which a test may set while another thread starts a run.
std::mutex g_faultMutex;
grenmark::testing::Fault g_fault;

// Returns a copy. A run takes it once at its start, so a later setFault does not change a run
// under way.
grenmark::testing::Fault currentFault() {
  std::lock_guard lock(g_faultMutex);
  return g_fault;
}

// Placeholder matrices of the companion slots (rows sum to 1, so grey
// stays grey). They stand in for gamut conversions and carry no colour
// science.
constexpr float kCompanion[2][9] = {
    {0.90f, 0.08f, 0.02f, 0.03f, 0.94f, 0.03f, 0.01f, 0.05f, 0.94f},
    {1.05f, -0.04f, -0.01f, -0.02f, 1.03f, -0.01f, 0.00f, -0.03f, 1.03f},
};

}  // namespace

namespace grenmark::testing {
void setFault(const Fault& fault) {
  std::lock_guard lock(g_faultMutex);
  g_fault = fault;
}
void clearFault() { setFault(Fault{}); }
const float* companionMatrix(int slot) { return (slot == 0 || slot == 1) ? kCompanion[slot] : nullptr; }
}  // namespace grenmark::testing

// ---- the generator

namespace {

// The length is capped at the field's size, so a field filled without a terminator is not read
// past its end.
std::string_view field(const char* text, std::size_t size) { return {text, strnlen(text, size)}; }

// Written byte by byte, low byte first, so the layout does not depend on the machine: 0x1234
// becomes 34 12.
void putU16(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v & 0xff);
  at[1] = static_cast<std::uint8_t>((v >> 8) & 0xff);
}
void putU32(std::uint8_t* at, std::uint32_t v) {
  putU16(at, v & 0xffff);
  putU16(at + 2, v >> 16);
}
void putText(std::uint8_t* at, const char* text, std::size_t size) {
  const std::string_view t = field(text, size);
  // Copies at most size - 1 bytes and writes no terminator. It relies on the target having been
  // zeroed, as writeFixedPart does first.
  std::memcpy(at, t.data(), std::min(t.size(), size - 1));
}

std::uint16_t toU16(float v) {
  // Written as a negated test because a comparison with NaN is false. The two limits also keep
  // lround's result within 16 bits; 0.5 gives 32767.5, which rounds to 32768.
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return 65535;
  return static_cast<std::uint16_t>(std::lround(v * 65535.0f));
}

// Layout of the fixed part (little-endian), see README.md.
void writeFixedPart(std::uint8_t* out, const OrlGenInput& in, int model, std::uint32_t metadataBytes) {
  std::memset(out, 0, grenmark::kFixedPart);
  // Seven letters plus the literal's own terminator make the eight bytes.
  std::memcpy(out, "GRNMORL", 8);
  putU16(out + 8, 1);
  out[10] = static_cast<std::uint8_t>(model);
  out[11] = in.inputEncoding;
  out[12] = in.outputEncoding;
  out[13] = in.outputRange;
  out[14] = in.cubeSize;
  out[15] = grenmark::kGridPoints;
  putU32(out + 16, static_cast<std::uint32_t>(grenmark::kGridBytes));
  putU32(out + 20, metadataBytes);
  putText(out + 24, in.cameraModel, sizeof(in.cameraModel));
  putText(out + 58, in.orlFileName, sizeof(in.orlFileName));
  putText(out + 186, in.application, sizeof(in.application));
  putText(out + 220, in.applicationVersion, sizeof(in.applicationVersion));
  putText(out + 238, in.description, sizeof(in.description));
  putText(out + 752, in.cubeFileName, sizeof(in.cubeFileName));
  putText(out + 882, in.cubeNameModel1, sizeof(in.cubeNameModel1));
  putText(out + 912, in.cubeNameModel2, sizeof(in.cubeNameModel2));
}

void fillMetadata(OrlMetadataHeaderList& list, const OrlGenInput& in) {
  // An output used for a second run would otherwise keep the entries of the first.
  list.clear();
  list.add("CameraModel", std::string(field(in.cameraModel, sizeof(in.cameraModel))));
  list.add("LookName", std::string(field(in.orlFileName, sizeof(in.orlFileName))));
  list.add("Application", std::string(field(in.application, sizeof(in.application))));
  list.add("ApplicationVersion", std::string(field(in.applicationVersion, sizeof(in.applicationVersion))));
  list.add("InputEncoding", std::to_string(in.inputEncoding));
  list.add("OutputEncoding", std::to_string(in.outputEncoding));
  list.add("OutputRange", std::to_string(in.outputRange));
  list.add("CubeSize", std::to_string(in.cubeSize));
  list.add("SourceCube", std::string(field(in.cubeFileName, sizeof(in.cubeFileName))));
  // Line breaks of the description become "\n" escapes: one entry a line.
  std::string description;
  // A carriage return is dropped, so CR LF gives a single escape. Backslashes are doubled, so a
  // backslash and an n typed in the text can still be told from an escaped line break.
  for (char c : field(in.description, sizeof(in.description))) {
    if (c == '\n') description += "\\n";
    else if (c == '\r') continue;
    else if (c == '\\') description += "\\\\";
    else description += c;
  }
  list.add("Description", description);
}

void fillCubeHeader(char* header, const OrlGenInput& in) {
  std::string title;
  for (char c : field(in.orlFileName, sizeof(in.orlFileName))) {
    // The title goes between quotes on a single line, so a quote or line break inside it would
    // break the header.
    if (c != '"' && c != '\r' && c != '\n') title += c;
  }
  const std::string text = "TITLE \"" + title + "\"\r\n# Grenmark companion cube\r\nLUT_3D_SIZE " +
                           std::to_string(in.cubeSize) + "\r\n";
  std::memset(header, 0, grenmark::kCubeHeaderSize);
  // A long title is cut so that the last byte stays zero and the header remains a terminated
  // string.
  std::memcpy(header, text.data(), std::min(text.size(), grenmark::kCubeHeaderSize - 1));
}

struct Sample {
  float r, g, b;
};

// Trilinear sample of an N-cube (red slowest) at grid coordinates.
Sample sampleCube(const OrlCubeEntry* cube, int n, float x, float y, float z) {
  // The lower corner stops at n - 2 so that its neighbour exists. At the far edge, x = 32 with n =
  // 33, x0 is 31 and fx is 1, which puts the full weight on the last entry. Coordinates must lie
  // in 0 to n - 1.
  const int x0 = std::min(static_cast<int>(x), n - 2), y0 = std::min(static_cast<int>(y), n - 2),
            z0 = std::min(static_cast<int>(z), n - 2);
  const float fx = x - x0, fy = y - y0, fz = z - z0;
  Sample s{0, 0, 0};
  for (int corner = 0; corner < 8; ++corner) {
    // The three bits of corner choose the lower or upper neighbour on each axis: 5 is upper x,
    // lower y, upper z. The eight weights add up to 1.
    const int dx = corner >> 2, dy = (corner >> 1) & 1, dz = corner & 1;
    const float w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * (dz ? fz : 1 - fz);
    const OrlCubeEntry& e =
        cube[static_cast<std::size_t>(x0 + dx) * n * n + static_cast<std::size_t>(y0 + dy) * n + (z0 + dz)];
    s.r += w * e.red;
    s.g += w * e.green;
    s.b += w * e.blue;
  }
  return s;
}

}  // namespace

struct Grenmark::Impl {
  std::atomic<int> status{OrlEnum::ORL_STATUS_IDLE};
  // False from the start of a run until its last callback has returned. It starts true because no
  // report is pending.
  std::atomic<bool> reportDone{true};
  std::atomic<bool> cancel{false};
  std::atomic<OrlStatusCallback> callback{nullptr};
  std::mutex waitMutex;
  std::condition_variable wake;
  std::thread thread;

  void report(int progress, OrlEnum::ORL_STATUS s) {
    // The pointer is loaded once, so clearing the callback meanwhile cannot turn the call into one
    // through null. The callback runs on the worker and must not call orl_finalize, which joins
    // that same thread.
    if (OrlStatusCallback cb = callback.load()) cb(progress, s);
  }
  // The last report of a run: the status first, then the callback; the run
  // reads as running until the callback has returned.
  void finish(int progress, OrlEnum::ORL_STATUS s) {
    status.store(s);
    report(progress, s);
    reportDone.store(true);
  }
  bool cancelled() { return cancel.load(); }
  void pause(int ms) {
    if (ms <= 0) return;
    std::unique_lock lock(waitMutex);
    // Waits on the cancel flag instead of sleeping, so a cancel ends the delay early and a
    // spurious wake-up does not.
    wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancel.load(); });
  }

  bool start(const OrlGenInput& in, OrlGenOutput* out1, OrlGenOutputExtended* out2);
  void run(const OrlGenInput& in, OrlGenOutput* out1, OrlGenOutputExtended* out2, grenmark::testing::Fault fault);
  void stop() {
    {
      // The flag is set under the mutex of the waits. Otherwise the worker could test it, miss the
      // notification and then go to sleep.
      std::lock_guard lock(waitMutex);
      cancel.store(true);
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }
};

bool Grenmark::Impl::start(const OrlGenInput& in, OrlGenOutput* out1, OrlGenOutputExtended* out2) {
  const int s = status.load();
  // Idle is refused too, so orl_initialize has to come first. A finished, failed or cancelled run
  // may be followed by another once its last callback has returned.
  if (s == OrlEnum::ORL_STATUS_IDLE || s == OrlEnum::ORL_STATUS_RUNNING || !reportDone.load()) return false;
  // The last run is over but its thread object may still be joinable, and assigning over a
  // joinable std::thread ends the process.
  if (thread.joinable()) thread.join();
  cancel.store(false);
  // Cleared before the status changes, so a reader between the two stores already sees a running
  // state through orl_get_status.
  reportDone.store(false);
  status.store(OrlEnum::ORL_STATUS_RUNNING);
  const grenmark::testing::Fault fault = currentFault();
  // The input is captured by reference and the outputs by pointer: the caller must keep them alive
  // and leave them alone until the run is over. The fault is a copy.
  thread = std::thread([this, &in, out1, out2, fault] { run(in, out1, out2, fault); });
  return true;
}

void Grenmark::Impl::run(const OrlGenInput& in, OrlGenOutput* out1, OrlGenOutputExtended* out2,
                         grenmark::testing::Fault fault) {
  report(0, OrlEnum::ORL_STATUS_RUNNING);
  if (fault.stayRunning) {
    std::unique_lock lock(waitMutex);
    wake.wait(lock, [this] { return cancel.load(); });
    // Unlocked before the report, since a callback that calls orl_cancel takes the same mutex.
    lock.unlock();
    finish(0, OrlEnum::ORL_STATUS_CANCELED);
    return;
  }
  OrlCubeEntry* const* slots = out1 != nullptr ? out1->cube : out2->cube;
  const int n = in.cubeSize;
  // Checked on the worker, so bad input does not make orl_exec_async return false; it shows up as
  // a failed status. Both companion slots are required.
  if (fault.fail || n < 16 || n > 129 || in.cubeData == nullptr || slots[0] == nullptr || slots[1] == nullptr) {
    finish(1, OrlEnum::ORL_STATUS_FAILED);
    return;
  }
  const int steps = n + grenmark::kGridPoints;
  int lastProgress = 0;
  auto step = [&](int done) {
    // Whole percent up to 99 over both loops. With n = 33 there are 66 steps, so the cubes end at
    // 33 * 99 / 66 = 49 and the grid at 99. A value equal to the last one is not reported again.
    const int progress = done * 99 / steps;
    if (progress != lastProgress) {
      lastProgress = progress;
      report(progress, OrlEnum::ORL_STATUS_RUNNING);
    }
    pause(fault.stepDelayMs);
  };

  // The companion cubes: the input through the two placeholder matrices.
  const std::size_t slab = static_cast<std::size_t>(n) * n;
  for (int r = 0; r < n; ++r) {
    // Cancel is looked at once per red slab, and once per plane in the grid loop, so a run stops
    // after the piece it is working on.
    if (cancelled()) return finish(lastProgress, OrlEnum::ORL_STATUS_CANCELED);
    for (std::size_t i = r * slab; i < (r + 1) * slab; ++i) {
      const OrlCubeEntry& e = in.cubeData[i];
      for (int s = 0; s < 2; ++s) {
        const float* m = kCompanion[s];
        // Results are not clamped: pure red through the second matrix gives 1.05, -0.02 and 0. The
        // slots must not be the input's own memory, because writing slot 0 would change e before
        // slot 1 is computed.
        slots[s][i] = {m[0] * e.red + m[1] * e.green + m[2] * e.blue, m[3] * e.red + m[4] * e.green + m[5] * e.blue,
                       m[6] * e.red + m[7] * e.green + m[8] * e.blue, 0.0f};
      }
    }
    step(r + 1);
  }

  // The look grid: the input resampled to 33 points an axis, red slowest.
  std::vector<std::uint8_t> grid(grenmark::kGridBytes);
  // Maps grid steps to input steps so that both ends meet: 0.5 for n = 17, 1 for n = 33, 2 for n =
  // 65.
  const float scale = static_cast<float>(n - 1) / (grenmark::kGridPoints - 1);
  std::size_t at = 0;
  for (int i = 0; i < grenmark::kGridPoints; ++i) {
    if (cancelled()) return finish(lastProgress, OrlEnum::ORL_STATUS_CANCELED);
    for (int j = 0; j < grenmark::kGridPoints; ++j) {
      for (int k = 0; k < grenmark::kGridPoints; ++k) {
        const Sample s = sampleCube(in.cubeData, n, i * scale, j * scale, k * scale);
        putU16(&grid[at], toU16(s.r));
        putU16(&grid[at + 2], toU16(s.g));
        putU16(&grid[at + 4], toU16(s.b));
        // Three 16-bit values a point, so 33 * 33 * 33 * 6 = 215622 bytes in all.
        at += 6;
      }
    }
    step(n + i + 1);
  }

  OrlMetadataHeaderList& metadata = out1 != nullptr ? out1->metadata : out2->metadata;
  fillMetadata(metadata, in);
  const std::string meta = metadata.text();
  // Tested before the image is written, so text that is too long cannot run over the space kept
  // for it. The companion cubes and the metadata list are already filled by then.
  if (meta.size() > grenmark::kMetadataCapacity) return finish(lastProgress, OrlEnum::ORL_STATUS_FAILED);
  const auto metaBytes = static_cast<std::uint32_t>(meta.size());
  if (out1 != nullptr) {
    writeFixedPart(out1->image, in, 0, metaBytes);
    std::memcpy(out1->image + grenmark::kFixedPart, grid.data(), grid.size());
    std::memcpy(out1->image + grenmark::kFixedPart + grid.size(), meta.data(), meta.size());
    // Counts the grid and the metadata behind the fixed part, not the fixed part itself.
    out1->variableLength = static_cast<std::uint32_t>(grid.size() + meta.size());
    out1->binary.clear();
    fillCubeHeader(out1->cubeHeader, in);
  } else {
    writeFixedPart(out2->firstRun, in, 1, metaBytes);
    out2->firstRunLength = grenmark::kFixedPart;
    unsigned int len = 0;
    // The SHA-512 digest covers the grid bytes alone and takes 64 bytes of block. The fixed part
    // and the metadata are not included.
    EVP_Digest(grid.data(), grid.size(), out2->block, &len, EVP_sha512(), nullptr);
    std::memcpy(out2->secondRun, grid.data(), grid.size());
    out2->secondRunLength = static_cast<std::uint32_t>(grid.size());
    // In this layout the metadata text goes out separately instead of following the grid.
    out2->binary.assign(reinterpret_cast<const std::uint8_t*>(meta.data()), meta.size());
    out2->binaryLength = metaBytes;
    fillCubeHeader(out2->cubeHeader, in);
  }
  finish(99, OrlEnum::ORL_STATUS_FINISHED);
}

Grenmark::Grenmark() : m_impl(std::make_unique<Impl>()) {}
Grenmark::~Grenmark() { orl_finalize(); }

bool Grenmark::orl_initialize() {
  int expected = OrlEnum::ORL_STATUS_IDLE;
  // Changes idle to ready and leaves other states as they are, so a repeated call does not disturb
  // a run or wipe its result.
  m_impl->status.compare_exchange_strong(expected, OrlEnum::ORL_STATUS_READY);
  return true;
}

void Grenmark::orl_finalize() {
  // The worker has to be joined before the status is reset, or its own last store could overwrite
  // idle.
  m_impl->stop();
  m_impl->status.store(OrlEnum::ORL_STATUS_IDLE);
}

void Grenmark::orl_set_callback(OrlStatusCallback callback) { m_impl->callback.store(callback); }

OrlEnum::ORL_STATUS Grenmark::orl_get_status() const {
  const int s = m_impl->status.load();
  // While the last callback is still running the outcome is held back, so a caller who polls does
  // not start again or free the output too early.
  if (s != OrlEnum::ORL_STATUS_RUNNING && !m_impl->reportDone.load()) return OrlEnum::ORL_STATUS_RUNNING;
  return static_cast<OrlEnum::ORL_STATUS>(s);
}

bool Grenmark::orl_exec_async(const OrlGenInput& input, OrlGenOutput& output) {
  return m_impl->start(input, &output, nullptr);
}

bool Grenmark::orl_exec_async(const OrlGenInput& input, OrlGenOutputExtended& output) {
  return m_impl->start(input, nullptr, &output);
}

// Only asks for the stop and returns without waiting. A run past its last check still ends as
// finished, and a request made between runs is cleared by the next start.
void Grenmark::orl_cancel() {
  {
    std::lock_guard lock(m_impl->waitMutex);
    m_impl->cancel.store(true);
  }
  m_impl->wake.notify_all();
}
