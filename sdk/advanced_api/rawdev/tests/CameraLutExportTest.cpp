// Camera gamma tables (.gmd) and their "00_00.gmg" slot files: layout,
// samples, slots, folder mapping on cards and copies, and refusals that leave
// no file of their own.
#include "CameraExportSupport.h"

#include <cmath>

using namespace camera_test;

namespace {

const fs::path kK90 = fs::path("VKTAVRIN") / "PRO" / "CAMERA" / "K90";

// A user gamma's sample at scale 112128 for curve value u.
std::int32_t Single(double u) { return static_cast<std::int32_t>(std::trunc(u * 112128.0 + 0.5)); }

// The fallback entry the ladder's top position reads.
std::size_t TopIndex() {
  return static_cast<std::size_t>(
      std::trunc((11.798529 - static_cast<double>(kLow)) / (static_cast<double>(kHigh) - kLow) * 65535.0));
}

struct Curves {
  Curves() {
    RegisterLinear(L"GmdLinear", 0);
    RegisterLinear(L"GmdLegal", 1);
    RegisterLinear(L"GmdNarrow", 0, 0.0f, 1.0f);
    Register3D(L"GmdCube");
  }
};

void EnsureCurves() { static Curves curves; }

}  // namespace

TEST(CameraLutExport, UserGammaGroupWritesSlotsAndTables) {
  EnsureCurves();
  testsupport::TempDir dir;
  std::vector<corvel::GammaGroup> groups = {Group({Entry(L"GmdLinear", "Warm"),
                                                   Entry(L"GmdLinear", "Clip", {0, 0, 0, 0, 1}),
                                                   Entry(L"GmdLegal", "Legal")})};
  ASSERT_EQ(ExportCamera(ColourWith(L"DEFAULT"), dir.path(), CameraOf(0, 1, 0, &groups)), corvel::rc::OK);
  const fs::path folder = dir / kK90.string();
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"00_00.gmg", "01_01.gmd", "01_02.gmd", "01_03.gmd"}));

  const std::string gmg = testsupport::ReadFile(folder / "00_00.gmg");
  EXPECT_EQ(gmg, "GMG" + std::string(61, '\0') + Bytes({1, 1, 1, 0, 0, 0, 0, 0}));

  const std::string warm = testsupport::ReadFile(folder / "01_01.gmd");
  ASSERT_EQ(warm.size(), 644u);
  EXPECT_EQ(warm.substr(0, 64), Padded("GmdLinear\r\nGAMMA\r\nSCENE_LINEAR\r\nWarm\r\n"));
  EXPECT_EQ(warm.substr(64, 3), Bytes({0x0E, 0, 0}));
  EXPECT_EQ(warm.substr(67, 8), Bytes({0xFE, 0xDC, 0xBA, 0x99, 0x33, 0x44, 0x44, 0x44}));
  EXPECT_EQ(warm.substr(127, 5), Bytes({0xBB, 0xBB, 0xCB, 0xB0, 0x00}));  // ... 11 11, 12 11, 11 -, then 0

  // Samples: clipped below -1024 and -512, then the curve on the ladder.
  const auto sample = [&](const std::string& file, std::size_t i) { return Sample21(BE32(file, 132 + 4 * i)); };
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(sample(warm, i), -1048575) << i;
  EXPECT_EQ(sample(warm, 6), -100000);
  EXPECT_EQ(sample(warm, 7), 0);                           // x = -512: entry 0
  EXPECT_EQ(sample(warm, 8), 876);                         // x = 0: entry 512
  EXPECT_EQ(sample(warm, 9), Single(520.0 / 65535.0));     // x = 8: entry 520
  EXPECT_EQ(sample(warm, 126), Single(64000.0 / 65535.0));  // x = 63488
  // x = 65536 reads the fallback entry and extends the slope from x = 63488.
  const double top = static_cast<double>(TopIndex()) / 65535.0;
  const double prev = 64000.0 / 65535.0;
  EXPECT_EQ(sample(warm, 127), Single(top + (top - prev) / (65023.0 - 63488.0) * (65536.0 - 65023.0)));

  // Black clip writes 0 below the curve.
  const std::string clip = testsupport::ReadFile(folder / "01_02.gmd");
  EXPECT_EQ(clip.substr(0, 64), Padded("GmdLinear\r\nGAMMA\r\nSCENE_LINEAR\r\nClip\r\n"));
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(sample(clip, i), 0) << i;
  EXPECT_EQ(clip.substr(132 + 28), warm.substr(132 + 28));

  // A legal-range curve (type code 1) is brought to full range first.
  const std::string legal = testsupport::ReadFile(folder / "01_03.gmd");
  EXPECT_EQ(sample(legal, 8), Single((512.0 / 65535.0 - 0.0625611) / 876.0 * 1024.0));
}

