// The built tarnwick exporting real clips through the engine: the demo clip
// (K70 RAW, 2048 x 1080, 23.976) and a normal-rate K90 RAW clip, checked by
// exrheader, oiiotool and sox.
#include "RunProgram.h"

#include "SmallDisk.h"
#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tarnwick_export_test {

namespace fs = std::filesystem;

constexpr int kFailed = 255;
constexpr int kFrames = 3;

std::string Failure(const std::string& text) { return "failed : [" + text + "]\n"; }

// The clips, written once for the whole program.
class Clips : public ::testing::Environment {
 public:
  static testsupport::TempDir* dir;
  static fs::path demo;
  static fs::path k90;
  static fs::path h264;    // H.264 intra MXF from ffmpeg, 1920 x 1080 at 23.976
  static fs::path h264At24;  // the same at exactly 24 frames a second
  void SetUp() override {
    dir = new testsupport::TempDir;
    demo = testsupport::DemoClip(TARNWICK_DEMO_CLIP, dir->path() / "demo", kFrames);
    ASSERT_FALSE(demo.empty());
    ASSERT_EQ(std::system((std::string("'") + RAW_PLAYER_FIXTURE + "' '" + (dir->path() / "k90").string() + "' 2")
                              .c_str()),
              0);
    k90 = dir->path() / "k90" / "A001C001.MXF";
    if (testsupport::HaveTool("ffmpeg")) {
      h264 = dir->path() / "H2398.MXF";
      h264At24 = dir->path() / "H24.MXF";
      for (const auto& [file, rate] : {std::pair{h264, "24000/1001"}, std::pair{h264At24, "24"}}) {
        ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i testsrc2=size=1920x1080:rate=" + std::string(rate) +
                                        " -frames:v 3 -c:v libx264 -pix_fmt yuv422p10le -x264-params keyint=1 "
                                        "-f mxf '" + file.string() + "'"));
      }
    }
  }
  void TearDown() override {
    delete dir;
    dir = nullptr;
  }
};
testsupport::TempDir* Clips::dir = nullptr;
fs::path Clips::demo;
fs::path Clips::k90;
fs::path Clips::h264;
fs::path Clips::h264At24;
const auto* const kClips = ::testing::AddGlobalTestEnvironment(new Clips);

