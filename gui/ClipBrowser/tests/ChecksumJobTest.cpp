// The MD5 checksum job of the clip browser on plain files: digests agree
// with md5sum and openssl at block edges; the checksum file it writes is
// accepted by md5sum -c; verification answers match, mismatch, no checksum
// file and unreadable checksum file; a progress function or a cancel stops
// it without writing anything for the clip in hand.
#include "FakeEngine.h"
#include "GuiTest.h"
#include "Tools.h"

#include "ClipBrowser/md5checksum.h"
#include "ClipBrowser/showprogressthread.h"
#include "Engine/cclipdatanotifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <algorithm>
#include <random>

namespace {

// Must equal the block size of md5OfFile(), because the digest test below expects one progress
// call for each block of this size.
constexpr qint64 kMiB = 1 << 20;

// The bytes depend on the seed alone: the same size and seed restore a file exactly, and another
// seed changes its content but not its length. The tests below rely on both.
void writeRandomBytes(const QString& path, qint64 size, unsigned seed) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  std::mt19937 random(seed);
  QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  QCOMPARE(file.write(bytes), size);
}

QByteArray readFileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first word of a tool's answer.
QString firstWordOf(const std::string& out) {
  // Both md5sum and openssl dgst -r print the digest first, with a space after it.
  return QString::fromStdString(out).section(QLatin1Char(' '), 0, 0).trimmed();
}

// The path is not escaped, so it must not hold a single quote itself.
QString shellQuoted(const QString& path) { return "'" + path + "'"; }

// What a job reports, received on the test's thread (queued).
struct ChecksumReport : QObject {
  QStringList generated;
  QList<QPair<QString, bool>> checked;
  int finished = 0;
  bool cancelled = false;

  // The report lives on the test's thread and the job emits on its own, so these connections are
  // queued and the fields are touched on the test's thread alone, without a lock. Nothing arrives
  // until that thread runs its event loop, which runChecksumJob() does.
  explicit ChecksumReport(ShowProgressThread& job) {
    connect(&job, &ShowProgressThread::sigChecksumGenerated, this,
            [this](const QString& path, bool) { generated.append(path); });
    connect(&job, &ShowProgressThread::sigSaveCheckState, this,
            [this](const QString& path, bool, bool match) { checked.append({path, match}); });
    connect(&job, &ShowProgressThread::sigFinished, this, [this](bool stopped) {
      ++finished;
      cancelled = stopped;
    });
  }
};

// Runs a job to its end and answers its failures.
void runChecksumJob(ShowProgressThread& job, ChecksumReport& report, QList<errorInfoList>& errors) {
  job.start();
  job.wait();
  // After wait() the thread is gone but its signals are still queued; this check handles events
  // until the end arrives. sigFinished is the last one sent, so the verdicts and generated files
  // are in the report by then.
  QTRY_COMPARE_WITH_TIMEOUT(report.finished, 1, guitest::kWaitMs);
  errors = job.errors();
}

}  // namespace

class ChecksumJobThreadedTest : public guitest::TestCase {
  Q_OBJECT

  QString m_folder;

 protected:
  void setUp() override {
    // A dotted folder name: only the file name's last extension goes.
    m_folder = home().path() + "/CARD.01/CLIPS";
    QVERIFY(QDir().mkpath(m_folder));
  }

