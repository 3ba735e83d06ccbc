// The grading panel's exports: a cinema template written by the panel, 3D
// LUTs, ASC CDL looks and camera LUTs written by the engine, and the user
// gamma groups of the gamma editor.
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/titlechrome.h"
#include "CommonUi/mainparts.h"
#include "CommonUi/modalhook.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "GammaEditor/BaseGammaData.h"
#include "GammaEditor/GammaData.h"
#include "GammaEditor/GroupData.h"
#include "Engine/Grading/cbasetemplate.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/saveasdialog.h"
#include "quillmarsettings.h"

#include <fendrel/Host.h>
#include <fendrel/RawDevelopment.h>

#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStringList>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// SaveAsData::model -> the engine's camera model code.
constexpr std::array<std::int32_t, 6> kModelCodes = {0, 1, 3, 4, 7, 8};
// SaveAsData::format (position in the full list) -> the engine's format code.
constexpr std::array<std::int32_t, 6> kFormatCodes = {0, 2, 3, 4, 5, 6};
// This and kWexGamma are engine codes, so they are compared with the value taken from kModelCodes
// and not with SaveAsData::model. They stand at table positions 4 and 5.
constexpr std::int32_t kGvxSeries = 7;
constexpr std::int32_t kWexGamma = 8;

// Maps a dialog position to an engine code. A position outside the table gives -1: in
// kFormatCodes, 1 gives 2 and 5 gives 6, while 6 or -1 gives -1.
std::int32_t tableValue(const std::array<std::int32_t, 6>& table, std::int32_t index) {
  return index >= 0 && index < static_cast<std::int32_t>(table.size()) ? table[static_cast<std::size_t>(index)] : -1;
}

std::string narrow(const QString& text) { return text.toStdString(); }

void showBox(QWidget* parent, bool critical, const QString& title, const QString& text) {
  CCustomMessageBox box(parent, 0);
  if (critical) {
    box.critical(title, text);
  } else {
    box.warning(title, text);
  }
}

// Ends a modal loop when the watched window is hidden or closed.
class FrameHideWatcher : public QObject {
 public:
  // The loop is not owned and must outlive the watcher, so callers declare it first.
  explicit FrameHideWatcher(QEventLoop* loop) : m_loop(loop) {}
  // Only observes: the event goes on to the base class, so the window still handles its own hide
  // or close.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide || event->type() == QEvent::Close) m_loop->quit();
    return QObject::eventFilter(watched, event);
  }

 private:
  QEventLoop* m_loop;
};

// Flags 0 to 3 exist for every kind of gamma; flag 4 is written only when the gamma is a
// GammaData. The gamma's comment, not its name, becomes the entry's title.
corvel::GammaEntry entryOf(const BaseGammaData& gamma) {
  corvel::GammaEntry entry;
  entry.lut_name = gamma.name().toStdWString();
  entry.title = narrow(gamma.comment());
  entry.flags[0] = gamma.blackClipOff() ? 1 : 0;
  entry.flags[1] = gamma.gammaFix() ? 1 : 0;
  entry.flags[2] = gamma.kneeOff() ? 1 : 0;
  entry.flags[3] = gamma.cameraBlack0() ? 1 : 0;
  // The engine's black clip: a classic gamma's own setting.
  if (const auto* classic = qobject_cast<const GammaData*>(&gamma)) entry.flags[4] = classic->params().blackClip ? 1 : 0;
  return entry;
}

}  // namespace

// Serves the engine's result codes and the two codes onSaveAs passes in itself. Zero has no case
// and would read as an unknown error, so test for success before calling.
QString CParameterSetting::exportErrorText(std::uint32_t result) {
  switch (result) {
    case 0x81000004u:
      return tr("This group already has the maximum number of files.\nPlease remove all of a group file(.gmg) and "
                "gamma files(.gmd).");
    case 0x81000005u:
      return tr("File operation error.");
    case 0x8100000Au:
      return tr("User gamma files already exists.\nPlease select another folder.");
    case 0x82000002u:
      return tr("Invalid Parameter.");
    case 0x82000004u:
      return tr("Not Supported.");
    case 0x82000011u:
      return tr("The file name already exists.");
    case 0x84000200u:
      return tr("The gamma file can't be saved correctly.\nPlease remove all of a group file(.gmg) and gamma "
                "files(.gmd).");
    default:
      return tr("Unknown Error.");
  }
}

QString CParameterSetting::currentClipFileName() const {
  return currentClip() != nullptr ? currentClip()->fileName() : QString();
}

// The model comes from the stored m_clipMeta, so the clip check keeps metadata left there from
// being reported when no clip is current.
QString CParameterSetting::currentCameraModel() const {
  return currentClip() != nullptr ? m_clipMeta.cameraModel : QString();
}

