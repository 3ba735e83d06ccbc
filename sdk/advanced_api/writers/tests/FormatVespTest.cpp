// The studio-profile MXF writer (id 6), driven directly as a graph would:
// naming, files checked with ffprobe, ffmpeg and our own MXF reader, the
// picture elements' size and zero tail, and its failures.
#include "LogCapture.h"
#include "TestSupport.h"
#include "Tools.h"
#include "WriterTestSupport.h"
#include "mxf/EssenceFormatName.h"
#include "mxf/MxfCodec.h"
#include "mxf/MxfMeta.h"
#include "writers/FormatVesp.h"

#include <fendrel/ResultCodes.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vespwriter {

using writertest::Job;

// The test pictures, the expected writer format and the size of a raw decoded frame come from
// these two. The ffprobe checks and the expected format names spell out 1920 and 1080 themselves,
// so a change here has to reach them too.
constexpr std::uint32_t kW = 1920;
constexpr std::uint32_t kH = 1080;

// Top half: a red bar on the left third, the rest grey; bottom half a
// gradient moving with the frame. 16-bit legal-range words.
std::shared_ptr<CBufVideo> VespPicture(std::uint32_t profile, int frame) {
  VideoFrameFormat f;
  f.width = kW;
  f.height = kH;
  f.bits = 16;
  // Profiles 0 and 1 get half-width chroma planes, the others three full planes.
  // OutputNamesAndPictureFormats expects the same values from GetVideoFormat, so the two must
  // change together.
  f.chromaLayout = profile <= 1 ? 2 : 1;
  f.colorModel = profile <= 1 ? 1 : 0;
  f.writerFlag = 1;
  auto buf = std::make_shared<CBufVideo>(f);
  const bool rgb = profile > 1;
  for (std::uint32_t p = 0; p < 3; ++p) {
    auto* words = reinterpret_cast<std::uint16_t*>(buf->GetPlane(p));
    // Rows are packed without padding, so this width is also the row pitch in words: 1920, or 960
    // for the chroma planes of profiles 0 and 1.
    const std::uint32_t width = (p == 0 || rgb) ? kW : kW / 2;
    for (std::uint32_t y = 0; y < kH; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        // The limit scales with the plane, so the bar covers the same part of the picture
        // everywhere: 640 of 1920 columns, or 320 of 960 in a half-width chroma plane.
        const bool red = y < kH / 2 && x < width / 3;
        int level;
        if (y >= kH / 2) {
          // The remainder is 0 to 875, so levels stay within 64 to 939. The factor p + 1 gives
          // each plane its own slope, and each frame shifts the pattern by 13 levels, so
          // consecutive frames differ.
          level = 64 + static_cast<int>((x * (p + 1) + y + static_cast<std::uint32_t>(frame) * 13) % 876);
        } else if (rgb) {
          level = red ? (p == 0 ? 940 : 64) : 512;  // planes R, G, B
        } else {
          const int ycc[3] = {250, 409, 960};  // BT.709 legal red
          level = red ? ycc[p] : 512;
        }
        // Levels are 10-bit values moved to the top of the 16-bit word: 940 becomes 60160, 64
        // becomes 4096 and 512 becomes 32768.
        words[std::size_t{y} * width + x] = static_cast<std::uint16_t>(level << 6);
      }
    }
  }
  return buf;
}

// Builds one plane per channel with 3 bytes per sample, so 1920 samples fill 5760 bytes. The c *
// 31 term makes the channels differ. With 0 channels no plane is touched, but the caller still
// gets a buffer to pass on.
std::shared_ptr<CBufAudio> VespSound(std::uint32_t channels, std::uint32_t samples) {
  auto buf = std::make_shared<CBufAudio>(channels, AudioFrameFormat{1, 48000, 3, 24});
  // This has to be an EXPECT: the ASSERT macros return without a value, which does not compile in
  // a function that returns a buffer.
  EXPECT_TRUE(buf->SetSampleCount(samples));
  for (std::uint32_t c = 0; c < channels; ++c) {
    std::uint8_t* s = buf->GetPlane(c);
    for (std::uint32_t i = 0; i < samples * 3; ++i) s[i] = static_cast<std::uint8_t>(c * 31 + i % 11);
  }
  return buf;
}

