/*
 * Checks the colour parameters handed to an export and those worked out for clips that the panel
 * does not show. An export either starts from a given clip's metadata and panel values or, when
 * the clip is null, from the current clip's ColorParam, and the bake level then decides how much
 * of the grade remains. The tests put a recording sink and fake clips around the calculation, so
 * they can also check what must not happen: no scope target moves and no output changes on a null
 * argument.
 */
#include "ColourTests.h"

#include <fendrel/ClipInfo.h>

using namespace colourtest;

namespace {

// Sets the material alone on top of the empty metadata, so differences between results come from
// the material and the panel values.
clipMetaText clipRecord(const char* material) {
  clipMetaText m = noClipMeta();
  m.materialColorSpace = material;
  return m;
}

// Panel values of a full grade: CDL, monitor LUT and HDR chain on.
ParamSettingData gradedValues() {
  ParamSettingData d;
  d.cinema.cdl.check = true;
  d.cinema.viewer.monitorLut = "3.QLog2_709";
  d.cinema.input.lut.workSpace = "Rec2020/Q-Log3";
  d.cinema.viewer.hdrEotf = "PQ";
  d.cinema.viewer.hdrOotf = "Bypass";
  return d;
}

}  // namespace

// Levels 0 and 1 share one colour space, as do 2 and 3, and the odd level of each pair adds the
// log LUT. Level 4 has a space of its own with the LUT on, level 5 another with it off. Level 6
// keeps the panel's input settings but drops the grade, and 7 and -1 both keep everything. RAW
// changes its input colour from 1 to 2 at level 2, while Q-Gamut3 stays at 2 throughout.
void ExportTest::bakeTable_data() {
  QTest::addColumn<QString>("material");
  QTest::addColumn<int>("bake");
  QTest::addColumn<int>("inputColor");
  QTest::addColumn<int>("inputGamma");
  QTest::addColumn<int>("ictColor");
  QTest::addColumn<QString>("lutName");  // "-": input LUT off
  QTest::addColumn<bool>("graded");      // CDL, output LUT and HDR stay on
  const QString raw = "RAW/V-QRL", q3 = "Q-Gamut3/Q-Log3";
  QTest::newRow("RAW 0") << raw << 0 << 1 << 1 << 1 << "-" << false;
  QTest::newRow("RAW 1") << raw << 1 << 1 << 1 << 1 << "Q-Log2" << false;
  QTest::newRow("RAW 2") << raw << 2 << 2 << 1 << 2 << "-" << false;
  QTest::newRow("RAW 3") << raw << 3 << 2 << 1 << 2 << "Q-Log3" << false;
  QTest::newRow("RAW 4") << raw << 4 << 2 << 1 << 3 << "Q-Log3" << false;
  QTest::newRow("RAW 5") << raw << 5 << 2 << 1 << 4 << "-" << false;
  QTest::newRow("RAW 6") << raw << 6 << 2 << 1 << 7 << "709(800)" << false;
  QTest::newRow("RAW 7") << raw << 7 << 2 << 1 << 7 << "709(800)" << true;
  QTest::newRow("RAW -1") << raw << -1 << 2 << 1 << 7 << "709(800)" << true;
  QTest::newRow("Q3 0") << q3 << 0 << 2 << 4 << 1 << "-" << false;
  QTest::newRow("Q3 1") << q3 << 1 << 2 << 4 << 1 << "Q-Log2" << false;
  QTest::newRow("Q3 2") << q3 << 2 << 2 << 4 << 2 << "-" << false;
  QTest::newRow("Q3 3") << q3 << 3 << 2 << 4 << 2 << "Q-Log3" << false;
  QTest::newRow("Q3 4") << q3 << 4 << 2 << 4 << 3 << "Q-Log3" << false;
  QTest::newRow("Q3 5") << q3 << 5 << 2 << 4 << 4 << "-" << false;
  QTest::newRow("Q3 6") << q3 << 6 << 2 << 4 << 7 << "709(800)" << false;
  QTest::newRow("Q3 7") << q3 << 7 << 2 << 4 << 7 << "709(800)" << true;
  QTest::newRow("Q3 -1") << q3 << -1 << 2 << 4 << 7 << "709(800)" << true;
}

