// The user-gamma curve class and its registration as a 1D LUT.
#include "RawdevTestSupport.h"

#include <fendrel/UserGamma.h>
#include "rawdev/UserGammaMath.h"

#include <cmath>
#include <fstream>
#include <sstream>

using namespace rawdev_test;
namespace fs = std::filesystem;

namespace {

using Conf = CUserGamma::UserGammaConf;
using Data = CUserGamma::UserGammaData;

// In these tests eotf 0 is the BT.709 output, 1 is HLG and 2 is Q-Log3. Modes 1 and 2 take display
// x values in stops, modes 0 and 3 in percent of linear.
Conf MakeConf(int mode, int eotf, int ootf = 0, bool drange26 = false) {
  Conf c;
  c.mode = mode;
  c.eotf = eotf;
  c.ootf = ootf;
  c.drange26 = drange26;
  return c;
}

// DataMode 1 makes setData take the knots as given instead of deriving them from gain, black,
// contrast and the zone offsets.
Data FreeKnots(std::vector<std::pair<double, double>> knots) {
  Data d;
  d.DataMode = 1;
  d.knots = std::move(knots);
  return d;
}

// A failed size check returns from this helper alone, which keeps the loop from reading past
// either list; the calling test runs on. A test that indexes knots itself needs its own size
// assertion.
void ExpectKnots(const CUserGamma& g, const std::vector<std::pair<double, double>>& expected, double tol = 1e-12) {
  const auto& k = g.getKnots();
  ASSERT_EQ(k.size(), expected.size());
  for (std::size_t i = 0; i < k.size(); ++i) {
    EXPECT_NEAR(k[i].first, expected[i].first, tol) << "knot " << i;
    EXPECT_NEAR(k[i].second, expected[i].second, tol) << "knot " << i;
  }
}

// A stop value s sits at position (s + 6) / 12, so -4 stops gives 1/6 and +3 gives 0.75. The +7
// knot would land at 13/12, beyond the end, which is why it is slid back.
TEST(UserGamma, IdentityParametersGiveIdentityKnots) {
  CUserGamma g;
  g.setMode(MakeConf(2, 2));
  ASSERT_TRUE(g.setData(Data{}));
  // -6, -4, -2, 0, +3 stops on the identity; the +7 knot slid back to (1, 1).
  ExpectKnots(g, {{0, 0}, {1.0 / 6, 1.0 / 6}, {1.0 / 3, 1.0 / 3}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}});
  for (const auto& [x, y] : g.getKnots()) EXPECT_NEAR(g.getVal(x), y, 1e-12);
  // 0.6 lies between the knots at 0.5 and 0.75, so this checks the interpolation and not just the
  // stored points.
  EXPECT_NEAR(g.getVal(0.6), 0.6, 1e-12);

  // BT.709 output: no +3 stop knot.
  g.setMode(MakeConf(2, 0));
  ASSERT_TRUE(g.setData(Data{}));
  ExpectKnots(g, {{0, 0}, {1.0 / 6, 1.0 / 6}, {1.0 / 3, 1.0 / 3}, {0.5, 0.5}, {1, 1}});
}

