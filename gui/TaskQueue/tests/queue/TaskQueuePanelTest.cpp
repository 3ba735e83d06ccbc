// The task queue panel on scripted executor doubles: which buttons each
// state offers and what each command asks of the tasks; Up and Down; the
// row texts of new and restored tasks; engine reports from threads; the
// folder opener; and the restore's rows on their own Tasks.
#include "QueueRig.h"
#include "QueueTests.h"

#include "CommonUi/customcontrols.h"
#include "GuiShots.h"
#include "TaskFakes.h"

#include <fendrel/Structure.h>

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

using queuetest::FakeListFile;
using queuetest::PanelRig;
using queuetest::ScriptedExecutor;
using queuetest::TS;
using queuetest::makeRecord;

namespace {

// Formats a time as the table's time columns show it, so a task's QDateTime can be compared with a
// cell's text. The date is dropped: 15 December 2026, 08:30:05 gives "08:30:05".
QString clockOf(const QDateTime& time) { return time.toString(QStringLiteral("hh:mm:ss")); }

// The engine's state without a thread (set-up before the row is looked at).
void putInState(PanelRig::Entry entry, int transcode, int taskState) {
  // Zero stands for no engine report: the result keeps its initial state and the task is not told
  // anything. Other values go into the result first, because applyTranscodeState takes no argument
  // and the new state has to be there before the call.
  if (transcode != 0) {
    entry.executor->result.SetTranscodeState(static_cast<TS::TRANSCODE_STATE>(transcode));
    entry.task->applyTranscodeState();
  }
  // Comes last so that an explicit state wins over the one mapped from the engine; a negative
  // value keeps the mapping. With (0, 5) the task state alone changes, with (4, -1) it follows the
  // engine's report.
  if (taskState >= 0) entry.task->setState(static_cast<std::uint32_t>(taskState));
}

// The plain task for tests that don't look at the output: no WAV part, so audio_format is
// FORMAT_NONE.
TaskRecord dpxRecord() { return makeRecord(corvel::FORMAT_TYPE_DPX, QStringLiteral("/out/A001_%07d.dpx"), false); }

// A task manager on the driven host of the task core's tests, so that the
// restored records are really handed over (and a trim record without trim
// parameters refused), with the panel over a list-file double.
struct RestoreRig {
  // folders: where restored tasks look for their clips (none: nowhere).
  explicit RestoreRig(std::unique_ptr<FakeListFile> file, std::unique_ptr<TaskFolderAccess> folders = nullptr)
      : list(file.get()) {
    // Host and folder access have to be in place before the panel is built: the panel's
    // constructor already reads the list and hands the records to the manager, so the tests find
    // the rows as soon as the rig exists.
    manager.setLocalHost(&host);
    if (folders != nullptr) manager.setFolderAccess(std::move(folders));
    // Moving empties file, which is why list was taken from it in the initializer list. From here
    // on the double belongs to the panel.
    panel = std::make_unique<CTaskQueue>(nullptr, &manager, std::move(file));
  }
  // The panel works on a pointer to manager and so has to go first. As the last member it would be
  // destroyed first anyway; the reset keeps that true if the members are reordered.
  ~RestoreRig() { panel.reset(); }

  // Declared before manager, which is given its address, so that the host is destroyed after it.
  taskfakes::TaskHost host;
  TaskManager manager;
  FakeListFile* list;
  std::unique_ptr<CTaskQueue> panel;
};

// Builds one entry of the saved list. Its id has to match a key in FakeListFile::tasks, since
// taskValue returns an empty string for an unknown id and the row would then get no texts.
TaskQueueRestoredTask restoredRecord(const QString& id, std::uint32_t video, const QString& state,
                                     const QString& clipPath) {
  TaskQueueRestoredTask entry;
  entry.id = id;
  // The output path and WAV setting stay empty on purpose: a restored row takes its output name
  // and audio format from the list's Task, which restoredRowsReadTheirOwnTask checks.
  entry.record = makeRecord(video, QString(), false);
  entry.record.stateText = state;
  entry.record.clipPath = clipPath;
  entry.record.restored = true;
  // ProRes gets a video parameter here and other formats get none. That is what makes a
  // FORMAT_TYPE_MXF record one that the manager refuses.
  if (video == corvel::FORMAT_TYPE_PRORES) entry.record.transcodeParam.video_param = corvel::ParamProres{};
  return entry;
}

}  // namespace

// With no row to select, the commands that work on a selection are off, while Abort All and Clear
// List stay on and have to cope with an empty table themselves.
void TaskQueuePanelThreadedTest::emptyTable() {
  PanelRig rig;
  Ui_CTaskQueue& ui = rig.panel->form();
  QCOMPARE(ui.m_wiTable->columnCount(), 12);
  QCOMPARE(ui.m_wiTable->horizontalHeaderItem(11)->text(), QString("Target"));
  for (CustomButton* off : {ui.m_btnRun, ui.m_btnPause, ui.m_btnAbort, ui.m_btnUp, ui.m_btnDown}) {
    QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
  }
  QVERIFY(ui.m_btnAbortAll->isEnabled());
  QVERIFY(ui.m_btnClear->isEnabled());
  // No answer is pushed, because no box is expected: with nothing to abort or clear, neither click
  // may ask a question, and runs() has to stay empty.
  guitest::BoxHook boxes;
  ui.m_btnAbortAll->click();
  ui.m_btnClear->click();
  QVERIFY(boxes.runs().empty());
  // Checked again after the clicks: a command that found nothing to do must not leave the buttons
  // in another state.
  QVERIFY(!ui.m_btnRun->isEnabled());
  QVERIFY(ui.m_btnAbortAll->isEnabled());
  QVERIFY(!rig.panel->ExistNotFinishedTask());
}

// Each row gives the two inputs of putInState and the executor's canRun answer, then the expected
// Run, Pause and Abort buttons. The last column is no button but the expected answer of
// ExistNotFinishedTask.
void TaskQueuePanelThreadedTest::buttonsFollowStates_data() {
  QTest::addColumn<int>("transcode");
  QTest::addColumn<int>("taskState");  // -1: as the engine state maps it
  QTest::addColumn<bool>("canRun");
  QTest::addColumn<bool>("run");
  QTest::addColumn<bool>("pause");
  QTest::addColumn<bool>("abort");
  QTest::addColumn<bool>("unfinished");
  // A waiting task doesn't count as unfinished, though it can be paused and aborted. The same task
  // marked paused does count, as the rows with task state 1 show.
  QTest::newRow("waiting, none runs") << 0 << -1 << true << true << true << true << false;
  // The executor's canRun answer is the one difference from the row above, and it takes away Run
  // alone: a task can be paused or aborted while it waits for another.
  QTest::newRow("waiting, another runs") << 0 << -1 << false << false << true << true << false;
  QTest::newRow("marked paused, none runs") << 0 << 1 << true << true << false << true << true;
  QTest::newRow("marked paused, another runs") << 0 << 1 << false << false << false << true << true;
  // Run stays on although canRun is false. Resuming a task that the engine has paused doesn't
  // depend on that answer, unlike starting a waiting or marked one.
  QTest::newRow("paused in the engine, another runs") << 4 << -1 << false << true << false << true << true;
  QTest::newRow("running") << 1 << -1 << false << false << true << true << true;
  QTest::newRow("pausing") << 2 << -1 << false << false << false << true << true;
  // Nothing more can be asked of a task that is being aborted, yet it counts as unfinished until
  // the engine reports its end.
  QTest::newRow("aborting") << 3 << -1 << true << false << false << false << true;
  QTest::newRow("aborted") << 5 << -1 << true << false << false << false << false;
  QTest::newRow("succeeded") << 6 << -1 << true << false << false << false << false;
  QTest::newRow("failed") << 7 << -1 << true << false << false << false << false;
  // In the last three rows the engine state stays 0, so the task state alone has to switch the
  // buttons off. canRun is true, which shows that Run is off because of the state and not because
  // of the executor's answer.
  QTest::newRow("waiting task aborted") << 0 << 5 << true << false << false << false << false;
  QTest::newRow("error before the start") << 0 << 6 << true << false << false << false << false;
  QTest::newRow("clip missing") << 0 << 8 << true << false << false << false << false;
}

