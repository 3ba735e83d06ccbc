#include "Engine/taskmanager.h"

#include "Engine/TaskManager/taskexecutor.h"
#include "Engine/TaskManager/taskmailer.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/ccliplistnotifier.h"
#include "Engine/cengine.h"
#include "capplog.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
const char* const kTaskManagerSource = "taskmanager";
}

// ---- the engine's folder loading ----

bool EngineTaskFolders::loadFolder(const QString& path, CClipListNotifier** out) {
  if (out != nullptr) *out = nullptr;
  const bool loaded = m_engine != nullptr && m_engine->loadFolder(path, out);
  // A list made here by the task-loading thread joins the application's
  // thread, which outlives the loader.
  QCoreApplication* app = QCoreApplication::instance();
  if (out != nullptr && *out != nullptr && app != nullptr && (*out)->thread() == QThread::currentThread() &&
      QThread::currentThread() != app->thread()) {
    (*out)->moveToThread(app->thread());
  }
  return loaded;
}

void EngineTaskFolders::cancelLoadFolder(CClipListNotifier* list, bool keepPlayers) {
  if (m_engine != nullptr) m_engine->cancelLoadFolder(list, keepPlayers);
}

// ---- loadtask ----

loadtask::loadtask(QList<TaskExecutor*> pending, TaskFolderAccess* folders, std::chrono::milliseconds clipWait,
                   QObject* parent)
    : QThread(parent), m_pending(std::move(pending)), m_folders(folders), m_clipWait(clipWait) {}

loadtask::~loadtask() {
  stop();
  wait();
  // Orders the thread's last steps before the members go.
  std::lock_guard lock(m_mutex);
}

void loadtask::stop() {
  TaskDataNotifier* waitingOn = nullptr;
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
    waitingOn = m_waitingOn;
    // The task stays while the thread waits on it: shutdown stops the
    // thread before any executor goes.
    if (waitingOn != nullptr) waitingOn->stopWaiting();
  }
}

bool loadtask::waitLoaded() {
  std::unique_lock lock(m_mutex);
  m_waitCondition.wait(lock, [this] { return m_loaded; });
  return m_loaded;
}

void loadtask::run() {
  for (TaskExecutor* executor : m_pending) {
    TaskDataNotifier* task = executor != nullptr ? executor->task() : nullptr;
    if (task == nullptr) continue;
    {
      std::lock_guard lock(m_mutex);
      if (m_stop) break;
    }
    // A task whose clip was looked for already (its folder's scan answered
    // an earlier task, or the folder is gone) needs no scan.
    if (task->clipLoaded()) continue;
    // The folder the task itself listens to: its scan answers every task
    // waiting on it.
    const QString folder = TaskDataNotifier::clipFolderOf(task->record().clipPath);
    CClipListNotifier* list = nullptr;
    if (m_folders != nullptr && !folder.isEmpty()) m_folders->loadFolder(folder, &list);
    if (list == nullptr) continue;
    m_folders->cancelLoadFolder(list, false);
    {
      std::lock_guard lock(m_mutex);
      if (m_stop) break;
      m_waitingOn = task;
    }
    bool loaded = false;
    // One wait: it ends when the clip was looked for, on stop, or when the
    // folder stayed silent for the whole wait (the task stays NoInput).
    if (!task->waitClipReady(loaded, m_clipWait)) {
      CAppLog::write(CAppLog::LOG_WARN, kTaskManagerSource, __LINE__, "loadtask::run",
                     "No answer for a restored task's folder.");
    }
    std::lock_guard lock(m_mutex);
    m_waitingOn = nullptr;
  }
  emit sigLookedFor();
  std::lock_guard lock(m_mutex);
  m_loaded = true;
  m_waitCondition.notify_all();
}

// ---- TaskManager ----

TaskManager::TaskManager(QObject* parent) : QObject(parent), m_mailer(std::make_unique<TaskMailer>()) {}

TaskManager::~TaskManager() {
  shutdown();
  QList<TaskExecutor*> executors;
  {
    std::lock_guard lock(m_mutex);
    executors.swap(m_executors);
  }
  qDeleteAll(executors);
  // Mails handed over by the jobs go out before the mail thread ends.
  m_mailer.reset();
}

void TaskManager::setFolderAccess(std::unique_ptr<TaskFolderAccess> folders) { m_folders = std::move(folders); }

QList<TaskExecutor*> TaskManager::executors() const {
  std::lock_guard lock(m_mutex);
  return m_executors;
}

int TaskManager::running() const {
  std::lock_guard lock(m_runMutex);
  return m_running;
}

bool TaskManager::addTask(CClipDataNotifier* clip, TaskRecord* record, int restoreCount) {
  if (record == nullptr) return false;
  return addTask(clip, *record, restoreCount);
}

