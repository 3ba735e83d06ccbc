// A caller of the engine that opens a folder of clips and lists them with
// their metadata, seeing only the exported headers and libFendrel.so. The
// clips are written by the ffmpeg command line, an independent MXF writer.
#include <fendrel/Clip.h>
#include <fendrel/ColorParam.h>
#include <fendrel/Host.h>
#include <fendrel/Result.h>
#include <fendrel/Structure.h>
#include <fendrel/Timecode.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace corvel;

namespace {

class Folder {
 public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "qm-open-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A ProRes MXF clip of `frames` frames at 25 fps starting at `timecode`.
bool MakeClip(const fs::path& file, int frames, const std::string& timecode) {
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v " +
      std::to_string(frames) + " -c:v prores_aw -profile:v 3 -pix_fmt yuv422p10le -timecode " + timecode +
      " -f mxf '" + file.string() + "'";
  return std::system(command.c_str()) == 0;
}

// Waits for the rescan's one state change.
class Completion : public IStateListener {
 public:
  RESULT NotifyStateChanged(CResult* result, std::uint32_t) override {
    std::lock_guard lock(mutex_);
    states_.push_back(result != nullptr ? result->GetState() : -1);
    changed_.notify_all();
    return rc::OK;
  }
  RESULT NotifyEvent(CResult*, std::uint32_t) override { return rc::OK; }
  RESULT NotifyProgress(CResult*, std::uint32_t) override { return rc::OK; }

  std::vector<std::int32_t> Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return !states_.empty(); });
    return states_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::int32_t> states_;
};

