/*
 * Checks how the metadata of a newly chosen clip turns into the starting values of the panel:
 * exposure, white balance, look, CDL and data range. Most tests fill a clipMetaText by hand, seed
 * the panel record with values from an earlier clip, and call inputParamFromMeta or paramFromMeta
 * on it. The record is both input and output, so the seeds show which fields a call replaces and
 * which it leaves alone. The last test takes its metadata from a real file and follows it through
 * to the calculated colour parameters.
 */
#include "ColourTests.h"

#include <GuiMedia.h>
#include <LogCapture.h>
#include <TestSupport.h>
#include <Tools.h>

#include <cmath>

using namespace colourtest;

// Each row gives the last clip's recorded index, the user's choice for it, the new clip's index
// and the choice expected there. From 800 to 500 is two steps down (640, 500), so 1250 becomes 800
// (1000, 800). An index of 900 lies between two steps and gives 1000. In the two large rows the
// difference is 15 steps, and the result stays at the end value, 80 or 32000.
void DefaultsTest::exposureCarryOver_data() {
  QTest::addColumn<int>("metaExposure");
  QTest::addColumn<int>("exposure");
  QTest::addColumn<int>("clipEi");
  QTest::addColumn<int>("expected");
  QTest::newRow("two down at 1250") << 800 << 500 << 1250 << 800;
  QTest::newRow("between steps at 900") << 800 << 800 << 900 << 1000;
  QTest::newRow("large down at 80") << 3200 << 100 << 80 << 80;
  QTest::newRow("large up at 32000") << 100 << 3200 << 32000 << 32000;
}

void DefaultsTest::exposureCarryOver() {
  QFETCH(int, metaExposure);
  QFETCH(int, exposure);
  QFETCH(int, clipEi);
  QFETCH(int, expected);
  Calc calc;
  CinemaParam p;
  p.input.metaExposure = metaExposure;
  p.input.exposure = exposure;
  clipMetaText m = noClipMeta();
  m.exposureIndex = clipEi;
  // Differs from the indices of the rows, so the isoBase check below can only pass if the value
  // came from iso and not from exposureIndex.
  m.iso = 1600;
  calc.inputParamFromMeta(p, m);
  QCOMPARE(p.input.exposure, expected);
  QCOMPARE(p.input.isoBase, 1600);
  // The recorded index is replaced only after the old one has served to measure the user's
  // difference. The next clip is then measured against this one.
  QCOMPARE(p.input.metaExposure, clipEi);
}

// Code 7 is the answer for a model that is not recognised, the empty text included. The match is
// case-sensitive: K90 gives 0 but k90 gives 7. Two models may share a code, as GVX7100 and K70 do.
void DefaultsTest::cameraModelCodes() {
  QCOMPARE(cameraModelCode("K90"), 0);
  QCOMPARE(cameraModelCode("GVX7100"), 1);
  QCOMPARE(cameraModelCode("K70"), 1);
  QCOMPARE(cameraModelCode("K50"), 2);
  QCOMPARE(cameraModelCode("RG810"), 3);
  QCOMPARE(cameraModelCode("DQN"), 4);
  QCOMPARE(cameraModelCode("QG3RAW"), 5);
  QCOMPARE(cameraModelCode(""), 7);
  QCOMPARE(cameraModelCode("QRT"), 7);
  QCOMPARE(cameraModelCode("k90"), 7);
}

