// The histogram scope: the panel DisplayHistoGram with a Before and an
// After view (CHistogram) drawing the frame's red, green and blue
// histograms as filled curves: one channel, the three over each other, or
// the three side by side.
#pragma once

#include "ClipViewer/cscopeview.h"
#include "ClipViewer/scopedata.h"

class CListTitle;
class CustomButton;
class QLabel;

class CHistogram : public CScopeView {
  Q_OBJECT

 public:
  enum : int { Red = 1, Green = 2, Blue = 4, RGB = 7, Overlay = 15 };

  explicit CHistogram(QWidget* parent = nullptr);
  ~CHistogram() override;

  // Any thread: copies the 768 counters (zeros for null); queues a repaint.
  void setData(const ScopeHistogram* histogram, int frameWidth, int frameHeight);
  void clear();
  // GUI thread: stores and repaints.
  void setMode(int mode);
  int mode() const { return m_mode; }
  bool hasData() const;
  // The vertical scale maximum (0 until the next paint computes it).
  int scaleMax() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_mode = 0;
  ScopeHistogram m_histogram{};
  int m_scaleMax = 0;
  int m_frameWidth = 0;
  int m_frameHeight = 0;
  bool m_hasData = false;
};

class DisplayHistoGram : public CScopePanel {
  Q_OBJECT

 public:
  explicit DisplayHistoGram(QWidget* parent = nullptr);
  ~DisplayHistoGram() override;

  // Any thread: view 0 Before, 1 After, others ignored.
  void setData(const ScopeHistogram* histogram, int frameWidth, int frameHeight, int view);
  void clearViews();

  CHistogram* beforeView() const { return m_wiHistogramView; }
  CHistogram* afterView() const { return m_wiHistogramViewAfter; }

 signals:
  void sigHistogramShow(bool shown);

 public slots:
  void onBtnHistogramOverlayClicked();
  void onBtnHistogramRGBClicked();
  void onBtnHistogramRedClicked();
  void onBtnHistogramGreenClicked();
  void onBtnHistogramBlueClicked();
  void slotModeChanged(int mode);

 protected:
  CScopeView* view(int index) const override;
  void onPanelVisibilityChanged(bool visible) override;

 private:
  void setupUi();
  void retranslateUi();
  void setModeOnBoth(int mode);

  QWidget* m_wiHistogramFrame = nullptr;
  QWidget* m_wiHistogramControl = nullptr;
  CustomButton* m_btnHistogramOverlay = nullptr;
  CustomButton* m_btnHistogramRGB = nullptr;
  CustomButton* m_btnHistogramRed = nullptr;
  CustomButton* m_btnHistogramGreen = nullptr;
  CustomButton* m_btnHistogramBlue = nullptr;
  CListTitle* m_wiHistogrmamTitle = nullptr;
  QLabel* m_labelHistogrmamBefore = nullptr;
  QLabel* m_labelHistogrmamAfter = nullptr;
  QWidget* m_wiHistogramViewControl = nullptr;
  CHistogram* m_wiHistogramView = nullptr;
  CHistogram* m_wiHistogramViewAfter = nullptr;
};
