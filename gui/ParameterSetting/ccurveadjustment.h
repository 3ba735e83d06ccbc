// The tone-curve editor: four natural splines (Y, R, G, B) edited in a
// 256 x 256 square; after every change the edited curves are sampled into a
// 4 x 256 table whose address is emitted. With editing off it shows the
// tone curve alone (dotted) and with the edit applied (solid), from tables
// its owner sets. Also the grading panel's two tab classes.
#pragma once

#include "ParameterSetting/cnaturalspline.h"

#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CExtSlider;
class CustomButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;

class CCurveAdjustment : public QWidget {
  Q_OBJECT

 public:
  using KnotList = std::vector<std::pair<double, double>>;

  explicit CCurveAdjustment(QWidget* parent = nullptr);
  ~CCurveAdjustment() override;

  void setChannel(int c);
  void selectChannel(int c);
  void setEditable(bool b);
  void resetAll(bool editable);
  void setKnots(const std::vector<KnotList>& lists);
  std::vector<KnotList> knots();
  void setBaseCurves(const std::int32_t* table) { m_baseCurves = table; }
  void setResultCurves(const std::int32_t* table) { m_resultCurves = table; }
  void emitCurves(bool all);
  void showKnotValues();

  int currentChannel() const { return m_channel; }
  int selectedKnot() const { return m_selected; }
  bool isDragging() const { return m_dragging; }
  const float* sampleTable() const { return &m_table[0][0]; }
  CNaturalSpline& curve(int channel) { return *m_curves[static_cast<std::size_t>(channel)]; }

  QCheckBox* m_checkLUT;
  QLabel* label_3;
  CustomButton* m_btnY;
  CustomButton* m_btnR;
  CustomButton* m_btnG;
  CustomButton* m_btnB;
  CustomButton* btnReset;
  QSlider* verticalSlider;
  CExtSlider* horizontalSlider;
  QLabel* label;
  QLineEdit* outputBox;
  QLabel* label_2;
  QLineEdit* inputBox;

 signals:
  void sigLUTCurveChanged(void* pEditLUTAddr);
  void sigLUTCheckBoxClicked(bool bChecked);
  void sigLUTRGBChannel(int channel);

 public slots:
  void slotHistogramDataReady(void* buffer, int pixels);
  void slotSliderLeftValueChanged(int& v);
  void slotSliderRightValueChanged(int& v);
  void slotReset();
  void slotCheckBoxClicked(bool b);
  void slotYBtnClicked();
  void slotRedBtnClicked();
  void slotGreenBtnClicked();
  void slotBlueBtnClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // The curve sampled at 0..255, held at its end knots' y outside them and
  // clamped into 0..255; false when the curve cannot be solved.
  bool heldSamples(int channel, double* out);
  CNaturalSpline& current() { return *m_curves[static_cast<std::size_t>(m_channel)]; }

  std::array<std::unique_ptr<CNaturalSpline>, 4> m_curves;
  float m_table[4][256];
  int m_channel = 0;
  int m_selected = -1;
  bool m_dragging = false;
  int m_originX = 10;
  int m_originY = 290;
  int m_hitX = 3;
  int m_hitY = 3;
  int m_tolerance = 40;
  const std::int32_t* m_baseCurves = nullptr;
  const std::int32_t* m_resultCurves = nullptr;
  std::vector<KnotList> m_knotStore;
  void* m_histogram = nullptr;
  int m_pixels = 1;
  bool m_hasHistogram = false;
};

class QTabWidgetEx;

class QTabBarEx : public QTabBar {
  Q_OBJECT

 public:
  QTabBarEx();
  ~QTabBarEx() override;

  void setTabWidget(QTabWidget* widget) { m_tabWidget = widget; }

 protected:
  QSize tabSizeHint(int index) const override;

 private:
  QTabWidget* m_tabWidget = nullptr;
};

class QTabWidgetEx : public QTabWidget {
  Q_OBJECT

 public:
  explicit QTabWidgetEx(QWidget* parent = nullptr);
  ~QTabWidgetEx() override;

  // Takes the widget (deleted with the tab widget).
  void setExtraWidget(QWidget* widget);
  QWidget* extraWidget() const { return m_extra; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* m_extra = nullptr;
};

Q_DECLARE_METATYPE(QTabBarEx*)
