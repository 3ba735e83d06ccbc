// The colour and LUT set-up as the parameter report shows it: values from
// the clip's metadata and the options, the LUT search in the program's Data
// folder and the user's LUT folder (a copy of the program with its own Data
// and HOME).
#include "RunProgram.h"

#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace tarnwick_colour_test {

namespace fs = std::filesystem;

// One frame of a demo clip with the given ISO and white balance, written
// once per pair.
fs::path DemoClip(int iso, int kelvin) {
  static testsupport::TempDir dir;
  static std::map<std::pair<int, int>, fs::path> made;
  const auto key = std::make_pair(iso, kelvin);
  if (const auto hit = made.find(key); hit != made.end()) return hit->second;
  const fs::path folder = dir / ("clip_" + std::to_string(iso) + "_" + std::to_string(kelvin));
  made[key] = testsupport::DemoClip(TARNWICK_DEMO_CLIP, folder, 1, iso, kelvin);
  EXPECT_FALSE(made[key].empty());
  return made[key];
}

// The value of a report line ("label<spaces>= value").
std::string Value(const std::string& report, const std::string& label) {
  std::string padded = label;
  padded.resize(20, ' ');
  const std::size_t at = report.find("\n" + padded + "= ");
  if (at == std::string::npos) return "<missing>";
  const std::size_t from = at + 1 + padded.size() + 2;
  return report.substr(from, report.find('\n', from) - from);
}

