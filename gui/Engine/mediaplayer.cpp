/*
 * Drives one engine player: it loads a clip (mode 1), a playlist (mode 2) or a single playlist
 * item (mode 3), cues and plays it, and sends it colour settings. The change slots clear the old
 * state, store the new source and announce it; a playlist or item is then readied at once, a clip
 * when its parameter holder signals a reset. While m_readying is set, state changes and frames
 * from the engine are ignored. Frames pass through the single slot m_pendingFrame, where the
 * delivering thread waits until the viewer takes the frame or it is dropped.
 */
#include "Engine/mediaplayer.h"

#include "Engine/Playlist/playlist.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/paintwakeup.h"
#include "capplog.h"

#include <fendrel/Clip.h>
#include <fendrel/DeliverBuffer.h>

#include <QMetaType>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const char* const kMediaPlayerSource = "Engine\\MediaPlayer\\MediaPlayer";
const char* const kListenerSource = "Engine\\MediaPlayer\\PlayStateListenerImpl";
// A frame is offered, waited for up to 500 ms, offered again and given up after 1000 ms. An
// untaken frame thus gets about two paint requests before it is skipped.
constexpr auto kHandOverWait = std::chrono::milliseconds(500);
constexpr qint64 kHandOverLimitMs = 1000;

// These are macros so that __LINE__ names the line of the logging call.
#define MP_INFO(function, ...) CAppLog::write(CAppLog::LOG_INFO, kMediaPlayerSource, __LINE__, function, __VA_ARGS__)
#define MP_ERROR(function, ...) CAppLog::write(CAppLog::LOG_ERROR, kMediaPlayerSource, __LINE__, function, __VA_ARGS__)

// Compares bytes, not numbers: a NaN equals the same NaN, while 0.0 and -0.0 count as different.
bool sameBits(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

}  // namespace

// ---- listener and capture ----

corvel::RESULT PlayStateListenerImpl::NotifyStateChanged(std::int32_t runMode, std::int32_t playState) {
  CAppLog::write(CAppLog::LOG_INFO, kListenerSource, __LINE__, "PlayStateListenerImpl::NotifyStateChanged", "%s", "");
  m_owner->NotifyStateChanged(runMode, playState);
  return 0;
}

corvel::RESULT PlayStateListenerImpl::NotifyAudioOutput(corvel::CAudioDeliverBuffer*) {
  CAppLog::write(CAppLog::LOG_INFO, kListenerSource, __LINE__, "PlayStateListenerImpl::NotifyAudioOutput", "%s", "");
  return 0;
}

corvel::RESULT PlayStateListenerImpl::NotifyVideoOutput(corvel::CVideoDeliverBuffer*) {
  // Only logged. The frames that are shown arrive through VideoCaptureImpl::NotifyVideoBuffer.
  CAppLog::write(CAppLog::LOG_INFO, kListenerSource, __LINE__, "PlayStateListenerImpl::NotifyVideoOutput", "%s", "");
  return 0;
}

corvel::RESULT PlayStateListenerImpl::NotifyError(std::int32_t, corvel::RESULT) {
  CAppLog::write(CAppLog::LOG_INFO, kListenerSource, __LINE__, "PlayStateListenerImpl::NotifyError", "%s", "");
  return 0;
}

corvel::RESULT PlayStateListenerImpl::NotifyReadyCompleted(std::int32_t, corvel::RESULT) {
  CAppLog::write(CAppLog::LOG_INFO, kListenerSource, __LINE__, "PlayStateListenerImpl::NotifyReadyCompleted", "%s",
                 "");
  m_owner->NotifyReadyCompleted();
  return 0;
}

corvel::RESULT VideoCaptureImpl::NotifyVideoBuffer(boost::shared_ptr<corvel::IVideoDeliverBuffer> buffer) {
  return m_owner->NotifyVideoBufferCapture(std::move(buffer));
}

corvel::RESULT VideoCaptureImpl::NotifyVideoScale(const corvel::VIDEO_FORMAT*) {
  m_owner->notifyVideoScale();
  return 0;
}

corvel::RESULT VideoCaptureImpl::NotifyFrameMetadata(boost::shared_ptr<corvel::IClipMeta> meta) {
  m_owner->notifyFrameMetadata(std::move(meta));
  return 0;
}

// ---- lifecycle ----

