// The test classes of the grading sections program, one maker each, and
// the recording grading panel with its scripted engine that they share.
#pragma once

#include "FakeRawDevelopment.h"
#include "GuiTest.h"
#include "ParameterSetting/igradingpanel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

std::unique_ptr<QObject> makeLutSettingTest();
std::unique_ptr<QObject> makeViewerSettingTest();
std::unique_ptr<QObject> makeInputSettingTest();

namespace sectiontest {

// The engine side: GetLutCurve records every name and answers with a
// scripted result (tables offset by one from the identity on success).
class ScriptedDevelopment : public fakes::FakeRawDevelopment {
 public:
  corvel::RESULT GetLutCurve(std::wstring name, const float*, std::int32_t* base, std::int32_t* result,
                     bool* editable) override {
    names.push_back(name);
    if (failCurves) return corvel::rc::FAIL;
    for (int i = 0; i < 4 * 256; ++i) {
      base[i] = 255 - (i % 256);
      result[i] = 255 - (i % 256);
    }
    if (editable != nullptr) *editable = true;
    return corvel::rc::OK;
  }
  std::vector<std::wstring> names;
  bool failCurves = false;
};

// The grading panel as the sections see it; registers itself for its life.
class RecordingPanel : public IGradingPanel {
 public:
  RecordingPanel() { setGradingPanel(this); }
  ~RecordingPanel() override { setGradingPanel(nullptr); }
  RecordingPanel(const RecordingPanel&) = delete;
  RecordingPanel& operator=(const RecordingPanel&) = delete;

  bool onSaveAs(SaveAsFile&, SaveAsData&) override {
    calls << QStringLiteral("onSaveAs");
    return saveAnswer;
  }
  int gammaExportMode() const override { return exportMode; }
  QString currentClipFileName() const override { return clipFileName; }
  QString currentCameraModel() const override { return cameraModel; }
  corvel::IRawDevelopment* rawDevelopment() const override {
    if (!withEngine) return nullptr;
    if (real != nullptr) return real;
    return &engine;
  }

  mutable ScriptedDevelopment engine;
  corvel::IRawDevelopment* real = nullptr;  // the engine's own, when set
  bool withEngine = true;
  bool saveAnswer = true;
  int exportMode = 0;
  QString clipFileName;
  QString cameraModel;
  QStringList calls;
};

// Writes Quillmar.ini in the test's Documents folder with one [Debug] key.
inline void writeDebugKey(const QString& documents, const char* key, bool on) {
  const QString folder = documents + QStringLiteral("/Tavrin/Quillmar");
  QDir().mkpath(folder);
  QFile ini(folder + QStringLiteral("/Quillmar.ini"));
  if (!ini.open(QIODevice::WriteOnly)) return;
  ini.write(QByteArray("[Debug]\n") + key + (on ? "=true\n" : "=false\n"));
}

inline QStringList comboItems(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

}  // namespace sectiontest
