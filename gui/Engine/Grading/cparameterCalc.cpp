/*
 * Turns a clip's recorded metadata and the grading panel's settings into the flat ColorParam that
 * drives development, viewing and export, and loads the LUT folders those settings name. Metadata
 * is first condensed into a clipMetaText. That record either seeds the panel values
 * (paramFromMeta, inputParamFromMeta) or, together with them, goes through the staged calculation
 * in calcColorParamsWith, where later stages overwrite scope targets set by earlier ones. Export
 * reuses that calculation or the current clip's result and then strips stages according to the
 * bake code. Calculations for clips off the viewer use a sink that ignores calls, so the shared
 * scopes keep showing the viewer's clip. The raw development object may be null: calculation then
 * skips its LUT type query and white balance conversion, and LUT registration fails.
 */
#include "Engine/Grading/cparameterCalc.h"

#include "CommonUi/commonconstants.h"
#include "CommonUi/isotable.h"
#include "capplog.h"

#include <fendrel/Clip.h>
#include <fendrel/ClipInfo.h>
#include <fendrel/Log.h>
#include <fendrel/RawDevelopment.h>

#include <platform/os/FileLookup.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {

// ---- small helpers ----

std::wstring wide(const QString& text) { return text.toStdWString(); }
QString fromWide(const std::wstring& text) { return QString::fromStdWString(text); }
// Returns a temporary buffer, so a constData() taken from it is valid only until the end of the
// full expression. The log calls use it inside one statement for that reason.
QByteArray utf8(const QString& text) { return text.toUtf8(); }

// A whole decimal number with one optional sign and nothing else, inside
// the 32-bit range.
bool parseStrictInt(const QString& text, std::int32_t& value) {
  // Every failing path returns before value is written, so callers can pass a field that already
  // holds its default.
  if (text.isEmpty()) return false;
  int i = 0;
  bool negative = false;
  if (text[0] == u'+' || text[0] == u'-') {
    negative = text[0] == u'-';
    i = 1;
  }
  // A lone sign has no digits after it and is refused here.
  if (i >= text.size()) return false;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c.unicode() - u'0');
    // Checked after each digit, so the 64-bit sum cannot overflow however long the text is. One
    // more than the maximum is let through because -2147483648 has that magnitude; the range check
    // after the sign is applied refuses +2147483648.
    if (v > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return false;
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// ---- default grading tables ----

const char* const kMonitorLooks[4] = {"1.DW_709", "2.DW_709TypeA", "3.QLog2_709", "4.Cine+709"};
// Shares its index with kMonitoringGammaNames: monitoringGammaIndex searches the ids and
// paramFromMeta uses the result to pick the name, so both arrays must keep the same order and
// length.
const char* const kMonitoringGammaIds[5] = {"q-log2", "q-log3", "rec709-800", "qd8009g40", "qd8009g33"};
const char* const kMonitoringGammaNames[5] = {"Q-Log2", "Q-Log3", "709(800)", "QD8009G40", "QD8009G33"};
// Indexed by the digit after "user" in the monitoring gamma, less one: "user6" gives "Q-Gamut",
// "user8" gives "Q-Gamut3.Cine".
const char* const kUserColours[8] = {"REC709", "REC709", "REC709", "REC709", "REC709",
                                     "Q-Gamut", "Q-Gamut3", "Q-Gamut3.Cine"};

int exposureStepIndex(std::int32_t v) { return isoIndexAtLeast(v); }

// The comparison is exact and case-sensitive. paramFromMeta treats index 2 ("rec709-800") as a
// case of its own, so moving that entry changes its behaviour too.
int monitoringGammaIndex(const QString& id) {
  for (int i = 0; i < 5; ++i)
    if (id == QLatin1String(kMonitoringGammaIds[i])) return i;
  return -1;
}

// The digit after a prefix, -1 when missing or not a digit.
int digitAfter(const QString& text, int prefixLength) {
  if (text.size() <= prefixLength) return -1;
  const QChar c = text[prefixLength];
  return (c >= u'0' && c <= u'9') ? c.unicode() - u'0' : -1;
}

// ---- calculation tables ----

struct MaterialCodes {
  // The defaults are the codes for an unknown material, so an empty initialiser and the final
  // return of materialCodes mean the same.
  std::int32_t color = 0, gamma = 0, range = 1, invootf = 0;
};

// The range code of the panel's choice for a clip: 0 (the pictures are read
// in the range they were recorded in) while the panel shows the clip's
// recorded range, else the range chosen, 1 full or 2 legal. The panel starts
// each clip at its recorded range (paramFromMeta).
int panelRangeCode(bool panelFull, bool recordedFull) {
  // With a clip recorded in video range, a panel on full gives 1 and a panel on video gives 0.
  // With a clip recorded full, a panel on video gives 2.
  if (panelFull == recordedFull) return 0;
  return panelFull ? 1 : 2;
}

// The material table of the calculation and of the export; c the inverse
// OOTF choice, r the range choice. Unknown text: 0, 0, 1, 0.
MaterialCodes materialCodes(const QString& m, int c, int r, bool* raw) {
  // Cleared before the comparisons, so the flag is right for every material and not only when it
  // becomes true.
  if (raw != nullptr) *raw = false;
  // Only the inverse OOTF choice 1 selects 9; choices 0 and 2 both give 10. It matters for the two
  // "(toHDR)" rows alone.
  const int toHdrGamma = c == 1 ? 9 : 10;
  if (m == QLatin1String("RAW/V-QRL")) {
    if (raw != nullptr) *raw = true;
    return {1, 1, 1, 0};
  }
  if (m == QLatin1String("Q-Gamut/Q-Log2")) return {1, 3, 1, 0};
  if (m == QLatin1String("Q-Gamut3/Q-Log3")) return {2, 4, 1, 0};
  if (m == QLatin1String("Q-Gamut3.Cine/Q-Log3")) return {3, 4, 1, 0};
  // The plain Rec2020/Q-Log3 material passes the inverse OOTF choice on, while its "(Live)"
  // variant below fixes it at 0. Both ignore the range choice.
  if (m == QLatin1String("Rec2020/Q-Log3")) return {8, 4, 1, c};
  if (m == QLatin1String("Rec2020/Q-Log3(Live)")) return {8, 4, 1, 0};
  if (m == QLatin1String("Rec2020/PQ")) return {8, 7, r, c};
  if (m == QLatin1String("Rec2020/HLG")) return {8, 8, r, c};
  if (m == QLatin1String("ACESproxy")) return {5, 5, 1, 0};
  if (m == QLatin1String("ACES")) return {4, 11, 1, 0};
  if (m == QLatin1String("Rec709")) return {7, 0, r, 0};
  if (m == QLatin1String("Rec2020")) return {8, 0, r, 0};
  if (m == QLatin1String("Rec709(toHDR)")) return {7, toHdrGamma, r, c};
  if (m == QLatin1String("Rec2020(toHDR)")) return {8, toHdrGamma, r, c};
  return {};
}

// One LUT colour choice: ictColor is the conversion's target code, and rawInputColor replaces the
// input colour for RAW material only. The last two fields aim the vectorscope, and a negative
// gamma leaves the target set so far.
struct LutColourRow {
  const char* name;
  std::int32_t ictColor;
  std::int32_t rawInputColor;
  int gamut;
  int gamma;  // -1: T unchanged
};
// Names must match the panel's text exactly. Each ".QG1" row repeats its base row except for
// rawInputColor, which is 1 instead of 2, so a change to a base row normally belongs in its
// partner as well.
constexpr LutColourRow kLutColours[] = {
    {"REC709", 7, 2, 0, -1},
    {"REC2020", 8, 2, 1, -1},
    {"REC2020.NG", 9, 2, 1, -1},
    {"Q-Gamut", 1, 1, 2, -1},
    {"Q-Gamut3", 2, 2, 2, -1},
    {"Q-Gamut3.Cine", 3, 2, 3, -1},
    {"ACES Primaries 1", 5, 2, 8, 5},
    {"ACES Primaries 0", 4, 2, 8, 5},
    {"P3DCI", 10, 2, 4, -1},
    {"P3D60", 11, 2, 5, -1},
    {"P3D65", 12, 2, 6, -1},
    {"K20", 13, 2, 0, -1},
    {"REC709.QG1", 7, 1, 0, -1},
    {"ACES Primaries 1.QG1", 5, 1, 8, 5},
    {"ACES Primaries 0.QG1", 4, 1, 8, 5},
    {"REC2020.QG1", 8, 1, 1, -1},
    {"P3DCI.QG1", 10, 1, 4, -1},
    {"P3D60.QG1", 11, 1, 5, -1},
    {"P3D65.QG1", 12, 1, 6, -1},
    {"K20.QG1", 13, 1, 0, -1},
};

// The position in this array is itself the curve number sent to the scopes: 1 for PQ and 2 for HLG
// are also written as literals in the calculation. kHdrCurveGamma runs parallel to it.
const char* const kHdrCurves[5] = {"Q-Log3", "PQ", "HLG Variable", "HLG SG12", "Q-Log3(Live)"};
constexpr int kHdrCurveGamma[5] = {4, 6, 8, 7, 9};

// The sink of the quiet calculation.
class NoSink : public IScopeTargetSink {
 public:
  // Having this class lets the calculation run the same way whether or not the scopes may change;
  // the calls simply end here.
  void setWaveformScale(bool, bool, int) override {}
  void setVecscopeTarget(int, int) override {}
};

}  // namespace

// ---- output-size texts ----

// The size table is the program's resolution presets.
std::int32_t sizeCodeFromText(const QString& text) { return resolutionPresetCode(text); }

// An empty list gives false, whatever the code.
bool textsHaveSizeCode(const QStringList& texts, std::int32_t code) {
  return std::any_of(texts.begin(), texts.end(), [code](const QString& t) { return sizeCodeFromText(t) == code; });
}