MediaPlayer::MediaPlayer(corvel::IPlayer* player) : m_player(player), m_stateListener(this), m_videoCapture(this) {
  // sigVideoScale carries this type, and a queued connection can only pass types registered with
  // Qt's meta-type system.
  qRegisterMetaType<corvel::VIDEO_SCALE>("corvel::VIDEO_SCALE");
  initPlayer();
}

void MediaPlayer::initPlayer() {
  if (m_player == nullptr) return;
  // The steps depend on each other's success: if this one fails, neither the listener nor the
  // capture is installed, and the player delivers no states or frames to this object.
  if (m_player->SetMediaPriority(1) < 0) {
    MP_ERROR("MediaPlayer::initPlayer", "Player->SetMediaPriority(%d) error", 1);
    return;
  }
  if (m_player->SetStateListener(&m_stateListener) < 0) {
    MP_ERROR("MediaPlayer::initPlayer", "Player->SetStateListener Error");
    return;
  }
  if (m_player->SetVideoCapture(&m_videoCapture) < 0) MP_ERROR("MediaPlayer::initPlayer", "Player->SetVideoCapture Error");
}

MediaPlayer::~MediaPlayer() {
  // The clip is stopped and unreadied while the callbacks are still installed. They are then taken
  // off because both are members of this object, and the engine must not keep pointers to them.
  // The engine player itself is not deleted here.
  clearPlayClip();
  if (m_player != nullptr) {
    m_player->SetStateListener(nullptr);
    m_player->SetVideoCapture(nullptr);
  }
  m_player = nullptr;
}

// ---- operations ----

void MediaPlayer::stop() {
  if (m_player != nullptr) m_player->Stop(false);
}

void MediaPlayer::disconnectVpData() {
  if (m_vpData != nullptr) {
    disconnect(m_vpData, &ParameterDataNotifier::sigNotifierDataReseted, this, &MediaPlayer::slotVpDataReseted);
    disconnect(m_vpData, &ParameterDataNotifier::sigNotifierDataChanged, this, &MediaPlayer::slotVpDataChanged);
  }
}

void MediaPlayer::dropPendingFrame() {
  // Takes the frame out under the lock but lets go of it at the end of the function, so the
  // buffer's release does not run with m_frameMutex held.
  boost::shared_ptr<corvel::IVideoDeliverBuffer> dropped;
  {
    std::lock_guard<std::mutex> lock(m_frameMutex);
    dropped.swap(m_pendingFrame);
  }
  // The delivering thread leaves its wait at once, as when the viewer takes
  // the frame.
  m_frameTaken.notify_all();
}

void MediaPlayer::clearPlayClip() {
  disconnectVpData();
  // Without a current clip a delivered frame is not waited for: the player
  // can stop and unready while this thread, the one that takes frames, is
  // busy here.
  m_currentClip = nullptr;
  // The order is stop, drop, unready: dropping the frame frees a delivering thread that may still
  // wait in NotifyVideoBufferCapture before the player is told to unready. m_playlist keeps its
  // old reference, which is why the colour and flip code tests m_mode before using it.
  stop();
  dropPendingFrame();
  if (m_player != nullptr) m_player->UnReady();
  m_vpData = nullptr;
  // With both marks at 0, the next applyColorSetting treats the holder's block as changed,
  // whatever the old copies contain.
  m_currentParamsSet = 0;
  m_defaultParamsSet = 0;
  m_mode = 0;
  m_playlistItem = -1;
}

bool MediaPlayer::cueup(std::uint32_t frame) {
  if (m_player == nullptr) return false;
  // Only a running player is stopped first; the two values are the last ones NotifyStateChanged
  // accepted.
  const bool playing = m_runMode.load() == 1 && m_playState.load() == 2;
  if (m_playlistMode) {
    if (playing) m_player->Stop(false);
    const QSharedPointer<Playlist> playlist = m_playlist.toStrongRef();
    const std::uint32_t limit = playlist ? static_cast<std::uint32_t>(playlist->framesBefore(-1)) : 0U;
    // A frame past the end goes back to the start: in a list of 100 frames 99 is kept and 100
    // becomes 0. An expired playlist has limit 0, so any frame becomes 0.
    if (frame >= limit) frame = 0;
  } else {
    CClipDataNotifier* clip = m_currentClip.load();
    // Having no clip is not an error: there is nothing to cue, and false would make the caller
    // report a failure.
    if (clip == nullptr) return true;
    if (playing) m_player->Stop(false);
    if (frame >= clip->metadata(1).durationTimecode.GetFrame()) frame = 0;
  }
  if (m_player->Cueup(static_cast<std::int32_t>(frame), false) < 0) {
    MP_ERROR("MediaPlayer::cueup", "IPlayer->Cueup Error");
    return false;
  }
  return true;
}

