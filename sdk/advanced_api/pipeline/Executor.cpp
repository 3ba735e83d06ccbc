#include "pipeline/Executor.h"

#include <fendrel/Clip.h>
#include <fendrel/Log.h>
#include <fendrel/Timecode.h>
#include "pipeline/Graph.h"
#include "rawdev/ProcessorTopology.h"
#include "rawdev/RawDevObject.h"

#include <algorithm>
#include <exception>
#include <system_error>

using corvel::RESULT;
namespace rc = corvel::rc;
using TS = corvel::CTranscodeResult;

namespace {

// A frame's graph result; an exception fails the frame.
RESULT ProcessGuarded(IGraph* graph, const std::uint64_t* frame) {
  try {
    return graph->Process(frame);
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CExecutor::Process> <Exception: %s>", e.what());
  } catch (...) {
    CRV_LOG(1, "<CExecutor::Process> <Unknown exception>");
  }
  return rc::FAIL;
}

// What a failed job tells: first what made it fail, one line each, then the
// output files it leaves unfinished, one "unfinished output: <path>" line
// each.
std::wstring EndText(std::vector<std::wstring> causes, std::vector<std::wstring> paths) {
  std::wstring text;
  const auto line = [&text](const std::wstring& t) {
    if (!text.empty()) text += L'\n';
    text += t;
  };
  std::vector<std::wstring> seen;
  for (const std::wstring& c : causes) {
    if (c.empty() || std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
    seen.push_back(c);
    line(c);
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  for (const std::wstring& p : paths) line(L"unfinished output: " + p);
  return text;
}

// What the graph knows of why its job failed; empty when it cannot tell.
// Asked for the codes of an output that could not be written (a plain
// failure included) and of a source that could not be read (its reader
// nodes alone answer that); an output that exists has a cause of its own.
std::vector<std::wstring> FailureCauses(IGraph* graph, RESULT code) {
  std::vector<std::wstring> causes;
  if (graph == nullptr) return causes;
  const bool reading = code == rc::INPUT_OPEN;
  if (code != 0 && code != rc::FAIL && code != rc::OUTPUT_OPEN && code != rc::WRITE_FAILED && !reading) return causes;
  try {
    if (reading) {
      graph->GetReadFailureCause(&causes);
      return causes;
    }
    graph->GetFailureCause(&causes);
  } catch (...) {
    CRV_LOG(1, "<CExecutor::worker> <Exception while asking for the cause>");
    causes.clear();
  }
  return causes;
}

}  // namespace

ExecutorHooks ExecutorHooks::Default() {
  ExecutorHooks hooks;
  hooks.startThread = [](std::function<void()> body) { return std::thread(std::move(body)); };
  hooks.processorSet = [](DeviceSetting* setting) {
    std::vector<DeviceSetting> settings;
    if (!CRawDevelopment::GetInstance()->GetDeviceEx("transcoder", &settings, 1) || settings.empty()) return false;
    *setting = settings.front();
    return true;
  };
  return hooks;
}

// ---------------------------------------------------------------- CFrameSequential

CFrameSequential::CFrameSequential(IGraph* graph, IFrameCallback* callback) : m_graph(graph), m_callback(callback) {}

void CFrameSequential::ProcessFrame(const std::uint64_t* frame) { m_callback->OnFrame(ProcessGuarded(m_graph, frame)); }

void CFrameSequential::Cancel() { m_graph->Cancel(); }

void CFrameSequential::WaitAll() {}

// ---------------------------------------------------------------- CFrameWorker

CFrameWorker::CFrameWorker(IFrameManagerInternal* manager, IGraph* graph) : m_manager(manager), m_graph(graph) {}

CFrameWorker::~CFrameWorker() { Stop(); }

void CFrameWorker::Start(const ExecutorHooks::ThreadStarter& starter) {
  m_thread = starter([this] { Run(); });
}

void CFrameWorker::Assign(std::uint64_t frame) {
  {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
    m_frame = frame;
    m_busy = true;
  }
  m_changed.notify_all();
}

void CFrameWorker::Stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CFrameWorker::Run() {
  for (;;) {
    std::uint64_t frame = 0;
    {
      std::unique_lock lock(m_mutex);
      m_changed.wait(lock, [this] { return m_busy || m_stop; });
      if (m_stop) return;
      frame = m_frame;
    }
    const RESULT result = ProcessGuarded(m_graph, &frame);
    {
      std::lock_guard lock(m_mutex);
      m_busy = false;
    }
    m_changed.notify_all();
    m_manager->OnWorkerDone(this, result);
  }
}

// ---------------------------------------------------------------- CFrameManager

CFrameManager::CFrameManager(IGraph* graph, IFrameCallback* callback, const ExecutorHooks::ThreadStarter& starter)
    : m_graph(graph), m_callback(callback) {
  const int n = std::max(1, graph->GetParallelCount());
  try {
    m_busy.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      m_workers.push_back(std::make_unique<CFrameWorker>(this, graph));
      m_workers.back()->Start(starter);
      m_idle.push_back(m_workers.back().get());
    }
  } catch (...) {
    StopWorkers();
    throw;
  }
}

CFrameManager::~CFrameManager() { StopWorkers(); }

void CFrameManager::StopWorkers() noexcept {
  for (auto& w : m_workers) w->Stop();
  m_workers.clear();
}

void CFrameManager::ProcessFrame(const std::uint64_t* frame) {
  CFrameWorker* worker = nullptr;
  {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_idle.empty(); });
    worker = m_idle.front();
    m_idle.pop_front();
    m_busy.push_back(worker);
  }
  // The worker is in the busy set: nobody else hands it a frame. It is given
  // its frame without the manager's lock, so that a frame done at once does
  // not find the lock taken.
  worker->Assign(*frame);
}

