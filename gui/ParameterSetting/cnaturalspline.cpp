/*
 * Keeps a sorted knot list and, after each accepted edit, solves a tridiagonal system for the
 * curve's second derivative at every knot. Evaluation finds the segment for an x and builds its
 * cubic from the two end knots and their second derivatives. The solution is dropped before each
 * solve, so a knot list that is out of order leaves the spline unsolved instead of pairing new
 * knots with old derivatives. A separate copy of the knots survives such a failure.
 */
#include "ParameterSetting/cnaturalspline.h"

#include <cmath>
#include <cstddef>

namespace {

constexpr double kMinSpacing = 5.0;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

// Swaps the points when needed so that x ascends; equal x values pass through here but make
// solve() fail.
CNaturalSpline::CNaturalSpline(double x0, double y0, double x1, double y1) {
  if (x1 > x0) {
    m_knots = {{x0, y0}, {x1, y1}};
  } else {
    m_knots = {{x1, y1}, {x0, y0}};
  }
  solve();
}

CNaturalSpline::~CNaturalSpline() = default;

// Scans to the first knot at or right of x, checking the spacing on both sides. With knots at 0
// and 100, x = 97 is refused because 100 - 97 = 3, while 95 is accepted because the gap is exactly
// 5. A duplicate x gives a gap of 0 and is refused.
bool CNaturalSpline::insertKnot(double x, double y) {
  std::size_t pos = 0;
  for (; pos < m_knots.size(); ++pos) {
    const double xk = m_knots[pos].first;
    if (xk >= x) break;
    if (x - xk < kMinSpacing) return false;
  }
  if (pos < m_knots.size() && m_knots[pos].first - x < kMinSpacing) return false;
  m_knots.insert(m_knots.begin() + static_cast<std::ptrdiff_t>(pos), Knot{x, y});
  return solve();
}

// The result is that of solve(), so true does not prove a removal: an end or out-of-range index
// erases nothing and can still return true.
bool CNaturalSpline::removeKnot(int index) {
  const int n = knotCount();
  if (index > 0 && index < n - 1) m_knots.erase(m_knots.begin() + index);
  return solve();
}

bool CNaturalSpline::moveKnot(int index, double x, double y) {
  const int n = knotCount();
  if (index < 0 || index >= n || n < 2) return false;
  if (index == 0) {
    // End knots need only stay outside their one neighbour; the negated test also refuses NaN.
    if (!(x < m_knots[1].first)) return false;
    m_knots[0] = {x, y};
    return solve();
  }
  if (index == n - 1) {
    if (!(x > m_knots[at(n - 2)].first)) return false;
    m_knots[at(n - 1)] = {x, y};
    return solve();
  }
  const double left = m_knots[at(index - 1)].first;
  const double right = m_knots[at(index + 1)].first;
  if (!(left < x && x < right)) return false;
  double placed = x;
  // Clamping needs a gap above 10, or the two limits would cross. Between 0 and 100, x = 98 is
  // placed at 95; in a gap of 8, x is kept as given.
  if (right - left > 2 * kMinSpacing) {
    if (x > right - kMinSpacing) placed = right - kMinSpacing;
    if (x < left + kMinSpacing) placed = left + kMinSpacing;
  }
  m_knots[at(index)] = {placed, y};
  return solve();
}

int CNaturalSpline::findKnot(double& x, double& y, double rx, double ry) const {
  for (std::size_t i = 0; i < m_knots.size(); ++i) {
    if (std::abs(m_knots[i].first - x) <= rx && std::abs(m_knots[i].second - y) <= ry) {
      x = m_knots[i].first;
      y = m_knots[i].second;
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool CNaturalSpline::hitKnot(double& x, double& y, double rx, double ry) const { return findKnot(x, y, rx, ry) >= 0; }

// Not const, because an unsolved spline gets one more attempt here.
double CNaturalSpline::value(double x) {
  if (!m_second && !solve()) return 0.0;
  return evaluate(x);
}

bool CNaturalSpline::sample(int start, int count, double* out) {
  if (!m_second && !solve()) return false;
  for (int k = 0; k < count; ++k) out[k] = evaluate(static_cast<double>(start + k));
  return true;
}

// Stores x without an order check, so a false result can leave the new x in m_knots while the
// spline is unsolved.
bool CNaturalSpline::setKnotX(int index, double x) {
  if (index < 0 || index >= knotCount()) return false;
  m_knots[at(index)].first = x;
  return solve();
}

bool CNaturalSpline::solve() {
  // Dropped first, so every early return below leaves the spline unsolved and m_solvedKnots at its
  // earlier state.
  m_second.reset();
  const int n = knotCount();
  if (n < 2) return false;
  for (int i = 0; i + 1 < n; ++i)
    if (m_knots[at(i)].first >= m_knots[at(i + 1)].first) return false;

  std::vector<double> band(at(3 * n), 0.0);
  std::vector<double> rhs(at(n), 0.0);
  auto x = [this](int i) { return m_knots[at(i)].first; };
  auto y = [this](int i) { return m_knots[at(i)].second; };
  // band[3j] = A[j-1][j], band[3j+1] = A[j][j], band[3j+2] = A[j+1][j].
  band[1] = 1.0;
  // The first and last rows read M = 0, the natural end condition, since their right-hand sides
  // stay 0.
  band[at(3 * (n - 1) + 1)] = 1.0;
  for (int i = 1; i <= n - 2; ++i) {
    const double hPrev = x(i) - x(i - 1);
    const double h = x(i + 1) - x(i);
    band[at(3 * (i - 1) + 2)] = hPrev / 6.0;  // A[i][i-1]
    band[at(3 * i + 1)] = (x(i + 1) - x(i - 1)) / 3.0;
    band[at(3 * (i + 1))] = h / 6.0;  // A[i][i+1]
    // Change of slope across knot i. For (0,0), (10,10), (20,0) it is -1 - 1 = -2, and with a
    // diagonal of 20/3 the middle second derivative is -0.3.
    rhs[at(i)] = (y(i + 1) - y(i)) / h - (y(i) - y(i - 1)) / hPrev;
  }
  m_second = solveTridiagonal(n, std::move(band), std::move(rhs));
  m_solvedKnots = m_knots;
  return m_second.has_value();
}

std::optional<std::vector<double>> CNaturalSpline::solveTridiagonal(int n, std::vector<double> band,
                                                                    std::vector<double> rhs) {
  auto diag = [&band](int i) -> double& { return band[at(3 * i + 1)]; };
  auto lower = [&band](int i) -> double& { return band[at(3 * (i - 1) + 2)]; };  // A[i][i-1]
  // Valid up to i = n - 2; n - 1 would index just past the 3n entries.
  auto upper = [&band](int i) -> double& { return band[at(3 * (i + 1))]; };      // A[i][i+1]
  for (int i = 0; i < n; ++i)
    if (diag(i) == 0.0) return std::nullopt;
  std::vector<double> r = std::move(rhs);
  // Forward elimination stays clear of zero pivots because each interior diagonal is twice the sum
  // of its off-diagonals.
  for (int i = 1; i < n; ++i) {
    const double m = lower(i) / diag(i - 1);
    diag(i) -= m * upper(i - 1);
    r[at(i)] -= m * r[at(i - 1)];
  }
  std::vector<double> out(at(n), 0.0);
  out[at(n - 1)] = r[at(n - 1)] / diag(n - 1);
  for (int i = n - 2; i >= 0; --i) out[at(i)] = (r[at(i)] - upper(i) * out[at(i + 1)]) / diag(i);
  return out;
}

// Needs m_second to be set; callers check this first. An x left of the first knot gives a negative
// t in the first cubic, and an x past the last knot continues the last one.
double CNaturalSpline::evaluate(double x) const {
  const int n = knotCount();
  const std::vector<double>& m = *m_second;
  int i = 0;
  while (i < n - 2 && !(x < m_knots[at(i + 1)].first)) ++i;
  const double x0 = m_knots[at(i)].first;
  const double x1 = m_knots[at(i + 1)].first;
  const double y0 = m_knots[at(i)].second;
  const double y1 = m_knots[at(i + 1)].second;
  const double h = x1 - x0;
  const double t = x - x0;
  // Slope at the segment's left knot. For the three knots (0,0), (10,10), (20,0) the first segment
  // has b = 1 + 0.5 = 1.5, so x = 5 gives 7.5 - 0.625 = 6.875.
  const double b = (y1 - y0) / h - (m[at(i)] / 3.0 + m[at(i + 1)] / 6.0) * h;
  return y0 + b * t + (m[at(i)] / 2.0) * t * t + ((m[at(i + 1)] - m[at(i)]) / (6.0 * h)) * t * t * t;
}
