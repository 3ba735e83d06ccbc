// A DPX sequence clip with its WAV exported as studio-profile MXF (id 6)
// through the engine's exported interface alone (libFendrel.so): ffprobe
// and ffmpeg accept the file; a cancelled job names its unfinished file.
#include <fendrel/Clip.h>
#include <fendrel/Host.h>
#include <fendrel/Structure.h>
#include <fendrel/TranscodeParam.h>
#include <fendrel/Transcoder.h>

#include "LogCapture.h"
#include "TestSupport.h"
#include "Tools.h"
#include "transcode/RecordingListener.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace vesp_export {

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using namespace std::chrono_literals;

class RescanDone : public corvel::IStateListener {
 public:
  corvel::RESULT NotifyStateChanged(corvel::CResult*, std::uint32_t) override {
    std::lock_guard lock(m_mutex);
    m_done = true;
    m_changed.notify_all();
    return rc::OK;
  }
  corvel::RESULT NotifyEvent(corvel::CResult*, std::uint32_t) override { return rc::OK; }
  corvel::RESULT NotifyProgress(corvel::CResult*, std::uint32_t) override { return rc::OK; }
  bool Wait() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 60s, [&] { return m_done; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_done = false;
};

// The engine's one local host (started here, or already running).
corvel::ILocalHost* VespHost() {
  static corvel::ILocalHost* host = [] {
    corvel::IHostManager* manager = nullptr;
    corvel::ILocalHost* made = nullptr;
    if (Initialize(nullptr, &manager) < 0 || manager == nullptr) return made;
    manager->Initialize();
    manager->CreateLocalHost(&made);
    return made;
  }();
  return host;
}

class ExportedVesp : public ::testing::Test {
 protected:
  // A 320x240 DPX sequence at 25 frames a second from 01:00:00:00 and one
  // stereo WAV, scanned as one clip.
  void MakeClip(int frames) {
    QM_REQUIRE_TOOL("oiiotool");
    QM_REQUIRE_TOOL("ffmpeg");
    QM_REQUIRE_TOOL("ffprobe");
    host = VespHost();
    ASSERT_NE(host, nullptr);
    src = dir.path() / "src";
    out = dir.path() / "out";
    fs::create_directories(src);
    fs::create_directories(out);
    for (int i = 0; i < frames; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "A001_%04d.dpx", i + 1);
      if (i > 0) {
        fs::copy_file(src / "A001_0001.dpx", src / name);
        continue;
      }
      const auto [status, text] = testsupport::Run(
          "oiiotool --pattern fill:topleft=0.9,0.1,0.1:topright=0.1,0.9,0.1:bottomleft=0.1,0.1,0.9:bottomright=1,1,1 "
          "320x240 3 -d uint16 --attrib:type=timecode smpte:TimeCode 01:00:00:00 --attrib:type=float dpx:FrameRate 25 -o '" +
          (src / name).string() + "'");
      ASSERT_EQ(status, 0) << text;
    }
    ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i sine=frequency=1000:sample_rate=48000 -t " +
                                    std::to_string(frames / 25.0 + 0.5) + " -ac 2 -c:a pcm_s16le '" +
                                    (src / "A001_01.wav").string() + "'"));
    ASSERT_EQ(host->CreateStructure(src.wstring().c_str(), 4, &structure), rc::OK);
    corvel::IStructureOperator* op = nullptr;
    ASSERT_EQ(structure->GetOperator(&op), rc::OK);
    RescanDone done;
    ASSERT_EQ(op->AddStateListener(&done), rc::OK);
    corvel::CStructureOperationResult rescan;
    ASSERT_EQ(op->Update(true, &rescan), rc::OK);
    ASSERT_TRUE(done.Wait());
    op->RemoveStateListener(&done);
    std::vector<corvel::IClip*> clips;
    ASSERT_EQ(structure->GetClipList(&clips), rc::OK);
    ASSERT_EQ(clips.size(), 1u);
    clip = clips[0];
  }
  void TearDown() override {
    if (structure != nullptr) host->DeleteStructure(structure);
  }

  struct Outcome {
    std::uint32_t state = 0;
    corvel::RESULT code = 0;
    std::wstring text;
    std::string log;  // the engine's log lines of the job
  };
  Outcome Export(std::uint32_t profile, int frames, bool cancel) {
    Outcome o;
    testsupport::LogCapture log(3);
    corvel::TRANSCODE_PARAM job;
    job.video_format = corvel::FORMAT_TYPE_VESP;
    job.video_param = corvel::ParamVesp{profile, false};
    job.audio_format = corvel::FORMAT_NONE;
    job.output_path = (out / "B001_%07d.dpx").wstring();
    job.framing.scaling = corvel::SCALING_MODE_ENTIRE;
    job.framing.flip = 1;
    corvel::ITranscoder* t = nullptr;
    EXPECT_EQ(host->CreateTranscoder(&t), rc::OK);
    if (t == nullptr) return o;
    testsupport::RecordingListener listener;
    corvel::CTranscodeResult result;
    EXPECT_EQ(t->Prepare(&clip, &job), rc::OK);
    t->SetStateListener(&listener);
    corvel::TRANSCODE_RANGE range{clip, 0, static_cast<std::uint64_t>(frames - 1)};
    corvel::TRANSCODE_OPTION option;
    EXPECT_EQ(t->Start(&range, &option, &result), rc::OK);
    if (cancel) {
      EXPECT_TRUE(listener.WaitProgress(2, 120s));
      t->Cancel();
    }
    EXPECT_TRUE(listener.WaitFinal(300s));
    const auto states = listener.StateEvents();
    if (!states.empty()) o = {states.back().state, states.back().code, states.back().text, {}};
    host->DeleteTranscoder(t);
    o.log = log.Text();
    return o;
  }

  testsupport::TempDir dir;
  fs::path src, out;
  corvel::ILocalHost* host = nullptr;
  corvel::IStructure* structure = nullptr;
  corvel::IClip* clip = nullptr;
};

