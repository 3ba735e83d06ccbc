/*
 * Builds the input section of the grading panel and moves its values between the controls, the
 * record m_param and the callers. An edit in a control ends in sigNotifyDataChange, which carries
 * no values, so a listener has to fetch them with getParam. loadParam takes in a clip's own
 * values, while setParam applies a set graded elsewhere and carries its exposure and white balance
 * over as offsets. Bulk changes close the gate m_notifyEnabled, put its former state back at the
 * end, and then decide by a before/after comparison or by m_modified whether to signal.
 */
#include "ParameterSetting/parameterinputwidget.h"

#include "CommonUi/customcontrols.h"
#include "ParameterSetting/circle.h"
#include "ParameterSetting/exposurewidget.h"
#include "ParameterSetting/igradingpanel.h"
#include "ParameterSetting/lutsettingwidget.h"
#include "ParameterSetting/rgbwidget.h"
#include "CommonUi/valuecontrols.h"

#include <fendrel/RawDevelopment.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Heights of the section's parts. The blocks that fold (the body under the
// title, the gain block, the LED-wall block) have fixed heights from the
// start: a fold takes a block's height as it is, and a block laid out only
// once it is shown would still have Qt's default height when the stored
// fold states are applied at start-up. The gain block's parts take one
// pixel more than its nominal 320; the empty spacer at the end gives it
// back, so the body keeps 1005 and the section 1030 under the cinema tab.
constexpr int kTitleHeight = 25;
// ExposureWidget gets this as a fixed height; it is the first summand of kBodyHeight.
constexpr int kExposureHeight = 144;
constexpr int kWheelBoxHeight = 200;
constexpr int kGainRowsHeight = 96;
// 25 + 200 + 96 = 321, the one pixel over 320 mentioned above.
constexpr int kGainBlockHeight = kTitleHeight + kWheelBoxHeight + kGainRowsHeight;
constexpr int kRowHeight = 24;
// Three rows: the title row with the two check boxes, then wall Kelvin and light blend.
constexpr int kWallBlockHeight = 3 * kRowHeight;
// This value enters the sum but is not set on m_wiLUT here. If the LUT widget's own height
// changes, change this number too, or the body will be too short or leave a gap.
constexpr int kLutHeight = 387;
constexpr int kSpacerHeight = 9;
// In layout order: 144 + 321 + 48 (Kelvin and Tint) + 72 + 24 (Sharpness) + 387 + 9 = 1005. A row
// added to the body needs its own summand here, and the static_assert then stops the build until
// the expected total is revised as well.
constexpr int kBodyHeight = kExposureHeight + kGainBlockHeight + 2 * kRowHeight + kWallBlockHeight + kRowHeight +
                            kLutHeight + kSpacerHeight;
static_assert(kBodyHeight == 1005);