int MediaPlayer::play(int frame) {
  MP_INFO("MediaPlayer::play", "Enter");
  CClipDataNotifier* clip = m_currentClip.load();
  if (clip == nullptr || m_player == nullptr) return 0;
  // -1 means from where the player stands now. The function returns 0 whether or not playback
  // began, so callers learn nothing from the result.
  if (frame == -1) {
    std::int32_t at = 0;
    m_player->GetCurrentFrame(&at);
    frame = at;
  }
  if (m_playlistMode) {
    const QSharedPointer<Playlist> playlist = m_playlist.toStrongRef();
    const std::uint32_t length = playlist ? static_cast<std::uint32_t>(playlist->framesBefore(-1)) : 0U;
    if (static_cast<std::uint32_t>(frame) > length) frame = 0;
  } else {
    const std::uint32_t duration = clip->metadata(1).durationTimecode.GetFrame();
    // Starting on the last frame restarts the clip, as nothing would be left to play: with 100
    // frames, 98 plays on and 99 becomes 0. Negative frames turn into very large unsigned values
    // and also start at 0.
    if (static_cast<std::uint32_t>(frame) >= duration - 1U) frame = 0;
  }
  m_player->Play(frame, -1);
  MP_INFO("MediaPlayer::play", "Leave");
  return 0;
}

std::uint32_t MediaPlayer::getCurrentFrame() {
  std::int32_t frame = 0;
  // A failed query and a missing player both read as frame 0.
  if (m_player != nullptr && m_player->GetCurrentFrame(&frame) < 0) frame = 0;
  return static_cast<std::uint32_t>(frame);
}

corvel::RESULT MediaPlayer::setSpeed(float speed) {
  return m_player != nullptr ? m_player->SetSpeed(speed) : corvel::rc::FAIL;
}

void MediaPlayer::setLoopMode(int loop) {
  if (m_player != nullptr) m_player->SetLoopMode(loop != 0);
}

void MediaPlayer::getEffectiveArea(corvel::EFFECTIVE_AREA* area) {
  if (m_player != nullptr) m_player->GetEffectiveArea(area);
}

corvel::RESULT MediaPlayer::enableFrameMetadata(bool enable) {
  return m_player != nullptr ? m_player->EnableFrameMetadata(enable) : corvel::rc::FAIL;
}

void MediaPlayer::setDisplaySetting(std::int32_t a1, std::int32_t a2, std::int32_t a3, std::int32_t a4,
                                    std::int32_t a5, std::int32_t a6, std::int32_t a7, std::int32_t a8,
                                    std::int32_t a9, std::int32_t a10, bool* a11) {
  if (m_player == nullptr) return;
  // Playback stops and the waiting frame goes first, since that frame was made under the old
  // setting. Playback is not resumed here.
  stop();
  dropPendingFrame();
  corvel::VIDEO_SCALE scale{};
  scale.width = a1;
  scale.height = a2;
  scale.reduction = a3;
  // The arguments do not follow the order of the fields: a7 is set before a6 here, and a9 comes
  // before a8 in the marker line.
  scale.markerAspect = a7;
  scale.markerTarget = a6;
  std::int32_t anamorphic = a4;
  corvel::DEBAYER_SETTING debayer{a5, false};
  corvel::MARKER_LINE marker{a9, a8, a10};
  m_player->SetDisplaySetting(&scale, &anamorphic, &debayer, &marker, a11);
}

void MediaPlayer::applyShowMode(int which) {
  // A playlist gets parameters for its whole list, a clip or single item one colour block, and
  // mode 0 sends nothing. m_showMode itself is left as it is.
  if (m_mode == 2) {
    changePLColorParam(which);
  } else if (m_mode == 1 || m_mode == 3) {
    sendColorSetting(which);
  }
}

