#include "ScopeTests.h"

#include "ClipViewer/cvecscope.h"

#include <QRandomGenerator>

#include <cmath>
#include <utility>

using scopetest::Data;

namespace {

// A frame of made-up noise with some saturated and black pixels.
QImage noiseFrame(int width, int height, quint32 seed) {
  QRandomGenerator random(seed);
  return scopetest::makeFrame(width, height, [&](int x, int y) -> QRgb {
    if ((x + y) % 11 == 0) return 0xFF0000U;
    if ((x * y) % 13 == 5) return 0x000000U;
    return random.generate() & 0xFFFFFFU;
  });
}

int columnTotal(const ScopeColumn& column, int part) {
  int total = 0;
  for (int i = 0; i < 256; ++i) total += column.counts[part * 256 + i];
  return total;
}

}  // namespace

void ScopeDataThreadedTest::framesMatchTheOracle_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("step");
  // Odd sizes leave columns over after the eight stripes; below 8 columns
  // the last stripe holds them all.
  QTest::newRow("61x23 step 1") << 61 << 23 << 1;
  QTest::newRow("61x23 step 2") << 61 << 23 << 2;
  QTest::newRow("45x17 step 4") << 45 << 17 << 4;
  QTest::newRow("7x9 step 2") << 7 << 9 << 2;
  QTest::newRow("1x5 step 1") << 1 << 5 << 1;
}

void ScopeDataThreadedTest::framesMatchTheOracle() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(int, step);
  const QImage frame = noiseFrame(width, height, static_cast<quint32>(width * 131 + height * 7 + step));
  Data expected;
  if (!scopetest::runOracle(frame, step, expected)) {
    if (guitest::inCi()) QFAIL("python3 with numpy is needed for the oracle");
    QSKIP("python3 with numpy is missing");
  }
  const Data got = scopetest::compute(frame, step, scopetest::allOutputs());
  const QString diff = scopetest::difference(got, expected);
  QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void ScopeDataThreadedTest::chromaticityPlanesMatchTheOracle_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<int>("gamut");
  QTest::addColumn<int>("gamma");
  QTest::addColumn<int>("step");
  QTest::newRow("xy Rec709 Gamma2.4") << 1 << 0 << 1 << 1;
  QTest::newRow("xy P3-D65 PQ step 2") << 1 << 6 << 6 << 2;
  QTest::newRow("uv Rec2020 Q-Log3") << 2 << 1 << 4 << 1;
  QTest::newRow("uv ACES-AP1 ACESProxy") << 2 << 8 << 5 << 1;
}

// The xy and u'v' planes with the target's matrix and table (both handed to
// the oracle as they are).
void ScopeDataThreadedTest::chromaticityPlanesMatchTheOracle() {
  QFETCH(int, mode);
  QFETCH(int, gamut);
  QFETCH(int, gamma);
  QFETCH(int, step);
  ScopeTarget target;
  target.vectorMode = mode;
  target.matrix = vecscope::kGamutMatrices[static_cast<size_t>(gamut)];
  QVERIFY(vecscope::fillGammaTable(gamma, target.lut.data()));
  const QImage frame = noiseFrame(53, 19, static_cast<quint32>(mode * 100 + gamut * 10 + gamma));
  Data expected;
  if (!scopetest::runOracle(frame, step, expected, &target)) {
    if (guitest::inCi()) QFAIL("python3 with numpy is needed for the oracle");
    QSKIP("python3 with numpy is missing");
  }
  const Data got = scopetest::compute(frame, step, scopetest::allOutputs(), target);
  const QString diff = scopetest::difference(got, expected);
  QVERIFY2(diff.isEmpty(), qPrintable(diff));
  std::int64_t total = 0;
  for (std::int32_t c : got.plane) total += c;
  QVERIFY(total > 0);
}

