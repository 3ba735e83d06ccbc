// Frame timing from edit rates and the default colour setting made from a
// clip's metadata.
#include "host/DefaultColorParam.h"

#include "TestSupport.h"
#include "nrt/NrtMeta.h"
#include "nrt/XMLParser.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace corvel;

namespace {

// Rounding differs between the two results. 30000/1001 is 29.97 and gives a rate of 30, to the
// nearest whole number, while its period of 33366.67 microseconds is cut to 33366. Where no usable
// period comes out, 41666 is expected, one 24th of a second, and the rate is still reported on its
// own terms, as 1000/1 shows.
TEST(FrameTiming, EditRatesGiveRateAndPeriod) {
  struct Case {
    std::int32_t n, d;
    std::int32_t fps, period;
  };
  const Case cases[] = {
      {24000, 1001, 24, 41708},
      {30000, 1001, 30, 33366},
      {60000, 1001, 60, 16683},
      {50, 1, 50, 20000},
      {25, 1, 25, 40000},
      {1000, 1, 1000, 41666},   // 1000 us is below the shortest period
      {250, 1, 250, 4000},      // exactly the shortest period
      {1, 1, 1, 41666},         // one second per frame is not below a second
      {0, 0, 0, 41666},
      {25000, 0, 25, 41666},    // d = 0: thousandths
      {999, 0, 999, 41666},     // d = 0 below 1000: the value itself
      {-25, 1, 0, 41666},       // negative rates neither wrap nor make a period
      {25, -1, 0, 41666},
      {INT_MAX, 1, 65535, 41666},  // held as a 16-bit value: clamped
      {1, INT_MIN, 0, 41666},
  };
  for (const Case& c : cases) {
    const ClipFrameTiming t = FrameTimingOfEditRate(c.n, c.d);
    EXPECT_EQ(t.framesPerSecond, c.fps) << c.n << "/" << c.d;
    EXPECT_EQ(t.framePeriodUs, c.period) << c.n << "/" << c.d;
  }
}

// Checks with EXPECT rather than ASSERT, so one run reports every field that is off. The curve
// data, the output LUT name and the HDR names are left out on purpose, because writing the
// defaults must not touch them. A new field with a default needs a line here and a differing value
// in Scrambled().
void ExpectDefaults(const ColorParam& p) {
  EXPECT_EQ(p.input_color, 2);
  EXPECT_EQ(p.input_gamma, 1);
  EXPECT_EQ(p.input_range, 0);  // the clip's recorded range
  EXPECT_EQ(p.input_invootf, 0);
  EXPECT_EQ(p.ict_color, 3);
  EXPECT_FALSE(p.ict_gain_enable);
  EXPECT_EQ(p.ict_gain0, 1.0f);
  EXPECT_EQ(p.ict_gain1, 1.0f);
  EXPECT_EQ(p.ict_gain2, 1.0f);
  EXPECT_FALSE(p.ict_wb_enable);
  EXPECT_EQ(p.ict_wb_camtype, 4);
  EXPECT_EQ(p.ict_kelvin_from, 3200);
  EXPECT_EQ(p.ict_kelvin_to, 3200);
  EXPECT_EQ(p.ict_tint_from, 0);
  EXPECT_EQ(p.ict_tint_to, 0);
  EXPECT_FALSE(p.ict_vp_enable);
  EXPECT_EQ(p.ict_vp_kelvin, 6500);
  EXPECT_EQ(p.ict_vp_meta_kelvin, 6500);
  EXPECT_EQ(p.ict_vp_blend, 1.0f);
  EXPECT_EQ(p.ict_vp_meta_blend, 1.0f);
  EXPECT_EQ(p.ict_sharpness, 0);
  EXPECT_TRUE(p.ict_lut_enable);
  EXPECT_EQ(p.ict_lut_name, L"TGamut3Cine/R709(800%)");
  EXPECT_FALSE(p.ict_lut_data_enable);
  EXPECT_FALSE(p.cdl_enable);
  // Read as ASC CDL slope, offset, power and saturation, these ten numbers are the neutral grade
  // that leaves the picture unchanged.
  const float cdl[10] = {1, 1, 1, 0, 0, 0, 1, 1, 1, 1};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p.asc_cdl[i], cdl[i]) << i;
  EXPECT_FALSE(p.oct_lut_enable);
  EXPECT_FALSE(p.hdr_enable);
  EXPECT_FALSE(p.elzone_enable);
  EXPECT_FALSE(p.force_apply);
}

