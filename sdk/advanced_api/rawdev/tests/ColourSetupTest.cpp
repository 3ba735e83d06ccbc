// The colour-conversion control made from a clip's colour settings.
#include <fendrel/ColorParam.h>
#include "RawdevTestSupport.h"
#include "rawdev/ColourMath.h"
#include "rawdev/ColourSetup.h"
#include "rawdev/RawDevColorParam.h"
#include "rawdev/RawDevObject.h"
#include "rawdev/RawSdk.h"
#include "rawdev/WhiteBalance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using rawdev_test::Manager;
using tolvane_dev::RawDevControlColorConv;

namespace {

// Keeps a control together with the holder that owns what it points to: LUT references and
// generated curve planes. The control's plane pointers must not be used after the holder is gone.
// The result starts at -1 so that it differs from the 0 and 1 the set-up is expected to return.
struct SetupResult {
  RawDevControlColorConv control{};
  RawDevColorParam holder;
  std::int32_t result = -1;
};

// The control as a player fills it: defaults, the input white of its
// pictures, then the set-up.
std::unique_ptr<SetupResult> SetUpControl(const ColorParam& colour, std::uint32_t kelvin = 5600, std::int32_t bits = 10,
                           std::int32_t mode = 0, std::uint32_t inputWhite = 1023) {
  auto s = std::make_unique<SetupResult>();
  InitColorConvControl(&s->control, false);
  // Written after the defaults, so they cannot replace it, and before the set-up, which reads it
  // to judge the input's depth and range.
  s->control.inputWhite = inputWhite;
  s->result = Manager().getRawDevColorParam(&s->control, &colour, &s->holder, kelvin, bits, mode);
  return s;
}

// Fetches a registered 3x3 matrix and copies its nine values out, so the result does not depend on
// the registry reference. The tests pass the scene temperature for camera RAW and 0 for material
// that has no temperature of its own.
colour_math::Mat3 MatrixNamed(std::uint32_t kelvin, const wchar_t* name) {
  CLutManager::LutRef m;
  EXPECT_TRUE(Manager().getMatrix(kelvin, name, m)) << rawdev_test::W("") << name;
  colour_math::Mat3 out{};
  for (std::size_t i = 0; i < 9; ++i) out[i] = m->data()[i];
  return out;
}

// Compares with a tolerance because the expected matrix is often a product worked out here, whose
// rounding can differ from that of the set-up.
void ExpectMatrix(const float* actual, const colour_math::Mat3& expected) {
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5) << "element " << i;
}

// Hands out the address of the registry's own data. Comparing it with a control's plane proves
// that the control refers to that very curve and not to a copy. The local reference ends on
// return, so the address is good just as long as the registry or another holder keeps the curve.
const float* CurveOf(const wchar_t* name) {
  CLutManager::LutRef lut;
  EXPECT_TRUE(Manager().getLut(name, lut));
  return lut->data();
}

// Covers the six slots ahead of the output stage. The CDL, HDR and output LUT slots are not looked
// at, so a test that cares about those must check them itself.
bool AnyInputSlotOn(const RawDevControlColorConv& c) {
  return c.linearisation.enable || c.systemGamma.enable || c.inverseOotf.enable || c.shaper.enable ||
         c.lut3d.enable || c.lut1d.enable;
}

// A camera RAW clip: linear Q-Gamut material.
ColorParam Raw() {
  ColorParam p;
  p.input_color = 1;
  p.input_gamma = 1;
  p.ict_color = 7;
  p.ict_lut_enable = true;
  p.ict_lut_name = L"709(800)";
  // The output LUT is on by default and would decide the output range, so the base record switches
  // it off and leaves that choice to the input LUT.
  p.oct_lut_enable = false;
  return p;
}

// An ACES output LUT name nobody has registered yet.
std::wstring FreshAcesName() {
  // The counter lives as long as the process, giving Output1, Output2 and so on. A table left
  // registered by one test therefore cannot satisfy the lookup of another.
  static int n = 0;
  return L"ACES/9.9/Blu/Output" + std::to_wstring(++n);
}

class AcesExporterScope {
 public:
  explicit AcesExporterScope(colour_setup::AcesExporter e) { colour_setup::SetAcesExporterForTesting(std::move(e)); }
  ~AcesExporterScope() { colour_setup::SetAcesExporterForTesting(nullptr); }
};

}  // namespace

