// The picture area's layouts and paint, on grabs kept as artefacts.
#include "PictureTests.h"

#include "GuiShots.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/fullscreenwidget.h"

#include <QToolButton>

#include <QSignalSpy>

using picturetest::AreaRig;
using picturetest::gradedFrame;
using picturetest::isWhite;
using picturetest::solidFrame;

void PictureAreaTest::fitBothLetterboxesAWideFrame() {
  AreaRig rig(QSize(400, 300));
  QVERIFY(rig.exposed);
  rig.show(solidFrame(200, 100, Qt::red));
  QCOMPARE(rig.layout.targetRect, QRect(0, 50, 400, 200));
  QCOMPARE(rig.layout.sourceRect, QRect(0, 0, 200, 100));
  const QImage shot = guitest::grabShot(rig.area.get());
  for (int x : {0, 200, 399}) {
    QCOMPARE(shot.pixel(x, 0), qRgb(0, 0, 0));
    QCOMPARE(shot.pixel(x, 49), qRgb(0, 0, 0));
    QCOMPARE(shot.pixel(x, 50), qRgb(255, 0, 0));
    QCOMPARE(shot.pixel(x, 249), qRgb(255, 0, 0));
    QCOMPARE(shot.pixel(x, 250), qRgb(0, 0, 0));
    QCOMPARE(shot.pixel(x, 299), qRgb(0, 0, 0));
  }
}

void PictureAreaTest::fitWidthOnATallerWidgetCentresWithoutRadar() {
  AreaRig rig(QSize(300, 400));
  QVERIFY(rig.exposed);
  rig.show(solidFrame(200, 100, Qt::red));
  QSignalSpy radar(rig.area.get(), &CViewRadar::setRadarEnable);
  rig.area->setViewMode(1);
  QCOMPARE(radar.count(), 1);
  QCOMPARE(radar.at(0).at(0).toBool(), false);
  QCOMPARE(rig.layout.targetRect, QRect(0, 125, 300, 150));
  QVERIFY(rig.layout.radarRect.isEmpty());
  const QImage shot = guitest::grabShot(rig.area.get());
  QCOMPARE(shot.pixel(150, 124), qRgb(0, 0, 0));
  QCOMPARE(shot.pixel(150, 125), qRgb(255, 0, 0));
  QCOMPARE(shot.pixel(150, 274), qRgb(255, 0, 0));
  QCOMPARE(shot.pixel(150, 275), qRgb(0, 0, 0));
}

void PictureAreaTest::zoom100OfASmallFrameIsCentredAtItsSize() {
  AreaRig rig(QSize(400, 300));
  QVERIFY(rig.exposed);
  rig.show(solidFrame(100, 50, Qt::green));
  QSignalSpy radar(rig.area.get(), &CViewRadar::setRadarEnable);
  rig.area->setViewMode(100);
  QCOMPARE(radar.count(), 1);
  QCOMPARE(radar.at(0).at(0).toBool(), false);
  QCOMPARE(rig.layout.targetRect, QRect(150, 125, 100, 50));
  QCOMPARE(rig.layout.sourceRect, QRect(0, 0, 100, 50));
  const QImage shot = guitest::grabShot(rig.area.get());
  QCOMPARE(shot.pixel(149, 150), qRgb(0, 0, 0));
  QCOMPARE(shot.pixel(150, 150), qRgb(0, 255, 0));
  QCOMPARE(shot.pixel(249, 150), qRgb(0, 255, 0));
  QCOMPARE(shot.pixel(250, 150), qRgb(0, 0, 0));
  QCOMPARE(shot.pixel(200, 124), qRgb(0, 0, 0));
  QCOMPARE(shot.pixel(200, 125), qRgb(0, 255, 0));
}

