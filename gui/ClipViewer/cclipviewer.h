// The clip viewer: the picture of the current clip, fed by its own media
// player bridge. The bridge counts each delivered frame into the viewer's
// wake-up block; the viewer's worker thread waits on the block, waits until
// every shown display has painted the previous frame (paint state below 3)
// and then has the GUI thread take the frame, show it and keep the player's
// colour setting in step with the frame's stamp.
#pragma once

#include "ClipViewer/markersetting.h"
#include "ClipViewer/viewlayout.h"
#include "Engine/paintwakeup.h"

#include <fendrel/DeliverBuffer.h>
#include <fendrel/Timecode.h>

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <boost/shared_ptr.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

class CalculateRGBThread;
class CClipDataNotifier;
class DisplayHistoGram;
class DisplayVecscope;
class DisplayWaveForm;
class CEngine;
class CLineWaveForm;
class CTimecodeBox;
class CViewerConfig;
class CViewRadar;
class CViewSlider;
class FullScreenWidget;
class MediaPlayer;
class Playlist;
class QComboBox;
class QSlider;
class QTimer;
class QToolButton;
struct ClipViewerProperty;

class CClipViewer : public QWidget {
  Q_OBJECT

 public:
  // The output sizes the viewer offers (texts of the output-size table);
  // the full-frame ones are the player's fixed output sizes, into which it
  // fits, de-squeezes and marks the picture itself.
  static const QStringList& outputSizeItems();
  // The playback qualities ("Speed" develops faster, "Quality" debayers
  // with high quality) and the flips (none, horizontal, vertical, both:
  // FLIP_TYPE 1 to 4 by index).
  static const QStringList& qualityItems();
  static const QStringList& flipItems();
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
  // The picture area the delivered frames go to: the one whose layout is
  // active (B in show modes 1 and 2, A in 0 and 3); the player delivers
  // one view.
  CViewRadar* viewRadar() const { return m_showMode == 1 || m_showMode == 2 ? m_viewB : m_viewA; }
  // The transport's parts: the timeline and its track, the position box and
  // the In, Out and Dur boxes, the play button.
  CViewSlider* viewSlider() const { return m_viewSlider; }
  QSlider* playSlider() const;
  CTimecodeBox* positionBox() const { return m_tcPosition; }
  CTimecodeBox* inBox() const { return m_tcIn; }
  CTimecodeBox* outBox() const { return m_tcOut; }
  CTimecodeBox* durationBox() const { return m_tcDur; }
  QToolButton* playButton() const { return m_btnPlay; }
  // The buttons that set the mark-in and the mark-out.
  QToolButton* markInButton() const { return m_btnMarkIn; }
  QToolButton* markOutButton() const { return m_btnMarkOut; }
  // The marks as frames of the timeline (the jump buttons cue them).
  int markInFrame() const { return m_inFrame; }
  int markOutFrame() const { return m_outFrame; }
  QWidget* topBar() const { return m_topBar; }
  QWidget* bottomBar() const { return m_bottomBar; }
  // The shown frame's position in the clip (0 without a clip).
  int playPosition() const;
  // The play speeds, slowest first: the frames of the clip each shown
  // frame moves on. Forward only and whole (the player shows frames at the
  // clip's rate and steps by the speed rounded, so a fraction below one
  // plays no slower). The viewer starts at 1, normal speed.
  static const std::array<float, 4>& playSpeeds();
  float playSpeed() const { return playSpeeds()[static_cast<std::size_t>(m_speedIndex)]; }

  // Read by the control-panel hub: show mode (0 Before, 1 After, 2 "S By
  // S", 3 "Split"), stopped flag, monitor-output flag.
  int showMode() const { return m_showMode; }
  bool isStopped() const { return m_stopped.load(); }
  bool isMonitorOutput() const { return m_monitorOutput; }
  // Whether the viewer is in full screen (recorded for the full-screen
  // container).
  void setFullScreen(bool fullScreen) { m_fullScreen = fullScreen; }
  bool isFullScreen() const { return m_fullScreen; }

