// The Original tab's slots: exposure texts, the global/channel coupling,
// the 1/1000 equality, section switches, combo boxes, resets (with the
// recorded ISO kept for the recomputation) and the exposure slider's wheel.
#include "OriginalTests.h"

#include "ParameterSetting/ccurveadjustment.h"
#include "CommonUi/isotable.h"
#include "CommonUi/valuecontrols.h"

#include <QSignalSpy>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QWheelEvent>

#include <functional>

using namespace originaltest;

namespace {

using Group = OriginalPanel::OriginalGroup;

// One channel group: its stored values and four widgets.
struct GroupWidgets {
  // Pointers to members rather than objects, so one test body can run on a fresh panel for either
  // group.
  Group OriginalPanel::*group;
  SmallWidget* Ui_CParameterSetting::*global;
  SmallWidget* Ui_CParameterSetting::*red;
  SmallWidget* Ui_CParameterSetting::*green;
  SmallWidget* Ui_CParameterSetting::*blue;
};

// Gain counts in steps of 0.01, so 1.00 is slider position 100.
const GroupWidgets kGain = {&OriginalPanel::m_gain, &Ui_CParameterSetting::m_wiGainGlobalSlider,
                            &Ui_CParameterSetting::m_wiGainRedSlider, &Ui_CParameterSetting::m_wiGainGreenSlider,
                            &Ui_CParameterSetting::m_wiGainBlueSlider};
// Offset counts in steps of 0.001 and goes below zero, which lets the same tests cover truncation
// of negative means.
const GroupWidgets kOffset = {&OriginalPanel::m_offset, &Ui_CParameterSetting::m_wiOffsetGlobalSlider,
                              &Ui_CParameterSetting::m_wiOffsetRedSlider,
                              &Ui_CParameterSetting::m_wiOffsetGreenSlider,
                              &Ui_CParameterSetting::m_wiOffsetBlueSlider};

// A panel whose holder is current (no clip), spies cleared.
struct HeldPanel {
  // Making the holder current may itself signal a change, so the spy is emptied last. Counts in
  // the tests then start at zero.
  HeldPanel() {
    panel.slotCurrentClipChanged(nullptr, &spy.holder);
    spy.clear();
  }
  const Ui_CParameterSetting& ui() const { return panel.form(); }
  // Members are destroyed in reverse order. Declared after the panel, the holder would be gone
  // while the panel still had it as its current one.
  Holder spy;  // outlives the panel
  OriginalPanel panel;
};

// Qt Test runs the private slots as test functions and pairs each with the slot of the same name
// plus _data, which supplies its rows. Renaming one of a pair without the other detaches the rows.
class OriginalTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void startsFromTheControlsDefaults();
  void exposureTextFollowsTheClipIso_data();
  void exposureTextFollowsTheClipIso();
  void channelMovesItsGlobalToTheMean();
  void globalSpreadsOverItsChannels_data();
  void globalSpreadsOverItsChannels();
  void spreadStopsWhenNoChannelCanTakeMore();
  void changesUnderAThousandthNotifyNothing_data();
  void changesUnderAThousandthNotifyNothing();
  void withoutHolderNothingIsNotified();
  void sectionSwitches_data();
  void sectionSwitches();
  void lookControlSwitchesItsSections();
  void viewerSwitchAndColourSpace();
  void viewerCombosCompareTheirTexts();
  void lookControlResetNotifiesPerSection_data();
  void lookControlResetNotifiesPerSection();
  void ascResetTakesTheClipsCdlAsDefaults();
  void inputResetWithoutHolderIsNeutral();
  void offScaleIsoKeepsTheRecordedValues();
  void wheelOverTheExposureSliderIsLeftToThePanel();
};

// Checks a panel that has never been given a clip or a holder. Other tests take these values as
// their starting point, for example when they expect a mean of 1.33 after moving only red.
void OriginalTest::startsFromTheControlsDefaults() {
  OriginalPanel panel;
  const Ui_CParameterSetting& ui = panel.form();
  QCOMPARE(panel.m_dISOValue, 800.0);
  QCOMPARE(panel.m_nKelvin, 5500);
  QCOMPARE(panel.m_strViewMatrix, QStringLiteral("REC709"));
  QCOMPARE(panel.m_strMlut, QStringLiteral("REC709"));
  QCOMPARE(panel.m_strAcesOdt, QString());
  QVERIFY(panel.m_bInputOn && panel.m_bImageOn && panel.m_bRGBOn && panel.m_bLiftGainOn && panel.m_bASCOn);
  // Widgets, spin boxes and stored values agree.
  QCOMPARE(ui.m_wiGainRedSlider->value(), 1.0);
  QCOMPARE(ui.m_wiGainRedSlider->spinBox()->value(), 1.0);
  // Slider positions are whole steps, here 1.0 / 0.01 = 100.
  QCOMPARE(ui.m_wiGainRedSlider->slider()->value(), 100);
  QCOMPARE(ui.m_wiOffsetGlobalSlider->value(), 0.0);
  QCOMPARE(ui.m_wiKelvinSlider->spinBox()->value(), 5500.0);
  // The Kelvin slider does not count in Kelvin: its position for 5500 is negative. The input reset
  // must come back to this same position.
  QCOMPARE(ui.m_wiKelvinSlider->slider()->value(), -54545);
  QCOMPARE(ui.m_sliderExposure->value(), 10);
}

