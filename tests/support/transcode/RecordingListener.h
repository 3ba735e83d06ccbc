// A transcode state listener that records every notification (state with
// error code and text, progress) and lets the test wait for the job's end.
// Only exported headers.
#pragma once

#include <fendrel/Structure.h>
#include <fendrel/TranscodeResult.h>

#include "TestSupport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class RecordingListener : public corvel::IStateListener {
 public:
  struct StateEvent {
    std::uint32_t state = 0;
    corvel::RESULT code = 0;
    std::wstring text;
  };

  corvel::RESULT NotifyStateChanged(corvel::CResult* result, std::uint32_t) override {
    auto* t = dynamic_cast<corvel::CTranscodeResult*>(result);
    // Woken under the lock: a waiter that then destroys the listener finds
    // it no longer in use.
    std::lock_guard lock(m_mutex);
    m_states.push_back({t != nullptr ? static_cast<std::uint32_t>(t->GetTranscodeState()) : 0xFFFFFFFFu,
                        result->GetErrorResult(), result->GetErrorString()});
    m_order.push_back("state " + std::to_string(m_states.back().state));
    m_changed.notify_all();
    return 0;
  }
  corvel::RESULT NotifyEvent(corvel::CResult*, std::uint32_t) override { return 0; }
  corvel::RESULT NotifyProgress(corvel::CResult* result, std::uint32_t) override {
    auto* t = dynamic_cast<corvel::CTranscodeResult*>(result);
    std::lock_guard lock(m_mutex);
    m_progress.push_back(t != nullptr ? t->GetTranscodeProgress() : -1.0f);
    m_order.push_back("progress");
    m_changed.notify_all();
    return 0;
  }

  // Waits until a final state (5, 6 or 7) was notified; false on time-out.
  bool WaitFinal(std::chrono::milliseconds limit = kWorkWait) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return HasFinal(); });
  }
  // Waits until `state` was notified; false on time-out.
  bool WaitState(std::uint32_t state, std::chrono::milliseconds limit = kWorkWait) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] {
      return std::any_of(m_states.begin(), m_states.end(), [&](const StateEvent& e) { return e.state == state; });
    });
  }
  // Waits until at least n progress calls came; false on time-out.
  bool WaitProgress(std::size_t n, std::chrono::milliseconds limit = kWorkWait) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_progress.size() >= n; });
  }

  std::vector<std::uint32_t> States() {
    std::lock_guard lock(m_mutex);
    std::vector<std::uint32_t> s;
    for (const auto& e : m_states) s.push_back(e.state);
    return s;
  }
  std::vector<StateEvent> StateEvents() {
    std::lock_guard lock(m_mutex);
    return m_states;
  }
  StateEvent Last() {
    std::lock_guard lock(m_mutex);
    return m_states.empty() ? StateEvent{} : m_states.back();
  }
  std::vector<float> Progress() {
    std::lock_guard lock(m_mutex);
    return m_progress;
  }
  // "state 1", "progress", ... in the order received.
  std::vector<std::string> Order() {
    std::lock_guard lock(m_mutex);
    return m_order;
  }

 private:
  bool HasFinal() const {
    return std::any_of(m_states.begin(), m_states.end(),
                       [](const StateEvent& e) { return e.state >= 5 && e.state <= 7; });
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<StateEvent> m_states;
  std::vector<float> m_progress;
  std::vector<std::string> m_order;
};

}  // namespace testsupport
