/*
 * Exercises PathExists, RemovePath and RenamePath against real files, folders and links built in a
 * temporary directory per test. Expected results sit in tables or inline, and each outcome is
 * checked twice: by the returned bool and by what is left on disk. Paths are built as fs::path and
 * converted by Wide just before the call, because the functions take wide strings. The logging
 * tests run their calls inside LoggedBy and compare the captured texts, in order, with a full
 * expected list.
 */
#include <fendrel/Log.h>
#include "LogCapture.h"
#include "WidePath.h"
#include "TestSupport.h"
#include "base/PathUtils.h"
#include "platform/os/Text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using testsupport::LoggedBy;


// Takes the wording from the standard library, so the expected log texts hold no hard-coded system
// messages.
std::string ErrorText(int code) { return std::error_code(code, std::generic_category()).message(); }

// Looks at the entry itself without following links, so a dangling link counts as occupied
// although PathExists reports false for it. A query that fails for a reason other than absence
// also gives true, since the type is then not not_found.
bool Occupied(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

}  // namespace

TEST(PathExists, KindsOfPaths) {
  TempDir dir;
  WriteFile(dir / "file.txt", "x");
  // The bytes C3 A9 are UTF-8 for U+00E9, the character the table spells as a wide literal. That
  // row passes only if the wide path is turned back into the same bytes.
  WriteFile(dir / "journal-\xc3\xa9.txt", "x");
  fs::create_directory(dir / "folder");
  fs::create_directory_symlink(dir / "folder", dir / "folder-link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  struct Case {
    std::wstring path;
    bool exists;
  };
  const Case cases[] = {
      {Wide(dir / "file.txt"), true},
      {Wide(dir / "folder"), true},
      {Wide(dir / "folder-link"), true},
      {Wide(dir.path()) + L"/journal-\u00e9.txt", true},
      {Wide(dir / "missing"), false},
      {Wide(dir / "dangling"), false},  // links are followed
      {Wide(dir / "file.txt" / "inner"), false},
      {L"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PathExists(c.path), c.exists) << platform::os::WideToUtf8(c.path);
}

TEST(PathExists, QueryErrorsAreLoggedAbsenceIsNot) {
  TempDir dir;
  // Each link names the other, so resolving either one never ends and the system reports ELOOP.
  fs::create_symlink(dir / "loop-b", dir / "loop-a");
  fs::create_symlink(dir / "loop-a", dir / "loop-b");
  const std::wstring loop = Wide(dir / "loop-a");
  // 300 characters exceed the usual 255-byte limit for one name, which gives ENAMETOOLONG rather
  // than plain absence.
  const std::wstring tooLong = Wide(dir / std::string(300, 'n'));
  const std::wstring missing = Wide(dir / "missing");

  const auto texts = LoggedBy([&] {
    EXPECT_FALSE(PathExists(loop, "CTest::Loop", "Exist check"));
    EXPECT_FALSE(PathExists(tooLong, "CTest::Long", "Exist check"));
    EXPECT_FALSE(PathExists(missing, "CTest::Missing", "Exist check"));  // absence is no error
    EXPECT_FALSE(PathExists(loop));                                      // no texts: nothing logged
    EXPECT_FALSE(PathExists(loop, "CTest::Half", nullptr));
    // Used as a format string, these texts would consume arguments that don't exist; the expected
    // entry shows them unchanged.
    EXPECT_FALSE(PathExists(loop, "CTest::%s%n", "100%"));  // outside text stays an argument
  });
  // Six calls give three entries: the missing path, the call without texts and the one with a null
  // second text add none.
  const std::vector<std::string> expected = {
      "<CTest::Loop> <Exist check: " + ErrorText(ELOOP) + ">",
      "<CTest::Long> <Exist check: " + ErrorText(ENAMETOOLONG) + ">",
      "<CTest::%s%n> <100%: " + ErrorText(ELOOP) + ">",
  };
  EXPECT_EQ(texts, expected);
}

TEST(RemovePath, RemovesOneObjectNeverAFoldersContents) {
  TempDir dir;
  struct Case {
    const char* what;
    // Runs inside the loop, just before the removal. All rows share one directory, so each needs
    // names of its own.
    std::function<fs::path()> make;  // builds the fixture, returns the path to remove
    bool result;
    std::vector<fs::path> survivors;  // relative to dir
  };
  // A missing path counts as success, because the result says whether the path is now free, not
  // whether something was deleted.
  const Case cases[] = {
      {"missing", [&] { return dir / "missing"; }, true, {}},
      {"file",
       [&] {
         WriteFile(dir / "f.txt", "x");
         return dir / "f.txt";
       },
       true, {}},
      {"empty folder",
       [&] {
         fs::create_directory(dir / "empty");
         return dir / "empty";
       },
       true, {}},
      {"folder with a file",
       [&] {
         fs::create_directories(dir / "full");
         WriteFile(dir / "full" / "keep.txt", "keep");
         return dir / "full";
       },
       false, {"full/keep.txt"}},
      {"folder with a sub-folder",
       [&] {
         fs::create_directories(dir / "nested" / "sub");
         WriteFile(dir / "nested" / "sub" / "keep.txt", "keep");
         return dir / "nested";
       },
       false, {"nested/sub/keep.txt"}},
      {"link to a full folder",
       [&] {
         fs::create_directories(dir / "target");
         WriteFile(dir / "target" / "keep.txt", "keep");
         // Removal must take the link alone; keep.txt is then read through the real folder to show
         // that the target was not emptied.
         fs::create_directory_symlink(dir / "target", dir / "link");
         return dir / "link";
       },
       true, {"target/keep.txt"}},
      {"dangling link",
       [&] {
         fs::create_symlink(dir / "gone", dir / "dangling");
         return dir / "dangling";
       },
       true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = c.make();
    EXPECT_EQ(RemovePath(Wide(p)), c.result);
    // True must mean nothing is left at the path and false that the object is still there.
    EXPECT_EQ(Occupied(p), !c.result);
    for (const auto& s : c.survivors) EXPECT_EQ(ReadFile(dir / s), "keep") << s;
  }
}

TEST(RemovePath, FailureIsLoggedWithTheGivenTexts) {
  TempDir dir;
  fs::create_directories(dir / "full");
  WriteFile(dir / "full" / "keep.txt", "keep");
  WriteFile(dir / "file.txt", "x");
  const auto texts = LoggedBy([&] {
    EXPECT_FALSE(RemovePath(Wide(dir / "full"), "CStructureOpDel::Execute", "Directory check3"));
    EXPECT_FALSE(RemovePath(Wide(dir / "full")));  // no texts: nothing logged
    EXPECT_TRUE(RemovePath(Wide(dir / "file.txt"), "CStructureOpDel::Execute", "Directory check3"));
  });
  // One failed removal writes two entries, first the system's reason and then a fixed line. The
  // silent failure and the successful removal add nothing.
  const std::vector<std::string> expected = {
      "<CStructureOpDel::Execute> <Directory check3: " + ErrorText(ENOTEMPTY) + ">",
      "<CStructureOpDel::Execute> <Directory check3: remove failed>",
  };
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(ReadFile(dir / "full" / "keep.txt"), "keep");
}

TEST(RenamePath, Cases) {
  TempDir dir;
  struct Case {
    const char* what;
    std::function<std::pair<fs::path, fs::path>()> make;  // (from, to)
    bool result;
    // Kept apart from result because a missing source fails and yet leaves nothing at the old
    // name.
    bool fromRemains;
  };
  const Case cases[] = {
      {"file to a new name",
       [&] {
         WriteFile(dir / "a.txt", "moved");
         return std::pair{dir / "a.txt", dir / "b.txt"};
       },
       true, false},
      {"missing source", [&] { return std::pair{dir / "nothing", dir / "c.txt"}; }, false, false},
      {"onto an existing file",
       [&] {
         WriteFile(dir / "d.txt", "moved");
         WriteFile(dir / "e.txt", "replaced");
         return std::pair{dir / "d.txt", dir / "e.txt"};
       },
       true, false},
      {"onto itself",
       [&] {
         WriteFile(dir / "self.txt", "moved");
         return std::pair{dir / "self.txt", dir / "self.txt"};
       },
       false, true},
      {"onto another link of the same file",
       [&] {
         WriteFile(dir / "h1.txt", "moved");
         // POSIX rename reports success and does nothing when both names are links to the same
         // file, so the expected false needs a check beyond the plain call.
         fs::create_hard_link(dir / "h1.txt", dir / "h2.txt");
         return std::pair{dir / "h1.txt", dir / "h2.txt"};
       },
       false, true},
      {"into a missing folder",
       [&] {
         WriteFile(dir / "m.txt", "moved");
         return std::pair{dir / "m.txt", dir / "no-folder" / "m.txt"};
       },
       false, true},
      {"folder to a new name",
       [&] {
         fs::create_directories(dir / "f1");
         return std::pair{dir / "f1", dir / "f2"};
       },
       true, false},
      {"folder onto a non-empty folder",
       [&] {
         fs::create_directories(dir / "g1");
         fs::create_directories(dir / "g2");
         WriteFile(dir / "g2" / "keep.txt", "keep");
         return std::pair{dir / "g1", dir / "g2"};
       },
       false, true},
      {"file onto a folder",
       [&] {
         WriteFile(dir / "k.txt", "moved");
         fs::create_directories(dir / "k-folder");
         return std::pair{dir / "k.txt", dir / "k-folder"};
       },
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Called once per row, since make also creates the files.
    const auto [from, to] = c.make();
    EXPECT_EQ(RenamePath(Wide(from), Wide(to)), c.result);
    EXPECT_EQ(Occupied(from), c.fromRemains);
    // Sources hold "moved" and the overwritten target held "replaced", so this proves whose
    // content won. The renamed folder has no content to read and is skipped.
    if (c.result && fs::is_regular_file(to)) {
      EXPECT_EQ(ReadFile(to), "moved");
    }
  }
  // Checked after the loop, as the failed folder rename must leave the target's content alone.
  EXPECT_EQ(ReadFile(dir / "g2" / "keep.txt"), "keep");
}
