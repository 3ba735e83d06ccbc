// The RAW decode and colour stage: the development records it hands to the
// library (size codes, markers, SDI conversions), and frames developed by
// its worker in single and double mode against the library's own decode.
#include "playback/RawCtlMngDec.h"

#include "LogCapture.h"
#include "PlaybackTestSupport.h"
#include "rawdev/tests/DeviceTestSupport.h"
#include "RawClipFixture.h"
#include "playback/RawCtlBufRawF.h"
#include "rawdev/LutManager.h"
#include "rawdev/RawFormatCode.h"
#include "rawdev/RawSdk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace tolvane_dev;

namespace {

// Stands in for the stage's owner: it supplies a sequence link and a state that the test chooses.
// The state is atomic because a test changes it while the stage's worker is running. The default
// of 4 lets frames be developed as they arrive.
class FakeOwner : public CRawCtlMng {
 public:
  FakeOwner() { SetLink(std::make_shared<CRawCtlMngSeq>()); }
  std::int32_t GetState() override { return state.load(); }
  std::atomic<std::int32_t> state{4};
};

// The device record shared by these tests: a recorded size of 2048 x 1080, developed on the
// processor with one thread. Tests that need another codec, size or device kind change their own
// copy.
RawCtlDecDevice Device() {
  RawCtlDecDevice d;
  d.codecType = 11;
  d.recordedWidth = 2048;
  d.recordedHeight = 1080;
  d.device.kind = DEVICE_KIND_RESERVED;  // processor node
  d.device.threads = 1;
  return d;
}

TEST(DecodeStageRecords, DecodeSizeCodes) {
  struct Row {
    std::int32_t w, h;
    std::uint32_t wr, hr;
    std::int32_t override_;
    std::uint32_t format, code;
  };
  // Columns are output size, recorded size, override, format code and expected size code. Matching
  // either side is enough: 1024 x 5 from 2048 x 1080 is a half by width (0x200), and 7 x 270 is a
  // quarter by height (0x300). A non-zero override wins over the sizes, so 2048 x 1080 from 4096 x
  // 2160 gives 0x7100 without one but 0x200 with 3. Format codes 321 and 305 turn the 0x1100 and
  // 0x1200 of the large sizes into 0xF100 and 0xF200. No match gives 0xF001.
  const Row rows[] = {
      {1920, 1080, 4096, 2160, 0, 0, 0x7200}, {2048, 1080, 4096, 2160, 0, 0, 0x7100},
      {2048, 1080, 4096, 2160, 3, 0, 0x200},  {1000, 1000, 4096, 2160, 0, 0, 0xF001},
      {8192, 4320, 8192, 4320, 0, 0, 0x1100}, {8192, 4320, 8192, 4320, 0, 321, 0xF100},
      {7680, 4320, 8192, 4320, 0, 0, 0x1200}, {7680, 4320, 8192, 4320, 0, 305, 0xF200},
      {4096, 2160, 4096, 2160, 0, 0, 0x5100}, {3840, 2160, 4096, 2160, 0, 0, 0x5200},
      {2048, 999, 2048, 1080, 0, 0, 0x100},   {1024, 5, 2048, 1080, 0, 0, 0x200},
      {7, 270, 2048, 1080, 0, 0, 0x300},      {256, 1, 2048, 1080, 0, 0, 0x400},
      {128, 1, 2048, 1080, 0, 0, 0x500},      {64, 1, 2048, 1080, 0, 0, 0xF001},
      {1, 1, 2048, 1080, 2, 0, 0x100},        {1, 1, 2048, 1080, 4, 0, 0x300},
      {1, 1, 2048, 1080, 5, 0, 0x400},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.code, CRawCtlMngDec::DecodeSizeCode(r.w, r.h, r.wr, r.hr, r.override_, r.format))
        << r.w << "x" << r.h << " override " << r.override_;
  }
}