void CFrameManager::Cancel() {
  // Every worker shares the one graph: it is told once per worker.
  for (std::size_t i = 0; i < m_workers.size(); ++i) m_graph->Cancel();
}

void CFrameManager::WaitAll() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return m_busy.empty(); });
}

void CFrameManager::OnWorkerDone(CFrameWorker* worker, RESULT result) {
  {
    std::lock_guard lock(m_mutex);
    const auto busy = std::find(m_busy.begin(), m_busy.end(), worker);
    if (busy != m_busy.end()) {
      m_busy.erase(busy);
      m_idle.push_back(worker);
    }
    if (result != rc::OK) Cancel();
    m_callback->OnFrame(result);
  }
  // The waiters are woken once the frame is counted and the lock is free, so
  // they do not wake only to wait for it.
  m_changed.notify_all();
}

// ---------------------------------------------------------------- CExecutor

CExecutor::CExecutor(IExecutorOwner* owner, ExecutorHooks hooks) : m_owner(owner), m_hooks(std::move(hooks)) {}

CExecutor::~CExecutor() {
  if (IsRunning()) Cancel();
  {
    std::lock_guard lock(m_mutex);
    m_quit = true;
  }
  m_startCond.notify_all();
  try {
    Join();
  } catch (const std::exception& e) {
    // Deleted from inside its own notification: the worker cannot be joined.
    CRV_LOG(1, "<CExecutor::~CExecutor> <%s>", e.what());
    if (m_worker.joinable()) m_worker.detach();
  }
}

RESULT CExecutor::FailEarly(RESULT code, const char* log) {
  m_state = TS::TRANSCODE_STATE_ERROR;
  CRV_LOG(1, "%s", log);
  m_owner->NotifyError(code, EndText(FailureCauses(m_graph, code), {}));
  return code;
}

