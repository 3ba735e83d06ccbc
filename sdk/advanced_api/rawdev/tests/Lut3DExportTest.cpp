// 3D LUT export: the text dialects byte for byte, the caller-table forms,
// refusals that leave the target alone, and our cubes read back by
// OpenColorIO and ffmpeg.
#include <fendrel/ColorParam.h>
#include "CameraExportSupport.h"
#include "RawdevTestSupport.h"
#include "rawdev/Lut3DExport.h"
#include "rawdev/RawDevColorParam.h"
#include "rawdev/RawDevObject.h"
#include "rawdev/RawSdk.h"

#include <gtest/gtest.h>

#include <tolvane/Tolvane.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Post = corvel::IRawDevelopment::PostLut;

namespace {

using camera_test::Dev;

// The settings travel in a boost::any, which can only be read back as the exact type put in, so
// this must stay a Post. Tests that want a caller table instead of a file pass an empty path.
corvel::RESULT Export(const ColorParam& colour, const fs::path& path, const Post& post) {
  return Dev().ExportLook(&colour, path.wstring(), 2, boost::any(post));
}

// No input colour: the pipeline leaves every value as it is.
ColorParam Identity() {
  ColorParam p;
  p.input_color = ColorParam::COLOR_NONE;
  return p;
}

// Q-Gamut3 / Q-Log3 material to Rec.709 through a 1D LUT: channels mix.
ColorParam Graded() {
  ColorParam p;
  p.ict_color = ColorParam::COLOR_REC709;
  p.ict_lut_enable = true;
  p.ict_lut_name = L"709(800)";
  p.oct_lut_enable = false;
  return p;
}

// Sets only format, space and title and leaves the rest of Post at its defaults. A test that needs
// a table, a grid size or one of the keep flags must set it afterwards. The title shows up in the
// headers that the dialect tests expect.
Post PostOf(std::int32_t format, std::int32_t space = 0) {
  Post post;
  post.format = format;
  post.space = space;
  post.title = "Grade A";
  return post;
}

// Splits at CR LF pairs only, so a lone line feed stays inside its line. An empty line comes back
// as an empty string: "a", CR LF, CR LF, "b", CR LF gives three lines. Text after the last pair is
// not returned but fails the running test.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, text.size()) << "text after the last line end";
  return lines;
}

// Looks in one direction only: a line feed needs a carriage return before it, while a carriage
// return on its own passes.
bool EveryLineFeedFollowsCarriageReturn(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  return true;
}

// Six decimals, as in the float dialects: 1/32 becomes 0.031250.
std::string Fixed(double a, double b, double c) {
  char line[96];
  std::snprintf(line, sizeof line, "%f %f %f", a, b, c);
  return line;
}

// Right-aligned in five columns with a space between, so a line of codes is 17 characters long.
std::string Codes(int a, int b, int c) {
  char line[32];
  std::snprintf(line, sizeof line, "%5d %5d %5d", a, b, c);
  return line;
}

// Table of a format-10 export: n^3 entries of three floats, blue fastest.
std::vector<float> TableOf(const ColorParam& colour, Post post, std::int32_t n) {
  // Starts as NaN, so an EXPECT_NEAR against an entry that the export did not write fails.
  std::vector<float> table(static_cast<std::size_t>(n * n * n) * 3, std::nanf(""));
  // The post is a copy: format, grid size and table are replaced here without touching the
  // caller's, while space and the keep flags still apply.
  post.format = 10;
  post.grid_size = n;
  post.table = table.data();
  EXPECT_EQ(Export(colour, "", post), corvel::rc::OK);
  return table;
}

