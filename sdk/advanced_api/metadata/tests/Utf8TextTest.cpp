// The replacing UTF-8 decoder and the validity test: every kind of broken
// sequence, and how far each one advances.
#include "metadata/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Every code point of the bytes with the number of bytes each one took.
std::vector<std::pair<char32_t, int>> Walk(const std::string& bytes) {
  std::vector<std::pair<char32_t, int>> out;
  const char* it = bytes.data();
  const char* end = it + bytes.size();
  // The decoder moves the pointer itself, so the loop ends only if the steps add up to exactly the
  // length of the text.
  while (it != end) {
    const char* before = it;
    const char32_t c = decodeUtf8Replacing(it, end);
    out.emplace_back(c, static_cast<int>(it - before));
    // Without this check a decoder that stands still would loop forever, and one that jumps past
    // the end would never meet the loop condition. ADD_FAILURE does not leave the function, so the
    // break is needed.
    if (it <= before || it > end) {
      ADD_FAILURE() << "no progress or overrun";
      break;
    }
  }
  return out;
}

TEST(Utf8Text, DecodeReplacingTable) {
  using Steps = std::vector<std::pair<char32_t, int>>;
  struct Case {
    const char* what;
    std::string bytes;
    Steps steps;
  };
  // Literals such as "\xFF" "A" are split because a hex escape would otherwise take the A as a
  // further digit. Continuation bytes behind an accepted lead are replaced together with it, so C1
  // BF 80 80 is one step of 4, while F8 is no lead and its five bytes are five steps.
  const std::vector<Case> cases = {
      {"ascii", "A\x7F", {{U'A', 1}, {0x7F, 1}}},
      {"two bytes", "\xC3\xA9", {{0xE9, 2}}},
      {"three bytes", "\xE2\x82\xAC", {{0x20AC, 3}}},
      {"four bytes", "\xF0\x9F\x98\x80", {{0x1F600, 4}}},
      {"highest", "\xF4\x8F\xBF\xBF", {{0x10FFFF, 4}}},
      {"U+FFFE is a code point", "\xEF\xBF\xBE", {{0xFFFE, 3}}},
      {"lone continuation", "\x80\x80", {{0xFFFD, 1}, {0xFFFD, 1}}},
      {"invalid lead FF", "\xFF" "A", {{0xFFFD, 1}, {U'A', 1}}},
      {"invalid lead F8", "\xF8\x88\x80\x80\x80", {{0xFFFD, 1}, {0xFFFD, 1}, {0xFFFD, 1}, {0xFFFD, 1}, {0xFFFD, 1}}},
      {"cut by the end, one byte", "A\xC3", {{U'A', 1}, {0xFFFD, 1}}},
      {"cut by the end, two bytes", "\xE2\x82", {{0xFFFD, 2}}},
      {"cut by the end, three bytes", "\xF0\x9F\x98", {{0xFFFD, 3}}},
      {"incomplete before ascii", "\xE2" "A", {{0xFFFD, 1}, {U'A', 1}}},
      {"incomplete after one continuation", "\xE2\x82" "A", {{0xFFFD, 2}, {U'A', 1}}},
      {"overlong two bytes", "\xC0\x80" "A", {{0xFFFD, 2}, {U'A', 1}}},
      {"overlong three bytes", "\xE0\x80\xAF", {{0xFFFD, 3}}},
      {"overlong with extra continuations", "\xC1\xBF\x80\x80", {{0xFFFD, 4}}},
      {"surrogate", "\xED\xA0\x80" "B", {{0xFFFD, 3}, {U'B', 1}}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {{0xFFFD, 4}}},
      {"lead F5", "\xF5\x80\x80\x80", {{0xFFFD, 4}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Walk(c.bytes), c.steps) << c.what;
  }
}

TEST(Utf8Text, DecodeAtEndDoesNotMove) {
  const char text[] = "x";
  const char* it = text + 1;
  // The replacement character comes back even though nothing was read, so a caller has to test for
  // the end itself, as Walk does.
  EXPECT_EQ(decodeUtf8Replacing(it, text + 1), char32_t{0xFFFD});
  EXPECT_EQ(it, text + 1);
}

TEST(Utf8Text, ValidityTable) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // The text with the embedded null needs its length of 10, since conversion from a plain literal
  // would stop after "nul". Noncharacters such as U+FFFF count as valid, unlike surrogates,
  // overlong forms and cut sequences.
  const std::vector<Case> cases = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9t\xC3\xA9", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xEF\xBF\xBF", true},
      {std::string("nul\0inside", 10), true},
      {"\xFF", false},
      {"\x80", false},
      {"\xC3", false},
      {"\xC0\x80", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"ok\xE2\x82", false},
  };
  // PrintToString writes unprintable bytes as escapes, so the message stays readable for broken
  // input.
  for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

}  // namespace