TEST(ColourSetup, CaseTable) {
  struct Case {
    const char* what;
    std::function<void(ColorParam&)> edit;
    std::uint32_t inputWhite;
    std::int32_t bits;
    std::int32_t mode;
    std::function<void(const SetupResult&)> check;
  };
  const std::vector<Case> cases = {
      {"linear camera RAW", [](ColorParam&) {}, 1023, 10, 0,
       [](const SetupResult& s) {
         // 0 is the answer for linear camera RAW; video and the exposure-zone view below answer 1.
         EXPECT_EQ(s.result, 0);
         EXPECT_EQ(s.control.inputBlack, 512u);
         // The 1023 handed in is replaced: linear RAW has its own levels, 512 to 6023, whatever
         // white the player filled in.
         EXPECT_EQ(s.control.inputWhite, 6023u);
         EXPECT_EQ(s.control.linearisation.enable, 0);
         EXPECT_EQ(s.control.matrixEnable, 1);
         // The camera matrix of the scene temperature, no gains.
         ExpectMatrix(s.control.colourMatrix, MatrixNamed(5600, L"REC709"));
         EXPECT_EQ(s.control.lut1d.enable, 1);
         EXPECT_EQ(s.control.lut1d.plane[0], CurveOf(L"709(800)"));
         // A registered 1D curve serves all channels through plane 0 and the other planes stay
         // null. An edited curve fills separate planes, as a later case shows.
         EXPECT_EQ(s.control.lut1d.plane[1], nullptr);
       }},
      {"input colour off", [](ColorParam& p) { p.input_color = 0; }, 1023, 10, 0,
       [](const SetupResult& s) {
         EXPECT_FALSE(AnyInputSlotOn(s.control));
         EXPECT_EQ(s.control.matrixEnable, 0);
         EXPECT_EQ(s.control.reservedSwitch, 0);
         // Legal output: the LUT no longer decides.
         EXPECT_EQ(s.control.outputBlack, 64u);
         // Legal levels are the 8-bit 16 and 235 shifted up to the output depth: at 10 bits 16 * 4
         // = 64 and 235 * 4 = 940.
         EXPECT_EQ(s.control.outputWhite, 940u);
       }},
      {"input gamma off", [](ColorParam& p) { p.input_gamma = 0; p.input_color = 2; }, 1023, 10, 0,
       [](const SetupResult& s) {
         // Gamma 0 turns off the whole input side just as colour 0 does, even with a valid input
         // colour of 2 set.
         EXPECT_FALSE(AnyInputSlotOn(s.control));
         EXPECT_EQ(s.control.matrixEnable, 0);
       }},
      {"Rec.709 video", [](ColorParam& p) { p.input_color = 7; p.input_gamma = 10; p.input_range = 1; }, 1023, 10, 0,
       [](const SetupResult& s) {
         EXPECT_EQ(s.result, 1);
         EXPECT_EQ(s.control.inputBlack, 0u);
         EXPECT_EQ(s.control.inputWhite, 1023u);
         EXPECT_EQ(s.control.linearisation.enable, 1);
         EXPECT_EQ(s.control.linearisation.plane[0], CurveOf(L"Un-R709"));
         colour_math::Mat3 inverse{};
         ASSERT_TRUE(colour_math::Invert3(MatrixNamed(0, L"REC709"), inverse));
         // The inverse takes Rec.709 to Q-Gamut3 and the second matrix brings it back to Rec.709.
         // Input and output gamut are the same here, so the product is the identity up to
         // rounding.
         ExpectMatrix(s.control.colourMatrix, colour_math::Multiply3(MatrixNamed(0, L"REC709"), inverse));
         float expected[9];
         // The third argument picks the direction: true for the input matrix, false for the output
         // matrix. The fourth picks the version scaled for legal levels.
         Manager().getGamutMatrix(expected, 7, true, false);
         for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(s.control.inputMatrix[i], expected[i]);
       }},
      // Legal levels: chroma spans 224/219 of the luma codes, so the scaled
      // matrix; full range the plain one.
      {"10-bit legal input", [](ColorParam& p) { p.input_color = 7; p.input_gamma = 10; p.input_range = 2; }, 940, 10, 0,
       [](const SetupResult& s) {
         EXPECT_EQ(s.control.inputBlack, 64u);
         // Range 2 together with an input white of 940 keeps 64 to 940. With range 1 the Rec.709
         // case above got 0 to 1023.
         EXPECT_EQ(s.control.inputWhite, 940u);
         float expected[9];
         Manager().getGamutMatrix(expected, 7, true, true);
         for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(s.control.inputMatrix[i], expected[i]);
       }},
      {"12-bit log input is full range with the plain matrix",
       [](ColorParam& p) { p.input_color = 2; p.input_gamma = 4; p.input_range = 2; }, 3760, 10, 0,
       [](const SetupResult& s) {
         EXPECT_EQ(s.control.inputBlack, 0u);
         // A white of 3760 is 235 * 16, the legal white of 12 bits, so the input counts as 12-bit
         // although the output depth is 10. For this log curve the range is widened to 0 to 4095
         // despite range 2.
         EXPECT_EQ(s.control.inputWhite, 4095u);
         float expected[9];
         Manager().getGamutMatrix(expected, 2, true, false);
         for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(s.control.inputMatrix[i], expected[i]);
         EXPECT_EQ(s.control.linearisation.plane[0], CurveOf(L"Un-Q-Log3"));
         ExpectMatrix(s.control.colourMatrix, MatrixNamed(0, L"REC709"));  // Q-Gamut3 input: P = identity
       }},
      {"Q-Log3 input LUT forces full-range output",
       [](ColorParam& p) { p.ict_lut_name = L"Q-Log3"; }, 1023, 10, 0,
       [](const SetupResult& s) {
         // The same record with the 709(800) curve gives legal levels; the Q-Log3 name alone
         // changes the output to the full 0 to 1023.
         EXPECT_EQ(s.control.outputBlack, 0u);
         EXPECT_EQ(s.control.outputWhite, 1023u);
       }},
      {"an ordinary 1D LUT gives legal output", [](ColorParam&) {}, 1023, 12, 0,
       [](const SetupResult& s) {
         // At 12 bits the legal levels are 16 * 16 = 256 and 235 * 16 = 3760.
         EXPECT_EQ(s.control.outputBlack, 256u);
         EXPECT_EQ(s.control.outputWhite, 3760u);
       }},
      {"mode 1 forces full range", [](ColorParam&) {}, 1023, 8, 1,
       [](const SetupResult& s) {
         // The 709(800) curve would give 16 to 235 at 8 bits, so mode 1 must outrank the LUT's
         // choice.
         EXPECT_EQ(s.control.outputBlack, 0u);
         EXPECT_EQ(s.control.outputWhite, 255u);
       }},
      {"CDL power of zero or below", [](ColorParam& p) {
         p.cdl_enable = true;
         p.asc_cdl[6] = -1.0f;
         p.asc_cdl[7] = 0.0f;
         p.asc_cdl[8] = 0.5f;
         p.asc_cdl[0] = 1.25f;
         p.asc_cdl[5] = -0.125f;
         p.asc_cdl[9] = 0.75f;
       }, 1023, 10, 0,
       [](const SetupResult& s) {
         EXPECT_EQ(s.control.cdl.enable, 1);
         EXPECT_FLOAT_EQ(s.control.cdl.unit, 1.0f);
         // A power of zero or below is raised to 0.0001, while the valid 0.5 passes unchanged. The
         // caller's record keeps its -1 and 0; the replacement is made in the control.
         EXPECT_FLOAT_EQ(s.control.cdl.power[0], 0.0001f);
         EXPECT_FLOAT_EQ(s.control.cdl.power[1], 0.0001f);
         EXPECT_FLOAT_EQ(s.control.cdl.power[2], 0.5f);
         EXPECT_FLOAT_EQ(s.control.cdl.slope[0], 1.25f);
         EXPECT_FLOAT_EQ(s.control.cdl.offset[2], -0.125f);
         EXPECT_FLOAT_EQ(s.control.cdl.saturation, 0.75f);
       }},
      {"16-bit output without LUTs keeps the output matrix",
       [](ColorParam& p) { p.ict_lut_enable = false; }, 1023, 16, 0,
       [](const SetupResult& s) {
         EXPECT_EQ(s.control.outputBlack, 512u);
         EXPECT_EQ(s.control.outputWhite, 6023u);
         // 42 is the mark the loop below writes before the set-up. Finding it in every element
         // proves that the output matrix was not written, so the caller's own matrix stays in
         // force.
         for (float v : s.control.outputMatrix) EXPECT_EQ(v, 42.0f);
       }},
      {"gains and white balance of the grid model",
       [](ColorParam& p) {
         p.ict_gain_enable = true;
         p.ict_gain0 = 2.0f;
         p.ict_gain1 = 1.5f;
         p.ict_gain2 = 1.25f;
         p.ict_wb_enable = true;
         p.ict_wb_camtype = 7;
         p.ict_kelvin_from = 3200;
         p.ict_kelvin_to = 5600;
       }, 1023, 10, 0,
       [](const SetupResult& s) {
         const WhiteBalanceCoef wb = CalcWhiteBalanceGain(7, 3200, 0, 5600, 0);
         // Green takes the user's gain alone; red and blue are also multiplied by the white
         // balance. The diagonal matrix stands on the right of the product, so the gains act on
         // the camera values before the gamut conversion.
         colour_math::Mat3 g = colour_math::Identity3();
         g[0] = 2.0 * wb.red;
         g[4] = 1.5;
         g[8] = 1.25 * wb.blue;
         ExpectMatrix(s.control.colourMatrix, colour_math::Multiply3(MatrixNamed(5600, L"REC709"), g));
       }},
      {"edited 1D LUT uses the curve planes",
       [](ColorParam& p) {
         p.ict_lut_data_enable = true;
         for (int i = 0; i < 1024; ++i) p.ict_lut_data[i] = static_cast<float>(i % 256);
       }, 1023, 10, 0,
       [](const SetupResult& s) {
         // The 1024 edited points are spread over planes of 65536 entries. The block holds four
         // such planes, and the control's three start at the second: offsets 65536, 131072 and
         // 196608.
         ASSERT_EQ(s.holder.planes.size(), 4u * 65536u);
         EXPECT_EQ(s.control.lut1d.enable, 1);
         EXPECT_EQ(s.control.lut1d.plane[0], s.holder.planes.data() + 65536);
         EXPECT_EQ(s.control.lut1d.plane[2], s.holder.planes.data() + 3 * 65536);
       }},
      {"3D input LUT behind its shaper",
       [](ColorParam& p) { p.ict_lut_name = L"ColourSetup3D"; p.ict_color = 2; }, 1023, 10, 0,
       [](const SetupResult& s) {
         EXPECT_EQ(s.control.lut3d.enable, 1);
         EXPECT_EQ(s.control.lut3d.size, 5);
         // A 3D input LUT takes the place of the 1D slot. The shaper brings the linear signal into
         // the coding the lattice expects, here the curve for input LUT colour 2.
         EXPECT_EQ(s.control.lut1d.enable, 0);
         EXPECT_EQ(s.control.shaper.enable, 1);
         EXPECT_EQ(s.control.shaper.plane[0], CurveOf(L"Q-Log2"));  // camera RAW keeps its temperature
         EXPECT_EQ(s.control.outputBlack, 64u);
       }},
      {"HDR chain with one unknown name",
       [](ColorParam& p) {
         p.hdr_enable = true;
         p.hdr_in_name = L"Un-Q-Log3";
         p.hdr_yinv_name = L"NoSuchCurve";
         p.hdr_out_name = L"PQ";
       }, 1023, 10, 0,
       [](const SetupResult& s) {
         EXPECT_EQ(s.control.hdrInput.enable, 1);
         // An unknown name switches off its own slot and leaves its neighbours running, so a
         // partly resolved chain is a valid outcome.
         EXPECT_EQ(s.control.hdrYInverse.enable, 0);
         EXPECT_EQ(s.control.hdrOutput.enable, 1);
         EXPECT_EQ(s.control.hdrOutput.plane[0], CurveOf(L"PQ"));
       }},
      {"HLG with the system gamma and the inverse OOTF",
       [](ColorParam& p) { p.input_color = 8; p.input_gamma = 8; p.input_invootf = 1; }, 1023, 10, 0,
       [](const SetupResult& s) {
         EXPECT_EQ(s.control.systemGamma.enable, 1);
         // The system gamma is a single table reached through one data pointer, unlike the curve
         // slots, which have a pointer per plane.
         EXPECT_EQ(s.control.systemGamma.data, CurveOf(L"HLG1000"));
         EXPECT_EQ(s.control.inverseOotf.plane[0], CurveOf(L"InvVader"));
       }},
      {"exposure-zone view of RAW material",
       [](ColorParam& p) {
         p.elzone_enable = true;
         p.cdl_enable = true;
         p.oct_lut_enable = true;
       }, 1023, 10, 0,
       [](const SetupResult& s) {
         // The zone view replaces the grade, so the CDL stays off although the record enables it.
         EXPECT_EQ(s.control.cdl.enable, 0);
         EXPECT_EQ(s.result, 1);  // treated as Q-Gamut3 material
         colour_math::Mat3 g = colour_math::Identity3();
         // The factor is written as a float literal on purpose: 3.26f widened to a larger type
         // differs slightly from 3.26.
         g[0] = g[4] = g[8] = 3.26f;
         ExpectMatrix(s.control.colourMatrix, colour_math::Multiply3(MatrixNamed(0, L"Q-Gamut3"), g));
       }},
  };

  // Five points per edge with four floats each make 500 values. The lattice must be registered
  // before the loop, because the 3D case finds it by name.
  std::vector<float> lattice(5 * 5 * 5 * 4, 0.5f);
  Manager().addLut(CLutManager::Table::Lut, L"ColourSetup3D", lattice.data(), 5, 4, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColorParam p = Raw();
    c.edit(p);
    const ColorParam before = p;
    auto s = std::make_unique<SetupResult>();
    InitColorConvControl(&s->control, false);
    // Must come after the defaults and before the set-up; otherwise the mark would be overwritten
    // or would hide what the set-up wrote.
    for (float& v : s->control.outputMatrix) v = 42.0f;
    s->control.inputWhite = c.inputWhite;
    s->result = Manager().getRawDevColorParam(&s->control, &p, &s->holder, 5600, c.bits, c.mode);
    c.check(*s);
    // The caller's record is never changed.
    EXPECT_TRUE(p.IsEqual(before));
    // IsEqual skips sections that are switched off, and one case disables the input LUT, so the
    // name is compared separately.
    EXPECT_EQ(p.ict_lut_name, before.ict_lut_name);
  }
  Manager().removeLut(L"ColourSetup3D");
}

