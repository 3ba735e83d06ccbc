// The main window's task queue: the panel docked as "Task Queue" (Ctrl+T),
// the start-up wait for the restored tasks' clips, and the question before
// closing while tasks are unfinished.
#include "cmainwindow.h"

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "Engine/cengine.h"
#include "Engine/taskmanager.h"
#include "TaskQueue/taskqueue.h"
#include "TaskQueue/taskqueuelist.h"
#include "cmasterflow.h"

#include <QCoreApplication>

void CMainWindow::buildTaskQueue() {
  CMasterFlow* flow = CMasterFlow::instance();
  CEngine* engine = flow != nullptr ? flow->engine() : nullptr;
  TaskManager* manager = engine != nullptr ? engine->taskManager() : nullptr;
  // Built without a parent; the dock takes it.
  m_taskQueue = new CTaskQueue(nullptr, manager, makeTaskQueueListFile());
  m_taskQueueDock = addDock(m_taskQueue, QStringLiteral("Task Queue"), Qt::BottomDockWidgetArea, CTaskQueue::kPanelId,
                            QKeySequence(QStringLiteral("Ctrl+T")));
  // The window is shown only once every restored task's clip has been
  // looked for (the loader gives up on a silent folder by itself).
  if (manager != nullptr) {
    if (loadtask* loader = manager->loader()) {
      while (!loader->waitLoaded()) {
      }
    }
  }
}

bool CMainWindow::confirmCloseWithTasks() {
  if (m_taskQueue == nullptr || !m_taskQueue->ExistNotFinishedTask()) return true;
  CCustomMessageBox box(this);
  return box.question(QCoreApplication::translate("CMainWindow", "Confirmation"),
                      QCoreApplication::translate("CMainWindow",
                                                  "The task is not complete. If you exit now, you can not resume "
                                                  "from the current point.") +
                          QStringLiteral("\n") + QCoreApplication::translate("CMainWindow", "Are you sure to exit?")) == 1;
}
