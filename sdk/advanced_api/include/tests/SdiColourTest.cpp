// What a caller of the engine sees on the SDI card and its own display, with
// ffmpeg as the judge (its decode of the card's raw streams and of the
// source clips):
// - the Y'CbCr link ('v210') shows the colours of the R'G'B' link ('r210'):
//   every bar of the RAW demo clip, of a 16-bit DPX and of an OpenEXR
//   picture is the BT.709 legal-range conversion of the same frame's 'r210'
//   codes, greys exactly;
// - compressed clips (ProRes in QuickTime, H.264 in MXF, one of them flagged
//   full range) are read in the range they were recorded in when no range is
//   chosen: the display and the image generator's still equal ffmpeg's RGB
//   decode, 'r210' black is 64 and white 940; a range chosen still applies
//   (and, given up, the clip's range is back); 'v210' carries the clip's
//   codes in video range; handed no colour setting at all, the player
//   shows them as their BT.709 decode too (ffmpeg's colour bars);
// - DPX sequences are read in the range they were recorded in when no range
//   is chosen: full range unless the file states the video pair (64 and
//   940), on the card's two links and on the display alike.
#include <fendrel/Clip.h>
#include <fendrel/ColorParam.h>
#include <fendrel/Host.h>
#include <fendrel/Image.h>
#include <fendrel/ImageGenerator.h>
#include <fendrel/MonitorDevice.h>
#include <fendrel/Player.h>
#include <fendrel/Result.h>
#include <fendrel/Structure.h>

#include "ScanDone.h"
#include "TestSupport.h"
#include "Tools.h"
#include "VirtualSdiCard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sdi_colour_test {

using namespace corvel;
namespace fs = std::filesystem;

// The card's picture size (an HD mode: the engine offers those and UHD) and
// the player's display size.
constexpr int kW = 1920;
constexpr int kH = 1080;
const char* const kCard = "[card]\nmodel = Colour Card\nmode = 1080p25 Hp25 1920 1080 1000 25000 v210,r210\n";

// The first picture delivered to the caller: BGRx rows.
class FirstPicture final : public IVideoCapture {
 public:
  RESULT NotifyVideoBuffer(boost::shared_ptr<IVideoDeliverBuffer> buffer) override {
    std::lock_guard lock(m_mutex);
    if (m_got) return rc::OK;
    const std::uint8_t* p = buffer->GetPicture();
    if (p != nullptr && buffer->GetWidth() == static_cast<std::uint32_t>(kW) &&
        buffer->GetHeight() == static_cast<std::uint32_t>(kH) && buffer->GetPictureSize() >= kW * kH * 4u) {
      m_bgrx.assign(p, p + kW * kH * 4);
    }
    m_got = true;
    m_cond.notify_all();
    return rc::OK;
  }
  RESULT NotifyVideoScale(const VIDEO_FORMAT*) override { return rc::OK; }
  RESULT NotifyFrameMetadata(boost::shared_ptr<IClipMeta>) override { return rc::OK; }
  std::vector<std::uint8_t> Wait() {
    std::unique_lock lock(m_mutex);
    m_cond.wait_for(lock, std::chrono::seconds(120), [&] { return m_got; });
    return m_bgrx;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_got = false;
  std::vector<std::uint8_t> m_bgrx;
};

// One byte of every picture delivered to the caller, and a wait for a
// value that satisfies a test.
class PixelWatch final : public IVideoCapture {
 public:
  explicit PixelWatch(std::size_t at) : m_at(at) {}
  RESULT NotifyVideoBuffer(boost::shared_ptr<IVideoDeliverBuffer> buffer) override {
    const std::uint8_t* p = buffer->GetPicture();
    if (p == nullptr || buffer->GetPictureSize() <= m_at) return rc::OK;
    std::lock_guard lock(m_mutex);
    m_last = p[m_at];
    m_cond.notify_all();
    return rc::OK;
  }
  RESULT NotifyVideoScale(const VIDEO_FORMAT*) override { return rc::OK; }
  RESULT NotifyFrameMetadata(boost::shared_ptr<IClipMeta>) override { return rc::OK; }
  template <class Test>
  bool WaitFor(Test test) {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, testsupport::kWorkWait, [&] { return m_last >= 0 && test(m_last); });
  }
  int Last() {
    std::lock_guard lock(m_mutex);
    return m_last;
  }

 private:
  const std::size_t m_at;
  std::mutex m_mutex;
  std::condition_variable m_cond;
  int m_last = -1;
};

using exported_test::ScanDone;

