/*
 * Runs the task queue against scripted transcoders: tasks start, wait, pause, resume, fail, are
 * cancelled or deleted, and the manager has to keep a single turn and pass it on. The tests play
 * the GUI by emitting a task's signals and the engine through reportOnEngine; the log of each
 * transcoder shows which engine calls resulted, and running() how many turns are taken. The next
 * task is started by a queued call, so a test must let the event loop run, with QTRY_VERIFY or
 * settle, before it expects one. Transcoders and logs are numbered in the order the tasks were
 * added.
 */
#include "LogCapture.h"
#include "TaskRig.h"
#include "TaskTests.h"

#include <QPointer>
#include <QSignalSpy>

#include <algorithm>
#include <chrono>

using taskfakes::TaskRig;
using TS = corvel::CTranscodeResult;

namespace {

constexpr corvel::RESULT kUnsupported = corvel::rc::code(0x82000004);

// The two tasks of most cases: the first runs, the second was asked to run
// and waits.
struct QueuePair {
  TaskDataNotifier* first = nullptr;
  TaskDataNotifier* second = nullptr;
};

// Adds two tasks and asks both to run, in that order. The first emit must return true and the
// second false, which means waiting and not failure; otherwise the pair comes back empty, so that
// the caller's check of first stops the test.
QueuePair startFirstQueueSecond(TaskRig& rig) {
  QueuePair pair;
  pair.first = rig.add(taskfakes::dpxRecord());
  pair.second = rig.add(taskfakes::dpxRecord(), QStringLiteral("/cards/A/CLIP/A001C003.MXF"));
  if (pair.first == nullptr || pair.second == nullptr) return pair;
  const bool firstStarted = emit pair.first->sigExcute();
  const bool secondStarted = emit pair.second->sigExcute();
  if (!firstStarted || secondStarted) return {};
  return pair;
}

}  // namespace

void TaskQueueThreadedTest::recordHeadIsTheStartOption() {
  TaskRig rig;
  TaskDataNotifier* task = rig.add(taskfakes::dpxRecord());
  QVERIFY(task != nullptr);
  QVERIFY(emit task->sigExcute());
  taskfakes::DrivenTranscoder* transcoder = rig.host.transcoder(0);
  QCOMPARE(transcoder->startedOption.duplication, 2u);
  QVERIFY(transcoder->startedOption.create_sub_folder);
  QCOMPARE(transcoder->startedRange.first, quint64(10));
  QCOMPARE(transcoder->startedRange.last, quint64(19));
  QCOMPARE(transcoder->startedRange.clip, static_cast<corvel::IClip*>(rig.engineClips[0].get()));
  QCOMPARE(transcoder->preparedClip, static_cast<corvel::IClip*>(rig.engineClips[0].get()));
  QCOMPARE(transcoder->preparedJob.output_path, std::wstring(L"/out/A001_%07d.dpx"));
  QVERIFY(boost::any_cast<corvel::ParamDPX>(&transcoder->preparedJob.video_param) != nullptr);
  QCOMPARE(task->record().stateText, QStringLiteral("Queued"));
  QCOMPARE(task->record().inFrame, 10u);
  QCOMPARE(task->record().outFrame, 19u);
  // The extra parentheses keep the commas in the braces from splitting the macro's arguments. The
  // listener is set before Prepare and Start, so no state they cause can come too early for it.
  QCOMPARE((rig.host.log(0)->all()), (std::vector<std::string>{"SetStateListener", "Prepare", "Start"}));
}

void TaskQueueThreadedTest::secondTaskWaitsAndStartsOnTheGuiThread_data() {
  QTest::addColumn<QList<int>>("states");  // what the engine reports for the first job after running
  QTest::addColumn<int>("firstTaskState");
  QTest::addColumn<QString>("firstStateText");
  // The numbers are engine states: 2 pause requested, 3 cancel requested, 4 paused, 5 aborted, 6
  // finished, 7 error.
  QTest::newRow("finishes") << QList<int>{6} << int(TaskDataNotifier::Succeeded) << "Succeed";
  QTest::newRow("fails") << QList<int>{7} << int(TaskDataNotifier::Error) << "Error";
  QTest::newRow("is aborted") << QList<int>{3, 5} << int(TaskDataNotifier::Aborted) << "Aborted";
  // A pause passes the turn on just as an end does, but the record's text stays Queued.
  QTest::newRow("is paused by the engine") << QList<int>{2, 4} << int(TaskDataNotifier::Paused) << "Queued";
}

