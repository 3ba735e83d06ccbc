/*
 * Fits curves to black, gray and white points, and samples, searches and tabulates curves given as
 * point lists. The power and log curves solve their coefficients in the constructor and report
 * failure through valid; the Marvix curve instead searches for one coefficient that brings it near
 * the wanted gray output. All three keep their results in derivedA and derivedB, with a different
 * meaning in each. CustomCurve and buildTable share interpolate, which expects ascending x and
 * carries a cursor between calls.
 */
#include "WexCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace wex {

// resampleOnGrid walks this list once from front to back, so the values have to stay in ascending
// order.
const std::array<double, 73> kResampleGrid = {
    -8.0,       -6.392694,  -4.56621,   -3.652968,  -2.739726,  -1.826484,  -1.369863,  -0.913242,  -0.456621,
    0.0,        0.456621,   0.913242,   1.369863,   1.826484,   2.283105,   2.739726,   3.196347,   3.652968,
    4.109589,   4.56621,    5.479452,   6.392694,   7.305936,   8.219178,   9.13242,    10.045662,  10.958904,
    12.785388,  14.611872,  16.438356,  18.26484,   20.091324,  21.917808,  23.744292,  25.570776,  29.223744,
    32.876712,  36.52968,   40.182648,  43.835616,  47.488584,  51.141553,  54.794521,  58.447489,  62.100457,
    65.753425,  69.406393,  73.059361,  76.712329,  80.365297,  84.018265,  87.671233,  94.977169,  102.283105,
    109.589041, 116.894977, 124.200913, 131.506849, 138.812785, 146.118721, 160.730594, 175.342466, 233.789954,
    292.237443, 350.684932, 409.13242,  420.005708, 450.0,      500.0,      550.0,      600.0,      700.0,
    935.145548};

namespace {

// Equality tolerance of the Marvix coefficient scan.
constexpr double kEpsilon = 2.220446049250313e-16;

template <typename Real>
bool allFinite(Real a, Real b, Real c) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

}  // namespace

// ---- PowerCurve

template <typename Real>
PowerCurve<Real>::PowerCurve(Real dRange, Real whiteLimit, Point<Real> black, Point<Real> gray, Real base)
    : ParametericCurve<Real>(dRange, whiteLimit, black, gray, base) {
  update();
}

template <typename Real>
Real PowerCurve<Real>::value(Real x) const {
  return std::pow(x / this->base, p()) * k() + offset;
}

template <typename Real>
void PowerCurve<Real>::update() {
  const auto [bx, by] = this->blackPoint;
  const auto [gx, gy] = this->grayPoint;
  // Gray level with black would divide by zero. On this and the later failure the old coefficients
  // stay and only valid changes.
  if (gy - by == 0) {
    valid = false;
    return;
  }
  // The exponent compares the ratio of outputs with that of inputs. With black (0, 0), gray (50,
  // 25) and whiteLimit, dRange and base all 100, it is log 4 / log 2 = 2; newK is then 25 / 0.25 =
  // 100, and input 100 gives 100.
  const Real newP = std::log10((this->whiteLimit - by) / (gy - by)) / std::log10(this->dRange / (gx - bx));
  const Real newK = (gy - by) / std::pow((gx - bx) / this->base, newP);
  // Puts the curve through black at input bx. At bx = 0 the power term is left out, since pow(0,
  // newP) is infinite for a negative exponent.
  const Real newOffset = bx == 0 ? by : by - newK * std::pow(bx / this->base, newP);
  if (!allFinite(newP, newK, newOffset)) {
    // Black above gray (or white at black) has no power curve through the
    // anchors: the logarithm of a negative or zero ratio.
    valid = false;
    return;
  }
  this->derivedA = newK;
  this->derivedB = newP;
  offset = newOffset;
  valid = true;
}

