/*
 * Checks the 3D LUT view's state without rendering: lattice values, gamut selection and masks,
 * slice axis and cube size. Each test that needs a view builds a fresh CLutView, drives it by
 * clicking buttons, setting spin boxes or calling its methods, then compares the getters with the
 * controls and the raw lattice floats. The view is not shown here, so the tests rely on clicks and
 * value changes updating the state before the call returns. The two _data functions feed rows to
 * the test of the same name.
 */
#include "LutViewTests.h"

#include <QDoubleSpinBox>

#include <cstddef>
#include <cstdint>

using lutviewtest::entryAt;
using lutviewtest::kGamutButtons;
using lutviewtest::radio;
using lutviewtest::spin;

void LutViewTest::startsWithTheIdentityLatticeAndZerosBeyond() {
  CLutView view;
  QCOMPARE(view.panelId(), -1);
  QCOMPARE(view.cubeSize(), 33);
  QCOMPARE(view.gamut(), 0);
  QCOMPARE(view.channel(), 0);
  QCOMPARE(view.line(), 0);
  QCOMPARE(view.dotSize(), 5);
  QCOMPARE(view.lineAlpha(), 0.0);
  QVERIFY(view.linkViews());
  QVERIFY(radio(view, "m_btnQG1")->isChecked());
  QCOMPARE(spin(view, "m_spnLineSel")->maximum(), 32);
  QCOMPARE(view.windowTitle(), QStringLiteral("Form"));
  QCOMPARE(view.objectName(), QStringLiteral("CLutView"));

  // Entry (i, j, k) is (i, j, k) / 32, red slowest and blue fastest.
  for (const auto& ijk : {std::array<int, 3>{0, 0, 0}, {32, 0, 16}, {0, 32, 8}, {4, 20, 32}, {32, 32, 32}}) {
    // With 33 points a side, (4, 20, 32) starts at float 3 x ((4 x 33 + 20) x 33 + 32) = 15144 and
    // holds 0.125, 0.625, 1.
    const float* rgb = entryAt(view, ijk[0], ijk[1], ijk[2]);
    for (int c = 0; c < 3; ++c) QCOMPARE(rgb[c], static_cast<float>(ijk[static_cast<std::size_t>(c)]) / 32.0f);
  }
  // Everything past the 33^3 entries, up to the 50^3 the buffer holds, is 0.
  const std::size_t used = 33u * 33u * 33u * 3u;
  // 375000 floats in all, of which the first 107811 are in use at size 33.
  const std::size_t all = 50u * 50u * 50u * 3u;
  std::size_t nonZero = 0;
  for (std::size_t n = used; n < all; ++n) nonZero += view.lattice()[n] != 0.0f ? 1 : 0;
  QCOMPARE(nonZero, std::size_t{0});
}

void LutViewTest::gamutMask_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<std::uint32_t>("mask");
  QTest::addColumn<int>("gamut");
  // A set mask bit disables its button, so 0xFFFFFFFE leaves only button 0 and 0x30 turns off
  // buttons 4 and 5.
  QTest::addColumn<int>("enabledBits");  // bit n: button n enabled
  QTest::newRow("ACEScct, only QGamut1 enabled") << 5 << 0xFFFFFFFEu << 0 << 0x01;
  QTest::newRow("ACESproxy, ACES disabled") << 4 << 0x30u << 3 << 0x0F;
  QTest::newRow("ACEScct, all enabled") << 5 << 0u << 5 << 0x3F;
  QTest::newRow("QGamut3 among 1..3") << 1 << 0xFFFFFFF1u << 1 << 0x0E;
  QTest::newRow("QGamut1, only 1..3 enabled") << 0 << 0xFFFFFFF1u << 3 << 0x0E;
  QTest::newRow("none enabled keeps ACEScct") << 5 << 0xFFFFFFFFu << 5 << 0x00;
  // The selection stays at 2 although its own button is disabled and button 5 is free: a mask does
  // not always move it to an enabled gamut.
  QTest::newRow("only ACEScct enabled") << 2 << 0xFFFFFFDFu << 2 << 0x20;
}

void LutViewTest::gamutMask() {
  QFETCH(int, start);
  QFETCH(std::uint32_t, mask);
  QFETCH(int, gamut);
  QFETCH(int, enabledBits);
  CLutView view;
  // For start 0 this clicks the button that is already checked in a new view, so only gamut() is
  // compared before the mask is set.
  radio(view, kGamutButtons[static_cast<std::size_t>(start)])->click();
  QCOMPARE(view.gamut(), start);

  view.setGamutMask(mask);
  QCOMPARE(view.gamutMask(), mask);
  QCOMPARE(view.gamut(), gamut);
  for (std::size_t n = 0; n < 6; ++n) {
    QRadioButton* button = radio(view, kGamutButtons[n]);
    QCOMPARE(button->isEnabled(), (enabledBits & (1 << n)) != 0);
    QCOMPARE(button->isChecked(), static_cast<int>(n) == gamut);
  }
}

