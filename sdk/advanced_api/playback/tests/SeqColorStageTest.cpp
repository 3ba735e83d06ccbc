// The sequence colour stage on sequences oiiotool makes, fed by the
// sequence read stage: what the main adjuster receives from a 10-bit DPX
// (checked against oiiotool's own reading) and a half-float OpenEXR, frames
// read through OpenImageIO, flip and anamorphic changes, forced colour
// rebuilds, double mode, and a frame whose packed bytes cannot be unpacked.
#include "playback/SeqCtlMngColor.h"
#include "playback/SeqCtlMngRd.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>

using namespace tolvane_dev;
namespace fs = std::filesystem;

namespace seq_color_stage_test {

// Runs the read manager and the colour stage by hand, one frame at a time, without a player
// between them. A read request gives a container, the container is put into the stage, and the
// stage's outputs are polled until one arrives. The stage unpacks into the buffer of the container
// it was given, so the tests compare the planes of the read container after the conversion and
// take status, flip and ratio from the output. The read manager is set up first, because the stage
// works on its containers and one device description takes its code bits from it.
class FakeOwner : public CRawCtlMng {
 public:
  FakeOwner() { SetLink(std::make_shared<CRawCtlMngSeq>()); }
  std::int32_t GetState() override { return state.load(); }
  // Stays at playing throughout, since no test changes it; atomic so that a manager may ask for it
  // from another thread.
  std::atomic<std::int32_t> state{RAW_OWNER_PLAYING};
};

// Counts the parameter set-ups and passes each one on, so a test can tell a rebuilt conversion
// from a reused one.
class ProbedSeqColor : public CSeqColorConvMng {
 public:
  using CSeqColorConvMng::CSeqColorConvMng;
  // Shut down here, while the counter and the override still exist. By the time the base
  // destructor runs, both are gone and a virtual call would no longer reach this class.
  ~ProbedSeqColor() override { Shutdown(); }
  std::atomic<int> parameterCalls{0};

 protected:
  std::int32_t MainSetParameter(const RawDevControlColorConv* colour) override {
    ++parameterCalls;
    return CSeqColorConvMng::MainSetParameter(colour);
  }
};

// The same size is written out in kFill, so change the two together. Device and Command use it for
// both input and output, which leaves the pictures unscaled.
constexpr int kW = 48;
constexpr int kH = 32;
const char* const kFill = "--pattern fill:topleft=0.1,0.2,0.3:topright=0.9,0.5,0.2:bottomleft=0.3,0.3,0.3:"
                          "bottomright=1,1,1 48x32 3";

// Every sample oiiotool reads from a file, channel after channel of each
// pixel in row order (the 16-bit or float values of its --dumpdata).
std::vector<double> DumpData(const fs::path& file) {
  const auto [code, out] = testsupport::Run("oiiotool --dumpdata '" + file.string() + "'");
  std::vector<double> values;
  // A failed run gives an empty list; callers check for 48 * 32 * 3 = 4608 samples before they
  // compare anything.
  if (code != 0) return values;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto colon = line.find("Pixel (");
    if (colon == std::string::npos) continue;
    // Starts behind the brackets, so the pixel's coordinates are not read as samples.
    std::istringstream in(line.substr(line.find("):") + 2));
    for (int c = 0; c < 3; ++c) {
      double v = 0;
      in >> v;
      values.push_back(v);
    }
  }
  return values;
}

