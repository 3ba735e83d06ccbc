/*
 * Checks where the program's own folder and the user's documents folder are found. The documents
 * tests build a home folder in a temporary place, point HOME and XDG_CONFIG_HOME at it, write
 * user-dirs.dirs and compare the answer, first with a table of expected paths and then with the
 * xdg-user-dir tool. They change the process environment, so they must not run beside other
 * threads that read it.
 */
#include "platform/os/Folders.h"

#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(Folders, ProgramFolderHoldsTheRunningProgram) {
  const fs::path folder = platform::os::ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(folder.is_absolute());
  // Ties the test to the name of its own executable, so renaming that program means changing this
  // line too.
  EXPECT_TRUE(fs::exists(folder / "platform_os_tests"));
  EXPECT_EQ(platform::os::ProgramDataFolder(), folder / "Data");
}

TEST(Folders, DocumentsFolderRule) {
  testsupport::TempDir tmp;
  const fs::path home = tmp / "home";
  const fs::path config = tmp / "cfg";
  fs::create_directories(home / ".config");
  fs::create_directories(config);
  struct Case {
    const char* what;
    std::optional<std::string> xdgConfigHome;  // relative to tmp
    std::optional<std::string> fileText;       // written in the config folder used
    std::string expected;                      // relative to tmp
  };
  const Case cases[] = {
      {"no file", std::nullopt, std::nullopt, "home/Documents"},
      {"home-relative", std::nullopt, "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n",
       "home/Papiers"},
      {"absolute, unquoted", std::nullopt, "# comment\nXDG_DOCUMENTS_DIR=/ABS/docs\n", "/ABS/docs"},
      {"own config home", "cfg", "XDG_DOCUMENTS_DIR=\"$HOME/Own\"\n", "home/Own"},
      {"relative config home is ignored", "relative", "XDG_DOCUMENTS_DIR=\"$HOME/Dotconfig\"\n", "home/Dotconfig"},
      {"relative value", std::nullopt, "XDG_DOCUMENTS_DIR=\"Docs\"\n", "home/Documents"},
      {"other key only", std::nullopt, "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "home/Documents"},
      {"escaped quote and space", std::nullopt, "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n",
       "home/My \"Docs\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share both folders, so a file left by the previous one would be read in its place;
    // "no file" would be the first to suffer if the table were reordered.
    fs::remove(home / ".config" / "user-dirs.dirs");
    fs::remove(config / "user-dirs.dirs");
    testsupport::ScopedEnv homeEnv("HOME", home.string());
    std::optional<std::string> xdg;
    // "cfg" becomes an absolute path, while "relative" is passed on as it stands, because being
    // relative is what that case tests.
    if (c.xdgConfigHome) xdg = *c.xdgConfigHome == "cfg" ? config.string() : *c.xdgConfigHome;
    testsupport::ScopedEnv xdgEnv("XDG_CONFIG_HOME", xdg);
    // The text goes where the lookup should read it. For the relative setting that is ~/.config,
    // so getting home/Dotconfig shows the setting was ignored.
    const fs::path folder = (c.xdgConfigHome && *c.xdgConfigHome == "cfg") ? config : home / ".config";
    if (c.fileText) testsupport::WriteFile(folder / "user-dirs.dirs", *c.fileText);
    // "/ABS/docs" is compared as written and never created, so the lookup must not depend on the
    // folder existing.
    const fs::path expected = c.expected[0] == '/' ? fs::path(c.expected) : tmp.path() / c.expected;
    EXPECT_EQ(platform::os::DocumentsFolder(), expected);
  }
}

// Where user-dirs.dirs names the folder, xdg-user-dir agrees.
TEST(Folders, DocumentsFolderAgreesWithXdgUserDir) {
  QM_REQUIRE_TOOL("xdg-user-dir");
  testsupport::TempDir tmp;
  const fs::path home = tmp / "home";
  fs::create_directories(home / ".config");
  testsupport::ScopedEnv homeEnv("HOME", home.string());
  testsupport::ScopedEnv xdgEnv("XDG_CONFIG_HOME", std::nullopt);
  // Covers both accepted forms of the value: "$HOME" kept literally in the file for the reader to
  // expand, and an absolute path outside the home folder.
  for (const std::string& value : {std::string("$HOME/Dokumente"), tmp.path().string() + "/elsewhere/Docs"}) {
    testsupport::WriteFile(home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + value + "\"\n");
    auto [status, out] = testsupport::Run("xdg-user-dir DOCUMENTS");
    ASSERT_EQ(status, 0);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    EXPECT_EQ(platform::os::DocumentsFolder(), fs::path(out)) << value;
  }
}

}  // namespace