// A control's value as the stored integer: truncated toward zero, kept in
// the int range.
std::int32_t truncated(double v) {
  // Clamping does not catch NaN, and casting it to an integer is undefined, so NaN and infinities
  // become 0 first.
  if (!std::isfinite(v)) return 0;
  const double t = std::trunc(v);
  // The clamp works on doubles and comes before the cast, because casting an out-of-range double
  // is undefined. 12.9 gives 12 and -12.9 gives -12.
  return static_cast<std::int32_t>(std::clamp(t, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                              static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

// Decides whether a bulk change is signalled. Both sides come from getParam, so exact comparison
// of the gains is fine: an untouched control returns the same double twice. A field added to
// InputParam must be added here too, or a change in that field alone goes unnoticed by setParam
// and loadParam.
bool sameInput(const InputParam& a, const InputParam& b) {
  return a.checkInput == b.checkInput && a.metaMaterial == b.metaMaterial &&
         a.materialColorSelection == b.materialColorSelection && a.materialColor == b.materialColor &&
         a.inputDataRange == b.inputDataRange && a.inputInvOotf == b.inputInvOotf && a.isoBase == b.isoBase &&
         a.metaExposure == b.metaExposure && a.exposure == b.exposure && a.linearGain[0] == b.linearGain[0] &&
         a.linearGain[1] == b.linearGain[1] && a.linearGain[2] == b.linearGain[2] && a.metaKelvin == b.metaKelvin &&
         a.kelvin == b.kelvin && a.metaTint == b.metaTint && a.tint == b.tint && a.vpCheck == b.vpCheck &&
         a.vpMetaCheck == b.vpMetaCheck && a.metaVpCheck == b.metaVpCheck && a.vpKelvin == b.vpKelvin &&
         a.metaVpKelvin == b.metaVpKelvin && a.vpBlend == b.vpBlend && a.metaVpBlend == b.metaVpBlend &&
         a.sharpness == b.sharpness && a.wbColorSpace == b.wbColorSpace && sameLutParam(a.lut, b.lut);
}

// Builds one label-and-slider row of kRowHeight. The label and the control come back through the
// reference arguments; the row itself is returned without being placed, so the caller has to add
// it to a layout. The parent owns the row, and the row owns both children.
QWidget* valueRow(QWidget* parent, const char* rowName, QLabel*& label, const char* labelName, const QString& text,
                  int labelWidth, SmallWidget*& control, const char* controlName) {
  auto* row = new QWidget(parent);
  row->setObjectName(QString::fromLatin1(rowName));
  row->setFixedHeight(kRowHeight);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 0, 4, 0);
  layout->setSpacing(0);
  label = new QLabel(text, row);
  label->setObjectName(QString::fromLatin1(labelName));
  label->setFixedWidth(labelWidth);
  control = new SmallWidget(row);
  control->setObjectName(QString::fromLatin1(controlName));
  layout->addWidget(label);
  // The stretch gives the slider whatever width the fixed label leaves.
  layout->addWidget(control, 1);
  return row;
}

}  // namespace

// Expresses the set's exposure as a whole number of third stops from its own recording, then
// applies that number to the current clip. Example: 1600 over a recorded 800 is n = 3; on a clip
// recorded at 400 the result is 400 * 2^(2.5/3) = 712.7, truncated to 712.
int ParameterInputWidget::exposureTarget(int exposure, int recorded, int currentRecorded) {
  int n = 0;
  // ln of zero or of a negative ratio has no step: such a set keeps the
  // current clip's recorded exposure.
  if (exposure > 0 && recorded > 0) {
    // Dividing by ln(2^(1/3)) turns the ratio into third stops. Adding 0.5 and taking the floor
    // rounds to the nearest step for negative values too: 400 over 800 gives x = -3, and
    // floor(-2.5) is -3.
    const float x = std::log(static_cast<float>(exposure) / static_cast<float>(recorded)) /
                    std::log(std::pow(2.0f, 1.0f / 3.0f));
    n = static_cast<int>(std::floor(x + 0.5f));
  }
  // The target lies half a third stop below the step it stands for, so it is not itself the
  // nominal index. Even n = 0 on a clip recorded at 800 gives 712, not 800; do not compare the
  // result with recorded indices directly.
  const double target = std::pow(2.0, (n - 0.5) / 3.0) * currentRecorded;
  return truncated(target);
}

ParameterInputWidget::ParameterInputWidget(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ParameterInputWidget"));
  setWindowTitle(tr("ParameterInputWidget"));
  resize(389, 1040);
  // The title and body need 25 + 1005 = 1030 of these 1040 pixels; the stretch at the end of the
  // column takes the other 10.
  setFixedHeight(1040);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_wiInputTitle = new CListTitle(this);
  m_wiInputTitle->setObjectName(QStringLiteral("m_wiInputTitle"));
  m_wiInputTitle->setFixedHeight(kTitleHeight);
  auto* title = new QHBoxLayout(m_wiInputTitle);
  title->setContentsMargins(4, 0, 4, 0);
  title->setSpacing(4);
  m_btnInputList = new CListButton(m_wiInputTitle);
  m_btnInputList->setObjectName(QStringLiteral("m_btnInputList"));
  m_btnInputList->setFixedSize(10, 22);
  m_btnInputList->setFlat(true);
  m_btnInputList->setIconSize(QSize(16, 16));
  m_checkInput = new QCheckBox(m_wiInputTitle);
  m_checkInput->setObjectName(QStringLiteral("m_checkInput"));
  m_checkInput->setFixedSize(18, 18);
  m_checkInput->setLayoutDirection(Qt::RightToLeft);
  m_checkInput->setChecked(true);
  m_labelInput = new QLabel(tr("Input Settings"), m_wiInputTitle);
  m_labelInput->setObjectName(QStringLiteral("m_labelInput"));
  m_btnMeta = new QPushButton(tr("Meta"), m_wiInputTitle);
  m_btnMeta->setObjectName(QStringLiteral("m_btnMeta"));
  m_btnMeta->setFixedSize(48, 20);
  m_btnResetInput = new CustomButton(m_wiInputTitle);
  m_btnResetInput->setObjectName(QStringLiteral("m_btnResetInput"));
  m_btnResetInput->setText(tr("Reset"));
  m_btnResetInput->setFixedSize(48, 20);
  title->addWidget(m_btnInputList);
  title->addWidget(m_checkInput);
  title->addWidget(m_labelInput, 1);
  title->addWidget(m_btnMeta);
  title->addWidget(m_btnResetInput);
  column->addWidget(m_wiInputTitle);

  // This is the part that folds under the title, so everything below the title row is parented to
  // it and not to the section itself.
  m_wiInput = new QWidget(this);
  m_wiInput->setObjectName(QStringLiteral("m_wiInput"));
  m_wiInput->setFixedHeight(kBodyHeight);
  auto* body = new QVBoxLayout(m_wiInput);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  column->addWidget(m_wiInput);
  // Title and body stay at the top of a taller section.
  column->addStretch(1);

  m_wiExposure = new ExposureWidget(m_wiInput);
  m_wiExposure->setObjectName(QStringLiteral("m_wiExposure"));
  m_wiExposure->setFixedHeight(kExposureHeight);
  body->addWidget(m_wiExposure);

  m_wiCircleRGB = new QWidget(m_wiInput);
  m_wiCircleRGB->setObjectName(QStringLiteral("m_wiCircleRGB"));
  m_wiCircleRGB->setFixedHeight(kGainBlockHeight);
  auto* gain = new QVBoxLayout(m_wiCircleRGB);
  gain->setContentsMargins(0, 0, 0, 0);
  gain->setSpacing(0);
  m_wiCircleTitle = new QWidget(m_wiCircleRGB);
  m_wiCircleTitle->setObjectName(QStringLiteral("m_wiCircleTitle"));
  m_wiCircleTitle->setFixedHeight(kTitleHeight);
  auto* circleTitle = new QHBoxLayout(m_wiCircleTitle);
  circleTitle->setContentsMargins(4, 0, 4, 0);
  m_btnCircleList = new CListButton(m_wiCircleTitle);
  m_btnCircleList->setObjectName(QStringLiteral("m_btnCircleList"));
  m_btnCircleList->setFixedSize(10, 22);
  label_2 = new QLabel(tr("Linear Gain"), m_wiCircleTitle);
  label_2->setObjectName(QStringLiteral("label_2"));
  m_btnResetCircle = new CustomButton(m_wiCircleTitle);
  m_btnResetCircle->setObjectName(QStringLiteral("m_btnResetCircle"));
  m_btnResetCircle->setText(tr("Reset"));
  m_btnResetCircle->setFixedSize(48, 20);
  circleTitle->addWidget(m_btnCircleList);
  circleTitle->addWidget(label_2, 1);
  circleTitle->addWidget(m_btnResetCircle);
  gain->addWidget(m_wiCircleTitle);
  m_wiCircleBox = new QWidget(m_wiCircleRGB);
  m_wiCircleBox->setObjectName(QStringLiteral("m_wiCircleBox"));
  m_wiCircleBox->setFixedHeight(kWheelBoxHeight);
  auto* box = new QHBoxLayout(m_wiCircleBox);
  box->setContentsMargins(60, 0, 0, 0);
  m_wiCircle = new Circle(m_wiCircleBox);
  m_wiCircle->setObjectName(QStringLiteral("m_wiCircle"));
  m_wiCircle->setFixedSize(200, 200);
  box->addWidget(m_wiCircle);
  box->addStretch(1);
  gain->addWidget(m_wiCircleBox);
  m_wiRGB_1 = new QWidget(m_wiCircleRGB);
  m_wiRGB_1->setObjectName(QStringLiteral("m_wiRGB_1"));
  m_wiRGB_1->setFixedHeight(kGainRowsHeight);
  auto* rgbBox = new QVBoxLayout(m_wiRGB_1);
  rgbBox->setContentsMargins(0, 0, 0, 0);
  m_wiRGB = new RGBWidget(m_wiRGB_1);
  m_wiRGB->setObjectName(QStringLiteral("m_wiRGB"));
  rgbBox->addWidget(m_wiRGB);
  gain->addWidget(m_wiRGB_1);
  body->addWidget(m_wiCircleRGB);

  m_wiKelvin = valueRow(m_wiInput, "m_wiKelvin", m_labelKelvin, "m_labelKelvin", tr("Kelvin"), 117, m_wiKelvinSlider,
                        "m_wiKelvinSlider");
  m_wiTint = valueRow(m_wiInput, "m_wiTint", m_wiLabelTint, "m_wiLabelTint", tr("Tint"), 117, m_wiTintSlider,
                      "m_wiTintSlider");
  body->addWidget(m_wiKelvin);
  body->addWidget(m_wiTint);

  m_wiVPMode = new QWidget(m_wiInput);
  m_wiVPMode->setObjectName(QStringLiteral("m_wiVPMode"));
  m_wiVPMode->setFixedHeight(kWallBlockHeight);
  auto* vp = new QVBoxLayout(m_wiVPMode);
  vp->setContentsMargins(0, 0, 0, 0);
  vp->setSpacing(0);
  m_wiCheckVP = new QWidget(m_wiVPMode);
  m_wiCheckVP->setObjectName(QStringLiteral("m_wiCheckVP"));
  m_wiCheckVP->setFixedHeight(kRowHeight);
  auto* vpTitle = new QHBoxLayout(m_wiCheckVP);
  vpTitle->setContentsMargins(4, 0, 4, 0);
  m_btnVPList = new CListButton(m_wiCheckVP);
  m_btnVPList->setObjectName(QStringLiteral("m_btnVPList"));
  m_btnVPList->setFixedSize(10, 22);
  m_checkVP = new QCheckBox(m_wiCheckVP);
  m_checkVP->setObjectName(QStringLiteral("m_checkVP"));
  m_checkVP->setFixedSize(18, 18);
  m_checkVP->setChecked(true);
  m_wiLabelCheckVP = new QLabel(tr("ICVFX mode"), m_wiCheckVP);
  m_wiLabelCheckVP->setObjectName(QStringLiteral("m_wiLabelCheckVP"));
  m_checkVPMeta = new QCheckBox(m_wiCheckVP);
  m_checkVPMeta->setObjectName(QStringLiteral("m_checkVPMeta"));
  m_checkVPMeta->setFixedSize(18, 18);
  m_checkVPMeta->setChecked(true);
  m_wiLabelCheckVPMeta = new QLabel(tr("Meta"), m_wiCheckVP);
  m_wiLabelCheckVPMeta->setObjectName(QStringLiteral("m_wiLabelCheckVPMeta"));
  vpTitle->addWidget(m_btnVPList);
  vpTitle->addWidget(m_checkVP);
  vpTitle->addWidget(m_wiLabelCheckVP, 1);
  vpTitle->addWidget(m_checkVPMeta);
  vpTitle->addWidget(m_wiLabelCheckVPMeta);
  vp->addWidget(m_wiCheckVP);
  m_wiICVFX = new QWidget(m_wiVPMode);
  m_wiICVFX->setObjectName(QStringLiteral("m_wiICVFX"));
  m_wiICVFX->setFixedHeight(2 * kRowHeight);
  auto* icvfx = new QVBoxLayout(m_wiICVFX);
  icvfx->setContentsMargins(0, 0, 0, 0);
  icvfx->setSpacing(0);
  QWidget* wallRow = valueRow(m_wiICVFX, "m_wiWallKelvin", m_wiLabelWallKelvin, "m_wiLabelWallKelvin",
                              tr("LED Wall Kelvin"), 110, m_wiWallKelvinSlider, "m_wiWallKelvinSlider");
  QWidget* blendRow = valueRow(m_wiICVFX, "m_wiLightBlend", m_wiLabelLightBlend, "m_wiLabelLightBlend",
                               tr("Light Blend"), 110, m_wiLightBlendSlider, "m_wiLightBlendSlider");
  icvfx->addWidget(wallRow);
  icvfx->addWidget(blendRow);
  vp->addWidget(m_wiICVFX);
  body->addWidget(m_wiVPMode);

  // The row gets one kRowHeight in the body's sum, after the wall block.
  m_wiSharp = valueRow(m_wiInput, "m_wiSharp", m_wiLabelSharp, "m_wiLabelSharp", tr("Sharpness"), 117,
                       m_wiSharpSlider, "m_wiSharpSlider");
  body->addWidget(m_wiSharp);
  m_wiLUT = new LUTSettingWidget(m_wiInput);
  m_wiLUT->setObjectName(QStringLiteral("m_wiLUT"));
  body->addWidget(m_wiLUT);
  widget_2 = new QWidget(m_wiInput);
  widget_2->setObjectName(QStringLiteral("widget_2"));
  widget_2->setFixedHeight(kSpacerHeight);
  body->addWidget(widget_2);
  body->addStretch(1);

  // B.2 ranges and ticks. The linear gains: -2 to 2 stops, three decimals.
  for (SmallWidget* gain :
       {m_wiRGB->globalSlider(), m_wiRGB->redSlider(), m_wiRGB->greenSlider(), m_wiRGB->blueSlider()})
    gain->setRange(-2.0, 2.0, 0.0, 0.001);
  m_wiKelvinSlider->setRange(2000, 15000, 5500, 1, true);
  m_wiKelvinSlider->setTickInterval(5);
  // The slider shows tint with one decimal, while InputParam stores it in tenths: 12.5 on the
  // slider is 125 in the record. Each transfer therefore divides or multiplies by 10.
  m_wiTintSlider->setRange(-100, 100, 0, 0.1);
  m_wiTintSlider->setTickInterval(6);
  m_wiWallKelvinSlider->setRange(2000, 15000, 5500, 1, true);
  m_wiWallKelvinSlider->setTickInterval(5);
  m_wiLightBlendSlider->setRange(0, 100, 100, 1, false, true);
  m_wiLightBlendSlider->setTickInterval(1);
  m_wiSharpSlider->setRange(-300, 500, 0, 1);
  m_wiSharpSlider->setTickInterval(1);

  // B.3 - B.6
  setInputEnabled(true);
  // The section's own slots are connected further down, so the starting values set here raise no
  // change signal from this section.
  m_wiRGB->attachCircle(m_wiCircle);
  pushExposure();
  m_wiRGB->setValuesIfChanged(rgbLuma(m_param.linearGain), m_param.linearGain[0], m_param.linearGain[1],
                              m_param.linearGain[2]);
  // The recorded value goes in first and the value in use second, so the slider ends on the one in
  // use. loadParam keeps the same order.
  m_wiKelvinSlider->setValue(m_param.metaKelvin, true);
  m_wiKelvinSlider->setValue(m_param.kelvin, false);
  m_wiTintSlider->setDefaultValue(m_param.metaTint / 10.0);
  m_wiTintSlider->setValue(m_param.tint / 10.0, false);
  m_wiSharpSlider->setDefaultPosition(0);
  m_wiSharpSlider->setValue(m_param.sharpness, false);
  m_wiWallKelvinSlider->setValue(m_param.vpKelvin, true);
  m_wiLightBlendSlider->setValue(m_param.vpBlend, false);

  // B.7 connections.
  connect(m_checkInput, SIGNAL(clicked(bool)), this, SLOT(onCheckInput(bool)));
  // The check boxes and buttons are connected through clicked, which Qt emits for the user's
  // clicks but not for setChecked, so the setters can update boxes without re-entering the
  // handlers. The SIGNAL and SLOT strings are resolved at run time: a renamed slot still compiles
  // and just fails to connect.
  connect(m_btnResetInput, SIGNAL(clicked()), this, SLOT(onBtnResetInput()));
  connect(m_btnMeta, SIGNAL(clicked()), this, SLOT(onBtnMeta()));
  for (SmallWidget* control :
       {m_wiKelvinSlider, m_wiTintSlider, m_wiWallKelvinSlider, m_wiLightBlendSlider, m_wiSharpSlider})
    connect(control, SIGNAL(onlValueChanged(double)), this, SLOT(onInputDataChange()));
  connect(m_wiRGB, SIGNAL(dataChange()), this, SLOT(onInputDataChange()));
  connect(m_wiExposure, SIGNAL(sigDataChanged()), this, SLOT(onInputDataChange()));
  connect(m_wiLUT, SIGNAL(sigNotifyDataChange()), this, SLOT(onInputDataChange()));
  connect(m_btnResetCircle, SIGNAL(clicked()), this, SLOT(onBtnResetCircle()));
  connect(m_checkVP, SIGNAL(clicked(bool)), this, SLOT(onCheckICVFXMode(bool)));
  connect(m_checkVPMeta, SIGNAL(clicked(bool)), this, SLOT(onCheckICVFXMeta(bool)));
  connect(m_wiExposure, SIGNAL(sigDataRangeChanged(bool)), this, SLOT(onMaterialDataRangeChange(bool)));
  connect(m_wiExposure->m_comboInvOOTF, SIGNAL(currentTextChanged(QString)), this, SLOT(onInvOOTFChange(QString)));
  // Construction does not count as an edit; the resets read this flag to decide whether to signal.
  m_modified = false;

  // B.8
  m_wiCircle->setBare(true);
  m_wiRGB->setLabelWidth(109);
  m_btnCircleList->setResizeTarget(m_wiCircleRGB, true);
  m_btnVPList->setResizeTarget(m_wiVPMode, true);
  // The LUT section works with the exposure widget from here on, which is why the methods below
  // call pushExposure before updateForInputColorSpace.
  m_wiLUT->setExposureWidget(m_wiExposure);
  // Through this hook the exposure widget decides which parts of the whole section are usable;
  // setSectionEnables passes the first two flags back to the widget's own controls.
  m_wiExposure->setHooks({[this](bool grading, bool colour, bool reset) { setSectionEnables(grading, colour, reset); },
                          {}});
  m_wiExposure->setControlsEnabled(true, true);

  // B.9
  for (QWidget* w : {static_cast<QWidget*>(m_btnMeta), static_cast<QWidget*>(m_btnResetInput), m_wiCircleBox,
                     m_wiRGB_1, static_cast<QWidget*>(m_btnResetCircle), widget_2, m_wiTint, m_wiSharp, m_wiKelvin,
                     static_cast<QWidget*>(m_wiLUT), static_cast<QWidget*>(m_checkInput)})
    w->setEnabled(true);
  // Comes last because the wall controls follow their own two check boxes and not the general
  // enabling above.
  setWallEnables(m_param.vpMetaCheck, m_param.vpCheck);
}

ParameterInputWidget::~ParameterInputWidget() = default;

// Sends the exposure and colour part of m_param to the exposure widget in one call. The widget
// gets the record's values, so a caller has to store a new value in m_param first; otherwise the
// old one is put back over it.
void ParameterInputWidget::pushExposure() {
  m_wiExposure->setValues(m_param.metaMaterial, m_param.materialColorSelection, m_param.materialColor,
                          m_param.isoBase, m_param.metaExposure, m_param.exposure, m_param.inputDataRange,
                          m_param.inputInvOotf, false);
}

// With Meta on, the recorded wall values apply, so the mode box and both sliders are locked
// whatever vpCheck says. With Meta off the box is free, and the sliders follow it.
void ParameterInputWidget::setWallEnables(bool metaCheck, bool vpCheck) {
  m_checkVP->setEnabled(!metaCheck);
  m_wiWallKelvinSlider->setEnabled(!metaCheck && vpCheck);
  m_wiLightBlendSlider->setEnabled(!metaCheck && vpCheck);
}

// The flag is set even while the gate is closed. That is how the reset methods learn, after
// silencing the controls, that one of them really moved. The new value is not copied into m_param,
// so ownValues can lag behind the sliders; getParam reads the sliders themselves.
void ParameterInputWidget::onInputDataChange() {
  m_modified = true;
  if (m_notifyEnabled) emit sigNotifyDataChange();
}

// Switches the inner controls, whereas setSectionEnables mostly switches the rows and boxes around
// them. In Qt a child disabled explicitly stays disabled when its parent is enabled again, so the
// two conditions combine. For the same reason enabling m_wiICVFX does not unlock wall sliders that
// setWallEnables has locked.
void ParameterInputWidget::setInputEnabled(bool on) {
  m_checkInput->setChecked(on);
  for (QWidget* w : {static_cast<QWidget*>(m_btnResetInput), static_cast<QWidget*>(m_wiCircle),
                     static_cast<QWidget*>(m_wiRGB), static_cast<QWidget*>(m_wiKelvinSlider),
                     static_cast<QWidget*>(m_wiTintSlider), static_cast<QWidget*>(m_wiSharpSlider),
                     static_cast<QWidget*>(m_btnResetCircle), static_cast<QWidget*>(m_btnMeta), m_wiICVFX})
    w->setEnabled(on);
}

// The box state is not stored in m_param; getParam reads it from the check box. m_modified is left
// alone, so switching the section off and on does not count as an edited value for the resets.
void ParameterInputWidget::onCheckInput(bool bChecked) {
  setInputEnabled(bChecked);
  if (m_notifyEnabled) emit sigNotifyDataChange();
}

// Collects the live state from two sources: what the user can set comes from the controls, while
// the recorded white balance and wall values and wbColorSpace, which have no control of their own
// to read, come from m_param. It changes nothing, so setParam and loadParam can call it twice to
// find out whether anything moved.
void ParameterInputWidget::getParam(InputParam& out) {
  out.checkInput = m_checkInput->isChecked();
  out.metaMaterial = m_wiExposure->sourceColour();
  out.materialColorSelection = m_wiExposure->materialSelection();
  out.materialColor = m_wiExposure->materialColour();
  out.inputDataRange = m_wiExposure->fullRange();
  out.inputInvOotf = m_wiExposure->inverseOotf();
  out.isoBase = m_wiExposure->isoSensitivity();
  out.metaExposure = m_wiExposure->recordedExposureIndex();
  out.exposure = m_wiExposure->exposure();
  // The channel order is red, green, blue. The global slider is not stored, since its value is
  // derived again with rgbLuma when gains are loaded.
  out.linearGain[0] = m_wiRGB->redSlider()->value();
  out.linearGain[1] = m_wiRGB->greenSlider()->value();
  out.linearGain[2] = m_wiRGB->blueSlider()->value();
  out.metaKelvin = m_param.metaKelvin;
  out.metaTint = m_param.metaTint;
  out.kelvin = truncated(m_wiKelvinSlider->value());
  // Back to tenths, cut toward zero: -3.4 on the slider becomes -34.
  out.tint = truncated(m_wiTintSlider->value() * 10.0);
  out.sharpness = truncated(m_wiSharpSlider->value());
  out.vpCheck = m_checkVP->isChecked();
  out.vpMetaCheck = m_checkVPMeta->isChecked();
  out.vpKelvin = truncated(m_wiWallKelvinSlider->value());
  out.vpBlend = truncated(m_wiLightBlendSlider->value());
  out.metaVpCheck = m_param.metaVpCheck;
  out.metaVpKelvin = m_param.metaVpKelvin;
  out.metaVpBlend = m_param.metaVpBlend;
  out.wbColorSpace = m_param.wbColorSpace;
  out.lut = m_wiLUT->getParam();
}

// Applies a set that may come from another clip while keeping this clip's recorded values in
// m_param. Mode 1 also sets the material colour, mode 2 leaves the LUT section untouched, and
// other modes set the exposure index and the LUT but not the full material colour.
void ParameterInputWidget::setParam(const InputParam& in, int mode) {
  // D.1: the gate closes; one signal at the end when a value changed.
  const bool gate = m_notifyEnabled;
  // Setting the controls may raise m_modified through onInputDataChange; the old state is put back
  // at the end so that applying a set does not look like an edit by the user.
  const bool modified = m_modified;
  m_notifyEnabled = false;
  // Has to be taken before the first control is touched, because the decision to signal rests on
  // comparing it with the state at the end.
  InputParam before;
  getParam(before);

  // D.2
  const int target = exposureTarget(in.exposure, in.metaExposure, m_param.metaExposure);
  // D.3
  m_param.inputDataRange = in.inputDataRange;
  // Both values go into m_param before the exposure widget is updated, since the mode 1 call below
  // reads them from there.
  m_param.inputInvOotf = in.inputInvOotf;
  // D.4
  if (mode == 1) {
    // The set's colour selection is used as the material colour just for clips recorded as Rec709
    // or Rec2020. A clip with another recorded colour keeps it, whatever the set says.
    const bool video =
        m_param.metaMaterial == QStringLiteral("Rec709") || m_param.metaMaterial == QStringLiteral("Rec2020");
    const QString material = video ? in.materialColorSelection : m_param.metaMaterial;
    m_param.materialColorSelection = in.materialColorSelection;
    m_wiExposure->setValues(m_param.metaMaterial, m_param.materialColorSelection, material, m_param.isoBase,
                            m_param.metaExposure, target, m_param.inputDataRange, m_param.inputInvOotf, false);
  } else {
    m_wiExposure->setExposureIndex(in.materialColorSelection, target);
  }
  // D.5 white balance: the loaded offset moved onto the current clip. No
  // engine: the white balance stays as shown.
  IGradingPanel* panel = gradingPanel();
  // The panel can be absent as well as its engine; both cases end in a null pointer and skip the
  // block.
  if (corvel::IRawDevelopment* raw = panel != nullptr ? panel->rawDevelopment() : nullptr) {
    std::int32_t kelvin = 0;
    std::int32_t tint = 0;
    // The first five arguments describe the set (camera model, recorded pair, chosen pair), the
    // next three the current clip's model and recorded pair. Tint goes in and comes out in tenths.
    // The sliders are moved just when the call returns 0, so a failed conversion does not reset
    // them to the zeros above.
    if (raw->ConvertWhiteBalance(cameraModelCode(in.wbColorSpace), in.metaKelvin, in.metaTint, in.kelvin, in.tint,
                                 cameraModelCode(m_param.wbColorSpace), m_param.metaKelvin, m_param.metaTint, &kelvin,
                                 &tint) == 0) {
      m_wiKelvinSlider->setValue(kelvin, false);
      m_wiTintSlider->setValue(tint / 10.0, false);
    }
  }
  m_wiSharpSlider->setValue(in.sharpness, false);
  // D.6
  const bool meta = m_param.vpMetaCheck;
  // While Meta is on, the current clip's recorded wall values take precedence and the ones in the
  // set are ignored.
  m_checkVP->setChecked(meta ? m_param.metaVpCheck : in.vpCheck);
  m_wiWallKelvinSlider->setValue(meta ? m_param.metaVpKelvin : in.vpKelvin, false);
  m_wiLightBlendSlider->setValue(meta ? m_param.metaVpBlend : in.vpBlend, false);
  setWallEnables(meta, in.vpCheck);
  // D.7 - D.9
  m_wiRGB->setValues(rgbLuma(in.linearGain), in.linearGain[0], in.linearGain[1], in.linearGain[2], false);
  setInputEnabled(in.checkInput);
  if (mode != 2) m_wiLUT->setParam(&in.lut);

  // D.10
  InputParam after;
  // Read back from the controls and not taken from the argument, so a value that a control limited
  // or refused counts as it is shown.
  getParam(after);
  m_notifyEnabled = gate;
  if (!sameInput(before, after) && m_notifyEnabled) emit sigNotifyDataChange();
  m_notifyEnabled = gate;
  m_modified = modified;
}

// Makes the given values the section's own. With full the gains and, for a non-null param, the
// section's check box are loaded too; otherwise those controls stay as shown although m_param
// already holds the new values. A null param resets the fields listed below and leaves the rest of
// m_param as it was.
void ParameterInputWidget::loadParam(const InputParam* param, bool full) {
  const bool gate = m_notifyEnabled;
  m_notifyEnabled = false;
  InputParam before;
  getParam(before);
  if (param != nullptr) {
    m_param = *param;
  } else {
    m_param.checkInput = true;
    m_param.isoBase = 800;
    m_param.metaExposure = 800;
    std::fill(std::begin(m_param.linearGain), std::end(m_param.linearGain), 0.0);
    m_param.tint = 0;
    m_param.metaVpCheck = false;
    m_param.metaVpBlend = 100;
    m_param.sharpness = 0;
    m_param.metaKelvin = 5500;
    m_param.vpCheck = false;
    m_param.vpMetaCheck = true;
    m_param.vpKelvin = 6500;
    m_param.metaVpKelvin = 6500;
    m_param.vpBlend = 100;
  }
  if (full) {
    m_wiRGB->setValuesIfChanged(rgbLuma(m_param.linearGain), m_param.linearGain[0], m_param.linearGain[1],
                                m_param.linearGain[2]);
    m_wiKelvinSlider->setValue(m_param.kelvin, true);
    m_wiTintSlider->setValue(m_param.tint / 10.0, true);
    m_wiSharpSlider->setValue(m_param.sharpness, true);
    // Without a param the check box and the enabled state keep what the user last chose.
    if (param != nullptr) setInputEnabled(param->checkInput);
  }
  // These calls run for both values of full. Recorded value first, value in use last, so the
  // latter is what the slider shows.
  m_wiKelvinSlider->setValue(m_param.metaKelvin, true);
  m_wiKelvinSlider->setValue(m_param.kelvin, false);
  m_wiTintSlider->setDefaultValue(m_param.metaTint / 10.0);
  m_wiTintSlider->setValue(m_param.tint / 10.0, false);
  m_wiSharpSlider->setDefaultPosition(0);
  m_wiSharpSlider->setValue(m_param.sharpness, false);
  // With Meta on, the recorded values overwrite the set ones in the record itself, before the
  // controls are filled. After a null param this gives mode off, 6500 K and a blend of 100.
  if (m_param.vpMetaCheck) {
    m_param.vpCheck = m_param.metaVpCheck;
    m_param.vpKelvin = m_param.metaVpKelvin;
    m_param.vpBlend = m_param.metaVpBlend;
  }
  m_checkVP->setChecked(m_param.vpCheck);
  m_checkVPMeta->setChecked(m_param.vpMetaCheck);
  m_wiWallKelvinSlider->setValue(m_param.vpKelvin, false);
  m_wiLightBlendSlider->setValue(m_param.vpBlend, false);
  // Before the LUT update, so that the LUT section finds the new colour and range in the exposure
  // widget.
  pushExposure();
  m_wiLUT->updateForInputColorSpace(&m_param.lut, full, false);
  InputParam after;
  getParam(after);
  m_notifyEnabled = gate;
  if (!sameInput(before, after) && m_notifyEnabled) emit sigNotifyDataChange();
  // Freshly loaded values are the new starting point, so earlier edits no longer count.
  m_modified = false;
}

// Appends the user's 1D LUTs to the LUT box after the widget has filled its own lists.
void ParameterInputWidget::setLutLists(const lutListRecord& lists) {
  m_wiLUT->setLutLists(lists);
  const QStringList& oneD = lists.lists[lutListRecord::User1D];
  if (!oneD.isEmpty()) {
    // The separator is added just when there are entries above it, so the list never begins with a
    // line. In a QComboBox a separator takes up an index, so the positions of the 1D LUTs are
    // shifted by one.
    if (m_wiLUT->m_comboLUT->count() > 0) m_wiLUT->m_comboLUT->insertSeparator(m_wiLUT->m_comboLUT->count());
    m_wiLUT->m_comboLUT->addItems(oneD);
  }
  // Last, because the popup height has to fit the finished list.
  adjustComboPopupHeight(m_wiLUT->m_comboLUT);
}

// Zeroes the gains and shows them with the gate closed. When notify is false, m_modified stays set
// for the caller, which can then send one signal for a larger reset.
void ParameterInputWidget::resetLinearGain(bool notify) {
  for (double& g : m_param.linearGain)
    if (std::fabs(g) > 1e-6) g = 0.0;
  const bool gate = m_notifyEnabled;
  m_notifyEnabled = false;
  m_wiRGB->setValuesIfChanged(rgbLuma(m_param.linearGain), m_param.linearGain[0], m_param.linearGain[1],
                              m_param.linearGain[2]);
  m_notifyEnabled = gate;
  // The flag can come from the controls moved just now or from an earlier edit that has not been
  // cleared; either is enough to signal.
  if (m_modified && notify && m_notifyEnabled) {
    emit sigNotifyDataChange();
    m_modified = false;
  }
}

void ParameterInputWidget::onBtnResetCircle() { resetLinearGain(true); }

// Brings white balance, wall values, gains and sharpness back, leaving exposure, colour and LUT to
// the callers. When a caller has already closed the gate, the saved state is false, so the block
// at the end is skipped and m_modified survives for that caller to evaluate.
void ParameterInputWidget::resetToOriginal() {
  const bool gate = m_notifyEnabled;
  m_notifyEnabled = false;
  resetLinearGain(false);
  m_param.kelvin = m_param.metaKelvin;
  m_wiKelvinSlider->setValue(m_param.kelvin, true);
  m_param.tint = m_param.metaTint;
  m_wiTintSlider->setValue(m_param.tint / 10.0, true);
  m_param.sharpness = 0;
  // The mode switch returns to m_param.vpCheck, not to the recorded switch. onBtnMeta copies the
  // recorded one there first, so Meta restores it, while Reset does not.
  m_checkVP->setChecked(m_param.vpCheck);
  setWallEnables(m_param.vpMetaCheck, m_param.vpCheck);
  m_checkVP->setEnabled(!m_param.vpMetaCheck);
  m_param.vpKelvin = m_param.metaVpKelvin;
  m_wiWallKelvinSlider->setValue(m_param.vpKelvin, true);
  m_param.vpBlend = m_param.metaVpBlend;
  m_wiLightBlendSlider->setValue(m_param.vpBlend, false);
  // Sharpness has no recorded counterpart; its neutral value is 0.
  m_wiSharpSlider->setValue(0, true);
  m_notifyEnabled = gate;
  if (m_modified && m_notifyEnabled) {
    emit sigNotifyDataChange();
    m_modified = false;
  }
}

// Resets exposure, LUT and grading values under one closed gate, so the nested resetToOriginal
// stays quiet. The material colour in m_param is kept, and the LUT section gets no LUT values to
// go by, unlike in onBtnMeta.
void ParameterInputWidget::onBtnResetInput() {
  const bool gate = m_notifyEnabled;
  m_notifyEnabled = false;
  m_param.exposure = m_param.metaExposure;
  pushExposure();
  m_wiLUT->updateForInputColorSpace(nullptr, true, true);
  resetToOriginal();
  m_notifyEnabled = gate;
  if (m_modified && m_notifyEnabled) emit sigNotifyDataChange();
  m_modified = false;
}

// Goes further than Reset: it also restores the recorded material colour and wall switch, and it
// hands the stored LUT values to the LUT section.
void ParameterInputWidget::onBtnMeta() {
  const bool gate = m_notifyEnabled;
  m_notifyEnabled = false;
  m_param.materialColor = m_param.metaMaterial;
  m_param.exposure = m_param.metaExposure;
  pushExposure();
  m_param.vpCheck = m_param.metaVpCheck;
  m_checkVP->setChecked(m_param.vpCheck);
  setWallEnables(m_param.vpMetaCheck, m_param.vpCheck);
  m_wiLUT->updateForInputColorSpace(&m_param.lut, true, true);
  resetToOriginal();
  m_notifyEnabled = gate;
  if (m_modified && m_notifyEnabled) emit sigNotifyDataChange();
  m_modified = false;
  // Sent after the data signal and whether or not a value changed, as the listener has something
  // of its own to reset.
  emit sigResetMLutUI();
}

// The sliders can follow the box directly: setWallEnables disables the box while Meta is on, so a
// click arrives only when the sliders may be used.
void ParameterInputWidget::onCheckICVFXMode(bool on) {
  m_param.vpCheck = on;
  m_wiWallKelvinSlider->setEnabled(on);
  m_wiLightBlendSlider->setEnabled(on);
  emit sigNotifyDataChange();
}

// Switching Meta on overwrites the user's wall values in m_param with the recorded ones. Switching
// it off does not bring them back; the recorded values remain as the starting point for editing.
void ParameterInputWidget::onCheckICVFXMeta(bool on) {
  m_param.vpMetaCheck = on;
  if (on) {
    m_param.vpCheck = m_param.metaVpCheck;
    m_param.vpKelvin = m_param.metaVpKelvin;
    m_param.vpBlend = m_param.metaVpBlend;
  }
  const bool gate = m_notifyEnabled;
  // The sliders report through onInputDataChange; with the gate closed they stay quiet, and the
  // single signal at the end speaks for all three values.
  m_notifyEnabled = false;
  m_checkVP->setChecked(m_param.vpCheck);
  m_wiWallKelvinSlider->setValue(m_param.vpKelvin, false);
  m_wiLightBlendSlider->setValue(m_param.vpBlend, false);
  m_notifyEnabled = gate;
  setWallEnables(on, m_param.vpCheck);
  emit sigNotifyDataChange();
}

// The new range has to be in m_param before pushExposure, which would otherwise send the old one
// back to the widget.
void ParameterInputWidget::onMaterialDataRangeChange(bool bIsFull) {
  m_param.inputDataRange = bIsFull;
  pushExposure();
  emit sigNotifyDataChange();
}

// Qt emits currentTextChanged for changes made by code too, so this can also run while the widget
// is being filled. Storing the text first means that pushExposure returns the same text.
void ParameterInputWidget::onInvOOTFChange(const QString& strOotf) {
  m_param.inputInvOotf = strOotf;
  pushExposure();
  emit sigNotifyDataChange();
}

// Sets the material colour from outside. For a clip recorded as Rec709 or Rec2020 the choice is
// also kept as the selection, the same two colours for which setParam accepts a selection from a
// set.
void ParameterInputWidget::setMaterialColor(const QString& text, bool hasClip) {
  m_param.materialColor = text;
  if (hasClip && (m_param.metaMaterial == QStringLiteral("Rec709") || m_param.metaMaterial == QStringLiteral("Rec2020")))
    m_param.materialColorSelection = text;
  // The box is read before pushExposure, which would otherwise overwrite the shown choice with an
  // older stored one.
  m_param.inputInvOotf = m_wiExposure->m_comboInvOOTF->currentText();
  const bool gate = m_notifyEnabled;
  m_notifyEnabled = false;
  pushExposure();
  m_wiLUT->updateForInputColorSpace(&m_param.lut, false, false);
  m_notifyEnabled = gate;
  emit sigNotifyDataChange();
}

// grading governs the grading rows, the LUT section and the section's check box, reset the Meta
// and Reset buttons, and colour is just passed on to the exposure widget. The wall block is not in
// the list; its controls are set again from their own two switches.
void ParameterInputWidget::setSectionEnables(bool grading, bool colour, bool reset) {
  m_wiExposure->setControlsEnabled(grading, colour);
  m_btnMeta->setEnabled(reset);
  m_btnResetInput->setEnabled(reset);
  for (QWidget* w : {m_wiCircleBox, m_wiRGB_1, static_cast<QWidget*>(m_btnResetCircle), widget_2, m_wiTint, m_wiSharp,
                     m_wiKelvin, static_cast<QWidget*>(m_wiLUT), static_cast<QWidget*>(m_checkInput)})
    w->setEnabled(grading);
  setWallEnables(m_param.vpMetaCheck, m_param.vpCheck);
}
