/*
 * Checks CNaturalSpline, a curve through knots whose second derivative is zero at both ends. The
 * values are compared with a straight line and with scipy's natural CubicSpline, which runs in a
 * Python child process fed through its standard input. The remaining tests cover the rules for
 * editing knots: inserting keeps five units of distance, moving clamps or refuses, end knots obey
 * looser rules, and setKnotX bypasses the spacing. A set that cannot be solved stays visible as
 * such, while knots() still returns the last solved one.
 */
#include "WidgetTests.h"

#include "ParameterSetting/cnaturalspline.h"

#include <QProcess>
#include <QStringList>

#include <cmath>
#include <random>
#include <vector>

class SplineTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void identityIsTheStraightLine();
  void agreesWithScipyNaturalSpline();
  void insertKeepsFiveUnits();
  void insertBehindAMovedLastKnot();
  void moveClampsAndRefuses_data();
  void moveClampsAndRefuses();
  void endKnotsKeepOrderAndStay();
  void equalXMakesTheSplineUnsolvable();
  void findKnotTakesTheLowerIndex();
};

void SplineTest::identityIsTheStraightLine() {
  CNaturalSpline s(255, 255, 0, 0);  // given in either order
  QCOMPARE(s.currentKnots().front().first, 0.0);
  // The range runs 20 units past both ends, so it also covers the straight continuation outside
  // the knots.
  for (int x = -20; x <= 275; ++x) QCOMPARE(s.value(x), static_cast<double>(x));
  QCOMPARE(s.secondDerivatives(), (std::vector<double>{0.0, 0.0}));
  double out[256];
  // sample() fills the buffer with the values at x = 0, 1, 2 and so on, so out[200] is the curve
  // at 200.
  QVERIFY(s.sample(0, 256, out));
  QCOMPARE(out[200], 200.0);
}

void SplineTest::agreesWithScipyNaturalSpline() {
  // 200 knot sets: ends anywhere in the square, interior knots inserted
  // under the spacing rule, y anywhere.
  std::mt19937 random(20240611);
  // The seed fixes the generator's numbers, but the standard leaves open how a distribution maps
  // them, so the same knot sets come back only with the same standard library.
  std::uniform_int_distribution<int> code(0, 255);
  std::uniform_int_distribution<int> lowEnd(0, 60);
  // The first knot lies at 60 or below and the last at 190 or above, so they cannot swap and leave
  // at least 130 units for interior knots.
  std::uniform_int_distribution<int> highEnd(190, 255);
  std::uniform_int_distribution<int> extra(0, 9);
  std::vector<CNaturalSpline> splines;
  QByteArray input;
  for (int set = 0; set < 200; ++set) {
    CNaturalSpline s(lowEnd(random), code(random), highEnd(random), code(random));
    const int tries = extra(random);
    // The result is ignored on purpose: a knot too close to another is refused and the set simply
    // stays smaller.
    for (int i = 0; i < tries; ++i) s.insertKnot(code(random) + 0.25 * (i % 4), code(random) + 0.5);
    // One line of text per set, with x,y pairs each closed by a semicolon. The script strips the
    // last semicolon before splitting.
    for (const auto& [x, y] : s.knots()) input += QByteArray::number(x, 'r', 17) + ',' + QByteArray::number(y, 'r', 17) + ';';
    input += '\n';
    splines.push_back(s);
  }
  // Exit code 3 is reserved for a missing numpy or scipy. Otherwise the script prints one line of
  // 256 values per set, written with repr so that no digits are lost.
  const char* script = R"(
import sys
try:
    import numpy as np
    from scipy.interpolate import CubicSpline
except ImportError as e:
    print("missing:", e)
    sys.exit(3)
xs = np.arange(256, dtype=float)
for line in sys.stdin:
    line = line.strip().rstrip(';')
    if not line:
        continue
    pts = [tuple(map(float, p.split(','))) for p in line.split(';')]
    x = [p[0] for p in pts]
    y = [p[1] for p in pts]
    cs = CubicSpline(x, y, bc_type='natural', extrapolate=True)
    print(' '.join(repr(float(v)) for v in cs(xs)))
)";
  // The Debian interpreter first: python3-scipy is installed for it.
  QByteArray output;
  int exitCode = -1;
  // An interpreter that does not start leaves exitCode at -1, and one without scipy gives 3; both
  // lead on to the next candidate. Any other code ends the search.
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    QProcess python;
    python.start(QString::fromLatin1(candidate), {QStringLiteral("-c"), QString::fromUtf8(script)});
    if (!python.waitForStarted()) continue;
    python.write(input);
    // The script reads until end of input. Without closing the channel it would wait for more
    // lines and waitForFinished would run into its timeout.
    python.closeWriteChannel();
    QVERIFY(python.waitForFinished(120000));
    exitCode = python.exitCode();
    output = python.readAllStandardOutput();
    if (exitCode != 3) break;
  }
  // A missing scipy skips the test on a developer's machine but fails it in CI, where a skip could
  // go unnoticed. Other exit codes are real errors and reach the comparison with 0 below.
  if (exitCode == 3 || exitCode == -1) {
    if (guitest::inCi()) QFAIL("no python3 with python3-scipy installed");
    QSKIP("python3-scipy is missing");
  }
  QCOMPARE(exitCode, 0);
  const QList<QByteArray> lines = output.trimmed().split('\n');
  QCOMPARE(lines.size(), 200);
  double worst = 0.0;
  for (int set = 0; set < 200; ++set) {
    const QList<QByteArray> values = lines[set].split(' ');
    QCOMPARE(values.size(), 256);
    double ours[256];
    QVERIFY(splines[static_cast<std::size_t>(set)].sample(0, 256, ours));
    for (int x = 0; x < 256; ++x) {
      const double theirs = values[x].toDouble();
      const double diff = std::abs(ours[x] - theirs);
      worst = std::max(worst, diff);
      if (diff > 1e-9)
        QFAIL(qPrintable(QStringLiteral("set %1 x %2: %3 against %4").arg(set).arg(x).arg(ours[x], 0, 'g', 17).arg(theirs, 0, 'g', 17)));
    }
  }
  qInfo("largest difference from scipy: %g", worst);
}

