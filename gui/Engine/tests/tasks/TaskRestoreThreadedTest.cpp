#include "TaskRig.h"
#include "TaskTests.h"
#include "TestSupport.h"

#include <QElapsedTimer>

#include <chrono>
#include <future>
#include <thread>

using taskfakes::TaskRig;
using namespace std::chrono_literals;

namespace {

const QString kRestoredPath = QStringLiteral("/cards/A/CLIP/A001C002.MXF");
const QString kRestoredFolder = QStringLiteral("/cards/A/CLIP");

// A queued trim record read back from the task list.
TaskRecord restoredRecord(const QString& stateText = QStringLiteral("Queued")) {
  TaskRecord record = taskfakes::dpxRecord();
  record.transcodeParam.video_format = corvel::FORMAT_TYPE_MXF;
  record.transcodeParam.output_path = L"/out/A001C002.MXF";
  corvel::ParamTrim trim;
  trim.frame_mode = 2;
  record.transcodeParam.video_param = trim;
  record.clipPath = kRestoredPath;
  record.fileName = QStringLiteral("A001C002.MXF");
  record.stateText = stateText;
  record.inFrame = 10;
  record.outFrame = 19;
  record.restored = true;
  return record;
}

// Restored tasks come with a clip object that has no engine clip yet.
struct RestoreRig : TaskRig {
  TaskDataNotifier* restore(const TaskRecord& record, int restoreCount) {
    clips.push_back(std::make_unique<CClipDataNotifier>());
    if (!manager->addTask(clips.back().get(), record, restoreCount)) return nullptr;
    return manager->executors().last()->task();
  }
};

// Runs a blocking call on a thread of its own; false when it has not
// returned within the suites' bound (a hang).
template <typename Call>
bool returns(Call call) {
  auto done = std::async(std::launch::async, std::move(call));
  return done.wait_for(testsupport::kWorkWait) == std::future_status::ready;
}

// The wait for a restored task's folder that the rig leaves in place.
constexpr qint64 kClipWaitMs = TaskDataNotifier::kClipWaitTimeout.count();

}  // namespace

void TaskRestoreThreadedTest::twoRecordsOfOneClipMakeOnePendingLoad() {
  RestoreRig rig;
  TaskDataNotifier* first = rig.restore(restoredRecord(), 0);
  TaskDataNotifier* second = rig.restore(restoredRecord(), 1);
  QVERIFY(first != nullptr && second != nullptr);
  QCOMPARE(first->state(), std::uint32_t(TaskDataNotifier::NoInput));
  QVERIFY(rig.manager->loader() != nullptr);
  // Each task listens to the folder that holds its clip; the loader starts
  // that folder's scan once, from its own thread.
  QTRY_VERIFY_WITH_TIMEOUT(rig.folders->calls().size() == 4, guitest::kWaitMs);
  QCOMPARE(rig.folders->calls(), (QStringList{"load " + kRestoredFolder, "load " + kRestoredFolder,
                                               "load " + kRestoredFolder, "cancel " + kRestoredFolder}));
  const auto threads = rig.folders->threads();
  QCOMPARE(threads[0], QThread::currentThread());
  QCOMPARE(threads[2], static_cast<QThread*>(rig.manager->loader()));
  QCOMPARE(threads[3], static_cast<QThread*>(rig.manager->loader()));

  // The folder's scan ends on an engine thread with the clip in it.
  fakes::FakeClip engineClip(kRestoredPath.toStdWString());
  engineClip.meta->saveKey = 7;
  fakes::FakeClip otherClip(L"/cards/A/CLIP/A001C009.MXF");
  std::thread([&rig, &engineClip, &otherClip] {
    CClipListNotifier* list = rig.folders->list(kRestoredFolder);
    for (fakes::FakeClip* c : {&otherClip, &engineClip}) {
      CClipDataNotifier* object = CClipListNotifier::createClip();
      object->setIClip(c);
      list->addClip(object);
    }
    list->notifyClipListUpdate();
  }).join();
  QVERIFY(returns([&rig] { return rig.manager->loader()->waitLoaded(); }));
  for (TaskDataNotifier* task : {first, second}) {
    QCOMPARE(task->state(), std::uint32_t(TaskDataNotifier::Queued));
    QCOMPARE(task->clip(), static_cast<corvel::IClip*>(&engineClip));
    QCOMPARE(task->firstFrame(), quint64(10));
    QCOMPARE(task->lastFrame(), quint64(19));
    QVERIFY(task->clipLoaded());
    const TaskRecord stored = task->record();
    const auto* trim = boost::any_cast<corvel::ParamTrim>(&stored.transcodeParam.video_param);
    QVERIFY(trim != nullptr);
    QCOMPARE(trim->nrt_slot, 7);
    QCOMPARE(trim->frame_mode, 2u);
  }
  // Once the loader is through, the first task found starts by itself on
  // the GUI thread; the second waits for its turn.
  QTRY_VERIFY_WITH_TIMEOUT(rig.host.log(0)->has("Start"), guitest::kWaitMs);
  QCOMPARE(rig.manager->running(), 1);
  QVERIFY(!rig.host.log(1)->has("Start"));
  rig.manager->shutdown();
}

