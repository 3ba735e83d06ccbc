/*
 * Turns a curve object into a point list in percent and a float lookup table, and keeps the edits
 * undoable. The slots either preview a value through a setter or pass it to record(), which stores
 * a history entry and carries it out through apply(). Parameter setters change the curve's fields
 * in fractions and then run rebuildPoints(), which joins the sampled curve to a straight toe,
 * rounds the knee and shifts for black. The table is filled separately by buildTable(). Undo and
 * redo replay entries through the same apply(), and the conversion to a classic gamma is also an
 * entry, with ownership passing between the two objects.
 */
#include "WexGammaData.h"

#include "Ce2Curve.h"
#include "GammaData.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace {

using Point = std::pair<double, double>;

// Comparison tolerance of the parameter checks and point-list routines.
constexpr double kTolerance = 1e-6;
// Where a point counts as sitting on a position of the black shift.
constexpr double kEpsilon = 2.220446049250313e-16;

// The fixed toe of every parametric point list (outputs before the gain).
constexpr std::array<Point, 9> kToePoints = {{{-8.0, -25.826484},
                                              {-6.392694, -21.004566},
                                              {-4.56621, -15.525114},
                                              {-3.652968, -12.785388},
                                              {-2.739726, -10.0742},
                                              {-1.826484, -7.734018},
                                              {-1.169863, -5.734817},
                                              {-0.813242, -4.123401},
                                              {-0.456621, -2.283105}}};

// Anchors of a new curve when the current one has none.
constexpr double kDefaultDRange = 8.0;
constexpr double kDefaultWhiteLimit = 1.09;
constexpr double kDefaultGray = 0.2238929;

std::span<const Point> spanOf(const QList<Point>& list) {
  return {list.constData(), static_cast<std::size_t>(list.size())};
}

// The cursor is passed on between lookups in one list. Start it at 0 again whenever the list has
// been changed or replaced, as rebuildPoints() does between its cuts.
wex::Point<double> interpolateAt(const QList<Point>& list, double x, int& cursor) {
  return wex::interpolate<double>(spanOf(list), x, cursor, kTolerance);
}

// NaN and infinities count as outside, so a setter that checks here refuses them before they reach
// the curve. The tolerance lets a value such as 109.0000005 pass a limit of 109.
bool outside(double x, double low, double high) {
  return !std::isfinite(x) || x < low - kTolerance || x > high + kTolerance;
}

// The old value of a conversion entry is an invalid QVariant; it yields an empty pointer here,
// whose lock() is null.
std::weak_ptr<GammaData> weakGammaOf(const QVariant& value) {
  return value.canConvert<std::weak_ptr<GammaData>>() ? value.value<std::weak_ptr<GammaData>>()
                                                      : std::weak_ptr<GammaData>();
}

}  // namespace

WexGammaData::WexGammaData() : BaseGammaData(), m_table(kTableSize, 0.0f) {}

// A point-list curve brings its points along and is complete at once. For a parametric curve this
// sets the view width and the starting values, but leaves both point lists empty until
// rebuildPoints() runs.
WexGammaData::WexGammaData(const QString& name, std::shared_ptr<Curve> curve, double initialGain, int smoothing,
                           QObject* parent)
    : BaseGammaData(name, QString(), parent),
      m_initialGain(initialGain),
      m_smoothing(smoothing),
      m_viewWidth(1),
      m_curve(std::move(curve)),
      m_table(kTableSize, 0.0f) {
  // These points are taken over as percent without scaling, whereas a parametric curve stores
  // fractions.
  if (const auto* custom = dynamic_cast<const wex::CustomCurve<double>*>(m_curve.get())) {
    for (const Point& p : custom->points) m_curvePoints.append(p);
    m_points = m_curvePoints;
    if (!m_points.isEmpty()) {
      // The view ends at the last point before the first output above 109. With (0, 0), (800,
      // 105), (1000, 110) the width is 800; if no output exceeds 109, the last point is used. When
      // the very first point is already above it, the width stays 1.
      const auto over =
          std::find_if(m_points.cbegin(), m_points.cend(), [](const Point& p) { return p.second > 109.0; });
      if (over != m_points.cbegin()) m_viewWidth = std::prev(over)->first - m_points.front().first;
    }
  } else if (const auto* pc = parametric()) {
    // The extra 8 covers the input range below zero, where the point list starts at -8 %. A
    // D-range of 8.0 gives 808.
    m_viewWidth = 100 * pc->dRange + 8;
    // These starting values, in percent, are what oldValueFor() returns while the history holds no
    // applied entry of the kind, so they must stay as they were at construction.
    m_initialDRange = 100 * pc->dRange;
    m_initialWhiteLimit = 100 * pc->whiteLimit;
    m_initialGray = 100 * pc->grayPoint.second;
    m_initialBlack = 100 * pc->blackPoint.second;
    m_initialInitialGain = initialGain;
  }
}

WexGammaData::~WexGammaData() = default;

// ---- creators

