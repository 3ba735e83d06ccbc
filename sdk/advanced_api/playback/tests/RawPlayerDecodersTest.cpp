// The RAW player's decode stages: frames spread over two decode devices of
// the "player" role by expected finish time (one device slowed through the
// development layer's slowdown hook), and a decoder whose set-up fails.
#include "DeviceRoles.h"
#include "LogCapture.h"
#include "EngineClip.h"
#include "RawClipFixture.h"
#include "host/ClipObject.h"
#include "mxf/MxfMeta.h"
#include "playback/RawPlayer.h"
#include "rawdev/RawDevObject.h"
#include "readers/K90RawNrtMeta.h"

#include <tolvane/TolvaneTesting.h>

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace {

namespace rc = corvel::rc;
namespace hooks = tolvane_dev::testhooks;
using corvel::CRawPlayer;
using testsupport::LogCapture;

// Delivered frame numbers and the player's ready reports.
class Recorder final : public corvel::IVideoCapture, public corvel::IPlayStateListener {
 public:
  corvel::RESULT NotifyVideoBuffer(boost::shared_ptr<corvel::IVideoDeliverBuffer> buffer) override {
    std::lock_guard lock(m_mutex);
    m_frames.push_back(buffer->GetFrameNumber());
    m_statuses.push_back(buffer->GetStatus());
    m_cond.notify_all();
    return 0;
  }
  corvel::RESULT NotifyVideoScale(const corvel::VIDEO_FORMAT*) override { return 0; }
  corvel::RESULT NotifyFrameMetadata(boost::shared_ptr<corvel::IClipMeta>) override { return 0; }

  corvel::RESULT NotifyStateChanged(std::int32_t, std::int32_t) override { return 0; }
  corvel::RESULT NotifyAudioOutput(corvel::CAudioDeliverBuffer*) override { return 0; }
  corvel::RESULT NotifyVideoOutput(corvel::CVideoDeliverBuffer*) override { return 0; }
  corvel::RESULT NotifyError(std::int32_t, corvel::RESULT) override { return 0; }
  corvel::RESULT NotifyReadyCompleted(std::int32_t kind, corvel::RESULT code) override {
    std::lock_guard lock(m_mutex);
    m_ready.emplace_back(kind, code);
    return 0;
  }

  // A bound for a player that stops delivering: a sanitizer build on a
  // loaded machine takes up to seconds a frame.
  bool WaitFrames(std::size_t n) {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::seconds(120), [&] { return m_frames.size() >= n; });
  }
  std::vector<int> Frames() {
    std::lock_guard lock(m_mutex);
    return m_frames;
  }
  std::vector<int> Statuses() {
    std::lock_guard lock(m_mutex);
    return m_statuses;
  }
  std::vector<std::pair<std::int32_t, corvel::RESULT>> Ready() {
    std::lock_guard lock(m_mutex);
    return m_ready;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<int> m_frames;
  std::vector<int> m_statuses;
  std::vector<std::pair<std::int32_t, corvel::RESULT>> m_ready;
};

// Gives the process's RAW development object a "player" role of two
// processor devices on package 0, one thread and two threads (the decoders
// are told apart by their thread count), through its settings files beside
// the engine log; puts the object back as it was afterwards.
class TwoPlayerDevices {
 public:
  explicit TwoPlayerDevices(const LogCapture& log) : m_roles(log, {{"multi", {1, 2}}, {"single", {1}}}) {
    if (std::popcount(m_roles.PackageBits()) < 2) return;
    const std::vector<DeviceSetting> player = m_roles.Entries("player");
    m_usable = player.size() == 2 && player[0].threads == 1 && player[1].threads == 2;
  }

  bool usable() const { return m_usable; }

 private:
  playback_test::RoleDevices m_roles;
  bool m_usable = false;
};

class RawPlayerDecodersThreaded : public ::testing::Test {
 protected:
  void SetUp() override {
    hooks::resetDecoderHooks();
    path = dir.path() / "A001C001.mxf";
    testsupport::WriteKitMxf(path, playback_test::RawClip(kFrames, 5));
    clip = EngineClip(path);
  }
  void TearDown() override {
    if (player) player->Finalize();
    player.reset();
    hooks::resetDecoderHooks();
  }
  // The clip's pictures are small, but its format is 4096 x 2160, the size
  // a player develops to unless told otherwise: an eighth of it (512 x 270)
  // keeps each frame long enough for the devices' times to tell them apart
  // and short enough for a sanitizer build on a loaded machine.
  void MakePlayer() {
    player = std::make_unique<CRawPlayer>();
    ASSERT_EQ(player->Initialize(0), rc::OK);
    player->SetVideoCapture(&recorder);
    player->SetStateListener(&recorder);
    player->SetLoopMode(false);
    corvel::VIDEO_SCALE scale{512, 270, 0, 0, 0};
    ASSERT_EQ(player->SetDisplaySetting(&scale, nullptr, nullptr, nullptr, nullptr), rc::OK);
  }

  static constexpr int kFrames = 24;
  testsupport::TempDir dir;
  std::filesystem::path path;
  std::unique_ptr<CClip> clip;
  Recorder recorder;
  std::unique_ptr<CRawPlayer> player;
};

TEST_F(RawPlayerDecodersThreaded, ASlowDecodeDeviceGetsFewerFramesAndTheOrderHolds) {
  LogCapture log(3);
  TwoPlayerDevices devices(log);
  if (!devices.usable()) GTEST_SKIP() << "package 0 has fewer than two processors";
  // The first device (one thread) takes four times as long per frame. Both
  // stages start with the same expected duration, so the first frame goes to
  // it. (A fixed extra time tips nothing where a frame itself takes hundreds
  // of milliseconds, as in a sanitizer build on a loaded machine: the player
  // picks a device by its last frame's time.)
  hooks::setProcessSlowdown(1, 4);
  ASSERT_NO_FATAL_FAILURE(MakePlayer());
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  ASSERT_EQ(player->Play(-1, -1), rc::OK);
  ASSERT_TRUE(recorder.WaitFrames(kFrames));

  std::vector<int> expected(kFrames);
  for (int i = 0; i < kFrames; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(recorder.Frames(), expected);
  EXPECT_EQ(recorder.Statuses(), std::vector<int>(kFrames, 0));

  const std::uint64_t slow = hooks::processedFrames(1);
  const std::uint64_t fast = hooks::processedFrames(2);
  EXPECT_GE(slow, 1u);  // the slow device did take part
  EXPECT_LT(slow, fast);
  EXPECT_GE(fast, static_cast<std::uint64_t>(kFrames) / 2);
  EXPECT_EQ(slow + fast, static_cast<std::uint64_t>(kFrames));
  // Both stages ran on their own device settings.
  EXPECT_TRUE(log.Has("<CRawCtlMngDec::InitWorker> <threads:1 "));
  EXPECT_TRUE(log.Has("<CRawCtlMngDec::InitWorker> <threads:2 "));
}

TEST_F(RawPlayerDecodersThreaded, ADecoderSetUpFailureReportsTwoWithTheCodeAndStateNone) {
  ASSERT_NO_FATAL_FAILURE(MakePlayer());
  hooks::failDecoderInitialize(tolvane_dev::kOutOfMemory);
  LogCapture log;
  const corvel::RESULT r = player->Ready(clip.get(), false);
  // The decoder is not initialised after its worker's set-up: -4.
  EXPECT_EQ(r, -4);
  EXPECT_EQ(recorder.Ready(), (std::vector<std::pair<std::int32_t, corvel::RESULT>>{{2, r}}));
  std::int32_t state = -1;
  EXPECT_EQ(player->GetPlayState(&state), rc::NOT_PREPARED);
  EXPECT_EQ(state, corvel::PLAY_STATE_NONE);
  corvel::IClip* current = clip.get();
  EXPECT_EQ(player->GetCurrentClip(&current), rc::NOT_PREPARED);
  EXPECT_EQ(current, nullptr);
  EXPECT_TRUE(log.Has("CRawCtlMngDec::Initialize: Failed to initialize RAW dev"));
  EXPECT_TRUE(log.Has("<Failed to initialize decoder -4>"));

  // The same player readies the clip once the decoder can be set up again.
  hooks::failDecoderInitialize(0);
  ASSERT_EQ(player->Ready(clip.get(), false), rc::OK);
  EXPECT_EQ(recorder.Ready().back(), (std::pair<std::int32_t, corvel::RESULT>{1, 0}));
  ASSERT_EQ(player->Cueup(3, false), rc::OK);
  ASSERT_TRUE(recorder.WaitFrames(1));
  EXPECT_EQ(recorder.Frames().front(), 3);
}

}  // namespace