// A record whose every written field differs from the defaults.
ColorParam Scrambled() {
  // Starting from wrong values is what gives the checks their force: a field that
  // WriteDefaultColorParam forgets keeps its 9, 7.0 or flipped switch and fails in ExpectDefaults.
  // A freshly built record could hide the omission.
  ColorParam p;
  p.input_color = p.input_gamma = p.input_range = p.input_invootf = p.ict_color = 9;
  p.ict_gain_enable = p.ict_wb_enable = p.ict_vp_enable = p.ict_lut_data_enable = true;
  p.ict_gain0 = p.ict_gain1 = p.ict_gain2 = 7.0f;
  p.ict_wb_camtype = p.ict_kelvin_from = p.ict_kelvin_to = p.ict_tint_from = p.ict_tint_to = 9;
  p.ict_vp_kelvin = p.ict_vp_meta_kelvin = p.ict_sharpness = 9;
  p.ict_vp_blend = p.ict_vp_meta_blend = 7.0f;
  // The only switch checked whose default is on, so it is cleared here while the others are set.
  p.ict_lut_enable = false;
  p.ict_lut_name = L"other";
  p.cdl_enable = p.oct_lut_enable = p.hdr_enable = p.elzone_enable = p.force_apply = true;
  for (float& v : p.asc_cdl) v = 7.0f;
  return p;
}

TEST(DefaultColorParam, DefaultsOverwriteEveryWrittenFieldAndKeepTheRest) {
  ColorParam p = Scrambled();
  // Scrambled() does not set these fields, since they belong to the caller. Each gets a
  // recognisable value here so that a stray reset shows up after the call.
  p.ict_lut_data[0] = 5.0f;
  p.ict_lut_data[1023] = 6.0f;
  p.oct_lut_name = L"out";
  p.hdr_in_name = L"in";
  p.hdr_yinv_name = L"yinv";
  p.hdr_out_name = L"hout";
  WriteDefaultColorParam(p);
  ExpectDefaults(p);
  // The caller's curve, output LUT name and HDR names stay.
  EXPECT_EQ(p.ict_lut_data[0], 5.0f);
  EXPECT_EQ(p.ict_lut_data[1023], 6.0f);
  EXPECT_EQ(p.oct_lut_name, L"out");
  EXPECT_EQ(p.hdr_in_name, L"in");
  EXPECT_EQ(p.hdr_yinv_name, L"yinv");
  EXPECT_EQ(p.hdr_out_name, L"hout");
}

using Items = std::map<std::wstring, std::wstring>;

// An empty item map leaves its group out altogether, so a case with no camera items tests a
// missing group and not an empty one. Both flags are set here; a test that needs one off clears it
// afterwards.
CLIP_INFO InfoWith(const Items& camera, const Items& k90 = {}) {
  CLIP_INFO info;
  info.bValid = true;
  info.acquisitionRecordPresent = true;
  if (!camera.empty()) info.acquisitionGroups[L"CameraUnitMetadataSet"] = camera;
  if (!k90.empty()) info.acquisitionGroups[L"TavrinK90CameraMetadataSet"] = k90;
  return info;
}

// The member defaults repeat the colour defaults, so a case names only what its items change.
// Cases fill it by position: {3200, 0, true, 2.0f} is kelvin, tint, switch, gain. Reordering the
// members would silently change what the cases expect.
struct Expected {
  std::int32_t kelvin = 3200;
  std::int32_t tint = 0;
  bool gainEnable = false;
  float gain = 1.0f;
  std::int32_t vpKelvin = 6500;
  float blend = 1.0f;
};