void LutViewTest::gamutMaskForLutColour_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<std::uint32_t>("mask");
  QTest::newRow("Q-Gamut") << QStringLiteral("Q-Gamut") << 0xFFFFFFFEu;
  QTest::newRow("Q-Gamut3") << QStringLiteral("Q-Gamut3") << 0xFFFFFFF1u;
  QTest::newRow("Q-Gamut3.Cine") << QStringLiteral("Q-Gamut3.Cine") << 0xFFFFFFF1u;
  QTest::newRow("REC2020") << QStringLiteral("REC2020") << 0xFFFFFFF1u;
  QTest::newRow("ACES...") << QStringLiteral("ACEScct") << 0u;
  QTest::newRow("aces is case-sensitive") << QStringLiteral("aces") << 0x30u;
  QTest::newRow("REC709") << QStringLiteral("REC709") << 0x30u;
  // Text that matches no known name, the empty string included, gets 0x30, which disables only the
  // two ACES buttons.
  QTest::newRow("empty") << QString() << 0x30u;
}

void LutViewTest::gamutMaskForLutColour() {
  QFETCH(QString, text);
  QFETCH(std::uint32_t, mask);
  QCOMPARE(CLutView::gamutMaskFor(text), mask);
}

void LutViewTest::sliceAxisButtonsExcludeEachOther() {
  CLutView view;
  QRadioButton* r = radio(view, "m_btnR");
  QRadioButton* b = radio(view, "m_btnB");
  r->click();
  QCOMPARE(view.channel(), 1);
  b->click();
  QVERIFY(!r->isChecked());
  QVERIFY(b->isChecked());
  QCOMPARE(view.channel(), 3);
  // Clicking the checked axis again clears it, and channel 0 means no slice.
  b->click();
  QVERIFY(!b->isChecked());
  QCOMPARE(view.channel(), 0);
}

void LutViewTest::reclickingTheSelectedGamutUnchecksIt() {
  CLutView view;
  radio(view, "m_btnR2020")->click();
  QCOMPARE(view.gamut(), 3);
  QVERIFY(!radio(view, "m_btnQG1")->isChecked());
  radio(view, "m_btnR2020")->click();
  QCOMPARE(view.gamut(), 3);
  // With no button checked, gamut() still answers 3, so the buttons alone do not tell the
  // selection.
  for (const char* name : kGamutButtons) QVERIFY2(!radio(view, name)->isChecked(), name);
}

void LutViewTest::sliceClampsWhenTheCubeShrinks() {
  CLutView view;
  QSpinBox* line = spin(view, "m_spnLineSel");
  QSpinBox* cube = spin(view, "m_spnCubeSize");
  line->setValue(30);
  QCOMPARE(view.line(), 30);
  // Slice indices run from 0 to size - 1, so 30 falls to 19 here.
  cube->setValue(20);
  QCOMPARE(view.cubeSize(), 20);
  QCOMPARE(view.line(), 19);
  QCOMPARE(line->maximum(), 19);
  QCOMPARE(line->value(), 19);
  // A slice inside the new size stays.
  line->setValue(5);
  cube->setValue(12);
  QCOMPARE(view.line(), 5);
  // Without a grading panel the lattice is the identity of the new size.
  QCOMPARE(entryAt(view, 11, 0, 0)[0], 1.0f);
  QCOMPARE(entryAt(view, 0, 11, 0)[1], 1.0f);
  // The divisor is size - 1, so the last point of each axis reaches exactly 1.
  QCOMPARE(entryAt(view, 3, 6, 9)[2], 9.0f / 11.0f);
}

void LutViewTest::cubeSizeStaysInsideTheLattice() {
  CLutView view;
  QSpinBox* cube = spin(view, "m_spnCubeSize");
  QCOMPARE(cube->minimum(), 10);
  QCOMPARE(cube->maximum(), 50);
  // A direct call past the buffer's 50^3 entries is held at 50 (ASan
  // watches the identity fill).
  view.on_m_spnCubeSize_valueChanged(51);
  QCOMPARE(view.cubeSize(), 50);
  QCOMPARE(entryAt(view, 49, 49, 49)[2], 1.0f);
  // The direct call skips the spin box's own range, so the slot itself must raise 1 to 10.
  view.on_m_spnCubeSize_valueChanged(1);
  QCOMPARE(view.cubeSize(), 10);
}
