#include "ClipViewer/cclipviewer.h"

#include "ClipViewer/calculatergbthread.h"
#include "ClipViewer/chistogram.h"
#include "ClipViewer/clinewaveform.h"
#include "WindowPropertyConfig/clipviewerproperty.h"
#include "ClipViewer/cvecscope.h"
#include "ClipViewer/cviewerconfig.h"
#include "ClipViewer/cviewradar.h"
#include "ClipViewer/cviewslider.h"
#include "ClipViewer/cwaveform.h"
#include "ClipViewer/fullscreenwidget.h"
#include "CommonUi/ctimecodebox.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"
#include "Engine/Grading/cparameterCalc.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <limits>
#include <utility>

namespace {

constexpr auto kWorkerPoll = std::chrono::milliseconds(20);

}  // namespace

CClipViewer::CClipViewer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ClipViewer"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_topBar = new QWidget(this);
  m_topBar->setObjectName(QStringLiteral("topBar"));
  layout->addWidget(m_topBar);
  buildPicture(m_topBar);
  layout->addWidget(m_pictureRegion, 1);
  buildBars();
  layout->addWidget(m_bottomBar);
  m_scopes = std::make_unique<CalculateRGBThread>();
  m_worker = std::thread([this] { worker(); });
}

CClipViewer::~CClipViewer() {
  {
    std::lock_guard<std::mutex> lock(m_wakeup.mutex);
    m_quit = true;
  }
  m_wakeup.condition.notify_all();
  if (m_worker.joinable()) m_worker.join();
  // The shown delivery goes back before its player, and the player before
  // the wake-up block it signals: releasing it stops the delivery and frees
  // a frame still waiting for the viewer.
  m_compareHalf.reset();
  m_viewA->detachFrame();
  m_viewB->detachFrame();
  if (m_engine != nullptr && m_player != nullptr) m_engine->releaseMediaPlayer(m_player);
  m_player = nullptr;
}

bool CClipViewer::setEngine(CEngine* engine) {
  if (engine == nullptr || m_player != nullptr) return m_player != nullptr;
  QObject* object = nullptr;
  if (!engine->createMediaPlayer(&object)) return false;
  m_engine = engine;
  m_player = qobject_cast<MediaPlayer*>(object);
  m_player->setPaintWakeup(&m_wakeup);
  m_player->setShowMode(m_showMode);
  m_player->setElZone(false);
  m_player->setPlaylistItem(-1);
  // The player starts with the viewer's display settings, flip and loop.
  m_sentDisplay.reset();
  applyDisplaySetting();
  if (m_cmbFlip->currentIndex() >= 0) m_player->setFlip(m_cmbFlip->currentIndex() + 1);
  m_player->setLoopMode(m_btnLoop->isChecked() ? 1 : 0);
  connect(m_player, &MediaPlayer::sigPlayClipChanged, this, &CClipViewer::slotPlayClipChanged);
  connect(m_player, &MediaPlayer::sigClearClip, this, &CClipViewer::slotClearClip);
  connect(m_player, &MediaPlayer::sigStateChanged, this, &CClipViewer::slotStateChanged);
  // The storyboard cues a playlist's item through the timeline's slot.
  if (PlaylistManager* playlists = engine->playlistManager(); playlists != nullptr)
    connect(playlists, &PlaylistManager::sigCueup, this, &CClipViewer::onPlayValueChange);
  return true;
}

void CClipViewer::buildBars() {
  m_bottomBar = new QWidget(this);
  m_bottomBar->setObjectName(QStringLiteral("bottomBar"));
  auto* rows = new QVBoxLayout(m_bottomBar);
  rows->setContentsMargins(4, 2, 4, 2);
  // The timeline starts over (0, 1) with the marks at its ends.
  m_viewSlider = new CViewSlider(m_bottomBar);
  m_viewSlider->setRange(0, 1);
  m_viewSlider->setMarkOut(1);
  m_viewSlider->setMarkIn(0);
  connect(m_viewSlider, &CViewSlider::onPlayValueChange, this, &CClipViewer::onPlayValueChange);
  connect(m_viewSlider, &CViewSlider::onMarkInDraged, this, &CClipViewer::onMarkInChangedFromProgress);
  connect(m_viewSlider, &CViewSlider::onMarkOutDraged, this, &CClipViewer::onMarkOutChangedFromProgress);
  auto button = [this](const char* name, const QString& text) {
    auto* b = new QToolButton(m_bottomBar);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    return b;
  };
  // Mark In and Mark Out at the ends of the timeline, where they take no
  // width from the transport row.
  m_btnMarkIn = button("btnMarkIn", QStringLiteral("I"));
  m_btnMarkIn->setToolTip(QStringLiteral("Mark In"));
  m_btnMarkOut = button("btnMarkOut", QStringLiteral("O"));
  m_btnMarkOut->setToolTip(QStringLiteral("Mark Out"));
  connect(m_btnMarkIn, &QToolButton::clicked, this, &CClipViewer::onMarkInBtnClicked);
  connect(m_btnMarkOut, &QToolButton::clicked, this, &CClipViewer::onMarkOutBtnClicked);
  auto* track = new QHBoxLayout();
  track->addWidget(m_btnMarkIn);
  track->addWidget(m_viewSlider, 1);
  track->addWidget(m_btnMarkOut);
  rows->addLayout(track);
  auto* controls = new QHBoxLayout();
  rows->addLayout(controls);
  auto box = [this](int caption, const char* name) {
    auto* tc = new CTimecodeBox(m_bottomBar);
    tc->setObjectName(QLatin1String(name));
    tc->setCaption(caption);
    tc->editable = false;
    tc->clear();
    return tc;
  };
  // Shift held on a step moves a second.
  auto shiftHeld = [] { return QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier); };
  m_tcPosition = box(4, "tcPosition");
  controls->addWidget(m_tcPosition);
  controls->addStretch(1);
  QToolButton* markIn = button("btnJumpToMarkIn", QStringLiteral("{"));
  QToolButton* skipBack = button("btnSkipBackward", QStringLiteral("|<"));
  QToolButton* stepBack = button("btnStepBackward", QStringLiteral("<|"));
  m_btnPlay = button("btnPlay", QStringLiteral(">"));
  m_btnPlay->setCheckable(true);
  // Checked while playing, when a click pauses.
  connect(m_btnPlay, &QToolButton::toggled, this,
          [this](bool playing) { m_btnPlay->setText(playing ? QStringLiteral("||") : QStringLiteral(">")); });
  QToolButton* stepForward = button("btnStepForward", QStringLiteral("|>"));
  QToolButton* skipForward = button("btnSkipForward", QStringLiteral(">|"));
  QToolButton* markOut = button("btnJumpToMarkOut", QStringLiteral("}"));
  for (QToolButton* b : {markIn, skipBack, stepBack, m_btnPlay, stepForward, skipForward, markOut}) {
    controls->addWidget(b);
  }
  connect(markIn, &QToolButton::clicked, this, &CClipViewer::onJumpToMarkInBtnClicked);
  connect(skipBack, &QToolButton::clicked, this, &CClipViewer::onSkipBackwardBtnClicked);
  connect(stepBack, &QToolButton::clicked, this, [this, shiftHeld] { onStepBackwardBtnClicked(shiftHeld()); });
  connect(m_btnPlay, &QToolButton::clicked, this, &CClipViewer::onPlayBtnClicked);
  connect(stepForward, &QToolButton::clicked, this, [this, shiftHeld] { onStepForwardBtnClicked(shiftHeld()); });
  connect(skipForward, &QToolButton::clicked, this, &CClipViewer::onSkipForwardBtnClicked);
  connect(markOut, &QToolButton::clicked, this, &CClipViewer::onJumpToMarkOutBtnClicked);
  controls->addStretch(1);
  m_tcIn = box(0, "tcIn");
  m_tcOut = box(1, "tcOut");
  m_tcDur = box(2, "tcDur");
  controls->addWidget(m_tcIn);
  controls->addWidget(m_tcOut);
  controls->addWidget(m_tcDur);
}

