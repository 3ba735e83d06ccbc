// An ITranscoder for the tests of the engine's callers (the exporter): it
// records what it was asked and, on Start, plays a scripted job on a thread
// of its own through the caller's listener and result, the way the engine
// does: state 1, the progress values, then the final state (6, or 7 with the
// error code; 5 when cancelled meanwhile). Only exported headers.
#pragma once

#include <fendrel/Transcoder.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Plays one scripted job against the caller's listener and result, and keeps the arguments and
// most of the calls for the test to check. The caller sets a listener, then calls Prepare, then
// Start, which launches a thread running Play; Play reports through Notify and picks the final
// state from the script and the cancel flag. m_mutex guards the call log and the flags shared with
// that thread, but it is not held while the listener is called. The listener and the result must
// stay alive until the job thread has ended.
struct TranscoderScript {
  // Any non-zero value also leaves the object unprepared, so a later Start answers NOT_PREPARED.
  corvel::RESULT prepare = 0;
  corvel::RESULT start = 0;
  std::vector<float> progress = {50.0f, 100.0f};
  corvel::RESULT finalCode = 0;  // non-zero: the job ends in 7 with it
  std::wstring finalText;
  std::uint64_t bytesPerFrame = 0;
  bool supported = true;
  // Waits before the final state until Cancel (to test cancelling).
  bool holdUntilCancel = false;
};

class ScriptedTranscoder final : public corvel::ITranscoder {
 public:
  explicit ScriptedTranscoder(TranscoderScript script = {}) : m_script(std::move(script)) {}
  ~ScriptedTranscoder() override {
    // Cancel has to come before the join: with holdUntilCancel the thread waits for it, and the
    // join would otherwise never return.
    Cancel();
    if (m_thread.joinable()) m_thread.join();
  }

  corvel::RESULT QueryInterface(std::int32_t, void**) override { return 0; }
  corvel::RESULT Prepare(corvel::IClip* const* clip, const corvel::TRANSCODE_PARAM* param) override {
    std::lock_guard lock(m_mutex);
    calls.push_back("Prepare");
    if (clip != nullptr) preparedClip = *clip;
    if (param != nullptr) preparedJob = *param;
    m_prepared = m_script.prepare == 0;
    return m_script.prepare;
  }
  corvel::RESULT Unprepare() override {
    std::lock_guard lock(m_mutex);
    calls.push_back("Unprepare");
    m_prepared = false;
    return 0;
  }
  corvel::RESULT Start(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option,
                       corvel::CTranscodeResult* result) override {
    std::lock_guard lock(m_mutex);
    calls.push_back("Start");
    // Checked before the result argument, so an unprepared Start with a null result answers
    // NOT_PREPARED and not INVALID_ARG. The call is already in the log by then, refused or not.
    if (!m_prepared || m_listener == nullptr) return corvel::rc::NOT_PREPARED;
    if (result == nullptr) return corvel::rc::INVALID_ARG;
    if (m_script.start != 0) return m_script.start;
    if (range != nullptr) startedRange = *range;
    if (option != nullptr) startedOption = *option;
    // Stored before the thread is created, which lets Play use it without the lock.
    m_result = result;
    // The thread is joined only in the destructor, so one object plays one job. State 1 may reach
    // the listener before Start has returned.
    m_thread = std::thread([this] { Play(); });
    return 0;
  }
  corvel::RESULT Cancel() override {
    {
      std::lock_guard lock(m_mutex);
      calls.push_back("Cancel");
      // Nothing resets this flag, so a Cancel made before Start still makes the job end as
      // aborted.
      m_cancel = true;
    }
    m_changed.notify_all();
    return 0;
  }
  corvel::RESULT Pause() override { return Record("Pause"); }
  corvel::RESULT Resume() override { return Record("Resume"); }
  corvel::RESULT IsRunning(bool* running) override {
    if (running == nullptr) return corvel::rc::INVALID_ARG;
    *running = m_running.load();
    return 0;
  }
  corvel::RESULT SetStateListener(corvel::IStateListener* listener) override {
    std::lock_guard lock(m_mutex);
    m_listener = listener;
    return 0;
  }
  corvel::RESULT IsSupported(corvel::IClip* const* clip, bool* supported) override {
    if (clip == nullptr || supported == nullptr) return corvel::rc::INVALID_ARG;
    *supported = m_script.supported;
    return 0;
  }
  corvel::RESULT GetRequiredSize(const corvel::TRANSCODE_RANGE* range, std::uint64_t* bytes) override {
    if (range == nullptr || bytes == nullptr) return corvel::rc::INVALID_ARG;
    *bytes = (range->last - range->first + 1) * m_script.bytesPerFrame;
    return 0;
  }

  std::vector<std::string> Calls() {
    std::lock_guard lock(m_mutex);
    return calls;
  }

  // What the caller handed over (read after the calls).
  corvel::IClip* preparedClip = nullptr;
  corvel::TRANSCODE_PARAM preparedJob;
  corvel::TRANSCODE_RANGE startedRange;
  corvel::TRANSCODE_OPTION startedOption;

 private:
  // Logs the call and nothing more; Pause and Resume do not hold up the job thread.
  corvel::RESULT Record(const char* call) {
    std::lock_guard lock(m_mutex);
    calls.push_back(call);
    return 0;
  }
  // Fills the result before the call because the listener reads state, code and text from it. With
  // m_mutex free, the listener may call Cancel or Calls from inside the notification.
  void Notify(corvel::CTranscodeResult::TRANSCODE_STATE state, corvel::RESULT code, const std::wstring& text) {
    m_result->SetTranscodeState(state);
    m_result->SetErrorResult(code);
    m_result->SetErrorString(text.c_str());
    m_listener->NotifyStateChanged(m_result, 0);
  }
  void Play() {
    m_running = true;
    Notify(corvel::CTranscodeResult::TRANSCODE_STATE_RUNNING, 0, L"");
    // The cancel flag is not looked at here, so a cancelled job still reports all its progress
    // values.
    for (float p : m_script.progress) {
      m_result->SetTranscodeProgress(p);
      m_listener->NotifyProgress(m_result, 0);
    }
    bool cancelled = false;
    {
      std::unique_lock lock(m_mutex);
      // The predicate is tested before sleeping, so a Cancel that came earlier, even during the
      // progress calls, is not missed.
      if (m_script.holdUntilCancel) m_changed.wait(lock, [this] { return m_cancel; });
      // Read once under the lock; a Cancel after this point no longer changes the final state.
      cancelled = m_cancel;
    }
    // Cleared before the final notification, so a listener that asks IsRunning from there gets
    // false.
    m_running = false;
    // Cancelling wins over finalCode: a cancelled job scripted to fail ends as aborted with code
    // 0.
    if (cancelled) {
      Notify(corvel::CTranscodeResult::TRANSCODE_STATE_ABORTED, 0, L"");
    } else if (m_script.finalCode != 0) {
      Notify(corvel::CTranscodeResult::TRANSCODE_STATE_ERROR, m_script.finalCode, m_script.finalText);
    } else {
      Notify(corvel::CTranscodeResult::TRANSCODE_STATE_FINISHED, 0, L"");
    }
  }

  TranscoderScript m_script;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> calls;
  bool m_prepared = false;
  bool m_cancel = false;
  std::atomic<bool> m_running{false};
  corvel::IStateListener* m_listener = nullptr;
  corvel::CTranscodeResult* m_result = nullptr;
  std::thread m_thread;
};

}  // namespace testsupport
