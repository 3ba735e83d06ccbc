// Still pictures through CRawSdk, the colour-conversion defaults and output
// formats, and the library wrappers of the playback stages.
#include "RawdevTestSupport.h"
#include "rawdev/BenchFrame.h"
#include "rawdev/RawCtlDecoder.h"
#include "rawdev/RawSdk.h"
#include "rawdev/WhiteBalance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

using tolvane_dev::RawDevBuffer;

namespace {

// Builds synthetic RAW frames, runs them through a CRawSdk and checks the sizes, pixel values and
// log text that come out. A picture takes three steps in order: DecInitialize fixes the set-up,
// GetPictureInfo gives the size of the output buffer, and DeProcess fills it. The counters of the
// object show whether a changed setting costs a new set-up, a parameter update or neither. Other
// tests cover format tables, default colour conversion and the decoder wrapper, which takes small
// buffer structs defined here.
constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::uint32_t k1920x1080Format = 0xF001;  // picture format of 1920 x 1080 recordings

// A RAW frame of our coding: a mid-grey mosaic with more red on the left.
const std::vector<std::uint8_t>& Frame() {
  // Encoded on first use and kept for the whole process, so references and pointers into the
  // vector stay valid across tests.
  static const std::vector<std::uint8_t> frame = [] {
    std::vector<std::uint16_t> mosaic(static_cast<std::size_t>(kWidth) * kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        // Red sites are the even columns of even rows; those left of column 960 get 24000, every
        // other site 16000. The flip test relies on this left-to-right difference.
        const bool red = y % 2 == 0 && x % 2 == 0;
        mosaic[static_cast<std::size_t>(y) * kWidth + x] =
            static_cast<std::uint16_t>(red && x < kWidth / 2 ? 24000 : 16000);
      }
    tolvane_dev::RawFrameInfo info;
    info.width = kWidth;
    info.height = kHeight;
    // Sized up front by rawFrameByteSize, then cut to the bytes really written, so that size() is
    // the frame length handed to the decoder.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(tolvane_dev::rawFrameByteSize(kWidth, kHeight)));
    std::size_t written = 0;
    // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(tolvane_dev::encodeRawFrame(info, mosaic.data(), 0, out.data(), out.size(), &written), 0);
    out.resize(written);
    return out;
  }();
  return frame;
}

ColorParam Raw() {
  // Each call returns a fresh set, so a test can change fields without affecting the next one.
  ColorParam p;
  p.input_color = 1;
  p.input_gamma = 1;
  p.ict_color = 7;
  p.ict_lut_enable = true;
  p.ict_lut_name = L"709(800)";
  p.oct_lut_enable = false;
  return p;
}

// Develops the frame with the set-up of the last DecInitialize; the BGRx
// picture.
std::vector<std::uint8_t> Develop(CRawSdk& sdk) {
  std::uint16_t w = 0;
  std::uint16_t h = 0;
  std::uint32_t bytes = 0;
  // Needs an earlier successful DecInitialize; the byte count reported here sizes the output
  // vector.
  EXPECT_EQ(sdk.GetPictureInfo(&w, &h, &bytes), 0);
  std::vector<std::uint8_t> picture(bytes);
  const auto& frame = Frame();
  RawDevBuffer in{};
  // The buffer struct takes a non-const pointer. The frame is shared between tests, so a write
  // through it would alter the input of later ones.
  in.plane[0] = const_cast<std::uint8_t*>(frame.data());
  in.size[0] = static_cast<std::uint32_t>(frame.size());
  RawDevBuffer out{};
  out.plane[0] = picture.data();
  out.size[0] = bytes;
  EXPECT_EQ(sdk.DeProcess(&in, &out), 0);
  return picture;
}

// Mean of one byte channel (0 B, 1 G, 2 R) of a BGRx picture.
double Mean(const std::vector<std::uint8_t>& bgrx, int channel) {
  double sum = 0;
  // Steps from pixel to pixel, four bytes at a time: channel 2 adds bytes 2, 6, 10 and so on. An
  // empty picture gives 0/0, a NaN, which fails the greater-than and less-than checks.
  for (std::size_t i = static_cast<std::size_t>(channel); i < bgrx.size(); i += 4) sum += bgrx[i];
  return sum / static_cast<double>(bgrx.size() / 4);
}

// Stand-ins for the stages' frame buffers.
struct FileBuffer {
  // Borrowed, not copied, so a test can present a shortened frame by giving a smaller size.
  const void* data;
  std::size_t size;
  void* GetData() const { return const_cast<void*>(data); }
  std::size_t GetDataSize() const { return size; }
};

struct PlaneBuffer {
  std::vector<std::uint8_t> planes[3];
  // An empty plane is reported as null, since data() of an empty vector need not be null.
  void* GetPlane(std::uint32_t i) { return planes[i].empty() ? nullptr : planes[i].data(); }
  std::size_t GetPlaneSize(std::uint32_t i) const { return planes[i].size(); }
};

}  // namespace