// Step 2 on a uniform grey: every column, the unsampled odd ones too, counts
// the frame height at the grey's red, green, blue and luma bins.
void ScopeDataThreadedTest::uniformGreyAtStepTwoFillsEveryColumn() {
  const int width = 37;
  const int height = 20;
  const QImage frame = scopetest::makeFrame(width, height, [](int, int) -> QRgb { return 0x646464U; });
  const Data got = scopetest::compute(frame, 2, scopetest::allOutputs());
  QCOMPARE(got.columns.size(), qsizetype{width});
  for (int x = 0; x < width; ++x) {
    const std::int32_t* counts = got.columns[x].counts;
    for (int part = 0; part < 4; ++part) {
      QVERIFY2(counts[part * 256 + 100] == height, qPrintable(QStringLiteral("column %1 part %2: %3")
                                                                  .arg(x)
                                                                  .arg(part)
                                                                  .arg(counts[part * 256 + 100])));
    }
  }
  QCOMPARE(got.histogram[100], width * height);
}

void ScopeDataThreadedTest::everyColumnCountedForAnyWidth_data() {
  QTest::addColumn<int>("width");
  QTest::newRow("1998") << 1998;
  QTest::newRow("7") << 7;
  QTest::newRow("1") << 1;
  QTest::newRow("8") << 8;
}

// Widths that are not a multiple of 8 and widths below 8: every column is
// sampled (the last stripe takes the columns left over).
void ScopeDataThreadedTest::everyColumnCountedForAnyWidth() {
  QFETCH(int, width);
  const int height = 3;
  const QImage frame =
      scopetest::makeFrame(width, height, [](int x, int) -> QRgb { return static_cast<QRgb>((x % 256) << 16); });
  const Data got = scopetest::compute(frame, 1, scopetest::allOutputs());
  QCOMPARE(got.columns.size(), qsizetype{width});
  for (int x = 0; x < width; ++x) {
    QVERIFY2(columnTotal(got.columns[x], 0) == height && got.columns[x].counts[x % 256] == height,
             qPrintable(QStringLiteral("column %1 counts %2").arg(x).arg(columnTotal(got.columns[x], 0))));
  }
  std::int64_t planeTotal = 0;
  for (std::int32_t c : got.plane) planeTotal += c;
  QCOMPARE(planeTotal, std::int64_t{width} * height);
}

// (255, 0, 0) lands at row trunc(256 - 49.946 + (x mod 2) - 0.5) and column
// trunc(256 + 208.514 + (x mod 3) - 0.1).
void ScopeDataThreadedTest::saturatedRedLandsAtItsCell() {
  for (int x = 0; x < 6; ++x) {
    const QImage frame = scopetest::makeFrame(8, 1, [x](int px, int) -> QRgb { return px == x ? 0xFF0000U : 0U; });
    const Data got = scopetest::compute(frame, 1, scopetest::allOutputs());
    const int row = static_cast<int>(256.0 - 49.946 + (x % 2) - 0.5);
    const int column = static_cast<int>(256.0 + 208.514 + (x % 3) - 0.1);
    QVERIFY2(got.plane[static_cast<size_t>(row * 512 + column)] == 1,
             qPrintable(QStringLiteral("x %1: cell (%2, %3) holds %4")
                            .arg(x)
                            .arg(row)
                            .arg(column)
                            .arg(got.plane[static_cast<size_t>(row * 512 + column)])));
  }
}

// xy with the Rec709 matrix and the Gamma2.4 table: a dark red whose Z is at
// most 0.01 is not counted; a bright red lands at the red primary.
void ScopeDataThreadedTest::xyDropsDarkRedKeepsBrightRed() {
  ScopeTarget target;
  target.vectorMode = 1;
  target.matrix = vecscope::kGamutMatrices[0];
  QVERIFY(vecscope::fillGammaTable(1, target.lut.data()));
  // Z of red r is 0.0193308 * r^2.4: at most 0.01 up to this code.
  const int darkest = static_cast<int>(std::floor(std::pow(0.01 / 0.0193308, 1.0 / 2.4) * 255.0));
  auto count = [&](QRgb colour) {
    const QImage frame = scopetest::makeFrame(4, 2, [colour](int, int) { return colour; });
    CalculateRGBThread::Outputs outputs;
    outputs.vector = true;
    const Data got = scopetest::compute(frame, 1, outputs, target);
    std::int64_t total = 0;
    size_t at = 0;
    for (size_t i = 0; i < got.plane.size(); ++i) {
      if (got.plane[i] != 0) at = i;
      total += got.plane[i];
    }
    return std::make_pair(total, at);
  };
  QCOMPARE(count(qRgb(darkest, 0, 0) & 0xFFFFFFU).first, std::int64_t{0});
  QCOMPARE(count(0x400000U).first, std::int64_t{0});
  QCOMPARE(count(qRgb(darkest + 1, 0, 0) & 0xFFFFFFU).first, std::int64_t{8});
  const auto [total, cell] = count(0xFF0000U);
  QCOMPARE(total, std::int64_t{8});
  // The red primary (0.64, 0.33): row 0.64 / 0.8 * 512, column 0.33 / 0.9 * 512.
  QVERIFY2(std::abs(static_cast<int>(cell / 512) - 409) <= 1 && std::abs(static_cast<int>(cell % 512) - 187) <= 1,
           qPrintable(QStringLiteral("cell (%1, %2)").arg(cell / 512).arg(cell % 512)));
  // Black fails the Z test.
  QCOMPARE(count(0x000000U).first, std::int64_t{0});
}

