// A caller of the engine that makes stills through the local host's image
// generator, seeing only the exported headers and libFendrel.so: an H.264
// MXF clip the ffmpeg command line wrote, decoded synchronously and through
// the listener, each compared with ffmpeg's own decode of the frame.
#include <fendrel/Clip.h>
#include <fendrel/Host.h>
#include <fendrel/ImageGenerator.h>
#include <fendrel/Result.h>
#include <fendrel/Structure.h>

#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace corvel;

namespace {

// Single quotes keep spaces in the path from splitting it into several shell arguments.
std::string Q(const fs::path& p) { return std::string("'").append(p.string()).append("'"); }

// An H.264 intra stream the structure scan takes for a clip: HD, 4:2:2 10-bit,
// every frame a GOP of its own.
const std::string kIntraH264 =
    "-f lavfi -i 'testsrc2=size=1920x1080:rate=25' -c:v libx264 -profile:v high422 -pix_fmt yuv422p10le "
    "-x264-params keyint=1 -colorspace bt709";

// Images the listener received.
class Stills : public IStateListener {
 public:
  // Records the state and the image pointer under the lock, so WaitOne never has to touch the
  // result itself. A result that is not a CImageResult is recorded with a null image.
  RESULT NotifyStateChanged(CResult* result, std::uint32_t) override {
    std::lock_guard lock(mutex_);
    auto* image = dynamic_cast<CImageResult*>(result);
    done_.push_back({result->GetState(), image != nullptr ? image->GetImage() : nullptr});
    changed_.notify_all();
    return rc::OK;
  }
  RESULT NotifyEvent(CResult*, std::uint32_t) override { return rc::OK; }
  RESULT NotifyProgress(CResult*, std::uint32_t) override { return rc::OK; }
  // Answers the first recorded notification without removing it, so one Stills object serves one
  // request. The predicate also covers a notification that came before the wait; a timeout gives
  // -1 and a null image.
  std::pair<std::int32_t, IImage*> WaitOne() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, testsupport::kWorkWait, [&] { return !done_.empty(); });
    return done_.empty() ? std::pair<std::int32_t, IImage*>{-1, nullptr} : done_.front();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_. The image pointers are not owned here; the test hands them back through the
  // generator.
  std::vector<std::pair<std::int32_t, IImage*>> done_;
};

// Copies the pixels out of the image, so the bytes stay usable after the image is released. A null
// image or a failed call gives an empty vector, which MeanDifference turns into a failed check.
std::vector<std::uint8_t> Pixels(IImage* image, IMAGE_INFO* info) {
  IMAGE_BUFFER buffer;
  if (image == nullptr || image->GetBuffer(&buffer) != rc::OK || image->GetImageInfo(info) != rc::OK) return {};
  const auto* p = static_cast<const std::uint8_t*>(buffer.data);
  return std::vector<std::uint8_t>(p, p + buffer.size);
}

// Decodes frame k, counted from 0, to raw bgr0: four bytes per pixel, the fourth unused. Empty
// when ffmpeg fails.
std::vector<std::uint8_t> FfmpegFrame(const fs::path& clip, int k, const fs::path& out) {
  // The comma inside eq() is escaped because a bare comma would end the select filter; for k = 3
  // ffmpeg receives select=eq(n\,3).
  const std::string filter = "select=eq(n\\," + std::to_string(k) + "),scale=in_color_matrix=bt709:in_range=tv";
  if (testsupport::Run("ffmpeg -v error -y -i " + Q(clip) + " -vf '" + filter +
                       "' -frames:v 1 -pix_fmt bgr0 -f rawvideo " + Q(out) + " 2>/dev/null")
          .first != 0)
    return {};
  const std::string bytes = testsupport::ReadFile(out);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Mean absolute difference per colour byte, skipping the fourth byte of each pixel. Unequal sizes
// or empty input give 1e9, so the "less than" checks fail instead of passing on missing data.
double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); i += 4)
    for (int c = 0; c < 3; ++c) sum += std::abs(int(a[i + c]) - int(b[i + c]));
  // Three of every four bytes were summed: a 1920 x 1080 frame has 8294400 bytes and so 6220800
  // colour samples.
  return sum / (double(a.size()) / 4.0 * 3.0);
}

}  // namespace

