// What the built tarnwick says when it cannot do a job: one line on standard
// error, "failed : [...]" with the file and the reason after the bracket,
// exit status 255, and nothing else on standard error (the decoding
// libraries' own messages included). Also: the program is built with the
// modules it loads, and a program folder without the image library's module
// says so instead of finding no clip.
#include "RunProgram.h"

#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick_failure_test {

namespace fs = std::filesystem;

constexpr int kFailed = 255;

// The modules the engine loads at run time from its own folder.
const char* const kModules[] = {IMAGE_MODULE, FILEIO_MODULE, SDI_DRIVER_MODULE};

// Building tarnwick, or the engine alone, builds every module they load:
// the build's own list of commands for each target links each module.
TEST(TarnwickBuild, ProgramAndEngineBuildTheModulesTheyLoad) {
  if (std::string(QM_GENERATOR) != "Ninja") GTEST_SKIP() << "the build's commands are read from Ninja";
  for (const char* target : {"tarnwick", "Fendrel"}) {
    const auto [status, commands] = testsupport::Run(std::string("'") + QM_MAKE_PROGRAM + "' -C '" + QM_BUILD_DIR +
                                                     "' -t commands " + target);
    ASSERT_EQ(status, 0) << target;
    for (const char* module : kModules) {
      const std::string output = fs::path(module).lexically_relative(QM_BUILD_DIR).string();
      EXPECT_NE(commands.find(" -o " + output + " "), std::string::npos) << target << " does not build " << output;
    }
  }
}

// A 10-bit RGB DPX frame from oiiotool.
void WriteDpx(const fs::path& file, int width, int height) {
  const auto [status, text] =
      testsupport::Run("oiiotool --pattern fill:top=0.2,0.4,0.6:bottom=0.8,0.6,0.4 " + std::to_string(width) + "x" +
                       std::to_string(height) + " 3 -d uint10 -o '" + file.string() + "'");
  ASSERT_EQ(status, 0) << text;
}

std::vector<std::string> DpxJob(const fs::path& first, const fs::path& out) {
  return {"-I",   first.string(), "-D",           out.string(), "-O",        "R", "--video",
          "DPX",  "--depth",      "10",           "--resolution", "HD",      "--display", "0"};
}

// Asserts the run failed with exactly one line that begins with the bracket
// and names the file and the reason after it.
void ExpectFailure(const ProgramRun& run, const std::string& bracket, const fs::path& file, const std::string& reason) {
  EXPECT_EQ(run.status, kFailed) << run.err;
  const std::string head = "failed : [" + bracket + "] " + file.string() + ": ";
  EXPECT_EQ(run.err.rfind(head, 0), 0u) << run.err;
  EXPECT_NE(run.err.find(reason, head.size()), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

// A copy of the program folder as it is installed: the program, the engine
// and the modules beside it, less those named.
class ProgramFolder {
 public:
  explicit ProgramFolder(const std::vector<std::string>& without) {
    fs::create_directories(bin());
    fs::copy_file(TARNWICK_PROGRAM, bin() / "tarnwick");
    fs::copy_file(FENDREL_LIBRARY, bin() / fs::path(FENDREL_LIBRARY).filename());
    for (const char* module : kModules) {
      const fs::path name = fs::path(module).filename();
      bool left = false;
      for (const std::string& w : without) left = left || name == w;
      if (!left) fs::copy_file(module, bin() / name);
    }
  }
  fs::path bin() const { return dir.path() / "bin"; }
  ProgramRun Run(const std::vector<std::string>& args) const {
    return RunProgramAt((bin() / "tarnwick").string(), args, {"LD_LIBRARY_PATH=" + bin().string()});
  }
  testsupport::TempDir dir;
};

// The program folder without the image library's module: a DPX sequence is
// not an empty folder but a failure that names the module; with the module
// the same folder exports it.
TEST(TarnwickFailure, MissingImageModuleIsNamed) {
  QM_REQUIRE_TOOL("oiiotool");
  testsupport::TempDir dir;
  const fs::path first = dir.path() / "A_0001.dpx";
  WriteDpx(first, 320, 240);
  fs::copy_file(first, dir.path() / "A_0002.dpx");
  fs::create_directories(dir.path() / "out");
  fs::create_directories(dir.path() / "out2");

  const ProgramFolder without({fs::path(IMAGE_MODULE).filename().string()});
  const ProgramRun failed = without.Run(DpxJob(first, dir.path() / "out"));
  ExpectFailure(failed, "invalid clip", first, "cannot load " + (without.bin() / "libFendrelImageIO.so").string());
  EXPECT_TRUE(fs::is_empty(dir.path() / "out"));

  const ProgramFolder whole({});
  const ProgramRun run = whole.Run(DpxJob(first, dir.path() / "out2"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fs::exists(dir.path() / "out2" / "R.00001.dpx"));
}

// The program folder without the compressed-video reader: the clip is
// listed (its header is the engine's to read) but its export fails naming
// the library.
TEST(TarnwickFailure, MissingFileReaderIsNamed) {
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir dir;
  const fs::path clip = dir.path() / "H.MXF";
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i testsrc2=size=1920x1080:rate=24000/1001 -frames:v 2 -c:v libx264 "
                                  "-pix_fmt yuv422p10le -x264-params keyint=1 -f mxf '" + clip.string() + "'"));
  fs::create_directories(dir.path() / "out");
  const ProgramFolder without({fs::path(FILEIO_MODULE).filename().string()});
  const ProgramRun failed = without.Run({"-I", clip.string(), "-D", (dir.path() / "out").string(), "-O", "H",
                                         "--video", "DPX", "--depth", "10", "--display", "0"});
  ExpectFailure(failed, "error", clip, "cannot load libKelFileIO.so");
}

// A sequence of two 320 x 240 frames, A_0001.dpx and A_0002.dpx, in
// folder; the second is replaced by `second` when given.
fs::path TwoFrames(const fs::path& folder, const fs::path& second = {}) {
  fs::create_directories(folder);
  const fs::path first = folder / "A_0001.dpx";
  WriteDpx(first, 320, 240);
  if (second.empty()) {
    fs::copy_file(first, folder / "A_0002.dpx");
  } else {
    fs::rename(second, folder / "A_0002.dpx");
  }
  return first;
}

// Sequences that cannot be listed or read: the failure names the file the
// reader gave up on and why.
TEST(TarnwickFailure, UnreadableSequencesNameTheFileAndTheReason) {
  QM_REQUIRE_TOOL("oiiotool");
  testsupport::TempDir dir;
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);

  // The first frame's header states user data far beyond the file.
  const fs::path absurd = dir.path() / "absurd";
  fs::create_directories(absurd);
  ASSERT_TRUE(testsupport::WriteHostileDpx(absurd / "A_0001.dpx", dir.path() / "random.dpx"));
  // The second frame cut to half its size.
  const fs::path cut = dir.path() / "cut";
  const fs::path cutFirst = TwoFrames(cut);
  fs::resize_file(cut / "A_0002.dpx", fs::file_size(cut / "A_0002.dpx") / 2);
  // The second frame larger than the first.
  const fs::path large = dir.path() / "large.dpx";
  WriteDpx(large, 640, 480);
  const fs::path larger = dir.path() / "larger";
  const fs::path largerFirst = TwoFrames(larger, large);
  // The second frame smaller than the first.
  const fs::path smaller = dir.path() / "smaller";
  fs::create_directories(smaller);
  WriteDpx(smaller / "A_0001.dpx", 640, 480);
  WriteDpx(smaller / "A_0002.dpx", 320, 240);

  const struct {
    fs::path input;
    const char* bracket;
    fs::path file;
    const char* reason;
  } cases[] = {
      {absurd / "A_0001.dpx", "invalid clip", absurd / "A_0001.dpx", "user data size beyond the file"},
      {cutFirst, "failed to read file", cut / "A_0002.dpx", "beyond the"},
      {largerFirst, "failed to read file", larger / "A_0002.dpx", "a picture of 640 x 480, larger than the clip's frames"},
      {smaller / "A_0001.dpx", "failed to read file", smaller / "A_0002.dpx", "a picture of 320 x 240 in a clip of 640 x 480"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.string());
    const fs::path each = out / c.input.parent_path().filename();
    fs::create_directories(each);
    ExpectFailure(RunTarnwick(DpxJob(c.input, each)), c.bracket, c.file, c.reason);
  }
}

