/*
 * Copies window and panel records to and from named keys of an XML property file, and owns the one
 * global file of that kind. Loads and saves get their file from fileOrGlobal and do nothing when
 * it finds none. Apart from the catalogue load, a key that cannot be read leaves its field, so
 * callers fill the record with defaults first. Saves change the document in memory, and the global
 * file reaches the disk in destroy(); only the catalogue save writes it at once. create() has to
 * run before the global file can be used.
 */
#include "WindowPropertyConfig/windowconfig.h"

#include "WindowPropertyConfig/clipviewerproperty.h"
#include "WindowPropertyConfig/catalogconfig.h"
#include "quillmarsettings.h"

#include <QDir>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The static is made on first call, and the returned reference lets create() and destroy() change
// the pointer itself. An object still held at process exit is deleted then, with its write-back.
std::unique_ptr<WindowConfig>& global() {
  static std::unique_ptr<WindowConfig> config;
  return config;
}

const QString kExport = QStringLiteral("Export");

// A flag becomes true only for the stored 1; a missing key leaves it.
void readFlag(CXmlPropertyFile* file, const QString& section, const QString& key, bool& flag) {
  // The result of readInt decides, not the number: the -1 it sets for a missing key is dropped
  // here. Text such as "abc" does count as read, gives 0 and turns the flag false.
  int value = 0;
  if (file->readInt(section, key, value)) flag = value == 1;
}

}  // namespace

// Read-write mode creates a missing file. The last argument puts the current version into the
// document on opening, so versionNumber() on the global file gives the current version and not the
// one that was on disk.
WindowConfig::WindowConfig(const QString& path)
    : m_file(std::make_unique<CXmlPropertyFile>(path, QIODevice::ReadWrite, true)) {}

// Deleting m_file runs the property file's destructor, which writes the document back.
WindowConfig::~WindowConfig() = default;

WindowConfig* WindowConfig::instance() { return global().get(); }

WindowConfig* WindowConfig::create() {
  std::unique_ptr<WindowConfig>& config = global();
  if (!config) {
    // Opening for writing creates the file but not its folder, so the folder has to exist first.
    QDir().mkpath(QuillmarSettings::settingsFolder());
    // The constructor is private, which std::make_unique cannot reach; hence the plain new inside
    // a member.
    config.reset(new WindowConfig(QuillmarSettings::settingsFolder() + QStringLiteral("/WindowProperty.xml")));
  }
  return config.get();
}

// The write-back happens within this call. Pointers obtained from instance() or propertyFile()
// must not be used afterwards.
void WindowConfig::destroy() { global().reset(); }

// A file handed in wins over the global one. The result is borrowed and may be null, which callers
// must check before use.
CXmlPropertyFile* WindowConfig::fileOrGlobal(CXmlPropertyFile* config) {
  if (config != nullptr) return config;
  WindowConfig* global = instance();
  return global != nullptr ? global->propertyFile() : nullptr;
}

void WindowConfig::loadExportProperty(CXmlPropertyFile* config, ExportProperty& record) {
  CXmlPropertyFile* file = fileOrGlobal(config);
  if (file == nullptr) return;
  readFlag(file, kExport, QStringLiteral("ExportReserveStatus"), record.reserveExpanded);
  readFlag(file, kExport, QStringLiteral("ExportControlStatus"), record.controlExpanded);
  readFlag(file, kExport, QStringLiteral("SettingExportVideoStatus"), record.videoExpanded);
  readFlag(file, kExport, QStringLiteral("SettingExportAudioStatus"), record.audioExpanded);
  // The path goes through a local because readString clears its output when the key is missing;
  // reading straight into the record would wipe the caller's preset. A stored empty path does
  // replace it.
  QString path;
  if (file->readString(kExport, QStringLiteral("SettingExportPath"), path)) record.exportPath = path;
}

