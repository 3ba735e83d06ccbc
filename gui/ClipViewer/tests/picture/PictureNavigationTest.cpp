// The picture area's mouse handling and the full-screen container's edge
// bands.
#include "PictureTests.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/fullscreenwidget.h"

#include <QSignalSpy>

using picturetest::AreaRig;
using picturetest::dragTo;
using picturetest::gradedFrame;
using picturetest::press;
using picturetest::release;
using picturetest::sendMouse;
using picturetest::solidFrame;

namespace {

// A 400 x 200 frame at 200 % in a 400 x 300 area: source (99, 24, 200,
// 150), radar box (198, 198, 200, 100), viewport (247, 210, 100, 75).
void zoomIn(AreaRig& rig) {
  rig.show(gradedFrame(400, 200));
  rig.area->grab();  // the fitted paint leaves the centre
  rig.area->setViewMode(200);
}

}  // namespace

void PictureNavigationTest::panStopsAtTheEdgesAndReversesAtOnce() {
  AreaRig rig(QSize(400, 300));
  QVERIFY(rig.exposed);
  zoomIn(rig);
  QCOMPARE(rig.layout.sourceRect, QRect(99, 24, 200, 150));
  press(rig.area.get(), QPoint(100, 100));
  QCOMPARE(rig.area->cursor().shape(), Qt::OpenHandCursor);
  // Far to the right: the source stops at the image's left edge and the
  // grab point advances only by the 198 px actually scrolled.
  dragTo(rig.area.get(), QPoint(600, 100));
  QCOMPARE(rig.layout.sourceRect, QRect(0, 24, 200, 150));
  QCOMPARE(rig.layout.offsetX, 0.0F);
  QCOMPARE(rig.area->lastMousePos(), QPoint(298, 100));
  QCOMPARE(rig.layout.viewportRect.left(), rig.layout.radarRect.left());
  // Reversing scrolls back at once.
  dragTo(rig.area.get(), QPoint(290, 100));
  QCOMPARE(rig.layout.sourceRect, QRect(4, 24, 200, 150));
  QCOMPARE(rig.area->lastMousePos(), QPoint(290, 100));
  // Far to the left: the source ends at the image's right edge.
  dragTo(rig.area.get(), QPoint(-400, 100));
  QCOMPARE(rig.layout.sourceRect, QRect(200, 24, 200, 150));
  QCOMPARE(rig.layout.viewportRect.right(), rig.layout.radarRect.right());
  QCOMPARE(rig.area->lastMousePos(), QPoint(290 - 392, 100));
  // Further left changes nothing, not even the grab point.
  dragTo(rig.area.get(), QPoint(-500, 100));
  QCOMPARE(rig.layout.sourceRect, QRect(200, 24, 200, 150));
  QCOMPARE(rig.area->lastMousePos(), QPoint(-102, 100));
  // Down and up: the top and bottom edges hold the same way.
  dragTo(rig.area.get(), QPoint(-102, 500));
  QCOMPARE(rig.layout.sourceRect, QRect(200, 0, 200, 150));
  dragTo(rig.area.get(), QPoint(-102, -500));
  QCOMPARE(rig.layout.sourceRect, QRect(200, 50, 200, 150));
  QCOMPARE(rig.layout.center, rig.layout.sourceRect.center());
  release(rig.area.get(), QPoint(0, 0));
  QVERIFY(!rig.area->isDragging());
  QCOMPARE(rig.area->cursor().shape(), Qt::ArrowCursor);
  // A press with the whole image visible leaves the arrow.
  rig.area->setViewMode(0);
  press(rig.area.get(), QPoint(100, 100));
  QCOMPARE(rig.area->cursor().shape(), Qt::ArrowCursor);
  QVERIFY(!rig.area->hasOwnCursor());
  release(rig.area.get(), QPoint(100, 100));
}