TEST(UserGamma, GainMovesTheKnots) {
  CUserGamma g;
  g.setMode(MakeConf(2, 2));
  Data d;
  d.gain = 6.0f;
  ASSERT_TRUE(g.setData(d));
  const double u = 6.0 * 0.16609640474;  // 6 dB in stops
  const auto& k = g.getKnots();
  ASSERT_EQ(k.size(), 6u);
  EXPECT_NEAR(k[0].second, 0.0, 1e-12);
  EXPECT_NEAR(k[1].second, 1.0 / 6 + 0.9028286626149816 / 12, 1e-12);  // P1(6)
  EXPECT_NEAR(k[2].second, 1.0 / 3 + 0.9936428040878156 / 12, 1e-12);  // P2(6)
  EXPECT_NEAR(k[3].first, 0.5, 1e-12);
  EXPECT_NEAR(k[3].second, 0.5 + u / 12, 1e-12);
  EXPECT_NEAR(k[4].first, 0.75 - u / 24, 1e-12);
  EXPECT_NEAR(k[4].second, 0.75 + u / 24, 1e-12);

  // Zone offsets move one knot each up by offset / 240; contrast moves the
  // knots diagonally by (0, -0.02, -0.02, 0, 0.1, 0.16) c / 12.
  Data zones;
  zones.dark = 24.0f;
  zones.shadow = -12.0f;
  zones.gray = 6.0f;
  zones.hilight = 48.0f;
  // Each setData starts again from the data it is given: the 6 dB gain set above has no part in
  // these expected knots. The slope of 0.4 comes from the unmoved +7 knot at (13/12, 13/12):
  // (13/12 - 0.95) / (13/12 - 0.75).
  ASSERT_TRUE(g.setData(zones));
  // The +7 stop knot slides back along the segment from (0.75, 0.95), of
  // slope 0.4, first to x = 1 (y = 1.05), then to y = 1 (x = 0.875).
  ExpectKnots(g, {{0, 0}, {1.0 / 6, 1.0 / 6 + 0.1}, {1.0 / 3, 1.0 / 3 - 0.05}, {0.5, 0.525}, {0.75, 0.95}, {0.875, 1}});
  Data contrast;
  contrast.contrast = 5.0f;
  ASSERT_TRUE(g.setData(contrast));
  const auto& c = g.getKnots();
  // The coefficient is added to y and subtracted from x. For contrast 5 the -4 stop knot gets
  // -0.02 * 5 = -0.1, so it moves right and down, while the +3 knot gets +0.5 and moves left and
  // up. The 0-stop knot has coefficient 0 and is the pivot.
  EXPECT_NEAR(c[1].first, 1.0 / 6 + 0.1 / 12, 1e-12);
  EXPECT_NEAR(c[1].second, 1.0 / 6 - 0.1 / 12, 1e-12);
  EXPECT_NEAR(c[3].first, 0.5, 1e-12);
  EXPECT_NEAR(c[4].first, 0.75 - 0.5 / 12, 1e-12);
  EXPECT_NEAR(c[4].second, 0.75 + 0.5 / 12, 1e-12);
}

TEST(UserGamma, BlackSignDecidesTheDirection) {
  for (float black : {5.0f, -5.0f}) {
    CUserGamma g;
    g.setMode(MakeConf(2, 2));
    Data d;
    d.black = black;
    ASSERT_TRUE(g.setData(d));
    const auto& k = g.getKnots();
    if (black > 0) {
      EXPECT_LT(k[1].first, 1.0 / 6);
      EXPECT_GT(k[1].second, 1.0 / 6);
    } else {
      EXPECT_GT(k[1].first, 1.0 / 6);
      EXPECT_LT(k[1].second, 1.0 / 6);
    }
    // The knots must stay in strict x order for the curve to have one value at each x, even when
    // black pushes the dark knots sideways.
    for (std::size_t i = 1; i < k.size(); ++i) EXPECT_GT(k[i].first, k[i - 1].first);
    for (const auto& kn : k) EXPECT_GE(kn.second, 0.0);
  }
}

TEST(UserGamma, HighlightClipEndsFlatWithAShoulder) {
  // Peak 100 %: crossing at 0.69, far from the end: rounded shoulder.
  CUserGamma g;
  g.setMode(MakeConf(2, 2));
  Data d;
  d.highlightClip = true;
  d.peak = 100;
  ASSERT_TRUE(g.setData(d));
  // O is the height of the clip level on the stop scale, the ceiling for every sample checked
  // below.
  const double O = user_gamma::StopFromLinear(1.0);  // 100 % through a type-0 display transform
  const auto& k = g.getKnots();
  ASSERT_EQ(k.size(), 7u);
  EXPECT_NEAR(k.back().first, 1.0, 1e-12);
  EXPECT_NEAR(k.back().second, O, 1e-12);
  EXPECT_LT(k[4].second, O);
  EXPECT_LT(k[5].second, O);
  double last = -1.0;
  // Knots that are in order don't prove that the curve between them is, since a spline can
  // overshoot. The sweep therefore samples 1001 points and requires that none falls below the one
  // before or rises above O, within rounding.
  for (int i = 0; i <= 1000; ++i) {
    const double v = g.getVal(i / 1000.0);
    ASSERT_GE(v, last - 1e-12) << i;
    ASSERT_LE(v, O + 1e-9) << i;
    last = v;
  }
  EXPECT_NEAR(g.getVal(1.0), O, 1e-12);

  // Peak 1200 %: the crossing lies within the shoulder size of the end.
  d.peak = 1200;
  ASSERT_TRUE(g.setData(d));
  // One knot fewer than at peak 100, because there is no room left for the rounded shoulder before
  // the end.
  ASSERT_EQ(g.getKnots().size(), 6u);
  EXPECT_NEAR(g.getKnots().back().first, 1.0, 1e-12);
  EXPECT_GT(g.getKnots().back().second, 0.94);
}

