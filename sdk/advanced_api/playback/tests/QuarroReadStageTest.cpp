// The compressed-video read stage on clips the ffmpeg command line makes:
// the pool after Initialize with and without records, busy frames (being
// read, a fifth use), the next-frame hints the reader gets, a failed library
// read, and the free list that SetQUeDepth lists again.
#include "playback/QuarroCtlMngRd.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quarro_read_stage_test {

CQuarroSymbol* Symbol() {
  static CQuarroSymbol* s = new CQuarroSymbol(KELFILEIO_PATH);
  return s;
}

class FakeOwner : public CRawCtlMng {
 public:
  FakeOwner() { SetLink(std::make_shared<CRawCtlMngSeq>()); }
  std::int32_t GetState() override { return state.load(); }
  void Notify() override {
    ++notified;
    CRawCtlMng::Notify();
  }
  std::atomic<std::int32_t> state{RAW_OWNER_PLAYING};
  std::atomic<int> notified{0};
};

// The stage with the hints its reads get recorded, and reads that wait for
// the test to open a gate.
class ProbedQuarroRd : public CQuarroRdMng {
 public:
  explicit ProbedQuarroRd(CRawCtlMng* owner) : CQuarroRdMng(owner, Symbol()) {}
  ~ProbedQuarroRd() override {
    Open();
    Shutdown();
  }
  void Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
  }
  void Open() {
    {
      std::lock_guard lock(m_mutex);
      m_closed = false;
    }
    m_cond.notify_all();
  }
  bool WaitReading(int ms = 5000) {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_reading; });
  }
  std::vector<std::uint32_t> Hints() {
    std::lock_guard lock(m_mutex);
    return m_hints;
  }

 protected:
  std::int32_t ReadFrame(std::uint32_t frame, std::uint32_t hint, CRawCtlBufPlanes* buffer) override {
    {
      std::unique_lock lock(m_mutex);
      m_hints.push_back(hint);
      m_reading = true;
      m_cond.notify_all();
      m_cond.wait(lock, [this] { return !m_closed; });
      m_reading = false;
    }
    return CQuarroRdMng::ReadFrame(frame, hint, buffer);
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_closed = false;
  bool m_reading = false;
  std::vector<std::uint32_t> m_hints;
};

class QuarroReadStageThreaded : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testsupport::HaveTool("ffmpeg")) return;
    s_dir = std::make_unique<testsupport::TempDir>();
    s_made = testsupport::Ffmpeg("-f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 6 -c:v prores_ks -profile:v 2 "
                                 "-pix_fmt yuv422p10le " +
                                 (s_dir->path() / "a.mov").string());
  }
  static void TearDownTestSuite() { s_dir.reset(); }
  void SetUp() override {
    QM_REQUIRE_TOOL("ffmpeg");
    ASSERT_TRUE(s_made);
    ASSERT_TRUE(Symbol()->m_valid);
  }
  // The clip, and a chunk whose file is missing (frames 6 to 8).
  static std::vector<RawChunkRecord> Clip() {
    return {{(s_dir->path() / "a.mov").wstring(), 0, 5, 0}, {L"", 6, 8, 0}};
  }
  static RawCtlContPtr Next(CReaderRdMng& rd, int ms = testsupport::kWorkWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (RawCtlContPtr c = rd.GetOutBuf()) return c;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
  }
  static std::shared_ptr<_SRawPlayCmd> Cmd() { return std::make_shared<_SRawPlayCmd>(); }
  static inline std::unique_ptr<testsupport::TempDir> s_dir;
  static inline bool s_made = false;
  FakeOwner owner;
};

TEST_F(QuarroReadStageThreaded, InitializeKeepsThePoolWithRecordsAndResizesItWithout) {
  CQuarroRdMng rd(&owner, Symbol());
  EXPECT_EQ(3u, rd.PoolSize());
  EXPECT_EQ(3u, rd.FreeCount());  // listed free from construction
  const auto clip = Clip();
  EXPECT_EQ(0, rd.Initialize(&clip, 8));
  EXPECT_EQ(3u, rd.PoolSize());
  EXPECT_EQ(9, rd.GetFrameCount());
  EXPECT_EQ(clip[0].path, rd.GetFilePath(5));
  EXPECT_EQ(L"", rd.GetFilePath(7));  // the missing chunk
  EXPECT_EQ(L"", rd.GetFilePath(9));
  EXPECT_EQ(0, rd.Initialize(nullptr, 8));
  EXPECT_EQ(8u, rd.PoolSize());
  EXPECT_EQ(8u, rd.FreeCount());
}

