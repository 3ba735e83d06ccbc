// A DPX sequence with a companion WAV file exported through the engine's
// exported interface alone (libFendrel.so): 10-bit DPX frames and Broadcast
// WAV files, read back by oiiotool and sox; the duplicate-file policy; and a
// job cancelled halfway.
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

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using namespace std::chrono_literals;

namespace {

constexpr int kFrames = 6;

std::vector<std::string> FilesIn(const fs::path& dir) {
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

  int frames = kFrames;
  testsupport::TempDir dir;
  fs::path src, out;
  corvel::ILocalHost* host = nullptr;
  corvel::IStructure* structure = nullptr;
  corvel::IClip* clip = nullptr;
};

TEST_F(ExportedSequence, TenBitDpxAndBroadcastWavReadBackWithTheClipsTimecodes) {
  const Outcome o = Run(Job(), 0);
  ASSERT_EQ(o.state, 6u) << std::hex << o.code << "\n" << o.log;
  std::vector<std::string> expected;
  for (int i = 0; i < frames; ++i) expected.push_back("B001_" + std::to_string(86400 + i).insert(0, 2, '0') + ".dpx");
  expected.push_back("B001_01.wav");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(out), expected);
  for (int i = 0; i < frames; ++i) {
    const std::string info = Info(out / ("B001_00" + std::to_string(86400 + i) + ".dpx"));
    EXPECT_NE(info.find("320 x  240, 3 channel, uint10 dpx"), std::string::npos) << info;
    char tc[16];
    std::snprintf(tc, sizeof tc, "01:00:00:%02d", i);
    EXPECT_NE(info.find(tc), std::string::npos) << i << "\n" << info;
  }
  const auto [status, text] = testsupport::Run("sox --i '" + (out / "B001_01.wav").string() + "'");
  ASSERT_EQ(status, 0) << text;
  EXPECT_NE(text.find("Channels       : 2"), std::string::npos) << text;
  EXPECT_NE(text.find("Sample Rate    : 48000"), std::string::npos) << text;
  EXPECT_NE(text.find("Precision      : 24-bit"), std::string::npos) << text;
  EXPECT_NE(text.find(std::to_string(frames * 2000) + " samples"), std::string::npos) << text;
}

TEST_F(ExportedSequence, ExistingOutputsFailWithDuplicationZeroAndGoToASubFolderWithTwo) {
  ASSERT_EQ(Run(Job(), 0).state, 6u);
  const auto before = FilesIn(out);
  const Outcome again = Run(Job(), 0);
  EXPECT_EQ(again.state, 7u);
  EXPECT_EQ(again.code, static_cast<corvel::RESULT>(0x82000011));
  EXPECT_EQ(FilesIn(out), before);
  const Outcome sub = Run(Job(), 2);
  ASSERT_EQ(sub.state, 6u) << std::hex << sub.code;
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(out))
    if (e.is_directory()) folders.push_back(e.path());
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(FilesIn(folders[0]).size(), static_cast<std::size_t>(frames + 1));
}

TEST_F(ExportedSequence, ACancelledJobLeavesWholeFramesAndReadableSound) {
  // Enough frames that the job is still running when it is cancelled.
  TearDown();
  structure = nullptr;
  fs::remove_all(src);
  fs::remove_all(out);
  frames = 240;
  SetUp();
  const Outcome o = Run(Job(), 0, true);
  ASSERT_EQ(o.state, 5u) << std::hex << o.code;
  const auto names = FilesIn(out);
  std::vector<std::string> pictures;
  for (const auto& n : names) {
    EXPECT_TRUE(n.ends_with(".dpx") || n == "B001_01.wav") << "a temporary file stayed: " << n;
    if (n.ends_with(".dpx")) pictures.push_back(n);
  }
  ASSERT_FALSE(pictures.empty());
  EXPECT_LT(pictures.size(), static_cast<std::size_t>(frames));
  // Every frame file there is whole: oiiotool reads its pixels.
  for (const auto& p : pictures) {
    const auto [status, text] = testsupport::Run("oiiotool '" + (out / p).string() + "' --printstats");
    EXPECT_EQ(status, 0) << p << "\n" << text;
  }
  // The sound holds whole frames of samples and is named as unfinished.
  const auto [status, text] = testsupport::Run("sox --i -s '" + (out / "B001_01.wav").string() + "'");
  ASSERT_EQ(status, 0) << text;
  const long samples = std::stol(text);
  EXPECT_GT(samples, 0);
  EXPECT_EQ(samples % 2000, 0);
  EXPECT_LT(samples / 2000, frames);  // not the whole clip
  EXPECT_NE(o.text.find(L"B001_01.wav"), std::wstring::npos);
}