TEST(UserGamma, ExtendedRangeAddsAndDropsTheEndKnot) {
  CUserGamma g;
  g.setMode(MakeConf(2, 2));
  ASSERT_TRUE(g.setData(Data{}));
  // setMode is called here without a new setData, so it has to rework the knots the curve already
  // holds. Switching the range on adds a seventh knot, and switching it off must give back the
  // same six.
  g.setMode(MakeConf(2, 2, 0, true));
  const double kMax = user_gamma::StopFromLinear(26.218951612903226);
  ASSERT_EQ(g.getKnots().size(), 7u);
  EXPECT_NEAR(g.getKnots().back().first, 1.08 / kMax, 1e-12);
  EXPECT_NEAR(g.getKnots().back().second, 1.08 / kMax, 1e-12);  // continues the last segment
  g.setMode(MakeConf(2, 2, 0, false));
  ExpectKnots(g, {{0, 0}, {1.0 / 6, 1.0 / 6}, {1.0 / 3, 1.0 / 3}, {0.5, 0.5}, {0.75, 0.75}, {1, 1}});
}

TEST(UserGamma, FreeKnotsSplineAndRanges) {
  CUserGamma g;
  g.setMode(MakeConf(2, 0));
  ASSERT_TRUE(g.setData(FreeKnots({{0, 0}, {1, 1}})));
  EXPECT_NEAR(g.getVal(0.5), 0.5, 1e-12);

  ASSERT_TRUE(g.setData(FreeKnots({{0, 0}, {0.4, 0.6}, {1, 1}})));
  // The range keeps a dragged knot 0.01 away from its neighbours so that the x order holds. The
  // knot at 0.4 may move between 0 + 0.01 and 1 - 0.01; the first knot may go from 0 up to 0.4 -
  // 0.01 = 0.39. An index outside the list gives an empty range at 0.
  const auto mid = g.getXRange(1);
  EXPECT_NEAR(mid.first, 0.01, 1e-12);
  EXPECT_NEAR(mid.second, 0.99, 1e-12);
  const auto first = g.getXRange(0);
  EXPECT_NEAR(first.first, 0.0, 1e-12);
  EXPECT_NEAR(first.second, 0.39, 1e-12);
  EXPECT_EQ(g.getXRange(3), std::make_pair(0.0, 0.0));
  EXPECT_EQ(g.getXRange(-1), std::make_pair(0.0, 0.0));
}

TEST(UserGamma, RefusesMoreKnotsThanItsTablesHold) {
  CUserGamma g;
  g.setMode(MakeConf(2, 0));
  ASSERT_TRUE(g.setData(FreeKnots({{0, 0}, {0.5, 0.4}, {1, 1}})));
  std::vector<std::pair<double, double>> many;
  for (int i = 0; i < 200; ++i) many.emplace_back(i / 199.0, i / 199.0);
  // A refused setData must leave both the knots and the evaluated curve as they were, which the
  // next two checks confirm.
  EXPECT_FALSE(g.setData(FreeKnots(many)));
  ExpectKnots(g, {{0, 0}, {0.5, 0.4}, {1, 1}});
  EXPECT_NEAR(g.getVal(0.5), 0.4, 1e-12);

  many.resize(CUserGamma::kMaxKnots);
  // The divisor 126 is kMaxKnots - 1, so the last knot lands exactly on (1, 1). It has to change
  // together with kMaxKnots, as does the 127 expected below.
  for (int i = 0; i < CUserGamma::kMaxKnots; ++i) many[static_cast<std::size_t>(i)] = {i / 126.0, i / 126.0};
  EXPECT_TRUE(g.setData(FreeKnots(many)));
  EXPECT_EQ(g.getKnots().size(), 127u);
  EXPECT_NEAR(g.getVal(0.3), 0.3, 1e-12);
  // Extending the range of a full curve has no room for the extra knot.
  g.setMode(MakeConf(2, 0, 0, true));
  EXPECT_EQ(g.getKnots().size(), 127u);

  Manager().resetDefault();
  many.resize(200, {1.0, 1.0});
  // The knot limit also holds on the registration path, and a refusal there must not leave an
  // entry under the name.
  EXPECT_EQ(Manager().addUserGamma(L"TooMany", MakeConf(0, 0), FreeKnots(many)), corvel::rc::FAIL);
  EXPECT_FALSE(Registered(L"TooMany"));
}