// Runs the program (a copy when given) on a one-frame OpenEXR export and
// answers its parameter report.
std::string Report(const fs::path& clip, std::vector<std::string> options, const std::string& program = "",
                   const std::vector<std::string>& env = {}) {
  testsupport::TempDir out;
  std::vector<std::string> args = {"--input", clip.string(), "--dir", out.path().string(), "--output", "C",
                                   "--video", "EXR", "--depth", "16", "--display", "0", "--printparam"};
  args.insert(args.end(), options.begin(), options.end());
  const ProgramRun run = program.empty() ? RunTarnwick(args, env) : RunProgramAt(program, args, env);
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// The whole report of a plain OpenEXR export of the demo clip.
TEST(TarnwickColour, ReportOfTheDemoClip) {
  EXPECT_EQ(Report(DemoClip(800, 4300), {}),
            testsupport::ReadFile(std::string(TARNWICK_TEST_DATA) + "/report_demo_exr.txt"));
}

TEST(TarnwickColour, ClipMetadataAndOptions) {
  const fs::path clip = DemoClip(800, 4300);
  struct Case {
    std::vector<std::string> options;
    std::map<std::string, std::string> lines;
  };
  const Case cases[] = {
      {{},
       {{"codec", "K70RAW"},
        {"input_color", "Q_GAMUT3"},
        {"input_gamma", "LINEAR"},
        {"ict_wb_enable", "true"},
        {"ict_wb_camtype", "K70"},
        {"ict_kelvin_from", "4300"},
        {"ict_kelvin_to", "4300"},
        {"ict_tint_to", "0"},
        {"ict_gain", " 1.0000000  1.0000000  1.0000000"},
        {"ict_gain_enable", "true"},
        // The stage is on; the clip has no LED-wall values.
        {"ict_vp_enable", "true"},
        {"ict_vp_kelvin", "3200"},
        {"ict_vp_blend", "1"},
        {"ict_lut_name", "Rec709"},
        {"oct_lut_enable", "false"}}},
      {{"--ei", "1600", "--lineargainr", "1"}, {{"ict_gain", " 4.0000000  2.0000000  2.0000000"}}},
      {{"--kelvin", "5600", "--tint", "2.57"}, {{"ict_kelvin_from", "4300"}, {"ict_kelvin_to", "5600"}, {"ict_tint_to", "25"}}},
      {{"--tint", "-2.57"}, {{"ict_tint_to", "-25"}}},
      {{"--color", "DAVOVO"}, {{"input_color", "Q_GAMUT"}, {"ict_color", "Q_GAMUT"}}},
      {{"--contrast", "0.5"},
       {{"cdl_enable", "true"}, {"asc_cdl", " 2.0000000  2.0000000  2.0000000"}}},
      // The grade from the clip's metadata (slope, offset, power, saturation).
      {{"--cdlmeta"}, {{"cdl_enable", "true"}, {"asc_cdl", " 1.1250000  1.0000000  0.8750000"}}},
      {{"--ledwallkelvin", "5000", "--lightblend", "50"},
       {{"ict_vp_enable", "true"}, {"ict_vp_kelvin", "5000"}, {"ict_vp_blend", "0.5"}}},
  };
  for (const Case& c : cases) {
    const std::string report = Report(clip, c.options);
    for (const auto& [label, value] : c.lines)
      EXPECT_EQ(Value(report, label), value) << label << (c.options.empty() ? "" : " with " + c.options[0]);
  }
}

// White balance above 15000 K is capped; an ISO of 0 counts as 800, so the
// gains stay finite (EI 1600 doubles them).
TEST(TarnwickColour, MetadataEdges) {
  EXPECT_EQ(Value(Report(DemoClip(800, 20000), {}), "ict_kelvin_from"), "15000");
  const std::string report = Report(DemoClip(0, 4300), {"--ei", "1600"});
  EXPECT_EQ(Value(report, "ict_gain"), " 2.0000000  2.0000000  2.0000000");
}

// A copy of the program in its own folder, with its Data folder and HOME.
class CopiedProgram {
 public:
  CopiedProgram() {
    fs::create_directories(dir / "bin");
    fs::copy_file(TARNWICK_PROGRAM, program());
    fs::create_directories(dir / "home");
  }
  fs::path program() const { return dir / "bin" / "tarnwick"; }
  fs::path data() const { return dir / "bin" / "Data"; }
  fs::path userLuts() const { return dir / "home" / "Documents" / "Tavrin" / "Quillmar" / "Data" / "Lut"; }
  std::vector<std::string> env() const {
    return {"HOME=" + (dir / "home").string(), "XDG_CONFIG_HOME=" + (dir / "home" / ".config").string()};
  }
  testsupport::TempDir dir;
};

std::string Cube(int profile) {
  std::string text = "TITLE \"look\"\n";
  if (profile != 0) text += "PROFILE_ID " + std::to_string(profile) + "\n";
  text += "LUT_3D_SIZE 2\n";
  for (int i = 0; i < 8; ++i)
    text += std::to_string(i & 1) + " " + std::to_string((i >> 1) & 1) + " " + std::to_string(i >> 2) + "\n";
  return text;
}

std::string OneDLut() {
  std::string text = "Version 1\nFrom 0.0 1.0\nLength 4\nComponents 1\n{\n";
  for (int i = 0; i < 4; ++i) text += std::to_string(i / 3.0) + "\n";
  return text + "}\n";
}

TEST(TarnwickColour, LutSearch) {
  CopiedProgram copy;
  const fs::path clip = DemoClip(800, 4300);
  // The gamut folder spelled in another case; entries read in name order.
  const fs::path looks = copy.data() / "lookprofile" / "davovo3";
  fs::create_directories(looks);
  testsupport::WriteFile(looks / "c_second.cube", Cube(8));
  testsupport::WriteFile(looks / "a_warm.cube", Cube(7));
  testsupport::WriteFile(looks / "b_cool.cube", Cube(8));
  fs::create_directories(copy.userLuts());
  testsupport::WriteFile(copy.userLuts() / "COOL.cube", Cube(0));
  std::string rows;
  for (int i = 0; i < 256; ++i) rows += std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i) + "\n";
  testsupport::WriteFile(copy.userLuts() / "mytone.lut", rows);
  testsupport::WriteFile(copy.userLuts() / "MyTone.txt", rows);
  testsupport::WriteFile(copy.dir / "Curve.spi1d", OneDLut());
  const std::string program = copy.program().string();

  struct Case {
    std::vector<std::string> options;
    std::string label;
    std::string value;
  };
  const Case cases[] = {
      // Profile id 8 in the Q-Gamut3 folder: the first in name order.
      {{"--grading", "DAVOVO3_RURI3", "--prelut", "COOL"}, "ict_lut_name", "DAvovo3/b_cool"},
      {{"--grading", "DAVOVO3_RURI3", "--prelut", "8"}, "ict_lut_name", "DAvovo3/b_cool"},
      {{"--grading", "DAVOVO3_RURI3", "--postlut", "WARM"}, "oct_lut_name", "DAvovo3/a_warm"},
      // Rec.2020 has no look-profile folder: the user LUT folder's COOL.cube.
      {{"--grading", "REC2020_RURI3", "--prelut", "COOL"}, "ict_lut_name", "COOL"},
      {{"--grading", "REC2020_RURI3", "--postlut", "COOL"}, "oct_lut_name", "COOL"},
      // A path.
      {{"--grading", "REC2020_RURI3", "--prelut",
        (copy.dir / "bin" / "Data" / "lookprofile" / "davovo3" / "a_warm.cube").string()},
       "ict_lut_name", "a_warm"},
      // A tone typed in lower case is found in the user folder, .lut first.
      {{"--color", "REC709", "--tone", "mytone"}, "ict_lut_name", "mytone"},
      // A tone that is a path is opened as typed.
      {{"--color", "REC709", "--tone", (copy.dir / "Curve.spi1d").string()}, "ict_lut_name", "Curve"},
  };
  for (const Case& c : cases) {
    const std::string report = Report(clip, c.options, program, copy.env());
    EXPECT_EQ(Value(report, c.label), c.value) << c.options.back();
  }

  // Nothing found: "cannot load LUT".
  testsupport::TempDir out;
  const ProgramRun run =
      RunProgramAt(program, {"--input", clip.string(), "--dir", out.path().string(), "--output", "C", "--video", "EXR",
                             "--grading", "REC2020_RURI3", "--prelut", "WARMER"},
                   copy.env());
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.err, "failed : [cannot load LUT]\n");
}