void PrepareVespJob(Job& job, corvel::FRAMEMODE mode, std::uint32_t frames, std::int32_t channels) {
  job.clip.frameMode = mode;
  // Frame 90000 at 25 fps is 3600 seconds, hence the expected 01:00:00:00. In drop frame, 90000 is
  // five blocks of 17982 frames (ten minutes each) plus 90 frames, which is 50 minutes and 3
  // seconds, hence 00:50:03;00.
  job.clip.startFrame = 90000;
  // This stays true even when channels is 0, so the export case without audio is expressed by the
  // channel count alone.
  job.clip.hasAudio = true;
  job.clip.audioFormat.channelCount = static_cast<std::uint16_t>(channels);
  job.clip.sourcePackageNameReadable = true;
  job.clip.sourcePackageName = L"ABCDEFG/XYZ";
  job.clip.fileName = L"C0001.MXF";
  job.property.frameCount = frames;
}

// Feeds frames 0 to frames - 1 in order, picture first and sound second, and returns the first
// non-zero result so that a test can compare the exact code. It does not close the writer, which
// leaves the caller free to look at the state before Close.
corvel::RESULT RunVespJob(CFormatVesp& writer, std::uint32_t profile, std::uint32_t frames, std::uint32_t channels,
                          std::uint32_t samples) {
  for (std::uint32_t f = 0; f < frames; ++f) {
    auto picture = VespPicture(profile, static_cast<int>(f));
    auto sound = VespSound(channels, samples);
    // The buffers belong to this pass of the loop and the writer gets raw pointers, which are
    // valid only until the pass ends.
    const corvel::RESULT r = writer.Process(f, {picture.get(), sound.get()});
    if (r != 0) return r;
  }
  return 0;
}

// The picture elements of a written file (frame-wrapped JPEG 2000 elements,
// 15.01.08.01): offset and length of each.
std::vector<std::pair<std::size_t, std::size_t>> PictureElements(const std::string& file) {
  static const unsigned char kKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                         0x0D, 0x01, 0x03, 0x01, 0x15, 0x01, 0x08, 0x01};
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t at = 0;
  // All 16 key bytes have to match. The search resumes behind the element just read, so bytes
  // inside a codestream that happen to look like the key are not taken for another element.
  while ((at = file.find(std::string(reinterpret_cast<const char*>(kKey), 16), at)) != std::string::npos) {
    std::size_t p = at + 16;
    std::size_t length = static_cast<unsigned char>(file[p]);
    // The length is BER coded. Below 0x80 the byte is the length itself; otherwise its low 7 bits
    // count the big-endian length bytes that follow. For example 83 0E 4E 1C gives 937500, and the
    // value starts four bytes after the key.
    if (length & 0x80) {
      const std::size_t n = length & 0x7F;
      length = 0;
      for (std::size_t i = 0; i < n; ++i) length = length << 8 | static_cast<unsigned char>(file[p + 1 + i]);
      p += n;
    }
    ++p;
    out.emplace_back(p, length);
    at = p + length;
  }
  return out;
}

