// The compressed-video player on a ProRes clip in QuickTime that the ffmpeg
// command line makes: readying, playing to the end in order, a still, a speed
// change, the clip's duration bounding the frames read, the refusals of
// Ready and ReadyClips, the stubs, and the factory table's entry.
#include "KindPlayerTestDoubles.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "Tools.h"
#include "playback/PlayerFactory.h"
#include "playback/QuarroPlayer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quarro_player_test {

namespace rc = corvel::rc;
using corvel::CQuarroPlayer;
using kind_player_test::Capture;
using kind_player_test::Listener;
using kind_player_test::MovClip;
using testsupport::LogCapture;

constexpr int kFrames = 12;

class QuarroPlayerThreaded : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The reader looks the file-reader library up by name: the build's copy
    // is loaded first, kept for the process (frames may be let go until exit).
    static void* const library = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(library, nullptr);
    if (!testsupport::HaveTool("ffmpeg")) return;
    s_dir = std::make_unique<testsupport::TempDir>();
    s_made = testsupport::Ffmpeg("-f lavfi -i testsrc2=size=128x72:rate=24 -frames:v " + std::to_string(kFrames) +
                                 " -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le " +
                                 (s_dir->path() / "A001.mov").string());
  }
  static void TearDownTestSuite() { s_dir.reset(); }
  void SetUp() override {
    QM_REQUIRE_TOOL("ffmpeg");
    ASSERT_TRUE(s_made);
    path = s_dir->path() / "A001.mov";
    clip = MovClip(path);
    player = std::make_unique<CQuarroPlayer>();
    ASSERT_EQ(player->Initialize(0), rc::OK);
    player->SetVideoCapture(&capture);
    player->SetStateListener(&listener);
    player->SetLoopMode(false);
  }
  void TearDown() override {
    if (player) player->Finalize();
    player.reset();
  }
  // Plays the whole clip and answers the frame numbers delivered.
  std::vector<int> PlayToEnd(std::size_t expected) {
    listener.Clear();
    EXPECT_EQ(player->Play(-1, -1), rc::OK);
    EXPECT_TRUE(capture.WaitFrames(expected));
    EXPECT_TRUE(listener.WaitState(corvel::PLAY_STATE_IDLE));
    return capture.Numbers();
  }

  static inline std::unique_ptr<testsupport::TempDir> s_dir;
  static inline bool s_made = false;
  std::filesystem::path path;
  std::unique_ptr<CClip> clip;
  Capture capture;
  Listener listener;
  std::unique_ptr<CQuarroPlayer> player;
};

