// A recording engine player for the bridge suites: every call the bridge
// makes is logged ("Cueup(248)", "SetColorSetting(0x10000001)"), chosen
// operations fail, and the listener and capture it was given are kept so a
// suite can call them from its own threads as the engine does.
#pragma once

#include "FakeEngine.h"

#include <fendrel/ColorParam.h>
#include <fendrel/DeliverBuffer.h>
#include <fendrel/Player.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace clipdata {

// A delivered frame with a picture of a few bytes (or none).
class FakeFrame : public corvel::IVideoDeliverBuffer {
 public:
  // The stamp is fixed for the frame's life, so a suite makes one frame for each colour stamp it
  // wants to deliver.
  explicit FakeFrame(bool withPicture = true, std::uint32_t stamp = 0) : m_picture(withPicture), m_stamp(stamp) {}
  // Pointer and size follow the same flag: a frame without a picture gives null and 0, one with a
  // picture gives 8 zero bytes. The pointer aims into the frame itself and dies with it.
  const std::uint8_t* GetPicture() const override { return m_picture ? m_bytes : nullptr; }
  std::uint32_t GetPictureSize() const override { return m_picture ? sizeof(m_bytes) : 0; }
  // Position and status are constants, so frames differ only in their picture and stamp.
  std::int32_t GetFrameNumber() const override { return 0; }
  std::int32_t GetClipIndex() const override { return 0; }
  std::int32_t GetClipFrame() const override { return 0; }
  std::uint32_t GetColorStamp() const override { return m_stamp; }
  std::int32_t GetStatus() const override { return 0; }
  std::uint32_t GetWidth() const override { return 2; }
  std::uint32_t GetHeight() const override { return 1; }
  corvel::FLIP_TYPE GetFlipType() const override { return corvel::FLIP_TYPE_NONE; }
  std::uint32_t GetAnamorphic() const override { return 100; }

 private:
  bool m_picture;
  std::uint32_t m_stamp;
  std::uint8_t m_bytes[8] = {};
};

// Its methods fall into three kinds. Those that go through Call are logged and can be made to fail
// by name; the getters backed by a field answer without a log entry; the rest return a fixed code
// and leave no trace. To observe a further operation, route it through Call.
class FakePlayer : public corvel::IPlayer {
 public:
  // Operations named here answer failCode.
  std::set<std::string> failing;
  // One code serves every operation in failing, so two operations cannot fail differently at the
  // same time.
  corvel::RESULT failCode = corvel::rc::FAIL;
  // Set by the suite alone: Cueup and Play log their frames but do not move it.
  std::int32_t currentFrame = 0;
  // What GetVideoScale answers. SetDisplaySetting only logs the scale it is given and does not
  // store it here.
  corvel::VIDEO_SCALE scale{};
  fakes::CallLog log;
  // The last colour record, parameters and EDL parameter count sent.
  ColorParam lastColor;
  // Only the count is kept, not the parameters themselves.
  std::size_t lastEdlParams = 0;
  // Atomic because the code under test may replace or clear it while a suite's thread reads it.
  // The player does not own the object, and a thread that has loaded the pointer is not held back
  // by a later change.
  std::atomic<corvel::IPlayStateListener*> listener{nullptr};
  std::atomic<corvel::IVideoCapture*> capture{nullptr};

