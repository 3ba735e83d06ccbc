// The parametric gamma: point list and table against the reference, the
// parameter ranges and live clamps, and the change history.
#include "Ce2Curve.h"
#include "GammaData.h"
#include "Reference.h"
#include "WexGammaData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Gamma = std::shared_ptr<WexGammaData>;

// These values are in percent, as the creators and slots take them, while the curve stores
// fractions: dRange 800 becomes 8.0 and white 109 becomes 1.09. initialGain, base and smoothing
// are not scaled.
struct WexCase {
  const char* label;
  int type;  // WexCurveType
  double dRange, white, gray, black, initialGain, base;
  int smoothing;
};

// The default gamma first (what newWexGamma makes).
const WexCase kWexCases[] = {
    {"default", WexCurveMarvix, 800, 109, 22.38929, 0, 5, 1, 2},
    {"power with black", WexCurvePower, 600, 100, 25, 2, 4, 2, 1},
    {"log with black", WexCurveLog, 800, 109, 40, 1.5, 3, 1, 3},
    {"Marvix wide, full black", WexCurveMarvix, 999.99, 105, 20, 5, 9, 1, 0},
    {"power, knee 2", WexCurvePower, 400, 109, 30, 0, 1.5, 1, 2},
};

// The strings are the type names the reference request uses; anything other than power and log
// counts as Marvix.
const char* typeName(int type) { return type == WexCurvePower ? "power" : (type == WexCurveLog ? "log" : "marvix"); }

// Gray comes before black in the argument order. Both are plain percentages, so swapping them
// would still compile.
Gamma makeGamma(const WexCase& c) {
  return WexGammaData::wexGammaFromParameters(QString::fromLatin1(c.label), c.type, c.dRange, c.white, c.gray, c.black,
                                              c.initialGain, c.base, c.smoothing);
}

// Rejects NaN as well as both infinities. An empty list passes, so a test that needs points must
// check for them separately.
bool allFinite(const WexGammaData::PointList& points) {
  return std::all_of(points.cbegin(), points.cend(),
                     [](const auto& p) { return std::isfinite(p.first) && std::isfinite(p.second); });
}

bool allFinite(const std::vector<float>& table) {
  return std::all_of(table.cbegin(), table.cend(), [](float v) { return std::isfinite(v); });
}

// Takes each gamma through the whole chain: parameters to curve samples, samples to the point
// list, the list to the table, and finally the conversion to a GammaData with knots.
TEST(WexGammaReference, PointsTableAndKnotsMatchTheReference) {
  QJsonArray cases;
  for (const WexCase& c : kWexCases) {
    cases.append(QJsonObject{{"op", "wex"},
                             {"type", typeName(c.type)},
                             {"dRange", c.dRange},
                             {"white", c.white},
                             {"gray", c.gray},
                             {"black", c.black},
                             {"initialGain", c.initialGain},
                             {"base", c.base},
                             {"smoothing", c.smoothing}});
  }
  GAMMA_REFERENCE(answer, cases);

  for (std::size_t n = 0; n < std::size(kWexCases); ++n) {
    const WexCase& c = kWexCases[n];
    const QJsonObject ref = answer.results.at(static_cast<qsizetype>(n)).toObject();
    // The first case comes from newWexGamma instead of its parameters, which ties the built-in
    // defaults to the numbers in the table above.
    const Gamma gamma = n == 0 ? WexGammaData::newWexGamma("default") : makeGamma(c);
    ASSERT_TRUE(gamma) << c.label;
    // The table is computed from the point list, so the points have to be rebuilt first.
    gamma->rebuildPoints();
    gamma->buildTable();

    EXPECT_EQ(gamma->curvePoints().size(), 402) << c.label;
    const auto refPoints = gamma_test::pairsOf(ref.value("points"));
    // An ASSERT, because the loop below indexes both lists by the reference's length.
    ASSERT_EQ(static_cast<std::size_t>(gamma->points().size()), refPoints.size()) << c.label;
    for (std::size_t i = 0; i < refPoints.size(); ++i) {
      const auto& p = gamma->points()[static_cast<qsizetype>(i)];
      ASSERT_NEAR(p.first, refPoints[i].first, 1e-9) << c.label << " point " << i;
      ASSERT_NEAR(p.second, refPoints[i].second, 1e-9) << c.label << " point " << i;
    }
    EXPECT_EQ(gamma->points().front().first, -8.0) << c.label;

    const QJsonArray levels = ref.value("levels").toArray();
    ASSERT_EQ(levels.size(), WexGammaData::kTableSize) << c.label;
    int mismatches = 0;
    int firstMismatch = -1;
    for (int i = 0; i < WexGammaData::kTableSize; ++i) {
      if (std::lround(static_cast<double>(gamma->table()[static_cast<std::size_t>(i)]) * 65535.0) !=
          levels.at(i).toInteger()) {
        // Keeps the first differing entry, which tells in the message where on the input axis the
        // tables part.
        if (mismatches++ == 0) firstMismatch = i;
      }
    }
    EXPECT_EQ(mismatches, 0) << c.label << ", first at entry " << firstMismatch;

    const auto refKnots = gamma_test::pairsOf(ref.value("knots"));
    const std::shared_ptr<GammaData> classic = gamma->toGammaData();
    const auto& knots = classic->params().knots;
    ASSERT_EQ(knots.size(), refKnots.size()) << c.label;
    for (std::size_t i = 0; i < knots.size(); ++i) {
      EXPECT_NEAR(knots[i].first, refKnots[i].first, 1e-12) << c.label << " knot " << i;
      EXPECT_NEAR(knots[i].second, refKnots[i].second, 1e-9) << c.label << " knot " << i;
    }
  }
}