void PictureAreaTest::zoom200AfterResetPlacesTheRadarAndCentresTheSource() {
  {
    // A zoom chosen before any paint looks at the middle of the image.
    AreaRig early(QSize(400, 300));
    QVERIFY(early.exposed);
    early.area->setViewMode(200);
    const QImage frame = gradedFrame(400, 200);
    early.area->setFrame(&frame, {}, false);
    QCOMPARE(early.layout.sourceRect, QRect(100, 25, 200, 150));
  }
  AreaRig rig(QSize(400, 300));
  QVERIFY(rig.exposed);
  const QImage frame = gradedFrame(400, 200);
  rig.show(frame);
  guitest::grabShot(rig.area.get(), QStringLiteral("fitted"));
  // The fitted paint left the centre on the middle of the image.
  QCOMPARE(rig.layout.centerX, 0.49875F);
  QCOMPARE(rig.layout.centerY, 0.4975F);
  QSignalSpy radar(rig.area.get(), &CViewRadar::setRadarEnable);
  rig.area->setViewMode(200);
  QCOMPARE(radar.count(), 1);
  QCOMPARE(radar.at(0).at(0).toBool(), true);
  // 200 px of a 400-px image shown 2:1 in the 400-px widget, centred.
  QCOMPARE(rig.layout.targetRect, QRect(0, 0, 400, 300));
  QCOMPARE(rig.layout.sourceRect, QRect(99, 24, 200, 150));
  QVERIFY(std::abs(rig.layout.sourceRect.center().x() - 199) <= 1);
  QVERIFY(std::abs(rig.layout.sourceRect.center().y() - 99) <= 1);
  // The radar box in the bottom-right corner, 200 wide, 2 free pixels.
  QCOMPARE(rig.layout.radarRect, QRect(198, 198, 200, 100));
  QCOMPARE(rig.layout.viewportRect, QRect(247, 210, 100, 75));
  const QImage shot = guitest::grabShot(rig.area.get(), QStringLiteral("zoomed"));
  // The picture starts at the source's left column, doubled.
  QVERIFY(std::abs(qRed(shot.pixel(0, 0)) - 99 * 255 / 399) <= 1);
  QVERIFY(std::abs(qRed(shot.pixel(100, 0)) - 149 * 255 / 399) <= 1);
  // The outline: white, then black in the two free columns and rows.
  QCOMPARE(shot.pixel(398, 250), qRgb(255, 255, 255));
  QCOMPARE(shot.pixel(399, 250), qRgb(0, 0, 0));
  QCOMPARE(shot.pixel(300, 298), qRgb(255, 255, 255));
  QCOMPARE(shot.pixel(300, 299), qRgb(0, 0, 0));
  QCOMPARE(shot.pixel(197, 250), qRgb(255, 255, 255));
  QCOMPARE(shot.pixel(196, 250), qRgb(0, 0, 0));
  // The viewport outline in (0, 120, 216), inside the box.
  QCOMPARE(shot.pixel(247, 240), qRgb(0, 120, 216));
  QCOMPARE(shot.pixel(346, 240), qRgb(0, 120, 216));
  QCOMPARE(shot.pixel(300, 210), qRgb(0, 120, 216));
  QCOMPARE(shot.pixel(300, 284), qRgb(0, 120, 216));
  // The thumbnail of the whole frame: dark at the box's left, bright at its
  // right.
  QVERIFY(qRed(shot.pixel(200, 250)) < 20);
  QVERIFY(qRed(shot.pixel(395, 250)) > 235);
  // Without the radar the picture runs to the corner.
  rig.area->setOverlayVisible(false);
  const QImage bare = guitest::grabShot(rig.area.get(), QStringLiteral("no_radar"));
  QVERIFY(std::abs(qRed(bare.pixel(399, 250)) - 298 * 255 / 399) <= 1);
}

void PictureAreaTest::anamorphicSixDoublesTheImageAndTheCentre() {
  AreaRig rig(QSize(400, 300));
  QVERIFY(rig.exposed);
  rig.show(solidFrame(200, 100, Qt::blue));
  QCOMPARE(rig.layout.imageRect, QRect(0, 0, 200, 100));
  QCOMPARE(rig.layout.center, QPoint(99, 49));
  rig.layout.anamorphicIndex = 6;
  rig.area->refreshLayout(false);
  QCOMPARE(rig.layout.imageRect, QRect(0, 0, 400, 100));
  QCOMPARE(rig.layout.center, QPoint(198, 49));
  // Fitted at 4:1 into the widget.
  QCOMPARE(rig.layout.targetRect, QRect(0, 100, 400, 100));
  // A fixed output applies no factor.
  rig.layout.fixedOutput = true;
  rig.area->refreshLayout(false);
  QCOMPARE(rig.layout.imageRect, QRect(0, 0, 200, 100));
  QCOMPARE(rig.layout.center, QPoint(99, 49));
  guitest::grabShot(rig.area.get());
}

