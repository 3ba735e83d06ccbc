// Editing the current gamma: the sliders, the peak, the clip and camera
// process boxes, the output combos, the view and unit toggles, the knot
// table of free editing, the conversion of a Wex gamma into a free-edit
// classic gamma, and Undo/Redo over each gamma's own history. Every change
// that reaches the curve registers the gamma with the engine again at once.
#include "GammaEditor.h"

#include "GammaData.h"
#include "GammaTree.h"
#include "UiGamma.h"
#include "UiZoomManager.h"
#include "WexCurveEditor.h"
#include "WexGammaData.h"
#include "WexParameterEditor.h"
#include "CommonUi/valuecontrols.h"

#include <fendrel/RawDevelopment.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

// A check state as a flag; a partial state leaves the flag as it is.
void storeCheckState(int state, bool& field) {
  if (state == Qt::Checked) field = true;
  if (state == Qt::Unchecked) field = false;
}

}  // namespace

// Meant to run once: a second call would double the connections, and one slider move would then
// apply the gamma twice.
void GammaEditor::connectEditSlots() {
  // The view toggles, "Highlight Clip" and the EOTF combo are connected with
  // the form's other buttons.
  connect(m_widgetGamma, &UiGamma::sigGammaChange, this, &GammaEditor::slotGammaChange);
  connect(m_tableWidgetFreeEdit, &FreeEditTable::sigEditFreeTable, this, &GammaEditor::slotEditFreeTable);
  connect(m_tableWidgetFreeEdit, &QTableWidget::currentItemChanged, this,
          &GammaEditor::soltCurrentFreeEditItemChanged);
  connect(m_btnParam, &QPushButton::clicked, this, &GammaEditor::slotBtnParampClicked);
  connect(m_btnFreeEdit, &QPushButton::clicked, this, &GammaEditor::slotBtnFreeEditClicked);

  // These controls share a signal with a double, so one loop serves them. The peak is a QSpinBox
  // with an int signal and is connected apart.
  const std::pair<SmallWidget*, void (GammaEditor::*)(double)> sliders[] = {
      {m_sliderGain, &GammaEditor::slotSliderGainValueChanged},
      {m_sliderBlack, &GammaEditor::slotSliderBlackValueChanged},
      {m_sliderContrast, &GammaEditor::slotSliderContrastValueChanged},
      {m_sliderDark, &GammaEditor::slotSliderDarkValueChanged},
      {m_sliderShadow, &GammaEditor::slotSliderShadowValueChanged},
      {m_sliderGray, &GammaEditor::slotSliderGrayValueChanged},
      {m_sliderHighlight, &GammaEditor::slotSliderHighlightValueChanged},
      {m_sliderSoftClip, &GammaEditor::slotSliderSoftClipValueChanged},
  };
  for (const auto& [slider, slot] : sliders) connect(slider, &SmallWidget::onlValueChanged, this, slot);
  connect(m_spinPeak, &QSpinBox::valueChanged, this, &GammaEditor::slotSliderPeakValueChanged);

  connect(m_chkBlackClip, &QCheckBox::stateChanged, this, &GammaEditor::slotChkBlackClipStatChanged);
  // QCheckBox::clicked comes from user clicks and not from setChecked, so showing a gamma does not
  // run these four slots. stateChanged above also fires for changes made in code, which is why
  // slotCurrentGammaDataChange blocks that box.
  connect(m_chkBlackClipOff, &QCheckBox::clicked, this, &GammaEditor::slotBlackClipOffClicked);
  connect(m_chkGammaFix, &QCheckBox::clicked, this, &GammaEditor::slotGammaFixClicked);
  connect(m_chkKneeOff, &QCheckBox::clicked, this, &GammaEditor::slotKneeOffClicked);
  connect(m_chkCameraBlack0, &QCheckBox::clicked, this, &GammaEditor::slotCameraBlack0Clicked);
  // currentIndexChanged also fires when code sets a different index, so filling the combos for a
  // newly shown gamma runs these slots too.
  connect(m_cmbOOTF, &QComboBox::currentIndexChanged, this, &GammaEditor::slotOOTFCurrentIndexChanged);
  connect(m_cmbDRange, &QComboBox::currentIndexChanged, this, &GammaEditor::slotDRangeCurrentIndexChanged);

  connect(m_widgetGamma, &UiGamma::sigGammaUserOperation, this, &GammaEditor::slotGammaUserOperation);
  auto* undo = new QShortcut(QKeySequence(tr("Ctrl+Z")), this);
  auto* redo = new QShortcut(QKeySequence(tr("Ctrl+Y")), this);
  undo->setContext(Qt::WindowShortcut);
  redo->setContext(Qt::WindowShortcut);
  connect(undo, &QShortcut::activated, this, &GammaEditor::slotCtrlZ);
  connect(redo, &QShortcut::activated, this, &GammaEditor::slotCtrlY);
  connect(m_btnUndo, &QPushButton::clicked, this, &GammaEditor::slotCtrlZ);
  connect(m_btnRedo, &QPushButton::clicked, this, &GammaEditor::slotCtrlY);
}

