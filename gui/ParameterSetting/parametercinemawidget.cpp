/*
 * Joins the template, input, CDL and viewer sections into one scrolling tab and moves their values
 * to and from a CinemaParam. Change signals from the input, CDL and viewer sections meet in
 * slotDataChange, which passes them on as sigUserControlDataChange, or only records them in
 * m_changed while setTemplateData has m_notify off. The constructor builds the form first, because
 * the connections and folding links need its widgets. Import and Save As hand their dialogs to the
 * gradingtab helpers.
 */
#include "ParameterSetting/parametercinemawidget.h"

#include "CommonUi/customcontrols.h"
#include "Engine/Grading/cbasetemplate.h"
#include "ParameterSetting/ccurveadjustment.h"
#include "Engine/Grading/ctemplatedata.h"
#include "ParameterSetting/exposurewidget.h"
#include "ParameterSetting/gradingtabform.h"
#include "ParameterSetting/igradingpanel.h"
#include "ParameterSetting/lutsettingwidget.h"
#include "ParameterSetting/parametercdlwidget.h"
#include "ParameterSetting/parameterinputwidget.h"
#include "ParameterSetting/templatewidget.h"
#include "CommonUi/valuecontrols.h"
#include "ParameterSetting/viewersettingwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScrollArea>
#include <QVBoxLayout>

const char* const ParameterCinemaWidget::kImportError = "The selected XML is not suitable to this tab.";

namespace {

constexpr int kInputHeight = 1030;
constexpr int kCdlHeight = 450;
constexpr int kViewerHeight = 225;
// Comes to 1730. The three section heights are also set as fixed heights in buildForm, so changing
// a constant keeps the block and its section in step.
constexpr int kControlHeight = 25 + kInputHeight + kCdlHeight + kViewerHeight;

}  // namespace

ParameterCinemaWidget::ParameterCinemaWidget(QWidget* parent) : CCollectDataWidget(parent) {
  buildForm();
  m_notify = true;
  m_changed = false;
  // Hidden only: the button is still connected below, so showing it is enough to make it work.
  m_btnImport->hide();

  LUTSettingWidget* lut = m_wiInPutSeting->lutSettingWidget();
  // The sections do not know each other, so the tab links them: a workspace change or a LUT reset
  // in the input section is carried to the viewer section.
  connect(lut, &LUTSettingWidget::sigWorkspaceChanged, m_wiViewSetting, &ViewerSettingWidget::slotWorkspaceChaned);
  connect(m_wiInPutSeting, &ParameterInputWidget::sigResetMLutUI, m_wiViewSetting, &ViewerSettingWidget::slotResetUI);
  m_wiTemplate->initTemplate(3, this);
  m_wiInPutSeting->m_btnInputList->setResizeTarget(m_wiParmCtrlCinema, true);
  m_wiViewSetting->m_btnViewerList->setResizeTarget(m_wiParmCtrlCinema, true);
  m_wiCDL->listButton()->setResizeTarget(m_wiParmCtrlCinema, true);
  // Folding the whole block shrinks the block's holder with it.
  m_btnParamControlList->setResizeTarget(m_wiXControl, false);
  m_wiViewSetting->setCinemaMode(true);

  connect(m_btnImport, &QPushButton::clicked, this, &ParameterCinemaWidget::slotBtnImport);
  connect(m_btnParmCtrlSaveAs, &QPushButton::clicked, this, &ParameterCinemaWidget::slotBtnSaveAs);
  connect(m_btnAllReset, &QPushButton::clicked, this, &ParameterCinemaWidget::slotBtnAllReset);
  connect(m_wiCDL, &ParameterCDLWidget::sigNotifyDataChange, this, &ParameterCinemaWidget::slotDataChange);
  connect(m_wiInPutSeting, &ParameterInputWidget::sigNotifyDataChange, this, &ParameterCinemaWidget::slotDataChange);
  connect(m_wiViewSetting, &ViewerSettingWidget::sigNotifyDataChange, this, &ParameterCinemaWidget::slotDataChange);
  // currentIndexChanged also fires when code changes the selection, so loading values can reach
  // slotColorSpaceChanged just as a user's choice does.
  connect(m_wiInPutSeting->m_wiExposure->m_comboColorSpace, &QComboBox::currentIndexChanged, this,
          &ParameterCinemaWidget::slotColorSpaceChanged);

  // The input section's inner blocks resize the whole tab with it.
  for (CListButton* inner : {m_wiInPutSeting->m_btnCircleList, m_wiInPutSeting->m_btnVPList})
    inner->setFollowers(m_wiInPutSeting, m_wiParmCtrlCinema, m_wiXControl);
}

ParameterCinemaWidget::~ParameterCinemaWidget() = default;