// One slider position is a third of a stop. The text is the position minus the table index of the
// clip's ISO, written in whole stops and thirds: for ISO 800 (index 10), position 0 gives -10
// thirds, or -3 1/3, and position 26 gives 16 thirds, or +5 1/3.
void OriginalTest::exposureTextFollowsTheClipIso_data() {
  QTest::addColumn<int>("iso");
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("text");
  QTest::newRow("800 at 10") << 800 << 10 << "0";
  QTest::newRow("800 at 13") << 800 << 13 << "+1";
  QTest::newRow("800 at 0") << 800 << 0 << "-3 1/3";
  QTest::newRow("800 at 26") << 800 << 26 << "+5 1/3";
  QTest::newRow("32000 at 26") << 32000 << 26 << "0";
  QTest::newRow("32000 at 0") << 32000 << 0 << "-8 2/3";
  QTest::newRow("80 at 26") << 80 << 26 << "+8 2/3";
  // Between two entries: the base is the next entry up (1000, index 11).
  QTest::newRow("900 at 11") << 900 << 11 << "0";
  QTest::newRow("900 at 10") << 900 << 10 << "-1/3";
}

// Checks that the text is relative to the clip's ISO while the stored value is the absolute table
// entry. With ISO 900 at position 10, the text is -1/3 and the stored ISO is 800.
void OriginalTest::exposureTextFollowsTheClipIso() {
  QFETCH(int, iso);
  QFETCH(int, position);
  QFETCH(QString, text);
  HeldPanel p;
  // Set before the slider moves, because the text is worked out from the recorded ISO at the time
  // of the move.
  p.panel.meta().iso = iso;
  // Away from the position first, so that the slot sees a change.
  p.ui().m_sliderExposure->setValue(position == 5 ? 6 : 5);
  // Drops the signal of the preparatory move, so that only the move under test is counted.
  p.spy.clear();
  p.ui().m_sliderExposure->setValue(position);
  QCOMPARE(p.ui().m_editISOSlider->text(), text);
  QCOMPARE(p.panel.m_dISOValue, static_cast<double>(kIsoTable[static_cast<std::size_t>(position)]));
  // The slot is called directly afterwards because a slider set to the position it already has
  // emits no change, and the slot's own comparison would not be reached.
  QCOMPARE(p.spy.changed.count(), 1);
  // The same ISO again: nothing.
  p.panel.onSliderISOChange(position);
  QCOMPARE(p.spy.changed.count(), 1);
}

// Moving one channel must update the global's stored value, widget and slider together, yet count
// as a single change for the holder.
void OriginalTest::channelMovesItsGlobalToTheMean() {
  HeldPanel p;
  const Ui_CParameterSetting& ui = p.ui();
  // The global has to move without its own signal. A signalled change of the global is spread over
  // the channels, so it would push the truncated mean back onto the values it came from.
  QSignalSpy globalSignal(ui.m_wiGainGlobalSlider, &SmallWidget::onlValueChanged);
  ui.m_wiGainRedSlider->setValue(2.0, false);
  QCOMPARE(p.panel.m_gain.red, 2.0);
  // (200 + 100 + 100) / 3 = 133 in slider steps.
  QCOMPARE(p.panel.m_gain.global, 1.33);
  QCOMPARE(ui.m_wiGainGlobalSlider->value(), 1.33);
  QCOMPARE(ui.m_wiGainGlobalSlider->slider()->value(), 133);
  QCOMPARE(globalSignal.count(), 0);
  QCOMPARE(p.spy.changed.count(), 1);

  // Offset (three decimals, negative values): -0.5, 0, 0.1 -> -0.133.
  ui.m_wiOffsetRedSlider->setValue(-0.5, false);
  ui.m_wiOffsetBlueSlider->setValue(0.1, false);
  // In steps: (-500 + 0 + 100) / 3 = -133.3, which truncates toward zero to -133.
  QCOMPARE(p.panel.m_offset.global, -0.133);
  QCOMPARE(ui.m_wiOffsetGlobalSlider->slider()->value(), -133);
  // One for gain red before, then one each for offset red and offset blue.
  QCOMPARE(p.spy.changed.count(), 3);
}