void CClipViewer::slotPlayClipChanged(CClipDataNotifier* clip) {
  if (clip == nullptr) {
    slotClearClip();
    return;
  }
  dropComparePlay();
  m_clip = clip;
  // A clip selected before its metadata has come shows its times when it
  // comes.
  QObject::disconnect(m_clipMetaConnection);
  m_clipMetaConnection =
      connect(clip, &CClipDataNotifier::sigNotifyClipMetaUpdate, this, &CClipViewer::slotClipMetaUpdated);
  m_timelinePlaylist.clear();
  m_itemStarts.clear();
  m_positionItem = -1;
  const QSharedPointer<Playlist> playlist =
      m_player != nullptr && m_player->mode() == 2 ? m_player->playlist().toStrongRef() : QSharedPointer<Playlist>();
  if (playlist) {
    m_cueMarkInOnOpen = false;
    showPlaylistTimes(playlist);
    setPosition(std::clamp(playlist->framesBefore(playlist->currentIndex), 0, std::max(0, m_duration - 1)));
    return;
  }
  showClipTimes();
  // The player readies the clip at its current frame: a clip asked for by
  // the previous/next keys at its mark-in.
  if (std::exchange(m_cueMarkInOnOpen, false)) clip->setCurrentFrame(static_cast<std::uint32_t>(m_inFrame));
  const std::uint32_t readyAt = clip->currentFrame();
  setPosition(readyAt < static_cast<std::uint32_t>(std::max(0, m_duration)) ? static_cast<int>(readyAt) : 0);
}

void CClipViewer::slotClipMetaUpdated() {
  if (m_clip == nullptr) return;
  const int at = playPosition();
  if (const QSharedPointer<Playlist> playlist = m_timelinePlaylist.toStrongRef()) {
    showPlaylistTimes(playlist);
  } else {
    showClipTimes();
  }
  setPosition(std::clamp(at, 0, std::max(0, m_duration - 1)));
}

void CClipViewer::showClipTimes() {
  const METADATE& meta = m_clip->metadata(0);
  setClipFrameSize(meta.width, meta.height);
  m_startFrame = meta.startTimecode.GetFrame();
  m_frameMode = meta.startTimecode.GetFrameMode();
  m_duration = static_cast<int>(std::min<std::uint32_t>(meta.durationTimecode.GetFrame(),
                                                        static_cast<std::uint32_t>(std::numeric_limits<int>::max())));
  const int last = std::max(0, m_duration - 1);
  m_inFrame = std::clamp(static_cast<int>(std::min<std::uint32_t>(meta.inOffset, static_cast<std::uint32_t>(last))), 0,
                         last);
  m_outFrame = meta.outOffset >= m_inFrame && meta.outOffset <= last ? meta.outOffset : last;
  readItemMarks();
  m_tcIn->setTimecode(corvel::CTimecode(m_startFrame + static_cast<std::uint32_t>(m_inFrame), m_frameMode));
  m_tcOut->setTimecode(corvel::CTimecode(m_startFrame + static_cast<std::uint32_t>(m_outFrame), m_frameMode));
  // The length between the marks, both counted (the clip's length unmarked).
  const int marked = m_duration > 0 ? m_outFrame - m_inFrame + 1 : 0;
  m_tcDur->setTimecode(corvel::CTimecode(static_cast<std::uint32_t>(marked), m_frameMode));
  // The timeline over the clip's frames with its marks; no chunks, EDL
  // handles or poster-frame point are known to the viewer yet.
  const QSignalBlocker block(m_viewSlider);
  m_viewSlider->setRange(0, last);
  m_viewSlider->setMarkOut(m_outFrame);
  m_viewSlider->setMarkIn(m_inFrame);
  m_viewSlider->clearChunks();
  m_viewSlider->setPlaylistMode(false);
  m_viewSlider->setEdlHandles(0, 0, 0);
  m_viewSlider->setPosterFrame(0, false);
}

void CClipViewer::slotClearClip() {
  dropComparePlay();
  QObject::disconnect(m_clipMetaConnection);
  m_clip = nullptr;
  m_cueMarkInOnOpen = false;
  m_timelinePlaylist.clear();
  m_itemStarts.clear();
  m_positionItem = -1;
  m_duration = 0;
  m_stopped = true;
  m_btnPlay->setChecked(false);
  for (CTimecodeBox* box : {m_tcPosition, m_tcIn, m_tcOut, m_tcDur}) box->clear();
  {
    const QSignalBlocker block(m_viewSlider);
    m_viewSlider->setRange(0, 0);
    m_viewSlider->setMarkOut(0);
    m_viewSlider->setMarkIn(0);
    m_viewSlider->clearChunks();
  }
  m_viewA->resetView();
  m_viewB->resetView();
  m_lineWaves->refresh(viewRadar());
  slotClearViewer();
}

