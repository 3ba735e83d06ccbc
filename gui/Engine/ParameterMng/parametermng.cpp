/*
 * Tracks which clip, playlist or item is on screen and announces each change by signal, along with
 * the notifier that holds its colour blocks. Clips keep their notifier in m_notifiers between
 * visits, while playlists and items share the single slot m_listNotifier, which is replaced at
 * each switch. A switch first lets go of the previous target, then settles the new clip pointer
 * and fills the blocks, and emits last, so receivers find the state complete. The clip pointers
 * held here are raw; a connection to destroyed() removes them when a clip goes.
 */
#include "Engine/ParameterMng/parametermng.h"

#include "CommonUi/mainparts.h"

#include "Engine/cclipdatanotifier.h"
#include "Engine/Grading/cparameterCalc.h"
#include "capplog.h"

#include <fendrel/Clip.h>

#include <algorithm>
#include <cstring>

namespace {

const char* const kParameterMngSource = "Engine\\ParameterMng\\parametermng";

// The values a notifier's current and default blocks start from (every
// field not named here zero or empty).
ColorParam constructionValues() {
  ColorParam p;
  p.input_color = 2;
  p.input_gamma = 1;
  p.input_range = 1;
  p.input_invootf = 0;
  p.ict_gain_enable = false;
  p.ict_gain0 = 1.0f;
  p.ict_gain1 = 1.0f;
  p.ict_gain2 = 1.0f;
  p.ict_wb_enable = false;
  p.ict_wb_camtype = 0;
  p.ict_kelvin_from = 0;
  p.ict_kelvin_to = 0;
  p.ict_tint_from = 0;
  p.ict_tint_to = 0;
  p.ict_vp_enable = false;
  p.ict_vp_kelvin = 0;
  p.ict_vp_blend = 0.0f;
  p.ict_vp_meta_kelvin = 0;
  p.ict_vp_meta_blend = 0.0f;
  p.ict_sharpness = 0;
  p.ict_color = 2;
  p.ict_lut_enable = false;
  p.ict_lut_name.clear();
  p.ict_lut_data_enable = false;
  std::fill(std::begin(p.ict_lut_data), std::end(p.ict_lut_data), 0.0f);
  p.cdl_enable = false;
  const float cdl[10] = {1, 0, 1, 1, 0, 1, 1, 0, 1, 1};
  std::copy(std::begin(cdl), std::end(cdl), std::begin(p.asc_cdl));
  p.oct_lut_enable = true;
  p.oct_lut_name = L"DEFAULT";
  p.hdr_enable = false;
  p.hdr_in_name.clear();
  p.hdr_yinv_name.clear();
  p.hdr_out_name.clear();
  p.elzone_enable = false;
  p.force_apply = false;
  return p;
}

// A record with every field zero and every text empty.
ColorParam zeroed() {
  ColorParam p;
  p.input_color = 0;
  p.input_gamma = 0;
  p.input_range = 0;
  p.input_invootf = 0;
  p.ict_gain_enable = false;
  p.ict_gain0 = p.ict_gain1 = p.ict_gain2 = 0.0f;
  p.ict_wb_enable = false;
  p.ict_wb_camtype = p.ict_kelvin_from = p.ict_kelvin_to = p.ict_tint_from = p.ict_tint_to = 0;
  p.ict_vp_enable = false;
  p.ict_vp_kelvin = 0;
  p.ict_vp_blend = 0.0f;
  p.ict_vp_meta_kelvin = 0;
  p.ict_vp_meta_blend = 0.0f;
  p.ict_sharpness = 0;
  p.ict_color = 0;
  p.ict_lut_enable = false;
  p.ict_lut_name.clear();
  p.ict_lut_data_enable = false;
  std::fill(std::begin(p.ict_lut_data), std::end(p.ict_lut_data), 0.0f);
  p.cdl_enable = false;
  std::fill(std::begin(p.asc_cdl), std::end(p.asc_cdl), 0.0f);
  p.oct_lut_enable = false;
  p.oct_lut_name.clear();
  p.hdr_enable = false;
  p.hdr_in_name.clear();
  p.hdr_yinv_name.clear();
  p.hdr_out_name.clear();
  p.elzone_enable = false;
  p.force_apply = false;
  return p;
}

}  // namespace

ParameterDataNotifier::ParameterDataNotifier(QObject* parent)
    : QObject(parent), m_current(constructionValues()), m_default(constructionValues()), m_look(zeroed()) {
  // Only the current block starts with these two stages on. The first resetToDefault() overwrites
  // them with the default block's false.
  m_current.ict_gain_enable = true;
  m_current.cdl_enable = true;
}

ParameterDataNotifier::~ParameterDataNotifier() = default;

ParameterMng::ParameterMng(QObject* parent) : QObject(parent) {}