TEST(WexGammaData, NewGammaHasTheDocumentedDefaults) {
  const Gamma gamma = WexGammaData::newWexGamma("G");
  EXPECT_EQ(gamma->curveType(), WexCurveMarvix);
  const auto* curve = dynamic_cast<const wex::MarvixCurve<double>*>(gamma->curve().get());
  ASSERT_NE(curve, nullptr);
  // The default case asks for a gray of 22.38929 %, but the coefficient 0.1 decides the output at
  // 20 % input, and the gray point moves there.
  EXPECT_DOUBLE_EQ(100 * curve->grayPoint.second, 23.68673068565429);
  EXPECT_EQ(curve->coefficient(), 0.1);
  EXPECT_EQ(gamma->initialGain(), 5);
  EXPECT_EQ(gamma->smoothing(), 2);
  // The D-range of 800 % plus the 8 % shown below zero.
  EXPECT_EQ(gamma->viewWidth(), 808);
  EXPECT_TRUE(gamma->isParametric());
  EXPECT_TRUE(gamma->canEditFree());
  EXPECT_FALSE(gamma->canEditParametric());
  EXPECT_FALSE(gamma->canUndo());
  EXPECT_FALSE(gamma->canRedo());
  EXPECT_FALSE(gamma->blackClipOff());
  EXPECT_TRUE(gamma->cameraBlack0());
  // The table is built on demand, from the points.
  gamma->buildTable();
  // No points exist before rebuildPoints(), so the entry is still 0. With points it would be far
  // from black: code 30000 is about 594.5 % input.
  EXPECT_EQ(gamma->table()[30000], 0.0f);
  gamma->rebuildPoints();
  gamma->buildTable();
  EXPECT_EQ(gamma->table()[512], 0.0f);  // input 0 %, output 0 %
  EXPECT_GT(gamma->table()[65535], 1.0f);
  // The engine learns the table's input range: 0.9 times the inputs of the
  // first and last entries.
  EXPECT_EQ(WexGammaData::kTableInputMin, static_cast<float>(0.9 * -10.32258064516129 / 100));
  EXPECT_EQ(WexGammaData::kTableInputMax, static_cast<float>(0.9 * (65535.0 - 512) / 4960));
}

// Counts pointsChanged() of a gamma.
struct SignalCounter {
  // The lambdas keep this object's address, so the counter must not be copied or moved, and must
  // live as long as the gamma can still emit.
  explicit SignalCounter(WexGammaData& g) {
    QObject::connect(&g, &WexGammaData::pointsChanged, [this] { ++points; });
    QObject::connect(&g, &WexGammaData::undoRedoStateChanged, [this] { ++history; });
  }
  int points = 0;
  int history = 0;
};

