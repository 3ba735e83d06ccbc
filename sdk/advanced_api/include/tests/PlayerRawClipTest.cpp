// A caller of the engine plays a RAW clip, seeing only the exported headers
// and libFendrel.so: it opens the clip's folder, selects an SDI output of the
// virtual card, makes a player, readies and plays the clip and reads every
// delivered picture; ffmpeg reads what the card put out. The clip (written
// beforehand by raw_player_fixture) draws its frame number as bars.
#include <fendrel/Clip.h>
#include <fendrel/Host.h>
#include <fendrel/MonitorDevice.h>
#include <fendrel/Player.h>
#include <fendrel/Result.h>
#include <fendrel/Structure.h>

#include "ScanDone.h"
#include "TestSupport.h"
#include "VirtualSdiCard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace corvel;
namespace fs = std::filesystem;

namespace {

// The frame numbers 0 to 47 have to fit the six bars that carry them (bits 0 to 5, so up to 63).
// More than 64 frames would make the drawn number wrap and the comparisons fail.
constexpr int kFrames = 48;
constexpr int kW = 1920;
constexpr int kH = 1080;

// The quotes keep a path with spaces as one argument to the shell. The frame count goes along, so
// the clip written is as long as the tests expect.
bool MakeFixture(const fs::path& folder) {
  const std::string command = std::string("'") + RAW_PLAYER_FIXTURE + "' '" + folder.string() + "' " +
                              std::to_string(kFrames);
  return std::system(command.c_str()) == 0;
}

// The number the bars of one row of samples draw (value(x) for x across the
// picture): bar 0 bright and bar 1 dark set the threshold. -1 when the
// references do not hold.
template <class Value>
int ReadBars(int width, Value value) {
  // The mean of 17 samples around the bar's centre, clear of its edges. At width 1920 a bar is 240
  // wide: bar 0 is read at 112 to 128, bar 7 around 1800.
  auto bar = [&](int b) {
    double sum = 0;
    const int centre = (2 * b + 1) * width / 16;
    for (int dx = -8; dx <= 8; ++dx) sum += value(centre + dx);
    return sum / 17;
  };
  const double bright = bar(0);
  const double dark = bar(1);
  // A flat picture, black for instance, has equal references and ends here as -1, which matches no
  // frame number.
  if (bright <= dark) return -1;
  const double threshold = (bright + dark) / 2;
  int n = 0;
  // Bar 2 is the lowest bit. Frame 37 (binary 100101) has bars 2, 4 and 7 bright: 1 + 4 + 32.
  for (int b = 2; b < 8; ++b) {
    if (bar(b) > threshold) n |= 1 << (b - 2);
  }
  return n;
}

// What is kept of one delivered picture. The -1 defaults equal no expected frame, so a picture
// that could not be read fails the test.
struct Delivered {
  int frame = -1;
  std::uint32_t size = 0;
  int drawn = -1;
};

class Capture final : public IVideoCapture {
 public:
  // The picture is reduced to three numbers during the call, so no buffer is held afterwards. The
  // reading is done before the lock is taken, which then covers only the list shared with Wait().
  RESULT NotifyVideoBuffer(boost::shared_ptr<IVideoDeliverBuffer> buffer) override {
    Delivered d;
    d.frame = buffer->GetFrameNumber();
    d.size = buffer->GetPictureSize();
    const std::uint8_t* p = buffer->GetPicture();
    const int w = static_cast<int>(buffer->GetWidth());
    const int h = static_cast<int>(buffer->GetHeight());
    // Checked before a row is addressed: four bytes a pixel for the whole picture keep the middle
    // row inside the buffer.
    if (p != nullptr && w > 0 && h > 0 && d.size >= static_cast<std::uint32_t>(w * h * 4)) {
      const std::uint8_t* row = p + static_cast<std::size_t>(h / 2) * w * 4;
      // Summing three of a pixel's four bytes makes the order of the colours irrelevant, and the
      // threshold is relative, so the sum needs no scaling.
      d.drawn = ReadBars(w, [row](int x) { return row[4 * x] + row[4 * x + 1] + row[4 * x + 2]; });
    }
    std::lock_guard lock(m_mutex);
    m_frames.push_back(d);
    m_cond.notify_all();
    return rc::OK;
  }
  RESULT NotifyVideoScale(const VIDEO_FORMAT*) override { return rc::OK; }
  RESULT NotifyFrameMetadata(boost::shared_ptr<IClipMeta>) override { return rc::OK; }
  // Returns a copy made under the lock, as deliveries may go on. After 120 seconds it returns
  // whatever came, so the caller has to check the count; there may also be more than n.
  std::vector<Delivered> Wait(std::size_t n) {
    std::unique_lock lock(m_mutex);
    m_cond.wait_for(lock, std::chrono::seconds(120), [&] { return m_frames.size() >= n; });
    return m_frames;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<Delivered> m_frames;
};

// The clip of the folder, through a structure of the host.
IClip* OpenClip(ILocalHost* host, const fs::path& folder, IStructure** structure) {
  const std::wstring root = folder.wstring();
  if (host->CreateStructure(root.c_str(), 4, structure) != rc::OK) return nullptr;
  IStructureOperator* op = nullptr;
  if ((*structure)->GetOperator(&op) != rc::OK) return nullptr;
  exported_test::ScanDone done;
  // Added before Update() starts the scan, so its notification cannot be missed. ScanDone
  // remembers it, even when it comes before Wait() is called.
  op->AddStateListener(&done);
  CStructureOperationResult result;
  if (op->Update(true, &result) != rc::OK) return nullptr;
  done.Wait();
  // The listener is a local of this function, so it is taken off before it goes out of scope.
  op->RemoveStateListener(&done);
  std::vector<IClip*> list;
  // The folder must give exactly one clip; this also catches a scan that did not finish within the
  // wait's bound.
  if ((*structure)->GetClipList(&list) != rc::OK || list.size() != 1) return nullptr;
  return list.front();
}

// One card with one mode, which the test relies on when it asserts a single unit and mode and
// selects index 0.
const char* const kCard = "[card]\nmodel = Api Card\nmode = 1080p25 Hp25 1920 1080 1000 25000 v210\n";

}  // namespace

TEST(ExportedApiThreaded, PlaysARawClipToTheCallerAndTheCard) {
  testsupport::TempDir folder;
  ASSERT_TRUE(MakeFixture(folder.path()));
  testsupport::VirtualSdiCard card(kCard);

  IHostManager* manager = nullptr;
  ASSERT_GE(Initialize(nullptr, &manager), 0);
  ILocalHost* host = nullptr;
  ASSERT_GE(manager->CreateLocalHost(&host), 0);
  IStructure* structure = nullptr;
  IClip* clip = OpenClip(host, folder.path(), &structure);
  ASSERT_NE(clip, nullptr);

  auto monitor = GetMonitorDevice(nullptr);
  ASSERT_EQ(monitor->GetUnitCount(), 1u);
  auto unit = monitor->GetUnit(nullptr, 0);
  ASSERT_EQ(unit->GetModeCount(), 1);
  ASSERT_EQ(monitor->Select(unit->GetMode(nullptr, 0)), rc::OK);

  IPlayer* player = nullptr;
  ASSERT_EQ(host->CreatePlayer(&player), rc::OK);
  // The player is given this local's address; Stop() and DeletePlayer() come before it goes out of
  // scope.
  Capture capture;
  ASSERT_EQ(player->SetVideoCapture(&capture), rc::OK);
  // Looping would send frames beyond the 48 and upset the exact count expected of the card.
  ASSERT_EQ(player->SetLoopMode(false), rc::OK);
  VIDEO_SCALE scale;
  // The display has the clip's own size, so a picture is 1920 x 1080 x 4 = 8294400 bytes.
  scale.width = kW;
  scale.height = kH;
  ASSERT_EQ(player->SetDisplaySetting(&scale, nullptr, nullptr, nullptr, nullptr), rc::OK);
  ASSERT_EQ(player->Ready(clip, false), rc::OK);
  ASSERT_EQ(player->Play(-1, -1), rc::OK);
  const std::vector<Delivered> frames = capture.Wait(kFrames);
  // Fatal, because the loop below indexes 48 entries.
  ASSERT_GE(frames.size(), static_cast<std::size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    const Delivered& d = frames[static_cast<std::size_t>(i)];
    // The engine's frame number and the number drawn in the picture are both held against the
    // place in the list, so a dropped, repeated or mislabelled picture shows up.
    EXPECT_EQ(d.frame, i);
    EXPECT_EQ(d.size, static_cast<std::uint32_t>(kW * kH * 4)) << i;
    EXPECT_EQ(d.drawn, i) << "frame " << i;
  }
  // The card shows a frame once the caller has had the frames before it:
  // wait for the last.
  std::size_t shown = 0;
  testsupport::WaitUntil(
      [&] {
        const auto streams = card.Streams();
        // No stream yet counts as 0 frames. The count is kept outside the lambda for the exact
        // check after the wait.
        shown = streams.empty() ? 0 : testsupport::VirtualSdiCard::ReadIndex(streams.back()).size();
        return shown >= static_cast<std::size_t>(kFrames);
      },
      std::chrono::milliseconds(10));
  EXPECT_EQ(shown, static_cast<std::size_t>(kFrames));
  EXPECT_EQ(player->Stop(false), rc::OK);
  EXPECT_EQ(host->DeletePlayer(player), rc::OK);

  const auto streams = card.Streams();
  ASSERT_EQ(streams.size(), 1u);
  if (testsupport::HaveTool("ffmpeg")) {
    // Every frame in one run of ffmpeg.
    const int decoded =
        testsupport::DecodeStreamFrames(streams[0], kW, kH, [](int i, const testsupport::Planes10& yuv) {
          // The middle row of luma, one sample a pixel. ReadBars takes its threshold from the row
          // itself, so the 10-bit codes need no conversion.
          const std::uint16_t* row = yuv.p0.data() + static_cast<std::size_t>(kH / 2) * kW;
          EXPECT_EQ(ReadBars(kW, [row](int x) { return row[x]; }), i) << "card frame " << i;
        });
    // The bars are checked only for frames that were decoded, so the count guards against a short
    // or empty decode passing.
    EXPECT_EQ(decoded, kFrames);
  } else {
    EXPECT_NE(std::getenv("CI"), std::string("true")) << "ffmpeg is required";
  }
  EXPECT_EQ(Finalize(), rc::OK);
}

TEST(ExportedApiDeathTest, AProgramThatExitsWhilePlayingEndsCleanly) {
  // In this style the child process runs the test again from its start instead of going on from a
  // fork, so it writes a clip of its own.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  testsupport::TempDir folder;
  ASSERT_TRUE(MakeFixture(folder.path()));
  // Exit codes 3, 4 and 5 tell which stage failed: starting the engine, opening the clip and
  // making the player, or playing. Looping keeps playback going at the exit, and std::exit does
  // not destroy the block's locals, so the capture remains while the process shuts down.
  EXPECT_EXIT(
      {
        IHostManager* manager = nullptr;
        ILocalHost* host = nullptr;
        IStructure* structure = nullptr;
        IPlayer* player = nullptr;
        Capture capture;
        if (Initialize(nullptr, &manager) < 0 || manager->CreateLocalHost(&host) < 0) std::exit(3);
        IClip* clip = OpenClip(host, folder.path(), &structure);
        if (clip == nullptr || host->CreatePlayer(&player) != rc::OK) std::exit(4);
        player->SetVideoCapture(&capture);
        player->SetLoopMode(true);
        if (player->Ready(clip, false) != rc::OK || player->Play(-1, -1) != rc::OK) std::exit(5);
        capture.Wait(3);
        std::exit(0);  // no Finalize, still playing
      },
      ::testing::ExitedWithCode(0), "");
}
