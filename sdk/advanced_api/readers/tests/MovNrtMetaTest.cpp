// The QuickTime clip model: hand-built files for the rules ffmpeg cannot
// reach, and files written by the ffmpeg command line whose values must agree
// with ffprobe.
#include "MovAtomTestBuilder.h"
#include "LogCapture.h"
#include "Tools.h"
#include "TestSupport.h"
#include "readers/MovNrtMeta.h"

#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>

#include <cstdio>
#include <ctime>
#include <sstream>

using corvel::CLIP_INFO;
using corvel::FRAMEMODE;
namespace fs = std::filesystem;

namespace {

// Reads the blocks of a model.
struct MovModel : CMovNrtMeta {
  // The index is passed on unchecked, so callers must stay within the base class's array. The
  // tests use block 0 for the clip and block 1 to show that nothing else was filled.
  const CLIP_INFO& Block(int i) const { return m_clipInfo[i]; }
  void SetCameraKind(std::int32_t kind) { m_cameraKind = kind; }
};

// Keeps the folder and the model together. Members are destroyed in reverse order, so the model
// goes before the folder its file lies in. The reference from block() points into the model and is
// good only while this object lives, which is why the helpers hand it out by unique_ptr.
struct ReadClip {
  testsupport::TempDir dir;
  std::unique_ptr<MovModel> model = std::make_unique<MovModel>();
  const CLIP_INFO& block() const { return model->Block(0); }
};

// A result of 0 doesn't mean that the clip was accepted: the reader is expected to return 0 for
// missing and garbage files too, so callers must look at bValid. The name matters because it shows
// up in displayName and in the log text.
std::unique_ptr<ReadClip> ReadBuilt(const movtest::Clip& clip, const std::string& name = "clip.mov") {
  auto r = std::make_unique<ReadClip>();
  testsupport::WriteFile(r->dir / name, movtest::Build(clip));
  EXPECT_EQ(CMovNrtMeta::ReadFromMOV(r->model.get(), (r->dir / name).wstring()), 0);
  return r;
}

// Reads the file where it lies; the temporary folder inside the result stays empty. The caller's
// own folder must therefore still exist at this point.
std::unique_ptr<ReadClip> ReadFile(const fs::path& path) {
  auto r = std::make_unique<ReadClip>();
  EXPECT_EQ(CMovNrtMeta::ReadFromMOV(r->model.get(), path.wstring()), 0);
  return r;
}

// Widens byte by byte without decoding UTF-8, so it is right for ASCII text only. The probe values
// passed to it are ratios, numbers and plain names.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// "YYYY-MM-DD hh:mm:ss" in local time of a UTC calendar time.
std::wstring LocalText(int y, int mo, int d, int h, int mi, int s) {
  // The expected text depends on the time zone of the machine: timegm takes the fields as UTC and
  // localtime_r then shifts them to the local zone. The tm fields count years from 1900 and months
  // from 0, so February 2000 is stored as 100 and 1.
  std::tm utc{};
  utc.tm_year = y - 1900;
  utc.tm_mon = mo - 1;
  utc.tm_mday = d;
  utc.tm_hour = h;
  utc.tm_min = mi;
  utc.tm_sec = s;
  const std::time_t t = timegm(&utc);
  std::tm local{};
  localtime_r(&t, &local);
  wchar_t buf[32];
  // The text takes 19 characters and a terminator, which fits the 32 wide characters of the
  // buffer.
  std::swprintf(buf, 32, L"%4d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

// Frame count of an "hh:mm:ss:ff" / "hh:mm:ss;ff" time code at a rounded rate,
// drop frame counted the SMPTE 12M way.
std::uint32_t TimecodeFrames(const std::string& tc, std::uint32_t fps, bool drop) {
  // The separators are read into a, b and c and then ignored, so ';' doesn't switch on drop
  // counting; the caller must pass it in drop.
  unsigned h = 0, m = 0, s = 0, f = 0;
  char a, b, c;
  std::istringstream in(tc);
  in >> h >> a >> m >> b >> s >> c >> f;
  // Drop counting skips two frame numbers at each new minute except every tenth one. For
  // "00:09:59;29" at 30 that is 599 * 30 + 29 = 17999, less 2 * 9 = 18, which gives 17981.
  // "01:00:00;00" gives 108000 - 2 * (60 - 6) = 107892. The factor fps / 30 doubles the step at
  // 60.
  const std::uint32_t minutes = h * 60 + m;
  std::uint32_t frames = ((minutes * 60) + s) * fps + f;
  if (drop) frames -= 2 * (minutes - minutes / 10) * (fps / 30);
  return frames;
}

// A missing path gives an empty string instead of an exception. Dots separate levels, so
// "tags.timecode" looks for timecode below tags; a key that itself holds dots needs a different
// separator.
std::string Str(const boost::property_tree::ptree& t, const std::string& path) {
  return t.get<std::string>(path, "");
}

// A number of the probe's output (0 when missing).
std::uint32_t Num(const boost::property_tree::ptree& t, const std::string& path) {
  // Only a missing or empty value becomes 0. Text that doesn't start with a number makes
  // std::stoul throw, which fails the test.
  const std::string s = Str(t, path);
  return s.empty() ? 0u : static_cast<std::uint32_t>(std::stoul(s));
}

}  // namespace

TEST(MovNrtMeta, FrameRateClasses) {
  // One frame rate as a time scale and a sample duration, with the text and the frame mode
  // expected for it.
  struct Case {
    std::uint32_t timeScale, delta;
    bool drop;
    const wchar_t* text;  // empty: unsupported
    std::uint32_t mode;
  };
  // The rows show that rates are sorted into bands and not matched exactly: 26 counts as 25p, 40
  // as 30p and 60.1 as 60p, while 60.11, 49.95, 20 and an even 48 are refused. In the expected
  // modes the low bits hold the rounded rate (0x1E is 30). The whole-number rates add 0x40000000,
  // the drop-frame rows 0x80000000, and the 1001 rates without drop frame add nothing. A sample
  // duration of 0 must be refused as well.
  const Case cases[] = {
      {24000, 1001, false, L"23.98p", 24},          {24, 1, false, L"24p", 0x40000018},
      {25, 1, false, L"25p", 0x40000019},           {30000, 1001, false, L"29.97p", 30},
      {30000, 1001, true, L"29.97p", 0x8000001E},   {30, 1, false, L"30p", 0x4000001E},
      {48000, 1001, false, L"47.95p", 48},          {48, 1, false, L"", 0},
      {4995, 100, false, L"", 0},                 {50, 1, false, L"50p", 0x40000032},
      {60000, 1001, false, L"59.94p", 60},          {60000, 1001, true, L"59.94p", 0x8000003C},
      {60, 1, false, L"60p", 0x4000003C},           {601, 10, false, L"60p", 0x4000003C},
      {6011, 100, false, L"", 0},                   {40, 1, false, L"30p", 0x4000001E},
      {26, 1, false, L"25p", 0x40000019},           {20, 1, false, L"", 0},
      {24, 0, false, L"", 0},
  };
  for (const Case& k : cases) {
    movtest::Clip c;
    // Build puts these two values into both the video track and the time-code track, so the two
    // tracks agree in every row.
    c.timeScale = k.timeScale;
    c.sampleDelta = k.delta;
    c.dropFrame = k.drop;
    c.frames = 100;
    // Differs from the frame count of 100, so a mix-up of start and duration would show.
    c.startFrame = 3600;
    const auto r = ReadBuilt(c);
    const std::wstring text = k.text;
    SCOPED_TRACE(std::to_string(k.timeScale) + "/" + std::to_string(k.delta));
    EXPECT_EQ(r->block().bValid, !text.empty());
    EXPECT_EQ(r->block().formatFps, text);
    // Checked for the refused rows too, where both time codes must keep mode 0.
    EXPECT_EQ(static_cast<std::uint32_t>(r->block().ltcStart.GetFrameMode()), k.mode);
    EXPECT_EQ(static_cast<std::uint32_t>(r->block().duration.GetFrameMode()), k.mode);
    if (!text.empty()) {
      EXPECT_EQ(r->block().ltcStart.GetFrame(), 3600u);
      EXPECT_EQ(r->block().duration.GetFrame(), k.delta ? 100u : 0u);
    }
  }
}

TEST(MovNrtMeta, FillsTheModel) {
  movtest::Clip c;
  // QuickTime counts seconds from the start of 1904. The base 3029529600 is 35064 days, which
  // reaches 2000-01-01; 59 more days land on 29 February because 2000 is a leap year, and for the
  // same reason 365 days in the next line stop at 31 December.
  c.created = 3029529600u + 59 * 86400u + 3600u;        // 2000-02-29 01:00:00 UTC
  c.modified = 3029529600u + 365 * 86400u + 3723u;      // 2000-12-31 01:02:03 UTC
  c.videoFourcc = "apcn";
  c.width = 1440;
  c.height = 1080;
  // 1440 * 4 to 1080 * 3 is 5760:3240, which reduces to the 16:9 expected below.
  c.pasp = true;
  c.paspH = 4;
  c.paspV = 3;
  // The two zeros are the channel count and sample size of versions 0 and 1. SoundEntry doesn't
  // use them for version 2, where it writes fixed values there and takes the last two numbers
  // instead.
  c.sounds = {movtest::Sound{"lpcm", 2, 0, 0, 48000, 4, 16}, movtest::Sound{"lpcm", 2, 0, 0, 96000, 2, 24}};
  const auto r = ReadBuilt(c, "A001C002.MOV");
  const CLIP_INFO& b = r->block();
  ASSERT_TRUE(b.bValid);
  // One file fills one block; the next one must stay invalid.
  EXPECT_FALSE(r->model->Block(1).bValid);
  EXPECT_EQ(b.displayName, L"A001C002.MOV");
  EXPECT_TRUE(b.videoFormatPresent);
  EXPECT_EQ(b.videoCodecName, L"ProRes 422");
  EXPECT_EQ(b.pixel, 1440);
  EXPECT_EQ(b.numOfVerticalLine, 1080);
  EXPECT_EQ(b.aspectRatio, L"16:9");
  EXPECT_TRUE(b.ltcEnd == corvel::CTimecode());  // not set
  EXPECT_EQ(corvel::nrt::GetDateTime(b.creationDate), LocalText(2000, 2, 29, 1, 0, 0));
  EXPECT_EQ(corvel::nrt::GetDateTime(b.lastUpdate), LocalText(2000, 12, 31, 1, 2, 3));
  EXPECT_TRUE(b.audioFormatPresent);
  // The channels of both tracks are added: 4 + 2.
  EXPECT_EQ(b.numOfChannel, 6);
  ASSERT_EQ(b.audioChannels.size(), 6u);
  // All six entries carry the 24 bits and 96000 of the second track, although the first four
  // channels come from a track with 16 bits and 48000. The last sound track sets the format for
  // the whole clip.
  for (const auto& ch : b.audioChannels) {
    EXPECT_EQ(ch.audioCodec, L"LPCM");
    EXPECT_EQ(ch.bitDepth, 24);
    EXPECT_EQ(ch.samplingRate, 96000u);
    EXPECT_EQ(ch.port, L"");
  }
  EXPECT_FALSE(b.acquisitionRecordPresent);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(r->model->GetMXFRational(), (MXFRational{24000, 1001}));
}

TEST(MovNrtMeta, AspectRatioRules) {
  struct Case {
    bool pasp;
    std::uint32_t h, v;
    std::uint16_t width, height;
    const wchar_t* expected;
  };
  // The ratio is width * h to height * v, reduced: 1920 * 2 to 1080 gives 32:9. Without a pasp
  // atom, or when the second term is 0, the text is empty, but a first term of 0 gives "0:1". The
  // last row multiplies 4294967295 by 65535, a product that needs 64-bit arithmetic.
  const Case cases[] = {
      {false, 1, 1, 1920, 1080, L""},           {true, 1, 1, 1920, 1080, L"16:9"},
      {true, 4, 3, 1440, 1080, L"16:9"},        {true, 2, 1, 1920, 1080, L"32:9"},
      {true, 1, 0, 1920, 1080, L""},            {true, 0, 1, 1920, 1080, L"0:1"},
      {true, 1, 1, 0, 0, L""},                  {true, 0xFFFFFFFFu, 1, 0xFFFF, 1, L"281470681677825:1"},
  };
  for (const Case& k : cases) {
    movtest::Clip c;
    c.pasp = k.pasp;
    c.paspH = k.h;
    c.paspV = k.v;
    c.width = k.width;
    c.height = k.height;
    EXPECT_EQ(ReadBuilt(c)->block().aspectRatio, k.expected) << k.h << ":" << k.v;
  }
}

TEST(MovNrtMeta, Rdd18KeysBecomeAcquisitionItems) {
  movtest::Clip c;
  // Build gives each pair its own key index, so the repeated white balance becomes two keys and
  // two items and reaches the reader as a real duplicate.
  c.keys = {
      {"org.smpte.rdd18.camera.isosensitivity", "800"},
      {"org.smpte.rdd18.camera.whitebalance", "5600"},
      {"org.smpte.rdd18.camera.whitebalance", "3200"},  // repeated: the first value stays
      {"org.smpte.rdd18.camera.capturegammaequation", "Q-Log3"},
      {"org.smpte.rdd18.camera.exposureindexofphotometer", "640"},
      {"org.smpte.rdd18.camera.autowhitebalancemode", "Preset"},
      {"org.smpte.rdd18.camera.gammaforcdl", "Scene Linear"},
      {"org.smpte.rdd18.monitoring.basecurve", "Rec709"},
      {"org.smpte.rdd18.monitoring.description", "Caf\xc3\xa9 look"},
      {"org.smpte.rdd18.camera.ISOSensitivity", "100"},  // other spelling: not an item
      {"com.apple.quicktime.make", "Tavrin"},
  };
  const auto r = ReadBuilt(c);
  const CLIP_INFO& b = r->block();
  EXPECT_TRUE(b.acquisitionRecordPresent);
  // Item names can't be derived from the keys by changing case alone, as the monitoring names
  // below show: "basecurve" becomes MonitoringBaseCurve and "description" becomes
  // MonitoringDescriptions.
  const std::map<std::wstring, std::wstring> camera = {
      {L"ISOSensitivity", L"800"},           {L"WhiteBalance", L"5600"},
      {L"CaptureGammaEquation", L"Q-Log3"},  {L"ExposureIndexOfPhotoMeter", L"640"},
      {L"AutoWhiteBalanceMode", L"Preset"},  {L"GammaForCDL", L"Scene Linear"},
  };
  // The two UTF-8 bytes c3 a9 in the file must arrive as the single character U+00E9.
  const std::map<std::wstring, std::wstring> monitoring = {
      {L"MonitoringBaseCurve", L"Rec709"}, {L"MonitoringDescriptions", L"Caf\u00e9 look"}};
  // Whole maps are compared, so an extra item, such as one made from the make key or the oddly
  // spelled key, would fail here as well as a missing one.
  EXPECT_EQ(b.acquisitionGroups.at(L"CameraUnitMetadataSet"), camera);
  EXPECT_EQ(b.acquisitionGroups.at(L"TavrinK90CameraMetadataSet"), monitoring);
  EXPECT_EQ(b.acquisitionGroups.size(), 2u);

  corvel::VIDEO_FORMAT format{};
  ASSERT_EQ(r->model->GetVideoFormat(&format), 0);
  EXPECT_EQ(format.width, 1920);

  // Only monitoring keys: no camera group.
  movtest::Clip m;
  m.keys = {{"org.smpte.rdd18.monitoring.basecurve", "HLG"}};
  const auto rm = ReadBuilt(m);
  // Uses count because at() would throw for the group that is expected to be absent.
  EXPECT_EQ(rm->block().acquisitionGroups.count(L"CameraUnitMetadataSet"), 0u);
  EXPECT_EQ(rm->block().acquisitionGroups.at(L"TavrinK90CameraMetadataSet").at(L"MonitoringBaseCurve"), L"HLG");
}

TEST(MovNrtMeta, UnknownTrackLeavesTheModelUntouched) {
  // Created before the read so that it sees what the reader logs.
  testsupport::LogCapture log(2);
  movtest::Clip c;
  // Only the fourcc differs from a clip that reads well, so the refusal can come from nothing
  // else. Even the display name must stay empty.
  c.videoFourcc = "avc1";
  const auto r = ReadBuilt(c, "h264.mov");
  EXPECT_FALSE(r->block().bValid);
  EXPECT_FALSE(r->block().videoFormatPresent);
  EXPECT_TRUE(r->block().displayName.empty());
  corvel::VIDEO_FORMAT format{};
  EXPECT_NE(r->model->GetVideoFormat(&format), 0);
  // The reader must write one line under its own prefix, not one for each thing it could not use.
  EXPECT_EQ(log.Count("<CMovNrtMeta> "), 1);
  EXPECT_TRUE(log.Has("h264.mov has unknown AV track."));
}

TEST(MovNrtMeta, UnreadableFilesGiveAnInvalidModel) {
  testsupport::TempDir dir;
  // Holds the bytes of a good clip, so it is the file name ending that makes the reader refuse it.
  // The garbage file fails on its contents, as its first size field reads 0x78787878 in a file of
  // 1000 bytes; missing.mov is never written.
  testsupport::WriteFile(dir / "clip.mp4", movtest::Build(movtest::Clip{}));
  testsupport::WriteFile(dir / "garbage.mov", std::string(1000, 'x'));
  for (const char* name : {"clip.mp4", "missing.mov", "garbage.mov"}) {
    // A new capture for each file, so a message from the previous round can't satisfy the check.
    testsupport::LogCapture log(2);
    MovModel model;
    EXPECT_EQ(CMovNrtMeta::ReadFromMOV(&model, (dir / name).wstring()), 0);
    EXPECT_FALSE(model.Block(0).bValid) << name;
    EXPECT_TRUE(model.Block(0).formatFps.empty()) << name;
    EXPECT_TRUE(log.Has("not supported FPS")) << name;
    DisplayMetaList list;
    EXPECT_EQ(model.GetDisplayMeta(0, &list), static_cast<corvel::RESULT>(0x80000001)) << name;
    EXPECT_TRUE(list.empty());
  }
  // A null model must be tolerated and still give 0.
  EXPECT_EQ(CMovNrtMeta::ReadFromMOV(nullptr, (dir / "clip.mp4").wstring()), 0);
}

// ---- files written by ffmpeg ----------------------------------------------------------------

class MovFfmpeg : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so the bodies can rely on both tools.
  void SetUp() override {
    if (!testsupport::HaveTool("ffmpeg") || !testsupport::HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg not installed";
  }
  // The output path is put last and in single quotes, so args must end where an output file name
  // may follow, and the name must not hold a quote. A failed run is recorded but doesn't stop the
  // test; the path is returned either way.
  fs::path Make(const std::string& name, const std::string& args) {
    const fs::path p = dir_ / name;
    EXPECT_TRUE(testsupport::Ffmpeg(args + " '" + p.string() + "'")) << args;
    return p;
  }
  static boost::property_tree::ptree Probe(const fs::path& p) {
    return testsupport::Ffprobe(p, "-show_streams -show_format");
  }
  // The result points into the tree, so a caller that keeps it must hold the tree in a variable.
  // Calling it on a temporary works only when the value is copied out within the same expression,
  // as Str does.
  static const boost::property_tree::ptree& Stream(const boost::property_tree::ptree& t, const std::string& type,
                                                   int n = 0) {
    for (const auto& [k, s] : t.get_child("streams")) {
      // n goes down only when the type matches, because && stops early otherwise. With "audio" and
      // n = 2 this returns the third sound stream, whatever other streams lie between.
      if (Str(s, "codec_type") == type && n-- == 0) return s;
    }
    // Static, so the returned reference stays valid after the call; lookups in it then give empty
    // strings and zeros.
    static const boost::property_tree::ptree none;
    ADD_FAILURE() << "no " << type << " stream";
    return none;
  }
  testsupport::TempDir dir_;
};

TEST_F(MovFfmpeg, ProResProfilesAndTags) {
  struct Case {
    std::string args;
    const wchar_t* profile;
  };
  const Case cases[] = {
      {"-profile:v 0", L"ProRes 422 Proxy"}, {"-profile:v 1", L"ProRes 422 LT"},
      {"-profile:v 2", L"ProRes 422"},       {"-profile:v 3", L"ProRes 422 HQ"},
      {"-profile:v 4 -pix_fmt yuva444p10le", L"ProRes 4444"},
      {"-profile:v 5 -pix_fmt yuv444p10le", L"ProRes 4444 XQ"},
  };
  // A second source for the expected name: the table above goes by the encoder option, this one by
  // the tag ffprobe reports. The model must agree with both.
  const std::map<std::string, std::wstring> tagText = {
      {"apco", L"ProRes 422 Proxy"}, {"apcs", L"ProRes 422 LT"}, {"apcn", L"ProRes 422"},
      {"apch", L"ProRes 422 HQ"},    {"ap4h", L"ProRes 4444"},   {"ap4x", L"ProRes 4444 XQ"}};
  int n = 0;
  for (const Case& k : cases) {
    const auto p = Make("p" + std::to_string(n++) + ".mov",
                        "-f lavfi -i testsrc=size=96x54:rate=25 -t 0.2 -c:v prores_ks " + k.args);
    const auto probe = Probe(p);
    const auto& v = Stream(probe, "video");
    const auto r = ReadFile(p);
    SCOPED_TRACE(k.args);
    ASSERT_TRUE(r->block().bValid);
    EXPECT_EQ(r->block().videoCodecName, k.profile);
    EXPECT_EQ(r->block().videoCodecName, tagText.at(Str(v, "codec_tag_string")));
    EXPECT_EQ(static_cast<std::uint32_t>(r->block().pixel), Num(v, "width"));
    EXPECT_EQ(static_cast<std::uint32_t>(r->block().numOfVerticalLine), Num(v, "height"));
    EXPECT_EQ(r->block().formatFps, L"25p");
    EXPECT_EQ(r->block().duration.GetFrame(), Num(v, "nb_frames"));
  }
  // The fourcc decides, not the coded profile: an HQ stream retagged by a
  // stream copy with -vtag.
  const auto hq = Make("hq.mov", "-f lavfi -i testsrc=size=96x54:rate=25 -t 0.2 -c:v prores_ks -profile:v 3");
  // A stream copy leaves the coded HQ frames as they are and changes only the tag in the sample
  // description.
  const auto lt = Make("retag.mov", "-i '" + hq.string() + "' -c copy -vtag apcs");
  // Makes sure the new tag was really written; otherwise the next check would say nothing about
  // the rule.
  ASSERT_EQ(Str(Stream(Probe(lt), "video"), "codec_tag_string"), "apcs");
  EXPECT_EQ(ReadFile(lt)->block().videoCodecName, L"ProRes 422 LT");
}

TEST_F(MovFfmpeg, TimecodesAt23976And2997DropFrame) {
  struct Case {
    std::string rate, timecode;
    const wchar_t* fps;
    std::uint32_t mode, roundFps;
    bool drop;
    const wchar_t* startText;
  };
  // The separator before the frames selects drop frame: the last row has the same rate as the two
  // before it, but its ':' gives mode 30 without the drop bit. In the model's own text drop frame
  // shows as a '.' between minutes and seconds, not as ';'.
  const Case cases[] = {
      {"24000/1001", "01:00:00:00", L"23.98p", 24, 24, false, L"01:00:00:00"},
      {"24000/1001", "10:59:59:23", L"23.98p", 24, 24, false, L"10:59:59:23"},
      {"30000/1001", "01:00:00;00", L"29.97p", 0x8000001E, 30, true, L"01:00.00:00"},
      {"30000/1001", "00:09:59;29", L"29.97p", 0x8000001E, 30, true, L"00:09.59:29"},
      {"30000/1001", "00:00:10:00", L"29.97p", 30, 30, false, L"00:00:10:00"},
  };
  int n = 0;
  for (const Case& k : cases) {
    // The quotes matter for the drop-frame rows, since a shell would take a bare ';' as the end of
    // the command. The 30 frames are used again in the end time code below.
    const auto p = Make("tc" + std::to_string(n++) + ".mov", "-f lavfi -i testsrc=size=64x48:rate=" + k.rate +
                                                                 " -frames:v 30 -c:v prores_ks -profile:v 3 -timecode '" +
                                                                 k.timecode + "'");
    const auto probe = Probe(p);
    const auto& v = Stream(probe, "video");
    std::string tc = Str(v, "tags.timecode");
    // The time code may be reported on the video stream or only on the data stream of the
    // time-code track, so the second is the fallback.
    if (tc.empty()) tc = Str(Stream(probe, "data"), "tags.timecode");
    ASSERT_EQ(tc, k.timecode);

    const auto r = ReadFile(p);
    const CLIP_INFO& b = r->block();
    SCOPED_TRACE(k.timecode);
    ASSERT_TRUE(b.bValid);
    EXPECT_EQ(b.formatFps, k.fps);
    EXPECT_EQ(static_cast<std::uint32_t>(b.ltcStart.GetFrameMode()), k.mode);
    EXPECT_EQ(static_cast<std::uint32_t>(b.duration.GetFrameMode()), k.mode);
    EXPECT_EQ(b.ltcStart.GetFrame(), TimecodeFrames(tc, k.roundFps, k.drop));
    EXPECT_EQ(b.duration.GetFrame(), Num(v, "nb_frames"));
    EXPECT_EQ(b.ltcStart.GetString(true, false), k.startText);

    DisplayMetaList list;
    ASSERT_EQ(r->model->GetDisplayMeta(0, &list), 0);
    EXPECT_EQ(list.Value(L"Start"), k.startText);
    EXPECT_EQ(list.Value(L"Drop Frame"), k.drop ? L"DF" : L"NDF");
    EXPECT_EQ(list.Value(L"Format FPS"), k.fps);
    EXPECT_EQ(list.Value(L"Video Codec"), L"ProRes 422 HQ");
    // End = start + duration - 1, checked against the time code arithmetic
    // of the frame counts.
    const corvel::CTimecode end(b.ltcStart.GetFrame() + 30 - 1, b.ltcStart.GetFrameMode());
    EXPECT_EQ(list.Value(L"End"), end.GetString(true, false));
  }
}

TEST_F(MovFfmpeg, SeveralSoundTracks) {
  // The tracks have 2, 1 and 4 channels, and only the last has 24 bits, so the total and the
  // source of the bit depth can both be told from the results.
  const auto p = Make("snd.mov",
                      "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=r=48000 -f lavfi -i sine=r=48000 "
                      "-f lavfi -i sine=r=48000 -t 0.2 -map 0 -map 1 -map 2 -map 3 -c:v prores_ks "
                      "-c:a:0 pcm_s16le -ac:a:0 2 -c:a:1 pcm_s16le -ac:a:1 1 -c:a:2 pcm_s24le -ac:a:2 4");
  const auto probe = Probe(p);
  std::uint32_t channels = 0;
  for (int i = 0; i < 3; ++i) channels += Num(Stream(probe, "audio", i), "channels");
  const auto& last = Stream(probe, "audio", 2);
  const auto r = ReadFile(p);
  const CLIP_INFO& b = r->block();
  ASSERT_TRUE(b.bValid);
  EXPECT_EQ(channels, 7u);
  EXPECT_EQ(b.numOfChannel, channels);
  ASSERT_EQ(b.audioChannels.size(), channels);
  // Taken from the last stream, in line with the rule that the last sound track decides; the
  // display list below shows one value for the whole clip as well.
  EXPECT_EQ(b.audioChannels.back().samplingRate, Num(last, "sample_rate"));
  EXPECT_EQ(b.audioChannels.back().bitDepth, Num(last, "bits_per_sample"));
  // Confirms that the 24-bit track uses the in24 form, so the LPCM name expected below covers that
  // tag too.
  EXPECT_EQ(Str(last, "codec_tag_string"), "in24");

  DisplayMetaList list;
  ASSERT_EQ(r->model->GetDisplayMeta(0, &list), 0);
  EXPECT_EQ(list.Value(L"Number of Audio Channels"), L"7");
  EXPECT_EQ(list.Value(L"Audio Codec"), L"LPCM");
  EXPECT_EQ(list.Value(L"Audio Bit Depth"), L"24");
  EXPECT_EQ(list.Value(L"Audio Sampling Rate"), L"48000");
}

TEST_F(MovFfmpeg, HighRateLpcmVersion2) {
  // 96000 doesn't fit the 16 integer bits of the older rate field, so the rate has to be read from
  // the version 2 fields.
  const auto p = Make("hr.mov",
                      "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=r=96000 -t 0.2 -c:v prores_ks "
                      "-c:a pcm_s24le -ar 96000 -ac 2");
  const auto probe = Probe(p);
  const auto& a = Stream(probe, "audio");
  ASSERT_EQ(Str(a, "codec_tag_string"), "lpcm");
  const auto r = ReadFile(p);
  ASSERT_TRUE(r->block().bValid);
  EXPECT_EQ(r->block().numOfChannel, Num(a, "channels"));
  EXPECT_EQ(r->block().audioChannels.at(0).samplingRate, 96000u);
  EXPECT_EQ(r->block().audioChannels.at(0).bitDepth, Num(a, "bits_per_sample"));
}

TEST_F(MovFfmpeg, PixelAspectAndDates) {
  const auto p = Make("sar.mov",
                      "-f lavfi -i testsrc=size=1440x1080:rate=25 -frames:v 2 -vf setsar=4/3 -c:v prores_ks "
                      "-profile:v 0 -metadata creation_time=2021-03-04T05:06:07Z");
  const auto probe = Probe(p);
  const auto& v = Stream(probe, "video");
  const auto r = ReadFile(p);
  ASSERT_TRUE(r->block().bValid);
  EXPECT_EQ(Str(v, "sample_aspect_ratio"), "4:3");
  // Compared with the probe first and then with the fixed text, so an error shared by the model
  // and the probe would still show.
  EXPECT_EQ(r->block().aspectRatio, W(Str(v, "display_aspect_ratio")));
  EXPECT_EQ(r->block().aspectRatio, L"16:9");
  // The first 19 characters leave out the fraction and the zone mark that may follow the seconds.
  ASSERT_EQ(Str(probe, "format.tags.creation_time").substr(0, 19), "2021-03-04T05:06:07");
  EXPECT_EQ(corvel::nrt::GetDateTime(r->block().creationDate), LocalText(2021, 3, 4, 5, 6, 7));
  DisplayMetaList list;
  ASSERT_EQ(r->model->GetDisplayMeta(0, &list), 0);
  EXPECT_EQ(list.Value(L"Creation Date"), LocalText(2021, 3, 4, 5, 6, 7));
  EXPECT_EQ(list.Value(L"Aspect Ratio"), L"16:9");
  // The stored size, not the 1920 pixels that the 4:3 pixel shape would give on display.
  EXPECT_EQ(list.Value(L"Resolution"), L"1440x1080");
}

TEST_F(MovFfmpeg, MetadataKeys) {
  // Without use_metadata_tags ffmpeg doesn't write these custom names as metadata keys, and there
  // would be nothing to read.
  const auto p = Make("keys.mov",
                      "-f lavfi -i testsrc=size=64x48:rate=24 -t 0.2 -c:v prores_ks -movflags use_metadata_tags "
                      "-metadata org.smpte.rdd18.camera.isosensitivity=800 "
                      "-metadata org.smpte.rdd18.camera.whitebalance=5600 "
                      "-metadata org.smpte.rdd18.camera.capturegammaequation=Q-Log3 "
                      "-metadata org.smpte.rdd18.monitoring.basecurve=Rec709 "
                      "-metadata com.example.other=ignored");
  const auto probe = Probe(p);
  const auto r = ReadFile(p);
  const CLIP_INFO& b = r->block();
  ASSERT_TRUE(b.bValid);
  const auto& cums = b.acquisitionGroups.at(L"CameraUnitMetadataSet");
  const auto tag = [&](const std::string& key) {
    // The tag names contain dots, which would be taken as levels by default, so this path uses '/'
    // as its separator.
    return W(probe.get<std::string>(boost::property_tree::ptree::path_type("format/tags/" + key, '/'), ""));
  };
  EXPECT_EQ(cums.at(L"ISOSensitivity"), tag("org.smpte.rdd18.camera.isosensitivity"));
  EXPECT_EQ(cums.at(L"WhiteBalance"), tag("org.smpte.rdd18.camera.whitebalance"));
  EXPECT_EQ(cums.at(L"ISOSensitivity"), L"800");
  // The three camera keys and nothing more; the unrelated key must not become an item.
  EXPECT_EQ(cums.size(), 3u);
  EXPECT_EQ(b.acquisitionGroups.at(L"TavrinK90CameraMetadataSet").at(L"MonitoringBaseCurve"), L"Rec709");

  DisplayMetaList list;
  ASSERT_EQ(r->model->GetDisplayMeta(0, &list), 0);
  // Pins the number of rows for this clip, so a row added to or taken from the display list means
  // changing it here.
  EXPECT_EQ(list.size(), 65u);
  EXPECT_EQ(list.Value(L"ISO Sensitivity"), L"800");
  EXPECT_EQ(list.Value(L"White Balance"), L"5600");
  EXPECT_EQ(list.Value(L"Capture Gamma Equation"), L"Q-Log3");
  EXPECT_EQ(list.Value(L"Monitoring Base Curve"), L"Rec709");
  corvel::VIDEO_FORMAT format{};
  ASSERT_EQ(r->model->GetVideoFormat(&format), 0);
}

TEST_F(MovFfmpeg, H264TrackIsUnknown) {
  // Encodes one frame and throws the output away, just to learn whether this ffmpeg has the
  // encoder.
  if (!testsupport::Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 1 -c:v libx264 -f null -")) {
    GTEST_SKIP() << "no libx264";
  }
  const auto p = Make("h264.mov", "-f lavfi -i testsrc=size=64x48:rate=25 -t 0.2 -c:v libx264 -timecode 01:00:00:00");
  ASSERT_EQ(Str(Stream(Probe(p), "video"), "codec_tag_string"), "avc1");
  // Starts after the file has been made, so it covers just the read.
  testsupport::LogCapture log(2);
  const auto r = ReadFile(p);
  EXPECT_FALSE(r->block().bValid);
  EXPECT_TRUE(log.Has("has unknown AV track."));
  DisplayMetaList list;
  // A refused clip gives this error code and leaves the list empty, the same as an unreadable
  // file.
  EXPECT_EQ(r->model->GetDisplayMeta(0, &list), static_cast<corvel::RESULT>(0x80000001));
  EXPECT_TRUE(list.empty());
}