// The engine, a host and the clips of one folder.
class Engine {
 public:
  explicit Engine(const fs::path& folder) {
    if (Initialize(nullptr, &m_manager) < 0 || m_manager->CreateLocalHost(&m_host) < 0) return;
    const std::wstring root = folder.wstring();
    IStructureOperator* op = nullptr;
    if (m_host->CreateStructure(root.c_str(), 4, &m_structure) != rc::OK ||
        m_structure->GetOperator(&op) != rc::OK)
      return;
    ScanDone done;
    op->AddStateListener(&done);
    CStructureOperationResult result;
    if (op->Update(true, &result) == rc::OK) done.Wait();
    op->RemoveStateListener(&done);
    m_structure->GetClipList(&m_clips);
  }
  ~Engine() {
    if (m_manager != nullptr) Finalize();
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  ILocalHost* Host() const { return m_host; }
  const std::vector<IClip*>& Clips() const { return m_clips; }

 private:
  IHostManager* m_manager = nullptr;
  ILocalHost* m_host = nullptr;
  IStructure* m_structure = nullptr;
  std::vector<IClip*> m_clips;
};

struct Shown {
  testsupport::Planes10 card;         // Y Cb Cr ('v210') or G B R ('r210')
  std::vector<std::uint8_t> display;  // BGRx
};

// Plays the clip's first frames with the card's Y'CbCr (colorFormat 0) or
// R'G'B' (1) mode selected; the first picture of the card and of the caller.
// colorFormat -1 selects no mode: the caller's picture alone.
bool PlayFirstFrame(Engine& engine, IClip* clip, const ColorParam* colour, int colorFormat,
                    const testsupport::VirtualSdiCard& card, Shown* shown) {
  if (clip == nullptr) return false;
  boost::shared_ptr<IDevMonitor> monitor;
  if (colorFormat >= 0) {
    monitor = GetMonitorDevice(nullptr);
    if (!monitor || monitor->GetUnitCount() != 1u) return false;
    auto unit = monitor->GetUnit(nullptr, 0);
    bool selected = false;
    for (int i = 0; i < unit->GetModeCount() && !selected; ++i) {
      auto mode = unit->GetMode(nullptr, i);
      MonitorModeInfo info;
      if (mode->GetModeInfo(&info) == 0 && info.colorFormat == colorFormat) selected = monitor->Select(mode) == rc::OK;
    }
    if (!selected) return false;
  }
  const std::size_t before = card.Streams().size();

  IPlayer* player = nullptr;
  if (engine.Host()->CreatePlayer(&player) != rc::OK) return false;
  FirstPicture picture;
  player->SetVideoCapture(&picture);
  player->SetLoopMode(false);
  VIDEO_SCALE scale;
  scale.width = kW;
  scale.height = kH;
  player->SetDisplaySetting(&scale, nullptr, nullptr, nullptr, nullptr);
  if (colour != nullptr) player->SetColorSetting(colour, 1);
  bool ok = player->Ready(clip, false) == rc::OK && player->Play(-1, -1) == rc::OK;
  if (ok) shown->display = picture.Wait();
  if (colorFormat < 0) {
    player->Stop(false);
    engine.Host()->DeletePlayer(player);
    return ok && !shown->display.empty();
  }
  // The card's first frame: wait for its index line.
  std::vector<fs::path> streams;
  if (ok) {
    testsupport::WaitUntil(
        [&] {
          streams = card.Streams();
          return streams.size() > before && !testsupport::VirtualSdiCard::ReadIndex(streams.back()).empty();
        },
        std::chrono::milliseconds(10));
  }
  player->Stop(false);
  engine.Host()->DeletePlayer(player);
  ok = ok && streams.size() > before;
  return ok && testsupport::DecodeStreamFrame(streams.back(), kW, kH, 0, &shown->card);
}

// A compressed clip written by ffmpeg: its folder's name, its file name and
// the coding options.
struct CodedClip {
  const char* name;
  const char* file;
  const char* coding;
};
const CodedClip kProRes{"prores", "C001.mov", "-c:v prores_ks -profile:v 3"};
const CodedClip kH264Mxf{"h264", "H001.mxf", "-c:v libx264 -profile:v high422 -x264-params keyint=1 -f mxf"};

// Writes two frames of the lavfi source as the clip (10-bit 4:2:2, BT.709,
// flagged video or full range) into its folder under root: its path, or an
// empty path when ffmpeg fails.
fs::path WriteCodedClip(const fs::path& root, const CodedClip& clip, const std::string& source, bool full) {
  const fs::path dir = root / clip.name;
  fs::create_directories(dir);
  const fs::path path = dir / clip.file;
  const bool ok = testsupport::Ffmpeg("-f lavfi -i \"" + source + "\" -frames:v 2 -pix_fmt yuv422p10le" +
                                      " -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range " +
                                      (full ? "pc " : "tv ") + clip.coding + " '" + path.string() + "'");
  return ok ? path : fs::path();
}

// The image generator's full-size still of the clip's first frame (its own
// colour setting): BGRx rows, empty when it fails.
std::vector<std::uint8_t> FirstStill(Engine& engine, IClip* clip) {
  std::vector<std::uint8_t> pixels;
  IImageGenerator* generator = nullptr;
  if (engine.Host()->CreateImageGenerator(&generator) != rc::OK || generator->SetSizeMode(5) != rc::OK)
    return pixels;
  ImageRequest request{clip, 0, 0};
  EDL_PARAM param{nullptr, 100, FLIP_TYPE_NONE};
  CImageResult still;
  IMAGE_BUFFER buffer;
  if (generator->CreateImage(&request, &param, 1, 0, 0, &still) != rc::OK || still.GetImage() == nullptr) return pixels;
  if (still.GetImage()->GetBuffer(&buffer) == rc::OK && buffer.size == static_cast<std::uint32_t>(kW * kH * 4)) {
    const auto* p = static_cast<const std::uint8_t*>(buffer.data);
    pixels.assign(p, p + buffer.size);
  }
  EXPECT_EQ(generator->ReleaseImage(still.GetImage()), rc::OK);
  return pixels;
}

// A card sample: plane p at pixel (x, y), chroma planes at half width.
int Sample(const testsupport::Planes10& planes, int p, int x, int y, bool halfChroma) {
  const auto& plane = p == 0 ? planes.p0 : p == 1 ? planes.p1 : planes.p2;
  const int w = (p != 0 && halfChroma) ? kW / 2 : kW;
  const int cx = (p != 0 && halfChroma) ? x / 2 : x;
  return plane[static_cast<std::size_t>(y) * w + cx];
}

// The 'v210' samples at (x, y) equal the BT.709 legal-range conversion of
// the 'r210' pixel there within one code; a grey keeps its code exactly.
void ExpectSameColours(const Shown& ycc, const Shown& rgb, int x, int y, const std::string& what) {
  SCOPED_TRACE(what);
  const int R = Sample(rgb.card, 2, x, y, false);
  const int G = Sample(rgb.card, 0, x, y, false);
  const int B = Sample(rgb.card, 1, x, y, false);
  const double r = (R - 64) / 876.0, g = (G - 64) / 876.0, b = (B - 64) / 876.0;
  const double Y = 64 + 876 * (0.2126 * r + 0.7152 * g + 0.0722 * b);
  const double Cb = 512 + 896 * (-0.114572 * r - 0.385428 * g + 0.5 * b);
  const double Cr = 512 + 896 * (0.5 * r - 0.454153 * g - 0.045847 * b);
  const int y0 = Sample(ycc.card, 0, x, y, true);
  const int cb = Sample(ycc.card, 1, x, y, true);
  const int cr = Sample(ycc.card, 2, x, y, true);
  EXPECT_NEAR(y0, Y, 1.0) << "r210 " << R << " " << G << " " << B << ", v210 " << y0 << " " << cb << " " << cr;
  EXPECT_NEAR(cb, Cb, 1.0) << "r210 " << R << " " << G << " " << B;
  EXPECT_NEAR(cr, Cr, 1.0) << "r210 " << R << " " << G << " " << B;
  if (R == G && G == B) {
    EXPECT_EQ(y0, R) << "grey";
    EXPECT_EQ(cb, 512) << "grey";
    EXPECT_EQ(cr, 512) << "grey";
  }
}

// Colour settings of a clip recorded in Rec.709 as the panel and the
// exporter hand them over: no input curve, Rec.709 throughout, no LUTs; the
// range as the clip's default gives it unless chosen.
ColorParam Rec709Setting(IClip* clip, int range = -1) {
  ColorParam c;
  IClipMeta* meta = nullptr;
  if (clip != nullptr && clip->GetClipMeta(&meta) == rc::OK && meta != nullptr) meta->GetDefaultColorParam(0, &c);
  c.input_color = 7;
  c.input_gamma = 0;
  c.ict_color = 7;
  c.ict_lut_enable = false;
  c.ict_lut_data_enable = false;
  c.ict_gain_enable = false;
  c.cdl_enable = false;
  c.oct_lut_enable = false;
  c.hdr_enable = false;
  if (range >= 0) c.input_range = range;
  return c;
}

// The compressed clips' picture, drawn at 240 x 135 straight in 10-bit
// BT.709 Y'CbCr and enlarged eight times: a grey ramp over the top half
// (black up to x = 120, white from x = 1800), 75 % bars below (white,
// yellow, cyan, green, magenta, red, blue, black). Video range (Y' 64 ...
// 940, chroma 64 ... 960) or full range (0 ... 1023).
constexpr int kRampRow = kH / 4;
constexpr int kBarRow = 3 * kH / 4;
std::string Picture(bool full) {
  // ld(1), ld(2), ld(3): the bar's R', G', B'; ld(4) its Y'; x, y in luma
  // samples of the small picture.
  const std::string bar =
      "st(0,trunc(X/SW/30));st(1,0.75*(lt(ld(0),2)+eq(ld(0),4)+eq(ld(0),5)));st(2,0.75*lt(ld(0),4));"
      "st(3,0.75*(eq(ld(0),0)+eq(ld(0),2)+eq(ld(0),4)+eq(ld(0),6)));st(4,0.2126*ld(1)+0.7152*ld(2)+0.0722*ld(3));";
  const std::string top = "lt(Y/SH,67)";
  const std::string black = full ? "0" : "64", luma = full ? "1023" : "876", chroma = full ? "1023" : "896";
  return "nullsrc=s=240x135:r=24,format=yuv422p10le,geq=lum='" + bar + "if(" + top + "," + black + "+" + luma +
         "*clip((X/SW-15)/210,0,1)," + black + "+" + luma + "*ld(4))':cb='" + bar + "if(" + top + ",512,512+" +
         chroma + "*(ld(3)-ld(4))/1.8556)':cr='" + bar + "if(" + top + ",512,512+" + chroma +
         "*(ld(1)-ld(4))/1.5748)',scale=1920:1080:flags=neighbor";
}

// Where the pictures are compared: along the ramp, inside its steps, and at
// the bars' centres.
std::vector<std::pair<int, int>> ComparePoints() {
  std::vector<std::pair<int, int>> points;
  for (int x = 60; x < kW; x += 120) points.emplace_back(x, kRampRow);
  for (int b = 0; b < 8; ++b) points.emplace_back(kW / 8 * b + kW / 16, kBarRow);
  return points;
}

// An eight-bar picture for oiiotool: each bar an eighth of the width.
std::string FillBars(const std::vector<std::string>& colours) {
  std::string args = "--create " + std::to_string(kW) + "x" + std::to_string(kH) + " 3";
  for (std::size_t i = 0; i < colours.size(); ++i)
    args += " --fill:color=" + colours[i] + " " + std::to_string(kW / 8) + "x" + std::to_string(kH) + "+" +
            std::to_string(kW / 8 * i) + "+0";
  return args;
}

}  // namespace sdi_colour_test

