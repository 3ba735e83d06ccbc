// The grading panel's "Original" tab: its stored values, section switches,
// combo texts and resets, the coupling of each channel group's global
// control with its red, green and blue controls, the "Original" template and
// the loading of an ASC CDL file.
#include "ParameterSetting/cparametersetting.h"

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/Grading/ctemplatedata.h"
#include "ParameterSetting/filedialoghook.h"
#include "CommonUi/isotable.h"
#include "ParameterSetting/rgbwidget.h"
#include "CommonUi/valuecontrols.h"

#include <fendrel/RawDevelopment.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// QT_TRANSLATE_NOOP only marks the text for the translation tools and leaves it as it is. The
// translation happens where it is used, through QCoreApplication::translate, and the context name
// there must be the same as here.
const char* const kCdlFilter = QT_TRANSLATE_NOOP("CParameterSetting", "ASC-CDL (*.cdl *.ccc)");
const char* const kCdlLoadError =
    QT_TRANSLATE_NOOP("CParameterSetting", "Load error.Please make sure your selected file is valid.");

// A value to thousandths, half away from zero, in single precision.
float toThousandths(float v) {
  // The work is done in double and only the result returns to float. For example 1.2346 becomes
  // 1.2351, then 1235.1, is cut to 1235 and gives 1.235; -0.0006 becomes -1.1 thousandths and
  // gives -0.001.
  const double d = v;
  const double r = std::trunc((d > 0.0 ? d + 0.0005 : d - 0.0005) * 1000.0) / 1000.0;
  return static_cast<float>(r);
}

// A range end moved half a thousandth away from zero, truncated to
// thousandths, as a slider position of scale s.
int rangeEndPosition(double end, int scale) {
  // The half thousandth keeps a bound held slightly too small from losing a step: 3.9999999
  // becomes 4.0004999 and is cut to 4000 thousandths, not 3999. An end of zero takes the second
  // branch and still yields 0.
  const double shifted = end > 0.0 ? end + 0.0005 : end - 0.0005;
  const double thousandths = std::trunc(shifted * 1000.0);
  // At scale 100, 4000 thousandths become position 400. The product is formed in double before the
  // division, so no integer division drops digits early.
  return static_cast<int>(std::trunc(thousandths * scale / 1000.0));
}

// The slider position of a widget's value: value times the widget's scale,
// to the nearest step.
int positionOf(const SmallWidget* widget) {
  // Rounding is needed because a decimal value times its scale can fall just short of the step:
  // 0.29 times 100 is slightly below 29 in double, and a plain cast would give 28.
  const double p = std::round(widget->value() * widget->scale());
  // The clamp comes before the cast, since converting a double outside the range of int is
  // undefined.
  return static_cast<int>(std::clamp(p, -2147483648.0, 2147483647.0));
}

// Sets a value widget without its change signal.
void setQuietly(SmallWidget* widget, double value) {
  // The blocker lasts until the end of the function and then restores the earlier state. Without
  // it the change slots below would run and couple the global and channel controls back onto each
  // other.
  const QSignalBlocker block(widget);
  widget->setValue(value, false);
}

// Selects index in combo when the combo has such an entry.
void selectIndex(QComboBox* combo, int index) {
  // An index of -1 would clear the selection in Qt, so it is ignored like one past the end.
  // Signals are not blocked here: when the index really changes, the combo box's change slot runs.
  if (index >= 0 && index < combo->count()) combo->setCurrentIndex(index);
}

}  // namespace

// ---- construction ----