// ------------------------------------------------------------ common steps

void GammaEditor::applyCurrentGamma() {
  // The curve object gets the parameters first, so that a receiver of the signal at the end finds
  // it in step with them. With no current gamma nothing happens.
  GammaData* gamma = m_curGammaData;
  if (gamma == nullptr) return;
  gamma->userGamma().setData(gamma->params());
  // Without an engine the registration is left out, but the curve and the signal still follow the
  // edit.
  if (corvel::IRawDevelopment* raw = rawDevelopment()) {
    raw->AddUserGamma(gamma->name().toStdWString(), gamma->conf(), gamma->params());
  }
  emit sigGammaDataChanged(gamma->name());
}

// Reads the curve's knots back into the parameters. Call it after the curve has taken the latest
// values; earlier, it would bring back the knots of the previous state.
void GammaEditor::copyKnotsFromCurve() {
  if (m_curGammaData != nullptr) m_curGammaData->params().knots = m_curGammaData->userGamma().getKnots();
}

// The shared last step of the parameter slots, which write their field first. The knots are read
// back after the apply because only then does the curve know the new value, and the history
// refresh comes last, when parameters and knots are settled.
void GammaEditor::parameterChanged() {
  applyCurrentGamma();
  copyKnotsFromCurve();
  m_widgetGamma->update();
  refreshUndoRedo(m_curGammaData);
}

// Needs a current gamma: the callers return early without one. It leaves the history refresh to
// them, since a view toggle also comes through here and must not be recorded.
void GammaEditor::confChanged() {
  GammaData* gamma = m_curGammaData;
  gamma->userGamma().setMode(gamma->conf());
  // The knots are copied twice. This first copy follows the mode change, so that the apply does
  // not hand the curve the knots from before it; the second takes over what the apply made of
  // them.
  copyKnotsFromCurve();
  applyCurrentGamma();
  copyKnotsFromCurve();
  m_widgetGamma->update();
  // DataMode 1 is free editing. The input column's decimals depend on the view mode, so the table
  // is filled anew; slotGammaChange also applies the gamma once more.
  if (gamma->params().DataMode == 1) slotGammaChange();
}

// ------------------------------------------------------------- parameters

void GammaEditor::slotSliderGainValueChanged(double dValue) {
  if (m_curGammaData == nullptr) return;
  // The slider slots all work this way: write one field of the current gamma in place, then let
  // parameterChanged carry it to the curve and the engine. The parameters are floats, so the
  // slider's double is narrowed here.
  m_curGammaData->params().gain = static_cast<float>(dValue);
  parameterChanged();
}

void GammaEditor::slotSliderBlackValueChanged(double dValue) {
  if (m_curGammaData == nullptr) return;
  m_curGammaData->params().black = static_cast<float>(dValue);
  parameterChanged();
}

void GammaEditor::slotSliderContrastValueChanged(double dValue) {
  if (m_curGammaData == nullptr) return;
  m_curGammaData->params().contrast = static_cast<float>(dValue);
  parameterChanged();
}

void GammaEditor::slotSliderDarkValueChanged(double dValue) {
  if (m_curGammaData == nullptr) return;
  m_curGammaData->params().dark = static_cast<float>(dValue);
  parameterChanged();
}

