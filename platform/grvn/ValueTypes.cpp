// Conversions of the compact numeric value types of acquisition metadata.
#include "grvn/ValueTypes.h"

#include <bit>
#include <cmath>

namespace {

// 10^e for e = -8..7, indexed by e + 8. Constant-initialised, so it is ready
// before any code runs.
constexpr double kDecimalPowers[16] = {1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1,
                                       1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7};

// The smallest exponent e with x < 4095.5 x 10^e, written as the decade
// thresholds for e = -8..6; anything above the last one takes exponent 7.
constexpr double kDecimalThresholds[15] = {4.0955e-5, 4.0955e-4, 0.0040955, 0.040955, 0.40955,
                                           4.0955,    40.955,    409.55,    4095.5,   40955,
                                           409550,    4095500,   40955000,  409550000, 4095500000};

double decimalPower(int exponent) {
  if (exponent >= -8 && exponent <= 7) {
    return kDecimalPowers[exponent + 8];
  }
  // Only reachable for hand-made values outside the stored range.
  return std::pow(10.0, exponent);
}

}  // namespace

Decimal16 Decimal16::fromDouble(double x) {
  // Written so that NaN fails as well.
  if (!(x >= 0.0 && x < 4.0955e10)) {
    throw util::assertion_failure("valid Decimal16 value");
  }
  int exponent = 7;
  for (int i = 0; i < 15; ++i) {
    if (x < kDecimalThresholds[i]) {
      exponent = i - 8;
      break;
    }
  }
  const double scaled = x / kDecimalPowers[exponent + 8] + 0.5;
  const auto mantissa = static_cast<std::uint32_t>(scaled);
  if (!(10 * mantissa > 4095 || exponent == -8)) {
    throw util::assertion_failure("is Decimal16 normalized");
  }
  Decimal16 d;
  d.mantissa = static_cast<std::uint16_t>(mantissa);
  d.exponent = static_cast<std::int8_t>(exponent);
  return d;
}

double Decimal16::toDouble(Decimal16 d) {
  std::uint32_t mantissa = d.mantissa;
  int exponent = d.exponent;
  while (10 * mantissa <= 4095 && exponent >= -7 && exponent <= 8) {
    mantissa *= 10;
    --exponent;
  }
  return static_cast<double>(mantissa) * decimalPower(exponent);
}

Binary16 Binary16::fromFloat(float x) {
  if (std::isfinite(x) && !(x > -65536.0f && x < 65536.0f)) {
    throw util::assertion_failure("valid Binary16 value");
  }
  const auto bits = std::bit_cast<std::uint32_t>(x);
  Binary16 h;
  h.sign = static_cast<std::uint8_t>(bits >> 31);
  const int e = static_cast<int>((bits >> 23) & 0xFF) - 127;
  const std::uint32_t f = bits & 0x7FFFFF;

  if (e == 128) {  // infinity or NaN
    h.exponent = 31;
    std::uint32_t m = f >> 13;
    if (f != 0 && m == 0) {
      m = 1;  // a NaN must stay a NaN
    }
    h.mantissa = static_cast<std::uint16_t>(m);
    return h;
  }
  if (e < -24) {  // too small for the format (zero and float subnormals included)
    h.exponent = 0;
    h.mantissa = 0;
    return h;
  }

  std::uint32_t exponent = 0;
  std::uint32_t mantissa = 0;
  std::uint32_t remainder = 0;
  int shift = 0;
  if (e <= -15) {  // subnormal result
    shift = -1 - e;
    mantissa = (f | 0x800000u) >> shift;
    remainder = f & ((1u << shift) - 1u);
  } else {
    exponent = static_cast<std::uint32_t>(e + 15);
    shift = 13;
    mantissa = f >> 13;
    remainder = f & 0x1FFFu;
  }
  const std::uint32_t half = 1u << (shift - 1);
  if (remainder > half || (remainder == half && (mantissa & 1u) != 0)) {
    if (mantissa < 1023) {
      ++mantissa;
    } else if (exponent < 30) {
      mantissa = 0;
      ++exponent;
    }
    // mantissa 1023 with exponent 30 stays: the largest finite value, 65504.
  }
  h.exponent = static_cast<std::uint8_t>(exponent);
  h.mantissa = static_cast<std::uint16_t>(mantissa);
  return h;
}