TEST(DefaultColorParam, CameraItemsOverTheDefaults) {
  struct Case {
    const char* label;
    Items camera;
    // The LED wall items count only in this group; the last case puts the same items under the
    // camera group and expects the defaults. The blend ratio is a percentage stored as a fraction:
    // 50 gives 0.5, and 2.5e1 is 25 and gives 0.25.
    Items k90;
    Expected want;
  };
  // The tints fit a third cut toward zero: -10 gives -3, 11 gives 3 and -2 gives 0. The gain is
  // exposure index over ISO, 1600 / 800 = 2.0 and 500 / 1000 = 0.5, and needs both items with an
  // ISO other than 0; otherwise the gains and their switch stay as they were.
  const Case cases[] = {
      {"5600K, tint -10, ISO 800, EI 800",
       {{L"WhiteBalance", L"5600K"}, {L"TintCorrection", L"-10"}, {L"ISOSensitivity", L"800"},
        {L"ExposureIndexOfPhotoMeter", L"800"}},
       {},
       {5600, -3, true, 1.0f}},
      {"lower-case k, positive tint truncates toward zero",
       {{L"WhiteBalance", L"4300k"}, {L"TintCorrection", L"11"}},
       {},
       {4300, 3}},
      {"tint -2 is 0", {{L"TintCorrection", L"-2"}}, {}, {3200, 0}},
      {"white balance without unit", {{L"WhiteBalance", L"6000"}}, {}, {6000}},
      {"EI without ISO keeps the gains", {{L"ExposureIndexOfPhotoMeter", L"1600"}}, {}, {}},
      {"ISO without EI keeps the gains", {{L"ISOSensitivity", L"800"}}, {}, {}},
      {"ISO 800, EI 1600", {{L"ISOSensitivity", L"800"}, {L"ExposureIndexOfPhotoMeter", L"1600"}}, {},
       {3200, 0, true, 2.0f}},
      {"ISO 0 with EI", {{L"ISOSensitivity", L"0"}, {L"ExposureIndexOfPhotoMeter", L"1600"}}, {}, {}},
      {"ISO 1000, EI 500", {{L"ISOSensitivity", L"1000"}, {L"ExposureIndexOfPhotoMeter", L"500"}}, {},
       {3200, 0, true, 0.5f}},
      {"LED wall", {}, {{L"LEDWallColorTemperature", L"5600K"}, {L"LightBlendRatioWithLEDWall", L"50"}},
       {3200, 0, false, 1.0f, 5600, 0.5f}},
      {"LED wall fractional blend and exponent", {},
       {{L"LEDWallColorTemperature", L"3200"}, {L"LightBlendRatioWithLEDWall", L"2.5e1"}},
       {3200, 0, false, 1.0f, 3200, 0.25f}},
      {"LED wall items in the camera group are not read",
       {{L"LEDWallColorTemperature", L"5600K"}, {L"LightBlendRatioWithLEDWall", L"50"}}, {}, {}},
  };
  for (const Case& c : cases) {
    ColorParam p;
    // The defaults must be in place first, because ApplyClipInfoColor changes only the fields its
    // items cover. A new record per case keeps one case's values out of the next.
    WriteDefaultColorParam(p);
    ApplyClipInfoColor(InfoWith(c.camera, c.k90), p);
    // One white balance fills both ends of the conversion, and tint does the same, so from and to
    // stay equal.
    EXPECT_EQ(p.ict_kelvin_from, c.want.kelvin) << c.label;
    EXPECT_EQ(p.ict_kelvin_to, c.want.kelvin) << c.label;
    EXPECT_EQ(p.ict_tint_from, c.want.tint) << c.label;
    EXPECT_EQ(p.ict_tint_to, c.want.tint) << c.label;
    // The switch follows the presence of usable items, not the size of the gain: ISO 800 with
    // index 800 turns it on at a gain of 1.0.
    EXPECT_EQ(p.ict_gain_enable, c.want.gainEnable) << c.label;
    EXPECT_EQ(p.ict_gain0, c.want.gain) << c.label;
    EXPECT_EQ(p.ict_gain1, c.want.gain) << c.label;
    EXPECT_EQ(p.ict_gain2, c.want.gain) << c.label;
    EXPECT_EQ(p.ict_vp_kelvin, c.want.vpKelvin) << c.label;
    EXPECT_EQ(p.ict_vp_meta_kelvin, c.want.vpKelvin) << c.label;
    EXPECT_EQ(p.ict_vp_blend, c.want.blend) << c.label;
    EXPECT_EQ(p.ict_vp_meta_blend, c.want.blend) << c.label;
    // Nothing of the metadata switches a section on or copies the CDL.
    EXPECT_FALSE(p.ict_wb_enable) << c.label;
    EXPECT_FALSE(p.ict_vp_enable) << c.label;
    EXPECT_FALSE(p.cdl_enable) << c.label;
  }
}