void MediaPlayer::sendColorSetting(int which) {
  if (m_vpData == nullptr || m_player == nullptr) return;
  // 1 sends the current block and 0 the default one; other values send nothing. Unlike
  // applyColorSetting, this copies and sends without checking for a change, each time under a new
  // version.
  if (which == 1) {
    m_currentParams = m_vpData->currentParam();
    m_currentParamsSet = 1;
    const std::uint32_t version = nextCurrentVersion();
    // Must follow the copy from the holder, which would otherwise overwrite the flag.
    m_currentParams.force_apply = m_gammaEditorVisible.load();
    m_currentParams.elzone_enable = m_elZone;
    m_player->SetColorSetting(&m_currentParams, version);
  } else if (which == 0) {
    m_defaultParams = m_vpData->defaultParam();
    m_defaultParamsSet = 1;
    const std::uint32_t version = nextDefaultVersion();
    m_defaultParams.force_apply = m_gammaEditorVisible.load();
    m_player->SetColorSetting(&m_defaultParams, version);
  }
}

void MediaPlayer::changePLColorParam(int which) {
  const QSharedPointer<Playlist> playlist = m_playlist.toStrongRef();
  if (!playlist || m_player == nullptr) return;
  EdlParamList params = playlist->calcColorParams(which == 1);
  for (corvel::EDL_PARAM& p : params.params()) {
    // An entry may come without a colour block, hence the null test.
    if (p.colorParam != nullptr) p.colorParam->force_apply = m_gammaEditorVisible.load();
  }
  const std::uint32_t version = which != 0 ? nextCurrentVersion() : nextDefaultVersion();
  const corvel::RESULT r = m_player->SetEDLParameters(&params.params(), version);
  if (r != 0) MP_ERROR("MediaPlayer::changePLColorParam", "Fail to set colorparam to playlist. res: 0x%x",
                       static_cast<unsigned>(r));
}

void MediaPlayer::sendPlaylistParams(bool current, std::uint32_t version) {
  const QSharedPointer<Playlist> playlist = m_playlist.toStrongRef();
  if (!playlist) return;  // an expired playlist gets nothing
  // Sends under the version the caller passes instead of drawing a new one. m_player is not tested
  // here; applyColorSetting has done so.
  EdlParamList params = playlist->calcColorParams(current);
  m_player->SetEDLParameters(&params.params(), version);
}

bool MediaPlayer::applyColorSetting(std::uint32_t version, bool force) {
  if (m_currentClip.load() == nullptr || m_player == nullptr || m_vpData == nullptr) return false;
  // The top four bits of a version tell which block it belongs to: 0x10000005 gives 1, the current
  // block, and 0x00000005 gives 0, the default block. 0x20000000 gives 2 and is refused.
  const std::uint32_t space = version >> 28;
  if (space > 1) return false;
  const bool current = space == 1;
  ColorParam& copy = current ? m_currentParams : m_defaultParams;
  int& isSet = current ? m_currentParamsSet : m_defaultParamsSet;
  const ColorParam& block = current ? m_vpData->currentParam() : m_vpData->defaultParam();
  // A reference to the member rather than a copy, so the sending code below reads whatever it
  // holds after the version functions have run.
  std::uint32_t& held = current ? m_currentVersion : m_defaultVersion;
  const bool editorShown = m_gammaEditorVisible.load();
  copy.force_apply = editorShown;
  // A copy not yet set counts as changed. force_apply is not compared, so showing or hiding the
  // gamma editor alone is no change.
  const bool changed = !(isSet != 0 && isSameColorParam(copy, block));
  auto takeBlock = [&] {
    copy = block;
    copy.force_apply = editorShown;
    isSet = 1;
    if (current) {
      nextCurrentVersion();
    } else {
      nextDefaultVersion();
    }
  };
  // With the version already held and nothing changed, the block is sent again only while the
  // gamma editor is shown; otherwise false tells the caller that nothing went out. A changed block
  // is always copied and given a new version. An unchanged one gets a new version only when
  // forced, and with a differing version it goes out under the held one.
  if (!force && version == held) {
    if (changed) {
      takeBlock();
    } else if (!editorShown) {
      return false;
    }
  } else if (changed) {
    takeBlock();
  } else if (force) {
    if (current) {
      nextCurrentVersion();
    } else {
      nextDefaultVersion();
    }
  }
  if (m_mode == 2) {
    sendPlaylistParams(current, held);
  } else {
    if (current) copy.elzone_enable = m_elZone;
    m_player->SetColorSetting(&copy, held);
  }
  return true;
}

