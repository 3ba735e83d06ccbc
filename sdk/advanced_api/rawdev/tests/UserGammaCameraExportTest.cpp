// User-gamma camera files (.GM2) and "00000001.GG2": sizes, slots, dates,
// the check value (checked with Python's CRC-CCITT), the scrambler and the
// segment table.
#include "CameraExportSupport.h"
#include "rawdev/UserGammaCameraExport.h"

#include <cmath>
#include <random>

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 false positive: -Wrestrict inside std::string for a one-character literal + std::string.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

using namespace camera_test;
namespace ug = user_gamma_export;

namespace {

// Exports gammas into temporary folders and compares the resulting files byte by byte with
// expected records. A group file of 202 bytes keeps five two-byte slots from offset 192, and each
// gamma file takes the number of the slot it fills. Gamma files are scrambled between bytes 192
// and 1751, so tests of the descriptor, check value or segment table unscramble a copy first.
// Curves are registered once per process, and dates are fixed wherever their bytes are compared.
const fs::path kLmDex = fs::path("VKTAVRIN") / "PRO" / "CAMERA" / "LM_DEX";

// The constructor does the registering, so one static instance is enough to run it once.
struct Curves {
  Curves() {
    RegisterLinear(L"UgLinear", 0);
    Register3D(L"UgCube");
  }
};

// The static local is built on the first call, so each test can call this regardless of which runs
// first.
void EnsureCurves() { static Curves curves; }

std::vector<corvel::GammaEntry> Entries(std::size_t n) {
  std::vector<corvel::GammaEntry> v;
  // All entries share one curve and differ in name alone, from T1 upwards.
  for (std::size_t i = 0; i < n; ++i) v.push_back(Entry(L"UgLinear", "T" + std::to_string(i + 1)));
  return v;
}

// Takes its argument by value, so the caller's scrambled bytes stay available for comparison.
std::string Plain(std::string file) {
  ug::Unscramble(file);
  return file;
}

}  // namespace

