/*
 * Edits one set of ASC CDL values, with the controls themselves as the store: setParam, Reset,
 * Meta and Load write into them and getParam reads them back. m_notify and m_pending make batches:
 * while m_notify is false a control change only sets m_pending, and the method that cleared
 * m_notify decides at its end whether a signal goes out. Lift, Gamma and Gain are kept in the
 * offset, power and slope fields, and a loaded file is converted to that form first. The colour
 * wheels are created on first use and attached to the three groups.
 */
#include "ParameterSetting/parametercdlwidget.h"

#include "CommonUi/ccustomtitlewidget.h"  // before the message box header, whose inline code needs it
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/screenhelpers.h"
#include "ParameterSetting/circle.h"
#include "ParameterSetting/filedialoghook.h"
#include "ParameterSetting/igradingpanel.h"
#include "ParameterSetting/rgbwidget.h"
#include "CommonUi/valuecontrols.h"

#include <fendrel/ClipInfo.h>
#include <fendrel/RawDevelopment.h>
#include <fendrel/ResultCodes.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>

const char* const ParameterCDLWidget::kLoadFilter = QT_TRANSLATE_NOOP("ParameterCDLWidget", "ASC-CDL (*.cdl *.ccc)");
const char* const ParameterCDLWidget::kLoadError =
    QT_TRANSLATE_NOOP("ParameterCDLWidget", "Load error.Please make sure your selected file is valid.");

namespace {

constexpr int kCdlRowHeight = 24;

// Three decimals, away from zero at the half.
float roundToThousandths(float v) {
  const double d = v;
  // The half step takes the sign of the value, because trunc cuts towards zero: 1.2346 becomes
  // 1235.1, then 1235, then 1.235, and -0.2346 ends at -0.235. Not-a-number passes through and is
  // caught later by inRange.
  const double r = d > 0.0 ? std::trunc((d + 0.0005) * 1000.0) * 0.001 : std::trunc((d - 0.0005) * 1000.0) * 0.001;
  return static_cast<float>(r);
}

// A loaded value kept inside its control's range; not-a-number takes the
// control's default.
double inRange(double v, double low, double high, double fallback) {
  // The test has to come first: clamp's comparisons are false for not-a-number, so it would hand
  // the value back unchanged. Infinity needs no test, as it is held at the upper limit.
  return std::isnan(v) ? fallback : std::clamp(v, low, high);
}

QWidget* valueRow(QWidget* parent, const QString& text, SmallWidget** control) {
  auto* row = new QWidget(parent);
  row->setFixedHeight(kCdlRowHeight);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(4, 0, 4, 0);
  auto* label = new QLabel(text, row);
  label->setFixedWidth(70);
  *control = new SmallWidget(row);
  layout->addWidget(label);
  layout->addWidget(*control, 1);
  return row;
}

// For the headings of the three colour groups, whose controls sit in an RGBWidget below the row
// instead of inside it.
QWidget* labelRow(QWidget* parent, const QString& text) {
  auto* row = new QWidget(parent);
  row->setFixedHeight(kCdlRowHeight);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->addWidget(new QLabel(text, row));
  return row;
}

// The overall slider shares the range of its three channels, since it is later set to their
// rgbLuma value.
void setGroupRange(RGBWidget* group, double low, double high, double def) {
  for (SmallWidget* w : {group->globalSlider(), group->redSlider(), group->greenSlider(), group->blueSlider()}) {
    w->setRange(low, high, def, 0.001);
  }
  group->globalSlider()->setDefaultValue(def);
}

}  // namespace

