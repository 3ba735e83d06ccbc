// The local host's players: facades made, listed and deleted; the 12M
// option and the host's Initialize reaching kind players made later; the
// sequence support and clip cancellation reaching every player; the
// engine's Finalize while a capture still holds a delivered frame.
#include "host/LocalHost.h"

#include <fendrel/Clip.h>
#include <fendrel/DeliverBuffer.h>
#include <fendrel/Host.h>
#include <fendrel/Player.h>
#include "nrt/XMLParser.h"
#include "playback/PlayerFacade.h"
#include "players/ClipOfCodec.h"
#include "players/RecordingPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define QM_HAVE_LSAN 1
#endif

using namespace corvel;
using players_test::ClipOfCodec;
using players_test::RecordingFactories;

namespace {

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
               [&prefix](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  return out;
}

}  // namespace

// The option and the host's Initialize value are sent when the facade has no
// kind player yet; the kind player that a later Ready makes still gets both,
// the option after every other setting.
TEST(HostPlayers, TwelveMOptionReachesAKindPlayerMadeLater) {
  RecordingFactories factories;
  CLocalHost host(nullptr);
  ASSERT_EQ(host.SetSequenceSupport(5, true), rc::OK);
  IPlayer* player = nullptr;
  ASSERT_EQ(host.CreatePlayer(&player), rc::OK);
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(factories.Made().empty());
  EXPECT_EQ(static_cast<CPlayer*>(player)->GetKindPlayer(), nullptr);

  const auto clip = ClipOfCodec(5);
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  const auto lines = factories.journal().Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "RAW Create");
  EXPECT_EQ(Matching(lines, "RAW Initialize"), (std::vector<std::string>{"RAW Initialize 0"}));
  EXPECT_EQ(Matching(lines, "RAW SetPlayerOptions"), (std::vector<std::string>{"RAW SetPlayerOptions 1"}));
  // The option comes last of the settings, then the clip.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "RAW SetPlayerOptions 1");
  EXPECT_EQ(lines.back(), "RAW Ready 5");

  // Without 12M a new facade's kind player starts with the option off.
  ASSERT_EQ(host.SetSequenceSupport(5, false), rc::OK);
  IPlayer* second = nullptr;
  ASSERT_EQ(host.CreatePlayer(&second), rc::OK);
  factories.journal().Clear();
  ASSERT_EQ(second->Ready(clip.get(), false), rc::OK);
  EXPECT_EQ(Matching(factories.journal().Lines(), "RAW SetPlayerOptions"),
            (std::vector<std::string>{"RAW SetPlayerOptions 0"}));
}

TEST(HostPlayers, ListedInCreationOrderAndDeleted) {
  CLocalHost host(nullptr);
  EXPECT_EQ(host.CreatePlayer(nullptr), rc::INVALID_ARG);
  std::vector<IPlayer*> made(3, nullptr);
  for (auto& p : made) ASSERT_EQ(host.CreatePlayer(&p), rc::OK);
  std::vector<IPlayer*> list = {nullptr};
  ASSERT_EQ(host.GetPlayerList(&list), rc::OK);
  EXPECT_EQ(list, made);
  EXPECT_EQ(host.GetPlayerList(nullptr), rc::INVALID_ARG);

  // Not one of the host's, or none: 0x82000002, nothing changes.
  CPlayer stranger(&host);
  EXPECT_EQ(host.DeletePlayer(&stranger), rc::INVALID_ARG);
  EXPECT_EQ(host.DeletePlayer(nullptr), rc::INVALID_ARG);
  ASSERT_EQ(host.GetPlayerList(&list), rc::OK);
  EXPECT_EQ(list.size(), 3u);

  // Later entries move up.
  EXPECT_EQ(host.DeletePlayer(made[1]), rc::OK);
  ASSERT_EQ(host.GetPlayerList(&list), rc::OK);
  EXPECT_EQ(list, (std::vector<IPlayer*>{made[0], made[2]}));
  EXPECT_EQ(host.DeletePlayer(made[1]), rc::INVALID_ARG);  // already gone

  EXPECT_EQ(host.DeleteAll(), rc::OK);
  ASSERT_EQ(host.GetPlayerList(&list), rc::OK);
  EXPECT_TRUE(list.empty());
}

TEST(HostPlayers, SequenceSupportAndClipCancellationReachEveryPlayer) {
  RecordingFactories factories;
  CLocalHost host(nullptr);
  const auto raw = ClipOfCodec(5);
  const auto quarro = ClipOfCodec(18);
  IPlayer* first = nullptr;
  IPlayer* second = nullptr;
  ASSERT_EQ(host.CreatePlayer(&first), rc::OK);
  ASSERT_EQ(host.CreatePlayer(&second), rc::OK);
  ASSERT_EQ(first->Ready(raw.get(), false), rc::OK);
  ASSERT_EQ(second->Ready(quarro.get(), false), rc::OK);
  factories.journal().Clear();

  ASSERT_EQ(host.SetSequenceSupport(1, true), rc::OK);
  host.CancelByClip(quarro.get());
  host.CancelByClip(nullptr);  // does nothing
  EXPECT_EQ(factories.journal().Lines(),
            (std::vector<std::string>{"RAW SetPlayerOptions 1", "Quarro SetPlayerOptions 1", "RAW CancelByClip other",
                                      "Quarro CancelByClip current"}));
}

// The engine as a program starts and stops it: Finalize deletes the host,
// its facades, their kind players and stages while the caller's capture
// still holds a delivered frame; the frame stays readable and its release
// afterwards touches nothing that is gone.
class EnginePlayersThreaded : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    Finalize();
    if (CXMLParser::IsInitialized()) CXMLParser::OneTimeTerminate();
  }
};

TEST_F(EnginePlayersThreaded, FinalizeWhileACaptureHoldsAFrame) {
  RecordingFactories factories;
  players_test::HoldingCapture capture;
  const auto clip = ClipOfCodec(5);
  {
    IHostManager* manager = nullptr;
    ASSERT_EQ(Initialize(nullptr, &manager), rc::OK);
    ILocalHost* host = nullptr;
    ASSERT_EQ(manager->CreateLocalHost(&host), rc::OK);
    IPlayer* player = nullptr;
    ASSERT_EQ(host->CreatePlayer(&player), rc::OK);
    ASSERT_EQ(player->SetVideoCapture(&capture), rc::OK);
    ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
    ASSERT_EQ(factories.Made().size(), 1u);
    ASSERT_TRUE(factories.Made().front()->DeliverFrame(3, 0x5C));
  }
  auto frames = capture.Take();
  ASSERT_EQ(frames.size(), 1u);

  EXPECT_EQ(Finalize(), rc::OK);
  EXPECT_EQ(factories.journal().Lines().back(), "RAW Delete");
  EXPECT_EQ(frames.front()->GetFrameNumber(), 3);
  const std::uint32_t size = frames.front()->GetPictureSize();
  ASSERT_GT(size, 0u);
  for (std::uint32_t i = 0; i < size; ++i) ASSERT_EQ(frames.front()->GetPicture()[i], 0x5C) << i;
  frames.clear();
#if defined(QM_HAVE_LSAN)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}