// At identity colour (the clip's gamut and curve kept, no output LUT) the
// 16-bit frames written equal ffmpeg's rgb48le decode of the source frames
// within one code value.
TEST_F(ExportedSequence, SixteenBitFramesAtIdentityColourEqualFfmpegsDecodeOfTheSource) {
  corvel::TRANSCODE_PARAM job = Job();
  corvel::ParamDPX dpx = boost::any_cast<corvel::ParamDPX>(job.video_param);
  dpx.bit_depth = 16;
  job.video_param = dpx;
  job.audio_format = corvel::FORMAT_NONE;
  job.audio_param = boost::any();
  job.color_param.oct_lut_enable = false;
  const Outcome o = Run(job, 0);
  ASSERT_EQ(o.state, 6u) << std::hex << o.code << "\n" << o.log;
  auto decode = [&](const fs::path& file) {
    const fs::path raw = dir.path() / "decoded.rgb48";
    fs::remove(raw);
    EXPECT_TRUE(testsupport::Ffmpeg("-i '" + file.string() + "' -pix_fmt rgb48le -f rawvideo '" + raw.string() + "'"));
    return testsupport::ReadFile(raw);
  };
  const std::string source = decode(src / "A001_0001.dpx");
  const std::string written = decode(out / "B001_0086400.dpx");
  ASSERT_EQ(source.size(), 320u * 240u * 6u);
  ASSERT_EQ(written.size(), source.size());
  int worst = 0;
  int lowest = 65535;
  int highest = 0;
  for (std::size_t i = 0; i + 1 < source.size(); i += 2) {
    const int a = static_cast<unsigned char>(source[i]) | static_cast<unsigned char>(source[i + 1]) << 8;
    const int b = static_cast<unsigned char>(written[i]) | static_cast<unsigned char>(written[i + 1]) << 8;
    worst = std::max(worst, std::abs(a - b));
    lowest = std::min(lowest, a);
    highest = std::max(highest, a);
  }
  EXPECT_LE(worst, 1);
  EXPECT_GT(highest - lowest, 40000);  // the gradient spans most of the range
}

// A ProRes clip (file-I/O reader, codec converter) exported as 16-bit DPX
// frames that ffmpeg decodes.
TEST(ExportedProRes, FramesOfAProResClipBecomeDpxFiles) {
  QM_REQUIRE_TOOL("ffmpeg");
  corvel::ILocalHost* host = Engine::Get().host;
  ASSERT_NE(host, nullptr);
  testsupport::TempDir dir;
  const fs::path src = dir.path() / "src";
  const fs::path out = dir.path() / "out";
  fs::create_directories(src);
  fs::create_directories(out);
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=24 -frames:v 3 -c:v prores_ks -profile:v 3 "
                                  "-pix_fmt yuv422p10le -colorspace bt709 -color_primaries bt709 -color_trc bt709 "
                                  "-color_range tv '" + (src / "P001.mov").string() + "'"));
  corvel::IStructure* structure = nullptr;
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
  ASSERT_EQ(clips.size(), 1u);
  corvel::IClip* clip = clips[0];

  corvel::TRANSCODE_PARAM job;
  job.video_format = corvel::FORMAT_TYPE_DPX;
  corvel::ParamDPX dpx;
  dpx.width = 320;
  dpx.height = 240;
  dpx.bit_depth = 16;
  job.video_param = dpx;
  job.audio_format = corvel::FORMAT_NONE;
  job.output_path = (out / "P_%07d.dpx").wstring();
  job.framing.scaling = corvel::SCALING_MODE_ENTIRE;
  job.framing.flip = 1;
  // A Rec.709 video clip: its gamut, curve and legal range in; the same
  // gamut and the Rec.709 curve out.
  job.color_param.input_color = 7;
  job.color_param.ict_color = 7;
  job.color_param.input_gamma = 10;
  job.color_param.input_range = 2;
  job.color_param.oct_lut_enable = true;
  job.color_param.oct_lut_name = L"REC709";
  testsupport::LogCapture log(2);
  corvel::ITranscoder* t = nullptr;
  ASSERT_EQ(host->CreateTranscoder(&t), rc::OK);
  testsupport::RecordingListener listener;
  corvel::CTranscodeResult result;
  ASSERT_EQ(t->Prepare(&clip, &job), rc::OK) << log.Text();
  t->SetStateListener(&listener);
  corvel::TRANSCODE_RANGE range{clip, 0, 2};
  corvel::TRANSCODE_OPTION option;
  ASSERT_EQ(t->Start(&range, &option, &result), rc::OK);
  ASSERT_TRUE(listener.WaitFinal(60s));
  const auto states = listener.StateEvents();
  host->DeleteTranscoder(t);
  ASSERT_EQ(states.back().state, 6u) << std::hex << states.back().code << "\n" << log.Text();
  for (int f = 0; f < 3; ++f) {
    const fs::path raw = dir.path() / ("frame" + std::to_string(f) + ".rgb48");
    ASSERT_TRUE(testsupport::Ffmpeg("-i '" + (out / ("P_000000" + std::to_string(f) + ".dpx")).string() +
                                    "' -pix_fmt rgb48le -f rawvideo '" + raw.string() + "'"));
    EXPECT_EQ(fs::file_size(raw), 320u * 240u * 6u);
  }
  host->DeleteStructure(structure);
}

}  // namespace
