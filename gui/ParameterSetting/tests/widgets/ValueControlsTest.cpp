/*
 * Checks the value controls by their numbers, their signals and their painted pixels. SmallWidget
 * couples a spin box with an integer slider, and its tests follow a value through the scaling
 * between the two, including the kelvin and reversed scales. Others press, drag and turn the wheel
 * to see which control takes the event. The list button, the two-handled slider and the input
 * control with its ISO and EI markers are checked by heights and pixel positions worked out from
 * fixed geometry, so a changed size there means new expected numbers.
 */
#include "WidgetTests.h"

#include "CommonUi/screenhelpers.h"
#include "GuiShots.h"
#include "CommonUi/valuecontrols.h"

#include <QCursor>
#include <QDoubleSpinBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <limits>

class ValueControlsTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void plainRangeSetsDecimalsScaleAndDefault();
  void kelvinSliderIsLinearInMired();
  void kelvinZeroStopsAtTheMinimum();
  void hundredMinusReversesTheSlider();
  void positionsTruncateNotRound();
  void setValueEmitsTheDisplayedValueOnce();
  void everySliderMoveEmits();
  void wheelScrollsTheEnclosingArea();
  void filledGrooveTakesTheColourTag();
  void settingSliderDefaultAndPressBesideTheHandle();
  void listButtonCollapsesAndRestores();
  void extSliderHandlesAndRefusal();
  void extSliderPaintsBarAndHandles();
  void inputControlMarkers_data();
  void inputControlMarkers();
  void inputControlPaintsTheIsoMarker();
  void inputControlToolTipFollowsThePointer();

 protected:
  // The groove test sets a style sheet for the whole application. Resetting it here, even after a
  // failed check, lets the other tests measure sizes and colours without it.
  void tearDown() override { qApp->setStyleSheet(QString()); }
};

void ValueControlsTest::plainRangeSetsDecimalsScaleAndDefault() {
  SmallWidget w;
  // setRange returns the scale, the number of slider steps per unit. A step of 0.01 gives 100, so
  // the range 0 to 5 becomes 0 to 500 and the default 1 becomes position 100.
  QCOMPARE(w.setRange(0, 5, 1, 0.01), 100);
  QCOMPARE(w.spinBox()->decimals(), 2);
  QCOMPARE(w.scale(), 100);
  QCOMPARE(w.slider()->minimum(), 0);
  QCOMPARE(w.slider()->maximum(), 500);
  QCOMPARE(w.slider()->singleStep(), 1);
  QCOMPARE(w.slider()->pageStep(), 1);
  QCOMPARE(w.slider()->value(), 100);
  // setRange puts only the slider on the default; the spin box still shows 0 until a value is set.
  QCOMPARE(w.displayedValue(), 0.0);
  QVERIFY(w.slider()->hasDefault());
  QCOMPARE(w.slider()->defaultValue(), 100);
  QCOMPARE(w.defaultValue(), 1.0);
  // The other step sizes give their decimals.
  QCOMPARE((w.setRange(0, 5, 1, 0.1), w.spinBox()->decimals()), 1);
  // The comma operator runs setRange first and then hands the resulting state to the comparison.
  QCOMPARE((w.setRange(0, 5, 1, 0.001), w.scale()), 1000);
  QCOMPARE((w.setRange(0, 50, 1, 2), w.scale()), 1);
}

// The slider position is -300000000 / kelvin, so equal slider steps are equal steps in mired. 2000
// K gives -150000 and 15000 K gives -20000; the minus sign keeps the higher temperature at the
// slider's maximum. 5500 K gives -54545.45, truncated to -54545.
void ValueControlsTest::kelvinSliderIsLinearInMired() {
  SmallWidget w;
  w.setRange(2000, 15000, 5500, 10, true);
  QCOMPARE(w.slider()->minimum(), -150000);
  QCOMPARE(w.slider()->maximum(), -20000);
  QCOMPARE(w.slider()->singleStep(), 1);
  QCOMPARE(w.slider()->value(), -54545);
  QSignalSpy spy(&w, &SmallWidget::onlValueChanged);
  // While the slider counts as pressed, setSliderPosition also emits sliderMoved, so the calls
  // below act like a drag by the user.
  w.slider()->setSliderDown(true);
  w.slider()->setSliderPosition(-20000);
  QCOMPARE(w.value(), 15000.0);
  QCOMPARE(w.displayedValue(), 15000.0);
  w.slider()->setSliderPosition(-150000);
  QCOMPARE(w.value(), 2000.0);
  // Whole kelvins in between: 300000000 / 54000 = 5555.6.
  w.slider()->setSliderPosition(-54000);
  QCOMPARE(w.value(), 5556.0);
  QCOMPARE(spy.count(), 3);
}

