// QD gamma files (.QDM) and their group files (%07d0.QDG): numbering, byte
// layout, dates, the SHA-256 digest checked with openssl, and the codes of
// groups already present or full.
#include "CameraExportSupport.h"
#include "rawdev/QdGammaExport.h"

#include <cmath>

using namespace camera_test;

namespace {

// Exports land in this folder below the path the caller gives, group files and gamma files alike.
const fs::path kLmDex = fs::path("VKTAVRIN") / "PRO" / "CAMERA" / "LM_DEX";

// The second argument is the range attribute, found again in bytes 394-397 of the gamma files.
// QdWide doubles the input limits to reach range code 2, and QdCube is there to be refused as a 3D
// LUT.
struct Curves {
  Curves() {
    RegisterLinear(L"QdLinear", 0);
    RegisterLinear(L"QdLegal", 1);
    RegisterLinear(L"QdWide", 2, 2.0f * kLow, 2.0f * kHigh);
    Register3D(L"QdCube");
  }
};

// The local static registers the curves once per process. Every test calls this first, so each can
// also run alone.
void EnsureCurves() { static Curves curves; }

// With userGamma 1 the path is a folder and the groups are numbered inside it; with 0 its last
// part becomes the name of a single file.
corvel::RESULT ExportQd(const fs::path& path, std::vector<corvel::GammaGroup>* groups, std::int32_t userGamma = 1) {
  return ExportCamera(ColorParam(), path, CameraOf(7, userGamma, 1, groups));
}

// Three tables of 128 big-endian words follow a header of 768 bytes. Table 2, entry 8 lies at 768
// + 1024 + 32 = 1824, and the tables end at 2304.
std::int32_t SampleAt(const std::string& file, std::size_t table, std::size_t i) {
  return Sample21(BE32(file, 768 + 512 * table + 4 * i));
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // The unsigned type matters: a byte from 0x80 up in a signed char would give a negative index
  // into the digits.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// openssl's SHA-256 of bytes 192-2311 with the digest field zeroed.
std::string OpensslDigest(std::string file, const fs::path& scratch) {
  // The digest field lies inside the hashed bytes, so it has to be zero while hashing. The file is
  // passed by value, which keeps the caller's copy intact.
  std::fill(file.begin() + 448, file.begin() + 480, '\0');
  testsupport::WriteFile(scratch, file.substr(192));
  const std::string out = rawdev_test::RunCapture("openssl dgst -sha256 -r '" + scratch.string() + "'");
  // With -r the hash comes first on the line, and 32 bytes make 64 hex digits; the file name after
  // them is cut off.
  return out.substr(0, 64);
}

}  // namespace

TEST(QdGammaExport, TwoGroupsOfTwoAreNumberedByGroupAndSlot) {
  EnsureCurves();
  FixedDate date(Tuesday());
  testsupport::TempDir dir;
  std::vector<corvel::GammaGroup> groups = {
      Group({Entry(L"QdLinear", "Warm"), Entry(L"QdLinear", "Cool")}, "Alpha", "first"),
      Group({Entry(L"QdLegal", "Legal"), Entry(L"QdWide", "Wide")}, "Beta", "second")};
  ASSERT_EQ(ExportQd(dir.path(), &groups), corvel::rc::OK);
  const fs::path folder = dir / kLmDex.string();
  // A file number is the group times ten plus the slot, both counted from 1, with slot 0 for the
  // group file: the second gamma of the second group is 22.
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"00000010.QDG", "00000011.QDM", "00000012.QDM", "00000020.QDG",
                                                     "00000021.QDM", "00000022.QDM"}));

  const std::string dateBytes = Bytes({0x07, 0xE8, 3, 5, 2, 14, 7, 9});
  const std::string qdg = testsupport::ReadFile(folder / "00000010.QDG");
  ASSERT_EQ(qdg.size(), 196u);
  // Comparing against a zeroed file of full size also catches stray bytes between the known
  // fields.
  std::string expected(196, '\0');
  expected.replace(0, 64, Padded("Alpha\r\nGAMMA\r\nfirst\r\nQDGroup"));
  expected.replace(64, 16, "CAM1.0" + Bytes({0x00, 0x80, 0x1C, 0x01, 0x01, 0x02, 0x20, 0x01, 0x01, 0x01}));
  // Length of what follows the 192-byte header: two gammas at two bytes each give 4, and a total
  // of 196.
  expected.replace(84, 4, Bytes({0, 0, 0, 4}));
  expected.replace(88, 8, dateBytes);
  expected.replace(96, 5, "Alpha");
  expected.replace(132, 2, Bytes({1, 0}));
  expected.replace(192, 4, Bytes({0, 11, 0, 12}));
  EXPECT_EQ(qdg, expected);
  EXPECT_EQ(testsupport::ReadFile(folder / "00000020.QDG").substr(192), Bytes({0, 21, 0, 22}));

  const std::string qdm = testsupport::ReadFile(folder / "00000012.QDM");
  ASSERT_EQ(qdm.size(), 2312u);
  EXPECT_EQ(qdm.substr(0, 64), Padded("QdLinear\r\nGAMMA\r\nCool\r\nHLGLut"));
  // The length field closes with 0x08, 0x48, which is 2120: the 2312 bytes of the file less the
  // 192 of the header.
  EXPECT_EQ(qdm.substr(64, 32), "CAM1.0" + Bytes({0x00, 0x80, 0x1C, 2, 0, 1, 0x20, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0x08, 0x48}) +
                                    dateBytes);
  EXPECT_EQ(qdm.substr(132, 2), Bytes({1, 0}));
  EXPECT_EQ(qdm[196], 0x20);
  EXPECT_EQ(qdm[201], 0x07);
  EXPECT_EQ(qdm.substr(204, 32), "QdLinear" + std::string(24, '\0'));
  EXPECT_EQ(qdm.substr(300, 32), "Cool" + std::string(28, '\0'));
  EXPECT_EQ(qdm.substr(332, 32), "HLGLut" + std::string(26, '\0'));
  EXPECT_EQ(qdm.substr(370, 2), Bytes({1, 0}));
  EXPECT_EQ(qdm.substr(392, 6), Bytes({4, 0, 0, 0, 0, 0}));  // range code 0, attribute 0
  EXPECT_EQ(qdm.substr(404, 28), Bytes({0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0x05, 0xF7, 0x63, 0xB9}));
  EXPECT_EQ(qdm.substr(608, 24), std::string(12, '\xFF') + std::string(4, '\0') + std::string(8, '\xFF'));
  EXPECT_EQ(qdm.substr(640, 12), Bytes({15, 14, 13, 12, 11, 10, 9, 9, 3, 3, 4, 4}));
  EXPECT_EQ(qdm.substr(764, 4), Bytes({12, 11, 11, 0}));
  EXPECT_EQ(qdm.substr(2304), std::string(8, '\0'));

  // The master curve in all three tables; range code 0 reads entry
  // trunc(x / 7008 x 4960 + 512).
  EXPECT_EQ(SampleAt(qdm, 0, 0), -1048575);
  EXPECT_EQ(SampleAt(qdm, 0, 6), -100000);
  // Here x is 0, so entry 512 is read: 512 / 65535 x 112128 is 876.01, and adding 0.5 and
  // truncating gives 876.
  EXPECT_EQ(SampleAt(qdm, 0, 8), 876);
  // The next sample has x = 8: 8 / 7008 x 4960 + 512 is 517.66, cut to entry 517. The linear curve
  // holds 517 / 65535 there, which comes out as 885.
  EXPECT_EQ(SampleAt(qdm, 0, 9), static_cast<std::int32_t>(std::trunc(517.0 / 65535.0 * 112128.0 + 0.5)));
  EXPECT_EQ(qdm.substr(768, 512), qdm.substr(1280, 512));
  EXPECT_EQ(qdm.substr(768, 512), qdm.substr(1792, 512));

  // Range attribute 1: range code 1, entry x + 512, legal range to full.
  const std::string legal = testsupport::ReadFile(folder / "00000021.QDM");
  EXPECT_EQ(legal.substr(394, 4), Bytes({0, 1, 0, 1}));
  // Entry 8 + 512 = 520 lies below the legal black, so the value is negative: about -7159.99, or
  // -7159.49 with the half added. Truncation goes toward zero and gives -7159, where floor or
  // rounding to nearest would give -7160.
  EXPECT_EQ(SampleAt(legal, 0, 9),
            static_cast<std::int32_t>(std::trunc((520.0 / 65535.0 - 0.0625611) / 876.0 * 1024.0 * 112128.0 + 0.5)));
  // Range attribute 2 with an input maximum above 15: range code 2; the
  // wider range halves the entries per step (f = 2): entry max(0, x + 256).
  const std::string wide = testsupport::ReadFile(folder / "00000022.QDM");
  EXPECT_EQ(wide.substr(394, 4), Bytes({0, 2, 0, 2}));
  // Entry 8 + 256 = 264 gives 451.69, and 452 after the half is added and the rest cut.
  EXPECT_EQ(SampleAt(wide, 0, 9), static_cast<std::int32_t>(std::trunc(264.0 / 65535.0 * 112128.0 + 0.5)));
}