namespace {

CEngine* runningEngine() { return commonui::MainPart<CEngine>::get(); }

}  // namespace

// The qualified CParameterCalc::rawDevelopment() asks only for an object that was explicitly set.
// The unqualified call would reach this class's override, which falls back to the engine's object,
// and the engine facade below would then be bypassed.
bool CParameterSetting::register3DLut(const QString& path, const QString& group, std::int32_t* profileId) {
  if (CParameterCalc::rawDevelopment() != nullptr) return CParameterCalc::register3DLut(path, group, profileId);
  CEngine* engine = runningEngine();
  int id = 0;
  if (engine == nullptr || !engine->load3DLut(path, group, &id)) return false;
  // Written only after a successful load, so on failure the caller's value stays as it was.
  // Callers that don't need the id may pass null.
  if (profileId != nullptr) *profileId = id;
  return true;
}

bool CParameterSetting::register1DLut(const QString& path) {
  if (CParameterCalc::rawDevelopment() != nullptr) return CParameterCalc::register1DLut(path);
  CEngine* engine = runningEngine();
  return engine != nullptr && engine->load1DLut(path);
}

bool CParameterSetting::register3x3Matrix(const QString& path) {
  if (CParameterCalc::rawDevelopment() != nullptr) return CParameterCalc::register3x3Matrix(path);
  CEngine* engine = runningEngine();
  return engine != nullptr && engine->load3x3Matrix(path);
}

corvel::IRawDevelopment* CParameterSetting::rawDevelopment() const {
  // The qualification matters: an unqualified call would be this same function and recurse without
  // end.
  if (corvel::IRawDevelopment* set = CParameterCalc::rawDevelopment(); set != nullptr) return set;
  CEngine* engine = commonui::MainPart<CEngine>::get();
  corvel::ILocalHost* host = engine != nullptr ? engine->localHost() : nullptr;
  if (host == nullptr) return nullptr;
  corvel::IRawDevelopment* raw = nullptr;
  if (corvel::Failed(host->GetRawDevelopment(&raw))) return nullptr;
  return raw;
}

// The list and mode are stored before the dialog is built because onSaveAs, called while it runs,
// reads both. The GroupData objects must therefore stay alive until this returns.
void CParameterSetting::exportGammaData2(QList<GroupData*> listGammaGroup) {
  m_listGammaGroup = listGammaGroup;
  // Three groups give mode 2, and so does an empty list; onSaveAs then stops with a message
  // because nothing is left to export.
  m_gammaExportMode = m_listGammaGroup.size() == 1 ? 1 : 2;
  {
    SaveAsDialog dialog(11, 0, this);
    dialog.frame()->show();
    // An installed hook takes the place of the local event loop. Without one, the loop starts only
    // if the frame is visible, since a frame already hidden would send no hide event to end it.
    if (commonui::hasModalRunHook()) {
      commonui::callModalRunHook(
          {QStringLiteral("modalDialog"), dialog.frame()->hTitleBar()->titleLabel()->text(), QString(), &dialog});
    } else if (dialog.frame()->isVisible()) {
      // Runs until the dialog finishes or its frame goes away by any means.
      QEventLoop loop;
      FrameHideWatcher watcher(&loop);
      dialog.frame()->installEventFilter(&watcher);
      connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
      connect(dialog.frame(), &CCustomTitleWidget::customClose, &loop, &QEventLoop::quit);
      loop.exec();
      // Removed while the loop still exists, so that hiding the frame during the dialog's
      // destruction cannot reach a loop that is gone.
      dialog.frame()->removeEventFilter(&watcher);
    }
  }
  // The dialog's block has closed, so nothing in it can still see the mode change. Later saves are
  // ordinary ones again.
  m_gammaExportMode = 0;
}

