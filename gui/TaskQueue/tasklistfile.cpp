/*
 * Writes the task queue to an XML job list and rebuilds tasks from it. On saving, Writer turns
 * each row into a Task element with a Param_input and a Param_output group, and the finished bytes
 * replace the file. On loading, readFile parses the document and indexes its Tasks by id, then
 * load fills a RestoredTask from each through Group, readTask, readColour and readVideo and hands
 * them over in order. The tables serve both directions, so their texts are part of the file
 * format. A failed read sets m_unreadable, which makes the next save move the old file aside
 * before writing.
 */
#include "TaskQueue/tasklistfile.h"

#include "Engine/Playlist/cconvertcorvel.h"
#include "capplog.h"

#include <platform/os/FileReplace.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStringView>
#include <QXmlStreamWriter>

#include <boost/any.hpp>

#include <array>
#include <charconv>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

constexpr const char* kTaskListFileSource = "tasklistfile.cpp";
constexpr const char* kSaveFunction = "CTaskQueue::saveTask";
constexpr const char* kLoadFunction = "CTaskQueue::loadTask";
// Goes into the root's version attribute. readFile and load do not compare it, so changing it does
// not turn older lists away.
constexpr const char* kRootVersion = "Quillmar 5.1";
// The table of 1024 values is split over four keys of 256 each. Entry 300, for instance, stands in
// ICT_LUT_DATA1 at position 44. Writer::output and readColour both rely on this split.
constexpr int kLutQuarter = 256;
constexpr int kLutQuarters = 4;
// Longer texts for the record's wide strings refuse the task.
constexpr qsizetype kMaxWideText = 999;
constexpr std::uint32_t kAudioBwf = corvel::FORMAT_TYPE_BWF;
// Stands for a task without audio export; readTask also stores it when the audio text is anything
// but BWF.
constexpr std::uint32_t kNoFormat = corvel::FORMAT_NONE;

// Texts the queue window translates under its own name.
QString queueText(const char* text) { return QCoreApplication::translate("CTaskQueue", text); }

// ---- enumeration tables: code -> text, empty where a code has no text

using Table = std::initializer_list<std::pair<int, const char*>>;

// The code is taken as long long so that signed and unsigned 32-bit fields compare by value: an
// unsigned 4294967295 does not turn into -1 and match by accident. A code without an entry gives
// an empty text.
QString tableText(const Table& table, long long code) {
  for (const auto& [c, text] : table)
    if (c == code) return QString::fromLatin1(text);
  return {};
}

// The fallback covers both an empty text and one that is not in the table. A caller that must tell
// a missing text from code 0 passes a value no entry uses, as readTask does with -1 for the
// overwrite mode.
int tableCode(const Table& table, const QString& text, int fallback) {
  if (text.isEmpty()) return fallback;
  for (const auto& [c, t] : table)
    if (text == QLatin1String(t)) return c;
  return fallback;
}

// Each table is an initializer_list whose backing array lives just as long as the named object it
// initialises. Copying such a list out of a function or a temporary would leave it pointing at a
// dead array, so the tables stay objects at namespace scope.
const Table kOverwriteModes{{0, "OVERWRITE_MODE_ERROR"}, {1, "OVERWRITE_MODE_OVERWRITE"}, {2, "OVERWRITE_MODE_RENAME"}};
const Table kTiffCodecs{{0, "TIFF_UNCOMPRESS"}, {1, "TIFF_LZW"}, {2, "TIFF_PACKBIT"}, {3, "TIFF_DEFLATE"},
                        {4, "TIFF_ADOBE_DEFLATE"}};
const Table kExrCodecs{{0, "EXR_UNCOMPRESS"}, {1, "EXR_RLE"},   {2, "EXR_ZIPS"}, {3, "EXR_ZIP"},  {4, "EXR_PIZ"},
                       {5, "EXR_PXR24"},      {6, "EXR_B44"},   {7, "EXR_B44A"}, {8, "EXR_DWAA"}, {9, "EXR_DWAB"}};
const Table kProresModes{{0, "PRORES_422_PROXY"}, {1, "PRORES_422_LT"}, {2, "PRORES_422"},
                         {3, "PRORES_422_HQ"},    {4, "PRORES_4444"},   {5, "PRORES_4444_XQ"}};
const Table kVespModes{{0, "VESP_422_LITE"}, {1, "VESP_422_SQ"}, {2, "VESP_444_SQ"}, {3, "VESP_444_HQ"},
                       {4, "VESP_444_HQ12"}};
const Table kHelvoClasses{{0, "HELVO_CLASS300"}, {1, "HELVO_CLASS480"}};
// Codes may have gaps and are matched by value, not by position. Code 6 has no entry here or in
// the gammas, so it is written as an empty text, which reads back as code 0.
const Table kColorSpaces{{0, "COLOR_NONE"},       {1, "COLOR_Q_GAMUT"},  {2, "COLOR_Q_GAMUT3"},
                         {3, "COLOR_Q_GAMUT3CINE"}, {4, "COLOR_ACES"},   {5, "COLOR_ACES1"},
                         {7, "COLOR_REC709"},     {8, "COLOR_REC2020"},  {9, "COLOR_REC2020_NG"},
                         {10, "COLOR_P3DCI"},     {11, "COLOR_P3D60"},   {12, "COLOR_P3D65"},
                         {13, "COLOR_K20"}};
const Table kGammas{{0, "GAMMA_NONE"},  {1, "GAMMA_LINEAR"},    {2, "GAMMA_Q_LOG1"}, {3, "GAMMA_Q_LOG2"},
                    {4, "GAMMA_Q_LOG3"}, {5, "GAMMA_ACESPROXY"}, {7, "GAMMA_PQ"},     {8, "GAMMA_HLG"},
                    {9, "GAMMA_G24"}};
const Table kCameraTypes{{0, "WB_K90"},    {1, "WB_K70"}, {2, "WB_K50"},    {3, "WB_RG810"}, {4, "WB_JT4"},
                         {5, "WB_VU3RAW"}, {6, "WB_NORM"}, {7, "WB_DAVOVO"}, {8, "WB_QM23"}};

