// Recording-codec MXF exports (format id 8, the parallel writer) through the
// engine's exported interface alone (libFendrel.so, corvel::ParamHelvo):
// DPX sequences with and without companion WAV files, a camera RAW clip at
// 23.98 and an ffmpeg-made H.264 MXF clip with 16-bit sound. ffprobe,
// ffmpeg's framemd5 and mediainfo check the files; our own scan lists each
// as a recording-codec clip with its acquisition metadata.
#include <fendrel/DisplayMetaList.h>

#include "ExportedSequenceFixture.h"

#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace helvo_export {

namespace fs = std::filesystem;
namespace rc = corvel::rc;
using namespace std::chrono_literals;

// Bytes of one coded picture of the formats exported below.
constexpr std::size_t kBudget1080p25 = 559104;
constexpr std::size_t kBudget2160Class480 = 1999872;
constexpr std::size_t kBudget4096Class300 = 1250304;

using exportedtest::EngineHost;
using exportedtest::Outcome;

// A scanned folder: its structure (deleted with the object) and clips.
class Scanned {
 public:
  explicit Scanned(const fs::path& folder) : clips_(exportedtest::ScanFolder(EngineHost(), folder, &structure_)) {}
  ~Scanned() {
    if (structure_ != nullptr) EngineHost()->DeleteStructure(structure_);
  }
  Scanned(const Scanned&) = delete;
  Scanned& operator=(const Scanned&) = delete;

  const std::vector<corvel::IClip*>& Clips() const { return clips_; }

 private:
  corvel::IStructure* structure_ = nullptr;
  std::vector<corvel::IClip*> clips_;
};

// Runs frames [0, last] of the clip through a transcoder to the job's end;
// with cancelAfter > 0 the job is cancelled once that many frames are done.
Outcome Export(corvel::IClip* clip, const corvel::TRANSCODE_PARAM& job, std::uint64_t last, std::size_t cancelAfter = 0) {
  exportedtest::RunSettings how;
  how.cancel = cancelAfter > 0;
  how.cancelAfter = cancelAfter;
  how.progressWait = 120s;
  how.finalWait = 300s;
  return exportedtest::RunJob(EngineHost(), clip, job, last, how);
}

// A recording-codec job to the file; output colour Rec.2020 (index 4).
corvel::TRANSCODE_PARAM HelvoJob(const fs::path& file, std::uint32_t codecClass, std::uint16_t width,
                                 std::uint16_t height) {
  corvel::TRANSCODE_PARAM job;
  job.video_format = corvel::FORMAT_TYPE_TAVRINHELVO;
  corvel::ParamHelvo helvo;
  helvo.class_ = codecClass;
  helvo.width = width;
  helvo.height = height;
  job.video_param = helvo;
  job.audio_format = corvel::FORMAT_NONE;
  job.output_path = file.wstring();
  job.framing.scaling = corvel::SCALING_MODE_ENTIRE;
  job.framing.flip = 1;
  job.color_param.ict_color = 8;
  return job;
}

// A DPX sequence A001_0001.dpx ... at the rate, starting at 01:00:00:00,
// with one companion WAV file per entry of `wavChannels` (16-bit, each
// channel a constant level: channel n of the clip holds 1000 * n).
void MakeSequence(const fs::path& folder, int frames, const std::string& rate, const std::vector<int>& wavChannels) {
  fs::create_directories(folder);
  ASSERT_NO_FATAL_FAILURE(exportedtest::MakeDpxFrames(
      folder, frames, "topleft=0.1,0.2,0.3:topright=0.9,0.5,0.1:bottomleft=0.2,0.8,0.6:bottomright=1,1,1", rate));
  int channel = 1;
  for (std::size_t w = 0; w < wavChannels.size(); ++w) {
    std::string levels;
    for (int c = 0; c < wavChannels[w]; ++c, ++channel) {
      if (c > 0) levels += "|";
      levels += std::to_string(1000 * channel) + "/32768";
    }
    char name[32];
    std::snprintf(name, sizeof name, "A001_%02zu.wav", w + 1);
    ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i 'aevalsrc=" + levels + ":s=48000:d=" + std::to_string(frames + 1) +
                                    "' -c:a pcm_s16le '" + (folder / name).string() + "'"));
  }
}

