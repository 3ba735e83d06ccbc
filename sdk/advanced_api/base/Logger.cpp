#include "base/Logger.h"

#include <fendrel/Log.h>
#include <fendrel/ResultCodes.h>
#include "base/ConsoleLine.h"
#include "base/PathUtils.h"
#include "platform/os/Format.h"
#include "platform/os/Text.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <array>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <fstream>
#include <iterator>
#include <iostream>
#include <mutex>
#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace corvel {

namespace {

constexpr const char* kSeverityTags[] = {"[PANIC]", "[ERROR]", "[WARN_]", "[INFO_]", "[OPERA]"};
constexpr int kSeverityCount = static_cast<int>(std::size(kSeverityTags));
constexpr std::size_t kTextCapacity = 4096;  // at most 4095 characters of text
constexpr std::uint32_t kMaxGenerations = 99;
constexpr std::uint32_t kMaxSizeLimitKB = 0x200000;
constexpr std::uint32_t kMaxSizeLimit = 0x80000000u;
constexpr auto kThreadWait = std::chrono::seconds(1);

// The banner rules: 77 '=' (start) or '-' (end) characters. Plain arrays, so
// a stop run by another object's destructor at exit never sees them destroyed.
constexpr std::array<char, 78> Rule(char c) {
  std::array<char, 78> rule{};
  for (std::size_t i = 0; i + 1 < rule.size(); ++i) rule[i] = c;
  return rule;
}
constexpr std::array<char, 78> kStartRule = Rule('=');
constexpr std::array<char, 78> kEndRule = Rule('-');

}  // namespace

// State shared by the logger and its writer thread. The thread holds its own
// reference, so a writer that outlives a timed join never touches freed memory.
struct CLog::Writer {
  Writer(std::wstring p, std::uint32_t size, std::uint32_t gens)
      : path(std::move(p)), maxSize(size), generations(gens) {}

  const std::wstring path;
  const std::uint32_t maxSize;
  const std::uint32_t generations;

  std::mutex writeMutex;        // output, file; held for a whole drain
  std::mutex queueMutex;        // queue and the flags below
  std::condition_variable wake;     // the writer: a line was queued or a stop asked
  std::condition_variable changed;  // the starter and stopper: running/finished changed
  std::deque<std::string> queue;
  bool running = false;
  bool stop = true;
  bool finished = false;

  std::ostream* output = nullptr;
  std::ofstream file;

  void Push(std::string line) {
    if (line.empty()) return;
    {
      std::lock_guard q(queueMutex);
      if (!running) return;  // before the writer started or after a stop began
      queue.push_back(std::move(line));
    }
    wake.notify_one();
  }

  // Body of the writer thread.
  void Run() noexcept {
    {
      std::lock_guard q(queueMutex);
      if (!stop) running = true;
    }
    changed.notify_all();
    try {
      for (;;) {
        {
          std::unique_lock q(queueMutex);
          wake.wait(q, [this] { return stop || !queue.empty(); });
          if (stop) break;
        }
        Drain();
      }
    } catch (...) {
      // Nothing may escape a thread; the logger simply stops writing.
    }
    {
      std::lock_guard q(queueMutex);
      running = false;
      stop = true;
      finished = true;
    }
    changed.notify_all();
  }

  void Drain() {
    std::lock_guard w(writeMutex);
    for (;;) {
      std::string line;
      {
        std::lock_guard q(queueMutex);
        if (stop || queue.empty()) return;
        line = std::move(queue.front());
        queue.pop_front();
      }
      if (output != nullptr && !line.empty()) {
        *output << line << '\n';
        output->flush();
        CheckRotation();
      }
    }
  }

  // Opens the log file for appending; falls back to the standard error stream.
  // Caller holds writeMutex (or no writer thread exists yet).
  bool OpenFile() {
    if (file.is_open()) file.close();
    file.clear();
    // ate: the write position starts at the end, so an existing file's size
    // counts towards the rotation limit from the first check on.
    file.open(ToFsPath(path), std::ios::out | std::ios::app | std::ios::ate);
    if (!file.is_open() || !file) {
      file.close();
      output = &std::cerr;
      return false;
    }
    output = &file;
    return true;
  }

