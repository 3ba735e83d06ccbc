// The H.264 MXF writer (format id 7), driven directly as a graph would:
// files checked with ffprobe, ffmpeg, mediainfo and our MXF reader; its
// failures.
#include "LogCapture.h"
#include "TestSupport.h"
#include "Tools.h"
#include "WriterTestSupport.h"
#include "mxf/MxfMeta.h"
#include "writers/FormatHelvoH264.h"
#include "writers/MxfSound.h"
#include "writers/WriterTables.h"

#include <fendrel/ResultCodes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <filesystem>

namespace {

using writertest::Job;

// 10-bit Y, Cb, Cr of the bars, left to right.
struct Bar {
  std::uint16_t y, cb, cr;
};
// Cb and Cr are far apart in the first three bars, for example 409 against 960 in bar 0, so
// swapped chroma planes show up there. The neutral last bar cannot tell a swap. The highest luma,
// 691, leaves ample room below 1023 for the frame number that is added.
constexpr Bar kBars[4] = {{250, 409, 960}, {691, 167, 105}, {127, 960, 471}, {502, 512, 512}};

// Four vertical bars; the luma moves a little with the frame so frames
// differ.
std::shared_ptr<CBufVideo> BarsPicture(std::uint32_t width, std::uint32_t height, int frame) {
  // The loops index with r * width + x, so they rely on rows packed without padding and on two
  // bytes per sample.
  auto buf = writertest::Picture422(width, height, 10);
  auto* y = reinterpret_cast<std::uint16_t*>(buf->GetPlane(0));
  auto* cb = reinterpret_cast<std::uint16_t*>(buf->GetPlane(1));
  auto* cr = reinterpret_cast<std::uint16_t*>(buf->GetPlane(2));
  const std::uint32_t cw = width / 2;
  for (std::uint32_t r = 0; r < height; ++r) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Integer division picks the bar: at width 1920, x = 479 gives 1916 / 1920 = 0 and x = 480
      // gives 1.
      y[static_cast<std::size_t>(r) * width + x] = static_cast<std::uint16_t>(kBars[x * 4 / width].y + frame);
    }
    for (std::uint32_t x = 0; x < cw; ++x) {
      // The same split at half width keeps the chroma edges under the luma edges: with cw = 960
      // the second bar starts at x = 240, which is luma column 480.
      const Bar& b = kBars[x * 4 / cw];
      cb[static_cast<std::size_t>(r) * cw + x] = b.cb;
      cr[static_cast<std::size_t>(r) * cw + x] = b.cr;
    }
  }
  return buf;
}

std::shared_ptr<CBufAudio> Quiet16(std::uint32_t samples) {
  auto buf = std::make_shared<CBufAudio>(2, AudioFrameFormat{1, 48000, 2, 16});
  EXPECT_TRUE(buf->SetSampleCount(samples));
  for (std::uint32_t c = 0; c < 2; ++c) std::memset(buf->GetPlane(c), 0, buf->GetPlaneSize(c));
  return buf;
}

// A job whose clip's two sound tracks carry their own channel status.
struct H264Job {
  // The job must stay declared before the reference, which binds to the clip inside it. A copied
  // H264Job would have its reference still bound to the clip of the original.
  Job job;
  testsupport::FakeClip& clip;

  H264Job(corvel::FRAMEMODE mode, std::uint32_t frames) : clip(job.clip) {
    clip.frameMode = mode;
    clip.startFrame = 90000;
    clip.hasAudio = true;
    clip.audioFormat.channelCount = 2;
    clip.sourcePackageNameReadable = true;
    clip.sourcePackageName = L"ABCDEFG/";
    clip.fileName = L"C0009.MXF";
    for (std::uint8_t i = 0; i < 2; ++i) {
      corvel::AUDIO_TRACK_INFO t;
      t.trackIndex = i;
      t.codecKind = 1;
      t.bitsPerSample = 24;
      t.trackKind = 3;
      // Each track gets its own run of bytes, 0x10 to 0x27 for the first and 0x20 to 0x37 for the
      // second, so exchanged tracks or shifted bytes fail the comparison.
      for (std::size_t b = 0; b < 24; ++b) t.channelStatus[b] = static_cast<std::uint8_t>(0x10 * (i + 1) + b);
      clip.audioTracks.push_back(t);
    }
    job.property.frameCount = frames;
  }
};

