// The RAW player on RAW clips of our coding: readying, the listener calls
// and play states, cueing and playing with the frames delivered in order,
// the failures of Ready, the command queue, and the pure rules of clip
// preparation (chunk records across midnight, decode sizes, video scales).
#include "LogCapture.h"
#include "EngineClip.h"
#include "PlaybackTestSupport.h"
#include "RawClipFixture.h"
#include "host/ClipObject.h"
#include "mxf/MxfMeta.h"
#include "nrt/NrtMeta.h"
#include "nrt/tests/NrtMetaTest.h"
#include "playback/PlayerFactory.h"
#include "playback/RawPlayer.h"
#include "readers/K90RawNrtMeta.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace rc = corvel::rc;
using corvel::CRawPlayer;
using testsupport::LogCapture;

// An engine clip object over a RAW clip file, as the structure scan makes it.
class Capture final : public corvel::IVideoCapture {
 public:
  corvel::RESULT NotifyVideoBuffer(boost::shared_ptr<corvel::IVideoDeliverBuffer> buffer) override {
    std::lock_guard lock(m_mutex);
    frames.push_back(buffer->GetFrameNumber());
    // Pictures and scale notices go into one list, as "frame 0 WxH" and "scale WxH", so a test can
    // check their order against each other.
    events.push_back("frame " + std::to_string(buffer->GetFrameNumber()) + " " + std::to_string(buffer->GetWidth()) +
                     "x" + std::to_string(buffer->GetHeight()));
    statuses.push_back(buffer->GetStatus());
    m_cond.notify_all();
    return 0;
  }
  corvel::RESULT NotifyVideoScale(const corvel::VIDEO_FORMAT* format) override {
    std::lock_guard lock(m_mutex);
    events.push_back("scale " + std::to_string(format->width) + "x" + std::to_string(format->height));
    return 0;
  }
  corvel::RESULT NotifyFrameMetadata(boost::shared_ptr<corvel::IClipMeta> meta) override {
    std::lock_guard lock(m_mutex);
    // This does not wake the condition variable, so a test that needs the metadata has to poll
    // MetaCount.
    metas.push_back(std::move(meta));
    return 0;
  }
  // Waits (without a time budget of the test's own) for n frames.
  bool WaitFrames(std::size_t n) {
    std::unique_lock lock(m_mutex);
    // Counts the frames since the capture was made, as nothing clears the list. A test that plays
    // after a still must add that still to n.
    return m_cond.wait_for(lock, testsupport::kWorkWait, [&] { return frames.size() >= n; });
  }
  std::vector<int> Frames() {
    std::lock_guard lock(m_mutex);
    return frames;
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(m_mutex);
    return events;
  }
  std::vector<int> Statuses() {
    std::lock_guard lock(m_mutex);
    return statuses;
  }
  std::size_t MetaCount() {
    std::lock_guard lock(m_mutex);
    return metas.size();
  }

  std::vector<int> frames;
  std::vector<std::string> events;
  std::vector<int> statuses;
  std::vector<boost::shared_ptr<corvel::IClipMeta>> metas;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
};

class Listener final : public corvel::IPlayStateListener {
 public:
  corvel::RESULT NotifyStateChanged(std::int32_t kind, std::int32_t state) override {
    std::lock_guard lock(m_mutex);
    // Packs both numbers into one: kind 1 with state 2 is stored as 1002.
    states.push_back(kind * 1000 + state);
    m_cond.notify_all();
    return 0;
  }
  corvel::RESULT NotifyAudioOutput(corvel::CAudioDeliverBuffer*) override { return 0; }
  corvel::RESULT NotifyVideoOutput(corvel::CVideoDeliverBuffer*) override { return 0; }
  corvel::RESULT NotifyError(std::int32_t, corvel::RESULT) override { return 0; }
  corvel::RESULT NotifyReadyCompleted(std::int32_t kind, corvel::RESULT code) override {
    {
      std::lock_guard lock(m_mutex);
      ready.emplace_back(kind, code);
    }
    // Called after the lock is released, because the callback may drive the player and so cause a
    // state notice. That notice takes the same mutex, which is not recursive, and would block if
    // it were still held on this thread.
    if (onReady) onReady();
    return 0;
  }
  // Looks for a state of kind 1 anywhere in the history, so a state reported before the call
  // satisfies it at once. To wait for a second occurrence, call Clear first.
  bool WaitState(std::int32_t state) {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, testsupport::kWorkWait, [&] {
      return std::find(states.begin(), states.end(), 1000 + state) != states.end();
    });
  }
  std::vector<std::pair<std::int32_t, corvel::RESULT>> Ready() {
    std::lock_guard lock(m_mutex);
    return ready;
  }
  std::vector<std::int32_t> States() {
    std::lock_guard lock(m_mutex);
    return states;
  }
  // Forgets the states only; the ready notices stay.
  void Clear() {
    std::lock_guard lock(m_mutex);
    states.clear();
  }

  std::vector<std::int32_t> states;
  std::vector<std::pair<std::int32_t, corvel::RESULT>> ready;
  std::function<void()> onReady;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
};