RESULT CExecutor::Initialize(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option,
                             IGraph* graph, bool parallel) {
  {
    std::lock_guard lock(m_mutex);
    // One job: a second Initialize starts no worker that would wait for a
    // Start that can no longer come.
    if (m_hasJob || m_state != TS::TRANSCODE_STATE_IDLE) {
      CRV_LOG(1, "<CExecutor::Initialize> <Already initialized>");
      return rc::BUSY;
    }
    m_hasJob = true;

    corvel::IClipMeta* meta = nullptr;
    if (range == nullptr || range->clip == nullptr || range->clip->GetClipMeta(&meta) != rc::OK || meta == nullptr)
      return FailEarly(rc::INVALID_CLIP, "<CExecutor::Initialize> <Invalid clip>");
    m_clip = range->clip;
    corvel::CTimecode duration;
    std::uint64_t frames = 0;
    if (meta->GetDurationTimecode(&duration) == rc::OK) frames = duration.GetFrame();
    if (range->last >= frames || range->first > range->last)
      return FailEarly(rc::INVALID_ARG, "<CExecutor::Initialize> <Invalid clip range>");
    m_frameCount = range->last - range->first + 1;
    m_parallel = parallel;
    m_graph = graph;
    if (graph == nullptr) return FailEarly(rc::FAIL, "<CExecutor::Initialize> <Invalid format>");
  }

  // The output folder policy and the writers' Initialize run here, in the
  // caller's thread, without the executor's lock.
  RESULT r = rc::OK;
  const corvel::TRANSCODE_OPTION noOption;
  try {
    r = graph->SetParam(range, option != nullptr ? option : &noOption);
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CExecutor::Initialize> <Exception: %s>", e.what());
    r = rc::FAIL;
  } catch (...) {
    r = rc::FAIL;
  }

  std::lock_guard lock(m_mutex);
  if (r != rc::OK) return FailEarly(r, "<CExecutor::Initialize> <Failed to set parameter>");
  try {
    std::lock_guard joinLock(m_joinMutex);
    m_worker = m_hooks.startThread([this] { Worker(); });
    m_workerStarted = true;
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CExecutor::Initialize> <Cannot start the worker: %s>", e.what());
    m_state = TS::TRANSCODE_STATE_ERROR;
    m_owner->NotifyError(rc::OUT_OF_MEMORY, L"");
    return rc::OUT_OF_MEMORY;
  }
  return rc::OK;
}

void CExecutor::Start() {
  std::lock_guard lock(m_mutex);
  if (m_state != TS::TRANSCODE_STATE_IDLE || !m_workerStarted) return;
  m_state = TS::TRANSCODE_STATE_RUNNING;
  m_startCond.notify_all();
  m_owner->NotifyState(m_state, L"");
}

void CExecutor::Pause() {
  std::lock_guard lock(m_mutex);
  if (m_state != TS::TRANSCODE_STATE_RUNNING) return;
  m_state = TS::TRANSCODE_STATE_PAUSE_REQUESTED;
  m_owner->NotifyState(m_state, L"");
}

void CExecutor::Resume() {
  // In state 2 the loop has not stopped yet: the resume is ignored.
  std::lock_guard lock(m_mutex);
  if (m_state != TS::TRANSCODE_STATE_PAUSED) return;
  m_state = TS::TRANSCODE_STATE_RUNNING;
  m_pauseCond.notify_all();
  m_owner->NotifyState(m_state, L"");
}

void CExecutor::Cancel() {
  std::shared_ptr<IFrameManager> manager;
  {
    std::lock_guard lock(m_mutex);
    if (m_state != TS::TRANSCODE_STATE_RUNNING && m_state != TS::TRANSCODE_STATE_PAUSE_REQUESTED &&
        m_state != TS::TRANSCODE_STATE_PAUSED)
      return;
    m_state = TS::TRANSCODE_STATE_CANCEL_REQUESTED;
    m_pauseCond.notify_all();
    m_startCond.notify_all();
    m_owner->NotifyState(m_state, L"");
    manager = m_frameManager;
  }
  // Never into the frame manager with the executor's lock held.
  if (manager) manager->Cancel();
}

bool CExecutor::IsRunning() {
  std::lock_guard lock(m_mutex);
  return m_state == TS::TRANSCODE_STATE_RUNNING || m_state == TS::TRANSCODE_STATE_PAUSE_REQUESTED ||
         m_state == TS::TRANSCODE_STATE_PAUSED;
}

void CExecutor::Join() {
  std::lock_guard lock(m_joinMutex);
  if (m_worker.joinable()) m_worker.join();
}

CExecutor::STATE CExecutor::GetState() {
  std::lock_guard lock(m_mutex);
  return m_state;
}

