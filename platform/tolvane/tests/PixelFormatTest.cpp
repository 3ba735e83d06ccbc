// Output and input pixel formats: known packed values, round trips through
// every format, ffmpeg reading our v210 and r210, pitches, and the float
// three-plane image LUT generation uses.
#include <cstdio>

#include "TestSupport.h"
#include "TolvaneTestUtil.h"

using namespace tvtest;

namespace {

const float kRgbToYcc709[9] = {0.2126f, 0.7152f, 0.0722f, -0.114572f, -0.385428f, 0.5f, 0.5f, -0.454153f, -0.045847f};

struct FormatLevels {
  uint32_t black, white;
};

// Code levels we use for each format in these tests.
FormatLevels formatLevelsOf(uint32_t fmt) {
  switch (fmt) {
    case PIXEL_FORMAT_BGRX_U8: return {0, 255};
    case PIXEL_FORMAT_R210:
    case PIXEL_FORMAT_X2RGB10:
    case PIXEL_FORMAT_X2BGR10: return {0, 1023};
    case PIXEL_FORMAT_V210: return {64, 940};
    case PIXEL_FORMAT_YCC444_U16:
    case PIXEL_FORMAT_YCC422_U16:
    case PIXEL_FORMAT_AYCC_U16:
    case PIXEL_FORMAT_YCC422_SEMI_U16: return {4096, 60160};
    default: return {0, 65535};
  }
}

// A float RGB picture: a grey ramp along x on a colour that changes per row,
// so the chroma of every row is flat.
struct RampPicture {
  uint32_t w, h;
  std::vector<float> plane[3];
  RampPicture(uint32_t w_, uint32_t h_) : w(w_), h(h_) {
    for (auto& p : plane) p.resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const float t = 0.45f * x / (w - 1);
        const float base[3] = {0.05f + 0.4f * ((y * 7) % h) / h, 0.3f, 0.5f - 0.4f * float(y) / h};
        for (int c = 0; c < 3; ++c) plane[c][size_t(y) * w + x] = base[c] + t;
      }
  }
  RawDevBuffer buffer() {
    RawDevBuffer b{};
    for (int c = 0; c < 3; ++c) {
      b.plane[c] = plane[c].data();
      b.size[c] = static_cast<uint32_t>(plane[c].size() * 4);
    }
    return b;
  }
};

struct Adjuster {
  AdjusterPtr adj{ColorAdjustment::create()};
  Picture pic;
  ColorAdjControl2 control{};
  RawDevControlResizer resizer{};
  Adjuster(uint32_t w, uint32_t h) {
    control.inputSizeCode = SIZE_OTHER;
    control.outputSizeCode = SIZE_OTHER;
    control.threadCount = 3;
    resizer.inputWidth = w;
    resizer.inputHeight = h;
  }
  // Converts `in` (format `from`) to format `to`; levels per format.
  void run(uint32_t from, uint32_t to, const RawDevBuffer& in) {
    RawDevControlColorConv c{};
    c.inputFormat = from;
    c.outputFormat = to;
    FormatLevels li = formatLevelsOf(from), lo = formatLevelsOf(to);
    c.inputBlack = li.black;
    c.inputWhite = li.white;
    c.outputBlack = lo.black;
    c.outputWhite = lo.white;
    std::memcpy(c.outputMatrix, kRgbToYcc709, sizeof kRgbToYcc709);
    ASSERT_EQ(adj->getAttribute(&control, &resizer, &c, &pic.attr), kOk) << lastError(*adj);
    ASSERT_EQ(adj->initialize(&control, &resizer, &c), kOk) << lastError(*adj);
    RawDevBuffer out = pic.buffer();
    ASSERT_EQ(adj->adjust(&in, &out), kOk) << lastError(*adj);
  }
  RawDevBuffer output() {
    RawDevBuffer b{};
    for (int p = 0; p < 3; ++p) {
      b.plane[p] = pic.plane[p].empty() ? nullptr : pic.plane[p].data();
      b.size[p] = static_cast<uint32_t>(pic.plane[p].size());
    }
    return b;
  }
};

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

}  // namespace

