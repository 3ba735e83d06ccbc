/*
 * Checks how Calc turns panel values and clip metadata into a ColorParam record, and what it
 * reports to the scopes through a sink. A table of rows covers the choice of input, LUT and
 * output: each row changes a fresh set of base values and lists the results expected. The other
 * tests work out CDL, gain and HDR numbers, use a fake engine for LUT types, and check a mode that
 * must write nothing. Several of them change one value set step by step, so the order of their
 * steps matters.
 */
#include "ColourTests.h"

#include <LogCapture.h>

#include <cmath>
#include <functional>
#include <string>

using namespace colourtest;

namespace {

// Filled by position in the rows below, so a field added or moved here shifts the meaning of all
// of them. The fields up to hdrEnable are compared with the ColorParam, the rest with what the
// sink recorded.
struct Expect {
  int inputColor, inputGamma, inputRange, inputInvootf, ictColor;
  std::wstring ictLutName;
  bool octEnable;
  std::wstring octName;  // checked when octEnable
  bool hdrEnable;
  bool logScale, hdrOutput;
  int hdrCurve, gamut, gamma;
};

// setUp changes the base values and metadata in place; each run gets new copies, so rows do not
// depend on each other.
struct Row {
  const char* name;
  std::function<void(ParamSettingData&, clipMetaText&)> setUp;
  Expect expect;
};

// Built once on the first call and then shared, so table_data and table see the same rows under
// the same index.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"RAW P3D65.QG1",
       [](ParamSettingData& v, clipMetaText&) {
         v.cinema.input.materialColor = "RAW/V-QRL";
         v.cinema.input.lut.lutColor = "P3D65.QG1";
       },
       {1, 1, 1, 0, 12, L"709(800)", false, L"", false, false, false, 0, 6, 1}},
      {"Rec709 with a profile",
       [](ParamSettingData& v, clipMetaText&) {
         // lutColor is set next to a profile, yet ict_color 7 and gamut 0 are the values of the
         // Rec709 rows that set no lutColor.
         v.cinema.input.materialColor = "Rec709";
         v.cinema.input.lut.profile = "SomeLook";
         v.cinema.input.lut.lutColor = "P3DCI";
       },
       {7, 0, 1, 0, 7, L"709(800)", false, L"", false, false, false, 0, 0, 1}},
      {"Rec709(toHDR) live",
       [](ParamSettingData& v, clipMetaText&) {
         v.cinema.input.materialColor = "Rec709(toHDR)";
         v.cinema.input.inputInvOotf = "Q-Log3(Live)";
       },
       {7, 9, 1, 1, 7, L"709(800)", false, L"", false, false, false, 0, 0, 1}},
      {"Rec709(toHDR) bypass legal on a full-range clip",
       [](ParamSettingData& v, clipMetaText& m) {
         // Legal range is chosen for a clip recorded in full range: the choice differs from the
         // recording, so input_range must be 2 and not 0.
         m.fullRangeRecorded = true;
         v.cinema.input.materialColor = "Rec709(toHDR)";
         v.cinema.input.inputDataRange = false;
       },
       {7, 10, 2, 0, 7, L"709(800)", false, L"", false, false, false, 0, 0, 1}},
      // The range the clip records is handed over as 0: the engine reads
      // the pictures in the range their reader gives.
      {"Rec709 legal as recorded",
       [](ParamSettingData& v, clipMetaText&) {
         v.cinema.input.materialColor = "Rec709";
         v.cinema.input.inputDataRange = false;
       },
       {7, 0, 0, 0, 7, L"709(800)", false, L"", false, false, false, 0, 0, 1}},
      {"Rec709 full as recorded",
       [](ParamSettingData& v, clipMetaText& m) {
         // Here too the range matches the recording, this time full, so the result is 0 as in the
         // row above.
         m.fullRangeRecorded = true;
         v.cinema.input.materialColor = "Rec709";
       },
       {7, 0, 0, 0, 7, L"709(800)", false, L"", false, false, false, 0, 0, 1}},
      {"Rec2020/PQ legal on a full-range clip",
       [](ParamSettingData& v, clipMetaText& m) {
         m.fullRangeRecorded = true;
         v.cinema.input.materialColor = "Rec2020/PQ";
         v.cinema.input.inputDataRange = false;
         v.cinema.input.inputInvOotf = "PQ";
       },
       {8, 7, 2, 2, 7, L"709(800)", false, L"", false, false, false, 0, 0, 1}},
      {"Q-Gamut3/Q-Log3 legal stays full",
       [](ParamSettingData& v, clipMetaText&) {
         // The range choice must have no effect with this input: input_range is 1 although
         // inputDataRange is false. The Q-Log3 curve also puts the scopes on a log scale.
         v.cinema.input.inputDataRange = false;
         v.cinema.input.lut.toneCurve = "Q-Log3";
         v.cinema.input.lut.lutColor = "Q-Gamut3";
       },
       {2, 4, 1, 0, 2, L"Q-Log3", false, L"", false, true, false, 0, 2, 4}},
      {"Embedded3DLUT without key",
       [](ParamSettingData& v, clipMetaText&) { v.cinema.input.lut.profile = "Embedded3DLUT"; },
       {2, 4, 1, 0, 7, L"709(800)", false, L"", false, false, false, 0, 0, 1}},
      {"Embedded3DLUT with key, embedded monitor LUT",
       [](ParamSettingData& v, clipMetaText& m) {
         // The key from the metadata serves twice, as the input LUT name and, through the monitor
         // LUT, as the output LUT name. Without a key, as in the row above, the tone curve's name
         // is used.
         m.embeddedLutKey = "_A001_look1_";
         v.cinema.input.lut.profile = "Embedded3DLUT";
         v.cinema.viewer.monitorLut = "Embedded3DLUT";
       },
       {2, 4, 1, 0, 7, L"_A001_look1_", true, L"_A001_look1_", false, false, false, 0, 0, 1}},
      {"monitor LUT 3.QLog2_709 gives log scale",
       [](ParamSettingData& v, clipMetaText&) { v.cinema.viewer.monitorLut = "3.QLog2_709"; },
       {2, 4, 1, 0, 7, L"709(800)", true, L"3.QLog2_709", false, true, false, 0, 0, 1}},
      {"viewer off: no output LUT",
       [](ParamSettingData& v, clipMetaText&) {
         // The monitor LUT is that of the previous row, so the switched-off viewer alone must
         // remove both the output LUT and the log scale.
         v.cinema.viewer.check = false;
         v.cinema.viewer.monitorLut = "3.QLog2_709";
       },
       {2, 4, 1, 0, 7, L"709(800)", false, L"", false, false, false, 0, 0, 1}},
      {"PQ tone curve",
       [](ParamSettingData& v, clipMetaText&) { v.cinema.input.lut.toneCurve = "PQ1000"; },
       {2, 4, 1, 0, 7, L"PQ1000", false, L"", false, false, true, 1, 0, 6}},
      {"ACES LMT None",
       [](ParamSettingData& v, clipMetaText&) {
         // With the look "None" the folder in the LUT path is "1.2". The ACEScct tone curve makes
         // ict_color 6, where the next two rows, with the base curve, expect 5.
         v.cinema.input.lut.lutColor = "ACES Primaries 1";
         v.cinema.input.lut.toneCurve = "ACEScct";
         v.cinema.viewer.acesLmt = "None";
         v.cinema.viewer.acesOdt = "Rec.709";
       },
       {2, 4, 1, 0, 6, L"ACEScct", true, L"ACES/1.2/1.2/Rec.709", false, false, false, 0, 0, 1}},
      {"ACES LMT look",
       [](ParamSettingData& v, clipMetaText&) {
         v.cinema.input.lut.lutColor = "ACES Primaries 1";
         // A named look appears in the path by its first three letters: "BlueLightArtifactFix"
         // becomes "Blu".
         v.cinema.viewer.acesLmt = "BlueLightArtifactFix";
         v.cinema.viewer.acesOdt = "Rec.709";
       },
       {2, 4, 1, 0, 5, L"709(800)", true, L"ACES/1.2/Blu/Rec.709", false, false, false, 0, 0, 1}},
      {"ACES HLG P3-D65 output",
       [](ParamSettingData& v, clipMetaText&) {
         v.cinema.input.lut.lutColor = "ACES Primaries 1";
         v.cinema.viewer.acesLmt = "None";
         // The name holds both ST2084 and HLG; the expected curve 2 is the one the HLG(Live) test
         // also gets, not the 1 of PQ.
         v.cinema.viewer.acesOdt = "P3-D65 ST2084 HLG";
       },
       {2, 4, 1, 0, 5, L"709(800)", true, L"ACES/1.2/1.2/P3-D65 ST2084 HLG", false, false, true, 2, 6, 6}},
      {"ACES primaries 0: no output LUT",
       [](ParamSettingData& v, clipMetaText&) {
         // An output transform and a monitor LUT are both set, and neither may produce an output
         // LUT or a log scale with these primaries.
         v.cinema.input.lut.lutColor = "ACES Primaries 0";
         v.cinema.viewer.acesOdt = "Rec.709";
         v.cinema.viewer.monitorLut = "3.QLog2_709";
       },
       {2, 4, 1, 0, 4, L"709(800)", false, L"", false, false, false, 0, 8, 5}},
      {"unknown colour keeps ict_color",
       [](ParamSettingData& v, clipMetaText&) { v.cinema.input.lut.lutColor = "rec709"; },
       {2, 4, 1, 0, 99, L"709(800)", false, L"", false, false, false, 0, 0, 1}},
  };
  return table;
}

