/*
 * Checks the clip list and its clips with two threads at work: a worker makes clips, appends them
 * or emits signals, while the GUI thread reads, clears and receives. Queued calls stay pending
 * until a QTRY wait processes events, so the tests can look at the state before and after
 * delivery. Workers are joined before the final results are compared, and captured log lines show
 * how often a list method ran.
 */
#include "ClipListTests.h"

#include "LogCapture.h"

#include "Engine/ccliplistnotifier.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Qt warnings (a pixmap made off the GUI thread, ...) seen while installed.
class WarningRecorder {
 public:
  WarningRecorder() { s_previous = qInstallMessageHandler(&WarningRecorder::handle); }
  ~WarningRecorder() { qInstallMessageHandler(s_previous); }
  QStringList warnings() {
    std::lock_guard<std::mutex> lock(s_lock);
    return s_warnings;
  }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg || type == QtCriticalMsg) {
      // Qt calls the handler on the thread that logs, so worker and GUI thread can meet here. The
      // lock ends before the message is forwarded.
      std::lock_guard<std::mutex> lock(s_lock);
      s_warnings.append(text);
    }
    if (s_previous) s_previous(type, context, text);
  }
  // Static because Qt takes a plain function pointer as handler. Keep one recorder alive at a
  // time: a second would save handle itself as s_previous, and forwarding would never end.
  static inline std::mutex s_lock;
  static inline QStringList s_warnings;
  static inline QtMessageHandler s_previous = nullptr;
};

}  // namespace

void ClipListObjectThreadedTest::clipMadeOnAWorkerGetsItsQueuedSlotsOnTheGuiThread() {
  WarningRecorder recorder;
  CClipDataNotifier* clip = nullptr;
  std::thread worker([&] {
    clip = CClipListNotifier::createClip();
    // The job's answer, emitted on the worker as a metadata job does.
    MetadataSender sender;
    // The automatic connection compares threads at the emit: the clip belongs to the GUI thread,
    // so the call is queued with copies of its arguments and outlives the sender and both records.
    QObject::connect(&sender, &MetadataSender::ready, clip, &CClipDataNotifier::metadataReady);
    METADATE own;
    own.camera = "worker camera";
    METADATE m01;
    m01.camera = "worker m01";
    emit sender.ready(own, true, m01);
  });
  worker.join();
  QVERIFY(clip != nullptr);
  std::unique_ptr<CClipDataNotifier> owned(clip);
  QCOMPARE(clip->thread(), QCoreApplication::instance()->thread());
  QCOMPARE(clip->parent(), nullptr);
  // The slot has not run yet: the call waits in the GUI thread's queue.
  QVERIFY(clip->metadata(1).camera.isEmpty());
  QThread* ranOn = nullptr;
  // Direct, so the lambda runs on whichever thread emits and records where the clip handled the
  // metadata.
  QObject::connect(clip, &CClipDataNotifier::sigNotifyClipMetaUpdate, clip,
                   [&] { ranOn = QThread::currentThread(); }, Qt::DirectConnection);
  QTRY_VERIFY_WITH_TIMEOUT(ranOn != nullptr, guitest::kWaitMs);
  QCOMPARE(ranOn, QCoreApplication::instance()->thread());
  QCOMPARE(clip->metadata(1).camera, QString("worker camera"));
  QVERIFY(clip->hasM01());
  QCOMPARE(clip->metadata(2).camera, QString("worker m01"));
  for (const QString& warning : recorder.warnings()) QVERIFY2(!warning.contains("QPixmap"), qPrintable(warning));
}

void ClipListObjectThreadedTest::clipListWhileAWorkerAppends() {
  CClipListNotifier list;
  constexpr int kClips = 2000;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < kClips; ++i) {
      CClipDataNotifier* clip = CClipListNotifier::createClip();
      clip->setClipPath(QString("/card/C%1.MXF").arg(i));
      list.addClip(clip);
    }
    // Set after the last append, so the loop below keeps reading for as long as clips can arrive.
    done = true;
  });
  qsizetype last = 0;
  int reads = 0;
  while (!done.load()) {
    const QList<CClipDataNotifier*> copy = list.clipList();
    QVERIFY(copy.size() >= last);
    last = copy.size();
    // A copy taken earlier stays as it was while the list grows.
    if (!copy.isEmpty()) QCOMPARE(copy.first()->clipPath(), QString("/card/C0.MXF"));
    ++reads;
  }
  worker.join();
  const QList<CClipDataNotifier*> all = list.clipList();
  QCOMPARE(all.size(), kClips);
  QCOMPARE(all.last()->clipPath(), QString("/card/C%1.MXF").arg(kClips - 1));
  // Zero reads would mean the worker finished first and nothing ran concurrently.
  QVERIFY(reads > 0);
}

void ClipListObjectThreadedTest::clearClipsLogsAndEmptiesTheList() {
  testsupport::LogCapture log(2);
  CClipListNotifier list;
  QCOMPARE(list.clearClips(), 0);
  QVERIFY(list.clipList().isEmpty());
  list.addClip(CClipListNotifier::createClip());
  list.addClip(CClipListNotifier::createClip());
  // Turns null once the clip is destroyed. No events are processed before the check, so a deferred
  // deletion would fail it.
  QPointer<CClipDataNotifier> first = list.clipList().first();
  const QList<CClipDataNotifier*> before = list.clipList();
  QCOMPARE(before.size(), 2);
  QCOMPARE(list.clearClips(), 0);
  QVERIFY(list.clipList().isEmpty());
  QVERIFY(first.isNull());  // the clips were deleted
  QCOMPARE(before.size(), 2);  // a copy still holds the (deleted) pointers
  const auto lines = log.LoggedLines();
  int enter = 0;
  int leave = 0;
  for (const std::string& line : lines) {
    if (line.find("[2] [INFO_] [Engine\\ccliplistnotifier:") == 0 &&
        line.find("<CClipListNotifier::clearClips> Enter.") != std::string::npos)
      ++enter;
    if (line.find("<CClipListNotifier::clearClips> Leave.") != std::string::npos) ++leave;
  }
  // Clearing the empty list logs as well, so the two calls give two of each.
  QCOMPARE(enter, 2);
  QCOMPARE(leave, 2);
}

void ClipListObjectThreadedTest::updateSignalCarriesTheListItself() {
  testsupport::LogCapture log(2);
  CClipListNotifier a;
  CClipListNotifier b;
  a.setFolderPath("/card/a");
  QCOMPARE(a.folderPath(), QString("/card/a"));
  QList<CClipListNotifier*> seen;
  auto receiver = [&](CClipListNotifier* list) { seen.append(list); };
  QObject::connect(&a, &CClipListNotifier::sigNotifyClipListUpdate, &a, receiver);
  QObject::connect(&b, &CClipListNotifier::sigNotifyClipListUpdate, &b, receiver);
  // Emitted on a worker, the signal reaches the GUI thread's receivers queued.
  std::thread worker([&] { b.notifyClipListUpdate(); });
  worker.join();
  QVERIFY(seen.isEmpty());
  // Emitted on the thread a lives on, so the receiver runs inside this call and overtakes b's
  // earlier, queued signal: seen is {a}, then {a, b}.
  a.notifyClipListUpdate();
  QCOMPARE(seen, QList<CClipListNotifier*>({&a}));
  QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 2, guitest::kWaitMs);
  QCOMPARE(seen.last(), &b);
  QCOMPARE(log.Count("<CClipListNotifier::notifyClipListUpdate> emit sigNotifyClipListUpdate"), 2);
}