std::shared_ptr<WexGammaData> WexGammaData::newWexGamma(const QString& name) {
  auto curve = std::make_shared<wex::MarvixCurve<double>>(kDefaultDRange, kDefaultWhiteLimit, Point{0, 0},
                                                          Point{0.2, kDefaultGray}, 1.0);
  // This moves the gray output, so the gray point passed to the constructor is not the final one
  // for this curve.
  curve->setCoefficient(0.1);
  return std::make_shared<WexGammaData>(name, std::move(curve), 5.0, 2);
}

// Percent arguments become fractions here: a D-range of 800 is stored as 8.0 and a black of 3 as
// 0.03. The gray input is fixed at 0.2. The base is a factor and is passed on undivided, while the
// initial gain belongs to the gamma and not to the curve.
std::shared_ptr<WexGammaData> WexGammaData::wexGammaFromParameters(const QString& name, int type, double dRange,
                                                                   double whiteLimit, double gray, double black,
                                                                   double initialGain, double base, int smoothing) {
  const Point blackPoint{0, black / 100};
  const Point grayPoint{0.2, gray / 100};
  std::shared_ptr<Curve> curve;
  switch (type) {
    case WexCurveMarvix: {
      auto marvix =
          std::make_shared<wex::MarvixCurve<double>>(dRange / 100, whiteLimit / 100, blackPoint, grayPoint, base);
      marvix->setCoefficient(0.1);
      curve = std::move(marvix);
      break;
    }
    case WexCurveLog:
      curve = std::make_shared<wex::LogCurve<double>>(dRange / 100, whiteLimit / 100, blackPoint, grayPoint, base);
      break;
    case WexCurvePower:
      curve = std::make_shared<wex::PowerCurve<double>>(dRange / 100, whiteLimit / 100, blackPoint, grayPoint, base);
      break;
    default:
      return nullptr;
  }
  return std::make_shared<WexGammaData>(name, std::move(curve), initialGain, smoothing);
}

// Initial gain and smoothing are 0 because the list is final as given: rebuildPoints() leaves the
// points of a non-parametric curve alone and just emits its signal.
std::shared_ptr<WexGammaData> WexGammaData::wexGammaFromPoints(const QString& name, const PointList& points) {
  auto curve = std::make_shared<wex::CustomCurve<double>>(wex::PointList<double>(points.cbegin(), points.cend()));
  return std::make_shared<WexGammaData>(name, std::move(curve), 0.0, 0);
}

std::shared_ptr<WexGammaData> WexGammaData::wexGammaFromCameraRecord(const Ce2Curve& record) {
  const double dRange = record.dRange / 100;
  const double whiteLimit = record.white / 100;
  const Point blackPoint{0, record.black / 100};
  const Point grayPoint{0.2, record.gray / 100};
  const double base = record.base;
  std::shared_ptr<Curve> curve;
  // The record numbers its curve kinds differently from WexCurveType: here 4 is power, 5 log and 7
  // Marvix, while 0 and 6 carry a point list. Do not pass one numbering where the other is
  // expected.
  switch (record.kind) {
    case 0:
    case 6: {
      // The shorter of the two arrays sets the count, so a surplus x or y without a partner is not
      // read.
      const int count = static_cast<int>(std::min(record.x.size(), record.y.size()));
      curve = std::make_shared<wex::CustomCurve<double>>(record.x.data(), record.y.data(), count);
      break;
    }
    case 4:
      curve = std::make_shared<wex::PowerCurve<double>>(dRange, whiteLimit, blackPoint, grayPoint, base);
      break;
    case 5:
      curve = std::make_shared<wex::LogCurve<double>>(dRange, whiteLimit, blackPoint, grayPoint, base);
      break;
    case 7: {
      auto marvix = std::make_shared<wex::MarvixCurve<double>>(dRange, whiteLimit, blackPoint, grayPoint, base);
      marvix->setCoefficient(0.1);
      curve = std::move(marvix);
      break;
    }
    default:
      break;
  }
  const QString name = QString::fromUtf8(record.name) + QStringLiteral("(Wex)");
  return std::make_shared<WexGammaData>(name, std::move(curve), record.initialGain, record.smoothing);
}

// The curve is copied by its concrete class, because sharing the pointer would let an edit of one
// gamma change the other. A new curve class needs its own branch here, or its duplicate ends up
// without a curve. The constructor takes the copy's starting values from the present curve, and a
// parametric copy has no points until rebuildPoints() runs.
std::shared_ptr<WexGammaData> WexGammaData::duplicate() const {
  std::shared_ptr<Curve> copy;
  if (const auto* c = dynamic_cast<const wex::MarvixCurve<double>*>(m_curve.get())) {
    copy = std::make_shared<wex::MarvixCurve<double>>(*c);
  } else if (const auto* c = dynamic_cast<const wex::LogCurve<double>*>(m_curve.get())) {
    copy = std::make_shared<wex::LogCurve<double>>(*c);
  } else if (const auto* c = dynamic_cast<const wex::PowerCurve<double>*>(m_curve.get())) {
    copy = std::make_shared<wex::PowerCurve<double>>(*c);
  } else if (const auto* c = dynamic_cast<const wex::CustomCurve<double>*>(m_curve.get())) {
    copy = std::make_shared<wex::CustomCurve<double>>(*c);
  } else if (const auto* c = dynamic_cast<const wex::Line<double>*>(m_curve.get())) {
    copy = std::make_shared<wex::Line<double>>(*c);
  } else if (const auto* c = dynamic_cast<const wex::CubicBezierCurve<double>*>(m_curve.get())) {
    copy = std::make_shared<wex::CubicBezierCurve<double>>(*c);
  }
  auto result = std::make_shared<WexGammaData>(name(), std::move(copy), m_initialGain, m_smoothing);
  result->copyFlagsFrom(*this);
  return result;
}