  // After every written line: rotate once the file has reached its limit.
  void CheckRotation() {
    if (!file.is_open()) return;
    if (file.good()) {
      const std::int64_t pos = static_cast<std::int64_t>(file.tellp());
      if (pos < 1 || pos < static_cast<std::int64_t>(maxSize)) return;
    }
    file.close();
    if (generations > 0) {
      auto generation = [this](std::uint32_t i) { return path + L"." + std::to_wstring(i); };
      const std::wstring oldest = generation(generations);
      if (PathExists(oldest) && !RemovePath(oldest)) output = &std::cerr;
      for (std::uint32_t i = generations - 1; i >= 1; --i) {
        const std::wstring name = generation(i);
        if (PathExists(name) && !RenamePath(name, generation(i + 1))) output = &std::cerr;
      }
      if (!RenamePath(path, generation(1))) output = &std::cerr;
    } else if (!RemovePath(path)) {
      output = &std::cerr;
    }
    if (output == &file) OpenFile();
  }
};

CLog::CLog(std::wstring path, std::int32_t level, std::uint32_t maxSizeKB, std::uint32_t generations)
    : m_path(std::move(path)),
      m_level(level),
      m_maxSize(maxSizeKB > kMaxSizeLimitKB ? kMaxSizeLimit : maxSizeKB * 1024u),
      m_generations(generations > kMaxGenerations ? kMaxGenerations : generations),
      m_writer(std::make_shared<Writer>(m_path, m_maxSize, m_generations)) {}

CLog::~CLog() { Stop(); }

bool CLog::ChooseOutput() {
  Writer& w = *m_writer;
  std::lock_guard lock(w.writeMutex);
  w.output = nullptr;
  if (m_maxSize == 0) return false;
  if (m_path.empty()) {
    w.output = &std::cerr;
    return true;
  }
  const fs::path folder = ToFsPath(m_path).parent_path();
  if (folder.empty()) return false;  // a bare file name
  std::error_code ec;
  bool usable = fs::is_directory(folder, ec);
  if (!usable) {
    bool created = false;
    try {
      created = fs::create_directories(folder, ec) && !ec;
    } catch (...) {
    }
    usable = created || fs::is_directory(folder, ec);
  }
  if (!usable) return false;
  if (w.OpenFile()) w.CheckRotation();  // an oversized file rotates before the first line
  return w.output != nullptr;
}

bool CLog::Start(const char* header) {
  Writer& w = *m_writer;
  {
    std::lock_guard lock(w.writeMutex);
    if (w.output == nullptr) return false;
  }
  if (m_thread.joinable()) return false;  // started once already

  // The start banner is in the queue before the writer runs, so it comes
  // before any line another thread logs once queueing is open.
  std::string banner[4];
  banner[0] = Line(0, 3, "%s", kStartRule.data());
  banner[1] = Line(0, 3, " --> Start Logger %s", LocalTimeText(std::chrono::system_clock::now()).c_str());
  if (header != nullptr) banner[2] = Line(0, 3, "%s", header);
  banner[3] = Line(0, 3, "%s", kStartRule.data());
  {
    std::lock_guard q(w.queueMutex);
    w.stop = false;
    w.finished = false;
    for (auto& line : banner)
      if (!line.empty()) w.queue.push_back(std::move(line));
  }
  auto fail = [&w] {
    std::lock_guard q(w.queueMutex);
    w.stop = true;
    w.queue.clear();
    return false;
  };
  try {
    m_thread = std::thread([writer = m_writer] { writer->Run(); });
  } catch (...) {
    return fail();
  }
  std::unique_lock q(w.queueMutex);
  while (!w.running) {
    if (w.changed.wait_until(q, std::chrono::steady_clock::now() + kThreadWait) == std::cv_status::timeout &&
        !w.running) {
      q.unlock();
      return fail();
    }
  }
  return true;
}

std::string CLog::Line(std::int32_t level, std::int32_t severity, const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  std::string line = FormatLine(level, severity, format, args);
  va_end(args);
  return line;
}