void TaskQueueThreadedTest::secondTaskWaitsAndStartsOnTheGuiThread() {
  QFETCH(QList<int>, states);
  QFETCH(int, firstTaskState);
  QFETCH(QString, firstStateText);
  TaskRig rig;
  const QueuePair pair = startFirstQueueSecond(rig);
  QVERIFY(pair.first != nullptr);
  // Waiting leaves the engine alone: the second transcoder already has its log, but Prepare comes
  // only when its turn does.
  QCOMPARE(pair.second->state(), std::uint32_t(TaskDataNotifier::Queued));
  QVERIFY(!rig.host.log(1)->has("Prepare"));
  QCOMPARE(rig.manager->running(), 1);

  taskfakes::DrivenTranscoder* engine = rig.host.transcoder(0);
  engine->reportOnEngine(TS::TRANSCODE_STATE_RUNNING);
  QCOMPARE(pair.first->state(), std::uint32_t(TaskDataNotifier::Running));
  for (int state : states) {
    engine->reportOnEngine(static_cast<TS::TRANSCODE_STATE>(state), state == 7 ? corvel::rc::code(0x8100000D) : 0);
  }
  // The next task starts from the queued run-next, on the GUI thread.
  QVERIFY(!rig.host.log(1)->has("Start"));
  // The check above holds because no event loop has run since the report. QTRY_VERIFY processes
  // events while it polls, and this is what delivers the queued call.
  QTRY_VERIFY_WITH_TIMEOUT(rig.host.log(1)->has("Start"), guitest::kWaitMs);
  QCOMPARE(rig.host.log(1)->threadOf("Start"), QThread::currentThread());
  QCOMPARE(pair.first->state(), std::uint32_t(firstTaskState));
  QCOMPARE(pair.first->record().stateText, firstStateText);
  QCOMPARE(rig.manager->running(), 1);
}

// Each row is one engine state with the expected answers to cancel, pause and resume. A requested
// pause can still be cancelled but not requested again, a second cancel is refused, and resume
// needs a job that is really paused.
void TaskQueueThreadedTest::refusals_data() {
  QTest::addColumn<int>("engineState");
  QTest::addColumn<bool>("cancel");
  QTest::addColumn<bool>("pause");
  QTest::addColumn<bool>("resume");
  QTest::newRow("running") << 1 << true << true << false;
  QTest::newRow("pause requested") << 2 << true << false << false;
  QTest::newRow("cancel requested") << 3 << false << false << false;
  QTest::newRow("paused") << 4 << true << false << true;
}

void TaskQueueThreadedTest::refusals() {
  QFETCH(int, engineState);
  QFETCH(bool, cancel);
  QFETCH(bool, pause);
  QFETCH(bool, resume);
  TaskRig rig;
  TaskDataNotifier* task = rig.add(taskfakes::dpxRecord());
  // Bounds how long the executor waits for the job to settle, since in the cancel requested row
  // nothing here reports a final state.
  rig.executorOf(task)->setStopWait(std::chrono::milliseconds(100));
  QVERIFY(emit task->sigExcute());
  taskfakes::DrivenTranscoder* engine = rig.host.transcoder(0);
  engine->reportOnEngine(TS::TRANSCODE_STATE_RUNNING);
  if (engineState != 1) engine->reportOnEngine(static_cast<TS::TRANSCODE_STATE>(engineState));
  // A started job is never started twice.
  QVERIFY(!(emit task->sigExcute()));
  // The three requests go to the same task one after the other. In the running row the cancel
  // therefore meets a job whose pause was just accepted, and is still allowed, as in the second
  // row.
  QCOMPARE(emit task->sigPause(), pause);
  QCOMPARE(emit task->sigResume(), resume);
  QCOMPARE(emit task->sigCancel(), cancel);
  const auto calls = rig.host.log(0)->all();
  QCOMPARE(int(std::count(calls.begin(), calls.end(), std::string("Start"))), 1);
  QCOMPARE(int(std::count(calls.begin(), calls.end(), std::string("Prepare"))), 1);
  rig.settle();
}