// A LUT asked for in another case than its file's name is the LUT the
// engine applies: the pixels equal those of the export that names the file
// exactly, and differ from those without it. A LUT file that is there but
// cannot be read ends the run.
TEST(TarnwickColour, LutNamesInAnotherCase) {
  QM_REQUIRE_TOOL("oiiotool");
  CopiedProgram home;
  const fs::path clip = DemoClip(800, 4300);
  const fs::path luts = home.userLuts();
  fs::create_directories(luts);
  // Red and blue exchanged.
  std::string swap = "LUT_3D_SIZE 2\n";
  for (int i = 0; i < 8; ++i)
    swap += std::to_string(i >> 2) + " " + std::to_string((i >> 1) & 1) + " " + std::to_string(i & 1) + "\n";
  testsupport::WriteFile(luts / "SwapRB.cube", swap);
  // A falling curve.
  std::string falling;
  for (int i = 255; i >= 0; --i) {
    const std::string v = std::to_string(i);
    falling += v + " " + v + " " + v + "\n";
  }
  testsupport::WriteFile(luts / "MyCurve.lut", falling);
  testsupport::WriteFile(luts / "Broken.cube", "LUT_3D_SIZE 2\n0 0 0\n");
  testsupport::WriteFile(luts / "Garbled.lut", "no table here\n");
  // Named like one of the engine's own curves, which keeps that name.
  testsupport::WriteFile(luts / "PQ.cube", swap);

  testsupport::TempDir out;
  const auto args = [&](const std::string& name, const std::vector<std::string>& more) {
    std::vector<std::string> a = {"--input", clip.string(), "--dir", out.path().string(), "--output", name,
                                  "--video", "EXR", "--depth", "16", "--display", "0"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  struct Case {
    std::vector<std::string> colour;  // the export without the LUT
    std::string option;
    std::string typed;
    std::string exact;
  };
  const Case cases[] = {
      {{"--grading", "REC2020_RURI3"}, "--prelut", "swaprb", "SwapRB"},
      {{"--grading", "REC2020_RURI3"}, "--postlut", "SWAPRB", "SwapRB"},
      // A tone word is upper-cased; the exact name is the file's path.
      {{"--color", "REC709"}, "--tone", "mycurve", (luts / "MyCurve.lut").string()},
      // The same file as pre-LUT and post-LUT.
      {{"--grading", "REC2020_RURI3", "--prelut", "SwapRB"}, "--postlut", "swapRB", "SwapRB"},
  };
  std::vector<std::vector<std::string>> runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string n = std::to_string(i);
    std::vector<std::string> typed = c.colour;
    typed.insert(typed.end(), {c.option, c.typed});
    std::vector<std::string> exact = c.colour;
    exact.insert(exact.end(), {c.option, c.exact});
    runs.push_back(args("none" + n, c.colour));
    runs.push_back(args("typed" + n, typed));
    runs.push_back(args("exact" + n, exact));
  }
  const std::vector<ProgramRun> results = RunTarnwickEach(runs, home.env());
  for (const ProgramRun& r : results) ASSERT_EQ(r.status, 0) << r.err;
  const auto same = [&](const std::string& a, const std::string& b) {
    return testsupport::Run("oiiotool '" + (out.path() / (a + ".00000.exr")).string() + "' '" +
                            (out.path() / (b + ".00000.exr")).string() + "' --diff")
               .first == 0;
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string n = std::to_string(i);
    EXPECT_TRUE(same("typed" + n, "exact" + n)) << cases[i].option << " " << cases[i].typed;
    EXPECT_FALSE(same("none" + n, "exact" + n)) << cases[i].option << " " << cases[i].exact;
  }

  // There, but not a LUT the engine can apply: the run fails before writing
  // anything.
  testsupport::TempDir none;
  const std::vector<std::vector<std::string>> refused = {
      {"--grading", "REC2020_RURI3", "--prelut", "broken"},
      {"--grading", "REC2020_RURI3", "--postlut", "BROKEN"},
      {"--color", "REC709", "--tone", "garbled"},
      {"--grading", "REC2020_RURI3", "--prelut", (luts / "Broken.cube").string()},
      {"--grading", "REC2020_RURI3", "--prelut", "pq"},
  };
  for (const auto& options : refused) {
    std::vector<std::string> a = {"--input", clip.string(), "--dir", none.path().string(), "--output", "X",
                                  "--video", "EXR", "--depth", "16"};
    a.insert(a.end(), options.begin(), options.end());
    const ProgramRun run = RunTarnwick(a, home.env());
    EXPECT_EQ(run.status, 255) << options.back();
    EXPECT_EQ(run.err, "failed : [cannot load LUT]\n") << options.back();
  }
  EXPECT_TRUE(fs::is_empty(none.path()));
}

// The ACES output and look transforms found whatever the case of their file
// names give the pixels of the exactly named files.
TEST(TarnwickColour, AcesTransformsInAnotherCase) {
  QM_REQUIRE_TOOL("oiiotool");
  const fs::path clip = DemoClip(800, 4300);
  std::string swap = "LUT_3D_SIZE 2\n";
  for (int i = 0; i < 8; ++i)
    swap += std::to_string(i >> 2) + " " + std::to_string((i >> 1) & 1) + " " + std::to_string(i & 1) + "\n";
  std::string half = "LUT_3D_SIZE 2\n";
  for (int i = 0; i < 8; ++i)
    half += std::to_string((i & 1) * 0.5) + " " + std::to_string(((i >> 1) & 1) * 0.5) + " " +
            std::to_string((i >> 2) * 0.5) + "\n";
  testsupport::TempDir out;
  struct Copy {
    const char* output;
    const char* look;
    const char* reported;
  };
  const Copy copies[] = {{"Rec.709", "BlueLightArtifactFix", "ACES/1.2/Blu/Rec.709"},
                         {"rec.709", "bluelightartifactfix", "ACES/1.2/bluelightartifactfix/rec.709"}};
  for (std::size_t i = 0; i < std::size(copies); ++i) {
    CopiedProgram copy;
    const fs::path aces = copy.data() / "ACEScct" / "1.2";
    fs::create_directories(aces / "1.2");
    fs::create_directories(aces / "LMT");
    testsupport::WriteFile(aces / "1.2" / (std::string(copies[i].output) + ".cube"), half);
    testsupport::WriteFile(aces / "LMT" / (std::string(copies[i].look) + ".cube"), swap);
    for (const char* look : {"BLAF", "NONE"}) {
      const ProgramRun run = RunProgramAt(
          copy.program().string(),
          {"--input", clip.string(), "--dir", out.path().string(), "--output", look + std::to_string(i), "--video",
           "EXR", "--depth", "16", "--display", "0", "--grading", "ACESCCT", "--outputtransform", "REC709",
           "--looktransform", look, "--printparam"},
          copy.env());
      ASSERT_EQ(run.status, 0) << run.err;
      if (std::string(look) == "BLAF") {
        EXPECT_EQ(Value(run.out, "oct_lut_name"), copies[i].reported);
      }
    }
  }
  const auto diff = [&](const std::string& a, const std::string& b) {
    return testsupport::Run("oiiotool '" + (out.path() / (a + ".00000.exr")).string() + "' '" +
                            (out.path() / (b + ".00000.exr")).string() + "' --diff")
        .first;
  };
  EXPECT_EQ(diff("BLAF0", "BLAF1"), 0);
  EXPECT_EQ(diff("NONE0", "NONE1"), 0);
  EXPECT_NE(diff("BLAF1", "NONE1"), 0);
}

}  // namespace tarnwick_colour_test