TEST(RawSdk, OutputSizesPerCode) {
  struct Case {
    std::uint32_t code;
    std::uint16_t width;
    std::uint16_t height;
  };
  // Each code halves both sides of the one before. At 0x500 the height is 1080 / 16 = 67.5,
  // rounded up to 68. The order from large to small matters for the prefix comparison in the loop.
  const std::vector<Case> cases = {
      {0x100, 1920, 1080}, {0x200, 960, 540}, {0x300, 480, 270}, {0x400, 240, 135}, {0x500, 120, 68},
  };
  CRawSdk sdk;
  // Starts one above the frame length, so the first prefix is bounded as well.
  std::int32_t previousPrefix = static_cast<std::int32_t>(Frame().size()) + 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_EQ(sdk.DecInitialize(c.code, k1920x1080Format, Raw(), 255, 5600, 0, 0), 0);
    std::uint16_t w = 0;
    std::uint16_t h = 0;
    std::uint32_t bytes = 0;
    ASSERT_EQ(sdk.GetPictureInfo(&w, &h, &bytes), 0);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(bytes, static_cast<std::uint32_t>(c.width) * c.height * 4);
    // Smaller pictures read a shorter part of the frame.
    const std::int32_t prefix = sdk.GetBitstreamSize(Frame().data(), c.code);
    EXPECT_GT(prefix, 0);
    EXPECT_LE(prefix, previousPrefix);
    previousPrefix = prefix;
    const auto picture = Develop(sdk);
    // Rules out a black picture that has the right size.
    EXPECT_GT(Mean(picture, 1), 5.0);
    EXPECT_EQ(picture[3], 0xff);
  }
  // One object serves all five codes, and each change of code costs one decoder set-up.
  EXPECT_EQ(sdk.counters().decoderInitialize, 5);
}

TEST(RawSdk, DecoderIsSetUpAgainOnlyWhenItsControlsChange) {
  CRawSdk sdk;
  ColorParam colour = Raw();
  ASSERT_EQ(sdk.DecInitialize(0x300, k1920x1080Format, colour, 255, 5600, 0, 0), 0);
  const auto first = Develop(sdk);
  EXPECT_EQ(sdk.counters().decoderInitialize, 1);

  // The same clip and settings again: nothing to do.
  ASSERT_EQ(sdk.DecInitialize(0x300, k1920x1080Format, colour, 255, 5600, 0, 0), 0);
  // Neither counter moves, and the picture must be byte for byte the same.
  EXPECT_EQ(sdk.counters().decoderInitialize, 1);
  EXPECT_EQ(sdk.counters().decoderSetParameter, 0);
  EXPECT_EQ(Develop(sdk), first);

  // White balance reaches the decoder without a new set-up.
  ColorParam warmer = colour;
  warmer.ict_wb_enable = true;
  warmer.ict_kelvin_from = 5600;
  warmer.ict_kelvin_to = 3200;
  ASSERT_EQ(sdk.DecInitialize(0x300, k1920x1080Format, warmer, 255, 5600, 0, 0), 0);
  EXPECT_EQ(sdk.counters().decoderInitialize, 1);
  EXPECT_EQ(sdk.counters().decoderSetParameter, 0);
  const auto balanced = Develop(sdk);
  // Compares red minus blue instead of one channel, so the check sees a shift in colour balance
  // and not just a change in brightness.
  EXPECT_NE(Mean(balanced, 2) - Mean(balanced, 0), Mean(first, 2) - Mean(first, 0));

  // A colour change goes through setParameter.
  ColorParam graded = warmer;
  graded.cdl_enable = true;
  // Lowering the first three values to 0.5 has to darken the picture, which is measured on green.
  graded.asc_cdl[0] = graded.asc_cdl[1] = graded.asc_cdl[2] = 0.5f;
  ASSERT_EQ(sdk.DecInitialize(0x300, k1920x1080Format, graded, 255, 5600, 0, 0), 0);
  EXPECT_EQ(sdk.counters().decoderInitialize, 1);
  EXPECT_EQ(sdk.counters().decoderSetParameter, 1);
  EXPECT_LT(Mean(Develop(sdk), 1), Mean(balanced, 1));

  // Size, flip and de-squeeze are decoder controls.
  ASSERT_EQ(sdk.DecInitialize(0x300, k1920x1080Format, graded, 255, 5600, 0, 2), 0);
  EXPECT_EQ(sdk.counters().decoderInitialize, 2);
  const auto flipped = Develop(sdk);
  // Horizontal flip: the red side moves to the right.
  std::uint16_t w = 0;
  std::uint16_t h = 0;
  std::uint32_t bytes = 0;
  sdk.GetPictureInfo(&w, &h, &bytes);
  // Byte offset of the middle row: 135 x 480 x 4 = 259200 at 480 x 270. Adding 2 picks the red
  // byte of its first pixel, and the last pixel starts 479 x 4 bytes further on.
  const std::size_t row = static_cast<std::size_t>(h / 2) * w * 4;
  EXPECT_LT(flipped[row + 2], flipped[row + (static_cast<std::size_t>(w) - 1) * 4 + 2]);
  ASSERT_EQ(sdk.DecInitialize(0x300, k1920x1080Format, graded, 255, 5600, 6, 2), 0);
  EXPECT_EQ(sdk.counters().decoderInitialize, 3);
  // The same arguments once more: the count must stay at 3.
  ASSERT_EQ(sdk.DecInitialize(0x300, k1920x1080Format, graded, 255, 5600, 6, 2), 0);
  EXPECT_EQ(sdk.counters().decoderInitialize, 3);
}

