// The input settings section: the exposure offset (with the non-positive
// exposure mend), white balance moved onto the current clip by the
// engine's conversion, the LED-wall metadata switch, control-panel mode,
// truncation, enables by material colour and the change signals.
#include "SectionTests.h"

#include "CommonUi/customcontrols.h"
#include "CommonUi/screenhelpers.h"
#include "GuiShots.h"
#include "ParameterSetting/viewersettingwidget.h"
#include "Engine/cclipdatanotifier.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/exposurewidget.h"
#include "ParameterSetting/lutsettingwidget.h"
#include "ParameterSetting/parameterinputwidget.h"
#include "ParameterSetting/rgbwidget.h"
#include "CommonUi/valuecontrols.h"
#include "cmainwindow.h"
#include "cmasterflow.h"

#include <GuiMedia.h>

#include <fendrel/Host.h>
#include <fendrel/RawDevelopment.h>

#include <QCheckBox>
#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

namespace {

// A clip whose exposure equals its recorded exposure, so it starts with no offset. Both material
// names agree too, and isoBase stays 800 whatever exposure is asked for; tests overwrite just the
// fields they are about.
InputParam clipValues(int recordedExposure) {
  InputParam p;
  p.metaMaterial = QStringLiteral("RAW/V-QRL");
  p.materialColor = QStringLiteral("RAW/V-QRL");
  p.isoBase = 800;
  p.metaExposure = recordedExposure;
  p.exposure = recordedExposure;
  return p;
}

class InputSettingTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void exposureOffsetTable_data();
  void exposureOffsetTable();
  void whiteBalanceMovesOntoTheClip();
  void ledWallMetaIgnoresLoadedValues();
  void controlPanelModeKeepsLutAndColours();
  void getParamTruncates();
  void videoMaterialDisablesGrading();
  void setParamEmitsOnceAndOnlyOnChange();
  void resetKeepsModeMetaRestoresIt();
  void oneDLutsFollowTheToneCurves();
  void gainResetKeepsTinyGains();
  void ledWallMetaSwitchTakesRecordedValues();
  void sectionHeightsWithTheStyleSheet();

 protected:
  // The style sheet belongs to the application and the flow is a shared instance, so either would
  // carry over into later tests. The registered main window is a local of one test, hence the flow
  // must not keep its pointer.
  void tearDown() override {
    qApp->setStyleSheet(QString());
    if (CMasterFlow* flow = CMasterFlow::instance()) flow->setMainWindow(nullptr);
  }
};

// The targets fit a value one sixth of a stop under the wanted exposure, with the offset counted
// in third stops. For 800 on 800 that is 800 / 2^(1/6) = 712. For 1250 over 800 on a 500 clip it
// is 500 * 2^(2/3 - 1/6) = 707. In each row the expected step lies just above its target.
void InputSettingTest::exposureOffsetTable_data() {
  QTest::addColumn<int>("exposure");
  QTest::addColumn<int>("recorded");
  QTest::addColumn<int>("clip");
  QTest::addColumn<int>("target");
  QTest::addColumn<int>("step");
  QTest::newRow("same over same") << 800 << 800 << 800 << 712 << 800;
  QTest::newRow("two thirds over") << 1250 << 800 << 500 << 707 << 800;
  QTest::newRow("one stop over") << 1600 << 800 << 800 << 1425 << 1600;
  QTest::newRow("one stop under") << 400 << 800 << 800 << 356 << 400;
  // A set whose integers did not parse (0) or were stored negative keeps
  // the current clip's recorded step.
  QTest::newRow("recorded 0") << 800 << 0 << 800 << 712 << 800;
  QTest::newRow("recorded -1") << 800 << -1 << 800 << 712 << 800;
  QTest::newRow("exposure 0") << 0 << 800 << 500 << 445 << 500;
  // The quotient -800 / -1 is positive, so looking at the ratio alone would accept this row; each
  // value has to be checked for itself.
  QTest::newRow("both negative") << -800 << -1 << 800 << 712 << 800;
}