  // Picture areas, their shared layout and the picture region.
  CViewRadar* pictureA() const { return m_viewA; }
  CViewRadar* pictureB() const { return m_viewB; }
  const ViewLayout& viewLayout() const { return m_layout; }
  FullScreenWidget* pictureRegion() const { return m_pictureRegion; }
  // The picture bar's controls.
  QComboBox* fitCombo() const { return m_cmbFit; }
  QComboBox* anamorphicCombo() const { return m_cmbAnamorphic; }
  // The chosen de-squeeze value in hundredths (100 = none).
  std::uint32_t anamorphicValue() const;
  // Output size, playback quality, flip and loop.
  QComboBox* outputSizeCombo() const { return m_cmbClipSelect; }
  QComboBox* qualityCombo() const { return m_cmbQuality; }
  QComboBox* flipCombo() const { return m_cmbFlip; }
  QToolButton* loopButton() const { return m_btnLoop; }
  QToolButton* radarButton() const { return m_btnRadar; }
  QToolButton* markerButton() const { return m_btnMarker; }
  QToolButton* configButton() const { return m_btnConfig; }
  QToolButton* modeButton(int mode) const;
  // The overlay values last read from the settings panel.
  const MarkerSetting& markerSetting() const { return m_markerSetting; }
  // The output-size text and whether it is one of the player's fixed sizes
  // (into which the player fits, de-squeezes and marks the picture).
  QString outputSizeText() const { return m_clipSelect; }
  bool isFixedOutput() const { return m_layout.fixedOutput; }
  QString qualityText() const { return m_qualitySelect; }
  // Stores the overlay settings panel and follows its two signals.
  void setViewerConfig(CViewerConfig* config);
  CViewerConfig* viewerConfig() const { return m_viewerConfig; }
  // The line waveforms (guide lines over the pictures, strips beside them).
  CLineWaveForm* lineWaveForm() const { return m_lineWaves.get(); }
  // The viewer's part of the dock's stored layout state.
  void applyProperty(const ClipViewerProperty& property);
  void collectProperty(ClipViewerProperty& property) const;

  // Scopes: the panels (or none) the scope calculation feeds; each panel
  // gets the viewer's hand-off. Every shown frame goes to the calculation.
  void setWaveformDisplay(DisplayWaveForm* panel);
  void setHistogramDisplay(DisplayHistoGram* panel);
  void setVecscopeDisplay(DisplayVecscope* panel);
  CalculateRGBThread* scopeThread() const { return m_scopes.get(); }
  // True when every shown display (picture areas, scope panels) has painted
  // the frame it was given: its paint state is below 3.
  bool displaysReady() const;

 signals:
  // The Config button (1): the dock content toggles the settings panel.
  void sigShowConfigWidget(int nShowCmd);
  // Shows or hides the settings panel beside the picture (full screen).
  void sigFullShowConfig(bool bShow, bool bChangeWidth);
  // A double click on the picture: the main window toggles full screen.
  void sigViewerDoubleClicked();
  // Asks for the clip step places from clip in the clip browser's list to be
  // made current; true when one was.
  bool sigStepClip(CClipDataNotifier* clip, int step);
  // The show mode changed (0 Before, 1 After, 2 "S By S", 3 "Split").
  void sigModeChanged(int showMode);

 public slots:
  // ---- The EDL storyboard's share: adding the shown clip, an item's
  // parameters applied again, and the playlist on the timeline ----
  // Adds the single clip the viewer shows to the current playlist after its
  // current item, with the viewer's flip, the clip's anamorphic value and
  // its current colour settings. Nothing while a playlist or one of its
  // items is shown, or without a clip.
  void slotAddPlayClipToEdl();
  // The parameters of item idxItem of playlist strPlId changed: applied
  // again when the player has that playlist, or that very item, loaded.
  void slotPLItemParamChange(QString strPlId, int idxItem);
  // ---- end of the EDL storyboard's share ----
  // Checks the mode's button and switches the show mode when it differs.
  void slotChangeMode(int mode);
  // Enables or disables the radar button (the picture areas' layout).
  void onSetRadarEnable(bool enable);
  // The settings panel or the marker button changed: the overlay values
  // are read again and the shown picture areas repainted.
  void slotAspectChanged();
  void slotMarkerChanged();
  void onCheckMarker(bool checked);
  // A left double click on a picture area.
  void slotViewerDoubleClicked();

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
  // The mark-in or mark-out at the play position (with a clip).
  void onMarkInBtnClicked();
  void onMarkOutBtnClicked();
  // The next lower or higher play speed of playSpeeds(), kept at its ends;
  // a playing clip takes it at once, a stopped one when it plays.
  void onPlaySpeedDownBtnClicked();
  void onPlaySpeedUpBtnClicked();
  // Cue to the mark-in of the previous or next item of the playlist on the
  // timeline (or of the loaded playlist item's neighbour), else of the
  // previous or next clip of the clip browser.
  void gotoPrevClipMarkIn();
  void gotoNextClipMarkIn();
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
  // A mark label of the timeline was dragged (show modes 0 and 1, with a
  // clip): the mark moves there, the other one to the clip's end (start)
  // when it would lie before (after) it.
  void onMarkInChangedFromProgress(int frame);
  void onMarkOutChangedFromProgress(int frame);
  // Scopes: recompute the current frame when a panel is shown, else idle;
  // clear the panels' views.
  void slotWakeCalculaterThread();
  void slotClearViewer();