// White balance is applied once, with the gains of the engine's own model for
// the clip's camera type: a flat grey frame developed at its own white
// balance stays neutral for every camera type, and a move from 6000 K to
// 3200 K scales red and blue by the model's gains, whether the colour matrix
// carries them (camera type 7 with the gain stage on) or the development
// library applies them. Input and output are the working gamut and linear,
// so the BGRx codes are the linear values times 255.
TEST(RawSdk, WhiteBalanceIsAppliedOnceWithTheModelsGains) {
  // Low enough to leave headroom for the gains: (2400 - 512) / 5511 is about 0.3426, so a gain
  // would have to exceed about 2.9 before the output clips at 255.
  static constexpr std::uint16_t kSample = 2400;
  // Every site holds the same value, so interpolation between neighbours cannot add colour of its
  // own, and a difference between channels comes from the processing.
  static const std::vector<std::uint8_t> grey = [] {
    std::vector<std::uint16_t> mosaic(static_cast<std::size_t>(kWidth) * kHeight, kSample);
    tolvane_dev::RawFrameInfo info;
    info.width = kWidth;
    info.height = kHeight;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(tolvane_dev::rawFrameByteSize(kWidth, kHeight)));
    std::size_t written = 0;
    EXPECT_EQ(tolvane_dev::encodeRawFrame(info, mosaic.data(), 0, out.data(), out.size(), &written), 0);
    out.resize(written);
    return out;
  }();
  // Linear value of the sample under the RAW input levels 512 .. 6023.
  const double level = (kSample - 512.0) / (6023.0 - 512.0);
  // Uses a new CRawSdk on each call, so no set-up or gain can carry over from one combination to
  // the next.
  const auto develop = [&](std::int32_t camType, std::int32_t from, std::int32_t to, bool gainStage) {
    ColorParam p;
    p.input_color = 2;  // the working gamut: no camera matrix
    p.input_gamma = ColorParam::GAMMA_LINEAR;
    p.ict_color = 2;
    p.ict_lut_enable = false;
    p.oct_lut_enable = false;
    p.ict_gain_enable = gainStage;
    p.ict_wb_enable = true;
    p.ict_wb_camtype = camType;
    p.ict_kelvin_from = from;
    p.ict_kelvin_to = to;
    CRawSdk sdk;
    // The starting temperature is passed both here as the clip's own and in ict_kelvin_from, so
    // the two agree.
    EXPECT_EQ(sdk.DecInitialize(0x500, k1920x1080Format, p, 255, static_cast<std::uint32_t>(from), 0, 0), 0);
    std::uint16_t w = 0;
    std::uint16_t h = 0;
    std::uint32_t bytes = 0;
    EXPECT_EQ(sdk.GetPictureInfo(&w, &h, &bytes), 0);
    std::vector<std::uint8_t> picture(bytes);
    RawDevBuffer in{};
    in.plane[0] = const_cast<std::uint8_t*>(grey.data());
    in.size[0] = static_cast<std::uint32_t>(grey.size());
    RawDevBuffer out{};
    out.plane[0] = picture.data();
    out.size[0] = bytes;
    EXPECT_EQ(sdk.DeProcess(&in, &out), 0);
    // The middle pixel: red, green, blue.
    const std::size_t at = (static_cast<std::size_t>(h / 2) * w + w / 2) * 4;
    // Reorders the BGRx bytes to red, green, blue. At 120 x 68 the middle pixel starts at (34 x
    // 120 + 60) x 4 = 16560.
    return std::array<int, 3>{picture[at + 2], picture[at + 1], picture[at]};
  };
  // Expected byte for a gain, clipped at full scale: gain 1.0 gives 0.3426 x 255 = 87.36, so 87.
  const auto code = [&](double gain) { return static_cast<int>(std::lround(std::min(1.0, level * gain) * 255.0)); };

  for (std::int32_t camType = 0; camType <= 7; ++camType) {
    for (const bool gainStage : {false, true}) {
      SCOPED_TRACE("camera type " + std::to_string(camType) + (gainStage ? ", gain stage on" : ""));
      // Source and target are equal, so all three channels must hit 87 exactly, whichever path
      // carries the gains.
      const std::array<int, 3> own = develop(camType, 5600, 5600, gainStage);
      EXPECT_EQ(own[0], code(1.0));
      EXPECT_EQ(own[1], code(1.0));
      EXPECT_EQ(own[2], code(1.0));

      const WhiteBalanceCoef model = CalcWhiteBalanceGain(camType, 6000, 0, 3200, 0);
      // A gain applied twice would be squared and miss the tolerance by far: with a red gain of
      // 0.687723 the result would be about 41 instead of 60.
      const std::array<int, 3> moved = develop(camType, 6000, 3200, gainStage);
      EXPECT_NEAR(moved[0], code(model.red), 1);
      EXPECT_EQ(moved[1], code(1.0));
      EXPECT_NEAR(moved[2], code(model.blue), 1);
    }
  }
  // The grid's gains from 6000 K to 3200 K (its rows 9 and 15 at tint 0).
  const std::array<int, 3> grid = develop(7, 6000, 3200, true);
  // The loop takes its expected gains from the model itself. These fixed numbers, about 60 for red
  // and 178 for blue, also catch a change in the model.
  EXPECT_NEAR(grid[0], code(0.687723), 1);
  EXPECT_NEAR(grid[2], code(2.03489), 1);
}