void GammaEditor::slotSliderShadowValueChanged(double dValue) {
  if (m_curGammaData == nullptr) return;
  m_curGammaData->params().shadow = static_cast<float>(dValue);
  parameterChanged();
}

void GammaEditor::slotSliderGrayValueChanged(double dValue) {
  if (m_curGammaData == nullptr) return;
  m_curGammaData->params().gray = static_cast<float>(dValue);
  parameterChanged();
}

void GammaEditor::slotSliderHighlightValueChanged(double dValue) {
  if (m_curGammaData == nullptr) return;
  m_curGammaData->params().hilight = static_cast<float>(dValue);
  parameterChanged();
}

void GammaEditor::slotSliderSoftClipValueChanged(double dValue) {
  if (m_curGammaData == nullptr) return;
  m_curGammaData->params().softclip = static_cast<float>(dValue);
  parameterChanged();
}

void GammaEditor::slotSliderPeakValueChanged(int iValue) {
  if (m_curGammaData == nullptr) return;
  m_curGammaData->params().peak = iValue;
  parameterChanged();
}

void GammaEditor::slotChkBlackClipStatChanged(int state) {
  if (m_curGammaData == nullptr) return;
  storeCheckState(state, m_curGammaData->params().blackClip);
  parameterChanged();
}

// slotCurrentGammaDataChange also calls this directly, because it sets the box with signals
// blocked and the peak box and soft clip slider must still follow the flag.
void GammaEditor::slotChkHighlightClipStatChanged(int state) {
  if (m_curGammaData == nullptr) return;
  storeCheckState(state, m_curGammaData->params().highlightClip);
  // A partial state counts as on for the two controls, although storeCheckState leaves the flag
  // untouched for it.
  const bool on = state != Qt::Unchecked;
  m_spinPeak->setEnabled(on);
  m_sliderSoftClip->setEnabled(on);
  parameterChanged();
}

// The camera process flags stay with the gamma (its file); the curve does
// not change.
void GammaEditor::slotBlackClipOffClicked(bool checked) {
  if (m_curGammaData == nullptr) return;
  m_curGammaData->setBlackClipOff(checked);
  refreshUndoRedo(m_curGammaData);
}

void GammaEditor::slotGammaFixClicked(bool checked) {
  if (m_curGammaData == nullptr) return;
  m_curGammaData->setGammaFix(checked);
  refreshUndoRedo(m_curGammaData);
}

void GammaEditor::slotKneeOffClicked(bool checked) {
  if (m_curGammaData == nullptr) return;
  m_curGammaData->setKneeOff(checked);
  refreshUndoRedo(m_curGammaData);
}

void GammaEditor::slotCameraBlack0Clicked(bool checked) {
  if (m_curGammaData == nullptr) return;
  m_curGammaData->setCameraBlack0(checked);
  refreshUndoRedo(m_curGammaData);
}

// ---------------------------------------------------------- output combos

void GammaEditor::slotEOTFCurrentIndexChanged(int index) {
  // A combo box reports -1 when nothing is selected; that must not end up in the gamma's conf.
  if (m_curGammaData == nullptr || index < 0) return;
  // Receivers run before the new index is stored, so during this signal the gamma's conf still
  // holds the old one.
  emit sigGammaEotfChanged(index);
  m_curGammaData->conf().eotf = index;
  // m_viewConf is the editor's own copy of the output settings: element 1 holds the EOTF, 2 the
  // OOTF and 3 the range flag as 0 or 1. mirrorViewConf follows each write.
  m_viewConf[1] = index;
  mirrorViewConf();
  // From here the steps match confChanged, including the double copy of the knots.
  m_curGammaData->userGamma().setMode(m_curGammaData->conf());
  copyKnotsFromCurve();
  applyCurrentGamma();
  copyKnotsFromCurve();
  // Index 0 only disables the highlight slider; the value stored in the parameters stays and is
  // still applied.
  m_sliderHighlight->setEnabled(index != 0);
  m_widgetGamma->update();
  if (m_curGammaData->params().DataMode == 1) slotGammaChange();
  refreshUndoRedo(m_curGammaData);
}