void PictureAreaTest::splitShowsBothFramesAroundTheDivider_data() {
  QTest::addColumn<QSize>("partnerSize");
  QTest::addColumn<int>("clipWidth");
  QTest::addColumn<QRgb>("rightColour");
  QTest::newRow("same scale") << QSize(200, 100) << 200 << qRgb(0, 0, 255);
  // Another scale is never mixed in: the own frame fills both halves, also
  // before the clip's frame size is known.
  QTest::newRow("other scale") << QSize(100, 50) << 200 << qRgb(255, 0, 0);
  QTest::newRow("other scale, clip size unknown") << QSize(100, 50) << 0 << qRgb(255, 0, 0);
}

void PictureAreaTest::splitShowsBothFramesAroundTheDivider() {
  QFETCH(QSize, partnerSize);
  QFETCH(int, clipWidth);
  QFETCH(QRgb, rightColour);
  AreaRig rig(QSize(400, 300), true);
  QVERIFY(rig.exposed);
  rig.layout.clipFrameWidth = clipWidth;
  const QImage after = solidFrame(partnerSize.width(), partnerSize.height(), Qt::blue);
  rig.partner->setFrame(&after, {}, false);
  rig.area->setSplitMode(true);
  rig.show(solidFrame(200, 100, Qt::red));
  QCOMPARE(rig.layout.targetRect, QRect(0, 50, 400, 200));
  const QImage shot = guitest::grabShot(rig.area.get());
  const int divider = 0 + static_cast<int>(400 * 0.5F);
  for (int y : {0, 150, 299}) QCOMPARE(shot.pixel(divider, y), qRgb(255, 255, 255));
  QCOMPARE(shot.pixel(divider - 1, 150), qRgb(0, 0, 0));
  QCOMPARE(shot.pixel(divider + 1, 150), qRgb(0, 0, 0));
  QCOMPARE(shot.pixel(divider - 2, 150), qRgb(255, 0, 0));
  QCOMPARE(shot.pixel(10, 150), qRgb(255, 0, 0));
  QCOMPARE(shot.pixel(divider + 2, 150), rightColour);
  QCOMPARE(shot.pixel(390, 150), rightColour);
  // Outside the target only the divider is drawn.
  QCOMPARE(shot.pixel(10, 20), qRgb(0, 0, 0));
  QCOMPARE(shot.pixel(390, 20), qRgb(0, 0, 0));
}