// Runs the fit backwards, from a given exponent to the output reached at dRange, without changing
// the curve. With the points from the example in update, exponent 1 gives 50 and exponent 2 gives
// 100.
template <typename Real>
Real PowerCurve<Real>::whiteLimitForExponent(Real exponent) const {
  const auto [bx, by] = this->blackPoint;
  const auto [gx, gy] = this->grayPoint;
  const Real newK = (gy - by) / std::pow((gx - bx) / this->base, exponent);
  const Real newOffset = bx == 0 ? by : by - newK * std::pow(bx / this->base, exponent);
  return std::pow(this->dRange / this->base, exponent) * newK + newOffset;
}

// ---- LogCurve

template <typename Real>
LogCurve<Real>::LogCurve(Real dRange, Real whiteLimit, Point<Real> black, Point<Real> gray, Real base)
    : ParametericCurve<Real>(dRange, whiteLimit, black, gray, base) {
  valid = solve();
}

template <typename Real>
Real LogCurve<Real>::value(Real x) const {
  return std::log10(x / this->base + q()) * k() + offset;
}

template <typename Real>
bool LogCurve<Real>::solve() {
  // With X = x / base the curve is newK * log10(m * X + 1) + by, which gives the black output at
  // input 0. Gray fixes newK, and asking for whiteLimit at dRange leaves one equation for m,
  // solved by bisection. Equal outputs for all three points make e NaN, which the negated test
  // below also turns away.
  const Real by = this->blackPoint.second;
  const Real gy = this->grayPoint.second;
  const Real e = (gy - by) / (this->whiteLimit - by);
  const Real a = this->dRange / this->base;
  const Real g = this->grayPoint.first / this->base;
  // (a * m + 1)^e = g * m + 1 always holds at m = 0; another root exists only
  // when the left side rises faster there. Without it the bisection would
  // close in on m = 0, where both sides meet within the tolerance, and take
  // that for a root: a curve through black and gray that misses its white
  // point.
  if (!(e * a > g)) return false;
  Real low = 0;
  Real high = static_cast<Real>(std::numeric_limits<float>::max());
  for (int round = 0; round < 200; ++round) {
    const Real mid = (high - low) * 0.5 + low;
    if (std::abs(mid - 0) <= 1e-6) return false;
    const Real o = std::pow(a * mid + 1, e);
    const Real l = g * mid + 1;
    // For e = 0.5, a = 1 and g = 0.25 the sides meet at m = 8, where both are 3. What is stored is
    // 1 / m = 0.125, and the offset takes in newK * log10(m), because value adds q inside the
    // logarithm instead of multiplying by m.
    if (std::abs(l - o) <= 1e-6) {
      const Real logL = std::log10(l);
      const Real newK = (gy - by) / logL;
      const Real newOffset = (gy - by) * std::log10(mid) / logL + by;
      if (!allFinite(newK, 1 / mid, newOffset)) return false;
      this->derivedA = newK;
      this->derivedB = 1 / mid;
      offset = newOffset;
      return true;
    }
    // Below the root the power side lies above the line, past it the line wins, so l > o means mid
    // is too large.
    if (l > o) {
      high = mid;
    } else {
      low = mid;
    }
  }
  return false;
}

// ---- MarvixCurve

template <typename Real>
MarvixCurve<Real>::MarvixCurve(Real dRange, Real whiteLimit, Point<Real> black, Point<Real> gray, Real base)
    : ParametericCurve<Real>(dRange, whiteLimit, black, gray, base) {}

template <typename Real>
Real MarvixCurve<Real>::valueWith(Real x, Real c, Real scale) const {
  const Real X = x / this->base;
  const Real D = this->dRange;
  // The exponent slides with the input, from 0.45 at X = 0 to c at X = D; with c = 0.45 the curve
  // is a plain power.
  return scale * std::pow(X / D, 0.45 / ((0.45 / c - 1) / D * X + 1));
}

template <typename Real>
Real MarvixCurve<Real>::scaleFor(Real c) const {
  // This is the exponent valueWith uses at x = dRange, where X / D is 1 / base. The factor cancels
  // that power, so the curve meets whiteLimit at dRange whatever c is.
  return this->whiteLimit * std::pow(this->base, 0.45 / ((0.45 / c - 1) / this->base + 1));
}