// ---- queries

wex::ParametericCurve<double>* WexGammaData::parametric() const {
  return dynamic_cast<wex::ParametericCurve<double>*>(m_curve.get());
}

bool WexGammaData::isParametric() const { return parametric() != nullptr; }

WexCurveType WexGammaData::curveType() const {
  const Curve* c = m_curve.get();
  if (dynamic_cast<const wex::MarvixCurve<double>*>(c)) return WexCurveMarvix;
  if (dynamic_cast<const wex::LogCurve<double>*>(c)) return WexCurveLog;
  if (dynamic_cast<const wex::PowerCurve<double>*>(c)) return WexCurvePower;
  return WexCurveOther;
}

// Changes the curve but not the point list; apply() calls rebuildPoints() after it.
double WexGammaData::setCoefficient(double c) {
  auto* marvix = dynamic_cast<wex::MarvixCurve<double>*>(m_curve.get());
  return marvix ? marvix->setCoefficient(c) : 0.0;
}

// ---- point list and table

void WexGammaData::rebuildPoints() {
  auto* pc = parametric();
  // Without a parametric curve there is nothing to sample, so the existing points stay. The signal
  // still goes out, since callers count on it after a change.
  if (pc == nullptr) {
    emit pointsChanged();
    return;
  }
  const Curve& curve = *m_curve;

  // The curve's own samples: 0, 400 positions spaced evenly in log2 from
  // 0.28125 % to just below 1000 %, then 1000 %.
  m_curvePoints.clear();
  m_curvePoints.reserve(402);
  m_curvePoints.append({0.0, 100 * curve.value(0.0)});
  const double logLow = std::log2(0.28125);
  // Even steps in log2 put most samples in the shadows: neighbouring positions differ by a factor
  // of about 1.0207, so the last one before 1000 lies near 980.
  const double logStep = (std::log2(1000.0) - logLow) / 400;
  for (int i = 0; i < 400; ++i) {
    const double x = std::pow(2.0, logStep * i + logLow);
    // Positions are in percent but the curve takes and returns fractions, hence the division
    // inside and the factor 100 outside.
    m_curvePoints.append({x, 100 * curve.value(x / 100)});
  }
  m_curvePoints.append({1000.0, 100 * curve.value(10.0)});

  const double g = m_initialGain;

  // Where the toe line y = g * x meets the curve.
  double crossing = -1;
  {
    // Bisection that relies on the curve lying above the toe line left of the crossing and below
    // it on the right. With g = 5 and a curve output of 90 % at mid = 500, the line gives 2500, so
    // the upper half is dropped. If the search closes in on 0, or never meets the tolerance,
    // crossing stays -1 and the list is built without a toe line or knee.
    double low = 0;
    double high = 1000;
    for (int round = 0; round < 200; ++round) {
      const double mid = (high - low) * 0.5 + low;
      if (std::abs(mid) <= kTolerance) break;
      const double h = curve.value(mid / 100);
      if (std::abs(g * mid - 100 * h) <= kTolerance) {
        crossing = mid;
        break;
      }
      if (g * mid <= 100 * h) {
        low = mid;
      } else {
        high = mid;
      }
    }
  }
  const bool crossed = crossing >= 0;

  PointList out;
  out.reserve(m_curvePoints.size() + 16);
  // Dividing by the base expresses the toe in outputs before the gain: with a base of 2,
  // -25.826484 becomes -12.913242.
  for (const Point& toe : kToePoints) out.append({toe.first, toe.second / pc->base});
  if (crossed) {
    bool past = false;
    // Samples left of the crossing are moved onto the toe line and the crossing itself is inserted
    // once, unless a sample already sits on it. With g = 5 and a crossing at 1.5, the sample at
    // 0.28125 gets the output 1.40625, then (1.5, 7.5) follows, and from there the curve's own
    // samples are kept. The inputs stay in ascending order, which the lookups below need.
    for (const Point& s : m_curvePoints) {
      if (!past && s.first < crossing) {
        out.append({s.first, g * s.first});
        continue;
      }
      if (!past) {
        past = true;
        if (s.first > crossing) out.append({crossing, g * crossing});
      }
      out.append(s);
    }
  } else {
    // No crossing: the curve keeps its own samples, and there is no knee.
    out.append(m_curvePoints);
  }

  // Knee smoothing: a Bezier from the toe line onto the curve.
  const int toeCount = static_cast<int>(kToePoints.size());
  // Number of points after the fixed toe. The knee works on this part alone, and at least two
  // points are needed because P[m - 2] is read below.
  const int m = static_cast<int>(out.size()) - toeCount;
  if (m_smoothing != 0 && crossed && m >= 2) {
    // Smoothing 1 gives the tightest knee and 3 the widest; any other nonzero value gets the
    // middle one.
    const double r = m_smoothing == 1 ? 0.25 : (m_smoothing == 3 ? 0.5 : 0.333);
    const double s = (100 * pc->dRange + 8) / 459 / (135.0 / 221);
    // K grows with the slope of the toe line, the D-range and the smoothing, and sets how far the
    // knee reaches into the curve. With g = 5, a D-range of 800 % and smoothing 2, s is about 2.88
    // and K about 4.89, so p3 is sought near 2.22 times the crossing and p2 lies near 1.31 times
    // it.
    const double K = std::sqrt(g * g + 1) * s * r;
    // P and view point into the storage of out, so nothing may be added to or removed from out
    // until the knee is finished. The loop below changes outputs in place and leaves the inputs
    // alone.
    Point* P = out.data() + toeCount;
    const std::span<const Point> view(P, static_cast<std::size_t>(m));
    const int i3 = wex::findNearestIndex<double>((K * 0.25 + 1) * crossing, view, kTolerance);
    const Point p3 = P[i3];
    // For i3 = 0 this is the last fixed toe point, so the index stays inside out.
    const Point predecessor = out[toeCount + i3 - 1];
    const double p2x = std::min((K * 0.25 * 0.25 + 1) * crossing, P[m - 2].first);
    // p2 lies on the line through p3 and the sample before it, so the Bezier runs into the curve
    // without a kink. Likewise p0 and p1 lie on the toe line, at 0.667 and about 0.917 of the
    // crossing for smoothing 2, so it leaves the toe line in its own direction.
    const Point p2{p2x, wex::lineAt(predecessor, p3, p2x)};
    const Point p0{(1 - r) * crossing, g * (1 - r) * crossing};
    const Point p1{(1 - 0.25 * r) * crossing, g * (1 - 0.25 * r) * crossing};
    const int w = wex::findNearestIndex<double>(p0.first, view, kTolerance);
    const int a = wex::findNearestIndex<double>(p3.first, view, kTolerance);
    // Skipped when the start index lies beyond the end index, as there is then no sample to
    // replace.
    if (w < a + 1) {
      // Ten Bezier steps for each list point to be replaced, so that linear interpolation between
      // them stays close to the Bezier.
      const wex::PointList<double> samples =
          wex::sampleBezier(wex::CubicBezierCurve<double>({p0, p1, p2, p3}), 10 * (a - w + 1), 1e-6);
      int cursor = 0;
      for (int j = w; j <= a; ++j) {
        const double y = wex::interpolate<double>(samples, P[j].first, cursor, kTolerance).second;
        // An interpolated output within 1e-4 of zero is not taken over; the point keeps the output
        // it had.
        if (std::abs(y) > 1e-4) P[j].second = y;
      }
    }
  }

  // Black: the whole list moves left until the toe line meets the black
  // output at input 0, and is cut back to -8 % ... 1000 %.
  const double black = 100 * pc->blackPoint.second;
  // Without a toe slope (a point-list gamma's initial gain 0) there is no
  // shift that puts the toe line on black.
  if (black > kTolerance && g > 0) {
    // On the toe line y = g * x, moving left by black / g raises the output at input 0 to black.
    // With 3 % black and g = 5 the shift is 0.6, and 0.6 * 5 = 3.
    const double shift = black / g;
    for (Point& p : out) p.first -= shift;

    int cursor = 0;
    const double atTop = interpolateAt(out, 1000.0, cursor).second;
    Point& atCursor = out[cursor];
    // Neighbouring doubles around 8 and 1000 are further apart than kEpsilon, so this test and the
    // one at -8 amount to exact equality.
    if (std::abs(atCursor.first - 1000.0) <= kEpsilon) {
      // already there
    } else if (atCursor.first > 1000.0) {
      atCursor = {1000.0, atTop};
    } else {
      // The usual case after a shift: with 0.6 the last sample has moved to 999.4, so the list
      // needs a new end at 1000.
      out.append({1000.0, atTop});
    }

    cursor = 0;
    // Read before the cut, because the points left of -8 are needed to interpolate the output
    // there.
    const double atBottom = interpolateAt(out, -8.0, cursor).second;
    const auto above = std::find_if(out.cbegin(), out.cend(), [](const Point& p) { return p.first > -8.0; });
    const qsizetype f = above - out.cbegin();
    // A point already on -8 becomes the first one and those before it go. Otherwise the points up
    // to -8 are removed and an interpolated one takes their place. With a shift of 5, the toe
    // points now at -13, -11.39, -9.57 and -8.65 are removed and the next, at -7.74, follows the
    // new start.
    if (f > 0 && std::abs(out[f - 1].first + 8.0) <= kEpsilon) {
      out.remove(0, f - 1);
    } else {
      out.remove(0, f);
      out.prepend({-8.0, atBottom});
    }

    cursor = 0;
    const double atSecond = interpolateAt(out, 0.28125, cursor).second;
    const auto beyond = std::find_if(out.cbegin(), out.cend(), [](const Point& p) { return p.first > 0.28125; });
    const qsizetype b = beyond - out.cbegin();
    // The shift has also moved the first logarithmic sample away from 0.28125, so a point is put
    // back there. Inserting it before the first larger input keeps the list ascending.
    if (b == 0 || std::abs(out[b - 1].first - 0.28125) > kEpsilon) out.insert(b, {0.28125, atSecond});
  }

  m_points = std::move(out);
  emit pointsChanged();
}

