// The grading panel: shows the colour settings of the current clip or
// playlist item and turns the user's edits into colour parameters for the
// players. The computations are CParameterCalc's (cparameterCalc.h); the
// panel fills their context: the current clip and its parameter holder and
// the values of its controls.
#pragma once

#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "ParameterSetting/clipmetatext.h"
#include "ParameterSetting/cparameterCalc.h"
#include "ParameterSetting/igradingpanel.h"
#include "ParameterSetting/paramsettingdata.h"

#include <fendrel/ClipInfo.h>

#include <QList>
#include <QString>
#include <QWeakPointer>
#include <QWidget>

#include <cstdint>

class GroupData;
class Playlist;

class CParameterSetting : public QWidget, public CParameterCalc, public IGradingPanel {
  Q_OBJECT

 public:
  explicit CParameterSetting(QWidget* parent = nullptr);
  ~CParameterSetting() override;

  // The panel's current values.
  void getCurrentParam(ParamSettingData& data) const;

  // The current clip (null without one).
  CClipDataNotifier* currentClip() const { return m_pClipData; }

 public slots:
  // Takes up a new current clip and its parameter holder; with both given it
  // announces the reset through the holder.
  void slotCurrentClipChanged(CClipDataNotifier* pClipData, ParameterDataNotifier* pParaData);
  // Takes up a playlist: its first clip and the holder; nothing is reloaded.
  void slotCurrentPlaylistChanged(QWeakPointer<Playlist> pl, ParameterDataNotifier* pParaData);
  // Takes up the playlist item at idx: its clip and its own panel values.
  void slotCurPLItemChanged(QWeakPointer<Playlist> pl, int idx, ParameterDataNotifier* pParaData);

 public:
  // The clip's colour metadata and, when given, the cinema part of the
  // item's values (held: later edits are written back into them).
  void loadClipParam(CClipDataNotifier* clip, ParamSettingData* params, bool notify);
  // The values of the playlist item in hand (null without one).
  ParamSettingData* itemParam() const { return m_pItemParam; }

 protected:
  bool hasCurrentClip() const override { return m_pClipData != nullptr; }
  ColorParam* currentColorParam() const override {
    return m_pParaData != nullptr ? &m_pParaData->currentParam() : nullptr;
  }
  void panelValues(ParamSettingData& data) const override { getCurrentParam(data); }

  // The values of the panel's controls.
  ParamSettingData m_controls;

 private:
  CClipDataNotifier* m_pClipData = nullptr;
  ParameterDataNotifier* m_pParaData = nullptr;
  ParamSettingData* m_pItemParam = nullptr;

  // Look, LUT and template export
  // (cparametersetting_export.cpp)
 public slots:
  // Writes the file chosen in the Save As dialog: a cinema template itself,
  // every other kind through the engine's ExportLook. False after a message
  // box told the user why (the dialog stays open).
  bool onSaveAs(SaveAsFile& file, SaveAsData& option) override;
  // Exports the gamma editor's groups: runs the Save As dialog restricted to
  // camera LUTs in the gamma-export state.
  void exportGammaData2(QList<GroupData*> listGammaGroup);

 public:
  int gammaExportMode() const override { return m_gammaExportMode; }
  QString currentClipFileName() const override;
  QString currentCameraModel() const override;
  // The object set with setRawDevelopment, else the running engine's.
  corvel::IRawDevelopment* rawDevelopment() const override;
  // The message for a failed ExportLook result.
  static QString exportErrorText(std::uint32_t result);

 private:
  // Registers the panel for the sections and the Save As dialog for the
  // panel's life.
  struct PanelRegistration {
    explicit PanelRegistration(IGradingPanel* panel) : m_panel(panel) { setGradingPanel(panel); }
    ~PanelRegistration() {
      if (gradingPanel() == m_panel) setGradingPanel(nullptr);
    }
    PanelRegistration(const PanelRegistration&) = delete;
    PanelRegistration& operator=(const PanelRegistration&) = delete;
    IGradingPanel* m_panel;
  };
  PanelRegistration m_panelRegistration{this};
  int m_gammaExportMode = 0;              // 0 none, 1 one group, 2 several
  QList<GroupData*> m_listGammaGroup;     // the gamma editor's, not owned
  // End of look, LUT and template export
};