class RawPlayerThreaded : public ::testing::Test {
 protected:
  // The file has to exist before the clip object is made over it. Each test starts with looping
  // off and no clip readied, so a test that needs either sets it itself.
  void SetUp() override {
    path = dir.path() / "A001C001.mxf";
    testsupport::WriteKitMxf(path, playback_test::RawClip(kFrames, 3));
    clip = EngineClip(path);
    player = std::make_unique<CRawPlayer>();
    ASSERT_EQ(player->Initialize(0), rc::OK);
    player->SetVideoCapture(&capture);
    player->SetStateListener(&listener);
    player->SetLoopMode(false);
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed, possibly before the player was made, hence the test
    // for null. The player goes here, ahead of the capture and listener it points to.
    if (player) player->Finalize();
    player.reset();
  }

  // The last frame is number 7. Several expected lists below spell the numbers out, so they have
  // to change along with this count.
  static constexpr int kFrames = 8;
  testsupport::TempDir dir;
  std::filesystem::path path;
  std::unique_ptr<CClip> clip;
  Capture capture;
  Listener listener;
  std::unique_ptr<CRawPlayer> player;
};

TEST_F(RawPlayerThreaded, ReadyReportsReadyOnceAndNeverTheSetUpState) {
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  std::int32_t state = 0;
  EXPECT_EQ(player->GetPlayState(&state), rc::OK);
  EXPECT_EQ(state, corvel::PLAY_STATE_READY);
  // Read without waiting, so the notice must have arrived by the time Ready returns: exactly one,
  // of kind 1 with code 0.
  EXPECT_EQ(listener.Ready(), (std::vector<std::pair<std::int32_t, corvel::RESULT>>{{1, 0}}));
  const std::vector<std::int32_t> states = listener.States();
  // 1101 is kind 1 with state 101 in the listener's packing. The set-up state may pass inside the
  // player but must not reach the listener.
  EXPECT_TRUE(std::find(states.begin(), states.end(), 1101) == states.end());
  std::int32_t codec = 0;
  player->GetCodecType(&codec);
  EXPECT_EQ(codec, 5);
  corvel::IClip* current = nullptr;
  EXPECT_EQ(player->GetCurrentClip(&current), rc::OK);
  EXPECT_EQ(current, clip.get());
  bool busy = true;
  EXPECT_EQ(player->IsBusy(&busy), rc::OK);
  EXPECT_FALSE(busy);
}

TEST_F(RawPlayerThreaded, PlayDeliversEveryFrameInOrderAndStopsAtTheEnd) {
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  ASSERT_EQ(player->Play(-1, -1), rc::OK);
  ASSERT_TRUE(capture.WaitFrames(kFrames));
  // Waits for the end of play as well, so that a surplus frame delivered before it would show up
  // in the comparison below.
  ASSERT_TRUE(listener.WaitState(corvel::PLAY_STATE_IDLE));
  const std::vector<int> frames = capture.Frames();
  std::vector<int> expected(kFrames);
  for (int i = 0; i < kFrames; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(capture.Statuses(), std::vector<int>(frames.size(), 0));
  // The scale notice comes before the first frame and names the developed size.
  const std::vector<std::string> events = capture.Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().rfind("scale ", 0), 0u) << events.front();
  // Eight frames and a single scale notice make nine events; a notice repeated for each frame
  // would give sixteen.
  EXPECT_EQ(events.size(), frames.size() + 1) << testing::PrintToString(events);
  std::int32_t current = -1;
  EXPECT_EQ(player->GetCurrentFrame(&current), rc::OK);
  EXPECT_EQ(current, kFrames - 1);
  EXPECT_EQ(listener.States().front(), 1002);
}

