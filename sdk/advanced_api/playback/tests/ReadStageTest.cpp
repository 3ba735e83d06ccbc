// The RAW read stage on clips of our RAW coding: opening, depth, requests
// and their answers, frames served from memory, stale requests while not
// playing, failed reads, and the free list after a reset.
#include "playback/RawCtlMngRd.h"

#include "LogCapture.h"
#include "RawClipFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using playback_test::RawClip;
using playback_test::RawPicture;

namespace {

// The player as the stage sees it: a play state, a frame-order queue and
// a count of notifications.
class ReadFakeOwner : public CRawCtlMng {
 public:
  ReadFakeOwner() { SetLink(std::make_shared<CRawCtlMngSeq>()); }
  std::int32_t GetState() override { return state.load(); }
  void Notify() override {
    ++notified;
    CRawCtlMng::Notify();
  }
  std::atomic<std::int32_t> state{4};
  std::atomic<int> notified{0};
};

// Each test makes its read manager on the heap: a std::mutex ends without
// telling the thread checker, so managers that tests placed at one stack
// address would read to it as one set of locks taken in changing orders.
class ReadStageThreaded : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  ReadFakeOwner owner;

  std::vector<RawChunkRecord> Clip(const std::string& name, int frames, std::uint32_t seed) {
    const fs::path p = dir / name;
    testsupport::WriteKitMxf(p, RawClip(frames, seed));
    return {RawChunkRecord{p.wstring(), 0, frames - 1, 0}};
  }
  static RawCtlContPtr Next(CRawCtlMngRd& rd, int ms = testsupport::kWorkWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (RawCtlContPtr c = rd.GetOutBuf()) return c;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
  }
  static bool Holds(const RawCtlContPtr& c, const testsupport::Bytes& picture) {
    CRawCtlBuf* b = c->GetBuf();
    return b->GetDataSize() == picture.size() && std::memcmp(b->GetData(), picture.data(), picture.size()) == 0;
  }
  static std::shared_ptr<_SRawPlayCmd> Cmd() { return std::make_shared<_SRawPlayCmd>(); }
};

TEST_F(ReadStageThreaded, ReadsServesFromMemoryAndRereadsAfterNewDecodeModes) {
  auto manager = std::make_unique<CRawCtlMngRd>(&owner);
  CRawCtlMngRd& rd = *manager;
  auto list = Clip("A001.mxf", 6, 1);
  ASSERT_EQ(0, rd.Initialize(&list, 4));
  EXPECT_EQ(4u, rd.PoolSize());
  ASSERT_EQ(0, rd.ReadReq(2, 1, 1, Cmd()));
  RawCtlContPtr c = Next(rd);
  ASSERT_TRUE(c);
  EXPECT_EQ(2, c->m_frameNumber);
  EXPECT_EQ(0, c->m_status);
  EXPECT_EQ(1, c->m_sequence);
  EXPECT_TRUE(Holds(c, RawPicture(2, 1)));
  std::int32_t clip = -5;
  EXPECT_FALSE(rd.PeekOutFile(&clip));
  c.reset();
  // The file changes on disk; the frame still comes from memory, also
  // after an Initialize with the same list.
  testsupport::WriteKitMxf(dir / "A001.mxf", RawClip(6, 2));
  ASSERT_EQ(0, rd.Initialize(&list, 4));
  ASSERT_EQ(0, rd.ReadReq(2, 2, 1, Cmd()));
  c = Next(rd);
  ASSERT_TRUE(c);
  EXPECT_TRUE(Holds(c, RawPicture(2, 1)));
  c.reset();
  rd.SetDecodeModes({256}, 0);
  ASSERT_EQ(0, rd.ReadReq(2, 3, 1, Cmd()));
  c = Next(rd);
  ASSERT_TRUE(c);
  EXPECT_TRUE(Holds(c, RawPicture(2, 2)));
}

TEST_F(ReadStageThreaded, RequestAnswers) {
  auto manager = std::make_unique<CRawCtlMngRd>(&owner);
  CRawCtlMngRd& rd = *manager;
  testsupport::LogCapture log;
  EXPECT_EQ(-1, rd.ReadReq(0, 0, 1, Cmd()));
  auto list = Clip("B001.mxf", 3, 3);
  ASSERT_EQ(0, rd.Initialize(&list, 2));
  EXPECT_EQ(-2, rd.ReadReq(3, 0, 1, Cmd()));
  EXPECT_EQ(-2, rd.ReadReq(static_cast<std::uint32_t>(-1), 0, 1, Cmd()));
  // Every buffer in use: 1, nothing queued.
  owner.state = 0;  // requests wait in the input queue
  ASSERT_EQ(0, rd.ReadReq(0, 1, 1, Cmd()));
  ASSERT_EQ(0, rd.ReadReq(1, 2, 1, Cmd()));
  EXPECT_EQ(1, rd.ReadReq(2, 3, 1, Cmd()));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(rd.GetOutBuf());
  owner.state = 4;
  rd.Notify();
  RawCtlContPtr a = Next(rd);
  RawCtlContPtr b = Next(rd);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(0, a->m_frameNumber);
  EXPECT_EQ(1, b->m_frameNumber);
  const auto text = log.Text();
  EXPECT_NE(std::string::npos, text.find("CRawCtlMngRd::ReadReq: File not opened"));
  EXPECT_NE(std::string::npos, text.find("CRawCtlMngRd::ReadReq: Duration over 3/3"));
}