void ExportTest::bakeTable() {
  QFETCH(QString, material);
  QFETCH(int, bake);
  QFETCH(int, inputColor);
  QFETCH(int, inputGamma);
  QFETCH(int, ictColor);
  QFETCH(QString, lutName);
  QFETCH(bool, graded);
  Calc calc;
  RecordingSink sink;
  calc.setScopeTargetSink(&sink);
  ParamSettingData d = gradedValues();
  d.cinema.input.materialColor = material;  // the clip's material drives the calculation
  // The temporary byte array lives until the end of this statement, long enough for clipRecord to
  // turn its text into a QString.
  const clipMetaText clip = clipRecord(material.toLatin1().constData());
  bool hdr = false;
  const ColorParam p = calc.getColorParamForExport(&clip, d, bake, &hdr);
  QCOMPARE(p.input_color, inputColor);
  QCOMPARE(p.input_gamma, inputGamma);
  QCOMPARE(p.ict_color, ictColor);
  QCOMPARE(p.ict_lut_enable, lutName != "-");
  // The name is compared only when the LUT is on. With the LUT off, the table makes no demand on
  // it.
  if (lutName != "-") QCOMPARE(QString::fromStdWString(p.ict_lut_name), lutName);
  QCOMPARE(p.cdl_enable, graded);
  QCOMPARE(p.oct_lut_enable, graded);
  QCOMPARE(p.hdr_enable, graded);
  QCOMPARE(hdr, graded);  // the HDR chain marks the export HDR
  // Levels 0 to 5 have a fixed target, so the gain, white balance and LUT data of the panel must
  // be off. For 6, 7 and -1 they depend on the panel and are not checked.
  if (bake != 6 && bake != 7 && bake != -1) {
    QVERIFY(!p.ict_gain_enable && !p.ict_wb_enable && !p.ict_lut_data_enable);
  }
  QVERIFY(sink.targets.empty());  // another clip than the viewer's
}

// The call raises the flag but does not lower it, so the caller has to start it at false. The test
// does so before each case, or the result of the case before would hide a failure.
void ExportTest::hdrFlagOnlySet() {
  fakes::FakeRawDevelopment raw;
  Calc calc;
  calc.setRawDevelopment(&raw);
  ColorParam holder;
  holder.hdr_enable = false;
  holder.oct_lut_enable = true;
  holder.oct_lut_name = L"Rec709 out";
  holder.ict_lut_name = L"plain";
  // The calculation reads the holder through this pointer on each call, so the later edits to
  // holder take effect without setting it again.
  calc.holder = &holder;
  calc.currentClip = true;
  ParamSettingData d;
  bool hdr = true;
  // A null clip selects the current clip's holder as the source. Its output LUT is on but is not
  // an HDR one, so the flag keeps the value it came in with.
  calc.getColorParamForExport(nullptr, d, 7, &hdr);
  QVERIFY(hdr);  // never cleared
  hdr = false;
  calc.getColorParamForExport(nullptr, d, 7, &hdr);
  QVERIFY(!hdr);
  holder.ict_color = 5;
  // First cause: an ACES output LUT whose name ends in an HDR target, together with colour space
  // 5.
  holder.oct_lut_name = L"ACES/1.2/1.2/Rec.2100 HLG";
  calc.getColorParamForExport(nullptr, d, 7, &hdr);
  QVERIFY(hdr);
  hdr = false;
  holder.ict_color = 7;
  // Second cause: the type that the raw development reports for the input LUT. The name "plain"
  // says nothing about HDR, so only the type 2 entered here can tell.
  raw.lutTypes[L"plain"] = 2;
  calc.getColorParamForExport(nullptr, d, -1, &hdr);
  QVERIFY(hdr);
  hdr = false;
  holder.hdr_enable = true;
  // Takes the LUT type away again, so that this case does not rest on the second cause.
  raw.lutTypes.clear();
  calc.getColorParamForExport(nullptr, d, 7, &hdr);
  QVERIFY(hdr);
  // Without a flag pointer nothing is written.
  calc.getColorParamForExport(nullptr, d, 7, nullptr);
}