TEST_F(RawPlayerThreaded, CueupShowsOneStillFrame) {
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  ASSERT_EQ(player->Cueup(5, false), rc::OK);
  ASSERT_TRUE(capture.WaitFrames(1));
  ASSERT_TRUE(listener.WaitState(corvel::PLAY_STATE_IDLE));
  EXPECT_EQ(capture.Frames().front(), 5);
  // A still frame always carries its metadata (delivered right after it).
  EXPECT_TRUE(testsupport::WaitUntil([&] { return capture.MetaCount() > 0; }));
  EXPECT_EQ(capture.MetaCount(), 1u);
}

TEST_F(RawPlayerThreaded, AListenerMayCueAndStopFromReadyCompleted) {
  // Calls back into the player from inside its own notice. If the player held a lock there that
  // Cueup or Stop also needs, Ready would not return.
  listener.onReady = [this] {
    player->Cueup(2, false);
    player->Stop(false);
  };
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  EXPECT_EQ(listener.Ready().size(), 1u);
}

// Each case fails for its own reason, and none may report completion or leave a play state behind.
// The case that deletes the file comes last because the earlier ones use the same path.
TEST_F(RawPlayerThreaded, ReadyFailures) {
  LogCapture log;
  EXPECT_EQ(player->Ready(nullptr, false), rc::INVALID_ARG);
  // A chunked take without chunk files.
  auto chunked = EngineClip(path, corvel::CLIP_STATE_CHUNKS);
  EXPECT_EQ(player->Ready(chunked.get(), false), rc::INVALID_ARG);
  EXPECT_TRUE(log.Has("<CRawPlayer::Ready> <No valid file in chunk>"));
  // An unavailable clip.
  auto gone = EngineClip(path);
  gone->SetUnavailable();
  EXPECT_EQ(player->Ready(gone.get(), false), rc::INVALID_ARG);
  // The read stage cannot open the file: its code.
  auto missing = EngineClip(path);
  std::filesystem::remove(path);
  // Only the sign is checked, since the code comes from the read stage and not from the player's
  // own argument checks.
  EXPECT_LT(player->Ready(missing.get(), false), 0);
  EXPECT_TRUE(listener.Ready().empty());
  std::int32_t state = 0;
  // No Ready has succeeded on this player, so there is no state to report yet.
  EXPECT_EQ(player->GetPlayState(&state), rc::NOT_PREPARED);
}

TEST(RawPlayerCommands, SettersBeforeTheThreadWakesOverwriteOnePendingCommand) {
  // No command thread yet: nothing takes the pending command.
  CRawPlayer player;
  LogCapture log(3);
  ColorParam colour;
  colour.cdl_enable = true;
  EXPECT_EQ(player.SetFlipType(corvel::FLIP_TYPE_VERTICAL), rc::OK);
  EXPECT_EQ(player.SetColorSetting(&colour, 7), rc::OK);
  // The same colour and number a second time: the refusal must come without a commit, which the
  // total at the end confirms.
  EXPECT_EQ(player.SetColorSetting(&colour, 7), rc::NOT_PREPARED);  // nothing changed
  EXPECT_EQ(player.SetFlipType(static_cast<corvel::FLIP_TYPE>(5)), rc::INVALID_ARG);
  EXPECT_EQ(player.SetSpeed(1.0f), rc::OK);  // the current speed: nothing committed
  EXPECT_EQ(player.SetSpeed(2.0f), rc::OK);
  EXPECT_EQ(log.Count("<corvel::CRawPlayer::CommitCommand> <New 9>"), 1);
  EXPECT_EQ(log.Count("<corvel::CRawPlayer::CommitCommand> <Over 9->10>"), 1);
  EXPECT_EQ(log.Count("<corvel::CRawPlayer::CommitCommand> <Over 10->14>"), 1);
  // The flip commits 9, the colour replaces it with 10 and the speed replaces that with 14. A
  // total of three shows that the repeated colour, the invalid flip and the unchanged speed
  // committed nothing.
  EXPECT_EQ(log.Count("<corvel::CRawPlayer::CommitCommand>"), 3);
}

// The frames a play delivers until the player stops by itself.
std::vector<int> PlayUntilIdle(Capture& capture, Listener& listener) {
  // The result of the wait is dropped on purpose: after a timeout the frames so far are returned,
  // and the caller's comparison reports what is missing.
  listener.WaitState(corvel::PLAY_STATE_IDLE);
  return capture.Frames();
}

