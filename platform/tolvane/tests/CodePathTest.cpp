// The vector builds of the inner loops (AVX2; its 3D LUT and CDL in AVX-512F)
// against the scalar reference: the same pictures and RAW frames through each
// give the same bytes in every output format and for every colour stage, at widths that are not a multiple of the
// vector width and in bands of one row; the half-float conversions agree bit
// for bit. On a processor without AVX2, FMA and F16C only the scalar build
// runs and these comparisons skip.
#include <bit>
#include <cfloat>
#include <limits>
#include <random>

#include "TolvaneTestUtil.h"
#include "tolvane/TolvaneTesting.h"

using namespace tvtest;
namespace tt = tolvane_dev::testhooks;

namespace {

// Puts the automatic choice back however a test ends.
struct PathGuard {
  ~PathGuard() { tt::forceCodePath(tt::CodePath::kAuto); }
};

// The vector builds this processor runs: AVX2, and AVX-512F where present.
std::vector<tt::CodePath> vectorBuilds() {
  std::vector<tt::CodePath> paths{tt::CodePath::kVector};
  if (tt::widePathAvailable()) paths.push_back(tt::CodePath::kWide);
  return paths;
}

#define REQUIRE_VECTOR_BUILD()                                                                      \
  do {                                                                                             \
    if (!tt::vectorPathAvailable()) GTEST_SKIP() << "no AVX2/FMA/F16C here: only the scalar build runs"; \
  } while (0)

struct Levels {
  uint32_t black, white;
};
Levels levelsOf(uint32_t fmt) {
  switch (fmt) {
    case PIXEL_FORMAT_BGRX_U8: return {16, 235};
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

const uint32_t kFormats[] = {PIXEL_FORMAT_RGB_F32,   PIXEL_FORMAT_RGB_U16,   PIXEL_FORMAT_RGB_F16,
                             PIXEL_FORMAT_BGRX_U8,   PIXEL_FORMAT_YCC444_U16, PIXEL_FORMAT_R210,
                             PIXEL_FORMAT_V210,      PIXEL_FORMAT_YCC422_U16, PIXEL_FORMAT_AYCC_U16,
                             PIXEL_FORMAT_X2RGB10,   PIXEL_FORMAT_X2BGR10,   PIXEL_FORMAT_YCC422_SEMI_U16};

// Curves and lattices that bend, so every interpolation step shows.
struct Luts {
  std::vector<float> curveA, curveB, curveC, gain;
  std::vector<float> cube17, cube9, cube2;
  Luts() {
    curveA.resize(kLutLength);
    curveB.resize(kLutLength);
    curveC.resize(kLutLength);
    gain.resize(kLutLength);
    for (uint32_t i = 0; i < kLutLength; ++i) {
      const double t = double(i) / (kLutLength - 1);
      curveA[i] = float(std::pow(t, 0.6) * 1.1 - 0.05);
      curveB[i] = float(t * t + 0.1 * std::sin(40 * t));
      curveC[i] = float(1.0 - std::sqrt(1.0 - 0.9 * t));
      gain[i] = float(0.5 + 1.5 * t - 0.3 * t * t);
    }
    auto lattice = [](int N, double lo, double hi) {
      std::vector<float> t(size_t(N) * N * N * 4);
      for (int r = 0; r < N; ++r)
        for (int g = 0; g < N; ++g)
          for (int b = 0; b < N; ++b) {
            const double R = lo + (hi - lo) * r / (N - 1), G = lo + (hi - lo) * g / (N - 1),
                         B = lo + (hi - lo) * b / (N - 1);
            float* p = &t[((size_t(r) * N + g) * N + b) * 4];
            p[0] = float(0.7 * R + 0.2 * G * B + 0.1 * std::sin(3 * B));
            p[1] = float(0.5 * G + 0.3 * R * R - 0.1 * B);
            p[2] = float(0.6 * B * B + 0.3 * R * G + 0.05);
            p[3] = 7.0f;  // unused
          }
      return t;
    };
    cube17 = lattice(17, -0.25, 1.25);
    cube9 = lattice(9, 0.0, 1.0);
    cube2 = lattice(2, 0.0, 1.0);
  }
};

void slot3(LutSlot3& s, const float* a, const float* b, const float* c, float mn, float mx) {
  s.enable = 1;
  s.plane[0] = a;
  s.plane[1] = b;
  s.plane[2] = c;
  s.minimum = mn;
  s.maximum = mx;
}
void slot1(LutSlot1& s, const float* d, float mn, float mx) {
  s.enable = 1;
  s.data = d;
  s.minimum = mn;
  s.maximum = mx;
}
void slot3d(Lut3DSlot& s, const std::vector<float>& t, int N, float mn, float mx) {
  s.enable = 1;
  s.table = t.data();
  s.size = N;
  s.minimum = mn;
  s.maximum = mx;
}

// Colour records: every stage at once, and single stages.
struct ColourCase {
  const char* name;
  RawDevControlColorConv colour;
};
std::vector<ColourCase> colourCases(const Luts& L) {
  std::vector<ColourCase> out;
  RawDevControlColorConv all{};
  slot3(all.linearisation, L.curveA.data(), L.curveB.data(), L.curveC.data(), -0.2f, 1.3f);
  slot1(all.systemGamma, L.gain.data(), 0.0f, 1.2f);
  slot3(all.inverseOotf, L.curveC.data(), nullptr, nullptr, -0.1f, 1.5f);
  all.matrixEnable = 1;
  const float m[9] = {1.3f, -0.2f, -0.1f, -0.15f, 1.25f, -0.1f, 0.05f, -0.3f, 1.25f};
  std::memcpy(all.colourMatrix, m, sizeof m);
  slot3(all.shaper, L.curveA.data(), nullptr, nullptr, -0.3f, 1.4f);
  slot3d(all.lut3d, L.cube17, 17, -0.25f, 1.25f);
  slot3(all.lut1d, L.curveB.data(), nullptr, nullptr, -0.1f, 1.2f);
  all.cdl.enable = 1;
  const float slope[3] = {1.1f, 0.9f, 1.3f}, offset[3] = {-0.02f, 0.05f, 0.0f}, power[3] = {0.45f, 1.8f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    all.cdl.slope[i] = slope[i];
    all.cdl.offset[i] = offset[i];
    all.cdl.power[i] = power[i];
  }
  all.cdl.saturation = 1.3f;
  slot3(all.outputLut1d, L.curveC.data(), L.curveA.data(), L.curveB.data(), 0.0f, 1.0f);
  slot3d(all.outputLut3d, L.cube9, 9, 0.0f, 1.0f);
  slot3(all.hdrInput, L.curveA.data(), nullptr, nullptr, -0.5f, 1.5f);
  slot1(all.hdrYInverse, L.gain.data(), -0.1f, 1.1f);
  slot3(all.hdrOutput, L.curveB.data(), L.curveC.data(), L.curveA.data(), -0.2f, 1.2f);
  out.push_back({"every stage", all});

  RawDevControlColorConv none{};
  out.push_back({"nothing", none});
  RawDevControlColorConv cube{};
  slot3d(cube.lut3d, L.cube17, 17, -0.25f, 1.25f);
  out.push_back({"3D LUT 17", cube});
  slot3d(cube.lut3d, L.cube2, 2, 0.0f, 1.0f);
  out.push_back({"3D LUT 2", cube});
  RawDevControlColorConv cdl{};
  cdl.cdl = all.cdl;
  out.push_back({"CDL", cdl});
  RawDevControlColorConv curve{};
  slot3(curve.lut1d, L.curveA.data(), L.curveB.data(), L.curveC.data(), 0.0f, 1.0f);
  out.push_back({"1D LUT", curve});
  RawDevControlColorConv luma{};
  slot1(luma.hdrYInverse, L.gain.data(), 0.0f, 1.0f);
  out.push_back({"luminance gain", luma});
  RawDevControlColorConv matrix{};
  matrix.matrixEnable = 1;
  std::memcpy(matrix.colourMatrix, m, sizeof m);
  out.push_back({"matrix", matrix});
  return out;
}

// A float picture over -0.3 .. 1.4 with a few values no stage expects.
struct FloatPicture {
  uint32_t w, h;
  std::vector<float> plane[3];
  FloatPicture(uint32_t w_, uint32_t h_) : w(w_), h(h_) {
    std::mt19937 rng(w * 131 + h);
    std::uniform_real_distribution<float> u(-0.3f, 1.4f);
    for (auto& p : plane) {
      p.resize(size_t(w) * h);
      for (float& v : p) v = u(rng);
    }
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), -0.0f, 1e30f, -1e30f, 1.0f, 0.0f};
    for (size_t i = 0; i < plane[0].size() && i < 3 * std::size(odd); i += 3)
      plane[i % 3][i] = odd[(i / 3) % std::size(odd)];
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

// Runs an adjuster from `from` to `to` over `in`.
// A flipped output goes through whole rows, an unflipped one of formats whose
// pixels stand alone through parts of rows.
Picture adjust(uint32_t w, uint32_t h, RawDevControlColorConv colour, uint32_t from, uint32_t to, const RawDevBuffer& in,
               uint32_t origin = ORIGIN_AS_RECORDED, uint32_t threads = 3) {
  ColorAdjControl2 control{};
  control.inputSizeCode = SIZE_OTHER;
  control.outputSizeCode = SIZE_OTHER;
  control.threadCount = threads;
  control.origin = origin;
  RawDevControlResizer rs{};
  rs.inputWidth = w;
  rs.inputHeight = h;
  colour.inputFormat = from;
  colour.outputFormat = to;
  const Levels li = levelsOf(from), lo = levelsOf(to);
  colour.inputBlack = li.black;
  colour.inputWhite = li.white;
  colour.outputBlack = lo.black;
  colour.outputWhite = lo.white;
  AdjusterPtr adj(ColorAdjustment::create());
  Picture pic;
  EXPECT_EQ(adj->getAttribute(&control, &rs, &colour, &pic.attr), kOk) << lastError(*adj);
  EXPECT_EQ(adj->initialize(&control, &rs, &colour), kOk) << lastError(*adj);
  RawDevBuffer out = pic.buffer();
  EXPECT_EQ(adj->adjust(&in, &out), kOk) << lastError(*adj);
  return pic;
}

// Adjusts float planes into float planes given by the caller (the input's
// own, or rows of any pitch); the error text, or an empty one.
std::string adjustFloatsInto(uint32_t w, uint32_t h, RawDevControlColorConv colour, const RawDevBuffer& in,
                             const RawDevBuffer& out) {
  ColorAdjControl2 control{};
  control.inputSizeCode = SIZE_OTHER;
  control.outputSizeCode = SIZE_OTHER;
  control.threadCount = 3;
  RawDevControlResizer rs{};
  rs.inputWidth = w;
  rs.inputHeight = h;
  colour.inputFormat = PIXEL_FORMAT_RGB_F32;
  colour.outputFormat = PIXEL_FORMAT_RGB_F32;
  AdjusterPtr adj(ColorAdjustment::create());
  if (adj->initialize(&control, &rs, &colour) != kOk || adj->adjust(&in, &out) != kOk)
    return "adjust failed: " + lastError(*adj);
  return "";
}

RawDevBuffer asInput(Picture& p) {
  RawDevBuffer b{};
  for (int c = 0; c < 3; ++c) {
    b.plane[c] = p.plane[c].empty() ? nullptr : p.plane[c].data();
    b.size[c] = static_cast<uint32_t>(p.plane[c].size());
  }
  return b;
}

// Where two pictures first differ, or an empty text.
std::string firstDifference(const Picture& a, const Picture& b) {
  for (int p = 0; p < 3; ++p) {
    if (a.plane[p].size() != b.plane[p].size()) return "plane " + std::to_string(p) + " sizes differ";
    for (size_t i = 0; i < a.plane[p].size(); ++i)
      if (a.plane[p][i] != b.plane[p][i])
        return "plane " + std::to_string(p) + " byte " + std::to_string(i) + ": " + std::to_string(a.plane[p][i]) +
               " scalar, " + std::to_string(b.plane[p][i]) + " vector";
  }
  return "";
}

// Widths that are not a multiple of eight (and one that is), heights with a
// band of one row (bands are sixteen rows).
const std::pair<uint32_t, uint32_t> kSizes[] = {{1, 1}, {7, 3}, {9, 17}, {16, 1}, {33, 2}, {61, 33}, {1031, 5}};

}  // namespace

TEST(CodePath, ForcingAPathIsRefusedOnlyWhereItCannotRun) {
  PathGuard guard;
  EXPECT_TRUE(tt::forceCodePath(tt::CodePath::kScalar));
  EXPECT_TRUE(tt::forceCodePath(tt::CodePath::kAuto));
  EXPECT_EQ(tt::forceCodePath(tt::CodePath::kVector), tt::vectorPathAvailable());
  EXPECT_EQ(tt::forceCodePath(tt::CodePath::kWide), tt::widePathAvailable());
  if (tt::widePathAvailable()) {
    EXPECT_TRUE(tt::vectorPathAvailable());
  }
  float f = 1.0f;
  uint16_t h = 0;
  EXPECT_TRUE(tt::floatsToHalves(tt::CodePath::kScalar, &f, &h, 1));
  EXPECT_EQ(h, 0x3c00);
  EXPECT_EQ(tt::floatsToHalves(tt::CodePath::kVector, &f, &h, 1), tt::vectorPathAvailable());
}

TEST(CodePath, AdjusterGivesTheSameBytesThroughBothBuilds) {
  REQUIRE_VECTOR_BUILD();
  PathGuard guard;
  const Luts luts;
  const auto cases = colourCases(luts);
  for (const auto& [w, h] : kSizes) {
    FloatPicture src(w, h);
    RawDevBuffer in = src.buffer();
    for (const ColourCase& cc : cases) {
      // Every output format from float planes (the stage cases: two formats).
      for (uint32_t to : kFormats) {
        if (std::string(cc.name) != "every stage" && to != PIXEL_FORMAT_RGB_F32 && to != PIXEL_FORMAT_BGRX_U8) continue;
        for (uint32_t origin : {ORIGIN_AS_RECORDED, ORIGIN_HORIZONTAL_FLIP}) {
          SCOPED_TRACE(testing::Message() << cc.name << ", " << w << "x" << h << ", float to format " << to
                                          << ", origin " << origin);
          ASSERT_TRUE(tt::forceCodePath(tt::CodePath::kScalar));
          const Picture scalar = adjust(w, h, cc.colour, PIXEL_FORMAT_RGB_F32, to, in, origin);
          for (tt::CodePath path : vectorBuilds()) {
            ASSERT_TRUE(tt::forceCodePath(path));
            const Picture vector = adjust(w, h, cc.colour, PIXEL_FORMAT_RGB_F32, to, in, origin);
            EXPECT_EQ(firstDifference(scalar, vector), "") << "build " << int(path);
          }
        }
      }
    }
    // Every input format to float planes, from a picture made in that format.
    for (uint32_t from : kFormats) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << ", format " << from << " to float");
      ASSERT_TRUE(tt::forceCodePath(tt::CodePath::kScalar));
      Picture made = adjust(w, h, RawDevControlColorConv{}, PIXEL_FORMAT_RGB_F32, from, in);
      RawDevBuffer mid = asInput(made);
      if (from == PIXEL_FORMAT_YCC422_SEMI_U16) {
        mid.plane[2] = mid.plane[1];
        mid.size[2] = mid.size[1];
      }
      for (uint32_t origin : {ORIGIN_AS_RECORDED, ORIGIN_BOTH_FLIPS}) {
        ASSERT_TRUE(tt::forceCodePath(tt::CodePath::kScalar));
        const Picture scalar = adjust(w, h, cases[0].colour, from, PIXEL_FORMAT_RGB_F32, mid, origin);
        for (tt::CodePath path : vectorBuilds()) {
          ASSERT_TRUE(tt::forceCodePath(path));
          const Picture vector = adjust(w, h, cases[0].colour, from, PIXEL_FORMAT_RGB_F32, mid, origin);
          EXPECT_EQ(firstDifference(scalar, vector), "") << "origin " << origin << ", build " << int(path);
        }
      }
    }
  }
}

