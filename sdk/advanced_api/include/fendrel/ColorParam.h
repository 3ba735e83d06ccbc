// The complete colour setting of one clip or playlist item, in the form the
// engine consumes: input colour space and gamma, range and inverse OOTF,
// input gains, white-balance conversion, LED-wall correction, sharpness, the
// input LUT (by name or as an edited curve), ASC CDL, output LUT and HDR
// transforms.
//
// One fixed record shared by Quillmar and Fendrel: members are never
// reordered (the static_asserts below hold the layout of this build).
// Records cross into the engine only as a pointer for the length of one call;
// the engine copies what it keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

struct ColorParam {
  // Colour codes of input_color and ict_color.
  enum : std::int32_t {
    COLOR_NONE = 0,
    COLOR_Q_GAMUT = 1,
    COLOR_Q_GAMUT3 = 2,
    COLOR_Q_GAMUT3CINE = 3,
    COLOR_ACES = 4,
    COLOR_ACES1 = 5,
    COLOR_ACESCCT = 6,  // ACES primaries 1 with the ACEScct curve (ict_color only)
    COLOR_REC709 = 7,
    COLOR_REC2020 = 8,
    COLOR_REC2020_NG = 9,
    COLOR_P3DCI = 10,
    COLOR_P3D60 = 11,
    COLOR_P3D65 = 12,
    COLOR_K20 = 13,
  };
  // Gamma codes of input_gamma.
  enum : std::int32_t {
    GAMMA_NONE = 0,
    GAMMA_LINEAR = 1,
    GAMMA_Q_LOG1 = 2,
    GAMMA_Q_LOG2 = 3,
    GAMMA_Q_LOG3 = 4,
    GAMMA_ACESPROXY = 5,
    GAMMA_ACESCCT = 6,
    GAMMA_PQ = 7,
    GAMMA_HLG = 8,
    GAMMA_G24 = 9,
    GAMMA_REC709 = 10,
    GAMMA_LINEAR_FULL = 11,
  };

  std::int32_t input_color = 1;
  std::int32_t input_gamma = 1;
  std::int32_t input_range = 1;    // 1 full, 2 legal; 0: as the picture is recorded
  std::int32_t input_invootf = 0;  // 0 none, 1 Q-Log3 (live) OOTF, 2 PQ OOTF
  bool ict_gain_enable = false;
  float ict_gain0 = 1.0f;  // red
  float ict_gain1 = 1.0f;  // green
  float ict_gain2 = 1.0f;  // blue
  bool ict_wb_enable = false;
  std::int32_t ict_wb_camtype = 0;
  std::int32_t ict_kelvin_from = 0;
  std::int32_t ict_kelvin_to = 0;
  std::int32_t ict_tint_from = 0;  // tenths of the displayed tint
  std::int32_t ict_tint_to = 0;
  bool ict_vp_enable = false;
  std::int32_t ict_vp_kelvin = 0;
  float ict_vp_blend = 0.0f;
  std::int32_t ict_vp_meta_kelvin = 0;
  float ict_vp_meta_blend = 0.0f;
  std::int32_t ict_sharpness = 0;
  std::int32_t ict_color = 1;
  bool ict_lut_enable = false;
  std::wstring ict_lut_name = L"DEFAULT";
  bool ict_lut_data_enable = false;
  // Edited tone curve: four rows of 256 on a 0..255 scale (master, red,
  // green, blue); the identity holds value i at index i of each row.
  float ict_lut_data[1024] = {};
  bool cdl_enable = false;
  // Slope R G B, offset R G B, power R G B, saturation.
  float asc_cdl[10] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  bool oct_lut_enable = true;
  std::wstring oct_lut_name = L"DEFAULT";
  bool hdr_enable = false;
  std::wstring hdr_in_name = L"DEFAULT";
  std::wstring hdr_yinv_name = L"DEFAULT";
  std::wstring hdr_out_name = L"DEFAULT";
  bool elzone_enable = false;  // exposure-zone view
  bool force_apply = false;    // apply even when IsEqual finds no change

