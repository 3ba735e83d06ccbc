// Start-up and shutdown on the real engine: the window and its docks, the
// shutdown order, the About box, dock growth, the viewer's output size
// and the log's levels.
#include "ShellTests.h"

#include "ClipBrowser/cclipbrowser.h"
#include "ClipViewer/cclipviewer.h"
#include "CommonUi/caboutdialog.h"
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/titlechrome.h"
#include "Engine/cengine.h"
#include "ParameterSetting/cparametersetting.h"
#include "WindowPropertyConfig/cxmlpropertyfile.h"
#include "capplog.h"
#include "cmainwindow.h"
#include "cmasterflow.h"
#include "quillmarapp.h"
#include "quillmarsettings.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QSignalSpy>

#include <memory>
#include <string>
#include <vector>

namespace {

// Truncates any earlier file, so the text given is the whole of the settings. It has to be called
// before startUp, as the log level is wanted from the start.
void writeIni(const QByteArray& text) {
  QDir().mkpath(QuillmarSettings::programFolder());
  QFile file(QuillmarSettings::filePath());
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

// A log that cannot be opened gives an empty list, the same as an empty log; callers that care
// check for that themselves. Empty parts are skipped so the final line break does not count as a
// line.
QStringList logLines() {
  QFile file(QuillmarSettings::logsFolder() + "/Quillmar.log");
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Every line contains the empty string, so leaving text out counts all lines with the tag.
int countTag(const QStringList& lines, const QString& tag, const QString& text = QString()) {
  int n = 0;
  for (const QString& line : lines) {
    if (line.contains(tag) && line.contains(text)) ++n;
  }
  return n;
}

// Shuts down when a test leaves early.
struct ShutDownGuard {
  // A failed check returns from the test at once, and without this the singleton would live on
  // into the next one. After a normal shutDown the instance is null and nothing happens twice.
  ~ShutDownGuard() {
    if (CMasterFlow::instance() != nullptr) quillmar::shutDown();
  }
};

}  // namespace

// Each test starts the whole program and must end with it shut down, because CMasterFlow, the log
// and the property file are shared by the process. The guard is therefore the first thing a test
// declares.
class StartupTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void initBuildsTheWindowWithTheBrowserDocked() {
    ShutDownGuard guard;
    QVERIFY(quillmar::startUp(QString()));
    CMasterFlow* flow = CMasterFlow::instance();
    QVERIFY(flow != nullptr);
    QVERIFY(flow->engine() != nullptr);
    QVERIFY(flow->engine()->localHost() != nullptr);
    // A second start of the engine changes nothing.
    corvel::ILocalHost* host = flow->engine()->localHost();
    // Comparing the host pointer before and after shows that the repeated call reports success and
    // keeps the object, where a rebuilt one would leave earlier users with a stale pointer.
    QVERIFY(flow->engine()->initPardeckSDK());
    QCOMPARE(flow->engine()->localHost(), host);
    CMainWindow* window = flow->mainWindow();
    QVERIFY(window != nullptr);
    QVERIFY(window->isVisible());
    CClipBrowser* browser = window->clipBrowser();
    QVERIFY(browser != nullptr);
    QCOMPARE(browser->panelId(), 0);
    QCOMPARE(window->clipBrowserDock()->widget(), browser);
    QVERIFY(!window->clipBrowserDock()->isFloating());
    QCOMPARE(window->dockWidgetArea(window->clipBrowserDock()), Qt::RightDockWidgetArea);
    QVERIFY(window->clipBrowserDock()->titleBarWidget() != nullptr);
    // Checks the panel's own flag, not the widget's visibility: the panel relies on being told by
    // its dock.
    QVERIFY(browser->isShown());  // the dock told the panel
    // The grading panel in its dock.
    QVERIFY(window->parameterSetting() != nullptr);
    QCOMPARE(window->parameterSettingDock()->widget(), window->parameterSetting());
    QCOMPARE(window->parameterSetting()->panelId(), CParameterSetting::kPanelId);
    // The menu bar the chrome reads, with File > Exit and Help > About.
    QVERIFY(window->menuWidget() != nullptr);
    QCOMPARE(window->exitAction()->text(), QString("Exit"));
    QCOMPARE(window->aboutAction()->text(), QString("About"));
    // The folders under Documents.
    QVERIFY(QFileInfo(home().documents() + "/Tavrin/Quillmar/Settings").isDir());
    QVERIFY(QFileInfo(home().documents() + "/Tavrin/Quillmar/Logs").isDir());
  }

  // The order is recorded by the destroyed signals of the two objects, so it is the real order of
  // destruction and not just that of the calls.
  void shutdownStopsTasksThenWindowThenEngine() {
    ShutDownGuard guard;
    quillmar::startUp(QString());
    CMasterFlow* flow = CMasterFlow::instance();
    std::vector<std::string> order;
    bool engineAliveWhenWindowWent = false;
    QObject::connect(flow->mainWindow(), &QObject::destroyed, [&] {
      order.push_back("window");
      // The singleton must still be reachable while the window goes, because parts of the window
      // may ask it for the engine as they are torn down.
      engineAliveWhenWindowWent = CMasterFlow::instance() != nullptr && CMasterFlow::instance()->engine() != nullptr;
    });
    QObject::connect(flow->engine(), &QObject::destroyed, [&] { order.push_back("engine"); });
    quillmar::shutDown();
    QCOMPARE(CMasterFlow::instance(), nullptr);
    QCOMPARE(order, (std::vector<std::string>{"window", "engine"}));
    QVERIFY(engineAliveWhenWindowWent);
    // The window property file was written back.
    CXmlPropertyFile props(QuillmarSettings::settingsFolder() + "/WindowProperty.xml", QIODevice::ReadOnly);
    // The file is opened after shutDown, so it must hold a complete document by then.
    QVERIFY(props.hasDocument());
    QCOMPARE(props.version(), QString("Quillmar 5.1"));
  }

  void shutdownOrderIsLogged() {
    ShutDownGuard guard;
    // Level 2 is needed because the "Main window built." line is information, which the default
    // level leaves out.
    writeIni("[Log]\nErrorLogLevel=2\n");
    quillmar::startUp(QString());
    quillmar::shutDown();
    const QStringList lines = logLines();
    // -1 stands for a line not found. If the build line is at 4 and the stop line at 9 the check
    // passes; with either one missing it fails, since built must be at least 0 and stop above it.
    int stop = -1, built = -1;
    for (int i = 0; i < lines.size(); ++i) {
      if (lines[i].contains("<CMasterFlow::~CMasterFlow> Stop tasks.")) stop = i;
      if (lines[i].contains("<CMasterFlow::init> Main window built.")) built = i;
    }
    QVERIFY2(built >= 0 && stop > built, qPrintable(lines.join('\n')));
  }

  void aboutOpensCentredAndEscapeCloses() {
    ShutDownGuard guard;
    quillmar::startUp(QString());
    CMainWindow* window = CMasterFlow::instance()->mainWindow();
    // A size above the window's least one, which it keeps.
    window->setGeometry(100, 80, 1400, 760);
    // Lets the new geometry take effect before the dialog is centred on it.
    QCoreApplication::processEvents();
    window->aboutAction()->trigger();
    CCustomTitleWidget* frame = window->aboutFrame()->frame();
    QVERIFY(frame->isVisible());
    QCOMPARE(frame->windowModality(), Qt::ApplicationModal);
    QCOMPARE(frame->hTitleBar()->titleLabel()->text(), QString("About Quillmar"));
    const QPoint centre = frame->frameGeometry().center();
    const QPoint windowCentre = window->frameGeometry().center();
    // Centres are whole pixels and may be rounded differently for odd and even sizes, so a
    // difference of up to 2 is accepted in each direction.
    QVERIFY2(qAbs(centre.x() - windowCentre.x()) <= 2 && qAbs(centre.y() - windowCentre.y()) <= 2,
             qPrintable(QString("%1,%2 vs %3,%4").arg(centre.x()).arg(centre.y()).arg(windowCentre.x()).arg(windowCentre.y())));
    // The key goes to the dialog inside, while the frame around it is what must disappear. This
    // covers the way from the content's close request to the frame.
    QTest::keyClick(window->aboutDialog(), Qt::Key_Escape);
    QVERIFY(!frame->isVisible());
    // It opens again.
    window->aboutAction()->trigger();
    QVERIFY(frame->isVisible());
    // The second round closes with Return instead of Escape, so both keys are covered, and so is
    // reopening the same frame.
    QTest::keyClick(window->aboutDialog(), Qt::Key_Return);
    QVERIFY(!frame->isVisible());
  }

  // In sigResize the first argument picks the direction, 0 for width and 1 for height, and the
  // second is the change in pixels. Starting from 600 by 400, the two signals lead to 640 by 400
  // and then 640 by 370.
  void floatingDockGrowsDockedDoesNot() {
    ShutDownGuard guard;
    quillmar::startUp(QString());
    CMainWindow* window = CMasterFlow::instance()->mainWindow();
    CDockContainer* dock = window->clipBrowserDock();
    CClipBrowser* browser = window->clipBrowser();
    QCoreApplication::processEvents();
    const QSize docked = dock->size();
    // While docked the main window's layout decides the size, so both requests must be ignored.
    emit browser->sigResize(0, 40);
    emit browser->sigResize(1, 30);
    QCOMPARE(dock->size(), docked);
    dock->setFloating(true);
    dock->resize(600, 400);
    QCoreApplication::processEvents();
    // Read back instead of assuming 600 by 400, since the window system or a minimum size may have
    // changed the request.
    const QSize floating = dock->size();
    emit browser->sigResize(0, 40);
    QCOMPARE(dock->size(), floating + QSize(40, 0));
    emit browser->sigResize(1, -30);
    QCOMPARE(dock->size(), floating + QSize(40, -30));
    // Closing through the title bar hides the dock and tells the panel.
    dock->titleBar()->closeButton()->click();
    // Pending events are handled first, so the check sees the dock's final state.
    QCoreApplication::processEvents();
    QVERIFY(!dock->isVisible());
    QVERIFY(!browser->isShown());
  }

  // The viewer's output-size box at start: the default item in a fresh
  // HOME and again at the next start; a stored plain size is its item
  // whatever the file's version; a text that is none of the items shows
  // the default; an item stays.
  void outputSizeBoxAtStart_data() {
    QTest::addColumn<QByteArray>("stored");  // empty: no window property file
    QTest::addColumn<QString>("shown");
    // The leading space belongs to the item's text. The comparison is exact, so it must be kept
    // here and in the rows below.
    QTest::newRow("fresh HOME") << QByteArray() << " 2K 2048*1080";
    QTest::newRow("plain default") << QByteArray("2048*1080") << " 2K 2048*1080";
    QTest::newRow("plain 4K") << QByteArray("4096*2160") << " 4K 4096*2160";
    QTest::newRow("unknown text") << QByteArray("3K 3072*1620") << " 2K 2048*1080";
    // A single space and not an empty array, because an empty one would mean that no file is
    // written and would only repeat the first row.
    QTest::newRow("empty text") << QByteArray(" ") << " 2K 2048*1080";
    QTest::newRow("item") << QByteArray("UHD 3840*2160") << "UHD 3840*2160";
  }

  void outputSizeBoxAtStart() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    ShutDownGuard guard;
    if (!stored.isEmpty()) {
      QDir().mkpath(QuillmarSettings::settingsFolder());
      QFile file(QuillmarSettings::settingsFolder() + "/WindowProperty.xml");
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      // The text goes into the attribute unescaped, so a new row must not contain quotes,
      // ampersands or angle brackets.
      file.write("<Root version=\"Quillmar 5.1\"><ClipViewer><ViewerClipSelect value=\"" + stored +
                 "\"/></ClipViewer></Root>");
    }
    // The second round reads the file that the first round's shutdown wrote back, so it shows that
    // the stored form leads to the same item again.
    for (int start = 1; start <= 2; ++start) {
      QVERIFY(quillmar::startUp(QString()));
      CClipViewer* viewer = CMasterFlow::instance()->mainWindow()->clipViewer();
      QComboBox* box = viewer->outputSizeCombo();
      QCOMPARE(box->currentText(), shown);
      // The position is checked against the item list as well, which ties the text shown to a real
      // entry of the box.
      QCOMPARE(box->currentIndex(), static_cast<int>(CClipViewer::outputSizeItems().indexOf(shown)));
      QCOMPARE(viewer->outputSizeText(), shown);
      QVERIFY(viewer->isFixedOutput());  // both sizes are the player's fixed ones
      // Shuts down inside the loop so that the next round is a true new start; the guard only
      // steps in when a check above has failed.
      quillmar::shutDown();
    }
  }