void ExportTest::currentClipAll() {
  Calc calc;
  calc.currentClip = true;
  RecordingSink sink;
  calc.setScopeTargetSink(&sink);
  ParamSettingData d = gradedValues();
  d.cinema.input.lut.profile = "SomeLook";
  ColorParam holder;
  // Fills the holder from the same values that the panel gets below, so that holder and panel
  // agree as they would for a clip in the viewer.
  calc.calcColorParams(&holder, 2, d, noClipMeta());
  holder.elzone_enable = true;
  calc.holder = &holder;
  calc.panel = d;
  // Counted after the holder's own calculation, which may move the scopes. Only what the export
  // adds matters.
  const std::size_t pushed = sink.targets.size();
  const ColorParam p = calc.colorParamForClip(nullptr, 7, nullptr);
  // At level 7 the current clip's record comes back whole, with the flag that was set on it by
  // hand.
  QVERIFY(p.IsEqual(holder));
  QVERIFY(p.ict_lut_name == holder.ict_lut_name && p.hdr_out_name == holder.hdr_out_name);
  QCOMPARE(sink.targets.size(), pushed);

  // Input Setting Only with the input LUT ACEScct: ACES linear, no input LUT.
  holder.ict_lut_name = L"ACEScct";
  // Level 6 treats this one LUT name like level 5: colour space 4 with the input LUT off.
  ColorParam q = calc.colorParamForClip(nullptr, 6, nullptr);
  QCOMPARE(q.ict_color, 4);
  QVERIFY(!q.ict_lut_enable && !q.ict_lut_data_enable && !q.cdl_enable && !q.oct_lut_enable && !q.hdr_enable);
  // One letter less and the special case no longer applies: colour space and input LUT stay, and
  // only the grade is dropped.
  holder.ict_lut_name = L"ACEScc";
  q = calc.colorParamForClip(nullptr, 6, nullptr);
  QCOMPARE(q.ict_color, holder.ict_color);
  QVERIFY(q.ict_lut_enable && !q.cdl_enable);

  // Without a holder the result starts from the defaults with empty texts.
  calc.holder = nullptr;
  const ColorParam none = calc.colorParamForClip(nullptr, 7, nullptr);
  QVERIFY(none.ict_lut_name.empty() && none.oct_lut_name.empty() && none.hdr_in_name.empty());
  QCOMPARE(none.input_color, 1);
}

void ExportTest::toHdrMaterial() {
  Calc calc;
  ParamSettingData d;
  d.cinema.input.materialColor = "Rec709(toHDR)";
  d.cinema.input.inputInvOotf = "Q-Log3(Live)";
  clipMetaText clip = clipRecord("Rec709");
  ColorParam p = calc.getColorParamForExport(&clip, d, 7, nullptr);
  // The inverse OOTF choice sets two codes at once: Q-Log3(Live) gives gamma 9 and code 1, PQ
  // gives gamma 10 and code 2.
  QCOMPARE(p.input_gamma, 9);
  QCOMPARE(p.input_invootf, 1);
  d.cinema.input.inputInvOotf = "PQ";
  p = calc.getColorParamForExport(&clip, d, 7, nullptr);
  QCOMPARE(p.input_gamma, 10);
  QCOMPARE(p.input_invootf, 2);
  // The clip's camera material wins over the panel's choice.
  clip = clipRecord("Q-Gamut3.Cine/Q-Log3");
  p = calc.getColorParamForExport(&clip, d, 7, nullptr);
  // The panel still holds Rec709(toHDR) and PQ, so 3, 4 and 0 can only come from the clip, and no
  // inverse OOTF is left over.
  QCOMPARE(p.input_color, 3);
  QCOMPARE(p.input_gamma, 4);
  QCOMPARE(p.input_invootf, 0);
  // LED-wall values follow the clip's metadata when the panel says so.
  clip.ledWallPresent = true;
  clip.ledWallKelvin = 4800;
  clip.ledWallBlend = 25;
  p = calc.getColorParamForExport(&clip, d, 7, nullptr);
  QVERIFY(p.ict_vp_enable);
  QCOMPARE(p.ict_vp_kelvin, 4800);
  // The metadata holds the blend in percent, the result a fraction: 25 becomes 0.25.
  QCOMPARE(p.ict_vp_blend, 0.25f);
  // The call also writes the clip's value into the panel record passed in. A caller that needs its
  // record unchanged has to pass a copy.
  QCOMPARE(d.cinema.input.vpKelvin, 4800);
}

void ExportTest::offPanelNullArguments() {
  Calc calc;
  RecordingSink sink;
  calc.setScopeTargetSink(&sink);
  fakes::FakeClip clip(L"/cards/A001C001");
  ParamSettingData values;
  ColorParam out;
  // A marker value: each call below has one null argument and must return before it writes, so 13
  // has to survive them all.
  out.input_color = 13;
  calc.calcColorParamForClip(nullptr, &values, &out);
  calc.calcColorParamForClip(&clip, nullptr, &out);
  calc.calcColorParamForClip(&clip, &values, nullptr);
  QCOMPARE(out.input_color, 13);
  ParamSettingData data;
  data.cinema.input.exposure = 1234;
  calc.calcParamSettingDataForClip(nullptr, &data);
  calc.calcParamSettingDataForClip(&clip, nullptr);
  QCOMPARE(data.cinema.input.exposure, 1234);
  ColorParam stored;
  stored.input_color = 8;
  CParameterCalc::applyColorParam(&clip, nullptr, &out);
  CParameterCalc::applyColorParam(&clip, &stored, nullptr);
  QCOMPARE(out.input_color, 13);
  QVERIFY(sink.targets.empty());
  // The null checks come before any access to the clip, so its information is not even asked for.
  QCOMPARE(clip.meta->log.Count("GetClipInfo"), 0);
}