// Does not follow edits by itself: rebuildPoints() leaves the table alone, so it has to be called
// again after the points change. With an empty point list the table keeps its previous content,
// which is zeros after construction.
void WexGammaData::buildTable() {
  if (m_points.isEmpty()) return;
  wex::PointList<double> grid;
  wex::resampleOnGrid<double>(spanOf(m_points), kTolerance, grid);

  // Merge by x; a grid point replaces a point of the list at exactly its x.
  struct Tagged {
    Point p;
    bool fromGrid;
  };
  std::vector<Tagged> all;
  all.reserve(static_cast<std::size_t>(m_points.size()) + grid.size());
  for (const Point& p : m_points) all.push_back({p, false});
  for (const Point& p : grid) all.push_back({p, true});
  std::stable_sort(all.begin(), all.end(), [](const Tagged& a, const Tagged& b) { return a.p.first < b.p.first; });
  wex::PointList<double> merged;
  merged.reserve(all.size());
  for (std::size_t i = 0; i < all.size();) {
    std::size_t end = i;
    // Handles one run of equal x at a time. If the run holds a grid point, its list points are
    // dropped; if it does not, they are all kept, so a deliberate step with two outputs at the
    // same x survives.
    bool gridInRun = false;
    while (end < all.size() && all[end].p.first == all[i].p.first) gridInRun |= all[end++].fromGrid;
    for (std::size_t j = i; j < end; ++j) {
      if (all[j].fromGrid || !gridInRun) merged.push_back(all[j].p);
    }
    i = end;
  }
  wex::buildTable<double>(merged, 16, 512, 0, 5472, 65535, kTolerance, m_table);
}