// ffprobe's answer for the file.
boost::property_tree::ptree Probe(const fs::path& file) {
  return testsupport::Ffprobe(file, "-show_streams -show_format");
}

// Every packet size of the picture stream.
std::vector<std::size_t> PictureSizes(const fs::path& file) {
  const auto [status, text] = testsupport::Run("ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 '" +
                                               file.string() + "'");
  EXPECT_EQ(status, 0);
  std::vector<std::size_t> sizes;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) sizes.push_back(std::stoul(line));
  return sizes;
}

// Decoded frames per stream from ffmpeg's framemd5 (every frame decoded).
std::map<int, int> DecodedFrames(const fs::path& file) {
  const auto [status, text] =
      testsupport::Run("ffmpeg -hide_banner -loglevel error -nostdin -i '" + file.string() + "' -map 0:v -map 0:a -f framemd5 - 2>&1");
  EXPECT_EQ(status, 0) << text;
  std::map<int, int> frames;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') ++frames[std::atoi(line.c_str())];
  return frames;
}

// One sound stream decoded as signed 32-bit samples.
std::vector<std::int32_t> Samples(const fs::path& file, const std::string& stream) {
  const auto [status, bytes] = testsupport::Run("ffmpeg -hide_banner -loglevel error -nostdin -i '" + file.string() +
                                                "' -map 0:" + stream + " -f s32le -");
  EXPECT_EQ(status, 0);
  std::vector<std::int32_t> samples(bytes.size() / 4);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

std::string MediaInfo(const fs::path& file) {
  const auto [status, text] = testsupport::Run("mediainfo '" + file.string() + "'");
  EXPECT_EQ(status, 0) << text;
  return text;
}

// Where the file's parts start: its first essence element, its first index
// table segment and the NRT XML text (npos when absent).
struct Layout {
  std::size_t essence = std::string::npos;
  std::size_t index = std::string::npos;
  std::size_t xml = std::string::npos;
  std::string xmlText;
};

Layout LayoutOf(const fs::path& file) {
  const std::string bytes = testsupport::ReadFile(file);
  Layout l;
  const std::string essenceKey("\x06\x0E\x2B\x34\x01\x02\x01", 7);
  for (std::size_t at = bytes.find(essenceKey); at != std::string::npos; at = bytes.find(essenceKey, at + 1)) {
    if (bytes.compare(at + 8, 4, "\x0D\x01\x03\x01") == 0) {
      l.essence = at;
      break;
    }
  }
  l.index = bytes.find(std::string("\x06\x0E\x2B\x34\x02\x53\x01\x01\x0D\x01\x02\x01\x01\x10\x01\x00", 16));
  l.xml = bytes.find("<?xml");
  const std::string end = "</NonRealTimeMeta>";
  const std::size_t close = l.xml == std::string::npos ? std::string::npos : bytes.find(end, l.xml);
  if (close != std::string::npos) l.xmlText = bytes.substr(l.xml, close + end.size() - l.xml);
  return l;
}

struct PictureCase {
  int level;
  int width, height;
  const char* rate;      // ffprobe's r_frame_rate
  const char* timecode;  // the file's start timecode
  std::size_t budget;
  const char* formatFps;  // our scan's frame rate text
};

// What every exported file must show: h264 High 4:2:2 Intra at the level,
// yuv422p10le, Rec.2020 tags, eight 24-bit 48 kHz sound streams of the
// picture's duration, the timecode, every frame decoded and within budget,
// OP-1a closed and complete; our scan lists it as a recording-codec clip.
void CheckFile(const fs::path& file, const PictureCase& c, int frames) {
  const auto tree = Probe(file);
  int sound = 0;
  for (const auto& [key, s] : tree.get_child("streams")) {
    if (s.get<std::string>("codec_type") == "video") {
      EXPECT_EQ(s.get<std::string>("codec_name"), "h264");
      EXPECT_EQ(s.get<std::string>("profile"), "High 4:2:2 Intra");
      EXPECT_EQ(s.get<std::string>("pix_fmt"), "yuv422p10le");
      EXPECT_EQ(s.get<int>("level"), c.level);
      EXPECT_EQ(s.get<int>("width"), c.width);
      EXPECT_EQ(s.get<int>("height"), c.height);
      EXPECT_EQ(s.get<std::string>("r_frame_rate"), c.rate);
      EXPECT_EQ(s.get<std::string>("color_primaries", ""), "bt2020");
      EXPECT_EQ(s.get<std::string>("color_transfer", ""), "bt2020-10");
      EXPECT_EQ(s.get<std::string>("color_space", ""), "bt2020nc");
    } else if (s.get<std::string>("codec_type") == "audio") {
      ++sound;
      EXPECT_EQ(s.get<std::string>("codec_name"), "pcm_s24le");
      EXPECT_EQ(s.get<int>("sample_rate"), 48000);
      EXPECT_EQ(s.get<int>("channels"), 1);
    }
  }
  EXPECT_EQ(sound, 8);
  EXPECT_EQ(tree.get<std::string>("format.tags.timecode", ""), c.timecode);
  const double rate = c.rate == std::string("25/1") ? 25.0 : c.rate == std::string("60000/1001") ? 60000.0 / 1001 : 24000.0 / 1001;
  EXPECT_NEAR(tree.get<double>("format.duration"), frames / rate, 0.5 / rate);

  const auto decoded = DecodedFrames(file);
  ASSERT_EQ(decoded.size(), 9u) << "picture and eight sound streams";
  EXPECT_EQ(decoded.at(0), frames) << "every picture decodes";
  const auto sizes = PictureSizes(file);
  EXPECT_EQ(sizes.size(), static_cast<std::size_t>(frames));
  for (const std::size_t size : sizes) EXPECT_LE(size, c.budget);

  const std::string info = MediaInfo(file);
  EXPECT_NE(info.find("OP-1a"), std::string::npos) << info;
  EXPECT_NE(info.find("Closed / Complete"), std::string::npos) << info;
  EXPECT_NE(info.find("High 4:2:2 Intra@L" + std::to_string(c.level / 10) + "." + std::to_string(c.level % 10)),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("BT.2020"), std::string::npos) << info;

  // Our scan: one recording-codec clip carrying acquisition metadata.
  testsupport::LogCapture log(2);
  Scanned scanned(file.parent_path());
  ASSERT_EQ(scanned.Clips().size(), 1u) << log.Text();
  corvel::IClipMeta* meta = nullptr;
  ASSERT_EQ(scanned.Clips()[0]->GetClipMeta(&meta), rc::OK);
  std::uint32_t codec = 0;
  ASSERT_EQ(meta->GetVideoCodec(&codec), rc::OK);
  EXPECT_EQ(codec, 10u);
  corvel::VIDEO_FORMAT v;
  ASSERT_EQ(meta->GetVideoFormat(&v), rc::OK);
  EXPECT_EQ(static_cast<int>(v.width), c.width);
  std::int32_t channels = 0;
  ASSERT_EQ(meta->GetNumOfAudioChannel(&channels), rc::OK);
  EXPECT_EQ(channels, 8);
  DisplayMetaList rows;
  ASSERT_EQ(meta->GetDisplayMeta(0, &rows), rc::OK);
  auto row = [&rows](const wchar_t* caption) {
    const std::wstring* value = rows.Find(caption);
    return value == nullptr ? std::string("(none)") : std::string(value->begin(), value->end());
  };
  EXPECT_EQ(row(L"Video Codec").rfind("Helvo Intra", 0), 0u) << row(L"Video Codec");
  EXPECT_EQ(row(L"Number of Audio Channels"), "8");
  EXPECT_EQ(row(L"Audio Bit Depth"), "24");
  EXPECT_EQ(row(L"Format FPS"), c.formatFps);
  // The acquisition sets of the frames: the output colour's labels.
  EXPECT_EQ(row(L"Capture Gamma Equation"), "rec2020");
  EXPECT_EQ(row(L"Color Primaries"), "rec2020");
}

class ExportedHelvo : public ::testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_TOOL("oiiotool");
    QM_REQUIRE_TOOL("ffmpeg");
    QM_REQUIRE_TOOL("ffprobe");
    QM_REQUIRE_TOOL("mediainfo");
    QM_REQUIRE_TOOL("xmllint");
    ASSERT_NE(EngineHost(), nullptr);
    src = dir.path() / "src";
    out = dir.path() / "out";
    fs::create_directories(out);
  }

  testsupport::TempDir dir;
  fs::path src, out;
};

