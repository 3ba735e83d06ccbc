// The SDI output stage on the virtual card: frames put back into sequence
// order and held until the display stage has delivered the earlier ones,
// frames dropped while output does not run or when a sync asks, the flat
// picture of a failed frame, the write-back of the card's format into the
// play command, and the streams the card wrote, decoded by ffmpeg.
#include "SdiTestSupport.h"

#include "LogCapture.h"
#include "Tools.h"
#include "VirtualSdiCard.h"
#include "playback/RawCtlBufDec.h"
#include "playback/RawCtlMngSdi.h"

#include <fendrel/ResultCodes.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace rc = corvel::rc;
using testsupport::LogCapture;
using testsupport::VirtualSdiCard;

// Numerator first, then denominator: the stage logs this pair as 25/1.
constexpr std::uint32_t kRate[2] = {25, 1};

// Rows are padded to whole blocks. YCbCr packs 48 pixels into 128 bytes, so a width of 1920 gives
// 40 blocks, 5120 bytes a row and 5,529,600 bytes at 1080 lines. RGB packs 64 pixels into 256
// bytes: 30 blocks, 7680 bytes a row, 8,294,400 in all.
std::uint32_t FrameBytes(int width, int height, bool ycbcr) {
  return ycbcr ? static_cast<std::uint32_t>((width + 47) / 48 * 128 * height)
               : static_cast<std::uint32_t>((width + 63) / 64 * 256 * height);
}

// A frame of the card's layout in a colour stage's SDI buffer.
RawCtlContPtr MakeFrame(std::int32_t sequence, const std::string& bytes, bool ycbcr, std::int32_t status = 0) {
  // The status belongs to the buffer and the sequence number to the container around it. Plane 0
  // holds the whole packed frame, so only its size is set, and Allocate has to succeed before the
  // copy has a target. A refused allocation gives an empty pointer.
  auto buffer = std::make_shared<CRawCtlBufDec>();
  RawCtlBufLayout layout;
  layout.planes[0].size = static_cast<std::uint32_t>(bytes.size());
  layout.flag = ycbcr ? 1 : 0;
  if (!buffer->Allocate(&layout, true, false, 0, nullptr, nullptr)) return {};
  std::memcpy(buffer->GetPlane(0), bytes.data(), bytes.size());
  buffer->m_status = status;
  auto frame = std::make_shared<CRawCtlBufCont>(buffer, nullptr);
  frame->m_sequence = sequence;
  return frame;
}

// 4:2:2 planes whose values name the frame.
testsupport::Planes10 YuvPattern(int width, int height, int seed) {
  // Luma runs from 64 to 940 and both chroma planes stay within 64 to 960, the nominal 10-bit
  // video range. The seed shifts each plane by a different step: the first luma sample is 64 for
  // seed 0 and 161 for seed 1, so swapped frames cannot compare equal.
  testsupport::Planes10 p;
  for (int i = 0; i < width * height; ++i) p.p0.push_back(static_cast<std::uint16_t>(64 + (i + seed * 97) % 877));
  // Chroma is halved across only, with an odd width rounded up: 1920 x 1080 gives 960 x 1080
  // samples in each chroma plane.
  for (int i = 0; i < (width + 1) / 2 * height; ++i) {
    p.p1.push_back(static_cast<std::uint16_t>(64 + (i * 3 + seed * 31) % 897));
    p.p2.push_back(static_cast<std::uint16_t>(960 - (i + seed * 13) % 897));
  }
  return p;
}

// Frames the card has written to its (only) stream, waiting for at least n.
std::size_t WaitShown(const VirtualSdiCard& card, std::size_t n) {
  // The last count read is returned even when the wait runs out, so a caller's comparison shows
  // how many frames did arrive. It can also exceed n, which lets an exact comparison catch surplus
  // frames.
  std::size_t got = 0;
  testsupport::WaitUntil(
      [&] {
        // The card may not have opened a stream yet; back() on an empty list is undefined, so that
        // case counts as zero frames.
        const auto streams = card.Streams();
        got = streams.empty() ? 0 : VirtualSdiCard::ReadIndex(streams.back()).size();
        return got >= n;
      },
      std::chrono::milliseconds(10));
  return got;
}

class SdiStageThreaded : public ::testing::Test {
 protected:
  // The bridge to the card is reached through a global accessor and outlives a single test, so it
  // is finalized before and after each one. The frame-order queue is linked here, before any test
  // starts the stage.
  void SetUp() override {
    GetDeckLinkInstance()->Finalize();
    owner.SetLink(order);
  }
  void TearDown() override { GetDeckLinkInstance()->Finalize(); }