void ValueControlsTest::kelvinZeroStopsAtTheMinimum() {
  // A template whose temperature did not parse hands over 0.
  SmallWidget w;
  w.setRange(2000, 15000, 5500, 10, true);
  w.setValue(0, false);
  // The position worked out for 0 K is far below the range, and the slider holds it at its
  // minimum. The stored value stays 0, so the widget does not invent a temperature.
  QCOMPARE(w.slider()->value(), w.slider()->minimum());
  QCOMPARE(w.value(), 0.0);
  // 0 K would divide by zero, and 1e-9 K gives a number too large for an int. Both end at the
  // lowest int, since converting such a double to int is undefined in C++. The way back from
  // position 0 ends at the highest int for the same reason.
  QCOMPARE(kelvinSliderPosition(0), std::numeric_limits<int>::min());
  QCOMPARE(kelvinSliderPosition(1e-9), std::numeric_limits<int>::min());
  QCOMPARE(kelvinOfSliderPosition(0), std::numeric_limits<int>::max());
  QCOMPARE(kelvinSliderPosition(5500), -54545);
}

// With the last flag set the position is 100 minus the value: the value 100 sits at position 0,
// and position 30 gives 70.
void ValueControlsTest::hundredMinusReversesTheSlider() {
  SmallWidget w;
  w.setRange(0, 100, 100, 1, false, true);
  QCOMPARE(w.slider()->value(), 0);
  w.setValue(100, false);
  QCOMPARE(w.slider()->value(), 0);
  w.slider()->setSliderDown(true);
  w.slider()->setSliderPosition(30);
  QCOMPARE(w.value(), 70.0);
  QCOMPARE(w.displayedValue(), 70.0);
}

void ValueControlsTest::positionsTruncateNotRound() {
  SmallWidget w;
  w.setRange(0, 5, 1, 0.01);
  w.setValue(0.29, false);
  // In binary floating point 0.29 * 100 is slightly less than 29, and the conversion cuts it to
  // 28. Rounding would give 29 and change which position a stored value lands on.
  QCOMPARE(w.slider()->value(), 28);
  w.setValue(1.005, false);
  QCOMPARE(w.slider()->value(), 100);  // the spin box shows 1.00 (rounded half to even)
}

void ValueControlsTest::setValueEmitsTheDisplayedValueOnce() {
  SmallWidget w;
  w.setRange(0, 5, 1, 0.01);
  QSignalSpy spy(&w, &SmallWidget::onlValueChanged);
  w.setValue(1.234, false);
  QCOMPARE(spy.count(), 1);
  // The signal carries what the spin box shows with its two decimals, 1.23, while value() keeps
  // the 1.234 that was handed in.
  QCOMPARE(spy.at(0).at(0).toDouble(), 1.23);
  QCOMPARE(w.value(), 1.234);
  QCOMPARE(w.slider()->value(), 123);
  w.setValue(1.2301, false);
  // 1.2301 is also shown as 1.23, so the display does not change and no signal follows. The stored
  // value is replaced all the same.
  QCOMPARE(spy.count(), 1);
  QCOMPARE(w.value(), 1.2301);
  // Beyond the range: shown clamped, stored as given.
  w.setValue(7, true);
  QCOMPARE(w.displayedValue(), 5.0);
  QCOMPARE(w.value(), 7.0);
  // With true the value becomes the default as well. 7 would be position 700, and it is held at
  // the slider's maximum of 500.
  QCOMPARE(w.slider()->defaultValue(), 500);
}

void ValueControlsTest::everySliderMoveEmits() {
  SmallWidget w;
  w.setRange(0, 5, 1, 0.01);
  w.setValue(1, false);
  QSignalSpy spy(&w, &SmallWidget::onlValueChanged);
  // The slot is called directly because a QSlider does not report a position it already has. It
  // has to emit even when the spin box shows the same number before and after.
  w.onSliderValueChanged(100);  // the position of the shown value
  w.onSliderValueChanged(100);
  QCOMPARE(spy.count(), 2);
  QCOMPARE(spy.at(1).at(0).toDouble(), 1.0);
  w.onSliderValueChanged(250);
  QCOMPARE(spy.count(), 3);
  QCOMPARE(w.value(), 2.5);
}