// 1920x1080 25p from a DPX sequence with one stereo WAV: channels 1 and 2
// keep their samples (16-bit widened to 24), channels 3-8 are silence of the
// same length.
TEST_F(ExportedHelvo, DpxSequenceWithTwoWavChannelsAt1080p25) {
  constexpr int kFrames = 3;
  MakeSequence(src, kFrames, "25", {2});
  Scanned clip(src);
  ASSERT_EQ(clip.Clips().size(), 1u);
  const fs::path file = out / "B001.mxf";
  const Outcome o = Export(clip.Clips()[0], HelvoJob(file, corvel::HELVO_CLASS300, 1920, 1080), kFrames - 1);
  ASSERT_EQ(o.state, 6u) << std::hex << o.code << "\n" << o.log;
  CheckFile(file, {41, 1920, 1080, "25/1", "01:00:00:00", kBudget1080p25, "25p"}, kFrames);
  // The NRT XML poked into the header partition, ahead of the essence.
  const Layout layout = LayoutOf(file);
  ASSERT_NE(layout.essence, std::string::npos);
  EXPECT_LT(layout.xml, layout.essence);
  ASSERT_FALSE(layout.xmlText.empty());
  testsupport::WriteFile(dir.path() / "nrt.xml", layout.xmlText);
  EXPECT_EQ(testsupport::XmllintErrors(dir.path() / "nrt.xml"), "");

  for (int c = 1; c <= 8; ++c) {
    SCOPED_TRACE(c);
    const auto samples = Samples(file, "a:" + std::to_string(c - 1));
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(kFrames * 1920));
    // 1000 * c as 16-bit, decoded to 32 bits: shifted up by 16.
    const std::int32_t expected = c <= 2 ? (1000 * c) << 16 : 0;
    EXPECT_EQ(std::count(samples.begin(), samples.end(), expected), static_cast<long>(samples.size()));
  }
}

