// Helpers of the pipeline tests.
#pragma once

#include "pipeline/Executor.h"
#include "rawdev/RawDevObject.h"
#include "TestSupport.h"

#include <fendrel/Transcoder.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace pipelinetest {

// A one-byte file at p.
inline void Touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }

// A job's options with its duplicate-file policy.
inline corvel::TRANSCODE_OPTION Option(std::uint32_t duplication, bool sub = false) {
  corvel::TRANSCODE_OPTION o;
  o.duplication = duplication;
  o.create_sub_folder = sub;
  return o;
}

// std::thread, and no processor pinning (the RAW development object stays
// untouched).
inline ExecutorHooks TestHooks() {
  ExecutorHooks hooks = ExecutorHooks::Default();
  hooks.processorSet = nullptr;
  return hooks;
}

// A one-shot gate a scripted step waits on until the test opens it.
class Latch {
 public:
  void Open() {
    {
      std::lock_guard lock(m_mutex);
      m_open = true;
    }
    m_changed.notify_all();
  }
  void Wait() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
};

// An executor owner that records its notifications like the transcoder's
// listener would see them.
class RecordingOwner : public IExecutorOwner {
 public:
  void NotifyState(const STATE& state, const std::wstring& text) override {
    std::lock_guard lock(m_mutex);
    states.push_back(static_cast<std::uint32_t>(state));
    lastText = text;
    m_changed.notify_all();
  }
  void NotifyProgress(const float& percent) override {
    std::lock_guard lock(m_mutex);
    progress.push_back(percent);
  }
  void NotifyError(corvel::RESULT code, const std::wstring& text) override {
    std::lock_guard lock(m_mutex);
    states.push_back(7);
    lastCode = code;
    lastText = text;
    m_changed.notify_all();
  }
  bool WaitFinal(std::chrono::milliseconds limit = testsupport::kWorkWait) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] {
      return !states.empty() && states.back() >= 5 && states.back() <= 7;
    });
  }
  std::vector<std::uint32_t> States() {
    std::lock_guard lock(m_mutex);
    return states;
  }
  corvel::RESULT LastCode() {
    std::lock_guard lock(m_mutex);
    return lastCode;
  }
  std::wstring LastText() {
    std::lock_guard lock(m_mutex);
    return lastText;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::uint32_t> states;
  std::vector<float> progress;
  corvel::RESULT lastCode = 0;
  std::wstring lastText;
};

}  // namespace pipelinetest
