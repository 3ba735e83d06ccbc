// The colour pipeline on float pictures: CDL, 1D and 3D LUTs, luminance-gain
// slots, the order of the stages, and a 3D LUT checked against OpenColorIO.
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "TestSupport.h"
#include "TolvaneTestUtil.h"

using namespace tvtest;

namespace {

// Runs a ColorAdjustment over one row of float RGB samples.
class FloatRow {
 public:
  // Takes a copy of the settings, so the caller may go on editing its own struct. The float
  // formats are forced here whatever the caller set. The LUT tables are held only as pointers, so
  // they must stay alive until run() has been called.
  explicit FloatRow(const RawDevControlColorConv& colour) : colour_(colour) {
    colour_.inputFormat = PIXEL_FORMAT_RGB_F32;
    colour_.outputFormat = PIXEL_FORMAT_RGB_F32;
  }
  // Builds a fresh adjuster on each call, so nothing carries over between runs of one FloatRow.
  // The three inputs must have the same length, because r alone sets the width and the buffer
  // sizes. A non-zero code from either step is returned, with its text in error.
  int32_t run(const std::vector<float>& r, const std::vector<float>& g, const std::vector<float>& b,
              std::vector<float> out[3], uint32_t threads = 2) {
    const uint32_t n = static_cast<uint32_t>(r.size());
    ColorAdjControl2 control{};
    control.inputSizeCode = SIZE_OTHER;
    control.outputSizeCode = SIZE_OTHER;
    control.threadCount = threads;
    RawDevControlResizer rs{};
    rs.inputWidth = n;
    rs.inputHeight = 1;
    AdjusterPtr adj(ColorAdjustment::create());
    if (int32_t rc = adj->initialize(&control, &rs, &colour_)) {
      error = lastError(*adj);
      return rc;
    }
    const std::vector<float>* in[3] = {&r, &g, &b};
    RawDevBuffer ib{}, ob{};
    for (int c = 0; c < 3; ++c) {
      // Filled with -1, which no test here expects as a result, so a sample that adjust() leaves
      // unwritten shows up as a mismatch.
      out[c].assign(n, -1.0f);
      // The same buffer struct serves input and output and its plane pointers are not const, hence
      // the cast. Sizes are in bytes, four to a float.
      ib.plane[c] = const_cast<float*>(in[c]->data());
      ib.size[c] = n * 4;
      ob.plane[c] = out[c].data();
      ob.size[c] = n * 4;
    }
    int32_t rc = adj->adjust(&ib, &ob);
    if (rc) error = lastError(*adj);
    return rc;
  }
  // Set only when run() fails. A later successful run does not clear it.
  std::string error;

 private:
  RawDevControlColorConv colour_;
};

// Clamping comes before the power, since a negative base with a fractional exponent would give
// NaN. With slope 2, offset 0.1 and input 0.5 the sum 1.1 is held at 1. Saturation mixes the
// channels, so the test applies it afterwards.
double cdlReference(double in, double slope, double offset, double power) {
  double v = std::clamp(in * slope + offset, 0.0, 1.0);
  return std::pow(v, power > 0 ? power : 0.0001);
}

}  // namespace