// Checks each row twice: first the bare target calculation, then the whole way through a widget
// that has a clip loaded and receives a set.
void InputSettingTest::exposureOffsetTable() {
  QFETCH(int, exposure);
  QFETCH(int, recorded);
  QFETCH(int, clip);
  QFETCH(int, target);
  QFETCH(int, step);
  QCOMPARE(ParameterInputWidget::exposureTarget(exposure, recorded, clip), target);
  ParameterInputWidget w;
  const InputParam current = clipValues(clip);
  // The clip has to be loaded before setParam, because the set's offset is applied to this clip's
  // recorded exposure.
  w.loadParam(&current, true);
  InputParam set = clipValues(800);
  set.exposure = exposure;
  set.metaExposure = recorded;
  w.setParam(set, 1);
  InputParam out;
  w.getParam(out);
  QCOMPARE(out.exposure, step);
  // The recorded exposure still comes from the clip; the one in the set serves just to work out
  // the offset.
  QCOMPARE(out.metaExposure, clip);
}

void InputSettingTest::whiteBalanceMovesOntoTheClip() {
  // Declared first so that it is destroyed last: the panel holds a raw development pointer
  // obtained from this engine's host.
  guimedia::Engine engine;
  QVERIFY(engine.ok());
  corvel::IRawDevelopment* raw = nullptr;
  QVERIFY(engine.host()->GetRawDevelopment(&raw) == corvel::rc::OK && raw != nullptr);
  sectiontest::RecordingPanel panel;
  panel.real = raw;

  ParameterInputWidget w;
  // Recorded and current white balance are equal, so any movement seen below comes from the loaded
  // set.
  InputParam current = clipValues(800);
  current.metaKelvin = 3200;
  current.kelvin = 3200;
  current.metaTint = 20;
  current.tint = 20;
  current.wbColorSpace = QStringLiteral("K90");
  w.loadParam(&current, true);

  struct Row {
    int recordedKelvin, kelvin, recordedTint, tint;
    int wantKelvin;
    double wantTint;
  };
  // Kelvin moves by an equal distance in reciprocal megakelvins: 5500 to 6500 is 181.8 to 153.8, a
  // shift of -28, and 3200 is 312.5, so 284.5 gives 3515. Tint adds up, 20 + 50 = 70, and the
  // slider shows a tenth of that, 7.0. The second row has no shift and must return to 3200, which
  // proves that the shift starts from the clip's recorded value and not from the 3515 left by the
  // first row.
  for (const Row& row : {Row{5500, 6500, 0, 50, 3515, 7.0}, Row{5500, 5500, 0, 0, 3200, 2.0}}) {
    InputParam set = clipValues(800);
    set.metaKelvin = row.recordedKelvin;
    set.kelvin = row.kelvin;
    set.metaTint = row.recordedTint;
    set.tint = row.tint;
    set.wbColorSpace = QStringLiteral("QG3RAW");  // the camera types do not change the result
    w.setParam(set, 1);
    QCOMPARE(qRound(w.m_wiKelvinSlider->value()), row.wantKelvin);
    QCOMPARE(w.m_wiTintSlider->value(), row.wantTint);
  }
  // Without an engine the white balance stays as shown.
  panel.withEngine = false;
  InputParam set = clipValues(800);
  set.kelvin = 9000;
  w.setParam(set, 1);
  // 3200 is what the last row left on the slider; the set's 9000 must not get through unconverted.
  QCOMPARE(qRound(w.m_wiKelvinSlider->value()), 3200);
}

void InputSettingTest::ledWallMetaIgnoresLoadedValues() {
  ParameterInputWidget w;
  InputParam current = clipValues(800);
  current.vpMetaCheck = true;
  current.metaVpCheck = true;
  current.metaVpKelvin = 4300;
  current.metaVpBlend = 40;
  w.loadParam(&current, true);
  QVERIFY(w.m_checkVP->isChecked());
  // While the metadata switch is on, the clip's recorded mode decides, so the user can't change
  // the mode box.
  QVERIFY(!w.m_checkVP->isEnabled());

  InputParam set = clipValues(800);
  set.vpCheck = false;
  set.vpMetaCheck = false;
  set.vpKelvin = 9000;
  set.vpBlend = 10;
  // Every LED-wall value in the set differs from the clip's, so any that leaked through would show
  // in the checks below.
  w.setParam(set, 1);
  QVERIFY(w.m_checkVP->isChecked());
  QCOMPARE(qRound(w.m_wiWallKelvinSlider->value()), 4300);
  QCOMPARE(qRound(w.m_wiLightBlendSlider->value()), 40);
  QVERIFY(w.m_checkVPMeta->isChecked());  // the metadata switch keeps its state

  // With the switch off the loaded values apply.
  current.vpMetaCheck = false;
  // Turning the switch off takes a fresh load of the clip, since setParam has just been shown to
  // leave that switch alone.
  w.loadParam(&current, true);
  set.vpCheck = true;
  w.setParam(set, 1);
  QCOMPARE(qRound(w.m_wiWallKelvinSlider->value()), 9000);
  QCOMPARE(qRound(w.m_wiLightBlendSlider->value()), 10);
  QVERIFY(w.m_wiWallKelvinSlider->isEnabled());
}

