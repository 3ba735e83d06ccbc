// The tone-curve editor's curve: a natural cubic spline through an ordered
// list of knots (x strictly increasing), with its second derivatives solved
// after every change and evaluation anywhere (the end cubics extend beyond
// the outer knots).
#pragma once

#include <optional>
#include <utility>
#include <vector>

class CNaturalSpline {
 public:
  using Knot = std::pair<double, double>;

  // Two knots in x order; solved at once.
  CNaturalSpline(double x0, double y0, double x1, double y1);
  ~CNaturalSpline();
  CNaturalSpline(const CNaturalSpline&) = default;
  CNaturalSpline& operator=(const CNaturalSpline&) = default;

  // Inserts a knot at least 5 units in x from every other knot; false when
  // refused (nothing changes), else the result of the re-solve.
  bool insertKnot(double x, double y);
  // Removes an interior knot (the end knots stay); always re-solves.
  bool removeKnot(int index);
  // Moves a knot keeping the x order (interior knots keep 5 units from
  // their neighbours where the gap allows it); false when refused.
  bool moveKnot(int index, double x, double y);
  // Index of the first knot within (rx, ry) of (x, y); on a hit x and y
  // become its coordinates. -1 and untouched when none.
  int findKnot(double& x, double& y, double rx, double ry) const;
  bool hitKnot(double& x, double& y, double rx, double ry) const;

  // The curve at x; 0.0 when the knots cannot be solved.
  double value(double x);
  // out[k] = curve(start + k), k < count; false (nothing written) when the
  // knots cannot be solved.
  bool sample(int start, int count, double* out);
  // The knots as of the last solve that found them in order.
  std::vector<Knot> knots() const { return m_solvedKnots; }

  // The knots as they are now (possibly unsolvable) and the count.
  const std::vector<Knot>& currentKnots() const { return m_knots; }
  int knotCount() const { return static_cast<int>(m_knots.size()); }
  bool isSolved() const { return m_second.has_value(); }
  // Second derivatives of the last successful solve (empty when unsolved).
  std::vector<double> secondDerivatives() const { return m_second.value_or(std::vector<double>{}); }

  // Sets a knot's x directly (the end-knot sliders) and re-solves.
  bool setKnotX(int index, double x);

 private:
  bool solve();
  // Columns of a tridiagonal matrix: per column j, A[j-1][j], A[j][j], A[j+1][j].
  static std::optional<std::vector<double>> solveTridiagonal(int n, std::vector<double> band, std::vector<double> rhs);
  double evaluate(double x) const;

  std::vector<Knot> m_knots;
  std::optional<std::vector<double>> m_second;
  std::vector<Knot> m_solvedKnots;
};