void ValueControlsTest::wheelScrollsTheEnclosingArea() {
  QScrollArea area;
  area.resize(420, 100);
  auto* content = new QWidget;
  // The content is much taller than the area's 100 pixels, so that the scroll bar has a range to
  // move in.
  content->resize(400, 1200);
  auto* small = new SmallWidget(content);
  small->move(0, 10);
  small->setRange(0, 5, 1, 0.01);
  small->setValue(2, false);
  area.setWidget(content);
  area.show();
  QVERIFY(QTest::qWaitForWindowExposed(&area, guitest::kWaitMs));
  QSignalSpy spy(small, &SmallWidget::onlValueChanged);
  QScrollBar* bar = area.verticalScrollBar();
  QCOMPARE(bar->value(), 0);
  // The wheel over the slider must leave its value alone and reach the scroll area. The spin box
  // is tried next, from the scroll position that this event left behind.
  widgettest::spontaneousWheel(small->slider(), QPoint(20, 10));
  QCOMPARE(small->slider()->value(), 200);
  const int afterSlider = bar->value();
  QVERIFY2(afterSlider > 0, "the scroll area did not scroll");
  widgettest::spontaneousWheel(small->spinBox(), QPoint(10, 10));
  QCOMPARE(small->displayedValue(), 2.0);
  QVERIFY(bar->value() > afterSlider);
  // Covers both wheel events: neither changed the value on its way to the scroll area.
  QCOMPARE(spy.count(), 0);
}

void ValueControlsTest::filledGrooveTakesTheColourTag() {
  qApp->setStyleSheet(commonui::applicationStyleSheet());
  QWidget host;
  host.resize(400, 30);
  auto* red = new SmallWidget(&host);
  red->setObjectName(QStringLiteral("red"));
  red->setTickInterval(2);
  red->setRange(0, 100, 50, 1);
  red->setValue(50, false);
  const QImage shot = guitest::grabShot(&host);
  // Left of the handle the groove is filled in the tag's colour.
  const QPoint sliderAt = red->slider()->mapTo(&host, QPoint(0, 0));
  const int y = sliderAt.y() + red->slider()->height() / 2;
  // The value 50 of 0 to 100 puts the handle in the middle, so a point at a quarter of the width
  // lies on the filled part. The picture shows the host, which is why the slider's origin is
  // mapped to it first.
  const QPoint probe(sliderAt.x() + red->slider()->width() / 4, y);
  QVERIFY2(guitest::pixelNear(shot, probe, QColor(153, 0, 0), 10), qPrintable(guitest::describePixel(shot, probe)));
}

void ValueControlsTest::settingSliderDefaultAndPressBesideTheHandle() {
  CSettingSlider slider;
  slider.setOrientation(Qt::Horizontal);
  slider.setRange(0, 9);
  slider.resize(200, 20);
  slider.show();
  QVERIFY(QTest::qWaitForWindowExposed(&slider, guitest::kWaitMs));
  QVERIFY(!slider.hasDefault());
  QStyleOptionSlider opt;
  opt.initFrom(&slider);
  opt.minimum = slider.minimum();
  opt.maximum = slider.maximum();
  opt.sliderPosition = slider.value();
  opt.sliderValue = slider.value();
  opt.orientation = Qt::Horizontal;
  // Asks the style for the handle's rectangle at the current range and value, so that the clicks
  // do not depend on one style's sizes. It has to be called again after each change, since the
  // rectangle moves with the value.
  auto handle = [&] {
    opt.minimum = slider.minimum();
    opt.maximum = slider.maximum();
    opt.sliderPosition = slider.value();
    opt.sliderValue = slider.value();
    return slider.style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, &slider);
  };
  QCOMPARE(slider.value(), 0);
  QTest::mouseDClick(&slider, Qt::LeftButton, Qt::NoModifier, handle().center());
  // Without a default a double click goes to the middle of the range, 9 / 2 cut to 4. It does not
  // turn that position into a default.
  QCOMPARE(slider.value(), 4);
  QVERIFY(!slider.hasDefault());
  QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, handle().center());

  // A press well right of the handle jumps there, emits one sliderMoved and
  // leaves the handle under the pointer (a fine range, so that the
  // truncated position lies under it).
  slider.setRange(0, 100);
  QSignalSpy moved(&slider, &QSlider::sliderMoved);
  const QPoint at(170, 10);
  QVERIFY(!handle().contains(at));
  QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, at);
  QCOMPARE(moved.count(), 1);
  // The exact value depends on the style's handle width, so only a lower limit is checked: 170 of
  // 200 pixels is well above 70 percent.
  QVERIFY(slider.value() > 70);
  QCOMPARE(moved.at(0).at(0).toInt(), slider.value());
  QVERIFY(handle().contains(at));
  QVERIFY(slider.isSliderDown());
  QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, at);
  // A press at the very left end stops at the minimum.
  QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(0, 10));
  QCOMPARE(slider.value(), 0);
  // The last signal is read rather than a fixed index, because the spy still holds the one from
  // the press before.
  QCOMPARE(moved.at(moved.count() - 1).at(0).toInt(), 0);
  QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(0, 10));
}

