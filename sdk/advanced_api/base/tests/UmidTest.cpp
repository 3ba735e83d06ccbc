/*
 * Exercises a value class that stores up to 64 bytes together with their length. The tests fill it
 * with bytes from Pattern, then check them through the hex text, the copy-out call or equality
 * with a second object. Lengths 32 and 64 are the two that count as basic and extended; the other
 * non-zero lengths tried are just valid.
 */
#include <fendrel/Umid.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using corvel::CUmid;

namespace {

// The step 37 is odd, so values repeat only after 256 bytes and a shifted or swapped byte shows
// up. Seed 1 gives 1, 38, 75.
std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + 37 * i);
  return v;
}

// Reads the text back independently of the class: two hex digits per byte.
std::vector<std::uint8_t> ParseHex(const std::wstring& text) {
  std::vector<std::uint8_t> bytes;
  // The bound ignores an odd last digit instead of parsing half a pair.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

TEST(Umid, EmptyValue) {
  const CUmid u;
  EXPECT_FALSE(u.IsValid());
  EXPECT_FALSE(u.IsBasic());
  EXPECT_FALSE(u.IsExtended());
  EXPECT_EQ(u.GetAsString(), L"");
  std::uint8_t out[64];
  EXPECT_EQ(u.Get(out, 0), 0);
}

TEST(Umid, TextRoundTripsAtEveryLength) {
  for (std::uint16_t len : {1, 4, 32, 33, 63, 64}) {
    const auto bytes = Pattern(len, static_cast<std::uint8_t>(len));
    CUmid u;
    ASSERT_EQ(u.Set(bytes.data(), len), len);
    const std::wstring text = u.GetAsString();
    ASSERT_EQ(text.size(), 2u * len);
    EXPECT_EQ(text.find_first_not_of(L"0123456789ABCDEF"), std::wstring::npos) << len;
    EXPECT_EQ(ParseHex(text), bytes) << len;
    EXPECT_EQ(u.IsBasic(), len == 32);
    EXPECT_EQ(u.IsExtended(), len == 64);
    EXPECT_TRUE(u.IsValid());
  }
  const std::uint8_t head[] = {0x06, 0x0A, 0x2B, 0x34};
  CUmid u;
  u.Set(head, 4);
  EXPECT_EQ(u.GetAsString(), L"060A2B34");
  // 0x00 and 0x0F check that small bytes keep their leading zero in the text.
  const std::uint8_t edges[] = {0x00, 0xFF, 0x0F, 0xF0};
  u.Set(edges, 4);
  EXPECT_EQ(u.GetAsString(), L"00FF0FF0");
}

TEST(Umid, RefusedSetKeepsTheValue) {
  const auto bytes = Pattern(65, 1);
  CUmid u;
  ASSERT_EQ(u.Set(bytes.data(), 32), 32);
  const CUmid before = u;
  EXPECT_EQ(u.Set(bytes.data(), 65), 0);
  EXPECT_EQ(u, before);
  EXPECT_EQ(u.Set(nullptr, 16), 0);
  EXPECT_EQ(u, before);
  // Returns 0 just like the refusals above, so only the changed value tells them apart.
  EXPECT_EQ(u.Set(bytes.data(), 0), 0);  // a real empty set
  EXPECT_FALSE(u.IsValid());
  EXPECT_EQ(u, CUmid());
}

TEST(Umid, ShorterSetClearsTheOldTail) {
  const auto longer = Pattern(64, 9);
  // The same seed makes the first 32 bytes equal, so only leftovers in the tail could make a and b
  // differ.
  const auto shorter = Pattern(32, 9);
  CUmid a;
  a.Set(longer.data(), 64);
  a.Set(shorter.data(), 32);
  CUmid b;
  b.Set(shorter.data(), 32);
  EXPECT_EQ(a, b);  // equality covers all 64 bytes
}

TEST(Umid, GetNeedsRoomForTheStoredLength) {
  const auto bytes = Pattern(32, 3);
  CUmid u;
  u.Set(bytes.data(), 32);
  std::vector<std::uint8_t> out(64, 0xEE);
  EXPECT_EQ(u.Get(out.data(), 31), 0);
  EXPECT_EQ(out, std::vector<std::uint8_t>(64, 0xEE));  // nothing copied
  EXPECT_EQ(u.Get(nullptr, 64), 0);
  EXPECT_EQ(u.Get(out.data(), 32), 32);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin()));
  EXPECT_EQ(out[32], 0xEE);
}

TEST(Umid, CopyAssignEqualityAndClear) {
  const auto bytes = Pattern(64, 5);
  CUmid a;
  a.Set(bytes.data(), 64);
  CUmid b(a);
  EXPECT_EQ(a, b);
  CUmid c;
  c = a;
  EXPECT_EQ(c, a);
  const CUmid& same = c;
  c = same;  // self-assignment keeps the value
  EXPECT_EQ(c, a);

  CUmid d;
  d.Set(bytes.data(), 63);
  EXPECT_NE(a, d);  // same bytes, other length
  auto other = bytes;
  // Flips one bit of the last byte, so the comparison has to reach index 63.
  other[63] ^= 1;
  CUmid e;
  e.Set(other.data(), 64);
  EXPECT_NE(a, e);

  a.Clear();
  EXPECT_EQ(a, CUmid());
  // b keeps its bytes after a is cleared, which shows the copy is independent.
  EXPECT_NE(a, b);
}

}  // namespace
