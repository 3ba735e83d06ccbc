// BER-coded lengths of KLV packets (SMPTE ST 336): the short form is one byte
// below 0x80; the long form is 0x80 | n followed by n big-endian bytes, n from
// 1 to 8, so a coded length takes 1 to 9 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace grvn {

struct BERLength {
  std::uint64_t value = 0;
  std::size_t size = 0;  // bytes the coded length takes, 1 to 9
};

// Decodes the length at data[0..available). Throws util::assertion_failure
// "valid BER length" for the indefinite form (0x80), a form longer than 9
// bytes, and "complete BER length" when the bytes end inside it.
BERLength decodeBER(const std::uint8_t* data, std::size_t available);

// The fewest bytes that code value (1 to 9).
std::size_t berMinimalSize(std::uint64_t value);

// Appends value coded in exactly size bytes (1 to 9; 1 is the short form and
// needs value < 0x80). Throws util::assertion_failure "BER length fits" when
// the value does not fit that size.
void appendBER(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size);

// Size of the coded length writers use for a value: 4 bytes (0x83 and three
// bytes) up to 0xFFFFFF, else 8 bytes (0x87 and seven bytes).
inline std::size_t berWriterSize(std::uint64_t value) { return value <= 0xFFFFFFu ? 4 : 8; }

}  // namespace grvn
