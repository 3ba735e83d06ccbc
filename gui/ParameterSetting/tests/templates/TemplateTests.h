// Shared helpers of the template tests: sample records with every member
// away from its default, the records as JSON (the form the independent
// stream codec records.py speaks), xmllint and Python runs, fixture files
// and a panel that records what the template objects hand it.
#pragma once

#include "CommonUi/ccollectdatawidget.h"
#include "Engine/Grading/ctemplatedata.h"
#include "Engine/Grading/paramsettingdata.h"

#include <fendrel/ColorParam.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>

namespace tmpltest {

// Everything is a fixed constant or a formula, so each call returns an equal record. The paired
// members get different values, such as exposure 1600 against metaExposure 640 and tint 12 against
// metaTint -7, so code that mixes up the two halves of a pair shows as a difference.
inline CinemaParam sampleCinema() {
  CinemaParam p;
  InputParam& in = p.input;
  in.checkInput = false;
  in.materialColorSelection = QStringLiteral("Rec2020");
  in.inputDataRange = false;
  in.inputInvOotf = QStringLiteral("PQ");
  in.exposure = 1600;
  in.metaExposure = 640;
  in.kelvin = 4300;
  in.metaKelvin = 5600;
  in.tint = 12;
  in.metaTint = -7;
  in.vpCheck = true;
  in.vpMetaCheck = false;
  in.metaVpCheck = true;
  in.vpKelvin = 3200;
  in.metaVpKelvin = 4800;
  in.vpBlend = 50;
  in.metaVpBlend = 75;
  in.sharpness = 3;
  in.wbColorSpace = QStringLiteral("Model Q7");
  // These cover a fraction, a negative and a large value. The last has seven significant digits,
  // so text written with six, 1.23457e+06, would not read back as 1234567.
  in.linearGain[0] = 0.25;
  in.linearGain[1] = -0.5;
  in.linearGain[2] = 1234567.0;
  LutParam& lut = in.lut;
  lut.editCheck = false;
  lut.toneCurve = QStringLiteral("Tone A");
  lut.lutColor = QStringLiteral("Colour B");
  lut.workSpace = QStringLiteral("Space C");
  lut.profile = QStringLiteral("Profile D");
  lut.editChannel = 2;
  for (int i = 0; i < 4; ++i) {
    // The slope depends on the channel, so the four curves differ: edit[1][2] is 2 * 0.48 +
    // 0.00001 = 0.96001. The small offset leaves entry 0 of each channel at 0.00001 rather than
    // zero.
    for (int j = 0; j < 256; ++j) lut.curves.edit[i][j] = static_cast<float>(j) * (0.37f + 0.11f * i) + 0.00001f;
  }
  // The channels hold 3, 0, 3 and 1 points, so an empty list sits between filled ones and the
  // lengths vary. Coordinates run from 0 to 1 in the first channel and up to 255 in the third.
  lut.knots = {{QPointF(0, 0), QPointF(0.5, 0.6), QPointF(1, 1)},
               {},
               {QPointF(0, 0), QPointF(128, 140.25), QPointF(255, 255)},
               {QPointF(10, 20)}};
  p.cdl.check = true;
  p.cdl.contrast = 0.1;
  p.cdl.brightness = -0.2;
  p.cdl.slope[0] = 1.1;
  p.cdl.slope[1] = 1.2;
  p.cdl.slope[2] = 1.3;
  p.cdl.offset[0] = 0.01;
  p.cdl.offset[1] = 0.02;
  // Small enough that common %g-style formatting writes it with an exponent, as 1e-05.
  p.cdl.offset[2] = 0.00001;
  p.cdl.power[0] = 0.9;
  p.cdl.power[1] = 0.8;
  p.cdl.power[2] = 0.7;
  p.cdl.saturation = 1.5;
  p.viewer.check = false;
  p.viewer.monitorLut = QStringLiteral("Look E");
  p.viewer.acesOdt = QStringLiteral("Odt F");
  p.viewer.acesLmt = QStringLiteral("1.3 Lmt G");
  p.viewer.hdrEotf = QStringLiteral("PQ");
  p.viewer.hdrOotf = QStringLiteral("HLG");
  return p;
}

// Fixed values as in sampleCinema, but in a record with float members and wide strings, which
// colorJson has to convert.
inline ColorParam sampleColor() {
  ColorParam p;
  p.input_color = 8;
  p.input_gamma = 7;
  p.input_range = 2;
  p.input_invootf = 1;
  p.ict_gain_enable = true;
  p.ict_gain0 = 1.25f;
  p.ict_gain1 = 0.75f;
  p.ict_gain2 = 2.5f;
  p.ict_wb_enable = true;
  p.ict_wb_camtype = 3;
  p.ict_kelvin_from = 5600;
  p.ict_kelvin_to = 3200;
  p.ict_tint_from = -15;
  p.ict_tint_to = 40;
  p.ict_vp_enable = true;
  p.ict_vp_kelvin = 4100;
  p.ict_vp_blend = 0.5f;
  p.ict_vp_meta_kelvin = 5100;
  p.ict_vp_meta_blend = 0.5f;
  p.ict_sharpness = 2;
  p.ict_color = 9;
  p.ict_lut_enable = true;
  p.ict_lut_name = L"Look \u00e9t\u00e9";
  p.ict_lut_data_enable = true;
  // The integer division i / 256 numbers the four blocks of 256 entries and lifts each by its
  // number, so equal positions in different blocks differ. Entry 600 is 88 * 0.9 + 2 = 81.2.
  for (int i = 0; i < 1024; ++i) p.ict_lut_data[i] = static_cast<float>(i % 256) * 0.9f + static_cast<float>(i / 256);
  p.cdl_enable = true;
  // Steps of one eighth, from 0.5 up to 1.625, are exact in a float, so no rounding enters these
  // ten values.
  for (int i = 0; i < 10; ++i) p.asc_cdl[i] = 0.5f + 0.125f * static_cast<float>(i);
  p.oct_lut_enable = false;
  p.oct_lut_name = L"Out H";
  p.hdr_enable = true;
  p.hdr_in_name = L"In I";
  p.hdr_yinv_name = L"";
  p.hdr_out_name = L"Out J";
  return p;
}

// Copies the first n values in order. The length is not checked, so v must point to at least n
// elements.
inline QJsonArray reals(const double* v, int n) {
  QJsonArray a;
  for (int i = 0; i < n; ++i) a.append(v[i]);
  return a;
}

inline QJsonArray reals(const float* v, int n) {
  QJsonArray a;
  // Widening to double is exact, so the JSON carries the float's own value: 0.1f appears as about
  // 0.10000000149, not 0.1. A comparison with decimal text therefore needs a tolerance.
  for (int i = 0; i < n; ++i) a.append(static_cast<double>(v[i]));
  return a;
}

// Member names as records.py names them.
inline QJsonObject cinemaJson(const CinemaParam& p) {
  const InputParam& in = p.input;
  QJsonObject o;
  o["checkInput"] = in.checkInput;
  o["materialColorSelection"] = in.materialColorSelection;
  o["inputDataRange"] = in.inputDataRange;
  o["inputInvOotf"] = in.inputInvOotf;
  o["exposure"] = in.exposure;
  o["metaExposure"] = in.metaExposure;
  o["kelvin"] = in.kelvin;
  o["metaKelvin"] = in.metaKelvin;
  o["tint"] = in.tint;
  o["metaTint"] = in.metaTint;
  o["vpCheck"] = in.vpCheck;
  o["vpMetaCheck"] = in.vpMetaCheck;
  o["metaVpCheck"] = in.metaVpCheck;
  o["vpKelvin"] = in.vpKelvin;
  o["metaVpKelvin"] = in.metaVpKelvin;
  o["vpBlend"] = in.vpBlend;
  o["metaVpBlend"] = in.metaVpBlend;
  o["sharpness"] = in.sharpness;
  o["wbColorSpace"] = in.wbColorSpace;
  o["linearGain"] = reals(in.linearGain, 3);
  o["editCheck"] = in.lut.editCheck;
  o["toneCurve"] = in.lut.toneCurve;
  o["lutColor"] = in.lut.lutColor;
  o["workSpace"] = in.lut.workSpace;
  o["profile"] = in.lut.profile;
  o["editChannel"] = in.lut.editChannel;
  QJsonArray edit;
  // The channels are flattened one after another into a single array, so with 256 entries per
  // channel edit[2][5] lands at index 2 * 256 + 5 = 517.
  for (const auto& row : in.lut.curves.edit) {
    for (float v : row) edit.append(static_cast<double>(v));
  }
  o["edit"] = edit;
  QJsonArray knots;
  // Unlike the curves, knots stay nested, one array of [x, y] pairs per channel. A channel without
  // knots still adds an empty array, which keeps the later channels at their index.
  for (const auto& channel : in.lut.knots) {
    QJsonArray points;
    for (const QPointF& k : channel) points.append(QJsonArray{k.x(), k.y()});
    knots.append(points);
  }
  o["knots"] = knots;
  o["cdlCheck"] = p.cdl.check;
  o["contrast"] = p.cdl.contrast;
  o["brightness"] = p.cdl.brightness;
  o["slope"] = reals(p.cdl.slope, 3);
  o["offset"] = reals(p.cdl.offset, 3);
  o["power"] = reals(p.cdl.power, 3);
  o["saturation"] = p.cdl.saturation;
  o["viewerCheck"] = p.viewer.check;
  o["monitorLut"] = p.viewer.monitorLut;
  o["acesOdt"] = p.viewer.acesOdt;
  o["acesLmt"] = p.viewer.acesLmt;
  o["hdrEotf"] = p.viewer.hdrEotf;
  o["hdrOotf"] = p.viewer.hdrOotf;
  return o;
}

// The keys equal the member names of ColorParam. Floats are widened exactly and wide strings
// become QString, so the result can be compared with jsonDiff.
inline QJsonObject colorJson(const ColorParam& p) {
  QJsonObject o;
  o["input_color"] = p.input_color;
  o["input_gamma"] = p.input_gamma;
  o["input_range"] = p.input_range;
  o["input_invootf"] = p.input_invootf;
  o["ict_gain_enable"] = p.ict_gain_enable;
  o["ict_gain0"] = static_cast<double>(p.ict_gain0);
  o["ict_gain1"] = static_cast<double>(p.ict_gain1);
  o["ict_gain2"] = static_cast<double>(p.ict_gain2);
  o["ict_wb_enable"] = p.ict_wb_enable;
  o["ict_wb_camtype"] = p.ict_wb_camtype;
  o["ict_kelvin_from"] = p.ict_kelvin_from;
  o["ict_kelvin_to"] = p.ict_kelvin_to;
  o["ict_tint_from"] = p.ict_tint_from;
  o["ict_tint_to"] = p.ict_tint_to;
  o["ict_vp_enable"] = p.ict_vp_enable;
  o["ict_vp_kelvin"] = p.ict_vp_kelvin;
  o["ict_vp_blend"] = static_cast<double>(p.ict_vp_blend);
  o["ict_vp_meta_kelvin"] = p.ict_vp_meta_kelvin;
  o["ict_vp_meta_blend"] = static_cast<double>(p.ict_vp_meta_blend);
  o["ict_sharpness"] = p.ict_sharpness;
  o["ict_color"] = p.ict_color;
  o["ict_lut_enable"] = p.ict_lut_enable;
  o["ict_lut_name"] = QString::fromStdWString(p.ict_lut_name);
  o["ict_lut_data_enable"] = p.ict_lut_data_enable;
  o["ict_lut_data"] = reals(p.ict_lut_data, 1024);
  o["cdl_enable"] = p.cdl_enable;
  o["asc_cdl"] = reals(p.asc_cdl, 10);
  o["oct_lut_enable"] = p.oct_lut_enable;
  o["oct_lut_name"] = QString::fromStdWString(p.oct_lut_name);
  o["hdr_enable"] = p.hdr_enable;
  o["hdr_in_name"] = QString::fromStdWString(p.hdr_in_name);
  o["hdr_yinv_name"] = QString::fromStdWString(p.hdr_yinv_name);
  o["hdr_out_name"] = QString::fromStdWString(p.hdr_out_name);
  return o;
}

// The first difference between two JSON values, reals compared to a
// relative tolerance (0: exactly); empty when they match.
inline QString jsonDiff(const QJsonValue& a, const QJsonValue& b, double tolerance, const QString& at = QString()) {
  // JSON has one number type, so integer members come through here too and share the tolerance: at
  // 1e-3, 1600 and 1601 match because 1 <= 1.601.
  if (a.isDouble() && b.isDouble()) {
    const double x = a.toDouble();
    const double y = b.toDouble();
    // The tolerance scales with the larger magnitude, so 0 against 0.00001 still differs at 1e-6.
    // The floor keeps the scale above zero.
    const double scale = std::max({std::fabs(x), std::fabs(y), 1e-30});
    if (x == y || (tolerance > 0 && std::fabs(x - y) <= tolerance * scale)) return {};
    // Seventeen significant digits are enough to tell any two different doubles apart in the
    // message.
    return QStringLiteral("%1: %2 != %3").arg(at).arg(x, 0, 'g', 17).arg(y, 0, 'g', 17);
  }
  if (a.type() != b.type()) return at + QStringLiteral(": types differ");
  if (a.isArray()) {
    const QJsonArray x = a.toArray();
    const QJsonArray y = b.toArray();
    // Comparing the sizes first keeps y[i] in range below.
    if (x.size() != y.size()) return QStringLiteral("%1: %2 entries != %3").arg(at).arg(x.size()).arg(y.size());
    for (qsizetype i = 0; i < x.size(); ++i) {
      // The path grows with each level, so a difference deep in the record is reported as, for
      // example, .edit[517].
      const QString d = jsonDiff(x[i], y[i], tolerance, QStringLiteral("%1[%2]").arg(at).arg(i));
      if (!d.isEmpty()) return d;
    }
    return {};
  }
  if (a.isObject()) {
    const QJsonObject x = a.toObject();
    const QJsonObject y = b.toObject();
    // The walk follows the keys of a, so a is the side whose members must all be found in b; the
    // order of the arguments matters.
    for (auto it = x.begin(); it != x.end(); ++it) {
      // Keys with a leading underscore are left out of the comparison, whatever they hold.
      if (it.key().startsWith(QLatin1Char('_'))) continue;
      if (!y.contains(it.key())) return at + QLatin1Char('.') + it.key() + QStringLiteral(" missing");
      const QString d = jsonDiff(it.value(), y[it.key()], tolerance, at + QLatin1Char('.') + it.key());
      if (!d.isEmpty()) return d;
    }
    return {};
  }
  // Strings, booleans and nulls end up here. The multi-argument arg() substitutes in one pass, so
  // a percent sign inside a value is not taken for a placeholder.
  return a == b ? QString() : QStringLiteral("%1: %2 != %3").arg(at, a.toVariant().toString(), b.toVariant().toString());
}

// The macro has to be defined as a string literal when this header is compiled, since
// QStringLiteral accepts nothing else.
inline QString sourceFolder() { return QStringLiteral(QM_TEMPLATE_SOURCE_DIR); }

// Runs a program with input on stdin; false when it cannot start or fails.
inline bool runTool(const QString& program, const QStringList& args, const QByteArray& input, QByteArray& output,
                    QByteArray* errors = nullptr) {
  // The call blocks until the program ends. On an early return the outputs stay untouched and the
  // QProcess destructor kills a program that is still running.
  QProcess process;
  process.start(program, args);
  if (!process.waitForStarted(10000)) return false;
  process.write(input);
  // Signals end of input. A program that reads stdin to its end would otherwise wait until the 60
  // second limit.
  process.closeWriteChannel();
  if (!process.waitForFinished(60000)) return false;
  // Both streams are collected before the exit code is judged, so a caller still gets the error
  // text of a program that ran and failed.
  output = process.readAllStandardOutput();
  if (errors != nullptr) *errors = process.readAllStandardError();
  // The exit code means something only after a normal exit, so a crash is ruled out first.
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// records.py with the given arguments.
inline bool runCodec(const QStringList& args, const QByteArray& input, QByteArray& output, QByteArray* errors) {
  // The script path goes ahead of the caller's arguments, and python3 must be found through the
  // search path.
  return runTool(QStringLiteral("python3"), QStringList{sourceFolder() + QStringLiteral("/records.py")} + args,
                 input, output, errors);
}

// xmllint --xpath on a file; the result text (empty on failure).
inline QString xpath(const QString& file, const QString& expression) {
  QByteArray out;
  if (!runTool(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file}, {}, out)) return {};
  // Trimming drops the newline at the end of the tool's output, but also any white space at the
  // edges of the value itself.
  return QString::fromUtf8(out).trimmed();
}

// Replaces an existing file and writes the bytes without newline translation. The folder must
// already exist, as open does not create it.
inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty result as an empty file.
inline QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// A panel that counts the template objects' calls; getTemplateData fills a
// data object through `fill` when one is set.
class RecordingPanel : public CCollectDataWidget {
  Q_OBJECT