TEST(PixelFormat, PackedOutputsHoldTheirDocumentedBits) {
  // One row: white, red, (0.2, 0.4, 0.6), black.
  RampPicture src(4, 1);
  const float px[4][3] = {{1, 1, 1}, {1, 0, 0}, {0.2f, 0.4f, 0.6f}, {0, 0, 0}};
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) src.plane[c][i] = px[i][c];
  RawDevBuffer in = src.buffer();
  {
    Adjuster a(4, 1);
    a.run(PIXEL_FORMAT_RGB_F32, PIXEL_FORMAT_BGRX_U8, in);
    const uint8_t* p = a.pic.plane[0].data() + 8;
    EXPECT_EQ(p[0], 153);
    EXPECT_EQ(p[1], 102);
    EXPECT_EQ(p[2], 51);
    EXPECT_EQ(p[3], 255);
  }
  {
    Adjuster a(4, 1);
    a.run(PIXEL_FORMAT_RGB_F32, PIXEL_FORMAT_R210, in);
    const uint8_t* p = a.pic.plane[0].data();
    EXPECT_EQ(be32(p), (1023u << 20) | (1023u << 10) | 1023u);
    EXPECT_EQ(be32(p + 4), 1023u << 20) << "big-endian, red in bits 20-29";
    EXPECT_EQ(be32(p + 8), (205u << 20) | (409u << 10) | 614u);
  }
  {
    Adjuster a(4, 1);
    a.run(PIXEL_FORMAT_RGB_F32, PIXEL_FORMAT_X2BGR10, in);
    EXPECT_EQ(le32(a.pic.plane[0].data() + 4), (3u << 30) | 1023u) << "little-endian, red in bits 0-9";
  }
  {
    // v210 with BT.709 legal levels: white Y 940, red Y 250 Cb 412 Cr 950,
    // chroma of a pair is its mean.
    Adjuster a(4, 1);
    a.run(PIXEL_FORMAT_RGB_F32, PIXEL_FORMAT_V210, in);
    ASSERT_EQ(a.pic.attr.planeSize[0], 128u);
    const uint8_t* p = a.pic.plane[0].data();
    const uint32_t w0 = le32(p), w1 = le32(p + 4);
    EXPECT_EQ((w0 >> 10) & 1023, 940u) << "Y0";
    EXPECT_EQ(w1 & 1023, 250u) << "Y1";
    const double cb = 512 + 876 * 0.5 * (0.0 + -0.114572), cr = 512 + 876 * 0.5 * (0.0 + 0.5);
    EXPECT_EQ(w0 & 1023, uint32_t(std::lround(cb))) << "Cb0";
    EXPECT_EQ((w0 >> 20) & 1023, uint32_t(std::lround(cr))) << "Cr0";
    EXPECT_EQ((le32(p + 12) >> 0) & 1023, 64u) << "Y4 repeats the last pixel (black)";
  }
}