// The amount to spread is the change of the global in steps, times three. The old global is the
// truncated mean of the start values, so the channels' exact sum plays no part in it.
void OriginalTest::globalSpreadsOverItsChannels_data() {
  QTest::addColumn<int>("group");  // 0 gain, 1 offset
  QTest::addColumn<QList<double>>("start");
  QTest::addColumn<double>("global");
  QTest::addColumn<QList<double>>("expected");
  // From 100 to 130 is 30 steps, times three is 90, so each channel moves by 30.
  QTest::newRow("up evenly") << 0 << QList<double>{1, 1, 1} << 1.30 << QList<double>{1.30, 1.30, 1.30};
  QTest::newRow("down evenly") << 0 << QList<double>{1, 1, 1} << 0.70 << QList<double>{0.70, 0.70, 0.70};
  // After a CDL-like spread of values the channels move by the same amount.
  QTest::newRow("same amount each") << 0 << QList<double>{1.1, 1.2, 1.3} << 1.5 << QList<double>{1.4, 1.5, 1.6};
  // The start sums to 350 steps, a mean of 116. The spread is (500 - 116) * 3 = 1152 steps while
  // the channels have room for 1150, so each ends at its top.
  QTest::newRow("to the maximum") << 0 << QList<double>{1, 2, 0.5} << 5.0 << QList<double>{5, 5, 5};
  // Here truncation works the other way: 116 * 3 = 348 steps down, but the channels hold 350. They
  // are still expected at exactly 0, not two steps above it.
  QTest::newRow("to the minimum") << 0 << QList<double>{1, 2, 0.5} << 0.0 << QList<double>{0, 0, 0};
  // Red at the top stays; green and blue take the rest (2.33 -> 2.50: a
  // surplus of 51 steps, 50 spread, 1 left).
  QTest::newRow("red at the top") << 0 << QList<double>{5, 1, 1} << 2.50 << QList<double>{5, 1.25, 1.25};
  // The mean falls from 66 to 40, a spread of 78 steps. Red cannot go lower, green and blue give
  // 38 each, and 2 steps are left over.
  QTest::newRow("red at the bottom") << 0 << QList<double>{0, 1, 1} << 0.40 << QList<double>{0, 0.62, 0.62};
  // A channel that reaches the end on the way is set to it, the others
  // take the rest.
  QTest::newRow("green reaches the top") << 0 << QList<double>{1, 4.9, 1} << 3.0
                                         << QList<double>{2, 5, 2};
  // The mean (100 - 200 + 0) / 3 truncates to -33. From there to -300 is 267 steps down, and each
  // channel moves by that: 100 - 267 = -167.
  QTest::newRow("offset down") << 1 << QList<double>{0.1, -0.2, 0} << -0.3 << QList<double>{-0.167, -0.467, -0.267};
}

// Sets the channels first, which moves the global to their mean, then sets the global and compares
// both the stored values and the widgets with the row.
void OriginalTest::globalSpreadsOverItsChannels() {
  QFETCH(int, group);
  QFETCH(QList<double>, start);
  QFETCH(double, global);
  QFETCH(QList<double>, expected);
  const GroupWidgets& g = group == 0 ? kGain : kOffset;
  HeldPanel p;
  const Ui_CParameterSetting& ui = p.ui();
  (ui.*g.red)->setValue(start[0], false);
  (ui.*g.green)->setValue(start[1], false);
  (ui.*g.blue)->setValue(start[2], false);
  // The three start values may each have signalled a change; they are not part of the count.
  p.spy.clear();
  // Red stands for the channels here: they are moved without their own signal, since a channel's
  // change would recompute the global in the middle of the spread.
  QSignalSpy redSignal(ui.*g.red, &SmallWidget::onlValueChanged);
  (ui.*g.global)->setValue(global, false);
  const Group& stored = p.panel.*g.group;
  const double got[3] = {stored.red, stored.green, stored.blue};
  SmallWidget* widgets[3] = {ui.*g.red, ui.*g.green, ui.*g.blue};
  for (int i = 0; i < 3; ++i) {
    // The values are whole steps multiplied by a fraction, so they are compared with a tolerance
    // far smaller than one step instead of exactly.
    QVERIFY2(qAbs(got[i] - expected[i]) < 1e-9, qPrintable(QStringLiteral("channel %1: %2").arg(i).arg(got[i])));
    QVERIFY(qAbs(widgets[i]->value() - expected[i]) < 1e-9);
  }
  // The global keeps the value it was given and is not recomputed from the channels. In the row
  // with red at the bottom it stays 0.40 although 0, 0.62 and 0.62 have a mean of 0.413.
  QCOMPARE(stored.global, global);
  QCOMPARE(redSignal.count(), 0);
  QCOMPARE(p.spy.changed.count(), 1);
}

// A global control whose range passes its channels' (the form never
// configures one so): the surplus no channel can take is left, the spread
// ends.
void OriginalTest::spreadStopsWhenNoChannelCanTakeMore() {
  HeldPanel p;
  const Ui_CParameterSetting& ui = p.ui();
  // Widens only the global. The channels still end at 0 and 5, which the checks below rely on.
  ui.m_wiGainGlobalSlider->setRange(-10, 10, 1, 0.01);
  ui.m_wiGainRedSlider->setValue(5.0, false);
  p.spy.clear();
  // The mean goes from 233 to 800 steps, so 567 * 3 = 1701 steps are to be spread. Green and blue
  // have room for 400 each and red for none. A spread that ran until nothing was left would not
  // return.
  ui.m_wiGainGlobalSlider->setValue(8.0, false);
  QCOMPARE(p.panel.m_gain.red, 5.0);
  QCOMPARE(p.panel.m_gain.green, 5.0);
  QCOMPARE(p.panel.m_gain.blue, 5.0);
  // The same in the other direction: 1400 * 3 = 4200 steps down, while the channels together hold
  // 1500.
  ui.m_wiGainGlobalSlider->setValue(-6.0, false);
  QCOMPARE(p.panel.m_gain.red, 0.0);
  QCOMPARE(p.panel.m_gain.blue, 0.0);
  QCOMPARE(p.spy.changed.count(), 2);
}

