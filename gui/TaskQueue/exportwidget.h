// The export panel "Export": an output folder and base name, the job
// options, a format with its video and audio settings and a clip source;
// "Submit" queues one transcode task per clip. The panel keeps no rule of
// its own: the lists and checks that depend on format and clip are
// exportrules' (it hands them its texts in ExportChoices and a clip's facts
// in ExportClipFacts). The form is built in exportwidgetform.cpp, the
// templates and window properties live in exportwidgetstate.cpp.
#pragma once

#include "CommonUi/errorinfolist.h"
#include "CommonUi/ccollectdatawidget.h"
#include "TaskQueue/exportjobs.h"
#include "TaskQueue/exportrules.h"

#include <fendrel/TranscodeParam.h>

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class CClipDataNotifier;
class CCustomModalDialog;
class CListButton;
class CListTitle;
class CParameterSetting;
class CXmlPropertyFile;
class CustomButton;
class CustomComboBox;
class CustomStyle;
class ExportTemplateData;
class GetAddressDialog;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class TemplateWidget;
struct TaskRecord;

// The controls of the panel, by their object names.
struct ExportWidgetForm {
  QScrollArea* m_scrollAreaExport = nullptr;
  QWidget* m_wiExport = nullptr;
  QWidget* m_wiExportContainer = nullptr;
  TemplateWidget* m_wiTemplate = nullptr;
  QWidget* m_wiExportData = nullptr;
  // Control section.
  QWidget* m_wiExportParams = nullptr;
  CListTitle* m_wiExportParamsTitle = nullptr;
  CListButton* m_btnExoportControlList = nullptr;
  QLabel* m_labelExportParamsTitle = nullptr;
  QWidget* m_wiExportFilePath = nullptr;
  QLineEdit* m_editExportFilePath = nullptr;
  CustomButton* m_btnExportFilePath = nullptr;
  QWidget* m_wiExportFileName = nullptr;
  QLineEdit* m_editExportFileName = nullptr;
  QWidget* m_wiCSubFolder = nullptr;
  QRadioButton* m_radioCSubFolderOn = nullptr;
  QRadioButton* m_radioCSubFolderOff = nullptr;
  QWidget* m_wiDuplication = nullptr;
  CustomComboBox* m_comboDuplication = nullptr;
  QWidget* m_wiSendEmail = nullptr;
  QRadioButton* m_radioNotificationOn = nullptr;
  QRadioButton* m_radioNotificationOff = nullptr;
  CustomButton* m_btnSendEmailSetting = nullptr;
  QWidget* m_wiFormat = nullptr;
  CustomComboBox* m_comboFormat = nullptr;
  // Video section.
  QWidget* m_wiExportVideo = nullptr;
  CListTitle* m_wiExportVideoTitle = nullptr;
  CListButton* m_btnExoportVideoList = nullptr;
  QCheckBox* m_checkExportVideo = nullptr;
  QLabel* m_labelExportVideo = nullptr;
  QWidget* m_wiVideoSetting = nullptr;
  QWidget* m_wiCodec = nullptr;
  CustomComboBox* m_comboCodec = nullptr;
  QWidget* m_wiResolution = nullptr;
  CustomComboBox* m_comboResolution = nullptr;
  QWidget* m_wiClass = nullptr;
  CustomComboBox* m_comboClass = nullptr;
  QWidget* m_wiExportSpeed = nullptr;
  QRadioButton* m_radioSpeedOff = nullptr;  // "Quality"
  QRadioButton* m_radioSpeedOn = nullptr;   // "Speed"
  QWidget* m_wiExportLetter = nullptr;
  QComboBox* m_comboScaling = nullptr;
  QWidget* m_wiUnsqueeze = nullptr;
  CustomComboBox* m_cmbUnsqueeze = nullptr;
  QWidget* m_wiAspectMarker = nullptr;
  QRadioButton* m_rdoAspectMarkerOn = nullptr;
  QRadioButton* m_rdoAspectMarkerOff = nullptr;
  QWidget* m_wiDepth = nullptr;
  CustomComboBox* m_comboDepth = nullptr;
  QWidget* m_wiBake = nullptr;
  CustomComboBox* m_comboBake = nullptr;
  QWidget* m_wiDelimiter = nullptr;
  CustomComboBox* m_comboDelimiter = nullptr;
  QWidget* m_wiVideoNameDigit = nullptr;
  QSpinBox* m_spinVideoNameDigit = nullptr;
  QWidget* m_wiVideoNameStart = nullptr;
  QLineEdit* m_editExportStart = nullptr;
  QDoubleSpinBox* m_spinVideoNameStart = nullptr;
  QWidget* m_wiExportASCCDL = nullptr;
  QRadioButton* m_radioASCOn = nullptr;
  QRadioButton* m_radioASCOff = nullptr;
  QWidget* m_wiFlip = nullptr;
  CustomComboBox* m_comboFlip = nullptr;
  // Audio section.
  QWidget* m_wiExportAudio = nullptr;
  CListTitle* m_wiExportAudioTitle = nullptr;
  CListButton* m_btnExoportAudioList = nullptr;
  QCheckBox* m_checkExportAudio = nullptr;
  QLabel* m_labelExportAudio = nullptr;
  QWidget* m_wiAudioParamCheck = nullptr;
  QPushButton* m_btnAudioSelect = nullptr;
  QWidget* m_wiAudioParam1 = nullptr;
  QWidget* m_wiAudioParam2 = nullptr;
  std::array<QCheckBox*, 8> m_checkAudioOption{};  // m_checkAudioOption1 .. 8
  // Bottom bar.
  QWidget* m_wiExportBtnControl = nullptr;
  CustomComboBox* m_comboClipSource = nullptr;
  CustomButton* m_btnExport = nullptr;
};

