/*
 * Keeps four sliders, four stored values and an optional colour wheel in step. A channel edit
 * recomputes Global from the luma, a Global edit shifts the three channels, and a wheel edit
 * overwrites all four. Since each of these writes to controls that may report back, comparison at
 * three decimals and the flags m_channelSync and m_wheelSync stop an update from circling.
 * Listeners learn of a change through dataChange, sent after the controls have been written.
 */
#include "ParameterSetting/rgbwidget.h"

#include "ParameterSetting/circle.h"
#include "CommonUi/valuecontrols.h"

#include <QGridLayout>
#include <QLabel>

#include <cmath>

namespace {

// Adding half a thousandth away from zero before truncating rounds to the nearest thousandth:
// 0.1234 becomes 123.9 and gives 123, while 0.1236 becomes 124.1 and gives 124.
long long thousandths(double a) { return static_cast<long long>(std::trunc((a > 0 ? a + 0.0005 : a - 0.0005) * 1000.0)); }

}  // namespace

// This compares rounded values and is not a tolerance: 0.1236 and 0.1244 both give 124 and are
// equal, but 0.1234 and 0.1236 lie closer together and differ.
bool same3(double a, double b) { return thousandths(a) == thousandths(b); }

// The weights add up to 1, so a neutral triple such as 0.5, 0.5, 0.5 has a luma of 0.5.
double rgbLuma(double red, double green, double blue) { return 0.2126 * red + 0.7152 * green + 0.0722 * blue; }

RGBWidget::RGBWidget(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  grid->setSpacing(0);
  grid->setContentsMargins(0, 0, 0, 0);
  // The label and slider arrive as references to the member pointers, so each call fills in two
  // members that the connects below rely on.
  auto row = [&](int r, const QString& text, const char* labelName, const char* sliderName, int tag, QLabel*& label,
                 SmallWidget*& slider) {
    label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(labelName));
    label->setFixedWidth(117);
    slider = new SmallWidget(this);
    slider->setObjectName(QString::fromLatin1(sliderName));
    slider->setTickInterval(tag);
    grid->addWidget(label, r, 0);
    grid->addWidget(slider, r, 1);
  };
  row(0, tr("Global"), "m_labelRGBGlobal", "m_wiRGBGlobalSlider", 1, m_labelRGBGlobal, m_wiRGBGlobalSlider);
  row(1, tr("Red"), "m_labelRGBRed", "m_wiRGBRedSlider", 2, m_labelRGBRed, m_wiRGBRedSlider);
  row(2, tr("Green"), "m_labelRGBGreen", "m_wiRGBGreenSlider", 4, m_labelRGBGreen, m_wiRGBGreenSlider);
  row(3, tr("Blue"), "m_labelRGBBlue", "m_wiRGBBlueSlider", 3, m_labelRGBBlue, m_wiRGBBlueSlider);
  resize(308, 96);
  setFixedHeight(96);
  connect(m_wiRGBGlobalSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderGlobal(double)));
  connect(m_wiRGBRedSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderRed(double)));
  connect(m_wiRGBGreenSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderGreen(double)));
  connect(m_wiRGBBlueSlider, SIGNAL(onlValueChanged(double)), this, SLOT(onSliderBlue(double)));
}

RGBWidget::~RGBWidget() = default;

void RGBWidget::setLabelWidth(int width) {
  for (QLabel* label : {m_labelRGBGlobal, m_labelRGBRed, m_labelRGBGreen, m_labelRGBBlue}) label->setFixedWidth(width);
}

// Replaces the stored channels with what the sliders display, so later same3 tests compare against
// the displayed numbers.
void RGBWidget::readChannelsBack() {
  m_red = m_wiRGBRedSlider->displayedValue();
  m_green = m_wiRGBGreenSlider->displayedValue();
  m_blue = m_wiRGBBlueSlider->displayedValue();
}

// stored refers to the member of the channel that moved. A value equal to it at three decimals is
// an echo and ends here. Otherwise Global becomes the luma of the three sliders: red 1 with green
// and blue 0 gives 0.2126.
void RGBWidget::channelChanged(double v, double& stored) {
  if (same3(v, stored)) return;
  stored = v;
  const double y =
      rgbLuma(m_wiRGBRedSlider->value(), m_wiRGBGreenSlider->value(), m_wiRGBBlueSlider->value());
  m_global = y;
  m_wiRGBGlobalSlider->setValue(y, false);
  // This is false while slotParaSliderValueChanged runs, so values that came from the wheel are
  // not written back to it.
  if (m_channelSync) {
    readChannelsBack();
    if (m_wheelSync && m_wheel != nullptr) {
      m_wheel->setRGB(m_red, m_green, m_blue);
      m_wheel->setMaster(m_global, false);
    }
  }
  emit dataChange();
}

void RGBWidget::onSliderRed(double dValue) { channelChanged(dValue, m_red); }
void RGBWidget::onSliderGreen(double dValue) { channelChanged(dValue, m_green); }
void RGBWidget::onSliderBlue(double dValue) { channelChanged(dValue, m_blue); }