void CParameterSetting::connectOriginalTab() {
  // Starting state: the controls' defaults, the Kelvin of the clip record,
  // the first entry of each viewer combo box as the form lists it.
  // A configured value widget's slider stands at its default while its spin
  // box still holds the range's minimum: the widgets take their defaults as
  // their values, so the stored values, sliders and spin boxes agree.
  m_dISOValue = kIsoTable[10];
  // A record without a positive Kelvin value starts at 5500.
  m_nKelvin = m_clipMeta.kelvin > 0 ? m_clipMeta.kelvin : 5500;
  setQuietly(ui.m_wiKelvinSlider, m_nKelvin);
  // The Kelvin widget is left out of this list because its start comes from the clip record and
  // not from its default.
  for (SmallWidget* w :
       {ui.m_wiTintSlider, ui.m_wiSaturationSlider, ui.m_wiContrastSlider, ui.m_wiBrightnessSlider,
        ui.m_wiRGBGlobalSlider, ui.m_wiRGBRedSlider, ui.m_wiRGBGreenSlider, ui.m_wiRGBBlueSlider,
        ui.m_wiLiftGlobalSlider, ui.m_wiLiftRedSlider, ui.m_wiLiftGreenSlider, ui.m_wiLiftBlueSlider,
        ui.m_wiGainGlobalSlider, ui.m_wiGainRedSlider, ui.m_wiGainGreenSlider, ui.m_wiGainBlueSlider,
        ui.m_wiGammaGlobalSlider, ui.m_wiGammaRedSlider, ui.m_wiGammaGreenSlider, ui.m_wiGammaBlueSlider,
        ui.m_wiSlopeGlobalSlider, ui.m_wiSlopeRedSlider, ui.m_wiSlopeGreenSlider, ui.m_wiSlopeBlueSlider,
        ui.m_wiOffsetGlobalSlider, ui.m_wiOffsetRedSlider, ui.m_wiOffsetGreenSlider, ui.m_wiOffsetBlueSlider,
        ui.m_wiPowerGlobalSlider, ui.m_wiPowerRedSlider, ui.m_wiPowerGreenSlider, ui.m_wiPowerBlueSlider,
        ui.m_wiASCSaturationSlider})
    setQuietly(w, w->defaultValue());
  // These texts must be set before the first selection change, because comboTextChanged compares
  // the new text with the stored one to decide whether to report. An empty combo box gives an
  // empty text.
  m_strViewMatrix = ui.m_comboViewMatrix->itemText(0);
  m_strMlut = ui.m_comboMlut->itemText(0);
  m_strAcesOdt = ui.m_comboAcesOdt->itemText(0);

  // Input Settings.
  connect(ui.m_btnResetInput, SIGNAL(clicked()), this, SLOT(onBtnResetInput()));
  // The switches are connected by clicked, which setChecked does not emit. Code that ticks a box,
  // as the resets and the template do, must therefore enable the section's controls itself.
  connect(ui.m_checkInput, SIGNAL(clicked(bool)), this, SLOT(onCheckInput(bool)));
  // Unlike clicked, currentIndexChanged is also emitted when code selects another entry, so this
  // slot runs while a template is applied.
  connect(ui.m_comboColorSpace, SIGNAL(currentIndexChanged(int)), this, SLOT(onComboColorSpaceChange(int)));
  // valueChanged is emitted for changes made by code too. The reset and the template rely on how
  // onSliderISOChange compares with the stored value.
  connect(ui.m_sliderExposure, SIGNAL(valueChanged(int)), this, SLOT(onSliderISOChange(int)));
  // The filter lets eventFilter take wheel events away from this slider.
  ui.m_sliderExposure->installEventFilter(this);
  // SIGNAL and SLOT names are compared as text at run time. A changed spelling on either side
  // compiles, but the connection then fails with no more than a warning.
  connect(ui.m_wiKelvinSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderKelVinChange(double)));
  connect(ui.m_wiTintSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderTintChange(double)));

  // Look Control.
  connect(ui.m_btnResetLookControl, SIGNAL(clicked()), this, SLOT(onBtnResetLookControl()));
  connect(ui.m_checkLookControl, SIGNAL(clicked(bool)), this, SLOT(onCheckLookControl(bool)));

  // Image.
  connect(ui.m_btnResetImage, SIGNAL(clicked()), this, SLOT(onBtnResetImage()));
  connect(ui.m_checkImage, SIGNAL(clicked(bool)), this, SLOT(onCheckImage(bool)));
  connect(ui.m_wiSaturationSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderImageSaturation(double)));
  connect(ui.m_wiContrastSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderImageContrast(double)));
  connect(ui.m_wiBrightnessSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderImageBrightness(double)));

  // RGB.
  connect(ui.m_btnResetRGB, SIGNAL(clicked()), this, SLOT(onBtnResetRGB()));
  connect(ui.m_checkRGB, SIGNAL(clicked(bool)), this, SLOT(onCheckRGB(bool)));
  connect(ui.m_wiRGBGlobalSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderRGBGlobalChange(double)));
  connect(ui.m_wiRGBRedSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderRGBRedChange(double)));
  connect(ui.m_wiRGBBlueSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderRGBBlueChange(double)));
  connect(ui.m_wiRGBGreenSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderRGBGreenChange(double)));

  // Lift/Gain/Gamma.
  connect(ui.m_btnResetLift, SIGNAL(clicked()), this, SLOT(onBtnResetLiftGain()));
  connect(ui.m_checkLift, SIGNAL(clicked(bool)), this, SLOT(onCheckLiftGain(bool)));
  connect(ui.m_wiLiftGlobalSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderLiftGlobal(double)));
  connect(ui.m_wiLiftRedSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderLiftRed(double)));
  connect(ui.m_wiLiftBlueSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderLiftBlue(double)));
  connect(ui.m_wiLiftGreenSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderLiftGreen(double)));
  connect(ui.m_wiGainGlobalSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderGainGlobal(double)));
  connect(ui.m_wiGainRedSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderGainRed(double)));
  connect(ui.m_wiGainBlueSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderGainBlue(double)));
  connect(ui.m_wiGainGreenSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderGainGreen(double)));
  connect(ui.m_wiGammaGlobalSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderGammaGlobal(double)));
  connect(ui.m_wiGammaRedSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderGammaRed(double)));
  connect(ui.m_wiGammaBlueSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderGammaBlue(double)));
  connect(ui.m_wiGammaGreenSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderGammaGreen(double)));

  // ASC-CDL.
  connect(ui.m_btnResetASC, SIGNAL(clicked()), this, SLOT(onBtnResetASCCDL()));
  connect(ui.m_btnLoadASC, SIGNAL(clicked()), this, SLOT(onBtnLoadASCClick()));
  connect(ui.m_checkASC, SIGNAL(clicked(bool)), this, SLOT(onCheckASC(bool)));
  connect(ui.m_wiSlopeGlobalSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderSlopeGlobal(double)));
  connect(ui.m_wiSlopeRedSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderSlopeRed(double)));
  connect(ui.m_wiSlopeGreenSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderSlopeGreen(double)));
  connect(ui.m_wiSlopeBlueSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderSlopeBlue(double)));
  connect(ui.m_wiOffsetGlobalSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderOffsetGlobal(double)));
  connect(ui.m_wiOffsetRedSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderOffsetRed(double)));
  connect(ui.m_wiOffsetGreenSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderOffsetGreen(double)));
  connect(ui.m_wiOffsetBlueSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderOffsetBlue(double)));
  connect(ui.m_wiPowerGlobalSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderPowerGlobal(double)));
  connect(ui.m_wiPowerRedSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderPowerRed(double)));
  connect(ui.m_wiPowerGreenSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderPowerGreen(double)));
  connect(ui.m_wiPowerBlueSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderPowerBlue(double)));
  connect(ui.m_wiASCSaturationSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderCDLSaturation(double)));

  // Viewer Settings.
  connect(ui.m_checkViewer, SIGNAL(clicked(bool)), this, SLOT(onCheckViewer(bool)));
  connect(ui.m_comboMlut, SIGNAL(currentIndexChanged(int)), this, SLOT(onComboMLutChange(int)));
  connect(ui.m_comboAcesOdt, SIGNAL(currentIndexChanged(int)), this, SLOT(onComboAcesOdtChange(int)));
  connect(ui.m_comboViewMatrix, SIGNAL(currentIndexChanged(int)), this, SLOT(onComboViewMatrixChange(int)));
  connect(ui.m_btnUpdateViewer, SIGNAL(clicked()), this, SLOT(onBtnUpdateViewer()));
}

void CParameterSetting::resetOriginalTabToClip() {
  // Without clip data the two resets would overwrite m_clipMeta with neutral values, so nothing is
  // done. Both are called with false, which leaves out their closing notification.
  if (m_pParaData == nullptr) return;
  onBtnResetInput(false);
  onBtnResetASCCDL(false);
}

// ---- helpers ----

void CParameterSetting::notifyOriginalChange() {
  // The tab's slots and resets report through this gate. While m_bUpdating is set, or before there
  // is clip data, values are still stored but nobody is told.
  if (m_pParaData != nullptr && !m_bUpdating) m_pParaData->notifyDataChanged();
}

// The text depends on how far the slider stands from the clip's recorded ISO, not on the ISO the
// slider itself selects.
QString CParameterSetting::exposureText(int position) const {
  // The clip's ISO lies within the table's range; the index is kept inside
  // the 53 texts whatever the record holds.
  const int base = std::min(isoIndexAtLeast(m_clipMeta.iso), 26);
  // The slider standing on the clip's own index gives 26, the middle of the 53 texts. With the
  // clip at index 10, position 13 gives 29 and position 0 gives 16.
  const int index = std::clamp(position - base + 26, 0, 52);
  return exposureStepTexts().at(index);
}

// Derives the global value from the three channel widgets, which must already show their new
// values. The channels and the global widget have to share one scale, because positions are added
// with the channels' scales and divided by that of the global.
void CParameterSetting::syncGlobalSlider(double* global, SmallWidget* globalWidget, SmallWidget* red,
                                         SmallWidget* green, SmallWidget* blue) {
  // The mean is taken in whole steps and cut toward zero. At scale 1000 the channels 1.000, 1.200
  // and 1.301 sum to 3501, so the global becomes 1167 steps, or 1.167.
  const int sum = positionOf(red) + positionOf(green) + positionOf(blue);
  *global = static_cast<double>(sum / 3) / globalWidget->scale();
  // Set without a signal: otherwise globalChanged would run and spread this rounded mean back over
  // the channels the user has just set.
  setQuietly(globalWidget, *global);
}

