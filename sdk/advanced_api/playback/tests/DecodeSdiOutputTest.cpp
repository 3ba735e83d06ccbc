// SDI pictures of the RAW decode stage read back by ffmpeg: raw v210 and
// r210 output of both SDI modes (decoder straight to the SDI picture, and
// the SDI adjuster after the float intermediate) decoded by ffmpeg's own
// v210 and r210 decoders and set beside the development layer's conversion
// of the same intermediate; and the levels of a grey ramp developed with a
// default ColorParam.
#include "playback/RawCtlMngDec.h"

#include "PlaybackTestSupport.h"
#include "RawClipFixture.h"
#include "TestSupport.h"
#include "Tools.h"
#include "playback/RawCtlBufRawF.h"
#include "rawdev/LutManager.h"
#include "rawdev/RawSdk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace tolvane_dev;

namespace {

constexpr std::uint32_t kW = 256;
constexpr std::uint32_t kH = 135;

class SdiFakeOwner : public CRawCtlMng {
 public:
  SdiFakeOwner() { SetLink(std::make_shared<CRawCtlMngSeq>()); }
  std::int32_t GetState() override { return 4; }
};

RawCtlDecDevice SdiDevice() {
  RawCtlDecDevice d;
  d.codecType = 11;
  d.recordedWidth = 2048;
  d.recordedHeight = 1080;
  d.device.kind = DEVICE_KIND_RESERVED;  // processor node
  d.device.threads = 1;
  return d;
}

std::shared_ptr<_SRawPlayCmd> Command(bool displayOutput, std::int32_t sdiMode) {
  auto cmd = std::make_shared<_SRawPlayCmd>();
  cmd->setting.outputWidth = kW;
  cmd->setting.outputHeight = kH;
  cmd->setting.decodeSize = 5;
  cmd->setting.displayOutput = displayOutput;
  cmd->setting.sdiOutputMode = sdiMode;
  return cmd;
}

// A uniform grey picture of our RAW coding, 16-bit samples (the sensor's
// black is 512, its white 6023).
testsupport::Bytes Grey(std::uint16_t sample) {
  std::vector<std::uint16_t> mosaic(playback_test::kRawW * playback_test::kRawH, sample);
  return testsupport::CodeRawMosaic(mosaic, playback_test::kRawW, playback_test::kRawH, 16);
}

RawCtlContPtr RawFrame(const testsupport::Bytes& picture, const std::shared_ptr<_SRawPlayCmd>& cmd) {
  auto b = std::make_shared<CRawCtlBufRawF>();
  std::uint8_t* data = b->Allocate(static_cast<std::uint32_t>(picture.size()));
  std::memcpy(data, picture.data(), picture.size());
  b->SetData(static_cast<std::uint32_t>(picture.size()), 0);
  auto c = std::make_shared<CRawCtlBufCont>(b, nullptr);
  c->m_frameNumber = 0;
  c->m_sequence = 1;
  c->m_request = 1;
  c->m_src = cmd;
  return c;
}

// The SDI pictures (plane 0) the stage makes of RAW pictures, in order.
std::vector<std::vector<std::uint8_t>> StageSdiPictures(const std::vector<testsupport::Bytes>& pictures,
                                                        const std::shared_ptr<_SRawPlayCmd>& cmd) {
  SdiFakeOwner owner;
  CRawCtlMngDec dec(&owner);
  const RawCtlDecDevice d = SdiDevice();
  EXPECT_EQ(0, dec.Initialize(cmd, &d, true));
  EXPECT_EQ(cmd->setting.displayOutput ? CRawCtlMngDec::MODE_DOUBLE : CRawCtlMngDec::MODE_SINGLE_SDI,
            dec.GetMode());
  std::vector<std::vector<std::uint8_t>> out;
  for (const testsupport::Bytes& picture : pictures) {
    dec.PutInBuf(RawFrame(picture, cmd));
    RawCtlContPtr sdi;
    const auto end = std::chrono::steady_clock::now() + testsupport::kWorkWait;
    while (!sdi && std::chrono::steady_clock::now() < end) {
      sdi = dec.GetOutBuf2();
      if (!sdi) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!sdi) {
      ADD_FAILURE() << "no SDI picture";
      break;
    }
    EXPECT_EQ(0, sdi->m_status);
    const auto* p = static_cast<const std::uint8_t*>(sdi->GetBuf()->GetPlane(0));
    out.emplace_back(p, p + sdi->GetBuf()->GetPlaneSize(0));
    // The display picture of the same frame goes back to its pool.
    dec.GetOutBuf();
  }
  dec.Terminate();
  return out;
}

std::vector<std::uint8_t> StageSdiPicture(const testsupport::Bytes& picture,
                                          const std::shared_ptr<_SRawPlayCmd>& cmd) {
  auto all = StageSdiPictures({picture}, cmd);
  return all.empty() ? std::vector<std::uint8_t>() : all.front();
}

// The float intermediate the decoder makes in double mode: the stage's
// development records with output format 0.
std::vector<float> Intermediate(const testsupport::Bytes& picture, const _SRawPlaySetting& setting) {
  RawCtlDecDevice d = SdiDevice();
  RawDevControlEx2 control{};
  RawDevControlResizer resizer{};
  EXPECT_EQ(0, CRawCtlMngDec::PrepareParam(&control, &resizer, &setting, &d, -1));
  RawDevControlColorConv colour{};
  InitColorConvControl(&colour, true);
  colour.outputFormat = PIXEL_FORMAT_RGB_F32;
  RawDevColorParam holder{};
  control.processMode = static_cast<std::uint32_t>(std::max(
      0, CLutManager::GetInstance()->getRawDevColorParam(&colour, &setting.color, &holder, setting.whiteBalance, 10,
                                                         1)));
  colour.outputBlack = 0;
  colour.outputWhite = 0;
  TolvaneInternal* dec = TolvaneInternal::create();
  RawDevAttribute2 a{};
  EXPECT_EQ(0, dec->getAttribute(&control, &resizer, &colour, &a));
  EXPECT_EQ(kW, a.width);
  EXPECT_EQ(kH, a.height);
  EXPECT_EQ(0, dec->initialize(&control, &resizer, &colour));
  const ColorParam& c = setting.color;
  dec->setWhiteBalance(c.ict_kelvin_from, c.ict_kelvin_from, 3 * c.ict_tint_from, 3 * c.ict_tint_from,
                       3 * c.ict_tint_from, 3 * c.ict_tint_from, 3 * c.ict_tint_from, 3 * c.ict_tint_from,
                       static_cast<WHITE_BALANCE_MODE>(setting.whiteBalanceMode), c.ict_vp_meta_kelvin,
                       c.ict_vp_meta_blend);
  std::vector<float> planes(3 * std::size_t{kW} * kH);
  RawDevBuffer in{};
  in.plane[0] = const_cast<std::uint8_t*>(picture.data());
  in.size[0] = static_cast<std::uint32_t>(picture.size());
  RawDevBuffer out{};
  for (int p = 0; p < 3; ++p) {
    out.plane[p] = reinterpret_cast<std::uint8_t*>(planes.data() + p * std::size_t{kW} * kH);
    out.size[p] = kW * kH * 4;
  }
  EXPECT_EQ(0, dec->process(&in, &out));
  TolvaneInternal::destroy(dec);
  return planes;
}

// The layer's conversion of the intermediate with the stage's SDI levels
// and matrix, into 16-bit planes held to legal levels (Y and R, G, B within
// black and white, Cb and Cr within the legal chroma span around 512): Y,
// Cb, Cr 4:2:2 for v210 (sdi mode 1) of R', G', B' held within black and
// white as r210 holds them, R, G, B for r210.
std::vector<std::uint16_t> LayerConversion(const std::vector<float>& planes, const ColorParam& param,
                                           std::int32_t sdiMode) {
  RawDevControlColorConv colour{};
  CRawCtlMngDec::SetupColorConvControl(&colour, param, sdiMode);
  colour.outputFormat = sdiMode == 1 ? PIXEL_FORMAT_YCC444_U16 : PIXEL_FORMAT_RGB_U16;
  ColorAdjControl2 adj{};
  adj.inputSizeCode = 0xF001;
  adj.outputSizeCode = 0xF001;
  adj.threadCount = 1;
  RawDevControlResizer plain{};
  plain.inputWidth = plain.outputWidth = kW;
  plain.inputHeight = plain.outputHeight = kH;
  ColorAdjustment* a = ColorAdjustment::create();
  RawDevAttribute2 attr{};
  EXPECT_EQ(0, a->getAttribute(&adj, &plain, &colour, &attr));
  EXPECT_EQ(0, a->initialize(&adj, &plain, &colour));
  const std::size_t n = std::size_t{kW} * kH;
  std::vector<std::uint16_t> full(3 * n);
  std::vector<float> held(planes);
  if (sdiMode == 1)
    for (float& v : held) v = std::clamp(v, 0.0f, 1.0f);
  RawDevBuffer in{};
  RawDevBuffer o{};
  for (int p = 0; p < 3; ++p) {
    in.plane[p] = reinterpret_cast<std::uint8_t*>(held.data() + p * n);
    in.size[p] = static_cast<std::uint32_t>(n * 4);
    o.plane[p] = reinterpret_cast<std::uint8_t*>(full.data() + p * n);
    o.size[p] = static_cast<std::uint32_t>(n * 2);
  }
  EXPECT_EQ(0, a->adjust(&in, &o));
  ColorAdjustment::destroy(a);
  const double span = double(colour.outputWhite) - colour.outputBlack;
  for (std::size_t i = 0; i < full.size(); ++i) {
    const bool chromaSample = sdiMode == 1 && i >= n;
    const double chroma = span / 2 * 224.0 / 219.0;
    const double lo = chromaSample ? 512 - chroma : colour.outputBlack;
    const double hi = chromaSample ? 512 + chroma : colour.outputWhite;
    full[i] = static_cast<std::uint16_t>(std::clamp<double>(full[i], std::ceil(lo), std::floor(hi)));
  }
  if (sdiMode != 1) return full;
  // 4:2:2: each chroma sample the mean of its pixel pair.
  std::vector<std::uint16_t> out(2 * n);
  std::copy_n(full.begin(), n, out.begin());
  for (int c = 0; c < 2; ++c) {
    for (std::size_t y = 0; y < kH; ++y) {
      for (std::size_t k = 0; k < kW / 2; ++k) {
        const std::size_t at = (1 + c) * n + y * kW + 2 * k;
        out[n + c * n / 2 + y * kW / 2 + k] = static_cast<std::uint16_t>((full[at] + full[at + 1] + 1) / 2);
      }
    }
  }
  return out;
}

// ffmpeg's decode of a raw SDI picture into 16-bit planes: yuv422p10le
// (Y, Cb, Cr) for v210, gbrp10le reordered to R, G, B for r210.
std::vector<std::uint16_t> FfmpegDecode(const fs::path& dir, const std::vector<std::uint8_t>& sdi,
                                        std::int32_t sdiMode) {
  const fs::path in = dir / (sdiMode == 1 ? "sdi.v210" : "sdi.r210");
  const fs::path out = dir / "decoded.raw";
  {
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(sdi.data()), static_cast<std::streamsize>(sdi.size()));
  }
  const std::string size = std::to_string(kW) + "x" + std::to_string(kH);
  const std::string input = sdiMode == 1 ? "-f v210 -video_size " + size
                                         : "-f rawvideo -pixel_format rgba -vcodec r210 -video_size " + size;
  const std::string pix = sdiMode == 1 ? "yuv422p10le" : "gbrp10le";
  if (!testsupport::Ffmpeg(input + " -i '" + in.string() + "' -f rawvideo -pix_fmt " + pix + " '" + out.string() +
                           "'")) {
    ADD_FAILURE() << "ffmpeg could not decode " << in;
    return {};
  }
  std::ifstream f(out, std::ios::binary);
  std::vector<std::uint16_t> v(sdiMode == 1 ? 2 * std::size_t{kW} * kH : 3 * std::size_t{kW} * kH);
  f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * 2));
  EXPECT_EQ(static_cast<std::streamsize>(v.size() * 2), f.gcount()) << "decoded size";
  if (sdiMode == 2) {
    // gbrp: G, B, R planes.
    const std::size_t n = std::size_t{kW} * kH;
    std::vector<std::uint16_t> rgb(3 * n);
    std::copy_n(v.begin() + 2 * static_cast<std::ptrdiff_t>(n), n, rgb.begin());
    std::copy_n(v.begin(), n, rgb.begin() + static_cast<std::ptrdiff_t>(n));
    std::copy_n(v.begin() + static_cast<std::ptrdiff_t>(n), n, rgb.begin() + 2 * static_cast<std::ptrdiff_t>(n));
    return rgb;
  }
  return v;
}

