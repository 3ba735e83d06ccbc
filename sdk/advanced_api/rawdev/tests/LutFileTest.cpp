// LUT and matrix files: 1D text dialects, .spi1d, .cube with its binary
// cache, 3x3 matrices.
#include "RawdevTestSupport.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace rawdev_test;
namespace fs = std::filesystem;

namespace {

// Writes LUT and matrix files into a temporary directory, loads them through the shared LUT
// manager and checks the registered values, bounds, return codes and log text. An entry is looked
// up by its file's stem, so a test writes Ramp.lut and then asks for Ramp. The manager outlives a
// test and keeps the first entry of a name, so the fixture resets it before each test and the
// cache tests reset it again before each load. Cube text runs red fastest while the registered
// table runs blue fastest, and the cube helpers carry that change of order.
class LutFiles : public ::testing::Test {
 protected:
  void SetUp() override { Manager().resetDefault(); }

  // The stem of the name matters to the caller, because the loaders register the entry under it. A
  // name may contain a subdirectory, but the test has to create that directory first.
  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    testsupport::WriteFile(p, text);
    return p;
  }
  static std::wstring Wide(const fs::path& p) { return W(p.string()); }

  testsupport::TempDir dir_;
};

// The line end also follows the last line, so a table built here never ends in an unfinished row.
std::string Lines(const std::vector<std::string>& lines, const char* eol = "\n") {
  std::string s;
  for (const auto& l : lines) s += l + eol;
  return s;
}

// ------------------------------------------------------------------ 1D LUTs

TEST_F(LutFiles, ChannelHeaderOneChannelInterpolatesTo65536) {
  std::vector<std::string> lines = {"# a comment", "", "LUT: 1 1024"};
  // Row i holds 2 i up to row 511 (1022), then starts again at 0 in row 512 and reaches 1022 once
  // more in row 1023. The peak is therefore also the last row, which the check of the tail relies
  // on.
  for (int i = 0; i < 1024; ++i) lines.push_back(std::to_string(i * 2 % 1024));
  // CRLF line ends, so a carriage return left on a value or on the header would show up here.
  const fs::path p = Write("Ramp.lut", Lines(lines, "\r\n"));
  ASSERT_EQ(Manager().load1DLut(Wide(p)), 0);
  const auto lut = Lut(L"Ramp");
  ASSERT_TRUE(lut);
  EXPECT_EQ(lut->kind(), 2);
  const float scale = 1023.0f;  // largest value 1022: 10-bit output
  // Entry 64 k is row k; between rows the values are linear.
  EXPECT_FLOAT_EQ(lut->data()[64 * 3], 6.0f / scale);
  // Halfway between row 3 (value 6) and row 4 (value 8), which gives 7.
  EXPECT_FLOAT_EQ(lut->data()[64 * 3 + 32], 7.0f / scale);
  // The last 64 entries hold the last row.
  for (int i = 65536 - 64; i < 65536; ++i) EXPECT_FLOAT_EQ(lut->data()[i], 1022.0f / scale);
  // The text carries no input range, so these bounds come from the loader and not from the file.
  EXPECT_FLOAT_EQ(Manager().getLutMin(L"Ramp"), -0.09290323f);
  EXPECT_FLOAT_EQ(Manager().getLutMax(L"Ramp"), 11.798529f);
}

TEST_F(LutFiles, ChannelHeaderThreeChannels) {
  std::vector<std::string> lines = {"LUT: 3 256"};
  // The channels stand one after the other, 256 lines each, not side by side. Channel 1 runs
  // downwards so that swapped planes cannot pass.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) lines.push_back(std::to_string(c == 1 ? 255 - i : i));
  ASSERT_EQ(Manager().load1DLut(Wide(Write("Three.txt", Lines(lines)))), 0);
  const auto lut = Lut(L"Three");
  ASSERT_TRUE(lut);
  EXPECT_EQ(lut->kind(), 3);
  // 256 rows spread over 65536 entries are 256 entries apart, so entry 2560 is row 10. The largest
  // value is 255, which makes 255 the divisor.
  EXPECT_FLOAT_EQ(lut->plane(0)[256 * 10], 10.0f / 255.0f);
  EXPECT_FLOAT_EQ(lut->plane(1)[256 * 10], 245.0f / 255.0f);
  // 128 entries past row 10 is halfway to row 11, hence 10.5.
  EXPECT_FLOAT_EQ(lut->plane(2)[256 * 10 + 128], 10.5f / 255.0f);

  // Leaves 767 values where the header asks for 3 * 256 = 768. A short table must be refused as a
  // whole, with nothing registered under its stem.
  lines.pop_back();
  LogCapture log;
  EXPECT_EQ(Manager().load1DLut(Wide(Write("Short.txt", Lines(lines)))), corvel::rc::FAIL);
  EXPECT_TRUE(log.Has("<CLutManager::load1DLut> <Invalid LUT length in LUT:3 in "));
  EXPECT_FALSE(Registered(L"Short"));
}

