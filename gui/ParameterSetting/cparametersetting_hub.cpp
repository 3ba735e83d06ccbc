// The grading panel as the control-panel hub client reaches it: the cinema
// tab's CDL and input settings, and the clip viewer's transport through the
// main window.
#include "ClipViewer/cclipviewer.h"
#include "CommonUi/mainparts.h"
#include "EDL/cedlimport.h"
#include "Engine/Playlist/playlistmanager.h"
#include "EDL/playlisttreewidget.h"
#include "ParameterSetting/cparametersetting.h"
#include "ParameterSetting/parametercdlwidget.h"
#include "ParameterSetting/parametercinemawidget.h"
#include "ParameterSetting/parameterinputwidget.h"

#include <QCheckBox>
#include <QMetaObject>
#include <QToolButton>


namespace {

// The lookup is made afresh on every call and nothing is cached here. The result may be null, so
// the callers below test it before use; keep that test in any new forwarder.
CClipViewer* theViewer() {
  return commonui::MainPart<CClipViewer>::get();
}

}  // namespace

void CParameterSetting::getCinemaCdl(CdlParam& cdl) const { ui.m_cinemaWidget->m_wiCDL->getParam(&cdl); }

// The CDL section reports one change when a value or its switch changed;
// the cinema tab passes it on to the recomputation.
void CParameterSetting::setCinemaCdl(const CdlParam& cdl) { ui.m_cinemaWidget->m_wiCDL->setParam(cdl); }

void CParameterSetting::getCinemaInput(InputParam& input) const { ui.m_cinemaWidget->m_wiInPutSeting->getParam(input); }

// The mode goes to the input section as given; no check is made here.
void CParameterSetting::setCinemaInput(const InputParam& input, int mode) {
  ui.m_cinemaWidget->m_wiInPutSeting->setParam(input, mode);
}

// This asks whether the switch can be operated, not whether it is ticked.
bool CParameterSetting::cinemaInputEnabled() const {
  return ui.m_cinemaWidget->m_wiInPutSeting->m_checkInput->isEnabled();
}

bool CParameterSetting::hasClipViewer() const { return theViewer() != nullptr; }

// Without a viewer the answer is 0. A caller that must tell this from a mode reported by a viewer
// asks hasClipViewer first.
int CParameterSetting::viewerShowMode() const {
  const CClipViewer* viewer = theViewer();
  return viewer != nullptr ? viewer->showMode() : 0;
}

// The play state is read from the button's checked state. A missing viewer or a missing button
// counts as not playing, and the order of the tests keeps both null pointers from being followed.
bool CParameterSetting::viewerIsPlaying() const {
  const CClipViewer* viewer = theViewer();
  return viewer != nullptr && viewer->playButton() != nullptr && viewer->playButton()->isChecked();
}

bool CParameterSetting::viewerMonitorOutput() const {
  const CClipViewer* viewer = theViewer();
  return viewer != nullptr && viewer->isMonitorOutput();
}

// Calls a viewer slot by its name, without arguments. The direct connection runs it in the calling
// thread before this returns, and the success flag of invokeMethod is dropped.
void CParameterSetting::invokeViewer(const char* slot) const {
  // A viewer without that slot (or no viewer) leaves the key without effect.
  if (CClipViewer* viewer = theViewer(); viewer != nullptr)
    QMetaObject::invokeMethod(viewer, slot, Qt::DirectConnection);
}

void CParameterSetting::jogPlayPosition(std::int32_t frames) {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->jogPlayPosition(frames);
}

// This is a direct call, so the compiler checks the name, unlike the calls that go through
// invokeViewer.
void CParameterSetting::onPlayBtnClicked() {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->onPlayBtnClicked();
}

// The text must match the slot's name exactly. Renaming the slot in the viewer still compiles, but
// then this call does nothing.
void CParameterSetting::onPlaySpeedDownBtnClicked() { invokeViewer("onPlaySpeedDownBtnClicked"); }

void CParameterSetting::onPlaySpeedUpBtnClicked() { invokeViewer("onPlaySpeedUpBtnClicked"); }

void CParameterSetting::gotoPrevClipMarkIn() {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->gotoPrevClipMarkIn();
}

void CParameterSetting::gotoNextClipMarkIn() {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->gotoNextClipMarkIn();
}

void CParameterSetting::onStepBackwardBtnClicked(bool oneSecond) {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->onStepBackwardBtnClicked(oneSecond);
}

void CParameterSetting::onStepForwardBtnClicked(bool oneSecond) {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->onStepForwardBtnClicked(oneSecond);
}

void CParameterSetting::onSkipBackwardBtnClicked() {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->onSkipBackwardBtnClicked();
}

void CParameterSetting::onSkipForwardBtnClicked() {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->onSkipForwardBtnClicked();
}

void CParameterSetting::onJumpToMarkInBtnClicked() {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->onJumpToMarkInBtnClicked();
}

void CParameterSetting::onJumpToMarkOutBtnClicked() {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->onJumpToMarkOutBtnClicked();
}

void CParameterSetting::onMarkInBtnClicked() {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->onMarkInBtnClicked();
}

void CParameterSetting::onMarkOutBtnClicked() {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->onMarkOutBtnClicked();
}

// The mode is forwarded unchecked.
void CParameterSetting::slotChangeMode(int mode) {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->slotChangeMode(mode);
}

void CParameterSetting::slotAddPlayClipToEdl() { invokeViewer("slotAddPlayClipToEdl"); }

namespace {

// The playlist panel's tree, hosted by the EDL window.
PlaylistTreeWidget* thePlaylistTree() {
  // The EDL window may not exist.
  CEDLImport* edl = commonui::MainPart<CEDLImport>::get();
  // qobject_cast also gives null for a null pointer or an object of another class. One null result
  // thus covers no window, no tree and a tree of a different type.
  return edl != nullptr ? qobject_cast<PlaylistTreeWidget*>(edl->playlistTree()) : nullptr;
}

}  // namespace

bool CParameterSetting::hasPlaylistTree() const { return thePlaylistTree() != nullptr; }

// Without a tree the call has no effect; hasPlaylistTree tells beforehand whether there is one.
void CParameterSetting::playlistTreeSlotPlay() {
  if (PlaylistTreeWidget* tree = thePlaylistTree()) tree->slotPlay();
}
