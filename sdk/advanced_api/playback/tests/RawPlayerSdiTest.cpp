// The RAW player with an SDI output selected on the virtual card: the
// developed SDI copies go out in the order the caller receives the frames,
// with no reserved SDI code, read back from the card's stream by ffmpeg.
#include "SdiTestSupport.h"
#include "EngineClip.h"

#include "LogCapture.h"
#include "RawClipFixture.h"
#include "Tools.h"
#include "VirtualSdiCard.h"
#include "host/ClipObject.h"
#include "mxf/MxfMeta.h"
#include "playback/RawPlayer.h"
#include "readers/K90RawNrtMeta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

namespace rc = corvel::rc;
using testsupport::LogCapture;
using testsupport::VirtualSdiCard;

class Count final : public corvel::IVideoCapture {
 public:
  corvel::RESULT NotifyVideoBuffer(boost::shared_ptr<corvel::IVideoDeliverBuffer> b) override {
    std::lock_guard lock(m_mutex);
    frames.push_back(b->GetFrameNumber());
    m_cond.notify_all();
    return 0;
  }
  corvel::RESULT NotifyVideoScale(const corvel::VIDEO_FORMAT*) override { return 0; }
  corvel::RESULT NotifyFrameMetadata(boost::shared_ptr<corvel::IClipMeta>) override { return 0; }
  std::vector<int> Wait(std::size_t n) {
    std::unique_lock lock(m_mutex);
    m_cond.wait_for(lock, testsupport::kWorkWait, [&] { return frames.size() >= n; });
    return frames;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<int> frames;
};

TEST(RawPlayerSdiThreaded, TheCardShowsEveryDeliveredFrameWithoutReservedCodes) {
  VirtualSdiCard card(sdi_test::kHdCard);
  GetDeckLinkInstance()->Finalize();
  ASSERT_TRUE(sdi_test::SelectMode(1920, 1080, 0));
  testsupport::TempDir dir;
  const auto path = dir.path() / "A001C001.mxf";
  constexpr int kFrames = 4;
  testsupport::WriteKitMxf(path, playback_test::RawClip(kFrames, 4));
  auto clip = EngineClip(path);

  LogCapture log;
  Count capture;
  {
    corvel::CRawPlayer player;
    ASSERT_EQ(player.Initialize(0), rc::OK);
    player.SetVideoCapture(&capture);
    player.SetLoopMode(false);
    corvel::VIDEO_SCALE scale{1920, 1080, 0, 0, 0};
    ASSERT_EQ(player.SetDisplaySetting(&scale, nullptr, nullptr, nullptr, nullptr), rc::OK);
    ASSERT_EQ(player.Ready(clip.get(), false), rc::OK);
    ASSERT_EQ(player.Play(0, -1), rc::OK);
    EXPECT_EQ(capture.Wait(kFrames), (std::vector<int>{0, 1, 2, 3}));
    // The card's worker shows each frame once the display stage delivered
    // it: wait for the last.
    std::size_t shown = 0;
    testsupport::WaitUntil(
        [&] {
          const auto streams = card.Streams();
          shown = streams.empty() ? 0 : VirtualSdiCard::ReadIndex(streams.back()).size();
          return shown >= kFrames;
        },
        std::chrono::milliseconds(10));
    EXPECT_EQ(shown, static_cast<std::size_t>(kFrames));
    player.Finalize();
  }
  EXPECT_EQ(log.Count("<CDeckLink::SetFrame><use white buffer"), 0) << log.Text();
  const auto streams = card.Streams();
  ASSERT_FALSE(streams.empty());
  const auto index = VirtualSdiCard::ReadIndex(streams.back());
  // Different frames: different pictures.
  std::set<std::string> sums;
  for (const auto& line : index) sums.insert(line.checksum);
  EXPECT_EQ(sums.size(), index.size());
  if (!testsupport::HaveTool("ffmpeg")) return;
  testsupport::Planes10 first;
  ASSERT_TRUE(testsupport::DecodeStreamFrame(streams.back(), 1920, 1080, 0, &first));
  // No code the SDI link reserves (0 to 3, 1020 to 1023); the noise of the
  // fixture's mosaics reaches into the foot- and headroom.
  for (const auto* plane : {&first.p0, &first.p1, &first.p2}) {
    const auto [low, high] = std::minmax_element(plane->begin(), plane->end());
    EXPECT_GE(*low, 4);
    EXPECT_LE(*high, 1019);
    EXPECT_LT(*low, *high);  // a picture, not a flat frame
  }
}

}  // namespace