struct SdiCase {
  const char* name;
  bool displayOutput;  // true: double mode, false: single SDI mode
  std::int32_t sdiMode;  // 1 v210, 2 r210
  int tolerance;         // codes
};

constexpr SdiCase kCases[] = {
    {"double v210", true, 1, 1},
    {"double r210", true, 2, 0},
    {"single SDI v210", false, 1, 1},
    {"single SDI r210", false, 2, 1},
};

TEST(DecodeSdiOutputThreaded, FfmpegDecodesTheSdiPicturesToTheLayersConversion) {
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir dir;
  const testsupport::Bytes picture = playback_test::RawPicture(2, 17);
  for (const SdiCase& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cmd = Command(c.displayOutput, c.sdiMode);
    const std::vector<std::uint8_t> sdi = StageSdiPicture(picture, cmd);
    const std::size_t frameBytes =
        c.sdiMode == 1 ? std::size_t{(kW + 47) / 48 * 128} * kH : std::size_t{kW} * 4 * kH;
    ASSERT_EQ(frameBytes, sdi.size());
    const std::vector<std::uint16_t> decoded = FfmpegDecode(dir.path(), sdi, c.sdiMode);
    const std::vector<std::uint16_t> expected =
        LayerConversion(Intermediate(picture, cmd->setting), cmd->setting.color, c.sdiMode);
    ASSERT_EQ(expected.size(), decoded.size());
    int worst = 0;
    std::size_t at = 0;
    std::uint16_t lo = 0xFFFF, hi = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const int d = std::abs(int(expected[i]) - int(decoded[i]));
      if (d > worst) {
        worst = d;
        at = i;
      }
      lo = std::min(lo, decoded[i]);
      hi = std::max(hi, decoded[i]);
    }
    EXPECT_LE(worst, c.tolerance) << "sample " << at << ": ours " << expected[at] << ", ffmpeg " << decoded[at];
    // A picture, not a constant: the mosaic spreads over many codes.
    EXPECT_GT(hi - lo, 100) << lo << " .. " << hi;
  }
}