TEST(UserGamma, AxesAreOrderedAndFinite) {
  CUserGamma g;
  g.setMode(MakeConf(2, 2));
  g.setData(Data{});
  const auto x = g.getXaxis(1);  // stops, step 1, labels every 2
  // Stops -6 to 6 in steps of 1 give 13 ticks. Ticks between labels stay in the list with an empty
  // label, so index 6 is stop 0.
  ASSERT_EQ(x.size(), 13u);
  EXPECT_EQ(x.front().label, "-6");
  EXPECT_EQ(x[1].label, "");
  EXPECT_EQ(x[6].label, "0");
  EXPECT_EQ(x.back().label, "6");

  g.setMode(MakeConf(0, 0));
  const auto lin = g.getXaxis(0);  // percent of linear, step 200, labels every 400
  // Ticks at 0, 200, ... 1200 percent make 7; index 2 is 400 and labelled, index 3 is 600 and
  // blank.
  ASSERT_EQ(lin.size(), 7u);
  EXPECT_EQ(lin[2].label, "400");
  EXPECT_EQ(lin[3].label, "");
  const auto y1 = g.getY1axis(1);
  ASSERT_EQ(y1.size(), 12u);
  EXPECT_EQ(y1.back().label, "109");
  EXPECT_FLOAT_EQ(y1.back().pos, 1.0f);

  for (int mode = 0; mode < 4; ++mode)
    for (int eotf = 0; eotf < 4; ++eotf)
      for (int zoom : {-3, 0, 1, 2, 5, 9}) {
        g.setMode(MakeConf(mode, eotf, 3));
        g.setData(Data{});
        // The braced list holds its own copies of the three axes, so they stay valid for the whole
        // loop.
        for (const auto& axis : {g.getXaxis(zoom), g.getY1axis(zoom), g.getY2axis(zoom)}) {
          ASSERT_FALSE(axis.empty());
          ASSERT_LE(axis.size(), 1401u);
          for (std::size_t i = 0; i < axis.size(); ++i) {
            // Finiteness is asserted ahead of the order check because a NaN position would fail
            // any comparison and hide the real cause.
            ASSERT_TRUE(std::isfinite(axis[i].pos)) << mode << eotf << zoom;
            if (i > 0) {
              ASSERT_GT(axis[i].pos, axis[i - 1].pos) << mode << eotf << zoom << " " << i;
            }
          }
        }
      }
}

TEST(UserGamma, DisplayAndKnotUnitsRoundTrip) {
  for (int mode = 0; mode < 4; ++mode) {
    CUserGamma g;
    g.setMode(MakeConf(mode, 2, 3));
    g.setData(Data{});
    // The x values have to suit the mode: -2 and 1.5 are stops, 20 and 400 are percent. Converting
    // there and back shows a mismatch between the two functions, but an error common to both would
    // cancel out.
    CUserGamma::Knots disp = {{mode == 1 || mode == 2 ? -2.0 : 20.0, 35.0}, {mode == 1 || mode == 2 ? 1.5 : 400.0, 80.0}};
    CUserGamma::Knots pos = g.knotsDispToPos(disp, false);
    const CUserGamma::Knots back = g.knotsPosToDisp(pos, false);
    for (std::size_t i = 0; i < disp.size(); ++i) {
      EXPECT_NEAR(back[i].first, disp[i].first, 1e-6) << mode;
      EXPECT_NEAR(back[i].second, disp[i].second, 1e-6) << mode;
    }
  }
}