TEST(FormatVesp, OutputNamesAndPictureFormats) {
  struct NameCase {
    const wchar_t* target;
    corvel::RESULT result;
    const wchar_t* path;
  };
  // A frame-number pattern is dropped from the file name and the extension becomes mxf, while %d
  // in a folder name stays as it is. Any other pattern in the file name, here %x, is refused, and
  // the null path then skips the check of OutputPath.
  const NameCase names[] = {{L"/F/A001_%06d.dpx", 0, L"/F/A001_.mxf"},
                            {L"/F/clip.mxf", 0, L"/F/clip.mxf"},
                            {L"/F/clip_%07d.dpx", 0, L"/F/clip_.mxf"},
                            {L"/F/clip%x", corvel::rc::INVALID_ARG, nullptr},
                            {L"/F%d/clip.mxf", 0, L"/F%d/clip.mxf"}};
  for (const auto& c : names) {
    CFormatVesp writer;
    WRITER_TARGET t{c.target, 0};
    const boost::any param = corvel::ParamVesp{};
    SCOPED_TRACE(writertest::W(c.target).size());
    EXPECT_EQ(writer.Open(&param, &t), c.result);
    if (c.path != nullptr) {
      EXPECT_EQ(writer.OutputPath(), c.path);
    }
  }
  CFormatVesp writer;
  WRITER_TARGET t{L"/F/A001_%06d.dpx", 0};
  // An any that holds an int instead of ParamVesp is not an error for Open.
  const boost::any other = 42;
  ASSERT_EQ(writer.Open(&other, &t), 0);
  std::wstring base;
  ASSERT_EQ(writer.GetBaseName(&base), 0);
  EXPECT_EQ(base, L"A001_");
  EXPECT_TRUE(writer.IsOutputFile(L"A001_.mxf"));
  // The comparison is case sensitive.
  EXPECT_FALSE(writer.IsOutputFile(L"a001_.mxf"));
  // Only the folder is replaced; the base name worked out by Open is kept.
  ASSERT_EQ(writer.SetDirectory(L"/G"), 0);
  EXPECT_EQ(writer.OutputPath(), L"/G/A001_.mxf");
  EXPECT_EQ(writer.GetKind(), 3u);
  EXPECT_EQ(writer.GetParallelCount(), 1u);
  // The start value 7 proves that GetFrameSize really writes the 0.
  std::uint64_t frameSize = 7;
  EXPECT_EQ(writer.GetFrameSize(&frameSize), 0);
  EXPECT_EQ(frameSize, 0u);
  // Another parameter keeps profile 0.
  VideoFrameFormat f;
  ASSERT_EQ(writer.GetVideoFormat(&f), 0);
  EXPECT_EQ(f.chromaLayout, 2u);

  for (std::uint32_t profile = 0; profile < 5; ++profile) {
    CFormatVesp w;
    const boost::any param = corvel::ParamVesp{profile, true};
    ASSERT_EQ(w.Open(&param, &t), 0);
    ASSERT_EQ(w.GetVideoFormat(&f), 0);
    EXPECT_EQ(f.width, kW);
    EXPECT_EQ(f.height, kH);
    EXPECT_EQ(f.bits, 16u);
    EXPECT_EQ(f.sampleKind, 0u);
    EXPECT_EQ(f.chromaLayout, profile <= 1 ? 2u : 1u) << profile;
    EXPECT_EQ(f.colorModel, profile <= 1 ? 1u : 0u) << profile;
    EXPECT_EQ(f.writerFlag, 1u);
  }
}

TEST(FormatVesp, SourcePackageNameFromTheClip) {
  struct Case {
    const wchar_t* clipName;
    std::wstring expected;
  };
  // The name is always 40 characters here: a seven-character prefix, a slash, the clip's file name
  // without extension, and zeros, so 7 + 1 + 5 + 27. Without a slash at index 7 of the clip's
  // name, seven spaces take the place of the prefix.
  const Case cases[] = {
      {L"ABCDEFG/XYZ", std::wstring(L"ABCDEFG/C0001") + std::wstring(27, L'\0')},
      {L"ABCDE", std::wstring(L"       /C0001") + std::wstring(27, L'\0')},
  };
  for (const auto& c : cases) {
    Job job;
    PrepareVespJob(job, corvel::FRAMEMODE_25, 1, 0);
    job.clip.sourcePackageName = c.clipName;
    CFormatVesp writer;
    writertest::OpenAndInitialize(writer, corvel::ParamVesp{}, L"/tmp/x.mxf", 0, job);
    // No frame has been processed yet: the name is already set once the writer is initialized.
    EXPECT_EQ(writer.SourcePackageName(), c.expected);
  }
}

struct ExportCase {
  const char* what;
  std::uint32_t profile;
  corvel::FRAMEMODE mode;
  std::uint32_t channels;
  // Samples per channel for one frame at 48000 Hz: 48000 / 25 is 1920. At 29.97 the exact figure
  // is 1601.6, and the case rounds it up to 1602.
  std::uint32_t samples;
  // The fixed length of each picture element. It follows the profile and not the rate in these
  // cases: profile 1 has 1875000 both at 25 and at 29.97.
  std::uint32_t frameBytes;
  const char* pixFmt;
  int rawBits;
  const char* timecode;
  const wchar_t* formatName;
};