TEST(CameraLutExport, SecondExportAndFullGroupAnswerTheirCodes) {
  EnsureCurves();
  testsupport::TempDir dir;
  std::vector<corvel::GammaGroup> three = {Group({Entry(L"GmdLinear", "a"), Entry(L"GmdLinear", "b"),
                                                  Entry(L"GmdLinear", "c")})};
  ASSERT_EQ(ExportCamera(ColourWith(L"DEFAULT"), dir.path(), CameraOf(3, 1, 1, &three)), corvel::rc::OK);
  const fs::path folder = dir / "PRIVATE/TAVRIN/PRO/CAMERA/LTV5140";
  const std::vector<std::string> before = Tree(dir.path());
  const std::string gmg = testsupport::ReadFile(folder / "00_00.gmg");
  EXPECT_EQ(ExportCamera(ColourWith(L"DEFAULT"), dir.path(), CameraOf(3, 1, 1, &three)), corvel::rc::GAMMA_FILES_EXIST);
  EXPECT_EQ(Tree(dir.path()), before);
  EXPECT_EQ(testsupport::ReadFile(folder / "00_00.gmg"), gmg);

  // Six gammas for five slots: five are written, the sixth finds the group full.
  testsupport::TempDir other;
  std::vector<corvel::GammaGroup> six = {Group(std::vector<corvel::GammaEntry>(6, Entry(L"GmdLinear", "x")))};
  EXPECT_EQ(ExportCamera(ColourWith(L"DEFAULT"), other.path(), CameraOf(0, 1, 0, &six)), corvel::rc::GAMMA_GROUP_FULL);
  EXPECT_EQ(Names(other / kK90.string()),
            (std::vector<std::string>{"00_00.gmg", "01_01.gmd", "01_02.gmd", "01_03.gmd", "01_04.gmd", "01_05.gmd"}));
  EXPECT_EQ(testsupport::ReadFile(other / (kK90 / "00_00.gmg").string()).substr(64),
            Bytes({1, 1, 1, 1, 1, 0, 0, 0}));
}

TEST(CameraLutExport, CameraLutTargetsAreMappedIntoTheCameraFolders) {
  EnsureCurves();
  testsupport::TempDir dir;
  fs::create_directories(dir / "lower/private/tavrin/pro/camera");
  struct Case {
    std::int32_t model;
    std::int32_t media;
    std::string given;     // below the test folder
    std::string expected;  // below the test folder
  };
  const std::vector<Case> cases = {
      {0, 0, "card/VKTAVRIN/old/name.gmd", "card/VKTAVRIN/PRO/CAMERA/K90/name.gmd"},
      {3, 1, "copy/look.gmd", "copy/PRIVATE/TAVRIN/PRO/CAMERA/LTV5140/look.gmd"},
      {5, 0, "t2/a.gmd", "t2/VKTAVRIN/PRO/CAMERA/LTV5146/a.gmd"},
      {6, 0, "t2/a.gmd", "t2/VKTAVRIN/PRO/CAMERA/LTV5148/a.gmd"},
      // A copy whose folders were written in lower case: they are used as they are.
      {1, 1, "lower/private/tavrin/x.gmd", "lower/private/tavrin/pro/camera/QRTK70_K50/x.gmd"},
      {2, 1, "lower/other.gmd", "lower/private/tavrin/pro/camera/QRTK70_K50/other.gmd"},
      // Separators of card file text.
      {0, 0, "bs\\VKTAVRIN\\old\\bs.gmd", "bs/VKTAVRIN/PRO/CAMERA/K90/bs.gmd"},
  };
  ColorParam colour = ColourWith(L"GmdLinear");
  // An edited red row: the red table differs from the blue one.
  colour.ict_lut_data_enable = true;
  for (int i = 0; i < 1024; ++i) colour.ict_lut_data[i] = static_cast<float>(i % 256);
  for (int i = 0; i < 256; ++i) colour.ict_lut_data[256 + i] = static_cast<float>(i) * 0.5f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    ASSERT_EQ(ExportCamera(colour, dir.path().string() + "/" + c.given, CameraOf(c.model, 0, c.media, nullptr)),
              corvel::rc::OK);
    const fs::path written = dir / c.expected;
    ASSERT_TRUE(fs::is_regular_file(written));
    const std::string b = testsupport::ReadFile(written);
    ASSERT_EQ(b.size(), 1668u);
    const std::string stem = written.stem().string();
    EXPECT_EQ(b.substr(0, 64), Padded(stem + "\r\nLUT\r\nSCENE_LINEAR\r\n" + stem + "\r\n"));
    // Three tables, red, green and blue, at scale 130944; x = 0 reads entry 512.
    const auto sample = [&](std::size_t table, std::size_t i) { return Sample21(BE32(b, 132 + 512 * table + 4 * i)); };
    EXPECT_EQ(sample(2, 8), 1023);
    EXPECT_EQ(sample(1, 8), 1023);
    EXPECT_LT(sample(0, 126), sample(2, 126));
  }
  EXPECT_FALSE(fs::exists(dir / "lower/PRIVATE"));

  // An existing target is left as it is; unknown models are refused.
  const fs::path kept = dir / "card/VKTAVRIN/PRO/CAMERA/K90/name.gmd";
  const std::string before = testsupport::ReadFile(kept);
  EXPECT_EQ(ExportCamera(colour, dir / "card/VKTAVRIN/name.gmd", CameraOf(0, 0, 0, nullptr)),
            corvel::rc::ALREADY_EXISTS);
  EXPECT_EQ(testsupport::ReadFile(kept), before);
  for (std::int32_t model : {-1, 8, 9, 42}) {
    EXPECT_EQ(ExportCamera(colour, dir / "m.gmd", CameraOf(model, 0, 0, nullptr)), corvel::rc::INVALID_ARG) << model;
  }
}

