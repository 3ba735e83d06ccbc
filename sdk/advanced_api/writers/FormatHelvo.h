// tavrin::CFormatHelvo: one recording-codec MXF file (10-bit 4:2:2 intra AVC
// picture, eight 24-bit 48 kHz sound channels, one ANC data element of
// acquisition packets per frame) with the synchronous encoder: each frame is
// coded on the calling thread.
#pragma once

#include <fendrel/TranscodeParam.h>
#include <fendrel/Transcoder.h>
#include "pipeline/Format.h"
#include "pipeline/Graph.h"
#include "writers/AncPacketBuilder.h"
#include "writers/HelvoSource.h"

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class GRVNWriter;
class GRVNDefaultDriverConfiguration;

namespace helvo {
class HelvoEncoder;
}

namespace tavrin {

// The synchronous encoder: the encoder object (or null), the source's
// picture buffer and an output vector of the encoder's largest picture.
class CTavrinHelvoEnc {
 public:
  explicit CTavrinHelvoEnc(std::shared_ptr<GRVNDefaultBuffer> picture);
  ~CTavrinHelvoEnc();
  CTavrinHelvoEnc(const CTavrinHelvoEnc&) = delete;
  CTavrinHelvoEnc& operator=(const CTavrinHelvoEnc&) = delete;

  // Creates and initialises the encoder; false when either fails.
  bool Init(std::int32_t formatCode, const std::array<std::uint8_t, 120>& settings);
  // Codes the planes into the picture buffer; the encoder's result (0, 2, 3
  // and 4 are success).
  std::int32_t Encode(IBuf& video);
  void Destroy();

 private:
  helvo::HelvoEncoder* encoder_ = nullptr;  // the encoder layer's object, released by Destroy
  bool ready_ = false;                      // initialised
  std::shared_ptr<GRVNDefaultBuffer> picture_;
  std::vector<std::uint8_t> output_;
};

class CFormatHelvo : public IFormatVA {
 public:
  CFormatHelvo();
  ~CFormatHelvo() override;

  // Copies a held corvel::ParamHelvo; anything else keeps the defaults
  // (class 0, 4096 x 2160, not baked). Stores the target path. Always 0.
  corvel::RESULT Open(const boost::any* param, const WRITER_TARGET* target) override;
  corvel::RESULT Initialize(IGraphProperty* property) override;
  corvel::RESULT GetFrameSize(std::uint64_t* bytes) override;
  corvel::RESULT Process(const std::uint64_t& frame, std::vector<IBuf*> buffers) override;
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
  corvel::RESULT SetVideoFormat(const VideoFrameFormat* format) override;

  std::int32_t ColourIndex() const { return colourIndex_; }
  const std::wstring& SourcePackageName() const { return sourcePackageName_; }
  const AncPacketBuilder& Packets() const { return anc_; }

 protected:
  // Frame 0: file, source, header metadata, writer chain and driver. 0 or
  // the failure code.
  corvel::RESULT SetUpFile();
  // The encoder of this class (the synchronous one), made at the end of the
  // set-up.
  virtual void CreateEncoder();
  // Sound and ANC of one frame into the source, then the edit unit.
  void WriteEditUnit(IBuf& audio, std::int64_t frame);

  std::wstring outputPath_;
  corvel::TRANSCODE_OPTION option_{};
  std::int64_t frameCount_ = 0;
  std::uint32_t frameMode_ = 0;
  std::int32_t startTimecode_ = 0;
  std::shared_ptr<std::ostream> stream_;
  std::shared_ptr<HelvoSource> source_;
  std::shared_ptr<GRVNWriter> writer_;
  std::shared_ptr<GRVNDriver> driver_;
  std::uint32_t channelCount_ = 0;
  std::vector<corvel::AUDIO_TRACK_INFO> channelRecords_;
  std::wstring sourcePackageName_;
  std::uint32_t codecClass_ = 0;
  std::uint16_t width_ = 4096;
  std::uint16_t height_ = 2160;
  bool bakeFlag_ = false;
  std::shared_ptr<CTavrinHelvoEnc> encoder_;
  bool encoderReady_ = false;
  bool opened_ = false;
  AncPacketBuilder anc_{11};
  std::int32_t colourIndex_ = 0;
  std::uint32_t writerFlag_ = 1;
  std::shared_ptr<GRVNDefaultDriverConfiguration> driverConfiguration_;
  std::int32_t formatId_ = -1;
  bool fileBegun_ = false;
  bool fileFinished_ = false;
};

}  // namespace tavrin
