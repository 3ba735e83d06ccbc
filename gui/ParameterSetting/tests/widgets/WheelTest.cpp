/*
 * Checks the colour wheel, the four-slider group and the two joined together, by sending mouse
 * events to widget pixels and reading back knob position, values and signal counts. Setting a
 * triple moves the knob off the centre, while a drag goes the other way and emits a triple built
 * from the knob offset and the master value. Attaching binds a wheel to a group, so the later
 * cases check which group hears it. Drags need a master below its upper limit, hence the range
 * helpers. The cases build their own widgets and share no state.
 */
#include "WidgetTests.h"

#include "CommonUi/ccustomtitlewidget.h"
#include "GuiShots.h"
#include "ParameterSetting/circle.h"
#include "ParameterSetting/rgbwidget.h"
#include "CommonUi/valuecontrols.h"

#include <QSignalSpy>

#include <cmath>

// Q_OBJECT stands in a .cpp file here, so the generated WheelTest.moc has to be included at the
// end of it. Qt Test finds the private slots through the meta-object and runs them as test
// functions.
class WheelTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void equalTriplesCentreTheKnob();
  void knobPlacementTruncatesThePosition();
  void offAxisTripleLandsOnTheRim();
  void dragFollowsAtOneEighth();
  void masterAtItsLimitKeepsTheWheelCentred();
  void outsideTheRimTheKnobSlidesOnePixel();
  void pressFarFromTheCentreStartsNoDrag();
  void ringShowsTheHuesAroundADarkDisc();
  void globalMoveKeepsTheColourDifference();
  void channelMoveSetsGlobalToTheLuma();
  void changesBelowThreeDecimalsAreSilent();
  void setValuesIfChangedUpdatesTheWheelQuietly();
  void wheelServesTheLastGroupAttached();
  void attachingKeepsTheWatchOnTheWheelsEnd();
  void circlesToggleForOwner();
};