// Moves the channels so that their mean follows the global widget while their differences are kept
// as far as the range allows. What a channel at its limit cannot take is passed to the others. The
// global widget must already show its new value.
void CParameterSetting::spreadGlobalSlider(double* red, double* green, double* blue, SmallWidget* globalWidget,
                                           SmallWidget* redWidget, SmallWidget* greenWidget,
                                           SmallWidget* blueWidget) {
  const int s = globalWidget->scale();
  // Both limits are read from the red widget and applied to all three channels, at the scale of
  // the global. The three are thus expected to have the same range.
  const int lo = rangeEndPosition(redWidget->minimum(), s);
  const int hi = rangeEndPosition(redWidget->maximum(), s);
  const int g = positionOf(globalWidget);
  int channel[3] = {positionOf(redWidget), positionOf(greenWidget), positionOf(blueWidget)};

  // At either end of the range no difference between the channels can remain, so all three are put
  // straight on the limit and the distribution is skipped.
  if (g == lo || g == hi) {
    channel[0] = channel[1] = channel[2] = g;
  } else {
    // The total number of steps to hand out. The same truncated mean is used as in
    // syncGlobalSlider, so a global standing on its derived value gives 0 and moves nothing. With
    // channels 1000, 1200 and 1301 and the global at 1267, it is 3801 minus 3501, or 300.
    int o = 3 * g - 3 * ((channel[0] + channel[1] + channel[2]) / 3);
    // The divisor for sharing out the rest; it drops by one when a channel is put on its limit by
    // the loop.
    int n = 3;
    // Each pass moves at least one channel; a surplus no channel can take
    // (widgets of differing ranges) ends the loop.
    bool moved = true;
    if (o > 0) {
      // For example, with a limit of 4000, channels 3000, 3500 and 3900 and the global at 3666, o
      // is 600. The first pass gives 3200, 3700 and 4000 and leaves 100; the second adds 50 to the
      // first two. The result 3250, 3750, 4000 has the truncated mean 3666. Testing n before the
      // division also prevents dividing by zero.
      while (moved && n > 0 && o >= n) {
        moved = false;
        // The share is fixed for the whole pass, though o and n change inside it. The loop
        // condition makes it at least 1. Fewer than n steps may be left over at the end, and they
        // are dropped.
        const int t = o / n;
        for (int& c : channel) {
          // The comparison is strict, so a channel that would land exactly on the limit takes the
          // other branch and is also removed from n.
          if (c + t < hi) {
            c += t;
            o -= t;
            moved = true;
          } else if (c < hi) {
            // The part actually used must be subtracted before c is overwritten, or the difference
            // would be zero.
            o -= hi - c;
            c = hi;
            --n;
            moved = true;
          }
        }
      }
    } else {
      // The same sharing downwards. Here o and t are negative, and since the division cuts toward
      // zero, -o must be at least n for a share of one step or more. An o of 0 also comes here and
      // leaves the loop at once.
      while (moved && n > 0 && -o >= n) {
        moved = false;
        const int t = o / n;
        for (int& c : channel) {
          if (c + t > lo) {
            c += t;
            o -= t;
            moved = true;
          } else if (c > lo) {
            // o is negative, so the steps used are added. With lo at 0, c at 30 and o at -300, the
            // channel goes to 0 and -270 remains for the others.
            o += c - lo;
            c = lo;
            --n;
            moved = true;
          }
        }
      }
    }
  }

  // Both arrays follow the order of channel: red, green, blue. A swapped entry would store one
  // colour's value under another.
  double* stored[3] = {red, green, blue};
  SmallWidget* widgets[3] = {redWidget, greenWidget, blueWidget};
  for (int i = 0; i < 3; ++i) {
    *stored[i] = static_cast<double>(channel[i]) / s;
    // Set without a signal, since a channel's slot would call syncGlobalSlider and move the global
    // control that the user is dragging.
    setQuietly(widgets[i], *stored[i]);
  }
}

// For values that have no coupled controls. A value that same3 counts as equal to the stored one
// is neither stored nor reported, so a signal that merely echoes a value already stored ends here.
void CParameterSetting::plainChanged(double& stored, double value) {
  if (same3(stored, value)) return;
  stored = value;
  notifyOriginalChange();
}

// The member pointer selects which colour of the group changed, so one routine serves all channel
// slots. The widgets are passed in full because the mean needs all three.
void CParameterSetting::channelChanged(OriginalGroup& group, double OriginalGroup::*channel, double value,
                                       SmallWidget* globalWidget, SmallWidget* red, SmallWidget* green,
                                       SmallWidget* blue) {
  // The comparison is with the stored value, since the widget has already moved.
  if (same3(group.*channel, value)) return;
  group.*channel = value;
  // The global is brought into line before the notification, so a listener reading the group finds
  // both parts in agreement.
  syncGlobalSlider(&group.global, globalWidget, red, green, blue);
  notifyOriginalChange();
}

// The counterpart of channelChanged. The global keeps the value that was set and is not replaced
// by the mean of the channels after spreading, which may differ by the steps that could not be
// placed.
void CParameterSetting::globalChanged(OriginalGroup& group, double value, SmallWidget* globalWidget,
                                      SmallWidget* red, SmallWidget* green, SmallWidget* blue) {
  if (same3(group.global, value)) return;
  group.global = value;
  spreadGlobalSlider(&group.red, &group.green, &group.blue, globalWidget, red, green, blue);
  notifyOriginalChange();
}

// Shared by the section switches that have one stored flag. Enabling the controls and reporting
// the change are decided separately.
void CParameterSetting::sectionSwitched(bool& stored, bool bChecked, bool always, QWidget* body, QWidget* title,
                                        std::initializer_list<QWidget*> buttons) {
  // During a template update the controls are left alone unless always is set, because
  // applyTemplateData sorts out their state itself at the end.
  if (always || !m_bUpdating) {
    for (QWidget* button : buttons) button->setEnabled(bChecked);
    setChildWidgetsEnabled(body, title, bChecked);
  }
  // A repeated state still refreshes the controls above but sends no notification.
  if (bChecked == stored) return;
  stored = bChecked;
  notifyOriginalChange();
}

// The text is compared, not the index, so moving between two entries with the same text is not a
// change.
void CParameterSetting::comboTextChanged(QString& stored, const QComboBox* combo) {
  const QString text = combo->currentText();
  if (text == stored) return;
  stored = text;
  notifyOriginalChange();
}

// ---- value slots ----

void CParameterSetting::onSliderISOChange(int nValue) {
  // A position outside the table is ignored, which keeps the lookup in bounds.
  if (nValue < 0 || nValue >= static_cast<int>(kIsoTable.size())) return;
  const int iso = kIsoTable[static_cast<std::size_t>(nValue)];
  // This return is taken when a reset has stored the ISO before moving the slider. The text field
  // is then not touched either, so the reset must fill it itself.
  if (iso == static_cast<int>(m_dISOValue)) return;
  m_dISOValue = iso;
  ui.m_editISOSlider->setText(exposureText(nValue));
  notifyOriginalChange();
}

void CParameterSetting::onSliderKelVinChange(double dValue) {
  // NaN passes through std::clamp unchanged, and converting it to int is undefined, so it has to
  // be rejected first.
  if (!std::isfinite(dValue)) return;
  // The fraction is cut off: 5599.9 is stored as 5599.
  const int kelvin = static_cast<int>(std::trunc(std::clamp(dValue, -2147483648.0, 2147483647.0)));
  // Movements within one whole Kelvin are not reported.
  if (kelvin == m_nKelvin) return;
  m_nKelvin = kelvin;
  notifyOriginalChange();
}

// Tint, like the three image values and the CDL saturation below, stands alone, so plainChanged is
// enough.
void CParameterSetting::onSliderTintChange(double dValue) { plainChanged(m_dTint, dValue); }
void CParameterSetting::onSliderImageSaturation(double dValue) { plainChanged(m_dSaturation, dValue); }
void CParameterSetting::onSliderImageContrast(double dValue) { plainChanged(m_dContrast, dValue); }
void CParameterSetting::onSliderImageBrightness(double dValue) { plainChanged(m_dBrightness, dValue); }
void CParameterSetting::onSliderCDLSaturation(double dValue) { plainChanged(m_dCDLSaturation, dValue); }

