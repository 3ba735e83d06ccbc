// The display stage: release in the order of the frame-order queue, frames
// that wait for an earlier one, numbers the queue does not hold, the shown
// mark on the frame's command; the delivered-frame view; and delivered
// frames that outlive a pool rebuild, their stages and their player.
#include "PlaybackTestSupport.h"
#include "playback/RawCtlBufDec.h"
#include "playback/RawCtlBufGui.h"
#include "playback/RawCtlMngGui.h"
#include "playback/RawCtlTiming.h"
#include "players/FakeFramePipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using playback_test::Containing;
using playback_test::LogLines;

// An owner that counts how often its state is read (once a worker pass).
class CountingOwner final : public CRawCtlMng {
 public:
  std::int32_t GetState() override {
    std::lock_guard lock(m_mutex);
    ++m_reads;
    m_cond.notify_all();
    return CRawCtlMng::GetState();
  }
  // Returns once the worker has read the state n more times (waking it).
  void WaitPasses(CRawCtlMng& stage, int n) {
    std::unique_lock lock(m_mutex);
    const int target = m_reads + n;
    while (m_reads < target) {
      stage.Notify();
      m_cond.wait_for(lock, std::chrono::milliseconds(5));
    }
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  int m_reads = 0;
};

// An owner with its frame-order queue and a display stage whose frames go
// to a list (unpaced: its clock never runs).
class DisplayStageThreaded : public ::testing::Test {
 protected:
  DisplayStageThreaded() {
    link = std::make_shared<CRawCtlMngSeq>();
    owner.SetLink(link);
    owner.SetState(RAW_OWNER_PLAYING);
    stage = std::make_unique<CRawCtlMngGui>(&owner, &idleClock);
    stage->SetFrameCallback([this](const RawCtlContPtr& frame) {
      std::lock_guard lock(mutex);
      delivered.push_back(frame->m_sequence);
      cond.notify_all();
      return 0;
    });
  }
  ~DisplayStageThreaded() override { stage.reset(); }

  void Put(std::int32_t sequence, std::shared_ptr<_SRawPlayCmd> command = nullptr) {
    auto c = std::make_shared<CRawCtlBufCont>();
    c->m_sequence = sequence;
    c->m_frameNumber = 100 + sequence;
    c->m_src = std::move(command);
    stage->PutInBuf(std::move(c));
  }
  std::vector<std::int32_t> WaitDelivered(std::size_t n) {
    std::unique_lock lock(mutex);
    cond.wait(lock, [&] { return delivered.size() >= n; });
    return delivered;
  }
  std::vector<std::int32_t> Delivered() {
    std::lock_guard lock(mutex);
    return delivered;
  }
  // Two handshakes: the worker has made at least one full pass over what
  // was queued before. The handshake drops the frames that could leave.
  void Settle() {
    ASSERT_EQ(stage->Sync(), 0);
    ASSERT_EQ(stage->Sync(), 0);
  }

  CountingOwner owner;
  std::shared_ptr<CRawCtlMngSeq> link;
  CRawCtlTiming idleClock;
  std::unique_ptr<CRawCtlMngGui> stage;
  std::mutex mutex;
  std::condition_variable cond;
  std::vector<std::int32_t> delivered;
};

}  // namespace

TEST_F(DisplayStageThreaded, FramesLeaveInRequestOrder) {
  for (int n : {1, 2, 3}) link->Push(n);
  ASSERT_EQ(stage->Initialize(), 0);
  Put(3);
  Put(1);
  Put(2);
  EXPECT_EQ(WaitDelivered(3), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(link->Size(), 0u);
  Settle();  // the delivery of frame 3 has finished
  EXPECT_EQ(stage->GetLastFrameNumber(), 103);
}

TEST_F(DisplayStageThreaded, FrameWaitsUntilTheEarlierOneArrivesOrIsRemoved) {
  ASSERT_EQ(stage->Initialize(), 0);
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "earlier number removed" : "earlier frame arrives");
    link->Clear();
    link->Push(1);
    link->Push(2);
    const std::size_t before = Delivered().size();
    Put(2);
    Settle();
    EXPECT_EQ(Delivered().size(), before);  // 2 waits for 1
    if (removed) {
      link->Remove(1);  // what a stage that drops frame 1 does
      stage->Notify();
      EXPECT_EQ(WaitDelivered(before + 1).back(), 2);
    } else {
      Put(1);
      const auto got = WaitDelivered(before + 2);
      EXPECT_EQ(std::vector<std::int32_t>(got.end() - 2, got.end()), (std::vector<std::int32_t>{1, 2}));
    }
  }
}