// Here, as for the range combo, confChanged does not refresh the history, so the slot does so
// itself afterwards.
void GammaEditor::slotOOTFCurrentIndexChanged(int iIndex) {
  if (m_curGammaData == nullptr || iIndex < 0) return;
  m_curGammaData->conf().ootf = iIndex;
  m_viewConf[2] = iIndex;
  mirrorViewConf();
  confChanged();
  refreshUndoRedo(m_curGammaData);
}

// An index of -1 (the combo holds no entry for the gamma's flag) changes
// nothing.
void GammaEditor::slotDRangeCurrentIndexChanged(int iIndex) {
  if (m_curGammaData == nullptr || iIndex < 0) return;
  // Index 1 gives true and a view value of 1; index 0 gives false and 0.
  // slotCurrentGammaDataChange maps the flag back to the index in the same way.
  m_curGammaData->conf().drange26 = iIndex == 1;
  m_viewConf[3] = iIndex == 1 ? 1 : 0;
  mirrorViewConf();
  confChanged();
  refreshUndoRedo(m_curGammaData);
}

// ------------------------------------------------ view and unit toggles

// A view toggle is not recorded: the view mode is how the gamma is shown.
void GammaEditor::viewToggleClicked(int mode) {
  // The buttons are set even when no gamma is shown: slotCurrentGammaDataChange reads the mode
  // from them, so the choice carries over to the next gamma. Mode 0 is linear, 1 log and 2 look.
  m_btnLinear->setChecked(mode == 0);
  m_btnLog->setChecked(mode == 1);
  m_btnLook->setChecked(mode == 2);
  if (m_curGammaData == nullptr) return;
  m_curGammaData->conf().mode = mode;
  setViewMode(mode);
  confChanged();
}

void GammaEditor::slotBtnLinearClicked() { viewToggleClicked(0); }

void GammaEditor::slotBtnLogClicked() { viewToggleClicked(1); }

void GammaEditor::slotBtnLookClicked() { viewToggleClicked(2); }

void GammaEditor::slotBtnIREClicked() {
  // Both buttons are set explicitly, so a click on the one already down cannot leave neither
  // checked.
  m_btnIRE->setChecked(true);
  m_btnNits->setChecked(false);
  if (m_curGammaData == nullptr) return;
  m_curGammaData->setShowNits(false);
  m_widgetGamma->update();
  // The table prints its output column in the chosen unit, so a free-edit gamma needs its rows
  // rebuilt.
  if (m_curGammaData->params().DataMode == 1) slotGammaChange();
}

void GammaEditor::slotBtnNitsClicked() {
  m_btnIRE->setChecked(false);
  m_btnNits->setChecked(true);
  if (m_curGammaData == nullptr) return;
  // The flag sits on the gamma, yet it is overwritten from the Nits button whenever a gamma is
  // shown, so the unit in effect is the editor's.
  m_curGammaData->setShowNits(true);
  m_widgetGamma->update();
  if (m_curGammaData->params().DataMode == 1) slotGammaChange();
}

// ------------------------------------------------------ parametric, free

void GammaEditor::slotBtnParampClicked() {
  // Switches only buttons and panels; DataMode is not touched. Since slotBtnFreeEditClicked
  // disables the parameter button, the way back to this page is to show a gamma whose DataMode is
  // 0, for instance after an undo.
  if (isWexItem(m_curItem)) return;
  m_btnParam->setChecked(true);
  m_btnParam->setEnabled(true);
  m_btnFreeEdit->setChecked(false);
  m_spinPeak->setEnabled(true);
  m_chkHighlightClip->setEnabled(true);
  m_widgetFreeEdit->hide();
  m_widgetParam->show();
}