// The two SDI links at legal levels show the same colours: every v210
// sample is the BT.709 legal-range conversion of the r210 pixel's codes
// (within one code), also for colours whose R', G' or B' lie below black or
// above white and for the fullest chroma legal levels hold (64 ... 960);
// greys keep Y = the R'G'B' code and neutral chroma exactly.
TEST(PixelFormat, V210ShowsTheColoursOfR210) {
  struct Colour {
    const char* name;
    float rgb[3];
  };
  const Colour colours[] = {
      {"grey 0.5", {0.5f, 0.5f, 0.5f}},        {"black", {0.0f, 0.0f, 0.0f}},
      {"white", {1.0f, 1.0f, 1.0f}},           {"below black", {-0.1f, -0.1f, -0.1f}},
      {"above white", {1.3f, 1.3f, 1.3f}},     {"75 % red", {0.75f, -0.06f, -0.06f}},
      {"75 % magenta", {0.75f, -0.06f, 0.75f}}, {"75 % blue", {-0.06f, -0.06f, 0.75f}},
      {"bright yellow", {1.2f, 1.05f, 0.1f}},  {"in gamut", {0.2f, 0.4f, 0.6f}},
      {"cyan", {-0.02f, 0.75f, 0.75f}},        {"green", {0.0f, 0.75f, 0.0f}},
      {"yellow", {1.0f, 1.0f, 0.0f}},          {"blue", {0.0f, 0.0f, 1.0f}},  // chroma 64 and 960
  };
  const uint32_t n = sizeof colours / sizeof colours[0];
  const uint32_t W = 2 * n, H = 1;  // each colour on a pixel pair: its chroma is its own
  RampPicture src(W, H);
  for (uint32_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) src.plane[c][2 * i] = src.plane[c][2 * i + 1] = colours[i].rgb[c];
  RawDevBuffer in = src.buffer();
  auto run = [&](Adjuster& a, uint32_t fmt) {
    RawDevControlColorConv c{};
    c.inputFormat = PIXEL_FORMAT_RGB_F32;
    c.outputFormat = fmt;
    c.outputBlack = 64;
    c.outputWhite = 940;
    // The matrix the player hands over for legal levels: chroma rows 224/219.
    for (int i = 0; i < 9; ++i) c.outputMatrix[i] = kRgbToYcc709[i] * (i < 3 ? 1.0f : 224.0f / 219.0f);
    ASSERT_EQ(a.adj->getAttribute(&a.control, &a.resizer, &c, &a.pic.attr), kOk) << lastError(*a.adj);
    ASSERT_EQ(a.adj->initialize(&a.control, &a.resizer, &c), kOk) << lastError(*a.adj);
    RawDevBuffer out = a.pic.buffer();
    ASSERT_EQ(a.adj->adjust(&in, &out), kOk) << lastError(*a.adj);
  };
  Adjuster r(W, H), v(W, H);
  run(r, PIXEL_FORMAT_R210);
  run(v, PIXEL_FORMAT_V210);
  // v210: groups of six pixels in four words, Cb Y Cr Y Cb Y Cr Y Cb Y Cr Y.
  std::vector<uint32_t> samples;
  for (size_t at = 0; at + 4 <= v.pic.plane[0].size(); at += 4) {
    const uint32_t word = le32(v.pic.plane[0].data() + at);
    for (int k = 0; k < 3; ++k) samples.push_back((word >> (10 * k)) & 1023);
  }
  ASSERT_GE(samples.size(), size_t(2 * W));
  for (uint32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(colours[i].name);
    const uint32_t word = be32(r.pic.plane[0].data() + 8 * i);
    const double R = (word >> 20) & 1023, G = (word >> 10) & 1023, B = word & 1023;
    const uint32_t cb = samples[4 * i], y = samples[4 * i + 1], cr = samples[4 * i + 2], y2 = samples[4 * i + 3];
    const double r1 = (R - 64) / 876, g1 = (G - 64) / 876, b1 = (B - 64) / 876;
    const double Y = 64 + 876 * (0.2126 * r1 + 0.7152 * g1 + 0.0722 * b1);
    const double Cb = 512 + 896 * (-0.114572 * r1 - 0.385428 * g1 + 0.5 * b1);
    const double Cr = 512 + 896 * (0.5 * r1 - 0.454153 * g1 - 0.045847 * b1);
    EXPECT_NEAR(y, Y, 1.0) << "r210 " << R << " " << G << " " << B;
    EXPECT_EQ(y2, y);
    EXPECT_NEAR(cb, Cb, 1.0);
    EXPECT_NEAR(cr, Cr, 1.0);
    if (R == G && G == B) {
      EXPECT_EQ(y, uint32_t(R)) << "grey";
      EXPECT_EQ(cb, 512u);
      EXPECT_EQ(cr, 512u);
    }
  }
}