TEST(ColourSetup, ControlStaysValidWhileTheHolderLives) {
  CLutManager::LutRef seen;
  std::vector<float> curve(65536);
  // A ramp from 0 to 1 whose last entry is exactly 65535 / 65535 = 1, a value easy to recognise
  // after the curve has left the registry.
  for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = static_cast<float>(i) / 65535.0f;
  Manager().add1DLut(L"ColourSetupHeld", 0, curve.data(), 65536, 0.0f, 1.0f);
  ColorParam p = Raw();
  p.ict_lut_name = L"ColourSetupHeld";
  auto s = SetUpControl(p);
  const float* data = s->control.lut1d.plane[0];
  ASSERT_NE(data, nullptr);
  // The registry drops the curve; the holder keeps what the control reads.
  Manager().removeLut(L"ColourSetupHeld");
  EXPECT_FALSE(rawdev_test::Registered(L"ColourSetupHeld"));
  EXPECT_FLOAT_EQ(data[65535], 1.0f);
  // The same address in holder and control shows that the holder keeps the original block alive,
  // not a duplicate.
  EXPECT_EQ(s->holder.ictLut->data(), data);
}

TEST(ColourSetup, AcesOutputLutIsGeneratedOnceAndFoundAfterwards) {
  int exports = 0;
  const std::wstring name = FreshAcesName();
  ColorParam inner;
  AcesExporterScope scope([&](const ColorParam* c, std::wstring path, std::int32_t kind, boost::any option) {
    ++exports;
    // Copied during the call, because the record behind the pointer belongs to the caller and need
    // not outlive the export.
    inner = *c;
    EXPECT_EQ(path, L"./LUTDump.cube");
    EXPECT_EQ(kind, 2);
    const auto post = boost::any_cast<corvel::IRawDevelopment::PostLut>(option);
    EXPECT_EQ(post.format, 12);
    EXPECT_EQ(post.grid_size, 50);
    EXPECT_EQ(post.space, 6);
    EXPECT_TRUE(post.keep_output);
    // The struct is a copy, but its table pointer still leads to the set-up's buffer, so these
    // writes reach the registered LUT. It has 50 * 50 * 50 = 125000 entries of four floats; the
    // first float of each is set.
    for (int i = 0; i < 50 * 50 * 50; ++i) post.table[i * 4] = 0.25f;
    return corvel::rc::OK;
  });
  ColorParam p = Raw();
  p.ict_color = 5;
  p.oct_lut_enable = true;
  p.oct_lut_name = name;
  auto s = SetUpControl(p);
  EXPECT_EQ(exports, 1);
  EXPECT_EQ(inner.ict_lut_name, L"ACES/9.9/LMT/BlueLightArtifactFix");
  // The name splits into ACES, version, look and output. The look Blu is turned into a look
  // transform used as the input LUT, and the version takes its place in the output name:
  // ACES/9.9/Blu/Output1 becomes ACES/9.9/9.9/Output1, the same transform without a look.
  EXPECT_EQ(inner.oct_lut_name, L"ACES/9.9/9.9/" + name.substr(name.rfind(L'/') + 1));
  EXPECT_EQ(inner.input_color, 6);
  // The nested record gets 6 for both colours, although the outer one has input 1 and input LUT
  // colour 5. The export works in its own space, whatever the clip uses.
  EXPECT_EQ(inner.ict_color, 6);
  EXPECT_EQ(s->control.outputLut3d.enable, 1);
  EXPECT_EQ(s->control.outputLut3d.size, 50);
  EXPECT_FLOAT_EQ(s->control.outputLut3d.table[0], 0.25f);
  EXPECT_EQ(s->control.outputLut1d.enable, 1);  // ACEScc to ACEScct in front of it
  EXPECT_EQ(s->control.outputLut1d.plane[0], CurveOf(L"ACEScc2cct"));

  auto again = SetUpControl(p);
  EXPECT_EQ(exports, 1);
  // The second set-up finds the table by name and points at the same memory, so generation is paid
  // for once per name.
  EXPECT_EQ(again->control.outputLut3d.table, s->control.outputLut3d.table);
  Manager().removeLut(name);
}

