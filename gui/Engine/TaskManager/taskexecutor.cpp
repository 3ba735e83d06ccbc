/*
 * Drives one task's transcode job from two sides. The slots check the engine state and ask the
 * transcoder to prepare, start, pause, resume or cancel; the listener's callbacks then read the
 * shared m_result and turn it into task texts, times, notices and queue signals. attach has to
 * succeed first, because it sets m_ready, without which the slots that command the engine refuse.
 * m_waitingToRun holds the manager's answer to a request for a turn, and m_holdsTurn remembers a
 * turn still to be returned. m_mutex and m_waitCondition link the callbacks to a shutdown waiting
 * in stop.
 */
#include "Engine/TaskManager/taskexecutor.h"

#include "Engine/taskdatanotifier.h"
#include "capplog.h"

#include <fendrel/Host.h>

#include <QDateTime>

#include <cmath>
#include <limits>

namespace {

const char* const kTaskExecutorSource = "taskexecutor";

using TS = corvel::CTranscodeResult;

// Paused is left out on purpose: slotDelete reports a paused job at once, and the destructor tests
// for it separately.
bool busy(std::uint32_t state) {
  return state == TS::TRANSCODE_STATE_RUNNING || state == TS::TRANSCODE_STATE_PAUSE_REQUESTED ||
         state == TS::TRANSCODE_STATE_CANCEL_REQUESTED;
}

// The states that end the wait in stop after a cancel. Idle and paused do not count.
bool finalState(std::uint32_t state) {
  return state == TS::TRANSCODE_STATE_ABORTED || state == TS::TRANSCODE_STATE_FINISHED ||
         state == TS::TRANSCODE_STATE_ERROR;
}

}  // namespace

// The arguments only pass a null check; onStateChanged reads the state from the executor's own
// result instead of the value passed in.
corvel::RESULT TaskStatListenerImpl::NotifyStateChanged(corvel::CResult* result, std::uint32_t) {
  if (m_executor == nullptr || result == nullptr) return corvel::rc::FAIL;
  m_executor->onStateChanged();
  return corvel::rc::OK;
}

corvel::RESULT TaskStatListenerImpl::NotifyEvent(corvel::CResult* result, std::uint32_t) {
  if (m_executor == nullptr || result == nullptr) return corvel::rc::FAIL;
  return corvel::rc::OK;
}

corvel::RESULT TaskStatListenerImpl::NotifyProgress(corvel::CResult* result, std::uint32_t) {
  if (m_executor == nullptr || result == nullptr) return corvel::rc::FAIL;
  m_executor->onProgress();
  return corvel::rc::OK;
}

TaskExecutor::TaskExecutor(QObject* parent) : QObject(parent), m_result(std::make_unique<corvel::CTranscodeResult>()) {}

TaskExecutor::~TaskExecutor() {
  if (m_transcoder != nullptr && m_host != nullptr) {
    // The listener goes first: no callback reaches a half-destroyed
    // executor. Deleting the transcoder ends its job.
    m_transcoder->SetStateListener(nullptr);
    const corvel::RESULT deleted = m_host->DeleteTranscoder(m_transcoder);
    // A failed delete alone does not keep the result: in an idle or final state the unique_ptr
    // frees it as usual.
    if (corvel::Failed(deleted)) {
      const std::uint32_t state = transcodeState();
      if (busy(state) || state == TS::TRANSCODE_STATE_PAUSED) {
        // The engine may still write the result: it is left to it.
        CAppLog::write(CAppLog::LOG_ERROR, kTaskExecutorSource, __LINE__, "TaskExecutor::~TaskExecutor",
                       "DeleteTranscoder failed (0x%08x) in state %u: the result is kept.",
                       static_cast<unsigned>(deleted), static_cast<unsigned>(state));
        static_cast<void>(m_result.release());
      }
    }
    m_transcoder = nullptr;
  }
  // The task was handed a plain pointer to the result in attach, so it goes before m_result does.
  m_task.reset();
  m_listener.reset();
}

