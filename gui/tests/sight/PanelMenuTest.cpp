// Every panel reachable from the menu bar: the "Window" menu lists each
// panel; a panel closed with its title bar's close button, or from the
// menu, comes back (shown and in front) from the menu. The panels keep
// their shortcuts; the viewer, the EDL and the grading panel have none.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include "CommonUi/titlechrome.h"
#include "QuillmarSession.h"
#include "SightTests.h"
#include "cmainwindow.h"

using guitest::QuillmarSession;

namespace {

class PanelMenuTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void everyPanelClosesAndComesBackFromTheMenu() {
    QuillmarSession::Options options;
    options.openClip = false;
    QuillmarSession app(options);
    QVERIFY2(app.start(), qPrintable(app.failure()));
    CMainWindow* window = app.window();
    QMenu* menu = window->windowMenu();
    QVERIFY(menu != nullptr);
    QVERIFY(window->menuBar()->actions().contains(menu->menuAction()));

    const QMap<QString, QString> shortcuts{{QStringLiteral("Clip Browser"), QStringLiteral("Ctrl+B")},
                                           {QStringLiteral("Clip Viewer"), QString()},
                                           {QStringLiteral("Parameter Setting"), QString()},
                                           {QStringLiteral("EDL"), QString()},
                                           {QStringLiteral("Export"), QStringLiteral("Ctrl+O")},
                                           {QStringLiteral("Task Queue"), QStringLiteral("Ctrl+T")},
                                           {QStringLiteral("Waveform"), QStringLiteral("Ctrl+W")},
                                           {QStringLiteral("Histogram"), QStringLiteral("Ctrl+I")},
                                           {QStringLiteral("Vector"), QStringLiteral("Ctrl+R")},
                                           {QStringLiteral("Gamma Editor"), QStringLiteral("Ctrl+G")}};
    QStringList listed;
    for (QAction* action : menu->actions()) {
      if (action->isCheckable()) listed << action->text();
    }
    QCOMPARE(listed.size(), window->panelDocks().size());
    QCOMPARE(QSet<QString>(listed.cbegin(), listed.cend()), QSet<QString>(shortcuts.keyBegin(), shortcuts.keyEnd()));

    for (CDockContainer* dock : window->panelDocks()) {
      const QString name = dock->objectName();
      QAction* entry = nullptr;
      for (QAction* action : menu->actions()) {
        if (action->isCheckable() && action->text() == name) entry = action;
      }
      QVERIFY2(entry != nullptr, qPrintable(name));
      QCOMPARE(entry->shortcut().toString(), shortcuts.value(name));
      // Closed by its title bar: the menu shows it again.
      if (dock->isHidden()) {
        entry->trigger();
        QVERIFY2(!dock->isHidden(), qPrintable(name));
      }
      dock->titleBar()->closeButton()->click();
      QVERIFY2(dock->isHidden(), qPrintable(name));
      QVERIFY2(!entry->isChecked(), qPrintable(name));
      entry->trigger();
      QVERIFY2(QTest::qWaitFor([&] { return dock->isVisible() && !dock->visibleRegion().isEmpty(); }, guitest::kWaitMs),
               qPrintable(name + QStringLiteral(" is not shown in front")));
      QVERIFY2(entry->isChecked(), qPrintable(name));
      // Closed from the menu, shown from it again.
      entry->trigger();
      QVERIFY2(dock->isHidden(), qPrintable(name));
      entry->trigger();
      QVERIFY2(QTest::qWaitFor([&] { return dock->isVisible(); }, guitest::kWaitMs), qPrintable(name));
    }
  }
};

}  // namespace

std::unique_ptr<QObject> makePanelMenuTest() { return std::make_unique<PanelMenuTest>(); }

#include "PanelMenuTest.moc"