void TaskQueuePanelThreadedTest::buttonsFollowStates() {
  QFETCH(int, transcode);
  QFETCH(int, taskState);
  QFETCH(bool, canRun);
  QFETCH(bool, run);
  QFETCH(bool, pause);
  QFETCH(bool, abort);
  QFETCH(bool, unfinished);
  PanelRig rig;
  const PanelRig::Entry entry = rig.add(dpxRecord());
  // Set before the row is selected, because the button states read below have to rest on this
  // answer.
  entry.executor->canRunAnswer = canRun;
  putInState(entry, transcode, taskState);
  // Selected last, after the state is set, so the buttons are worked out for the final state and
  // not for the one the task had when it was added.
  rig.select({0});
  Ui_CTaskQueue& ui = rig.panel->form();
  QCOMPARE(ui.m_btnRun->isEnabled(), run);
  QCOMPARE(ui.m_btnPause->isEnabled(), pause);
  QCOMPARE(ui.m_btnAbort->isEnabled(), abort);
  QVERIFY(ui.m_btnAbortAll->isEnabled());
  QVERIFY(ui.m_btnClear->isEnabled());
  // One row is top and bottom at once.
  QVERIFY(!ui.m_btnUp->isEnabled());
  QVERIFY(!ui.m_btnDown->isEnabled());
  QCOMPARE(rig.panel->ExistNotFinishedTask(), unfinished);
}

void TaskQueuePanelThreadedTest::karP6TasksCannotPause() {
  PanelRig rig;
  fakes::FakeStructure reader(L"/media/karp6", CTaskQueue::kKarP6StructureType);
  fakes::FakeStructure folder(L"/media/disk", 1);
  const PanelRig::Entry onReader = rig.add(dpxRecord());
  // clips.back() is the clip of the task just added, so its owner has to be set before the next
  // add puts another clip at the end.
  rig.clips.back()->clip.owner = &reader;
  const PanelRig::Entry onDisk = rig.add(dpxRecord());
  rig.clips.back()->clip.owner = &folder;
  // The answer depends on the structure type of the clip's owner, not on the clip's path: both
  // clips have the same default path here. A null clip counts as not on the reader.
  QVERIFY(rig.panel->isOnKARP6(onReader.task->clip()));
  QVERIFY(!rig.panel->isOnKARP6(onDisk.task->clip()));
  QVERIFY(!rig.panel->isOnKARP6(nullptr));

  Ui_CTaskQueue& ui = rig.panel->form();
  rig.select({0});
  // A selection made up of reader tasks alone can't be paused, but aborting it is still offered.
  QVERIFY(!ui.m_btnPause->isEnabled());
  QVERIFY(ui.m_btnAbort->isEnabled());
  rig.select({0, 1});
  // One task that can be paused is enough to switch the button on for a mixed selection. The
  // command itself then has to pass over the reader's task, which the states below check.
  QVERIFY(ui.m_btnPause->isEnabled());
  ui.m_btnPause->click();
  QCOMPARE(onReader.task->state(), std::uint32_t(TaskDataNotifier::Queued));
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColStatus), QString("Queued"));
  QCOMPARE(onDisk.task->state(), std::uint32_t(TaskDataNotifier::Paused));
  QCOMPARE(rig.panel->cellText(1, CTaskQueue::ColStatus), QString("Paused"));
}

void TaskQueuePanelThreadedTest::runStartsTheTopmostAndQueuesTheRest() {
  PanelRig rig;
  QStringList journal;
  const PanelRig::Entry upper = rig.add(dpxRecord());
  const PanelRig::Entry lower = rig.add(dpxRecord());
  // The entries are copied in this loop, but they hold pointers, so the names and the journal
  // reach the real executors. Both write into one journal, which gives the order across tasks that
  // the separate calls lists can't show.
  for (auto [entry, name] : {std::pair{upper, "upper"}, std::pair{lower, "lower"}}) {
    entry.executor->name = QLatin1String(name);
    entry.executor->journal = &journal;
  }
  // The lower task keeps startAnswer false. It is asked all the same, refuses, and stays in the
  // Queued state that the double's excute puts it into.
  upper.executor->startAnswer = true;
  // The lower row selected first: the upper one is still asked first.
  rig.select({1, 0});
  Ui_CTaskQueue& ui = rig.panel->form();
  QVERIFY(ui.m_btnRun->isEnabled());
  const QTime before = QTime::currentTime();
  ui.m_btnRun->click();
  QCOMPARE(journal, (QStringList{"upper", "lower"}));
  const QTime shown = QTime::fromString(rig.panel->cellText(0, CTaskQueue::ColStartTime), QStringLiteral("hh:mm:ss"));
  QVERIFY(shown.isValid());
  // The cell shows the time of the click, not the fixed 08:30:05 that the double writes into the
  // task as its start time. The two seconds allow for a slow run.
  QVERIFY(qAbs(shown.secsTo(before)) <= 2);
  QCOMPARE(rig.panel->cellText(1, CTaskQueue::ColStatus), QString("Queued"));
  QCOMPARE(lower.task->state(), std::uint32_t(TaskDataNotifier::Queued));

  // A refused start of a task in error leaves its status alone.
  rig.panel->form().m_wiTable->item(1, CTaskQueue::ColStatus)->setText(QStringLiteral("Error"));
  // The double's excute sets a task to Queued, so finding Error again below also shows that the
  // panel doesn't leave a failed task in that state.
  lower.task->setState(TaskDataNotifier::Error);
  rig.select({1});
  // Calls the slot directly, because click() does nothing on a disabled button and the slot has to
  // cope with such a task by itself.
  rig.panel->slotRunBtn();
  QCOMPARE(rig.panel->cellText(1, CTaskQueue::ColStatus), QString("Error"));
  QCOMPARE(lower.task->state(), std::uint32_t(TaskDataNotifier::Error));
}

void TaskQueuePanelThreadedTest::runResumesAPausedTask() {
  PanelRig rig;
  const PanelRig::Entry entry = rig.add(dpxRecord());
  // Set before the resume so the two cases can be told apart: a resumed task shows its own start
  // time, 07:01:02, while a fresh start shows the time of the click.
  entry.task->setStartTime(QDateTime(QDate(2026, 12, 15), QTime(7, 1, 2)));
  putInState(entry, TS::TRANSCODE_STATE_PAUSED, -1);
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColStatus), QString("Paused"));
  rig.select({0});
  entry.executor->resumeAnswer = true;
  rig.panel->form().m_btnRun->click();
  QCOMPARE(entry.executor->calls.count("resume"), 1);
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColStartTime), QString("07:01:02"));
  entry.executor->resumeAnswer = false;
  // The double's resume changes no state, so the engine still counts as paused and Run asks for a
  // resume a second time. When that is refused, the row goes back to "Queued".
  rig.panel->slotRunBtn();
  QCOMPARE(entry.executor->calls.count("resume"), 2);
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColStatus), QString("Queued"));
}

