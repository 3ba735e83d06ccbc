/*
 * Drives the curve editor with synthetic presses, drags and keys, checks its knots, sample table
 * and signals, and then reads pixels from grabbed shots. Each curve test builds a new editor,
 * which starts with straight curves between two end knots. A press selects or inserts a knot, and
 * later drags, the keypad Enter or Delete act on that selection. Signal spies are created after
 * the preparing steps where only later changes should count. The last test covers the tab classes
 * that surround such editors.
 */
#include "WidgetTests.h"

#include "GuiShots.h"
#include "ParameterSetting/ccurveadjustment.h"
#include "CommonUi/valuecontrols.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>

#include <array>
#include <cstdint>

class CurveEditorTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void pressOnTheCurveInsertsAndEmits();
  void pressAwayFromTheCurveDeselects();
  void pressBesideTheSquareIsClamped();
  void dragMovesTheSelectedKnot();
  void samplesHoldTheEndKnots();
  void resetAllAnnouncesEveryChannel();
  void keypadEnterMovesTheKnot();
  void deleteKeepsTheEndKnots();
  void setKnotsWithShortLists();
  void endSliderRefusesToBreakTheOrder();
  void editingOffIgnoresTheMouse();
  void paintsGridCurveAndKnot();
  void paintsOnlyTheCurrentColourChannel();
  void paintsWithoutCurveTables();
  void tabClassesSizeTheirParts();
};

namespace {

// Widget pixel of a curve point.
QPoint px(int x, int y) { return {10 + x, 290 - y}; }

// Whether a pixel within `radius` of `at` satisfies the test (antialiased
// one-pixel lines may fall between pixel centres).
template <typename Test>
bool anyNear(const QImage& shot, QPoint at, int radius, Test test) {
  // Radius 1 covers a block of nine pixels. Points outside the shot are skipped, so positions near
  // the border can be asked for.
  for (int dy = -radius; dy <= radius; ++dy)
    for (int dx = -radius; dx <= radius; ++dx)
      if (shot.rect().contains(at + QPoint(dx, dy)) && test(shot.pixelColor(at + QPoint(dx, dy)))) return true;
  return false;
}

// The table holds 256 samples for each channel, one channel after the other. Whole numbers up to
// 255 are exact as floats, so a plain comparison is enough.
bool rowIsIdentity(const float* table, int channel) {
  for (int i = 0; i < 256; ++i)
    if (table[channel * 256 + i] != static_cast<float>(i)) return false;
  return true;
}

}  // namespace

void CurveEditorTest::pressOnTheCurveInsertsAndEmits() {
  CCurveAdjustment editor;
  QSignalSpy curves(&editor, &CCurveAdjustment::sigLUTCurveChanged);
  // Widget pixel (110, 190) is the curve point (110 - 10, 290 - 190) = (100, 100), which lies
  // exactly on the starting diagonal.
  widgettest::press(&editor, QPoint(110, 190));
  QCOMPARE(editor.curve(0).knotCount(), 3);
  QCOMPARE(editor.curve(0).currentKnots()[1], std::make_pair(100.0, 100.0));
  QCOMPARE(editor.selectedKnot(), 1);
  QVERIFY(editor.isDragging());
  QCOMPARE(curves.count(), 1);
  // The signal carries the address of the editor's own table, not a copy.
  QCOMPARE(curves.at(0).at(0).value<void*>(), static_cast<const void*>(editor.sampleTable()));
  // The new knot lies on the diagonal, so no sample changes in any of the four channels.
  for (int c = 0; c < 4; ++c) QVERIFY(rowIsIdentity(editor.sampleTable(), c));
  QCOMPARE(editor.inputBox->text(), QStringLiteral("100"));
  QCOMPARE(editor.outputBox->text(), QStringLiteral("100"));
  // Within 3 units of the knot: selected, nothing inserted.
  widgettest::release(&editor, QPoint(110, 190));
  editor.setChannel(0);
  widgettest::press(&editor, px(102, 98));
  QCOMPARE(editor.selectedKnot(), 1);
  QCOMPARE(editor.curve(0).knotCount(), 3);
}