bool isMarkerSizeCode(std::int32_t code) {
  return code == 8 || code == 9 || code == 10 || code == 11 || code == 16 || code == 17;
}

// Reads the part after the last blank, so "UHD 3840*2160" gives 3840 and 2160. Without a star both
// outputs keep their values; a side that is not a decimal number becomes 0.
void parseResolutionText(const QString& text, int& width, int& height) {
  QString t = text.trimmed();
  const qsizetype blank = t.lastIndexOf(u' ');
  if (blank > 0) t = t.mid(blank);
  const qsizetype star = t.indexOf(u'*');
  if (star < 0) return;
  bool ok = false;
  const int w = t.left(star).trimmed().toInt(&ok, 10);
  width = ok ? w : 0;
  const int h = t.mid(star + 1).trimmed().toInt(&ok, 10);
  height = ok ? h : 0;
}

// Any other text, the empty one included, gives 7. The same codes serve the panel's white balance
// colour space and a clip's camera model, which is how ConvertWhiteBalance gets both of its
// cameras.
std::int32_t cameraModelCode(const QString& model) {
  if (model == QLatin1String("K90")) return 0;
  if (model == QLatin1String("K70") || model == QLatin1String("GVX7100")) return 1;
  if (model == QLatin1String("K50")) return 2;
  if (model == QLatin1String("RG810")) return 3;
  if (model == QLatin1String("DQN")) return 4;
  if (model == QLatin1String("QG3RAW")) return 5;
  return 7;
}

// ---- the context ----

CParameterCalc::CParameterCalc() {
  // Stores one transform chain per EOTF and OOTF pair, in the order input, luminance step, output.
  // calcColorParamsWith reads the list by position and expects exactly three entries.
  const auto add = [this](const char* eotf, const char* ootf, const char* in, const char* yinv, const char* out) {
    m_hdrTransforms.insert(qMakePair(QString::fromLatin1(eotf), QString::fromLatin1(ootf)),
                           QStringList{QString::fromLatin1(in), QString::fromLatin1(yinv), QString::fromLatin1(out)});
  };
  add("Q-Log3", "Bypass", "Un-Q-Log3", "None", "Q-Log3");
  add("Q-Log3", "Q-Log3(Live)", "Un-Q-Log3-Qootf", "None", "Q-Log3");
  add("Q-Log3", "PQ", "Un-Q-Log3-PQootf", "None", "Q-Log3");
  add("Q-Log3", "HLG", "None", "None", "None");
  add("PQ", "Bypass", "Un-Q-Log3", "None", "PQ");
  add("PQ", "Q-Log3(Live)", "Un-Q-Log3-Qootf", "None", "PQ");
  add("PQ", "PQ", "Un-Q-Log3-PQootf", "None", "PQ");
  add("PQ", "HLG", "None", "None", "None");
  add("HLG Variable", "Bypass", "Un-Q-Log3", "InvHLG1000", "HLG");
  add("HLG Variable", "Q-Log3(Live)", "Un-Q-Log3-Qootf", "InvHLG1000", "HLG");
  add("HLG Variable", "PQ", "None", "None", "None");
  add("HLG Variable", "HLG", "Un-Q-Log3", "None", "HLG");
  add("HLG SG12", "Bypass", "Un-Q-Log3", "None", "HLG-InvSG12");
  add("HLG SG12", "Q-Log3(Live)", "Un-Q-Log3-Qootf", "None", "HLG-InvSG12");
  add("HLG SG12", "PQ", "None", "None", "None");
  add("HLG SG12", "HLG", "Un-Q-Log3", "None", "HLG");
  // This EOTF has a single pair. Any other OOTF with it is not found in the map and is handled
  // like the pairs made of three "None" names.
  add("Q-Log3(Live)", "Q-Log3(Live)", "Un-Q-Log3", "None", "Q-Log3");

  // The folder of the executable (also before the application object exists).
  const QString exeDir = QCoreApplication::instance() != nullptr
                             ? QCoreApplication::applicationDirPath()
                             : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
  // Both roots are only defaults until setDataFolders replaces them. updateLuts reads them when it
  // runs, so a change made later needs another scan.
  m_programData = exeDir + QStringLiteral("/Data/");
  m_userData = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
               QStringLiteral("/Tavrin/Quillmar/Data/");
}

CParameterCalc::~CParameterCalc() = default;

// Gives plain default settings. colorParamForClip and calcParamSettingDataForClip take their
// starting values from here.
void CParameterCalc::panelValues(ParamSettingData& data) const { data = ParamSettingData(); }

// ---- metadata ----