 private slots:
  // Checks the digest against two independent tools, and the progress calls against the block
  // count.
  void digestAgreesWithMd5sumAndOpenssl() {
    QM_QT_REQUIRE_TOOL("md5sum");
    QM_QT_REQUIRE_TOOL("openssl");
    // The sizes sit at the block edges: no block, a one-byte block, one byte short of a full
    // block, exactly full, one byte over, and several blocks with a rest.
    const qint64 sizes[] = {0, 1, kMiB - 1, kMiB, kMiB + 1, 3 * kMiB + 17};
    unsigned seed = 1;
    for (const qint64 size : sizes) {
      const QString path = m_folder + QString("/clip_%1.bin").arg(size);
      writeRandomBytes(path, size, seed++);
      std::vector<int> percents;
      const md5checksum::Digest digest = md5checksum::md5OfFile(path, [&percents](int percent) {
        percents.push_back(percent);
        return true;
      });
      QVERIFY2(digest.error.isEmpty(), qPrintable(digest.error));
      QVERIFY(!digest.stopped);
      const auto [md5sumStatus, md5sumOut] = testsupport::Run("md5sum " + shellQuoted(path).toStdString());
      QCOMPARE(md5sumStatus, 0);
      QCOMPARE(digest.hex, firstWordOf(md5sumOut));
      const auto [opensslStatus, opensslOut] = testsupport::Run("openssl dgst -md5 -r " + shellQuoted(path).toStdString());
      QCOMPARE(opensslStatus, 0);
      QCOMPARE(digest.hex, firstWordOf(opensslOut));
      // One call a block, rising to 100 (none for an empty file).
      QCOMPARE(static_cast<qint64>(percents.size()), (size + kMiB - 1) / kMiB);
      if (!percents.empty()) {
        QCOMPARE(percents.back(), 100);
        QVERIFY(std::is_sorted(percents.begin(), percents.end()));
      }
    }
  }

  void digestStopsWhenProgressSaysSo() {
    const QString path = m_folder + "/A001C001.MXF";
    writeRandomBytes(path, 3 * kMiB, 7);
    int calls = 0;
    // The function answers true on its first call and false on its second, so reading ends at the
    // second of three blocks; a third call would show that the answer was ignored.
    const md5checksum::Digest digest = md5checksum::md5OfFile(path, [&calls](int) { return ++calls < 2; });
    QVERIFY(digest.stopped);
    QVERIFY(digest.hex.isEmpty());
    QCOMPARE(calls, 2);
    // A file that cannot be opened sets error, so a caller can tell it from a stop; both leave the
    // digest empty.
    const md5checksum::Digest missing = md5checksum::md5OfFile(m_folder + "/none.MXF", {});
    QVERIFY(missing.hex.isEmpty());
    QVERIFY(!missing.error.isEmpty());
  }

  // The missing clip stands between two good ones to show that a failure does not end the job.
  void generatedFilesPassMd5sumCheck() {
    QM_QT_REQUIRE_TOOL("md5sum");
    const QString first = m_folder + "/A001C001.MXF";
    const QString second = m_folder + "/A001C002.mxf";
    const QString missing = m_folder + "/A001C003.MXF";
    writeRandomBytes(first, kMiB + 5, 11);
    writeRandomBytes(second, 10, 12);
    // A verification of an older checksum file goes with it.
    QFile stale(m_folder + "/A001C001.MD5Result");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    // The text records a mismatch, but the job does not read it; what matters is that the file
    // exists before the new checksum is made.
    stale.write(md5checksum::resultFileText(first, true, false));
    stale.close();

    ShowProgressThread job(ShowProgressThread::GENERATE_MD5, {first, missing, second});
    ChecksumReport report(job);
    QSignalSpy total(&job, &ShowProgressThread::sigTotalProgress);
    QList<errorInfoList> errors;
    runChecksumJob(job, report, errors);
    QCOMPARE(report.cancelled, false);
    QCOMPARE(report.generated, QStringList({first, second}));
    // Three although one clip failed: a failed clip counts as finished.
    QTRY_COMPARE_WITH_TIMEOUT(total.size(), 3, guitest::kWaitMs);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().code, int(ShowProgressThread::READ_FAILED));
    QCOMPARE(errors.first().path, missing);
    QVERIFY(!QFileInfo::exists(m_folder + "/A001C003.md5"));
    QVERIFY(!QFileInfo::exists(stale.fileName()));

