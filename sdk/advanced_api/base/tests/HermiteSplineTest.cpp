/*
 * Checks the fit and evaluation of CHermiteSpline with small hand-made knot sets. A spline needs
 * init() to make room before setKnots() can store a fit, and getVal() then evaluates inside and
 * beyond the knots. Since setKnots() ignores bad input without a result code, the tests read
 * count() and compare values to learn whether a fit was taken. The cases cover tangents, exact
 * hits, straight lines, overshoot, refused fits and the life of the stored knots.
 */
#include <fendrel/HermiteSpline.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A refused fit is silent here and leaves a new spline empty, so a test that depends on the fit
// should check count() on the result.
CHermiteSpline Fit(const std::vector<double>& xs, const std::vector<double>& ys, std::int32_t capacity = 128) {
  CHermiteSpline s;
  s.init(capacity);
  s.setKnots(xs.data(), ys.data(), static_cast<std::int32_t>(xs.size()));
  return s;
}

TEST(HermiteSpline, FreshSplineIsEmptyAndEvaluatesToZero) {
  CHermiteSpline s;
  EXPECT_EQ(s.capacity(), 0);
  EXPECT_EQ(s.count(), 0);
  EXPECT_EQ(s.getVal(0.5), 0.0);
  const double xs[] = {0, 1};
  const double ys[] = {0, 1};
  s.setKnots(xs, ys, 2);  // no room: ignored
  EXPECT_EQ(s.count(), 0);
}

TEST(HermiteSpline, RisingThenFallingKnotsGiveTangentsOneZeroZero) {
  // The segment slopes are 1 and -1. The expected tangents are 1 at the first knot, equal to the
  // first slope, and 0 at the peak and at the last knot.
  const CHermiteSpline s = Fit({0, 1, 2}, {0, 1, 0});
  ASSERT_EQ(s.count(), 3);
  const auto k = s.knots();
  EXPECT_DOUBLE_EQ(k[0].tangent, 1.0);
  EXPECT_DOUBLE_EQ(k[1].tangent, 0.0);
  EXPECT_DOUBLE_EQ(k[2].tangent, 0.0);
  // Segment 0 with h = 1, y0 = 0, y1 = 1, m0 = 1, m1 = 0 at t = 0.5:
  // (0.5t^3 - t^2 + 0.5t) + (-t^3 + 1.5t^2 + 0.5t) = 0.0625 + 0.5 = 0.5625.
  EXPECT_DOUBLE_EQ(s.getVal(0.5), 0.5625);
}

TEST(HermiteSpline, KnotsAreHitExactly) {
  const std::vector<double> xs = {0.0, 0.13, 0.4, 0.77, 1.0};
  const std::vector<double> ys = {0.02, 0.3, 0.31, 0.9, 0.97};
  const CHermiteSpline s = Fit(xs, ys);
  // Compares without a tolerance: evaluation at a knot must return the stored y itself, for the
  // last knot too.
  for (std::size_t i = 0; i < xs.size(); ++i) EXPECT_EQ(s.getVal(xs[i]), ys[i]) << "knot " << i;
}

TEST(HermiteSpline, StraightKnotsGiveTheLineInsideAndBeyond) {
  // The spacing is uneven (1, 1.5 and 0.5) while the slope stays 2, so tangents that ignored the
  // spacing would bend the line. At -1 and 5 the curve must continue straight, to -1 and 11.
  const CHermiteSpline s = Fit({0, 1, 2.5, 3}, {1, 3, 6, 7});
  for (double x : {-1.0, 0.25, 1.7, 2.9, 5.0}) EXPECT_NEAR(s.getVal(x), 2 * x + 1, 1e-12) << x;
}

