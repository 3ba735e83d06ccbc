// The kind-player frame that the RAW, compressed-video and sequence players
// share: the player object is a corvel::IPlayer and a CRawCtlMng whose worker
// is the command thread and whose state word (the owner state) tells every
// stage what the player does. Setters change the play command under its lock
// and commit a copy; at most one command is pending and later commits
// overwrite it. The command thread acts on the command, then runs the play
// step: it moves developed frames to the display and SDI stages, switches and
// prepares the colour-stage sets of playlist items, feeds read frames to the
// colour stage expected to finish first (stages that keep no timing: always
// the first of the set) and issues read requests. The
// display stage calls CallBackGui with each frame in request order.
//
// A kind player derives from CKindPlayer<read stage, colour stage>, supplies
// the clip preparation (Ready, ReadyClips, PrepareStages, PrepareNextItem),
// the per-frame metadata and the setters that are its own, sets the flags
// where it differs from the RAW player, and calls FinalizeFrame first in its
// destructor. One set of stages (no playlists) or two.
//
// The read stage offers ReadReq, GetOutBuf, PeekOutFile and Sync; a colour
// stage is a CRawCtlMngQue (constructed with the player as owner) with the
// fields m_itemIndex, m_groupState and m_decoding, and optionally the timing
// fields m_startMicros and m_lastDuration.
//
// Locks, in the order they may nest: play-command lock, then state lock (a
// shared mutex with upgrade locks), then capture lock and listener lock; the
// base's parameter mutex (held by the command thread for one command and one
// play step) before the state lock. The prepare lock guards only the
// preparation thread object.
#pragma once

#include <fendrel/Clip.h>
#include <fendrel/Log.h>
#include <fendrel/Player.h>
#include <fendrel/ResultCodes.h>
#include "base/ConsoleLine.h"
#include "playback/FuncTrace.h"
#include "playback/PlayerClipQuery.h"
#include "playback/RawCtlBufGui.h"
#include "playback/RawCtlMng.h"
#include "playback/RawCtlMngGui.h"
#include "playback/RawCtlMngSdi.h"
#include "playback/RawCtlReader.h"
#include "playback/RawCtlTiming.h"
#include "rawdev/RawDevObject.h"

#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvel {

// Group states of a colour-stage set (the state word of its first stage).
enum KIND_SET_STATE : std::int32_t {
  KIND_SET_FREE = 0,
  KIND_SET_PREPARING = 1,
  KIND_SET_PREPARED = 2,
  KIND_SET_ACTIVE = 3,
  KIND_SET_SWITCHING = 4,
  KIND_SET_RETIRED = 5,
};

template <class TRead, class TColour>
class CKindPlayer : public IPlayer, public CRawCtlMng {
 public:
  using ColourPtr = std::shared_ptr<TColour>;
  using ColourSet = std::vector<ColourPtr>;
  using CmdPtr = std::shared_ptr<_SRawPlayCmd>;

  // ---- IPlayer operations of the frame ----
  RESULT QueryInterface(std::int32_t, void**) override {
    CFuncTrace t(this, Name("QueryInterface"));
    return rc::NOT_PROVIDED;
  }
  RESULT GetCurrentClip(IClip** clip) override;
  RESULT GetCurrentFrame(std::int32_t* frame) override;
  RESULT GetCurrentTimecode(CTimecode* timecode) override;
  RESULT GetSpeed(float* speed) override;
  RESULT SetSpeed(float speed) override;
  RESULT GetPlayState(std::int32_t* state) override;
  RESULT IsBusy(bool* busy) override;
  RESULT GetMediaPriority(std::int32_t* priority) override;
  RESULT SetMediaPriority(std::int32_t priority) override;
  RESULT SetStateListener(IPlayStateListener* listener) override;
  RESULT GetAudioChannelMix(void*) override {
    CFuncTrace t(this, Name("GetAudioChannelMix"));
    return rc::NOT_PROVIDED;
  }
  RESULT SetAudioChannelMix(void*) override {
    CFuncTrace t(this, Name("SetAudioChannelMix"));
    return rc::NOT_PROVIDED;
  }
  RESULT EnableFrameMetadata(bool enable) override {
    m_lastMetaItem.store(-1);
    m_frameMeta.store(enable);
    return rc::OK;
  }
  RESULT GetCurrentFrameMetadata() override;
  RESULT UpdateReady(bool) override {
    CFuncTrace t(this, Name("UpdateReady"));
    std::lock_guard clip(m_clipLock);
    return rc::NOT_PREPARED;
  }
  RESULT CancelReady(bool) override {
    CFuncTrace t(this, Name("CancelReady"));
    std::lock_guard clip(m_clipLock);
    return rc::NOT_PREPARED;
  }
  RESULT UnReady() override;
  RESULT PlayAll() override {
    CFuncTrace t(this, Name("PlayAll"));
    return Play(-1, -1);
  }
  RESULT Play(std::int32_t first, std::int32_t last) override;
  RESULT Cueup(std::int32_t frame, bool flag) override;
  RESULT Stop(bool flag) override;
  RESULT InitializeAudioOutput(void*) override {
    CFuncTrace t(this, Name("InitializeAudioOutput"));
    return rc::NOT_PROVIDED;
  }
  RESULT GetVideoCapture(IVideoCapture** capture) override;
  RESULT SetVideoCapture(IVideoCapture* capture) override;
  RESULT SetLoopMode(bool loop) override {
    CFuncTrace t(this, Name("SetLoopMode"));
    m_loop.store(loop);
    return rc::OK;
  }
  RESULT GetLoopMode(bool* loop) override {
    CFuncTrace t(this, Name("GetLoopMode"));
    if (loop == nullptr) return rc::INVALID_ARG;
    *loop = m_loop.load();
    return rc::OK;
  }
  RESULT GetCodecType(std::int32_t* codec) override {
    CFuncTrace t(this, Name("GetCodecType"));
    if (codec == nullptr) return rc::INVALID_ARG;
    *codec = m_codec.load();
    return rc::OK;
  }
  RESULT CancelByClip(IClip* clip) override {
    CFuncTrace t(this, Name("CancelByClip"));
    if (clip != nullptr && clip == m_currentClip.load()) UnReady();
    return rc::OK;
  }
  RESULT SetPlayerOptions(std::uint8_t) override {
    CFuncTrace t(this, Name("SetPlayerOptions"));
    return rc::OK;
  }
  RESULT Initialize(std::uint64_t value) override;
  RESULT Finalize() override;

  // ---- settings shared by the kind players ----
  RESULT GetVideoScale(std::int32_t* type, VIDEO_SCALE* scale) override;
  RESULT SetVideoScale(std::int32_t type, const VIDEO_SCALE* scale) override;
  RESULT SetDisplaySetting(VIDEO_SCALE* scale, std::int32_t* anamorphic, DEBAYER_SETTING* debayer,
                           MARKER_LINE* marker, bool* displayOutput) override;
  RESULT SetColorSetting(const ColorParam* colour, std::uint32_t colorStamp) override;
  RESULT SetFlipType(FLIP_TYPE flip) override;
  RESULT GetEffectiveArea(EFFECTIVE_AREA* area) override;
  RESULT SetEDLParameters(const std::vector<EDL_PARAM>* params, std::uint32_t colorStamp) override;

  // ---- the frame's inner operations ----
  // Commits the play command (the caller holds the play-command lock): a new
  // pending command, or the pending one overwritten. result: 0 when
  // committed, else 0x82000010.
  CmdPtr CommitCommand(RESULT* result, bool wait);
  // 0, or -8 when the command thread cannot be started.
  std::int32_t StartThread();
  // The display stage's frame callback; always 0.
  std::int32_t CallBackGui(const RawCtlContPtr& container);
  void SetPlayState(std::int32_t state);
  void ClearCommands();
  void SetCurrentSpeed(float speed);

  // Snapshots for the engine's own checks.
  std::int32_t GetOwnerState() { return CRawCtlMng::GetState(); }
  std::int32_t ActiveSetIndex() const { return m_activeSet.load(); }
  const ColourSet& Set(int index) const { return m_sets[index & 1]; }

 protected:
  // prefix: the class as trace and log lines name it ("corvel::CRawPlayer");
  // dtorName: its destructor's trace name.
  // setCount: colour-stage sets built by Initialize (2, or 1 without
  // playlists).
  CKindPlayer(const char* prefix, const char* dtorName, const char* deviceRole, int setCount = 2);
  ~CKindPlayer() override;

  // Prepares the set that is not active for a playlist item (group state 1
  // on entry, 2 on success).
  virtual std::int32_t PrepareNextItem(_SRawPlayCmd& command, std::int32_t index) = 0;
  // Per-frame metadata; the caller holds the capture lock.
  virtual void SendFrameMetadata(std::int32_t frame, bool newItem) = 0;
  // Closes the read stage (UnReady).
  virtual void CloseRead() = 0;
  // Sets the active colour-stage set up for the play command (Ready,
  // ReadyClips, SetDisplaySetting, SetVideoScale): 0 or the stage's code.
  virtual std::int32_t PrepareStages(_SRawPlayCmd& command) = 0;

  // Takes the clip over into the play command (under the play-command lock).
  void TakeClip(IClip* clip);
  // The SDI output for the play command (under the play-command lock): true
  // when it runs.
  bool InitSdi();
  // The end of Ready and ReadyClips: SDI and display stages, the stage
  // set-up, play state and listener call; the set-up's result.
  RESULT FinishReady(const char* name);
  // The SDI test of SetDisplaySetting and SetVideoScale: whether the output's
  // state asks for a change although the values did not.
  bool SdiChangeDue(const char* name);
  // The playlist items of the play command from the caller's parameters
  // (under the play-command lock).
  void RebuildItems(const std::vector<EDL_PARAM>& params);