void CParameterSetting::onSliderRGBGlobalChange(double dValue) {
  // The widgets must be given as red, green, blue. spreadGlobalSlider pairs them by position with
  // the stored values, so a swap would mix up the colours. With all channels at 1.0 and room in
  // the range, a global of 1.5 takes all three to 1.5.
  globalChanged(m_rgb, dValue, ui.m_wiRGBGlobalSlider, ui.m_wiRGBRedSlider, ui.m_wiRGBGreenSlider,
                ui.m_wiRGBBlueSlider);
}
void CParameterSetting::onSliderRGBRedChange(double dValue) {
  // The member pointer must name the same colour as the slot; the widget list stays red, green,
  // blue whichever channel moved.
  channelChanged(m_rgb, &OriginalGroup::red, dValue, ui.m_wiRGBGlobalSlider, ui.m_wiRGBRedSlider,
                 ui.m_wiRGBGreenSlider, ui.m_wiRGBBlueSlider);
}
void CParameterSetting::onSliderRGBGreenChange(double dValue) {
  channelChanged(m_rgb, &OriginalGroup::green, dValue, ui.m_wiRGBGlobalSlider, ui.m_wiRGBRedSlider,
                 ui.m_wiRGBGreenSlider, ui.m_wiRGBBlueSlider);
}
void CParameterSetting::onSliderRGBBlueChange(double dValue) {
  channelChanged(m_rgb, &OriginalGroup::blue, dValue, ui.m_wiRGBGlobalSlider, ui.m_wiRGBRedSlider,
                 ui.m_wiRGBGreenSlider, ui.m_wiRGBBlueSlider);
}

void CParameterSetting::onSliderLiftGlobal(double dValue) {
  // Lift, gain and gamma share a switch and a reset but are three separate groups, so moving this
  // global leaves the gain and gamma channels alone.
  globalChanged(m_lift, dValue, ui.m_wiLiftGlobalSlider, ui.m_wiLiftRedSlider, ui.m_wiLiftGreenSlider,
                ui.m_wiLiftBlueSlider);
}
void CParameterSetting::onSliderLiftRed(double dValue) {
  channelChanged(m_lift, &OriginalGroup::red, dValue, ui.m_wiLiftGlobalSlider, ui.m_wiLiftRedSlider,
                 ui.m_wiLiftGreenSlider, ui.m_wiLiftBlueSlider);
}
void CParameterSetting::onSliderLiftGreen(double dValue) {
  channelChanged(m_lift, &OriginalGroup::green, dValue, ui.m_wiLiftGlobalSlider, ui.m_wiLiftRedSlider,
                 ui.m_wiLiftGreenSlider, ui.m_wiLiftBlueSlider);
}
void CParameterSetting::onSliderLiftBlue(double dValue) {
  channelChanged(m_lift, &OriginalGroup::blue, dValue, ui.m_wiLiftGlobalSlider, ui.m_wiLiftRedSlider,
                 ui.m_wiLiftGreenSlider, ui.m_wiLiftBlueSlider);
}

void CParameterSetting::onSliderGainGlobal(double dValue) {
  globalChanged(m_gain, dValue, ui.m_wiGainGlobalSlider, ui.m_wiGainRedSlider, ui.m_wiGainGreenSlider,
                ui.m_wiGainBlueSlider);
}
void CParameterSetting::onSliderGainRed(double dValue) {
  channelChanged(m_gain, &OriginalGroup::red, dValue, ui.m_wiGainGlobalSlider, ui.m_wiGainRedSlider,
                 ui.m_wiGainGreenSlider, ui.m_wiGainBlueSlider);
}
void CParameterSetting::onSliderGainGreen(double dValue) {
  channelChanged(m_gain, &OriginalGroup::green, dValue, ui.m_wiGainGlobalSlider, ui.m_wiGainRedSlider,
                 ui.m_wiGainGreenSlider, ui.m_wiGainBlueSlider);
}
void CParameterSetting::onSliderGainBlue(double dValue) {
  channelChanged(m_gain, &OriginalGroup::blue, dValue, ui.m_wiGainGlobalSlider, ui.m_wiGainRedSlider,
                 ui.m_wiGainGreenSlider, ui.m_wiGainBlueSlider);
}

// Gamma and power channels: an inverted widget reports its own value.
void CParameterSetting::onSliderGammaGlobal(double dValue) {
  globalChanged(m_gamma, dValue, ui.m_wiGammaGlobalSlider, ui.m_wiGammaRedSlider, ui.m_wiGammaGreenSlider,
                ui.m_wiGammaBlueSlider);
}
void CParameterSetting::onSliderGammaRed(double dValue) {
  // The signal's argument is replaced by value(), which is also what positionOf and the template
  // code read. The stored channel, the derived global and a saved template are thus in the same
  // terms.
  if (ui.m_wiGammaRedSlider->isHundredMinusMode()) dValue = ui.m_wiGammaRedSlider->value();
  channelChanged(m_gamma, &OriginalGroup::red, dValue, ui.m_wiGammaGlobalSlider, ui.m_wiGammaRedSlider,
                 ui.m_wiGammaGreenSlider, ui.m_wiGammaBlueSlider);
}
void CParameterSetting::onSliderGammaGreen(double dValue) {
  if (ui.m_wiGammaGreenSlider->isHundredMinusMode()) dValue = ui.m_wiGammaGreenSlider->value();
  channelChanged(m_gamma, &OriginalGroup::green, dValue, ui.m_wiGammaGlobalSlider, ui.m_wiGammaRedSlider,
                 ui.m_wiGammaGreenSlider, ui.m_wiGammaBlueSlider);
}
void CParameterSetting::onSliderGammaBlue(double dValue) {
  if (ui.m_wiGammaBlueSlider->isHundredMinusMode()) dValue = ui.m_wiGammaBlueSlider->value();
  channelChanged(m_gamma, &OriginalGroup::blue, dValue, ui.m_wiGammaGlobalSlider, ui.m_wiGammaRedSlider,
                 ui.m_wiGammaGreenSlider, ui.m_wiGammaBlueSlider);
}

void CParameterSetting::onSliderSlopeGlobal(double dValue) {
  // The slope, offset and power groups are coupled in the same way as those above; their starting
  // values come from the clip record through onBtnResetASCCDL.
  globalChanged(m_slope, dValue, ui.m_wiSlopeGlobalSlider, ui.m_wiSlopeRedSlider, ui.m_wiSlopeGreenSlider,
                ui.m_wiSlopeBlueSlider);
}
void CParameterSetting::onSliderSlopeRed(double dValue) {
  channelChanged(m_slope, &OriginalGroup::red, dValue, ui.m_wiSlopeGlobalSlider, ui.m_wiSlopeRedSlider,
                 ui.m_wiSlopeGreenSlider, ui.m_wiSlopeBlueSlider);
}
void CParameterSetting::onSliderSlopeGreen(double dValue) {
  channelChanged(m_slope, &OriginalGroup::green, dValue, ui.m_wiSlopeGlobalSlider, ui.m_wiSlopeRedSlider,
                 ui.m_wiSlopeGreenSlider, ui.m_wiSlopeBlueSlider);
}
void CParameterSetting::onSliderSlopeBlue(double dValue) {
  channelChanged(m_slope, &OriginalGroup::blue, dValue, ui.m_wiSlopeGlobalSlider, ui.m_wiSlopeRedSlider,
                 ui.m_wiSlopeGreenSlider, ui.m_wiSlopeBlueSlider);
}

void CParameterSetting::onSliderOffsetGlobal(double dValue) {
  globalChanged(m_offset, dValue, ui.m_wiOffsetGlobalSlider, ui.m_wiOffsetRedSlider, ui.m_wiOffsetGreenSlider,
                ui.m_wiOffsetBlueSlider);
}
void CParameterSetting::onSliderOffsetRed(double dValue) {
  channelChanged(m_offset, &OriginalGroup::red, dValue, ui.m_wiOffsetGlobalSlider, ui.m_wiOffsetRedSlider,
                 ui.m_wiOffsetGreenSlider, ui.m_wiOffsetBlueSlider);
}
void CParameterSetting::onSliderOffsetGreen(double dValue) {
  channelChanged(m_offset, &OriginalGroup::green, dValue, ui.m_wiOffsetGlobalSlider, ui.m_wiOffsetRedSlider,
                 ui.m_wiOffsetGreenSlider, ui.m_wiOffsetBlueSlider);
}
void CParameterSetting::onSliderOffsetBlue(double dValue) {
  channelChanged(m_offset, &OriginalGroup::blue, dValue, ui.m_wiOffsetGlobalSlider, ui.m_wiOffsetRedSlider,
                 ui.m_wiOffsetGreenSlider, ui.m_wiOffsetBlueSlider);
}