// Owns the task from the first non-null call on, even when it returns false, so the caller must
// not delete it after a failure. m_ready is set last: a half-attached executor refuses to start
// anything, yet a transcoder already created is still deleted by the destructor.
bool TaskExecutor::attach(TaskDataNotifier* task, corvel::ILocalHost* host) {
  if (task == nullptr) return false;
  m_task.reset(task);
  if (task->clip() == nullptr) task->setState(TaskDataNotifier::NoInput);
  task->attachResult(m_result.get());
  if (host == nullptr) return false;
  m_host = host;
  corvel::ITranscoder* transcoder = nullptr;
  if (host->CreateTranscoder(&transcoder) < 0 || transcoder == nullptr) return false;
  m_transcoder = transcoder;
  m_listener = std::make_unique<TaskStatListenerImpl>(this);
  if (m_transcoder->SetStateListener(m_listener.get()) < 0) return false;
  m_ready = true;
  return true;
}

std::uint32_t TaskExecutor::transcodeState() const { return m_result->GetTranscodeState(); }

// The manager's answer to sigCanRun: false lends the turn, true withholds it and shows the task as
// Queued.
void TaskExecutor::setWaitingToRun(bool flag) {
  m_waitingToRun = flag;
  if (!flag) m_holdsTurn = true;  // the manager lent a turn
  if (flag && m_task != nullptr) m_task->setState(TaskDataNotifier::Queued);
}

void TaskExecutor::giveTurnBack() {
  // The exchange reads and clears the flag in one step, so two threads ending the same job cannot
  // both return the turn.
  if (m_holdsTurn.exchange(false)) emit sigNotExecuting(this);
}

bool TaskExecutor::slotExcute() {
  // Only a job that never started starts (a paused one resumes). A task
  // that cannot start takes no turn: asking for one would put a running
  // task back to Queued.
  if (!m_ready || m_task->clip() == nullptr || TaskDataNotifier::isFinal(m_task->state()) ||
      transcodeState() != TS::TRANSCODE_STATE_IDLE) {
    return false;
  }
  // The answer is read on the next line, so setWaitingToRun has to be called during this emit. The
  // flag starts out true: without any answer a fresh job does not start.
  emit sigCanRun(this);
  if (m_waitingToRun) return false;

  // A member rather than a local, so the address given to Start stays valid after this slot
  // returns.
  m_range = corvel::TRANSCODE_RANGE{m_task->clip(), m_task->firstFrame(), m_task->lastFrame()};
  const TaskRecord job = m_task->record();
  const corvel::RESULT prepared = m_transcoder->Prepare(&m_range.clip, &job.transcodeParam);
  if (prepared != 0) {
    CAppLog::write(CAppLog::LOG_ERROR, kTaskExecutorSource, __LINE__, "TaskExecutor::slotExcute",
                   "Prepare failed (0x%08x).", static_cast<unsigned>(prepared));
    // No start time belongs to this attempt yet, so failJob sets start and end to the same moment.
    failJob(prepared, true);
    return false;
  }

  // Set before Start, because callbacks can arrive on engine threads at once and onProgress needs
  // a valid start time for its estimate.
  m_task->setStartTime(QDateTime::currentDateTime());
  m_task->notify(job.mailStart, tr("Start"));
  const corvel::TRANSCODE_OPTION option{job.head.overwriteMode, job.head.createSubFolder};
  const corvel::RESULT started = m_transcoder->Start(&m_range, &option, m_result.get());
  if (started != 0) {
    CAppLog::write(CAppLog::LOG_ERROR, kTaskExecutorSource, __LINE__, "TaskExecutor::slotExcute",
                   "Start failed (0x%08x).", static_cast<unsigned>(started));
    failJob(started, false);
    return false;
  }
  m_waitingToRun = false;
  return true;
}

bool TaskExecutor::slotResume() {
  if (!m_ready || transcodeState() != TS::TRANSCODE_STATE_PAUSED) return false;
  // Pausing gave the turn back, so a resume has to ask for a new one. If it is withheld, the
  // engine job stays paused.
  emit sigCanRun(this);
  if (m_waitingToRun) return false;
  const corvel::RESULT resumed = m_transcoder->Resume();
  if (resumed != 0) {
    CAppLog::write(CAppLog::LOG_ERROR, kTaskExecutorSource, __LINE__, "TaskExecutor::slotResume",
                   "Resume failed (0x%08x).", static_cast<unsigned>(resumed));
    failJob(resumed, false);
    return false;
  }
  m_task->notify(m_task->record().mailResume, tr("Resume"));
  return true;
}