TEST_F(QuarroPlayerThreaded, ReadyTakesTheClipsSizeAndPlaysEveryFrameInOrder) {
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  EXPECT_EQ(listener.Ready(), (std::vector<std::pair<std::int32_t, corvel::RESULT>>{{1, 0}}));
  std::int32_t codec = 0;
  player->GetCodecType(&codec);
  EXPECT_EQ(codec, 18);
  // A display size of 0 before Ready becomes the clip's picture size.
  std::int32_t type = 0;
  corvel::VIDEO_SCALE scale{};
  ASSERT_EQ(player->GetVideoScale(&type, &scale), rc::OK);
  EXPECT_EQ(scale.width, 128);
  EXPECT_EQ(scale.height, 72);
  std::vector<int> expected(kFrames);
  for (int i = 0; i < kFrames; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(PlayToEnd(kFrames), expected);
  for (const auto& d : capture.Frames()) {
    EXPECT_EQ(d.status, 0) << d.frame;
    EXPECT_FALSE(d.white) << d.frame << " " << d.sum;
    EXPECT_EQ(d.width, 128u);
    EXPECT_EQ(d.height, 72u);
  }
  std::int32_t current = -1;
  EXPECT_EQ(player->GetCurrentFrame(&current), rc::OK);
  EXPECT_EQ(current, kFrames - 1);
}

// A longer clip readied after a play to the end of a short one plays from
// its first frame, not from where the play before stopped.
TEST_F(QuarroPlayerThreaded, AClipReadiedAfterAPlayStartsFromItsFirstFrame) {
  auto shortClip = MovClip(path);
  shortClip->SetDuration(corvel::CTimecode(6, corvel::FRAMEMODE_24));
  ASSERT_EQ(player->Ready(shortClip.get(), false), rc::OK);
  EXPECT_EQ(PlayToEnd(6), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  capture.Clear();
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  std::vector<int> expected(kFrames);
  for (int i = 0; i < kFrames; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(PlayToEnd(kFrames), expected);
}

TEST_F(QuarroPlayerThreaded, ACueShowsOneStillFrame) {
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  ASSERT_EQ(player->Cueup(5, false), rc::OK);
  ASSERT_TRUE(capture.WaitFrames(1));
  EXPECT_EQ(capture.Numbers().front(), 5);
  EXPECT_EQ(capture.Frames().front().status, 0);
  // A still frame carries no metadata for a QuickTime file.
  EXPECT_EQ(capture.MetaCount(), 0u);
}

TEST_F(QuarroPlayerThreaded, DoubleSpeedStepsByTwoAndEndsOnTheLastFrame) {
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  ASSERT_EQ(player->SetSpeed(2.0f), rc::OK);
  listener.Clear();
  ASSERT_EQ(player->Play(-1, -1), rc::OK);
  ASSERT_TRUE(listener.WaitState(corvel::PLAY_STATE_IDLE));
  EXPECT_EQ(capture.Numbers(), (std::vector<int>{0, 2, 4, 6, 8, 10, 11}));
}

TEST_F(QuarroPlayerThreaded, TheClipsDurationBoundsTheFramesRead) {
  // The file holds 12 frames, the clip says 8: frames 0 to 7 play (the
  // read stage opens the clip's range, so its count already agrees).
  clip->SetDuration(corvel::CTimecode(8, corvel::FRAMEMODE_24));
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  EXPECT_EQ(player->ReadStage().GetFrameCount(), 8);
  EXPECT_EQ(PlayToEnd(8), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(QuarroPlayerThreaded, ReadyRefusals) {
  struct Case {
    const char* name;
    std::int32_t state;
    bool available;
    bool null;
    const char* line;
  };
  const Case cases[] = {
      {"null clip", corvel::CLIP_STATE_SINGLE, true, true, nullptr},
      {"unavailable clip", corvel::CLIP_STATE_SINGLE, false, false, nullptr},
      {"clip of chunk files", corvel::CLIP_STATE_CHUNKS, true, false, "<CQuarroPlayer::Ready> <Not support chunks>"},
      {"chunk file missing", corvel::CLIP_STATE_CHUNK_MISSING, true, false,
       "<CQuarroPlayer::Ready> <Not support chunks>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    auto refused = MovClip(path, c.state);
    if (!c.available) refused->SetUnavailable();
    EXPECT_EQ(player->Ready(c.null ? nullptr : refused.get(), false), rc::INVALID_ARG);
    if (c.line != nullptr) {
      EXPECT_TRUE(log.Has(c.line));
    }
    corvel::IClip* current = nullptr;
    EXPECT_EQ(player->GetCurrentClip(&current), rc::NOT_PREPARED);
  }
  // Nothing was opened: no listener call, no frames.
  EXPECT_TRUE(listener.Ready().empty());
  EXPECT_EQ(player->ReadStage().GetFrameCount(), 0);
}

TEST_F(QuarroPlayerThreaded, APlaylistWithoutAvailableClipFailsItsSetUp) {
  auto gone = MovClip(path);
  gone->SetUnavailable();
  const corvel::CTimecode in(0, corvel::FRAMEMODE_24);
  const corvel::CTimecode out(3, corvel::FRAMEMODE_24);
  const std::vector<corvel::IClip*> clips{gone.get(), nullptr};
  const std::vector<corvel::EDIT_RANGE> ranges{{in, out}, {in, out}};
  const std::vector<corvel::EDL_PARAM> params(2);
  LogCapture log;
  EXPECT_EQ(player->ReadyClips(clips, ranges, params, false, 0), -1);
  EXPECT_EQ(listener.Ready(), (std::vector<std::pair<std::int32_t, corvel::RESULT>>{{2, -1}}));
  EXPECT_TRUE(log.Has("<corvel::CQuarroPlayer::ReadyClips><Failed to initialize decoder -1>"));
  std::int32_t codec = 0;
  player->GetCodecType(&codec);
  EXPECT_EQ(codec, 10);
  // Lists of different lengths are refused before anything is opened.
  EXPECT_EQ(player->ReadyClips(clips, {ranges.front()}, params, false, 0), rc::INVALID_ARG);
}

TEST_F(QuarroPlayerThreaded, APlaylistOfTwoRangesPlaysBothInOrder) {
  auto second = MovClip(path);
  const std::vector<corvel::IClip*> clips{clip.get(), second.get()};
  const std::vector<corvel::EDIT_RANGE> ranges{
      {corvel::CTimecode(2, corvel::FRAMEMODE_24), corvel::CTimecode(5, corvel::FRAMEMODE_24)},
      {corvel::CTimecode(0, corvel::FRAMEMODE_24), corvel::CTimecode(2, corvel::FRAMEMODE_24)}};
  const std::vector<corvel::EDL_PARAM> params(2);
  ASSERT_EQ(player->ReadyClips(clips, ranges, params, false, 0), rc::OK);
  const std::vector<RawChunkRecord> list = player->ChunkListForChecks();
  ASSERT_EQ(list.size(), 2u);  // no header record
  EXPECT_EQ(list[0], (RawChunkRecord{path.wstring(), 0, 3, 2}));
  EXPECT_EQ(list[1], (RawChunkRecord{path.wstring(), 4, 6, 0}));
  EXPECT_EQ(PlayToEnd(7), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  for (const auto& d : capture.Frames()) EXPECT_EQ(d.status, 0) << d.frame;
}

// Three items spanning 100, 50 and 25 frames make three records, 0-99,
// 100-149 and 150-174, whatever the files hold; frames map to their item's
// file (a clipless item to none) and the readied clip is the first
// available item's.
TEST_F(QuarroPlayerThreaded, PlaylistItemsFollowOneAnother) {
  const std::filesystem::path b = s_dir->path() / "B001.mov";
  const std::filesystem::path c = s_dir->path() / "C001.mov";
  std::filesystem::copy_file(path, b, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(path, c, std::filesystem::copy_options::overwrite_existing);
  auto second = MovClip(b);
  auto third = MovClip(c);
  auto gone = MovClip(path);
  gone->SetUnavailable();
  const auto tc = [](int f) { return corvel::CTimecode(f, corvel::FRAMEMODE_24); };
  const std::vector<corvel::EDIT_RANGE> ranges{{tc(0), tc(99)}, {tc(0), tc(49)}, {tc(0), tc(24)}};
  const std::vector<corvel::EDL_PARAM> params(3);
  struct Case {
    const char* name;
    std::vector<corvel::IClip*> clips;
    std::wstring second;  // the file of frames 100 to 149
    corvel::IClip* readied;
  };
  const Case cases[] = {
      {"three clips", {clip.get(), second.get(), third.get()}, b.wstring(), clip.get()},
      {"no second clip", {clip.get(), nullptr, third.get()}, L"", clip.get()},
      {"first clip unavailable", {gone.get(), second.get(), third.get()}, b.wstring(), second.get()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(player->ReadyClips(k.clips, ranges, params, false, 0), rc::OK);
    const std::vector<RawChunkRecord> list = player->ChunkListForChecks();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].firstFrame, 0);
    EXPECT_EQ(list[0].lastFrame, 99);
    EXPECT_EQ(list[1].firstFrame, 100);
    EXPECT_EQ(list[1].lastFrame, 149);
    EXPECT_EQ(list[2].firstFrame, 150);
    EXPECT_EQ(list[2].lastFrame, 174);
    EXPECT_EQ(player->ReadStage().GetFrameCount(), 175);
    CQuarroRdMng& rd = player->ReadStage();
    EXPECT_EQ(rd.GetFilePath(99), path.wstring());
    EXPECT_EQ(rd.GetFilePath(100), k.second);
    EXPECT_EQ(rd.GetFilePath(149), k.second);
    EXPECT_EQ(rd.GetFilePath(150), c.wstring());
    EXPECT_EQ(rd.GetFilePath(174), c.wstring());
    EXPECT_EQ(rd.GetFilePath(175), L"");
    corvel::IClip* current = nullptr;
    EXPECT_EQ(player->GetCurrentClip(&current), rc::OK);
    EXPECT_EQ(current, k.readied);
    std::int32_t codec = 0;
    player->GetCodecType(&codec);
    EXPECT_EQ(codec, 18);
  }
}

TEST_F(QuarroPlayerThreaded, StubsAndTheUntouchedReductionCode) {
  EXPECT_EQ(player->SetSharpness(3), rc::NOT_PROVIDED);
  const corvel::DEBAYER_SETTING debayer{};
  EXPECT_EQ(player->SetDebayerSetting(&debayer), rc::NOT_SUPPORTED);
  EXPECT_EQ(player->EnableFrameMetadata(true), rc::OK);
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  corvel::VIDEO_SCALE scale{};
  scale.width = 64;
  scale.height = 36;
  scale.reduction = 7;
  std::int32_t anamorphic = 0;
  ASSERT_EQ(player->SetDisplaySetting(&scale, &anamorphic, nullptr, nullptr, nullptr), rc::OK);
  EXPECT_EQ(scale.reduction, 7);  // neither stored nor written back
  EXPECT_EQ(scale.width, 64);
  ASSERT_EQ(player->Cueup(1, false), rc::OK);
  ASSERT_TRUE(capture.WaitFrames(1));
  EXPECT_EQ(capture.Frames().back().width, 64u);
}

// An H.264 4:2:2 10-bit intra clip in MXF as the ffmpeg command line writes
// it: the clip is codec 10, plays every frame in order, and a still frame
// carries the MXF's metadata (a QuickTime file's carries none).
class QuarroPlayerMxfThreaded : public ::testing::Test {
 protected:
  static constexpr int kMxfFrames = 6;
  static void SetUpTestSuite() {
    static void* const library = dlopen(KELFILEIO_PATH, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(library, nullptr);
    if (!testsupport::HaveTool("ffmpeg")) return;
    s_dir = std::make_unique<testsupport::TempDir>();
    s_made = testsupport::Ffmpeg(kind_player_test::H264MxfArgs(kMxfFrames, s_dir->path() / "H001.mxf"));
  }
  static void TearDownTestSuite() { s_dir.reset(); }
  void SetUp() override {
    QM_REQUIRE_TOOL("ffmpeg");
    ASSERT_TRUE(s_made);
    clip = kind_player_test::MxfVideoClip(s_dir->path() / "H001.mxf");
    player = std::make_unique<CQuarroPlayer>();
    ASSERT_EQ(player->Initialize(0), rc::OK);
    player->SetVideoCapture(&capture);
    player->SetStateListener(&listener);
    player->SetLoopMode(false);
    // A small display picture keeps the conversion short.
    corvel::VIDEO_SCALE scale{};
    scale.width = 192;
    scale.height = 108;
    std::int32_t anamorphic = 0;
    ASSERT_EQ(player->SetDisplaySetting(&scale, &anamorphic, nullptr, nullptr, nullptr), rc::OK);
  }
  void TearDown() override {
    if (player) player->Finalize();
    player.reset();
  }

  static inline std::unique_ptr<testsupport::TempDir> s_dir;
  static inline bool s_made = false;
  std::unique_ptr<CClip> clip;
  Capture capture;
  Listener listener;
  std::unique_ptr<CQuarroPlayer> player;
};

TEST_F(QuarroPlayerMxfThreaded, AnH264ClipPlaysEveryFrameInOrder) {
  std::uint32_t clipCodec = 0;
  ASSERT_TRUE(corvel::Succeeded(clip->GetVideoCodec(&clipCodec)));
  EXPECT_EQ(clipCodec, 10u);
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  std::int32_t codec = 0;
  player->GetCodecType(&codec);
  EXPECT_EQ(codec, 10);
  EXPECT_EQ(player->ReadStage().GetFrameCount(), kMxfFrames);
  listener.Clear();
  ASSERT_EQ(player->Play(-1, -1), rc::OK);
  ASSERT_TRUE(capture.WaitFrames(kMxfFrames));
  ASSERT_TRUE(listener.WaitState(corvel::PLAY_STATE_IDLE));
  std::vector<int> expected(kMxfFrames);
  for (int i = 0; i < kMxfFrames; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(capture.Numbers(), expected);
  std::set<std::uint64_t> sums;
  for (const auto& d : capture.Frames()) {
    EXPECT_EQ(d.status, 0) << d.frame;
    EXPECT_FALSE(d.white) << d.frame;
    EXPECT_EQ(d.width, 192u);
    EXPECT_EQ(d.height, 108u);
    sums.insert(d.sum);
  }
  // The test pattern moves: every frame is its own picture.
  EXPECT_EQ(sums.size(), static_cast<std::size_t>(kMxfFrames));
}

// A playlist of two H.264 items (frames 2 to 4 of the clip, then 0 to 2 of
// a second clip of the same file): every frame delivered names its item and
// its frame within that item's clip, while playing and as a still.
TEST_F(QuarroPlayerMxfThreaded, PlaylistFramesCarryTheirItemAndFrameWithinTheClip) {
  auto second = kind_player_test::MxfVideoClip(s_dir->path() / "H001.mxf");
  const std::vector<corvel::IClip*> clips{clip.get(), second.get()};
  const auto tc = [](int f) { return corvel::CTimecode(f, corvel::FRAMEMODE_24); };
  const std::vector<corvel::EDIT_RANGE> ranges{{tc(2), tc(4)}, {tc(0), tc(2)}};
  const std::vector<corvel::EDL_PARAM> params(2);
  ASSERT_EQ(player->ReadyClips(clips, ranges, params, false, 0), rc::OK);
  const std::vector<RawChunkRecord> list = player->ChunkListForChecks();
  ASSERT_EQ(list.size(), 2u);
  ASSERT_EQ(list[0].startOffset, 2);  // the file's timecode starts at 0
  ASSERT_EQ(list[1].startOffset, 0);
  // "frame: item/frame within the clip/status"
  const auto shown = [](const std::vector<kind_player_test::Delivered>& frames) {
    std::vector<std::string> out;
    for (const auto& d : frames) {
      out.push_back(std::to_string(d.frame) + ": " + std::to_string(d.item) + "/" + std::to_string(d.inClip) + "/" +
                    std::to_string(d.status));
    }
    return out;
  };
  listener.Clear();
  ASSERT_EQ(player->Play(-1, -1), rc::OK);
  ASSERT_TRUE(capture.WaitFrames(6));
  ASSERT_TRUE(listener.WaitState(corvel::PLAY_STATE_IDLE));
  EXPECT_EQ(shown(capture.Frames()),
            (std::vector<std::string>{"0: 0/2/0", "1: 0/3/0", "2: 0/4/0", "3: 1/0/0", "4: 1/1/0", "5: 1/2/0"}));
  // A still of the second item, and one back in the first.
  for (const auto& [frame, expected] : {std::pair{4, "4: 1/1/0"}, std::pair{1, "1: 0/3/0"}}) {
    capture.Clear();
    ASSERT_EQ(player->Cueup(frame, false), rc::OK);
    ASSERT_TRUE(capture.WaitFrames(1));
    EXPECT_EQ(shown(capture.Frames()).front(), expected);
  }
}

TEST_F(QuarroPlayerMxfThreaded, AStillFrameOfAnMxfClipCarriesItsMetadata) {
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  ASSERT_EQ(player->Cueup(3, false), rc::OK);
  ASSERT_TRUE(capture.WaitFrames(1));
  EXPECT_EQ(capture.Numbers().front(), 3);
  ASSERT_TRUE(capture.WaitMetas(1));
  const auto meta = capture.Meta(0);
  ASSERT_TRUE(meta);
  corvel::VIDEO_FORMAT format{};
  ASSERT_TRUE(corvel::Succeeded(meta->GetVideoFormat(&format)));
  EXPECT_EQ(format.width, 1920u);
  EXPECT_EQ(format.height, 1080u);
}

TEST(QuarroPlayerFactory, TheTableMakesACompressedVideoPlayer) {
  EXPECT_EQ(CreateQuarroPlayer(nullptr, nullptr), rc::INVALID_ARG);
  const PlayerFactory factory = GetPlayerFactory(PlayerKind::Quarro);
  ASSERT_TRUE(factory);
  corvel::IPlayer* made = nullptr;
  ASSERT_EQ(factory(nullptr, &made), rc::OK);
  std::unique_ptr<corvel::IPlayer> owned(made);
  EXPECT_NE(dynamic_cast<CQuarroPlayer*>(made), nullptr);
}

}  // namespace quarro_player_test