ParameterCDLWidget::ParameterCDLWidget(QWidget* parent) : QWidget(parent) {
  buildControls();

  // Ranges come before the first values. slotLoadASC repeats these limits and defaults as literals
  // when it checks a file, so a change here has to be made there too.
  m_wiContrastSlider->setRange(-1.0, 1.0, 0.0, 0.001);
  m_wiBrightnessSlider->setRange(-10.0, 10.0, 0.0, 0.001);
  m_wiASCSaturationSlider->setRange(0.0, 5.0, 1.0, 0.001);
  setGroupRange(m_wiASCSlope, 0.0, 4.0, 1.0);
  setGroupRange(m_wiASCOffset, -1.0, 1.0, 0.0);
  setGroupRange(m_wiASCPower, 0.001, 2.0, 1.0);
  for (SmallWidget* w : {m_wiContrastSlider, m_wiBrightnessSlider, m_wiASCSaturationSlider}) w->setTickInterval(1);

  // The starting values are written before the connections below exist, so they reach no slot of
  // this widget. This is the one call of resetGroups that passes asDefault as true.
  m_notify = false;
  resetGroups(true, true, true, true, true, true);
  m_notify = true;
  m_pending = false;
  setCdlEnabled(true);

  connect(m_btnCircle, &QPushButton::clicked, this, [this] { slotBtnCircles(true); });
  // Reset, Meta and the groups' own reset signals end in resetBySender, which uses sender() to
  // choose what to restore. A new reset source therefore needs a branch there as well as a
  // connection here.
  connect(m_btnResetASC, &QPushButton::clicked, this, &ParameterCDLWidget::slotBtnReset);
  connect(m_btnMeta, &QPushButton::clicked, this, &ParameterCDLWidget::onBtnMeta);
  // Uses clicked, which setChecked does not emit. setCdlEnabled can therefore set the box without
  // running slotCheckCDL again.
  connect(m_checkASC, &QCheckBox::clicked, this, &ParameterCDLWidget::slotCheckCDL);
  for (RGBWidget* group : {m_wiASCSlope, m_wiASCOffset, m_wiASCPower}) {
    connect(group, &RGBWidget::dataChange, this, &ParameterCDLWidget::slotCdlDataChange);
  }
  for (RGBWidget* group : {m_wiASCPower, m_wiASCOffset, m_wiASCSlope}) {
    connect(group, &RGBWidget::sigResetRGB, this, &ParameterCDLWidget::slotBtnReset);
  }
  for (SmallWidget* w : {m_wiContrastSlider, m_wiBrightnessSlider, m_wiASCSaturationSlider}) {
    connect(w, &SmallWidget::onlValueChanged, this, &ParameterCDLWidget::slotCdlDataChange);
  }
  connect(m_btnLoadASC, &QPushButton::pressed, this, &ParameterCDLWidget::slotLoadASC);
}

ParameterCDLWidget::~ParameterCDLWidget() = default;

void ParameterCDLWidget::buildControls() {
  resize(357, 450);
  setFixedHeight(450);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);

  m_wiASCTitle = new CListTitle(this);
  m_wiASCTitle->setObjectName(QStringLiteral("m_wiASCTitle"));
  m_wiASCTitle->setFixedHeight(25);
  {
    auto* row = new QHBoxLayout(m_wiASCTitle);
    row->setContentsMargins(2, 0, 4, 0);
    row->setSpacing(4);
    m_btnASCList = new CListButton(m_wiASCTitle);
    m_btnASCList->setObjectName(QStringLiteral("m_btnASCList"));
    m_checkASC = new QCheckBox(m_wiASCTitle);
    m_checkASC->setObjectName(QStringLiteral("m_checkASC"));
    m_checkASC->setChecked(true);
    m_labelASC = new QLabel(tr("ASC-CDL"), m_wiASCTitle);
    row->addWidget(m_btnASCList);
    row->addWidget(m_checkASC);
    row->addWidget(m_labelASC);
    row->addStretch(1);
    m_btnCircle = new QPushButton(tr("Circle "), m_wiASCTitle);
    m_btnLoadASC = new QPushButton(tr("Load"), m_wiASCTitle);
    m_btnMeta = new QPushButton(tr("Meta"), m_wiASCTitle);
    m_btnResetASC = new CustomButton(m_wiASCTitle);
    m_btnResetASC->setText(tr("Reset"));
    for (QPushButton* b : {m_btnCircle, m_btnLoadASC, m_btnMeta, static_cast<QPushButton*>(m_btnResetASC)}) {
      b->setFixedSize(48, 20);
      row->addWidget(b);
    }
  }
  top->addWidget(m_wiASCTitle);

  m_wiImageContrast = valueRow(this, tr("Contrast"), &m_wiContrastSlider);
  m_wiImageBrightness = valueRow(this, tr("Brightness"), &m_wiBrightnessSlider);
  top->addWidget(m_wiImageContrast);
  top->addWidget(m_wiImageBrightness);
  // The labels and the member names differ: Lift is the offset group, Gamma the power group and
  // Gain the slope group. The rows appear in the order in which they are added to the layout.
  m_rowLift = labelRow(this, tr("Lift"));
  m_wiASCOffset = new RGBWidget(this);
  m_rowGamma = labelRow(this, tr("Gamma"));
  m_wiASCPower = new RGBWidget(this);
  m_rowGain = labelRow(this, tr("Gain"));
  m_wiASCSlope = new RGBWidget(this);
  for (QWidget* w : {m_rowLift, static_cast<QWidget*>(m_wiASCOffset), m_rowGamma,
                     static_cast<QWidget*>(m_wiASCPower), m_rowGain, static_cast<QWidget*>(m_wiASCSlope)}) {
    top->addWidget(w);
  }
  m_wiASCSaturation = valueRow(this, tr("Saturation"), &m_wiASCSaturationSlider);
  top->addWidget(m_wiASCSaturation);
  top->addStretch(1);
}

