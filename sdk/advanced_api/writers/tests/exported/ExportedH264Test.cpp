// The DPX sequence clip with its WAV exported as an H.264 MXF file (format
// id 7) through the engine's exported interface alone: ffprobe and ffmpeg
// accept the file and decode every frame.
#include "ExportedSequenceFixture.h"

namespace {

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

}  // namespace