TEST_F(LutFiles, HeaderlessAndDepthHeaderTables) {
  // 4096 lines of three values up to 1023: 12-bit input, 10-bit output.
  std::vector<std::string> lines;
  for (int i = 0; i < 4096; ++i) {
    // Four rows in a row share one value, so the 4096 rows climb from 0 to 1023. The row count and
    // the largest value thus point to different depths, and the loader has to derive each on its
    // own.
    const int v = i / 4;
    // A space and a tab in the same row: both have to separate columns.
    lines.push_back(std::to_string(v) + " " + std::to_string(1023 - v) + "\t" + std::to_string(v / 2));
  }
  ASSERT_EQ(Manager().load1DLut(Wide(Write("Head.txt", Lines(lines)))), 0);
  auto lut = Lut(L"Head");
  ASSERT_TRUE(lut);
  EXPECT_EQ(lut->kind(), 3);
  // Row 400 holds v = 400 / 4 = 100, and the other two planes follow from it as 1023 - 100 = 923
  // and 100 / 2 = 50.
  EXPECT_FLOAT_EQ(lut->plane(0)[16 * 400], 100.0f / 1023.0f);  // row 400, step 16
  EXPECT_FLOAT_EQ(lut->plane(1)[16 * 400], 923.0f / 1023.0f);
  EXPECT_FLOAT_EQ(lut->plane(2)[16 * 400], 50.0f / 1023.0f);

  // "LUT16" with four columns (index ignored); a value above 16 bits warns.
  lines = {"LUT16"};
  // Column one is the index and the other three are the channels. 70000 is above 65535 and stands
  // in the last channel, so the warning can be provoked without touching the plane checked below.
  for (int i = 0; i < 256; ++i) lines.push_back(std::to_string(i) + " " + std::to_string(i * 256) + " 0 70000");
  LogCapture log;
  // The value above the range is reported but does not make the load fail.
  ASSERT_EQ(Manager().load1DLut(Wide(Write("Deep.lut", Lines(lines)))), 0);
  EXPECT_TRUE(log.Has("<LUT value exceedes 100% in "));
  lut = Lut(L"Deep");
  ASSERT_TRUE(lut);
  // Row 200 lies at entry 256 * 200. Its first channel is the second column, 200 * 256; had the
  // index been taken as a channel, the value would be 200.
  EXPECT_FLOAT_EQ(lut->plane(0)[256 * 200], 200.0f * 256.0f / 65535.0f);
}

TEST_F(LutFiles, OneDimensionalHostileTable) {
  // Gives n copies of a line. The counts in the table sit right at the limits: 65537 rows is one
  // more than the 65536 allowed, 769 values is one more than 3 * 256, and 255 is one less than the
  // 256 declared.
  auto repeat = [](const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line + "\n";
    return s;
  };
  // The expected log text tells the reasons for refusal apart. The return code is the same FAIL
  // throughout, so without the text a case could pass for the wrong reason.
  struct Case {
    const char* name;
    std::string text;
    const char* log;
  } cases[] = {
      {"empty.txt", "", "<Invalid LUT length in "},
      {"comments.txt", "# only\n\n#\n", "<Invalid LUT length in "},
      {"twocols.txt", "1 2\n", "<Unknown LUT column type for "},
      {"fivecols.txt", "1 2 3 4 5\n", "<Unknown LUT column type for "},
      {"badlut.txt", "LUT11\n", "<Unknown LUT header type (LUT) for "},
      {"badlen.txt", "LUT: 1 100\n", "<Unknown LUT header type (LUT:) for "},
      {"hugelen.txt", "LUT: 3 99999999999999999999\n", "<Unknown LUT header type (LUT:) for "},
      {"change.txt", "LUT10\n" + repeat("0 1 2 3", 10) + "1 2 3\n", "<Column size change detect in "},
      {"change2.txt", repeat("1 2 3", 10) + "0 1 2 3\n", "<Column size change detect in "},
      {"toolong.txt", repeat("1 2 3", 65537), "<LUT length too long in "},
      {"toolong3.txt", "LUT: 3 256\n" + repeat("5", 769), "<LUT length too long in "},
      {"odd.txt", repeat("1 2 3", 300), "<Invalid LUT length in "},
      {"lut1.txt", "LUT: 1 256\n" + repeat("5", 255), "<Invalid LUT length in LUT:1 in "},
      {"garbage.lut", std::string("\x01\x02\xff\xfe\n", 5) + repeat("x y z", 255), "<Unknown LUT column type for "},
  };
  // The names differ from case to case, so an entry left by one case cannot hide behind another.
  // The log capture is new in each round for the same reason.
  for (const Case& c : cases) {
    LogCapture log;
    const fs::path p = Write(c.name, c.text);
    EXPECT_EQ(Manager().load1DLut(Wide(p)), corvel::rc::FAIL) << c.name;
    // A refused file must leave no partly filled entry under its stem.
    EXPECT_FALSE(Registered(lut_text::WideStem(p))) << c.name;
    const std::string text = log.Text();
    EXPECT_NE(text.find(c.log), std::string::npos) << c.name << "\n" << text;
  }

  LogCapture log;
  // A path that cannot be opened gives the same FAIL as bad content.
  EXPECT_EQ(Manager().load1DLut(Wide(dir_ / "missing.lut")), corvel::rc::FAIL);
  EXPECT_TRUE(log.Has("<CLutManager::load1DLut> <LUT "));
  EXPECT_EQ(Manager().load1DLut(Wide(Write("wrong.cube", "LUT: 1 256\n"))), corvel::rc::FAIL);
  // Extensions are compared without regard to case.
  EXPECT_EQ(Manager().load1DLut(Wide(Write("Upper.LUT", repeat("1 2 3", 256)))), 0);
}