void CLog::Stop() noexcept {
  Writer& w = *m_writer;
  {
    // The end banner is queued in the same step that stops queueing, so a
    // line logged by another thread meanwhile lands before it, never after.
    std::string banner[3];
    try {
      banner[0] = Line(0, 3, "%s", kEndRule.data());
      banner[1] = Line(0, 3, " <-- End Logger %s", LocalTimeText(std::chrono::system_clock::now()).c_str());
      banner[2] = Line(0, 3, "%s", kEndRule.data());
    } catch (...) {
    }
    std::lock_guard q(w.queueMutex);
    try {
      if (w.running)
        for (auto& line : banner)
          if (!line.empty()) w.queue.push_back(std::move(line));
    } catch (...) {
    }
    w.running = false;
  }
  try {
    w.Drain();  // the end banner and everything queued before it
  } catch (...) {
  }
  {
    std::lock_guard q(w.queueMutex);
    w.stop = true;
  }
  w.wake.notify_all();

  if (m_thread.joinable()) {
    bool ended = false;
    {
      std::unique_lock q(w.queueMutex);
      ended = w.changed.wait_until(q, std::chrono::steady_clock::now() + kThreadWait, [&w] { return w.finished; });
    }
    if (ended) {
      m_thread.join();
    } else {
      // The writer keeps its own reference to the shared state: leave the
      // state (and the file) to it rather than free what it may still use.
      std::unique_lock lock(w.writeMutex, std::try_to_lock);
      std::ostream& out = (lock.owns_lock() && w.output != nullptr) ? *w.output : std::cerr;
      out << "Log thread failed to join" << '\n';
      out.flush();
      m_thread.detach();
      m_abandoned = true;
    }
  }
  if (!m_abandoned) {
    std::lock_guard lock(w.writeMutex);
    w.file.close();
  }
}

void CLog::Write(std::int32_t level, std::int32_t severity, const char* format, va_list args) noexcept {
  try {
    std::string line = FormatLine(level, severity, format, args);
    if (!line.empty()) m_writer->Push(std::move(line));
  } catch (...) {
    // Log calls never report failure.
  }
}

std::string CLog::FormatLine(std::int32_t level, std::int32_t severity, const char* format,
                             va_list args) const noexcept {
  if (level > m_level) return {};
  if (severity < 0 || severity >= kSeverityCount) return {};
  try {
    char text[kTextCapacity];
    // Empty texts, format errors and texts that do not fit are dropped whole.
    if (platform::os::VFormatBounded(text, sizeof text, format, args) <= 0) return {};
    const std::string when = LocalTimeText(std::chrono::system_clock::now());
    const std::string levelText = std::to_string(level);
    const char* tag = kSeverityTags[severity];
    std::string line;
    line.reserve(when.size() + levelText.size() + std::char_traits<char>::length(text) + 16);
    line.append(when).append(" [").append(levelText).append("] ").append(tag).append(" ").append(text);
    return line;
  } catch (...) {
    return {};
  }
}

std::string CLog::LocalTimeText(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto secs = floor<seconds>(when);
  const auto micros = duration_cast<microseconds>(when - secs);
  const std::time_t t = system_clock::to_time_t(secs);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return {};
  namespace pt = boost::posix_time;
  const pt::ptime stamp(boost::gregorian::date(static_cast<unsigned short>(local.tm_year + 1900),
                                               static_cast<unsigned short>(local.tm_mon + 1),
                                               static_cast<unsigned short>(local.tm_mday)),
                        pt::hours(local.tm_hour) + pt::minutes(local.tm_min) + pt::seconds(local.tm_sec) +
                            pt::microseconds(micros.count()));
  return pt::to_simple_string(stamp);
}

}  // namespace corvel

namespace {

using corvel::CLog;

// An object that is built on first use and never destroyed, so log calls
// from threads still running while the process exits find it intact.
template <class T>
class NoDestroy {
 public:
  NoDestroy() { ::new (static_cast<void*>(m_storage)) T(); }
  T& get() { return *std::launder(reinterpret_cast<T*>(m_storage)); }

 private:
  alignas(T) unsigned char m_storage[sizeof(T)];
};

// A lock that can be waited for with a time limit (built on a condition
// variable, which every thread checker understands).
class TimedGate {
 public:
  bool TryEnterFor(std::chrono::steady_clock::duration limit) {
    std::unique_lock lock(m_mutex);
    if (!m_free.wait_for(lock, limit, [this] { return !m_busy; })) return false;
    m_busy = true;
    return true;
  }
  void Leave() {
    {
      std::lock_guard lock(m_mutex);
      m_busy = false;
    }
    m_free.notify_one();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_free;
  bool m_busy = false;
};

class GateHold {
 public:
  explicit GateHold(TimedGate& gate, std::chrono::steady_clock::duration limit)
      : m_gate(gate), m_held(gate.TryEnterFor(limit)) {}
  ~GateHold() {
    if (m_held) m_gate.Leave();
  }
  GateHold(const GateHold&) = delete;
  GateHold& operator=(const GateHold&) = delete;
  bool held() const { return m_held; }

