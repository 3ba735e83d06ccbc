#include "ViewSliderTest.h"
#include "ViewerProbe.h"

#include "ClipViewer/cviewslider.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <cstdint>
#include <memory>

namespace {

// The colours of the track images (make_timeline_images.py).
const QColor kGapColour(150, 40, 40);
const QColor kSeparatorColour(240, 240, 240);
const QColor kLeftHorizontal(60, 200, 60);
const QColor kLeftVertical(30, 130, 30);
const QColor kRightHorizontal(60, 120, 230);
const QColor kRightVertical(30, 60, 160);

constexpr int kTimelineWidth = 533;  // the form's width: track s = 533, h = 517
constexpr int kChunkRow = 6;         // inside the chunk images (rows 4 .. 9)

// A shown timeline of the form's size over the range.
std::unique_ptr<CViewSlider> shownTimeline(int minimum, int maximum, int width = kTimelineWidth) {
  auto timeline = std::make_unique<CViewSlider>();
  timeline->resize(width, 48);
  timeline->setRange(minimum, maximum);
  timeline->show();
  if (!QTest::qWaitForWindowExposed(timeline.get(), guitest::kWaitMs)) return nullptr;
  return timeline;
}

QImage trackShot(CViewSlider& timeline) { return timeline.sliderView()->grab().toImage(); }

QColor trackPixel(const QImage& shot, int x, int y) { return shot.pixelColor(x, y); }

// The handle's columns as the style places it.
QRect trackHandleRect(QSliderView* track) {
  QStyleOptionSlider option;
  option.initFrom(track);
  option.subControls = QStyle::SC_None;
  option.activeSubControls = QStyle::SC_None;
  option.orientation = track->orientation();
  option.maximum = track->maximum();
  option.minimum = track->minimum();
  option.tickPosition = track->tickPosition();
  option.tickInterval = track->tickInterval();
  option.upsideDown = false;
  option.direction = track->layoutDirection();
  option.sliderPosition = track->sliderPosition();
  option.sliderValue = track->value();
  option.singleStep = track->singleStep();
  option.pageStep = track->pageStep();
  option.rect = track->rect();
  return track->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, track);
}

int trackColourCount(const QImage& shot, const QColor& colour) {
  int n = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) n += shot.pixelColor(x, y) == colour ? 1 : 0;
  }
  return n;
}

}  // namespace

void ViewSliderTest::markLabelsStandAtTheirValues_data() {
  QTest::addColumn<int>("maximum");
  QTest::addColumn<int>("in");
  QTest::addColumn<int>("out");
  QTest::addColumn<int>("inX");   // the in label's left edge (its right edge is at the mark)
  QTest::addColumn<int>("outX");  // the out label's left edge (at the mark)
  // x0 = 9, tw = 516.
  QTest::newRow("at the minimum and the maximum") << 99 << 0 << 99 << 9 - 10 << 9 + 516;
  QTest::newRow("inside") << 99 << 50 << 60 << 9 + 50 * 516 / 99 - 10 << 9 + 60 * 516 / 99;
  QTest::newRow("empty range: the origin") << 0 << 0 << 0 << 9 - 10 << 9;
  QTest::newRow("long clip, no overflow") << 9999999 << 9999998 << 9999999 << 9 + 515 - 10 << 9 + 516;
}

void ViewSliderTest::markLabelsStandAtTheirValues() {
  QFETCH(int, maximum);
  QFETCH(int, in);
  QFETCH(int, out);
  QFETCH(int, inX);
  QFETCH(int, outX);
  auto timeline = shownTimeline(0, maximum);
  QVERIFY(timeline);
  QCOMPARE(timeline->trackOrigin(), 9);
  QCOMPARE(timeline->trackWidth(), 516);
  timeline->setMarkOut(out);
  timeline->setMarkIn(in);
  QCOMPARE(timeline->markInLabel()->x(), inX);
  QCOMPARE(timeline->markOutLabel()->x(), outX);
  QCOMPARE(timeline->markIn(), in);
  QCOMPARE(timeline->markOut(), out);
  // A resize places them again over the new width.
  timeline->resize(kTimelineWidth + 100, 48);
  QTRY_COMPARE_WITH_TIMEOUT(timeline->trackWidth(), 616, guitest::kWaitMs);
  QCOMPARE(timeline->markOutLabel()->x(), maximum == 0 ? 9 : static_cast<int>(9 + std::int64_t{out} * 616 / maximum));
}