void CClipViewer::slotStateChanged(int, int playState) {
  // The viewer steps the player itself while S By S or Split plays.
  if (m_comparePlay) return;
  const bool playing = playState == corvel::PLAY_STATE_PLAYING;
  const bool wasPlaying = !m_stopped.load();
  m_stopped = !playing;
  m_btnPlay->setChecked(playing);
  // Stopped in S By S or Split: the graded frame the play ended on gets
  // its ungraded half.
  if (wasPlaying && !playing && (m_showMode == 2 || m_showMode == 3)) {
    if (const auto last = m_viewB->heldBuffer(); last && versionView(last->GetColorStamp() & ~kStampFeatureBits) == 1)
      completeOtherHalf(1, last->GetFrameNumber());
  }
}

QSlider* CClipViewer::playSlider() const { return m_viewSlider->sliderView(); }

int CClipViewer::playPosition() const { return m_clip != nullptr ? m_viewSlider->value() : 0; }

void CClipViewer::setPosition(int frame) {
  // The track stays where the user holds it.
  if (!m_viewSlider->isSliderPressed()) {
    const QSignalBlocker block(m_viewSlider);
    m_viewSlider->setValue(frame);
  }
  m_tcPosition->setTimecode(corvel::CTimecode(m_startFrame + static_cast<std::uint32_t>(std::max(0, frame)), m_frameMode));
  if (!m_itemStarts.isEmpty()) followPlaylistPosition(frame);
}

void CClipViewer::cueTo(int frame) {
  if (m_clip == nullptr || m_player == nullptr || m_duration <= 0) return;
  const int target = std::clamp(frame, 0, m_duration - 1);
  if (m_comparePlay) {
    m_compareTarget = target;
  } else if (m_compareSettling) {
    // The user's own cue after Stop: the frame play stopped on is no longer
    // waited for (the player may never deliver it now).
    m_compareSettling = false;
    m_compareHalf.reset();
    if (m_compareClock != nullptr) m_compareClock->stop();
  }
  m_player->cueup(static_cast<std::uint32_t>(target));
  setPosition(target);
}

void CClipViewer::step(int frames) { cueTo(playPosition() + frames); }

void CClipViewer::onPlayBtnClicked() {
  if (m_clip == nullptr || m_player == nullptr) {
    m_btnPlay->setChecked(false);
    return;
  }
  if (m_stopped.load()) {
    if (m_showMode == 2 || m_showMode == 3) {
      startComparePlay(playPosition());
    } else {
      m_player->setSpeed(playSpeed());
      m_player->play(playPosition());
    }
  } else if (m_comparePlay) {
    stopComparePlay();
  } else {
    m_player->stop();
  }
  // The player's state decides the button.
  m_btnPlay->setChecked(!m_stopped.load());
}

void CClipViewer::onStepBackwardBtnClicked(bool shift) {
  step(shift ? -corvel::CTimecode(0, m_frameMode).GetFps() : -1);
}

void CClipViewer::onStepForwardBtnClicked(bool shift) { step(shift ? corvel::CTimecode(0, m_frameMode).GetFps() : 1); }

void CClipViewer::onSkipBackwardBtnClicked() { cueTo(0); }

void CClipViewer::onSkipForwardBtnClicked() { cueTo(m_duration - 1); }

void CClipViewer::onJumpToMarkInBtnClicked() { cueTo(m_inFrame); }

void CClipViewer::onJumpToMarkOutBtnClicked() { cueTo(m_outFrame); }

void CClipViewer::onPlayValueChange(int frame) {
  if (m_clip == nullptr) return;
  if (static_cast<std::uint32_t>(frame) + m_startFrame != m_tcPosition->frame()) cueTo(frame);
}

void CClipViewer::jogPlayPosition(int frames) {
  m_stopped = true;
  if (m_showMode != 0 && m_showMode != 1) return;
  cueTo(playPosition() + frames);
}

void CClipViewer::setTopBarVisible(bool show, bool) {
  if (m_topBar->isVisibleTo(this) != show) m_topBar->setVisible(show);
}

void CClipViewer::setBottomBarVisible(bool show, bool) {
  if (m_bottomBar->isVisibleTo(this) != show) m_bottomBar->setVisible(show);
}

void CClipViewer::setPanelVisible(bool visible) {
  if (!visible) return;
  for (CViewRadar* view : {m_viewA, m_viewB}) {
    if (view->isShownView()) view->refresh(false);
  }
  m_lineWaves->refresh(viewRadar());
}

bool CClipViewer::displaysReady() const {
  // A hidden picture area counts as 1; so does a hidden scope panel.
  for (const CViewRadar* view : {m_viewA, m_viewB}) {
    if (view->isShownView() && view->paintState() >= 3) return false;
  }
  return m_scopes->displaysReady();
}

void CClipViewer::resetPaintStates() {
  m_viewA->setPaintState(0);
  m_viewB->setPaintState(0);
  m_scopes->resetPaintStates();
}

void CClipViewer::setWaveformDisplay(DisplayWaveForm* panel) {
  if (panel != nullptr) panel->setViewer(&m_wakeup);
  m_scopes->setWaveformDisplay(panel);
}

void CClipViewer::setHistogramDisplay(DisplayHistoGram* panel) {
  if (panel != nullptr) panel->setViewer(&m_wakeup);
  m_scopes->setHistogramDisplay(panel);
}

void CClipViewer::setVecscopeDisplay(DisplayVecscope* panel) {
  if (panel != nullptr) panel->setViewer(&m_wakeup);
  m_scopes->setVecscopeDisplay(panel);
}

void CClipViewer::slotWakeCalculaterThread() { m_scopes->wake(viewRadar()->frameImage(), m_showMode == 1 ? 1 : 0); }

void CClipViewer::slotClearViewer() { m_scopes->clearViews(); }