// Gives the tone curve a known value, which is why rows that leave it alone expect "709(800)" as
// the input LUT name.
ParamSettingData baseValues() {
  ParamSettingData v;
  v.cinema.input.lut.toneCurve = "709(800)";
  return v;
}

clipMetaText baseMeta() {
  clipMetaText m = noClipMeta();
  return m;
}

}  // namespace

// Passes only the index, so Row needs no registration with Qt's type system; the row's name labels
// it in the test report.
void CalcTest::table_data() {
  QTest::addColumn<int>("row");
  for (int i = 0; i < static_cast<int>(rows().size()); ++i) QTest::newRow(rows()[i].name) << i;
}

// Runs one row through the normal and the quiet calculation and compares both.
void CalcTest::table() {
  QFETCH(int, row);
  const Row& r = rows()[row];
  ParamSettingData v = baseValues();
  clipMetaText m = baseMeta();
  r.setUp(v, m);
  RecordingSink sink;
  Calc calc;
  calc.setScopeTargetSink(&sink);
  ColorParam out;
  // Start values the calculation can be caught changing: 99 must survive in the row with an
  // unknown colour, and the two flags must stay true in each row.
  out.ict_color = 99;
  out.elzone_enable = true;
  out.force_apply = true;
  calc.calcColorParams(&out, Calc::calcMode(), v, m);
  const Expect& e = r.expect;
  QCOMPARE(out.input_color, e.inputColor);
  QCOMPARE(out.input_gamma, e.inputGamma);
  QCOMPARE(out.input_range, e.inputRange);
  QCOMPARE(out.input_invootf, e.inputInvootf);
  QCOMPARE(out.ict_color, e.ictColor);
  QVERIFY(out.ict_lut_enable);
  QCOMPARE(QString::fromStdWString(out.ict_lut_name), QString::fromStdWString(e.ictLutName));
  QCOMPARE(out.oct_lut_enable, e.octEnable);
  if (e.octEnable) QCOMPARE(QString::fromStdWString(out.oct_lut_name), QString::fromStdWString(e.octName));
  QCOMPARE(out.hdr_enable, e.hdrEnable);
  QVERIFY(out.elzone_enable && out.force_apply);  // never written
  // One calculation reports exactly one scale and one target; the sizes are checked before the
  // first entries are read.
  QCOMPARE(sink.scales.size(), std::size_t(1));
  QCOMPARE(sink.scales[0].logScale, e.logScale);
  QCOMPARE(sink.scales[0].hdrOutput, e.hdrOutput);
  QCOMPARE(sink.scales[0].hdrCurve, e.hdrCurve);
  QCOMPARE(sink.targets.size(), std::size_t(1));
  QCOMPARE(sink.targets[0].first, e.gamut);
  QCOMPARE(sink.targets[0].second, e.gamma);

  // The quiet calculation writes the same record and leaves the scopes.
  ColorParam quiet;
  // Starts from the same 99 and the same flag as the first record, since values the calculation
  // leaves alone would otherwise differ.
  quiet.ict_color = 99;
  quiet.elzone_enable = true;
  calc.calcColorParamsQuiet(&quiet, Calc::calcMode(), v, m);
  QVERIFY(quiet.IsEqual(out));
  QCOMPARE(sink.targets.size(), std::size_t(1));
}