void TaskQueuePanelThreadedTest::pauseAndAbortWaitingTasks() {
  PanelRig rig;
  const PanelRig::Entry waiting = rig.add(dpxRecord());
  const PanelRig::Entry running = rig.add(dpxRecord());
  putInState(running, TS::TRANSCODE_STATE_RUNNING, -1);
  Ui_CTaskQueue& ui = rig.panel->form();

  // Pause on a waiting task: no engine action; Run puts it back.
  rig.select({0});
  ui.m_btnPause->click();
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColStatus), QString("Paused"));
  QCOMPARE(waiting.task->state(), std::uint32_t(TaskDataNotifier::Paused));
  // The engine knows nothing of a task that hasn't started, so the pause is kept in the panel and
  // the task's state alone.
  QVERIFY(!waiting.executor->calls.contains("pause"));
  ui.m_btnRun->click();
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColStatus), QString("Queued"));
  QCOMPARE(waiting.task->state(), std::uint32_t(TaskDataNotifier::Queued));

  // Pause on a running task asks the engine.
  rig.select({1});
  ui.m_btnPause->click();
  // The double logs the request but reports no new state, so the row's text isn't checked here.
  // How the text follows the engine's reports is tested in stateAndProgressFromEngineThreads.
  QCOMPARE(running.executor->calls.count("pause"), 1);

  // Abort, confirmed: the running task is cancelled in the engine, the
  // waiting one ends at once.
  guitest::BoxHook boxes;
  // The answer has to be pushed before the click, because the question box opens and closes inside
  // it.
  boxes.push(guitest::BoxHook::Answer::Accept);
  rig.select({0, 1});
  ui.m_btnAbort->click();
  QCOMPARE(boxes.runs().size(), std::size_t(1));
  QCOMPARE(boxes.runs().at(0).title, QString("Confirmation"));
  QCOMPARE(boxes.runs().at(0).text, QString("Are you sure to abort the task(s)?"));
  QCOMPARE(running.executor->calls.count("cancel"), 1);
  QVERIFY(!waiting.executor->calls.contains("cancel"));
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColStatus), QString("Aborted"));
  QCOMPARE(waiting.task->state(), std::uint32_t(TaskDataNotifier::Aborted));
  // The record's text has to change along with the state, since the record is part of what is
  // saved for each row when the queue closes.
  QCOMPARE(waiting.task->record().stateText, QString("Aborted"));
  // No engine report will ever bring an end time for a task that never started, so the abort has
  // to set one itself, and the cell has to show that same time.
  QVERIFY(waiting.task->endTime().isValid());
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColEndTime), clockOf(waiting.task->endTime()));
}

void TaskQueuePanelThreadedTest::declinedQuestionsChangeNothing() {
  PanelRig rig;
  const PanelRig::Entry waiting = rig.add(dpxRecord());
  const PanelRig::Entry running = rig.add(dpxRecord());
  putInState(running, TS::TRANSCODE_STATE_RUNNING, -1);
  // Takes all 24 texts, two rows of twelve columns, so that a change in a column nobody thought of
  // is noticed too.
  QStringList before;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < CTaskQueue::ColumnCount; ++column) before << rig.panel->cellText(row, column);
  }
  guitest::BoxHook boxes;
  // One rejection for each question, used in the order of the clicks: first Abort, then Abort All.
  boxes.push(guitest::BoxHook::Answer::Reject);
  boxes.push(guitest::BoxHook::Answer::Reject);
  rig.select({0, 1});
  rig.panel->form().m_btnAbort->click();
  rig.panel->form().m_btnAbortAll->click();
  QCOMPARE(boxes.runs().size(), std::size_t(2));
  QCOMPARE(boxes.runs().at(1).text, QString("Are you sure to abort all tasks?"));
  QStringList after;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < CTaskQueue::ColumnCount; ++column) after << rig.panel->cellText(row, column);
  }
  QCOMPARE(after, before);
  // Equal texts alone wouldn't be enough: a cancel already sent to the engine would show in the
  // table later, with its report. So the logs and the task states are checked as well.
  QVERIFY(!waiting.executor->calls.contains("cancel"));
  QVERIFY(!running.executor->calls.contains("cancel"));
  QCOMPARE(waiting.task->state(), std::uint32_t(TaskDataNotifier::Queued));
  QCOMPARE(running.task->state(), std::uint32_t(TaskDataNotifier::Running));
}

void TaskQueuePanelThreadedTest::abortAllAndClearList() {
  PanelRig rig;
  // The order of the adds fixes the IDs that are compared at the end: running is 1, waiting 2,
  // succeeded 3, failedKept 4, endedBefore 5 and missing 6.
  const PanelRig::Entry running = rig.add(dpxRecord());
  putInState(running, TS::TRANSCODE_STATE_RUNNING, -1);
  const PanelRig::Entry waiting = rig.add(dpxRecord());
  const PanelRig::Entry succeeded = rig.add(dpxRecord());
  putInState(succeeded, TS::TRANSCODE_STATE_FINISHED, -1);
  const PanelRig::Entry failedKept = rig.add(dpxRecord());
  putInState(failedKept, TS::TRANSCODE_STATE_ERROR, -1);
  // This executor refuses to be deleted, so Clear List has to keep the row even though the task
  // has ended.
  failedKept.executor->deleteAnswer = false;
  const PanelRig::Entry endedBefore = rig.add(dpxRecord());  // idle, State not "Queued"
  // Changes the text in the record and nothing else. The task state is still Queued, so this row
  // can be told from a waiting one by its text alone.
  endedBefore.task->setStateText(QStringLiteral("Error"));
  const PanelRig::Entry missing = rig.add(dpxRecord());  // still looking for its clip
  putInState(missing, 0, TaskDataNotifier::NoInput);

  guitest::BoxHook boxes;
  boxes.push(guitest::BoxHook::Answer::Accept);
  rig.panel->form().m_btnAbortAll->click();
  QCOMPARE(boxes.runs().size(), std::size_t(1));
  // Abort All asks all six executors to cancel, the ended ones too, and each exactly once. It
  // differs from Abort, which sends no cancel to a waiting task.
  for (const auto& executor : rig.executors) QCOMPARE(executor->calls.count("cancel"), 1);
  QCOMPARE(waiting.task->state(), std::uint32_t(TaskDataNotifier::Aborted));
  QCOMPARE(rig.panel->cellText(1, CTaskQueue::ColStatus), QString("Aborted"));
  // A task still looking for its clip is not aborted: it keeps its state, and its row still says
  // "Queued".
  QCOMPARE(missing.task->state(), std::uint32_t(TaskDataNotifier::NoInput));
  QCOMPARE(rig.panel->cellText(5, CTaskQueue::ColStatus), QString("Queued"));

  rig.panel->form().m_btnClear->click();
  QStringList ids;
  for (int row = 0; row < rig.panel->form().m_wiTable->rowCount(); ++row) {
    ids << rig.panel->cellText(row, CTaskQueue::ColId);
  }
  // Three rows stay. Task 1 was asked to cancel but the engine has not reported its end, task 4
  // refused the delete, and task 6 still waits for its clip. Tasks 2, 3 and 5 are gone.
  QCOMPARE(ids, (QStringList{"1", "4", "6"}));
  QCOMPARE(rig.panel->rows().size(), 3);
  // The panel's own list has to shrink in step with the table. Row 1 now shows ID 4 and has to
  // lead to that task, or later commands would reach the wrong one.
  QCOMPARE(rig.panel->rows().at(1)->taskNotifier(), failedKept.task);
  // Rows that are not ended must not even be asked for a delete, whereas failedKept below is asked
  // once and refuses.
  QVERIFY(!running.executor->calls.contains("delete"));
  QVERIFY(!missing.executor->calls.contains("delete"));
  for (const auto& gone : {waiting, succeeded, endedBefore, failedKept}) QCOMPARE(gone.executor->calls.count("delete"), 1);
}