// ---- history

bool WexGammaData::canRedo() const { return m_undoPos >= 0 && m_undoPos < m_history.size(); }

bool WexGammaData::canUndo() const { return m_undoPos > 0 && m_undoPos <= m_history.size(); }

QVariant WexGammaData::currentValue(int kind) const {
  switch (kind) {
    case ChangeGain: {
      const auto* pc = parametric();
      // Without a parametric curve the neutral values are reported: gain 1 here, coefficient 0
      // below.
      return pc ? QVariant::fromValue<T>(pc->base) : QVariant::fromValue<T>(1.0);
    }
    case ChangeSmoothing:
      return m_smoothing;
    case ChangeCoefficient: {
      const auto* pc = parametric();
      return QVariant::fromValue<T>(pc ? pc->coefficient() : 0.0);
    }
    case ChangeBlackClipOff:
      return blackClipOff();
    case ChangeKneeOff:
      return kneeOff();
    case ChangeGammaFix:
      return gammaFix();
    case ChangeCameraBlack0:
      return cameraBlack0();
    case ChangeCurveType:
      return static_cast<int>(curveType());
    default:
      return {};
  }
}

// For parameters with a live preview the curve already holds the previewed value when the commit
// arrives, so the old value comes from the latest applied entry of that kind, or else from the
// starting values. If a D-range of 800 is dragged to 900 and committed, 800 is recorded. Gain,
// smoothing and coefficient have no preview, so their live value is still the old one.
QVariant WexGammaData::oldValueFor(int kind) const {
  if (kind == ChangeGain || kind == ChangeSmoothing || kind == ChangeCoefficient) return currentValue(kind);
  for (int i = std::min<int>(m_undoPos, static_cast<int>(m_history.size())) - 1; i >= 0; --i) {
    if (m_history[i].kind == kind) return m_history[i].newValue;
  }
  switch (kind) {
    case ChangeDRange:
      return QVariant::fromValue<T>(m_initialDRange);
    case ChangeWhiteLimit:
      return QVariant::fromValue<T>(m_initialWhiteLimit);
    case ChangeGray:
      return QVariant::fromValue<T>(m_initialGray);
    case ChangeBlack:
      return QVariant::fromValue<T>(m_initialBlack);
    case ChangeInitialGain:
      return QVariant::fromValue<T>(m_initialInitialGain);
    default:
      return currentValue(kind);
  }
}

// The order matters: entries that could be redone are dropped first, then the oldest ones beyond
// the limit, and only then is it checked whether the held classic gamma still has its entry. Apply
// runs last, when history and position already include the new change.
void WexGammaData::record(int kind, const QVariant& oldValue, const QVariant& newValue) {
  if (m_undoPos < m_history.size()) m_history.erase(m_history.begin() + std::max(m_undoPos, 0), m_history.end());
  // Leaves 99 entries so that the append below brings the list to 100.
  if (m_history.size() >= kHistoryLimit) m_history.erase(m_history.begin(), m_history.end() - (kHistoryLimit - 1));
  releaseDroppedFreeEditGamma();
  m_history.append({kind, oldValue, newValue});
  m_undoPos = static_cast<int>(m_history.size());
  apply(kind, newValue);
  emit undoRedoStateChanged();
}

