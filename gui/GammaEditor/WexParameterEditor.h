// The numeric panel of a parametric Wex gamma: curve type, D-range (in
// percent or f-stops, following the curve editor's x axis), white limit,
// 18 % gray with a power curve's exponent, black, initial gain, gain and
// smoothing. Each edit goes to the gamma as a signal; the gamma reports its
// points, upon which the panel rereads every value.
#pragma once

#include "WexCurve.h"
#include "WexGammaData.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

using wex::CurveViewMode;

class WexParameterEditor : public QWidget {
  Q_OBJECT

 public:
  explicit WexParameterEditor(QWidget* parent = nullptr);
  ~WexParameterEditor() override;

  void setGammaData(WexGammaData* gamma);
  void refreshDRangeText();

  QComboBox* curveTypeBox() const { return m_curveType; }
  QComboBox* gainBox() const { return m_gain; }
  QComboBox* smoothingBox() const { return m_smoothing; }
  QLineEdit* dRangeEdit() const { return m_dRange; }
  QLineEdit* whiteLimitEdit() const { return m_whiteLimit; }
  QLineEdit* grayEdit() const { return m_grayEdit; }
  QLineEdit* blackEdit() const { return m_blackEdit; }
  QLineEdit* initialGainEdit() const { return m_initialGainEdit; }
  QLineEdit* exponentEdit() const { return m_bVal; }
  QLabel* dRangeUnit() const { return m_dRangeUnit; }

 signals:
  void curveTypeChanged(WexCurveType type);
  void dRangeChanged(double val, bool commit);
  void whiteLimitChanged(double val, bool commit);
  void grayChanged(double val, bool commit);
  void blackChanged(double val, bool commit);
  void initialGainChanged(double val, bool commit);
  void gainChanged(double val);
  void coeffChanged(double val);
  void smoothingChanged(wex::CurveSmoothing);

 public slots:
  void curveViewModeChanged(CurveViewMode mode);
  void dRangeEditingFinished();
  void whiteLimitEditingFinished();
  void grayEditingFinished();
  void initialGainEditingFinished();
  void blackEditingFinished();
  void coeffEditingFinished();
  void gainCurrentIndexChanged(int index);
  void smoothingCurrentIndexChanged(int index);
  void curveTypeCurrentIndexChanged(int index);
  void updateParameters();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  wex::ParametericCurve<double>* parametricCurve() const;
  // The edit's value when its text differs from the last written one.
  bool changedValue(const QLineEdit* edit, const QString& lastWritten, double* value) const;
  void disconnectAll();

  QComboBox* m_curveType = nullptr;
  QLineEdit* m_dRange = nullptr;
  QLabel* m_dRangeUnit = nullptr;
  QLineEdit* m_whiteLimit = nullptr;
  QLineEdit* m_bVal = nullptr;
  QLineEdit* m_grayEdit = nullptr;
  QLineEdit* m_blackEdit = nullptr;
  QLineEdit* m_initialGainEdit = nullptr;
  QComboBox* m_gain = nullptr;
  QComboBox* m_smoothing = nullptr;

  QPointer<WexGammaData> m_gamma;
  QString m_lastDRange;
  QString m_lastWhiteLimit;
  QString m_lastInitialGain;
  QString m_lastBlack;
  QString m_lastGray;
  QString m_lastExponent;
};
