// The curve family and the point-list routines, against the independent
// reference where a computed value is checked.
#include "Reference.h"
#include "WexCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using P = wex::Point<double>;
using List = wex::PointList<double>;

// Inputs and outputs are fractions here, not percent: dRange 8.0 is 800 % and white 1.09 is 109 %.
// `gray` is the output at input 0.2.
struct CurveCase {
  const char* type;
  double dRange, white, black, gray, base;
  double grayTarget;  // Marvix only; < 0: none
};

// For Marvix the order matters. The coefficient is set to 0.1 first; a gray target is then written
// into the gray point and update() derives the coefficient from it. Calling setCoefficient
// afterwards would replace the derived coefficient.
std::unique_ptr<wex::ParametericCurve<double>> makeCurve(const CurveCase& c) {
  const P black{0, c.black};
  const P gray{0.2, c.gray};
  const std::string type = c.type;
  if (type == "power") return std::make_unique<wex::PowerCurve<double>>(c.dRange, c.white, black, gray, c.base);
  if (type == "log") return std::make_unique<wex::LogCurve<double>>(c.dRange, c.white, black, gray, c.base);
  auto marvix = std::make_unique<wex::MarvixCurve<double>>(c.dRange, c.white, black, gray, c.base);
  marvix->setCoefficient(0.1);
  if (c.grayTarget >= 0) {
    marvix->grayPoint.second = c.grayTarget;
    marvix->update();
  }
  return marvix;
}

// The inputs cover the three anchors (0, 0.2 and dRange) and three positions between them. A
// negative grayTarget is left out of the request, matching makeCurve, which then keeps the
// coefficient 0.1.
QJsonObject curveRequest(const CurveCase& c) {
  QJsonObject o{{"op", "curve"},      {"type", c.type},
                {"dRange", c.dRange}, {"white", c.white},
                {"black", c.black},   {"gray", c.gray},
                {"base", c.base},     {"xs", QJsonArray{0.0, 0.2, c.dRange, 0.05, 1.0, 3.0}}};
  if (c.grayTarget >= 0) o.insert("grayTarget", c.grayTarget);
  return o;
}

// The tolerance is absolute for expected values up to 1 in size and relative above that: with tol
// 1e-9, an expected 4 allows 4e-9 and an expected 0.02 still allows 1e-9.
void expectNear(double actual, double expected, double tol, const std::string& what) {
  EXPECT_NEAR(actual, expected, tol * std::max(1.0, std::abs(expected))) << what;
}

// All Marvix rows have black 0. The first two share every anchor and differ in the gray target
// alone, so they compare the fixed coefficient 0.1 with one solved for an output of 0.30.
const CurveCase kValidCurves[] = {
    {"power", 8.0, 1.09, 0.02, 0.3, 1.0, -1},         {"power", 6.0, 1.0, 0.0, 0.25, 2.0, -1},
    {"power", 3.5, 0.95, 0.05, 0.1, 1.0, -1},         {"log", 8.0, 1.09, 0.0, 0.4, 1.0, -1},
    {"log", 9.0, 1.05, 0.03, 0.35, 4.0, -1},          {"marvix", 8.0, 1.09, 0.0, 0.2238929, 1.0, -1},
    {"marvix", 8.0, 1.09, 0.0, 0.2238929, 1.0, 0.30}, {"marvix", 5.0, 1.0, 0.0, 0.2, 2.0, 0.15},
    {"marvix", 9.5, 1.05, 0.0, 0.2, 1.0, 0.27},
};

