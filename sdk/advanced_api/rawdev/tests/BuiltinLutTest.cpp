// Built-in curves, matrices and Y'CbCr matrices of the LUT registry.
#include "RawdevTestSupport.h"
#include "platform/os/Text.h"

#include <cmath>
#include <set>

using platform::os::WideToUtf8;

using namespace rawdev_test;

namespace {

// Entry f of a curve, linearly interpolated between neighbouring entries.
double At(const CLutManager::LutRef& lut, double f) {
  const auto i = static_cast<std::size_t>(std::floor(f));
  const double w = f - static_cast<double>(i);
  const float* d = lut->data();
  return d[i] * (1.0 - w) + d[i + 1] * w;
}

// The camera scales of the built-in curves (black 512, white 5472): the
// entry that stands for x on scale x1, x2 or x4.
double EntryX1(double x) { return 512.0 + x * 4960.0; }
double EntryX2(double x) { return 256.0 + x * 2480.0; }
double EntryX4(double x) { return 128.0 + x * 1240.0; }

class BuiltinLuts : public ::testing::Test {
 protected:
  void SetUp() override { Manager().resetDefault(); }
  CLutManager::LutRef Curve(const wchar_t* name) {
    auto lut = Lut(name);
    EXPECT_TRUE(lut) << "missing built-in curve";
    if (lut) {
      EXPECT_EQ(lut->kind(), 2);
      EXPECT_EQ(lut->length(), 65536);
      EXPECT_EQ(lut->typeCode(), 0);
    }
    return lut;
  }
};

TEST_F(BuiltinLuts, AllThirtySixCurvesWithTheirRanges) {
  std::vector<std::wstring> names;
  ASSERT_EQ(Manager().getLutList(&names), 0);
  const std::set<std::wstring> expected = {
      L"REC709", L"DEFAULT", L"709(800)", L"QD8009G40", L"QD8009G33", L"Q-Log2", L"Q-Log3", L"LogC",
      L"Gamma2.2", L"Gamma2.4", L"Gamma2.6", L"DozoDor", L"ACESproxy", L"ACEScct", L"ACEScc2cct", L"PQ",
      L"PQ-Legal", L"HLG", L"HLG-InvSG12", L"Q-Log3-InvSG12", L"Q-Log3-InvPQ", L"Q-Log3-HlgOotf", L"HLG1000",
      L"InvHLG1000", L"InvVader", L"InvPQootf", L"Un-Q-Log2", L"Un-Q-Log3", L"Un-AcesProxy", L"Un-ACEScct",
      L"Un-Q-Log3-Vader", L"Un-Q-Log3-PQootf", L"Un-PQ", L"Un-HLG", L"Un-G24", L"Un-R709"};
  EXPECT_EQ(std::set<std::wstring>(names.begin(), names.end()), expected);
  EXPECT_EQ(names.size(), 36u);

  struct Case {
    const wchar_t* name;
    float lo, hi;
  } cases[] = {
      {L"REC709", -0.09290323f, 11.798529f}, {L"LogC", -0.09290323f, 11.798529f},
      {L"Q-Log2", -0.09290323f, 23.68996f},  {L"HLG", -0.09290323f, 23.68996f},
      {L"Q-Log3", -0.09290323f, 47.47282f},  {L"PQ", -0.09290323f, 47.47282f},
      {L"ACEScc2cct", -0.3f, 0.9f},          {L"Un-Q-Log3", 0.0f, 1.0f},
      {L"Un-PQ", -0.07305936f, 1.0947489f},  {L"Un-R709", -0.07305936f, 1.0947489f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Manager().getLutMin(c.name), c.lo, 1e-6) << WideToUtf8(c.name);
    EXPECT_NEAR(Manager().getLutMax(c.name), c.hi, 2e-5) << WideToUtf8(c.name);
  }
}

TEST_F(BuiltinLuts, ReferenceEntries) {
  const auto rec = Curve(L"REC709");
  ASSERT_TRUE(rec);
  EXPECT_FLOAT_EQ(rec->data()[512], 0.0f);
  EXPECT_NEAR(rec->data()[5472], 1.0f, 1e-6);
  EXPECT_NEAR(rec->data()[0], -0.464516f, 1e-6);

  const auto def = Curve(L"DEFAULT");
  ASSERT_TRUE(def);
  EXPECT_TRUE(std::equal(rec->data(), rec->data() + 65536, def->data()));

  // "709(800)": continuous where the knee starts (x = 0.379) and 1.09 at x = 8.
  const auto knee = Curve(L"709(800)");
  ASSERT_TRUE(knee);
  const double at = EntryX1(0.379 - 0.006666666);
  EXPECT_NEAR(At(knee, at - 0.5), 0.6115, 5e-4);
  EXPECT_NEAR(At(knee, at + 0.5), 0.6115, 5e-4);
  EXPECT_NEAR(At(knee, EntryX1(8.0 - 0.006666666)), 1.09, 1e-5);

  const auto proxy = Curve(L"ACESproxy");
  ASSERT_TRUE(proxy);
  for (int i = 0; i <= 128; ++i) ASSERT_FLOAT_EQ(proxy->data()[i], -0.3f) << i;
  EXPECT_GT(proxy->data()[129], -0.3f);

  const auto dozo = Curve(L"DozoDor");
  ASSERT_TRUE(dozo);
  EXPECT_FLOAT_EQ(dozo->data()[512], 6080.0f / 65535.0f);
  EXPECT_LE(*std::max_element(dozo->data(), dozo->data() + 65536), 1.0f);

  const auto unpq = Curve(L"Un-PQ");
  ASSERT_TRUE(unpq);
  EXPECT_LT(unpq->data()[0], 0.0f);

  // Every entry of every built-in curve is a number.
  std::vector<std::wstring> names;
  Manager().getLutList(&names);
  for (const auto& n : names) {
    const auto lut = Lut(n);
    ASSERT_TRUE(lut);
    for (int i = 0; i < 65536; ++i) ASSERT_TRUE(std::isfinite(lut->data()[i])) << WideToUtf8(n) << " " << i;
  }
}

// Curves whose formula is a public standard once the camera scale is
// applied: the standards' own reference points.
TEST_F(BuiltinLuts, StandardReferencePoints) {
  // ITU-R BT.709 OETF: V(1) = 1; 4.5 L below 0.018, 1.099 L^0.45 - 0.099
  // above. (Entries are not sampled across the break, where the standard's
  // two branches differ by 8e-5.)
  const auto rec = Curve(L"REC709");
  ASSERT_TRUE(rec);
  EXPECT_NEAR(At(rec, EntryX1(1.0)), 1.0, 1e-6);
  EXPECT_NEAR(At(rec, EntryX1(0.01)), 0.045, 1e-6);
  EXPECT_NEAR(At(rec, EntryX1(0.0178)), 0.0801, 1e-6);
  for (double L : {0.02, 0.18, 0.5, 0.9}) {
    EXPECT_NEAR(At(rec, EntryX1(L)), 1.099 * std::pow(L, 0.45) - 0.099, 5e-6) << L;
  }

  // SMPTE ST 2084 inverse EOTF with x4 = 1 at 100 cd/m2, from the standard's
  // rational constants.
  const double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
  const double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
  auto pq = [&](double nits) {
    const double y = std::pow(nits / 10000.0, m1);
    return std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2);
  };
  const auto pqLut = Curve(L"PQ");
  ASSERT_TRUE(pqLut);
  EXPECT_NEAR(pqLut->data()[1368], 0.508078, 1e-6);   // 100 cd/m2
  EXPECT_NEAR(pqLut->data()[12528], 0.751827, 1e-6);  // 1000 cd/m2
  for (double nits : {1.0, 10.0, 100.0, 203.0, 1000.0, 4000.0}) {
    EXPECT_NEAR(At(pqLut, EntryX4(nits / 100.0)), pq(nits), 5e-5) << nits;
  }
  const auto pqLegal = Curve(L"PQ-Legal");
  ASSERT_TRUE(pqLegal);
  EXPECT_TRUE(std::equal(pqLut->data(), pqLut->data() + 65536, pqLegal->data()));

