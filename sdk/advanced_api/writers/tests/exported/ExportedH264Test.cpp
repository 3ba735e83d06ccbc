// The DPX sequence clip with its WAV exported as an H.264 MXF file (format
// id 7) through the engine's exported interface alone: ffprobe and ffmpeg
// accept the file and decode every frame.
#include "ExportedSequenceFixture.h"

namespace {

namespace fs = std::filesystem;
namespace rc = corvel::rc;

class ExportedH264 : public exportedtest::ExportedSequence {
 protected:
  corvel::TRANSCODE_PARAM H264Job() const {
    corvel::TRANSCODE_PARAM job = Job();
    job.video_format = corvel::FORMAT_TYPE_HELVO;
    // The clip runs at 24 frames a second: 2048x1080 is the size at that rate.
    job.video_param = corvel::ParamHelvo{0, 2048, 1080, false};
    job.audio_format = 0;
    job.audio_param = boost::any();
    job.output_path = (out / "B001.mxf").wstring();
    return job;
  }
};

TEST_F(ExportedH264, SequenceClipBecomesAnH264MxfThatFfmpegDecodes) {
  const Outcome o = Run(H264Job(), 0);
  ASSERT_EQ(o.state, 6u) << std::hex << o.code << "\n" << o.log;
  ASSERT_EQ(exportedtest::FilesIn(out), std::vector<std::string>{"B001.mxf"});
  const auto file = out / "B001.mxf";
  const auto tree = testsupport::Ffprobe(file, "-count_frames -show_streams -show_format");
  int audio = 0;
  bool video = false;
  for (const auto& [key, s] : tree.get_child("streams")) {
    const std::string type = s.get<std::string>("codec_type", "");
    if (type == "video") {
      video = true;
      EXPECT_EQ(s.get<std::string>("codec_name"), "h264");
      EXPECT_EQ(s.get<std::string>("profile"), "High 4:2:2 Intra");
      EXPECT_EQ(s.get<std::string>("pix_fmt"), "yuv422p10le");
      EXPECT_EQ(s.get<int>("width"), 2048);
      EXPECT_EQ(s.get<int>("height"), 1080);
      EXPECT_EQ(s.get<int>("nb_read_frames"), frames);
    } else if (type == "audio") {
      ++audio;
    }
  }
  EXPECT_TRUE(video);
  EXPECT_EQ(audio, 8);
  EXPECT_EQ(tree.get<std::string>("format.tags.timecode", ""), "01:00:00:00");
  const auto [status, md5] = testsupport::Run("ffmpeg -v error -i '" + file.string() + "' -map 0 -f framemd5 - 2>&1");
  EXPECT_EQ(status, 0) << md5;
  std::size_t pictures = 0;
  for (std::size_t at = 0; (at = md5.find("\n0,", at)) != std::string::npos; ++at) ++pictures;
  EXPECT_EQ(pictures, static_cast<std::size_t>(frames)) << md5;
}

// Our H.264 MXF scanned as a clip, read back and exported to 16-bit DPX,
// against a 16-bit DPX export of the same source: the same picture within
// the coding loss (4:2:2, 10 bits, intra at the format's rate).
TEST_F(ExportedH264, OurH264FileReadsBackAsTheSourcePicture) {
  corvel::TRANSCODE_PARAM toMxf = H264Job();
  toMxf.color_param.oct_lut_enable = false;
  ASSERT_EQ(Run(toMxf, 0).state, 6u);

  auto dpxJob = [](const fs::path& folder) {
    corvel::TRANSCODE_PARAM job = exportedtest::Dpx16Job(2048, 1080, folder / "F_%07d.dpx");
    job.color_param.oct_lut_enable = false;
    return job;
  };
  const fs::path direct = dir.path() / "direct";
  fs::create_directories(direct);
  ASSERT_EQ(Run(dpxJob(direct), 0).state, 6u);

  // The MXF file's folder as a structure of its own.
  corvel::IStructure* mxfStructure = nullptr;
  const std::vector<corvel::IClip*> clips = exportedtest::ScanFolder(host, out, &mxfStructure);
  ASSERT_EQ(clips.size(), 1u);
  corvel::IClip* const source = clip;
  clip = clips[0];
  const fs::path back = dir.path() / "back";
  fs::create_directories(back);
  const Outcome o = Run(dpxJob(back), 0);
  clip = source;
  host->DeleteStructure(mxfStructure);
  ASSERT_EQ(o.state, 6u) << std::hex << o.code << "\n" << o.log;

  const auto first = [](const fs::path& folder) {
    auto names = exportedtest::FilesIn(folder);
    return names.empty() ? folder : folder / names.front();
  };
  const std::string a = DecodeRgb48(first(direct));
  const std::string b = DecodeRgb48(first(back));
  ASSERT_EQ(a.size(), 2048u * 1080u * 6u);
  ASSERT_EQ(b.size(), a.size());
  double sum = 0;
  int worst = 0;
  int lowest = 65535;
  int highest = 0;
  for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
    const int x = static_cast<unsigned char>(a[i]) | static_cast<unsigned char>(a[i + 1]) << 8;
    const int y = static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8;
    sum += std::abs(x - y);
    // The 4:3 picture stands between black bars (columns 304-1743); at
    // their hard edges 4:2:2 chroma spreads over a few columns.
    const std::size_t column = (i / 6) % 2048;
    if (column >= 312 && column < 1736) worst = std::max(worst, std::abs(x - y));
    lowest = std::min(lowest, x);
    highest = std::max(highest, x);
  }
  const double mean = sum / static_cast<double>(a.size() / 2);
  EXPECT_GT(highest - lowest, 40000) << "the gradient spans most of the range";
  // Within the coding loss: under a 10-bit code value on average, a few
  // inside the picture.
  EXPECT_LT(mean, 128.0) << "worst " << worst;
  EXPECT_LT(worst, 1024) << "mean " << mean;
}

}  // namespace