// Reads the current control values, whether or not the section is switched on; a null target is
// ignored. The overall slider of a group is not stored, because showValues and resetGroups work it
// out again from the channels.
void ParameterCDLWidget::getParam(CdlParam* out) const {
  if (out == nullptr) return;
  out->check = m_checkASC->isChecked();
  out->contrast = m_wiContrastSlider->value();
  out->brightness = m_wiBrightnessSlider->value();
  out->saturation = m_wiASCSaturationSlider->value();
  // Both arrays must keep the same order, since one index pairs each group with its field.
  const RGBWidget* groups[3] = {m_wiASCSlope, m_wiASCOffset, m_wiASCPower};
  double* fields[3] = {out->slope, out->offset, out->power};
  for (int g = 0; g < 3; ++g) {
    fields[g][0] = groups[g]->redSlider()->value();
    fields[g][1] = groups[g]->greenSlider()->value();
    fields[g][2] = groups[g]->blueSlider()->value();
  }
}

// Takes gain, lift and gamma in that order, matching slope, offset and power. It does no batching
// of its own, so both callers clear m_notify first and announce afterwards.
void ParameterCDLWidget::showValues(double contrast, double brightness, double saturation, const double gain[3],
                                    const double lift[3], const double gamma[3]) {
  m_wiContrastSlider->setValue(contrast, false);
  m_wiBrightnessSlider->setValue(brightness, false);
  m_wiASCSaturationSlider->setValue(saturation, false);
  m_wiASCSlope->setValues(rgbLuma(gain), gain[0], gain[1], gain[2], false);
  m_wiASCOffset->setValues(rgbLuma(lift), lift[0], lift[1], lift[2], false);
  m_wiASCPower->setValues(rgbLuma(gamma), gamma[0], gamma[1], gamma[2], false);
}

// Writes the values as one batch. Change signals from the controls arrive in slotCdlDataChange,
// which only sets m_pending while m_notify is false, so however many values differ, one signal
// goes out at the end.
void ParameterCDLWidget::setParam(const CdlParam& p) {
  const bool notify = m_notify;
  const bool pending = m_pending;
  m_notify = false;
  m_pending = false;
  showValues(p.contrast, p.brightness, p.saturation, p.slope, p.offset, p.power);
  // The comparison must precede setCdlEnabled, which overwrites the box. The box emits no clicked
  // signal for this change, so it has to be noted by hand.
  if (p.check != m_checkASC->isChecked()) m_pending = true;
  setCdlEnabled(p.check);
  // Notification is on again during the signal, so edits a receiver makes in response are
  // announced too. The signal goes out even if the caller had m_notify off; the caller's two flags
  // are put back afterwards.
  m_notify = true;
  if (m_pending) emit sigNotifyDataChange();
  m_notify = notify;
  m_pending = pending;
}

// Keeps the clip's recorded values for the Meta button; null stands for the defaults with the
// section off. With apply they are also shown at once, but silently: m_pending is dropped without
// a signal, so the caller has to know that the values changed.
void ParameterCDLWidget::setMetaParam(const CdlParam* meta, bool apply) {
  if (meta != nullptr) {
    m_meta = *meta;
  } else {
    m_meta = CdlParam{};
    m_meta.check = false;
  }
  if (apply) {
    m_notify = false;
    resetGroups(false, true, true, true, true, false);
    setCdlEnabled(m_meta.check);
    m_pending = false;
    m_notify = true;
  } else {
    m_pending = false;
  }
}

