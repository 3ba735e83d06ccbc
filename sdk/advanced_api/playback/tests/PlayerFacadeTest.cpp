// The player facade with recording kind players: what it answers alone, the
// settings it remembers, the choice of kind player by codec type, the
// re-application to a new kind player, ReadyClips' differences, and its log
// lines.
#include "PlaybackTestSupport.h"
#include "playback/PlayerFacade.h"
#include "players/RecordingPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using corvel::RESULT;
using corvel::rc::CODEC_NOT_SUPPORTED;
using corvel::rc::FAIL;
using corvel::rc::INVALID_ARG;
using corvel::rc::MEDIA_INFO;
using corvel::rc::NOT_PREPARED;
using corvel::rc::NOT_PROVIDED;
using playback_test::ClipOfCodec;
using playback_test::Containing;
using playback_test::LogLines;
using players_test::RecordingFactories;

// Answers 0 to every notification. The tests need only a non-null listener to hand over, which the
// journal then reports as "set".
class NullListener final : public corvel::IPlayStateListener {
 public:
  RESULT NotifyStateChanged(std::int32_t, std::int32_t) override { return 0; }
  RESULT NotifyAudioOutput(corvel::CAudioDeliverBuffer*) override { return 0; }
  RESULT NotifyVideoOutput(corvel::CVideoDeliverBuffer*) override { return 0; }
  RESULT NotifyError(std::int32_t, RESULT) override { return 0; }
  RESULT NotifyReadyCompleted(std::int32_t, RESULT) override { return 0; }
};

// The facade never looks at its host.
CLocalHost* AnyHost() {
  // The static gives a non-null address that stays valid for the whole run, enough to pass the
  // null check in CreatePlayer. No CLocalHost lives there, so reading through the pointer would be
  // undefined.
  static int tag = 0;
  return reinterpret_cast<CLocalHost*>(&tag);
}

// Returns a copy of the lines added after a mark. The mark is the journal's size taken before a
// step, so it can't exceed the current size; a larger value would form an invalid iterator.
std::vector<std::string> Since(const std::vector<std::string>& lines, std::size_t from) {
  return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end()};
}

}  // namespace

// Either pointer missing gives INVALID_ARG. On success the caller owns the player, hence the
// unique_ptr, and asking it for IID_PLAYER returns the same address that CreatePlayer wrote.
TEST(PlayerFacade, CreatePlayerNeedsHostAndOut) {
  corvel::IPlayer* player = nullptr;
  EXPECT_EQ(CreatePlayer(nullptr, &player), INVALID_ARG);
  EXPECT_EQ(CreatePlayer(AnyHost(), nullptr), INVALID_ARG);
  ASSERT_EQ(CreatePlayer(AnyHost(), &player), 0);
  std::unique_ptr<corvel::IPlayer> owned(player);
  void* self = nullptr;
  EXPECT_EQ(player->QueryInterface(corvel::IID_PLAYER, &self), 0);
  EXPECT_EQ(self, static_cast<void*>(player));
}