void CParameterSetting::onSliderPowerGlobal(double dValue) {
  globalChanged(m_power, dValue, ui.m_wiPowerGlobalSlider, ui.m_wiPowerRedSlider, ui.m_wiPowerGreenSlider,
                ui.m_wiPowerBlueSlider);
}
void CParameterSetting::onSliderPowerRed(double dValue) {
  // As for gamma, the widget's own value is stored in the inverted mode, so that the comparison in
  // channelChanged is between like quantities.
  if (ui.m_wiPowerRedSlider->isHundredMinusMode()) dValue = ui.m_wiPowerRedSlider->value();
  channelChanged(m_power, &OriginalGroup::red, dValue, ui.m_wiPowerGlobalSlider, ui.m_wiPowerRedSlider,
                 ui.m_wiPowerGreenSlider, ui.m_wiPowerBlueSlider);
}
void CParameterSetting::onSliderPowerGreen(double dValue) {
  if (ui.m_wiPowerGreenSlider->isHundredMinusMode()) dValue = ui.m_wiPowerGreenSlider->value();
  channelChanged(m_power, &OriginalGroup::green, dValue, ui.m_wiPowerGlobalSlider, ui.m_wiPowerRedSlider,
                 ui.m_wiPowerGreenSlider, ui.m_wiPowerBlueSlider);
}
void CParameterSetting::onSliderPowerBlue(double dValue) {
  if (ui.m_wiPowerBlueSlider->isHundredMinusMode()) dValue = ui.m_wiPowerBlueSlider->value();
  channelChanged(m_power, &OriginalGroup::blue, dValue, ui.m_wiPowerGlobalSlider, ui.m_wiPowerRedSlider,
                 ui.m_wiPowerGreenSlider, ui.m_wiPowerBlueSlider);
}

// ---- section switches ----

void CParameterSetting::onCheckInput(bool bChecked) {
  // Input passes true for always: its controls follow the switch even during an update.
  sectionSwitched(m_bInputOn, bChecked, true, ui.m_wiInput, ui.m_wiInputTitle, {ui.m_btnResetInput});
}

void CParameterSetting::onCheckImage(bool bChecked) {
  // For the look sections, false leaves the controls untouched during an update;
  // onCheckLookControl sets them afterwards.
  sectionSwitched(m_bImageOn, bChecked, false, ui.m_wiImage, ui.m_wiImageTitle, {ui.m_btnResetImage});
}

void CParameterSetting::onCheckRGB(bool bChecked) {
  sectionSwitched(m_bRGBOn, bChecked, false, ui.m_wiRGB, ui.m_wiRGBTitle, {ui.m_btnResetRGB});
}

void CParameterSetting::onCheckLiftGain(bool bChecked) {
  sectionSwitched(m_bLiftGainOn, bChecked, false, ui.m_wiLift, ui.m_wiLiftTitle, {ui.m_btnResetLift});
}

void CParameterSetting::onCheckASC(bool bChecked) {
  // This section has two buttons to switch, the reset and the file loader.
  sectionSwitched(m_bASCOn, bChecked, false, ui.m_wiASC, ui.m_wiASCTitle, {ui.m_btnResetASC, ui.m_btnLoadASC});
}

// The master switch over the look sections. It changes what can be operated but leaves the ticks
// of the sections as they are, so switching it back on restores the earlier state.
void CParameterSetting::onCheckLookControl(bool bChecked) {
  // Ignored during an update; applyTemplateData clears the flag first and then calls this method
  // on purpose.
  if (m_bUpdating) return;
  ui.m_btnResetLookControl->setEnabled(bChecked);
  struct Section {
    QCheckBox* check;
    QWidget* body;
    QWidget* title;
    QWidget* reset;
  };
  const Section sections[] = {{ui.m_checkImage, ui.m_wiImage, ui.m_wiImageTitle, ui.m_btnResetImage},
                              {ui.m_checkRGB, ui.m_wiRGB, ui.m_wiRGBTitle, ui.m_btnResetRGB},
                              {ui.m_checkLift, ui.m_wiLift, ui.m_wiLiftTitle, ui.m_btnResetLift}};
  for (const Section& s : sections) {
    s.check->setEnabled(bChecked);
    // A section is usable when both the master and its own switch are on. With the master on,
    // Image ticked and RGB not, the Image controls are enabled and the RGB ones are not, while
    // both check boxes can be clicked.
    const bool on = bChecked && s.check->isChecked();
    setChildWidgetsEnabled(s.body, s.title, on);
    s.reset->setEnabled(on);
  }
  // The ASC section follows the master switch only when there is clip data; otherwise its state
  // stays as it was.
  if (m_pClipData != nullptr) {
    ui.m_checkASC->setEnabled(bChecked);
    const bool on = bChecked && ui.m_checkASC->isChecked();
    setChildWidgetsEnabled(ui.m_wiASC, ui.m_wiASCTitle, on);
    ui.m_btnResetASC->setEnabled(on);
    ui.m_btnLoadASC->setEnabled(on);
  }
  // There is no comparison with an earlier state here, so every call outside an update reports.
  // applyTemplateData uses this as its one closing notification.
  notifyOriginalChange();
}

void CParameterSetting::onCheckViewer(bool bChecked) {
  // The list in a range-based for must have a single element type, hence the cast of the button to
  // QWidget.
  for (QWidget* w : {ui.m_wiViewerMLUT, ui.m_wiViewerMatrix, ui.m_wiViewerAcesOdt,
                     static_cast<QWidget*>(ui.m_btnUpdateViewer)})
    w->setEnabled(bChecked);
  notifyOriginalChange();
}

// ---- combo boxes ----

void CParameterSetting::onComboColorSpaceChange(int nIndex) {
  m_colorSpaceIndex = nIndex;
  // Index 2 is the one entry that uses the ODT box. Any other index, including -1 for no
  // selection, enables the matrix and LUT boxes instead.
  const bool aces = nIndex == 2;
  ui.m_comboAcesOdt->setEnabled(aces);
  ui.m_comboViewMatrix->setEnabled(!aces);
  ui.m_comboMlut->setEnabled(!aces);
  notifyOriginalChange();
}

void CParameterSetting::onComboViewMatrixChange(int nIndex) {
  (void)nIndex;
  // The index is not needed: when the signal arrives, the combo box already returns the newly
  // selected text.
  comboTextChanged(m_strViewMatrix, ui.m_comboViewMatrix);
}

void CParameterSetting::onComboMLutChange(int nIndex) {
  (void)nIndex;
  comboTextChanged(m_strMlut, ui.m_comboMlut);
}

void CParameterSetting::onComboAcesOdtChange(int nIndex) {
  (void)nIndex;
  comboTextChanged(m_strAcesOdt, ui.m_comboAcesOdt);
}

// ---- resets ----

void CParameterSetting::onBtnResetImage(bool bNotify) {
  // The stored values are written before the widgets. If a widget then reports its new value, the
  // slot finds it already stored and returns, so the reset does not cause extra notifications
  // through plainChanged.
  m_bImageOn = true;
  m_dSaturation = 1.0;
  m_dContrast = 0.0;
  m_dBrightness = 0.0;
  // setChecked does not emit clicked, so onCheckImage does not run and the enabling follows by
  // hand.
  ui.m_checkImage->setChecked(true);
  if (!m_bUpdating) {
    ui.m_btnResetImage->setEnabled(true);
    setChildWidgetsEnabled(ui.m_wiImage, ui.m_wiImageTitle, true);
  }
  ui.m_wiSaturationSlider->setValue(1.0, false);
  ui.m_wiContrastSlider->setValue(0.0, false);
  ui.m_wiBrightnessSlider->setValue(0.0, false);
  // A caller that passes false gets the reset without this closing notification.
  if (bNotify) notifyOriginalChange();
}

