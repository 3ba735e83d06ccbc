// The viewer's full screen on the assembled program: a double click on the
// picture takes the viewer (with its settings panel beside it) to a window of
// the screen's size with its bars hidden until the mouse comes near an edge;
// the next double click, or Esc, brings it back into its dock, and the
// Config button works again.
#include "QuillmarSession.h"
#include "ViewerQueueTests.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/clipviewercover.h"
#include "ClipViewer/cviewerconfig.h"
#include "ClipViewer/cviewradar.h"
#include "ClipViewer/fullscreenwidget.h"
#include "cmainwindow.h"

#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>
#include <QTest>

using guitest::QuillmarSession;

namespace {

// The mouse, without a button, at a point of the picture region.
void hover(QWidget* region, QPoint at) {
  QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(region->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(region, &event);
}

}  // namespace

class ViewerFullScreenTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void doubleClickTogglesFullScreen();
};

void ViewerFullScreenTest::doubleClickTogglesFullScreen() {
  QuillmarSession::Options options;
  options.openClip = false;
  QuillmarSession app(options);
  QVERIFY2(app.start(), qPrintable(app.failure()));
  CMainWindow* window = app.window();
  CClipViewer* viewer = app.viewer();
  ClipViewerCover* cover = window->clipViewerCover();
  QWidget* settings = cover->viewerConfig();
  QToolButton* config = viewer->configButton();

  // The settings panel is open (Config on) when the user double-clicks.
  if (!settings->isVisible()) config->click();
  QVERIFY(settings->isVisible());
  QVERIFY(config->isChecked());
  QTest::mouseDClick(viewer->viewRadar(), Qt::LeftButton);
  QWidget* full = window->viewerFullScreenWindow();
  QVERIFY(full != nullptr);
  QVERIFY(full->isFullScreen());
  QVERIFY(viewer->isFullScreen());
  QCOMPARE(viewer->window(), full);
  QVERIFY(!config->isChecked());
  QVERIFY(!config->isEnabled());
  QVERIFY(!settings->isVisible());
  QVERIFY(!viewer->topBar()->isVisible());
  QVERIFY(!viewer->bottomBar()->isVisible());
  // The picture region fills the screen.
  FullScreenWidget* region = viewer->pictureRegion();
  QTRY_COMPARE_WITH_TIMEOUT(full->size(), full->screen()->geometry().size(), guitest::kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(region->size(), full->size(), guitest::kWaitMs);

  // Near the bottom the transport shows, near the top the tool bar, near
  // the right edge the settings panel; in the middle none of them.
  hover(region, QPoint(region->width() / 2, region->height() - 2));
  QVERIFY(viewer->bottomBar()->isVisible());
  QVERIFY(!viewer->topBar()->isVisible());
  hover(region, QPoint(region->width() / 2, 2));
  QVERIFY(viewer->topBar()->isVisible());
  QVERIFY(!viewer->bottomBar()->isVisible());
  hover(region, QPoint(region->width() - 2, region->height() / 2));
  QVERIFY(settings->isVisible());
  hover(region, QPoint(region->width() / 4, region->height() / 2));
  QVERIFY(!settings->isVisible());
  QVERIFY(!viewer->topBar()->isVisible());
  QVERIFY(!viewer->bottomBar()->isVisible());

  // The second double click: back in the dock, bars shown, Config usable.
  QTest::mouseDClick(viewer->viewRadar(), Qt::LeftButton);
  QVERIFY(window->viewerFullScreenWindow() == nullptr);
  QVERIFY(!viewer->isFullScreen());
  QCOMPARE(viewer->window(), window);
  QCOMPARE(window->clipViewerDock()->widget(), cover);
  QVERIFY(viewer->topBar()->isVisible());
  QVERIFY(viewer->bottomBar()->isVisible());
  QVERIFY(config->isEnabled());
  config->click();
  QVERIFY(config->isChecked());
  QVERIFY(settings->isVisible());
  config->click();
  QVERIFY(!settings->isVisible());

  // Esc leaves full screen as well, and a settings panel the edge showed
  // goes with it.
  QTest::mouseDClick(viewer->viewRadar(), Qt::LeftButton);
  full = window->viewerFullScreenWindow();
  QVERIFY(full != nullptr);
  hover(region, QPoint(region->width() - 2, region->height() / 2));
  QVERIFY(settings->isVisible());
  QTest::keyClick(full, Qt::Key_Escape);
  QVERIFY(window->viewerFullScreenWindow() == nullptr);
  QVERIFY(!viewer->isFullScreen());
  QCOMPARE(viewer->window(), window);
  QVERIFY(!settings->isVisible());
  QVERIFY(config->isEnabled());
}

std::unique_ptr<QObject> makeViewerFullScreenTest() { return std::make_unique<ViewerFullScreenTest>(); }

#include "ViewerFullScreenTest.moc"