TEST(ColourSetup, MissingInnerAcesLutNeitherRecursesNorRegisters) {
  // Stands for the 3D LUT export: it develops through the same set-up, whose
  // own output LUT (the base ACES transform) is missing too.
  int exports = 0;
  // Counts how far exports nest inside each other. Without a guard in the set-up, the missing base
  // transform would ask for another export from within this one.
  int depth = 0;
  int deepest = 0;
  corvel::RESULT answer = corvel::rc::FAIL;
  AcesExporterScope scope([&](const ColorParam* c, std::wstring, std::int32_t, boost::any) {
    ++exports;
    ++depth;
    deepest = std::max(deepest, depth);
    // Stops a runaway recursion after ten levels, so a broken guard shows up as a failed
    // expectation and not as a stack overflow.
    if (depth < 10) {
      RawDevColorParam holder;
      RawDevControlColorConv control{};
      InitColorConvControl(&control, false);
      Manager().getRawDevColorParam(&control, c, &holder, 3200, 16, 1);
      EXPECT_EQ(control.outputLut3d.enable, 0);
    }
    --depth;
    return answer;
  });
  // Capturing starts before the first set-up, so the messages of both attempts are in the text
  // examined at the end.
  testsupport::LogCapture log;
  const std::wstring name = FreshAcesName();
  ColorParam p = Raw();
  p.ict_color = 6;
  p.oct_lut_enable = true;
  p.oct_lut_name = name;
  auto s = SetUpControl(p);
  EXPECT_EQ(exports, 1);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(s->control.outputLut3d.enable, 0);
  // The curve in front of the output LUT is switched on just when the 3D table is there; on its
  // own it would change the coding with nothing to undo it.
  EXPECT_EQ(s->control.outputLut1d.enable, 0);
  EXPECT_FALSE(rawdev_test::Registered(name));
  // A failed generation leaves nothing behind, so the next set-up tries again.
  auto again = SetUpControl(p);
  EXPECT_EQ(exports, 2);
  EXPECT_FALSE(rawdev_test::Registered(name));
  const std::string text = log.Text();
  EXPECT_NE(text.find("generation FAILED"), std::string::npos);
  EXPECT_NE(text.find("needed while generating another one"), std::string::npos);
}