  void logLevels_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("information");
    QTest::addColumn<bool>("warnings");
    QTest::newRow("level 2") << QByteArray("[Log]\nErrorLogLevel=2\n") << true << true;
    QTest::newRow("level 0") << QByteArray("[Log]\nErrorLogLevel=0\n") << false << false;
    QTest::newRow("default 1") << QByteArray() << false << true;
    // 9 is not clamped to the highest level: the row expects the same result as the default 1,
    // with warnings but no information.
    QTest::newRow("out of range is the default") << QByteArray("[Log]\nErrorLogLevel=9\n") << false << true;
  }

  void logLevels() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, information);
    QFETCH(bool, warnings);
    ShutDownGuard guard;
    // The default row writes no file, so it tests a missing setting and not an empty one.
    if (!ini.isEmpty()) writeIni(ini);
    quillmar::startUp(QString());
    CAppLog::write(CAppLog::LOG_ERROR, "tests", 1, "StartupTest::logLevels", "an error %d", 1);
    CAppLog::write(CAppLog::LOG_WARN, "tests", 2, "StartupTest::logLevels", "a warning");
    CAppLog::write(CAppLog::LOG_INFO, "tests", 3, "StartupTest::logLevels", "some information");
    // One line of each kind is written at every setting, and the log is closed before it is read,
    // so a missing line was filtered out and not merely still unwritten.
    quillmar::shutDown();
    const QStringList lines = logLines();
    QVERIFY2(!lines.isEmpty(), "no Logs/Quillmar.log");
    // Each line: time, "[level]", "[TAG]", text; the banners are level 0.
    QCOMPARE(countTag(lines, "[0] [ERROR]", "an error 1"), 1);
    QCOMPARE(countTag(lines, "[1] [WARN_]", "a warning"), warnings ? 1 : 0);
    QCOMPARE(countTag(lines, "[2] [INFO_]", "some information"), information ? 1 : 0);
    if (information) {
      // Also checks a line written by the program itself, which shows that the level already
      // applied during startUp.
      QCOMPARE(countTag(lines, "[2] [INFO_]", "<CMasterFlow::init> Main window built."), 1);
    } else {
      // Looks for the level field alone, between the brackets of its neighbours, so information
      // from any source fails the test and not just the line written above.
      QCOMPARE(countTag(lines, "] [2] ["), 0);
    }
    // At level 0 the same holds for warnings: none may appear from anywhere in the program.
    if (!warnings) QCOMPARE(countTag(lines, "] [1] ["), 0);
  }
};

std::unique_ptr<QObject> makeStartupTest() { return std::make_unique<StartupTest>(); }

#include "StartupTest.moc"
