// Value types shared by the MXF kit and the engine's metadata dictionary.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A 16-byte SMPTE universal label (or UUID-form identifier) in file order,
// byte 0 first. Byte 7 is the version byte of the register.
struct KLVKey {
  std::array<std::uint8_t, 16> bytes{};

  constexpr KLVKey() = default;
  constexpr explicit KLVKey(const std::array<std::uint8_t, 16>& b) : bytes(b) {}

  constexpr std::uint8_t& operator[](std::size_t i) { return bytes[i]; }
  constexpr const std::uint8_t& operator[](std::size_t i) const { return bytes[i]; }
  const std::uint8_t* data() const { return bytes.data(); }
  std::uint8_t* data() { return bytes.data(); }
  static constexpr std::size_t size() { return 16; }

  // Exact comparison of all 16 bytes (byte 7 included).
  friend constexpr bool operator==(const KLVKey&, const KLVKey&) = default;
};

// SMPTE rational: signed 32-bit numerator and denominator, stored numerator
// first, each big-endian.
struct MXFRational {
  std::int32_t numerator = 0;
  std::int32_t denominator = 0;

  friend constexpr bool operator==(const MXFRational&, const MXFRational&) = default;
};