void PictureAreaTest::aspectLinesAndAreaRectangle() {
  AreaRig rig(QSize(400, 300));
  QVERIFY(rig.exposed);
  rig.layout.aspectMarker = true;
  rig.layout.aspectWidth = 1024.0F;  // 2.39:1
  rig.layout.aspectHeight = 429.0F;
  rig.layout.areaMarker = true;
  rig.layout.areaPercent = 90.0F;
  rig.show(solidFrame(400, 200, QColor(40, 40, 40)));
  QCOMPARE(rig.layout.targetRect, QRect(0, 50, 400, 200));
  const QImage shot = guitest::grabShot(rig.area.get());
  // 400 x 167.6 snapped to 168 rows: rows 16 and 184 of the image, 66 and
  // 234 of the widget; the sides are not cropped, so no side lines.
  for (int x : {5, 200, 395}) {
    QVERIFY2(isWhite(shot.pixel(x, 66)), qPrintable(QString::number(x)));
    QVERIFY2(isWhite(shot.pixel(x, 234)), qPrintable(QString::number(x)));
    QVERIFY(!isWhite(shot.pixel(x, 65)));
    QVERIFY(!isWhite(shot.pixel(x, 67)));
    QVERIFY(!isWhite(shot.pixel(x, 233)));
    QVERIFY(!isWhite(shot.pixel(x, 235)));
  }
  QVERIFY(!isWhite(shot.pixel(0, 150)));
  QVERIFY(!isWhite(shot.pixel(399, 150)));
  // The 90 % area: 360 x 150 centred, dashed: (20, 75) to (380, 225).
  auto whiteInRow = [&](int y, int from, int to) {
    int n = 0;
    for (int x = from; x <= to; ++x) n += isWhite(shot.pixel(x, y)) ? 1 : 0;
    return n;
  };
  auto whiteInColumn = [&](int x, int from, int to) {
    int n = 0;
    for (int y = from; y <= to; ++y) n += isWhite(shot.pixel(x, y)) ? 1 : 0;
    return n;
  };
  for (int row : {75, 225}) {
    const int n = whiteInRow(row, 20, 380);
    QVERIFY2(n > 100 && n < 340, qPrintable(QStringLiteral("row %1: %2").arg(row).arg(n)));
    QCOMPARE(whiteInRow(row - 1, 30, 370) + whiteInRow(row + 1, 30, 370), 0);
  }
  for (int column : {20, 380}) {
    const int n = whiteInColumn(column, 80, 220);
    QVERIFY2(n > 40 && n < 141, qPrintable(QStringLiteral("column %1: %2").arg(column).arg(n)));
    QCOMPARE(whiteInColumn(column - 1, 80, 220) + whiteInColumn(column + 1, 80, 220), 0);
  }
  // In the radar (box (198, 198, 200, 100) at 200 %) the marker is fitted
  // into the box unsnapped: 200 x 83.8 from row 206.1, and the area 180 x
  // 75.4 from (208, 210.3).
  rig.area->setViewMode(200);
  const QImage zoomed = guitest::grabShot(rig.area.get(), QStringLiteral("radar"));
  auto whiteNear = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
      if (isWhite(zoomed.pixel(x, y + dy))) return true;
    }
    return false;
  };
  QVERIFY(whiteNear(230, 206));
  QVERIFY(whiteNear(230, 290));
  QVERIFY(!isWhite(zoomed.pixel(230, 250)));
  int areaTop = 0;
  for (int x = 210; x < 386; ++x) areaTop += whiteNear(x, 210) ? 1 : 0;
  QVERIFY2(areaTop > 40 && areaTop < 176, qPrintable(QString::number(areaTop)));

  // With the marker drawn into the frame by the player, the picture area
  // draws no aspect lines of its own (the area marker stays).
  rig.area->setViewMode(0);
  rig.layout.markerInPicture = true;
  const QImage playerMarked = guitest::grabShot(rig.area.get(), QStringLiteral("marker_in_picture"));
  for (int x : {5, 200, 395}) {
    QVERIFY2(!isWhite(playerMarked.pixel(x, 66)) && !isWhite(playerMarked.pixel(x, 234)),
             qPrintable(QString::number(x)));
  }
  int areaRow = 0;
  for (int x = 20; x <= 380; ++x) areaRow += isWhite(playerMarked.pixel(x, 75)) ? 1 : 0;
  QVERIFY2(areaRow > 100, qPrintable(QString::number(areaRow)));
}

void PictureAreaTest::areaMarkerReference_data() {
  QTest::addColumn<bool>("fixedOutput");
  QTest::addColumn<int>("scaling");
  QTest::addColumn<QRect>("expected");
  // 16:9 at 90 % of a 400 x 200 frame: 320 x 180 around the middle.
  QTest::newRow("own frame") << false << 2 << QRect(40, 60, 320, 180);
  // A fixed output showing a 3:2 clip entire: 16:9 of its 300 x 200 picture.
  QTest::newRow("fixed, entire") << true << 2 << QRect(65, 74, 270, 152);
  QTest::newRow("fixed, entire with marker") << true << 4 << QRect(65, 74, 270, 152);
  QTest::newRow("fixed, crop") << true << 3 << QRect(40, 60, 320, 180);
}