// Sends frames 0 to frames - 1 in order and stops at the first nonzero result, which it returns. A
// test that needs the result of later frames after a failure has to call Process itself.
corvel::RESULT RunFrames(IFormat& writer, std::uint32_t width, std::uint32_t height, corvel::FRAMEMODE mode,
                         std::uint32_t frames) {
  for (std::uint32_t f = 0; f < frames; ++f) {
    auto picture = BarsPicture(width, height, static_cast<int>(f));
    // The count depends on the frame number because 29.97 frames per second gives 1601.6 samples
    // per frame at 48 kHz, which is not whole. At 25 it is a steady 1920.
    auto sound = Quiet16(mxfSamplesOfFrame(f, mode));
    const corvel::RESULT r = writer.Process(f, {picture.get(), sound.get()});
    if (r != 0) return r;
  }
  return 0;
}

// The size, class, mode and hdr flag drive the writer; the remaining fields are what the finished
// file or the writer must report.
struct ExportCase {
  const char* what;
  std::uint32_t width, height, codecClass;
  corvel::FRAMEMODE mode;
  bool hdr;  // colour index 6
  int level;
  const char* primaries;
  const char* transfer;
  const char* matrix;
  // All cases start at frame 90000, so the rate alone decides this. At 25 it is 3600 seconds, at
  // 24 it is 3750. In drop frame, ten minutes hold 17982 frames, so five such blocks take 89910
  // and the last 90 frames make three seconds: 00:50:03;00.
  const char* timecode;
  std::uint32_t capacity;  // bytes per frame + 9728
};

