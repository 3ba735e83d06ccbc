// The task queue panel on scripted executor doubles: each double answers
// its task's requests directly (as the executor does, before the emit
// returns) and keeps a log of them; engine state and progress reports come
// from a QThread, as the engine's do. A list-file double serves restored
// tasks and records what the panel writes.
#pragma once

#include "CommonUi/customcontrols.h"
#include "Engine/taskdatanotifier.h"
#include "Engine/taskmanager.h"
#include "FakeClipObject.h"
#include "TaskQueue/taskqueue.h"
#include "TaskQueue/taskqueuelist.h"

#include <fendrel/TranscodeParam.h>
#include <fendrel/TranscodeResult.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QThread>
#include <QTest>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace queuetest {

using TS = corvel::CTranscodeResult;

// Answers one task's requests as scripted; every request is logged as
// "excute", "resume", "pause", "cancel", "delete", "up", "down", "canRun".
class ScriptedExecutor : public QObject {
  Q_OBJECT

 public:
  explicit ScriptedExecutor(TaskDataNotifier* task) : m_task(task) {
    task->attachResult(&result);
    connect(task, &TaskDataNotifier::sigExcute, this, &ScriptedExecutor::excute, Qt::DirectConnection);
    connect(task, &TaskDataNotifier::sigResume, this, &ScriptedExecutor::resume, Qt::DirectConnection);
    connect(task, &TaskDataNotifier::sigPause, this, &ScriptedExecutor::pause, Qt::DirectConnection);
    connect(task, &TaskDataNotifier::sigCancel, this, &ScriptedExecutor::cancel, Qt::DirectConnection);
    connect(task, &TaskDataNotifier::sigDelete, this, &ScriptedExecutor::release, Qt::DirectConnection);
    connect(task, &TaskDataNotifier::sigChangePosition, this, &ScriptedExecutor::changePosition,
            Qt::DirectConnection);
    connect(task, &TaskDataNotifier::sigTestCanRun, this, &ScriptedExecutor::testCanRun, Qt::DirectConnection);
  }
  ~ScriptedExecutor() override { m_task->attachResult(nullptr); }

  // The engine reports a state (and progress) from a thread of its own;
  // the queued report is then delivered on the GUI thread.
  void reportFromThread(TS::TRANSCODE_STATE state) {
    runOnEngineThread([this, state] {
      result.SetTranscodeState(state);
      m_task->applyTranscodeState();
    });
  }
  void progressFromThread(float percent, const QDateTime& estimatedEnd) {
    runOnEngineThread([this, percent, estimatedEnd] {
      result.SetTranscodeProgress(percent);
      m_task->setEndTime(estimatedEnd);
      emit m_task->sigProgressChange(m_task);
    });
  }

  corvel::CTranscodeResult result;
  bool startAnswer = false;   // sigExcute: the task starts now
  bool resumeAnswer = false;  // sigResume
  bool deleteAnswer = true;   // sigDelete
  bool canRunAnswer = true;   // sigTestCanRun
  QDateTime startTime = QDateTime(QDate(2026, 12, 15), QTime(8, 30, 5));
  QStringList calls;
  // Shared by the doubles of one test: the order in which tasks were asked
  // to start.
  QString name;
  QStringList* journal = nullptr;

 public slots:
  bool excute() {
    calls << QStringLiteral("excute");
    if (journal != nullptr) journal->append(name);
    m_task->setState(TaskDataNotifier::Queued);
    if (!startAnswer) return false;
    m_task->setStartTime(startTime);
    result.SetTranscodeState(TS::TRANSCODE_STATE_RUNNING);
    return true;
  }
  bool resume() {
    calls << QStringLiteral("resume");
    return resumeAnswer;
  }
  bool pause() {
    calls << QStringLiteral("pause");
    return true;
  }
  bool cancel() {
    calls << QStringLiteral("cancel");
    return true;
  }
  bool release() {
    calls << QStringLiteral("delete");
    return deleteAnswer;
  }
  void changePosition(bool up) { calls << (up ? QStringLiteral("up") : QStringLiteral("down")); }
  void testCanRun(bool& canRun) {
    calls << QStringLiteral("canRun");
    canRun = canRunAnswer;
  }

