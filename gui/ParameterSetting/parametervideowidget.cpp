/*
 * Builds the video tab on a frame from gradingtab::buildFrame and moves values between its look,
 * CDL and viewer sections and the grading data. The sections report edits to slotDataChange, which
 * passes them on at once or, while setTemplateData is loading, just remembers that one came.
 * getParam and getTemplateData read the sections back into structures the caller supplies.
 * buildForm has to run before other code touches the section pointers, because they start out
 * null.
 */
#include "ParameterSetting/parametervideowidget.h"

#include "CommonUi/customcontrols.h"
#include "Engine/Grading/cbasetemplate.h"
#include "Engine/Grading/ctemplatedata.h"
#include "ParameterSetting/gradingtabform.h"
#include "ParameterSetting/lookcontrolinput.h"
#include "ParameterSetting/parametercdlwidget.h"
#include "ParameterSetting/templatewidget.h"
#include "CommonUi/valuecontrols.h"
#include "ParameterSetting/viewersettingwidget.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

const char* const ParameterVideoWidget::kImportError = "The selected XML is not suitable to this tab.";

namespace {

constexpr int kLookHeight = 179;
constexpr int kVideoCdlHeight = 450;
constexpr int kLookViewerHeight = 50;
// The sum, 25 + 179 + 450 + 50 = 704, goes to buildFrame, so the block follows a section height
// changed above.
constexpr int kVideoControlHeight = 25 + kLookHeight + kVideoCdlHeight + kLookViewerHeight;

}  // namespace

ParameterVideoWidget::ParameterVideoWidget(QWidget* parent) : CCollectDataWidget(parent) {
  buildForm();
  m_notify = true;
  m_changed = false;
  // This runs before the connects below, so section changes raised during it do not reach
  // slotDataChange.
  m_wiTemplate->initTemplate(4, this);
  m_wiInPutSeting->listButton()->setResizeTarget(m_wiParmCtrlVideo, true);
  m_wiViewSetting->m_btnViewerList->setResizeTarget(m_wiParmCtrlVideo, true);
  m_wiCDL->listButton()->setResizeTarget(m_wiParmCtrlVideo, true);
  // Folding the whole block shrinks the block's holder with it.
  m_btnParamControlList->setResizeTarget(m_wiXControl, false);
  // The loop after this call hides the row that holds each label, not just the label. A label
  // sitting directly in the section is skipped, since hiding its parent would hide the whole
  // section.
  m_wiViewSetting->setCinemaMode(false);
  // The tab shows the viewer section's title and its first row only; the
  // rows below carry no value in look mode.
  for (QWidget* label : {m_wiViewSetting->m_labColorSpace_HDR_title, m_wiViewSetting->m_labHDR1,
                         m_wiViewSetting->m_labHDR2, m_wiViewSetting->m_labColorSpace_aces_title,
                         m_wiViewSetting->m_labACES0, m_wiViewSetting->m_labACES1, m_wiViewSetting->m_lab_odt})
    if (QWidget* row = label->parentWidget(); row != nullptr && row != m_wiViewSetting) row->hide();

  connect(m_btnImport, &QPushButton::clicked, this, &ParameterVideoWidget::slotBtnImport);
  connect(m_btnParmCtrlSaveAs, &QPushButton::clicked, this, &ParameterVideoWidget::slotBtnSaveAs);
  connect(m_wiInPutSeting, &LookControlInput::sigCombolLookSelecdChanged, this,
          &ParameterVideoWidget::slotViewerWidgetCheck);
  connect(m_wiCDL, &ParameterCDLWidget::sigNotifyDataChange, this, &ParameterVideoWidget::slotDataChange);
  connect(m_wiInPutSeting, &LookControlInput::sigNotifyDataChange, this, &ParameterVideoWidget::slotDataChange);
  connect(m_wiViewSetting, &ViewerSettingWidget::sigNotifyDataChange, this, &ParameterVideoWidget::slotDataChange);
}