TEST(ColourSetup, AcesNameOfThreePartsIsNotGenerated) {
  int exports = 0;
  AcesExporterScope scope([&](const ColorParam*, std::wstring, std::int32_t, boost::any) {
    ++exports;
    return corvel::rc::OK;
  });
  // A name to generate needs exactly four non-empty parts. These have three parts, an empty fourth
  // part and five parts.
  for (const wchar_t* name : {L"ACES/1.2/Output", L"ACES/1.2/LMT/", L"ACES/a/b/c/d"}) {
    ColorParam p = Raw();
    p.ict_color = 5;
    p.oct_lut_enable = true;
    p.oct_lut_name = name;
    auto s = SetUpControl(p);
    EXPECT_EQ(s->control.outputLut3d.enable, 0);
    EXPECT_EQ(s->control.outputLut1d.enable, 0);
    EXPECT_FALSE(rawdev_test::Registered(name));
  }
  EXPECT_EQ(exports, 0);
}

TEST(ColourSetup, AcesOutputLutIsGeneratedThroughTheLutExport) {
  // Without a test exporter the set-up reaches the development object's
  // ExportLook, which bakes the 50-point table.
  const std::wstring name = FreshAcesName();
  ColorParam p = Raw();
  p.ict_color = 5;
  p.oct_lut_enable = true;
  p.oct_lut_name = name;
  auto s = SetUpControl(p);
  EXPECT_EQ(s->control.outputLut3d.enable, 1);
  EXPECT_EQ(s->control.outputLut3d.size, 50);
  EXPECT_TRUE(rawdev_test::Registered(name));
  // Kind 2 delivers its table through a PostLut in the option. An empty option gives it nowhere to
  // write, so the export must fail.
  EXPECT_EQ(CRawDevelopment::GetInstance()->ExportLook(&p, L"x.cube", 2, boost::any()), corvel::rc::FAIL);
  Manager().removeLut(name);
}