// Only the enabled outputs are written: with the waveform and histogram off
// the columns stay as they were (empty), with the vector off the plane does.
void ScopeDataThreadedTest::onlyTheShownOutputsAreWritten() {
  const QImage frame = noiseFrame(40, 10, 3);
  CalculateRGBThread::Outputs vectorOnly;
  vectorOnly.vector = true;
  Data got = scopetest::compute(frame, 1, vectorOnly);
  QVERIFY(got.columns.isEmpty());
  std::int64_t total = 0;
  for (std::int32_t c : got.plane) total += c;
  QCOMPARE(total, std::int64_t{400});
  CalculateRGBThread::Outputs waveOnly;
  waveOnly.waveform = true;
  got = scopetest::compute(frame, 1, waveOnly);
  QCOMPARE(got.columns.size(), qsizetype{40});
  total = 0;
  for (std::int32_t c : got.plane) total += c;
  QCOMPARE(total, std::int64_t{0});
  total = 0;
  for (std::int32_t c : got.histogram) total += c;
  QCOMPARE(total, std::int64_t{0});
}

// Frames of other layouts read through the scan lines give what
// QImage::pixel gives.
void ScopeDataThreadedTest::scanLinesGivePixelResults() {
  const QImage frame = noiseFrame(29, 11, 9);
  const Data reference = scopetest::compute(frame, 1, scopetest::allOutputs());
  for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_RGBX8888}) {
    const Data got = scopetest::compute(frame.convertToFormat(format), 1, scopetest::allOutputs());
    const QString diff = scopetest::difference(got, reference);
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("format %1: %2").arg(format).arg(diff)));
  }
}

// The ten linearisation tables against their formulas (double precision).
void ScopeDataThreadedTest::linearisationTablesFollowTheirFormulas() {
  auto qlog3 = [](double v) {
    if (v > 171.2102946929 / 1023) return std::pow(10.0, (1023 * v - 420) / 261.5) * 0.19 - 0.01;
    if (v > 95.0 / 1023) return (1023 * v - 95) * 0.01125 / 76.2102946929;
    return 0.0;
  };
  auto hlg = [](double v) { return v <= 0.5 ? 4 * v * v : std::exp((v - 0.55991073) / 0.17883277) + 0.28466892; };
  auto expected = [&](int gamma, double v) {
    switch (gamma) {
      case 0:
        return std::pow(v, 2.2);
      case 1:
        return std::pow(v, 2.4);
      case 2:
        return std::pow(v, 2.6);
      case 3: {
        const double t = std::log10(0.037584) * 0.37016043 + 0.615642672;
        return (v < t ? 0.0 : std::pow(10.0, (v - 0.615642672) / 0.37016043) - 0.037584) * 219 / 155;
      }
      case 4:
        return qlog3(v) / 0.9;
      case 5:
        return std::pow(2.0, (876 * v - 486) / 50) / 0.9;
      case 6: {
        const double p = std::pow(v, 1 / 78.84375);
        return std::pow(std::max(p - 0.8359375, 0.0) / (18.8515625 - 18.6875 * p), 1 / 0.1593017578125) * 100;
      }
      case 7:
        return std::pow(hlg(v), 1.2);
      case 8:
        return hlg(v);
      default: {
        const double s = qlog3(v) / 0.9;
        return s <= 3 ? std::pow(s, 1.2) : 1.2 * std::pow(3.0, 0.2) * s - 0.2 * std::pow(3.0, 1.2);
      }
    }
  };
  float table[256];
  for (int gamma = 0; gamma <= 9; ++gamma) {
    QVERIFY(vecscope::fillGammaTable(gamma, table));
    for (int i = 0; i < 256; ++i) {
      const double want = expected(gamma, i / 255.0);
      QVERIFY2(std::abs(table[i] - want) <= 1e-5 + 1e-5 * std::abs(want),
               qPrintable(QStringLiteral("gamma %1 entry %2: %3, expected %4").arg(gamma).arg(i).arg(table[i]).arg(want)));
    }
  }
  // Spot values: PQ code 1.0 is 10000 cd/m2 (100 on this scale), HLG 1.0 is 12.
  QVERIFY(vecscope::fillGammaTable(6, table));
  QVERIFY(std::abs(table[255] - 100.0F) < 1e-3F);
  QVERIFY(vecscope::fillGammaTable(8, table));
  QVERIFY(std::abs(table[255] - 12.0F) < 1e-3F);
  // Another index leaves the table alone.
  table[0] = 42.0F;
  QVERIFY(!vecscope::fillGammaTable(10, table));
  QVERIFY(!vecscope::fillGammaTable(-1, table));
  QCOMPARE(table[0], 42.0F);
}