void WindowConfig::saveExportProperty(CXmlPropertyFile* config, const ExportProperty& record) {
  CXmlPropertyFile* file = fileOrGlobal(config);
  if (file == nullptr) return;
  // In a new section the keys come out in the order of these calls; keys already in the file keep
  // their places.
  file->writeInt(kExport, QStringLiteral("ExportReserveStatus"), record.reserveExpanded ? 1 : 0);
  file->writeInt(kExport, QStringLiteral("ExportControlStatus"), record.controlExpanded ? 1 : 0);
  file->writeInt(kExport, QStringLiteral("SettingExportVideoStatus"), record.videoExpanded ? 1 : 0);
  file->writeInt(kExport, QStringLiteral("SettingExportAudioStatus"), record.audioExpanded ? 1 : 0);
  file->writeString(kExport, QStringLiteral("SettingExportPath"), record.exportPath);
}

namespace {

const QString kParameterSetting = QStringLiteral("ParameterSetting");

// The panel's bool keys in their file order, with their fields.
std::vector<std::pair<QString, bool*>> parameterSettingFlags(ParameterSettingProperty& r) {
  // The pointers refer to fields of r, so the list must not outlive it. Load and save share this
  // table, which keeps their key names equal. Files are searched by these exact spellings,
  // "SettingViewerStatu" included, so changing one would lose the stored value. The cinema rows do
  // not follow the array: "cinema_lut" is index 4 and comes before "cinema_asc", index 3.
  return {{QStringLiteral("ParamReserveStatus"), &r.paramReserveStatus},
          {QStringLiteral("ParamControlStatus"), &r.paramControlStatus},
          {QStringLiteral("SettingInputStatus"), &r.settingInputStatus},
          {QStringLiteral("SettingLookStatus"), &r.settingLookStatus},
          {QStringLiteral("SettingImageStatus"), &r.settingImageStatus},
          {QStringLiteral("SettingRGBStatus"), &r.settingRGBStatus},
          {QStringLiteral("SettingASCStatus"), &r.settingASCStatus},
          {QStringLiteral("SettingLiftStatus"), &r.settingLiftStatus},
          {QStringLiteral("SettingViewerStatu"), &r.settingViewerStatus},
          {QStringLiteral("video_template"), &r.videoTemplate},
          {QStringLiteral("video_control"), &r.videoControl},
          {QStringLiteral("video_input"), &r.videoInput},
          {QStringLiteral("video_lut"), &r.videoLut},
          {QStringLiteral("video_asc"), &r.videoAsc},
          {QStringLiteral("cinema_template"), &r.cinema[0]},
          {QStringLiteral("cinema_control"), &r.cinema[1]},
          {QStringLiteral("cinema_input"), &r.cinema[2]},
          {QStringLiteral("cinema_lut"), &r.cinema[4]},
          {QStringLiteral("cinema_asc"), &r.cinema[3]},
          {QStringLiteral("cinema_circle"), &r.cinema[5]}};
}

}  // namespace

void WindowConfig::loadParameterSettingProperty(CXmlPropertyFile* config, ParameterSettingProperty& record) {
  CXmlPropertyFile* file = fileOrGlobal(config);
  if (file == nullptr) return;
  QString tab;
  if (file->readString(kParameterSetting, QStringLiteral("CurrentIndex"), tab)) record.currentTab = tab;
  // The bound is inclusive: "Quillmar 2.1" reads the circle key, while "Quillmar 2.0" or a file
  // without a version (number 0) skips it and keeps the preset.
  const bool withCircle = file->versionNumber() >= 2.1;
  for (const auto& [key, flag] : parameterSettingFlags(record)) {
    if (key == QLatin1String("cinema_circle") && !withCircle) continue;
    readFlag(file, kParameterSetting, key, *flag);
  }
}

void WindowConfig::saveParameterSettingProperty(CXmlPropertyFile* config, const ParameterSettingProperty& record) {
  CXmlPropertyFile* file = fileOrGlobal(config);
  if (file == nullptr) return;
  // The table needs a record it can point into for writing, and the argument is const. The copy
  // lives until the loop ends, so the pointers stay valid.
  ParameterSettingProperty copy = record;
  file->writeString(kParameterSetting, QStringLiteral("CurrentIndex"), copy.currentTab);
  // The circle key is written whatever the file's version; only the load depends on it.
  for (const auto& [key, flag] : parameterSettingFlags(copy)) file->writeInt(kParameterSetting, key, *flag ? 1 : 0);
}

