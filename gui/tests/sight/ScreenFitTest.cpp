// The main window inside the screen a person has: on virtual X screens of
// 1920x1080 and 1366x768 (ctest entries gui_sight_screen_*, which set
// QM_SCREEN), the window with its default layout and with every panel
// shown lies within the screen's available area, floating panels too; the
// default layout leaves the clip browser a whole tile and folder names a
// person can read; with every panel shown (the gamma editor at the size it
// first opens at), every text of the window and its panels shows whole, in
// the face CI has.
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

#include "ClipBrowser/cclipbrowser.h"
#include "ClipBrowser/ccliplistview.h"
#include "GammaEditor/GammaEditor.h"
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

 private slots:
  void defaultAndEveryPanelFitTheScreen() {
    const QString expected = qEnvironmentVariable("QM_SCREEN");
    if (expected.isEmpty()) QSKIP("runs on a virtual X screen (ctest entries gui_sight_screen_*)");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()), expected);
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
    // The browser lists the demo clip of the folder it opened.
    QVERIFY(QTest::qWaitFor([window] { return window->clipBrowser()->clipModel()->rowCount() > 0; },
                            QuillmarSession::kDefaultWaitMs));
    guitest::grabShot(window, QStringLiteral("default ") + expected);
    QString problem = outside(window);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("default layout: ") + problem));
    problem = browserCutWhenLaidOut(window);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("default layout: ") + problem));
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
    problem = outside(window);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("default again: ") + problem));
    problem = browserCutWhenLaidOut(window);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("default again: ") + problem));
  }
};

}  // namespace

std::unique_ptr<QObject> makeScreenFitTest() { return std::make_unique<ScreenFitTest>(); }

#include "ScreenFitTest.moc"
