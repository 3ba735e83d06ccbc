// Format names and essence checks over a table of master-metadata records.
#include "grvn/DriverMetadata.h"
#include "mxf/EssenceFormatName.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using Meta = GRVNDefaultMetadata;

// In each row exactly one of name and failure is set, and NameOrFailure uses the null one to tell
// which outcome is expected. A row with both null would lead to a comparison with a null pointer.
struct NameCase {
  const char* label;
  std::function<void(Meta&)> setup;
  bool noVariableIndex;
  const wchar_t* name;    // expected name, or null
  const char* failure;    // expected condition text, or null
};

// Rates in bits per second for a bytes-per-frame value at a rate.
constexpr std::uint32_t Rate(std::uint32_t bytesPerFrame, std::uint32_t fps) { return bytesPerFrame * fps * 8; }

// The height is the stored one, which for interlaced MPEG-2, AVC and ProRes pictures is that of a
// single field: 540 with progressive false appears as 1080 in the name. The RAW name does not
// double it, as raw_k70_nc shows: 4032 stays 4032 although progressive is false.
void Picture(Meta& m, std::uint32_t family, std::uint32_t w, std::uint32_t h, bool progressive = true) {
  m.setEssenceFormat(family);
  m.setDisplaySize({w, h});
  m.setProgressive(progressive);
}

// Sets every field that the AVC rows depend on. Whether a name gets a class number such as AVC100
// depends on size, rate, bit rate, profile and constraint together, so a row that changes one of
// them can fall back to the plain AVC prefix. In avc_class_mismatch the frame size is that of
// class 100, but profile 110 does not go with that class.
void Avc(Meta& m, std::uint32_t w, std::uint32_t h, bool progressive, std::uint16_t profileLevel,
         std::uint8_t constraint, MXFRational rate, std::uint32_t bitRate) {
  Picture(m, 6, w, h, progressive);
  // The profile sits in the high byte and the level in the low byte: 122 << 8 | 41 is 31273 and
  // reads as H422 and L41. A level that ends in 0 loses that digit in the name, so 40 gives L4 and
  // 50 gives L5.
  m.setProfileAndLevel(profileLevel);
  m.setProfileConstraint(constraint);
  m.setEditRate(rate);
  // Intra rows pass a frame size turned into a rate: 462848 bytes at 30 frames per second is
  // 462848 * 30 * 8 = 111083520. A rate of 0 is no failure for AVC, it only leaves out the class
  // number.
  m.setBitRate(bitRate);
}

// Builds a Vesp record with a fixed edit rate of 24000/1001. A row that needs another edit rate
// must set it after this call, as vesp_rate_0 and vesp_rate_0_den do, or it would be overwritten
// here.
void Vesp(Meta& m, std::uint32_t w, std::uint32_t h, std::uint32_t bitRate, GRVNSubsampling s, bool rgb, bool xyz,
          std::uint32_t depth) {
  // Family 3 is shared with MPEG-2 HD, so the family alone does not select the Vesp names.
  Picture(m, 3, w, h);
  GRVNGOPDescription gop;
  // This flag separates Vesp from MPEG-2 HD. Without it the record would be judged by the MPEG-2
  // bit rates and by a profile that is not set here.
  gop.mpeg4StudioProfile = true;
  m.setGOPDescription(gop);
  m.setEditRate({24000, 1001});
  // The tier follows from bytes per frame and picture size together. Rate(937500, 24) is
  // 180000000, which means Lite at 1920x1080 but SQ at 1280x720. The frame size is multiplied by
  // the nominal 24 and not by 23.976, so the edit rate has to count as 24 to get back to 937500.
  m.setBitRate(bitRate);
  m.setSubsampling(s);
  m.setRGBPictureEssence(rgb);
  m.setXYZPictureEssence(xyz);
  // Depth shows in the name only for 4:4:4, and the unmarked depth differs between the two colour
  // kinds: RGB adds 12 for 12 bits and nothing for 10, while XYZ adds 10 for 10 bits and nothing
  // for 12.
  m.setComponentDepth(depth);
}

