/*
 * Checks the logger through its public calls and the files it leaves. A test starts a logger,
 * sends messages, stops it so that the queued lines reach the file, and then parses that file.
 * ParseFile reports a failure for any line out of format, so tests about rotation or threads check
 * the line layout as well. Other parts redirect standard error, count threads to see that the
 * writers were joined, and run a child process to watch the logger stop at exit. The logger is one
 * per process, so a test must stop its own before it ends.
 */
#include <fendrel/Log.h>
#include <fendrel/ResultCodes.h>
#include "LogCapture.h"
#include "NoNewThreads.h"
#include "TestSupport.h"
#include "WidePath.h"
#include "base/ConsoleLine.h"
#include "base/Logger.h"
#include "platform/os/Text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <latch>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

constexpr std::int32_t kFail = corvel::rc::FAIL;
const std::string kStartRule(77, '=');
const std::string kEndRule(77, '-');
// Both marks begin with a blank. Together with the blank after the tag this gives the two blanks
// in a banner line.
const char* const kStartMark = " --> Start Logger ";
const char* const kEndMark = " <-- End Logger ";

// One log line split by Parse. The time keeps its fraction if it has one, and the tag keeps its
// brackets, as in [ERROR].
struct Line {
  std::string time;
  int level = 0;
  std::string tag;
  std::string text;
};