// Without a look no look transform is asked for and nothing stands in its
// place: the table baked for the output name without a look equals the one
// baked with an identity look (the ACEScct coding either way), and differs
// from one with a look that changes the picture.
TEST(ColourSetup, AcesWithoutALookBakesNoLookTransform) {
  testsupport::TempDir dir;
  std::string identity = "LUT_3D_SIZE 2\n";
  std::string swap = "LUT_3D_SIZE 2\n";
  // A cube file lists red fastest. The bits of i are therefore red, green and blue: entry 1 is "1
  // 0 0" in the identity and "0 0 1" in the swap, which exchanges red and blue.
  for (int i = 0; i < 8; ++i) {
    identity += std::to_string(i & 1) + " " + std::to_string((i >> 1) & 1) + " " + std::to_string(i >> 2) + "\n";
    swap += std::to_string(i >> 2) + " " + std::to_string((i >> 1) & 1) + " " + std::to_string(i & 1) + "\n";
  }
  testsupport::WriteFile(dir / "Same.cube", identity);
  testsupport::WriteFile(dir / "Swap.cube", swap);
  for (const char* look : {"Same.cube", "Swap.cube"})
    ASSERT_EQ(Manager().load3DLut(rawdev_test::W((dir / look).string()), L"ACES/9.8/LMT/", nullptr), corvel::rc::OK);
  const auto bake = [](const wchar_t* name) {
    ColorParam p = Raw();
    p.ict_color = 6;
    p.oct_lut_enable = true;
    p.oct_lut_name = name;
    auto s = SetUpControl(p);
    EXPECT_EQ(s->control.outputLut3d.enable, 1) << name;
    EXPECT_EQ(s->control.outputLut3d.size, 50);
    std::vector<float> table;
    // The values are copied out before the name is removed, so tables of several bakes can be
    // compared. If generation failed the vector stays empty, which the assertions below catch.
    if (s->control.outputLut3d.enable == 1 && s->control.outputLut3d.table != nullptr)
      table.assign(s->control.outputLut3d.table, s->control.outputLut3d.table + 50 * 50 * 50 * 4);
    Manager().removeLut(name);
    return table;
  };
  // The version repeated in the look's place means no look; the next two names use the looks
  // loaded above.
  const std::vector<float> none = bake(L"ACES/9.8/9.8/Out");
  const std::vector<float> same = bake(L"ACES/9.8/Same/Out");
  const std::vector<float> swapped = bake(L"ACES/9.8/Swap/Out");
  // The loop indexes all three tables by the size of the first, so unequal sizes must end the test
  // here.
  ASSERT_EQ(none.size(), same.size());
  ASSERT_EQ(none.size(), swapped.size());
  ASSERT_FALSE(none.empty());
  float worst = 0.0f;
  float apart = 0.0f;
  for (std::size_t i = 0; i < none.size(); ++i) {
    // The fourth float of an entry is not a colour value and is left out of the comparison.
    if (i % 4 == 3) continue;
    worst = std::max(worst, std::fabs(none[i] - same[i]));
    apart = std::max(apart, std::fabs(none[i] - swapped[i]));
  }
  EXPECT_LT(worst, 2e-3f);
  EXPECT_GT(apart, 0.1f);
  Manager().removeLut(L"ACES/9.8/LMT/Same");
  Manager().removeLut(L"ACES/9.8/LMT/Swap");
}