void CParameterCalc::readMetaParams(clipMetaText& meta, const corvel::CLIP_INFO* info, int codec) {
  // Everything gets a usable default first, because the items read below are optional and
  // overwrite a field only when they are present and, for numbers, well formed. With a null info
  // these defaults and the codec table are the whole result.
  meta.iso = 800;
  meta.exposureIndex = 800;
  meta.kelvin = 5500;
  meta.tint = 0;
  for (int i = 0; i < 3; ++i) {
    meta.cdlSlope[i] = 1.0f;
    meta.cdlOffset[i] = 0.0f;
    meta.cdlPower[i] = 1.0f;
  }
  meta.cdlSaturation = 1.0f;
  meta.ledWallPresent = false;
  meta.ledWallKelvin = 6500;
  meta.ledWallBlend = 100;
  meta.lookGamma.clear();
  meta.lookColor.clear();
  meta.preCdlTransform.clear();
  meta.postCdlTransform.clear();
  meta.embeddedLutKey.clear();
  meta.cameraModel.clear();
  // Reset here as well, so the overload taking an IClipMeta has to set the real flag after calling
  // this method.
  meta.fullRangeRecorded = false;

  // Codec table.
  bool isRawCodec = true;
  // For a codec outside the table, gamma and gamut stay empty and isRawCodec turns false, so the
  // clip's own metadata must supply them.
  QString log2 = QStringLiteral("q-log2"), log3 = QStringLiteral("q-log3");
  QString gamma, gamut;
  switch (codec) {
    case 5: meta.cameraModel = "K90"; gamma = log2; gamut = "q-gamut"; break;
    case 6: case 11: meta.cameraModel = "K70"; gamma = log2; gamut = "q-gamut"; break;
    case 7: case 12: meta.cameraModel = "K50"; gamma = log2; gamut = "q-gamut"; break;
    case 8: meta.cameraModel = "RG810"; gamma = log2; gamut = "q-gamut"; break;
    case 13: case 14: meta.cameraModel = "DQN"; gamma = log3; gamut = "q-gamut3"; break;
    case 15: meta.cameraModel = "GVX7100"; gamma = log3; gamut = "q-gamut3"; meta.kelvin = 3200; break;
    case 16: case 17: meta.cameraModel = "QG3RAW"; gamma = log3; gamut = "q-gamut3"; break;
    default: isRawCodec = false; break;
  }
  meta.captureGamma = isRawCodec ? QStringLiteral("scene-linear") : QString();
  meta.cdlGamma = gamma;
  meta.monitoringGamma = gamma;
  meta.monitoringDescription = gamma;
  meta.gamut = gamut;

  if (info != nullptr) {
    if (info->acquisitionRecordPresent) {
      // Writes the field only after the whole text has parsed, so a missing or malformed item
      // keeps the default. With dropUnit, "5600K" is read as 5600; a bare "K" becomes empty and
      // fails.
      const auto readInt = [](const std::map<std::wstring, std::wstring>& items, const wchar_t* name,
                              std::int32_t& field, bool dropUnit) -> bool {
        const auto it = items.find(name);
        if (it == items.end()) return false;
        QString text = fromWide(it->second);
        if (dropUnit && !text.isEmpty() && (text.endsWith(u'K') || text.endsWith(u'k'))) text.chop(1);
        std::int32_t v = 0;
        if (!parseStrictInt(text, v)) return false;
        field = v;
        return true;
      };
      const auto logItem = [](const wchar_t* group, const wchar_t* item, const QString& value) {
        CRV_LOG2(3, "NRT:%s/%s = %s", utf8(fromWide(group)).constData(), utf8(fromWide(item)).constData(),
                 utf8(value).constData());
      };
      // Unlike readInt, this takes over whatever text is present, so an item with empty text
      // clears the value that came from the codec table.
      const auto readText = [&logItem](const std::map<std::wstring, std::wstring>& items, const wchar_t* group,
                                       const wchar_t* name, QString& field) -> bool {
        const auto it = items.find(name);
        if (it == items.end()) return false;
        field = fromWide(it->second);
        logItem(group, name, field);
        return true;
      };

      const auto unit = info->acquisitionGroups.find(L"CameraUnitMetadataSet");
      if (unit != info->acquisitionGroups.end()) {
        const auto& items = unit->second;
        if (readInt(items, L"ISOSensitivity", meta.iso, false)) CRV_LOG2(3, "NRT:ISO = %d", meta.iso);
        if (readInt(items, L"ExposureIndexOfPhotoMeter", meta.exposureIndex, false))
          CRV_LOG2(3, "NRT:EI = %d", meta.exposureIndex);
        if (readInt(items, L"WhiteBalance", meta.kelvin, true)) CRV_LOG2(3, "NRT:KELVIN = %d", meta.kelvin);
        // Parsed into a local because the recorded value is in thirds of the stored one: 10
        // becomes 3 and -10 becomes -3. A failed parse leaves the default 0.
        std::int32_t tint = 0;
        if (readInt(items, L"TintCorrection", tint, false)) {
          meta.tint = tint / 3;  // truncates toward zero
          CRV_LOG2(3, "NRT:TINT = %d", meta.tint);
        }
        const auto capture = items.find(L"CaptureGammaEquation");
        if (capture != items.end()) {
          // This can replace "scene-linear" on a RAW clip, but its material does not change,
          // because the choice at the end tests the codec before the capture gamma.
          meta.captureGamma = fromWide(capture->second);
          CRV_LOG2(3, "NRT:CAPTURE = %s", utf8(meta.captureGamma).constData());
        }
        readText(items, L"CameraUnitMetadataSet", L"GammaForCDL", meta.cdlGamma);
        readText(items, L"CameraUnitMetadataSet", L"CaptureColorPrimaries", meta.gamut);
      }

      const auto specific = info->acquisitionGroups.find(L"TavrinK90CameraMetadataSet");
      if (specific != info->acquisitionGroups.end()) {
        const auto& items = specific->second;
        const wchar_t* g = L"TavrinK90CameraMetadataSet";
        QString baseCurve, characteristics;
        readText(items, g, L"MonitoringBaseCurve", baseCurve);
        readText(items, g, L"MonitoringCharacteristics", characteristics);
        readText(items, g, L"MonitoringDescriptions", meta.monitoringDescription);
        readText(items, g, L"GammaForLook", meta.lookGamma);
        readText(items, g, L"ColorForLook", meta.lookColor);
        // The names are normalised only when the item exists. paramFromMeta later compares them
        // with, and assigns them to, the names used in the panel.
        if (readText(items, g, L"PreCDLTransform", meta.preCdlTransform)) normalizeTransformName(meta.preCdlTransform);
        if (readText(items, g, L"PostCDLTransform", meta.postCdlTransform))
          normalizeTransformName(meta.postCdlTransform);
        // The presence of the item marks the LED wall, not a readable number. An unreadable
        // temperature still sets the flag and keeps 6500, and the blend ratio below works the same
        // way with 100.
        if (items.count(L"LEDWallColorTemperature") != 0) {
          meta.ledWallPresent = true;
          if (readInt(items, L"LEDWallColorTemperature", meta.ledWallKelvin, false))
            CRV_LOG2(3, "NRT:VP_KELVIN = %d", meta.ledWallKelvin);
        }
        if (items.count(L"LightBlendRatioWithLEDWall") != 0) {
          meta.ledWallPresent = true;
          if (readInt(items, L"LightBlendRatioWithLEDWall", meta.ledWallBlend, false))
            CRV_LOG2(3, "NRT:VP_BLEND = %d", meta.ledWallBlend);
        }
        // The base curve wins over the characteristics. With neither, the codec's gamma remains.
        if (!baseCurve.isEmpty())
          meta.monitoringGamma = baseCurve;
        else if (!characteristics.isEmpty())
          meta.monitoringGamma = characteristics;
      }
    }

    if (info->ascCdlPresent) {
      const corvel::ColorCorrection& c = info->ascCdl;
      CRV_LOG2(3, "CDL Slope  %f %f %f", c.slope[0], c.slope[1], c.slope[2]);
      CRV_LOG2(3, "CDL Offset %f %f %f", c.offset[0], c.offset[1], c.offset[2]);
      CRV_LOG2(3, "CDL Gamma  %f %f %f", c.power[0], c.power[1], c.power[2]);
      CRV_LOG2(3, "CDL Satulation %f", c.saturation);
      // Rounds to three decimals, half away from zero, by adding half a step and truncating:
      // 1.23456 becomes 1.23506, then 1235, then 1.235. Negative values mirror this.
      const auto round3 = [](float value) -> float {
        double v = value;
        v = v > 0.0 ? v + 0.0005 : v - 0.0005;
        v *= 1000.0;
        // Infinities, NaN and values too large to have decimals are returned unchanged, since
        // scaling and truncating would tell nothing about them.
        if (!std::isfinite(v) || std::fabs(v) >= 9.0e15) return value;  // nothing to round
        const double whole = std::trunc(v);
        return static_cast<float>(whole * 0.001);
      };
      for (int i = 0; i < 3; ++i) {
        meta.cdlSlope[i] = round3(c.slope[i]);
        meta.cdlOffset[i] = round3(c.offset[i]);
        meta.cdlPower[i] = round3(c.power[i]);
      }
      meta.cdlSaturation = round3(c.saturation);
    }

    // Both numbers are divisors in the gain calculation, so a recorded 0 must not get through; it
    // becomes 80 here. The defaults of 800 already lie inside the range, which is why a null info
    // needs no clamp.
    meta.iso = std::clamp(meta.iso, 80, 32000);
    meta.exposureIndex = std::clamp(meta.exposureIndex, 80, 32000);

    // An empty key means the clip carries no LUT, and the calculation relies on that. Otherwise
    // display name and LUT name are joined with underscores: "A001" and "look" give "_A001_look_".
    if (info->lutPresent)
      meta.embeddedLutKey = QStringLiteral("_") + fromWide(info->displayName) + QStringLiteral("_") +
                            fromWide(info->lutName) + QStringLiteral("_");
  }

  // The codec decides first, then the capture gamma, then the gamut. A clip with no acquisition
  // record and no RAW codec has both texts empty and ends as "Rec709".
  if (isRawCodec)
    meta.materialColorSpace = "RAW/V-QRL";
  else if (meta.captureGamma == QLatin1String("q-log2"))
    meta.materialColorSpace = "Q-Gamut/Q-Log2";
  else if (meta.captureGamma == QLatin1String("q-log3"))
    meta.materialColorSpace = meta.gamut == QLatin1String("rec2020") ? "Rec2020/Q-Log3" : "Q-Gamut3/Q-Log3";
  else if (meta.captureGamma == QLatin1String("q-log3-cine"))
    meta.materialColorSpace = "Q-Gamut3.Cine/Q-Log3";
  else if (meta.gamut == QLatin1String("rec2020") || meta.captureGamma == QLatin1String("rec2020"))
    meta.materialColorSpace = "Rec2020";
  else
    meta.materialColorSpace = "Rec709";
}

// The order matters: prefix and extension must be gone before the aliases are compared.
// "LUT:QL3QG3toq709.cube" loses "LUT:", then ".cube", and then becomes "QGamut3/q709". "none"
// becomes an empty name, which callers read as no transform.
void CParameterCalc::normalizeTransformName(QString& name) {
  if (name == QLatin1String("none")) name.clear();
  if (name.startsWith(QLatin1String("LUT:"))) name.remove(0, 4);
  if (name.startsWith(QLatin1String("Profile:"))) name.remove(0, 8);
  if (name.endsWith(QLatin1String(".cube"))) name.chop(5);
  // Accepts "EMB", any one character and a colon, such as "EMB1:name". The rest of the name is
  // dropped because the clip's embedded LUT is found through embeddedLutKey.
  if (name.size() >= 5 && name.startsWith(QLatin1String("EMB")) && name[4] == u':') name = "Embedded3DLUT";
  if (name == QLatin1String("QL3QG3toq709"))
    name = "QGamut3/q709";
  else if (name == QLatin1String("QL3QG3Ctoq709"))
    name = "QGamut3Cine/q709";
  else if (name == QLatin1String("rec709-aces"))
    name = "Rec.709";
}

// ---- calculation ----

void CParameterCalc::calcColorParams(ColorParam* out, int mode, const ParamSettingData& values,
                                     const clipMetaText& meta) const {
  NoSink none;
  calcColorParamsWith(out, mode, values, meta, m_scopeSink != nullptr ? m_scopeSink : &none);
}

void CParameterCalc::calcColorParamsQuiet(ColorParam* out, int mode, const ParamSettingData& values,
                                          const clipMetaText& meta) const {
  // Ignores m_scopeSink even when it is set, so calculating for export or for another clip cannot
  // move the viewer's scopes.
  NoSink none;
  calcColorParamsWith(out, mode, values, meta, &none);
}

