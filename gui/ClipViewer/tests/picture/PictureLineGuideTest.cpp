// The line waveforms' guide lines over a picture area and the strips that
// trace a line's levels: a guide dragged to a point picks the frame column
// and row shown there and is drawn on them, at every zoom, anamorphic
// stretch and frame size; each pixel of a line becomes one dot per colour
// in the strip and nothing else lights.
#include "LineWaveShots.h"
#include "PictureTests.h"

#include "ClipViewer/cdrawlinewidget.h"
#include "ClipViewer/qsplitterex.h"

#include <QSplitter>

#include <algorithm>
#include <vector>

using picturetest::AreaRig;
using picturetest::dragTo;
using picturetest::press;
using picturetest::release;

namespace {

// Red is the column, green the row (frames up to 256 wide and high).
QImage codedFrame(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = qRgb(x, y, 0);
  }
  return image;
}

// The picture area as drawn, without the guide lines over it.
QImage pictureOnly(CViewRadar* area, CDrawLineWidget* guides) {
  guides->hide();
  const QImage shot = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
  guides->show();
  return shot;
}

// A delivery whose pixels the engine fills again once it is given back.
class RefilledFrame : public picturetest::HeldFrame {
 public:
  explicit RefilledFrame(std::vector<QRgb>& pixels) : m_pixels(pixels) {}
  ~RefilledFrame() override { std::fill(m_pixels.begin(), m_pixels.end(), qRgb(1, 2, 3)); }

 private:
  std::vector<QRgb>& m_pixels;
};

}  // namespace

void PictureLineGuideTest::linesAreCopiesHeldWithinTheFrame() {
  AreaRig rig(QSize(200, 150));
  QVERIFY(rig.exposed);
  QVERIFY(rig.area->frameLines(0, 0).frameSize.isEmpty());
  // A 9 x 5 frame drawn straight from its delivery's pixels.
  const QImage coded = codedFrame(9, 5);
  std::vector<QRgb> pixels(9 * 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) pixels[static_cast<size_t>(y * 9 + x)] = coded.pixel(x, y);
  const QImage image(reinterpret_cast<const uchar*>(pixels.data()), 9, 5, 9 * 4, QImage::Format_RGB32);
  rig.show(image, picturetest::Delivery(new RefilledFrame(pixels)));
  struct Case {
    int column, row, wantColumn, wantRow;
  };
  std::vector<LineWaveLevels> kept;
  const Case cases[] = {{3, 1, 3, 1}, {-1, -1, 4, 2}, {0, 0, 0, 0}, {8, 4, 8, 4}, {100, 100, 8, 4}};
  for (const Case& c : cases) kept.push_back(rig.area->frameLines(c.column, c.row));
  // The next frame gives the delivery back: the lines read stay as read.
  rig.show(codedFrame(9, 5));
  QCOMPARE(pixels.front(), qRgb(1, 2, 3));
  for (size_t i = 0; i < kept.size(); ++i) {
    const LineWaveLevels& levels = kept[i];
    QCOMPARE(levels.frameSize, QSize(9, 5));
    QCOMPARE(levels.column, cases[i].wantColumn);
    QCOMPARE(levels.row, cases[i].wantRow);
    QCOMPARE(levels.rowLevels.size(), 9);
    QCOMPARE(levels.columnLevels.size(), 5);
    for (int x = 0; x < 9; ++x) QCOMPARE(levels.rowLevels[x], qRgb(x, levels.row, 0));
    for (int y = 0; y < 5; ++y) QCOMPARE(levels.columnLevels[y], qRgb(levels.column, y, 0));
  }
}

void PictureLineGuideTest::draggedGuidesPickTheLinesShownThere_data() {
  QTest::addColumn<QSize>("frame");
  QTest::addColumn<int>("zoom");
  QTest::addColumn<int>("anamorphic");
  QTest::addColumn<QPoint>("to");
  // A 400 x 300 area.
  QTest::newRow("odd frame fitted") << QSize(17, 9) << 0 << 0 << QPoint(301, 170);
  QTest::newRow("zoomed 200 %") << QSize(255, 101) << 200 << 0 << QPoint(123, 77);
  QTest::newRow("anamorphic 2.0") << QSize(101, 49) << 0 << 6 << QPoint(250, 160);
  QTest::newRow("one pixel") << QSize(1, 1) << 0 << 0 << QPoint(10, 290);
  QTest::newRow("past the corner") << QSize(64, 48) << 0 << 0 << QPoint(900, 900);
  QTest::newRow("before the corner") << QSize(64, 48) << 800 << 0 << QPoint(-50, -50);
}

