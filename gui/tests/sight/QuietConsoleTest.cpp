// A quiet console: a scripted session of the program in a child process
// (Quillmar's own start-up with main's message routing, XDG_RUNTIME_DIR
// set: start, open the demo clip, play, grade, export, quit) writes no line
// of the program's own to standard error; only Qt's platform plugin and the
// sanitizers may speak there. The paint hand-off's line is in the log. A
// first start in a fresh HOME logs no error, and the default log level
// writes no line per frame.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "ClipViewer/cclipviewer.h"
#include "CommonUi/customcontrols.h"
#include "Engine/TaskManager/taskexecutor.h"
#include "Engine/cengine.h"
#include "Engine/taskdatanotifier.h"
#include "Engine/taskmanager.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/parameterinputwidget.h"
#include "ParameterSetting/rgbwidget.h"
#include "CommonUi/valuecontrols.h"
#include "QuillmarSession.h"
#include "Tools.h"
#include "SightTests.h"
#include "TaskQueue/exportwidget.h"
#include "capplog.h"
#include "cmainwindow.h"

using guitest::QuillmarSession;

namespace {

void say(const char* text) {
  std::printf("scripted session: %s\n", text);
  std::fflush(stdout);
}

int failed(const char* step, const QString& why = QString()) {
  std::printf("scripted session: %s failed %s\n", step, why.toUtf8().constData());
  std::fflush(stdout);
  return 1;
}

// The lines the platform plugin and the sanitizers write.
bool allowedLine(const QString& line) {
  static const QRegularExpression allowed(
      QStringLiteral("^(\\s*$|qt\\.qpa\\.|This plugin does not support|QXcb|==\\d+==|SUMMARY: \\w+Sanitizer|-{5,}$|"
                     "Suppressions used:|\\s+count\\s+bytes\\s+template|\\s+\\d+\\s+\\d+\\s+\\S+$)"));
  return allowed.match(line).hasMatch();
}

class QuietConsoleTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // A first start in a fresh HOME: files not written yet are no error (the
  // lines that say so are information) and the folder for the user's LUTs
  // is there.
  void aFirstStartLogsNoError() {
    QuillmarSession app;
    QVERIFY(QDir(app.userDataFolder()).removeRecursively());
    // Every line written: what a first start finds missing shows as
    // information.
    const QString settings = app.documents() + QStringLiteral("/Tavrin/Quillmar");
    QVERIFY(QDir().mkpath(settings));
    QFile ini(settings + QStringLiteral("/Quillmar.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Log]\nErrorLogLevel=2\n");
    ini.close();
    QVERIFY2(app.start(), qPrintable(app.failure()));
    QVERIFY(QFileInfo(app.userLutFolder()).isDir());
    app.shutDown();
    QFile log(app.logFile());
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(app.logFile()));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    QStringList errors;
    QStringList notYetWritten;
    for (const QString& line : lines) {
      if (line.contains(QLatin1String("[ERROR]")) || line.contains(QLatin1String("[PANIC]"))) errors << line;
      if (line.contains(QLatin1String("Playlist Load Failed")) || line.contains(QLatin1String("Cannot open")))
        notYetWritten << line;
    }
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    // The playlists and the panels' last values are read before any was
    // written.
    QVERIFY2(!notYetWritten.isEmpty(), "no line on the files not written yet");
    for (const QString& line : notYetWritten) QVERIFY2(line.contains(QLatin1String("[INFO_]")), qPrintable(line));
  }

  // At the default level the log holds what a user or a maintainer reads:
  // playing a compressed-video clip through writes no line per frame.
  void theDefaultLogWritesNoLinePerFrame() {
    QM_QT_REQUIRE_TOOL("ffmpeg");
    constexpr int kFrames = 24;
    const QString clip = home().path() + QStringLiteral("/P001.mov");
    QVERIFY(testsupport::Ffmpeg("-f lavfi -i testsrc=s=320x176:r=24 -frames:v " + std::to_string(kFrames) +
                                " -pix_fmt yuv422p10le -c:v prores_ks '" + clip.toStdString() + "'"));
    QuillmarSession::Options options;
    options.clipFile = clip;
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CClipViewer* viewer = app.viewer();
    viewer->onSkipBackwardBtnClicked();
    viewer->onPlayBtnClicked();
    QVERIFY(QTest::qWaitFor(
        [&] { return app.frameNumber(1) == kFrames - 1 || app.frameNumber(0) == kFrames - 1; },
        QuillmarSession::kDefaultWaitMs));
    if (!viewer->isStopped()) viewer->onPlayBtnClicked();
    app.shutDown();
    QFile log(app.logFile());
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(app.logFile()));
    // Lines alike but for their numbers and addresses are one kind.
    static const QRegularExpression numbers(QStringLiteral("(0x)?[0-9a-fA-F]*[0-9][0-9a-fA-F]*"));
    QHash<QString, int> kinds;
    for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'))) {
      const qsizetype tag = line.indexOf(QLatin1String("] ["));
      if (tag < 0) continue;
      QVERIFY2(!line.contains(QLatin1String(" [2] [")), qPrintable(line));
      ++kinds[line.mid(tag).replace(numbers, QStringLiteral("#"))];
    }
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
      QVERIFY2(it.value() < kFrames, qPrintable(QStringLiteral("%1 times: %2").arg(it.value()).arg(it.key())));
  }

  void aSessionWritesNothingOfItsOwnToTheConsole() {
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString logCopy = home().path() + QStringLiteral("/session.log");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--scripted-session"), logCopy});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QVERIFY2(child.waitForFinished(QuillmarSession::kDefaultWaitMs * 4), "the session did not end");
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("exit %1\n%2\n%3").arg(child.exitCode()).arg(out, err)));
    QStringList own;
    for (const QString& line : err.split(QLatin1Char('\n'))) {
      if (!allowedLine(line)) own << line;
    }
    QVERIFY2(own.isEmpty(), qPrintable(QStringLiteral("%1 lines on standard error, the first: %2")
                                           .arg(own.size())
                                           .arg(own.mid(0, 10).join(QLatin1Char('\n')))));
    QFile log(logCopy);
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(logCopy));
    const QString text = QString::fromUtf8(log.readAll());
    static const QRegularExpression paint(QStringLiteral("<StatePaint> (0x)?[0-9a-fA-F]+"));
    QVERIFY2(paint.match(text).hasMatch(), "no paint hand-off line in the log");
  }
};

}  // namespace

