/*
 * Reads and writes BER lengths: one byte for values below 0x80, otherwise a byte 0x80 + n followed
 * by n big-endian bytes.
 */
#include "grvn/BER.h"

#include "grvn/ValueTypes.h"

namespace grvn {

// Accepts forms longer than needed, so 83 00 00 05 is the value 5 in 4 bytes. The indefinite form
// 0x80 is refused.
BERLength decodeBER(const std::uint8_t* data, std::size_t available) {
  if (available == 0) throw util::assertion_failure("complete BER length");
  const std::uint8_t first = data[0];
  if (first < 0x80) return {first, 1};
  const std::size_t n = first & 0x7Fu;
  if (n == 0 || n > 8) throw util::assertion_failure("valid BER length");
  if (available < n + 1) throw util::assertion_failure("complete BER length");
  std::uint64_t value = 0;
  for (std::size_t i = 1; i <= n; ++i) value = value << 8 | data[i];
  return {value, n + 1};
}

std::size_t berMinimalSize(std::uint64_t value) {
  if (value < 0x80) return 1;
  std::size_t n = 0;
  for (std::uint64_t v = value; v != 0; v >>= 8) ++n;
  return n + 1;
}

// The size includes the prefix byte: 0x1234 in size 4 gives 83 00 12 34.
void appendBER(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size) {
  if (size == 0 || size > 9) throw util::assertion_failure("BER length fits");
  if (size == 1) {
    if (value >= 0x80) throw util::assertion_failure("BER length fits");
    out.push_back(static_cast<std::uint8_t>(value));
    return;
  }
  const std::size_t n = size - 1;
  // With n at 8 any value fits, and the test is skipped because shifting a 64-bit value by 64 is
  // undefined.
  if (n < 8 && (value >> (8 * n)) != 0) throw util::assertion_failure("BER length fits");
  out.push_back(static_cast<std::uint8_t>(0x80u | n));
  for (std::size_t i = n; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace grvn
