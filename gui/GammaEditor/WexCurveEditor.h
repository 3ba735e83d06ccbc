// The graphical editor of a Wex gamma: a Linear/Log switch for the x axis,
// the plot with the gamma's curves, five markers for the parameters of a
// parametric gamma (D-range, white limit, 18 % gray, black, initial gain)
// and the four camera-process switches. Marker drags and steps become
// parameter change signals; the gamma applies them and reports its points,
// upon which the editor redraws.
#pragma once

#include "WexCurve.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class WexCurveControlWidget;
class WexCurveWidget;
class WexGammaData;

using wex::CurveViewMode;

class WexCurveEditor : public QWidget {
  Q_OBJECT

 public:
  explicit WexCurveEditor(QWidget* parent = nullptr);
  ~WexCurveEditor() override;

  void setGammaData(WexGammaData* gamma);
  void setViewMode(int mode);

  WexGammaData* gammaData() const;
  WexCurveWidget* curveWidget() const { return m_curveWidget; }
  WexCurveControlWidget* dRangeMarker() const { return m_dRange; }
  WexCurveControlWidget* whiteLimitMarker() const { return m_whiteLimit; }
  WexCurveControlWidget* grayMarker() const { return m_gray; }
  WexCurveControlWidget* blackMarker() const { return m_black; }
  WexCurveControlWidget* initialGainMarker() const { return m_initialGain; }

 signals:
  void dRangeChanged(double val, bool commit);
  void whiteLimitChanged(double val, bool commit);
  void grayChanged(double val, bool commit);
  void blackChanged(double val, bool commit);
  void initialGainChanged(double val, bool commit);
  void curveViewModeChanged(CurveViewMode mode);

 public slots:
  void dataPointsChanged();
  void ctrlWidgetSelectStateChanged();
  void linearClicked(bool checked);
  void logClicked(bool checked);
  void blackClipOffClicked(bool checked);
  void gammaFixClicked(bool checked);
  void kneeOffClicked(bool checked);
  void cameraBlackZeroClicked(bool checked);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<WexCurveControlWidget*> markers() const;

  QPushButton* m_linear = nullptr;
  QPushButton* m_log = nullptr;
  WexCurveWidget* m_curveWidget = nullptr;
  QLabel* m_label = nullptr;
  QCheckBox* m_blackClipOff = nullptr;
  QCheckBox* m_gammaFix = nullptr;
  QCheckBox* m_kneeOff = nullptr;
  QCheckBox* m_cameraBlackZero = nullptr;
  QPointer<WexGammaData> m_gamma;
  WexCurveControlWidget* m_dRange = nullptr;
  WexCurveControlWidget* m_whiteLimit = nullptr;
  WexCurveControlWidget* m_black = nullptr;
  WexCurveControlWidget* m_gray = nullptr;
  WexCurveControlWidget* m_initialGain = nullptr;
};