void DefaultsTest::whiteBalanceArguments() {
  fakes::FakeRawDevelopment raw;
  // The fake's answer differs from the seeded, the recorded and the clip's values, so finding 4100
  // and -7 in the record proves that the conversion result was used.
  raw.convertedKelvin = 4100;
  raw.convertedTint = -7;
  Calc calc;
  calc.setRawDevelopment(&raw);
  CinemaParam p;
  // The record describes the last clip: a K90 recorded at 5600 and 2, which the user had moved to
  // 4300 and -3.
  p.input.wbColorSpace = "K90";
  p.input.metaKelvin = 5600;
  p.input.metaTint = 2;
  p.input.kelvin = 4300;
  p.input.tint = -3;
  p.input.lut.workSpace = "Q-Gamut/Q-Log2";
  p.input.lut.lutColor = "Q-Gamut";
  p.input.lut.toneCurve = "Q-Log2";
  clipMetaText m = noClipMeta();
  m.cameraModel = "DQN";
  m.kelvin = 3200;
  m.tint = 4;
  m.ledWallPresent = true;
  m.ledWallKelvin = 5000;
  m.ledWallBlend = 30;
  calc.inputParamFromMeta(p, m);
  QCOMPARE(raw.convertCalls.size(), std::size_t(1));
  // The order is the old camera's code, its recorded pair, the user's pair, then the new camera's
  // code and recorded pair. K90 is 0 and DQN is 4. The old values have to be read before the
  // record is overwritten with the new clip's, or 3200 and 4 would appear in their place.
  QCOMPARE(raw.convertCalls[0], (std::vector<std::int32_t>{0, 5600, 2, 4300, -3, 4, 3200, 4}));
  QCOMPARE(p.input.wbColorSpace, QString("DQN"));
  QCOMPARE(p.input.metaKelvin, 3200);
  QCOMPARE(p.input.metaTint, 4);
  QCOMPARE(p.input.kelvin, 4100);
  QCOMPARE(p.input.tint, -7);
  // For the DQN clip the work space, LUT colour and tone curve move together from the older gamut
  // and curve to Q-Gamut3 and Q-Log3.
  QCOMPARE(p.input.lut.workSpace, QString("Q-Gamut3/Q-Log3"));
  QCOMPARE(p.input.lut.lutColor, QString("Q-Gamut3"));
  QCOMPARE(p.input.lut.toneCurve, QString("Q-Log3"));
  QVERIFY(p.input.metaVpCheck);
  QCOMPARE(p.input.metaVpKelvin, 5000);
  QCOMPARE(p.input.metaVpBlend, 30);
  // Called again with the same camera; a K90 clip keeps the older gamut.
  p.input.lut.workSpace = "Q-Gamut/Q-Log2";
  m.cameraModel = "K90";
  calc.inputParamFromMeta(p, m);
  // The record now holds DQN from the first call, so the K90 clip needs a conversion of its own.
  QCOMPARE(raw.convertCalls.size(), std::size_t(2));
  QCOMPARE(p.input.lut.workSpace, QString("Q-Gamut/Q-Log2"));
}

namespace {

// One clip's metadata followed by the panel choices expected from it. Rows are filled by position,
// so a new field has to be added to all of them in the same place. "Old" and "Old WS" are the
// seeds that lookChoices puts in before the call: a row that expects them checks that the choice
// was left alone, while "NoLUT" means it was actively cleared.
struct LookCase {
  const char* name;
  const char* material;
  const char* cdlGamma;
  const char* monitoringGamma;
  const char* description;
  const char* lookGamma;
  const char* lookColor;
  const char* pre;
  const char* post;
  // expected
  const char* workSpace;
  const char* toneCurve;
  const char* lutColor;
  const char* profile;
  const char* monitorLut;
  bool viewerCheck;
  const char* acesOdt;
};

// Several rows are near twins that isolate one condition. TavrinProf3 and TavrinProf5 differ in
// the profile number only, yet just the first sets a monitor LUT and turns the viewer check on.
// With user8 the LUT colour is Q-Gamut3.Cine, with user0 and the same description it is REC709.
// The pre-CDL text rec709-800 maps to the profile R709(800%), while abc is taken over as it
// stands.
const LookCase kLookCases[] = {
    {"TavrinProf3", "Q-Gamut/Q-Log2", "q-log2", "usr1", "TavrinProf3", "", "", "", "", "Q-Gamut/Q-Log2", "709(800)",
     "REC709", "NoLUT", "3.QLog2_709", true, ""},
    {"TavrinProf5", "Q-Gamut/Q-Log2", "q-log2", "usr1", "TavrinProf5", "", "", "", "", "Q-Gamut/Q-Log2", "709(800)",
     "REC709", "NoLUT", "NoLUT", false, ""},
    {"qd8009g40", "Q-Gamut3/Q-Log3", "rec709", "qd8009g40", "", "", "", "", "", "Custom", "QD8009G40", "REC709",
     "Old", "NoLUT", false, ""},
    {"user8", "Q-Gamut3/Q-Log3", "Undefined", "user8", "qd8009g33", "", "", "", "", "Custom", "QD8009G33",
     "Q-Gamut3.Cine", "Old", "NoLUT", false, ""},
    {"user0", "Q-Gamut3/Q-Log3", "Undefined", "user0", "qd8009g33", "", "", "", "", "Custom", "QD8009G33", "REC709",
     "Old", "NoLUT", false, ""},
    {"user2 profile", "Q-Gamut3/Q-Log3", "rec709", "user2", "TavrinProf1", "", "", "", "", "Q-Gamut/Q-Log2",
     "709(800)", "REC709", "1.DW_709", "NoLUT", false, ""},
    {"hlg live", "Q-Gamut3/Q-Log3", "", "", "HLG (Live) paint_on", "rec2100-hlg", "", "", "", "Custom", "HLG (Live)",
     "REC2020", "NoLUT", "NoLUT", false, ""},
    {"hlg natural", "Q-Gamut3/Q-Log3", "", "", "HLG (Natural) paint_on", "rec2100-hlg", "", "rec709-800", "",
     "Custom", "HLG", "REC2020", "R709(800%)", "NoLUT", false, ""},
    {"aces-cct", "Q-Gamut3/Q-Log3", "", "", "", "aces-cct", "", "", "Rec.709", "ACEScct", "709(800)", "REC709",
     "NoLUT", "Rec.709", true, "Rec.709"},
    {"look q-log3 cine", "Q-Gamut3/Q-Log3", "", "", "", "q-log3", "q-gamut3-cine", "abc", "", "Q-Gamut3.Cine/Q-Log3",
     "709(800)", "REC709", "abc", "NoLUT", false, ""},
    {"Rec709 material", "Rec709", "q-log3", "usr1", "x", "q-log3", "", "", "", "Q-Gamut3/Q-Log3", "709(800)",
     "REC709", "Old", "Old", false, ""},
    {"aces-proxy graded", "Q-Gamut3/Q-Log3", "aces-proxy", "", "Graded look", "", "", "", "", "ACEScc", "709(800)",
     "REC709", "NoLUT", "Old", true, "Rec.709"},
    {"rec2020 q-log3", "Rec2020/Q-Log3", "other", "", "", "", "", "", "", "Rec2020/Q-Log3", "709(800)", "REC709",
     "NoLUT", "NoLUT", false, ""},
    {"unknown keeps", "Q-Gamut3/Q-Log3", "other", "", "", "", "", "", "", "Old WS", "709(800)", "REC709", "Old",
     "Old", false, ""},
};

}  // namespace

