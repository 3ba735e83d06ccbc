// The grading panel as the control-panel hub client reaches it: the cinema
// tab's CDL and input settings, and the clip viewer's transport through the
// main window.
#include "ClipViewer/cclipviewer.h"
#include "ParameterSetting/cparametersetting.h"
#include "cmainwindow.h"
#include "cmasterflow.h"

#include <QMetaObject>
#include <QToolButton>

#include <algorithm>

namespace {

CClipViewer* theViewer() {
  const CMasterFlow* flow = CMasterFlow::instance();
  const CMainWindow* window = flow != nullptr ? flow->mainWindow() : nullptr;
  return window != nullptr ? window->clipViewer() : nullptr;
}

bool sameCdl(const CdlParam& a, const CdlParam& b) {
  return a.check == b.check && a.contrast == b.contrast && a.brightness == b.brightness &&
         std::equal(a.slope, a.slope + 3, b.slope) && std::equal(a.offset, a.offset + 3, b.offset) &&
         std::equal(a.power, a.power + 3, b.power) && a.saturation == b.saturation;
}

}  // namespace

void CParameterSetting::getCinemaCdl(CdlParam& cdl) const {
  CinemaParam cinema;
  cinemaParam(cinema);
  cdl = cinema.cdl;
}

void CParameterSetting::setCinemaCdl(const CdlParam& cdl) {
  // The CDL section reports one change when a value or its switch changed.
  if (sameCdl(m_controls.cinema.cdl, cdl)) return;
  m_controls.cinema.cdl = cdl;
  slotDataChange();
}

void CParameterSetting::getCinemaInput(InputParam& input) const {
  CinemaParam cinema;
  cinemaParam(cinema);
  input = cinema.input;
}

void CParameterSetting::setCinemaInput(const InputParam& input, int mode) {
  InputParam next = input;
  if (mode == 2) next.lut = m_controls.cinema.input.lut;  // mode 2 keeps the LUT part
  m_controls.cinema.input = next;
  slotDataChange();
}

bool CParameterSetting::cinemaInputEnabled() const { return true; }

bool CParameterSetting::hasClipViewer() const { return theViewer() != nullptr; }

int CParameterSetting::viewerShowMode() const {
  const CClipViewer* viewer = theViewer();
  return viewer != nullptr ? viewer->showMode() : 0;
}

bool CParameterSetting::viewerIsPlaying() const {
  const CClipViewer* viewer = theViewer();
  return viewer != nullptr && viewer->playButton() != nullptr && viewer->playButton()->isChecked();
}

bool CParameterSetting::viewerMonitorOutput() const {
  const CClipViewer* viewer = theViewer();
  return viewer != nullptr && viewer->isMonitorOutput();
}

void CParameterSetting::invokeViewer(const char* slot) const {
  // A viewer without that slot (or no viewer) leaves the key without effect.
  if (CClipViewer* viewer = theViewer(); viewer != nullptr)
    QMetaObject::invokeMethod(viewer, slot, Qt::DirectConnection);
}

void CParameterSetting::jogPlayPosition(std::int32_t frames) {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->jogPlayPosition(frames);
}

void CParameterSetting::onPlayBtnClicked() {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->onPlayBtnClicked();
}

void CParameterSetting::onPlaySpeedDownBtnClicked() { invokeViewer("onPlaySpeedDownBtnClicked"); }

void CParameterSetting::onPlaySpeedUpBtnClicked() { invokeViewer("onPlaySpeedUpBtnClicked"); }

void CParameterSetting::gotoPrevClipMarkIn() { invokeViewer("gotoPrevClipMarkIn"); }

void CParameterSetting::gotoNextClipMarkIn() { invokeViewer("gotoNextClipMarkIn"); }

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

void CParameterSetting::onMarkInBtnClicked() { invokeViewer("onMarkInBtnClicked"); }

void CParameterSetting::onMarkOutBtnClicked() { invokeViewer("onMarkOutBtnClicked"); }

void CParameterSetting::slotChangeMode(int mode) {
  if (CClipViewer* viewer = theViewer(); viewer != nullptr) viewer->slotChangeMode(mode);
}

void CParameterSetting::slotAddPlayClipToEdl() { invokeViewer("slotAddPlayClipToEdl"); }

bool CParameterSetting::hasPlaylistTree() const { return false; }

void CParameterSetting::playlistTreeSlotPlay() {}
