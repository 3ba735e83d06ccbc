/*
 * Builds a clip's starting colour setting in two layers and works out frame timing from an edit
 * rate. GetDefaultColorParam writes fixed defaults, reads one metadata block, and lets
 * ApplyClipInfoColor overwrite the fields for which that block has a readable item. Items are
 * looked up by name as text and pass through a parser that logs bad input and returns nothing, so
 * one bad item doesn't stop the others. FrameTimingOfEditRate stands apart from this path. No
 * state is kept between calls.
 */
#include "host/DefaultColorParam.h"

#include <fendrel/Log.h>
#include "nrt/NrtMeta.h"
#include "nrt/NrtReader.h"
#include "platform/os/Text.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace corvel {

namespace {

constexpr double kMicroseconds = 1000000.0;
constexpr std::int32_t kDefaultPeriodUs = 41666;
constexpr std::int32_t kShortestPeriodUs = 4000;

// Returns a pointer into the group's own map, or null when the item is absent. It is good only
// while the group lives and the entry stays in it.
const std::wstring* FindItem(const ACQUISITION_GROUPS::mapped_type& group, const wchar_t* item) {
  const auto it = group.find(item);
  return it == group.end() ? nullptr : &it->second;
}

void LogNotNumber(const wchar_t* item, const std::wstring& text) {
  CRV_LOG2(3, "<CClip::GetDefaultColorParam> <%s is not a number: %s>",
           platform::os::WideToUtf8(item).c_str(), platform::os::WideToUtf8(text).c_str());
}

std::optional<std::int32_t> ParseInteger(const wchar_t* item, std::wstring_view text) {
  // ParseSignedDecimal reports bad text by throwing. Any exception becomes an empty result here,
  // so callers test the optional and leave their field alone.
  try {
    return nrt_detail::ParseSignedDecimal(text);
  } catch (...) {
    LogNotNumber(item, std::wstring(text));
    return std::nullopt;
  }
}

// A colour temperature: a decimal integer, optionally followed by one "K".
std::optional<std::int32_t> ParseKelvin(const wchar_t* item, const std::wstring& text) {
  std::wstring_view digits(text);
  // Just one suffix letter is dropped: "5600K" parses as 5600, while "5600KK" still hands "5600K"
  // to the integer parser. The empty test is needed because back() on an empty view is undefined.
  if (!digits.empty() && (digits.back() == L'K' || digits.back() == L'k')) digits.remove_suffix(1);
  return ParseInteger(item, digits);
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// A plain decimal number: [+-]digits[.digits] with an optional exponent
// e[+-]digits; at least one digit before the exponent.
std::optional<double> ParseDecimalNumber(const wchar_t* item, const std::wstring& text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == L'+' || text[i] == L'-')) ++i;
  std::size_t mantissaDigits = 0;
  while (i < n && IsDigit(text[i])) ++i, ++mantissaDigits;
  if (i < n && text[i] == L'.') {
    ++i;
    while (i < n && IsDigit(text[i])) ++i, ++mantissaDigits;
  }
  // Digits on both sides of the point share one count, so "5." and ".5" pass while "." and "+"
  // fail.
  bool ok = mantissaDigits > 0;
  if (ok && i < n && (text[i] == L'e' || text[i] == L'E')) {
    ++i;
    if (i < n && (text[i] == L'+' || text[i] == L'-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < n && IsDigit(text[i])) ++i, ++exponentDigits;
    ok = exponentDigits > 0;
  }
  // i == n means the scan used up the text; anything left over, as in "12.5 ", makes it not a
  // number.
  if (ok && i == n) {
    const double value = std::wcstod(text.c_str(), nullptr);
    // A well-formed number can still be too large: "1e999" comes back as infinity and is refused
    // here.
    if (std::isfinite(value)) return value;
  }
  LogNotNumber(item, text);
  return std::nullopt;
}

void ApplyCameraUnit(const ACQUISITION_GROUPS::mapped_type& group, ColorParam& colour) {
  // Zero stands for an item that is absent, unreadable or really 0. Each of these leaves the gains
  // as they were and keeps ISO from being a zero divisor.
  std::int32_t iso = 0;
  std::int32_t ei = 0;
  if (const std::wstring* text = FindItem(group, L"ISOSensitivity")) {
    if (const auto v = ParseInteger(L"ISOSensitivity", *text)) {
      iso = *v;
      CRV_LOG2(3, "NRT:ISO = %d", iso);
    }
  }
  if (const std::wstring* text = FindItem(group, L"ExposureIndexOfPhotoMeter")) {
    if (const auto v = ParseInteger(L"ExposureIndexOfPhotoMeter", *text)) {
      ei = *v;
      CRV_LOG2(3, "NRT:EI = %d", ei);
    }
  }
  if (const std::wstring* text = FindItem(group, L"WhiteBalance")) {
    if (const auto kelvin = ParseKelvin(L"WhiteBalance", *text)) {
      // From and to get the same temperature, as the defaults do. ict_wb_enable is not touched
      // here.
      colour.ict_kelvin_from = colour.ict_kelvin_to = *kelvin;
      CRV_LOG2(3, "NRT:KELVIN = %d", *kelvin);
    }
  }
  if (const std::wstring* text = FindItem(group, L"TintCorrection")) {
    if (const auto tint = ParseInteger(L"TintCorrection", *text)) {
      // A third of the camera's value, truncated toward zero.
      colour.ict_tint_from = colour.ict_tint_to = *tint / 3;
      CRV_LOG2(3, "NRT:TINT = %d", colour.ict_tint_from);
    }
  }
  // Runs after both items are read, since the gain needs the pair. EI 1600 with ISO 800 gives 2.0
  // on all three gains.
  if (iso != 0 && ei != 0) {
    const float gain = static_cast<float>(ei) / static_cast<float>(iso);
    colour.ict_gain_enable = true;
    colour.ict_gain0 = colour.ict_gain1 = colour.ict_gain2 = gain;
  }
}

void ApplyLedWall(const ACQUISITION_GROUPS::mapped_type& group, ColorParam& colour) {
  if (const std::wstring* text = FindItem(group, L"LEDWallColorTemperature")) {
    if (const auto kelvin = ParseKelvin(L"LEDWallColorTemperature", *text)) {
      colour.ict_vp_kelvin = colour.ict_vp_meta_kelvin = *kelvin;
      CRV_LOG2(3, "NRT:VP KELVIN = %d", *kelvin);
    }
  }
  if (const std::wstring* text = FindItem(group, L"LightBlendRatioWithLEDWall")) {
    if (const auto ratio = ParseDecimalNumber(L"LightBlendRatioWithLEDWall", *text)) {
      // The item is a percentage: "75" is stored as 0.75.
      const float blend = static_cast<float>(*ratio / 100.0);
      colour.ict_vp_blend = colour.ict_vp_meta_blend = blend;
      CRV_LOG2(3, "NRT:blend = %f", static_cast<double>(blend));
    }
  }
}

}  // namespace

ClipFrameTiming FrameTimingOfEditRate(std::int32_t numerator, std::int32_t denominator) {
  ClipFrameTiming timing;
  double fps = 0.0;
  if (denominator == 0) {
    // Integer division, so this branch truncates instead of rounding: 29970 with denominator 0
    // gives 29.
    fps = numerator < 1000 ? numerator : numerator / 1000;
  } else {
    // Adding 0.5 and truncating rounds a positive rate: 30000/1001 is 29.97, becomes 30.47 and
    // ends as 30.
    fps = std::trunc(static_cast<double>(numerator) / denominator + 0.5);
  }
  // The rate is a 16-bit value: clamp instead of letting it wrap.
  timing.framesPerSecond = static_cast<std::int32_t>(std::fmin(std::fmax(fps, 0.0), 65535.0));

  timing.framePeriodUs = kDefaultPeriodUs;
  if (numerator != 0) {
    // The product is formed in double because a denominator above 2147 times a million would not
    // fit 32 bits. For 30000/1001 the period is 33366.67, stored as 33366.
    const double period = static_cast<double>(denominator) * kMicroseconds / numerator;
    // The range test comes before the cast and also catches zero and negative periods. 250 fps
    // gives exactly 4000 and is kept; 300 fps gives 3333 and falls back to the default, as does 1
    // fps, whose 1000000 is just outside.
    if (period < kMicroseconds && period >= kShortestPeriodUs) timing.framePeriodUs = static_cast<std::int32_t>(period);
  }
  return timing;
}

void WriteDefaultColorParam(ColorParam& colour) {
  colour.input_color = 2;
  colour.input_gamma = 1;
  colour.input_range = 0;  // no range chosen: the clip's recorded range decides
  colour.input_invootf = 0;
  colour.ict_color = 3;
  colour.ict_gain_enable = false;
  colour.ict_gain0 = colour.ict_gain1 = colour.ict_gain2 = 1.0f;
  colour.ict_wb_enable = false;
  colour.ict_wb_camtype = 4;
  colour.ict_kelvin_from = colour.ict_kelvin_to = 3200;
  colour.ict_tint_from = colour.ict_tint_to = 0;
  colour.ict_vp_enable = false;
  colour.ict_vp_kelvin = colour.ict_vp_meta_kelvin = 6500;
  colour.ict_vp_blend = colour.ict_vp_meta_blend = 1.0f;
  colour.ict_sharpness = 0;
  colour.ict_lut_enable = true;
  colour.ict_lut_name = L"TGamut3Cine/R709(800%)";
  colour.ict_lut_data_enable = false;
  colour.cdl_enable = false;
  // Read as three slopes, three offsets, three powers and a saturation, these values leave the
  // picture unchanged. asc_cdl must have room for all ten.
  const float cdl[10] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  std::copy(std::begin(cdl), std::end(cdl), colour.asc_cdl);
  colour.oct_lut_enable = false;
  colour.hdr_enable = false;
  colour.elzone_enable = false;
  colour.force_apply = false;
}

void ApplyClipInfoColor(const CLIP_INFO& info, ColorParam& colour) {
  // The groups are consulted only when the block has an acquisition record. A missing group is no
  // error; its fields keep what the caller put there.
  if (info.acquisitionRecordPresent) {
    const auto& groups = info.acquisitionGroups;
    if (const auto camera = groups.find(L"CameraUnitMetadataSet"); camera != groups.end())
      ApplyCameraUnit(camera->second, colour);
    if (const auto k90 = groups.find(L"TavrinK90CameraMetadataSet"); k90 != groups.end())
      ApplyLedWall(k90->second, colour);
  }
  const ColorCorrection& cc = info.ascCdl;
  CRV_LOG2(3, "CDL Slope  %f %f %f", static_cast<double>(cc.slope[0]), static_cast<double>(cc.slope[1]),
           static_cast<double>(cc.slope[2]));
  CRV_LOG2(3, "CDL Offset %f %f %f", static_cast<double>(cc.offset[0]), static_cast<double>(cc.offset[1]),
           static_cast<double>(cc.offset[2]));
  CRV_LOG2(3, "CDL Gamma  %f %f %f", static_cast<double>(cc.power[0]), static_cast<double>(cc.power[1]),
           static_cast<double>(cc.power[2]));
  CRV_LOG2(3, "CDL Satulation %f", static_cast<double>(cc.saturation));
}

RESULT GetDefaultColorParam(CNrtMeta* model, std::int32_t which, ColorParam& colour) {
  CRV_LOG2(3, "CClip:GetDefaultColorParam");
  // Comes before the first return, and before ApplyClipInfoColor, which fills in only what it
  // finds and relies on the rest being set.
  WriteDefaultColorParam(colour);
  if (model == nullptr) return rc::FAIL;
  try {
    CLIP_INFO info;
    if (model->GetNrtData(which, &info) != rc::OK) return rc::FAIL;
    ApplyClipInfoColor(info, colour);
    return rc::OK;
  } catch (...) {
    // Allocation failure while copying the record: the defaults stay.
    return rc::FAIL;
  }
}

}  // namespace corvel
