// The shell's pieces the GUI engine layer relies on: the log in front of
// the engine logger, the settings file reader and the start-up singleton.
#include "ShellTests.h"
#include "LogCapture.h"

#include "ParameterSetting/cparametersetting.h"
#include "capplog.h"
#include "cmainwindow.h"
#include "cmasterflow.h"
#include "quillmarsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Matches the whole line, so a wrong level, tag, source or line number fails as surely as wrong
// text.
bool hasLogLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A failed check here records the failure and returns from this helper only; the calling test
// still runs on to its next check.
void writeShellFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

// The slots run in the order they are declared, which the first test depends on. The CMasterFlow
// made there is not destroyed by these tests, so later ones may find it already present.
class ShellTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // Runs first: nothing has made the singleton yet.
  void masterFlowIsNullUntilCreated() {
    QCOMPARE(CMasterFlow::instance(), nullptr);
    CMasterFlow* flow = CMasterFlow::createInstance();
    QVERIFY(flow != nullptr);
    // A second call must hand back the existing object, not replace it. Window and engine stay
    // null because creating the singleton does not run init.
    QCOMPARE(CMasterFlow::createInstance(), flow);
    QCOMPARE(CMasterFlow::instance(), flow);
    QCOMPARE(flow->mainWindow(), nullptr);
    QCOMPARE(flow->engine(), nullptr);
  }

  void masterFlowKeepsTheMainWindowWhileItLives() {
    CMasterFlow* flow = CMasterFlow::createInstance();
    // The test owns the window. Handing it to the flow must not pass on ownership, or the reset
    // below would delete it a second time.
    auto window = std::make_unique<CMainWindow>();
    flow->setMainWindow(window.get());
    QCOMPARE(flow->mainWindow(), window.get());
    QVERIFY(window->parameterSetting() != nullptr);
    QCOMPARE(window->parameterSetting()->window(), window.get());
    // Destroying the window has to clear the flow's pointer without any call from here, so nobody
    // is left with a dangling one.
    window.reset();
    QCOMPARE(flow->mainWindow(), nullptr);
  }

  void logTypesGoToTheirEngineLevels() {
    // Capturing at level 2 lets all three levels through. Types 1 and 2 both come out at level 0
    // and differ only in their tag, type 3 gives level 1 and type 4 level 2.
    testsupport::LogCapture log(2);
    CAppLog::write(1, "Engine\\cengine", 12, "CEngine::initPardeckSDK", "panic %d", 1);
    CAppLog::write(2, "Engine\\cengine", 13, "CEngine::initPardeckSDK", "error %s", "two");
    CAppLog::write(3, "Engine\\cengine", 14, "CEngine::initPardeckSDK", "warn");
    CAppLog::write(4, "Engine\\cengine", 15, "CEngine::initPardeckSDK", "info");
    // 0 and 5 lie just outside the valid types 1 to 4 and must produce no line at all, even at the
    // most detailed level.
    CAppLog::write(0, "x", 1, "f", "type zero");
    CAppLog::write(5, "x", 1, "f", "type five");
    const std::vector<std::string> lines = log.LoggedLines();
    QVERIFY(hasLogLine(lines, "[0] [PANIC] [Engine\\cengine:12] <CEngine::initPardeckSDK> panic 1"));
    QVERIFY(hasLogLine(lines, "[0] [ERROR] [Engine\\cengine:13] <CEngine::initPardeckSDK> error two"));
    QVERIFY(hasLogLine(lines, "[1] [WARN_] [Engine\\cengine:14] <CEngine::initPardeckSDK> warn"));
    QVERIFY(hasLogLine(lines, "[2] [INFO_] [Engine\\cengine:15] <CEngine::initPardeckSDK> info"));
    QCOMPARE(log.Count("type zero"), 0);
    QCOMPARE(log.Count("type five"), 0);
  }

  void informationNeedsTheMostDetailedLevel() {
    // A line is kept when its level is not above the one set: a warning is level 1 and passes at
    // 1, information is level 2 and is dropped.
    testsupport::LogCapture log(1);
    CAppLog::write(CAppLog::LOG_WARN, "a", 1, "F::g", "kept");
    CAppLog::write(CAppLog::LOG_INFO, "a", 2, "F::g", "dropped");
    QCOMPARE(log.Count("kept"), 1);
    QCOMPARE(log.Count("dropped"), 0);
  }

  // A path with printf directives is an argument, never the format; a long
  // message is not cut by the formatting.
  void outsideTextStaysText() {
    testsupport::LogCapture log(2);
    // Used as a format, %s and %n would read arguments that are not there, and %n would even write
    // through one. The path is 1514 characters long (14 and the 1500 x's), so a fixed buffer of a
    // kilobyte would cut it and the exact match below would fail.
    const std::string path = "/media/%s%n%d/" + std::string(1500, 'x');
    CAppLog::write(CAppLog::LOG_ERROR, "Engine\\ClipListManager\\cliplistmanager", 7,
                   "ClipListManager::getFolderStructType", "ILocalHost->StructureExists(%s) Exception", path.c_str());
    QVERIFY(hasLogLine(log.LoggedLines(), "[0] [ERROR] [Engine\\ClipListManager\\cliplistmanager:7] "
                                       "<ClipListManager::getFolderStructType> ILocalHost->StructureExists(" +
                                           path + ") Exception"));
  }

  void settingsLiveUnderDocuments() {
    QCOMPARE(QuillmarSettings::filePath(), home().path() + "/Documents/Tavrin/Quillmar/Quillmar.ini");
  }

  // Asking once with true and once with false shows that the caller's default comes back, not a
  // fixed value.
  void settingsGiveEachKeysDefaultWithoutFile() {
    QCOMPARE(QuillmarSettings::boolValue("/DPX/SupportSequence", true), true);
    QCOMPARE(QuillmarSettings::boolValue("/TIFF/SupportSequence", false), false);
    QCOMPARE(QuillmarSettings::value("/Log/ErrorLogLevel", 3).toInt(), 3);
    // Reading creates nothing.
    QVERIFY(!QFileInfo::exists(QuillmarSettings::filePath()));
    // The parent folder is checked too, since a reader might create the directory without creating
    // the file.
    QVERIFY(!QFileInfo::exists(home().path() + "/Documents/Tavrin"));
  }

  void settingsAreReadAndNeverWritten() {
    // Each stored value is the opposite of the default passed below, or differs from it, so an
    // answer that merely repeats the default cannot pass. There is no EXR section, so that key
    // must fall back to its default.
    const QByteArray ini = "[DPX]\nSupportSequence=false\nUse12MTcIn=true\n[Log]\nErrorLogLevel=1\n";
    writeShellFile(QuillmarSettings::filePath(), ini);
    // Taken before the first read and compared at the end. Together with the byte comparison it
    // also catches a rewrite that leaves the same content.
    const QDateTime before = QFileInfo(QuillmarSettings::filePath()).lastModified();
    QCOMPARE(QuillmarSettings::boolValue("/DPX/SupportSequence", true), false);
    QCOMPARE(QuillmarSettings::boolValue("/DPX/Use12MTcIn", false), true);
    QCOMPARE(QuillmarSettings::boolValue("/EXR/SupportSequence", true), true);
    QCOMPARE(QuillmarSettings::value("/Log/ErrorLogLevel", 3).toInt(), 1);
    QFile file(QuillmarSettings::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), ini);
    QCOMPARE(QFileInfo(QuillmarSettings::filePath()).lastModified(), before);
  }

  void readMetaParamsGivesTheDefaults() {
    CParameterSetting panel;
    clipMetaText meta;
    // Filled beforehand to show that the call resets the whole structure: a field without a
    // default of its own must come back empty, not keep its old text.
    meta.cameraModel = "left over";
    // No clip data is passed, a null pointer with length 0, which is the case where the defaults
    // apply.
    panel.readMetaParams(meta, nullptr, 0);
    QCOMPARE(meta.iso, 800);
    QCOMPARE(meta.exposureIndex, 800);
    QCOMPARE(meta.kelvin, 5500);
    QCOMPARE(meta.ledWallKelvin, 6500);
    QCOMPARE(meta.ledWallBlend, 100);
    QCOMPARE(meta.cdlSlope[2], 1.0f);
    QVERIFY(meta.cameraModel.isEmpty());
    QCOMPARE(meta.materialColorSpace, QString("Rec709"));
  }
};

// The class exists only in this source file, so the test runner gets it through this maker as a
// plain QObject. For the same reason the moc output is included below.
std::unique_ptr<QObject> makeShellTest() { return std::make_unique<ShellTest>(); }

#include "ShellTest.moc"