void GammaEditor::slotBtnFreeEditClicked() {
  // If the converted gamma is in free editing, showing it enters this slot a second time. The item
  // is marked as a classic gamma by then, so that pass goes on below.
  if (isWexItem(m_curItem)) {
    convertCurrentWexGamma();
    return;
  }
  GammaData* gamma = m_curGammaData;
  if (gamma == nullptr) return;
  m_btnParam->setChecked(false);
  m_btnParam->setEnabled(false);
  m_btnFreeEdit->setChecked(true);
  m_widgetFreeEdit->show();
  m_widgetParam->hide();
  m_spinPeak->setEnabled(false);
  m_chkHighlightClip->setEnabled(false);

  // A parametric gamma keeps the knots its parameters give: they become
  // the free knots.
  gamma->userGamma().setMode(gamma->conf());
  // The curve must take the parameters while DataMode is still 0, so that the knots read back are
  // those of the parametric curve. A gamma already in free editing skips this and keeps its own
  // knots.
  if (gamma->params().DataMode == 0) {
    gamma->userGamma().setData(gamma->params());
    copyKnotsFromCurve();
  }
  gamma->params().DataMode = 1;
  // Free editing does without the highlight clip, whose box and peak value were disabled above.
  gamma->params().highlightClip = false;
  applyCurrentGamma();
  slotGammaChange();
  refreshUndoRedo(gamma);
  m_widgetGamma->update();
}

// Puts the classic gamma made by switchToFreeEdit in the place of the Wex gamma, on the same tree
// item. The list and the tree change only after all the checks have passed.
void GammaEditor::convertCurrentWexGamma() {
  QTreeWidgetItem* item = m_curItem;
  WexGammaData* wex = wexDataOf(item);
  if (wex == nullptr || !wex->canEditFree()) return;
  // Keeps the Wex gamma alive to the end of this method: releaseGamma drops the list's reference,
  // while the raw pointer is still used by disconnect.
  const std::shared_ptr<WexGammaData> held = wex->weak_from_this().lock();
  if (held == nullptr) return;
  const std::shared_ptr<GammaData> classic = held->switchToFreeEdit();
  if (classic == nullptr) return;

  // The item now holds the classic gamma, which holds the Wex gamma.
  releaseGamma(wex);
  // The tree item stores a plain QObject pointer, which owns nothing, so the list has to hold the
  // classic gamma.
  m_gammas.push_back(classic);
  {
    // Each change to the item would otherwise send itemChanged while the item is only half
    // converted.
    const QSignalBlocker block(m_treeWidget);
    item->setData(0, gammaeditor::kGammaRole, QVariant::fromValue<QObject*>(classic.get()));
    item->setData(0, gammaeditor::kKindRole, static_cast<int>(ItemGamma));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
  }
  setGroupMode(true, false);
  m_wexEditor->setGammaData(nullptr);
  m_wexParam->setGammaData(nullptr);
  // The Wex gamma lives on inside the classic one, so its signals have to be cut from the editor
  // explicitly.
  disconnect(wex, nullptr, this, nullptr);
  slotCurrentGammaDataChange(classic.get());
}

// ------------------------------------------------------ showing a gamma