// 3840x2160 59.94 (class 480) from a DPX sequence without sound: eight
// silent channels of the cadence's samples.
TEST_F(ExportedHelvo, DpxSequenceWithoutSoundAt2160p5994) {
  constexpr int kFrames = 2;
  MakeSequence(src, kFrames, "59.94", {});
  Scanned clip(src);
  ASSERT_EQ(clip.Clips().size(), 1u);
  const fs::path file = out / "B002.mxf";
  const Outcome o = Export(clip.Clips()[0], HelvoJob(file, corvel::HELVO_CLASS480, 3840, 2160), kFrames - 1);
  ASSERT_EQ(o.state, 6u) << std::hex << o.code << "\n" << o.log;
  CheckFile(file, {52, 3840, 2160, "60000/1001", "01:00:00:00", kBudget2160Class480, "59.94p"}, kFrames);
  // The NRT XML in the header metadata and the index ahead of the essence.
  const Layout layout = LayoutOf(file);
  ASSERT_NE(layout.essence, std::string::npos);
  EXPECT_LT(layout.index, layout.essence);
  EXPECT_LT(layout.xml, layout.essence);
  ASSERT_FALSE(layout.xmlText.empty());
  testsupport::WriteFile(dir.path() / "nrt.xml", layout.xmlText);
  EXPECT_EQ(testsupport::XmllintErrors(dir.path() / "nrt.xml"), "");
  const auto samples = Samples(file, "a:7");
  EXPECT_EQ(samples.size(), 800u + 801u) << "the 59.94 cadence: floor((f + 1) 1001 48 / 60) - floor(f 1001 48 / 60)";
  EXPECT_EQ(std::count(samples.begin(), samples.end(), 0), static_cast<long>(samples.size()));
}

// A clip with sixteen sound channels writes the first eight.
TEST_F(ExportedHelvo, SixteenChannelsWriteTheFirstEight) {
  constexpr int kFrames = 2;
  MakeSequence(src, kFrames, "25", {2, 2, 2, 2, 2, 2, 2, 2});
  Scanned clip(src);
  ASSERT_EQ(clip.Clips().size(), 1u);
  const fs::path file = out / "B003.mxf";
  const Outcome o = Export(clip.Clips()[0], HelvoJob(file, corvel::HELVO_CLASS300, 1920, 1080), kFrames - 1);
  ASSERT_EQ(o.state, 6u) << std::hex << o.code << "\n" << o.log;
  const auto tree = Probe(file);
  int sound = 0;
  for (const auto& [key, s] : tree.get_child("streams")) sound += s.get<std::string>("codec_type") == "audio";
  EXPECT_EQ(sound, 8);
  for (int c = 1; c <= 8; ++c) {
    SCOPED_TRACE(c);
    const auto samples = Samples(file, "a:" + std::to_string(c - 1));
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.front(), (1000 * c) << 16);
    EXPECT_EQ(samples.back(), (1000 * c) << 16);
  }
}

