// The shared demo clips: each is made once per build of the program that
// writes it and copied from there, never served from an earlier build.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// A stand-in for the demo-clip program, as it behaves: writes
// <folder>/A001C001.MXF holding its arguments and a mark, counts its runs in
// runs.txt beside itself and prints the clip's path; fails for 0 frames.
void WriteProgram(const fs::path& program, const std::string& mark) {
  const std::string runs = (program.parent_path() / "runs.txt").string();
  std::ofstream(program) << "#!/bin/sh\n"
                         << "echo run >> '" << runs << "'\n"
                         << "[ \"$2\" = 0 ] && exit 2\n"
                         << "mkdir -p \"$1\" && echo \"" << mark << " $2 $3 $4\" > \"$1/A001C001.MXF\" &&"
                         << " echo \"$1/A001C001.MXF\"\n";
  fs::permissions(program, fs::perms::owner_all);
}

int Runs(const fs::path& program) {
  std::ifstream in(program.parent_path() / "runs.txt");
  int n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

TEST(DemoClips, MadeOnceAndCopiedUntilTheProgramIsBuiltAgain) {
  testsupport::TempDir dir;
  const testsupport::ScopedEnv binary("QM_BINARY_DIR", (dir / "build").string());
  const fs::path program = dir / "maker";
  WriteProgram(program, "first");

  const fs::path a = testsupport::DemoClip(program.string(), dir / "a", 3, 800, 4300);
  EXPECT_EQ(a, dir / "a" / "A001C001.MXF");
  EXPECT_EQ(testsupport::ReadFile(a), "first 3 800 4300\n");
  const fs::path b = testsupport::DemoClip(program.string(), dir / "b", 3, 800, 4300);
  EXPECT_EQ(testsupport::ReadFile(b), "first 3 800 4300\n");
  EXPECT_EQ(Runs(program), 1);
  // Other values are another clip.
  EXPECT_EQ(testsupport::ReadFile(testsupport::DemoClip(program.string(), dir / "c", 3, 1600, 4300)),
            "first 3 1600 4300\n");
  EXPECT_EQ(Runs(program), 2);
  // A clip already in the folder stays, as the program leaves it.
  fs::create_directories(dir / "d");
  testsupport::WriteFile(dir / "d" / "A001C001.MXF", "mine");
  EXPECT_EQ(testsupport::ReadFile(testsupport::DemoClip(program.string(), dir / "d", 3, 800, 4300)), "mine");

  // The program built again: its clips are made anew, the old ones go.
  WriteProgram(program, "second line");
  struct stat before {};
  ASSERT_EQ(::stat(program.c_str(), &before), 0);
  const struct timespec times[2] = {before.st_atim, {before.st_mtim.tv_sec + 10, before.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, program.c_str(), times, 0), 0);
  EXPECT_EQ(testsupport::ReadFile(testsupport::DemoClip(program.string(), dir / "e", 3, 800, 4300)),
            "second line 3 800 4300\n");
  EXPECT_EQ(Runs(program), 3);
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(dir / "build" / "demo-clips")) {
    EXPECT_EQ(entry.path().filename().string().rfind("3_800_4300_", 0), 0u) << entry.path();
    ++kept;
  }
  EXPECT_EQ(kept, 1);
}

TEST(DemoClips, AFailedProgramGivesNoClip) {
  testsupport::TempDir dir;
  const testsupport::ScopedEnv binary("QM_BINARY_DIR", (dir / "build").string());
  const fs::path program = dir / "maker";
  WriteProgram(program, "m");
  EXPECT_TRUE(testsupport::DemoClip(program.string(), dir / "a", 0).empty());
  EXPECT_FALSE(fs::exists(dir / "a" / "A001C001.MXF"));
  // Nothing half made is kept.
  for (const auto& entry : fs::directory_iterator(dir / "build" / "demo-clips")) ADD_FAILURE() << entry.path();
}

TEST(DemoClips, TheProgramTheEnvironmentNamesMakesThem) {
  testsupport::TempDir dir;
  const testsupport::ScopedEnv binary("QM_BINARY_DIR", (dir / "build").string());
  fs::create_directories(dir / "own");
  fs::create_directories(dir / "other");
  WriteProgram(dir / "own" / "maker", "own");
  WriteProgram(dir / "other" / "maker", "other");
  {
    const testsupport::ScopedEnv named("QM_DEMO_CLIP_PROGRAM", (dir / "other" / "maker").string());
    EXPECT_EQ(testsupport::ReadFile(testsupport::DemoClip((dir / "own" / "maker").string(), dir / "a", 2)),
              "other 2 800 4300\n");
    EXPECT_EQ(testsupport::ReadFile(testsupport::DemoClip((dir / "own" / "maker").string(), dir / "b", 2)),
              "other 2 800 4300\n");
    EXPECT_EQ(Runs(dir / "other" / "maker"), 1);
    EXPECT_EQ(Runs(dir / "own" / "maker"), 0);
  }
  // Unset (or empty), the test's own program writes them.
  const testsupport::ScopedEnv empty("QM_DEMO_CLIP_PROGRAM", std::string());
  EXPECT_EQ(testsupport::ReadFile(testsupport::DemoClip((dir / "own" / "maker").string(), dir / "c", 2)),
            "own 2 800 4300\n");
  EXPECT_EQ(Runs(dir / "own" / "maker"), 1);
}

}  // namespace