// Only the low byte of the essence format picks the family: 0x101 is named like 1, and 0x20B fails
// as family 11. For camera RAW the hex digits of profile and level count one by one: in 0x312 the
// 3 gives K90, the 1 gives HQ and the 2 gives HFR. For compressed RAW the high byte gives the tier
// (5 ST, 6 LT, 7 XT) and the low byte the camera (1 K70, 4 GVX7100), and 0x704 is refused because
// that camera has no XT row.
const NameCase kCases[] = {
    // D-10 and DV.
    {"d10_30", [](Meta& m) { m.setEssenceFormat(0x101); m.setBitRate(30000000); }, false, L"DTQ30", nullptr},
    {"d10_40", [](Meta& m) { m.setEssenceFormat(1); m.setBitRate(40000000); }, false, L"DTQ40", nullptr},
    {"d10_50", [](Meta& m) { m.setEssenceFormat(1); m.setBitRate(50000000); }, false, L"DTQ50", nullptr},
    {"d10_bad", [](Meta& m) { m.setEssenceFormat(1); m.setBitRate(25000000); }, false, nullptr, "valid D-10 bitRate"},
    {"dv_411", [](Meta& m) { m.setEssenceFormat(2); m.setBitRate(25000000); m.setSubsampling({4, 1}); }, false,
     L"DV25DATA_411", nullptr},
    {"dv_420", [](Meta& m) { m.setEssenceFormat(2); m.setBitRate(25000000); m.setSubsampling({2, 2}); }, false,
     L"DV25DATA_420", nullptr},
    {"dv_422", [](Meta& m) { m.setEssenceFormat(2); m.setBitRate(25000000); m.setSubsampling({2, 1}); }, false,
     nullptr, "valid DV subsampling"},
    {"dv_rate", [](Meta& m) { m.setEssenceFormat(2); m.setBitRate(50000000); }, false, nullptr, "valid DV bitRate"},
    // MPEG-2 HD: every bit rate text and profile, interlaced height doubled.
    {"mpeg2_875", [](Meta& m) { Picture(m, 3, 1440, 540, false); m.setBitRate(8750000); m.setProfileAndLevel(0x46); },
     false, L"MPEG2HD8.75_1440_1080_MP@H-14", nullptr},
    {"mpeg2_125", [](Meta& m) { Picture(m, 3, 1280, 720); m.setBitRate(12500000); m.setProfileAndLevel(0x44); },
     false, L"MPEG2HD12.5CBR_1280_720_MP@HL", nullptr},
    {"mpeg2_175", [](Meta& m) { Picture(m, 3, 1440, 1080); m.setBitRate(17500000); m.setProfileAndLevel(0x44); },
     false, L"MPEG2HD17.5_1440_1080_MP@HL", nullptr},
    {"mpeg2_183", [](Meta& m) { Picture(m, 3, 1440, 1080); m.setBitRate(18300000); m.setProfileAndLevel(0x44); },
     false, L"MPEG2HD18.3CBR_1440_1080_MP@HL", nullptr},
    {"mpeg2_25", [](Meta& m) { Picture(m, 3, 1440, 1080); m.setBitRate(25000000); m.setProfileAndLevel(0x46); },
     false, L"MPEG2HD25CBR_1440_1080_MP@H-14", nullptr},
    {"mpeg2_35", [](Meta& m) { Picture(m, 3, 1920, 1080); m.setBitRate(35000000); m.setProfileAndLevel(0x44); },
     false, L"MPEG2HD35_1920_1080_MP@HL", nullptr},
    {"mpeg2_50", [](Meta& m) { Picture(m, 3, 1920, 1080); m.setBitRate(50000000); m.setProfileAndLevel(0x82); },
     false, L"MPEG2HD50CBR_1920_1080_422P@HL", nullptr},
    {"mpeg2_rate", [](Meta& m) { Picture(m, 3, 1920, 1080); m.setBitRate(40000000); m.setProfileAndLevel(0x82); },
     false, nullptr, "supported MPEG HD bitRate"},
    {"mpeg2_profile", [](Meta& m) { Picture(m, 3, 1920, 1080); m.setBitRate(50000000); m.setProfileAndLevel(0x48); },
     false, nullptr, "supported profileAndLevel"},
    // Vesp tiers, chroma texts and their failures.
    {"vesp_lite", [](Meta& m) { Vesp(m, 1920, 1080, Rate(937500, 24), {2, 1}, false, false, 10); }, false,
     L"MPEG4Vesp_Lite_1920_1080_422", nullptr},
    {"vesp_sq", [](Meta& m) { Vesp(m, 2048, 1080, Rate(1875000, 24), {2, 1}, false, false, 10); }, false,
     L"MPEG4Vesp_SQ_2048_1080_422", nullptr},
    {"vesp_hq_rgb12", [](Meta& m) { Vesp(m, 1920, 1080, Rate(3750000, 24), {1, 1}, true, false, 12); }, false,
     L"MPEG4Vesp_HQ_1920_1080_444RGB12", nullptr},
    {"vesp_rgb10", [](Meta& m) { Vesp(m, 1920, 1080, Rate(3750000, 24), {1, 1}, true, false, 10); }, false,
     L"MPEG4Vesp_HQ_1920_1080_444RGB", nullptr},
    {"vesp_xyz12", [](Meta& m) { Vesp(m, 1920, 1080, Rate(3750000, 24), {1, 1}, false, true, 12); }, false,
     L"MPEG4Vesp_HQ_1920_1080_444XYZ", nullptr},
    {"vesp_xyz10", [](Meta& m) { Vesp(m, 1920, 1080, Rate(3750000, 24), {1, 1}, false, true, 10); }, false,
     L"MPEG4Vesp_HQ_1920_1080_444XYZ10", nullptr},
    {"vesp_720_lite", [](Meta& m) { Vesp(m, 1280, 720, Rate(468750, 24), {2, 1}, false, false, 10); }, false,
     L"MPEG4Vesp_Lite_1280_720_422", nullptr},
    {"vesp_720_sq", [](Meta& m) { Vesp(m, 1280, 720, Rate(937500, 24), {2, 1}, false, false, 10); }, false,
     L"MPEG4Vesp_SQ_1280_720_422", nullptr},
    {"vesp_720_hq", [](Meta& m) { Vesp(m, 1280, 720, Rate(3750000, 24), {2, 1}, false, false, 10); }, false,
     nullptr, "supported MPEG-4 Vesp bitRate/editRate"},
    {"vesp_1080_rate", [](Meta& m) { Vesp(m, 1920, 1080, Rate(1000000, 24), {2, 1}, false, false, 10); }, false,
     nullptr, "supported MPEG-4 Vesp bitRate/editRate"},
    {"vesp_size", [](Meta& m) { Vesp(m, 3840, 2160, Rate(1875000, 24), {2, 1}, false, false, 10); }, false,
     nullptr, "supported MPEG-4 Vesp displaySize"},
    {"vesp_no_rate", [](Meta& m) { Vesp(m, 1920, 1080, 0, {2, 1}, false, false, 10); }, false, nullptr,
     "valid bit rate for picture size"},
    {"vesp_chroma", [](Meta& m) { Vesp(m, 1920, 1080, Rate(1875000, 24), {2, 2}, false, false, 10); }, false,
     nullptr, "valid subsampling/chroma"},
    {"vesp_422_rgb", [](Meta& m) { Vesp(m, 1920, 1080, Rate(1875000, 24), {2, 1}, true, false, 10); }, false,
     nullptr, "valid subsampling/chroma"},
    // A zero edit-rate denominator or rate is an unknown rate, never divided by.
    {"vesp_rate_0_den",
     [](Meta& m) { Vesp(m, 1920, 1080, Rate(1875000, 24), {2, 1}, false, false, 10); m.setEditRate({24, 0}); },
     false, nullptr, "valid bit rate for picture size"},
    {"vesp_rate_0",
     [](Meta& m) { Vesp(m, 1920, 1080, Rate(1875000, 24), {2, 1}, false, false, 10); m.setEditRate({0, 1}); },
     false, nullptr, "valid bit rate for picture size"},
    {"proxy", [](Meta& m) { m.setEssenceFormat(4); }, false, L"TL-SubStream", nullptr},
    // Camera RAW.
    {"raw_k90_sq", [](Meta& m) { Picture(m, 5, 4096, 2160); m.setProfileAndLevel(0x000); }, false,
     L"K90RAWSQ_4096_2160", nullptr},
    {"raw_k90_hfr_hq", [](Meta& m) { Picture(m, 5, 4096, 2160); m.setProfileAndLevel(0x312); }, false,
     L"K90RAWHFRHQ_4096_2160", nullptr},
    {"raw_k90_lite", [](Meta& m) { Picture(m, 5, 2048, 1080); m.setProfileAndLevel(0x330); }, false,
     L"K90RAWLite_2048_1080", nullptr},
    {"raw_k70_nc", [](Meta& m) { Picture(m, 5, 6048, 4032, false); m.setProfileAndLevel(0x440); }, false,
     L"K70RAWNC_6048_4032", nullptr},
    {"raw_k70_sq20", [](Meta& m) { Picture(m, 5, 4096, 2160); m.setProfileAndLevel(0x420); }, false,
     L"K70RAWSQ_4096_2160", nullptr},
    {"raw_camera", [](Meta& m) { Picture(m, 5, 4096, 2160); m.setProfileAndLevel(0x500); }, false, nullptr,
     "valid TavrinRawProfileAndLevel"},
    {"raw_tier", [](Meta& m) { Picture(m, 5, 4096, 2160); m.setProfileAndLevel(0x350); }, false, nullptr,
     "valid TavrinRawProfileAndLevel"},
    // Compressed RAW.
    {"vqrl_st_4k", [](Meta& m) { Picture(m, 10, 4096, 3024); m.setProfileAndLevel(0x501); }, false,
     L"K70_V-QRL_ST_4K_4:3_2x", nullptr},
    {"vqrl_lt_6k", [](Meta& m) { Picture(m, 10, 6048, 4032); m.setProfileAndLevel(0x601); }, false,
     L"K70_V-QRL_LT_6K_3:2", nullptr},
    {"vqrl_xt", [](Meta& m) { Picture(m, 10, 4096, 2160); m.setProfileAndLevel(0x701); }, false,
     L"K70_V-QRL_XT_4096_2160", nullptr},
    {"vqrl_level", [](Meta& m) { Picture(m, 10, 4096, 3024); m.setProfileAndLevel(0x502); }, false, nullptr,
     "valid V-QRLProfileAndLevel"},
    {"vqrl_profile", [](Meta& m) { Picture(m, 10, 4096, 3024); m.setProfileAndLevel(0x801); }, false, nullptr,
     "valid V-QRLProfileAndLevel"},
    {"gvx_st", [](Meta& m) { Picture(m, 10, 4096, 2160); m.setProfileAndLevel(0x504); }, false,
     L"GVX7100_ST_4096_2160", nullptr},
    {"gvx_lt", [](Meta& m) { Picture(m, 10, 6048, 4032); m.setProfileAndLevel(0x604); }, false,
     L"GVX7100_LT_6K_3:2", nullptr},
    {"gvx_bad", [](Meta& m) { Picture(m, 10, 4096, 2160); m.setProfileAndLevel(0x704); }, false, nullptr,
     "valid 7100ProfileAndLevel"},
    // ProRes.
    {"prores_proxy", [](Meta& m) { Picture(m, 8, 1920, 1080); m.setProfileAndLevel(1); }, false,
     L"ProRes422_Proxy_1920_1080", nullptr},
    {"prores_lt", [](Meta& m) { Picture(m, 8, 1920, 1080); m.setProfileAndLevel(2); }, false,
     L"ProRes422_LT_1920_1080", nullptr},
    {"prores_422_interlaced", [](Meta& m) { Picture(m, 8, 1920, 540, false); m.setProfileAndLevel(3); }, false,
     L"ProRes422_1920_1080", nullptr},
    {"prores_hq", [](Meta& m) { Picture(m, 8, 3840, 2160); m.setProfileAndLevel(4); }, false,
     L"ProRes422_HQ_3840_2160", nullptr},
    {"prores_4444", [](Meta& m) { Picture(m, 8, 4096, 2160); m.setProfileAndLevel(5); }, false,
     L"ProRes4444_4096_2160", nullptr},
    {"prores_xq", [](Meta& m) { Picture(m, 8, 4096, 2160); m.setProfileAndLevel(6); }, false,
     L"ProRes4444_XQ_4096_2160", nullptr},
    {"prores_bad", [](Meta& m) { Picture(m, 8, 4096, 2160); m.setProfileAndLevel(7); }, false, nullptr,
     "recognised profile and level"},
    // AVC: intra classes, 4K class 480, long GOP, CBG, profiles and levels.
    {"avc100_interlaced",
     [](Meta& m) { Avc(m, 1920, 540, false, 122 << 8 | 41, 0x10, {30000, 1001}, Rate(462848, 30)); }, false,
     L"AVC100_1920_1080_H422IP@L41", nullptr},
    {"avc200_25p",
     [](Meta& m) { Avc(m, 1920, 1080, true, 122 << 8 | 40, 0x10, {25, 1}, Rate(1134592, 25)); }, false,
     L"AVC200_1920_1080_H422IP@L4", nullptr},
    {"avc50_1440",
     [](Meta& m) { Avc(m, 1440, 1080, true, 110 << 8 | 40, 0x10, {24000, 1001}, Rate(223232, 24)); }, false,
     L"AVC50_1440_1080_H10IP@L4", nullptr},
    {"avc50_720p",
     [](Meta& m) { Avc(m, 960, 720, true, 110 << 8 | 32, 0x10, {50, 1}, Rate(135168, 50)); }, false,
     L"AVC50_960_720_H10IP@L32", nullptr},
    {"avc100_720p_cbg",
     [](Meta& m) { Avc(m, 1280, 720, true, 122 << 8 | 50, 0x10, {60000, 1001}, Rate(230912, 60)); }, true,
     L"AVC100CBG_1280_720_H422IP@L5", nullptr},
    {"avc_class_mismatch",
     [](Meta& m) { Avc(m, 1920, 1080, true, 110 << 8 | 41, 0x10, {25, 1}, Rate(559104, 25)); }, false,
     L"AVC_1920_1080_H10IP@L41", nullptr},
    {"avc480_4k",
     [](Meta& m) { Avc(m, 3840, 2160, true, 122 << 8 | 51, 0x10, {24000, 1001}, 1999872u * 24u * 8u); }, false,
     L"AVC480_3840_2160_H422IP@L51", nullptr},
    {"avc_4k_no_rate", [](Meta& m) { Avc(m, 3840, 2160, true, 122 << 8 | 51, 0x10, {24000, 1001}, 0); }, false,
     L"AVC_3840_2160_H422IP@L51", nullptr},
    {"avc_4k_rate_0_den",
     [](Meta& m) { Avc(m, 3840, 2160, true, 122 << 8 | 51, 0x10, {24000, 0}, 1999872u * 24u * 8u); }, false,
     L"AVC_3840_2160_H422IP@L51", nullptr},
    {"avc_intra_rate_0_den",
     [](Meta& m) { Avc(m, 1920, 1080, true, 122 << 8 | 41, 0x10, {25, 0}, Rate(559104, 25)); }, false,
     L"AVC_1920_1080_H422IP@L41", nullptr},
    {"avc_main_long_gop",
     [](Meta& m) { Avc(m, 1920, 1080, true, 77 << 8 | 40, 0x00, {25, 1}, Rate(559104, 25)); }, false,
     L"AVC_1920_1080_MP@L4", nullptr},
    {"avc_high_720", [](Meta& m) { Avc(m, 1280, 720, true, 100 << 8 | 31, 0x00, {50, 1}, 0); }, false,
     L"AVC_1280_720_HP@L31", nullptr},
    {"avc_profile", [](Meta& m) { Avc(m, 1920, 1080, true, 244 << 8 | 51, 0x10, {25, 1}, 0); }, false, nullptr,
     "valid AVC profile"},
    // Families without a name.
    {"family_0", [](Meta& m) { m.setEssenceFormat(0x100); }, false, nullptr, "valid essence format"},
    {"family_7", [](Meta& m) { m.setEssenceFormat(7); }, false, nullptr, "valid essence format"},
    {"family_9", [](Meta& m) { m.setEssenceFormat(9); }, false, nullptr, "valid essence format"},
    {"family_11", [](Meta& m) { m.setEssenceFormat(0x20B); }, false, nullptr, "valid essence format"},
};