// Each test makes its read manager on the heap: a std::mutex ends without
// telling the thread checker, so managers that tests placed at one stack
// address would read to it as one set of locks taken in changing orders.
class SeqColorStageThreaded : public ::testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_TOOL("oiiotool");
  }
  // Writes stem_0001.ext onwards, all with the same picture, and returns the first path; frame
  // index 0 is therefore file 0001. The depth goes into the command line unquoted, which lets a
  // caller append further options to it.
  fs::path Make(const std::string& stem, const std::string& ext, const std::string& depth, int frames) {
    fs::path first;
    for (int i = 1; i <= frames; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "%s_%04d.%s", stem.c_str(), i, ext.c_str());
      const fs::path p = dir.path() / name;
      // EXPECT, because ASSERT cannot be used in a function that returns a value.
      EXPECT_EQ(0, testsupport::Run(std::string("oiiotool ") + kFill + " -d " + depth + " -o '" + p.string() + "'").first);
      if (i == 1) first = p;
    }
    return first;
  }
  static QuarroColorDevice Device(std::int32_t format, std::int32_t range = 0) {
    QuarroColorDevice d;
    d.recordedWidth = kW;
    d.recordedHeight = kH;
    d.formatCode = format;
    // Format 25 goes with 16-bit integer samples; the other code used here, 23, goes with 32-bit
    // floats.
    d.bitDepth = format == 25 ? 16 : 32;
    d.transferKind = range;
    d.device.kind = DEVICE_KIND_RESERVED;
    d.device.threads = 1;
    return d;
  }
  // A new command on each call, so a test can change its own without touching another's.
  static std::shared_ptr<_SRawPlayCmd> Command() {
    auto c = std::make_shared<_SRawPlayCmd>();
    c->setting.outputWidth = kW;
    c->setting.outputHeight = kH;
    c->setting.sdiOutputMode = 1;
    return c;
  }
  // Polls every 2 ms and returns null once the time is up, so callers must test the result. The
  // sdi flag picks the second output and has no effect on a read manager.
  template <class Stage>
  static RawCtlContPtr Next(Stage& s, bool sdi = false, int ms = testsupport::kWorkWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      RawCtlContPtr c;
      // Decided at compile time, so that GetOutBuf2 is not required of the read manager.
      if constexpr (std::is_same_v<Stage, CSeqRdMng>) {
        c = s.GetOutBuf();
      } else {
        c = sdi ? s.GetOutBuf2() : s.GetOutBuf();
      }
      if (c) return c;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
  }
  // Reads frame n and converts it; the read container (whose buffer the
  // stage unpacked) and the display output.
  std::pair<RawCtlContPtr, RawCtlContPtr> Convert(CSeqRdMng& rd, CSeqColorConvMng& stage, std::uint32_t n,
                                                  std::shared_ptr<_SRawPlayCmd> cmd) {
    EXPECT_EQ(0, rd.ReadReq(n, static_cast<std::int32_t>(n), 1, cmd));
    RawCtlContPtr in = Next(rd);
    // A read that times out gives two nulls, and the stage is not fed.
    if (!in) return {};
    stage.PutInBuf(in);
    RawCtlContPtr out = Next(stage);
    // Double mode has a second output for the frame; it is taken and dropped so that it does not
    // wait in front of the next frame's.
    if (stage.IsDoubleMode()) Next(stage, true);
    return {in, out};
  }
  testsupport::TempDir dir;
  FakeOwner owner;
};