TEST(FormatVesp, ExportsEveryProfileThatFfmpegAndOurReaderAccept) {
  QM_REQUIRE_TOOL("ffprobe");
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("mediainfo");
  const ExportCase cases[] = {
      {"profile 0 at 25, four channels", 0, corvel::FRAMEMODE_25, 4, 1920, 937500, "yuv422p10le", 10, "01:00:00:00",
       L"MPEG4Vesp_Lite_1920_1080_422"},
      {"profile 1 at 25, no audio", 1, corvel::FRAMEMODE_25, 0, 1920, 1875000, "yuv422p10le", 10, "01:00:00:00",
       L"MPEG4Vesp_SQ_1920_1080_422"},
      {"profile 2 at 25", 2, corvel::FRAMEMODE_25, 2, 1920, 1875000, "rgb48le", 10, "01:00:00:00",
       L"MPEG4Vesp_SQ_1920_1080_444RGB"},
      {"profile 3 at 25", 3, corvel::FRAMEMODE_25, 2, 1920, 3750000, "rgb48le", 10, "01:00:00:00",
       L"MPEG4Vesp_HQ_1920_1080_444RGB"},
      {"profile 4 at 25", 4, corvel::FRAMEMODE_25, 2, 1920, 3750000, "rgb48le", 12, "01:00:00:00",
       L"MPEG4Vesp_HQ_1920_1080_444RGB12"},
      {"profile 1 at 29.97 drop frame (code 103)", 1, corvel::FRAMEMODE_29_97_DF, 2, 1602, 1875000, "yuv422p10le", 10,
       "00:50:03;00", L"MPEG4Vesp_SQ_1920_1080_422"},
  };
  constexpr std::uint32_t kFrames = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const auto file = dir / "out_.mxf";
    Job job;
    PrepareVespJob(job, c.mode, kFrames, static_cast<std::int32_t>(c.channels));
    CFormatVesp writer;
    // The target carries a frame pattern on purpose: it has to resolve to the single file out_.mxf
    // that the later checks open.
    writertest::OpenAndInitialize(writer, corvel::ParamVesp{c.profile, false}, (dir / "out_%06d.dpx").wstring(), 0,
                                  job);
    ASSERT_EQ(writer.OutputPath(), file.wstring());
    ASSERT_EQ(RunVespJob(writer, c.profile, kFrames, c.channels, c.samples), 0);
    EXPECT_EQ(writer.FrameBytes(), c.frameBytes);
    // The job announced kFrames and all of them were processed, so nothing counts as unfinished
    // even before Close. The cancelled job further down shows the opposite.
    std::vector<std::wstring> unfinished;
    writer.GetUnfinishedOutput(&unfinished);
    EXPECT_TRUE(unfinished.empty());
    ASSERT_EQ(writer.Close(), 0);

    // Without -count_frames ffprobe does not report nb_read_frames, which is read below.
    const auto tree = testsupport::Ffprobe(file, "-count_frames -show_streams -show_format");
    int audio = 0;
    bool sawVideo = false;
    for (const auto& [key, s] : tree.get_child("streams")) {
      const std::string type = s.get<std::string>("codec_type", "");
      if (type == "video") {
        sawVideo = true;
        EXPECT_EQ(s.get<std::string>("codec_name"), "jpeg2000");
        EXPECT_EQ(s.get<std::string>("pix_fmt"), c.pixFmt);
        EXPECT_EQ(s.get<int>("bits_per_raw_sample"), c.rawBits);
        EXPECT_EQ(s.get<int>("width"), 1920);
        EXPECT_EQ(s.get<int>("height"), 1080);
        EXPECT_EQ(s.get<int>("nb_read_frames"), static_cast<int>(kFrames));
      } else if (type == "audio") {
        ++audio;
        EXPECT_EQ(s.get<std::string>("codec_name"), "pcm_s24le");
        EXPECT_EQ(s.get<int>("sample_rate"), 48000);
      }
    }
    EXPECT_TRUE(sawVideo);
    // Each channel is a stream of its own, so four channels give four audio streams and zero
    // channels give none.
    EXPECT_EQ(audio, static_cast<int>(c.channels));
    EXPECT_EQ(tree.get<std::string>("format.tags.timecode", ""), c.timecode);

    // mediainfo reads the operational pattern and the coding.
    {
      const auto [infoStatus, info] = testsupport::Run("mediainfo '" + file.string() + "'");
      EXPECT_EQ(infoStatus, 0);
      EXPECT_NE(info.find("OP-1a"), std::string::npos) << info;
      EXPECT_NE(info.find("JPEG 2000"), std::string::npos) << info;
    }

    // ffmpeg decodes every frame.
    const auto [status, md5] = testsupport::Run("ffmpeg -v error -i '" + file.string() + "' -map 0:v -f framemd5 -");
    EXPECT_EQ(status, 0);
    int decoded = 0;
    // A framemd5 data line starts with the stream index, and the header lines before it start with
    // #, so each "\n0," is one decoded frame. Stepping at by one keeps find from returning the
    // same match forever.
    for (std::size_t at = 0; (at = md5.find("\n0,", at)) != std::string::npos; ++at) ++decoded;
    EXPECT_EQ(decoded, static_cast<int>(kFrames)) << md5;

    // Red stays red.
    if (c.profile >= 2) {
      const auto raw = dir / "f0.raw";
      ASSERT_TRUE(testsupport::Ffmpeg("-i '" + file.string() + "' -map 0:v -frames:v 1 -f rawvideo -pix_fmt rgb48le '" +
                                      raw.string() + "'"));
      const std::string rgb = testsupport::ReadFile(raw);
      ASSERT_EQ(rgb.size(), std::size_t{kW} * kH * 6);
      // Row 270 and column 320 lie well inside the bar, which covers rows 0 to 539 and columns 0
      // to 639. A pixel takes 6 bytes, with red, green and blue as little-endian words at +0, +2
      // and +4.
      const std::size_t px = (std::size_t{kH / 4} * kW + kW / 6) * 6;
      // The source words are 60160 for red and 4096 for green and blue; the limits leave room for
      // lossy coding.
      EXPECT_GT(writertest::LE16(rgb, px), 50000) << "red";
      EXPECT_LT(writertest::LE16(rgb, px + 2), 8000) << "green";
      EXPECT_LT(writertest::LE16(rgb, px + 4), 8000) << "blue";
    }

    // Every picture element is exactly frame bytes and ends in zeros after
    // the codestream's end marker.
    const std::string bytes = testsupport::ReadFile(file);
    const auto elements = PictureElements(bytes);
    ASSERT_EQ(elements.size(), kFrames);
    for (const auto& [offset, length] : elements) {
      ASSERT_EQ(length, c.frameBytes);
      const std::string element = bytes.substr(offset, length);
      // The search runs from the back: the padding holds only zeros, so the last FF D9 is the end
      // marker even if the pair occurs earlier in the data.
      const std::size_t eoc = element.rfind("\xFF\xD9");
      ASSERT_NE(eoc, std::string::npos);
      EXPECT_TRUE(writertest::AllBytes(element, eoc + 2, length - eoc - 2, 0));
    }

    // Our scan reads a studio-profile clip and names its tier and chroma.
    CMxfMeta meta;
    EXPECT_EQ(meta.ReadMeta(file.wstring(), 1), static_cast<std::uint32_t>(MXF_CODEC_VESP));
    ASSERT_NE(meta.m_metadata, nullptr);
    EXPECT_EQ(meta.m_metadata->getEssenceFormat(), 515u);
    EXPECT_TRUE(meta.m_metadata->isMPEG4StudioProfile());
    // The top bit of the mode is the drop-frame flag, and the reader has to recover it from the
    // file alone.
    EXPECT_EQ(meta.m_metadata->isDropFrame(), (c.mode & 0x80000000u) != 0);
    std::wstring name;
    EXPECT_EQ(GetEssenceFormatName(name, meta.m_metadata, false), c.formatName);
  }
}