void ParameterCinemaWidget::buildForm() {
  setObjectName(QStringLiteral("ParameterCinemaWidget"));
  // The frame helper makes the common parts; the assignments below only keep pointers to them. The
  // three sections are then created as children of the control block, which owns them.
  gradingtab::Frame f = gradingtab::buildFrame(this, "m_wiParmCtrlCinema", 317, kControlHeight, true);
  scrollArea = f.scrollArea;
  scrollAreaWidgetContents = f.contents;
  m_wiTemplate = f.templateSection;
  m_wiXControl = f.xControl;
  m_wiParmCtrlCinema = f.control;
  m_wiParamControlTitle = f.title;
  m_btnParamControlList = f.listButton;
  m_labelParamControlTitle = f.titleLabel;
  m_btnAllReset = f.allReset;
  m_btnImport = f.import;
  m_btnParmCtrlSaveAs = f.saveAs;

  m_wiInPutSeting = new ParameterInputWidget(m_wiParmCtrlCinema);
  m_wiInPutSeting->setObjectName(QStringLiteral("m_wiInPutSeting"));
  m_wiInPutSeting->setFixedHeight(kInputHeight);
  m_wiCDL = new ParameterCDLWidget(m_wiParmCtrlCinema);
  m_wiCDL->setObjectName(QStringLiteral("m_wiCDL"));
  m_wiCDL->setFixedHeight(kCdlHeight);
  m_wiViewSetting = new ViewerSettingWidget(m_wiParmCtrlCinema);
  m_wiViewSetting->setObjectName(QStringLiteral("m_wiViewSetting"));
  m_wiViewSetting->setFixedHeight(kViewerHeight);
  // The order of adding is the order on screen, from top to bottom.
  f.sections->addWidget(m_wiInPutSeting);
  f.sections->addWidget(m_wiCDL);
  f.sections->addWidget(m_wiViewSetting);
}

void ParameterCinemaWidget::getParam(CinemaParam* out) const {
  if (out == nullptr) return;
  m_wiCDL->getParam(&out->cdl);
  m_wiInPutSeting->getParam(out->input);
  m_wiViewSetting->getParam(out->viewer);
}

// applyCdl decides whether the recorded CDL values are shown or only kept for the Meta button,
// while full goes to the other two sections. m_notify stays as it is, so changes those sections
// announce are passed on at once, unlike in setTemplateData.
void ParameterCinemaWidget::setParam(const CinemaParam& meta, bool full, bool applyCdl) {
  m_wiCDL->setMetaParam(&meta.cdl, applyCdl);
  m_wiInPutSeting->loadParam(&meta.input, full);
  m_wiViewSetting->loadParam(&meta.viewer, full);
}

void ParameterCinemaWidget::setLutLists(const lutListRecord& lists) {
  m_wiInPutSeting->setLutLists(lists);
  m_wiViewSetting->setLutLists(lists);
}

void ParameterCinemaWidget::closeCircles() { m_wiCDL->slotBtnCircles(false); }

// The index of each state is fixed and shared with setExpandState: 0 template, 1 whole control
// block, 2 input, 3 CDL, 4 viewer, 5 the circle list inside the input section. A new state must be
// added to both methods and to kExpandStates.
void ParameterCinemaWidget::getExpandState(bool states[kExpandStates], bool saveTemp) {
  states[0] = m_wiTemplate->isExpanded();
  states[1] = m_btnParamControlList->isExpanded();
  states[2] = m_wiInPutSeting->m_btnInputList->isExpanded();
  states[3] = m_wiCDL->listButton()->isExpanded();
  states[4] = m_wiViewSetting->m_btnViewerList->isExpanded();
  states[5] = m_wiInPutSeting->m_btnCircleList->isExpanded();
  if (saveTemp) m_wiTemplate->templateFolderState();
}

void ParameterCinemaWidget::setExpandState(const bool states[kExpandStates], bool loadTemp) {
  // The control block is restored from the inside out: the circle list resizes the input section
  // and the block around it, so it goes first, and the list that folds the whole block goes last.
  m_wiInPutSeting->m_btnCircleList->setExpanded(states[5]);
  m_wiTemplate->setExpanded(states[0]);
  m_wiInPutSeting->m_btnInputList->setExpanded(states[2]);
  m_wiCDL->listButton()->setExpanded(states[3]);
  m_wiViewSetting->m_btnViewerList->setExpanded(states[4]);
  m_btnParamControlList->setExpanded(states[1]);
  if (loadTemp) m_wiTemplate->refreshTemplateFolder();
}

