// The executor runs one prepared export job on a worker thread of its own:
// it creates the graph's nodes, writes the ASC CDL file, prepares the graph
// and feeds the frame numbers 0 .. count-1 to a frame manager, which calls
// the graph's Process for each frame either in the worker itself
// (CFrameSequential, the trim and metadata graphs) or on N frame threads
// (CFrameManager, N = the graph's parallel count). Every processed frame
// comes back through OnFrame, which counts progress and turns results into
// cancellation or error. State changes, progress and the final result go to
// the owner (the transcoder).
//
// States (CTranscodeResult::TRANSCODE_STATE): 0 -Start-> 1 -Pause-> 2, the
// loop reaching its next frame -> 4 -Resume-> 1; Cancel in 1, 2, 4 -> 3;
// final 5 (cancelled), 6 (done), 7 (failed).
//
// Locks: the executor's mutex guards the state, the counters and the error
// code; the frame manager's mutex its worker queue. OnFrame runs under the
// frame manager's mutex and takes the executor's, never the reverse. Every
// notification to the owner is made with the executor's mutex held.
//
// No exception leaves the executor's threads: one out of a graph step ends
// the job in state 7 with 0x80000001 when no other code was stored, one out
// of a frame's Process fails that frame with 0x80000001.
#pragma once

#include <fendrel/ResultCodes.h>
#include <fendrel/TranscodeResult.h>
#include <fendrel/Transcoder.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class IGraph;
struct DeviceSetting;

// What the executor reports to its owner; called with the executor's mutex
// held.
class IExecutorOwner {
 public:
  using STATE = corvel::CTranscodeResult::TRANSCODE_STATE;
  // `text` is empty except for the final state of a cancelled job that
  // leaves unfinished output files.
  virtual void NotifyState(const STATE& state, const std::wstring& text) = 0;
  virtual void NotifyProgress(const float& percent) = 0;
  virtual void NotifyError(corvel::RESULT code, const std::wstring& text) = 0;

 protected:
  ~IExecutorOwner() = default;
};

// How the executor starts threads and finds its processors; tests replace
// them.
struct ExecutorHooks {
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;
  // Starts a thread running the function; throws std::system_error when it
  // cannot (as std::thread does).
  ThreadStarter startThread;
  // The first processor setting of the role "transcoder"; false for none.
  std::function<bool(DeviceSetting* setting)> processorSet;

  // std::thread and the RAW development object's device settings.
  static ExecutorHooks Default();
};

class IFrameCallback {
 public:
  virtual ~IFrameCallback() = default;
  virtual void OnFrame(corvel::RESULT result) = 0;
};

class IFrameManager {
 public:
  virtual ~IFrameManager() = default;
  virtual void ProcessFrame(const std::uint64_t* frame) = 0;
  virtual void Cancel() = 0;
  virtual void WaitAll() = 0;
};

// Runs each frame in the calling thread.
class CFrameSequential : public IFrameManager {
 public:
  CFrameSequential(IGraph* graph, IFrameCallback* callback);
  void ProcessFrame(const std::uint64_t* frame) override;
  void Cancel() override;
  void WaitAll() override;

 private:
  IGraph* m_graph;
  IFrameCallback* m_callback;
};

class CFrameWorker;

class IFrameManagerInternal {
 public:
  virtual ~IFrameManagerInternal() = default;
  virtual void OnWorkerDone(CFrameWorker* worker, corvel::RESULT result) = 0;
};

// One frame thread of a CFrameManager.
class CFrameWorker {
 public:
  CFrameWorker(IFrameManagerInternal* manager, IGraph* graph);
  ~CFrameWorker();
  CFrameWorker(const CFrameWorker&) = delete;
  CFrameWorker& operator=(const CFrameWorker&) = delete;

  void Start(const ExecutorHooks::ThreadStarter& starter);
  // Waits until the worker is idle, then hands it the frame.
  void Assign(std::uint64_t frame);
  // Stops the thread and joins it.
  void Stop();