  // Selects the mode and starts the stage for it (owner state 0: the worker
  // shows nothing until the test sets it).
  void Start(int width, int colour) {
    // The mode has to be selected first, and the command has to ask for the same size: a command
    // for 1280 x 720 against a 1920 x 1080 selection is refused.
    ASSERT_TRUE(sdi_test::SelectMode(width, 1080, colour));
    command.setting.outputWidth = width;
    command.setting.outputHeight = 1080;
    ASSERT_EQ(stage.Initialize(&command, kRate), rc::OK);
  }

  // Declaration order matters: the stage takes the owner's address, and members are destroyed in
  // reverse, so the stage ends while the owner, the command and the queue still exist.
  std::shared_ptr<CRawCtlMngSeq> order = std::make_shared<CRawCtlMngSeq>();
  CRawCtlMng owner;
  _SRawPlayCmd command;
  CRawCtlMngSdi stage{&owner};
};



TEST_F(SdiStageThreaded, InitializeRefusesAMissingOrZeroArgumentWithoutTouchingTheCard) {
  VirtualSdiCard card(sdi_test::kHdCard);
  ASSERT_TRUE(sdi_test::SelectMode(1920, 1080, 0));
  LogCapture log;
  EXPECT_EQ(stage.Initialize(nullptr, kRate), rc::INVALID_ARG);
  EXPECT_EQ(stage.Initialize(&command, nullptr), rc::INVALID_ARG);
  // Each case zeroes exactly one of width, height, numerator and denominator, so every check is
  // exercised alone.
  for (auto [w, h, n, d] : {std::array<std::uint32_t, 4>{0, 1080, 25, 1}, {1920, 0, 25, 1}, {1920, 1080, 0, 1},
                            {1920, 1080, 25, 0}}) {
    command.setting.outputWidth = static_cast<std::int32_t>(w);
    command.setting.outputHeight = static_cast<std::int32_t>(h);
    const std::uint32_t rate[2] = {n, d};
    EXPECT_EQ(stage.Initialize(&command, rate), rc::INVALID_ARG);
  }
  EXPECT_EQ(log.Count("<CRawCtlMngSdi::Initialize><Invalid parameter (NULL)>"), 2);
  EXPECT_TRUE(log.Has("<CRawCtlMngSdi::Initialize><Invalid parameter (0,1080) 25/1>"));
  EXPECT_TRUE(log.Has("<CRawCtlMngSdi::Initialize><Invalid parameter (1920,1080) 25/0>"));
  // No line from the card's own Initialize means that the arguments were refused before the card
  // was reached.
  EXPECT_EQ(log.Count("<CDeckLink::Initialize>"), 0);
  EXPECT_FALSE(stage.HasRunningWorker());
}

TEST_F(SdiStageThreaded, InitializeWritesTheCardsDepthAndColourIntoTheCommand) {
  VirtualSdiCard card(sdi_test::kHdCard);
  struct Case {
    int colour;
    std::int32_t mode;
  };
  // The second pass initializes the same stage again with the other colour. Depth and mode are set
  // back to 8 and 0 each time, so the expected values can only come from the current call.
  for (Case c : {Case{0, 1}, Case{1, 2}}) {
    command.setting.outputDepth = 8;
    command.setting.sdiOutputMode = 0;
    Start(1920, c.colour);
    EXPECT_EQ(command.setting.outputDepth, 10) << c.colour;
    EXPECT_EQ(command.setting.sdiOutputMode, c.mode) << c.colour;
  }
}

TEST_F(SdiStageThreaded, AFailedStartIsLoggedByBridgeAndStageAndReturned) {
  VirtualSdiCard card(sdi_test::kHdCard);
  ASSERT_TRUE(sdi_test::SelectMode(1920, 1080, 0));
  // The size differs from the selected mode while both are nonzero, so the stage's own argument
  // check passes and the failure comes from the bridge. Both log lines carry the same code.
  command.setting.outputWidth = 1280;
  command.setting.outputHeight = 720;
  LogCapture log;
  EXPECT_EQ(stage.Initialize(&command, kRate), rc::INVALID_ARG);
  EXPECT_TRUE(log.Has("<CRawCtlSdi::Initialize><DeckLink initialize failed -2113929214 (1280,720) 25/1>"));
  EXPECT_TRUE(log.Has("<CRawCtlMngSdi::Initialize><No valid SDI out -2113929214>"));
  // Output does not run: a frame is dropped.
  stage.PutInBuf(MakeFrame(0, std::string(FrameBytes(1920, 1080, true), '\0'), true));
  EXPECT_FALSE(stage.GetInBuf());
}

