// A caller of the engine that makes a player through the local host, seeing
// only the exported headers and libFendrel.so. Without a clip the player
// answers from the settings it remembers.
#include <fendrel/Host.h>
#include <fendrel/Player.h>
#include <fendrel/Result.h>

#include <gtest/gtest.h>

#include <vector>

using namespace corvel;

TEST(ExportedApi, PlayerThroughTheLocalHost) {
  IHostManager* manager = nullptr;
  ASSERT_EQ(Initialize(nullptr, &manager), rc::OK);
  ILocalHost* host = nullptr;
  ASSERT_EQ(manager->CreateLocalHost(&host), rc::OK);

  IPlayer* player = nullptr;
  ASSERT_EQ(host->CreatePlayer(&player), rc::OK);
  ASSERT_NE(player, nullptr);
  std::vector<IPlayer*> list;
  ASSERT_EQ(host->GetPlayerList(&list), rc::OK);
  EXPECT_EQ(list, std::vector<IPlayer*>{player});

  void* self = nullptr;
  EXPECT_EQ(player->QueryInterface(IID_PLAYER, &self), rc::OK);
  EXPECT_EQ(self, static_cast<void*>(player));
  std::int32_t state = -1;
  EXPECT_EQ(player->GetPlayState(&state), rc::OK);
  EXPECT_EQ(state, PLAY_STATE_NONE);

  bool loop = false;
  EXPECT_EQ(player->SetLoopMode(true), rc::OK);
  EXPECT_EQ(player->GetLoopMode(&loop), rc::OK);
  EXPECT_TRUE(loop);

  VIDEO_SCALE scale;
  scale.width = 1920;
  scale.height = 1080;
  scale.reduction = 3;
  EXPECT_EQ(player->SetVideoScale(2, &scale), rc::OK);
  std::int32_t type = 0;
  VIDEO_SCALE read;
  EXPECT_EQ(player->GetVideoScale(&type, &read), rc::OK);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(read.width, 1920);
  EXPECT_EQ(read.height, 1080);
  EXPECT_EQ(read.reduction, 3);

  // A negative marker code is rewritten to 6/3 in the caller's own record.
  VIDEO_SCALE display;
  display.width = 960;
  display.height = 540;
  display.markerAspect = -1;
  display.markerTarget = 4;
  std::int32_t anamorphic = 0;
  bool output = true;
  EXPECT_EQ(player->SetDisplaySetting(&display, &anamorphic, nullptr, nullptr, &output), rc::OK);
  EXPECT_EQ(display.markerAspect, 6);
  EXPECT_EQ(display.markerTarget, 3);
  EXPECT_EQ(player->GetVideoScale(&type, &read), rc::OK);
  EXPECT_EQ(read.width, 960);
  EXPECT_EQ(read.markerAspect, 6);
  EXPECT_EQ(read.markerTarget, 3);

  EXPECT_EQ(host->DeletePlayer(player), rc::OK);
  ASSERT_EQ(host->GetPlayerList(&list), rc::OK);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(Finalize(), rc::OK);
}