TEST(DecodeStageRecords, PrepareParamFillsTheDecoderControl) {
  _SRawPlaySetting s;
  s.outputWidth = 2048;
  s.outputHeight = 1080;
  // This override decides the size code: without it, 2048 x 1080 from 4096 x 2160 would give
  // 0x7100, not the 0x200 expected below.
  s.decodeSize = 3;
  s.anamorphic = 150;
  s.debayerQuality = 1;
  s.flip = corvel::FLIP_TYPE_VERTICAL;
  s.whiteBalance = 4300;
  // The mode is not passed on as it stands: the control receives 255, which the log line shows as
  // "white ff". The 4300 above arrives as the clip's kelvin, while the viewing kelvin is 6500
  // without being set here.
  s.whiteBalanceMode = 7;
  RawCtlDecDevice d = Device();
  d.codecType = 5;
  d.recordedWidth = 4096;
  d.recordedHeight = 2160;
  d.highFrameRate = 1;
  d.device.threads = 6;
  RawDevControlEx2 c{};
  RawDevControlResizer r{};
  testsupport::LogCapture log(3);
  ASSERT_EQ(0, CRawCtlMngDec::PrepareParam(&c, &r, &s, &d, -1));
  EXPECT_EQ(0x200u, c.sizeCode);
  EXPECT_EQ(1u, c.pictureFormat);  // codec 5: the high-frame-rate byte
  EXPECT_EQ(0u, r.squeezeCode);    // the override decodes without de-squeeze
  EXPECT_EQ(1u, c.debayerQuality);
  EXPECT_EQ(static_cast<std::uint32_t>(ORIGIN_VERTICAL_FLIP), c.origin);
  EXPECT_EQ(255u, c.whiteBalanceMode);
  EXPECT_EQ(4300u, c.clipKelvin);
  EXPECT_EQ(6500u, c.vpKelvin);
  EXPECT_EQ(6u, c.threadCount);
  // 1000 x 1000 matches nothing: 0xF001 and standard quality.
  s.decodeSize = 0;
  s.outputWidth = 1000;
  s.outputHeight = 1000;
  ASSERT_EQ(0, CRawCtlMngDec::PrepareParam(&c, &r, &s, &d, -1));
  EXPECT_EQ(0xF001u, c.sizeCode);
  EXPECT_EQ(0u, c.debayerQuality);
  EXPECT_EQ(3u, r.squeezeCode);
  // This line comes from the first call, the one with an output of 2048 x 1080 and a recorded
  // width of 4096.
  EXPECT_TRUE(log.Has("(2048,1080) de-ana 100 HighQuality for HFR original width 4096 white ff"));
  EXPECT_EQ(-1, CRawCtlMngDec::PrepareParam(nullptr, &r, &s, &d, -1));
  // 8192 x 4320 with format code 0 gives 0x1100.
  d.highFrameRate = 0;
  d.recordedWidth = 8192;
  d.recordedHeight = 4320;
  s.outputWidth = 8192;
  s.outputHeight = 4320;
  ASSERT_EQ(0, CRawCtlMngDec::PrepareParam(&c, &r, &s, &d, -1));
  EXPECT_EQ(0x1100u, c.sizeCode);
}

TEST(DecodeStageRecords, MarkerSettings) {
  struct Row {
    std::int32_t w, h, target, code, d;
    std::uint32_t n1, d1, n2, d2, squeeze;
  };
  // Target 3 fills marker 1, target 4 fills marker 2, and 5 fills neither. With code 0 the ratio
  // is taken from the picture size: 1330 x 1000 gives 4:3 and 1850 x 1000 gives 185:100. A
  // non-zero code ignores the size, so 100 x 100 with code 2 gives 13:9. The squeeze code depends
  // on d alone, from 125 (1) up to 200 (6); 0, 100 and 133 give 0.
  const Row rows[] = {
      {1920, 1080, 3, 0, 100, 16, 9, 0, 0, 0},    {4096, 1716, 4, 0, 133, 0, 0, 4096, 1716, 0},
      {1000, 1000, 3, 0, 125, 1, 1, 0, 0, 1},     {900, 1600, 3, 0, 200, 9, 16, 0, 0, 6},
      {1920, 1080, 5, 0, 130, 0, 0, 0, 0, 2},     {100, 100, 3, 2, 165, 13, 9, 0, 0, 4},
      {4096, 2160, 3, 0, 180, 4096, 2160, 0, 0, 5}, {100, 100, 4, 99, 150, 0, 0, 16, 9, 3},
      {1330, 1000, 3, 0, 0, 4, 3, 0, 0, 0},       {2350, 1000, 3, 0, 0, 22, 10, 0, 0, 0},  // 2.35f < 2.35
      {2380, 1000, 3, 0, 0, 4096, 1716, 0, 0, 0}, {1850, 1000, 3, 0, 0, 185, 100, 0, 0, 0},
  };
  const std::uint32_t marker[3] = {2, 1, 1};
  for (const Row& r : rows) {
    // Zeroed for each row, so a marker that the call does not fill reads 0 over 0 and nothing
    // carries over from the row before.
    RawDevControlResizer z{};
    CRawCtlMngDec::SetupMarkerSetting(&z, r.w, r.h, r.target, r.code, r.d, ColorParam{}, marker);
    EXPECT_EQ(r.n1, z.marker1Num) << r.w << "x" << r.h;
    EXPECT_EQ(r.d1, z.marker1Den) << r.w << "x" << r.h;
    EXPECT_EQ(r.n2, z.marker2Num) << r.w << "x" << r.h;
    EXPECT_EQ(r.d2, z.marker2Den) << r.w << "x" << r.h;
    EXPECT_EQ(r.squeeze, z.squeezeCode) << r.d;
  }
}

