/*
 * Checks how a frame's path is split into folder, prefix, number and extension, and how the files
 * around it are found as one sequence. The splitting test works on text alone. The scan tests
 * create small dummy files in a temporary folder, build a CSeqFileInfo from one of them and
 * compare the range, the count and the paths it makes. The second constructor argument turns on
 * the tracking of file sizes.
 */
#include "SeqTestSupport.h"
#include "TestSupport.h"
#include "sequence/SeqFileInfo.h"

#include <gtest/gtest.h>

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 false positive: -Wrestrict inside std::string for a one-character literal + std::string.
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

using namespace seq_test;

namespace {

struct SplitCase {
  const wchar_t* path;
  const wchar_t* folder;
  const wchar_t* prefix;
  const wchar_t* clipName;
  std::int64_t number;
  std::int32_t digits;
  const wchar_t* extension;
  std::int32_t codec;
};

// The content is no image. Only the name and, where sizes are tracked, the length matter to these
// tests.
void Touch(const fs::path& p, std::size_t bytes = 1) { WriteBytes(p, Bytes(bytes, 0x5A)); }

}  // namespace

// At least one character stays in the prefix, so "0001" splits into "0" and three digits. At most
// ten digits form the number: "x123456789012" gives the prefix "x12" and 3456789012, which needs
// 64 bits. The clip name drops trailing separators but keeps one character, so "__" becomes "_".
// The codec ignores the extension's letter case.
TEST(SeqFileInfo, SplitsFramePaths) {
  const SplitCase cases[] = {
      {L"D:/shoot/A001_C002_0001.dpx", L"D:/shoot", L"A001_C002_", L"A001_C002", 1, 4, L".dpx", 20},
      {L"/m/0001.exr", L"/m", L"0", L"0", 1, 3, L".exr", 22},
      {L"/m/still.tif", L"/m", L"still", L"still", 0, 0, L".tif", 21},
      {L"/m/clip.-_000123.TIFF", L"/m", L"clip.-_", L"clip", 123, 6, L".TIFF", 21},
      {L"/m/x123456789012.Dpx", L"/m", L"x12", L"x12", 3456789012, 10, L".Dpx", 20},
      {L"/m/shot_0042.jpg", L"/m", L"shot_", L"shot", 42, 4, L".jpg", 0},
      {L"/m/noext0007", L"/m", L"noext", L"noext", 7, 4, L"", 0},
      {L"/m/a.b.c_010.exr", L"/m", L"a.b.c_", L"a.b.c", 10, 3, L".exr", 22},
      {L"/m/__.dpx", L"/m", L"__", L"_", 0, 0, L".dpx", 20},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.path, c.path + std::wcslen(c.path)));
    const CSeqFileInfo info(c.path, false);
    EXPECT_EQ(info.GetFolder(), c.folder);
    EXPECT_EQ(info.GetBaseName(true), c.prefix);
    EXPECT_EQ(info.GetBaseName(false), c.clipName);
    EXPECT_EQ(info.GetNumber(), c.number);
    EXPECT_EQ(info.GetDigits(), c.digits);
    EXPECT_EQ(info.GetExtension(), c.extension);
    EXPECT_EQ(info.GetCodecType(), c.codec);
  }
}

TEST(SeqFileInfo, ScanFindsTheContiguousRangeAroundTheGivenFrame) {
  testsupport::TempDir dir;
  for (int n = 5; n <= 9; ++n) Touch(dir / ("A001_C002_000" + std::to_string(n) + ".dpx"));
  Touch(dir / "A001_C002_0010.dpx", 300);
  Touch(dir / "A001_C002_0012.dpx", 999);  // beyond the gap: not part of the sequence
  CSeqFileInfo info((dir / "A001_C002_0007.dpx").wstring(), true);
  EXPECT_EQ(info.Scan(), 6);
  EXPECT_EQ(info.GetFirstNumber(), 5);
  EXPECT_EQ(info.GetLastNumber(), 10);
  // 300 rather than 999 shows that frame 12, behind the gap, does not count towards the size
  // either.
  EXPECT_EQ(info.GetMaxFileSize(), 300u);
  // -1 asks for the name of the whole range, without the folder. Other numbers give a full path,
  // and 123456 is written out although it exceeds four digits.
  EXPECT_EQ(info.GetFilePath(-1), L"A001_C002_[0005-0010].dpx");
  EXPECT_EQ(info.GetFilePath(8), (dir / "A001_C002_0008.dpx").wstring());
  EXPECT_EQ(info.GetFilePath(123456), (dir / "A001_C002_123456.dpx").wstring());
}

