// Input and output code ranges of the colour set-ups for RAW input against
// decoded pictures (codec clips, image sequences), whose caller has set the
// picture's levels before the set-up runs, and the Y'CbCr matrix that goes
// with a picture's levels.
#include <fendrel/ColorParam.h>
#include "RawdevTestSupport.h"
#include "rawdev/RawDevColorParam.h"
#include "rawdev/RawSdk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using rawdev_test::Manager;
using tolvane_dev::RawDevControlColorConv;

namespace {

// A made-up input matrix, as a caller sets it for Y'CbCr pictures.
constexpr float kCallerMatrix[9] = {1.0f, 0.0f, 1.5f, 1.0f, -0.2f, -0.4f, 1.0f, 1.8f, 0.0f};

struct LevelsRun {
  RawDevControlColorConv control{};
  RawDevColorParam holder;
};

// The control as its caller prepares it: defaults, the picture's levels and
// input matrix, then one of the two set-ups.
std::unique_ptr<LevelsRun> RunLevels(bool picture, const ColorParam& colour, std::uint32_t black,
                                     std::uint32_t white, std::int32_t bits, std::int32_t mode) {
  auto run = std::make_unique<LevelsRun>();
  InitColorConvControl(&run->control, false);
  run->control.inputBlack = black;
  run->control.inputWhite = white;
  std::memcpy(run->control.inputMatrix, kCallerMatrix, sizeof kCallerMatrix);
  if (picture)
    Manager().getPictureColorParam(&run->control, &colour, &run->holder, 5600, bits, mode);
  else
    Manager().getRawDevColorParam(&run->control, &colour, &run->holder, 5600, bits, mode);
  return run;
}

ColorParam DefaultLinear() {
  ColorParam p;  // the defaults: linear Q-Gamut in, no LUT
  p.oct_lut_enable = false;
  return p;
}

ColorParam Video709(std::int32_t range) {
  ColorParam p = DefaultLinear();
  p.input_color = 7;
  p.input_gamma = 10;
  p.input_range = range;
  p.ict_color = 7;
  return p;
}

ColorParam LogInput() {
  ColorParam p = DefaultLinear();
  p.input_color = 3;
  p.input_gamma = 4;
  return p;
}

ColorParam WithInputLut() {
  ColorParam p = DefaultLinear();
  p.ict_lut_enable = true;
  p.ict_lut_name = L"709(800)";
  return p;
}

TEST(PictureLevels, InputAndOutputLevelsOfRawAndPictureInput) {
  struct Case {
    const char* what;
    std::function<ColorParam()> colour;
    std::uint32_t callerBlack, callerWhite;
    std::int32_t bits, mode;
    // RAW set-up, then picture set-up: input black/white, output black/white.
    std::uint32_t raw[4];
    std::uint32_t picture[4];
  };
  const std::vector<Case> cases = {
      // The linear curve: RAW gets the developed-RAW range both ways; a
      // picture keeps the range its caller gave and comes out full range.
      {"linear, RAW defaults", DefaultLinear, 512, 6023, 16, 0, {512, 6023, 512, 6023}, {512, 6023, 0, 65535}},
      {"linear, 10-bit legal picture", DefaultLinear, 64, 940, 16, 0, {512, 6023, 512, 6023}, {64, 940, 0, 65535}},
      {"linear, 16-bit legal picture", DefaultLinear, 4096, 60160, 16, 0, {512, 6023, 512, 6023}, {4096, 60160, 0, 65535}},
      {"linear, 16-bit full picture", DefaultLinear, 0, 65535, 16, 0, {512, 6023, 512, 6023}, {0, 65535, 0, 65535}},
      {"linear, packed format's quarter levels", DefaultLinear, 1024, 15040, 16, 0, {512, 6023, 512, 6023},
       {1024, 15040, 0, 65535}},
      {"linear, 8-bit full-range output", DefaultLinear, 64, 940, 8, 1, {512, 6023, 0, 255}, {64, 940, 0, 255}},
      {"linear, 10-bit legal output", DefaultLinear, 64, 940, 10, 0, {512, 6023, 64, 940}, {64, 940, 64, 940}},
      // Other curves: the range rule on the caller's depth, for both; 16-bit
      // output without LUTs as for the linear curve.
      {"Rec.709 legal, 10 bits", [] { return Video709(2); }, 64, 940, 16, 0, {64, 940, 512, 6023},
       {64, 940, 0, 65535}},
      {"Rec.709 full, 10 bits", [] { return Video709(1); }, 64, 940, 16, 0, {0, 1023, 512, 6023},
       {0, 1023, 0, 65535}},
      {"Rec.709 legal, 16 bits", [] { return Video709(2); }, 4096, 60160, 10, 1, {4096, 60160, 0, 1023},
       {4096, 60160, 0, 1023}},
      {"log input, 16 bits", LogInput, 4096, 60160, 16, 0, {0, 65535, 512, 6023}, {0, 65535, 0, 65535}},
      {"input LUT decides the output", WithInputLut, 64, 940, 16, 0, {512, 6023, 4096, 60160},
       {64, 940, 4096, 60160}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ColorParam colour = c.colour();
    const auto raw = RunLevels(false, colour, c.callerBlack, c.callerWhite, c.bits, c.mode);
    const auto picture = RunLevels(true, colour, c.callerBlack, c.callerWhite, c.bits, c.mode);
    EXPECT_EQ(raw->control.inputBlack, c.raw[0]);
    EXPECT_EQ(raw->control.inputWhite, c.raw[1]);
    EXPECT_EQ(raw->control.outputBlack, c.raw[2]);
    EXPECT_EQ(raw->control.outputWhite, c.raw[3]);
    EXPECT_EQ(picture->control.inputBlack, c.picture[0]);
    EXPECT_EQ(picture->control.inputWhite, c.picture[1]);
    EXPECT_EQ(picture->control.outputBlack, c.picture[2]);
    EXPECT_EQ(picture->control.outputWhite, c.picture[3]);
    if (colour.input_gamma == ColorParam::GAMMA_LINEAR) {
      // The picture's Y'CbCr matrix goes with its levels: video-range chroma
      // spans 224/219 of the luma, so its R' and B' coefficients shrink.
      const double scale = c.callerBlack == 0 ? 1.0 : 219.0 / 224.0;
      EXPECT_NEAR(picture->control.inputMatrix[2], 1.5748 * scale, 1e-4) << "Cr to R'";
      EXPECT_NEAR(picture->control.inputMatrix[7], 1.8556 * scale, 1e-4) << "Cb to B'";
      EXPECT_FLOAT_EQ(picture->control.inputMatrix[0], 1.0f) << "luma";
    }
    // Apart from the levels and the output matrix, both set-ups fill the
    // control alike: the picture set-up changes nothing else.
    RawDevControlColorConv a = raw->control;
    RawDevControlColorConv b = picture->control;
    for (RawDevControlColorConv* x : {&a, &b}) {
      x->inputBlack = x->inputWhite = x->outputBlack = x->outputWhite = 0;
      std::memset(x->inputMatrix, 0, sizeof x->inputMatrix);
      std::memset(x->outputMatrix, 0, sizeof x->outputMatrix);
    }
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  }
}

// Full-range output: luma and chroma span the same codes, so the plain
// matrix (the 224/219 one belongs to legal levels).
TEST(PictureLevels, FullRangePictureOutputGetsThePlainOutputMatrix) {
  const ColorParam colour = DefaultLinear();
  const auto picture = RunLevels(true, colour, 64, 940, 16, 0);
  float expected[9];
  Manager().getGamutMatrix(expected, colour.ict_color, false, false);
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(picture->control.outputMatrix[i], expected[i]) << i;
}

TEST(PictureLevels, ColourConversionOfPictures) {
  struct Case {
    const char* what;
    std::function<ColorParam()> colour;
    std::int32_t bits, mode;
    std::uint32_t raw[2];      // output black/white of the RAW set-up
    std::uint32_t picture[2];  // and of the picture set-up
    bool full;
  };
  const std::vector<Case> cases = {
      {"no input LUT, RGB full, 16 bits", DefaultLinear, 16, 1, {512, 6023}, {0, 65535}, true},
      {"no input LUT, Y'CbCr full, 10 bits", DefaultLinear, 10, 4, {512, 6023}, {0, 1023}, true},
      {"no input LUT, RGB legal, 10 bits", DefaultLinear, 10, 2, {64, 940}, {64, 940}, true},
      {"input LUT, RGB legal, 16 bits", WithInputLut, 16, 2, {4096, 60160}, {4096, 60160}, false},
      {"input LUT, RGB full, 10 bits", WithInputLut, 10, 1, {0, 1023}, {0, 1023}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ColorParam colour = c.colour();
    RawDevControlColorConv raw{};
    RawDevControlColorConv picture{};
    EXPECT_EQ(Manager().getColorConvParam(&raw, &colour, c.bits, c.mode), c.full);
    EXPECT_EQ(Manager().getPictureColorConvParam(&picture, &colour, c.bits, c.mode), c.full);
    EXPECT_EQ(raw.outputBlack, c.raw[0]);
    EXPECT_EQ(raw.outputWhite, c.raw[1]);
    EXPECT_EQ(picture.outputBlack, c.picture[0]);
    EXPECT_EQ(picture.outputWhite, c.picture[1]);
  }
}

TEST(PictureLevels, NullArgumentsAreRefused) {
  ColorParam colour;
  RawDevColorParam holder;
  RawDevControlColorConv control{};
  EXPECT_EQ(Manager().getPictureColorParam(nullptr, &colour, &holder, 5600, 16, 0), 0);
  EXPECT_EQ(Manager().getPictureColorParam(&control, nullptr, &holder, 5600, 16, 0), 0);
  EXPECT_EQ(Manager().getPictureColorParam(&control, &colour, nullptr, 5600, 16, 0), 0);
  EXPECT_FALSE(Manager().getPictureColorConvParam(nullptr, &colour, 16, 1));
  EXPECT_FALSE(Manager().getPictureColorConvParam(&control, nullptr, 16, 1));
}

}  // namespace