  // True when both settings give the same picture: values of a disabled
  // section do not count; force_apply is never compared. Floats of the gains,
  // the curve and the CDL compare bit for bit.
  bool IsEqual(const ColorParam& o) const {
    const auto same = [](const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; };
    if (input_color != o.input_color || input_gamma != o.input_gamma || input_range != o.input_range ||
        input_invootf != o.input_invootf || ict_color != o.ict_color)
      return false;
    if (ict_gain_enable != o.ict_gain_enable) return false;
    if (ict_gain_enable && (!same(&ict_gain0, &o.ict_gain0, sizeof(float)) ||
                            !same(&ict_gain1, &o.ict_gain1, sizeof(float)) ||
                            !same(&ict_gain2, &o.ict_gain2, sizeof(float))))
      return false;
    if (ict_wb_enable != o.ict_wb_enable) return false;
    if (ict_wb_enable && (ict_wb_camtype != o.ict_wb_camtype || ict_kelvin_from != o.ict_kelvin_from ||
                          ict_kelvin_to != o.ict_kelvin_to || ict_tint_from != o.ict_tint_from ||
                          ict_tint_to != o.ict_tint_to))
      return false;
    if (ict_vp_enable != o.ict_vp_enable) return false;
    if (ict_vp_enable && (ict_vp_kelvin != o.ict_vp_kelvin || ict_vp_blend != o.ict_vp_blend ||
                          ict_vp_meta_kelvin != o.ict_vp_meta_kelvin || ict_vp_meta_blend != o.ict_vp_meta_blend))
      return false;
    if (ict_sharpness != o.ict_sharpness) return false;
    if (ict_lut_enable != o.ict_lut_enable) return false;
    if (ict_lut_enable && ict_lut_name != o.ict_lut_name) return false;
    if (ict_lut_data_enable != o.ict_lut_data_enable) return false;
    if (ict_lut_data_enable && !same(ict_lut_data, o.ict_lut_data, sizeof ict_lut_data)) return false;
    if (cdl_enable != o.cdl_enable) return false;
    if (cdl_enable && !same(asc_cdl, o.asc_cdl, sizeof asc_cdl)) return false;
    if (oct_lut_enable != o.oct_lut_enable) return false;
    if (oct_lut_enable && oct_lut_name != o.oct_lut_name) return false;
    if (hdr_enable != o.hdr_enable) return false;
    if (hdr_enable &&
        (hdr_in_name != o.hdr_in_name || hdr_yinv_name != o.hdr_yinv_name || hdr_out_name != o.hdr_out_name))
      return false;
    return elzone_enable == o.elzone_enable;
  }
};

static_assert(std::is_standard_layout_v<ColorParam>);
static_assert(offsetof(ColorParam, input_color) == 0);
static_assert(offsetof(ColorParam, input_gamma) == 4);
static_assert(offsetof(ColorParam, input_range) == 8);
static_assert(offsetof(ColorParam, input_invootf) == 12);
static_assert(offsetof(ColorParam, ict_gain_enable) == 16);
static_assert(offsetof(ColorParam, ict_gain0) == 20);
static_assert(offsetof(ColorParam, ict_gain2) == 28);
static_assert(offsetof(ColorParam, ict_wb_enable) == 32);
static_assert(offsetof(ColorParam, ict_wb_camtype) == 36);
static_assert(offsetof(ColorParam, ict_kelvin_from) == 40);
static_assert(offsetof(ColorParam, ict_tint_to) == 52);
static_assert(offsetof(ColorParam, ict_vp_enable) == 56);
static_assert(offsetof(ColorParam, ict_vp_kelvin) == 60);
static_assert(offsetof(ColorParam, ict_vp_meta_blend) == 72);
static_assert(offsetof(ColorParam, ict_sharpness) == 76);
static_assert(offsetof(ColorParam, ict_color) == 80);
static_assert(offsetof(ColorParam, ict_lut_enable) == 84);
static_assert(offsetof(ColorParam, ict_lut_name) == 88);
static_assert(offsetof(ColorParam, ict_lut_data_enable) == 120);
static_assert(offsetof(ColorParam, ict_lut_data) == 124);
static_assert(offsetof(ColorParam, cdl_enable) == 4220);
static_assert(offsetof(ColorParam, asc_cdl) == 4224);
static_assert(offsetof(ColorParam, oct_lut_enable) == 4264);
static_assert(offsetof(ColorParam, oct_lut_name) == 4272);
static_assert(offsetof(ColorParam, hdr_enable) == 4304);
static_assert(offsetof(ColorParam, hdr_in_name) == 4312);
static_assert(offsetof(ColorParam, hdr_yinv_name) == 4344);
static_assert(offsetof(ColorParam, hdr_out_name) == 4376);
static_assert(offsetof(ColorParam, elzone_enable) == 4408);
static_assert(offsetof(ColorParam, force_apply) == 4409);
static_assert(sizeof(ColorParam) == 4416);