// The data lines of a float dialect as numbers, in file order.
std::vector<float> FileValues(const std::string& text, std::size_t headerLines) {
  const std::vector<std::string> lines = Lines(text);
  std::vector<float> v;
  // One more than the header lines, to skip the empty line that stands between header and data.
  for (std::size_t i = headerLines + 1; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    // The classic locale makes the dot the decimal point whatever the global locale is.
    in.imbue(std::locale::classic());
    float a = 0, b = 0, c = 0;
    in >> a >> b >> c;
    v.insert(v.end(), {a, b, c});
  }
  return v;
}

}  // namespace

TEST(Lut3DExport, DialectsWriteTheirHeadersLinesAndChannelOrder) {
  // The header leaves out the empty line that follows it. n is the grid size the format uses when
  // the request names none, as PostOf sets no grid size.
  struct Case {
    std::int32_t format;
    std::vector<std::string> header;
    std::int32_t n;
    bool integer;
    bool blueFastest;
  };
  // Seventeen values in steps of 64, one for each grid point of format 7. The last would be 1024
  // and is held at 1023.
  const std::string shaper = "0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023";
  // Formats 13 and -1 expect one and the same layout: no header, 32 points a side, floats, red
  // fastest.
  const std::vector<Case> cases = {
      {0, {"TITLE Grade A", "LUT_3D_SIZE 33"}, 33, false, false},
      {1, {"TITLE Grade A", "LUT_3D_SIZE 17"}, 17, false, false},
      {2, {"TITLE Grade A", "LUT_3D_SIZE 33"}, 33, false, false},
      {3, {"TITLE Grade A", "LUT_3D_SIZE 33"}, 33, false, false},
      {4, {"# Truelight Cube v2.0", "# oDims     3", "# width     32 32 32", "", "# Cube"}, 32, false, false},
      {5, {"# Authors: Tavrin", "# Application: Grade A", "", "3DMESH", "Mesh 5 12"}, 33, true, true},
      {6, {"# Authors: Tavrin", "# Application: Grade A", "", "max value 1", "cube size 33"}, 33, false, true},
      {7, {"# Authors: Tavrin", "# Application: Grade A", "", "3DMESH", "Mesh 4 12", shaper}, 17, true, true},
      {13, {}, 32, false, false},
      {-1, {}, 32, false, false},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format));
    // The names must differ because the folder is shared by all cases and an export onto an
    // existing file is refused.
    const fs::path target = dir / ("lut" + std::to_string(c.format + 1) + ".txt");
    ASSERT_EQ(Export(Identity(), target, PostOf(c.format)), corvel::rc::OK);
    const std::string text = testsupport::ReadFile(target);
    EXPECT_TRUE(EveryLineFeedFollowsCarriageReturn(text));
    const std::vector<std::string> lines = Lines(text);
    const std::size_t n = static_cast<std::size_t>(c.n);
    // For format 0 this is 2 + 1 + 35937 = 35940 lines. The empty line is there even when the
    // header has no lines. It has to be an ASSERT, since the checks below index into the lines.
    ASSERT_EQ(lines.size(), c.header.size() + 1 + n * n * n);
    for (std::size_t i = 0; i < c.header.size(); ++i) EXPECT_EQ(lines[i], c.header[i]);
    EXPECT_EQ(lines[c.header.size()], "");

    // Entry e of the grid: the fastest channel steps first.
    const auto line = [&](std::size_t e) { return lines[c.header.size() + 1 + e]; };
    // n points span 0 to 1 with n - 1 steps, so 33 points lie 1/32 apart.
    const double step = 1.0 / static_cast<double>(c.n - 1);
    const auto expect = [&](double r, double g, double b) {
      if (!c.integer) return Fixed(r, g, b);
      // Scales by 4096 and cuts off the fraction, then holds the top: with 17 points the first
      // step is 4096 / 16 = 256, and 1.0 gives 4096, held at 4095. No lower bound is needed as the
      // identity grid has no negative values.
      const auto code = [](double v) { return std::min(4095, static_cast<int>(std::trunc(4096.0 * v))); };
      return Codes(code(r), code(g), code(b));
    };
    EXPECT_EQ(line(0), expect(0, 0, 0));
    // Entries 1, n and n * n are each one step along a single axis, so together they pin the
    // channel order. Green is the middle axis in both orders, which is why the check of entry n
    // has no choice to make.
    EXPECT_EQ(line(1), c.blueFastest ? expect(0, 0, step) : expect(step, 0, 0));
    EXPECT_EQ(line(n), expect(0, step, 0));
    EXPECT_EQ(line(n * n), c.blueFastest ? expect(step, 0, 0) : expect(0, 0, step));
    EXPECT_EQ(line(n * n * n - 1), expect(1, 1, 1));
  }
}

