// The zoom window and its navigator: the window-setting rule, the zoom
// request with its factor, slider and buttons, frame and window drags.
#include "GuiShots.h"
#include "UiZoomManager.h"
#include "ViewTests.h"

#include <QSignalSpy>
#include <QPushButton>
#include <QSlider>

namespace {

// The tolerance is absolute and inclusive, and a NaN on either side compares false, so it fails
// the check.
bool near(double a, double b, double eps = 1e-9) { return qAbs(a - b) <= eps; }

// Twelve significant digits keep a deviation near the tolerance readable: 0.2 off by 1e-9 prints
// as 0.200000001.
QString rectText(const QRectF& r) {
  return QStringLiteral("(%1, %2, %3, %4)").arg(r.x(), 0, 'g', 12).arg(r.y(), 0, 'g', 12).arg(r.width(), 0, 'g', 12).arg(r.height(), 0, 'g', 12);
}

// Compares origin and size, not edges, so the right or bottom edge may differ by up to twice eps.
bool rectNear(const QRectF& a, const QRectF& b, double eps = 1e-9) {
  return near(a.x(), b.x(), eps) && near(a.y(), b.y(), eps) && near(a.width(), b.width(), eps) &&
         near(a.height(), b.height(), eps);
}

}  // namespace

class ZoomTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  // Requests through the zoom window (the wheel's path) and straight to the
  // navigator, from a given window; the accepted window and the slider.
  void requests_data() {
    // The start window goes straight to the navigator; throughManager picks the entry point for
    // the request. A slider of -1 means the slider is not checked in that row.
    QTest::addColumn<QRectF>("start");
    QTest::addColumn<bool>("throughManager");
    QTest::addColumn<QRectF>("request");
    QTest::addColumn<QRectF>("expected");
    QTest::addColumn<int>("slider");
    // full area (-0.1, -0.1, 1.2, 1.2) in every row
    QTest::newRow("a tenth") << QRectF(-0.1, -0.1, 1.2, 1.2) << true << QRectF(0.2, 0.3, 0.12, 0.12)
                             << QRectF(0.2, 0.3, 0.12, 0.12) << 100;
    // The full area ends at -0.1 + 1.2 = 1.1. The accepted window is 1.1 wide from 0, so it ends
    // exactly there, and the slider shows int(1.2 / 1.1 * 10) = int(10.9) = 10.
    QTest::newRow("larger than full") << QRectF(0.3, 0.3, 0.5, 0.5) << true << QRectF(0.2, 0.2, 1.3, 1.3)
                                      << QRectF(0, 0, 1.1, 1.1) << 10;
    QTest::newRow("inside the limits") << QRectF(-0.1, -0.1, 1.2, 1.2) << true << QRectF(0.1, 0.2, 0.6, 0.6)
                                       << QRectF(0.1, 0.2, 0.6, 0.6) << 20;
    // the slider takes int(a * 10): 1.2 / 0.4 is 2.9999999999999996
    QTest::newRow("slider truncates") << QRectF(-0.1, -0.1, 1.2, 1.2) << true << QRectF(0.1, 0.2, 0.4, 0.4)
                                      << QRectF(0.1, 0.2, 0.4, 0.4) << 29;
    // The width equals the current 0.5 and the height alone differs. The window stays as it was,
    // and the requested origin (0.1, 0.1) is dropped too.
    QTest::newRow("one size only") << QRectF(0.3, 0.3, 0.5, 0.5) << false << QRectF(0.1, 0.1, 0.5, 0.4)
                                   << QRectF(0.3, 0.3, 0.5, 0.5) << -1;
    // The request would end at 0.7 + 1.0 = 1.7, past the edge at 1.1. The result spans the full
    // width from -0.1 to 1.1, while y and height pass unchanged.
    QTest::newRow("overflow right shifts left first") << QRectF(0.3, 0.3, 0.5, 0.5) << false
                                                      << QRectF(0.7, 0.3, 1.0, 0.6) << QRectF(-0.1, 0.3, 1.2, 0.6)
                                                      << -1;
    // A window 0.5 wide can start at 1.1 - 0.5 = 0.6 at most; y = 0.4 ends at 0.9 and needs no
    // correction.
    QTest::newRow("pan past the right edge") << QRectF(0.3, 0.3, 0.5, 0.5) << false << QRectF(0.9, 0.4, 0.5, 0.5)
                                             << QRectF(0.6, 0.4, 0.5, 0.5) << -1;
    // The lower limit is the full area's origin, -0.1, not zero.
    QTest::newRow("pan below the origin") << QRectF(0.3, 0.3, 0.5, 0.5) << false << QRectF(-0.5, -0.3, 0.5, 0.5)
                                          << QRectF(-0.1, -0.1, 0.5, 0.5) << -1;
  }
  void requests() {
    QFETCH(QRectF, start);
    QFETCH(bool, throughManager);
    QFETCH(QRectF, request);
    QFETCH(QRectF, expected);
    QFETCH(int, slider);
    UiZoomManager zoom;
    zoom.initView(-0.1, -0.1, 1.2, 1.2);
    // The start is set before the spy exists, so its own announcement is not counted below.
    zoom.navigator()->slotDataViewChanged(start.x(), start.y(), start.width(), start.height());
    // Confirms the start was accepted as given; otherwise a wrong start could pass for a wrong
    // answer to the request.
    QVERIFY2(rectNear(zoom.navigator()->viewRect(), start), qPrintable(rectText(zoom.navigator()->viewRect())));
    QSignalSpy spy(&zoom, &UiZoomManager::sigViewRect);
    if (throughManager) {
      zoom.slotDataViewChanged(request.x(), request.y(), request.width(), request.height());
    } else {
      zoom.navigator()->slotDataViewChanged(request.x(), request.y(), request.width(), request.height());
    }
    const QRectF got = zoom.navigator()->viewRect();
    QVERIFY2(rectNear(got, expected, 1e-12), qPrintable(rectText(got)));
    // One request gives exactly one announcement, even in the row whose window does not change. A
    // second one would mean manager and navigator answer each other.
    QCOMPARE(spy.size(), 1);
    QVERIFY(rectNear(QRectF(spy[0][0].toDouble(), spy[0][1].toDouble(), spy[0][2].toDouble(), spy[0][3].toDouble()), got));
    if (slider >= 0) QCOMPARE(zoom.slider()->value(), slider);
  }

  // At ten times a further wheel step (factor 1 / 0.925) keeps size and
  // origin: the factor c is about 0.0000003.
  void wheelBeyondTenTimesKeepsWindow() {
    UiZoomManager zoom;
    zoom.initView(-0.1, -0.1, 1.2, 1.2);
    zoom.slotDataViewChanged(0.2, 0.3, 0.12, 0.12);
    // 1.2 / 0.12 is factor 10, the slider's top value of 100, where zooming in is disabled but
    // zooming out is not.
    QCOMPARE(zoom.slider()->value(), 100);
    QVERIFY(!zoom.zoomInButton()->isEnabled());
    QVERIFY(zoom.zoomOutButton()->isEnabled());
    // The requested size 0.111 would be factor 10.8, and the origin is moved as well to show that
    // it is not taken over.
    zoom.slotDataViewChanged(0.25, 0.35, 0.12 * 0.925, 0.12 * 0.925);
    const QRectF got = zoom.navigator()->viewRect();
    // The tolerance is wider than in the other checks because the tiny remaining factor may still
    // shift the window slightly.
    QVERIFY2(rectNear(got, QRectF(0.2, 0.3, 0.12, 0.12), 1e-6), qPrintable(rectText(got)));
    QCOMPARE(zoom.slider()->value(), 100);
  }

  // The slider holds ten times the zoom factor: 10 is the full view, 100 the limit. The window's
  // size is the full size divided by the factor.
  void sliderAndButtons() {
    UiZoomManager zoom;
    zoom.initView(-0.1, -0.1, 1.2, 1.2);
    QCOMPARE(zoom.slider()->value(), 10);
    QVERIFY(!zoom.zoomOutButton()->isEnabled());
    // From 95 a click adds a whole factor, 9.5 to 10.5, which is beyond the slider's range.
    zoom.slider()->setValue(95);
    zoom.zoomInButton()->click();
    QCOMPARE(zoom.slider()->value(), 100);
    // The slider stops at 100, but the window takes the full step: 1.2 / 10.5 is about 0.114,
    // smaller than the 0.12 of factor 10.
    QVERIFY(rectNear(zoom.navigator()->viewRect(), QRectF(-0.1, -0.1, 1.2 / 10.5, 1.2 / 10.5), 1e-12));
    QVERIFY(!zoom.zoomInButton()->isEnabled());
    // Zooming out counts from the slider's 100, not from 10.5, so it lands on 90 and a width of
    // 1.2 / 9.
    zoom.zoomOutButton()->click();
    QCOMPARE(zoom.slider()->value(), 90);
    QVERIFY(rectNear(zoom.navigator()->viewRect(), QRectF(-0.1, -0.1, 1.2 / 9, 1.2 / 9), 1e-12));
    QVERIFY(zoom.zoomInButton()->isEnabled());
  }

  // Dragging the red frame pans; past the full area's edge the frame stops
  // there and keeps its size.
  void frameDragStopsAtEdge() {
    UiNav nav;
    nav.resize(204, 116);
    nav.initView(-0.1, -0.1, 1.2, 1.2);
    nav.slotDataViewChanged(0.3, 0.3, 0.5, 0.5);
    guitest::grabShot(&nav);
    // Pressing at the centre makes sure the press hits the frame and starts a pan.
    const QPointF centre = nav.frameRect().center();
    QTest::mousePress(&nav, Qt::LeftButton, {}, centre.toPoint());
    QTest::mouseMove(&nav, (centre + QPointF(20, 0)).toPoint());
    // 200 of the 204 pixels stand for 1.2 data units, so 20 pixels are 0.12 and x becomes 0.42.
    const double step = 20 / (200 / 1.2);
    QVERIFY2(near(nav.viewRect().x(), 0.3 + step, 1e-9), qPrintable(rectText(nav.viewRect())));
    // 150 pixels are 0.9 units, far past the limit of 1.1 - 0.5 = 0.6. Moving the mouse up raises
    // y, so both coordinates end at 0.6.
    QTest::mouseMove(&nav, (centre + QPointF(150, -150)).toPoint());
    QTest::mouseRelease(&nav, Qt::LeftButton, {}, (centre + QPointF(150, -150)).toPoint());
    const QRectF got = nav.viewRect();
    QVERIFY2(rectNear(got, QRectF(0.6, 0.6, 0.5, 0.5), 1e-9), qPrintable(rectText(got)));
  }

  // A press outside the frame moves the whole zoom window, never out of its
  // parent.
  void windowDragStaysInsideParent() {
    QWidget parent;
    parent.resize(600, 400);
    auto* zoom = new UiZoomManager(&parent);
    zoom->initView(-0.1, -0.1, 1.2, 1.2);
    zoom->resize(200, 112);
    zoom->move(50, 60);
    // Puts the frame towards the upper right, leaving the lower left free for the press.
    zoom->slotDataViewChanged(0.5, 0.5, 0.3, 0.3);
    parent.show();
    guitest::grabShot(&parent);
    UiNav* nav = zoom->navigator();
    // Precondition of the test: a press inside the frame would pan the view instead of moving the
    // window.
    QVERIFY(!nav->frameRect().contains(QPointF(10, 100)));
    QTest::mousePress(nav, Qt::LeftButton, {}, QPoint(10, 100));
    QTest::mouseMove(nav, QPoint(40, 110));
    // The mouse moved by (30, 10) from the press point, so (50, 60) becomes (80, 70).
    QCOMPARE(zoom->pos(), QPoint(80, 70));
    QTest::mouseMove(nav, QPoint(-300, -300));
    QCOMPARE(zoom->pos(), QPoint(0, 0));
    QTest::mouseMove(nav, QPoint(900, 900));
    // The furthest position is parent size minus window size: 600 - 200 and 400 - 112.
    QCOMPARE(zoom->pos(), QPoint(400, 288));
    QTest::mouseRelease(nav, Qt::LeftButton, {}, QPoint(900, 900));
    // Moving the window must leave the shown data range alone.
    QVERIFY(rectNear(nav->viewRect(), QRectF(0.5, 0.5, 0.3, 0.3)));
  }

  // The navigator's red frame over a zoomed view.
  void navigatorShot() {
    QWidget parent;
    parent.resize(300, 200);
    auto* zoom = new UiZoomManager(&parent);
    zoom->initView(-0.1, -0.1, 1.2, 1.2);
    zoom->navigator()->setDataRange(0, 0, 1, 1);
    zoom->resize(200, 112);
    zoom->slotDataViewChanged(0.2, 0.2, 0.4, 0.4);
    parent.show();
    const QImage shot = guitest::grabShot(zoom);
    const QRectF frame = zoom->navigator()->frameRect();
    // The middle of the left edge keeps the probe away from the frame's corners.
    const QPoint onLeftEdge(qRound(frame.left()), qRound(frame.center().y()));
    QVERIFY2(guitest::pixelNear(shot, onLeftEdge, QColor(255, 0, 0)), qPrintable(guitest::describePixel(shot, onLeftEdge)));
    const QPoint inside(qRound(frame.center().x()), qRound(frame.top() + 8));
    QVERIFY2(guitest::pixelNear(shot, inside, QColor(239, 239, 239)), qPrintable(guitest::describePixel(shot, inside)));
  }
};

// The runner gets the class through this factory as a plain QObject. Q_OBJECT in a .cpp file needs
// the moc include that follows.
std::unique_ptr<QObject> makeZoomTest() { return std::make_unique<ZoomTest>(); }

#include "ZoomTest.moc"