// The check box and the list button stay enabled, so that the section can still be switched on and
// folded while its controls are greyed out.
void ParameterCDLWidget::setCdlEnabled(bool on) {
  m_checkASC->setChecked(on);
  for (QWidget* w : {m_wiImageContrast, m_wiImageBrightness, m_wiASCSaturation, static_cast<QWidget*>(m_wiASCOffset),
                     static_cast<QWidget*>(m_wiASCPower), static_cast<QWidget*>(m_wiASCSlope),
                     static_cast<QWidget*>(m_btnCircle), static_cast<QWidget*>(m_btnLoadASC),
                     static_cast<QWidget*>(m_btnMeta), static_cast<QWidget*>(m_btnResetASC)}) {
    w->setEnabled(on);
  }
}

// Copies the chosen groups from the defaults or from m_meta. The on/off state is not part of it:
// callers that want it changed do so themselves.
void ParameterCDLWidget::resetGroups(bool toDefaults, bool basic, bool gain, bool lift, bool gamma, bool asDefault) {
  const CdlParam defaults;
  const CdlParam& source = toDefaults ? defaults : m_meta;
  if (basic) {
    m_wiContrastSlider->setValue(source.contrast, asDefault);
    m_wiBrightnessSlider->setValue(source.brightness, asDefault);
    m_wiASCSaturationSlider->setValue(source.saturation, asDefault);
  }
  if (gain) m_wiASCSlope->setValues(rgbLuma(source.slope), source.slope[0], source.slope[1], source.slope[2], asDefault);
  if (lift) {
    m_wiASCOffset->setValues(rgbLuma(source.offset), source.offset[0], source.offset[1], source.offset[2], asDefault);
  }
  if (gamma) m_wiASCPower->setValues(rgbLuma(source.power), source.power[0], source.power[1], source.power[2], asDefault);
}

// The Reset and Meta buttons restore all the values, a group's own reset only that group. Called
// directly, with none of these as sender, it restores nothing.
void ParameterCDLWidget::resetBySender(bool toDefaults) {
  m_notify = false;
  QObject* from = sender();
  if (from == m_btnResetASC || from == m_btnMeta) {
    resetGroups(toDefaults, true, true, true, true, false);
  } else if (from == m_wiASCSlope) {
    resetGroups(toDefaults, false, true, false, false, false);
  } else if (from == m_wiASCOffset) {
    resetGroups(toDefaults, false, false, true, false, false);
  } else if (from == m_wiASCPower) {
    resetGroups(toDefaults, false, false, false, true, false);
  }
  // Notification returns before the signal, and the whole restore is announced by one signal at
  // most.
  m_notify = true;
  if (m_pending) {
    emit sigNotifyDataChange();
    m_pending = false;
  }
}

void ParameterCDLWidget::slotBtnReset() { resetBySender(true); }

void ParameterCDLWidget::onBtnMeta() { resetBySender(false); }

// Unlike the Reset button this also switches the section on. m_notify is left alone, so control
// changes are announced as they arrive, and slotCheckCDL then sends its own signal even if nothing
// differed.
void ParameterCDLWidget::Reset() {
  m_checkASC->setChecked(true);
  resetGroups(true, true, true, true, true, false);
  slotCheckCDL(true);
}

void ParameterCDLWidget::slotCheckCDL(bool bCheck) {
  setCdlEnabled(bCheck);
  const bool pending = m_pending;
  m_pending = true;
  if (m_notify) emit sigNotifyDataChange();
  m_pending = pending;
  // The wheels live outside this widget, so disabling the rows does not reach them and they are
  // switched separately.
  if (m_circles != nullptr) {
    const bool on = m_checkASC->isChecked();
    for (Circle* wheel : {m_circles->m_offset, m_circles->m_power, m_circles->m_slope}) wheel->setWheelEnabled(on);
  }
}

// With m_notify on, each change goes out at once; with it off, only the flag remains for the
// method running the batch.
void ParameterCDLWidget::slotCdlDataChange() {
  m_pending = true;
  if (m_notify) emit sigNotifyDataChange();
}