void DefaultsTest::lookChoices() {
  for (const LookCase& c : kLookCases) {
    // A new calculation and a new record for each row, so that no choice carries over from the row
    // before.
    Calc calc;
    calc.currentClip = true;
    ParamSettingData d;
    d.cinema.input.lut.profile = "Old";
    d.cinema.input.lut.workSpace = "Old WS";
    d.cinema.viewer.monitorLut = "Old";
    d.cinema.viewer.check = false;
    clipMetaText m = noClipMeta();
    m.materialColorSpace = c.material;
    m.cdlGamma = c.cdlGamma;
    m.monitoringGamma = c.monitoringGamma;
    m.monitoringDescription = c.description;
    m.lookGamma = c.lookGamma;
    m.lookColor = c.lookColor;
    m.preCdlTransform = c.pre;
    m.postCdlTransform = c.post;
    calc.paramFromMeta(m, d);
    // The rows run in a plain loop, not as Qt Test data, so the message has to name the row. A
    // failed check leaves the function and the rows after it do not run.
    const QString ctx = QString::fromLatin1(c.name);
    const LutParam& l = d.cinema.input.lut;
    const QString ws = QString::fromLatin1(c.workSpace) == "Old WS" ? "Old WS" : QString::fromLatin1(c.workSpace);
    QVERIFY2(l.workSpace == ws, qPrintable(ctx + ": " + l.workSpace));
    QVERIFY2(l.toneCurve == QLatin1String(c.toneCurve), qPrintable(ctx + ": " + l.toneCurve));
    QVERIFY2(l.lutColor == QLatin1String(c.lutColor), qPrintable(ctx + ": " + l.lutColor));
    QVERIFY2(l.profile == QLatin1String(c.profile), qPrintable(ctx + ": " + l.profile));
    QVERIFY2(d.cinema.viewer.monitorLut == QLatin1String(c.monitorLut), qPrintable(ctx + ": " + d.cinema.viewer.monitorLut));
    QVERIFY2(d.cinema.viewer.check == c.viewerCheck, qPrintable(ctx));
    QVERIFY2(d.cinema.viewer.acesOdt == QLatin1String(c.acesOdt), qPrintable(ctx));
  }
  // Material follows the record, Rec709 and Rec2020 the user's selection.
  Calc calc;
  calc.currentClip = true;
  ParamSettingData d;
  d.cinema.input.materialColorSelection = "Rec709(toHDR)";
  clipMetaText m = noClipMeta();
  m.materialColorSpace = "Rec2020";
  calc.paramFromMeta(m, d);
  // For a Rec2020 clip the two fields part: metaMaterial keeps what the clip recorded,
  // materialColor takes the user's selection.
  QCOMPARE(d.cinema.input.metaMaterial, QString("Rec2020"));
  QCOMPARE(d.cinema.input.materialColor, QString("Rec709(toHDR)"));
  // The data range starts at the clip's recorded one, whatever the last
  // clip's choice was.
  QVERIFY(!d.cinema.input.inputDataRange);
  // Set against the clip's recorded full range, so the check after the call shows that the panel's
  // old choice does not win.
  d.cinema.input.inputDataRange = false;
  m.fullRangeRecorded = true;
  calc.paramFromMeta(m, d);
  QVERIFY(d.cinema.input.inputDataRange);
  m.fullRangeRecorded = false;
  testsupport::LogCapture log(2);
  m.materialColorSpace = "Q-Gamut3/Q-Log3";
  m.cdlGamma = "other";
  calc.paramFromMeta(m, d);
  // The selection is still Rec709(toHDR), but a camera material ignores it and follows the clip.
  QCOMPARE(d.cinema.input.materialColor, QString("Q-Gamut3/Q-Log3"));
  // The gamma "other" with this material is the combination of the "unknown keeps" row: the look
  // stays as it was and the case is logged.
  QVERIFY(log.Has("PARAM: Unsuported Metadata description"));
}

