/*
 * Checks how CParameterCalc::readMetaParams turns a clip's CLIP_INFO and codec number into a
 * clipMetaText. infoWith builds a record from small key and text tables, and read() runs the
 * reader on a result that already holds old text, which has to be replaced. The expected values
 * build up in layers: general defaults, then the codec's values, then the clip's own items where
 * they can be read. The last test also goes through Calc with a clip whose info call fails. The
 * noClipMeta helper defined here serves other tests that need colour parameters without a clip.
 */
#include "ColourTests.h"

#include <LogCapture.h>

#include <fendrel/ClipInfo.h>

#include <string>

using namespace colourtest;

namespace {

using Items = std::map<std::wstring, std::wstring>;

// An empty table adds no group at all, which lets a test give the reader the second group without
// the first. The record counts as present either way.
corvel::CLIP_INFO infoWith(const Items& unit, const Items& specific = {}) {
  corvel::CLIP_INFO info;
  info.acquisitionRecordPresent = true;
  if (!unit.empty()) info.acquisitionGroups[L"CameraUnitMetadataSet"] = unit;
  if (!specific.empty()) info.acquisitionGroups[L"TavrinK90CameraMetadataSet"] = specific;
  return info;
}

// A null info stands for no clip. The two planted texts must not survive the call: noClip expects
// both to come back empty.
clipMetaText read(const corvel::CLIP_INFO* info, int codec) {
  clipMetaText meta;
  meta.cameraModel = "left over";
  meta.lookGamma = "left over";
  CParameterCalc::readMetaParams(meta, info, codec);
  return meta;
}

}  // namespace

namespace colourtest {
// Codec 0 with no record leaves the general defaults, such as 800 ISO and 5500 K, with the gamma
// and gamut texts empty.
clipMetaText noClipMeta() { return read(nullptr, 0); }
}  // namespace colourtest

void MetaTest::noClip() {
  const clipMetaText m = read(nullptr, 0);
  QCOMPARE(m.iso, 800);
  QCOMPARE(m.exposureIndex, 800);
  QCOMPARE(m.kelvin, 5500);
  QCOMPARE(m.tint, 0);
  QCOMPARE(m.cdlSlope[1], 1.0f);
  QCOMPARE(m.cdlOffset[2], 0.0f);
  QCOMPARE(m.cdlSaturation, 1.0f);
  // The wall's Kelvin and blend have usable defaults even while the flag says that there is no
  // wall.
  QVERIFY(!m.ledWallPresent);
  QCOMPARE(m.ledWallKelvin, 6500);
  QCOMPARE(m.ledWallBlend, 100);
  for (const QString* t : {&m.gamut, &m.captureGamma, &m.cdlGamma, &m.monitoringGamma, &m.monitoringDescription,
                           &m.lookGamma, &m.lookColor, &m.cameraModel, &m.embeddedLutKey})
    QVERIFY(t->isEmpty());
  QCOMPARE(m.materialColorSpace, QString("Rec709"));
}

void MetaTest::codecTable_data() {
  QTest::addColumn<int>("codec");
  QTest::addColumn<QString>("model");
  QTest::addColumn<QString>("gamma");
  QTest::addColumn<QString>("gamut");
  QTest::addColumn<int>("kelvin");
  // Codecs 5, 11, 12 and 8 go with q-log2, while 14, 15 and 17 go with q-log3. Only 15 brings its
  // own Kelvin, 3200 in place of 5500.
  QTest::newRow("5") << 5 << "K90" << "q-log2" << "q-gamut" << 5500;
  QTest::newRow("11") << 11 << "K70" << "q-log2" << "q-gamut" << 5500;
  QTest::newRow("12") << 12 << "K50" << "q-log2" << "q-gamut" << 5500;
  QTest::newRow("8") << 8 << "RG810" << "q-log2" << "q-gamut" << 5500;
  QTest::newRow("14") << 14 << "DQN" << "q-log3" << "q-gamut3" << 5500;
  QTest::newRow("15") << 15 << "GVX7100" << "q-log3" << "q-gamut3" << 3200;
  QTest::newRow("17") << 17 << "QG3RAW" << "q-log3" << "q-gamut3" << 5500;
}

