// The engine started once through its exported interface, folders scanned
// as structures, export jobs run to their end, and a fixture with a DPX
// sequence clip and its companion WAV (made with oiiotool and ffmpeg):
// shared by the exported-export suites.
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
#include <cstdio>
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
    return m_changed.wait_for(lock, testsupport::kWorkWait, [&] { return m_done; });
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

// The engine's one local host (started on first use, or already running).
inline corvel::ILocalHost* EngineHost() { return Engine::Get().host; }

// Rescans the structure's folder and waits for its end; false when the
// rescan could not run or did not end.
inline bool Rescan(corvel::IStructure* structure) {
  corvel::IStructureOperator* op = nullptr;
  if (structure == nullptr || structure->GetOperator(&op) != rc::OK) return false;
  Completion completion;
  if (op->AddStateListener(&completion) != rc::OK) return false;
  corvel::CStructureOperationResult rescan;
  const bool ran = op->Update(true, &rescan) == rc::OK && completion.Wait();
  op->RemoveStateListener(&completion);
  return ran;
}

// The clips of a folder scanned as a new structure (left in *opened for the
// caller to delete); none when the scan fails.
inline std::vector<corvel::IClip*> ScanFolder(corvel::ILocalHost* host, const fs::path& folder,
                                              corvel::IStructure** opened) {
  std::vector<corvel::IClip*> clips;
  if (host == nullptr || host->CreateStructure(folder.wstring().c_str(), 4, opened) != rc::OK) return clips;
  if (!Rescan(*opened) || (*opened)->GetClipList(&clips) != rc::OK) clips.clear();
  return clips;
}

// Frames A001_0001.dpx ... in `folder`: a 320x240 16-bit gradient between
// the corner colours (oiiotool's fill pattern) from 01:00:00:00 at `rate`
// frames a second (oiiotool's number).
inline void MakeDpxFrames(const fs::path& folder, int frames, const std::string& corners, const std::string& rate) {
  const fs::path first = folder / "A001_0001.dpx";
  const auto [status, text] = testsupport::Run("oiiotool --pattern fill:" + corners +
                                               " 320x240 3 -d uint16 --attrib:type=timecode smpte:TimeCode "
                                               "01:00:00:00 --attrib:type=float dpx:FrameRate " +
                                               rate + " -o '" + first.string() + "'");
  ASSERT_EQ(status, 0) << text;
  for (int i = 1; i < frames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "A001_%04d.dpx", i + 1);
    fs::copy_file(first, folder / name);
  }
}

// MakeDpxFrames at a whole rate, and one stereo sine WAV A001_01.wav half a
// second longer than the frames.
inline void MakeDpxClip(const fs::path& src, int frames, const std::string& corners, int rate) {
  ASSERT_NO_FATAL_FAILURE(MakeDpxFrames(src, frames, corners, std::to_string(rate)));
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i sine=frequency=1000:sample_rate=48000 -t " +
                                  std::to_string(frames / static_cast<double>(rate) + 0.5) + " -ac 2 -c:a pcm_s16le '" +
                                  (src / "A001_01.wav").string() + "'"));
}

// A job writing 16-bit DPX frames of the size to `output` (a name with a
// frame-number field), the whole picture scaled in, without sound.
inline corvel::TRANSCODE_PARAM Dpx16Job(std::uint16_t width, std::uint16_t height, const fs::path& output) {
  corvel::TRANSCODE_PARAM job;
  job.video_format = corvel::FORMAT_TYPE_DPX;
  corvel::ParamDPX dpx;
  dpx.width = width;
  dpx.height = height;
  dpx.bit_depth = 16;
  job.video_param = dpx;
  job.audio_format = corvel::FORMAT_NONE;
  job.output_path = output.wstring();
  job.framing.scaling = corvel::SCALING_MODE_ENTIRE;
  job.framing.flip = 1;
  return job;
}

// The listener's last state of a job and its code.
struct Outcome {
  std::uint32_t state = 0;
  corvel::RESULT code = 0;
  std::wstring text;
  std::string log;  // the engine's log lines of the job
};

