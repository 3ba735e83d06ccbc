/*
 * Interpolates a curve through knots with rising x. init sizes the storage, setKnots stores points
 * with limited tangents, and getVal blends the two nodes around x, answering 0 when nothing was
 * fitted since init.
 */
#include <fendrel/HermiteSpline.h>

#include <cmath>
#include <new>
#include <stdexcept>

void CHermiteSpline::init(std::int32_t capacity) noexcept {
  release();
  if (capacity <= 0) return;
  try {
    nodes_.resize(static_cast<std::size_t>(capacity), Node{0.0, 0.0, 0.0});
  } catch (const std::bad_alloc&) {
    release();
  } catch (const std::length_error&) {
    release();
  }
}

void CHermiteSpline::setKnots(const double* xs, const double* ys, std::int32_t n) noexcept {
  // A refused fit leaves the earlier curve in place, because no node changes before all knots
  // pass.
  if (n < 2 || n > capacity() || xs == nullptr || ys == nullptr) return;
  // A knot pair with equal (or falling) x has no slope; refuse the whole fit
  // rather than fill the curve with infinities.
  for (std::int32_t i = 0; i < n; ++i) {
    if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) return;
    if (i > 0 && !(xs[i] > xs[i - 1])) return;
  }

  const auto secant = [&](std::int32_t a, std::int32_t b) { return (ys[b] - ys[a]) / (xs[b] - xs[a]); };
  for (std::int32_t i = 0; i < n; ++i) {
    Node& node = nodes_[static_cast<std::size_t>(i)];
    node.x = xs[i];
    node.y = ys[i];
    if (i == 0) {
      node.tangent = secant(0, 1);
    } else if (i == n - 1) {
      node.tangent = secant(n - 2, n - 1);
    } else {
      node.tangent = 0.5 * secant(i, i + 1) + 0.5 * secant(i, i - 1);
    }
  }

  // Fritsch-Carlson limiter: keeps monotone data monotone.
  for (std::int32_t k = 0; k + 1 < n; ++k) {
    Node& lo = nodes_[static_cast<std::size_t>(k)];
    Node& hi = nodes_[static_cast<std::size_t>(k + 1)];
    const double d = (hi.y - lo.y) / (hi.x - lo.x);
    if (d < 1e-14) {
      lo.tangent = 0.0;
      hi.tangent = 0.0;
      continue;
    }
    const double a = lo.tangent / d;
    const double b = hi.tangent / d;
    const double r2 = a * a + b * b;
    // Pulls (a, b) back to radius 3: a = b = 3 gives t = 0.707 and tangents of about 2.12 * d.
    if (r2 > 9.0) {
      const double t = 3.0 / std::sqrt(r2);
      lo.tangent = t * a * d;
      hi.tangent = t * b * d;
    }
  }
  count_ = n;
}

double CHermiteSpline::getVal(double x) const noexcept {
  if (count_ < 2) return 0.0;
  // An x outside the knots extends the first or last segment; an inner knot belongs to the segment
  // on its right.
  std::int32_t i = 0;
  while (i < count_ - 2 && !(x < nodes_[static_cast<std::size_t>(i + 1)].x)) ++i;
  const Node& lo = nodes_[static_cast<std::size_t>(i)];
  const Node& hi = nodes_[static_cast<std::size_t>(i + 1)];
  const double h = hi.x - lo.x;
  const double t = (x - lo.x) / h;
  const double t2 = t * t;
  const double t3 = t2 * t;
  // Mean of the cubic Hermite curve and the straight chord: for y from 0 to 1, zero tangents and t
  // = 0.25, they give 0.15625 and 0.25, so the result is 0.203125.
  return (t3 - 1.5 * t2 - 0.5 * t + 1.0) * lo.y + (0.5 * t3 - t2 + 0.5 * t) * h * lo.tangent +
         (-t3 + 1.5 * t2 + 0.5 * t) * hi.y + (0.5 * t3 - 0.5 * t2) * h * hi.tangent;
}

void CHermiteSpline::release() noexcept {
  // The swap gives the memory back, which clear() need not do.
  std::vector<Node>().swap(nodes_);
  count_ = 0;
}