void MediaPlayer::setFlip(int flipType) {
  if (m_player == nullptr) return;
  const auto flip = static_cast<corvel::FLIP_TYPE>(flipType);
  const QSharedPointer<Playlist> playlist = m_playlist.toStrongRef();
  // In a playlist the flip is stored in the current item and reaches the engine with the list's
  // parameters, not through SetFlipType. A single item stores it and also sets it on the player; a
  // plain clip only sets it on the player.
  if (m_mode == 2) {
    if (playlist) playlist->setCurrentItemFlip(flip);
    changePLColorParam(m_showMode != 0 ? 1 : 0);
  } else if (m_mode == 3) {
    if (playlist) playlist->setItemFlip(m_playlistItem, flip);
    m_player->SetFlipType(flip);
  } else {
    m_player->SetFlipType(flip);
  }
}

void MediaPlayer::setAnamorphic(int value) {
  const QSharedPointer<Playlist> playlist = m_playlist.toStrongRef();
  if (!playlist) return;
  // The value is only recorded in the playlist, and a plain clip records nothing. The player gets
  // its anamorphic value through setDisplaySetting.
  if (m_mode == 2) {
    playlist->setCurrentItemAnamorphic(static_cast<std::uint32_t>(value));
  } else if (m_mode == 3) {
    playlist->setItemAnamorphic(m_playlistItem, static_cast<std::uint32_t>(value));
  }
}

boost::shared_ptr<corvel::IVideoDeliverBuffer> MediaPlayer::takeVideoBuffer() {
  boost::shared_ptr<corvel::IVideoDeliverBuffer> frame;
  {
    std::lock_guard<std::mutex> lock(m_frameMutex);
    // Emptying the slot is what ends the wait in NotifyVideoBufferCapture; the notify only makes
    // it look at once. The result is null when no frame is pending, for instance after a timeout.
    frame.swap(m_pendingFrame);
  }
  m_frameTaken.notify_all();
  return frame;
}

bool MediaPlayer::isSameColorParam(const ColorParam& a, const ColorParam& b) {
  // Values of an optional group count only if the group is enabled: two blocks with cdl_enable off
  // are the same even if their asc_cdl differ. A new field of ColorParam has to be compared here
  // too, or applyColorSetting will not notice when it changes.
  if (a.input_color != b.input_color || a.input_gamma != b.input_gamma || a.input_range != b.input_range ||
      a.input_invootf != b.input_invootf || a.ict_color != b.ict_color)
    return false;
  if (a.ict_gain_enable != b.ict_gain_enable) return false;
  if (a.ict_gain_enable && !(sameBits(&a.ict_gain0, &b.ict_gain0, sizeof(float)) &&
                             sameBits(&a.ict_gain1, &b.ict_gain1, sizeof(float)) &&
                             sameBits(&a.ict_gain2, &b.ict_gain2, sizeof(float))))
    return false;
  if (a.ict_wb_enable != b.ict_wb_enable) return false;
  if (a.ict_wb_enable &&
      (a.ict_wb_camtype != b.ict_wb_camtype || a.ict_kelvin_from != b.ict_kelvin_from ||
       a.ict_kelvin_to != b.ict_kelvin_to || a.ict_tint_from != b.ict_tint_from || a.ict_tint_to != b.ict_tint_to))
    return false;
  if (a.ict_vp_enable != b.ict_vp_enable) return false;
  if (a.ict_vp_enable && (a.ict_vp_kelvin != b.ict_vp_kelvin || a.ict_vp_blend != b.ict_vp_blend ||
                          a.ict_vp_meta_kelvin != b.ict_vp_meta_kelvin || a.ict_vp_meta_blend != b.ict_vp_meta_blend))
    return false;
  if (a.ict_sharpness != b.ict_sharpness) return false;
  if (a.ict_lut_enable != b.ict_lut_enable) return false;
  if (a.ict_lut_enable && a.ict_lut_name != b.ict_lut_name) return false;
  if (a.ict_lut_data_enable != b.ict_lut_data_enable) return false;
  if (a.ict_lut_data_enable && !sameBits(a.ict_lut_data, b.ict_lut_data, sizeof(a.ict_lut_data))) return false;
  if (a.cdl_enable != b.cdl_enable) return false;
  if (a.cdl_enable && !sameBits(a.asc_cdl, b.asc_cdl, sizeof(a.asc_cdl))) return false;
  if (a.oct_lut_enable != b.oct_lut_enable) return false;
  if (a.oct_lut_enable && a.oct_lut_name != b.oct_lut_name) return false;
  if (a.hdr_enable != b.hdr_enable) return false;
  if (a.hdr_enable &&
      (a.hdr_in_name != b.hdr_in_name || a.hdr_yinv_name != b.hdr_yinv_name || a.hdr_out_name != b.hdr_out_name))
    return false;
  return a.elzone_enable == b.elzone_enable;
}