bool TaskManager::addTask(CClipDataNotifier* clip, const TaskRecord& record, int restoreCount) {
  if (clip == nullptr || m_host == nullptr) return false;
  if (trimRecordLacksParam(record)) {
    CAppLog::write(CAppLog::LOG_ERROR, kTaskManagerSource, __LINE__, "TaskManager::addTask",
                   "A trim task without trim parameters is refused.");
    return false;
  }
  auto* task = new TaskDataNotifier(nullptr, clip, record, m_folders.get());
  task->setMailer(m_mailer.get());
  auto* executor = new TaskExecutor;
  if (!executor->attach(task, m_host)) {
    CAppLog::write(CAppLog::LOG_ERROR, kTaskManagerSource, __LINE__, "TaskManager::addTask",
                   "The task cannot be prepared.");
    delete executor;  // and the task
    return false;
  }
  {
    std::lock_guard lock(m_mutex);
    m_executors.append(executor);
  }
  if (record.stateText == tr("Queued")) {
    const bool known = std::any_of(m_pendingLoads.cbegin(), m_pendingLoads.cend(), [&](TaskExecutor* pending) {
      return pending->task()->record().clipPath == record.clipPath;
    });
    if (!known) m_pendingLoads.append(executor);
  }
  if (restoreCount > 0 && restoreCount == m_pendingLoads.size() && m_loader == nullptr) {
    m_loader = std::make_unique<loadtask>(m_pendingLoads, m_folders.get(), m_clipWait);
    // Once every clip was looked for, the first restored task found runs
    // (the others follow in their turn), on the GUI thread.
    connect(m_loader.get(), &loadtask::sigLookedFor, this, [this] { slotRunNext(nullptr); }, Qt::QueuedConnection);
    m_loader->start(QThread::InheritPriority);
  }

  connect(task, &TaskDataNotifier::sigDelete, executor, &TaskExecutor::slotDelete, Qt::DirectConnection);
  connect(task, &TaskDataNotifier::sigExcute, executor, &TaskExecutor::slotExcute, Qt::DirectConnection);
  connect(task, &TaskDataNotifier::sigCancel, executor, &TaskExecutor::slotCancel, Qt::DirectConnection);
  connect(task, &TaskDataNotifier::sigPause, executor, &TaskExecutor::slotPause, Qt::DirectConnection);
  connect(task, &TaskDataNotifier::sigResume, executor, &TaskExecutor::slotResume, Qt::DirectConnection);
  connect(task, &TaskDataNotifier::sigChangePosition, executor, &TaskExecutor::slotChangePosition,
          Qt::DirectConnection);
  connect(task, &TaskDataNotifier::sigTestCanRun, executor, &TaskExecutor::slotTestCanRun, Qt::DirectConnection);
  connect(executor, &TaskExecutor::sigTaskDelete, this, &TaskManager::slotTaskDelete, Qt::DirectConnection);
  connect(executor, &TaskExecutor::sigCanRun, this, &TaskManager::slotCanRun, Qt::DirectConnection);
  connect(executor, &TaskExecutor::sigNotExecuting, this, &TaskManager::slotNotExecuting, Qt::DirectConnection);
  connect(executor, &TaskExecutor::sigRunNext, this, &TaskManager::slotRunNext, Qt::QueuedConnection);
  connect(executor, &TaskExecutor::sigChangePosition, this, &TaskManager::slotChangePosition, Qt::DirectConnection);
  connect(executor, &TaskExecutor::sigTestCanRun, this, &TaskManager::slotTestCanRun, Qt::DirectConnection);

  emit sigTaskSubmited(task);
  return true;
}

void TaskManager::slotCanRun(TaskExecutor* executor) {
  if (executor == nullptr) return;
  executor->setWaitingToRun(true);
  {
    std::lock_guard lock(m_runMutex);
    if (m_shutDown || m_running >= m_maxRunning) return;
    m_running += 1;
  }
  executor->setWaitingToRun(false);
}

void TaskManager::slotNotExecuting(TaskExecutor* executor) {
  if (executor == nullptr) return;
  executor->setWaitingToRun(true);
  std::lock_guard lock(m_runMutex);
  if (m_running > 0) m_running -= 1;
}

void TaskManager::slotRunNext(TaskExecutor*) {
  if (m_shutDown) return;
  CAppLog::write(CAppLog::LOG_INFO, kTaskManagerSource, __LINE__, "TaskManager::slotRunNext",
                 "TaskManager::slotRunNext");
  {
    std::lock_guard lock(m_mutex);
    for (TaskExecutor* executor : m_executors) {
      TaskDataNotifier* task = executor->task();
      if (task == nullptr || task->state() != TaskDataNotifier::Queued) continue;
      const std::uint32_t state = task->transcodeState();
      if (state == corvel::CTranscodeResult::TRANSCODE_STATE_IDLE) {
        emit task->sigExcute();
        break;
      }
      if (state == corvel::CTranscodeResult::TRANSCODE_STATE_PAUSED) {
        emit task->sigResume();
        break;
      }
    }
  }
  CAppLog::write(CAppLog::LOG_INFO, kTaskManagerSource, __LINE__, "TaskManager::slotRunNext",
                 "TaskManager::slotRunNext end");
}

void TaskManager::slotTaskDelete(TaskExecutor* executor) {
  std::lock_guard lock(m_mutex);
  const qsizetype at = m_executors.indexOf(executor);
  if (at < 0) return;
  m_executors.removeAt(at);
  m_pendingLoads.removeAll(executor);
  // This runs inside the task's own sigDelete: the executor and its task go
  // once that call has returned.
  executor->deleteLater();
}

void TaskManager::slotChangePosition(TaskExecutor* executor, bool up) {
  std::lock_guard lock(m_mutex);
  const qsizetype at = m_executors.indexOf(executor);
  if (at < 0) return;
  const qsizetype other = up ? at - 1 : at + 1;
  if (other < 0 || other >= m_executors.size()) return;
  m_executors.swapItemsAt(at, other);
}

void TaskManager::slotTestCanRun(bool& canRun) {
  std::lock_guard lock(m_runMutex);
  canRun = m_running < m_maxRunning;
}

void TaskManager::shutdown() {
  m_shutDown = true;
  if (m_loader != nullptr) {
    m_loader->stop();
    m_loader->wait();
    // Through the thread's own lock: its last signal is ordered before the
    // deletion.
    m_loader->waitLoaded();
    m_loader.reset();
  }
  std::lock_guard lock(m_mutex);
  for (TaskExecutor* executor : m_executors) {
    executor->stop();
    disconnect(executor, nullptr, this, nullptr);
    if (TaskDataNotifier* task = executor->task()) disconnect(task, nullptr, executor, nullptr);
  }
}
