// The export queue's owner: one TaskDataNotifier and one TaskExecutor per
// submitted or restored record, wired to each other and to the manager; one
// task runs at a time and, whenever a task stops running, the first waiting
// one starts on the GUI thread. Restored queued tasks get their clips looked
// for, each in the folder that holds it, by a loadtask thread before the main
// window is shown; a clip not found there fails its task, and once the
// thread is through the first task found starts.
#pragma once

#include "Engine/TaskManager/taskfolderaccess.h"
#include "Engine/taskdatanotifier.h"

#include <QList>
#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class CClipDataNotifier;
class TaskExecutor;
class TaskMailer;

namespace corvel {
class ILocalHost;
}

// Looks for the clips of the restored queued tasks, one after another.
class loadtask : public QThread {
  Q_OBJECT

 public:
  loadtask(QList<TaskExecutor*> pending, TaskFolderAccess* folders, std::chrono::milliseconds clipWait,
           QObject* parent = nullptr);
  ~loadtask() override;

  // Ends the current and later waits at once.
  void stop();
  // Blocks until the thread has gone through its list; true then.
  bool waitLoaded();

 signals:
  // Every clip was looked for (emitted on the thread, just before the
  // waiters of waitLoaded are woken).
  void sigLookedFor();

 protected:
  void run() override;

 private:
  QList<TaskExecutor*> m_pending;
  TaskFolderAccess* m_folders;
  std::chrono::milliseconds m_clipWait;
  std::mutex m_mutex;
  std::condition_variable m_waitCondition;
  bool m_stop = false;     // guarded by m_mutex
  bool m_loaded = false;   // guarded by m_mutex
  TaskDataNotifier* m_waitingOn = nullptr;  // guarded by m_mutex
};

class TaskManager : public QObject {
  Q_OBJECT

 public:
  explicit TaskManager(QObject* parent = nullptr);
  // Shuts down and deletes every executor (and so every task).
  ~TaskManager() override;

  void setLocalHost(corvel::ILocalHost* host) { m_host = host; }
  corvel::ILocalHost* localHost() const { return m_host; }
  // Where restored tasks look for their folders (CEngine in the program).
  void setFolderAccess(std::unique_ptr<TaskFolderAccess> folders);
  TaskMailer& mailer() { return *m_mailer; }
  // Tests shorten the wait for a restored task's silent folder.
  void setClipWait(std::chrono::milliseconds wait) { m_clipWait = wait; }

  // False (logged) without clip or host, for a trim record without
  // ParamTrim, or when the engine gives no transcoder.
  bool addTask(CClipDataNotifier* clip, const TaskRecord& record, int restoreCount);
  bool addTask(CClipDataNotifier* clip, TaskRecord* record, int restoreCount);
  // Stops the loader and every task (program exit).
  void shutdown();

  loadtask* loader() const { return m_loader.get(); }
  // The queue in order (a copy).
  QList<TaskExecutor*> executors() const;
  int running() const;

 signals:
  void sigTaskSubmited(TaskDataNotifier*);

 public slots:
  void slotTaskDelete(TaskExecutor* executor);
  void slotCanRun(TaskExecutor* executor);
  void slotNotExecuting(TaskExecutor* executor);
  void slotRunNext(TaskExecutor* executor);
  void slotChangePosition(TaskExecutor* executor, bool up);
  void slotTestCanRun(bool& canRun);

 private:
  QList<TaskExecutor*> m_executors;  // guarded by m_mutex
  corvel::ILocalHost* m_host = nullptr;
  int m_maxRunning = 1;
  int m_running = 0;  // guarded by m_runMutex
  // Recursive: a slot reached from the run-next scan on the GUI thread may
  // ask for the queue again.
  mutable std::recursive_mutex m_mutex;
  mutable std::mutex m_runMutex;
  QList<TaskExecutor*> m_pendingLoads;
  std::unique_ptr<loadtask> m_loader;
  std::unique_ptr<TaskFolderAccess> m_folders;
  std::unique_ptr<TaskMailer> m_mailer;
  std::chrono::milliseconds m_clipWait = TaskDataNotifier::kClipWaitTimeout;
  std::atomic<bool> m_shutDown{false};
};
