// The grading panel: shows the colour settings of the current clip or
// playlist item and turns the user's edits into colour parameters for the
// players. The computations are CParameterCalc's (cparameterCalc.h); the
// panel fills their context: the current clip and its parameter holder and
// the values of its controls.
#pragma once

#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "CommonUi/ccollectdatawidget.h"
#include "Engine/Grading/clipmetatext.h"
#include "Engine/Grading/cparameterCalc.h"
#include "GammaEditor/GammaGroupExport.h"
#include "ParameterSetting/cparametersettingform.h"
#include "ParameterSetting/igradingpanel.h"
#include "ParameterSetting/ihubpanel.h"
#include "Engine/Grading/paramsettingdata.h"

#include <fendrel/ClipInfo.h>

#include <QList>
#include <QString>
#include <QWeakPointer>
#include <QWidget>

#include <cstdint>
#include <initializer_list>

class CLutView;
class LUTSettingWidget;
class OrignalTemplateData;
class QComboBox;
class SmallWidget;
class CXmlPropertyFile;
class GroupData;
class Playlist;
struct PlaylistItem;
Q_MOC_INCLUDE("GammaEditor/GroupData.h")

class CParameterSetting : public CCollectDataWidget,
                          public CParameterCalc,
                          public IGradingPanel,
                          public IHubPanel,
                          public IGammaGroupExport {
  Q_OBJECT

 public:
  explicit CParameterSetting(QWidget* parent = nullptr);
  ~CParameterSetting() override;

  // The panel's current values.
  void getCurrentParam(ParamSettingData& data) const;

  // The current clip (null without one).
  CClipDataNotifier* currentClip() const { return m_pClipData; }

 signals:
  // Emitted by the export panel on the grading panel; the main window shows
  // the EDL window.
  void sigEDLshow();

 public slots:
  // Takes up a new current clip and its parameter holder: the clip's
  // defaults, a recomputation, and with both given the reset through the
  // holder.
  void slotCurrentClipChanged(CClipDataNotifier* pClipData, ParameterDataNotifier* pParaData);
  // Takes up a playlist: its first clip and the holder; nothing is reloaded.
  void slotCurrentPlaylistChanged(QWeakPointer<Playlist> pl, ParameterDataNotifier* pParaData);
  // Takes up the playlist item at idx: its clip and its own panel values.
  void slotCurPLItemChanged(QWeakPointer<Playlist> pl, int idx, ParameterDataNotifier* pParaData);

 public:
  // The clip's colour metadata and, when given, the cinema part of the
  // item's values (held: later edits are written back into them).
  void loadClipParam(CClipDataNotifier* clip, ParamSettingData* params, bool notify);
  // The values of the playlist item in hand (null without one, or once
  // that item is gone).
  ParamSettingData* itemParam() const;

 protected:
  bool hasCurrentClip() const override { return m_pClipData != nullptr; }
  ColorParam* currentColorParam() const override {
    return m_pParaData != nullptr ? &m_pParaData->currentParam() : nullptr;
  }
  void panelValues(ParamSettingData& data) const override { getCurrentParam(data); }

 private:
  CClipDataNotifier* m_pClipData = nullptr;
  ParameterDataNotifier* m_pParaData = nullptr;
  ParamSettingData* m_pItemParam = nullptr;

  // Grading panel core: form, controls, controller
  // (cparametersetting.cpp, cparametersetting_hub.cpp)
 public:
  // The panel's dock type in the main window.
  static constexpr int kPanelId = 2;
  // The panel's form (object names as the templates and the style sheet
  // use them).
  const Ui_CParameterSetting& form() const { return ui; }
  // True while the form is built or a template is applied: recomputations
  // do nothing.
  bool isUpdating() const { return m_bUpdating; }
  // The 3D LUT view the recomputation fills while it is shown (not owned;
  // null: none).
  void setLutView(CLutView* view) { m_lutView = view; }
  CLutView* lutView() const { return m_lutView; }
  // The debug setting /Debug/EnableSDRforGVX, read at construction.
  bool enableSDRforGVX() const { return m_bEnableSDRforGVX; }
  // The layout state (current tab, open sections) into the property file's
  // section "ParameterSetting" and back; a null file is the window
  // property file. withTemplateState also keeps the cinema tab's template
  // folder state.
  void saveProperty(CXmlPropertyFile* file, bool withTemplateState);
  void loadProperty(CXmlPropertyFile* file, bool withTemplateState);
  // The clip's defaults into the controls; with apply also into the
  // holder's current parameters, followed by a recomputation.
  void resetToClipDefaults(bool apply);

  // IHubPanel: the cinema tab's CDL and input settings, the viewer.
  void getCinemaCdl(CdlParam& cdl) const override;
  void setCinemaCdl(const CdlParam& cdl) override;
  void getCinemaInput(InputParam& input) const override;
  void setCinemaInput(const InputParam& input, int mode) override;
  bool cinemaInputEnabled() const override;
  bool hasClipViewer() const override;
  int viewerShowMode() const override;
  bool viewerIsPlaying() const override;
  bool viewerMonitorOutput() const override;
  void jogPlayPosition(std::int32_t frames) override;
  void onPlayBtnClicked() override;
  void onPlaySpeedDownBtnClicked() override;
  void onPlaySpeedUpBtnClicked() override;
  void gotoPrevClipMarkIn() override;
  void gotoNextClipMarkIn() override;
  void onStepBackwardBtnClicked(bool oneSecond) override;
  void onStepForwardBtnClicked(bool oneSecond) override;
  void onSkipBackwardBtnClicked() override;
  void onSkipForwardBtnClicked() override;
  void onJumpToMarkInBtnClicked() override;
  void onJumpToMarkOutBtnClicked() override;
  void onMarkInBtnClicked() override;
  void onMarkOutBtnClicked() override;
  void slotChangeMode(int mode) override;
  void slotAddPlayClipToEdl() override;
  bool hasPlaylistTree() const override;
  void playlistTreeSlotPlay() override;

 public slots:
  void slotTabIndexChange(int nIndex);
  void slotDataChange();
  void slotGammaEditorShow(bool bShow);
  void slotGammaEditorGammaAdd(QString strGamma);
  void slotGammaEditorGammaDataChanged(QString strGamma);
  void slotGammaEidtorGammaRename(QString strOld, QString strNew);
  void slotGammaEidtorGammaDel(QString strGamma);
  void slotGammaEditorEotf(int iEotf);

 public:
  // The last EOTF index the gamma editor reported (-1 before any).
  int gammaEditorEotf() const { return m_gammaEditorEotf; }

 protected:
  void lutListsUpdated() override;
  // The LUT library registers through the engine facade (it exists before
  // the panel; the panel's RAW development object comes later), unless a
  // RAW development object was set.
  bool register3DLut(const QString& path, const QString& group, std::int32_t* profileId) override;
  bool register1DLut(const QString& path) override;
  bool register3x3Matrix(const QString& path) override;

 private:
  // Configuration and wiring of the form's controls, in construction order.
  void setupControls();
  void setupTabs();
  // The cinema and video parameter widgets' values.
  void cinemaParam(CinemaParam& param) const;
  void videoParam(ParamSettingData& data) const;
  void setCinemaParam(const CinemaParam& param, bool noClip);
  void cinemaExpandState(bool state[6], bool withTemplateState);
  // The LUT settings of the cinema tab's input section.
  LUTSettingWidget* lutSettings() const;
  void setCinemaExpandState(const bool state[6], bool withTemplateState);
  // The clip's colour metadata into m_clipMeta (false without clip meta).
  void readCurrentClipMeta();
  // The viewer's slot of that name, when there is a viewer that has it.
  void invokeViewer(const char* slot) const;

  Ui_CParameterSetting ui;
  bool m_bUpdating = true;
  CLutView* m_lutView = nullptr;
  bool m_bEnableSDRforGVX = false;
  int m_gammaEditorEotf = -1;  // see gammaEditorEotf()
  // The playlist item whose values m_pItemParam points into: a playlist
  // destroyed while its item is current leaves no pointer into it.
  QWeakPointer<PlaylistItem> m_itemOwner;
  bool m_itemOwned = false;
  // End of grading panel core

  // Look, LUT and template export
  // (cparametersetting_export.cpp)
 public slots:
  // Writes the file chosen in the Save As dialog: a cinema template itself,
  // every other kind through the engine's ExportLook. False after a message
  // box told the user why (the dialog stays open).
  bool onSaveAs(SaveAsFile& file, SaveAsData& option) override;
  // Exports the gamma editor's groups: runs the Save As dialog restricted to
  // camera LUTs in the gamma-export state.
  void exportGammaData2(QList<GroupData*> listGammaGroup) override;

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
  // Original tab
  // (cparametersetting_original.cpp)
 public:
  // The "Original" template: the tab's values into data and back (other
  // kinds of data are left alone).
  void setTemplateData(CBaseData* data) override;
  void getTemplateData(CBaseData* data) override;
  void collectTemplateData(OrignalTemplateData& data) const;
  void applyTemplateData(const OrignalTemplateData& data);
  // Takes the exposure slider's wheel events: the panel's scroll area
  // scrolls and the slider keeps its position.
  bool eventFilter(QObject* watched, QEvent* event) override;

 public slots:
  void onCheckInput(bool bChecked);
  void onComboColorSpaceChange(int nIndex);
  void onSliderISOChange(int nValue);
  void onSliderKelVinChange(double dValue);
  void onSliderTintChange(double dValue);
  void onBtnResetLookControl(bool bNotify = true);
  void onCheckLookControl(bool bChecked);
  void onBtnResetInput(bool bNotify = true);
  void onCheckImage(bool bChecked);
  void onSliderImageSaturation(double dValue);
  void onSliderImageContrast(double dValue);
  void onSliderImageBrightness(double dValue);
  void onBtnResetImage(bool bNotify = true);
  void onCheckRGB(bool bChecked);
  void onSliderRGBGlobalChange(double dValue);
  void onSliderRGBRedChange(double dValue);
  void onSliderRGBBlueChange(double dValue);
  void onSliderRGBGreenChange(double dValue);
  void onBtnResetRGB(bool bNotify = true);
  void onCheckLiftGain(bool bChecked);
  void onSliderLiftGlobal(double dValue);
  void onSliderLiftRed(double dValue);
  void onSliderLiftGreen(double dValue);
  void onSliderLiftBlue(double dValue);
  void onSliderGainGlobal(double dValue);
  void onSliderGainRed(double dValue);
  void onSliderGainGreen(double dValue);
  void onSliderGainBlue(double dValue);
  void onSliderGammaGlobal(double dValue);
  void onSliderGammaRed(double dValue);
  void onSliderGammaGreen(double dValue);
  void onSliderGammaBlue(double dValue);
  void onBtnResetLiftGain(bool bNotify = true);
  void onCheckASC(bool bChecked);
  void onBtnLoadASCClick();
  void onSliderSlopeGlobal(double dValue);
  void onSliderSlopeRed(double dValue);
  void onSliderSlopeGreen(double dValue);
  void onSliderSlopeBlue(double dValue);
  void onSliderOffsetGlobal(double dValue);
  void onSliderOffsetRed(double dValue);
  void onSliderOffsetGreen(double dValue);
  void onSliderOffsetBlue(double dValue);
  void onSliderPowerGlobal(double dValue);
  void onSliderPowerRed(double dValue);
  void onSliderPowerGreen(double dValue);
  void onSliderPowerBlue(double dValue);
  void onSliderCDLSaturation(double dValue);
  void onBtnResetASCCDL(bool bNotify = true);
  void onCheckViewer(bool bChecked);
  void onBtnUpdateViewer(bool bNotify = true);
  void onComboViewMatrixChange(int nIndex);
  void onComboMLutChange(int nIndex);
  void onComboAcesOdtChange(int nIndex);

 protected:
  // One channel group: its global value and its red, green, blue values.
  struct OriginalGroup {
    double global;
    double red;
    double green;
    double blue;
  };
  // The tab's stored values (what its controls last reported).
  double m_dISOValue = 800.0;
  int m_nKelvin = 5500;
  double m_dTint = 0.0;
  double m_dSaturation = 1.0;
  double m_dContrast = 0.0;
  double m_dBrightness = 0.0;
  OriginalGroup m_rgb{1.0, 1.0, 1.0, 1.0};
  OriginalGroup m_lift{0.0, 0.0, 0.0, 0.0};
  OriginalGroup m_gain{1.0, 1.0, 1.0, 1.0};
  OriginalGroup m_gamma{1.0, 1.0, 1.0, 1.0};
  OriginalGroup m_slope{1.0, 1.0, 1.0, 1.0};
  OriginalGroup m_offset{0.0, 0.0, 0.0, 0.0};
  OriginalGroup m_power{1.0, 1.0, 1.0, 1.0};
  double m_dCDLSaturation = 1.0;
  int m_colorSpaceIndex = 0;
  bool m_bInputOn = true;
  bool m_bImageOn = true;
  bool m_bRGBOn = true;
  bool m_bLiftGainOn = true;
  bool m_bASCOn = true;
  QString m_strViewMatrix;
  QString m_strMlut;
  QString m_strAcesOdt;
  QString m_strAscCdlPath;

 private:
  // The tab's starting state, connections and event filter (constructor).
  void connectOriginalTab();
  // With a holder: the Input and ASC-CDL sections back to the clip's values
  // without notifying (the clip's defaults).
  void resetOriginalTabToClip();
  // Tells the holder that the tab's values changed (not while updating).
  void notifyOriginalChange();
  // The text of m_editISOSlider for an exposure slider position.
  QString exposureText(int position) const;
  void syncGlobalSlider(double* global, SmallWidget* globalWidget, SmallWidget* red, SmallWidget* green,
                        SmallWidget* blue);
  void spreadGlobalSlider(double* red, double* green, double* blue, SmallWidget* globalWidget,
                          SmallWidget* redWidget, SmallWidget* greenWidget, SmallWidget* blueWidget);
  void channelChanged(OriginalGroup& group, double OriginalGroup::*channel, double value, SmallWidget* globalWidget,
                      SmallWidget* red, SmallWidget* green, SmallWidget* blue);
  void globalChanged(OriginalGroup& group, double value, SmallWidget* globalWidget, SmallWidget* red,
                     SmallWidget* green, SmallWidget* blue);
  void plainChanged(double& stored, double value);
  void sectionSwitched(bool& stored, bool bChecked, bool always, QWidget* body, QWidget* title,
                       std::initializer_list<QWidget*> buttons);
  void comboTextChanged(QString& stored, const QComboBox* combo);
  // End of Original tab
};

// Enables or disables every direct child widget of container except skip.
void setChildWidgetsEnabled(QWidget* container, QObject* skip, bool enabled);
