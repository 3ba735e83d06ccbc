#pragma once
// The state listener the exported-interface tests hand to a folder scan:
// Wait() returns once the scan says its state changed (at most the suites'
// bound, testsupport::kWorkWait).

#include <fendrel/Result.h>
#include <fendrel/Structure.h>

#include "TestSupport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace exported_test {

class ScanDone final : public corvel::IStateListener {
 public:
  corvel::RESULT NotifyStateChanged(corvel::CResult*, std::uint32_t) override {
    std::lock_guard lock(m_mutex);
    m_done = true;
    m_cond.notify_all();
    return corvel::rc::OK;
  }
  corvel::RESULT NotifyEvent(corvel::CResult*, std::uint32_t) override { return corvel::rc::OK; }
  corvel::RESULT NotifyProgress(corvel::CResult*, std::uint32_t) override { return corvel::rc::OK; }
  void Wait() {
    std::unique_lock lock(m_mutex);
    m_cond.wait_for(lock, testsupport::kWorkWait, [&] { return m_done; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_done = false;
};

}  // namespace exported_test
