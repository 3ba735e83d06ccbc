/*
 * Checks how the grading panel looks before any user input: names, sizes, combo entries, slider
 * ranges and tabs. Some tests set up the generated form on a bare widget, others build the whole
 * panel, and the two differ on purpose, since the panel changes some of what the form leaves
 * behind. The settings file decides whether the Original page is among the tabs, so a test that
 * depends on it writes the file before it constructs the panel.
 */
#include "PanelTests.h"

#include "CommonUi/customcontrols.h"
#include "ParameterSetting/ccurveadjustment.h"
#include "ParameterSetting/cparametersettingform.h"
#include "CommonUi/valuecontrols.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionSlider>

using namespace paneltest;

namespace {

class FormTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void panelName();
  void sections_data();
  void sections();
  void formStartState();
  void comboEntries();
  void valueWidgets_data();
  void valueWidgets();
  void exposureSlider();
  void kelvinPositions();
  void startState();
  void tabs_data();
  void tabs();
};

// Returns the entries in index order, so a comparison also catches entries that are present but in
// the wrong place.
QStringList comboTexts(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}

// setupUi names its host only if the host has no name yet; a name given beforehand has to survive.
void FormTest::panelName() {
  QWidget unnamed;
  Ui_CParameterSetting a;
  a.setupUi(&unnamed);
  QCOMPARE(unnamed.objectName(), QString("CParameterSetting"));
  QCOMPARE(unnamed.windowTitle(), QString("CParameterSetting"));
  QCOMPARE(unnamed.minimumSize(), QSize(358, 339));
  QWidget named;
  named.setObjectName("mine");
  Ui_CParameterSetting b;
  b.setupUi(&named);
  QCOMPARE(named.objectName(), QString("mine"));
}

void FormTest::sections_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<int>("height");
  QTest::newRow("input") << "m_wiInput" << "CInputControl" << 204;
  // The height is the sum of its parts: 108 + 132 + 372 + 412 = 1024 for the image, RGB, lift and
  // ASC sections, which leaves 25 for the title.
  QTest::newRow("look") << "m_wiLook" << "QWidget" << 1049;
  QTest::newRow("image") << "m_wiImage" << "QWidget" << 108;
  QTest::newRow("rgb") << "m_wiRGB" << "QWidget" << 132;
  QTest::newRow("lift") << "m_wiLift" << "QWidget" << 372;
  QTest::newRow("asc") << "m_wiASC" << "QWidget" << 412;
  QTest::newRow("viewer") << "m_wiViewerSetting" << "QWidget" << 108;
  QTest::newRow("panel title") << "m_wiParamControlTitle" << "CListTitle" << 25;
  QTest::newRow("asc title check") << "m_wiASCTitleCheck" << "QWidget" << 25;
  QTest::newRow("kelvin row") << "m_wiKelvin" << "QWidget" << 24;
  QTest::newRow("gamma header") << "m_wiGammaFlag" << "QWidget" << 12;
  QTest::newRow("input bottom") << "m_wiInputSpaceBtm" << "QWidget" << 6;
  QTest::newRow("offset top") << "m_wiOffsetTop" << "QWidget" << 6;
  QTest::newRow("cdl saturation") << "m_wiASCSaturationSlider" << "SmallWidget" << 24;
}

void FormTest::sections() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(int, height);
  TestPanel panel;
  // The Original page's own widgets (the cinema tab has names of its own).
  auto* widget = panel.form().Original->findChild<QWidget*>(name);
  QVERIFY2(widget != nullptr, qPrintable(name));
  QCOMPARE(QString(widget->metaObject()->className()), kind);
  // Equal minimum and maximum make the height fixed, so a layout can neither stretch nor squeeze
  // the section.
  QCOMPARE(widget->minimumHeight(), height);
  QCOMPARE(widget->maximumHeight(), height);
}