TEST(PixelFormat, EveryFormatRoundTrips) {
  const uint32_t W = 24, H = 8;
  RampPicture src(W, H);
  RawDevBuffer in = src.buffer();
  for (uint32_t fmt : {PIXEL_FORMAT_RGB_F32, PIXEL_FORMAT_RGB_U16, PIXEL_FORMAT_RGB_F16, PIXEL_FORMAT_BGRX_U8,
                       PIXEL_FORMAT_YCC444_U16, PIXEL_FORMAT_R210, PIXEL_FORMAT_V210, PIXEL_FORMAT_YCC422_U16,
                       PIXEL_FORMAT_AYCC_U16, PIXEL_FORMAT_X2RGB10, PIXEL_FORMAT_X2BGR10,
                       PIXEL_FORMAT_YCC422_SEMI_U16}) {
    SCOPED_TRACE(fmt);
    Adjuster there(W, H), back(W, H);
    there.run(PIXEL_FORMAT_RGB_F32, fmt, in);
    RawDevBuffer mid = there.output();
    if (fmt == PIXEL_FORMAT_YCC422_SEMI_U16) {  // as the file reader hands it over
      mid.plane[2] = mid.plane[1];
      mid.size[2] = mid.size[1];
    }
    back.run(fmt, PIXEL_FORMAT_RGB_F32, mid);
    const FormatLevels l = formatLevelsOf(fmt);
    const double tolerance = fmt == PIXEL_FORMAT_RGB_F32 ? 0.0
                             : fmt == PIXEL_FORMAT_RGB_F16 ? 1e-3
                                                          : 3.0 / (l.white - l.black);
    double worst = 0;
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x)
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, double(std::fabs(back.pic.f32(c, x, y) - src.plane[c][size_t(y) * W + x])));
    EXPECT_LE(worst, tolerance);
  }
}

