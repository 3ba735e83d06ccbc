#include "WindowPropertyConfig/windowconfig.h"

#include "Tools/catalogconfig.h"
#include "quillmarsettings.h"

#include <QDir>

namespace {

std::unique_ptr<WindowConfig>& global() {
  static std::unique_ptr<WindowConfig> config;
  return config;
}

const QString kExport = QStringLiteral("Export");

// A flag becomes true only for the stored 1; a missing key leaves it.
void readFlag(CXmlPropertyFile* file, const QString& section, const QString& key, bool& flag) {
  int value = 0;
  if (file->readInt(section, key, value)) flag = value == 1;
}

}  // namespace

WindowConfig::WindowConfig(const QString& path)
    : m_file(std::make_unique<CXmlPropertyFile>(path, QIODevice::ReadWrite, true)) {}

WindowConfig::~WindowConfig() = default;

WindowConfig* WindowConfig::instance() { return global().get(); }

WindowConfig* WindowConfig::create() {
  std::unique_ptr<WindowConfig>& config = global();
  if (!config) {
    QDir().mkpath(QuillmarSettings::settingsFolder());
    config.reset(new WindowConfig(QuillmarSettings::settingsFolder() + QStringLiteral("/WindowProperty.xml")));
  }
  return config.get();
}

void WindowConfig::destroy() { global().reset(); }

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
  QString path;
  if (file->readString(kExport, QStringLiteral("SettingExportPath"), path)) record.exportPath = path;
}

void WindowConfig::saveExportProperty(CXmlPropertyFile* config, const ExportProperty& record) {
  CXmlPropertyFile* file = fileOrGlobal(config);
  if (file == nullptr) return;
  file->writeInt(kExport, QStringLiteral("ExportReserveStatus"), record.reserveExpanded ? 1 : 0);
  file->writeInt(kExport, QStringLiteral("ExportControlStatus"), record.controlExpanded ? 1 : 0);
  file->writeInt(kExport, QStringLiteral("SettingExportVideoStatus"), record.videoExpanded ? 1 : 0);
  file->writeInt(kExport, QStringLiteral("SettingExportAudioStatus"), record.audioExpanded ? 1 : 0);
  file->writeString(kExport, QStringLiteral("SettingExportPath"), record.exportPath);
}

void WindowConfig::loadStoryboardStatusProperty(bool& shown) {
  CXmlPropertyFile* file = fileOrGlobal(nullptr);
  int value = 0;
  if (file != nullptr && file->readInt(QStringLiteral("EDLImport"), QStringLiteral("StoryboardStatus"), value)) {
    shown = value != 0;
  }
}

void WindowConfig::saveStoryboardStatusProperty(bool shown) {
  if (CXmlPropertyFile* file = fileOrGlobal(nullptr)) {
    file->writeInt(QStringLiteral("EDLImport"), QStringLiteral("StoryboardStatus"), shown ? 1 : 0);
  }
}

// ---- catalogue settings

void WindowConfig::loadPdfConfigProperty(catalogConfig& config) {
  CXmlPropertyFile* file = fileOrGlobal(nullptr);
  const QString section = QStringLiteral("PdfConfig");
  if (file == nullptr || !file->hasSection(section)) return;
  file->readString(section, QStringLiteral("Title"), config.title);
  file->readString(section, QStringLiteral("Description"), config.description);
  int layout = -1;
  file->readInt(section, QStringLiteral("MetaLayout"), layout);
  // Only 0 and 1 are layouts; anything else would mix the geometry of three
  // stills with blocks of one.
  config.layout = layout == 1 ? 1 : 0;
  QString keys;
  file->readString(section, QStringLiteral("SelMeta"), keys);
  config.metaKeys = keys.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

bool WindowConfig::savePdfConfigProperty(const catalogConfig& config) {
  CXmlPropertyFile* file = fileOrGlobal(nullptr);
  if (file == nullptr) return false;
  const QString section = QStringLiteral("PdfConfig");
  QString keys;
  for (const QString& key : config.metaKeys) keys += key + QLatin1Char(';');
  file->writeString(section, QStringLiteral("Title"), config.title);
  file->writeString(section, QStringLiteral("Description"), config.description);
  file->writeInt(section, QStringLiteral("MetaLayout"), config.layout);
  file->writeString(section, QStringLiteral("SelMeta"), keys);
  return file->save();
}