void FormTest::formStartState() {
  // The form alone: page 0, the Viewer check box unchecked, the slider and
  // value edits as the form leaves them; the ASC-CDL section 2 px shorter
  // than its content.
  QWidget host;
  Ui_CParameterSetting ui;
  ui.setupUi(&host);
  QCOMPARE(ui.tabWidget->count(), 3);
  QCOMPARE(ui.tabWidget->currentIndex(), 0);
  QCOMPARE(ui.tabWidget->tabText(0), QString("Original"));
  QCOMPARE(ui.tabWidget->tabText(1), QString("Look Control"));
  QCOMPARE(ui.tabWidget->tabText(2), QString("User Look"));
  QVERIFY(!ui.m_checkViewer->isChecked());
  for (QCheckBox* check :
       {ui.m_checkInput, ui.m_checkLookControl, ui.m_checkImage, ui.m_checkRGB, ui.m_checkLift, ui.m_checkASC})
    QVERIFY2(check->isChecked(), qPrintable(check->objectName()));
  // The panel raises this maximum to 26, see exposureSlider, and also checks the Viewer box, see
  // startState.
  QCOMPARE(ui.m_sliderExposure->maximum(), 21);
  QCOMPARE(ui.m_sliderExposure->value(), 10);
  QCOMPARE(ui.m_editISOShow->text(), QString("800"));
  QCOMPARE(ui.m_editISOSlider->text(), QString("0.0"));
  QCOMPARE(ui.m_editExposure->text(), QString("800"));
  int content = 0;
  // The children of a widget can include its layout, which has no height of its own to add; the
  // cast leaves out whatever is not a widget.
  for (QObject* child : ui.m_wiASC->children())
    if (auto* w = qobject_cast<QWidget*>(child)) content += w->minimumHeight();
  QCOMPARE(content, 414);
  int look = 0;
  // The cast gives the list a single element type, because the title is of a class of its own.
  for (QWidget* w : {static_cast<QWidget*>(ui.m_wiLookTitle), ui.m_wiImage, ui.m_wiRGB, ui.m_wiLift, ui.m_wiASC})
    look += w->minimumHeight();
  QCOMPARE(look, ui.m_wiLook->minimumHeight());
  QVERIFY(!ui.m_btnLoadASC->isFlat());
  QCOMPARE(ui.m_btnParamControlList->minimumSize(), QSize(22, 22));
  QCOMPARE(ui.m_btnInputList->minimumSize(), QSize(10, 22));
  QCOMPARE(ui.m_btnUpdateViewer->minimumSize(), QSize(55, 20));
  QCOMPARE(ui.m_btnUpdateViewer->text(), QString("Update"));
  QCOMPARE(ui.m_checkInput->layoutDirection(), Qt::RightToLeft);
  QCOMPARE(ui.m_wiASCTitleCheck->parentWidget(), static_cast<QWidget*>(ui.m_wiASCTitle));
  QCOMPARE(ui.m_checkASC->parentWidget(), ui.m_wiASCTitleCheck);
}

void FormTest::comboEntries() {
  TestPanel panel;
  const Ui_CParameterSetting& ui = panel.form();
  QCOMPARE(comboTexts(ui.m_comboViewMatrix), QStringList({"REC709", "Q-Gamut", "ACES"}));
  QCOMPARE(comboTexts(ui.m_comboMlut),
           QStringList({"REC709", "709(800)", "QD8009G40", "QD8009G33", "Q-Log2", "Gamma2.2", "Gamma2.4"}));
  QCOMPARE(ui.m_comboAcesOdt->count(), 0);
  QCOMPARE(comboTexts(ui.m_comboColorSpace), QStringList({"Q-Gamut/Linear", "Q-Gamut/Q-Log2", "ACES"}));
  for (QComboBox* combo : {static_cast<QComboBox*>(ui.m_comboColorSpace), static_cast<QComboBox*>(ui.m_comboMlut),
                           static_cast<QComboBox*>(ui.m_comboViewMatrix)})
    QCOMPARE(combo->currentIndex(), 0);
  // An empty combo box has no current entry, which Qt reports as -1 and not as 0.
  QCOMPARE(ui.m_comboAcesOdt->currentIndex(), -1);
  QVERIFY(!ui.m_comboAcesOdt->isEnabled());
}