TEST_F(SeqColorStageThreaded, TenBitDpxReachesTheAdjusterAsSixteenBitPlanes) {
  const fs::path first = Make("dpx", "dpx", "uint10 --attrib oiio:Endian big", 2);
  const std::vector<double> expected = DumpData(first);
  ASSERT_EQ(std::size_t{kW * kH * 3}, expected.size());
  for (const bool sdi : {false, true}) {
    for (const std::int32_t range : {0, 2}) {
      auto manager = std::make_unique<CSeqRdMng>(&owner);
      CSeqRdMng& rd = *manager;
      ASSERT_EQ(0, rd.Initialize(first.wstring(), 4, 4));
      CSeqColorConvMng stage(&owner);
      // The planes hold 10-bit codes widened (1023 is 65535), and their video
      // levels are 64 and 940 widened the same way, as the player sets up.
      QuarroColorDevice d = Device(25, range);
      // Must be set before Initialize, which is handed this description.
      d.codeBits = rd.GetCodeBits();
      EXPECT_EQ(10u, d.codeBits);
      auto cmd = Command();
      cmd->setting.color.input_gamma = ColorParam::GAMMA_REC709;
      cmd->setting.color.input_range = range == 2 ? 1 : 2;
      ASSERT_EQ(0, stage.Initialize(cmd, &d, sdi));
      const RawDevControlColorConv c = stage.GetColorConv();
      EXPECT_EQ(1u, c.inputFormat);
      // Worked out, video black is 4096 + 4 = 4100 and video white 60160 + 58 = 60218; range 2
      // uses the full 0 to 65535.
      EXPECT_EQ(range == 2 ? 0u : (64u << 6 | 64u >> 4), c.inputBlack);
      EXPECT_EQ(range == 2 ? 65535u : (940u << 6 | 940u >> 4), c.inputWhite);
      auto [in, out] = Convert(rd, stage, 0, cmd);
      ASSERT_TRUE(in && out);
      EXPECT_EQ(0, out->m_status);
      auto* b = static_cast<CSeqReaderBuf*>(in->GetBuf());
      int wrong = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const auto* plane = static_cast<const std::uint16_t*>(b->GetPlane(static_cast<std::uint32_t>(ch)));
        ASSERT_NE(nullptr, plane);
        // The pitch is in bytes; halved, it steps in 16-bit samples and takes in any padding at
        // the row's end.
        const std::uint32_t pitch = b->GetFrameDesc().planes[ch].pitch / 2;
        for (int y = 0; y < kH; ++y) {
          for (int x = 0; x < kW; ++x) {
            // The dump holds 16-bit values, so the shift brings back the 10-bit code. Code 512
            // must then appear in the plane as 32768 + 32 = 32800.
            const auto v10 = static_cast<std::uint32_t>(expected[std::size_t(y * kW + x) * 3 + ch]) >> 6;
            if (plane[y * pitch + x] != ((v10 << 6) | (v10 >> 4))) ++wrong;
          }
        }
      }
      EXPECT_EQ(0, wrong) << "sdi " << sdi << " range " << range;
      stage.Terminate();
    }
  }
}

TEST_F(SeqColorStageThreaded, HalfFloatExrReachesTheAdjusterAsFloatPlanes) {
  const fs::path first = Make("exr", "exr", "half", 2);
  const std::vector<double> expected = DumpData(first);
  ASSERT_EQ(std::size_t{kW * kH * 3}, expected.size());
  auto manager = std::make_unique<CSeqRdMng>(&owner);
  CSeqRdMng& rd = *manager;
  ASSERT_EQ(0, rd.Initialize(first.wstring(), 4, 4));
  CSeqColorConvMng stage(&owner);
  const QuarroColorDevice d = Device(23);
  ASSERT_EQ(0, stage.Initialize(Command(), &d, false));
  EXPECT_EQ(0u, stage.GetColorConv().inputFormat);
  // Converts the second file although the expected values come from the first; both hold the same
  // picture.
  auto [in, out] = Convert(rd, stage, 1, Command());
  ASSERT_TRUE(in && out);
  EXPECT_EQ(0, out->m_status);
  auto* b = static_cast<CSeqReaderBuf*>(in->GetBuf());
  double worst = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const auto* plane = static_cast<const float*>(b->GetPlane(static_cast<std::uint32_t>(ch)));
    const std::uint32_t pitch = b->GetFrameDesc().planes[ch].pitch / 4;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        worst = std::max(worst, std::abs(plane[y * pitch + x] - expected[std::size_t(y * kW + x) * 3 + ch]));
      }
    }
  }
  EXPECT_LT(worst, 1e-6);  // the half values exactly, up to the dump's digits
  stage.Terminate();
}

TEST_F(SeqColorStageThreaded, AFrameReadThroughTheImageLibraryIsNotUnpacked) {
  const fs::path first = Make("tif", "tif", "uint16", 1);
  auto manager = std::make_unique<CSeqRdMng>(&owner);
  CSeqRdMng& rd = *manager;
  ASSERT_EQ(0, rd.Initialize(first.wstring(), 4, 4));
  CSeqColorConvMng stage(&owner);
  const QuarroColorDevice d = Device(25);
  ASSERT_EQ(0, stage.Initialize(Command(), &d, false));
  auto [in, out] = Convert(rd, stage, 0, Command());
  ASSERT_TRUE(in && out);
  // Format code 0 marks a buffer with nothing left to unpack, even though the device still states
  // 25.
  EXPECT_EQ(0, static_cast<CSeqReaderBuf*>(in->GetBuf())->GetFormatCode());
  EXPECT_EQ(0, out->m_status);
  stage.Terminate();
}

