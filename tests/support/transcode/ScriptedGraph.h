// A processing graph whose every step answers what the test scripted, and
// which records what the transcoder and the executor asked of it: the call
// order, the frames processed, how many frames ran at once, the cancels.
// The record outlives the graph (the transcoder owns and deletes the graph).
#pragma once

#include "pipeline/Graph.h"
#include "TestSupport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

struct GraphRecord {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> calls;  // "Create", "Process 0", "Cancel", ...
  std::vector<std::uint64_t> processed;
  std::size_t writersGiven = 0;
  int inFlight = 0;
  int maxInFlight = 0;
  int cancels = 0;
  bool destroyed = false;
  corvel::TRANSCODE_RANGE range;
  corvel::TRANSCODE_OPTION option;

  void Add(const std::string& call) {
    {
      std::lock_guard lock(mutex);
      calls.push_back(call);
    }
    changed.notify_all();
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
  int Count(const std::string& call) {
    std::lock_guard lock(mutex);
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
  int MaxInFlight() {
    std::lock_guard lock(mutex);
    return maxInFlight;
  }
  // Waits until the call was recorded `times` times; false on time-out.
  bool WaitFor(const std::string& call, int times = 1, std::chrono::milliseconds limit = kWorkWait) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit,
                            [&] { return std::count(calls.begin(), calls.end(), call) >= times; });
  }
};

class ScriptedGraph;

struct GraphScript {
  corvel::RESULT setOption = 0;
  corvel::RESULT setParam = 0;
  corvel::RESULT create = 0;
  corvel::RESULT exportCdl = 0;
  std::uint64_t frameSize = 0;
  int parallelCount = 3;
  // A frame's result (default 0, and 1 once cancelled); may block or throw.
  std::function<corvel::RESULT(std::uint64_t frame, ScriptedGraph& graph)> process;
  // Runs at the start of every other step with its name; may throw.
  std::function<void(const std::string& step)> onStep;
  std::vector<std::wstring> unfinished;  // GetUnfinishedOutput
  std::vector<std::wstring> causes;      // GetFailureCause
};

class ScriptedGraph : public IGraph {
 public:
  ScriptedGraph(GraphScript script, std::shared_ptr<GraphRecord> record)
      : m_script(std::move(script)), m_record(std::move(record)) {}
  ~ScriptedGraph() override {
    std::lock_guard lock(m_record->mutex);
    m_record->destroyed = true;
  }

  corvel::RESULT Process(const std::uint64_t* frame) override {
    {
      std::lock_guard lock(m_record->mutex);
      m_record->calls.push_back("Process " + std::to_string(*frame));
      m_record->processed.push_back(*frame);
      m_record->maxInFlight = std::max(m_record->maxInFlight, ++m_record->inFlight);
    }
    m_record->changed.notify_all();
    struct Leave {
      GraphRecord& r;
      ~Leave() {
        std::lock_guard lock(r.mutex);
        --r.inFlight;
      }
    } leave{*m_record};
    if (m_script.process) return m_script.process(*frame, *this);
    return Cancelled() ? 1 : 0;
  }
  void Cancel() override {
    {
      std::lock_guard lock(m_record->mutex);
      m_record->calls.push_back("Cancel");
      ++m_record->cancels;
      m_cancelled = true;
    }
    m_record->changed.notify_all();
  }
  corvel::RESULT Prepare() override { return Step("Prepare", 0); }
  corvel::RESULT Unprepare() override { return Step("Unprepare", 0); }
  corvel::RESULT SetOption(const corvel::TRANSCODE_PARAM*, const std::vector<std::shared_ptr<IFormat>>& writers) override {
    m_writers = writers;
    {
      std::lock_guard lock(m_record->mutex);
      m_record->writersGiven = writers.size();
    }
    return Step("SetOption", m_script.setOption);
  }
  corvel::RESULT CloseFormats() override {
    const corvel::RESULT r = Step("CloseFormats", 0);
    m_writers.clear();
    return r;
  }
  corvel::RESULT Create() override { return Step("Create", m_script.create); }
  corvel::RESULT Finalize() override { return Step("Finalize", 0); }
  corvel::RESULT SetParam(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option) override {
    {
      std::lock_guard lock(m_record->mutex);
      if (range != nullptr) m_record->range = m_range = *range;
      if (option != nullptr) m_record->option = *option;
    }
    return Step("SetParam", m_script.setParam);
  }
  corvel::RESULT GetFrameSize(std::uint64_t* bytes) override {
    if (bytes == nullptr) return corvel::rc::FAIL;
    *bytes = m_script.frameSize;
    return 0;
  }
  corvel::RESULT ExportCDL() override { return Step("ExportCDL", m_script.exportCdl); }
  void SetParallelCount(int count) override { m_script.parallelCount = count; }
  int GetParallelCount() override { return m_script.parallelCount; }
  void GetUnfinishedOutput(std::vector<std::wstring>* paths) override {
    for (IFormat* w : Writers()) w->GetUnfinishedOutput(paths);
    paths->insert(paths->end(), m_script.unfinished.begin(), m_script.unfinished.end());
  }
  void GetFailureCause(std::vector<std::wstring>* causes) override {
    causes->insert(causes->end(), m_script.causes.begin(), m_script.causes.end());
  }

  bool Cancelled() {
    std::lock_guard lock(m_record->mutex);
    return m_cancelled;
  }
  // For process scripts: waits until the graph is cancelled; false on
  // time-out.
  bool WaitCancelled(std::chrono::milliseconds limit = kWorkWait) {
    std::unique_lock lock(m_record->mutex);
    return m_record->changed.wait_for(lock, limit, [&] { return m_cancelled; });
  }
  // The range this graph was given (the record holds the last graph's).
  corvel::TRANSCODE_RANGE Range() {
    std::lock_guard lock(m_record->mutex);
    return m_range;
  }
  std::vector<IFormat*> Writers() const {
    std::vector<IFormat*> w;
    for (const auto& p : m_writers) w.push_back(p.get());
    return w;
  }

 private:
  corvel::RESULT Step(const std::string& name, corvel::RESULT result) {
    m_record->Add(name);
    if (m_script.onStep) m_script.onStep(name);
    return result;
  }

  GraphScript m_script;
  std::shared_ptr<GraphRecord> m_record;
  std::vector<std::shared_ptr<IFormat>> m_writers;
  bool m_cancelled = false;  // under the record's mutex
  corvel::TRANSCODE_RANGE m_range;  // under the record's mutex
};

}  // namespace testsupport
