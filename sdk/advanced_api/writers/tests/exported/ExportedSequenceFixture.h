// The engine started once through its exported interface, and a fixture
// with a DPX sequence clip and its companion WAV (made with oiiotool and
// ffmpeg) that runs export jobs to their end: shared by the exported-export
// suites.
#pragma once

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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace exportedtest {

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using namespace std::chrono_literals;

constexpr int kSequenceFrames = 6;

inline std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Waits for a rescan's state change.
class Completion : public corvel::IStateListener {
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

// The engine started once for the program, with its local host.
class Engine {
 public:
  static Engine& Get() {
    static Engine* engine = new Engine();
    return *engine;
  }
  corvel::ILocalHost* host = nullptr;

 private:
  Engine() {
    corvel::IHostManager* manager = nullptr;
    if (Initialize(nullptr, &manager) < 0 || manager == nullptr) return;  // 1: already running
    manager->Initialize();
    manager->CreateLocalHost(&host);
  }
};

class ExportedSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_TOOL("oiiotool");
    QM_REQUIRE_TOOL("ffmpeg");
    QM_REQUIRE_TOOL("sox");
    host = Engine::Get().host;
    ASSERT_NE(host, nullptr);
    src = dir.path() / "src";
    out = dir.path() / "out";
    fs::create_directories(src);
    fs::create_directories(out);
    // Frames (of the smallest size a sequence clip may have) starting at
    // 01:00:00:00 at 24 frames a second, one stereo WAV.
    for (int i = 0; i < frames; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "A001_%04d.dpx", i + 1);
      if (i > 0) {
        fs::copy_file(src / "A001_0001.dpx", src / name);
        continue;
      }
      const auto [status, text] = testsupport::Run(
          "oiiotool --pattern fill:topleft=0.1,0.2,0.3:topright=0.9,0.5,0.1:bottomleft=0.2,0.8,0.6:bottomright=1,1,1 "
          "320x240 3 -d uint16 --attrib:type=timecode smpte:TimeCode 01:00:00:00 --attrib:type=float dpx:FrameRate 24 -o '" +
          (src / name).string() + "'");
      ASSERT_EQ(status, 0) << text;
    }
    ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i sine=frequency=1000:sample_rate=48000 -t " +
                                    std::to_string(frames / 24.0 + 0.5) + " -ac 2 -c:a pcm_s16le '" +
                                    (src / "A001_01.wav").string() + "'"));
    testsupport::LogCapture log(3);
    ASSERT_EQ(host->CreateStructure(src.wstring().c_str(), 4, &structure), rc::OK);
    corvel::IStructureOperator* op = nullptr;
    ASSERT_EQ(structure->GetOperator(&op), rc::OK);
    Completion completion;
    ASSERT_EQ(op->AddStateListener(&completion), rc::OK);
    corvel::CStructureOperationResult rescan;
    ASSERT_EQ(op->Update(true, &rescan), rc::OK);
    ASSERT_TRUE(completion.Wait());
    op->RemoveStateListener(&completion);
    std::vector<corvel::IClip*> clips;
    ASSERT_EQ(structure->GetClipList(&clips), rc::OK);
    ASSERT_EQ(clips.size(), 1u) << log.Text();
    clip = clips[0];
    corvel::IClipMeta* meta = nullptr;
    ASSERT_EQ(clip->GetClipMeta(&meta), rc::OK);
    corvel::AUDIO_FORMAT a;
    ASSERT_EQ(meta->GetAudioFormat(&a), rc::OK) << "the companion WAV was not found";
  }
  void TearDown() override {
    if (structure != nullptr) host->DeleteStructure(structure);
  }

  corvel::TRANSCODE_PARAM Job() const {
    corvel::TRANSCODE_PARAM job;
    job.video_format = corvel::FORMAT_TYPE_DPX;
    corvel::ParamDPX dpx;
    dpx.width = 320;
    dpx.height = 240;
    dpx.bit_depth = 10;
    dpx.reel_name = L"A001";
    job.video_param = dpx;
    job.audio_format = corvel::FORMAT_TYPE_BWF;
    corvel::ParamBWF bwf;
    bwf.channel_pairs = 1;
    job.audio_param = bwf;
    job.output_path = (out / "B001_%07d.dpx").wstring();
    job.start_number = 86400;
    job.framing.scaling = corvel::SCALING_MODE_ENTIRE;
    job.framing.flip = 1;
    return job;
  }

  // Runs the job to its end; the listener's last state and its code.
  struct Outcome {
    std::uint32_t state = 0;
    corvel::RESULT code = 0;
    std::wstring text;
    std::string log;  // the engine's log lines of the job
  };
  Outcome Run(const corvel::TRANSCODE_PARAM& job, std::uint32_t duplication, bool cancelHalfway = false) {
    Outcome o;
    testsupport::LogCapture log(2);
    corvel::ITranscoder* t = nullptr;
    EXPECT_EQ(host->CreateTranscoder(&t), rc::OK);
    if (t == nullptr) return o;
    testsupport::RecordingListener listener;
    corvel::CTranscodeResult result;
    EXPECT_EQ(t->Prepare(&clip, &job), rc::OK);
    t->SetStateListener(&listener);
    corvel::TRANSCODE_RANGE range{clip, 0, static_cast<std::uint64_t>(frames - 1)};
    corvel::TRANSCODE_OPTION option;
    option.duplication = duplication;
    EXPECT_EQ(t->Start(&range, &option, &result), rc::OK);
    if (cancelHalfway) {
      EXPECT_TRUE(listener.WaitProgress(frames / 4));
      t->Cancel();
    }
    EXPECT_TRUE(listener.WaitFinal(60s));
    const auto states = listener.StateEvents();
    if (!states.empty()) o = {states.back().state, states.back().code, states.back().text, {}};
    host->DeleteTranscoder(t);
    o.log = log.Text();
    return o;
  }

  // oiiotool's report of one frame file.
  static std::string Info(const fs::path& file) {
    const auto [status, text] = testsupport::Run("oiiotool --info -v '" + file.string() + "'");
    EXPECT_EQ(status, 0) << text;
    return text;
  }

  int frames = kSequenceFrames;
  testsupport::TempDir dir;
  fs::path src, out;
  corvel::ILocalHost* host = nullptr;
  corvel::IStructure* structure = nullptr;
  corvel::IClip* clip = nullptr;
};

}  // namespace exportedtest
