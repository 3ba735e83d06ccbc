// RAW development on known pixels: levels, debayer, white balance, sizes,
// flips, de-squeeze, markers, and the objects' state rules.
#include <array>

#include "TolvaneTestUtil.h"

using namespace tvtest;

namespace {

// Camera RAW levels and the Rec.709 curve as a 1D LUT into BGRx, matrix on.
RawDevControlColorConv rec709ToBgrx(const Curve& curve) {
  // Value-initialised, so the stages and fields not named here stay zero, which leaves the 3D LUT,
  // the CDL and the HDR stages off.
  RawDevControlColorConv c{};
  c.outputFormat = PIXEL_FORMAT_BGRX_U8;
  c.inputBlack = 512;
  c.inputWhite = 6023;
  c.outputBlack = 0;
  c.outputWhite = 255;
  c.matrixEnable = 1;
  // Ones on the diagonal make an identity matrix: the matrix stage runs but must leave the colours
  // as they are.
  c.colourMatrix[0] = c.colourMatrix[4] = c.colourMatrix[8] = 1.0f;
  c.lut1d.enable = 1;
  // The struct only borrows the curve's storage, so the Curve has to outlive each use of the
  // result; do not pass a temporary. Only plane 0 is set, and the grey test expects that one curve
  // on red, green and blue alike.
  c.lut1d.plane[0] = curve.data.data();
  c.lut1d.minimum = curve.minimum;
  c.lut1d.maximum = curve.maximum;
  return c;
}

// Float output keeps channel ratios free of code rounding, which the white balance checks with
// their 1e-6 tolerances depend on.
RawDevControlColorConv floatOut() {
  RawDevControlColorConv c = passThrough(PIXEL_FORMAT_RGB_F32);
  return c;
}

}  // namespace

// Each frame holds one value on all its sites, so debayering and scaling have nothing to change
// and a wrong pixel points at the levels or the curve. The expected code is worked out from the
// sample by formula, apart from the LUT.
TEST(Develop, FlatGreyFrameDevelopsToTheRec709Grey) {
  const Curve curve = rec709Curve();
  struct Case {
    uint16_t sample;
    uint32_t sizeCode;
  };
  // 1504 is 20 % of the span above black (90 % white at 5472): on the power
  // segment; 562 lies on the linear segment below 0.018.
  const Case cases[] = {{1504, SIZE_FULL}, {1504, SIZE_HALF}, {562, SIZE_FULL}, {1504, SIZE_1920x1080}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sample << " code 0x" << std::hex << c.sizeCode);
    // The divisor is 90 % of the input span, 0.9 * (6023 - 512) = 4960 rounded, so x reaches 1 at
    // sample 5472 and not at inputWhite. Sample 1504 gives x = 0.2, v = 0.4337 and grey 111;
    // sample 562 gives x = 0.0101, v = 0.0454 and grey 12.
    const double x = (c.sample - 512.0) / 4960.0;
    const double v = x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099;
    const int expected = static_cast<int>(std::lround(255.0 * v));
    auto frame = makeFrame(64, 32, BAYER_RGGB, [&](uint32_t, uint32_t) { return c.sample; });
    Picture pic = develop(frame, decoderControl(c.sizeCode), frameSize(64, 32), rec709ToBgrx(curve));
    int wrong = 0;
    // The order is top, bottom, left, right, and both ends are inclusive, hence the <= in the
    // loops below. The 2:1 frame fills only 1920x960 of the 1920x1080 output, and the black bars
    // around it must not be compared with the grey.
    const uint32_t area[4] = {pic.attr.effectiveArea[0], pic.attr.effectiveArea[1], pic.attr.effectiveArea[2],
                              pic.attr.effectiveArea[3]};
    for (uint32_t y = area[0]; y <= area[1]; ++y)
      for (uint32_t px = area[2]; px <= area[3]; ++px) {
        const uint8_t* p = pic.bgrx(px, y);
        // Mismatches are counted, not asserted one by one, so a broken stage gives one message
        // instead of one per pixel. The fourth byte is filler and has to be 0xFF.
        wrong += p[0] != expected || p[1] != expected || p[2] != expected || p[3] != 0xFF;
      }
    EXPECT_EQ(wrong, 0) << "expected grey " << expected << ", first pixel "
                        << int(pic.bgrx(area[2], area[0])[0]);
  }
}

