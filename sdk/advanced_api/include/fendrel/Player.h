// Players: the engine's player interface, its argument records and the two
// callback interfaces a caller implements to receive frames and state
// changes.
//
// The local host hands out players (ILocalHost::CreatePlayer) and releases
// them (ILocalHost::DeletePlayer). A player readies a clip or a playlist,
// cues, plays and stops it, and delivers every developed frame to the
// caller's IVideoCapture on the engine's own threads:
//
//   corvel::IPlayer* player = nullptr;
//   host->CreatePlayer(&player);
//   player->SetVideoCapture(&myCapture);        // frames arrive here
//   player->SetStateListener(&myListener);      // play states arrive here
//   player->Ready(clip, false);
//   player->Play(-1, -1);
//   ...
//   host->DeletePlayer(player);
//
// A delivered frame (IVideoDeliverBuffer, DeliverBuffer.h) stays valid for
// as long as the caller holds it, also after the player is gone.
#pragma once

#include "Base.h"
#include "DeliverBuffer.h"
#include "EdlParam.h"
#include "FendrelExport.h"
#include "MediaFormat.h"
#include "ResultCodes.h"
#include "Timecode.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

struct ColorParam;  // ColorParam.h

namespace corvel {

class IClip;
class IClipMeta;

// Display size and frame markers of the delivered picture.
struct VIDEO_SCALE {
  std::int32_t width = 0;   // width of the picture wanted (0: not set)
  std::int32_t height = 0;  // its height
  // 0 choose the decode size from width and height; 2 full size, 3 one half,
  // 4 one quarter, 5 one eighth, 6 one sixteenth.
  std::int32_t reduction = 0;
  // Frame-marker aspect code: 0 derive it from the picture.
  std::int32_t markerAspect = 0;
  // Frame-marker target: 3 first marker, 4 second marker, other none.
  std::int32_t markerTarget = 0;
};

// Debayering of RAW pictures.
struct DEBAYER_SETTING {
  std::int32_t quality = 0;  // 0, 1 (high quality) or 2
  bool extraParam = false;   // take further decoder values from the RAW development object
};

// Frame-marker lines. The intensity and mask codes are those of the
// export's framing setting (MARKER_INTENSITY, MARKER_MASK in
// TranscodeParam.h); an intensity other than high is low.
struct MARKER_LINE {
  std::int32_t thickness = 0;
  std::int32_t intensity = 0;
  std::int32_t mask = 0;
};

// Effective area of the decoded picture, rows and columns inclusive: the
// rectangle from (left, top), right - left + 1 wide, bottom - top + 1 high.
struct EFFECTIVE_AREA {
  std::int32_t top = 0;
  std::int32_t bottom = 0;
  std::int32_t left = 0;
  std::int32_t right = 0;
};

static_assert(std::is_standard_layout_v<VIDEO_SCALE>);
static_assert(offsetof(VIDEO_SCALE, width) == 0);
static_assert(offsetof(VIDEO_SCALE, height) == 4);
static_assert(offsetof(VIDEO_SCALE, reduction) == 8);
static_assert(offsetof(VIDEO_SCALE, markerAspect) == 12);
static_assert(offsetof(VIDEO_SCALE, markerTarget) == 16);
static_assert(sizeof(VIDEO_SCALE) == 20);
static_assert(std::is_standard_layout_v<DEBAYER_SETTING>);
static_assert(offsetof(DEBAYER_SETTING, quality) == 0);
static_assert(offsetof(DEBAYER_SETTING, extraParam) == 4);
static_assert(sizeof(DEBAYER_SETTING) == 8);
static_assert(std::is_standard_layout_v<MARKER_LINE>);
static_assert(offsetof(MARKER_LINE, thickness) == 0);
static_assert(offsetof(MARKER_LINE, intensity) == 4);
static_assert(offsetof(MARKER_LINE, mask) == 8);
static_assert(sizeof(MARKER_LINE) == 12);
static_assert(std::is_standard_layout_v<EFFECTIVE_AREA>);
static_assert(offsetof(EFFECTIVE_AREA, top) == 0);
static_assert(offsetof(EFFECTIVE_AREA, bottom) == 4);
static_assert(offsetof(EFFECTIVE_AREA, left) == 8);
static_assert(offsetof(EFFECTIVE_AREA, right) == 12);
static_assert(sizeof(EFFECTIVE_AREA) == 16);

// Play states (GetPlayState, IPlayStateListener::NotifyStateChanged).
enum : std::int32_t {
  PLAY_STATE_NONE = 0,        // no clip ready
  PLAY_STATE_IDLE = 1,        // ready and not moving: stopped, cued or a still frame
  PLAY_STATE_PLAYING = 2,
  PLAY_STATE_SETTING_UP = 101,
  PLAY_STATE_READY = 102,     // ready, nothing played since
};

// In and out point of one playlist item, both inclusive.
using EDIT_RANGE = std::pair<CTimecode, CTimecode>;

// The caller's frame callback. The engine calls it on its display thread;
// the returned codes are ignored.
class FENDREL_API IVideoCapture {
 public:
  // One developed frame, in request order. The caller may keep it.
  virtual RESULT NotifyVideoBuffer(boost::shared_ptr<IVideoDeliverBuffer> buffer) = 0;
  // The size of the frames to come changed.
  virtual RESULT NotifyVideoScale(const VIDEO_FORMAT* format) = 0;
  // Metadata of the frame just delivered (when enabled).
  virtual RESULT NotifyFrameMetadata(boost::shared_ptr<IClipMeta> meta) = 0;
  virtual ~IVideoCapture() = default;
};

// The caller's player-state callback. The returned codes are ignored.
class FENDREL_API IPlayStateListener {
 public:
  // kind 1 with the new play state (PLAY_STATE_...).
  virtual RESULT NotifyStateChanged(std::int32_t kind, std::int32_t state) = 0;
  // Not called: no player delivers audio.
  virtual RESULT NotifyAudioOutput(CAudioDeliverBuffer* buffer) = 0;
  // Not called.
  virtual RESULT NotifyVideoOutput(CVideoDeliverBuffer* buffer) = 0;
  // Not called.
  virtual RESULT NotifyError(std::int32_t kind, RESULT code) = 0;
  // A Ready or ReadyClips finished: kind 1 with 0, or kind 2 with the
  // failure code.
  virtual RESULT NotifyReadyCompleted(std::int32_t kind, RESULT code) = 0;
  virtual ~IPlayStateListener() = default;
};

// The player. Every operation but the destructor answers a result code; a
// player without a ready clip answers rc::NOT_PREPARED where it has nothing
// to act on.
class FENDREL_API IPlayer : public IBase {
 public:
  // IID_PLAYER: the player, 0. Other ids: rc::NOT_PROVIDED. Null out:
  // rc::INVALID_ARG.
  RESULT QueryInterface(std::int32_t id, void** out) override = 0;
  ~IPlayer() override;

