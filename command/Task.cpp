/*
 * Turns the engine's notifications into one blocking call. Run prepares the transcoder, registers
 * the listener, sets up a StopSignalWatch and starts, then sleeps on m_changed until
 * NotifyStateChanged sees an end state and sets m_done under m_mutex. Progress and outcome are
 * both read from m_result, which Start receives. A stop signal travels from the handler through
 * g_signalPipe to the watch's thread, which calls Cancel; the wait still ends through the
 * listener.
 */
#include "Task.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

namespace rc = corvel::rc;
using TS = corvel::CTranscodeResult::TRANSCODE_STATE;

// The stop signals while a transcode runs: the first is handed to the
// task's watcher thread through a pipe, a second ends the process.
std::atomic<int> g_stopSignals{0};
// A signal handler receives no context, so the pipe is global and only one StopSignalWatch may
// exist at a time.
int g_signalPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int signal) {
  const int saved = errno;
  if (g_stopSignals.fetch_add(1) == 0) {
    const char byte = 's';
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
  } else {
    std::signal(signal, SIG_DFL);
    // The signal is blocked while its handler runs, so the raised one is delivered on return and
    // meets the default action.
    std::raise(signal);
  }
  errno = saved;
}

// Catches SIGINT and SIGTERM for its life and cancels the transcoder on the
// first one, from a thread of its own.
class StopSignalWatch {
 public:
  explicit StopSignalWatch(corvel::ITranscoder* transcoder) {
    if (::pipe2(g_signalPipe, O_CLOEXEC) != 0) return;
    g_stopSignals = 0;
    m_thread = std::thread([transcoder] {
      for (;;) {
        pollfd fd{g_signalPipe[0], POLLIN, 0};
        if (::poll(&fd, 1, -1) < 0) {
          // SA_RESTART does not cover poll, so a signal landing on this thread is retried here.
          if (errno == EINTR) continue;
          return;
        }
        char byte = 0;
        if (::read(g_signalPipe[0], &byte, 1) != 1 || byte != 's') return;
        transcoder->Cancel();
      }
    });
    // The handlers come last, so the first signal already finds a pipe and a reader.
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &m_oldInt);
    sigaction(SIGTERM, &action, &m_oldTerm);
    m_active = true;
  }
  ~StopSignalWatch() {
    if (m_active) {
      sigaction(SIGINT, &m_oldInt, nullptr);
      sigaction(SIGTERM, &m_oldTerm, nullptr);
    }
    // An 's' still in the pipe is read before this 'q'. The join precedes the close so that the
    // thread never polls a closed descriptor.
    if (m_thread.joinable()) {
      const char byte = 'q';
      [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
      m_thread.join();
    }
    for (int& fd : g_signalPipe) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;

 private:
  std::thread m_thread;
  struct sigaction m_oldInt {};
  struct sigaction m_oldTerm {};
  bool m_active = false;
};

}  // namespace

CTask::CTask(corvel::ILocalHost* host, std::int32_t displayMode) : m_host(host), m_displayMode(displayMode) {
  m_listener.owner = nullptr;
  m_listener.lastProgress = 0;
  if (m_host != nullptr) m_created = m_host->CreateTranscoder(&m_transcoder);
}

CTask::~CTask() {
  if (m_host != nullptr && m_transcoder != nullptr) m_host->DeleteTranscoder(m_transcoder);
}

