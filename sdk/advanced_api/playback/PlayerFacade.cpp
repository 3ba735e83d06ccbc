/*
 * Puts one lasting player object in front of a replaceable kind player. Ready and ReadyClips read
 * a clip's codec, map it to a kind, and let ChoosePlayer keep the current kind player or build
 * another through the factory for that kind. The other operations forward to the kind player when
 * there is one. Many setters also store their value first, so settings made before the first
 * Ready, or under an earlier kind player, can be handed to the next one by Reapply.
 */
#include "playback/PlayerFacade.h"

#include <fendrel/Clip.h>
#include <fendrel/Log.h>
#include "playback/FuncTrace.h"
#include "playback/PlayerFactory.h"

#include <new>

namespace corvel {

IPlayer::~IPlayer() = default;

// Every operation runs inside a trace scope named after it.
#define PLAYER_TRACE(op) CFuncTrace trace(this, "corvel::CPlayer::" op)

namespace {

constexpr const char* kReady = "corvel::CPlayer::Ready";
constexpr const char* kReadyClips = "corvel::CPlayer::ReadyClips";

const char* KindName(PlayerKind kind) {
  switch (kind) {
    case PlayerKind::Raw:
      return "RAW";
    case PlayerKind::Seq:
      return "Seq";
    case PlayerKind::Quarro:
      // Leaves the switch for the return below it, which also gives a value outside the
      // enumeration a name.
      break;
  }
  return "Quarro";
}

// The clip's codec type through its metadata.
RESULT ReadCodec(IClip* clip, std::uint32_t* codec) {
  // A successful call can still leave meta null, so the pointer is tested apart from the result.
  // On either failure codec keeps the value the caller gave it, and the callers log that value.
  IClipMeta* meta = nullptr;
  const RESULT r = clip->GetClipMeta(&meta);
  if (Failed(r)) return r;
  if (meta == nullptr) return rc::FAIL;
  return meta->GetVideoCodec(codec);
}

}  // namespace

// The host pointer is kept for the factory calls made in ChoosePlayer, so it must stay valid for
// as long as Ready or ReadyClips can be called.
CPlayer::CPlayer(CLocalHost* host) : m_host(host) {}

CPlayer::~CPlayer() {
  PLAYER_TRACE("~CPlayer");
  // Resetting here destroys the kind player while the trace scope is still open. Left to member
  // destruction, it would go after the scope had closed.
  m_player.reset();
}

RESULT CPlayer::QueryInterface(std::int32_t id, void** out) {
  PLAYER_TRACE("QueryInterface");
  if (out == nullptr) return rc::INVALID_ARG;
  // For another interface id, out is left unwritten. On a match the caller gets this same object,
  // and no reference is counted here.
  if (id != IID_PLAYER) return rc::NOT_PROVIDED;
  *out = static_cast<IPlayer*>(this);
  return rc::OK;
}

// Operations that need something prepared answer NOT_PREPARED while there is no kind player. Stop,
// UnReady and the Cancel calls answer OK instead, as there is nothing to undo.
RESULT CPlayer::GetCurrentClip(IClip** clip) {
  PLAYER_TRACE("GetCurrentClip");
  return m_player ? m_player->GetCurrentClip(clip) : rc::NOT_PREPARED;
}

RESULT CPlayer::GetCurrentFrame(std::int32_t* frame) {
  PLAYER_TRACE("GetCurrentFrame");
  return m_player ? m_player->GetCurrentFrame(frame) : rc::NOT_PREPARED;
}

RESULT CPlayer::GetCurrentTimecode(CTimecode* timecode) {
  PLAYER_TRACE("GetCurrentTimecode");
  return m_player ? m_player->GetCurrentTimecode(timecode) : rc::NOT_PREPARED;
}

RESULT CPlayer::GetSpeed(float* speed) {
  PLAYER_TRACE("GetSpeed");
  return m_player ? m_player->GetSpeed(speed) : rc::NOT_PREPARED;
}

RESULT CPlayer::SetSpeed(float speed) {
  PLAYER_TRACE("SetSpeed");
  return m_player ? m_player->SetSpeed(speed) : rc::NOT_PREPARED;
}

RESULT CPlayer::GetPlayState(std::int32_t* state) {
  PLAYER_TRACE("GetPlayState");
  // The state is set before forwarding, so a caller asking before any Ready gets PLAY_STATE_NONE
  // together with OK rather than an error.
  if (state != nullptr) *state = PLAY_STATE_NONE;
  return m_player ? m_player->GetPlayState(state) : rc::OK;
}

RESULT CPlayer::IsBusy(bool* busy) {
  PLAYER_TRACE("IsBusy");
  return m_player ? m_player->IsBusy(busy) : rc::NOT_PREPARED;
}

RESULT CPlayer::GetVideoScale(std::int32_t* type, VIDEO_SCALE* scale) {
  PLAYER_TRACE("GetVideoScale");
  // The stored values are written first and answer the call when there is no kind player. With
  // one, the same pointers are passed on and it may overwrite them.
  if (type != nullptr) *type = m_scaleType;
  if (scale != nullptr) *scale = m_scale;
  return m_player ? m_player->GetVideoScale(type, scale) : rc::OK;
}

RESULT CPlayer::SetVideoScale(std::int32_t type, const VIDEO_SCALE* scale) {
  PLAYER_TRACE("SetVideoScale");
  if (scale == nullptr) return rc::INVALID_ARG;
  m_scaleType = type;
  m_scale = *scale;
  return m_player ? m_player->SetVideoScale(type, scale) : rc::OK;
}

RESULT CPlayer::SetDisplaySetting(VIDEO_SCALE* scale, std::int32_t* anamorphic, DEBAYER_SETTING* debayer,
                                  MARKER_LINE* marker, bool* displayOutput) {
  PLAYER_TRACE("SetDisplaySetting");
  if (scale == nullptr) return rc::INVALID_ARG;
  // One negative marker value resets both. For example, aspect 2 with target -1 becomes aspect 6
  // with target 3. The change is made in the caller's structure, so the caller, m_scale and the
  // kind player all see the same pair.
  if (scale->markerAspect < 0 || scale->markerTarget < 0) {
    scale->markerAspect = 6;
    scale->markerTarget = 3;
  }
  m_scale = *scale;
  // Only scale is required. A null for one of the others keeps its stored value, and the null
  // itself is forwarded to the kind player.
  if (anamorphic != nullptr) m_anamorphic = *anamorphic;
  if (debayer != nullptr) m_debayer = *debayer;
  if (marker != nullptr) m_marker = *marker;
  if (displayOutput != nullptr) m_displayOutput = *displayOutput;
  return m_player ? m_player->SetDisplaySetting(scale, anamorphic, debayer, marker, displayOutput) : rc::OK;
}

RESULT CPlayer::GetMediaPriority(std::int32_t* priority) {
  PLAYER_TRACE("GetMediaPriority");
  if (priority != nullptr) *priority = m_mediaPriority;
  return m_player ? m_player->GetMediaPriority(priority) : rc::OK;
}

RESULT CPlayer::SetMediaPriority(std::int32_t priority) {
  PLAYER_TRACE("SetMediaPriority");
  m_mediaPriority = priority;
  return m_player ? m_player->SetMediaPriority(priority) : rc::OK;
}

RESULT CPlayer::SetStateListener(IPlayStateListener* listener) {
  PLAYER_TRACE("SetStateListener");
  m_listener = listener;
  return m_player ? m_player->SetStateListener(listener) : rc::OK;
}

RESULT CPlayer::SetEDLParameters(const std::vector<EDL_PARAM>* params, std::uint32_t colorStamp) {
  PLAYER_TRACE("SetEDLParameters");
  return m_player ? m_player->SetEDLParameters(params, colorStamp) : rc::OK;
}

RESULT CPlayer::GetAudioChannelMix(void* mix) {
  PLAYER_TRACE("GetAudioChannelMix");
  return m_player ? m_player->GetAudioChannelMix(mix) : rc::NOT_PREPARED;
}

RESULT CPlayer::SetAudioChannelMix(void* mix) {
  PLAYER_TRACE("SetAudioChannelMix");
  return m_player ? m_player->SetAudioChannelMix(mix) : rc::NOT_PREPARED;
}

RESULT CPlayer::EnableFrameMetadata(bool enable) {
  PLAYER_TRACE("EnableFrameMetadata");
  return m_player ? m_player->EnableFrameMetadata(enable) : rc::OK;
}

RESULT CPlayer::GetCurrentFrameMetadata() {
  PLAYER_TRACE("GetCurrentFrameMetadata");
  return m_player ? m_player->GetCurrentFrameMetadata() : rc::OK;
}

// Brings a newly made kind player up to the settings stored in the facade. It dereferences
// m_player, so it may run only after the new player has been assigned. The colour comes as an
// argument because Ready passes the stored one while ReadyClips passes that of its first parameter
// entry, which may be null.
void CPlayer::Reapply(const ColorParam* colour) {
  IPlayer& p = *m_player;
  p.Initialize(m_initValue);
  p.SetMediaPriority(m_mediaPriority);
  p.SetDisplaySetting(&m_scale, &m_anamorphic, &m_debayer, &m_marker, &m_displayOutput);
  p.SetFlipType(m_flip);
  p.SetLoopMode(m_loop);
  p.SetColorSetting(colour, m_colorStamp);
  p.SetStateListener(m_listener);
  p.SetVideoCapture(m_capture);
  p.SetPlayerOptions(m_options);
}

// Makes m_player fit the wanted kind. Kept means the present player already plays that kind, so
// its settings are not applied again. Created means a new player was made and given the stored
// settings. Failed leaves m_player empty, even if there was a player before the call.
CPlayer::Choice CPlayer::ChoosePlayer(bool playlist, std::int32_t codec, PlayerKind kind,
                                      const ColorParam* colour) {
  const char* name = playlist ? kReadyClips : kReady;
  // Image sequences cannot form a playlist: such a request leaves no kind
  // player.
  const bool sequencePlaylist = playlist && kind == PlayerKind::Seq;
  std::int32_t current = 0;
  // A player that cannot report its codec counts as unknown and is replaced. The comparison is by
  // kind, so two codecs that map to the same kind share one player.
  const bool known = m_player && Succeeded(GetCodecType(&current));
  if (known && !sequencePlaylist && PlayerKindOfCodec(current) == kind) {
    CRV_LOG(3, "<%s><No change player %d>", name, static_cast<int>(codec));
    return Choice::Kept;
  }
  // The old player goes before the factory runs, so the two do not exist side by side. The cost is
  // that a failed creation cannot fall back to the old one.
  if (m_player) {
    CRV_LOG(3, "<%s><Delete player %d>", name, static_cast<int>(current));
    m_player.reset();
  }
  CRV_LOG(3, "<%s><Create %s player %d>", name, KindName(kind), static_cast<int>(codec));
  // Tested after the deletion above, so a refused sequence playlist also drops the previous
  // player. The log line about creating has been written by then.
  if (sequencePlaylist) return Choice::Failed;
  IPlayer* made = nullptr;
  // The outcome is judged by the pointer alone. A kind without a factory leaves made null and ends
  // in the same failure branch as a factory that delivers nothing.
  if (const PlayerFactory factory = GetPlayerFactory(kind)) factory(m_host, &made);
  if (made == nullptr) {
    CRV_LOG(3, "<%s><Cannot create player %d>", name, static_cast<int>(codec));
    return Choice::Failed;
  }
  m_player.reset(made);
  Reapply(colour);
  return Choice::Created;
}

// Prepares a single clip. The clip, codec and kind checks come before ChoosePlayer, so a rejected
// clip leaves the current kind player in place. Once ChoosePlayer has not failed, m_player is set
// and can be used without a test.
RESULT CPlayer::Ready(IClip* clip, bool flag) {
  PLAYER_TRACE("Ready");
  if (clip == nullptr) return rc::INVALID_ARG;
  std::uint32_t codec = 0;
  if (Failed(ReadCodec(clip, &codec))) {
    CRV_LOG(3, "<%s><Cannot get codec type %d>", kReady, static_cast<int>(codec));
    return rc::MEDIA_INFO;
  }
  const auto kind = PlayerKindOfCodec(static_cast<std::int32_t>(codec));
  if (!kind) {
    CRV_LOG(3, "<%s><Codec not supported %d>", kReady, static_cast<int>(codec));
    return rc::CODEC_NOT_SUPPORTED;
  }
  if (ChoosePlayer(false, static_cast<std::int32_t>(codec), *kind, &m_colour) == Choice::Failed) return rc::FAIL;
  return m_player->Ready(clip, flag);
}

RESULT CPlayer::ReadyClips(const std::vector<IClip*>& clips, const std::vector<EDIT_RANGE>& ranges,
                           const std::vector<EDL_PARAM>& params, bool flag, std::int32_t colorStamp) {
  PLAYER_TRACE("ReadyClips");
  if (clips.empty()) return rc::INVALID_ARG;
  // This starting value only shows up in the failure log below, when no clip is usable or the
  // codec read fails before writing one.
  std::uint32_t codec = 11;
  IClip* first = nullptr;
  // The first clip that is not null decides the kind for the whole list. With {null, A, B} the
  // codec is read from A, B is not examined here, and the list is passed on unchanged with its
  // null entry.
  for (IClip* c : clips) {
    if (c != nullptr) {
      first = c;
      break;
    }
  }
  if (first == nullptr || Failed(ReadCodec(first, &codec))) {
    CRV_LOG(3, "<%s><Cannot get codec type %d>", kReadyClips, static_cast<int>(codec));
    return rc::MEDIA_INFO;
  }
  const auto kind = PlayerKindOfCodec(static_cast<std::int32_t>(codec));
  if (!kind) {
    CRV_LOG(3, "<%s><Codec not supported %d>", kReadyClips, static_cast<int>(codec));
    return rc::CODEC_NOT_SUPPORTED;
  }
  // An empty parameter list gives a null colour. The value is used only if a new player is made;
  // m_colour, which Ready uses, is not changed by it.
  const ColorParam* colour = params.empty() ? nullptr : params.front().colorParam;
  switch (ChoosePlayer(true, static_cast<std::int32_t>(codec), *kind, colour)) {
    case Choice::Failed:
      // Image sequences cannot form a playlist.
      return *kind == PlayerKind::Seq ? rc::NOT_PROVIDED : rc::FAIL;
    case Choice::Kept:
    case Choice::Created:
      break;
  }
  return m_player->ReadyClips(clips, ranges, params, flag, colorStamp);
}

RESULT CPlayer::UpdateReady(bool flag) {
  PLAYER_TRACE("UpdateReady");
  return m_player ? m_player->UpdateReady(flag) : rc::OK;
}

RESULT CPlayer::CancelReady(bool flag) {
  PLAYER_TRACE("CancelReady");
  return m_player ? m_player->CancelReady(flag) : rc::OK;
}

RESULT CPlayer::UnReady() {
  PLAYER_TRACE("UnReady");
  return m_player ? m_player->UnReady() : rc::OK;
}

RESULT CPlayer::PlayAll() {
  PLAYER_TRACE("PlayAll");
  return m_player ? m_player->PlayAll() : rc::NOT_PREPARED;
}

RESULT CPlayer::Play(std::int32_t first, std::int32_t last) {
  PLAYER_TRACE("Play");
  return m_player ? m_player->Play(first, last) : rc::NOT_PREPARED;
}

RESULT CPlayer::Cueup(std::int32_t frame, bool flag) {
  PLAYER_TRACE("Cueup");
  return m_player ? m_player->Cueup(frame, flag) : rc::NOT_PREPARED;
}

RESULT CPlayer::Stop(bool flag) {
  PLAYER_TRACE("Stop");
  return m_player ? m_player->Stop(flag) : rc::OK;
}

RESULT CPlayer::InitializeAudioOutput(void* output) {
  PLAYER_TRACE("InitializeAudioOutput");
  return m_player ? m_player->InitializeAudioOutput(output) : rc::NOT_PREPARED;
}

RESULT CPlayer::GetVideoCapture(IVideoCapture** capture) {
  PLAYER_TRACE("GetVideoCapture");
  if (capture != nullptr) *capture = m_capture;
  return m_player ? m_player->GetVideoCapture(capture) : rc::OK;
}

RESULT CPlayer::SetVideoCapture(IVideoCapture* capture) {
  PLAYER_TRACE("SetVideoCapture");
  m_capture = capture;
  return m_player ? m_player->SetVideoCapture(capture) : rc::OK;
}

RESULT CPlayer::SetColorSetting(const ColorParam* colour, std::uint32_t colorStamp) {
  PLAYER_TRACE("SetColorSetting");
  // A null colour keeps the stored one, but the stamp is replaced on every call.
  if (colour != nullptr) m_colour = *colour;
  m_colorStamp = colorStamp;
  return m_player ? m_player->SetColorSetting(colour, colorStamp) : rc::OK;
}

RESULT CPlayer::SetDebayerSetting(const DEBAYER_SETTING* debayer) {
  PLAYER_TRACE("SetDebayerSetting");
  // The same field is written by SetDisplaySetting, so whichever call came last decides what a new
  // kind player receives.
  if (debayer != nullptr) m_debayer = *debayer;
  return m_player ? m_player->SetDebayerSetting(debayer) : rc::OK;
}

RESULT CPlayer::SetFlipType(FLIP_TYPE flip) {
  PLAYER_TRACE("SetFlipType");
  m_flip = flip;
  return m_player ? m_player->SetFlipType(flip) : rc::OK;
}

RESULT CPlayer::SetSharpness(std::int32_t sharpness) {
  PLAYER_TRACE("SetSharpness");
  m_sharpness = sharpness;
  return m_player ? m_player->SetSharpness(sharpness) : rc::OK;
}

RESULT CPlayer::SetLoopMode(bool loop) {
  PLAYER_TRACE("SetLoopMode");
  m_loop = loop;
  return m_player ? m_player->SetLoopMode(loop) : rc::OK;
}

RESULT CPlayer::GetLoopMode(bool* loop) {
  PLAYER_TRACE("GetLoopMode");
  if (loop != nullptr) *loop = m_loop;
  return m_player ? m_player->GetLoopMode(loop) : rc::OK;
}

RESULT CPlayer::GetEffectiveArea(EFFECTIVE_AREA* area) {
  PLAYER_TRACE("GetEffectiveArea");
  return m_player ? m_player->GetEffectiveArea(area) : rc::NOT_PREPARED;
}

RESULT CPlayer::GetCodecType(std::int32_t* codec) {
  PLAYER_TRACE("GetCodecType");
  return m_player ? m_player->GetCodecType(codec) : rc::NOT_PREPARED;
}

RESULT CPlayer::CancelByClip(IClip* clip) {
  PLAYER_TRACE("CancelByClip");
  return m_player ? m_player->CancelByClip(clip) : rc::OK;
}

RESULT CPlayer::SetPlayerOptions(std::uint8_t options) {
  PLAYER_TRACE("SetPlayerOptions");
  m_options = options;
  return m_player ? m_player->SetPlayerOptions(options) : rc::OK;
}

RESULT CPlayer::Initialize(std::uint64_t value) {
  PLAYER_TRACE("Initialize");
  // Reapply passes this value to a new kind player before any other setting.
  m_initValue = value;
  return m_player ? m_player->Initialize(value) : rc::OK;
}

RESULT CPlayer::Finalize() {
  PLAYER_TRACE("Finalize");
  return m_player ? m_player->Finalize() : rc::OK;
}

#undef PLAYER_TRACE

}  // namespace corvel

// Hands the new object to the caller through out. No kind player exists yet; the first successful
// Ready or ReadyClips makes it. With a null argument, out is not written.
corvel::RESULT CreatePlayer(CLocalHost* host, corvel::IPlayer** out) {
  if (host == nullptr || out == nullptr) return corvel::rc::INVALID_ARG;
  try {
    *out = new corvel::CPlayer(host);
    return corvel::rc::OK;
  } catch (...) {
    // Whatever was thrown stops here and is reported as OUT_OF_MEMORY, so callers get a result
    // code and a null pointer instead of an exception.
    CRV_LOG(0, "PANIC: Failed to create [IPlayer].");
    *out = nullptr;
    return corvel::rc::OUT_OF_MEMORY;
  }
}