// The SDI conversions give legal 10-bit levels on a default ColorParam and
// are those of the other kinds when an input-transform LUT is set.
TEST(DecodeStageRecords, SdiConversionsKeepLegalLevels) {
  ColorParam plain;
  for (std::int32_t mode : {1, 2}) {
    RawDevControlColorConv c{};
    CRawCtlMngDec::SetupColorConvControl(&c, plain, mode);
    // Mode 1 selects v210 and mode 2 selects r210. Both must have black at 64 and white at 940,
    // the legal range in 10 bits.
    EXPECT_EQ(mode == 1 ? PIXEL_FORMAT_V210 : PIXEL_FORMAT_R210, c.outputFormat);
    EXPECT_EQ(64u, c.outputBlack) << mode;
    EXPECT_EQ(940u, c.outputWhite) << mode;
    EXPECT_EQ(0u, c.inputFormat);
  }
  ColorParam lut;
  lut.ict_lut_enable = true;
  // Pairs each SDI mode with the LUT manager's kind that it must match: mode 1 with kind 3, mode 2
  // with kind 0.
  for (auto [mode, kind] : {std::pair{1, 3}, std::pair{2, 0}}) {
    RawDevControlColorConv ours{};
    CRawCtlMngDec::SetupColorConvControl(&ours, lut, mode);
    RawDevControlColorConv theirs{};
    InitColorConvControl(&theirs, false);
    CLutManager::GetInstance()->getColorConvParam(&theirs, &lut, 10, kind);
    EXPECT_EQ(theirs.outputBlack, ours.outputBlack) << mode;
    EXPECT_EQ(theirs.outputWhite, ours.outputWhite) << mode;
    EXPECT_EQ(0, std::memcmp(theirs.outputMatrix, ours.outputMatrix, sizeof(ours.outputMatrix))) << mode;
  }
}

// Holds the owner as a fixture member, so it outlives the stages, which are locals of the test
// bodies and keep a pointer to it. The helpers build commands and input frames, wait for output,
// and make the reference picture.
class DecodeStageThreaded : public ::testing::Test {
 protected:
  FakeOwner owner;