TEST(HermiteSpline, MonotoneKnotsNeverOvershoot) {
  // Steep steps next to flat or gentle stretches: an unlimited cubic swings
  // past its neighbours here.
  const std::vector<std::pair<std::vector<double>, std::vector<double>>> cases = {
      {{0, 1, 2}, {0, 0.1, 10}},
      {{0, 1, 2, 3, 4}, {0, 0, 0.1, 1, 1}},
      {{0, 0.05, 0.1, 1}, {0, 0.9, 0.95, 1}},
      {{0, 1, 2, 3}, {1, 0.98, 0.02, 0}},
  };
  for (const auto& [xs, ys] : cases) {
    const CHermiteSpline s = Fit(xs, ys);
    ASSERT_EQ(s.count(), static_cast<std::int32_t>(xs.size()));
    // Each knot set runs in one direction, so comparing its ends is enough to pick the check.
    const bool rising = ys.back() > ys.front();
    for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
      // Limits come from the segment's own two knots. Where both are equal, the curve has to stay
      // flat within the rounding allowance of 1e-12.
      const double lo = std::min(ys[k], ys[k + 1]);
      const double hi = std::max(ys[k], ys[k + 1]);
      double prev = s.getVal(xs[k]);
      for (int step = 1; step <= 200; ++step) {
        const double x = xs[k] + (xs[k + 1] - xs[k]) * step / 200.0;
        const double v = s.getVal(x);
        EXPECT_GE(v, lo - 1e-12) << "segment " << k << " x " << x;
        EXPECT_LE(v, hi + 1e-12) << "segment " << k << " x " << x;
        if (rising) {
          EXPECT_GE(v, prev - 1e-12) << "segment " << k << " x " << x;
        } else {
          EXPECT_LE(v, prev + 1e-12) << "segment " << k << " x " << x;
        }
        prev = v;
      }
    }
  }
}

TEST(HermiteSpline, RefusedFitsKeepThePreviousFit) {
  // Room for 4 knots accepts this fit of 3 and makes the five-knot case below too large.
  CHermiteSpline s = Fit({0, 1, 2}, {0, 1, 0}, 4);
  const double before = s.getVal(0.5);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> xs, ys;
  };
  // Infinity passes a test for rising x, and y takes no part in the order at all, so the last two
  // cases need a separate check for finite numbers.
  const Case cases[] = {
      {"one knot", {0}, {1}},
      {"more knots than room", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
      {"equal x", {0, 1, 1, 2}, {0, 1, 2, 3}},
      {"falling x", {0, 2, 1}, {0, 1, 2}},
      {"nan y", {0, 1}, {0, nan}},
      {"infinite x", {0, std::numeric_limits<double>::infinity()}, {0, 1}},
  };
  for (const auto& c : cases) {
    s.setKnots(c.xs.data(), c.ys.data(), static_cast<std::int32_t>(c.xs.size()));
    EXPECT_EQ(s.count(), 3) << c.name;
    EXPECT_EQ(s.getVal(0.5), before) << c.name;
  }
  const double xs[] = {0, 1};
  s.setKnots(nullptr, xs, 2);
  s.setKnots(xs, nullptr, 2);
  EXPECT_EQ(s.count(), 3);
}

TEST(HermiteSpline, InitAndReleaseManageTheRoom) {
  CHermiteSpline s = Fit({0, 1}, {0, 1}, 2);
  EXPECT_EQ(s.capacity(), 2);
  EXPECT_EQ(s.count(), 2);

  s.init(128);  // new room, old fit gone
  EXPECT_EQ(s.capacity(), 128);
  EXPECT_EQ(s.count(), 0);
  EXPECT_EQ(s.getVal(0.5), 0.0);

  // A negative capacity counts as none.
  s.init(-5);
  EXPECT_EQ(s.capacity(), 0);

  s.init(3);
  const double xs[] = {0, 1, 2};
  const double ys[] = {0, 2, 4};
  s.setKnots(xs, ys, 3);
  CHermiteSpline copy = s;
  // Releasing the source after the copy would expose shared storage. The copy must still give 3 at
  // 1.5 on the line y = 2x.
  s.release();
  EXPECT_EQ(s.capacity(), 0);
  EXPECT_EQ(s.count(), 0);
  EXPECT_EQ(s.getVal(1.5), 0.0);
  // A copy owns its own knots.
  EXPECT_EQ(copy.count(), 3);
  EXPECT_NEAR(copy.getVal(1.5), 3.0, 1e-12);
}

}  // namespace