void WindowConfig::loadStoryboardStatusProperty(bool& shown) {
  // Null selects the global file, so this state is never taken from a layout file.
  CXmlPropertyFile* file = fileOrGlobal(nullptr);
  int value = 0;
  if (file != nullptr && file->readInt(QStringLiteral("EDLImport"), QStringLiteral("StoryboardStatus"), value)) {
    // Any number but 0 shows the storyboard, so 5 and -2 count as true here, while readFlag would
    // make them false.
    shown = value != 0;
  }
}

void WindowConfig::saveStoryboardStatusProperty(bool shown) {
  if (CXmlPropertyFile* file = fileOrGlobal(nullptr)) {
    file->writeInt(QStringLiteral("EDLImport"), QStringLiteral("StoryboardStatus"), shown ? 1 : 0);
  }
}

// The viewer dock's section.
namespace {

const QString kClipViewer = QStringLiteral("ClipViewer");

void readNumber(CXmlPropertyFile* file, const QString& key, std::int32_t& field) {
  // The local keeps the -1 for a missing key out of the field. A key that is present but not a
  // number still overwrites the field with 0.
  int value = 0;
  if (file->readInt(kClipViewer, key, value)) field = value;
}

void readText(CXmlPropertyFile* file, const QString& key, QString& field) {
  // readString empties its output on failure, so the field is assigned only after a successful
  // read.
  QString value;
  if (file->readString(kClipViewer, key, value)) field = value;
}

// The output-size texts of files after 2.1 that named sizes by their width
// class, with the quality some of them carried.
struct OldSizeText {
  const char* old;
  // This is an intermediate text: the plain-size table may turn it into an item text afterwards.
  const char* size;
  const char* quality;  // null: the quality text stays
};
// Matching is on the whole text. "4K(Speed)" becomes size "4096*2160" with quality "Speed", and
// the size then becomes " 4K 4096*2160". "8K" stops at "8192*4320", which has no plain-size entry.
constexpr OldSizeText kOldSizeTexts[] = {
    {"8K", "8192*4320", nullptr},          {"6K", "6144*3240", nullptr},
    {"4K(Quality)", "4096*2160", "Quality"}, {"4K(Speed)", "4096*2160", "Speed"},
    {"2K(Quality)", "2048*1080", "Quality"}, {"2K(Speed)", "2048*1080", "Speed"},
    {"1K", "1024*540", nullptr},           {"0.5K", "512*270", nullptr},
};
// The plain sizes of older files (and of the record's default) and the item
// texts they stand for.
constexpr std::pair<const char*, const char*> kPlainSizeTexts[] = {
    {"4096*2160", " 4K 4096*2160"}, {"2048*1080", " 2K 2048*1080"}, {"1024*540", "1/4"}, {"512*270", "1/8"}};

}  // namespace