// The error code and both times are in place before the state becomes Error, since that step sends
// the notice. With resetStart false a valid start time survives, so a refused Resume still shows
// when the job first began.
void TaskExecutor::failJob(corvel::RESULT code, bool resetStart) {
  m_result->SetErrorResult(code);
  const QDateTime now = QDateTime::currentDateTime();
  if (resetStart || !m_task->startTime().isValid()) m_task->setStartTime(now);
  m_task->setEndTime(now);
  m_task->setStateText(tr("Error"));
  m_task->setState(TaskDataNotifier::Error);  // sends the error notice
  // Returned before sigRunNext, so that the turn is already free when the manager looks for the
  // next job.
  giveTurnBack();
  emit sigRunNext(this);
  emit m_task->sigStateChange(m_task.get());
}

// True means only that the engine took the request; the pause itself is handled later in
// onStateChanged.
bool TaskExecutor::slotPause() {
  if (!m_ready || transcodeState() != TS::TRANSCODE_STATE_RUNNING) return false;
  return m_transcoder->Pause() == 0;
}

bool TaskExecutor::slotCancel() {
  if (!m_ready || transcodeState() == TS::TRANSCODE_STATE_CANCEL_REQUESTED) return false;
  return m_transcoder->Cancel() == 0;
}

// False also covers an executor that is not ready and a query that failed, not just an unsupported
// clip.
bool TaskExecutor::slotIsSupported() {
  if (!m_ready) return false;
  corvel::IClip* clip = m_task->clip();
  bool ok = false;
  if (m_transcoder->IsSupported(&clip, &ok) != 0) return false;
  return ok;
}

bool TaskExecutor::slotDelete() {
  if (!m_ready) return false;
  // While the engine is busy the wish is only recorded; handlePendingRequests picks it up when the
  // job pauses or ends.
  if (busy(transcodeState())) {
    std::lock_guard lock(m_mutex);
    m_deleteRequested = true;
    return true;
  }
  emit m_task->sigStateDelete(m_task.get());
  emit sigTaskDelete(this);
  return true;
}

void TaskExecutor::slotChangePosition(bool up) { emit sigChangePosition(this, up); }

void TaskExecutor::slotTestCanRun(bool& canRun) { emit sigTestCanRun(canRun); }

void TaskExecutor::handlePendingRequests() {
  bool reportDelete = false;
  {
    std::lock_guard lock(m_mutex);
    reportDelete = m_deleteRequested;
    m_deleteRequested = false;
    if (m_stopWaiting) m_waitCondition.notify_all();
  }
  // Emitted after the lock is released: a directly connected slot could call slotDelete, which
  // takes the same non-recursive mutex.
  if (reportDelete && m_task != nullptr) emit m_task->sigStateDelete(m_task.get());
}

