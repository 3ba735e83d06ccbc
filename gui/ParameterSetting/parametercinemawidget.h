// The cinema tab of the grading panel: a template section and the
// "Parameter Control" block with the input, ASC-CDL and viewer sections,
// whose values travel together as one CinemaParam. The tab tells the panel
// of every change with sigUserControlDataChange (a batch, such as a template
// load, at most once and only when a value changed) and offers All Reset,
// Save as and the import of a cinema template file. GUI thread only.
#pragma once

#include "CommonUi/ccollectdatawidget.h"
#include "Engine/Grading/cparameterCalc.h"
#include "Engine/Grading/paramsettingdata.h"

#include <QString>

class CListButton;
class CListTitle;
class CustomButton;
class ParameterCDLWidget;
class ParameterInputWidget;
class QLabel;
class QScrollArea;
class TemplateWidget;
class ViewerSettingWidget;

class ParameterCinemaWidget : public CCollectDataWidget {
  Q_OBJECT

 public:
  // The number of section flags of getExpandState/setExpandState: template,
  // control block, input, CDL, viewer, linear-gain circle.
  static constexpr int kExpandStates = 6;
  static const char* const kImportError;

  explicit ParameterCinemaWidget(QWidget* parent = nullptr);
  ~ParameterCinemaWidget() override;

  void getParam(CinemaParam* out) const;
  // The clip's metadata values: the CDL section takes them as its Meta values
  // (shown when applyCdl), the input and viewer sections as their recorded
  // values (shown when full).
  void setParam(const CinemaParam& meta, bool full, bool applyCdl);
  void setLutLists(const lutListRecord& lists);
  // Links the CDL section's colour wheels (created hidden when missing)
  // without changing their visibility.
  void closeCircles();
  void getExpandState(bool states[kExpandStates], bool saveTemp);
  void setExpandState(const bool states[kExpandStates], bool loadTemp);

  void setTemplateData(CBaseData* data) override;
  void getTemplateData(CBaseData* data) override;

  // The Save As choices for the tab's values: the kinds the dialog hides
  // (bit 0 "3D-LUT", 1 "ASC-CDL", 2 "Camera LUT"), the input colour spaces
  // it hides (by the LUT colour name), and the name proposed for a clip
  // file name (cut before its last dot).
  static int saveAsHiddenKinds(const CinemaParam& param);
  static int saveAsHiddenInputs(const QString& lutColor);
  static QString proposedFileName(const QString& clipFileName);

  QString lastFile() const { return m_lastFile; }

  // The form.
  QScrollArea* scrollArea = nullptr;
  QWidget* scrollAreaWidgetContents = nullptr;
  TemplateWidget* m_wiTemplate = nullptr;
  QWidget* m_wiXControl = nullptr;
  QWidget* m_wiParmCtrlCinema = nullptr;
  CListTitle* m_wiParamControlTitle = nullptr;
  CListButton* m_btnParamControlList = nullptr;
  QLabel* m_labelParamControlTitle = nullptr;
  CustomButton* m_btnAllReset = nullptr;
  CustomButton* m_btnImport = nullptr;
  CustomButton* m_btnParmCtrlSaveAs = nullptr;
  ParameterInputWidget* m_wiInPutSeting = nullptr;
  ParameterCDLWidget* m_wiCDL = nullptr;
  ViewerSettingWidget* m_wiViewSetting = nullptr;

 signals:
  void sigUserControlDataChange();

 public slots:
  void slotBtnImport();
  void slotBtnSaveAs();
  void slotDataChange();
  void slotColorSpaceChanged(int index);
  void slotBtnAllReset();

 private:
  void buildForm();

  bool m_notify = true;
  bool m_changed = false;
  QString m_lastFile;
};