// ------------------------------------------------------- .cube import

std::string IdentityCube(int n, int extra = 0) {
  std::ostringstream s;
  // Nine significant digits are enough to carry a float through text unchanged; the stream's
  // default of six would round it.
  s.precision(9);
  s << "LUT_3D_SIZE " << n << "\n";
  // The header still announces n, so a nonzero extra makes the row count disagree with it:
  // IdentityCube(3, -1) writes 26 rows where 27 are due.
  const long total = static_cast<long>(n) * n * n + extra;
  for (long c = 0; c < total; ++c) {
    // Size 1 would divide by zero, so it uses 1 and writes the single row 0 0 0.
    const double d = n > 1 ? n - 1.0 : 1.0;
    // Red runs fastest, then green, then blue. Grey entry i is therefore row i * (1 + n + n * n);
    // for n = 33, entry 1 is row 1123 and holds 1/32 three times.
    s << (c % n) / d << " " << ((c / n) % n) / d << " " << ((c / n / n) % n) / d << "\n";
  }
  return s.str();
}

TEST(UserGamma, CubeGreyAxisBecomesKnots) {
  Manager().resetDefault();
  const auto unQLog3 = Lut(L"Un-Q-Log3");
  ASSERT_TRUE(unQLog3);
  testsupport::TempDir dir;
  const fs::path p = dir / "Grey.CUBE";
  testsupport::WriteFile(p, IdentityCube(33));

  for (bool thin : {false, true}) {
    CUserGamma g;
    g.setMode(MakeConf(0, 0));
    Data out;
    ASSERT_EQ(g.load3DLUTasUserGamma(W(p.string()), &out, MakeConf(0, 0), thin), 0);
    EXPECT_EQ(out.DataMode, 1);
    const auto& k = out.knots;
    ASSERT_GE(k.size(), 5u);
    // Grey entry i is read as Q-Log3 code i / 32: its linear value (times
    // the 0.9 reflectance factor) is the built-in decoder at entry 2048 i.
    const std::size_t step = thin ? 2 : 1;
    // The last knot is left out because it is the end point placed at x = 1, not a plain grey
    // entry; it is checked after the loop.
    for (std::size_t j = 0; j + 1 < k.size(); ++j) {
      // Thinning takes every second grey entry, so j = 1 stands for entry 4 in the full import and
      // entry 5 in the thinned one.
      const int i = 3 + static_cast<int>(j * step);  // code 95.9: the first above black
      EXPECT_NEAR(k[j].first * 13.109475806451613 * 0.9, unQLog3->data()[2048 * i], 2e-6) << j;
      EXPECT_NEAR(k[j].second, i / 32.0 / 1.0947488584474885, 1e-6) << j;
      if (j > 0) {
        EXPECT_GT(k[j].first, k[j - 1].first);
      }
    }
    EXPECT_EQ(k.back().first, 1.0);
    EXPECT_GT(k.back().second, k[k.size() - 2].second);
    EXPECT_TRUE(g.setData(out));
  }
}

TEST(UserGamma, CubeImportRefusals) {
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"Edge1.cube", IdentityCube(1)},
      {"Big.cube", "LUT_3D_SIZE 67\n0 0 0\n"},
      {"Short.cube", IdentityCube(3, -1)},
      {"Long.cube", IdentityCube(3, 1)},
      {"NoSize.cube", "0 0 0\n1 1 1\n"},
      {"Dark.cube", "LUT_3D_SIZE 2\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n"},
      {"Grey.txt", IdentityCube(3)},
  };
  CUserGamma g;
  g.setMode(MakeConf(0, 0));
  for (const Case& c : cases) {
    const fs::path p = dir / c.name;
    testsupport::WriteFile(p, c.text);
    // The output starts with recognisable contents, so the checks below can tell that a refused
    // import has written nothing to it. Grey.txt holds a well-formed cube and is refused for its
    // extension alone.
    Data out = FreeKnots({{0.25, 0.5}});
    out.DataMode = 7;
    EXPECT_EQ(g.load3DLUTasUserGamma(W(p.string()), &out, MakeConf(0, 0), false), -1) << c.name;
    EXPECT_EQ(out.DataMode, 7) << c.name;
    ASSERT_EQ(out.knots.size(), 1u) << c.name;
  }
  Data out;
  EXPECT_EQ(g.load3DLUTasUserGamma(W((dir / "none.cube").string()), &out, MakeConf(0, 0), false), -1);
  EXPECT_EQ(g.load3DLUTasUserGamma(W((dir / "Edge1.cube").string()), nullptr, MakeConf(0, 0), false), -1);
}