// The order of steps matters around the output size: read the text, replace old names, turn plain
// sizes into item texts, and only then read the stored quality. The other keys are independent of
// each other.
void WindowConfig::loadClipViewerProperty(CXmlPropertyFile* config, ClipViewerProperty& record) {
  CXmlPropertyFile* file = fileOrGlobal(config);
  if (file == nullptr) return;
  readNumber(file, QStringLiteral("ViewerWidth"), record.ViewerWidth);
  readNumber(file, QStringLiteral("ConfigWidth"), record.ConfigWidth);
  readFlag(file, kClipViewer, QStringLiteral("ConfigShow"), record.ConfigShow);
  QString clipSelect;
  // The result is kept because the width-class names are replaced only in a text that came from
  // the file, not in the caller's preset.
  const bool clipRead = file->readString(kClipViewer, QStringLiteral("ViewerClipSelect"), clipSelect);
  if (clipRead) record.ViewerClipSelect = clipSelect;
  const double version = file->versionNumber();
  // This bound is strict, unlike the one for the circle key: at exactly 2.1 a text such as
  // "2K(Quality)" stays as stored, while at 3.0 it is replaced.
  if (version > 2.1 && clipRead) {
    for (const OldSizeText& old : kOldSizeTexts) {
      if (record.ViewerClipSelect != QLatin1String(old.old)) continue;
      record.ViewerClipSelect = QLatin1String(old.size);
      if (old.quality != nullptr) record.ViewerQualitySelect = QLatin1String(old.quality);
      break;
    }
  }
  // Whatever the version: a plain size names no item of the output-size box.
  for (const auto& [plain, item] : kPlainSizeTexts) {
    // This pass also covers the caller's preset when the key was missing. "1K" arrives here as
    // "1024*540" and leaves as "1/4". The item texts are not themselves plain sizes, so loading a
    // migrated text again changes nothing.
    if (record.ViewerClipSelect != QLatin1String(plain)) continue;
    record.ViewerClipSelect = QLatin1String(item);
    break;
  }
  // It comes after the migration so that a stored quality wins over the one taken from an old size
  // text; without the key, the migrated quality stays.
  readText(file, QStringLiteral("ViewerQualitySelect"), record.ViewerQualitySelect);
  readNumber(file, QStringLiteral("ViewerFitSelect"), record.ViewerFitSelect);
  readNumber(file, QStringLiteral("ViewerShowMode"), record.ViewerShowMode);
  readNumber(file, QStringLiteral("ViewerFlipSelect"), record.ViewerFlipSelect);
  // The key is spelled the same way in the save; both have to change together, and files already
  // written would then no longer match.
  readFlag(file, kClipViewer, QStringLiteral("ViewerRadarSatus"), record.ViewerRadarSatus);
  readNumber(file, QStringLiteral("ViewerAnamorphicSelect"), record.ViewerAnamorphicSelect);
  readFlag(file, kClipViewer, QStringLiteral("ViewerLineWaveForm"), record.ViewerLineWaveForm);
  readNumber(file, QStringLiteral("ViewerLineWaveFormLeft"), record.ViewerLineWaveFormLeft);
  readNumber(file, QStringLiteral("ViewerLineWaveFormRight"), record.ViewerLineWaveFormRight);
  readNumber(file, QStringLiteral("ViewerLineWaveFormTop"), record.ViewerLineWaveFormTop);
  readNumber(file, QStringLiteral("ViewerLineWaveFormDown"), record.ViewerLineWaveFormDown);
  readFlag(file, kClipViewer, QStringLiteral("ViewerMarker"), record.ViewerMarker);
  readFlag(file, kClipViewer, QStringLiteral("ViewerLoopOn"), record.ViewerLoopOn);
  // A reference, so the panel's values land in the record. Its keys sit in the same section as the
  // viewer's and are told apart by their "Config_" prefix.
  ViewerConfigProperty& panel = record.config;
  readNumber(file, QStringLiteral("Config_Scaling"), panel.Config_Scaling);
  readText(file, QStringLiteral("Config_AspectMode"), panel.Config_AspectMode);
  readFlag(file, kClipViewer, QStringLiteral("Config_AspectMark"), panel.Config_AspectMark);
  readNumber(file, QStringLiteral("Config_LineThick"), panel.Config_LineThick);
  readText(file, QStringLiteral("Config_LineIntent"), panel.Config_LineIntent);
  readText(file, QStringLiteral("Config_AspectMask"), panel.Config_AspectMask);
  readFlag(file, kClipViewer, QStringLiteral("Config_AreaMark"), panel.Config_AreaMark);
  readText(file, QStringLiteral("Config_AreaSize"), panel.Config_AreaSize);
}

