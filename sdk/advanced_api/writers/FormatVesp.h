// CFormatVesp: one studio-profile MXF file per export job (a 1920x1080
// intra picture coded by the studio-profile encoder, one 24-bit 48 kHz sound
// element per audio channel of the clip, one ANC data element of
// acquisition packets per frame). Writer of format id 6.
#pragma once

#include <fendrel/TranscodeParam.h>
#include <fendrel/Transcoder.h>
#include "pipeline/Format.h"
#include "pipeline/Graph.h"
#include "writers/AncPacketBuilder.h"
#include "writers/VespSource.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class GRVNWriter;

namespace mp4enc {
class Mp4EncAPI;
}

class CFormatVesp : public IFormatVA {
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
  corvel::RESULT Initialize(IGraphProperty* property) override;
  corvel::RESULT GetFrameSize(std::uint64_t* bytes) override;
  corvel::RESULT Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) override;
  // Destroys the encoder.
  corvel::RESULT Close() override;
  corvel::RESULT GetBaseName(std::wstring* name) override;
  corvel::RESULT SetDirectory(const std::wstring& folder) override;
  bool IsOutputFile(const std::wstring& name) override;
  std::uint32_t GetKind() override { return 3; }
  std::uint32_t GetParallelCount() override { return 1; }
  // The output file while it is begun and not finished.
  void GetUnfinishedOutput(std::vector<std::wstring>* paths) override;
  corvel::RESULT GetVideoFormat(VideoFrameFormat* format) override;
  corvel::RESULT Reserved() override { return 0; }
  corvel::RESULT SetVideoFormat(const VideoFrameFormat*) override { return 0; }

  const std::wstring& OutputPath() const { return outputPath_; }
  const std::wstring& SourcePackageName() const { return sourcePackageName_; }
  std::int32_t ColourIndex() const { return colourIndex_; }
  std::uint32_t FrameBytes() const { return frameBytes_; }
  const AncPacketBuilder& Packets() const { return anc_; }

 private:
  struct EncoderDeleter {
    void operator()(mp4enc::Mp4EncAPI* encoder) const;
  };

  // Frame 0: code, encoder, file, source with its header metadata, kit
  // writer and driver. 0 or the failure code.
  corvel::RESULT SetUpFile();

  std::wstring outputPath_;
  corvel::TRANSCODE_OPTION option_{};
  std::int64_t frameCount_ = 0;
  std::uint32_t frameMode_ = 0;
  std::int32_t startTimecode_ = 0;
  std::unique_ptr<mp4enc::Mp4EncAPI, EncoderDeleter> encoder_;
  std::shared_ptr<std::ostream> stream_;
  std::shared_ptr<VespSource> source_;
  std::shared_ptr<GRVNWriter> writer_;
  std::shared_ptr<GRVNDriver> driver_;
  std::uint32_t channelCount_ = 0;
  std::uint32_t frameBytes_ = 0;
  std::vector<corvel::AUDIO_TRACK_INFO> audioTracks_;
  std::wstring sourcePackageName_;
  std::uint32_t profile_ = 0;
  bool bakeFlag_ = false;
  VideoFrameFormat videoFormat_{};
  AncPacketBuilder anc_{16};
  std::int32_t colourIndex_ = 0;
  bool encoderReady_ = false;
  bool fileBegun_ = false;
  bool fileFinished_ = false;
};

std::unique_ptr<IFormat> CreateFormatVesp();
