// The synchronous recording-codec MXF writer, driven directly as a graph
// would: files checked with ffprobe and ffmpeg, and its failures.
#include "TestSupport.h"
#include "Tools.h"
#include "WriterTestSupport.h"
#include "writers/FormatHelvo.h"

#include <fendrel/ResultCodes.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using writertest::Job;

std::shared_ptr<CBufVideo> HelvoPicture(std::uint32_t width, std::uint32_t height, int frame) {
  VideoFrameFormat f;
  f.width = width;
  f.height = height;
  f.bits = 10;
  f.chromaLayout = 2;
  f.colorModel = 1;
  f.writerFlag = 1;
  auto buf = std::make_shared<CBufVideo>(f);
  for (std::uint32_t p = 0; p < 3; ++p) {
    auto* words = reinterpret_cast<std::uint16_t*>(buf->GetPlane(p));
    const std::size_t n = buf->GetPlaneSize(p) / 2;
    for (std::size_t i = 0; i < n; ++i) {
      words[i] = static_cast<std::uint16_t>(p == 0 ? 64 + (i + static_cast<std::size_t>(frame) * 40) % 800 : 512);
    }
  }
  return buf;
}

// Two 16-bit channels: channel c's sample s is 1000 * (c + 1) + s % 7.
std::shared_ptr<CBufAudio> Sound16(std::uint32_t samples) {
  auto buf = std::make_shared<CBufAudio>(2, AudioFrameFormat{1, 48000, 2, 16});
  EXPECT_TRUE(buf->SetSampleCount(samples));
  for (std::uint32_t c = 0; c < 2; ++c) {
    auto* s = reinterpret_cast<std::int16_t*>(buf->GetPlane(c));
    for (std::uint32_t i = 0; i < samples; ++i) s[i] = static_cast<std::int16_t>(1000 * (c + 1) + i % 7);
  }
  return buf;
}

void PrepareJob(Job& job, corvel::FRAMEMODE mode, std::uint32_t frames) {
  job.clip.frameMode = mode;
  job.clip.startFrame = 90000;
  job.clip.hasAudio = true;
  job.clip.audioFormat.channelCount = 2;
  job.clip.sourcePackageNameReadable = true;
  job.clip.sourcePackageName = L"ABCDEFG/";
  job.clip.fileName = L"C0007.MXF";
  job.property.frameCount = frames;
}

corvel::RESULT RunJob(tavrin::CFormatHelvo& writer, std::uint32_t width, std::uint32_t height, std::uint32_t frames,
                      std::uint32_t samples) {
  for (std::uint32_t f = 0; f < frames; ++f) {
    auto picture = HelvoPicture(width, height, static_cast<int>(f));
    auto sound = Sound16(samples);
    const corvel::RESULT r = writer.Process(f, {picture.get(), sound.get()});
    if (r != 0) return r;
  }
  return 0;
}

TEST(FormatHelvo, Writes1920x1080At25ThatFfmpegReads) {
  QM_REQUIRE_TOOL("ffprobe");
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir dir;
  const auto file = dir / "out.mxf";
  Job job;
  PrepareJob(job, corvel::FRAMEMODE_25, 3);
  tavrin::CFormatHelvo writer;
  const boost::any param = corvel::ParamHelvo{0, 1920, 1080, false};
  writertest::OpenAndInitialize(writer, param, file.wstring(), 0, job);
  EXPECT_EQ(writer.SourcePackageName().substr(0, 13), L"ABCDEFG/C0007");
  EXPECT_EQ(writer.SourcePackageName().size(), 40u);

  for (std::uint32_t f = 0; f < 3; ++f) {
    auto picture = HelvoPicture(1920, 1080, static_cast<int>(f));
    auto sound = Sound16(1920);
    ASSERT_EQ(writer.Process(f, {picture.get(), sound.get()}), 0) << "frame " << f;
    std::vector<std::wstring> unfinished;
    writer.GetUnfinishedOutput(&unfinished);
    EXPECT_EQ(unfinished.size(), f < 2 ? 1u : 0u) << "frame " << f;
  }

  const auto tree = testsupport::Ffprobe(file, "-count_frames -show_streams -show_format");
  int audio = 0;
  bool sawVideo = false;
  for (const auto& [key, s] : tree.get_child("streams")) {
    const std::string type = s.get<std::string>("codec_type", "");
    if (type == "video") {
      sawVideo = true;
      EXPECT_EQ(s.get<std::string>("codec_name"), "h264");
      EXPECT_EQ(s.get<std::string>("profile"), "High 4:2:2 Intra");
      EXPECT_EQ(s.get<std::string>("pix_fmt"), "yuv422p10le");
      EXPECT_EQ(s.get<int>("level"), 41);
      EXPECT_EQ(s.get<int>("width"), 1920);
      EXPECT_EQ(s.get<int>("nb_read_frames"), 3);
    } else if (type == "audio") {
      ++audio;
      EXPECT_EQ(s.get<std::string>("codec_name"), "pcm_s24le");
      EXPECT_EQ(s.get<int>("sample_rate"), 48000);
    }
  }
  EXPECT_TRUE(sawVideo);
  EXPECT_EQ(audio, 8);
  EXPECT_EQ(tree.get<std::string>("format.tags.timecode", ""), "01:00:00:00");

  // Channel 1's 16-bit samples come back as the same values in 24 bits.
  const auto raw = dir / "a1.raw";
  ASSERT_TRUE(testsupport::Ffmpeg("-i '" + file.string() + "' -map 0:a:1 -f s32le -c:a pcm_s32le '" + raw.string() + "'"));
  const std::string bytes = testsupport::ReadFile(raw);
  ASSERT_EQ(bytes.size(), 3u * 1920 * 4);
  for (std::uint32_t i = 0; i < 3 * 1920; i += 97) {
    const std::int32_t v = static_cast<std::int32_t>(writertest::LE32(bytes, 4 * i));
    ASSERT_EQ(v >> 16, static_cast<std::int32_t>(2000 + (i % 1920) % 7)) << "sample " << i;
  }
}