// Indices 0 to 2 of asc_cdl are slopes, 3 to 5 offsets and 6 to 8 powers, one per channel. The
// later steps build on the values set before them.
void CalcTest::contrastAndPower() {
  Calc calc;
  ParamSettingData v;
  CdlParam& c = v.cinema.cdl;
  c.check = true;
  c.slope[0] = 1.2;
  c.offset[0] = 0.1;
  c.power[0] = 0.0;
  c.power[1] = 2.0;
  ColorParam out;
  calc.calcColorParams(&out, 2, v, noClipMeta());
  QVERIFY(out.cdl_enable);
  // The factor 0.9 equals 1 - 0.1, one less the offset of the same channel, so the slope of 1.2
  // becomes 1.08.
  QCOMPARE(out.asc_cdl[0], static_cast<float>(0.9 * 1.2));
  QCOMPARE(out.asc_cdl[3], 0.1f);
  // Powers are handed over as reciprocals: 2 becomes 0.5, and 0, which has none, becomes 1000.
  QCOMPARE(out.asc_cdl[6], 1000.0f);
  QCOMPARE(out.asc_cdl[7], 0.5f);

  c.contrast = 0.5;
  calc.calcColorParams(&out, 2, v, noClipMeta());
  // Contrast 0.5 gives K = 1 / (1 - 0.5) = 2. The offset then moves by 0.45 x (1 - 2) = -0.45,
  // which keeps the level 0.45 in place; channel 0 adds its own 0.1.
  QCOMPARE(out.asc_cdl[1], 2.0f);
  QCOMPARE(out.asc_cdl[4], -0.45f);
  QCOMPARE(out.asc_cdl[3], static_cast<float>(0.1 - 0.45));

  // Contrast 1 stays finite: K is capped at 1000.
  c.contrast = 1.0;
  calc.calcColorParams(&out, 2, v, noClipMeta());
  for (float f : out.asc_cdl) QVERIFY(std::isfinite(f));
  QVERIFY(std::fabs(out.asc_cdl[1] - 1000.0f) < 0.01f);

  // Negative contrast and a negative slope clamp to 0.
  c.contrast = -0.5;
  c.brightness = 2.0;
  c.slope[2] = -1.0;
  calc.calcColorParams(&out, 2, v, noClipMeta());
  // A negative contrast gives K = 1 - 0.5 = 0.5. The offset is the brightness share, 0.1 x 2.0
  // scaled by K, plus 0.45 x (1 - 0.5) = 0.225, together 0.325.
  QCOMPARE(out.asc_cdl[1], 0.5f);
  QCOMPARE(out.asc_cdl[4], static_cast<float>(0.2 * 0.5 + 0.225));
  QCOMPARE(out.asc_cdl[2], 0.0f);
}