template <typename Real>
Real MarvixCurve<Real>::value(Real x) const {
  return valueWith(x, this->derivedA, this->derivedB);
}

template <typename Real>
Real MarvixCurve<Real>::setCoefficient(Real c) {
  // The scale depends on c, and the gray output is read from the finished curve, so the order
  // counts. Gray moves onto the curve here, not the curve onto gray.
  this->derivedA = c;
  this->derivedB = scaleFor(c);
  this->grayPoint.second = value(this->grayPoint.first);
  return this->grayPoint.second;
}

template <typename Real>
Real MarvixCurve<Real>::solveCoefficient(Real grayInput, Real current, Real target) const {
  const auto outputAt = [&](Real c) { return valueWith(grayInput, c, scaleFor(c)); };
  // Going up, the scan wants the lowest output above target; going down or staying within 1e-6,
  // the highest one below it.
  const int direction = std::abs(target - current) <= 1e-6 ? 0 : (target - current > 1e-6 ? 1 : -1);
  const Real y01 = outputAt(0.01);
  const Real y45 = outputAt(0.45);
  Real bestOutput = direction == 1 ? this->whiteLimit : 0;
  Real bestCoefficient = this->derivedA;

  // Two passes cover c from 0.01 to 0.45 in steps of 0.0005 and 0.00005, which is 881 and 8801
  // trials. The second starts from the best of the first.
  for (Real step = 0.0005; step >= 1e-5; step /= 10) {
    const long count = std::lround(0.44 / step) + 1;
    Real passOutput = bestOutput;
    Real passCoefficient = bestCoefficient;
    bool abandoned = false;
    Real previous = 0;
    for (long j = 0; j < count; ++j) {
      const Real c = 0.01 + static_cast<Real>(j) * step;
      const Real A = outputAt(c);
      // A jump of more than 0.95 between neighbouring trials that skips over the current output
      // can drop the whole pass; the best from before it then stands.
      if (j > 0 && std::abs(A - previous) > 0.95 && previous < current && current < A &&
          (std::abs(current - previous) > 0.95 || std::abs(current - A) > 0.95)) {
        abandoned = true;
        break;
      }
      if (direction == 1) {
        if (A > target + kEpsilon && A < passOutput) {
          passOutput = A;
          passCoefficient = c;
        }
      } else if (A < target - kEpsilon && A > passOutput) {
        passOutput = A;
        passCoefficient = c;
      }
      previous = A;
    }
    if (!abandoned) {
      bestOutput = passOutput;
      bestCoefficient = passCoefficient;
    }
  }

  if (direction == 1) {
    // A gray already at the end of the scan keeps its coefficient; a target beyond it takes the
    // end itself, 0.01 upward and 0.45 downward.
    if (std::abs(current - y01) <= kEpsilon) return this->derivedA;
    if (target - y01 > kEpsilon) return 0.01;
    return bestCoefficient;
  }
  if (std::abs(current - y45) <= kEpsilon) return this->derivedA;
  if (y45 - target > kEpsilon) return 0.45;
  return bestCoefficient;
}

template <typename Real>
void MarvixCurve<Real>::update() {
  const Real gx = this->grayPoint.first;
  const Real v = value(gx);
  Real c = this->derivedA;
  // A gray output that already matches skips the scan and keeps its coefficient. After a scan,
  // setCoefficient replaces the wanted output with the one reached.
  if (v != this->grayPoint.second) c = solveCoefficient(gx, v, this->grayPoint.second);
  setCoefficient(c);
}

// ---- CustomCurve

template <typename Real>
CustomCurve<Real>::CustomCurve(const Real* xs, const Real* ys, int count) {
  if (count <= 0 || xs == nullptr || ys == nullptr) return;
  points.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) points.emplace_back(xs[i], ys[i]);
}

template <typename Real>
Real CustomCurve<Real>::value(Real x) const {
  int cursor = 0;
  return interpolate<Real>(points, x, cursor, 1e-6).second;
}