void OriginalTest::changesUnderAThousandthNotifyNothing_data() {
  // From the starting values (slope, power, saturation 1; offset, tint 0;
  // Kelvin 5500).
  QTest::addColumn<QString>("slot");
  QTest::addColumn<double>("value");
  QTest::addColumn<bool>("notified");
  // The limit lies between 0.0004 and 0.0005 away from the stored value, not at a full 0.001. This
  // row and the next stand on either side of it.
  QTest::newRow("slope 0.0004") << "onSliderSlopeRed" << 1.0004 << false;
  QTest::newRow("slope 0.0006") << "onSliderSlopeRed" << 1.0006 << true;
  QTest::newRow("offset -0.0004") << "onSliderOffsetGreen" << -0.0004 << false;
  // Half a thousandth already counts as a change, also below zero.
  QTest::newRow("offset -0.0005") << "onSliderOffsetGreen" << -0.0005 << true;
  QTest::newRow("tint 0.0004") << "onSliderTintChange" << 0.0004 << false;
  QTest::newRow("saturation 1.0006") << "onSliderCDLSaturation" << 1.0006 << true;
  QTest::newRow("power global 0.9996") << "onSliderPowerGlobal" << 0.9996 << false;
  // Kelvin is stored as a whole number and the fraction is cut off, so 5500.9 becomes 5500 and
  // equals the stored value. Rounding would give 5501 and a signal.
  QTest::newRow("kelvin 5500.9") << "onSliderKelVinChange" << 5500.9 << false;
  QTest::newRow("kelvin 5501") << "onSliderKelVinChange" << 5501.0 << true;
}

void OriginalTest::changesUnderAThousandthNotifyNothing() {
  QFETCH(QString, slot);
  QFETCH(double, value);
  QFETCH(bool, notified);
  HeldPanel p;
  const std::string name = slot.toStdString();
  // Calling by name lets the rows choose the slot. The call returns false when no slot has that
  // name and argument type, so a renamed slot fails here instead of passing as a row that expects
  // no signal.
  QVERIFY(QMetaObject::invokeMethod(&p.panel, name.c_str(), Q_ARG(double, value)));
  QCOMPARE(p.spy.changed.count(), notified ? 1 : 0);
}

// A holder is set and then taken away, because a panel that never had one could not show that the
// former holder is forgotten.
void OriginalTest::withoutHolderNothingIsNotified() {
  // The holder of the clip before, then none.
  OriginalPanel panel;
  Holder before;
  panel.slotCurrentClipChanged(nullptr, &before.holder);
  panel.slotCurrentClipChanged(nullptr, nullptr);
  // Whatever the two clip changes signalled is dropped, so the final count covers only the edits
  // made without a holder.
  before.clear();
  const Ui_CParameterSetting& ui = panel.form();
  ui.m_wiGainRedSlider->setValue(2.0, false);
  ui.m_checkImage->click();
  panel.onComboColorSpaceChange(2);
  // The state follows; nobody hears of it.
  QCOMPARE(panel.m_gain.red, 2.0);
  QCOMPARE(panel.m_gain.global, 1.33);
  QVERIFY(!panel.m_bImageOn);
  QCOMPARE(panel.m_colorSpaceIndex, 2);
  QCOMPARE(before.changed.count(), 0);
}

// Section check boxes: body (title bar skipped), buttons, stored switch.
void OriginalTest::sectionSwitches_data() {
  QTest::addColumn<int>("section");
  QTest::newRow("Input") << 0;
  QTest::newRow("Image") << 1;
  QTest::newRow("RGB") << 2;
  QTest::newRow("Lift/Gain/Gamma") << 3;
  QTest::newRow("ASC-CDL") << 4;
}

