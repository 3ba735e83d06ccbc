// The sound of a DPX sequence through the engine's exported interface alone:
// a 24-bit companion WAV in the extensible form (as ffmpeg writes it) is
// found by the scan with the channels, rate and depth ffprobe reads, and a
// DPX + Broadcast WAV export carries its samples (sox decodes both); a clip
// without sound and a Broadcast WAV output of some channels fail before any
// frame is written, with a log line that says why, while one that selects no
// channel exports the pictures alone.
#include "ExportedSequenceFixture.h"

namespace sequence_sound_test {

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using exportedtest::FilesIn;

constexpr int kFrames = 6;  // at 24 frames a second: 2000 samples a frame
constexpr const char* kCorners = "topleft=0.1,0.2,0.3:topright=0.9,0.5,0.1:bottomleft=0.2,0.8,0.6:bottomright=1,1,1";

// A 320x240 10-bit DPX job to out/B001_NNNNNNN.dpx with the first channel
// pair as Broadcast WAV.
corvel::TRANSCODE_PARAM DpxAndBwfJob(const fs::path& out) {
  corvel::TRANSCODE_PARAM job;
  job.video_format = corvel::FORMAT_TYPE_DPX;
  corvel::ParamDPX dpx;
  dpx.width = 320;
  dpx.height = 240;
  dpx.bit_depth = 10;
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

// sox's decode of the file's first `samples` sample frames as raw signed
// 24-bit words.
std::string SoxSamples(const fs::path& wav, const fs::path& raw, int samples) {
  const auto [status, text] = testsupport::Run("sox '" + wav.string() + "' -t s24 '" + raw.string() + "' trim 0 " +
                                               std::to_string(samples) + "s 2>&1");
  EXPECT_EQ(status, 0) << text;
  return testsupport::ReadFile(raw);
}

int Soxi(const std::string& flag, const fs::path& wav) {
  const auto [status, text] = testsupport::Run("soxi " + flag + " '" + wav.string() + "'");
  return status == 0 ? std::atoi(text.c_str()) : -1;
}

class SequenceSound : public ::testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_TOOL("oiiotool");
    QM_REQUIRE_TOOL("ffmpeg");
    QM_REQUIRE_TOOL("ffprobe");
    QM_REQUIRE_TOOL("sox");
    host = exportedtest::EngineHost();
    ASSERT_NE(host, nullptr);
    src = dir.path() / "src";
    out = dir.path() / "out";
    fs::create_directories(src);
    fs::create_directories(out);
    ASSERT_NO_FATAL_FAILURE(exportedtest::MakeDpxFrames(src, kFrames, kCorners, "24"));
  }
  void TearDown() override {
    if (structure != nullptr) host->DeleteStructure(structure);
  }
  corvel::IClip* Scan() {
    const std::vector<corvel::IClip*> clips = exportedtest::ScanFolder(host, src, &structure);
    return clips.size() == 1 ? clips[0] : nullptr;
  }

  testsupport::TempDir dir;
  fs::path src, out;
  corvel::ILocalHost* host = nullptr;
  corvel::IStructure* structure = nullptr;
};