TEST_F(RawPlayerThreaded, SpeedTwoPointFourReadsEverySecondFrameToTheEnd) {
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  ASSERT_EQ(player->SetSpeed(2.4f), rc::OK);
  ASSERT_EQ(player->Play(0, -1), rc::OK);
  ASSERT_TRUE(capture.WaitFrames(5));
  listener.WaitState(corvel::PLAY_STATE_PLAYING);
  std::vector<int> frames = PlayUntilIdle(capture, listener);
  // A still frame of the speed change may come first.
  if (!frames.empty() && frames.front() == 0 && frames.size() > 1 && frames[1] == 0) frames.erase(frames.begin());
  // Speed 2.4 reads in steps of two: 0, 2, 4, 6. The next step would be 8, past the last frame, so
  // frame 7 is shown instead and the play ends on the clip's real end.
  EXPECT_EQ(frames, (std::vector<int>{0, 2, 4, 6, 7}));
  float speed = 0;
  player->GetSpeed(&speed);
  // The player reports the speed that was set, not the whole step of two it reads with.
  EXPECT_FLOAT_EQ(speed, 2.4f);
}

TEST_F(RawPlayerThreaded, ReverseMinusTwoPointFiveStepsBackByThree) {
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  ASSERT_EQ(player->SetSpeed(-2.5f), rc::OK);
  ASSERT_TRUE(capture.WaitFrames(1));  // the still frame of the change of direction
  // Started only after the still has arrived, so that the still is the first entry of the list and
  // the comparison can skip it.
  ASSERT_EQ(player->Play(7, -1), rc::OK);
  ASSERT_TRUE(listener.WaitState(corvel::PLAY_STATE_PLAYING));
  ASSERT_TRUE(capture.WaitFrames(5));
  std::vector<int> frames = capture.Frames();
  ASSERT_GE(frames.size(), 5u);
  // Speed -2.5 steps back by three: 7, 4, 1. The next step would be -2, before the start, so frame
  // 0 is shown instead. The range begins at the second entry to leave out the still.
  EXPECT_EQ(std::vector<int>(frames.begin() + 1, frames.begin() + 5), (std::vector<int>{7, 4, 1, 0}));
}