void OriginalTest::sectionSwitches() {
  QFETCH(int, section);
  HeldPanel p;
  const Ui_CParameterSetting& ui = p.ui();
  // What one section check box controls. The sample stands for the body's contents, because the
  // title bar lies in the body too: disabling the body as a whole would disable the title and the
  // check box's surroundings with it.
  struct Section {
    QCheckBox* check;
    QWidget* body;
    QWidget* title;
    std::vector<QWidget*> buttons;
    bool OriginalPanel::*stored;
    QWidget* sample;  // a child of the body
  };
  const Section sections[] = {
      {ui.m_checkInput, ui.m_wiInput, ui.m_wiInputTitle, {ui.m_btnResetInput}, &OriginalPanel::m_bInputOn,
       ui.m_wiTint},
      {ui.m_checkImage, ui.m_wiImage, ui.m_wiImageTitle, {ui.m_btnResetImage}, &OriginalPanel::m_bImageOn,
       ui.m_wiImageContrast},
      {ui.m_checkRGB, ui.m_wiRGB, ui.m_wiRGBTitle, {ui.m_btnResetRGB}, &OriginalPanel::m_bRGBOn, ui.m_wiRGBRed},
      {ui.m_checkLift, ui.m_wiLift, ui.m_wiLiftTitle, {ui.m_btnResetLift}, &OriginalPanel::m_bLiftGainOn,
       ui.m_wiGainBlue},
      {ui.m_checkASC, ui.m_wiASC, ui.m_wiASCTitle, {ui.m_btnResetASC, ui.m_btnLoadASC}, &OriginalPanel::m_bASCOn,
       nullptr},
  };
  const Section& s = sections[section];
  QWidget* sample = s.sample;
  // The ASC-CDL row names no sample, so the last child widget of its body other than the title is
  // taken.
  if (sample == nullptr) {
    for (QObject* child : s.body->children())
      if (child->isWidgetType() && child != s.title) sample = static_cast<QWidget*>(child);
  }
  // The sample must be a direct child of the body, or its state could come from some widget in
  // between.
  QVERIFY(sample != nullptr && sample->parentWidget() == s.body);

  s.check->click();
  QVERIFY(!s.check->isChecked());
  QVERIFY(!(p.panel.*s.stored));
  QVERIFY(!sample->isEnabled());
  QVERIFY(s.title->isEnabled());
  for (QWidget* b : s.buttons) QVERIFY(!b->isEnabled());
  QCOMPARE(p.spy.changed.count(), 1);

  s.check->click();
  QVERIFY(p.panel.*s.stored);
  QVERIFY(sample->isEnabled());
  for (QWidget* b : s.buttons) QVERIFY(b->isEnabled());
  QCOMPARE(p.spy.changed.count(), 2);

  // The state it already has: widgets follow, nobody is told.
  const char* const checkSlots[] = {"onCheckInput", "onCheckImage", "onCheckRGB", "onCheckLiftGain", "onCheckASC"};
  // The names are in the order of the sections above, so one index serves both. The slot is called
  // directly because a click would toggle the box instead of repeating its state.
  QVERIFY(QMetaObject::invokeMethod(&p.panel, checkSlots[section], Q_ARG(bool, true)));
  QCOMPARE(p.spy.changed.count(), 2);
}

// The look control sits above the section boxes: switching it off disables them without changing
// what they store, and switching it on again gives each section the state of its own box.
void OriginalTest::lookControlSwitchesItsSections() {
  HeldPanel p;
  const Ui_CParameterSetting& ui = p.ui();
  // One section is off beforehand, so that switching the look control back on can be seen to
  // respect it instead of enabling everything.
  ui.m_checkImage->click();  // Image off
  p.spy.clear();

  ui.m_checkLookControl->click();  // off
  QVERIFY(!ui.m_btnResetLookControl->isEnabled());
  for (QCheckBox* c : {ui.m_checkImage, ui.m_checkRGB, ui.m_checkLift}) QVERIFY(!c->isEnabled());
  QVERIFY(!ui.m_wiRGBRed->isEnabled());
  QVERIFY(!ui.m_btnResetRGB->isEnabled());
  // Without a clip the ASC-CDL section is left as it is.
  QVERIFY(ui.m_checkASC->isEnabled());
  QVERIFY(ui.m_btnLoadASC->isEnabled());
  // One signal for the whole switch, not one for each section it disables.
  QCOMPARE(p.spy.changed.count(), 1);

  ui.m_checkLookControl->click();  // on again: Image stays off by its own box
  for (QCheckBox* c : {ui.m_checkImage, ui.m_checkRGB, ui.m_checkLift}) QVERIFY(c->isEnabled());
  QVERIFY(!ui.m_wiImageContrast->isEnabled());
  QVERIFY(!ui.m_btnResetImage->isEnabled());
  QVERIFY(ui.m_wiRGBRed->isEnabled());
  QVERIFY(ui.m_wiGainBlue->isEnabled());
  QCOMPARE(p.spy.changed.count(), 2);
  // The look switch is not a stored section switch.
  QVERIFY(!p.panel.m_bImageOn);
  QVERIFY(p.panel.m_bRGBOn);

  // With a clip the ASC-CDL section follows too.
  Clip clip({{L"ISOSensitivity", L"800"}, {L"ExposureIndexOfPhotoMeter", L"800"}});
  // The look control is on at this point, so the next click switches it off, this time with a clip
  // present.
  p.panel.slotCurrentClipChanged(clip.object.get(), &p.spy.holder);
  ui.m_checkLookControl->click();
  QVERIFY(!ui.m_checkASC->isEnabled());
  QVERIFY(!ui.m_btnLoadASC->isEnabled());
  QVERIFY(!ui.m_btnResetASC->isEnabled());
  QVERIFY(!ui.m_wiSlopeRedSlider->isEnabled());
}