// The gamma must hold a parametric curve: a point-list curve makes the cast throw std::bad_cast.
// The reference points into the gamma's current curve, so call this again after a change of curve
// type.
const wex::ParametericCurve<double>& curveOf(const Gamma& g) {
  return dynamic_cast<const wex::ParametericCurve<double>&>(*g->curve());
}

enum class Read { DRange, White, Black, Gray, InitialGain };

// Curve values come back as fractions although the slots take percent. The initial gain has the
// same scale on both sides.
double read(const Gamma& g, Read what) {
  switch (what) {
    case Read::DRange:
      return curveOf(g).dRange;
    case Read::White:
      return curveOf(g).whiteLimit;
    case Read::Black:
      return curveOf(g).blackPoint.second;
    case Read::Gray:
      return curveOf(g).grayPoint.second;
    case Read::InitialGain:
      return g->initialGain();
  }
  return 0;
}

TEST(WexGammaData, ParameterRangesAcceptAndRefuse) {
  using Slot = void (WexGammaData::*)(wex::T, bool);
  struct Case {
    const char* what;
    Slot slot;
    double value;
    // True records the change in the history; false is a live change, as during a drag.
    bool commit;
    Read read;
    double expected;  // after the change; the start is D 8, white 1, black 0, gray 0.3, initial gain 4
  };
  const double nan = std::nan("");
  // A refused value leaves the starting one in place. Live changes are not uniform: D-range and
  // white are refused outside their ranges, while live black 7 stops at 5 % and live initial gain
  // 12 stops at 9. For the initial gain, a live -2 also gives 9 and a live 0 changes nothing. Gray
  // must lie strictly between black and white, so 100 is refused when white is 100.
  const Case cases[] = {
      {"D-range 100", &WexGammaData::dRangeChanged, 100, false, Read::DRange, 1.0},
      {"D-range 999.99", &WexGammaData::dRangeChanged, 999.99, false, Read::DRange, 9.9999},
      {"D-range 99.99", &WexGammaData::dRangeChanged, 99.99, false, Read::DRange, 8.0},
      {"D-range 1000", &WexGammaData::dRangeChanged, 1000, false, Read::DRange, 8.0},
      {"white 109", &WexGammaData::whiteLimitChanged, 109, false, Read::White, 1.09},
      {"white 109.1", &WexGammaData::whiteLimitChanged, 109.1, false, Read::White, 1.0},
      {"white -1", &WexGammaData::whiteLimitChanged, -1, false, Read::White, 1.0},
      {"black 5", &WexGammaData::blackChanged, 5, true, Read::Black, 0.05},
      {"black 5.1", &WexGammaData::blackChanged, 5.1, true, Read::Black, 0.0},
      {"live black -1", &WexGammaData::blackChanged, -1, false, Read::Black, 0.0},
      {"live black 7", &WexGammaData::blackChanged, 7, false, Read::Black, 0.05},
      {"live initial gain 0.5", &WexGammaData::initialGainChanged, 0.5, false, Read::InitialGain, 1},
      {"live initial gain 12", &WexGammaData::initialGainChanged, 12, false, Read::InitialGain, 9},
      {"live initial gain -2", &WexGammaData::initialGainChanged, -2, false, Read::InitialGain, 9},
      {"live initial gain 0", &WexGammaData::initialGainChanged, 0, false, Read::InitialGain, 4},
      {"committed initial gain 12", &WexGammaData::initialGainChanged, 12, true, Read::InitialGain, 4},
      {"gray below black", &WexGammaData::grayChanged, -1, true, Read::Gray, 0.3},
      {"gray at white", &WexGammaData::grayChanged, 100, true, Read::Gray, 0.3},
      {"gray not a number", &WexGammaData::grayChanged, nan, true, Read::Gray, 0.3},
      {"live black not a number", &WexGammaData::blackChanged, nan, false, Read::Black, 0.0},
  };
  for (const Case& c : cases) {
    // A new gamma for each case, so that the expected value of a refusal is the known start and
    // not what an earlier case left behind.
    const Gamma gamma = WexGammaData::wexGammaFromParameters("P", WexCurvePower, 800, 100, 30, 0, 4, 1, 2);
    gamma->rebuildPoints();
    // Connected after rebuildPoints(), so that signals from the preparation are not counted as the
    // slot's own.
    SignalCounter counter(*gamma);
    ((*gamma).*c.slot)(c.value, c.commit);
    EXPECT_NEAR(read(gamma, c.read), c.expected, 1e-12) << c.what;
    // Holds for refused values too: a view may still show the number the user entered and has to
    // go back to the real one.
    EXPECT_GE(counter.points, 1) << c.what << ": views are told to reread";
  }
}

