// The grading panels' small value controls: a slider with a spin box
// (SmallWidget), a slider with a double-click default (CSettingSlider), the
// arrow button and title of a collapsible section (CListButton,
// CListTitle), the tone curve's two-handle slider (CExtSlider) and the
// overlay that marks ISO and exposure index over an exposure slider
// (CInputControl).
#pragma once

#include <QIcon>
#include <QPointer>
#include <QSlider>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

#include "CommonUi/customcontrols.h"

class QDoubleSpinBox;
class QLabel;
class QLineEdit;

class CSettingSlider : public QSlider {
  Q_OBJECT

 public:
  explicit CSettingSlider(QWidget* parent = nullptr);
  ~CSettingSlider() override;

  void setDefaultValue(int value);
  // The default position; the middle of the range while none is set.
  int defaultValue();
  bool hasDefault() const { return m_defaultSet; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QRect subRect(int subControl) const;

  int m_default = 0;
  bool m_defaultSet = false;
};

class SmallWidget : public QWidget {
  Q_OBJECT

 public:
  explicit SmallWidget(QWidget* parent = nullptr);
  ~SmallWidget() override;

  int setRange(double min, double max, double def, double step, bool kelvinMode = false, bool hundredMinus = false);
  void setValue(double x, bool asDefault);
  double value() const { return m_value; }
  double displayedValue() const;
  double minimum() const;
  double maximum() const;
  int scale() const { return m_scale; }
  int sliderValue() const;
  double defaultValue() const;
  void setDefaultPosition(int position);
  void setDefaultValue(double x);
  int takeCurrentAsDefault();
  void setSpinBoxWidth(int width);
  void setTickInterval(int interval);

  CSettingSlider* slider() const { return m_slider; }
  QDoubleSpinBox* spinBox() const { return m_spin; }
  bool isKelvinMode() const { return m_kelvin; }
  bool isHundredMinusMode() const { return m_hundredMinus; }

 signals:
  void onlValueChanged(double dValue);

 public slots:
  void onSliderValueChanged(int nValue);
  void onSpinValueChanged(double fValue);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int positionOf(double v) const;
  double valueOf(int p) const;

  CSettingSlider* m_slider;
  QDoubleSpinBox* m_spin;
  int m_scale = 1;
  bool m_kelvin = false;
  bool m_hundredMinus = false;
  double m_value = 0.0;
};

// Slider position of a colour temperature: -300 times its mired value, to
// the nearest integer. A temperature of 0 (or one so small that the
// position leaves the int range) gives the lowest int, which a slider
// clamps to its minimum.
int kelvinSliderPosition(double kelvin);
// The colour temperature of a Kelvin slider position, to the nearest
// integer (a position of 0 gives the highest int).
int kelvinOfSliderPosition(int position);

class CListButton : public CustomButton {
  Q_OBJECT

 public:
  explicit CListButton(QWidget* parent = nullptr);
  ~CListButton() override;

  void setResizeTarget(QWidget* target, bool alsoParent);
  void setFollowers(QWidget* a, QWidget* b, QWidget* c);
  bool isExpanded() const { return m_expanded; }
  void setExpanded(bool expanded);

 public slots:
  void onBtnClicked();

 private:
  bool m_expanded = true;
  QWidget* m_target = nullptr;
  bool m_alsoParent = false;
  QWidget* m_followers[3] = {nullptr, nullptr, nullptr};
  std::vector<QPointer<QWidget>> m_foldedParts;  // the parts the last fold hid
  QIcon m_down;
  QIcon m_right;
};

class CListTitle : public QWidget {
  Q_OBJECT

 public:
  explicit CListTitle(QWidget* parent = nullptr);
  ~CListTitle() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class CExtSlider : public QSlider {
  Q_OBJECT

 public:
  explicit CExtSlider(QWidget* parent = nullptr);
  ~CExtSlider() override;

  void setLeftValue(int v);
  void setRightValue(int v);
  int leftHandleX() const { return m_leftX; }
  int rightHandleX() const { return m_rightX; }
  int trackLeft() const { return m_trackLeft; }
  int trackRight() const { return m_trackRight; }

 signals:
  void sigLeftValueChanged(int& v);
  void sigRightValueChanged(int& v);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Track and handles from the widget rectangle (done on every resize, and
  // on first use by a slider that has not been shown yet).
  void placeTrack();
  void ensureTrack();

  static constexpr int kHandleWidth = 8;
  static constexpr int kHandleHeight = 8;
  static constexpr int kBarHeight = 6;

  int m_leftX = 0;
  int m_leftTop = 0;
  int m_rightX = 0;
  int m_rightTop = 0;
  bool m_leftDragging = false;
  bool m_rightDragging = false;
  int m_trackLeft = 0;
  int m_trackRight = 0;
  int m_placedWidth = -1;
};

class CInputControl : public QWidget {
  Q_OBJECT

 public:
  explicit CInputControl(QWidget* parent = nullptr);
  ~CInputControl() override;

  void setControls(QSlider* slider, QLineEdit* isoEdit, QLineEdit* eiEdit);
  int isoMarker() const { return m_isoX; }
  int eiMarker() const { return m_eiX; }
  QLabel* toolTipLabel() const { return m_tip.get(); }
  bool timerRunning() const { return m_timerId != 0; }

 public slots:
  void textISOChanged(const QString& strtext);
  void textExposureChanged(const QString& strtext);
  void valueColorSpaceChanged(int nCurValue);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPoint sliderOrigin() const;
  int markerOf(const QString& text) const;
  void updateToolTip(const QPoint& globalCursor);

  QPointer<QSlider> m_slider;
  QLineEdit* m_isoEdit = nullptr;
  QLineEdit* m_eiEdit = nullptr;
  int m_isoX = -1;
  int m_eiX = -1;
  bool m_pointerOver = false;
  bool m_buttonDown = false;
  std::unique_ptr<QLabel> m_tip;
  int m_timerId = 0;
  int m_anchorX = 0;
  int m_anchorY = 0;
};

namespace gradingwidgets {
// Registers the grading widgets' pictures (the common ones too).
void initResources();
}  // namespace gradingwidgets