void CParameterCalc::calcColorParamsWith(ColorParam* out, int mode, const ParamSettingData& values,
                                         const clipMetaText& meta, IScopeTargetSink* sink) const {
  CRV_LOG2(3, "PARAM: calcColorParams %d", mode);
  corvel::IRawDevelopment* rawDev = m_rawDev;
  // For any mode but 2 the output is left exactly as the caller passed it, so callers should hand
  // in an initialised ColorParam.
  if (mode != 2 || out == nullptr) return;
  ColorParam& p = *out;
  const InputParam& in = values.cinema.input;
  const LutParam& lut = in.lut;
  const CdlParam& cdl = values.cinema.cdl;
  const ViewerParam& viewer = values.cinema.viewer;

  // These collect what the scopes should show. Several stages below assign them again and the last
  // assignment counts, so the stages cannot be reordered freely.
  int gamut = 0, gammaTarget = 1, hdrCurve = 0;
  bool logScale = false, hdrOutput = false, lutType1 = false;

  // 2, 3: material.
  const int c = in.inputInvOotf == QLatin1String("Q-Log3(Live)") ? 1 : in.inputInvOotf == QLatin1String("PQ") ? 2 : 0;
  // The code is relative to the clip's recorded range. materialCodes uses it only for the
  // materials whose range can be chosen and returns 1 for the others.
  const int r = panelRangeCode(in.inputDataRange, meta.fullRangeRecorded);
  bool raw = false;
  const MaterialCodes material = materialCodes(in.materialColor, c, r, &raw);
  p.input_color = material.color;
  p.input_gamma = material.gamma;
  p.input_range = material.range;
  p.input_invootf = material.invootf;

  // 4: LUT colour.
  bool colourKnown = false;
  for (const LutColourRow& row : kLutColours) {
    if (lut.lutColor != QLatin1String(row.name)) continue;
    colourKnown = true;
    p.ict_color = row.ictColor;
    // Only the plain "ACES Primaries 1" row moves to 6 with the ACEScct tone curve. The test on
    // rawInputColor keeps its ".QG1" partner at 5.
    if (row.ictColor == 5 && row.rawInputColor == 2 && lut.toneCurve == QLatin1String("ACEScct")) p.ict_color = 6;
    // For RAW the input colour follows the chosen LUT colour and replaces the 1 from
    // materialCodes; other materials keep the colour of their recording.
    if (raw) p.input_color = row.rawInputColor;
    gamut = row.gamut;
    if (row.gamma >= 0) gammaTarget = row.gamma;
    break;
  }
  if (!colourKnown) gamut = 0;

  // 5: gains.
  p.ict_gain_enable = true;
  // The first factor brings the recording to its metered exposure index, the second to the
  // panel's. With iso 800, index 1600 and a panel exposure of 3200 both are 2, so the gain is 4,
  // and a linearGain of 1 doubles it to 8. Neither divisor may be 0; readMetaParams ensures that.
  const float q = static_cast<float>(meta.exposureIndex) / static_cast<float>(meta.iso);
  const float e = static_cast<float>(in.exposure) / static_cast<float>(meta.exposureIndex);
  float gains[3];
  // With the input section switched off, the panel's exposure and channel gains are ignored but
  // the clip's own index still counts.
  for (int i = 0; i < 3; ++i)
    gains[i] = in.checkInput ? static_cast<float>(std::pow(2.0, in.linearGain[i])) * q * e : q;
  p.ict_gain0 = gains[0];
  p.ict_gain1 = gains[1];
  p.ict_gain2 = gains[2];

  // 6: white balance and LED wall.
  p.ict_wb_enable = in.checkInput;
  p.ict_wb_camtype = cameraModelCode(in.wbColorSpace);
  p.ict_kelvin_from = in.metaKelvin;
  p.ict_kelvin_to = in.kelvin;
  p.ict_tint_from = in.metaTint;
  p.ict_tint_to = in.tint;
  p.ict_vp_enable = in.vpCheck;
  p.ict_vp_kelvin = in.vpKelvin;
  // The panel holds percent and the parameter a fraction: 100 becomes 1.0.
  p.ict_vp_blend = static_cast<float>(in.vpBlend) / 100.0f;
  p.ict_vp_meta_kelvin = in.metaVpKelvin;
  p.ict_vp_meta_blend = static_cast<float>(in.metaVpBlend) / 100.0f;
  p.ict_sharpness = in.sharpness;

  // 7: input LUT.
  p.ict_lut_enable = true;
  p.ict_lut_name.clear();
  // The embedded profile counts only if the clip really has a LUT. Without a key the tone curve
  // below is used, just as for "NoLUT".
  const bool embeddedProfile = lut.profile == QLatin1String("Embedded3DLUT");
  if (lut.profile != QLatin1String("NoLUT") && (!embeddedProfile || !meta.embeddedLutKey.isEmpty())) {
    p.ict_lut_name = wide(embeddedProfile ? meta.embeddedLutKey : lut.profile);
    // A profile fixes the scope targets and discards the gamut and gamma found with the LUT
    // colour.
    gammaTarget = 1;
    gamut = 0;
  } else {
    // A tone curve not named below leaves the gamma target as the LUT colour set it.
    const QString& tone = lut.toneCurve;
    p.ict_lut_name = wide(tone);
    if (tone == QLatin1String("Q-Log2")) {
      gammaTarget = 3;
    } else if (tone == QLatin1String("Q-Log3")) {
      gammaTarget = 4;
    } else if (tone.startsWith(QLatin1String("PQ"))) {
      gammaTarget = 6;
      hdrOutput = true;
      hdrCurve = 1;
    } else if (tone == QLatin1String("HLG")) {
      gammaTarget = 8;
      hdrOutput = true;
      hdrCurve = 2;
    } else if (tone == QLatin1String("Gamma2.2")) {
      gammaTarget = 0;
    } else if (tone == QLatin1String("Gamma2.6")) {
      gammaTarget = 2;
    }
    std::int32_t type = -1;
    // The loaded LUT's type has the last word over the guess from its name. Without the
    // development object, or when the query fails, the guess stays.
    if (rawDev != nullptr && corvel::Succeeded(rawDev->GetLutType(wide(tone), &type))) {
      if (type == 2) {
        gammaTarget = 8;
        hdrCurve = 2;
        hdrOutput = true;
      } else if (type == 1) {
        // Gamma 9 and curve 4 are the "Q-Log3(Live)" entries of kHdrCurveGamma and kHdrCurves. The
        // flag is kept because it also selects the waveform's log scale in stage 12.
        gammaTarget = 9;
        hdrCurve = 4;
        hdrOutput = true;
        lutType1 = true;
      }
    }
  }

  // 8: curve.
  p.ict_lut_data_enable = true;
  // Copies the curve table as one run of 1024 values, so both arrays must hold at least that many,
  // without gaps.
  std::copy(&lut.curves.edit[0][0], &lut.curves.edit[0][0] + 1024, p.ict_lut_data);

  // 9: ASC CDL. Contrast is capped below 1 so the factor stays finite.
  p.cdl_enable = cdl.check;
  {
    // Contrast pivots around 0.45. With contrast 0.5 and brightness 0, t is 0.225, K is 2 and L is
    // -0.45, so 0.45 maps to 2 * 0.45 - 0.45 = 0.45. Contrast -0.5 gives K 0.5 and L 0.225, which
    // keeps 0.45 in place too.
    const double b = cdl.brightness / 10.0;
    const double k = std::min(cdl.contrast, 0.999);
    const double t = 0.45 * std::fabs(k);
    double K = 1.0, L = 0.0;
    if (k >= 0.0) {
      K = 1.0 / (1.0 - t / 0.45);
      L = (b - t) * K;
    } else {
      K = 1.0 - t / 0.45;
      L = b * K + t;
    }
    for (int i = 0; i < 3; ++i) {
      // Undoes the panel's form made in paramFromMeta, where gain is slope / (1 - offset). A gain
      // of 1.0 with offset 0.1 gives the recorded slope 0.9 again.
      const double slope = static_cast<float>((1.0 - cdl.offset[i]) * cdl.slope[i]);
      const double offset = static_cast<float>(cdl.offset[i]);
      // The panel shows the reciprocal of the CDL power. A value of 0 or less has no usable
      // reciprocal and gets 1000, which is also the reciprocal of paramFromMeta's lower limit
      // 0.001.
      const float power = cdl.power[i] > 0.0 ? static_cast<float>(1.0 / cdl.power[i]) : 1000.0f;
      const double scaled = slope * K;
      // The ten values are laid out as three slopes, three offsets, three powers and the
      // saturation. A negative slope is raised to 0, which can happen with contrast below -1,
      // where K turns negative.
      p.asc_cdl[i] = scaled < 0.0 ? 0.0f : static_cast<float>(scaled);
      p.asc_cdl[3 + i] = static_cast<float>(offset + L);
      p.asc_cdl[6 + i] = power;
    }
    p.asc_cdl[9] = static_cast<float>(cdl.saturation);
  }

  // 10: output LUT and HDR.
  p.oct_lut_enable = false;
  p.hdr_enable = false;
  // With the viewer section off, both stages stay disabled. The names are not cleared here, so the
  // enable flags, not the names, say whether a stage applies.
  if (viewer.check) {
    // ACES output applies only to material with known codes that is not display-referred. "ACES
    // Primaries 0" enters this branch but gets no output transform.
    if (p.input_color != 0 && p.input_gamma != 0 && lut.lutColor.startsWith(QLatin1String("ACES"))) {
      if (lut.lutColor.startsWith(QLatin1String("ACES Primaries 1"))) {
        const QString& odt = viewer.acesOdt;
        // Without a look the second part is "1.2" as well: the transform "Rec.709" becomes
        // "ACES/1.2/1.2/Rec.709", matching the group under which updateLuts registers the standard
        // transforms.
        const QString version = viewer.acesLmt == QLatin1String("None") ? QStringLiteral("1.2") : viewer.acesLmt.left(3);
        p.oct_lut_enable = true;
        // The output transforms are registered under "ACES/1.2/<look>/".
        p.oct_lut_name = wide(QStringLiteral("ACES/1.2/") + version + QStringLiteral("/") + odt);
        if (odt.contains(QLatin1String("ST2084"))) {
          hdrOutput = true;
          hdrCurve = 1;
        }
        if (odt.contains(QLatin1String("HLG"))) {
          hdrOutput = true;
          hdrCurve = 2;
        }
        // The scope gamut is read from the transform's name and the first match wins, so a name
        // with both "Rec.2020" and "P3D65" counts as Rec.2020.
        if (odt.contains(QLatin1String("Rec.2020")))
          gamut = 1;
        else if (odt.contains(QLatin1String("DCDM")))
          gamut = 7;
        else if (odt.contains(QLatin1String("P3-DCI")))
          gamut = 4;
        else if (odt.contains(QLatin1String("P3-D60")))
          gamut = 5;
        else if (odt.contains(QLatin1String("P3D65")) || odt.contains(QLatin1String("P3-D65")))
          gamut = 6;
        else
          gamut = 0;
        // The HDR encodings are tested before the names starting with "P3"; a P3 transform with
        // ST2084 thus gets the PQ target 6 and not 2.
        if (odt.contains(QLatin1String("ST2084")))
          gammaTarget = 6;
        else if (odt.contains(QLatin1String("HLG")))
          gammaTarget = 8;
        else if (odt.contains(QLatin1String("DCDM")) || odt.startsWith(QLatin1String("P3")))
          gammaTarget = 2;
        else
          gammaTarget = 1;
      }
    } else {
      // As with the input profile, choosing the embedded LUT on a clip that has none acts like
      // "NoLUT".
      const bool embeddedMonitor = viewer.monitorLut == QLatin1String("Embedded3DLUT");
      if (viewer.monitorLut != QLatin1String("NoLUT") && (!embeddedMonitor || !meta.embeddedLutKey.isEmpty())) {
        p.oct_lut_enable = true;
        p.oct_lut_name = wide(embeddedMonitor ? meta.embeddedLutKey : viewer.monitorLut);
        gammaTarget = 1;
        gamut = 0;
      }
      // Runs after the monitor LUT and replaces the scope targets set there. Both stages can be
      // enabled at once in this work space.
      if (lut.workSpace == QLatin1String("Rec2020/Q-Log3")) {
        const auto it = m_hdrTransforms.constFind(qMakePair(viewer.hdrEotf, viewer.hdrOotf));
        // Pairs the chain cannot serve hold three "None" names: invalid too.
        const bool valid = it != m_hdrTransforms.constEnd() && it->size() == 3 &&
                           !(it->at(0) == QLatin1String("None") && it->at(1) == QLatin1String("None") &&
                             it->at(2) == QLatin1String("None"));
        if (valid) {
          p.hdr_in_name = wide(it->at(0));
          p.hdr_yinv_name = wide(it->at(1));
          p.hdr_out_name = wide(it->at(2));
        } else {
          CRV_LOG1(2, "PARAM: Invalid HDR parameters");
          p.hdr_in_name = p.hdr_yinv_name = p.hdr_out_name = L"None";
        }
        // The stage is enabled even for an invalid pair, with "None" in all three places, so the
        // flag alone does not prove that a transform takes place.
        p.hdr_enable = true;
        hdrOutput = true;
        hdrCurve = 0;
        // An EOTF outside the table keeps curve 0 and the gamma target found earlier.
        int position = -1;
        for (int i = 0; i < 5; ++i)
          if (viewer.hdrEotf == QLatin1String(kHdrCurves[i])) position = i;
        if (position >= 0) {
          hdrCurve = position;
          gammaTarget = kHdrCurveGamma[position];
        }
        gamut = 1;
      }
    }
  }

  // 11: display-referred material.
  if (p.input_gamma == 0) {
    // This comes after the LUT stages on purpose, since gamma code 0 overrides the chosen input
    // LUT and the scope targets. Colour 7 keeps Rec709 and every other colour, the unknown 0
    // included, counts as Rec2020. The "(toHDR)" materials carry code 9 or 10 and are not
    // affected.
    p.ict_color = p.input_color == 7 ? 7 : 8;
    p.ict_lut_name = L"709(800)";
    gamut = p.input_color == 7 ? 0 : 1;
    gammaTarget = 1;
  }

  // 12: log scale of the waveform.
  if (p.hdr_enable) {
    // The scale follows the last enabled stage: HDR first, then the output LUT, and the input LUT
    // only when neither is on.
    logScale = p.hdr_out_name == L"Q-Log3";
  } else if (p.oct_lut_enable) {
    const QString name = fromWide(p.oct_lut_name);
    // Tests for a part of the name, because registered LUT names can have a group in front.
    logScale = name.contains(QLatin1String("3.QLog2_709")) || name.contains(QLatin1String("RRTODT_QMVZ500")) ||
               name.contains(QLatin1String("QLog3_Tavrin_QLog3")) || name.contains(QLatin1String("QLog3_PQ_QLog3"));
  } else if (p.input_color != 0 && p.input_gamma != 0) {
    // Input tone curves carry plain names and are compared whole. lutType1 adds curves recognised
    // by type and not by name.
    const QString name = fromWide(p.ict_lut_name);
    logScale = name == QLatin1String("Q-Log2") || name == QLatin1String("Q-Log3") ||
               name == QLatin1String("DozoDor") || name == QLatin1String("LogC") ||
               name.contains(QLatin1String("3.QLog2_709")) || lutType1;
  }

  // 13: the scopes.
  if (sink != nullptr) {
    sink->setWaveformScale(logScale, hdrOutput, hdrCurve);
    sink->setVecscopeTarget(gamut, gammaTarget);
  }
}