bool CExecutor::HasJob() {
  std::lock_guard lock(m_mutex);
  return m_hasJob;
}

corvel::IClip* CExecutor::GetClip() {
  std::lock_guard lock(m_mutex);
  return m_clip;
}

void CExecutor::OnFrame(RESULT result) {
  std::unique_lock lock(m_mutex);
  // A frame done during a pause holds its thread until Resume or Cancel.
  m_pauseCond.wait(lock, [this] { return m_state != TS::TRANSCODE_STATE_PAUSED; });
  if (result == rc::OK) {
    ++m_framesDone;
    const float progress = static_cast<float>(m_framesDone) * 100.0f / static_cast<float>(m_frameCount);
    m_owner->NotifyProgress(progress);
  } else if (result == 1) {
    if (m_state != TS::TRANSCODE_STATE_ERROR) m_state = TS::TRANSCODE_STATE_ABORTED;
  } else {
    m_state = TS::TRANSCODE_STATE_ERROR;
    m_errorCode = result;
  }
}

void CExecutor::PinToProcessors() {
  DeviceSetting setting;
  if (!m_hooks.processorSet || !m_hooks.processorSet(&setting)) return;
  std::uint64_t previous = 0;
  rawdev_cpu::PinThread(setting.affinity, &previous);
  CRV_LOG1(3, "<CExecutor::worker> <node:%d threads:%d %08lx result:%08lx>", setting.node, setting.threads,
           static_cast<unsigned long>(setting.affinity), static_cast<unsigned long>(previous));
}

CExecutor::STATE CExecutor::RunJob(RESULT* errorCode) {
  std::shared_ptr<IFrameManager> manager;
  try {
    if (m_parallel) {
      manager = std::make_shared<CFrameManager>(m_graph, this, m_hooks.startThread);
    } else {
      manager = std::make_shared<CFrameSequential>(m_graph, this);
    }
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CExecutor::worker> <Cannot start the frame threads: %s>", e.what());
    *errorCode = rc::OUT_OF_MEMORY;
    return TS::TRANSCODE_STATE_ERROR;
  }
  {
    std::lock_guard lock(m_mutex);
    m_frameManager = manager;
  }

  RESULT r = m_graph->Create();
  if (r != rc::OK) {
    CRV_LOG(1, "<CExecutor::Initialize> <Failed to create graph>");
    *errorCode = r;
    return TS::TRANSCODE_STATE_ERROR;
  }
  r = m_graph->ExportCDL();
  if (r != rc::OK) {
    CRV_LOG(1, "<CExecutor::worker> <Failed to export CDL>");
    *errorCode = r;
    return TS::TRANSCODE_STATE_ERROR;
  }
  m_graph->Prepare();
  {
    std::lock_guard lock(m_mutex);
    m_framesDone = 0;
    m_errorCode = 0;
  }

  STATE final = TS::TRANSCODE_STATE_FINISHED;
  try {
    for (std::uint64_t i = 0; i < m_frameCount; ++i) {
      std::unique_lock lock(m_mutex);
      if (m_state == TS::TRANSCODE_STATE_PAUSE_REQUESTED) {
        m_state = TS::TRANSCODE_STATE_PAUSED;
        m_owner->NotifyState(m_state, L"");
        m_pauseCond.wait(lock, [this] {
          return m_state == TS::TRANSCODE_STATE_RUNNING || m_state == TS::TRANSCODE_STATE_CANCEL_REQUESTED ||
                 m_state == TS::TRANSCODE_STATE_ABORTED || m_state == TS::TRANSCODE_STATE_ERROR;
        });
      }
      if (m_state == TS::TRANSCODE_STATE_CANCEL_REQUESTED || m_state == TS::TRANSCODE_STATE_ABORTED) {
        final = TS::TRANSCODE_STATE_ABORTED;
        break;
      }
      if (m_state == TS::TRANSCODE_STATE_ERROR) {
        final = TS::TRANSCODE_STATE_ERROR;
        break;
      }
      lock.unlock();
      manager->ProcessFrame(&i);
    }
  } catch (...) {
    manager->WaitAll();  // no frame may still run when the graph is finalised
    throw;
  }
  manager->WaitAll();
  return final;
}