void PictureNavigationTest::shortMovesDoNothing() {
  AreaRig rig(QSize(400, 300));
  QVERIFY(rig.exposed);
  zoomIn(rig);
  press(rig.area.get(), QPoint(100, 100));
  for (QPoint to : {QPoint(102, 100), QPoint(98, 98), QPoint(100, 102)}) {
    dragTo(rig.area.get(), to);
    QCOMPARE(rig.layout.sourceRect, QRect(99, 24, 200, 150));
    QCOMPARE(rig.area->lastMousePos(), QPoint(100, 100));
  }
  // Three pixels move the picture by one and a half: one source column.
  dragTo(rig.area.get(), QPoint(103, 100));
  QCOMPARE(rig.layout.sourceRect, QRect(98, 24, 200, 150));
  QCOMPARE(rig.area->lastMousePos(), QPoint(102, 100));
  release(rig.area.get(), QPoint(103, 100));
  // A radar drag of one pixel in both directions does nothing.
  press(rig.area.get(), QPoint(210, 290));
  dragTo(rig.area.get(), QPoint(209, 289));
  QCOMPARE(rig.layout.radarRect, QRect(198, 198, 200, 100));
  release(rig.area.get(), QPoint(209, 289));
}

void PictureNavigationTest::dividerStaysInTheTarget() {
  AreaRig rig(QSize(400, 300), true);
  QVERIFY(rig.exposed);
  rig.area->setSplitMode(true);
  rig.show(solidFrame(400, 200, Qt::red));
  QCOMPARE(rig.layout.targetRect, QRect(0, 50, 400, 200));
  // The split cursor within (not at) 3 px of the divider at 200.
  sendMouse(rig.area.get(), QEvent::MouseMove, QPoint(202, 100), Qt::NoButton, Qt::NoButton);
  QCOMPARE(rig.area->cursor().shape(), Qt::SplitHCursor);
  sendMouse(rig.area.get(), QEvent::MouseMove, QPoint(203, 100), Qt::NoButton, Qt::NoButton);
  QCOMPARE(rig.area->cursor().shape(), Qt::ArrowCursor);
  press(rig.area.get(), QPoint(202, 100));
  dragTo(rig.area.get(), QPoint(204, 100));
  QCOMPARE(rig.layout.dividerPos, 0.5F);
  dragTo(rig.area.get(), QPoint(900, 100));
  QCOMPARE(rig.layout.dividerPos, 399.0F / 400.0F);
  QCOMPARE(rig.area->lastMousePos().x(), 399);
  dragTo(rig.area.get(), QPoint(-900, 100));
  QCOMPARE(rig.layout.dividerPos, 0.0F);
  QCOMPARE(rig.area->lastMousePos().x(), 0);
  dragTo(rig.area.get(), QPoint(100, 100));
  QCOMPARE(rig.layout.dividerPos, 0.25F);
  release(rig.area.get(), QPoint(100, 100));
  // The picture followed: red left of column 100, divider white.
  const QImage shot = rig.area->grab().toImage();
  QCOMPARE(shot.pixel(100, 150), qRgb(255, 255, 255));
}

void PictureNavigationTest::radarBoxStaysTwoPixelsInside() {
  AreaRig rig(QSize(400, 300));
  QVERIFY(rig.exposed);
  zoomIn(rig);
  // In the box, outside the outline: the box moves.
  press(rig.area.get(), QPoint(210, 290));
  dragTo(rig.area.get(), QPoint(900, 900));
  QCOMPARE(rig.layout.radarRect, QRect(198, 198, 200, 100));
  dragTo(rig.area.get(), QPoint(-900, -900));
  QCOMPARE(rig.layout.radarRect, QRect(2, 2, 200, 100));
  QCOMPARE(rig.layout.viewportRect.topLeft(), QPoint(51, 14));
  QCOMPARE(rig.area->lastMousePos(), QPoint(14, 94));
  release(rig.area.get(), QPoint(-900, -900));
  // The box keeps its fractions when the widget is resized.
  rig.area->resize(600, 400);
  QCoreApplication::processEvents();
  // The left edge held at 2 stays; the bottom edge keeps its fraction.
  QCOMPARE(rig.layout.radarRect.topLeft(), QPoint(2, 35));
  const QImage shot = rig.area->grab().toImage();
  QCOMPARE(shot.pixel(0, 50), qRgb(0, 0, 0));
  QCOMPARE(shot.pixel(1, 50), qRgb(255, 255, 255));
}