void OriginalTest::viewerSwitchAndColourSpace() {
  HeldPanel p;
  const Ui_CParameterSetting& ui = p.ui();
  ui.m_checkViewer->click();
  // The button is cast because a braced list in a loop needs elements of one type.
  for (QWidget* w : {ui.m_wiViewerMLUT, ui.m_wiViewerMatrix, ui.m_wiViewerAcesOdt,
                     static_cast<QWidget*>(ui.m_btnUpdateViewer)})
    QVERIFY(!w->isEnabled());
  QCOMPARE(p.spy.changed.count(), 1);
  ui.m_checkViewer->click();
  QVERIFY(ui.m_wiViewerMatrix->isEnabled());
  QCOMPARE(p.spy.changed.count(), 2);

  // "ACES" as workspace colour space: only the ACES combo box is usable.
  ui.m_comboColorSpace->setCurrentIndex(2);
  // Choosing a colour space both stores the index and decides which viewer boxes can be used:
  // index 2 leaves the ACES one, index 1 the other two.
  QCOMPARE(p.panel.m_colorSpaceIndex, 2);
  QVERIFY(ui.m_comboAcesOdt->isEnabled());
  QVERIFY(!ui.m_comboViewMatrix->isEnabled());
  QVERIFY(!ui.m_comboMlut->isEnabled());
  QCOMPARE(p.spy.changed.count(), 3);
  ui.m_comboColorSpace->setCurrentIndex(1);
  QVERIFY(!ui.m_comboAcesOdt->isEnabled());
  QVERIFY(ui.m_comboViewMatrix->isEnabled());
  QVERIFY(ui.m_comboMlut->isEnabled());
  // The same index again still notifies.
  p.panel.onComboColorSpaceChange(1);
  // Two from the viewer switch, one each for indexes 2 and 1, and one for the repeated call. This
  // slot does not compare with the stored index, unlike the MLUT and matrix slots, which compare
  // texts.
  QCOMPARE(p.spy.changed.count(), 5);
}

void OriginalTest::viewerCombosCompareTheirTexts() {
  HeldPanel p;
  const Ui_CParameterSetting& ui = p.ui();
  ui.m_comboMlut->setCurrentIndex(3);
  QCOMPARE(p.panel.m_strMlut, QStringLiteral("QD8009G33"));
  QCOMPARE(p.spy.changed.count(), 1);
  // The entry is already stored, so the slot returns without a signal.
  p.panel.onComboMLutChange(3);
  QCOMPARE(p.spy.changed.count(), 1);
  // Texts compare case-sensitively.
  p.panel.m_strViewMatrix = QStringLiteral("rec709");
  // Entry 0 reads REC709. It differs from the stored lower-case text, so the slot stores it and
  // signals.
  p.panel.onComboViewMatrixChange(0);
  QCOMPARE(p.panel.m_strViewMatrix, QStringLiteral("REC709"));
  QCOMPARE(p.spy.changed.count(), 2);
  // The ACES combo box has no entries: its empty text is what is stored.
  p.panel.onComboAcesOdtChange(-1);
  QCOMPARE(p.spy.changed.count(), 2);
}

void OriginalTest::lookControlResetNotifiesPerSection_data() {
  QTest::addColumn<bool>("notify");
  QTest::addColumn<bool>("holder");
  QTest::addColumn<int>("count");
  // One signal per section: Image, RGB, Lift/Gain/Gamma and ASC-CDL. A single signal for the whole
  // reset would give 1 here.
  QTest::newRow("notify, holder") << true << true << 4;
  QTest::newRow("quiet, holder") << false << true << 0;
  QTest::newRow("notify, no holder") << true << false << 0;
}

void OriginalTest::lookControlResetNotifiesPerSection() {
  QFETCH(bool, notify);
  QFETCH(bool, holder);
  QFETCH(int, count);
  OriginalPanel panel;
  Holder spy;
  // Without this call the panel has no holder, and the spy then shows that nothing reaches an
  // unrelated one.
  if (holder) panel.slotCurrentClipChanged(nullptr, &spy.holder);
  const Ui_CParameterSetting& ui = panel.form();
  ui.m_wiSaturationSlider->setValue(2.0, false);
  ui.m_wiRGBGlobalSlider->setValue(0.5, false);
  ui.m_wiLiftRedSlider->setValue(0.3, false);
  ui.m_wiGammaBlueSlider->setValue(1.7, false);
  ui.m_wiSlopeGreenSlider->setValue(2.5, false);
  // Leaves the RGB section off, so that the reset has to bring back the switch as well as the
  // values.
  ui.m_checkRGB->click();
  spy.clear();

  panel.onBtnResetLookControl(notify);
  QCOMPARE(spy.changed.count(), count);
  QCOMPARE(panel.m_dSaturation, 1.0);
  QCOMPARE(ui.m_wiSaturationSlider->value(), 1.0);
  QCOMPARE(panel.m_rgb.red, 1.0);
  QCOMPARE(ui.m_wiRGBGreenSlider->value(), 1.0);
  // The reset turns the section on again, in the stored switch, the box and the widgets. The
  // ASC-CDL reset, in contrast, keeps its box as it is.
  QVERIFY(panel.m_bRGBOn);
  QVERIFY(ui.m_checkRGB->isChecked());
  QVERIFY(ui.m_btnResetRGB->isEnabled());
  QVERIFY(ui.m_wiRGBRed->isEnabled());
  QCOMPARE(panel.m_lift.red, 0.0);
  QCOMPARE(ui.m_wiLiftGlobalSlider->value(), 0.0);
  QCOMPARE(panel.m_gamma.blue, 1.0);
  // The ASC-CDL section is reset only with a holder.
  QCOMPARE(ui.m_wiSlopeGreenSlider->value(), holder ? 1.0 : 2.5);
}