void TaskQueuePanelThreadedTest::upAndDown() {
  PanelRig rig;
  std::vector<PanelRig::Entry> entries;
  // The IDs follow the order of adding, so entries[i] is the task with ID i + 1.
  for (int i = 0; i < 4; ++i) entries.push_back(rig.add(dpxRecord()));
  Ui_CTaskQueue& ui = rig.panel->form();
  const auto ids = [&] {
    QStringList out;
    for (int row = 0; row < ui.m_wiTable->rowCount(); ++row) out << rig.panel->cellText(row, CTaskQueue::ColId);
    return out;
  };

  struct Case {
    QList<int> selected;
    bool up;
    bool down;
  };
  // Up is off when the selected rows already fill the top without a gap, and Down likewise at the
  // bottom. With {0, 3} both are on, because row 3 can still go up and row 0 down. With all four
  // rows selected nothing can move.
  for (const Case& c : {Case{{0, 1}, false, true}, Case{{2, 3}, true, false}, Case{{1}, true, true},
                        Case{{0, 3}, true, true}, Case{{0, 1, 2, 3}, false, false}}) {
    rig.select(c.selected);
    QCOMPARE(ui.m_btnUp->isEnabled(), c.up);
    QCOMPARE(ui.m_btnDown->isEnabled(), c.down);
  }

  // Rows 0 and 2 of four, Up: row 0 stays, row 2 moves to 1 with its ID.
  rig.select({0, 2});
  ui.m_btnUp->click();
  QCOMPARE(ids(), (QStringList{"1", "3", "2", "4"}));
  QCOMPARE(rig.selectedRows(), (QList<int>{0, 1}));
  // entries[2] is ID 3, the one that moved up. ID 2, which it passed, is not told, and neither is
  // the selected ID 1, which had no room to move.
  QCOMPARE(entries[2].executor->calls.count("up"), 1);
  for (int i : {0, 1, 3}) QVERIFY(!entries[i].executor->calls.contains("up"));
  // Commands find their task through rows(), so this list has to be swapped together with the
  // table's cells.
  QCOMPARE(rig.panel->rows().at(1)->taskNotifier(), entries[2].task);
  QCOMPARE(rig.panel->rows().at(2)->taskNotifier(), entries[1].task);
  // The selection went along with the rows and is now {0, 1}, packed at the top, so there is
  // nothing left to move up.
  QVERIFY(!ui.m_btnUp->isEnabled());

  // Rows 1 and 3, Down: the last row stays, row 1 moves to 2.
  rig.select({1, 3});
  ui.m_btnDown->click();
  // The order was 1, 3, 2, 4. Row 1 held ID 3, which changes places with ID 2; ID 4 is at the
  // bottom already. That restores 1, 2, 3, 4.
  QCOMPARE(ids(), (QStringList{"1", "2", "3", "4"}));
  QCOMPARE(rig.selectedRows(), (QList<int>{2, 3}));
  QCOMPARE(entries[2].executor->calls.count("down"), 1);
  QCOMPARE(rig.panel->rows().at(2)->taskNotifier(), entries[2].task);
  QVERIFY(!ui.m_btnDown->isEnabled());

  // Two rows together move as one block.
  rig.select({0, 1});
  ui.m_btnDown->click();
  // Moving the lower row first gives 1, 3, 2, 4 and then 3, 1, 2, 4, so the pair keeps its order
  // and ID 3 passes both. Starting with the upper row would make the two selected rows change
  // places with each other.
  QCOMPARE(ids(), (QStringList{"3", "1", "2", "4"}));
  QCOMPARE(rig.selectedRows(), (QList<int>{1, 2}));
}

void TaskQueuePanelThreadedTest::ctrlArrowMovesTheCurrentRow() {
  PanelRig rig;
  for (int i = 0; i < 3; ++i) rig.add(dpxRecord());
  QTableWidget* table = rig.panel->form().m_wiTable;
  rig.panel->show();
  table->setFocus();
  // The current cell and the selection are separate things in Qt, so both are put on row 0 before
  // the keys are sent.
  table->setCurrentCell(0, 0);
  rig.select({0});
  QTest::keyClick(table, Qt::Key_Down, Qt::ControlModifier);
  QCOMPARE(table->currentRow(), 1);
  // In a view with extended selection, Ctrl with an arrow moves the current cell and leaves the
  // selection behind. This check therefore tests that the panel takes the selection along.
  QCOMPARE(rig.selectedRows(), (QList<int>{1}));
  QTest::keyClick(table, Qt::Key_Down, Qt::ControlModifier);
  QCOMPARE(rig.selectedRows(), (QList<int>{2}));
  QTest::keyClick(table, Qt::Key_Up, Qt::ControlModifier);
  QCOMPARE(rig.selectedRows(), (QList<int>{1}));
}

void TaskQueuePanelThreadedTest::outputAndTargetTexts_data() {
  QTest::addColumn<int>("video");
  QTest::addColumn<QString>("output");
  QTest::addColumn<bool>("wav");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QString>("target");
  // Cast to int to fit the column's type; outputAndTargetTexts casts it back to an unsigned 32-bit
  // value.
  const int none = static_cast<int>(corvel::FORMAT_NONE);
  // The WAV name is the output name up to the "%", without the underscore before it:
  // "A001_%07d.dpx" gives "A001.wav". TIFF follows the same rule.
  QTest::newRow("DPX+WAV") << 1 << "/out/A001_%07d.dpx" << true << "A001_%07d.dpx+A001.wav" << "DPX+WAV";
  QTest::newRow("DPX") << 1 << "/out/A001_%07d.dpx" << false << "A001_%07d.dpx" << "DPX";
  QTest::newRow("TIFF+WAV") << 2 << "/out/T_%07d.tif" << true << "T_%07d.tif+T.wav" << "TIFF+WAV";
  // Without a "%" there is nowhere to cut, so the whole name is kept and ".wav" is added after its
  // extension.
  QTest::newRow("OpenEXR+WAV, no %") << 3 << "/out/E.exr" << true << "E.exr+E.exr.wav" << "OpenEXR+WAV";
  // Cut at the "%" as well, but here the underscore stays, giving "D_.wav". The RAW row below does
  // the same, so the rule can't be shared with DPX as it is.
  QTest::newRow("DNXHD+WAV") << 4 << "/out/D_%07d.mxf" << true << "D_%07d.mxf+D_.wav" << "DNXHD+WAV";
  // ProRes replaces the extension: "B002.mov" gives "B002.wav", not "B002.mov.wav".
  QTest::newRow("ProRes+WAV") << 5 << "/out/B002.mov" << true << "B002.mov+B002.wav" << "ProRes+WAV";
  QTest::newRow("ProRes") << 5 << "/out/B002.mov" << false << "B002.mov" << "ProRes";
  // WAV is asked for but shown neither in the name nor in the target. The same holds for the Helvo
  // and CSV rows.
  QTest::newRow("Vesp with WAV") << 6 << "/out/V.mxf" << true << "V.mxf" << "Vesp";
  QTest::newRow("Helvo") << 7 << "/out/H.mxf" << true << "H.mxf" << "Helvo";
  QTest::newRow("Helvo, parallel encoder") << 8 << "/out/H.mxf" << false << "H.mxf" << "Helvo (Tavrin)";
  QTest::newRow("RAW+WAV") << 0x10000 << "/out/R_%07d.mxf" << true << "R_%07d.mxf+R_.wav" << "RAW+WAV";
  QTest::newRow("CSV") << 0x20000 << "/out/meta.csv" << true << "meta.csv" << "CSV";
  // With audio alone the name comes from the input clip, A001C001.MXF, and the task's own output
  // path isn't shown.
  QTest::newRow("WAV only") << none << "/out/x" << true << "A001C001.wav" << "WAV";
  // Formats without a known name still show the last part of the output path, and "unknown" as
  // their target. The two rows below add format 0 and an unlisted number, where the WAV part is
  // dropped too.
  QTest::newRow("nothing") << none << "/out/x" << false << "x" << "unknown";
  QTest::newRow("format 0") << 0 << "/out/z.bin" << true << "z.bin" << "unknown";
  QTest::newRow("another format") << 99 << "/out/z.bin" << true << "z.bin" << "unknown";
}