// Everything of the dialog that turning it into task records reads (the
// job building's state) and the values the panel derives from it. Plain
// data: the job building needs no window.
struct ExportPanelState {
  ExportDialogState job;
  int formatIndex = 0;
  int exportKind = 0;
  bool injectMeta = false;  // "OpenEXR (Inject Meta)"
  int bakeIndex = -1;
  int bitDepthIndex = 0;
  bool colourFlag = true;  // initColourFlag
};

class ExportWidget : public CCollectDataWidget {
  Q_OBJECT

 public:
  // The panel's dock type in the main window.
  static constexpr int kPanelId = 3;
  // The clip sources of m_comboClipSource.
  enum ClipSource : int { SourceViewer = 0, SourceSelected = 1, SourceBin = 2, SourceEdl = 3 };
  // The audio-select state: all eight pairs checked, some, none.
  enum AudioSelect : int { AudioAll = 0, AudioSome = 1, AudioNone = 2 };

  explicit ExportWidget(QWidget* parent = nullptr);
  ~ExportWidget() override;

  const ExportWidgetForm& form() const { return m_form; }

  // The grading panel (a CParameterSetting); set once by the main window.
  void setParameterSetting(QObject* panel);
  CParameterSetting* parameterSetting() const;

  // Where the panel finds the clips of the other sources and the EDL
  // window: the main window fills these (each may be left empty; then the
  // source has no clips). The browser hooks answer its selected clips, the
  // clips of the bin it shows (only while it shows a bin) and its metadata
  // source; the EDL hooks its checked clips and whether it is visible.
  struct SourceHooks {
    std::function<QList<CClipDataNotifier*>()> selectedClips;
    std::function<bool()> binShown;
    std::function<QList<CClipDataNotifier*>()> binClips;
    std::function<int()> metaSource;
    std::function<QList<CClipDataNotifier*>()> edlCheckedClips;
    std::function<bool()> edlVisible;
  };
  void setSourceHooks(SourceHooks hooks) { m_hooks = std::move(hooks); }
  // The playlist item's grade of a clip of an EDL row (the main window
  // answers it from the EDL window and the engine's playlists).
  using ItemGradeHook = std::function<exportrules::ItemGrade(CClipDataNotifier*)>;
  void setItemGradeHook(ItemGradeHook hook) { m_itemGrade = std::move(hook); }

  // The directory chooser of onBtnExportFilePathClick: Qt's dialog, or the
  // hook (tests) answering the caption and start folder with a folder
  // (empty: cancelled).
  using DirectoryHook = std::function<QString(const QString& caption, const QString& startFolder)>;
  static void setDirectoryHook(DirectoryHook hook);
  // The error list of a refused Submit: shown modally, or handed to the
  // hook (tests).
  using ErrorListHook = std::function<void(const QString& title, const QString& text, const QList<errorInfoList>&)>;
  static void setErrorListHook(ErrorListHook hook);

  // The window properties (section "Export") of the file, or with null of
  // the window property file; withTemplate also loads (saves) the
  // last-state export template.
  void loadProperty(CXmlPropertyFile* file, bool withTemplate);
  void saveProperty(CXmlPropertyFile* file, bool withTemplate);

  // CCollectDataWidget: an ExportTemplateData in and out (other kinds of
  // data are left alone).
  void setTemplateData(CBaseData* data) override;
  void getTemplateData(CBaseData* data) override;

  // ---- Submit and what the job building reads ----
  // The job building: turns the dialog state into one task per clip and
  // queues them (viewerSource: the single-clip submission of the Viewer
  // source, which keeps the Duplication choice). Set by the main window;
  // without it Submit logs that nothing can be queued.
  using JobBuilding =
      std::function<void(const ExportPanelState& state, const QList<CClipDataNotifier*>& clips, bool viewerSource)>;
  void setJobBuilding(JobBuilding building) { m_jobBuilding = std::move(building); }
  bool hasJobBuilding() const { return static_cast<bool>(m_jobBuilding); }
  // The batch submission (sources "Selected Clips", "Bin " and "EDL"):
  // each clip is checked against the settings; the failures are shown in
  // one error list and the others go to the job building. Nothing happens
  // for an empty list.
  void submitClips(const QList<CClipDataNotifier*>& clips);
  // The whole dialog state for the job building.
  ExportPanelState dialogState() const;
  // The position of the Bake text in the bake-name list (-1 when absent).
  int bakeIndex() const;
  // The Desqueeze index when its row is enabled, else 0.
  std::uint32_t desqueezeCode() const;
  // "Quality" is checked and enabled.
  bool qualityChosen() const;
  // The clip source is "Viewer".
  bool isClipSourceViewer() const;
  // Bit k: pair box k+1 is checked and the clip has both channels of the
  // pair (no clip, or a count outside 1..16: 0).
  std::uint8_t channelPairMask(CClipDataNotifier* clip) const;
  // True unless the Bake text is "Input Setting Only" or "ALL".
  void initColourFlag(std::uint8_t* flag) const;