TEST(RawSdk, FailuresAreReportedWithTheLibraryText) {
  testsupport::LogCapture log;
  CRawSdk sdk;
  // Starts at 1 so that the check after the failed call can show it was left alone.
  std::uint16_t w = 1;
  EXPECT_EQ(sdk.GetPictureInfo(&w, nullptr, nullptr), -1);
  EXPECT_EQ(w, 1);
  // An unknown picture format has no size for a reduced decode.
  EXPECT_LT(sdk.DecInitialize(0x200, 0x7777, Raw(), 255, 5600, 0, 0), 0);
  // The failed set-up leaves no picture size to report, just as before the first one.
  EXPECT_EQ(sdk.GetPictureInfo(&w, nullptr, nullptr), -1);
  ASSERT_EQ(sdk.DecInitialize(0x300, k1920x1080Format, Raw(), 255, 5600, 0, 0), 0);
  std::vector<std::uint8_t> junk(4096, 0x5a);
  // Large enough for the 480 x 270 picture, so the failure below must come from the input.
  std::vector<std::uint8_t> picture(480 * 270 * 4);
  RawDevBuffer in{};
  in.plane[0] = junk.data();
  in.size[0] = static_cast<std::uint32_t>(junk.size());
  RawDevBuffer out{};
  out.plane[0] = picture.data();
  out.size[0] = static_cast<std::uint32_t>(picture.size());
  EXPECT_LT(sdk.DeProcess(&in, &out), 0);
  // The call gets a pointer but no length, so it has to reject the data from its content.
  EXPECT_LT(sdk.GetBitstreamSize(junk.data(), 0x100), 0);
  const std::string text = log.Text();
  // Matches the fixed start of each message; the reason that follows it is left open.
  EXPECT_NE(text.find("<CRawSdk::DecInitialize><Failed. "), std::string::npos) << text;
  EXPECT_NE(text.find("<CRawSdk::DeProcess><Failed. "), std::string::npos);
}

