// The RAW player on a playlist of two clips: the list handed to the read
// stage, the next item's decoder set prepared while the first plays and
// taking over, a scale notice before the first frame of the new item, and
// every frame delivered once, in order.
#include "PlaybackTestSupport.h"
#include "EngineClip.h"
#include "RawClipFixture.h"
#include "host/ClipObject.h"
#include "mxf/MxfMeta.h"
#include "nrt/NrtMeta.h"
#include "playback/RawPlayer.h"
#include "readers/K90RawNrtMeta.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace rc = corvel::rc;
using corvel::CRawPlayer;
using corvel::CTimecode;

// A RAW clip of w x h pictures that differ per frame.
testsupport::KitClip SizedClip(int frames, std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  testsupport::KitClip clip = testsupport::K90Clip(frames, 2, 1000, seed);
  clip.metadata->setDisplaySize({w, h});
  clip.picture = [w, h, seed](int n) {
    std::vector<std::uint16_t> mosaic(std::size_t{w} * h);
    for (std::size_t i = 0; i < mosaic.size(); ++i) {
      mosaic[i] = static_cast<std::uint16_t>((i * 29 + static_cast<std::size_t>(n) * 977 + seed) & 0xFFF);
    }
    return testsupport::CodeRawMosaic(mosaic, w, h);
  };
  return clip;
}

// In and out point of frames [first, last] of a clip, as timecodes.
corvel::EDIT_RANGE Range(CClip& clip, int first, int last) {
  corvel::FRAMEMODE mode = corvel::FRAMEMODE_NONE;
  clip.GetFrameMode(&mode);
  const auto start = static_cast<std::uint32_t>(clip.GetStartFrame());
  return {CTimecode(start + static_cast<std::uint32_t>(first), mode),
          CTimecode(start + static_cast<std::uint32_t>(last), mode)};
}

class Events final : public corvel::IVideoCapture {
 public:
  corvel::RESULT NotifyVideoBuffer(boost::shared_ptr<corvel::IVideoDeliverBuffer> b) override {
    std::lock_guard lock(m_mutex);
    lines.push_back("frame " + std::to_string(b->GetFrameNumber()) + " " + std::to_string(b->GetWidth()) + "x" +
                    std::to_string(b->GetHeight()) + " s" + std::to_string(b->GetStatus()));
    ++frames;
    m_cond.notify_all();
    return 0;
  }
  corvel::RESULT NotifyVideoScale(const corvel::VIDEO_FORMAT* f) override {
    std::lock_guard lock(m_mutex);
    lines.push_back("scale " + std::to_string(f->width) + "x" + std::to_string(f->height));
    return 0;
  }
  corvel::RESULT NotifyFrameMetadata(boost::shared_ptr<corvel::IClipMeta>) override { return 0; }
  std::vector<std::string> WaitFrames(int n) {
    std::unique_lock lock(m_mutex);
    m_cond.wait_for(lock, testsupport::kWorkWait, [&] { return frames >= n; });
    return lines;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<std::string> lines;
  int frames = 0;
};

TEST(RawPlaylistThreaded, TheNextItemsSetTakesOverAndEveryFrameComesOnceInOrder) {
  testsupport::TempDir dir;
  const auto a = dir.path() / "A001C001.mxf";
  const auto b = dir.path() / "A001C002.mxf";
  testsupport::WriteKitMxf(a, SizedClip(8, 64, 32, 1));
  testsupport::WriteKitMxf(b, SizedClip(6, 128, 64, 2));
  auto clipA = EngineClip(a);
  auto clipB = EngineClip(b);

  CRawPlayer player;
  Events events;
  ASSERT_EQ(player.Initialize(0), rc::OK);
  player.SetVideoCapture(&events);
  player.SetLoopMode(false);
  // Each item develops at its own full size.
  corvel::VIDEO_SCALE scale{64, 32, 2, 0, 0};
  ASSERT_EQ(player.SetDisplaySetting(&scale, nullptr, nullptr, nullptr, nullptr), rc::OK);

  // Frames 2 to 5 of A, then 1 to 4 of B.
  const std::vector<corvel::IClip*> clips = {clipA.get(), clipB.get()};
  const std::vector<corvel::EDIT_RANGE> ranges = {Range(*clipA, 2, 5), Range(*clipB, 1, 4)};
  const std::vector<corvel::EDL_PARAM> params(2);
  ASSERT_EQ(player.ReadyClips(clips, ranges, params, false, 0), rc::OK);
  const std::vector<RawChunkRecord> list = player.ChunkListForChecks();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (RawChunkRecord{L"PLAYLIST", 0, 7, 0}));
  EXPECT_EQ(list[1], (RawChunkRecord{a.wstring(), 0, 3, 2}));
  EXPECT_EQ(list[2], (RawChunkRecord{b.wstring(), 4, 7, 1}));

  ASSERT_EQ(player.Play(0, -1), rc::OK);
  const std::vector<std::string> got = events.WaitFrames(8);
  // A scale notice before the first frame and before the first frame of the
  // second item (its set took over); every frame once, in order.
  std::vector<std::string> kinds;
  for (const std::string& line : got) {
    kinds.push_back(line.rfind("scale", 0) == 0 ? "scale" : line.substr(0, line.find(' ', 6)));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"scale", "frame 0", "frame 1", "frame 2", "frame 3", "scale", "frame 4",
                                             "frame 5", "frame 6", "frame 7"}))
      << testing::PrintToString(got);
  for (const std::string& line : got) {
    if (line.rfind("frame", 0) == 0) {
      EXPECT_EQ(line.substr(line.size() - 3), " s0") << line;
    }
  }
  // The second set took over: it develops item 1.
  EXPECT_EQ(player.Set(player.ActiveSetIndex()).front()->m_itemIndex.load(), 1);
  player.Finalize();
}

TEST(RawPlaylistThreaded, APlaylistWithoutAnAvailableClipTakesTheRateFromTheFirstInPoint) {
  testsupport::TempDir dir;
  const auto a = dir.path() / "A001C001.mxf";
  testsupport::WriteKitMxf(a, SizedClip(4, 64, 32, 1));
  auto clipA = EngineClip(a);
  clipA->SetUnavailable();
  CRawPlayer player;
  ASSERT_EQ(player.Initialize(0), rc::OK);
  const std::vector<corvel::IClip*> clips = {nullptr, clipA.get()};
  const CTimecode in(0, corvel::FRAMEMODE_25);
  const CTimecode out(4, corvel::FRAMEMODE_25);
  const std::vector<corvel::EDIT_RANGE> ranges = {{in, out}, Range(*clipA, 0, 3)};
  const std::vector<corvel::EDL_PARAM> params(2);
  // The read stage opens the one clip file the list names.
  EXPECT_EQ(player.ReadyClips(clips, ranges, params, false, 0), rc::OK);
  std::int32_t codec = 0;
  player.GetCodecType(&codec);
  EXPECT_EQ(codec, 11);
  corvel::IClip* current = nullptr;
  EXPECT_EQ(player.GetCurrentClip(&current), rc::NOT_PREPARED);
  const std::vector<RawChunkRecord> list = player.ChunkListForChecks();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1], (RawChunkRecord{L"", 0, 4, 0}));
  EXPECT_EQ(list[2].firstFrame, 5);
  // Mismatched lengths are refused.
  EXPECT_EQ(player.ReadyClips(clips, ranges, std::vector<corvel::EDL_PARAM>(1), false, 0), rc::INVALID_ARG);
  EXPECT_EQ(player.ReadyClips({}, {}, {}, false, 0), rc::INVALID_ARG);
  player.Finalize();
}

}  // namespace