  // 2048 / 8 = 256 and 1080 / 8 = 135, so the output size agrees with decode size 5.
  static std::shared_ptr<_SRawPlayCmd> Command(bool displayOutput) {
    auto cmd = std::make_shared<_SRawPlayCmd>();
    cmd->setting.outputWidth = 256;
    cmd->setting.outputHeight = 135;
    cmd->setting.decodeSize = 5;  // an eighth of 2048 x 1080
    cmd->setting.displayOutput = displayOutput;
    cmd->setting.colorStamp = 77;
    return cmd;
  }
  // A read-stage frame holding one RAW picture.
  static RawCtlContPtr RawFrame(const testsupport::Bytes& picture, std::int32_t frame, std::int32_t sequence,
                                const std::shared_ptr<_SRawPlayCmd>& cmd) {
    auto b = std::make_shared<CRawCtlBufRawF>();
    std::uint8_t* data = b->Allocate(static_cast<std::uint32_t>(picture.size()));
    std::memcpy(data, picture.data(), picture.size());
    // The range can only be set once Allocate has provided memory; without it SetData refuses and
    // the frame would carry no data.
    b->SetData(static_cast<std::uint32_t>(picture.size()), 0);
    auto c = std::make_shared<CRawCtlBufCont>(b, nullptr);
    c->m_frameNumber = frame;
    c->m_sequence = sequence;
    c->m_request = 1;
    c->m_src = cmd;
    return c;
  }
  // Polls every 2 ms because the worker delivers on its own thread. It returns an empty pointer
  // when the time runs out, so a test can also pass a short limit to show that nothing arrives.
  static RawCtlContPtr Next(CRawCtlMngDec& dec, bool sdi = false, int ms = testsupport::kWorkWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (RawCtlContPtr c = sdi ? dec.GetOutBuf2() : dec.GetOutBuf()) return c;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
  }
  // The library's own decode of the picture with the stage's records.
  static std::vector<std::uint8_t> Reference(const testsupport::Bytes& picture, const _SRawPlaySetting& setting) {
    RawCtlDecDevice d = Device();
    RawDevControlEx2 control{};
    RawDevControlResizer resizer{};
    // The records come from the same PrepareParam that the stage uses, so a difference in the
    // pictures points to the stage's handling and not to other settings.
    EXPECT_EQ(0, CRawCtlMngDec::PrepareParam(&control, &resizer, &setting, &d, -1));
    RawDevControlColorConv colour{};
    InitColorConvControl(&colour, true);
    colour.outputFormat = PIXEL_FORMAT_BGRX_U8;
    RawDevColorParam holder{};
    control.processMode = static_cast<std::uint32_t>(
        CLutManager::GetInstance()->getRawDevColorParam(&colour, &setting.color, &holder, setting.whiteBalance, 8, 1));
    control.hostOutput = 1;
    TolvaneInternal* dec = TolvaneInternal::create();
    RawDevAttribute2 a{};
    // The attributes give the plane size that the output buffer needs, so they are asked for
    // before the buffer is made. Control and colour records must be complete by now, as initialize
    // takes the same ones.
    EXPECT_EQ(0, dec->getAttribute(&control, &resizer, &colour, &a));
    EXPECT_EQ(0, dec->initialize(&control, &resizer, &colour));
    const ColorParam& c = setting.color;
    dec->setWhiteBalance(c.ict_kelvin_from, c.ict_kelvin_from, 3 * c.ict_tint_from, 3 * c.ict_tint_from,
                         3 * c.ict_tint_from, 3 * c.ict_tint_from, 3 * c.ict_tint_from, 3 * c.ict_tint_from,
                         static_cast<WHITE_BALANCE_MODE>(setting.whiteBalanceMode), c.ict_vp_meta_kelvin,
                         c.ict_vp_meta_blend);
    dec->setSharpness(0);
    std::vector<std::uint8_t> out(a.planeSize[0]);
    RawDevBuffer in{};
    // The buffer record has a non-const plane pointer for input and output alike, hence the cast
    // on the input picture.
    in.plane[0] = const_cast<std::uint8_t*>(picture.data());
    in.size[0] = static_cast<std::uint32_t>(picture.size());
    RawDevBuffer o{};
    o.plane[0] = out.data();
    o.size[0] = a.planeSize[0];
    EXPECT_EQ(0, dec->process(&in, &o));
    TolvaneInternal::destroy(dec);
    return out;
  }
};

TEST_F(DecodeStageThreaded, InitializeWithoutCommandLeavesAnEmptyStage) {
  CRawCtlMngDec dec(&owner);
  // Having nothing to set up is not an error: the call returns 0 and starts no worker. A command
  // without a device record, below, ends the same way.
  EXPECT_EQ(0, dec.Initialize(nullptr, nullptr, false));
  EXPECT_FALSE(dec.HasRunningWorker());
  EXPECT_EQ(0, dec.Initialize(Command(true), nullptr, false));
  EXPECT_FALSE(dec.HasRunningWorker());
}