// ---- engine callbacks ----

void MediaPlayer::NotifyStateChanged(std::int32_t runMode, std::int32_t playState) {
  // A state that arrives while readying or without a clip is neither stored nor emitted. This
  // includes one caused by the stop in clearPlayClip, which clears the clip beforehand.
  if (m_readying.load() || m_currentClip.load() == nullptr) return;
  m_runMode = runMode;
  m_playState = playState;
  MP_INFO("MediaPlayer::NotifyStateChanged", "emit sigStateChanged(%d, %d)", runMode, playState);
  emit sigStateChanged(runMode, playState);
}

corvel::RESULT MediaPlayer::NotifyVideoBufferCapture(boost::shared_ptr<corvel::IVideoDeliverBuffer> buffer) {
  if (m_readying.load()) return 0;
  if (!buffer) return 1;
  PaintWakeup* wakeup = m_paintWakeup.load();
  // Without a clip, a painter or a picture nobody would take the frame, so the engine's thread
  // returns at once instead of waiting for the time limit.
  if (m_currentClip.load() == nullptr || wakeup == nullptr || buffer->GetPicture() == nullptr) return 0;
  QElapsedTimer timer;
  {
    std::lock_guard<std::mutex> lock(m_frameMutex);
    m_pendingFrame = std::move(buffer);
  }
  timer.start();
  for (;;) {
    MP_INFO("MediaPlayer::NotifyVideoBufferCapture", "emit sigVideoBufferReady");
    // Called without the lock, because takeVideoBuffer needs m_frameMutex to fetch the frame. The
    // request is repeated each round, so a paint that did not happen costs one wait and not the
    // frame.
    StatePaint(wakeup);
    std::unique_lock<std::mutex> lock(m_frameMutex);
    // The slot is tested again because the frame may have been taken during the paint request. The
    // predicate covers wake-ups without cause.
    if (m_pendingFrame) m_frameTaken.wait_for(lock, kHandOverWait, [this] { return !m_pendingFrame; });
    if (!m_pendingFrame) break;
    const qint64 waited = timer.elapsed();
    // The delivering thread must not hang on a viewer that does not paint: the frame is discarded
    // and the next one gets its chance.
    if (waited >= kHandOverLimitMs) {
      m_pendingFrame.reset();
      MP_INFO("MediaPlayer::NotifyVideoBufferCapture", "Skip frame by Timeout %d", static_cast<int>(waited));
      break;
    }
    MP_INFO("MediaPlayer::NotifyVideoBufferCapture", "Retry %d", static_cast<int>(waited));
  }
  return 0;
}

void MediaPlayer::notifyVideoScale() {
  if (m_readying.load() || m_player == nullptr) return;
  std::int32_t type = 0;
  corvel::VIDEO_SCALE scale{};
  // The scale is read back from the player, as VideoCaptureImpl does not pass on the format it was
  // given.
  m_player->GetVideoScale(&type, &scale);
  emit sigVideoScale(scale);
}

void MediaPlayer::notifyFrameMetadata(boost::shared_ptr<corvel::IClipMeta> meta) { emit sigMetadataUpdated(meta); }

// ---- change slots ----