  // The start of Ready: the previous clip unreadied, the clip's codec type
  // taken, the command thread started, queued commands dropped, then the
  // clip checked and its facts and clip state read. rc::OK, or INVALID_ARG
  // for a missing or unavailable clip and, where chunkRefusal names the log
  // line to write, for a clip in chunks (state neither 1 nor 64).
  RESULT ReadyPrologue(const char* name, IClip* clip, PlayerClipFacts* facts, std::int32_t* state,
                       const char* chunkRefusal);
  // The start of ReadyClips once the lists are checked: the first available
  // item (null when none; *index its item, else 0) gives the default format
  // of clipless items, the default colour and the codec type (codecWithout
  // when there is none); then the command thread is started and queued
  // commands dropped.
  IClip* PlaylistPrologue(const std::vector<IClip*>& clips, const std::vector<EDL_PARAM>& params,
                          std::int32_t codecWithout, std::size_t* index);
  // The read records of a playlist's items, numbered one after the other
  // from frame 0 (a clipless item keeps an empty path).
  static std::vector<RawChunkRecord> ItemRecords(const std::vector<IClip*>& clips,
                                                 const std::vector<EDIT_RANGE>& ranges);
  // The play rate: a single clip's (24000/1001 when it has none), or a
  // playlist's first available item's, else the first range's frame rate.
  void UseClipRate(const PlayerClipFacts& facts);
  void UsePlaylistRate(IClip* first, const std::vector<EDIT_RANGE>& ranges);
  // A zero display size takes the clip's picture size (under the
  // play-command lock).
  void FillOutputSize(const char* name, IClip* clip);

  // ---- where the kind players differ (set by their constructors) ----
  // SetDisplaySetting compares, stores and writes back the reduction code.
  bool m_useReduction = true;
  // SetColorSetting passes the colour's sharpness to SetSharpness first.
  bool m_colourSetsSharpness = true;
  // A failed frame's first plane is painted 255 whatever its status (else
  // a failed read, -10, is painted 0x40).
  bool m_failedWhite = false;
  // A set switch to an item without clip takes the default video format.
  bool m_defaultFormatWithoutClip = false;

  // Finalize's steps, then the stages stopped in destruction order. Run
  // first by a derived destructor; idempotent.
  void FinalizeFrame();
  // The trace name "<prefix>::<op>" (op one of the frame's names).
  const char* Name(const char* op) const;

  // The command thread.
  bool WorkUnit() override;
  void SyncDrain() override;
  void WorkerPlay(const CmdPtr& command);
  void WorkerSync();
  void ActOn(const CmdPtr& command);
  void Reposition(std::int32_t p);
  void StartPrepare(std::int32_t target);
  void JoinPrepare();
  static std::int32_t GroupOf(const ColourSet& set) { return set.empty() ? 0 : set.front()->m_groupState.load(); }
  static void SetGroup(const ColourSet& set, std::int32_t state) {
    if (!set.empty()) set.front()->m_groupState.store(state);
  }
  static std::int32_t ItemOf(const ColourSet& set) { return set.empty() ? -1 : set.front()->m_itemIndex.load(); }
  // Sets up the first n stages of a set for an item, each with the next
  // device entry in order; the first refusal's code, else 0.
  template <class Device>
  std::int32_t InitStages(const ColourSet& set, std::size_t n, Device device, const std::vector<DeviceSetting>& entries,
                          const _SRawPlayCmd& command, std::int32_t item) {
    const bool sdi = m_sdiActive.load();
    for (std::size_t i = 0; i < n; ++i) {
      set[i]->m_itemIndex.store(item);
      device.device = entries[i];
      const std::int32_t r = set[i]->Initialize(std::make_shared<_SRawPlayCmd>(command), &device, sdi);
      if (r != 0) return r;
    }
    return 0;
  }
  // The video format takes the effective area the set's first stage found.
  void TakeEffectiveArea(const ColourSet& set) {
    if (set.empty()) return;
    const std::uint32_t* area = set.front()->GetEffectiveArea();
    std::lock_guard lock(m_formatLock);
    for (int i = 0; i < 4; ++i) m_videoFormat.effectiveArea[i] = static_cast<std::int32_t>(area[i]);
  }
  float CurrentSpeed() {
    boost::shared_lock<boost::upgrade_mutex> lock(m_stateLock);
    return m_speed;
  }

  // ---- pipeline ----
  std::shared_ptr<CRawCtlMngSeq> m_seq = std::make_shared<CRawCtlMngSeq>();
  TRead m_read{this};
  ColourSet m_sets[2];
  CRawCtlMngGui m_gui{this};
  CRawCtlMngSdi m_sdiStage{this};

  // ---- play position (command thread) ----
  std::atomic<std::int32_t> m_activeSet{0};
  std::int32_t m_sequence = 0;
  // Written by the command thread, and reset by UnReady on the caller's
  // thread while a command committed by another thread may be acted on.
  std::atomic<std::int32_t> m_nextFrame{-1};
  std::atomic<std::int32_t> m_endFrame{-1};
  std::atomic<std::int32_t> m_frameCount{0};
  std::atomic<bool> m_loop{true};
  bool m_pending = false;
  // This play has requested the last frame of its range (forward the end
  // frame, reverse frame 0): only then may the last shown frame end it.
  bool m_rangeDone = false;
  std::atomic<bool> m_sdiActive{false};
  // The last two command kinds acted on (the same threads as m_nextFrame).
  std::atomic<std::int32_t> m_lastKind{0};
  std::atomic<std::int32_t> m_prevKind{0};
  CmdPtr m_current;  // the command the command thread acts for

  // ---- locks ----
  boost::upgrade_mutex m_stateLock;  // play state, speed, media priority, video scale type
  std::mutex m_clipLock;
  std::mutex m_listenerLock;
  std::mutex m_captureLock;
  std::mutex m_cmdLock;     // the play command, the command queue, the flags
  std::mutex m_formatLock;  // video format and notified scale
  std::mutex m_prepareLock; // the preparation thread object

  std::atomic<IClip*> m_currentClip{nullptr};
  IPlayStateListener* m_listener = nullptr;  // under the listener lock
  IVideoCapture* m_capture = nullptr;        // under the capture lock
  VIDEO_FORMAT m_videoFormat{};
  VIDEO_FORMAT m_notifiedScale{};
  VIDEO_FORMAT m_itemFormat{};          // the format of the item whose set took over
  std::int32_t m_itemFormatItem = -1;   // that item; -1 when taken over
  std::int32_t m_deliveredItem = -1;    // the item of the frame delivered last
  std::uint32_t m_rate[2] = {24000, 1001};
  std::int32_t m_playState = 0;       // under the state lock
  std::int32_t m_videoScaleType = 2;  // under the state lock
  std::int32_t m_mediaPriority = 1;   // under the state lock
  float m_speed = 1.0f;               // under the state lock
  std::atomic<std::int32_t> m_currentFrame{-1};
  _SRawPlayCmd m_cmd;
  std::deque<CmdPtr> m_queue;
  std::chrono::steady_clock::time_point m_lastDelivery = std::chrono::steady_clock::now();
  std::int64_t m_statMicros = 0;
  std::int32_t m_statFrames = 0;
  std::atomic<std::int32_t> m_codec{0};
  std::vector<std::int32_t> m_itemCodes;  // per-item decode-size codes, under the play-command lock
  std::unique_ptr<std::thread> m_prepare;
  _SRawPlayCmd m_cmd2;  // the preparation thread's copy
  ColorParam m_defaultColour;
  bool m_haveDefaultColour = false;
  VIDEO_FORMAT m_defaultFormat{};
  std::atomic<std::int32_t> m_lastMetaItem{-1};
  std::atomic<bool> m_frameMeta{false};

 private:
  std::string m_prefix;
  std::map<std::string, std::string, std::less<>> m_names;
  const char* m_deviceRole;
  int m_setCount;
  bool m_finalized = false;
};

// ============================================================ definitions