ParameterVideoWidget::~ParameterVideoWidget() = default;

void ParameterVideoWidget::buildForm() {
  setObjectName(QStringLiteral("ParameterVideoWidget"));
  gradingtab::Frame f = gradingtab::buildFrame(this, "m_wiParmCtrlVideo", 576, kVideoControlHeight, false);
  scrollArea = f.scrollArea;
  scrollAreaWidgetContents = f.contents;
  m_wiTemplate = f.templateSection;
  m_wiXControl = f.xControl;
  m_wiParmCtrlVideo = f.control;
  m_wiParamControlTitle = f.title;
  m_btnParamControlList = f.listButton;
  m_labelParamControlTitle = f.titleLabel;
  m_btnImport = f.import;
  m_btnParmCtrlSaveAs = f.saveAs;

  // The three sections are children of the block, so Qt's parent ownership deletes them and the
  // destructor can stay defaulted.
  m_wiInPutSeting = new LookControlInput(m_wiParmCtrlVideo);
  m_wiInPutSeting->setObjectName(QStringLiteral("m_wiInPutSeting"));
  m_wiInPutSeting->setFixedHeight(kLookHeight);
  m_wiCDL = new ParameterCDLWidget(m_wiParmCtrlVideo);
  m_wiCDL->setObjectName(QStringLiteral("m_wiCDL"));
  m_wiCDL->setFixedHeight(kVideoCdlHeight);
  m_wiViewSetting = new ViewerSettingWidget(m_wiParmCtrlVideo);
  m_wiViewSetting->setObjectName(QStringLiteral("m_wiViewSetting"));
  m_wiViewSetting->setFixedHeight(kLookViewerHeight);
  f.sections->addWidget(m_wiInPutSeting);
  f.sections->addWidget(m_wiCDL);
  f.sections->addWidget(m_wiViewSetting);
}

void ParameterVideoWidget::getParam(ParamSettingData* out) const {
  if (out == nullptr) return;
  m_wiCDL->getParam(&out->cdl);
  m_wiInPutSeting->getParam(&out->look);
  m_wiViewSetting->getParam(out->viewer);
}

// Data of another type, or null, leaves the tab untouched. Otherwise m_notify is held false while
// the sections are filled, and their change signals collapse into one: if look and CDL both
// change, slotDataChange sets m_changed twice and a single signal follows.
void ParameterVideoWidget::setTemplateData(CBaseData* data) {
  auto* video = qobject_cast<VideoTemplateData*>(data);
  if (video == nullptr) return;
  m_notify = false;
  m_changed = false;
  m_wiInPutSeting->setParam(video->look);
  m_wiCDL->setParam(video->cdl);
  m_wiViewSetting->setParam(video->viewer);
  // Notification is switched back on before the signal goes out, so an edit made by a listener in
  // response is reported in its own right.
  m_notify = true;
  if (m_changed) {
    m_changed = false;
    emit sigLookControlDataChange();
  }
}

void ParameterVideoWidget::getTemplateData(CBaseData* data) {
  auto* video = qobject_cast<VideoTemplateData*>(data);
  if (video == nullptr) return;
  m_wiCDL->getParam(&video->cdl);
  m_wiInPutSeting->getParam(&video->look);
  m_wiViewSetting->getParam(video->viewer);
}

void ParameterVideoWidget::slotBtnImport() {
  CVideoTemplate tmpl(nullptr);
  tmpl.setPanel(this);
  gradingtab::importTemplate(this, m_lastFile, tmpl, kImportError);
}

void ParameterVideoWidget::slotBtnSaveAs() { gradingtab::runSaveAs(0, 0, this, nullptr); }

void ParameterVideoWidget::slotViewerWidgetCheck(int) {}

// During a load the sections are only partly filled, so the change is recorded in m_changed and
// setTemplateData announces it once all three hold their new values.
void ParameterVideoWidget::slotDataChange() {
  if (m_notify)
    emit sigLookControlDataChange();
  else
    m_changed = true;
}