// Float planes to float planes read the input's rows and write the output's
// directly where both are aligned floats; in place, and through rows that are
// not (which go through the copying path), every build gives the bytes of the
// scalar build's separate aligned output, and the automatic choice of forms
// gives them too.
TEST(CodePath, FloatPlanesGiveTheSameBytesInPlaceAndAtAnyAlignment) {
  PathGuard guard;
  const Luts luts;
  const auto cases = colourCases(luts);
  std::vector<tt::CodePath> builds{tt::CodePath::kAuto};
  if (tt::vectorPathAvailable()) {
    const auto more = vectorBuilds();
    builds.insert(builds.end(), more.begin(), more.end());
  }
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{61, 33}, {1031, 5}, {7, 3}}) {
    FloatPicture src(w, h);
    const RawDevBuffer in = src.buffer();
    const size_t rowBytes = size_t(w) * 4;
    for (const ColourCase& cc : cases) {
      SCOPED_TRACE(testing::Message() << cc.name << ", " << w << "x" << h);
      ASSERT_TRUE(tt::forceCodePath(tt::CodePath::kScalar));
      const Picture reference = adjust(w, h, cc.colour, PIXEL_FORMAT_RGB_F32, PIXEL_FORMAT_RGB_F32, in);
      for (tt::CodePath path : builds) {
        ASSERT_TRUE(tt::forceCodePath(path));
        // Separate aligned output.
        EXPECT_EQ(firstDifference(reference, adjust(w, h, cc.colour, PIXEL_FORMAT_RGB_F32, PIXEL_FORMAT_RGB_F32, in)),
                  "")
            << "build " << int(path);
        // In place: the input's own planes are the output.
        Picture io;
        io.attr = reference.attr;
        for (int c = 0; c < 3; ++c) io.plane[c].assign(src.plane[c].size() * 4, 0);
        RawDevBuffer both{};
        for (int c = 0; c < 3; ++c) {
          std::memcpy(io.plane[c].data(), src.plane[c].data(), io.plane[c].size());
          both.plane[c] = io.plane[c].data();
          both.size[c] = static_cast<uint32_t>(io.plane[c].size());
        }
        EXPECT_EQ(adjustFloatsInto(w, h, cc.colour, both, both), "");
        EXPECT_EQ(firstDifference(reference, io), "") << "in place, build " << int(path);
        // Input and output rows two bytes off float alignment (the output's
        // rows two bytes longer than the picture's): every row as in the
        // aligned output.
        std::vector<uint8_t> oddIn[3], oddOut[3];
        RawDevBuffer inOdd{}, outOdd{};
        const size_t pitch = rowBytes + 2;
        for (int c = 0; c < 3; ++c) {
          oddIn[c].assign(rowBytes * h + 2, 0);
          std::memcpy(oddIn[c].data() + 2, src.plane[c].data(), rowBytes * h);
          inOdd.plane[c] = oddIn[c].data() + 2;
          inOdd.size[c] = static_cast<uint32_t>(rowBytes * h);
          oddOut[c].assign(pitch * h + 2, 0xCD);
          outOdd.plane[c] = oddOut[c].data() + 2;
          outOdd.size[c] = static_cast<uint32_t>(pitch * h);
          outOdd.pitch[c] = static_cast<uint32_t>(pitch);
        }
        ASSERT_EQ(adjustFloatsInto(w, h, cc.colour, inOdd, outOdd), "");
        for (int c = 0; c < 3; ++c)
          for (uint32_t y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(oddOut[c].data() + 2 + y * pitch, reference.plane[c].data() + y * rowBytes, rowBytes), 0)
                << "unaligned rows, build " << int(path) << ", plane " << c << ", row " << y;
      }
    }
  }
}