TEST(PixelFormat, FfmpegReadsOurV210AndR210) {
  if (!testsupport::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
  // 64 wide: r210 rows need no padding there. 16 high: ffmpeg's v210 reader
  // returns nothing for very short pictures.
  const uint32_t W = 64, H = 16;
  RampPicture src(W, H);
  RawDevBuffer in = src.buffer();
  testsupport::TempDir dir;
  auto decode = [&](const std::string& input, const std::string& pixfmt, const std::string& file) {
    const std::string cmd = "ffmpeg -v error " + input + " -i '" + (dir / file).string() +
                            "' -f rawvideo -pix_fmt " + pixfmt + " -y '" + (dir / (file + ".out")).string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return testsupport::ReadFile(dir / (file + ".out"));
  };
  auto sample = [](const std::string& s, size_t i) {
    return uint16_t(uint8_t(s[2 * i]) | (uint8_t(s[2 * i + 1]) << 8));
  };
  {
    // Our own 4:2:2 planar output with the same levels is the expectation.
    Adjuster v(W, H);
    v.run(PIXEL_FORMAT_RGB_F32, PIXEL_FORMAT_V210, in);
    Adjuster p10(W, H);
    RawDevControlColorConv c{};
    c.inputFormat = PIXEL_FORMAT_RGB_F32;
    c.outputFormat = PIXEL_FORMAT_YCC422_U16;
    c.outputBlack = 64;
    c.outputWhite = 940;
    std::memcpy(c.outputMatrix, kRgbToYcc709, sizeof kRgbToYcc709);
    ASSERT_EQ(p10.adj->getAttribute(&p10.control, &p10.resizer, &c, &p10.pic.attr), kOk);
    ASSERT_EQ(p10.adj->initialize(&p10.control, &p10.resizer, &c), kOk);
    RawDevBuffer out = p10.pic.buffer();
    ASSERT_EQ(p10.adj->adjust(&in, &out), kOk);
    testsupport::WriteFile(dir / "pic.v210", std::string(v.pic.plane[0].begin(), v.pic.plane[0].end()));
    const std::string yuv = decode("-f v210 -s 64x16", "yuv422p10le", "pic.v210");
    ASSERT_EQ(yuv.size(), size_t(W) * H * 2 * 2);
    int wrong = 0;
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) wrong += sample(yuv, y * W + x) != p10.pic.u16(0, x, y);
    for (int c2 = 1; c2 < 3; ++c2)
      for (uint32_t y = 0; y < H; ++y)
        for (uint32_t k = 0; k < W / 2; ++k)
          wrong += sample(yuv, W * H + (c2 - 1) * (W / 2) * H + y * (W / 2) + k) != p10.pic.u16(c2, k, y);
    EXPECT_EQ(wrong, 0);
  }
  {
    Adjuster r(W, H), p(W, H);
    r.run(PIXEL_FORMAT_RGB_F32, PIXEL_FORMAT_R210, in);
    RawDevControlColorConv c{};
    c.inputFormat = PIXEL_FORMAT_RGB_F32;
    c.outputFormat = PIXEL_FORMAT_RGB_U16;
    c.outputBlack = 0;
    c.outputWhite = 1023;
    ASSERT_EQ(p.adj->getAttribute(&p.control, &p.resizer, &c, &p.pic.attr), kOk);
    ASSERT_EQ(p.adj->initialize(&p.control, &p.resizer, &c), kOk);
    RawDevBuffer out = p.pic.buffer();
    ASSERT_EQ(p.adj->adjust(&in, &out), kOk);
    testsupport::WriteFile(dir / "pic.r210", std::string(r.pic.plane[0].begin(), r.pic.plane[0].end()));
    // The raw demuxer cuts frames by a 4-byte pixel format; r210 decodes them.
    const std::string gbr = decode("-f rawvideo -pixel_format rgba -video_size 64x16 -c:v r210", "gbrp10le", "pic.r210");
    ASSERT_EQ(gbr.size(), size_t(W) * H * 2 * 3);
    const int planeOf[3] = {2, 0, 1};  // gbrp: G, B, R
    int wrong = 0;
    for (int c2 = 0; c2 < 3; ++c2)
      for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
          wrong += sample(gbr, planeOf[c2] * W * H + y * W + x) != p.pic.u16(c2, x, y);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PixelFormat, PitchesLeaveRowPaddingAlone) {
  const uint32_t W = 10, H = 4, inPitch = 64, outPitch = 48;
  std::vector<float> padded[3];
  RawDevBuffer in{};
  for (int c = 0; c < 3; ++c) {
    padded[c].assign(inPitch / 4 * H, 777.0f);
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) padded[c][y * (inPitch / 4) + x] = 0.01f * (c + 1) * (x + y);
    in.plane[c] = padded[c].data();
    in.size[c] = inPitch * (H - 1) + W * 4;
    in.pitch[c] = inPitch;
  }
  Adjuster a(W, H);
  RawDevControlColorConv c{};
  c.inputFormat = PIXEL_FORMAT_RGB_F32;
  c.outputFormat = PIXEL_FORMAT_BGRX_U8;
  c.outputWhite = 255;
  ASSERT_EQ(a.adj->initialize(&a.control, &a.resizer, &c), kOk) << lastError(*a.adj);
  std::vector<uint8_t> out(outPitch * H, 0xAB);
  RawDevBuffer ob{};
  ob.plane[0] = out.data();
  ob.size[0] = static_cast<uint32_t>(out.size());
  ob.pitch[0] = outPitch;
  ASSERT_EQ(a.adj->adjust(&in, &ob), kOk) << lastError(*a.adj);
  for (uint32_t y = 0; y < H; ++y) {
    EXPECT_EQ(out[y * outPitch + 4 * 3 + 2], uint8_t(std::lround(255 * 0.01 * (3 + y)))) << "red of pixel 3";
    EXPECT_EQ(out[y * outPitch + 40], 0xAB) << "padding after the row";
  }
}

