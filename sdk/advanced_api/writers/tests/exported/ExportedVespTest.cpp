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
#include <cstring>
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
    clip = Scan(src, &structure);
    ASSERT_NE(clip, nullptr);
  }
  // The one clip of a folder, scanned; null when there is not exactly one.
  corvel::IClip* Scan(const fs::path& folder, corvel::IStructure** opened) {
    if (host->CreateStructure(folder.wstring().c_str(), 4, opened) != rc::OK) return nullptr;
    corvel::IStructureOperator* op = nullptr;
    if ((*opened)->GetOperator(&op) != rc::OK) return nullptr;
    RescanDone done;
    op->AddStateListener(&done);
    corvel::CStructureOperationResult rescan;
    const bool scanned = op->Update(true, &rescan) == rc::OK && done.Wait();
    op->RemoveStateListener(&done);
    std::vector<corvel::IClip*> clips;
    if (!scanned || (*opened)->GetClipList(&clips) != rc::OK || clips.size() != 1) return nullptr;
    return clips[0];
  }
  void TearDown() override {
    if (structure != nullptr) host->DeleteStructure(structure);
    if (written != nullptr) host->DeleteStructure(written);
  }

  struct Outcome {
    std::uint32_t state = 0;
    corvel::RESULT code = 0;
    std::wstring text;
    std::string log;  // the engine's log lines of the job
  };
  Outcome Export(std::uint32_t profile, int frames, bool cancel) {
    corvel::TRANSCODE_PARAM job;
    job.video_format = corvel::FORMAT_TYPE_VESP;
    job.video_param = corvel::ParamVesp{profile, false};
    job.audio_format = corvel::FORMAT_NONE;
    job.output_path = (out / "B001_%07d.dpx").wstring();
    job.framing.scaling = corvel::SCALING_MODE_ENTIRE;
    job.framing.flip = 1;
    return Run(clip, job, frames, cancel);
  }
  // A 16-bit 1920x1080 DPX export of the clip into the folder.
  Outcome ExportDpx16(corvel::IClip* from, const fs::path& folder, int frames) {
    corvel::TRANSCODE_PARAM job;
    job.video_format = corvel::FORMAT_TYPE_DPX;
    corvel::ParamDPX dpx;
    dpx.width = 1920;
    dpx.height = 1080;
    dpx.bit_depth = 16;
    job.video_param = dpx;
    job.audio_format = corvel::FORMAT_NONE;
    job.output_path = (folder / "D_%07d.dpx").wstring();
    job.framing.scaling = corvel::SCALING_MODE_ENTIRE;
    job.framing.flip = 1;
    job.color_param.oct_lut_enable = false;
    return Run(from, job, frames, false);
  }
  Outcome Run(corvel::IClip* from, const corvel::TRANSCODE_PARAM& job, int frames, bool cancel) {
    Outcome o;
    testsupport::LogCapture log(3);
    corvel::IClip* clip = from;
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
  corvel::IStructure* written = nullptr;  // the folder of the file we wrote
  corvel::IClip* clip = nullptr;
};

// 16-bit RGB words of a DPX frame, decoded by ffmpeg.
std::vector<std::uint16_t> Rgb48(const fs::path& dpx, const fs::path& raw) {
  if (!testsupport::Ffmpeg("-i '" + dpx.string() + "' -f rawvideo -pix_fmt rgb48le '" + raw.string() + "'")) return {};
  const std::string bytes = testsupport::ReadFile(raw);
  std::vector<std::uint16_t> words(bytes.size() / 2);
  std::memcpy(words.data(), bytes.data(), words.size() * 2);
  return words;
}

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

TEST_F(ExportedVesp, AFileWeWroteReadsBackAsTheSourceWithinTheCodecsLoss) {
  constexpr int kFrames = 2;
  MakeClip(kFrames);
  if (HasFatalFailure() || IsSkipped()) return;
  for (std::uint32_t profile : {1u, 3u, 4u}) {
    SCOPED_TRACE(profile);
    if (written != nullptr) host->DeleteStructure(written);
    written = nullptr;
    fs::remove_all(out);
    fs::create_directories(out);
    const Outcome made = Export(profile, kFrames, false);
    ASSERT_EQ(made.code, rc::OK) << std::hex << made.code << "\n" << made.log;
    const fs::path direct = dir.path() / ("direct" + std::to_string(profile));
    const fs::path back = dir.path() / ("back" + std::to_string(profile));
    fs::create_directories(direct);
    fs::create_directories(back);
    const Outcome first = ExportDpx16(clip, direct, kFrames);
    ASSERT_EQ(first.code, rc::OK) << std::hex << first.code << "\n" << first.log;
    corvel::IClip* mxf = Scan(out, &written);
    ASSERT_NE(mxf, nullptr) << "the studio-profile file is not listed as one clip";
    const Outcome second = ExportDpx16(mxf, back, kFrames);
    ASSERT_EQ(second.code, rc::OK) << std::hex << second.code << "\n" << second.log;
    const auto a = Rgb48(direct / "D_0000000.dpx", dir.path() / "a.raw");
    const auto b = Rgb48(back / "D_0000000.dpx", dir.path() / "b.raw");
    ASSERT_EQ(a.size(), 1920u * 1080u * 3u);
    ASSERT_EQ(b.size(), a.size());
    double sum = 0;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const int d = std::abs(int(a[i]) - int(b[i]));
      sum += d;
      worst = std::max(worst, d);
    }
    const double mean = sum / double(a.size());
    // 4:2:2 loses chroma detail at the bars' edges (worst near 24 000 of
    // 65 535 there); on average a 16-bit frame stays within 100 code values.
    EXPECT_LT(mean, 100.0) << "worst " << worst;
  }
}

}  // namespace vesp_export