using namespace sdi_colour_test;

TEST(SdiColours, YCbCrLinkShowsTheColoursOfTheRgbLink) {
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("oiiotool");
  testsupport::TempDir folder;
  // The RAW demo clip: 75 % bars (grey, yellow, cyan, green, magenta, red,
  // blue) whose saturated bars the development puts partly below black.
  const fs::path raw = folder.path() / "raw";
  ASSERT_FALSE(testsupport::DemoClip(DEMO_CLIP_PROGRAM, raw, 2).empty());
  // A 16-bit DPX sequence and an OpenEXR sequence of eight bars: the DPX
  // codes 0 and 65535 lie outside the video-range levels it is read in, the
  // EXR values below 0 and above 1.
  const fs::path dpx = folder.path() / "dpx";
  const fs::path exr = folder.path() / "exr";
  fs::create_directories(dpx);
  fs::create_directories(exr);
  const std::string dpxBars = FillBars({"0.6,0.6,0.6", "1,1,0", "0,1,1", "0,1,0", "1,0,1", "1,0,0", "0,0,1", "0,0,0"});
  const std::string exrBars = FillBars({"0.5,0.5,0.5", "1.2,0.9,-0.05", "-0.05,0.75,0.75", "0.1,0.75,-0.1",
                                        "0.75,-0.06,0.75", "0.75,-0.06,-0.06", "-0.06,-0.06,0.75", "0,0,0"});
  for (int i = 1; i <= 2; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "B_%04d", i);
    ASSERT_EQ(0, testsupport::Run("oiiotool " + dpxBars + " -d uint16 -o '" + (dpx / name).string() + ".dpx'").first);
    ASSERT_EQ(0, testsupport::Run("oiiotool " + exrBars + " -d half -o '" + (exr / name).string() + ".exr'").first);
  }
  testsupport::VirtualSdiCard card(kCard);

  struct Source {
    fs::path folder;
    int bars;
    bool rec709;  // colour settings for a Rec.709 picture (else the player's own)
  };
  for (const Source& s : {Source{raw, 7, false}, Source{dpx, 8, true}, Source{exr, 8, true}}) {
    SCOPED_TRACE(s.folder.filename().string());
    Engine engine(s.folder);
    ASSERT_EQ(engine.Clips().size(), 1u);
    IClip* clip = engine.Clips().front();
    const ColorParam colour = Rec709Setting(clip, 2);
    Shown ycc, rgb;
    ASSERT_TRUE(PlayFirstFrame(engine, clip, s.rec709 ? &colour : nullptr, 0, card, &ycc));
    ASSERT_TRUE(PlayFirstFrame(engine, clip, s.rec709 ? &colour : nullptr, 1, card, &rgb));
    for (int b = 0; b < s.bars; ++b) {
      // The bar's centre (an even column: the chroma of its pixel pair is
      // its own), a quarter down (the demo's frame number runs low).
      const int x = ((2 * b + 1) * kW / (2 * s.bars)) & ~1;
      ExpectSameColours(ycc, rgb, x, kH / 4, "bar " + std::to_string(b));
    }
  }
}

