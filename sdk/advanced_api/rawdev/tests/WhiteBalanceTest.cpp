// White balance from colour temperature.
#include "rawdev/WhiteBalance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(WhiteBalance, ConvertByMiredShift) {
  struct Case {
    std::int32_t kelvin, tint, fromK, fromT, toK, toT, outK, outT;
  } cases[] = {
      {5600, 0, 3200, 0, 3200, 0, 5600, 0},
      {5600, 0, 5600, 0, 3200, 0, 3200, 0},
      {5600, 30, 5600, 10, 5600, 0, 5600, 20},
      {10000, 0, 2000, 0, 2500, 0, 1000000, 0},  // x = 0 mired: the 1-mired floor
      {0, 0, 3200, 0, 3200, 0, 0, 0},            // infinite mired
      {5600, 0, 0, 0, 3200, 0, 1000000, 0},
      {0, 0, 0, 0, 3200, 0, 1000000, 0},         // two infinite terms
      {-5000, 0, 3200, 0, 3200, 0, 1000000, 0},
  };
  for (const Case& c : cases) {
    const WhiteBalanceSetting s = ConvertWhiteBalance(c.kelvin, c.tint, c.fromK, c.fromT, c.toK, c.toT);
    EXPECT_EQ(s.kelvin, c.outK) << c.kelvin << " " << c.fromK << " " << c.toK;
    EXPECT_EQ(s.tint, c.outT);
  }
  const auto big = ConvertWhiteBalance(3200, std::numeric_limits<std::int32_t>::max(), 3200, -10, 3200, 10);
  EXPECT_EQ(big.tint, std::numeric_limits<std::int32_t>::max());
}

TEST(WhiteBalance, SameSettingTwiceGivesUnitGains) {
  for (std::int32_t type = 0; type <= 9; ++type)
    for (auto [k, t] : {std::pair{3200, 0}, {5600, 0}, {2800, 150}, {12000, -400}, {20000, 999}, {1500, -1000}}) {
      const WhiteBalanceCoef g = CalcWhiteBalanceGain(type, k, t, k, t);
      EXPECT_EQ(g.red, 1.0f) << type << " " << k << " " << t;
      EXPECT_EQ(g.blue, 1.0f) << type << " " << k << " " << t;
    }
}

TEST(WhiteBalance, BreakpointTableModel) {
  // The reference point of every table camera: 3200 K, tint 0.
  for (std::int32_t type : {0, 1, 2, 3, 4, 5, 6, 42}) {
    const WhiteBalanceCoef c = GetWhiteBalanceCoef(type, 3200, 0);
    EXPECT_FLOAT_EQ(c.red, 1.0f) << type;
    EXPECT_FLOAT_EQ(c.blue, 1.0f) << type;
  }
  // 5600 K lies 11/14 of the way from 6000 K to 5500 K in mired:
  // red (616463 + 34635 * 11/14) / 2^20, less 1, over s1 = 1.131931012, plus 1.
  const WhiteBalanceCoef c = GetWhiteBalanceCoef(0, 5600, 0);
  EXPECT_NEAR(c.red, 0.6588639040184645, 1e-6);
  EXPECT_NEAR(c.blue, 1.7488346866929323, 1e-6);
  // Each camera's scale set at 6000 K: red below 1 is scaled by s1, blue
  // above 1 by s3.
  const double r6000 = 616463.0 / 1048576.0;
  const double b6000 = 1976501.0 / 1048576.0;
  struct Scale {
    std::int32_t type;
    double s1, s3;
  } scales[] = {{0, 1.131931012, 1.045038072}, {1, 1.113746208, 1.009077085}, {2, 1.228948276, 1.5514509},
                {3, 1.228948276, 1.5514509},   {4, 1.024414063, 1.005615234}, {6, 1.0, 1.0}};
  for (const Scale& sc : scales) {
    const WhiteBalanceCoef w = GetWhiteBalanceCoef(sc.type, 6000, 0);
    EXPECT_NEAR(w.red, (r6000 - 1.0) / sc.s1 + 1.0, 1e-6) << sc.type;
    EXPECT_NEAR(w.blue, (b6000 - 1.0) / sc.s3 + 1.0, 1e-6) << sc.type;
  }
  // Types 5 and 6 use no scale: the raw table values at a breakpoint.
  const WhiteBalanceCoef raw = GetWhiteBalanceCoef(5, 6000, 0);
  EXPECT_FLOAT_EQ(raw.red, 616463.0f / 1048576.0f);
  EXPECT_FLOAT_EQ(raw.blue, 1976501.0f / 1048576.0f);
  // A positive tint lowers red: a = -Tp * t / 1000.
  const WhiteBalanceCoef tinted = GetWhiteBalanceCoef(5, 3200, 100);
  EXPECT_NEAR(tinted.red, 1.0 - 255515.0 / 1048576.0 * 0.1, 1e-6);
  EXPECT_NEAR(tinted.blue, 1.0 - 256.0 / 171.0 * 255515.0 / 1048576.0 * 0.1, 1e-6);
}