// ---- default grading values ----

void CParameterCalc::inputParamFromMeta(CinemaParam& param, clipMetaText meta) const {
  InputParam& in = param.input;
  // 1: exposure index, keeping the user's offset in steps.
  const int c = exposureStepIndex(meta.exposureIndex);
  // The old panel and metadata values must be read before they are overwritten below. If the
  // previous clip sat at step 10 and the user at 12, a new clip at step 13 gives 13 + 12 - 10 =
  // 15. The clamp keeps the result inside steps 0 to 26 of kIsoTable.
  const int e = exposureStepIndex(in.exposure);
  const int o = exposureStepIndex(in.metaExposure);
  in.exposure = kIsoTable[static_cast<std::size_t>(std::clamp(c + e - o, 0, 26))];
  in.isoBase = meta.iso;
  in.metaExposure = meta.exposureIndex;

  // 2: white balance, keeping the user's offset from the recorded values.
  std::int32_t kelvin = meta.kelvin, tint = meta.tint;
  // The first five arguments describe the previous clip and the user's setting on it, so this has
  // to run before those fields take the new clip's values. Without the development object the
  // recorded values are used and the user's offset is lost.
  if (m_rawDev != nullptr)
    m_rawDev->ConvertWhiteBalance(cameraModelCode(in.wbColorSpace), in.metaKelvin, in.metaTint, in.kelvin, in.tint,
                                  cameraModelCode(meta.cameraModel), meta.kelvin, meta.tint, &kelvin, &tint);
  in.wbColorSpace = meta.cameraModel;
  in.metaKelvin = meta.kelvin;
  in.metaTint = meta.tint;
  in.kelvin = kelvin;
  in.tint = tint;

  // 3: cameras recording in the third-generation gamut.
  if (meta.cameraModel == QLatin1String("DQN") || meta.cameraModel == QLatin1String("QG3RAW") ||
      meta.cameraModel == QLatin1String("GVX7100")) {
    // Only settings still on the first-generation gamut are moved to the third. Any other choice
    // is kept, and nothing is moved back for older cameras.
    if (in.lut.workSpace == QLatin1String("Q-Gamut/Q-Log2")) in.lut.workSpace = "Q-Gamut3/Q-Log3";
    if (in.lut.lutColor == QLatin1String("Q-Gamut")) in.lut.lutColor = "Q-Gamut3";
    if (in.lut.toneCurve == QLatin1String("Q-Log2")) in.lut.toneCurve = "Q-Log3";
  }

  // 4: LED wall.
  in.metaVpCheck = meta.ledWallPresent;
  // Only the recorded LED wall values change here. The panel's own check, temperature and blend
  // stay as they are; getColorParamForExport copies the recorded ones over when vpMetaCheck asks
  // for it.
  in.metaVpKelvin = meta.ledWallKelvin;
  in.metaVpBlend = meta.ledWallBlend;
}

QString CParameterCalc::recordedMaterialColor(const clipMetaText& meta, const QString& selection) {
  // Camera material is fixed by the recording. Only video material leaves the choice to the user.
  const bool video = meta.materialColorSpace == QLatin1String("Rec709") ||
                     meta.materialColorSpace == QLatin1String("Rec2020");
  return video ? selection : meta.materialColorSpace;
}