TEST(SdiColours, CompressedClipsKeepTheirRecordedRange) {
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir folder;
  struct Source {
    CodedClip clip;
    bool full;  // coded full range, and said so in the stream
  };
  const Source sources[] = {
      {kProRes, false},
      {kH264Mxf, false},
      {{"h264full", "H002.mxf", kH264Mxf.coding}, true},
  };
  testsupport::VirtualSdiCard card(kCard);
  for (const Source& s : sources) {
    const char* const name = s.clip.name;
    SCOPED_TRACE(name);
    const std::string range = s.full ? "pc" : "tv";
    const fs::path clipPath = WriteCodedClip(folder.path(), s.clip, Picture(s.full), s.full);
    ASSERT_FALSE(clipPath.empty());
    const fs::path dir = clipPath.parent_path();
    // ffmpeg's decode of the clip's first frame: full-range BGRx, and its
    // Y'CbCr codes as decoded.
    const fs::path bgrx = folder.path() / (std::string(name) + ".bgrx");
    const fs::path yuv = folder.path() / (std::string(name) + ".yuv");
    const std::string in = "-i '" + clipPath.string() + "' -frames:v 1";
    ASSERT_TRUE(testsupport::Ffmpeg(in + " -vf scale=in_color_matrix=bt709:in_range=" + range +
                                    ":out_color_matrix=bt709:out_range=pc -pix_fmt bgr0 -f rawvideo '" +
                                    bgrx.string() + "'"));
    ASSERT_TRUE(testsupport::Ffmpeg(in + " -pix_fmt yuv422p10le -f rawvideo '" + yuv.string() + "'"));
    const std::string theirRgb = testsupport::ReadFile(bgrx);
    const std::string theirYuv = testsupport::ReadFile(yuv);
    ASSERT_EQ(theirRgb.size(), std::size_t{kW} * kH * 4);
    ASSERT_EQ(theirYuv.size(), std::size_t{kW} * kH * 4);
    // The video-range code the card carries for the decoded sample.
    auto theirYcc = [&](int p, int x, int y) {
      const std::size_t at = p == 0 ? std::size_t{kW} * y + x
                                    : std::size_t{kW} * kH + (p - 1) * std::size_t{kW / 2} * kH + std::size_t{kW / 2} * y + x / 2;
      const int code = static_cast<int>(static_cast<std::uint8_t>(theirYuv[2 * at])) |
                       (static_cast<int>(static_cast<std::uint8_t>(theirYuv[2 * at + 1])) << 8);
      if (!s.full) return static_cast<double>(code);
      return p == 0 ? 64 + code * 876.0 / 1023.0 : 512 + (code - 512) * 896.0 / 1023.0;
    };

    Engine engine(dir);
    ASSERT_EQ(engine.Clips().size(), 1u);
    IClip* clip = engine.Clips().front();
    // No range chosen: the clip's default leaves it to the clip.
    const ColorParam unchosen = Rec709Setting(clip);
    Shown rgb, ycc;
    ASSERT_TRUE(PlayFirstFrame(engine, clip, &unchosen, 1, card, &rgb));
    ASSERT_EQ(rgb.display.size(), std::size_t{kW} * kH * 4);
    for (const auto& [x, y] : ComparePoints()) {
      for (int c = 0; c < 3; ++c) {
        const std::size_t at = (std::size_t{kW} * y + x) * 4 + c;
        EXPECT_NEAR(rgb.display[at], static_cast<std::uint8_t>(theirRgb[at]), 2)
            << "display at " << x << "," << y << " channel " << c;
      }
    }
    for (int p = 0; p < 3; ++p) {
      EXPECT_NEAR(Sample(rgb.card, p, 60, kRampRow, false), 64, 1) << "r210 black, plane " << p;
      EXPECT_NEAR(Sample(rgb.card, p, kW - 60, kRampRow, false), 940, 1) << "r210 white, plane " << p;
    }
    // The still of the clip's first frame (the image generator's own colour
    // setting) is ffmpeg's decode too.
    {
      const std::vector<std::uint8_t> pixels = FirstStill(engine, clip);
      ASSERT_EQ(pixels.size(), std::size_t{kW} * kH * 4);
      for (const auto& [x, y] : ComparePoints()) {
        for (int c = 0; c < 3; ++c) {
          const std::size_t at = (std::size_t{kW} * y + x) * 4 + c;
          EXPECT_NEAR(pixels[at], static_cast<std::uint8_t>(theirRgb[at]), 2) << "still at " << x << "," << y;
        }
      }
    }
    ASSERT_TRUE(PlayFirstFrame(engine, clip, &unchosen, 0, card, &ycc));
    for (const auto& [x, y] : ComparePoints()) {
      for (int p = 0; p < 3; ++p)
        EXPECT_NEAR(Sample(ycc.card, p, x, y, true), theirYcc(p, x, y), 2) << "v210 at " << x << "," << y << " plane " << p;
    }
    // A range chosen applies: full range reads the video-range codes as
    // they are (black 64 of 1023 shows as 16 of 255, white 940 as 234);
    // given up again on the same player, the clip's range is back.
    if (!s.full) {
      const std::size_t black = (std::size_t{kW} * kRampRow + 60) * 4;
      IPlayer* player = nullptr;
      ASSERT_EQ(engine.Host()->CreatePlayer(&player), rc::OK);
      PixelWatch watch(black);
      player->SetVideoCapture(&watch);
      player->SetLoopMode(true);
      VIDEO_SCALE scale;
      scale.width = kW;
      scale.height = kH;
      player->SetDisplaySetting(&scale, nullptr, nullptr, nullptr, nullptr);
      const ColorParam chosenFull = Rec709Setting(clip, 1);
      player->SetColorSetting(&chosenFull, 1);
      ASSERT_EQ(player->Ready(clip, false), rc::OK);
      ASSERT_EQ(player->Play(-1, -1), rc::OK);
      EXPECT_TRUE(watch.WaitFor([](int v) { return std::abs(v - 16) <= 1; })) << "full range chosen";
      player->SetColorSetting(&unchosen, 2);
      EXPECT_TRUE(watch.WaitFor([&](int v) { return std::abs(v - static_cast<std::uint8_t>(theirRgb[black])) <= 2; }))
          << "range given up, last shown " << watch.Last();
      player->Stop(false);
      engine.Host()->DeletePlayer(player);
    }
    if (!s.full) {
      const ColorParam full = Rec709Setting(clip, 1);
      Shown chosen;
      ASSERT_TRUE(PlayFirstFrame(engine, clip, &full, 1, card, &chosen));
      ASSERT_EQ(chosen.display.size(), std::size_t{kW} * kH * 4);
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(chosen.display[(std::size_t{kW} * kRampRow + 60) * 4 + c], 16, 1);
        EXPECT_NEAR(chosen.display[(std::size_t{kW} * kRampRow + kW - 60) * 4 + c], 234, 1);
      }
    }
  }
}