TEST(QdGammaExport, DigestIsSha256OfTheBodyAsOpensslComputesIt) {
  if (!testsupport::HaveTool("openssl")) GTEST_SKIP() << "openssl not installed";
  EnsureCurves();
  testsupport::TempDir dir;
  std::vector<corvel::GammaGroup> groups = {Group({Entry(L"QdLinear", "Warm")})};
  ASSERT_EQ(ExportQd(dir.path(), &groups), corvel::rc::OK);
  const std::string qdm = testsupport::ReadFile(dir / (kLmDex / "00000011.QDM").string());
  const fs::path scratch = dir / "body.bin";
  EXPECT_EQ(Hex(qdm.substr(448, 32)), OpensslDigest(qdm, scratch));
  // Any byte of the body, the header bytes 192-447 included, changes it.
  for (std::size_t at : {192u, 300u, 1000u, 2311u}) {
    std::string changed = qdm;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_NE(Hex(qdm.substr(448, 32)), OpensslDigest(changed, scratch)) << at;
  }
}

TEST(QdGammaExport, PresentOrFullGroupsAndBadListsAnswerTheirCodes) {
  EnsureCurves();
  testsupport::TempDir dir;
  std::vector<corvel::GammaGroup> groups = {Group({Entry(L"QdLinear", "a"), Entry(L"QdLinear", "b")})};
  ASSERT_EQ(ExportQd(dir.path(), &groups), corvel::rc::OK);
  const std::vector<std::string> tree = Tree(dir.path());
  const std::string qdg = testsupport::ReadFile(dir / (kLmDex / "00000010.QDG").string());
  EXPECT_EQ(ExportQd(dir.path(), &groups), corvel::rc::GAMMA_FILES_EXIST);
  EXPECT_EQ(Tree(dir.path()), tree);
  // The group record is compared by content, since a repeated export could otherwise have added
  // slot numbers to it.
  EXPECT_EQ(testsupport::ReadFile(dir / (kLmDex / "00000010.QDG").string()), qdg);

  // Six gammas: five slots, then the group is full.
  testsupport::TempDir full;
  std::vector<corvel::GammaGroup> six = {Group(std::vector<corvel::GammaEntry>(6, Entry(L"QdLinear", "x")))};
  // The error does not undo the work: five gammas are on disk and listed in the record, and only
  // the sixth is refused.
  EXPECT_EQ(ExportQd(full.path(), &six), corvel::rc::GAMMA_GROUP_FULL);
  const std::string record = testsupport::ReadFile(full / (kLmDex / "00000010.QDG").string());
  // 192 bytes of header and five slots of two bytes make 202; the length field accordingly reads
  // 10.
  ASSERT_EQ(record.size(), 202u);
  EXPECT_EQ(record.substr(192), Bytes({0, 11, 0, 12, 0, 13, 0, 14, 0, 15}));
  EXPECT_EQ(record.substr(84, 4), Bytes({0, 0, 0, 10}));
  // Five gamma files and their group file.
  EXPECT_EQ(Names(full / kLmDex.string()).size(), 6u);

  // Lists that cannot be exported: nothing is written, not even for the
  // groups before the bad one.
  testsupport::TempDir bad;
  std::vector<corvel::GammaGroup> none;
  std::vector<corvel::GammaGroup> secondEmpty = {Group({Entry(L"QdLinear", "a")}), Group({})};
  EXPECT_EQ(ExportQd(bad.path(), nullptr), corvel::rc::INVALID_ARG);
  EXPECT_EQ(ExportQd(bad.path(), &none), corvel::rc::INVALID_ARG);
  EXPECT_EQ(ExportQd(bad.path(), &secondEmpty), corvel::rc::INVALID_ARG);
  Camera notQd = CameraOf(3, 1, 0, &groups);
  EXPECT_EQ(Dev().exportQDMlut(bad.path().wstring(), &notQd), corvel::rc::INVALID_ARG);
  // One check covers the four refused calls above, and it also shows that not even the folder was
  // created. The next case needs the directory in this state.
  EXPECT_TRUE(fs::is_empty(bad.path()));

  // A 3D LUT in the second slot: the first gamma and its slot stay.
  std::vector<corvel::GammaGroup> cube = {Group({Entry(L"QdLinear", "a"), Entry(L"QdCube", "b")})};
  EXPECT_EQ(ExportQd(bad.path(), &cube), corvel::rc::NOT_SUPPORTED);
  EXPECT_EQ(Names(bad / kLmDex.string()), (std::vector<std::string>{"00000010.QDG", "00000011.QDM"}));
  // 192 + 2 bytes: the record lists the first gamma alone, so it never names a file that was not
  // written.
  EXPECT_EQ(testsupport::ReadFile(bad / (kLmDex / "00000010.QDG").string()).size(), 194u);
}