TEST(Develop, DebayerRestoresFlatColoursAndLinearRampsInEveryPhase) {
  // The four phases are the four places the Bayer pattern can start at, so each colour is
  // interpolated from each kind of site.
  for (uint32_t phase = 0; phase < 4; ++phase) {
    SCOPED_TRACE(phase);
    const uint16_t level[3] = {1000, 2000, 3000};
    // Each site holds the level of its own colour only. The debayer therefore has to fill the two
    // missing colours of a pixel from its neighbours, and mixing up two colours shows at once as
    // 1000, 2000 or 3000 in the wrong plane.
    auto flat = makeFrame(32, 16, phase, [&](uint32_t x, uint32_t y) { return level[siteColour(phase, x, y)]; });
    Picture pic = develop(flat, decoderControl(SIZE_FULL), frameSize(32, 16), passThrough(PIXEL_FORMAT_RGB_U16));
    int wrong = 0;
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 32; ++x)
        for (int c = 0; c < 3; ++c) wrong += pic.u16(c, x, y) != level[c];
    EXPECT_EQ(wrong, 0) << "flat colour planes, borders included";

    // All colours share one plane through the sites, so the mean of neighbours placed evenly
    // around a site equals the value at the site. At (5, 5) the ramp is 340, and its left and
    // right neighbours 303 and 377 average to 340. The largest value, 1412 at (31, 15), fits 16
    // bits.
    auto ramp = [](uint32_t x, uint32_t y) { return uint16_t(100 + 37 * x + 11 * y); };
    auto rampFrame = makeFrame(32, 16, phase, ramp);
    pic = develop(rampFrame, decoderControl(SIZE_FULL), frameSize(32, 16), passThrough(PIXEL_FORMAT_RGB_U16));
    wrong = 0;
    // The outermost rows and columns are skipped: they lack a neighbour on one side, so the mean
    // there is no longer centred on the pixel.
    for (uint32_t y = 1; y + 1 < 16; ++y)
      for (uint32_t x = 1; x + 1 < 32; ++x)
        for (int c = 0; c < 3; ++c) wrong += pic.u16(c, x, y) != ramp(x, y);
    EXPECT_EQ(wrong, 0) << "bilinear interpolation is exact on a plane";
  }
}

TEST(Develop, HighQualityDownscaleAveragesTheFullDebayer) {
  // A horizontal ramp halved by the resampler: output x sits at source x*2+0.5.
  auto ramp = [](uint32_t x, uint32_t) { return uint16_t(1000 + 64 * x); };
  auto frame = makeFrame(128, 64, BAYER_BGGR, ramp);
  // SIZE_OTHER takes the output size from the resizer's outputWidth and outputHeight, set below.
  auto control = decoderControl(SIZE_OTHER);
  control.debayerQuality = DEBAYER_QUALITY_HIGH;
  auto resizer = frameSize(128, 64);
  resizer.outputWidth = 64;
  resizer.outputHeight = 32;
  Picture pic = develop(frame, control, resizer, passThrough(PIXEL_FORMAT_RGB_U16));
  ASSERT_EQ(pic.attr.width, 64u);
  // Two columns are left out at each side, where the ramp ends and the frame border can influence
  // the result.
  for (uint32_t x = 2; x < 62; ++x) {
    // Output 10 covers source columns 20 and 21, with 2280 and 2344, so 2312 is expected. The
    // expected value is a whole number for each x, so the tolerance of 0.51 accepts only the exact
    // code.
    const double expected = 1000 + 64 * (2 * x + 0.5);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pic.u16(c, x, 16), expected, 0.51) << "x " << x << " c " << c;
  }
}