TEST_F(SeqColorStageThreaded, FlipPerFrameAnamorphicAtSetUpForcedRebuilds) {
  const fs::path first = Make("dpx", "dpx", "uint10 --attrib oiio:Endian big", 3);
  auto manager = std::make_unique<CSeqRdMng>(&owner);
  CSeqRdMng& rd = *manager;
  ASSERT_EQ(0, rd.Initialize(first.wstring(), 6, 4));
  ProbedSeqColor stage(&owner);
  const QuarroColorDevice d = Device(25);
  auto cmd = Command();
  ASSERT_EQ(0, stage.Initialize(cmd, &d, false));
  // A copy, so the command the stage was set up with keeps its old flip and ratio.
  auto changed = std::make_shared<_SRawPlayCmd>(*cmd);
  changed->setting.flip = corvel::FLIP_TYPE_VERTICAL;
  changed->setting.anamorphic = 200;
  auto out = Convert(rd, stage, 0, changed).second;
  ASSERT_TRUE(out);
  // The flip follows the frame's own command, without a new parameter set-up.
  EXPECT_EQ(3, out->m_flip);
  EXPECT_EQ(0, out->m_anamorphic);  // the set-up's ratio
  EXPECT_EQ(0, stage.parameterCalls);
  out.reset();
  // Only a new set-up brings in the ratio of 200.
  ASSERT_EQ(0, stage.Initialize(changed, &d, false));
  out = Convert(rd, stage, 1, changed).second;
  ASSERT_TRUE(out);
  EXPECT_EQ(200, out->m_anamorphic);
  out.reset();
  auto forced = std::make_shared<_SRawPlayCmd>(*changed);
  forced->setting.color.force_apply = true;
  // Each forced frame adds one set-up although the settings stay the same, and the jumps in frame
  // order do not matter. The total of 3 also shows that neither Initialize nor the earlier frames
  // added to the count.
  for (std::uint32_t n : {2u, 0u, 1u}) ASSERT_TRUE(Convert(rd, stage, n, forced).second);
  EXPECT_EQ(3, stage.parameterCalls);
  stage.Terminate();
}

// A frame whose packed bytes fail to unpack is a failed frame: status -10,
// not the earlier frame's picture delivered as good.
TEST_F(SeqColorStageThreaded, AFrameThatCannotBeUnpackedComesOutFailed) {
  const fs::path first = Make("bad", "exr", "half", 2);
  const fs::path second = dir.path() / "bad_0002.exr";
  std::string bytes = testsupport::ReadFile(second);
  ASSERT_GT(bytes.size(), 400u);
  // Overwrites only the last 200 bytes. With more than 400 in the file, its start stays intact, so
  // the read succeeds and the damage shows up at unpacking.
  for (std::size_t i = bytes.size() - 200; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0x5A ^ i);
  testsupport::WriteFile(second, bytes);
  auto manager = std::make_unique<CSeqRdMng>(&owner);
  CSeqRdMng& rd = *manager;
  ASSERT_EQ(0, rd.Initialize(first.wstring(), 4, 4));
  CSeqColorConvMng stage(&owner);
  const QuarroColorDevice d = Device(23);
  ASSERT_EQ(0, stage.Initialize(Command(), &d, false));
  // A good frame goes first, so there is an earlier picture that could wrongly be delivered again.
  auto good = Convert(rd, stage, 0, Command());
  ASSERT_TRUE(good.second);
  EXPECT_EQ(0, good.second->m_status);
  good = {};
  auto [in, out] = Convert(rd, stage, 1, Command());
  ASSERT_TRUE(in && out);
  EXPECT_EQ(0, in->m_status);  // read, left packed
  EXPECT_EQ(-10, out->m_status);
  // The failure is set on the buffer as well as on the container, and the frame keeps its number,
  // so it still comes out in its place.
  EXPECT_EQ(-10, out->GetBuf()->m_status);
  EXPECT_EQ(1, out->m_frameNumber);
  stage.Terminate();
}

}  // namespace seq_color_stage_test