void CParameterSetting::onBtnResetRGB(bool bNotify) {
  m_bRGBOn = true;
  // Global and channels are set together to the same value, which already satisfies the coupling,
  // so neither syncGlobalSlider nor spreadGlobalSlider is needed.
  m_rgb = {1.0, 1.0, 1.0, 1.0};
  ui.m_checkRGB->setChecked(true);
  if (!m_bUpdating) {
    ui.m_btnResetRGB->setEnabled(true);
    setChildWidgetsEnabled(ui.m_wiRGB, ui.m_wiRGBTitle, true);
  }
  for (SmallWidget* w : {ui.m_wiRGBGlobalSlider, ui.m_wiRGBRedSlider, ui.m_wiRGBGreenSlider, ui.m_wiRGBBlueSlider})
    w->setValue(1.0, false);
  if (bNotify) notifyOriginalChange();
}

void CParameterSetting::onBtnResetLiftGain(bool bNotify) {
  m_bLiftGainOn = true;
  // The neutral value differs by group: lift is at 0, gain and gamma are at 1. The two widget
  // loops below must keep to the same split.
  m_lift = {0.0, 0.0, 0.0, 0.0};
  m_gain = {1.0, 1.0, 1.0, 1.0};
  m_gamma = {1.0, 1.0, 1.0, 1.0};
  ui.m_checkLift->setChecked(true);
  if (!m_bUpdating) {
    ui.m_btnResetLift->setEnabled(true);
    setChildWidgetsEnabled(ui.m_wiLift, ui.m_wiLiftTitle, true);
  }
  for (SmallWidget* w :
       {ui.m_wiLiftGlobalSlider, ui.m_wiLiftRedSlider, ui.m_wiLiftGreenSlider, ui.m_wiLiftBlueSlider})
    w->setValue(0.0, false);
  for (SmallWidget* w : {ui.m_wiGainGlobalSlider, ui.m_wiGainRedSlider, ui.m_wiGainGreenSlider,
                         ui.m_wiGainBlueSlider, ui.m_wiGammaGlobalSlider, ui.m_wiGammaRedSlider,
                         ui.m_wiGammaGreenSlider, ui.m_wiGammaBlueSlider})
    w->setValue(1.0, false);
  if (bNotify) notifyOriginalChange();
}

void CParameterSetting::onBtnResetLookControl(bool bNotify) {
  // bNotify is handed on to each reset, so a call with true makes every section report for itself
  // rather than once for the whole.
  onBtnResetImage(bNotify);
  onBtnResetRGB(bNotify);
  onBtnResetLiftGain(bNotify);
  // Without clip data the CDL reset is left out, as it would overwrite the CDL values in
  // m_clipMeta.
  if (m_pParaData != nullptr) onBtnResetASCCDL(bNotify);
}

void CParameterSetting::onBtnResetASCCDL(bool bNotify) {
  // Without clip data the record itself is made neutral first: slope and power 1, offset 0,
  // saturation 1. The code below can then read the record in both cases.
  if (m_pParaData == nullptr) {
    for (int i = 0; i < 3; ++i) {
      m_clipMeta.cdlSlope[i] = 1.0f;
      m_clipMeta.cdlOffset[i] = 0.0f;
      m_clipMeta.cdlPower[i] = 1.0f;
    }
    m_clipMeta.cdlSaturation = 1.0f;
  }
  const clipMetaText& meta = m_clipMeta;
  // Unlike the other section resets, this one does not turn the section on but takes over the
  // state of the check box.
  m_bASCOn = ui.m_checkASC->isChecked();
  m_slope = {1.0, meta.cdlSlope[0], meta.cdlSlope[1], meta.cdlSlope[2]};
  m_offset = {0.0, meta.cdlOffset[0], meta.cdlOffset[1], meta.cdlOffset[2]};
  m_power = {1.0, meta.cdlPower[0], meta.cdlPower[1], meta.cdlPower[2]};
  m_dCDLSaturation = meta.cdlSaturation;

  struct Group {
    SmallWidget* global;
    SmallWidget* channels[3];
    // Points into the record's arrays and copies nothing; m_clipMeta outlives this call.
    const float* values;
  };
  const Group groups[] = {
      {ui.m_wiSlopeGlobalSlider, {ui.m_wiSlopeRedSlider, ui.m_wiSlopeGreenSlider, ui.m_wiSlopeBlueSlider},
       meta.cdlSlope},
      {ui.m_wiOffsetGlobalSlider, {ui.m_wiOffsetRedSlider, ui.m_wiOffsetGreenSlider, ui.m_wiOffsetBlueSlider},
       meta.cdlOffset},
      {ui.m_wiPowerGlobalSlider, {ui.m_wiPowerRedSlider, ui.m_wiPowerGreenSlider, ui.m_wiPowerBlueSlider},
       meta.cdlPower}};
  for (const Group& g : groups) {
    // This is a plain mean and is not cut to slider steps as in syncGlobalSlider: 1.1, 1.2 and 1.3
    // give 1.2.
    const float mean = (g.values[0] + g.values[1] + g.values[2]) / 3.0f;
    g.global->setValue(mean, true);
    for (int i = 0; i < 3; ++i) g.channels[i]->setValue(g.values[i], true);
  }
  ui.m_wiASCSaturationSlider->setValue(meta.cdlSaturation, true);
  if (bNotify) notifyOriginalChange();
}

void CParameterSetting::onBtnResetInput(bool bNotify) {
  // The values the tab starts from. A clip recording an ISO or exposure
  // index off the third-stop scale shows 800 on the tab; its record keeps
  // what it recorded, which the recomputation uses.
  int iso = m_clipMeta.iso;
  int exposureIndex = m_clipMeta.exposureIndex;
  if (m_pParaData != nullptr) {
    ui.m_editColorSpaceSrc->setText(ui.m_comboColorSpace->itemText(0));
    // One value off the scale is enough to replace both. A usable ISO with an exposure index off
    // the scale is therefore also shown as 800. Only the local copies change.
    if (isoIndexOf(iso) < 0 || isoIndexOf(exposureIndex) < 0) {
      iso = kIsoTable[10];
      exposureIndex = kIsoTable[10];
    }
  } else {
    // Without clip data the defaults go into the record itself, and the locals are then read back
    // from it.
    m_clipMeta.iso = kIsoTable[10];
    m_clipMeta.exposureIndex = kIsoTable[10];
    m_clipMeta.kelvin = 5500;
    iso = m_clipMeta.iso;
    exposureIndex = m_clipMeta.exposureIndex;
  }
  m_bInputOn = true;
  // This must come before the slider is moved. The slider's signal then finds its ISO already
  // stored, and onSliderISOChange returns without a notification, even when bNotify is false.
  m_dISOValue = exposureIndex;
  m_nKelvin = m_clipMeta.kelvin;
  m_dTint = 0.0;

  // isoIndexOf is negative for a value not in the table; the slider then gets its first position.
  const int position = std::max(isoIndexOf(exposureIndex), 0);
  ui.m_sliderExposure->setValue(position);
  ui.m_sliderExposure->setDefaultValue(position);
  ui.m_editISOShow->setText(QString::number(iso));
  ui.m_editExposure->setText(QString::number(exposureIndex));
  // The text is written here because onSliderISOChange returns before its own setText when the ISO
  // is already stored.
  ui.m_editISOSlider->setText(exposureText(position));
  ui.m_wiKelvinSlider->setValue(m_clipMeta.kelvin, true);
  ui.m_wiTintSlider->setValue(0.0, true);
  if (bNotify) notifyOriginalChange();
}

