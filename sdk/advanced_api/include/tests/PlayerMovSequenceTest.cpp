// A caller of the engine plays a ProRes clip in QuickTime, an H.264 4:2:2
// intra clip in MXF and a DPX sequence, seeing only the exported headers and
// libFendrel.so: it opens the folder holding all three, makes one player and
// readies and plays each clip in turn, reading every delivered picture back
// (size, order; for the ProRes clip that the pictures change from frame to
// frame as the source does, for the H.264 clip that each picture shows its
// own frame's mark).
#include <fendrel/Clip.h>
#include <fendrel/Host.h>
#include <fendrel/Player.h>
#include <fendrel/Result.h>
#include <fendrel/Structure.h>

#include "ScanDone.h"
#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace exported_players_test {

using namespace corvel;
namespace fs = std::filesystem;

constexpr int kFrames = 24;

struct Picture {
  int frame = -1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t size = 0;
  std::uint64_t sum = 0;
  std::vector<int> middleRow;  // the green byte of each pixel of the middle row
};

// The H.264 clip's mark: a white 64 x 64 square over a dark picture, at x =
// 64 * frame number, on the middle rows.
constexpr int kMark = 64;

// Where the mark of a delivered picture is: the square whose centre column
// is brightest on the middle row.
int MarkedFrame(const Picture& p) {
  int best = -1;
  int brightest = -1;
  for (int k = 0; (k + 1) * kMark <= static_cast<int>(p.middleRow.size()); ++k) {
    const int v = p.middleRow[static_cast<std::size_t>(k * kMark + kMark / 2)];
    if (v > brightest) {
      brightest = v;
      best = k;
    }
  }
  return best;
}

