// The synchronous recording-codec MXF writer, driven directly as a graph
// would: files checked with ffprobe and ffmpeg, and its failures.
#include "TestSupport.h"
#include "Tools.h"
#include "WriterTestSupport.h"
#include "metadata/WriterTables.h"
#include "mxf/MxfMeta.h"
#include "writers/FormatHelvo.h"

#include <fendrel/ResultCodes.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using writertest::Job;

// Makes a picture whose first plane is a ramp between 64 and 863, moved by 40 for each frame:
// sample 0 is 64 in frame 0 and 104 in frame 1. The other two planes hold 512, the middle of the
// 10-bit range.
std::shared_ptr<CBufVideo> HelvoPicture(std::uint32_t width, std::uint32_t height, int frame) {
  auto buf = writertest::Picture422(width, height, 10);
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
    // Channel 0 runs from 1000 to 1006 and channel 1 from 2000 to 2006, so a sample read back
    // tells its channel. The pattern starts again with each buffer.
    for (std::uint32_t i = 0; i < samples; ++i) s[i] = static_cast<std::int16_t>(1000 * (c + 1) + i % 7);
  }
  return buf;
}

// Fills the clip and the job that the tests share. Tests change single fields after this call and
// before OpenAndInitialize.
void PrepareJob(Job& job, corvel::FRAMEMODE mode, std::uint32_t frames) {
  job.clip.frameMode = mode;
  // At 25 frames per second, 90000 / 25 = 3600 seconds, which is the start timecode 01:00:00:00
  // that the tests expect.
  job.clip.startFrame = 90000;
  job.clip.hasAudio = true;
  job.clip.audioFormat.channelCount = 2;
  job.clip.sourcePackageNameReadable = true;
  job.clip.sourcePackageName = L"ABCDEFG/";
  job.clip.fileName = L"C0007.MXF";
  job.property.frameCount = frames;
}

// Sends the frames in order from 0 and stops at the first failure, returning its code. A result of
// 0 therefore means that every frame was accepted, and a failure code belongs to the earliest
// failing frame.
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
  job.clip.hasVideoFormat = false;  // an unreadable video format still starts the job
  tavrin::CFormatHelvo writer;
  const boost::any param = corvel::ParamHelvo{0, 1920, 1080, false};
  writertest::OpenAndInitialize(writer, param, file.wstring(), 0, job);
  // The name joins the source package name, 8 characters with its slash, and the clip's file name
  // without its extension, 5 characters: 13 in all. The next check fixes the full length at 40.
  EXPECT_EQ(writer.SourcePackageName().substr(0, 13), L"ABCDEFG/C0007");
  EXPECT_EQ(writer.SourcePackageName().size(), 40u);

  for (std::uint32_t f = 0; f < 3; ++f) {
    auto picture = HelvoPicture(1920, 1080, static_cast<int>(f));
    auto sound = Sound16(1920);
    ASSERT_EQ(writer.Process(f, {picture.get(), sound.get()}), 0) << "frame " << f;
    std::vector<std::wstring> unfinished;
    writer.GetUnfinishedOutput(&unfinished);
    // The file counts as unfinished from the first frame on and leaves the list only when frame 2,
    // the last of three, has been written.
    EXPECT_EQ(unfinished.size(), f < 2 ? 1u : 0u) << "frame " << f;
  }

  const auto tree = testsupport::Ffprobe(file, "-count_frames -show_streams -show_format");
  int audio = 0;
  bool sawVideo = false;
  // The streams are told apart by type and not by position, so their order in the file does not
  // matter.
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
  // The source has two channels, yet the file carries eight audio streams.
  EXPECT_EQ(audio, 8);
  EXPECT_EQ(tree.get<std::string>("format.tags.timecode", ""), "01:00:00:00");

  // Channel 1's 16-bit samples come back as the same values in 24 bits.
  const auto raw = dir / "a1.raw";
  // The second audio stream is channel 1, as stream numbers start at 0. It is widened to 32 bits
  // so that each sample can be read as one whole word.
  ASSERT_TRUE(testsupport::Ffmpeg("-i '" + file.string() + "' -map 0:a:1 -f s32le -c:a pcm_s32le '" + raw.string() + "'"));
  const std::string bytes = testsupport::ReadFile(raw);
  // Three frames of 1920 samples at 4 bytes each make 23040 bytes, so no sound is lost or added.
  ASSERT_EQ(bytes.size(), 3u * 1920 * 4);
  // A step of 97 leaves 6 when divided by 7, so the samples looked at pass through all seven
  // values of the pattern.
  for (std::uint32_t i = 0; i < 3 * 1920; i += 97) {
    const std::int32_t v = static_cast<std::int32_t>(writertest::LE32(bytes, 4 * i));
    // A 16-bit value sits in the upper part of the 24-bit sample, and that in the upper part of
    // the 32-bit word. A shift by 16 brings back 2000 to 2006. The index is taken modulo 1920
    // because Sound16 starts afresh for each frame.
    ASSERT_EQ(v >> 16, static_cast<std::int32_t>(2000 + (i % 1920) % 7)) << "sample " << i;
  }
}