std::string Probe(const fs::path& file, const std::string& entries) {
  return testsupport::Run("ffprobe -v error -count_packets -select_streams v:0 -show_entries " + entries +
                          " -of compact=p=0:nk=1 '" + file.string() + "'")
      .second;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The demo clip into out as R001; progress off unless more sets it.
std::vector<std::string> Args(const fs::path& out, std::vector<std::string> more) {
  std::vector<std::string> args = {"--input", Clips::demo.string(), "--dir", out.string(), "--output", "R001"};
  if (std::find(more.begin(), more.end(), "--display") == more.end()) more.insert(more.end(), {"--display", "0"});
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// These two run with the machine's OpenCL runtime; the others without it
// (RunProgram.h).
TEST(TarnwickExport, DemoClipIsK70Raw) {
  testsupport::TempDir out;
  const ProgramRun run = RunTarnwick(
      Args(out.path(), {"--video", "EXR", "--depth", "16", "--duration", "1", "--printparam"}), {"OCL_ICD_VENDORS"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("K70RAW"), std::string::npos) << run.out;
}

TEST(TarnwickExport, OpenExrCompressionsAndMetadata) {
  QM_REQUIRE_TOOL("exrheader");
  struct Case {
    std::vector<std::string> options;
    const char* compression;  // exrheader's name
    const char* type;         // channel type
    bool metadata;
  };
  const Case cases[] = {
      {{"--depth", "16", "--compression", "NONE"}, "none", "16-bit floating-point", false},
      {{"--depth", "32", "--compression", "ZIP", "--exrmeta"}, "zip, multi-scanline blocks", "32-bit floating-point",
       true},
      {{"--depth", "16", "--compression", "PIZ"}, "piz", "16-bit floating-point", false},
  };
  for (const Case& c : cases) {
    testsupport::TempDir out;
    std::vector<std::string> options = {"--video", "EXR", "--resolution", "2K"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunTarnwick(Args(out.path(), options));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> names = Names(out.path());
    ASSERT_EQ(names, (std::vector<std::string>{"R001.00000.exr", "R001.00001.exr", "R001.00002.exr"}));
    const auto [status, header] = testsupport::Run("exrheader '" + (out.path() / names[1]).string() + "'");
    ASSERT_EQ(status, 0);
    EXPECT_NE(header.find("compression (type compression): " + std::string(c.compression)), std::string::npos)
        << header;
    EXPECT_NE(header.find(c.type), std::string::npos) << header;
    EXPECT_NE(header.find("(0 0) - (2047 1079)"), std::string::npos) << header;
    EXPECT_EQ(header.find("Tavrin/AppName") != std::string::npos, c.metadata) << header;
    EXPECT_EQ(header.find("mxf/") != std::string::npos, c.metadata) << header;
    if (c.metadata) {
      EXPECT_NE(header.find("Tarnwick"), std::string::npos);
    }
  }
}

TEST(TarnwickExport, DpxNamesDepthAndTimecode) {
  QM_REQUIRE_TOOL("oiiotool");
  for (const char* depth : {"10", "16"}) {
    testsupport::TempDir out;
    const ProgramRun run = RunTarnwick(Args(out.path(), {"--video", "DPX", "--depth", depth, "--delimiter", "_",
                                                         "--digits", "7", "--start", "86400"}),
                                       {"OCL_ICD_VENDORS"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Names(out.path()),
              (std::vector<std::string>{"R001_0086400.dpx", "R001_0086401.dpx", "R001_0086402.dpx"}));
    const auto [status, info] = testsupport::Run("oiiotool --info -v '" + (out.path() / "R001_0086401.dpx").string() + "'");
    ASSERT_EQ(status, 0);
    EXPECT_NE(info.find("2048 x 1080"), std::string::npos) << info;
    EXPECT_NE(info.find("oiio:BitsPerSample: " + std::string(depth)), std::string::npos) << info;
    EXPECT_NE(info.find("01:00:00:01"), std::string::npos) << info;
  }
}

TEST(TarnwickExport, BroadcastWavPerPair) {
  QM_REQUIRE_TOOL("sox");
  testsupport::TempDir out;
  const ProgramRun run = RunTarnwick(Args(out.path(), {"--audio", "BWF"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> names = Names(out.path());
  ASSERT_EQ(names.size(), 1u);
  const auto [status, info] = testsupport::Run("sox --i '" + (out.path() / names[0]).string() + "'");
  ASSERT_EQ(status, 0);
  EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
  EXPECT_NE(info.find("Sample Rate    : 48000"), std::string::npos) << info;
  EXPECT_NE(info.find(std::to_string(kFrames * 2002) + " samples"), std::string::npos) << info;
}

// A DPX sequence without a WAV beside it has no channel to write: asked for
// Broadcast WAV as well, the run exports the pictures alone, writes no WAV
// and ends with 0 (nothing of a failed job is left behind).
TEST(TarnwickExport, SilentSequenceWithBroadcastWavExportsThePictures) {
  QM_REQUIRE_TOOL("oiiotool");
  testsupport::TempDir dir;
  const fs::path src = dir.path() / "src";
  const fs::path out = dir.path() / "out";
  fs::create_directories(src);
  fs::create_directories(out);
  const fs::path first = src / "A001_0001.dpx";
  const auto [made, text] = testsupport::Run("oiiotool --pattern fill:top=0.2,0.4,0.6:bottom=0.8,0.6,0.4 1920x1080 3 "
                                             "-d uint10 --attrib:type=float dpx:FrameRate 24 -o '" + first.string() + "'");
  ASSERT_EQ(made, 0) << text;
  fs::copy_file(first, src / "A001_0002.dpx");
  fs::copy_file(first, src / "A001_0003.dpx");

  const ProgramRun run = RunTarnwick({"-I", first.string(), "-D", out.string(), "-O", "R", "--video", "DPX", "--depth",
                                      "10", "--audio", "BWF", "--display", "0"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(Names(out), (std::vector<std::string>{"R.00000.dpx", "R.00001.dpx", "R.00002.dpx"}));
  for (const std::string& name : Names(out)) {
    const auto [status, info] = testsupport::Run("oiiotool --info '" + (out / name).string() + "'");
    ASSERT_EQ(status, 0) << name;
    EXPECT_NE(info.find("1920 x 1080"), std::string::npos) << info;
  }
}

// Bytes of a DPX file from its image data offset to its end (0 for no DPX).
std::uint64_t DpxImageBytes(const fs::path& file) {
  const std::string bytes = testsupport::ReadFile(file);
  if (bytes.size() < 8 || (bytes.compare(0, 4, "SDPX") != 0 && bytes.compare(0, 4, "XPDS") != 0)) return 0;
  const bool big = bytes[0] == 'S';
  std::uint32_t offset = 0;
  for (int i = 0; i < 4; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[4 + (big ? i : 3 - i)]);
    offset = (offset << 8) | b;
  }
  return offset <= bytes.size() ? bytes.size() - offset : 0;
}

// Odd-width 16-bit DPX frames of both writers: ffmpeg pads each row to a
// whole 32-bit word without saying so in the header, oiiotool packs the rows
// tight. Exported at 1920 x 1080 (the codes taken as they are), each reads
// as its writer decodes it. A row read with the other layout moves every
// later row by a third of a pixel more and turns red into green and blue.
TEST(TarnwickExport, OddWidthSixteenBitDpxReadsAsItsWriterDecodesIt) {
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("oiiotool");
  constexpr int kW = 1919;
  constexpr int kH = 1080;
  testsupport::TempDir dir;
  // Red rises along x, green along y, blue falls along x.
  const fs::path ppm = dir.path() / "src.ppm";
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i \"nullsrc=s=" + std::to_string(kW) + "x" + std::to_string(kH) +
                                  ",format=rgb48le,geq=r='65535*X/W':g='65535*Y/H':b='65535*(1-X/W)'\" -frames:v 1 "
                                  "-pix_fmt rgb48be '" + ppm.string() + "'"));
  const fs::path ours = dir.path() / "ours.rgb48";
  for (const char* name : {"ffmpeg", "oiiotool"}) {
    SCOPED_TRACE(name);
    const bool ffmpeg = std::string(name) == "ffmpeg";
    const fs::path src = dir.path() / name;
    const fs::path out = dir.path() / (std::string(name) + ".out");
    fs::create_directories(src);
    fs::create_directories(out);
    const fs::path frame = src / "A001_0001.dpx";
    std::string theirs;
    if (ffmpeg) {
      ASSERT_TRUE(testsupport::Ffmpeg("-i '" + ppm.string() + "' -pix_fmt rgb48be -r 24 '" + frame.string() + "'"));
      const fs::path decoded = dir.path() / "ffmpeg.rgb48";
      ASSERT_TRUE(testsupport::Ffmpeg("-i '" + frame.string() + "' -f rawvideo -pix_fmt rgb48le '" +
                                      decoded.string() + "'"));
      theirs = testsupport::ReadFile(decoded);
    } else {
      const auto made = testsupport::Run("oiiotool '" + ppm.string() + "' -d uint16 --attrib:type=float "
                                         "dpx:FrameRate 24 -o '" + frame.string() + "' 2>&1");
      ASSERT_EQ(made.first, 0) << made.second;
      // oiiotool's decode, kept whole in a 16-bit TIFF that ffmpeg unpacks.
      const fs::path decoded = dir.path() / "oiiotool.tif";
      const auto read = testsupport::Run("oiiotool '" + frame.string() + "' -d uint16 -o '" + decoded.string() +
                                         "' 2>&1");
      ASSERT_EQ(read.first, 0) << read.second;
      const fs::path raw = dir.path() / "oiiotool.rgb48";
      ASSERT_TRUE(testsupport::Ffmpeg("-i '" + decoded.string() + "' -f rawvideo -pix_fmt rgb48le '" + raw.string() +
                                      "'"));
      theirs = testsupport::ReadFile(raw);
    }
    ASSERT_EQ(theirs.size(), std::size_t{kW} * kH * 6);
    // The image data from its offset to the end: rows of 6 x 1919 bytes from
    // oiiotool, two bytes more each from ffmpeg.
    EXPECT_EQ(DpxImageBytes(frame), static_cast<std::uint64_t>(6 * kW + (ffmpeg ? 2 : 0)) * kH);

    const ProgramRun run = RunTarnwick({"-I", frame.string(), "-D", out.string(), "-O", "R", "--video", "DPX",
                                        "--depth", "16", "--resolution", "HD", "--range", "FULL", "--display", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(Names(out), std::vector<std::string>{"R.00000.dpx"});
    ASSERT_TRUE(testsupport::Ffmpeg("-i '" + (out / "R.00000.dpx").string() + "' -f rawvideo -pix_fmt rgb48le '" +
                                    ours.string() + "'"));
    const std::string mine = testsupport::ReadFile(ours);
    ASSERT_EQ(mine.size(), std::size_t{1920} * kH * 6);
    auto sample = [](const std::string& rgb48, int width, int x, int y, int c) {
      const std::size_t at = (static_cast<std::size_t>(width) * y + x) * 6 + 2 * c;
      return static_cast<int>(static_cast<std::uint8_t>(rgb48[at])) |
             (static_cast<int>(static_cast<std::uint8_t>(rgb48[at + 1])) << 8);
    };
    // The picture is scaled from 1919 to 1920 columns: 1% of full scale
    // covers the resampling; a misread row is off by far more.
    int off = 0;
    for (int y = 1; y < kH; y += 61) {
      for (int x = 40; x < 1880; x += 97) {
        const int xs = (x * kW + 960) / 1920;
        for (int c = 0; c < 3; ++c) {
          if (std::abs(sample(mine, 1920, x, y, c) - sample(theirs, kW, xs, y, c)) > 656) ++off;
        }
      }
    }
    EXPECT_EQ(off, 0);
  }
}

// A frame of any size a reader accepts is exported, also where a plane of
// it (width x height x 2 bytes, or 4 for OpenEXR) is not a multiple of 16
// bytes: 10- and 16-bit DPX written by ffmpeg and by oiiotool at 1919 x
// 1081, 321 x 241 and 322 x 241, and a half-float OpenEXR at 321 x 241, each
// exported at 1920 x 1080 (to DPX, and those of 321 x 241 to OpenEXR too),
// equal to the writing tool's own decode of its file. The picture is scaled
// to fit the height and centred: 1% of full scale covers the resampling.
TEST(TarnwickExport, SequencesOfAnyFrameSizeExport) {
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("oiiotool");
  testsupport::TempDir dir;
  struct Source {
    int w, h;
    std::string tool;  // "ffmpeg" or "oiiotool"
    std::string kind;  // ffmpeg's pixel format or oiiotool's data type
    std::string ext;
    fs::path frame;
    std::string theirs;  // the tool's decode, 16-bit RGB
  };
  std::vector<Source> sources;
  for (const auto& [w, h] : {std::pair{1919, 1081}, std::pair{321, 241}, std::pair{322, 241}}) {
    for (const char* kind : {"gbrp10be", "rgb48be"}) sources.push_back({w, h, "ffmpeg", kind, ".dpx", {}, {}});
    for (const char* kind : {"uint10", "uint16"}) sources.push_back({w, h, "oiiotool", kind, ".dpx", {}, {}});
  }
  sources.push_back({321, 241, "oiiotool", "half", ".exr", {}, {}});
  std::vector<std::vector<std::string>> runs;
  std::vector<std::pair<std::size_t, fs::path>> outputs;  // source, output folder
  for (std::size_t i = 0; i < sources.size(); ++i) {
    Source& s = sources[i];
    const std::string size = std::to_string(s.w) + "x" + std::to_string(s.h);
    const fs::path ppm = dir.path() / (size + ".ppm");
    // Red rises along x, green along y, blue falls along x.
    if (!fs::exists(ppm)) {
      std::string bytes = "P6\n" + std::to_string(s.w) + " " + std::to_string(s.h) + "\n65535\n";
      for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
          for (const int v : {65535 * x / s.w, 65535 * y / s.h, 65535 * (s.w - x) / s.w}) {
            bytes += static_cast<char>(v >> 8);
            bytes += static_cast<char>(v & 0xFF);
          }
        }
      }
      std::ofstream(ppm, std::ios::binary) << bytes;
    }
    const fs::path src = dir.path() / ("s" + std::to_string(i));
    fs::create_directories(src);
    s.frame = src / ("A_0001" + s.ext);
    const fs::path decoded = dir.path() / ("d" + std::to_string(i) + ".rgb48");
    if (s.tool == "ffmpeg") {
      ASSERT_TRUE(testsupport::Ffmpeg("-i '" + ppm.string() + "' -pix_fmt " + s.kind + " '" + s.frame.string() + "'"));
      ASSERT_TRUE(testsupport::Ffmpeg("-i '" + s.frame.string() + "' -f rawvideo -pix_fmt rgb48le '" +
                                      decoded.string() + "'"));
    } else {
      const auto made = testsupport::Run("oiiotool '" + ppm.string() + "' -d " + s.kind + " -o '" +
                                         s.frame.string() + "' 2>&1");
      ASSERT_EQ(made.first, 0) << made.second;
      // oiiotool's decode, kept whole in a 16-bit TIFF that ffmpeg unpacks.
      const fs::path tif = dir.path() / ("d" + std::to_string(i) + ".tif");
      const auto read = testsupport::Run("oiiotool '" + s.frame.string() + "' -d uint16 -o '" + tif.string() +
                                         "' 2>&1");
      ASSERT_EQ(read.first, 0) << read.second;
      ASSERT_TRUE(testsupport::Ffmpeg("-i '" + tif.string() + "' -f rawvideo -pix_fmt rgb48le '" +
                                      decoded.string() + "'"));
    }
    s.theirs = testsupport::ReadFile(decoded);
    ASSERT_EQ(s.theirs.size(), std::size_t(s.w) * s.h * 6) << s.frame;
    for (const char* video : {"DPX", "EXR"}) {
      if (std::string(video) == "EXR" && s.w != 321) continue;
      const fs::path out = dir.path() / ("o" + std::to_string(i) + video);
      fs::create_directories(out);
      runs.push_back({"-I", s.frame.string(), "-D", out.string(), "-O", "R", "--video", video, "--depth",
                      std::string(video) == "DPX" ? "16" : "32", "--resolution", "HD", "--range", "FULL",
                      "--display", "0"});
      outputs.emplace_back(i, out);
    }
  }
  const std::vector<ProgramRun> results = RunTarnwickEach(runs);
  ASSERT_EQ(results.size(), outputs.size());
  auto sample = [](const std::string& rgb48, int width, int x, int y, int c) {
    const std::size_t at = (static_cast<std::size_t>(width) * y + x) * 6 + 2 * c;
    return static_cast<int>(static_cast<std::uint8_t>(rgb48[at])) |
           (static_cast<int>(static_cast<std::uint8_t>(rgb48[at + 1])) << 8);
  };
  for (std::size_t r = 0; r < results.size(); ++r) {
    const Source& s = sources[outputs[r].first];
    SCOPED_TRACE(s.frame.string() + " -> " + runs[r][7] + " (" + s.tool + " " + s.kind + ")");
    ASSERT_EQ(results[r].status, 0) << results[r].err;
    const std::vector<std::string> names = Names(outputs[r].second);
    ASSERT_EQ(names.size(), 1u);
    const fs::path ours = outputs[r].second / "ours.rgb48";
    ASSERT_TRUE(testsupport::Ffmpeg("-i '" + (outputs[r].second / names[0]).string() +
                                    "' -f rawvideo -pix_fmt rgb48le '" + ours.string() + "'"));
    const std::string mine = testsupport::ReadFile(ours);
    ASSERT_EQ(mine.size(), std::size_t{1920} * 1080 * 6);
    const double scale = std::min(1920.0 / s.w, 1080.0 / s.h);
    const double left = (1920 - s.w * scale) / 2;
    const double top = (1080 - s.h * scale) / 2;
    int off = 0;
    for (int y = 20; y < 1060; y += 61) {
      for (int x = static_cast<int>(left) + 20; x < 1900 - static_cast<int>(left); x += 97) {
        const int xs = std::clamp(static_cast<int>((x + 0.5 - left) / scale), 0, s.w - 1);
        const int ys = std::clamp(static_cast<int>((y + 0.5 - top) / scale), 0, s.h - 1);
        for (int c = 0; c < 3; ++c) {
          if (std::abs(sample(mine, 1920, x, y, c) - sample(s.theirs, s.w, xs, ys, c)) > 656) ++off;
        }
      }
    }
    EXPECT_EQ(off, 0);
  }
}

TEST(TarnwickExport, RangesExportExactlyThoseFrames) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{"--in", "1"}, {"R001.00000.exr", "R001.00001.exr"}},
      {{"--in", "0", "--out", "1"}, {"R001.00000.exr", "R001.00001.exr"}},
      {{"--in", "01:00:00:01", "--duration", "1"}, {"R001.00000.exr"}},
      {{"--duration", "00:00:00:02"}, {"R001.00000.exr", "R001.00001.exr"}},
  };
  for (const Case& c : cases) {
    testsupport::TempDir out;
    std::vector<std::string> options = {"--video", "EXR", "--depth", "16"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunTarnwick(Args(out.path(), options));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Names(out.path()), c.names) << c.options[1];
  }
}

TEST(TarnwickExport, RefusalsPrintOneLine) {
  testsupport::TempDir out;
  const std::string k90 = Clips::k90.string();
  const std::string demo = Clips::demo.string();
  const std::string o = out.path().string();
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-I", k90, "-D", o, "-O", "x", "--video", "DPX"}, "this resolution is not supported"},
      {{"-I", demo, "-D", o, "-O", "x", "--video", "PRORES"}, "not supported"},
      // The studio-profile MXF is 1920 x 1080 only.
      {{"-I", demo, "-D", o, "-O", "x", "--video", "VESP", "--resolution", "4K"}, "this resolution is not supported"},
      // A camera RAW source has no linear bake into a movie format.
      {{"-I", demo, "-D", o, "-O", "x", "--video", "VESP", "--bake", "DAVOVO_LINEAR"}, "invalid <bake> parameter"},
      {{"-I", demo, "-D", o, "-O", "x"}, "<video> or <audio> parameter is not set"},
      {{"-I", demo, "-D", o, "-O", "x", "--video", "EXR", "--grading", "REC2020_RURI3", "--prelut", "NOSUCHLUT"},
       "cannot load LUT"},
      {{"-I", demo, "-D", o, "-O", "x", "--video", "EXR", "--cdlfile", (out.path() / "none.cdl").string()},
       "cannot read cdl file"},
      {{"-I", k90, "--metacdl", (out.path() / "x.cdl").string()}, "no cdl data"},
      {{"-I", demo, "--metacdl", (out.path() / "missing" / "x.cdl").string()}, "cannot write cdl file"},
      {{"-I", demo, "-D", o, "-O", "x", "--audio", "BWF", "--in", "5"}, "invalid <duration> parameter"},
      {{"-I", demo, "-D", o, "-O", "x", "--audio", "BWF", "--out", "3"}, "invalid <out> parameter"},
      {{"-I", demo, "-D", o, "-O", "x", "--audio", "BWF", "--in", "xx"}, "invalid <in> parameter"},
      {{"-I", demo, "-D", o, "-O", "x", "--audio", "BWF", "--in", "2", "--out", "1"}, "invalid <in> or <out> parameter"},
      {{"-I", demo, "-D", o, "-O", "x", "--audio", "BWF", "--duration", "0"}, "invalid <duration> parameter"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = RunTarnwick(c.args);
    EXPECT_EQ(run.status, kFailed) << c.args[c.args.size() - 1];
    EXPECT_EQ(run.err, Failure(c.message)) << c.args[c.args.size() - 1];
  }
  // A clip that is not there: the path and the system's reason follow.
  const std::string missing = (out.path() / "missing.MXF").string();
  const ProgramRun run = RunTarnwick({"-I", missing, "-D", o, "-O", "x", "--audio", "BWF"});
  EXPECT_EQ(run.status, kFailed);
  EXPECT_EQ(run.err, "failed : [invalid clip] " + missing + ": No such file or directory\n");
}

// Sizes the H.264 sources refuse: no half size from them; the recording
// codec takes 1920 x 1080 only from a source not at exactly 24.
TEST(TarnwickExport, H264SourceSizes) {
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir out;
  const std::string o = out.path().string();
  for (const auto& args : {std::vector<std::string>{"-I", Clips::h264.string(), "-D", o, "-O", "x", "--video", "DPX",
                                                    "--resolution", "1/2"},
                           std::vector<std::string>{"-I", Clips::h264At24.string(), "-D", o, "-O", "x", "--video",
                                                    "HELVO", "--resolution", "HD"}}) {
    const ProgramRun run = RunTarnwick(args);
    EXPECT_EQ(run.status, kFailed);
    EXPECT_EQ(run.err, Failure("this resolution is not supported")) << args[1];
  }
  // At 23.976 the same size is written.
  const ProgramRun run = RunTarnwick({"-I", Clips::h264.string(), "-D", o, "-O", "y", "--video", "HELVO",
                                      "--resolution", "HD", "--display", "0"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Probe(out.path() / "y.mxf", "stream=width,height,nb_read_packets"), "1920|1080|3\n");
}

TEST(TarnwickExport, ProgressModes) {
  testsupport::TempDir out;
  for (const char* folder : {"bar", "number", "quiet"}) fs::create_directories(out / folder);
  ProgramRun run = RunTarnwick(Args(out.path() / "bar", {"--audio", "BWF", "--display", "2"}));
  ASSERT_EQ(run.status, 0) << run.err;
  std::string bar;
  for (int i = 0; i < 100; ++i) bar += i % 10 == 9 ? '|' : '-';
  EXPECT_EQ(run.out, "[Start]\n" + bar + "\n[Finished]\n");

  run = RunTarnwick(Args(out.path() / "number", {"--audio", "BWF", "--display", "1"}));
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(run.out.starts_with("[Start]\n")) << run.out;
  ASSERT_TRUE(run.out.ends_with("100.0\n[Finished]\n")) << run.out;
  const std::string numbers = run.out.substr(8, run.out.size() - 8 - 12);
  const std::regex update("\b\b\b\b\b([ 0-9]{2}[0-9]\\.[0-9])");
  double last = -1.0;
  int count = 0;
  for (std::sregex_iterator it(numbers.begin(), numbers.end(), update), end; it != end; ++it, ++count) {
    const double value = std::stod((*it)[1].str());
    EXPECT_GE(value, last);
    last = value;
  }
  EXPECT_GT(count, 0);
  EXPECT_EQ(last, 100.0);

  run = RunTarnwick(Args(out.path() / "quiet", {"--audio", "BWF", "--display", "0"}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
}

TEST(TarnwickExport, ExistingOutputIsRefused) {
  testsupport::TempDir out;
  ASSERT_EQ(RunTarnwick(Args(out.path(), {"--video", "EXR", "--depth", "16"})).status, 0);
  const ProgramRun run = RunTarnwick(Args(out.path(), {"--video", "EXR", "--depth", "16", "--duplication", "ERROR"}));
  EXPECT_EQ(run.status, kFailed);
  EXPECT_NE(run.err.find(Failure("already file exist")), std::string::npos) << run.err;
}

// Ctrl-C in the middle: the transcode is cancelled, whole frames only stay.
TEST(TarnwickExport, InterruptCancelsTheExport) {
  QM_REQUIRE_TOOL("exrheader");
  testsupport::TempDir out;
  const std::string clip = testsupport::DemoClip(TARNWICK_DEMO_CLIP, out.path() / "long", 48).string();
  ASSERT_FALSE(clip.empty());
  const fs::path frames = out.path() / "frames";
  fs::create_directories(frames);
  const ProgramRun run = RunTarnwickSignalled({"--input", clip, "--dir", frames.string(),
                                               "--output", "R", "--video", "EXR", "--depth", "32", "--audio", "BWF",
                                               "--display", "1", "--exrthread", "1"},
                                              ".", SIGINT);  // after the first progress update
  EXPECT_EQ(run.status, kFailed) << run.out << run.err;
  // The sound file the job began is named before the failure.
  EXPECT_EQ(run.err, "unfinished output: " + (frames / "R_01.wav").string() + "\n" + Failure("canceled"));
  EXPECT_EQ(run.out.find("[Finished]"), std::string::npos);
  // Only whole frames stay: each one reads, and no temporary file is left.
  std::vector<std::string> names = Names(frames);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "R_01.wav");
  names.pop_back();
  EXPECT_LT(names.size(), 48u);
  for (const std::string& name : names) {
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(R\.000[0-9][0-9]\.exr)"))) << name;
    EXPECT_EQ(testsupport::Run("exrheader '" + (frames / name).string() + "'").first, 0) << name;
  }

  // SIGTERM does the same.
  const fs::path again = out.path() / "again";
  fs::create_directories(again);
  std::vector<std::string> args = {"--input", clip, "--dir", again.string(), "--output",
                                   "R", "--video", "EXR", "--depth", "32", "--display", "1", "--exrthread", "1"};
  const ProgramRun term = RunTarnwickSignalled(args, "[Start]", SIGTERM);
  EXPECT_EQ(term.status, kFailed);
  EXPECT_TRUE(term.err.ends_with(Failure("canceled"))) << term.err;
}

// The dumps print the clip's display rows unquoted.
TEST(TarnwickExport, MetadataDumps) {
  ProgramRun list = RunTarnwick({"-I", Clips::demo.string(), "--metalist"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("White Balance:\t"), std::string::npos) << list.out;
  ProgramRun header = RunTarnwick({"-I", Clips::demo.string(), "--metaheader"});
  ProgramRun values = RunTarnwick({"-I", Clips::demo.string(), "--metavalue"});
  ASSERT_EQ(header.status, 0);
  ASSERT_EQ(values.status, 0);
  const auto commas = [](const std::string& s) { return std::count(s.begin(), s.end(), ','); };
  // One line per name; the header and the values have as many fields.
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), commas(header.out) + 1);
  EXPECT_EQ(commas(values.out), commas(header.out));
  EXPECT_TRUE(header.out.starts_with("Creation Date,")) << header.out;
  // The list pairs each name with its value.
  EXPECT_NE(list.out.find("White Balance:\t4300"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("ISO Sensitivity:\t800"), std::string::npos) << list.out;
}

// The ends and two greys of 10 bits reach the ends of the wider outputs: a
// full-range 10-bit DPX of codes 0 | 124 | 895 | 1023 exports to OpenEXR as
// code / 1023 (1023 is 1.0), to a 16-bit DPX as ffmpeg widens the codes
// (1023 is 65535) and to a 10-bit DPX unchanged; a DPX stating video levels,
// 64 | 500 | 600 | 940, reads 64 as 0.0 and 940 as 1.0, and read full range
// goes to a 10-bit DPX unchanged. ffmpeg decodes every output.
TEST(TarnwickExport, TenBitCodesReachTheEndsOfWiderOutputs) {
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("oiiotool");
  constexpr int kW = 1920, kH = 1080;
  testsupport::TempDir dir;
  const int full[4] = {0, 124, 895, 1023};
  const int video[4] = {64, 500, 600, 940};
  const fs::path fullFrame = dir.path() / "full" / "F_0001.dpx";
  const fs::path videoFrame = dir.path() / "video" / "V_0001.dpx";
  fs::create_directories(fullFrame.parent_path());
  fs::create_directories(videoFrame.parent_path());
  ASSERT_TRUE(testsupport::WriteStripedDpx10(fullFrame, kW, kH, full, false));
  ASSERT_TRUE(testsupport::WriteStripedDpx10(videoFrame, kW, kH, video, true));
  struct Export {
    const fs::path* frame;
    const char* video;
    const char* depth;
    const char* range;         // "" for none chosen
    const char* pixelFormat;   // ffmpeg's decode of the output
    std::vector<double> expected;
    double tolerance;
  };
  const std::vector<Export> exports = {
      {&fullFrame, "EXR", "32", "", "gbrpf32le", {0.0, 124 / 1023.0, 895 / 1023.0, 1.0}, 1e-4},
      {&fullFrame, "DPX", "16", "", "gbrp16le", {0, 7943, 57335, 65535}, 0},
      {&fullFrame, "DPX", "10", "", "gbrp10le", {0, 124, 895, 1023}, 0},
      {&videoFrame, "DPX", "10", "FULL", "gbrp10le", {64, 500, 600, 940}, 0},
      {&videoFrame, "EXR", "32", "", "gbrpf32le", {0.0, 436 / 876.0, 536 / 876.0, 1.0}, 1e-4},
  };
  std::vector<std::vector<std::string>> runs;
  for (std::size_t i = 0; i < exports.size(); ++i) {
    const Export& e = exports[i];
    const fs::path out = dir.path() / ("out" + std::to_string(i));
    fs::create_directories(out);
    runs.push_back({"-I", e.frame->string(), "-D", out.string(), "-O", "R", "--video", e.video, "--depth", e.depth,
                    "--material", "REC709", "--display", "0"});
    if (*e.range != '\0') runs.back().insert(runs.back().end(), {"--range", e.range});
  }
  const std::vector<ProgramRun> results = RunTarnwickEach(runs);
  ASSERT_EQ(results.size(), exports.size());
  for (std::size_t i = 0; i < exports.size(); ++i) {
    const Export& e = exports[i];
    SCOPED_TRACE(e.frame->filename().string() + " -> " + e.video + " " + e.depth + " " + e.range);
    ASSERT_EQ(results[i].status, 0) << results[i].err;
    const fs::path out = dir.path() / ("out" + std::to_string(i));
    const std::vector<std::string> names = Names(out);
    ASSERT_EQ(names.size(), 1u);
    const fs::path decoded = out / "decoded.raw";
    ASSERT_TRUE(testsupport::Ffmpeg("-i '" + (out / names[0]).string() + "' -f rawvideo -pix_fmt " + e.pixelFormat +
                                    " '" + decoded.string() + "'"));
    const std::string bytes = testsupport::ReadFile(decoded);
    const bool floats = std::string(e.pixelFormat) == "gbrpf32le";
    const std::size_t sampleBytes = floats ? 4 : 2;
    ASSERT_EQ(bytes.size(), std::size_t{kW} * kH * 3 * sampleBytes);
    for (int stripe = 0; stripe < 4; ++stripe) {
      const int x = testsupport::StripeColumn(kW, stripe);
      for (int p = 0; p < 3; ++p) {
        const std::size_t at = ((std::size_t{kW} * kH * p) + std::size_t{kW} * (kH / 2) + x) * sampleBytes;
        double v = 0;
        if (floats) {
          float f = 0;
          std::memcpy(&f, bytes.data() + at, 4);
          v = f;
        } else {
          v = static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8);
        }
        EXPECT_NEAR(v, e.expected[static_cast<std::size_t>(stripe)], e.tolerance) << "stripe " << stripe << " plane " << p;
      }
    }
  }
}

}  // namespace tarnwick_export_test

namespace tarnwick_export_test {

// The three metadata CSV modes: a header and a row per frame, every row as
// wide as the header (python3's csv module reads them).
TEST(TarnwickExport, MetadataCsvModes) {
  QM_REQUIRE_TOOL("python3");
  const struct {
    const char* option;
    const char* firstColumns;
  } cases[] = {{"--metalens", "Index\tTimecode\tCalibration\t"},
               {"--metaspiritlevel", "Index\tTimecode\tCamera Tilt Angle\tCamera Roll Angle"},
               {"--metaall", "Index\tTimecode\t"}};
  for (const auto& c : cases) {
    testsupport::TempDir out;
    // Video options are ignored: only the CSV is written.
    const ProgramRun run = RunTarnwick(Args(out.path(), {c.option, "--video", "EXR"}));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(Names(out.path()), std::vector<std::string>{"R001.csv"});
    const fs::path csv = out.path() / "R001.csv";
    EXPECT_TRUE(testsupport::ReadFile(csv).starts_with(c.firstColumns)) << c.option;
    const auto [status, shape] = testsupport::Run(
        "python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1], newline=''), delimiter='\\t')); "
        "print(len(r)-1, len({len(x) for x in r}), r[1][1], r[-1][1])\" '" + csv.string() + "'");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(shape, std::to_string(kFrames) + " 1 01:00:00:00 01:00:00:02\n") << c.option;
  }
}

// The MXF trim of a camera RAW clip, at its own rate and at 25; with an
// audio format the trim writes only the audio.
TEST(TarnwickExport, Trims) {
  QM_REQUIRE_TOOL("ffprobe");
  QM_REQUIRE_TOOL("xmllint");
  const struct {
    std::vector<std::string> options;
    const char* rate;
  } cases[] = {{{"--trim"}, "24/1"}, {{"--changefps", "25"}, "25/1"}, {{"--trim", "--in", "1"}, "24/1"}};
  for (const auto& c : cases) {
    testsupport::TempDir out;
    std::vector<std::string> args = {"-I", Clips::k90.string(), "-D", out.path().string(), "-O", "T", "--display", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunTarnwick(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Names(out.path()), (std::vector<std::string>{"T.mxf", "TM01.xml"}));
    const auto [status, probe] = testsupport::Run(
        "ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets,r_frame_rate -of "
        "compact=p=0:nk=1 '" + (out.path() / "T.mxf").string() + "'");
    ASSERT_EQ(status, 0);
    const std::string frames = c.options.size() == 3 ? "1" : "2";
    EXPECT_EQ(probe, std::string(c.rate) + "|" + frames + "\n");
    EXPECT_EQ(testsupport::XmllintErrors(out.path() / "TM01.xml"), "");
  }
  testsupport::TempDir out;
  const ProgramRun run =
      RunTarnwick({"-I", Clips::k90.string(), "-D", out.path().string(), "-O", "T", "--trim", "--audio", "BWF"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Names(out.path()), std::vector<std::string>{"T_01.wav"});
  // Sequences of DPX or OpenEXR files have no trim.
  const fs::path exrs = out.path() / "exr";
  fs::create_directories(exrs);
  ASSERT_EQ(RunTarnwick(Args(exrs, {"--video", "EXR", "--depth", "16"})).status, 0);
  const ProgramRun refused =
      RunTarnwick({"-I", (exrs / "R001.00000.exr").string(), "-D", out.path().string(), "-O", "U", "--trim"});
  EXPECT_EQ(refused.status, kFailed);
  EXPECT_EQ(refused.err, Failure("this codec is not supported"));
}

}  // namespace tarnwick_export_test

namespace tarnwick_export_test {

// The clip's grade as an ASC CDL file; nothing else is written.
TEST(TarnwickExport, ClipCdlFile) {
  QM_REQUIRE_TOOL("xmllint");
  testsupport::TempDir out;
  const fs::path cdl = out.path() / "grade.cdl";
  const ProgramRun run = RunTarnwick({"-I", Clips::demo.string(), "--metacdl", cdl.string(), "--video", "EXR",
                                      "-D", out.path().string(), "-O", "R"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Names(out.path()), std::vector<std::string>{"grade.cdl"});
  EXPECT_EQ(testsupport::XmllintErrors(cdl), "");
  const auto value = [&](const std::string& xpath) {
    return testsupport::Run("xmllint --xpath 'string(//*[local-name()=\"" + xpath + "\"])' '" + cdl.string() + "'")
        .second;
  };
  const auto numbers = [](const std::string& text) {
    std::vector<double> v;
    std::istringstream in(text);
    for (double d; in >> d;) v.push_back(d);
    return v;
  };
  EXPECT_EQ(numbers(value("Slope")), (std::vector<double>{1.125, 1.0, 0.875}));
  EXPECT_EQ(numbers(value("Offset")), (std::vector<double>{0.125, 0.0, -0.125}));
  EXPECT_EQ(numbers(value("Power")), (std::vector<double>{1.0, 1.0, 1.25}));
  EXPECT_EQ(numbers(value("Saturation")), (std::vector<double>{0.875}));
}

}  // namespace tarnwick_export_test

namespace tarnwick_export_test {

// With --exrmeta the frames carry the clip's metadata from the range's own
// first frame on.
TEST(TarnwickExport, ExrMetadataFollowsTheRange) {
  QM_REQUIRE_TOOL("exrheader");
  testsupport::TempDir out;
  const ProgramRun run = RunTarnwick(Args(out.path(), {"--video", "EXR", "--depth", "16", "--exrmeta", "--in", "1"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto [status, header] = testsupport::Run("exrheader '" + (out.path() / "R001.00000.exr").string() + "'");
  ASSERT_EQ(status, 0);
  EXPECT_NE(header.find("mxf/White Balance (type string): \"4300\""), std::string::npos) << header;
  EXPECT_NE(header.find("mxf/Start (type string): \"01:00:00:00\""), std::string::npos) << header;
  EXPECT_NE(header.find("time 01:00:00:01"), std::string::npos) << header;
}

}  // namespace tarnwick_export_test

namespace tarnwick_export_test {

// The recording-codec MXF: H.264 4:2:2 10-bit intra, class 100 at 2K and
// classes 300 and 480 at 4K (480 spends more bits), OP-1a.
TEST(TarnwickExport, RecordingCodecMxf) {
  QM_REQUIRE_TOOL("ffprobe");
  QM_REQUIRE_TOOL("mediainfo");
  testsupport::TempDir out;
  struct Case {
    std::vector<std::string> options;
    const char* name;
    const char* size;
  };
  const Case cases[] = {{{"--resolution", "2K"}, "C100", "2048|1080"},
                        {{"--resolution", "4K", "--class", "300"}, "C300", "4096|2160"},
                        {{"--resolution", "4K", "--class", "480"}, "C480", "4096|2160"}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--input", Clips::demo.string(), "--dir", out.path().string(), "--output",
                                     c.name, "--video", "HELVO", "--display", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunTarnwick(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path mxf = out.path() / (std::string(c.name) + ".mxf");
    EXPECT_EQ(Probe(mxf, "stream=codec_name,profile,pix_fmt,width,height,r_frame_rate,nb_read_packets"),
              "h264|High 4:2:2 Intra|" + std::string(c.size) + "|yuv422p10le|24000/1001|" +
                  std::to_string(kFrames) + "\n")
        << c.name;
    EXPECT_NE(testsupport::Run("ffprobe -v error -show_entries format_tags=timecode -of compact=p=0:nk=1 '" +
                               mxf.string() + "'")
                  .second.find("01:00:00:00"),
              std::string::npos);
    const auto [status, info] = testsupport::Run("mediainfo '" + mxf.string() + "'");
    EXPECT_NE(info.find("OP-1a"), std::string::npos) << info;
  }
  EXPECT_GT(fs::file_size(out.path() / "C480.mxf"), fs::file_size(out.path() / "C300.mxf"));
}

// The studio-profile MXF: JPEG 2000 at 1920 x 1080, 10 and 12 bits.
TEST(TarnwickExport, StudioProfileMxf) {
  QM_REQUIRE_TOOL("ffprobe");
  testsupport::TempDir out;
  for (const auto& [word, depth, name] : {std::tuple{"VESP", "10", "V10"}, std::tuple{"VESP_HQ", "12", "V12"}}) {
    const ProgramRun run = RunTarnwick({"--input", Clips::demo.string(), "--dir", out.path().string(), "--output",
                                        name, "--video", word, "--depth", depth, "--display", "0"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string probe = Probe(out.path() / (std::string(name) + ".mxf"),
                                    "stream=codec_name,width,height,nb_read_packets");
    EXPECT_EQ(probe, "jpeg2000|1920|1080|" + std::to_string(kFrames) + "\n") << word;
  }
}

// What an MXF file claims and what it holds: its header partition's status
// (byte 14 of the pack key; 4 is closed and complete), mediainfo's frame
// count (from the header), the frames ffmpeg decodes and what ffmpeg says
// while decoding them all.
struct MxfHolding {
  int headerStatus = -1;
  std::string claimed;
  std::string decoded;
  std::string decodeErrors;
};

MxfHolding Holding(const fs::path& mxf) {
  MxfHolding h;
  std::ifstream in(mxf, std::ios::binary);
  char key[16] = {};
  if (in.read(key, sizeof key)) h.headerStatus = static_cast<unsigned char>(key[14]);
  const std::string q = "'" + mxf.string() + "'";
  h.claimed = testsupport::Run("mediainfo --Inform='Video;%FrameCount%' " + q).second;
  h.decoded = testsupport::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                               "stream=nb_read_frames -of default=nw=1:nk=1 " + q)
                  .second;
  h.decodeErrors = testsupport::Run("ffmpeg -nostdin -v error -i " + q + " -map 0:v:0 -f null - 2>&1").second;
  return h;
}

// An export stopped with Ctrl-C after a few frames leaves each kind of MXF
// file holding whole edit units; its header is not closed and complete and
// states the frames it holds, and every one of them decodes.
TEST(TarnwickExport, CancelledMxfClaimsWhatItHolds) {
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("ffprobe");
  QM_REQUIRE_TOOL("mediainfo");
  testsupport::TempDir out;
  constexpr int kLong = 24;
  const std::string clip = testsupport::DemoClip(TARNWICK_DEMO_CLIP, out.path() / "long", kLong).string();
  ASSERT_FALSE(clip.empty());
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  const Case cases[] = {{"H", {"--video", "HELVO", "--resolution", "2K"}},
                        {"V", {"--video", "VESP", "--depth", "10"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--input", clip, "--dir", out.path().string(),
                                     "--output", c.name, "--display", "1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunTarnwickSignalled(args, ".", SIGINT);  // after the first progress update
    const fs::path mxf = out.path() / (std::string(c.name) + ".mxf");
    ASSERT_EQ(run.status, kFailed) << run.out << run.err;
    EXPECT_EQ(run.err, "unfinished output: " + mxf.string() + "\n" + Failure("canceled"));
    const MxfHolding h = Holding(mxf);
    EXPECT_NE(h.headerStatus, 4);
    const int decoded = std::atoi(h.decoded.c_str());
    EXPECT_GT(decoded, 0);
    EXPECT_LT(decoded, kLong);
    EXPECT_EQ(h.claimed, h.decoded);
    EXPECT_EQ(h.decodeErrors, "");
  }
}

// A clip cut short fails the export with a read error where its data end:
// the recording-codec MXF and the MXF trim stop there, and their headers
// state the edit units they hold (the trim's camera RAW pictures are
// counted as packets: no decoder knows them).
TEST(TarnwickExport, TruncatedClipLeavesAnHonestMxf) {
  QM_REQUIRE_TOOL("ffprobe");
  QM_REQUIRE_TOOL("mediainfo");
  testsupport::TempDir out;
  constexpr int kWhole = 12;
  const std::string clip = testsupport::DemoClip(TARNWICK_DEMO_CLIP, out.path() / "demo", kWhole).string();
  ASSERT_FALSE(clip.empty());
  ASSERT_EQ(std::system((std::string("'") + RAW_PLAYER_FIXTURE + "' '" + (out.path() / "k90").string() + "' " +
                         std::to_string(kWhole) + " > /dev/null")
                            .c_str()),
            0);
  struct Case {
    fs::path source;
    std::vector<std::string> options;
    const char* failure;
    const char* reason;  // after "<cut file>: frame index <n>"
    const char* name;
    bool decodable;
  };
  const Case cases[] = {
      {clip, {"--video", "HELVO"}, "failed to read file", " cannot be read: the file ends or is damaged before it", "H",
       true},
      {out.path() / "k90" / "A001C001.MXF", {"--trim"}, "error",
       ": the file ends or is damaged inside its essence (an edit unit is not whole)", "T", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path cut = out.path() / (std::string(c.name) + "_cut.MXF");
    fs::copy_file(c.source, cut);
    fs::resize_file(cut, fs::file_size(cut) * 3 / 4);
    std::vector<std::string> args = {"--input", cut.string(), "--dir", out.path().string(), "--output", c.name,
                                     "--display", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = RunTarnwick(args);
    const fs::path mxf = out.path() / (std::string(c.name) + ".mxf");
    EXPECT_EQ(run.status, kFailed);
    // The frame the copy stopped at, and why.
    const std::string head = "unfinished output: " + mxf.string() + "\nfailed : [" + c.failure + "] " + cut.string() +
                             ": frame index ";
    const std::string tail = std::string(c.reason) + "\n";
    ASSERT_GT(run.err.size(), head.size() + tail.size()) << run.err;
    EXPECT_EQ(run.err.substr(0, head.size()), head) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - tail.size()), tail) << run.err;
    const std::string index = run.err.substr(head.size(), run.err.size() - head.size() - tail.size());
    EXPECT_EQ(index.find_first_not_of("0123456789"), std::string::npos) << run.err;
    const MxfHolding h = Holding(mxf);
    EXPECT_NE(h.headerStatus, 4);
    const std::string packets = Probe(mxf, "stream=nb_read_packets");
    const int held = std::atoi(packets.c_str());
    EXPECT_GT(held, 0);
    EXPECT_LT(held, kWhole);
    EXPECT_EQ(h.claimed, packets);
    if (c.decodable) {
      EXPECT_EQ(h.decoded, packets);
      EXPECT_EQ(h.decodeErrors, "");
    }
  }
}

// A missing folder, one nobody may write into (immutable, which binds the
// super-user too) and a full one: the failure line names the folder and
// the system's reason, and nothing is written.
TEST(TarnwickExport, OutputFolderProblemsNameTheFolder) {
  testsupport::TempDir out;
  struct Case {
    std::string label;
    fs::path folder;
    std::string reason;
  };
  std::vector<Case> cases = {{"missing", out.path() / "gone", "No such file or directory"}};
  const fs::path locked = out.path() / "locked";
  fs::create_directories(locked);
  const bool lockedMade = testsupport::HaveTool("chattr") &&
                          testsupport::Run("chattr +i '" + locked.string() + "' 2>&1").first == 0;
  if (lockedMade) cases.push_back({"immutable", locked, "Operation not permitted"});
  testsupport::SmallDisk disk(96 * 1024);
  if (disk.Mounted()) cases.push_back({"full", disk.Path(), "No space left on device"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* video : {"EXR", "HELVO"}) {
      const ProgramRun run = RunTarnwick({"--input", Clips::demo.string(), "--dir", c.folder.string(), "--output",
                                          "R", "--video", video, "--display", "0"});
      EXPECT_EQ(run.status, kFailed) << video;
      const std::string cause = " Cannot write to folder \"" + c.folder.string() + "\": " + c.reason + "\n";
      // The frames of a sequence appear only whole; the MXF file begun on a
      // full disk stays as far as it was written, and is named.
      const bool begun = c.label == "full" && std::string(video) == "HELVO";
      const std::string unfinished = begun ? "unfinished output: " + (c.folder / "R.mxf").string() + "\n" : "";
      EXPECT_EQ(run.err, unfinished + "failed : [error]" + cause) << video;
      std::error_code ec;
      if (c.label == "missing") {
        EXPECT_FALSE(fs::exists(c.folder, ec)) << video;
      } else {
        EXPECT_EQ(Names(c.folder), begun ? std::vector<std::string>{"R.mxf"} : std::vector<std::string>{}) << video;
      }
    }
  }
  if (lockedMade) {
    testsupport::Run("chattr -i '" + locked.string() + "'");
  } else {
    std::cout << "[  NOTE    ] no immutable folder here (chattr missing or refused): that case is skipped\n";
  }
  if (!disk.Mounted())
    GTEST_SKIP() << "mounting a tmpfs is refused here (" << disk.Error() << "): the full folder case is skipped";
}

}  // namespace tarnwick_export_test

namespace tarnwick_export_test {

// A ProRes clip in video range and an H.264 clip in full range (said so in
// the stream) exported to 16-bit DPX with the Rec.709 material and no range
// given: the frames are ffmpeg's RGB decode of the clips (the clip's
// recorded range decides). With FULL chosen the ProRes clip's video-range
// codes are taken as they are: black comes out at 64 / 1023 of full scale.
TEST(TarnwickExport, UnchosenRangeIsTheClips) {
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir out;
  struct Clip {
    const char* file;
    bool full;
    const char* coding;
  };
  for (const Clip& c : {Clip{"C001.mov", false, "-c:v prores_ks -profile:v 3"},
                        Clip{"H001.mxf", true, "-c:v libx264 -profile:v high422 -x264-params keyint=1 -f mxf"}}) {
    SCOPED_TRACE(c.file);
    const fs::path clip = out.path() / c.file;
    const std::string range = c.full ? "pc" : "tv";
    // A grey ramp in steps of eight pixels: black up to x = 120, white from
    // x = 1800.
    const std::string luma = c.full ? "1023*clip((X-15)/210,0,1)" : "64+876*clip((X-15)/210,0,1)";
    ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i \"nullsrc=s=240x135:r=24000/1001,format=yuv422p10le,geq=lum='" +
                                    luma + "':cb=512:cr=512,scale=1920:1080:flags=neighbor\" -frames:v 1 -color_range " +
                                    range + " -colorspace bt709 " + c.coding + " '" + clip.string() + "'"));
    const fs::path reference = out.path() / (std::string(c.file) + ".rgb48");
    ASSERT_TRUE(testsupport::Ffmpeg("-i '" + clip.string() + "' -vf scale=in_color_matrix=bt709:in_range=" + range +
                                    ":out_range=pc -pix_fmt rgb48le -f rawvideo '" + reference.string() + "'"));
    const std::string theirs = testsupport::ReadFile(reference);
    ASSERT_EQ(theirs.size(), 1920u * 1080u * 6u);
    // The green sample of row 270 at x.
    auto sample = [](const std::string& rgb48, int x) {
      const std::size_t at = (std::size_t{1920} * 270 + x) * 6 + 2;
      return static_cast<int>(static_cast<std::uint8_t>(rgb48[at])) |
             (static_cast<int>(static_cast<std::uint8_t>(rgb48[at + 1])) << 8);
    };
    // ffmpeg puts legal white at 65283 where full scale is 65535.
    const double theirScale = c.full ? 1.0 : 65535.0 / 65283.0;
    for (const char* chosen : {"", "FULL"}) {
      if (c.full && *chosen != '\0') continue;
      SCOPED_TRACE(chosen);
      const fs::path dir = out.path() / (std::string(c.file) + ".out" + chosen);
      fs::create_directories(dir);
      std::vector<std::string> args = {"-I", clip.string(), "-D", dir.string(), "-O", "R", "--video", "DPX",
                                       "--depth", "16", "--material", "REC709", "--display", "0"};
      if (*chosen != '\0') args.insert(args.end(), {"--range", chosen});
      const ProgramRun run = RunTarnwick(args);
      ASSERT_EQ(run.status, 0) << run.err;
      const std::vector<std::string> names = Names(dir);
      ASSERT_EQ(names.size(), 1u);
      const fs::path ours = dir / "ours.rgb48";
      ASSERT_TRUE(testsupport::Ffmpeg("-i '" + (dir / names[0]).string() + "' -pix_fmt rgb48le -f rawvideo '" +
                                      ours.string() + "'"));
      const std::string frame = testsupport::ReadFile(ours);
      ASSERT_EQ(frame.size(), theirs.size());
      if (*chosen == '\0') {
        for (int x = 60; x < 1920; x += 120)
          EXPECT_NEAR(sample(frame, x), sample(theirs, x) * theirScale, 328.0) << "x " << x;
        EXPECT_LE(sample(frame, 60), 328);
        EXPECT_GE(sample(frame, 1860), 65535 - 328);
      } else {
        EXPECT_NEAR(sample(frame, 60), 64.0 / 1023.0 * 65535.0, 328.0);
        EXPECT_NEAR(sample(frame, 1860), 940.0 / 1023.0 * 65535.0, 328.0);
      }
    }
  }
}

// Two flat greys, 10-bit codes 124 (left half) and 895 (right half), in DPX
// sequences without reference codes (oiiotool leaves them undefined, ffmpeg
// writes 0 and 0) and in one stating the video pair 64 and 940, exported
// with the Rec.709 material and no range given: the sequences without codes
// are read full range (their 10-bit DPX frames keep 124 and 895), the one
// stating video levels at those levels (64 ... 940 spread over 0 ... 1023);
// the OpenEXR frames equal those of the same export with the recorded range
// chosen (FULL, or LEGAL for video levels; oiiotool compares them).
TEST(TarnwickExport, DpxSequencesAreReadAsRecorded) {
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("oiiotool");
  testsupport::TempDir out;
  constexpr int kW = 1920, kH = 1080;  // a size Tarnwick exports at
  using Source = testsupport::GreyDpxSource;
  const auto& sources = testsupport::kGreyDpxSources;
  auto input = [&](const Source& s) { return out.path() / s.name / "G_0001.dpx"; };
  for (const Source& s : sources) {
    fs::create_directories(out.path() / s.name);
    ASSERT_TRUE(testsupport::WriteGreyDpx(input(s), kW, kH, s.kind)) << s.name;
  }
  // The one frame an export wrote into its folder.
  auto exportOf = [&](const Source& s, const char* video, const char* depth, const char* range) {
    const fs::path dir = out.path() / (std::string(s.name) + "." + video + range);
    fs::create_directories(dir);
    std::vector<std::string> args = {"-I", input(s).string(), "-D", dir.string(), "-O", "R", "--video", video,
                                     "--depth", depth, "--material", "REC709", "--display", "0"};
    if (*range != '\0') args.insert(args.end(), {"--range", range});
    const ProgramRun run = RunTarnwick(args);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> names = Names(dir);
    return names.size() == 1 ? dir / names[0] : fs::path();
  };
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    const fs::path dpx = exportOf(s, "DPX", "10", "");
    ASSERT_FALSE(dpx.empty());
    const std::vector<std::uint16_t> codes = testsupport::DecodeGbr10(dpx, kW, kH);
    ASSERT_FALSE(codes.empty());
    for (const auto& [x, code] : {std::pair{kW / 4, testsupport::kGreyDark}, std::pair{3 * kW / 4, testsupport::kGreyLight}}) {
      const double expected = s.videoLevels ? (code - 64) * 1023.0 / 876 : code;
      for (int p = 0; p < 3; ++p)
        EXPECT_NEAR(codes[std::size_t{kW} * kH * p + std::size_t{kW} * (kH / 2) + x], expected, 1.0)
            << "plane " << p << " at x " << x;
    }
    const fs::path exr = exportOf(s, "EXR", "16", "");
    const fs::path chosen = exportOf(s, "EXR", "16", s.videoLevels ? "LEGAL" : "FULL");
    ASSERT_FALSE(exr.empty());
    ASSERT_FALSE(chosen.empty());
    const auto [status, text] = testsupport::Run("oiiotool '" + exr.string() + "' '" + chosen.string() + "' --diff");
    EXPECT_EQ(status, 0) << text;
  }
}

}  // namespace tarnwick_export_test
