// A clip's colour settings turned into the development library's
// colour-conversion control: input levels and matrix, linearisation, OOTF
// steps, the colour matrix (output gamut x gains x input gamut), the input
// LUT (1D, or 3D behind a shaper, optionally edited), CDL, the output LUT
// (generating a missing ACES output LUT), HDR transforms and output levels.
#include "rawdev/ColourSetup.h"

#include <fendrel/Log.h>
#include "rawdev/ColourMath.h"
#include "rawdev/LutManager.h"
#include "rawdev/LutText.h"
#include "rawdev/RawDevColorParam.h"
#include "rawdev/RawDevObject.h"
#include "platform/os/Text.h"

#include <tolvane/Tolvane.h>

#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

using platform::os::WideToUtf8;

namespace {

using tolvane_dev::Lut3DSlot;
using tolvane_dev::LutSlot1;
using tolvane_dev::LutSlot3;
using tolvane_dev::RawDevControlColorConv;
using LutRef = CLutManager::LutRef;
using colour_math::Mat3;

// Log tag handed to the "%s" at the start of the step messages below.
constexpr const char* kSetup = "<CLutManager::getRawDevColorParam>";

// Held only while g_exporter is copied or replaced, never while an exporter runs.
std::mutex g_exporterMutex;
colour_setup::AcesExporter g_exporter;

// Set while this thread generates an ACES LUT: the generation develops
// through this same set-up, which must not start another generation.
thread_local bool t_generatingAces = false;

// Kind 2 is a single curve and kind 3 is three planes. The control's curve slots take pointers and
// a range but no length, so an entry of any length other than kLutLength is refused here instead
// of being read past its end or only in part.
bool IsCurve(const LutRef& lut) {
  return lut && (lut->kind() == 2 || lut->kind() == 3) && lut->length() == static_cast<std::int32_t>(tolvane_dev::kLutLength);
}

// A disabled slot normally carries the range 0 to 0. Only the output 1D slot passes 0 to 1, so
// that it holds a usable range even while it is off.
void ClearSlot(LutSlot3& slot, float minimum = 0.0f, float maximum = 0.0f) {
  slot.enable = 0;
  slot.plane[0] = slot.plane[1] = slot.plane[2] = nullptr;
  slot.minimum = minimum;
  slot.maximum = maximum;
}

void ClearSlot(LutSlot1& slot) {
  slot.enable = 0;
  slot.data = nullptr;
  slot.minimum = slot.maximum = 0.0f;
}

void ClearSlot(Lut3DSlot& slot) {
  slot.enable = 0;
  slot.table = nullptr;
  slot.size = 0;
  slot.minimum = slot.maximum = 0.0f;
}

// A curve entry in a three-pointer slot (one curve: the other two null).
bool PutCurve(LutSlot3& slot, const LutRef& lut, float minimum, float maximum) {
  // Clearing first means a refused entry leaves the slot disabled, with no pointers from an
  // earlier set-up.
  ClearSlot(slot);
  if (!IsCurve(lut)) return false;
  if (lut->kind() == 3) {
    // Raw pointers into the entry are stored, not copies, so the reference kept in the holder has
    // to stay in place for as long as the control is used.
    for (int c = 0; c < 3; ++c) slot.plane[c] = lut->plane(c);
  } else {
    slot.plane[0] = lut->data();
  }
  slot.enable = 1;
  slot.minimum = minimum;
  slot.maximum = maximum;
  return true;
}

// A slot with room for one curve takes plane 0 of a three-plane entry; planes 1 and 2 are not
// used.
bool PutCurve(LutSlot1& slot, const LutRef& lut, float minimum, float maximum) {
  ClearSlot(slot);
  if (!IsCurve(lut)) return false;
  slot.data = lut->kind() == 3 ? lut->plane(0) : lut->data();
  slot.enable = 1;
  slot.minimum = minimum;
  slot.maximum = maximum;
  return true;
}

// Accepts kind 4 only. Unlike a curve, a table may have any length, because the slot carries its
// size along with the pointer.
bool PutTable(Lut3DSlot& slot, const LutRef& lut, float minimum, float maximum) {
  ClearSlot(slot);
  if (!lut || lut->kind() != 4) return false;
  slot.enable = 1;
  slot.table = lut->data();
  slot.size = lut->length();
  slot.minimum = minimum;
  slot.maximum = maximum;
  return true;
}

// Always yields a usable matrix: a missing entry, an entry of another kind or one with fewer than
// nine floats becomes the identity. The floats are widened to double so that the products and the
// inverse are worked out in double precision.
Mat3 MatrixOf(const LutRef& lut) {
  if (!lut || lut->kind() != 1 || lut->floatCount() < 9) return colour_math::Identity3();
  Mat3 m{};
  for (std::size_t i = 0; i < 9; ++i) m[i] = lut->data()[i];
  return m;
}

// A singular matrix gives the identity, so the colour matrix is then built as if no input gamut
// conversion were wanted.
Mat3 InverseOf(const LutRef& lut) {
  Mat3 inverse = colour_math::Identity3();
  if (!colour_math::Invert3(MatrixOf(lut), inverse)) inverse = colour_math::Identity3();
  return inverse;
}

// Scales an 8-bit level to a larger depth by shifting: at 10 bits 16 becomes 64 and 235 becomes
// 940, at 12 bits 235 becomes 3760. The depth must be at least 8, as a smaller one would make the
// shift count negative; callers pass 8 to 16.
std::uint32_t LegalLevel(std::uint32_t level8, std::int32_t bits) {
  return level8 << static_cast<std::uint32_t>(bits - 8);
}

// The largest code of the depth: 255 for 8 bits, 1023 for 10 bits, 65535 for 16 bits.
std::uint32_t FullWhite(std::int32_t bits) { return (std::uint32_t{1} << static_cast<std::uint32_t>(bits)) - 1u; }

// Empty parts are kept, so the result has one part more than there are separators: "a//b" gives
// "a", "" and "b", and an empty text gives one empty part. The ACES name check below relies on
// this count.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  std::wstring::size_type start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
    if (at == std::wstring::npos) break;
    start = at + 1;
  }
  return parts;
}