TEST(ExportedApi, StillsOfAnH264MxfClipThroughTheImageGenerator) {
  if (!testsupport::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  testsupport::TempDir dir;
  const fs::path clips = dir / "CLIPS";
  fs::create_directories(clips);
  const fs::path file = clips / "A001C001.MXF";
  // Four frames are written so that frames 1 and 3, counted from 0, both exist.
  ASSERT_EQ(testsupport::Run("ffmpeg -v error -nostdin -y " + kIntraH264 + " -frames:v 4 -f mxf " + Q(file) +
                             " 2>/dev/null")
                .first,
            0);

  IHostManager* manager = nullptr;
  ASSERT_GE(Initialize(nullptr, &manager), 0);
  ILocalHost* host = nullptr;
  ASSERT_GE(manager->CreateLocalHost(&host), 0);
  IStructure* structure = nullptr;
  ASSERT_EQ(host->CreateStructure(clips.wstring().c_str(), 4, &structure), rc::OK);
  IStructureOperator* op = nullptr;
  ASSERT_EQ(structure->GetOperator(&op), rc::OK);
  CStructureOperationResult scan;
  // With false the clip list is read right after the call and no listener is needed; the tests
  // that pass true wait for a notification first.
  ASSERT_EQ(op->Update(false, &scan), rc::OK);
  std::vector<IClip*> list;
  ASSERT_EQ(structure->GetClipList(&list), rc::OK);
  ASSERT_EQ(list.size(), 1u);
  IClip* clip = list[0];

  IImageGenerator* generator = nullptr;
  ASSERT_EQ(host->CreateImageGenerator(&generator), rc::OK);
  ASSERT_NE(generator, nullptr);
  std::vector<IImageGenerator*> generators;
  ASSERT_EQ(host->GetImageGeneratorList(&generators), rc::OK);
  EXPECT_EQ(generators, std::vector<IImageGenerator*>{generator});
  // In this mode the still is expected at the clip's own 1920 x 1080, which the comparison needs:
  // ffmpeg's frame must have the same byte count.
  ASSERT_EQ(generator->SetSizeMode(5), rc::OK);

  // Synchronously.
  ImageRequest request{clip, 1, 4};
  EDL_PARAM param{nullptr, 100, FLIP_TYPE_NONE};
  CImageResult sync;
  // The fifth argument is 0 here, and the finished image is read from the result as soon as the
  // call returns; the listener case below passes 1.
  ASSERT_EQ(generator->CreateImage(&request, &param, 1, 0, 0, &sync), rc::OK);
  ASSERT_EQ(sync.GetState(), CResult::RESULT_STATE_COMPLETED);
  IMAGE_INFO info;
  const std::vector<std::uint8_t> first = Pixels(sync.GetImage(), &info);
  EXPECT_EQ(info.width, 1920u);
  EXPECT_EQ(info.height, 1080u);
  EXPECT_EQ(info.frame, 1u);
  EXPECT_EQ(info.pixelFormat, 4u);
  // The limit is a mean of 4 steps on the 0 to 255 scale, which leaves room for rounding
  // differences between two decoders and colour conversions.
  EXPECT_LT(MeanDifference(first, FfmpegFrame(file, 1, dir / "f1.raw")), 4.0);

  // Through the listener.
  Stills stills;
  ASSERT_EQ(generator->SetListener(&stills), rc::OK);
  request.frame = 3;
  // The result has to stay alive until the notification has arrived, since the listener reads its
  // state and image.
  CImageResult async;
  ASSERT_EQ(generator->CreateImage(&request, &param, 1, 0, 1, &async), rc::OK);
  const auto [state, image] = stills.WaitOne();
  ASSERT_EQ(state, CResult::RESULT_STATE_COMPLETED);
  ASSERT_NE(image, nullptr);
  EXPECT_LT(MeanDifference(Pixels(image, &info), FfmpegFrame(file, 3, dir / "f3.raw")), 4.0);
  EXPECT_EQ(info.frame, 3u);

  EXPECT_EQ(generator->ReleaseImage(sync.GetImage()), rc::OK);
  std::vector<IImage*> rest{image};
  EXPECT_EQ(generator->ReleaseImages(&rest), rc::OK);
  // The image already went back with the list above, so a second release finds nothing.
  EXPECT_EQ(generator->ReleaseImage(image), rc::NOT_FOUND);
  // The listener is cleared before the cancellations below, so stills takes no part in them.
  ASSERT_EQ(generator->SetListener(nullptr), rc::OK);

  // Deleting the structure cancels the queued requests of its clips.
  ASSERT_EQ(generator->Suspend(), rc::OK);
  CImageResult queued;
  ASSERT_EQ(generator->CreateImage(&request, &param, 1, 0, 1, &queued), rc::OK);
  EXPECT_EQ(queued.GetState(), CResult::RESULT_STATE_QUEUED);
  ASSERT_EQ(host->DeleteStructure(structure), rc::OK);
  // The cancelled state is already visible when DeleteStructure returns; no waiting is needed.
  EXPECT_EQ(queued.GetState(), CResult::RESULT_STATE_CANCELLED);
  // Starts at -1 so that a 0 proves the call wrote the count.
  std::int32_t waiting = -1;
  ASSERT_EQ(generator->GetRemainQueueCount(&waiting), rc::OK);
  EXPECT_EQ(waiting, 0);
  ASSERT_EQ(generator->Resume(), rc::OK);

  EXPECT_EQ(host->DeleteImageGenerator(generator), rc::OK);
  EXPECT_EQ(host->DeleteImageGenerator(generator), rc::INVALID_ARG);
  ASSERT_EQ(host->GetImageGeneratorList(&generators), rc::OK);
  EXPECT_TRUE(generators.empty());
  EXPECT_EQ(Finalize(), rc::OK);
}

// Finalize with a generator that still holds queued requests ends without
// waiting for them; the leak checker sees nothing left behind.
TEST(ExportedApi, FinalizeWithQueuedImageRequests) {
  if (!testsupport::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  testsupport::TempDir dir;
  const fs::path file = dir / "A001C001.MXF";
  ASSERT_EQ(testsupport::Run("ffmpeg -v error -nostdin -y " + kIntraH264 + " -frames:v 2 -f mxf " + Q(file) +
                             " 2>/dev/null")
                .first,
            0);
  IHostManager* manager = nullptr;
  ASSERT_GE(Initialize(nullptr, &manager), 0);
  ILocalHost* host = nullptr;
  ASSERT_GE(manager->CreateLocalHost(&host), 0);
  IStructure* structure = nullptr;
  ASSERT_EQ(host->CreateStructure(dir.path().wstring().c_str(), 4, &structure), rc::OK);
  IStructureOperator* op = nullptr;
  ASSERT_EQ(structure->GetOperator(&op), rc::OK);
  CStructureOperationResult scan;
  ASSERT_EQ(op->Update(false, &scan), rc::OK);
  std::vector<IClip*> list;
  ASSERT_EQ(structure->GetClipList(&list), rc::OK);
  ASSERT_EQ(list.size(), 1u);

  IImageGenerator* generator = nullptr;
  ASSERT_EQ(host->CreateImageGenerator(&generator), rc::OK);
  ASSERT_EQ(generator->Suspend(), rc::OK);
  // Sized once and never grown: the requests keep the addresses of these elements, which a
  // reallocation would invalidate.
  std::vector<CImageResult> results(3);
  for (std::uint32_t i = 0; i < results.size(); ++i) {
    // Frames 0, 1 and 2 are queued, though the clip holds only 0 and 1; the requests are expected
    // to be cancelled before any decoding.
    ImageRequest request{list[0], i, 4};
    ASSERT_EQ(generator->CreateImage(&request, nullptr, 1, 0, 1, &results[i]), rc::OK);
  }
  EXPECT_EQ(Finalize(), rc::OK);
  // The results belong to the caller, so they can still be read after Finalize has torn the engine
  // down.
  for (const CImageResult& r : results) EXPECT_EQ(r.GetState(), CResult::RESULT_STATE_CANCELLED);
}