// ------------------------------------------------------------------ .spi1d

std::string Spi1d(const std::string& header, int count, const std::function<double(int)>& f) {
  std::ostringstream s;
  // Nine significant digits are enough to carry a float through text and back unchanged.
  s.precision(9);
  // The header argument supplies the From and Length lines, and a test leaves one out to see what
  // the loader does without it.
  s << "Version 1\n" << header << "Components 1\n{\n";
  for (int i = 0; i < count; ++i) s << "    " << f(i) << "\n";
  s << "}\n";
  return s.str();
}

TEST_F(LutFiles, Spi1dLengthsAndBounds) {
  {
    LogCapture log;
    // Only 4096 entries for a table of 65536. The loader keeps them at the front and stretches the
    // upper bound by 65536 / 4096 = 16, so that an entry still stands for about the same input
    // value as in the file.
    const fs::path p = Write("Short.spi1d", Spi1d("From 0.0 1.0\nLength 4096\n", 4096, [](int i) { return i / 4095.0; }));
    ASSERT_EQ(Manager().load1DLut(Wide(p)), 0);
    EXPECT_TRUE(log.Has("<Lut Length not equal 65536 (4096), replace Maximum 1.000000 to 16.000000>"));
  }
  auto lut = Lut(L"Short");
  ASSERT_TRUE(lut);
  EXPECT_FLOAT_EQ(Manager().getLutMin(L"Short"), 0.0f);
  EXPECT_FLOAT_EQ(Manager().getLutMax(L"Short"), 16.0f);
  // The last entry read. From 4096 on the table repeats it, so inputs above the file's own range
  // get the final value and not zeros.
  EXPECT_FLOAT_EQ(lut->data()[4095], 1.0f);
  EXPECT_FLOAT_EQ(lut->data()[4096], 1.0f);
  EXPECT_FLOAT_EQ(lut->data()[65535], 1.0f);

  // Without From both bounds are 9999; a "#" line in the data is a 0.
  std::string text = Spi1d("Length 65536\n", 65536, [](int i) { return i + 1; });
  // The seven characters replaced are the line of entry 2 with the line ends around it. The
  // comment line keeps its place in the table: entry 2 becomes 0 and entry 3 is still 4, not moved
  // down by one.
  text.replace(text.find("\n    3\n"), 7, "\n#note\n");
  ASSERT_EQ(Manager().load1DLut(Wide(Write("NoFrom.spi1d", text))), 0);
  lut = Lut(L"NoFrom");
  EXPECT_FLOAT_EQ(Manager().getLutMin(L"NoFrom"), 9999.0f);
  EXPECT_FLOAT_EQ(Manager().getLutMax(L"NoFrom"), 9999.0f);
  EXPECT_FLOAT_EQ(lut->data()[1], 2.0f);
  EXPECT_FLOAT_EQ(lut->data()[2], 0.0f);
  EXPECT_FLOAT_EQ(lut->data()[3], 4.0f);
}

TEST_F(LutFiles, Spi1dWithoutLengthTakesTheEntriesRead) {
  // No Length line: the entries actually present give the length instead of
  // a division by zero.
  const fs::path p = Write("NoLen.spi1d", Spi1d("From 0.0 2.0\n", 1024, [](int i) { return i / 1023.0; }));
  ASSERT_EQ(Manager().load1DLut(Wide(p)), 0);
  const float max = Manager().getLutMax(L"NoLen");
  EXPECT_TRUE(std::isfinite(max));
  // The 1024 entries read stand in for the missing length, so the upper bound 2 becomes 2 * 64 =
  // 128.
  EXPECT_FLOAT_EQ(max, 2.0f * 65536.0f / 1024.0f);
  // Entry 60000 lies far past the 1024 read and repeats the last of them, 1.0.
  EXPECT_FLOAT_EQ(Lut(L"NoLen")->data()[60000], 1.0f);

  // Length 0 and no data at all: nothing to register.
  LogCapture log;
  // With neither a declared length nor an entry there is nothing to derive a length from, so the
  // load has to fail.
  EXPECT_EQ(Manager().load1DLut(Wide(Write("Empty.spi1d", "Version 1\nFrom 0 1\nLength 0\n{\n}\n"))), corvel::rc::FAIL);
  EXPECT_TRUE(log.Has("<Invalid LUT length in "));
  EXPECT_FALSE(Registered(L"Empty"));
}