void GammaEditor::slotCurrentGammaDataChange(GammaData* pGammaData) {
  // Down until the last line, because the steps below run slots that also serve user edits. Both
  // branches meet again at the end; an early return in between would leave the flag down.
  m_recordHistory = false;
  m_curGammaData = pGammaData;
  GammaData* gamma = pGammaData;
  if (gamma != nullptr) {
    // The curve object mirrors the gamma's data before any step copies its
    // knots back.
    gamma->feedUserGamma();
    m_btnUndo->setEnabled(gamma->canUndo());
    m_btnRedo->setEnabled(gamma->canRedo());
    m_btnSaveGamma->setEnabled(true);
    // The curve view lets go of the gamma while its settings and the controls are brought into
    // line, and gets it back at the end of this branch.
    m_widgetGamma->setCurrentGamma(nullptr);
    for (QWidget* w : {m_widgetGmEdit, m_widgetParam, m_widgetFreeEdit, m_widgetEditMode}) w->setEnabled(true);

    if (gamma->params().DataMode == 0) {
      slotBtnParampClicked();
    } else {
      slotBtnFreeEditClicked();
    }
    gamma->setShowNits(m_btnNits->isChecked());
    // The view mode comes from the buttons, not from the gamma: one stored with mode 2 gets mode 1
    // if Log is down.
    const int mode = m_btnLinear->isChecked() ? 0 : m_btnLog->isChecked() ? 1 : 2;
    gamma->conf().mode = mode;
    viewToggleClicked(mode);

    {
      // setCurrentIndex emits nothing when the index stays the same. Blocking the signal and
      // calling the slot directly makes it run exactly once in either case.
      const QSignalBlocker block(m_cmbEOTF);
      m_cmbEOTF->setCurrentIndex(gamma->conf().eotf);
    }
    slotEOTFCurrentIndexChanged(gamma->conf().eotf);
    m_cmbOOTF->setCurrentIndex(gamma->conf().ootf);
    m_cmbDRange->setCurrentIndex(gamma->conf().drange26 ? 1 : 0);
    // The curve view follows the shown gamma also where a combo kept its
    // index.
    m_viewConf[2] = gamma->conf().ootf;
    m_viewConf[3] = gamma->conf().drange26 ? 1 : 0;
    mirrorViewConf();

    // Showing a gamma never changes it: the controls take its values with
    // their signals blocked (a spin box rounds to its decimals and clamps
    // to its range).
    const CUserGamma::UserGammaData params = gamma->params();
    const std::pair<SmallWidget*, float> sliders[] = {
        {m_sliderGain, params.gain},       {m_sliderBlack, params.black},   {m_sliderContrast, params.contrast},
        {m_sliderDark, params.dark},       {m_sliderShadow, params.shadow}, {m_sliderGray, params.gray},
        {m_sliderHighlight, params.hilight}, {m_sliderSoftClip, params.softclip},
    };
    for (const auto& [slider, value] : sliders) {
      const QSignalBlocker block(slider);
      // Blocking the slider does not block the spin box inside it, which is an object with signals
      // of its own.
      const QSignalBlocker blockSpin(slider->spinBox());
      slider->setValue(value, false);
    }
    {
      const QSignalBlocker block(m_spinPeak);
      m_spinPeak->setValue(params.peak);
    }
    {
      const QSignalBlocker blockBlack(m_chkBlackClip);
      const QSignalBlocker blockHighlight(m_chkHighlightClip);
      m_chkBlackClip->setChecked(params.blackClip);
      m_chkHighlightClip->setChecked(params.highlightClip);
    }
    slotChkHighlightClipStatChanged(m_chkHighlightClip->checkState());
    m_chkBlackClipOff->setChecked(gamma->blackClipOff());
    m_chkGammaFix->setChecked(gamma->gammaFix());
    m_chkKneeOff->setChecked(gamma->kneeOff());
    m_chkCameraBlack0->setChecked(gamma->cameraBlack0());

    // The controls are all set now, so the curve is brought up to date once more from the final
    // conf, in the same order as in confChanged.
    gamma->userGamma().setMode(gamma->conf());
    copyKnotsFromCurve();
    applyCurrentGamma();
    copyKnotsFromCurve();
    m_widgetGamma->setCurrentGamma(gamma);
  } else {
    // With no gamma the controls keep their last values but are disabled, and saving is switched
    // off.
    setGroupMode(true, false);
    slotBtnParampClicked();
    m_btnSaveGamma->setEnabled(false);
    m_widgetGamma->setCurrentGamma(nullptr);
    for (QWidget* w : {m_widgetGmEdit, m_widgetParam, m_widgetFreeEdit, m_widgetEditMode}) w->setEnabled(false);
  }
  // Each newly shown gamma starts from the overview zoom, with the curve view and the navigator
  // given the same range so that they agree.
  m_zoomManager->initView(m_overviewRect[0], m_overviewRect[1], m_overviewRect[2], m_overviewRect[3]);
  m_widgetGamma->slotSetDataRange(0, 0, 1, 1);
  m_zoomManager->navigator()->setDataRange(0, 0, 1, 1);
  m_widgetGamma->update();
  m_recordHistory = true;
}

// ------------------------------------------------------------ knot table