TEST(FormatHelvoH264, ExportsThatTheIndependentToolsAndOurReaderAccept) {
  QM_REQUIRE_TOOL("ffprobe");
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("mediainfo");
  const ExportCase cases[] = {
      {"1920x1080 29.97 drop frame, XML poked", 1920, 1080, 0, corvel::FRAMEMODE_29_97_DF, false, 41, "bt709", "bt709",
       "bt709", "00:50:03;00", 462848 + 9728},
      {"2048x1080 24, footer rewriter only", 2048, 1080, 0, corvel::FRAMEMODE_24, false, 42, "bt709", "bt709", "bt709",
       "01:02:30:00", 462848 + 9728},
      {"3840x2160 25 class 480, BT.2020 PQ", 3840, 2160, 1, corvel::FRAMEMODE_25, true, 51, "bt2020", "smpte2084",
       "bt2020nc", "01:00:00:00", 1999872 + 9728},
  };
  constexpr std::uint32_t kFrames = 3;
  // A failed ASSERT leaves the whole test, so the cases after it do not run; a failed EXPECT lets
  // the loop go on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const auto file = dir / "out.mxf";
    H264Job j(c.mode, kFrames);
    if (c.hdr) {
      j.job.property.colour.ict_color = ColorParam::COLOR_REC2020;
      j.job.property.colour.hdr_enable = true;
      j.job.property.colour.hdr_out_name = L"PQ";
    }
    CFormatHelvo writer;
    // boost::any gives its value back only as the exact type stored, so the parameter has to be
    // built as a ParamHelvo and not as something convertible to it.
    const boost::any param = corvel::ParamHelvo{c.codecClass, static_cast<std::uint16_t>(c.width),
                                                static_cast<std::uint16_t>(c.height), c.hdr};
    writertest::OpenAndInitialize(writer, param, file.wstring(), 0, j.job);
    ASSERT_EQ(writer.ColourIndex(), c.hdr ? 6 : 0);
    ASSERT_EQ(RunFrames(writer, c.width, c.height, c.mode, kFrames), 0);
    EXPECT_EQ(writer.PictureCapacity(), c.capacity);
    // Nothing closes the writer explicitly and it is still alive while the tools read the file, so
    // the last of the announced frames must have completed the output.
    std::vector<std::wstring> unfinished;
    writer.GetUnfinishedOutput(&unfinished);
    EXPECT_TRUE(unfinished.empty());

    // The nb_read_frames value exists only because -count_frames makes ffprobe read the stream
    // through. Selecting video makes the first listed stream the picture.
    const auto tree = testsupport::Ffprobe(file, "-count_frames -show_streams -show_format -select_streams v");
    const auto& v = tree.get_child("streams").begin()->second;
    EXPECT_EQ(v.get<std::string>("codec_name"), "h264");
    EXPECT_EQ(v.get<std::string>("profile"), "High 4:2:2 Intra");
    EXPECT_EQ(v.get<std::string>("pix_fmt"), "yuv422p10le");
    EXPECT_EQ(v.get<int>("level"), c.level);
    EXPECT_EQ(v.get<int>("width"), static_cast<int>(c.width));
    EXPECT_EQ(v.get<int>("nb_read_frames"), static_cast<int>(kFrames));
    // The empty default turns a missing tag into a plain mismatch; the calls without a default
    // throw instead.
    EXPECT_EQ(v.get<std::string>("color_primaries", ""), c.primaries);
    EXPECT_EQ(v.get<std::string>("color_transfer", ""), c.transfer);
    EXPECT_EQ(v.get<std::string>("color_space", ""), c.matrix);
    EXPECT_EQ(tree.get<std::string>("format.tags.timecode", ""), c.timecode);

    // Every frame decodes.
    const auto [md5Status, md5] =
        testsupport::Run("ffmpeg -v error -i '" + file.string() + "' -map 0:v -f framemd5 - 2>&1");
    EXPECT_EQ(md5Status, 0) << md5;
    std::size_t lines = 0;
    // The framemd5 header lines start with '#', and each frame's line starts with its stream
    // index, here 0. Stepping one past a match keeps it from being found again.
    for (std::size_t at = 0; (at = md5.find("\n0,", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, kFrames) << md5;

    // The bars keep their colours: Cb and Cr come back in their places.
    const auto raw = dir / "v.yuv";
    ASSERT_TRUE(testsupport::Ffmpeg("-i '" + file.string() + "' -map 0:v -frames:v 1 -f rawvideo -pix_fmt yuv422p10le '" +
                                    raw.string() + "'"));
    const std::string bytes = testsupport::ReadFile(raw);
    const std::size_t luma = static_cast<std::size_t>(c.width) * c.height;
    const std::size_t chroma = luma / 2;
    // Planar 4:2:2 in 16-bit words: 1920x1080 has 2073600 luma samples and 1036800 in each chroma
    // plane, 8294400 bytes in all. The offsets below depend on this layout.
    ASSERT_EQ(bytes.size(), (luma + 2 * chroma) * 2);
    const auto* w = reinterpret_cast<const std::uint16_t*>(bytes.data());
    const std::size_t row = c.height / 2;
    for (int b = 0; b < 4; ++b) {
      // The centre of each bar, away from edges that coding may smear: at width 1920 the columns
      // are 240, 720, 1200 and 1680.
      const std::size_t x = (2 * b + 1) * c.width / 8;
      // Only frame 0 was extracted, so no frame offset is added to the luma. The margin of 6
      // allows for lossy coding.
      EXPECT_NEAR(w[row * c.width + x], kBars[b].y, 6) << "bar " << b;
      EXPECT_NEAR(w[luma + row * (c.width / 2) + x / 2], kBars[b].cb, 6) << "bar " << b;
      EXPECT_NEAR(w[luma + chroma + row * (c.width / 2) + x / 2], kBars[b].cr, 6) << "bar " << b;
    }

    const auto [status, info] = testsupport::Run("mediainfo '" + file.string() + "'");
    EXPECT_EQ(status, 0);
    EXPECT_NE(info.find("OP-1a"), std::string::npos) << info;
    EXPECT_NE(info.find("Closed / Complete"), std::string::npos) << info;
    EXPECT_NE(info.find("High 4:2:2 Intra@L" + std::to_string(c.level / 10) + "." + std::to_string(c.level % 10)),
              std::string::npos)
        << info;

    // The header's channel status: the clip's bytes, then 0x85 and zeros
    // for the padding channels.
    CMxfMeta meta;
    EXPECT_NE(meta.ReadMeta(file.wstring(), 1), 0u);
    ASSERT_NE(meta.m_metadata, nullptr);
    ASSERT_EQ(meta.m_metadata->getChannelCount(), 8u);
    for (std::uint32_t ch = 0; ch < 8; ++ch) {
      const AES3ChannelStatusData got = meta.m_metadata->getFixedChannelStatusData(ch);
      AES3ChannelStatusData want{};
      if (ch < 2) {
        std::memcpy(want.data(), j.clip.audioTracks[ch].channelStatus, 24);
      } else {
        want[0] = 0x85;
      }
      EXPECT_EQ(got, want) << "channel " << ch;
    }
  }
}

// Opening the writer does not report the bad path; the error comes out of Process. The null
// encoder shows that the output is opened before any encoder is made.
TEST(FormatHelvoH264, MissingFolderFailsFrame0WithNoFile) {
  testsupport::TempDir dir;
  const auto file = dir / "no such folder" / "out.mxf";
  H264Job j(corvel::FRAMEMODE_25, 2);
  CFormatHelvo writer;
  const boost::any param = corvel::ParamHelvo{0, 1920, 1080, false};
  writertest::OpenAndInitialize(writer, param, file.wstring(), 0, j.job);
  EXPECT_EQ(RunFrames(writer, 1920, 1080, corvel::FRAMEMODE_25, 2), corvel::rc::OUTPUT_OPEN);
  EXPECT_EQ(writer.Encoder(), nullptr) << "nothing coded";
  writertest::ExpectNoFileLeft(writer, file);
}

// The writer with its encoder set up another way.
class ReshapedEncoderWriter : public CFormatHelvo {
 public:
  // Must be set before the writer sets up its encoder, since calling an empty std::function
  // throws.
  std::function<bool(CMcH264Enc&, std::shared_ptr<GRVNDefaultBuffer>, std::uint32_t)> init;
  std::shared_ptr<GRVNDefaultBuffer> picture;

 protected:
  bool InitEncoder(CMcH264Enc& encoder, std::uint32_t capacity) override {
    // A second owner of the buffer stays here, so a test can still inspect it after the callback
    // has moved its own pointer into the encoder.
    picture = source_->pictureBuffer();
    return init(encoder, picture, capacity);
  }
};

TEST(FormatHelvoH264, EncoderThatCannotInitialiseFailsEveryFrameWithoutCoding) {
  testsupport::LogCapture log(3);
  testsupport::TempDir dir;
  H264Job j(corvel::FRAMEMODE_25, 3);
  ReshapedEncoderWriter writer;
  // A picture size without a video type: the settings do not check.
  writer.init = [](CMcH264Enc& e, std::shared_ptr<GRVNDefaultBuffer> p, std::uint32_t capacity) {
    return e.Init(1280, 720, 0, 0x40000019, capacity, 0, 1, std::move(p));
  };
  const boost::any param = corvel::ParamHelvo{0, 1920, 1080, false};
  writertest::OpenAndInitialize(writer, param, (dir / "out.mxf").wstring(), 0, j.job);
  // RunFrames would return at the first failure, so the frames are sent by hand to see each one
  // refused.
  for (std::uint64_t f = 0; f < 3; ++f) {
    auto picture = BarsPicture(1920, 1080, 0);
    auto sound = Quiet16(1920);
    EXPECT_EQ(writer.Process(f, {picture.get(), sound.get()}), corvel::rc::FAIL) << "frame " << f;
  }
  // Unlike the missing folder case, the encoder object exists here but never became ready.
  ASSERT_NE(writer.Encoder(), nullptr);
  EXPECT_FALSE(writer.Encoder()->Ready());
  EXPECT_TRUE(log.Has("<CMcH264Evc::Init> <h264 Check error>"));
  EXPECT_EQ(log.Count("h264 Encode error"), 0) << "the encoder was never called";
}

TEST(FormatHelvoH264, FrameBeyondTheCapacityFailsWithNothingWrittenPastTheBuffer) {
  testsupport::LogCapture log(3);
  testsupport::TempDir dir;
  H264Job j(corvel::FRAMEMODE_25, 2);
  ReshapedEncoderWriter writer;
  // The picture buffer shrunk to 300 bytes (a fresh allocation, so ASan
  // sees any byte past it) and the encoder told so.
  writer.init = [](CMcH264Enc& e, std::shared_ptr<GRVNDefaultBuffer> p, std::uint32_t) {
    // The replacement has to come before Init, which is told the matching size of 300 and takes
    // over the pointer. The capacity the writer offers is ignored.
    p->bytes() = std::vector<std::uint8_t>(300, 0xEE);
    return e.Init(1920, 1080, 0, 0x40000019, 300, 0, 1, std::move(p));
  };
  const boost::any param = corvel::ParamHelvo{0, 1920, 1080, false};
  writertest::OpenAndInitialize(writer, param, (dir / "out.mxf").wstring(), 0, j.job);
  // Noise: no quantiser brings it under 300 bytes.
  auto picture = BarsPicture(1920, 1080, 0);
  // The fixed seed gives the same noise on each run, and the modulus keeps the samples within 10
  // bits, 0 to 1023.
  std::mt19937 rng(5);
  for (std::uint32_t p = 0; p < 3; ++p) {
    auto* words = reinterpret_cast<std::uint16_t*>(picture->GetPlane(p));
    for (std::size_t i = 0; i < picture->GetPlaneSize(p) / 2; ++i) words[i] = static_cast<std::uint16_t>(rng() % 1024);
  }
  auto sound = Quiet16(1920);
  EXPECT_EQ(writer.Process(0, {picture.get(), sound.get()}), corvel::rc::FAIL);
  // Here coding is attempted and fails, whereas a failed Init logs no encode error at all.
  EXPECT_TRUE(log.Has("CMcH264Enc::Process> <h264 Encode error: 1>"));
  ASSERT_NE(writer.picture, nullptr);
  EXPECT_EQ(writer.picture->getLength(), 300u);
}

TEST(FormatHelvoH264, StoppedJobKeepsAndNamesItsUnfinishedFile) {
  testsupport::TempDir dir;
  const auto file = dir / "cut.mxf";
  {
    // Five frames are announced and two delivered, which leaves the output unfinished. The inner
    // scope destroys the writer before the file is checked, so its destructor must leave the file
    // in place. The job is declared first and so outlives the writer.
    H264Job j(corvel::FRAMEMODE_25, 5);
    CFormatHelvo writer;
    const boost::any param = corvel::ParamHelvo{0, 1920, 1080, false};
    writertest::OpenAndInitialize(writer, param, file.wstring(), 0, j.job);
    ASSERT_EQ(RunFrames(writer, 1920, 1080, corvel::FRAMEMODE_25, 2), 0);
    std::vector<std::wstring> unfinished;
    writer.GetUnfinishedOutput(&unfinished);
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(unfinished[0], file.wstring());
    ASSERT_NE(writer.Encoder(), nullptr);
    EXPECT_TRUE(writer.Encoder()->Ready()) << "the encoder stays open until the writer goes";
  }
  ASSERT_TRUE(std::filesystem::exists(file));
  // A loose floor of 1000 bytes for each of the two frames, not an expected size.
  EXPECT_GT(std::filesystem::file_size(file), 2u * 1000u) << "the edit units written stay";
}

TEST(FormatHelvoH264, RegisteredAsFormatId7) {
  std::vector<WriterTableEntry> video;
  WriterTables(&video, nullptr);
  const auto it = std::find_if(video.begin(), video.end(), [](const WriterTableEntry& e) { return e.id == 7; });
  // Has to be an ASSERT, because the iterator is dereferenced next.
  ASSERT_NE(it, video.end());
  auto writer = it->factory();
  ASSERT_NE(writer, nullptr);
  EXPECT_NE(dynamic_cast<CFormatHelvo*>(writer.get()), nullptr);
  EXPECT_EQ(writer->GetKind(), 3u);
  EXPECT_EQ(writer->GetParallelCount(), 1u);
}

}  // namespace
