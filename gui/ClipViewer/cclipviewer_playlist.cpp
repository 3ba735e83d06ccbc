// The clip viewer's share of the EDL storyboard: the command that adds the
// shown clip to the current playlist, an item's parameters applied again
// after a paste, and a loaded playlist on the timeline (item marks, missing
// clips, the storyboard following the position).
#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/cviewslider.h"
#include "CommonUi/ctimecodebox.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>
#include <string>

void CClipViewer::slotAddPlayClipToEdl() {
  // Only a single clip is added; a shown playlist or item is already one.
  if (m_engine == nullptr || m_player == nullptr || m_player->mode() != 1 || m_clip == nullptr) return;
  PlaylistManager* playlists = m_engine->playlistManager();
  if (playlists == nullptr) return;
  const int flip = m_cmbFlip->currentIndex();
  const auto flipType = static_cast<corvel::FLIP_TYPE>(flip >= 0 ? flip + 1 : corvel::FLIP_TYPE_NONE);
  const std::uint32_t anamorphic = anamorphicValue();
  ParameterDataNotifier* parameters =
      m_engine->parameterMng() != nullptr ? m_engine->parameterMng()->getParameterData(m_clip) : nullptr;
  playlists->slotInsertClipToCurrentPlaylist(m_clip, flipType, anamorphic,
                                             parameters != nullptr ? &parameters->currentParam() : nullptr);
}

void CClipViewer::slotPLItemParamChange(QString strPlId, int idxItem) {
  if (m_engine == nullptr || m_player == nullptr) return;
  const QSharedPointer<Playlist> loaded = m_player->playlist().toStrongRef();
  if (!loaded || loaded->id != strPlId) return;
  if (m_player->mode() == 2) {
    // The whole playlist is loaded: the player gets every item's settings.
    m_player->updatePLColorParam();
  } else if (m_player->mode() == 3 && m_player->playlistItem() == idxItem) {
    // That item alone is loaded: it is made current again, so that the
    // grading panel and the player take its new settings.
    m_engine->setCurPLItem(loaded.toWeakRef(), idxItem);
  }
}

void CClipViewer::showPlaylistTimes(const QSharedPointer<Playlist>& playlist) {
  m_timelinePlaylist = playlist.toWeakRef();
  if (m_clip != nullptr) {
    const METADATE& meta = m_clip->metadata(0);
    setClipFrameSize(meta.width, meta.height);
    m_frameMode = meta.startTimecode.GetFrameMode();
  }
  // The playlist's own rate when it has one; its timeline starts at its
  // record start when that reads as a timecode.
  if (playlist->fps != 0) m_frameMode = static_cast<corvel::FRAMEMODE>(playlist->fps);
  if (m_frameMode == 0) m_frameMode = corvel::FRAMEMODE_24;
  m_startFrame = 0;
  corvel::CTimecode recordStart(0, m_frameMode);
  if (!playlist->recIn.isEmpty() && recordStart.SetString(playlist->recIn.toStdWString(), false))
    m_startFrame = recordStart.GetFrame();
  m_duration = std::max(0, playlist->framesBefore(-1));
  const int last = std::max(0, m_duration - 1);
  m_inFrame = 0;
  m_outFrame = last;
  m_tcIn->setTimecode(corvel::CTimecode(m_startFrame, m_frameMode));
  m_tcOut->setTimecode(corvel::CTimecode(m_startFrame + static_cast<std::uint32_t>(last), m_frameMode));
  m_tcDur->setTimecode(corvel::CTimecode(static_cast<std::uint32_t>(m_duration), m_frameMode));
  QList<int> starts;
  QList<int> missing;
  playlist->getItemStartFrames(starts, missing);
  m_itemStarts = starts;
  m_positionItem = -1;
  const QSignalBlocker block(m_viewSlider);
  m_viewSlider->setRange(0, last);
  m_viewSlider->setMarkOut(last);
  m_viewSlider->setMarkIn(0);
  m_viewSlider->clearChunks();
  m_viewSlider->setPlaylistMode(true);
  for (const int start : starts) m_viewSlider->appendChunkStart(start);
  for (const int start : missing) m_viewSlider->appendGapStart(start);
  m_viewSlider->setEdlHandles(0, 0, 0);
  m_viewSlider->setPosterFrame(0, false);
  m_viewSlider->update();
}

void CClipViewer::followPlaylistPosition(int frame) {
  // The item whose range holds the frame: the last start at or before it.
  const auto after = std::upper_bound(m_itemStarts.cbegin(), m_itemStarts.cend(), frame);
  const int index = after == m_itemStarts.cbegin() ? 0 : static_cast<int>(after - m_itemStarts.cbegin()) - 1;
  if (index == m_positionItem) return;
  m_positionItem = index;
  if (m_engine != nullptr && m_engine->playlistManager() != nullptr)
    m_engine->playlistManager()->selectStoryboardItem(index);
}