class EssenceFormatName : public ::testing::TestWithParam<NameCase> {};

TEST_P(EssenceFormatName, NameOrFailure) {
  const NameCase& c = GetParam();
  // A new record for each row, so fields that a setup leaves alone keep their defaults and nothing
  // carries over from the row before.
  auto meta = std::make_shared<Meta>();
  // Runs outside the try block, so a failure thrown by a setter cannot pass for the failure that
  // the row expects.
  c.setup(*meta);
  // A recognisable old value, needed to tell an untouched output from one that was cleared before
  // the failure.
  std::wstring name = L"previous";
  try {
    const std::wstring& out = GetEssenceFormatName(name, meta, c.noVariableIndex);
    // Has to be a fatal check: when a failure was expected, c.name is null and the comparison
    // below must not be reached.
    ASSERT_EQ(c.failure, nullptr) << "expected failure " << c.failure;
    EXPECT_EQ(out, c.name);
    // The returned reference must be the caller's own string and not another object with the same
    // text.
    EXPECT_EQ(&out, &name);
  } catch (const util::assertion_failure& e) {
    // Fatal for the same reason as above: c.failure is null in rows that expect a name, and the
    // next line compares against it.
    ASSERT_NE(c.failure, nullptr) << "unexpected failure " << e.condition();
    // The condition text is compared word for word, so rewording a check in the tested code means
    // changing its rows here too.
    EXPECT_EQ(e.condition(), c.failure);
    EXPECT_EQ(name, L"previous");  // a failed call leaves the output alone
  }
}