// The video formats: id and FORMAT_TYPE text.
const Table kVideoFormats{{corvel::FORMAT_TYPE_DPX, "FORMAT_TYPE_DPX"},
                          {corvel::FORMAT_TYPE_TIFF, "FORMAT_TYPE_TIFF"},
                          {corvel::FORMAT_TYPE_EXR, "FORMAT_TYPE_EXR"},
                          {corvel::FORMAT_TYPE_DNXHD, "FORMAT_TYPE_DNXHD"},
                          {corvel::FORMAT_TYPE_PRORES, "FORMAT_TYPE_PRORES"},
                          {corvel::FORMAT_TYPE_VESP, "FORMAT_TYPE_VESP"},
                          {corvel::FORMAT_TYPE_HELVO, "FORMAT_TYPE_HELVO"},
                          {corvel::FORMAT_TYPE_TAVRINHELVO, "FORMAT_TYPE_TAVRINHELVO"},
                          {corvel::FORMAT_TYPE_MXF, "FORMAT_TYPE_MXF"}};
// Written when a video format has no entry in kVideoFormats. readVideo maps it back to format 0
// with an empty parameter holder.
constexpr const char* kUnknownFormat = "FORMAT_TYPE_UNKNOWN";

// The array index is the number of the quarter, so the order of the names decides which 256 values
// each key holds.
const std::array<const char*, kLutQuarters> kLutKeys{"ICT_LUT_DATA0", "ICT_LUT_DATA1", "ICT_LUT_DATA2",
                                                     "ICT_LUT_DATA3"};
// The order must match the effect array in Writer::output, which pairs name i with value i.
// Reading goes by name, so a mismatch would put values under the wrong attributes without any
// error.
const std::array<const char*, 7> kEffectOptions{"flip", "anamorphic", "aspect", "scaling",
                                                "thickness", "intensity", "mask"};