TEST(Colour, CdlFollowsSlopeOffsetPowerAndSaturation) {
  struct Case {
    float slope[3], offset[3], power[3], sat;
  };
  const Case cases[] = {
      {{1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 1},                              // identity
      {{1.2f, 0.9f, 1.05f}, {-0.02f, 0.01f, 0.03f}, {0.9f, 1.1f, 1.0f}, 1},
      {{2.0f, 0.5f, 1.0f}, {0.1f, -0.3f, 0.0f}, {0.45f, 2.2f, 1.0f}, 0.6f},
      {{1, 1, 1}, {0, 0, 0}, {0.0f, -1.0f, 1.0f}, 1},                    // powers <= 0 act as 0.0001
      {{1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 0},                              // no saturation: luma
      {{1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 1.6f},                           // clamps after saturation
  };
  // Red climbs from -0.2 to about 1.3 while green falls over the same span, so both ends of the
  // clamp are reached with the channels unequal. Blue swings between 0.2 and 0.8.
  std::vector<float> r, g, b;
  for (float v = -0.2f; v <= 1.3f; v += 0.01f) {
    r.push_back(v);
    g.push_back(1.1f - v);
    b.push_back(0.5f + 0.3f * std::sin(7 * v));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slope " << c.slope[0] << " power " << c.power[0] << " sat " << c.sat);
    // Value initialisation leaves the other stages disabled, so the CDL is the only one that can
    // change the samples.
    RawDevControlColorConv colour{};
    colour.cdl.enable = 1;
    colour.cdl.unit = 1.0f;
    for (int i = 0; i < 3; ++i) {
      colour.cdl.slope[i] = c.slope[i];
      colour.cdl.offset[i] = c.offset[i];
      colour.cdl.power[i] = c.power[i];
    }
    colour.cdl.saturation = c.sat;
    FloatRow row(colour);
    std::vector<float> out[3];
    ASSERT_EQ(row.run(r, g, b, out), kOk) << row.error;
    double worst = 0;
    for (size_t i = 0; i < r.size(); ++i) {
      double v[3] = {cdlReference(r[i], c.slope[0], c.offset[0], c.power[0]),
                     cdlReference(g[i], c.slope[1], c.offset[1], c.power[1]),
                     cdlReference(b[i], c.slope[2], c.offset[2], c.power[2])};
      // Rec. 709 luma weights, taken after slope, offset and power. Saturation then scales each
      // channel's distance from luma: with sat 1.6, a channel at 1 and luma 0.5 gives 1.3, which
      // the second clamp brings back to 1.
      double luma = 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
      for (int k = 0; k < 3; ++k) {
        double e = std::clamp(luma + c.sat * (v[k] - luma), 0.0, 1.0);
        worst = std::max(worst, std::fabs(out[k][i] - e));
      }
    }
    EXPECT_LT(worst, 2e-6);
  }
}

namespace {

// A 3D LUT in the registry layout (blue fastest), four floats a point.
std::vector<float> latticeOf(int N, const std::function<void(double, double, double, double*)>& f,
                             double lo = 0.0, double hi = 1.0) {
  // The fourth float of each point stays 0. The size_t casts keep the products out of int
  // arithmetic.
  std::vector<float> t(size_t(N) * N * N * 4, 0.0f);
  for (int r = 0; r < N; ++r)
    for (int g = 0; g < N; ++g)
      for (int b = 0; b < N; ++b) {
        double out[3];
        // Spreads the N indices evenly with both ends included, so N must be at least 2. For N = 9
        // over -0.5 .. 1.5 the step is 0.25 and index 4 gives 0.5.
        auto at = [&](int i) { return lo + (hi - lo) * i / (N - 1); };
        f(at(r), at(g), at(b), out);
        // For N = 2, the point r = 1, g = 0, b = 1 is number 5 and starts at float 20.
        float* p = &t[((size_t(r) * N + g) * N + b) * 4];
        p[0] = float(out[0]);
        p[1] = float(out[1]);
        p[2] = float(out[2]);
      }
  return t;
}

// Stores a pointer into table without taking ownership, so the vector must outlive the initialize
// call that uses these settings and must not be resized before it. Passing a temporary would leave
// the pointer dangling.
RawDevControlColorConv with3D(const std::vector<float>& table, int N, float lo = 0.0f, float hi = 1.0f) {
  RawDevControlColorConv c{};
  c.lut3d.enable = 1;
  c.lut3d.table = table.data();
  c.lut3d.size = N;
  c.lut3d.minimum = lo;
  c.lut3d.maximum = hi;
  return c;
}

void identity(double r, double g, double b, double* o) {
  o[0] = r;
  o[1] = g;
  o[2] = b;
}

// Smooth, with cross terms, so interpolation methods differ between points.
void testCube(double r, double g, double b, double* o) {
  // The weights of each output add up to 1, so inputs in 0 .. 1 give results in 0 .. 1. Inputs
  // must not be negative, because of the fractional power and the square root.
  o[0] = 0.8 * std::pow(r, 0.7) + 0.15 * g * b + 0.05 * b;
  o[1] = 0.6 * g + 0.3 * r * r + 0.1 * std::sqrt(b);
  o[2] = 0.5 * b * b + 0.3 * r * g + 0.2 * g;
}

}  // namespace

// Interpolation whose weights sum to one reproduces a linear function exactly, so an identity
// lattice must return its input at any size, up to rounding. That makes errors in indexing, axis
// order or range scaling visible without a reference implementation.
TEST(Colour, IdentityCubeIsTheIdentity) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::vector<float> r(4000), g(4000), b(4000);
  for (size_t i = 0; i < r.size(); ++i) {
    r[i] = u(rng);
    g[i] = u(rng);
    b[i] = u(rng);
  }
  // Ties between fractions pick a tetrahedron edge; include them.
  r[0] = g[0] = b[0] = 0.37f;
  r[1] = g[1] = 0.81f;
  // An input of exactly 1 falls on the last lattice point, which has no upper neighbour to
  // interpolate towards.
  b[2] = 1.0f;
  for (int N : {2, 17, 33}) {
    SCOPED_TRACE(N);
    auto table = latticeOf(N, identity);
    FloatRow row(with3D(table, N));
    std::vector<float> out[3];
    ASSERT_EQ(row.run(r, g, b, out), kOk) << row.error;
    double worst = 0;
    for (size_t i = 0; i < r.size(); ++i)
      worst = std::max({worst, double(std::fabs(out[0][i] - r[i])), double(std::fabs(out[1][i] - g[i])),
                        double(std::fabs(out[2][i] - b[i]))});
    EXPECT_LT(worst, 1e-6);
  }
  // An identity over -0.5 .. 1.5, and inputs beyond the range held at its ends.
  auto wide = latticeOf(9, identity, -0.5, 1.5);
  // With a step of 0.25, the input -0.25 sits on index 1 and 1.25 on index 7. The third sample
  // lies outside on red and green: -3 must come back as -0.5 and 7 as 1.5.
  FloatRow row(with3D(wide, 9, -0.5f, 1.5f));
  std::vector<float> out[3];
  ASSERT_EQ(row.run({-0.25f, 1.25f, -3.0f}, {0.5f, 0.0f, 7.0f}, {1.4f, -0.4f, 0.5f}, out), kOk);
  EXPECT_NEAR(out[0][0], -0.25f, 1e-6);
  EXPECT_NEAR(out[0][1], 1.25f, 1e-6);
  EXPECT_NEAR(out[0][2], -0.5f, 1e-6);
  EXPECT_NEAR(out[1][2], 1.5f, 1e-6);
}

TEST(Colour, CubeAgreesWithOpenColorIOTetrahedral) {
  if (!testsupport::HaveTool("ocioconvert") || !testsupport::HaveTool("oiiotool"))
    GTEST_SKIP() << "ocioconvert or oiiotool missing (opencolorio-tools, openimageio-tools)";
  const int N = 33;
  testsupport::TempDir dir;
  // The cube file lists red fastest.
  {
    // The inner scope closes the stream, so the file is fully written before the external tool
    // reads it.
    std::ofstream cube(dir / "test.cube");
    cube << "LUT_3D_SIZE 33\n";
    char line[128];
    for (int b = 0; b < N; ++b)
      for (int g = 0; g < N; ++g)
        for (int r = 0; r < N; ++r) {
          double o[3];
          testCube(r / 32.0, g / 32.0, b / 32.0, o);
          // Nine significant digits are enough to restore a float exactly. The values are narrowed
          // to float first, as latticeOf does, so both sides interpolate between the same numbers.
          std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", float(o[0]), float(o[1]), float(o[2]));
          cube << line;
        }
  }
  // src has no transform and so equals the reference space; converting src to cubed therefore
  // applies the cube alone. The interpolation is named explicitly so that it matches the method
  // under test.
  testsupport::WriteFile(dir / "config.ocio",
                         "ocio_profile_version: 2\n"
                         "roles:\n  default: src\n"
                         "file_rules:\n  - !<Rule> {name: Default, colorspace: src}\n"
                         "displays:\n  none:\n    - !<View> {name: raw, colorspace: src}\n"
                         "colorspaces:\n"
                         "  - !<ColorSpace>\n    name: src\n"
                         "  - !<ColorSpace>\n    name: cubed\n"
                         "    from_scene_reference: !<FileTransform> {src: test.cube, interpolation: tetrahedral}\n");
  // Samples: every fourth lattice point, then points between them.
  std::vector<float> r, g, b;
  for (int i = 0; i < N; i += 2)
    for (int j = 0; j < N; j += 4)
      for (int k = 0; k < N; k += 2) {
        // Multiples of 1/32 are exact in float and fall on the points of a 33-point lattice, so
        // these samples test lookup and axis order with practically no interpolation.
        r.push_back(i / 32.0f);
        g.push_back(j / 32.0f);
        b.push_back(k / 32.0f);
      }
  // Marks where the on-lattice samples end and the random ones begin; the error loop uses it to
  // keep two separate maxima.
  const size_t lattice = r.size();
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  for (int i = 0; i < 6000; ++i) {
    r.push_back(u(rng));
    g.push_back(u(rng));
    b.push_back(u(rng));
  }
  const size_t n = r.size();
  {
    // One-row PFM (little-endian floats), so row order does not matter.
    std::string pfm = "PF\n" + std::to_string(n) + " 1\n-1.0\n";
    for (size_t i = 0; i < n; ++i) {
      float px[3] = {r[i], g[i], b[i]};
      pfm.append(reinterpret_cast<const char*>(px), sizeof px);
    }
    testsupport::WriteFile(dir / "in.pfm", pfm);
  }
  // The config and the cube are given by relative names, so the command first changes into the
  // temporary directory.
  const std::string cmd = "cd '" + dir.path().string() + "' && OCIO=config.ocio ocioconvert in.pfm src out.exr cubed >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<float> ocio(n * 3, NAN);
  {
    const std::string dump = "oiiotool --dumpdata '" + (dir / "out.exr").string() + "'";
    FILE* p = popen(dump.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256];
    size_t seen = 0;
    while (std::fgets(line, sizeof line, p)) {
      unsigned x, y;
      float v[3];
      // Only lines that yield all five values count, which skips the rest of the dump. The picture
      // has one row, so x alone is the sample index, and x < n keeps the copy inside the vector.
      if (std::sscanf(line, " Pixel (%u, %u): %f %f %f", &x, &y, &v[0], &v[1], &v[2]) == 5 && x < n) {
        std::memcpy(&ocio[x * 3], v, sizeof v);
        ++seen;
      }
    }
    // Closed before the assertion, because a failing ASSERT_EQ returns from the test at once.
    pclose(p);
    ASSERT_EQ(seen, n);
  }
  auto table = latticeOf(N, testCube);
  FloatRow row(with3D(table, N));
  std::vector<float> out[3];
  ASSERT_EQ(row.run(r, g, b, out), kOk) << row.error;
  double worstLattice = 0, worstBetween = 0;
  for (size_t i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) {
      // The tool's pixels are interleaved RGB, while the pipeline's output has one vector per
      // channel.
      double d = std::fabs(out[c][i] - ocio[i * 3 + c]);
      (i < lattice ? worstLattice : worstBetween) = std::max(i < lattice ? worstLattice : worstBetween, d);
    }
  }
  EXPECT_LT(worstLattice, 1.0 / 1000);
  EXPECT_LT(worstBetween, 1.0 / 200);
  // Tighter than asked: both are tetrahedral on the same lattice.
  EXPECT_LT(worstBetween, 1e-5) << "tetrahedral interpolation should match closely";
}

TEST(Colour, OneDimensionalLutsInterpolateOverTheirRange) {
  // Entry i holds i^2 / 65535^2 over the input range 1 .. 3.
  std::vector<float> sq(kLutLength), half(kLutLength, 0.5f), lin(kLutLength);
  for (uint32_t i = 0; i < kLutLength; ++i) {
    double t = double(i) / (kLutLength - 1);
    sq[i] = float(t * t);
    lin[i] = float(t);
  }
  RawDevControlColorConv c{};
  c.lut1d.enable = 1;
  // Planes 1 and 2 stay null, which makes this one curve apply to all three channels. Over the
  // range 1 .. 3, input 1.5 is a quarter of the way and gives 0.0625, while 2.5 gives 0.75
  // squared, 0.5625.
  c.lut1d.plane[0] = sq.data();
  c.lut1d.minimum = 1.0f;
  c.lut1d.maximum = 3.0f;
  FloatRow single(c);
  std::vector<float> out[3];
  ASSERT_EQ(single.run({1.0f, 2.0f, 3.0f, 0.0f, 9.0f}, {1.5f, 1.5f, 1.5f, 1.5f, 1.5f}, {2.5f, 2.5f, 2.5f, 2.5f, 2.5f},
                       out),
            kOk)
      << single.error;
  EXPECT_FLOAT_EQ(out[0][0], 0.0f);
  EXPECT_NEAR(out[0][1], 0.25f, 1e-6);
  EXPECT_FLOAT_EQ(out[0][2], 1.0f);
  EXPECT_FLOAT_EQ(out[0][3], 0.0f) << "below the range: first entry";
  EXPECT_FLOAT_EQ(out[0][4], 1.0f) << "above the range: last entry";
  EXPECT_NEAR(out[1][0], 0.0625f, 1e-6) << "one curve serves all channels";
  EXPECT_NEAR(out[2][0], 0.5625f, 1e-6);

  // Three planes: one curve each.
  c.lut1d.plane[1] = half.data();
  c.lut1d.plane[2] = lin.data();
  c.lut1d.minimum = 0.0f;
  c.lut1d.maximum = 1.0f;
  // FloatRow copied the earlier settings, so the changed planes and range need a new object.
  FloatRow three(c);
  ASSERT_EQ(three.run({0.5f}, {0.9f}, {0.3f}, out), kOk);
  EXPECT_NEAR(out[0][0], 0.25f, 1e-6);
  EXPECT_FLOAT_EQ(out[1][0], 0.5f);
  EXPECT_NEAR(out[2][0], 0.3f, 1e-6);
  // Between two entries the value is interpolated linearly.
  const float x = (1000.0f + 0.25f) / (kLutLength - 1);
  ASSERT_EQ(three.run({x}, {x}, {x}, out), kOk);
  const double a = sq[1000], bb = sq[1001];
  EXPECT_NEAR(out[0][0], a + 0.25 * (bb - a), 1e-9);
}

TEST(Colour, StagesRunInTheirDocumentedOrder) {
  // Matrix swapping R and B, then a 1D LUT that halves R only: the halving
  // must land on what was blue.
  std::vector<float> halfR(kLutLength), ident(kLutLength);
  for (uint32_t i = 0; i < kLutLength; ++i) {
    ident[i] = float(i) / (kLutLength - 1);
    halfR[i] = 0.5f * ident[i];
  }
  RawDevControlColorConv c{};
  c.matrixEnable = 1;
  // This matrix equals its own transpose, so the expected result does not depend on whether the
  // nine values are read by rows or by columns.
  const float swap[9] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
  std::memcpy(c.colourMatrix, swap, sizeof swap);
  c.lut1d.enable = 1;
  c.lut1d.plane[0] = halfR.data();
  c.lut1d.plane[1] = ident.data();
  c.lut1d.plane[2] = ident.data();
  c.lut1d.maximum = 1.0f;
  // Linearisation squares everything before the matrix.
  std::vector<float> sq(kLutLength);
  for (uint32_t i = 0; i < kLutLength; ++i) sq[i] = ident[i] * ident[i];
  c.linearisation.enable = 1;
  c.linearisation.plane[0] = sq.data();
  c.linearisation.maximum = 1.0f;
  // The CDL after the LUT adds an offset.
  c.cdl.enable = 1;
  c.cdl.slope[0] = c.cdl.slope[1] = c.cdl.slope[2] = 1.0f;
  c.cdl.power[0] = c.cdl.power[1] = c.cdl.power[2] = 1.0f;
  c.cdl.offset[0] = 0.1f;
  c.cdl.saturation = 1.0f;
  FloatRow row(c);
  std::vector<float> out[3];
  // The input 0.2, 0.5, 0.8 is squared to 0.04, 0.25, 0.64 and swapped to 0.64, 0.25, 0.04. The
  // LUT halves red to 0.32 and the CDL lifts it to 0.42. With the CDL ahead of the LUT, red would
  // be 0.37; with the LUT ahead of the matrix, the halving would end up in blue.
  ASSERT_EQ(row.run({0.2f}, {0.5f}, {0.8f}, out), kOk) << row.error;
  EXPECT_NEAR(out[0][0], 0.5 * 0.64 + 0.1, 1e-5);
  EXPECT_NEAR(out[1][0], 0.25, 1e-5);
  EXPECT_NEAR(out[2][0], 0.04, 1e-5);

  // The shaper acts only in front of a 3D LUT.
  RawDevControlColorConv s{};
  s.shaper.enable = 1;
  s.shaper.plane[0] = sq.data();
  s.shaper.maximum = 1.0f;
  FloatRow shaperAlone(s);
  ASSERT_EQ(shaperAlone.run({0.5f}, {0.5f}, {0.5f}, out), kOk);
  // Without a cube the squaring curve must have no effect; had it been applied, the result would
  // be 0.25.
  EXPECT_FLOAT_EQ(out[0][0], 0.5f);
  auto table = latticeOf(2, identity);
  RawDevControlColorConv s3 = with3D(table, 2);
  // The identity cube adds no change of its own, so the 0.25 expected below comes from the shaper
  // alone.
  s3.shaper = s.shaper;
  FloatRow shaped(s3);
  ASSERT_EQ(shaped.run({0.5f}, {0.5f}, {0.5f}, out), kOk);
  EXPECT_NEAR(out[0][0], 0.25f, 1e-6);
}

TEST(Colour, LuminanceSlotsScaleByTheCurveAtTheLuminance) {
  // Curve value = input (range 0..2): RGB times Y with BT.2100 weights.
  std::vector<float> curve(kLutLength);
  // The curve returns its own input, so the gain looked up at luminance Y is Y itself.
  for (uint32_t i = 0; i < kLutLength; ++i) curve[i] = 2.0f * float(i) / (kLutLength - 1);
  RawDevControlColorConv c{};
  c.systemGamma.enable = 1;
  c.systemGamma.data = curve.data();
  c.systemGamma.maximum = 2.0f;
  FloatRow row(c);
  std::vector<float> out[3];
  ASSERT_EQ(row.run({0.5f}, {0.25f}, {1.0f}, out), kOk) << row.error;
  // Y is 0.13135 + 0.1695 + 0.0593 = 0.36015. All three channels are scaled by this one gain,
  // which keeps their ratios.
  const double y = 0.2627 * 0.5 + 0.678 * 0.25 + 0.0593 * 1.0;
  EXPECT_NEAR(out[0][0], 0.5 * y, 1e-5);
  EXPECT_NEAR(out[1][0], 0.25 * y, 1e-5);
  EXPECT_NEAR(out[2][0], 1.0 * y, 1e-5);
  RawDevControlColorConv h{};
  // The second slot gets the same curve, range and enable flag, and must scale in the same way.
  // Blue enters as 1, so its output is the gain itself.
  h.hdrYInverse = c.systemGamma;
  FloatRow hdr(h);
  ASSERT_EQ(hdr.run({0.5f}, {0.25f}, {1.0f}, out), kOk);
  EXPECT_NEAR(out[2][0], y, 1e-5);
}

TEST(Colour, LutsAreCopiedWhenTheSettingsAreGiven) {
  // The caller may change or free its buffers after initialize.
  auto table = std::make_unique<std::vector<float>>(latticeOf(2, identity));
  auto colour = with3D(*table, 2);
  colour.inputFormat = PIXEL_FORMAT_RGB_F32;
  colour.outputFormat = PIXEL_FORMAT_RGB_F32;
  ColorAdjControl2 control{};
  control.inputSizeCode = SIZE_OTHER;
  control.outputSizeCode = SIZE_OTHER;
  RawDevControlResizer rs{};
  rs.inputWidth = 1;
  rs.inputHeight = 1;
  AdjusterPtr adj(ColorAdjustment::create());
  ASSERT_EQ(adj->initialize(&control, &rs, &colour), kOk);
  // Overwriting before freeing matters: released memory may still hold the old values, so a
  // retained pointer could otherwise go on giving the right answer. Reading the table now would
  // yield 9 instead of the identity.
  std::fill(table->begin(), table->end(), 9.0f);
  table.reset();
  float v[3] = {0.3f, 0.6f, 0.9f}, o[3] = {};
  RawDevBuffer in{}, out{};
  for (int c = 0; c < 3; ++c) {
    in.plane[c] = &v[c];
    in.size[c] = 4;
    out.plane[c] = &o[c];
    out.size[c] = 4;
  }
  ASSERT_EQ(adj->adjust(&in, &out), kOk);
  EXPECT_NEAR(o[0], 0.3f, 1e-6);
  EXPECT_NEAR(o[2], 0.9f, 1e-6);
}