void CurveEditorTest::pressAwayFromTheCurveDeselects() {
  CCurveAdjustment editor;
  QSignalSpy curves(&editor, &CCurveAdjustment::sigLUTCurveChanged);
  // At x 100 the curve is at 100, so this press is 45 units above it and counts as a miss. The
  // press at 140 below is 40 units away and inserts a knot where the mouse is, not on the curve.
  widgettest::press(&editor, px(100, 145));
  QCOMPARE(editor.selectedKnot(), -1);
  QVERIFY(!editor.isDragging());
  QCOMPARE(editor.curve(0).knotCount(), 2);
  QCOMPARE(curves.count(), 0);
  widgettest::press(&editor, px(100, 140));
  QCOMPARE(editor.curve(0).currentKnots()[1], std::make_pair(100.0, 140.0));
  QCOMPARE(editor.selectedKnot(), 1);
  QCOMPARE(curves.count(), 1);
  QCOMPARE(editor.sampleTable()[100], 140.0f);
  QVERIFY(editor.sampleTable()[50] > 50.0f);
}

void CurveEditorTest::pressBesideTheSquareIsClamped() {
  CCurveAdjustment editor;
  widgettest::press(&editor, QPoint(2, 290 - 2));  // x -8 -> 0, y 2: the first knot
  QCOMPARE(editor.selectedKnot(), 0);
  widgettest::press(&editor, QPoint(2, 290 - 20));  // insert at x 0 refused
  // The press is near enough to the curve to start a drag, but x 0 already belongs to the first
  // knot. Dragging is therefore on although no knot is selected.
  QCOMPARE(editor.selectedKnot(), -1);
  QVERIFY(editor.isDragging());
  QCOMPARE(editor.curve(0).knotCount(), 2);
}

void CurveEditorTest::dragMovesTheSelectedKnot() {
  CCurveAdjustment editor;
  widgettest::press(&editor, px(100, 100));
  QSignalSpy curves(&editor, &CCurveAdjustment::sigLUTCurveChanged);
  widgettest::drag(&editor, px(102, 101));  // inside the knot's box: stays
  QCOMPARE(editor.curve(0).currentKnots()[1], std::make_pair(100.0, 100.0));
  widgettest::drag(&editor, px(120, 130));
  QCOMPARE(editor.curve(0).currentKnots()[1], std::make_pair(120.0, 130.0));
  QCOMPARE(editor.inputBox->text(), QStringLiteral("120"));
  widgettest::drag(&editor, px(300, 300));  // clamped into the square while dragging; x held off the end
  // The mouse is clamped to (255, 255), but x 255 belongs to the last knot and knots must keep
  // their order, so x stays at 120.
  QCOMPARE(editor.curve(0).currentKnots()[1].first, 120.0);
  // Each of the three drags emits, even the first one, which left the knot where it was.
  QCOMPARE(curves.count(), 3);
  widgettest::release(&editor, px(120, 130));
  QVERIFY(!editor.isDragging());
  QCOMPARE(editor.selectedKnot(), 1);
}

void CurveEditorTest::samplesHoldTheEndKnots() {
  CCurveAdjustment editor;
  // One list sets channel 0 only. Before x 30 and after x 200 there is no curve, so the samples
  // repeat the value of the nearer end knot.
  editor.setKnots({{{30, 10}, {200, 180}}});
  const float* table = editor.sampleTable();
  for (int x = 0; x < 30; ++x) QCOMPARE(table[x], 10.0f);
  for (int x = 201; x < 256; ++x) QCOMPARE(table[x], 180.0f);
  QCOMPARE(table[30], 10.0f);
  QCOMPARE(table[200], 180.0f);
  QVERIFY(rowIsIdentity(table, 1));
  // A curve that overshoots is clamped into 0..255.
  editor.setKnots({{{0, 0}, {20, 250}, {40, 250}, {255, 255}}});
  for (int x = 0; x < 256; ++x) QVERIFY(table[x] >= 0.0f && table[x] <= 255.0f);
}