// Copies the replaceable exporter under the lock and calls it after the lock is released, so a
// long export does not block SetAcesExporterForTesting. With no exporter set, the RAW development
// object does the export.
corvel::RESULT ExportForAces(const ColorParam* colour, std::wstring path, std::int32_t kind, boost::any option) {
  colour_setup::AcesExporter exporter;
  {
    std::lock_guard lock(g_exporterMutex);
    exporter = g_exporter;
  }
  if (exporter) return exporter(colour, std::move(path), kind, std::move(option));
  return CRawDevelopment::GetInstance()->ExportLook(colour, std::move(path), kind, std::move(option));
}

}  // namespace

namespace colour_setup {

void SetAcesExporterForTesting(AcesExporter exporter) {
  // An export already under way keeps the copy it took; the new function serves later ones.
  std::lock_guard lock(g_exporterMutex);
  g_exporter = std::move(exporter);
}

}  // namespace colour_setup

// Fills the control and, in the holder, the LUT references and edit planes that the control points
// into, so the holder must outlive the use of the control. The caller must have set inputWhite,
// which is read to find the input bit depth. Returns 1 when the input colour is one of the gamut
// codes 2 to 8, and 0 otherwise, which includes null arguments.
std::int32_t CLutManager::getRawDevColorParam(RawDevControlColorConv* control, const ColorParam* colour,
                                              RawDevColorParam* holder, std::uint32_t kelvin,
                                              std::int32_t outputBits, std::int32_t mode,
                                              CRawDevelopment* development) {
  CRV_LOG2(3, "<CLutManager::getRawDevColorParam> : ==========================");
  if (control == nullptr || colour == nullptr || holder == nullptr) return 0;
  if (development == nullptr) development = CRawDevelopment::GetInstance();
  // A working copy, because the exposure-zone view in step 5 overrides settings that must not
  // change for the caller.
  ColorParam p = *colour;
  RawDevControlColorConv& c = *control;
  std::int32_t result = 0;

  // 2. Input levels and input matrix.
  const std::uint32_t w = c.inputWhite;
  // The depth comes from the white level before that is overwritten: 255 gives 8 bits, 1023 gives
  // 10, 4095 gives 12, and anything above 4096 gives 16. A legal white left by an earlier set-up
  // leads to the same depth, since 940 still falls in the 10-bit band.
  const std::int32_t inBits = w <= 256 ? 8 : w <= 1024 ? 10 : w <= 4096 ? 12 : 16;
  if (p.input_gamma == ColorParam::GAMMA_LINEAR) {
    // Linear input has fixed levels whatever the depth, and inputMatrix keeps the value the caller
    // gave it.
    c.inputBlack = 512;
    c.inputWhite = 6023;
  } else {
    // A log curve is always taken as full range, even if input_range asks for legal levels. For
    // other curves input_range 1 means full range, and any other value means legal range, which is
    // 64 to 940 at 10 bits.
    const bool logInput = LogCurveInput(p.input_gamma);
    if (logInput) {
      c.inputBlack = 0;
      c.inputWhite = FullWhite(inBits);
    } else if (p.input_range == 1) {
      c.inputBlack = 0;
      c.inputWhite = FullWhite(inBits);
    } else {
      c.inputBlack = LegalLevel(16, inBits);
      c.inputWhite = LegalLevel(235, inBits);
    }
    // The matrix depends on the black level through ChromaScaledFor, so the levels have to be
    // settled before this call.
    getGamutMatrix(c.inputMatrix, p.input_color, true, ChromaScaledFor(c.inputBlack));
  }

  // 3. Linearisation.
  static const wchar_t* const kUnCurves[] = {L"Un-Q-Log2", L"Un-Q-Log3", L"Un-AcesProxy", L"Un-ACEScct",
                                             L"Un-PQ",     L"Un-HLG",    L"Un-G24",       L"Un-R709"};
  // The slot is emptied along with the reference, as its old pointers may lead into the entry that
  // is about to be let go.
  ClearSlot(c.linearisation);
  holder->linearisation.reset();
  // The bounds keep the index within the eight names: gamma 3 selects Un-Q-Log2, 6 selects
  // Un-ACEScct and 10 selects Un-R709. Other gammas leave the linearisation disabled.
  if (p.input_gamma >= 3 && p.input_gamma <= 10) {
    const std::wstring name = kUnCurves[p.input_gamma - 3];
    getLut(name, holder->linearisation);
    // One curve, whatever the entry holds.
    LutRef single = holder->linearisation;
    if (IsCurve(single)) {
      c.linearisation.enable = 1;
      c.linearisation.plane[0] = single->kind() == 3 ? single->plane(0) : single->data();
      c.linearisation.minimum = getLutMin(name);
      c.linearisation.maximum = getLutMax(name);
    }
  }

  // 4. OOTF steps.
  c.reservedSwitch = 0;
  // On by default; step 10 turns it off again when there is no input colour or gamma.
  c.matrixEnable = 1;
  ClearSlot(c.systemGamma);
  ClearSlot(c.inverseOotf);
  holder->systemGamma.reset();
  holder->inverseOotf.reset();
  // HLG input with input_invootf 1 gets two curves, HLG1000 here and InvVader below. For other
  // gammas, value 1 gives InvVader alone.
  if (p.input_gamma == ColorParam::GAMMA_HLG && p.input_invootf == 1) {
    getLut(L"HLG1000", holder->systemGamma);
    PutCurve(c.systemGamma, holder->systemGamma, getLutMin(L"HLG1000"), getLutMax(L"HLG1000"));
  }
  if (p.input_invootf == 2 || p.input_invootf == 1) {
    const std::wstring name = p.input_invootf == 2 ? L"InvPQootf" : L"InvVader";
    getLut(name, holder->inverseOotf);
    if (IsCurve(holder->inverseOotf)) {
      c.inverseOotf.enable = 1;
      c.inverseOotf.plane[0] =
          holder->inverseOotf->kind() == 3 ? holder->inverseOotf->plane(0) : holder->inverseOotf->data();
      c.inverseOotf.minimum = getLutMin(name);
      c.inverseOotf.maximum = getLutMax(name);
    }
  }

  // 5. Exposure-zone view.
  if (p.elzone_enable && (p.input_gamma == ColorParam::GAMMA_LINEAR ||
                          (p.input_gamma == ColorParam::GAMMA_Q_LOG3 && (p.input_color == 2 || p.input_color == 3)))) {
    // Colour 2 needs no input gamut matrix in step 7. It also replaces a colour of 0, which would
    // make step 10 clear the whole view.
    if (p.input_gamma == ColorParam::GAMMA_LINEAR) p.input_color = 2;
    // The view replaces the clip's look: fixed gains, gamut 2 and the zone LUT. CDL, output LUT
    // and HDR are switched off so that no later step alters the zone colours.
    p.ict_gain_enable = true;
    p.ict_gain0 = p.ict_gain1 = p.ict_gain2 = 3.26f;
    p.ict_wb_enable = false;
    p.ict_color = 2;
    p.ict_lut_enable = true;
    p.ict_lut_name = L"__VORZEL__";
    p.ict_lut_data_enable = false;
    p.cdl_enable = false;
    p.oct_lut_enable = false;
    p.hdr_enable = false;
  }

  // 6. Gains.
  Mat3 g = colour_math::Identity3();
  // The holder may come from an earlier set-up, so the flag is reset before the one case below
  // that sets it.
  holder->whiteBalanceInMatrix = false;
  if (p.ict_gain_enable) {
    g[0] = p.ict_gain0;
    g[4] = p.ict_gain1;
    g[8] = p.ict_gain2;
    // Only camera type 7 has its white balance folded into the matrix, and only while gains are
    // enabled. The ratios multiply the user's red and blue gains and leave green alone: a red gain
    // of 2.0 with a ratio of 1.5 gives 3.0. The holder's flag records that the balance is already
    // applied.
    if (p.ict_wb_camtype == 7 && p.ict_wb_enable) {
      float red = 1.0f;
      float blue = 1.0f;
      development->GetWhiteBalanceGain(7, p.ict_kelvin_from, p.ict_tint_from, p.ict_kelvin_to, p.ict_tint_to, &red,
                                       &blue);
      g[0] *= red;
      g[8] *= blue;
      holder->whiteBalanceInMatrix = true;
    }
  }

  // 7. Input gamut: every gamut-encoded input is brought to Q-Gamut3 first.
  Mat3 inputGamut = colour_math::Identity3();
  // The colour temperature for the output matrix lookup. It becomes 0 for gamut-encoded input, and
  // step 9 also uses it to choose between the Q-Log2 and Q-Log3 shapers.
  std::uint32_t k = kelvin;
  const wchar_t* inputName = nullptr;
  // Code 2 keeps a null name, since that input is already in the common gamut and the identity is
  // right for it. Codes 5 and 6 share one gamut and differ only in their curve.
  switch (p.input_color) {
    case 2: break;
    case 3: inputName = L"Q-Gamut3.Cine"; break;
    case 4: inputName = L"ACES"; break;
    case 5:
    case 6: inputName = L"ACESAP1"; break;
    case 7: inputName = L"REC709"; break;
    case 8: inputName = L"REC2020"; break;
    default: break;
  }
  if (p.input_color >= 2 && p.input_color <= 8) {
    if (inputName != nullptr) {
      getMatrix(0, inputName, holder->matrix);
      // The stored matrix leads from Q-Gamut3 to the named gamut, so its inverse leads back. With
      // input colour 6, output colour 6, no gains and a camera type other than 4, step 8
      // multiplies the ACESAP1 matrix by its own inverse, which gives the identity apart from
      // rounding.
      inputGamut = InverseOf(holder->matrix);
    }
    k = 0;
    result = 1;
  }

  // 8. Output gamut and the colour matrix O x G x P.
  const bool tolbra = p.ict_wb_camtype == 4;
  const wchar_t* outputName = L"REC709";
  switch (p.ict_color) {
    case 1: outputName = L"Q-Gamut"; break;
    case 2: outputName = L"Q-Gamut3"; break;
    case 3: outputName = L"Q-Gamut3.Cine"; break;
    case 4: outputName = tolbra ? L"ACES-Tolbra" : L"ACES"; break;
    case 5:
    case 6: outputName = tolbra ? L"ACESAP1-Tolbra" : L"ACESAP1"; break;
    case 8:
    case 9: outputName = L"REC2020"; break;
    case 10: outputName = L"P3DCI"; break;
    case 11: outputName = L"P3D60"; break;
    case 12: outputName = L"P3D65"; break;
    case 13: outputName = L"K20"; break;
    default: break;
  }
  // This reuses holder->matrix, which may still hold the input gamut entry. That is fine because
  // inputGamut is already a separate copy.
  getMatrix(k, outputName, holder->matrix);
  // With column vectors the rightmost factor acts first: input gamut, then gains, then output
  // gamut. The gains therefore work in the common gamut, and changing the order would change the
  // colours. Values are narrowed to float only after both products.
  const Mat3 m = colour_math::Multiply3(colour_math::Multiply3(MatrixOf(holder->matrix), g), inputGamut);
  for (std::size_t i = 0; i < 9; ++i) c.colourMatrix[i] = static_cast<float>(m[i]);

  // 9. Input LUT.
  ClearSlot(c.shaper);
  ClearSlot(c.lut3d);
  ClearSlot(c.lut1d);
  holder->ictLut.reset();
  holder->shaper.reset();
  std::int32_t rangeCode = 0;
  bool full = false;
  if (p.ict_lut_enable) {
    getLut(p.ict_lut_name, holder->ictLut);
    const float lo = getLutMin(p.ict_lut_name);
    const float hi = getLutMax(p.ict_lut_name);
    // Four planes of kLutLength floats, resized only when the size is wrong, so repeated set-ups
    // with the same holder keep the same storage. The lut1d slot points into this vector, so
    // resizing it while the control is in use would leave those pointers dangling.
    const auto editPlanes = [holder]() -> float* {
      if (holder->planes.size() != 4u * tolvane_dev::kLutLength) holder->planes.assign(4u * tolvane_dev::kLutLength, 0.0f);
      return holder->planes.data();
    };
    // Uses planes 1 to 3 and skips plane 0: channel 0 starts at kLutLength and channel 2 at three
    // times kLutLength. GetLutCurve must have filled the planes first.
    const auto putEdit = [&](float low, float high) {
      const float* planes = holder->planes.data();
      c.lut1d.enable = 1;
      for (int ch = 0; ch < 3; ++ch) c.lut1d.plane[ch] = planes + static_cast<std::size_t>(ch + 1) * tolvane_dev::kLutLength;
      c.lut1d.minimum = low;
      c.lut1d.maximum = high;
    };
    if (holder->ictLut && holder->ictLut->kind() == 4) {
      // The shaper has to match the coding in which the table is indexed, which follows from the
      // output colour. Input colours 2 to 8 set k to 0 and so get Q-Log3; Q-Log2 is left for other
      // input with a non-zero temperature.
      const wchar_t* shaper = (p.ict_color == 4 || p.ict_color == 5) ? L"ACESproxy"
                              : p.ict_color == 6                      ? L"ACEScct"
                              : k != 0                                ? L"Q-Log2"
                                                                      : L"Q-Log3";
      getLut(shaper, holder->shaper);
      PutCurve(c.shaper, holder->shaper, getLutMin(shaper), getLutMax(shaper));
      PutTable(c.lut3d, holder->ictLut, lo, hi);
      CRV_LOG2(3, "%s 3DLUT SIZE = %d", kSetup, static_cast<int>(holder->ictLut->length()));
      CRV_LOG2(3, "%s ICT 3D <%s> size (%d)", kSetup, WideToUtf8(p.ict_lut_name).c_str(),
               static_cast<int>(holder->ictLut->length()));
      if (p.ict_lut_data_enable) {
        CRV_LOG2(3, "%s ICT 3D+Edit", kSetup);
        // A 3D table cannot take the curve edit itself, so the edit is drawn over the "_THROUGH_"
        // curve and placed in the 1D slot beside the table, with the range 0 to 1 instead of the
        // table's own.
        development->GetLutCurve(L"_THROUGH_", p.ict_lut_data, editPlanes(), nullptr, nullptr);
        putEdit(0.0f, 1.0f);
      }
      rangeCode = 3;
    } else {
      if (p.ict_lut_data_enable) {
        // For a 1D LUT the edited planes already include the named curve, so they take its place
        // in the slot and keep its range.
        development->GetLutCurve(p.ict_lut_name, p.ict_lut_data, editPlanes(), nullptr, nullptr);
        putEdit(lo, hi);
        CRV_LOG2(3, "%s ICT 1D+edit <%s>", kSetup, WideToUtf8(p.ict_lut_name).c_str());
      } else {
        // A name that is not registered also ends up here, and PutCurve then leaves the slot
        // disabled.
        PutCurve(c.lut1d, holder->ictLut, lo, hi);
        CRV_LOG2(3, "%s ICT 1D <%s>", kSetup, WideToUtf8(p.ict_lut_name).c_str());
      }
      std::int32_t type = 0;
      getLutType(p.ict_lut_name, &type);
      // These three names count as type 1 whatever type is registered. Type 1 gives range code 1,
      // which means full-range output; any other type gives 3, which leaves the choice between
      // legal and full to the mode.
      if (p.ict_lut_name == L"Q-Log2" || p.ict_lut_name == L"Q-Log3" || p.ict_lut_name == L"DozoDor") type = 1;
      rangeCode = type == 1 ? 1 : 3;
    }
    full = rangeCode == 1;
  }

  // 10. No input colour or gamma: no input processing at all.
  if (p.input_color == 0 || p.input_gamma == 0) {
    // Undoes what steps 3 to 9 put in the control. CDL, output LUT and HDR still follow, and an
    // output LUT sets the range code again. Without one, the code stays 0 and 16-bit output gets
    // the fixed linear levels of step 14.
    ClearSlot(c.linearisation);
    ClearSlot(c.systemGamma);
    ClearSlot(c.inverseOotf);
    ClearSlot(c.shaper);
    ClearSlot(c.lut3d);
    ClearSlot(c.lut1d);
    c.reservedSwitch = 0;
    c.matrixEnable = 0;
    holder->whiteBalanceInMatrix = false;
    rangeCode = 0;
    full = false;
  }

  // 11. ASC CDL.
  c.cdl.enable = p.cdl_enable ? 1 : 0;
  c.cdl.unit = 1.0f;
  // The ten CDL numbers are three slopes, three offsets, three powers and the saturation. A power
  // of zero or less is raised to 0.0001, so the exponent stays positive.
  for (int i = 0; i < 3; ++i) {
    c.cdl.slope[i] = p.asc_cdl[i];
    c.cdl.offset[i] = p.asc_cdl[3 + i];
    c.cdl.power[i] = p.asc_cdl[6 + i] <= 0.0f ? 0.0001f : p.asc_cdl[6 + i];
  }
  c.cdl.saturation = p.asc_cdl[9];

  // 12. Output LUT.
  ClearSlot(c.outputLut1d, 0.0f, 1.0f);
  ClearSlot(c.outputLut3d);
  holder->octLut.reset();
  holder->accToCct.reset();
  if (p.oct_lut_enable) {
    const bool found = getLut(p.oct_lut_name, holder->octLut);
    const auto putOutput3D = [&] {
      PutTable(c.outputLut3d, holder->octLut, getLutMin(p.oct_lut_name), getLutMax(p.oct_lut_name));
      CRV_LOG2(3, "%s 3DLUT SIZE = %d", kSetup, static_cast<int>(holder->octLut->length()));
      CRV_LOG2(3, "%s OCT 3D <%s> size (%d)", kSetup, WideToUtf8(p.oct_lut_name).c_str(),
               static_cast<int>(holder->octLut->length()));
    };
    if (found && holder->octLut && holder->octLut->kind() == 4) {
      putOutput3D();
    } else if (found && holder->octLut && holder->octLut->kind() == 3) {
      CRV_LOG2(3, "%s OCT LUT RGB", kSetup);
    } else if (found || (p.ict_color != 5 && p.ict_color != 6)) {
      CRV_LOG2(3, "%s OCT LUT 1D", kSetup);
    } else {
      // Reached only when the name is not registered and the output colour is 5 or 6, the two ACES
      // working codings. Only then is a LUT generated.
      holder->octLut.reset();
      CRV_LOG(3, "%s ACES LUT NOT FOUND <%s>", kSetup, WideToUtf8(p.oct_lut_name).c_str());
      if (t_generatingAces) {
        // Generating a LUT develops through this set-up; a LUT missing inside
        // that development is not generated again.
        CRV_LOG(1, "%s ACES LUT <%s> needed while generating another one", kSetup, WideToUtf8(p.oct_lut_name).c_str());
      } else {
        std::vector<float> table;
        try {
          // A grid of 50 x 50 x 50 nodes with four floats each makes 500,000 floats, about 2 MB.
          // If the memory is not available, the table stays empty and the generation is skipped
          // instead of failing the whole set-up.
          table.assign(50u * 50u * 50u * 4u, 0.0f);
        } catch (const std::bad_alloc&) {
          table.clear();
        }
        std::vector<std::wstring> parts = Split(p.oct_lut_name, L'/');
        // Only names with exactly four parts and a non-empty last one are generated.
        // "ACES/v/Gam/x" leads to the look "ACES/v/LMT/GamutCompress" followed by the output
        // transform "ACES/v/v/x".
        if (!table.empty() && parts.size() == 4 && !parts[3].empty()) {
          if (parts[2] == L"Blu") parts[2] = L"BlueLightArtifactFix";
          else if (parts[2] == L"Gam") parts[2] = L"GamutCompress";
          ColorParam aces;
          // Input and output use the same code 6 at full range and without gains, so that only the
          // look and the output transform shape the table.
          aces.input_color = 6;
          aces.input_gamma = 6;
          aces.input_range = 1;
          aces.input_invootf = 0;
          aces.ict_gain_enable = false;
          aces.ict_color = 6;
          aces.ict_lut_enable = true;
          // A look part equal to the version means no look: nothing takes a
          // look's place, the ACEScct coding alone feeds the output
          // transform (as in a development that finds the output transform
          // registered).
          aces.ict_lut_name =
              parts[2] == parts[1] ? std::wstring(L"ACEScct") : L"ACES/" + parts[1] + L"/LMT/" + parts[2];
          aces.ict_lut_data_enable = false;
          aces.cdl_enable = false;
          aces.oct_lut_enable = true;
          // The plain output transform carries the version in the place of the look. If it is
          // missing too, the nested set-up finds t_generatingAces set and does not start another
          // generation.
          aces.oct_lut_name = L"ACES/" + parts[1] + L"/" + parts[1] + L"/" + parts[3];
          aces.hdr_enable = false;
          corvel::IRawDevelopment::PostLut post;
          post.space = 6;
          post.keep_gain = false;
          post.keep_cdl = false;
          post.keep_output = true;
          post.legal_scale = false;
          post.identity = false;
          post.format = 12;
          // Must agree with the allocation above and the size given to addLut below; a larger grid
          // would be written past the end of the table.
          post.grid_size = 50;
          // A raw pointer into the local vector, which therefore must not be resized or destroyed
          // before the export returns.
          post.table = table.data();

          CRV_LOG(3, "%s ACES LUT generation start", kSetup);
          corvel::RESULT rc = corvel::rc::FAIL;
          // The flag must drop again however the export ends, which is why every exception is
          // caught. Left set, it would keep this thread from ever generating another LUT.
          t_generatingAces = true;
          try {
            rc = ExportForAces(&aces, L"./LUTDump.cube", 2, boost::any(post));
          } catch (...) {
            rc = corvel::rc::EXCEPTION;
          }
          t_generatingAces = false;
          if (rc < 0) {
            // A failed table is never registered: the next set-up tries again.
            CRV_LOG(1, "%s ACES LUT <%s> generation FAILED", kSetup, WideToUtf8(p.oct_lut_name).c_str());
          } else {
            CRV_LOG(3, "%s ACES LUT <%s> generated", kSetup, WideToUtf8(p.oct_lut_name).c_str());
            // Registered under the full requested name, so later set-ups find it and skip the
            // generation.
            addLut(Table::Lut, p.oct_lut_name, table.data(), 50, 4, 0);
            addLutRange(p.oct_lut_name, 0.0f, 1.0f);
            // The entry is fetched back by name so that the slot points into a reference the
            // holder keeps, not into the local table, which ends with this block.
            if (getLut(p.oct_lut_name, holder->octLut) && holder->octLut && holder->octLut->kind() == 4)
              putOutput3D();
            else
              holder->octLut.reset();
          }
        }
        CRV_LOG(3, "%s ACES LUT generation ends", kSetup);
      }
    }
    // The extra curve is needed only for output colour 5 in front of a 3D table, as the ACES
    // tables generated above are made for code 6.
    if (p.ict_color == 5 && c.outputLut3d.enable != 0 && getLut(L"ACEScc2cct", holder->accToCct)) {
      PutCurve(c.outputLut1d, holder->accToCct, getLutMin(L"ACEScc2cct"), getLutMax(L"ACEScc2cct"));
    } else {
      holder->accToCct.reset();
      ClearSlot(c.outputLut1d, 0.0f, 1.0f);
    }
    const bool fullOutput = p.oct_lut_name == L"3.QLog2_709" || p.oct_lut_name == L"HDR/QLog3_PQ_QLog3" ||
                            p.oct_lut_name == L"HDR/QLog3_Tavrin_709";
    // An output LUT overrides the range found for the input LUT. Only the three names above mean
    // full range.
    rangeCode = fullOutput ? 1 : 3;
    full = fullOutput;
  }

  // 13. HDR transforms.
  ClearSlot(c.hdrInput);
  ClearSlot(c.hdrYInverse);
  ClearSlot(c.hdrOutput);
  holder->hdrIn.reset();
  holder->hdrYInv.reset();
  holder->hdrOut.reset();
  if (p.hdr_enable) {
    // The three HDR curves are looked up independently: a missing one leaves its own slot disabled
    // and does not affect the others.
    if (getLut(p.hdr_in_name, holder->hdrIn))
      PutCurve(c.hdrInput, holder->hdrIn, getLutMin(p.hdr_in_name), getLutMax(p.hdr_in_name));
    else
      holder->hdrIn.reset();
    if (getLut(p.hdr_yinv_name, holder->hdrYInv))
      PutCurve(c.hdrYInverse, holder->hdrYInv, getLutMin(p.hdr_yinv_name), getLutMax(p.hdr_yinv_name));
    else
      holder->hdrYInv.reset();
    if (getLut(p.hdr_out_name, holder->hdrOut))
      PutCurve(c.hdrOutput, holder->hdrOut, getLutMin(p.hdr_out_name), getLutMax(p.hdr_out_name));
    else
      holder->hdrOut.reset();
  }

  // 14. Output levels.
  if (rangeCode == 0 && outputBits == 16) {
    // Without an input or output LUT, 16-bit output uses the same fixed levels as linear input,
    // and outputMatrix is left as the caller set it.
    c.outputBlack = 512;
    c.outputWhite = 6023;
  } else {
    // The clamp keeps the shifts in LegalLevel and FullWhite valid. At 10 bits the result is 0 to
    // 1023 for modes 1 and 4 or a full-range LUT, and 64 to 940 otherwise.
    const std::int32_t bits = outputBits < 8 ? 8 : outputBits > 16 ? 16 : outputBits;
    if (mode == 1 || mode == 4 || full) {
      c.outputBlack = 0;
      c.outputWhite = FullWhite(bits);
    } else {
      c.outputBlack = LegalLevel(16, bits);
      c.outputWhite = LegalLevel(235, bits);
    }
    getGamutMatrix(c.outputMatrix, p.ict_color, false, ChromaScaledFor(c.outputBlack));
  }
  return result;
}