// Written out as literal text, so a mistake shared by the exporter and the formatting helpers
// above would still show here.
TEST(Lut3DExport, MeshDialectGoldenBytes) {
  testsupport::TempDir dir;
  ASSERT_EQ(Export(Identity(), dir / "mesh.3dl", PostOf(7)), corvel::rc::OK);
  const std::string text = testsupport::ReadFile(dir / "mesh.3dl");
  const std::string start =
      "# Authors: Tavrin\r\n# Application: Grade A\r\n\r\n3DMESH\r\nMesh 4 12\r\n"
      "0 64 128 192 256 320 384 448 512 576 640 704 768 832 896 960 1023\r\n\r\n"
      "    0     0     0\r\n    0     0   256\r\n    0     0   512\r\n";
  EXPECT_EQ(text.substr(0, start.size()), start);
  // The last 19 characters are one whole line: three five-column codes, two spaces and CR LF.
  EXPECT_EQ(text.substr(text.size() - 19), " 4095  4095  4095\r\n");
}

TEST(Lut3DExport, IntegerDialectsClampToTwelveBits) {
  // Gains of 2 and -0.5 push red above 1.0 and blue below 0.0.
  ColorParam p;
  // Input and output use the same primaries, so red, green and blue do not mix and each code below
  // shows the gain of its own channel.
  p.input_color = ColorParam::COLOR_Q_GAMUT3;
  p.input_gamma = ColorParam::GAMMA_LINEAR;
  p.ict_color = ColorParam::COLOR_Q_GAMUT3;
  p.ict_gain_enable = true;
  p.ict_gain0 = 2.0f;
  p.ict_gain1 = 1.0f;
  p.ict_gain2 = -0.5f;
  Post post = PostOf(7);
  // The expected codes rely on the gains being baked in, so the post has to ask for that as well
  // as the colour settings.
  post.keep_gain = true;
  testsupport::TempDir dir;
  ASSERT_EQ(Export(p, dir / "clamped.3dl", post), corvel::rc::OK);
  const std::vector<std::string> lines = Lines(testsupport::ReadFile(dir / "clamped.3dl"));
  const std::size_t first = 7;  // six header lines and the empty line
  ASSERT_EQ(lines.size(), first + 17 * 17 * 17);
  // Blue fastest; entry (i, j, k) = red i/16, green j/16, blue k/16.
  const auto entry = [&](std::size_t i, std::size_t j, std::size_t k) { return lines[first + (i * 17 + j) * 17 + k]; };
  EXPECT_EQ(entry(1, 0, 0), Codes(512, 0, 0));        // 2 x 1/16
  EXPECT_EQ(entry(8, 0, 0), Codes(4095, 0, 0));       // 2 x 0.5 = 1.0
  EXPECT_EQ(entry(16, 16, 16), Codes(4095, 4095, 0));  // 2.0 and 1.0 clamp high, -0.5 clamps to 0
  // Green 4/16 gives 0.25 * 4096 = 1024 at gain 1, next to a full blue that its negative gain
  // sends to 0.
  EXPECT_EQ(entry(0, 4, 16), Codes(0, 1024, 0));
}

