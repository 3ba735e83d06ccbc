// tavrin::CFormatHelvo: one recording-codec MXF file (10-bit 4:2:2 intra AVC
// picture, eight 24-bit 48 kHz sound channels, one ANC data element of
// acquisition packets per frame) with the synchronous encoder: each frame is
// coded on the calling thread.
#pragma once

#include "writers/HelvoFormatTables.h"
#include "writers/HelvoSource.h"
#include "writers/MxfExportFormat.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

class CFormatHelvo : public CMxfExportFormat {
 public:
  CFormatHelvo();
  ~CFormatHelvo() override;

  // Copies a held corvel::ParamHelvo; anything else keeps the defaults
  // (class 0, 4096 x 2160, not baked). Stores the target path. Always 0.
  corvel::RESULT Open(const boost::any* param, const WRITER_TARGET* target) override;
  corvel::RESULT Close() override;
  corvel::RESULT GetVideoFormat(VideoFrameFormat* format) override;
  corvel::RESULT SetVideoFormat(const VideoFrameFormat* format) override;

 protected:
  // Eight channels once opened, the clip's tracks padded with 24-bit ones.
  void ArrangeChannels(std::int32_t clipChannels) override;
  void SetUpPackets(corvel::IClipMeta& meta, const corvel::VIDEO_FORMAT& video) override;
  corvel::RESULT SetUpFrameZero() override { return SetUpFile(); }
  corvel::RESULT WriteFrame(std::uint64_t frame, IBuf& video, IBuf& audio) override;
  // Frame 0: file, source, header metadata, writer chain and driver. 0 or
  // the failure code.
  corvel::RESULT SetUpFile();
  // The encoder of this class (the synchronous one), made at the end of the
  // set-up.
  virtual void CreateEncoder();
  // The output file, the source with its header metadata (channel status
  // as told), the writer chain and the driver, for formatId_. With a driver
  // configuration the chain also rewrites the pre-index under it; without
  // one the driver makes its default. 0 or rc::OUTPUT_OPEN.
  corvel::RESULT BeginSourceFile(std::uint32_t bitRate, HelvoChannelStatus channelStatus,
                                 const std::shared_ptr<GRVNDefaultDriverConfiguration>& configuration);

  std::shared_ptr<HelvoSource> source_;
  std::uint32_t codecClass_ = 0;
  std::uint16_t width_ = 4096;
  std::uint16_t height_ = 2160;
  std::shared_ptr<CTavrinHelvoEnc> encoder_;
  bool opened_ = false;
  std::uint32_t writerFlag_ = 1;
  std::shared_ptr<GRVNDefaultDriverConfiguration> driverConfiguration_;
  std::int32_t formatId_ = -1;
};

}  // namespace tavrin
