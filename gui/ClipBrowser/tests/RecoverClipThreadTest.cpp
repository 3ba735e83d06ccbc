// The recovery job of the clip browser over the clip recovery library: a
// pair from a recorder of major version 2 is rebuilt on the job's thread
// with progress; older recorders and pairs without a readable header are
// refused; a target that exists fails with the library's code and text; a
// cancel before the run leaves no clip.
#include "GuiTest.h"
#include "RecorderFixture.h"

#include "ClipBrowser/recoverclipthread.h"

#include <QFileInfo>

#include <memory>

namespace {

struct RecoveryPair {
  QString clip;
  QString reserve;
  QString target;
};

// Builds a whole recording in memory and has it written as interrupted at the header length plus
// 8292 bytes (2 * 4096 + 100), so the break is not a multiple of the edit unit size past the
// header. The target is only a path here: nothing is created there, which the tests' checks on
// that file rely on.
RecoveryPair writeRecoveryPair(const QString& folder, std::array<std::uint16_t, 5> version) {
  recorder::Options options;
  options.productVersion = version;
  options.editUnitSize = 4096;
  const recorder::Recording recording(options);
  const recorder::Bytes stream = recording.stream(6);
  const std::size_t cut = recording.layout().headerLength + 2 * options.editUnitSize + 100;
  RecoveryPair pair{folder + "/A001.mxf", folder + "/A001.rsv", folder + "/A001_rebuilt.mxf"};
  recorder::writeInterrupted(stream, cut, 1024, pair.clip.toStdString(), pair.reserve.toStdString());
  return pair;
}

// What a job reports, received on the test's thread (the job's signals come
// from its own thread and are queued here).
struct JobReport : QObject {
  int progressCount = 0;
  int finishedCount = 0;
  bool rebuilt = false;
  int code = 0;
  QString text;
  // The job is needed for connecting only. With this object as context the lambdas run on the
  // thread that created it, so the plain counters need no lock, and the connections end with the
  // object.
  explicit JobReport(RecoverClipThread& job) {
    connect(&job, &RecoverClipThread::sigProgress, this, [this](int) { ++progressCount; }, Qt::QueuedConnection);
    connect(
        &job, &RecoverClipThread::sigRecoverFinished, this,
        [this](bool r, int c, const QString& t) {
          ++finishedCount;
          rebuilt = r;
          code = c;
          text = t;
        },
        Qt::QueuedConnection);
  }
};

}  // namespace

class RecoverClipThreadTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void recorderVersion2IsRebuiltWithProgress() {
    const RecoveryPair pair = writeRecoveryPair(home().path(), {2, 0, 0, 1, 0});
    RecoverClipThread job(pair.target, pair.reserve);
    QVERIFY(job.accepted());
    QCOMPARE(job.recorderMajorVersion(), 2);
    // Connected before start(), or reports sent early in the run would be missed.
    JobReport report(job);
    job.start();
    job.wait();
    // wait() kept this thread from handling events, so the queued reports are still undelivered;
    // the macro runs the event loop until the finish arrives.
    QTRY_COMPARE_WITH_TIMEOUT(report.finishedCount, 1, guitest::kWaitMs);
    QVERIFY2(report.rebuilt, qPrintable(report.text));
    QCOMPARE(job.errorCode(), 0);
    QVERIFY(job.scanResult() >= 1 && job.scanResult() <= 11);
    QVERIFY(QFileInfo(pair.target).size() > 0);
    QVERIFY(report.progressCount > 0);
  }

  void olderOrUnreadablePairsAreRefused_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<bool>("files");
    QTest::newRow("major 1") << 1 << true;
    QTest::newRow("major 0") << 0 << true;
    // The major is 2 here but no pair is written, so the refusal cannot come from the version.
    QTest::newRow("no files") << 2 << false;
  }

  void olderOrUnreadablePairsAreRefused() {
    QFETCH(int, major);
    QFETCH(bool, files);
    RecoveryPair pair{home().path() + "/B.mxf", home().path() + "/B.rsv", home().path() + "/B_rebuilt.mxf"};
    // High lower parts, as in 1.9.9.9.9, must not make up for a major below 2.
    if (files) pair = writeRecoveryPair(home().path(), {static_cast<std::uint16_t>(major), 9, 9, 9, 9});
    RecoverClipThread job(pair.target, pair.reserve);
    QVERIFY(!job.accepted());
    QVERIFY(!job.message().isEmpty());
    JobReport report(job);
    job.start();
    job.wait();
    // The thread has ended, so one pass delivers whatever it queued; a count of 0 then means that
    // no finish was sent.
    QCoreApplication::processEvents();
    QCOMPARE(report.finishedCount, 0);
    // A refused job stays at -1, while the cancelled one below ends with 0, so the two outcomes
    // can be told apart.
    QCOMPARE(job.scanResult(), -1);
    QVERIFY(!QFileInfo::exists(pair.target));
  }

  void existingTargetFailsWithTheLibrarysCode() {
    const RecoveryPair pair = writeRecoveryPair(home().path(), {2, 1, 0, 7, 1});
    QFile existing(pair.target);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    // Four bytes, matched by the size check at the end, which catches a target that was truncated
    // or rebuilt over.
    existing.write("keep");
    existing.close();
    RecoverClipThread job(pair.target, pair.reserve);
    QVERIFY(job.accepted());
    JobReport report(job);
    job.start();
    job.wait();
    QTRY_COMPARE_WITH_TIMEOUT(report.finishedCount, 1, guitest::kWaitMs);
    QCOMPARE(report.rebuilt, false);
    QVERIFY(job.errorCode() != 0);
    QCOMPARE(report.code, job.errorCode());
    QCOMPARE(report.text, job.message());
    QVERIFY(!job.message().isEmpty());
    QCOMPARE(QFileInfo(pair.target).size(), 4);
  }

  void cancelBeforeTheRunLeavesNoClip() {
    const RecoveryPair pair = writeRecoveryPair(home().path(), {3, 0, 0, 0, 0});
    RecoverClipThread job(pair.target, pair.reserve);
    QVERIFY(job.accepted());
    // The request comes before start() and has to survive it: the job still runs and reports one
    // finish, with rebuilt false.
    job.cancel();
    JobReport report(job);
    job.start();
    job.wait();
    QTRY_COMPARE_WITH_TIMEOUT(report.finishedCount, 1, guitest::kWaitMs);
    QCOMPARE(report.rebuilt, false);
    QCOMPARE(job.scanResult(), 0);
    QVERIFY(!QFileInfo::exists(pair.target));
  }
};

std::unique_ptr<QObject> makeRecoverClipThreadTest() { return std::make_unique<RecoverClipThreadTest>(); }

#include "RecoverClipThreadTest.moc"