TEST(ColourSetup, ColourConversionForDevelopedPictures) {
  struct Case {
    const char* what;
    std::function<void(ColorParam&)> edit;
    std::int32_t mode;
    // The value returned by the call. It does not simply mirror the levels: without an input LUT
    // in mode 2 it is true although the levels are 64 to 940.
    bool full;
    std::uint32_t black;
    std::uint32_t white;
  };
  const std::vector<Case> cases = {
      {"no input LUT, mode 2", [](ColorParam& p) { p.ict_lut_enable = false; }, 2, true, 64, 940},
      {"no input LUT, other mode", [](ColorParam& p) { p.ict_lut_enable = false; }, 0, true, 512, 6023},
      {"Q-Log3 LUT", [](ColorParam& p) { p.ict_lut_name = L"Q-Log3"; }, 0, true, 0, 1023},
      {"709 curve, legal", [](ColorParam&) {}, 0, false, 64, 940},
      {"709 curve, mode 4", [](ColorParam&) {}, 4, true, 0, 1023},
      {"output LUT decides", [](ColorParam& p) {
         p.ict_lut_name = L"Q-Log3";
         p.oct_lut_enable = true;
         p.oct_lut_name = L"Some/3.QLog2_709";
       }, 0, true, 0, 1023},
      {"output LUT without QLog2", [](ColorParam& p) {
         // With an output LUT on, the Q-Log3 input LUT no longer counts. Lacking QLog2 in its
         // name, this one gives legal levels, where the case before gave full range.
         p.ict_lut_name = L"Q-Log3";
         p.oct_lut_enable = true;
         p.oct_lut_name = L"Other";
       }, 0, false, 64, 940},
      {"HDR Q-Log3 output", [](ColorParam& p) {
         p.hdr_enable = true;
         p.hdr_out_name = L"Q-Log3";
       }, 0, true, 0, 1023},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColorParam p = Raw();
    c.edit(p);
    RawDevControlColorConv control{};
    EXPECT_EQ(Manager().getColorConvParam(&control, &p, 10, c.mode), c.full);
    EXPECT_EQ(control.outputBlack, c.black);
    EXPECT_EQ(control.outputWhite, c.white);
    // Black 512 belongs to the 512 to 6023 levels, for which no output matrix is expected here.
    if (c.black != 512) {
      // Legal output levels take the 224/219 matrix, full range the plain one.
      float expected[9];
      // The gamut is that of the input LUT unless the input gamma is off, when it falls back to
      // the input colour. These cases leave the gamma at 1, so colour 7 is expected.
      Manager().getGamutMatrix(expected, p.input_gamma != 0 ? p.ict_color : p.input_color, false, c.black != 0);
      for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(control.outputMatrix[i], expected[i]) << i;
    }
  }
  // "ACES" and "Rec.2020" in the output LUT's name pick the BT.2020 matrix.
  ColorParam p = Raw();
  p.oct_lut_enable = true;
  p.oct_lut_name = L"ACES/1.2/1.2/Rec.2020";
  RawDevControlColorConv control{};
  Manager().getColorConvParam(&control, &p, 10, 0);
  ASSERT_EQ(control.outputBlack, 64u);
  float expected[9];
  // Colour 8 is expected although the record still says 7, so the name outranks the record.
  Manager().getGamutMatrix(expected, 8, false, true);
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(control.outputMatrix[i], expected[i]);
}