// Range 0 .. 99, mark-out 50: its label's left edge at 9 + 50 * 516 / 99 =
// 269; grabbed 5 px inside, so the drag reference is x 274.
void ViewSliderTest::markDragThresholdClampsAndUnchangedValue() {
  auto timeline = shownTimeline(0, 99);
  QVERIFY(timeline);
  timeline->setMarkIn(10);
  timeline->setMarkOut(50);
  QLabel* label = timeline->markOutLabel();
  QCOMPARE(label->x(), 269);
  QSignalSpy outDrags(timeline.get(), &CViewSlider::onMarkOutDraged);
  QSignalSpy inDrags(timeline.get(), &CViewSlider::onMarkInDraged);
  viewertest::sendTimelineMouse(*timeline, label, QEvent::MouseButtonPress, 274, 10, Qt::LeftButton);
  // 2 px: nothing.
  viewertest::sendTimelineMouse(*timeline, label, QEvent::MouseMove, 276, 10, Qt::LeftButton);
  QCOMPARE(outDrags.size(), 0);
  // 3 px gives d = (277 - 9 - 5) * 99 / 515 = 50, the mark's own value:
  // nothing, and the reference stays (2 px from it is still nothing).
  viewertest::sendTimelineMouse(*timeline, label, QEvent::MouseMove, 277, 10, Qt::LeftButton);
  QCOMPARE(outDrags.size(), 0);
  viewertest::sendTimelineMouse(*timeline, label, QEvent::MouseMove, 272, 10, Qt::LeftButton);
  QCOMPARE(outDrags.size(), 0);
  // (290 - 14) * 99 / 515 = 53.
  viewertest::sendTimelineMouse(*timeline, label, QEvent::MouseMove, 290, 10, Qt::LeftButton);
  QCOMPARE(outDrags.size(), 1);
  QCOMPARE(outDrags.at(0).at(0).toInt(), 53);
  // The label does not move by itself: the viewer answers with setMarkOut.
  QCOMPARE(label->x(), 269);
  // Past either end: the maximum, then the minimum.
  viewertest::sendTimelineMouse(*timeline, label, QEvent::MouseMove, 5000, 10, Qt::LeftButton);
  viewertest::sendTimelineMouse(*timeline, label, QEvent::MouseMove, -5000, 10, Qt::LeftButton);
  QCOMPARE(outDrags.size(), 3);
  QCOMPARE(outDrags.at(1).at(0).toInt(), 99);
  QCOMPARE(outDrags.at(2).at(0).toInt(), 0);
  // Released: moves do nothing.
  viewertest::sendTimelineMouse(*timeline, label, QEvent::MouseButtonRelease, -5000, 10, Qt::NoButton);
  viewertest::sendTimelineMouse(*timeline, label, QEvent::MouseMove, 300, 10, Qt::NoButton);
  QCOMPARE(outDrags.size(), 3);
  QCOMPARE(inDrags.size(), 0);

  // The in label: its right edge stands at the mark.
  QLabel* in = timeline->markInLabel();
  viewertest::sendTimelineMouse(*timeline, in, QEvent::MouseButtonPress, in->x() + 9, 10, Qt::LeftButton);
  viewertest::sendTimelineMouse(*timeline, in, QEvent::MouseMove, -5000, 10, Qt::LeftButton);
  QCOMPARE(inDrags.size(), 1);
  QCOMPARE(inDrags.at(0).at(0).toInt(), 0);
  viewertest::sendTimelineMouse(*timeline, in, QEvent::MouseButtonRelease, -5000, 10, Qt::NoButton);

  // Playlist mode: the labels are hidden and cannot be dragged.
  timeline->setPlaylistMode(true);
  QVERIFY(label->isHidden());
  QVERIFY(!label->isEnabled());
  timeline->setPlaylistMode(false);
  QVERIFY(!label->isHidden());
}

void ViewSliderTest::valueSignalledOnlyWhenItChanges() {
  auto timeline = shownTimeline(0, 99);
  QVERIFY(timeline);
  QSignalSpy moves(timeline.get(), &CViewSlider::onPlayValueChange);
  timeline->setValue(40);
  timeline->setValue(40);
  QCOMPARE(moves.size(), 1);
  QCOMPARE(moves.at(0).at(0).toInt(), 40);
  QCOMPARE(timeline->value(), 40);
}

