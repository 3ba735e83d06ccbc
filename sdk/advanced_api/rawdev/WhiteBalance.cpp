#include "rawdev/WhiteBalance.h"

#include <algorithm>
#include <cmath>
#include <limits>

const std::array<std::int32_t, 20> kWhiteBalanceBreakpoints = {15000, 13000, 11000, 10000, 9000, 8000, 7500,
                                                                7000,  6500,  6000,  5500,  4800, 4300, 4000,
                                                                3600,  3200,  2900,  2600,  2300, 2000};

namespace {

constexpr int kBreakpoints = 20;

// Per breakpoint: red R, blue B, tint terms for t < 0 (Tn) and t >= 0 (Tp),
// all in units of 2^-20, and the blue tint weight Q.
struct Row {
  std::int32_t R, B, Tn, Tp, Q;
};
constexpr Row kTable[kBreakpoints] = {
    {447543, 3070404, 507250, 375595, 243},  {460399, 2949809, 498870, 370449, 248},
    {479464, 2785959, 487503, 362780, 253},  {492827, 2680712, 480000, 357097, 252},
    {510234, 2554209, 471204, 350624, 253},  {533720, 2400325, 460979, 343328, 255},
    {548650, 2311300, 454511, 338077, 252},  {566910, 2210813, 447573, 332689, 250},
    {588852, 2100647, 439861, 326583, 247},  {616463, 1976501, 431047, 319507, 242},
    {651098, 1839873, 419997, 310248, 232},  {718292, 1622474, 404905, 298246, 223},
    {789298, 1482534, 389992, 286079, 212},  {842278, 1361814, 375322, 274218, 195},
    {931365, 1196932, 353947, 257792, 174},  {1048576, 1048576, 351277, 255515, 171},
    {1157311, 911980, 357227, 260033, 178},  {1305561, 769180, 345830, 251951, 167},
    {1517380, 622244, 337925, 246724, 158},  {1839383, 474954, 381538, 276693, 173},
};

constexpr double kUnit = 1.0 / 1048576.0;  // 2^-20

// Segment e (1..19) of the breakpoint list that holds kelvin.
int Segment(std::int32_t kelvin) {
  int n = 0;
  while (n < kBreakpoints && kWhiteBalanceBreakpoints[static_cast<std::size_t>(n)] >= kelvin) ++n;
  if (n == 0) return 1;
  if (n == kBreakpoints) return kBreakpoints - 1;
  return n;
}

double Mired(double kelvin) { return 1e6 / kelvin; }

// ------------------------------------------------------------ type 7 grid
//
// The grid is known at 30 entries: rows 0, 9, 15, 19 and 20 at the displayed
// tints -100, 0 and +100. The rest is filled so that every known entry stays
// exactly as given and the surface varies smoothly between them:
//  1. Along the temperature axis, at each known tint column, the rows between
//     the known rows 0, 9, 15 and 19 follow a monotone piecewise-cubic
//     Hermite interpolant (Fritsch-Butland tangents, no overshoot) of the
//     logarithm of the value over the row's mired (10^6 / K), the unit the
//     white-balance models interpolate in.
//  2. Along the tint axis, every row (20 included) is the quadratic in tint
//     through the logarithms of its three values at -100, 0 and +100.
// Working in logarithms keeps every gain positive; the known entries are
// then written back verbatim.

struct KnownRow {
  int row;
  float red[3];   // tint -100, 0, +100
  float blue[3];
};
constexpr KnownRow kKnown[] = {
    {0, {0.954497f, 0.531302f, 0.133809f}, {3.8188f, 2.93182f, 1.77781f}},
    {9, {1.00512f, 0.687723f, 0.391951f}, {2.62848f, 2.03489f, 1.63679f}},
    {15, {1.20927f, 1.0f, 0.837801f}, {1.51156f, 1.0f, 0.646979f}},
    {19, {1.51649f, 1.48575f, 2.06125f}, {1.04407f, 0.50837f, 0.169399f}},
    {20, {1.56205f, 1.57536f, 3.21774f}, {0.993658f, 0.459288f, 0.126208f}},
};

// Monotone cubic Hermite interpolation of (xs, ys) at x (xs ascending).
double Pchip(const double* xs, const double* ys, int n, double x) {
  double h[8], delta[8], d[8];
  for (int k = 0; k + 1 < n; ++k) {
    h[k] = xs[k + 1] - xs[k];
    delta[k] = (ys[k + 1] - ys[k]) / h[k];
  }
  for (int k = 1; k + 1 < n; ++k) {
    if (delta[k - 1] * delta[k] <= 0.0) {
      d[k] = 0.0;
    } else {
      const double w1 = 2.0 * h[k] + h[k - 1];
      const double w2 = h[k] + 2.0 * h[k - 1];
      d[k] = (w1 + w2) / (w1 / delta[k - 1] + w2 / delta[k]);
    }
  }
  auto endSlope = [](double h0, double h1, double d0, double d1) {
    double s = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
    if (s * d0 <= 0.0) {
      s = 0.0;
    } else if (d0 * d1 <= 0.0 && std::fabs(s) > 3.0 * std::fabs(d0)) {
      s = 3.0 * d0;
    }
    return s;
  };
  d[0] = endSlope(h[0], h[1], delta[0], delta[1]);
  d[n - 1] = endSlope(h[n - 2], h[n - 3], delta[n - 2], delta[n - 3]);

  int k = 0;
  while (k < n - 2 && x > xs[k + 1]) ++k;
  const double t = (x - xs[k]) / h[k];
  const double t2 = t * t;
  const double t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * ys[k] + (t3 - 2 * t2 + t) * h[k] * d[k] + (-2 * t3 + 3 * t2) * ys[k + 1] +
         (t3 - t2) * h[k] * d[k + 1];
}

using Plane = std::array<std::array<float, 21>, 21>;

void FillPlane(Plane& plane, bool blue) {
  // Logarithms at the three known columns, for every row.
  double logs[21][3] = {};
  constexpr int kRowKnots = 4;  // rows 0, 9, 15, 19 lie on the mired axis
  double xs[kRowKnots];
  double ys[3][kRowKnots];
  for (int k = 0; k < kRowKnots; ++k) {
    xs[k] = Mired(kWhiteBalanceBreakpoints[static_cast<std::size_t>(kKnown[k].row)]);
    for (int c = 0; c < 3; ++c) ys[c][k] = std::log(blue ? kKnown[k].blue[c] : kKnown[k].red[c]);
  }
  for (int r = 0; r < kBreakpoints; ++r) {
    const double x = Mired(kWhiteBalanceBreakpoints[static_cast<std::size_t>(r)]);
    for (int c = 0; c < 3; ++c) logs[r][c] = Pchip(xs, ys[c], kRowKnots, x);
  }
  for (int c = 0; c < 3; ++c) logs[20][c] = std::log(blue ? kKnown[4].blue[c] : kKnown[4].red[c]);

  for (int r = 0; r <= 20; ++r) {
    // Quadratic through (-1, a), (0, b), (+1, c) in units of 100 tint.
    const double a = logs[r][0];
    const double b = logs[r][1];
    const double c = logs[r][2];
    for (int j = 0; j <= 20; ++j) {
      const double s = (10.0 * j - 100.0) / 100.0;
      const double v = b + 0.5 * (c - a) * s + 0.5 * (a + c - 2.0 * b) * s * s;
      plane[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)] = static_cast<float>(std::exp(v));
    }
  }
  for (const KnownRow& k : kKnown) {
    auto& row = plane[static_cast<std::size_t>(k.row)];
    for (int c = 0; c < 3; ++c) row[static_cast<std::size_t>(c * 10)] = blue ? k.blue[c] : k.red[c];
  }
}