// Unlike the other text tables, .spi1d is lenient: an overflowing, negative or wordy length still
// loads when there is something to go by. The cases fix where that leniency ends.
TEST_F(LutFiles, Spi1dHostileTable) {
  struct Case {
    const char* name;
    std::string text;
    // Whether the load is expected to succeed. The binary case passes its length to the string
    // constructor because its first byte is a zero, which would otherwise end the text at once.
    bool loads;
  } cases[] = {
      {"HugeLen.spi1d", "From 0 1\nLength 99999999999999\n{\n0.5\n}\n", true},
      {"NegLen.spi1d", "From 0 1\nLength -7\n{\n0.5\n0.75\n}\n", true},
      {"WordLen.spi1d", "From x y\nLength many\n{\n0.5\n}\n", true},
      {"NoData.spi1d", "From 0 1\nLength 2\n", true},  // declared length, entries 0
      {"Binary.spi1d", std::string("\x00\xff\x10 \x01\n\xfe\xfe \xfe\n", 12), false},
      {"Endless.spi1d", "{\n" + std::string(200000, '9') + "\n}\n", true},
  };
  for (const Case& c : cases) {
    const fs::path p = Write(c.name, c.text);
    const corvel::RESULT r = Manager().load1DLut(Wide(p));
    EXPECT_EQ(r == 0, c.loads) << c.name;
    // A refused file has no entry to look at; the checks below are for those that load.
    if (r != 0) continue;
    const std::wstring name = lut_text::WideStem(p);
    ASSERT_TRUE(Lut(name)) << c.name;
    // The registered table has the full 65536 entries whatever length the file declared.
    EXPECT_EQ(Lut(name)->length(), 65536) << c.name;
    // The bound is scaled by a length that comes from the file, so a bad one could leave it
    // undefined. Only NaN is ruled out here, not a large value.
    EXPECT_FALSE(std::isnan(Manager().getLutMax(name))) << c.name;
  }
}

TEST_F(LutFiles, Spi1dAgreesWithOpenColorIO) {
  if (!testsupport::HaveTool("ociochecklut")) GTEST_SKIP() << "ociochecklut not installed";
  const double lo = -0.125, hi = 1.125;
  // Gives entry i from its input value x. The part below zero is a straight line, because pow of a
  // negative base with a fractional exponent is NaN.
  auto f = [&](int i) {
    const double x = lo + (hi - lo) * i / 65535.0;
    return x < 0 ? x * 0.5 : std::pow(x, 1.0 / 2.2);
  };
  const fs::path p = Write("Ocio.spi1d", Spi1d("From -0.125 1.125\nLength 65536\n", 65536, f));
  ASSERT_EQ(Manager().load1DLut(Wide(p)), 0);
  const auto lut = Lut(L"Ocio");
  ASSERT_TRUE(lut);
  // The bounds are taken from the manager and not from lo and hi, so a wrong reading of From moves
  // x and breaks the comparison.
  const float min = Manager().getLutMin(L"Ocio");
  const float max = Manager().getLutMax(L"Ocio");
  // Takes both ends with their neighbours and some points between. Entry 6553 lies just below x =
  // 0, where the curve changes its formula.
  for (int i : {0, 1, 777, 6553, 10000, 32768, 50000, 65534, 65535}) {
    // Entry i stands for min + (max - min) i / 65535.
    const double x = min + (static_cast<double>(max) - min) * i / 65535.0;
    // The x of an entry falls on that entry, so the comparison does not depend on how either side
    // interpolates.
    const auto o = OcioApply(p, x, x, x);
    EXPECT_NEAR(o[0], lut->data()[i], 2e-6) << i;
    EXPECT_NEAR(o[2], lut->data()[i], 2e-6) << i;
  }
}

// ------------------------------------------------------------------ .cube

// An Adobe-style cube (red fastest) of edge n with value (r, g^2, 1 - b) at
// lattice point (r, g, b), all over n - 1.
std::string Cube(int n, const std::string& header = "", const char* eol = "\n", int extra = 0) {
  std::ostringstream s;
  s.precision(9);
  // The size is followed by an empty line. WithFirst finds the first data line by that gap, so it
  // must stay the first empty line in the text.
  s << "TITLE \"test cube\"" << eol << "# comment" << eol << header << "LUT_3D_SIZE " << n << eol << eol;
  // An edge of 1 has a single point at 0, and the divisor 1 avoids 0 / 0.
  const double d = n > 1 ? n - 1 : 1;
  // extra makes the table too long or too short: edge 3 with -1 writes 26 lines where 27 are due.
  const long total = static_cast<long>(n) * n * n + extra;
  for (long c = 0; c < total; ++c) {
    const long r = c % n, g = (c / n) % n, b = (c / n / n) % n;
    s << r / d << " " << (g / d) * (g / d) << "\t" << 1.0 - b / d << eol;
  }
  return s.str();
}

// Checks a registered cube against the formula used by Cube. It needs an edge of at least 2, since
// it divides by n - 1. The ASSERT lines end this helper but not the calling test.
void ExpectCubeValues(const CLutManager::LutRef& lut, int n) {
  ASSERT_TRUE(lut);
  ASSERT_EQ(lut->kind(), 4);
  ASSERT_EQ(lut->length(), n);
  const double d = n - 1;
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b) {
        const float* p = lut->data() + ((r * n + g) * n + b) * 4;
        ASSERT_NEAR(p[0], r / d, 1e-7);
        ASSERT_NEAR(p[1], (g / d) * (g / d), 1e-7);
        ASSERT_NEAR(p[2], 1.0 - b / d, 1e-7);
      }
}