void OriginalTest::ascResetTakesTheClipsCdlAsDefaults() {
  HeldPanel p;
  const Ui_CParameterSetting& ui = p.ui();
  // A reference to the panel's own record, so the values written here are the ones the reset
  // reads.
  clipMetaText& meta = p.panel.meta();
  const float slope[3] = {1.1f, 1.2f, 1.3f};
  const float offset[3] = {-0.1f, 0.0f, 0.05f};
  const float power[3] = {0.9f, 1.0f, 1.2f};
  std::copy(slope, slope + 3, meta.cdlSlope);
  std::copy(offset, offset + 3, meta.cdlOffset);
  std::copy(power, power + 3, meta.cdlPower);
  meta.cdlSaturation = 0.8f;
  ui.m_checkASC->click();  // off: the reset takes the box's state
  p.spy.clear();

  p.panel.onBtnResetASCCDL();
  QVERIFY(!p.panel.m_bASCOn);
  // The record's single-precision values.
  QCOMPARE(ui.m_wiSlopeRedSlider->value(), static_cast<double>(1.1f));
  // 1.3f is slightly below 1.3, so the slider position must be rounded: cutting off the fraction
  // would give 1299. The means of the globals are truncated instead.
  QCOMPARE(ui.m_wiSlopeBlueSlider->slider()->value(), 1300);
  QCOMPARE(ui.m_wiOffsetRedSlider->value(), static_cast<double>(-0.1f));
  QCOMPARE(ui.m_wiPowerBlueSlider->value(), static_cast<double>(1.2f));
  QCOMPARE(ui.m_wiASCSaturationSlider->value(), static_cast<double>(0.8f));
  // The record holds single precision. 1.2f differs from 1.2 by about 5e-8, so the tolerance is
  // wider than in the step comparisons.
  QVERIFY(qAbs(p.panel.m_slope.green - 1.2) < 1e-6);
  QVERIFY(qAbs(p.panel.m_dCDLSaturation - 0.8) < 1e-6);
  // Globals show the channels' mean; each value set is its slider's
  // double-click default.
  QVERIFY(qAbs(ui.m_wiSlopeGlobalSlider->spinBox()->value() - 1.2) < 1e-9);
  // (-100 + 0 + 50) / 3 steps, truncated toward zero.
  QVERIFY(qAbs(ui.m_wiOffsetGlobalSlider->spinBox()->value() - (-0.016)) < 1e-9);
  // Defaults are given in slider steps. They now come from the clip, 1.1 as 1100, and no longer
  // from the neutral 1000.
  QCOMPARE(ui.m_wiSlopeRedSlider->slider()->defaultValue(), 1100);
  QCOMPARE(ui.m_wiPowerRedSlider->slider()->defaultValue(), 900);
  QCOMPARE(ui.m_wiASCSaturationSlider->slider()->defaultValue(), 800);
  QCOMPARE(ui.m_wiSlopeGlobalSlider->slider()->defaultValue(), 1200);
  // Only that the holder hears of the reset is required; the exact number of signals is left open.
  QVERIFY(p.spy.changed.count() >= 1);
  // The record keeps the clip's values.
  QCOMPARE(meta.cdlSlope[0], 1.1f);
}

// With no holder the reset does not return to the recorded values: it overwrites the record itself
// with 800, 800 and 5500 and brings the widgets in line with it.
void OriginalTest::inputResetWithoutHolderIsNeutral() {
  OriginalPanel panel;
  const Ui_CParameterSetting& ui = panel.form();
  // Values other than the neutral ones, so that a reset which merely read the record back would
  // fail the checks below.
  panel.meta().iso = 1600;
  panel.meta().exposureIndex = 1600;
  panel.meta().kelvin = 3200;
  ui.m_sliderExposure->setValue(20);
  ui.m_wiTintSlider->setValue(0.5, false);
  ui.m_checkInput->click();

  panel.onBtnResetInput();
  QCOMPARE(panel.meta().iso, 800);
  QCOMPARE(panel.meta().exposureIndex, 800);
  QCOMPARE(panel.meta().kelvin, 5500);
  QVERIFY(panel.m_bInputOn);
  QCOMPARE(panel.m_dISOValue, 800.0);
  QCOMPARE(panel.m_nKelvin, 5500);
  QCOMPARE(panel.m_dTint, 0.0);
  QCOMPARE(ui.m_sliderExposure->value(), 10);
  // The slider's default moves along with its value, so a later double-click also returns to ISO
  // 800.
  QCOMPARE(ui.m_sliderExposure->defaultValue(), 10);
  QCOMPARE(ui.m_editISOShow->text(), QStringLiteral("800"));
  QCOMPARE(ui.m_editExposure->text(), QStringLiteral("800"));
  QCOMPARE(ui.m_editISOSlider->text(), QStringLiteral("0"));
  QCOMPARE(ui.m_wiKelvinSlider->slider()->value(), -54545);
  QCOMPARE(ui.m_wiKelvinSlider->slider()->defaultValue(), -54545);
  QCOMPARE(ui.m_wiTintSlider->value(), 0.0);
}