TEST_F(DecodeStageThreaded, SingleModeEqualsTheLibrarysOwnDecode) {
  CRawCtlMngDec dec(&owner);
  const RawCtlDecDevice d = Device();
  auto cmd = Command(true);
  ASSERT_EQ(0, dec.Initialize(cmd, &d, false));
  EXPECT_EQ(CRawCtlMngDec::MODE_SINGLE, dec.GetMode());
  // Initialize twice without Terminate still works.
  ASSERT_EQ(0, dec.Initialize(cmd, &d, false));
  const testsupport::Bytes picture = playback_test::RawPicture(3, 9);
  // Frame 12 and sequence 5 differ from each other and from the defaults of the helpers, so a
  // swapped or lost value would show in the output.
  dec.PutInBuf(RawFrame(picture, 12, 5, cmd));
  RawCtlContPtr out = Next(dec);
  ASSERT_TRUE(out);
  EXPECT_EQ(0, out->m_status);
  EXPECT_EQ(12, out->m_frameNumber);
  EXPECT_EQ(5, out->m_sequence);
  // Only the low 24 bits are compared with the command's stamp of 77; the test makes no claim
  // about the upper byte.
  EXPECT_EQ(77u, out->m_colorStamp & 0xFFFFFF);
  const std::vector<std::uint8_t> expected = Reference(picture, cmd->setting);
  ASSERT_EQ(expected.size(), out->GetBuf()->GetPlaneSize(0));
  // The match must be exact to the byte, since single mode runs the same decode straight to the
  // display format.
  EXPECT_EQ(0, std::memcmp(expected.data(), out->GetBuf()->GetPlane(0), expected.size()));
  EXPECT_LT(0, dec.m_lastDuration.load());
  dec.Terminate();
}

TEST_F(DecodeStageThreaded, DoubleModeDisplayWithinOneCodeOfSingleAndLegalSdiLevels) {
  const RawCtlDecDevice d = Device();
  auto cmd = Command(true);
  cmd->setting.sdiOutputMode = 1;  // v210
  const testsupport::Bytes picture = playback_test::RawPicture(4, 11);
  CRawCtlMngDec dec(&owner);
  ASSERT_EQ(0, dec.Initialize(cmd, &d, true));
  EXPECT_EQ(CRawCtlMngDec::MODE_DOUBLE, dec.GetMode());
  dec.PutInBuf(RawFrame(picture, 1, 1, cmd));
  RawCtlContPtr display = Next(dec);
  // In double mode one input frame gives two outputs, and the SDI picture is fetched from the
  // second one.
  RawCtlContPtr sdi = Next(dec, true);
  ASSERT_TRUE(display && sdi);
  EXPECT_EQ(0, display->m_status);
  EXPECT_EQ(0, sdi->m_status);
  const std::vector<std::uint8_t> single = Reference(picture, cmd->setting);
  ASSERT_EQ(single.size(), display->GetBuf()->GetPlaneSize(0));
  const auto* got = static_cast<const std::uint8_t*>(display->GetBuf()->GetPlane(0));
  int worst = 0;
  for (std::size_t i = 0; i < single.size(); ++i) worst = std::max(worst, std::abs(int(single[i]) - int(got[i])));
  // The display picture passes through the float intermediate here, while the reference is decoded
  // directly, so rounding may differ by one code.
  EXPECT_LE(worst, 1);
  // v210 words of the SDI picture: no luma above white (940) and no chroma
  // above 960 (16-bit levels on a 10-bit output clamp most of the picture
  // at 1023); plane 0 as large as its frame bytes.
  const std::uint32_t pitch = (256 + 47) / 48 * 128;
  ASSERT_EQ(pitch * 135, sdi->GetBuf()->GetPlaneSize(0));
  const auto* words = static_cast<const std::uint32_t*>(sdi->GetBuf()->GetPlane(0));
  for (std::size_t row = 0; row < 135; ++row) {
    // Six pixels take four words, so 256 / 6 = 42 whole groups make 168 of the row's 192 words.
    // The last four pixels and the padding are left out.
    for (std::size_t i = 0; i < 256 / 6 * 4; ++i) {
      const std::uint32_t w = words[row * pitch / 4 + i];
      for (int s = 0; s < 3; ++s) {
        const std::uint32_t v = (w >> (10 * s)) & 0x3FF;
        // Counts the samples within a group of four words. Word 1, sample 0 is number 3, which is
        // odd and therefore luma; even numbers are chroma.
        const bool luma = (3 * (i % 4) + s) % 2 == 1;  // Cb Y Cr Y ...
        ASSERT_LE(v, luma ? 940u : 960u) << row << " " << i << " " << s;
      }
    }
  }
  dec.Terminate();
}