void CParameterCalc::paramFromMeta(const clipMetaText& meta, ParamSettingData& data) const {
  CinemaParam& C = data.cinema;
  InputParam& in = C.input;
  LutParam& lut = in.lut;
  ViewerParam& viewer = C.viewer;
  CdlParam& cdl = C.cdl;
  // Must come first: it works out the user's offsets from the previous clip's metadata values,
  // which copyInputs overwrites.
  inputParamFromMeta(C, meta);

  const auto copyInputs = [&]() {
    in.isoBase = meta.iso;
    in.metaExposure = meta.exposureIndex;
    in.metaKelvin = meta.kelvin;
    in.metaVpCheck = meta.ledWallPresent;
    in.metaVpKelvin = meta.ledWallKelvin;
    in.metaVpBlend = meta.ledWallBlend;
  };

  // Without a clip the input is set to RAW and the CDL is reset and switched off, while the LUT
  // and viewer settings keep what they had.
  if (!hasCurrentClip()) {
    in.metaMaterial = "RAW/V-QRL";
    in.materialColor = "RAW/V-QRL";
    copyInputs();
    cdl = CdlParam();
    cdl.check = false;
    return;
  }

  in.metaMaterial = meta.materialColorSpace;
  in.inputDataRange = meta.fullRangeRecorded;  // no range chosen yet: the recorded one
  in.materialColor = recordedMaterialColor(meta, in.materialColorSelection);
  copyInputs();

  // These are references into data, so each assignment below changes the panel settings directly,
  // and whatever a branch does not assign keeps its previous value.
  QString& W = lut.workSpace;
  QString& T = lut.toneCurve;
  QString& K = lut.lutColor;
  QString& F = lut.profile;
  QString& V = viewer.monitorLut;
  const QString& desc = meta.monitoringDescription;
  const QString& mg = meta.monitoringGamma;
  const QString paintOn = QStringLiteral("paint_on");

  if (meta.materialColorSpace == QLatin1String("Rec709") || meta.materialColorSpace == QLatin1String("Rec2020")) {
    // Video material only sets the work space; profile, tone curve, LUT colour and monitor LUT
    // stay as the user left them.
    W = "Q-Gamut3/Q-Log3";
  } else if (!meta.lookGamma.isEmpty()) {
    // A recorded look takes precedence over the CDL gamma handled in the other branch. An
    // unrecognised look gamma still gets a work space, the Cine one.
    const QString& lg = meta.lookGamma;
    const bool log3 = lg.startsWith(QLatin1String("q-log3"));
    if (log3 && meta.lookColor == QLatin1String("q-gamut3")) {
      W = "Q-Gamut3/Q-Log3";
    } else if (log3 && meta.lookColor == QLatin1String("q-gamut3-cine")) {
      W = "Q-Gamut3.Cine/Q-Log3";
    } else if (log3 && meta.lookColor == QLatin1String("rec2020")) {
      W = "Rec2020/Q-Log3";
    } else if (lg.startsWith(QLatin1String("aces-"))) {
      W = lg.startsWith(QLatin1String("aces-cct")) ? "ACEScct" : "ACEScc";
      F = "NoLUT";
      if (!meta.postCdlTransform.isEmpty()) {
        viewer.check = true;
        // The post-CDL transform is the ACES output here. Without one there is nothing to view
        // through, so the viewer section is switched off.
        viewer.acesOdt = meta.postCdlTransform;
      } else {
        viewer.check = false;
      }
    } else if (lg == QLatin1String("rec2100-hlg")) {
      W = "Custom";
      K = "REC2020";
      T = "HLG";
      // Nine characters are removed, the eight of "paint_on" and the blank before it: "HLG (Live)
      // paint_on" becomes "HLG (Live)". The Natural variant keeps the plain "HLG" set above.
      if (desc != QLatin1String("HLG (Natural) paint_on") && desc.endsWith(paintOn)) T = desc.left(desc.size() - 9);
    } else if (lg == QLatin1String("rec709")) {
      W = "Custom";
      K = "REC709";
      T = "REC709";
      if (desc.endsWith(paintOn)) T = desc.left(desc.size() - 9);
    } else {
      W = "Q-Gamut3.Cine/Q-Log3";
    }
    // Applies to every look, ACES included: the transform before the CDL becomes the input profile
    // and the one after it the monitor LUT.
    if (meta.preCdlTransform.isEmpty())
      F = "NoLUT";
    else if (meta.preCdlTransform == QLatin1String("rec709-800"))
      F = "R709(800%)";
    else
      F = meta.preCdlTransform;
    V = meta.postCdlTransform.isEmpty() ? QStringLiteral("NoLUT") : meta.postCdlTransform;
  } else {
    const QString& cg = meta.cdlGamma;
    const QString profPrefix = QStringLiteral("TavrinProf");
    if (cg == QLatin1String("q-log2") || cg == QLatin1String("q-log3-cine")) {
      W = cg == QLatin1String("q-log2") ? "Q-Gamut/Q-Log2" : "Q-Gamut3.Cine/Q-Log3";
      F = "NoLUT";
      if (mg.startsWith(QLatin1String("usr"))) {
        if (desc.startsWith(profPrefix)) {
          // "TavrinProf3" gives 3 and so the third monitor look, "3.QLog2_709". A missing or other
          // digit selects no monitor LUT.
          const int d = digitAfter(desc, static_cast<int>(profPrefix.size()));
          if (d >= 1 && d <= 4) {
            V = kMonitorLooks[d - 1];
            viewer.check = true;
          } else {
            V = "NoLUT";
          }
        } else {
          viewer.check = true;
          // A description without the profile prefix is taken as the monitor LUT's name, and the
          // viewer is switched on so that it shows.
          V = desc;
        }
      } else {
        V = "NoLUT";
      }
    } else if (cg == QLatin1String("q-log3")) {
      W = "Q-Gamut3/Q-Log3";
      F = "NoLUT";
      if (mg.startsWith(QLatin1String("usr"))) {
        viewer.check = true;
        V = desc;
      } else {
        V = "NoLUT";
      }
    } else if (cg == QLatin1String("aces-proxy")) {
      W = "ACEScc";
      F = "NoLUT";
      // A graded recording was monitored through Rec.709, so the viewer is switched on with that
      // transform; otherwise it is switched off.
      if (desc.startsWith(QLatin1String("Graded"))) {
        viewer.check = true;
        viewer.acesOdt = "Rec.709";
      } else {
        viewer.check = false;
      }
    } else if (cg == QLatin1String("Undefined") || cg == QLatin1String("rec709")) {
      const int g = monitoringGammaIndex(mg);
      const int h = monitoringGammaIndex(desc);
      // Index 2, "rec709-800", is shown as a profile on the Cine work space. The other known
      // gammas become a Custom work space with their display name as tone curve.
      if (g == 2) {
        W = "Q-Gamut3.Cine/Q-Log3";
        F = "R709(800%)";
        V = "NoLUT";
      } else if (g >= 0) {
        W = "Custom";
        K = "REC709";
        T = kMonitoringGammaNames[g];
        V = "NoLUT";
      } else if (mg.startsWith(QLatin1String("user"))) {
        // Reads one digit only and gives -1 when there is none, so the range tests on it below
        // have to allow for -1.
        const int u = digitAfter(mg, 4);
        if (desc.startsWith(profPrefix)) {
          const int d = digitAfter(desc, static_cast<int>(profPrefix.size()));
          if (d >= 1 && d <= 4) {
            // Digits up to 4, a missing digit (-1) and 6 select the Q-Log2 work space and 8 the
            // Cine one. With 5, 7 and 9 the work space stays and only the profile changes.
            if (u <= 4 || u == 6)
              W = "Q-Gamut/Q-Log2";
            else if (u == 8)
              W = "Q-Gamut3.Cine/Q-Log3";
            F = kMonitorLooks[d - 1];
            V = "NoLUT";
          } else {
            CRV_LOG1(2, "PARAM: Unsuported Workspace for Profile");
          }
        } else if (desc == QLatin1String("LUT:QL3QG3CtoC709.cube") || desc == QLatin1String("LUT:QL3QG3Ctoq709.cube")) {
          // The description is compared with its "LUT:" prefix and extension because, unlike the
          // two CDL transforms, it is not normalised when the metadata is read.
          if (u == 8) W = "Q-Gamut3.Cine/Q-Log3";
          F = "q709";
          V = "NoLUT";
        } else {
          W = "Custom";
          // A known id is shown under its display name, "q-log3" as "Q-Log3"; anything else is
          // taken as the name of the tone curve itself.
          T = h >= 0 ? QString::fromLatin1(kMonitoringGammaNames[h]) : desc;
          V = "NoLUT";
          K = (u >= 1 && u <= 8) ? kUserColours[u - 1] : "REC709";
        }
      }
    } else if (meta.materialColorSpace == QLatin1String("Rec2020/Q-Log3")) {
      W = "Rec2020/Q-Log3";
      F = "NoLUT";
      V = "NoLUT";
    } else {
      // Nothing is assigned, so the work space and LUT choices of the previous clip remain.
      CRV_LOG1(2, "PARAM: Unsuported Metadata description");
    }
  }

  // 5: the recorded CDL as the panel shows it. An offset near 1 gives Gain 1
  // and every value stays inside its control's range, so a recorded offset
  // of 1 or power of 0 cannot reach the controls as an infinity.
  for (int i = 0; i < 3; ++i) {
    const float offset = meta.cdlOffset[i];
    // A recorded slope of 0.9 with offset 0.1 is shown as gain 0.9 / 0.9 = 1.0, and the
    // calculation multiplies it back. Offsets above 1.01 give a negative gain for a positive
    // slope, which the clamp raises to 0.
    const float gain = (offset > 0.99f && offset < 1.01f) ? 1.0f : meta.cdlSlope[i] / (1.0f - offset);
    const float gamma = meta.cdlPower[i] != 0.0f ? 1.0f / meta.cdlPower[i] : std::numeric_limits<float>::infinity();
    // NaN is replaced by the neutral value before the clamp, because every comparison with NaN is
    // false and std::clamp would pass it through. An infinite gamma from a power of 0 ends at 2.0.
    cdl.slope[i] = std::isnan(gain) ? 1.0 : std::clamp(static_cast<double>(gain), 0.0, 4.0);
    cdl.offset[i] = std::isnan(offset) ? 0.0 : std::clamp(static_cast<double>(offset), -1.0, 1.0);
    cdl.power[i] = std::isnan(gamma) ? 1.0 : std::clamp(static_cast<double>(gamma), 0.001, 2.0);
  }
  cdl.saturation = std::isnan(meta.cdlSaturation) ? 1.0 : std::clamp(static_cast<double>(meta.cdlSaturation), 0.0, 5.0);
  // The recorded CDL has no counterpart for these two. At 0 they are neutral, since the
  // calculation then gets K = 1 and L = 0.
  cdl.contrast = 0.0;
  cdl.brightness = 0.0;
}

// ---- export ----

void CParameterCalc::keepInputTransformOnly(ColorParam& colour) {
  // For the two ACES log curves the LUT and the data curve are dropped and the target becomes 4,
  // the code of "ACES Primaries 0" in kLutColours. With other LUTs the input stage stays complete;
  // gains and white balance always remain.
  if (colour.ict_lut_enable && (colour.ict_lut_name == L"ACESproxy" || colour.ict_lut_name == L"ACEScct")) {
    colour.ict_color = 4;
    colour.ict_lut_enable = false;
    colour.ict_lut_data_enable = false;
  }
  colour.cdl_enable = false;
  colour.oct_lut_enable = false;
  colour.hdr_enable = false;
}

ColorParam CParameterCalc::colorParamForClip(const clipMetaText* clip, int bake, bool* hdr) const {
  ParamSettingData data;
  ParamSettingData panel;
  // Only the cinema part is taken from the panel, and into a local copy, so the changes made
  // during export do not reach the panel's settings.
  panelValues(panel);
  data.cinema = panel.cinema;
  return getColorParamForExport(clip, data, bake, hdr);
}