void ParameterCDLWidget::slotBtnCircles(bool bChange) {
  // Created on the first call, whatever bChange is, with the main window as its parent and owner;
  // this widget must not delete it. Without a main window nothing happens, and a later call tries
  // again.
  if (m_circles == nullptr) {
    QWidget* window = commonui::mainWindow();
    if (window == nullptr) return;
    m_circles = new Circles(window);
  }
  const bool on = m_checkASC->isChecked();
  for (Circle* wheel : {m_circles->m_offset, m_circles->m_power, m_circles->m_slope}) wheel->setWheelEnabled(on);
  // The groups are tied to their wheels only when the toggle returns true. Slope goes with Gain,
  // offset with Lift and power with Gamma, as in the rows.
  if (m_circles->toggleForOwner(this, bChange)) {
    m_wiASCSlope->attachCircle(m_circles->m_slope);
    m_wiASCOffset->attachCircle(m_circles->m_offset);
    m_wiASCPower->attachCircle(m_circles->m_power);
  }
}

void ParameterCDLWidget::slotLoadASC() {
  // The dialog starts at the last chosen file, or in the documents folder when there is none or it
  // has since been removed.
  if (m_lastFile.isEmpty() || !QFileInfo::exists(m_lastFile)) {
    m_lastFile = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  }
  QString selected = tr("*.cdl *.ccc");
  const QString path = paramdialogs::getOpenFileName(this, tr("Select File"), m_lastFile, tr(kLoadFilter), &selected);
  if (path.isEmpty()) return;
  // Remembered before the file is read, so the dialog opens there again even after a failed load.
  m_lastFile = path;

  // The engine takes the path whole, whatever its length.
  const std::wstring widePath = path.toStdWString();
  corvel::ColorCorrection cdl;
  const IGradingPanel* panel = gradingPanel();
  corvel::IRawDevelopment* development = panel != nullptr ? panel->rawDevelopment() : nullptr;
  // A missing panel, a missing engine and a failed read end alike: the message appears and no
  // control has been touched yet.
  if (development == nullptr || corvel::Failed(development->ReadAscCdl(widePath.c_str(), &cdl, nullptr))) {
    CCustomMessageBox box(this, 0);
    box.critical(tr("Error"), tr(kLoadError));
    return;
  }

  double gain[3], lift[3], gamma[3];
  for (int i = 0; i < 3; ++i) {
    const float slope = roundToThousandths(cdl.slope[i]);
    const float offset = roundToThousandths(cdl.offset[i]);
    const float power = roundToThousandths(cdl.power[i]);
    // The file's slope is taken as gain times (1 - lift), so slope 0.9 with offset 0.1 gives gain
    // 0.9 / 0.9 = 1. Close to offset 1 the divisor nears zero, so the gain is fixed at 1 there;
    // after rounding that covers 0.991 to 1.009.
    const double g = (offset > 0.99f && offset < 1.01f) ? 1.0 : static_cast<double>(slope) / (1.0 - offset);
    // Gamma is the reciprocal of the file's power: 1.25 gives 0.8, and 0.4 gives 2.5, which is
    // then held at 2. Power 0 becomes infinity and so also ends at 2.
    const double p = power != 0.0f ? 1.0 / static_cast<double>(power) : HUGE_VAL;
    gain[i] = inRange(g, 0.0, 4.0, 1.0);
    lift[i] = inRange(offset, -1.0, 1.0, 0.0);
    gamma[i] = inRange(p, 0.001, 2.0, 1.0);
  }
  const double saturation = inRange(roundToThousandths(cdl.saturation), 0.0, 5.0, 1.0);

  const bool notify = m_notify;
  const bool pending = m_pending;
  m_notify = false;
  m_pending = false;
  // An ASC CDL has no contrast or brightness, so both return to 0 and nothing of the earlier grade
  // is mixed with the loaded one.
  showValues(0.0, 0.0, saturation, gain, lift, gamma);
  // Loading switches the section on, which counts as a change even when all the loaded values
  // match those shown.
  if (!m_checkASC->isChecked()) m_pending = true;
  setCdlEnabled(true);
  m_notify = true;
  if (m_pending) emit sigNotifyDataChange();
  m_notify = notify;
  m_pending = pending;
}
