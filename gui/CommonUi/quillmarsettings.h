// Quillmar's settings file: the user's Documents folder followed by
// "/Tavrin/Quillmar/Quillmar.ini", an INI file read through Qt settings.
// Every reader names its own default per key; the program never writes the
// file.
#pragma once

#include <QString>
#include <QVariant>

class QuillmarSettings {
 public:
  // The Documents folder (QStandardPaths) + "/Tavrin/Quillmar/Quillmar.ini".
  static QString filePath();
  // The program's folders under Documents: "/Tavrin/Quillmar", its
  // "/Settings" (property files) and "/Logs".
  static QString programFolder();
  static QString settingsFolder();
  static QString logsFolder();
  // The key's value, or the default when the file or the key is missing.
  static QVariant value(const QString& key, const QVariant& defaultValue);
  static bool boolValue(const QString& key, bool defaultValue);
};