// The limit itself is allowed: 105 is exactly 5 from 100 and is taken, while 103 and 96 are 3 and
// 4 away and are refused. The ends count as neighbours too, so 4 and 251 fail where 5 and 250
// pass.
void SplineTest::insertKeepsFiveUnits() {
  // Applied in order on the identity curve.
  const struct {
    double x;
    bool accepted;
  } steps[] = {{100, true}, {103, false}, {105, true}, {96, false}, {100, false},
               {4, false},  {5, true},    {251, false}, {250, true}};
  CNaturalSpline curve(0, 0, 255, 255);
  for (const auto& step : steps) {
    const auto before = curve.currentKnots();
    QCOMPARE(curve.insertKnot(step.x, 50), step.accepted);
    if (!step.accepted) {
      QCOMPARE(curve.currentKnots(), before);
      continue;
    }
    QCOMPARE(curve.knotCount(), static_cast<int>(before.size()) + 1);
    QCOMPARE(curve.value(step.x), 50.0);
  }
  // Two ends and the four accepted knots.
  QCOMPARE(curve.knotCount(), 6);
}

// Once the last knot has moved from 255 to 200 there is room behind it. 203 is only 3 units away
// and is refused; 230 is taken and becomes the new last knot.
void SplineTest::insertBehindAMovedLastKnot() {
  CNaturalSpline s(0, 0, 255, 255);
  QVERIFY(s.moveKnot(1, 200, 180));
  QVERIFY(!s.insertKnot(203, 10));
  QVERIFY(s.insertKnot(230, 10));
  QCOMPARE(s.knotCount(), 3);
  QCOMPARE(s.currentKnots().back(), std::make_pair(230.0, 10.0));
}

// A target strictly between the neighbours is accepted and then held 5 units from each, so 198
// becomes 200 - 5 = 195. A target on or beyond a neighbour is refused, and its "placed" value is
// not read.
void SplineTest::moveClampsAndRefuses_data() {
  QTest::addColumn<double>("left");
  QTest::addColumn<double>("right");
  QTest::addColumn<double>("to");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<double>("placed");
  QTest::newRow("198 near the right") << 100.0 << 200.0 << 198.0 << true << 195.0;
  QTest::newRow("101 near the left") << 100.0 << 200.0 << 101.0 << true << 105.0;
  QTest::newRow("on the left") << 100.0 << 200.0 << 100.0 << false << 0.0;
  QTest::newRow("on the right") << 100.0 << 200.0 << 200.0 << false << 0.0;
  QTest::newRow("beyond") << 100.0 << 200.0 << 230.0 << false << 0.0;
  // In a gap of 10 or less there is no choice of places 5 units from both neighbours, so the
  // target is taken as it is. From 11 on the clamp works again and 101 becomes 105.
  QTest::newRow("narrow gap") << 100.0 << 108.0 << 101.0 << true << 101.0;
  QTest::newRow("gap of 10") << 100.0 << 110.0 << 101.0 << true << 101.0;
  QTest::newRow("gap of 11") << 100.0 << 111.0 << 101.0 << true << 105.0;
}

