// The clip viewer: the picture of the current clip, fed by its own media
// player bridge. The bridge counts each delivered frame into the viewer's
// wake-up block; the viewer's worker thread waits on the block, waits until
// every shown display has painted the previous frame (paint state below 3)
// and then has the GUI thread take the frame, show it and keep the player's
// colour setting in step with the frame's stamp.
#pragma once

#include "Engine/paintwakeup.h"

#include <fendrel/DeliverBuffer.h>
#include <fendrel/Timecode.h>

#include <QWidget>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class CalculateRGBThread;
class CClipDataNotifier;
class DisplayHistoGram;
class DisplayVecscope;
class DisplayWaveForm;
class CEngine;
class CTimecodeBox;
class CViewRadar;
class MediaPlayer;
class QSlider;
class QToolButton;

class CClipViewer : public QWidget {
  Q_OBJECT

 public:
  // The player's display size (the default output size " 2K 2048*1080").
  static constexpr int kDisplayWidth = 2048;
  static constexpr int kDisplayHeight = 1080;
  // Feature bits a single-mode development stage adds to a frame's colour
  // stamp; the stamp without them is the version the bridge sent.
  static constexpr std::uint32_t kStampFeatureBits = 0x08000000U | 0x04000000U;
  // Without frames for this long the displays' paint states return to 0.
  static constexpr int kPaintResetMs = 1000;

  explicit CClipViewer(QWidget* parent = nullptr);
  ~CClipViewer() override;

  // Creates the viewer's media player with the engine (once; a second call
  // or a null engine changes nothing). False when no player could be made.
  bool setEngine(CEngine* engine);
  MediaPlayer* mediaPlayer() const { return m_player; }
  CViewRadar* viewRadar() const { return m_viewA; }
  // The transport's parts: the timeline (a plain slider for now), the
  // position box and the In, Out and Dur boxes, the play button.
  QSlider* playSlider() const { return m_playSlider; }
  CTimecodeBox* positionBox() const { return m_tcPosition; }
  CTimecodeBox* inBox() const { return m_tcIn; }
  CTimecodeBox* outBox() const { return m_tcOut; }
  CTimecodeBox* durationBox() const { return m_tcDur; }
  QToolButton* playButton() const { return m_btnPlay; }
  QWidget* topBar() const { return m_topBar; }
  QWidget* bottomBar() const { return m_bottomBar; }
  // The shown frame's position in the clip (0 without a clip).
  int playPosition() const;

  // Read by the control-panel hub: show mode (0 Before, 1 After, 2 "S By
  // S", 3 "Split"), stopped flag, monitor-output flag.
  int showMode() const { return m_showMode; }
  bool isStopped() const { return m_stopped.load(); }
  bool isMonitorOutput() const { return m_monitorOutput; }
  // Whether the viewer is in full screen (recorded for the full-screen
  // container).
  void setFullScreen(bool fullScreen) { m_fullScreen = fullScreen; }
  bool isFullScreen() const { return m_fullScreen; }

  // Scopes: the panels (or none) the scope calculation feeds; each panel
  // gets the viewer's hand-off. Every shown frame goes to the calculation.
  void setWaveformDisplay(DisplayWaveForm* panel);
  void setHistogramDisplay(DisplayHistoGram* panel);
  void setVecscopeDisplay(DisplayVecscope* panel);
  CalculateRGBThread* scopeThread() const { return m_scopes.get(); }

 public slots:
  // Transport: play from the position or stop; a frame (a second with
  // shift) back or forward; to the start or the end; to the clip's in or
  // out frame.
  void onPlayBtnClicked();
  void onStepBackwardBtnClicked(bool shift = false);
  void onStepForwardBtnClicked(bool shift = false);
  void onSkipBackwardBtnClicked();
  void onSkipForwardBtnClicked();
  void onJumpToMarkInBtnClicked();
  void onJumpToMarkOutBtnClicked();
  // The timeline moved: cues that frame when it differs from the position.
  void onPlayValueChange(int frame);
  // Sets the stopped flag; in show modes 0 and 1 moves the position by the
  // frames, kept within the clip, and cues there.
  void jogPlayPosition(int frames);
  // Show or hide the bar above or below the picture; nothing when the
  // visibility already equals show.
  void setTopBarVisible(bool show, bool unused = false);
  void setBottomBarVisible(bool show, bool unused = false);
  // The dock content was shown or hidden: the picture is refreshed.
  void setPanelVisible(bool visible);
  // GUI thread: takes the waiting frame from the bridge and shows it.
  void exec_slotVideoBufferReady();
  // Scopes: recompute the current frame when a panel is shown, else idle;
  // clear the panels' views.
  void slotWakeCalculaterThread();
  void slotClearViewer();

 private slots:
  void slotPlayClipChanged(CClipDataNotifier* clip);
  void slotClearClip();
  void slotStateChanged(int runMode, int playState);

 private:
  void buildBars();
  // Cues the player to the frame (kept within the clip) and shows it as the
  // position.
  void cueTo(int frame);
  void setPosition(int frame);
  void step(int frames);
  void worker();
  // True when every shown display's paint state is below 3.
  bool displaysReady() const;
  void resetPaintStates();
  void showFrame(const boost::shared_ptr<corvel::IVideoDeliverBuffer>& frame);

  CEngine* m_engine = nullptr;
  MediaPlayer* m_player = nullptr;
  CViewRadar* m_viewA = nullptr;
  QWidget* m_topBar = nullptr;
  QWidget* m_bottomBar = nullptr;
  QSlider* m_playSlider = nullptr;
  CTimecodeBox* m_tcPosition = nullptr;
  CTimecodeBox* m_tcIn = nullptr;
  CTimecodeBox* m_tcOut = nullptr;
  CTimecodeBox* m_tcDur = nullptr;
  QToolButton* m_btnPlay = nullptr;
  // The shown clip: its first timecode, frame count, in and out frames.
  CClipDataNotifier* m_clip = nullptr;
  std::uint32_t m_startFrame = 0;
  corvel::FRAMEMODE m_frameMode = corvel::FRAMEMODE_24;
  int m_duration = 0;
  int m_inFrame = 0;
  int m_outFrame = 0;
  int m_showMode = 0;
  std::atomic<bool> m_stopped{true};
  bool m_monitorOutput = false;
  bool m_fullScreen = false;

  PaintWakeup m_wakeup;
  std::unique_ptr<CalculateRGBThread> m_scopes;
  // Guarded by m_wakeup.mutex.
  bool m_quit = false;
  bool m_takeQueued = false;
  bool m_tookFrame = false;
  std::thread m_worker;
};