void WindowConfig::saveClipViewerProperty(CXmlPropertyFile* config, ClipViewerProperty record) {
  CXmlPropertyFile* file = fileOrGlobal(config);
  if (file == nullptr) return;
  // The three helpers fix the section and take keys as Latin-1 text. Flags are stored as 1 or 0,
  // matching what readFlag accepts as true.
  auto number = [file](const char* key, int value) { file->writeInt(kClipViewer, QLatin1String(key), value); };
  auto flag = [file](const char* key, bool value) { file->writeInt(kClipViewer, QLatin1String(key), value ? 1 : 0); };
  auto text = [file](const char* key, const QString& value) {
    file->writeString(kClipViewer, QLatin1String(key), value);
  };
  number("ViewerWidth", record.ViewerWidth);
  number("ConfigWidth", record.ConfigWidth);
  flag("ConfigShow", record.ConfigShow);
  // The text is written as it stands, so saving a record that was migrated on load replaces the
  // old name in the file.
  text("ViewerClipSelect", record.ViewerClipSelect);
  text("ViewerQualitySelect", record.ViewerQualitySelect);
  number("ViewerFitSelect", record.ViewerFitSelect);
  // The order differs from the load's, which is harmless because keys are found by name; it only
  // shapes newly created sections.
  number("ViewerFlipSelect", record.ViewerFlipSelect);
  number("ViewerShowMode", record.ViewerShowMode);
  flag("ViewerRadarSatus", record.ViewerRadarSatus);
  number("ViewerAnamorphicSelect", record.ViewerAnamorphicSelect);
  flag("ViewerMarker", record.ViewerMarker);
  flag("ViewerLoopOn", record.ViewerLoopOn);
  flag("ViewerLineWaveForm", record.ViewerLineWaveForm);
  number("ViewerLineWaveFormTop", record.ViewerLineWaveFormTop);
  number("ViewerLineWaveFormDown", record.ViewerLineWaveFormDown);
  number("ViewerLineWaveFormLeft", record.ViewerLineWaveFormLeft);
  number("ViewerLineWaveFormRight", record.ViewerLineWaveFormRight);
  const ViewerConfigProperty& panel = record.config;
  number("Config_Scaling", panel.Config_Scaling);
  text("Config_AspectMode", panel.Config_AspectMode);
  flag("Config_AspectMark", panel.Config_AspectMark);
  number("Config_LineThick", panel.Config_LineThick);
  text("Config_LineIntent", panel.Config_LineIntent);
  text("Config_AspectMask", panel.Config_AspectMask);
  flag("Config_AreaMark", panel.Config_AreaMark);
  text("Config_AreaSize", panel.Config_AreaSize);
}

// ---- catalogue settings

void WindowConfig::loadPdfConfigProperty(catalogConfig& config) {
  CXmlPropertyFile* file = fileOrGlobal(nullptr);
  const QString section = QStringLiteral("PdfConfig");
  // A missing section leaves the whole record alone. Once the section exists, a missing text key
  // empties its field, because the reads below go straight into the record.
  if (file == nullptr || !file->hasSection(section)) return;
  file->readString(section, QStringLiteral("Title"), config.title);
  file->readString(section, QStringLiteral("Description"), config.description);
  // A missing key leaves this at -1, which the test for 1 below turns into layout 0.
  int layout = -1;
  file->readInt(section, QStringLiteral("MetaLayout"), layout);
  // Only 0 and 1 are layouts; anything else would mix the geometry of three
  // stills with blocks of one.
  config.layout = layout == 1 ? 1 : 0;
  QString keys;
  file->readString(section, QStringLiteral("SelMeta"), keys);
  // "a;b;" gives "a" and "b": skipping empty parts drops the piece after the last separator, and
  // an empty text gives an empty list.
  config.metaKeys = keys.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

bool WindowConfig::savePdfConfigProperty(const catalogConfig& config) {
  CXmlPropertyFile* file = fileOrGlobal(nullptr);
  if (file == nullptr) return false;
  const QString section = QStringLiteral("PdfConfig");
  QString keys;
  // A key must not contain ";" itself, since loading would split it in two. An empty key is lost
  // on the way back.
  for (const QString& key : config.metaKeys) keys += key + QLatin1Char(';');
  file->writeString(section, QStringLiteral("Title"), config.title);
  file->writeString(section, QStringLiteral("Description"), config.description);
  file->writeInt(section, QStringLiteral("MetaLayout"), config.layout);
  file->writeString(section, QStringLiteral("SelMeta"), keys);
  // This writes the whole document, including changes other panels have made but not yet stored.
  // The results of the writes above need no check: they fail only without a document, and then
  // save() answers false as well.
  return file->save();
}