void TaskExecutor::onStateChanged() {
  const std::uint32_t state = transcodeState();
  TaskDataNotifier* task = m_task.get();
  const QDateTime now = QDateTime::currentDateTime();
  if (task != nullptr) {
    const TaskRecord job = task->record();
    switch (state) {
      case TS::TRANSCODE_STATE_IDLE:
        // An idle engine matters only to a task already in Error: both times become now, and the
        // queue moves on.
        if (task->state() == TaskDataNotifier::Error) {
          task->setStartTime(now);
          task->setEndTime(now);
          task->setStateText(tr("Error"));
          giveTurnBack();
          emit sigRunNext(this);
        }
        break;
      case TS::TRANSCODE_STATE_RUNNING:
        m_lastState = state;
        break;
      case TS::TRANSCODE_STATE_PAUSED:
        handlePendingRequests();
        task->notify(job.mailPause, tr("Paused"));
        giveTurnBack();
        // The paused job gave its turn back: the next one in line runs.
        emit sigRunNext(this);
        m_lastState = state;
        break;
      case TS::TRANSCODE_STATE_ABORTED:
        task->setStateText(tr("Aborted"));
        task->setEndTime(now);
        handlePendingRequests();
        // An abort caused by stop sends no notice, because m_stopping is set before the cancel.
        if (!m_stopping) task->notify(job.mailAborted, tr("Aborted"));
        // A paused job gave its turn back when it paused.
        giveTurnBack();
        emit sigRunNext(this);
        m_lastState = state;
        break;
      case TS::TRANSCODE_STATE_FINISHED:
        handlePendingRequests();
        task->setStateText(tr("Succeed"));
        task->setEndTime(now);
        task->notify(job.mailFinished, tr("Succeed"));
        giveTurnBack();
        emit sigRunNext(this);
        m_lastState = state;
        break;
      case TS::TRANSCODE_STATE_ERROR:
        handlePendingRequests();
        task->setStateText(tr("Error"));
        giveTurnBack();
        emit sigRunNext(this);
        task->setEndTime(now);
        task->notify(job.mailError, tr("Error"));
        m_lastState = state;
        break;
      default:
        break;
    }
    task->applyTranscodeState();
  }
  // A shutdown waiting for the engine to settle looks again.
  std::lock_guard lock(m_mutex);
  // Notified under the mutex, so a waiter cannot miss the change between testing its condition and
  // going to sleep.
  m_waitCondition.notify_all();
}

void TaskExecutor::onProgress() {
  TaskDataNotifier* task = m_task.get();
  if (task == nullptr) return;
  const float progress = m_result->GetTranscodeProgress();
  const QDateTime start = task->startTime();
  // No estimate before the first progress: the quotient has no bound.
  if (progress > 0.0f && std::isfinite(progress) && start.isValid()) {
    const qint64 elapsed = start.secsTo(QDateTime::currentDateTime());
    // Progress is a percentage: 60 seconds elapsed at 25 gives 60 * 100 / 25 = 240, so the end is
    // estimated at start plus 240 seconds.
    const double seconds = static_cast<double>(elapsed * 100) / static_cast<double>(progress);
    // Checked before the cast, as converting an out-of-range double to an integer is undefined. A
    // clock set back makes the value negative, and the previous end time then stays.
    if (seconds >= 0.0 && seconds < static_cast<double>(std::numeric_limits<std::int32_t>::max()) * 1000.0) {
      task->setEndTime(start.addSecs(static_cast<qint64>(seconds)));
    }
  }
  emit task->sigProgressChange(task);
}

void TaskExecutor::stop() {
  m_stopping = true;
  if (!m_ready) return;
  std::unique_lock lock(m_mutex);
  // A pending pause or cancel settles first, since a job that ends up paused needs no cancel
  // below. This wait and the later one are separate, so with the default of 10 seconds both
  // together can take about 20.
  if (const std::uint32_t state = transcodeState();
      state == TS::TRANSCODE_STATE_PAUSE_REQUESTED || state == TS::TRANSCODE_STATE_CANCEL_REQUESTED) {
    m_stopWaiting = true;
    m_waitCondition.wait_for(lock, m_stopWait, [this] {
      const std::uint32_t now = transcodeState();
      return now != TS::TRANSCODE_STATE_PAUSE_REQUESTED && now != TS::TRANSCODE_STATE_CANCEL_REQUESTED;
    });
  }
  if (transcodeState() == TS::TRANSCODE_STATE_RUNNING) {
    m_stopWaiting = true;
    // slotCancel runs unlocked because the resulting callback takes m_mutex in onStateChanged;
    // holding it here could block the very change being waited for.
    lock.unlock();
    slotCancel();
    lock.lock();
    // The job ends before its transcoder is unprepared.
    if (!m_waitCondition.wait_for(lock, m_stopWait, [this] { return finalState(transcodeState()); })) {
      CAppLog::write(CAppLog::LOG_ERROR, kTaskExecutorSource, __LINE__, "TaskExecutor::stop",
                     "The job did not end within the wait.");
    }
    lock.unlock();
    m_transcoder->Unprepare();
  }
}