// A Broadcast WAV job without pictures whose channel choice selects no
// channel of the clip writes nothing: it is refused as a job with neither
// pictures nor sound, whether the clip has no sound or not the channels
// chosen.
TEST(TarnwickFailure, SoundJobThatSelectsNoChannelIsRefused) {
  QM_REQUIRE_TOOL("oiiotool");
  testsupport::TempDir dir;
  const fs::path silent = TwoFrames(dir.path() / "silent");
  const fs::path stereo = testsupport::DemoClip(TARNWICK_DEMO_CLIP, dir.path() / "demo", 2);
  ASSERT_FALSE(stereo.empty());
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  const std::vector<std::vector<std::string>> jobs = {
      {"-I", silent.string(), "--audio", "BWF"},
      {"-I", stereo.string(), "--audio", "BWF", "--ch2"},
      {"-I", stereo.string(), "--audio", "BWF", "--ch", "4"},
  };
  for (std::vector<std::string> args : jobs) {
    SCOPED_TRACE(args[1] + " " + args.back());
    args.insert(args.end(), {"-D", out.string(), "-O", "S", "--display", "0"});
    const ProgramRun run = RunTarnwick(args);
    EXPECT_EQ(run.status, kFailed);
    EXPECT_EQ(run.err, "failed : [<video> or <audio> parameter is not set]\n");
    EXPECT_TRUE(fs::is_empty(out));
  }
  // The channels the clip has are written.
  const ProgramRun run = RunTarnwick({"-I", stereo.string(), "--audio", "BWF", "--ch1", "-D", out.string(), "-O", "S",
                                      "--display", "0"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(out / "S_01.wav"));
}

// A recording-codec MXF cut short: the decoders' own complaints go to the
// log, not to the console; the one failure line names the clip.
TEST(TarnwickFailure, CutCompressedClipSaysOnlyWhy) {
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir dir;
  const fs::path clip = dir.path() / "H.MXF";
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i testsrc2=size=1920x1080:rate=24000/1001 -frames:v 6 -c:v libx264 "
                                  "-pix_fmt yuv422p10le -x264-params keyint=1 -f mxf '" + clip.string() + "'"));
  // Cut inside its last frames: the first ones decode, then the decoders
  // meet the end of the data.
  fs::resize_file(clip, fs::file_size(clip) * 3 / 4);
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  const ProgramRun run = RunTarnwick({"-I", clip.string(), "-D", out.string(), "-O", "H", "--video", "DPX", "--depth",
                                      "10", "--display", "0"});
  ExpectFailure(run, "failed to read file", clip, "frame index ");
}

}  // namespace tarnwick_failure_test