// ---- point-list routines

template <typename Real>
Real lineAt(const Point<Real>& p, const Point<Real>& q, Real x) {
  if (p.first == q.first) return 0;
  return (x - p.first) * (q.second - p.second) / (q.first - p.first) + p.second;
}

template <typename Real>
Point<Real> interpolate(std::span<const Point<Real>> points, Real x, int& cursor, Real tol) {
  const int n = static_cast<int>(points.size());
  if (n < 2) return {0, 0};
  // The last segment is the default, so an x at or past the end is extrapolated along it, as one
  // before the start is along the first.
  int first = n - 2;
  if (x < points[0].first) {
    first = 0;
  } else if (x < points[n - 1].first) {
    // The search resumes at the cursor, the left index of the last segment used. That suits rising
    // x; before asking for a smaller x the caller has to set it back to 0.
    for (int i = std::max(cursor, 0); i < n; ++i) {
      if (std::abs(points[i].first - x) <= tol) return {x, points[i].second};
      if (points[i].first - x > tol) {
        first = i == 0 ? 0 : i - 1;
        break;
      }
    }
  }
  cursor = first;
  const Point<Real>& p = points[first];
  const Point<Real>& q = points[first + 1];
  if (p.first == q.first) return {0, 0};
  return {x, lineAt(p, q, x)};
}

