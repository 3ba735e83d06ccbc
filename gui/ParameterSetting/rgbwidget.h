// A group of four value controls, Global, Red, Green and Blue, editing one
// colour triple: Global follows the BT.709 luma of the channels, and moving
// Global moves the channels together. A colour wheel can be linked to
// mirror the channels (knob) and Global (master).
#pragma once

#include <QWidget>

class Circle;
class QLabel;
class SmallWidget;

class RGBWidget : public QWidget {
  Q_OBJECT

 public:
  explicit RGBWidget(QWidget* parent = nullptr);
  ~RGBWidget() override;

  SmallWidget* globalSlider() const { return m_wiRGBGlobalSlider; }
  SmallWidget* redSlider() const { return m_wiRGBRedSlider; }
  SmallWidget* greenSlider() const { return m_wiRGBGreenSlider; }
  SmallWidget* blueSlider() const { return m_wiRGBBlueSlider; }

  void setValues(double global, double red, double green, double blue, bool asDefault);
  void setValuesIfChanged(double global, double red, double green, double blue);
  void attachCircle(Circle* wheel);
  void setLabelWidth(int width);

  double storedGlobal() const { return m_global; }
  double storedRed() const { return m_red; }
  double storedGreen() const { return m_green; }
  double storedBlue() const { return m_blue; }

 signals:
  void dataChange();
  void sigResetRGB();

 public slots:
  void onSliderGlobal(double dValue);
  void onSliderRed(double dValue);
  void onSliderGreen(double dValue);
  void onSliderBlue(double dValue);
  void slotParaSliderValueChanged(double r, double g, double b);
  void slotCircleGlobalChange(double v);
  void slotBtnReset();

 private:
  void channelChanged(double v, double& stored);
  void readChannelsBack();

  QLabel* m_labelRGBGlobal;
  QLabel* m_labelRGBRed;
  QLabel* m_labelRGBGreen;
  QLabel* m_labelRGBBlue;
  SmallWidget* m_wiRGBGlobalSlider;
  SmallWidget* m_wiRGBRedSlider;
  SmallWidget* m_wiRGBGreenSlider;
  SmallWidget* m_wiRGBBlueSlider;

  double m_global = 0.0;
  double m_red = 0.0;
  double m_green = 0.0;
  double m_blue = 0.0;
  bool m_channelSync = true;
  bool m_wheelSync = true;
  Circle* m_wheel = nullptr;
};

// Equality at three decimals: trunc((a ± 0.0005) * 1000) on both sides.
bool same3(double a, double b);

// The BT.709 luma of a colour triple: the Global value of its channels.
double rgbLuma(double red, double green, double blue);
inline double rgbLuma(const double rgb[3]) { return rgbLuma(rgb[0], rgb[1], rgb[2]); }