 private:
  TimedGate& m_gate;
  bool m_held;
};

// The current logger. Log calls take a reference under `currentMutex` and
// use it outside the lock, so a logger is freed only after the last call
// that reached it has finished. `lifecycle` serialises starting and
// stopping; a stopper that cannot enter it within a second gives up (another
// thread is starting or stopping the logger).
struct Registry {
  std::mutex currentMutex;
  std::shared_ptr<CLog> current;
  TimedGate lifecycle;
};

Registry& Logging() {
  static NoDestroy<Registry> registry;
  return registry.get();
}

std::shared_ptr<CLog> CurrentLogger() {
  Registry& r = Logging();
  std::lock_guard lock(r.currentMutex);
  return r.current;
}

void SetCurrentLogger(std::shared_ptr<CLog> log) {
  Registry& r = Logging();
  std::lock_guard lock(r.currentMutex);
  r.current.swap(log);
}  // the previous logger is released outside the lock

// The engine's console lines while the log writes to a file: information
// lines of level 2.
void ConsoleLineToLog(const char* line) { CRV_LOG2(3, "<ConsoleLine> <%s>", line); }

// Caller holds `lifecycle`.
void StopCurrentLogger() {
  std::shared_ptr<CLog> log = CurrentLogger();
  if (!log) return;
  SetConsoleLineSink(nullptr);
  log->Stop();  // end banner drained, writer joined, file closed
  SetCurrentLogger(nullptr);
  // Freed here, or by the last log call still holding it (its stop has already run).
}

constexpr auto kLifecycleWait = std::chrono::seconds(1);

// Stops a logger still running when the process exits or the library unloads.
struct StopAtUnload {
  ~StopAtUnload() { StopLogger(); }
} stopAtUnload;

void WriteLog(std::int32_t level, std::int32_t severity, const char* format, va_list args) noexcept {
  try {
    if (std::shared_ptr<CLog> log = CurrentLogger()) log->Write(level, severity, format, args);
  } catch (...) {
  }
}

}  // namespace

extern "C" {

std::int32_t StartLogger(const char* path, std::int32_t level, const char* header, std::uint32_t maxSizeKB,
                         std::uint32_t generations) {
  try {
    Registry& r = Logging();
    GateHold life(r.lifecycle, kLifecycleWait);
    if (!life.held()) return corvel::rc::FAIL;
    StopCurrentLogger();
    auto log = std::make_shared<CLog>(platform::os::Utf8ToWide(path != nullptr ? path : ""), level, maxSizeKB,
                                      generations);
    log->ChooseOutput();
    SetCurrentLogger(log);
    if (!log->Start(header)) {
      SetCurrentLogger(nullptr);
      return corvel::rc::FAIL;  // `log` goes here: its destructor runs the stop sequence
    }
    if (path != nullptr && *path != '\0') SetConsoleLineSink(&ConsoleLineToLog);
    return corvel::rc::OK;
  } catch (...) {
    try {
      SetCurrentLogger(nullptr);
    } catch (...) {
    }
    return corvel::rc::FAIL;
  }
}

std::int32_t StopLogger(void) {
  try {
    if (!CurrentLogger()) return 0;
    Registry& r = Logging();
    GateHold life(r.lifecycle, kLifecycleWait);
    if (!life.held()) return 0;
    StopCurrentLogger();
  } catch (...) {
  }
  return 0;
}

void PutLog(std::int32_t level, std::int32_t severity, const char* format, va_list args) {
  WriteLog(level, severity, format, args);
}

void CRV_LOG(std::int32_t severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLog(0, severity, format, args);
  va_end(args);
}

void CRV_LOG1(std::int32_t severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLog(1, severity, format, args);
  va_end(args);
}

void CRV_LOG2(std::int32_t severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteLog(2, severity, format, args);
  va_end(args);
}

std::int32_t GetLogLevel(void) {
  try {
    if (std::shared_ptr<CLog> log = CurrentLogger()) return log->Level();
  } catch (...) {
  }
  return 0;
}

}  // extern "C"

bool GetLoggerPath(std::wstring& path) {
  try {
    std::shared_ptr<CLog> log = CurrentLogger();
    if (!log) return false;
    path = log->Path();
    return true;
  } catch (...) {
    return false;
  }
}
