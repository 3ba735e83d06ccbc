// Converter nodes: the lookups, the set-up of the development library from
// frame formats and the job's settings, frames through the library, the
// retry on the processor, and the audio pairs.
#include "pipeline/ConvertNodes.h"
#include "pipeline/ConverterTables.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace rc = corvel::rc;
using testsupport::LogCapture;

namespace {

// The defaults describe full-range RGB in three planes of integer samples, so a test names only
// what differs. The order is easy to misread: kind, then layout, then model, then legal.
// ConvFormat(64, 32, 10, 0, 2, 1, 1) is 10-bit integer Y'CbCr of layout 2 in legal range.
VideoFrameFormat ConvFormat(std::uint32_t w, std::uint32_t h, std::uint32_t bits, std::uint32_t kind = 0,
                        std::uint32_t layout = 1, std::uint32_t model = 0, std::uint32_t legal = 0) {
  VideoFrameFormat f;
  f.width = w, f.height = h, f.bits = bits, f.sampleKind = kind, f.chromaLayout = layout, f.colorModel = model;
  f.writerFlag = legal;
  return f;
}

TEST(ConverterTables, LibraryPixelFormats) {
  struct Case {
    VideoFrameFormat f;
    std::int32_t code;
  };
  // No single field settles the code. 16 bits give 1 as integers and 3 with kind 1, while 32 bits
  // give 0 with kind 1 and no code as integers. Since 0 is a real code, only a negative result
  // means that the library has no format for the frame.
  const Case cases[] = {
      {ConvFormat(8, 8, 16), 1},          {ConvFormat(8, 8, 10), 1},           {ConvFormat(8, 8, 12, 0, 1, 1), 6},
      {ConvFormat(8, 8, 10, 0, 2, 1), 9}, {ConvFormat(8, 8, 16, 1), 3},        {ConvFormat(8, 8, 32, 1), 0},
      {ConvFormat(8, 8, 16, 0, 4, 1), 13}, {ConvFormat(8, 8, 10, 0, 7, 1), 8}, {ConvFormat(8, 8, 16, 0, 9, 1), 10},
      {ConvFormat(8, 8, 16, 0, 8, 0), 11}, {ConvFormat(8, 8, 16, 0, 5, 0), 12}, {ConvFormat(8, 8, 8), -1},
      {ConvFormat(8, 8, 32, 0), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(LibraryPixelFormat(c.f), c.code) << c.f.bits << " " << c.f.chromaLayout;
}

TEST(ConverterTables, RawInputModesAndOutputCodes) {
  // Mode 0 is valid, so a caller must test for a negative number and not for zero. The flag alone
  // moves format 5 from mode 0 to 1, and for format 6 at 4096x2160 it leads to a refusal.
  EXPECT_EQ(RawInputMode(5, false, 4096, 2160), 0);
  EXPECT_EQ(RawInputMode(5, true, 4096, 2160), 1);
  EXPECT_EQ(RawInputMode(6, false, 2048, 1080), 17);
  EXPECT_EQ(RawInputMode(14, false, 6054, 3272), 209);
  EXPECT_EQ(RawInputMode(17, false, 3840, 2160), 626);
  EXPECT_EQ(RawInputMode(9, false, 1920, 1080), -1);
  EXPECT_EQ(RawInputMode(6, true, 4096, 2160), -1);

  // The first argument is an input mode, and the code tells how the output relates to that mode's
  // own picture: 256 for the full size, 512 for half of it each way. 3840x2160 is neither for mode
  // 0 and is refused.
  EXPECT_EQ(RawOutputSizeCode(0, 4096, 2160), 256);
  EXPECT_EQ(RawOutputSizeCode(0, 2048, 1080), 512);
  EXPECT_EQ(RawOutputSizeCode(0, 3840, 2160), -1);
  EXPECT_EQ(RawOutputSizeCode(0, 8192, 4320), 0x1100);
  EXPECT_EQ(RawOutputSizeCode(1, 4096, 2160), 256);  // grouped with 16
  EXPECT_EQ(RawOutputSizeCode(1, 3840, 2160), -1);
  EXPECT_EQ(RawOutputSizeCode(33, 1024, 540), 512);  // group 17: half of 2048x1080
  // 209 is the mode found above for 6054x3272; half of that each way is 3027x1636, hence 512.
  EXPECT_EQ(RawOutputSizeCode(209, 3027, 1636), 512);
  EXPECT_EQ(RawOutputSizeCode(0xF001, 1920, 1080), 256);
  // 960x540 is half of 1920x1080 each way, yet this mode gives no code for it: half size is not on
  // offer for every mode.
  EXPECT_EQ(RawOutputSizeCode(0xF001, 960, 540), -1);
}

TEST(ConverterTables, SizesAspectsFlips) {
  // The same 1280x720 has no fixed code but does have a scaled one, so a caller's choice between
  // the two lookups decides whether the size is accepted. For 6144x3240 the third argument of the
  // fixed lookup decides.
  EXPECT_EQ(FixedSizeCode(1280, 720, false), -1);
  EXPECT_EQ(ScaledSizeCode(1280, 720), 0xF001);
  EXPECT_EQ(ScaledSizeCode(8192, 4320), 0xF100);
  EXPECT_EQ(FixedSizeCode(6144, 3240, true), 0x3100);
  EXPECT_EQ(FixedSizeCode(6144, 3240, false), -1);
  // The ratio need not be exact: 1.78 finds the mode for 16:9, which is 1.7778.
  EXPECT_EQ(DefaultAspectMode(2.0), 6u);
  EXPECT_EQ(DefaultAspectMode(1.86), 11u);
  EXPECT_EQ(DefaultAspectMode(1.78), 5u);
  EXPECT_EQ(DefaultAspectMode(1.5), 10u);
  EXPECT_EQ(DefaultAspectMode(2.39), 15u);
  std::uint32_t n = 0, d = 0;
  // Mode 15 is the one picked above for 2.39, and it leads back to that ratio: 4096 / 1716 =
  // 2.387.
  AspectOfMode(15, &n, &d);
  EXPECT_EQ(n, 4096u);
  EXPECT_EQ(d, 1716u);
  // n and d still hold 4096 and 1716 from the call before, so a zero sum shows that an unknown
  // mode clears both instead of leaving old values. A caller must check for zero before dividing.
  AspectOfMode(99, &n, &d);
  EXPECT_EQ(n + d, 0u);
  // 1 means no flip and maps to 0, whereas 0 is no flip type at all and maps to -1. A setting left
  // at zero is therefore refused and not taken as "no flip".
  EXPECT_EQ(FlipCode(1), 0);
  EXPECT_EQ(FlipCode(3), 1);
  EXPECT_EQ(FlipCode(0), -1);
  EXPECT_EQ(DesqueezeCode(6), 6u);
  EXPECT_EQ(DesqueezeCode(7), 0u);
}

TEST(ConvertRaw, OutputSizeCodesAndHighQuality) {
  struct Case {
    bool highFrameRate;
    std::uint32_t scaling, w, h;
    std::int32_t code;
    std::uint32_t quality;
  };
  // Quality 1 is asked for in every row, and the last column is what remains of it. It falls to 0
  // for the 8192x4320 output and for 3840x2160 at the high frame rate, even in the row where that
  // size gets no code. At the high frame rate 2048x1080 keeps 1.
  const Case cases[] = {
      {false, 0, 4096, 2160, 256, 1},     {false, 0, 2048, 1080, 512, 1},
      {false, 0, 3840, 2160, -1, 1},      {false, 2, 8192, 4320, 0x1100, 0},
      {true, 2, 3840, 2160, 0x5200, 0},   {true, 2, 2048, 1080, 0x7100, 1},
      {true, 0, 3840, 2160, -1, 0},       {false, 1, 4096, 2160, 256, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " scaling " + std::to_string(c.scaling));
    CConvertRaw raw;
    raw.SetInputMode(5, ConvFormat(4096, 2160, 16, 0, 0), c.highFrameRate);
    corvel::DebayerSetting debayer;
    debayer.quality = 1;
    // The quality is set before the output size is known, so the reduction expected in the table
    // can show only after SetOutputSize.
    raw.SetDebayerQuality(debayer);
    corvel::FramingSetting framing;
    framing.scaling = c.scaling;
    framing.flip = 2;
    raw.SetOutputSize(ConvFormat(c.w, c.h, 16), framing);
    // The cast makes a refused size read as -1, as in the table. That same negative value is what
    // keeps IsReady false on the next line.
    EXPECT_EQ(static_cast<std::int32_t>(raw.Control().sizeCode), c.code);
    EXPECT_EQ(raw.IsReady(), c.code >= 0);
    EXPECT_EQ(raw.Control().debayerQuality, c.quality);
    // The flip arrives in origin as the number that was set, also in the rows whose size is
    // refused.
    EXPECT_EQ(raw.Control().origin, 2u);
  }
}

TEST(ConvertCodec, OutputSizeRulesOfCodecAndSequence) {
  corvel::FramingSetting off;
  corvel::FramingSetting scaled;
  scaled.scaling = 2;
  CConvertCodec codec;
  // With scaling off the codec converter accepts only sizes that have a fixed code, and 1280x720
  // has none. The sequence converter below takes the same size with the same settings.
  codec.SetOutputSize(ConvFormat(1280, 720, 16), off);
  EXPECT_FALSE(codec.IsReady());
  // The same object is set again, so a refused size must not stick: the new call replaces it.
  codec.SetOutputSize(ConvFormat(1280, 720, 16), scaled);
  EXPECT_EQ(codec.Control().outputSizeCode, 0xF001u);
  codec.SetInputSize(ConvFormat(6144, 3240, 16));
  EXPECT_EQ(codec.Control().inputSizeCode, 0xF001u);
  CConvertSeq seq;
  seq.SetOutputSize(ConvFormat(1280, 720, 16), off);
  EXPECT_EQ(seq.Control().outputSizeCode, 0xF001u);
  seq.SetInputSize(ConvFormat(6144, 3240, 16));
  // 0x3100 is what FixedSizeCode gives for 6144x3240 with its flag set, while the codec converter
  // above files the same input under the general 0xF001.
  EXPECT_EQ(seq.Control().inputSizeCode, 0x3100u);
  // The resizer needs the true width beside the code, because a code need not identify a size:
  // 0xF001 stood for 1280x720 and for 6144x3240 above.
  EXPECT_EQ(seq.ResizerControl().inputWidth, 6144u);
}

TEST(ConvertColour, InputLevelsByRange) {
  CConvertCodec codec;
  ColorParam colour;
  // Legal range in 10 bits is 64..940. The next call reuses the object with full range, so both
  // levels must be written anew each time.
  codec.SetInputFormat(ConvFormat(8, 8, 10, 0, 1, 0, 1), colour);
  EXPECT_EQ(codec.ColorControl().inputBlack, 64u);
  EXPECT_EQ(codec.ColorControl().inputWhite, 940u);
  codec.SetInputFormat(ConvFormat(8, 8, 16, 0, 1, 0, 0), colour);
  EXPECT_EQ(codec.ColorControl().inputBlack, 0u);
  EXPECT_EQ(codec.ColorControl().inputWhite, 65535u);
  codec.SetInputFormat(ConvFormat(8, 8, 16, 0, 9, 1, 1), colour);  // packed A, Y, Cb, Cr
  EXPECT_EQ(codec.ColorControl().inputFormat, 10u);
  // Legal black and white in 16 bits are 16 * 256 = 4096 and 235 * 256 = 60160. For this packed
  // layout the levels are given on a scale four times smaller, 1024 and 15040, so the plain 16-bit
  // values would be wrong here.
  EXPECT_EQ(codec.ColorControl().inputBlack, 4096u / 4);
  EXPECT_EQ(codec.ColorControl().inputWhite, 60160u / 4);
}

// ---- nodes

class ConvertNode : public ::testing::Test {
 protected:
  void SetUp() override {
    property.clip = &clip;
    property.framing.flip = 1;  // FLIP_TYPE_NONE
  }

  testsupport::FakeClip clip;
  testsupport::FakeGraphProperty property;
};

TEST_F(ConvertNode, LogOutputsAreWrittenInFullRange) {
  struct Case {
    const wchar_t* name;
    std::uint32_t flag;
  };
  for (const Case& c : {Case{L"Q-Log3", 0}, Case{L"q-log3", 1}, Case{L"QGamut1/3.QLog2_709", 0}}) {
    property.colour.oct_lut_enable = false;
    property.colour.ict_lut_name = c.name;
    CNodeConvertCodec node;
    ASSERT_EQ(node.Initialize(&property), rc::OK);
    // The format on offer has the legal flag set, so a 0 in OutputFormat can only be the node's
    // own doing. The LUT name decides, and letter case counts: Q-Log3 clears the flag, q-log3
    // leaves it.
    VideoFrameFormat f = ConvFormat(1920, 1080, 10, 0, 1, 0, 1);
    EXPECT_TRUE(node.NegotiateFormat(&f));
    EXPECT_EQ(node.OutputFormat().writerFlag, c.flag);
  }
  EXPECT_EQ(CNodeConvertCodec().Initialize(nullptr), rc::FAIL);
}

TEST_F(ConvertNode, SequenceFrameThroughTheLibrary) {
  CNodeConvertSeq node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  VideoFrameFormat out = ConvFormat(64, 32, 16);
  // The output is agreed before the input is known. SetFormat then sets the library up from both,
  // which is why the two calls come in this order in every node test here.
  ASSERT_TRUE(node.NegotiateFormat(&out));
  const VideoFrameFormat in = ConvFormat(64, 32, 32, 1);
  LogCapture log(2);
  ASSERT_TRUE(node.SetFormat(&in)) << log.Text();
  // The node writes into the shared property: 64 / 32 = 2.0, for which DefaultAspectMode gives 6.
  EXPECT_EQ(property.framing.aspect, 6u);  // 2:1 output without an aspect mode
  CEdge input;
  CEdge output;
  // Index 0 is the edge a node takes frames from, index 1 the one it puts results on. Both sides
  // use the frame number as the key.
  node.AddEdge(&input, 0);
  node.AddEdge(&output, 1);
  auto frame = std::make_shared<CBufVideo>(in);
  for (std::uint32_t p = 0; p < 3; ++p) {
    auto* v = reinterpret_cast<float*>(frame->GetPlane(p));
    for (int i = 0; i < 64 * 32; ++i) v[i] = 0.5f;
  }
  frame->SetTimecode(0x01020304);
  const std::uint64_t n = 3;
  input.Put(&n, frame);
  ASSERT_EQ(node.Process(&n), rc::OK);
  const auto result = output.Take(&n);
  ASSERT_TRUE(result);
  // 4096 bytes are two per sample. The float input has 8192 per plane, so the size alone shows
  // that the result is in the output format.
  EXPECT_EQ(result->GetPlaneSize(0), 64u * 32u * 2u);
  EXPECT_EQ(dynamic_cast<IBufVideo*>(result.get())->GetTimecode(), 0x01020304);
  node.Finalize();
}

// Legal-range Y'CbCr output: a flat RGB colour comes out as BT.709 codes,
// luma over 876 codes and colour differences over 896 (16..240 in 8 bits).
TEST_F(ConvertNode, LegalYCbCrOutputHasBt709Codes) {
  struct Colour {
    float r, g, b;
  };
  for (const Colour c : {Colour{0.75f, 0.25f, 0.25f}, Colour{0.2f, 0.4f, 0.9f}, Colour{0.5f, 0.5f, 0.5f}}) {
    SCOPED_TRACE(std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b));
    CNodeConvertSeq node;
    ASSERT_EQ(node.Initialize(&property), rc::OK);
    VideoFrameFormat out = ConvFormat(64, 32, 10, 0, 2, 1, 1);
    ASSERT_TRUE(node.NegotiateFormat(&out));
    const VideoFrameFormat in = ConvFormat(64, 32, 32, 1);
    LogCapture log(2);
    ASSERT_TRUE(node.SetFormat(&in)) << log.Text();
    CEdge input;
    CEdge output;
    node.AddEdge(&input, 0);
    node.AddEdge(&output, 1);
    auto frame = std::make_shared<CBufVideo>(in);
    const float rgb[3] = {c.r, c.g, c.b};
    for (std::uint32_t p = 0; p < 3; ++p) {
      auto* v = reinterpret_cast<float*>(frame->GetPlane(p));
      for (int i = 0; i < 64 * 32; ++i) v[i] = rgb[p];
    }
    const std::uint64_t n = 0;
    input.Put(&n, frame);
    ASSERT_EQ(node.Process(&n), rc::OK) << log.Text();
    const auto result = output.Take(&n);
    ASSERT_TRUE(result);
    ASSERT_GE(result->GetPlaneCount(), 3u);
    // For (0.75, 0.25, 0.25) y is 0.3563, which gives luma 376.1, Cb 460.7 and Cr 736.0. The
    // divisors are 2 * (1 - 0.0722) and 2 * (1 - 0.2126), which bring each colour difference to
    // -0.5..0.5 before it is scaled.
    const double y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    const double expected[3] = {64.0 + 876.0 * y, 512.0 + 896.0 * (c.b - y) / 1.8556,
                                512.0 + 896.0 * (c.r - y) / 1.5748};
    for (std::uint32_t p = 0; p < 3; ++p) {
      std::uint16_t sample = 0;
      std::memcpy(&sample, result->GetPlane(p) + 2 * 10, sizeof sample);  // a pixel inside the picture
      // One code allows for rounding and nothing more. Grey at 0.5 must give luma 502; full-range
      // output would give about 512 and fail.
      EXPECT_NEAR(sample, expected[p], 1.0) << "plane " << p;
    }
    node.Finalize();
  }
}

TEST_F(ConvertNode, PlanesMissingOrTooSmallAreAnInvalidBuffer) {
  CNodeConvertCodec node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  VideoFrameFormat out = ConvFormat(1920, 1080, 16);
  ASSERT_TRUE(node.NegotiateFormat(&out));
  const VideoFrameFormat in = ConvFormat(1920, 1080, 16, 0, 4, 1);  // a file-I/O layout of two planes
  ASSERT_TRUE(node.SetFormat(&in));
  CEdge input;
  node.AddEdge(&input, 0);
  struct Case {
    std::shared_ptr<IBuf> buffer;
  };
  const std::shared_ptr<IBuf> cases[] = {
      std::make_shared<CBufVideo>(),                     // empty planes
      std::make_shared<CBufVideo>(ConvFormat(8, 8, 16)),     // planes far too small
      std::make_shared<CBufAudio>(1, AudioFrameFormat{}),  // not video
      nullptr,                                            // nothing on the edge
  };
  // One node meets all four inputs, so a refusal must leave it able to judge the next frame. No
  // output edge is attached, because no case gets as far as a result.
  for (const auto& buffer : cases) {
    const std::uint64_t n = 0;
    // The null case puts nothing on the edge, and Process must then fail at once instead of
    // waiting for a frame.
    if (buffer) input.Put(&n, buffer);
    LogCapture log(2);
    EXPECT_EQ(node.Process(&n), rc::FAIL);
    EXPECT_TRUE(log.Has("<CNodeConvertBase::Process> <Invalid buffer>"));
  }
}

TEST_F(ConvertNode, CodecOutputWithoutSizeCodeFailsSetFormat) {
  CNodeConvertCodec node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  VideoFrameFormat out = ConvFormat(1280, 720, 16);
  // Negotiation accepts 1280x720 although the codec converter has no size code for it with scaling
  // off. The refusal comes only in SetFormat, so its result must be checked too.
  ASSERT_TRUE(node.NegotiateFormat(&out));
  const VideoFrameFormat in = ConvFormat(1920, 1080, 16);
  LogCapture log(2);
  EXPECT_FALSE(node.SetFormat(&in));
  EXPECT_TRUE(log.Has("<CNodeColorConvert::AcitveFormat> <Failed to init>"));
}

// A converter whose device initialisations fail as often as told.
class FailingCodec : public CConvertCodec {
 public:
  explicit FailingCodec(int failures) : m_failures(failures) {}
  std::vector<std::uint32_t> kinds;

 protected:
  std::int32_t InitLibrary() override {
    // The device kind is noted before the outcome is decided, so failed attempts are listed as
    // well.
    kinds.push_back(Control().deviceKind);
    // The count is compared before it drops: with 1 the first call fails and the second reaches
    // the real initialisation; with 2 both fail.
    if (m_failures-- > 0) return -3;
    return CConvertCodec::InitLibrary();
  }

 private:
  int m_failures;
};

TEST_F(ConvertNode, FailedDeviceRetriesOnTheProcessor) {
  for (int failures : {1, 2}) {
    SCOPED_TRACE(failures);
    CNodeConvertCodec node;
    ASSERT_EQ(node.Initialize(&property), rc::OK);
    auto converter = std::make_shared<FailingCodec>(failures);
    node.SetConverter(converter);
    VideoFrameFormat out = ConvFormat(1920, 1080, 16);
    ASSERT_TRUE(node.NegotiateFormat(&out));
    const VideoFrameFormat in = ConvFormat(1920, 1080, 16);
    LogCapture log(2);
    EXPECT_EQ(node.SetFormat(&in), failures == 1);
    // Two attempts are the limit: when the processor fails as well there is no third. Only the
    // second kind is checked, and it must be 0, the processor.
    ASSERT_EQ(converter->kinds.size(), 2u);
    EXPECT_EQ(converter->kinds[1], 0u);
    EXPECT_EQ(converter->Control().device, 0u);
    EXPECT_TRUE(log.Has("<CTolvane::InitDevice> <Initalize failed: -3 "));
    EXPECT_EQ(log.Has("<CTolvane::InitDevice> <Initalize failed again: -3 "), failures == 2);
    // The node logs its own general code here, not the library's -3, which appears only in the two
    // InitDevice lines.
    EXPECT_EQ(log.Has("<CNodeColorConvert::AcitveFormat> <Failed to init: -2147483647>"), failures == 2);
  }
}

TEST_F(ConvertNode, RawNeedsTheEngineClip) {
  CNodeConvertRaw node;
  ASSERT_EQ(node.Initialize(&property), rc::OK);
  VideoFrameFormat out = ConvFormat(4096, 2160, 16);
  ASSERT_TRUE(node.NegotiateFormat(&out));
  const VideoFrameFormat in = ConvFormat(4096, 2160, 16, 0, 0);
  EXPECT_FALSE(node.SetFormat(&in));
}

// ---- audio pairs

std::shared_ptr<CBufAudio> MonoPlanes(std::uint32_t planes, std::uint32_t samples) {
  auto b = std::make_shared<CBufAudio>(planes, AudioFrameFormat{1, 48000, 3, 24});
  EXPECT_TRUE(b->SetSampleCount(samples));
  for (std::uint32_t p = 0; p < planes; ++p) std::memset(b->GetPlane(p), static_cast<int>(p + 1), samples * 3);
  return b;
}

TEST(AudioConvert, FiveMonoPlanesGiveThreePairsTheLastWithSilence) {
  CNodeAudioConvert node;
  CEdge in;
  CEdge out;
  node.AddEdge(&in, 0);
  node.AddEdge(&out, 1);
  const std::uint64_t n = 0;
  in.Put(&n, MonoPlanes(5, 4));
  ASSERT_EQ(node.Process(&n), rc::OK);
  const auto result = out.Take(&n);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->GetPlaneCount(), 3u);
  auto* audio = dynamic_cast<IBufAudio*>(result.get());
  AudioFrameFormat f;
  audio->GetFormat(&f);
  EXPECT_EQ(f.channels, 2u);
  EXPECT_EQ(f.blockSize, 6u);
  EXPECT_EQ(audio->GetSampleCount(), 4u);
  // Planes 1 to 5 become the pairs (1, 2), (3, 4) and (5, silence). A stereo sample is 6 bytes,
  // the left channel at offset 0 and the right at 3, so four samples fill 24 bytes.
  for (std::uint32_t p = 0; p < 3; ++p) {
    ASSERT_EQ(result->GetPlaneSize(p), 24u);
    const std::uint8_t* b = result->GetPlane(p);
    for (int s = 0; s < 4; ++s) {
      EXPECT_EQ(b[s * 6], 2 * p + 1);
      EXPECT_EQ(b[s * 6 + 3], p == 2 ? 0 : 2 * p + 2);
    }
  }
}

TEST(AudioConvert, RefusedInputs) {
  CNodeAudioConvert node;
  CEdge in;
  node.AddEdge(&in, 0);
  const std::uint64_t n = 0;
  {
    in.Put(&n, std::make_shared<CBufVideo>());
    LogCapture log(2);
    EXPECT_EQ(node.Process(&n), rc::FAIL);
    EXPECT_TRUE(log.Has("<CNodeAudioConvert::Process> <Invalid buffer>"));
  }
  in.Put(&n, std::make_shared<CBufAudio>(2, AudioFrameFormat{1, 48000, 3, 24}));  // no samples
  EXPECT_EQ(node.Process(&n), rc::FAIL);
  in.Put(&n, std::make_shared<CBufAudio>(2, AudioFrameFormat{2, 48000, 6, 24}));
  EXPECT_EQ(node.Process(&n), rc::FAIL);
}

}  // namespace
