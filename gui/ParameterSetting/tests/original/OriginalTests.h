// The test classes of the Original tab program and what they share: a panel
// whose tab state is reachable, a parameter holder with spies on its
// signals, a clip on a fake engine clip with scripted metadata.
#pragma once

#include "FakeEngine.h"
#include "GuiTest.h"

#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "ParameterSetting/cparametersetting.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <map>
#include <memory>
#include <string>

std::unique_ptr<QObject> makeOriginalTest();
std::unique_ptr<QObject> makeOriginalFileTest();

namespace originaltest {

// The panel with the Original tab's state and the clip record reachable.
class OriginalPanel : public CParameterSetting {
 public:
  using CParameterSetting::m_bASCOn;
  using CParameterSetting::m_bImageOn;
  using CParameterSetting::m_bInputOn;
  using CParameterSetting::m_bLiftGainOn;
  using CParameterSetting::m_bRGBOn;
  using CParameterSetting::m_colorSpaceIndex;
  using CParameterSetting::m_dBrightness;
  using CParameterSetting::m_dCDLSaturation;
  using CParameterSetting::m_dContrast;
  using CParameterSetting::m_dISOValue;
  using CParameterSetting::m_dSaturation;
  using CParameterSetting::m_dTint;
  using CParameterSetting::m_gain;
  using CParameterSetting::m_gamma;
  using CParameterSetting::m_lift;
  using CParameterSetting::m_nKelvin;
  using CParameterSetting::m_offset;
  using CParameterSetting::m_power;
  using CParameterSetting::m_rgb;
  using CParameterSetting::m_slope;
  using CParameterSetting::m_strAcesOdt;
  using CParameterSetting::m_strMlut;
  using CParameterSetting::m_strViewMatrix;
  using CParameterSetting::OriginalGroup;

  clipMetaText& meta() { return m_clipMeta; }
};

// A parameter holder with spies on its change and reset signals.
struct Holder {
  Holder() : changed(&holder, &ParameterDataNotifier::sigNotifierDataChanged) {}
  void clear() { changed.clear(); }
  ParameterDataNotifier holder;
  QSignalSpy changed;
};

// A clip object on a fake engine clip whose acquisition metadata names the
// given camera-unit items.
struct Clip {
  explicit Clip(const std::map<std::wstring, std::wstring>& unit) : engine(L"/card/B002C003.MXF") {
    corvel::CLIP_INFO& info = engine.meta->info[0];
    info.acquisitionRecordPresent = true;
    info.acquisitionGroups[L"CameraUnitMetadataSet"] = unit;
    object = std::make_unique<CClipDataNotifier>();
    object->setIClip(&engine);
    object->setFileName(QString::fromStdWString(engine.name));
  }
  fakes::FakeClip engine;
  std::unique_ptr<CClipDataNotifier> object;
};

// Writes Quillmar.ini in the Documents folder with the given text.
inline void writeSettings(const QString& documents, const QByteArray& text) {
  const QString folder = documents + QStringLiteral("/Tavrin/Quillmar");
  QDir().mkpath(folder);
  QFile ini(folder + QStringLiteral("/Quillmar.ini"));
  if (ini.open(QIODevice::WriteOnly)) ini.write(text);
}

}  // namespace originaltest