 private:
  // Runs the report on a QThread of its own and waits for it; the atomic
  // flag makes the thread's end visible to ThreadSanitizer (Qt's own wait
  // is not instrumented).
  template <typename F>
  void runOnEngineThread(F report) {
    std::atomic<bool> finished{false};
    std::unique_ptr<QThread> engine(QThread::create([&report, &finished] {
      report();
      finished.store(true, std::memory_order_release);
    }));
    engine->start();
    engine->wait();
    while (!finished.load(std::memory_order_acquire)) {
    }
    QCoreApplication::processEvents();
  }

  TaskDataNotifier* m_task;
};

// The job list as a double: Tasks by id with their two groups of keys.
class FakeListFile : public TaskQueueListFile {
 public:
  struct Task {
    QHash<QString, QString> input;
    QHash<QString, QString> output;
  };

  QList<TaskQueueRestoredTask> load() override { return restored; }
  QString taskValue(const QString& id, bool input, const QString& key, const QString& attribute) const override {
    const auto found = tasks.find(id);
    if (found == tasks.end() || attribute != QLatin1String("value")) return {};
    return (input ? found->second.input : found->second.output).value(key);
  }
  void save(const QList<TaskQueueSavedRow>& rows) override { saved.append(rows); }

  QList<TaskQueueRestoredTask> restored;
  std::map<QString, Task> tasks;
  QList<QList<TaskQueueSavedRow>> saved;
};

inline TaskRecord makeRecord(std::uint32_t video, const QString& output, bool wav) {
  TaskRecord record;
  record.transcodeParam.video_format = video;
  record.transcodeParam.output_path = output.toStdWString();
  record.transcodeParam.audio_format = wav ? corvel::FORMAT_TYPE_BWF : corvel::FORMAT_NONE;
  if (wav) record.transcodeParam.audio_param = corvel::ParamBWF{1};
  record.mailClose = QString();
  return record;
}

// The panel over a task manager that only announces tasks, with tasks made
// by the test on fake clips. The panel goes before the tasks.
struct PanelRig {
  explicit PanelRig(std::unique_ptr<TaskQueueListFile> listFile = nullptr)
      : panel(std::make_unique<CTaskQueue>(nullptr, &manager, std::move(listFile))) {
    panel->resize(900, 300);
    panel->setFolderOpener([this](const QString& folder) { opened << folder; });
  }
  ~PanelRig() { panel.reset(); }

  struct Entry {
    TaskDataNotifier* task = nullptr;
    ScriptedExecutor* executor = nullptr;
  };

  // A new task on a clip at clipPath; the double scripted by script runs
  // before the task is announced.
  Entry add(const TaskRecord& record, const QString& clipPath = QStringLiteral("/cards/A/CLIP/A001C001.MXF"),
            const std::function<void(ScriptedExecutor&)>& script = {}) {
    clips.push_back(std::make_unique<FakeClipObject>(clipPath.toStdWString()));
    tasks.push_back(std::make_unique<TaskDataNotifier>(nullptr, &clips.back()->object, record));
    executors.push_back(std::make_unique<ScriptedExecutor>(tasks.back().get()));
    if (script) script(*executors.back());
    emit manager.sigTaskSubmited(tasks.back().get());
    return {tasks.back().get(), executors.back().get()};
  }

  // Selects the rows (in this order, as Ctrl+clicks would).
  void select(const QList<int>& rowsToSelect) {
    QTableWidget* table = panel->form().m_wiTable;
    table->clearSelection();
    for (int row : rowsToSelect) {
      table->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, CTaskQueue::ColumnCount - 1), true);
    }
  }
  QList<int> selectedRows() const {
    QList<int> out;
    for (const auto& range : panel->form().m_wiTable->selectedRanges()) {
      for (int row = range.topRow(); row <= range.bottomRow(); ++row) out << row;
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  TaskManager manager;
  std::vector<std::unique_ptr<FakeClipObject>> clips;
  std::vector<std::unique_ptr<TaskDataNotifier>> tasks;
  std::vector<std::unique_ptr<ScriptedExecutor>> executors;
  std::unique_ptr<CTaskQueue> panel;
  QStringList opened;
};

}  // namespace queuetest