void CurveEditorTest::resetAllAnnouncesEveryChannel() {
  CCurveAdjustment editor;
  editor.selectChannel(2);
  widgettest::press(&editor, px(100, 100));
  QCOMPARE(editor.curve(2).knotCount(), 3);
  QSignalSpy channels(&editor, &CCurveAdjustment::sigLUTRGBChannel);
  QSignalSpy curves(&editor, &CCurveAdjustment::sigLUTCurveChanged);
  QSignalSpy edit(&editor, &CCurveAdjustment::sigLUTCheckBoxClicked);
  editor.resetAll(true);
  QList<int> order;
  for (const auto& args : channels) order << args.at(0).toInt();
  // Every channel is announced as it is reset, and the final 0 returns the editor to Y. The curve
  // signal comes once for the whole reset, not once for each channel.
  QCOMPARE(order, (QList<int>{0, 1, 2, 3, 0}));
  QCOMPARE(curves.count(), 1);
  QCOMPARE(edit.count(), 1);
  QCOMPARE(editor.curve(2).knotCount(), 2);
  QVERIFY(editor.m_btnY->isChecked());
  QVERIFY(rowIsIdentity(editor.sampleTable(), 2));
}

void CurveEditorTest::keypadEnterMovesTheKnot() {
  CCurveAdjustment editor;
  widgettest::press(&editor, px(100, 100));
  widgettest::release(&editor, px(100, 100));
  widgettest::press(&editor, px(255, 255));  // the last knot
  QCOMPARE(editor.selectedKnot(), 2);
  editor.inputBox->setText(QStringLiteral("300"));
  editor.outputBox->setText(QStringLiteral("-5"));
  QSignalSpy curves(&editor, &CCurveAdjustment::sigLUTCurveChanged);
  // The main Return key does not apply the texts; only the keypad's Enter does.
  QTest::keyClick(&editor, Qt::Key_Return);
  QCOMPARE(editor.curve(0).currentKnots()[2], std::make_pair(255.0, 255.0));
  QCOMPARE(curves.count(), 0);
  QTest::keyClick(&editor, Qt::Key_Enter, Qt::KeypadModifier);
  // The typed values are clamped into the square: 300 becomes 255 and -5 becomes 0. The slider
  // uses one pixel for each unit, so its right handle stands 255 from the start of the track.
  QCOMPARE(editor.curve(0).currentKnots()[2], std::make_pair(255.0, 0.0));
  QCOMPARE(curves.count(), 1);
  QCOMPARE(editor.outputBox->text(), QStringLiteral("0"));
  QCOMPARE(editor.horizontalSlider->rightHandleX() - editor.horizontalSlider->trackLeft(), 255);
  // Texts that do not parse change nothing.
  editor.inputBox->setText(QStringLiteral("1x"));
  QTest::keyClick(&editor, Qt::Key_Enter, Qt::KeypadModifier);
  QCOMPARE(curves.count(), 1);
}

void CurveEditorTest::deleteKeepsTheEndKnots() {
  CCurveAdjustment editor;
  widgettest::press(&editor, px(100, 100));
  widgettest::press(&editor, px(0, 0));
  QCOMPARE(editor.selectedKnot(), 0);
  QSignalSpy curves(&editor, &CCurveAdjustment::sigLUTCurveChanged);
  QTest::keyClick(&editor, Qt::Key_Delete);
  QCOMPARE(editor.curve(0).knotCount(), 3);
  // The end knot stays, yet the key still emits the signal, so the signal does not prove that a
  // knot was removed.
  QCOMPARE(curves.count(), 1);
  widgettest::press(&editor, px(100, 100));
  QTest::keyClick(&editor, Qt::Key_Backspace);
  QCOMPARE(editor.curve(0).knotCount(), 2);
  // Removing index 1 from three knots moves the last one to that index, and the selection stays on
  // the number.
  QCOMPARE(editor.selectedKnot(), 1);  // now the knot that followed
}

