#include "ParameterSetting/cparametersetting.h"

#include "EDL/playlist.h"
#include "Engine/ParameterMng/parametermng.h"

CParameterSetting::CParameterSetting(QWidget* parent) : QWidget(parent) {
  readMetaParams(m_clipMeta, nullptr, 0);
}

CParameterSetting::~CParameterSetting() = default;

void CParameterSetting::getCurrentParam(ParamSettingData& data) const { data.cinema = m_controls.cinema; }

void CParameterSetting::slotCurrentClipChanged(CClipDataNotifier* pClipData, ParameterDataNotifier* pParaData) {
  m_pItemParam = nullptr;
  m_pClipData = pClipData;
  m_pParaData = pParaData;
  if (m_pClipData != nullptr && m_pParaData != nullptr) m_pParaData->notifyDataReseted();
}

void CParameterSetting::slotCurrentPlaylistChanged(QWeakPointer<Playlist> pl, ParameterDataNotifier* pParaData) {
  m_pItemParam = nullptr;
  const QSharedPointer<Playlist> playlist = pl.toStrongRef();
  m_pClipData = playlist != nullptr ? playlist->firstClip() : nullptr;
  m_pParaData = pParaData;
}

void CParameterSetting::slotCurPLItemChanged(QWeakPointer<Playlist> pl, int idx, ParameterDataNotifier* pParaData) {
  m_pParaData = pParaData;
  const QSharedPointer<Playlist> playlist = pl.toStrongRef();
  const QSharedPointer<PlaylistItem> item = playlist != nullptr ? playlist->item(idx) : nullptr;
  if (item == nullptr) return;  // the playlist is gone or the index is not one of its items
  loadClipParam(item->clip, &item->paramSettingData, false);
}

void CParameterSetting::loadClipParam(CClipDataNotifier* clip, ParamSettingData* params, bool notify) {
  (void)notify;  // no controls to recompute from yet
  m_pClipData = clip;
  m_pItemParam = params;
  if (clip != nullptr) readClipMeta(clip->getIClip(), m_clipMeta);
  // Only the cinema part reaches the controls.
  if (params != nullptr) m_controls.cinema = params->cinema;
}