// The list notifier has no parent, so it is deleted here, at once and without waiting for an event
// loop. The notifiers of clips are freed by the map.
ParameterMng::~ParameterMng() { delete m_listNotifier.data(); }

ParameterDataNotifier* ParameterMng::getParameterData(CClipDataNotifier* clip) const {
  // Keys are compared by address and not dereferenced, so asking about a clip that is already
  // deleted is allowed and gives null.
  for (const auto& [key, notifier] : m_notifiers) {
    if (key == clip) return notifier.get();
  }
  return nullptr;
}

void ParameterMng::slotClipError() { clearCurrentClip(); }

void ParameterMng::clearCurrentClip() {
  CAppLog::write(CAppLog::LOG_INFO, kParameterMngSource, __LINE__, "ParameterMng::clearCurrentClip",
                 "send sigCurrentClipChanged to the Veiwer and VpSetting, set All UI to Default");
  // Done before the test for a current clip, because an item without a clip leaves m_currentClip
  // null while its notifier still exists.
  dropListNotifier();
  if (m_currentClip == nullptr) return;
  disconnect(m_currentClip, SIGNAL(sigClipError()), this, SLOT(slotClipError()));
  // Reset before the signal goes out, so a receiver that asks currentClip() already gets null.
  m_currentClip = nullptr;
  emit sigCurrentClipChanged(nullptr, nullptr);
}

bool ParameterMng::setCurrentClip(CClipDataNotifier* clip) {
  // The old error connection goes first, even when the same clip is chosen again; otherwise
  // connecting below would make slotClipError run twice for one error. Null with nothing current
  // returns false before anything is dropped.
  if (m_currentClip != nullptr) {
    disconnect(m_currentClip, SIGNAL(sigClipError()), this, SLOT(slotClipError()));
  } else if (clip == nullptr) {
    return false;
  }
  dropListNotifier();
  if (clip == nullptr) {
    m_currentClip = nullptr;
    emit sigCurrentClipChanged(nullptr, nullptr);
    return false;
  }
  m_currentClip = clip;
  watchClip(clip);
  connect(clip, SIGNAL(sigClipError()), this, SLOT(slotClipError()));
  // A clip that erred earlier will not signal again for it, so its state is asked for.
  // clearCurrentClip() undoes the connection just made and announces null. No notifier has been
  // created yet, so the map gets no entry.
  if (clip->hasClipError()) {
    clearCurrentClip();
    return false;
  }
  // Reads the marks through the clip's timecode source and stores them as frames within the clip.
  // With a start timecode of 1000 and a mark in at 1010, the in frame becomes 10.
  const int source = clip->timecodeSource();
  clip->setInFrame(clip->getInFrame(source));
  clip->setOutFrame(clip->getOutFrame(source));
  CAppLog::write(CAppLog::LOG_INFO, kParameterMngSource, __LINE__, "ParameterMng::setCurrentClip",
                 "set current clip = %s", clip->fileName().toUtf8().constData());

  const auto found = m_notifiers.find(clip);
  if (found != m_notifiers.end() && found->second) {
    CAppLog::write(CAppLog::LOG_INFO, kParameterMngSource, __LINE__, "ParameterMng::setCurrentClip",
                   "get the VpData from map, and send sigCurrentClipChanged to Viewer and VpSetting");
    ParameterDataNotifier* notifier = found->second.get();
    // Cuts the connections made to this notifier's signals during the last visit. It has to come
    // before the emit, since receivers connect again in answer to it and would otherwise be called
    // twice.
    notifier->disconnect();
    notifier->resetToDefault();
    emit sigCurrentClipChanged(clip, notifier);
    return true;
  }

  CAppLog::write(CAppLog::LOG_INFO, kParameterMngSource, __LINE__, "ParameterMng::setCurrentClip",
                 "create a new VpData and insert into map, then send sigCurrentClipChanged to Viewer and VpSetting");
  auto created = std::make_unique<ParameterDataNotifier>();
  // Taken before the move. Moving the unique_ptr does not move the object, so the pointer stays
  // valid for the rest of the method.
  ParameterDataNotifier* notifier = created.get();
  m_notifiers[clip] = std::move(created);
  corvel::IClipMeta* meta = nullptr;
  if (clip->getIClip() != nullptr && corvel::Succeeded(clip->getIClip()->GetClipMeta(&meta)) && meta != nullptr) {
    // The result is not tested: when the metadata has no such block, the default block keeps its
    // construction values. The look asks for kind 1 and falls back to kind 0, so a clip without a
    // look shows its defaults.
    meta->GetDefaultColorParam(0, &notifier->defaultParam());
    if (meta->GetDefaultColorParam(1, &notifier->lookParam()) != corvel::rc::OK)
      meta->GetDefaultColorParam(0, &notifier->lookParam());
  }
  notifier->resetToDefault();
  emit sigCurrentClipChanged(clip, notifier);
  return true;
}