// How RunJob runs a job: the log level captured, the duplication option, a
// cancel once `cancelAfter` frames are done, and the waits.
struct RunSettings {
  int logLevel = 2;
  std::uint32_t duplication = 0;
  bool cancel = false;
  std::size_t cancelAfter = 0;
  std::chrono::milliseconds progressWait = 20s;
  std::chrono::milliseconds finalWait = 60s;
};

// Runs frames [0, last] of the clip through a transcoder to the job's end.
inline Outcome RunJob(corvel::ILocalHost* host, corvel::IClip* clip, const corvel::TRANSCODE_PARAM& job,
                      std::uint64_t last, const RunSettings& how) {
  Outcome o;
  testsupport::LogCapture log(how.logLevel);
  corvel::ITranscoder* t = nullptr;
  EXPECT_EQ(host->CreateTranscoder(&t), rc::OK);
  if (t == nullptr) return o;
  testsupport::RecordingListener listener;
  corvel::CTranscodeResult result;
  EXPECT_EQ(t->Prepare(&clip, &job), rc::OK);
  t->SetStateListener(&listener);
  corvel::TRANSCODE_RANGE range{clip, 0, last};
  corvel::TRANSCODE_OPTION option;
  option.duplication = how.duplication;
  EXPECT_EQ(t->Start(&range, &option, &result), rc::OK);
  if (how.cancel) {
    EXPECT_TRUE(listener.WaitProgress(how.cancelAfter, how.progressWait));
    t->Cancel();
  }
  EXPECT_TRUE(listener.WaitFinal(how.finalWait));
  const auto states = listener.StateEvents();
  if (!states.empty()) o = {states.back().state, states.back().code, states.back().text, {}};
  host->DeleteTranscoder(t);
  o.log = log.Text();
  return o;
}

class ExportedSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_TOOL("oiiotool");
    QM_REQUIRE_TOOL("ffmpeg");
    QM_REQUIRE_TOOL("sox");
    host = EngineHost();
    ASSERT_NE(host, nullptr);
    src = dir.path() / "src";
    out = dir.path() / "out";
    fs::create_directories(src);
    fs::create_directories(out);
    // Frames (of the smallest size a sequence clip may have) starting at
    // 01:00:00:00 at 24 frames a second, one stereo WAV.
    ASSERT_NO_FATAL_FAILURE(MakeDpxClip(
        src, frames, "topleft=0.1,0.2,0.3:topright=0.9,0.5,0.1:bottomleft=0.2,0.8,0.6:bottomright=1,1,1", 24));
    testsupport::LogCapture log(3);
    const std::vector<corvel::IClip*> clips = ScanFolder(host, src, &structure);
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
  using Outcome = exportedtest::Outcome;
  Outcome Run(const corvel::TRANSCODE_PARAM& job, std::uint32_t duplication, bool cancelHalfway = false) {
    RunSettings how;
    how.duplication = duplication;
    how.cancel = cancelHalfway;
    how.cancelAfter = static_cast<std::size_t>(frames / 4);
    return RunJob(host, clip, job, static_cast<std::uint64_t>(frames - 1), how);
  }

  // oiiotool's report of one frame file.
  static std::string Info(const fs::path& file) {
    const auto [status, text] = testsupport::Run("oiiotool --info -v '" + file.string() + "'");
    EXPECT_EQ(status, 0) << text;
    return text;
  }

  // A frame file decoded by ffmpeg to 16-bit RGB words (through one scratch
  // file of the test's folder).
  std::string DecodeRgb48(const fs::path& file) const {
    const fs::path raw = dir.path() / "decoded.rgb48";
    fs::remove(raw);
    EXPECT_TRUE(testsupport::Ffmpeg("-i '" + file.string() + "' -pix_fmt rgb48le -f rawvideo '" + raw.string() + "'"));
    return testsupport::ReadFile(raw);
  }

  int frames = kSequenceFrames;
  testsupport::TempDir dir;
  fs::path src, out;
  corvel::ILocalHost* host = nullptr;
  corvel::IStructure* structure = nullptr;
  corvel::IClip* clip = nullptr;
};

}  // namespace exportedtest
