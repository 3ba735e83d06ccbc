// S By S and Split while playing. The player develops every frame with one
// set of parameters, so a playing player fills one half only. Instead the
// viewer steps the paused player through the clip (or the playlist) at the
// clip's frame rate: each step cues the next frame, and when one half of it
// arrives the player develops the same frame again for the other view (as
// for a paused frame). The first half waits in the viewer until its other
// half comes; then both go to their picture areas together, so the two
// halves always show one frame.
#include "ClipViewer/calculatergbthread.h"
#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/clinewaveform.h"
#include "ClipViewer/cviewradar.h"
#include "Engine/mediaplayer.h"

#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// A step whose frame has not come for this long is asked for again (a
// development the player dropped).
constexpr int kCompareRetryMs = 2000;

}  // namespace

void CClipViewer::startComparePlay(int fromFrame) {
  if (m_clip == nullptr || m_player == nullptr || m_duration <= 0) return;
  if (m_compareClock == nullptr) {
    m_compareClock = new QTimer(this);
    m_compareClock->setSingleShot(true);
    connect(m_compareClock, &QTimer::timeout, this, [this] {
      if (!m_comparePlay && !m_compareSettling) return;
      if (m_compareDue) {
        if (m_comparePlay) advanceComparePlay();
        return;
      }
      // The frame is late: wait on, and after a while ask for it again.
      m_compareMisses += m_compareClock->interval();
      if (m_compareMisses >= kCompareRetryMs) {
        cueComparedFrame(m_compareTarget);
      } else {
        m_compareClock->start();
      }
    });
  }
  m_comparePlay = true;
  m_compareSettling = false;
  m_stopped = false;
  m_btnPlay->setChecked(true);
  m_compareHalf.reset();
  m_compareShown = fromFrame;
  // From the last frame play starts over at the first, as the player's own
  // play does.
  if (fromFrame >= m_duration - 1) {
    cueComparedFrame(0);
  } else {
    advanceComparePlay();
  }
}

void CClipViewer::stopComparePlay() {
  if (!m_comparePlay) return;
  m_comparePlay = false;
  m_stopped = true;
  m_btnPlay->setChecked(false);
  // The frame asked for last is still on its way: play stops on it, both
  // halves together, as it comes.
  m_compareSettling = !m_compareDue;
  if (!m_compareSettling && m_compareClock != nullptr) m_compareClock->stop();
}

void CClipViewer::dropComparePlay() {
  stopComparePlay();
  m_compareHalf.reset();
  m_compareSettling = false;
  if (m_compareClock != nullptr) m_compareClock->stop();
}

void CClipViewer::advanceComparePlay() {
  const int step = std::max(1, static_cast<int>(std::lround(playSpeed())));
  int next = m_compareShown + step;
  if (next >= m_duration) {
    if (!m_btnLoop->isChecked()) {
      stopComparePlay();
      return;
    }
    next = 0;
  }
  cueComparedFrame(next);
}

void CClipViewer::cueComparedFrame(int frame) {
  m_compareMisses = 0;
  const int fps = std::max(1, corvel::CTimecode(0, m_frameMode).GetFps());
  m_compareClock->start(std::max(1, 1000 / fps));
  // The frame both halves already show (a looped clip no longer than one
  // step) has had its turn at once: the player does nothing for a cue to
  // the frame it stands on, so none would come.
  m_compareDue = frame == m_compareShown && !m_compareHalf;
  if (!m_compareDue) cueTo(frame);
}

void CClipViewer::showComparedHalf(const boost::shared_ptr<corvel::IVideoDeliverBuffer>& frame, int view) {
  const std::int32_t number = frame->GetFrameNumber();
  const int other = 1 - view;
  if (m_compareHalf && m_compareHalf->GetFrameNumber() == number &&
      versionView(m_compareHalf->GetColorStamp() & ~kStampFeatureBits) == other) {
    presentCompared(frame, view, true);
  } else if (holdsLatestHalf(other, number)) {
    // The other area already shows this frame as its parameters develop it.
    m_compareHalf.reset();
    presentCompared(frame, view, false);
  } else {
    // Held until the player has developed the frame for the other view.
    m_compareHalf = frame;
    completeOtherHalf(view, number);
    return;
  }
  if (number >= 0 && number < m_duration) setPosition(number);
  if (m_compareDue || number != m_compareTarget) return;
  m_compareShown = number;
  m_compareDue = true;
  if (m_compareSettling) {
    // Paused on this frame: from here on as any paused frame, whose
    // parameters changed since go out again.
    m_compareSettling = false;
    m_compareClock->stop();
    if (m_player != nullptr && !m_player->applyColorSetting(frame->GetColorStamp() & ~kStampFeatureBits, false))
      completeOtherHalf(view, number);
    return;
  }
  // The next frame goes out when this one has had its time.
  if (!m_compareClock->isActive()) advanceComparePlay();
}

void CClipViewer::presentCompared(const boost::shared_ptr<corvel::IVideoDeliverBuffer>& frame, int view, bool pair) {
  struct Half {
    CViewRadar* area;
    boost::shared_ptr<corvel::IVideoDeliverBuffer> delivery;
    QImage image;
    int view;
  };
  Half halves[2] = {{view == 1 ? m_viewB : m_viewA, frame, deliveryImage(frame), view}, {}};
  int count = 1;
  if (pair) {
    const boost::shared_ptr<corvel::IVideoDeliverBuffer> held = std::move(m_compareHalf);
    halves[1] = {view == 1 ? m_viewA : m_viewB, held, deliveryImage(held), 1 - view};
    count = 2;
  }
  // B before A: A paints at once and in Split draws B's frame right of the
  // divider.
  if (count == 2 && halves[0].view == 0) std::swap(halves[0], halves[1]);
  for (int i = 0; i < count; ++i) {
    Half& half = halves[i];
    if (!half.image.isNull()) half.area->setFrame(&half.image, half.delivery, half.area == m_viewA);
  }
  if (m_viewA->frameImage().size() == m_viewB->frameImage().size()) m_viewA->updateAllViews();
  for (int i = 0; i < count; ++i) {
    if (!halves[i].image.isNull()) m_scopes->frameShown(halves[i].image, halves[i].view);
  }
  m_lineWaves->refresh(viewRadar());
}