void DefaultsTest::recordedCdl() {
  Calc calc;
  calc.currentClip = true;
  ParamSettingData d;
  d.cinema.cdl.check = true;
  d.cinema.cdl.contrast = 0.3;
  clipMetaText m = noClipMeta();
  m.materialColorSpace = "Rec709";
  for (int i = 0; i < 3; ++i) {
    m.cdlSlope[i] = 1.2f;
    m.cdlOffset[i] = 0.1f;
    m.cdlPower[i] = 0.8f;
  }
  m.cdlSaturation = 0.9f;
  calc.paramFromMeta(m, d);
  // The recorded slope is divided by one minus the offset: 1.2 / 0.9 = 1.3333. The power is
  // inverted, so 0.8 becomes 1.25. The expected values are worked out in float and then widened,
  // because the same sum in double would differ by more than QCOMPARE's tolerance for doubles.
  QCOMPARE(d.cinema.cdl.slope[0], static_cast<double>(1.2f / (1.0f - 0.1f)));
  QVERIFY(std::fabs(d.cinema.cdl.slope[1] - 1.3333) < 1e-4);
  QCOMPARE(d.cinema.cdl.offset[2], static_cast<double>(0.1f));
  QCOMPARE(d.cinema.cdl.power[0], static_cast<double>(1.0f / 0.8f));
  QCOMPARE(d.cinema.cdl.saturation, static_cast<double>(0.9f));
  // The recorded grade has no contrast here, so the 0.3 left from before must not add to it.
  QCOMPARE(d.cinema.cdl.contrast, 0.0);
  QVERIFY(d.cinema.cdl.check);  // not changed here
}

// Drives the same formulas to their limits, one kind of trouble for each channel. Gains are held
// to 0 to 4, the offset's upper limit is 1, and powers are held to 0.001 to 2.
void DefaultsTest::recordedCdlStaysInRange() {
  Calc calc;
  calc.currentClip = true;
  ParamSettingData d;
  clipMetaText m = noClipMeta();
  m.materialColorSpace = "Rec709";
  m.cdlOffset[0] = 1.0f;   // would divide by zero
  m.cdlSlope[0] = 0.5f;
  m.cdlPower[0] = 0.0f;    // would divide by zero
  m.cdlOffset[1] = 1.5f;   // negative gain, out of range lift
  m.cdlPower[1] = 4.0f;
  m.cdlSlope[2] = 9.0f;    // too large a gain
  calc.paramFromMeta(m, d);
  const CdlParam& c = d.cinema.cdl;
  // The offset of 1 leaves a divisor of zero, and the gain falls back to the neutral 1.0 and not
  // to the upper limit. The power of 0 does go to its upper limit, 2.0.
  QCOMPARE(c.slope[0], 1.0);
  QCOMPARE(c.power[0], 2.0);
  // One minus 1.5 is -0.5, which makes the gain negative, so it is raised to 0. The lift is cut
  // from 1.5 to 1, and the power of 4 inverts to 0.25, inside the range.
  QCOMPARE(c.slope[1], 0.0);
  QCOMPARE(c.offset[1], 1.0);
  QCOMPARE(c.power[1], 0.25);
  QCOMPARE(c.slope[2], 4.0);
  // Also covers what the exact checks leave out, such as the power of the third channel.
  for (int i = 0; i < 3; ++i) {
    QVERIFY(std::isfinite(c.slope[i]) && c.slope[i] >= 0.0 && c.slope[i] <= 4.0);
    QVERIFY(std::isfinite(c.power[i]) && c.power[i] >= 0.001 && c.power[i] <= 2.0);
  }
}