TEST(UserGammaCameraExport, CurveEditorGroupOfThree) {
  EnsureCurves();
  FixedDate date(Tuesday());
  testsupport::TempDir dir;
  std::vector<corvel::GammaGroup> groups = {
      Group({Entry(L"UgLinear", "Warm", {1, 0, 1, 1, 0}), Entry(L"UgLinear", "Two"), Entry(L"UgLinear", "Three")},
            "Editor set")};
  ASSERT_EQ(ExportCamera(ColourWith(L"DEFAULT"), dir.path(), CameraOf(8, 1, 0, &groups)), corvel::rc::OK);
  const fs::path folder = dir / kLmDex.string();
  EXPECT_EQ(Names(folder),
            (std::vector<std::string>{"00000001.GG2", "00000001.GM2", "00000002.GM2", "00000003.GM2"}));

  // The year comes high byte first, 0x07E8 = 2024, then month, day, weekday, hour, minute and
  // second.
  const std::string dateBytes = Bytes({0x07, 0xE8, 3, 5, 2, 14, 7, 9});
  // 192 bytes of header plus five slots of two bytes. Starting from zeros means that bytes not
  // filled in below must be zero in the file too.
  std::string expected(202, '\0');
  expected.replace(0, 64, Padded("UserGamma\r\nGAMMA\r\nQuillmar\r\n\r\n"));
  expected.replace(64, 24, "CAM1.0" + Bytes({0x00, 0x80, 0xB1, 0x01, 0x01, 0x04, 0x20, 0x01, 0x01, 0x01, 0x00, 0x00,
                                             0x39, 0xAD, 0x00, 0x00, 0x00, 0x0A}));
  expected.replace(88, 8, dateBytes);
  expected.replace(96, 10, "Editor set");
  // Slots one to three hold their own numbers, and the two free ones stay zero.
  expected.replace(192, 10, Bytes({1, 0, 2, 0, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(testsupport::ReadFile(folder / "00000001.GG2"), expected);

  const std::string gm2 = testsupport::ReadFile(folder / "00000001.GM2");
  ASSERT_EQ(gm2.size(), 1760u);
  // Header, identification and date block are not scrambled.
  EXPECT_EQ(gm2.substr(0, 64), Padded("UgLinear\r\nGAMMA\r\nWarm\r\n\r\n"));
  EXPECT_EQ(gm2.substr(64, 16), "CAM1.0" + Bytes({0x00, 0x80, 0xB1, 1, 0x00, 0x01, 0x20, 0x01, 0x01, 0x01}));
  EXPECT_EQ(gm2.substr(80, 112), Bytes({1, 0, 0, 0, 0, 0, 6, 0x20}) + dateBytes + std::string(96, '\0'));
  // Byte 73 carries the slot number, matching the file name.
  EXPECT_EQ(testsupport::ReadFile(folder / "00000002.GM2")[73], 2);
  EXPECT_EQ(testsupport::ReadFile(folder / "00000003.GM2")[73], 3);

  // The descriptor, once unscrambled.
  const std::string plain = Plain(gm2);
  // Shows that the exported bytes really are scrambled; without this, the checks on the plain text
  // would pass for an unscrambled file too.
  EXPECT_NE(gm2.substr(192, 200), plain.substr(192, 200));
  // Descriptor fields are 32 characters, filled with spaces after the line break.
  const auto line = [](const std::string& text) { return text + std::string(32 - text.size(), ' '); };
  EXPECT_EQ(plain.substr(208, 128), line("UgLinear\r\n") + line("Quillmar\r\n") + line("Tavrin\r\n") + line("Warm\r\n"));
  // The sum is 1096. The second gamma has no flags set, and its word is 0.
  EXPECT_EQ(BE32(plain, 336), 8u + 64u + 1024u);  // flags 1, 3 and 4 of the entry
  EXPECT_EQ(plain.substr(340, 16), std::string(ug::kIdentifier.begin(), ug::kIdentifier.end()));
  EXPECT_EQ(BE32(Plain(testsupport::ReadFile(folder / "00000002.GM2")), 336), 0u);
}

TEST(UserGammaCameraExport, CheckValueIsCrcCcittOfTheFirstBytes) {
  if (!testsupport::HaveTool("python3")) GTEST_SKIP() << "python3 not installed";
  EnsureCurves();
  testsupport::TempDir dir;
  std::vector<corvel::GammaGroup> groups = {Group({Entry(L"UgLinear", "Warm")})};
  ASSERT_EQ(ExportCamera(ColourWith(L"DEFAULT"), dir.path(), CameraOf(8, 1, 0, &groups)), corvel::rc::OK);
  const std::string plain = Plain(testsupport::ReadFile(dir / (kLmDex / "00000001.GM2").string()));
  const fs::path bytes = dir / "plain.bin";
  testsupport::WriteFile(bytes, plain);
  // Python's binascii.crc_hqx: CRC-16, polynomial 0x1021, given start value.
  const std::string crc = rawdev_test::RunCapture(
      "python3 -c \"import binascii,sys; print(binascii.crc_hqx(open(sys.argv[1],'rb').read()[:1568], 0xFFFF))\" '" +
      bytes.string() + "'");
  // RunCapture returns an empty string when the command gives no output, and std::stoul would
  // throw on that.
  ASSERT_FALSE(crc.empty());
  // The last two bytes of the 1760, high byte first. They lie behind the scrambled block, while
  // the value itself covers plain bytes 0 to 1567.
  const std::uint16_t stored = BE16(plain, 1758);
  // The file stores the complement. The cast drops the upper bits that ~ gains through promotion
  // to int: 0x1234 becomes 0xFFFFEDCB, then 0xEDCB.
  EXPECT_EQ(static_cast<std::uint16_t>(~stored), static_cast<std::uint16_t>(std::stoul(crc)));
  EXPECT_EQ(static_cast<std::uint16_t>(~stored), ug::CheckValue(plain));
}

TEST(UserGammaCameraExport, ScramblerIsInvertibleAndSpreadsChanges) {
  // A fixed seed gives the same bytes on every run.
  std::mt19937 random(7);
  std::string file(ug::kGm2Size, '\0');
  for (char& c : file) c = static_cast<char>(random() & 0xFF);
  std::string scrambled = file;
  ug::Scramble(scrambled);
  EXPECT_EQ(scrambled.substr(0, 192), file.substr(0, 192));
  EXPECT_EQ(scrambled.substr(1752), file.substr(1752));
  std::size_t same = 0;
  for (std::size_t i = 192; i < 1752; ++i) same += scrambled[i] == file[i] ? 1 : 0;
  // Of the 1560 scrambled bytes about 1560 / 256, or 6, would match by chance, so 40 leaves ample
  // room.
  EXPECT_LT(same, 40u);
  std::string back = scrambled;
  ug::Unscramble(back);
  EXPECT_EQ(back, file);

  // A change late in the block reaches every byte before it.
  std::string changed = file;
  changed[1700] = static_cast<char>(changed[1700] ^ 0x10);
  ug::Scramble(changed);
  std::size_t differ = 0;
  for (std::size_t i = 192; i <= 1700; ++i) differ += changed[i] != scrambled[i] ? 1 : 0;
  // All 1509 bytes from 192 to 1700 must differ, the changed one included; those after it are not
  // looked at.
  EXPECT_EQ(differ, 1700u - 192u + 1u);
}

TEST(UserGammaCameraExport, SegmentTableDescribesTheCurve) {
  EnsureCurves();
  testsupport::TempDir dir;
  std::vector<corvel::GammaGroup> groups = {Group({Entry(L"UgLinear", "Warm")})};
  ASSERT_EQ(ExportCamera(ColourWith(L"DEFAULT"), dir.path(), CameraOf(8, 1, 0, &groups)), corvel::rc::OK);
  const std::string plain = Plain(testsupport::ReadFile(dir / (kLmDex / "00000001.GM2").string()));
  const auto& p = ug::SegmentPositions();
  EXPECT_EQ(p.front(), -1024);
  EXPECT_EQ(p.back(), 65535);
  // Strictly rising positions mean no segment has zero length.
  for (std::size_t k = 1; k < p.size(); ++k) EXPECT_GT(p[k], p[k - 1]) << k;
  // Stored positions: the first 16 negated.
  EXPECT_EQ(static_cast<std::int16_t>(BE16(plain, 640)), 1024);
  // Index 16 is the first position stored with its own sign.
  EXPECT_EQ(static_cast<std::int16_t>(BE16(plain, 640 + 2 * 16)), p[16]);
  // The last of 80 positions, 65535, read as unsigned because it would be -1 as a 16-bit signed
  // value. The table ends at 640 + 160 = 800, where the red one begins.
  EXPECT_EQ(BE16(plain, 640 + 2 * 79), 0xFFFF);

  // Red table: offset + slope x p / 512 meets the curve (12-bit codes) at
  // both ends of each segment from 0 up.
  const auto curve = [](std::int32_t pos) {
    // Position 0 maps to index 512, a code of about 32. Position -1024 would give a negative index
    // and is held at 0.
    const double index = std::clamp(std::trunc(pos * 0.70776254 + 512.0), 0.0, 65535.0);
    return index / 65535.0 * 4095.0;
  };
  for (std::size_t k = 3; k + 1 < p.size(); ++k) {
    const double slope = static_cast<std::int16_t>(BE16(plain, 800 + 4 * k));
    const double offset = static_cast<std::int16_t>(BE16(plain, 800 + 4 * k + 2));
    EXPECT_NEAR(offset + slope * p[k] / 512.0, curve(p[k]), 1.0) << k;
    // Slope is a whole number, so its rounding error grows with the distance from the segment
    // start. The tolerance adds length / 512: a segment 1024 long may be off by 3.
    EXPECT_NEAR(offset + slope * p[k + 1] / 512.0, curve(p[k + 1]), 1.0 + (p[k + 1] - p[k]) / 512.0) << k;
  }
}

TEST(UserGammaCameraExport, SlotsContinueAcrossExportsUntilFull) {
  EnsureCurves();
  testsupport::TempDir dir;
  const fs::path folder = dir / kLmDex.string();
  std::vector<corvel::GammaGroup> three = {Group(Entries(3))};
  {
    // The inner scope ends the first fixed date before the second one is set up.
    FixedDate first(Tuesday());
    ASSERT_EQ(ExportCamera(ColourWith(L"DEFAULT"), dir.path(), CameraOf(8, 1, 0, &three)), corvel::rc::OK);
  }
  FixedDate later({2025, 1, 2, 4, 3, 4, 5});
  std::vector<corvel::GammaGroup> two = {Group(Entries(2), "Second")};
  ASSERT_EQ(ExportCamera(ColourWith(L"DEFAULT"), dir.path(), CameraOf(8, 1, 0, &two)), corvel::rc::OK);
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"00000001.GG2", "00000001.GM2", "00000002.GM2", "00000003.GM2",
                                                     "00000004.GM2", "00000005.GM2"}));
  const std::string gg2 = testsupport::ReadFile(folder / "00000001.GG2");
  // The second export fills slots four and five and leaves the first three as they were.
  EXPECT_EQ(gg2.substr(192), Bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0}));
  EXPECT_EQ(gg2.substr(88, 8), Bytes({0x07, 0xE8, 3, 5, 2, 14, 7, 9}));  // the group file's own date stays
  // The existing group name stays as well; the name "Second" of the later group is not written.
  EXPECT_EQ(gg2.substr(96, 6), std::string("Group") + '\0');
  EXPECT_EQ(testsupport::ReadFile(folder / "00000004.GM2").substr(88, 8), Bytes({0x07, 0xE9, 1, 2, 4, 3, 4, 5}));

  // A listing taken before the refused export, to show that a full group leaves the folder as it
  // was.
  const std::vector<std::string> tree = Tree(dir.path());
  EXPECT_EQ(ExportCamera(ColourWith(L"DEFAULT"), dir.path(), CameraOf(8, 1, 0, &two)), corvel::rc::GAMMA_GROUP_FULL);
  EXPECT_EQ(Tree(dir.path()), tree);
}

