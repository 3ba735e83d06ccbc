// The RAW player: RAW and compressed-RAW clips (one MXF file or a chain of
// chunk files) and playlists of clip ranges, read by CRawCtlMngRd and
// developed by two sets of CRawCtlMngDec stages, one for the current item
// and one prepared for the next. It turns the caller's display, colour,
// debayer, flip, sharpness and playlist settings into play commands and
// decoder set-ups.
#pragma once

#include "playback/KindPlayer.h"
#include "playback/RawCtlMngDec.h"
#include "playback/RawCtlMngRd.h"

#include <cstdint>
#include <vector>

namespace corvel {

class CRawPlayer final : public CKindPlayer<CRawCtlMngRd, CRawCtlMngDec> {
 public:
  CRawPlayer();
  ~CRawPlayer() override;

  RESULT Ready(IClip* clip, bool flag) override;
  RESULT ReadyClips(const std::vector<IClip*>& clips, const std::vector<EDIT_RANGE>& ranges,
                    const std::vector<EDL_PARAM>& params, bool flag, std::int32_t colorStamp) override;
  RESULT SetDebayerSetting(const DEBAYER_SETTING* debayer) override;
  RESULT SetSharpness(std::int32_t sharpness) override;

  // Sets the active decoder set up for the command's current item: 0 or the
  // first failing CRawCtlMngDec::Initialize result.
  std::int32_t PrepareDecoders(_SRawPlayCmd& command);
  // 0, -1 for an index beyond the items or clips, or the first failing
  // CRawCtlMngDec::Initialize result (the set then stays in group state 1).
  std::int32_t PrepareNextItem(_SRawPlayCmd& command, std::int32_t index) override;

  // The picture size a decode-size code gives on a clip of that format.
  static void GetDecodeSize(std::int32_t code, const VIDEO_FORMAT& format, std::int32_t* width,
                            std::int32_t* height);
  // The decode-size code of an output size on a picture (override not 2..6).
  static std::int32_t DecodeSizeOf(std::int32_t outWidth, std::int32_t outHeight, const VIDEO_FORMAT& format);
  // The record of one chunk of a take whose first frame is clipStart: frames
  // counted from the clip's start, a chunk reaching before it taken to lie
  // after midnight (dayFrames: the frames of one day).
  static RawChunkRecord ChunkRecord(const std::wstring& path, std::int32_t clipStart, std::int32_t chunkStart,
                                    std::int32_t chunkEnd, std::int32_t dayFrames);
  // Per-item decode-size codes of the last PrepareDecoders.
  std::vector<std::int32_t> ItemCodes();
  // The chunk list handed to the read stage by the last Ready/ReadyClips.
  std::vector<RawChunkRecord> ChunkListForChecks();

 protected:
  void SendFrameMetadata(std::int32_t frame, bool newItem) override;
  void CloseRead() override { m_read.Initialize(nullptr, 0); }
  std::int32_t PrepareStages(_SRawPlayCmd& command) override { return PrepareDecoders(command); }

 private:
  // The read stage opened on the list, the frame count taken: 0 or the code.
  RESULT OpenList(const std::vector<RawChunkRecord>& list);
  // The device record of a clip format.
  static RawCtlDecDevice DeviceOf(const VIDEO_FORMAT& format, IClip* clip);
  std::vector<DeviceSetting> PlayerDevices();

  std::vector<RawChunkRecord> m_list;  // under the play-command lock
};

}  // namespace corvel