    for (const QString& name : {QString("A001C001.md5"), QString("A001C002.md5")}) {
      // Run inside the folder because the checksum file holds bare file names, which md5sum looks
      // up in the current directory.
      const auto [status, out] =
          testsupport::Run("cd " + shellQuoted(m_folder).toStdString() + " && md5sum -c " + name.toStdString());
      QVERIFY2(status == 0, out.c_str());
    }
    // The last 15 bytes are two spaces, the 12 characters of the name with its lower-case
    // extension, and a bare line feed.
    QCOMPARE(readFileBytes(m_folder + "/A001C002.md5").right(15), QByteArray("  A001C002.mxf\n"));
  }

  // Runs one verification for each row and checks the failure code and the verdict signal
  // separately: a mismatch gives both, while a checksum that is absent or unreadable gives a
  // failure and no verdict.
  void verificationOutcomes() {
    QM_QT_REQUIRE_TOOL("md5sum");
    struct Case {
      const char* name;
      // What lies beside the clip: a checksum file name and how it is made.
      const char* checksumName;
      enum { BY_MD5SUM, CHANGED_CLIP, GARBAGE, NONE } how;
      int failure;  // 0: none
      int signalled;  // -1 no verification sent, 0 mismatch, 1 match
    };
    const Case cases[] = {
        {"md5sum's file", "B001C001.md5", Case::BY_MD5SUM, 0, 1},
        {"upper-case name", "B001C001.MD5", Case::BY_MD5SUM, 0, 1},
        {"clip changed since", "B001C001.md5", Case::CHANGED_CLIP, ShowProgressThread::MISMATCH, 0},
        {"no digest in the file", "B001C001.md5", Case::GARBAGE, ShowProgressThread::READ_FAILED, -1},
        {"no checksum file", "", Case::NONE, ShowProgressThread::NO_CHECKSUM, -1},
    };
    for (const Case& c : cases) {
      // Starts from an empty folder, as the rows use different spellings of the checksum file's
      // name and one left by an earlier row could be found instead.
      QDir(m_folder).removeRecursively();
      QVERIFY(QDir().mkpath(m_folder));
      const QString clip = m_folder + "/B001C001.MXF";
      writeRandomBytes(clip, 2 * kMiB + 3, 21);
      if (c.how == Case::BY_MD5SUM || c.how == Case::CHANGED_CLIP) {
        // The checksum comes from md5sum and not from the job, so the reader is tested on another
        // program's file. The upper-case row also needs the lookup to find that spelling.
        const auto [status, out] = testsupport::Run("cd " + shellQuoted(m_folder).toStdString() +
                                                    " && md5sum B001C001.MXF > " + c.checksumName);
        QCOMPARE(status, 0);
      }
      if (c.how == Case::CHANGED_CLIP) {
        QFile file(clip);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The byte lies in the second block and the size stays the same, so neither the length nor
        // the first block gives the change away.
        QVERIFY(file.seek(kMiB + 1));
        QVERIFY(file.write("x", 1) == 1);
      }
      if (c.how == Case::GARBAGE) {
        QFile file(m_folder + "/" + c.checksumName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a digest  B001C001.MXF\n");
      }
      ShowProgressThread job(ShowProgressThread::CHECK_MD5, {clip});
      ChecksumReport report(job);
      QList<errorInfoList> errors;
    runChecksumJob(job, report, errors);
      QVERIFY2(report.checked.size() == (c.signalled < 0 ? 0 : 1), c.name);
      if (c.signalled >= 0) QVERIFY2(report.checked.first().second == (c.signalled == 1), c.name);
      QVERIFY2(errors.size() == (c.failure == 0 ? 0 : 1), c.name);
      if (c.failure != 0) QVERIFY2(errors.first().code == c.failure && errors.first().path == clip, c.name);
      // The job itself writes no result file: the browser does.
      QVERIFY2(!QFileInfo::exists(m_folder + "/B001C001.MD5Result"), c.name);
    }
  }

  // Cancels once in the middle of a clip and once before the start; both times the job must report
  // its end as cancelled and leave no checksum file.
  void cancelLeavesTheClipInHandAlone() {
    const QString first = m_folder + "/A001C001.MXF";
    const QString second = m_folder + "/A001C002.MXF";
    writeRandomBytes(first, 4 * kMiB, 31);
    writeRandomBytes(second, 10, 32);
    ShowProgressThread job(ShowProgressThread::GENERATE_MD5, {first, second});
    ChecksumReport report(job);
    // The user's cancel arrives while the first clip is read.
    connect(
        &job, &ShowProgressThread::sigSubProgress, &job,
        [&job](int percent, const QString&) {
          // The direct connection runs this on the job's thread, inside the emit, so the flag is
          // set before the progress function reads it and the stop does not depend on timing. The
          // 0 sent before reading is passed over; the first block of four gives 25.
          if (percent > 0) job.cancel();
        },
        Qt::DirectConnection);
    QList<errorInfoList> errors;
    runChecksumJob(job, report, errors);
    QVERIFY(report.cancelled);
    // A clip broken off by the user is not a failure, so it leaves no entry.
    QVERIFY(errors.isEmpty());
    QVERIFY(report.generated.isEmpty());
    QVERIFY(!QFileInfo::exists(m_folder + "/A001C001.md5"));
    QVERIFY(!QFileInfo::exists(m_folder + "/A001C002.md5"));

    ShowProgressThread early(ShowProgressThread::GENERATE_MD5, {second});
    ChecksumReport earlyReport(early);
    // The flag is set before the thread exists; run() finds it ahead of the first clip but still
    // sends sigFinished, without which runChecksumJob() would time out.
    early.cancel();
    QList<errorInfoList> earlyErrors;
    runChecksumJob(early, earlyReport, earlyErrors);
    QVERIFY(earlyReport.cancelled);
    QVERIFY(!QFileInfo::exists(m_folder + "/A001C002.md5"));
  }

  // The .sum counterpart of the MD5 tests, for clips given as paths: first generation with a
  // missing clip in the middle, then the verification outcomes.
  void sumJobsMakeAndCheckCardChecksumFiles() {
    QM_QT_REQUIRE_TOOL("md5sum");
    const QString first = m_folder + "/A001C001.MXF";
    const QString second = m_folder + "/A001C002.MXF";
    const QString missing = m_folder + "/A001C003.MXF";
    writeRandomBytes(first, kMiB + 5, 51);
    writeRandomBytes(second, 10, 52);
    // The .sum verification has a result file of its own, apart from the MD5 one, and a new .sum
    // file must remove it.
    QFile stale(m_folder + "/A001C001.SUMResult");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write(md5checksum::resultFileText(first, false, false));
    stale.close();

    ShowProgressThread make(ShowProgressThread::GENERATE_SUM, {first, missing, second});
    ChecksumReport made(make);
    QList<errorInfoList> errors;
    runChecksumJob(make, made, errors);
    QCOMPARE(made.generated, QStringList({first, second}));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().code, int(ShowProgressThread::READ_FAILED));
    QCOMPARE(errors.first().path, missing);
    QVERIFY(!QFileInfo::exists(m_folder + "/A001C003.sum"));
    QVERIFY(!QFileInfo::exists(stale.fileName()));
    for (const QString& name : {QString("A001C001.sum"), QString("A001C002.sum")}) {
      const auto [status, out] =
          testsupport::Run("cd " + shellQuoted(m_folder).toStdString() + " && md5sum -c " + name.toStdString());
      QVERIFY2(status == 0, out.c_str());
    }
    // Sixteen bytes here: two spaces, the 12 characters of the name, and a carriage return with
    // the line feed, where the MD5 file ends in a line feed alone.
    QCOMPARE(readFileBytes(m_folder + "/A001C002.sum").right(16), QByteArray("  A001C002.MXF\r\n"));

    // Verification: match; a changed clip; a .sum that is not ours; none.
    struct Case {
      const char* name;
      QByteArray sumText;  // empty: as made above; "-": no .sum file
      bool changeClip;
      int failure;
      int signalled;  // -1 none, 0 mismatch, 1 match
    };
    // Read before the loop, because each row removes the .sum file and writes its own text.
    const QByteArray made2 = readFileBytes(m_folder + "/A001C002.sum");
    // The 32 letters in the third row have the form of an MD5 digest, so what is left to refuse is
    // the name. READ_FAILED with no verdict shows that the line was rejected and not compared.
    const Case cases[] = {
        {"as made", made2, false, 0, 1},
        {"clip changed", made2, true, ShowProgressThread::MISMATCH, 0},
        {"climbs out of the folder", QByteArray(32, 'a') + "  ../A001C002.MXF\r\n", false,
         ShowProgressThread::READ_FAILED, -1},
        {"no .sum file", "-", false, ShowProgressThread::NO_CHECKSUM, -1},
    };
    for (const Case& c : cases) {
      // Seed 52 restores the very bytes the .sum file was made from, undoing the change of an
      // earlier row; seed 53 then gives other content of the same length.
      writeRandomBytes(second, 10, 52);
      if (c.changeClip) writeRandomBytes(second, 10, 53);
      QFile::remove(m_folder + "/A001C002.sum");
      if (c.sumText != "-") {
        QFile sum(m_folder + "/A001C002.sum");
        QVERIFY(sum.open(QIODevice::WriteOnly));
        sum.write(c.sumText);
      }
      ShowProgressThread check(ShowProgressThread::CHECK_SUM, {second});
      ChecksumReport report(check);
      QList<errorInfoList> checkErrors;
      runChecksumJob(check, report, checkErrors);
      QVERIFY2(report.checked.size() == (c.signalled < 0 ? 0 : 1), c.name);
      if (c.signalled >= 0) QVERIFY2(report.checked.first().second == (c.signalled == 1), c.name);
      QVERIFY2(checkErrors.size() == (c.failure == 0 ? 0 : 1), c.name);
      if (c.failure != 0) QVERIFY2(checkErrors.first().code == c.failure, c.name);
      if (c.failure == ShowProgressThread::MISMATCH)
        QVERIFY2(checkErrors.first().message.contains("A001C002.MXF"), qPrintable(checkErrors.first().message));
    }
  }

  // Makes a .sum file for a clip object whose chunks lie in several folders, then changes one
  // chunk and verifies again.
  void sumJobListsTheChunkFilesOfAChunkedTake() {
    QM_QT_REQUIRE_TOOL("md5sum");
    const QString clipPath = m_folder + "/A001C001.MXF";
    QVERIFY(QDir().mkpath(m_folder + "/SUB"));
    QVERIFY(QDir().mkpath(home().path() + "/ELSEWHERE"));
    writeRandomBytes(clipPath, 100, 61);
    writeRandomBytes(m_folder + "/A001C001_02.MXF", 200, 62);
    writeRandomBytes(m_folder + "/SUB/A001C001_03.MXF", 300, 63);
    writeRandomBytes(home().path() + "/ELSEWHERE/A001C001_04.MXF", 400, 64);
    fakes::FakeClip engineClip(clipPath.toStdWString());
    engineClip.state = corvel::CLIP_STATE_CHUNKS;
    // Five chunks, of which two add a line: the clip file is already listed, the one in ELSEWHERE
    // is outside the clip's folder and the empty path has no file.
    for (const QString& chunk : {clipPath, m_folder + "/A001C001_02.MXF", m_folder + "/SUB/A001C001_03.MXF",
                                 home().path() + "/ELSEWHERE/A001C001_04.MXF", QString()}) {
      corvel::CHUNK_INFO info;
      info.path = chunk.toStdWString();
      engineClip.chunks.push_back(info);
    }
    // The notifier and the engine clip are declared before the jobs, so they are still alive when
    // the jobs' destructors join their threads.
    CClipDataNotifier clip;
    clip.setClipPath(clipPath);
    clip.setIClip(&engineClip);

    ShowProgressThread make(ShowProgressThread::GENERATE_SUM, QList<CClipDataNotifier*>{&clip});
    ChecksumReport made(make);
    QList<errorInfoList> errors;
    runChecksumJob(make, made, errors);
    QVERIFY(errors.isEmpty());
    // The clip file, then its chunks in the clip's folder or below it (a
    // chunk elsewhere and one not found are not listed).
    const QByteArray text = readFileBytes(m_folder + "/A001C001.sum");
    const QList<QByteArray> lines = text.split('\n');
    // Splitting at the line feeds leaves the carriage return on each line, which the checks below
    // expect, and an empty piece after the last line feed.
    QCOMPARE(lines.size(), 4);  // three lines and the empty rest
    QVERIFY(lines[0].endsWith("  A001C001.MXF\r"));
    QVERIFY(lines[1].endsWith("  A001C001_02.MXF\r"));
    QVERIFY(lines[2].endsWith("  SUB/A001C001_03.MXF\r"));
    const auto [status, out] = testsupport::Run("cd " + shellQuoted(m_folder).toStdString() + " && md5sum -c A001C001.sum");
    QVERIFY2(status == 0, out.c_str());

    // A changed chunk fails the check and is named.
    writeRandomBytes(m_folder + "/SUB/A001C001_03.MXF", 300, 65);
    // The files to verify come from the .sum file, not from the clip's chunk list; the same clip
    // object serves to find that file.
    ShowProgressThread check(ShowProgressThread::CHECK_SUM, QList<CClipDataNotifier*>{&clip});
    ChecksumReport checked(check);
    runChecksumJob(check, checked, errors);
    QCOMPARE(checked.checked.size(), 1);
    QCOMPARE(checked.checked.first().second, false);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().message.contains("SUB/A001C001_03.MXF"), qPrintable(errors.first().message));
  }

  // Writes both verdicts in turn and reads them back through readChecksumResult(), so the writer
  // and the reader are held to one format: the path, two spaces, the kind, and #1 for a match or
  // #-1 for a mismatch.
  void resultFileReadBack() {
    // What the browser writes is what the clip's state reader takes.
    const QString clip = m_folder + "/C001C001.MXF";
    writeRandomBytes(clip, 4, 41);
    QFile checksum(m_folder + "/C001C001.md5");
    QVERIFY(checksum.open(QIODevice::WriteOnly));
    checksum.close();
    for (const bool match : {true, false}) {
      const QByteArray text = md5checksum::resultFileText(clip, true, match);
      QCOMPARE(text, (clip + (match ? "  MD5#1\r\n" : "  MD5#-1\r\n")).toUtf8());
      QFile result(checksumFilePath(clip, true, true));
      // Truncated because the second round writes to the same file, and its verdict must replace
      // the first.
      QVERIFY(result.open(QIODevice::WriteOnly | QIODevice::Truncate));
      result.write(text);
      result.close();
      // No clip object is passed, so the state has to be found from the path alone.
      QCOMPARE(readChecksumResult(nullptr, clip, true),
               match ? int(CClipDataNotifier::CHECK_MATCH) : int(CClipDataNotifier::CHECK_MISMATCH));
    }
    // The same form with the other kind; the path is text here and no such file has to exist.
    QCOMPARE(md5checksum::resultFileText("/a/b.MXF", false, true), QByteArray("/a/b.MXF  SUM#1\r\n"));
  }
};

std::unique_ptr<QObject> makeChecksumJobThreadedTest() { return std::make_unique<ChecksumJobThreadedTest>(); }

#include "ChecksumJobTest.moc"
