// A caller of the engine plays clips of each player kind (RAW, a ProRes clip
// in QuickTime, a DPX sequence) through the exported player, one command
// after another as a user's transport keys give them: a play that ran to
// the end and then a reverse play (speed -1 and play all, given together or
// one after the other) plays backwards down to frame 0; a new play after a
// play ended by itself plays the range it names, the same range again
// included; play all after a stop plays on to the clip's end.
#include <fendrel/Clip.h>
#include <fendrel/Host.h>
#include <fendrel/Player.h>
#include <fendrel/Result.h>
#include <fendrel/Structure.h>

#include "ScanDone.h"
#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace player_ranges_test {

using namespace corvel;
namespace fs = std::filesystem;

constexpr int kFrames = 10;
constexpr auto kWait = std::chrono::seconds(120);

// Frame numbers in delivery order.
class Frames final : public IVideoCapture {
 public:
  RESULT NotifyVideoBuffer(boost::shared_ptr<IVideoDeliverBuffer> buffer) override {
    std::lock_guard lock(m_mutex);
    m_frames.push_back(buffer->GetFrameNumber());
    m_cond.notify_all();
    return rc::OK;
  }
  RESULT NotifyVideoScale(const VIDEO_FORMAT*) override { return rc::OK; }
  RESULT NotifyFrameMetadata(boost::shared_ptr<IClipMeta>) override { return rc::OK; }
  std::vector<int> Wait(std::size_t n) {
    std::unique_lock lock(m_mutex);
    m_cond.wait_for(lock, kWait, [&] { return m_frames.size() >= n; });
    return m_frames;
  }
  std::vector<int> Take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_frames, {});
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<int> m_frames;
};

// Play states as the player reports them. While holding is on, the report of
// the stopped state keeps the player's command thread until Release, so the
// caller's next commands reach it together.
class States final : public IPlayStateListener {
 public:
  RESULT NotifyStateChanged(std::int32_t, std::int32_t state) override {
    std::unique_lock lock(m_mutex);
    m_states.push_back(state);
    m_cond.notify_all();
    if (m_hold && state == PLAY_STATE_IDLE) {
      m_held = true;
      m_cond.notify_all();
      m_cond.wait(lock, [&] { return !m_hold; });
    }
    return rc::OK;
  }
  RESULT NotifyAudioOutput(CAudioDeliverBuffer*) override { return rc::OK; }
  RESULT NotifyVideoOutput(CVideoDeliverBuffer*) override { return rc::OK; }
  RESULT NotifyError(std::int32_t, RESULT) override { return rc::OK; }
  RESULT NotifyReadyCompleted(std::int32_t, RESULT) override { return rc::OK; }

  void Clear() {
    std::lock_guard lock(m_mutex);
    m_states.clear();
    m_held = false;
  }
  void Hold() {
    std::lock_guard lock(m_mutex);
    m_hold = true;
  }
  void Release() {
    std::lock_guard lock(m_mutex);
    m_hold = false;
    m_cond.notify_all();
  }
  // A play started and stopped by itself since the last Clear.
  bool WaitPlayed() {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, kWait, [&] {
      const auto playing = std::find(m_states.begin(), m_states.end(), PLAY_STATE_PLAYING);
      return playing != m_states.end() && std::find(playing, m_states.end(), PLAY_STATE_IDLE) != m_states.end();
    });
  }
  bool WaitHeld() {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, kWait, [&] { return m_held; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<std::int32_t> m_states;
  bool m_hold = false;
  bool m_held = false;
};

using exported_test::ScanDone;

// The one clip of a folder, through a structure of the host.
IClip* TheClipOf(ILocalHost* host, const fs::path& folder) {
  IStructure* structure = nullptr;
  const std::wstring root = folder.wstring();
  if (host->CreateStructure(root.c_str(), 4, &structure) != rc::OK) return nullptr;
  IStructureOperator* op = nullptr;
  if (structure->GetOperator(&op) != rc::OK) return nullptr;
  ScanDone done;
  op->AddStateListener(&done);
  CStructureOperationResult result;
  if (op->Update(true, &result) != rc::OK) return nullptr;
  done.Wait();
  op->RemoveStateListener(&done);
  std::vector<IClip*> list;
  if (structure->GetClipList(&list) != rc::OK || list.size() != 1) return nullptr;
  return list.front();
}

// Frames first .. last, counting down when first > last.
std::vector<int> Span(int first, int last) {
  std::vector<int> v;
  for (int f = first;; f += first <= last ? 1 : -1) {
    v.push_back(f);
    if (f == last) break;
  }
  return v;
}

struct Kind {
  const char* name;
  std::int32_t codec;
  bool (*make)(const fs::path& folder);
};

bool MakeRaw(const fs::path& folder) {
  const std::string command =
      std::string("'") + RAW_PLAYER_FIXTURE + "' '" + folder.string() + "' " + std::to_string(kFrames);
  return std::system(command.c_str()) == 0;
}

bool MakeProRes(const fs::path& folder) {
  fs::create_directories(folder);
  return testsupport::Ffmpeg("-f lavfi -i testsrc2=size=96x54:rate=24 -frames:v " + std::to_string(kFrames) +
                             " -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le " + (folder / "P001.mov").string());
}

bool MakeDpx(const fs::path& folder) {
  fs::create_directories(folder);
  const fs::path first = folder / "S_0001.dpx";
  if (testsupport::Run("oiiotool --pattern checker:width=8:height=8 320x240 3 -d uint10 -o '" + first.string() + "'")
          .first != 0) {
    return false;
  }
  for (int i = 2; i <= kFrames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "S_%04d.dpx", i);
    std::error_code ec;
    if (!fs::copy_file(first, folder / name, ec)) return false;
  }
  return true;
}