TEST_F(SdiStageThreaded, IsChangedBeforeAnyInitializeReportsTheSelection) {
  VirtualSdiCard card(sdi_test::kHdCard);
  ASSERT_TRUE(sdi_test::SelectMode(2048, 1080, 0));
  // Both flags start as the opposite of what is expected, and width and colour differ from the
  // selection, so the call must write them to pass.
  bool changed = false, notSelected = true;
  int w = 1920, h = 1080, colour = 1;
  EXPECT_EQ(stage.IsChanged(&changed, &notSelected, &w, &h, &colour), rc::OK);
  EXPECT_TRUE(changed);
  EXPECT_FALSE(notSelected);
  EXPECT_EQ((std::array<int, 3>{w, h, colour}), (std::array<int, 3>{2048, 1080, 0}));
}

TEST_F(SdiStageThreaded, FramesComeOutInAscendingSequenceAndWaitForTheDisplayOrder) {
  VirtualSdiCard card(sdi_test::kHdCard);
  Start(1920, 0);
  const std::string bytes(FrameBytes(1920, 1080, true), '\0');
  // Out of order, nothing in the frame-order queue: ascending, all at once.
  for (std::int32_t n : {2, 0, 1, 1}) stage.PutInBuf(MakeFrame(n, bytes, true));
  // Sequence 1 was put in twice and comes out twice: equal numbers are neither merged nor dropped.
  std::vector<std::int32_t> got;
  while (RawCtlContPtr f = stage.GetInBuf()) got.push_back(f->m_sequence);
  EXPECT_EQ(got, (std::vector<std::int32_t>{0, 1, 1, 2}));

  // 6 waits behind 5 in the frame-order queue; 9 is not in it and goes.
  order->Push(5);
  order->Push(6);
  stage.PutInBuf(MakeFrame(6, bytes, true));
  EXPECT_FALSE(stage.GetInBuf());
  stage.PutInBuf(MakeFrame(5, bytes, true));
  RawCtlContPtr f = stage.GetInBuf();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->m_sequence, 5);
  EXPECT_FALSE(stage.GetInBuf());  // the stage only looks: 5 is still at the front
  order->Remove(5);                // the display stage delivered 5
  f = stage.GetInBuf();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->m_sequence, 6);
  // Taking 6 from the stage leaves its number in the frame-order queue; only Remove takes an entry
  // out.
  EXPECT_EQ(order->Size(), 1u);
}

TEST_F(SdiStageThreaded, AFrameWhileOutputIsStoppedEmptiesTheQueue) {
  VirtualSdiCard card(sdi_test::kHdCard);
  Start(1920, 0);
  const std::string bytes(FrameBytes(1920, 1080, true), '\0');
  stage.PutInBuf(MakeFrame(0, bytes, true));
  stage.PutInBuf(MakeFrame(1, bytes, true));
  // Output is stopped behind the stage's back, through the bridge. After the next frame is put in,
  // nothing is left: 0 and 1 go along with 2.
  GetDeckLinkInstance()->DeInitialize();
  stage.PutInBuf(MakeFrame(2, bytes, true));
  EXPECT_FALSE(stage.GetInBuf());
  // Reset stops output the same way and keeps the selection.
  ASSERT_EQ(stage.Initialize(&command, kRate), rc::OK);
  stage.PutInBuf(MakeFrame(3, bytes, true));
  EXPECT_EQ(stage.Reset(), rc::OK);
  EXPECT_FALSE(stage.GetInBuf());
  EXPECT_FALSE(GetDeckLinkInstance()->IsRunning());
  // A depth of 10 after the reset shows that the selection survived, although output no longer
  // runs.
  EXPECT_EQ(GetDeckLinkInstance()->GetBitDepth(), 10u);
}

TEST_F(SdiStageThreaded, ASyncDropsTheFramesThatAreDueAndKeepsTheHeldOnes) {
  VirtualSdiCard card(sdi_test::kHdCard);
  Start(1920, 0);
  const std::string bytes(FrameBytes(1920, 1080, true), '\0');
  // Frame 1 is not in the frame-order queue, so nothing holds it and it is due. Frame 6 waits
  // behind 5, and 5 is removed only after the sync so that 6 is still held when Sync looks.
  order->Push(5);
  order->Push(6);
  stage.PutInBuf(MakeFrame(1, bytes, true));
  stage.PutInBuf(MakeFrame(6, bytes, true));
  ASSERT_EQ(stage.Sync(), rc::OK);
  order->Remove(5);
  RawCtlContPtr f = stage.GetInBuf();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->m_sequence, 6);
  EXPECT_FALSE(stage.GetInBuf());
  // Either no stream exists or its index is empty; both mean that the dropped frame never reached
  // the card.
  EXPECT_TRUE(card.Streams().empty() || VirtualSdiCard::ReadIndex(card.Streams().back()).empty());
}