TEST(Lut3DExport, CallerTableFormsFillOnlyTheTable) {
  // perEntry is the number of floats from one entry to the next, and low is the grid value at
  // index 0. The top of the grid is 1.0 in each form.
  struct Case {
    std::int32_t format;
    std::int32_t perEntry;
    float low;
  };
  for (const Case& c : {Case{10, 3, 0.0f}, Case{11, 4, -0.1f}, Case{12, 4, 0.0f}}) {
    SCOPED_TRACE("format " + std::to_string(c.format));
    const std::int32_t n = 5;
    // 7.0 lies outside each of the grids, so a float that still holds it was not written.
    std::vector<float> table(static_cast<std::size_t>(n * n * n * c.perEntry), 7.0f);
    Post post = PostOf(c.format);
    post.grid_size = n;
    post.table = table.data();
    testsupport::TempDir dir;
    // A usable path is passed on purpose, to show that these formats do not create it. The check
    // for an empty folder also catches a leftover temporary file.
    const fs::path target = dir / "never.cube";
    ASSERT_EQ(Export(Identity(), target, post), corvel::rc::OK);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // For format 11 the five points are -0.1, 0.175, 0.45, 0.725 and 1.0, in steps of 1.1 / 4.
    const auto grid = [&](int i) { return c.low + static_cast<float>(i) * (1.0f - c.low) / static_cast<float>(n - 1); };
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) {
          // Blue steps fastest. With four floats per entry, (1, 2, 3) is entry (1 * 5 + 2) * 5 + 3
          // = 38 and starts at float 152.
          const float* e = &table[static_cast<std::size_t>(((i * n + j) * n + k) * c.perEntry)];
          ASSERT_NEAR(e[0], grid(i), 1e-6) << i << j << k;
          ASSERT_NEAR(e[1], grid(j), 1e-6);
          ASSERT_NEAR(e[2], grid(k), 1e-6);
          if (c.perEntry == 4) {
            ASSERT_EQ(e[3], 7.0f);  // the fourth float is not written
          }
        }
  }
}

TEST(Lut3DExport, RefusedRequestsLeaveTargetAndTableAlone) {
  testsupport::TempDir dir;
  // An existing target, also one that is a dangling link.
  const fs::path kept = dir / "kept.cube";
  testsupport::WriteFile(kept, "keep me");
  EXPECT_EQ(Export(Graded(), kept, PostOf(0)), corvel::rc::ALREADY_EXISTS);
  EXPECT_EQ(testsupport::ReadFile(kept), "keep me");
  const fs::path link = dir / "link.cube";
  // fs::exists follows links and would call this one absent, so the refusal needs a check of the
  // link itself. Writing through it would create nowhere.cube, which is looked for next.
  fs::create_symlink(dir / "nowhere.cube", link);
  EXPECT_EQ(Export(Graded(), link, PostOf(1)), corvel::rc::ALREADY_EXISTS);
  EXPECT_FALSE(fs::exists(dir / "nowhere.cube"));
  // A folder that does not exist is not made.
  EXPECT_EQ(Export(Graded(), dir / "missing" / "x.cube", PostOf(0)), corvel::rc::FILE_OPERATION);
  EXPECT_FALSE(fs::exists(dir / "missing"));

  // Grid sizes the adjuster cannot take, or no table.
  std::vector<float> table(52 * 52 * 52 * 4, 3.0f);
  // The limits sit on both sides: 51 is accepted in GenerateMapsLegalInputAndRefusesOversizedGrids
  // and 52 is not. A single point leaves no interval to divide the range by.
  for (std::int32_t n : {-1, 0, 1, 52, 200}) {
    Post post = PostOf(12);
    post.grid_size = n;
    post.table = table.data();
    EXPECT_EQ(Export(Graded(), "", post), corvel::rc::INVALID_ARG) << n;
  }
  // The grid size is a valid one here, so the absent table is the only reason for the refusal.
  Post noTable = PostOf(10);
  noTable.grid_size = 17;
  EXPECT_EQ(Export(Graded(), "", noTable), corvel::rc::INVALID_ARG);
  // The table started as 3.0 throughout; its first and last floats stand for the whole.
  EXPECT_EQ(table.front(), 3.0f);
  EXPECT_EQ(table.back(), 3.0f);

  // Only the temporary files of the writes could have been left: none are.
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // The two are kept.cube and the link. A directory listing includes a link whose target is
  // absent.
  EXPECT_EQ(entries, 2u);
}

