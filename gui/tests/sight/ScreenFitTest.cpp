// The main window inside the screen a person has: on virtual X screens of
// 1920x1080 and 1366x768 (ctest entries gui_sight_screen_*, which set
// QM_SCREEN), the window with its default layout and with every panel
// shown lies within the screen's available area, floating panels too.
#include <QGuiApplication>
#include <QScreen>

#include "QuillmarSession.h"
#include "SightTests.h"
#include "cmainwindow.h"

using guitest::QuillmarSession;

namespace {

QString rectText(const QRect& r) {
  return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

class ScreenFitTest : public guitest::TestCase {
  Q_OBJECT

 private:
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
    QString problem = outside(window);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("default layout: ") + problem));
    sighttest::showEveryPanel(window);
    problem = outside(window);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("every panel shown: ") + problem));
    // The default layout brings it back inside too.
    window->on_actionDefault_triggered();
    problem = outside(window);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("default again: ") + problem));
  }
};

}  // namespace

std::unique_ptr<QObject> makeScreenFitTest() { return std::make_unique<ScreenFitTest>(); }

#include "ScreenFitTest.moc"