TEST(UserGammaCameraExport, SevenGammasFillFiveSlots) {
  EnsureCurves();
  testsupport::TempDir dir;
  std::vector<corvel::GammaGroup> seven = {Group(Entries(7))};
  testsupport::LogCapture log;
  // Running out of slots midway still counts as success, whereas starting with a full group
  // returns GAMMA_GROUP_FULL.
  EXPECT_EQ(ExportCamera(ColourWith(L"DEFAULT"), dir.path(), CameraOf(8, 1, 0, &seven)), corvel::rc::OK);
  const fs::path folder = dir / kLmDex.string();
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"00000001.GG2", "00000001.GM2", "00000002.GM2", "00000003.GM2",
                                                     "00000004.GM2", "00000005.GM2"}));
  EXPECT_EQ(testsupport::ReadFile(folder / "00000001.GG2").substr(192), Bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0}));
  const std::string text = log.Text();
  std::size_t leftOut = 0;
  for (std::size_t at = text.find("gamma left out"); at != std::string::npos; at = text.find("gamma left out", at + 1))
    ++leftOut;
  // Seven entries less five slots: one log message for each gamma that found no place.
  EXPECT_EQ(leftOut, 2u);
}

TEST(UserGammaCameraExport, K70GammaFromTheClipsLut) {
  EnsureCurves();
  testsupport::TempDir dir;
  ColorParam colour = ColourWith(L"UgLinear");
  colour.ict_lut_enable = false;
  // The LUT switched off: refused before anything is made.
  EXPECT_EQ(ExportCamera(colour, dir / "MyLook", CameraOf(1, 1, 1, nullptr)), corvel::rc::FAIL);
  EXPECT_TRUE(fs::is_empty(dir.path()));

  colour.ict_lut_enable = true;
  // Both models write to the same folder, so the second export continues with slot two.
  for (std::int32_t model : {1, 2}) {
    ASSERT_EQ(ExportCamera(colour, dir / "MyLook", CameraOf(model, 1, 1, nullptr)), corvel::rc::OK) << model;
  }
  // The folder is made beside "MyLook", not below it; that last path component becomes the gamma's
  // name.
  const fs::path folder = dir / "PRIVATE/TAVRIN/PRO/CAMERA/LM_DEX";
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"00000001.GG2", "00000001.GM2", "00000002.GM2"}));
  const std::string gm2 = testsupport::ReadFile(folder / "00000001.GM2");
  EXPECT_EQ(gm2.substr(0, 64), Padded("UgLinear\r\nGAMMA\r\nMyLook\r\n\r\n"));
  EXPECT_EQ(BE32(Plain(gm2), 336), 1024u);
  // No group list was given, so the group name stays empty.
  EXPECT_EQ(testsupport::ReadFile(folder / "00000001.GG2").substr(96, 1), std::string(1, '\0'));
}

