// Helpers of Orvend's tests: interrupted pairs from the recorder-layout
// fixture writer, a job run that records everything it reports, file calls
// that fail on demand, and readers of rebuilt files (the MXF kit's, ffprobe's
// and mediainfo's).
#pragma once

#include "Orvend.h"
#include "RecorderFixture.h"
#include "RecoveryIo.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvendtest {

namespace fs = std::filesystem;
using recorder::Bytes;

// With CI=true a missing checker fails the test; elsewhere it is skipped.
bool InCI();
#define ORVEND_REQUIRE_TOOL(tool)                                              \
  do {                                                                         \
    if (!testsupport::HaveTool(tool)) {                                        \
      if (::orvendtest::InCI()) FAIL() << tool << " is not installed";         \
      GTEST_SKIP() << tool << " is not installed";                             \
    }                                                                          \
  } while (0)

// Output of a command (stdout) and its exit status.
std::pair<int, std::string> RunCommand(const std::string& command);
std::string Quote(const fs::path& p);

// The progress values a job reports, and an action run at a chosen value.
class RecordingSink : public ProcessCallback {
 public:
  void progress(unsigned int percent) override {
    values.push_back(percent);
    if (onValue) onValue(percent);
  }
  std::vector<unsigned int> values;
  std::function<void(unsigned int)> onValue;
};

struct Outcome {
  int status = -1;
  bool threw = false;
  int code = 0;
  std::string what;
  std::string function;
  std::string file;
  std::uint32_t line = 0;
  std::vector<unsigned int> progress;
  std::string console;        // what the job wrote to the standard output
  std::time_t started = 0;    // UTC seconds around the run
  std::time_t finished = 0;
};

// Runs one job on the target and reserve paths; prepare sees the job (and
// its sink) before the run.
Outcome Recover(const fs::path& target, const fs::path& reserve,
                const std::function<void(ClipRecovery&, RecordingSink&)>& prepare = {});

// The message the library raises with a code.
std::string Message(int code);

// An interrupted recording in a folder: "A001.mxf", "A001.rsv" and the
// target path "A001_rebuilt.mxf".
struct Pair {
  fs::path clip;
  fs::path reserve;
  fs::path target;
};
Pair WritePair(const fs::path& dir, const Bytes& stream, std::size_t cut, std::size_t zeroFill);

// The stream of a recording of count units; damage may change unit n.
Bytes Stream(const recorder::Recording& recording, std::uint64_t count,
             const std::function<void(std::uint64_t, Bytes&)>& damage = {});

// The names in a folder.
std::set<std::string> Names(const fs::path& dir);

// Checks a rebuilt file against the recording whose first `kept` units it
// must hold: size and layout, durations and time stamps through the kit's
// reader, the header bytes the rebuild must leave alone, partition packs and
// random index pack, and every unit through the index.
void ExpectRebuilt(const fs::path& file, const recorder::Recording& recording, const Bytes& stream,
                   std::uint64_t kept, const Outcome& run);

// Fills a 10-byte time stamp into seconds (UTC); -1 when it is not one.
std::time_t StampSeconds(const std::uint8_t* stamp);

// File calls that count and fail on demand: the n-th pread or pwrite (0
// based, counted over the whole job) fails with the errno given. Reads are
// logged with the path they went to.
class FaultyFiles : public orvend::FileSystem {
 public:
  struct Read {
    std::string path;
    std::int64_t offset;
    std::size_t count;
  };
  int openRead(const std::string& path) override;
  ssize_t pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override;
  ssize_t pwrite(int fd, const void* buffer, std::size_t count, std::int64_t offset) override;

  std::vector<Read> reads;
  std::vector<std::size_t> writeSizes;
  std::uint64_t bytesRead = 0;
  long failRead = -1;
  int readErrno = EIO;
  long failWrite = -1;
  int writeErrno = EIO;
  long writes = 0;

 private:
  std::map<int, std::string> paths_;
};

}  // namespace orvendtest