TEST(WhiteBalance, GridReproducesEveryGivenEntry) {
  struct Given {
    int row;
    float red[3];
    float blue[3];
  } given[] = {
      {0, {0.954497f, 0.531302f, 0.133809f}, {3.8188f, 2.93182f, 1.77781f}},
      {9, {1.00512f, 0.687723f, 0.391951f}, {2.62848f, 2.03489f, 1.63679f}},
      {15, {1.20927f, 1.0f, 0.837801f}, {1.51156f, 1.0f, 0.646979f}},
      {19, {1.51649f, 1.48575f, 2.06125f}, {1.04407f, 0.50837f, 0.169399f}},
      {20, {1.56205f, 1.57536f, 3.21774f}, {0.993658f, 0.459288f, 0.126208f}},
  };
  const WhiteBalanceGrid& grid = GetWhiteBalanceGrid();
  for (const Given& g : given)
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(grid.red[g.row][c * 10], g.red[c]) << g.row << " " << c;
      EXPECT_EQ(grid.blue[g.row][c * 10], g.blue[c]) << g.row << " " << c;
      if (g.row == 20) continue;  // row 20 is never read
      // Through the model: the row's temperature at the displayed tint.
      const WhiteBalanceCoef w =
          GetGridWhiteBalanceCoef(kWhiteBalanceBreakpoints[static_cast<std::size_t>(g.row)], (c * 10 - 10) * 100);
      EXPECT_NEAR(w.red, g.red[c], 1e-6 * g.red[c]) << g.row << " " << c;
      EXPECT_NEAR(w.blue, g.blue[c], 1e-6 * g.blue[c]) << g.row << " " << c;
    }
  const WhiteBalanceCoef ref = GetWhiteBalanceCoef(7, 3200, 0);
  EXPECT_EQ(ref.red, 1.0f);
  EXPECT_EQ(ref.blue, 1.0f);
}

TEST(WhiteBalance, GridVariesSmoothlyBetweenTheGivenEntries) {
  const WhiteBalanceGrid& grid = GetWhiteBalanceGrid();
  for (const auto* plane : {&grid.red, &grid.blue}) {
    for (int r = 0; r <= 20; ++r)
      for (int j = 0; j <= 20; ++j) {
        const float v = (*plane)[r][j];
        ASSERT_TRUE(std::isfinite(v) && v > 0.0f) << r << " " << j;
      }
    // At the given tints the given rows are monotone in temperature, and so
    // is every row between them (no overshoot).
    for (int c : {0, 10, 20}) {
      const bool rising = (*plane)[19][c] > (*plane)[0][c];
      for (int r = 1; r <= 19; ++r) {
        if (rising) {
          EXPECT_GT((*plane)[r][c], (*plane)[r - 1][c]) << r << " " << c;
        } else {
          EXPECT_LT((*plane)[r][c], (*plane)[r - 1][c]) << r << " " << c;
        }
      }
    }
    // Along the tint the change from column to column changes gradually:
    // neighbouring steps differ by little compared with the values.
    for (int r = 0; r <= 20; ++r)
      for (int j = 1; j < 20; ++j) {
        const double d2 = (*plane)[r][j + 1] - 2.0 * (*plane)[r][j] + (*plane)[r][j - 1];
        EXPECT_LT(std::fabs(d2), 0.02 * (*plane)[r][j] + 0.002) << r << " " << j;
      }
  }
}

