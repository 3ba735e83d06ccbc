// The classic curve view on real gammas and the engine's user-gamma class:
// tick levels, knot insertion, deletion and drags, pans and the wheel, the
// overview pass, nits ticks, parametric gammas, screenshot.
#include "GuiShots.h"
#include "UiGamma.h"
#include "ViewTests.h"

#include <QSignalSpy>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {

// Builds a gamma defined by free knots. DataMode 1 selects them, where parametricHasNoHits uses 0,
// and the knots must be in params() before feedUserGamma() so that userGamma() evaluates this
// list. Callers keep the returned owner and hand the view only the bare pointer.
std::unique_ptr<GammaData> freeGamma(const CUserGamma::Knots& knots) {
  auto g = std::make_unique<GammaData>(QStringLiteral("Free1"));
  g->conf().mode = 2;
  g->params().DataMode = 1;
  g->params().knots = knots;
  g->feedUserGamma();
  return g;
}

// Tests address these knots by index: 2 is (0.5, 0.7) and 4 is the last one, (1, 1). A change of
// the order or number breaks the index, size and neighbour checks below.
const CUserGamma::Knots kKnots{{0, 0}, {0.25, 0.45}, {0.5, 0.7}, {0.75, 0.88}, {1, 1}};

// A shown view of 400 x 300 over (-0.1, -0.1, 1.2, 1.2) with range (0, 0, 1, 1).
struct View {
  UiGamma view;
  // The final grab comes after the ranges and the gamma are set, because the tests read scales,
  // pixel positions and curvePoints() directly after construction. The expected values below imply
  // a plot 350 wide and 260 high, starting 30 from the left and 10 from the top, so one data unit
  // is 350 / 1.2, about 291.7 pixels in x, and 260 / 1.2, about 216.7, in y.
  explicit View(GammaData* gamma) {
    view.resize(400, 300);
    CUserGamma::UserGammaConf conf;
    conf.mode = 2;
    view.setViewConf(conf);
    view.slotSetDataRange(0, 0, 1, 1);
    view.slotViewRect(-0.1, -0.1, 1.2, 1.2);
    view.setCurrentGamma(gamma);
    guitest::grabShot(&view, QStringLiteral("setup"));
  }
};

// Sends the events directly, so the position stays fractional and both are handled before the call
// returns. The release carries Qt::NoButton as its remaining state, so a left button held through
// QTest counts as up afterwards; dragEndsOnDeletionOrGammaChange depends on that.
void rightClick(QWidget* w, QPointF at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Chebyshev distance from a point to the nearest hit point.
double nearest(const QList<QPointF>& points, QPointF at) {
  // An empty list returns this start value, which lies outside the bands the tests ask for. An
  // offset of (3, 4) counts as 4, the larger of the two, not as 5.
  double best = 1e9;
  for (const QPointF& q : points) best = std::min(best, std::max(std::abs(q.x() - at.x()), std::abs(q.y() - at.y())));
  return best;
}

// A point straight below a hit point at the given Chebyshev distance band.
bool findPress(const QList<QPointF>& points, const QRectF& plot, double lo, double hi, QPointF* out) {
  // The search starts a third of the way along and steps down the screen from each point in
  // quarter pixels. The x is rounded beforehand so that the caller's toPoint() leaves it
  // unchanged.
  for (int i = points.size() / 3; i < points.size(); ++i) {
    for (double dy = 0; dy <= 12; dy += 0.25) {
      const QPointF at(std::round(points[i].x()), points[i].y() + dy);
      if (!plot.contains(at)) continue;
      // The distance is taken to all points, not just to points[i]: on a rising curve the points
      // further left lie lower on the screen and can be nearer to the candidate.
      const double d = nearest(points, at);
      if (d >= lo && d < hi) {
        *out = at;
        return true;
      }
    }
  }
  // Here *out is untouched, so a caller must check the result before using the point.
  return false;
}

}  // namespace

