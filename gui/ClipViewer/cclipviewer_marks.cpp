// The clip viewer's marks: setting the mark-in and mark-out at the play
// position, dragging their labels on the timeline, and the previous/next
// keys that cue the mark-in of the neighbouring clip or playlist item. The
// marks a user sets belong to what the viewer shows: a single clip keeps
// them as its stored in and out offsets (the range a Viewer export takes),
// a playlist item as its marks (its range in the playlist); over a whole
// playlist they stay on the timeline.
#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/cviewslider.h"
#include "CommonUi/ctimecodebox.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"

#include <QSignalBlocker>

#include <algorithm>

void CClipViewer::setMarks(int in, int out) {
  const int last = std::max(0, m_duration - 1);
  m_inFrame = std::clamp(in, 0, last);
  m_outFrame = std::clamp(out, 0, last);
  {
    const QSignalBlocker block(m_viewSlider);
    m_viewSlider->setMarkOut(m_outFrame);
    m_viewSlider->setMarkIn(m_inFrame);
  }
  m_tcIn->setTimecode(corvel::CTimecode(m_startFrame + static_cast<std::uint32_t>(m_inFrame), m_frameMode));
  m_tcOut->setTimecode(corvel::CTimecode(m_startFrame + static_cast<std::uint32_t>(m_outFrame), m_frameMode));
  m_tcDur->setTimecode(
      corvel::CTimecode(static_cast<std::uint32_t>(std::max(0, m_outFrame - m_inFrame) + 1), m_frameMode));
  storeMarks();
}

void CClipViewer::storeMarks() {
  if (m_clip == nullptr || m_player == nullptr) return;
  switch (m_player->mode()) {
    case 1:
      m_clip->setInFrame(static_cast<std::uint32_t>(m_inFrame));
      m_clip->setOutFrame(m_outFrame);
      break;
    case 3: {
      // An item's marks count from the clip's own first timecode; the
      // playlist follows them through the clip's mark signals.
      const corvel::CTimecode start = m_clip->metadata(1).startTimecode;
      m_clip->setEdlMarkIn(corvel::CTimecode(start.GetFrame() + static_cast<std::uint32_t>(m_inFrame),
                                             start.GetFrameMode()));
      m_clip->setEdlMarkOut(corvel::CTimecode(start.GetFrame() + static_cast<std::uint32_t>(m_outFrame),
                                              start.GetFrameMode()));
      break;
    }
    default:
      break;
  }
}

void CClipViewer::readItemMarks() {
  if (m_clip == nullptr || m_player == nullptr || m_player->mode() != 3) return;
  const EdlItemInfo item = m_clip->edlInfo();
  if (!item.markIn.IsValid() || !item.markOut.IsValid()) return;
  const std::uint32_t in = m_clip->getInFrame(3);
  const std::int32_t out = m_clip->getOutFrame(3);
  // Marks outside the clip, or crossed, leave the clip's own range shown.
  if (m_duration <= 0 || out < 0 || in > static_cast<std::uint32_t>(out) || out >= m_duration) return;
  m_inFrame = static_cast<int>(in);
  m_outFrame = out;
}

void CClipViewer::onMarkInBtnClicked() {
  if (m_clip == nullptr || m_duration <= 0) return;
  const int at = playPosition();
  // A mark-out before the new mark-in goes to the end.
  setMarks(at, m_outFrame < at ? m_duration - 1 : m_outFrame);
}

void CClipViewer::onMarkOutBtnClicked() {
  if (m_clip == nullptr || m_duration <= 0) return;
  const int at = playPosition();
  // A mark-in after the new mark-out goes to the start.
  setMarks(m_inFrame > at ? 0 : m_inFrame, at);
}

void CClipViewer::onMarkInChangedFromProgress(int frame) {
  if (m_clip == nullptr || m_duration <= 0 || (m_showMode != 0 && m_showMode != 1)) return;
  setMarks(frame, m_viewSlider->markOut() < frame ? m_duration - 1 : m_viewSlider->markOut());
}

void CClipViewer::onMarkOutChangedFromProgress(int frame) {
  if (m_clip == nullptr || m_duration <= 0 || (m_showMode != 0 && m_showMode != 1)) return;
  setMarks(frame < m_viewSlider->markIn() ? 0 : m_viewSlider->markIn(), frame);
}

void CClipViewer::gotoPrevClipMarkIn() { gotoNeighbourMarkIn(-1); }

void CClipViewer::gotoNextClipMarkIn() { gotoNeighbourMarkIn(1); }

void CClipViewer::gotoNeighbourMarkIn(int step) {
  if (m_clip == nullptr || m_player == nullptr) return;
  // A whole playlist on the timeline: its items' starts.
  if (!m_itemStarts.isEmpty()) {
    const auto after = std::upper_bound(m_itemStarts.cbegin(), m_itemStarts.cend(), playPosition());
    const auto holding = static_cast<int>(after - m_itemStarts.cbegin()) - 1;
    const int target = std::max(0, holding) + step;
    if (target >= 0 && target < m_itemStarts.size()) cueTo(m_itemStarts.at(target));
    return;
  }
  // One item of a playlist: its neighbour becomes the loaded item.
  if (m_player->mode() == 3) {
    const QSharedPointer<Playlist> playlist = m_player->playlist().toStrongRef();
    const int target = m_player->playlistItem() + step;
    if (!playlist || m_engine == nullptr || target < 0 || target >= playlist->size()) return;
    m_cueMarkInOnOpen = true;
    m_engine->setCurPLItem(playlist.toWeakRef(), target);
    if (m_player->playlistItem() != target) m_cueMarkInOnOpen = false;
    return;
  }
  // A single clip: its neighbour in the clip browser becomes current.
  m_cueMarkInOnOpen = true;
  if (!emit sigStepClip(m_clip, step)) m_cueMarkInOnOpen = false;
}