std::int32_t CTask::Run(const corvel::TRANSCODE_PARAM& job, const TranscodeRange& range,
                        const DuplicationSettings& settings) {
  // Without a transcoder there is nothing to run: the creation's failure (or
  // a plain failure) is the answer.
  if (m_transcoder == nullptr) return m_created < 0 ? m_created : rc::FAIL;
  corvel::TRANSCODE_RANGE engineRange{range.clip, static_cast<std::uint64_t>(range.first),
                                      static_cast<std::uint64_t>(range.last)};
  corvel::IClip* clip = range.clip;
  const corvel::RESULT prepared = m_transcoder->Prepare(&clip, &job);
  if (static_cast<std::int32_t>(prepared) < 0) return static_cast<std::int32_t>(prepared);
  // The callbacks use owner without a null check, so it is set before the listener is registered.
  m_listener.owner = this;
  m_transcoder->SetStateListener(&m_listener);
  {
    // Cleared before Start, since the end may be reported before Start returns; clearing it later
    // could leave the wait hanging.
    std::lock_guard lock(m_mutex);
    m_done = false;
  }
  const corvel::TRANSCODE_OPTION option{static_cast<std::uint32_t>(settings.mode), settings.createSubfolder};
  StopSignalWatch watch(m_transcoder);
  const corvel::RESULT started = m_transcoder->Start(&engineRange, &option, &m_result);
  if (static_cast<std::int32_t>(started) < 0) return static_cast<std::int32_t>(started);
  // Declared after watch, so the mutex is released before watch joins its thread; a Cancel that
  // notifies from that thread could otherwise block on it.
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return m_done; });
  const TS state = m_result.GetTranscodeState();
  if (state == TS::TRANSCODE_STATE_ERROR) {
    const auto code = static_cast<std::int32_t>(m_result.GetErrorResult());
    return code < 0 ? code : static_cast<std::int32_t>(rc::FAIL);
  }
  if (state == TS::TRANSCODE_STATE_ABORTED) return kTaskCancelled;
  return 0;
}

std::wstring CTask::UnfinishedOutput() const {
  const std::wstring text = m_result.GetErrorString();
  std::wistringstream lines(text);
  std::wstring line;
  std::wstring out;
  while (std::getline(lines, line)) {
    if (line.rfind(L"unfinished output: ", 0) == 0) out += line + L"\n";
  }
  return out;
}

// The lines "a", "", "unfinished output: x" and "b" give "a; b".
std::wstring CTask::FailureCause() const {
  std::wistringstream lines(m_result.GetErrorString());
  std::wstring line;
  std::wstring out;
  while (std::getline(lines, line)) {
    if (line.empty() || line.rfind(L"unfinished output: ", 0) == 0) continue;
    if (!out.empty()) out += L"; ";
    out += line;
  }
  return out;
}

corvel::RESULT CTask::CListener::NotifyStateChanged(corvel::CResult*, std::uint32_t) {
  CTask& task = *owner;
  if (task.m_displayMode != 0) {
    if (task.m_result.GetTranscodeState() == TS::TRANSCODE_STATE_RUNNING) {
      std::fputs("[Start]\n", stdout);
      std::fflush(stdout);
    }
    if (task.m_result.GetTranscodeState() == TS::TRANSCODE_STATE_FINISHED) {
      std::fputs("[Finished]\n", stdout);
      std::fflush(stdout);
    }
  }
  // The lock closes the gap between Run's test of m_done and its sleep. Notifying under it keeps
  // Run from returning, and the task from being destroyed, before notify_all is called.
  std::lock_guard lock(task.m_mutex);
  const TS state = task.m_result.GetTranscodeState();
  if (state == TS::TRANSCODE_STATE_FINISHED || state == TS::TRANSCODE_STATE_ERROR ||
      state == TS::TRANSCODE_STATE_ABORTED) {
    task.m_done = true;
    task.m_changed.notify_all();
  }
  return 0;
}

corvel::RESULT CTask::CListener::NotifyEvent(corvel::CResult*, std::uint32_t) { return 0; }

corvel::RESULT CTask::CListener::NotifyProgress(corvel::CResult*, std::uint32_t) {
  CTask& task = *owner;
  const float p = task.m_result.GetTranscodeProgress();
  if (task.m_displayMode == 1) {
    // Five backspaces match the width of "%5.1f", so "100.0" overwrites " 99.5" exactly.
    std::fputs("\b\b\b\b\b", stdout);
    std::fflush(stdout);
    std::printf("%5.1f", static_cast<double>(p));
    std::fflush(stdout);
    if (p >= 100.0f) {
      std::fputs("\n", stdout);
      std::fflush(stdout);
    }
  } else if (task.m_displayMode == 2) {
    const auto c = static_cast<std::int32_t>(p);
    // One character per new whole percent: going from 8 to 12 adds "-|--", so a '|' closes each
    // ten.
    for (std::int32_t i = lastProgress; i < c; ++i) {
      std::fputc(i % 10 == 9 ? '|' : '-', stdout);
      std::fflush(stdout);
    }
    if (c == 100) {
      std::fputs("\n", stdout);
      std::fflush(stdout);
    }
    lastProgress = c;
  }
  return 0;
}
