/*
 * Hashes a byte string by adding it, twelve bytes at a time, to three 32-bit words that start from
 * the length and both initial values. Between blocks mix stirs the words; finalMix stirs them
 * after the last block. hashlittle takes the same path with a zero secondary value.
 */
#include "metadata/Lookup3.h"

namespace {

// k must stay within 1 to 31, since a shift by 32 is undefined.
constexpr std::uint32_t rot(std::uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

void mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
  a -= c; a ^= rot(c, 4);  c += b;
  b -= a; b ^= rot(a, 6);  a += c;
  c -= b; c ^= rot(b, 8);  b += a;
  a -= c; a ^= rot(c, 16); c += b;
  b -= a; b ^= rot(a, 19); a += c;
  c -= b; c ^= rot(b, 4);  b += a;
}

void finalMix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c) {
  c ^= b; c -= rot(b, 14);
  a ^= c; a -= rot(c, 11);
  b ^= a; b -= rot(a, 25);
  c ^= b; c -= rot(b, 16);
  a ^= c; a -= rot(c, 4);
  b ^= a; b -= rot(a, 14);
  c ^= b; c -= rot(b, 24);
}

// Little-endian word of up to four bytes.
std::uint32_t word(const std::uint8_t* k, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n && i < 4; ++i) v += static_cast<std::uint32_t>(k[i]) << (8 * i);
  return v;
}

}  // namespace

void hashlittle2(const void* key, std::size_t length, std::uint32_t* pc, std::uint32_t* pb) {
  const auto* k = static_cast<const std::uint8_t*>(key);
  std::uint32_t a, b, c;
  a = b = c = 0xdeadbeefu + static_cast<std::uint32_t>(length) + *pc;
  c += *pb;
  // A last full block is left for finalMix: 24 bytes take one round here and leave 12.
  while (length > 12) {
    a += word(k, 4);
    b += word(k + 4, 4);
    c += word(k + 8, 4);
    mix(a, b, c);
    length -= 12;
    k += 12;
  }
  if (length == 0) {  // the last block was mixed already, or there was none
    *pc = c;
    *pb = b;
    return;
  }
  // The last 1 to 12 bytes.
  a += word(k, length);
  // A seven-byte tail puts four bytes in a and three in b.
  if (length > 4) b += word(k + 4, length - 4);
  if (length > 8) c += word(k + 8, length - 8);
  finalMix(a, b, c);
  *pc = c;
  *pb = b;
}

std::uint32_t hashlittle(const void* key, std::size_t length, std::uint32_t initval) {
  std::uint32_t c = initval, b = 0;
  hashlittle2(key, length, &c, &b);
  return c;
}