TEST(Develop, WhiteBalanceMovesRedAndBlueForTheFollowingFrames) {
  auto frame = makeFrame(16, 16, BAYER_RGGB, [](uint32_t, uint32_t) { return uint16_t(3000); });
  auto control = decoderControl(SIZE_FULL);
  auto resizer = frameSize(16, 16);
  auto colour = floatOut();
  DecoderPtr dec(TolvaneInternal::create());
  // Develops the frame with the decoder's current white balance and hands back one pixel. The
  // result leaves through a reference because the ASSERT macros need a function that returns void.
  // Call it only after initialize, as process refuses to run before that.
  auto rgbAt = [&](std::array<float, 3>& rgb) {
    Picture pic;
    ASSERT_EQ(dec->getAttribute(&control, &resizer, &colour, &pic.attr), kOk);
    RawDevBuffer in{};
    in.plane[0] = frame.data();
    in.size[0] = static_cast<uint32_t>(frame.size());
    RawDevBuffer out = pic.buffer();
    ASSERT_EQ(dec->process(&in, &out), kOk) << lastError(*dec);
    for (int c = 0; c < 3; ++c) rgb[c] = pic.f32(c, 5, 5);
  };
  // The decoder is initialised once; the setWhiteBalance calls below have to take effect on the
  // next process call without another initialize.
  ASSERT_EQ(dec->initialize(&control, &resizer, &colour), kOk);
  std::array<float, 3> neutral, warm, cool, same, tinted, vp;
  rgbAt(neutral);
  EXPECT_FLOAT_EQ(neutral[0], neutral[1]);
  EXPECT_FLOAT_EQ(neutral[2], neutral[1]);

  // Shot under 3200 K, shown as if the camera were set to 5600 K: warmer.
  dec->setWhiteBalance(3200, 5600, 0, 0, 0, 0, 0, 0, WHITE_BALANCE_MODE_NONE, 0, 1.0f);
  rgbAt(warm);
  EXPECT_GT(warm[0], warm[1] * 1.1f);
  EXPECT_LT(warm[2], warm[1] * 0.9f);
  EXPECT_FLOAT_EQ(warm[1], neutral[1]) << "green is the reference";
  dec->setWhiteBalance(5600, 3200, 0, 0, 0, 0, 0, 0, WHITE_BALANCE_MODE_NONE, 0, 1.0f);
  rgbAt(cool);
  // If the warm move multiplies red by k, the reverse move has to divide it by k, so the product
  // is the neutral value squared. With neutral 0.4 and k = 1.25, warm 0.5 times cool 0.32 gives
  // 0.16.
  EXPECT_NEAR(cool[0] * warm[0], neutral[0] * neutral[0], 1e-6) << "the reverse move undoes it";
  EXPECT_NEAR(cool[2] * warm[2], neutral[2] * neutral[2], 1e-6);
  // Equal source and target temperatures must amount to no change, also right after a call that
  // did move the colours: settings replace each other and do not add up.
  dec->setWhiteBalance(4300, 4300, 0, 0, 0, 0, 0, 0, WHITE_BALANCE_MODE_NONE, 0, 1.0f);
  rgbAt(same);
  EXPECT_FLOAT_EQ(same[0], neutral[0]);
  EXPECT_FLOAT_EQ(same[2], neutral[2]);
  // A tint moves red and blue together against green.
  dec->setWhiteBalance(5600, 5600, 0, 0, 0, 300, 300, 300, WHITE_BALANCE_MODE_NONE, 0, 1.0f);
  rgbAt(tinted);
  EXPECT_NE(tinted[0], neutral[0]);
  // Source and target temperature are equal here, so the tint acts alone and must scale red and
  // blue by the same factor.
  EXPECT_NEAR(tinted[0] / neutral[0], tinted[2] / neutral[2], 1e-5);
  EXPECT_FLOAT_EQ(tinted[1], neutral[1]);
  // All of the target given to a secondary temperature equal to the source.
  dec->setWhiteBalance(3200, 5600, 0, 0, 0, 0, 0, 0, WHITE_BALANCE_MODE_NONE, 3200, 0.0f);
  // The last argument weighs the main target: 1.0 in the calls above, 0.0 here. The 5600 K target
  // then counts for nothing and a move from 3200 to 3200 leaves the neutral picture.
  rgbAt(vp);
  EXPECT_NEAR(vp[0], neutral[0], 1e-6);
  EXPECT_NEAR(vp[2], neutral[2], 1e-6);
}

