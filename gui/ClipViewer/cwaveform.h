// The waveform scope: the panel DisplayWaveForm with a Before and an After
// view (CWaveform). A view turns the per-column counters of a frame into a
// trace image (luma, one or all of red, green and blue over each other, or
// the three side by side) under a graticule whose scale follows the output
// gamma.
#pragma once

#include "ClipViewer/cscopeview.h"
#include "ClipViewer/scopedata.h"

#include <QImage>
#include <QString>

#include <map>

class CListTitle;
class CustomButton;
class QLabel;
class SmallWidget;

class CWaveform : public CScopeView {
  Q_OBJECT

 public:
  // Mode bits.
  enum : int { Red = 1, Green = 2, Blue = 4, Parade = 8, Luma = 16, Overlay = 7 };

  explicit CWaveform(QWidget* parent = nullptr);
  ~CWaveform() override;

  // Any thread: the frame's columns (a shared reference is kept), its size;
  // queues a repaint.
  void setData(const ScopeColumns& columns, int frameWidth, int frameHeight);
  void clear();
  // GUI thread.
  void setMode(int mode);
  void setLogScale(bool logScale);
  void setHdrScaleEnabled(bool enabled);
  // Keeps the curve unless it is 0..4.
  void setHdrInfo(bool notHdr, int curve);
  void setIntensity(int intensity);

  int mode() const { return m_mode; }
  int intensity() const { return m_intensity; }
  bool hasData() const;
  int rowsBy32() const;
  // The graticule scale key in use (0..6) and the seven scales.
  int scaleKey() const;
  const std::map<int, std::map<float, QString>>& scales() const { return m_scales; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void repaintWithData();
  void drawTrace();

  int m_mode = 0;
  ScopeColumns m_columns;
  int m_rowsBy32 = 0;
  int m_intensity = 50;
  QImage m_trace;
  int m_frameWidth = 0;
  int m_frameHeight = 0;
  bool m_hasData = false;
  bool m_logScale = false;
  bool m_notHdr = true;
  bool m_hdrChecked = false;
  int m_hdrCurve = 0;
  std::map<int, std::map<float, QString>> m_scales;
};

class DisplayWaveForm : public CScopePanel {
  Q_OBJECT

 public:
  explicit DisplayWaveForm(QWidget* parent = nullptr);
  ~DisplayWaveForm() override;

  // Any thread: view 0 Before, any other value After.
  void setData(const ScopeColumns& columns, int frameWidth, int frameHeight, int view);
  void clearViews();
  void setOutputGammaInfo(bool logOutput, bool hdrOutput, int hdrCurve);

  CWaveform* beforeView() const { return m_wiWaveformView; }
  CWaveform* afterView() const { return m_wiWaveformViewAfter; }
  CustomButton* hdrButton() const { return m_btnWaveformHDR; }
  SmallWidget* intensityControl() const { return m_wiWaveformIntensity; }

 signals:
  void sigWavefromShow(bool shown);

 public slots:
  void onBtnWaveformOverlayClicked();
  void onBtnWaveformRGBClicked();
  void onBtnWaveformRedClicked();
  void onBtnWaveformGreenClicked();
  void onBtnWaveformBlueClicked();
  void onBtnWaveformGrayClicked();
  void onWaveformIndentityChanged(double value);
  void slotModeChanged(int mode);
  void onBtnWaveformHDRChecked(bool checked);

 protected:
  CScopeView* view(int index) const override;
  void onPanelVisibilityChanged(bool visible) override;

 private:
  void setupUi();
  void retranslateUi();
  void setModeOnBoth(int mode);

  QWidget* m_wiWaveformFrame = nullptr;
  QWidget* m_wiWaveformControl = nullptr;
  CustomButton* m_btnWaveformOverlay = nullptr;
  CustomButton* m_btnWaveformRGB = nullptr;
  CustomButton* m_btnWaveformRed = nullptr;
  CustomButton* m_btnWaveformGreen = nullptr;
  CustomButton* m_btnWaveformBlue = nullptr;
  CustomButton* m_btnWaveformGray = nullptr;
  CustomButton* m_btnWaveformHDR = nullptr;
  QLabel* m_labelWaveformIntensity = nullptr;
  SmallWidget* m_wiWaveformIntensity = nullptr;
  CListTitle* m_wiWaveformTitle = nullptr;
  QLabel* m_labelWaveformBefore = nullptr;
  QLabel* m_labelWaveformAfter = nullptr;
  QWidget* m_wiWaveformViewControl = nullptr;
  CWaveform* m_wiWaveformView = nullptr;
  CWaveform* m_wiWaveformViewAfter = nullptr;
};