void CClipViewer::worker() {
  using Clock = std::chrono::steady_clock;
  const auto resetAfter = std::chrono::milliseconds(kPaintResetMs);
  Clock::time_point lastFrame = Clock::now();
  bool reset = true;
  std::unique_lock<std::mutex> lock(m_wakeup.mutex);
  // A display's mutex goes before the block's: the states are reset with
  // the block unlocked.
  auto resetIfIdle = [&] {
    if (reset || Clock::now() - lastFrame <= resetAfter) return;
    reset = true;
    lock.unlock();
    resetPaintStates();
    lock.lock();
  };
  while (!m_quit) {
    if (!m_wakeup.condition.wait_for(lock, kWorkerPoll, [this] { return m_quit || m_wakeup.pending > 0; })) {
      resetIfIdle();
      continue;
    }
    if (m_quit) break;
    m_wakeup.pending = 0;
    // Every shown display paints the previous frame first (its paint signals
    // the block). The states are read with the block unlocked: a display's
    // lock always comes first.
    auto ready = [&] {
      lock.unlock();
      const bool painted = displaysReady();
      lock.lock();
      return painted;
    };
    while (!m_quit && !ready()) {
      m_wakeup.condition.wait_for(lock, kWorkerPoll, [this] { return m_quit || m_wakeup.pending > 0; });
      m_wakeup.pending = 0;
      resetIfIdle();
    }
    if (m_quit) break;
    m_takeQueued = true;
    m_tookFrame = false;
    // By name: the queued call is made and read inside Qt.
    QMetaObject::invokeMethod(this, "exec_slotVideoBufferReady", Qt::QueuedConnection);
    m_wakeup.condition.wait(lock, [this] { return m_quit || !m_takeQueued; });
    if (m_tookFrame) {
      lastFrame = Clock::now();
      reset = false;
    }
  }
}

void CClipViewer::exec_slotVideoBufferReady() {
  boost::shared_ptr<corvel::IVideoDeliverBuffer> frame;
  if (m_player != nullptr) frame = m_player->takeVideoBuffer();
  if (frame) showFrame(frame);
  {
    std::lock_guard<std::mutex> lock(m_wakeup.mutex);
    m_takeQueued = false;
    m_tookFrame = static_cast<bool>(frame);
  }
  m_wakeup.condition.notify_all();
}

QImage CClipViewer::deliveryImage(const boost::shared_ptr<corvel::IVideoDeliverBuffer>& frame) {
  if (!frame) return {};
  const std::uint32_t width = frame->GetWidth();
  const std::uint32_t height = frame->GetHeight();
  // Only good frames of 32-bit pixels are drawn (a monitor-output frame
  // carries another layout).
  if (frame->GetStatus() != 0 || frame->GetPicture() == nullptr || width == 0 || height == 0) return {};
  if (width > static_cast<std::uint32_t>(std::numeric_limits<int>::max() / 4) ||
      height > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
    return {};
  }
  if (static_cast<std::uint64_t>(width) * height * 4U != frame->GetPictureSize()) return {};
  return QImage(frame->GetPicture(), static_cast<int>(width), static_cast<int>(height),
                static_cast<qsizetype>(width) * 4, QImage::Format_RGB32);
}

void CClipViewer::showFrame(const boost::shared_ptr<corvel::IVideoDeliverBuffer>& frame) {
  // Drawn straight from the delivery, which the picture area holds as long
  // as it shows the frame.
  const QImage image = deliveryImage(frame);
  if (image.isNull()) return;
  // A frame belongs to the view whose parameters developed it: the default
  // parameters' versions to Before (A), the current parameters' to After
  // (B). A version of neither space goes to the area deliveries fill.
  const std::uint32_t version = frame->GetColorStamp() & ~kStampFeatureBits;
  const int view = versionView(version);
  CViewRadar* target = view == 1 ? m_viewB : view == 0 ? m_viewA : viewRadar();
  CViewRadar* other = target == m_viewA ? m_viewB : m_viewA;
  const bool single = m_showMode == 0 || m_showMode == 1;
  if (single && view >= 0 && target != viewRadar()) {
    // A frame of the hidden view, developed before the mode's parameters
    // went out: not shown. Only the shown view's parameters matter now.
    if (m_player != nullptr) m_player->applyColorSetting(shownViewVersion(), false);
    return;
  }
  if ((m_comparePlay || m_compareSettling) && !single && view >= 0) {
    showComparedHalf(frame, view);
    return;
  }
  target->setFrame(&image, frame, target == m_viewA);
  // Modes 0 and 1 release the hidden area's delivery and paint the shown
  // one at once; modes 2 and 3 show both views.
  if (single) {
    other->releaseHeldBuffer();
    target->refresh(true);
  } else {
    // While playing, the half the frames do not go to keeps a copy of its
    // picture and gives the delivery back: the player frees a playlist
    // item's buffers only once all are back, and needs them at the item
    // after next.
    if (!m_stopped.load()) other->detachFrame();
    if (other->frameImage().size() == image.size()) target->updateAllViews();
  }
  m_scopes->frameShown(image, view >= 0 ? view : (m_showMode == 1 ? 1 : 0));
  m_lineWaves->refresh(viewRadar());
  if (m_clip != nullptr && frame->GetFrameNumber() >= 0 && frame->GetFrameNumber() < m_duration) {
    setPosition(frame->GetFrameNumber());
  }
  if (m_player == nullptr) return;
  // Parameters changed since the frame was developed go out again (the
  // player develops the paused frame anew); in S By S and Split a paused
  // frame then needs its other half.
  if (m_player->applyColorSetting(version, false) || single || view < 0) return;
  if (m_stopped.load()) completeOtherHalf(view, frame->GetFrameNumber());
}

int CClipViewer::versionView(std::uint32_t version) {
  switch (version >> 28) {
    case 0: return 0;
    case 1: return 1;
    default: return -1;
  }
}

std::uint32_t CClipViewer::shownViewVersion() const {
  if (m_player == nullptr) return 0;
  return m_showMode == 0 ? m_player->defaultVersion() : m_player->currentVersion();
}

void CClipViewer::completeOtherHalf(int view, std::int32_t frameNumber) {
  if (m_player == nullptr || (view != 0 && view != 1)) return;
  const int half = 1 - view;
  const std::uint32_t held = half == 1 ? m_player->currentVersion() : m_player->defaultVersion();
  // The half is up to date when it holds this frame developed with the
  // latest version of its parameters; the player then sends only what
  // changed since. Otherwise (a still, another frame, an older version) it
  // develops the frame again.
  m_player->applyColorSetting(held, !holdsLatestHalf(half, frameNumber));
}