TEST(PixelFormat, LevelsDoNotApplyToFloatPictures) {
  // The 512 x 270 three-plane float image of LUT generation, with the
  // camera levels 512 / 6023 on both sides: values pass through unchanged.
  const uint32_t W = 512, H = 270;
  std::vector<float> plane[3];
  RawDevBuffer in{}, out{};
  std::vector<float> result[3];
  for (int c = 0; c < 3; ++c) {
    plane[c].resize(W * H);
    for (uint32_t i = 0; i < W * H; ++i) plane[c][i] = -0.1f + 1.1f * float((i * (c + 3)) % 1000) / 999.0f;
    result[c].assign(W * H, NAN);
    in.plane[c] = plane[c].data();
    in.size[c] = W * H * 4;
    out.plane[c] = result[c].data();
    out.size[c] = W * H * 4;
  }
  RawDevControlColorConv colour{};
  colour.inputFormat = PIXEL_FORMAT_RGB_F32;
  colour.outputFormat = PIXEL_FORMAT_RGB_F32;
  colour.inputBlack = colour.outputBlack = 512;
  colour.inputWhite = colour.outputWhite = 6023;
  ColorAdjControl2 control{};
  control.inputSizeCode = SIZE_OTHER;
  control.outputSizeCode = SIZE_OTHER;
  RawDevControlResizer rs{};
  rs.inputWidth = W;
  rs.inputHeight = H;
  AdjusterPtr adj(ColorAdjustment::create());
  RawDevAttribute2 attr{};
  ASSERT_EQ(adj->getAttribute(&control, &rs, &colour, &attr), kOk);
  EXPECT_EQ(attr.planeCount, 3u);
  EXPECT_EQ(attr.planeSize[0], W * H * 4);
  ASSERT_EQ(adj->initialize(&control, &rs, &colour), kOk) << lastError(*adj);
  ASSERT_EQ(adj->adjust(&in, &out), kOk) << lastError(*adj);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(result[c], plane[c]);
}

TEST(PixelFormat, AdjusterNeedsAKnownInputSize) {
  AdjusterPtr adj(ColorAdjustment::create());
  ColorAdjControl2 control{};
  control.inputSizeCode = SIZE_OTHER;
  control.outputSizeCode = SIZE_1920x1080;
  RawDevControlColorConv colour{};
  colour.outputFormat = PIXEL_FORMAT_BGRX_U8;
  colour.outputWhite = 255;
  EXPECT_EQ(adj->initialize(&control, nullptr, &colour), kUnsupported);
  EXPECT_NE(lastError(*adj).find("input size"), std::string::npos) << lastError(*adj);
  // Fixed-size codes carry it: 4096x2160 into 1920x1080 keeps the shape.
  control.inputSizeCode = SIZE_4096x2160;
  RawDevAttribute2 a{};
  ASSERT_EQ(adj->getAttribute(&control, nullptr, &colour, &a), kOk) << lastError(*adj);
  EXPECT_EQ(a.width, 1920u);
  EXPECT_EQ(a.height, 1080u);
  EXPECT_EQ(a.sourceWidth, 4096u);
  EXPECT_EQ(a.effectiveArea[2], 0u);
  EXPECT_EQ(a.effectiveArea[3], 1919u);
  EXPECT_NEAR(1920.0 / (a.effectiveArea[1] - a.effectiveArea[0] + 1), 4096.0 / 2160.0, 0.003);
  colour.inputFormat = 4;
  EXPECT_EQ(adj->initialize(&control, nullptr, &colour), kUnsupported);
}