std::unique_ptr<QObject> makeQuietConsoleTest() { return std::make_unique<QuietConsoleTest>(); }

int runScriptedSession(int argc, char** argv, const QString& logCopy) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // As main does.
  CAppLog::installMessageHandler();
  QuillmarSession app;
  // The most detailed log level.
  const QString settings = app.documents() + QStringLiteral("/Tavrin/Quillmar");
  QDir().mkpath(settings);
  {
    QFile ini(settings + QStringLiteral("/Quillmar.ini"));
    if (!ini.open(QIODevice::WriteOnly)) return failed("settings");
    ini.write("[Log]\nErrorLogLevel=2\n");
  }
  if (!app.start()) return failed("start", app.failure());
  say("started");
  CClipViewer* viewer = app.viewer();
  // Play the clip through once.
  viewer->onSkipBackwardBtnClicked();
  viewer->onPlayBtnClicked();
  const int last = QuillmarSession::Options().frames - 1;
  if (!QTest::qWaitFor([&] { return app.frameNumber(1) == last || app.frameNumber(0) == last; },
                       QuillmarSession::kDefaultWaitMs))
    return failed("play");
  if (!viewer->isStopped()) viewer->onPlayBtnClicked();
  say("played");
  // Grade: two stops down.
  auto* input = app.panel()->findChild<ParameterInputWidget*>();
  if (input == nullptr) return failed("grade", QStringLiteral("no input section"));
  input->m_wiRGB->globalSlider()->spinBox()->setValue(-1.0);
  if (!app.waitForLatest(viewer->showMode() == 0 ? 0 : 1)) return failed("grade");
  say("graded");
  // Export to DPX from the export panel.
  CMainWindow* window = app.window();
  window->exportDock()->show();
  const ExportWidgetForm& f = window->exportWidget()->form();
  const QString out = app.home().path() + QStringLiteral("/export");
  QDir().mkpath(out);
  const int source = f.m_comboClipSource->findText(QStringLiteral("Viewer"));
  const int format = f.m_comboFormat->findText(QStringLiteral("DPX"));
  if (source < 0 || format < 0) return failed("export", QStringLiteral("no Viewer source or DPX format"));
  f.m_comboClipSource->setCurrentIndex(source);
  f.m_comboFormat->setCurrentIndex(format);
  f.m_editExportFilePath->setText(out);
  f.m_editExportFileName->setText(QStringLiteral("quiet"));
  f.m_checkExportVideo->setChecked(true);
  if (!f.m_btnExport->isEnabled()) return failed("export", QStringLiteral("Export is disabled"));
  f.m_btnExport->click();
  TaskManager* tasks = app.engine()->taskManager();
  if (!QTest::qWaitFor([&] { return !tasks->executors().isEmpty(); }, guitest::kWaitMs))
    return failed("export", "no task");
  TaskDataNotifier* task = tasks->executors().last()->task();
  if (!QTest::qWaitFor([&] { return TaskDataNotifier::isFinal(task->state()); }, QuillmarSession::kDefaultWaitMs) ||
      task->state() != TaskDataNotifier::Succeeded)
    return failed("export", QStringLiteral("task state %1").arg(task->state()));
  say("exported");
  // Quit as File > Exit does.
  window->exitAction()->trigger();
  app.shutDown();
  QFile::remove(logCopy);
  if (!QFile::copy(app.logFile(), logCopy)) return failed("log copy");
  say("quit");
  return 0;
}

#include "QuietConsoleTest.moc"