TEST(UserGammaCameraExport, FailingEntryKeepsEarlierGammasAndTheirSlots) {
  EnsureCurves();
  testsupport::TempDir dir;
  const fs::path folder = dir / kLmDex.string();
  // The middle entry names a 3D LUT, which cannot be exported as a gamma. The export stops there:
  // the first gamma stays and the third is not written.
  std::vector<corvel::GammaGroup> groups = {
      Group({Entry(L"UgLinear", "a"), Entry(L"UgCube", "b"), Entry(L"UgLinear", "c")})};
  EXPECT_EQ(ExportCamera(ColourWith(L"DEFAULT"), dir.path(), CameraOf(8, 1, 0, &groups)), corvel::rc::NOT_SUPPORTED);
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"00000001.GG2", "00000001.GM2"}));
  // The slot of the finished gamma is already recorded, so group file and folder agree after the
  // failure.
  EXPECT_EQ(testsupport::ReadFile(folder / "00000001.GG2").substr(192), Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // A gamma file in a slot the group file marks free.
  testsupport::WriteFile(folder / "00000002.gm2", "stray");
  std::vector<corvel::GammaGroup> one = {Group({Entry(L"UgLinear", "d")})};
  EXPECT_EQ(ExportCamera(ColourWith(L"DEFAULT"), dir.path(), CameraOf(8, 1, 0, &one)), corvel::rc::GAMMA_GROUP_LAYOUT);
  // The name matches slot two despite its lower-case extension, so the export refuses instead of
  // overwriting the file.
  EXPECT_EQ(testsupport::ReadFile(folder / "00000002.gm2"), "stray");

  // No group list for the curve editor.
  testsupport::TempDir empty;
  EXPECT_EQ(ExportCamera(ColourWith(L"DEFAULT"), empty.path(), CameraOf(8, 1, 0, nullptr)), corvel::rc::INVALID_ARG);
  EXPECT_TRUE(fs::is_empty(empty.path()));
}