TEST(WexCurveReference, CurvesMeetTheirAnchorsAndTheReference) {
  QJsonArray cases;
  for (const CurveCase& c : kValidCurves) cases.append(curveRequest(c));
  // The macro declares `answer` and can return from the test, so it has to stand in the test body
  // itself, not in a nested block or a helper that returns a value. It also checks that there is
  // one result per case, which the lookup by index below depends on.
  GAMMA_REFERENCE(answer, cases);

  for (std::size_t i = 0; i < std::size(kValidCurves); ++i) {
    const CurveCase& c = kValidCurves[i];
    const std::string label = std::string(c.type) + " case " + std::to_string(i);
    const QJsonObject ref = answer.results.at(static_cast<qsizetype>(i)).toObject();
    const auto curve = makeCurve(c);
    ASSERT_TRUE(curve->isValid()) << label;
    ASSERT_TRUE(ref.value("valid").toBool()) << label;
    expectNear(curve->derivedA, ref.value("derivedA").toDouble(), 1e-9, label + " derivedA");
    expectNear(curve->derivedB, ref.value("derivedB").toDouble(), 1e-9, label + " derivedB");
    expectNear(curve->grayPoint.second, ref.value("gray").toDouble(), 1e-9, label + " gray");
    // Taken from the same request builder, so position k here is the input of the k-th reference
    // value.
    const QJsonArray xs = curveRequest(c).value("xs").toArray();
    const QJsonArray values = ref.value("values").toArray();
    for (qsizetype k = 0; k < xs.size(); ++k) {
      expectNear(curve->value(xs.at(k).toDouble()), values.at(k).toDouble(), 1e-9,
                 label + " value at " + std::to_string(xs.at(k).toDouble()));
    }
    // Through black at input 0 (Marvix: black is applied by the gamma), the
    // gray point and the white point.
    const double atZero = std::string(c.type) == "marvix" ? 0.0 : c.black;
    EXPECT_NEAR(curve->value(0.0), atZero, 1e-9) << label;
    EXPECT_NEAR(curve->value(0.2), curve->grayPoint.second, 1e-9) << label;
    // The log solver stops when its two sides agree within 1e-6, which puts
    // the white point within about 1e-7 (above, the curve equals the
    // reference's to 1e-9).
    EXPECT_NEAR(curve->value(c.dRange), c.white, std::string(c.type) == "log" ? 1e-6 : 1e-9) << label;
    // Power and log curves must keep the gray they were given. A Marvix gray moves to the output
    // its coefficient reaches, so it is compared with the reference above instead.
    if (std::string(c.type) != "marvix") {
      EXPECT_DOUBLE_EQ(curve->grayPoint.second, c.gray) << label;
    }
  }
}

// A Marvix coefficient stays within 0.01 to 0.45, and a smaller one gives a brighter gray. Targets
// outside the reachable outputs must end exactly on a bound, with the gray point corrected to fit.
TEST(WexCurveReference, MarvixTargetsBeyondReachClampTheCoefficient) {
  // 0.9 lies above the output reachable at c = 0.01, 0.01 below the output at
  // c = 0.45.
  const CurveCase high{"marvix", 8.0, 1.09, 0.0, 0.2238929, 1.0, 0.9};
  const CurveCase low{"marvix", 8.0, 1.09, 0.0, 0.2238929, 1.0, 0.01};
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma between the two requests would otherwise split the macro argument.
  GAMMA_REFERENCE(answer, (QJsonArray{curveRequest(high), curveRequest(low)}));

  const auto up = makeCurve(high);
  const auto down = makeCurve(low);
  auto& marvix = dynamic_cast<wex::MarvixCurve<double>&>(*down);
  // `marvix` refers to the curve that `down` owns, so the checks on `down` below see it after this
  // call. The return value is the gray output now stored in the curve.
  const double moved = wex::setCoefficient(marvix, 0.45);
  EXPECT_EQ(moved, marvix.grayPoint.second);
  EXPECT_EQ(up->coefficient(), 0.01);
  EXPECT_EQ(down->coefficient(), 0.45);
  EXPECT_EQ(answer.results.at(0).toObject().value("derivedA").toDouble(), 0.01);
  EXPECT_EQ(answer.results.at(1).toObject().value("derivedA").toDouble(), 0.45);
  // The gray output moved to what the clamped coefficient reaches.
  EXPECT_LT(up->grayPoint.second, 0.9);
  EXPECT_GT(down->grayPoint.second, 0.01);
  EXPECT_NEAR(up->grayPoint.second, answer.results.at(0).toObject().value("gray").toDouble(), 1e-12);
  EXPECT_NEAR(down->grayPoint.second, answer.results.at(1).toObject().value("gray").toDouble(), 1e-12);
  EXPECT_DOUBLE_EQ(up->value(0.2), up->grayPoint.second);
  // White still holds after clamping, so the second derived number has to be worked out from the
  // clamped coefficient, not from the requested gray.
  EXPECT_NEAR(up->value(8.0), 1.09, 1e-12);
}