void MetaTest::codecTable() {
  QFETCH(int, codec);
  QFETCH(QString, model);
  QFETCH(QString, gamma);
  QFETCH(QString, gamut);
  QFETCH(int, kelvin);
  // With no record given, whatever differs from noClip comes from the codec alone.
  const clipMetaText m = read(nullptr, codec);
  QCOMPARE(m.cameraModel, model);
  QCOMPARE(m.captureGamma, QString("scene-linear"));
  QCOMPARE(m.cdlGamma, gamma);
  QCOMPARE(m.monitoringGamma, gamma);
  QCOMPARE(m.monitoringDescription, gamma);
  QCOMPARE(m.gamut, gamut);
  QCOMPARE(m.kelvin, kelvin);
  QCOMPARE(m.materialColorSpace, QString("RAW/V-QRL"));
}

void MetaTest::materialDecisions_data() {
  QTest::addColumn<int>("codec");
  QTest::addColumn<QString>("capture");
  QTest::addColumn<QString>("primaries");
  QTest::addColumn<QString>("material");
  // Codec 13 decides for RAW although the gamma text says q-log3. The other rows use codec 10,
  // where the texts decide.
  QTest::newRow("RAW says q-log3") << 13 << "q-log3" << "" << "RAW/V-QRL";
  QTest::newRow("q-log3 rec2020") << 10 << "q-log3" << "rec2020" << "Rec2020/Q-Log3";
  QTest::newRow("q-log3 q-gamut3") << 10 << "q-log3" << "q-gamut3" << "Q-Gamut3/Q-Log3";
  // This gamma settles the material without any primaries, whereas plain q-log3 is paired with
  // rec2020 or q-gamut3 above.
  QTest::newRow("q-log3-cine") << 10 << "q-log3-cine" << "" << "Q-Gamut3.Cine/Q-Log3";
  QTest::newRow("rec2020 other gamma") << 10 << "hlg" << "rec2020" << "Rec2020";
  QTest::newRow("q-log2") << 10 << "q-log2" << "" << "Q-Gamut/Q-Log2";
  // The texts are compared case-sensitively, so Q-LOG3 is not recognised and the default Rec709
  // stays.
  QTest::newRow("case counts") << 10 << "Q-LOG3" << "" << "Rec709";
}

void MetaTest::materialDecisions() {
  QFETCH(int, codec);
  QFETCH(QString, capture);
  QFETCH(QString, primaries);
  QFETCH(QString, material);
  Items unit{{L"CaptureGammaEquation", capture.toStdWString()}};
  // An empty column means that the item is absent, not that it is present with an empty text.
  if (!primaries.isEmpty()) unit[L"CaptureColorPrimaries"] = primaries.toStdWString();
  const corvel::CLIP_INFO info = infoWith(unit);
  const clipMetaText m = read(&info, codec);
  QCOMPARE(m.captureGamma, capture);
  QCOMPARE(m.materialColorSpace, material);
}

void MetaTest::integerItems_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("value");
  QTest::addColumn<int>("expected");
  QTest::newRow("5600K") << "WhiteBalance" << "5600K" << 5600;
  QTest::newRow("5600k") << "WhiteBalance" << "5600k" << 5600;
  QTest::newRow("5600") << "WhiteBalance" << "5600" << 5600;
  // Apart from one K or k at the end the text must be a whole number. Any other letter, a decimal
  // point, an empty text or a leading blank leaves the default 5500.
  QTest::newRow("5600X keeps") << "WhiteBalance" << "5600X" << 5500;
  QTest::newRow("56.5 keeps") << "WhiteBalance" << "56.5" << 5500;
  QTest::newRow("empty keeps") << "WhiteBalance" << "" << 5500;
  QTest::newRow("blank keeps") << "WhiteBalance" << " 5600" << 5500;
  // Tint is divided by three and cut towards zero: -10 gives -3, not -4, and 2 gives 0, not 1.
  QTest::newRow("tint -10") << "TintCorrection" << "-10" << -3;
  QTest::newRow("tint 2") << "TintCorrection" << "2" << 0;
  QTest::newRow("tint +30") << "TintCorrection" << "+30" << 10;
  // The value does not fit a 32-bit int, so the item is dropped and tint keeps its default 0.
  QTest::newRow("tint huge keeps") << "TintCorrection" << "99999999999" << 0;
}