void SplineTest::moveClampsAndRefuses() {
  QFETCH(double, left);
  QFETCH(double, right);
  QFETCH(double, to);
  QFETCH(bool, accepted);
  QFETCH(double, placed);
  // Knots 0, left, left + 5, right, 255; the knot at left + 5 is moved.
  CNaturalSpline s(0, 0, 255, 255);
  QVERIFY(s.insertKnot(left, left));
  QVERIFY(s.insertKnot(left + 5, 70));
  QVERIFY(s.insertKnot(left + 10, right));
  // insertKnot would refuse a right knot at 108, only 3 units from the one at 105. So it goes in
  // at left + 10 first and is then shifted by setKnotX, which does not apply the spacing rule.
  QVERIFY(s.setKnotX(3, right));
  const auto before = s.currentKnots();
  QCOMPARE(s.moveKnot(2, to, 90), accepted);
  if (accepted) {
    QCOMPARE(s.currentKnots()[2], std::make_pair(placed, 90.0));
  } else {
    QCOMPARE(s.currentKnots(), before);
  }
}

void SplineTest::endKnotsKeepOrderAndStay() {
  CNaturalSpline s(0, 0, 255, 255);
  QVERIFY(s.insertKnot(100, 120));
  QVERIFY(!s.moveKnot(0, 100, 0));
  QVERIFY(!s.moveKnot(0, 150, 0));
  QVERIFY(s.moveKnot(0, 98, 10));  // end knots keep only the order
  QVERIFY(!s.moveKnot(2, 100, 0));
  // One unit from the neighbour at 100 is enough for an end knot, where an interior knot would be
  // clamped to 5.
  QVERIFY(s.moveKnot(2, 101, 0));
  // For the two end knots removeKnot returns true and yet removes nothing, so the count stays 3.
  // Only the interior knot goes.
  QVERIFY(s.removeKnot(0));
  QVERIFY(s.removeKnot(2));
  QCOMPARE(s.knotCount(), 3);
  QVERIFY(s.removeKnot(1));
  QCOMPARE(s.knotCount(), 2);
}

void SplineTest::equalXMakesTheSplineUnsolvable() {
  CNaturalSpline s(0, 0, 255, 255);
  QVERIFY(s.insertKnot(100, 140));
  const auto solved = s.knots();
  QVERIFY(!s.setKnotX(1, 0));  // two knots at x 0, as stored data may give
  QVERIFY(!s.isSolved());
  QCOMPARE(s.value(50), 0.0);
  double out[4] = {-1, -1, -1, -1};
  // A failed sample() leaves the caller's buffer untouched, so the return value has to be checked
  // before the numbers are used.
  QVERIFY(!s.sample(0, 4, out));
  QCOMPARE(out[0], -1.0);
  // knots() holds the last set that could be solved, not the one with the two equal positions.
  QCOMPARE(s.knots(), solved);
}

void SplineTest::findKnotTakesTheLowerIndex() {
  CNaturalSpline s(0, 0, 255, 255);
  QVERIFY(s.insertKnot(100, 100));
  QVERIFY(s.insertKnot(105, 101));
  double x = 103;
  double y = 100;
  // Both knots are within 3 units of (103, 100). The one at 105 is nearer in x, but the search
  // stops at the lower index. On a hit x and y are overwritten with the knot's position; on a miss
  // they stay as they were.
  QCOMPARE(s.findKnot(x, y, 3, 3), 1);
  QCOMPARE(x, 100.0);
  x = 150;
  y = 150;
  QCOMPARE(s.findKnot(x, y, 3, 3), -1);
  QCOMPARE(x, 150.0);
  x = 107;
  y = 104;
  // 107 is out of reach of the knot at 100 but 2 units from 105, and 104 is just 3 from 101, so
  // the second knot is hit.
  QVERIFY(s.hitKnot(x, y, 3, 3));
  QCOMPARE(y, 101.0);
}

std::unique_ptr<QObject> makeSplineTest() { return std::make_unique<SplineTest>(); }

#include "SplineTest.moc"