void PictureNavigationTest::radarOutlineMovesThePicture() {
  AreaRig rig(QSize(400, 300));
  QVERIFY(rig.exposed);
  zoomIn(rig);
  // On the outline: the visible part follows within the box.
  press(rig.area.get(), QPoint(260, 220));
  dragTo(rig.area.get(), QPoint(900, 220));
  QCOMPARE(rig.layout.viewportRect, QRect(298, 210, 100, 75));
  QCOMPARE(rig.layout.sourceRect, QRect(200, 24, 200, 150));
  dragTo(rig.area.get(), QPoint(-900, 900));
  QCOMPARE(rig.layout.viewportRect, QRect(198, 223, 100, 75));
  QCOMPARE(rig.layout.sourceRect, QRect(0, 50, 200, 150));
  release(rig.area.get(), QPoint(0, 0));
}

void PictureNavigationTest::onlyALeftDoubleClickAsksForFullScreen() {
  AreaRig rig(QSize(400, 300));
  QVERIFY(rig.exposed);
  QSignalSpy spy(rig.area.get(), &CViewRadar::sigViewerDoubleClick);
  sendMouse(rig.area.get(), QEvent::MouseButtonDblClick, QPoint(50, 50), Qt::RightButton, Qt::RightButton);
  sendMouse(rig.area.get(), QEvent::MouseButtonDblClick, QPoint(50, 50), Qt::MiddleButton, Qt::MiddleButton);
  QCOMPARE(spy.count(), 0);
  sendMouse(rig.area.get(), QEvent::MouseButtonDblClick, QPoint(50, 50), Qt::LeftButton, Qt::LeftButton);
  QCOMPARE(spy.count(), 1);
}

void PictureNavigationTest::fullScreenBarsNearTheEdges() {
  CClipViewer viewer;
  viewer.resize(800, 600);
  viewer.show();
  QVERIFY(QTest::qWaitForWindowExposed(&viewer, guitest::kWaitMs));
  FullScreenWidget* region = viewer.pictureRegion();
  QCOMPARE(region->objectName(), QStringLiteral("m_wiWaveWidget"));
  QSignalSpy config(&viewer, &CClipViewer::sigFullShowConfig);
  const int w = region->width();
  // The region grows and shrinks with the bars: its height after layout.
  auto height = [&] {
    QCoreApplication::processEvents();
    return region->height();
  };
  auto move = [&](QPoint pos, Qt::MouseButtons buttons = Qt::NoButton) {
    sendMouse(region, QEvent::MouseMove, pos, Qt::NoButton, buttons);
  };
  auto bars = [&] { return std::make_pair(viewer.topBar()->isVisibleTo(&viewer), viewer.bottomBar()->isVisibleTo(&viewer)); };
  // Outside full screen the container does nothing.
  move(QPoint(w / 2, 5));
  QCOMPARE(bars(), std::make_pair(true, true));
  QCOMPARE(config.count(), 0);
  viewer.setFullScreen(true);
  viewer.setTopBarVisible(false);
  viewer.setBottomBarVisible(false);
  move(QPoint(w / 2, 9));
  QCOMPARE(bars(), std::make_pair(true, false));
  QCOMPARE(config.count(), 1);
  QCOMPARE(config.last().at(0).toBool(), false);
  QCOMPARE(config.last().at(1).toBool(), true);
  move(QPoint(w / 2, 10));
  QCOMPARE(bars(), std::make_pair(false, false));
  move(QPoint(w / 2, height() - 9));
  QCOMPARE(bars(), std::make_pair(false, true));
  move(QPoint(w / 2, height() - 10));
  QCOMPARE(bars(), std::make_pair(false, false));
  move(QPoint(w - 10, height() / 2));
  QCOMPARE(bars(), std::make_pair(false, false));
  QCOMPARE(config.last().at(0).toBool(), false);
  move(QPoint(w - 9, height() / 2));
  QCOMPARE(config.last().at(0).toBool(), true);
  // With a button held nothing changes.
  const int count = config.count();
  move(QPoint(w / 2, 2), Qt::LeftButton);
  QCOMPARE(bars(), std::make_pair(false, false));
  QCOMPARE(config.count(), count);
}