WhiteBalanceCoef Finite(WhiteBalanceCoef c) {
  if (!std::isfinite(c.red)) c.red = 1.0f;
  if (!std::isfinite(c.blue)) c.blue = 1.0f;
  return c;
}

}  // namespace

const WhiteBalanceGrid& GetWhiteBalanceGrid() {
  static const WhiteBalanceGrid grid = [] {
    WhiteBalanceGrid g{};
    FillPlane(g.red, false);
    FillPlane(g.blue, true);
    return g;
  }();
  return grid;
}

WhiteBalanceSetting ConvertWhiteBalance(std::int32_t kelvin, std::int32_t tint, std::int32_t fromKelvin,
                                        std::int32_t fromTint, std::int32_t toKelvin, std::int32_t toTint) {
  auto mired = [](std::int32_t k) {
    return static_cast<float>(1e6 / static_cast<double>(static_cast<float>(k)));
  };
  float x = mired(kelvin) - mired(fromKelvin);
  x = x + mired(toKelvin);
  // At least 1 mired (also for the NaN of two infinite terms).
  const double m = x >= 1.0f ? static_cast<double>(x) : 1.0;
  const std::int32_t k = static_cast<std::int32_t>(1e6 / m + 0.5);
  const std::int64_t t = static_cast<std::int64_t>(tint) - fromTint + toTint;
  const std::int32_t t32 = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(t, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  return {k, t32};
}

WhiteBalanceScale GetWhiteBalanceScale(std::int32_t camType) {
  switch (camType) {
    case WB_K90: return {1.003148962, 1.131931012, 1.035618804, 1.045038072};
    case WB_K70: return {0.984735262, 1.113746208, 1.018317941, 1.009077085};
    case WB_K50:
    case WB_RG810: return {1.197698056, 1.228948276, 1.318534339, 1.5514509};
    case WB_JT4: return {1.0, 1.024414063, 1.0, 1.005615234};
    default: return {1.0, 1.0, 1.0, 1.0};
  }
}

WhiteBalanceCoef GetCameraWhiteBalanceCoef(std::int32_t camType, std::int32_t kelvin, std::int32_t tint) {
  const int e = Segment(kelvin);
  const double g = (Mired(kelvin) - Mired(kWhiteBalanceBreakpoints[static_cast<std::size_t>(e - 1)])) /
                   (Mired(kWhiteBalanceBreakpoints[static_cast<std::size_t>(e)]) -
                    Mired(kWhiteBalanceBreakpoints[static_cast<std::size_t>(e - 1)]));
  auto lerp = [&](std::int32_t Row::*field) {
    const double lo = kTable[e - 1].*field;
    const double hi = kTable[e].*field;
    return lo + (hi - lo) * g;
  };
  const double a = lerp(tint >= 0 ? &Row::Tp : &Row::Tn) * kUnit * (-static_cast<double>(tint)) / 1000.0;
  const double r = lerp(&Row::R) * kUnit + a;
  const double b = 256.0 / lerp(&Row::Q) * a + lerp(&Row::B) * kUnit;
  const WhiteBalanceScale s = GetWhiteBalanceScale(camType);
  const double red = (r - 1.0) / (r > 1.0 ? s.s0 : s.s1) + 1.0;
  const double blue = (b - 1.0) / (b < 1.0 ? s.s2 : s.s3) + 1.0;
  return {static_cast<float>(red), static_cast<float>(blue)};
}

WhiteBalanceCoef GetGridWhiteBalanceCoef(std::int32_t kelvin, std::int32_t tint) {
  const WhiteBalanceGrid& grid = GetWhiteBalanceGrid();
  const int e = Segment(kelvin);
  auto miredF = [](double k) { return static_cast<float>(1e6 / k); };
  const float m0 = miredF(kWhiteBalanceBreakpoints[static_cast<std::size_t>(e - 1)]);
  const float m1 = miredF(kWhiteBalanceBreakpoints[static_cast<std::size_t>(e)]);
  const float gK = (miredF(kelvin) - m0) / (m1 - m0);

  // Column from the tint, held inside the grid; 64-bit so that no tint
  // overflows.
  std::int64_t j = (static_cast<std::int64_t>(tint) + 1000) / 100;
  j = std::clamp<std::int64_t>(j, 0, 19);
  const double gT = (static_cast<double>(tint) / 10.0 - (10.0 * static_cast<double>(j) - 100.0)) / 10.0;
  const float gTf = static_cast<float>(gT);

  auto value = [&](const Plane& p) {
    const auto& rowLo = p[static_cast<std::size_t>(e - 1)];
    const auto& rowHi = p[static_cast<std::size_t>(e)];
    const std::size_t c = static_cast<std::size_t>(j);
    const float lo = rowLo[c] + (rowLo[c + 1] - rowLo[c]) * gTf;
    const float hi = rowHi[c] + (rowHi[c + 1] - rowHi[c]) * gTf;
    return lo + (hi - lo) * gK;
  };
  return {value(grid.red), value(grid.blue)};
}

WhiteBalanceCoef GetPlanckWhiteBalanceCoef(std::int32_t kelvin, std::int32_t tint) {
  constexpr double hc = 1.986447461038579e-25;
  constexpr double k = 1.380658e-23;
  const double kT = static_cast<double>(kelvin) * k;
  auto E = [&](double lambda) { return std::exp(hc / (kT * lambda)); };
  const double a = (E(5.25e-7) - 1.0) * std::pow(5.25e-7, 5);
  const double r = a / ((E(6.75e-7) - 1.0) * std::pow(6.75e-7, 5));
  const double b = a / ((E(4.75e-7) - 1.0) * std::pow(4.75e-7, 5));
  const float u = static_cast<float>(static_cast<double>(tint) / 1000.0);
  const double m = (1.0 + 0.25 * u) / (1.0 - 0.25 * u);
  return {static_cast<float>(m * r), static_cast<float>(m * b)};
}

void WhiteBalanceModelCoef(std::int32_t camType, std::int32_t kelvin, std::int32_t tint, float* red, float* blue) {
  const WhiteBalanceCoef c = GetWhiteBalanceCoef(camType, kelvin, tint);
  if (red != nullptr) *red = c.red;
  if (blue != nullptr) *blue = c.blue;
}

WhiteBalanceCoef GetWhiteBalanceCoef(std::int32_t camType, std::int32_t kelvin, std::int32_t tint) {
  if (kelvin <= 0) return {1.0f, 1.0f};
  WhiteBalanceCoef c;
  if (camType == WB_QGAMUT) {
    c = GetGridWhiteBalanceCoef(kelvin, tint);
  } else if (camType == WB_QM23) {
    c = GetPlanckWhiteBalanceCoef(kelvin, tint);
  } else {
    c = GetCameraWhiteBalanceCoef(camType, kelvin, tint);
  }
  return c;
}

WhiteBalanceCoef CalcWhiteBalanceGain(std::int32_t camType, std::int32_t kelvin1, std::int32_t tint1,
                                      std::int32_t kelvin2, std::int32_t tint2) {
  if (kelvin1 <= 0 || kelvin2 <= 0) return {1.0f, 1.0f};
  const WhiteBalanceCoef c1 = GetWhiteBalanceCoef(camType, kelvin1, tint1);
  const WhiteBalanceCoef c2 = GetWhiteBalanceCoef(camType, kelvin2, tint2);
  return Finite({c1.red / c2.red, c1.blue / c2.blue});
}
