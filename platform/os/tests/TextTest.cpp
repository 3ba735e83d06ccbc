/*
 * Checks conversions between UTF-8, UTF-16 and wide text, including the replacement of invalid
 * input.
 */
#include "platform/os/Text.h"

#include <gtest/gtest.h>

using namespace platform::os;

TEST(Text, Utf8RoundTripsEveryPlane) {
  const std::wstring wide = L"A\u00e9\u4e2d\U0001F3AC";
  const std::string utf8 = WideToUtf8(wide);
  EXPECT_EQ(utf8, "A\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xAC");
  EXPECT_EQ(Utf8ToWide(utf8), wide);
}

TEST(Text, InvalidUtf8BecomesReplacement) {
  struct Case {
    std::string in;
    std::wstring out;
  };
  // The number of U+FFFD counts too: 0xC0 cannot start a sequence, so it and 0xAF are replaced
  // separately, while an encoded surrogate becomes a single one.
  const Case cases[] = {
      {"\xFF", L"\uFFFD"},                 // never a lead byte
      {"a\xC3", L"a\uFFFD"},               // truncated at the end
      {"\xC3(", L"\uFFFD("},               // continuation missing
      {"\xC0\xAF", L"\uFFFD\uFFFD"},       // overlong form
      {"\xED\xA0\x80", L"\uFFFD"},         // encoded surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD"},     // above U+10FFFF
      {std::string("x\0y", 3), std::wstring(L"x\0y", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
}

TEST(Text, Utf16SurrogatePairsAndLoneSurrogates) {
  // 0x1F3AC - 0x10000 is 0xF3AC; its upper bits 0x3C give 0xD83C and its low ten bits 0x3AC give
  // 0xDFAC.
  EXPECT_EQ(WideToUtf16(L"\U0001F3AC"), std::u16string(u"\xD83C\xDFAC"));
  EXPECT_EQ(Utf16ToWide(u"\xD83C\xDFAC"), L"\U0001F3AC");
  EXPECT_EQ(Utf16ToWide(std::u16string(1, u'\xDC00')), L"\uFFFD");
  // 0x110000 is the first value past the Unicode range.
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
}
