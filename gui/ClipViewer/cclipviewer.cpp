#include "ClipViewer/cclipviewer.h"

#include "ClipViewer/cviewradar.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"

#include <QImage>
#include <QMetaObject>
#include <QVBoxLayout>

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
  layout->addWidget(m_viewA, 1);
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
  connect(m_player, &MediaPlayer::sigStateChanged, this,
          [this](int, int playState) { m_stopped = playState != corvel::PLAY_STATE_PLAYING; });
  connect(m_player, &MediaPlayer::sigClearClip, this, [this] {
    m_stopped = true;
    m_viewA->resetView();
  });
  return true;
}

void CClipViewer::setPanelVisible(bool visible) {
  if (visible) m_viewA->update();
}

bool CClipViewer::displaysReady() const {
  // The scope panels join here when they exist.
  return !m_viewA->isShownView() || m_viewA->paintState() < 3;
}

void CClipViewer::resetPaintStates() { m_viewA->setPaintState(0); }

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
  if (m_player != nullptr) m_player->applyColorSetting(frame->GetColorStamp() & ~kStampFeatureBits, false);
}