TEST_F(LutFiles, CubeStylesAndBounds) {
  // Starts at -1 so that the 0 expected below shows that the loader wrote it.
  std::int32_t profile = -1;
  // Adobe style: DOMAIN lines are not read; CRLF line ends.
  const fs::path adobe = Write("Adobe.cube", Cube(5, "DOMAIN_MIN 0 0 0\r\nDOMAIN_MAX 1 1 1\r\n", "\r\n"));
  // The second argument is put before the stem, so the entry is named pre/Adobe and not Adobe.
  ASSERT_EQ(Manager().load3DLut(Wide(adobe), L"pre/", &profile), 0);
  EXPECT_EQ(profile, 0);
  ExpectCubeValues(Lut(L"pre/Adobe"), 5);
  EXPECT_FLOAT_EQ(Manager().getLutMin(L"pre/Adobe"), 0.0f);
  EXPECT_FLOAT_EQ(Manager().getLutMax(L"pre/Adobe"), 1.0f);

  // Resolve style: the input range line gives the bounds; a profile number.
  const fs::path resolve = Write("Resolve.cube", Cube(3, "LUT_3D_INPUT_RANGE 0.0 2.5\nPROFILE_ID 7\n"));
  ASSERT_EQ(Manager().load3DLut(Wide(resolve), L"", &profile), 0);
  EXPECT_EQ(profile, 7);
  ExpectCubeValues(Lut(L"Resolve"), 3);
  // The upper end of the range line is taken as it stands; the table values are not scaled by it.
  EXPECT_FLOAT_EQ(Manager().getLutMax(L"Resolve"), 2.5f);
}

TEST_F(LutFiles, CubeSizesAtAndPastTheLimits) {
  std::int32_t profile = 0;
  // 66 is the largest edge accepted, and the table below starts with 67.
  ASSERT_EQ(Manager().load3DLut(Wide(Write("Max.cube", Cube(66))), L"", &profile), 0);
  EXPECT_EQ(Lut(L"Max")->length(), 66);

  ASSERT_EQ(Manager().load3DLut(Wide(Write("Exact.cube", Cube(4))), L"", &profile), 0);
  ExpectCubeValues(Lut(L"Exact"), 4);

  // 4294967296 is 2^32, which would turn into 0 if it were cut to 32 bits, so the message has to
  // be the one for a size too big. The second size line in TwoSizes must not replace the first.
  struct Case {
    const char* name;
    std::string text;
    const char* log;  // nullptr: no message of its own
  } cases[] = {
      {"TooBig.cube", "LUT_3D_SIZE 67\n0 0 0\n", "<CLutManager::load3DLut> <LUT size too big>"},
      {"Huge.cube", "LUT_3D_SIZE 4294967296\n0 0 0\n", "<CLutManager::load3DLut> <LUT size too big>"},
      {"OneD.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n", "<CLutManager::load3DLut> <Invalid Cube "},
      {"Zero.cube", "LUT_3D_SIZE 0\n0 0 0\n", "<CLutManager::load3DLut> <Invalid Cube "},
      {"Negative.cube", "LUT_3D_SIZE -3\n0 0 0\n", "<CLutManager::load3DLut> <Invalid Cube "},
      {"Empty.cube", "", "<CLutManager::load3DLut> <Invalid Cube "},
      {"TwoSizes.cube", "LUT_3D_SIZE 2\n0 0 0\nLUT_3D_SIZE 3\n", "<CLutManager::load3DLut> <Invalid Cube "},
      {"Long.cube", Cube(3, "", "\n", 1), nullptr},
      {"Short.cube", Cube(3, "", "\n", -1), "<CLutManager::load3DLut> <Too few entries (26 of 3^3) in "},
      {"Headless.cube", "0 0 0\n1 1 1\n", "<CLutManager::load3DLut> <Invalid Cube "},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const fs::path p = Write(c.name, c.text);
    EXPECT_EQ(Manager().load3DLut(Wide(p), L"", &profile), corvel::rc::FAIL) << c.name;
    EXPECT_FALSE(Registered(lut_text::WideStem(p))) << c.name;
    // The cache is for cubes that loaded. One written for a refused file could be picked up by a
    // later load.
    EXPECT_FALSE(fs::exists(p.string() + ".bin")) << c.name;
    if (c.log != nullptr) {
      const std::string text = log.Text();
      EXPECT_NE(text.find(c.log), std::string::npos) << c.name << "\n" << text;
    }
  }
  EXPECT_EQ(Manager().load3DLut(Wide(dir_ / "missing.cube"), L"", &profile), corvel::rc::FAIL);
  // The content is a valid cube of edge 2, so it is the extension that gets it refused.
  EXPECT_EQ(Manager().load3DLut(Wide(Write("cube.txt", Cube(2))), L"", &profile), corvel::rc::FAIL);
}

TEST_F(LutFiles, CubeAgreesWithOpenColorIOAtLatticePoints) {
  if (!testsupport::HaveTool("ociochecklut")) GTEST_SKIP() << "ociochecklut not installed";
  const int n = 3;
  const fs::path p = Write("Lattice.cube", Cube(n, "LUT_3D_INPUT_RANGE 0.0 1.0\n"));
  std::int32_t profile = 0;
  ASSERT_EQ(Manager().load3DLut(Wide(p), L"", &profile), 0);
  const auto lut = Lut(L"Lattice");
  ASSERT_TRUE(lut);
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b) {
        // With edge 3 the lattice points are 0, 0.5 and 1. Asking for exactly these keeps the
        // interpolation method out of the comparison and tests the order of the axes and the
        // values.
        const auto o = OcioApply(p, r / 2.0, g / 2.0, b / 2.0);
        const float* e = lut->data() + ((r * n + g) * n + b) * 4;
        EXPECT_NEAR(o[0], e[0], 2e-6) << r << g << b;
        EXPECT_NEAR(o[1], e[1], 2e-6) << r << g << b;
        EXPECT_NEAR(o[2], e[2], 2e-6) << r << g << b;
      }
}

