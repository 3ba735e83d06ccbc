// The image-sequence player: DPX, TIFF and OpenEXR sequences, one clip at a
// time. CSeqRdMng reads the frame files (DPX and OpenEXR left packed); one
// set of CSeqColorConvMng stages, of which the first converts every frame,
// unpacks and colours them. A frame that could not be read or converted is
// delivered with its first plane painted white.
#pragma once

#include "playback/KindPlayer.h"
#include "playback/SeqCtlMngColor.h"
#include "playback/SeqCtlMngRd.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace corvel {

class CSeqPlayer final : public CKindPlayer<CSeqRdMng, CSeqColorConvMng> {
 public:
  CSeqPlayer();
  ~CSeqPlayer() override;

  RESULT SetEDLParameters(const std::vector<EDL_PARAM>* params, std::uint32_t colorStamp) override;
  RESULT Ready(IClip* clip, bool flag) override;
  RESULT ReadyClips(const std::vector<IClip*>& clips, const std::vector<EDIT_RANGE>& ranges,
                    const std::vector<EDL_PARAM>& params, bool flag, std::int32_t colorStamp) override;
  RESULT SetDebayerSetting(const DEBAYER_SETTING* debayer) override;
  RESULT SetSharpness(std::int32_t sharpness) override;
  RESULT SetPlayerOptions(std::uint8_t options) override;
  RESULT Initialize(std::uint64_t value) override;

  // The stages set up for the play command: 0, -1 without a current clip or
  // stage, or the first failing CSeqColorConvMng::Initialize.
  std::int32_t PrepareColorStages(_SRawPlayCmd& command);

  // Snapshots for the engine's own checks.
  bool Use12M() const { return m_use12M.load(); }
  bool FrameMetadataOn() const { return m_frameMeta.load(); }
  CSeqRdMng& ReadStage() { return m_read; }

 protected:
  // No playlists: never a second set to prepare.
  std::int32_t PrepareNextItem(_SRawPlayCmd&, std::int32_t) override { return -1; }
  void SendFrameMetadata(std::int32_t frame, bool newItem) override;
  void CloseRead() override { m_read.Clean(); }
  std::int32_t PrepareStages(_SRawPlayCmd& command) override { return PrepareColorStages(command); }

 private:
  std::atomic<bool> m_use12M{false};
};

}  // namespace corvel