TEST(RawSdk, AdjusterIsSetUpAgainOnAnyChange) {
  CRawSdk sdk;
  constexpr std::uint32_t w = 64;
  constexpr std::uint32_t h = 32;
  std::vector<float> planes[3];
  for (auto& p : planes) p.assign(w * h, 0.18f);
  RawDevBuffer in{};
  for (int i = 0; i < 3; ++i) {
    in.plane[i] = planes[i].data();
    // Four bytes per float sample: 64 x 32 x 4 = 8192 bytes for each plane.
    in.size[i] = w * h * 4;
  }
  std::vector<std::uint8_t> picture(w * h * 4);
  RawDevBuffer out{};
  out.plane[0] = picture.data();
  out.size[0] = static_cast<std::uint32_t>(picture.size());
  ColorParam colour = Raw();
  colour.input_color = 2;
  colour.input_gamma = 4;

  const auto adjust = [&](const ColorParam& c, std::uint32_t outWidth) {
    // The stated size follows the requested width, 4096 bytes at half width, while the vector
    // behind it keeps its full 8192.
    out.size[0] = outWidth * h * 4;
    return sdk.AdjProcess(w, h, outWidth, h, 16, 24, c, 255, 5600, 0, 2, &in, &out, 0, 0, 0);
  };
  ASSERT_EQ(adjust(colour, w), 0);
  // Green byte of the first pixel, kept as the reference for the darker picture.
  const std::uint8_t grey = picture[1];
  EXPECT_GT(grey, 0);
  EXPECT_EQ(sdk.colourControl().inputFormat, 0u);  // planar float input
  ASSERT_EQ(adjust(colour, w), 0);
  // Two calls with the same settings share one set-up.
  EXPECT_EQ(sdk.counters().adjusterInitialize, 1);
  ColorParam darker = colour;
  darker.cdl_enable = true;
  darker.asc_cdl[0] = darker.asc_cdl[1] = darker.asc_cdl[2] = 0.25f;
  ASSERT_EQ(adjust(darker, w), 0);
  // Unlike the decoder, which takes a colour change as a parameter update, the adjuster goes
  // through a full set-up again.
  EXPECT_EQ(sdk.counters().adjusterInitialize, 2);
  EXPECT_LT(picture[1], grey);
  ASSERT_EQ(adjust(darker, w / 2), 0);
  EXPECT_EQ(sdk.counters().adjusterInitialize, 3);
}

TEST(RawSdk, ResizeCodes) {
  struct Case {
    std::uint32_t w, h, code;
  };
  // Both sides must match a listed size. Near sizes, the portrait 1080 x 1920 and 0 x 0 all end at
  // the fallback 0xF001.
  for (const Case& c : std::vector<Case>{{1920, 1080, 0x7200},
                                         {2048, 1080, 0x7100},
                                         {3840, 2160, 0x5200},
                                         {4096, 2160, 0x5100},
                                         {7680, 4320, 0xF200},
                                         {8192, 4320, 0xF100},
                                         {4000, 2000, 0xF001},
                                         {1080, 1920, 0xF001},
                                         {0, 0, 0xF001}}) {
    EXPECT_EQ(GetResizeCode(c.w, c.h), c.code) << c.w << "x" << c.h;
  }
}