TEST(ExportedApiThreaded, PlaysBackwardsAfterTheEndAndEveryNewRangeAsNamed) {
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("oiiotool");
  const Kind kinds[] = {{"RAW", 5, &MakeRaw}, {"ProRes", 18, &MakeProRes}, {"DPX", 20, &MakeDpx}};
  testsupport::TempDir dir;

  IHostManager* manager = nullptr;
  ASSERT_GE(Initialize(nullptr, &manager), 0);
  ILocalHost* host = nullptr;
  ASSERT_GE(manager->CreateLocalHost(&host), 0);

  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const fs::path folder = dir.path() / kind.name;
    ASSERT_TRUE(kind.make(folder));
    IClip* clip = TheClipOf(host, folder);
    ASSERT_NE(clip, nullptr);

    IPlayer* player = nullptr;
    ASSERT_EQ(host->CreatePlayer(&player), rc::OK);
    Frames frames;
    States states;
    ASSERT_EQ(player->SetVideoCapture(&frames), rc::OK);
    ASSERT_EQ(player->SetStateListener(&states), rc::OK);
    ASSERT_EQ(player->SetLoopMode(false), rc::OK);
    VIDEO_SCALE small;  // small pictures: quick to develop
    small.width = 256;
    small.height = 128;
    ASSERT_EQ(player->SetDisplaySetting(&small, nullptr, nullptr, nullptr, nullptr), rc::OK);
    ASSERT_EQ(player->Ready(clip, false), rc::OK);
    std::int32_t codec = 0;
    ASSERT_EQ(player->GetCodecType(&codec), rc::OK);
    EXPECT_EQ(codec, kind.codec);
    const int last = kFrames - 1;

    // Play to the end; the stopped state keeps the player until the speed
    // change and the play have both been given, so it takes them as one.
    states.Hold();
    ASSERT_EQ(player->PlayAll(), rc::OK);
    ASSERT_TRUE(states.WaitHeld());
    EXPECT_EQ(frames.Wait(kFrames), Span(0, last));
    frames.Take();
    ASSERT_EQ(player->SetSpeed(-1.0f), rc::OK);
    ASSERT_EQ(player->PlayAll(), rc::OK);
    states.Clear();
    states.Release();
    ASSERT_TRUE(states.WaitPlayed()) << "the reverse play never ended";
    EXPECT_EQ(frames.Wait(kFrames), Span(last, 0));
    std::int32_t state = 0;
    EXPECT_EQ(player->GetPlayState(&state), rc::OK);
    EXPECT_EQ(state, PLAY_STATE_IDLE);

    // Forwards again: the change of direction shows frame 0 still.
    frames.Take();
    ASSERT_EQ(player->SetSpeed(1.0f), rc::OK);
    EXPECT_EQ(frames.Wait(1), std::vector<int>{0});
    struct Step {
      const char* what;
      std::int32_t first;
      std::int32_t last;
      bool stopFirst;
      std::vector<int> expected;
    };
    const Step steps[] = {
        {"a range", 2, 5, false, Span(2, 5)},
        {"the same range again", 2, 5, false, Span(2, 5)},
        {"play all after a stop", -2, -2, true, Span(6, last)},
        {"a new range after it ended", 7, -1, false, Span(7, last)},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      frames.Take();
      states.Clear();
      if (s.stopFirst) {
        ASSERT_EQ(player->Stop(false), rc::OK);
      }
      ASSERT_EQ(s.first == -2 ? player->PlayAll() : player->Play(s.first, s.last), rc::OK);
      ASSERT_TRUE(states.WaitPlayed());
      EXPECT_EQ(frames.Wait(s.expected.size()), s.expected);
    }

    // Speed -1 on its own (its still frame shown) and then play all.
    frames.Take();
    ASSERT_EQ(player->SetSpeed(-1.0f), rc::OK);
    EXPECT_EQ(frames.Wait(1), std::vector<int>{last});
    frames.Take();
    states.Clear();
    ASSERT_EQ(player->PlayAll(), rc::OK);
    ASSERT_TRUE(states.WaitPlayed()) << "the reverse play never ended";
    EXPECT_EQ(frames.Wait(kFrames), Span(last, 0));

    EXPECT_EQ(player->Stop(false), rc::OK);
    EXPECT_EQ(host->DeletePlayer(player), rc::OK);
  }
  EXPECT_EQ(Finalize(), rc::OK);
}

}  // namespace player_ranges_test
