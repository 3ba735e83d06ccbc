/*
 * Builds the paths on programFolder and opens the INI file anew for each lookup, so callers share
 * no settings object.
 */
#include "quillmarsettings.h"

#include <QSettings>
#include <QStandardPaths>

QString QuillmarSettings::programFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Tavrin/Quillmar";
}

QString QuillmarSettings::filePath() { return programFolder() + "/Quillmar.ini"; }
QString QuillmarSettings::settingsFolder() { return programFolder() + "/Settings"; }
QString QuillmarSettings::logsFolder() { return programFolder() + "/Logs"; }

QVariant QuillmarSettings::value(const QString& key, const QVariant& defaultValue) {
  // Only read: a QSettings object writes back only what was set on it.
  const QSettings settings(filePath(), QSettings::IniFormat);
  return settings.value(key, defaultValue);
}

bool QuillmarSettings::boolValue(const QString& key, bool defaultValue) {
  // The default is passed as text, as INI values are read, and toBool converts both alike: empty
  // text, "0" and "false" in any case give false, other text true.
  return value(key, defaultValue ? QStringLiteral("true") : QStringLiteral("false")).toBool();
}
