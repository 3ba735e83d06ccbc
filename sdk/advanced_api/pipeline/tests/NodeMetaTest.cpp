// The metadata CSV node on clips the MXF kit writes: lens and spirit-level
// tables from ANC acquisition metadata and system-item time codes, the
// all-metadata table, the output written beside and renamed at the end.
#include "pipeline/NodeMeta.h"

#include <fendrel/Transcoder.h>
#include "nrt/XMLParser.h"

#include "grvn/LensUnitMetadata.h"

#include "LogCapture.h"
#include "MxfFixture.h"
#include "TestSupport.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using testsupport::Bytes;
using testsupport::KitClip;
using testsupport::LogCapture;
using testsupport::TempDir;

namespace {

// Binary mode keeps the CR LF pairs that Lines splits on. A missing file also reads as an empty
// string, so a test that expects empty output has to check that the file exists.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Text after the last CR LF is reported as a test failure and left out of the result. Empty text
// gives no lines and passes.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
    out.push_back(text.substr(start, p - start));
  EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
  return out;
}

// A row with n cells has n - 1 tabs, so equal counts mean that a row has as many columns as its
// header.
std::size_t Tabs(const std::string& line) { return static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')); }

// High byte first. The value goes through unsigned so that negative angles shift cleanly: -36000
// becomes FF FF 73 60.
Bytes Be32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {std::uint8_t(u >> 24), std::uint8_t(u >> 16), std::uint8_t(u >> 8), std::uint8_t(u)};
}

// Lens data of the Cooke protocol: focus 1234, T 14.9 + 3/10, focal length
// 74, hyperfocal "inf", near 64, far 5, field of view 6.6, entrance pupil
// -68, zoom 0.25, serial "SN1234567".
Bytes LensData(std::size_t size = 38) {
  Bytes q(38, 0);
  // Numbers are split into six-bit groups, high group first: 19 * 64 + 18 = 1234 for the focus
  // distance, and below it 4 * 64 = 256 for the aperture value, shown as 2.56.
  q[1] = 0, q[2] = 0, q[3] = 19, q[4] = 18;
  q[5] = 4, q[6] = 0;
  q[7] = 0x15, q[8] = 0x43;
  q[9] = 0x01, q[10] = 0x0A;
  // All 24 bits set is the pattern the table prints as "inf".
  q[11] = q[12] = q[13] = q[14] = 0x3F;
  q[17] = 1;
  q[22] = 5;
  q[23] = 0x01, q[24] = 0x02;
  // Bit 0x20 of the high byte is the sign and the rest is the magnitude: -(1 * 64 + 4) = -68.
  q[25] = 0x21, q[26] = 0x04;
  q[27] = 0x80 | 25;
  const std::string serial = "SN1234567";
  std::copy(serial.begin(), serial.end(), q.begin() + 29);
  // A size below 38 cuts the tail. At 27 the zoom byte at 27 and the serial from 29 are gone,
  // while the entrance pupil at 25 and 26 survives.
  q.resize(size);
  return q;
}

// The unit item is left out of the set when unit is empty. When present, its value shows up in the
// Calibration column and selects millimetres (3) or inches (1) in these tests.
std::shared_ptr<MetadataRoot> CookeSet(const Bytes& lens, std::optional<std::uint8_t> unit) {
  std::map<std::uint16_t, Bytes> items{{0xE201, lens}, {0xE202, Bytes{'u', 's', 'r'}}};
  if (unit) items[0xE203] = Bytes{*unit};
  return testsupport::UserSet(testsupport::LensAttributeId(), items);
}

// Angles are in 1/36000 degree: -36000 prints as -1.00000 and 450 as 0.01250.
std::shared_ptr<MetadataRoot> PostureSet(std::int32_t tilt, std::int32_t roll) {
  return testsupport::UserSet(testsupport::PostureId(), {{0x8414, Be32(tilt)}, {0x8415, Be32(roll)}});
}

// The system record of a frame: the BCD time code bytes as given.
std::array<std::uint8_t, 17> Stamp(std::uint8_t ff, std::uint8_t ss, std::uint8_t mm, std::uint8_t hh) {
  std::array<std::uint8_t, 17> r{};
  r[0] = 0x81;
  r[1] = ff, r[2] = ss, r[3] = mm, r[4] = hh;
  return r;
}