// 4096x2160 23.98 from a camera RAW clip of our coding.
TEST_F(ExportedHelvo, RawClipAt4096x2160Rate2398) {
  constexpr int kFrames = 2;
  const std::string make = std::string("'") + RAW_CLIP_2398_FIXTURE + "' '" + src.string() + "' " + std::to_string(kFrames);
  ASSERT_EQ(std::system(make.c_str()), 0);
  Scanned clip(src);
  ASSERT_EQ(clip.Clips().size(), 1u);
  const fs::path file = out / "C001.mxf";
  const Outcome o = Export(clip.Clips()[0], HelvoJob(file, corvel::HELVO_CLASS300, 4096, 2160), kFrames - 1);
  ASSERT_EQ(o.state, 6u) << std::hex << o.code << "\n" << o.log;
  CheckFile(file, {51, 4096, 2160, "24000/1001", "01:00:00:00", kBudget4096Class300, "23.98p"}, kFrames);
}

// An ffmpeg-made H.264 MXF clip with 16-bit sound, exported again: the
// samples stay what they were (widened, not reinterpreted as 24-bit).
TEST_F(ExportedHelvo, SixteenBitSoundOfAnFfmpegMxfKeepsItsSamples) {
  fs::create_directories(src);
  const fs::path source = src / "D001.mxf";
  ASSERT_TRUE(testsupport::Ffmpeg(
      "-f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i 'sine=frequency=440:sample_rate=48000' "
      "-f lavfi -i 'sine=frequency=1000:sample_rate=48000' -filter_complex '[1:a][2:a]join=inputs=2:channel_layout=stereo[a]' "
      "-map 0:v -map '[a]' -t 0.12 -c:v libx264 -profile:v high422 -pix_fmt yuv422p10le "
      "-x264-params keyint=1 -c:a pcm_s16le -timecode 10:00:00:00 -f mxf '" + source.string() + "'"));
  Scanned clip(src);
  ASSERT_EQ(clip.Clips().size(), 1u);
  const fs::path file = out / "D002.mxf";
  const Outcome o = Export(clip.Clips()[0], HelvoJob(file, corvel::HELVO_CLASS300, 1920, 1080), 2);
  ASSERT_EQ(o.state, 6u) << std::hex << o.code << "\n" << o.log;
  // The source's one stereo stream, decoded interleaved; ours has a
  // stream per channel.
  const auto before = Samples(source, "a:0");
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const auto after = Samples(file, "a:" + std::to_string(c));
    ASSERT_EQ(after.size(), 3u * 1920u);
    ASSERT_GE(before.size(), 2 * after.size());
    std::size_t differing = 0;
    std::int32_t loudest = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
      differing += after[i] != before[2 * i + static_cast<std::size_t>(c)];
      loudest = std::max(loudest, after[i]);
    }
    EXPECT_EQ(differing, 0u) << "the 16-bit samples, each shifted up by 16";
    EXPECT_GT(loudest, 1 << 26) << "a tone, not silence";
  }
}

// A job cancelled halfway reports its unfinished file by name and leaves it.
TEST_F(ExportedHelvo, ACancelledJobNamesItsUnfinishedFile) {
  constexpr int kFrames = 96;  // still running when the cancel comes
  MakeSequence(src, kFrames, "25", {2});
  Scanned clip(src);
  ASSERT_EQ(clip.Clips().size(), 1u);
  const fs::path file = out / "E001.mxf";
  const Outcome o = Export(clip.Clips()[0], HelvoJob(file, corvel::HELVO_CLASS300, 1920, 1080), kFrames - 1, 4);
  ASSERT_EQ(o.state, 5u) << std::hex << o.code << "\n" << o.log;
  EXPECT_NE(o.text.find(file.filename().wstring()), std::wstring::npos) << std::string(o.text.begin(), o.text.end());
  EXPECT_TRUE(fs::exists(file));
}

}  // namespace helvo_export