bool CClipViewer::holdsLatestHalf(int view, std::int32_t frameNumber) const {
  if (m_player == nullptr || (view != 0 && view != 1)) return false;
  const CViewRadar* area = view == 1 ? m_viewB : m_viewA;
  const std::uint32_t latest = view == 1 ? m_player->currentVersion() : m_player->defaultVersion();
  const boost::shared_ptr<corvel::IVideoDeliverBuffer> shown = area->heldBuffer();
  return shown && (shown->GetColorStamp() & ~kStampFeatureBits) == latest && shown->GetFrameNumber() == frameNumber;
}

// ---- The picture: two picture areas over one layout, show modes, the
// ---- overlay values and the stored layout state.

namespace {

// The fit / zoom items and the zoom mode of each.
constexpr std::pair<const char*, int> kFitItems[] = {{"Fit Both", 0}, {"Fit Width", 1}, {"Fit Height", 2},
                                                     {"25%", 25},     {"50%", 50},      {"75%", 75},
                                                     {"100%", 100},   {"125%", 125},    {"150%", 150},
                                                     {"200%", 200},   {"400%", 400},    {"800%", 800}};
// The anamorphic items by index (1.0 is none): of a free output size, which
// the picture area stretches, and of a fixed one, which the player
// de-squeezes (ratios x 100).
constexpr const char* kAnamorphicItems[] = {"1.0", "1.25", "1.3", "1.5", "1.65", "1.8", "2.0"};
constexpr std::int32_t kAnamorphicRatios[] = {100, 125, 130, 150, 165, 180, 200};
constexpr const char* kFixedAnamorphicItems[] = {"1.0", "1.3", "2.0"};
constexpr std::int32_t kFixedAnamorphicRatios[] = {100, 130, 200};
// The index of the same factor among the other items (1.0 where they lack
// it): free 2 (1.3) and 6 (2.0) are fixed 1 and 2.
int anamorphicIndexAcross(bool toFixed, int index) {
  constexpr int kFixedToFree[] = {0, 2, 6};
  if (toFixed) return index == 2 ? 1 : index == 6 ? 2 : 0;
  return index >= 0 && index < 3 ? kFixedToFree[index] : 0;
}
// The reduction codes of the sizes "Full", "1/2", "1/4", "1/8" (size codes
// 4 to 7) in the player's display record.
constexpr std::int32_t kReductionOfSizeCode[] = {2, 3, 4, 5};
// Whether the player fits its frames into the size of the text: one of its
// fixed output sizes, whichever text names it ("2048*1080" of an older
// layout as " 2K 2048*1080"); the reductions are never fixed.
bool isPlayerFixedSize(const QString& text) {
  const std::int32_t code = sizeCodeFromText(text);
  if (code >= 4 && code <= 7) return false;
  int width = 0;
  int height = 0;
  parseResolutionText(text, width, height);
  constexpr std::pair<int, int> kFixedSizes[] = {{8192, 4320}, {7680, 4320}, {4096, 2160},
                                                 {3840, 2160}, {2048, 1080}, {1920, 1080}};
  return std::find(std::begin(kFixedSizes), std::end(kFixedSizes), std::pair{width, height}) != std::end(kFixedSizes);
}
// The player's frame-marker targets: the crop and the frame marker.
constexpr std::int32_t kMarkerTargetCrop = 3;
constexpr std::int32_t kMarkerTargetMarker = 4;
constexpr const char* kModeTexts[] = {"Before", "After", "S By S", "Split"};
constexpr const char* kModeNames[] = {"btnBefore", "btnAfter", "btnSideBySide", "btnSplit"};

}  // namespace

std::uint32_t CClipViewer::anamorphicValue() const {
  const int index = std::max(0, m_layout.anamorphicIndex);
  return static_cast<std::uint32_t>(m_layout.fixedOutput ? kFixedAnamorphicRatios[std::min(index, 2)]
                                                         : kAnamorphicRatios[std::min(index, 6)]);
}