QString flagText(bool on) { return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }
// Some keys hold "1" or "0" instead of "TRUE" or "FALSE". The two forms are not interchangeable:
// Group::isTrue accepts only "TRUE", and the digit keys are read as integers.
QString digitText(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
QString wide(const std::wstring& text) { return QString::fromStdWString(text); }

// The video holder's record, or the record's defaults when the holder does
// not hold that type (the keys are then written from the defaults).
template <typename T>
T heldOr(const boost::any& holder) {
  // The pointer form of any_cast gives null for an empty holder or another type, where the value
  // form would throw. The type must match exactly; a related type counts as a mismatch.
  const T* held = boost::any_cast<T>(&holder);
  return held ? *held : T{};
}

// The text after the last '/', or the whole text.
QString afterLastSlash(const QString& text) { return text.mid(text.lastIndexOf(u'/') + 1); }

// The characters before position; the whole text when the position is
// negative (the character that gives it is absent or first).
QString cutAt(const QString& text, qsizetype position) { return position < 0 ? text : text.left(position); }

// ---- writing

class Writer {
 public:
  // The XML writer keeps the pointer and appends to the array as it goes, so the array must
  // outlive this object.
  explicit Writer(QByteArray& out) : m_xml(&out) {
    m_xml.setAutoFormatting(true);
    m_xml.setAutoFormattingIndent(4);
  }

  QXmlStreamWriter& xml() { return m_xml; }

  // writeEmptyElement leaves the tag open for attributes until the next element starts. The value
  // must therefore follow at once, before anything else is written.
  void key(const char* name, const QString& value) {
    m_xml.writeEmptyElement(QLatin1String(name));
    m_xml.writeAttribute(QStringLiteral("value"), value);
  }
  // The integer overloads cover long long and both 32-bit types. A value of unsigned 64-bit type
  // would match none of them better than the others and be ambiguous, so it needs a cast such as
  // the one for StartFrame.
  void key(const char* name, long long value) { key(name, QString::number(value)); }
  void key(const char* name, std::uint32_t value) { key(name, QString::number(value)); }
  void key(const char* name, std::int32_t value) { key(name, QString::number(value)); }
  void flag(const char* name, bool on) { key(name, flagText(on)); }

  // Puts a short array into one element, as attributes value0, value1 and so on. A count of 10
  // ends at value9; the array must hold at least that many, and readColour asks for the same
  // names.
  void numbers(const char* name, const float* values, int count) {
    m_xml.writeEmptyElement(QLatin1String(name));
    for (int i = 0; i < count; ++i)
      m_xml.writeAttribute(QStringLiteral("value%1").arg(i), TaskListFile::floatText(values[i]));
  }

  void input(const TaskListRow& row) {
    const TaskRecord& r = row.record;
    QString reason;
    // Only a failed task has a reason, taken from the first '[' of the row's status onwards.
    // "Error [disk full]" is written as State "Error" and Reason " [disk full]"; the leading blank
    // lets readTask rebuild the status by simply joining the two. A status without a bracket
    // leaves the reason empty.
    if (r.stateText == queueText("Error")) {
      const qsizetype bracket = row.statusText.indexOf(u'[');
      if (bracket >= 0) reason = QLatin1Char(' ') + row.statusText.mid(bracket);
    }
    // A task still waiting gets "--" for its times and "0%" for its progress, whatever the row
    // shows at the moment.
    const bool queued = r.stateText == queueText("Queued");
    m_xml.writeStartElement(QStringLiteral("Param_input"));
    key("clipName", r.fileName);
    key("clipPath", r.clipPath);
    key("MarkIn", r.inFrame);
    key("MarkOut", r.outFrame);
    key("MarkInStr", row.markInText);
    key("MarkOutStr", row.markOutText);
    key("State", r.stateText);
    key("SubmitTime", row.submitTime);
    key("Reason", reason);
    key("StartTime", queued ? queueText("--") : row.startTime);
    key("EndTime", queued ? queueText("--") : row.endTime);
    key("Progress", queued ? queueText("0%") : row.progress);
    key("Source", row.source);
    key("Target", row.target);
    m_xml.writeEndElement();
  }

  // Writes the keys that belong to the task's video format, then the format itself. Key names are
  // case-sensitive and differ between formats, such as BITDEPTH for DPX and TIFF but BitDepth for
  // EXR, so a change here needs the same change in readVideo. Codec and CodecMode mean different
  // tables in different formats, and it is FORMAT_TYPE that tells the reader which to use.
  void formatKeys(const TaskRecord& r) {
    const corvel::TRANSCODE_PARAM& p = r.transcodeParam;
    switch (p.video_format) {
      case corvel::FORMAT_TYPE_DPX: {
        const auto dpx = heldOr<corvel::ParamDPX>(p.video_param);
        key("BITDEPTH", std::uint32_t(dpx.bit_depth));
        key("WIDTH", std::uint32_t(dpx.width));
        key("HEIGHT", std::uint32_t(dpx.height));
        key("REEL", wide(dpx.reel_name));
        key("Use12MTC", digitText(dpx.use_12m_tc));
        break;
      }
      case corvel::FORMAT_TYPE_TIFF: {
        const auto tif = heldOr<corvel::ParamTIF>(p.video_param);
        key("BITDEPTH", tif.bit_depth);
        key("WIDTH", std::uint32_t(tif.width));
        key("HEIGHT", std::uint32_t(tif.height));
        key("Codec", tableText(kTiffCodecs, tif.compression));
        break;
      }
      case corvel::FORMAT_TYPE_EXR: {
        const auto exr = heldOr<corvel::ParamEXR>(p.video_param);
        key("WIDTH", std::uint32_t(exr.width));
        key("HEIGHT", std::uint32_t(exr.height));
        key("BitDepth", std::uint32_t(exr.bit_depth));
        key("Codec", tableText(kExrCodecs, exr.compression));
        key("Deana", exr.desqueeze);
        flag("Meta", exr.add_metadata);
        // The source path and frame come from the task's own clip and in point, not from the EXR
        // parameters. readVideo puts them into source_path and source_frame.
        key("SrcFilename", r.clipPath);
        key("Markin", r.inFrame);
        break;
      }
      case corvel::FORMAT_TYPE_PRORES: {
        const auto prores = heldOr<corvel::ParamProres>(p.video_param);
        key("WIDTH", std::uint32_t(prores.width));
        key("HEIGHT", std::uint32_t(prores.height));
        key("CodecMode", tableText(kProresModes, prores.profile));
        key("Option", prores.format_select);
        // The bake flag is a "TRUE" or "FALSE" text for ProRes, while the other formats that have
        // one store it as a digit under RDD18. readVideo follows the same split.
        flag("RUri", prores.bake_flag);
        break;
      }
      case corvel::FORMAT_TYPE_VESP: {
        const auto vesp = heldOr<corvel::ParamVesp>(p.video_param);
        key("RDD18", digitText(vesp.bake_flag));
        key("CodecMode", tableText(kVespModes, vesp.profile));
        break;
      }
      case corvel::FORMAT_TYPE_HELVO:
      case corvel::FORMAT_TYPE_TAVRINHELVO: {
        const auto helvo = heldOr<corvel::ParamHelvo>(p.video_param);
        key("WIDTH", std::uint32_t(helvo.width));
        key("HEIGHT", std::uint32_t(helvo.height));
        key("RDD18", digitText(helvo.bake_flag));
        key("CodecClass", tableText(kHelvoClasses, helvo.class_));
        break;
      }
      case corvel::FORMAT_TYPE_MXF: {
        // Only the two modes are stored. The slot number of this parameter type is not part of the
        // file, and readVideo gives it a fixed value.
        const auto trim = heldOr<corvel::ParamTrim>(p.video_param);
        key("FrameMode", trim.frame_mode);
        key("RegenMode", trim.regen_mode);
        break;
      }
      default:
        break;
    }
    // Reached by every format, including DNXHD, which has no case above and so writes nothing but
    // its type. It may come after the other keys because Group finds keys by name and not by
    // place.
    const QString format = tableText(kVideoFormats, p.video_format);
    key("FORMAT_TYPE", format.isEmpty() ? QString::fromLatin1(kUnknownFormat) : format);
  }

  // Writes the settings of the export itself. PARAM_AUDIO appears only with BWF audio and keeps
  // the low eight bits of channel_pairs: 0x103 is written as 3.
  void output(const TaskRecord& r) {
    const corvel::TRANSCODE_PARAM& p = r.transcodeParam;
    const ColorParam& c = p.color_param;
    m_xml.writeStartElement(QStringLiteral("Param_output"));
    key("OVERWRITE_MODE", tableText(kOverwriteModes, r.head.overwriteMode));
    flag("CREATE_SUBFOLDER", r.head.createSubFolder);
    key("StartFrame", static_cast<long long>(p.start_number));
    key("OutputName", wide(p.output_path));
    if (p.audio_format == kAudioBwf)
      key("PARAM_AUDIO", heldOr<corvel::ParamBWF>(p.audio_param).channel_pairs & 0xFFu);
    // Three texts for two outcomes on reading: BWF has its own name, no format gives an empty text
    // and any other format gives FORMAT_TYPE_NONE. readTask treats the last two alike.
    key("FORMAT_TYPE_AUDIO", p.audio_format == kAudioBwf   ? QStringLiteral("FORMAT_TYPE_BWF")
                             : p.audio_format == kNoFormat ? QString()
                                                           : QStringLiteral("FORMAT_TYPE_NONE"));
    formatKeys(r);
    key("EXPORTCDL", p.export_cdl ? queueText("TRUE") : queueText("FALSE"));
    m_xml.writeEmptyElement(QStringLiteral("DEBAYER_QUALITY"));
    m_xml.writeAttribute(QStringLiteral("value0"), p.debayer.quality == corvel::DebayerSetting::QUALITY_HIGH
                                                       ? queueText("DEBAYER_HIGH_QUALITY")
                                                       : queueText("DEBAYER_STANDARD_QUALITY"));
    m_xml.writeAttribute(QStringLiteral("value1"), p.debayer.dist_correction ? queueText("TRUE") : queueText("FALSE"));
    key("INPUT_COLOR", tableText(kColorSpaces, c.input_color));
    key("INPUT_GAMMA", tableText(kGammas, c.input_gamma));
    flag("ICT_WB_ENABLE", c.ict_wb_enable);
    key("ICT_WB_CAMTYPE", tableText(kCameraTypes, c.ict_wb_camtype));
    key("ICT_KELVIN_FROM", c.ict_kelvin_from);
    key("ICT_KELVIN_TO", c.ict_kelvin_to);
    key("ICT_TINT_FROM", c.ict_tint_from);
    key("ICT_TINT_TO", c.ict_tint_to);
    flag("ICT_LUT_ENABLE", c.ict_lut_enable);
    key("ICT_LUT_NAME", wide(c.ict_lut_name));
    flag("ICT_LUT_DATA_ENABLE", c.ict_lut_data_enable);
    // Entry i of quarter k is element k * 256 + i of the table, so quarter 1 starts at element
    // 256. Commas stand only between values; one at the end would make readColour count 257 parts
    // and drop the quarter.
    for (int k = 0; k < kLutQuarters; ++k) {
      QString lut;
      // Room for about 12 characters a value, to save regrowing the text; longer values still fit,
      // as the string grows when needed.
      lut.reserve(kLutQuarter * 12);
      for (int i = 0; i < kLutQuarter; ++i) {
        if (i) lut += u',';
        lut += TaskListFile::floatText(c.ict_lut_data[k * kLutQuarter + i]);
      }
      key(kLutKeys[k], lut);
    }
    numbers("asc_cdl", c.asc_cdl, 10);
    flag("CDL_ENABLE", c.cdl_enable);
    key("ICT_COLOR", tableText(kColorSpaces, c.ict_color));
    // The record keeps the gains as three separate members, so they are gathered into an array for
    // numbers().
    const float gains[3] = {c.ict_gain0, c.ict_gain1, c.ict_gain2};
    numbers("ict_gain", gains, 3);
    flag("ICT_GAIN_ENABLE", c.ict_gain_enable);
    flag("OCT_LUT_ENABLE", c.oct_lut_enable);
    key("OCT_LUT_NAME", wide(c.oct_lut_name));
    flag("HDR_ENABLE", c.hdr_enable);
    key("HDR_IN_NAME", wide(c.hdr_in_name));
    key("HDR_YINV_NAME", wide(c.hdr_yinv_name));
    key("HDR_OUT_NAME", wide(c.hdr_out_name));
    const corvel::FramingSetting& f = p.framing;
    // Same order as kEffectOptions, and as many values as it has names, since the loop below runs
    // to the size of that array.
    const std::uint32_t effect[] = {f.flip, f.anamorphic, f.aspect, f.scaling, f.thickness, f.intensity, f.mask};
    m_xml.writeEmptyElement(QStringLiteral("EFFECT"));
    for (std::size_t i = 0; i < kEffectOptions.size(); ++i) {
      const QString option = QLatin1String(kEffectOptions[i]);
      // The file holds the option's text and not its number; the ...FromText functions called in
      // readTask turn it back.
      m_xml.writeAttribute(option, CConvertCorvel::optionValueText(option, int(effect[i])));
    }
    key("MailList_Aborted", r.mailAborted);
    key("MailList_Error", r.mailError);
    key("MailList_Start", r.mailStart);
    key("MailList_Finished", r.mailFinished);
    key("MailList_Pause", r.mailPause);
    key("MailList_Close", r.mailClose);
    key("MailList_Resume", r.mailResume);
    m_xml.writeEndElement();
  }

 private:
  QXmlStreamWriter m_xml;
};

// ---- reading

// The keys of one group of a Task, the first element of each name.
class Group {
 public:
  Group() = default;
  // A null element has no children, so a missing group simply gives an empty map. Of several
  // children with the same name the first one counts.
  explicit Group(const QDomElement& group) {
    for (QDomElement e = group.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
      const QString name = e.tagName();
      if (!m_keys.contains(name)) m_keys.insert(name, e);
    }
  }
  // An unknown key gives a null QDomElement, and a null element returns the empty default for any
  // attribute. That is why the readers below can ask for keys without testing whether they exist.
  QDomElement element(const QString& key) const { return m_keys.value(key); }
  QString text(const QString& key, const QString& attribute = QStringLiteral("value")) const {
    return element(key).attribute(attribute);
  }
  // Exact and case-sensitive: a missing key, "true" and "1" all read as false.
  bool isTrue(const QString& key) const { return text(key) == QLatin1String("TRUE"); }
  // Base-10 integers; 0 when the text is not one of that width.
  std::int32_t int32(const QString& key) const { return text(key).toInt(); }
  std::uint32_t uint32(const QString& key) const { return text(key).toUInt(); }
  // A field of the record's unsigned 32-bit frame numbers: a signed or an
  // unsigned text.
  std::uint32_t frame(const QString& key) const {
    bool ok = false;
    const QString t = text(key);
    // The unsigned reading goes first so that values above 2147483647 survive. "-1" fails it, is
    // then read as signed and becomes 4294967295; a text that is no number ends as 0.
    const std::uint32_t u = t.toUInt(&ok);
    return ok ? u : static_cast<std::uint32_t>(t.toInt());
  }

 private:
  QHash<QString, QDomElement> m_keys;
};

// A number of the file as a single-precision value, rounded once (a double
// rounded again to float can land on the neighbour of the value written);
// other forms (blanks around, a leading '+') as Qt reads them; 0 when the
// text is not a number.
float floatOf(QStringView text) {
  // from_chars needs plain char input, so short ASCII texts are copied here. A text of 64
  // characters or more, or with a character outside ASCII, goes to Qt's conversion instead.
  char buffer[64];
  if (text.size() > 0 && text.size() < qsizetype(sizeof buffer)) {
    qsizetype n = 0;
    for (QChar ch : text) {
      if (ch.unicode() > 0x7F) break;
      buffer[n++] = char(ch.unicode());
    }
    if (n == text.size()) {
      float value = 0.0f;
      // A result counts only if the whole text was used. "1.5x" stops after three characters,
      // fails the test on end and goes to toFloat, which gives 0. A value out of range for float
      // leaves by the same path.
      const auto [end, ec] = std::from_chars(buffer, buffer + n, value);
      if (ec == std::errc() && end == buffer + n) return value;
    }
  }
  return text.toFloat();
}

std::wstring wideOf(const QString& text) { return text.toStdWString(); }

// The first key whose text is over the limit for the record's wide strings.
const char* overlongKey(const Group& output) {
  static const char* const kKeys[] = {"OutputName", "ICT_LUT_NAME", "OCT_LUT_NAME",
                                      "HDR_IN_NAME", "HDR_YINV_NAME", "HDR_OUT_NAME"};
  // The length is counted in UTF-16 units, and the limit itself is still allowed: 999 passes, 1000
  // does not. The returned name is a string literal, so the caller can keep it for its message.
  for (const char* key : kKeys)
    if (output.text(QLatin1String(key)).size() > kMaxWideText) return key;
  // REEL is read for DPX alone, so a long text under that name in another format does no harm and
  // must not refuse the task.
  if (output.text(QStringLiteral("FORMAT_TYPE")) == QLatin1String("FORMAT_TYPE_DPX") &&
      output.text(QStringLiteral("REEL")).size() > kMaxWideText)
    return "REEL";
  return nullptr;
}

// A record with the starting values of a task read from the file.
RestoredTask startingRecord() {
  // Whatever the file leaves out keeps the value set here or the default of the type. Examples are
  // the video format, which stays 0 when FORMAT_TYPE is not a known text, and a lookup table
  // quarter that readColour skips.
  RestoredTask r;
  ColorParam& c = r.transcodeParam.color_param;
  c.ict_lut_name.clear();
  c.oct_lut_name.clear();
  c.hdr_in_name.clear();
  c.hdr_yinv_name.clear();
  c.hdr_out_name.clear();
  r.transcodeParam.video_format = 0;
  r.transcodeParam.audio_format = 0;
  r.transcodeParam.start_number = 0;
  r.transcodeParam.export_cdl = false;
  r.transcodeParam.framing = corvel::FramingSetting{};
  return r;
}

// Builds the parameter type that belongs to FORMAT_TYPE and stores it together with the matching
// format id. The two must agree, because heldOr falls back to defaults when the holder has another
// type. A text that fits no branch changes nothing in the record.
void readVideo(const Group& out, TaskRecord& r) {
  corvel::TRANSCODE_PARAM& p = r.transcodeParam;
  const QString format = out.text(QStringLiteral("FORMAT_TYPE"));
  // A missing key gives 0. The record's sizes are 16 bits wide, so a larger number keeps its low
  // 16 bits: 70000 would become 4464.
  const auto width = [&] { return static_cast<std::uint16_t>(out.int32(QStringLiteral("WIDTH"))); };
  const auto height = [&] { return static_cast<std::uint16_t>(out.int32(QStringLiteral("HEIGHT"))); };
  if (format == QLatin1String("FORMAT_TYPE_DPX")) {
    corvel::ParamDPX dpx;
    dpx.width = width();
    dpx.height = height();
    dpx.bit_depth = static_cast<std::uint8_t>(out.int32(QStringLiteral("BITDEPTH")));
    dpx.reel_name = wideOf(out.text(QStringLiteral("REEL")));
    dpx.use_12m_tc = out.int32(QStringLiteral("Use12MTC")) != 0;
    p.video_format = corvel::FORMAT_TYPE_DPX;
    p.video_param = dpx;
  } else if (format == QLatin1String("FORMAT_TYPE_TIFF")) {
    corvel::ParamTIF tif;
    tif.width = width();
    tif.height = height();
    tif.bit_depth = static_cast<std::uint32_t>(out.int32(QStringLiteral("BITDEPTH")));
    // An absent or unlisted codec text falls back to code 0, the uncompressed entry of the table;
    // the EXR branch does the same.
    tif.compression = std::uint32_t(tableCode(kTiffCodecs, out.text(QStringLiteral("Codec")), 0));
    p.video_format = corvel::FORMAT_TYPE_TIFF;
    p.video_param = tif;
  } else if (format == QLatin1String("FORMAT_TYPE_EXR")) {
    corvel::ParamEXR exr;
    exr.width = width();
    exr.height = height();
    exr.bit_depth = static_cast<std::uint8_t>(out.int32(QStringLiteral("BitDepth")));
    exr.compression = std::uint32_t(tableCode(kExrCodecs, out.text(QStringLiteral("Codec")), 0));
    exr.desqueeze = static_cast<std::uint32_t>(out.int32(QStringLiteral("Deana")));
    // Not stored in the file; each restored EXR task gets this number.
    exr.threads = 4;
    exr.add_metadata = out.isTrue(QStringLiteral("Meta"));
    exr.source_path = wideOf(out.text(QStringLiteral("SrcFilename")));
    exr.source_frame = out.uint32(QStringLiteral("Markin"));
    p.video_format = corvel::FORMAT_TYPE_EXR;
    p.video_param = exr;
  } else if (format == QLatin1String("FORMAT_TYPE_DNXHD")) {
    // The file has no parameters for this format, so the holder stays empty and only the id is
    // set.
    p.video_format = corvel::FORMAT_TYPE_DNXHD;
    p.video_param = boost::any();
  } else if (format == QLatin1String("FORMAT_TYPE_PRORES")) {
    corvel::ParamProres prores;
    prores.profile = std::uint32_t(tableCode(kProresModes, out.text(QStringLiteral("CodecMode")), 0));
    prores.width = width();
    prores.height = height();
    prores.format_select = static_cast<std::uint32_t>(out.int32(QStringLiteral("Option")));
    prores.bake_flag = out.isTrue(QStringLiteral("RUri"));
    p.video_format = corvel::FORMAT_TYPE_PRORES;
    p.video_param = prores;
  } else if (format == QLatin1String("FORMAT_TYPE_VESP")) {
    corvel::ParamVesp vesp;
    vesp.bake_flag = out.int32(QStringLiteral("RDD18")) == 1;
    vesp.profile = std::uint32_t(tableCode(kVespModes, out.text(QStringLiteral("CodecMode")), 0));
    p.video_format = corvel::FORMAT_TYPE_VESP;
    p.video_param = vesp;
  } else if (format == QLatin1String("FORMAT_TYPE_HELVO") || format == QLatin1String("FORMAT_TYPE_TAVRINHELVO")) {
    corvel::ParamHelvo helvo;
    helvo.width = width();
    helvo.height = height();
    helvo.bake_flag = out.int32(QStringLiteral("RDD18")) == 1;
    // Not read through kHelvoClasses: any text other than HELVO_CLASS300, a missing one included,
    // gives class 1, while the table lookups of the other formats fall back to 0.
    helvo.class_ = out.text(QStringLiteral("CodecClass")) == QLatin1String("HELVO_CLASS300") ? 0u : 1u;
    // Both formats share one parameter type and the same keys, so the id alone keeps them apart.
    p.video_format = format == QLatin1String("FORMAT_TYPE_HELVO") ? corvel::FORMAT_TYPE_HELVO
                                                                  : corvel::FORMAT_TYPE_TAVRINHELVO;
    p.video_param = helvo;
  } else if (format == QLatin1String("FORMAT_TYPE_MXF")) {
    corvel::ParamTrim trim;
    // The writer does not store a slot, so a restored task starts without a number from the file.
    trim.nrt_slot = -1;
    trim.frame_mode = out.uint32(QStringLiteral("FrameMode"));
    trim.regen_mode = static_cast<std::uint32_t>(out.int32(QStringLiteral("RegenMode")));
    p.video_format = corvel::FORMAT_TYPE_MXF;
    p.video_param = trim;
  } else if (format == QLatin1String(kUnknownFormat)) {
    p.video_format = 0;
    p.video_param = boost::any();
  }
}

// Fills the colour settings from the Param_output group. Apart from the lookup table quarters,
// each field is overwritten even when its key is missing: numbers become 0, switches false, names
// empty and table codes 0.
void readColour(const Group& out, ColorParam& c) {
  const QDomElement cdl = out.element(QStringLiteral("asc_cdl"));
  // The attribute names are the ones Writer::numbers produces. Without an asc_cdl element all ten
  // values read as 0.
  for (int i = 0; i < 10; ++i) c.asc_cdl[i] = floatOf(cdl.attribute(QStringLiteral("value%1").arg(i)));
  c.cdl_enable = out.isTrue(QStringLiteral("CDL_ENABLE"));
  c.ict_color = tableCode(kColorSpaces, out.text(QStringLiteral("ICT_COLOR")), 0);
  c.input_color = tableCode(kColorSpaces, out.text(QStringLiteral("INPUT_COLOR")), 0);
  c.input_gamma = tableCode(kGammas, out.text(QStringLiteral("INPUT_GAMMA")), 0);
  const QDomElement gain = out.element(QStringLiteral("ict_gain"));
  c.ict_gain0 = floatOf(gain.attribute(QStringLiteral("value0")));
  c.ict_gain1 = floatOf(gain.attribute(QStringLiteral("value1")));
  c.ict_gain2 = floatOf(gain.attribute(QStringLiteral("value2")));
  c.ict_gain_enable = out.isTrue(QStringLiteral("ICT_GAIN_ENABLE"));
  c.ict_wb_enable = out.isTrue(QStringLiteral("ICT_WB_ENABLE"));
  c.ict_wb_camtype = tableCode(kCameraTypes, out.text(QStringLiteral("ICT_WB_CAMTYPE")), 0);
  c.ict_kelvin_from = out.int32(QStringLiteral("ICT_KELVIN_FROM"));
  c.ict_kelvin_to = out.int32(QStringLiteral("ICT_KELVIN_TO"));
  c.ict_tint_from = out.int32(QStringLiteral("ICT_TINT_FROM"));
  c.ict_tint_to = out.int32(QStringLiteral("ICT_TINT_TO"));
  c.ict_lut_enable = out.isTrue(QStringLiteral("ICT_LUT_ENABLE"));
  c.ict_lut_name = wideOf(out.text(QStringLiteral("ICT_LUT_NAME")));
  c.ict_lut_data_enable = out.isTrue(QStringLiteral("ICT_LUT_DATA_ENABLE"));
  for (int k = 0; k < kLutQuarters; ++k) {
    const QString text = out.text(QLatin1String(kLutKeys[k]));
    if (text.isEmpty()) continue;
    // The parts are views into text and copy nothing, so text must stay alive and unchanged until
    // the loop below is done.
    const QList<QStringView> parts = QStringView(text).split(u',');
    // A quarter counts only with exactly 256 values, since the loop reads that many parts. One
    // that is missing or of another length leaves its stretch of the table at the starting values,
    // while the other quarters are still read.
    if (parts.size() != kLutQuarter) continue;
    for (int i = 0; i < kLutQuarter; ++i) c.ict_lut_data[k * kLutQuarter + i] = floatOf(parts[i]);
  }
  c.oct_lut_enable = out.isTrue(QStringLiteral("OCT_LUT_ENABLE"));
  c.hdr_enable = out.isTrue(QStringLiteral("HDR_ENABLE"));
  c.oct_lut_name = wideOf(out.text(QStringLiteral("OCT_LUT_NAME")));
  c.hdr_in_name = wideOf(out.text(QStringLiteral("HDR_IN_NAME")));
  c.hdr_yinv_name = wideOf(out.text(QStringLiteral("HDR_YINV_NAME")));
  c.hdr_out_name = wideOf(out.text(QStringLiteral("HDR_OUT_NAME")));
}

// Fills a record with the starting values from one Task (a null element
// reads as empty texts throughout).
void readTask(const QDomElement& task, RestoredTask& r) {
  // Both groups are indexed once and then asked by key, so the order of keys in the file does not
  // matter.
  const Group in(task.firstChildElement(QStringLiteral("Param_input")));
  const Group out(task.firstChildElement(QStringLiteral("Param_output")));
  corvel::TRANSCODE_PARAM& p = r.transcodeParam;

  r.fileName = in.text(QStringLiteral("clipName"));
  r.clipPath = in.text(QStringLiteral("clipPath"));
  r.stateText = in.text(QStringLiteral("State"));
  r.inFrame = in.frame(QStringLiteral("MarkIn"));
  r.outFrame = in.frame(QStringLiteral("MarkOut"));
  r.markInText = in.text(QStringLiteral("MarkInStr"));
  r.markOutText = in.text(QStringLiteral("MarkOutStr"));
  // Marks the record as coming from the job list rather than from a new export.
  r.restored = true;

  r.mailAborted = out.text(QStringLiteral("MailList_Aborted"));
  r.mailError = out.text(QStringLiteral("MailList_Error"));
  r.mailStart = out.text(QStringLiteral("MailList_Start"));
  r.mailFinished = out.text(QStringLiteral("MailList_Finished"));
  r.mailPause = out.text(QStringLiteral("MailList_Pause"));
  r.mailClose = out.text(QStringLiteral("MailList_Close"));
  r.mailResume = out.text(QStringLiteral("MailList_Resume"));

  r.extraFormat = kNoFormat;
  // The audio settings of this very Task.
  if (out.text(QStringLiteral("FORMAT_TYPE_AUDIO")) == QLatin1String("FORMAT_TYPE_BWF")) {
    corvel::ParamBWF bwf;
    bwf.channel_pairs = static_cast<std::uint32_t>(out.int32(QStringLiteral("PARAM_AUDIO")));
    p.audio_format = kAudioBwf;
    p.audio_param = bwf;
  } else {
    p.audio_format = kNoFormat;
    p.audio_param = boost::any();
  }

  // The seven options are attributes of a single element. If it is missing, the conversion
  // functions get empty texts and their result decides the value.
  const QDomElement effect = out.element(QStringLiteral("EFFECT"));
  corvel::FramingSetting& f = p.framing;
  f.flip = std::uint32_t(CConvertCorvel::flipTypeFromText(effect.attribute(QStringLiteral("flip"))));
  f.anamorphic = std::uint32_t(CConvertCorvel::deAnamorphicFromText(effect.attribute(QStringLiteral("anamorphic"))));
  f.aspect = std::uint32_t(CConvertCorvel::aspectModeFromText(effect.attribute(QStringLiteral("aspect"))));
  f.intensity = std::uint32_t(CConvertCorvel::markerIntensityFromText(effect.attribute(QStringLiteral("intensity"))));
  f.mask = std::uint32_t(CConvertCorvel::markerMaskFromText(effect.attribute(QStringLiteral("mask"))));
  f.thickness = std::uint32_t(CConvertCorvel::lineThicknessFromText(effect.attribute(QStringLiteral("thickness"))));
  f.scaling = std::uint32_t(CConvertCorvel::scalingModeFromText(effect.attribute(QStringLiteral("scaling"))));

  // Code 0 is a real mode here, so -1 stands for a missing or unlisted text, and the record then
  // keeps the mode it started with.
  const int overwrite = tableCode(kOverwriteModes, out.text(QStringLiteral("OVERWRITE_MODE")), -1);
  if (overwrite >= 0) r.head.overwriteMode = std::uint32_t(overwrite);
  r.head.createSubFolder = out.isTrue(QStringLiteral("CREATE_SUBFOLDER"));

  readColour(out, p.color_param);

  const QDomElement debayer = out.element(QStringLiteral("DEBAYER_QUALITY"));
  // The writer stores this text translated, so it is compared with the same translation. Any other
  // text gives standard quality.
  p.debayer.quality = debayer.attribute(QStringLiteral("value0")) == queueText("DEBAYER_HIGH_QUALITY")
                          ? corvel::DebayerSetting::QUALITY_HIGH
                          : corvel::DebayerSetting::QUALITY_STANDARD;
  p.debayer.dist_correction = debayer.attribute(QStringLiteral("value1")) == QLatin1String("TRUE");
  p.export_cdl = out.isTrue(QStringLiteral("EXPORTCDL"));

  readVideo(out, r);

  p.output_path = wideOf(out.text(QStringLiteral("OutputName")));
  // Going through a signed 64-bit value keeps the sign: -1 becomes a number with all 64 bits set,
  // which the cast in Writer::output turns back into -1.
  p.start_number = static_cast<std::uint64_t>(static_cast<std::int64_t>(out.int32(QStringLiteral("StartFrame"))));

  // The texts of the row.
  TaskListRowTexts& t = r.texts;
  const QString clipPath = in.text(QStringLiteral("clipPath"));
  const QString state = in.text(QStringLiteral("State"));
  t.input = afterLastSlash(clipPath);
  t.status = state;
  // Reason already begins with a blank and the bracket, so plain joining restores the status as
  // the row showed it.
  if (state == queueText("Error")) t.status += in.text(QStringLiteral("Reason"));
  t.markIn = in.text(QStringLiteral("MarkInStr"));
  t.markOut = in.text(QStringLiteral("MarkOutStr"));
  t.submitTime = in.text(QStringLiteral("SubmitTime"));
  t.startTime = in.text(QStringLiteral("StartTime"));
  t.endTime = in.text(QStringLiteral("EndTime"));
  t.progress = in.text(QStringLiteral("Progress"));
  t.source = in.text(QStringLiteral("Source"));
  t.target = in.text(QStringLiteral("Target"));
  const QString name = afterLastSlash(out.text(QStringLiteral("OutputName")));
  t.output = name;
  if (p.audio_format == kAudioBwf) {
    // The row shows the sound file beside the numbered pictures. For "shot_%04d.dpx" the '%' is at
    // 5, so the first 4 characters are kept and the separator is dropped:
    // "shot_%04d.dpx+shot.wav". With the '%' in first place the position is -1 and cutAt returns
    // the whole name. Target "wav" or a name without '%' just gets ".wav" added.
    if (t.target != QLatin1String("wav") && name.contains(u'%'))
      t.output = name + u'+' + cutAt(name, name.lastIndexOf(u'%') - 1) + QStringLiteral(".wav");
    else
      t.output = name + QStringLiteral(".wav");
  }
}

std::filesystem::path nativePath(const QString& path) { return std::filesystem::path(QFile::encodeName(path).toStdString()); }

}  // namespace