void GammaEditor::slotGammaChange() {
  // Rebuilds the knot table from the curve and then applies the gamma. The curve view's change
  // signal, the mode and unit switches and the start of free editing all end up here.
  GammaData* gamma = m_curGammaData;
  if (gamma == nullptr) return;
  {
    // Emptying the table changes its current item. Unblocked, that would reach
    // soltCurrentFreeEditItemChanged and overwrite the selected knot that is restored below.
    const QSignalBlocker block(m_tableWidgetFreeEdit);
    m_tableWidgetFreeEdit->setRowCount(0);
    CUserGamma::Knots knots = gamma->userGamma().getKnots();
    const CUserGamma::Knots shown = gamma->userGamma().knotsPosToDisp(knots, gamma->showNits());
    // With mode 0 an input of 18.04 is printed as 18.0, with the other modes as 18.04. An output
    // of 100.26 reads 100.3 in nits and 100.26 otherwise.
    const int inDecimals = gamma->conf().mode == 0 ? 1 : 2;
    const int outDecimals = gamma->showNits() ? 1 : 2;
    // A row number serves as the index into both lists when a cell is edited, so the shorter list
    // sets the row count: 5 stored and 4 shown knots give 4 rows.
    const std::size_t rows = std::min(gamma->params().knots.size(), shown.size());
    for (std::size_t i = 0; i < rows; ++i) {
      const int row = static_cast<int>(i);
      m_tableWidgetFreeEdit->insertRow(row);
      m_tableWidgetFreeEdit->setItem(row, 0,
                                     new QTableWidgetItem(QString::number(shown[i].first, 'f', inDecimals)));
      m_tableWidgetFreeEdit->setItem(row, 1,
                                     new QTableWidgetItem(QString::number(shown[i].second, 'f', outDecimals)));
    }
    const int selected = gamma->selectedKnot();
    // A selection of -1 means none, and one beyond the table is ignored: with 4 rows, 3 is
    // selected again but 4 is not.
    if (selected >= 0 && selected < m_tableWidgetFreeEdit->rowCount()) m_tableWidgetFreeEdit->setCurrentCell(selected, 0);
  }
  applyCurrentGamma();
}

// Only the edited coordinate of the knot changes; the engine learns of it
// with the next apply.
void GammaEditor::slotEditFreeTable(double dValue, QModelIndex index) {
  GammaData* gamma = m_curGammaData;
  if (gamma == nullptr || !index.isValid()) return;
  // The cell holds a display value, so the knots are converted to display form, the one coordinate
  // is replaced there, and the whole list is converted back.
  CUserGamma::Knots knots = gamma->userGamma().getKnots();
  CUserGamma::Knots shown = gamma->userGamma().knotsPosToDisp(knots, gamma->showNits());
  const int row = index.row();
  const int column = index.column();
  CUserGamma::Knots& stored = gamma->params().knots;
  if (row < 0 || static_cast<std::size_t>(row) >= std::min(shown.size(), stored.size())) return;
  if (column != 0 && column != 1) return;
  (column == 0 ? shown[row].first : shown[row].second) = dValue;
  const CUserGamma::Knots positions = gamma->userGamma().knotsDispToPos(shown, gamma->showNits());
  // The list converted back is checked as well, since its length comes from the conversion and not
  // from this method.
  if (static_cast<std::size_t>(row) >= positions.size()) return;
  // The other coordinates went to display form and back too. Taking over just the edited one keeps
  // the rounding of that trip out of the rest.
  if (column == 0) {
    stored[row].first = positions[row].first;
  } else {
    stored[row].second = positions[row].second;
  }
  // stored refers into the gamma's own parameters, so the curve gets the new coordinate here
  // without a further copy.
  gamma->userGamma().setData(gamma->params());
  m_widgetGamma->update();
  refreshUndoRedo(gamma);
}

void GammaEditor::soltCurrentFreeEditItemChanged(QTableWidgetItem* current, QTableWidgetItem* /*previous*/) {
  if (m_curGammaData == nullptr) return;
  // The table row is the knot's index; -1 stands for no selection.
  m_curGammaData->setSelectedKnot(current != nullptr ? current->row() : -1);
  m_widgetGamma->update();
}

void GammaEditor::slotGammaUserOperation() { refreshUndoRedo(m_curGammaData); }

// --------------------------------------------------------------- history

void GammaEditor::slotCtrlZ() {
  // A Wex gamma keeps its own history. The slot returns for it even when there is nothing to undo,
  // so the classic branch below cannot act on a Wex item.
  if (WexGammaData* wex = wexDataOf(m_curItem)) {
    if (wex->canUndo()) wex->undo();
    return;
  }
  GammaData* gamma = m_curGammaData;
  if (gamma == nullptr || !gamma->canUndo()) return;
  gamma->undo();
  // Asked after the undo: if the gamma then names a Wex gamma as its source, the editor goes back
  // to that one instead of showing the classic gamma again.
  if (const std::shared_ptr<WexGammaData> source = gamma->source()) {
    returnToWexGamma(source);
    return;
  }
  slotCurrentGammaDataChange(gamma);
}