// Asks the panel at the moment of the switch. Without a panel the answer is false and items keep
// their chosen LED-wall values.
bool ParameterMng::followsMetadata() {
  const CParameterCalc* panel = commonui::MainPart<CParameterCalc>::get();
  if (panel == nullptr) return false;
  ParamSettingData values;
  panel->currentPanelValues(values);
  return values.cinema.input.vpMetaCheck;
}

void ParameterMng::adoptLedWallValues(Playlist& playlist, int index) {
  const QSharedPointer<PlaylistItem> item = playlist.item(index);
  if (!item) return;
  // Only an item with stored colours has them changed, so one without does not gain a set through
  // setItemColorParam. With a chosen kelvin of 6500 and a metadata kelvin of 4300, the copy goes
  // back with 4300. The panel values below are updated in either case.
  if (item->haveParam) {
    ColorParam copy = item->colorParam;
    copy.ict_vp_kelvin = copy.ict_vp_meta_kelvin;
    copy.ict_vp_blend = copy.ict_vp_meta_blend;
    playlist.setItemColorParam(index, copy);
  }
  InputParam& input = item->paramSettingData.cinema.input;
  input.vpCheck = input.metaVpCheck;
  input.vpKelvin = input.metaVpKelvin;
  input.vpBlend = input.metaVpBlend;
}

bool ParameterMng::setCurrentPlaylist(QWeakPointer<Playlist> pl) {
  // The strong reference keeps the playlist alive through the signals emitted below. A vanished
  // playlist is refused with nothing changed, whereas an empty one or one without clips is refused
  // after the previous clip was cleared.
  const QSharedPointer<Playlist> playlist = pl.toStrongRef();
  if (!playlist) return false;
  clearCurrentClip();
  if (playlist->items.isEmpty()) return false;
  m_currentClip = playlist->firstClip();
  if (m_currentClip == nullptr) {
    CAppLog::write(CAppLog::LOG_ERROR, kParameterMngSource, __LINE__, "ParameterMng::setCurrentPlaylist",
                   "There is no valid clip in current playlist");
    return false;
  }
  watchClip(m_currentClip);
  // Adoption comes before the signal so that receivers read the adopted values from the items. The
  // new notifier is sent with its construction values.
  if (followsMetadata()) {
    for (int i = 0; i < playlist->size(); ++i) adoptLedWallValues(*playlist, i);
  }
  emit sigCurrentPlaylistChanged(pl, newListNotifier());
  return true;
}

bool ParameterMng::setCurPLItem(QWeakPointer<Playlist> pl, int index) {
  const QSharedPointer<Playlist> playlist = pl.toStrongRef();
  if (!playlist || !playlist->item(index)) return false;
  clearCurrentClip();
  const bool follow = followsMetadata();
  const QSharedPointer<PlaylistItem> item = playlist->item(index);
  m_currentClip = item->clip;
  if (m_currentClip != nullptr) watchClip(m_currentClip);
  ParameterDataNotifier* notifier = newListNotifier();
  // Must precede the two getColorParam calls: the current block is taken from the item's stored
  // colours, which adoption may just have changed.
  if (follow) adoptLedWallValues(*playlist, index);
  item->getColorParam(true, &notifier->currentParam());
  item->getColorParam(false, &notifier->defaultParam());
  emit sigCurPLItemChanged(pl, index, notifier);
  return true;
}

void ParameterMng::watchClip(CClipDataNotifier* clip) {
  // One connection per clip is enough however often it is chosen. Qt cannot detect a duplicate
  // connection to a lambda, so the set does.
  if (m_watched.contains(clip)) return;
  m_watched.insert(clip);
  // The pointer is captured, never cast back from the QObject being
  // destroyed: only its value is used.
  connect(clip, &QObject::destroyed, this, [this, clip] { forgetClip(clip); });
}

void ParameterMng::forgetClip(CClipDataNotifier* clip) {
  // Removed so that a new clip at the same address is watched again. The signal goes out before
  // the erase, so the old notifier still exists while receivers turn away from it.
  m_watched.remove(clip);
  if (m_currentClip == clip) {
    m_currentClip = nullptr;
    emit sigCurrentClipChanged(nullptr, nullptr);
  }
  m_notifiers.erase(clip);
}

void ParameterMng::dropListNotifier() {
  if (m_listNotifier) m_listNotifier->deleteLater();
  // Cleared at once although the object lives on until its deferred deletion, so the slot is free
  // for the next notifier.
  m_listNotifier = nullptr;
}

ParameterDataNotifier* ParameterMng::newListNotifier() {
  dropListNotifier();
  m_listNotifier = new ParameterDataNotifier();
  return m_listNotifier.data();
}
