// CFormatVesp: one studio-profile MXF file per export job (a 1920x1080
// intra picture coded by the studio-profile encoder, one 24-bit 48 kHz sound
// element per audio channel of the clip, one ANC data element of
// acquisition packets per frame). Writer of format id 6.
#pragma once

#include "writers/MxfExportFormat.h"
#include "writers/VespSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mp4enc {
class Mp4EncAPI;
}

class CFormatVesp : public CMxfExportFormat {
 public:
  CFormatVesp();
  ~CFormatVesp() override;
  CFormatVesp(const CFormatVesp&) = delete;
  CFormatVesp& operator=(const CFormatVesp&) = delete;

  // Copies a held corvel::ParamVesp (anything else keeps profile 0, not
  // baked), creates the encoder and fixes the output path: a name with a
  // '%' followed by a 'd' becomes the characters before the '%' and ".mxf".
  // 0x82000002 for a '%' without a later 'd' or no target.
  corvel::RESULT Open(const boost::any* param, const WRITER_TARGET* target) override;
  // Destroys the encoder.
  corvel::RESULT Close() override;
  corvel::RESULT GetVideoFormat(VideoFrameFormat* format) override;
  corvel::RESULT SetVideoFormat(const VideoFrameFormat*) override { return 0; }

  const std::wstring& OutputPath() const { return outputPath_; }
  std::uint32_t FrameBytes() const { return frameBytes_; }

 private:
  struct EncoderDeleter {
    void operator()(mp4enc::Mp4EncAPI* encoder) const;
  };

  // As many channels as the clip has.
  void ArrangeChannels(std::int32_t clipChannels) override;
  void SetUpPackets(corvel::IClipMeta& meta, const corvel::VIDEO_FORMAT& video) override;
  // Frame 0: code, encoder, file, source with its header metadata, kit
  // writer and driver. 0 or the failure code.
  corvel::RESULT SetUpFrameZero() override;
  corvel::RESULT WriteFrame(std::uint64_t frame, IBuf& video, IBuf& audio) override;

  std::unique_ptr<mp4enc::Mp4EncAPI, EncoderDeleter> encoder_;
  std::shared_ptr<VespSource> source_;
  std::uint32_t frameBytes_ = 0;
  std::uint32_t profile_ = 0;
  VideoFrameFormat videoFormat_{};
};

std::unique_ptr<IFormat> CreateFormatVesp();