void CurveEditorTest::setKnotsWithShortLists() {
  CCurveAdjustment editor;
  editor.setKnots({{{0, 0}, {128, 200}, {255, 255}},
                   {{0, 0}, {128, 200}, {255, 255}},
                   {{0, 0}, {128, 200}, {255, 255}},
                   {{0, 0}, {128, 200}, {255, 255}}});
  QVERIFY(!rowIsIdentity(editor.sampleTable(), 3));
  QSignalSpy curves(&editor, &CCurveAdjustment::sigLUTCurveChanged);
  // A list with fewer than two knots describes no curve, so both channels fall back to the
  // straight line. An empty outer list, as used below, changes nothing and emits nothing.
  editor.setKnots({{{50, 60}}, {}});
  QCOMPARE(curves.count(), 1);
  QVERIFY(rowIsIdentity(editor.sampleTable(), 0));
  QVERIFY(rowIsIdentity(editor.sampleTable(), 1));
  QVERIFY(!rowIsIdentity(editor.sampleTable(), 2));  // lists not given: untouched
  QCOMPARE(editor.curve(3).knotCount(), 3);
  editor.setKnots({});
  QCOMPARE(curves.count(), 1);
  const auto stored = editor.knots();
  QCOMPARE(stored.size(), std::size_t{4});
  QCOMPARE(stored[2], (CCurveAdjustment::KnotList{{0, 0}, {128, 200}, {255, 255}}));
}

void CurveEditorTest::endSliderRefusesToBreakTheOrder() {
  CCurveAdjustment editor;
  widgettest::press(&editor, px(100, 100));
  // The slot takes its argument by reference: an accepted value stays as it is, a refused one
  // comes back as -1 so that the slider can tell. With a knot at 100, the left end may reach 99
  // and the right end 101, but neither may share its x.
  int v = 99;
  editor.slotSliderLeftValueChanged(v);
  QCOMPARE(v, 99);
  QCOMPARE(editor.curve(0).currentKnots().front().first, 99.0);
  v = 100;
  editor.slotSliderLeftValueChanged(v);
  QCOMPARE(v, -1);
  v = 100;
  editor.slotSliderRightValueChanged(v);
  QCOMPARE(v, -1);
  v = 101;
  editor.slotSliderRightValueChanged(v);
  QCOMPARE(editor.curve(0).currentKnots().back().first, 101.0);
}

void CurveEditorTest::editingOffIgnoresTheMouse() {
  CCurveAdjustment editor;
  QSignalSpy edit(&editor, &CCurveAdjustment::sigLUTCheckBoxClicked);
  editor.setEditable(false);
  QCOMPARE(edit.count(), 1);
  QVERIFY(!editor.m_checkLUT->isEnabled());
  QVERIFY(!editor.btnReset->isEnabled());
  widgettest::press(&editor, px(100, 100));
  QCOMPARE(editor.curve(0).knotCount(), 2);
  QTest::keyClick(&editor, Qt::Key_Delete);
  QCOMPARE(editor.curve(0).knotCount(), 2);
}

void CurveEditorTest::paintsGridCurveAndKnot() {
  CCurveAdjustment editor;
  QImage shot = guitest::grabShot(&editor, QStringLiteral("identity"));
  QVERIFY2(guitest::pixelNear(shot, QPoint(40, 60), Qt::white, 2), qPrintable(guitest::describePixel(shot, QPoint(40, 60))));
  // Grey grid lines at x 72, 136, 200 (antialiased over two columns).
  for (int x : {72, 136, 200}) {
    const QColor left = shot.pixelColor(x - 1, 120);
    const QColor right = shot.pixelColor(x, 120);
    // A line one pixel wide may be spread over two columns, so the darker one is judged. Its value
    // must lie between 180 and 245, and 6 pixels further on the background must be white again.
    const QColor darker = left.value() < right.value() ? left : right;
    QVERIFY2(darker.value() < 245 && darker.value() > 180 && darker.red() == darker.blue(),
             qPrintable(guitest::describePixel(shot, QPoint(x, 120))));
    QVERIFY(guitest::pixelNear(shot, QPoint(x + 6, 120), Qt::white, 2));
  }
  // The black identity diagonal of Y through (110, 190).
  auto dark = [](const QColor& c) { return c.value() < 110; };
  QVERIFY2(anyNear(shot, QPoint(110, 190), 1, dark), qPrintable(guitest::describePixel(shot, QPoint(110, 190))));
  widgettest::press(&editor, QPoint(110, 150));
  shot = guitest::grabShot(&editor, QStringLiteral("knot"));
  for (QPoint at : {QPoint(110, 150), QPoint(108, 148), QPoint(112, 152), QPoint(108, 152)})
    QVERIFY2(guitest::pixelNear(shot, at, Qt::black, 30), qPrintable(guitest::describePixel(shot, at)));
  QVERIFY2(!anyNear(shot, QPoint(110, 190), 1, dark), qPrintable(guitest::describePixel(shot, QPoint(110, 190))));
}