  // ---- the panel's rules, with its own texts ----
  int exportKind() const;
  int formatIndex() const;
  exportrules::ExportChoices choices() const;
  // The facts of a clip for the rules (the range by the clip source).
  exportrules::ExportClipFacts clipFacts(CClipDataNotifier* clip) const;
  // Checks one clip against the settings; failures are appended.
  bool validateClip(QList<errorInfoList>& errors, CClipDataNotifier* clip) const;
  // The clip the reactions use: the current clip when the source is
  // "Viewer", else none.
  CClipDataNotifier* viewerClip() const;
  CClipDataNotifier* currentClip() const;
  int audioSelectState() const { return m_audioSelect; }
  const QIcon& audioSelectIcon(int state) const { return m_audioIcons[static_cast<std::size_t>(state)]; }
  const QStringList& bakeNames() const { return m_bakeNames; }
  GetAddressDialog* addressDialog() const { return m_addressDialog; }
  CCustomModalDialog* addressFrame() const { return m_addressFrame.get(); }
  // The output path of a Viewer submission (folder, "/", name, suffix).
  QString viewerOutputPath(const QString& suffix) const;

  // Rebuilds or re-enables parts of the panel.
  void updateFormatList();
  void updateCodecList();
  void updateClassList();
  void updateBakeList();
  void updateSpeedEnabled();
  void updateScalingEnabled();
  void updateAudioPairs();
  // The Resolution combo for the clip (null: no clip).
  void rebuildResolutionList(CClipDataNotifier* clip);

 public slots:
  void slotCurrentClipChanged(CClipDataNotifier* clip);
  void slotClipSourceChanged(bool bEnableExport = true);
  void onComboCodecChange(int nIndex);
  void formatChanged();
  void onComboFormatChange(int nIndex);
  void onComboResolutionChange(int nIndex);
  void onCmbScalingChanged(int nIndex);
  void onBtnExportClick();
  void onBtnExportFilePathClick();
  void onExportFileNameChanged(const QString& text);
  void onSpinVideoNameDigit(int nValue);
  void onSpinExportStartFrame(double dValue);
  void onEditExportStartValueChange(const QString& text);
  void onCheckExportVideo(bool bChecked);
  void onCheckExportAudio(bool bChecked);
  void onCheckSendEmail(bool bSendEmail = false);
  void slotBtnMailSettingPress();
  void onComboSourceClipChange(int nIndex);
  void slotBtnAudioSelect();
  void slotCheckAudioOptions(bool bCheck);
  void slotNameEditingFinished();
  void slotCheckSubFoloderOption(bool);

 private:
  // exportwidgetform.cpp: the widget tree and its texts.
  void buildForm();
  // The connections and initial states, in row order.
  void connectControls();
  void setAudioSelectState(int state);
  void recountAudioSelect();
  // The material colour of the grading panel's exposure section
  // ("RAW/V-QRL" without a panel).
  QString materialColor() const;
  // The clips of the current source for Submit.
  QList<CClipDataNotifier*> sourceClips(int source) const;
  void showErrors(const QList<errorInfoList>& errors);
  // The Submit path ends here: the checked clips go to the job building.
  void handOverToJobBuilding(const QList<CClipDataNotifier*>& clips, bool viewerSource);
  void setAudioChildrenEnabled(bool enabled);
  int clipSourceIndex() const;

  ExportWidgetForm m_form;
  QPointer<QObject> m_parameterSetting;
  QPointer<CClipDataNotifier> m_currentClip;
  SourceHooks m_hooks;
  ItemGradeHook m_itemGrade;
  JobBuilding m_jobBuilding;
  GetAddressDialog* m_addressDialog = nullptr;  // owned by its frame
  std::unique_ptr<CCustomModalDialog> m_addressFrame;
  CustomStyle* m_style = nullptr;  // deleted with the panel
  std::array<QIcon, 3> m_audioIcons;
  int m_audioSelect = AudioAll;
  QStringList m_bakeNames;
  bool m_bulkUpdate = false;
  // Settings read by the constructor.
  bool m_dpx12MTimecode = false;
  bool m_exrLossy = false;
  int m_exrThreads = 4;
  bool m_exrMetadata = false;
  bool m_tiffCompression = false;
  bool m_tiffEnableExport = false;
};

