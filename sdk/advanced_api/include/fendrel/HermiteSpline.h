// Monotone cubic spline through a set of knots, as used by the user-gamma
// curve of RAW development.
//
// The curve is the mean of the cubic Hermite interpolant and the straight
// line between neighbouring knots; tangents are limited (Fritsch-Carlson) so
// that monotone knots give a monotone curve.
#pragma once

#include "FendrelExport.h"

#include <cstdint>
#include <span>
#include <vector>

class FENDREL_API CHermiteSpline {
 public:
  // One knot: position, value and the tangent of the curve there.
  struct Node {
    double x;
    double y;
    double tangent;
  };

  // An empty spline: no node storage, capacity and count 0.
  CHermiteSpline() noexcept = default;

  // Allocates room for capacity knots, dropping any earlier storage and fit.
  // When the room cannot be allocated (or capacity is negative) the spline is
  // left empty: capacity 0, count 0.
  void init(std::int32_t capacity) noexcept;

  // Fits the curve through n knots (xs strictly increasing, all values
  // finite). A fit with n < 2, n above the capacity, null arrays, x values
  // that do not strictly increase or values that are not finite is ignored
  // and the previous fit stays.
  void setKnots(const double* xs, const double* ys, std::int32_t n) noexcept;

  // The curve at x. Values outside the knots extrapolate the first or the
  // last segment. 0 while no fit is present (count below 2).
  double getVal(double x) const noexcept;

  // Frees the node storage; capacity and count become 0.
  void release() noexcept;

  std::int32_t capacity() const noexcept { return static_cast<std::int32_t>(nodes_.size()); }
  std::int32_t count() const noexcept { return count_; }
  // The knots of the current fit (count entries).
  std::span<const Node> knots() const noexcept { return {nodes_.data(), static_cast<std::size_t>(count_)}; }

 private:
  std::vector<Node> nodes_;  // capacity entries; the first count_ are in use
  std::int32_t count_ = 0;
};