 public:
  explicit RecordingPanel(QWidget* parent = nullptr) : CCollectDataWidget(parent) {}

  void setTemplateData(CBaseData* data) override {
    ++applied;
    // Only the pointer is kept, for comparing identity; it may be dereferenced only while the
    // caller's object lives.
    lastApplied = data;
  }
  void getTemplateData(CBaseData* data) override {
    // Counted even when no fill is set, in which case the data object is left as it came.
    ++collected;
    if (fill) fill(data);
  }

  int applied = 0;
  int collected = 0;
  CBaseData* lastApplied = nullptr;
  // Receives the base type, so the callback casts to the concrete data class itself.
  std::function<void(CBaseData*)> fill;
};

// A cinema panel that keeps its values in a record.
class CinemaValuesPanel : public CCollectDataWidget {
  Q_OBJECT

 public:
  explicit CinemaValuesPanel(QWidget* parent = nullptr) : CCollectDataWidget(parent) {}
  void setTemplateData(CBaseData* data) override {
    // The cast is unchecked, so this panel must be given CinemaTemplateData only. The record is
    // copied, so the panel does not depend on the data object afterwards.
    values = static_cast<CinemaTemplateData*>(data)->param;
    ++applied;
  }
  // The reverse copy, under the same unchecked cast: what was last applied, or put into values
  // directly, is handed back whole.
  void getTemplateData(CBaseData* data) override { static_cast<CinemaTemplateData*>(data)->param = values; }

  CinemaParam values;
  int applied = 0;
};

}  // namespace tmpltest