TEST(ExportedApi, OpensAFolderAndListsItsClipsWithMetadata) {
  if (!testsupport::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  Folder folder;
  const fs::path clips = folder.path() / "CLIPS";
  fs::create_directories(clips);
  ASSERT_TRUE(MakeClip(clips / "A001C001.MXF", 3, "01:00:00:00"));
  ASSERT_TRUE(MakeClip(clips / "A001C002.MXF", 5, "10:20:30:12"));
  const std::wstring root = clips.wstring();

  IHostManager* manager = nullptr;
  ASSERT_GE(Initialize(nullptr, &manager), 0);
  ILocalHost* host = nullptr;
  ASSERT_GE(manager->CreateLocalHost(&host), 0);

  bool exists = false;
  bool single = true;
  std::int32_t flags = 0;
  ASSERT_EQ(host->StructureExists(root.c_str(), 4, &exists, &single, &flags), rc::OK);
  EXPECT_TRUE(exists);
  EXPECT_FALSE(single);
  EXPECT_EQ(flags, media::MXF);

  IStructure* structure = nullptr;
  ASSERT_EQ(host->CreateStructure(root.c_str(), 4, &structure), rc::OK);
  IStructureOperator* op = nullptr;
  ASSERT_EQ(structure->GetOperator(&op), rc::OK);
  Completion completion;
  ASSERT_EQ(op->AddStateListener(&completion), rc::OK);
  CStructureOperationResult result;
  ASSERT_EQ(op->Update(true, &result), rc::OK);
  EXPECT_EQ(completion.Wait(), std::vector<std::int32_t>{CResult::RESULT_STATE_COMPLETED});
  EXPECT_EQ(result.GetState(), CResult::RESULT_STATE_COMPLETED);

  std::vector<IClip*> list;
  ASSERT_EQ(structure->GetClipList(&list), rc::OK);
  ASSERT_EQ(list.size(), 2u);

  struct Expected {
    std::uint32_t frames;
    std::wstring start;
  };
  const std::map<std::wstring, Expected> expected = {
      {L"A001C001.MXF", {3, L"01:00:00:00"}},
      {L"A001C002.MXF", {5, L"10:20:30:12"}},
  };
  for (IClip* clip : list) {
    std::wstring name;
    ASSERT_EQ(clip->GetClipName(&name), rc::OK);
    const auto want = expected.find(name);
    ASSERT_NE(want, expected.end()) << fs::path(name);

    std::wstring path;
    EXPECT_EQ(clip->GetClipPath(&path), rc::OK);
    EXPECT_EQ(path, root + L"/" + name);
    std::int32_t state = 0;
    EXPECT_EQ(clip->GetClipState(&state), rc::OK);
    EXPECT_EQ(state, 1);
    IClip* byPath = nullptr;
    EXPECT_EQ(structure->GetClip(path.c_str(), &byPath), rc::OK);
    EXPECT_EQ(byPath, clip);

    IClipMeta* meta = nullptr;
    ASSERT_EQ(clip->GetClipMeta(&meta), rc::OK);
    ASSERT_NE(meta, nullptr);
    std::uint32_t codec = 0;
    EXPECT_EQ(meta->GetVideoCodec(&codec), rc::OK);
    EXPECT_EQ(codec, 18u);  // ProRes
    CTimecode start;
    EXPECT_EQ(meta->GetStartTimecode(&start), rc::OK);
    EXPECT_EQ(start.GetString(false, false), want->second.start);
    CTimecode duration;
    EXPECT_EQ(meta->GetDurationTimecode(&duration), rc::OK);
    EXPECT_EQ(duration.GetFrame(), want->second.frames);

    CLIP_INFO info;
    ASSERT_EQ(meta->GetClipInfo(0, &info), rc::OK);
    EXPECT_TRUE(info.bValid);
    EXPECT_EQ(info.displayName, name);
    EXPECT_EQ(info.duration.GetFrame(), want->second.frames);
    // No sidecar beside the clip.
    EXPECT_EQ(meta->GetClipInfo(1, &info), rc::FAIL);

    // The QuickTime display rows reach the caller through the exported list.
    DisplayMetaList rows;
    ASSERT_EQ(meta->GetDisplayMeta(0, &rows), rc::OK);
    EXPECT_FALSE(rows.empty());
    EXPECT_NE(rows.Find(L"Duration"), nullptr);

    ColorParam colour;
    EXPECT_EQ(meta->GetDefaultColorParam(0, &colour), rc::OK);
    EXPECT_EQ(colour.ict_lut_name, L"TGamut3Cine/R709(800%)");
  }

  ASSERT_EQ(op->RemoveStateListener(&completion), rc::OK);
  EXPECT_EQ(host->DeleteStructure(structure), rc::OK);
  EXPECT_EQ(manager->DeleteLocalHost(), rc::OK);
  EXPECT_EQ(Finalize(), rc::OK);
}

TEST(ExportedApi, EngineEntryPoints) {
  SDK_VERSION version;
  ASSERT_EQ(GetSDKVersion(&version), rc::OK);
  EXPECT_EQ(version.name, L"K90RAW SDK");
  EXPECT_EQ(version.versionWord1, 0x00010000u);
  EXPECT_EQ(version.versionWord2, 0x03200006u);
  EXPECT_EQ(GetSDKVersion(nullptr), rc::INVALID_ARG);

  IHostManager* first = nullptr;
  ASSERT_EQ(Initialize(nullptr, &first), rc::OK);
  IHostManager* second = nullptr;
  EXPECT_EQ(Initialize(nullptr, &second), rc::ALREADY_DONE);
  EXPECT_EQ(first, second);
  ILocalHost* host = nullptr;
  EXPECT_EQ(first->CreateLocalHost(&host), rc::OK);
  ILocalHost* again = nullptr;
  EXPECT_EQ(first->CreateLocalHost(&again), rc::ALREADY_DONE);
  EXPECT_EQ(again, host);
  bool exists = true;
  EXPECT_EQ(host->StructureExists(L"/nonexistent/quillmar/path", 4, &exists, nullptr, nullptr), rc::NO_MEDIA);
  EXPECT_FALSE(exists);
  EXPECT_EQ(Finalize(), rc::OK);
  EXPECT_EQ(Finalize(), rc::OK);
}

}  // namespace