void MediaPlayer::slotCurrentClipChanged(CClipDataNotifier* pClip, ParameterDataNotifier* pVpData) {
  // Set before anything is cued, because cueup and play choose between the playlist's length and
  // the clip's duration by it.
  m_playlistMode = false;
  emit sigAddToEdlBtnEnabled(true);
  MP_INFO("MediaPlayer::slotCurrentClipChanged", "MediaPlayer::slotCurrentClipChanged start");
  clearPlayClip();
  if (pClip != nullptr) {
    m_mode = 1;
    // The clip is stored but not readied here. That follows in slotVpDataReseted, and until
    // readyClip has run m_readying is left as it was.
    m_currentClip = pClip;
    m_vpData = pVpData;
    if (m_vpData != nullptr) {
      connect(m_vpData, SIGNAL(sigNotifierDataReseted()), this, SLOT(slotVpDataReseted()));
      connect(m_vpData, SIGNAL(sigNotifierDataChanged()), this, SLOT(slotVpDataChanged()));
    }
    MP_INFO("MediaPlayer::slotCurrentClipChanged", "send sigPlayClipChanged to Viewer to show the Clip's timecode on UI");
    emit sigPlayClipChanged(pClip);
  } else {
    MP_INFO("MediaPlayer::slotCurrentClipChanged",
            "currentClip is null, clearPlayClip, and send sigClearClip to Viewer to reset UI");
    emit sigClearClip();
    // Nothing will be readied on this path, so the flag is cleared here.
    m_readying = false;
  }
  MP_INFO("MediaPlayer::slotCurrentClipChanged", "MediaPlayer::slotCurrentClipChanged End");
}

void MediaPlayer::slotVpDataReseted() {
  MP_INFO("MediaPlayer::slotVpDataReseted", "%s", "");
  // The holder's parameters go out before the clip is readied, so that its
  // first developed frame already carries them for the viewer's show mode.
  sendColorSetting(m_showMode != 0 ? 1 : 0);
  readyClip();
}

void MediaPlayer::readyClip() {
  CClipDataNotifier* clip = m_currentClip.load();
  if (clip == nullptr || m_player == nullptr) return;
  MP_INFO("MediaPlayer::readyClip", "%s", "");
  // A clip object without an engine clip stays the current clip, but there is nothing to hand to
  // the player.
  if (clip->getIClip() == nullptr) {
    m_readying = false;
    return;
  }
  if (m_player->Ready(clip->getIClip(), false) < 0) {
    MP_ERROR("MediaPlayer::readyClip", "Player->Ready Error");
    // A clip that cannot be readied is forgotten, so that play and cueup do nothing instead of
    // working on a player without media.
    m_currentClip = nullptr;
    m_readying = false;
    return;
  }
  // Must come before cueup: while the flag is set, NotifyVideoBufferCapture discards frames, and
  // the cued first picture would be lost.
  m_readying = false;
  if (!cueup(clip->currentFrame())) {
    m_currentClip = nullptr;
    clip->notifyClipError();
  }
}

void MediaPlayer::slotCurrentPlaylistChanged(QWeakPointer<Playlist> pl, ParameterDataNotifier* pVpData) {
  const QSharedPointer<Playlist> playlist = pl.toStrongRef();
  m_playlistMode = !playlist.isNull();
  emit sigAddToEdlBtnEnabled(!m_playlistMode);
  MP_INFO("MediaPlayer::slotCurrentPlaylistChanged", "MediaPlayer::slotCurrentPlaylistChanged start");
  clearPlayClip();
  if (playlist) {
    m_mode = 2;
    m_playlist = pl;
    // One clip stands in for the whole list. It must not be null for playback, as play and the
    // state and frame callbacks do nothing without a current clip.
    m_currentClip = playlist->firstClip();
    m_vpData = pVpData;
    if (m_vpData != nullptr) connect(m_vpData, SIGNAL(sigNotifierDataChanged()), this, SLOT(slotVpDataChanged()));
    emit sigPlayClipChanged(m_currentClip.load());
    ReadyPlayList();
  } else {
    MP_INFO("MediaPlayer::slotCurrentPlaylistChanged",
            "currentClip is null, clearPlayClip, and send sigClearClip to Viewer to reset UI");
    emit sigClearClip();
    m_readying = false;
  }
  MP_INFO("MediaPlayer::slotCurrentPlaylistChanged", "MediaPlayer::slotCurrentClipChanged End");
}

