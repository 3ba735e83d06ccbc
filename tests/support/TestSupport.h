// Helpers shared by the test suites.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// The bound of a wait for work a test has started on the engine's threads
// (frames decoded and delivered, states reached). It only limits how long a
// failing test waits, so it leaves room for a sanitised build on a slow
// two-core machine running other suites beside it.
inline constexpr std::chrono::seconds kWorkWait{120};
inline constexpr int kWorkWaitMs = static_cast<int>(std::chrono::milliseconds(kWorkWait).count());

// Sleeps a few milliseconds between two looks at a condition.
void PollPause(std::chrono::milliseconds pause);

// Looks at `done` every `pause` until it holds, for conditions no one
// signals (files another process writes, a stage's output queue). False
// when it still does not hold once kWorkWait has passed.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds pause = std::chrono::milliseconds(5)) {
  const auto until = std::chrono::steady_clock::now() + kWorkWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    PollPause(pause);
  }
  return true;
}

// A fresh, empty folder under the system's temporary folder, removed with
// everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, removes) an environment variable for the life of
// the object and restores its previous value.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Sets TZ for the life of the object (local times follow it) and restores
// the previous value.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// Whole file as bytes; throws std::runtime_error when it cannot be read.
std::string ReadFile(const std::filesystem::path& p);
// Writes bytes to a file, creating or truncating it; throws on failure.
void WriteFile(const std::filesystem::path& p, const std::string& bytes);

// True when the named program is on PATH. A test asks for a program only
// when it needs it (an independent checker or fixture maker; all of them are
// installed by scripts/install-deps.sh): outside CI a missing one lets the
// test skip; with CI=true in the environment the running test also fails,
// with a message naming the program.
bool HaveTool(const std::string& program);
// True when the environment says CI=true.
bool InCi();

// The two hostile DPX files of the image-sequence tests: a 320 x 240 10-bit
// frame made by oiiotool whose user-data size (offset 32, in the file's byte
// order) states 0xF0000000 bytes, and the DPX magic followed by 4,000
// pseudo-random bytes (fixed seed). False when oiiotool fails.
bool WriteHostileDpx(const std::filesystem::path& userSize, const std::filesystem::path& random);

// The demo clip that `program` (tarnwick_demo_clip) writes with these
// frames, ISO and white balance, as folder/A001C001.MXF (the folder is made;
// a clip already there is kept, as the program keeps it): its path, or an
// empty path when the program fails. Under CTest (QM_BINARY_DIR set) each
// clip is made once per build of the program and copied from
// QM_BINARY_DIR/demo-clips, which the test programs share. Where
// QM_DEMO_CLIP_PROGRAM names a program, that program writes the clips instead
// (CI's ThreadSanitizer stage uses the ASan build's: the same sources, at a
// fraction of the cost).
std::filesystem::path DemoClip(const std::string& program, const std::filesystem::path& folder, int frames,
                               long iso = 800, long kelvin = 4300);

// Peak resident memory of this process in KB (VmHWM) since the last
// ResetPeakMemory; -1 when it cannot be read.
long PeakMemoryKB();
// Starts the peak over from the memory in use now; false when the system
// does not allow it.
bool ResetPeakMemory();

}  // namespace testsupport

// Skips the calling test when the program is missing (HaveTool has already
// failed it when CI=true: CI installs every tool the tests use).
#define QM_REQUIRE_TOOL(program)                                          \
  do {                                                                    \
    if (!::testsupport::HaveTool(program)) {                              \
      GTEST_SKIP() << (program) << " is missing";                         \
    }                                                                     \
  } while (0)