void WexGammaData::undo() {
  if (!canUndo()) return;
  // The last holder of this gamma may be the classic gamma released below.
  const std::shared_ptr<WexGammaData> keepAlive = weak_from_this().lock();
  // Undo moves the position before apply() and redo after it, so slots reacting to pointsChanged()
  // see the entry as not applied in both cases. Buttons should follow undoRedoStateChanged(),
  // which comes once the position is final.
  --m_undoPos;
  // A copy, because slots called from apply() may change the history and invalidate a reference
  // into it.
  const WexGammaChange change = m_history[m_undoPos];
  if (change.kind == ChangeFreeEdit) {
    // The conversion is undone: this gamma is shown again and holds the
    // classic gamma for a later redo.
    if (const std::shared_ptr<GammaData> gamma = freeEditGammaOf(change)) {
      // Taking hold of the classic gamma and dropping its hold on this one belong together; if
      // both remained, the two objects would keep each other alive.
      m_freeEditGamma = gamma;
      gamma->m_heldSource.reset();
    }
  }
  apply(change.kind, change.oldValue);
  emit undoRedoStateChanged();
}

void WexGammaData::redo() {
  if (!canRedo()) return;
  const WexGammaChange change = m_history[m_undoPos];
  apply(change.kind, change.newValue);
  ++m_undoPos;
  emit undoRedoStateChanged();
}

std::shared_ptr<GammaData> WexGammaData::freeEditGammaOf(const WexGammaChange& change) const {
  if (change.kind != ChangeFreeEdit) return nullptr;
  return weakGammaOf(change.newValue).lock();
}

// History entries refer to the classic gamma weakly, so m_freeEditGamma is what keeps it alive for
// a redo. It is let go once no entry, undone ones included, refers to it.
void WexGammaData::releaseDroppedFreeEditGamma() {
  if (!m_freeEditGamma) return;
  for (const WexGammaChange& change : m_history) {
    if (freeEditGammaOf(change) == m_freeEditGamma) return;
  }
  m_freeEditGamma.reset();
}

void WexGammaData::apply(int kind, const QVariant& value) {
  switch (kind) {
    case ChangeDRange:
      setDRange(value.toDouble());
      break;
    case ChangeWhiteLimit:
      setWhiteLimit(value.toDouble());
      break;
    case ChangeGray:
      setGray(value.toDouble());
      break;
    case ChangeBlack:
      setBlack(value.toDouble());
      break;
    case ChangeGain:
      setGain(value.toDouble());
      break;
    case ChangeInitialGain:
      setInitialGain(value.toDouble());
      break;
    case ChangeSmoothing:
      if (isParametric()) {
        m_smoothing = value.toInt();
        rebuildPoints();
      }
      break;
    case ChangeCoefficient:
      // For a power curve the value is an exponent and goes through setExponent(), which checks it
      // and rebuilds; a Marvix curve takes it directly and needs the rebuild here.
      if (dynamic_cast<wex::MarvixCurve<double>*>(m_curve.get())) {
        setCoefficient(value.toDouble());
        rebuildPoints();
      } else if (dynamic_cast<wex::PowerCurve<double>*>(m_curve.get())) {
        setExponent(value.toDouble());
      }
      break;
    case ChangeBlackClipOff:
      setBlackClipOff(value.toBool());
      // The flags do not enter the point list, so a signal is enough and nothing is sampled again.
      emit pointsChanged();
      break;
    case ChangeKneeOff:
      setKneeOff(value.toBool());
      emit pointsChanged();
      break;
    case ChangeGammaFix:
      setGammaFix(value.toBool());
      emit pointsChanged();
      break;
    case ChangeCameraBlack0:
      setCameraBlack0(value.toBool());
      emit pointsChanged();
      break;
    case ChangeCurveType:
      setCurveType(value.toInt());
      break;
    case ChangeFreeEdit:
      // The conversion changes no curve data. Its new value is a pointer and its old value is
      // invalid, so redo sets the flag and undo clears it.
      m_freeEdit = value.isValid();
      break;
    default:
      break;
  }
}

// ---- parameters

void WexGammaData::refuse() { emit pointsChanged(); }

void WexGammaData::setDRange(double x) {
  // Range checks come before any field is touched. A refused value therefore leaves curve and
  // points as they were, and the signal from refuse() lets a view return to the value in force.
  if (outside(x, 100, 999.99)) return refuse();
  auto* pc = parametric();
  if (pc == nullptr) return;
  m_viewWidth = x + 8;
  pc->dRange = x / 100;
  pc->update();
  rebuildPoints();
}

void WexGammaData::setWhiteLimit(double x) {
  if (outside(x, 0, 109)) return refuse();
  auto* pc = parametric();
  if (pc == nullptr) return;
  pc->whiteLimit = x / 100;
  pc->update();
  rebuildPoints();
}

void WexGammaData::setGray(double x) {
  auto* pc = parametric();
  if (pc == nullptr) return;
  const double y = x / 100;
  // The limits of gray depend on the present curve: it may equal black but must stay strictly
  // below the white limit. With black at 3 and white at 109, 3 is accepted and 109 refused.
  if (!std::isfinite(y) || y < pc->blackPoint.second - kTolerance || !(y < pc->whiteLimit)) return refuse();
  pc->grayPoint.second = y;
  pc->update();
  rebuildPoints();
}