TEST(FormatVesp, ModesAndProfilesWithoutACodeFailFrame0WithoutAFile) {
  struct Case {
    const char* what;
    std::uint32_t profile;
    corvel::FRAMEMODE mode;
  };
  const Case cases[] = {{"exact 30", 1, corvel::FRAMEMODE_30},
                        {"48", 1, static_cast<corvel::FRAMEMODE>(0x40000030)},
                        {"profile 5", 5, corvel::FRAMEMODE_25},
                        {"profile 0xFFFFFFFF", 0xFFFFFFFFu, corvel::FRAMEMODE_25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    Job job;
    PrepareVespJob(job, c.mode, 2, 2);
    CFormatVesp writer;
    writertest::OpenAndInitialize(writer, corvel::ParamVesp{c.profile, false}, (dir / "out.mxf").wstring(), 0, job);
    // An unknown profile gets the picture of profile 0, so the buffers are well formed and only
    // the writer's own profile can be at fault.
    EXPECT_EQ(RunVespJob(writer, c.profile <= 4 ? c.profile : 0, 2, 2, 1920), corvel::rc::FAIL);
    EXPECT_TRUE(writertest::Listing(dir.path()).empty());
    std::vector<std::wstring> unfinished;
    writer.GetUnfinishedOutput(&unfinished);
    EXPECT_TRUE(unfinished.empty());
  }
}

TEST(FormatVesp, MissingFolderFailsFrame0WithoutAFile) {
  testsupport::TempDir dir;
  const auto file = dir / "no such folder" / "out.mxf";
  Job job;
  PrepareVespJob(job, corvel::FRAMEMODE_25, 2, 2);
  CFormatVesp writer;
  writertest::OpenAndInitialize(writer, corvel::ParamVesp{1, false}, file.wstring(), 0, job);
  // The missing folder shows up when the first frame is processed, with OUTPUT_OPEN and not the
  // general FAIL that wrong buffers give.
  EXPECT_EQ(RunVespJob(writer, 1, 2, 2, 1920), corvel::rc::OUTPUT_OPEN);
  writertest::ExpectNoFileLeft(writer, file);
}

TEST(FormatVesp, WrongBuffersAndAnEncodeErrorFailTheFrame) {
  testsupport::TempDir dir;
  Job job;
  PrepareVespJob(job, corvel::FRAMEMODE_25, 3, 2);
  CFormatVesp writer;
  writertest::OpenAndInitialize(writer, corvel::ParamVesp{1, false}, (dir / "out.mxf").wstring(), 0, job);
  writertest::PlainBuffer plain;
  auto sound = VespSound(2, 1920);
  auto picture = VespPicture(1, 0);
  // Three wrong inputs in turn: a first buffer that is no video buffer, a picture in place of the
  // sound, and no sound although the job has two channels. None may create the file or use up
  // frame 0, which is processed normally afterwards.
  EXPECT_EQ(writer.Process(0, {&plain, sound.get()}), corvel::rc::FAIL);
  EXPECT_EQ(writer.Process(0, {picture.get(), picture.get()}), corvel::rc::FAIL);
  EXPECT_EQ(writer.Process(0, {picture.get()}), corvel::rc::FAIL);
  EXPECT_TRUE(writertest::Listing(dir.path()).empty());

  ASSERT_EQ(writer.Process(0, {picture.get(), sound.get()}), 0);
  // Planes too short for the picture: the encoder refuses them.
  testsupport::LogCapture log;
  writertest::ShortPlanes shortPlanes(kW, kH, 100);
  EXPECT_EQ(writer.Process(1, {&shortPlanes, sound.get()}), corvel::rc::FAIL);
  EXPECT_TRUE(log.Has("<CFormatVesp::Process> <Enc error:2>")) << log.Text();
  // The edit unit written stays in the unfinished file, which the job names.
  std::vector<std::wstring> unfinished;
  writer.GetUnfinishedOutput(&unfinished);
  // One of the three announced frames was written, so the file exists but is incomplete.
  ASSERT_EQ(unfinished.size(), 1u);
  EXPECT_EQ(unfinished[0], (dir / "out.mxf").wstring());
}

TEST(FormatVesp, CancelledJobKeepsAndNamesItsUnfinishedFile) {
  testsupport::TempDir dir;
  const auto file = dir / "cut.mxf";
  {
    Job job;
    // The job announces 100 frames and only two are fed, which is how a cancelled job looks to the
    // writer.
    PrepareVespJob(job, corvel::FRAMEMODE_25, 100, 2);
    CFormatVesp writer;
    writertest::OpenAndInitialize(writer, corvel::ParamVesp{0, false}, file.wstring(), 0, job);
    ASSERT_EQ(RunVespJob(writer, 0, 2, 2, 1920), 0);
    std::vector<std::wstring> unfinished;
    writer.GetUnfinishedOutput(&unfinished);
    ASSERT_EQ(unfinished.size(), 1u);
    EXPECT_EQ(unfinished[0], file.wstring());
    // Close succeeds on the incomplete file. The block then ends and destroys the writer, so the
    // checks below prove that neither step deletes the file.
    EXPECT_EQ(writer.Close(), 0);
  }
  ASSERT_TRUE(std::filesystem::exists(file));
  // Two picture elements of profile 0 alone take 1875000 bytes, and the sound and the MXF
  // structure come on top.
  EXPECT_GT(std::filesystem::file_size(file), 2u * 937500u) << "the edit units written stay";
}

}  // namespace vespwriter
