// The main window inside the screen a person has: on virtual X screens of
// 1920x1080 and 1366x768 (ctest entries gui_sight_screen_*, which set
// QM_SCREEN), the window with its default layout and with every panel
// shown lies within the screen's available area, floating panels too; the
// default layout, also with the three scopes shown, leaves the clip browser
// a whole tile, folder names a person can read and two rows of metadata.
// The last session and a named layout of a 1920x1080 screen (made by this
// program started again on an offscreen screen of that size) keep them on
// a smaller one. With "[Debug] 3DLutView=true" the 3D LUT view shows every
// control and its title whole. With every panel shown (the gamma editor at
// the size it first opens at), every text of the window and its panels
// shows whole, in the face CI has.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <cstdio>

#include "ClipBrowser/cclipbrowser.h"
#include "ClipBrowser/ccliplistview.h"
#include "ClipBrowser/metadatatableview.h"
#include "ClipViewer/clutview.h"
#include "GammaEditor/GammaEditor.h"
#include "CommonUi/titlechrome.h"
#include "GuiShots.h"
#include "QuillmarSession.h"
#include "SightTests.h"
#include "cmainwindow.h"

using guitest::QuillmarSession;

namespace {

QString rectText(const QRect& r) {
  return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// Twelve characters of a folder name, as a person names a day's card.
const QString kFolderNameProbe = QStringLiteral("Day 04 Cam B");
// A laid-out window settles well within this.
constexpr int kLayoutWaitMs = 20000;

class ScreenFitTest : public guitest::TestCase {
  Q_OBJECT

 private:
  // What the clip browser shows of its clip list and folder tree: a whole
  // first tile inside the list, and room for twelve characters beside the
  // icon of the open folder's row in the tree (its indentation counted).
  static QString browserCut(CMainWindow* window) {
    CClipBrowser* browser = window->clipBrowser();
    QStringList cut;
    CClipListView* list = browser->clipView();
    const QRect tile = list->visualRect(browser->clipModel()->index(0, 0));
    const QRect listShown = list->viewport()->visibleRegion().boundingRect();
    if (tile.isEmpty() || !listShown.contains(tile))
      cut << QStringLiteral("tile %1 in list %2").arg(rectText(tile), rectText(listShown));
    QTreeView* tree = browser->folderTree();
    const QModelIndex folder = tree->currentIndex();
    const QRect row = tree->visualRect(folder);
    const QRect treeShown = tree->viewport()->visibleRegion().boundingRect();
    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    int textLeft = row.left() + margin;
    if (folder.data(Qt::DecorationRole).isValid()) {
      const int icon = tree->iconSize().isValid() ? tree->iconSize().width()
                                                  : tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
      textLeft += icon + 2 * margin;
    }
    const int room = std::min(row.right(), treeShown.right()) - textLeft + 1;
    const int needed = tree->fontMetrics().horizontalAdvance(kFolderNameProbe);
    if (!folder.isValid() || room < needed)
      cut << QStringLiteral("folder '%1' row %2 in tree %3: %4 px for names, %5 wanted")
                 .arg(folder.data(Qt::DisplayRole).toString(), rectText(row), rectText(treeShown))
                 .arg(room)
                 .arg(needed);
    // Room for two whole rows of the current clip's metadata.
    MetadataTableView* table = browser->metadataTable();
    const int tableRoom = table->viewport()->visibleRegion().boundingRect().height();
    const int rowHeight = table->verticalHeader()->defaultSectionSize();
    if (tableRoom < 2 * rowHeight)
      cut << QStringLiteral("metadata table %1 px high for rows of %2").arg(tableRoom).arg(rowHeight);
    if (cut.isEmpty()) return {};
    return QStringLiteral("clip browser %1: %2").arg(rectText(browser->geometry()), cut.join(QStringLiteral(", ")));
  }

  // browserCut once the list and the tree have laid their rows out (empty
  // when nothing is cut).
  static QString browserCutWhenLaidOut(CMainWindow* window) {
    QString cut;
    const bool whole = QTest::qWaitFor(
        [&] {
          cut = browserCut(window);
          return cut.isEmpty();
        },
        kLayoutWaitMs);
    return whole ? QString() : cut;
  }

  // outside and browserCutWhenLaidOut together (empty when neither finds
  // anything).
  static QString outsideOrCut(CMainWindow* window) {
    QStringList problems{outside(window), browserCutWhenLaidOut(window)};
    problems.removeAll(QString());
    return problems.join(QStringLiteral("; "));
  }

  // Every shown top-level part of the window inside the available area.
  static QString outside(CMainWindow* window) {
    QCoreApplication::processEvents();
    QTest::qWait(200);
    const QRect area = window->screen()->availableGeometry();
    QStringList out;
    if (!area.contains(window->frameGeometry()))
      out << QStringLiteral("main window %1").arg(rectText(window->frameGeometry()));
    for (CDockContainer* dock : window->panelDocks()) {
      if (dock->isVisible() && dock->isFloating() && !area.contains(dock->frameGeometry()))
        out << QStringLiteral("%1 %2").arg(dock->objectName(), rectText(dock->frameGeometry()));
    }
    if (out.isEmpty()) return {};
    return QStringLiteral("outside %1: %2").arg(rectText(area), out.join(QStringLiteral(", ")));
  }

  // The cut texts of the window and of every panel, each panel brought to
  // the front of its tab group in turn.
  static QStringList cutTexts(CMainWindow* window) {
    QStringList cut;
    if (sighttest::checkTextsFit(window, QStringLiteral("main window"), cut) == 0)
      cut << QStringLiteral("main window: no text measured");
    for (CDockContainer* dock : window->panelDocks()) {
      dock->raise();
      QCoreApplication::processEvents();
      sighttest::checkTextsFit(dock, dock->objectName(), cut);
    }
    cut.removeDuplicates();
    return cut;
  }

 private:
  // The virtual X screen's size as the ctest entry names it (QM_SCREEN);
  // empty off such a screen.
  static QString virtualScreen() {
    const QString expected = qEnvironmentVariable("QM_SCREEN");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()) != expected) return {};
    return expected;
  }