TEST(CodePath, RawDevelopmentGivesTheSameBytesThroughBothBuilds) {
  REQUIRE_VECTOR_BUILD();
  PathGuard guard;
  const Luts luts;
  RawDevControlColorConv colour = colourCases(luts)[0].colour;
  colour.inputBlack = 512;
  colour.inputWhite = 6023;
  struct Frame {
    uint32_t w, h, phase;
  };
  const Frame frames[] = {{2, 2, BAYER_RGGB}, {18, 6, BAYER_GRBG}, {34, 34, BAYER_GBRG}, {66, 18, BAYER_BGGR}};
  struct Output {
    uint32_t sizeCode;
    bool high;
    uint32_t w, h;  // resizer output (SIZE_OTHER)
  };
  const Output outputs[] = {{SIZE_FULL, false, 0, 0},  {SIZE_HALF, false, 0, 0}, {SIZE_QUARTER, false, 0, 0},
                            {SIZE_OTHER, true, 23, 11}, {SIZE_OTHER, false, 9, 5}};
  for (const Frame& f : frames) {
    std::mt19937 rng(f.w * 7 + f.h);
    std::uniform_int_distribution<int> d(0, 9000);
    const auto frame = makeFrame(f.w, f.h, f.phase, [&](uint32_t x, uint32_t y) {
      return uint16_t((x * y) % 13 == 0 ? (x & 1 ? 0 : 65535) : 300 + d(rng));
    });
    for (const Output& o : outputs) {
      for (uint32_t to : {PIXEL_FORMAT_BGRX_U8, PIXEL_FORMAT_RGB_F16, PIXEL_FORMAT_RGB_U16, PIXEL_FORMAT_RGB_F32,
                          PIXEL_FORMAT_V210}) {
        SCOPED_TRACE(testing::Message() << f.w << "x" << f.h << " phase " << f.phase << " size 0x" << std::hex
                                        << o.sizeCode << std::dec << (o.high ? " high" : "") << " format " << to);
        auto control = decoderControl(o.sizeCode, 3);
        control.debayerQuality = o.high ? DEBAYER_QUALITY_HIGH : DEBAYER_QUALITY_STANDARD;
        control.origin = ORIGIN_BOTH_FLIPS;
        auto resizer = frameSize(f.w, f.h);
        resizer.outputWidth = o.w;
        resizer.outputHeight = o.h;
        resizer.marker1Num = 4;
        resizer.marker1Den = 3;
        resizer.markerLevel1 = 0.7f;
        resizer.markerLevel2 = 0.25f;
        RawDevControlColorConv c = colour;
        c.outputFormat = to;
        const Levels lo = levelsOf(to);
        c.outputBlack = lo.black;
        c.outputWhite = lo.white;
        ASSERT_TRUE(tt::forceCodePath(tt::CodePath::kScalar));
        const Picture scalar = develop(frame, control, resizer, c);
        for (tt::CodePath path : vectorBuilds()) {
          ASSERT_TRUE(tt::forceCodePath(path));
          const Picture vector = develop(frame, control, resizer, c);
          EXPECT_EQ(firstDifference(scalar, vector), "") << "build " << int(path);
        }
      }
    }
  }
}