TEST(Develop, SizeCodesGiveTheirOutputSizes) {
  struct Case {
    uint32_t code;
    uint32_t outW, outH;  // resizer output for SIZE_OTHER
    uint32_t w, h;
  };
  const Case cases[] = {
      {SIZE_FULL, 0, 0, 64, 32},          {SIZE_HALF, 0, 0, 32, 16},
      {SIZE_QUARTER, 0, 0, 16, 8},        {SIZE_EIGHTH, 0, 0, 8, 4},
      {SIZE_SIXTEENTH, 0, 0, 4, 2},       {SIZE_1920x1080, 0, 0, 1920, 1080},
      {SIZE_2048x1080, 0, 0, 2048, 1080}, {SIZE_3840x2160, 0, 0, 3840, 2160},
      {SIZE_4096x2160, 0, 0, 4096, 2160}, {SIZE_7680x4320, 0, 0, 7680, 4320},
      {SIZE_8192x4320_SCALED, 0, 0, 8192, 4320}, {SIZE_OTHER, 100, 50, 100, 50},
      {SIZE_OTHER, 0, 0, 64, 32},
  };
  // This decoder is never initialised: getAttribute answers from its arguments alone, so a caller
  // can size buffers first.
  DecoderPtr dec(TolvaneInternal::create());
  auto colour = passThrough(PIXEL_FORMAT_BGRX_U8);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    auto control = decoderControl(c.code);
    auto resizer = frameSize(64, 32);
    // The fixed codes ignore these zeros. With SIZE_OTHER, zero means the input size, which the
    // last row of the table checks with 64x32.
    resizer.outputWidth = c.outW;
    resizer.outputHeight = c.outH;
    RawDevAttribute2 a{};
    ASSERT_EQ(dec->getAttribute(&control, &resizer, &colour, &a), kOk) << lastError(*dec);
    EXPECT_EQ(a.width, c.w);
    EXPECT_EQ(a.height, c.h);
    EXPECT_EQ(a.planeCount, 1u);
    EXPECT_EQ(a.planeSize[0], c.w * c.h * 4);
    EXPECT_EQ(a.sourceWidth, 64u);
    // The 2:1 frame keeps its shape, centred.
    const uint32_t pw = a.effectiveArea[3] - a.effectiveArea[2] + 1, ph = a.effectiveArea[1] - a.effectiveArea[0] + 1;
    // The tolerance allows a picture one row too high or too low. At 1920 wide, 961 rows give a
    // ratio off by exactly 2 / 961, and the 1e-9 covers the rounding of the division at that
    // limit.
    EXPECT_NEAR(double(pw) / ph, 2.0, 2.0 / ph + 1e-9);
    // First plus last row equals height - 1 only if the bars above and below are equally high: 60
    // + 1019 = 1079 for 1920x1080.
    EXPECT_EQ(a.effectiveArea[0] + a.effectiveArea[1], c.h - 1) << "vertically centred";
    EXPECT_EQ(a.effectiveArea[2] + a.effectiveArea[3], c.w - 1) << "horizontally centred";
  }
  // The recorded size of a picture format stands in when the resizer is silent.
  auto control = decoderControl(SIZE_HALF);
  // Half size comes out as 2048x1080, so the recorded size behind format 0 is 4096x2160.
  control.pictureFormat = 0;
  RawDevAttribute2 a{};
  ASSERT_EQ(dec->getAttribute(&control, nullptr, &colour, &a), kOk) << lastError(*dec);
  EXPECT_EQ(a.width, 2048u);
  EXPECT_EQ(a.height, 1080u);
  control.pictureFormat = 0xFFFF;
  EXPECT_EQ(dec->getAttribute(&control, nullptr, &colour, &a), kUnsupported);
  control.sizeCode = 0x1234;
  // The frame size is given again, so that the size code is the only thing left to refuse. The
  // message has to name the code in hex.
  auto resizer = frameSize(64, 32);
  EXPECT_EQ(dec->getAttribute(&control, &resizer, &colour, &a), kUnsupported);
  EXPECT_NE(lastError(*dec).find("0x1234"), std::string::npos) << lastError(*dec);
}

TEST(Develop, OriginCodesFlipThePicture) {
  // Bright top-left quadrant on a dark frame.
  auto frame = makeFrame(64, 32, BAYER_RGGB, [](uint32_t x, uint32_t y) {
    return uint16_t(x < 32 && y < 16 ? 60000 : 1000);
  });
  struct Case {
    uint32_t origin;
    bool brightLeft, brightTop;
  };
  const Case cases[] = {{ORIGIN_AS_RECORDED, true, true},
                        {ORIGIN_VERTICAL_FLIP, true, false},
                        {ORIGIN_HORIZONTAL_FLIP, false, true},
                        {ORIGIN_BOTH_FLIPS, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin);
    auto control = decoderControl(SIZE_FULL);
    control.origin = c.origin;
    Picture pic = develop(frame, control, frameSize(64, 32), passThrough(PIXEL_FORMAT_RGB_U16));
    // A flip moves column x to 63 - x and row y to 31 - y, so the probe at (8, 4) inside the
    // bright quadrant lands on 55 and 27.
    const uint32_t bx = c.brightLeft ? 8 : 55, by = c.brightTop ? 4 : 27;
    const uint32_t dx = c.brightLeft ? 55 : 8, dy = c.brightTop ? 27 : 4;
    EXPECT_EQ(pic.u16(1, bx, by), 60000);
    EXPECT_EQ(pic.u16(1, dx, dy), 1000);
    // Same rows as the bright probe but the other half of the width: this fails if the whole top
    // or bottom half were bright.
    EXPECT_EQ(pic.u16(1, dx, by), 1000);
  }
  // setOutputOrigin changes the flip without a new initialisation.
  DecoderPtr dec(TolvaneInternal::create());
  // Passing the decoder in leaves it initialised after develop returns, so process can be called
  // on it directly below.
  Picture pic = develop(frame, decoderControl(SIZE_FULL), frameSize(64, 32), passThrough(PIXEL_FORMAT_RGB_U16),
                        dec.get());
  ASSERT_EQ(dec->setOutputOrigin(ORIGIN_BOTH_FLIPS), kOk);
  RawDevBuffer in{};
  in.plane[0] = frame.data();
  in.size[0] = static_cast<uint32_t>(frame.size());
  RawDevBuffer out = pic.buffer();
  ASSERT_EQ(dec->process(&in, &out), kOk);
  EXPECT_EQ(pic.u16(1, 55, 27), 60000);
  // An int does not convert to an enum by itself, so the cast is needed to hand over a value that
  // must be refused.
  EXPECT_EQ(dec->setOutputOrigin(static_cast<ORIGIN>(4)), kInvalidArgument);
}