// Two flat greys, 10-bit codes 124 (left half) and 895 (right half), in DPX
// files without reference codes (oiiotool leaves them undefined, ffmpeg
// writes 0 and 0) and in one stating the video pair 64 and 940. With no
// range chosen the card's 'r210' and 'v210' pictures and the display equal
// those of the same clip with the recorded range chosen: Full for the files
// without codes (124 of 1023 shows as 31 of 255, and goes out at the
// link's 64 + 876 x 124 / 1023 = 170), Legal for the one stating video
// levels (its codes go out as they are).
TEST(SdiColours, DpxSequencesAreReadAsRecorded) {
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("oiiotool");
  testsupport::TempDir folder;
  using Source = testsupport::GreyDpxSource;
  const auto& sources = testsupport::kGreyDpxSources;
  for (const Source& s : sources) {
    fs::create_directories(folder.path() / s.name);
    ASSERT_TRUE(testsupport::WriteGreyDpx(folder.path() / s.name / "G_0001.dpx", kW, kH, s.kind)) << s.name;
  }
  testsupport::VirtualSdiCard card(kCard);
  const int columns[] = {kW / 4, 3 * kW / 4};
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    Engine engine(folder.path() / s.name);
    ASSERT_EQ(engine.Clips().size(), 1u);
    IClip* clip = engine.Clips().front();
    const ColorParam unchosen = Rec709Setting(clip);
    ASSERT_EQ(unchosen.input_range, 0);
    const ColorParam chosen = Rec709Setting(clip, s.videoLevels ? 2 : 1);
    for (const int colorFormat : {1, 0}) {
      SCOPED_TRACE(colorFormat == 1 ? "r210" : "v210");
      Shown recorded, picked;
      ASSERT_TRUE(PlayFirstFrame(engine, clip, &unchosen, colorFormat, card, &recorded));
      ASSERT_TRUE(PlayFirstFrame(engine, clip, &chosen, colorFormat, card, &picked));
      ASSERT_EQ(recorded.display.size(), std::size_t{kW} * kH * 4);
      ASSERT_EQ(picked.display.size(), recorded.display.size());
      for (int i = 0; i < 2; ++i) {
        const int x = columns[i];
        const double code = i == 0 ? testsupport::kGreyDark : testsupport::kGreyLight;
        const double shown = s.videoLevels ? (code - 64) * 255 / 876 : code * 255 / 1023;
        const double link = s.videoLevels ? code : 64 + 876 * code / 1023;
        for (int p = 0; p < 3; ++p) {
          EXPECT_EQ(Sample(recorded.card, p, x, kH / 2, colorFormat == 0),
                    Sample(picked.card, p, x, kH / 2, colorFormat == 0))
              << "card plane " << p << " at x " << x;
          EXPECT_EQ(recorded.display[(std::size_t{kW} * (kH / 2) + x) * 4 + p],
                    picked.display[(std::size_t{kW} * (kH / 2) + x) * 4 + p])
              << "display channel " << p << " at x " << x;
          EXPECT_NEAR(recorded.display[(std::size_t{kW} * (kH / 2) + x) * 4 + p], shown, 1.0) << "display at x " << x;
          // A grey: 'r210' carries it in every plane, 'v210' as luma.
          if (colorFormat == 1 || p == 0) {
            EXPECT_NEAR(Sample(recorded.card, p, x, kH / 2, colorFormat == 0), link, 1.0) << "plane " << p;
          }
        }
      }
    }
  }
}