void CExecutor::Worker() {
  try {
    PinToProcessors();
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CExecutor::worker> <%s>", e.what());
  }

  bool cancelledEarly = false;
  {
    std::unique_lock lock(m_mutex);
    // A Cancel that comes before this first look leaves state 3.
    m_startCond.wait(lock, [this] { return m_state != TS::TRANSCODE_STATE_IDLE || m_quit; });
    if (m_state == TS::TRANSCODE_STATE_IDLE) return;  // the owner went away before Start
    cancelledEarly = m_state == TS::TRANSCODE_STATE_CANCEL_REQUESTED;
  }

  STATE final = TS::TRANSCODE_STATE_ABORTED;
  RESULT stepError = 0;  // a code from a step before the frame loop
  bool threw = false;
  if (!cancelledEarly) {
    try {
      final = RunJob(&stepError);
    } catch (const std::exception& e) {
      CRV_LOG(1, "<CExecutor::worker> <Exception: %s>", e.what());
      threw = true;
    } catch (...) {
      CRV_LOG(1, "<CExecutor::worker> <Unknown exception>");
      threw = true;
    }
  }

  // What a cancelled or failed job leaves behind, asked before the writers
  // are closed.
  std::vector<std::wstring> unfinished;
  try {
    m_graph->GetUnfinishedOutput(&unfinished);
  } catch (...) {
    CRV_LOG(1, "<CExecutor::worker> <Exception while listing the output>");
  }
  bool failed = threw || final == TS::TRANSCODE_STATE_ERROR;
  RESULT failure = stepError;
  {
    std::lock_guard lock(m_mutex);
    failed = failed || m_state == TS::TRANSCODE_STATE_ERROR;
    if (failure == 0) failure = m_errorCode;
  }
  // Asked, as the unfinished output, before the writers are closed.
  std::vector<std::wstring> causes;
  if (failed) causes = FailureCauses(m_graph, failure);
  // Every step runs, also after an earlier one failed: the writers are
  // always closed.
  const auto step = [&](const auto& op, const char* name) {
    try {
      op();
    } catch (const std::exception& e) {
      CRV_LOG(1, "<CExecutor::worker> <Exception in %s: %s>", name, e.what());
      threw = true;
    } catch (...) {
      CRV_LOG(1, "<CExecutor::worker> <Exception in %s>", name);
      threw = true;
    }
  };
  step([&] { m_graph->Unprepare(); }, "Unprepare");
  step([&] { m_graph->Finalize(); }, "Finalize");
  step([&] { m_graph->CloseFormats(); }, "CloseFormats");
  if (threw) final = TS::TRANSCODE_STATE_ERROR;

  std::shared_ptr<IFrameManager> manager;
  std::unique_lock lock(m_mutex);
  manager.swap(m_frameManager);
  if (stepError != 0) m_errorCode = stepError;
  if (final == TS::TRANSCODE_STATE_FINISHED &&
      (m_state == TS::TRANSCODE_STATE_ABORTED || m_state == TS::TRANSCODE_STATE_ERROR)) {
    // A frame's result decided it meanwhile.
  } else {
    m_state = final;
  }
  // A failure never reads as success: an exception that ended the job
  // without a stored code reports 0x80000001.
  if (m_state == TS::TRANSCODE_STATE_ERROR && m_errorCode == 0) m_errorCode = rc::FAIL;
  std::wstring text;
  if (m_state == TS::TRANSCODE_STATE_ERROR) {
    if (causes.empty()) causes = FailureCauses(m_graph, m_errorCode);
    text = EndText(std::move(causes), std::move(unfinished));
  } else if (m_state == TS::TRANSCODE_STATE_ABORTED) {
    text = EndText({}, std::move(unfinished));
  }
  if (m_state == TS::TRANSCODE_STATE_ERROR) {
    m_owner->NotifyError(m_errorCode, text);
  } else {
    m_owner->NotifyState(m_state, text);
  }
  lock.unlock();
  manager.reset();  // joins the frame threads, without the executor's lock
}
