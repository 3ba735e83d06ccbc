/*
 * Checks two compact number encodings, a decimal mantissa with a power-of-ten exponent and a
 * half-precision float. Each gets hand-picked examples at its limits and then wide sweeps. The
 * decimal sweep tests properties of the result, such as range and rounding error, while the binary
 * sweeps compare bit patterns with Imath, through a reference function that overrides Imath where
 * a different result is expected.
 */
#include "metadata/ValueText.h"
#include "FailureOf.h"

#include <Imath/half.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace {

// ---- Decimal16 ----

TEST(Decimal16, FromDoubleExamples) {
  struct Case {
    double x;
    std::uint16_t mantissa;
    std::int8_t exponent;
  };
  // The smallest exponent whose rounded mantissa fits in 4095 wins. 4095.4 rounds to 4095 and
  // stays at exponent 0; 4095.5 would round to 4096, so it moves to exponent 1, where 409.55
  // becomes 410. 1e-9 is a tenth of the smallest step and becomes zero.
  const Case cases[] = {
      {0.0, 0, -8},          {1.0, 1000, -3},      {0.035, 3500, -5},        {12.5, 1250, -2},
      {4095.4, 4095, 0},     {4095.5, 410, 1},     {123456, 1235, 2},        {0.00001, 1000, -8},
      {4.09549e-05, 4095, -8}, {4.0955e-05, 410, -7}, {40954000000.0, 4095, 7}, {0.5, 500, -3},
      {1e-9, 0, -8},         {4094.95, 4095, 0},
  };
  for (const auto& c : cases) {
    const Decimal16 d = Decimal16::fromDouble(c.x);
    EXPECT_EQ(d.mantissa, c.mantissa) << c.x;
    EXPECT_EQ(d.exponent, c.exponent) << c.x;
  }
  // The first value is 4095.5 steps at exponent 7, which rounds to 4096 with no higher exponent to
  // move to. -1e-300 must fail although its magnitude would round to zero.
  for (double bad : {40955000000.0, -1.0, -1e-300, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(failureTextOf([&] { Decimal16::fromDouble(bad); }), "assertion failure: valid Decimal16 value") << bad;
  }
  EXPECT_EQ(Decimal16{}, (Decimal16{0, -8}));
}

TEST(Decimal16, ToDoubleExamples) {
  EXPECT_DOUBLE_EQ(Decimal16::toDouble({410, 1}), 4100.0);
  EXPECT_DOUBLE_EQ(Decimal16::toDouble({4095, -8}), 4.095e-05);
  EXPECT_DOUBLE_EQ(Decimal16::toDouble({1, -8}), 1e-08);
  EXPECT_DOUBLE_EQ(Decimal16::toDouble({5, 0}), 5.0);
  EXPECT_DOUBLE_EQ(Decimal16::toDouble({0, 7}), 0.0);
  EXPECT_DOUBLE_EQ(Decimal16::toDouble({4095, 7}), 4.095e10);
  // Values outside the stored exponent range still give mantissa x 10^exponent.
  EXPECT_DOUBLE_EQ(Decimal16::toDouble({500, 9}), 5e11);
  EXPECT_DOUBLE_EQ(Decimal16::toDouble({500, -20}), 5e-18);
}

TEST(Decimal16, SweepStaysNormalisedAndWithinHalfAStep) {
  // Growing by 1.37% a step gives about 169 points per decade; the end is the first value that is
  // refused.
  for (double x = 1e-9; x < 4.0955e10; x *= 1.0137) {
    const Decimal16 d = Decimal16::fromDouble(x);
    ASSERT_LE(d.mantissa, 4095) << x;
    // A mantissa of 409 or less would also fit one exponent lower (409 becomes 4090), so it may
    // appear only at -8, where no lower exponent exists.
    ASSERT_TRUE(d.mantissa >= 410 || d.exponent == -8) << x;
    ASSERT_GE(d.exponent, -8) << x;
    ASSERT_LE(d.exponent, 7) << x;
    const double step = std::pow(10.0, d.exponent);
    EXPECT_LE(std::fabs(Decimal16::toDouble(d) - x), 0.5 * step * (1 + 1e-9)) << x;
    // Converting the value back gives the same pair.
    EXPECT_EQ(Decimal16::fromDouble(Decimal16::toDouble(d)), d) << x;
  }
}

// ---- Binary16 ----

std::uint16_t packed(float x) { return Binary16::fromFloat(x).packed(); }

// What Binary16::fromFloat must give for a non-NaN x: Imath's round-to-nearest-
// even half, except that values from 65504 up to 65536 saturate at 65504 instead
// of becoming infinite and magnitudes below 2^-24 flush to zero. nullopt: the
// conversion must fail.
std::optional<std::uint16_t> expectedBits(float x) {
  // signbit also sees the sign of -0.0, which a comparison with zero would miss.
  const std::uint16_t sign = std::signbit(x) ? 0x8000 : 0x0000;
  const float a = std::fabs(x);
  // Must come before the 65536 test, which would otherwise count infinity as a failure.
  if (std::isinf(a)) {
    return static_cast<std::uint16_t>(sign | 0x7C00);
  }
  if (a >= 65536.0f) {
    return std::nullopt;
  }
  if (a >= 65504.0f) {
    return static_cast<std::uint16_t>(sign | 0x7BFF);
  }
  // Rounding to nearest would lift 5e-08 to the smallest half, about 5.96e-08, so Imath cannot be
  // asked here.
  if (a < std::ldexp(1.0f, -24)) {
    return sign;
  }
  return Imath::half(x).bits();
}

void checkAgainstReference(float x) {
  const auto expected = expectedBits(x);
  if (!expected) {
    EXPECT_EQ(failureTextOf([&] { Binary16::fromFloat(x); }), "assertion failure: valid Binary16 value") << x;
    return;
  }
  const Binary16 h = Binary16::fromFloat(x);
  // A failed ASSERT leaves only this helper; the caller's loop goes on to the next value.
  ASSERT_EQ(h.packed(), *expected) << "x = " << x << " bits " << std::hex << std::bit_cast<std::uint32_t>(x);
  ASSERT_LE(h.sign, 1);
  ASSERT_LE(h.mantissa, 1023);
  ASSERT_LE(h.exponent, 31);
}

TEST(Binary16, PartExamples) {
  EXPECT_EQ(packed(1.0f), 0x3C00);
  EXPECT_EQ(packed(0.1f), 0x2E66);
  EXPECT_EQ(packed(65519.0f), 0x7BFF);
  EXPECT_EQ(packed(65535.9f), 0x7BFF);
  EXPECT_EQ(packed(-65535.9f), 0xFBFF);
  EXPECT_EQ(packed(6e-08f), 0x0001);
  EXPECT_EQ(packed(5e-08f), 0x0000);
  EXPECT_EQ(packed(3e-08f), 0x0000);
  EXPECT_EQ(packed(std::numeric_limits<float>::infinity()), 0x7C00);
  EXPECT_EQ(packed(-std::numeric_limits<float>::infinity()), 0xFC00);
  EXPECT_EQ(packed(std::numeric_limits<float>::quiet_NaN()), 0x7E00);
  const Binary16 negZero = Binary16::fromFloat(-0.0f);
  EXPECT_EQ(negZero.sign, 1);
  EXPECT_EQ(negZero.exponent, 0);
  EXPECT_EQ(negZero.mantissa, 0);
  EXPECT_EQ(failureTextOf([] { Binary16::fromFloat(65536.0f); }), "assertion failure: valid Binary16 value");
  EXPECT_EQ(failureTextOf([] { Binary16::fromFloat(-1e30f); }), "assertion failure: valid Binary16 value");
}

TEST(Binary16, NaNPayloadsStayNaN) {
  struct Case {
    std::uint32_t floatBits;
    std::uint16_t halfBits;
  };
  // Keeping the top ten fraction bits of 0x7F800001 would leave zero, which is the pattern of
  // infinity, so a low bit is set to give 0x7C01.
  const Case cases[] = {
      {0x7FC00000u, 0x7E00},  // quiet NaN
      {0x7F800001u, 0x7C01},  // payload only below the kept bits: still a NaN
      {0xFFC12345u, 0xFE09},  // sign and the top ten fraction bits are kept
      {0x7FFFFFFFu, 0x7FFF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(packed(std::bit_cast<float>(c.floatBits)), c.halfBits) << std::hex << c.floatBits;
  }
}

// Every half value, the float on each side of it, the midpoints between
// neighbouring halves (ties) and the floats right next to those midpoints.
TEST(Binary16, AgreesWithImathAroundEveryHalfValue) {
  for (std::uint32_t bits = 0; bits < 0x10000; ++bits) {
    if ((bits & 0x7C00) == 0x7C00) {
      continue;  // infinities and NaNs
    }
    Imath::half h;
    h.setBits(static_cast<std::uint16_t>(bits));
    const float f = h;
    Imath::half next;
    // For the largest finite half the next pattern is infinity, so the midpoint is infinite too
    // and its neighbour towards zero is the largest float, which must be refused.
    next.setBits(static_cast<std::uint16_t>(bits + 1));
    const float g = next;
    const float mid = f + (g - f) / 2;  // exact: halves have far fewer bits than floats
    const float points[] = {f,
                            std::nextafter(f, -std::numeric_limits<float>::infinity()),
                            std::nextafter(f, std::numeric_limits<float>::infinity()),
                            mid,
                            std::nextafter(mid, 0.0f),
                            std::nextafter(mid, std::numeric_limits<float>::infinity() * (mid < 0 ? -1.0f : 1.0f))};
    for (float x : points) {
      checkAgainstReference(x);
    }
  }
}

TEST(Binary16, AgreesWithImathOnAStridedSweepOfAllFloats) {
  // A prime stride visits every exponent and a spread of low fraction bits.
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 4099) {
    const float x = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    // The reference covers non-NaN input only.
    if (std::isnan(x)) {
      continue;
    }
    checkAgainstReference(x);
  }
}

TEST(Binary16, ToFloatIsExact) {
  for (std::uint32_t bits = 0; bits < 0x10000; ++bits) {
    Binary16 b;
    b.sign = static_cast<std::uint8_t>(bits >> 15);
    b.exponent = static_cast<std::uint8_t>((bits >> 10) & 0x1F);
    b.mantissa = static_cast<std::uint16_t>(bits & 0x3FF);
    Imath::half h;
    h.setBits(static_cast<std::uint16_t>(bits));
    const float mine = binary16ToFloat(b);
    const float ref = h;
    if (std::isnan(ref)) {
      EXPECT_TRUE(std::isnan(mine)) << bits;
    } else {
      // Comparing bits tells -0.0 from 0.0, which == would not.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(mine), std::bit_cast<std::uint32_t>(ref)) << bits;
    }
  }
}

}  // namespace