  // ITU-R BT.2100 HLG OETF with scene light E = x2 / 12: 0.5 at E = 1/12,
  // 1.0 at E = 1, sqrt(3E) below 1/12.
  const auto hlg = Curve(L"HLG");
  ASSERT_TRUE(hlg);
  EXPECT_NEAR(hlg->data()[2736], 0.5, 1e-6);
  EXPECT_NEAR(hlg->data()[30016], 1.0, 1e-6);
  EXPECT_NEAR(At(hlg, EntryX2(12.0 * 0.02)), std::sqrt(3.0 * 0.02), 1e-5);
  EXPECT_NEAR(At(hlg, EntryX2(12.0 * 0.5)), 0.17883277 * std::log(12.0 * 0.5 - 0.28466892) + 0.55991073, 1e-5);

  // Academy S-2016-001 ACEScct, linear value 0.9 x4: 0.18 -> 0.4135884,
  // 0 -> 0.0729055341958355, the linear toe below 0.0078125, and
  // (log2(lin) + 9.72) / 17.52 above it.
  const auto cct = Curve(L"ACEScct");
  ASSERT_TRUE(cct);
  EXPECT_NEAR(cct->data()[376], 0.4135884, 1e-6);
  EXPECT_NEAR(cct->data()[128], 0.0729055341958355, 1e-7);
  EXPECT_NEAR(At(cct, EntryX4(0.005 / 0.9)), 10.5402377416545 * 0.005 + 0.0729055341958355, 1e-6);
  EXPECT_NEAR(At(cct, EntryX4(1.0 / 0.9)), (std::log2(1.0) + 9.72) / 17.52, 1e-6);

