/*
 * Checks caseless name comparison and the folder lookup built on the same rule. The lookup tests
 * create entries in a temporary folder and compare the returned path, whose spelling must be that
 * of the entry on disk and not that of the request.
 */
#include "platform/os/FileLookup.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using platform::os::FindFileNoCase;
using platform::os::NamesEqualNoCase;

namespace {

TEST(FileLookup, NamesEqualIgnoringCase) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"PRIVATE", "private", true},
      {"Clip0001M01.xml", "CLIP0001m01.XML", true},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},  // été / ÉTÉ
      {"\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0", "\xD0\x9A\xD0\x90\xD0\xA0\xD0\xA2\xD0\x90", true},  // Cyrillic
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"", "", true},
      {"a", "", false},
      {"a\xFF", "A\xFF", true},    // invalid byte matches only itself
      {"a\xFF", "a\xFE", false},   // two different invalid bytes
      {"\xFF", "\xEF\xBF\xBD", false},  // an invalid byte is not U+FFFD
      {"\xC3", "\xC3\x89", false},  // truncated sequence
      {"_[", "\x7F{", false},       // no folding outside the letters
  };
  for (const auto& c : cases) EXPECT_EQ(NamesEqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(FileLookup, FindsExactNameFirstThenAnyCase) {
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "clip0001M01.XML", "a");
  fs::create_directory(tmp / "Private");

  EXPECT_EQ(FindFileNoCase(tmp.path(), "clip0001M01.XML"), tmp / "clip0001M01.XML");
  EXPECT_EQ(FindFileNoCase(tmp.path(), "CLIP0001M01.xml"), tmp / "clip0001M01.XML");
  EXPECT_EQ(FindFileNoCase(tmp.path(), "PRIVATE"), tmp / "Private");  // folders too
  EXPECT_TRUE(FindFileNoCase(tmp.path(), "clip0002M01.xml").empty());
}

TEST(FileLookup, SeveralMatchesGiveTheExactOneOrTheFirstInByteOrder) {
  testsupport::TempDir tmp;
  for (const char* name : {"readme.TXT", "README.txt", "Readme.txt"}) testsupport::WriteFile(tmp / name, name);
  EXPECT_EQ(FindFileNoCase(tmp.path(), "Readme.txt"), tmp / "Readme.txt");
  EXPECT_EQ(FindFileNoCase(tmp.path(), "README.TXT"), tmp / "README.txt");
  // No entry has exactly this name, so byte order decides: uppercase letters sort before lowercase
  // ones, which puts README.txt before Readme.txt and readme.TXT.
  EXPECT_EQ(FindFileNoCase(tmp.path(), "readme.txt"), tmp / "README.txt");
}

TEST(FileLookup, RefusesNamesThatAreNotOneEntry) {
  testsupport::TempDir tmp;
  fs::create_directories(tmp / "a" / "b");
  // a/b really exists below the folder, so its refusal comes from the slash and not from a missing
  // entry.
  for (const char* name : {"", ".", "..", "a/b", "A/B", "/a"}) {
    EXPECT_TRUE(FindFileNoCase(tmp.path(), name).empty()) << name;
  }
  // The explicit length keeps the NUL inside the name. Cut at the NUL it would read "a", which
  // exists here, and the lookup would wrongly succeed.
  EXPECT_TRUE(FindFileNoCase(tmp.path(), std::string_view("a\0b", 3)).empty());
  EXPECT_TRUE(FindFileNoCase(tmp / "missing", "a").empty());
  testsupport::WriteFile(tmp / "file", "x");
  EXPECT_TRUE(FindFileNoCase(tmp / "file", "x").empty());  // not a folder
}

// A check that follows links reports a dangling one as missing, so the lookup has to consider the
// directory entry itself, for the exact name as well as for the caseless one.
TEST(FileLookup, DanglingLinkWithTheExactNameIsStillTheEntry) {
  testsupport::TempDir tmp;
  fs::create_symlink(tmp / "nowhere", tmp / "LINK");
  EXPECT_EQ(FindFileNoCase(tmp.path(), "LINK"), tmp / "LINK");
  EXPECT_EQ(FindFileNoCase(tmp.path(), "link"), tmp / "LINK");
}

}  // namespace
