// Files written by the ffmpeg command line, read by the kit and compared with
// what ffprobe reports of the same file: edit rate, duration, start timecode
// (rendered by libavutil), display size, scan, audio channels and bit depth,
// and the size of every essence element, edit unit by edit unit.
#include "ReadTestSupport.h"

#include "grvn/HeaderMetadata.h"
#include "grvn/MasterMetadata.h"
#include "grvn/RandomReader.h"
#include "TestSupport.h"

extern "C" {
#include <libavutil/rational.h>
#include <libavutil/timecode.h>
}

#include <gtest/gtest.h>

#include <map>

using namespace grvntest;
using namespace grvn;

namespace {

// One encode and its expected shape. The name becomes both the file name and the test name, so it
// has to be unique and hold only letters, digits and underscores.
struct FfmpegCase {
  const char* name;
  const char* args;  // ffmpeg arguments between the inputs and the output file
  const char* rate;
  const char* size;
  // Passed as -ac, which applies to every sound stream, so the file's total is channels times
  // streams: 1 x 2 = 2 for dnxhr_2997_df.
  int channels;  // of the sine source per stream
  int streams;   // sound streams
};

const FfmpegCase kCases[] = {
    {"h264_intra_25", "-c:v libx264 -profile:v high422 -pix_fmt yuv422p10le -x264-params keyint=1 -c:a pcm_s24le "
                      "-timecode 10:00:00:00",
     "25", "1920x1080", 1, 1},
    {"mpeg2_23976", "-c:v mpeg2video -c:a pcm_s16le -timecode 01:02:03:04", "24000/1001", "640x480", 2, 1},
    {"dnxhr_2997_df", "-c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p -c:a pcm_s24le -timecode '01:00:00;02'",
     "30000/1001", "1280x720", 1, 2},
    {"mpeg2_50i", "-c:v mpeg2video -flags +ildct+ilme -top 1 -c:a pcm_s16le -timecode 23:59:59:24", "25",
     "720x576", 1, 1},
    {"h264_5994", "-c:v libx264 -pix_fmt yuv420p -x264-params keyint=1 -c:a pcm_s24le -timecode 00:59:59:00",
     "60000/1001", "640x360", 1, 1},
};

class ReadFfmpeg : public ::testing::TestWithParam<FfmpegCase> {};

// The property tree keeps JSON values as text, so numbers are parsed here whether or not ffprobe
// quoted them. Dots in the path step into nested objects. A missing path or a text such as "N/A"
// throws, which fails the test.
std::int64_t number(const boost::property_tree::ptree& t, const std::string& path) {
  return std::stoll(t.get<std::string>(path));
}

// Renders the start frame count as text through libavutil, with the origin set to 0 so that the
// count alone decides the result. At 25 fps a count of 900000 gives 10:00:00:00; at 30000/1001
// with the drop-frame flag 107894 gives 01:00:00;02. A rate libavutil rejects gives "invalid",
// which matches no timecode.
std::string timecodeText(const GRVNMasterMetadata& m) {
  AVTimecode tc;
  const MXFRational rate = m.getEditRate();
  if (av_timecode_init(&tc, av_make_q(rate.numerator, rate.denominator),
                       m.isDropFrame() ? AV_TIMECODE_FLAG_DROPFRAME : 0, 0, nullptr) != 0)
    return "invalid";
  char buf[AV_TIMECODE_STR_SIZE];
  return av_timecode_make_string(&tc, buf, static_cast<int>(m.getStartTimecode()));
}

TEST_P(ReadFfmpeg, HeaderAndEssenceMatchFfprobe) {
  if (!testsupport::HaveTool("ffmpeg") || !testsupport::HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg not installed";
  const FfmpegCase& c = GetParam();
  testsupport::TempDir dir;
  const auto file = dir / (std::string(c.name) + ".mxf");
  // The picture is input 0 and sine s is input s + 1. The maps keep that order in the output, so
  // sound stream s has stream index 1 + s, which the size comparison at the end relies on.
  std::string inputs = std::string("-f lavfi -i testsrc=size=") + c.size + ":rate=" + c.rate;
  std::string maps = " -map 0:v";
  for (int s = 0; s < c.streams; ++s) {
    inputs += " -f lavfi -i sine=r=48000:f=" + std::to_string(440 * (s + 1));
    maps += " -map " + std::to_string(s + 1) + ":a";
  }
  ffmpeg(inputs + maps + " -t 0.5 -ac " + std::to_string(c.channels) + " " + c.args + " '" + file.string() + "'");
  ASSERT_TRUE(std::filesystem::exists(file));

  const auto probe = ffprobe(file, "-show_streams -show_format");
  const auto packets = ffprobe(file, "-show_packets -show_entries packet=stream_index,size");

  auto reader = createGRVNRandomReader(openFile(file), 1);
  auto h = std::make_shared<RecordingHandler>();
  reader->setMetadataHandler(h);
  reader->setEssenceHandler(h);
  reader->setSDTICPSystemHandler(h);
  reader->readMetadata(-1);
  // The cast gives null when no root arrived or it is of another type, and the assertion then
  // stops the test before the preface is used.
  auto preface = std::dynamic_pointer_cast<Preface>(h->root);
  ASSERT_TRUE(preface);
  const auto m = createGRVNMasterMetadata(preface);

  // Streams as ffprobe sees them.
  const boost::property_tree::ptree* video = nullptr;
  std::uint32_t channels = 0;
  int audioBits = 0;
  for (const auto& [key, s] : probe.get_child("streams")) {
    (void)key;
    // Points into probe, which therefore has to outlive every use of video.
    if (s.get<std::string>("codec_type") == "video") video = &s;
    if (s.get<std::string>("codec_type") == "audio") {
      // Channels add up over the sound streams, while the bit depth is simply the last stream's,
      // since all of them share one codec.
      channels += number(s, "channels");
      audioBits = number(s, "bits_per_sample");
    }
  }
  ASSERT_NE(video, nullptr);

  // The text must contain a slash, as in "25/1". Without one, npos + 1 wraps to 0 and both halves
  // would parse the same number.
  auto ratio = [](const std::string& text) {
    const auto slash = text.find('/');
    return MXFRational{std::stoi(text.substr(0, slash)), std::stoi(text.substr(slash + 1))};
  };
  const MXFRational rate = m->getEditRate();
  EXPECT_EQ(rate, ratio(video->get<std::string>("r_frame_rate")));
  const MXFRational tb = ratio(video->get<std::string>("time_base"));
  const std::int64_t durationTs = number(*video, "duration_ts");
  // Both durations are compared in seconds by cross-multiplying, so no division rounds. With a
  // time base of 1/25, a rate of 25/1 and 12 units: 12 * 1 * 25 = 300 = 12 * 25 * 1.
  EXPECT_EQ(static_cast<std::int64_t>(durationTs) * tb.numerator * rate.numerator,
            m->getDuration() * tb.denominator * rate.denominator);
  EXPECT_EQ(timecodeText(*m), probe.get<std::string>("format.tags.timecode"));
  const bool progressive = video->get<std::string>("field_order") == "progressive";
  EXPECT_EQ(m->isProgressive(), progressive);
  EXPECT_EQ(m->getDisplaySize().width, number(*video, "width"));
  // An interlaced picture's display height is that of one field, so 288 has to double to reach
  // ffprobe's 576.
  EXPECT_EQ(m->getDisplaySize().height * (m->isProgressive() ? 1u : 2u), number(*video, "height"));
  EXPECT_EQ(m->getChannelCount(), channels);
  EXPECT_EQ(m->getQuantizationBits(), static_cast<std::uint32_t>(audioBits));

  // Profile and level as the codec's own headers tell them to ffprobe.
  const std::string codec = video->get<std::string>("codec_name");
  const std::string profile = video->get<std::string>("profile", "");
  const std::uint16_t pl = m->getProfileAndLevel();
  if (codec == "h264") {
    EXPECT_EQ(m->getEssenceFormat() & 0xFF, 6u);
    // The intra profiles share profile_idc with their plain forms, so this map can't tell them
    // apart; the constraint check below does.
    const std::map<std::string, int> idc = {{"High 4:2:2 Intra", 122}, {"High 4:2:2", 122}, {"High 10 Intra", 110},
                                            {"High 10", 110},          {"High", 100},       {"Main", 77}};
    ASSERT_TRUE(idc.count(profile)) << profile;
    // The high byte is profile_idc and the low byte the level: High 4:2:2 at level 4.0 is 0x7A28,
    // that is 122 and 40.
    EXPECT_EQ(pl >> 8, idc.at(profile));
    EXPECT_EQ(pl & 0xFF, number(*video, "level"));
    // 0x10 is constraint_set3_flag, which marks the intra form of these High profiles.
    EXPECT_EQ((m->getProfileConstraint() & 0x10) != 0, profile.find("Intra") != std::string::npos);
  } else if (codec == "mpeg2video") {
    EXPECT_EQ(m->getEssenceFormat() & 0xFF, 3u);
    ASSERT_EQ(profile, "Main");
    // MPEG-2 keeps the profile in bits 4 to 6 and the level in the low four bits: Main profile at
    // Main level is 0x48, giving 4 and 8.
    EXPECT_EQ((pl >> 4) & 7, 4);
    EXPECT_EQ(pl & 0x0F, number(*video, "level"));
  } else {
    EXPECT_EQ(m->getEssenceFormat(), 0u);  // VC-3 belongs to no family the engine names
  }

  // Packet sizes per stream, in file order.
  std::map<int, std::vector<std::size_t>> sizes;
  for (const auto& [key, p] : packets.get_child("packets")) {
    (void)key;
    sizes[number(p, "stream_index")].push_back(number(p, "size"));
  }
  // This reference stays valid while sizes[1 + s] is looked up below, because a std::map doesn't
  // move its entries on insertion.
  const auto& videoSizes = sizes[number(*video, "index")];
  ASSERT_FALSE(videoSizes.empty());
  reader->prepareEssence(0, 0);
  for (std::size_t n = 0; n < videoSizes.size(); ++n) {
    // Emptied before each read so that the counts below cover this edit unit alone.
    h->elements.clear();
    h->systemElements.clear();
    reader->readEssence(0, static_cast<std::int64_t>(n));
    // ffmpeg writes a system item (ST 385 system metadata pack of 57 bytes)
    // into every content package.
    ASSERT_FALSE(h->systemElements.empty()) << "edit unit " << n;
    EXPECT_EQ(h->systemElements[0].size(), 57u);
    std::vector<std::size_t> sound;
    std::size_t picture = 0;
    int pictures = 0;
    for (const auto& e : h->elements) {
      // The thirteenth key byte gives the item type: 0x05 and 0x15 are picture, 0x06 and 0x16
      // sound, in the CP and GC forms.
      if (e.key[12] == 0x15 || e.key[12] == 0x05) {
        picture = e.value.size();
        ++pictures;
      }
      if (e.key[12] == 0x16 || e.key[12] == 0x06) sound.push_back(e.value.size());
    }
    ASSERT_EQ(pictures, 1) << "edit unit " << n;
    EXPECT_EQ(picture, videoSizes[n]) << "edit unit " << n;
    // Has to stop the test on a mismatch, because sound[s] is indexed up to c.streams below.
    ASSERT_EQ(sound.size(), static_cast<std::size_t>(c.streams)) << "edit unit " << n;
    for (int s = 0; s < c.streams; ++s) {
      const auto& audioSizes = sizes[1 + s];
      ASSERT_LT(n, audioSizes.size());
      EXPECT_EQ(sound[s], audioSizes[n]) << "edit unit " << n << " sound " << s;
    }
  }
  // Units count from 0, so the number of video packets is the first index past the end.
  EXPECT_THROW(reader->readEssence(0, static_cast<std::int64_t>(videoSizes.size())), util::assertion_failure);
}

// D-10 (IMX 50, 625 lines): the family code 257 and the figures the engine's
// format naming uses.
TEST(ReadFfmpegD10, CodeBitRateAndFieldSize) {
  if (!testsupport::HaveTool("ffmpeg") || !testsupport::HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg not installed";
  testsupport::TempDir dir;
  const auto file = dir / "d10.mxf";
  // The pad filter puts 32 lines above the 576 active ones, making the 608 lines coded.
  ffmpeg("-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=r=48000 -t 0.2 -vf pad=720:608:0:32 "
         "-c:v mpeg2video -pix_fmt yuv422p -intra_vlc 1 -g 1 -b:v 50M -minrate 50M -maxrate 50M -bufsize 2000000 "
         "-rc_init_occupancy 2000000 -flags +ildct+ilme -top 1 -non_linear_quant 1 -dc 10 -qmin 1 -qmax 12 "
         "-rc_max_vbv_use 1 -rc_min_vbv_use 1 -ps 1 -c:a pcm_s16le -f mxf_d10 '" + file.string() + "'");
  const auto probe = ffprobe(file, "-show_streams -select_streams v");
  // Only video streams were selected, so the front entry is the picture.
  const auto& video = probe.get_child("streams").front().second;
  auto reader = createGRVNRandomReader(openFile(file), 1);
  reader->readMetadata(-1);
  const auto m = createGRVNMasterMetadata(reader->getPreface());
  EXPECT_EQ(m->getEssenceFormat(), 257u);
  EXPECT_EQ(m->getBitRate(), 50000000u);
  EXPECT_FALSE(m->isProgressive());
  EXPECT_EQ(video.get<std::string>("field_order"), "tt");
  EXPECT_EQ(m->getDisplaySize().width, number(video, "width"));
  // Half of the 576 active lines; the 32 padded lines don't count.
  EXPECT_EQ(m->getDisplaySize().height, 288u);  // of one field
  // 0x85 has the escape bit set and stands for 4:2:2 profile at Main level, so the bit split used
  // for Main profile doesn't apply.
  EXPECT_EQ(m->getProfileAndLevel(), 0x85);
  EXPECT_EQ(m->getMaxGOP(), 1);
}

// ProRes: the family code and the profile from the picture coding label,
// against the profile ffprobe finds in the frames.
TEST(ReadFfmpegProRes, ProfileFromThePictureCoding) {
  if (!testsupport::HaveTool("ffmpeg") || !testsupport::HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg not installed";
  // The metadata numbers run one above the encoder's -profile:v values: 0 encodes Proxy, which
  // reads back as 1. The lookup goes by ffprobe's profile name, not by p.
  const std::map<std::string, int> profiles = {{"Proxy", 1}, {"LT", 2}, {"Standard", 3}, {"HQ", 4}};
  testsupport::TempDir dir;
  for (int p = 0; p < 4; ++p) {
    const auto file = dir / ("prores" + std::to_string(p) + ".mxf");
    ffmpeg("-f lavfi -i testsrc=size=640x360:rate=25 -t 0.12 -pix_fmt yuv422p10le -c:v prores -profile:v " +
           std::to_string(p) + " '" + file.string() + "'");
    const auto probe = ffprobe(file, "-show_streams -select_streams v");
    const std::string profile = probe.get_child("streams").front().second.get<std::string>("profile");
    ASSERT_TRUE(profiles.count(profile)) << profile;
    auto reader = createGRVNRandomReader(openFile(file), 1);
    reader->readMetadata(-1);
    const auto m = createGRVNMasterMetadata(reader->getPreface());
    EXPECT_EQ(m->getEssenceFormat() & 0xFF, 8u);
    EXPECT_EQ(m->getProfileAndLevel(), profiles.at(profile)) << profile;
    EXPECT_EQ(m->getComponentDepth(), 10u);
    EXPECT_EQ(m->getMaxGOP(), 1);
  }
}

// The generator makes the test names end in the case name, such as h264_intra_25, instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Files, ReadFfmpeg, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FfmpegCase>& info) { return std::string(info.param.name); });

}  // namespace