void TaskQueuePanelThreadedTest::outputAndTargetTexts() {
  QFETCH(int, video);
  QFETCH(QString, output);
  QFETCH(bool, wav);
  QFETCH(QString, shown);
  QFETCH(QString, target);
  PanelRig rig;
  rig.add(makeRecord(static_cast<std::uint32_t>(video), output, wav));
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColInput), QString("A001C001.MXF"));
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColOutput), shown);
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColTarget), target);

  // A trim without WAV shows its source's format.
  if (video == 0x10000 && wav) {
    // Uses a second panel so that the task is in row 0 again. One data row gets here, "RAW+WAV",
    // and the task is built once more without its WAV part.
    PanelRig plain;
    plain.add(makeRecord(0x10000, output, false));
    QCOMPARE(plain.panel->cellText(0, CTaskQueue::ColTarget), plain.panel->cellText(0, CTaskQueue::ColSource));
  }
}

void TaskQueuePanelThreadedTest::stateAndProgressFromEngineThreads() {
  PanelRig rig;
  // The script runs before the task is announced, so startAnswer is already true when the panel
  // asks the new task to start. Set after add, it would come too late and the row would say
  // "Queued".
  const PanelRig::Entry entry = rig.add(dpxRecord(), QStringLiteral("/cards/A/CLIP/A001C001.MXF"),
                                        [](ScriptedExecutor& executor) { executor.startAnswer = true; });
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColStatus), QString("Running"));
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColStartTime), QString("08:30:05"));
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColEndTime), QString("--"));
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColProgress), QString("0%"));

  const QDateTime estimate(QDate(2026, 12, 15), QTime(9, 10, 11));
  // The call returns after the GUI thread has handled the queued report, so the cells can be read
  // at once. The percentage is cut, not rounded: 45.19 is shown as 45.1, where rounding would give
  // 45.2.
  entry.executor->progressFromThread(45.19f, estimate);
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColProgress), QString("45.1%"));
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColEndTime), QString("09:10:11"));
  entry.executor->progressFromThread(100.0f, estimate);
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColProgress), QString("100.0%"));

  entry.executor->reportFromThread(TS::TRANSCODE_STATE_PAUSE_REQUESTED);
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColStatus), QString("Pausing"));
  entry.executor->reportFromThread(TS::TRANSCODE_STATE_PAUSED);
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColStatus), QString("Paused"));
  // The estimate of 09:10:11 no longer holds once the task is paused, so the cell goes back to
  // "--".
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColEndTime), QString("--"));
  // Progress while paused leaves the end time alone.
  entry.executor->progressFromThread(50.0f, estimate);
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColProgress), QString("50.0%"));
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColEndTime), QString("--"));
  entry.executor->reportFromThread(TS::TRANSCODE_STATE_CANCEL_REQUESTED);
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColStatus), QString("Aborting"));
  // The end time has to be in the task before the finished report, because the row takes it from
  // there when that report arrives.
  entry.task->setEndTime(QDateTime(QDate(2026, 12, 15), QTime(9, 20, 0)));
  entry.executor->reportFromThread(TS::TRANSCODE_STATE_FINISHED);
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColStatus), QString("Succeed"));
  QCOMPARE(rig.panel->cellText(0, CTaskQueue::ColEndTime), QString("09:20:00"));
  QCOMPARE(entry.task->state(), std::uint32_t(TaskDataNotifier::Succeeded));

  // Failures show their reason; an unknown code is an invalid clip.
  for (auto [code, text] : {std::pair{corvel::RESULT(0x81000002u), "Error [Buffer error]"},
                            std::pair{corvel::RESULT(0x8100ABCDu), "Error [Invalid Clip]"}}) {
    // Each code gets a new task, and its row is the last one in the table, which is why the check
    // below reads rowCount() - 1.
    const PanelRig::Entry failing = rig.add(dpxRecord());
    // The error code has to be set before the state is reported, since the row's text is built
    // from it when the report arrives.
    failing.executor->result.SetErrorResult(code);
    failing.executor->reportFromThread(TS::TRANSCODE_STATE_ERROR);
    QCOMPARE(rig.panel->cellText(rig.panel->form().m_wiTable->rowCount() - 1, CTaskQueue::ColStatus),
             QString(text));
  }

  // Reports of a task without a row are ignored.
  TaskDataNotifier stray(nullptr, &rig.clips.front()->object, dpxRecord());
  // Declared after stray, so it is destroyed first: its destructor still calls the task to detach
  // the result.
  ScriptedExecutor strayExecutor(&stray);
  strayExecutor.reportFromThread(TS::TRANSCODE_STATE_RUNNING);
  // Three rows: the first task and the two failing ones. The stray task was never announced, so
  // its report must neither add a row nor change another task's.
  QCOMPARE(rig.panel->form().m_wiTable->rowCount(), 3);
}

void TaskQueuePanelThreadedTest::taskSubmittedWhileAnotherRuns() {
  PanelRig rig;
  rig.add(dpxRecord(), QStringLiteral("/cards/A/CLIP/A001C001.MXF"),
          [](ScriptedExecutor& executor) { executor.startAnswer = true; });
  const PanelRig::Entry second = rig.add(makeRecord(corvel::FORMAT_TYPE_PRORES, QStringLiteral("/o/B002.mov"), true));
  // The panel asks a new task to start even while another one runs. Whether it may is up to the
  // executor, and a refusal leaves the row at "Queued" without a start time.
  QCOMPARE(second.executor->calls.count("excute"), 1);
  QCOMPARE(rig.panel->cellText(1, CTaskQueue::ColId), QString("2"));
  QCOMPARE(rig.panel->cellText(1, CTaskQueue::ColStatus), QString("Queued"));
  QCOMPARE(rig.panel->cellText(1, CTaskQueue::ColStartTime), QString("--"));
  QCOMPARE(rig.panel->cellText(1, CTaskQueue::ColEndTime), QString("--"));
  QCOMPARE(rig.panel->cellText(1, CTaskQueue::ColProgress), QString("0%"));
  // The submit time is the current time and can't be known beforehand, so it is merely checked to
  // be a readable clock time.
  QVERIFY(QTime::fromString(rig.panel->cellText(1, CTaskQueue::ColSubmitTime), QStringLiteral("hh:mm:ss")).isValid());
  // A null task makes no row.
  rig.panel->slotTaskAdd(nullptr);
  QCOMPARE(rig.panel->form().m_wiTable->rowCount(), 2);
}