void TaskRestoreThreadedTest::scanWithoutTheClipFailsTheTaskAtOnce() {
  RestoreRig rig;
  constexpr std::chrono::milliseconds kClipWait = 20s;
  rig.manager->setClipWait(kClipWait);
  fakes::FakeClip found(kRestoredPath.toStdWString());
  rig.folders->answerWith(kRestoredFolder, {&found});
  TaskRecord gone = restoredRecord();
  gone.clipPath = kRestoredFolder + QStringLiteral("/A001C003.MXF");
  TaskRecord elsewhere = restoredRecord();
  elsewhere.clipPath = QStringLiteral("/cards/B/CLIP/B001C001.MXF");
  rig.folders->setEmpty(QStringLiteral("/cards/B/CLIP"));
  TaskDataNotifier* first = rig.restore(restoredRecord(), 0);
  TaskDataNotifier* missing = rig.restore(gone, 0);
  TaskDataNotifier* noFolder = rig.restore(elsewhere, 3);
  QVERIFY(first != nullptr && missing != nullptr && noFolder != nullptr);
  // A folder without clips: failed when the task is made.
  QCOMPARE(noFolder->state(), std::uint32_t(TaskDataNotifier::Error));
  QCOMPARE(noFolder->record().stateText, QString("Error"));
  QVERIFY(noFolder->clipLoaded());
  // The answered folder ends the wait, not its time-out.
  QElapsedTimer timer;
  timer.start();
  QVERIFY(returns([&rig] { return rig.manager->loader()->waitLoaded(); }));
  QVERIFY2(timer.elapsed() < kClipWait.count(), qPrintable(QString::number(timer.elapsed())));
  // One scan answered both tasks of the folder.
  QCOMPARE(rig.folders->calls().count("cancel " + kRestoredFolder), 1);
  QVERIFY(!rig.folders->calls().contains("cancel /cards/B/CLIP"));
  QCOMPARE(first->state(), std::uint32_t(TaskDataNotifier::Queued));
  QCOMPARE(first->clip(), static_cast<corvel::IClip*>(&found));
  QCOMPARE(missing->state(), std::uint32_t(TaskDataNotifier::Error));
  QCOMPARE(missing->record().stateText, QString("Error"));
  QCOMPARE(missing->reasonText(), QString(" [Invalid Clip]"));
  QVERIFY(missing->clipLoaded());
  // Only the found one runs.
  QTRY_VERIFY_WITH_TIMEOUT(rig.host.log(0)->has("Start"), guitest::kWaitMs);
  rig.settle();
  QVERIFY(!(emit missing->sigExcute()));
  QVERIFY(!rig.host.log(1)->has("Prepare"));
  QVERIFY(!rig.host.log(2)->has("Prepare"));
  rig.manager->shutdown();
}

