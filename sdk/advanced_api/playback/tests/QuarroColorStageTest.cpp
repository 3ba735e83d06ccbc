// The compressed-video colour stage: the records it hands to the colour
// adjusters (size codes, input codes and levels, origin), the colour source
// of playlist items, per-frame flip and colour changes with their retries,
// failed reads, double mode without display output, and an idle stage.
#include "playback/QuarroCtlMngColor.h"

#include "LogCapture.h"
#include "sequence/SeqReaderBuf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace tolvane_dev;

namespace quarro_color_stage_test {

// Owner for the stages under test. Its state is atomic because a stage may ask for it from its own
// thread while the test runs, and it reports playing from the start. Giving it a link in the
// constructor completes it before any stage receives its address.
class FakeOwner : public CRawCtlMng {
 public:
  FakeOwner() { SetLink(std::make_shared<CRawCtlMngSeq>()); }
  std::int32_t GetState() override { return state.load(); }
  std::atomic<std::int32_t> state{RAW_OWNER_PLAYING};
};

// The stage with its per-frame adjuster calls counted, and failing on demand.
class ProbedColor : public CQuarroColorConvMng {
 public:
  using CQuarroColorConvMng::CQuarroColorConvMng;
  // Shutdown has to run here, not only in the base destructor. Once this destructor has finished,
  // the counters are gone and virtual calls resolve to the base class, so no worker may still be
  // inside an override by then.
  ~ProbedColor() override { Shutdown(); }
  std::atomic<int> originCalls{0};
  std::atomic<int> parameterCalls{0};
  std::atomic<int> originFailures{0};  // the next n origin changes fail
  std::atomic<bool> parameterFails{false};

