#include "ClipViewer/cclipviewer.h"

#include "ClipViewer/calculatergbthread.h"
#include "ClipViewer/chistogram.h"
#include "ClipViewer/cvecscope.h"
#include "ClipViewer/cviewradar.h"
#include "ClipViewer/cwaveform.h"
#include "CommonUi/ctimecodebox.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <limits>

namespace {

constexpr auto kWorkerPoll = std::chrono::milliseconds(20);

}  // namespace

CClipViewer::CClipViewer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ClipViewer"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_viewA = new CViewRadar(this);
  m_viewA->setObjectName(QStringLiteral("viewA"));
  m_viewA->setPaintWakeup(&m_wakeup);
  m_topBar = new QWidget(this);
  m_topBar->setObjectName(QStringLiteral("topBar"));
  layout->addWidget(m_topBar);
  layout->addWidget(m_viewA, 1);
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
  m_viewA->detachFrame();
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
  m_player->setElZone(false);
  m_player->setPlaylistItem(-1);
  bool monitorOutput = m_monitorOutput;
  m_player->setDisplaySetting(kDisplayWidth, kDisplayHeight, 0, 0, 0, 0, 0, 0, 0, 0, &monitorOutput);
  connect(m_player, &MediaPlayer::sigPlayClipChanged, this, &CClipViewer::slotPlayClipChanged);
  connect(m_player, &MediaPlayer::sigClearClip, this, &CClipViewer::slotClearClip);
  connect(m_player, &MediaPlayer::sigStateChanged, this, &CClipViewer::slotStateChanged);
  return true;
}

void CClipViewer::buildBars() {
  m_bottomBar = new QWidget(this);
  m_bottomBar->setObjectName(QStringLiteral("bottomBar"));
  auto* rows = new QVBoxLayout(m_bottomBar);
  rows->setContentsMargins(4, 2, 4, 2);
  m_playSlider = new QSlider(Qt::Horizontal, m_bottomBar);
  m_playSlider->setObjectName(QStringLiteral("playSlider"));
  m_playSlider->setRange(0, 0);
  connect(m_playSlider, &QSlider::valueChanged, this, &CClipViewer::onPlayValueChange);
  rows->addWidget(m_playSlider);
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
  auto button = [this](const char* name, const QString& text) {
    auto* b = new QToolButton(m_bottomBar);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    return b;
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
  m_clip = clip;
  const METADATE& meta = clip->metadata(0);
  m_startFrame = meta.startTimecode.GetFrame();
  m_frameMode = meta.startTimecode.GetFrameMode();
  m_duration = static_cast<int>(std::min<std::uint32_t>(meta.durationTimecode.GetFrame(),
                                                        static_cast<std::uint32_t>(std::numeric_limits<int>::max())));
  const int last = std::max(0, m_duration - 1);
  m_inFrame = std::clamp(static_cast<int>(std::min<std::uint32_t>(meta.inOffset, static_cast<std::uint32_t>(last))), 0,
                         last);
  m_outFrame = meta.outOffset > m_inFrame && meta.outOffset <= last ? meta.outOffset : last;
  m_tcIn->setTimecode(corvel::CTimecode(m_startFrame + static_cast<std::uint32_t>(m_inFrame), m_frameMode));
  m_tcOut->setTimecode(corvel::CTimecode(m_startFrame + static_cast<std::uint32_t>(m_outFrame), m_frameMode));
  m_tcDur->setTimecode(corvel::CTimecode(static_cast<std::uint32_t>(m_duration), m_frameMode));
  {
    const QSignalBlocker block(m_playSlider);
    m_playSlider->setRange(0, last);
  }
  setPosition(0);
}

void CClipViewer::slotClearClip() {
  m_clip = nullptr;
  m_duration = 0;
  m_stopped = true;
  m_btnPlay->setChecked(false);
  for (CTimecodeBox* box : {m_tcPosition, m_tcIn, m_tcOut, m_tcDur}) box->clear();
  {
    const QSignalBlocker block(m_playSlider);
    m_playSlider->setRange(0, 0);
  }
  m_viewA->resetView();
  slotClearViewer();
}

void CClipViewer::slotStateChanged(int, int playState) {
  const bool playing = playState == corvel::PLAY_STATE_PLAYING;
  m_stopped = !playing;
  m_btnPlay->setChecked(playing);
}

int CClipViewer::playPosition() const { return m_clip != nullptr ? m_playSlider->value() : 0; }

void CClipViewer::setPosition(int frame) {
  {
    const QSignalBlocker block(m_playSlider);
    m_playSlider->setValue(frame);
  }
  m_tcPosition->setTimecode(corvel::CTimecode(m_startFrame + static_cast<std::uint32_t>(std::max(0, frame)), m_frameMode));
}

void CClipViewer::cueTo(int frame) {
  if (m_clip == nullptr || m_player == nullptr || m_duration <= 0) return;
  const int target = std::clamp(frame, 0, m_duration - 1);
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
    m_player->play(playPosition());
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
  if (visible) m_viewA->update();
}

bool CClipViewer::displaysReady() const {
  return (!m_viewA->isShownView() || m_viewA->paintState() < 3) && m_scopes->displaysReady();
}

void CClipViewer::resetPaintStates() {
  m_viewA->setPaintState(0);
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

void CClipViewer::slotWakeCalculaterThread() { m_scopes->wake(m_viewA->frameImage(), m_showMode == 1 ? 1 : 0); }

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
    // the block).
    while (!m_quit && !displaysReady()) {
      m_wakeup.condition.wait_for(lock, kWorkerPoll);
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

void CClipViewer::showFrame(const boost::shared_ptr<corvel::IVideoDeliverBuffer>& frame) {
  const std::uint32_t width = frame->GetWidth();
  const std::uint32_t height = frame->GetHeight();
  // Only good frames of 32-bit pixels are drawn (a monitor-output frame
  // carries another layout).
  if (frame->GetStatus() != 0 || frame->GetPicture() == nullptr || width == 0 || height == 0) return;
  if (width > static_cast<std::uint32_t>(std::numeric_limits<int>::max() / 4) ||
      height > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
    return;
  }
  if (static_cast<std::uint64_t>(width) * height * 4U != frame->GetPictureSize()) return;
  // Drawn straight from the delivery, which the picture area holds as long
  // as it shows the frame.
  const QImage image(frame->GetPicture(), static_cast<int>(width), static_cast<int>(height),
                     static_cast<qsizetype>(width) * 4, QImage::Format_RGB32);
  m_viewA->setFrame(image, frame, true);
  m_scopes->frameShown(image, m_showMode == 1 ? 1 : 0);
  if (m_clip != nullptr && frame->GetFrameNumber() >= 0 && frame->GetFrameNumber() < m_duration) {
    setPosition(frame->GetFrameNumber());
  }
  if (m_player != nullptr) m_player->applyColorSetting(frame->GetColorStamp() & ~kStampFeatureBits, false);
}