// A compressed video-range clip played by a caller that hands the player no
// colour setting at all: the 'r210' link and the display show ffmpeg's
// BT.709 decode of the clip (video-range chroma spans 224/219 of the luma:
// 75 % red, Y'CbCr 204/436/848, goes out as 721/64/66, not 733/64/64), as
// the same clip with Rec.709 settings does; so do the still of the frame,
// the display of a player without SDI output and the 'v210' link. ffmpeg's
// colour bars, in H.264 4:2:2 MXF and ProRes; compared along one row of each
// band of the bars (75 % bars, the 100 % colours, the ramp, the black and
// white patches with the codes below black), away from the edges where the
// two chroma interpolations differ.
TEST(SdiColours, CompressedClipsWithoutColourSettingShowTheirBt709Colours) {
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir folder;
  struct Source {
    CodedClip clip;
    bool ycbcrLink;  // the 'v210' link is checked too
  };
  const Source sources[] = {{kH264Mxf, true}, {kProRes, false}};
  const int rows[] = {kH / 4, 675, 765, 945};
  testsupport::VirtualSdiCard card(kCard);
  for (const Source& s : sources) {
    const char* const name = s.clip.name;
    SCOPED_TRACE(name);
    const fs::path clipPath = WriteCodedClip(folder.path(), s.clip, "smptehdbars=s=1920x1080:r=25", false);
    ASSERT_FALSE(clipPath.empty());
    const fs::path dir = clipPath.parent_path();
    // ffmpeg's BT.709 decode of the first frame: full-range BGRx for the
    // display (its scaler), 16-bit R'G'B' planes (G, B, R) for the link.
    // The link's judge is the zimg filter: the scaler's own deeper R'G'B'
    // output of 10-bit video falls short by 1/256 (white 940 as 936.6).
    const fs::path gbr = folder.path() / (std::string(name) + ".gbr");
    const fs::path bgrx = folder.path() / (std::string(name) + ".bgrx");
    const std::string in = "-i '" + clipPath.string() + "' -frames:v 1";
    ASSERT_TRUE(testsupport::Ffmpeg(in + " -sws_flags accurate_rnd+full_chroma_int"
                                         " -vf scale=in_color_matrix=bt709:in_range=tv:out_range=pc"
                                         " -pix_fmt bgr0 -f rawvideo '" + bgrx.string() + "'"));
    ASSERT_TRUE(testsupport::Ffmpeg(in + " -vf zscale=matrixin=709:rangein=limited:range=full:dither=none"
                                         " -pix_fmt gbrp16le -f rawvideo '" + gbr.string() + "'"));
    const std::string theirGbr = testsupport::ReadFile(gbr);
    const std::string theirBgrx = testsupport::ReadFile(bgrx);
    ASSERT_EQ(theirGbr.size(), std::size_t{kW} * kH * 6);
    ASSERT_EQ(theirBgrx.size(), std::size_t{kW} * kH * 4);
    const std::vector<std::uint16_t> words = testsupport::LittleEndianWords(theirGbr.data(), std::size_t{kW} * kH * 3);
    // ffmpeg's sample as a video-range 10-bit link code.
    auto theirLink = [&](int p, int x, int y) {
      return 64 + 876.0 * words[std::size_t{kW} * kH * p + std::size_t{kW} * y + x] / 65535.0;
    };
    // Columns where the picture is flat for four pixels either side.
    auto flat = [&](int x, int y) {
      for (int d = -4; d <= 4; ++d) {
        const int n = std::clamp(x + d, 0, kW - 1);
        for (int c = 0; c < 3; ++c) {
          if (std::abs(static_cast<int>(static_cast<std::uint8_t>(theirBgrx[(std::size_t{kW} * y + n) * 4 + c])) -
                       static_cast<int>(static_cast<std::uint8_t>(theirBgrx[(std::size_t{kW} * y + x) * 4 + c]))) > 1)
            return false;
        }
      }
      return true;
    };

    Engine engine(dir);
    ASSERT_EQ(engine.Clips().size(), 1u);
    IClip* clip = engine.Clips().front();
    Shown shown;
    ASSERT_TRUE(PlayFirstFrame(engine, clip, nullptr, 1, card, &shown));
    ASSERT_EQ(shown.display.size(), std::size_t{kW} * kH * 4);
    // The still of the same frame (the image generator, no colour setting
    // either) shows what the player shows.
    const std::vector<std::uint8_t> stillPixels = FirstStill(engine, clip);
    ASSERT_EQ(stillPixels.size(), std::size_t{kW} * kH * 4);
    // And so does the player without SDI output (its display made by the
    // main adjuster itself).
    Shown alone;
    ASSERT_TRUE(PlayFirstFrame(engine, clip, nullptr, -1, card, &alone));
    ASSERT_EQ(alone.display.size(), std::size_t{kW} * kH * 4);
    int compared = 0;
    std::vector<std::pair<int, int>> spread;  // every 64th point compared
    for (const int y : rows) {
      for (int x = 0; x < kW; x += 4) {
        if (!flat(x, y)) continue;
        if (compared++ % 64 == 0) spread.emplace_back(x, y);
        for (int p = 0; p < 3; ++p) {
          ASSERT_NEAR(Sample(shown.card, p, x, y, false), theirLink(p, x, y), 1.0)
              << "r210 plane " << p << " (G, B, R) at " << x << "," << y;
        }
        for (int c = 0; c < 3; ++c) {
          const std::size_t at = (std::size_t{kW} * y + x) * 4 + c;
          ASSERT_NEAR(shown.display[at], static_cast<std::uint8_t>(theirBgrx[at]), 1)
              << "display channel " << c << " (B, G, R) at " << x << "," << y;
          ASSERT_NEAR(stillPixels[at], static_cast<std::uint8_t>(theirBgrx[at]), 1)
              << "still channel " << c << " (B, G, R) at " << x << "," << y;
          ASSERT_NEAR(alone.display[at], static_cast<std::uint8_t>(theirBgrx[at]), 1)
              << "display without SDI, channel " << c << " (B, G, R) at " << x << "," << y;
        }
      }
    }
    EXPECT_GT(compared, 1000);
    // The Y'CbCr link carries the colours of the R'G'B' link.
    if (s.ycbcrLink) {
      Shown ycc;
      ASSERT_TRUE(PlayFirstFrame(engine, clip, nullptr, 0, card, &ycc));
      for (const auto& [x, y] : spread) ExpectSameColours(ycc, shown, x, y, "at " + std::to_string(x) + "," + std::to_string(y));
    }
  }
}