// Holds the clip description, the output path and the graph property for one job. A test adjusts
// kit, calls RunJob and then reads the file at out.
class NodeMetaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!corvel::CXMLParser::IsInitialized()) corvel::CXMLParser::OneTimeInitialize();
    clipFile = dir / "A001C002.MXF";
    out = dir / "A001C002.csv";
    kit.systemItem = true;
    // The frame number is used as a BCD byte directly, which matches for 0 to 9. Frame 10 would
    // give 0x0A, which is not a BCD digit pair, and its row would be dropped.
    kit.systemRecord = [](int n) { return Stamp(static_cast<std::uint8_t>(n), 0, 0, 0x01); };
  }

  // Writes the kit clip and runs the node over frames [first, first+count).
  corvel::RESULT RunJob(std::uint32_t mode, std::uint32_t first, std::uint32_t count,
                        std::vector<corvel::RESULT>* results = nullptr) {
    // An existing clip is kept, so a test can write it first and damage it or remember its bytes.
    // Changes made to kit after that have no effect unless the file is removed.
    if (!fs::exists(clipFile)) testsupport::WriteKitMxf(clipFile, kit);
    clip.path = clipFile.wstring();
    property.clip = &clip;
    property.startFrame = first;
    property.frameCount = count;
    CNodeMeta node;
    node.SetOutputPath(out.wstring());
    // The holder must contain exactly a CSV_MODE. A plain integer is refused by SetCsvMode, which
    // then ends on mode 1 whatever was asked for.
    const boost::any param = static_cast<corvel::ITranscoder::CSV_MODE>(mode);
    node.SetCsvMode(&param);
    corvel::RESULT r = node.Initialize(&property);
    if (r != rc::OK) return r;
    // Process gets an index relative to the range, so 0 means frame `first` of the clip. The first
    // failing frame stops the loop, but Finalize still runs and the frame's error is what the
    // caller gets.
    for (std::uint64_t i = 0; i < count; ++i) {
      const corvel::RESULT fr = node.Process(&i);
      if (results != nullptr) results->push_back(fr);
      if (fr != rc::OK) {
        r = fr;
        break;
      }
    }
    node.Finalize();
    return r;
  }

  TempDir dir;
  fs::path clipFile;
  fs::path out;
  KitClip kit;
  testsupport::FakeClip clip;
  testsupport::FakeGraphProperty property;
};

const char* kLensHeaderMm =
    "Index\tTimecode\tCalibration\tFocus Distance(mm)\tAperture Value\tAperture Ring T Stop Integer\t"
    "Aperture Ring T Stop Fraction(+ n/10)\tCurrent Focal Length(mm)\tHyperfocal Distance(mm)\t"
    "Near Focus Distance(mm)\tFar Focus Distance(mm)\tHorizontal Field of View(deg)\t"
    "Entrance Pupil Position(mm)\tNormalised Zoom Value\tLens Serial Number\tCooke Protocol User Metadata\t"
    "Lens Attributes";

TEST_F(NodeMetaTest, LensTableInMillimetres) {
  kit.frames = 2;
  kit.data = [](int) { return testsupport::EncodeAncElement({CookeSet(LensData(), 3)}); };
  ASSERT_EQ(RunJob(0, 0, 2), rc::OK);
  const auto lines = Lines(ReadAll(out));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], kLensHeaderMm);
  // The closing tab belongs to the empty Lens Attributes cell, the last of the 17 columns.
  EXPECT_EQ(lines[1], "1\t01:00:00:00\t3\t1234.0\t2.56\t14.9\t3\t74\tinf\t64.0\t5.0\t6.6\t-68.0\t0.25\tSN1234567\tusr\t");
  EXPECT_EQ(lines[2].substr(0, 14), "2\t01:00:00:01\t");
}

TEST_F(NodeMetaTest, LensUnitOneWritesInchesAndShortLensDataLeavesZoomAndSerialEmpty) {
  kit.frames = 1;
  kit.data = [](int) { return testsupport::EncodeAncElement({CookeSet(LensData(27), 1)}); };
  ASSERT_EQ(RunJob(0, 0, 1), rc::OK);
  const auto lines = Lines(ReadAll(out));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Focus Distance(inch)\t"), std::string::npos);
  EXPECT_NE(lines[0].find("Entrance Pupil Position(inch)\t"), std::string::npos);
  EXPECT_EQ(lines[0].find("(mm)\tAperture"), std::string::npos);
  // With unit 1 the distances are read as tenths: 1234 becomes 123.4, 64 becomes 6.4 and -68
  // becomes -6.8. Aperture, focal length and field of view keep their values.
  EXPECT_EQ(lines[1], "1\t01:00:00:00\t1\t123.4\t2.56\t14.9\t3\t74\tinf\t6.4\t0.5\t6.6\t-6.8\t\t\tusr\t");
}