TEST_F(ReadStageThreaded, WhilePausedOnlyTheNewestRequestIsRead) {
  auto manager = std::make_unique<CRawCtlMngRd>(&owner);
  CRawCtlMngRd& rd = *manager;
  auto list = Clip("C001.mxf", 5, 4);
  ASSERT_EQ(0, rd.Initialize(&list, 6));
  owner.state = 0;
  auto seq = owner.GetLink();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(0, rd.ReadReq(static_cast<std::uint32_t>(i), 10 + i, 1, Cmd()));
    seq->Push(10 + i);
  }
  owner.state = 2;
  rd.Notify();
  RawCtlContPtr c = Next(rd);
  ASSERT_TRUE(c);
  EXPECT_EQ(2, c->m_frameNumber);
  EXPECT_FALSE(Next(rd, 200));
  EXPECT_EQ((std::deque<std::int32_t>{12}), seq->Snapshot());
  EXPECT_EQ(5u, rd.FreeCount());
}

TEST_F(ReadStageThreaded, AMissingChunkGivesAFailedFrameServedAgainWithoutARead) {
  const fs::path a = dir / "D001.mxf";
  testsupport::WriteKitMxf(a, RawClip(3, 5));
  std::vector<RawChunkRecord> list = {{L"", 0, 5, 0}, {a.wstring(), 0, 2, 0}, {L"", 3, 5, 0}};
  auto manager = std::make_unique<CRawCtlMngRd>(&owner);
  CRawCtlMngRd& rd = *manager;
  ASSERT_EQ(0, rd.Initialize(&list, 3));
  ASSERT_EQ(0, rd.ReadReq(4, 1, 1, Cmd()));
  RawCtlContPtr c = Next(rd);
  ASSERT_TRUE(c);
  EXPECT_EQ(-10, c->m_status);
  EXPECT_EQ(0u, c->GetBuf()->GetDataSize());
  EXPECT_EQ(1, c->m_clipIndex);
  // Still held: the next request of the frame shares the buffer.
  ASSERT_EQ(0, rd.ReadReq(4, 2, 1, Cmd()));
  RawCtlContPtr again = Next(rd);
  ASSERT_TRUE(again);
  EXPECT_EQ(c->GetBuf(), again->GetBuf());
  EXPECT_EQ(-10, again->m_status);
  EXPECT_EQ(2u, c->GetBuf()->m_useCount);
}

TEST_F(ReadStageThreaded, InitializeResultsAndDepth) {
  auto manager = std::make_unique<CRawCtlMngRd>(&owner);
  CRawCtlMngRd& rd = *manager;
  EXPECT_EQ(3u, rd.PoolSize());
  testsupport::LogCapture log;
  rd.SetQUeDepth(0);
  EXPECT_EQ(3u, rd.PoolSize());
  rd.SetQUeDepth(3);
  rd.SetQUeDepth(61);
  EXPECT_EQ(60u, rd.PoolSize());
  testsupport::WriteFile(dir / "junk.mxf", std::string(1000, 'j'));
  std::vector<RawChunkRecord> junk = {{(dir / "junk.mxf").wstring(), 0, 0, 0}};
  EXPECT_EQ(-3, rd.Initialize(&junk, 3));
  EXPECT_EQ(-1, rd.ReadReq(0, 0, 1, Cmd()));
  EXPECT_EQ(0, rd.Initialize(nullptr, 0));
  EXPECT_TRUE(log.Has("CRawCtlMngRd::Initialize: Failed to open file"));
  EXPECT_EQ(1, log.Count("<CRawCtlMngRd::SetQUeDepth><"));  // 61 only; 0 and 3 log nothing
  // Same files, another start offset: reopened (and read from the new place).
  auto list = Clip("E001.mxf", 4, 6);
  ASSERT_EQ(0, rd.Initialize(&list, 2));
  std::vector<RawChunkRecord> shifted = {{L"", 0, 2, 0}, {list[0].path, 0, 2, 1}};
  ASSERT_EQ(0, rd.Initialize(&shifted, 2));
  ASSERT_EQ(0, rd.ReadReq(0, 1, 1, Cmd()));
  RawCtlContPtr c = Next(rd);
  ASSERT_TRUE(c);
  EXPECT_TRUE(Holds(c, RawPicture(1, 6))) << c->m_status << " " << c->GetBuf()->GetDataSize() << " " << c->m_clipIndex;
}

TEST_F(ReadStageThreaded, ABufferReleasedAfterAResetEntersTheFreeListOnce) {
  auto manager = std::make_unique<CRawCtlMngRd>(&owner);
  CRawCtlMngRd& rd = *manager;
  auto list = Clip("F001.mxf", 3, 7);
  ASSERT_EQ(0, rd.Initialize(&list, 3));
  ASSERT_EQ(0, rd.ReadReq(1, 1, 1, Cmd()));
  RawCtlContPtr held = Next(rd);
  ASSERT_TRUE(held);
  EXPECT_EQ(2u, rd.FreeCount());
  ASSERT_EQ(0, rd.Initialize(nullptr, 0));  // resets every buffer, held or not
  EXPECT_EQ(3u, rd.FreeCount());
  held.reset();
  EXPECT_EQ(3u, rd.FreeCount());
}

}  // namespace