void CClipViewer::buildPicture(QWidget* topBar) {
  m_pictureRegion = new FullScreenWidget(this);
  m_pictureRegion->setObjectName(QStringLiteral("m_wiWaveWidget"));
  // The picture areas' row; the line waveforms lay the region out around it.
  auto* pictures = new QWidget(m_pictureRegion);
  auto* row = new QHBoxLayout(pictures);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_viewA = new CViewRadar(pictures);
  m_viewA->setObjectName(QStringLiteral("m_wiViewer"));
  m_viewB = new CViewRadar(pictures);
  m_viewB->setObjectName(QStringLiteral("m_wiViewerAfter"));
  m_pictureSpacer = new QWidget(pictures);
  m_pictureSpacer->setFixedWidth(4);
  row->addWidget(m_viewA, 1);
  row->addWidget(m_pictureSpacer);
  row->addWidget(m_viewB, 1);
  for (CViewRadar* view : {m_viewA, m_viewB}) {
    view->setMinimumSize(200, 210);
    view->setMouseTracking(true);
    view->setViewLayout(&m_layout);
    view->setPaintWakeup(&m_wakeup);
    connect(view, &CViewRadar::setRadarEnable, this, &CClipViewer::onSetRadarEnable);
    connect(view, &CViewRadar::sigViewerDoubleClick, this, &CClipViewer::slotViewerDoubleClicked);
  }
  m_viewA->setPartner(m_viewB);
  m_viewB->setPartner(m_viewA);
  m_viewB->setLayoutActive(true);
  m_viewB->resetView();

  auto* bar = new QHBoxLayout(topBar);
  bar->setContentsMargins(4, 2, 4, 2);
  bar->setSpacing(2);
  auto button = [topBar](const char* name, const QString& text, bool checkable) {
    auto* b = new QToolButton(topBar);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setCheckable(checkable);
    return b;
  };
  for (int mode = 0; mode < 4; ++mode) {
    m_btnMode[mode] = button(kModeNames[mode], QLatin1String(kModeTexts[mode]), true);
    m_btnMode[mode]->setAutoExclusive(true);
    bar->addWidget(m_btnMode[mode]);
    connect(m_btnMode[mode], &QToolButton::clicked, this, [this, mode] { slotChangeMode(mode); });
  }
  m_btnMode[0]->setChecked(true);
  bar->addStretch(1);
  m_cmbFit = new QComboBox(topBar);
  m_cmbFit->setObjectName(QStringLiteral("cmbFit"));
  for (const auto& [text, mode] : kFitItems) m_cmbFit->addItem(QLatin1String(text), mode);
  connect(m_cmbFit, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) activeView()->setViewMode(m_cmbFit->itemData(index).toInt());
  });
  m_cmbClipSelect = new QComboBox(topBar);
  m_cmbClipSelect->setObjectName(QStringLiteral("cmbClipSelect"));
  m_cmbClipSelect->addItems(outputSizeItems());
  m_cmbClipSelect->setCurrentIndex(static_cast<int>(outputSizeItems().indexOf(m_clipSelect)));
  connect(m_cmbClipSelect, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) setOutputSizeText(m_cmbClipSelect->itemText(index));
  });
  m_cmbQuality = new QComboBox(topBar);
  m_cmbQuality->setObjectName(QStringLiteral("cmbQuality"));
  m_cmbQuality->addItems(qualityItems());
  m_cmbQuality->setCurrentIndex(static_cast<int>(qualityItems().indexOf(m_qualitySelect)));
  connect(m_cmbQuality, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) setQualityText(m_cmbQuality->itemText(index));
  });
  m_cmbAnamorphic = new QComboBox(topBar);
  m_cmbAnamorphic->setObjectName(QStringLiteral("cmbAnamorphic"));
  m_layout.fixedOutput = isPlayerFixedSize(m_clipSelect);
  fillAnamorphicItems(m_layout.fixedOutput, 0);
  connect(m_cmbAnamorphic, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0) return;
    m_layout.anamorphicIndex = index;
    // A shown playlist or playlist item keeps the value (hundredths).
    if (m_player != nullptr && (m_player->mode() == 2 || m_player->mode() == 3)) {
      m_player->setAnamorphic(static_cast<int>(anamorphicValue()));
      m_player->updatePLColorParam();
    }
    // A fixed size is de-squeezed by the player, a free one by the picture.
    if (m_layout.fixedOutput) applyDisplaySetting();
    relayout();
  });
  m_cmbFlip = new QComboBox(topBar);
  m_cmbFlip->setObjectName(QStringLiteral("cmbFlip"));
  m_cmbFlip->addItems(flipItems());
  connect(m_cmbFlip, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0 && m_player != nullptr) m_player->setFlip(index + 1);
  });
  m_btnLoop = button("btnLoop", QStringLiteral("Loop"), true);
  m_btnLoop->setChecked(true);
  connect(m_btnLoop, &QToolButton::toggled, this, [this](bool on) {
    if (m_player != nullptr) m_player->setLoopMode(on ? 1 : 0);
  });
  m_btnRadar = button("btnRadar", QStringLiteral("Radar"), true);
  m_btnRadar->setChecked(true);
  m_btnRadar->setEnabled(false);
  connect(m_btnRadar, &QToolButton::toggled, this, [this](bool on) {
    for (CViewRadar* view : {m_viewA, m_viewB}) {
      if (view->isShownView()) view->setOverlayVisible(on);
    }
  });
  m_btnMarker = button("btnMarker", QStringLiteral("Marker"), true);
  connect(m_btnMarker, &QToolButton::toggled, this, &CClipViewer::onCheckMarker);
  m_btnConfig = button("btnConfig", QStringLiteral("Config"), true);
  connect(m_btnConfig, &QToolButton::clicked, this, [this] { emit sigShowConfigWidget(1); });
  // The bar fits the viewer's dock: the size combo shows the start of its
  // text, its list the whole.
  m_cmbClipSelect->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  m_cmbClipSelect->setMinimumContentsLength(8);
  m_cmbClipSelect->view()->setMinimumWidth(m_cmbClipSelect->view()->sizeHintForColumn(0) + 8);
  for (QWidget* w : std::initializer_list<QWidget*>{m_cmbClipSelect, m_cmbQuality, m_cmbFit, m_cmbAnamorphic, m_cmbFlip,
                                                    m_btnLoop, m_btnRadar, m_btnMarker, m_btnConfig}) {
    bar->addWidget(w);
  }
  m_lineWaves = std::make_unique<CLineWaveForm>(m_pictureRegion, pictures, m_viewA, m_viewB, bar);
  applyShowMode(0);
}

QToolButton* CClipViewer::modeButton(int mode) const {
  return mode >= 0 && mode < 4 ? m_btnMode[mode] : nullptr;
}

CViewRadar* CClipViewer::activeView() const { return m_viewA->isLayoutActive() ? m_viewA : m_viewB; }

void CClipViewer::slotChangeMode(int mode) {
  if (mode < 0 || mode > 3) return;
  m_btnMode[mode]->setChecked(true);
  if (mode == m_showMode) return;
  applyShowMode(mode);
  emit sigModeChanged(mode);
}

void CClipViewer::applyShowMode(int mode) {
  const bool showA = mode != 1;
  const bool showB = mode == 1 || mode == 2;
  const bool wasA = m_viewA->isShownView() && m_viewA->isVisibleTo(this);
  const bool wasB = m_viewB->isShownView() && m_viewB->isVisibleTo(this);
  m_showMode = mode;
  // Exactly one area follows its widget's size: A in modes 0 and 3, B in 1
  // and 2.
  CViewRadar* active = mode == 0 || mode == 3 ? m_viewA : m_viewB;
  CViewRadar* passive = active == m_viewA ? m_viewB : m_viewA;
  passive->setLayoutActive(false);
  m_pictureSpacer->setVisible(mode == 2);
  m_viewA->setShown(showA);
  m_viewB->setShown(showB);
  m_viewA->setSplitMode(mode == 3);
  m_viewB->setSplitMode(false);
  for (CViewRadar* view : {m_viewA, m_viewB}) view->setOverlayVisible(m_btnRadar->isChecked());
  active->setLayoutActive(true);
  // The newly shown area shows its partner's last frame until its own come.
  if (showA && !wasA && !m_viewB->frameImage().isNull()) m_viewA->resetToStillImage();
  if (showB && !wasB && !m_viewA->frameImage().isNull()) m_viewB->resetToStillImage();
  m_viewA->clearDragState();
  m_viewB->clearDragState();
  m_lineWaves->refresh(viewRadar());
  // The player develops the mode's view: the default parameters for
  // Before, the current ones for After, S By S and Split (whose ungraded
  // half follows each paused frame, see showFrame).
  if (m_player != nullptr) {
    m_player->setShowMode(mode);
    m_player->applyShowMode(mode != 0 ? 1 : 0);
  }
  // Playing goes on: stepped in both halves in S By S and Split, played by
  // the player in Before and After.
  const bool compare = mode == 2 || mode == 3;
  if (!compare) {
    m_compareSettling = false;
    m_compareHalf.reset();
  }
  if (m_player != nullptr && !m_stopped.load() && compare != m_comparePlay) {
    if (compare) {
      m_player->stop();
      startComparePlay(playPosition());
    } else {
      dropComparePlay();
      onPlayBtnClicked();
    }
  }
}