namespace {

// A wheel with a master range in which a drag emits (0..4 at 1).
void giveMaster(Circle& wheel) {
  wheel.masterWidget()->setRange(0, 4, 1, 0.00001);
  wheel.setMaster(1, false);
}

// Gives the four sliders the range that giveMaster() gives the wheel. The last argument, 0.00001,
// reappears as the scale of 100000 (1 / 0.00001) in wheelServesTheLastGroupAttached().
void giveRange(RGBWidget& group) {
  for (SmallWidget* w : {group.globalSlider(), group.redSlider(), group.greenSlider(), group.blueSlider()})
    w->setRange(0, 4, 1, 0.00001);
}

double distance(QPoint a, QPoint b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

}  // namespace

void WheelTest::equalTriplesCentreTheKnob() {
  Circle wheel;
  QCOMPARE(wheel.centre(), QPoint(114, 133));
  for (double v : {0.0, 1.0, 2.5}) {
    // Moves the knob away first, so that the centre found below must come from the equal triple
    // and not from the previous round.
    wheel.setRGB(1, 0, 0);
    wheel.setRGB(v, v, v);
    QCOMPARE(wheel.knobPosition(), wheel.centre());
  }
}

void WheelTest::knobPlacementTruncatesThePosition() {
  Circle wheel;
  QSignalSpy spy(&wheel, &Circle::onParaSliderValueChanged);
  wheel.setRGB(1, 0, 0);  // u = -8.59, v = -37.5
  // 114 - 8.59 = 105.41 and 133 - 37.5 = 95.5 are cut to 105 and 95; rounding to nearest would
  // give 96 for y.
  QCOMPARE(wheel.knobPosition(), QPoint(105, 95));
  wheel.setScale(150);
  wheel.setRGB(1, 0, 0);  // u = -17.19, v = -75: on the rim
  // The offset (-17.19, -75) is 76.9 long, so it is shortened to 75, about (-16.8, -73.1). That
  // gives 97.2 and 59.9, cut to 97 and 59.
  QCOMPARE(wheel.knobPosition(), QPoint(97, 59));
  QCOMPARE(spy.count(), 0);
}

void WheelTest::offAxisTripleLandsOnTheRim() {
  Circle wheel;
  wheel.setRGB(0, 0, 5);
  const QPoint c = wheel.centre();
  const QPoint k = wheel.knobPosition();
  // The full offset would be about 188 pixels long and is held at 75. Truncation can shift each
  // coordinate by almost a pixel, up to 1.41 along the diagonal, hence the tolerance of 1.5.
  QVERIFY2(std::abs(distance(k, c) - 75) <= 1.5, qPrintable(QStringLiteral("%1,%2").arg(k.x()).arg(k.y())));
  // Same direction as the triple's offset: u = 2.5 * 75, v = 0.23 * 75.
  const double expected = std::atan2(0.0458470917 * 5, 0.5 * 5);
  // 0.03 radians is a little over 2 pixels along a rim of radius 75, enough to absorb the
  // truncated coordinates.
  QVERIFY(std::abs(std::atan2(k.y() - c.y(), k.x() - c.x()) - expected) < 0.03);
}

void WheelTest::dragFollowsAtOneEighth() {
  Circle wheel;
  giveMaster(wheel);
  wheel.show();
  QVERIFY(QTest::qWaitForWindowExposed(&wheel, guitest::kWaitMs));
  QSignalSpy spy(&wheel, &Circle::onParaSliderValueChanged);
  const QPoint c = wheel.centre();
  widgettest::press(&wheel, c);
  QVERIFY(wheel.isPressed());
  // Eight pixels are not yet enough to move the knob; the ninth is. The pointer position of that
  // move then becomes the new reference, so the next 16 pixels add 16 / 8 = 2 to the 1 already
  // made.
  widgettest::drag(&wheel, c + QPoint(8, 0));
  QCOMPARE(wheel.knobPosition(), c);
  QCOMPARE(spy.count(), 0);
  widgettest::drag(&wheel, c + QPoint(9, 0));
  QCOMPARE(wheel.knobPosition(), c + QPoint(1, 0));
  widgettest::drag(&wheel, c + QPoint(25, 0));  // 16 beyond the last reference
  QCOMPARE(wheel.knobPosition(), c + QPoint(3, 0));
  QCOMPARE(spy.count(), 2);
  const QList<QVariant> last = spy.at(1);
  // The knob is 3 pixels right of the centre, so u = 3 / 75 = 0.04. With the master at 1 the
  // triple is 1.0, 1 - 0.00749 = 0.99251 and 1 + 0.07422 = 1.07422.
  const double u = 3.0 / 75;
  QVERIFY(std::abs(last.at(0).toDouble() - 1.0) < 1e-12);
  QVERIFY(std::abs(last.at(1).toDouble() - (1.0 - 0.1873242729 * u)) < 1e-12);
  QVERIFY(std::abs(last.at(2).toDouble() - (1.0 + 1.8556 * u)) < 1e-12);
  widgettest::release(&wheel, c + QPoint(25, 0));
  QVERIFY(!wheel.isPressed());
}

void WheelTest::masterAtItsLimitKeepsTheWheelCentred() {
  Circle wheel;
  giveMaster(wheel);
  // 4 is the maximum set by giveMaster(), so the master has no headroom left.
  wheel.setMaster(4, false);
  wheel.setRGB(5, 4, 4);
  // The knob has to start off the centre, or the last comparison would hold even if the drags did
  // nothing.
  QVERIFY(wheel.knobPosition() != wheel.centre());
  QSignalSpy spy(&wheel, &Circle::onParaSliderValueChanged);
  const QPoint c = wheel.centre();
  widgettest::press(&wheel, c);
  widgettest::drag(&wheel, c + QPoint(30, 0));
  widgettest::drag(&wheel, c + QPoint(60, 10));
  QCOMPARE(spy.count(), 0);
  QCOMPARE(wheel.knobPosition(), c);
}

void WheelTest::outsideTheRimTheKnobSlidesOnePixel() {
  Circle wheel;
  giveMaster(wheel);
  const QPoint c = wheel.centre();
  wheel.setRGB(0, 0, 5);  // on the rim, a little below 3 o'clock
  const QPoint k = wheel.knobPosition();
  // k is at about (74, 6) from the centre: the shortened offset (74.7, 6.8) with its fractions
  // cut.
  QVERIFY(k.x() - c.x() >= 53 && k.y() > c.y());
  QSignalSpy spy(&wheel, &Circle::onParaSliderValueChanged);
  widgettest::press(&wheel, k);
  // The pointer leaves the travel circle to the right: the knob stays.
  widgettest::drag(&wheel, c + QPoint(120, k.y() - c.y()));
  QCOMPARE(wheel.knobPosition(), k);
  // Outside, each move upward slides it one pixel up along the rim.
  widgettest::drag(&wheel, c + QPoint(120, -30));
  const QPoint one = wheel.knobPosition();
  QCOMPARE(one.y(), k.y() - 1);
  // x follows from the circle at the new height: with y 5 below the centre, sqrt(5625 - 25) =
  // 74.8, cut to 74.
  QCOMPARE(one.x(), c.x() + static_cast<int>(std::sqrt(75.0 * 75.0 - (one.y() - c.y()) * (one.y() - c.y()))));
  // The pointer rises 15 pixels, yet the knob moves by one: outside the rim the number of move
  // events counts, not their length.
  widgettest::drag(&wheel, c + QPoint(120, -45));
  QCOMPARE(wheel.knobPosition().y(), k.y() - 2);
  // Each slide emits the values of the position before it.
  QCOMPARE(spy.count(), 3);
  QVERIFY(std::abs(distance(wheel.knobPosition(), c) - 75) <= 1.0);
  // Back inside, the knob follows at one eighth again from there.
  widgettest::drag(&wheel, c + QPoint(40, 0));
  // The baseline is read after the first move back inside, because that move sets the reference
  // for the next one. From there 16 pixels up give 16 / 8 = 2.
  const QPoint before = wheel.knobPosition();
  widgettest::drag(&wheel, c + QPoint(40, -16));
  QCOMPARE(wheel.knobPosition(), before + QPoint(0, -2));
}

void WheelTest::pressFarFromTheCentreStartsNoDrag() {
  Circle wheel;
  giveMaster(wheel);
  const QPoint c = wheel.centre();
  // The grab area reaches 79 pixels along x, slightly past the knob's travel radius of 75.
  widgettest::press(&wheel, c + QPoint(80, 0));
  QVERIFY(!wheel.isPressed());
  widgettest::press(&wheel, c + QPoint(79, 0));
  QVERIFY(wheel.isPressed());
  widgettest::release(&wheel, c);
  wheel.setWheelEnabled(false);
  widgettest::press(&wheel, c);
  QVERIFY(!wheel.isPressed());
  QVERIFY(!wheel.masterWidget()->isEnabled());
}

void WheelTest::ringShowsTheHuesAroundADarkDisc() {
  Circle wheel;
  wheel.setTitle(QStringLiteral("Gain"));
  const QImage shot = guitest::grabShot(&wheel);
  const QPoint c = wheel.centre();
  struct Hue {
    int degrees;
    QColor colour;
  };
  // Degrees run counterclockwise from 3 o'clock, with the hues 60 apart. Widget y grows downward,
  // so the sine is subtracted below: red at 105 degrees is sampled at (114 - 19, 133 - 72) = (95,
  // 61).
  const Hue hues[] = {{105, Qt::red},  {165, Qt::yellow}, {225, Qt::green},
                      {285, Qt::cyan}, {345, Qt::blue},   {45, Qt::magenta}};
  for (const Hue& hue : hues) {
    const double a = hue.degrees * 3.141592653589793 / 180.0;
    const QPoint at(c.x() + static_cast<int>(std::lround(75 * std::cos(a))),
                    c.y() - static_cast<int>(std::lround(75 * std::sin(a))));
    QVERIFY2(guitest::pixelNear(shot, at, hue.colour, 40),
             qPrintable(QStringLiteral("%1 degrees: ").arg(hue.degrees) + guitest::describePixel(shot, at)));
  }
  // These points lie 40 to 50 pixels from the centre, well inside the ring sampled at 75.
  for (QPoint at : {c + QPoint(40, 0), c + QPoint(0, -50), c + QPoint(-30, 30)})
    QVERIFY2(guitest::pixelNear(shot, at, QColor(26, 26, 26), 6), qPrintable(guitest::describePixel(shot, at)));
  // The widget's background outside the ring.
  const QPoint outside(c.x() + 100, c.y() + 10);
  QVERIFY2(guitest::pixelNear(shot, outside, QColor(59, 59, 59), 6), qPrintable(guitest::describePixel(shot, outside)));
}

void WheelTest::globalMoveKeepsTheColourDifference() {
  RGBWidget group;
  giveRange(group);
  group.setValues(1.02808, 1.2, 1.0, 0.8, false);
  QSignalSpy spy(&group, &RGBWidget::dataChange);
  // Global rises by 1.5 - 1.02808 = 0.47192 and each channel gets the same amount, so red goes
  // from 1.2 to 1.67192. The three channel changes must still add up to one dataChange.
  group.globalSlider()->setValue(1.5, false);
  QCOMPARE(spy.count(), 1);
  QVERIFY(std::abs(group.redSlider()->value() - 1.67192) < 1e-5);
  QVERIFY(std::abs(group.greenSlider()->value() - 1.47192) < 1e-5);
  QVERIFY(std::abs(group.blueSlider()->value() - 1.27192) < 1e-5);
  QVERIFY(std::abs(group.storedGlobal() - 1.5) < 1e-12);
}

void WheelTest::channelMoveSetsGlobalToTheLuma() {
  RGBWidget group;
  giveRange(group);
  group.setValues(1, 1, 1, 1, false);
  QSignalSpy spy(&group, &RGBWidget::dataChange);
  group.redSlider()->setValue(2, false);
  QCOMPARE(spy.count(), 1);
  // Rec. 709 weights: 0.2126 * 2 + 0.7152 * 1 + 0.0722 * 1 = 1.2126.
  QVERIFY(std::abs(group.globalSlider()->value() - 1.2126) < 1e-9);
  QVERIFY(std::abs(group.storedGlobal() - 1.2126) < 1e-9);
  // A channel driven beyond its range is read back clamped.
  group.blueSlider()->setValue(9, false);
  QCOMPARE(group.storedBlue(), 4.0);
}

void WheelTest::changesBelowThreeDecimalsAreSilent() {
  RGBWidget group;
  giveRange(group);
  group.setValues(1, 1, 1, 1, false);
  QSignalSpy spy(&group, &RGBWidget::dataChange);
  group.redSlider()->setValue(1.0004, false);
  group.globalSlider()->setValue(1.0003, false);
  QCOMPARE(spy.count(), 0);
  QVERIFY(same3(1.0004, 1.0));
  // 1.0006 has to count as a change, which rules out simply cutting off after the third decimal.
  QVERIFY(!same3(1.0006, 1.0));
  QVERIFY(same3(-1.0004, -1.0));
}

void WheelTest::setValuesIfChangedUpdatesTheWheelQuietly() {
  RGBWidget group;
  giveRange(group);
  Circle wheel;
  group.setValues(1, 1, 1, 1, false);
  group.attachCircle(&wheel);
  QSignalSpy spy(&group, &RGBWidget::dataChange);
  group.setValuesIfChanged(1.2126, 2, 1, 1);
  QCOMPARE(spy.count(), 1);
  const QPoint moved = wheel.knobPosition();
  QVERIFY(moved != wheel.centre());
  // The group still holds the values passed next, so that call has nothing to announce but must
  // still put the knob and the master back.
  wheel.setRGB(1, 1, 1);  // the wheel out of step
  group.setValuesIfChanged(1.2126, 2, 1, 1);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(wheel.knobPosition(), moved);
  QVERIFY(std::abs(wheel.master() - 1.2126) < 1e-9);
}

void WheelTest::wheelServesTheLastGroupAttached() {
  RGBWidget first;
  RGBWidget second;
  giveRange(first);
  giveRange(second);
  first.setValues(1, 1, 1, 1, false);
  second.setValues(1, 1, 1, 1, false);
  Circle wheel;
  first.attachCircle(&wheel);
  second.attachCircle(&wheel);
  // giveMaster() was not called on this wheel, so its range and scale must come from the attached
  // group.
  QCOMPARE(wheel.masterWidget()->maximum(), 4.0);
  QCOMPARE(wheel.masterWidget()->scale(), 100000);
  wheel.show();
  QVERIFY(QTest::qWaitForWindowExposed(&wheel, guitest::kWaitMs));
  QSignalSpy firstSpy(&first, &RGBWidget::dataChange);
  QSignalSpy secondSpy(&second, &RGBWidget::dataChange);
  const QPoint c = wheel.centre();
  widgettest::press(&wheel, c);
  widgettest::drag(&wheel, c + QPoint(0, -40));  // 5 pixels up: toward red
  widgettest::release(&wheel, c + QPoint(0, -40));
  QCOMPARE(firstSpy.count(), 0);
  QVERIFY(secondSpy.count() >= 1);
  QVERIFY(second.redSlider()->value() > 1.05);
  QCOMPARE(first.redSlider()->value(), 1.0);
  // The wheel's master moves only the second group's Global.
  wheel.masterWidget()->setValue(1.5, false);
  QVERIFY(std::abs(second.globalSlider()->value() - 1.5) < 1e-9);
  QCOMPARE(first.globalSlider()->value(), 1.0);
  // The wheel's Reset reaches the second group only.
  QSignalSpy reset(&second, &RGBWidget::sigResetRGB);
  QSignalSpy firstReset(&first, &RGBWidget::sigResetRGB);
  wheel.slotBtnReset();
  QCOMPARE(reset.count(), 1);
  QCOMPARE(firstReset.count(), 0);
}

void WheelTest::circlesToggleForOwner() {
  auto* circles = new Circles(nullptr);
  std::unique_ptr<CCustomTitleWidget> frame(circles->frame());
  QCOMPARE(circles->m_offset->scale(), 150.0);
  QVERIFY(!circles->m_power->masterWidget()->isHidden());
  // Plain objects are enough, as they serve only as two distinct owner identities.
  QObject a;
  QObject b;
  QCOMPARE(circles->toggleForOwner(&a, true), true);
  QVERIFY(frame->isVisible());
  QCOMPARE(circles->toggleForOwner(&a, true), false);
  QVERIFY(!frame->isVisible());
  // A new owner makes the result true even though the previous call hid the frame, but with false
  // as second argument the frame stays hidden. The flag and the visibility are therefore checked
  // separately.
  QCOMPARE(circles->toggleForOwner(&b, false), true);
  QVERIFY(!frame->isVisible());
  QCOMPARE(circles->toggleForOwner(&a, true), true);
  QVERIFY(frame->isVisible());
  circles->slotClose();
  QVERIFY(!circles->isShownFlag());
}

// Declared in WidgetTests.h and listed in main(), which needs no definition of the class.
std::unique_ptr<QObject> makeWheelTest() { return std::make_unique<WheelTest>(); }

// Attaching cuts what a previous group connected, not the watch the toolkit
// keeps on the wheel's and its master's end (the style sheet's caches): the
// wheel goes, and both are told.
void WheelTest::attachingKeepsTheWatchOnTheWheelsEnd() {
  RGBWidget first;
  RGBWidget second;
  giveRange(first);
  giveRange(second);
  int ends = 0;
  {
    // The inner scope ends the wheel's life before the groups', so the destroyed signals can be
    // counted afterwards.
    Circle wheel;
    first.attachCircle(&wheel);
    // A blanket disconnect of the wheel's signals during the second attach would cut these two
    // connections as well, and the final count would stay at 0.
    QObject::connect(&wheel, &QObject::destroyed, [&ends] { ++ends; });
    QObject::connect(wheel.masterWidget(), &QObject::destroyed, [&ends] { ++ends; });
    QSignalSpy firstSpy(&first, &RGBWidget::sigResetRGB);
    second.attachCircle(&wheel);
    QSignalSpy secondSpy(&second, &RGBWidget::sigResetRGB);
    // Signals can be invoked by name through the meta-object, so the reset is raised without
    // touching a button.
    QVERIFY(QMetaObject::invokeMethod(&wheel, "sigResetCircle"));
    QCOMPARE(firstSpy.count(), 0);
    QCOMPARE(secondSpy.count(), 1);
    QCOMPARE(ends, 0);
  }
  QCOMPARE(ends, 2);
}

#include "WheelTest.moc"
