// The Wex curve plot and its markers: nice steps, both mappings, curve
// clipping, marker placement and drags, wheel and press limits.
#include "GuiShots.h"
#include "UiZoomManager.h"
#include "ViewTests.h"
#include "WexCurveControlWidget.h"
#include "WexCurveWidget.h"

#include <QSignalSpy>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

QPixmap picture() {
  QPixmap p(11, 11);
  p.fill(QColor(200, 120, 0));
  return p;
}

void sendWheel(QWidget* w, QPointF pos, int delta) {
  QWheelEvent event(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &event);
}

void sendHover(QWidget* w, QPointF pos) {
  QMouseEvent event(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

// A shown plot of 690 x 428 with a marker at the given data point.
struct Fixture {
  WexCurveWidget plot;
  WexCurveControlWidget* marker;
  explicit Fixture(MarkerMoveMode mode = MoveVertical, QPointF at = QPointF(100, 50)) {
    plot.resize(690, 428);
    marker = new WexCurveControlWidget(picture(), mode);
    plot.addControl(marker);
    marker->dataPos = at;
    plot.show();
    QCoreApplication::processEvents();
    plot.placeControls();
  }
};

}  // namespace

class WexPlotTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void niceStep_data() {
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("yStep");
    QTest::newRow("0.3 rounds to 0") << 0.3 << 1.0 << 1.0;
    QTest::newRow("3.6") << 3.6 << 4.0 << 4.0;
    QTest::newRow("7") << 7.0 << 5.0 << 5.0;
    QTest::newRow("34") << 34.0 << 30.0 << 30.0;
    QTest::newRow("60") << 60.0 << 50.0 << 50.0;
    QTest::newRow("94.9") << 94.9 << 50.0 << 50.0;
    QTest::newRow("95") << 95.0 << 100.0 << 100.0;
    QTest::newRow("300 is drawn as 200") << 300.0 << 300.0 << 200.0;
    QTest::newRow("349") << 349.0 << 300.0 << 200.0;
    QTest::newRow("351") << 351.0 << 400.0 << 400.0;
  }
  void niceStep() {
    QFETCH(double, span);
    QFETCH(double, step);
    QFETCH(double, yStep);
    QCOMPARE(WexCurveWidget::niceStep(span), step);
    QCOMPARE(WexCurveWidget::niceYStep(span), yStep);
  }

  void mappingsRoundTrip_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("linear") << 0;
    QTest::newRow("f-stops") << 1;
  }
  void mappingsRoundTrip() {
    QFETCH(int, mode);
    const QRectF data = mode == 1 ? QRectF(0, 0, 792, 109) : QRectF(8, 26, 800, 135);
    const CurvePlotGeometry g = CurvePlotGeometry::build(QRectF(0, 30, 690, 370), mode, data,
                                                         QRectF(-0.1, -0.1, 1.2, 1.2), true, 0.2815);
    for (const QPointF d : {QPointF(18, 0), QPointF(0.5, 40), QPointF(100, 109), QPointF(700, -20)}) {
      const QPointF back = g.toData(g.toPixel(d));
      QVERIFY2(qAbs(back.x() - d.x()) < 1e-9 && qAbs(back.y() - d.y()) < 1e-9,
               qPrintable(QStringLiteral("%1,%2").arg(back.x()).arg(back.y())));
    }
    if (mode == 1) {
      // 18 % sits at the origin, one stop is one x scale further
      QCOMPARE(g.toPixel(QPointF(18, 0)).x(), g.originX);
      QVERIFY(qAbs(g.toPixel(QPointF(36, 0)).x() - (g.originX + g.xScale)) < 1e-9);
      QCOMPARE(g.xStep, 1.0);
      // the range rect starts at the log reference
      QVERIFY(qAbs(g.toPixel(QPointF(0.2815, 0)).x() - g.rangeRect.left()) < 1e-9);
    } else {
      QCOMPARE(g.toPixel(QPointF(0, 0)), QPointF(g.originX, g.originY));
      QVERIFY(qAbs(g.toPixel(QPointF(-8, 0)).x() - g.rangeRect.left()) < 1e-9);
    }
    QVERIFY(qAbs(g.toPixel(QPointF(0, -data.y())).y() - g.rangeRect.bottom()) < 1e-9);
  }

  void fStopSkipsNonPositiveInputs() {
    const CurvePlotGeometry g = CurvePlotGeometry::build(QRectF(0, 30, 690, 370), 1, QRectF(0, 0, 792, 109),
                                                         QRectF(-0.1, -0.1, 1.2, 1.2), true, 0.2815);
    const QList<QPointF> points{{-5, 10}, {0, 20}, {9, 30}, {18, 40}, {36, 50}};
    const QPainterPath path = WexCurveWidget::curvePath(g, points, 0);
    QCOMPARE(path.elementCount(), 3);
    // the first point inside starts the line at the range rect's left edge
    QCOMPARE(path.elementAt(0).x, g.rangeRect.left());
    QVERIFY(qAbs(path.elementAt(0).y - g.toPixel(QPointF(9, 30)).y()) < 1e-9);
    QVERIFY(qAbs(path.elementAt(2).x - g.toPixel(QPointF(36, 50)).x()) < 1e-9);
  }

  // A linear curve ends at its first point outside the range rect, along
  // its last segment up to the range rect's right edge; points that come
  // back inside are not drawn; points left of the cut-off are skipped.
  void linearCurveEndsAtRightEdge() {
    const CurvePlotGeometry g = CurvePlotGeometry::build(QRectF(0, 30, 690, 370), 0, QRectF(8, 26, 400, 135),
                                                         QRectF(-0.1, -0.1, 1.2, 1.2), true, 0.2815);
    const QList<QPointF> points{{-4, 0}, {0, 0}, {100, 50}, {600, 250}, {200, 60}};
    const QPainterPath path = WexCurveWidget::curvePath(g, points, 0);
    QCOMPARE(path.elementCount(), 3);
    const QPointF a = g.toPixel(QPointF(100, 50));
    const QPointF b = g.toPixel(QPointF(600, 250));
    const QPointF end(path.elementAt(2).x, path.elementAt(2).y);
    QVERIFY(qAbs(end.x() - g.rangeRect.right()) < 1e-9);
    const double t = (end.x() - a.x()) / (b.x() - a.x());
    QVERIFY(qAbs(end.y() - (a.y() + t * (b.y() - a.y()))) < 1e-9);
    // beyond the top: the end lies above the range rect
    QVERIFY(end.y() < g.rangeRect.top());
    const QPainterPath cut = WexCurveWidget::curvePath(g, points, 0.0);
    QCOMPARE(QPointF(cut.elementAt(0).x, cut.elementAt(0).y), g.toPixel(QPointF(0, 0)));
    const QPainterPath uncut = WexCurveWidget::curvePath(g, points, -1e308);
    QCOMPARE(QPointF(uncut.elementAt(0).x, uncut.elementAt(0).y), g.toPixel(QPointF(-4, 0)));
  }

  void markerPlacementAndHiding() {
    Fixture f;
    const CurvePlotGeometry& g = f.plot.geometryInfo();
    const QPointF px = g.toPixel(QPointF(100, 50));
    QCOMPARE(f.marker->pos(), QPoint(int(std::lround(px.x() - 15.5)), int(std::lround(px.y() - 7.5))));
    QVERIFY(f.marker->isVisible());
    // partly outside the plot rect: its data point just right of the edge
    f.marker->dataPos = g.toData(QPointF(g.plotRect.right() - 5, px.y()));
    emit f.marker->dataChanged(false);
    QVERIFY(!f.marker->isVisible());
    f.marker->dataPos = QPointF(100, 50);
    f.plot.placeControls();
    QVERIFY(f.marker->isVisible());
    // an inactive marker stays hidden wherever it lies
    f.marker->active = false;
    f.plot.placeControls();
    QVERIFY(!f.marker->isVisible());
  }

  // A vertical drag reports live values, then exactly one commit; a centre
  // outside the plot rect snaps back and reports nothing.
  void markerDrag() {
    Fixture f;
    QSignalSpy changes(f.marker, &WexCurveControlWidget::dataChanged);
    QSignalSpy selects(f.marker, &WexCurveControlWidget::selectStateChanged);
    QLabel* icon = f.marker->iconLabel();
    const QPoint start = f.marker->pos();
    QTest::mousePress(icon, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(selects.size(), 1);
    QVERIFY(f.marker->isSelected());
    QTest::mouseMove(icon, QPoint(9, -15));
    QCOMPARE(f.marker->pos(), start + QPoint(0, -20));  // vertical only
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][0].toBool(), false);
    const double y1 = f.marker->dataPos.y();
    QVERIFY(y1 > 50);
    QVERIFY(qAbs(f.marker->dataPos.x() - 100) < 1 / f.plot.geometryInfo().xScale);  // the centre's rounding
    // the release maps to the same point: still one commit
    QTest::mouseRelease(icon, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes[1][0].toBool(), true);
    QCOMPARE(f.marker->dataPos.y(), y1);
    // a second press on the selected marker selects nothing new
    QTest::mousePress(icon, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(selects.size(), 1);
    // dragged out of the plot rect (downwards past the bottom): back, no report
    const QPoint before = f.marker->pos();
    QTest::mouseMove(icon, QPoint(5, 2000));
    QCOMPARE(f.marker->pos(), before);
    QCOMPARE(changes.size(), 2);
    QTest::mouseRelease(icon, Qt::LeftButton, {}, QPoint(5, 2000));
    QCOMPARE(f.marker->pos(), before);
    QCOMPARE(changes.size(), 2);
  }

  // A move with the right button, or without the selection, never moves it.
  void markerIgnoresOtherMoves() {
    Fixture f(MoveHorizontal);
    QLabel* icon = f.marker->iconLabel();
    const QPoint start = f.marker->pos();
    QMouseEvent unselectedMove(QEvent::MouseMove, QPointF(9, 9), icon->mapToGlobal(QPointF(9, 9)), Qt::NoButton,
                               Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(icon, &unselectedMove);
    QCOMPARE(f.marker->pos(), start);
    QTest::mousePress(icon, Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent rightMove(QEvent::MouseMove, QPointF(30, 30), icon->mapToGlobal(QPointF(30, 30)), Qt::NoButton,
                          Qt::RightButton, Qt::NoModifier);
    QVERIFY(QApplication::sendEvent(icon, &rightMove));
    QCOMPARE(f.marker->pos(), start);
    QTest::mouseMove(icon, QPoint(25, 30));
    QCOMPARE(f.marker->pos(), start + QPoint(20, 0));  // horizontal only
    QTest::mouseRelease(icon, Qt::LeftButton, {}, QPoint(25, 30));
  }

  // A stepped marker: arrows only while selected, no drag, each arrow press
  // reports one step with commit set.
  void steppedMarker() {
    Fixture f(MoveStepped, QPointF(400, 0));
    QVERIFY(!f.marker->leftLabel()->isVisible());
    f.marker->setSelected(true);
    QVERIFY(f.marker->leftLabel()->isVisible());
    QVERIFY(f.marker->rightLabel()->isVisible());
    QSignalSpy changes(f.marker, &WexCurveControlWidget::dataChanged);
    QTest::mousePress(f.marker->rightLabel(), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][0].toBool(), true);
    QCOMPARE(f.marker->dataPos, QPointF(401, 0));
    QTest::mousePress(f.marker->leftLabel(), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(f.marker->dataPos, QPointF(400, 0));
    const QPoint at = f.marker->pos();
    QTest::mousePress(f.marker->iconLabel(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(f.marker->iconLabel(), QPoint(5, 40));
    QCOMPARE(f.marker->pos(), at);
    QTest::mouseRelease(f.marker->iconLabel(), Qt::LeftButton, {}, QPoint(5, 40));
    f.marker->setSelected(false);
    QVERIFY(!f.marker->leftLabel()->isVisible());
  }

  // The wheel asks for a smaller window over the plot and nothing outside;
  // a right press starts no pan.
  void wheelAndPress() {
    Fixture f;
    UiNav* nav = f.plot.zoomManager()->navigator();
    const QRectF before = nav->viewRect();
    sendWheel(&f.plot, QPointF(5, 200), 120);  // in the left margin
    QCOMPARE(nav->viewRect(), before);
    const QRectF& p = f.plot.geometryInfo().plotRect;
    const QPointF over = p.center();
    sendWheel(&f.plot, over, 120);
    QVERIFY(qAbs(nav->viewRect().width() - before.width() * 0.925) < 1e-12);
    QVERIFY(!f.plot.zoomManager()->isVisible());  // 1.11 is not zoomed in
    sendWheel(&f.plot, over, 120);
    sendWheel(&f.plot, over, 120);
    const QRectF zoomed = nav->viewRect();
    QVERIFY(zoomed.width() < 1);
    QVERIFY(f.plot.zoomManager()->isVisible());
    QCOMPARE(f.plot.geometryInfo().viewRect, zoomed);
    QTest::mousePress(&f.plot, Qt::RightButton, {}, over.toPoint());
    QTest::mouseMove(&f.plot, over.toPoint() + QPoint(40, 40));
    QTest::mouseRelease(&f.plot, Qt::RightButton, {}, over.toPoint() + QPoint(40, 40));
    QCOMPARE(nav->viewRect(), zoomed);
    // a left drag pans
    QTest::mousePress(&f.plot, Qt::LeftButton, {}, over.toPoint());
    QTest::mouseMove(&f.plot, over.toPoint() + QPoint(10, 0));
    QTest::mouseRelease(&f.plot, Qt::LeftButton, {}, over.toPoint() + QPoint(10, 0));
    QVERIFY(nav->viewRect().x() != zoomed.x());
    QCOMPARE(nav->viewRect().size(), zoomed.size());
    // zoomed out to the full area again: the overview hides
    f.plot.zoomManager()->slotDataViewChanged(-0.1, -0.1, 1.2, 1.2);
    QVERIFY(!f.plot.zoomManager()->isVisible());
  }

  void hoverReadout() {
    Fixture f;
    const CurvePlotGeometry& g = f.plot.geometryInfo();
    auto* x = f.plot.findChild<QLabel*>(QStringLiteral("x"));
    auto* y = f.plot.findChild<QLabel*>(QStringLiteral("y"));
    QVERIFY(x && y);
    sendHover(&f.plot, g.toPixel(QPointF(250.4, 60.7)));
    QCOMPARE(x->text(), QStringLiteral("250"));
    QCOMPARE(y->text(), QStringLiteral("60"));
    f.plot.setAxisMode(1);
    sendHover(&f.plot, f.plot.geometryInfo().toPixel(QPointF(72, 30)));
    QCOMPARE(x->text(), QStringLiteral("2.00"));
    sendHover(&f.plot, QPointF(2, 2));
    QCOMPARE(x->text(), QStringLiteral("-"));
    QCOMPARE(y->text(), QStringLiteral("-"));
  }

  // The plot with a red and a black curve, a diamond marker on its data
  // point and the grey field.
  void plotShot() {
    Fixture f(MoveVertical, QPointF(200, 60));
    QList<QPointF> red, black;
    for (int i = 0; i <= 80; ++i) {
      const double x = i * 10.0;
      red.append(QPointF(x, 109 * std::pow(x / 800, 0.45)));
      black.append(QPointF(x, 100 * std::pow(x / 800, 0.6)));
    }
    f.plot.addCurve(red, QPen(Qt::red, 1.5));
    f.plot.addCurve(black, QPen(Qt::black, 1.5));
    f.plot.update();
    const QImage shot = guitest::grabShot(&f.plot);
    const CurvePlotGeometry& g = f.plot.geometryInfo();
    auto curvePixel = [&](const QList<QPointF>& pts, const QColor& colour) {
      const QPointF at = g.toPixel(pts[40]);
      for (int dy = -1; dy <= 1; ++dy)
        if (guitest::pixelNear(shot, QPoint(qRound(at.x()), qRound(at.y()) + dy), colour, 60)) return true;
      return false;
    };
    QVERIFY(curvePixel(red, QColor(255, 0, 0)));
    QVERIFY(curvePixel(black, QColor(0, 0, 0)));
    const QPoint field = g.toPixel(QPointF(700, 5)).toPoint() + QPoint(3, -3);
    QVERIFY2(guitest::pixelNear(shot, field, QColor(239, 239, 239)), qPrintable(guitest::describePixel(shot, field)));
    // the marker's picture sits at its data point
    const QPoint centre = g.toPixel(QPointF(200, 60)).toPoint();
    QVERIFY2(guitest::pixelNear(shot, centre, QColor(200, 120, 0), 10), qPrintable(guitest::describePixel(shot, centre)));
  }
};

std::unique_ptr<QObject> makeWexPlotTest() { return std::make_unique<WexPlotTest>(); }

#include "WexPlotTest.moc"