// ------------------------------------------------------------- cube cache

void SetTimes(const fs::path& p, time_t seconds) {
  // Sets access and write time together. The change time cannot be chosen: the system sets it to
  // the present whenever this call succeeds.
  struct timeval tv[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimes(p.c_str(), tv), 0);
}

time_t Now() { return ::time(nullptr); }

class CubeCache : public LutFiles {
 protected:
  // Loads under a fresh name (the registry keeps the first of a name) and
  // answers the value of lattice point (0, 0, 0) that was registered.
  float Load(const fs::path& cube, std::string* log = nullptr) {
    // Without the reset the second load of a cube would meet its earlier entry, and the value
    // returned would say nothing about the file or the cache.
    Manager().resetDefault();
    LogCapture capture;
    std::int32_t profile = 0;
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a float.
    EXPECT_EQ(Manager().load3DLut(Wide(cube), L"", &profile), 0);
    if (log != nullptr) *log = capture.Text();
    const auto lut = Lut(lut_text::WideStem(cube));
    // NaN compares equal to nothing, so a missing entry fails the caller's check whatever value it
    // expects.
    return lut ? lut->data()[0] : std::nanf("");
  }
  // Gives a cube whose first point has a chosen red value. That value works as a mark: it tells
  // from the loaded entry whether the text or an older cache was used.
  static std::string WithFirst(int n, double first) {
    std::string text = Cube(n);
    // Steps over the two line ends to the start of the first data line. The replacement keeps
    // green 0 and blue 1, as Cube has them at (0, 0, 0).
    const auto at = text.find("\n\n") + 2;
    text.replace(at, text.find('\n', at) - at, std::to_string(first) + " 0 1");
    return text;
  }
};

TEST_F(CubeCache, WrittenThenReused) {
  const fs::path cube = Write("Look.cube", WithFirst(5, 0.25));
  std::string log;
  // There is no cache yet, so this load parses the text and writes one.
  EXPECT_FLOAT_EQ(Load(cube, &log), 0.25f);
  EXPECT_NE(log.find("<CLutManager::load3DLut> <Create binary "), std::string::npos) << log;
  // The suffix is added to the full file name, so the .cube stays in it.
  const fs::path cache = dir_ / "Look.cube.bin";
  ASSERT_TRUE(fs::exists(cache));

  // 24-byte header (edge, profile, two doubles) and 16 bytes a point, no magic.
  const std::string bytes = testsupport::ReadFile(cache);
  // For edge 5 that is 24 + 16 * 125 = 2024 bytes, four floats for each point.
  ASSERT_EQ(bytes.size(), 24u + 16u * 125u);
  std::int32_t edge = 0, profile = -1;
  double lo = -1, hi = -1;
  std::memcpy(&edge, bytes.data(), 4);
  std::memcpy(&profile, bytes.data() + 4, 4);
  std::memcpy(&lo, bytes.data() + 8, 8);
  std::memcpy(&hi, bytes.data() + 16, 8);
  EXPECT_EQ(edge, 5);
  EXPECT_EQ(profile, 0);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 1.0);
  float first = 0;
  std::memcpy(&first, bytes.data() + 24, 4);
  EXPECT_FLOAT_EQ(first, 0.25f);
  // Written whole and renamed: no temporary file stays behind.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_.path())) files += e.is_regular_file() ? 1 : 0;
  // The cube and its cache.
  EXPECT_EQ(files, 2);

  // This reference keeps the parsed table alive through the reset inside the next Load, so the two
  // can be compared.
  const auto parsed = Lut(L"Look");
  ASSERT_TRUE(parsed);
  EXPECT_FLOAT_EQ(Load(cube, &log), 0.25f);
  EXPECT_NE(log.find("<CLutManager::load3DLut> <Load binary [Look]>"), std::string::npos) << log;
  const auto cached = Lut(L"Look");
  ASSERT_TRUE(cached);
  // A different entry, so the comparison below is not one of a table with itself.
  ASSERT_NE(cached, parsed);
  EXPECT_EQ(cached->length(), 5);
  // Steps over whole points of four floats and compares the three colours exactly, since the cache
  // stores the floats themselves and no digits are lost.
  for (std::size_t i = 0; i < 125 * 4; i += 4) {
    ASSERT_EQ(cached->data()[i], parsed->data()[i]) << i;
    ASSERT_EQ(cached->data()[i + 1], parsed->data()[i + 1]) << i;
    ASSERT_EQ(cached->data()[i + 2], parsed->data()[i + 2]) << i;
  }
}

