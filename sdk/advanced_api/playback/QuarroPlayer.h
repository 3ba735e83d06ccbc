// The compressed-video player: Vesp and Helvo clips in MXF and ProRes clips
// in QuickTime, one file each, and playlists of their ranges. Frames come
// decoded from CQuarroRdMng; two sets of CQuarroColorConvMng stages (the
// current item's and the next one's) run the colour pipeline over them, and
// only the first stage of a set converts.
#pragma once

#include "playback/KindPlayer.h"
#include "playback/QuarroCtlMngColor.h"
#include "playback/QuarroCtlMngRd.h"

#include <cstdint>
#include <vector>

namespace corvel {

class CQuarroPlayer final : public CKindPlayer<CQuarroRdMng, CQuarroColorConvMng> {
 public:
  CQuarroPlayer();
  ~CQuarroPlayer() override;

  RESULT Ready(IClip* clip, bool flag) override;
  RESULT ReadyClips(const std::vector<IClip*>& clips, const std::vector<EDIT_RANGE>& ranges,
                    const std::vector<EDL_PARAM>& params, bool flag, std::int32_t colorStamp) override;
  RESULT SetDebayerSetting(const DEBAYER_SETTING* debayer) override;
  RESULT SetSharpness(std::int32_t sharpness) override;
  RESULT Initialize(std::uint64_t value) override;

  // Sets the active set up for the command's current item: 0, -1 without a
  // current clip, or the first failing CQuarroColorConvMng::Initialize.
  std::int32_t PrepareColorStages(_SRawPlayCmd& command);
  std::int32_t PrepareNextItem(_SRawPlayCmd& command, std::int32_t index) override;

  // The device record of a clip format for the colour stages (also the
  // sequence player's).
  // fullRange: the decoded pictures come full range whatever the clip's
  // metadata says (the stream says so).
  static QuarroColorDevice DeviceOf(const VIDEO_FORMAT& format, std::uint32_t pixelType, bool fullRange = false);
  // The development library's device settings of a role, at most 8; one
  // empty entry when it offers none.
  static std::vector<DeviceSetting> Devices(const char* role);

  // Snapshots for the engine's own checks.
  std::uint32_t PixelType() const { return m_pixelType.load(); }
  std::vector<RawChunkRecord> ChunkListForChecks();
  CQuarroRdMng& ReadStage() { return m_read; }

 protected:
  void SendFrameMetadata(std::int32_t frame, bool newItem) override;
  void CloseRead() override { m_read.Close(); }
  std::int32_t PrepareStages(_SRawPlayCmd& command) override { return PrepareColorStages(command); }

 private:
  // The play command's output size from the clip when either is 0 (under the
  // play-command lock).

  std::atomic<std::uint32_t> m_pixelType{0};
  std::atomic<bool> m_fullRange{false};
  std::vector<RawChunkRecord> m_list;  // under the play-command lock
};

}  // namespace corvel
