/*
 * Checks the metadata model built from an image sequence and its companion WAV files. The tests
 * make DPX, OpenEXR or TIFF frames with command-line tools or the OpenEXR library, call
 * ReadFromSequence on one of them, and look at the clip block, the attributes and the display
 * rows. Where possible the expected values come from an independent reader such as oiiotool,
 * exrheader, tiffinfo or soxi. Block 0 holds what the sequence gave. Block 1 stands for a sidecar,
 * and one test fills it by hand.
 */
#include "SeqTestSupport.h"
#include "TestSupport.h"
#include "sequence/SeqNrtMeta.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfRationalAttribute.h>
#include <OpenEXR/ImfTimeCodeAttribute.h>
#include <gtest/gtest.h>
#include <half.h>

#include <algorithm>
#include <optional>

#include <map>
#include <sstream>

using namespace seq_test;
using corvel::CLIP_INFO;

// Reaches the blocks of a model, as the sidecar reader would fill block 1.
class CSeqNrtMetaTestAccess {
 public:
  static CLIP_INFO& Block(CSeqNrtMeta& meta, int i) { return meta.m_clipInfo[i]; }
  static std::int32_t CameraKind(const CSeqNrtMeta& meta) { return meta.m_cameraKind; }
};

namespace {

using Access = CSeqNrtMetaTestAccess;

// Each wide character is cut down to one char, which is right for ASCII text only, such as the
// captions and values compared here.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// A 10-bit big-endian DPX frame; a time-code word, when given, is written
// into the header's time-code field (offset 1920) as it stands.
void MakeDpx(const fs::path& out, int width, int height, const std::string& rate, std::optional<std::uint32_t> tc) {
  std::string args = "--pattern constant:color=0.5,0.25,0.125 " + std::to_string(width) + "x" + std::to_string(height) +
                     " 3 -d uint10 --attrib oiio:Endian big";
  if (!rate.empty()) args += " --attrib:type=float dpx:FrameRate " + rate;
  if (tc) args += " --attrib:type=timecode smpte:TimeCode 00:00:00:00";
  // An ASSERT in a helper returns from the helper alone. The test is marked failed but goes on
  // with the file missing.
  ASSERT_TRUE(Tool("oiiotool", args + " -o " + Q(out)));
  if (tc) {
    Bytes b = ReadBytes(out);
    // Patching the word into the finished file keeps its flag bits. The text form hh:mm:ss:ff
    // could not express a word like 0x01008012.
    PutU32(b, 1920, *tc, true);
    WriteBytes(out, b);
  }
}

// emplace keeps the first row of a caption and ignores later ones with the same caption. Looking
// up an absent caption with [] gives an empty string, so a comparison with "" does not prove that
// the row exists.
std::map<std::string, std::string> Rows(const DisplayMetaList& list) {
  std::map<std::string, std::string> out;
  for (const auto& row : list) out.emplace(Narrow(row.caption), Narrow(row.value));
  return out;
}

DisplayMetaList List(CSeqNrtMeta& meta, int kind = 0) {
  DisplayMetaList list;
  EXPECT_EQ(meta.GetDisplayMeta(kind, &list), 0);
  return list;
}

// Different attributes can end up with the same readable name, so this collects all their values
// in the model's order. Attribute below returns just the first.
std::vector<std::string> AttributeValues(const CSeqNrtMeta& meta, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& [n, v] : meta.GetAttributes()) {
    if (n == name) out.push_back(v);
  }
  return out;
}

// The marker for a missing name keeps it apart from an attribute whose value is empty.
std::string Attribute(const CSeqNrtMeta& meta, const std::string& name) {
  for (const auto& [n, v] : meta.GetAttributes()) {
    if (n == name) return v;
  }
  return "<absent>";
}

// A half-float RGB OpenEXR file with a rate and a time-code word as given.
void WriteExr(const fs::path& out, int width, int height, const Imf::Rational& rate, std::uint32_t word) {
  Imf::Header header(width, height);
  header.channels().insert("R", Imf::Channel(Imf::HALF));
  header.channels().insert("G", Imf::Channel(Imf::HALF));
  header.channels().insert("B", Imf::Channel(Imf::HALF));
  header.insert("framesPerSecond", Imf::RationalAttribute(rate));
  header.insert("timeCode", Imf::TimeCodeAttribute(Imf::TimeCode(word, 0)));
  std::vector<half> pixels(static_cast<std::size_t>(width) * height, half(0.5f));
  Imf::FrameBuffer frame;
  // All three channels point at the same pixel buffer, so one array of 0.5 values gives a grey
  // picture. The strides are one half per pixel and width halves per line.
  for (const char* c : {"R", "G", "B"}) {
    frame.insert(c, Imf::Slice(Imf::HALF, reinterpret_cast<char*>(pixels.data()), sizeof(half),
                               sizeof(half) * static_cast<std::size_t>(width)));
  }
  Imf::OutputFile file(out.string().c_str(), header);
  // The frame buffer holds only pointers, so the pixels must stay alive until writePixels has
  // returned.
  file.setFrameBuffer(frame);
  file.writePixels(height);
}