namespace kind_player_detail {
// The frame's operation names, for the trace table.
inline constexpr const char* kOps[] = {
    "QueryInterface", "GetCurrentClip", "GetCurrentFrame", "GetCurrentTimecode", "GetSpeed", "SetSpeed",
    "GetPlayState", "IsBusy", "GetVideoScale", "SetVideoScale", "SetDisplaySetting", "GetMediaPriority",
    "SetMediaPriority", "SetStateListener", "GetAudioChannelMix", "SetAudioChannelMix", "Ready", "ReadyClips",
    "UpdateReady", "CancelReady", "UnReady", "PlayAll", "Play", "Cueup", "Stop", "InitializeAudioOutput",
    "GetVideoCapture", "SetVideoCapture", "SetColorSetting", "SetDebayerSetting", "SetFlipType", "SetLoopMode",
    "GetLoopMode", "GetEffectiveArea", "GetCodecType", "CancelByClip", "SetPlayerOptions", "Initialize", "Finalize",
    "CommitCommand", "StartThread", "Worker", "WorkerPlay", "WorkerSync", "CallBackGui", "SetPlayState",
    "PrepareDecoders", "PrepareNextItem", "PrepareColorStages", "SetEDLParameters", "SetSharpness",
    "SendFrameMetadata"};

// The play command's white balance from the engine clip behind clip.
inline void ApplyClipWhiteBalance(IClip* clip, _SRawPlaySetting& setting) {
  PlayerClipFacts facts;
  if (QueryPlayerClip(clip, &facts)) setting.whiteBalance = facts.whiteBalance;
}

inline IClipMeta* MetaOf(IClip* clip) {
  IClipMeta* meta = nullptr;
  if (clip == nullptr || Failed(clip->GetClipMeta(&meta))) return nullptr;
  return meta;
}

inline VIDEO_FORMAT FormatOf(IClip* clip) {
  VIDEO_FORMAT format{};
  if (IClipMeta* meta = MetaOf(clip)) meta->GetVideoFormat(&format);
  return format;
}

inline void ClearArea(VIDEO_FORMAT& format) {
  std::fill(std::begin(format.effectiveArea), std::end(format.effectiveArea), 0);
}

inline bool Available(IClip* clip) {
  bool available = false;
  return clip != nullptr && Succeeded(clip->IsAvailable(&available)) && available;
}

inline std::int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace kind_player_detail

template <class R, class C>
CKindPlayer<R, C>::CKindPlayer(const char* prefix, const char* dtorName, const char* deviceRole, int setCount)
    : m_prefix(prefix), m_deviceRole(deviceRole), m_setCount(std::clamp(setCount, 1, 2)) {
  for (const char* op : kind_player_detail::kOps) m_names.emplace(op, m_prefix + "::" + op);
  m_names.emplace("~", dtorName);
  SetLink(m_seq);
  m_gui.SetFrameCallback([this](const RawCtlContPtr& c) { return CallBackGui(c); });
}

template <class R, class C>
CKindPlayer<R, C>::~CKindPlayer() {
  FinalizeFrame();
}

template <class R, class C>
const char* CKindPlayer<R, C>::Name(const char* op) const {
  const auto it = m_names.find(op);
  return it != m_names.end() ? it->second.c_str() : m_prefix.c_str();
}

template <class R, class C>
void CKindPlayer<R, C>::FinalizeFrame() {
  if (m_finalized) return;
  m_finalized = true;
  CFuncTrace t(this, Name("~"));
  Finalize();
  SetLink(nullptr);
  m_sdiStage.Terminate();
  m_gui.Terminate();
  for (ColourSet& set : m_sets) {
    for (const ColourPtr& s : set) s->Terminate();
  }
  m_read.Terminate();
  m_current.reset();
}

// ---------------------------------------------------------------- getters

template <class R, class C>
RESULT CKindPlayer<R, C>::GetCurrentClip(IClip** clip) {
  CFuncTrace t(this, Name("GetCurrentClip"));
  if (clip == nullptr) return rc::INVALID_ARG;
  std::lock_guard lock(m_clipLock);
  *clip = m_currentClip.load();
  return *clip != nullptr ? rc::OK : rc::NOT_PREPARED;
}

template <class R, class C>
RESULT CKindPlayer<R, C>::GetCurrentFrame(std::int32_t* frame) {
  CFuncTrace t(this, Name("GetCurrentFrame"));
  if (frame == nullptr) return rc::INVALID_ARG;
  std::lock_guard lock(m_clipLock);
  *frame = m_currentClip.load() != nullptr ? m_currentFrame.load() : -1;
  return *frame == -1 ? rc::NOT_PREPARED : rc::OK;
}

template <class R, class C>
RESULT CKindPlayer<R, C>::GetCurrentTimecode(CTimecode* timecode) {
  CFuncTrace t(this, Name("GetCurrentTimecode"));
  if (timecode == nullptr) return rc::INVALID_ARG;
  std::lock_guard lock(m_clipLock);
  IClip* clip = m_currentClip.load();
  if (clip == nullptr) return rc::NOT_PREPARED;
  return clip->GetTimecodeAt(static_cast<std::uint32_t>(m_currentFrame.load()), timecode);
}

template <class R, class C>
RESULT CKindPlayer<R, C>::GetSpeed(float* speed) {
  CFuncTrace t(this, Name("GetSpeed"));
  if (speed == nullptr) return rc::INVALID_ARG;
  *speed = CurrentSpeed();
  return rc::OK;
}

template <class R, class C>
RESULT CKindPlayer<R, C>::SetSpeed(float speed) {
  CFuncTrace t(this, Name("SetSpeed"));
  try {
    std::lock_guard cmd(m_cmdLock);
    boost::shared_lock<boost::upgrade_mutex> state(m_stateLock);
    if (!(speed != m_speed) && !std::isnan(speed)) return rc::OK;
    m_cmd.setting.firstFrame = -1;
    m_cmd.setting.lastFrame = -1;
    m_cmd.setting.speed = speed;
    m_cmd.kind = RAW_CMD_SPEED;
    RESULT r = rc::OK;
    CommitCommand(&r, false);
    return r;
  } catch (...) {
    return rc::EXCEPTION;
  }
}

template <class R, class C>
RESULT CKindPlayer<R, C>::GetPlayState(std::int32_t* state) {
  CFuncTrace t(this, Name("GetPlayState"));
  if (state == nullptr) return rc::INVALID_ARG;
  boost::shared_lock<boost::upgrade_mutex> lock(m_stateLock);
  *state = m_playState;
  return *state == 0 ? rc::NOT_PREPARED : rc::OK;
}

template <class R, class C>
RESULT CKindPlayer<R, C>::IsBusy(bool* busy) {
  CFuncTrace t(this, Name("IsBusy"));
  if (busy == nullptr) return rc::INVALID_ARG;
  boost::shared_lock<boost::upgrade_mutex> lock(m_stateLock);
  if (m_playState == PLAY_STATE_NONE) {
    *busy = false;
    return rc::NOT_PREPARED;
  }
  *busy = m_playState != PLAY_STATE_IDLE && m_playState != PLAY_STATE_READY;
  return rc::OK;
}

template <class R, class C>
RESULT CKindPlayer<R, C>::GetMediaPriority(std::int32_t* priority) {
  CFuncTrace t(this, Name("GetMediaPriority"));
  if (priority == nullptr) return rc::INVALID_ARG;
  boost::shared_lock<boost::upgrade_mutex> lock(m_stateLock);
  *priority = m_mediaPriority;
  return rc::OK;
}

template <class R, class C>
RESULT CKindPlayer<R, C>::SetMediaPriority(std::int32_t priority) {
  CFuncTrace t(this, Name("SetMediaPriority"));
  boost::unique_lock<boost::upgrade_mutex> lock(m_stateLock);
  if (priority != 1 && priority != 2) return rc::INVALID_ARG;
  m_mediaPriority = priority;
  return rc::OK;
}

template <class R, class C>
RESULT CKindPlayer<R, C>::SetStateListener(IPlayStateListener* listener) {
  CFuncTrace t(this, Name("SetStateListener"));
  std::lock_guard lock(m_listenerLock);
  m_listener = listener;
  return rc::OK;
}

template <class R, class C>
RESULT CKindPlayer<R, C>::GetCurrentFrameMetadata() {
  if (m_currentClip.load() == nullptr) return rc::NOT_FOUND;
  std::lock_guard lock(m_captureLock);
  SendFrameMetadata(m_currentFrame.load(), true);
  return rc::OK;
}

template <class R, class C>
RESULT CKindPlayer<R, C>::GetVideoCapture(IVideoCapture** capture) {
  CFuncTrace t(this, Name("GetVideoCapture"));
  if (capture == nullptr) return rc::INVALID_ARG;
  std::lock_guard lock(m_captureLock);
  *capture = m_capture;
  return rc::OK;
}

template <class R, class C>
RESULT CKindPlayer<R, C>::SetVideoCapture(IVideoCapture* capture) {
  CFuncTrace t(this, Name("SetVideoCapture"));
  std::lock_guard lock(m_captureLock);
  m_capture = capture;
  return rc::OK;
}

// ---------------------------------------------------------------- commands

template <class R, class C>
RESULT CKindPlayer<R, C>::UnReady() {
  CFuncTrace t(this, Name("UnReady"));
  std::lock_guard lock(m_clipLock);
  Sync();
  m_frameCount.store(0);
  // The next clip plays from its start, not from where this one stopped.
  m_nextFrame = 0;
  m_endFrame = -1;
  m_currentClip.store(nullptr);
  CloseRead();
  m_sdiStage.Reset();
  m_lastKind.store(0);
  return rc::NOT_PREPARED;
}

template <class R, class C>
RESULT CKindPlayer<R, C>::Play(std::int32_t first, std::int32_t last) {
  CFuncTrace t(this, Name("Play"));
  const std::int32_t count = m_frameCount.load();
  if (count < 2) return Cueup(first, false);
  try {
    std::lock_guard cmd(m_cmdLock);
    // The same play again while it runs changes nothing; once it has ended
    // (or before it started), the range is played again.
    if (m_cmd.kind == RAW_CMD_PLAY && m_cmd.setting.firstFrame == first && m_cmd.setting.lastFrame == last) {
      boost::shared_lock<boost::upgrade_mutex> state(m_stateLock);
      if (m_playState == PLAY_STATE_PLAYING) return rc::OK;
    }
    m_cmd.setting.firstFrame = first;
    m_cmd.setting.lastFrame = last == -1 ? count - 1 : last;
    m_cmd.setting.speed = 0.0f;
    m_cmd.kind = RAW_CMD_PLAY;
    RESULT r = rc::OK;
    CommitCommand(&r, false);
    return r;
  } catch (...) {
    return rc::EXCEPTION;
  }
}

template <class R, class C>
RESULT CKindPlayer<R, C>::Cueup(std::int32_t frame, bool) {
  CFuncTrace t(this, Name("Cueup"));
  try {
    std::lock_guard cmd(m_cmdLock);
    if (m_cmd.kind == RAW_CMD_CUE && m_cmd.setting.firstFrame == frame) return rc::OK;
    m_cmd.setting.firstFrame = frame;
    m_cmd.setting.lastFrame = -1;
    m_cmd.kind = RAW_CMD_CUE;
    RESULT r = rc::OK;
    CommitCommand(&r, false);
    return r;
  } catch (...) {
    return rc::EXCEPTION;
  }
}

template <class R, class C>
RESULT CKindPlayer<R, C>::Stop(bool) {
  CFuncTrace t(this, Name("Stop"));
  try {
    std::lock_guard cmd(m_cmdLock);
    if (m_cmd.kind == RAW_CMD_STOP) return rc::OK;
    m_cmd.setting.firstFrame = -1;
    m_cmd.setting.lastFrame = -1;
    m_cmd.kind = RAW_CMD_STOP;
    RESULT r = rc::OK;
    CommitCommand(&r, false);
    return r;
  } catch (...) {
    return rc::EXCEPTION;
  }
}

template <class R, class C>
typename CKindPlayer<R, C>::CmdPtr CKindPlayer<R, C>::CommitCommand(RESULT* result, bool wait) {
  const char* name = Name("CommitCommand");
  CmdPtr committed;
  if (m_queue.empty()) {
    committed = std::make_shared<_SRawPlayCmd>();
    committed->kind = m_cmd.kind;
    committed->state = RAW_CMD_STATE_QUEUED;
    committed->flags = wait ? static_cast<std::uint32_t>(RAW_CMD_FLAG_WAIT_DISPLAY) : 0u;
    committed->setting = m_cmd.setting;
    m_queue.push_back(committed);
    CRV_LOG2(3, "<%s> <New %d>", name, static_cast<int>(m_cmd.kind));
  } else {
    committed = m_queue.front();
    CRV_LOG2(3, "<%s> <Over %d->%d>", name, static_cast<int>(committed->kind), static_cast<int>(m_cmd.kind));
    std::lock_guard lock(committed->lock);
    if (committed->kind == RAW_CMD_STOP) committed->flags |= RAW_CMD_FLAG_REPLACED_STOP;
    if (wait) committed->flags |= RAW_CMD_FLAG_WAIT_DISPLAY;
    if (committed->kind == RAW_CMD_SPEED && m_cmd.kind == RAW_CMD_PLAY) m_cmd.setting.speed = committed->setting.speed;
    committed->kind = m_cmd.kind;
    committed->state = RAW_CMD_STATE_QUEUED;
    committed->setting = m_cmd.setting;
  }
  RESULT r = committed ? rc::OK : rc::NOT_PREPARED;
  Notify();
  if (wait && committed) {
    std::unique_lock lock(committed->lock);
    while (committed->state == RAW_CMD_STATE_QUEUED || committed->state == RAW_CMD_STATE_ISSUED) {
      committed->cond.wait_for(lock, std::chrono::milliseconds(500));
    }
    r = committed->state == RAW_CMD_STATE_SHOWN ? rc::OK : rc::NOT_PREPARED;
  }
  if (result != nullptr) *result = r;
  return committed;
}

template <class R, class C>
void CKindPlayer<R, C>::ClearCommands() {
  std::lock_guard cmd(m_cmdLock);
  m_queue.clear();
}

template <class R, class C>
void CKindPlayer<R, C>::SetCurrentSpeed(float speed) {
  boost::unique_lock<boost::upgrade_mutex> lock(m_stateLock);
  m_speed = speed;
}

template <class R, class C>
void CKindPlayer<R, C>::SetPlayState(std::int32_t state) {
  boost::upgrade_lock<boost::upgrade_mutex> lock(m_stateLock);
  if (m_playState == state) return;
  if (m_playState == PLAY_STATE_PLAYING && !m_frameMeta.load()) {
    std::lock_guard capture(m_captureLock);
    SendFrameMetadata(m_currentFrame.load(), true);
  }
  {
    boost::upgrade_to_unique_lock<boost::upgrade_mutex> exclusive(lock);
    m_playState = state;
  }
  std::lock_guard listener(m_listenerLock);
  if (m_listener != nullptr) m_listener->NotifyStateChanged(1, state);
}

// ---------------------------------------------------------------- life cycle

template <class R, class C>
RESULT CKindPlayer<R, C>::Initialize(std::uint64_t) {
  CFuncTrace t(this, Name("Initialize"));
  for (ColourSet& set : m_sets) {
    for (const ColourPtr& s : set) s->Terminate();
    set.clear();
  }
  m_activeSet.store(0);
  std::size_t n = 1;
  if (CRawDevelopment* dev = CRawDevelopment::GetInstance()) {
    std::vector<DeviceSetting> entries;
    if (dev->GetDeviceEx(m_deviceRole, &entries, 8) && !entries.empty()) n = std::min<std::size_t>(entries.size(), 8);
  }
  for (int j = 0; j < m_setCount; ++j) {
    for (std::size_t i = 0; i < n; ++i) {
      auto stage = std::make_shared<C>(this);
      stage->m_itemIndex.store(-1);
      m_sets[j].push_back(std::move(stage));
    }
  }
  StartThread();
  return rc::OK;
}

template <class R, class C>
std::int32_t CKindPlayer<R, C>::StartThread() {
  if (HasRunningWorker()) return 0;
  m_endFrame = m_frameCount.load() - 1;
  if (!StartWorker(Name("Worker"), this)) {
    CRV_LOG1(1, "%s: Failed to run thread", Name("StartThread"));
    return -8;
  }
  return 0;
}

template <class R, class C>
void CKindPlayer<R, C>::JoinPrepare() {
  std::unique_ptr<std::thread> old;
  {
    std::lock_guard lock(m_prepareLock);
    old = std::move(m_prepare);
  }
  if (old && old->joinable()) old->join();
}

template <class R, class C>
RESULT CKindPlayer<R, C>::Finalize() {
  CFuncTrace t(this, Name("Finalize"));
  Sync();
  Terminate();
  JoinPrepare();
  return rc::OK;
}

// ---------------------------------------------------------------- command thread

template <class R, class C>
void CKindPlayer<R, C>::SyncDrain() {
  if (m_current) {
    std::lock_guard lock(m_current->lock);
    if (m_current->state < RAW_CMD_STATE_SHOWN || m_current->state > 7) m_current->state = RAW_CMD_STATE_DROPPED;
  }
  m_current.reset();
  WorkerSync();
}

template <class R, class C>
bool CKindPlayer<R, C>::WorkUnit() {
  m_pending = false;
  bool taken = false;
  {
    std::lock_guard cmd(m_cmdLock);
    if (!m_queue.empty()) {
      m_current = m_queue.front();
      m_queue.pop_front();
      taken = true;
    }
  }
  if (m_frameCount.load() == 0) {
    if (m_current) {
      std::lock_guard lock(m_current->lock);
      if (m_current->state < RAW_CMD_STATE_SHOWN || m_current->state > 7) m_current->state = RAW_CMD_STATE_DROPPED;
    }
    m_current.reset();
    return false;
  }
  std::lock_guard param(m_paramMutex);
  if (taken) ActOn(m_current);
  const std::int32_t owner = CRawCtlMng::GetState();
  if (owner == RAW_OWNER_STILL || owner == RAW_OWNER_STILL_SENT || owner == RAW_OWNER_PLAYING) {
    bool wasQueued = false;
    if (m_current) {
      std::lock_guard lock(m_current->lock);
      wasQueued = m_current->state == RAW_CMD_STATE_QUEUED;
    }
    WorkerPlay(m_current);
    if (wasQueued) {
      std::lock_guard lock(m_current->lock);
      if (m_current->state != RAW_CMD_STATE_ISSUED) m_current->state = RAW_CMD_STATE_DROPPED;
    }
  }
  return m_pending;
}

template <class R, class C>
void CKindPlayer<R, C>::Reposition(std::int32_t p) {
  const auto count = static_cast<std::uint32_t>(m_frameCount.load());
  if (static_cast<std::uint32_t>(p) >= count) p = 0;
  m_nextFrame = p;
  if (static_cast<std::uint32_t>(m_endFrame) < static_cast<std::uint32_t>(p)) m_endFrame = p;
  SetCurrentSpeed(1.0f);
  SetPlayState(PLAY_STATE_IDLE);
  SetState(RAW_OWNER_STILL);
}

template <class R, class C>
void CKindPlayer<R, C>::ActOn(const CmdPtr& command) {
  const std::int32_t kind = command->kind;
  const std::int32_t lastKind = m_lastKind.load();
  const bool playOutput = lastKind == RAW_CMD_PLAY || (lastKind == RAW_CMD_STOP && m_prevKind.load() == RAW_CMD_PLAY);
  const auto count = static_cast<std::uint32_t>(m_frameCount.load());
  auto boundNext = [&](std::int32_t p) {
    if (static_cast<std::uint32_t>(p) >= count) p = 0;
    m_nextFrame = p;
    if (static_cast<std::uint32_t>(m_endFrame) < static_cast<std::uint32_t>(p)) m_endFrame = p;
  };
  bool record = true;
  switch (kind) {
    case RAW_CMD_DISPLAY:
    case RAW_CMD_DEBAYER:
    case RAW_CMD_EDL_ANAMORPHIC:
      WorkerSync();
      Reposition(m_currentFrame.load());
      break;
    case RAW_CMD_STOP:
      if (CurrentSpeed() < 0) {
        WorkerSync();
        boundNext(m_currentFrame.load());
      }
      SetCurrentSpeed(1.0f);
      SetPlayState(PLAY_STATE_IDLE);
      SetState(RAW_OWNER_STOPPED);
      break;
    case RAW_CMD_CUE: {
      if (playOutput) WorkerSync();
      const std::int32_t p = command->setting.firstFrame == -1 ? m_nextFrame.load() : command->setting.firstFrame;
      Reposition(p);
      break;
    }
    case RAW_CMD_FLIP:
    case RAW_CMD_COLOR:
    case RAW_CMD_EDL_COLOR:
    case RAW_CMD_SHARPNESS:
      if (CRawCtlMng::GetState() != RAW_OWNER_PLAYING || (command->flags & RAW_CMD_FLAG_REPLACED_STOP) != 0) {
        if (playOutput) WorkerSync();
        Reposition(m_currentFrame.load());
      } else {
        record = false;
      }
      break;
    case RAW_CMD_PLAY: {
      const float speedNow = CurrentSpeed();
      const std::int32_t first = command->setting.firstFrame;
      const std::int32_t last = command->setting.lastFrame;
      const bool hasFirst = first != -1 && static_cast<std::uint32_t>(first) < count;
      // The frames in the pipeline go on only for a play in the same
      // direction that names no other first frame; the range the command
      // names holds either way.
      if (playOutput && command->setting.speed * speedNow >= 0 && (!hasFirst || first == m_nextFrame)) {
        // playback continues from the next frame
      } else {
        WorkerSync();
        if (hasFirst) m_nextFrame = first;
      }
      if (last != -1 && static_cast<std::uint32_t>(last) < count) m_endFrame = last;
      if (command->setting.speed != 0) SetCurrentSpeed(command->setting.speed);
      const float speed = CurrentSpeed();
      if (speed < 0) {
        // Backwards from frame 0 starts at the range's end, and so does
        // backwards from past the end (a forward play that ran out).
        const std::int32_t end = static_cast<std::uint32_t>(m_endFrame) < count ? m_endFrame.load()
                                                                                : static_cast<std::int32_t>(count) - 1;
        if (m_nextFrame == 0 || static_cast<std::uint32_t>(m_nextFrame) > static_cast<std::uint32_t>(end)) {
          m_nextFrame = end;
        }
      } else if (static_cast<std::uint32_t>(m_nextFrame) >= count) {
        m_nextFrame = 0;
      }
      if (static_cast<std::uint32_t>(m_endFrame) < static_cast<std::uint32_t>(m_nextFrame)) m_endFrame = m_nextFrame.load();
      if (static_cast<std::uint32_t>(m_endFrame) >= count) m_endFrame = static_cast<std::int32_t>(count) - 1;
      m_rangeDone = false;
      SetPlayState(PLAY_STATE_PLAYING);
      SetState(RAW_OWNER_PLAYING);
      break;
    }
    case RAW_CMD_SPEED: {
      const float speedNow = CurrentSpeed();
      if (command->setting.speed * speedNow < 0) {
        WorkerSync();
        boundNext(m_currentFrame.load());
        SetPlayState(PLAY_STATE_IDLE);
        SetState(RAW_OWNER_STILL);
      }
      SetCurrentSpeed(command->setting.speed);
      break;
    }
    default:
      break;
  }
  if (record) {
    m_prevKind.store(m_lastKind.exchange(kind));
  }
}

template <class R, class C>
void CKindPlayer<R, C>::StartPrepare(std::int32_t target) {
  JoinPrepare();
  {
    std::lock_guard cmd(m_cmdLock);
    m_cmd2 = m_cmd;
  }
  std::lock_guard lock(m_prepareLock);
  try {
    m_prepare = std::make_unique<std::thread>([this, target] { PrepareNextItem(m_cmd2, target); });
  } catch (...) {
    m_prepare.reset();
  }
}

template <class R, class C>
void CKindPlayer<R, C>::WorkerPlay(const CmdPtr& command) {
  using kind_player_detail::NowMicros;
  const bool halted = IsStopping() || SyncRequested();
  if (!halted) {
    // 1. Developed frames to the display and SDI stages.
    ColourSet& a = m_sets[m_activeSet.load()];
    ColourSet& b = m_sets[1 - m_activeSet.load()];
    bool drained = true;
    for (const ColourPtr& s : a) {
      if (RawCtlContPtr c = s->GetOutBuf()) m_gui.PutInBuf(std::move(c));
      if (RawCtlContPtr c = s->GetOutBuf2()) m_sdiStage.PutInBuf(std::move(c));
      if (!s->IsDrained()) drained = false;
    }
    if (GroupOf(b) == KIND_SET_PREPARED && drained) {
      std::vector<RawCtlContPtr> toDisplay;
      std::vector<RawCtlContPtr> toSdi;
      for (const ColourPtr& s : b) {
        if (RawCtlContPtr c = s->GetOutBuf()) toDisplay.push_back(std::move(c));
        if (RawCtlContPtr c = s->GetOutBuf2()) toSdi.push_back(std::move(c));
      }
      const bool moved = !toDisplay.empty() || !toSdi.empty();
      if (moved) {
        const std::int32_t item = ItemOf(b);
        IClip* clip = nullptr;
        {
          std::lock_guard cmd(m_cmdLock);
          if (item >= 0 && static_cast<std::size_t>(item) < m_cmd.setting.clips.size()) clip = m_cmd.setting.clips[item];
        }
        if (clip == nullptr && m_defaultFormatWithoutClip) {
          VIDEO_FORMAT format = m_defaultFormat;
          kind_player_detail::ClearArea(format);
          std::lock_guard lock(m_formatLock);
          m_itemFormat = format;
          m_itemFormatItem = item;
        }
        if (clip != nullptr) {
          IClipMeta* meta = nullptr;
          VIDEO_FORMAT format{};
          std::int32_t mode = 0;
          if (Succeeded(clip->GetClipMeta(&meta)) && meta != nullptr) {
            meta->GetVideoFormat(&format);
            meta->GetAutoWhiteBalanceMode(&mode);
          }
          std::fill(std::begin(format.effectiveArea), std::end(format.effectiveArea), 0);
          {
            // Taken over, with a fresh scale notice, by the item's first
            // frame: the display stage may still be delivering the frames of
            // the item before.
            std::lock_guard lock(m_formatLock);
            m_itemFormat = format;
            m_itemFormatItem = item;
          }
          std::lock_guard cmd(m_cmdLock);
          kind_player_detail::ApplyClipWhiteBalance(clip, m_cmd.setting);
          m_cmd.setting.whiteBalanceMode = mode;
        }
        SetGroup(a, KIND_SET_RETIRED);
        m_activeSet.store(1 - m_activeSet.load());
        SetGroup(b, KIND_SET_ACTIVE);
        // Handed over only now that the item's format waits for them.
        for (RawCtlContPtr& c : toDisplay) m_gui.PutInBuf(std::move(c));
        for (RawCtlContPtr& c : toSdi) m_sdiStage.PutInBuf(std::move(c));
      }
    }
    ColourSet& other = m_sets[1 - m_activeSet.load()];
    // A retired set's last frames still go out (a frame in work when the
    // switch came).
    if (GroupOf(other) == KIND_SET_RETIRED) {
      for (const ColourPtr& s : other) {
        if (RawCtlContPtr c = s->GetOutBuf()) m_gui.PutInBuf(std::move(c));
        if (RawCtlContPtr c = s->GetOutBuf2()) m_sdiStage.PutInBuf(std::move(c));
      }
    }
    if (GroupOf(other) == KIND_SET_RETIRED &&
        std::all_of(other.begin(), other.end(), [](const ColourPtr& s) { return s->IsAllFree(); })) {
      SetGroup(other, KIND_SET_FREE);
    }
  }
  ColourSet& active = m_sets[m_activeSet.load()];
  ColourSet& other = m_sets[1 - m_activeSet.load()];
  const std::int32_t owner = CRawCtlMng::GetState();
  const float speed = CurrentSpeed();
  std::int32_t items = 0;
  bool single = false;
  bool reprepare = false;
  {
    std::lock_guard cmd(m_cmdLock);
    items = static_cast<std::int32_t>(m_itemCodes.size());
    single = m_cmd.setting.singleClip;
    reprepare = m_cmd.setting.reprepare;
  }
  // 2. The next item's set, prepared on the preparation thread.
  if (GroupOf(other) == KIND_SET_FREE && !other.empty()) {
    std::int32_t target = ItemOf(active);
    if (owner == RAW_OWNER_PLAYING) {
      if (speed >= 0) {
        target = target + 1 >= items ? 0 : target + 1;
      } else {
        target = target - 1 < 0 ? items - 1 : target - 1;
      }
    }
    if (target != ItemOf(other)) {
      SetGroup(other, KIND_SET_PREPARING);
      StartPrepare(target);
    }
  }
  // 3. The item the read frames belong to.
  std::int32_t n = ItemOf(active);
  bool needSwitch = false;
  if (!single && m_setCount == 2) {
    std::int32_t peek = 0;
    if (m_read.PeekOutFile(&peek)) {
      n = peek;
      needSwitch = n != ItemOf(active);
    }
  }
  if (reprepare) needSwitch = true;
  // 4. A set for that item, prepared here.
  if (needSwitch) {
    const std::int32_t g = GroupOf(other);
    const bool freeOther =
        std::all_of(other.begin(), other.end(), [](const ColourPtr& s) { return s->IsAllFree(); });
    if ((g == KIND_SET_PREPARED && ItemOf(other) != n && freeOther) || g == KIND_SET_FREE) {
      SetGroup(other, KIND_SET_PREPARING);
      std::lock_guard cmd(m_cmdLock);
      PrepareNextItem(m_cmd, n);
    }
  }
  if (IsStopping() || SyncRequested()) return;
  // 6. Feeding the colour stages.
  ColourSet* target = nullptr;
  bool switching = false;
  if (!needSwitch && GroupOf(active) == KIND_SET_ACTIVE) {
    target = &active;
  } else if (GroupOf(other) == KIND_SET_PREPARED && ItemOf(other) == n) {
    target = &other;
    switching = true;
  }
  if (target != nullptr && !target->empty()) {
    if (RawCtlContPtr c = m_read.GetOutBuf()) {
      if (switching) {
        SetGroup(active, KIND_SET_SWITCHING);
        std::lock_guard cmd(m_cmdLock);
        m_cmd.setting.reprepare = false;
      }
      C* chosen = target->front().get();
      if constexpr (requires(C& s) { s.m_lastDuration.load(); }) {
        // Stages that time their frames: the one expected to finish first.
        // Others: the first stage alone converts.
        const std::int64_t now = NowMicros();
        std::int64_t best = std::numeric_limits<std::int64_t>::max();
        for (const ColourPtr& s : *target) {
          const auto length = static_cast<std::int64_t>(s->InputLength());
          const std::int64_t last = s->m_lastDuration.load();
          const std::int64_t finish = s->m_decoding.load() ? s->m_startMicros.load() + (length + 2) * last
                                                           : now + (length + 1) * last;
          if (finish < best) {
            best = finish;
            chosen = s.get();
          }
        }
      }
      chosen->PutInBuf(std::move(c));
    }
  }
  if (IsStopping() || SyncRequested()) return;
  // 8. End of range.
  std::int32_t state = CRawCtlMng::GetState();
  if (state == RAW_OWNER_PLAYING) {
    const auto next = static_cast<std::uint32_t>(m_nextFrame);
    const auto end = static_cast<std::uint32_t>(m_endFrame);
    if (m_loop.load()) {
      if (speed >= 0 && end < next) {
        m_nextFrame = 0;
      } else if (speed < 0 && m_nextFrame == 0) {
        m_nextFrame = m_endFrame.load();
      }
    } else {
      // The frame shown last ends the play only once this play has asked for
      // the range's last frame and the display has taken every frame asked
      // for: a frame left at the end by an earlier play or still (or at
      // frame 0 for reverse) neither stops the next play before it starts
      // nor leaves its last frames undelivered.
      const std::int32_t current = m_currentFrame.load();
      const bool atEnd = speed >= 0 ? static_cast<std::uint32_t>(current) >= end : current == 0;
      if (atEnd && current != -1 && m_rangeDone && m_seq->Size() == 0) {
        SetPlayState(PLAY_STATE_IDLE);
        SetState(RAW_OWNER_STOPPED);
        state = RAW_OWNER_STOPPED;
      }
    }
  }
  // 9. The read request.
  const bool reverseDone = state == RAW_OWNER_PLAYING && speed < 0 && m_rangeDone && !m_loop.load();
  if ((state == RAW_OWNER_STILL || state == RAW_OWNER_PLAYING) && !reverseDone &&
      static_cast<std::uint32_t>(m_nextFrame) <= static_cast<std::uint32_t>(m_endFrame)) {
    const std::int32_t requested = m_nextFrame;
    const std::int32_t r = m_read.ReadReq(static_cast<std::uint32_t>(m_nextFrame), m_sequence,
                                          command ? command->kind : 0, command);
    if (r == 0) {
      if (state == RAW_OWNER_PLAYING && (speed < 0 ? requested == 0 : requested >= m_endFrame)) m_rangeDone = true;
      if (command) {
        std::lock_guard lock(command->lock);
        command->sequence = m_sequence;
        command->state = RAW_CMD_STATE_ISSUED;
      }
      if (state == RAW_OWNER_PLAYING) {
        const auto step = static_cast<std::int32_t>(std::lround(speed));
        if (step < 0) {
          m_nextFrame = m_nextFrame + step < 0 ? 0 : m_nextFrame + step;
        } else if (m_nextFrame == m_endFrame) {
          m_nextFrame += step;
        } else {
          const std::int64_t moved = static_cast<std::int64_t>(m_nextFrame) + step;
          m_nextFrame = moved > m_endFrame ? m_endFrame.load() : static_cast<std::int32_t>(moved);
        }
      } else {
        SetState(RAW_OWNER_STILL_SENT);
      }
      m_seq->Push(m_sequence);
      ++m_sequence;
      m_pending = true;
    } else if (r < 0) {
      CRV_LOG1(2, "<%s><File read failed %d frame=%d>", Name("WorkerPlay"), r, m_nextFrame.load());
    }
  }
}

template <class R, class C>
void CKindPlayer<R, C>::WorkerSync() {
  CFuncTrace t(this, Name("WorkerSync"));
  JoinPrepare();
  SetState(RAW_OWNER_IDLE);
  m_seq->Clear();
  m_read.Sync();
  for (ColourSet& set : m_sets) {
    for (const ColourPtr& s : set) s->Sync();
  }
  m_gui.Sync();
  m_sdiStage.Sync();
  const int a = m_activeSet.load();
  ColourSet& active = m_sets[a];
  ColourSet& other = m_sets[1 - a];
  if (!active.empty() && !other.empty() && active.front()->IsAllFree() && !other.front()->IsAllFree()) {
    SetGroup(active, KIND_SET_FREE);
    m_activeSet.store(1 - a);
    SetGroup(other, KIND_SET_ACTIVE);
  } else {
    SetGroup(active, KIND_SET_ACTIVE);
    SetGroup(other, KIND_SET_FREE);
  }
}

// ---------------------------------------------------------------- delivery

template <class R, class C>
std::int32_t CKindPlayer<R, C>::CallBackGui(const RawCtlContPtr& container) {
  if (!container || m_currentClip.load() == nullptr) return 0;
  std::lock_guard capture(m_captureLock);
  if (m_capture == nullptr) return 0;
  {
    VIDEO_FORMAT notify{};
    bool changed = false;
    {
      std::lock_guard lock(m_formatLock);
      const std::int32_t item = container->m_clipIndex;
      if (item == m_itemFormatItem && item != m_deliveredItem) {
        m_videoFormat = m_itemFormat;
        m_notifiedScale = VIDEO_FORMAT{};
        m_itemFormatItem = -1;
      }
      m_deliveredItem = item;
      const _SRawPlayCmd* src = container->m_src.get();
      const bool areaDiffers = std::memcmp(m_videoFormat.effectiveArea, m_notifiedScale.effectiveArea,
                                           sizeof m_videoFormat.effectiveArea) != 0;
      const bool sizeDiffers =
          src != nullptr && (static_cast<std::uint16_t>(src->setting.outputWidth) != m_notifiedScale.width ||
                             static_cast<std::uint16_t>(src->setting.outputHeight) != m_notifiedScale.height);
      if (areaDiffers || sizeDiffers) {
        const VIDEO_FORMAT old = m_notifiedScale;
        VIDEO_FORMAT next = m_videoFormat;
        next.width = src != nullptr ? static_cast<std::uint16_t>(src->setting.outputWidth) : old.width;
        next.height = src != nullptr ? static_cast<std::uint16_t>(src->setting.outputHeight) : old.height;
        CRV_LOG1(3, "<%s><Changed (%d,%d)->(%d,%d) (%d,%d,%d,%d)->(%d,%d,%d,%d)>", Name("CallBackGui"), old.width,
                 old.height, next.width, next.height, old.effectiveArea[0], old.effectiveArea[1],
                 old.effectiveArea[2], old.effectiveArea[3], next.effectiveArea[0], next.effectiveArea[1],
                 next.effectiveArea[2], next.effectiveArea[3]);
        m_notifiedScale = next;
        notify = next;
        changed = true;
      }
    }
    if (changed) m_capture->NotifyVideoScale(&notify);
  }
  CRawCtlBuf* buffer = container->GetBuf();
  if (buffer == nullptr) return 0;
  m_currentFrame.store(buffer->m_frameNumber);
  if (buffer->m_status != 0 && buffer->GetPlane(0) != nullptr && buffer->GetPlaneSize(0) != 0) {
    std::memset(buffer->GetPlane(0), buffer->m_status == -10 && !m_failedWhite ? 0x40 : 0xFF,
                buffer->GetPlaneSize(0));
  }
  m_capture->NotifyVideoBuffer(boost::shared_ptr<IVideoDeliverBuffer>(new CRawCtlBufGui(container)));
  if (CRawCtlMng::GetState() != RAW_OWNER_PLAYING || m_frameMeta.load()) {
    const std::int32_t item = container->m_clipIndex;
    const bool newItem = item != m_lastMetaItem.load();
    SendFrameMetadata(buffer->m_frameNumber, newItem);
    m_lastMetaItem.store(item);
  }
  const auto now = std::chrono::steady_clock::now();
  m_statMicros += std::chrono::duration_cast<std::chrono::microseconds>(now - m_lastDelivery).count();
  ++m_statFrames;
  if (m_statFrames >= 50) {
    const double average = static_cast<double>(m_statMicros) / m_statFrames;
    const double fps = m_statMicros > 0 ? m_statFrames * 1000000.0 / static_cast<double>(m_statMicros) : 0.0;
    CRV_LOG1(3, "<%s><%d frame average %f micro %f fps>", Name("CallBackGui"), m_statFrames, average, fps);
    ConsoleLine("FPS : %f", fps);
    m_statFrames = 0;
    m_statMicros = 0;
  }
  m_lastDelivery = now;
  return 0;
}

// ---------------------------------------------------------------- settings

template <class R, class C>
void CKindPlayer<R, C>::TakeClip(IClip* clip) {
  VIDEO_FORMAT format = kind_player_detail::FormatOf(clip);
  kind_player_detail::ClearArea(format);
  {
    std::lock_guard lock(m_formatLock);
    m_notifiedScale = VIDEO_FORMAT{};
    m_videoFormat = format;
  }
  m_cmd.kind = RAW_CMD_READY;
  kind_player_detail::ApplyClipWhiteBalance(clip, m_cmd.setting);
  if (IClipMeta* meta = kind_player_detail::MetaOf(clip)) meta->GetAutoWhiteBalanceMode(&m_cmd.setting.whiteBalanceMode);
  m_currentClip.store(clip);
}

template <class R, class C>
bool CKindPlayer<R, C>::InitSdi() {
  const bool ok = m_sdiStage.Initialize(&m_cmd, m_rate) == 0;
  m_sdiActive.store(ok);
  if (!ok) m_cmd.setting.outputDepth = 8;
  return ok;
}

template <class R, class C>
RESULT CKindPlayer<R, C>::FinishReady(const char* name) {
  std::int32_t r = 0;
  {
    std::lock_guard cmd(m_cmdLock);
    InitSdi();
  }
  m_gui.Initialize();
  {
    std::lock_guard cmd(m_cmdLock);
    r = PrepareStages(m_cmd);
  }
  {
    std::lock_guard listener(m_listenerLock);
    boost::unique_lock<boost::upgrade_mutex> state(m_stateLock);
    m_playState = PLAY_STATE_SETTING_UP;
    m_currentFrame.store(-1);
    if (r != 0) {
      CRV_LOG1(1, "<%s><Failed to initialize decoder %d>", name, r);
      m_currentClip.store(nullptr);
      m_playState = PLAY_STATE_NONE;
      if (m_listener != nullptr) m_listener->NotifyReadyCompleted(2, r);
    } else {
      m_playState = PLAY_STATE_READY;
      if (m_listener != nullptr) m_listener->NotifyReadyCompleted(1, 0);
    }
  }
  std::lock_guard cmd(m_cmdLock);
  m_cmd.kind = RAW_CMD_NONE;
  return r;
}

template <class R, class C>
RESULT CKindPlayer<R, C>::GetVideoScale(std::int32_t* type, VIDEO_SCALE* scale) {
  CFuncTrace t(this, Name("GetVideoScale"));
  if (type == nullptr || scale == nullptr) return rc::INVALID_ARG;
  std::lock_guard cmd(m_cmdLock);
  boost::shared_lock<boost::upgrade_mutex> state(m_stateLock);
  *type = m_videoScaleType;
  scale->width = m_cmd.setting.outputWidth;
  scale->height = m_cmd.setting.outputHeight;
  scale->markerAspect = m_cmd.setting.markerAspect;
  scale->markerTarget = m_cmd.setting.markerTarget;
  return rc::OK;
}

template <class R, class C>
bool CKindPlayer<R, C>::SdiChangeDue(const char* name) {
  bool changed = false;
  bool notSelected = true;
  int w = m_cmd.setting.outputWidth;
  int h = m_cmd.setting.outputHeight;
  int colour = m_cmd.setting.sdiOutputMode != 1 ? 1 : 0;
  if (m_sdiStage.IsChanged(&changed, &notSelected, &w, &h, &colour) != 0) notSelected = true;
  const bool due = (!notSelected) != m_sdiActive.load() || changed;
  if (due) {
    CRV_LOG1(3, "<%s> <SDI changed=%d !select=%d (%d,%d) %d>", name, changed ? 1 : 0, notSelected ? 1 : 0, w, h,
             colour);
  }
  return due;
}

template <class R, class C>
RESULT CKindPlayer<R, C>::SetDisplaySetting(VIDEO_SCALE* scale, std::int32_t* anamorphic, DEBAYER_SETTING* debayer,
                                     MARKER_LINE* marker, bool* displayOutput) {
  const char* name = Name("SetDisplaySetting");
  CFuncTrace t(this, name);
  try {
    static constexpr std::int32_t kRatios[] = {0, 100, 125, 130, 150, 165, 180, 200};
    const bool ratioOk =
        anamorphic != nullptr && std::find(std::begin(kRatios), std::end(kRatios), *anamorphic) != std::end(kRatios);
    const bool debayerOk = debayer != nullptr && debayer->quality >= 0 && debayer->quality <= 2;
    auto writeBack = [&] {
      if (scale != nullptr) {
        scale->width = m_cmd.setting.outputWidth;
        scale->height = m_cmd.setting.outputHeight;
        if (m_useReduction) scale->reduction = m_cmd.setting.decodeSize;
        scale->markerAspect = m_cmd.setting.markerAspect;
        scale->markerTarget = m_cmd.setting.markerTarget;
      }
      if (anamorphic != nullptr) *anamorphic = m_cmd.setting.anamorphic;
      if (debayer != nullptr) {
        debayer->quality = m_cmd.setting.debayerQuality;
        debayer->extraParam = m_cmd.setting.extraParam;
      }
    };
    {
      std::lock_guard cmd(m_cmdLock);
      const _SRawPlaySetting& s = m_cmd.setting;
      bool differs = false;
      if (scale != nullptr) {
        differs |= scale->width != s.outputWidth || scale->height != s.outputHeight ||
                   (m_useReduction && scale->reduction != s.decodeSize) || scale->markerAspect != s.markerAspect ||
                   scale->markerTarget != s.markerTarget;
      }
      if (ratioOk) differs |= *anamorphic != s.anamorphic;
      if (debayerOk) differs |= debayer->quality != s.debayerQuality || debayer->extraParam != s.extraParam;
      if (marker != nullptr) {
        differs |= static_cast<std::uint32_t>(marker->thickness) != s.markerLine[0] ||
                   static_cast<std::uint32_t>(marker->intensity) != s.markerLine[1] ||
                   static_cast<std::uint32_t>(marker->mask) != s.markerLine[2];
      }
      if (displayOutput != nullptr) differs |= *displayOutput != s.displayOutput;
      if (!differs && !SdiChangeDue(name)) {
        writeBack();
        return rc::OK;
      }
    }
    const bool current = m_currentClip.load() != nullptr;
    if (current) Sync();
    std::lock_guard cmd(m_cmdLock);
    _SRawPlaySetting& s = m_cmd.setting;
    if (scale != nullptr) {
      s.outputWidth = scale->width;
      s.outputHeight = scale->height;
      if (m_useReduction) s.decodeSize = scale->reduction;
      s.markerAspect = scale->markerAspect;
      s.markerTarget = scale->markerTarget;
    }
    if (ratioOk) s.anamorphic = *anamorphic;
    if (debayerOk) {
      s.debayerQuality = debayer->quality;
      s.extraParam = debayer->extraParam;
    }
    if (marker != nullptr) {
      s.markerLine[0] = static_cast<std::uint32_t>(marker->thickness);
      s.markerLine[1] = static_cast<std::uint32_t>(marker->intensity);
      s.markerLine[2] = static_cast<std::uint32_t>(marker->mask);
    }
    if (displayOutput != nullptr) s.displayOutput = *displayOutput;
    m_cmd.kind = RAW_CMD_DISPLAY;
    if (current) {
      const bool sdi = InitSdi();
      CRV_LOG1(3, "<%s> <Init SDI(%d)/DEC (%d,%d) deana%d>", name, sdi ? 1 : 0, s.outputWidth, s.outputHeight,
               s.anamorphic);
      PrepareStages(m_cmd);
    }
    RESULT r = rc::OK;
    CommitCommand(&r, false);
    writeBack();
    return r;
  } catch (...) {
    return rc::EXCEPTION;
  }
}

template <class R, class C>
RESULT CKindPlayer<R, C>::SetVideoScale(std::int32_t type, const VIDEO_SCALE* scale) {
  const char* name = Name("SetVideoScale");
  CFuncTrace t(this, name);
  if (scale == nullptr) return rc::INVALID_ARG;
  try {
    CRV_LOG1(3, "<%s><%d (%d,%d)>", name, type, scale->width, scale->height);
    std::int32_t w = scale->width;
    std::int32_t h = scale->height;
    if (w == 0) {
      if (type < 1 || type > 8) return rc::INVALID_ARG;
      const std::int32_t base = scale->height != 0 ? scale->height : 2160;
      switch (type) {
        case 1:
        case 3: w = 2048, h = base / 2; break;
        case 2: w = 4096, h = base; break;
        case 4: w = 1024, h = base / 4; break;
        case 5: w = 512, h = base / 8; break;
        case 6: w = 256, h = base / 16; break;
        case 7: w = 8192, h = 2 * base; break;
        default: w = 6144, h = 3 * base / 2; break;
      }
    }
    {
      std::lock_guard cmd(m_cmdLock);
      const _SRawPlaySetting& s = m_cmd.setting;
      if (w == s.outputWidth && h == s.outputHeight && scale->markerAspect == s.markerAspect &&
          scale->markerTarget == s.markerTarget && !SdiChangeDue(name)) {
        return rc::OK;
      }
    }
    const bool current = m_currentClip.load() != nullptr;
    if (current) Sync();
    std::lock_guard cmd(m_cmdLock);
    _SRawPlaySetting& s = m_cmd.setting;
    s.outputWidth = w;
    s.outputHeight = h;
    s.markerAspect = scale->markerAspect;
    s.markerTarget = scale->markerTarget;
    {
      boost::unique_lock<boost::upgrade_mutex> state(m_stateLock);
      m_videoScaleType = type;
    }
    m_cmd.kind = RAW_CMD_DISPLAY;
    if (current) {
      const bool sdi = InitSdi();
      CRV_LOG1(3, "<%s> <Init SDI(%d)/DEC (%d,%d)>", name, sdi ? 1 : 0, s.outputWidth, s.outputHeight);
      PrepareStages(m_cmd);
    }
    RESULT r = rc::OK;
    CommitCommand(&r, false);
    return r;
  } catch (...) {
    return rc::EXCEPTION;
  }
}

template <class R, class C>
RESULT CKindPlayer<R, C>::SetColorSetting(const ColorParam* colour, std::uint32_t stamp) {
  CFuncTrace t(this, Name("SetColorSetting"));
  if (colour == nullptr) return rc::INVALID_ARG;
  if (m_colourSetsSharpness) SetSharpness(colour->ict_sharpness);
  try {
    std::lock_guard cmd(m_cmdLock);
    _SRawPlaySetting& s = m_cmd.setting;
    if (stamp == s.colorStamp && colour->IsEqual(s.color)) return rc::NOT_PREPARED;
    s.colorStamp = stamp;
    s.color = *colour;
    s.firstFrame = -1;
    s.lastFrame = -1;
    m_cmd.kind = RAW_CMD_COLOR;
    RESULT r = rc::OK;
    CommitCommand(&r, false);
    return r;
  } catch (...) {
    return rc::EXCEPTION;
  }
}

template <class R, class C>
RESULT CKindPlayer<R, C>::SetFlipType(FLIP_TYPE flip) {
  CFuncTrace t(this, Name("SetFlipType"));
  if (static_cast<std::int32_t>(flip) < 0 || static_cast<std::int32_t>(flip) > 4) return rc::INVALID_ARG;
  try {
    std::lock_guard cmd(m_cmdLock);
    if (m_cmd.setting.flip == flip) return rc::OK;
    m_cmd.setting.flip = flip;
    m_cmd.setting.firstFrame = -1;
    m_cmd.setting.lastFrame = -1;
    m_cmd.kind = RAW_CMD_FLIP;
    RESULT r = rc::OK;
    CommitCommand(&r, false);
    return r;
  } catch (...) {
    return rc::EXCEPTION;
  }
}

template <class R, class C>
RESULT CKindPlayer<R, C>::GetEffectiveArea(EFFECTIVE_AREA* area) {
  CFuncTrace t(this, Name("GetEffectiveArea"));
  if (area == nullptr) return rc::INVALID_ARG;
  const ColourSet& active = m_sets[m_activeSet.load()];
  if (active.empty()) return rc::NOT_PREPARED;
  const std::uint32_t* a = active.front()->GetEffectiveArea();
  area->top = static_cast<std::int32_t>(a[0]);
  area->bottom = static_cast<std::int32_t>(a[1]);
  area->left = static_cast<std::int32_t>(a[2]);
  area->right = static_cast<std::int32_t>(a[3]);
  return rc::OK;
}

template <class R, class C>
void CKindPlayer<R, C>::RebuildItems(const std::vector<EDL_PARAM>& params) {
  std::vector<_SRawPlayItem> items(params.size());
  for (std::size_t j = 0; j < params.size(); ++j) {
    const bool hasClip = j < m_cmd.setting.clips.size() && m_cmd.setting.clips[j] != nullptr;
    if (hasClip && params[j].colorParam != nullptr) {
      items[j].color = *params[j].colorParam;
    } else if (m_haveDefaultColour) {
      items[j].color = m_defaultColour;
    }
    items[j].anamorphic = static_cast<std::int32_t>(params[j].anamorphic);
    items[j].flip = params[j].flip;
    items[j].sharpness = m_cmd.setting.sharpness;
  }
  m_cmd.setting.items = std::move(items);
}

template <class R, class C>
RESULT CKindPlayer<R, C>::ReadyPrologue(const char* name, IClip* clip, PlayerClipFacts* facts, std::int32_t* state,
                                        const char* chunkRefusal) {
  UnReady();
  if (clip == nullptr) return rc::INVALID_ARG;
  if (IClipMeta* meta = kind_player_detail::MetaOf(clip)) {
    std::uint32_t codec = 0;
    if (Succeeded(meta->GetVideoCodec(&codec))) m_codec.store(static_cast<std::int32_t>(codec));
  }
  StartThread();
  ClearCommands();
  if (!kind_player_detail::Available(clip)) return rc::INVALID_ARG;
  QueryPlayerClip(clip, facts);
  CRV_LOG1(3, "<%s><Clip start %d duration %d>", name, facts->startFrame, facts->durationFrames);
  *state = 0;
  clip->GetClipState(state);
  if (chunkRefusal != nullptr && *state != 1 && *state != 64) {
    CRV_LOG1(2, "%s", chunkRefusal);
    return rc::INVALID_ARG;
  }
  return rc::OK;
}

template <class R, class C>
IClip* CKindPlayer<R, C>::PlaylistPrologue(const std::vector<IClip*>& clips, const std::vector<EDL_PARAM>& params,
                                           std::int32_t codecWithout, std::size_t* index) {
  IClip* first = nullptr;
  *index = 0;
  for (std::size_t j = 0; j < clips.size() && first == nullptr; ++j) {
    if (kind_player_detail::Available(clips[j])) {
      first = clips[j];
      *index = j;
    }
  }
  m_haveDefaultColour = false;
  m_codec.store(codecWithout);
  if (first != nullptr) {
    m_defaultFormat = kind_player_detail::FormatOf(first);
    if (*index < params.size() && params[*index].colorParam != nullptr) {
      m_defaultColour = *params[*index].colorParam;
      m_haveDefaultColour = true;
    }
    std::uint32_t codec = 0;
    if (IClipMeta* meta = kind_player_detail::MetaOf(first); meta != nullptr && Succeeded(meta->GetVideoCodec(&codec))) {
      m_codec.store(static_cast<std::int32_t>(codec));
    }
  }
  StartThread();
  ClearCommands();
  return first;
}

template <class R, class C>
std::vector<RawChunkRecord> CKindPlayer<R, C>::ItemRecords(const std::vector<IClip*>& clips,
                                                           const std::vector<EDIT_RANGE>& ranges) {
  std::vector<RawChunkRecord> list;
  list.reserve(clips.size());
  std::int32_t total = 0;
  for (std::size_t j = 0; j < clips.size() && j < ranges.size(); ++j) {
    const std::int64_t in = ranges[j].first.GetFrame();
    const std::int64_t out = ranges[j].second.GetFrame();
    const auto count = static_cast<std::int32_t>(out - in + 1);
    RawChunkRecord r;
    if (IClip* clip = clips[j]) {
      clip->GetFilePath(&r.path);
      PlayerClipFacts facts;
      QueryPlayerClip(clip, &facts);
      r.startOffset = static_cast<std::int32_t>(in - facts.startFrame);
    }
    r.firstFrame = total;
    r.lastFrame = total + count - 1;
    total += count;
    list.push_back(std::move(r));
  }
  return list;
}

template <class R, class C>
void CKindPlayer<R, C>::UseClipRate(const PlayerClipFacts& facts) {
  m_rate[0] = facts.rateNumerator != 0 ? facts.rateNumerator : 24000;
  m_rate[1] = facts.rateDenominator != 0 ? facts.rateDenominator : 1001;
  CRawCtlTiming::GetInstance()->SetRate(m_rate[0], m_rate[1]);
}

template <class R, class C>
void CKindPlayer<R, C>::UsePlaylistRate(IClip* first, const std::vector<EDIT_RANGE>& ranges) {
  PlayerClipFacts facts;
  if (first != nullptr && QueryPlayerClip(first, &facts) && facts.rateNumerator != 0 && facts.rateDenominator != 0) {
    m_rate[0] = facts.rateNumerator;
    m_rate[1] = facts.rateDenominator;
  } else {
    m_rate[0] = static_cast<std::uint32_t>(ranges.front().first.GetFps() * 1000);
    m_rate[1] = 1000;
  }
  CRawCtlTiming::GetInstance()->SetRate(m_rate[0], m_rate[1]);
}

template <class R, class C>
void CKindPlayer<R, C>::FillOutputSize(const char* name, IClip* clip) {
  _SRawPlaySetting& s = m_cmd.setting;
  CRV_LOG1(3, "<%s><disp setting %d, %d>", name, s.outputWidth, s.outputHeight);
  if (s.outputWidth == 0 || s.outputHeight == 0) {
    const VIDEO_FORMAT format = kind_player_detail::FormatOf(clip);
    s.outputWidth = format.width;
    s.outputHeight = format.height;
  }
}

template <class R, class C>
RESULT CKindPlayer<R, C>::SetEDLParameters(const std::vector<EDL_PARAM>* params, std::uint32_t stamp) {
  const char* name = Name("SetEDLParameters");
  try {
    std::lock_guard cmd(m_cmdLock);
    _SRawPlaySetting& s = m_cmd.setting;
    if (s.singleClip) {
      CRV_LOG1(2, "<%s> not in playlist mode", name);
      return 1;
    }
    const std::size_t count = params != nullptr ? params->size() : 0;
    if (params == nullptr || count != s.clips.size()) {
      CRV_LOG1(2, "<%s> playlist size mismatched %d %d", name, static_cast<int>(count),
               static_cast<int>(s.clips.size()));
      return 1;
    }
    const std::int32_t active = ItemOf(m_sets[m_activeSet.load()]);
    const std::size_t i = active >= 0 && static_cast<std::size_t>(active) < count ? static_cast<std::size_t>(active) : 0;
    const EDL_PARAM& p = (*params)[i];
    bool colourChanged = stamp != s.colorStamp;
    bool flipChanged = false;
    bool anamorphicChanged = false;
    if (p.colorParam != nullptr) {
      colourChanged = colourChanged || !p.colorParam->IsEqual(s.color);
      if (i < s.items.size()) {
        flipChanged = p.flip != s.items[i].flip;
        anamorphicChanged = static_cast<std::int32_t>(p.anamorphic) != s.items[i].anamorphic;
      }
    }
    if (colourChanged) {
      s.colorStamp = stamp;
      if (p.colorParam != nullptr) {
        s.color = *p.colorParam;
      } else if (m_haveDefaultColour) {
        s.color = m_defaultColour;
      }
    }
    if (flipChanged) s.flip = p.flip;
    if (anamorphicChanged) s.anamorphic = static_cast<std::int32_t>(p.anamorphic);
    RebuildItems(*params);
    if (!colourChanged && !flipChanged && !anamorphicChanged) return rc::OK;
    s.firstFrame = -1;
    s.lastFrame = -1;
    m_cmd.kind = anamorphicChanged ? RAW_CMD_EDL_ANAMORPHIC : RAW_CMD_EDL_COLOR;
    s.reprepare = anamorphicChanged;
    if (anamorphicChanged && m_currentClip.load() != nullptr) {
      const bool sdi = InitSdi();
      CRV_LOG1(3, "<%s> <Init SDI(%d)/DEC (%d,%d) deana%d>", name, sdi ? 1 : 0, s.outputWidth, s.outputHeight,
               s.anamorphic);
    }
    RESULT r = rc::OK;
    CommitCommand(&r, false);
    return r;
  } catch (...) {
    CRV_LOG1(2, "<%s> <Exception>", name);
    return rc::EXCEPTION;
  }
}

}  // namespace corvel
