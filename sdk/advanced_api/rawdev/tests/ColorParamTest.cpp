// The colour-setting record shared by the GUI and the engine.
#include <fendrel/ColorParam.h>

#include <gtest/gtest.h>

#include <functional>

TEST(ColorParamRecord, DefaultsAreTheEnginesOwn) {
  const ColorParam p;
  EXPECT_EQ(p.input_color, 1);
  EXPECT_EQ(p.input_gamma, 1);
  EXPECT_EQ(p.input_range, 1);
  EXPECT_TRUE(p.oct_lut_enable);
  EXPECT_EQ(p.oct_lut_name, L"DEFAULT");
  EXPECT_EQ(p.ict_lut_name, L"DEFAULT");
  EXPECT_EQ(p.hdr_in_name, L"DEFAULT");
  EXPECT_EQ(p.hdr_yinv_name, L"DEFAULT");
  EXPECT_EQ(p.hdr_out_name, L"DEFAULT");
  // The ten CDL values run slope 0-2, offset 3-5, power 6-8, saturation 9. Slope 1, offset 0 and
  // saturation 1 make the default a neutral grade.
  EXPECT_EQ(p.asc_cdl[0], 1.0f);
  EXPECT_EQ(p.asc_cdl[3], 0.0f);
  EXPECT_EQ(p.asc_cdl[9], 1.0f);
  EXPECT_FALSE(p.elzone_enable);
}

TEST(ColorParamRecord, EqualityIgnoresDisabledSections) {
  struct Case {
    const char* what;
    // Usually switches a section on, so that the edit made by the other function falls inside a
    // section that counts.
    std::function<void(ColorParam&)> both;   // applied to both records
    std::function<void(ColorParam&)> other;  // applied to the second only
    bool equal;
  };
  // Most sections come as a pair: the same edit with the section off, expected equal, and on,
  // expected unequal. The two signed-zero rows differ on purpose. -0.0f == 0.0f holds for floats,
  // so the gain row, expected unequal, needs a comparison of the stored bits, while the LED wall
  // row needs a comparison by value.
  const std::vector<Case> cases = {
      {"white balance off", [](ColorParam&) {}, [](ColorParam& p) { p.ict_kelvin_to = 3200; }, true},
      {"white balance on", [](ColorParam& p) { p.ict_wb_enable = true; }, [](ColorParam& p) { p.ict_kelvin_to = 3200; },
       false},
      {"force_apply is not compared", [](ColorParam&) {}, [](ColorParam& p) { p.force_apply = true; }, true},
      {"exposure zone is", [](ColorParam&) {}, [](ColorParam& p) { p.elzone_enable = true; }, false},
      {"gain -0.0 against 0.0", [](ColorParam& p) { p.ict_gain_enable = true; p.ict_gain1 = 0.0f; },
       [](ColorParam& p) { p.ict_gain1 = -0.0f; }, false},
      {"gains off", [](ColorParam&) {}, [](ColorParam& p) { p.ict_gain1 = 7.0f; }, true},
      {"LED wall blend compared as floats", [](ColorParam& p) { p.ict_vp_enable = true; p.ict_vp_blend = 0.0f; },
       [](ColorParam& p) { p.ict_vp_blend = -0.0f; }, true},
      {"sharpness always counts", [](ColorParam&) {}, [](ColorParam& p) { p.ict_sharpness = 2; }, false},
      {"curve off", [](ColorParam&) {}, [](ColorParam& p) { p.ict_lut_data[500] = 1.0f; }, true},
      {"curve on", [](ColorParam& p) { p.ict_lut_data_enable = true; },
       [](ColorParam& p) { p.ict_lut_data[500] = 1.0f; }, false},
      {"CDL off", [](ColorParam&) {}, [](ColorParam& p) { p.asc_cdl[9] = 0.5f; }, true},
      {"output LUT name", [](ColorParam&) {}, [](ColorParam& p) { p.oct_lut_name = L"709(800)"; }, false},
      {"HDR names while HDR is off", [](ColorParam&) {}, [](ColorParam& p) { p.hdr_out_name = L"PQ"; }, true},
      {"HDR names while HDR is on", [](ColorParam& p) { p.hdr_enable = true; },
       [](ColorParam& p) { p.hdr_out_name = L"PQ"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ColorParam a;
    c.both(a);
    // Copied after the shared edit, so the two records differ by nothing but the second edit.
    ColorParam b = a;
    c.other(b);
    EXPECT_EQ(a.IsEqual(b), c.equal);
    // Asked in both directions, because a comparison that read the enable flag of one side alone
    // could answer differently when swapped.
    EXPECT_EQ(b.IsEqual(a), c.equal);
  }
}