void TaskQueuePanelThreadedTest::doubleClickOpensTheOutputFolder() {
  PanelRig rig;
  // The space in the folder's name checks that the path reaches the opener unchanged, neither
  // split nor escaped.
  const QString folder = home().path() + QStringLiteral("/exports/day 1");
  QVERIFY(QDir().mkpath(folder));
  rig.add(makeRecord(corvel::FORMAT_TYPE_DPX, folder + QStringLiteral("/A001_%07d.dpx"), false));
  rig.add(makeRecord(corvel::FORMAT_TYPE_PRORES, QStringLiteral("/no/such/folder/B002.mov"), false));
  QTableWidget* table = rig.panel->form().m_wiTable;
  // The signal is emitted directly, so no window has to be shown. The two calls use different
  // columns, because the folder belongs to the row and not to the cell.
  emit table->itemDoubleClicked(table->item(0, CTaskQueue::ColInput));
  emit table->itemDoubleClicked(table->item(1, CTaskQueue::ColOutput));
  // The second task's folder doesn't exist, so the Documents folder is opened in its place.
  QCOMPARE(rig.opened, (QStringList{folder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)}));
  QVERIFY(rig.opened.at(1).startsWith(home().path()));
  // An item outside the table opens nothing.
  QTableWidgetItem loose;
  // An item that belongs to no table has row -1. The slot must not use that as an index into its
  // rows.
  rig.panel->slotitemDoubleClicked(&loose);
  QCOMPARE(rig.opened.size(), 2);
}

void TaskQueuePanelThreadedTest::restoredRowsReadTheirOwnTask() {
  auto file = std::make_unique<FakeListFile>();
  const QString clips = home().path() + QStringLiteral("/cards");
  // Creates the folder but none of the clip files. The records are all in ended states, so no clip
  // has to be found for them.
  QVERIFY(QDir().mkpath(clips));
  file->restored = {restoredRecord("0", corvel::FORMAT_TYPE_DPX, "Succeed", clips + "/A001C001.MXF"),
                    // A trim record without its trim parameters: the manager
                    // refuses it and makes no row.
                    restoredRecord("1", corvel::FORMAT_TYPE_MXF, "Aborted", clips + "/B001C001.MXF"),
                    restoredRecord("2", corvel::FORMAT_TYPE_PRORES, "Aborted", clips + "/C001C001.MXF")};
  // The list has a Task for the refused record too, with values unlike the others. If row 1 looked
  // its texts up by row number instead of by id, it would show "RAW+WAV" and R_%07d.mxf.
  for (const auto& [id, clip, target, output, audio] :
       {std::tuple{"0", "A001C001.MXF", "DPX", "A001_%07d.dpx", "FORMAT_TYPE_UNKNOWN"},
        std::tuple{"1", "B001C001.MXF", "RAW+WAV", "R_%07d.mxf", "FORMAT_TYPE_BWF"},
        std::tuple{"2", "C001C001.MXF", "ProRes+WAV", "C003.mov", "FORMAT_TYPE_BWF"}}) {
    FakeListFile::Task task;
    task.input = {{"clipPath", clips + "/" + clip}, {"State", "Aborted"}, {"Target", target}};
    task.output = {{"OutputName", QStringLiteral("/out/") + output}, {"FORMAT_TYPE_AUDIO", audio},
                   {"PARAM_AUDIO", QLatin1String(id) == QLatin1String("1") ? "255" : "3"}};
    file->tasks[id] = task;
  }
  RestoreRig rig(std::move(file));
  CTaskQueue& panel = *rig.panel;
  // Three records but two rows. The shown IDs are counted anew as 1 and 2 and are not the list's
  // ids "0" and "2", so the two must not be mixed up.
  QCOMPARE(panel.form().m_wiTable->rowCount(), 2);
  QCOMPARE(panel.cellText(0, CTaskQueue::ColId), QString("1"));
  QCOMPARE(panel.cellText(0, CTaskQueue::ColInput), QString("A001C001.MXF"));
  QCOMPARE(panel.cellText(0, CTaskQueue::ColTarget), QString("DPX"));
  QCOMPARE(panel.cellText(1, CTaskQueue::ColId), QString("2"));
  QCOMPARE(panel.cellText(1, CTaskQueue::ColInput), QString("C001C001.MXF"));
  QCOMPARE(panel.cellText(1, CTaskQueue::ColTarget), QString("ProRes+WAV"));
  // A restored ProRes row adds ".wav" to the whole output name, unlike a new task, which shows
  // "B002.mov+B002.wav" for B002.mov.
  QCOMPARE(panel.cellText(1, CTaskQueue::ColOutput), QString("C003.mov.wav"));
  const TaskRecord second = panel.rows().at(1)->taskNotifier()->record();
  QCOMPARE(second.clipPath, clips + "/C001C001.MXF");
  QCOMPARE(second.transcodeParam.audio_format, std::uint32_t(corvel::FORMAT_TYPE_BWF));
  // The text "3" under PARAM_AUDIO becomes the number of channel pairs. Had the refused record's
  // Task been read, this would be 255.
  QCOMPARE(boost::any_cast<corvel::ParamBWF>(second.transcodeParam.audio_param).channel_pairs, 3u);
  // The unknown audio type is restored as no audio, although that Task also has a PARAM_AUDIO
  // value.
  QCOMPARE(panel.rows().at(0)->taskNotifier()->record().transcodeParam.audio_format, corvel::FORMAT_NONE);
}