// A frame with no packets gives no row and uses up no index, so frame 3 follows frame 0 as row 2.
// Its packet lacks posture data, which leaves the two angle cells empty but keeps the row.
TEST_F(NodeMetaTest, SpiritLevelRowsSkipFramesWithoutPacketsAndCountOn) {
  kit.frames = 4;
  kit.data = [](int n) -> Bytes {
    if (n == 1) return {};                                  // no element bytes
    if (n == 2) return testsupport::EncodeAncElement({});   // no packets
    if (n == 3) return testsupport::EncodeAncElement({CookeSet(LensData(), 3)});  // no posture
    return testsupport::EncodeAncElement({PostureSet(-36000, 450)});
  };
  ASSERT_EQ(RunJob(1, 0, 4), rc::OK);
  const auto lines = Lines(ReadAll(out));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Index\tTimecode\tCamera Tilt Angle\tCamera Roll Angle");
  EXPECT_EQ(lines[1], "1\t01:00:00:00\t-1.00000\t0.01250");
  EXPECT_EQ(lines[2], "2\t01:00:00:03\t\t");
}

TEST_F(NodeMetaTest, HighFrameRateTimecodeAndDropFrameSeparator) {
  kit.frames = 2;
  kit.metadata->setEditRate(MXFRational{60000, 1001});
  kit.systemRecord = [](int n) {
    // At this rate the BCD frame number counts pairs, and bit 0x80 of the seconds byte picks the
    // second of the pair: 12 * 2 + 1 = 25. Bit 0x40 of the frame byte marks drop frame, which
    // turns the last separator into a dot, and 2 * 2 gives 04.
    return n == 0 ? Stamp(0x12, 0x80 | 0x05, 0x00, 0x10) : Stamp(0x40 | 0x02, 0x00, 0x00, 0x00);
  };
  kit.data = [](int) { return testsupport::EncodeAncElement({PostureSet(0, 0)}); };
  ASSERT_EQ(RunJob(1, 0, 2), rc::OK);
  const auto lines = Lines(ReadAll(out));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(0, 14), "1\t10:00:05:25\t");
  EXPECT_EQ(lines[2].substr(0, 14), "2\t00:00:00.04\t");
}

// The low digit of 0x0A is ten, so frame 0 has no valid time code. The job goes on with OK, and
// frame 1 takes index 1.
TEST_F(NodeMetaTest, BadTimecodeDigitDropsTheRow) {
  kit.frames = 2;
  kit.systemRecord = [](int n) { return n == 0 ? Stamp(0x0A, 0, 0, 0) : Stamp(1, 0, 0, 0); };
  kit.data = [](int) { return testsupport::EncodeAncElement({PostureSet(0, 0)}); };
  ASSERT_EQ(RunJob(1, 0, 2), rc::OK);
  const auto lines = Lines(ReadAll(out));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(0, 14), "1\t00:00:00:01\t");
}

TEST_F(NodeMetaTest, CharactersBeyondOneByteAndBreaksInsideValues) {
  kit.frames = 1;
  kit.data = [](int) {
    auto lens = LensUnitMetadata::create();
    lens->setLensAttributes("Zo\xC3\xA9m \xCE\xA9\tA\r\nB");  // é, Greek capital omega
    return testsupport::EncodeAncElement({lens});
  };
  ASSERT_EQ(RunJob(0, 0, 1), rc::OK);
  const std::string text = ReadAll(out);
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 2u);
  // The UTF-8 input comes out as one byte per character: é is E9 and omega, which has no such
  // byte, becomes "?". Tab, CR and LF each turn into one space, so a value cannot break the table
  // apart.
  EXPECT_EQ(lines[1], std::string("1\t01:00:00:00\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tZo\xE9m ? A  B"));
}

