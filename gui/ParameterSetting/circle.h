// Colour wheels: Circle, a hue ring with a knob (chroma offset) and a
// master slider (luma) standing for one RGB triple, and Circles, the
// floating window with the three wheels of the ASC CDL (Lift, Gamma, Gain).
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

class CCustomTitleWidget;
class CustomButton;
class QLabel;
class SmallWidget;

// The inline getters read the stored members directly, not the child widgets, so whatever changes
// the knob, the press state or the luma must update these members too.
class Circle : public QWidget {
  Q_OBJECT

 public:
  explicit Circle(QWidget* parent = nullptr);
  ~Circle() override;

  void setRGB(double r, double g, double b);
  void setMaster(double x, bool asDefault);
  // Returns the cached luma, not a value read from m_global, so it is only as current as the last
  // write to m_master.
  double master() const { return m_master; }
  SmallWidget* masterWidget() const { return m_global; }
  void setTitle(const QString& title);
  // Only stores the factor: it neither repaints nor emits, so triples already sent to listeners
  // keep the old scale.
  void setScale(double scale) { m_scale = scale; }
  double scale() const { return m_scale; }
  void setWheelEnabled(bool enabled);
  void setBare(bool bare);
  void disconnectAll();

  QPoint knobPosition() const { return m_knob; }
  QPoint centre() const;
  bool isPressed() const { return m_pressed; }

 signals:
  void onParaSliderValueChanged(double r, double g, double b);
  void sigResetCircle();

 public slots:
  void slotBtnReset();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void emitValues();
  void masterCheck();
  // Static, so the result depends on x and y alone and the caller has to apply any origin
  // beforehand.
  static double angleOf(int x, int y);

  // The widget pointers have no initialisers, unlike the flags and numbers below, so the
  // constructor must assign them before any other method reads them.
  QWidget* m_wiTitle;
  QLabel* m_labTitle;
  CustomButton* m_btnReset;
  QWidget* m_wiCircleSlider;
  QLabel* m_labSlider;
  SmallWidget* m_global;

  QPoint m_knob;
  QPoint m_last;
  QPoint m_previousOffset;
  bool m_pressed = false;
  bool m_enabled = true;
  bool m_inside = true;
  double m_previousAngle = 0.0;
  double m_currentAngle = 0.0;
  double m_master = 0.0;
  int m_ringStart = 15;
  bool m_bare = false;
  QPixmap m_normal;
  QPixmap m_push;
  QPixmap m_hover;
  QPixmap m_current;
  double m_scale = 75.0;
};

class Circles : public QWidget {
  Q_OBJECT

 public:
  explicit Circles(QWidget* parent = nullptr);
  ~Circles() override;

  bool toggleForOwner(QObject* owner, bool flip);
  CCustomTitleWidget* frame() const { return m_frame; }
  // Reports the class's own flag, which can differ from QWidget::isVisible(), for example while a
  // parent window is hidden.
  bool isShownFlag() const { return m_visible; }

  Circle* m_offset;
  Circle* m_power;
  Circle* m_slope;

 public slots:
  void slotClose();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CCustomTitleWidget* m_frame;
  bool m_visible = false;
  QObject* m_owner = nullptr;
};