bool CParameterSetting::onSaveAs(SaveAsFile& file, SaveAsData& option) {
  const QString target = file.path + QLatin1Char('/') + file.name;

  // Kind 3: the cinema tab's values as a template file.
  if (option.fileType == 3) {
    ParamSettingData values;
    getCurrentParam(values);
    CCinemaTemplate cinemaTemplate(nullptr);
    if (!cinemaTemplate.saveFile(target, &values.cinema)) {
      showBox(this, true, tr("Error"), tr("File operation error."));
      return false;
    }
    return true;
  }

  std::int32_t model = tableValue(kModelCodes, option.model);
  const bool gammaExport = m_gammaExportMode != 0;
  // Owned here; the engine only reads it during the call.
  std::vector<corvel::GammaGroup> groups;
  if (gammaExport) {
    // Several groups always go out as the GVX series, whatever model the dialog reports.
    if (m_gammaExportMode == 2) model = kGvxSeries;
    const bool sdrForGvx = QuillmarSettings::boolValue(QStringLiteral("/Debug/EnableSDRforGVX"), false);
    QStringList excluded;
    for (const GroupData* group : m_listGammaGroup) {
      if (group == nullptr) continue;
      corvel::GammaGroup out;
      out.name = narrow(group->name());
      out.comment = narrow(group->comment());
      for (int place = 0; place < GroupData::kPlaces; ++place) {
        const BaseGammaData* gamma = group->gamma(place);
        if (gamma == nullptr) continue;
        const auto* classic = qobject_cast<const GammaData*>(gamma);
        bool take = true;
        // With the setting off, GVX takes only HDR GammaData; every other kind is excluded. WEX is
        // the reverse and drops just the HDR GammaData. Other models take everything.
        if (model == kGvxSeries && !sdrForGvx) take = classic != nullptr && classic->isHdr();
        if (model == kWexGamma) take = classic == nullptr || !classic->isHdr();
        if (!take) {
          excluded << gamma->name();
          continue;
        }
        out.entries.push_back(entryOf(*gamma));
      }
      // A group whose gammas were all excluded is dropped, so groups can end up empty even though
      // the list was not.
      if (!out.entries.empty()) groups.push_back(std::move(out));
    }
    // This only informs the user; the export goes on with the gammas that remain. Only the two
    // filtered models can exclude anything, so the two headings cover every case.
    if (!excluded.isEmpty()) {
      const QString head = model == kWexGamma ? tr("HDR gamma(s) is excluded for WEX Gamma\n")
                                              : tr("SDR gamma(s) is excluded for GVX Series\n");
      showBox(this, false, tr("Confirmation"), head + excluded.join(QLatin1Char('\n')));
    }
    if (groups.empty()) {
      showBox(this, false, tr("Information"), tr("Please add user gamma to the group."));
      return false;
    }
  }

  // The type held in record and exportType must be changed together. The numbering runs opposite
  // to fileType: 2 becomes 0, 1 stays 1 and 0 becomes 2.
  boost::any record;
  std::int32_t exportType = 0;
  switch (option.fileType) {
    case 2: {
      corvel::IRawDevelopment::CameraLUT camera;
      camera.model = model;
      camera.user_gamma = gammaExport ? 1 : 0;
      camera.media = option.media;
      camera.reserved = 0;
      // Copying camera into record copies just this pointer, so groups must stay in scope and
      // unchanged until ExportLook returns.
      camera.groups = gammaExport ? &groups : nullptr;
      record = camera;
      exportType = 0;
      break;
    }
    case 1: {
      corvel::IRawDevelopment::LookFile look;
      look.write_cdl = 1;
      record = look;
      exportType = 1;
      break;
    }
    case 0: {
      corvel::IRawDevelopment::PostLut lut;
      // Shifts the dialog's position up by one and keeps 0 for anything out of range: 0 gives 1, 5
      // gives 6, and -1 or 6 gives 0.
      lut.space = option.input >= 0 && option.input <= 5 ? option.input + 1 : 0;
      lut.keep_gain = option.linearGain;
      lut.keep_cdl = option.ascCdl;
      lut.keep_output = option.viewSetting;
      lut.format = tableValue(kFormatCodes, option.format);
      lut.title = "Tavrin Quillmar " + narrow(QStringLiteral("Version 5.2.0.06040"));
      record = lut;
      exportType = 2;
      break;
    }
    default:
      showBox(this, true, tr("Error"), exportErrorText(0x82000002u));
      return false;
  }

  ParamSettingData values;
  getCurrentParam(values);
  ColorParam colour;
  // The current values as the viewer shows them; the scope targets stay.
  calcColorParamsQuiet(&colour, 2, values, m_clipMeta);

  QString path = target;
  // A gamma export hands over a folder and ignores file.name. With the path "/out", WEX gets
  // "/out/Wex" and the other models get "/out".
  if (gammaExport) path = model == kWexGamma ? file.path + QStringLiteral("/Wex") : file.path;

  // Here the unqualified call is wanted: it falls back to the running engine's object when none
  // was set.
  corvel::IRawDevelopment* raw = rawDevelopment();
  if (raw == nullptr) {
    showBox(this, true, tr("Error"), exportErrorText(0x81000005u));
    return false;
  }
  const corvel::RESULT result = raw->ExportLook(&colour, path.toStdWString(), exportType, record);
  // Any nonzero result counts as a failure. The cast lets codes with the top bit set, such as
  // 0x81000005, match the unsigned cases.
  if (result != 0) {
    showBox(this, true, tr("Error"), exportErrorText(static_cast<std::uint32_t>(result)));
    return false;
  }
  return true;
}