// The index restarts at 1 for the range, while time code and tilt come from clip frames 2 and 3.
TEST_F(NodeMetaTest, RangeStartsAtItsFirstFrame) {
  kit.frames = 4;
  kit.data = [](int n) { return testsupport::EncodeAncElement({PostureSet(n * 36000, 0)}); };
  ASSERT_EQ(RunJob(1, 2, 2), rc::OK);
  const auto lines = Lines(ReadAll(out));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "1\t01:00:00:02\t2.00000\t0.00000");
  EXPECT_EQ(lines[2], "2\t01:00:00:03\t3.00000\t0.00000");
}

TEST_F(NodeMetaTest, OutputNamingTheClipFails) {
  kit.frames = 1;
  testsupport::WriteKitMxf(clipFile, kit);
  // The bytes are compared after the job to show that the refusal comes before the clip is opened
  // for writing.
  const auto before = ReadAll(clipFile);
  out = clipFile;
  LogCapture log(2);
  EXPECT_EQ(RunJob(1, 0, 1), rc::FAIL);
  EXPECT_TRUE(log.Has("<CNodeMeta::Initialize> <Cannot overwrite input file>"));
  EXPECT_EQ(ReadAll(clipFile), before);
}

TEST_F(NodeMetaTest, NoClipFails) {
  CNodeMeta node;
  node.SetOutputPath(out.wstring());
  LogCapture log(2);
  EXPECT_EQ(node.Initialize(&property), rc::FAIL);
  EXPECT_TRUE(log.Has("<CNodeMeta::Initialize> <Cannot get Clip>"));
}

TEST_F(NodeMetaTest, OutputThatCannotBeOpenedFailsInitializeInEveryMode) {
  kit.frames = 1;
  // The folder "missing" is not created, so no file can be opened inside it.
  out = dir / "missing" / "x.csv";
  for (std::uint32_t mode : {0u, 1u, 2u}) {
    SCOPED_TRACE(mode);
    fs::remove(clipFile);
    EXPECT_EQ(RunJob(mode, 0, 1), rc::FAIL);
  }
}

TEST_F(NodeMetaTest, CancelledJobLeavesNothingUnderTheOutputName) {
  kit.frames = 3;
  kit.data = [](int) { return testsupport::EncodeAncElement({PostureSet(0, 0)}); };
  testsupport::WriteKitMxf(clipFile, kit);
  clip.path = clipFile.wstring();
  property.clip = &clip;
  // Three frames are announced but one is processed, so Finalize sees an incomplete job and must
  // discard what was written.
  property.frameCount = 3;
  {
    CNodeMeta node;
    node.SetOutputPath(out.wstring());
    ASSERT_EQ(node.Initialize(&property), rc::OK);
    std::uint64_t f = 0;
    ASSERT_EQ(node.Process(&f), rc::OK);
    node.Finalize();  // the job ends after one frame
  }
  std::vector<fs::path> left;
  // The whole folder is listed, not just the output name, so a leftover temporary file would fail
  // the test too. The node is already destroyed at this point.
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<fs::path>{"A001C002.MXF"});
}

// An empty holder quietly ends on mode 1. A holder of another type or a value outside the known
// modes also ends on 1 but is logged, so even std::uint32_t 0 does not select the lens table.
TEST(NodeMetaModeTest, ParameterHolders) {
  struct Case {
    boost::any holder;
    std::uint32_t mode;
    bool logged;
  };
  const Case cases[] = {
      {boost::any(), 1, false},
      {boost::any(corvel::ITranscoder::CSV_MODE_LENS), 0, false},
      {boost::any(corvel::ITranscoder::CSV_MODE_ALL), 2, false},
      {boost::any(std::uint32_t{0}), 1, true},  // another type
      {boost::any(corvel::ParamTrim{}), 1, true},
      {boost::any(static_cast<corvel::ITranscoder::CSV_MODE>(7)), 1, true},
  };
  for (const Case& c : cases) {
    CNodeMeta node;
    LogCapture log(2);
    EXPECT_NO_THROW(node.SetCsvMode(&c.holder));
    EXPECT_EQ(node.Mode(), c.mode);
    EXPECT_EQ(log.Has("<CNodeMeta::SetCsvMode> <Invalid parameter>"), c.logged);
  }
}