  // The decoders invert them: Un-ACEScct of the ACEScct code of 0.18 gives 0.18.
  const auto uncct = Curve(L"Un-ACEScct");
  ASSERT_TRUE(uncct);
  EXPECT_NEAR(At(uncct, 0.4135884 * 65536.0), 0.18, 1e-5);
}

TEST_F(BuiltinLuts, MatrixTablesByColourTemperature) {
  CLutManager::LutRef work, warm, day;
  ASSERT_TRUE(Manager().getMatrix(0, L"REC709", work));
  ASSERT_TRUE(Manager().getMatrix(4999, L"REC709", warm));
  ASSERT_TRUE(Manager().getMatrix(5000, L"REC709", day));
  EXPECT_FLOAT_EQ(work->data()[0], 1.877915f);
  EXPECT_FLOAT_EQ(warm->data()[0], 2.39195f);
  EXPECT_FLOAT_EQ(day->data()[0], 2.085946f);
  EXPECT_EQ(work->kind(), 1);
  EXPECT_EQ(work->length(), 9);

  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  CLutManager::LutRef m;
  ASSERT_TRUE(Manager().getMatrix(0, L"Q-Gamut3", m));
  EXPECT_TRUE(std::equal(identity, identity + 9, m->data()));
  for (std::uint32_t k : {1000u, 6500u}) {
    ASSERT_TRUE(Manager().getMatrix(k, L"Q-Gamut", m));
    EXPECT_TRUE(std::equal(identity, identity + 9, m->data()));
    CLutManager::LutRef a, b;
    ASSERT_TRUE(Manager().getMatrix(k, L"DEFAULT", a));
    ASSERT_TRUE(Manager().getMatrix(k, L"REC709", b));
    EXPECT_TRUE(std::equal(a->data(), a->data() + 9, b->data()));
  }
  // The Tolbra variants exist only in the working-gamut table.
  EXPECT_TRUE(Manager().getMatrix(0, L"ACES-Tolbra", m));
  EXPECT_FALSE(Manager().getMatrix(5600, L"ACES-Tolbra", m));
  EXPECT_FLOAT_EQ(m->data()[0], 2.085946f);  // daylight "DEFAULT"
}

TEST_F(BuiltinLuts, YCbCrForwardTimesInverseIsIdentity) {
  for (int colour : {7, 8}) {
    for (bool scaled : {false, true}) {
      float f[9], inv[9];
      Manager().getGamutMatrix(f, colour, false, scaled);
      Manager().getGamutMatrix(inv, colour, true, scaled);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          double s = 0.0;
          for (int k = 0; k < 3; ++k) s += static_cast<double>(f[i * 3 + k]) * inv[k * 3 + j];
          EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 2e-6) << colour << scaled << i << j;
        }
    }
  }
  float m[9];
  Manager().getGamutMatrix(m, 8, false, false);
  EXPECT_FLOAT_EQ(m[0], 0.2627f);
  EXPECT_FLOAT_EQ(m[8], -0.040214f);
  Manager().getGamutMatrix(m, 1, false, false);  // anything but 8 is BT.709
  EXPECT_FLOAT_EQ(m[1], 0.7152f);
  Manager().getGamutMatrix(m, 7, false, true);
  EXPECT_FLOAT_EQ(m[0], 0.2126f);  // luma row unscaled
  EXPECT_FLOAT_EQ(m[5], static_cast<float>(0.5 * 224.0 / 219.0));
  // The BT.709 inverse: R' = Y' + 1.5748 Cr, the published coefficient.
  Manager().getGamutMatrix(m, 7, true, false);
  EXPECT_NEAR(m[2], 1.5748, 1e-4);
  EXPECT_NEAR(m[7], 1.8556, 1e-4);
}

}  // namespace