TEST_F(DisplayStageThreaded, AbsentNumberLeavesAtOnceWithOneLine) {
  link->Push(5);
  ASSERT_EQ(stage->Initialize(), 0);
  const auto lines = LogLines([&] {
    Put(9);
    WaitDelivered(1);
    Settle();
  });
  EXPECT_EQ(Delivered(), (std::vector<std::int32_t>{9}));
  EXPECT_EQ(Containing(lines, "[INFO_] CRawCtlMngGui::sequenceChk Not in queue 9").size(), 1u);
  EXPECT_EQ(link->Snapshot(), (std::deque<std::int32_t>{5}));
}

TEST_F(DisplayStageThreaded, NothingLeavesWhileTheOwnerIsIdle) {
  owner.SetState(RAW_OWNER_IDLE);
  ASSERT_EQ(stage->Initialize(), 0);
  Put(1);
  owner.WaitPasses(*stage, 3);
  EXPECT_TRUE(Delivered().empty());
  owner.SetState(RAW_OWNER_STILL);
  stage->Notify();
  EXPECT_EQ(WaitDelivered(1), (std::vector<std::int32_t>{1}));
}

TEST_F(DisplayStageThreaded, ShownCommandWakesItsWaiterAlsoWithoutCallback) {
  stage->SetFrameCallback(nullptr);
  ASSERT_EQ(stage->Initialize(), 0);
  auto command = std::make_shared<_SRawPlayCmd>();
  command->flags = RAW_CMD_FLAG_WAIT_DISPLAY;
  std::thread waiter([command] { command->WaitShown(); });
  Put(4, command);
  waiter.join();
  {
    std::lock_guard lock(command->lock);
    EXPECT_EQ(command->state, RAW_CMD_STATE_SHOWN);
    EXPECT_EQ(command->flags, 0u);
  }
  EXPECT_EQ(stage->GetLastFrameNumber(), 104);
}

TEST_F(DisplayStageThreaded, InitializeEmptiesTheQueueAndKeepsTheWorker) {
  link->Push(1);
  link->Push(2);
  ASSERT_EQ(stage->Initialize(), 0);
  Put(2);  // waits for 1
  ASSERT_EQ(stage->Initialize(), 0);
  link->Clear();
  link->Push(5);
  Put(5);
  // Had frame 2 stayed queued, it would leave first (its number is gone).
  EXPECT_EQ(WaitDelivered(1), (std::vector<std::int32_t>{5}));
}

// ---------------------------------------------------------------- view

TEST(DeliveredFrameView, EmptyViewAnswersItsDefaults) {
  const corvel::CRawCtlBufGui view(nullptr);
  EXPECT_EQ(view.GetPicture(), nullptr);
  EXPECT_EQ(view.GetPictureSize(), 0u);
  EXPECT_EQ(view.GetFrameNumber(), 0);
  EXPECT_EQ(view.GetClipIndex(), 0);
  EXPECT_EQ(view.GetClipFrame(), 0);
  EXPECT_EQ(view.GetColorStamp(), 0u);
  EXPECT_EQ(view.GetStatus(), 0);
  EXPECT_EQ(view.GetWidth(), 0u);
  EXPECT_EQ(view.GetHeight(), 0u);
  EXPECT_EQ(view.GetFlipType(), corvel::FLIP_TYPE_NONE);
  EXPECT_EQ(view.GetAnamorphic(), 100u);
}

