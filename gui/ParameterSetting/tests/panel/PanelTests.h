// The test classes of the grading panel program, one maker each, and the
// helpers they share: a panel that exposes its control values, a clip on a
// fake engine clip with scripted metadata, a RAW development double that
// records ExportLook.
#pragma once

#include "FakeEngine.h"
#include "FakeRawDevelopment.h"
#include "GuiTest.h"

#include "Engine/cclipdatanotifier.h"
#include "ParameterSetting/cparametersetting.h"
#include "Engine/Grading/ctemplatedata.h"
#include "ParameterSetting/parametercinemawidget.h"

#include <boost/any.hpp>

#include <QDir>
#include <QFile>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

std::unique_ptr<QObject> makeFormTest();
std::unique_ptr<QObject> makeControllerTest();
std::unique_ptr<QObject> makePropertyTest();
std::unique_ptr<QObject> makeScreenshotTest();
std::unique_ptr<QObject> makeWindowTest();

namespace paneltest {

// Records each ExportLook: its kind and, for a post 3D LUT, the option
// record's gamut code, format, lattice size and buffer. A white-balance
// conversion hands the current Kelvin and tint back unchanged.
class RecordingDevelopment : public fakes::FakeRawDevelopment {
 public:
  struct Export {
    std::int32_t kind = 0;
    std::int32_t space = 0;
    std::int32_t format = 0;
    std::int32_t size = 0;
    const float* table = nullptr;
  };
  corvel::RESULT ExportLook(const ColorParam*, std::wstring, std::int32_t kind, boost::any option) override {
    Export e;
    e.kind = kind;
    if (const auto* post = boost::any_cast<corvel::IRawDevelopment::PostLut>(&option)) {
      e.space = post->space;
      e.format = post->format;
      e.size = post->grid_size;
      e.table = post->table;
    }
    exports.push_back(e);
    return corvel::rc::OK;
  }
  corvel::RESULT ConvertWhiteBalance(std::int32_t, std::int32_t, std::int32_t, std::int32_t kelvin, std::int32_t tint,
                                     std::int32_t, std::int32_t, std::int32_t, std::int32_t* outKelvin,
                                     std::int32_t* outTint) override {
    if (outKelvin != nullptr) *outKelvin = kelvin;
    if (outTint != nullptr) *outTint = tint;
    return corvel::rc::OK;
  }
  std::vector<Export> exports;
};

// The panel with its clip record reachable, on a recording RAW development
// object.
class TestPanel : public CParameterSetting {
 public:
  TestPanel() { setRawDevelopment(&m_development); }
  RecordingDevelopment& development() { return m_development; }

  const clipMetaText& meta() const { return m_clipMeta; }
  // Changes the cinema tab's values as a user would, without the tab's own
  // change signal (the caller runs the recomputation).
  template <typename Change>
  void changeCinema(Change change) {
    CinemaTemplateData data;
    form().m_cinemaWidget->getParam(&data.param);
    change(data.param);
    const bool blocked = form().m_cinemaWidget->blockSignals(true);
    form().m_cinemaWidget->setTemplateData(&data);
    form().m_cinemaWidget->blockSignals(blocked);
  }

 private:
  RecordingDevelopment m_development;
};

// A clip object on a fake engine clip whose acquisition metadata names the
// given camera-unit items.
struct Clip {
  explicit Clip(const std::map<std::wstring, std::wstring>& unit = {}) : engine(L"/card/A001C001.MXF") {
    corvel::CLIP_INFO& info = engine.meta->info[0];
    info.acquisitionRecordPresent = !unit.empty();
    if (!unit.empty()) info.acquisitionGroups[L"CameraUnitMetadataSet"] = unit;
    object = std::make_unique<CClipDataNotifier>();
    object->setIClip(&engine);
    object->setFileName(QString::fromStdWString(engine.name));
  }
  fakes::FakeClip engine;
  std::unique_ptr<CClipDataNotifier> object;
};

// Writes Quillmar.ini in the Documents folder with the given lines.
inline void writeSettings(const QString& documents, const QByteArray& text) {
  const QString folder = documents + QStringLiteral("/Tavrin/Quillmar");
  QDir().mkpath(folder);
  QFile ini(folder + QStringLiteral("/Quillmar.ini"));
  if (ini.open(QIODevice::WriteOnly)) ini.write(text);
}

}  // namespace paneltest