bool Digits(std::string_view s) {
  // The empty text needs its own test because all_of is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "2024-Mar-07 14:03:22" with ".045120" only when the microseconds are not 0.
bool IsTimeText(std::string_view t) {
  static const std::set<std::string_view> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The length is settled first, so the fixed positions read below exist. Fields are checked for
  // digits, not for range: an hour of 99 would pass.
  if (t.size() != 20 && t.size() != 27) return false;
  if (!Digits(t.substr(0, 4)) || t[4] != '-' || !months.count(t.substr(5, 3)) || t[8] != '-' ||
      !Digits(t.substr(9, 2)) || t[11] != ' ' || !Digits(t.substr(12, 2)) || t[14] != ':' ||
      !Digits(t.substr(15, 2)) || t[17] != ':' || !Digits(t.substr(18, 2)))
    return false;
  if (t.size() == 20) return true;
  return t[20] == '.' && Digits(t.substr(21, 6)) && t.substr(21, 6) != "000000";
}

// "<time> [<level>] [<TAG__>] <text>"
std::optional<Line> Parse(const std::string& raw) {
  // A dot right after the seconds means a fraction follows, which makes the time 27 characters
  // long instead of 20.
  const std::size_t timeLength = raw.size() > 20 && raw[20] == '.' ? 27 : 20;
  if (raw.size() < timeLength || !IsTimeText(std::string_view(raw).substr(0, timeLength))) return std::nullopt;
  std::string_view rest = std::string_view(raw).substr(timeLength);
  if (!rest.starts_with(" [")) return std::nullopt;
  const std::size_t close = rest.find("] ");
  if (close == std::string_view::npos) return std::nullopt;
  // The rest starts with a blank and a bracket, so the level begins at 2. In " [0] [ERROR] text"
  // the closing bracket is at 3 and the length is 3 - 2 = 1.
  std::string_view level = rest.substr(2, close - 2);
  const bool negative = level.starts_with("-");
  if (!Digits(negative ? level.substr(1) : level)) return std::nullopt;
  rest = rest.substr(close + 2);
  // A tag is a bracket, five characters and a bracket, followed by a blank, 8 characters in all.
  // The text after it may be empty.
  if (rest.size() < 8 || rest[0] != '[' || rest[6] != ']' || rest[7] != ' ') return std::nullopt;
  for (char c : rest.substr(1, 5))
    if (!((c >= 'A' && c <= 'Z') || c == '_')) return std::nullopt;
  return Line{raw.substr(0, timeLength), std::stoi(std::string(level)), std::string(rest.substr(0, 7)),
              std::string(rest.substr(8))};
}

std::vector<std::string> ReadLines(const fs::path& p) {
  std::vector<std::string> lines;
  std::ifstream in(p);
  // A file that cannot be opened gives no lines, so callers that expect content have to check the
  // count.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<Line> ParseFile(const fs::path& p) {
  std::vector<Line> out;
  for (const auto& raw : ReadLines(p)) {
    auto line = Parse(raw);
    if (!line) {
      // Records a failure and goes on, so a single bad line does not hide the others.
      ADD_FAILURE() << "malformed log line in " << p << ": " << raw;
      continue;
    }
    out.push_back(*line);
  }
  return out;
}

bool IsBanner(const std::string& text) {
  // A header text passed to Start is not recognised as a banner, so Messages would return it. The
  // tests that use Messages start without a header.
  return text == kStartRule || text == kEndRule || text.starts_with(kStartMark) || text.starts_with(kEndMark);
}

// The texts of the lines that are not banner lines.
std::vector<std::string> Messages(const fs::path& p) {
  std::vector<std::string> out;
  for (const auto& line : ParseFile(p))
    if (!IsBanner(line.text)) out.push_back(line.text);
  return out;
}

// Seconds since the epoch of a log time text, read as local time.
std::time_t ParseLocal(const std::string& text) {
  std::tm tm{};
  std::istringstream in(text);
  // The month names in the log are English, so the stream must not take them from the current
  // locale. A fraction after the seconds is left unread.
  in.imbue(std::locale::classic());
  in >> std::get_time(&tm, "%Y-%b-%d %H:%M:%S");
  if (in.fail()) return -1;
  // A value of -1 makes mktime work out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

std::chrono::system_clock::time_point Local(int y, int mo, int d, int h, int mi, int s, int micros) {
  std::tm tm{};
  // The tm structure counts years from 1900 and months from 0. It has no field below seconds, so
  // the microseconds are added after the conversion.
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::microseconds(micros);
}

// Passes its arguments on as a va_list, which PutLog expects. Unlike the macros used here, it lets
// a test choose the level freely, level 3 included.
void Put(std::int32_t level, std::int32_t severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PutLog(level, severity, format, args);
  va_end(args);
}

// Puts size and generations in the order the tests vary them. The size is in KB, and a null header
// leaves the header line out of the start banner.
std::int32_t Start(const fs::path& p, std::int32_t level, std::uint32_t kb, std::uint32_t generations,
                   const char* header = nullptr) {
  return StartLogger(p.string().c_str(), level, header, kb, generations);
}


// Sends file descriptor 2 (std::cerr and stderr) to a file until Finish().
class StderrCapture {
 public:
  explicit StderrCapture(fs::path file) : m_file(std::move(file)) {
    // Flushing first sends text that is still buffered to the old target instead of the capture
    // file.
    std::cerr.flush();
    std::fflush(stderr);
    m_saved = ::dup(2);
    // O_TRUNC empties the file, so a loop can capture into the same path again without seeing the
    // text of the round before.
    const int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (m_saved < 0 || fd < 0) throw std::runtime_error("cannot redirect stderr");
    ::dup2(fd, 2);
    ::close(fd);
  }
  // Puts standard error back even if a failed ASSERT leaves the test before Finish().
  ~StderrCapture() { Restore(); }
  // A copy would hold the same saved descriptor and close it a second time.
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  std::string Finish() {
    // The restore comes before the read because it flushes the buffered text into the file.
    Restore();
    return ReadFile(m_file);
  }

 private:
  void Restore() {
    // m_saved is -1 once standard error is back, so the destructor does nothing after Finish().
    if (m_saved < 0) return;
    std::cerr.flush();
    std::fflush(stderr);
    ::dup2(m_saved, 2);
    ::close(m_saved);
    m_saved = -1;
  }
  fs::path m_file;
  int m_saved = -1;
};

// An oversized log left by an earlier run: more than 1 KB.
std::string OldLog() {
  // Lines of 9 bytes are added until the text passes 1100 bytes. It ends at 123 lines or 1107
  // bytes, above the 1024 at which a 1 KB log rotates.
  std::string text;
  while (text.size() <= 1100) text += "old line\n";
  return text;
}

std::size_t ThreadCount() {
  std::size_t n = 0;
  // Linux keeps one entry in this folder for each thread of the process.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// Threads of the process before a test starts its own. A first thread is made
// and joined, so helper threads a sanitizer starts with it are counted.
std::size_t BaselineThreads() {
  std::thread([] {}).join();
  std::size_t count = ThreadCount();
  // Waits for three equal counts in a row, 5 ms apart, and starts over whenever the count changes.
  // After 200 tries, about a second, it takes the last count.
  for (int stable = 0, i = 0; stable < 3 && i < 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::size_t now = ThreadCount();
    stable = now == count ? stable + 1 : 0;
    count = now;
  }
  return count;
}

// The thread count once joined threads have left /proc (the kernel removes a
// joined thread's entry a moment after the join returns).
std::size_t SettledThreadCount(std::size_t expected) {
  // Gives up after about a second and returns a fresh count, so a thread that was not joined
  // appears in the failure message and does not hang the test.
  for (int i = 0; i < 200 && ThreadCount() != expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return ThreadCount();
}

class LoggerTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so the process-wide logger does not carry over into the next
  // test. Stopping when none runs is allowed and returns 0.
  void TearDown() override { StopLogger(); }
  TempDir dir;
};

}  // namespace

TEST(LoggerTime, LocalTimeText) {
  struct Case {
    std::chrono::system_clock::time_point when;
    const char* text;
  };
  // The fraction has six digits with leading zeros, so 1 microsecond reads .000001 and 45120 reads
  // .045120.
  const Case cases[] = {
      {Local(2024, 3, 7, 14, 3, 22, 45120), "2024-Mar-07 14:03:22.045120"},
      {Local(2023, 1, 1, 0, 0, 0, 0), "2023-Jan-01 00:00:00"},  // no fraction when it is zero
      {Local(2021, 6, 9, 5, 6, 7, 1), "2021-Jun-09 05:06:07.000001"},
      {Local(2019, 12, 31, 23, 59, 59, 999999), "2019-Dec-31 23:59:59.999999"},
  };
  for (const auto& c : cases) EXPECT_EQ(corvel::CLog::LocalTimeText(c.when), c.text);

  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Covers the twelve month names, which must not depend on a locale.
  for (int m = 1; m <= 12; ++m)
    EXPECT_EQ(corvel::CLog::LocalTimeText(Local(2025, m, 15, 12, 0, 0, 0)),
              std::string("2025-") + months[m - 1] + "-15 12:00:00");
}

TEST(LoggerLimits, SizeAndGenerationClamps) {
  struct Case {
    std::uint32_t kb, generations, bytes, keptGenerations;
  };
  // 0x200000 KB times 1024 is 0x80000000 bytes, the upper limit, and anything larger is held
  // there. The largest inputs would overflow 32 bits if multiplied before the limit is applied.
  // 0x1fffff KB is the last size below the limit and is kept exact. Generations stop at 99, and 0
  // stays 0.
  const Case cases[] = {
      {1024, 3, 1048576, 3},
      {1, 0, 1024, 0},
      {0x200000, 99, 0x80000000u, 99},
      {0x200001, 100, 0x80000000u, 99},
      {0xffffffffu, 150, 0x80000000u, 99},
      {0x1fffff, 0xffffffffu, 0x1fffffu * 1024u, 99},
  };
  for (const auto& c : cases) {
    corvel::CLog log(L"/tmp/unused.log", 0, c.kb, c.generations);
    EXPECT_EQ(log.MaxSize(), c.bytes) << c.kb;
    EXPECT_EQ(log.Generations(), c.keptGenerations) << c.generations;
  }
}

TEST_F(LoggerTest, LineAndBannerFormats) {
  const fs::path path = dir / "format.log";
  const std::time_t before = std::time(nullptr);
  // Outside text is never the format: the header's conversions stay as they are.
  ASSERT_EQ(Start(path, 2, 1024, 3, "Quillmar 1.0 %s %n 100%"), 0);
  CRV_LOG(1, "<CClip::GetPosInf> <%s>", "Validate MXF file failed");
  EXPECT_EQ(StopLogger(), 0);
  const std::time_t after = std::time(nullptr);

  const std::string raw = ReadFile(path);
  EXPECT_TRUE(raw.ends_with("\n"));
  EXPECT_EQ(raw.find('\r'), std::string::npos);
  const auto rawLines = ReadLines(path);
  // Four start lines including the header, one message and three end lines.
  ASSERT_EQ(rawLines.size(), 8u) << raw;
  const auto lines = ParseFile(path);
  ASSERT_EQ(lines.size(), 8u);

  for (const auto& line : lines) {
    EXPECT_EQ(line.level, 0);
    const std::time_t t = ParseLocal(line.time);
    // The times before and after are whole seconds and ParseLocal drops the fraction, so a line
    // written within the same second still lies in the range.
    EXPECT_GE(t, before) << line.time;
    EXPECT_LE(t, after) << line.time;
  }
  EXPECT_EQ(lines[4].tag, "[ERROR]");
  // Rebuilds the full line from its own time text, which pins the blanks between the parts.
  EXPECT_EQ(rawLines[4], lines[4].time + " [0] [ERROR] <CClip::GetPosInf> <Validate MXF file failed>");
  for (int i : {0, 1, 2, 3, 5, 6, 7}) EXPECT_EQ(lines[i].tag, "[INFO_]") << i;

  EXPECT_EQ(lines[0].text, kStartRule);
  ASSERT_TRUE(lines[1].text.starts_with(kStartMark));
  EXPECT_TRUE(IsTimeText(lines[1].text.substr(std::strlen(kStartMark)))) << lines[1].text;
  EXPECT_NE(rawLines[1].find("[INFO_]  --> Start Logger "), std::string::npos);  // two blanks
  EXPECT_EQ(lines[2].text, "Quillmar 1.0 %s %n 100%");
  EXPECT_EQ(lines[3].text, kStartRule);
  EXPECT_EQ(lines[5].text, kEndRule);
  ASSERT_TRUE(lines[6].text.starts_with(kEndMark));
  EXPECT_TRUE(IsTimeText(lines[6].text.substr(std::strlen(kEndMark)))) << lines[6].text;
  EXPECT_EQ(lines[7].text, kEndRule);
}

TEST_F(LoggerTest, LevelDecidesWhatIsWritten) {
  struct Case {
    std::int32_t level;
    std::vector<std::string> written;
  };
  // A message is written when its own level is not above the logger's level. At level 1 that
  // admits log0, log1 and put1, in the order of the calls below.
  const Case cases[] = {
      {-1, {}},
      {0, {"log0"}},
      {1, {"log0", "log1", "put1"}},
      {2, {"log0", "log1", "log2", "put1", "put2"}},
      {3, {"log0", "log1", "log2", "put1", "put2", "put3"}},
  };
  const std::map<std::string, int> callLevel = {{"log0", 0}, {"log1", 1}, {"log2", 2},
                                                {"put1", 1}, {"put2", 2}, {"put3", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const fs::path path = dir / ("level" + std::to_string(c.level) + ".log");
    ASSERT_EQ(Start(path, c.level, 1024, 1), 0);
    EXPECT_EQ(GetLogLevel(), c.level);
    CRV_LOG(3, "log0");
    CRV_LOG1(3, "log1");
    CRV_LOG2(3, "log2");
    Put(1, 3, "put1");
    Put(2, 3, "put2");
    Put(3, 3, "put3");
    StopLogger();
    EXPECT_EQ(GetLogLevel(), 0);

    if (c.level < 0) {
      // Not even the banners: the file is opened and stays empty.
      ASSERT_TRUE(fs::exists(path));
      EXPECT_EQ(fs::file_size(path), 0u);
      continue;
    }
    EXPECT_EQ(Messages(path), c.written);
    for (const auto& line : ParseFile(path)) {
      if (!IsBanner(line.text)) {
        // The number printed in a line is the level of its call, not the level the logger was
        // started with.
        EXPECT_EQ(line.level, callLevel.at(line.text)) << line.text;
      }
    }
  }
}

TEST_F(LoggerTest, SeverityTags) {
  const fs::path path = dir / "tags.log";
  ASSERT_EQ(Start(path, 2, 1024, 1), 0);
  // Runs one step past both ends of the valid range, so -1 and 5 test the refusal.
  for (int severity = -1; severity <= 5; ++severity) CRV_LOG(severity, "severity %d", severity);
  StopLogger();

  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& line : ParseFile(path))
    if (!IsBanner(line.text)) got.emplace_back(line.tag, line.text);
  // Severities without a tag are refused.
  const std::vector<std::pair<std::string, std::string>> expected = {{"[PANIC]", "severity 0"},
                                                                     {"[ERROR]", "severity 1"},
                                                                     {"[WARN_]", "severity 2"},
                                                                     {"[INFO_]", "severity 3"},
                                                                     {"[OPERA]", "severity 4"}};
  EXPECT_EQ(got, expected);
}

TEST_F(LoggerTest, EmptyAndOverlongTextsAreDropped) {
  const fs::path path = dir / "bounds.log";
  // A limit of 0x10000 KB is 64 MB, so the long lines cannot set off a rotation.
  ASSERT_EQ(Start(path, 2, 0x10000, 1), 0);
  // 4095 characters is the longest text that is written, counted after formatting. The c and d
  // cases use almost the same format and differ by one character: 4094 plus "7" fits, while 4094
  // plus "10" does not.
  const std::string fits(4095, 'a');
  CRV_LOG(3, "%s", fits.c_str());
  CRV_LOG(3, "%s", std::string(4096, 'b').c_str());          // one too many: dropped, not truncated
  CRV_LOG(3, "%s%d", std::string(4094, 'c').c_str(), 7);     // 4095 after formatting
  CRV_LOG(3, "%s%d", std::string(4094, 'd').c_str(), 10);    // 4096 after formatting
  CRV_LOG(3, "%s", std::string(100000, 'e').c_str());
  CRV_LOG(3, "%s", "");
  Put(0, 3, nullptr);
  // Shows that the logger still takes messages after the dropped ones.
  CRV_LOG(3, "last");
  StopLogger();

  const std::vector<std::string> expected = {fits, std::string(4094, 'c') + "7", "last"};
  EXPECT_EQ(Messages(path), expected);
}

TEST_F(LoggerTest, LoggerPathAndLevelQueries) {
  // The marker text shows that a failed query leaves the caller's string alone.
  std::wstring got = L"untouched";
  EXPECT_EQ(GetLogLevel(), 0);
  EXPECT_FALSE(GetLoggerPath(got));
  EXPECT_EQ(got, L"untouched");

  // A missing folder (with a non-ASCII name) is created with its parents.
  const fs::path path = dir / "journal-\xc3\xa9" / "deep" / "x.log";
  ASSERT_EQ(Start(path, 1, 1024, 1), 0);
  EXPECT_EQ(GetLogLevel(), 1);
  ASSERT_TRUE(GetLoggerPath(got));
  // The path goes in as UTF-8 bytes and comes back as wide text, where the two bytes of the
  // accented letter are one character.
  EXPECT_EQ(got, Wide(dir.path()) + L"/journal-\u00e9/deep/x.log");
  StopLogger();
  EXPECT_EQ(GetLogLevel(), 0);
  EXPECT_FALSE(GetLoggerPath(got));
  EXPECT_EQ(ParseFile(path).size(), 6u);  // start and end banners
}

TEST_F(LoggerTest, StartFailuresStopTheOldLoggerAndLeaveNone) {
  // An ordinary file under this name prevents the third case from creating a folder there.
  WriteFile(dir / "plain", "a file, not a folder");
  struct Case {
    const char* what;
    fs::path path;
    std::uint32_t kb;
  };
  const Case cases[] = {
      {"size 0", dir / "zero.log", 0},
      {"bare file name", "bare-name-never-created.log", 1024},
      {"folder that cannot be created", dir / "plain" / "sub" / "x.log", 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path previous = dir / "previous.log";
    // A running logger is needed in each round to show that a failed start still stops the one
    // before it.
    ASSERT_EQ(Start(previous, 2, 1024, 1), 0);
    EXPECT_EQ(Start(c.path, 2, c.kb, 1), kFail);
    EXPECT_EQ(GetLogLevel(), 0);
    std::wstring p;
    EXPECT_FALSE(GetLoggerPath(p));
    EXPECT_FALSE(fs::exists(c.path));
    // The old logger must have been stopped before Start returned, because its file is read here
    // without a StopLogger call.
    const auto lines = ParseFile(previous);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, kEndRule);  // the old logger was stopped first
    // Removed so the next round cannot pass on the end banner left by this one.
    fs::remove(previous);
  }
  EXPECT_EQ(StopLogger(), 0);  // nothing runs
}

TEST_F(LoggerTest, EmptyPathOrUnopenableFileWritesToStandardError) {
  fs::create_directory(dir / "a-folder");
  // Neither path can be written as a file: one is empty and the other names a folder. Start still
  // reports success in both cases.
  for (const std::string& path : {std::string(), (dir / "a-folder").string()}) {
    SCOPED_TRACE(path);
    StderrCapture capture(dir / "stderr.txt");
    ASSERT_EQ(StartLogger(path.c_str(), 2, nullptr, 1024, 1), 0);
    CRV_LOG(1, "<CTest::Run> <%s>", "to stderr");
    // Stopping before Finish lets queued lines reach standard error while it still points to the
    // file.
    StopLogger();
    const std::string err = capture.Finish();
    EXPECT_NE(err.find(" [0] [ERROR] <CTest::Run> <to stderr>\n"), std::string::npos) << err;
    EXPECT_NE(err.find(kStartMark), std::string::npos);
    EXPECT_NE(err.find(kEndMark), std::string::npos);
  }
}

// The engine's console lines go to the log while it writes to a file (a
// window program has no console), to standard error otherwise: before the
// log starts, with a log on standard error, and after the log stops.
TEST_F(LoggerTest, ConsoleLinesGoToAFileLogOnly) {
  const fs::path path = dir / "console.log";
  StderrCapture capture(dir / "stderr.txt");
  ConsoleLine("before %d", 1);
  ASSERT_EQ(Start(path, 2, 1024, 1), 0);
  ConsoleLine("Execute %s", "AddMxf");
  ASSERT_EQ(StopLogger(), 0);
  ASSERT_EQ(StartLogger("", 2, nullptr, 1024, 1), 0);
  ConsoleLine("with a console log");
  ASSERT_EQ(StopLogger(), 0);
  ConsoleLine("after %d", 2);
  const std::string err = capture.Finish();
  EXPECT_NE(err.find("before 1\n"), std::string::npos) << err;
  EXPECT_NE(err.find("with a console log\n"), std::string::npos) << err;
  EXPECT_NE(err.find("after 2\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("AddMxf"), std::string::npos) << err;
  const std::vector<std::string> messages = Messages(path);
  // In the file the text is wrapped as an ordinary message. The count of one rules out a line that
  // is logged twice.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "<ConsoleLine> <Execute AddMxf>"), 1) << ReadFile(path);
  const auto lines = ParseFile(path);
  const auto line = std::find_if(lines.begin(), lines.end(),
                                 [](const Line& l) { return l.text.find("AddMxf") != std::string::npos; });
  ASSERT_NE(line, lines.end());
  // Console lines have level 2, so a logger started with a lower level would not write them. This
  // test starts its file log at level 2.
  EXPECT_EQ(line->level, 2);
  EXPECT_EQ(line->tag, "[INFO_]");
}

TEST_F(LoggerTest, OversizedFileRotatesThroughAllGenerationsBeforeTheBanner) {
  const fs::path log = dir / "x.log";
  const std::string old = OldLog();
  WriteFile(log, old);
  WriteFile(dir / "x.log.1", "generation 1\n");
  WriteFile(dir / "x.log.2", "generation 2\n");
  WriteFile(dir / "x.log.3", "generation 3\n");

  // The 1107-byte file is over the 1 KB limit before anything is written, so the rotation happens
  // during the start. Each generation moves up by one and the old third one is lost.
  ASSERT_EQ(Start(log, 2, 1, 3), 0);
  StopLogger();

  EXPECT_EQ(ReadFile(dir / "x.log.1"), old);
  EXPECT_EQ(ReadFile(dir / "x.log.2"), "generation 1\n");
  EXPECT_EQ(ReadFile(dir / "x.log.3"), "generation 2\n");
  EXPECT_FALSE(fs::exists(dir / "x.log.4"));
  const auto lines = ParseFile(log);
  ASSERT_EQ(lines.size(), 6u);  // the banners, nothing of the old file
  EXPECT_EQ(lines.front().text, kStartRule);
}

TEST_F(LoggerTest, MissingMiddleGenerationIsSkipped) {
  const fs::path log = dir / "x.log";
  const std::string old = OldLog();
  WriteFile(log, old);
  WriteFile(dir / "x.log.1", "generation 1\n");
  WriteFile(dir / "x.log.3", "generation 3\n");

  ASSERT_EQ(Start(log, 2, 1, 3), 0);
  StopLogger();

  EXPECT_EQ(ReadFile(dir / "x.log.1"), old);
  // Generation 1 moves to 2. Since there was no generation 2, nothing takes the place of the
  // removed third one.
  EXPECT_EQ(ReadFile(dir / "x.log.2"), "generation 1\n");
  EXPECT_FALSE(fs::exists(dir / "x.log.3"));  // the oldest is removed even with a gap below it
  EXPECT_EQ(ParseFile(log).size(), 6u);
}

TEST_F(LoggerTest, ZeroGenerationsDeleteTheFileAndStartAfresh) {
  const fs::path log = dir / "x.log";
  WriteFile(log, OldLog());
  ASSERT_EQ(Start(log, 2, 1, 0), 0);
  // Each line takes about 109 bytes, so 40 of them pass the 1 KB limit several times and the file
  // is deleted while running as well as at the start.
  for (int i = 0; i < 40; ++i) CRV_LOG(3, "line %02d %s", i, std::string(60, '.').c_str());
  StopLogger();

  EXPECT_FALSE(fs::exists(dir / "x.log.1"));
  EXPECT_FALSE(fs::exists(dir / "x.log.0"));
  const std::string text = ReadFile(log);
  EXPECT_EQ(text.find("old line"), std::string::npos);
  // The file holds what came after the last deletion, so it stays under the limit even with the
  // end banner.
  EXPECT_LT(text.size(), 1024u);
  EXPECT_EQ(ParseFile(log).back().text, kEndRule);
}

TEST_F(LoggerTest, GenerationsAbove99KeepNinetyNine) {
  const fs::path log = dir / "x.log";
  const std::string pad(1100, '#');  // every line alone passes the 1 KB limit
  ASSERT_EQ(Start(log, 2, 1, 150), 0);
  // One message fills one file, so 105 messages make more files than can be kept. The newest, 104,
  // ends in generation 1 and generation 99 holds 104 - 98 = 6; messages 0 to 5 are gone.
  for (int i = 0; i < 105; ++i) CRV_LOG(3, "msg %03d %s", i, pad.c_str());
  StopLogger();

  for (int k = 1; k <= 99; ++k) EXPECT_TRUE(fs::exists(dir / ("x.log." + std::to_string(k)))) << k;
  EXPECT_FALSE(fs::exists(dir / "x.log.100"));
  EXPECT_NE(ReadFile(dir / "x.log.1").find("msg 104 "), std::string::npos);
  EXPECT_NE(ReadFile(dir / "x.log.99").find("msg 006 "), std::string::npos);
}

TEST_F(LoggerTest, RotationKeepsLinesWholeAndInOrder) {
  const fs::path log = dir / "x.log";
  ASSERT_EQ(Start(log, 2, 1, 2), 0);
  // The changing number of dots varies the line length, so rotations fall at different distances
  // past the limit.
  for (int i = 0; i < 300; ++i) CRV_LOG(3, "seq %04d %s", i, std::string(i % 50, '.').c_str());
  StopLogger();

  EXPECT_FALSE(fs::exists(dir / "x.log.3"));
  for (const char* name : {"x.log.1", "x.log.2"}) {
    const auto size = fs::file_size(dir / name);
    EXPECT_GE(size, 1024u) << name;  // rotated only once the limit was reached
    // A file may pass the limit by its last line. The longest line here is a banner rule of 118
    // bytes: 27 for the time, 13 for level, tag and blanks, 77 for the rule and 1 for the line
    // end.
    EXPECT_LT(size, 1024u + 120u) << name;
  }
  std::vector<int> seq;
  // Reads from the oldest file to the newest. The number sits in columns 4 to 7 of "seq 0123 ".
  for (const char* name : {"x.log.2", "x.log.1", "x.log"})
    for (const auto& text : Messages(dir / name)) seq.push_back(std::stoi(text.substr(4, 4)));
  ASSERT_FALSE(seq.empty());
  EXPECT_EQ(seq.back(), 299);
  // The first number is not fixed because older generations were dropped. From there on no number
  // may be missing or repeated, also where one file ends and the next begins.
  for (std::size_t i = 1; i < seq.size(); ++i) EXPECT_EQ(seq[i], seq[i - 1] + 1);
}

TEST_F(LoggerTest, RotationFailureKeepsFolderContentsAndFallsBackToStandardError) {
  // The oldest generation is a folder with a file in it: the rotation must not
  // delete what is inside; it gives up on the file and writes to stderr.
  const fs::path log = dir / "x.log";
  const std::string old = OldLog();
  WriteFile(log, old);
  fs::create_directory(dir / "x.log.1");
  WriteFile(dir / "x.log.1" / "keep.txt", "precious");

  StderrCapture capture(dir / "stderr.txt");
  // The failed rotation does not make the start fail; only the target of the output changes.
  ASSERT_EQ(Start(log, 2, 1, 1), 0);
  CRV_LOG(1, "<CTest::Run> <after the failure>");
  StopLogger();
  const std::string err = capture.Finish();

  EXPECT_EQ(ReadFile(dir / "x.log.1" / "keep.txt"), "precious");
  EXPECT_EQ(ReadFile(log), old);  // not reopened
  EXPECT_NE(err.find("<CTest::Run> <after the failure>"), std::string::npos) << err;
  EXPECT_NE(err.find(kStartMark), std::string::npos);
}

TEST_F(LoggerTest, StartReplacesARunningLogger) {
  ASSERT_EQ(Start(dir / "a.log", 2, 1024, 1), 0);
  CRV_LOG(3, "first");
  // No stop in between: the second start has to finish the first file with its end banner.
  ASSERT_EQ(Start(dir / "b.log", 2, 1024, 1), 0);
  CRV_LOG(3, "second");
  std::wstring p;
  ASSERT_TRUE(GetLoggerPath(p));
  EXPECT_EQ(p, Wide(dir / "b.log"));
  StopLogger();

  EXPECT_EQ(Messages(dir / "a.log"), std::vector<std::string>{"first"});
  EXPECT_EQ(ParseFile(dir / "a.log").back().text, kEndRule);
  EXPECT_EQ(Messages(dir / "b.log"), std::vector<std::string>{"second"});
}

TEST(LoggerDeathTest, ExitStopsARunningLogger) {
  // The engine starts helper threads of its libraries at load, so the child
  // is a fresh run of this program rather than a fork of a threaded one.
  // The child runs this test again from the start; it finds the parent's log
  // path in the environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr const char* kPathVariable = "QM_LOGGER_EXIT_TEST_LOG";
  // Only the parent creates a directory. The child must use the parent's path, since the parent
  // reads the log after the child has gone.
  std::optional<TempDir> dir;
  fs::path log;
  if (const char* inherited = std::getenv(kPathVariable)) {
    log = inherited;
  } else {
    dir.emplace();
    log = dir->path() / "exit.log";
    ::setenv(kPathVariable, log.c_str(), 1);
  }
  // In the child a failed start leaves with code 3 through _Exit, which runs no exit handlers and
  // does not match the expected 0. A normal run ends through std::exit, so the logger has to be
  // stopped by the work done at exit, as nothing here calls StopLogger.
  EXPECT_EXIT(
      {
        if (Start(log, 2, 1024, 1) != 0) std::_Exit(3);
        for (int i = 0; i < 1000; ++i) CRV_LOG(3, "before exit %d", i);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv(kPathVariable);
  // Everything queued before the exit reached the file, then the end banner.
  const auto messages = Messages(log);
  // 1000 lines of about 56 bytes stay far below the 1024 KB limit, so all of them are in the one
  // file.
  ASSERT_EQ(messages.size(), 1000u);
  EXPECT_EQ(messages.back(), "before exit 999");
  const auto lines = ParseFile(log);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(lines[lines.size() - 2].text.starts_with(kEndMark));
  EXPECT_EQ(lines.back().text, kEndRule);
}

TEST(LoggerThreaded, LogCallsRaceStopAndRestart) {
  TempDir dir;
  const fs::path log = dir / "race.log";
  // Taken before the workers exist, so the later comparison counts only threads that stay behind.
  const std::size_t threadsBefore = BaselineThreads();
  constexpr int kWorkers = 8;
  constexpr int kCycles = 25;
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&done, w] {
      std::wstring path;
      for (int i = 0; !done.load(std::memory_order_relaxed); ++i) {
        CRV_LOG(3, "<Worker::Run> <worker %d line %d>", w, i);
        // The number is raised for the second message too, so the numbers of one worker keep
        // rising even when a message is lost between sessions.
        if (GetLogLevel() == 2) CRV_LOG2(3, "<Worker::Run> <worker %d line %d>", w, ++i);
        GetLoggerPath(path);
        if (i % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }
  int started = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    // The limit of 0x100000 KB is 1 GB, so the log does not rotate and each cycle appends to the
    // same file. The banner counts at the end rely on that.
    if (Start(log, 2, 0x100000, 1) == 0) ++started;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(StopLogger(), 0);
  }
  // The workers loop until this is set, so it has to come before the joins.
  done = true;
  for (auto& t : workers) t.join();
  EXPECT_EQ(started, kCycles);
  EXPECT_EQ(SettledThreadCount(threadsBefore), threadsBefore);  // every writer thread was joined

  // Worker lines appear only inside a session, whole, and in each worker's order.
  int starts = 0, ends = 0, workerLines = 0;
  bool inSession = false;
  std::vector<int> lastLine(kWorkers, -1);
  for (const auto& line : ParseFile(log)) {
    if (line.text.starts_with(kStartMark)) {
      ++starts;
      inSession = true;
    } else if (line.text.starts_with(kEndMark)) {
      ++ends;
      inSession = false;
    } else if (!IsBanner(line.text)) {
      int w = -1, n = -1, used = 0;
      // %n stores how many characters were read and is not counted in the result of 2. If it
      // equals the length of the text, nothing follows the message, as it would if two lines had
      // run together.
      const bool whole = std::sscanf(line.text.c_str(), "<Worker::Run> <worker %d line %d>%n", &w, &n, &used) == 2 &&
                         static_cast<std::size_t>(used) == line.text.size();
      ASSERT_TRUE(whole && w >= 0 && w < kWorkers) << line.text;
      EXPECT_TRUE(inSession) << line.text;
      // Greater, not one more: messages logged while no logger runs are lost and leave gaps.
      EXPECT_GT(n, lastLine[w]) << line.text;
      lastLine[w] = n;
      ++workerLines;
    }
  }
  EXPECT_EQ(starts, kCycles);
  EXPECT_EQ(ends, kCycles);
  EXPECT_GT(workerLines, 0);
}

TEST(LoggerThreaded, TwoStopsFromTwoThreadsStopOnce) {
  TempDir dir;
  const fs::path log = dir / "stops.log";
  const std::size_t threadsBefore = BaselineThreads();
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    ASSERT_EQ(Start(log, 2, 1024, 1), 0);
    CRV_LOG(3, "round %d", round);
    // The latch holds both threads until each has arrived, so that the two stops start as close
    // together as possible.
    std::latch go(2);
    std::int32_t results[2] = {-1, -1};
    std::thread a([&] {
      go.arrive_and_wait();
      results[0] = StopLogger();
    });
    std::thread b([&] {
      go.arrive_and_wait();
      results[1] = StopLogger();
    });
    a.join();
    b.join();
    // The call that finds nothing left to stop also returns 0.
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(GetLogLevel(), 0);
  }
  EXPECT_EQ(SettledThreadCount(threadsBefore), threadsBefore);
  int ends = 0;
  for (const auto& line : ParseFile(log)) ends += line.text.starts_with(kEndMark);
  // All rounds append to the same file, so a logger stopped twice would show as a surplus end
  // banner.
  EXPECT_EQ(ends, kRounds);  // one end banner per logger: each was stopped once
  EXPECT_EQ(Messages(log).size(), static_cast<std::size_t>(kRounds));
}

TEST(LoggerThreaded, ConcurrentStartsLeaveOneLoggerRunning) {
  TempDir dir;
  constexpr int kStarters = 4;
  std::latch go(kStarters);
  std::vector<std::thread> starters;
  std::atomic<int> succeeded{0};
  for (int i = 0; i < kStarters; ++i) {
    starters.emplace_back([&, i] {
      go.arrive_and_wait();
      if (Start(dir / ("s" + std::to_string(i) + ".log"), 2, 1024, 1) == 0) ++succeeded;
      // The message goes to whichever logger runs at that moment, so the checks below count
      // banners and not messages.
      CRV_LOG(3, "from starter %d", i);
    });
  }
  for (auto& t : starters) t.join();
  // A start that meets another one must wait its turn or replace that logger, but must not fail.
  EXPECT_EQ(succeeded.load(), kStarters);
  std::wstring running;
  ASSERT_TRUE(GetLoggerPath(running));
  StopLogger();

  // Every logger was stopped exactly once: by the next start or the final stop.
  for (int i = 0; i < kStarters; ++i) {
    const fs::path p = dir / ("s" + std::to_string(i) + ".log");
    int starts = 0, ends = 0;
    for (const auto& line : ParseFile(p)) {
      starts += line.text.starts_with(kStartMark);
      ends += line.text.starts_with(kEndMark);
    }
    // The logger that was still running got its end banner from StopLogger above, the others from
    // the start that replaced them.
    EXPECT_EQ(starts, 1) << p;
    EXPECT_EQ(ends, 1) << p;
  }
}

TEST(LoggerThreaded, RotationUnderLoadLosesNoLine) {
  TempDir dir;
  const fs::path log = dir / "load.log";
  constexpr int kWorkers = 4;
  constexpr int kLines = 2000;
  ASSERT_EQ(Start(log, 2, 16, 99), 0);  // about 45 generations fill up; none is dropped
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([w] {
      // The worker is one digit at column 5 and the line number five digits at column 7, as in
      // "load 2 00017". The checks below read them from those places.
      for (int i = 0; i < kLines; ++i) CRV_LOG(3, "load %d %05d %s", w, i, "................................");
    });
  for (auto& t : workers) t.join();
  StopLogger();

  std::vector<std::string> files;
  // Collects the files from the oldest to the newest, so the messages of each worker come out in
  // the order they were logged.
  for (int k = 99; k >= 1; --k)
    if (fs::exists(dir / ("load.log." + std::to_string(k)))) files.push_back("load.log." + std::to_string(k));
  files.push_back("load.log");
  // Makes sure the load did rotate the file many times; the next check shows that the last
  // generation was not reached, so no file was dropped.
  ASSERT_GT(files.size(), 10u);
  ASSERT_FALSE(fs::exists(dir / "load.log.99"));

  std::vector<int> next(kWorkers, 0);
  for (const auto& name : files)
    for (const auto& text : Messages(dir / name)) {
      const int w = text[5] - '0';
      ASSERT_TRUE(w >= 0 && w < kWorkers) << text;
      EXPECT_EQ(std::stoi(text.substr(7, 5)), next[w]) << text;
      // Goes on from the number just read, not from the expected one, so a single lost line gives
      // one failure and not one for each line after it.
      next[w] = std::stoi(text.substr(7, 5)) + 1;
    }
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(next[w], kLines) << w;
}

// The suites' log capture asks again while the engine logger refuses to
// start. No thread can be made until the capture notes its first refusal on
// standard error, so its first start fails as a start on a loaded machine
// does (the writer thread not running within its second); a helper thread
// made beforehand lets threads start again once it reads the note.
TEST(LogCaptureTest, AsksAgainWhileTheLoggerRefusesToStart) {
  TempDir dir;
  const fs::path errFile = dir / "stderr.txt";
  // Set up before the capture starts, because the refusal note is read from this file while the
  // test is still running.
  std::optional<StderrCapture> err(std::in_place, errFile);
  testsupport::NoNewThreads noThreads;
  std::atomic<bool> done{false};
  std::atomic<bool> noted{false};
  // Has to exist before Hold(), after which no thread can be made.
  std::thread releaser([&] {
    // The deadline frees the process even if the note never comes. The test then fails on noted
    // and does not hang.
    const auto until = std::chrono::steady_clock::now() + testsupport::kWorkWait;
    while (!done.load() && std::chrono::steady_clock::now() < until) {
      if (ReadFile(errFile).find("asking again") != std::string::npos) {
        noted = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    noThreads.Release();
  });
  ASSERT_TRUE(noThreads.Hold());
  {
    // The logger start takes place in here, with the first attempt refused. The message below can
    // be found only if a later attempt worked.
    testsupport::LogCapture log;
    CRV_LOG(3, "<LogCaptureTest> <after the refusal>");
    EXPECT_TRUE(log.Has("<LogCaptureTest> <after the refusal>")) << log.Text();
  }
  // Ends the helper's wait if the capture started without writing a note.
  done = true;
  releaser.join();
  const std::string text = err->Finish();
  // Separates a release caused by the note from one caused by the deadline or by done.
  EXPECT_TRUE(noted.load());
  EXPECT_NE(text.find("LogCapture: the engine logger did not start (attempt 1); asking again"), std::string::npos)
      << text;
}