TEST(Lut3DExport, FailedGenerationIsReportedAndWritesNoFile) {
  // A CDL value that is not a number makes the development library refuse
  // the control.
  ColorParam p = Graded();
  // Both switches are needed for the NaN to reach the generator: this one enables the CDL in the
  // colour settings and keep_cdl keeps it for the export.
  p.cdl_enable = true;
  p.asc_cdl[0] = std::numeric_limits<float>::quiet_NaN();
  Post post = PostOf(0);
  post.keep_cdl = true;
  testsupport::TempDir dir;
  // Must exist before the first export so that it sees the message logged during the failure.
  testsupport::LogCapture log;
  EXPECT_EQ(Export(p, dir / "failed.cube", post), corvel::rc::FAIL);
  EXPECT_FALSE(fs::exists(dir / "failed.cube"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
  std::vector<float> table(17 * 17 * 17 * 3, 0.0f);
  // The same post is turned into the caller-table form, still with keep_cdl set, to show that a
  // generator failure gives the same code there.
  post.format = 10;
  post.grid_size = 17;
  post.table = table.data();
  EXPECT_EQ(Export(p, "", post), corvel::rc::FAIL);
  // The spelling has to match the logged text letter for letter.
  EXPECT_TRUE(log.Has("<CRawDevelopment::generate3DLut> <SDK Initalize failed: "));
}

TEST(Lut3DExport, GenerateMapsLegalInputAndRefusesOversizedGrids) {
  ColorParam identity = Identity();
  RawDevColorParam holder;
  // The control is zeroed, then given its initial values, then filled from the colour settings.
  // The generator calls below all share this one control.
  tolvane_dev::RawDevControlColorConv control{};
  InitColorConvControl(&control, false);
  CLutManager::GetInstance()->getRawDevColorParam(&control, &identity, &holder, 3200, 16, 1);
  std::vector<float> out(17 * 17 * 17 * 3, 0.0f);
  ASSERT_TRUE(Dev().generate3DLut(17, &control, out.data(), true, true, 3, 0.0f, 1.0f));
  // Video levels in ten bits run from 64 to 940, a span of 876. Code 0 therefore maps to (0 - 64)
  // / 876, and code 1023 to (1023 - 64) / 876 = 959 / 876.
  EXPECT_FLOAT_EQ(out[0], static_cast<float>(-64.0 / 876.0));
  EXPECT_FLOAT_EQ(out.back(), static_cast<float>(959.0 / 876.0));
  EXPECT_EQ(control.inputFormat, 0u);
  EXPECT_EQ(control.inputBlack, 512u);
  EXPECT_EQ(control.outputWhite, 6023u);

  // Large enough for 52 points a side, one more than the largest grid that is accepted.
  std::vector<float> big(52 * 52 * 52 * 3, 0.0f);
  EXPECT_TRUE(Dev().generate3DLut(51, &control, big.data(), false, false, 3, 0.0f, 1.0f));
  EXPECT_FALSE(Dev().generate3DLut(52, &control, big.data(), false, false, 3, 0.0f, 1.0f));
  EXPECT_FALSE(Dev().generate3DLut(1, &control, big.data(), false, false, 3, 0.0f, 1.0f));
  // The grid size is fine here; five floats per entry is what gets refused.
  EXPECT_FALSE(Dev().generate3DLut(17, &control, big.data(), false, false, 5, 0.0f, 1.0f));
}

TEST(Lut3DExport, HdrOutputIsRenamedForFormatsTwoAndThree) {
  // What each export bakes, compared with a caller table of the settings it
  // should have used.
  ColorParam hdr = Graded();
  hdr.hdr_enable = true;
  hdr.hdr_out_name = L"HLG-InvSG12";
  // Builds the reference: the name and switch are set on a copy and keep_output is on, so the
  // table reflects just these output settings. 33 points match the grid of a format 3 file.
  const auto bakedAs = [](ColorParam p, const wchar_t* name, bool enable) {
    p.hdr_out_name = name;
    p.hdr_enable = enable;
    Post post = PostOf(10);
    post.keep_output = true;
    return TableOf(p, post, 33);
  };
  const auto fileTable = [&](const Post& post) {
    // A new folder for each call, because the file name is the same and a second export onto it
    // would be refused.
    testsupport::TempDir dir;
    EXPECT_EQ(Export(hdr, dir / "hdr.cube", post), corvel::rc::OK);
    // Red fastest in the file; the caller table is blue fastest.
    const std::vector<float> file = FileValues(testsupport::ReadFile(dir / "hdr.cube"), 2);
    // Swaps the roles of red and blue: file entry 1, one step of red, moves to table entry 33 * 33
    // = 1089.
    std::vector<float> blueFastest(file.size());
    for (std::size_t i = 0; i < 33; ++i)
      for (std::size_t j = 0; j < 33; ++j)
        for (std::size_t k = 0; k < 33; ++k)
          for (std::size_t c = 0; c < 3; ++c)
            blueFastest[((i * 33 + j) * 33 + k) * 3 + c] = file[((k * 33 + j) * 33 + i) * 3 + c];
    return blueFastest;
  };
  // The tolerance leaves room for the six decimals of the file.
  const auto near = [](const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::fabs(a[i] - b[i]) > 1e-5f) return false;
    return true;
  };

  Post keep = PostOf(3);
  keep.keep_output = true;
  const std::vector<float> renamed = fileTable(keep);
  EXPECT_TRUE(near(renamed, bakedAs(hdr, L"Q-Log3-InvSG12", true)));
  // Shows that the two names really bake to different tables; without it the match above could
  // hold for either name.
  EXPECT_FALSE(near(renamed, bakedAs(hdr, L"HLG-InvSG12", true)));

  Post drop = PostOf(3);
  drop.keep_output = false;
  // With the output settings dropped, the file must equal a bake with HDR switched off.
  EXPECT_TRUE(near(fileTable(drop), bakedAs(hdr, L"HLG-InvSG12", false)));
}

TEST(Lut3DExport, FilesAgreeWithOpenColorIoAndFfmpegAtTheLatticePoints) {
  if (!testsupport::HaveTool("ociochecklut")) GTEST_SKIP() << "ociochecklut not installed";
  if (!testsupport::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  struct Case {
    std::int32_t format;
    std::int32_t n;
    bool integer;  // 12-bit .3dl mesh: OpenColorIO reads code / 4095
  };
  testsupport::TempDir dir;
  for (const Case& c : {Case{1, 17, false}, Case{0, 33, false}, Case{7, 17, true}, Case{5, 33, true}}) {
    SCOPED_TRACE("format " + std::to_string(c.format));
    const std::size_t N = static_cast<std::size_t>(c.n);
    // TableOf works on a copy, so the same post then serves for the file with its own format, and
    // both come from equal settings.
    const Post post = PostOf(c.format, 2);  // Q-Gamut3 / Q-Log3 input
    const std::vector<float> ours = TableOf(Graded(), post, c.n);
    const fs::path file = dir / ("graded" + std::to_string(c.format) + (c.integer ? ".3dl" : ".cube"));
    ASSERT_EQ(Export(Graded(), file, post), corvel::rc::OK);

    // OpenColorIO, point by point.
    const std::size_t points[][3] = {{0, 0, 0}, {N - 1, 0, 0}, {0, N - 1, 0}, {0, 0, N - 1}, {N - 1, N - 1, N - 1},
                                     {3, 7, 11}, {11, 7, 3}, {N / 2, 1, N - 2}, {N - 2, N / 2, 1}};
    for (const auto& pt : points) {
      const double s = static_cast<double>(c.n - 1);
      // Dividing by n - 1 lands exactly on grid points, so the way a reader interpolates between
      // them plays no part.
      const auto got = rawdev_test::OcioApply(file, pt[0] / s, pt[1] / s, pt[2] / s);
      const float* want = &ours[((pt[0] * N + pt[1]) * N + pt[2]) * 3];
      for (std::size_t ch = 0; ch < 3; ++ch) {
        if (c.integer) {
          // Repeats the file's rounding on the float reference: 0.5 becomes 2048, while values
          // below 0 or from 1.0 up end at 0 and 4095.
          const double code = std::clamp(std::trunc(4096.0 * want[ch]), 0.0, 4095.0);
          EXPECT_NEAR(got[ch] * 4095.0, code, 0.01) << pt[0] << "," << pt[1] << "," << pt[2];
        } else {
          // Six decimals in the file allow an error of 5e-7; the rest is room for float arithmetic
          // in the tool.
          EXPECT_NEAR(got[ch], want[ch], 2e-6) << pt[0] << "," << pt[1] << "," << pt[2];
        }
      }
    }
    if (c.integer) continue;

    // ffmpeg's lut3d filter over every lattice point at once (planes G, B, R).
    const std::size_t count = N * N * N;
    // One frame of N * N by N pixels with one pixel per grid point, 289 by 17 for a grid of 17.
    // The planes follow one another in the order of the pixel format: green, blue, red.
    std::vector<float> planes(3 * count);
    for (std::size_t i = 0; i < N; ++i)
      for (std::size_t j = 0; j < N; ++j)
        for (std::size_t k = 0; k < N; ++k) {
          const std::size_t p = (i * N + j) * N + k;
          planes[p] = static_cast<float>(j) / static_cast<float>(c.n - 1);
          planes[count + p] = static_cast<float>(k) / static_cast<float>(c.n - 1);
          planes[2 * count + p] = static_cast<float>(i) / static_cast<float>(c.n - 1);
        }
    const fs::path in = dir / "lattice.raw";
    const fs::path out = dir / "through.raw";
    testsupport::WriteFile(in, std::string(reinterpret_cast<const char*>(planes.data()), planes.size() * 4));
    std::ostringstream cmd;
    // Raw video has no header, so size and pixel format must be given for input and output alike.
    // With -nostdin ffmpeg leaves the test's own input alone.
    cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y -f rawvideo -pix_fmt gbrpf32le -s " << N * N << "x" << N
        << " -i '" << in.string() << "' -vf \"lut3d=file='" << file.string() << "'\" -f rawvideo -pix_fmt gbrpf32le '"
        << out.string() << "'";
    ASSERT_EQ(std::system(cmd.str().c_str()), 0) << cmd.str();
    const std::string result = testsupport::ReadFile(out);
    ASSERT_EQ(result.size(), planes.size() * 4);
    std::vector<float> back(planes.size());
    // Copied as bytes, because a string gives no promise of float alignment.
    std::memcpy(back.data(), result.data(), result.size());
    // Counts the misses and reports once; a grid of 33 has 107811 values to compare.
    std::size_t differing = 0;
    for (std::size_t p = 0; p < count; ++p) {
      // Puts the planes back into red, green, blue, the order of the caller table.
      const float got[3] = {back[2 * count + p], back[p], back[count + p]};
      for (std::size_t ch = 0; ch < 3; ++ch)
        if (std::fabs(got[ch] - ours[p * 3 + ch]) > 2e-6f) ++differing;
    }
    EXPECT_EQ(differing, 0u);
  }
}