void FormTest::valueWidgets_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("decimals");
  // Colour codes as the sliders carry them: the red rows have 2, the blue ones 3 and the green
  // ones 4.
  QTest::addColumn<int>("colour");
  QTest::addColumn<int>("position");  // the slider's default position
  QTest::newRow("kelvin") << "m_wiKelvinSlider" << 0 << 5 << -54545;
  QTest::newRow("tint") << "m_wiTintSlider" << 2 << 6 << 0;
  QTest::newRow("brightness") << "m_wiBrightnessSlider" << 1 << 1 << 0;
  // Apart from Kelvin, a default that is not zero follows the decimals: 100 with two decimals,
  // 1000 with three.
  QTest::newRow("saturation") << "m_wiSaturationSlider" << 2 << 1 << 100;
  QTest::newRow("rgb red") << "m_wiRGBRedSlider" << 2 << 2 << 100;
  QTest::newRow("rgb green") << "m_wiRGBGreenSlider" << 2 << 4 << 100;
  QTest::newRow("rgb blue") << "m_wiRGBBlueSlider" << 2 << 3 << 100;
  QTest::newRow("lift global") << "m_wiLiftGlobalSlider" << 2 << 1 << 0;
  QTest::newRow("gain blue") << "m_wiGainBlueSlider" << 2 << 3 << 100;
  QTest::newRow("gamma green") << "m_wiGammaGreenSlider" << 2 << 4 << 100;
  QTest::newRow("slope red") << "m_wiSlopeRedSlider" << 3 << 2 << 1000;
  QTest::newRow("offset green") << "m_wiOffsetGreenSlider" << 3 << 4 << 0;
  QTest::newRow("power blue") << "m_wiPowerBlueSlider" << 3 << 3 << 1000;
  QTest::newRow("cdl saturation") << "m_wiASCSaturationSlider" << 3 << 1 << 1000;
}

void FormTest::valueWidgets() {
  QFETCH(QString, name);
  QFETCH(int, decimals);
  QFETCH(int, colour);
  QFETCH(int, position);
  TestPanel panel;
  auto* widget = panel.form().Original->findChild<SmallWidget*>(name);
  QVERIFY(widget != nullptr);
  QCOMPARE(widget->spinBox()->decimals(), decimals);
  // The colour code is stored in the slider's tick interval, so changing that interval changes the
  // colour and not just the tick spacing.
  QCOMPARE(widget->slider()->tickInterval(), colour);
  QCOMPARE(widget->slider()->value(), position);
  // The value and the stored default are separate; a slider could start at the right position and
  // still return to a wrong one.
  QCOMPARE(widget->slider()->defaultValue(), position);
}

void FormTest::exposureSlider() {
  // Without this setting the Original page is not among the tabs, and the slider on it could not
  // become visible for the double-click below.
  writeSettings(home().documents(), "[ParameterSetting]\nOriginalTabShow=true\n");
  TestPanel panel;
  CSettingSlider* slider = panel.form().m_sliderExposure;
  QCOMPARE(slider->minimum(), 0);
  QCOMPARE(slider->maximum(), 26);
  QCOMPARE(slider->value(), 10);
  QCOMPARE(slider->tickInterval(), 1);
  QVERIFY(slider->hasDefault());
  // The two value edits are hidden: the Input section draws their texts.
  QVERIFY(panel.form().m_editISOShow->isHidden());
  QVERIFY(panel.form().m_editExposure->isHidden());
  // A double-click on the handle, wherever it stands, returns it to 10.
  panel.form().tabWidget->show();
  panel.resize(900, 1000);
  panel.show();
  QVERIFY(QTest::qWaitForWindowExposed(&panel, guitest::kWaitMs));
  QVERIFY(slider->isVisible());
  // Moves the handle off the default; at 10 the test would pass even if the double-click did
  // nothing.
  slider->setValue(3);
  // The slider's own option set-up is protected in Qt, so the option is filled by hand. Range and
  // position must match the slider, or the computed rectangle would miss the handle at position 3
  // of 0 to 26.
  QStyleOptionSlider opt;
  opt.initFrom(slider);
  opt.minimum = slider->minimum();
  opt.maximum = slider->maximum();
  opt.sliderPosition = slider->value();
  opt.sliderValue = slider->value();
  opt.orientation = Qt::Horizontal;
  const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, slider);
  QTest::mouseDClick(slider, Qt::LeftButton, Qt::NoModifier, handle.center());
  QCOMPARE(slider->value(), 10);
}