// One missing tool skips every test of this suite, even a test that does not use that tool.
class SeqMetaFiles : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"oiiotool", "exrheader", "sox", "soxi", "tiffset", "tiffinfo"}) {
      if (!testsupport::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    }
  }
  testsupport::TempDir dir_;
};

}  // namespace

// The first letter becomes a capital, and a space goes before a capital that follows a small
// letter or a digit: "x2Y" becomes "X2 Y". A run of capitals stays together, so "ABCdef" does not
// change, and a space that is already there is not doubled.
TEST(SeqNrtMeta, ReadableAttributeNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"framesPerSecond", "Frames Per Second"}, {"FrameRate", "Frame Rate"},
      {"ColorSpace", "Color Space"},            {"capDate", "Cap Date"},
      {"screenWindowWidth", "Screen Window Width"}, {"ABCdef", "ABCdef"},
      {"x2Y", "X2 Y"},                           {"already Spaced", "Already Spaced"},
      {"", ""},                                  {"a", "A"},
      {"9Lives", "9 Lives"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CSeqNrtMeta::FormatAttributeName(in), out) << in;
}

TEST(SeqNrtMeta, NewModelIsEmptyAndRefusesBadArguments) {
  CSeqNrtMeta meta;
  EXPECT_EQ(meta.GetFrameCount(), 0);
  EXPECT_EQ(meta.GetEditRate(), (MXFRational{0, 0}));
  EXPECT_FALSE(meta.IsSupportedSize());
  DisplayMetaList list{{L"kept", L"row"}};
  // A null list is reported as a bad argument. A model that has read nothing fails for each kind
  // tried and leaves the caller's rows as they were.
  EXPECT_EQ(meta.GetDisplayMeta(0, nullptr), corvel::rc::INVALID_ARG);
  EXPECT_EQ(meta.GetDisplayMeta(0, &list), corvel::rc::FAIL);
  EXPECT_EQ(meta.GetDisplayMeta(2, &list), corvel::rc::FAIL);
  EXPECT_EQ(list.size(), 1u);
}

TEST_F(SeqMetaFiles, MissingOrUnreadableSequenceLeavesTheModelUntouched) {
  CSeqNrtMeta missing;
  // ReadFromSequence returns 0 even when no frame exists, so a caller must look at bValid or the
  // frame count to see whether anything was read.
  EXPECT_EQ(missing.ReadFromSequence((dir_ / "none_0001.dpx").wstring(), 20, false), 0);
  EXPECT_FALSE(Access::Block(missing, 0).bValid);
  EXPECT_EQ(Access::CameraKind(missing), 0);

  // This file is found by the scan but cannot be opened as an image. The frame count must stay 0
  // as well, so a failed read leaves no partial result.
  WriteBytes(dir_ / "junk_0001.dpx", Bytes(3000, 0x33));
  CSeqNrtMeta junk;
  EXPECT_EQ(junk.ReadFromSequence((dir_ / "junk_0001.dpx").wstring(), 20, false), 0);
  EXPECT_FALSE(Access::Block(junk, 0).bValid);
  EXPECT_EQ(junk.GetFrameCount(), 0);
}