// The button sits in the title of a section. Collapsing hides the title's siblings and shrinks the
// section from 170 to the title's 20. The 150 pixels saved are then taken off the target, and with
// the flag set also off the target's parent and the three followers, so 400, 600 and 300 become
// 250, 450 and 150.
void ValueControlsTest::listButtonCollapsesAndRestores() {
  QWidget grand;
  auto* target = new QWidget(&grand);  // the target's parent is `grand`
  target->setFixedHeight(400);
  grand.setFixedHeight(600);
  auto* section = new QWidget(target);
  auto* title = new QWidget(section);
  title->setFixedHeight(20);
  auto* a = new QWidget(section);
  a->setFixedHeight(100);
  auto* b = new QWidget(section);
  b->setFixedHeight(50);
  // The sum of the title and the two rows, 20 + 100 + 50.
  section->setFixedHeight(170);
  auto* button = new CListButton(title);
  QWidget f1, f2, f3;
  f1.setFixedHeight(300);
  f2.setFixedHeight(310);
  f3.setFixedHeight(320);
  button->setResizeTarget(target, true);
  button->setFollowers(&f1, &f2, &f3);
  QVERIFY(button->isExpanded());
  button->click();
  QVERIFY(!button->isExpanded());
  QCOMPARE(section->height(), 20);
  QVERIFY(a->isHidden() && b->isHidden());
  QCOMPARE(target->height(), 250);
  QCOMPARE(grand.height(), 450);
  QCOMPARE(f1.height(), 150);
  QCOMPARE(f2.height(), 160);
  QCOMPARE(f3.height(), 170);
  // A repeated call must not subtract the 150 pixels a second time.
  button->setExpanded(false);  // already collapsed: nothing
  QCOMPARE(target->height(), 250);
  button->setExpanded(true);
  QCOMPARE(section->height(), 170);
  QVERIFY(!a->isHidden() && !b->isHidden());
  QCOMPARE(target->height(), 400);
  QCOMPARE(grand.height(), 600);
  QCOMPARE(f3.height(), 320);

  // Without the flag only the target follows.
  button->setResizeTarget(target, false);
  button->click();
  QCOMPARE(target->height(), 250);
  // The parent and the followers keep their heights from before the click, while the target alone
  // loses the 150 pixels.
  QCOMPARE(grand.height(), 600);
  QCOMPARE(f1.height(), 300);
}

void ValueControlsTest::extSliderHandlesAndRefusal() {
  QWidget host;
  auto* slider = new CExtSlider(&host);
  // A width of 269 leaves a track from 7 to 262, 255 pixels for the codes 0 to 255. One pixel is
  // one code, and a handle stands at 7 + value.
  slider->setGeometry(0, 0, 269, 18);
  host.show();
  QVERIFY(QTest::qWaitForWindowExposed(&host, guitest::kWaitMs));
  QCOMPARE(slider->trackLeft(), 7);
  QCOMPARE(slider->trackRight(), 262);
  slider->setLeftValue(0);
  QCOMPARE(slider->leftHandleX(), 7);
  slider->setRightValue(255);
  QCOMPARE(slider->rightHandleX(), 262);
  slider->setLeftValue(256);
  // 256 and -1 lie outside 0 to 255. They are ignored, not clamped, so the handle stays where it
  // was.
  QCOMPARE(slider->leftHandleX(), 7);
  slider->setLeftValue(-1);
  QCOMPARE(slider->leftHandleX(), 7);

  // Drag the left handle: accepted, then refused by a receiver.
  int refuseAt = 50;
  QList<int> seen;
  // The signal passes the value by reference, and a receiver refuses a move by writing -1 into it.
  // This works only with a direct connection, where the slider can read the answer once the emit
  // returns.
  QObject::connect(slider, &CExtSlider::sigLeftValueChanged, slider, [&](int& v) {
    seen << v;
    if (v >= refuseAt) v = -1;
  });
  widgettest::press(slider, QPoint(7, 10));
  widgettest::drag(slider, QPoint(37, 10));
  QCOMPARE(slider->leftHandleX(), 37);
  widgettest::drag(slider, QPoint(67, 10));
  // x 67 is the value 60, which the receiver refuses, so the handle stays at the 37 accepted
  // before.
  QCOMPARE(slider->leftHandleX(), 37);
  widgettest::drag(slider, QPoint(300, 10));  // beyond the track: ignored
  // x 300 lies beyond the track's end at 262 and does not even raise the signal, so only 30 and 60
  // were seen.
  QCOMPARE(seen, (QList<int>{30, 60}));
  widgettest::release(slider, QPoint(67, 10));
}

