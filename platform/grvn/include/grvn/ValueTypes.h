// Compact numeric value types of acquisition metadata, shared by the MXF kit's
// metadata sets and the engine's metadata dictionary. The conversions
// (Decimal16::fromDouble/toDouble, Binary16::fromFloat) live beside the
// dictionary's value converters.
#pragma once

#include "grvn/KLVKey.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace util {

// The one error of the metadata dictionary: "assertion failure: " followed by
// the failed condition.
class assertion_failure : public std::runtime_error {
 public:
  explicit assertion_failure(const std::string& condition)
      : std::runtime_error("assertion failure: " + condition), condition_(condition) {}
  const std::string& condition() const { return condition_; }

 private:
  std::string condition_;
};

}  // namespace util

// 16-bit decimal floating point: mantissa (0..4095) x 10^exponent (-8..7).
// Stored form: exponent in the top four bits (two's complement), mantissa in
// the low twelve, most significant byte first. A default value is zero in its
// normalised form (mantissa 0, exponent -8).
struct Decimal16 {
  std::uint16_t mantissa = 0;
  std::int8_t exponent = -8;

  // fromDouble: 0 <= x < 4.0955e10, else util::assertion_failure
  // "valid Decimal16 value"; the mantissa is rounded half up and the result is
  // normalised (mantissa >= 410 unless the exponent is -8).

  static Decimal16 fromDouble(double x);
  static double toDouble(Decimal16 d);

  friend constexpr bool operator==(const Decimal16&, const Decimal16&) = default;
};

// IEEE 754 binary16 held unpacked.
struct Binary16 {
  std::uint8_t sign = 0;       // 0 or 1
  std::uint16_t mantissa = 0;  // the 10 stored fraction bits
  std::uint8_t exponent = 0;   // biased by 15; 31 = infinity or NaN

  // fromFloat: finite values must lie strictly between -65536 and 65536, else
  // util::assertion_failure "valid Binary16 value". Rounds to nearest, ties to
  // even; saturates at 65504 instead of overflowing to infinity; magnitudes
  // below 2^-24 become zero; infinities and NaNs (payload kept) pass.
  static Binary16 fromFloat(float x);
  constexpr std::uint16_t packed() const {
    return static_cast<std::uint16_t>((sign & 1u) << 15 | (exponent & 0x1Fu) << 10 | (mantissa & 0x3FFu));
  }

  friend constexpr bool operator==(const Binary16&, const Binary16&) = default;
};

// Numerator and denominator of one unsigned width: 32-bit (GPS values) or
// 8-bit (pixel aspect ratio).
template <class T>
struct TavrinRational {
  T numerator{};
  T denominator{};

  friend constexpr bool operator==(const TavrinRational&, const TavrinRational&) = default;
};

// Three 32-bit rationals in order.
struct TavrinTriple {
  std::array<TavrinRational<std::uint32_t>, 3> values{};

  friend constexpr bool operator==(const TavrinTriple&, const TavrinTriple&) = default;
};

// An opaque byte stream value.
using MXFDataStream = std::vector<std::uint8_t>;