TEST(WexGammaData, CommittedValuesAreRecordedEvenWhenRefused) {
  const Gamma gamma = WexGammaData::newWexGamma("G");
  SignalCounter counter(*gamma);
  // 12 lies outside 1 to 9, so the gain stays 5, yet the entry keeps the requested 12 and both
  // signals are sent once.
  gamma->initialGainChanged(12, true);
  ASSERT_EQ(gamma->history().size(), 1);
  EXPECT_EQ(gamma->history()[0].kind, WexGammaData::ChangeInitialGain);
  EXPECT_EQ(gamma->history()[0].oldValue.toDouble(), 5);
  EXPECT_EQ(gamma->history()[0].newValue.toDouble(), 12);
  EXPECT_EQ(gamma->initialGain(), 5);
  EXPECT_EQ(counter.points, 1);
  EXPECT_EQ(counter.history, 1);
  // Live changes leave no entry.
  gamma->dRangeChanged(500, false);
  EXPECT_EQ(gamma->history().size(), 1);
  EXPECT_DOUBLE_EQ(curveOf(gamma).dRange, 5.0);
  EXPECT_EQ(gamma->viewWidth(), 508);
}

TEST(WexGammaData, HistoryKeepsTheLastHundredChanges) {
  const Gamma gamma = WexGammaData::newWexGamma("G");
  // Odd changes set 1 % and even ones 2 + i / 100 %, at most 3.5 %, so all are accepted. Each even
  // value identifies its change: number 50 sets 2.5 %.
  for (int i = 1; i <= 150; ++i) gamma->blackChanged(i % 2 ? 1.0 : 2.0 + i / 100.0, true);
  EXPECT_EQ(gamma->history().size(), 100);
  // The position counts the entries in effect, so after a new change it equals the history's size.
  EXPECT_EQ(gamma->undoPos(), 100);
  int undone = 0;
  while (gamma->canUndo()) {
    gamma->undo();
    ++undone;
  }
  EXPECT_EQ(undone, 100);
  // Back at the old value of change 51, the oldest kept: change 50's value.
  EXPECT_DOUBLE_EQ(100 * curveOf(gamma).blackPoint.second, 2.5);
  EXPECT_TRUE(gamma->canRedo());
}

TEST(WexGammaData, NewChangeAfterUndoDropsTheUndoneEntries) {
  const Gamma gamma = WexGammaData::newWexGamma("G");
  gamma->blackChanged(1, true);
  gamma->blackChanged(2, true);
  gamma->blackChanged(3, true);
  gamma->undo();
  gamma->undo();
  EXPECT_DOUBLE_EQ(100 * curveOf(gamma).blackPoint.second, 1);
  EXPECT_TRUE(gamma->canRedo());
  // Two undos leave one entry in effect. The new change drops the entries for black 2 and 3 and
  // takes their place, giving a size of 2.
  gamma->whiteLimitChanged(100, true);
  EXPECT_EQ(gamma->history().size(), 2);
  EXPECT_FALSE(gamma->canRedo());
  gamma->undo();
  gamma->undo();
  EXPECT_DOUBLE_EQ(100 * curveOf(gamma).blackPoint.second, 0);
  EXPECT_DOUBLE_EQ(curveOf(gamma).whiteLimit, 1.09);
  // Redo follows the new branch: black 1, then white 100, with no trace of the dropped values.
  gamma->redo();
  gamma->redo();
  EXPECT_DOUBLE_EQ(100 * curveOf(gamma).blackPoint.second, 1);
  EXPECT_DOUBLE_EQ(curveOf(gamma).whiteLimit, 1.0);
}