// The target triangles' corners (public primaries, three decimals) and the
// ends of the spectral locus.
void ScopeDataThreadedTest::targetTrianglesAndLocus() {
  struct Corners {
    int gamut;
    double xy[6];
  };
  const Corners table[] = {
      {0, {0.640, 0.330, 0.300, 0.600, 0.150, 0.060}}, {1, {0.708, 0.292, 0.170, 0.797, 0.131, 0.046}},
      {4, {0.680, 0.320, 0.265, 0.690, 0.150, 0.060}}, {5, {0.680, 0.320, 0.265, 0.690, 0.150, 0.060}},
      {6, {0.680, 0.320, 0.265, 0.690, 0.150, 0.060}}, {7, {1.000, 0.000, 0.000, 1.000, 0.000, 0.000}},
      {8, {0.713, 0.293, 0.165, 0.830, 0.128, 0.044}},
  };
  for (const Corners& c : table) {
    for (int channel = 0; channel < 3; ++channel) {
      float x = 0;
      float y = 0;
      vecscope::primaryXy(vecscope::kGamutMatrices[static_cast<size_t>(c.gamut)].data(), channel, x, y);
      QVERIFY2(std::abs(x - c.xy[2 * channel]) < 0.0015 && std::abs(y - c.xy[2 * channel + 1]) < 0.0015,
               qPrintable(QStringLiteral("gamut %1 channel %2: (%3, %4)").arg(c.gamut).arg(channel).arg(x).arg(y)));
    }
  }
  // The two made-up camera gamuts still form triangles inside the plot.
  for (int gamut : {2, 3}) {
    for (int channel = 0; channel < 3; ++channel) {
      float x = 0;
      float y = 0;
      vecscope::primaryXy(vecscope::kGamutMatrices[static_cast<size_t>(gamut)].data(), channel, x, y);
      QVERIFY(x > -0.1F && x < 0.8F && y > -0.1F && y < 0.9F);
    }
  }
  const auto& locus = vecscope::kLocus;
  QCOMPARE(locus.size(), size_t{243});
  QCOMPARE(locus[0].x, 0.176F);
  QCOMPARE(locus[0].y, 0.005F);
  QCOMPARE(locus[223].x, 0.735F);
  QCOMPARE(locus[223].y, 0.265F);
  QCOMPARE(locus[242].x, 0.176F);
  QCOMPARE(locus[242].y, 0.005F);
  for (const auto& p : locus) {
    const double d = -2.0 * p.x + 12.0 * p.y + 3.0;
    QVERIFY(std::abs(p.u - 4 * p.x / d) < 0.0011 && std::abs(p.v - 9 * p.y / d) < 0.0011);
  }
  // 520 nm lies near the top of the locus (y about 0.834).
  float top = 0;
  for (const auto& p : locus) top = std::max(top, p.y);
  QVERIFY(std::abs(top - 0.834F) < 0.003F);
}