void ValueControlsTest::extSliderPaintsBarAndHandles() {
  CExtSlider slider;
  slider.resize(269, 18);
  slider.setLeftValue(20);
  slider.setRightValue(235);
  const QImage shot = guitest::grabShot(&slider);
  // The handles stand at 7 + 20 = 27 and 7 + 235 = 242. The two probes at 12 and 256 lie outside
  // them, on the dark and the bright end of the bar.
  const QColor leftBar = shot.pixelColor(12, 3);
  const QColor rightBar = shot.pixelColor(256, 3);
  QVERIFY2(leftBar.value() < 60, qPrintable(guitest::describePixel(shot, QPoint(12, 3))));
  QVERIFY2(rightBar.value() > 190, qPrintable(guitest::describePixel(shot, QPoint(256, 3))));
  // Inside the handles, below their tips.
  const QPoint left(slider.leftHandleX(), 13);
  const QPoint right(slider.rightHandleX(), 13);
  QVERIFY2(guitest::pixelNear(shot, left, Qt::black, 20), qPrintable(guitest::describePixel(shot, left)));
  QVERIFY2(guitest::pixelNear(shot, right, Qt::white, 20), qPrintable(guitest::describePixel(shot, right)));
}

namespace {

// A CInputControl holding a row widget at (0, 30) whose slider sits at
// (5, 0): the slider's position in the control is (5, 30).
struct InputControlRig {
  CInputControl control;
  // The control is the parent of the row and the edits, and the row that of the slider. Qt deletes
  // them with the control, so these plain pointers own nothing.
  QWidget* row;
  QSlider* slider;
  QLineEdit* iso;
  QLineEdit* ei;
  InputControlRig() {
    control.resize(400, 100);
    row = new QWidget(&control);
    row->setGeometry(0, 30, 400, 24);
    slider = new QSlider(Qt::Horizontal, row);
    // 0 to 26 matches the indices of the 27 ISO values, so a slider position is a table index.
    slider->setRange(0, 26);
    slider->setGeometry(5, 0, 280, 24);
    iso = new QLineEdit(&control);
    ei = new QLineEdit(&control);
    control.setControls(slider, iso, ei);
  }
};

}  // namespace

// A marker stands at index * 260 / 26 + 15: the slider's 280 pixels less 20 for the handle are the
// way it travels, and 15 is the slider's offset of 5 plus half the handle. 800 has index 10 and
// gives 115. A text that is not exactly a table value gives -1; 900 is not rounded to a neighbour.
void ValueControlsTest::inputControlMarkers_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("marker");
  QTest::newRow("800") << QStringLiteral("800") << 115;
  QTest::newRow("80") << QStringLiteral("80") << 15;
  QTest::newRow("32000") << QStringLiteral("32000") << 275;
  QTest::newRow("0") << QStringLiteral("0") << -1;
  QTest::newRow("abc") << QStringLiteral("abc") << -1;
  QTest::newRow("900") << QStringLiteral("900") << -1;
  QTest::newRow("-800") << QStringLiteral("-800") << -1;
}

void ValueControlsTest::inputControlMarkers() {
  QFETCH(QString, text);
  QFETCH(int, marker);
  InputControlRig rig;
  QVERIFY(rig.iso->isHidden() && rig.ei->isHidden());
  // A valid text goes in first, so that the rows expecting -1 show a marker being taken away and
  // not just one that was never set.
  rig.iso->setText(QStringLiteral("800"));
  QCOMPARE(rig.control.isoMarker(), 115);
  rig.iso->setText(text);
  QCOMPARE(rig.control.isoMarker(), marker);
  rig.ei->setText(text);
  QCOMPARE(rig.control.eiMarker(), marker);
}