void RGBWidget::onSliderGlobal(double dValue) {
  if (same3(dValue, m_global)) return;
  // Keeps channelChanged from sending the wheel a half-updated triple while the sliders are
  // written one after another.
  m_wheelSync = false;
  if (m_wheel != nullptr) m_wheel->setMaster(dValue, false);
  m_global = dValue;
  const double r = m_wiRGBRedSlider->value();
  const double g = m_wiRGBGreenSlider->value();
  const double b = m_wiRGBBlueSlider->value();
  // pr and pb are the scaled distances of red and blue from the old luma. Rebuilding the channels
  // around the new y keeps those distances, so all three move by the same amount: from 1, 0, 0
  // with Global going from 0.2126 to 0.3126, the results are 1.1, 0.1, 0.1.
  const double pr = 0.5 * r - 0.4541529083 * g - 0.0458470917 * b;
  const double pb = -0.1145721061 * r - 0.3854278939 * g + 0.5 * b;
  const double y = m_wiRGBGlobalSlider->value();
  const double r2 = y + 1.5748 * pr;
  const double g2 = y - 0.1873242729 * pb - 0.4681242729 * pr;
  const double b2 = y + 1.8556 * pb;
  // The members are set before the sliders, so a slider reporting its new value back is stopped by
  // same3 in channelChanged.
  m_red = r2;
  m_green = g2;
  m_blue = b2;
  m_wiRGBRedSlider->setValue(r2, false);
  m_wiRGBGreenSlider->setValue(g2, false);
  m_wiRGBBlueSlider->setValue(b2, false);
  m_wheelSync = true;
  readChannelsBack();
  if (m_channelSync && m_wheel != nullptr) {
    m_wheel->setRGB(m_red, m_green, m_blue);
    m_wheel->setMaster(m_global, false);
  }
  emit dataChange();
}

// Writes the controls without touching the stored values or sending dataChange itself;
// setValuesIfChanged does both. The defaults are taken last because they copy the current values.
void RGBWidget::setValues(double global, double red, double green, double blue, bool asDefault) {
  m_wiRGBGlobalSlider->setValue(global, false);
  if (m_wheel != nullptr) {
    m_wheel->setRGB(red, green, blue);
    m_wheel->setMaster(global, false);
  }
  m_wiRGBRedSlider->setValue(red, false);
  m_wiRGBGreenSlider->setValue(green, false);
  m_wiRGBBlueSlider->setValue(blue, false);
  if (asDefault) {
    for (SmallWidget* w : {m_wiRGBGlobalSlider, m_wiRGBRedSlider, m_wiRGBGreenSlider, m_wiRGBBlueSlider})
      w->takeCurrentAsDefault();
    if (m_wheel != nullptr) m_wheel->masterWidget()->takeCurrentAsDefault();
  }
}

// The controls are written even when nothing differs at three decimals, but the stored values and
// dataChange are reserved for a real difference.
void RGBWidget::setValuesIfChanged(double global, double red, double green, double blue) {
  const bool changed =
      !same3(global, m_global) || !same3(red, m_red) || !same3(green, m_green) || !same3(blue, m_blue);
  if (changed) {
    m_global = global;
    m_red = red;
    m_green = green;
    m_blue = blue;
  }
  m_wiRGBGlobalSlider->setValue(global, false);
  m_wiRGBRedSlider->setValue(red, false);
  m_wiRGBGreenSlider->setValue(green, false);
  m_wiRGBBlueSlider->setValue(blue, false);
  if (m_wheel != nullptr) {
    m_wheel->setRGB(m_red, m_green, m_blue);
    m_wheel->setMaster(m_global, false);
  }
  if (changed) emit dataChange();
}

// Takes a triple from the wheel. Global comes from the wheel's master here, not from the luma, and
// m_channelSync stays false until dataChange has been delivered, which also covers edits made by
// listeners.
void RGBWidget::slotParaSliderValueChanged(double r, double g, double b) {
  m_red = r;
  m_green = g;
  m_blue = b;
  m_channelSync = false;
  m_wiRGBRedSlider->setValue(r, false);
  m_wiRGBGreenSlider->setValue(g, false);
  m_wiRGBBlueSlider->setValue(b, false);
  if (m_wheel != nullptr) {
    m_global = m_wheel->master();
    m_wiRGBGlobalSlider->setValue(m_global, false);
  }
  emit dataChange();
  m_channelSync = true;
}

void RGBWidget::slotCircleGlobalChange(double v) {
  if (m_wiRGBGlobalSlider->value() != v) m_wiRGBGlobalSlider->setValue(v, false);
}

void RGBWidget::slotBtnReset() { emit sigResetRGB(); }

// Null leaves the group without a wheel, and the other methods test m_wheel before using it.
void RGBWidget::attachCircle(Circle* wheel) {
  m_wheel = wheel;
  if (wheel == nullptr) return;
  wheel->disconnectAll();
  connect(wheel, SIGNAL(onParaSliderValueChanged(double,double,double)), this,
          SLOT(slotParaSliderValueChanged(double,double,double)));
  connect(wheel, SIGNAL(sigResetCircle()), this, SLOT(slotBtnReset()));
  SmallWidget* global = m_wiRGBGlobalSlider;
  // The master takes over Global's range before its value. The step is the inverse of the scale,
  // so a scale of 1000 would give 0.001.
  wheel->masterWidget()->setRange(global->minimum(), global->maximum(), global->defaultValue(),
                                  1.0 / global->scale());
  wheel->setMaster(global->value(), false);
  connect(wheel->masterWidget(), SIGNAL(onlValueChanged(double)), this, SLOT(slotCircleGlobalChange(double)));
  wheel->setRGB(m_wiRGBRedSlider->value(), m_wiRGBGreenSlider->value(), m_wiRGBBlueSlider->value());
}