namespace {

// Runs one adjuster from float RGB to `to` with explicit levels.
Picture adjustFloats(const std::vector<float> (&rgb)[3], uint32_t w, uint32_t h, uint32_t to, uint32_t black,
                     uint32_t white) {
  Adjuster a(w, h);
  RawDevControlColorConv c{};
  c.inputFormat = PIXEL_FORMAT_RGB_F32;
  c.outputFormat = to;
  c.outputBlack = black;
  c.outputWhite = white;
  std::memcpy(c.outputMatrix, kRgbToYcc709, sizeof kRgbToYcc709);
  EXPECT_EQ(a.adj->getAttribute(&a.control, &a.resizer, &c, &a.pic.attr), kOk) << lastError(*a.adj);
  EXPECT_EQ(a.adj->initialize(&a.control, &a.resizer, &c), kOk) << lastError(*a.adj);
  RawDevBuffer in{};
  for (int p = 0; p < 3; ++p) {
    in.plane[p] = reinterpret_cast<uint8_t*>(const_cast<float*>(rgb[p].data()));
    in.size[p] = static_cast<uint32_t>(rgb[p].size() * 4);
  }
  RawDevBuffer out = a.pic.buffer();
  EXPECT_EQ(a.adj->adjust(&in, &out), kOk) << lastError(*a.adj);
  return a.pic;
}

}  // namespace

// The SDI packings keep to their levels: below black, past white and
// saturated colours land on black, white and the chroma limits (never on
// the reserved codes near 0 and 1023); full-range levels and the other
// formats keep the whole code range.
TEST(PixelFormat, SdiPackingsKeepToTheirLevels) {
  const uint32_t W = 6, H = 1;
  // Sub-black, black, mid grey, white, super-white, over-bright red.
  std::vector<float> rgb[3] = {{-0.2f, 0.0f, 0.5f, 1.0f, 1.3f, 1.5f},
                               {-0.2f, 0.0f, 0.5f, 1.0f, 1.3f, 0.0f},
                               {-0.2f, 0.0f, 0.5f, 1.0f, 1.3f, 0.0f}};
  struct Row {
    uint32_t format, black, white;
    uint32_t lo, hi;  // codes of R, G, B or Y
  };
  const Row rows[] = {
      {PIXEL_FORMAT_V210, 64, 940, 64, 940},        {PIXEL_FORMAT_R210, 64, 940, 64, 940},
      {PIXEL_FORMAT_R210, 0, 1023, 0, 1023},        {PIXEL_FORMAT_YCC422_U16, 64, 940, 0, 1203},
      {PIXEL_FORMAT_X2RGB10, 64, 940, 0, 1023},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.format);
    SCOPED_TRACE(r.white);
    const Picture p = adjustFloats(rgb, W, H, r.format, r.black, r.white);
    uint32_t y[6] = {}, rgbCodes[3][6] = {};
    uint32_t chroma[2][3] = {};
    if (r.format == PIXEL_FORMAT_V210) {
      const uint8_t* q = p.plane[0].data();
      const uint32_t w0 = le32(q), w1 = le32(q + 4), w2 = le32(q + 8), w3 = le32(q + 12);
      const uint32_t ys[6] = {(w0 >> 10) & 1023, w1 & 1023, (w1 >> 20) & 1023, (w2 >> 10) & 1023, w3 & 1023,
                              (w3 >> 20) & 1023};
      std::copy(ys, ys + 6, y);
      const uint32_t cb[3] = {w0 & 1023, (w1 >> 10) & 1023, (w2 >> 20) & 1023};
      const uint32_t cr[3] = {(w0 >> 20) & 1023, w2 & 1023, (w3 >> 10) & 1023};
      std::copy(cb, cb + 3, chroma[0]);
      std::copy(cr, cr + 3, chroma[1]);
    } else if (r.format == PIXEL_FORMAT_YCC422_U16) {
      for (uint32_t x = 0; x < W; ++x) y[x] = p.u16(0, x, 0);
    } else {
      for (uint32_t x = 0; x < W; ++x) {
        const uint32_t word = r.format == PIXEL_FORMAT_R210 ? be32(p.plane[0].data() + 4 * x)
                                                            : le32(p.plane[0].data() + 4 * x);
        rgbCodes[0][x] = (word >> 20) & 1023;
        rgbCodes[1][x] = (word >> 10) & 1023;
        rgbCodes[2][x] = word & 1023;
      }
    }
    const bool ycc = r.format == PIXEL_FORMAT_V210 || r.format == PIXEL_FORMAT_YCC422_U16;
    const uint32_t* first = ycc ? y : rgbCodes[0];
    EXPECT_EQ(r.lo, first[0]) << "sub-black";
    EXPECT_EQ(r.black, first[1]) << "black";
    EXPECT_EQ(r.white, first[3]) << "white";
    EXPECT_EQ(r.hi, first[4]) << "super-white";
    if (!ycc) {
      EXPECT_EQ(r.hi, rgbCodes[0][5]) << "over-bright red";
      EXPECT_EQ(r.black, rgbCodes[1][5]);
    }
    if (r.format == PIXEL_FORMAT_V210) {
      // Neutral pairs at 512; the red pair's Cr at its limit, 512 + 876 / 2,
      // averaged with the super-white pixel's 512.
      EXPECT_EQ(512u, chroma[0][0]);
      EXPECT_EQ(512u, chroma[1][1]);
      EXPECT_EQ((512u + 950u + 1) / 2, chroma[1][2]);
      for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 3; ++k) {
          EXPECT_GE(chroma[c][k], 74u);
          EXPECT_LE(chroma[c][k], 950u);
        }
    }
  }
}