template <typename Real>
int findNearestIndex(Real x, std::span<const Point<Real>> points, Real tol) {
  const int n = static_cast<int>(points.size());
  if (n < 2) return 0;
  if (x > points[n - 1].first) return n - 1;
  int lo = 0;
  int hi = n - 1;
  while (lo < hi - 1) {
    const int mid = (lo + hi) / 2;
    if (std::abs(x - points[mid].first) <= tol) return mid;
    if (x < points[mid].first) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  // The nearer neighbour wins and a tie goes to the lower index: 5 between points at 0 and 10
  // picks the one at 0.
  if (hi == lo + 1) return std::abs(x - points[lo].first) <= std::abs(points[hi].first - x) ? lo : hi;
  return 0;
}

template <typename Real>
void resampleOnGrid(std::span<const Point<Real>> points, Real tol, PointList<Real>& output) {
  const std::size_t n = points.size();
  std::size_t i = 0;
  std::size_t k = 0;
  // Grid and points are walked together, each step advancing one or both. Results are appended to
  // output without clearing it, and grid values past the last point get none.
  while (i + 1 < n && k < kResampleGrid.size()) {
    const Point<Real>& p = points[i];
    const Point<Real>& q = points[i + 1];
    const Real d = kResampleGrid[k];
    if (std::abs(p.first - d) <= tol) {
      output.push_back(p);
      ++k;
    } else if (d > p.first) {
      if (std::abs(q.first - d) <= tol) {
        output.push_back(q);
        ++i;
        ++k;
      } else if (q.first > d) {
        output.emplace_back(d, ((d - p.first) * q.second + (q.first - d) * p.second) / (q.first - p.first));
        ++k;
      } else {
        ++i;
      }
    } else {
      ++i;
    }
  }
}

template <typename Real>
PointList<Real> sampleBezier(const CubicBezierCurve<Real>& bezier, int steps, Real minStep) {
  PointList<Real> output;
  if (steps <= 0) return output;
  output.reserve(static_cast<std::size_t>(steps));
  std::array<Point<Real>, 4> w = bezier.controls;
  Real t = 0;
  for (int round = 0; round < steps; ++round) {
    if (output.empty() || w[0].first - output.back().first > minStep) output.push_back(w[0]);
    t += Real(1) / steps;
    // De Casteljau in place: afterwards w[0] is the point at t and w holds the control points of
    // the rest of the curve, which the next round divides in turn. With 4 steps the samples lie at
    // 0, 0.25, 0.625 and 0.90625 of the original parameter.
    for (int level = 3; level >= 1; --level) {
      for (int j = 0; j < level; ++j) {
        w[j].first = (1 - t) * w[j].first + t * w[j + 1].first;
        w[j].second = (1 - t) * w[j].second + t * w[j + 1].second;
      }
    }
  }
  return output;
}

template <typename Real>
bool buildTable(std::span<const Point<Real>> points, int bits, int inLow, int outLow, int inHigh, int outHigh, Real tol,
                std::span<float> output) {
  if (bits < 1 || bits > 24 || inHigh == inLow) return false;
  const std::size_t size = std::size_t{1} << bits;
  if (output.size() < size) return false;
  // Positions in percent of the span inLow to inHigh: bottom for code 0, top for code 2^bits. With
  // 10 bits, inLow 64 and inHigh 940 they are -7.306 and 109.589.
  const Real top = static_cast<Real>(static_cast<long long>(size) - inLow) * 100 / (inHigh - inLow);
  const Real bottom = static_cast<Real>(-inLow) * 100 / (inHigh - inLow);

  PointList<Real> source;
  source.reserve(points.size());
  for (const Point<Real>& p : points) {
    if (std::isfinite(p.first) && std::isfinite(p.second)) source.push_back(p);
  }

  PointList<Real> work;
  // A list reaching past top is cut to inputs from 0 to top with outputs not below 0, then closed
  // at top on the line to the next source point. Other lists are taken over as they are.
  if (!source.empty() && source.back().first > top) {
    for (const Point<Real>& p : source) {
      if (p.first >= 0 && p.first <= top && p.second >= 0) work.push_back(p);
    }
    if (!work.empty() && work.back().first < top) {
      const Point<Real> lastKept = work.back();
      const auto next =
          std::find_if(source.begin(), source.end(), [&](const Point<Real>& p) { return p.first > lastKept.first; });
      const Real y = next != source.end() ? lineAt(lastKept, *next, top) : lineAt(Point<Real>{0, 0}, lastKept, top);
      work.emplace_back(top, y);
    }
  } else {
    work = std::move(source);
  }
  if (work.size() < 2) return false;
  // Both ends are extended along their outermost segments, so codes outside the given points also
  // get values.
  if (work.front().first > bottom) work.insert(work.begin(), {bottom, lineAt(work[0], work[1], bottom)});
  if (work.back().first < top) {
    const std::size_t n = work.size();
    work.emplace_back(top, lineAt(work[n - 2], work[n - 1], top));
  }

  const Real first = work.front().first;
  const Real span = work.back().first - first;
  const Real scale = static_cast<Real>(outHigh - outLow) / 100;
  const Real maxLevel = static_cast<Real>(size - 1);
  int cursor = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // Dividing by size, not size - 1, makes entry i stand for input code i when work runs from
    // bottom to top: with the numbers above, entry 64 falls on 0 and entry 940 on 100.
    const Real x = first + static_cast<Real>(i) * span / static_cast<Real>(size);
    const Real y = interpolate<Real>(work, x, cursor, tol).second;
    // Percent becomes a code, then a fraction of the highest code: with outLow 64, outHigh 940 and
    // 10 bits, y = 50 gives 502 / 1023, about 0.491.
    const Real level = std::round(scale * y + outLow);
    output[i] = static_cast<float>(level / maxLevel);
  }
  return true;
}

// The template bodies are in this .cpp, so another Real links only after getting lines of its own
// here.
template class Line<double>;
template class PowerCurve<double>;
template class LogCurve<double>;
template class MarvixCurve<double>;
template class CustomCurve<double>;
template double lineAt<double>(const Point<double>&, const Point<double>&, double);
template Point<double> interpolate<double>(std::span<const Point<double>>, double, int&, double);
template int findNearestIndex<double>(double, std::span<const Point<double>>, double);
template void resampleOnGrid<double>(std::span<const Point<double>>, double, PointList<double>&);
template PointList<double> sampleBezier<double>(const CubicBezierCurve<double>&, int, double);
template bool buildTable<double>(std::span<const Point<double>>, int, int, int, int, int, double, std::span<float>);

}  // namespace wex