// ------------------------------------------------------- registration

TEST(UserGamma, RegisteredCurvesMatchTheBuiltInOutputCurves) {
  Manager().resetDefault();
  // The identity tone curve with a BT.709 output and the matching display
  // transform is the built-in Rec.709 curve.
  ASSERT_EQ(Manager().addUserGamma(L"U709", MakeConf(1, 0, 0), Data{}), 0);
  const auto u709 = Lut(L"U709");
  const auto rec = Lut(L"REC709");
  ASSERT_TRUE(u709);
  EXPECT_EQ(u709->kind(), 2);
  // The step of 7 shares no factor with the table size, so the samples don't fall on a regular
  // power-of-two grid.
  for (int i = 0; i < 65536; i += 7) ASSERT_NEAR(u709->data()[i], rec->data()[i], 2e-6) << i;
  // The limits are linear values times the 0.9 reflectance factor: -256 / 2480 * 0.9 = -0.0929 at
  // the bottom and 13.1095 * 0.9 = 11.7985 at the top.
  EXPECT_FLOAT_EQ(Manager().getLutMin(L"U709"), -0.09290323f);
  EXPECT_FLOAT_EQ(Manager().getLutMax(L"U709"), 11.798529f);
  std::int32_t type = -1;
  EXPECT_EQ(Manager().getLutType(L"U709", &type), 0);
  EXPECT_EQ(type, 0);

  // Q-Log3 in legal range with its own display transform: the built-in
  // Q-Log3 curve, whose camera scale is a quarter of this one.
  ASSERT_EQ(Manager().addUserGamma(L"UQLog3", MakeConf(2, 2, 3), Data{}), 0);
  const auto uq = Lut(L"UQLog3");
  const auto q = Lut(L"Q-Log3");
  ASSERT_TRUE(uq);
  // The user curve has four entries for each one of the built-in table, so entry j there matches
  // entry 4 * j here.
  for (int j = 0; j < 16384; j += 3) ASSERT_NEAR(uq->data()[4 * j], q->data()[j], 2e-6) << j;
  EXPECT_EQ(Manager().getLutType(L"UQLog3", &type), 0);
  EXPECT_EQ(type, 1);

  // HLG output and the extended range.
  ASSERT_EQ(Manager().addUserGamma(L"UHlg", MakeConf(0, 1, 0, true), Data{}), 0);
  EXPECT_EQ(Manager().getLutType(L"UHlg", &type), 0);
  // The LUT type is not the eotf number: eotf 2 registers as type 1, and eotf 1 as type 2.
  EXPECT_EQ(type, 2);
  // With the extended range the top is 23.69, about twice the 11.80 of the normal range.
  EXPECT_FLOAT_EQ(Manager().getLutMax(L"UHlg"), static_cast<float>((65535.0 - 256.0) / 2480.0 * 0.9));
  for (int i = 0; i < 65536; ++i) ASSERT_TRUE(std::isfinite(Lut(L"UHlg")->data()[i])) << i;

  // Registering again replaces the curve whole; a 3D LUT's name is refused.
  const auto before = Lut(L"U709");
  Data brighter;
  brighter.gain = 6.0f;
  ASSERT_EQ(Manager().addUserGamma(L"U709", MakeConf(1, 0, 0), brighter), 0);
  EXPECT_GT(Lut(L"U709")->data()[5472], before->data()[5472]);
  EXPECT_FLOAT_EQ(before->data()[5472], rec->data()[5472]);
  // A cube of edge 2 has 8 entries, stored here with 4 floats each.
  const std::vector<float> cube(8 * 4, 0.0f);
  Manager().addLut(CLutManager::Table::Lut, L"C3", cube.data(), 2, 4, 0);
  EXPECT_EQ(Manager().addUserGamma(L"C3", MakeConf(1, 0, 0), Data{}), corvel::rc::FAIL);
}

}  // namespace