TEST(Develop, DeSqueezeLetterboxesTheStretchedPicture) {
  // A square frame with a x2 squeeze shows as 2:1 inside a 64x64 output.
  auto frame = makeFrame(64, 64, BAYER_RGGB, [](uint32_t, uint32_t) { return uint16_t(30000); });
  auto resizer = frameSize(64, 64);
  resizer.squeezeCode = 6;
  Picture pic = develop(frame, decoderControl(SIZE_FULL), resizer, passThrough(PIXEL_FORMAT_RGB_U16));
  EXPECT_EQ(pic.attr.width, 64u);
  EXPECT_EQ(pic.attr.height, 64u);
  // Stretched to 2:1, the picture fits the 64-wide output as 64x32. That leaves (64 - 32) / 2 = 16
  // black rows above and below, so it covers rows 16 to 47.
  EXPECT_EQ(pic.attr.effectiveArea[0], 16u);
  EXPECT_EQ(pic.attr.effectiveArea[1], 47u);
  EXPECT_EQ(pic.attr.effectiveArea[2], 0u);
  EXPECT_EQ(pic.attr.effectiveArea[3], 63u);
  EXPECT_EQ(pic.u16(0, 30, 5), 0) << "border is black";
  EXPECT_EQ(pic.u16(0, 30, 60), 0);
  EXPECT_EQ(pic.u16(0, 30, 32), 30000);
  resizer.squeezeCode = 7;
  DecoderPtr dec(TolvaneInternal::create());
  auto control = decoderControl(SIZE_FULL);
  auto colour = passThrough(PIXEL_FORMAT_RGB_U16);
  EXPECT_EQ(dec->initialize(&control, &resizer, &colour), kInvalidArgument);
}