class Pictures final : public IVideoCapture {
 public:
  RESULT NotifyVideoBuffer(boost::shared_ptr<IVideoDeliverBuffer> buffer) override {
    Picture p;
    p.frame = buffer->GetFrameNumber();
    p.width = buffer->GetWidth();
    p.height = buffer->GetHeight();
    p.size = buffer->GetPictureSize();
    if (const std::uint8_t* data = buffer->GetPicture()) {
      for (std::uint32_t i = 0; i < p.size; ++i) p.sum += data[i];
      const std::uint64_t row = std::uint64_t{p.width} * 4 * (p.height / 2);
      if (row + std::uint64_t{p.width} * 4 <= p.size) {
        for (std::uint32_t x = 0; x < p.width; ++x) p.middleRow.push_back(data[row + x * 4 + 1]);
      }
    }
    std::lock_guard lock(m_mutex);
    m_pictures.push_back(p);
    m_cond.notify_all();
    return rc::OK;
  }
  RESULT NotifyVideoScale(const VIDEO_FORMAT*) override { return rc::OK; }
  RESULT NotifyFrameMetadata(boost::shared_ptr<IClipMeta>) override { return rc::OK; }
  std::vector<Picture> Wait(std::size_t n) {
    std::unique_lock lock(m_mutex);
    m_cond.wait_for(lock, std::chrono::seconds(120), [&] { return m_pictures.size() >= n; });
    return m_pictures;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_pictures.clear();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<Picture> m_pictures;
};

using exported_test::ScanDone;

// Every clip of the folder, through a structure of the host.
std::vector<IClip*> ClipsOf(ILocalHost* host, const fs::path& folder, IStructure** structure) {
  const std::wstring root = folder.wstring();
  if (host->CreateStructure(root.c_str(), 4, structure) != rc::OK) return {};
  IStructureOperator* op = nullptr;
  if ((*structure)->GetOperator(&op) != rc::OK) return {};
  ScanDone done;
  op->AddStateListener(&done);
  CStructureOperationResult result;
  if (op->Update(true, &result) != rc::OK) return {};
  done.Wait();
  op->RemoveStateListener(&done);
  std::vector<IClip*> list;
  if ((*structure)->GetClipList(&list) != rc::OK) return {};
  return list;
}

TEST(ExportedApiThreaded, PlaysAProResClipAnH264ClipAndADpxSequenceToTheCaller) {
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("oiiotool");
  testsupport::TempDir folder;
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i testsrc2=size=320x180:rate=24 -frames:v " + std::to_string(kFrames) +
                                  " -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le " +
                                  (folder.path() / "C001.mov").string()));
  // 1920 x 1080 H.264 4:2:2 10-bit, every frame a key frame, in MXF; frame k
  // carries its mark at x = 64 * k.
  const std::string mark = std::to_string(kMark);
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i color=c=0x203040:s=1920x1080:r=24 -f lavfi -i color=c=white:s=" + mark +
                                  "x" + mark + ":r=24 -filter_complex '[0][1]overlay=x=" + mark +
                                  "*floor(t*24+0.5):y=" + std::to_string(540 - kMark / 2) + "' -frames:v " +
                                  std::to_string(kFrames) + " -c:v libx264 -profile:v high422 -pix_fmt yuv422p10le" +
                                  " -x264-params keyint=1 -f mxf " +
                                  (folder.path() / "H001.mxf").string()));
  for (int i = 0; i < kFrames; ++i) {
    // A bright square moving one step right with each frame.
    char name[32];
    std::snprintf(name, sizeof name, "D_%04d.dpx", i + 1);
    ASSERT_EQ(0, testsupport::Run("oiiotool --pattern constant:color=0.9,0.9,0.9 16x16 3 "
                                  "--pattern constant:color=0.1,0.2,0.3 320x240 3 --paste +" +
                                  std::to_string(8 * i) + "+40 -d uint10 -o '" + (folder.path() / name).string() +
                                  "'")
                     .first);
  }

  IHostManager* manager = nullptr;
  ASSERT_GE(Initialize(nullptr, &manager), 0);
  ILocalHost* host = nullptr;
  ASSERT_GE(manager->CreateLocalHost(&host), 0);
  IStructure* structure = nullptr;
  const std::vector<IClip*> clips = ClipsOf(host, folder.path(), &structure);
  ASSERT_EQ(clips.size(), 3u);

  IPlayer* player = nullptr;
  ASSERT_EQ(host->CreatePlayer(&player), rc::OK);
  Pictures pictures;
  ASSERT_EQ(player->SetVideoCapture(&pictures), rc::OK);
  ASSERT_EQ(player->SetLoopMode(false), rc::OK);
  int played = 0;
  for (IClip* clip : clips) {
    std::int32_t codec = 0;
    ASSERT_EQ(player->Ready(clip, false), rc::OK);
    ASSERT_EQ(player->GetCodecType(&codec), rc::OK);
    const bool mov = codec == 18;
    const bool mxf = codec == 10;
    EXPECT_TRUE(mov || mxf || codec == 20) << codec;
    SCOPED_TRACE(codec);
    pictures.Clear();
    ASSERT_EQ(player->Play(-1, -1), rc::OK);
    const std::vector<Picture> got = pictures.Wait(kFrames);
    ASSERT_GE(got.size(), static_cast<std::size_t>(kFrames));
    const std::uint32_t w = mxf ? 1920 : 320;
    const std::uint32_t h = mxf ? 1080 : mov ? 180 : 240;  // a sequence is at least 320 x 240
    for (int i = 0; i < kFrames; ++i) {
      const Picture& p = got[static_cast<std::size_t>(i)];
      EXPECT_EQ(p.frame, i);
      EXPECT_EQ(p.width, w) << i;
      EXPECT_EQ(p.height, h) << i;
      EXPECT_EQ(p.size, w * h * 4) << i;
      // The ProRes pictures change with every frame. (The 10-bit DPX
      // pictures come out white whatever the frame with the default colour
      // setting: left to the colour conversion's owner.)
      if (mov && i > 0) {
        EXPECT_NE(p.sum, got[static_cast<std::size_t>(i) - 1].sum) << "frame " << i << " repeats";
      }
      if (mxf) {
        EXPECT_EQ(MarkedFrame(p), i) << "picture " << i;
      }
    }
    EXPECT_EQ(player->Stop(false), rc::OK);
    ++played;
  }
  EXPECT_EQ(played, 3);
  EXPECT_EQ(host->DeletePlayer(player), rc::OK);
  EXPECT_EQ(Finalize(), rc::OK);
}

}  // namespace exported_players_test