TEST_F(QuarroReadStageThreaded, RequestAnswers) {
  ProbedQuarroRd rd(&owner);
  testsupport::LogCapture log(3);
  EXPECT_EQ(-1, rd.ReadReq(0, 1, 1, Cmd()));  // nothing open yet
  const auto clip = Clip();
  ASSERT_EQ(0, rd.Initialize(&clip, 3));
  EXPECT_EQ(-2, rd.ReadReq(9, 2, 1, Cmd()));
  // A frame still being read is busy, not read twice.
  rd.Close();
  ASSERT_EQ(0, rd.ReadReq(2, 3, 1, Cmd()));
  ASSERT_TRUE(rd.WaitReading());
  EXPECT_EQ(10, rd.ReadReq(2, 4, 1, Cmd()));
  rd.Open();
  RawCtlContPtr first = Next(rd);
  ASSERT_TRUE(first);
  EXPECT_EQ(0, first->m_status);
  EXPECT_EQ(2, first->m_frameNumber);
  ASSERT_GT(first->GetBuf()->GetPlaneSize(0), 0u);
  // Served from memory three more times; the fifth use is busy.
  std::vector<RawCtlContPtr> held{first};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(0, rd.ReadReq(2, 10 + i, 1, Cmd())) << i;
    held.push_back(Next(rd));
    ASSERT_TRUE(held.back());
    EXPECT_EQ(first->GetBuf(), held.back()->GetBuf());
  }
  EXPECT_EQ(10, rd.ReadReq(2, 20, 1, Cmd()));
  EXPECT_EQ(1u, rd.Hints().size());  // one library read for all four
  held.pop_back();
  EXPECT_EQ(0, rd.ReadReq(2, 21, 1, Cmd()));
  held.push_back(Next(rd));
  // The missing chunk's frame comes out with -10.
  ASSERT_EQ(0, rd.ReadReq(7, 22, 1, Cmd()));
  std::int32_t chunk = -5;
  testsupport::WaitUntil([&] { return rd.PeekOutFile(&chunk); }, std::chrono::milliseconds(2));
  EXPECT_EQ(1, chunk);  // the chunk the reader found the frame in
  RawCtlContPtr failed = Next(rd);
  ASSERT_TRUE(failed);
  EXPECT_EQ(7, failed->m_frameNumber);
  EXPECT_EQ(-10, failed->m_status);
  EXPECT_EQ(0u, failed->GetBuf()->GetPlaneSize(0));
  EXPECT_TRUE(log.Has("CQuarroRdMng::ReadReq: File not opened"));
  EXPECT_TRUE(log.Has("CQuarroRdMng::ReadReq: Duration over 9/9"));
}

TEST_F(QuarroReadStageThreaded, NextFrameHints) {
  struct Row {
    std::int32_t state;
    std::int32_t count;  // the stage's frame count
    std::uint32_t frame;
    std::uint32_t hint;
  };
  const Row rows[] = {
      {RAW_OWNER_PLAYING, 6, 2, 3},            {RAW_OWNER_PLAYING, 6, 5, 0},
      {RAW_OWNER_PLAYING, 1, 0, 0xFFFFFFFFu},  {RAW_OWNER_STILL, 6, 2, 0xFFFFFFFFu},
      {RAW_OWNER_STOPPED, 6, 5, 0xFFFFFFFFu},
  };
  for (const Row& r : rows) {
    owner.state = r.state;
    ProbedQuarroRd rd(&owner);
    const auto clip = Clip();
    ASSERT_EQ(0, rd.Initialize(&clip, 3));
    rd.SetFrameCount(r.count);
    ASSERT_EQ(0, rd.ReadReq(r.frame, 1, 1, Cmd()));
    RawCtlContPtr c = Next(rd);
    ASSERT_TRUE(c) << r.frame;
    EXPECT_EQ(0, c->m_status);
    ASSERT_EQ(1u, rd.Hints().size());
    EXPECT_EQ(r.hint, rd.Hints()[0]) << "state " << r.state << " count " << r.count << " frame " << r.frame;
  }
}