TEST_F(RawPlayerThreaded, PlayAfterAStillAtTheEndPlaysTheWholeRange) {
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  ASSERT_EQ(player->Cueup(kFrames - 1, false), rc::OK);
  ASSERT_TRUE(capture.WaitFrames(1));
  ASSERT_TRUE(listener.WaitState(corvel::PLAY_STATE_IDLE));
  // The still has already reported idle. Without this call the last wait would find that old entry
  // and return before the play had ended.
  listener.Clear();
  ASSERT_EQ(player->Play(0, -1), rc::OK);
  // One still plus eight played frames, because the capture still holds the picture of the cue.
  ASSERT_TRUE(capture.WaitFrames(1 + kFrames));
  ASSERT_TRUE(listener.WaitState(corvel::PLAY_STATE_IDLE));
  const std::vector<int> frames = capture.Frames();
  EXPECT_EQ(frames, (std::vector<int>{kFrames - 1, 0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(RawPlayerThreaded, LoopContinuesAtFrameZero) {
  // Undoes the setting of SetUp; without looping the play would end after eight frames and the
  // wait for eleven would time out.
  player->SetLoopMode(true);
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  ASSERT_EQ(player->Play(0, -1), rc::OK);
  ASSERT_TRUE(capture.WaitFrames(kFrames + 3));
  player->Stop(false);
  const std::vector<int> frames = capture.Frames();
  // The player may deliver more frames before Stop takes effect, so only the first eleven are
  // compared: the whole clip, then 0, 1 and 2 of the next round.
  EXPECT_EQ(std::vector<int>(frames.begin(), frames.begin() + kFrames + 3),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2}));
}

TEST_F(RawPlayerThreaded, SpeedBackwardsWhilePlayingShowsTheCurrentFrameStill) {
  // A looping play does not end by itself, so the idle state awaited below has to come from the
  // change of speed and not from reaching the last frame.
  player->SetLoopMode(true);
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  ASSERT_EQ(player->Play(0, -1), rc::OK);
  ASSERT_TRUE(capture.WaitFrames(3));
  ASSERT_EQ(player->SetSpeed(-1.0f), rc::OK);
  ASSERT_TRUE(listener.WaitState(corvel::PLAY_STATE_IDLE));
  std::int32_t state = 0;
  player->GetPlayState(&state);
  EXPECT_EQ(state, corvel::PLAY_STATE_IDLE);
  bool busy = true;
  EXPECT_EQ(player->IsBusy(&busy), rc::OK);
  EXPECT_FALSE(busy);
}

TEST_F(RawPlayerThreaded, AFrameWhoseReadFailedArrivesFlat) {
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  // The file loses its last frames after it was opened.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  struct Keep final : corvel::IVideoCapture {
    corvel::RESULT NotifyVideoBuffer(boost::shared_ptr<corvel::IVideoDeliverBuffer> b) override {
      std::lock_guard lock(m);
      // Keeps the buffer itself, as the test reads its picture bytes after the call has returned.
      // The fixture's Capture notes only the number, size and status.
      frames.push_back(b);
      cond.notify_all();
      return 0;
    }
    corvel::RESULT NotifyVideoScale(const corvel::VIDEO_FORMAT*) override { return 0; }
    corvel::RESULT NotifyFrameMetadata(boost::shared_ptr<corvel::IClipMeta>) override { return 0; }
    std::mutex m;
    std::condition_variable cond;
    std::vector<boost::shared_ptr<corvel::IVideoDeliverBuffer>> frames;
  } keep;
  // Replaces the fixture's capture after Ready and before the cue, so the still goes to this one.
  player->SetVideoCapture(&keep);
  ASSERT_EQ(player->Cueup(kFrames - 1, false), rc::OK);
  // The lock stays held to the end of the test. A further buffer cannot grow the vector meanwhile,
  // so the reference taken from it below stays valid.
  std::unique_lock lock(keep.m);
  ASSERT_TRUE(keep.cond.wait_for(lock, testsupport::kWorkWait, [&] { return !keep.frames.empty(); }));
  const auto& f = keep.frames.front();
  EXPECT_EQ(f->GetFrameNumber(), kFrames - 1);
  // Frames that were read properly carry status 0, as the play test checks. The failed one is
  // still delivered, under its own number, with a negative status.
  EXPECT_EQ(f->GetStatus(), -10);
  ASSERT_NE(f->GetPicture(), nullptr);
  // An empty picture would make the byte comparison below pass without checking anything.
  ASSERT_GT(f->GetPictureSize(), 0u);
  const std::vector<std::uint8_t> bytes(f->GetPicture(), f->GetPicture() + f->GetPictureSize());
  // The expected vector takes its length from the picture, so every delivered byte has to be 0x40,
  // with no remains of an earlier frame.
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(bytes.size(), 0x40));
}

TEST_F(RawPlayerThreaded, UnReadyKeepsTheLastPlayState) {
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  // NOT_PREPARED is the expected result here although a clip was ready. The checks below show that
  // the clip is gone while the play state still reads as ready.
  EXPECT_EQ(player->UnReady(), rc::NOT_PREPARED);
  std::int32_t state = 0;
  EXPECT_EQ(player->GetPlayState(&state), rc::OK);
  EXPECT_EQ(state, corvel::PLAY_STATE_READY);
  corvel::IClip* current = nullptr;
  EXPECT_EQ(player->GetCurrentClip(&current), rc::NOT_PREPARED);
  std::int32_t frame = 0;
  EXPECT_EQ(player->GetCurrentFrame(&frame), rc::NOT_PREPARED);
  // The call fails and yet writes its output: the variable started at 0, which a caller could
  // mistake for the first frame.
  EXPECT_EQ(frame, -1);
}