void MediaPlayer::ReadyPlayList() {
  const QSharedPointer<Playlist> playlist = m_playlist.toStrongRef();
  if (!playlist || m_player == nullptr) {
    m_readying = false;
    return;
  }
  const std::vector<corvel::IClip*> clips = playlist->getPlayItems();
  const std::vector<corvel::EDIT_RANGE> ranges = playlist->getItemRanges();
  const EdlParamList params = playlist->calcColorParams(m_showMode != 0);
  // The colour parameters and their version travel with ReadyClips, so no separate colour call is
  // needed before the first frame. The same show mode must choose both the parameters and the
  // version.
  const std::uint32_t version = m_showMode != 0 ? nextCurrentVersion() : nextDefaultVersion();
  const corvel::RESULT r =
      m_player->ReadyClips(clips, ranges, params.params(), false, static_cast<std::int32_t>(version));
  if (r < 0) {
    MP_ERROR("MediaPlayer::ReadyPlayList", "Player->ReadyClips Error");
    m_readying = false;
    m_currentClip = nullptr;
    return;
  }
  // Cleared before the cue for the same reason as in readyClip.
  m_readying = false;
  // This position counts frames over the whole list, the scale cueup uses when it compares with
  // framesBefore(-1).
  const int frame = playlist->framesBefore(playlist->currentIndex);
  if (!cueup(static_cast<std::uint32_t>(frame)))
    MP_ERROR("MediaPlayer::ReadyPlayList", "Playlist cueup to frame %d failed.", frame);
}

void MediaPlayer::slotCurPLItemChanged(QWeakPointer<Playlist> pl, int idx, ParameterDataNotifier* pVpData) {
  MP_INFO("MediaPlayer::slotCurPLItemChanged", "MediaPlayer::slotCurPLItemChanged start");
  clearPlayClip();
  const QSharedPointer<Playlist> playlist = pl.toStrongRef();
  const QSharedPointer<PlaylistItem> item = playlist ? playlist->item(idx) : QSharedPointer<PlaylistItem>();
  if (playlist && item) {
    m_mode = 3;
    m_playlist = pl;
    // Remembered so that later flip, anamorphic and colour changes are written back to this item
    // and not to the playlist's current one.
    m_playlistItem = idx;
    m_currentClip = item->clip;
    m_vpData = pVpData;
    if (m_vpData != nullptr) connect(m_vpData, SIGNAL(sigNotifierDataChanged()), this, SLOT(slotVpDataChanged()));
    emit sigPlayClipChanged(item->clip);
    readyPLItem();
  } else {
    MP_INFO("MediaPlayer::slotCurPLItemChanged",
            "currentClip is null, clearPlayClip, and send sigClearClip to Viewer to reset UI");
    emit sigClearClip();
    m_readying = false;
  }
  MP_INFO("MediaPlayer::slotCurPLItemChanged", "MediaPlayer::slotCurrentClipChanged End");
}

void MediaPlayer::readyPLItem() {
  CClipDataNotifier* clip = m_currentClip.load();
  // Sent before Ready, as in slotVpDataReseted, so that the first frame already has the item's
  // colours.
  sendColorSetting(m_showMode != 0 ? 1 : 0);
  corvel::IClip* engineClip = clip != nullptr ? clip->getIClip() : nullptr;
  if (m_player == nullptr || m_player->Ready(engineClip, false) < 0) {
    MP_ERROR("MediaPlayer::readyPLItem", "Player->Ready Error");
    m_readying = false;
    m_currentClip = nullptr;
    return;
  }
  m_readying = false;
  const std::uint32_t frame = clip->currentFrame();
  // Unlike readyClip, a failed cue is only logged here and the item stays current.
  if (!cueup(frame)) MP_ERROR("MediaPlayer::readyPLItem", "Playlist item cueup to frame %d failed.", static_cast<int>(frame));
}

void MediaPlayer::slotVpDataChanged() {
  MP_INFO("MediaPlayer::slotVpDataChanged", "%s", "");
  if (m_vpData != nullptr) {
    const QSharedPointer<Playlist> playlist = m_playlist.toStrongRef();
    // The edit is written to the playlist first, because changePLColorParam computes its
    // parameters from the playlist and would otherwise send the old colours. The holder's current
    // block is stored whichever block the viewer shows.
    if (playlist && m_mode == 2) playlist->setCurrentItemColorParam(m_vpData->currentParam());
    if (playlist && m_mode == 3) playlist->setItemColorParam(m_playlistItem, m_vpData->currentParam());
  }
  if (m_mode == 2) {
    changePLColorParam(m_showMode != 0 ? 1 : 0);
  } else {
    sendColorSetting(m_showMode != 0 ? 1 : 0);
  }
}

// Only remembered here; it reaches the engine as force_apply with the next colour settings sent.
void MediaPlayer::slotGammaEditorVisiblityChanged(bool bVisible) { m_gammaEditorVisible = bVisible; }
