// The main window's task queue: the panel in its "Task Queue" dock with
// Ctrl+T, and the question before closing while a task is unfinished.
#include "CloseMailTests.h"

#include "GuiShots.h"
#include "QueueRig.h"
#include "Engine/TaskManager/taskmailer.h"
#include "cmainwindow.h"
#include "cmasterflow.h"

#include <QAction>

#include <mutex>

void MainWindowQueueTest::dockedQueueAndCloseQuestion() {
  FakeClipObject clip;
  // The clip, task and executor are declared before the window, so they outlive it even when a
  // failed check returns early.
  TaskDataNotifier task(nullptr, &clip.object,
                        queuetest::makeRecord(corvel::FORMAT_TYPE_DPX, QStringLiteral("/out/A_%07d.dpx"), false));
  queuetest::ScriptedExecutor executor(&task);
  auto window = std::make_unique<CMainWindow>();
  CTaskQueue* queue = window->taskQueue();
  QVERIFY(queue != nullptr);
  QCOMPARE(window->taskQueueDock()->widget(), queue);
  QCOMPARE(window->taskQueueDock()->windowTitle(), QString("Task Queue"));
  QCOMPARE(window->taskQueueDock()->toggleViewAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
  QCOMPARE(queue->panelId(), CTaskQueue::kPanelId);

  queue->slotTaskAdd(&task);
  // A running transcode makes the task count as unfinished, which is what brings up the question
  // on close.
  executor.result.SetTranscodeState(queuetest::TS::TRANSCODE_STATE_RUNNING);
  task.applyTranscodeState();
  QVERIFY(queue->ExistNotFinishedTask());
  window->show();

  guitest::BoxHook boxes;
  // Answers are used in the order pushed: the first close() is refused and leaves the window open,
  // the second is accepted. Each attempt asks once, hence one run and then two.
  boxes.push(guitest::BoxHook::Answer::Reject);
  boxes.push(guitest::BoxHook::Answer::Accept);
  QVERIFY(!window->close());
  QVERIFY(window->isVisible());
  QCOMPARE(boxes.runs().size(), std::size_t(1));
  QCOMPARE(boxes.runs().at(0).title, QString("Confirmation"));
  QCOMPARE(boxes.runs().at(0).text, QString("The task is not complete. If you exit now, you can not resume from the "
                                            "current point.\nAre you sure to exit?"));
  QVERIFY(window->close());
  QVERIFY(!window->isVisible());
  QCOMPARE(boxes.runs().size(), std::size_t(2));
  // Destroys the window while the box hook is still in place; left to scope exit, the hook would
  // go first.
  window.reset();
}

void MainWindowQueueTest::shutdownClosesTheQueueFirst() {
  FakeClipObject clip;
  TaskRecord record = queuetest::makeRecord(corvel::FORMAT_TYPE_DPX, QStringLiteral("/out/A_%07d.dpx"), false);
  record.mailClose = QStringLiteral("a@x.org;");
  TaskDataNotifier task(nullptr, &clip.object, record);
  queuetest::ScriptedExecutor executor(&task);
  std::mutex lock;
  QStringList sent;
  TaskMailer mailer;
  // The sender locks around its append and the final check locks too, so the list stays consistent
  // if mails are sent from another thread.
  mailer.setSender([&](const TaskMail& mail) {
    std::lock_guard guard(lock);
    sent << mail.recipients + QStringLiteral("|") + mail.subject;
  });
  task.setMailer(&mailer);
  auto window = std::make_unique<CMainWindow>();
  window->taskQueue()->slotTaskAdd(&task);
  CMasterFlow::createInstance()->setMainWindow(window.get());
  // The check follows at once, without waiting or running an event loop, so the mail must have
  // reached the sender before this call returns. No state was set on the task, so it still counts
  // as unfinished.
  CMasterFlow::destroyInstance();
  // The close mail was handed over before the shutdown went on.
  std::lock_guard guard(lock);
  QCOMPARE(sent, QStringList{"a@x.org;|Quillmar Notification[APPLICATION CLOSE]"});
}