TEST_F(QuarroReadStageThreaded, SetQUeDepthListsEveryUnusedBufferOnce) {
  CQuarroRdMng rd(&owner, Symbol());
  const auto clip = Clip();
  ASSERT_EQ(0, rd.Initialize(&clip, 3));
  ASSERT_EQ(0, rd.ReadReq(1, 1, 1, Cmd()));
  RawCtlContPtr held = Next(rd);
  ASSERT_TRUE(held);
  const int before = owner.notified.load();
  rd.SetQUeDepth(3);  // unchanged: the free list is rebuilt anyway
  EXPECT_EQ(2u, rd.FreeCount());
  EXPECT_GE(owner.notified.load() - before, 3);
  held.reset();  // back once, never twice
  EXPECT_EQ(3u, rd.FreeCount());
  rd.SetQUeDepth(0);
  EXPECT_EQ(3u, rd.FreeCount());
  // Close lets the library frames go; a cleaned buffer serves nothing.
  rd.Close();
  bool busy = true;
  EXPECT_FALSE(rd.GetCache(1, &busy));
  EXPECT_FALSE(busy);
}

// Two playlist items over one file (frames 3 to 5, then 0 to 2): each
// frame leaves the stage with its item and its frame within the clip, in the
// container as in the buffer, whether read, served again while held, or
// served again from the free list.
TEST_F(QuarroReadStageThreaded, FramesCarryTheirItemAndFrameWithinTheClip) {
  CQuarroRdMng rd(&owner, Symbol());
  const std::wstring file = (s_dir->path() / "a.mov").wstring();
  const std::vector<RawChunkRecord> items{{file, 0, 2, 3}, {file, 3, 5, 0}};
  ASSERT_EQ(0, rd.Initialize(&items, 3));
  struct Row {
    std::uint32_t frame;
    std::int32_t item;
    std::int32_t inClip;
  };
  const Row rows[] = {{0, 0, 3}, {2, 0, 5}, {3, 1, 0}, {5, 1, 2}};
  const auto check = [](const RawCtlContPtr& c, const Row& r, const char* how) {
    ASSERT_TRUE(c) << how << " frame " << r.frame;
    EXPECT_EQ(0, c->m_status) << how;
    EXPECT_EQ(static_cast<std::int32_t>(r.frame), c->m_frameNumber) << how;
    EXPECT_EQ(r.item, c->m_clipIndex) << how << " frame " << r.frame;
    EXPECT_EQ(r.inClip, c->m_frameInClip) << how << " frame " << r.frame;
    EXPECT_EQ(r.item, c->GetBuf()->m_clipIndex) << how << " frame " << r.frame;
    EXPECT_EQ(r.inClip, c->GetBuf()->m_frameInClip) << how << " frame " << r.frame;
  };
  std::int32_t sequence = 1;
  for (const Row& r : rows) {
    ASSERT_EQ(0, rd.ReadReq(r.frame, sequence++, 1, Cmd()));
    RawCtlContPtr read = Next(rd);
    check(read, r, "read");
    ASSERT_EQ(0, rd.ReadReq(r.frame, sequence++, 1, Cmd()));
    RawCtlContPtr again = Next(rd);
    check(again, r, "held");
    EXPECT_EQ(read->GetBuf(), again->GetBuf());
    read.reset();
    again.reset();
    bool busy = true;
    check(rd.GetCache(static_cast<std::int32_t>(r.frame), &busy), r, "free");
    EXPECT_FALSE(busy);
  }
}

// A frame a later stage still holds outlives Close (its library frame is
// not let go under it) but is never served again.
TEST_F(QuarroReadStageThreaded, CloseLeavesAHeldFrameReadable) {
  CQuarroRdMng rd(&owner, Symbol());
  const auto clip = Clip();
  ASSERT_EQ(0, rd.Initialize(&clip, 3));
  ASSERT_EQ(0, rd.ReadReq(1, 1, 1, Cmd()));
  RawCtlContPtr held = Next(rd);
  ASSERT_TRUE(held);
  const std::uint32_t bytes = held->GetBuf()->GetPlaneSize(0);
  ASSERT_GT(bytes, 0u);
  std::vector<std::uint8_t> before(static_cast<const std::uint8_t*>(held->GetBuf()->GetPlane(0)),
                                   static_cast<const std::uint8_t*>(held->GetBuf()->GetPlane(0)) + bytes);
  rd.Close();
  const auto* now = static_cast<const std::uint8_t*>(held->GetBuf()->GetPlane(0));
  ASSERT_NE(nullptr, now);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), now));
  bool busy = true;
  EXPECT_FALSE(rd.GetCache(1, &busy));
  EXPECT_FALSE(busy);
  held.reset();
  EXPECT_EQ(3u, rd.FreeCount());
}

}  // namespace quarro_read_stage_test