TEST(SdiSubstitute, FillsWholeWordsAndGroupsOnly) {
  // YCbCr is filled in groups of 16 bytes: 37 bytes hold two groups, and the last 5 keep the 0xAB
  // marker. RGB is filled in words of 4: 10 bytes hold two words and leave 2 untouched.
  std::vector<unsigned char> v(37, 0xAB);
  CRawCtlMngSdi::FillSubstitute(v.data(), 37, true);
  const unsigned char group[16] = {0x00, 0x02, 0x04, 0x20, 0x00, 0x01, 0x08, 0x10,
                                   0x00, 0x02, 0x04, 0x20, 0x00, 0x01, 0x08, 0x10};
  EXPECT_EQ(std::memcmp(v.data(), group, 16), 0);
  EXPECT_EQ(std::memcmp(v.data() + 16, group, 16), 0);
  EXPECT_EQ(std::vector<unsigned char>(v.begin() + 32, v.end()), std::vector<unsigned char>(5, 0xAB));
  std::vector<unsigned char> w(10, 0xAB);
  CRawCtlMngSdi::FillSubstitute(w.data(), 10, false);
  EXPECT_EQ(w, (std::vector<unsigned char>{0x10, 0x04, 0x01, 0x00, 0x10, 0x04, 0x01, 0x00, 0xAB, 0xAB}));
}

TEST_F(SdiStageThreaded, TheCardShowsTheFramesInOrderAsFfmpegDecodesThem) {
  QM_REQUIRE_TOOL("ffmpeg");
  VirtualSdiCard card(sdi_test::kHdCard);
  Start(1920, 0);
  std::vector<testsupport::Planes10> planes;
  for (int i = 0; i < 3; ++i) planes.push_back(YuvPattern(1920, 1080, i));
  // Put in out of order while the owner is idle, then let it play.
  for (int i : {2, 0, 1}) stage.PutInBuf(MakeFrame(i, testsupport::PackV210(1920, 1080, planes[i]), true));
  // The state is set before the notification, so that the woken worker already finds the owner
  // playing.
  owner.SetState(4);
  stage.Notify();
  ASSERT_EQ(WaitShown(card, 3), 3u);
  const auto stream = card.Streams().back();
  for (int i = 0; i < 3; ++i) {
    testsupport::Planes10 got;
    // Index i is the position in the stream, so a match with pattern i proves the order as well as
    // the content. The samples must be equal without tolerance, since packing 10-bit values loses
    // nothing.
    ASSERT_TRUE(testsupport::DecodeStreamFrame(stream, 1920, 1080, i, &got));
    EXPECT_EQ(got.p0, planes[i].p0) << i;
    EXPECT_EQ(got.p1, planes[i].p1) << i;
    EXPECT_EQ(got.p2, planes[i].p2) << i;
  }
}

struct FlatCase {
  const char* name;
  int colour;  // the selected mode's
};

// WithParamInterface adds the parameter to the existing fixture, so Start and the shared members
// serve both pixel layouts.
class SdiStageFlatThreaded : public SdiStageThreaded, public ::testing::WithParamInterface<FlatCase> {};

TEST_P(SdiStageFlatThreaded, AFailedFrameDecodesFlat) {
  QM_REQUIRE_TOOL("ffmpeg");
  VirtualSdiCard card(sdi_test::kHdCard);
  const bool ycbcr = GetParam().colour == 0;
  Start(1920, GetParam().colour);
  // Stale picture contents that must not go out.
  std::string stale(FrameBytes(1920, 1080, ycbcr), '\x5A');
  // The status of -10 marks the frame as failed; the buffer has its full size, so only the status
  // can cause the substitute picture.
  stage.PutInBuf(MakeFrame(0, stale, ycbcr, -10));
  owner.SetState(4);
  stage.Notify();
  ASSERT_EQ(WaitShown(card, 1), 1u);
  testsupport::Planes10 got;
  ASSERT_TRUE(testsupport::DecodeStreamFrame(card.Streams().back(), 1920, 1080, 0, &got));
  // In YCbCr the neutral chroma value is 512. In RGB the second and third planes are colour
  // components too, and grey needs all three equal at 256.
  const std::uint16_t chroma = ycbcr ? 512 : 256;
  EXPECT_EQ(got.p0, std::vector<std::uint16_t>(got.p0.size(), 256));
  EXPECT_EQ(got.p1, std::vector<std::uint16_t>(got.p1.size(), chroma));
  EXPECT_EQ(got.p2, std::vector<std::uint16_t>(got.p2.size(), chroma));
  // The comparisons above size their expectation from the decoded planes and would pass on empty
  // ones, so this check is needed.
  EXPECT_FALSE(got.p0.empty());
}

// The names become test name suffixes, which googletest requires to be unique and free of spaces
// and punctuation.
const FlatCase kFlatCases[] = {{"V210", 0}, {"R210", 1}};
INSTANTIATE_TEST_SUITE_P(Cases, SdiStageFlatThreaded, ::testing::ValuesIn(kFlatCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