TEST(WexCurveReference, UnreachableLogGrayFailsWithZeroCoefficients) {
  // The straight line from black to white passes 1.09 * 0.2 / 8 = 0.02725 at input 0.2. A log
  // curve that flattens as it rises runs above that line, so a gray of 0.02 is out of its reach.
  const CurveCase c{"log", 8.0, 1.09, 0.0, 0.02, 1.0, -1};
  GAMMA_REFERENCE(answer, (QJsonArray{curveRequest(c)}));
  const QJsonObject ref = answer.results.at(0).toObject();
  EXPECT_FALSE(ref.value("valid").toBool());

  wex::LogCurve<double> curve(8.0, 1.09, {0, 0}, {0.2, 0.02}, 1.0);
  EXPECT_FALSE(curve.isValid());
  EXPECT_EQ(curve.k(), 0.0);
  EXPECT_EQ(curve.q(), 0.0);
  EXPECT_EQ(curve.offset, 0.0);
  // Black above gray cannot be reached either.
  wex::LogCurve<double> inverted(8.0, 1.09, {0, 0.05}, {0.2, 0.03}, 1.0);
  EXPECT_FALSE(inverted.isValid());
}

// The exponent comes from the ratio (white - black) / (gray - black). Equal black and gray would
// divide by zero, and black 0.04 over gray 0.03 gives 1.05 / -0.01 = -105, which has no logarithm.
// update() must then mark the curve invalid but keep its last good numbers, unlike the log curve,
// which goes to zeros.
TEST(WexCurve, PowerGrayAtOrBelowBlackLeavesTheCurveInvalidWithItsNumbers) {
  struct Case {
    const char* what;
    double black, gray;
  };
  for (const Case& c : {Case{"gray equal to black", 0.02, 0.02}, Case{"black above gray", 0.04, 0.03}}) {
    wex::PowerCurve<double> curve(8.0, 1.09, {0, 0.02}, {0.2, 0.3}, 1.0);
    ASSERT_TRUE(curve.isValid());
    // Copied while the curve is valid; the checks below require exactly these numbers after the
    // failed update.
    const double k = curve.k(), p = curve.p(), offset = curve.offset;
    curve.blackPoint.second = c.black;
    curve.grayPoint.second = c.gray;
    curve.update();
    EXPECT_FALSE(curve.isValid()) << c.what;
    EXPECT_EQ(curve.k(), k) << c.what;
    EXPECT_EQ(curve.p(), p) << c.what;
    EXPECT_EQ(curve.offset, offset) << c.what;
    EXPECT_TRUE(std::isfinite(curve.value(0.5))) << c.what;
  }
}

// Pins what each class answers for validity and coefficient. A Line is not valid even with slope
// and intercept set, a CustomCurve needs two points, and a log curve reports coefficient 0
// although it has k and q.
TEST(WexCurve, VirtualSlotsAnswerAsTheirClass) {
  wex::Line<double> line;
  line.slope = 2;
  line.intercept = 1;
  EXPECT_EQ(line.value(3), 7);
  EXPECT_FALSE(line.isValid());
  wex::CustomCurve<double> custom(List{{0, 0}, {10, 20}});
  EXPECT_TRUE(custom.isValid());
  EXPECT_DOUBLE_EQ(custom.value(5), 10);
  EXPECT_FALSE(wex::CustomCurve<double>(List{{0, 0}}).isValid());
  wex::CubicBezierCurve<double> bezier;
  EXPECT_EQ(bezier.value(0.5), 0);
  EXPECT_FALSE(bezier.isValid());
  wex::PowerCurve<double> power(8.0, 1.09, {0, 0}, {0.2, 0.3}, 1.0);
  // Read through the base class, so that the virtual override is tested and not a member of
  // PowerCurve.
  const wex::ParametericCurve<double>& asParametric = power;
  EXPECT_EQ(asParametric.coefficient(), power.p());
  wex::LogCurve<double> log(8.0, 1.09, {0, 0}, {0.2, 0.4}, 1.0);
  EXPECT_EQ(static_cast<const wex::ParametericCurve<double>&>(log).coefficient(), 0.0);
}

// ---- point lists

