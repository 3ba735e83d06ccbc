// One player facade readies a ProRes clip in QuickTime and then a DPX
// sequence: the kind player changes from the compressed-video player to the
// sequence player, each clip plays every frame in order, and a frame held
// across the change stays readable. Then every clip kind in turn (RAW,
// ProRes, H.264 in MXF, DPX) with the virtual SDI card's output selected:
// the display size set once holds for each kind, every clip's frames reach
// the capture in order and the card, and the card's picture (decoded by
// ffmpeg) is the delivered one in the same orientation; a horizontal flip
// mirrors it.
#include "SdiTestSupport.h"
#include "EngineClip.h"
#include "KindPlayerTestDoubles.h"
#include "RawClipFixture.h"
#include "VirtualSdiCard.h"
#include "TestSupport.h"
#include "Tools.h"
#include "playback/PlayerFacade.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace players_facade_test {

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using kind_player_test::Capture;
using kind_player_test::Listener;

CLocalHost* SomeHost() {
  static int tag = 0;
  return reinterpret_cast<CLocalHost*>(&tag);
}

std::vector<int> Range(int n) {
  std::vector<int> v(static_cast<std::size_t>(n));
  std::iota(v.begin(), v.end(), 0);
  return v;
}

TEST(PlayersThroughFacadeThreaded, AProResClipThenADpxSequenceEachPlayInOrder) {
  static void* const library = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(library, nullptr);
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("oiiotool");
  testsupport::TempDir dir;
  const fs::path mov = dir.path() / "B001.mov";
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i testsrc2=size=96x54:rate=24 -frames:v 10 -c:v prores_ks -profile:v 2 "
                                  "-pix_fmt yuv422p10le " + mov.string()));
  for (int i = 1; i <= 6; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Q_%04d.dpx", i);
    ASSERT_EQ(0, testsupport::Run("oiiotool --pattern checker:width=8:height=8 80x45 3 -d uint10 -o '" +
                                  (dir.path() / name).string() + "'")
                     .first);
  }
  auto movClip = kind_player_test::MovClip(mov);
  auto seqClip = kind_player_test::SeqClip(dir.path() / "Q_0001.dpx", 20);

  Capture capture;
  Listener listener;
  corvel::CPlayer facade(SomeHost());
  ASSERT_EQ(facade.Initialize(0), rc::OK);
  facade.SetVideoCapture(&capture);
  facade.SetStateListener(&listener);
  facade.SetLoopMode(false);

  struct Step {
    corvel::IClip* clip;
    std::int32_t codec;
    int frames;
    std::uint32_t width;
  };
  const Step steps[] = {{movClip.get(), 18, 10, 96}, {seqClip.get(), 20, 6, 80}};
  boost::shared_ptr<corvel::IVideoDeliverBuffer> held;
  std::vector<std::uint8_t> heldBytes;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.codec);
    capture.Clear();
    ASSERT_EQ(facade.Ready(s.clip, false), rc::OK);
    std::int32_t codec = 0;
    EXPECT_EQ(facade.GetCodecType(&codec), rc::OK);
    EXPECT_EQ(codec, s.codec);
    if (held) {
      // Held across the change of kind player: still whole.
      ASSERT_NE(held->GetPicture(), nullptr);
      EXPECT_EQ(std::vector<std::uint8_t>(held->GetPicture(), held->GetPicture() + held->GetPictureSize()),
                heldBytes);
    }
    listener.Clear();
    ASSERT_EQ(facade.PlayAll(), rc::OK);
    ASSERT_TRUE(capture.WaitFrames(static_cast<std::size_t>(s.frames)));
    ASSERT_TRUE(listener.WaitState(corvel::PLAY_STATE_IDLE));
    EXPECT_EQ(capture.Numbers(), Range(s.frames));
    for (const auto& d : capture.Frames()) {
      EXPECT_EQ(d.status, 0) << d.frame;
      EXPECT_EQ(d.width, s.width) << d.frame;
    }
    held = capture.Last();
    ASSERT_TRUE(held);
    heldBytes.assign(held->GetPicture(), held->GetPicture() + held->GetPictureSize());
  }
  facade.UnReady();
  EXPECT_EQ(std::vector<std::uint8_t>(held->GetPicture(), held->GetPicture() + held->GetPictureSize()), heldBytes);
}

// Mean absolute difference, at 8 bits, between the luma of a delivered BGRx
// picture and the card's 10-bit luma (video range 64-940), sampled every
// 8th pixel; mirror compares the card's picture flipped left to right.
double LumaDifference(const boost::shared_ptr<corvel::IVideoDeliverBuffer>& picture,
                      const testsupport::Planes10& card, int width, int height, bool mirror) {
  const std::uint8_t* p = picture->GetPicture();
  double sum = 0;
  int n = 0;
  for (int y = 0; y < height; y += 8) {
    for (int x = 0; x < width; x += 8) {
      const std::uint8_t* px = p + (static_cast<std::size_t>(y) * width + x) * 4;
      const double shown = 0.0722 * px[0] + 0.7152 * px[1] + 0.2126 * px[2];
      const int cx = mirror ? width - 1 - x : x;
      const double sdi = (card.p0[static_cast<std::size_t>(y) * width + cx] - 64) * 255.0 / 876.0;
      sum += std::abs(shown - sdi);
      ++n;
    }
  }
  return sum / n;
}