// A cache is out of date when either the write time or the change time of the cube is newer than
// the cache's write time. The two halves of the test make one of them newer at a time.
TEST_F(CubeCache, StaleByWriteOrChangeTimeIsParsedAgain) {
  const fs::path cube = Write("Stale.cube", WithFirst(4, 0.25));
  const fs::path cache = dir_ / "Stale.cube.bin";
  EXPECT_FLOAT_EQ(Load(cube), 0.25f);
  ASSERT_TRUE(fs::exists(cache));

  // A newer write time alone (the cube's change time, now, stays older than
  // the cache's write time, set ahead).
  testsupport::WriteFile(cube, WithFirst(4, 0.5));
  SetTimes(cache, Now() + 1000);
  // The write time is 1000 seconds ahead of the cache's, while the change time is the present and
  // so behind it.
  SetTimes(cube, Now() + 2000);
  std::string log;
  EXPECT_FLOAT_EQ(Load(cube, &log), 0.5f);
  EXPECT_NE(log.find("<CLutManager::load3DLut> <New cube found "), std::string::npos) << log;
  EXPECT_NE(log.find("<Create binary "), std::string::npos) << log;

  // An old write time but a newer change time (copied in with its time kept).
  testsupport::WriteFile(cube, WithFirst(4, 0.75));
  SetTimes(cube, Now() - 100000);  // sets the change time to now
  SetTimes(cache, Now() - 1000);
  // The write time is now far older than the cache's, so only the change time can have caused the
  // new parse. The cache rewritten above still holds 0.5.
  EXPECT_FLOAT_EQ(Load(cube, &log), 0.75f);
  EXPECT_NE(log.find("<New cube found "), std::string::npos) << log;
}

TEST_F(CubeCache, CorruptCachesAreIgnoredAndRewritten) {
  const fs::path cube = Write("Bad.cube", WithFirst(3, 0.25));
  const fs::path cache = dir_ / "Bad.cube.bin";
  EXPECT_FLOAT_EQ(Load(cube), 0.25f);
  // A cache written by the loader itself serves as the pattern: the broken ones are made from it,
  // and the rewritten ones must equal it byte for byte.
  const std::string good = testsupport::ReadFile(cache);
  ASSERT_EQ(good.size(), 24u + 16u * 27u);

  // The edge is the first field of the header. The rest of the bytes stay as they were, so edge 4
  // would need 24 + 16 * 64 = 1048 bytes where there are 456.
  auto withEdge = [&](std::int32_t n) {
    std::string b = good;
    std::memcpy(b.data(), &n, 4);
    return b;
  };
  std::string nanRange = good;
  const double nan = std::nan("");
  // Byte 8 is where the lower bound starts.
  std::memcpy(nanRange.data() + 8, &nan, 8);
  const std::string corrupt[] = {
      "",                                // empty
      good.substr(0, 20),                // header cut
      good.substr(0, good.size() - 1),   // one byte short
      good + "x",                        // one byte long
      withEdge(0),                       // edge 0
      withEdge(-3),                      // negative edge
      withEdge(67),                      // past the limit
      withEdge(4),                       // edge disagrees with the size
      withEdge(0x7FFFFFFF),              // edge whose cube overflows
      nanRange,                          // bounds that are no numbers
  };
  int k = 0;
  for (const std::string& bytes : corrupt) {
    testsupport::WriteFile(cache, bytes);
    SetTimes(cube, Now() - 1000);
    SetTimes(cache, Now() - 10);
    std::string log;
    EXPECT_FLOAT_EQ(Load(cube, &log), 0.25f) << k;
    EXPECT_EQ(log.find("<Load binary"), std::string::npos) << k;
    // The load has to replace the broken file, not just step around it.
    EXPECT_EQ(testsupport::ReadFile(cache), good) << k;
    ++k;
  }
}

TEST_F(CubeCache, SmallCubeTakesTheCacheAndUnwritableCacheIsReported) {
  // A cube of 50 bytes or less always takes a usable cache, whatever its time.
  const fs::path tiny = Write("Tiny.cube", "LUT_3D_SIZE 1\n0.25 0 0\n");
  // Guards the premise: above 50 bytes the times would count and the test would check something
  // else.
  ASSERT_LE(fs::file_size(tiny), 50u);
  EXPECT_FLOAT_EQ(Load(tiny), 0.25f);
  testsupport::WriteFile(tiny, "LUT_3D_SIZE 1\n0.5 0 0\n");
  SetTimes(dir_ / "Tiny.cube.bin", Now() - 1000);
  // The text now says 0.5 and is newer than the cache, yet the answer is the cached 0.25.
  EXPECT_FLOAT_EQ(Load(tiny), 0.25f);

  // A cache that cannot be written is logged; the load still succeeds.
  const fs::path cube = Write("Blocked.cube", WithFirst(2, 0.125));
  // A directory in the place of the cache cannot be replaced by a file, and the entry inside keeps
  // it from being removed as an empty one.
  fs::create_directory(dir_ / "Blocked.cube.bin");
  fs::create_directory(dir_ / "Blocked.cube.bin" / "inside");
  std::string log;
  // The value comes from the parsed text; the cache is an aid and its failure must not cost the
  // caller the LUT.
  EXPECT_FLOAT_EQ(Load(cube, &log), 0.125f);
  EXPECT_NE(log.find("<CLutManager::load3DLut> <File creation error "), std::string::npos) << log;
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_.path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 3);  // the two cubes and Tiny's cache: no temporary left
}

// ------------------------------------------------------------------ matrices