ColorParam CParameterCalc::getColorParamForExport(const clipMetaText* clip, ParamSettingData& data, int bake,
                                                  bool* hdr) const {
  CRV_LOG2(3, "PARAM: getColorParamForExport CLIP=%p Bake=%d", static_cast<const void*>(clip), bake);
  ColorParam result;
  result.ict_lut_name.clear();
  result.oct_lut_name.clear();
  result.hdr_in_name.clear();
  result.hdr_yinv_name.clear();
  result.hdr_out_name.clear();
  CinemaParam& cinema = data.cinema;

  if (clip != nullptr) {
    qDebug() << " getColorParamForExport @ Multiple CLIP";
    // This writes into the caller's data. When the same data is used for several clips in turn,
    // each call carries the user's offsets over from the clip before it.
    inputParamFromMeta(cinema, *clip);
    InputParam& in = cinema.input;
    // Needs the inputParamFromMeta call above, which has just stored this clip's LED wall values
    // in the metaVp fields.
    if (in.vpMetaCheck) {
      in.vpCheck = in.metaVpCheck;
      in.vpKelvin = in.metaVpKelvin;
      in.vpBlend = in.metaVpBlend;
    }
    // Another clip than the one the viewer shows: the scopes stay.
    calcColorParamsQuiet(&result, calcMode(), data, *clip);
    qDebug() << "MaterialColorspace@GUI  : " << cinema.input.materialColor;
    qDebug() << "MaterialRange@GUI : ful = " << cinema.input.inputDataRange;
    qDebug() << "MaterialInvOOTF@GUI : " << cinema.input.inputInvOotf;
    qDebug() << "MaterialColorSpace@CLIP : " << clip->materialColorSpace;
  } else {
    qDebug() << " getColorParamForExport @ Current CLIP";
    // A null clip means the current one: its finished result is copied, not calculated again. If
    // there is none, result keeps its defaults with empty names.
    const ColorParam* current = currentColorParam();
    if (current != nullptr)
      result = *current;
    else
      qDebug() << " Multi with No colorParam!!";
  }

  // The panel's range is a choice only where it differs from what its own
  // clip recorded; unchosen, every exported clip is read as it was recorded.
  const int R = hasCurrentClip() ? panelRangeCode(cinema.input.inputDataRange, m_clipMeta.fullRangeRecorded) : 0;
  const int O = cinema.input.inputInvOotf == QLatin1String("PQ")             ? 2
                : cinema.input.inputInvOotf == QLatin1String("Q-Log3(Live)") ? 1
                                                                             : 0;
  const QString& clipMaterial = clip != nullptr ? clip->materialColorSpace : m_clipMeta.materialColorSpace;
  static const QStringList kCameraMaterials = {"RAW/V-QRL", "Q-Gamut/Q-Log2", "Q-Gamut3/Q-Log3",
                                               "Q-Gamut3.Cine/Q-Log3", "Rec2020/Q-Log3"};
  // These five are the camera materials readMetaParams can produce, and they win over the panel.
  // For Rec709 and Rec2020 clips the panel's material decides, which can be a "(toHDR)" one.
  const QString material = kCameraMaterials.contains(clipMaterial) ? clipMaterial : cinema.input.materialColor;
  MaterialCodes codes;
  bool raw = false;
  // This material is known to the export only; materialCodes would return the unknown codes for
  // it.
  if (material == QLatin1String("Q-Gamut3/Linear"))
    codes = {2, 11, 1, 0};
  else if (material == QLatin1String("Rec2020/Q-Log3(Live)") || material == QLatin1String("ACESproxy"))
    codes = {};  // not materials of the export table
  else
    codes = materialCodes(material, O, R, &raw);
  const auto writeInput = [&](int bakeCode) {
    if (raw) {
      // For RAW the input colour depends on the target already in result, so ict_color must be set
      // before this is called. Target 1 keeps colour 1 and any other target gives 2; the remaining
      // bake codes use 2 in any case.
      if (bakeCode == 0 || bakeCode == 1 || bakeCode == 7)
        result.input_color = result.ict_color == 1 ? 1 : 2;
      else
        result.input_color = 2;
      result.input_gamma = 1;
    } else {
      result.input_color = codes.color;
      result.input_gamma = codes.gamma;
    }
    result.input_range = codes.range;
    result.input_invootf = codes.invootf;
  };

  switch (bake) {
    case 0:
    case 2:
    case 5:
      // These three convert the colour only: bake 0 goes to 1 (Q-Gamut), 2 to 2 (Q-Gamut3) and 5
      // to 4 (ACES Primaries 0), with every other stage off.
      result.ict_color = bake == 0 ? 1 : bake == 2 ? 2 : 4;
      result.ict_gain_enable = result.ict_wb_enable = result.ict_lut_enable = result.ict_lut_data_enable = false;
      result.cdl_enable = result.oct_lut_enable = result.hdr_enable = false;
      writeInput(bake);
      break;
    case 1:
    case 3:
    case 4:
      // These three keep one stage, the log curve that belongs to the target: Q-Log2 for bake 1,
      // Q-Log3 for 3 and 4. The user's exposure, white balance and CDL are left out.
      result.ict_color = bake == 1 ? 1 : bake == 3 ? 2 : 3;
      writeInput(bake);
      result.ict_lut_enable = true;
      result.ict_lut_name = bake == 1 ? L"Q-Log2" : L"Q-Log3";
      result.ict_wb_enable = result.ict_gain_enable = result.ict_lut_data_enable = false;
      result.cdl_enable = result.oct_lut_enable = result.hdr_enable = false;
      break;
    case 6:
      // Keeps the calculated input colour and gamma and replaces only range and inverse OOTF, as
      // the material's own codes may differ from the copied result.
      keepInputTransformOnly(result);
      result.input_range = codes.range;
      result.input_invootf = codes.invootf;
      break;
    default: {
      std::int32_t type = 0;
      // A failed query is set back to 0, so a value left behind by the call cannot pass for an HDR
      // type.
      if (m_rawDev != nullptr && !corvel::Succeeded(m_rawDev->GetLutType(result.ict_lut_name, &type))) type = 0;
      if (hdr != nullptr) {
        const QString oct = fromWide(result.oct_lut_name);
        // The flag is only ever raised, so the caller must clear it first. That also lets one flag
        // gather the answer over several clips. The other bake codes never touch it.
        if (result.hdr_enable ||
            (result.ict_color == 5 && result.oct_lut_enable &&
             (oct.contains(QLatin1String("ST2084")) || oct.contains(QLatin1String("HLG")))) ||
            type == 1 || type == 2)
          *hdr = true;
      }
      // For the current clip the input codes copied from its own result are kept.
      if (clip != nullptr) writeInput(7);
      break;
    }
  }
  return result;
}

// ---- clips off the panel ----

bool CParameterCalc::readMetaParams(clipMetaText& meta, corvel::IClipMeta* clipMeta) {
  corvel::CLIP_INFO info{};
  const bool haveInfo = clipMeta != nullptr && corvel::Succeeded(clipMeta->GetClipInfo(0, &info));
  std::uint32_t codec = 0;
  // Any failure falls back to codec 0, which is not in the codec table, so the clip is treated as
  // not RAW.
  if (clipMeta == nullptr || !corvel::Succeeded(clipMeta->GetVideoCodec(&codec))) codec = 0;
  readMetaParams(meta, haveInfo ? &info : nullptr, static_cast<int>(codec));
  if (clipMeta == nullptr) return false;
  corvel::VIDEO_FORMAT format{};
  // Must follow the call above, which resets the flag. A format that cannot be read counts as
  // video range.
  meta.fullRangeRecorded = corvel::Succeeded(clipMeta->GetVideoFormat(&format)) && format.transferKind == 2;
  return true;
}

bool CParameterCalc::readClipMeta(corvel::IClip* clip, clipMetaText& meta) const {
  corvel::IClipMeta* clipMetaObject = nullptr;
  // On failure meta is not touched at all, so the callers below return before using it.
  if (clip == nullptr || !corvel::Succeeded(clip->GetClipMeta(&clipMetaObject)) || clipMetaObject == nullptr)
    return false;
  return readMetaParams(meta, clipMetaObject);
}

void CParameterCalc::calcColorParamForClip(corvel::IClip* clip, const ParamSettingData* values,
                                           ColorParam* out) const {
  if (clip == nullptr || values == nullptr || out == nullptr) return;
  clipMetaText meta;
  // A clip without readable metadata leaves the output as it was, with no error reported to the
  // caller.
  if (!readClipMeta(clip, meta)) return;
  // Not the clip the viewer shows: the scopes stay.
  calcColorParamsQuiet(out, calcMode(), *values, meta);
}

void CParameterCalc::calcParamSettingDataForClip(corvel::IClip* clip, ParamSettingData* out) const {
  if (clip == nullptr || out == nullptr) return;
  clipMetaText meta;
  if (!readClipMeta(clip, meta)) return;
  // The panel's values must be in place first, because inputParamFromMeta carries their exposure
  // and white balance offsets over to this clip. They are fetched only once the metadata has been
  // read, so a failure leaves the output alone.
  panelValues(*out);
  inputParamFromMeta(out->cinema, meta);
}

void CParameterCalc::applyColorParam(corvel::IClip* clip, const ColorParam* stored, ColorParam* out) {
  if (stored == nullptr || out == nullptr) return;
  if (clip != nullptr) {
    corvel::IClipMeta* meta = nullptr;
    // The clip's defaults go in first and the stored values on top. Fields not copied below, such
    // as gains, CDL, data curve and input range, therefore come from the clip, or stay as passed
    // in when it gives none.
    if (corvel::Succeeded(clip->GetClipMeta(&meta)) && meta != nullptr) meta->GetDefaultColorParam(0, out);
  }
  ColorParam& o = *out;
  const ColorParam& s = *stored;
  o.input_color = s.input_color;
  o.input_gamma = s.input_gamma;
  o.ict_color = s.ict_color;
  o.ict_wb_camtype = s.ict_wb_camtype;
  o.ict_kelvin_from = s.ict_kelvin_from;
  o.ict_kelvin_to = s.ict_kelvin_to;
  o.ict_tint_from = s.ict_tint_from;
  o.ict_tint_to = s.ict_tint_to;
  o.ict_vp_enable = s.ict_vp_enable;
  o.ict_vp_kelvin = s.ict_vp_kelvin;
  o.ict_vp_blend = s.ict_vp_blend;
  o.ict_vp_meta_kelvin = s.ict_vp_meta_kelvin;
  o.ict_vp_meta_blend = s.ict_vp_meta_blend;
  o.ict_sharpness = s.ict_sharpness;
  o.ict_lut_name = s.ict_lut_name;
  o.oct_lut_enable = s.oct_lut_enable;
  o.oct_lut_name = s.oct_lut_name;
  o.hdr_enable = s.hdr_enable;
  o.hdr_in_name = s.hdr_in_name;
  o.hdr_yinv_name = s.hdr_yinv_name;
  o.hdr_out_name = s.hdr_out_name;
  // White balance is switched off even though the stored temperatures and tints are copied.
  o.ict_wb_enable = false;
}