// Each test drives the widget with synthetic mouse or wheel events and checks the outcome through
// its getters, its signals and the gamma's knots. The class has no fields, so the tests share no
// state and can run in any order.
class UiGammaTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // The upper bound of a level belongs to that level: 500 still gives 1 while 500.01 gives 2, and
  // 15000 gives 6 while anything just above it gives 7.
  void tickLevels_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("level");
    QTest::newRow("500") << 500.0 << 1;
    QTest::newRow("500.01") << 500.01 << 2;
    QTest::newRow("1000") << 1000.0 << 2;
    QTest::newRow("3000") << 3000.0 << 3;
    QTest::newRow("5000") << 5000.0 << 4;
    QTest::newRow("8000") << 8000.0 << 5;
    QTest::newRow("15000") << 15000.0 << 6;
    QTest::newRow("15000.5") << 15000.5 << 7;
  }
  void tickLevels() {
    QFETCH(double, scale);
    QFETCH(int, level);
    QCOMPARE(UiGamma::tickLevel(scale), level);
  }

  // A press within 3 pixels of the drawn curve inserts a knot at the
  // curve's own point, in x order; at 4 pixels the press pans instead.
  void pressNearCurveInsertsKnot() {
    auto g = freeGamma(kKnots);
    View v(g.get());
    const QList<QPointF> points = v.view.curvePoints();
    // The curve spans one data unit, about 291 pixels here, so more than 250 points means nearly
    // one per pixel column. The distance bands below need that density.
    QVERIFY(points.size() > 250);
    QPointF near3, near4;
    // Both press positions are found before the first event. The second stays valid after the pan
    // because the view only reports the wanted rectangle, and nothing here passes it back to
    // slotViewRect().
    QVERIFY(findPress(points, v.view.plotArea(), 4, 4.5, &near4));
    QVERIFY(findPress(points, v.view.plotArea(), 3, 3.5, &near3));
    QSignalSpy changes(&v.view, &UiGamma::sigGammaChange);
    QSignalSpy views(&v.view, &UiGamma::sigDataViewChanged);
    QTest::mousePress(&v.view, Qt::LeftButton, {}, near4.toPoint());
    QVERIFY(v.view.isPanning());
    QCOMPARE(g->params().knots.size(), kKnots.size());
    QTest::mouseMove(&v.view, near4.toPoint() + QPoint(-10, 5));
    QCOMPARE(views.size(), 1);
    // Dragging 10 pixels left moves the window right by 10 / 291.7, so x goes from -0.1 to about
    // -0.066. Dragging 5 pixels down moves it up, since screen y grows downwards and data y
    // upwards: -0.1 becomes about -0.077.
    QVERIFY(std::abs(views[0][0].toDouble() - (-0.1 + 10 / v.view.scaleX())) < 1e-12);
    QVERIFY(std::abs(views[0][1].toDouble() - (-0.1 + 5 / v.view.scaleY())) < 1e-12);
    QTest::mouseRelease(&v.view, Qt::LeftButton, {}, near4.toPoint() + QPoint(-10, 5));
    QCOMPARE(changes.size(), 0);

    QTest::mousePress(&v.view, Qt::LeftButton, {}, near3.toPoint());
    QVERIFY(!v.view.isPanning());
    QCOMPARE(changes.size(), 1);
    const auto& knots = g->params().knots;
    QCOMPARE(knots.size(), kKnots.size() + 1);
    for (std::size_t i = 1; i < knots.size(); ++i) QVERIFY(knots[i - 1].first < knots[i].first);
    // the new knot is one of the cached curve points, not the mouse position
    bool onCachedPoint = false;
    // The comparison with == is deliberate: the same cached pixel put through the same
    // pixelToData() yields the identical double, whereas a knot taken from the rounded mouse
    // position would differ.
    for (const QPointF& q : points) {
      const QPointF d = v.view.pixelToData(q.x(), q.y());
      for (const auto& k : knots)
        if (k.first == d.x() && k.second == d.y()) onCachedPoint = true;
    }
    QVERIFY(onCachedPoint);
    QTest::mouseRelease(&v.view, Qt::LeftButton, {}, near3.toPoint());
  }

  // Right clicks: never the first or the last knot, an inner one is
  // deleted and the curve evaluated anew.
  void rightClickDeletes() {
    auto g = freeGamma(kKnots);
    View v(g.get());
    QSignalSpy changes(&v.view, &UiGamma::sigGammaChange);
    rightClick(&v.view, v.view.dataToPixel(0, 0));
    rightClick(&v.view, v.view.dataToPixel(1, 1));
    QCOMPARE(g->params().knots.size(), 5u);
    QCOMPARE(changes.size(), 0);
    // Read before the deletion, since the same object is evaluated again afterwards; a changed
    // value at 0.5 shows that the curve was recomputed and not just the list shortened.
    const double before = g->userGamma().getVal(0.5);
    rightClick(&v.view, v.view.dataToPixel(0.5, 0.7));
    QCOMPARE(g->params().knots.size(), 4u);
    QCOMPARE(changes.size(), 1);
    // With 0.5 gone the x values are 0, 0.25, 0.75 and 1, so index 2 now holds the former index 3.
    QVERIFY(g->params().knots[2].first == 0.75);
    QVERIFY(g->userGamma().getVal(0.5) != before);
  }

  // A dragged knot stops before its neighbours and inside the data range.
  void knotDragIsClamped() {
    auto g = freeGamma(kKnots);
    View v(g.get());
    QSignalSpy ops(&v.view, &UiGamma::sigGammaUserOperation);
    // The knot maps to about (205, 96.7), and the press goes to the whole pixel (205, 97), so the
    // hit test has to tolerate the rounding.
    const QPoint at = v.view.dataToPixel(0.5, 0.7).toPoint();
    QTest::mousePress(&v.view, Qt::LeftButton, {}, at);
    QVERIFY(v.view.isDraggingKnot());
    QCOMPARE(g->selectedKnot(), 2);
    // This pixel is about (1.15, 1.14) in data, beyond both limits. In x the knot stops 0.01 short
    // of its neighbour at 0.75, giving 0.74; in y it stops at the top of the data range, 1.
    QTest::mouseMove(&v.view, QPoint(395, 2));  // right and above the data range
    const auto range = g->userGamma().getXRange(2);
    QCOMPARE(g->params().knots[2].first, range.second);
    QVERIFY(std::abs(range.second - 0.74) < 1e-12);
    QCOMPARE(g->params().knots[2].second, 1.0);
    // About (-0.10, -0.22) in data: x stops 0.01 after the neighbour at 0.25, giving 0.26, and y
    // stops at 0.
    QTest::mouseMove(&v.view, QPoint(31, 295));
    QVERIFY(std::abs(g->params().knots[2].first - 0.26) < 1e-12);
    QCOMPARE(g->params().knots[2].second, 0.0);
    QTest::mouseRelease(&v.view, Qt::LeftButton, {}, QPoint(31, 295));
    // Two moves and a release make one user operation, so the signal marks a whole drag and not
    // each step.
    QCOMPARE(ops.size(), 1);
    QCOMPARE(v.view.dragIndex(), -1);
  }

  // A right-click deletion or a change of gamma during a drag ends the
  // drag: the later moves touch no knot (under ASan: no read past the list).
  void dragEndsOnDeletionOrGammaChange() {
    auto g = freeGamma(kKnots);
    View v(g.get());
    QTest::mousePress(&v.view, Qt::LeftButton, {}, v.view.dataToPixel(1, 1).toPoint());
    QCOMPARE(v.view.dragIndex(), 4);
    rightClick(&v.view, v.view.dataToPixel(0.75, 0.88));  // the release of the right button ends it too
    QCOMPARE(g->params().knots.size(), 4u);
    // The list now has 4 knots, so the old drag index 4 would lie one past its end if the drag
    // were still live.
    QTest::mouseMove(&v.view, QPoint(100, 100));
    QCOMPARE(g->params().knots.back(), std::make_pair(1.0, 1.0));

    // deletion with the drag still held: right press only
    QTest::mousePress(&v.view, Qt::LeftButton, {}, v.view.dataToPixel(1, 1).toPoint());
    // After the first deletion the last knot has index 3; after the next one it has index 2, which
    // the third press below expects.
    QCOMPARE(v.view.dragIndex(), 3);
    const QPointF inner = v.view.dataToPixel(0.5, 0.7);
    // Qt::LeftButton stays in the button state, so this press arrives in the middle of the drag.
    // Using rightClick() would add a release, and the test could not tell which of the two events
    // ended the drag.
    QMouseEvent rightPress(QEvent::MouseButtonPress, inner, v.view.mapToGlobal(inner), Qt::RightButton,
                           Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&v.view, &rightPress);
    QCOMPARE(g->params().knots.size(), 3u);
    QVERIFY(!v.view.isDraggingKnot());
    QCOMPARE(v.view.dragIndex(), -1);
    QTest::mouseMove(&v.view, QPoint(120, 120));
    QCOMPARE(g->params().knots.back(), std::make_pair(1.0, 1.0));
    QTest::mouseRelease(&v.view, Qt::LeftButton, {}, QPoint(120, 120));

    // This gamma has just two knots, so the drag index 2 held at the switch would be out of range
    // in it.
    auto other = freeGamma({{0, 0}, {1, 1}});
    QTest::mousePress(&v.view, Qt::LeftButton, {}, v.view.dataToPixel(1, 1).toPoint());
    QCOMPARE(v.view.dragIndex(), 2);
    v.view.setCurrentGamma(other.get());
    QCOMPARE(v.view.dragIndex(), -1);
    QTest::mouseMove(&v.view, QPoint(150, 150));
    QCOMPARE(other->params().knots, (CUserGamma::Knots{{0, 0}, {1, 1}}));
    QTest::mouseRelease(&v.view, Qt::LeftButton, {}, QPoint(150, 150));
  }

  // A plain move reports the data position and shows what a press would do.
  void hoverReportsPosition() {
    auto g = freeGamma(kKnots);
    View v(g.get());
    QSignalSpy positions(&v.view, &UiGamma::sigMousePos);
    const auto hover = [&](QPointF at) {
      QMouseEvent move(QEvent::MouseMove, at, v.view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(&v.view, &move);
    };
    hover(v.view.dataToPixel(0.25, 0.45));
    QCOMPARE(v.view.cursor().shape(), Qt::CrossCursor);
    QPointF between;  // a drawn point away from every knot
    // The first drawn point beyond x = 0.6 lies about 29 pixels from the knot at 0.5 and 44 from
    // the one at 0.75, so the curve is hit there and no knot is.
    for (const QPointF& q : v.view.curvePoints())
      if (v.view.pixelToData(q.x(), q.y()).x() > 0.6) {
        between = q;
        break;
      }
    hover(between);
    QCOMPARE(v.view.cursor().shape(), Qt::PointingHandCursor);
    // Inside the plot but far above the curve, at about (0.003, 1.054) in data, so a press here
    // would pan.
    hover(QPointF(60, 20));
    QCOMPARE(v.view.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(positions.size(), 3);
    const QPointF last = positions[2][0].toPointF();
    QVERIFY(std::abs(last.x() - ((60 - 30) / v.view.scaleX() - 0.1)) < 1e-12);
    QVERIFY(std::abs(last.y() - ((10 + 260 - 20) / v.view.scaleY() - 0.1)) < 1e-12);
  }

  void wheelRequests() {
    auto g = freeGamma(kKnots);
    View v(g.get());
    QSignalSpy views(&v.view, &UiGamma::sigDataViewChanged);
    // x = 10 lies in the left margin, before the plot's edge at 30, where the wheel must request
    // nothing.
    const QPointF margin(10, 100);
    QWheelEvent outside(margin, v.view.mapToGlobal(margin), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v.view, &outside);
    QCOMPARE(views.size(), 0);
    const QPointF at(130, 140);
    QWheelEvent in(at, v.view.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v.view, &in);
    QCOMPARE(views.size(), 1);
    // One notch backwards widens the window by 7.5 %, from 1.2 to 1.29. The data under the pointer
    // stays in place, so the origin moves by the pointer's fraction of the growth: 100 / 350 of
    // -0.09 takes x to about -0.126, and 130 / 260 of it, measured from the bottom, takes y to
    // -0.145.
    QVERIFY(std::abs(views[0][2].toDouble() - 1.2 * 1.075) < 1e-12);
    QVERIFY(std::abs(views[0][0].toDouble() - ((130 - 30) / 350.0 * (1.2 - 1.29) - 0.1)) < 1e-12);
    QVERIFY(std::abs(views[0][1].toDouble() - ((300 - 30 - 140) / 260.0 * (1.2 - 1.29) - 0.1)) < 1e-12);
  }

  // The overview pass leaves the view, the scales and the hit points as
  // they were.
  void overviewRestores() {
    auto g = freeGamma(kKnots);
    auto c = freeGamma({{0, 0}, {0.5, 0.3}, {1, 1}});
    View v(g.get());
    v.view.setCompareGammas({c.get(), nullptr, nullptr, nullptr, nullptr});
    v.view.setCompareColors({QColor(0, 0, 160)});
    // A zoomed window, different from the one set up by View, makes state left over from the
    // overview visible in the comparisons. The grab that follows precedes the reading of the
    // reference values.
    v.view.slotViewRect(0.2, 0.3, 0.4, 0.4);
    guitest::grabShot(&v.view);
    const QList<QPointF> points = v.view.curvePoints();
    const QRectF view = v.view.view();
    const double sx = v.view.scaleX(), sy = v.view.scaleY();
    QPixmap overview(200, 112);
    overview.fill(Qt::white);
    {
      // The inner scope ends the painter before the pixmap is converted to an image and read.
      QPainter p(&overview);
      v.view.slotDrawOverview(p);
    }
    QCOMPARE(v.view.view(), view);
    QCOMPARE(v.view.scaleX(), sx);
    QCOMPARE(v.view.scaleY(), sy);
    QCOMPARE(v.view.curvePoints(), points);
    // the overview drew the current curve into the 200 x 112 area
    const QImage image = overview.toImage();
    int curvePixels = 0;
    for (int y = 0; y < 112; ++y)
      for (int x = 0; x < 200; ++x)
        if (guitest::pixelNear(image, QPoint(x, y), QColor(128, 0, 32), 40)) ++curvePixels;
    QVERIFY(curvePixels > 100);
  }

  void nitsTicks() {
    auto g = freeGamma(kKnots);
    View v(g.get());
    // At about 216.7 pixels per unit this is level 1. Both axes are compared at the same level,
    // and inView() keeps the ticks from -0.1 to 1.1, the window's own y limits.
    const int level = UiGamma::tickLevel(v.view.scaleY());
    auto inView = [&](const std::vector<CUserGamma::axis_data>& axis) {
      QList<double> out;
      for (const auto& t : axis)
        if (t.pos >= -0.1 && t.pos <= 1.1) out.append(t.pos);
      return out;
    };
    QCOMPARE(v.view.yTicks(), inView(g->userGamma().getY1axis(level)));
    g->setShowNits(true);
    guitest::grabShot(&v.view, QStringLiteral("nits"));
    const QList<double> nits = inView(g->userGamma().getY2axis(level));
    QCOMPARE(v.view.yTicks(), nits);
    // Guards the comparison above: if both axes had the same ticks, it would pass even with the
    // nits switch ignored.
    QVERIFY(nits != inView(g->userGamma().getY1axis(level)));
  }

  // Knots of a parametric gamma are drawn but never hit: a press pans, a
  // right click deletes nothing.
  void parametricHasNoHits() {
    auto g = std::make_unique<GammaData>(QStringLiteral("Param1"));
    g->conf().mode = 2;
    g->params().DataMode = 0;
    g->params().gray = 0.2f;
    g->feedUserGamma();
    View v(g.get());
    // These knots come from the evaluated gamma, as none were put into params(). The list is held
    // by value, so the reference k below stays valid through the right click.
    const auto knots = g->userGamma().getKnots();
    // With at least 3 knots the middle index is an inner knot. An end knot would prove nothing,
    // since a right click never deletes one.
    QVERIFY(knots.size() >= 3);
    const auto& k = knots[knots.size() / 2];
    const QPoint at = v.view.dataToPixel(k.first, k.second).toPoint();
    rightClick(&v.view, at);
    QCOMPARE(g->userGamma().getKnots().size(), knots.size());
    QTest::mousePress(&v.view, Qt::LeftButton, {}, at);
    QVERIFY(v.view.isPanning());
    QVERIFY(!v.view.isDraggingKnot());
    QTest::mouseRelease(&v.view, Qt::LeftButton, {}, at);
  }

  // The view with a free gamma, its selected knot and two comparison gammas.
  void curveViewShot() {
    auto g = freeGamma(kKnots);
    g->setSelectedKnot(2);
    auto c1 = freeGamma({{0, 0}, {0.5, 0.3}, {1, 1}});
    auto c2 = freeGamma({{0, 0}, {0.3, 0.8}, {1, 1}});
    UiGamma view;
    view.resize(640, 400);
    CUserGamma::UserGammaConf conf;
    conf.mode = 2;
    view.setViewConf(conf);
    view.slotSetDataRange(0, 0, 1, 1);
    view.slotViewRect(-0.1, -0.1, 1.2, 1.2);
    view.setCurrentGamma(g.get());
    view.setCompareGammas({c1.get(), c2.get(), nullptr, nullptr, nullptr});
    view.setCompareColors({QColor(0, 0, 160), QColor(0, 140, 0)});
    const QImage shot = guitest::grabShot(&view);
    QVERIFY(guitest::pixelNear(shot, QPoint(10, 10), QColor(239, 239, 239)));
    // Looks for the colour in a window 3 wide and 5 high, with a wide tolerance for rounding and
    // smoothed line edges. The x values probed are not knots of the curve in question, so its own
    // knot marks cannot cover the line there.
    auto onCurve = [&](double x, double y, const QColor& colour) {
      const QPoint at = view.dataToPixel(x, y).toPoint();
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (guitest::pixelNear(shot, at + QPoint(dx, dy), colour, 50)) return true;
      return false;
    };
    QVERIFY(onCurve(0.6, g->userGamma().getVal(0.6), QColor(128, 0, 32)));
    QVERIFY(onCurve(0.75, c1->userGamma().getVal(0.75), QColor(0, 0, 160)));
    QVERIFY(onCurve(0.6, c2->userGamma().getVal(0.6), QColor(0, 140, 0)));
    const QPoint selected = view.dataToPixel(0.5, 0.7).toPoint();
    QVERIFY2(guitest::pixelNear(shot, selected + QPoint(3, 3), QColor(0, 0, 255)), qPrintable(guitest::describePixel(shot, selected)));
    const QPoint knot = view.dataToPixel(0.25, 0.45).toPoint();
    // An unselected knot is filled with a grey taken from its y value: 0.45 * 255 is 114.75, cut
    // to 114. The selected knot is blue instead.
    const int grey = int(0.45 * 255);
    QVERIFY2(guitest::pixelNear(shot, knot + QPoint(2, 2), QColor(grey, grey, grey)), qPrintable(guitest::describePixel(shot, knot + QPoint(2, 2))));
  }
};

// Returning a plain QObject lets the test program create the class through ViewTests.h alone,
// while its definition stays in this source; that is also why the moc output is included below.
std::unique_ptr<QObject> makeUiGammaTest() { return std::make_unique<UiGammaTest>(); }

#include "UiGammaTest.moc"