// A clip recording ISO 850 and EI 1000: the tab shows 800/800, the record
// keeps what the clip recorded and the recomputation uses it.
void OriginalTest::offScaleIsoKeepsTheRecordedValues() {
  OriginalPanel panel;
  Holder spy;
  Clip clip({{L"ISOSensitivity", L"850"}, {L"ExposureIndexOfPhotoMeter", L"1000"}, {L"WhiteBalance", L"4300"}});
  panel.slotCurrentClipChanged(clip.object.get(), &spy.holder);
  const Ui_CParameterSetting& ui = panel.form();
  QCOMPARE(panel.meta().iso, 850);
  QCOMPARE(panel.meta().exposureIndex, 1000);
  // 850 is not in the ISO table. Both fields fall back to 800, the exposure index too, although
  // 1000 is an entry of its own.
  QCOMPARE(ui.m_editISOShow->text(), QStringLiteral("800"));
  QCOMPARE(ui.m_editExposure->text(), QStringLiteral("800"));
  QCOMPARE(ui.m_sliderExposure->value(), 10);
  QCOMPARE(panel.m_dISOValue, 800.0);
  // The fallback concerns only ISO and exposure index; the clip's white balance is taken as
  // recorded.
  QCOMPARE(panel.m_nKelvin, 4300);
  QCOMPARE(ui.m_editColorSpaceSrc->text(), ui.m_comboColorSpace->itemText(0));
  // The recorded pair gives 1000 / 850 = 1.176. The pair shown, 800 and 800, would give 1, so this
  // tells which of the two the recomputation used.
  const float gain = 1000.0f / 850.0f;
  QVERIFY2(qAbs(spy.holder.currentParam().ict_gain0 - gain) < 1e-5,
           qPrintable(QString::number(spy.holder.currentParam().ict_gain0)));
  QVERIFY(qAbs(spy.holder.currentParam().ict_gain2 - gain) < 1e-5);

  // A clip on the scale shows its own values.
  Clip onScale({{L"ISOSensitivity", L"1600"}, {L"ExposureIndexOfPhotoMeter", L"3200"}});
  panel.slotCurrentClipChanged(onScale.object.get(), &spy.holder);
  QCOMPARE(ui.m_editISOShow->text(), QStringLiteral("1600"));
  QCOMPARE(ui.m_editExposure->text(), QStringLiteral("3200"));
  // The slider stands at the exposure index: 3200 is entry 16 and the clip's 1600 is entry 13.
  // Three thirds above the base reads as +1.
  QCOMPARE(ui.m_sliderExposure->value(), 16);
  QCOMPARE(ui.m_editISOSlider->text(), QStringLiteral("+1"));
  QCOMPARE(panel.m_dISOValue, 3200.0);
}

void OriginalTest::wheelOverTheExposureSliderIsLeftToThePanel() {
  // Written before the panel is made, so that the tab's setting is in place by the time the panel
  // reads it.
  writeSettings(home().documents(), "[ParameterSetting]\nOriginalTabShow=true\n");
  OriginalPanel panel;
  const Ui_CParameterSetting& ui = panel.form();
  QCOMPARE(ui.tabWidget->tabText(0), QStringLiteral("Original"));
  ui.tabWidget->show();
  panel.resize(420, 600);
  panel.show();
  // The wait has a limit, so a window that never appears fails the test instead of hanging it.
  QVERIFY(QTest::qWaitForWindowExposed(&panel, guitest::kWaitMs));

  // A wheel turn delivered to the slider: the panel's filter takes it
  // before the slider, and leaves it ignored, so that Qt hands a turn of
  // the user's wheel on to the enclosing scroll area.
  const QPointF centre = ui.m_sliderExposure->rect().center();
  // An angle of -120 is one notch of an ordinary wheel, enough to move a slider that handled it.
  QWheelEvent wheel(centre, ui.m_sliderExposure->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(ui.m_sliderExposure, &wheel);
  QVERIFY(!wheel.isAccepted());
  // Ignoring the event is not enough by itself: the slider and the stored ISO must also be
  // unmoved.
  QCOMPARE(ui.m_sliderExposure->value(), 10);
  QCOMPARE(panel.m_dISOValue, 800.0);
  // Other events and other objects pass the filter.
  QWheelEvent again(centre, centre, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  // A result of true means the filter has taken the event and the slider does not get it.
  QVERIFY(panel.eventFilter(ui.m_sliderExposure, &again));
  QEvent other(QEvent::MouseButtonDblClick);
  // Double-clicks have to reach the slider, since they return it to its default.
  QVERIFY(!panel.eventFilter(ui.m_sliderExposure, &other));
  // The filter looks at the target as well as the event type, so a wheel turn on another widget
  // goes through.
  QVERIFY(!panel.eventFilter(ui.m_wiTintSlider, &again));
  // The slider still moves by the keyboard.
  ui.m_sliderExposure->setFocus();
  QTest::keyClick(ui.m_sliderExposure, Qt::Key_Right);
  QCOMPARE(ui.m_sliderExposure->value(), 11);
}

}  // namespace

// The class is local to this source, so this function is the way for the test program to create
// it. The moc include below is needed because a class with Q_OBJECT is defined in a source file
// and not in a header.
std::unique_ptr<QObject> makeOriginalTest() { return std::make_unique<OriginalTest>(); }

#include "OriginalTest.moc"