namespace {

std::vector<uint16_t> toHalves(tt::CodePath path, const std::vector<float>& in) {
  std::vector<uint16_t> out(in.size(), 0x5555);
  EXPECT_TRUE(tt::floatsToHalves(path, in.data(), out.data(), in.size()));
  return out;
}

float halfValue(uint16_t h) {
  float f = 0;
  EXPECT_TRUE(tt::halvesToFloats(tt::CodePath::kScalar, &h, &f, 1));
  return f;
}

}  // namespace

TEST(CodePath, HalfConversionsAgreeBitForBit) {
  REQUIRE_VECTOR_BUILD();
  // Halves to floats: every half, NaN payloads included.
  std::vector<uint16_t> halves(0x10000);
  for (uint32_t i = 0; i < halves.size(); ++i) halves[i] = static_cast<uint16_t>(i);
  std::vector<float> a(halves.size()), b(halves.size());
  ASSERT_TRUE(tt::halvesToFloats(tt::CodePath::kScalar, halves.data(), a.data(), a.size()));
  ASSERT_TRUE(tt::halvesToFloats(tt::CodePath::kVector, halves.data(), b.data(), b.size()));
  size_t differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ += std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i]);
  EXPECT_EQ(differ, 0u) << "halves to floats";

  // Floats to halves: every half value, the floats on each side of it, the
  // midpoints between neighbouring halves (ties) and the floats next to
  // them; a strided sweep of every bit pattern (NaNs with their payloads
  // included); saturation, subnormals and the special values.
  std::vector<float> points;
  for (uint32_t bits = 0; bits < 0x10000; ++bits) {
    if ((bits & 0x7c00) == 0x7c00) continue;
    const float f = halfValue(static_cast<uint16_t>(bits));
    const float g = halfValue(static_cast<uint16_t>(bits + 1));
    const float mid = f + (g - f) / 2;
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : {f, std::nextafter(f, -inf), std::nextafter(f, inf), mid, std::nextafter(mid, 0.0f),
                    std::nextafter(mid, mid < 0 ? -inf : inf)})
      points.push_back(x);
  }
  for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 4099) points.push_back(std::bit_cast<float>(uint32_t(bits)));
  for (uint32_t bits : {0x7fc00000u, 0x7f800001u, 0x7fbfffffu, 0x7fffffffu, 0x7fc02000u, 0xffc00001u, 0xff800001u,
                        0x7f800000u, 0xff800000u, 0x7f7fffffu, 0x477fe000u, 0x477fefffu, 0x477ff000u, 0x477ff001u,
                        0x47800000u, 0x00000001u, 0x80000001u, 0x33000000u, 0x33000001u, 0x33400000u, 0x387fffffu,
                        0x38800000u})
    points.push_back(std::bit_cast<float>(bits));
  while (points.size() % 8 != 3) points.push_back(1.0f);  // and a tail for the one-by-one loop
  const std::vector<uint16_t> scalar = toHalves(tt::CodePath::kScalar, points);
  const std::vector<uint16_t> vector = toHalves(tt::CodePath::kVector, points);
  size_t first = points.size();
  differ = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (scalar[i] != vector[i]) {
      ++differ;
      if (first == points.size()) first = i;
    }
  }
  EXPECT_EQ(differ, 0u) << "floats to halves, first at float bits 0x" << std::hex
                        << (first < points.size() ? std::bit_cast<uint32_t>(points[first]) : 0u) << ": scalar 0x"
                        << (first < points.size() ? scalar[first] : 0) << ", vector 0x"
                        << (first < points.size() ? vector[first] : 0);

  // The rule both follow: round to nearest even, saturation to infinity at
  // 65520, the quiet NaN with the sign kept.
  struct Known {
    uint32_t bits;
    uint16_t half;
  };
  const Known known[] = {{0x477ff000u, 0x7c00}, {0x477fefffu, 0x7bff}, {0x33000000u, 0x0000}, {0x33c00000u, 0x0002},
                         {0x3f801000u, 0x3c00}, {0x3f803000u, 0x3c02}, {0x7fc00001u, 0x7e00}, {0xff800001u, 0xfe00},
                         {0xc7800000u, 0xfc00}};
  std::vector<float> in;
  for (const Known& k : known) in.push_back(std::bit_cast<float>(k.bits));
  in.resize(16, 0.0f);
  for (tt::CodePath path : {tt::CodePath::kScalar, tt::CodePath::kVector}) {
    const std::vector<uint16_t> out = toHalves(path, in);
    for (size_t i = 0; i < std::size(known); ++i)
      EXPECT_EQ(out[i], known[i].half) << "path " << int(path) << " float bits 0x" << std::hex << known[i].bits;
  }
}
