/*
 * Gives the test suites their common ground: demo clips, temporary folders, environment changes
 * undone by destructors, whole-file reading and writing, checks for outside tools, and peak memory
 * readings. DemoClip() holds most of the logic: it can keep finished clips in a folder shared by
 * test programs running at once, and relies on renames so that none of them sees a half-written
 * clip. The classes here act in their constructors and undo it in their destructors, so the order
 * of scopes decides when the old state returns.
 */
#include "TestSupport.h"

#include "Tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace testsupport {

namespace {

// The clip the demo-clip program writes into a folder.
constexpr char kDemoClipName[] = "A001C001.MXF";

// Runs the demo-clip program into folder: the clip's path, or empty.
std::filesystem::path RunDemoClip(const std::string& program, const std::filesystem::path& folder,
                                  const std::string& values) {
  // The path is the first line the program prints; output without a line break is taken whole.
  const auto [status, out] = Run("'" + program + "' '" + folder.string() + "' " + values);
  if (status != 0) return {};
  return std::filesystem::path(out.substr(0, out.find('\n')));
}

}  // namespace

std::filesystem::path DemoClip(const std::string& testProgram, const std::filesystem::path& folder, int frames,
                               long iso, long kelvin) {
  namespace fs = std::filesystem;
  // The environment variable takes precedence over the program passed in; an empty value counts as
  // not set.
  const char* named = std::getenv("QM_DEMO_CLIP_PROGRAM");
  const std::string program = named != nullptr && *named != '\0' ? std::string(named) : testProgram;
  const std::string values = std::to_string(frames) + " " + std::to_string(iso) + " " + std::to_string(kelvin);
  const char* binary = std::getenv("QM_BINARY_DIR");
  struct stat made {};
  // Without a build folder, or when the program cannot be examined, there is no place or key for a
  // kept clip, so the program runs straight into the caller's folder.
  if (binary == nullptr || *binary == '\0' || ::stat(program.c_str(), &made) != 0)
    return RunDemoClip(program, folder, values);
  std::error_code ec;
  const fs::path clip = folder / kDemoClipName;
  // An existing clip is answered without comparing frames, iso or kelvin, so a folder should serve
  // one set of values.
  if (fs::exists(clip, ec)) return clip;
  // Kept by the program's build (its time and size) and the values.
  const fs::path shared = fs::path(binary) / "demo-clips";
  // Rebuilding the program changes its time or size and with that the key. For a time of 1000.5
  // and 8192 bytes the ending is _1000.5_8192, placed after the three values.
  const std::string build = "_" + std::to_string(made.st_mtim.tv_sec) + "." + std::to_string(made.st_mtim.tv_nsec) +
                            "_" + std::to_string(made.st_size);
  const fs::path kept =
      shared / (std::to_string(frames) + "_" + std::to_string(iso) + "_" + std::to_string(kelvin) + build);
  if (!fs::is_regular_file(kept / kDemoClipName, ec)) {
    // Made aside and moved into place whole: test programs running beside
    // this one may make the same clip at the same time.
    fs::create_directories(shared, ec);
    // mkdtemp writes the chosen name over the X characters, so it needs a string it may change.
    // The folder lies inside the shared one, which keeps the rename on one file system.
    std::string pattern = (shared / "making.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return RunDemoClip(program, folder, values);
    const fs::path making = pattern;
    const bool ok = !RunDemoClip(program, making, values).empty();
    // If another process has already put its filled folder there, the rename fails; this copy is
    // then removed and the other one used.
    if (ok) fs::rename(making, kept, ec);
    if (!ok || ec) fs::remove_all(making, ec);
    // Clips of earlier builds of the program are not used again.
    for (fs::directory_iterator it(shared, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code ignored;
      // Folders named "making." may belong to a test program still at work, so they are left alone
      // along with those of the current build.
      if (!name.starts_with("making.") && !name.ends_with(build)) fs::remove_all(it->path(), ignored);
    }
    // Reached without a kept clip, this either runs the program directly, if it worked before, or
    // gives up with an empty path.
    if (!fs::is_regular_file(kept / kDemoClipName, ec)) return ok ? RunDemoClip(program, folder, values) : fs::path();
  }
  fs::create_directories(folder, ec);
  // Copied under another name and then renamed, because the check for an existing clip above
  // accepts any file with the final name as complete.
  const fs::path partial = folder / (std::string(kDemoClipName) + ".part");
  if (!fs::copy_file(kept / kDemoClipName, partial, fs::copy_options::overwrite_existing, ec)) return {};
  fs::rename(partial, clip, ec);
  if (ec) {
    fs::remove(partial, ec);
    return {};
  }
  return clip;
}

void PollPause(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

TempDir::TempDir() {
  std::random_device rd;
  std::mt19937_64 gen(rd());
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::ostringstream name;
    name << "qm-test-" << std::hex << gen();
    auto candidate = base / name.str();
    std::error_code ec;
    // create_directory answers false for a folder that already exists, so two processes cannot
    // both claim one name; a clash or an error leads to another random name, up to 100 times.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("TempDir: cannot create a temporary folder");
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // The old value is copied before the change, since setenv may invalidate the pointer getenv
  // gave. An empty old_ means the variable was not set, and the destructor then unsets it.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

// The C library takes up a changed TZ through tzset, so it is called after the change and again
// after the restore.
ScopedTimeZone::ScopedTimeZone(const char* zone) {
  if (const char* old = std::getenv("TZ")) old_ = old;
  ::setenv("TZ", zone, 1);
  ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (old_) {
    ::setenv("TZ", old_->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + p.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("write failed " + p.string());
}

namespace {

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::error_code ec;
    auto candidate = std::filesystem::path(dir) / program;
    if (std::filesystem::exists(candidate, ec)) return true;
  }
  return false;
}

}  // namespace

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// Elsewhere a missing tool just answers false and leaves the decision to the caller; under CI it
// also fails the running test.
bool HaveTool(const std::string& program) {
  if (OnPath(program)) return true;
  if (InCi()) {
    ADD_FAILURE() << "the independent tool '" << program
                  << "' is not on PATH; with CI=true a test that needs it fails (scripts/install-deps.sh installs it)";
  }
  return false;
}

// Writes two DPX files for reader tests: a proper one whose user header size is overwritten, and
// one of noise behind a valid magic number. False means that oiiotool did not deliver a usable
// file.
bool WriteHostileDpx(const std::filesystem::path& userSize, const std::filesystem::path& random) {
  const std::string command = "oiiotool --create 320x240 3 -d uint10 -o '" + userSize.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  std::string bytes = ReadFile(userSize);
  if (bytes.size() < 36) return false;
  const bool bigEndian = bytes.compare(0, 4, "SDPX") == 0;
  const unsigned char size[4] = {0xF0, 0x00, 0x00, 0x00};
  // Bytes 32 to 35 hold the user header size, in the byte order the magic number shows. They
  // become F0 00 00 00 in a big-endian file and 00 00 00 F0 otherwise, so both read as 0xF0000000,
  // about 4 GB.
  for (int i = 0; i < 4; ++i) bytes[32 + i] = static_cast<char>(size[bigEndian ? i : 3 - i]);
  WriteFile(userSize, bytes);

  std::mt19937 gen(20240501);
  // The fixed seed gives the same 4000 bytes on every run, so a failure can be repeated.
  std::string noise = "SDPX";
  for (int i = 0; i < 4000; ++i) noise.push_back(static_cast<char>(gen() & 0xFF));
  WriteFile(random, noise);
  return true;
}

long PeakMemoryKB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // VmHWM is the peak resident size. strtol starts after the six characters of the label, skips
    // the blanks and stops before the unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  // Writing 5 makes Linux reset the peak to the present resident size, so a later PeakMemoryKB()
  // covers only what follows. The flush forces the write out before its success is tested.
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

}  // namespace testsupport