TEST(SeqFileInfo, ScanStopsAtTheFirstGapEachWay) {
  testsupport::TempDir dir;
  for (int n = 1; n <= 20; ++n) {
    if (n != 11) Touch(dir / ("f_" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".exr"));
  }
  CSeqFileInfo info((dir / "f_15.exr").wstring(), false);
  // Frame 11 is missing, so the search down from 15 ends at 12 and leaves 20 - 12 + 1 = 9 files.
  EXPECT_EQ(info.GetFirstNumber(), 12);
  EXPECT_EQ(info.GetLastNumber(), 20);
  EXPECT_EQ(info.GetCount(), 9);
  EXPECT_EQ(info.GetFilePath(-1), L"f_[12-20].exr");
}

TEST(SeqFileInfo, AFolderNamedLikeAFrameCountsAsAFrame) {
  testsupport::TempDir dir;
  Touch(dir / "s_1.tif");
  fs::create_directory(dir / "s_2.tif");
  CSeqFileInfo info((dir / "s_1.tif").wstring(), true);
  EXPECT_EQ(info.Scan(), 2);
  EXPECT_EQ(info.GetLastNumber(), 2);
}

TEST(SeqFileInfo, NameWithoutDigitsIsASequenceOfOneFile) {
  testsupport::TempDir dir;
  Touch(dir / "still.tif", 777);
  CSeqFileInfo info((dir / "still.tif").wstring(), true);
  EXPECT_EQ(info.Scan(), 1);
  EXPECT_EQ(info.GetMaxFileSize(), 777u);
  EXPECT_EQ(info.GetFilePath(-1), L"still.tif");
  // Without digits the number has no effect, and each request gives the one file.
  EXPECT_EQ(info.GetFilePath(42), (dir / "still.tif").wstring());
}

TEST(SeqFileInfo, PrefixOfDigitsKeepsItsFirstCharacter) {
  testsupport::TempDir dir;
  for (const char* name : {"0001.exr", "0002.exr", "0003.exr"}) Touch(dir / name);
  CSeqFileInfo info((dir / "0001.exr").wstring(), false);
  EXPECT_EQ(info.Scan(), 3);
  EXPECT_EQ(info.GetFilePath(2), (dir / "0002.exr").wstring());
  // The leading 0 belongs to the prefix, so it stands outside the brackets.
  EXPECT_EQ(info.GetFilePath(-1), L"0[001-003].exr");
}

TEST(SeqFileInfo, MissingSequenceScansAgainAndLogsWhenSizesAreNotTracked) {
  testsupport::TempDir dir;
  LogCapture log;
  // The object is built before the file exists, so the first scan finds nothing.
  CSeqFileInfo info((dir / "gone_0001.dpx").wstring(), false);
  EXPECT_EQ(info.Scan(), 0);
  Touch(dir / "gone_0001.dpx");
  EXPECT_EQ(info.Scan(), 1);  // a scan that found nothing runs again
  EXPECT_EQ(info.GetMaxFileSize(), 0u);
  EXPECT_TRUE(log.Has("CSeqFileInfo::GetMaxFileSize: filesize is not enabled"));
}

TEST(SeqFileInfo, ScanDownToFrameZero) {
  testsupport::TempDir dir;
  for (int n = 0; n <= 3; ++n) Touch(dir / ("z" + std::to_string(n) + ".dpx"));
  CSeqFileInfo info((dir / "z3.dpx").wstring(), false);
  // The search down must end at 0 and not try a negative number.
  EXPECT_EQ(info.GetFirstNumber(), 0);
  EXPECT_EQ(info.GetLastNumber(), 3);
}