TEST(DefaultColorParam, ValuesThatAreNotNumbersKeepTheirDefaults) {
  const wchar_t* const bad[] = {L"", L"K", L"abc", L"5600KK", L"56 00", L" 5600", L"5600 ", L"12.5", L"0x10",
                                L"+", L"-", L"99999999999", L"5600\u0660", L"\u0665600"};
  for (const wchar_t* text : bad) {
    ColorParam p;
    WriteDefaultColorParam(p);
    // Every numeric item carries the bad text next to good items of the
    // other kinds, which must still be applied.
    ApplyClipInfoColor(InfoWith({{L"WhiteBalance", text}, {L"TintCorrection", text}, {L"ISOSensitivity", L"800"},
                                 {L"ExposureIndexOfPhotoMeter", text}},
                                {{L"LEDWallColorTemperature", text}, {L"LightBlendRatioWithLEDWall", L"40"}}),
                       p);
    // Narrows each wide character to one byte, which is enough for a failure message: U+0665
    // followed by 600 prints as e600.
    const std::string label(text, text + std::wcslen(text));
    EXPECT_EQ(p.ict_kelvin_from, 3200) << label;
    EXPECT_EQ(p.ict_tint_from, 0) << label;
    // The ISO of 800 is good here, so the unreadable exposure index alone must keep the gains off.
    EXPECT_FALSE(p.ict_gain_enable) << label;
    EXPECT_EQ(p.ict_vp_kelvin, 6500) << label;
    EXPECT_EQ(p.ict_vp_blend, 0.4f) << label;
  }

  // The blend may have a fraction and an exponent, but the text must be used up to its end. The
  // strtod family would accept inf, nan and 0x32, skip the leading blank, and stop at 50 in 50% or
  // 50e, so these texts catch a reader that relies on it alone. 1e999 is well formed but overflows
  // a double.
  const wchar_t* const badBlend[] = {L"", L"50e", L"50E", L"50+", L"50-", L"5e+", L".", L"e5", L"inf", L"nan",
                                     L"1e999", L"0x32", L"50%", L" 50"};
  for (const wchar_t* text : badBlend) {
    ColorParam p;
    WriteDefaultColorParam(p);
    ApplyClipInfoColor(InfoWith({}, {{L"LightBlendRatioWithLEDWall", text}}), p);
    const std::string label(text, text + std::wcslen(text));
    EXPECT_EQ(p.ict_vp_blend, 1.0f) << label;
    EXPECT_EQ(p.ict_vp_meta_blend, 1.0f) << label;
  }
}

TEST(DefaultColorParam, WithoutAnAcquisitionRecordNothingChanges) {
  CLIP_INFO info = InfoWith({{L"WhiteBalance", L"5600K"}});
  // The white balance group is still filled and bValid is still true, so this flag alone must stop
  // the 5600 from reaching the record.
  info.acquisitionRecordPresent = false;
  ColorParam p;
  WriteDefaultColorParam(p);
  ApplyClipInfoColor(info, p);
  ExpectDefaults(p);
}

// --- through a clip's metadata model -------------------------------------------------------------