// Sets only the output levels and output matrix, by rules of its own that differ from step 14.
// With an input LUT the result tells full range (true) from legal range (false); without one it is
// true for either set of levels. False also stands for null arguments, so it does not by itself
// mean an error.
bool CLutManager::getColorConvParam(RawDevControlColorConv* control, const ColorParam* colour, std::int32_t bits,
                                    std::int32_t mode) {
  if (control == nullptr || colour == nullptr) return false;
  const ColorParam& p = *colour;
  RawDevControlColorConv& c = *control;
  const std::int32_t b = bits < 8 ? 8 : bits > 16 ? 16 : bits;
  // With no input gamma there is no colour conversion, so the picture is still in the input colour
  // and the output matrix has to follow that.
  std::int32_t colourCode = p.input_gamma != 0 ? p.ict_color : p.input_color;

  if (!p.ict_lut_enable) {
    // Without an input LUT only modes 2 and 5 get legal levels and a matrix. The others get the
    // fixed linear levels, and outputMatrix stays untouched.
    if (mode == 2 || mode == 5) {
      c.outputBlack = LegalLevel(16, b);
      c.outputWhite = LegalLevel(235, b);
      getGamutMatrix(c.outputMatrix, colourCode, false, ChromaScaledFor(c.outputBlack));
    } else {
      c.outputBlack = 512;
      c.outputWhite = 6023;
    }
    return true;
  }

  bool full = false;
  // The 3.QLog2_709 name may appear anywhere in the LUT name here, whereas step 12 compares whole
  // names.
  if (p.ict_lut_name == L"Q-Log2" || p.ict_lut_name == L"Q-Log3" ||
      p.ict_lut_name.find(L"3.QLog2_709") != std::wstring::npos) {
    full = true;
  } else {
    std::int32_t type = 0;
    getLutType(p.ict_lut_name, &type);
    full = type == 1;
  }
  if (p.oct_lut_enable) {
    // An output LUT replaces the verdict on the input LUT. ACES LUTs for Rec.2020 also change the
    // colour code to 8, since their picture no longer has the primaries of ict_color.
    full = p.oct_lut_name.find(L"3.QLog2_709") != std::wstring::npos;
    if (p.oct_lut_name.find(L"ACES") != std::wstring::npos && p.oct_lut_name.find(L"Rec.2020") != std::wstring::npos)
      colourCode = 8;
  } else {
    full = full && p.input_gamma != 0;
  }
  // HDR has the last word: an input LUT of Q-Log3 with an HDR output of PQ is not full range, so
  // modes other than 1 and 4 get legal levels.
  if (p.hdr_enable) full = p.hdr_out_name == L"Q-Log3";

  if (mode != 1 && mode != 4 && !full) {
    c.outputBlack = LegalLevel(16, b);
    c.outputWhite = LegalLevel(235, b);
    getGamutMatrix(c.outputMatrix, colourCode, false, ChromaScaledFor(c.outputBlack));
    return false;
  }
  c.outputBlack = 0;
  c.outputWhite = FullWhite(b);
  getGamutMatrix(c.outputMatrix, colourCode, false, ChromaScaledFor(c.outputBlack));
  return true;
}