  // Answers NOT_SUPPORTED, unlike the plain FAIL of the operations that are not imitated.
  corvel::RESULT QueryInterface(std::int32_t, void**) override { return corvel::rc::NOT_SUPPORTED; }
  corvel::RESULT GetCurrentClip(corvel::IClip**) override { return corvel::rc::FAIL; }
  corvel::RESULT GetCurrentFrame(std::int32_t* frame) override;
  corvel::RESULT GetCurrentTimecode(corvel::CTimecode*) override { return corvel::rc::FAIL; }
  corvel::RESULT GetSpeed(float*) override { return corvel::rc::FAIL; }
  // std::to_string writes a float with six decimals, so a speed of 1.5 is logged as
  // "SetSpeed(1.500000)".
  corvel::RESULT SetSpeed(float speed) override { return Call("SetSpeed", std::to_string(speed)); }
  corvel::RESULT GetPlayState(std::int32_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT IsBusy(bool*) override { return corvel::rc::FAIL; }
  corvel::RESULT GetVideoScale(std::int32_t* type, corvel::VIDEO_SCALE* out) override;
  corvel::RESULT SetVideoScale(std::int32_t, const corvel::VIDEO_SCALE*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetDisplaySetting(corvel::VIDEO_SCALE* scale, std::int32_t* anamorphic,
                                   corvel::DEBAYER_SETTING* debayer, corvel::MARKER_LINE* marker,
                                   bool* displayOutput) override;
  corvel::RESULT GetMediaPriority(std::int32_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetMediaPriority(std::int32_t priority) override {
    return Call("SetMediaPriority", std::to_string(priority));
  }
  corvel::RESULT SetStateListener(corvel::IPlayStateListener* l) override;
  corvel::RESULT SetEDLParameters(const std::vector<corvel::EDL_PARAM>* params, std::uint32_t stamp) override;
  corvel::RESULT GetAudioChannelMix(void*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetAudioChannelMix(void*) override { return corvel::rc::FAIL; }
  corvel::RESULT EnableFrameMetadata(bool enable) override { return Call("EnableFrameMetadata", enable ? "1" : "0"); }
  corvel::RESULT GetCurrentFrameMetadata() override { return corvel::rc::FAIL; }
  // Only the presence of the clip is logged; the flag is dropped, as it is in ReadyClips, Cueup
  // and Stop.
  corvel::RESULT Ready(corvel::IClip* clip, bool) override { return Call("Ready", clip != nullptr ? "clip" : "null"); }
  corvel::RESULT ReadyClips(const std::vector<corvel::IClip*>& clips, const std::vector<corvel::EDIT_RANGE>&,
                            const std::vector<corvel::EDL_PARAM>&, bool, std::int32_t stamp) override;
  corvel::RESULT UpdateReady(bool) override { return corvel::rc::FAIL; }
  corvel::RESULT CancelReady(bool) override { return corvel::rc::FAIL; }
  // No argument still gives brackets: the entry is "UnReady()".
  corvel::RESULT UnReady() override { return Call("UnReady", ""); }
  corvel::RESULT PlayAll() override { return corvel::rc::FAIL; }
  corvel::RESULT Play(std::int32_t first, std::int32_t last) override;
  corvel::RESULT Cueup(std::int32_t frame, bool) override { return Call("Cueup", std::to_string(frame)); }
  corvel::RESULT Stop(bool) override { return Call("Stop", ""); }
  corvel::RESULT InitializeAudioOutput(void*) override { return corvel::rc::FAIL; }
  corvel::RESULT GetVideoCapture(corvel::IVideoCapture**) override { return corvel::rc::FAIL; }
  corvel::RESULT SetVideoCapture(corvel::IVideoCapture* c) override;
  corvel::RESULT SetColorSetting(const ColorParam* colour, std::uint32_t stamp) override;
  corvel::RESULT SetDebayerSetting(const corvel::DEBAYER_SETTING*) override { return corvel::rc::FAIL; }
  // The unscoped enum is logged as its number, not its name.
  corvel::RESULT SetFlipType(corvel::FLIP_TYPE flip) override { return Call("SetFlipType", std::to_string(flip)); }
  corvel::RESULT SetSharpness(std::int32_t) override { return corvel::rc::FAIL; }
  corvel::RESULT SetLoopMode(bool loop) override { return Call("SetLoopMode", loop ? "1" : "0"); }
  corvel::RESULT GetLoopMode(bool*) override { return corvel::rc::FAIL; }
  corvel::RESULT GetEffectiveArea(corvel::EFFECTIVE_AREA*) override { return corvel::rc::FAIL; }
  corvel::RESULT GetCodecType(std::int32_t*) override { return corvel::rc::FAIL; }
  corvel::RESULT CancelByClip(corvel::IClip*) override { return corvel::rc::FAIL; }
  corvel::RESULT SetPlayerOptions(std::uint8_t) override { return corvel::rc::FAIL; }
  // Initialize and Finalize succeed silently, so log comparisons need not allow for them.
  corvel::RESULT Initialize(std::uint64_t) override { return corvel::rc::OK; }
  corvel::RESULT Finalize() override { return corvel::rc::OK; }

 private:
  // The operation text is both the log prefix and the key looked up in failing, so it must match
  // the name a suite puts there exactly.
  corvel::RESULT Call(const std::string& operation, const std::string& value);
};

}  // namespace clipdata