void WexGammaData::setBlack(double x) {
  if (outside(x, 0, 5)) return refuse();
  auto* pc = parametric();
  if (pc == nullptr) return;
  pc->blackPoint.second = x / 100;
  pc->update();
  rebuildPoints();
}

void WexGammaData::setGain(double v) {
  auto* pc = parametric();
  if (pc == nullptr) return;
  pc->base = v;
  // Gray and white limit are read from the curve under its new base, before update(), so that
  // these anchors follow the gain.
  pc->grayPoint.second = pc->value(pc->grayPoint.first);
  pc->whiteLimit = pc->value(pc->dRange);
  pc->update();
  rebuildPoints();
}

void WexGammaData::setInitialGain(double x) {
  if (outside(x, 1, 9)) return refuse();
  if (!isParametric()) return;
  m_initialGain = x;
  rebuildPoints();
}

void WexGammaData::setExponent(double p) {
  auto* power = dynamic_cast<wex::PowerCurve<double>*>(m_curve.get());
  if (power == nullptr) return;
  // The exponent is not stored as such; it is turned into the white limit that produces it. An
  // exponent whose white limit falls outside 0 to 109 % is refused before anything changes.
  const double white = 100 * power->whiteLimitForExponent(p);
  if (outside(white, 0, 109)) return refuse();
  power->whiteLimit = white / 100;
  power->update();
  rebuildPoints();
}

void WexGammaData::setCurveType(int type) {
  double dRange = kDefaultDRange;
  double whiteLimit = kDefaultWhiteLimit;
  Point black{0, 0};
  Point gray{0.2, kDefaultGray};
  double base = 1;
  // The anchors of the present parametric curve carry over to the new formula; the defaults serve
  // a gamma that has a point list or no curve.
  if (const auto* pc = parametric()) {
    dRange = pc->dRange;
    whiteLimit = pc->whiteLimit;
    black = pc->blackPoint;
    gray = pc->grayPoint;
    base = pc->base;
  }
  switch (type) {
    case WexCurveMarvix: {
      auto marvix = std::make_shared<wex::MarvixCurve<double>>(dRange, whiteLimit, black, gray, base);
      // Sets the gray output anew, so a switch to Marvix does not keep the gray taken from the
      // previous curve.
      marvix->setCoefficient(0.1);
      m_curve = std::move(marvix);
      break;
    }
    case WexCurveLog:
      m_curve = std::make_shared<wex::LogCurve<double>>(dRange, whiteLimit, black, gray, base);
      break;
    case WexCurvePower:
      m_curve = std::make_shared<wex::PowerCurve<double>>(dRange, whiteLimit, black, gray, base);
      break;
    default:
      break;
  }
  rebuildPoints();
}

// ---- slots

void WexGammaData::curveTypeChanged(WexCurveType type) {
  record(ChangeCurveType, oldValueFor(ChangeCurveType), static_cast<int>(type));
}

// Without commit the value is a preview that reaches the curve but not the history, so a drag
// leaves a single undo step when its last value is committed. The white limit, gray, black and
// initial gain slots work the same way.
void WexGammaData::dRangeChanged(T val, bool commit) {
  if (commit) {
    record(ChangeDRange, oldValueFor(ChangeDRange), QVariant::fromValue<T>(val));
  } else {
    setDRange(val);
  }
}
void WexGammaData::dRangeChanged(T val) { dRangeChanged(val, true); }

void WexGammaData::whiteLimitChanged(T val, bool commit) {
  if (commit) {
    record(ChangeWhiteLimit, oldValueFor(ChangeWhiteLimit), QVariant::fromValue<T>(val));
  } else {
    setWhiteLimit(val);
  }
}
void WexGammaData::whiteLimitChanged(T val) { whiteLimitChanged(val, true); }

void WexGammaData::grayChanged(T val, bool commit) {
  if (commit) {
    record(ChangeGray, oldValueFor(ChangeGray), QVariant::fromValue<T>(val));
  } else {
    setGray(val);
  }
}
void WexGammaData::grayChanged(T val) { grayChanged(val, true); }

void WexGammaData::blackChanged(T val, bool commit) {
  if (commit) {
    record(ChangeBlack, oldValueFor(ChangeBlack), QVariant::fromValue<T>(val));
  } else {
    // The clamp lets a drag beyond the limits stay at the nearest one, so 6 previews as 5, instead
    // of being refused by setBlack().
    setBlack(std::clamp(val, 0.0, 5.0));
  }
}
void WexGammaData::blackChanged(T val) { blackChanged(val, true); }

void WexGammaData::initialGainChanged(T val, bool commit) {
  if (commit) {
    record(ChangeInitialGain, oldValueFor(ChangeInitialGain), QVariant::fromValue<T>(val));
    return;
  }
  // Keeps a drag within the slopes 1 to 9: 0.4 becomes 1, 12 becomes 9, and a negative value also
  // becomes 9. Exactly 0 is passed on unchanged and refused by setInitialGain().
  if (val > 0 && val < 1) {
    val = 1;
  } else if (val < 0 || val > 9) {
    val = 9;
  }
  setInitialGain(val);
}
void WexGammaData::initialGainChanged(T val) { initialGainChanged(val, true); }