void CParameterSetting::onBtnUpdateViewer(bool bNotify) { (void)bNotify; }

// ---- ASC CDL file ----

void CParameterSetting::onBtnLoadASCClick() {
  // The dialog opens at the file chosen last time. When there is none, or it has since been
  // removed, it opens in the user's documents folder.
  if (m_strAscCdlPath.isEmpty() || !QFileInfo::exists(m_strAscCdlPath))
    m_strAscCdlPath = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  QString selected = QStringLiteral("*.cdl *.ccc");
  const QString path = paramdialogs::getOpenFileName(
      this, QCoreApplication::translate("CParameterSetting", "Select File"), m_strAscCdlPath,
      QCoreApplication::translate("CParameterSetting", kCdlFilter), &selected);
  // A cancelled dialog returns an empty path; no control has been touched by then.
  if (path.isEmpty()) return;
  // The path is remembered before the file is read, so the dialog returns to the same place even
  // after a file that could not be loaded.
  m_strAscCdlPath = path;

  // The string needs a name of its own, because c_str() points into it during the read below.
  const std::wstring widePath = path.toStdWString();
  corvel::ColorCorrection cdl;
  corvel::IRawDevelopment* development = rawDevelopment();
  // The null test comes first, so the read is not attempted without a development object. Both
  // failures show the same message, and the return leaves the controls as they were.
  if (development == nullptr || corvel::Failed(development->ReadAscCdl(widePath.c_str(), &cdl, nullptr))) {
    CCustomMessageBox box(this, 0);
    box.critical(QCoreApplication::translate("CParameterSetting", "Error"),
                 QCoreApplication::translate("CParameterSetting", kCdlLoadError));
    return;
  }

  struct Group {
    SmallWidget* global;
    SmallWidget* channels[3];
    const float* values;
  };
  const Group groups[] = {
      {ui.m_wiSlopeGlobalSlider, {ui.m_wiSlopeRedSlider, ui.m_wiSlopeGreenSlider, ui.m_wiSlopeBlueSlider},
       cdl.slope},
      {ui.m_wiOffsetGlobalSlider, {ui.m_wiOffsetRedSlider, ui.m_wiOffsetGreenSlider, ui.m_wiOffsetBlueSlider},
       cdl.offset},
      {ui.m_wiPowerGlobalSlider, {ui.m_wiPowerRedSlider, ui.m_wiPowerGreenSlider, ui.m_wiPowerBlueSlider},
       cdl.power}};
  for (const Group& g : groups) {
    // The values are rounded before the mean is taken, so the global is derived from the numbers
    // the channels receive. A slope of 1.23456 is set as 1.235.
    const float v[3] = {toThousandths(g.values[0]), toThousandths(g.values[1]), toThousandths(g.values[2])};
    // The stored groups are not written here; they can follow through the widgets' change signals,
    // which are not blocked. The global goes first, so anything it spreads over the channels is
    // then replaced by the file's own values.
    g.global->setValue((v[0] + v[1] + v[2]) / 3.0f, false);
    for (int i = 0; i < 3; ++i) g.channels[i]->setValue(v[i], false);
  }
  ui.m_wiASCSaturationSlider->setValue(toThousandths(cdl.saturation), false);
}

// ---- the "Original" template ----

void CParameterSetting::setTemplateData(CBaseData* data) {
  // qobject_cast gives null for a null pointer or template data of another kind, and the call then
  // has no effect.
  if (auto* original = qobject_cast<OrignalTemplateData*>(data); original != nullptr) applyTemplateData(*original);
}

void CParameterSetting::getTemplateData(CBaseData* data) {
  if (auto* original = qobject_cast<OrignalTemplateData*>(data); original != nullptr) collectTemplateData(*original);
}

namespace {

// The channel widgets of the seven triples, in OrignalTemplateData's order.
struct TripleWidgets {
  // Pointers to members of the form class, not to widgets. The table can thus be a compile-time
  // constant, and a widget is reached by applying an entry to the panel's ui.
  SmallWidget* Ui_CParameterSetting::*red;
  SmallWidget* Ui_CParameterSetting::*green;
  SmallWidget* Ui_CParameterSetting::*blue;
  SmallWidget* Ui_CParameterSetting::*global;
};
// The order is RGB, lift, gain, gamma, slope, offset, power. It must match the groups array in
// applyTemplateData, or a template would put one group's values into another.
constexpr TripleWidgets kTriples[OrignalTemplateData::TripleCount] = {
    {&Ui_CParameterSetting::m_wiRGBRedSlider, &Ui_CParameterSetting::m_wiRGBGreenSlider,
     &Ui_CParameterSetting::m_wiRGBBlueSlider, &Ui_CParameterSetting::m_wiRGBGlobalSlider},
    {&Ui_CParameterSetting::m_wiLiftRedSlider, &Ui_CParameterSetting::m_wiLiftGreenSlider,
     &Ui_CParameterSetting::m_wiLiftBlueSlider, &Ui_CParameterSetting::m_wiLiftGlobalSlider},
    {&Ui_CParameterSetting::m_wiGainRedSlider, &Ui_CParameterSetting::m_wiGainGreenSlider,
     &Ui_CParameterSetting::m_wiGainBlueSlider, &Ui_CParameterSetting::m_wiGainGlobalSlider},
    {&Ui_CParameterSetting::m_wiGammaRedSlider, &Ui_CParameterSetting::m_wiGammaGreenSlider,
     &Ui_CParameterSetting::m_wiGammaBlueSlider, &Ui_CParameterSetting::m_wiGammaGlobalSlider},
    {&Ui_CParameterSetting::m_wiSlopeRedSlider, &Ui_CParameterSetting::m_wiSlopeGreenSlider,
     &Ui_CParameterSetting::m_wiSlopeBlueSlider, &Ui_CParameterSetting::m_wiSlopeGlobalSlider},
    {&Ui_CParameterSetting::m_wiOffsetRedSlider, &Ui_CParameterSetting::m_wiOffsetGreenSlider,
     &Ui_CParameterSetting::m_wiOffsetBlueSlider, &Ui_CParameterSetting::m_wiOffsetGlobalSlider},
    {&Ui_CParameterSetting::m_wiPowerRedSlider, &Ui_CParameterSetting::m_wiPowerGreenSlider,
     &Ui_CParameterSetting::m_wiPowerBlueSlider, &Ui_CParameterSetting::m_wiPowerGlobalSlider},
};

}  // namespace

// Takes everything from the controls and not from the stored members, so a template records what
// the tab shows.
void CParameterSetting::collectTemplateData(OrignalTemplateData& data) const {
  data.exposure = ui.m_sliderExposure->value();
  // The template holds whole Kelvin; the cast cuts off a fraction, as onSliderKelVinChange does.
  data.kelvin = static_cast<std::int32_t>(ui.m_wiKelvinSlider->value());
  data.tint = ui.m_wiTintSlider->value();
  data.workspaceColor = ui.m_comboColorSpace->currentIndex();
  data.imageSaturation = ui.m_wiSaturationSlider->value();
  data.imageContrast = ui.m_wiContrastSlider->value();
  data.imageBrightness = ui.m_wiBrightnessSlider->value();
  // The global values are not collected, because applyTemplateData derives them again from the
  // channels.
  for (int t = 0; t < OrignalTemplateData::TripleCount; ++t) {
    data.triples[t][0] = (ui.*kTriples[t].red)->value();
    data.triples[t][1] = (ui.*kTriples[t].green)->value();
    data.triples[t][2] = (ui.*kTriples[t].blue)->value();
  }
  data.ascSaturation = ui.m_wiASCSaturationSlider->value();
  // The viewer selections are saved as indices, while the panel's members keep their texts. An
  // applied template thus depends on the order of the entries in these boxes.
  data.viewerGamut = ui.m_comboViewMatrix->currentIndex();
  data.viewerPostLut = ui.m_comboMlut->currentIndex();
  data.viewerAces = ui.m_comboAcesOdt->currentIndex();
  data.checkInput = ui.m_checkInput->isChecked();
  data.checkLook = ui.m_checkLookControl->isChecked();
  // The section's own tick is recorded even when the master switch has disabled the check box.
  data.checkLookImage = ui.m_checkImage->isChecked();
  data.checkLookRgb = ui.m_checkRGB->isChecked();
  data.checkLookLift = ui.m_checkLift->isChecked();
  data.checkLookAsc = ui.m_checkASC->isChecked();
  data.checkViewer = ui.m_checkViewer->isChecked();
}