TEST_F(ExportedVesp, ASequenceClipBecomesAStudioProfileFileFfmpegDecodes) {
  constexpr int kFrames = 3;
  MakeClip(kFrames);
  if (HasFatalFailure() || IsSkipped()) return;
  const Outcome o = Export(2, kFrames, false);
  ASSERT_EQ(o.code, rc::OK) << std::hex << o.code << "\n" << o.log;
  const fs::path file = out / "B001_.mxf";
  ASSERT_TRUE(fs::exists(file));
  const auto tree = testsupport::Ffprobe(file, "-count_frames -show_streams -show_format");
  int audio = 0;
  bool video = false;
  for (const auto& [key, s] : tree.get_child("streams")) {
    const std::string type = s.get<std::string>("codec_type", "");
    if (type == "video") {
      video = true;
      EXPECT_EQ(s.get<std::string>("codec_name"), "jpeg2000");
      EXPECT_EQ(s.get<std::string>("pix_fmt"), "rgb48le");
      EXPECT_EQ(s.get<int>("width"), 1920);
      EXPECT_EQ(s.get<int>("nb_read_frames"), kFrames);
    } else if (type == "audio") {
      ++audio;
      EXPECT_EQ(s.get<std::string>("codec_name"), "pcm_s24le");
    }
  }
  EXPECT_TRUE(video);
  EXPECT_EQ(audio, 2);
  EXPECT_EQ(tree.get<std::string>("format.tags.timecode", ""), "01:00:00:00");
  const auto [status, md5] = testsupport::Run("ffmpeg -v error -i '" + file.string() + "' -f framemd5 -");
  EXPECT_EQ(status, 0);
  int videoFrames = 0;
  for (std::size_t at = 0; (at = md5.find("\n0,", at)) != std::string::npos; ++at) ++videoFrames;
  EXPECT_EQ(videoFrames, kFrames);
  // The top-left corner of the source is red; so is the picture's (the 4:3
  // source stands between 240-pixel bars).
  const auto raw = dir.path() / "f0.raw";
  ASSERT_TRUE(testsupport::Ffmpeg("-i '" + file.string() + "' -map 0:v -frames:v 1 -f rawvideo -pix_fmt rgb48le '" +
                                  raw.string() + "'"));
  const std::string rgb = testsupport::ReadFile(raw);
  ASSERT_EQ(rgb.size(), 1920u * 1080u * 6u);
  const std::size_t px = (std::size_t{20} * 1920 + 260) * 6;
  auto word = [&](std::size_t at) { return static_cast<unsigned char>(rgb[at]) | static_cast<unsigned char>(rgb[at + 1]) << 8; };
  EXPECT_GT(word(px), word(px + 2) + 20000) << "red above green";
  EXPECT_GT(word(px), word(px + 4) + 20000) << "red above blue";
}

TEST_F(ExportedVesp, ACancelledJobNamesItsUnfinishedFile) {
  constexpr int kFrames = 60;
  MakeClip(kFrames);
  if (HasFatalFailure() || IsSkipped()) return;
  const Outcome o = Export(0, kFrames, true);
  ASSERT_EQ(o.state, 5u) << std::hex << o.code << "\n" << o.log;
  const fs::path file = out / "B001_.mxf";
  EXPECT_TRUE(fs::exists(file));
  EXPECT_NE(o.text.find(L"B001_.mxf"), std::wstring::npos);
}

}  // namespace vesp_export