TEST(FormatHelvo, MissingFolderFailsFrame0BeforeTheEncoder) {
  testsupport::TempDir dir;
  const auto file = dir / "no such folder" / "out.mxf";
  Job job;
  PrepareJob(job, corvel::FRAMEMODE_25, 2);
  tavrin::CFormatHelvo writer;
  const boost::any param = corvel::ParamHelvo{0, 1920, 1080, false};
  writertest::OpenAndInitialize(writer, param, file.wstring(), 0, job);
  EXPECT_EQ(RunJob(writer, 1920, 1080, 2, 1920), corvel::rc::OUTPUT_OPEN);
  EXPECT_FALSE(std::filesystem::exists(file));
  std::vector<std::wstring> unfinished;
  writer.GetUnfinishedOutput(&unfinished);
  EXPECT_TRUE(unfinished.empty());
}

TEST(FormatHelvo, SizeOutsideTheTablesFailsFrame0) {
  testsupport::TempDir dir;
  Job job;
  PrepareJob(job, corvel::FRAMEMODE_25, 2);
  tavrin::CFormatHelvo writer;
  const boost::any param = corvel::ParamHelvo{0, 1280, 720, false};
  writertest::OpenAndInitialize(writer, param, (dir / "out.mxf").wstring(), 0, job);
  EXPECT_EQ(RunJob(writer, 1280, 720, 2, 1920), corvel::rc::WRITE_FAILED);
}

TEST(FormatHelvo, WrongBufferKindsFail) {
  testsupport::TempDir dir;
  Job job;
  PrepareJob(job, corvel::FRAMEMODE_25, 2);
  tavrin::CFormatHelvo writer;
  const boost::any param = corvel::ParamHelvo{0, 1920, 1080, false};
  writertest::OpenAndInitialize(writer, param, (dir / "out.mxf").wstring(), 0, job);
  writertest::PlainBuffer plain;
  auto sound = Sound16(1920);
  EXPECT_EQ(writer.Process(0, {&plain, sound.get()}), corvel::rc::FAIL);
  auto picture = HelvoPicture(1920, 1080, 0);
  EXPECT_EQ(writer.Process(0, {picture.get(), picture.get()}), corvel::rc::FAIL);
  EXPECT_EQ(writer.Process(0, {picture.get()}), corvel::rc::FAIL);
  EXPECT_TRUE(writertest::Listing(dir.path()).empty());
}

TEST(FormatHelvo, OpenWithAnotherParameterKeeps4096x2160) {
  tavrin::CFormatHelvo writer;
  const boost::any other = 42;
  WRITER_TARGET t{L"/tmp/x.mxf", 0};
  ASSERT_EQ(writer.Open(&other, &t), 0);
  VideoFrameFormat f;
  ASSERT_EQ(writer.GetVideoFormat(&f), 0);
  EXPECT_EQ(f.width, 4096u);
  EXPECT_EQ(f.height, 2160u);
  EXPECT_EQ(f.bits, 10u);
  EXPECT_EQ(f.chromaLayout, 2u);
  EXPECT_EQ(f.colorModel, 1u);
  EXPECT_EQ(f.writerFlag, 1u);
  EXPECT_EQ(writer.GetKind(), 3u);
  EXPECT_TRUE(writer.IsOutputFile(L"x.mxf"));
  std::wstring base;
  ASSERT_EQ(writer.GetBaseName(&base), 0);
  EXPECT_EQ(base, L"x");
}

}  // namespace