// Greys from below the sensor's black to far past its white, on a default
// ColorParam: legal 10-bit levels on both SDI outputs (Y and R, G, B from
// 64 to 940, neutral chroma), rising with the sample value.
TEST(DecodeSdiOutputThreaded, AGreyRampKeepsLegalLevels) {
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir dir;
  const std::uint16_t samples[] = {0, 512, 1000, 2000, 3000, 4000, 5000, 6023, 8000, 30000, 65535};
  std::vector<testsupport::Bytes> ramp;
  for (std::uint16_t s : samples) ramp.push_back(Grey(s));
  const std::size_t n = std::size_t{kW} * kH;
  constexpr std::ptrdiff_t kInside = 8;  // rows
  for (const bool display : {true, false}) {
    SCOPED_TRACE(display ? "double" : "single SDI");
    std::vector<std::uint16_t> lumas, reds;
    {
      const auto pictures = StageSdiPictures(ramp, Command(display, 1));
      ASSERT_EQ(ramp.size(), pictures.size());
      for (std::size_t k = 0; k < pictures.size(); ++k) {
        SCOPED_TRACE(samples[k]);
        const std::vector<std::uint16_t> yuv = FfmpegDecode(dir.path(), pictures[k], 1);
        ASSERT_EQ(2 * n, yuv.size());
        // The 2 : 1 pictures sit between black bars of a few rows: look
        // inside.
        const auto [lo, hi] = std::minmax_element(yuv.begin() + kInside * kW, yuv.begin() + (kH - kInside) * kW);
        EXPECT_LE(*hi - *lo, 1) << "a uniform grey";
        EXPECT_EQ(64, yuv[0]) << "the bar";
        for (std::size_t i = n; i < 2 * n; ++i) ASSERT_NEAR(512, yuv[i], 1) << "chroma sample " << i - n;
        lumas.push_back(yuv[n / 2]);
      }
    }
    {
      const auto pictures = StageSdiPictures(ramp, Command(display, 2));
      ASSERT_EQ(ramp.size(), pictures.size());
      for (std::size_t k = 0; k < pictures.size(); ++k) {
        SCOPED_TRACE(samples[k]);
        const std::vector<std::uint16_t> rgb = FfmpegDecode(dir.path(), pictures[k], 2);
        ASSERT_EQ(3 * n, rgb.size());
        const auto [lo, hi] = std::minmax_element(rgb.begin() + kInside * kW, rgb.begin() + (kH - kInside) * kW);
        EXPECT_LE(*hi - *lo, 1) << "a uniform grey";
        EXPECT_EQ(64, rgb[0]) << "the bar";
        for (std::size_t i = 0; i < n; ++i) {
          ASSERT_NEAR(rgb[i], rgb[n + i], 1) << i;
          ASSERT_NEAR(rgb[i], rgb[2 * n + i], 1) << i;
        }
        reds.push_back(rgb[n / 2]);
      }
    }
    EXPECT_EQ(64, lumas.front());
    EXPECT_EQ(64, lumas[1]);
    EXPECT_EQ(940, lumas.back());
    EXPECT_EQ(64, reds.front());
    EXPECT_EQ(940, reds.back());
    EXPECT_TRUE(std::is_sorted(lumas.begin(), lumas.end()));
    EXPECT_TRUE(std::is_sorted(reds.begin(), reds.end()));
    // Mid greys are mid codes, not clamped ones.
    EXPECT_LT(200, lumas[4]);
    EXPECT_GT(900, lumas[4]);
    EXPECT_LT(200, reds[4]);
    EXPECT_GT(900, reds[4]);
  }
}

}  // namespace