// Removes the classic gamma's tree item and adds a new one for the Wex gamma. The caller holds wex
// in a shared pointer of its own, so it survives even if the classic gamma that referred to it
// goes away.
void GammaEditor::returnToWexGamma(const std::shared_ptr<WexGammaData>& wex) {
  GammaData* gamma = m_curGammaData;
  QTreeWidgetItem* item = m_curItem;
  // Done before the tree's signals are blocked, so that whoever listens for check changes learns
  // that this gamma is no longer checked.
  if (item != nullptr && item->checkState(0) == Qt::Checked) item->setCheckState(0, Qt::Unchecked);
  // Connections, m_curGammaData and the curve view let go first, because the reference that
  // releaseGamma returns is discarded at once.
  disconnect(gamma, nullptr, this, nullptr);
  m_curGammaData = nullptr;
  m_widgetGamma->setCurrentGamma(nullptr);
  // The Wex gamma's conversion entry keeps the classic gamma for a redo.
  releaseGamma(gamma);
  if (item != nullptr) {
    item->setData(0, gammaeditor::kKindRole, QVariant());
    item->setData(0, gammaeditor::kGammaRole, QVariant());
    // The Wex gamma's item becomes current below: no neighbour is shown
    // (and registered) meanwhile.
    m_curItem = nullptr;
    // The blocker ends with this block, so that setCurrentItem below can announce the new item.
    const QSignalBlocker block(m_treeWidget);
    delete item;
  }
  // The classic gamma's own undo has already run in slotCtrlZ; this one steps back the Wex gamma's
  // separate history.
  if (wex->canUndo()) wex->undo();
  QTreeWidgetItem* wexItem = addWexItem(m_rootItem, wex);
  m_treeWidget->setCurrentItem(wexItem);
  // Reads m_curItem, which was cleared above, and so has to come after the new item is made
  // current.
  slotWexUndoRedoStateChanged();
}

void GammaEditor::slotCtrlY() {
  if (WexGammaData* wex = wexDataOf(m_curItem)) {
    if (!wex->canRedo()) return;
    wex->redo();
    // A redo that leads into free editing must put a classic gamma back on the item; the free edit
    // slot does this through convertCurrentWexGamma.
    if (wex->isFreeEdit()) slotBtnFreeEditClicked();
    return;
  }
  GammaData* gamma = m_curGammaData;
  if (gamma == nullptr || !gamma->canRedo()) return;
  gamma->redo();
  // A redo can change several settings at once, so the gamma is shown afresh instead of updating
  // single controls.
  slotCurrentGammaDataChange(gamma);
}

// Acts only while a Wex item is current; for a classic gamma the buttons stay as they were set
// elsewhere.
void GammaEditor::slotWexUndoRedoStateChanged() {
  const WexGammaData* wex = wexDataOf(m_curItem);
  if (wex == nullptr) return;
  m_btnUndo->setEnabled(wex->canUndo());
  m_btnRedo->setEnabled(wex->canRedo());
}

// Takes a gamma out of the list and hands its reference to the caller, so it lives on as long as
// the result is kept; a caller that ignores the result gives that reference up. Only addresses are
// compared. For a gamma not in the list, or null, the result is null unless the list itself holds
// a null entry.
std::shared_ptr<BaseGammaData> GammaEditor::releaseGamma(const BaseGammaData* gamma) {
  const auto it = std::find_if(m_gammas.begin(), m_gammas.end(),
                               [gamma](const std::shared_ptr<BaseGammaData>& held) { return held.get() == gamma; });
  if (it == m_gammas.end()) return nullptr;
  // Moved out before the erase, which would otherwise destroy the list's reference and perhaps the
  // gamma with it.
  std::shared_ptr<BaseGammaData> released = std::move(*it);
  m_gammas.erase(it);
  return released;
}