// The label becomes part of the test name, so labels must be unique and may hold only letters,
// digits and underscores; GoogleTest refuses other names.
INSTANTIATE_TEST_SUITE_P(Table, EssenceFormatName, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(EssenceFormatNameEdges, EmptyMetadataIsNoFormat) {
  std::wstring name;
  try {
    // A null record gives the same failure as an unknown family, so callers need no separate null
    // check to get a defined outcome.
    GetEssenceFormatName(name, nullptr, false);
    FAIL() << "no failure";
  } catch (const util::assertion_failure& e) {
    EXPECT_EQ(e.condition(), "valid essence format");
  }
}

TEST(EssenceFormatNameEdges, IntegerFrameRateAndIntraClass) {
  // The rate is rounded to the nearest integer, not cut off: 30000/1001 is about 29.97 and
  // 24000/1001 about 23.98, which truncation would turn into 29 and 23.
  EXPECT_EQ(GetIntegerFrameRate({30000, 1001}), 30);
  EXPECT_EQ(GetIntegerFrameRate({24000, 1001}), 24);
  EXPECT_EQ(GetIntegerFrameRate({25, 1}), 25);
  // 0 stands for an unknown rate. A zero denominator, a zero rate and a negative rate all give it,
  // so a caller must test for 0 before dividing by the result.
  EXPECT_EQ(GetIntegerFrameRate({25, 0}), 0);
  EXPECT_EQ(GetIntegerFrameRate({0, 1}), 0);
  EXPECT_EQ(GetIntegerFrameRate({-25, 1}), 0);
  // No overflow at the ends of the 32-bit range.
  EXPECT_EQ(GetIntegerFrameRate({2147483647, 2147483647}), 1);
  // The largest numerator comes back unchanged. Adding half the denominator in order to round must
  // therefore not exceed the 32-bit range, which in the case above would mean 2147483647 +
  // 1073741823.
  EXPECT_EQ(GetIntegerFrameRate({2147483647, 1}), 2147483647);

  // The family-B column only counts at 25 and 50 frames per second.
  EXPECT_EQ(GetAvcIntraClass({50, 1}, Rate(279040, 50), {1280, 720}, true), 100u);
  // The same 279040 bytes per frame match no class at 60, where class 100 has 230912 bytes, as the
  // row avc100_720p_cbg shows. The result 0 means no class.
  EXPECT_EQ(GetAvcIntraClass({60, 1}, Rate(279040, 60), {1280, 720}, true), 0u);
  // 60000/1001 counts as 60, so 471040 * 60 * 8 = 226099200 leads back to exactly 471040 bytes per
  // frame.
  EXPECT_EQ(GetAvcIntraClass({60000, 1001}, Rate(471040, 60), {1280, 720}, true), 200u);
  EXPECT_EQ(GetAvcIntraClass({25, 0}, Rate(559104, 25), {1920, 1080}, true), 0u);
  // Height 540 with progressive false is one field of a 1080 picture, so the 1920x1080 sizes
  // apply.
  EXPECT_EQ(GetAvcIntraClass({25, 1}, Rate(559104, 25), {1920, 540}, false), 100u);
  // An unknown bit rate gives no class instead of a failure, which is why avc_4k_no_rate still
  // gets a name.
  EXPECT_EQ(GetAvcIntraClass({25, 1}, 0, {1920, 1080}, true), 0u);
}

}  // namespace