void TaskRestoreThreadedTest::silentFolderEndsTheWaitAfterTheTimeOut() {
  RestoreRig rig;
  rig.manager->setClipWait(300ms);
  // The wait starts with the restore, after the timer: it ends once the
  // 300 ms have passed, long before the default time-out would.
  QElapsedTimer timer;
  timer.start();
  TaskDataNotifier* task = rig.restore(restoredRecord(), 1);
  QVERIFY(task != nullptr);
  QVERIFY(returns([&rig] { return rig.manager->loader()->waitLoaded(); }));
  QVERIFY2(timer.elapsed() >= 300 && timer.elapsed() < kClipWaitMs, qPrintable(QString::number(timer.elapsed())));
  QCOMPARE(task->state(), std::uint32_t(TaskDataNotifier::NoInput));
  QVERIFY(!task->clipLoaded());
  // The queue never starts it.
  rig.manager->slotRunNext(nullptr);
  QVERIFY(!rig.host.log(0)->has("Prepare"));
  QVERIFY(!(emit task->sigExcute()));
}

void TaskRestoreThreadedTest::shutdownEndsAWaitingLoader() {
  RestoreRig rig;  // the full 30 s wait
  TaskDataNotifier* task = rig.restore(restoredRecord(), 1);
  QVERIFY(task != nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(rig.folders->calls().contains("cancel " + kRestoredFolder), guitest::kWaitMs);
  // The shutdown ends the wait rather than waiting out its time-out.
  QElapsedTimer timer;
  timer.start();
  rig.manager->shutdown();
  QVERIFY2(timer.elapsed() < kClipWaitMs, qPrintable(QString::number(timer.elapsed())));
  QVERIFY(rig.manager->loader() == nullptr);
  QCOMPARE(task->state(), std::uint32_t(TaskDataNotifier::NoInput));
}

void TaskRestoreThreadedTest::notQueuedRecordLooksForNothing() {
  RestoreRig rig;
  TaskDataNotifier* task = rig.restore(restoredRecord(QStringLiteral("Succeed")), 1);
  QVERIFY(task != nullptr);
  QCOMPARE(task->state(), std::uint32_t(TaskDataNotifier::NoInput));
  QVERIFY(rig.folders->calls().isEmpty());
  QVERIFY(rig.manager->loader() == nullptr);
  // Export submissions never make the loader either.
  QVERIFY(rig.add(taskfakes::dpxRecord()) != nullptr);
  QVERIFY(rig.manager->loader() == nullptr);
}

void TaskRestoreThreadedTest::longPathsReachTheFolderLoadingWhole() {
  RestoreRig rig;
  const QString deep = QStringLiteral("/cards/") + QString(1500, QLatin1Char('d')) + QStringLiteral("/50%x");
  TaskRecord record = restoredRecord();
  record.clipPath = deep + QStringLiteral("/CLIP/A001C002.MXF");
  QVERIFY(rig.restore(record, 0) != nullptr);
  QCOMPARE(rig.folders->calls(), QStringList{QStringLiteral("load ") + deep + QStringLiteral("/CLIP")});
}

void TaskRestoreThreadedTest::wakeAgainstWaitNeverHangs() {
  CClipDataNotifier restoredClip;
  CClipListNotifier emptyList;
  for (int round = 0; round < 1000; ++round) {
    TaskDataNotifier task(nullptr, &restoredClip, restoredRecord(QString()));
    const bool byStop = round % 2 == 1;
    bool loaded = false;
    auto waiter = std::async(std::launch::async, [&task, &loaded] { return task.waitClipReady(loaded, testsupport::kWorkWait); });
    std::thread waker([&task, &emptyList, byStop] {
      if (byStop) {
        task.stopWaiting();
      } else {
        task.slotUpdateClip(&emptyList);
      }
    });
    waker.join();
    QVERIFY2(waiter.wait_for(testsupport::kWorkWait) == std::future_status::ready, qPrintable(QString::number(round)));
    QCOMPARE(waiter.get(), !byStop);
  }
}

void TaskRestoreThreadedTest::loaderEndAgainstWaitLoadedNeverHangs() {
  for (int round = 0; round < 1000; ++round) {
    loadtask loader({}, nullptr, 1s);
    loader.start();
    bool loaded = false;
    QVERIFY2(returns([&loader, &loaded] { loaded = loader.waitLoaded(); }), qPrintable(QString::number(round)));
    QVERIFY(loaded);
  }
}