TEST(Develop, MarkersDrawLinesAndMaskOutsideTheirAspect) {
  // A 2:1 float picture with a 1:1 marker: the square in the middle stays,
  // its border carries the line level, the sides are masked.
  const uint32_t W = 200, H = 100;
  // The value 0.5 differs from the line level and from the black of the mask, so each probe tells
  // which of the three it hit.
  std::vector<float> plane(W * H, 0.5f);
  RawDevBuffer in{};
  // The three input planes share one buffer, which makes the picture grey. Sizes are in bytes,
  // four per float.
  for (int p = 0; p < 3; ++p) {
    in.plane[p] = plane.data();
    in.size[p] = W * H * 4;
  }
  ColorAdjControl2 control{};
  control.inputSizeCode = SIZE_OTHER;
  control.outputSizeCode = SIZE_OTHER;
  control.threadCount = 2;
  RawDevControlResizer resizer{};
  resizer.inputWidth = W;
  resizer.inputHeight = H;
  resizer.marker2Num = 1;  // the frame marker (offsets 28 and 32)
  resizer.marker2Den = 1;
  resizer.markerLine = 2;
  resizer.markerLevel1 = 0.9f;
  // The first level is the brightness of the line, the second the strength of the mask, where 1.0
  // turns the outside fully black.
  resizer.markerLevel2 = 1.0f;
  RawDevControlColorConv colour{};
  colour.inputFormat = PIXEL_FORMAT_RGB_F32;
  colour.outputFormat = PIXEL_FORMAT_RGB_F32;
  AdjusterPtr adj(ColorAdjustment::create());
  Picture pic;
  ASSERT_EQ(adj->getAttribute(&control, &resizer, &colour, &pic.attr), kOk) << lastError(*adj);
  ASSERT_EQ(adj->initialize(&control, &resizer, &colour), kOk) << lastError(*adj);
  RawDevBuffer out = pic.buffer();
  ASSERT_EQ(adj->adjust(&in, &out), kOk) << lastError(*adj);
  EXPECT_EQ(pic.f32(0, 20, 50), 0.0f) << "masked";
  EXPECT_EQ(pic.f32(1, 180, 50), 0.0f);
  // The 1:1 square in 200x100 is 100 wide and starts at column (200 - 100) / 2 = 50. Lines are
  // drawn inside it, so a width of 2 covers columns 50 and 51, and 148 and 149 on the right.
  EXPECT_EQ(pic.f32(0, 50, 50), 0.9f) << "left line";
  EXPECT_EQ(pic.f32(0, 51, 50), 0.9f);
  EXPECT_EQ(pic.f32(0, 52, 50), 0.5f);
  EXPECT_EQ(pic.f32(2, 149, 50), 0.9f) << "right line";
  EXPECT_EQ(pic.f32(2, 100, 0), 0.9f) << "top line";
  EXPECT_EQ(pic.f32(2, 100, 99), 0.9f) << "bottom line";
  EXPECT_EQ(pic.f32(2, 100, 50), 0.5f) << "inside untouched";

  // New levels from setMarkerSetting: a lighter line and a partial mask.
  ASSERT_EQ(adj->setMarkerSetting(0.7f, 0.25f), kOk);
  ASSERT_EQ(adj->adjust(&in, &out), kOk);
  // A mask of 0.25 keeps three quarters of the picture: 0.5 * (1 - 0.25) = 0.375. The adjuster was
  // not initialised again.
  EXPECT_FLOAT_EQ(pic.f32(0, 20, 50), 0.375f);
  EXPECT_FLOAT_EQ(pic.f32(0, 50, 50), 0.7f);
}