void ExportTest::offPanelCalculation() {
  Calc calc;
  RecordingSink sink;
  calc.setScopeTargetSink(&sink);
  fakes::FakeClip clip(L"/cards/A001C001");
  clip.meta->codec = 10;
  // A reference into the fake's own metadata, so the entries added below are what the calculation
  // reads.
  corvel::CLIP_INFO& info = clip.meta->info[0];
  info.acquisitionRecordPresent = true;
  info.acquisitionGroups[L"CameraUnitMetadataSet"] = {{L"ISOSensitivity", L"800"},
                                                       {L"ExposureIndexOfPhotoMeter", L"1600"},
                                                       {L"CaptureGammaEquation", L"q-log3"},
                                                       {L"WhiteBalance", L"4300K"}};
  ParamSettingData values;
  ColorParam out;
  calc.calcColorParamForClip(&clip, &values, &out);
  QCOMPARE(out.ict_gain0, 1.0f);  // (1600 / 800) x (800 / 1600)
  // The recorded gamma q-log3 makes this a Q-Gamut3 input, the same code 2 as in the bake table.
  QCOMPARE(out.input_color, 2);
  QVERIFY(sink.targets.empty());
  QVERIFY(sink.scales.empty());

  // The panel stands two steps below its recorded 800 (640, 500). The same difference is applied
  // to the clip's index of 1600 (1250, 1000).
  calc.panel.cinema.input.exposure = 500;
  calc.panel.cinema.input.metaExposure = 800;
  calc.panel.cinema.cdl.check = true;
  ParamSettingData data;
  calc.calcParamSettingDataForClip(&clip, &data);
  QCOMPARE(data.cinema.input.metaExposure, 1600);
  QCOMPARE(data.cinema.input.exposure, 1000);  // two steps below 1600
  // Read from the text "4300K", so the unit is stripped.
  QCOMPARE(data.cinema.input.metaKelvin, 4300);
  QVERIFY(data.cinema.cdl.check);  // the rest are the panel's values
}

// The result is the clip's default parameters with selected fields of the stored ones laid over
// them. Defaults and stored values differ wherever the source of a field matters, so each check
// shows which side won.
void ExportTest::applyColorParam() {
  fakes::FakeClip clip(L"/cards/A001C001");
  ColorParam engineDefault;
  engineDefault.cdl_enable = true;
  engineDefault.asc_cdl[0] = 0.7f;
  engineDefault.input_range = 2;
  engineDefault.ict_lut_data_enable = true;
  engineDefault.ict_lut_data[3] = 3.0f;
  clip.meta->defaults[0] = engineDefault;
  ColorParam stored;
  stored.input_color = 8;
  stored.ict_wb_enable = true;
  stored.ict_kelvin_from = 5600;
  stored.ict_kelvin_to = 3200;
  stored.ict_tint_to = 4;
  stored.cdl_enable = true;
  stored.asc_cdl[0] = 1.5f;
  stored.oct_lut_name = L"out";
  stored.ict_lut_name = L"in";
  ColorParam out;
  CParameterCalc::applyColorParam(&clip, &stored, &out);
  // The white balance switch is not taken over although it is stored as true, while the kelvin and
  // tint values are.
  QVERIFY(!out.ict_wb_enable);
  QCOMPARE(out.ict_kelvin_from, 5600);
  QCOMPARE(out.ict_kelvin_to, 3200);
  QCOMPARE(out.ict_tint_to, 4);
  QCOMPARE(out.input_color, 8);
  QVERIFY(out.oct_lut_name == L"out" && out.ict_lut_name == L"in");
  QVERIFY(out.cdl_enable);
  // The stored 1.5 is not used: the CDL numbers, like the input range and LUT data below, come
  // from the clip's defaults.
  QCOMPARE(out.asc_cdl[0], 0.7f);
  QCOMPARE(out.input_range, 2);
  QCOMPARE(out.ict_lut_data[3], 3.0f);
  // Without a clip the output keeps its content under the stored choices.
  ColorParam kept;
  // With no clip there are no defaults to load, so this value has to survive while the stored
  // input colour still replaces the old one.
  kept.asc_cdl[1] = 0.3f;
  CParameterCalc::applyColorParam(nullptr, &stored, &kept);
  QCOMPARE(kept.asc_cdl[1], 0.3f);
  QCOMPARE(kept.input_color, 8);
}