TEST(WexGammaData, FirstBlackUndoRestoresTheInitialBlack) {
  const Gamma gamma = WexGammaData::wexGammaFromParameters("B", WexCurvePower, 800, 109, 30, 2, 5, 1, 2);
  gamma->blackChanged(3.5, false);  // a drag ...
  gamma->blackChanged(4, true);     // ... and its commit
  // The old value is the black from before the drag, 2 %, not the 3.5 % the live change had
  // already put into the curve. Otherwise undo would stop halfway through the drag.
  EXPECT_EQ(gamma->history()[0].oldValue.toDouble(), 2);
  gamma->undo();
  EXPECT_DOUBLE_EQ(100 * curveOf(gamma).blackPoint.second, 2);
}

TEST(WexGammaData, CurveTypeOfAPointListGammaUsesTheDefaultAnchors) {
  const Gamma gamma = WexGammaData::wexGammaFromPoints("L", {{-8, -10}, {0, 0}, {100, 60}, {500, 120}});
  EXPECT_EQ(gamma->curveType(), WexCurveOther);
  EXPECT_FALSE(gamma->isParametric());
  EXPECT_EQ(gamma->points().size(), 4);
  // The last point with an output below 109 % is (100, 60), and 100 + 8 gives 108.
  EXPECT_EQ(gamma->viewWidth(), 108);  // up to the last point below 109 %
  gamma->gainChanged(2);               // a point-list curve has no gain
  EXPECT_TRUE(gamma->history().isEmpty());

  // A point list has no anchors to carry over, so the new curve starts from 800 % D-range, 109 %
  // white, black 0 and gray 22.38929 %. The log curve keeps that gray unchanged.
  gamma->curveTypeChanged(WexCurveLog);
  ASSERT_EQ(gamma->curveType(), WexCurveLog);
  const auto& log = dynamic_cast<const wex::LogCurve<double>&>(*gamma->curve());
  EXPECT_EQ(log.dRange, 8.0);
  EXPECT_EQ(log.whiteLimit, 1.09);
  EXPECT_EQ(log.blackPoint, std::make_pair(0.0, 0.0));
  EXPECT_EQ(log.grayPoint, std::make_pair(0.2, 0.2238929));
  EXPECT_EQ(log.base, 1.0);
  EXPECT_TRUE(log.isValid());
  // The toe points and the samples; its initial gain 0 draws no toe line.
  EXPECT_EQ(gamma->points().size(), 9 + 402);
  // Undo applies type 3, which keeps the curve: the point list is not back.
  gamma->undo();
  // The entry is used up even though the curve stays a log curve, so nothing is left to undo.
  EXPECT_EQ(gamma->curveType(), WexCurveLog);
  EXPECT_FALSE(gamma->canUndo());
}

