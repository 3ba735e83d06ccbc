// Shared helpers of the Save-As, CDL and look control tests: a grading
// panel that records what the sections and the dialog hand it, and the
// Quillmar.ini writer for the export keys.
#pragma once

#include "ParameterSetting/igradingpanel.h"
#include "ParameterSetting/saveasdialog.h"
#include "quillmarsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace saveastest {

class RecordingPanel : public IGradingPanel {
 public:
  RecordingPanel() { setGradingPanel(this); }
  ~RecordingPanel() override { setGradingPanel(nullptr); }
  RecordingPanel(const RecordingPanel&) = delete;
  RecordingPanel& operator=(const RecordingPanel&) = delete;

  bool onSaveAs(SaveAsFile& file, SaveAsData& option) override {
    saves.emplace_back(file, option);
    return answer;
  }
  int gammaExportMode() const override { return mode; }
  QString currentClipFileName() const override { return clipFileName; }
  QString currentCameraModel() const override { return cameraModel; }
  corvel::IRawDevelopment* rawDevelopment() const override { return development; }

  bool answer = true;
  int mode = 0;
  QString clipFileName;
  QString cameraModel;
  corvel::IRawDevelopment* development = nullptr;
  std::vector<std::pair<SaveAsFile, SaveAsData>> saves;
};

// Writes keys into the program's settings file Quillmar.ini.
inline void writeProgramSettings(const std::vector<std::pair<QString, QVariant>>& keys) {
  QDir().mkpath(QFileInfo(QuillmarSettings::filePath()).absolutePath());
  QSettings settings(QuillmarSettings::filePath(), QSettings::IniFormat);
  for (const auto& [key, value] : keys) settings.setValue(key, value);
  settings.sync();
}

}  // namespace saveastest