void FormTest::kelvinPositions() {
  TestPanel panel;
  SmallWidget* kelvin = panel.form().m_wiKelvinSlider;
  // Positions are negative throughout, so the one with the larger magnitude is the minimum, and
  // the default of -54545 lies between the two ends.
  QCOMPARE(kelvin->slider()->minimum(), -150000);
  QCOMPARE(kelvin->slider()->maximum(), -20000);
  QCOMPARE(kelvin->slider()->value(), -54545);
  QVERIFY(kelvin->isKelvinMode());
  QVERIFY(!kelvin->isHundredMinusMode());
}

void FormTest::startState() {
  TestPanel panel;
  const Ui_CParameterSetting& ui = panel.form();
  QVERIFY(ui.tabWidget->isHidden());
  QVERIFY(!panel.isUpdating());
  // Unlike in the bare form, the Viewer box is checked here as well.
  for (QCheckBox* check : {ui.m_checkInput, ui.m_checkLookControl, ui.m_checkImage, ui.m_checkRGB, ui.m_checkLift,
                           ui.m_checkASC, ui.m_checkViewer})
    QVERIFY2(check->isChecked(), qPrintable(check->objectName()));
  QVERIFY(ui.m_btnUpdateViewer->isHidden());
  QVERIFY(ui.m_btnLoadASC->isEnabled());
  QVERIFY(ui.m_wiASCSlopeGlobal->isEnabled());
  QCOMPARE(ui.m_editISOSlider->text(), QString("0.0"));
}

void FormTest::tabs_data() {
  QTest::addColumn<QByteArray>("ini");
  QTest::addColumn<QStringList>("texts");
  // An unset option has to behave like false: two tabs, without the Original page.
  QTest::newRow("unset") << QByteArray() << QStringList({"Standard Control", "Advanced Control"});
  QTest::newRow("false") << QByteArray("[ParameterSetting]\nOriginalTabShow=false\n")
                         << QStringList({"Standard Control", "Advanced Control"});
  QTest::newRow("true") << QByteArray("[ParameterSetting]\nOriginalTabShow=true\n")
                        << QStringList({"Original", "Standard Control", "Advanced Control"});
}

void FormTest::tabs() {
  QFETCH(QByteArray, ini);
  QFETCH(QStringList, texts);
  // The empty row writes no file at all, so it covers a missing settings file and not an empty
  // one.
  if (!ini.isEmpty()) writeSettings(home().documents(), ini);
  TestPanel panel;
  QTabWidget* tabs = panel.form().tabWidget;
  QStringList shown;
  for (int i = 0; i < tabs->count(); ++i) shown << tabs->tabText(i);
  QCOMPARE(shown, texts);
  QCOMPARE(tabs->currentIndex(), 0);
  // Without the Original page its controls still exist and are configured.
  QCOMPARE(panel.form().m_wiGainRedSlider->slider()->tickInterval(), 2);
}

}  // namespace

std::unique_ptr<QObject> makeFormTest() { return std::make_unique<FormTest>(); }

#include "FormTest.moc"