// The frame lines the card's streams hold so far.
std::vector<testsupport::VirtualSdiCard::IndexLine> CardLines(const testsupport::VirtualSdiCard& card) {
  std::vector<testsupport::VirtualSdiCard::IndexLine> lines;
  for (const auto& stream : card.Streams()) {
    const auto index = testsupport::VirtualSdiCard::ReadIndex(stream);
    lines.insert(lines.end(), index.begin(), index.end());
  }
  return lines;
}

TEST(PlayersThroughFacadeThreaded, EveryClipKindReachesTheCaptureAndTheSdiCard) {
  static void* const library = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(library, nullptr);
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("oiiotool");
  testsupport::VirtualSdiCard card(sdi_test::kHdCard);
  GetDeckLinkInstance()->Finalize();
  ASSERT_TRUE(sdi_test::SelectMode(1920, 1080, 0));
  constexpr int kFrames = 4;
  testsupport::TempDir dir;
  const fs::path raw = dir.path() / "A001C001.mxf";
  testsupport::WriteKitMxf(raw, playback_test::RawClip(kFrames, 4));
  const fs::path mov = dir.path() / "B001.mov";
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i testsrc2=size=96x54:rate=24 -frames:v " + std::to_string(kFrames) +
                                  " -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le " + mov.string()));
  const fs::path mxf = dir.path() / "H001.mxf";
  ASSERT_TRUE(testsupport::Ffmpeg(kind_player_test::H264MxfArgs(kFrames, mxf)));
  for (int i = 1; i <= kFrames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Q_%04d.dpx", i);
    // A different picture per frame: the checker's size changes.
    ASSERT_EQ(0, testsupport::Run("oiiotool --pattern checker:width=" + std::to_string(2 * i) + ":height=" +
                                  std::to_string(2 * i) + " 80x45 3 -d uint10 -o '" + (dir.path() / name).string() +
                                  "'")
                     .first);
  }
  auto rawClip = EngineClip(raw);
  auto movClip = kind_player_test::MovClip(mov);
  auto mxfClip = kind_player_test::MxfVideoClip(mxf);
  auto seqClip = kind_player_test::SeqClip(dir.path() / "Q_0001.dpx", 20);

  Capture capture;
  Listener listener;
  corvel::CPlayer facade(SomeHost());
  ASSERT_EQ(facade.Initialize(0), rc::OK);
  facade.SetVideoCapture(&capture);
  facade.SetStateListener(&listener);
  facade.SetLoopMode(false);
  // Set once, before any kind player exists: every kind takes it over.
  corvel::VIDEO_SCALE scale{1920, 1080, 0, 0, 0};
  ASSERT_EQ(facade.SetDisplaySetting(&scale, nullptr, nullptr, nullptr, nullptr), rc::OK);

  struct Step {
    corvel::IClip* clip;
    std::int32_t codec;
  };
  const Step steps[] = {{rawClip.get(), 5}, {movClip.get(), 18}, {mxfClip.get(), 10}, {seqClip.get(), 20}};
  boost::shared_ptr<corvel::IVideoDeliverBuffer> held;
  std::vector<std::uint8_t> heldBytes;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.codec);
    capture.Clear();
    const std::size_t before = CardLines(card).size();
    ASSERT_EQ(facade.Ready(s.clip, false), rc::OK);
    std::int32_t codec = 0;
    EXPECT_EQ(facade.GetCodecType(&codec), rc::OK);
    EXPECT_EQ(codec, s.codec);
    if (held) {
      ASSERT_NE(held->GetPicture(), nullptr);
      EXPECT_EQ(std::vector<std::uint8_t>(held->GetPicture(), held->GetPicture() + held->GetPictureSize()),
                heldBytes);
    }
    listener.Clear();
    ASSERT_EQ(facade.PlayAll(), rc::OK);
    ASSERT_TRUE(capture.WaitFrames(kFrames));
    ASSERT_TRUE(listener.WaitState(corvel::PLAY_STATE_IDLE));
    EXPECT_EQ(capture.Numbers(), Range(kFrames));
    for (const auto& d : capture.Frames()) {
      EXPECT_EQ(d.status, 0) << d.frame;
      EXPECT_EQ(d.width, 1920u) << d.frame;
      EXPECT_EQ(d.height, 1080u) << d.frame;
    }
    // The card shows each delivered frame once its worker has taken it.
    std::vector<testsupport::VirtualSdiCard::IndexLine> lines;
    testsupport::WaitUntil(
        [&] {
          lines = CardLines(card);
          return lines.size() >= before + kFrames;
        },
        std::chrono::milliseconds(10));
    ASSERT_GE(lines.size(), before + kFrames);
    std::set<std::string> sums;
    for (std::size_t i = lines.size() - kFrames; i < lines.size(); ++i) sums.insert(lines[i].checksum);
    EXPECT_EQ(sums.size(), static_cast<std::size_t>(kFrames)) << "the card repeated a picture";
    held = capture.Last();
    ASSERT_TRUE(held);
    heldBytes.assign(held->GetPicture(), held->GetPicture() + held->GetPictureSize());
    // The card's last picture (ffmpeg decodes its 'v210' stream) is the
    // last delivered one: same picture, same orientation.
    const auto streams = card.Streams();
    const auto index = testsupport::VirtualSdiCard::ReadIndex(streams.back());
    testsupport::Planes10 shown;
    ASSERT_TRUE(testsupport::DecodeStreamFrame(streams.back(), 1920, 1080, static_cast<int>(index.size()) - 1, &shown));
    const double same = LumaDifference(held, shown, 1920, 1080, false);
    const double mirrored = LumaDifference(held, shown, 1920, 1080, true);
    EXPECT_LT(same, 6.0);       // the tolerance: 6 of 255 levels on average
    EXPECT_GT(mirrored, 20.0);  // the pictures are not symmetric: orientation shows
  }
  facade.UnReady();
  EXPECT_EQ(std::vector<std::uint8_t>(held->GetPicture(), held->GetPicture() + held->GetPictureSize()), heldBytes);
  facade.Finalize();
}