TEST(WexPointList, InterpolateCases) {
  const List pts{{0, 0}, {10, 20}, {20, 30}};
  struct Case {
    double x;
    // The cursor is the index of the segment's first point. It is passed by reference, so a caller
    // can carry it from one lookup to the next.
    int cursorIn;
    double y;
    int cursorOut;
  };
  // Segment 0 has slope 2 and segment 1 slope 1: input -5 gives 0 + 2 * -5 = -10, and input 25
  // gives 20 + 1 * 15 = 35.
  const Case cases[] = {
      {-5, 0, -10, 0},                          // below the first point: the first segment, extended
      {25, 0, 35, 1},                           // beyond the last: the last segment, extended
      {20, 0, 30, 1},                           // at the last point: the last segment
      {15, 0, 25, 1},  {10.0000004, 0, 20, 0},  // within the tolerance of a point: its output, cursor kept
      {5, 2, 15, 1},                            // a cursor past x takes the segment where its scan stops
  };
  for (const Case& c : cases) {
    int cursor = c.cursorIn;
    const P got = wex::interpolate<double>(pts, c.x, cursor, 1e-6);
    EXPECT_DOUBLE_EQ(got.first, c.x) << c.x;
    EXPECT_DOUBLE_EQ(got.second, c.y) << c.x;
    EXPECT_EQ(cursor, c.cursorOut) << c.x;
  }
  // A segment whose ends share their x gives (0, 0).
  int cursor = 0;
  // Input 0.5 lies below the first point and so takes the first segment, whose width is 0. The
  // fixed answer avoids dividing by that width.
  const List flat{{1, 1}, {1, 5}, {2, 2}};
  EXPECT_EQ(wex::interpolate<double>(flat, 0.5, cursor, 1e-6), P(0, 0));
  // Fewer than two points: no segment.
  EXPECT_EQ(wex::interpolate<double>(List{{1, 1}}, 0.5, cursor, 1e-6), P(0, 0));
}

TEST(WexPointList, FindNearestIndexCases) {
  const List pts{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  struct Case {
    double x;
    int index;
  };
  // Halfway inputs go to the lower index (1.5 to 1, 2.5 to 2), and inputs outside the list go to
  // its nearest end.
  for (const Case& c : {Case{1.5, 1}, Case{1.6, 2}, Case{1.4, 1}, Case{2.0, 2}, Case{5.0, 3}, Case{-1.0, 0},
                        Case{2.5, 2}, Case{0.5, 0}}) {
    EXPECT_EQ(wex::findNearestIndex<double>(c.x, pts, 1e-6), c.index) << c.x;
  }
  EXPECT_EQ(wex::findNearestIndex<double>(0.5, List{{0, 0}, {1, 0}}, 1e-6), 0);  // a tie takes the lower
}

TEST(WexPointList, ResampleOnGrid) {
  // A straight line over the whole grid: every grid position, on the line.
  const List line{{-8, -4}, {100, 50}, {1000, 500}};
  List out;
  wex::resampleOnGrid<double>(line, 1e-6, out);
  ASSERT_EQ(out.size(), wex::kResampleGrid.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].first, wex::kResampleGrid[i]);
    EXPECT_NEAR(out[i].second, out[i].first / 2, 1e-9);
  }
  // A list starting above -8 % gives nothing.
  List none;
  wex::resampleOnGrid<double>(List{{-7.9, 0}, {100, 50}, {1000, 500}}, 1e-6, none);
  EXPECT_TRUE(none.empty());
  // Appends to what the output holds.
  List more{{1, 1}};
  // The list ends at 0, so the grid positions above 0 add nothing. Ten positions lie from -8 to 0
  // inclusive, hence one old point plus ten new ones.
  wex::resampleOnGrid<double>(List{{-8, 0}, {0, 0}}, 1e-6, more);
  EXPECT_EQ(more.size(), 1u + 10u);
}

TEST(WexPointList, SampleBezierKeepsItsMinimumStepAndCount) {
  // The x of this curve is 3t + 3t² - 2t³, which rises all the way from t = 0 to 1. Samples
  // therefore come out in order of x, and any gap in the count is due to the minimum step.
  const wex::CubicBezierCurve<double> bezier({P{0, 0}, P{1, 3}, P{3, 4}, P{4, 4}});
  for (const double minStep : {1e-6, 0.05, 0.3}) {
    for (const int steps : {1, 10, 40}) {
      const List samples = wex::sampleBezier(bezier, steps, minStep);
      ASSERT_FALSE(samples.empty());
      // Samples too close to the previous one are dropped, so `steps` is an upper bound and not
      // the exact count.
      EXPECT_LE(samples.size(), static_cast<std::size_t>(steps));
      EXPECT_EQ(samples.front(), P(0, 0));
      for (std::size_t i = 1; i < samples.size(); ++i) {
        EXPECT_GT(samples[i].first - samples[i - 1].first, minStep) << steps << " " << minStep;
        EXPECT_LT(samples[i].first, 4.0);  // P3 itself is never appended
      }
    }
  }
  EXPECT_EQ(wex::sampleBezier(bezier, 10, 1e-6).size(), 10u);
  EXPECT_TRUE(wex::sampleBezier(bezier, 0, 1e-6).empty());
}