 private slots:
  void slotPlayClipChanged(CClipDataNotifier* clip);
  void slotClearClip();
  void slotStateChanged(int runMode, int playState);
  // The shown clip's metadata came or changed: its times are shown again.
  void slotClipMetaUpdated();

 private:
  void buildBars();
  // The shown clip's in, out and duration in the boxes and the timeline.
  void showClipTimes();
  // A loaded playlist over the timeline: its whole length, a mark at each
  // item start and the second mark at the start of each item whose clip is
  // missing; the position's item selected on the storyboard.
  void showPlaylistTimes(const QSharedPointer<Playlist>& playlist);
  void followPlaylistPosition(int frame);
  // Cues the player to the frame (kept within the clip) and shows it as the
  // position.
  void cueTo(int frame);
  void setPosition(int frame);
  // The marks: the timeline's labels, the In and Out boxes and the frames
  // the jump buttons cue (cclipviewer_marks.cpp).
  void setMarks(int in, int out);
  // The marks onto what is shown: a single clip's stored in and out
  // offsets, a playlist item's marks; nothing over a whole playlist.
  void storeMarks();
  // One playlist item shown: its marks, when they lie in the clip, become
  // the viewer's.
  void readItemMarks();
  void gotoNeighbourMarkIn(int step);
  void step(int frames);
  void worker();
  void resetPaintStates();
  void showFrame(const boost::shared_ptr<corvel::IVideoDeliverBuffer>& frame);
  // The delivery's picture as an image over its pixels (null unless a good
  // frame of 32-bit pixels); valid while the delivery is held.
  static QImage deliveryImage(const boost::shared_ptr<corvel::IVideoDeliverBuffer>& frame);
  // The view a frame's version belongs to: 0 Before (default parameters),
  // 1 After (current parameters), -1 neither.
  static int versionView(std::uint32_t version);
  // The latest version of the parameters the shown view (modes 0 and 1)
  // is developed with.
  std::uint32_t shownViewVersion() const;
  // S By S and Split while paused: after a frame of the view arrived, has
  // the player develop the same frame for the other view unless that half
  // already holds it with its parameters' latest version.
  void completeOtherHalf(int view, std::int32_t frameNumber);
  // S By S and Split while playing (cclipviewer_compare.cpp): the viewer
  // steps the player itself, frame by frame at the clip's rate, and has
  // each frame developed for both views; a frame reaches the picture areas
  // only together with its other half, so both halves always show one
  // frame.
  void startComparePlay(int fromFrame);
  // Stops stepping; a frame asked for and not yet shown is still shown in
  // both halves when it comes (settling). Dropping forgets it as well.
  void stopComparePlay();
  void dropComparePlay();
  void showComparedHalf(const boost::shared_ptr<corvel::IVideoDeliverBuffer>& frame, int view);
  void presentCompared(const boost::shared_ptr<corvel::IVideoDeliverBuffer>& frame, int view, bool pair);
  void advanceComparePlay();
  void cueComparedFrame(int frame);
  // Whether the view's area holds the frame developed with the latest
  // version of its parameters.
  bool holdsLatestHalf(int view, std::int32_t frameNumber) const;
  // The picture region, the two picture areas and the bar above them.
  void buildPicture(QWidget* topBar);
  void applyShowMode(int mode);
  CViewRadar* activeView() const;
  void readMarkerSetting();
  // Stores the output size: the settings panel's scaling choice, the
  // anamorphic items, the overlay values, the player and the layout follow.
  void setOutputSizeText(const QString& text);
  void setQualityText(const QString& text);
  // The anamorphic items of a fixed or free size with the index selected
  // (an index outside the items keeps the factor's nearest item).
  void fillAnamorphicItems(bool fixed, int index);
  // Sends the display settings (size, anamorphic ratio, quality, markers)
  // to the player when they differ from the last sent; the picture areas
  // give up their deliveries first.
  void applyDisplaySetting();
  // The picture layout again after a size or anamorphic change.
  void relayout();
  // The opened clip's frame size (unknown sizes count as 0).
  void setClipFrameSize(int width, int height);