namespace helvo_export {

// A picture size outside the recording formats and a missing output folder
// end the job at frame 0, without hanging and without a file.
TEST_F(ExportedHelvo, FailuresAtTheFirstFrameEndTheJob) {
  MakeSequence(src, 3, "25", {2});
  Scanned clip(src);
  ASSERT_EQ(clip.Clips().size(), 1u);
  struct Case {
    const char* what;
    fs::path file;
    std::uint16_t width, height;
  };
  for (const Case& c : {Case{"1280x720", out / "F001.mxf", 1280, 720},
                        Case{"no folder", out / "missing" / "F002.mxf", 1920, 1080}}) {
    SCOPED_TRACE(c.what);
    const Outcome o = Export(clip.Clips()[0], HelvoJob(c.file, corvel::HELVO_CLASS300, c.width, c.height), 2);
    EXPECT_EQ(o.state, 7u) << std::hex << o.code << "\n" << o.log;
    // The writer node reports its writer's failure as its own.
    EXPECT_EQ(o.code, static_cast<corvel::RESULT>(0x80000001)) << std::hex << o.code;
    EXPECT_NE(o.log.find("<CNodeVideoAudioWriter::Process> <Failed to write file>"), std::string::npos) << o.log;
    EXPECT_FALSE(fs::exists(c.file));
  }
}

}  // namespace helvo_export

namespace helvo_export {

// Frames go through the graph's frame workers and the encoder's own thread:
// every edit unit still holds one frame's picture with that frame's sound.
// Frame n is a flat grey brighter than frame n - 1; its sound holds 256 n.
TEST_F(ExportedHelvo, EachPictureSitsWithItsOwnSound) {
  constexpr int kFrames = 8;
  fs::create_directories(src);
  for (int i = 0; i < kFrames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "A001_%04d.dpx", i + 1);
    const std::string level = std::to_string(0.1 + 0.1 * i);
    const auto [status, text] = testsupport::Run(
        "oiiotool --pattern constant:color=" + level + "," + level + "," + level +
        " 320x240 3 -d uint16 --attrib:type=timecode smpte:TimeCode 01:00:00:00 --attrib:type=float dpx:FrameRate 25 "
        "-o '" + (src / name).string() + "'");
    ASSERT_EQ(status, 0) << text;
  }
  ASSERT_TRUE(testsupport::Ffmpeg("-f lavfi -i 'aevalsrc=floor(t*25)*256/32768|0:s=48000:d=" + std::to_string(kFrames + 1) +
                                  "' -c:a pcm_s16le '" + (src / "A001_01.wav").string() + "'"));
  Scanned clip(src);
  ASSERT_EQ(clip.Clips().size(), 1u);
  const fs::path file = out / "G001.mxf";
  const Outcome o = Export(clip.Clips()[0], HelvoJob(file, corvel::HELVO_CLASS300, 1920, 1080), kFrames - 1);
  ASSERT_EQ(o.state, 6u) << std::hex << o.code << "\n" << o.log;

  const auto [status, grey] = testsupport::Run("ffmpeg -hide_banner -loglevel error -nostdin -i '" + file.string() +
                                               "' -map 0:v -vf scale=16:16,format=gray -f rawvideo -");
  ASSERT_EQ(status, 0);
  ASSERT_EQ(grey.size(), static_cast<std::size_t>(kFrames) * 256);
  const auto sound = Samples(file, "a:0");
  ASSERT_EQ(sound.size(), static_cast<std::size_t>(kFrames) * 1920);
  double previous = -1;
  for (int n = 0; n < kFrames; ++n) {
    SCOPED_TRACE(n);
    double sum = 0;
    for (int i = 0; i < 256; ++i) sum += static_cast<unsigned char>(grey[static_cast<std::size_t>(n) * 256 + i]);
    EXPECT_GT(sum / 256, previous + 5) << "pictures in frame order";
    previous = sum / 256;
    EXPECT_EQ(sound[static_cast<std::size_t>(n) * 1920 + 960], (256 * n) << 16) << "frame n's sound";
  }
}

}  // namespace helvo_export
