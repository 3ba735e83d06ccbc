// How many colour stages the compressed-video and sequence players build
// from the device settings of the role "single", and that only the first
// stage of the set in use converts frames: 3 entries give 3 stages, 10 give
// 8; the compressed-video player builds two sets, the sequence player one.
#include "DeviceRoles.h"
#include "KindPlayerTestDoubles.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "Tools.h"
#include "playback/QuarroPlayer.h"
#include "playback/SeqPlayer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kind_player_devices_test {

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using kind_player_test::Capture;
using kind_player_test::Listener;
using testsupport::LogCapture;

constexpr int kFrames = 5;

// Readies clip on player, plays it to the end and checks the stage counts
// and that the active set's first stage took every frame.
template <class P>
void CheckStages(P& player, corvel::IClip* clip, std::size_t stages, std::size_t sets) {
  Capture capture;
  Listener listener;
  player.SetVideoCapture(&capture);
  player.SetStateListener(&listener);
  player.SetLoopMode(false);
  EXPECT_EQ(player.Set(0).size(), stages);
  EXPECT_EQ(player.Set(1).size(), sets == 2 ? stages : 0u);
  ASSERT_EQ(player.Ready(clip, false), rc::OK);
  const auto& active = player.Set(player.ActiveSetIndex());
  ASSERT_EQ(active.size(), stages);
  listener.Clear();
  ASSERT_EQ(player.Play(-1, -1), rc::OK);
  ASSERT_TRUE(capture.WaitFrames(kFrames));
  ASSERT_TRUE(listener.WaitState(corvel::PLAY_STATE_IDLE));
  std::vector<int> expected;
  for (int i = 0; i < kFrames; ++i) expected.push_back(i);
  EXPECT_EQ(capture.Numbers(), expected);
  EXPECT_EQ(active.front()->FramesTaken(), static_cast<std::uint64_t>(kFrames));
  for (std::size_t i = 1; i < active.size(); ++i) EXPECT_EQ(active[i]->FramesTaken(), 0u) << "stage " << i;
  player.SetVideoCapture(nullptr);
  player.SetStateListener(nullptr);
  player.Finalize();
}

TEST(KindPlayerDevicesThreaded, TheSingleRoleSetsTheNumberOfColourStages) {
  static void* const library = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(library, nullptr);
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("oiiotool");
  testsupport::TempDir dir;
  const fs::path mov = dir.path() / "D001.mov";
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i testsrc2=size=64x36:rate=24 -frames:v " + std::to_string(kFrames) +
                                  " -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le " + mov.string()));
  for (int i = 1; i <= kFrames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "S_%04d.exr", i);
    ASSERT_EQ(0, testsupport::Run("oiiotool --pattern checker:width=8:height=8 64x36 3 -d half -o '" +
                                  (dir.path() / name).string() + "'")
                     .first);
  }
  auto movClip = kind_player_test::MovClip(mov);
  auto seqClip = kind_player_test::SeqClip(dir.path() / "S_0001.exr", 22);

  struct Case {
    std::size_t entries;
    std::size_t stages;
  };
  for (const Case c : {Case{3, 3}, Case{4, 4}, Case{10, 8}}) {
    SCOPED_TRACE(c.entries);
    LogCapture log;
    playback_test::RoleDevices roles(log, {{"multi", {1}}, {"single", std::vector<int>(c.entries, 1)}});
    ASSERT_EQ(roles.Entries("single").size(), c.stages);
    {
      corvel::CQuarroPlayer player;
      ASSERT_EQ(player.Initialize(0), rc::OK);
      CheckStages(player, movClip.get(), c.stages, 2);
    }
    {
      corvel::CSeqPlayer player;
      ASSERT_EQ(player.Initialize(0), rc::OK);
      CheckStages(player, seqClip.get(), c.stages, 1);
    }
    const std::string n = std::to_string(c.stages);
    EXPECT_TRUE(log.Has("corvel::CQuarroPlayer::Initialize: instanceCount " + n)) << log.Text();
    EXPECT_TRUE(log.Has("corvel::CSeqPlayer::Initialize: instanceCount " + n)) << log.Text();
  }
}

}  // namespace kind_player_devices_test