TEST_F(RawPlayerThreaded, DisplaySettingsIgnoreUnknownRatiosAndWriteBackTheSizeInUse) {
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  LogCapture log(3);
  // 1000 x 500 matches no decode size: the clip's full size is developed.
  corvel::VIDEO_SCALE scale{1000, 500, 0, 0, 0};
  std::int32_t anamorphic = 110;  // not a ratio the player knows
  corvel::DEBAYER_SETTING debayer{5, false};  // quality above 2: ignored
  ASSERT_EQ(player->SetDisplaySetting(&scale, &anamorphic, &debayer, nullptr, nullptr), rc::OK);
  // The arguments work in both directions. The caller gets back the size really developed, and 0
  // for the ratio and the quality that were ignored.
  EXPECT_EQ(scale.width, 4096);
  EXPECT_EQ(scale.height, 2160);
  EXPECT_EQ(anamorphic, 0);
  EXPECT_EQ(debayer.quality, 0);
  // Several settings passed in one call make a single command.
  EXPECT_EQ(log.Count("<corvel::CRawPlayer::CommitCommand> <New 5>"), 1);
  // The same values again, the SDI output unchanged: nothing is committed.
  ASSERT_EQ(player->SetDisplaySetting(&scale, &anamorphic, nullptr, nullptr, nullptr), rc::OK);
  EXPECT_EQ(log.Count("<corvel::CRawPlayer::CommitCommand>"), 1);
  // 1920 x 1080 on a 4096 x 2160 clip: the fixed broadcast size.
  scale = corvel::VIDEO_SCALE{1920, 1080, 0, 0, 0};
  ASSERT_EQ(player->SetDisplaySetting(&scale, nullptr, nullptr, nullptr, nullptr), rc::OK);
  EXPECT_EQ(scale.width, 1920);
  EXPECT_EQ(scale.height, 1080);
  // One clip, so one code. It is the same code that the DecodeSizes test expects for 1920 x 1080
  // on a clip of this size.
  EXPECT_EQ(player->ItemCodes(), std::vector<std::int32_t>{0x7200});
}

TEST_F(RawPlayerThreaded, PlaylistParametersOnASingleClip) {
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  LogCapture log;
  const std::vector<corvel::EDL_PARAM> two(2);
  // Two parameters for one clip: the counts must match, and the logged "2 1" names the given count
  // and then the player's.
  EXPECT_EQ(player->SetEDLParameters(&two, 0), 1);
  EXPECT_TRUE(log.Has("<corvel::CRawPlayer::SetEDLParameters> playlist size mismatched 2 1"));
  // A chunked take is not a playlist.
  testsupport::WriteKitMxf(dir.path() / "A001C002.mxf", playback_test::RawClip(3, 5));
  auto chunked = EngineClip(dir.path() / "A001C002.mxf", corvel::CLIP_STATE_CHUNKS);
  ChunkList chunks;
  // Timecodes 1000 to 1002 include both ends and so cover the three frames written above. Counted
  // from the chunk's own start they become frames 0 to 2.
  chunks.push_back(ChunkRecord{L"", (dir.path() / "A001C002.mxf").wstring(),
                               corvel::CTimecode(1000, corvel::FRAMEMODE_24), corvel::CTimecode(1002, corvel::FRAMEMODE_24)});
  chunked->SetChunkData(&chunks);
  ASSERT_EQ(player->Ready(chunked.get(), false), rc::OK);
  const std::vector<RawChunkRecord> list = player->ChunkListForChecks();
  // A chunked take gets a leading DUMMY entry with the same frame range, so the real chunks begin
  // at index 1.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (RawChunkRecord{L"DUMMY", 0, 2, 0}));
  EXPECT_EQ(list[1], (RawChunkRecord{(dir.path() / "A001C002.mxf").wstring(), 0, 2, 0}));
  LogCapture after;
  // Just one parameter, so that the refusal is due to the mode and not to a wrong count.
  const std::vector<corvel::EDL_PARAM> one(1);
  EXPECT_EQ(player->SetEDLParameters(&one, 0), 1);
  EXPECT_TRUE(after.Has("<corvel::CRawPlayer::SetEDLParameters> not in playlist mode")) << after.Text();
}

// A clip without files whose model states a codec and a picture size.
std::unique_ptr<CClip> ClipOfFormat(const wchar_t* codecName, std::int32_t width, std::int32_t height) {
  // Builds the model by hand, without reading a file: the test access returns a reference into
  // block 0, which is filled in before the clip takes the model over. Only the exact name "RAW"
  // also gets a camera type; "RAW HFR" does not.
  auto clip = std::make_unique<CClip>(nullptr);
  auto meta = std::make_unique<CNrtMeta>();
  corvel::CLIP_INFO& info = CNrtMetaTestAccess::Block(*meta, 0);
  info.bValid = true;
  info.videoFormatPresent = true;
  info.videoCodecName = codecName;
  if (std::wstring(codecName) == L"RAW") info.cameraType = L"K90";
  info.pixel = width;
  info.numOfVerticalLine = height;
  clip->SetNrtMeta(std::move(meta));
  return clip;
}

