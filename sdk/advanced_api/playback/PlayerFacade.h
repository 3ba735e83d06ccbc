// The player facade: the only player a caller holds. It plays nothing
// itself: it keeps a copy of the settings the caller gave it and owns at
// most one kind player, chosen for each clip by the clip's codec type, to
// which it forwards every operation. A new kind player receives every
// remembered setting before its clip is readied, so a change of clip kind is
// invisible to the caller.
//
// The facade takes no lock: its caller uses it from one thread at a time,
// and Ready and ReadyClips may replace the kind player.
#pragma once

#include <fendrel/ColorParam.h>
#include <fendrel/Player.h>

#include <cstdint>
#include <memory>

class CLocalHost;
enum class PlayerKind : std::int32_t;  // PlayerFactory.h

namespace corvel {

class CPlayer final : public IPlayer {
 public:
  explicit CPlayer(CLocalHost* host);
  // Deletes the kind player.
  ~CPlayer() override;
  CPlayer(const CPlayer&) = delete;
  CPlayer& operator=(const CPlayer&) = delete;

  RESULT QueryInterface(std::int32_t id, void** out) override;
  RESULT GetCurrentClip(IClip** clip) override;
  RESULT GetCurrentFrame(std::int32_t* frame) override;
  RESULT GetCurrentTimecode(CTimecode* timecode) override;
  RESULT GetSpeed(float* speed) override;
  RESULT SetSpeed(float speed) override;
  RESULT GetPlayState(std::int32_t* state) override;
  RESULT IsBusy(bool* busy) override;
  RESULT GetVideoScale(std::int32_t* type, VIDEO_SCALE* scale) override;
  RESULT SetVideoScale(std::int32_t type, const VIDEO_SCALE* scale) override;
  RESULT SetDisplaySetting(VIDEO_SCALE* scale, std::int32_t* anamorphic, DEBAYER_SETTING* debayer,
                           MARKER_LINE* marker, bool* displayOutput) override;
  RESULT GetMediaPriority(std::int32_t* priority) override;
  RESULT SetMediaPriority(std::int32_t priority) override;
  RESULT SetStateListener(IPlayStateListener* listener) override;
  RESULT SetEDLParameters(const std::vector<EDL_PARAM>* params, std::uint32_t colorStamp) override;
  RESULT GetAudioChannelMix(void* mix) override;
  RESULT SetAudioChannelMix(void* mix) override;
  RESULT EnableFrameMetadata(bool enable) override;
  RESULT GetCurrentFrameMetadata() override;
  RESULT Ready(IClip* clip, bool flag) override;
  RESULT ReadyClips(const std::vector<IClip*>& clips, const std::vector<EDIT_RANGE>& ranges,
                    const std::vector<EDL_PARAM>& params, bool flag, std::int32_t colorStamp) override;
  RESULT UpdateReady(bool flag) override;
  RESULT CancelReady(bool flag) override;
  RESULT UnReady() override;
  RESULT PlayAll() override;
  RESULT Play(std::int32_t first, std::int32_t last) override;
  RESULT Cueup(std::int32_t frame, bool flag) override;
  RESULT Stop(bool flag) override;
  RESULT InitializeAudioOutput(void* output) override;
  RESULT GetVideoCapture(IVideoCapture** capture) override;
  RESULT SetVideoCapture(IVideoCapture* capture) override;
  RESULT SetColorSetting(const ColorParam* colour, std::uint32_t colorStamp) override;
  RESULT SetDebayerSetting(const DEBAYER_SETTING* debayer) override;
  RESULT SetFlipType(FLIP_TYPE flip) override;
  RESULT SetSharpness(std::int32_t sharpness) override;
  RESULT SetLoopMode(bool loop) override;
  RESULT GetLoopMode(bool* loop) override;
  RESULT GetEffectiveArea(EFFECTIVE_AREA* area) override;
  RESULT GetCodecType(std::int32_t* codec) override;
  RESULT CancelByClip(IClip* clip) override;
  RESULT SetPlayerOptions(std::uint8_t options) override;
  RESULT Initialize(std::uint64_t value) override;
  RESULT Finalize() override;

  // The current kind player (null when none).
  IPlayer* GetKindPlayer() const { return m_player.get(); }

 private:
  // Keeps the kind player when it is of the right kind, or replaces it and
  // hands the new one the remembered settings (with colour as its colour
  // setting).
  enum class Choice { Kept, Created, Failed };
  Choice ChoosePlayer(bool playlist, std::int32_t codec, PlayerKind kind, const ColorParam* colour);
  void Reapply(const ColorParam* colour);

  CLocalHost* const m_host;
  std::uint64_t m_initValue = 0;
  std::unique_ptr<IPlayer> m_player;
  std::int32_t m_mediaPriority = 1;
  VIDEO_SCALE m_scale;
  std::int32_t m_anamorphic = 0;
  DEBAYER_SETTING m_debayer;
  MARKER_LINE m_marker{2, 1, 1};
  bool m_displayOutput = true;
  bool m_loop = false;
  ColorParam m_colour;
  std::uint32_t m_colorStamp = 0;
  IPlayStateListener* m_listener = nullptr;
  IVideoCapture* m_capture = nullptr;
  std::int32_t m_scaleType = 0;
  FLIP_TYPE m_flip = FLIP_TYPE_NONE;
  std::int32_t m_sharpness = 0;
  // Handed to every new kind player after the other settings, so that the
  // host's 12M option, sent before any kind player exists, reaches them.
  std::uint8_t m_options = 0;
};

}  // namespace corvel

// Makes a facade: 0; 0x82000002 for a null host or out; 0x81000001 with
// "PANIC: Failed to create [IPlayer]." when it cannot be made.
corvel::RESULT CreatePlayer(CLocalHost* host, corvel::IPlayer** out);
