// The video tab of the grading panel: a template section and the
// "Parameter Control" block with the look control, ASC-CDL and viewer
// sections (the viewer in look mode). The tab tells the panel of every
// change with sigLookControlDataChange (a template load at most once and
// only when a value changed) and offers the import of a video template file
// and Save as. GUI thread only.
#pragma once

#include "CommonUi/ccollectdatawidget.h"
#include "Engine/Grading/paramsettingdata.h"

#include <QString>

class CListButton;
class CListTitle;
class CustomButton;
class LookControlInput;
class ParameterCDLWidget;
class QLabel;
class QScrollArea;
class TemplateWidget;
class ViewerSettingWidget;

class ParameterVideoWidget : public CCollectDataWidget {
  Q_OBJECT

 public:
  static const char* const kImportError;

  explicit ParameterVideoWidget(QWidget* parent = nullptr);
  ~ParameterVideoWidget() override;

  // Fills the video part of out (look, CDL, viewer); the cinema part is left.
  void getParam(ParamSettingData* out) const;

  void setTemplateData(CBaseData* data) override;
  void getTemplateData(CBaseData* data) override;

  QString lastFile() const { return m_lastFile; }

  // The form.
  QScrollArea* scrollArea = nullptr;
  QWidget* scrollAreaWidgetContents = nullptr;
  TemplateWidget* m_wiTemplate = nullptr;
  QWidget* m_wiXControl = nullptr;
  QWidget* m_wiParmCtrlVideo = nullptr;
  CListTitle* m_wiParamControlTitle = nullptr;
  CListButton* m_btnParamControlList = nullptr;
  QLabel* m_labelParamControlTitle = nullptr;
  CustomButton* m_btnImport = nullptr;
  CustomButton* m_btnParmCtrlSaveAs = nullptr;
  LookControlInput* m_wiInPutSeting = nullptr;
  ParameterCDLWidget* m_wiCDL = nullptr;
  ViewerSettingWidget* m_wiViewSetting = nullptr;

 signals:
  void sigLookControlDataChange();

 public slots:
  void slotBtnImport();
  void slotBtnSaveAs();
  void slotViewerWidgetCheck(int index);
  void slotDataChange();

 private:
  void buildForm();

  bool m_notify = true;
  bool m_changed = false;
  QString m_lastFile;
};