void WexGammaData::gainChanged(T val) {
  if (isParametric()) record(ChangeGain, oldValueFor(ChangeGain), QVariant::fromValue<T>(val));
}

void WexGammaData::coeffChanged(T val) {
  if (dynamic_cast<wex::PowerCurve<double>*>(m_curve.get())) {
    record(ChangeCoefficient, oldValueFor(ChangeCoefficient), QVariant::fromValue<T>(val));
  }
}

void WexGammaData::smoothingChanged(wex::CurveSmoothing val) {
  record(ChangeSmoothing, oldValueFor(ChangeSmoothing), static_cast<int>(val));
}

void WexGammaData::blackClipOffChanged(bool val) { record(ChangeBlackClipOff, oldValueFor(ChangeBlackClipOff), val); }

void WexGammaData::kneeOffChanged(bool val) { record(ChangeKneeOff, oldValueFor(ChangeKneeOff), val); }

void WexGammaData::gammaFixChanged(bool val) { record(ChangeGammaFix, oldValueFor(ChangeGammaFix), val); }

void WexGammaData::cameraBlackZeroChanged(bool val) {
  record(ChangeCameraBlack0, oldValueFor(ChangeCameraBlack0), val);
}

// ---- conversion into a classic gamma

std::shared_ptr<GammaData> WexGammaData::toGammaData() {
  constexpr double kBottom = -10.32258064516129;
  constexpr double kTop = 1310.9475806451612;
  constexpr double kOutputTop = 109.4749;

  wex::PointList<double> resampled;
  wex::resampleOnGrid<double>(spanOf(m_points), kTolerance, resampled);
  wex::PointList<double> kept;
  // Every third grid point becomes a knot, which keeps the classic curve easy to edit by hand.
  for (std::size_t i = 0; i < resampled.size(); i += 3) kept.push_back(resampled[i]);
  if (kept.size() >= 2) {
    // The knots must span the whole classic input range, so the first and last segments are
    // extended in a straight line to its ends. This needs two points to define a line.
    if (kept.front().first > kBottom) kept.insert(kept.begin(), {kBottom, wex::lineAt(kept[0], kept[1], kBottom)});
    // Counted after the possible insertion at the front, so that n - 2 and n - 1 are the last two
    // knots.
    const std::size_t n = kept.size();
    if (kept.back().first < kTop) kept.emplace_back(kTop, wex::lineAt(kept[n - 2], kept[n - 1], kTop));
  }

  auto gamma = std::make_shared<GammaData>(name(), comment());
  CUserGamma::UserGammaData& params = gamma->params();
  params.DataMode = 1;
  params.blackClip = false;
  params.knots.clear();
  // Knots are stored relative to the top of each axis: an input of 100 becomes about 0.0763, the
  // bottom end about -0.0079, and an output of 109.4749 becomes 1.
  for (const Point& p : kept) params.knots.emplace_back(p.first / kTop, p.second / kOutputTop);
  CUserGamma::UserGammaConf& conf = gamma->conf();
  conf.mode = 0;
  conf.eotf = 0;
  conf.ootf = 0;
  conf.drange26 = false;
  gamma->copyFlagsFrom(*this);
  gamma->feedUserGamma();

  // The copy is taken once the gamma is fully set up and is pushed before its own snapshot, so
  // stepping back from the converted state arrives at the entry that names this gamma as its
  // source. That reference is weak; the strong one is set by switchToFreeEdit().
  auto first = std::make_unique<GammaData>(*gamma);
  first->m_source = weak_from_this();
  gamma->pushHistory(std::move(first));
  gamma->pushSnapshot();
  return gamma;
}

std::shared_ptr<GammaData> WexGammaData::switchToFreeEdit() {
  const std::shared_ptr<WexGammaData> self = weak_from_this().lock();
  // Looks for the latest applied conversion, which is found after redo() has stepped over it. If
  // its classic gamma no longer exists, the search ends and a fresh conversion is made and
  // recorded.
  for (int i = std::min<int>(m_undoPos, static_cast<int>(m_history.size())) - 1; i >= 0; --i) {
    if (m_history[i].kind != ChangeFreeEdit) continue;
    if (std::shared_ptr<GammaData> gamma = freeEditGammaOf(m_history[i])) {
      gamma->redo();
      gamma->m_source.reset();
      // Reverses the exchange made in undo(): the classic gamma now holds this one, and this one
      // gives up its hold. The local pointer keeps the classic gamma alive until the caller has
      // it.
      gamma->m_heldSource = self;
      m_freeEditGamma.reset();
      return gamma;
    }
    break;
  }
  std::shared_ptr<GammaData> gamma = toGammaData();
  gamma->m_heldSource = self;
  // The entry stores a weak pointer, so the caller must keep the returned gamma; it is the owner
  // from here on.
  record(ChangeFreeEdit, QVariant(), QVariant::fromValue(std::weak_ptr<GammaData>(gamma)));
  return gamma;
}
