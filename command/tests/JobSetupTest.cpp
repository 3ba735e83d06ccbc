// The job set-up and the builders in process, on a scripted clip meta: the
// size checks, frame positions, the builders' names and records.
#include "ColorSetup.h"
#include "JobSetup.h"
#include "ParamBuilders.h"

#include "FakeEngine.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

namespace tarnwick_job_test {

// One static record serves every caller, so a reference returned earlier shows the values of the
// latest call. Finish with one clip before asking for the next. Only the fields written here are
// reset: anything else a test changes, such as start, stays for later callers.
fakes::FakeClipMeta& Clip(std::uint32_t codec, std::uint16_t w, std::uint16_t h, bool hfr = false) {
  static fakes::FakeClipMeta meta;
  meta.codec = codec;
  meta.format.formatCode = codec;
  meta.format.width = w;
  meta.format.height = h;
  meta.highFrameRate = hfr;
  return meta;
}

// LargestFrameSize and CheckOutputSize work on the same v, and the expected sizes are what both
// leave in it. With the 6054 x 3192 clip, a request of -2 x -2 comes out halved as 3027 x 1596. A
// request of 0 x 0 on the 4096 x 2160 clip gives the full frame for format 1 but 1920 x 1080 for
// format 6.
TEST(TarnwickJobSetup, OutputSizeChecks) {
  struct Case {
    const char* what;
    std::uint32_t codec;
    std::uint16_t clipW, clipH;
    bool hfr;
    std::int32_t format, width, height;
    bool ok;
    // Read only when ok is true; the refused rows fill them with zeros that are not compared.
    std::int32_t outW, outH, quality;
  };
  const Case cases[] = {
      {"K70 4K to DPX, no size", 6, 4096, 2160, false, 1, 0, 0, true, 4096, 2160, 1},
      {"K70 4K to studio profile, no size", 6, 4096, 2160, false, 6, 0, 0, true, 1920, 1080, 1},
      {"Helvo source is SPEED only", 10, 1920, 1080, false, 1, 1920, 1080, true, 1920, 1080, 0},
      {"Helvo source refuses half size", 10, 4096, 2160, false, 1, -2, -2, false, 0, 0, 0},
      {"K90 high rate 4K forced to SPEED", 5, 4096, 2160, true, 1, 4096, 2160, true, 4096, 2160, 0},
      {"K90 high rate 2K keeps QUALITY", 5, 4096, 2160, true, 1, 2048, 1080, true, 2048, 1080, 1},
      {"K90 normal rate has no row", 5, 4096, 2160, false, 1, 0, 0, false, 0, 0, 0},
      {"V-QRL 4K half", 11, 4096, 2160, false, 3, -2, -2, true, 2048, 1080, 1},
      {"full native and odd half", 14, 6054, 3192, false, 1, -2, -2, true, 3027, 1596, 1},
      {"negative width with positive height", 6, 4096, 2160, false, 1, -1, 2160, false, 0, 0, 0},
      {"DPX source, any size at SPEED", 20, 1000, 500, false, 3, 1920, 1080, true, 1920, 1080, 0},
      {"size not in the set", 6, 2048, 1080, false, 1, 1280, 720, false, 0, 0, 0},
      {"zero-sized source with a relative size", 20, 0, 0, false, 1, -1, -1, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::FakeClipMeta& meta = Clip(c.codec, c.clipW, c.clipH, c.hfr);
    VideoValues v;
    v.videoFormat = c.format;
    v.width = c.width;
    v.height = c.height;
    // Every row asks for 1, so an expected quality of 0 shows that the value was lowered on the
    // way.
    v.quality = 1;
    LargestFrameSize(v, meta.format);
    // Only one capture of standard error can be open at a time, so it is closed again before the
    // assertions and the next row.
    testing::internal::CaptureStderr();
    const bool ok = CheckOutputSize(v, meta);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.ok);
    if (ok) {
      EXPECT_EQ(v.width, c.outW);
      EXPECT_EQ(v.height, c.outH);
      EXPECT_EQ(v.quality, c.quality);
      // Lowering the quality has to be silent too: the high rate 4K row goes from 1 to 0 and still
      // prints nothing.
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(err, "failed : [this resolution is not supported]\n");
    }
  }
}

// The result is 1 for a position, 0 for empty text and -1 for text that cannot be used, including
// a number too large for 32 bits.
TEST(TarnwickJobSetup, FramePositions) {
  struct Case {
    const wchar_t* text;
    corvel::FRAMEMODE mode;
    std::int32_t start;
    int result;
    std::int32_t value;
  };
  const auto df = static_cast<corvel::FRAMEMODE>(0x8000001Eu);
  // A timecode is counted from the clip's start, a plain number is not. With start 86400,
  // 01:00:00:10 is 3600 * 24 + 10 - 86400 = 10, while 100 stays 100. In drop frame the first
  // minute skips two numbers: 60 * 30 + 2 - 2 = 1800.
  const Case cases[] = {
      {L"", corvel::FRAMEMODE_23_976, 0, 0, 77},
      {L"100", corvel::FRAMEMODE_23_976, 86400, 1, 100},
      {L"-3", corvel::FRAMEMODE_23_976, 0, 1, -3},
      {L"01:00:00:10", corvel::FRAMEMODE_23_976, 86400, 1, 10},
      {L"00:00:01:00", corvel::FRAMEMODE_23_976, 0, 1, 24},
      // 29.97 drop frame: 00:01:00;02 is frame 1800.
      {L"00:01:00:02", df, 0, 1, 1800},
      {L"abc", corvel::FRAMEMODE_23_976, 0, -1, 77},
      {L"99999999999", corvel::FRAMEMODE_23_976, 0, -1, 77},
  };
  for (const Case& c : cases) {
    // Set anew for each row, so that a 77 afterwards proves the empty and the refused texts left
    // the caller's value alone.
    std::int32_t value = 77;
    // A narrow stream cannot print wide text, so a failure shows the length of the text instead.
    EXPECT_EQ(ParseFramePosition(c.text, value, c.mode, c.start), c.result) << std::wstring(c.text).size();
    EXPECT_EQ(value, c.value);
  }
}

// Each bit stands for one pair of channels, and the mask then removes pairs. Six channels give
// three pairs, 0x07, and the mask 0x05 leaves 0x05. An odd channel still takes a pair, so 3 gives
// 0x03; 40 stops at eight pairs, and -1 gives none.
TEST(TarnwickJobSetup, BroadcastWavMask) {
  struct Case {
    std::int32_t channels, mask;
    std::uint8_t expected;
  };
  const Case cases[] = {{2, 255, 0x01}, {16, 255, 0xFF}, {0, 255, 0x00}, {6, 0x05, 0x05},
                        {3, 255, 0x03}, {40, 255, 0xFF}, {-1, 255, 0x00}};
  for (const Case& c : cases) EXPECT_EQ(BwfChannelPairs(c.channels, c.mask), c.expected) << c.channels;
}

// The same job and v pass through the builders one after another, with single fields changed in
// between, so the steps depend on their order.
TEST(TarnwickJobSetup, BuildersNamesAndRecords) {
  OutputOptions output;
  output.directory = L"/out";
  output.name = L"clip";
  output.delimiter = L"_";
  output.digits = 7;
  ColorOptions colour;
  HiddenVideoOptions hidden;
  fakes::FakeClipMeta& meta = Clip(6, 4096, 2160);
  corvel::TRANSCODE_PARAM job;
  VideoValues v;
  v.width = 2048;
  v.height = 1080;
  v.bitDepth = 16;
  v.exrCompression = 4;
  v.desqueeze = 3;
  ASSERT_EQ(BuildDpxParam(job, v, output, colour, hidden, meta), 0);
  // The folder, name and delimiter are followed by a printf pattern: seven digits become %07d, to
  // be filled in with a frame number.
  EXPECT_EQ(job.output_path, L"/out/clip_%07d.dpx");
  ASSERT_EQ(BuildExrParam(job, v, output, colour, hidden, meta), 0);
  EXPECT_EQ(job.output_path, L"/out/clip_%07d.exr");
  // The pointer form of any_cast returns null for a record of another type, where the value form
  // used further down would throw.
  const auto* exr = boost::any_cast<corvel::ParamEXR>(&job.video_param);
  ASSERT_NE(exr, nullptr);  // the DPX record was replaced
  EXPECT_EQ(exr->compression, 4u);
  EXPECT_EQ(exr->desqueeze, 3u);
  EXPECT_EQ(exr->application, "Tarnwick");
  EXPECT_EQ(exr->version, "5.2.0.06040");

  // Studio profile: the profile table and the one size.
  struct VespCase {
    const wchar_t* profile;
    std::int32_t depth, width;
    std::uint32_t index;
    std::int32_t result;
  };
  // The index depends on profile and depth together: 444HQ gives 3 at 10 bits and 4 at 12. The
  // refused row comes last and expects 0, the index the row before it left, and the job must still
  // hold a ParamVesp record.
  for (const VespCase& c : {VespCase{L"444HQ", 10, 1920, 3, 0}, VespCase{L"444HQ", 12, 1920, 4, 0},
                            VespCase{L"444SQ", 12, 1920, 0, 0}, VespCase{L"422LITE", 10, 3840, 0, -1}}) {
    v.profile = c.profile;
    v.bitDepth = c.depth;
    v.width = c.width;
    v.height = c.width == 1920 ? 1080 : 2160;
    // The capture only keeps the refusal's message out of the test's own output; its text is not
    // compared here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(BuildVespParam(job, v, output, colour, hidden, meta), c.result);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(boost::any_cast<corvel::ParamVesp>(job.video_param).profile, c.index);
  }

  // Recording codec: classes, and 1920 x 1080 refused only at exactly 24.
  v.profile = L"100";
  v.width = 1920;
  v.height = 1080;
  // The frame mode of the clip's start decides here: the same 1920 x 1080 passes with this mode
  // and is refused with the one set next.
  meta.start = corvel::CTimecode(0, corvel::FRAMEMODE_23_976);
  EXPECT_EQ(BuildHelvoParam(job, v, output, colour, hidden, meta), 0);
  EXPECT_EQ(boost::any_cast<corvel::ParamHelvo>(job.video_param).class_, 0u);
  meta.start = corvel::CTimecode(0, static_cast<corvel::FRAMEMODE>(0x40000018u));
  testing::internal::CaptureStderr();
  EXPECT_EQ(BuildHelvoParam(job, v, output, colour, hidden, meta), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed : [this resolution is not supported]\n");
  // Height and frame mode stay as they were, so the width alone turns the refusal into acceptance.
  v.width = 2048;
  EXPECT_EQ(BuildHelvoParam(job, v, output, colour, hidden, meta), 0);
  v.profile = L"999";
  // A fresh job, because the shared one already holds a record; an unknown class must leave
  // video_param empty.
  corvel::TRANSCODE_PARAM untouched;
  EXPECT_EQ(BuildHelvoParam(untouched, v, output, colour, hidden, meta), -1);
  EXPECT_TRUE(untouched.video_param.empty());
}

// The fields set on c add up from one check to the next: bakeMode stays 7 from its last assignment
// on, and hdrOut keeps its text after hdrIn is cleared.
TEST(TarnwickJobSetup, LogOrHdrFlagAndSourceColour) {
  ColorOptions c;
  c.bakeMode = 3;
  EXPECT_TRUE(IsLogOrHdrOutput(c));
  c.bakeMode = 6;
  EXPECT_FALSE(IsLogOrHdrOutput(c));
  c.bakeMode = 7;
  c.hdrIn = L"a";
  c.hdrInverse = L"None";
  c.hdrOut = L"b";
  EXPECT_TRUE(IsLogOrHdrOutput(c));
  c.hdrIn.clear();
  c.outputGamut = 5;  // ACES grading: the output transform decides
  // With the gamut at 5 the answer follows the text of the output transform: Rec.709 gives false,
  // ST2084 and HLG give true.
  c.acesLookOutput = L"1.2/Rec.709";
  EXPECT_FALSE(IsLogOrHdrOutput(c));
  c.acesLookOutput = L"1.2/P3-D65 ST2084 (1000 nits)";
  EXPECT_TRUE(IsLogOrHdrOutput(c));
  c.acesLookOutput = L"0.7/Rec.2020 HLG (1000 nits)";
  EXPECT_TRUE(IsLogOrHdrOutput(c));

  EXPECT_EQ(SourceMaterialCode(5, L"", L"", 0), 1);
  EXPECT_EQ(SourceMaterialCode(16, L"", L"", 0), 14);
  EXPECT_EQ(SourceMaterialCode(10, L"q-log3", L"rec2020", 6), 5);
  EXPECT_EQ(SourceMaterialCode(9, L"q-log2", L"", 6), 2);
  // The first argument alone does not settle the code: with 9 and a last argument of 0, this text
  // gives 7 and the next one 6.
  EXPECT_EQ(SourceMaterialCode(9, L"rec2020", L"", 0), 7);
  EXPECT_EQ(SourceMaterialCode(9, L"Q-LOG3", L"", 0), 6);  // case counts
  EXPECT_EQ(SourceMaterialCode(20, L"", L"", 8), 8);
  EXPECT_FALSE(CheckGradingCombination(5, 1));  // DAVOVO from a rec2020 source
  EXPECT_TRUE(CheckBakeMode(1, 1, 0));
  EXPECT_FALSE(CheckBakeMode(2, 2, 0));
  EXPECT_FALSE(CheckBakeMode(99, 1, 7));
}

}  // namespace tarnwick_job_test