void CurveEditorTest::paintsOnlyTheCurrentColourChannel() {
  CCurveAdjustment editor;
  editor.selectChannel(1);
  const QImage shot = guitest::grabShot(&editor);
  auto red = [](const QColor& c) { return c.red() > 200 && c.green() < 120 && c.blue() < 120; };
  QVERIFY2(anyNear(shot, QPoint(110, 190), 1, red), qPrintable(guitest::describePixel(shot, QPoint(110, 190))));
  auto dark = [](const QColor& c) { return c.value() < 110; };
  QVERIFY(!anyNear(shot, QPoint(110, 190), 1, dark));  // no Y curve
}

void CurveEditorTest::paintsWithoutCurveTables() {
  CCurveAdjustment editor;
  editor.setEditable(false);
  QImage shot = guitest::grabShot(&editor, QStringLiteral("no-tables"));
  // Pixel (150, 150) is the curve point (140, 140), so a bright pixel shows that no diagonal is
  // drawn while editing is off and no tables are given.
  QVERIFY2(shot.pixelColor(150, 150).value() > 240, qPrintable(guitest::describePixel(shot, QPoint(150, 150))));
  // With the tables: the result curve in the strong colour.
  std::array<std::int32_t, 4 * 256> base{};
  std::array<std::int32_t, 4 * 256> result{};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 256; ++i) {
      base[static_cast<std::size_t>(c * 256 + i)] = i;
      // A flat 140 runs through pixel y 290 - 140 = 150. The base diagonal crosses the same point,
      // so the strong blue is what identifies the result curve.
      result[static_cast<std::size_t>(c * 256 + i)] = 140;
    }
  editor.setBaseCurves(base.data());
  editor.setResultCurves(result.data());
  editor.selectChannel(3);
  shot = guitest::grabShot(&editor, QStringLiteral("tables"));
  auto blue = [](const QColor& c) { return c.blue() > 200 && c.red() < 120; };
  QVERIFY2(anyNear(shot, QPoint(150, 150), 1, blue), qPrintable(guitest::describePixel(shot, QPoint(150, 150))));
}

namespace {
// Opens up the protected tabSizeHint() so the test can ask for a size without laying out the bar.
class ProbeTabBar : public QTabBarEx {
 public:
  QSize hint(int index) const { return tabSizeHint(index); }
};
}  // namespace

void CurveEditorTest::tabClassesSizeTheirParts() {
  QTabWidgetEx tabs;
  tabs.resize(301, 200);
  tabs.addTab(new QWidget, QStringLiteral("Cinema"));
  tabs.addTab(new QWidget, QStringLiteral("Video"));
  ProbeTabBar bar;
  bar.addTab(QStringLiteral("a"));
  bar.addTab(QStringLiteral("b"));
  const QSize own = bar.hint(0);
  QVERIFY(own.height() != 31 || own.width() != 150);
  bar.setTabWidget(&tabs);
  // Once linked, the tabs share the width of the tab widget: 301 / 2 gives 150 in whole numbers,
  // with a fixed height of 31.
  QCOMPARE(bar.hint(0), QSize(150, 31));
  auto* extra = new QWidget;
  // Turns null when the widget is deleted, which reveals who owns it at the end.
  QPointer<QWidget> watch(extra);
  tabs.setExtraWidget(extra);
  tabs.show();
  QVERIFY(QTest::qWaitForWindowExposed(&tabs, guitest::kWaitMs));
  tabs.resize(420, 200);
  QCoreApplication::processEvents();
  QCOMPARE(extra->width(), 420);
  // The lookup by name succeeds only if the pointer type has been registered with Qt's meta-type
  // system.
  QVERIFY(QMetaType::fromName("QTabBarEx*").isValid());
  { QTabWidgetEx owner; owner.setExtraWidget(new QWidget); }
  // Setting another extra widget, here none, deletes the previous one, so a caller must not keep
  // using its pointer.
  tabs.setExtraWidget(nullptr);
  QVERIFY(watch.isNull());
}

std::unique_ptr<QObject> makeCurveEditorTest() { return std::make_unique<CurveEditorTest>(); }

#include "CurveEditorTest.moc"
