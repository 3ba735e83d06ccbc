// What the control-panel hub client (CUiDelegate) reaches inside the
// program: the grading panel's cinema tab (its CDL section and its input
// settings) and the clip viewer's transport. The grading panel implements
// it; each operation is named after the call it stands for.
#pragma once

#include "Engine/Grading/paramsettingdata.h"

#include <cstdint>

class IHubPanel {
 public:
  // A panel that goes away is forgotten by every hub client that drives it,
  // so no later message reaches it.
  virtual ~IHubPanel();

  // The cinema tab's CDL section (ParameterCDLWidget::getParam / setParam).
  virtual void getCinemaCdl(CdlParam& cdl) const = 0;
  virtual void setCinemaCdl(const CdlParam& cdl) = 0;

  // The cinema tab's input settings (ParameterInputWidget::getParam /
  // setParam; the hub passes mode 2, which keeps the LUT part) and whether
  // the input section's check box is enabled.
  virtual void getCinemaInput(InputParam& input) const = 0;
  virtual void setCinemaInput(const InputParam& input, int mode) = 0;
  virtual bool cinemaInputEnabled() const = 0;

  // The clip viewer (CMasterFlow -> main window -> clipViewer): whether
  // there is one, its show mode (0 Before, 1 After, 2 "S By S", 3 "Split"),
  // whether it plays and whether its monitor output is on.
  virtual bool hasClipViewer() const = 0;
  virtual int viewerShowMode() const = 0;
  virtual bool viewerIsPlaying() const = 0;
  virtual bool viewerMonitorOutput() const = 0;

  // The viewer's slots the hub's keys and jog wheel reach.
  virtual void jogPlayPosition(std::int32_t frames) = 0;
  virtual void onPlayBtnClicked() = 0;
  virtual void onPlaySpeedDownBtnClicked() = 0;
  virtual void onPlaySpeedUpBtnClicked() = 0;
  virtual void gotoPrevClipMarkIn() = 0;
  virtual void gotoNextClipMarkIn() = 0;
  virtual void onStepBackwardBtnClicked(bool oneSecond) = 0;
  virtual void onStepForwardBtnClicked(bool oneSecond) = 0;
  virtual void onSkipBackwardBtnClicked() = 0;
  virtual void onSkipForwardBtnClicked() = 0;
  virtual void onJumpToMarkInBtnClicked() = 0;
  virtual void onJumpToMarkOutBtnClicked() = 0;
  virtual void onMarkInBtnClicked() = 0;
  virtual void onMarkOutBtnClicked() = 0;
  virtual void slotChangeMode(int mode) = 0;
  virtual void slotAddPlayClipToEdl() = 0;

  // The playlist panel's tree (CMainWindow::edlImport): whether it exists,
  // and its PlaylistTreeWidget::slotPlay.
  virtual bool hasPlaylistTree() const = 0;
  virtual void playlistTreeSlotPlay() = 0;
};