// The first list stops at 1000 %, short of the table's top input, and must be extended along its
// last segment. The second runs to 2000 % and must be cut where the table ends.
TEST(WexPointListReference, BuildTableExtendsAndCutsLists) {
  const List endingAt1000{{-8, -3.2}, {0, 0}, {500, 200}, {1000, 400}};
  const List beyondTop{{-8, -2}, {0, 0}, {500, 100}, {1500, 200}, {2000, 250}};
  QJsonArray cases;
  for (const List* list : {&endingAt1000, &beyondTop}) {
    QJsonArray points;
    for (const P& p : *list) points.append(QJsonArray{p.first, p.second});
    cases.append(QJsonObject{{"op", "table"}, {"points", points}});
  }
  GAMMA_REFERENCE(answer, cases);

  const List* lists[] = {&endingAt1000, &beyondTop};
  for (int c = 0; c < 2; ++c) {
    // -99 marks entries that were not written: one left over would turn into a level near -6.5
    // million and count as a mismatch.
    std::vector<float> table(65536, -99.0f);
    // Codes 512 and 5472 stand for 0 % and 100 % input, which gives the 4960 codes per 100 % used
    // below. Outputs of 0 % and 100 % map to levels 0 and 65535, and the table stores level /
    // 65535.
    ASSERT_TRUE(wex::buildTable<double>(*lists[c], 16, 512, 0, 5472, 65535, 1e-6, table));
    const QJsonArray levels = answer.results.at(c).toObject().value("levels").toArray();
    ASSERT_EQ(levels.size(), 65536);
    int mismatches = 0;
    // Compared as whole levels, so float rounding in the table does not matter, and counted, so a
    // wrong table gives one failure instead of thousands.
    for (int i = 0; i < 65536; ++i) mismatches += std::lround(table[i] * 65535.0) != levels.at(i).toInteger() ? 1 : 0;
    EXPECT_EQ(mismatches, 0) << "list " << c;
  }

  // The straight list keeps its line out to 1310.967741935484 %: code i sits
  // at (i - 512) / 4960 * 100 %, its level is round(655.35 * 0.4 * x).
  std::vector<float> table(65536);
  ASSERT_TRUE(wex::buildTable<double>(endingAt1000, 16, 512, 0, 5472, 65535, 1e-6, table));
  EXPECT_EQ(table[512], 0.0f);
  EXPECT_EQ(std::lround(table[5472] * 65535.0), 26214);  // 655.35 * 40
  // Code 65535 is at 65023 / 4960 * 100, about 1310.95 %, past the list's last point. With slope
  // 0.4 the entry is about 5.24.
  EXPECT_NEAR(table[65535] * 65535.0, 655.35 * 0.4 * (65535.0 - 512) / 4960 * 100, 1.0);
  EXPECT_GT(table[65535], 1.0f);  // levels above 100 % give entries above 1.0
  // Code 0 is below the first point at -8 %, so the first segment is extended downwards and the
  // entry is negative.
  EXPECT_NEAR(table[0] * 65535.0, 655.35 * 0.4 * -10.32258064516129, 1.0);
}

TEST(WexPointList, BuildTableRefusesTooFewPointsAndSkipsNonNumbers) {
  // The 7s show that a refused call leaves the table untouched.
  std::vector<float> table(65536, 7.0f);
  EXPECT_FALSE(wex::buildTable<double>(List{{0, 0}}, 16, 512, 0, 5472, 65535, 1e-6, table));
  EXPECT_EQ(table[100], 7.0f);
  std::vector<float> tooShort(100);
  EXPECT_FALSE(wex::buildTable<double>(List{{0, 0}, {1, 1}}, 16, 512, 0, 5472, 65535, 1e-6, tooShort));

  const double nan = std::nan("");
  std::vector<float> clean(65536), dirty(65536);
  ASSERT_TRUE(wex::buildTable<double>(List{{-8, -4}, {0, 0}, {1000, 500}}, 16, 512, 0, 5472, 65535, 1e-6, clean));
  // With the NaN point dropped, 400 % is read from the segment (0, 0) to (1000, 500), just as in
  // the clean list. The vector comparison also fails if a NaN reaches the table, because NaN is
  // unequal to itself.
  ASSERT_TRUE(
      wex::buildTable<double>(List{{-8, -4}, {0, 0}, {400, nan}, {1000, 500}}, 16, 512, 0, 5472, 65535, 1e-6, dirty));
  EXPECT_EQ(clean, dirty);
}

}  // namespace