// The middle part of the path goes through translation, so the folder can depend on the installed
// language. The path is only put together here; no folder is created.
QString TaskListFile::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
         QCoreApplication::translate("QObject", "/Tavrin/Quillmar/Settings") + QStringLiteral("/TranscodeList.xml");
}

TaskListFile::TaskListFile(QString path) : m_path(std::move(path)) {}

// Without a precision, to_chars writes the shortest text that gives the same float again, with a
// point whatever the locale: 0.1f becomes "0.1". Together with floatOf this lets values pass
// through the file unchanged. The text is not null-terminated, hence the explicit length.
QString TaskListFile::floatText(float value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return QStringLiteral("0");
  return QString::fromLatin1(buffer, end - buffer);
}

QByteArray TaskListFile::serialise(const QList<TaskListRow>& rows) {
  QByteArray bytes;
  // An estimate of 16 KiB a task, mostly for the lookup table texts, so that the array seldom has
  // to grow. Ten rows reserve 164096 bytes.
  bytes.reserve(rows.size() * 16 * 1024 + 256);
  Writer writer(bytes);
  QXmlStreamWriter& xml = writer.xml();
  xml.writeStartDocument(QStringLiteral("1.0"));
  xml.writeStartElement(QStringLiteral("TaskList"));
  xml.writeAttribute(QStringLiteral("version"), QLatin1String(kRootVersion));
  for (qsizetype i = 0; i < rows.size(); ++i) {
    xml.writeStartElement(QStringLiteral("Task"));
    // The id is the row's position, so ids run from 0 without gaps. load depends on that when it
    // looks tasks up by number.
    xml.writeAttribute(QStringLiteral("id"), QString::number(i));
    writer.input(rows[i]);
    writer.output(rows[i].record);
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  return bytes;
}

// Moves the job list that could not be read to its backup name. m_unreadable is cleared only after
// the rename has worked, and save tests the flag afterwards to learn the result. The error_code
// form of rename reports a failure without throwing.
void TaskListFile::keepUnreadable() {
  const QString backup = backupPath(m_path);
  std::error_code ec;
  std::filesystem::rename(nativePath(m_path), nativePath(backup), ec);
  if (ec) {
    CAppLog::write(CAppLog::LOG_ERROR, kTaskListFileSource, __LINE__, kSaveFunction, "Cannot keep the unreadable job list %s as %s: %s",
                   m_path.toUtf8().constData(), backup.toUtf8().constData(), ec.message().c_str());
    return;
  }
  CAppLog::write(CAppLog::LOG_ERROR, kTaskListFileSource, __LINE__, kSaveFunction,
                 "The job list %s could not be read; kept as %s", m_path.toUtf8().constData(),
                 backup.toUtf8().constData());
  m_unreadable = false;
}

bool TaskListFile::save(const QList<TaskListRow>& rows) {
  CAppLog::write(CAppLog::LOG_INFO, kTaskListFileSource, __LINE__, kSaveFunction, "%s", kSaveFunction);
  if (m_unreadable && QFileInfo::exists(m_path)) {
    keepUnreadable();
    // Rather the present queue lost than the job list that could not be read.
    if (m_unreadable) return false;
  }
  // The whole document is built in memory before the file is touched. The string view below points
  // into these bytes, so they must live until the write returns.
  const QByteArray bytes = serialise(rows);
  if (!platform::os::WriteFileReplacing(nativePath(m_path), std::string_view(bytes.constData(), std::size_t(bytes.size())))) {
    CAppLog::write(CAppLog::LOG_ERROR, kTaskListFileSource, __LINE__, kSaveFunction, "Cannot write the job list %s",
                   m_path.toUtf8().constData());
    return false;
  }
  CAppLog::write(CAppLog::LOG_INFO, kTaskListFileSource, __LINE__, kSaveFunction, "%s end", kSaveFunction);
  return true;
}

// Everything from an earlier read is dropped first, so after a failure the document and the index
// are empty and taskValue gives empty texts. A missing file returns false without setting
// m_unreadable, as there is nothing to keep; a file that cannot be opened or parsed sets it.
bool TaskListFile::readFile() {
  m_doc = QDomDocument();
  m_tasks.clear();
  m_unreadable = false;
  QFile file(m_path);
  if (!file.exists()) return false;
  if (!file.open(QIODevice::ReadOnly)) {
    m_unreadable = true;
    return false;
  }
  const QByteArray bytes = file.readAll();
  file.close();
  QDomDocument doc;
  // Parsed into a local document, so that a failed parse leaves nothing half-read in m_doc.
  if (!doc.setContent(bytes)) {
    m_unreadable = true;
    return false;
  }
  m_doc = std::move(doc);
  // Only direct children of the root with an id enter the index, and the first one wins when an id
  // is repeated. The stored elements are handles to nodes of m_doc, not copies, so both are
  // replaced together.
  for (QDomElement e = m_doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    if (!e.hasAttribute(QStringLiteral("id"))) continue;
    const QString id = e.attribute(QStringLiteral("id"));
    if (!m_tasks.contains(id)) m_tasks.insert(id, e);
  }
  return true;
}

// Returns the number of tasks restored; 0 can mean a missing or unreadable file as well as an
// empty list. Tasks are collected first and handed over afterwards, because the last call needs a
// count taken over all of them.
int TaskListFile::load(const HandOver& handOver) {
  if (!readFile()) return 0;
  CAppLog::write(CAppLog::LOG_INFO, kTaskListFileSource, __LINE__, kLoadFunction, "Load task begin");

  QList<RestoredTask> tasks;
  int entries = 0;
  // Counts the root's children with or without an id, and the loop below then asks for the ids 0
  // up to that count less one. Three children mean ids 0, 1 and 2, which is how serialise numbers
  // them.
  for (QDomElement e = m_doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) ++entries;
  for (int i = 0; i < entries; ++i) {
    const QString id = QString::number(i);
    const QDomElement task = m_tasks.value(id);
    const char* overlong = overlongKey(Group(task.firstChildElement(QStringLiteral("Param_output"))));
    // Tested before anything is read into a record. Only this task is left out; the ones after it
    // keep the ids they have in the file, so the ids handed over can have a gap.
    if (overlong) {
      CAppLog::write(CAppLog::LOG_ERROR, kTaskListFileSource, __LINE__, kLoadFunction,
                     "Task %s not restored: its %s is longer than 999 characters", id.toUtf8().constData(), overlong);
      continue;
    }
    RestoredTask r = startingRecord();
    r.id = id;
    readTask(task, r);
    tasks.append(std::move(r));
  }

  // The task manager starts its clip loader once the last task arrives with
  // the number of distinct clips of the queued tasks.
  QSet<QString> queuedClips;
  // Clips are told apart by their full path, and several queued tasks on one clip count once. The
  // state is compared with the translated word, as Writer::input does.
  for (const RestoredTask& r : tasks)
    if (r.stateText == queueText("Queued")) queuedClips.insert(r.clipPath);
  // All tasks but the last pass 0. Three queued tasks on two clips give 0, 0 and 2. The last task
  // carries the count even if it is not queued itself, and with no tasks there is no call at all.
  for (qsizetype i = 0; i < tasks.size(); ++i)
    if (handOver) handOver(tasks[i], i + 1 == tasks.size() ? int(queuedClips.size()) : 0);

  CAppLog::write(CAppLog::LOG_INFO, kTaskListFileSource, __LINE__, kLoadFunction, "Load task end");
  return int(tasks.size());
}

// Looks a single text up in the document of the last read, so later changes to the queue do not
// show here. An unknown id, key or attribute gives an empty text, and of several keys with the
// same name the first is used, as in Group.
QString TaskListFile::taskValue(const QString& id, bool input, const QString& key, const QString& attribute) const {
  const QDomElement task = m_tasks.value(id);
  if (task.isNull()) return {};
  return task.firstChildElement(input ? QStringLiteral("Param_input") : QStringLiteral("Param_output"))
      .firstChildElement(key)
      .attribute(attribute);
}