TEST(PlayerFacade, AloneEachOperationAnswersItsOwnResult) {
  // Declared before the player so that it is destroyed after it, and the journal is still there
  // while the player is torn down.
  RecordingFactories factories;
  corvel::CPlayer p(AnyHost());
  corvel::IClip* clip = nullptr;
  std::int32_t i = 0;
  float f = 0;
  bool b = false;
  corvel::CTimecode tc;
  corvel::VIDEO_SCALE scale;
  corvel::EFFECTIVE_AREA area;
  corvel::IVideoCapture* capture = nullptr;
  const std::vector<corvel::EDL_PARAM> params;
  const ColorParam colour;
  const corvel::DEBAYER_SETTING debayer;
  // One operation and the result expected while no kind player exists. The name is printed on
  // failure, since a lambda can't identify itself.
  struct Case {
    const char* name;
    std::function<RESULT()> call;
    RESULT alone;
  };
  // The calls run in table order on one player, so settings made by earlier rows are still held in
  // later ones. Operations that only store a value or have nothing to undo answer 0, while those
  // that need a running kind player answer NOT_PREPARED. Initialize and Finalize also succeed
  // alone, and a null clip is refused as an argument error, not as a missing player.
  const Case cases[] = {
      {"GetCurrentClip", [&] { return p.GetCurrentClip(&clip); }, NOT_PREPARED},
      {"GetCurrentFrame", [&] { return p.GetCurrentFrame(&i); }, NOT_PREPARED},
      {"GetCurrentTimecode", [&] { return p.GetCurrentTimecode(&tc); }, NOT_PREPARED},
      {"GetSpeed", [&] { return p.GetSpeed(&f); }, NOT_PREPARED},
      {"SetSpeed", [&] { return p.SetSpeed(2.0f); }, NOT_PREPARED},
      {"GetPlayState", [&] { return p.GetPlayState(&i); }, 0},
      {"IsBusy", [&] { return p.IsBusy(&b); }, NOT_PREPARED},
      {"GetVideoScale", [&] { return p.GetVideoScale(&i, &scale); }, 0},
      {"SetVideoScale", [&] { return p.SetVideoScale(1, &scale); }, 0},
      {"SetVideoScale null", [&] { return p.SetVideoScale(1, nullptr); }, INVALID_ARG},
      {"SetDisplaySetting", [&] { return p.SetDisplaySetting(&scale, nullptr, nullptr, nullptr, nullptr); }, 0},
      {"SetDisplaySetting null", [&] { return p.SetDisplaySetting(nullptr, nullptr, nullptr, nullptr, nullptr); },
       INVALID_ARG},
      {"GetMediaPriority", [&] { return p.GetMediaPriority(&i); }, 0},
      {"SetMediaPriority", [&] { return p.SetMediaPriority(2); }, 0},
      {"SetStateListener", [&] { return p.SetStateListener(nullptr); }, 0},
      {"SetEDLParameters", [&] { return p.SetEDLParameters(&params, 3); }, 0},
      {"GetAudioChannelMix", [&] { return p.GetAudioChannelMix(nullptr); }, NOT_PREPARED},
      {"SetAudioChannelMix", [&] { return p.SetAudioChannelMix(nullptr); }, NOT_PREPARED},
      {"EnableFrameMetadata", [&] { return p.EnableFrameMetadata(true); }, 0},
      {"GetCurrentFrameMetadata", [&] { return p.GetCurrentFrameMetadata(); }, 0},
      {"UpdateReady", [&] { return p.UpdateReady(false); }, 0},
      {"CancelReady", [&] { return p.CancelReady(false); }, 0},
      {"UnReady", [&] { return p.UnReady(); }, 0},
      {"PlayAll", [&] { return p.PlayAll(); }, NOT_PREPARED},
      {"Play", [&] { return p.Play(-1, -1); }, NOT_PREPARED},
      {"Cueup", [&] { return p.Cueup(0, false); }, NOT_PREPARED},
      {"Stop", [&] { return p.Stop(false); }, 0},
      {"InitializeAudioOutput", [&] { return p.InitializeAudioOutput(nullptr); }, NOT_PREPARED},
      {"GetVideoCapture", [&] { return p.GetVideoCapture(&capture); }, 0},
      {"SetVideoCapture", [&] { return p.SetVideoCapture(nullptr); }, 0},
      {"SetColorSetting", [&] { return p.SetColorSetting(&colour, 1); }, 0},
      {"SetDebayerSetting", [&] { return p.SetDebayerSetting(&debayer); }, 0},
      {"SetFlipType", [&] { return p.SetFlipType(corvel::FLIP_TYPE_HORIZONTAL); }, 0},
      {"SetSharpness", [&] { return p.SetSharpness(3); }, 0},
      {"SetLoopMode", [&] { return p.SetLoopMode(false); }, 0},
      {"GetLoopMode", [&] { return p.GetLoopMode(&b); }, 0},
      {"GetEffectiveArea", [&] { return p.GetEffectiveArea(&area); }, NOT_PREPARED},
      {"GetCodecType", [&] { return p.GetCodecType(&i); }, NOT_PREPARED},
      {"CancelByClip", [&] { return p.CancelByClip(nullptr); }, 0},
      {"SetPlayerOptions", [&] { return p.SetPlayerOptions(1); }, 0},
      {"Initialize", [&] { return p.Initialize(5); }, 0},
      {"Finalize", [&] { return p.Finalize(); }, 0},
      {"Ready null", [&] { return p.Ready(nullptr, false); }, INVALID_ARG},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.alone) << c.name;
  EXPECT_TRUE(factories.journal().Lines().empty());  // nothing was forwarded or made
}