TEST(RawSdk, OutputFormatAndLevels) {
  struct Case {
    const char* what;
    std::int32_t selector, codec, range, bits;
    bool planar;
    std::int32_t pixelType;
    std::uint32_t format, black, white;
    std::int32_t result;
  };
  // Ranges 0 and 1 give legal levels, 2 gives full ones. Legal levels scale with depth: 64 to 940
  // at 10 bits, times 4 at 12 bits, times 64 at 16 bits. Pixel type 8201 forces 16-bit levels
  // although bits says 10, and the packed codec 18 row stays at 1023 although bits says 12. The
  // result is the white level in the planar full row and the 16-bit full row, and 0 elsewhere.
  const std::vector<Case> cases = {
      {"compressed RAW video, legal 10-bit", 1, 11, 1, 10, false, 0, 9, 64, 940, 0},
      {"ProRes", 1, 18, 1, 10, false, 0, 8, 64, 940, 0},
      {"AVC 16-bit pixels", 1, 10, 1, 10, false, 8201, 13, 4096, 60160, 0},
      {"AVC other pixels", 1, 10, 1, 10, false, 0, 8, 64, 940, 0},
      {"AVC 16-bit pixels full range", 1, 10, 2, 10, false, 8201, 13, 0, 65535, 65535},
      {"ProRes sequence, packed", 0, 18, 2, 12, false, 0, 10, 0, 1023, 0},
      {"planar sequence, full 12-bit", 0, 23, 2, 12, true, 0, 0, 0, 4095, 4095},
      {"packed sequence, legal 16-bit", 0, 25, 1, 16, false, 0, 1, 4096, 60160, 0},
      {"full 10-bit", 0, 25, 2, 10, false, 0, 1, 0, 1023, 0},
      {"legal 12-bit", 0, 25, 0, 12, false, 0, 1, 256, 3760, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tolvane_dev::RawDevControlColorConv control{};
    EXPECT_EQ(SetRawDevOutputFormat(&control, c.selector, c.codec, c.range, c.bits, c.planar, c.pixelType), c.result);
    EXPECT_EQ(control.inputFormat, c.format);
    EXPECT_EQ(control.inputBlack, c.black);
    EXPECT_EQ(control.inputWhite, c.white);
  }
}

TEST(RawSdk, DefaultColourConversion) {
  tolvane_dev::RawDevControlColorConv c;
  // A non-zero pattern makes fields that the initialiser forgets visible, above all the enable
  // flags expected to be 0.
  std::memset(&c, 0x77, sizeof c);
  InitColorConvControl(&c, false);
  EXPECT_EQ(c.inputFormat, 1u);
  EXPECT_EQ(c.outputFormat, 5u);
  EXPECT_EQ(c.inputBlack, 512u);
  EXPECT_EQ(c.inputWhite, 6023u);
  EXPECT_EQ(c.outputBlack, 0u);
  EXPECT_EQ(c.outputWhite, 255u);
  // BT.709 factors from YCbCr to RGB, stored row by row: index 2 adds Cr to red, 4 and 5 take Cb
  // and Cr from green, 7 adds Cb to blue.
  EXPECT_FLOAT_EQ(c.inputMatrix[2], 1.5748f);
  EXPECT_FLOAT_EQ(c.inputMatrix[4], -0.187324f);
  EXPECT_FLOAT_EQ(c.inputMatrix[5], -0.468124f);
  EXPECT_FLOAT_EQ(c.inputMatrix[7], 1.8556f);
  EXPECT_FLOAT_EQ(c.inputMatrix[0], 1.0f);
  EXPECT_EQ(c.lut1d.enable, 0);
  EXPECT_EQ(c.lut3d.enable, 0);
  EXPECT_EQ(c.cdl.enable, 0);
  InitColorConvControl(&c, true);
  ASSERT_EQ(c.lut1d.enable, 1);
  // The same address, not equal content: the control points into the manager's curve and holds no
  // copy, so it depends on that storage staying alive.
  EXPECT_EQ(c.lut1d.plane[0], rawdev_test::Lut(L"DEFAULT")->data());
  EXPECT_EQ(c.lut1d.plane[1], nullptr);
  EXPECT_EQ(c.lut1d.minimum, rawdev_test::Manager().getLutMin(L"DEFAULT"));
}

TEST(RawCtlWrappers, DecoderWrapperLogsFailuresAndGuardsItsArguments) {
  testsupport::LogCapture log;
  CRawCtlDecoder decoder;
  ASSERT_TRUE(decoder.HasObject());
  tolvane_dev::RawDevControlEx2 control{};
  control.pictureFormat = k1920x1080Format;
  control.sizeCode = 0x300;
  tolvane_dev::RawDevControlColorConv colour;
  InitColorConvControl(&colour, false);

  // Without a colour conversion the decoder is left uninitialised.
  EXPECT_EQ(decoder.Initialize(&control, nullptr, nullptr), 0);
  // Initialize returned 0 all the same, so a zero result alone does not mean the decoder is ready.
  EXPECT_FALSE(decoder.IsInitialized());
  EXPECT_LT(decoder.SetParameter(&colour), 0);  // not initialised: logged
  decoder.setMarkerSetting(-5.0f, 9.0f);  // never logged, whatever the library answers

  FileBuffer raw{Frame().data(), Frame().size()};
  PlaneBuffer picture;
  picture.planes[0].resize(480 * 270 * 4);
  // The cast gives the call a buffer type, which a bare nullptr does not carry. The argument check
  // answers first, although the decoder is not yet initialised.
  EXPECT_EQ(decoder.Process(static_cast<FileBuffer*>(nullptr), &picture), corvel::rc::INVALID_ARG);

  ASSERT_EQ(decoder.Initialize(&control, nullptr, &colour), 0);
  EXPECT_TRUE(decoder.IsInitialized());
  tolvane_dev::RawDevAttribute2 attributes{};
  ASSERT_EQ(decoder.GetAttribute(&control, nullptr, &colour, &attributes), 0);
  EXPECT_EQ(attributes.planeSize[0], 480u * 270u * 4u);
  EXPECT_EQ(decoder.Process(&raw, &picture), 0);
  // The first 100 bytes of a good frame: the arguments pass the check, so the error is logged as a
  // library failure and not as an invalid parameter.
  FileBuffer truncated{Frame().data(), 100};
  EXPECT_LT(decoder.Process(&truncated, &picture), 0);

  const std::string text = log.Text();
  EXPECT_NE(text.find("<CRawCtlDecoder::SetParameter><Failed. "), std::string::npos) << text;
  EXPECT_NE(text.find("<CRawCtlDecoder::Process><Invalid parameter>"), std::string::npos);
  EXPECT_NE(text.find("<CRawCtlDecoder::Process><Failed. "), std::string::npos);
  EXPECT_EQ(text.find("setMarkerSetting"), std::string::npos);
}

TEST(RawCtlWrappers, ReaderBuffersOf1088LinesArePassedAs1080) {
  struct Case {
    std::size_t y, cb, cr;
    bool reader;
    std::uint32_t expectY, expectCb;
  };
  // Two bytes per sample: luma is 1920 x 1088 x 2 = 4177920 and becomes 1920 x 1080 x 2 = 4147200;
  // each chroma plane goes from 2088960 to 2073600. Without the reader flag the sizes stay as they
  // are.
  const std::vector<Case> cases = {
      {4177920, 2088960, 2088960, true, 4147200, 2073600},
      {4177920, 2088960, 2088960, false, 4177920, 2088960},
      {4177920, 2088960, 0, true, 4177920, 2088960},  // only the whole set is corrected
      {4147200, 2073600, 2073600, true, 4147200, 2073600},
  };
  for (const Case& c : cases) {
    PlaneBuffer b;
    b.planes[0].resize(c.y);
    b.planes[1].resize(c.cb);
    b.planes[2].resize(c.cr);
    const RawDevBuffer r = rawctl::PlanesOf(b, c.reader);
    EXPECT_EQ(r.size[0], c.expectY);
    EXPECT_EQ(r.size[1], c.expectCb);
    // Just the stated size shrinks; the plane still starts at the same address, so the lines
    // dropped are the last eight.
    EXPECT_EQ(r.plane[0], b.planes[0].data());
  }
}

TEST(RawCtlWrappers, BenchmarkFrameIsOfTheLibrarysCoding) {
  const BenchFrame frame = GetBenchFrame();
  ASSERT_NE(frame.data, nullptr);
  EXPECT_EQ(std::memcmp(frame.data, "4KDR", 4), 0);
  tolvane_dev::RawFrameInfo info;
  ASSERT_EQ(tolvane_dev::readRawFrameInfo(frame.data, static_cast<std::size_t>(frame.size), &info), 0);
  EXPECT_EQ(info.width, 4096u);
  EXPECT_EQ(info.height, 2160u);
  EXPECT_EQ(GetBenchFrame().data, frame.data);  // made once
  ColorParam bench;
  SetBenchColorParam(bench);
  EXPECT_EQ(bench.ict_lut_data[0], 0.0f);
  // The ends stay at 0 and 255 while entry 5 is 7, so a plain identity ramp would not pass.
  EXPECT_EQ(bench.ict_lut_data[5], 7.0f);
  EXPECT_EQ(bench.ict_lut_data[255], 255.0f);
  EXPECT_EQ(bench.oct_lut_name, L"709(800)");
  EXPECT_FLOAT_EQ(bench.ict_gain0, 2.528341f);
  EXPECT_FLOAT_EQ(bench.asc_cdl[9], 1.003f);
}