// The ends of a 10-bit DPX reach the ends of the links: a full-range frame
// of codes 0 | 124 | 895 | 1023 goes out on 'r210' and as 'v210' luma at
// 64 + 876 x code / 1023 (1023 at 940, 0 at 64), a frame stating video
// levels, 64 | 500 | 600 | 940, with its codes as they are; the display and
// the image generator's still show code / 1023 (or (code - 64) / 876) of 255
// alike.
TEST(SdiColours, TenBitDpxEndsReachTheEndsOfTheLinks) {
  QM_REQUIRE_TOOL("ffmpeg");
  QM_REQUIRE_TOOL("oiiotool");
  testsupport::TempDir folder;
  struct Source {
    const char* name;
    int codes[4];
    bool videoLevels;
  };
  const Source sources[] = {{"full", {0, 124, 895, 1023}, false}, {"video", {64, 500, 600, 940}, true}};
  for (const Source& s : sources) {
    fs::create_directories(folder.path() / s.name);
    ASSERT_TRUE(testsupport::WriteStripedDpx10(folder.path() / s.name / "T_0001.dpx", kW, kH, s.codes, s.videoLevels));
  }
  testsupport::VirtualSdiCard card(kCard);
  for (const Source& s : sources) {
    SCOPED_TRACE(s.name);
    Engine engine(folder.path() / s.name);
    ASSERT_EQ(engine.Clips().size(), 1u);
    IClip* clip = engine.Clips().front();
    const ColorParam unchosen = Rec709Setting(clip);
    Shown rgb, ycc;
    ASSERT_TRUE(PlayFirstFrame(engine, clip, &unchosen, 1, card, &rgb));
    ASSERT_TRUE(PlayFirstFrame(engine, clip, &unchosen, 0, card, &ycc));
    ASSERT_EQ(rgb.display.size(), std::size_t{kW} * kH * 4);
    IImageGenerator* generator = nullptr;
    ASSERT_EQ(engine.Host()->CreateImageGenerator(&generator), rc::OK);
    ASSERT_EQ(generator->SetSizeMode(5), rc::OK);
    ImageRequest request{clip, 0, 0};
    EDL_PARAM param{nullptr, 100, FLIP_TYPE_NONE};
    CImageResult still;
    ASSERT_EQ(generator->CreateImage(&request, &param, 1, 0, 0, &still), rc::OK);
    IMAGE_BUFFER buffer;
    ASSERT_NE(still.GetImage(), nullptr);
    ASSERT_EQ(still.GetImage()->GetBuffer(&buffer), rc::OK);
    ASSERT_EQ(buffer.size, static_cast<std::uint32_t>(kW * kH * 4));
    const auto* stillPixels = static_cast<const std::uint8_t*>(buffer.data);
    for (int i = 0; i < 4; ++i) {
      const int x = testsupport::StripeColumn(kW, i);
      const int code = s.codes[i];
      const double unit = s.videoLevels ? (code - 64) / 876.0 : code / 1023.0;
      const double link = 64 + 876 * unit;
      const bool end = i == 0 || i == 3;
      for (int p = 0; p < 3; ++p) {
        const std::size_t at = (std::size_t{kW} * (kH / 2) + x) * 4 + static_cast<std::size_t>(p);
        EXPECT_NEAR(Sample(rgb.card, p, x, kH / 2, false), link, end ? 0.0 : 1.0) << "r210 code " << code;
        EXPECT_NEAR(rgb.display[at], 255 * unit, 1.0) << "display code " << code;
        EXPECT_NEAR(stillPixels[at], rgb.display[at], 1.0) << "still code " << code;
      }
      EXPECT_NEAR(Sample(ycc.card, 0, x, kH / 2, true), link, end ? 0.0 : 1.0) << "v210 luma code " << code;
      EXPECT_EQ(Sample(ycc.card, 1, x, kH / 2, true), 512);
      EXPECT_EQ(Sample(ycc.card, 2, x, kH / 2, true), 512);
    }
    EXPECT_EQ(generator->ReleaseImage(still.GetImage()), rc::OK);
  }
}