TEST(PlayerFacade, QueryInterfaceAnswersThePlayerIdOnly) {
  corvel::CPlayer p(AnyHost());
  // The odd starting value is a marker: an implementation that wrote null on refusal would be
  // noticed, which a null start would hide.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(p.QueryInterface(21, &out), NOT_PROVIDED);
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1));  // untouched
  EXPECT_EQ(p.QueryInterface(20, &out), 0);
  // The expected address goes through IPlayer first, because a base subobject may lie at a
  // different address from the whole object and callers will cast the void pointer back to
  // IPlayer.
  EXPECT_EQ(out, static_cast<void*>(static_cast<corvel::IPlayer*>(&p)));
  EXPECT_EQ(p.QueryInterface(20, nullptr), INVALID_ARG);
}

TEST(PlayerFacade, RemembersSettingsAndRewritesNegativeMarkerCodes) {
  corvel::CPlayer p(AnyHost());
  // Each variable starts at a value other than the expected default (true, 0 and 9 against false,
  // 1 and 0), so a getter that returned 0 without writing would fail.
  bool loop = true;
  EXPECT_EQ(p.GetLoopMode(&loop), 0);
  EXPECT_FALSE(loop);
  std::int32_t priority = 0;
  EXPECT_EQ(p.GetMediaPriority(&priority), 0);
  EXPECT_EQ(priority, 1);
  std::int32_t state = 9;
  EXPECT_EQ(p.GetPlayState(&state), 0);
  EXPECT_EQ(state, 0);

  // Only the aspect, the fourth value, is negative here, yet both marker codes are rewritten: -1
  // becomes 6 and the valid target 0 becomes 3. The change is made in the caller's own record as
  // well as in the remembered one, so a caller must not expect its input back unchanged.
  corvel::VIDEO_SCALE scale{1920, 1080, 3, -1, 0};
  std::int32_t anamorphic = 150;
  ASSERT_EQ(p.SetDisplaySetting(&scale, &anamorphic, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(scale.markerAspect, 6);  // the caller's record
  EXPECT_EQ(scale.markerTarget, 3);
  corvel::VIDEO_SCALE back;
  std::int32_t type = -1;
  ASSERT_EQ(p.GetVideoScale(&type, &back), 0);
  EXPECT_EQ(back.width, 1920);
  EXPECT_EQ(back.reduction, 3);
  EXPECT_EQ(back.markerAspect, 6);
  // SetDisplaySetting replaces the remembered scale but not the scale type, which is still 0; only
  // SetVideoScale sets the type, as the 7 below shows.
  EXPECT_EQ(type, 0);
  const corvel::VIDEO_SCALE other{640, 360, 4, 1, 4};
  ASSERT_EQ(p.SetVideoScale(7, &other), 0);
  ASSERT_EQ(p.GetVideoScale(&type, &back), 0);
  EXPECT_EQ(type, 7);
  EXPECT_EQ(back.height, 360);
  EXPECT_EQ(back.markerTarget, 4);
  // A target alone below zero also takes both values.
  corvel::VIDEO_SCALE targetOnly{0, 0, 0, 2, -3};
  ASSERT_EQ(p.SetDisplaySetting(&targetOnly, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(targetOnly.markerAspect, 6);
  EXPECT_EQ(targetOnly.markerTarget, 3);

  // With no kind player to forward to, the facade itself must keep the capture pointer and hand
  // back the same one.
  players_test::HoldingCapture capture;
  ASSERT_EQ(p.SetVideoCapture(&capture), 0);
  corvel::IVideoCapture* gotCapture = nullptr;
  ASSERT_EQ(p.GetVideoCapture(&gotCapture), 0);
  EXPECT_EQ(gotCapture, &capture);
  ASSERT_EQ(p.SetLoopMode(true), 0);
  ASSERT_EQ(p.GetLoopMode(&loop), 0);
  EXPECT_TRUE(loop);
  ASSERT_EQ(p.SetMediaPriority(2), 0);
  ASSERT_EQ(p.GetMediaPriority(&priority), 0);
  EXPECT_EQ(priority, 2);
}

// Codec 5, then 11 (the same kind player), then 18 (a new one that receives
// the remembered settings in order, then the options); 19 is refused.
TEST(PlayerFacade, ChoosesKindPlayersByCodecAndReappliesSettings) {
  RecordingFactories factories;
  corvel::CPlayer p(AnyHost());
  NullListener listener;
  players_test::HoldingCapture capture;
  // Everything up to the first Ready is set while no kind player exists, so the facade can only
  // remember it. Apart from SetSpeed, each call still answers 0.
  ASSERT_EQ(p.Initialize(42), 0);
  ASSERT_EQ(p.SetMediaPriority(2), 0);
  corvel::VIDEO_SCALE scale{1280, 720, 0, 1, 4};
  std::int32_t anamorphic = 130;
  corvel::DEBAYER_SETTING debayer{1, false};
  corvel::MARKER_LINE marker{3, 1, 2};
  bool displayOutput = false;
  ASSERT_EQ(p.SetDisplaySetting(&scale, &anamorphic, &debayer, &marker, &displayOutput), 0);
  // The scale is the same record as above, so only the type 4 is new. The list of re-applied calls
  // has no entry for it.
  ASSERT_EQ(p.SetVideoScale(4, &scale), 0);
  ASSERT_EQ(p.SetFlipType(corvel::FLIP_TYPE_ROTATIONAL), 0);
  ASSERT_EQ(p.SetLoopMode(true), 0);
  ColorParam colour;
  colour.input_gamma = ColorParam::GAMMA_Q_LOG3;
  ASSERT_EQ(p.SetColorSetting(&colour, 77), 0);
  ASSERT_EQ(p.SetStateListener(&listener), 0);
  ASSERT_EQ(p.SetVideoCapture(&capture), 0);
  ASSERT_EQ(p.SetSharpness(5), 0);
  // Speed is refused without a kind player and is not kept for later, unlike the settings around
  // it.
  ASSERT_EQ(p.SetSpeed(2.0f), NOT_PREPARED);
  ASSERT_EQ(p.SetPlayerOptions(1), 0);

  auto k90 = ClipOfCodec(5);
  auto qrl = ClipOfCodec(11);
  auto prores = ClipOfCodec(18);
  auto refused = ClipOfCodec(19);

  // An ASSERT inside the lambda leaves only the lambda, not the test, so the checks below still
  // run after a failure there.
  std::vector<std::string> log = LogLines([&] {
    ASSERT_EQ(p.Ready(k90.get(), false), 0);
    ASSERT_EQ(p.Ready(qrl.get(), false), 0);
  });
  const std::vector<std::string> reapplied = {
      "Initialize 42",
      "SetMediaPriority 2",
      "SetDisplaySetting 1280x720/1/4 130 1 3,1,2 0",
      "SetFlipType 4",
      "SetLoopMode 1",
      "SetColorSetting 4 77",
      "SetStateListener set",
      "SetVideoCapture set",
      "SetPlayerOptions 1",
  };
  // This is the complete journal so far, so it also proves that the setters above forwarded
  // nothing. Codec 11 adds just its own Ready line: no second Create and no repeated settings,
  // because the kind player in use already serves it.
  std::vector<std::string> expected = {"RAW Create"};
  for (const auto& r : reapplied) expected.push_back("RAW " + r);
  expected.push_back("RAW Ready 5");
  expected.push_back("RAW Ready 11");
  EXPECT_EQ(factories.journal().Lines(), expected);
  EXPECT_EQ(Containing(log, "[INFO_] <corvel::CPlayer::Ready><Create RAW player 5>").size(), 1u);
  EXPECT_EQ(Containing(log, "[INFO_] <corvel::CPlayer::Ready><No change player 11>").size(), 1u);
  EXPECT_EQ(Containing(log, "IN :Func corvel::CPlayer::Ready").size(), 2u);
  EXPECT_EQ(Containing(log, "OUT:Func corvel::CPlayer::Ready").size(), 2u);

  // The mark limits the next comparison to what the switch to codec 18 records. The old kind
  // player is deleted before the new one is created, so the two never exist side by side.
  const std::size_t mark = factories.journal().Lines().size();
  log = LogLines([&] { ASSERT_EQ(p.Ready(prores.get(), false), 0); });
  expected = {"RAW Delete", "Quarro Create"};
  for (const auto& r : reapplied) expected.push_back("Quarro " + r);
  expected.push_back("Quarro Ready 18");
  EXPECT_EQ(Since(factories.journal().Lines(), mark), expected);  // no sharpness, scale type or speed
  // The delete line names codec 11, the clip readied last, not codec 5, for which that player was
  // created.
  EXPECT_EQ(Containing(log, "<corvel::CPlayer::Ready><Delete player 11>").size(), 1u);
  EXPECT_EQ(Containing(log, "<corvel::CPlayer::Ready><Create Quarro player 18>").size(), 1u);

  // An unsupported codec is rejected before the current kind player is touched. The journal
  // doesn't grow, and GetCodecType still answers 18 from the earlier clip.
  const std::size_t mark2 = factories.journal().Lines().size();
  log = LogLines([&] { EXPECT_EQ(p.Ready(refused.get(), false), CODEC_NOT_SUPPORTED); });
  EXPECT_EQ(Containing(log, "<corvel::CPlayer::Ready><Codec not supported 19>").size(), 1u);
  EXPECT_EQ(factories.journal().Lines().size(), mark2);  // the kind player is kept
  std::int32_t codec = 0;
  EXPECT_EQ(p.GetCodecType(&codec), 0);
  EXPECT_EQ(codec, 18);
}

// Two different refusals: a clip whose codec type can't be read gives MEDIA_INFO, while a readable
// type with no kind player, here 0, gives CODEC_NOT_SUPPORTED. Neither gets as far as creating a
// player.
TEST(PlayerFacade, UnreadableOrUnknownCodecsAreRefused) {
  RecordingFactories factories;
  corvel::CPlayer p(AnyHost());
  auto noModel = ClipOfCodec(-1);
  auto unknown = ClipOfCodec(0);
  const auto log = LogLines([&] {
    EXPECT_EQ(p.Ready(noModel.get(), false), MEDIA_INFO);
    EXPECT_EQ(p.Ready(unknown.get(), false), CODEC_NOT_SUPPORTED);
  });
  EXPECT_EQ(Containing(log, "<corvel::CPlayer::Ready><Cannot get codec type").size(), 1u);
  EXPECT_EQ(Containing(log, "<corvel::CPlayer::Ready><Codec not supported 0>").size(), 1u);
  EXPECT_TRUE(factories.journal().Lines().empty());
}

TEST(PlayerFacade, EmptyFactoryEntryLeavesNoPlayer) {
  // The listed kind gets an empty factory entry, so choosing it succeeds but creating it fails.
  RecordingFactories factories({PlayerKind::Quarro});
  corvel::CPlayer p(AnyHost());
  auto k90 = ClipOfCodec(5);
  auto prores = ClipOfCodec(18);
  ASSERT_EQ(p.Ready(k90.get(), false), 0);
  // Unlike an unsupported codec, a failed creation costs the caller the working player: the RAW
  // one is already deleted when the Quarro one can't be made. The facade is then as it was before
  // any Ready, so Play answers NOT_PREPARED.
  const auto log = LogLines([&] { EXPECT_EQ(p.Ready(prores.get(), false), FAIL); });
  EXPECT_EQ(Containing(log, "<corvel::CPlayer::Ready><Cannot create player 18>").size(), 1u);
  EXPECT_EQ(factories.journal().Lines().back(), "RAW Delete");  // the previous one went first
  EXPECT_EQ(p.GetKindPlayer(), nullptr);
  EXPECT_EQ(p.Play(0, 10), NOT_PREPARED);
}

TEST(PlayerFacade, ReadyClipsChoosesByTheFirstClipAndRefusesSequencePlaylists) {
  RecordingFactories factories;
  corvel::CPlayer p(AnyHost());
  // Three ranges and three parameter sets match the three-item playlist used below. Only the first
  // item carries a colour, so a colour seen in the journal must come from it.
  const std::vector<corvel::EDIT_RANGE> ranges(3);
  ColorParam first;
  first.input_gamma = ColorParam::GAMMA_HLG;
  const std::vector<corvel::EDL_PARAM> params = {{&first, 100, corvel::FLIP_TYPE_NONE},
                                                 {nullptr, 100, corvel::FLIP_TYPE_NONE},
                                                 {nullptr, 100, corvel::FLIP_TYPE_NONE}};
  auto qrl = ClipOfCodec(11);
  auto dpx = ClipOfCodec(20);
  EXPECT_EQ(p.ReadyClips({}, {}, {}, false, 0), INVALID_ARG);

  // With every clip null there is no codec to read, so the call fails with MEDIA_INFO rather than
  // INVALID_ARG, which is kept for the empty list.
  std::vector<std::string> log = LogLines([&] {
    EXPECT_EQ(p.ReadyClips({nullptr, nullptr}, ranges, params, false, 0), MEDIA_INFO);
  });
  EXPECT_EQ(Containing(log, "<corvel::CPlayer::ReadyClips><Cannot get codec type 11>").size(), 1u);

  // A null colour is accepted, and the stamp 9 is remembered all the same; the playlist below
  // picks it up.
  ASSERT_EQ(p.SetColorSetting(nullptr, 9), 0);
  // The first non-null clip, at index 1, decides the kind player: codec 11 gives RAW. The colour
  // comes from item 0 instead, even though that item's clip is null.
  ASSERT_EQ(p.ReadyClips({nullptr, qrl.get(), nullptr}, ranges, params, true, 4), 0);
  const auto lines = factories.journal().Lines();
  // The first item's colour with the remembered stamp; the playlist as given.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "RAW SetColorSetting 8 9"), lines.end());
  // The count 3 shows that the null clips are passed on and not filtered out, which keeps clips,
  // ranges and parameters aligned by index. The 4 is the last argument, unchanged.
  EXPECT_EQ(lines.back(), "RAW ReadyClips 3 4");

  // The refusal comes after the old player is gone: the journal ends at the RAW deletion with no
  // Seq Create behind it, although the log line about creating one is written. The facade then
  // answers as if it were new, with play state 0 and Play not prepared.
  log = LogLines([&] { EXPECT_EQ(p.ReadyClips({dpx.get()}, ranges, params, false, 0), NOT_PROVIDED); });
  EXPECT_EQ(factories.journal().Lines().back(), "RAW Delete");
  EXPECT_EQ(Containing(log, "<corvel::CPlayer::ReadyClips><Create Seq player 20>").size(), 1u);
  EXPECT_EQ(p.GetKindPlayer(), nullptr);
  std::int32_t state = 5;
  EXPECT_EQ(p.GetPlayState(&state), 0);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(p.Play(-1, -1), NOT_PREPARED);

  // A single sequence clip is played by the sequence player.
  EXPECT_EQ(p.Ready(dpx.get(), false), 0);
  // The refused playlist does no lasting harm: the same clip readied alone gets a sequence player,
  // and its Ready follows the creation and the re-applied settings.
  EXPECT_EQ(factories.journal().Lines().back(), "Seq Ready 20");
}

// The options sent before any kind player exists reach every new one (the
// local host sends the 12M option right after making the facade).
TEST(PlayerFacade, PlayerOptionsReachEveryNewKindPlayer) {
  RecordingFactories factories;
  corvel::CPlayer p(AnyHost());
  ASSERT_EQ(p.SetPlayerOptions(1), 0);
  auto dpx = ClipOfCodec(20);
  auto k90 = ClipOfCodec(5);
  // Codec 20 creates the sequence player and codec 5 replaces it with the RAW one, so the options
  // sent once must be applied at two creations.
  ASSERT_EQ(p.Ready(dpx.get(), false), 0);
  ASSERT_EQ(p.Ready(k90.get(), false), 0);
  const auto lines = factories.journal().Lines();
  // Exactly one entry for each kind: the options are sent once when the player is made and are not
  // repeated by Ready.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Seq SetPlayerOptions 1"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "RAW SetPlayerOptions 1"), 1);
  // And a later change goes to the current one.
  ASSERT_EQ(p.SetPlayerOptions(0), 0);
  // By now the sequence player has been replaced, so the new value goes straight to the RAW player
  // without another Ready.
  EXPECT_EQ(factories.journal().Lines().back(), "RAW SetPlayerOptions 0");
}