// Picks the levels by the output curve: column 0 is the default, 1 is Q-Log3, 2 is PQ and 3 is
// HLG. For PQ, intensity 1 gives a line level of 0.56 and mask 1 gives 0.17. A null colour selects
// column 0, a null marker counts as intensity 0 and mask 0, and either output pointer may be null.
void CLutManager::getMarkerLevel(const ColorParam* colour, const MarkerLevelSelect* marker, float* lineLevel,
                                 float* maskLevel) const {
  static constexpr float kHigh[4] = {0.91f, 0.63f, 0.56f, 0.71f};
  static constexpr float kNormal[4] = {0.68f, 0.56f, 0.48f, 0.59f};
  static constexpr float kMask[4] = {0.32f, 0.16f, 0.17f, 0.25f};
  std::size_t i = 0;
  if (colour != nullptr) {
    // While HDR is enabled, the output LUT name is not looked at, even if the HDR output name
    // matches none of the three.
    if (colour->hdr_enable) {
      if (colour->hdr_out_name == L"Q-Log3") i = 1;
      else if (colour->hdr_out_name == L"PQ") i = 2;
      else if (colour->hdr_out_name == L"HLG") i = 3;
    } else if (colour->oct_lut_enable && colour->oct_lut_name.rfind(L"ACES/", 0) == 0 &&
               colour->oct_lut_name.find(L"ST2084") != std::wstring::npos) {
      i = 2;
    }
  }
  const std::uint32_t intensity = marker != nullptr ? marker->intensity : 0;
  const std::uint32_t mask = marker != nullptr ? marker->mask : 0;
  if (lineLevel != nullptr) *lineLevel = intensity == 1 ? kHigh[i] : kNormal[i];
  // Mask 0 gives 0.0, mask 1 the level from the table, and any other value 1.0.
  if (maskLevel != nullptr) *maskLevel = mask == 1 ? kMask[i] : mask == 0 ? 0.0f : 1.0f;
}
