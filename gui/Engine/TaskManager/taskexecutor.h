// Runs one export task through one engine transcoder: creates, prepares and
// starts it, forwards cancel, pause and resume, turns the engine's state and
// progress callbacks into task states, times, queue signals and notices, and
// releases the transcoder when it is deleted.
//
// Turns: the manager lends a turn through sigCanRun and takes it back
// through sigNotExecuting. Every road that took a turn and then fails
// (Prepare, Start, Resume refused) gives it back and ends the task in Error
// with its reason, so the queue goes on.
#pragma once

#include <fendrel/Structure.h>
#include <fendrel/Transcoder.h>
#include <fendrel/TranscodeResult.h>

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class TaskDataNotifier;
class TaskExecutor;

namespace corvel {
class ILocalHost;
class ITranscoder;
}  // namespace corvel

// The engine's state listener of one executor (called on engine threads).
class TaskStatListenerImpl : public corvel::IStateListener {
 public:
  explicit TaskStatListenerImpl(TaskExecutor* executor) : m_executor(executor) {}
  corvel::RESULT NotifyStateChanged(corvel::CResult* result, std::uint32_t value) override;
  corvel::RESULT NotifyEvent(corvel::CResult* result, std::uint32_t value) override;
  corvel::RESULT NotifyProgress(corvel::CResult* result, std::uint32_t value) override;

 private:
  TaskExecutor* m_executor;
};

class TaskExecutor : public QObject {
  Q_OBJECT

 public:
  // How long a shutdown waits for the engine to settle a job.
  static constexpr std::chrono::milliseconds kStopWait{10000};

  explicit TaskExecutor(QObject* parent = nullptr);
  // Removes the listener before the transcoder goes; frees the result only
  // when the engine can no longer write it; deletes the task.
  ~TaskExecutor() override;

  bool attach(TaskDataNotifier* task, corvel::ILocalHost* host);
  void onStateChanged();
  void onProgress();
  void handlePendingRequests();
  // Shutdown: cancels a running job and waits (at most stopWait) for its
  // final state, then unprepares.
  void stop();
  void setWaitingToRun(bool flag);
  bool waitingToRun() const { return m_waitingToRun.load(); }

  TaskDataNotifier* task() const { return m_task.get(); }
  corvel::CTranscodeResult* result() const { return m_result.get(); }
  // Tests shorten the shutdown wait.
  void setStopWait(std::chrono::milliseconds wait) { m_stopWait = wait; }

 signals:
  void sigTaskDelete(TaskExecutor*);
  void sigCanRun(TaskExecutor*);
  void sigNotExecuting(TaskExecutor*);
  void sigRunNext(TaskExecutor*);
  void sigChangePosition(TaskExecutor*, bool);
  void sigTestCanRun(bool&);

 public slots:
  bool slotExcute();
  bool slotCancel();
  bool slotPause();
  bool slotResume();
  bool slotIsSupported();
  bool slotDelete();
  void slotChangePosition(bool up);
  void slotTestCanRun(bool& canRun);

 private:
  std::uint32_t transcodeState() const;
  // Hands a turn lent by the manager back (sigNotExecuting), once: a job
  // that already gave it back (paused) gives nothing more, whatever the
  // engine reports next.
  void giveTurnBack();
  // A refused Prepare, Start or Resume: the code becomes the result's error
  // code, the turn goes back, the task ends in Error and the next one runs.
  void failJob(corvel::RESULT code, bool resetStart);

  std::mutex m_mutex;
  std::condition_variable m_waitCondition;
  std::unique_ptr<corvel::CTranscodeResult> m_result;
  corvel::ITranscoder* m_transcoder = nullptr;
  corvel::ILocalHost* m_host = nullptr;
  std::unique_ptr<TaskStatListenerImpl> m_listener;
  std::unique_ptr<TaskDataNotifier> m_task;
  corvel::TRANSCODE_RANGE m_range;
  bool m_ready = false;
  bool m_deleteRequested = false;  // guarded by m_mutex
  bool m_stopWaiting = false;      // guarded by m_mutex
  std::atomic<bool> m_waitingToRun{true};
  std::atomic<bool> m_holdsTurn{false};
  std::atomic<bool> m_stopping{false};
  std::atomic<std::uint32_t> m_lastState{0};
  std::chrono::milliseconds m_stopWait = kStopWait;
};