  // The browser lists the demo clip of the folder it opened.
  static bool clipListed(CMainWindow* window) {
    return QTest::qWaitFor([window] { return window->clipBrowser()->clipModel()->rowCount() > 0; },
                           QuillmarSession::kDefaultWaitMs);
  }

  // Each of the scopes' docks shown.
  static void showScopes(CMainWindow* window) {
    for (CDockContainer* scope : {window->waveformDock(), window->histogramDock(), window->vecscopeDock()})
      scope->show();
  }

 private slots:
  void defaultAndEveryPanelFitTheScreen() {
    const QString expected = virtualScreen();
    if (qEnvironmentVariable("QM_SCREEN").isEmpty())
      QSKIP("runs on a virtual X screen (ctest entries gui_sight_screen_*)");
    QVERIFY2(!expected.isEmpty(), qPrintable(qEnvironmentVariable("QM_SCREEN")));
    QuillmarSession::Options options;
    options.openClip = false;
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CMainWindow* window = app.window();
    // Text widths are those of the face the program's text is drawn in:
    // the one scripts/install-deps.sh installs, as CI has it.
    const QFontInfo face(window->font());
    qInfo().noquote() << "texts measured in" << face.family() << face.pointSizeF() << "pt";
    QCOMPARE(face.family(), QStringLiteral("DejaVu Sans"));
    QVERIFY(clipListed(window));
    guitest::grabShot(window, QStringLiteral("default ") + expected);
    QString problem = outsideOrCut(window);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("default layout: ") + problem));
    // The scopes' row below takes its height from the panels above it.
    showScopes(window);
    guitest::grabShot(window, QStringLiteral("default with scopes ") + expected);
    problem = outsideOrCut(window);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("default with scopes: ") + problem));
    sighttest::showEveryPanel(window);
    problem = outside(window);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("every panel shown: ") + problem));
    // The gamma editor among them, at the size it first opens at.
    CDockContainer* gamma = window->gammaEditorDock();
    QVERIFY(gamma->isVisible());
    qInfo().noquote() << "gamma editor at" << rectText(gamma->frameGeometry())
                      << (gamma->isFloating() ? "floating" : "docked");
    // Its curve plot shows whole.
    auto* plot = window->gammaEditor()->findChild<QWidget*>(QStringLiteral("m_widgetGamma"));
    QVERIFY(plot != nullptr && plot->isVisible());
    QVERIFY2(plot->visibleRegion() == QRegion(plot->rect()),
             qPrintable(QStringLiteral("curve plot %1 shows %2")
                            .arg(rectText(plot->rect()), rectText(plot->visibleRegion().boundingRect()))));
    const QStringList cut = cutTexts(window);
    for (const QString& text : cut) qWarning().noquote() << "cut text:" << text;
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("every panel shown, %1 cut texts, the first: %2")
                                           .arg(cut.size())
                                           .arg(cut.value(0))));
    // The default layout brings it back inside too.
    window->on_actionDefault_triggered();
    problem = outsideOrCut(window);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("default again: ") + problem));
  }

  // The arrangement of a user on a 1920x1080 screen (the default's panels
  // and the waveform), kept as the last session and as the layout "Wide",
  // comes back on a smaller screen with the window inside it and the
  // browser whole: at start, and applied from the menu after the default.
  void layoutOfALargerScreenKeepsTheBrowserWhole() {
    const QString expected = virtualScreen();
    if (expected.isEmpty()) QSKIP("runs on a virtual X screen (ctest entries gui_sight_screen_*)");
    if (expected == QLatin1String("1920x1080")) QSKIP("the layout is made on a screen of this size");
    QTemporaryDir made;
    QVERIFY(made.isValid());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen:configfile=") + qEnvironmentVariable("QM_SOURCE_DIR") +
                           QStringLiteral("/gui/tests/sight/screen1920.json"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--wide-layout"), made.path()});
    QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
    QVERIFY2(child.waitForFinished(QuillmarSession::kDefaultWaitMs * 4), "the 1920x1080 session did not end");
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("exit %1\n%2")
                            .arg(child.exitCode())
                            .arg(QString::fromLocal8Bit(child.readAllStandardError()))));

    QuillmarSession::Options options;
    options.openClip = false;
    QuillmarSession app(options);
    const QString program = app.documents() + QStringLiteral("/Tavrin/Quillmar");
    QVERIFY(QDir().mkpath(program + QStringLiteral("/Settings")) &&
            QDir().mkpath(program + QStringLiteral("/Data/Layout")));
    QVERIFY(QFile::copy(made.filePath(QStringLiteral("WindowProperty.xml")),
                        program + QStringLiteral("/Settings/WindowProperty.xml")));
    for (const QString& name : QDir(made.filePath(QStringLiteral("Layout"))).entryList(QDir::Files))
      QVERIFY(QFile::copy(made.filePath(QStringLiteral("Layout/") + name),
                          program + QStringLiteral("/Data/Layout/") + name));
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CMainWindow* window = app.window();
    QVERIFY(clipListed(window));
    guitest::grabShot(window, QStringLiteral("wide session on ") + expected);
    QVERIFY2(window->waveformDock()->isVisible(), "the last session's waveform is not shown");
    QString problem = outsideOrCut(window);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("last session: ") + problem));

    window->on_actionDefault_triggered();
    QVERIFY(window->waveformDock()->isHidden());
    QVERIFY(window->loadLayout(QStringLiteral("Wide")));
    guitest::grabShot(window, QStringLiteral("wide layout on ") + expected);
    QVERIFY2(window->waveformDock()->isVisible(), "the layout's waveform is not shown");
    problem = outsideOrCut(window);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("named layout: ") + problem));
  }

  // With the debug key the 3D LUT view shows every control of its two
  // boxes, both views and its title whole, alone and with the scopes.
  void lutViewShowsItsControlsWhole() {
    const QString expected = virtualScreen();
    if (expected.isEmpty()) QSKIP("runs on a virtual X screen (ctest entries gui_sight_screen_*)");
    QuillmarSession::Options options;
    options.openClip = false;
    QuillmarSession app(options);
    const QString program = app.documents() + QStringLiteral("/Tavrin/Quillmar");
    QVERIFY(QDir().mkpath(program));
    {
      QFile ini(program + QStringLiteral("/Quillmar.ini"));
      QVERIFY(ini.open(QIODevice::WriteOnly));
      ini.write("[Debug]\n3DLutView=true\n");
    }
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CMainWindow* window = app.window();
    CDockContainer* dock = window->lutViewDock();
    QVERIFY(dock != nullptr);
    for (const bool scopes : {false, true}) {
      if (scopes) showScopes(window);
      const QString when = scopes ? QStringLiteral("with the scopes") : QStringLiteral("at start");
      QString problem;
      const bool whole = QTest::qWaitFor(
          [&] {
            problem = lutViewCut(dock);
            return problem.isEmpty();
          },
          kLayoutWaitMs);
      guitest::grabShot(window, QStringLiteral("3D LUT view %1 on %2").arg(when, expected));
      QVERIFY2(whole, qPrintable(when + QStringLiteral(": ") + problem));
      problem = outside(window);
      QVERIFY2(problem.isEmpty(), qPrintable(when + QStringLiteral(": ") + problem));
    }
  }

 private:
  // What is cut of the shown 3D LUT view: a control outside its box or a
  // box outside what the dock shows, a view without room, the title.
  static QString lutViewCut(CDockContainer* dock) {
    QStringList cut;
    if (!dock->isVisible()) return QStringLiteral("not shown");
    auto* view = qobject_cast<CLutView*>(dock->widget());
    const QRect shown = view->visibleRegion().boundingRect();
    for (QGroupBox* box : view->findChildren<QGroupBox*>()) {
      const QRect boxShown(box->mapTo(view, QPoint(0, 0)), box->size());
      if (!shown.contains(boxShown))
        cut << QStringLiteral("box %1 %2 in %3").arg(box->objectName(), rectText(boxShown), rectText(shown));
      for (QWidget* control : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!box->rect().contains(control->geometry()))
          cut << QStringLiteral("%1 %2 in box %3").arg(control->objectName(), rectText(control->geometry()),
                                                     rectText(box->rect()));
      }
    }
    for (QWidget* glView : {static_cast<QWidget*>(view->inputView()), static_cast<QWidget*>(view->outputView())}) {
      if (glView->width() < 100 || glView->height() < 100)
        cut << QStringLiteral("view %1 %2").arg(glView->objectName(), rectText(glView->geometry()));
    }
    const QLabel* title = dock->titleBar()->titleLabel();
    const int needed = title->fontMetrics().horizontalAdvance(title->text());
    if (title->contentsRect().width() < needed || title->text() != QStringLiteral("3DLUT Viewer"))
      cut << QStringLiteral("title '%1' needs %2 px, has %3")
                 .arg(title->text())
                 .arg(needed)
                 .arg(title->contentsRect().width());
    if (cut.isEmpty()) return {};
    return QStringLiteral("3D LUT view %1: %2").arg(rectText(dock->geometry()), cut.join(QStringLiteral(", ")));
  }
};

}  // namespace