void CalcTest::gains() {
  Calc calc;
  ParamSettingData v;
  clipMetaText m = noClipMeta();
  m.iso = 800;
  m.exposureIndex = 1600;
  v.cinema.input.exposure = 3200;
  v.cinema.input.linearGain[0] = 1.0;
  v.cinema.input.kelvin = 4300;
  v.cinema.input.wbColorSpace = "DQN";
  v.cinema.input.vpBlend = 40;
  ColorParam out;
  calc.calcColorParams(&out, 2, v, m);
  QVERIFY(out.ict_gain_enable);
  // The gain is exposure over ISO, 3200 / 800 = 4, doubled for each stop of linear gain: channel 0
  // has one stop and gets 8, channel 1 has none and gets 4.
  QCOMPARE(out.ict_gain0, 8.0f);
  QCOMPARE(out.ict_gain1, 4.0f);
  QVERIFY(out.ict_wb_enable);
  QCOMPARE(out.ict_wb_camtype, 4);
  QCOMPARE(out.ict_kelvin_to, 4300);
  // The blend is entered in percent, so 40 becomes 0.4.
  QCOMPARE(out.ict_vp_blend, 0.4f);
  v.cinema.input.checkInput = false;
  calc.calcColorParams(&out, 2, v, m);
  // With the input section off, the clip's own exposure index counts, 1600 / 800 = 2, and the
  // linear gain is dropped, so channel 0 equals channel 2.
  QCOMPARE(out.ict_gain0, 2.0f);
  QCOMPARE(out.ict_gain2, 2.0f);
  QVERIFY(!out.ict_wb_enable);
}