TEST(ColourSetup, MarkerLevelsFollowTheOutputCurve) {
  struct Case {
    const char* what;
    std::function<void(ColorParam&)> edit;
    std::uint32_t intensity;
    std::uint32_t mask;
    float line;
    float maskLevel;
  };
  // Mask code 0 gives no mask, 1 a level fitted to the curve, and another code such as 7 gives
  // 1.0. ST2084 in an output LUT name counts just for ACES names: My/ST2084 gets the SDR levels
  // 0.91 and 0.32.
  const std::vector<Case> cases = {
      {"SDR normal", [](ColorParam&) {}, 0, 1, 0.68f, 0.32f},
      {"SDR bright, no mask", [](ColorParam&) {}, 1, 0, 0.91f, 0.0f},
      {"HDR Q-Log3", [](ColorParam& p) { p.hdr_enable = true; p.hdr_out_name = L"Q-Log3"; }, 1, 1, 0.63f, 0.16f},
      {"HDR PQ", [](ColorParam& p) { p.hdr_enable = true; p.hdr_out_name = L"PQ"; }, 0, 1, 0.48f, 0.17f},
      {"HDR HLG, other mask code", [](ColorParam& p) { p.hdr_enable = true; p.hdr_out_name = L"HLG"; }, 0, 7, 0.59f,
       1.0f},
      {"ACES ST2084 output", [](ColorParam& p) { p.oct_lut_enable = true; p.oct_lut_name = L"ACES/1.2/1.2/ST2084-1000"; },
       1, 1, 0.56f, 0.17f},
      {"ST2084 outside ACES", [](ColorParam& p) { p.oct_lut_enable = true; p.oct_lut_name = L"My/ST2084"; }, 1, 1,
       0.91f, 0.32f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColorParam p = Raw();
    c.edit(p);
    MarkerLevelSelect marker;
    marker.intensity = c.intensity;
    marker.mask = c.mask;
    // Both start at -1, outside the expected levels, so an output left unwritten fails the
    // comparison.
    float line = -1.0f;
    float mask = -1.0f;
    Manager().getMarkerLevel(&p, &marker, &line, &mask);
    EXPECT_FLOAT_EQ(line, c.line);
    EXPECT_FLOAT_EQ(mask, c.maskLevel);
  }
}