void PictureLineGuideTest::draggedGuidesPickTheLinesShownThere() {
  QFETCH(QSize, frame);
  QFETCH(int, zoom);
  QFETCH(int, anamorphic);
  QFETCH(QPoint, to);
  AreaRig rig(QSize(400, 300));
  QVERIFY(rig.exposed);
  rig.layout.anamorphicIndex = anamorphic;
  // The navigation radar would cover part of a zoomed picture.
  rig.area->setOverlayVisible(false);
  CDrawLineWidget guides(rig.area.get());
  guides.show();
  rig.show(codedFrame(frame.width(), frame.height()));
  if (zoom != 0) rig.area->setViewMode(zoom);
  QCoreApplication::processEvents();
  QCOMPARE(guides.geometry(), rig.area->rect());
  // Both lines start on the middle of the frame: where they cross, both are
  // taken.
  const int x0 = guides.lineX();
  const int y0 = guides.lineY();
  QVERIFY(x0 >= 0 && y0 >= 0);
  QImage shot = pictureOnly(rig.area.get(), &guides);
  QCOMPARE(qRed(shot.pixel(x0, y0)), frame.width() / 2);
  QCOMPARE(qGreen(shot.pixel(x0, y0)), frame.height() / 2);
  press(&guides, QPoint(x0 + 1, y0 - 1));
  QVERIFY(guides.isLineDragging());
  dragTo(&guides, to);
  release(&guides, to);
  QVERIFY(!guides.isLineDragging());
  // The column and row under the point (held within the picture).
  const QRect target = rig.layout.targetRect;
  const QPoint inside(std::clamp(to.x(), target.left(), target.right()),
                      std::clamp(to.y(), target.top(), target.bottom()));
  shot = pictureOnly(rig.area.get(), &guides);
  QCOMPARE(guides.guideColumn(), qRed(shot.pixel(inside)));
  QCOMPARE(guides.guideRow(), qGreen(shot.pixel(inside)));
  // The lines are drawn on them, over the picture.
  const int x = guides.lineX();
  const int y = guides.lineY();
  QVERIFY(x >= 0 && y >= 0);
  QCOMPARE(qRed(shot.pixel(x, target.top())), guides.guideColumn());
  QCOMPARE(qGreen(shot.pixel(target.left(), y)), guides.guideRow());
  const QImage withLines = rig.area->grab().toImage();
  QCOMPARE(withLines.pixel(x, target.top()) & 0xFFFFFF, 0xFFFF00U);
  QCOMPARE(withLines.pixel(target.left(), y) & 0xFFFFFF, 0xFFFF00U);
}

void PictureLineGuideTest::onlyPressesOnALineAreTaken() {
  AreaRig rig(QSize(400, 300));
  QVERIFY(rig.exposed);
  CDrawLineWidget guides(rig.area.get());
  guides.show();
  rig.show(codedFrame(200, 100));
  const int x0 = guides.lineX();
  const int y0 = guides.lineY();
  // Within kGrab of the vertical line only: the column moves, the row not.
  press(&guides, QPoint(x0 + CDrawLineWidget::kGrab - 1, y0 + 40));
  QVERIFY(guides.isLineDragging());
  dragTo(&guides, QPoint(10, 10));
  release(&guides, QPoint(10, 10));
  QCOMPARE(guides.guideColumn(), 5);
  QCOMPARE(guides.guideRow(), -1);
  // Just outside it: nothing is taken.
  press(&guides, QPoint(guides.lineX() + CDrawLineWidget::kGrab, y0 + 40));
  QVERIFY(!guides.isLineDragging());
  release(&guides, QPoint(guides.lineX() + CDrawLineWidget::kGrab, y0 + 40));
  // The other mouse buttons never drag.
  picturetest::sendMouse(&guides, QEvent::MouseButtonPress, QPoint(guides.lineX(), y0), Qt::RightButton,
                         Qt::RightButton);
  QVERIFY(!guides.isLineDragging());
}

void PictureLineGuideTest::stripShowsEveryPixelOfTheLine_data() {
  QTest::addColumn<bool>("alongRow");
  QTest::addColumn<QSize>("strip");
  QTest::addColumn<QVector<QRgb>>("line");
  QVector<QRgb> ramp(1000);
  for (int i = 0; i < ramp.size(); ++i) ramp[i] = qRgb(i % 256, 255 - i % 256, (i * 7) % 256);
  const QVector<QRgb> ends = {qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0),
                              qRgb(0, 0, 255), qRgb(1, 254, 128), qRgb(128, 128, 128)};
  QTest::newRow("row longer than the strip") << true << QSize(301, 65) << ramp;
  QTest::newRow("column longer than the strip") << false << QSize(70, 333) << ramp;
  QTest::newRow("row shorter, lowest and highest codes") << true << QSize(101, 40) << ends;
  QTest::newRow("column shorter") << false << QSize(50, 97) << ends;
  QTest::newRow("one pixel at the least size") << true << QSize(32, 32) << QVector<QRgb>{qRgb(200, 100, 0)};
  QTest::newRow("no line") << false << QSize(32, 32) << QVector<QRgb>{};
}

void PictureLineGuideTest::stripShowsEveryPixelOfTheLine() {
  QFETCH(bool, alongRow);
  QFETCH(QSize, strip);
  QFETCH(QVector<QRgb>, line);
  QSplitterEx splitter(alongRow ? Qt::Vertical : Qt::Horizontal);
  auto* top = new QWidget(&splitter);
  splitter.addWidget(top);
  QWidget* lineWave = splitter.addLineWaveForm();
  QCOMPARE(splitter.addLineWaveForm(), lineWave);
  splitter.setLineLevels(line);
  lineWave->setFixedSize(strip);
  splitter.resize(strip + QSize(200, 200));
  splitter.show();
  QVERIFY(QTest::qWaitForWindowExposed(&splitter, guitest::kWaitMs));
  QCOMPARE(lineWave->size(), strip);
  const QImage shot = lineWave->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QString diff = guitest::stripDiffers(shot, line, alongRow);
  QVERIFY2(diff.isEmpty(), qPrintable(diff));
}