void CalcTest::hdrPairsAndLog() {
  Calc calc;
  QCOMPARE(calc.hdrTransforms().size(), 17);
  RecordingSink sink;
  calc.setScopeTargetSink(&sink);
  ParamSettingData v;
  v.cinema.input.lut.workSpace = "Rec2020/Q-Log3";
  v.cinema.viewer.hdrEotf = "PQ";
  v.cinema.viewer.hdrOotf = "HLG";
  ColorParam out;
  // Must exist before the first calculation, as the counts at the end cover all four of them.
  testsupport::LogCapture log(2);
  calc.calcColorParams(&out, 2, v, noClipMeta());
  // PQ with HLG is not a valid pair: the HDR stage stays enabled with its three names set to
  // "None", while the scopes still follow the PQ curve with gamma 6 and curve 1.
  QVERIFY(out.hdr_enable);
  QVERIFY(out.hdr_in_name == L"None" && out.hdr_yinv_name == L"None" && out.hdr_out_name == L"None");
  QCOMPARE(sink.targets.back(), std::make_pair(1, 6));
  QCOMPARE(sink.scales.back().hdrCurve, 1);
  QVERIFY(sink.scales.back().hdrOutput);

  v.cinema.viewer.hdrEotf = "HLG Variable";
  v.cinema.viewer.hdrOotf = "Bypass";
  calc.calcColorParams(&out, 2, v, noClipMeta());
  // The three names follow the path: the input log is undone, the inverse HLG step comes next, and
  // HLG is written out.
  QVERIFY(out.hdr_in_name == L"Un-Q-Log3" && out.hdr_yinv_name == L"InvHLG1000" && out.hdr_out_name == L"HLG");
  QCOMPARE(sink.targets.back(), std::make_pair(1, 8));
  QVERIFY(!sink.scales.back().logScale);

  v.cinema.viewer.hdrEotf = "Q-Log3(Live)";
  v.cinema.viewer.hdrOotf = "Q-Log3(Live)";
  calc.calcColorParams(&out, 2, v, noClipMeta());
  QVERIFY(out.hdr_out_name == L"Q-Log3");
  QVERIFY(sink.scales.back().logScale);
  QCOMPARE(sink.scales.back().hdrCurve, 4);
  QCOMPARE(sink.targets.back(), std::make_pair(1, 9));

  v.cinema.viewer.hdrEotf = "Unknown";
  calc.calcColorParams(&out, 2, v, noClipMeta());
  // One line for (PQ, HLG), one for the unknown curve, none for valid pairs.
  QCOMPARE(log.Count("PARAM: Invalid HDR parameters"), 2);
  QCOMPARE(sink.scales.back().hdrCurve, 0);
  QVERIFY(log.Has("PARAM: calcColorParams 2"));
}

// The type the engine reports for a tone curve decides the scope settings: type 2 gives gamma 8
// and curve 2, type 1 gives gamma 9 and curve 4 on a log scale. The fake is declared before Calc,
// so it outlives the pointer Calc is given.
void CalcTest::lutTypes() {
  fakes::FakeRawDevelopment raw;
  raw.lutTypes[L"HLG(Live)"] = 2;
  raw.lutTypes[L"Live"] = 1;
  Calc calc;
  calc.setRawDevelopment(&raw);
  RecordingSink sink;
  calc.setScopeTargetSink(&sink);
  ParamSettingData v;
  ColorParam out;
  v.cinema.input.lut.toneCurve = "HLG(Live)";
  calc.calcColorParams(&out, 2, v, noClipMeta());
  QCOMPARE(sink.targets.back().second, 8);
  QCOMPARE(sink.scales.back().hdrCurve, 2);
  QVERIFY(sink.scales.back().hdrOutput);
  QVERIFY(!sink.scales.back().logScale);
  v.cinema.input.lut.toneCurve = "Live";
  calc.calcColorParams(&out, 2, v, noClipMeta());
  QCOMPARE(sink.targets.back().second, 9);
  QCOMPARE(sink.scales.back().hdrCurve, 4);
  QVERIFY(sink.scales.back().logScale);
  // A name the engine does not know keeps the name rules.
  v.cinema.input.lut.toneCurve = "Gamma2.6";
  calc.calcColorParams(&out, 2, v, noClipMeta());
  QCOMPARE(sink.targets.back().second, 2);
  QVERIFY(!sink.scales.back().hdrOutput);
  // The engine is asked about an unknown name too, and only once in a calculation.
  QCOMPARE(raw.log.Count("GetLutType(Gamma2.6)"), 1);
}

// Mode 1 must neither write the record nor report to the scopes. The input colour 3 is a marker:
// the Rec709 chosen here gives 7 in the table's rows, so a write would show.
void CalcTest::modeOneLeavesOutput() {
  Calc calc;
  RecordingSink sink;
  calc.setScopeTargetSink(&sink);
  ParamSettingData v;
  v.cinema.input.materialColor = "Rec709";
  ColorParam out;
  out.input_color = 3;
  const ColorParam before = out;
  calc.calcColorParams(&out, 1, v, noClipMeta());
  QVERIFY(out.IsEqual(before));
  QVERIFY(out.ict_lut_name == L"DEFAULT");
  QVERIFY(sink.targets.empty());
}
