// The curve family of the parametric user gamma and the numeric routines the
// gamma model runs on point lists.
//
// The curve classes work in fractions (input 1.0 and output 1.0 both mean
// 100 %); on the input axis 100 % is the white card, so the 18 % gray card
// sits at 0.2. The point-list routines work in whatever unit the caller's
// points use (the gamma model uses percent). Everything here is
// single-threaded value code; the templates are instantiated on double.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace wex {

// The parameter value type of the gamma model; known to the Qt meta-type
// system as "T".
using T = double;

template <typename Real>
using Point = std::pair<Real, Real>;
template <typename Real>
using PointList = std::vector<Point<Real>>;

// Knee smoothing between the toe line and the curve: 0 off, 1 to 3.
enum CurveSmoothing { SmoothingOff = 0, SmoothingLow = 1, SmoothingMedium = 2, SmoothingHigh = 3 };
// How the curve widgets show the input axis.
enum CurveViewMode { ViewLinear = 0, ViewFStops = 1 };

// The 73 input positions (percent) of the fixed resampling grid.
extern const std::array<double, 73> kResampleGrid;

template <typename Real>
class Curve2D {
 public:
  virtual ~Curve2D() = default;
  // Output for input x.
  virtual Real value(Real x) const = 0;
  // Recomputes the derived numbers after an anchor changed.
  virtual void update() {}
  // Whether the curve can be evaluated.
  virtual bool isValid() const { return false; }
};

// y = x * slope + intercept.
template <typename Real>
class Line : public Curve2D<Real> {
 public:
  Real slope = 0;
  Real intercept = 0;

  Real value(Real x) const override { return x * slope + intercept; }
};

// A tone curve set by a black anchor (input 0), a gray anchor (input 0.2) and
// a white point (dRange, whiteLimit); base divides the input first.
template <typename Real>
class ParametericCurve : public Curve2D<Real> {
 public:
  Real dRange = 0;
  Real whiteLimit = 0;
  Point<Real> blackPoint{0, 0};
  Point<Real> grayPoint{0, 0};
  Real base = 1;
  Real derivedA = 0;
  Real derivedB = 0;

  // The number the gamma model edits as its coefficient.
  virtual Real coefficient() const { return 0; }

 protected:
  ParametericCurve() = default;
  ParametericCurve(Real dRange_, Real whiteLimit_, Point<Real> black, Point<Real> gray, Real base_)
      : dRange(dRange_), whiteLimit(whiteLimit_), blackPoint(black), grayPoint(gray), base(base_) {}
};

// y = (x / base)^p * k + offset.
template <typename Real>
class PowerCurve : public ParametericCurve<Real> {
 public:
  Real offset = 0;
  bool valid = false;

  PowerCurve(Real dRange, Real whiteLimit, Point<Real> black, Point<Real> gray, Real base);

  Real k() const { return this->derivedA; }
  Real p() const { return this->derivedB; }

  Real value(Real x) const override;
  // Solves k, p and offset from the anchors. A gray output equal to the black
  // output, or anchors that give a derived number that is not finite (black
  // above gray), leave the curve invalid with k, p and offset as they were.
  void update() override;
  bool isValid() const override { return valid; }
  Real coefficient() const override { return p(); }

  // The white limit at which update() solves the exponent p with the current
  // black and gray anchors: the value at dRange of the curve through the
  // anchors with exponent p.
  Real whiteLimitForExponent(Real p) const;
};

// y = log10(x / base + q) * k + offset.
template <typename Real>
class LogCurve : public ParametericCurve<Real> {
 public:
  Real offset = 0;
  bool valid = false;

  LogCurve(Real dRange, Real whiteLimit, Point<Real> black, Point<Real> gray, Real base);

  Real k() const { return this->derivedA; }
  Real q() const { return this->derivedB; }

  Real value(Real x) const override;
  void update() override { valid = solve(); }
  bool isValid() const override { return valid; }

  // The bisection solver; false (k, q and offset untouched) when the gray
  // point cannot be reached (no root of (a * m + 1)^e = g * m + 1 other than
  // m = 0).
  bool solve();
};