TEST(WhiteBalance, GridTintColumns) {
  const WhiteBalanceGrid& grid = GetWhiteBalanceGrid();
  // t = 1000: column 19 with gT = 1, that is column 20.
  WhiteBalanceCoef c = GetGridWhiteBalanceCoef(3200, 1000);
  EXPECT_NEAR(c.red, grid.red[15][20], 1e-6);
  EXPECT_NEAR(c.blue, grid.blue[15][20], 1e-6);
  // t = 1500 extrapolates beyond column 20 (gT = 6).
  c = GetGridWhiteBalanceCoef(3200, 1500);
  EXPECT_NEAR(c.red, grid.red[15][19] + (grid.red[15][20] - grid.red[15][19]) * 6.0f, 1e-5);
  // t = 55 (displayed 5.5) lies between columns 10 and 11.
  c = GetGridWhiteBalanceCoef(3200, 55);
  EXPECT_NEAR(c.red, grid.red[15][10] + (grid.red[15][11] - grid.red[15][10]) * 0.55f, 1e-6);
}

TEST(WhiteBalance, PlanckModel) {
  const WhiteBalanceCoef warm = GetWhiteBalanceCoef(8, 3200, 0);
  const WhiteBalanceCoef cool = GetWhiteBalanceCoef(8, 10000, 0);
  EXPECT_GT(warm.red, 1.0f);  // a warm black body is red-heavy
  EXPECT_LT(warm.blue, 1.0f);
  EXPECT_GT(cool.blue, cool.red);
  // Radiance ratio red / green at 5000 K from Planck's law with the
  // textbook second radiation constant c2 = hc/k = 1.4388e-2 m K.
  auto planck = [](double lambda, double T) { return 1.0 / (std::pow(lambda, 5) * std::expm1(1.4388e-2 / (lambda * T))); };
  const WhiteBalanceCoef mid = GetWhiteBalanceCoef(8, 5000, 0);
  EXPECT_NEAR(mid.red, planck(6.75e-7, 5000) / planck(5.25e-7, 5000), 1e-4);
  EXPECT_NEAR(mid.blue, planck(4.75e-7, 5000) / planck(5.25e-7, 5000), 1e-4);
  // Tint 1000 multiplies both by 1.25 / 0.75.
  const WhiteBalanceCoef tinted = GetWhiteBalanceCoef(8, 5000, 1000);
  EXPECT_NEAR(tinted.red, mid.red * 1.25 / 0.75, 1e-5);
  EXPECT_NEAR(tinted.blue, mid.blue * 1.25 / 0.75, 1e-5);
}

TEST(WhiteBalance, OutOfRangeSettingsGiveFiniteGains) {
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  for (std::int32_t type = 0; type <= 9; ++type)
    for (std::int32_t k : {kMin, -5000, -1, 0, 1, 10, 100, 1500, 5600, 30000, kMax})
      for (std::int32_t t : {kMin, -4000, 0, 4000, kMax}) {
        const WhiteBalanceCoef g = CalcWhiteBalanceGain(type, k, t, 5600, 0);
        ASSERT_TRUE(std::isfinite(g.red) && std::isfinite(g.blue)) << type << " " << k << " " << t;
        const WhiteBalanceCoef h = CalcWhiteBalanceGain(type, 3200, 0, k, t);
        ASSERT_TRUE(std::isfinite(h.red) && std::isfinite(h.blue)) << type << " " << k << " " << t;
        if (k <= 0) {
          // No white point: no correction.
          EXPECT_EQ(g.red, 1.0f);
          EXPECT_EQ(g.blue, 1.0f);
        }
      }
}

}  // namespace
