// One player facade readies a ProRes clip in QuickTime and then a DPX
// sequence: the kind player changes from the compressed-video player to the
// sequence player, each clip plays every frame in order, and a frame held
// across the change stays readable.
#include "KindPlayerTestDoubles.h"
#include "TestSupport.h"
#include "Tools.h"
#include "playback/PlayerFacade.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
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

}  // namespace players_facade_test