TEST(CsvCellTest, Conversions) {
  // U+00FF is the last character that fits one byte, and U+0100 is the first that becomes "?". The
  // UTF-8 cell keeps both kinds and replaces just the separators.
  EXPECT_EQ(Latin1Cell(L"a\tb\rc\nd\u00FF\u0100"), "a b c d\xFF?");
  EXPECT_EQ(Utf8Cell(L"a\tb\u00E9\u0100"), "a b\xC3\xA9\xC4\x80");
}

// ---- all metadata

TEST_F(NodeMetaTest, AllMetadataOfACameraRawClip) {
  kit = testsupport::K90Clip(3, 0, 100, 7);
  ASSERT_EQ(RunJob(2, 0, 3), rc::OK);
  const auto lines = Lines(ReadAll(out));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].substr(0, 15), "Index\tTimecode\t");
  EXPECT_GT(Tabs(lines[0]), 3u);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(Tabs(lines[i]), Tabs(lines[0])) << lines[i];
    EXPECT_EQ(lines[i].substr(0, 2), std::to_string(i) + "\t");
  }
  // Offset 2 skips the index and its tab, which works because the indexes here have a single
  // digit.
  EXPECT_EQ(lines[1].substr(2, 12), "00:00:04:04\t");
  EXPECT_EQ(lines[3].substr(2, 12), "00:00:04:06\t");
}

TEST_F(NodeMetaTest, AllMetadataWithAnUnreadableFirstFrameStillWritesTheHeader) {
  kit = testsupport::K90Clip(3, 0, 100, 7);
  const auto positions = testsupport::WriteKitMxf(clipFile, kit);
  ASSERT_EQ(positions.size(), 3u);
  {
    // Frame 1's first packet claims more bytes than the file holds.
    std::fstream f(clipFile, std::ios::in | std::ios::out | std::ios::binary);
    // The 16 bytes skipped are the packet's key, so the write lands on its length field. 0x88
    // announces eight length bytes, and the value they hold is far beyond the end of the file. The
    // enclosing block closes the stream, so the damage is on disk before the node reads it.
    f.seekp(static_cast<std::streamoff>(positions[1] + 16));
    const char huge[9] = {'\x88', '\x7F', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\xFF'};
    f.write(huge, sizeof huge);
  }
  ASSERT_EQ(RunJob(2, 1, 2), rc::OK);
  const auto lines = Lines(ReadAll(out));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 15), "Index\tTimecode\t");
  // The unreadable frame gives no row but still uses up index 1, unlike the skipped frames of the
  // spirit-level table.
  EXPECT_EQ(lines[1].substr(0, 14), "2\t00:00:04:06\t");
  EXPECT_EQ(Tabs(lines[1]), Tabs(lines[0]));
}

// Such a clip is not an error: the frames return OK and the output is created, but not even a
// header is written.
TEST_F(NodeMetaTest, AllMetadataOfAClipWithoutNrtReaderGivesAnEmptyFile) {
  kit.frames = 2;
  ASSERT_EQ(RunJob(2, 0, 2), rc::OK);
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(ReadAll(out), "");
}

// ---- a full file system

TEST_F(NodeMetaTest, FullFileSystemFailsTheFrameAndLeavesNothing) {
  const fs::path small = dir / "small";
  fs::create_directory(small);
  // Mounting needs privileges that a test run may lack, so a refusal skips the test instead of
  // failing it.
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") != 0) GTEST_SKIP() << "mounting refused";
  struct Unmount {
    fs::path p;
    // The lazy unmount works even while a file is still open there. It runs when the test body
    // ends, before the fixture's dir member is destroyed.
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{small};
  kit.frames = 400;
  kit.data = [](int) { return testsupport::EncodeAncElement({CookeSet(LensData(), 3)}); };
  // Just the output goes to the 16 KiB file system. The clip stays in dir and takes none of that
  // space.
  out = small / "lens.csv";
  std::vector<corvel::RESULT> results;
  LogCapture log(2);
  EXPECT_EQ(RunJob(0, 0, 400, &results), rc::WRITE_FAILED);
  // RunJob stops at the first failure, so fewer than 400 results show that the error surfaced in a
  // frame while the job was running.
  EXPECT_LT(results.size(), 400u);
  EXPECT_TRUE(log.Has("<CNodeMeta::Process> <Failed to write file>"));
  EXPECT_TRUE(fs::is_empty(small));
}

}  // namespace