TEST(FormatHelvo, MissingFolderFailsFrame0BeforeTheEncoder) {
  testsupport::TempDir dir;
  // Only the temporary folder exists; the folder below it is never made, so the output cannot be
  // opened there.
  const auto file = dir / "no such folder" / "out.mxf";
  Job job;
  PrepareJob(job, corvel::FRAMEMODE_25, 2);
  tavrin::CFormatHelvo writer;
  const boost::any param = corvel::ParamHelvo{0, 1920, 1080, false};
  writertest::OpenAndInitialize(writer, param, file.wstring(), 0, job);
  EXPECT_EQ(RunJob(writer, 1920, 1080, 2, 1920), corvel::rc::OUTPUT_OPEN);
  writertest::ExpectNoFileLeft(writer, file);
}

TEST(FormatHelvo, SizeOutsideTheTablesFailsFrame0) {
  testsupport::TempDir dir;
  Job job;
  PrepareJob(job, corvel::FRAMEMODE_25, 2);
  tavrin::CFormatHelvo writer;
  // The parameter and the pictures agree on 1280x720, so the failure comes from the size itself
  // and not from a mismatch between the two.
  const boost::any param = corvel::ParamHelvo{0, 1280, 720, false};
  writertest::OpenAndInitialize(writer, param, (dir / "out.mxf").wstring(), 0, job);
  EXPECT_EQ(RunJob(writer, 1280, 720, 2, 1920), corvel::rc::WRITE_FAILED);
}

// Tries three bad inputs on the same writer: a foreign buffer in the picture's place, a picture in
// the sound's place, and no sound at all. Each must fail with the same code.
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
  // The refused calls must not have created the output file either.
  EXPECT_TRUE(writertest::Listing(dir.path()).empty());
}

TEST(FormatHelvo, OpenWithAnotherParameterKeeps4096x2160) {
  tavrin::CFormatHelvo writer;
  // The value holds an int and not a ParamHelvo. Open still succeeds, and the writer keeps the
  // size it had before.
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
  EXPECT_EQ(writer.GetParallelCount(), 1u);
  // Starts at 7 so that the 0 read afterwards proves that the call wrote to it.
  std::uint64_t frameSize = 7;
  EXPECT_EQ(writer.GetFrameSize(&frameSize), 0);
  EXPECT_EQ(frameSize, 0u);
  EXPECT_EQ(writer.GetFrameSize(nullptr), corvel::rc::FAIL);
  // The file is recognised by its name alone, without the folder, and the base name is the same
  // name without its extension.
  EXPECT_TRUE(writer.IsOutputFile(L"x.mxf"));
  std::wstring base;
  ASSERT_EQ(writer.GetBaseName(&base), 0);
  EXPECT_EQ(base, L"x");
}

}  // namespace