// s = 533: a press at x maps to (x - 9) * 100 / 515.
void ViewSliderTest::trackClickJumpsAndTheDragContinues() {
  auto timeline = shownTimeline(0, 99);
  QVERIFY(timeline);
  QSliderView* track = timeline->sliderView();
  QSignalSpy moves(timeline.get(), &CViewSlider::onPlayValueChange);
  const QPoint press(200, 7);
  QMouseEvent down(QEvent::MouseButtonPress, press, track->mapToGlobal(press), Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(track, &down);
  QCOMPARE(track->value(), 191 * 100 / 515);
  QVERIFY(timeline->isSliderPressed());
  QCOMPARE(moves.size(), 1);
  QCOMPARE(moves.at(0).at(0).toInt(), 37);
  // The handle is under the mouse: moving drags it.
  const QPoint move(400, 7);
  QMouseEvent drag(QEvent::MouseMove, move, track->mapToGlobal(move), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(track, &drag);
  QVERIFY2(track->value() >= 70 && track->value() <= 80, qPrintable(QString::number(track->value())));
  QMouseEvent up(QEvent::MouseButtonRelease, move, track->mapToGlobal(move), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QCoreApplication::sendEvent(track, &up);
  QVERIFY(!timeline->isSliderPressed());
  // A press at the value the track has changes nothing.
  const int before = static_cast<int>(moves.size());
  const int value = track->value();
  const QPoint same(9 + (value * 515 + 99) / 100, 7);
  QMouseEvent again(QEvent::MouseButtonPress, same, track->mapToGlobal(same), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(track, &again);
  QCOMPARE(track->value(), value);
  QCOMPARE(static_cast<int>(moves.size()), before);
}

// h = 517 over the range 99: xs(v) = trunc(517 v / 99 + 7.5), xg(v) =
// trunc(517 v / 99 + 10.5).
void ViewSliderTest::playlistSeparatorsIncludingTheFirst() {
  auto timeline = shownTimeline(0, 99);
  QVERIFY(timeline);
  timeline->setValue(99);  // the handle at the far end
  timeline->setPlaylistMode(true);
  timeline->clearChunks();
  for (int start : {0, 30, 60}) timeline->appendChunkStart(start);
  timeline->appendGapStart(30);   // the second item is unavailable
  timeline->appendGapStart(45);   // not an item start: skipped
  const QImage shot = trackShot(*timeline);
  for (int x : {7, 8, 9, 164, 165, 166, 320, 321, 322}) {
    QVERIFY2(trackPixel(shot, x, kChunkRow) == kSeparatorColour, qPrintable(QString::number(x)));
  }
  QVERIFY(trackPixel(shot, 6, kChunkRow) != kSeparatorColour);
  // The gap runs from xg(30) = 167 to xs(60) - 1 = 319.
  for (int x : {167, 240, 319}) QVERIFY2(trackPixel(shot, x, kChunkRow) == kGapColour, qPrintable(QString::number(x)));
  for (int x : {100, 330, 400}) QVERIFY2(trackPixel(shot, x, kChunkRow) != kGapColour, qPrintable(QString::number(x)));
}

void ViewSliderTest::gapsForMissingFirstAndLastChunks() {
  auto timeline = shownTimeline(0, 99);
  QVERIFY(timeline);
  timeline->setValue(40);
  timeline->setPlaylistMode(false);
  timeline->clearChunks();
  for (int start : {-1, 20, 50, -1, -1}) timeline->appendChunkStart(start);
  timeline->appendGapStart(70);
  const QImage shot = trackShot(*timeline);
  // Missing first chunk: the gap from column 8 to xs(20) - 1 = 110, then the
  // first present chunk's separator.
  for (int x : {8, 60, 110}) QVERIFY2(trackPixel(shot, x, kChunkRow) == kGapColour, qPrintable(QString::number(x)));
  for (int x : {111, 112, 113}) {
    QVERIFY2(trackPixel(shot, x, kChunkRow) == kSeparatorColour, qPrintable(QString::number(x)));
  }
  // xs(50) = 268; the run of missing chunks after it: separator at xs(70) =
  // 373 and the gap from xg(70) = 376 to the end of the track (524).
  for (int x : {268, 269, 270, 373, 374, 375}) {
    QVERIFY2(trackPixel(shot, x, kChunkRow) == kSeparatorColour, qPrintable(QString::number(x)));
  }
  for (int x : {376, 450, 524}) QVERIFY2(trackPixel(shot, x, kChunkRow) == kGapColour, qPrintable(QString::number(x)));
  QVERIFY(trackPixel(shot, 525, kChunkRow) != kGapColour);
  // Present chunks are not covered.
  for (int x : {150, 300}) QVERIFY2(trackPixel(shot, x, kChunkRow) != kGapColour, qPrintable(QString::number(x)));
  // Every chunk missing: nothing at all.
  timeline->clearChunks();
  for (int i = 0; i < 3; ++i) timeline->appendChunkStart(-1);
  const QImage none = trackShot(*timeline);
  QCOMPARE(trackColourCount(none, kGapColour) + trackColourCount(none, kSeparatorColour), 0);
}

// Range 0 .. 999, o = 516: a handle of one frame is trunc(516 / 999) = 0 px,
// drawn 5 px. Mark-in 50: t = 25, the left handle spans 29 .. 33; mark-out
// 60: v = 30, the right handle spans w = 39 .. 43.
void ViewSliderTest::shortHandlesAreFivePixels() {
  auto timeline = shownTimeline(0, 999);
  QVERIFY(timeline);
  timeline->setValue(999);
  timeline->setEdlHandles(1, 50, 60);
  const QImage shot = trackShot(*timeline);
  QCOMPARE(trackPixel(shot, 29, 5), kLeftVertical);
  for (int x = 30; x <= 33; ++x) QVERIFY2(trackPixel(shot, x, 2) == kLeftHorizontal, qPrintable(QString::number(x)));
  QVERIFY(trackPixel(shot, 28, 2) != kLeftHorizontal && trackPixel(shot, 28, 2) != kLeftVertical);
  for (int x = 39; x <= 42; ++x) QVERIFY2(trackPixel(shot, x, 2) == kRightHorizontal, qPrintable(QString::number(x)));
  QCOMPARE(trackPixel(shot, 43, 5), kRightVertical);
  QVERIFY(trackPixel(shot, 44, 2) != kRightHorizontal);
  // The ticks above the track.
  QVERIFY(!timeline->handleTickLeft()->isHidden());
  QVERIFY(!timeline->handleTickRight()->isHidden());
  // Length 0 hides the ticks and draws no handle.
  timeline->setEdlHandles(0, 50, 60);
  QVERIFY(timeline->handleTickLeft()->isHidden());
  QVERIFY(timeline->handleTickRight()->isHidden());
  const QImage none = trackShot(*timeline);
  QCOMPARE(trackColourCount(none, kLeftHorizontal) + trackColourCount(none, kRightHorizontal), 0);
  // A mark-in of 0: no left tick and no left handle.
  timeline->setEdlHandles(1, 0, 60);
  QVERIFY(timeline->handleTickLeft()->isHidden());
  QCOMPARE(trackColourCount(trackShot(*timeline), kLeftHorizontal), 0);
}

void ViewSliderTest::moireBarsLeaveTheHandleOut() {
  auto timeline = shownTimeline(0, 99);
  QVERIFY(timeline);
  timeline->setValue(50);
  const QColor red(255, 0, 0);
  const QColor blue(0, 0, 255);
  // The first spans the whole clip (its width capped at h = 517); the
  // second, frames 5 .. 14, lies left of the handle: x = 34, 52 px wide.
  timeline->setMoireRanges({{0, 100, red}, {5, 10, blue}});
  const QImage shot = trackShot(*timeline);
  const int row = shot.height() - 3;
  const QRect handle = trackHandleRect(timeline->sliderView());
  QVERIFY(handle.left() > 100 && handle.right() < 500);
  for (int x = handle.left(); x <= handle.right(); ++x) {
    QVERIFY2(trackPixel(shot, x, row) != red && trackPixel(shot, x, row + 1) != red, qPrintable(QString::number(x)));
  }
  QCOMPARE(trackPixel(shot, handle.left() - 1, row), red);
  QCOMPARE(trackPixel(shot, handle.right() + 1, row + 1), red);
  QCOMPARE(trackPixel(shot, 8 + 517 - 1, row), red);
  QVERIFY(trackPixel(shot, 8 + 517, row) != red);
  QVERIFY(trackPixel(shot, 7, row) != red);
  for (int x : {34, 60, 85}) QVERIFY2(trackPixel(shot, x, row) == blue, qPrintable(QString::number(x)));
  QCOMPARE(trackPixel(shot, 86, row), red);
}

// An empty range (0 .. 0) with chunks, handles and moire bars: nothing
// divides by it; the bars start at column 8 and cover the track.
void ViewSliderTest::emptyRangePaintsBarsOnly() {
  auto timeline = shownTimeline(0, 0);
  QVERIFY(timeline);
  timeline->setPlaylistMode(false);
  timeline->clearChunks();
  for (int start : {-1, 0, -1}) timeline->appendChunkStart(start);
  timeline->appendGapStart(0);
  timeline->setMarkIn(0);
  timeline->setMarkOut(0);
  timeline->setEdlHandles(3, 0, 0);
  timeline->setPosterFrame(0, true);
  const QColor red(255, 0, 0);
  timeline->setMoireRanges({{0, 10, red}});
  const QImage shot = trackShot(*timeline);
  for (const QColor& c : {kGapColour, kSeparatorColour, kLeftHorizontal, kRightHorizontal, kLeftVertical,
                          kRightVertical}) {
    QCOMPARE(trackColourCount(shot, c), 0);
  }
  const int row = shot.height() - 3;
  const QRect handle = trackHandleRect(timeline->sliderView());
  QVERIFY(trackPixel(shot, 7, row) != red);
  for (int x : {8, 524}) {
    if (x < handle.left() || x > handle.right()) {
      QVERIFY2(trackPixel(shot, x, row) == red, qPrintable(QString::number(x)));
    }
  }
  QVERIFY(trackPixel(shot, 525, row) != red);
  QVERIFY(timeline->handleTickLeft()->isHidden());
  QVERIFY(timeline->handleTickRight()->isHidden());
  QCOMPARE(timeline->markInLabel()->x(), 9 - 10);
  QCOMPARE(timeline->markOutLabel()->x(), 9);
  QCOMPARE(timeline->posterFrameLabel()->x(), 9 - 3);
  // Presses on the track are ignored; mark drags do nothing.
  QSignalSpy moves(timeline.get(), &CViewSlider::onPlayValueChange);
  QSignalSpy drags(timeline.get(), &CViewSlider::onMarkOutDraged);
  QSliderView* track = timeline->sliderView();
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(300, 7), track->mapToGlobal(QPointF(300, 7)), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(track, &down);
  QVERIFY(!timeline->isSliderPressed());
  QLabel* out = timeline->markOutLabel();
  viewertest::sendTimelineMouse(*timeline, out, QEvent::MouseButtonPress, out->x() + 2, 10, Qt::LeftButton);
  viewertest::sendTimelineMouse(*timeline, out, QEvent::MouseMove, out->x() + 200, 10, Qt::LeftButton);
  QCOMPARE(moves.size(), 0);
  QCOMPARE(drags.size(), 0);
}

// A timeline narrower than the track's 18 px margins: presses map no value
// and drags move no mark, without dividing by the width.
void ViewSliderTest::narrowTrackDividesByNothing() {
  auto timeline = shownTimeline(0, 99, 12);
  QVERIFY(timeline);
  QTRY_VERIFY_WITH_TIMEOUT(timeline->sliderView()->width() <= 18, guitest::kWaitMs);
  timeline->setMarkOut(50);
  timeline->setEdlHandles(2, 10, 50);
  timeline->setMoireRanges({{10, 20, QColor(255, 0, 0)}});
  QSliderView* track = timeline->sliderView();
  const int value = track->value();
  QMouseEvent down(QEvent::MouseButtonPress, QPointF(10, 7), track->mapToGlobal(QPointF(10, 7)), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(track, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(10, 7), track->mapToGlobal(QPointF(10, 7)), Qt::LeftButton,
                 Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(track, &up);
  QVERIFY(qAbs(track->value() - value) <= 1);  // the slider's own page step at most
  QSignalSpy drags(timeline.get(), &CViewSlider::onMarkOutDraged);
  QLabel* out = timeline->markOutLabel();
  viewertest::sendTimelineMouse(*timeline, out, QEvent::MouseButtonPress, out->x() + 1, 10, Qt::LeftButton);
  viewertest::sendTimelineMouse(*timeline, out, QEvent::MouseMove, out->x() + 30, 10, Qt::LeftButton);
  QCOMPARE(drags.size(), 0);
  QVERIFY(!trackShot(*timeline).isNull());
}
