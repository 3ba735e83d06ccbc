// The sequence read stage on 10-bit DPX sequences that oiiotool makes:
// opening and reopening, an empty sequence, requests before any opening,
// frames left packed for the colour stage, frames served from memory up to
// the use limit, and a frame file that cannot be read.
#include "playback/SeqCtlMngRd.h"

#include "LogCapture.h"
#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace seq_read_stage_test {

class FakeOwner : public CRawCtlMng {
 public:
  FakeOwner() { SetLink(std::make_shared<CRawCtlMngSeq>()); }
  std::int32_t GetState() override { return state.load(); }
  std::atomic<std::int32_t> state{RAW_OWNER_PLAYING};
};

// Each test makes its read manager on the heap: a std::mutex ends without
// telling the thread checker, so managers that tests placed at one stack
// address would read to it as one set of locks taken in changing orders.
class SeqReadStageThreaded : public ::testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_TOOL("oiiotool");
    for (int i = 1; i <= 4; ++i) {
      const std::string grey = std::to_string(0.2 * i);
      ASSERT_TRUE(testsupport::Run("oiiotool --pattern constant:color=" + grey + ",0.5,0.25 64x48 3 -d uint10 --attrib oiio:Endian big -o '" +
                                   Frame(i).string() + "'")
                      .first == 0);
    }
  }
  fs::path Frame(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "clip_%04d.dpx", n);
    return dir.path() / name;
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
  testsupport::TempDir dir;
  FakeOwner owner;
};

TEST_F(SeqReadStageThreaded, RequestsBeforeOpeningAndOnAnEmptySequence) {
  auto manager = std::make_unique<CSeqRdMng>(&owner);
  CSeqRdMng& rd = *manager;
  testsupport::LogCapture log(3);
  EXPECT_EQ(-2, rd.ReadReq(0, 1, 1, Cmd()));
  EXPECT_EQ(0, rd.Initialize((dir.path() / "none_0001.dpx").wstring(), 4, 4));
  EXPECT_EQ(0, rd.GetFrameCount());
  EXPECT_EQ(-2, rd.ReadReq(0, 2, 1, Cmd()));
  EXPECT_TRUE(log.Has("CSeqRdMng::ReadReq: Duration over 0/0"));
  EXPECT_FALSE(log.Has("File not opened"));
  EXPECT_TRUE(log.Has("CSeqRdMng::Start Initialize() que:4 thread:4"));
}

TEST_F(SeqReadStageThreaded, ReopeningKeepsTheAreasAndFramesStayPacked) {
  auto manager = std::make_unique<CSeqRdMng>(&owner);
  CSeqRdMng& rd = *manager;
  ASSERT_EQ(0, rd.Initialize(Frame(2).wstring(), 4, 4));
  EXPECT_EQ(4, rd.GetFrameCount());
  EXPECT_EQ(4u, rd.PoolSize());
  EXPECT_EQ(20, rd.GetCodecType());
  EXPECT_EQ(Frame(3).wstring(), rd.GetFilePath(2));
  ASSERT_EQ(0, rd.ReadReq(1, 1, 1, Cmd()));
  RawCtlContPtr c = Next(rd);
  ASSERT_TRUE(c);
  EXPECT_EQ(0, c->m_status);
  auto* b = static_cast<CSeqReaderBuf*>(c->GetBuf());
  EXPECT_EQ(64u * 48 * 2, b->GetPlaneSize(0));
  EXPECT_NE(0, b->GetFormatCode());  // left packed for the colour stage
  std::uint8_t* area = b->GetDataArea();
  c.reset();
  ASSERT_EQ(0, rd.Initialize(Frame(1).wstring(), 4, 4));
  ASSERT_EQ(0, rd.ReadReq(1, 2, 1, Cmd()));
  c = Next(rd);
  ASSERT_TRUE(c);
  // Same sizes: the first pool buffer keeps its areas; the frame was read anew.
  EXPECT_EQ(area, static_cast<CSeqReaderBuf*>(c->GetBuf())->GetDataArea());
  EXPECT_EQ(0, c->m_status);
}

TEST_F(SeqReadStageThreaded, CacheLimitAndUnreadableFrames) {
  testsupport::WriteFile(Frame(3), std::string(4096, 'x'));
  auto manager = std::make_unique<CSeqRdMng>(&owner);
  CSeqRdMng& rd = *manager;
  ASSERT_EQ(0, rd.Initialize(Frame(1).wstring(), 2, 4));
  ASSERT_EQ(0, rd.ReadReq(0, 1, 1, Cmd()));
  std::vector<RawCtlContPtr> held{Next(rd)};
  ASSERT_TRUE(held[0]);
  // Up to nine containers share the buffer; then it is busy.
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(0, rd.ReadReq(0, 10 + i, 1, Cmd())) << i;
    held.push_back(Next(rd));
    ASSERT_TRUE(held.back());
    EXPECT_EQ(held[0]->GetBuf(), held.back()->GetBuf());
  }
  EXPECT_EQ(10, rd.ReadReq(0, 30, 1, Cmd()));
  held.clear();
  struct Row {
    std::uint32_t frame;
    std::int32_t status;
  };
  for (const Row& r : {Row{2, -10}, Row{1, 0}}) {
    ASSERT_EQ(0, rd.ReadReq(r.frame, 40, 1, Cmd()));
    RawCtlContPtr c = Next(rd);
    ASSERT_TRUE(c);
    EXPECT_EQ(r.status, c->m_status) << r.frame;
    EXPECT_EQ(r.status, c->GetBuf()->m_status);
    for (std::uint32_t p = 0; p < 3; ++p) {
      EXPECT_EQ(r.status == 0, c->GetBuf()->GetPlaneSize(p) != 0) << r.frame << " plane " << p;
    }
  }
}

}  // namespace seq_read_stage_test