void CClipViewer::onSetRadarEnable(bool enable) { m_btnRadar->setEnabled(enable); }

void CClipViewer::setViewerConfig(CViewerConfig* config) {
  if (m_viewerConfig != nullptr) disconnect(m_viewerConfig, nullptr, this, nullptr);
  m_viewerConfig = config;
  if (config == nullptr) return;
  connect(config, &CViewerConfig::sigAspectChanged, this, &CClipViewer::slotAspectChanged);
  connect(config, &CViewerConfig::sigMarkerChanged, this, &CClipViewer::slotMarkerChanged);
  readMarkerSetting();
}

void CClipViewer::readMarkerSetting() {
  if (m_viewerConfig == nullptr) return;
  m_viewerConfig->getMarkerSetting(m_markerSetting, m_btnMarker->isChecked());
  m_layout.aspectMarker = m_markerSetting.aspectMark;
  m_layout.areaMarker = m_markerSetting.areaMark;
  m_layout.areaPercent = m_markerSetting.areaSize;
  m_layout.scalingMode = m_markerSetting.scaling;
  // At a fixed size the player draws the aspect marker into the frame.
  m_layout.markerInPicture = m_layout.fixedOutput && m_markerSetting.scaling ==
                                                        static_cast<std::int32_t>(corvel::SCALING_MODE_ENTIRE_WITH_MARKER);
  float width = 0.0F;
  float height = 0.0F;
  if (aspectRatioOf(m_markerSetting.aspect, width, height)) {
    m_layout.aspectWidth = width;
    m_layout.aspectHeight = height;
  } else {
    // "OFF": the clip frame's own shape (the image's until a clip is open).
    m_layout.aspectWidth = static_cast<float>(m_layout.clipFrameWidth);
    m_layout.aspectHeight = static_cast<float>(m_layout.clipFrameHeight);
  }
  for (CViewRadar* view : {m_viewA, m_viewB}) {
    if (view->isShownView()) view->refresh(false);
  }
}

void CClipViewer::slotAspectChanged() {
  readMarkerSetting();
  if (m_layout.fixedOutput) applyDisplaySetting();
}

void CClipViewer::slotMarkerChanged() { readMarkerSetting(); }

void CClipViewer::onCheckMarker(bool) {
  const bool aspectMark = m_markerSetting.aspectMark;
  readMarkerSetting();
  if (m_layout.fixedOutput && m_markerSetting.aspectMark != aspectMark) applyDisplaySetting();
}

void CClipViewer::slotViewerDoubleClicked() {
  if (m_fullScreen) {
    m_btnConfig->setEnabled(true);
  } else {
    if (m_btnConfig->isChecked()) {
      m_btnConfig->setChecked(false);
      emit sigShowConfigWidget(1);
    }
    m_btnConfig->setEnabled(false);
  }
  emit sigViewerDoubleClicked();
}

const QStringList& CClipViewer::outputSizeItems() {
  static const QStringList items = {QStringLiteral("8K 8192*4320"),  QStringLiteral("8KUHD 7680*4320"),
                                    QStringLiteral(" 4K 4096*2160"), QStringLiteral("UHD 3840*2160"),
                                    QStringLiteral(" 2K 2048*1080"), QStringLiteral(" HD 1920*1080"),
                                    QStringLiteral("Full"),          QStringLiteral("1/2"),
                                    QStringLiteral("1/4"),           QStringLiteral("1/8")};
  return items;
}

const QStringList& CClipViewer::qualityItems() {
  static const QStringList items = {QStringLiteral("Speed"), QStringLiteral("Quality")};
  return items;
}

const QStringList& CClipViewer::flipItems() {
  static const QStringList items = {QStringLiteral("None"), QStringLiteral("H"), QStringLiteral("V"),
                                    QStringLiteral("HV")};
  return items;
}

void CClipViewer::fillAnamorphicItems(bool fixed, int index) {
  const QSignalBlocker block(m_cmbAnamorphic);
  m_cmbAnamorphic->clear();
  if (fixed) {
    for (const char* text : kFixedAnamorphicItems) m_cmbAnamorphic->addItem(QLatin1String(text));
  } else {
    for (const char* text : kAnamorphicItems) m_cmbAnamorphic->addItem(QLatin1String(text));
  }
  if (index < 0 || index >= m_cmbAnamorphic->count()) index = 0;
  m_cmbAnamorphic->setCurrentIndex(index);
  m_layout.anamorphicIndex = index;
}

namespace {
// A stored output-size text that is none of the items stands for the default
// item.
QString outputSizeItemOrDefault(const QString& text) {
  return CClipViewer::outputSizeItems().contains(text) ? text : QStringLiteral(" 2K 2048*1080");
}
}  // namespace

void CClipViewer::setOutputSizeText(const QString& requested) {
  const QString text = outputSizeItemOrDefault(requested);
  m_clipSelect = text;
  {
    const QSignalBlocker block(m_cmbClipSelect);
    m_cmbClipSelect->setCurrentIndex(static_cast<int>(outputSizeItems().indexOf(text)));
  }
  const bool fixed = isPlayerFixedSize(text);
  if (fixed != m_layout.fixedOutput) {
    // The anamorphic choice keeps its factor where the other items have it.
    const int index = m_cmbAnamorphic->currentIndex();
    m_layout.fixedOutput = fixed;
    fillAnamorphicItems(fixed, anamorphicIndexAcross(fixed, index));
  }
  // Scaling is a choice only at the full-frame sizes of the table.
  if (m_viewerConfig != nullptr) m_viewerConfig->setScalingEnabled(isMarkerSizeCode(sizeCodeFromText(text)));
  readMarkerSetting();
  applyDisplaySetting();
  relayout();
}