void ValueControlsTest::inputControlPaintsTheIsoMarker() {
  InputControlRig rig;
  rig.iso->setText(QStringLiteral("800"));
  rig.ei->setText(QStringLiteral("3200"));
  QPalette dark = rig.control.palette();
  // The markers are light grey, so a dark background is needed to tell the line from its
  // surroundings. The fill has to be switched on below for the palette colour to be painted.
  dark.setColor(QPalette::Window, QColor(40, 40, 40));
  rig.control.setPalette(dark);
  rig.control.setAutoFillBackground(true);
  const QImage shot = guitest::grabShot(&rig.control);
  // The ISO line runs from the slider's y - 9 to y + 5 at x 115.
  for (int y : {30 - 8, 30 - 4}) {
    const QPoint at(115, y);
    QVERIFY2(guitest::pixelNear(shot, at, QColor(220, 220, 220), 8), qPrintable(guitest::describePixel(shot, at)));
  }
  // Three pixels to the left the light colour must be gone, which proves a thin line and not a
  // filled area.
  const QPoint beside(112, 30 - 4);
  QVERIFY2(!guitest::pixelNear(shot, beside, QColor(220, 220, 220), 40),
           qPrintable(guitest::describePixel(shot, beside)));
  // The EI line (3200, index 16) below the slider: 16 * 260 / 26 + 15 = 175.
  const QPoint ei(175, 30 + 24 + 4);
  QVERIFY2(guitest::pixelNear(shot, ei, QColor(220, 220, 220), 8), qPrintable(guitest::describePixel(shot, ei)));
}

void ValueControlsTest::inputControlToolTipFollowsThePointer() {
  InputControlRig rig;
  rig.control.show();
  QVERIFY(QTest::qWaitForWindowExposed(&rig.control, guitest::kWaitMs));
  rig.slider->setValue(10);
  // The real cursor is moved as well as an event being sent, because the control later looks at
  // the cursor's position from its timer.
  QCursor::setPos(rig.slider->mapToGlobal(QPoint(100, 10)));
  // Some platforms do not let a program place the cursor. The test cannot run there, so it is
  // skipped and not failed.
  if (!rig.slider->rect().contains(rig.slider->mapFromGlobal(QCursor::pos())))
    QSKIP("this platform does not move the cursor");
  QLabel* tip = rig.control.toolTipLabel();
  QEnterEvent enter(QPointF(100, 10), QPointF(100, 10), QPointF(rig.slider->mapToGlobal(QPoint(100, 10))));
  QApplication::sendEvent(rig.slider, &enter);
  // The bubble shows the ISO value at the slider's index: 10 is 800, and 13 further down is 1600.
  QCOMPARE(tip->text(), QStringLiteral("800"));
  QVERIFY(rig.control.timerRunning());
  QVERIFY(tip->isHidden());  // the timer's tick shows it
  QTRY_VERIFY_WITH_TIMEOUT(tip->isVisible(), guitest::kWaitMs);
  // The bubble follows the value while the timer runs: 10 * 260 / 26 + 10 = 110 from the slider's left.
  rig.slider->setValue(13);
  QCOMPARE(tip->text(), QStringLiteral("1600"));
  const QPoint anchor = rig.slider->mapToGlobal(QPoint(13 * 260 / 26 + 10, 0));
  // The bubble starts 20 pixels left of the handle's centre, here 13 * 260 / 26 + 10 = 140 from
  // the slider's left, and ends just above the slider.
  QCOMPARE(tip->pos(), QPoint(anchor.x() - 20, anchor.y() - tip->height() - 1));
  // Away from the slider with no button down: hidden and the timer stops.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(rig.slider, &leave);
  // The point (390, 95) is still inside the control but off the slider, which covers x 5 to 285
  // and y 30 to 54. The timer notices this at a later tick, hence the wait.
  QCursor::setPos(rig.control.mapToGlobal(QPoint(390, 95)));
  QTRY_VERIFY_WITH_TIMEOUT(!rig.control.timerRunning(), guitest::kWaitMs);
  QVERIFY(tip->isHidden());
}

std::unique_ptr<QObject> makeValueControlsTest() { return std::make_unique<ValueControlsTest>(); }

#include "ValueControlsTest.moc"