TEST_F(SeqMetaFiles, DpxRateAndTimeCodeCountBackToTheFirstFrame) {
  const fs::path frame = dir_ / "frame.dpx";
  MakeDpx(frame, 16, 8, "23.976", 0x01000000u);
  // Frames 1001 to 1100 are 100 copies with the same time code, so the end can only come from
  // counting and not from the last file.
  CopyFrames(frame, dir_.path(), "A001_C002_", 4, 1001, 1100, ".dpx");
  // The independent reader sees the same attributes.
  const std::string info = Shell("oiiotool --info -v " + Q(dir_ / "A001_C002_1001.dpx")).second;
  ASSERT_NE(info.find("dpx:FrameRate: 23.976"), std::string::npos) << info;
  ASSERT_NE(info.find("smpte:TimeCode: 01:00:00:00"), std::string::npos) << info;

  CSeqNrtMeta meta;
  ASSERT_EQ(meta.ReadFromSequence((dir_ / "A001_C002_1001.dpx").wstring(), 20, false), 0);
  const CLIP_INFO& b = Access::Block(meta, 0);
  ASSERT_TRUE(b.bValid);
  EXPECT_EQ(Access::CameraKind(meta), 20);
  EXPECT_EQ(b.formatFps, L"23.98p");
  // The decimal 23.976 in the header must become the exact fraction 24000/1001.
  EXPECT_EQ(meta.GetEditRate(), (MXFRational{24000, 1001}));
  EXPECT_EQ(b.ltcStart.GetFrameMode(), corvel::FRAMEMODE_23_976);
  EXPECT_EQ(b.tcFps, 24);
  EXPECT_FALSE(b.halfStep);
  EXPECT_EQ(meta.GetFrameCount(), 100);
  EXPECT_EQ(meta.GetFirstNumber(), 1001);
  EXPECT_EQ(meta.GetLastNumber(), 1100);
  EXPECT_EQ(meta.GetFrameDigits(), 4);
  EXPECT_EQ(meta.GetBaseName(), L"A001_C002_");
  EXPECT_EQ(meta.GetSequenceName(), L"A001_C002_[1001-1100].dpx");
  EXPECT_EQ(b.displayName, L"A001_C002_[1001-1100].dpx");
  EXPECT_EQ(meta.GetFirstFramePath(), (dir_ / "A001_C002_1001.dpx").wstring());
  EXPECT_EQ(b.videoCodecName, L"DPX");
  EXPECT_EQ(b.videoRecPort, L"OTHERS");
  EXPECT_EQ(b.videoCodecProfile, L"UINT");

  // At a base of 24 the 100 frames are 4 seconds and 4 frames. The end names the last frame, not
  // the one after it: 99 frames past the start, which is 4 seconds and 3 frames.
  auto rows = Rows(List(meta));
  EXPECT_EQ(rows["Start"], "01:00:00:00");
  EXPECT_EQ(rows["End"], "01:00:04:03");
  EXPECT_EQ(rows["Duration"], "00:00:04:04");
  EXPECT_EQ(rows["Drop Frame"], "NDF");
  EXPECT_EQ(rows["Format FPS"], "23.98p");
  EXPECT_EQ(rows["Depth"], "10bit");
  EXPECT_EQ(rows["Frame Rate"], "23.976");
  EXPECT_EQ(rows["Time Code"], "01:00:00:00/0x00000000");

  // Read through a later frame, the sequence is the same: its first frame's
  // time code starts it.
  CSeqNrtMeta later;
  later.ReadFromSequence((dir_ / "A001_C002_1050.dpx").wstring(), 20, false);
  EXPECT_EQ(Rows(List(later))["Start"], "01:00:00:00");
  EXPECT_EQ(Rows(List(later))["End"], "01:00:04:03");
}