void InputSettingTest::controlPanelModeKeepsLutAndColours() {
  ParameterInputWidget w;
  InputParam current = clipValues(800);
  current.lut.workSpace = QStringLiteral("Q-Gamut3/Q-Log3");
  w.loadParam(&current, true);
  InputParam before;
  w.getParam(before);

  InputParam set = clipValues(800);
  set.metaMaterial = QStringLiteral("Rec709");
  set.materialColor = QStringLiteral("Rec709");
  set.materialColorSelection = QStringLiteral("Rec2020");
  set.lut.workSpace = QStringLiteral("Custom");
  set.lut.lutColor = QStringLiteral("P3DCI");
  set.exposure = 1600;
  set.linearGain[0] = 0.5;
  // Mode 2 is the control-panel case. It drops the set's LUT and material fields but still takes
  // the colour selection, exposure and gains. The exposure is one stop over the recorded 800, and
  // on a clip recorded at 800 that gives 1600.
  w.setParam(set, 2);
  InputParam after;
  w.getParam(after);
  QCOMPARE(after.lut.workSpace, before.lut.workSpace);
  QCOMPARE(after.lut.lutColor, before.lut.lutColor);
  QCOMPARE(after.metaMaterial, before.metaMaterial);
  QCOMPARE(after.materialColor, before.materialColor);
  QCOMPARE(after.materialColorSelection, QStringLiteral("Rec2020"));
  QCOMPARE(after.exposure, 1600);
  QCOMPARE(after.linearGain[0], 0.5);
}

// Fractions are cut toward zero, not rounded: tint 0.79 is 7.9 in stored units and becomes 7, and
// -12.7 becomes -12 where rounding down would give -13.
void InputSettingTest::getParamTruncates() {
  ParameterInputWidget w;
  w.m_wiTintSlider->setValue(0.79, false);
  w.m_wiKelvinSlider->setValue(3514.9, false);
  w.m_wiSharpSlider->setValue(-12.7, false);
  InputParam out;
  w.getParam(out);
  QCOMPARE(out.tint, 7);
  QCOMPARE(out.kelvin, 3514);
  QCOMPARE(out.sharpness, -12);
}

void InputSettingTest::videoMaterialDisablesGrading() {
  CMasterFlow* flow = CMasterFlow::createInstance();
  CMainWindow window;
  // The flow keeps this pointer to a local window until tearDown clears it.
  flow->setMainWindow(&window);
  ParameterInputWidget w;
  InputParam current = clipValues(800);
  current.metaMaterial = QStringLiteral("Rec709");
  current.materialColor = QStringLiteral("Rec709");
  current.vpMetaCheck = false;
  current.vpCheck = true;
  // The spy is connected before the load because the load's own signal is part of the expected
  // count.
  QSignalSpy changes(&w, &ParameterInputWidget::sigNotifyDataChange);
  w.loadParam(&current, true);
  w.setMaterialColor(QStringLiteral("Rec709"), false);
  QCOMPARE(changes.size(), 2);  // the load and the colour choice, once each
  // A braced list in a range-for must hold a single pointer type, which is why the buttons, check
  // box and LUT section are cast to QWidget*.
  for (QWidget* off : {w.m_wiCircleBox, w.m_wiRGB_1, static_cast<QWidget*>(w.m_btnResetCircle), w.m_wiKelvin,
                       w.m_wiTint, w.m_wiSharp, static_cast<QWidget*>(w.m_wiLUT), static_cast<QWidget*>(w.m_checkInput)})
    QVERIFY2(!off->isEnabled(), qPrintable(off->objectName()));
  // The mode switch follows only the metadata switch.
  QVERIFY(w.m_checkVP->isEnabled());
  // The wall controls stay usable because vpCheck is on and the metadata switch is off; the video
  // material has no say here.
  QVERIFY(w.m_wiWallKelvinSlider->isEnabled());

  w.setMaterialColor(QStringLiteral("Q-Gamut3/Q-Log3"), false);
  for (QWidget* on : {w.m_wiCircleBox, w.m_wiKelvin, static_cast<QWidget*>(w.m_wiLUT)}) QVERIFY(on->isEnabled());
}