void ParameterCinemaWidget::setTemplateData(CBaseData* data) {
  auto* cinema = qobject_cast<CinemaTemplateData*>(data);
  // Data of another template kind, or null, is ignored and the controls stay as they are.
  if (cinema == nullptr) return;
  // Each section may send its own signal while loading. With m_notify off these only set
  // m_changed, so three changed sections still give one signal, and none if nothing changed.
  m_notify = false;
  m_changed = false;
  m_wiCDL->setParam(cinema->param.cdl);
  m_wiInPutSeting->setParam(cinema->param.input, 1);
  m_wiViewSetting->setParam(cinema->param.viewer);
  m_notify = true;
  if (m_changed) {
    // Cleared before the signal, so a receiver that loads again from its handler starts with a
    // clean flag.
    m_changed = false;
    emit sigUserControlDataChange();
  }
}

void ParameterCinemaWidget::getTemplateData(CBaseData* data) {
  if (auto* cinema = qobject_cast<CinemaTemplateData*>(data)) getParam(&cinema->param);
}

// Gives the first argument of runSaveAs. The material colour is tested first, so Rec709 gives 5
// whatever the profile is; only for other materials does a profile other than NoLUT give 4.
int ParameterCinemaWidget::saveAsHiddenKinds(const CinemaParam& param) {
  const QString& material = param.input.materialColor;
  if (material == QStringLiteral("Rec709") || material == QStringLiteral("Rec2020")) return 5;
  if (param.input.lut.profile != QStringLiteral("NoLUT")) return 4;
  return 0;
}

// Gives the second argument of runSaveAs. Names are compared exactly, including case: REC2020 is
// matched here, but the spelling Rec2020 used for the material colour would fall through to 48, as
// does an empty name.
int ParameterCinemaWidget::saveAsHiddenInputs(const QString& lutColor) {
  if (lutColor == QStringLiteral("Q-Gamut")) return -2;
  if (lutColor == QStringLiteral("Q-Gamut3") || lutColor == QStringLiteral("Q-Gamut3.Cine") ||
      lutColor == QStringLiteral("REC2020"))
    return -15;
  if (lutColor == QStringLiteral("ACES Primaries 1")) return 0;
  return 48;
}

// Only the last extension is cut: "a.b.mov" gives "a.b". A name without a dot stays whole, and
// ".mov" gives an empty name.
QString ParameterCinemaWidget::proposedFileName(const QString& clipFileName) {
  const qsizetype dot = clipFileName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? clipFileName : clipFileName.left(dot);
}

void ParameterCinemaWidget::slotBtnImport() {
  // The template object lives only for this call and needs its panel set before the import uses
  // it.
  CCinemaTemplate tmpl(nullptr);
  tmpl.setPanel(this);
  gradingtab::importTemplate(this, m_lastFile, tmpl, kImportError);
}

void ParameterCinemaWidget::slotBtnSaveAs() {
  CinemaParam param;
  getParam(&param);
  const IGradingPanel* panel = gradingPanel();
  // Without a grading panel the proposed name is empty, but the save still goes ahead.
  const QString name = proposedFileName(panel != nullptr ? panel->currentClipFileName() : QString());
  gradingtab::runSaveAs(saveAsHiddenKinds(param), saveAsHiddenInputs(param.input.lut.lutColor), this, &name);
}

void ParameterCinemaWidget::slotDataChange() {
  if (m_notify)
    emit sigUserControlDataChange();
  else
    m_changed = true;
}

void ParameterCinemaWidget::slotColorSpaceChanged(int) {
  // A direct call has no combo box as sender, so the exposure section's own box is read instead.
  // The index is not used; the text decides.
  const auto* combo = qobject_cast<const QComboBox*>(sender());
  if (combo == nullptr) combo = m_wiInPutSeting->m_wiExposure->m_comboColorSpace;
  // Before the grading panel exists (start-up) the change is not passed on.
  const IGradingPanel* panel = gradingPanel();
  if (panel == nullptr) return;
  // The second argument tells whether a clip is current, judged by its file name not being empty.
  m_wiInPutSeting->setMaterialColor(combo->currentText(), !panel->currentClipFileName().isEmpty());
}

void ParameterCinemaWidget::slotBtnAllReset() {
  ParameterInputWidget* input = m_wiInPutSeting;
  input->m_checkInput->setChecked(true);
  // setChecked does not emit clicked, so the handler is called outright. The input section is
  // switched on before its values are reset.
  input->onCheckInput(true);
  input->onBtnResetInput();
  input->onBtnResetCircle();
  // The tone curve editor has its own reset, called here in addition to the input section's two.
  input->lutSettingWidget()->m_wiCurves->slotReset();
  // Also switches the CDL section on. The viewer section is not reset directly here, and m_notify
  // stays on, so changes go out as they happen rather than as one batch.
  m_wiCDL->Reset();
}