void CParameterSetting::applyTemplateData(const OrignalTemplateData& data) {
  // From here until the flag is cleared, notifyOriginalChange is silent. The many single changes
  // below lead to no recomputation of a half-filled tab.
  m_bUpdating = true;

  // Input: the slider keeps a position inside its range; the stored values
  // follow the controls so that a later change compares with what is shown.
  ui.m_sliderExposure->setValue(data.exposure);
  // Reading the position back matters: a template value outside the slider's range has been
  // limited by then.
  const int position = ui.m_sliderExposure->value();
  // The clamp keeps the lookup inside the 27 entries used, whatever range the slider has.
  m_dISOValue = kIsoTable[static_cast<std::size_t>(std::clamp(position, 0, 26))];
  // Written directly, since the slider emits no change signal when it already stood at this
  // position.
  ui.m_editISOSlider->setText(exposureText(position));
  setQuietly(ui.m_wiKelvinSlider, data.kelvin);
  m_nKelvin = static_cast<int>(ui.m_wiKelvinSlider->value());
  setQuietly(ui.m_wiTintSlider, data.tint);
  m_dTint = ui.m_wiTintSlider->value();
  selectIndex(ui.m_comboColorSpace, data.workspaceColor);
  // Taken from the combo box and not from the template: selectIndex ignores an unknown index, and
  // no signal comes when the entry was already selected.
  m_colorSpaceIndex = ui.m_comboColorSpace->currentIndex();

  // Image, the channel triples (each global follows its channels), CDL
  // saturation.
  setQuietly(ui.m_wiSaturationSlider, data.imageSaturation);
  // Each value is read back after setting, so the stored one is what the widget kept, and the next
  // slot call compares against that.
  m_dSaturation = ui.m_wiSaturationSlider->value();
  setQuietly(ui.m_wiContrastSlider, data.imageContrast);
  m_dContrast = ui.m_wiContrastSlider->value();
  setQuietly(ui.m_wiBrightnessSlider, data.imageBrightness);
  m_dBrightness = ui.m_wiBrightnessSlider->value();
  // Same order as kTriples, since both are indexed by t.
  OriginalGroup* groups[OrignalTemplateData::TripleCount] = {&m_rgb,   &m_lift,   &m_gain, &m_gamma,
                                                              &m_slope, &m_offset, &m_power};
  for (int t = 0; t < OrignalTemplateData::TripleCount; ++t) {
    SmallWidget* red = ui.*kTriples[t].red;
    SmallWidget* green = ui.*kTriples[t].green;
    SmallWidget* blue = ui.*kTriples[t].blue;
    setQuietly(red, data.triples[t][0]);
    setQuietly(green, data.triples[t][1]);
    setQuietly(blue, data.triples[t][2]);
    groups[t]->red = red->value();
    groups[t]->green = green->value();
    groups[t]->blue = blue->value();
    // Must follow the three channel settings, because the mean is read from the widgets. Channels
    // of 1.0, 1.2 and 1.4 give a global of 1.2.
    syncGlobalSlider(&groups[t]->global, ui.*kTriples[t].global, red, green, blue);
  }
  setQuietly(ui.m_wiASCSaturationSlider, data.ascSaturation);
  m_dCDLSaturation = ui.m_wiASCSaturationSlider->value();

  // Viewer combo boxes, usable by the workspace colour space.
  selectIndex(ui.m_comboViewMatrix, data.viewerGamut);
  // The stored texts are not set here. A changed selection emits its signal, and the slot stores
  // the text through comboTextChanged while the notification stays silent.
  selectIndex(ui.m_comboMlut, data.viewerPostLut);
  selectIndex(ui.m_comboAcesOdt, data.viewerAces);
  // Set again because onComboColorSpaceChange does not run when the colour space was already
  // selected. For the indices 0 to 2 this is the same rule as in that slot.
  ui.m_comboViewMatrix->setEnabled(m_colorSpaceIndex < 2);
  ui.m_comboMlut->setEnabled(m_colorSpaceIndex < 2);
  ui.m_comboAcesOdt->setEnabled(m_colorSpaceIndex > 1);

  // Section switches.
  ui.m_checkInput->setChecked(data.checkInput);
  // setChecked ran no slot, so the button, the controls and the stored flag are set one by one.
  ui.m_btnResetInput->setEnabled(data.checkInput);
  setChildWidgetsEnabled(ui.m_wiInput, ui.m_wiInputTitle, data.checkInput);
  m_bInputOn = data.checkInput;
  ui.m_checkLookControl->setChecked(data.checkLook);
  ui.m_checkImage->setChecked(data.checkLookImage);
  ui.m_checkRGB->setChecked(data.checkLookRgb);
  ui.m_checkLift->setChecked(data.checkLookLift);
  // The flags are stored here, but the controls of these three sections are left to
  // onCheckLookControl at the end.
  m_bImageOn = data.checkLookImage;
  m_bRGBOn = data.checkLookRgb;
  m_bLiftGainOn = data.checkLookLift;
  ui.m_checkASC->setChecked(data.checkLookAsc);
  m_bASCOn = data.checkLookAsc;
  // Needed for the case without clip data, in which onCheckLookControl leaves the ASC section
  // alone. With clip data that call sets these controls again, taking the master switch into
  // account.
  ui.m_btnResetASC->setEnabled(data.checkLookAsc);
  ui.m_btnLoadASC->setEnabled(data.checkLookAsc);
  setChildWidgetsEnabled(ui.m_wiASC, ui.m_wiASCTitle, data.checkLookAsc);
  ui.m_checkViewer->setChecked(data.checkViewer);
  for (QWidget* w : {ui.m_wiViewerMLUT, ui.m_wiViewerMatrix, ui.m_wiViewerAcesOdt,
                     static_cast<QWidget*>(ui.m_btnUpdateViewer)})
    w->setEnabled(data.checkViewer);

  // The flag must be cleared first, because onCheckLookControl returns at once while it is set.
  m_bUpdating = false;
  // Enables the look sections by the master and their own switches, and sends the single
  // notification for the whole template.
  onCheckLookControl(data.checkLook);
}

// ---- event filter ----

bool CParameterSetting::eventFilter(QObject* watched, QEvent* event) {
  // Wheel events of the exposure slider are taken out here, so scrolling over it does not change
  // the exposure.
  if (watched == ui.m_sliderExposure && event->type() == QEvent::Wheel) {
    // The panel's own handler ignores the event: Qt hands it on to the
    // enclosing widgets, and the scroll area scrolls.
    wheelEvent(static_cast<QWheelEvent*>(event));
    // True marks the event as handled, so the slider itself does not see it.
    return true;
  }
  // False lets other events go on to their normal handling, so dragging and keys still work on the
  // slider.
  return false;
}