TEST(UserGammaCameraExport, GroupFilesFoundOnTheMediaAreCheckedBeforeUse) {
  EnsureCurves();
  std::string full(202, '\0');
  full.replace(192, 10, Bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0}));
  std::string zeroFirst(202, '\0');
  // Byte 194 is the second slot, so it is taken while the first is free; such a record is refused.
  zeroFirst[194] = 2;
  std::string odd(202, '\0');
  // Slots count as taken when they are not zero, even if the value is not their own number, so the
  // next gamma goes to slot three.
  odd.replace(192, 10, Bytes({0xFF, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}));
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    bool folder;
    corvel::RESULT code;
    const char* written;  // the gamma file made, if any
  };
  const std::vector<Case> cases = {
      {"empty file", "00000001.GG2", "", false, corvel::rc::FILE_OPERATION, nullptr},
      {"cut short", "00000001.GG2", full.substr(0, 196), false, corvel::rc::FILE_OPERATION, nullptr},
      {"one byte short", "00000001.GG2", full.substr(0, 201), false, corvel::rc::FILE_OPERATION, nullptr},
      {"first slot free", "00000001.GG2", zeroFirst, false, corvel::rc::FILE_OPERATION, nullptr},
      {"five slots taken", "00000001.GG2", full, false, corvel::rc::GAMMA_GROUP_FULL, nullptr},
      {"a folder of that name", "00000001.GG2", "", true, corvel::rc::FILE_OPERATION, nullptr},
      {"lower-case name, two slots taken", "00000001.gg2", odd, false, corvel::rc::OK, "00000003.GM2"},
      {"longer than its record", "00000001.GG2", odd + std::string(5000, 'x'), false, corvel::rc::OK, "00000003.GM2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so no slot or file carries over.
    testsupport::TempDir dir;
    const fs::path folder = dir / kLmDex.string();
    fs::create_directories(folder);
    if (c.folder) {
      fs::create_directory(folder / c.name);
    } else {
      testsupport::WriteFile(folder / c.name, c.bytes);
    }
    std::vector<corvel::GammaGroup> one = {Group({Entry(L"UgLinear", "x")})};
    EXPECT_EQ(ExportCamera(ColourWith(L"DEFAULT"), dir.path(), CameraOf(8, 1, 0, &one)), c.code);
    std::vector<std::string> expected = {c.name};
    if (c.written != nullptr) expected.push_back(c.written);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(folder), expected);
    if (c.written != nullptr) {
      // The record found is kept, with the new slot marked, under its own name.
      const std::string record = testsupport::ReadFile(folder / c.name);
      // The record is written back at its proper length, which drops the 5000 extra bytes of the
      // last case.
      ASSERT_EQ(record.size(), 202u);
      // The unusual values of the first two slots are kept as found, and slot three gains its
      // number.
      EXPECT_EQ(record.substr(192, 6), Bytes({0xFF, 0xFF, 0x80, 0, 3, 0}));
    } else if (!c.folder) {
      // A refused group file must be left exactly as it was.
      EXPECT_EQ(testsupport::ReadFile(folder / c.name), c.bytes);
    }
  }
}
