// The parametric (Wex) user gamma: a curve of the wex family with an initial
// gain and a knee smoothing, its point lists in percent, its change history
// and the 65536-entry table announced to the engine as a 1D LUT.
//
// Parameters are in percent (input: 100 % = white card, the 18 % gray card
// at 20 %; output: video level); the curve works in fractions.
#pragma once

#include "BaseGammaData.h"
#include "WexCurve.h"

#include <QList>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

class GammaData;
struct Ce2Curve;

// Formula of a Wex gamma's curve.
enum WexCurveType { WexCurveMarvix = 0, WexCurveLog = 1, WexCurvePower = 2, WexCurveOther = 3 };

// One entry of a Wex gamma's change history.
struct WexGammaChange {
  int kind = 0;
  QVariant oldValue;
  QVariant newValue;
};

class WexGammaData : public BaseGammaData, public std::enable_shared_from_this<WexGammaData> {
  Q_OBJECT

 public:
  using T = wex::T;
  using Curve = wex::Curve2D<double>;
  using PointList = QList<std::pair<double, double>>;

  // Kinds of WexGammaChange.
  enum ChangeKind {
    ChangeDRange = 1,
    ChangeWhiteLimit = 2,
    ChangeGray = 3,
    ChangeBlack = 4,
    ChangeGain = 5,
    ChangeInitialGain = 6,
    ChangeSmoothing = 7,
    ChangeCoefficient = 8,
    ChangeBlackClipOff = 9,
    ChangeKneeOff = 10,
    ChangeGammaFix = 11,
    ChangeCameraBlack0 = 12,
    ChangeCurveType = 13,
    ChangeFreeEdit = 14,
  };

  static constexpr int kHistoryLimit = 100;
  static constexpr int kTableSize = 65536;
  // Input bounds of the table as announced to the engine (single precision).
  static constexpr float kTableInputMin = -0.09290322661399841f;
  static constexpr float kTableInputMax = 11.798528671264648f;

  // No curve, initial gain 5, smoothing 2, view width 0.
  WexGammaData();
  WexGammaData(const QString& name, std::shared_ptr<Curve> curve, double initialGain, int smoothing,
               QObject* parent = nullptr);
  ~WexGammaData() override;

  // The editor's new gamma: a Marvix curve (D-range 800 %, white 109 %,
  // gray at coefficient 0.1), initial gain 5, smoothing 2.
  static std::shared_ptr<WexGammaData> newWexGamma(const QString& name);
  // type 0 Marvix, 1 log, 2 power; null for another type.
  static std::shared_ptr<WexGammaData> wexGammaFromParameters(const QString& name, int type, double dRange,
                                                              double whiteLimit, double gray, double black,
                                                              double initialGain, double base, int smoothing);
  static std::shared_ptr<WexGammaData> wexGammaFromPoints(const QString& name, const PointList& points);
  // A record of an unknown curve kind gives a gamma without a curve.
  static std::shared_ptr<WexGammaData> wexGammaFromCameraRecord(const Ce2Curve& record);
  // Same curve class and fields, name, initial gain, smoothing and flags;
  // empty comment and history.
  std::shared_ptr<WexGammaData> duplicate() const;

  double initialGain() const { return m_initialGain; }
  int smoothing() const { return m_smoothing; }
  double viewWidth() const { return m_viewWidth; }
  int undoPos() const { return m_undoPos; }
  bool isFreeEdit() const { return m_freeEdit; }
  const std::shared_ptr<Curve>& curve() const { return m_curve; }
  const PointList& curvePoints() const { return m_curvePoints; }
  const PointList& points() const { return m_points; }
  const std::vector<float>& table() const { return m_table; }
  const QList<WexGammaChange>& history() const { return m_history; }

  WexCurveType curveType() const;
  // Samples the curve and builds the final point list (parametric curves);
  // emits pointsChanged() in every case.
  void rebuildPoints();
  // Fills the table from the point list; nothing without points.
  void buildTable();
  // setCoefficient of a Marvix curve (the new gray output, fraction); 0 for
  // any other curve.
  double setCoefficient(double c);

  // The classic gamma for free editing: the point list as 27 knots, with a
  // history whose first snapshot leads back to this gamma.
  std::shared_ptr<GammaData> toGammaData();
  // The classic gamma a redone conversion left in the history, or a new
  // conversion recorded as change kind 14.
  //
  // Ownership: whoever shows a gamma holds it. While the classic gamma is
  // shown it holds this gamma (its source); while this gamma is shown after
  // the conversion was undone, the conversion entry holds the classic gamma
  // until a new change or the history limit drops the entry. Call it on a
  // gamma held by std::shared_ptr.
  std::shared_ptr<GammaData> switchToFreeEdit();

  bool canRedo() const override;
  bool canUndo() const override;
  void undo() override;
  void redo() override;
  bool isParametric() const override;
  bool canEditParametric() const override { return false; }
  bool canEditFree() const override { return isParametric(); }

 public slots:
  void curveTypeChanged(WexCurveType type);
  void dRangeChanged(T val, bool commit);
  void dRangeChanged(T val);
  void whiteLimitChanged(T val, bool commit);
  void whiteLimitChanged(T val);
  void grayChanged(T val, bool commit);
  void grayChanged(T val);
  void blackChanged(T val, bool commit);
  void blackChanged(T val);
  void initialGainChanged(T val, bool commit);
  void initialGainChanged(T val);
  void gainChanged(T val);
  // A power curve's exponent: the white limit follows so that black and gray
  // stay on the curve.
  void coeffChanged(T val);
  void smoothingChanged(wex::CurveSmoothing val);
  void blackClipOffChanged(bool val);
  void kneeOffChanged(bool val);
  void gammaFixChanged(bool val);
  void cameraBlackZeroChanged(bool val);

 signals:
  void pointsChanged();
  void undoRedoStateChanged();

 private:
  friend class GammaData;

  wex::ParametericCurve<double>* parametric() const;
  QVariant currentValue(int kind) const;
  QVariant oldValueFor(int kind) const;
  void record(int kind, const QVariant& oldValue, const QVariant& newValue);
  void apply(int kind, const QVariant& value);
  void releaseDroppedFreeEditGamma();
  std::shared_ptr<GammaData> freeEditGammaOf(const WexGammaChange& change) const;

  void refuse();
  void setDRange(double x);
  void setWhiteLimit(double x);
  void setGray(double x);
  void setBlack(double x);
  void setGain(double v);
  void setInitialGain(double x);
  void setExponent(double p);
  void setCurveType(int type);

  double m_initialGain = 5;
  int m_smoothing = 2;
  double m_viewWidth = 0;
  int m_undoPos = 0;
  double m_initialDRange = 0;
  double m_initialWhiteLimit = 0;
  double m_initialGray = 0;
  double m_initialBlack = 0;
  double m_initialInitialGain = 0;
  bool m_freeEdit = false;
  std::shared_ptr<Curve> m_curve;
  PointList m_curvePoints;
  PointList m_points;
  std::vector<float> m_table;
  QList<WexGammaChange> m_history;
  // The classic gamma of the conversion, held while this gamma is shown and
  // the conversion entry is in the history.
  std::shared_ptr<GammaData> m_freeEditGamma;
};

Q_DECLARE_METATYPE(std::weak_ptr<GammaData>)