std::unique_ptr<QObject> makeScreenFitTest() { return std::make_unique<ScreenFitTest>(); }

int runWideLayoutSession(int argc, char** argv, const QString& outFolder) {
  QApplication application(argc, argv);
  QuillmarSession::Options options;
  options.openClip = false;
  QuillmarSession app(options);
  if (!app.start()) {
    std::fprintf(stderr, "start: %s\n", qPrintable(app.failure()));
    return 1;
  }
  app.window()->waveformDock()->show();
  QTest::qWait(200);
  if (!app.window()->saveLayout(QStringLiteral("Wide"))) return 2;
  app.shutDown();
  const QString program = app.documents() + QStringLiteral("/Tavrin/Quillmar");
  if (!QFile::copy(program + QStringLiteral("/Settings/WindowProperty.xml"),
                   outFolder + QStringLiteral("/WindowProperty.xml")))
    return 3;
  const QString layouts = program + QStringLiteral("/Data/Layout/");
  if (!QDir().mkpath(outFolder + QStringLiteral("/Layout"))) return 4;
  for (const QString& name : QDir(layouts).entryList(QDir::Files)) {
    if (!QFile::copy(layouts + name, outFolder + QStringLiteral("/Layout/") + name)) return 5;
  }
  return 0;
}

#include "ScreenFitTest.moc"