// The extended-range gamma: y = K * (X / D)^( 0.45 / ((0.45 / c - 1) / D * X + 1) )
// with X = x / base and D = dRange; the exponent runs from 0.45 at input 0 to
// the coefficient c at X = D.
template <typename Real>
class MarvixCurve : public ParametericCurve<Real> {
 public:
  MarvixCurve(Real dRange, Real whiteLimit, Point<Real> black, Point<Real> gray, Real base);

  Real scale() const { return this->derivedB; }

  Real value(Real x) const override;
  // Keeps the gray output as close as the coefficient allows.
  void update() override;
  bool isValid() const override { return this->derivedA > 0; }
  Real coefficient() const override { return this->derivedA; }

  // Stores c, rescales so that value(dRange) = whiteLimit and moves the gray
  // output onto the curve; returns the new gray output.
  Real setCoefficient(Real c);
  // The coefficient in [0.01, 0.45] that brings the output at grayInput
  // from current nearest to target.
  Real solveCoefficient(Real grayInput, Real current, Real target) const;

 private:
  Real scaleFor(Real c) const;
  Real valueWith(Real x, Real c, Real scale) const;
};

// setCoefficient of a Marvix curve as a free routine.
template <typename Real>
Real setCoefficient(MarvixCurve<Real>& curve, Real c) {
  return curve.setCoefficient(c);
}

// A curve through a list of points in ascending x.
template <typename Real>
class CustomCurve : public Curve2D<Real> {
 public:
  PointList<Real> points;

  CustomCurve() = default;
  CustomCurve(const Real* xs, const Real* ys, int count);
  explicit CustomCurve(PointList<Real> list) : points(std::move(list)) {}

  Real value(Real x) const override;
  bool isValid() const override { return points.size() >= 2; }
};

// Only carries the four control points of the knee smoothing.
template <typename Real>
class CubicBezierCurve : public Curve2D<Real> {
 public:
  std::array<Point<Real>, 4> controls{};

  CubicBezierCurve() = default;
  explicit CubicBezierCurve(const std::array<Point<Real>, 4>& p) : controls(p) {}

  Real value(Real) const override { return 0; }
};

// The value at x of the straight line through p and q; 0 when both have the
// same x.
template <typename Real>
Real lineAt(const Point<Real>& p, const Point<Real>& q, Real x);

// Piecewise-linear interpolation: the segment around x (the first or last
// segment outside the list, extrapolating), searched forward from cursor; a
// point within tol of x gives its own output. Moves cursor to the segment's
// first index. (0, 0) when the segment's ends share their x.
template <typename Real>
Point<Real> interpolate(std::span<const Point<Real>> points, Real x, int& cursor, Real tol);

// Bisection for the point nearest to x (the lower one on a tie).
template <typename Real>
int findNearestIndex(Real x, std::span<const Point<Real>> points, Real tol);

// Appends the list's values at the positions of kResampleGrid it covers.
template <typename Real>
void resampleOnGrid(std::span<const Point<Real>> points, Real tol, PointList<Real>& output);

// At most steps samples of the Bezier, no two closer in x than minStep.
template <typename Real>
PointList<Real> sampleBezier(const CubicBezierCurve<Real>& bezier, int steps, Real minStep);

// Fills the first 2^bits entries of output with the list sampled on the code
// range: input codes inLow and inHigh stand for 0 % and 100 %, output codes
// outLow and outHigh for 0 % and 100 %; entries are levels / (2^bits - 1).
// Points with a coordinate that is not a number are left out. Returns false,
// leaving output untouched, when fewer than two points remain or output is
// too short.
template <typename Real>
bool buildTable(std::span<const Point<Real>> points, int bits, int inLow, int outLow, int inHigh, int outHigh, Real tol,
                std::span<float> output);

extern template class Line<double>;
extern template class PowerCurve<double>;
extern template class LogCurve<double>;
extern template class MarvixCurve<double>;
extern template class CustomCurve<double>;
extern template double lineAt<double>(const Point<double>&, const Point<double>&, double);
extern template Point<double> interpolate<double>(std::span<const Point<double>>, double, int&, double);
extern template int findNearestIndex<double>(double, std::span<const Point<double>>, double);
extern template void resampleOnGrid<double>(std::span<const Point<double>>, double, PointList<double>&);
extern template PointList<double> sampleBezier<double>(const CubicBezierCurve<double>&, int, double);
extern template bool buildTable<double>(std::span<const Point<double>>, int, int, int, int, int, double,
                                        std::span<float>);

}  // namespace wex