void TaskQueuePanelThreadedTest::restoredRowTexts() {
  auto file = std::make_unique<FakeListFile>();
  const QString present = home().path() + QStringLiteral("/cards/CLIP/D001C001.MXF");
  QVERIFY(QDir().mkpath(QFileInfo(present).path()));
  {
    // An empty file is enough, since it just has to exist. The block closes it before the panel
    // looks for it.
    QFile touch(present);
    QVERIFY(touch.open(QIODevice::WriteOnly));
  }
  // This path is never created, so the task that uses it has lost its clip.
  const QString gone = home().path() + QStringLiteral("/cards/CLIP/E001C001.MXF");
  file->restored = {restoredRecord("0", corvel::FORMAT_TYPE_DPX, "Queued", gone),
                    restoredRecord("1", corvel::FORMAT_TYPE_DPX, "Error", present),
                    restoredRecord("2", corvel::FORMAT_TYPE_PRORES, "Queued", present)};
  const QHash<QString, QString> common = {{"MarkInStr", "01:00:00:00"}, {"MarkOutStr", "01:00:10:00"},
                                          {"SubmitTime", "08:00:01"},   {"StartTime", "08:00:02"},
                                          {"EndTime", "08:05:03"},      {"Progress", "45.1%"},
                                          {"Source", "RAW 4K"}};
  // Lays a task's own keys over the common ones. insert replaces an existing value, so the own
  // value would win if a key were in both.
  const auto with = [&common](const QHash<QString, QString>& own) {
    QHash<QString, QString> all = common;
    for (auto it = own.cbegin(); it != own.cend(); ++it) all.insert(it.key(), it.value());
    return all;
  };
  FakeListFile::Task invalid;
  invalid.input = with({{"clipPath", gone}, {"State", "Queued"}, {"Target", "DPX+WAV"}});
  invalid.output = {{"OutputName", "/out/A001_%07d.dpx"}, {"FORMAT_TYPE_AUDIO", "FORMAT_TYPE_BWF"}, {"PARAM_AUDIO", "1"}};
  FakeListFile::Task failed;
  failed.input = with({{"clipPath", present}, {"State", "Error"}, {"Reason", " [Write error]"}, {"Target", "DPX"}});
  failed.output = {{"OutputName", "/out/D_%07d.dpx"}, {"FORMAT_TYPE_AUDIO", "FORMAT_TYPE_UNKNOWN"}};
  FakeListFile::Task queued;
  queued.input = with({{"clipPath", present}, {"State", "Queued"}, {"Target", "ProRes+WAV"}});
  queued.output = {{"OutputName", "/out/B002.mov"}, {"FORMAT_TYPE_AUDIO", "FORMAT_TYPE_BWF"}, {"PARAM_AUDIO", "3"}};
  // These keys have to be the ids given to restoredRecord above, because that is how a row finds
  // its texts.
  file->tasks = {{"0", invalid}, {"1", failed}, {"2", queued}};

  RestoreRig rig(std::move(file));
  CTaskQueue& panel = *rig.panel;
  // Two queued tasks on one clip path: the loader looked for them (as the
  // main window waits at start-up).
  QVERIFY(rig.manager.loader() != nullptr);
  QVERIFY(rig.manager.loader()->waitLoaded());
  QCOMPARE(panel.form().m_wiTable->rowCount(), 3);
  // The list says "Queued", but the clip's file is gone, so the row turns into an error. The
  // reason stays in the cell; the record's own text is plain "Error".
  QCOMPARE(panel.cellText(0, CTaskQueue::ColStatus), QString("Error [Invalid Clip]"));
  QCOMPARE(panel.rows().at(0)->taskNotifier()->record().stateText, QString("Error"));
  QCOMPARE(panel.cellText(0, CTaskQueue::ColOutput), QString("A001_%07d.dpx+A001.wav"));
  // The cell joins State and Reason as they were saved: "Error" and " [Write error]". The space
  // between them comes from the saved reason.
  QCOMPARE(panel.cellText(1, CTaskQueue::ColStatus), QString("Error [Write error]"));
  QCOMPARE(panel.cellText(1, CTaskQueue::ColOutput), QString("D_%07d.dpx"));
  QCOMPARE(panel.cellText(2, CTaskQueue::ColStatus), QString("Queued"));
  QCOMPARE(panel.cellText(2, CTaskQueue::ColOutput), QString("B002.mov.wav"));
  QCOMPARE(panel.rows().at(2)->taskNotifier()->record().stateText, QString("Queued"));
  // The seven common texts in the order of the columns from ColInPoint to ColSource. The loop
  // below depends on these columns standing next to each other in this order. The rows show the
  // texts as saved, whatever the task's state.
  const QStringList expected = {"01:00:00:00", "01:00:10:00", "08:00:01", "08:00:02", "08:05:03", "45.1%", "RAW 4K"};
  for (int row = 0; row < 3; ++row) {
    QStringList shown;
    for (int column = CTaskQueue::ColInPoint; column <= CTaskQueue::ColSource; ++column) {
      shown << panel.cellText(row, column);
    }
    QCOMPARE(shown, expected);
  }
  // Restored tasks wait for their clips: nothing offers to run them, and
  // Clear List keeps the queued one while dropping the failed ones.
  QCOMPARE(panel.rows().at(2)->taskNotifier()->state(), std::uint32_t(TaskDataNotifier::NoInput));
  // Selects across all twelve columns, 0 to 11, and adds to the selection each time, so that the
  // three rows are selected together.
  for (int row = 0; row < 3; ++row) {
    panel.form().m_wiTable->setRangeSelected(QTableWidgetSelectionRange(row, 0, row, 11), true);
  }
  QVERIFY(!panel.form().m_btnRun->isEnabled());
  QVERIFY(!panel.form().m_btnPause->isEnabled());
  QVERIFY(!panel.form().m_btnAbort->isEnabled());
  panel.form().m_btnClear->click();
  // The row left had ID 3 before and keeps it. Clearing doesn't number the rows again.
  QCOMPARE(panel.form().m_wiTable->rowCount(), 1);
  QCOMPARE(panel.cellText(0, CTaskQueue::ColId), QString("3"));
  // The released executors and tasks go.
  QCOMPARE(rig.manager.executors().size(), 1);
  // Objects released with deleteLater go when the event loop runs. Sending those events here
  // deletes them while the rig and its manager still exist.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TaskQueuePanelThreadedTest::restoredTasksFoundAbortAndClear() {
  const QString folder = home().path() + QStringLiteral("/cards/CLIP");
  QVERIFY(QDir().mkpath(folder));
  const QStringList clips = {folder + QStringLiteral("/A001C001.MXF"), folder + QStringLiteral("/B001C001.MXF"),
                             folder + QStringLiteral("/C001C001.MXF")};
  for (const QString& clip : clips) {
    QFile touch(clip);
    QVERIFY(touch.open(QIODevice::WriteOnly));
  }
  // The folder's scan finds the first two; the third file is no clip.
  fakes::FakeClip first(clips[0].toStdWString());
  fakes::FakeClip second(clips[1].toStdWString());
  auto folders = std::make_unique<taskfakes::FakeFolders>();
  folders->answerWith(folder, {&first, &second});
  auto file = std::make_unique<FakeListFile>();
  for (int i = 0; i < clips.size(); ++i) {
    const QString id = QString::number(i);
    file->restored.append(restoredRecord(id, corvel::FORMAT_TYPE_DPX, "Queued", clips[i]));
    FakeListFile::Task task;
    task.input = {{"clipPath", clips[i]}, {"State", "Queued"}, {"Target", "DPX"}};
    // arg replaces the marker with the lowest number, here %1, so the %07d in the name stays as it
    // is: the first task gets "/out/0_%07d.dpx".
    task.output = {{"OutputName", QStringLiteral("/out/%1_%07d.dpx").arg(i)}, {"FORMAT_TYPE_AUDIO", "FORMAT_TYPE_UNKNOWN"}};
    file->tasks[id] = task;
  }
  RestoreRig rig(std::move(file), std::move(folders));
  CTaskQueue& panel = *rig.panel;
  QVERIFY(rig.manager.loader() != nullptr);
  QVERIFY(rig.manager.loader()->waitLoaded());
  // Tasks whose clip was found go from waiting for the clip to Queued. The third file exists, but
  // the folder's answer doesn't list it, so that task ends in Error.
  QCOMPARE(panel.rows().at(0)->taskNotifier()->state(), std::uint32_t(TaskDataNotifier::Queued));
  QCOMPARE(panel.rows().at(1)->taskNotifier()->state(), std::uint32_t(TaskDataNotifier::Queued));
  QCOMPARE(panel.rows().at(2)->taskNotifier()->state(), std::uint32_t(TaskDataNotifier::Error));
  // Abort All takes the found tasks before their turn comes.
  guitest::BoxHook boxes;
  boxes.push(guitest::BoxHook::Answer::Accept);
  panel.form().m_btnAbortAll->click();
  QCOMPARE(boxes.runs().size(), std::size_t(1));
  QCOMPARE(panel.cellText(0, CTaskQueue::ColStatus), QString("Aborted"));
  QCOMPARE(panel.cellText(1, CTaskQueue::ColStatus), QString("Aborted"));
  // The task was already in Error when the loader's wait ended, but its row's text may follow
  // later through the event loop. Hence it is polled until the time limit rather than compared
  // once.
  QTRY_COMPARE_WITH_TIMEOUT(panel.cellText(2, CTaskQueue::ColStatus), QString("Error [Invalid Clip]"),
                            guitest::kWaitMs);
  // Nothing starts after that, and Clear List takes every row.
  QCoreApplication::processEvents();
  QVERIFY(!rig.host.log(0)->has("Prepare"));
  panel.form().m_btnClear->click();
  // By now all three tasks have ended, two aborted and one failed, so nothing holds a row back.
  // The executors have to go with the rows, or the manager would keep entries for tasks that no
  // row shows.
  QCOMPARE(panel.form().m_wiTable->rowCount(), 0);
  QCOMPARE(rig.manager.executors().size(), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TaskQueuePanelThreadedTest::closeWritesTheRowsOnce() {
  auto file = std::make_unique<FakeListFile>();
  // Taken before file is moved into the rig, because the saved rows are read through this pointer
  // later. The panel has to live until then.
  FakeListFile* list = file.get();
  PanelRig rig(std::move(file));
  const PanelRig::Entry first = rig.add(dpxRecord());
  rig.add(makeRecord(corvel::FORMAT_TYPE_PRORES, QStringLiteral("/o/B002.mov"), true));
  // Set on the task and not through the Pause button, so the saved state below can be seen to come
  // from the task itself.
  first.task->setState(TaskDataNotifier::Paused);
  rig.panel->closeQueue();
  rig.panel->closeQueue();
  // The second close must write nothing. Otherwise the list would be saved twice each time the
  // queue is closed more than once.
  QCOMPARE(list->saved.size(), 1);
  const QList<TaskQueueSavedRow>& rows = list->saved.at(0);
  QCOMPARE(rows.size(), 2);
  QCOMPARE(rows.at(0).taskState, std::uint32_t(TaskDataNotifier::Paused));
  QCOMPARE(rows.at(1).texts.size(), 12);
  // The texts are saved as they are shown, one for each column in the table's order, so a new
  // column changes the saved row as well.
  for (int column = 0; column < 12; ++column) QCOMPARE(rows.at(1).texts.at(column), rig.panel->cellText(1, column));
  QCOMPARE(rows.at(1).record.transcodeParam.output_path, std::wstring(L"/o/B002.mov"));
}

void TaskQueuePanelThreadedTest::screenshot() {
  PanelRig rig;
  const PanelRig::Entry running = rig.add(dpxRecord(), QStringLiteral("/cards/A/CLIP/A001C001.MXF"),
                                          [](ScriptedExecutor& executor) { executor.startAnswer = true; });
  // Progress is sent before the other tasks are added, so the first row has a percentage and an
  // end time in the picture.
  running.executor->progressFromThread(45.19f, QDateTime(QDate(2026, 12, 15), QTime(9, 10, 11)));
  rig.add(makeRecord(corvel::FORMAT_TYPE_PRORES, QStringLiteral("/out/B002.mov"), true),
          QStringLiteral("/cards/A/CLIP/B002C001.MXF"));
  const PanelRig::Entry paused = rig.add(dpxRecord(), QStringLiteral("/cards/A/CLIP/C003C001.MXF"));
  paused.executor->reportFromThread(TS::TRANSCODE_STATE_PAUSED);
  const PanelRig::Entry done = rig.add(dpxRecord(), QStringLiteral("/cards/A/CLIP/D004C001.MXF"));
  done.executor->reportFromThread(TS::TRANSCODE_STATE_FINISHED);
  const PanelRig::Entry failed = rig.add(dpxRecord(), QStringLiteral("/cards/A/CLIP/E005C001.MXF"));
  failed.executor->result.SetErrorResult(corvel::RESULT(0x8100000Du));
  failed.executor->reportFromThread(TS::TRANSCODE_STATE_ERROR);
  QStringList states;
  for (int row = 0; row < 5; ++row) states << rig.panel->cellText(row, CTaskQueue::ColStatus);
  // The states are checked before the picture is taken, so that a wrong row fails here with a
  // readable text and not later as a colour.
  QCOMPARE(states, (QStringList{"Running", "Queued", "Paused", "Succeed", "Error [Write error]"}));

  rig.panel->resize(1000, 220);
  // Selecting the top row switches Up off, which the check of its disabled picture below needs.
  rig.select({0});
  QTableWidget* table = rig.panel->form().m_wiTable;
  const QImage image = guitest::grabShot(rig.panel.get());
  QVERIFY(!rig.panel->form().m_btnUp->isEnabled());

  // A point right of the short ID text in a given row.
  const auto rowPoint = [&](int row) {
    // The item's rectangle is in the viewport's coordinates while the picture shows the whole
    // panel, so the point has to be mapped. Four pixels in from the right edge keeps it off the
    // text and the cell's border.
    const QRect cell = table->visualItemRect(table->item(row, CTaskQueue::ColId));
    return table->viewport()->mapTo(rig.panel.get(), QPoint(cell.right() - 4, cell.center().y()));
  };
  const QColor row2 = image.pixelColor(rowPoint(2));
  const QColor row3 = image.pixelColor(rowPoint(3));
  const QColor row4 = image.pixelColor(rowPoint(4));
  // Rows have alternating backgrounds, so 2 and 3 differ while 2 and 4 are alike. Row 0 can't be
  // used for this, as it is selected.
  QVERIFY2(row2 != row3, qPrintable(guitest::describePixel(image, rowPoint(2))));
  QCOMPARE(row2, row4);
  const QColor selected = image.pixelColor(rowPoint(0));
  const bool focused = guitest::pixelNear(image, rowPoint(0), QColor(0, 120, 216));
  const bool unfocused = guitest::pixelNear(image, rowPoint(0), QColor(38, 87, 128));
  const bool highlight = guitest::pixelNear(image, rowPoint(0), table->palette().color(QPalette::Highlight));
  // The colour of a selected row depends on whether the window has the focus, which a test run
  // can't count on, so any one of the three colours will do.
  QVERIFY2(focused || unfocused || highlight, qPrintable(guitest::describePixel(image, rowPoint(0))));
  QVERIFY(selected != row2 && selected != row3);

  // Up shows its disabled picture, Down its normal one.
  CustomButton* up = rig.panel->form().m_btnUp;
  // All the button's pictures are brought to one format, so a comparison can't differ just because
  // the format does.
  const QImage upShot = up->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage disabledIcon = up->icon().pixmap(QSize(22, 18), QIcon::Disabled).toImage();
  const QImage normalIcon = up->icon().pixmap(QSize(22, 18), QIcon::Normal).toImage();
  QVERIFY(!disabledIcon.isNull());
  // If the two icons were the same, a button drawn with the wrong one would go unnoticed.
  QVERIFY(disabledIcon != normalIcon);
  // Switched on by hand, because the selected top row keeps Up off. The button is then drawn again
  // with nothing else changed, so a difference comes from its state.
  up->setEnabled(true);
  const QImage upEnabledShot = up->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QVERIFY(upShot != upEnabledShot);
  // Puts back the state that belongs to the selected row.
  up->setEnabled(false);
}