 private:
  void Run();

  IFrameManagerInternal* m_manager;
  IGraph* m_graph;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_busy = false;
  bool m_stop = false;
  std::uint64_t m_frame = 0;
};

// Runs up to N frames at once on N frame threads; ProcessFrame blocks while
// all of them are busy.
class CFrameManager : public IFrameManager, public IFrameManagerInternal {
 public:
  // Starts the frame threads; throws std::system_error when one cannot start
  // (those already started are stopped first).
  CFrameManager(IGraph* graph, IFrameCallback* callback,
                const ExecutorHooks::ThreadStarter& starter = ExecutorHooks::Default().startThread);
  // Stops and joins every frame thread.
  ~CFrameManager() override;
  CFrameManager(const CFrameManager&) = delete;
  CFrameManager& operator=(const CFrameManager&) = delete;

  void ProcessFrame(const std::uint64_t* frame) override;
  void Cancel() override;
  void WaitAll() override;
  void OnWorkerDone(CFrameWorker* worker, corvel::RESULT result) override;

 private:
  void StopWorkers() noexcept;

  IGraph* m_graph;
  IFrameCallback* m_callback;
  std::vector<std::unique_ptr<CFrameWorker>> m_workers;
  std::deque<CFrameWorker*> m_idle;
  std::vector<CFrameWorker*> m_busy;  // the busy set (at most N, no allocation per frame)
  std::mutex m_mutex;
  std::condition_variable m_changed;
};

class CExecutor : public IFrameCallback {
 public:
  using STATE = corvel::CTranscodeResult::TRANSCODE_STATE;

  explicit CExecutor(IExecutorOwner* owner, ExecutorHooks hooks = ExecutorHooks::Default());
  // Cancels a running job and joins the worker; a worker that was never
  // started leaves without touching the graph.
  ~CExecutor() override;
  CExecutor(const CExecutor&) = delete;
  CExecutor& operator=(const CExecutor&) = delete;

  // Checks the job (clip, range, graph, the graph's SetParam) and creates the
  // worker thread, which waits for Start. A failure ends the job in state 7
  // with an error notification; then Start does nothing. Does nothing at all
  // once a job was initialised (one job per executor). Returns the code
  // notified, or 0.
  corvel::RESULT Initialize(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option,
                            IGraph* graph, bool parallel);
  void Start();
  void Pause();
  void Resume();
  void Cancel();
  bool IsRunning();
  // Waits for the worker thread to end; from the worker itself it throws
  // std::system_error (resource_deadlock_would_occur).
  void Join();

  void OnFrame(corvel::RESULT result) override;

  STATE GetState();
  // True once Initialize accepted a job (whatever became of it).
  bool HasJob();
  // The clip of the job; null before Initialize.
  corvel::IClip* GetClip();

 private:
  void Worker();
  // The frame loop and the graph steps before it; the final state.
  STATE RunJob(corvel::RESULT* errorCode);
  void PinToProcessors();
  // Error in the caller's thread before the worker exists (lock held).
  corvel::RESULT FailEarly(corvel::RESULT code, const char* log);

  IExecutorOwner* m_owner;
  ExecutorHooks m_hooks;
  std::thread m_worker;
  std::mutex m_joinMutex;  // one joiner at a time (Unprepare, CancelByClip)

  std::mutex m_mutex;
  std::condition_variable m_startCond;
  std::condition_variable m_pauseCond;
  STATE m_state = corvel::CTranscodeResult::TRANSCODE_STATE_IDLE;
  std::uint32_t m_framesDone = 0;
  corvel::RESULT m_errorCode = 0;
  std::shared_ptr<IFrameManager> m_frameManager;
  std::uint64_t m_frameCount = 0;
  bool m_parallel = false;
  IGraph* m_graph = nullptr;
  corvel::IClip* m_clip = nullptr;
  bool m_hasJob = false;
  bool m_workerStarted = false;
  bool m_quit = false;  // the owner goes away before Start
};