TEST_F(SeqMetaFiles, RateAndTimeCodeRules) {
  struct Case {
    const char* what;
    std::string rate;
    std::optional<std::uint32_t> word;
    std::int32_t codec;  // 20, or 22 for an OpenEXR frame
    // Whether a DPX time code at a high rate is read in the 12M way, where the frame field counts
    // pairs of frames. The OpenEXR case passes false and is read that way nevertheless.
    bool use12M;
    const wchar_t* fps;
    MXFRational editRate;
    std::uint32_t mode;
    const char* start;
    // The time-code base, which is half the frame rate for the 47.95, 50, 59.94 and 60 fps cases.
    int tcBase;
  };
  // In 0x01008012 the frame digits are 12 and the bit 0x8000 marks the second frame of a pair:
  // read the 12M way this is 12 * 2 + 1 = 25, otherwise it stays 12. In 0x01000052 the bit 0x40
  // means drop frame, so the digits are 12 and double to 24. Without 12M at 59.94 the same byte is
  // taken as frame 52 with no drop. In the start text a dot before the seconds marks drop frame.
  const Case cases[] = {
      {"59.94 DPX without 12M keeps the word", "59.94", 0x01008012u, 20, false, L"59.94p", {60000, 1001}, 60,
       "01:00:00:12", 30},
      {"59.94 DPX with 12M doubles the frame field", "59.94", 0x01008012u, 20, true, L"59.94p", {60000, 1001}, 60,
       "01:00:00:25", 30},
      {"59.94 with 12M and the drop bit", "59.94", 0x01000052u, 20, true, L"59.94p", {60000, 1001}, 0x8000003C,
       "01:00.00:24", 30},
      {"59.94 DPX without 12M ignores the drop bit", "59.94", 0x01000052u, 20, false, L"59.94p", {60000, 1001}, 60,
       "01:00:00:52", 30},
      {"29.97 with the drop bit", "29.97", 0x01000042u, 20, false, L"29.97p", {30000, 1001}, 0x8000001E,
       "01:00.00:02", 30},
      {"30 with the drop bit", "30", 0x01000042u, 20, false, L"30p", {30000, 1000}, 0xC000001E, "01:00.00:02", 30},
      {"48 maps to 24p", "48", 0x01000005u, 20, false, L"24p", {24000, 1000}, 0x40000018, "01:00:00:05", 24},
      {"47.952", "47.952", 0x01000005u, 20, false, L"47.95p", {48000, 1001}, 48, "01:00:00:05", 24},
      {"50", "50", 0x01000010u, 20, false, L"50p", {50000, 1000}, 0x40000032, "01:00:00:10", 25},
      {"60", "60", std::nullopt, 20, false, L"60p", {60000, 1000}, 0x4000003C, "00:00:00:00", 30},
      {"25", "25", 0x10203004u, 20, false, L"25p", {25000, 1000}, 0x40000019, "10:20:30:04", 25},
      {"no rate: 24p", "", 0x01000000u, 20, false, L"24p", {24000, 1000}, 0x40000018, "01:00:00:00", 24},
      {"OpenEXR at 59.94 always reads 12M", "60000/1001", 0x01008012u, 22, false, L"59.94p", {60000, 1001}, 60,
       "01:00:00:25", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    fs::path file;
    if (c.codec == 20) {
      file = dir / "r_0001.dpx";
      MakeDpx(file, 16, 8, c.rate, c.word);
    } else {
      file = dir / "r_0001.exr";
      // The rate is given here as a fraction, and the case's rate text is not used for OpenEXR.
      // The word must be present, as it is dereferenced unchecked.
      WriteExr(file, 16, 8, Imf::Rational(60000, 1001), *c.word);
      const std::string header = Shell("exrheader " + Q(file)).second;
      // exrheader shows the stored digits, 12, which proves that the 25 expected below comes from
      // the doubling and not from the file.
      ASSERT_NE(header.find("time 01:00:00:12"), std::string::npos) << header;
      ASSERT_NE(header.find("framesPerSecond (type rational): 60000/1001"), std::string::npos) << header;
    }
    CSeqNrtMeta meta;
    meta.ReadFromSequence(file.wstring(), c.codec, c.use12M);
    const CLIP_INFO& b = Access::Block(meta, 0);
    ASSERT_TRUE(b.bValid);
    EXPECT_EQ(b.formatFps, c.fps);
    EXPECT_EQ(meta.GetEditRate(), c.editRate);
    EXPECT_EQ(static_cast<std::uint32_t>(b.ltcStart.GetFrameMode()), c.mode);
    // The start and the duration must carry the same frame mode, or adding them to find the end
    // would mix two ways of counting.
    EXPECT_EQ(static_cast<std::uint32_t>(b.duration.GetFrameMode()), c.mode);
    EXPECT_EQ(Rows(List(meta))["Start"], c.start);
    EXPECT_EQ(b.tcFps, c.tcBase);
    // The integer division turns 48000/1001 into 47, so 47.95 fps is the lowest rate here with the
    // half step. The file marked 48 is read as 24p and has none.
    EXPECT_EQ(b.halfStep, c.editRate.numerator / c.editRate.denominator >= 47);
  }
}

// The sequence's first frame gives the attributes and the start, whichever
// of its files the caller names (the adder names the first one the folder
// listing returns); an end past midnight wraps into the next day.
TEST_F(SeqMetaFiles, StartComesFromTheFirstFrameWhicheverFileIsNamed) {
  const fs::path frame = dir_ / "frame.dpx";
  MakeDpx(frame, 16, 8, "24", 0x23595920u);  // 23:59:59:20
  CopyFrames(frame, dir_.path(), "s_", 2, 0, 10, ".dpx");
  // The later frames carry other time codes, as a recording would.
  Bytes later = ReadBytes(dir_ / "s_10.dpx");
  // Frame 10 now carries 00:00:00:06. If the start were taken from the named file, the last round
  // of the loop would show that instead of 23:59:59:20.
  PutU32(later, 1920, 0x00000006u, true);
  WriteBytes(dir_ / "s_10.dpx", later);
  for (const char* name : {"s_00.dpx", "s_04.dpx", "s_10.dpx"}) {
    SCOPED_TRACE(name);
    CSeqNrtMeta meta;
    meta.ReadFromSequence((dir_ / name).wstring(), 20, false);
    const CLIP_INFO& b = Access::Block(meta, 0);
    ASSERT_TRUE(b.bValid);
    auto rows = Rows(List(meta));
    EXPECT_EQ(rows["Start"], "23:59:59:20");
    // Eleven frames from 23:59:59:20 at 24 fps: frames 20 to 23 end the day, and the other seven
    // run from 00:00:00:00 to 00:00:00:06.
    EXPECT_EQ(rows["End"], "00:00:00:06");
    EXPECT_EQ(rows["Duration"], "00:00:00:11");
    EXPECT_EQ(AttributeValues(meta, "Time Code").front(), "23:59:59:20/0x00000000");
  }

  // Without a time code every sequence starts at 00:00:00:00.
  testsupport::TempDir other;
  MakeDpx(other / "n.dpx", 16, 8, "25", std::nullopt);
  // The four copies 7 to 10 end at frame 3 when counting from zero. The source "n.dpx" has no
  // number and so does not belong to the sequence.
  CopyFrames(other / "n.dpx", other.path(), "n_", 3, 7, 10, ".dpx");
  CSeqNrtMeta untimed;
  untimed.ReadFromSequence((other / "n_009.dpx").wstring(), 20, false);
  EXPECT_EQ(Rows(List(untimed))["Start"], "00:00:00:00");
  EXPECT_EQ(Rows(List(untimed))["End"], "00:00:00:03");
}

// The "Time Code" row shows the time-address digits without the flag bits
// beside them, as an independent reader of the file shows them.
TEST_F(SeqMetaFiles, TimeCodeRowsAgreeWithOiiotool) {
  struct Case {
    const char* what;
    const char* rate;
    std::uint32_t word;
    char separator;
  };
  // Flag bits share bytes with the digits and must not show: the frame byte 0x84 still means 04,
  // and 0x92D9B004 reads as 12:59:30:04.
  const Case cases[] = {
      {"29.97 drop frame 00:10:00;02", "29.97", 0x00100042u, '.'},
      {"59.94 drop frame 00:01:00;04", "59.94", 0x00010044u, '.'},
      {"59.94 drop frame, field flag", "59.94", 0x01008045u, '.'},
      {"25 with the colour-frame flag", "25", 0x10203084u, ':'},
      {"25 with the group flags", "25", 0x92D9B004u, ':'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const fs::path file = dir / "t_0001.dpx";
    MakeDpx(file, 16, 8, c.rate, c.word);
    const std::string info = Shell("oiiotool --info -v " + Q(file)).second;
    const std::string key = "smpte:TimeCode: ";
    const std::size_t at = info.find(key);
    ASSERT_NE(at, std::string::npos) << info;
    const std::string theirs = info.substr(at + key.size(), 11);  // hh:mm:ss:ff
    CSeqNrtMeta meta;
    meta.ReadFromSequence(file.wstring(), 20, false);
    const std::string ours = AttributeValues(meta, "Time Code").front();
    // Takes oiiotool's digits but sets the separator before the frames itself, since the model
    // writes a dot there for drop frame. The Start row differs and has its dot before the seconds.
    EXPECT_EQ(ours, theirs.substr(0, 8) + c.separator + theirs.substr(9, 2) + "/0x00000000") << info;
  }
}

// The smallest supported size is 320 by 240, and 5760 is the largest height. Each limit is tried
// on both sides, or one step below it for the minimum. A height of 1088 is displayed as 1080,
// while GetFileHeight keeps the 1088 lines the file really has.
TEST_F(SeqMetaFiles, SizeLimits) {
  struct Case {
    int width;
    int height;
    bool supported;
    const char* resolution;
  };
  const Case cases[] = {
      {320, 240, true, "320x240"},   {319, 240, false, "319x240"},   {320, 239, false, "320x239"},
      {320, 5760, true, "320x5760"}, {320, 5761, false, "320x5761"}, {1920, 1088, true, "1920x1080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    testsupport::TempDir dir;
    ASSERT_TRUE(Tool("oiiotool", "--pattern constant:color=0.1,0.2,0.3 " + std::to_string(c.width) + "x" +
                                     std::to_string(c.height) + " 3 -d uint8 -o " + Q(dir / "z_0001.tif")));
    CSeqNrtMeta meta;
    meta.ReadFromSequence((dir / "z_0001.tif").wstring(), 21, false);
    EXPECT_EQ(meta.IsSupportedSize(), c.supported);
    EXPECT_EQ(Rows(List(meta))["Resolution"], c.resolution);
    EXPECT_EQ(meta.GetFileHeight(), c.height);
  }
}

// A luma-chroma file is still read, so its block is valid, but without a video format its size is
// not supported either, although 320x240 would pass.
TEST_F(SeqMetaFiles, LumaChromaOpenExrIsNotVideo) {
  ASSERT_TRUE(Tool("oiiotool", "--pattern constant:color=0.5,0.1,0.1 320x240 3 --chnames Y,RY,BY -d half -o " +
                                   Q(dir_ / "yc_0001.exr")));
  CSeqNrtMeta meta;
  meta.ReadFromSequence((dir_ / "yc_0001.exr").wstring(), 22, false);
  ASSERT_TRUE(Access::Block(meta, 0).bValid);
  EXPECT_FALSE(Access::Block(meta, 0).videoFormatPresent);
  EXPECT_EQ(Access::Block(meta, 0).videoCodecProfile, L"UINT");
  EXPECT_FALSE(meta.IsSupportedSize());
  const DisplayMetaList list = List(meta);
  const std::vector<std::wstring> video = {L"Video Codec", L"Resolution",  L"Src Resolution", L"Aspect Ratio",
                                           L"Format FPS",  L"Capture FPS", L"Pixel Aspect",   L"Flip"};
  ASSERT_GE(list.size(), 21u);
  for (std::size_t i = 0; i < video.size(); ++i) {
    // The eight video rows follow the first eight rows about dates, UMID and time. They are listed
    // with empty values instead of being left out. "Src Resolution" appears among them here, which
    // moves "Depth" to index 20.
    EXPECT_EQ(list[8 + i].caption, video[i]);
    EXPECT_EQ(list[8 + i].value, L"");
  }
  EXPECT_EQ(list[20].caption, L"Depth");
  EXPECT_EQ(list[20].value, L"16bit Half Float");
}

TEST_F(SeqMetaFiles, OpenExrHeaderRowsAgreeWithExrheaderAndAreListedOnce) {
  const fs::path file = dir_ / "E_0001.exr";
  ASSERT_TRUE(Tool("oiiotool", "--pattern constant:color=0.5,0.25,0.125 320x240 3 -d float --attrib:type=rational "
                               "framesPerSecond 30000/1001 -o " + Q(file)));
  CSeqNrtMeta meta;
  meta.ReadFromSequence(file.wstring(), 22, false);
  ASSERT_TRUE(meta.IsSupportedSize());
  EXPECT_EQ(Access::Block(meta, 0).formatFps, L"29.97p");
  EXPECT_EQ(Access::Block(meta, 0).videoCodecProfile, L"FLOAT");
  EXPECT_EQ(Access::Block(meta, 0).videoCodecName, L"OpenEXR");

  // Every readable name appears once, whatever its letter case.
  std::map<std::string, int> seen;
  for (const auto& [name, value] : meta.GetAttributes()) {
    std::string lower = name;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The count must be 1 at each step, so the second use of a name fails at once and prints that
    // name.
    EXPECT_EQ(++seen[lower], 1) << name;
  }
  EXPECT_EQ(Attribute(meta, "Color Space"), "Linear");  // oiio:ColorSpace
  // OpenImageIO reports the rate as a rational: its type name, and the
  // OpenEXR header's row of the same name is not repeated.
  EXPECT_EQ(Attribute(meta, "Frames Per Second"), "[ rational2i ]");
  EXPECT_EQ(Attribute(meta, "Channels"),
            "B 32-bit floating-point sampling 1x1/G 32-bit floating-point sampling 1x1/R 32-bit floating-point sampling 1x1");

  // exrheader prints "name (type T): value"; compare the rows both show the same way.
  const std::string header = Shell("exrheader " + Q(file)).second;
  // Looks for the name at the start of a line and followed by its type, so a longer name that ends
  // the same way is not taken. The value runs from after "): " to the end of the line.
  auto exr = [&](const std::string& name) {
    const std::size_t at = header.find("\n" + name + " (type ");
    if (at == std::string::npos) return std::string("<absent>");
    const std::size_t value = header.find("): ", at);
    const std::size_t end = header.find('\n', value);
    return header.substr(value + 3, end - value - 3);
  };
  // The two sides put blanks in different places within a window, so only the other characters are
  // compared.
  auto noSpaces = [](std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
  };
  EXPECT_EQ(noSpaces(Attribute(meta, "Data Window")), noSpaces(exr("dataWindow")));
  EXPECT_EQ(noSpaces(Attribute(meta, "Display Window")), noSpaces(exr("displayWindow")));
  EXPECT_EQ(Attribute(meta, "Line Order"), exr("lineOrder"));
  // exrheader puts text values in quotes and the model does not, so they are added here.
  EXPECT_EQ("\"" + Attribute(meta, "Cap Date") + "\"", exr("capDate"));
  EXPECT_EQ(exr("framesPerSecond"), "30000/1001 (29.97)");

  auto rows = Rows(List(meta));
  EXPECT_EQ(rows["Depth"], "32bit Float");
  // There is no WAV file beside this frame. An empty value is also what the lookup gives for a row
  // that is absent.
  EXPECT_EQ(rows["Number of Audio Channels"], "");
  EXPECT_EQ(rows["Audio Codec"], "");
  EXPECT_EQ(rows["Data Window"], "(0 0)-(319 239)");
}

TEST_F(SeqMetaFiles, DpxAttributesAgreeWithOiiotool) {
  const fs::path file = dir_ / "D_0001.dpx";
  MakeDpx(file, 320, 240, "25", 0x01020304u);
  CSeqNrtMeta meta;
  meta.ReadFromSequence(file.wstring(), 20, false);
  ASSERT_TRUE(meta.IsSupportedSize());

  const std::string info = Shell("oiiotool --info -v " + Q(file)).second;
  std::istringstream lines(info);
  std::string line;
  int compared = 0;
  // Accepts plain decimal numbers only: a digit must come first, or directly after a leading
  // minus. Other unquoted values, such as a time code, are passed over because the two programs
  // may print them differently.
  auto isNumber = [](const std::string& v) {
    return !v.empty() && v.find_first_not_of("-0123456789.e+") == std::string::npos && v.find_first_of("0123456789") == 0 + (v[0] == '-');
  };
  while (std::getline(lines, line)) {
    // "    [prefix:]name: value"
    if (line.rfind("    ", 0) != 0 || line.size() < 5 || line[4] == ' ') continue;
    const std::size_t sep = line.find(": ");
    if (sep == std::string::npos) continue;
    std::string full = line.substr(4, sep - 4);
    // Attribute names contain no blanks, so a label made of several words belongs to something
    // else in the report.
    if (full.find(' ') != std::string::npos) continue;
    const std::size_t colon = full.find(':');
    // Drops a prefix such as "dpx:" and then applies the model's own naming, so "dpx:FrameRate" is
    // looked up as "Frame Rate".
    const std::string name = CSeqNrtMeta::FormatAttributeName(colon == std::string::npos ? full : full.substr(colon + 1));
    std::string value = line.substr(sep + 2);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    } else if (!isNumber(value)) {
      continue;
    }
    const std::vector<std::string> ours = AttributeValues(meta, name);
    if (name == "Bits Per Sample" || ours.empty()) continue;  // not an extra attribute
    // Several attributes can share the readable name, so it is enough that one of the model's
    // values agrees.
    EXPECT_NE(std::find(ours.begin(), ours.end(), value), ours.end()) << name << " = " << value;
    ++compared;
  }
  // If oiiotool's output changed its layout, the loop might skip every line and pass. At least
  // eight real comparisons are therefore required.
  EXPECT_GE(compared, 8);
  // "dpx:TimeCode" (text) and "smpte:TimeCode" (time code) share a readable name.
  EXPECT_EQ(AttributeValues(meta, "Time Code"), (std::vector<std::string>{"01:02:03:04/0x00000000", "01:02:03:04"}));
  EXPECT_EQ(Attribute(meta, "Frame Rate"), "25");
  EXPECT_EQ(Rows(List(meta))["Start"], "01:02:03:04");
}

TEST_F(SeqMetaFiles, TiffWhitePointAndPrimaries) {
  const fs::path file = dir_ / "T_0001.tif";
  ASSERT_TRUE(Tool("oiiotool", "--pattern constant:color=0.5,0.25,0.125 320x240 3 -d uint16 -o " + Q(file)));
  // Tags 318 and 319 are the standard TIFF white point and primaries. They are set on the finished
  // file, and tiffinfo confirms the first before the model is asked.
  ASSERT_TRUE(Tool("tiffset", "-s 318 0.3127 0.329 " + Q(file)));
  ASSERT_TRUE(Tool("tiffset", "-s 319 0.64 0.33 0.3 0.6 0.15 0.06 " + Q(file)));
  const std::string tiffinfo = Shell("tiffinfo " + Q(file)).second;
  ASSERT_NE(tiffinfo.find("White Point: 0.3127-0.329"), std::string::npos) << tiffinfo;

  CSeqNrtMeta meta;
  meta.ReadFromSequence(file.wstring(), 21, false);
  // Values have four decimals, so 0.329 becomes 0.3290. The six primaries are written as three
  // pairs.
  EXPECT_EQ(Attribute(meta, "White Point"), "0.3127,0.3290");
  EXPECT_EQ(Attribute(meta, "Primary Chromaticities"), "0.6400,0.3300 0.3000,0.6000 0.1500,0.0600");
  auto rows = Rows(List(meta));
  EXPECT_EQ(rows["Video Codec"], "TIFF");
  // The file carries no rate, so the model falls back to 24p.
  EXPECT_EQ(rows["Format FPS"], "24p");
  EXPECT_EQ(rows["Depth"], "16bit");
  EXPECT_EQ(rows["White Point"], "0.3127,0.3290");

  // Without the tags there are no such rows.
  ASSERT_TRUE(Tool("oiiotool", "--pattern constant:color=0.5,0.25,0.125 320x240 3 -d uint8 -o " + Q(dir_ / "P_0001.tif")));
  CSeqNrtMeta plain;
  plain.ReadFromSequence((dir_ / "P_0001.tif").wstring(), 21, false);
  EXPECT_EQ(Attribute(plain, "White Point"), "<absent>");
  EXPECT_EQ(Rows(List(plain))["Depth"], "8bit");
}

TEST_F(SeqMetaFiles, CompanionWavFilesGiveTheAudioRows) {
  const fs::path frame = dir_ / "A001_C002_0001.dpx";
  MakeDpx(frame, 320, 240, "29.97", 0x01000000u);
  ASSERT_TRUE(Tool("sox", "-n -r 48000 -b 24 -c 3 -t wavpcm " + Q(dir_ / "A001_C002_01.wav") + " synth 0.2 sine 440"));
  ASSERT_TRUE(Tool("sox", "-n -r 48000 -b 16 -c 2 -t wavpcm " + Q(dir_ / "A001_C002_02.wav") + " synth 0.2 sine 440"));
  CSeqNrtMeta meta;
  meta.ReadFromSequence(frame.wstring(), 20, false);
  const CLIP_INFO& b = Access::Block(meta, 0);
  EXPECT_TRUE(b.audioFormatPresent);
  // The silent channel after the three-channel file keeps the stereo pair on an even channel, as
  // in the reader set: 3 + 1 + 2 = 6.
  EXPECT_EQ(b.numOfChannel, 6);  // 3, a silent channel, 2
  ASSERT_EQ(b.audioChannels.size(), 6u);
  EXPECT_EQ(b.audioChannels[3].bitDepth, 24);  // the silent channel
  EXPECT_EQ(b.audioChannels[4].bitDepth, 16);
  // The sequence audio describes the first WAV file alone, so it has 3 channels and not the 6 of
  // the whole set.
  EXPECT_EQ(meta.GetSequenceAudio().channelCount, 3);

  auto rows = Rows(List(meta));
  EXPECT_EQ(rows["Number of Audio Channels"], "6");
  EXPECT_EQ(rows["Audio Codec"], "LPCM");
  // soxi ends its output with a newline. The two digits of the depth are cut out here, and for the
  // rate below the newline is added to the model's value instead.
  EXPECT_EQ(rows["Audio Bit Depth"], Shell("soxi -b " + Q(dir_ / "A001_C002_01.wav")).second.substr(0, 2));
  EXPECT_EQ(rows["Audio Sampling Rate"] + "\n", Shell("soxi -r " + Q(dir_ / "A001_C002_01.wav")).second);
}

TEST_F(SeqMetaFiles, DisplayRowsAndTheirCaptions) {
  const fs::path frame = dir_ / "L_0001.dpx";
  MakeDpx(frame, 320, 240, "24", 0x01000000u);
  CSeqNrtMeta meta;
  meta.ReadFromSequence(frame.wstring(), 20, false);
  const DisplayMetaList list = List(meta);
  // The fixed rows come first and in this order, then one row for each attribute. There is no "Src
  // Resolution" row for this clip, so "Depth" is the twentieth and last of them.
  const std::vector<std::wstring> fixed = {
      L"Creation Date", L"Last Update", L"UMID", L"Start", L"End", L"Duration", L"Poster Frame", L"Drop Frame",
      L"Video Codec", L"Resolution", L"Aspect Ratio", L"Format FPS", L"Capture FPS", L"Pixel Aspect", L"Flip",
      L"Number of Audio Channels", L"Audio Codec", L"Audio Bit Depth", L"Audio Sampling Rate", L"Depth"};
  ASSERT_EQ(list.size(), fixed.size() + meta.GetAttributes().size());
  for (std::size_t i = 0; i < fixed.size(); ++i) EXPECT_EQ(list[i].caption, fixed[i]) << i;
  for (std::size_t i = 0; i < meta.GetAttributes().size(); ++i) {
    EXPECT_EQ(Narrow(list[fixed.size() + i].caption), meta.GetAttributes()[i].first);
  }
  EXPECT_EQ(list[0].value, L"");  // OpenImageIO writes no DateTime into DPX
  EXPECT_EQ(list[9].value, L"320x240");
  EXPECT_EQ(list[13].value, L"");  // pixel aspect 0 has no text
  EXPECT_EQ(list[14].value, L"");

  // Captions the metadata export looks up are exactly among the model's names.
  std::vector<std::wstring> names;
  ASSERT_EQ(meta.GetMetaNameList(&names), 0);
  const std::vector<std::wstring> notExported = {L"Last Update", L"Poster Frame", L"Pixel Aspect", L"Flip", L"Depth",
                                                 L"Src Resolution"};
  for (const std::wstring& caption : fixed) {
    const bool exported = std::find(names.begin(), names.end(), caption) != names.end();
    const bool expectedOut = std::find(notExported.begin(), notExported.end(), caption) != notExported.end();
    // The two flags must differ: a caption is either among the exported names or on the list of
    // exceptions. A new row that is in neither place, or in both, fails here.
    EXPECT_NE(exported, expectedOut) << Narrow(caption);
  }

  // Rows are appended to what the list holds.
  DisplayMetaList more{{L"first", L"x"}};
  // An existing row must stay in front, so a caller can collect rows from several calls in one
  // list.
  ASSERT_EQ(meta.GetDisplayMeta(0, &more), 0);
  EXPECT_EQ(more.size(), list.size() + 1);
  EXPECT_EQ(more[0].caption, L"first");

  // Kind 1 without a sidecar: nothing; with one, the sequence's own date.
  DisplayMetaList none;
  EXPECT_EQ(meta.GetDisplayMeta(1, &none), corvel::rc::FAIL);
  EXPECT_TRUE(none.empty());
  CLIP_INFO& sidecar = Access::Block(meta, 1);
  // Copies the whole sequence block, its valid flag included, so that block 1 looks as if a
  // sidecar had been read.
  sidecar = Access::Block(meta, 0);
  sidecar.creationDate.SetTime(2024, 5, 6, 7, 8, 9, nullptr);
  sidecar.lastUpdate.SetTime(2024, 5, 6, 7, 8, 10, nullptr);
  sidecar.targetMaterialUmidRef = L"060A2B34";
  auto rows = Rows(List(meta, 1));
  // The creation date set in block 1 must not show: this row comes from the sequence, which has no
  // date. The last update and the UMID do come from the sidecar block.
  EXPECT_EQ(rows["Creation Date"], "");
  EXPECT_EQ(rows["Last Update"], "2024-05-06 07:08:10");
  EXPECT_EQ(rows["UMID"], "060A2B34");
}