 protected:
  std::int32_t MainSetOutputOrigin(ORIGIN origin) override {
    // Counted before the failure check, so refused attempts are part of the total: one refusal
    // followed by one success gives 2.
    ++originCalls;
    if (originFailures > 0) {
      --originFailures;
      return -5;
    }
    return CQuarroColorConvMng::MainSetOutputOrigin(origin);
  }
  std::int32_t MainSetParameter(const RawDevControlColorConv* colour) override {
    ++parameterCalls;
    // Unlike originFailures this flag does not count down; every call is refused until the test
    // clears it. The real adjuster is not reached meanwhile.
    return parameterFails ? -5 : CQuarroColorConvMng::MainSetParameter(colour);
  }
};

// Recorded and output size are the same in Device and Command, so frames are converted without
// scaling, and the small picture keeps each test short.
constexpr std::uint16_t kW = 48;
constexpr std::uint16_t kH = 32;

// The defaults suit the tests that feed pictures: the size and the 16-bit depth match what Frame
// builds. Tests about codes and levels pass their own format and colour and overwrite the rest.
QuarroColorDevice Device(std::int32_t format = 9, std::int32_t colour = 0) {
  QuarroColorDevice d;
  d.recordedWidth = kW;
  d.recordedHeight = kH;
  d.bitDepth = 16;
  d.formatCode = format;
  d.colorCode = colour;
  d.device.kind = DEVICE_KIND_RESERVED;  // processor node
  d.device.threads = 1;
  return d;
}

std::shared_ptr<_SRawPlayCmd> Command() {
  auto c = std::make_shared<_SRawPlayCmd>();
  c->setting.outputWidth = kW;
  c->setting.outputHeight = kH;
  // The stamp and the 4300 kelvin are markers: later tests look for 42 on the output container and
  // for 4300 in the log.
  c->setting.colorStamp = 42;
  c->setting.whiteBalance = 4300;
  return c;
}

// A decoded frame of three 16-bit planes at the given grey.
RawCtlContPtr Frame(std::int32_t number, std::uint16_t grey, std::shared_ptr<_SRawPlayCmd> cmd) {
  auto b = std::make_shared<CSeqReaderBuf>(1);
  // Bytes of one plane, two per sample: 48 * 32 * 2 = 3072. The three planes lie one after another
  // in a single block of 9216 bytes, which the loop below fills as 4608 samples.
  const std::uint32_t plane = kW * kH * 2u;
  std::uint8_t* data = b->Allocate(plane * 3, 0);
  auto* samples = reinterpret_cast<std::uint16_t*>(data);
  for (std::uint32_t i = 0; i < plane * 3 / 2; ++i) samples[i] = grey;
  b->SetPlanes(data, kW, kH, 16, false);
  auto c = std::make_shared<CRawCtlBufCont>(b, nullptr);
  c->m_frameNumber = number;
  c->m_sequence = number;
  // Fixed and unlike the item indexes used in the tests, so a clip position that comes out as 3
  // can only have been carried over from this container.
  c->m_clipIndex = 3;
  c->m_frameInClip = number;
  // The command travels with its frame. That is how a test changes flip or colour on a running
  // stage: it sends a frame with a different command, with no second Initialize.
  c->m_src = std::move(cmd);
  return c;
}

// Polls one output, the second one when sdi is true, until a container arrives or the time is up.
// A timeout gives an empty pointer, so callers check the result before using it.
RawCtlContPtr Next(CQuarroColorConvMng& s, bool sdi = false, int ms = testsupport::kWorkWaitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (RawCtlContPtr c = sdi ? s.GetOutBuf2() : s.GetOutBuf()) return c;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return {};
}

TEST(QuarroColorStageRecords, SizeCodesAndOrigin) {
  struct Row {
    std::uint16_t wr, hr;
    std::int32_t w, h, override_;
    corvel::FLIP_TYPE flip;
    std::uint32_t in, out, origin;
  };
  // The override acts on the output code alone: 1920x1080 gives 0x7200 on both sides in the first
  // row, but with override 3 the output becomes 0xF001 while the input stays 0x7200. Input sizes
  // need an exact match too: 4096x2160 gives 0x5100, 4096x2176 gives 0xF001.
  const Row rows[] = {
      {1920, 1080, 1920, 1080, 0, corvel::FLIP_TYPE_NONE, 0x7200, 0x7200, ORIGIN_AS_RECORDED},
      {1920, 1080, 960, 540, 0, corvel::FLIP_TYPE_HORIZONTAL, 0x7200, 0xF001, ORIGIN_HORIZONTAL_FLIP},
      {1920, 1080, 1920, 1080, 3, corvel::FLIP_TYPE_VERTICAL, 0x7200, 0xF001, ORIGIN_VERTICAL_FLIP},
      {4096, 2160, 4096, 2160, 0, corvel::FLIP_TYPE_ROTATIONAL, 0x5100, 0x5100, ORIGIN_BOTH_FLIPS},
      {4096, 2176, 3840, 2160, 0, corvel::FLIP_TYPE_NONE, 0xF001, 0x5200, ORIGIN_AS_RECORDED},
      {8192, 4320, 8192, 4320, 0, corvel::FLIP_TYPE_NONE, 0xF100, 0xF100, ORIGIN_AS_RECORDED},
      {3840, 2160, 7680, 4320, 0, corvel::FLIP_TYPE_NONE, 0x5200, 0xF200, ORIGIN_AS_RECORDED},
      {1920, 1080, 1000, 700, 0, corvel::FLIP_TYPE_NONE, 0x7200, 0xF001, ORIGIN_AS_RECORDED},
  };
  for (const Row& r : rows) {
    _SRawPlaySetting s;
    s.outputWidth = r.w;
    s.outputHeight = r.h;
    s.decodeSize = r.override_;
    s.flip = r.flip;
    s.anamorphic = 150;
    QuarroColorDevice d = Device();
    d.recordedWidth = r.wr;
    d.recordedHeight = r.hr;
    d.device.threads = 3;
    ColorAdjControl2 c{};
    // Preset to a non-zero value, so the check for 0 below proves that PrepareParam writes the
    // field and does not just leave it alone.
    c.inputPinned = 7;
    testsupport::LogCapture log(3);
    ASSERT_EQ(0, CQuarroColorConvMng::PrepareParam(&c, &s, &d));
    EXPECT_EQ(r.in, c.inputSizeCode) << r.wr << "x" << r.hr;
    EXPECT_EQ(r.out, c.outputSizeCode) << r.w << "x" << r.h << " override " << r.override_;
    EXPECT_EQ(r.origin, c.origin);
    EXPECT_EQ(0u, c.inputPinned);
    EXPECT_EQ(3u, c.threadCount);
    EXPECT_EQ(2u, c.deviceKind);
    EXPECT_TRUE(log.Has("input(" + std::to_string(r.wr) + "," + std::to_string(r.hr) + ") output(" +
                        std::to_string(r.w) + "," + std::to_string(r.h) + ") de-ana 150"));
  }
  _SRawPlaySetting s;
  const QuarroColorDevice d = Device();
  testsupport::LogCapture log(3);
  EXPECT_EQ(-1, CQuarroColorConvMng::PrepareParam(nullptr, &s, &d));
  ColorAdjControl2 c{};
  // The optional last argument replaces the class name in the log line, so the same failure is
  // reported under the caller's name. Without it the line carries CQuarroColorConvMng.
  EXPECT_EQ(-1, CQuarroColorConvMng::PrepareParam(&c, &s, nullptr, "CSeqColorConvMng"));
  EXPECT_TRUE(log.Has("CQuarroColorConvMng::PrepareParam: Parameter error"));
  EXPECT_TRUE(log.Has("CSeqColorConvMng::PrepareParam: Parameter error"));
}

class QuarroColorStageThreaded : public ::testing::Test {
 protected:
  // A fixture member outlives the stages, which are locals of the test bodies and keep working
  // with its address until they are destroyed.
  FakeOwner owner;
};

TEST_F(QuarroColorStageThreaded, InputCodesAndLevels) {
  struct Row {
    std::int32_t format, colour, range, depth;
    std::uint32_t pixelType;
    std::uint32_t code, black, white;
  };
  // The levels are one video range at different scales. 64 to 940 at 10 bits becomes 256 to 3760
  // at 12 bits (times 4) and 4096 to 60160 at 16 bits (times 64). Range 2 gives the full scale
  // instead, 0 to 1023 or 0 to 65535. The pixel type matters as well: a 10-bit source with type
  // 8201 gets 16-bit levels, with type 4098 it gets 10-bit ones.
  const Row rows[] = {
      {10, 1, 0, 10, 8201, 13, 4096, 60160}, {10, 1, 2, 10, 8201, 13, 0, 65535},
      {10, 1, 0, 10, 4098, 8, 64, 940},      {18, 2, 0, 10, 4098, 10, 64, 940},
      {18, 2, 2, 10, 4098, 10, 0, 1023},     {18, 1, 0, 10, 4098, 8, 64, 940},
      {9, 1, 0, 8, 0, 9, 4096, 60160},       {9, 2, 0, 12, 0, 1, 256, 3760},
  };
  // A Rec.709 input of the matching range (the LUT manager keeps the code
  // depth the stage's levels give), and the default linear curve, which
  // keeps the decoded picture's levels as they are.
  for (const std::int32_t gamma : {ColorParam::GAMMA_REC709, ColorParam::GAMMA_LINEAR})
  for (const Row& r : rows) {
    SCOPED_TRACE(gamma);
    CQuarroColorConvMng stage(&owner);
    QuarroColorDevice d = Device(r.format, r.colour);
    d.transferKind = r.range;
    d.bitDepth = r.depth;
    d.readerPixelType = r.pixelType;
    auto cmd = Command();
    cmd->setting.color.input_gamma = gamma;
    // The two fields number the ranges differently: a device range of 2 is 1 in the colour
    // parameters, and 0 is 2.
    cmd->setting.color.input_range = r.range == 2 ? 1 : 2;
    ASSERT_EQ(0, stage.Initialize(cmd, &d, false)) << r.format;
    const RawDevControlColorConv c = stage.GetColorConv();
    EXPECT_EQ(r.code, c.inputFormat) << "format " << r.format << " kind " << r.colour << " range " << r.range;
    EXPECT_EQ(r.black, c.inputBlack) << r.format;
    EXPECT_EQ(r.white, c.inputWhite) << r.format;
    EXPECT_EQ(static_cast<std::uint32_t>(PIXEL_FORMAT_BGRX_U8), c.outputFormat);
    stage.Terminate();
  }
}

TEST_F(QuarroColorStageThreaded, KelvinForTheLutManager) {
  // Modes 0 and 255 leave the clip's own 4300 kelvin in force, while mode 7 replaces it with 5000.
  // The log line names the clip's value in each case.
  for (const auto& [mode, kelvin] : {std::pair{0, 4300}, std::pair{255, 4300}, std::pair{7, 5000}}) {
    CQuarroColorConvMng stage(&owner);
    const QuarroColorDevice d = Device();
    auto cmd = Command();
    cmd->setting.whiteBalanceMode = mode;
    testsupport::LogCapture log(3);
    ASSERT_EQ(0, stage.Initialize(cmd, &d, false));
    stage.Terminate();
    char text[96];
    std::snprintf(text, sizeof text, "Kelvin %d for lut manager white 0x%x clip kelvin 4300", kelvin, mode);
    EXPECT_TRUE(log.Has(text)) << mode;
  }
}

TEST_F(QuarroColorStageThreaded, ItemIndexChoosesTheColourSource) {
  auto cmd = Command();
  cmd->setting.anamorphic = 100;
  cmd->setting.items.resize(2);
  cmd->setting.items[0].anamorphic = 130;
  cmd->setting.items[1].anamorphic = 200;
  const QuarroColorDevice d = Device();
  // The anamorphic value shows which source was used. Indexes 0 and 1 pick the item's 130 or 200;
  // -1 and 2 lie outside the two items and fall back to the command's own 100.
  for (const auto& [index, expected] : {std::pair{-1, 100}, std::pair{0, 130}, std::pair{1, 200}, std::pair{2, 100}}) {
    CQuarroColorConvMng stage(&owner);
    stage.m_itemIndex = index;
    ASSERT_EQ(0, stage.Initialize(cmd, &d, false));
    stage.PutInBuf(Frame(4, 30000, cmd));
    RawCtlContPtr out = Next(stage);
    ASSERT_TRUE(out);
    EXPECT_EQ(0, out->m_status);
    EXPECT_EQ(expected, out->m_anamorphic) << index;
    EXPECT_EQ(42u, out->m_colorStamp);
    EXPECT_EQ(3, out->m_clipIndex);  // single mode passes the clip position on
    EXPECT_EQ(4, out->m_frameInClip);
    stage.Terminate();
  }
}

TEST_F(QuarroColorStageThreaded, FlipAndColourChangesWithRetries) {
  ProbedColor stage(&owner);
  const QuarroColorDevice d = Device();
  auto cmd = Command();
  ASSERT_EQ(0, stage.Initialize(cmd, &d, false));
  // Sends one frame and waits for its output before returning, so the stage has handled each
  // command before the next one is sent and the call counts are exact. The counters are not reset
  // between steps: the expected values are running totals.
  auto run = [&](const std::shared_ptr<_SRawPlayCmd>& c, int n) {
    stage.PutInBuf(Frame(n, 30000, c));
    RawCtlContPtr out = Next(stage);
    EXPECT_TRUE(out) << n;
    return out;
  };
  ASSERT_TRUE(run(cmd, 0));
  EXPECT_EQ(0, stage.originCalls);
  EXPECT_EQ(0, stage.parameterCalls);  // nothing changed
  // A new flip: the first change fails and is tried again with the next frame.
  auto flipped = std::make_shared<_SRawPlayCmd>(*cmd);
  // Set on a copy, because the stage was initialised with cmd; changing that object would alter
  // the old setting along with the new one.
  flipped->setting.flip = corvel::FLIP_TYPE_HORIZONTAL;
  stage.originFailures = 1;
  testsupport::LogCapture log(2);
  // Frame 1 still leaves with the old flip because its change was refused. Frame 2 repeats the
  // change and gets it, and frame 3 needs no call, which makes two calls in all.
  EXPECT_EQ(1, run(flipped, 1)->m_flip);
  EXPECT_EQ(2, run(flipped, 2)->m_flip);
  EXPECT_EQ(2, run(flipped, 3)->m_flip);
  EXPECT_EQ(2, stage.originCalls);
  EXPECT_TRUE(log.Has("CQuarroColorConvMng::ChkSetting: Failed to change flip type 1 -> 2"));
  // A colour change the adjuster refuses is tried with every frame.
  auto graded = std::make_shared<_SRawPlayCmd>(*flipped);
  graded->setting.color.cdl_enable = true;
  graded->setting.color.asc_cdl[0] = 1.5f;
  stage.parameterFails = true;
  for (int i = 4; i < 7; ++i) ASSERT_TRUE(run(graded, i));
  EXPECT_EQ(3, stage.parameterCalls);
  stage.parameterFails = false;
  // Frame 7 is the fourth call and is accepted; frame 8 carries the same colour and adds none.
  ASSERT_TRUE(run(graded, 7));
  ASSERT_TRUE(run(graded, 8));
  EXPECT_EQ(4, stage.parameterCalls);  // taken over once accepted
  // force_apply rebuilds every frame.
  auto forced = std::make_shared<_SRawPlayCmd>(*graded);
  forced->setting.color.force_apply = true;
  ASSERT_TRUE(run(forced, 9));
  ASSERT_TRUE(run(forced, 10));
  // Frames 9 and 10 share one command, yet each adds a call: 4 + 2 = 6.
  EXPECT_EQ(6, stage.parameterCalls);
  // A failed read travels with its status and no library call.
  auto other = std::make_shared<_SRawPlayCmd>(*graded);
  // The failed frame carries a new colour on purpose. On a good frame it would cause a parameter
  // call, so a count still at 6 shows that the settings of a failed frame are not applied.
  other->setting.color.asc_cdl[0] = 0.5f;
  RawCtlContPtr failed = Frame(11, 0, other);
  failed->m_status = -10;
  stage.PutInBuf(failed);
  failed.reset();
  RawCtlContPtr out = Next(stage);
  ASSERT_TRUE(out);
  EXPECT_EQ(-10, out->m_status);
  EXPECT_EQ(11, out->m_frameNumber);
  EXPECT_EQ(6, stage.parameterCalls);
  stage.Terminate();
}

TEST_F(QuarroColorStageThreaded, DoubleModeWithoutDisplayOutputStillConvertsSdi) {
  CQuarroColorConvMng stage(&owner);
  const QuarroColorDevice d = Device();
  auto cmd = Command();
  cmd->setting.sdiOutputMode = 1;
  cmd->setting.displayOutput = false;
  ASSERT_EQ(0, stage.Initialize(cmd, &d, true));
  EXPECT_TRUE(stage.IsDoubleMode());
  stage.PutInBuf(Frame(5, 40000, cmd));
  // In double mode one input frame yields a container on each output, even when the display
  // picture is switched off.
  RawCtlContPtr display = Next(stage);
  RawCtlContPtr sdi = Next(stage, true);
  ASSERT_TRUE(display && sdi);
  EXPECT_EQ(0, display->m_status);
  EXPECT_EQ(0, sdi->m_status);
  EXPECT_EQ(5, display->m_frameNumber);
  EXPECT_EQ(5, sdi->m_frameNumber);
  // Both outputs carry the frame's item and frame within the clip, in the
  // container and in the buffer the display stage hands over.
  for (const RawCtlContPtr& out : {display, sdi}) {
    EXPECT_EQ(3, out->m_clipIndex);
    EXPECT_EQ(5, out->m_frameInClip);
    EXPECT_EQ(3, out->GetBuf()->m_clipIndex);
    EXPECT_EQ(5, out->GetBuf()->m_frameInClip);
  }
  // The display buffer holds no picture (still as allocated); the SDI one does.
  const auto* shown = static_cast<const std::uint8_t*>(display->GetBuf()->GetPlane(0));
  const std::uint32_t shownBytes = display->GetBuf()->GetPlaneSize(0);
  // Needed before the next check, since all_of is true for an empty range and a buffer of size 0
  // would pass unnoticed.
  ASSERT_GT(shownBytes, 0u);
  EXPECT_TRUE(std::all_of(shown, shown + shownBytes, [](std::uint8_t v) { return v == 0; }));
  const auto* words = static_cast<const std::uint8_t*>(sdi->GetBuf()->GetPlane(0));
  EXPECT_FALSE(std::all_of(words, words + sdi->GetBuf()->GetPlaneSize(0), [](std::uint8_t v) { return v == 0; }));
  // With display output on, the display picture is made.
  display.reset();
  sdi.reset();
  auto shownCmd = std::make_shared<_SRawPlayCmd>(*cmd);
  shownCmd->setting.displayOutput = true;
  stage.PutInBuf(Frame(6, 40000, shownCmd));
  display = Next(stage);
  ASSERT_TRUE(display);
  // Read again from the new container, as the earlier pointer belonged to a buffer already given
  // up. The byte count still holds because the output size has not changed.
  shown = static_cast<const std::uint8_t*>(display->GetBuf()->GetPlane(0));
  EXPECT_FALSE(std::all_of(shown, shown + shownBytes, [](std::uint8_t v) { return v == 0; }));
  stage.Terminate();
}

TEST_F(QuarroColorStageThreaded, WithoutDeviceTheStageIdlesWithUnallocatedBuffers) {
  CQuarroColorConvMng stage(&owner);
  // A missing device is not an error: Initialize returns 0 and sets up a pool of four buffers, but
  // starts no worker and allocates no picture memory.
  EXPECT_EQ(0, stage.Initialize(Command(), nullptr, false));
  EXPECT_FALSE(stage.HasRunningWorker());
  EXPECT_EQ(4u, stage.DisplayPoolSize());
  EXPECT_EQ(0u, stage.AllocatedDisplayBuffers());
  // A second Initialize, now without a command and in double mode, is accepted as well and leaves
  // the display pool at four instead of adding to it.
  EXPECT_EQ(0, stage.Initialize(nullptr, nullptr, true));
  EXPECT_EQ(4u, stage.DisplayPoolSize());
}

}  // namespace quarro_color_stage_test