  virtual RESULT GetCurrentClip(IClip** clip) = 0;
  // The frame last delivered (-1 when none).
  virtual RESULT GetCurrentFrame(std::int32_t* frame) = 0;
  virtual RESULT GetCurrentTimecode(CTimecode* timecode) = 0;
  virtual RESULT GetSpeed(float* speed) = 0;
  virtual RESULT SetSpeed(float speed) = 0;
  virtual RESULT GetPlayState(std::int32_t* state) = 0;
  virtual RESULT IsBusy(bool* busy) = 0;
  virtual RESULT GetVideoScale(std::int32_t* type, VIDEO_SCALE* scale) = 0;
  virtual RESULT SetVideoScale(std::int32_t type, const VIDEO_SCALE* scale) = 0;
  // scale is required; the other four may be null. The player may write the
  // values it uses back into the caller's records: a negative marker aspect
  // code or target becomes 6 and 3.
  virtual RESULT SetDisplaySetting(VIDEO_SCALE* scale, std::int32_t* anamorphic, DEBAYER_SETTING* debayer,
                                   MARKER_LINE* marker, bool* displayOutput) = 0;
  virtual RESULT GetMediaPriority(std::int32_t* priority) = 0;
  // 1 or 2.
  virtual RESULT SetMediaPriority(std::int32_t priority) = 0;
  // Null clears.
  virtual RESULT SetStateListener(IPlayStateListener* listener) = 0;
  virtual RESULT SetEDLParameters(const std::vector<EDL_PARAM>* params, std::uint32_t colorStamp) = 0;
  // Not provided (rc::NOT_PROVIDED in every player).
  virtual RESULT GetAudioChannelMix(void* mix) = 0;
  virtual RESULT SetAudioChannelMix(void* mix) = 0;
  // Per-frame metadata to the capture while playing.
  virtual RESULT EnableFrameMetadata(bool enable) = 0;
  // The current frame's metadata to the capture.
  virtual RESULT GetCurrentFrameMetadata() = 0;
  virtual RESULT Ready(IClip* clip, bool flag) = 0;
  // A playlist: one clip (null for a missing one), edit range and EDL_PARAM
  // per item.
  virtual RESULT ReadyClips(const std::vector<IClip*>& clips, const std::vector<EDIT_RANGE>& ranges,
                            const std::vector<EDL_PARAM>& params, bool flag, std::int32_t colorStamp) = 0;
  virtual RESULT UpdateReady(bool flag) = 0;
  virtual RESULT CancelReady(bool flag) = 0;
  virtual RESULT UnReady() = 0;
  virtual RESULT PlayAll() = 0;
  // -1 for first: from the next frame; -1 for last: unchanged.
  virtual RESULT Play(std::int32_t first, std::int32_t last) = 0;
  virtual RESULT Cueup(std::int32_t frame, bool flag) = 0;
  virtual RESULT Stop(bool flag) = 0;
  // Not provided.
  virtual RESULT InitializeAudioOutput(void* output) = 0;
  virtual RESULT GetVideoCapture(IVideoCapture** capture) = 0;
  // Null clears.
  virtual RESULT SetVideoCapture(IVideoCapture* capture) = 0;
  // The stamp comes back on every frame developed with this setting.
  virtual RESULT SetColorSetting(const ColorParam* colour, std::uint32_t colorStamp) = 0;
  virtual RESULT SetDebayerSetting(const DEBAYER_SETTING* debayer) = 0;
  virtual RESULT SetFlipType(FLIP_TYPE flip) = 0;
  virtual RESULT SetSharpness(std::int32_t sharpness) = 0;
  virtual RESULT SetLoopMode(bool loop) = 0;
  virtual RESULT GetLoopMode(bool* loop) = 0;
  virtual RESULT GetEffectiveArea(EFFECTIVE_AREA* area) = 0;
  virtual RESULT GetCodecType(std::int32_t* codec) = 0;
  // Unreadies the player when clip is its current clip.
  virtual RESULT CancelByClip(IClip* clip) = 0;
  // Bit 0: time codes of image sequences follow SMPTE 12M.
  virtual RESULT SetPlayerOptions(std::uint8_t options) = 0;
  virtual RESULT Initialize(std::uint64_t value) = 0;
  virtual RESULT Finalize() = 0;
};

}  // namespace corvel