TEST(QdGammaExport, LongNamesAreCutAndCameraLutModeWritesNoGroupFile) {
  EnsureCurves();
  testsupport::TempDir dir;
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";
  std::vector<corvel::GammaGroup> groups = {
      Group({Entry(L"QdLinear", "A title of more than thirty-one characters")}, twenty, "comment")};
  ASSERT_EQ(ExportQd(dir.path(), &groups), corvel::rc::OK);
  const std::string qdg = testsupport::ReadFile(dir / (kLmDex / "00000010.QDG").string());
  // The text header keeps twelve characters of a name, while the field at offset 96 holds all
  // twenty. Reading 21 bytes there checks the zero after them.
  EXPECT_EQ(qdg.substr(0, 64), Padded("ABCDEFGHIJKL\r\nGAMMA\r\ncomment\r\nQDGroup"));
  EXPECT_EQ(qdg.substr(96, 21), twenty + std::string(1, '\0'));
  const std::string qdm = testsupport::ReadFile(dir / (kLmDex / "00000011.QDM").string());
  EXPECT_EQ(qdm.substr(0, 64), Padded("QdLinear\r\nGAMMA\r\nA title of m\r\nHLGLut"));
  // The field has 32 bytes, so the title is cut to 31 characters to leave room for the closing
  // zero.
  EXPECT_EQ(qdm.substr(300, 32), "A title of more than thirty-one" + std::string(1, '\0'));

  // user_gamma 0: the caller's file name, three colour tables, no group file.
  testsupport::TempDir lut;
  ASSERT_EQ(ExportQd(lut / "mine.qdm", &groups, 0), corvel::rc::OK);
  EXPECT_EQ(Names(lut / kLmDex.string()), (std::vector<std::string>{"mine.qdm"}));
  const std::string mine = testsupport::ReadFile(lut / (kLmDex / "mine.qdm").string());
  EXPECT_EQ(mine.substr(0, 64), Padded("QdLinear\r\nLUT\r\nA title of m\r\nHLGLut"));
  // The same entry 512 gives 876 in a gamma file; with this scale 512 / 65535 x 130944 is 1023.02,
  // which becomes 1023. Table 2 is the last of the three.
  EXPECT_EQ(SampleAt(mine, 2, 8), 1023);  // scale 130944
  // An existing file of the caller's own name has its own code, different from the one for
  // numbered groups.
  EXPECT_EQ(ExportQd(lut / "mine.qdm", &groups, 0), corvel::rc::ALREADY_EXISTS);
}