void InputSettingTest::setParamEmitsOnceAndOnlyOnChange() {
  sectiontest::RecordingPanel panel;
  // The fake engine answers with these fixed values, so converting a second time gives the same
  // white balance and can't cause a change by itself.
  panel.engine.convertedKelvin = 6000;
  panel.engine.convertedTint = 30;
  ParameterInputWidget w;
  const InputParam current = clipValues(800);
  w.loadParam(&current, true);
  w.setParam(current, 1);  // the fake's white balance lands once
  // Connected after the first setParam, so the signal from the converted white balance landing is
  // not counted.
  QSignalSpy changes(&w, &ParameterInputWidget::sigNotifyDataChange);
  InputParam same;
  w.getParam(same);
  w.setParam(same, 1);
  QCOMPARE(changes.size(), 0);

  InputParam other = same;
  other.exposure = 1600;
  other.linearGain[1] = -0.25;
  other.sharpness = 40;
  other.lut.workSpace = QStringLiteral("Custom");
  // Exposure, gain, sharpness and LUT work space all change in this one call, yet listeners must
  // hear of it once.
  w.setParam(other, 1);
  QCOMPARE(changes.size(), 1);
  InputParam out;
  w.getParam(out);
  QCOMPARE(out.sharpness, 40);
  QCOMPARE(out.linearGain[1], -0.25);
  QCOMPARE(out.lut.workSpace, QStringLiteral("Custom"));
  QCOMPARE(out.kelvin, 6000);
  QCOMPARE(out.tint, 30);
}

void InputSettingTest::resetKeepsModeMetaRestoresIt() {
  ParameterInputWidget w;
  InputParam current = clipValues(800);
  current.metaVpCheck = true;
  current.vpMetaCheck = false;
  current.vpCheck = false;
  current.metaKelvin = 4000;
  current.kelvin = 4000;
  w.loadParam(&current, true);
  QSignalSpy changes(&w, &ParameterInputWidget::sigNotifyDataChange);
  QSignalSpy meta(&w, &ParameterInputWidget::sigResetMLutUI);
  w.m_wiKelvinSlider->setValue(7000, false);
  w.m_wiRGB->redSlider()->setValue(0.5, false);
  // How many signals the two edits send is left open; later checks count from this number.
  const int afterEdits = changes.size();
  QVERIFY(afterEdits >= 1);

  w.onBtnResetInput();
  QCOMPARE(changes.size(), afterEdits + 1);
  QCOMPARE(qRound(w.m_wiKelvinSlider->value()), 4000);
  QVERIFY(!w.m_checkVP->isChecked());  // Reset keeps the mode switch
  QCOMPARE(meta.size(), 0);

  // The gain reset with nothing changed says nothing.
  w.onBtnResetCircle();
  // onBtnResetInput has already cleared the red gain of 0.5, so the gain reset finds nothing left
  // to do.
  QCOMPARE(changes.size(), afterEdits + 1);

  w.onBtnMeta();
  QVERIFY(w.m_checkVP->isChecked());  // Meta takes the recorded mode
  QCOMPARE(meta.size(), 1);
  // An upper limit only: taking the recorded values may send one signal at most, however many
  // controls move.
  QVERIFY(changes.size() <= afterEdits + 2);
}

// Gains below a small magnitude are left as they are: 1e-7 survives while 2e-6 is cleared, so the
// limit lies between them. The -0.3 shows that size counts and not sign.
void InputSettingTest::gainResetKeepsTinyGains() {
  ParameterInputWidget w;
  InputParam current = clipValues(800);
  current.linearGain[0] = 1e-7;
  current.linearGain[1] = -0.3;
  current.linearGain[2] = 2e-6;
  w.loadParam(&current, true);
  QSignalSpy changes(&w, &ParameterInputWidget::sigNotifyDataChange);
  w.onBtnResetCircle();
  QCOMPARE(w.ownValues().linearGain[0], 1e-7);
  QCOMPARE(w.ownValues().linearGain[1], 0.0);
  QCOMPARE(w.ownValues().linearGain[2], 0.0);
  QCOMPARE(changes.size(), 1);
  InputParam out;
  w.getParam(out);
  QCOMPARE(out.linearGain[1], 0.0);
}