TEST_F(DecodeStageThreaded, AFailedReadTravelsWithoutDecodeAndCueingDevelopsTheNewestOnly) {
  const RawCtlDecDevice d = Device();
  auto cmd = Command(true);
  CRawCtlMngDec dec(&owner);
  ASSERT_EQ(0, dec.Initialize(cmd, &d, false));
  RawCtlContPtr failed = RawFrame(playback_test::RawPicture(0, 1), 3, 1, cmd);
  // A status set by the read stage must come out unchanged with its frame number, although no
  // picture is developed.
  failed->m_status = -10;
  dec.PutInBuf(failed);
  failed.reset();
  RawCtlContPtr out = Next(dec);
  ASSERT_TRUE(out);
  EXPECT_EQ(-10, out->m_status);
  EXPECT_EQ(3, out->m_frameNumber);
  out.reset();
  // Holds the worker back while three frames queue up. In state 4 it could develop each one as it
  // came, and there would be no backlog to skip.
  owner.state = 0;
  auto seq = owner.GetLink();
  for (int i = 0; i < 3; ++i) {
    // Each sequence number is entered in the owner's link before its frame is queued, as the link
    // is what the final check reads.
    seq->Push(10 + i);
    dec.PutInBuf(RawFrame(playback_test::RawPicture(i, 1), i, 10 + i, cmd));
  }
  owner.state = 2;
  // No further frame arrives to wake the worker, so it has to be told that the state has changed.
  dec.Notify();
  out = Next(dec);
  ASSERT_TRUE(out);
  EXPECT_EQ(2, out->m_frameNumber);
  EXPECT_EQ(0, out->m_status);
  // A short limit is enough to show that frames 0 and 1 were dropped and not merely delayed.
  EXPECT_FALSE(Next(dec, false, 300));
  // The skipped frames' numbers, 10 and 11, have left the link too; only that of the developed
  // frame remains.
  EXPECT_EQ((std::deque<std::int32_t>{12}), seq->Snapshot());
  dec.Terminate();
}

// Output buffers that cannot be made pinned (the stand-in OpenCL runtime
// refuses the first buffer) are made once more in host memory.
TEST_F(DecodeStageThreaded, PinnedOutputBuffersFallBackToHostMemory) {
  device_test::FakeOpenCl fake;
  fake.AddGpu("Fake GPU");
  COpenClLoader loader(fake.path());
  playback_test::ClQueue q(loader, CL_DEVICE_TYPE_GPU);
  ASSERT_TRUE(q.ok());
  RawCtlDecDevice d = Device();
  // A GPU device with a context and a queue makes the stage ask for pinned output buffers first.
  d.device.kind = DEVICE_KIND_GPU;
  d.device.context = q.context();
  d.device.queue = q.queue();
  // Only the first create call fails. It is set before Initialize so that it is in place whenever
  // the stage makes its first buffer.
  fake.FailCall("clCreateBuffer", 1);
  auto cmd = Command(true);
  CRawCtlMngDec dec(&owner, &loader);
  testsupport::LogCapture log;
  ASSERT_EQ(0, dec.Initialize(cmd, &d, false));
  dec.PutInBuf(RawFrame(playback_test::RawPicture(1, 2), 1, 1, cmd));
  RawCtlContPtr out = Next(dec);
  ASSERT_TRUE(out);
  EXPECT_EQ(0, out->m_status);
  EXPECT_EQ(CRawCtlBufDec::MEMORY_HOST, static_cast<CRawCtlBufDec*>(out->GetBuf())->GetMemoryKind());
  // Lets go of the output frame before Terminate, so the test no longer holds one of the stage's
  // buffers when it shuts down.
  out.reset();
  dec.Terminate();
  // The failed pinned attempt must be logged, while the other message must stay absent because the
  // second attempt in host memory succeeds.
  EXPECT_TRUE(log.Has("CRawCtlMngDec::AllocOutBuf: Failed to allocate buffer[0] pinned:1"));
  EXPECT_FALSE(log.Has("CRawCtlMngDec::AllocOutBuf: Failed to allocate buffer pinned"));
}

}  // namespace