// With currentClip left false, the exposure and white balance of the metadata are still taken
// over, but the look is not: rec709 as look gamma changes neither work space nor monitor LUT. The
// CDL is switched off and made neutral, unlike in recordedCdl, where the switch keeps its state.
void DefaultsTest::noCurrentClip() {
  Calc calc;
  ParamSettingData d;
  d.cinema.input.lut.workSpace = "Custom";
  d.cinema.viewer.monitorLut = "Mine";
  d.cinema.cdl.check = true;
  d.cinema.cdl.slope[0] = 2.0;
  clipMetaText m = noClipMeta();
  m.iso = 1600;
  m.exposureIndex = 1250;
  m.kelvin = 4300;
  m.lookGamma = "rec709";
  calc.paramFromMeta(m, d);
  QCOMPARE(d.cinema.input.materialColor, QString("RAW/V-QRL"));
  QCOMPARE(d.cinema.input.metaMaterial, QString("RAW/V-QRL"));
  QCOMPARE(d.cinema.input.isoBase, 1600);
  QCOMPARE(d.cinema.input.metaExposure, 1250);
  QCOMPARE(d.cinema.input.metaKelvin, 4300);
  QCOMPARE(d.cinema.input.lut.workSpace, QString("Custom"));
  QCOMPARE(d.cinema.viewer.monitorLut, QString("Mine"));
  QVERIFY(!d.cinema.cdl.check);
  QCOMPARE(d.cinema.cdl.slope[0], 1.0);
}

// A ProRes clip from ffmpeg through the real engine: recorded in video range,
// so the panel starts at Legal whatever the last clip's choice and hands
// over "as recorded" (0); Full chosen is handed over as 1.
void DefaultsTest::rangeOfACompressedClip() {
  if (!testsupport::HaveTool("ffmpeg")) {
    // On the CI machine a missing tool fails the test, since a skip could go unnoticed there.
    // QFAIL returns, so the skip below applies to other machines only.
    if (qgetenv("CI") == "true") QFAIL("the independent tool 'ffmpeg' is not on PATH");
    QSKIP("ffmpeg is missing");
  }
  testsupport::TempDir dir;
  QVERIFY(testsupport::Ffmpeg("-f lavfi -i testsrc2=size=128x72:rate=24 -frames:v 1 -c:v prores_ks "
                              "-pix_fmt yuv422p10le '" + (dir.path() / "C001.mov").string() + "'"));
  // Declared after dir and so destroyed before it. The clips are used through plain pointers, so
  // the engine has to live until the last use of them.
  guimedia::Engine engine;
  QVERIFY(engine.ok());
  const std::vector<corvel::IClip*> clips = engine.openFolder(dir.path());
  QCOMPARE(clips.size(), std::size_t{1});
  Calc calc;
  calc.currentClip = true;
  clipMetaText m;
  m.fullRangeRecorded = true;  // the last clip's
  QVERIFY(calc.readClipMeta(clips.front(), m));
  QCOMPARE(m.materialColorSpace, QString("Rec709"));
  QVERIFY(!m.fullRangeRecorded);
  ParamSettingData d;
  // The opposite of what the clip recorded, so the check below sees paramFromMeta reset it.
  d.cinema.input.inputDataRange = true;
  d.cinema.input.materialColorSelection = "Rec709";
  calc.paramFromMeta(m, d);
  QVERIFY(!d.cinema.input.inputDataRange);
  ColorParam out;
  calc.calcColorParams(&out, Calc::calcMode(), d, m);
  QCOMPARE(out.input_color, 7);
  QCOMPARE(out.input_range, 0);
  // Has to come after paramFromMeta, which would set the choice back to the clip's range.
  d.cinema.input.inputDataRange = true;  // the user picks Full
  calc.calcColorParams(&out, Calc::calcMode(), d, m);
  QCOMPARE(out.input_range, 1);
}