void TaskQueueThreadedTest::failuresGiveTheTurnBack_data() {
  QTest::addColumn<int>("prepare");
  QTest::addColumn<int>("start");
  QTest::addColumn<QString>("reason");
  QTest::newRow("Prepare refuses the combination") << int(kUnsupported) << 0 << "Error [Invalid Clip]";
  QTest::newRow("Prepare fails") << int(corvel::rc::FAIL) << 0 << "Error [Unknown error]";
  QTest::newRow("Start fails") << 0 << int(corvel::rc::code(0x82000002)) << "Error [Invalid parameter]";
}

void TaskQueueThreadedTest::failuresGiveTheTurnBack() {
  QFETCH(int, prepare);
  QFETCH(int, start);
  QFETCH(QString, reason);
  TaskRig rig;
  // The values are the results of Prepare, Start and Resume, then whether a cancelled job settles.
  // One script is given, so only the first transcoder fails.
  rig.host.scripts = {taskfakes::TranscoderScript{prepare, start, 0, true}};
  TaskRecord failing = taskfakes::dpxRecord();
  failing.mailError = QStringLiteral("ops@example.com;");
  TaskDataNotifier* first = rig.add(failing);
  TaskDataNotifier* second = rig.add(taskfakes::dpxRecord(), QStringLiteral("/cards/A/CLIP/A001C003.MXF"));
  QSignalSpy changes(first, &TaskDataNotifier::sigStateChange);
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  QVERIFY(!(emit first->sigExcute()));
  QCOMPARE(first->state(), std::uint32_t(TaskDataNotifier::Error));
  QCOMPARE(first->record().stateText, QStringLiteral("Error"));
  QVERIFY(first->endTime() >= before && first->endTime() <= QDateTime::currentDateTime());
  // When Prepare fails the job never began, and start and end are the same moment. The rows with a
  // Prepare error have start 0; where Start itself fails the two times may differ.
  if (start == 0) QCOMPARE(first->startTime(), first->endTime());
  QVERIFY(changes.count() >= 1);
  QCOMPARE(rig.manager->running(), 0);
  // The next task in line runs.
  QTRY_VERIFY_WITH_TIMEOUT(rig.host.log(1)->has("Start"), guitest::kWaitMs);
  // The second was added but never asked to run; the queue picked it up by itself. Its state
  // follows the engine's reports, so it stays Queued after Start although it already holds the
  // turn.
  QCOMPARE(second->state(), std::uint32_t(TaskDataNotifier::Queued));
  QCOMPARE(rig.manager->running(), 1);
  // One error notice with its reason.
  rig.manager->mailer().flush();
  const auto mails = rig.mails.all();
  QCOMPARE(int(mails.size()), 1);
  QCOMPARE(mails[0].recipients, QStringLiteral("ops@example.com;"));
  QVERIFY(mails[0].subject.startsWith(QStringLiteral("Quillmar Notification[TASK ERROR]")));
  QVERIFY2(mails[0].body.contains(reason), qPrintable(mails[0].body));
}