void MetaTest::integerItems() {
  QFETCH(QString, item);
  QFETCH(QString, value);
  QFETCH(int, expected);
  const corvel::CLIP_INFO info =
      infoWith({{item.toStdWString(), value.toStdWString()}, {L"ISOSensitivity", L"1600"}});
  const clipMetaText m = read(&info, 0);
  QCOMPARE(item == "WhiteBalance" ? m.kelvin : m.tint, expected);
  QCOMPARE(m.iso, 1600);  // the reading goes on after a malformed item
}

void MetaTest::clampsAndLedWall() {
  // Both sensitivities are held within 80 to 32000. The second record swaps the low and the high
  // value, so each field is tried at both ends.
  corvel::CLIP_INFO info = infoWith({{L"ISOSensitivity", L"50"}, {L"ExposureIndexOfPhotoMeter", L"64000"}},
                                    {{L"LightBlendRatioWithLEDWall", L"40"}});
  clipMetaText m = read(&info, 0);
  QCOMPARE(m.iso, 80);
  QCOMPARE(m.exposureIndex, 32000);
  // One wall item is enough to set the flag: this record has only the blend ratio, and Kelvin
  // keeps its default.
  QVERIFY(m.ledWallPresent);
  QCOMPARE(m.ledWallKelvin, 6500);
  QCOMPARE(m.ledWallBlend, 40);
  info = infoWith({{L"ISOSensitivity", L"64000"}, {L"ExposureIndexOfPhotoMeter", L"50"}},
                  {{L"LEDWallColorTemperature", L"bad"}});
  m = read(&info, 0);
  QCOMPARE(m.iso, 32000);
  QCOMPARE(m.exposureIndex, 80);
  // The presence of the item counts, not its value: "bad" cannot be read as a number, yet the wall
  // is reported.
  QVERIFY(m.ledWallPresent);
  QCOMPARE(m.ledWallKelvin, 6500);
}

void MetaTest::cdlRounding() {
  corvel::CLIP_INFO info;
  // The CDL has a flag of its own and is read although the acquisition record is not marked as
  // present.
  info.ascCdlPresent = true;
  // Values are rounded to three decimals, with halves going away from zero: 1.23449 gives 1.234,
  // 1.2345 gives 1.235 and -1.2345 gives -1.235. -0.0004 vanishes to 0 and 0.9996 becomes 1.
  info.ascCdl = {{1.23449f, 1.2345f, -0.0004f}, {-1.2345f, 0.1f, 0.0f}, {0.8f, 1.0f, 2.0f}, 0.9996f};
  // Created before the read so that it catches the lines logged during it.
  testsupport::LogCapture log(2);
  const clipMetaText m = read(&info, 0);
  QCOMPARE(m.cdlSlope[0], 1.234f);
  QCOMPARE(m.cdlSlope[1], 1.235f);
  QCOMPARE(m.cdlSlope[2], 0.0f);
  QCOMPARE(m.cdlOffset[0], -1.235f);
  QCOMPARE(m.cdlOffset[1], 0.1f);
  QCOMPARE(m.cdlPower[0], 0.8f);
  QCOMPARE(m.cdlSaturation, 1.0f);
  // The log shows the values as they came in, before the rounding.
  QVERIFY(log.Has("CDL Slope  1.234490 1.234500 -0.000400"));
  QVERIFY(log.Has("CDL Satulation 0.999600"));
}