// Changing the exponent holds black and gray and moves white. Undo applies the old exponent, which
// brings the old white back with it.
TEST(WexGammaData, PowerExponentSetsTheWhiteLimitAndUndoes) {
  const Gamma gamma = WexGammaData::wexGammaFromParameters("E", WexCurvePower, 800, 100, 25, 1, 5, 1, 2);
  gamma->rebuildPoints();
  // Stays bound to the gamma's curve throughout: the coefficient changes, undo and redo below
  // alter this object in place.
  const auto& power = dynamic_cast<const wex::PowerCurve<double>&>(*gamma->curve());
  // From the anchors: ln(0.99 / 0.24) / ln(8 / 0.2), about 0.384.
  const double p0 = power.p();

  gamma->coeffChanged(0.35);
  ASSERT_EQ(gamma->history().size(), 1);
  EXPECT_EQ(gamma->history()[0].kind, WexGammaData::ChangeCoefficient);
  EXPECT_DOUBLE_EQ(gamma->history()[0].oldValue.toDouble(), p0);
  EXPECT_NEAR(power.p(), 0.35, 1e-12);
  EXPECT_DOUBLE_EQ(power.blackPoint.second, 0.01);
  EXPECT_DOUBLE_EQ(power.grayPoint.second, 0.25);
  EXPECT_NEAR(power.value(0.2), 0.25, 1e-12);
  EXPECT_NEAR(power.whiteLimit, power.value(8.0), 1e-12);
  // 40 is the D-range over the gray input, 8 / 0.2. The result is 0.01 + 0.24 * 3.637, about
  // 0.883, so the lower exponent pulls white down from 1.0.
  EXPECT_NEAR(power.whiteLimit, 0.01 + 0.24 * std::pow(40.0, 0.35), 1e-12);

  gamma->undo();
  EXPECT_NEAR(power.p(), p0, 1e-12);
  EXPECT_NEAR(power.whiteLimit, 1.0, 1e-12);
  gamma->redo();
  EXPECT_NEAR(power.p(), 0.35, 1e-12);

  // An exponent that puts white above 109 % is refused.
  gamma->coeffChanged(0.6);
  // 0.6 would put white at 0.01 + 0.24 * 9.146, about 2.2, well above 1.09.
  EXPECT_NEAR(power.p(), 0.35, 1e-12);
  // The refused exponent is recorded as well, like the other committed values.
  EXPECT_EQ(gamma->history().size(), 2);

  // The slot records nothing for a Marvix curve.
  const Gamma marvix = WexGammaData::newWexGamma("M");
  marvix->coeffChanged(0.2);
  EXPECT_TRUE(marvix->history().isEmpty());
  // The direct setter works where the slot does nothing. It returns the new gray output as a
  // fraction, and 0 for curves that are not Marvix.
  const double gray = marvix->setCoefficient(0.2);
  EXPECT_EQ(gray, curveOf(marvix).grayPoint.second);
  EXPECT_EQ(power.coefficient(), power.p());
  EXPECT_EQ(gamma->setCoefficient(0.2), 0.0);  // not a Marvix curve
}

// Black is checked against its own range of 0 to 5 % and not against gray, so it can be raised
// past gray and leave the curve invalid. Points and table must still hold finite numbers.
TEST(WexGammaData, BlackAboveGrayLeavesNoNumberlessPointOrEntry) {
  for (const int type : {int(WexCurvePower), int(WexCurveLog)}) {
    const Gamma gamma = WexGammaData::wexGammaFromParameters("N", type, 800, 109, 30, 0, 5, 1, 2);
    gamma->rebuildPoints();
    gamma->grayChanged(2, true);   // gray 2 %
    gamma->blackChanged(4, true);  // black 4 %: above gray
    EXPECT_FALSE(gamma->curve()->isValid()) << type;
    EXPECT_TRUE(allFinite(gamma->points())) << type;
    gamma->buildTable();
    EXPECT_TRUE(allFinite(gamma->table())) << type;
    // The equal case is tested separately because it makes gray - black exactly zero, where black
    // above gray makes it negative.
    gamma->blackChanged(2, true);  // black equal to gray
    EXPECT_FALSE(gamma->curve()->isValid()) << type;
    gamma->buildTable();
    EXPECT_TRUE(allFinite(gamma->table())) << type;
  }
}

TEST(WexGammaData, GainFlagsSmoothingAndTypeChangesUndo) {
  const Gamma gamma = WexGammaData::newWexGamma("G");
  gamma->rebuildPoints();
  // Copied as a number, since the gain change alters white and the type change replaces the curve.
  const double white = curveOf(gamma).whiteLimit;
  gamma->gainChanged(2);
  EXPECT_EQ(curveOf(gamma).base, 2.0);
  EXPECT_LT(curveOf(gamma).whiteLimit, white);  // the old curve read at half the input
  gamma->kneeOffChanged(true);
  gamma->smoothingChanged(wex::SmoothingOff);
  gamma->curveTypeChanged(WexCurvePower);
  EXPECT_TRUE(gamma->kneeOff());
  EXPECT_EQ(gamma->smoothing(), 0);
  EXPECT_EQ(gamma->curveType(), WexCurvePower);
  EXPECT_EQ(curveOf(gamma).base, 2.0);  // anchors carried over

  // Undo runs in reverse order: curve type, smoothing, knee, then gain. The gain step must restore
  // white along with base, because changing the gain moved both.
  gamma->undo();
  EXPECT_EQ(gamma->curveType(), WexCurveMarvix);
  gamma->undo();
  EXPECT_EQ(gamma->smoothing(), 2);
  gamma->undo();
  EXPECT_FALSE(gamma->kneeOff());
  gamma->undo();
  EXPECT_EQ(curveOf(gamma).base, 1.0);
  EXPECT_NEAR(curveOf(gamma).whiteLimit, white, 1e-9);
  EXPECT_FALSE(gamma->canUndo());
}

