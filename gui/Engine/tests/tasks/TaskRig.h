// A task manager on the driven host with a recording mail sender, and the
// clips its tasks run on.
#pragma once

#include "Engine/TaskManager/taskexecutor.h"
#include "Engine/taskmanager.h"
#include "TaskFakes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <memory>
#include <vector>

namespace taskfakes {

class TaskRig {
 public:
  TaskRig() {
    manager = std::make_unique<TaskManager>();
    manager->setLocalHost(&host);
    manager->mailer().setSender(mails.sender());
    auto access = std::make_unique<FakeFolders>();
    folders = access.get();
    manager->setFolderAccess(std::move(access));
  }
  ~TaskRig() {
    manager.reset();
    for (std::size_t i = 0; i < host.made(); ++i) {
      if (DrivenTranscoder* t = host.transcoder(i)) t->joinAll();
    }
  }

  // A task over a new fake clip at path; null when the manager refuses.
  TaskDataNotifier* add(const TaskRecord& record, const QString& path = QStringLiteral("/cards/A/CLIP/A001C002.MXF")) {
    engineClips.push_back(std::make_unique<fakes::FakeClip>(path.toStdWString()));
    clips.push_back(makeClip(engineClips.back().get(), path));
    if (!manager->addTask(clips.back().get(), record, 0)) return nullptr;
    return manager->executors().last()->task();
  }
  TaskExecutor* executorOf(TaskDataNotifier* task) {
    for (TaskExecutor* e : manager->executors())
      if (e->task() == task) return e;
    return nullptr;
  }
  // Runs the queued slots (the manager's run-next) and deferred deletions.
  static void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  TaskHost host;
  MailRecorder mails;
  FakeFolders* folders = nullptr;
  std::vector<std::unique_ptr<fakes::FakeClip>> engineClips;
  std::vector<std::unique_ptr<CClipDataNotifier>> clips;
  std::unique_ptr<TaskManager> manager;
};

}  // namespace taskfakes