void CClipViewer::setQualityText(const QString& text) {
  m_qualitySelect = text;
  {
    const QSignalBlocker block(m_cmbQuality);
    m_cmbQuality->setCurrentIndex(static_cast<int>(qualityItems().indexOf(text)));
  }
  applyDisplaySetting();
}

void CClipViewer::applyDisplaySetting() {
  if (m_player == nullptr) return;
  DisplayRequest request;
  const std::int32_t code = sizeCodeFromText(m_clipSelect);
  if (code >= 4 && code <= 7) {
    // "Full", "1/2", "1/4", "1/8": the player reduces the clip's own size.
    request.reduction = kReductionOfSizeCode[code - 4];
  } else {
    int width = 0;
    int height = 0;
    parseResolutionText(m_clipSelect, width, height);
    request.width = std::max(0, width);
    request.height = std::max(0, height);
  }
  const bool fixed = m_layout.fixedOutput;
  const int anamorphic = m_cmbAnamorphic->currentIndex();
  // A free size is de-squeezed by the picture area, not by the player.
  request.anamorphic = fixed && anamorphic >= 0 && anamorphic < 3 ? kFixedAnamorphicRatios[anamorphic] : 100;
  request.quality = m_qualitySelect == QLatin1String("Speed")     ? 0
                    : m_qualitySelect == QLatin1String("Quality") ? 1
                                                                  : 2;
  if (fixed) {
    // At a fixed size the player crops to the aspect or marks it.
    request.markerAspect = m_markerSetting.aspect;
    if (m_markerSetting.scaling == static_cast<std::int32_t>(corvel::SCALING_MODE_CROP)) {
      request.markerTarget = kMarkerTargetCrop;
    } else if (m_markerSetting.scaling == static_cast<std::int32_t>(corvel::SCALING_MODE_ENTIRE_WITH_MARKER)) {
      request.markerTarget = kMarkerTargetMarker;
    }
  }
  request.intensity = m_markerSetting.intensity;
  request.thickness = m_markerSetting.thickness;
  request.mask = m_markerSetting.mask;
  // The player stops on every change: nothing goes out when nothing differs.
  if (m_sentDisplay == request) return;
  m_sentDisplay = request;
  // No delivery stays held across the change.
  m_viewA->detachFrame();
  m_viewB->detachFrame();
  bool monitorOutput = m_monitorOutput;
  m_player->setDisplaySetting(request.width, request.height, request.reduction, request.anamorphic, request.quality,
                              request.markerTarget, request.markerAspect, request.intensity, request.thickness,
                              request.mask, &monitorOutput);
}

void CClipViewer::relayout() {
  activeView()->refreshLayout(false);
  activeView()->updateAllViews();
}

void CClipViewer::applyProperty(const ClipViewerProperty& property) {
  // The anamorphic index counts in the items of the stored size.
  const bool fixed = isPlayerFixedSize(outputSizeItemOrDefault(property.ViewerClipSelect));
  int anamorphic = m_cmbAnamorphic->currentIndex();
  if (fixed != m_layout.fixedOutput) {
    anamorphic = anamorphicIndexAcross(fixed, anamorphic);
  }
  if (property.ViewerAnamorphicSelect >= 0 && property.ViewerAnamorphicSelect < (fixed ? 3 : 7)) {
    anamorphic = property.ViewerAnamorphicSelect;
  }
  m_layout.fixedOutput = fixed;
  fillAnamorphicItems(fixed, anamorphic);
  m_qualitySelect = property.ViewerQualitySelect;
  {
    const QSignalBlocker block(m_cmbQuality);
    m_cmbQuality->setCurrentIndex(static_cast<int>(qualityItems().indexOf(m_qualitySelect)));
  }
  setOutputSizeText(property.ViewerClipSelect);
  if (property.ViewerFitSelect >= 0 && property.ViewerFitSelect < m_cmbFit->count()) {
    m_cmbFit->setCurrentIndex(property.ViewerFitSelect);
  }
  if (property.ViewerFlipSelect >= 0 && property.ViewerFlipSelect < m_cmbFlip->count()) {
    m_cmbFlip->setCurrentIndex(property.ViewerFlipSelect);
  }
  slotChangeMode(std::clamp(property.ViewerShowMode, 0, 3));
  m_btnMarker->setChecked(property.ViewerMarker);
  m_btnLoop->setChecked(property.ViewerLoopOn);
  m_lineWaves->applyPositions(property.ViewerLineWaveForm, property.ViewerLineWaveFormLeft,
                              property.ViewerLineWaveFormRight, property.ViewerLineWaveFormTop,
                              property.ViewerLineWaveFormDown);
}

void CClipViewer::collectProperty(ClipViewerProperty& property) const {
  property.ViewerClipSelect = m_clipSelect;
  property.ViewerQualitySelect = m_qualitySelect;
  property.ViewerFitSelect = m_cmbFit->currentIndex();
  property.ViewerShowMode = m_showMode;
  property.ViewerMarker = m_btnMarker->isChecked();
  property.ViewerAnamorphicSelect = m_cmbAnamorphic->currentIndex();
  property.ViewerLoopOn = m_btnLoop->isChecked();
  property.ViewerFlipSelect = m_cmbFlip->currentIndex();
  // Without line waveforms the left and top positions are stored as 101.
  m_lineWaves->collectPositions(property.ViewerLineWaveForm, property.ViewerLineWaveFormLeft,
                                property.ViewerLineWaveFormRight, property.ViewerLineWaveFormTop,
                                property.ViewerLineWaveFormDown);
}

void CClipViewer::setClipFrameSize(int width, int height) {
  m_layout.clipFrameWidth = std::max(0, width);
  m_layout.clipFrameHeight = std::max(0, height);
  // "OFF" markers take the clip frame's shape.
  readMarkerSetting();
}