void PictureAreaTest::areaMarkerReference() {
  QFETCH(bool, fixedOutput);
  QFETCH(int, scaling);
  QFETCH(QRect, expected);
  AreaRig rig(QSize(400, 300));
  QVERIFY(rig.exposed);
  rig.layout.fixedOutput = fixedOutput;
  rig.layout.scalingMode = scaling;
  rig.layout.clipFrameWidth = 300;
  rig.layout.clipFrameHeight = 200;
  rig.layout.aspectWidth = 16.0F;
  rig.layout.aspectHeight = 9.0F;
  rig.layout.areaMarker = true;
  rig.layout.areaPercent = 90.0F;
  rig.show(solidFrame(400, 200, QColor(40, 40, 40)));
  const QImage shot = guitest::grabShot(rig.area.get());
  // The dashed sides sit on the expected columns and rows (target at row 50).
  auto whiteOnColumn = [&](int x) {
    int n = 0;
    for (int y = expected.top() + 4; y < expected.bottom() - 4; ++y) n += isWhite(shot.pixel(x, y)) ? 1 : 0;
    return n;
  };
  auto whiteOnRow = [&](int y) {
    int n = 0;
    for (int x = expected.left() + 4; x < expected.right() - 4; ++x) n += isWhite(shot.pixel(x, y)) ? 1 : 0;
    return n;
  };
  QVERIFY2(whiteOnColumn(expected.left()) > 20, qPrintable(QString::number(whiteOnColumn(expected.left()))));
  QVERIFY(whiteOnColumn(expected.left() + expected.width()) > 20);
  QVERIFY(whiteOnRow(expected.top()) > 20);
  QVERIFY(whiteOnRow(expected.top() + expected.height()) > 20);
  QCOMPARE(whiteOnColumn(expected.left() - 1) + whiteOnColumn(expected.left() + 1), 0);
}

void PictureAreaTest::showModesSwitchTheAreas() {
  CClipViewer viewer;
  viewer.resize(900, 500);
  viewer.show();
  QVERIFY(QTest::qWaitForWindowExposed(&viewer, guitest::kWaitMs));
  CViewRadar* a = viewer.pictureA();
  CViewRadar* b = viewer.pictureB();
  QCOMPARE(a->objectName(), QStringLiteral("m_wiViewer"));
  QCOMPARE(b->objectName(), QStringLiteral("m_wiViewerAfter"));
  // Inside the picture region, with the line-waveform splitters around them.
  QVERIFY(viewer.pictureRegion()->isAncestorOf(a));
  QCOMPARE(viewer.viewLayout().views, (QList<CViewRadar*>{a, b}));
  const QImage frame = solidFrame(320, 180, Qt::red);
  QCOMPARE(viewer.viewRadar(), a);
  a->setFrame(&frame, {}, true);
  QSignalSpy modes(&viewer, &CClipViewer::sigModeChanged);
  struct Expect {
    int mode;
    bool aShown, bShown, aActive, split;
  };
  for (const Expect& e : {Expect{1, false, true, false, false}, Expect{3, true, false, true, true},
                          Expect{2, true, true, false, false}, Expect{0, true, false, true, false}}) {
    viewer.slotChangeMode(e.mode);
    QCoreApplication::processEvents();
    const QString row = QStringLiteral("mode %1").arg(e.mode);
    QVERIFY2(viewer.modeButton(e.mode)->isChecked(), qPrintable(row));
    QVERIFY2(a->isShownView() == e.aShown && a->isVisible() == e.aShown, qPrintable(row));
    QVERIFY2(b->isShownView() == e.bShown && b->isVisible() == e.bShown, qPrintable(row));
    // Exactly one area follows its widget.
    QVERIFY2(a->isLayoutActive() == e.aActive && b->isLayoutActive() != e.aActive, qPrintable(row));
    QVERIFY2(a->isSplitMode() == e.split && !b->isSplitMode(), qPrintable(row));
    QCOMPARE(viewer.viewRadar(), e.aActive ? a : b);
    // A hidden area never holds the worker.
    if (!e.aShown) QCOMPARE(a->paintState(), 1);
    if (!e.bShown) QCOMPARE(b->paintState(), 1);
  }
  QCOMPARE(modes.count(), 4);
  // After first showed a still copy of A's frame, not A's own data.
  QVERIFY(!b->frameImage().isNull());
  QVERIFY(b->frameImage().constBits() != frame.constBits());
  QCOMPARE(b->frameImage().pixel(10, 10), qRgb(255, 0, 0));
  // Side by side: both areas of one size paint with the same rectangles.
  viewer.slotChangeMode(2);
  QCoreApplication::processEvents();
  QCOMPARE(a->size(), b->size());
  const QImage left = guitest::grabShot(a, QStringLiteral("A"));
  const QImage right = guitest::grabShot(b, QStringLiteral("B"));
  const QPoint middle = viewer.viewLayout().targetRect.center();
  QCOMPARE(left.pixel(middle), qRgb(255, 0, 0));
  QCOMPARE(right.pixel(middle), qRgb(255, 0, 0));
  // The same mode again changes nothing.
  viewer.slotChangeMode(2);
  QCOMPARE(modes.count(), 5);
}