// An adjuster set up for v210 input that is handed three planes (a file
// reader's planar Y, Cb, Cr 4:2:2 frame) reads them as such: the same
// picture as the v210 packing of the same codes.
TEST(PixelFormat, V210InputGivenThreePlanesReadsThemAsPlanar422) {
  const uint32_t W = 24, H = 8;
  RampPicture src(W, H);
  const Picture v210 = adjustFloats(src.plane, W, H, PIXEL_FORMAT_V210, 64, 940);
  const Picture planar = adjustFloats(src.plane, W, H, PIXEL_FORMAT_YCC422_U16, 64, 940);
  auto back = [&](const Picture& in, bool threePlanes) {
    Adjuster a(W, H);
    RawDevControlColorConv c{};
    c.inputFormat = PIXEL_FORMAT_V210;
    c.outputFormat = PIXEL_FORMAT_RGB_F32;
    c.inputBlack = 64;
    c.inputWhite = 940;
    EXPECT_EQ(a.adj->getAttribute(&a.control, &a.resizer, &c, &a.pic.attr), kOk) << lastError(*a.adj);
    EXPECT_EQ(a.adj->initialize(&a.control, &a.resizer, &c), kOk) << lastError(*a.adj);
    RawDevBuffer b{};
    for (int p = 0; p < (threePlanes ? 3 : 1); ++p) {
      b.plane[p] = const_cast<uint8_t*>(in.plane[p].data());
      b.size[p] = static_cast<uint32_t>(in.plane[p].size());
    }
    RawDevBuffer out = a.pic.buffer();
    EXPECT_EQ(a.adj->adjust(&b, &out), kOk) << lastError(*a.adj);
    return a.pic;
  };
  const Picture fromPacked = back(v210, false);
  const Picture fromPlanes = back(planar, true);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(fromPacked.plane[p], fromPlanes.plane[p]) << p;
  // Two planes are not three: the packed reading stays, and a plane that
  // small is refused.
  Adjuster a(W, H);
  RawDevControlColorConv c{};
  c.inputFormat = PIXEL_FORMAT_V210;
  c.outputFormat = PIXEL_FORMAT_RGB_F32;
  c.inputBlack = 64;
  c.inputWhite = 940;
  ASSERT_EQ(a.adj->getAttribute(&a.control, &a.resizer, &c, &a.pic.attr), kOk);
  ASSERT_EQ(a.adj->initialize(&a.control, &a.resizer, &c), kOk);
  RawDevBuffer two{};
  std::vector<uint8_t> small(2 * W);  // one planar Y row, not a v210 picture
  two.plane[0] = small.data();
  two.size[0] = static_cast<uint32_t>(small.size());
  two.plane[1] = small.data();
  two.size[1] = static_cast<uint32_t>(small.size());
  RawDevBuffer out = a.pic.buffer();
  EXPECT_NE(a.adj->adjust(&two, &out), kOk);
}