TEST(RawPlayerRules, DecodeSizeOverridesPerClip) {
  auto qrl4k = ClipOfFormat(L"V-QRL", 4096, 2160);
  auto qrlHd = ClipOfFormat(L"V-QRL", 1920, 1080);
  auto raw4k = ClipOfFormat(L"RAW", 4096, 2160);
  struct Row {
    std::int32_t override_;
    std::vector<std::int32_t> codes;  // qrl4k, qrlHd, raw4k, missing
  };
  // For the 4096-wide V-QRL clip, override n gives code (n - 1) * 0x100, so 2 gives 0x100 and 6
  // gives 0x500. The HD clip stops at 0x400, while the RAW clip and the missing one stay at 0x100
  // whatever the override.
  const Row rows[] = {{2, {0x100, 0x100, 0x100, 0x100}},
                      {3, {0x200, 0x200, 0x100, 0x100}},
                      {4, {0x300, 0x300, 0x100, 0x100}},
                      {5, {0x400, 0x400, 0x100, 0x100}},
                      {6, {0x500, 0x400, 0x100, 0x100}}};
  for (const Row& r : rows) {
    CRawPlayer player;
    _SRawPlayCmd command;
    command.setting.decodeSize = r.override_;
    // The command holds plain pointers, so the clips must outlive it. The null entry stands for a
    // missing clip and still has to get a code, which keeps the codes aligned with the clip list.
    command.setting.clips = {qrl4k.get(), qrlHd.get(), raw4k.get(), nullptr};
    ASSERT_EQ(player.PrepareDecoders(command), 0);
    EXPECT_EQ(player.ItemCodes(), r.codes) << r.override_;
  }
  // The developed sizes of override 6.
  corvel::VIDEO_FORMAT f{};
  f.width = 4096;
  f.height = 2160;
  std::int32_t w = 0, h = 0;
  CRawPlayer::GetDecodeSize(0x500, f, &w, &h);
  // Code 0x500 divides both sides by sixteen: 4096 / 16 = 256 and 2160 / 16 = 135.
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(256, 135));
}

TEST(RawPlayerRules, AHighFrameRateItemIsPreparedWithQualityZero) {
  struct Row {
    const wchar_t* codec;
    std::int32_t quality;
  };
  for (Row r : {Row{L"RAW HFR", 0}, Row{L"RAW", 2}}) {
    auto clip = ClipOfFormat(r.codec, 4096, 2160);
    CRawPlayer player;
    _SRawPlayCmd command;
    command.setting.debayerQuality = 2;
    command.setting.clips = {clip.get()};
    EXPECT_EQ(player.PrepareNextItem(command, 0), 0);
    // PrepareNextItem changes the command it is given: the quality of 2 drops to 0 for the high
    // frame rate clip and stays 2 for the plain RAW one.
    EXPECT_EQ(command.setting.debayerQuality, r.quality);
    EXPECT_EQ(player.PrepareNextItem(command, 1), -1);  // beyond the clips
  }
}

TEST(RawPlayerRules, ChunkRecordsAcrossMidnight) {
  struct Row {
    // Here g is the timecode at which the whole take starts, and a and b are the first and last
    // timecode of one chunk, both included. The results count frames from g.
    std::int32_t g, a, b;
    std::int32_t first, last;
  };
  // The frames of a day at 24 per second, 2073600, the value at which timecodes start again from
  // 0.
  constexpr std::int32_t kDay = 24 * 3600 * 24;
  const Row rows[] = {
      {1000, 1000, 1099, 0, 99},                     // the first chunk
      {1000, 1100, 1149, 100, 149},                  // the next one
      {kDay - 50, 0, 29, 50, 79},                    // after midnight
      {kDay - 50, kDay - 10, 19, 40, 69},            // spanning midnight
  };
  for (const Row& r : rows) {
    // A timecode below g has passed midnight and needs a day added. In the last row the start
    // gives (kDay - 10) - (kDay - 50) = 40, and the end, 19, gives 19 + 50 = 69. Each end wraps on
    // its own.
    const RawChunkRecord rec = CRawPlayer::ChunkRecord(L"c", r.g, r.a, r.b, kDay);
    EXPECT_EQ(rec.firstFrame, r.first) << r.a;
    EXPECT_EQ(rec.lastFrame, r.last) << r.a;
  }
}