TEST_F(SequenceSound, AnExtensible24BitWavIsScannedAndExported) {
  // Two different tones, half a second longer than the frames.
  const fs::path wav = src / "A001_01.wav";
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i 'aevalsrc=0.5*sin(1000*2*PI*t)|0.25*sin(300*2*PI*t):s=48000:d=0.75' "
                                  "-c:a pcm_s24le '" + wav.string() + "'"));
  const std::string head = testsupport::ReadFile(wav).substr(0, 22);
  ASSERT_EQ(head.size(), 22u);
  ASSERT_EQ(static_cast<std::uint8_t>(head[20]) | (static_cast<std::uint8_t>(head[21]) << 8), 0xFFFE)
      << "ffmpeg did not write the extensible form";

  corvel::IClip* clip = Scan();
  ASSERT_NE(clip, nullptr);
  corvel::IClipMeta* meta = nullptr;
  ASSERT_EQ(clip->GetClipMeta(&meta), rc::OK);
  corvel::AUDIO_FORMAT audio;
  ASSERT_EQ(meta->GetAudioFormat(&audio), rc::OK) << "the companion WAV was not found";
  const auto probe = testsupport::Ffprobe(wav, "-show_streams").get_child("streams").front().second;
  EXPECT_EQ(audio.channelCount, probe.get<int>("channels"));
  EXPECT_EQ(audio.samplingRate, probe.get<std::uint32_t>("sample_rate"));
  EXPECT_EQ(audio.bitsPerSample, probe.get<int>("bits_per_sample"));

  exportedtest::RunSettings how;
  const exportedtest::Outcome o = exportedtest::RunJob(host, clip, DpxAndBwfJob(out), kFrames - 1, how);
  ASSERT_EQ(o.state, 6u) << std::hex << o.code << "\n" << o.log;
  const fs::path bwf = out / "B001_01.wav";
  ASSERT_TRUE(fs::exists(bwf)) << testing::PrintToString(FilesIn(out));
  EXPECT_EQ(Soxi("-c", bwf), 2);
  EXPECT_EQ(Soxi("-r", bwf), 48000);
  EXPECT_EQ(Soxi("-b", bwf), 24);
  EXPECT_EQ(Soxi("-s", bwf), kFrames * 2000);
  const std::string written = SoxSamples(bwf, dir.path() / "written.s24", kFrames * 2000);
  const std::string source = SoxSamples(wav, dir.path() / "source.s24", kFrames * 2000);
  ASSERT_EQ(written.size(), static_cast<std::size_t>(kFrames * 2000 * 2 * 3));
  EXPECT_TRUE(written == source) << "the exported samples differ from the source's";
}

TEST_F(SequenceSound, ABroadcastWavOutputOfAClipWithoutSoundFailsBeforeAnyFrame) {
  corvel::IClip* clip = Scan();
  ASSERT_NE(clip, nullptr);
  corvel::IClipMeta* meta = nullptr;
  ASSERT_EQ(clip->GetClipMeta(&meta), rc::OK);
  corvel::AUDIO_FORMAT audio;
  ASSERT_NE(meta->GetAudioFormat(&audio), rc::OK);

  exportedtest::RunSettings how;
  const exportedtest::Outcome o = exportedtest::RunJob(host, clip, DpxAndBwfJob(out), kFrames - 1, how);
  EXPECT_EQ(o.state, 7u);
  EXPECT_EQ(o.code, rc::INVALID_ARG);
  EXPECT_NE(o.log.find("[ERROR] <CFormatBWF::Initialize> <The clip has no audio>"), std::string::npos) << o.log;
  EXPECT_EQ(FilesIn(out), std::vector<std::string>{});

  // The same job without sound, or with a Broadcast WAV output of no
  // channel, writes its frames and nothing else.
  corvel::TRANSCODE_PARAM silent = DpxAndBwfJob(out);
  silent.audio_format = corvel::FORMAT_NONE;
  corvel::TRANSCODE_PARAM noChannel = DpxAndBwfJob(out);
  noChannel.audio_param = corvel::ParamBWF{};
  ASSERT_EQ(boost::any_cast<corvel::ParamBWF>(noChannel.audio_param).channel_pairs, 0u);
  for (const corvel::TRANSCODE_PARAM* job : {&silent, &noChannel}) {
    SCOPED_TRACE(job == &silent ? "no audio output" : "no channel selected");
    for (const fs::path& f : fs::directory_iterator(out)) fs::remove(f);
    const exportedtest::Outcome done = exportedtest::RunJob(host, clip, *job, kFrames - 1, how);
    EXPECT_EQ(done.state, 6u) << std::hex << done.code << "\n" << done.log;
    const std::vector<std::string> files = FilesIn(out);
    EXPECT_EQ(files.size(), static_cast<std::size_t>(kFrames)) << testing::PrintToString(files);
    for (const std::string& name : files) EXPECT_EQ(fs::path(name).extension(), ".dpx") << name;
  }
}

}  // namespace sequence_sound_test