TEST(CameraLutExport, FailingEntryLeavesNoFileOfItsOwn) {
  EnsureCurves();
  struct Case {
    const char* what;
    corvel::GammaEntry bad;
    bool edited;
    corvel::RESULT code;
  };
  const std::vector<Case> cases = {
      {"header over 64 bytes", Entry(std::wstring(40, L'N'), "long"), false, corvel::rc::INVALID_ARG},
      {"3D LUT without edit curve", Entry(L"GmdCube", "cube"), false, corvel::rc::NOT_SUPPORTED},
      {"3D LUT with edit curve, range 0..1", Entry(L"GmdCube", "cube"), true, corvel::rc::NOT_SUPPORTED},
      {"input range too narrow", Entry(L"GmdNarrow", "narrow"), false, corvel::rc::NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColorParam colour = ColourWith(L"DEFAULT");
    colour.ict_lut_data_enable = c.edited;
    for (int i = 0; i < 1024; ++i) colour.ict_lut_data[i] = static_cast<float>(i % 256);

    // Second of three: the first stays, with its slot; nothing of the second.
    testsupport::TempDir dir;
    std::vector<corvel::GammaGroup> groups = {Group({Entry(L"GmdLinear", "ok"), c.bad, Entry(L"GmdLinear", "ok")})};
    EXPECT_EQ(ExportCamera(colour, dir.path(), CameraOf(0, 1, 0, &groups)), c.code);
    EXPECT_EQ(Names(dir / kK90.string()), (std::vector<std::string>{"00_00.gmg", "01_01.gmd"}));
    EXPECT_EQ(testsupport::ReadFile(dir / (kK90 / "00_00.gmg").string()).substr(64), Bytes({1, 0, 0, 0, 0, 0, 0, 0}));

    // First of a new group: no gamma, no group file, no folder.
    testsupport::TempDir fresh;
    std::vector<corvel::GammaGroup> alone = {Group({c.bad})};
    EXPECT_EQ(ExportCamera(colour, fresh.path(), CameraOf(0, 1, 0, &alone)), c.code);
    EXPECT_TRUE(fs::is_empty(fresh.path()));
  }

  // The clip's LUT switched off.
  testsupport::TempDir off;
  ColorParam colour = ColourWith(L"GmdLinear");
  colour.ict_lut_enable = false;
  EXPECT_EQ(ExportCamera(colour, off / "x.gmd", CameraOf(0, 0, 0, nullptr)), corvel::rc::FAIL);
  std::vector<corvel::GammaGroup> empty;
  EXPECT_EQ(ExportCamera(ColourWith(L"GmdLinear"), off.path(), CameraOf(0, 1, 0, &empty)), corvel::rc::INVALID_ARG);
  EXPECT_TRUE(fs::is_empty(off.path()));
}

TEST(CameraLutExport, BothTolbra2VariantsAreCheckedBeforeEitherIsWritten) {
  EnsureCurves();
  testsupport::TempDir dir;
  const ColorParam colour = ColourWith(L"GmdLinear");
  const fs::path v5146 = dir / "VKTAVRIN/PRO/CAMERA/LTV5146/t2.gmd";
  const fs::path v5148 = dir / "VKTAVRIN/PRO/CAMERA/LTV5148/t2.gmd";
  fs::create_directories(v5148.parent_path());
  testsupport::WriteFile(v5148, "present");
  EXPECT_EQ(ExportCamera(colour, dir / "t2.gmd", CameraOf(4, 0, 0, nullptr)), corvel::rc::ALREADY_EXISTS);
  EXPECT_FALSE(fs::exists(v5146));
  EXPECT_EQ(testsupport::ReadFile(v5148), "present");

  fs::remove(v5148);
  ASSERT_EQ(ExportCamera(colour, dir / "t2.gmd", CameraOf(4, 0, 0, nullptr)), corvel::rc::OK);
  EXPECT_EQ(testsupport::ReadFile(v5146), testsupport::ReadFile(v5148));
  EXPECT_EQ(fs::file_size(v5146), 1668u);
}
