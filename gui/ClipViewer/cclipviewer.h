// The clip viewer: the picture of the current clip, fed by its own media
// player bridge. The bridge counts each delivered frame into the viewer's
// wake-up block; the viewer's worker thread waits on the block, waits until
// every shown display has painted the previous frame (paint state below 3)
// and then has the GUI thread take the frame, show it and keep the player's
// colour setting in step with the frame's stamp.
#pragma once

#include "Engine/paintwakeup.h"

#include <fendrel/DeliverBuffer.h>

#include <QWidget>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <thread>

class CEngine;
class CViewRadar;
class MediaPlayer;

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

  // Read by the control-panel hub: show mode (0 Before, 1 After, 2 "S By
  // S", 3 "Split"), stopped flag, monitor-output flag.
  int showMode() const { return m_showMode; }
  bool isStopped() const { return m_stopped.load(); }
  bool isMonitorOutput() const { return m_monitorOutput; }
  // Whether the viewer is in full screen (recorded for the full-screen
  // container).
  void setFullScreen(bool fullScreen) { m_fullScreen = fullScreen; }
  bool isFullScreen() const { return m_fullScreen; }

 public slots:
  // The dock content was shown or hidden: the picture is refreshed.
  void setPanelVisible(bool visible);
  // GUI thread: takes the waiting frame from the bridge and shows it.
  void exec_slotVideoBufferReady();

 private:
  void worker();
  // True when every shown display's paint state is below 3.
  bool displaysReady() const;
  void resetPaintStates();
  void showFrame(const boost::shared_ptr<corvel::IVideoDeliverBuffer>& frame);

  CEngine* m_engine = nullptr;
  MediaPlayer* m_player = nullptr;
  CViewRadar* m_viewA = nullptr;
  int m_showMode = 0;
  std::atomic<bool> m_stopped{true};
  bool m_monitorOutput = false;
  bool m_fullScreen = false;

  PaintWakeup m_wakeup;
  // Guarded by m_wakeup.mutex.
  bool m_quit = false;
  bool m_takeQueued = false;
  bool m_tookFrame = false;
  std::thread m_worker;
};