  CEngine* m_engine = nullptr;
  MediaPlayer* m_player = nullptr;
  CViewRadar* m_viewA = nullptr;
  // The picture: region, second area, shared layout, bar controls and the
  // values the viewer keeps for its stored layout state.
  ViewLayout m_layout;
  CViewRadar* m_viewB = nullptr;
  FullScreenWidget* m_pictureRegion = nullptr;
  QWidget* m_pictureSpacer = nullptr;
  CViewerConfig* m_viewerConfig = nullptr;
  QComboBox* m_cmbFit = nullptr;
  QComboBox* m_cmbAnamorphic = nullptr;
  QToolButton* m_btnRadar = nullptr;
  QToolButton* m_btnMarker = nullptr;
  QToolButton* m_btnConfig = nullptr;
  QToolButton* m_btnMode[4] = {};
  QComboBox* m_cmbClipSelect = nullptr;
  QComboBox* m_cmbQuality = nullptr;
  QComboBox* m_cmbFlip = nullptr;
  QToolButton* m_btnLoop = nullptr;
  // The display settings last sent to the player (none before the first).
  struct DisplayRequest {
    std::int32_t width = 0, height = 0, reduction = 0, anamorphic = 100, quality = 0;
    std::int32_t markerTarget = 0, markerAspect = 0, intensity = 0, thickness = 0, mask = 0;
    bool operator==(const DisplayRequest&) const = default;
  };
  std::optional<DisplayRequest> m_sentDisplay;
  MarkerSetting m_markerSetting;
  QString m_clipSelect = QStringLiteral(" 2K 2048*1080");
  QString m_qualitySelect = QStringLiteral("Speed");
  std::unique_ptr<CLineWaveForm> m_lineWaves;
  QWidget* m_topBar = nullptr;
  QWidget* m_bottomBar = nullptr;
  CViewSlider* m_viewSlider = nullptr;
  CTimecodeBox* m_tcPosition = nullptr;
  CTimecodeBox* m_tcIn = nullptr;
  CTimecodeBox* m_tcOut = nullptr;
  CTimecodeBox* m_tcDur = nullptr;
  QToolButton* m_btnPlay = nullptr;
  QToolButton* m_btnMarkIn = nullptr;
  QToolButton* m_btnMarkOut = nullptr;
  // A clip (or item) asked for by gotoPrevClipMarkIn or gotoNextClipMarkIn
  // is cued to its mark-in when it opens.
  bool m_cueMarkInOnOpen = false;
  // The shown clip: its first timecode, frame count, in and out frames.
  CClipDataNotifier* m_clip = nullptr;
  QMetaObject::Connection m_clipMetaConnection;
  std::uint32_t m_startFrame = 0;
  corvel::FRAMEMODE m_frameMode = corvel::FRAMEMODE_24;
  int m_duration = 0;
  int m_inFrame = 0;
  int m_outFrame = 0;
  // The playlist on the timeline (player mode 2): its item start frames,
  // and the item the position was last in.
  QWeakPointer<Playlist> m_timelinePlaylist;
  QList<int> m_itemStarts;
  int m_positionItem = -1;
  int m_showMode = 0;
  // Index of the chosen play speed in playSpeeds().
  int m_speedIndex = 0;
  std::atomic<bool> m_stopped{true};
  // Playing in S By S or Split: the frame asked for, the half of it that
  // came first (held until its other half comes), the last frame shown in
  // both halves, and the frame clock.
  bool m_comparePlay = false;
  bool m_compareSettling = false;
  int m_compareTarget = -1;
  int m_compareShown = -1;
  bool m_compareDue = false;
  int m_compareMisses = 0;
  boost::shared_ptr<corvel::IVideoDeliverBuffer> m_compareHalf;
  QTimer* m_compareClock = nullptr;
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