TEST_F(LutFiles, MatrixFiles) {
  // Comments, empty lines, a tab and a single CRLF are mixed in, and three rows of three must
  // still come out.
  const fs::path p = Write("Cam.matrix", "# camera\n\n1 2 3\n\n4\t5 6\r\n#x\n7 8 9.5\n");
  ASSERT_EQ(Manager().load3x3Matrix(Wide(p)), 0);
  CLutManager::LutRef m;
  ASSERT_TRUE(Manager().getMatrix(3200, L"Cam", m));
  // The nine values are stored row by row, so index 3 is the start of the second row and index 8
  // the end of the third.
  EXPECT_FLOAT_EQ(m->data()[3], 4.0f);
  EXPECT_FLOAT_EQ(m->data()[8], 9.5f);
  // One load fills both the warm table, asked with 3200, and the daylight table, asked with 6500.
  ASSERT_TRUE(Manager().getMatrix(6500, L"Cam", m));
  EXPECT_FLOAT_EQ(m->data()[5], 6.0f);
  EXPECT_FALSE(Manager().getMatrix(0, L"Cam", m));  // the working-gamut table is not touched

  // One row too many, one column too many, one row too few and nothing at all.
  const std::pair<const char*, const char*> bad[] = {
      {"Four.matrix", "1 2 3\n4 5 6\n7 8 9\n1 1 1\n"},
      {"Wide.matrix", "1 2 3\n4 5 6 7\n7 8 9\n"},
      {"Two.matrix", "1 2 3\n4 5 6\n"},
      {"Empty.matrix", ""},
  };
  for (const auto& [name, text] : bad) {
    EXPECT_EQ(Manager().load3x3Matrix(Wide(Write(name, text))), corvel::rc::FAIL) << name;
  }
  // The nine numbers are valid here, so the refusal comes from the extension.
  EXPECT_EQ(Manager().load3x3Matrix(Wide(Write("Cam.cube", "1 2 3\n4 5 6\n7 8 9\n"))), corvel::rc::FAIL);
  EXPECT_EQ(Manager().load3x3Matrix(Wide(dir_ / "none.matrix")), corvel::rc::FAIL);

  // The same stem as a matrix and as a 1D LUT lives in both kinds of table.
  fs::create_directory(dir_ / "a");
  fs::create_directory(dir_ / "b");
  ASSERT_EQ(Manager().load3x3Matrix(Wide(Write("a/Both.txt", "1 0 0\n0 1 0\n0 0 1\n"))), 0);
  std::string lut;
  for (int i = 0; i < 256; ++i) lut += std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i) + "\n";
  ASSERT_EQ(Manager().load1DLut(Wide(Write("b/Both.txt", lut))), 0);
  // The 1D LUT loaded second under this name must not have displaced the matrix.
  EXPECT_TRUE(Manager().getMatrix(3200, L"Both", m));
  EXPECT_TRUE(Manager().getMatrix(5600, L"Both", m));
  EXPECT_TRUE(Lut(L"Both"));
}

TEST_F(LutFiles, SpimtxDropsOffsetsAndAgreesWithOpenColorIO) {
  // The fourth column is the offset. It is 0 here because OpenColorIO applies offsets and the
  // loader drops them, so other numbers would make the comparison below fail.
  const fs::path p = Write("Mix.spimtx", "0.9 0.1 0.05 0\n0.2 0.7 0.1 0\n-0.05 0.15 1.1 0\n");
  ASSERT_EQ(Manager().load3x3Matrix(Wide(p)), 0);
  CLutManager::LutRef m;
  ASSERT_TRUE(Manager().getMatrix(5600, L"Mix", m));
  EXPECT_FLOAT_EQ(m->data()[2], 0.05f);
  EXPECT_FLOAT_EQ(m->data()[3], 0.2f);
  EXPECT_FLOAT_EQ(m->data()[6], -0.05f);

  const fs::path off = Write("Off.spimtx", "1 2 3 100\n4 5 6 200\n7 8 9 300\n");
  ASSERT_EQ(Manager().load3x3Matrix(Wide(off)), 0);
  ASSERT_TRUE(Manager().getMatrix(5600, L"Off", m));
  // Index 3 is the 4 that opens the second row; had the offsets been kept, it would be 100.
  EXPECT_FLOAT_EQ(m->data()[3], 4.0f);
  EXPECT_FLOAT_EQ(m->data()[8], 9.0f);

  // The checks above need no tool and have already run when the rest is skipped.
  if (!testsupport::HaveTool("ociochecklut")) GTEST_SKIP() << "ociochecklut not installed";
  // Fetched again, because m refers to the Off matrix by now.
  ASSERT_TRUE(Manager().getMatrix(5600, L"Mix", m));
  for (const auto& in : {std::array<double, 3>{1, 0, 0}, {0.2, 0.5, 0.8}, {0.7, 0.3, 0.1}}) {
    const auto o = OcioApply(p, in[0], in[1], in[2]);
    for (int r = 0; r < 3; ++r) {
      double v = 0;
      // Row r times the input as a column. For (1, 0, 0) this gives the first column, 0.9, 0.2 and
      // -0.05; a transposed matrix would give the first row.
      for (int c = 0; c < 3; ++c) v += m->data()[r * 3 + c] * in[static_cast<std::size_t>(c)];
      EXPECT_NEAR(o[static_cast<std::size_t>(r)], v, 2e-6);
    }
  }
}

}  // namespace