TEST(RawPlayerRules, DecodeSizes) {
  corvel::VIDEO_FORMAT uhd{};
  uhd.width = 4096;
  uhd.height = 2160;
  corvel::VIDEO_FORMAT hd{};
  hd.width = 1920;
  hd.height = 1080;
  struct Row {
    std::int32_t wo, ho;
    const corvel::VIDEO_FORMAT* format;
    std::int32_t code, w, h;
  };
  // Fixed sizes such as 1920 x 1080 have their own codes and ignore the clip's size: the last row
  // develops 4096 x 2160 from an HD clip. Otherwise a width that is a binary fraction of the
  // clip's picks the code, even with a height of 7 or 0. A size that matches nothing, like 1000 x
  // 500, falls back to the clip's own.
  const Row rows[] = {
      {1920, 1080, &uhd, 0x7200, 1920, 1080}, {1000, 500, &uhd, 0xF001, 4096, 2160},
      {2048, 7, &uhd, 0x200, 2048, 1080},     {1024, 0, &uhd, 0x300, 1024, 540},
      {256, 0, &uhd, 0x500, 256, 135},        {4096, 2160, &hd, 0x5100, 4096, 2160},
  };
  for (const Row& r : rows) {
    const std::int32_t code = CRawPlayer::DecodeSizeOf(r.wo, r.ho, *r.format);
    EXPECT_EQ(code, r.code) << r.wo << "x" << r.ho;
    std::int32_t w = 0, h = 0;
    // The size is derived from the code just returned, so each row checks that the two functions
    // agree.
    CRawPlayer::GetDecodeSize(code, *r.format, &w, &h);
    EXPECT_EQ(w, r.w) << r.wo << "x" << r.ho;
    EXPECT_EQ(h, r.h) << r.wo << "x" << r.ho;
  }
  std::int32_t w = 0, h = 0;
  CRawPlayer::GetDecodeSize(0x400, hd, &w, &h);
  // Code 0x400 divides by eight: 1920 / 8 = 240 and 1080 / 8 = 135.
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 135);
}

TEST(RawPlayerRules, VideoScaleTypes) {
  struct Row {
    std::int32_t type, height;
    corvel::RESULT result;
    std::int32_t w, h;
  };
  // The type picks a factor for both sides, starting from a width of 4096 and the given height, or
  // 2160 when that is 0. Type 3 halves: 2048 and 1080 / 2 = 540. Type 8 takes one and a half: 6144
  // and 1080 * 1.5 = 1620. Types 0 and 9 are refused.
  const Row rows[] = {{4, 0, rc::OK, 1024, 540},   {3, 1080, rc::OK, 2048, 540}, {2, 0, rc::OK, 4096, 2160},
                      {7, 0, rc::OK, 8192, 4320},  {8, 1080, rc::OK, 6144, 1620}, {9, 0, rc::INVALID_ARG, 0, 0},
                      {0, 0, rc::INVALID_ARG, 0, 0}};
  for (const Row& r : rows) {
    // A new player for each row, so that a scale set by an earlier row cannot make a later one
    // pass.
    CRawPlayer player;
    corvel::VIDEO_SCALE scale{};
    scale.height = r.height;
    EXPECT_EQ(player.SetVideoScale(r.type, &scale), r.result) << r.type;
    std::int32_t type = 0;
    corvel::VIDEO_SCALE got{};
    ASSERT_EQ(player.GetVideoScale(&type, &got), rc::OK);
    // After a refused type only the success of GetVideoScale is checked, not the values it
    // returns.
    if (r.result == rc::OK) {
      EXPECT_EQ(type, r.type);
      EXPECT_EQ(got.width, r.w) << r.type;
      EXPECT_EQ(got.height, r.h) << r.type;
    }
  }
}

TEST(RawPlayerFactory, TheTableMakesTheRawPlayer) {
  const PlayerFactory factory = GetPlayerFactory(PlayerKind::Raw);
  ASSERT_TRUE(factory);
  // The output pointer is required, while the first argument may be null, as the successful call
  // below shows.
  EXPECT_EQ(factory(nullptr, nullptr), rc::INVALID_ARG);
  corvel::IPlayer* made = nullptr;
  ASSERT_EQ(factory(nullptr, &made), rc::OK);
  EXPECT_NE(dynamic_cast<CRawPlayer*>(made), nullptr);
  // The factory hands the player over to its caller, who has to delete it.
  delete made;
}

}  // namespace