void MetaTest::monitoringPrecedence() {
  // Codec 5 alone would give q-log2, so each q-log3 below comes from the clip.
  corvel::CLIP_INFO info = infoWith({}, {{L"MonitoringCharacteristics", L"q-log3"}});
  QCOMPARE(read(&info, 5).monitoringGamma, QString("q-log3"));
  // The base curve wins over the characteristics, but only if it has a text; the empty one in the
  // next record falls back to q-log3.
  info = infoWith({}, {{L"MonitoringCharacteristics", L"q-log3"}, {L"MonitoringBaseCurve", L"usr1"}});
  QCOMPARE(read(&info, 5).monitoringGamma, QString("usr1"));
  info = infoWith({}, {{L"MonitoringCharacteristics", L"q-log3"}, {L"MonitoringBaseCurve", L""}});
  QCOMPARE(read(&info, 5).monitoringGamma, QString("q-log3"));
  info = infoWith({}, {{L"MonitoringDescriptions", L"TavrinProf3"}});
  const clipMetaText m = read(&info, 5);
  // A description changes only the description; the gamma stays with the codec's value.
  QCOMPARE(m.monitoringGamma, QString("q-log2"));
  QCOMPARE(m.monitoringDescription, QString("TavrinProf3"));
  // The second group is read without the first; the flag clear reads nothing.
  info.acquisitionRecordPresent = false;
  QCOMPARE(read(&info, 5).monitoringDescription, QString("q-log2"));
}

void MetaTest::transformTexts_data() {
  QTest::addColumn<QString>("in");
  QTest::addColumn<QString>("out");
  QTest::newRow("none") << "none" << "";
  QTest::newRow("None stays") << "None" << "None";
  // Both prefixes and the .cube ending are removed in one call.
  QTest::newRow("prefixes") << "LUT:Profile:abc.cube" << "abc";
  // The part up to "to" picks the folder: QL3QG3Cto becomes QGamut3Cine/, and QL3QG3to, without
  // the C, becomes QGamut3/.
  QTest::newRow("cine") << "LUT:QL3QG3Ctoq709.cube" << "QGamut3Cine/q709";
  QTest::newRow("q3") << "QL3QG3toq709" << "QGamut3/q709";
  // EMB1: replaces the whole text and drops what follows it; EMB: without the digit is left as it
  // is.
  QTest::newRow("EMB1") << "EMB1:xyz" << "Embedded3DLUT";
  QTest::newRow("EMB:") << "EMB:xyz" << "EMB:xyz";
  QTest::newRow("aces") << "rec709-aces" << "Rec.709";
  QTest::newRow("upper CUBE stays") << "abc.CUBE" << "abc.CUBE";
}

void MetaTest::transformTexts() {
  QFETCH(QString, in);
  QFETCH(QString, out);
  // The name is changed in place, so the fetched row value itself becomes the result.
  CParameterCalc::normalizeTransformName(in);
  QCOMPARE(in, out);
  // The same record in each row: it shows that readMetaParams applies this normalisation to both
  // transform items.
  const corvel::CLIP_INFO info = infoWith({}, {{L"PreCDLTransform", L"LUT:QL3QG3Ctoq709.cube"},
                                               {L"PostCDLTransform", L"none"}});
  const clipMetaText m = read(&info, 0);
  QCOMPARE(m.preCdlTransform, QString("QGamut3Cine/q709"));
  QVERIFY(m.postCdlTransform.isEmpty());
}

void MetaTest::embeddedKeyAndFailedInfo() {
  corvel::CLIP_INFO info;
  info.displayName = L"A001C002";
  info.lutPresent = true;
  info.lutName = L"look1";
  QCOMPARE(read(&info, 0).embeddedLutKey, QString("_A001C002_look1_"));
  // The flag decides, not the name: lutName still holds look1, yet the key is empty.
  info.lutPresent = false;
  QVERIFY(read(&info, 0).embeddedLutKey.isEmpty());

  // A clip whose GetClipInfo fails: the new record reads as clear flags, so
  // only the codec table applies.
  fakes::FakeClip clip(L"/cards/A001C003");
  // Codec 15 is the one whose Kelvin differs from the general default, so 3200 below proves that
  // the codec table was used.
  clip.meta->codec = 15;
  clip.meta->infoResult[0] = corvel::rc::FAIL;
  // Planted to show that it is not used: with the failing call ISO must stay at 800, not 1600.
  clip.meta->info[0] = infoWith({{L"ISOSensitivity", L"1600"}});
  Calc calc;
  ParamSettingData values;
  values.cinema.input.wbColorSpace = "GVX7100";
  ParamSettingData out;
  calc.calcParamSettingDataForClip(&clip, &out);
  QCOMPARE(out.cinema.input.isoBase, 800);
  QCOMPARE(out.cinema.input.metaKelvin, 3200);
  QCOMPARE(out.cinema.input.wbColorSpace, QString("GVX7100"));
}