void TaskQueueThreadedTest::resumeFailureGivesTheTurnBack() {
  TaskRig rig;
  rig.host.scripts = {taskfakes::TranscoderScript{0, 0, corvel::rc::FAIL, true}};
  TaskDataNotifier* first = rig.add(taskfakes::dpxRecord());
  TaskDataNotifier* second = rig.add(taskfakes::dpxRecord(), QStringLiteral("/cards/A/CLIP/A001C003.MXF"));
  TaskDataNotifier* third = rig.add(taskfakes::dpxRecord(), QStringLiteral("/cards/A/CLIP/A001C004.MXF"));
  QVERIFY(emit first->sigExcute());
  QVERIFY(!(emit second->sigExcute()));
  QVERIFY(!(emit third->sigExcute()));
  taskfakes::DrivenTranscoder* engine = rig.host.transcoder(0);
  engine->reportOnEngine(TS::TRANSCODE_STATE_RUNNING);
  engine->reportOnEngine(TS::TRANSCODE_STATE_PAUSE_REQUESTED);
  engine->reportOnEngine(TS::TRANSCODE_STATE_PAUSED);
  QTRY_VERIFY_WITH_TIMEOUT(rig.host.log(1)->has("Start"), guitest::kWaitMs);  // the pause gave the turn to the second
  // Resuming while the second runs waits in line.
  QVERIFY(!(emit first->sigResume()));
  // The false from sigResume means here that the task was put back in line, not that it was
  // refused.
  QCOMPARE(first->state(), std::uint32_t(TaskDataNotifier::Queued));
  rig.host.transcoder(1)->reportOnEngine(TS::TRANSCODE_STATE_RUNNING);
  // With the turn free, the first goes before the third because it stands earlier in the list, and
  // since its job was already started it is resumed, not started again.
  rig.host.transcoder(1)->reportOnEngine(TS::TRANSCODE_STATE_FINISHED);
  // The run-next resumes the first; the engine refuses; the third runs.
  QTRY_VERIFY_WITH_TIMEOUT(rig.host.log(0)->has("Resume"), guitest::kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(rig.host.log(2)->has("Start"), guitest::kWaitMs);
  QCOMPARE(first->state(), std::uint32_t(TaskDataNotifier::Error));
  QCOMPARE(first->record().stateText, QStringLiteral("Error"));
  // The reason begins with a space because it is put directly behind the status, as in "Error
  // [Unknown error]".
  QCOMPARE(first->reasonText(), QStringLiteral(" [Unknown error]"));
  QCOMPARE(rig.manager->running(), 1);
}

void TaskQueueThreadedTest::abortedWhilePausedGivesBackOneTurn() {
  TaskRig rig;
  TaskDataNotifier* task = rig.add(taskfakes::dpxRecord());
  TaskExecutor* executor = rig.executorOf(task);
  QSignalSpy notExecuting(executor, &TaskExecutor::sigNotExecuting);
  QSignalSpy runNext(executor, &TaskExecutor::sigRunNext);
  QVERIFY(emit task->sigExcute());
  taskfakes::DrivenTranscoder* engine = rig.host.transcoder(0);
  engine->reportOnEngine(TS::TRANSCODE_STATE_RUNNING);
  engine->reportOnEngine(TS::TRANSCODE_STATE_PAUSED);
  QCOMPARE(notExecuting.count(), 1);
  QVERIFY(emit task->sigCancel());
  // The abort may be reported from an engine thread after sigCancel has returned, so that thread
  // must end before the state is read.
  engine->joinAll();
  QCOMPARE(task->state(), std::uint32_t(TaskDataNotifier::Aborted));
  // The pause gave the turn back, count 1. The abort asks for the next task again but must not
  // give a turn back a second time, or running() would fall below the number of tasks that really
  // run.
  QCOMPARE(notExecuting.count(), 1);
  QCOMPARE(runNext.count(), 2);  // paused, aborted
  QCOMPARE(rig.manager->running(), 0);
  rig.settle();
}

void TaskQueueThreadedTest::estimates_data() {
  QTest::addColumn<qint64>("elapsed");
  QTest::addColumn<float>("progress");
  QTest::addColumn<qint64>("expected");  // seconds from the start; -1: no estimate
  // The estimate is elapsed * 100 / progress: 600 s at 50 % give 1200 s. At progress 0 there is
  // nothing to divide by, so no end time is set.
  QTest::newRow("50 % after 10 minutes") << qint64(600) << 50.0f << qint64(1200);
  QTest::newRow("progress 0") << qint64(600) << 0.0f << qint64(-1);
  // 300 days are 25920000 seconds, or 25920000000 milliseconds, which a 32-bit count cannot hold.
  QTest::newRow("300 days at 50 %") << qint64(300) * 86400 << 50.0f << qint64(600) * 86400;
  QTest::newRow("done") << qint64(90) << 100.0f << qint64(90);
}

void TaskQueueThreadedTest::estimates() {
  QFETCH(qint64, elapsed);
  QFETCH(float, progress);
  QFETCH(qint64, expected);
  TaskRig rig;
  TaskDataNotifier* task = rig.add(taskfakes::dpxRecord());
  QSignalSpy progressSpy(task, &TaskDataNotifier::sigProgressChange);
  QVERIFY(emit task->sigExcute());
  taskfakes::DrivenTranscoder* engine = rig.host.transcoder(0);
  engine->reportOnEngine(TS::TRANSCODE_STATE_RUNNING);
  const QDateTime start = QDateTime::currentDateTime().addSecs(-elapsed);
  // Both times are set after the running report and before the progress. The end time is emptied
  // so that the row without an estimate can tell that none was written.
  task->setStartTime(start);
  task->setEndTime(QDateTime());
  engine->progressOnEngine(progress);
  QCOMPARE(progressSpy.count(), 1);
  if (expected < 0) {
    QVERIFY(!task->endTime().isValid());
  } else {
    // At 50 % two seconds of delay grow to 2 * 100 / 50 = 4, hence the upper bound.
    const qint64 estimate = start.secsTo(task->endTime());
    // The clock moves on while the test runs: up to two seconds of it,
    // scaled by 100 / progress.
    QVERIFY2(estimate >= expected && estimate <= expected + 4, qPrintable(QString::number(estimate)));
  }
  rig.settle();
}

void TaskQueueThreadedTest::deletingTasks() {
  TaskRig rig;
  TaskDataNotifier* task = rig.add(taskfakes::dpxRecord());
  QPointer<TaskDataNotifier> taskAlive(task);
  QPointer<TaskExecutor> executorAlive(rig.executorOf(task));
  QSignalSpy deleted(task, &TaskDataNotifier::sigStateDelete);
  QVERIFY(emit task->sigExcute());
  taskfakes::DrivenTranscoder* engine = rig.host.transcoder(0);
  engine->reportOnEngine(TS::TRANSCODE_STATE_RUNNING);

  // A running task is only marked; the row goes with the next state.
  emit task->sigDelete();
  QCOMPARE(deleted.count(), 0);
  QCOMPARE(rig.manager->executors().size(), 1);
  engine->reportOnEngine(TS::TRANSCODE_STATE_FINISHED);
  QCOMPARE(deleted.count(), 1);
  rig.settle();
  QVERIFY(!executorAlive.isNull());

  // A finished task goes with its executor once its own signal returned;
  // the listener leaves before the transcoder.
  emit task->sigDelete();
  QCOMPARE(deleted.count(), 2);
  QCOMPARE(rig.manager->executors().size(), 0);
  // Deletion is deferred: the slot runs inside the task's own signal, so destroying the task at
  // once would pull the sender from under the emit.
  QVERIFY(!executorAlive.isNull());
  rig.settle();
  QVERIFY(executorAlive.isNull());
  QVERIFY(taskAlive.isNull());
  const auto calls = rig.host.log(0)->all();
  QCOMPARE(calls.size(), std::size_t(5));
  QCOMPARE(calls[3], std::string("SetStateListener(null)"));
  QCOMPARE(calls[4], std::string("DeleteTranscoder"));
}

void TaskQueueThreadedTest::trimRecordWithoutTrimParametersIsRefused() {
  testsupport::LogCapture log(2);
  TaskRig rig;
  TaskRecord trim = taskfakes::dpxRecord();
  // The format is now trim but video_param still holds dpxRecord's ParamDPX, so there is no
  // ParamTrim to find.
  trim.transcodeParam.video_format = corvel::FORMAT_TYPE_MXF;
  trim.transcodeParam.output_path = L"/out/A001C002.MXF";
  QVERIFY(rig.add(trim) == nullptr);
  QCOMPARE(rig.host.made(), std::size_t(0));
  QVERIFY(log.Has("<TaskManager::addTask> A trim task without trim parameters is refused."));

  // With its parameters the trim value comes from the clip.
  corvel::ParamTrim parameters;
  // The slot given here is replaced by the clip's saveKey; frame_mode and regen_mode must be kept.
  parameters.nrt_slot = -1;
  parameters.frame_mode = 3;
  parameters.regen_mode = 1;
  trim.transcodeParam.video_param = parameters;
  TaskDataNotifier* task = rig.add(trim);
  QVERIFY(task != nullptr);
  const TaskRecord stored = task->record();
  const auto* kept = boost::any_cast<corvel::ParamTrim>(&stored.transcodeParam.video_param);
  QVERIFY(kept != nullptr);
  QCOMPARE(kept->nrt_slot, rig.engineClips.back()->meta->saveKey);
  QCOMPARE(kept->frame_mode, 3u);
  QCOMPARE(kept->regen_mode, 1u);
}

void TaskQueueThreadedTest::shutdownCancelsAndWaits() {
  TaskRig rig;
  TaskRecord record = taskfakes::dpxRecord();
  // With an address set, the missing notice can only be due to the shutdown.
  record.mailAborted = QStringLiteral("ops@example.com;");
  TaskDataNotifier* task = rig.add(record);
  QVERIFY(emit task->sigExcute());
  rig.host.transcoder(0)->reportOnEngine(TS::TRANSCODE_STATE_RUNNING);
  rig.manager->shutdown();
  // Cancelled, settled in its final state, then unprepared.
  QCOMPARE(task->transcodeState(), std::uint32_t(TS::TRANSCODE_STATE_ABORTED));
  auto calls = rig.host.log(0)->all();
  QCOMPARE((std::vector<std::string>(calls.begin() + 3, calls.end())), (std::vector<std::string>{"Cancel", "Unprepare"}));
  // No "Aborted" notice for a job the shutdown cancels; nothing else starts.
  rig.manager->mailer().flush();
  QCOMPARE(int(rig.mails.all().size()), 0);
  // shutdown() leaves the transcoder in place; destroying the manager detaches the listener and
  // then deletes it.
  rig.manager.reset();
  calls = rig.host.log(0)->all();
  QCOMPARE((std::vector<std::string>(calls.end() - 2, calls.end())),
           (std::vector<std::string>{"SetStateListener(null)", "DeleteTranscoder"}));
}

void TaskQueueThreadedTest::shutdownWithAnEngineThatNeverSettles() {
  TaskRig rig;
  // With false as its last value the script never takes a cancelled job to its final state.
  rig.host.scripts = {taskfakes::TranscoderScript{0, 0, 0, false}};
  TaskDataNotifier* task = rig.add(taskfakes::dpxRecord());
  QVERIFY(emit task->sigExcute());
  rig.executorOf(task)->setStopWait(std::chrono::milliseconds(200));
  rig.host.transcoder(0)->reportOnEngine(TS::TRANSCODE_STATE_RUNNING);
  rig.host.transcoder(0)->reportOnEngine(TS::TRANSCODE_STATE_CANCEL_REQUESTED);
  // The shutdown gives up after the executor's own 200 ms, not after the
  // default wait.
  QElapsedTimer timer;
  timer.start();
  rig.manager->shutdown();
  QVERIFY2(timer.elapsed() < TaskExecutor::kStopWait.count(), qPrintable(QString::number(timer.elapsed())));
  rig.manager.reset();
  QVERIFY(rig.host.log(0)->has("DeleteTranscoder"));
}

void TaskQueueThreadedTest::movingAndCanRun() {
  TaskRig rig;
  TaskDataNotifier* a = rig.add(taskfakes::dpxRecord());
  TaskDataNotifier* b = rig.add(taskfakes::dpxRecord(), QStringLiteral("/cards/A/CLIP/A001C003.MXF"));
  const auto order = [&rig] {
    QList<TaskDataNotifier*> tasks;
    for (TaskExecutor* e : rig.manager->executors()) tasks.append(e->task());
    return tasks;
  };
  // The first cannot go up and the last cannot go down: both requests leave the order as it is.
  emit a->sigChangePosition(true);
  emit b->sigChangePosition(false);
  QCOMPARE(order(), (QList<TaskDataNotifier*>{a, b}));
  emit b->sigChangePosition(true);
  QCOMPARE(order(), (QList<TaskDataNotifier*>{b, a}));
  bool canRun = false;
  // The answer comes back through the reference, which works only because the slot runs before
  // emit returns.
  emit a->sigTestCanRun(canRun);
  QVERIFY(canRun);
  QVERIFY(emit a->sigExcute());
  emit b->sigTestCanRun(canRun);
  QVERIFY(!canRun);
}

// The engine keeps a pointer to the task's result. If the job has not settled and the transcoder
// cannot be deleted, freeing the result would leave the engine writing to freed memory, so
// ownership passes to the engine.
void TaskQueueThreadedTest::resultStaysWithAnEngineThatKeepsTheJob() {
  auto rig = std::make_unique<TaskRig>();
  rig->host.scripts = {taskfakes::TranscoderScript{0, 0, 0, false}};
  rig->host.deleteResult = corvel::rc::FAIL;
  TaskDataNotifier* task = rig->add(taskfakes::dpxRecord());
  rig->executorOf(task)->setStopWait(std::chrono::milliseconds(100));
  QVERIFY(emit task->sigExcute());
  taskfakes::DrivenTranscoder* engine = rig->host.transcoder(0);
  engine->reportOnEngine(TS::TRANSCODE_STATE_RUNNING);
  // The job never settles and the host cannot delete the transcoder.
  rig->manager.reset();
  QVERIFY(rig->host.log(0)->has("DeleteTranscoder"));
  corvel::CTranscodeResult* result = engine->heldResult();
  QVERIFY(result != nullptr);
  // The engine still writes the result: it was left to it, not freed.
  engine->writeLate(TS::TRANSCODE_STATE_ABORTED);
  QCOMPARE(std::uint32_t(result->GetTranscodeState()), std::uint32_t(TS::TRANSCODE_STATE_ABORTED));
  delete result;  // the engine's to free from here on
}

void TaskQueueThreadedTest::engineErrorWhilePausedTakesNoSecondTurnBack() {
  TaskRig rig;
  TaskDataNotifier* first = rig.add(taskfakes::dpxRecord());
  TaskDataNotifier* second = rig.add(taskfakes::dpxRecord(), QStringLiteral("/cards/A/CLIP/A001C003.MXF"));
  TaskDataNotifier* third = rig.add(taskfakes::dpxRecord(), QStringLiteral("/cards/A/CLIP/A001C004.MXF"));
  QVERIFY(emit first->sigExcute());
  QVERIFY(!(emit second->sigExcute()));
  QVERIFY(!(emit third->sigExcute()));
  rig.host.transcoder(0)->reportOnEngine(TS::TRANSCODE_STATE_RUNNING);
  rig.host.transcoder(0)->reportOnEngine(TS::TRANSCODE_STATE_PAUSED);
  QTRY_VERIFY_WITH_TIMEOUT(rig.host.log(1)->has("Start"), guitest::kWaitMs);  // the second holds the turn now
  rig.host.transcoder(1)->reportOnEngine(TS::TRANSCODE_STATE_RUNNING);
  // The paused job fails in the engine: it holds no turn to give back.
  rig.host.transcoder(0)->reportOnEngine(TS::TRANSCODE_STATE_ERROR, corvel::rc::code(0x8100000C));
  // A second turn given back would bring running() to 0 and let the third start. The queued calls
  // must run first, or the checks below would pass before that could show.
  rig.settle();
  QCOMPARE(first->state(), std::uint32_t(TaskDataNotifier::Error));
  QCOMPARE(rig.manager->running(), 1);
  QVERIFY(!rig.host.log(2)->has("Start"));
  QCOMPARE(third->state(), std::uint32_t(TaskDataNotifier::Queued));
}
