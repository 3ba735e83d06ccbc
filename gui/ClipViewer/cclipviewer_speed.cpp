// The clip viewer's play speeds: the keys that step through them and the
// speed a playing clip takes. The player keeps a speed only while it plays
// (a stop or a cue returns it to normal), so the viewer keeps the choice and
// hands it over again whenever play starts.
#include "ClipViewer/cclipviewer.h"
#include "Engine/mediaplayer.h"

#include <algorithm>

const std::array<float, 4>& CClipViewer::playSpeeds() {
  static constexpr std::array<float, 4> speeds = {1.0F, 2.0F, 4.0F, 8.0F};
  return speeds;
}

void CClipViewer::onPlaySpeedDownBtnClicked() {
  m_speedIndex = std::max(0, m_speedIndex - 1);
  if (m_player != nullptr && !m_stopped.load()) m_player->setSpeed(playSpeed());
}

void CClipViewer::onPlaySpeedUpBtnClicked() {
  m_speedIndex = std::min(static_cast<int>(playSpeeds().size()) - 1, m_speedIndex + 1);
  if (m_player != nullptr && !m_stopped.load()) m_player->setSpeed(playSpeed());
}
