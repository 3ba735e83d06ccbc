/*
 * Checks the truncation contract of the bounded formatters: the length when the text fits, -1 when
 * it does not, with the buffer NUL-terminated either way.
 */
#include "platform/os/Format.h"

#include <gtest/gtest.h>

#include <string>

using platform::os::FormatBounded;
using platform::os::FormatBoundedW;

TEST(FormatBounded, FitsReturnsLength) {
  char buf[16];
  EXPECT_EQ(FormatBounded(buf, sizeof buf, "%s-%d", "ab", 42), 5);
  EXPECT_STREQ(buf, "ab-42");
}

TEST(FormatBounded, BoundaryAndTruncation) {
  struct Case {
    std::size_t length;
    int expected;
  };
  // A 4096-byte buffer holds at most 4095 characters; one more is truncation.
  const Case cases[] = {{0, 0}, {1, 1}, {4094, 4094}, {4095, 4095}, {4096, -1}, {10000, -1}};
  for (const auto& c : cases) {
    std::string text(c.length, 'x');
    char buf[4096];
    const int n = FormatBounded(buf, sizeof buf, "%s", text.c_str());
    EXPECT_EQ(n, c.expected) << "length " << c.length;
    // Even when -1 is returned the buffer keeps as much as fits: 4096 characters leave 4095 and
    // the NUL.
    EXPECT_EQ(std::string(buf).size(), std::min<std::size_t>(c.length, 4095)) << "length " << c.length;
  }
}

TEST(FormatBounded, BadArguments) {
  char buf[4];
  EXPECT_EQ(FormatBounded(nullptr, 4, "x"), -1);
  EXPECT_EQ(FormatBounded(buf, 0, "x"), -1);
}

TEST(FormatBoundedW, TruncationGivesMinusOneAndTerminates) {
  wchar_t buf[4];
  // The capacity counts wide characters, not bytes: three and the NUL fill all four.
  EXPECT_EQ(FormatBoundedW(buf, 4, L"%ls", L"abc"), 3);
  EXPECT_EQ(std::wstring(buf), L"abc");
  EXPECT_EQ(FormatBoundedW(buf, 4, L"%ls", L"abcd"), -1);
  // Only termination is required here, not which characters survive truncation.
  EXPECT_LT(std::wstring(buf).size(), 4u);
}