void InputSettingTest::oneDLutsFollowTheToneCurves() {
  ParameterInputWidget w;
  QComboBox* tones = w.m_wiLUT->m_comboLUT;
  const int base = tones->count();
  lutListRecord lists;
  lists.lists[lutListRecord::User1D] = QStringList{"oct1d", "user1d"};
  w.setLutLists(lists);
  // Two LUT names plus one separator. A combo box counts a separator as an item with empty text,
  // so the first 1D LUT sits at base + 1, and code that works with indexes has to allow for it.
  QCOMPARE(tones->count(), base + 3);
  QVERIFY(tones->itemText(base).isEmpty());
  QCOMPARE(tones->itemText(base + 1), QStringLiteral("oct1d"));
  QCOMPARE(tones->itemText(base + 2), QStringLiteral("user1d"));
  // No 1D LUTs: no separator.
  ParameterInputWidget bare;
  const int bareCount = bare.m_wiLUT->m_comboLUT->count();
  bare.setLutLists(lutListRecord{});
  QCOMPARE(bare.m_wiLUT->m_comboLUT->count(), bareCount);
}

void InputSettingTest::ledWallMetaSwitchTakesRecordedValues() {
  ParameterInputWidget w;
  InputParam current = clipValues(800);
  current.vpMetaCheck = false;
  current.vpCheck = false;
  // Differs from the recorded 4300, so the slider can show 4300 only if the switch really took the
  // recorded value.
  current.vpKelvin = 9000;
  current.metaVpCheck = true;
  current.metaVpKelvin = 4300;
  current.metaVpBlend = 40;
  w.loadParam(&current, true);
  QVERIFY(!w.m_checkVP->isChecked());
  QSignalSpy changes(&w, &ParameterInputWidget::sigNotifyDataChange);
  w.m_checkVPMeta->click();
  // One click changes the mode, the wall kelvin and the blend, but must be reported as a single
  // change.
  QCOMPARE(changes.size(), 1);
  QVERIFY(w.m_checkVP->isChecked());
  QVERIFY(!w.m_checkVP->isEnabled());
  QCOMPARE(qRound(w.m_wiWallKelvinSlider->value()), 4300);
  QCOMPARE(qRound(w.m_wiLightBlendSlider->value()), 40);
  InputParam out;
  w.getParam(out);
  QCOMPARE(out.vpMetaCheck, true);
  QCOMPARE(out.vpKelvin, 4300);
  // Off again: the mode switch can be used, the wall controls follow it.
  w.m_checkVPMeta->click();
  QVERIFY(w.m_checkVP->isEnabled());
  QVERIFY(w.m_wiWallKelvinSlider->isEnabled());
  // The mode is still checked from the recorded values, so this click turns it off and the wall
  // controls go with it. click() does nothing on a disabled button, so the total of three signals
  // also depends on the box being usable again.
  w.m_checkVP->click();
  QVERIFY(!w.m_wiWallKelvinSlider->isEnabled());
  QCOMPARE(changes.size(), 3);
}

// Pins the pixel heights of both sections under the application's style sheet; a change to the
// sheet or to a row's layout has to be matched here.
void InputSettingTest::sectionHeightsWithTheStyleSheet() {
  qApp->setStyleSheet(commonui::applicationStyleSheet());
  ParameterInputWidget input;
  ViewerSettingWidget viewer;
  viewer.setCinemaMode(true);
  const QImage inputShot = guitest::grabShot(&input, QStringLiteral("input"));
  const QImage viewerShot = guitest::grabShot(&viewer, QStringLiteral("viewer"));
  QCOMPARE(inputShot.height(), 1040);
  QCOMPARE(viewerShot.height(), 225);
  QCOMPARE(input.m_wiInputTitle->height(), 25);
  QCOMPARE(input.m_wiExposure->height(), 144);
  QCOMPARE(input.m_wiLUT->height(), 387);
  QCOMPARE(input.m_wiLUT->m_wiLUT->height(), 339);
  QCOMPARE(input.m_wiVPMode->height(), 72);
  QCOMPARE(viewer.m_wiViewerTitle->height(), 25);
  // The rows stack in their order: the LUT section follows sharpness.
  QCOMPARE(input.m_wiLUT->mapTo(&input, QPoint(0, 0)).y(),
           input.m_wiSharp->mapTo(&input, QPoint(0, 0)).y() + input.m_wiSharp->height());
  // 387 is the LUT section's height checked above and 1040 that of the whole input section, so the
  // LUT section must end inside it and not be cut off.
  QVERIFY(input.m_wiLUT->mapTo(&input, QPoint(0, 0)).y() + 387 <= 1040);
}

}  // namespace

// The class is in an unnamed namespace and can't be named from other source files, so this factory
// is how a runner gets hold of it.
std::unique_ptr<QObject> makeInputSettingTest() { return std::make_unique<InputSettingTest>(); }

#include "InputSettingTest.moc"