class DefaultColorParamModel : public ::testing::Test {
 protected:
  void SetUp() override {
    // Remembers whether this fixture started the library, so that TearDown stops only its own
    // start and leaves a library already running in the process alone.
    m_startedXml = !CXMLParser::IsInitialized();
    if (m_startedXml) {
      ASSERT_EQ(CXMLParser::OneTimeInitialize(), rc::OK);
    }
  }
  void TearDown() override {
    if (m_startedXml) CXMLParser::OneTimeTerminate();
  }

  // A sidecar with the given acquisition record, read as block 1.
  void ReadSidecar(CNrtMeta& model, const std::string& acquisition) {
    const auto path = m_dir / "C0001M01.xml";
    // The acquisition text is spliced in as the last child of the root, so an empty string still
    // gives a well-formed sidecar. The timecodes agree with the duration if their bytes are read
    // as frame, second, minute, hour: 04:03:02:01 plus 249 frames at 25 is 04:03:12:00. Change
    // them together.
    testsupport::WriteFile(path, std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<NonRealTimeMeta xmlns="urn:schemas-tervalo:nonRealTimeMeta" lastUpdate="2019-01-24T01:02:03Z">
  <TargetMaterial umidRef="060A2B340101010501010D43130000000D7E4F2A0A5005D5080046020117A5C6"/>
  <Duration value="250"/>
  <LtcChangeTable tcFps="25" halfStep="false">
    <LtcChange frameCount="0" status="increment" value="01020304"/>
    <LtcChange frameCount="249" status="end" value="00120304"/>
  </LtcChangeTable>
  )") + acquisition + "\n</NonRealTimeMeta>\n");
    ASSERT_TRUE(model.Read(METADATATYPE_NRT_XML, path.wstring(), nullptr));
  }

  testsupport::TempDir m_dir;
  bool m_startedXml = false;
};

TEST_F(DefaultColorParamModel, ReadsTheChosenBlock) {
  CNrtMeta model;
  ReadSidecar(model, R"(<AcquisitionRecord>
    <Group name="CameraUnitMetadataSet">
      <Item name="WhiteBalance" value="5600K"/>
      <Item name="ISOSensitivity" value="800"/>
      <Item name="ExposureIndexOfPhotoMeter" value="1600"/>
    </Group>
    <Group name="TavrinK90CameraMetadataSet">
      <Item name="LightBlendRatioWithLEDWall" value="50"/>
    </Group>
  </AcquisitionRecord>)");

  // Scrambled first, so that input_color coming back as 2 proves the defaults were written beneath
  // the clip's values.
  ColorParam p = Scrambled();
  EXPECT_EQ(GetDefaultColorParam(&model, 1, p), rc::OK);
  EXPECT_EQ(p.ict_kelvin_from, 5600);
  EXPECT_TRUE(p.ict_gain_enable);
  EXPECT_EQ(p.ict_gain1, 2.0f);
  EXPECT_EQ(p.ict_vp_blend, 0.5f);
  EXPECT_EQ(p.input_color, 2);

  // Block 0 (the media file) was never read: defaults and a failure.
  p = Scrambled();
  // Block 1 still holds 5600 K, so the check also shows that a failed block does not fall back to
  // another one.
  EXPECT_EQ(GetDefaultColorParam(&model, 0, p), rc::FAIL);
  ExpectDefaults(p);
}

TEST_F(DefaultColorParamModel, FailuresStillWriteTheDefaults) {
  CNrtMeta model;
  ReadSidecar(model, "");
  // Neither number is the block that was read, and one of them is negative, so an index used
  // without a range check would show here.
  for (std::int32_t which : {2, -1}) {
    ColorParam p = Scrambled();
    EXPECT_EQ(GetDefaultColorParam(&model, which, p), rc::FAIL) << which;
    ExpectDefaults(p);
  }
  ColorParam p = Scrambled();
  EXPECT_EQ(GetDefaultColorParam(nullptr, 1, p), rc::FAIL);
  ExpectDefaults(p);

  // A valid block without acquisition metadata: success with the defaults.
  p = Scrambled();
  // The record ends up the same as after the failures above; only the return code tells a caller
  // that the block was readable.
  EXPECT_EQ(GetDefaultColorParam(&model, 1, p), rc::OK);
  ExpectDefaults(p);
}

}  // namespace