TEST(WexGammaData, CreatorsAndDuplicate) {
  // Type 3 is the point-list type, which cannot be built from parameters, so the result is null
  // and not an empty gamma.
  EXPECT_EQ(WexGammaData::wexGammaFromParameters("x", 3, 800, 109, 20, 0, 5, 1, 2), nullptr);

  Ce2Curve record;
  record.name = "Cam1";
  // The kind selects what is built: 4 gives a power curve from the parameters, 6 a point list from
  // x and y, and 1 a gamma without a curve.
  record.kind = 4;
  record.base = 2;
  record.smoothing = 1;
  record.initialGain = 3;
  record.dRange = 600;
  record.white = 105;
  record.black = 1;
  record.gray = 28;
  const Gamma power = WexGammaData::wexGammaFromCameraRecord(record);
  EXPECT_EQ(power->name(), "Cam1(Wex)");
  EXPECT_EQ(power->curveType(), WexCurvePower);
  EXPECT_EQ(curveOf(power).base, 2.0);
  EXPECT_DOUBLE_EQ(curveOf(power).dRange, 6.0);
  EXPECT_EQ(power->initialGain(), 3);
  EXPECT_EQ(power->smoothing(), 1);
  record.kind = 6;
  record.x = {-8, 0, 100};
  record.y = {-20, 0, 80};
  EXPECT_EQ(WexGammaData::wexGammaFromCameraRecord(record)->points().size(), 3);
  record.kind = 1;
  const Gamma none = WexGammaData::wexGammaFromCameraRecord(record);
  // The gamma itself exists but its curve is null, so callers must check the curve;
  // rebuildPoints() has to accept this state and produce no points.
  EXPECT_EQ(none->curve(), nullptr);
  none->rebuildPoints();
  EXPECT_TRUE(none->points().isEmpty());

  const Gamma marvix = WexGammaData::newWexGamma("M");
  marvix->setComment("note");
  marvix->setKneeOff(true);
  marvix->setCoefficient(0.2);
  const Gamma copy = marvix->duplicate();
  // The copy owns a separate curve, so editing one gamma cannot change the other. The name,
  // coefficient and knee flag carry over; the comment does not.
  EXPECT_NE(copy->curve(), marvix->curve());
  EXPECT_EQ(copy->curveType(), WexCurveMarvix);
  EXPECT_EQ(curveOf(copy).coefficient(), 0.2);
  EXPECT_EQ(copy->name(), "M");
  EXPECT_TRUE(copy->comment().isEmpty());
  EXPECT_TRUE(copy->kneeOff());
}

// Qt's string lookup compares the parameter types as spelled in the declaration, so the slots must
// appear with `T` and not `wex::T` or `double`. Respelling a type in the header still compiles but
// breaks connections made by name.
TEST(WexGammaData, SlotsCarryTheirMetaObjectNames) {
  const QMetaObject& meta = WexGammaData::staticMetaObject;
  for (const char* slot :
       {"curveTypeChanged(WexCurveType)", "dRangeChanged(T,bool)", "dRangeChanged(T)", "whiteLimitChanged(T,bool)",
        "grayChanged(T,bool)", "blackChanged(T,bool)", "initialGainChanged(T,bool)", "gainChanged(T)",
        "coeffChanged(T)", "smoothingChanged(wex::CurveSmoothing)", "blackClipOffChanged(bool)", "kneeOffChanged(bool)",
        "gammaFixChanged(bool)", "cameraBlackZeroChanged(bool)"}) {
    // indexOfSlot gives -1 for an unknown signature. It expects the normalized form, which is why
    // there is no space after the commas inside the strings.
    EXPECT_GE(meta.indexOfSlot(slot), 0) << slot;
  }
  EXPECT_GE(meta.indexOfSignal("pointsChanged()"), 0);
  EXPECT_GE(meta.indexOfSignal("undoRedoStateChanged()"), 0);
}

}  // namespace