// ---- LUT folder library ----

namespace {

// The folder below base named by the relative path, each part found
// whatever its case; empty when a part is missing.
QString findFolder(const QString& base, const QString& relative) {
  std::filesystem::path folder = std::filesystem::path(base.toStdString());
  // Empty parts are skipped, so doubled or trailing slashes do no harm. Each part is looked up in
  // the folder found before it, which lets the names in updateLuts match on a case-sensitive file
  // system.
  for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts)) {
    const std::filesystem::path next = platform::os::FindFileNoCase(folder, part.toStdString());
    std::error_code ec;
    if (next.empty() || !std::filesystem::is_directory(next, ec)) return QString();
    folder = next;
  }
  return QString::fromStdString(folder.string());
}

// The regular, not hidden files of the folder matching one of the patterns
// (ignoring case), sorted by name ignoring case. A missing folder gives none.
QFileInfoList scanFolder(const QString& base, const QString& relative, const QStringList& patterns) {
  const QString folder = findFolder(base, relative);
  // Checked explicitly, because a QDir built from an empty path means the current directory and
  // its files would be listed instead.
  if (folder.isEmpty()) return {};
  QDir dir(folder);
  return dir.entryInfoList(patterns, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

constexpr const char* kParameterCalcSource = "ParameterSetting\\cparameterCalc";

// A step of the LUT scan: information, written on every start.
#define QM_LUT_STEP(text) \
  CAppLog::write(CAppLog::LOG_INFO, kParameterCalcSource, __LINE__, "CParameterSetting::updateLuts", "%s", text)

}  // namespace

void CParameterCalc::setDataFolders(const QString& programData, const QString& userData) {
  // Only stores the paths; updateLuts has to run afterwards for them to take effect.
  m_programData = programData;
  m_userData = userData;
}

bool CParameterCalc::register3DLut(const QString& path, const QString& group, std::int32_t* profileId) {
  if (m_rawDev == nullptr) return false;
  std::int32_t id = 0;
  // Only the plain OK code counts as registered, and profileId is written in that case alone.
  const bool ok = m_rawDev->Load3DLut(wide(path), wide(group), &id) == corvel::rc::OK;
  if (ok && profileId != nullptr) *profileId = id;
  return ok;
}

bool CParameterCalc::register1DLut(const QString& path) {
  return m_rawDev != nullptr && m_rawDev->Load1DLut(wide(path)) == corvel::rc::OK;
}

bool CParameterCalc::register3x3Matrix(const QString& path) {
  return m_rawDev != nullptr && m_rawDev->Load3x3Matrix(wide(path)) == corvel::rc::OK;
}

void CParameterCalc::updateLuts() {
  const QString& P = m_programData;
  const QString& U = m_userData;
  const QStringList cube{QStringLiteral("*.cube")};
  const QStringList oneD{QStringLiteral("*.spi1d"), QStringLiteral("*.lut"), QStringLiteral("*.txt")};
  const QStringList matrix{QStringLiteral("*.spimtx"), QStringLiteral("*.matrix"), QStringLiteral("*.txt")};
  auto& L = m_lutLists.lists;
  // Cleared first so that a second scan does not list every LUT twice. Without the development
  // object each registration fails and the lists stay empty.
  for (QStringList& list : L) list.clear();

  // Registers every 3D LUT of a folder under the group; the names that
  // registered go to the list (when given).
  const auto load3D = [this](const QFileInfoList& files, const QString& group, QStringList* names) {
    for (const QFileInfo& f : files) {
      std::int32_t id = 0;
      // A file that fails to register is not listed, so the panel offers no name that cannot be
      // used. Only the last extension is dropped: "a.b.cube" is listed as "a.b".
      if (register3DLut(f.filePath(), group, &id) && names != nullptr) names->append(f.completeBaseName());
    }
  };
  // The same for the look profiles of one gamut: listed by profile id.
  const auto loadProfiles = [this](const QFileInfoList& files, const QString& group, QStringList& names) {
    std::vector<std::pair<QString, std::int32_t>> registered;
    for (const QFileInfo& f : files) {
      std::int32_t id = 0;
      if (register3DLut(f.filePath(), group, &id)) registered.emplace_back(f.completeBaseName(), id);
    }
    if (registered.empty()) return;
    names.clear();
    // Ids are assigned during registration and set the order of the list. Only ids 0 to 19 are
    // listed; a profile with another id is registered but not offered, and of two with the same id
    // only the first by file name appears.
    for (std::int32_t id = 0; id < 20; ++id) {
      for (const auto& entry : registered) {
        if (entry.second == id) {
          names.append(entry.first);
          break;
        }
      }
    }
  };

  QM_LUT_STEP("Load ACES Lut");
  load3D(scanFolder(P, "ACEScct/1.2/1.2", cube), "ACES/1.2/1.2/", &L[lutListRecord::AcesOdt]);
  {
    const QFileInfoList looks = scanFolder(P, "ACEScct/1.2/LMT", cube);
    // Walks the sorted files backwards, so the looks are listed in descending name order.
    for (auto it = looks.crbegin(); it != looks.crend(); ++it) {
      std::int32_t id = 0;
      if (register3DLut(it->filePath(), "ACES/1.2/LMT/", &id)) L[lutListRecord::AcesLmt].append(it->completeBaseName());
    }
  }
  // Needs the look list filled just above, since each look's name is also its folder and group. No
  // names are collected, because the transforms were already listed from the standard folder.
  for (const QString& look : L[lutListRecord::AcesLmt])
    load3D(scanFolder(P, "ACEScct/1.2/" + look, cube), "ACES/1.2/" + look + "/", nullptr);
  {
    const QString orderFolder = findFolder(P, "ACEScct");
    const std::filesystem::path orderPath =
        orderFolder.isEmpty() ? std::filesystem::path()
                              : platform::os::FindFileNoCase(orderFolder.toStdString(), "order.txt");
    QFile order(QString::fromStdString(orderPath.string()));
    if (!orderPath.empty() && order.open(QIODevice::ReadOnly | QIODevice::Text)) {
      // Names in the order file move to the front and the rest follow in their old order: A, B, C
      // with a file naming C and A becomes C, A, B. Taking each match out of the waiting list
      // ignores repeated lines, and unknown lines have no effect.
      QStringList waiting = L[lutListRecord::AcesOdt];
      QStringList ordered;
      QTextStream stream(&order);
      QString line;
      while (stream.readLineInto(&line)) {
        const qsizetype at = waiting.indexOf(line);
        if (at >= 0) ordered.append(waiting.takeAt(at));
      }
      L[lutListRecord::AcesOdt] = ordered + waiting;
    }
  }

  QM_LUT_STEP("Load HDR Lut");
  load3D(scanFolder(P, "HDR", cube), "HDR/", nullptr);
  QM_LUT_STEP("Load Profile Lut (Common)");
  load3D(scanFolder(P, "LookProfile", cube), QString(), &L[lutListRecord::LookCommon]);
  QM_LUT_STEP("Load Profile Lut (QGamut1)");
  load3D(scanFolder(P, "LookProfile/QGamut1", cube), "QGamut1/", &L[lutListRecord::LookQGamut]);
  QM_LUT_STEP("Load Profile Lut (QGamut3)");
  loadProfiles(scanFolder(P, "LookProfile/QGamut3", cube), "QGamut3/", L[lutListRecord::LookQGamut3]);
  QM_LUT_STEP("Load Profile Lut (QGamut3C)");
  loadProfiles(scanFolder(P, "LookProfile/QGamut3Cine", cube), "QGamut3Cine/", L[lutListRecord::LookQGamut3Cine]);
  QM_LUT_STEP("Load output viewing Lut");
  load3D(scanFolder(P, "OutputLut", cube), QString(), &L[lutListRecord::OutputViewing]);
  QM_LUT_STEP("Load System Lut");
  load3D(scanFolder(P, "System", cube), QString(), nullptr);
  QM_LUT_STEP("Load User 3D Lut");
  load3D(scanFolder(U, "Lut", cube), QString(), &L[lutListRecord::User3D]);
  QM_LUT_STEP("Load User 1D-LUT");
  // This folder was already scanned for cubes; here only the 1D extensions are taken. The Oct_Lut
  // files below are appended to the same list.
  for (const QFileInfo& f : scanFolder(U, "Lut", oneD))
    if (register1DLut(f.filePath())) L[lutListRecord::User1D].append(f.completeBaseName());
  QM_LUT_STEP("Load OCT 1D-LUT");
  for (const QFileInfo& f : scanFolder(U, "Oct_Lut", oneD))
    if (register1DLut(f.filePath())) L[lutListRecord::User1D].append(f.completeBaseName());
  QM_LUT_STEP("Load OCT 3x3");
  // The matrices are registered but not listed. "*.txt" is a pattern for both curves and matrices,
  // so the folder is what tells them apart.
  for (const QFileInfo& f : scanFolder(U, "Oct_Matrix", matrix)) register3x3Matrix(f.filePath());

  // Called once, after the last folder, so whoever reacts to it finds all lists complete and in
  // their final order.
  lutListsUpdated();
}
