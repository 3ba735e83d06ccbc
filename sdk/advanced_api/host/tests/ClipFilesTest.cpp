// Names of a clip's companion files and their lookup whatever the case of
// the names on disk, with and without a lookup scope.
#include "host/ClipFiles.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <platform/os/Text.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace clipfiles;

std::wstring Wide(const fs::path& p) { return platform::os::Utf8ToWide(p.string()); }

TEST(ClipFiles, PathParts) {
  struct Case {
    std::wstring path;
    std::wstring folder;
    std::wstring name;
    std::wstring stem;
  };
  // The table mixes both separators. Only the last extension leaves the stem, so C0001.tar.mxf
  // gives C0001.tar, and a name whose only dot comes first has an empty stem. A file in the root
  // keeps "/" as its folder.
  const Case cases[] = {
      {L"/card/Clip/C0001.MXF", L"/card/Clip", L"C0001.MXF", L"C0001"},
      {L"D:\\card\\T0001.SMI", L"D:\\card", L"T0001.SMI", L"T0001"},
      {L"/C0001.MXF", L"/", L"C0001.MXF", L"C0001"},
      {L"C0001.tar.mxf", L"", L"C0001.tar.mxf", L"C0001.tar"},
      {L"/card/.hidden", L"/card", L".hidden", L""},
      {L"/card/noext", L"/card", L"noext", L"noext"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::os::WideToUtf8(c.path));
    EXPECT_EQ(Folder(c.path), c.folder);
    EXPECT_EQ(FileName(c.path), c.name);
    EXPECT_EQ(Stem(c.path), c.stem);
  }
  EXPECT_EQ(SidecarPathOf(L"/card/A001C003.MXF"), L"/card/A001C003M01.xml");
  // The index is padded to three digits, so 0 gives _000, and backslashes in the input come back
  // as forward slashes.
  EXPECT_EQ(ChunkPathOf(L"D:\\card\\T0001.SMI", 0), L"D:/card/T0001_000.mxf");
  EXPECT_EQ(ChunkPathOf(L"/card/T0001.SMI", 998), L"/card/T0001_998.mxf");
  EXPECT_EQ(ForwardSlashes(L"a\\b\\c"), L"a/b/c");
}

// Two of the names differ only in case, so the fixture needs a case-sensitive file system.
class Companions : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"C0001M01.XML", "c0001m01.xml", "C0002.rsv", "Ärger.RSV", "T0001.SMI"})
      testsupport::WriteFile(dir_ / name, "x");
    fs::create_directories(dir_ / "Sub");
  }
  std::wstring Find(const std::string& name) { return FindCompanion(Wide(dir_.path()), platform::os::Utf8ToWide(name)); }
  std::wstring In(const std::string& name) { return Wide(dir_ / name); }
  testsupport::TempDir dir_;
};

TEST_F(Companions, FoundWhateverTheCase) {
  struct Case {
    const char* wanted;
    const char* found;  // empty: none
  };
  const Case cases[] = {
      {"C0001M01.xml", "C0001M01.XML"},  // first in byte order of the two
      {"c0001m01.xml", "c0001m01.xml"},  // the exact name first
      {"C0002.RSV", "C0002.rsv"},
      {"ärger.rsv", "Ärger.RSV"},  // beyond ASCII
      {"t0001.smi", "T0001.SMI"},
      {"sub", "Sub"},
      {"C0003.rsv", ""},
      {"", ""},
      {"..", ""},
      {"Sub/../C0002.rsv", ""},  // a name, never a path
  };
  // Both passes use one table, because a scope must not change the answer of a lookup.
  for (int scoped = 0; scoped < 2; ++scoped) {
    SCOPED_TRACE(scoped ? "in a lookup scope" : "without a scope");
    std::unique_ptr<CompanionLookupScope> scope;
    if (scoped) scope = std::make_unique<CompanionLookupScope>();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.wanted);
      EXPECT_EQ(Find(c.wanted), *c.found ? In(c.found) : L"");
    }
    // No C0002.MXF exists on disk. The answer rests on C0002.rsv alone, matched through the clip's
    // stem.
    EXPECT_TRUE(HasRecoveryMarker(In("C0002.MXF")));
    EXPECT_FALSE(HasRecoveryMarker(In("C0003.MXF")));
    // The wanted name keeps the clip's lower-case stem, so neither file matches exactly and the
    // upper-case one wins by byte order.
    EXPECT_EQ(FindSidecarOf(In("c0001.mxf")), In("C0001M01.XML"));  // c0001M01.xml: none exact
  }
}

TEST_F(Companions, AScopeListsAFolderOnce) {
  CompanionLookupScope scope;
  // This lookup must come before LATE.RSV is written, since it makes the scope take its listing of
  // the folder.
  EXPECT_EQ(Find("t0001.smi"), In("T0001.SMI"));
  // A file made later is found by its exact name only, until the scope ends.
  testsupport::WriteFile(dir_ / "LATE.RSV", "x");
  EXPECT_EQ(Find("LATE.RSV"), In("LATE.RSV"));
  EXPECT_EQ(Find("late.rsv"), L"");
  {
    // A nested scope takes a listing of its own, which sees the new file. The outer scope keeps
    // its old listing, so the same lookup fails again afterwards.
    CompanionLookupScope inner;
    EXPECT_EQ(Find("late.rsv"), In("LATE.RSV"));
  }
  EXPECT_EQ(Find("late.rsv"), L"");
  EXPECT_EQ(ResolveNoCase(In("t0001.smi")), In("T0001.SMI"));
  // With no match the path comes back unchanged, not empty.
  EXPECT_EQ(ResolveNoCase(In("gone.smi")), In("gone.smi"));
}

}  // namespace