TEST(DeliveredFrameView, FieldsComeFromTheBufferElseTheContainer) {
  auto noBuffer = std::make_shared<CRawCtlBufCont>();
  noBuffer->m_frameNumber = 40;
  noBuffer->m_status = -10;
  noBuffer->m_colorStamp = 0x08000007;
  noBuffer->m_flip = corvel::FLIP_TYPE_VERTICAL;
  noBuffer->m_anamorphic = 150;
  const corvel::CRawCtlBufGui bare(noBuffer);
  EXPECT_EQ(bare.GetPicture(), nullptr);
  EXPECT_EQ(bare.GetFrameNumber(), 40);
  EXPECT_EQ(bare.GetStatus(), -10);
  EXPECT_EQ(bare.GetColorStamp(), 0x08000007u);
  EXPECT_EQ(bare.GetFlipType(), corvel::FLIP_TYPE_VERTICAL);
  EXPECT_EQ(bare.GetAnamorphic(), 150u);

  auto buffer = std::make_shared<CRawCtlBufDec>();
  RawCtlBufLayout layout;
  layout.planes[0] = {nullptr, 32 * 4 * 4, 32, 4, 8};
  ASSERT_TRUE(buffer->Allocate(&layout, true, false, 0, nullptr, nullptr));
  buffer->m_frameNumber = 41;
  buffer->m_clipIndex = 2;
  buffer->m_frameInClip = 9;
  auto withBuffer = std::make_shared<CRawCtlBufCont>(buffer, nullptr);
  withBuffer->m_frameNumber = 1;  // the buffer's header counts
  withBuffer->m_colorStamp = 5;
  const corvel::CRawCtlBufGui view(withBuffer);
  EXPECT_EQ(view.GetPicture(), buffer->GetPlane(0));
  EXPECT_EQ(view.GetPictureSize(), view.GetWidth() * view.GetHeight() * 4);
  EXPECT_EQ(view.GetWidth(), 32u);
  EXPECT_EQ(view.GetHeight(), 4u);
  EXPECT_EQ(view.GetFrameNumber(), 41);
  EXPECT_EQ(view.GetClipIndex(), 2);
  EXPECT_EQ(view.GetClipFrame(), 9);
  EXPECT_EQ(view.GetColorStamp(), 5u);
}

// ---------------------------------------------------------------- lifetime

// A delivered frame stays valid for as long as its holder keeps it: across
// a rebuild of its stage's pool (which never hands the held buffer out
// again) and the destruction of the stages and the player. AddressSanitizer
// sees any read of freed memory and any give-back to a destroyed stage.
TEST(DeliveredFrameThreaded, HeldFrameOutlivesPoolRebuildStagesAndPlayer) {
  players_test::HoldingCapture capture;
  auto player = std::make_unique<players_test::FakeFramePipeline>(16, 8, 4);
  player->SetCapture(&capture);
  ASSERT_TRUE(player->Deliver(7, 0xAB));
  auto frames = capture.Take();
  ASSERT_EQ(frames.size(), 1u);
  const boost::shared_ptr<corvel::IVideoDeliverBuffer> held = frames.front();
  frames.clear();
  const std::uint8_t* picture = held->GetPicture();
  ASSERT_NE(picture, nullptr);

  player->RebuildPool();
  // The new pool hands out its four buffers, never the held one.
  std::vector<boost::shared_ptr<corvel::IVideoDeliverBuffer>> fresh;
  for (int i = 0; i < 5; ++i) {
    if (!player->Deliver(20 + i, static_cast<std::uint8_t>(i))) break;
    for (auto& f : capture.Take()) fresh.push_back(std::move(f));
  }
  ASSERT_EQ(fresh.size(), 4u);
  for (const auto& f : fresh) EXPECT_NE(f->GetPicture(), picture);
  fresh.clear();  // back to the new pool
  ASSERT_TRUE(player->Deliver(30, 0x11));
  EXPECT_NE(capture.Take().front()->GetPicture(), picture);

  player.reset();  // the stages and the player go
  EXPECT_EQ(held->GetFrameNumber(), 7);
  EXPECT_EQ(held->GetWidth(), 16u);
  const std::uint32_t size = held->GetPictureSize();
  ASSERT_EQ(size, 16u * 8u * 4u);
  for (std::uint32_t i = 0; i < size; ++i) ASSERT_EQ(held->GetPicture()[i], 0xAB) << i;
}

// A frame released after a pool rebuild is dropped from the stage without
// a complaint and never joins the new pool's free list.
TEST(DeliveredFrameThreaded, FrameReleasedAfterPoolRebuildStaysOutOfTheNewPool) {
  players_test::HoldingCapture capture;
  players_test::FakeFramePipeline player(16, 8, 2);
  player.SetCapture(&capture);
  ASSERT_TRUE(player.Deliver(1, 0x01));
  auto held = capture.Take();
  player.RebuildPool();
  const auto lines = LogLines([&] { held.clear(); });
  EXPECT_TRUE(Containing(lines, "Cannot find buffer").empty());
  int delivered = 0;
  std::vector<boost::shared_ptr<corvel::IVideoDeliverBuffer>> keep;
  while (delivered < 3 && player.Deliver(10 + delivered, 0x02)) {
    ++delivered;
    for (auto& f : capture.Take()) keep.push_back(std::move(f));
  }
  EXPECT_EQ(delivered, 2);  // the new pool's two buffers, no third
}