// Waits until the card has shown more than `lines` frames; the frame lines.
std::vector<testsupport::VirtualSdiCard::IndexLine> WaitCard(const testsupport::VirtualSdiCard& card,
                                                             std::size_t lines) {
  std::vector<testsupport::VirtualSdiCard::IndexLine> now;
  testsupport::WaitUntil(
      [&] {
        now = CardLines(card);
        return now.size() > lines;
      },
      std::chrono::milliseconds(10));
  return now;
}

// Mean absolute difference of two card pictures' 10-bit luma, the second
// flipped left to right, sampled every 8th pixel.
double MirroredDifference(const testsupport::Planes10& a, const testsupport::Planes10& b, int width, int height) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < height; y += 8) {
    for (int x = 0; x < width; x += 8) {
      const std::size_t row = static_cast<std::size_t>(y) * width;
      sum += std::abs(a.p0[row + x] - b.p0[row + (width - 1 - x)]);
      ++n;
    }
  }
  return sum / n;
}

// A ProRes still on the card without flip and then flipped left to right:
// the second picture is the first mirrored, and each is the picture the
// capture received.
TEST(PlayersThroughFacadeThreaded, AHorizontalFlipMirrorsTheSdiPicture) {
  static void* const library = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(library, nullptr);
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::VirtualSdiCard card(sdi_test::kHdCard);
  GetDeckLinkInstance()->Finalize();
  ASSERT_TRUE(sdi_test::SelectMode(1920, 1080, 0));
  testsupport::TempDir dir;
  const fs::path mov = dir.path() / "F001.mov";
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i testsrc2=size=192x108:rate=24 -frames:v 4 -c:v prores_ks -profile:v 2 "
                                  "-pix_fmt yuv422p10le " + mov.string()));
  auto clip = kind_player_test::MovClip(mov);
  Capture capture;
  corvel::CPlayer facade(SomeHost());
  ASSERT_EQ(facade.Initialize(0), rc::OK);
  facade.SetVideoCapture(&capture);
  facade.SetLoopMode(false);
  corvel::VIDEO_SCALE scale{1920, 1080, 0, 0, 0};
  ASSERT_EQ(facade.SetDisplaySetting(&scale, nullptr, nullptr, nullptr, nullptr), rc::OK);
  ASSERT_EQ(facade.Ready(clip.get(), false), rc::OK);
  testsupport::Planes10 pictures[2];
  const corvel::FLIP_TYPE flips[2] = {corvel::FLIP_TYPE_NONE, corvel::FLIP_TYPE_HORIZONTAL};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(facade.SetFlipType(flips[i]), rc::OK);
    // Another frame first: the still of frame 2 is made anew with the flip.
    capture.Clear();
    ASSERT_EQ(facade.Cueup(i == 0 ? 1 : 3, false), rc::OK);
    ASSERT_TRUE(capture.WaitFrames(1));
    const std::size_t before = CardLines(card).size();
    capture.Clear();
    ASSERT_EQ(facade.Cueup(2, false), rc::OK);
    ASSERT_TRUE(capture.WaitFrames(1));
    ASSERT_GT(WaitCard(card, before).size(), before);
    const auto streams = card.Streams();
    const auto index = testsupport::VirtualSdiCard::ReadIndex(streams.back());
    ASSERT_TRUE(testsupport::DecodeStreamFrame(streams.back(), 1920, 1080, static_cast<int>(index.size()) - 1,
                                               &pictures[i]));
    EXPECT_EQ(capture.Numbers().back(), 2);
    EXPECT_LT(LumaDifference(capture.Last(), pictures[i], 1920, 1080, false), 6.0);
  }
  EXPECT_LT(MirroredDifference(pictures[0], pictures[1], 1920, 1080), 6.0 * 876 / 255);
  EXPECT_GT(MirroredDifference(pictures[0], pictures[0], 1920, 1080), 20.0 * 876 / 255);
  facade.Finalize();
}

}  // namespace players_facade_test