namespace {

// One row of the table: the input of a job, followed by what the tools and the reader must find in
// its file.
struct FileCase {
  const char* what;
  std::uint32_t width, height, codecClass;
  corvel::FRAMEMODE mode;
  // Samples per channel for each frame: 1920 at 25 frames per second. At 59.94 the exact share is
  // 48000 * 1001 / 60000 = 800.8, and the row uses 801.
  std::uint32_t samples;
  int level;
  // Both rows start at frame 90000. In 59.94 drop frame, 4 numbers are skipped at 23 of the first
  // 25 minutes, 92 in all, and 90092 counted at 60 per second gives 00:25:01;32.
  const char* timecode;
  // The high byte is the H.264 profile, 0x7A for High 4:2:2, and the low byte is the level: 0x29
  // is 41 and 0x34 is 52, matching the level field of the same row.
  std::uint16_t profileAndLevel;
};

TEST(FormatHelvo, OurReaderAndTheIndependentToolsAcceptTheFile) {
  QM_REQUIRE_TOOL("ffprobe");
  QM_REQUIRE_TOOL("mediainfo");
  QM_REQUIRE_TOOL("xmllint");
  const FileCase cases[] = {
      {"1920x1080 25, XML poked into the header partition", 1920, 1080, 0, corvel::FRAMEMODE_25, 1920, 41,
       "01:00:00:00", 0x7A29},
      {"3840x2160 59.94 drop frame, class 480, XML in the header metadata", 3840, 2160, 1, corvel::FRAMEMODE_59_94_DF,
       801, 52, "00:25:01;32", 0x7A34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const auto file = dir / "out.mxf";
    Job job;
    PrepareJob(job, c.mode, 2);
    // A log output with camera values: the camera-unit set carries them.
    job.clip.hasVideoFormat = true;
    job.clip.videoFormat.height = static_cast<std::uint16_t>(c.height);
    job.clip.videoFormat.cameraFamily = 2;
    job.clip.clipInfoReadable = true;
    job.property.colour.ict_color = ColorParam::COLOR_Q_GAMUT3;
    job.property.colour.ict_lut_name = L"Q-Log3";
    tavrin::CFormatHelvo writer;
    const boost::any param = corvel::ParamHelvo{c.codecClass, static_cast<std::uint16_t>(c.width),
                                                static_cast<std::uint16_t>(c.height), true};
    writertest::OpenAndInitialize(writer, param, file.wstring(), 0, job);
    // The colour index follows from the gamut and the LUT name set above, so both have to be in
    // the job before it is initialised.
    ASSERT_EQ(writer.ColourIndex(), 2);
    ASSERT_EQ(RunJob(writer, c.width, c.height, 2, c.samples), 0);

    const auto tree = testsupport::Ffprobe(file, "-show_streams -show_format -select_streams v");
    const auto& v = tree.get_child("streams").begin()->second;
    EXPECT_EQ(v.get<int>("level"), c.level);
    EXPECT_EQ(v.get<int>("width"), static_cast<int>(c.width));
    EXPECT_EQ(tree.get<std::string>("format.tags.timecode", ""), c.timecode);

    const auto [status, info] = testsupport::Run("mediainfo '" + file.string() + "'");
    EXPECT_EQ(status, 0);
    EXPECT_NE(info.find("OP-1a"), std::string::npos) << info;
    EXPECT_NE(info.find("High 4:2:2 Intra"), std::string::npos) << info;

    CMxfMeta meta;
    // ReadMeta answers with a value other than 0 on success, the reverse of the writer's result
    // codes.
    EXPECT_NE(meta.ReadMeta(file.wstring(), 1), 0u);
    ASSERT_NE(meta.m_metadata, nullptr);
    EXPECT_EQ(meta.m_metadata->getProfileAndLevel(), c.profileAndLevel);
    // The top bit of the frame mode marks drop frame, so the second row expects true and the first
    // false.
    EXPECT_EQ(meta.m_metadata->isDropFrame(), (c.mode & 0x80000000u) != 0);
    ASSERT_FALSE(meta.m_nrtXml.empty());
    const auto xml = dir / "nrt.xml";
    testsupport::WriteFile(xml, meta.m_nrtXml);
    // An empty answer means that xmllint had nothing to report about the XML taken from the file.
    EXPECT_EQ(testsupport::XmllintErrors(xml), "");
    ASSERT_NE(meta.m_cameraMeta, nullptr) << "the frame's ANC packets carry the camera-unit set";
    EXPECT_EQ(meta.m_cameraMeta->getCaptureGammaEquation(), tLog3TransferLabel);
    ASSERT_EQ(meta.m_userMeta.size(), 1u);
  }
}

}  // namespace

namespace {

TEST(FormatHelvo, CancelledJobKeepsAndNamesItsUnfinishedFile) {
  testsupport::TempDir dir;
  const auto file = dir / "cut.mxf";
  {
    // The job is declared before the writer, so the writer is destroyed first, while the clip and
    // the settings still exist.
    Job job;
    PrepareJob(job, corvel::FRAMEMODE_25, 5);
    tavrin::CFormatHelvo writer;
    const boost::any param = corvel::ParamHelvo{0, 1920, 1080, false};
    writertest::OpenAndInitialize(writer, param, file.wstring(), 0, job);
    // Only 2 of the 5 frames are sent, so the writer never sees its last frame. Leaving the scope
    // is what cancels the job.
    ASSERT_EQ(RunJob(writer, 1920, 1080, 2, 1920), 0);
    std::vector<std::wstring> unfinished;
    writer.GetUnfinishedOutput(&unfinished);
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(unfinished[0], file.wstring());
  }
  ASSERT_TRUE(std::filesystem::exists(file));
  // Looks only for more than 2000 bytes, enough to tell written edit units from an empty file
  // without fixing an exact size.
  EXPECT_GT(std::filesystem::file_size(file), 2u * 1000u) << "the edit units written stay";
}

TEST(FormatHelvo, EncoderThatCannotStartFailsEveryFrameWithoutCoding) {
  // The encoder puts its coded picture into this shared buffer, which the test keeps so that it
  // can look at the length afterwards.
  auto picture = std::make_shared<GRVNDefaultBuffer>();
  tavrin::CTavrinHelvoEnc encoder(picture);
  std::array<std::uint8_t, 120> settings{};
  settings[0] = 120;
  EXPECT_FALSE(encoder.Init(1103, settings)) << "a code outside the tables";
  auto frame = HelvoPicture(1920, 1080, 0);
  // Encode is called although Init failed. It must return an error and leave the output buffer at
  // length 0.
  EXPECT_NE(encoder.Encode(*frame), 0);
  EXPECT_EQ(picture->getLength(), 0u);
}

}  // namespace