TEST(Develop, CropAspectShowsTheCentredPartFittedIntoTheOutput) {
  // A 200x100 float picture, red = column / 200, green = row / 100.
  const uint32_t W = 200, H = 100;
  std::vector<float> red(W * H), green(W * H), blue(W * H, 0.5f);
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      // The colour of a pixel records where it came from: red 0.25 means source column 50, green
      // 0.1 row 10. A probe can thus check the position of the crop and not just its size.
      red[y * W + x] = float(x) / W;
      green[y * W + x] = float(y) / H;
    }
  RawDevBuffer in{};
  float* planes[3] = {red.data(), green.data(), blue.data()};
  for (int p = 0; p < 3; ++p) {
    in.plane[p] = planes[p];
    in.size[p] = W * H * 4;
  }
  struct Case {
    uint32_t num, den;
    uint32_t area[4];  // top, bottom, left, right
    // Output (x, y) and the red and green values expected there.
    struct Probe {
      uint32_t x, y;
      float r, g;
    } probes[3];
  };
  const Case cases[] = {
      // 1:1 of 2:1: columns 50..149 shown 1:1 in the middle, black sides.
      {1, 1, {0, 99, 50, 149}, {{50, 10, 0.25f, 0.1f}, {149, 10, 0.745f, 0.1f}, {20, 10, 0.0f, 0.0f}}},
      // 4:1 of 2:1: rows 25..74 fill the full width, 200x50, letterboxed.
      {4, 1, {25, 74, 0, 199}, {{0, 25, 0.0f, 0.25f}, {199, 74, 0.995f, 0.74f}, {100, 10, 0.0f, 0.0f}}},
      // 0:0: no crop.
      {0, 0, {0, 99, 0, 199}, {{0, 0, 0.0f, 0.0f}, {199, 99, 0.995f, 0.99f}, {100, 50, 0.5f, 0.5f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.num << ":" << c.den);
    ColorAdjControl2 control{};
    control.inputSizeCode = SIZE_OTHER;
    control.outputSizeCode = SIZE_OTHER;
    control.threadCount = 2;
    RawDevControlResizer resizer{};
    resizer.inputWidth = W;
    resizer.inputHeight = H;
    resizer.marker1Num = c.num;  // the crop aspect (offsets 20 and 24)
    resizer.marker1Den = c.den;
    RawDevControlColorConv colour{};
    colour.inputFormat = PIXEL_FORMAT_RGB_F32;
    colour.outputFormat = PIXEL_FORMAT_RGB_F32;
    AdjusterPtr adj(ColorAdjustment::create());
    Picture pic;
    ASSERT_EQ(adj->getAttribute(&control, &resizer, &colour, &pic.attr), kOk) << lastError(*adj);
    // The area is already known from getAttribute, before initialize, and has to match what adjust
    // draws below.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pic.attr.effectiveArea[k], c.area[k]) << k;
    ASSERT_EQ(adj->initialize(&control, &resizer, &colour), kOk) << lastError(*adj);
    RawDevBuffer out = pic.buffer();
    ASSERT_EQ(adj->adjust(&in, &out), kOk) << lastError(*adj);
    for (const auto& p : c.probes) {
      // None of the three crops is scaled, so the probes are plain copies. One column is a step of
      // 0.005 and one row 0.01, so a shift by a single pixel exceeds the tolerance.
      EXPECT_NEAR(pic.f32(0, p.x, p.y), p.r, 1e-4) << p.x << "," << p.y;
      EXPECT_NEAR(pic.f32(1, p.x, p.y), p.g, 1e-4) << p.x << "," << p.y;
    }
  }
}

TEST(Develop, StateAndArgumentErrorsAreReported) {
  auto frame = makeFrame(16, 16, BAYER_RGGB, [](uint32_t, uint32_t) { return uint16_t(4000); });
  DecoderPtr dec(TolvaneInternal::create());
  auto control = decoderControl(SIZE_FULL);
  auto resizer = frameSize(16, 16);
  auto colour = passThrough(PIXEL_FORMAT_RGB_F32);
  RawDevBuffer in{};
  in.plane[0] = frame.data();
  in.size[0] = static_cast<uint32_t>(frame.size());
  Picture pic;
  ASSERT_EQ(dec->getAttribute(&control, &resizer, &colour, &pic.attr), kOk);
  RawDevBuffer out = pic.buffer();

  EXPECT_FALSE(dec->isInitialized());
  // Both buffers are valid here, so only the missing initialisation can be the reason for the
  // refusal.
  EXPECT_EQ(dec->process(&in, &out), kNotInitialized);
  EXPECT_EQ(dec->setParameter(&colour), kNotInitialized);
  ASSERT_EQ(dec->initialize(&control, &resizer, &colour), kOk);
  EXPECT_TRUE(dec->isInitialized());
  EXPECT_EQ(dec->process(nullptr, &out), kInvalidArgument);
  EXPECT_EQ(dec->process(&in, nullptr), kInvalidArgument);
  // This copies the descriptor, not the pixels, so out itself stays usable. One byte missing in
  // the last plane is enough to be refused, and the message must name that plane.
  RawDevBuffer small = out;
  small.size[2] -= 1;
  EXPECT_EQ(dec->process(&in, &small), kBufferTooSmall);
  EXPECT_NE(lastError(*dec).find("plane 2"), std::string::npos) << lastError(*dec);
  RawDevBuffer narrow = out;
  // A row takes 16 * 4 = 64 bytes. A zero pitch, as in the other calls, stands for tightly packed
  // rows.
  narrow.pitch[0] = 4;  // below a row of 16 floats
  EXPECT_EQ(dec->process(&in, &narrow), kInvalidArgument);

  // Colour changes apply through setParameter; a new output format needs initialize.
  ASSERT_EQ(dec->process(&in, &out), kOk);
  const float before = pic.f32(0, 3, 3);
  auto halved = colour;
  halved.matrixEnable = 1;
  halved.colourMatrix[0] = halved.colourMatrix[4] = halved.colourMatrix[8] = 0.5f;
  ASSERT_EQ(dec->setParameter(&halved), kOk);
  ASSERT_EQ(dec->process(&in, &out), kOk);
  EXPECT_FLOAT_EQ(pic.f32(0, 3, 3), before * 0.5f);
  // Built from colour and not from halved, so it carries no matrix. Had the refused call taken
  // over part of it, the pixel below would no longer be half of before.
  auto other = colour;
  other.outputFormat = PIXEL_FORMAT_BGRX_U8;
  other.outputWhite = 255;
  EXPECT_EQ(dec->setParameter(&other), kNeedsInitialize);
  ASSERT_EQ(dec->process(&in, &out), kOk) << "the old settings still apply";
  EXPECT_FLOAT_EQ(pic.f32(0, 3, 3), before * 0.5f);

  struct Bad {
    const char* name;
    std::function<void(RawDevControlColorConv&)> mutate;
    int32_t code;
  };
  // Static, so the lambdas can use it without a capture. Its zeros do not matter: it only supplies
  // a valid pointer, so that another field is what gets refused.
  static const float curve[kLutLength] = {};
  const Bad bad[] = {
      {"output format 2", [](auto& c) { c.outputFormat = 2; }, kUnsupported},
      {"output format 99", [](auto& c) { c.outputFormat = 99; }, kUnsupported},
      {"empty input levels", [](auto& c) { c.inputWhite = c.inputBlack; }, kInvalidArgument},
      {"empty output levels",
       [](auto& c) {
         // Output levels do not apply to float pictures, so the case needs an integer format for
         // the empty range to count.
         c.outputFormat = PIXEL_FORMAT_RGB_U16;
         c.outputWhite = 0;
       },
       kInvalidArgument},
      {"1D LUT without data", [](auto& c) { c.lut1d.enable = 1; c.lut1d.maximum = 1.0f; }, kInvalidArgument},
      {"1D LUT empty range",
       [](auto& c) {
         c.lut1d.enable = 1;
         c.lut1d.plane[0] = curve;
       },
       kInvalidArgument},
      {"3D LUT size 1",
       [](auto& c) {
         c.lut3d.enable = 1;
         c.lut3d.table = curve;
         // Table and maximum are given, which leaves the size as the only fault: a grid with one
         // node per axis has nothing to interpolate between.
         c.lut3d.size = 1;
         c.lut3d.maximum = 1.0f;
       },
       kInvalidArgument},
      {"HDR Y-inverse without data", [](auto& c) { c.hdrYInverse.enable = 1; }, kInvalidArgument},
      {"CDL slope not finite",
       [](auto& c) {
         c.cdl.enable = 1;
         c.cdl.slope[1] = INFINITY;
       },
       kInvalidArgument},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    // A fresh copy for each case keeps the broken fields from adding up.
    auto c = colour;
    b.mutate(c);
    EXPECT_EQ(dec->initialize(&control, &resizer, &c), b.code);
    // The first case starts from a working decoder, so this also shows that a failed initialize
    // drops the earlier setup and does not fall back to it.
    EXPECT_FALSE(dec->isInitialized());
    EXPECT_FALSE(lastError(*dec).empty());
  }
  auto badOrigin = control;
  badOrigin.origin = 5;
  EXPECT_EQ(dec->initialize(&badOrigin, &resizer, &colour), kInvalidArgument);

  // A new initialisation after failures works, and deinitialize stops processing.
  ASSERT_EQ(dec->initialize(&control, &resizer, &colour), kOk);
  ASSERT_EQ(dec->process(&in, &out), kOk);
  ASSERT_EQ(dec->deinitialize(), kOk);
  EXPECT_EQ(dec->process(&in, &out), kNotInitialized);

  // Error text is cut to the caller's buffer.
  char shortText[8];
  ASSERT_EQ(dec->getLastError(shortText, sizeof shortText), kOk);
  // Seven characters and the terminating zero fill the 8 bytes. The text comes from the process
  // call refused above.
  EXPECT_EQ(std::strlen(shortText), 7u);
  EXPECT_EQ(dec->getLastError(nullptr, 8), kInvalidArgument);
}

TEST(Develop, DeviceAndFeatureQueries) {
  DecoderPtr dec(TolvaneInternal::create());
  bool yes = false;
  ASSERT_EQ(dec->isDeviceSupported(0x1234, &yes), kOk);
  EXPECT_TRUE(yes);
  // Status and answer are separate: the call succeeds although the device is not supported. The
  // flag was true before, so false shows that the query wrote it.
  ASSERT_EQ(dec->isDeviceSupported(0, &yes), kOk);
  EXPECT_FALSE(yes);
  EXPECT_EQ(dec->isDeviceSupported(0x1234, nullptr), kInvalidArgument);
  ASSERT_EQ(dec->isSharpnessSupported(&yes), kOk);
  EXPECT_FALSE(yes) << "sharpening is not done";
  // The setting is accepted although sharpening is reported as unsupported, so callers need not
  // ask before setting it.
  EXPECT_EQ(dec->setSharpness(3), kOk);
  ASSERT_EQ(dec->isVPmodeSupported(&yes), kOk);
  EXPECT_TRUE(yes);
  EXPECT_EQ(dec->setProcessMode(1), kOk);
}
