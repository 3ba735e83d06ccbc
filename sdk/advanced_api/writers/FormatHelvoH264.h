// CFormatHelvo (format id 7): the recording-codec MXF file of
// tavrin::CFormatHelvo with the picture coded by the H.264 encoder through
// CMcH264Enc, on the calling thread. The header's channel status comes from
// the writer's channel records; with the XML not poked into the header, the
// writer chain is the footer-offset rewriter alone; the driver has the
// default configuration.
#pragma once

#include "writers/FormatHelvo.h"
#include "writers/McH264Enc.h"

#include <cstdint>
#include <memory>
#include <vector>

// The H.264 writer's source is the recording-codec writer's.
using HelvoSource = tavrin::HelvoSource;

class CFormatHelvo : public tavrin::CFormatHelvo {
 public:
  CFormatHelvo() = default;
  ~CFormatHelvo() override;

  // As the recording-codec writer; the colour index starts at 0 and the
  // writer flag at 1.
  corvel::RESULT Open(const boost::any* param, const WRITER_TARGET* target) override;

  const CMcH264Enc* Encoder() const { return h264_.get(); }
  std::uint32_t PictureCapacity() const { return capacity_; }

 protected:
  // Initialises the encoder made on frame 0 (the picture size, codec class,
  // frame mode, colour and the source's picture buffer of `capacity` bytes).
  virtual bool InitEncoder(CMcH264Enc& encoder, std::uint32_t capacity);

 private:
  corvel::RESULT SetUpFrameZero() override { return SetUpH264File(); }
  corvel::RESULT WriteFrame(std::uint64_t frame, IBuf& video, IBuf& audio) override;
  corvel::RESULT SetUpH264File();

  std::shared_ptr<CMcH264Enc> h264_;
  std::uint32_t pictureWidth_ = 0;
  std::uint32_t pictureHeight_ = 0;
  std::uint32_t frameModeNoDropFrame_ = 0;
  std::uint32_t capacity_ = 0;
};

// The factory of format id 7.
std::unique_ptr<IFormat> CreateFormatHelvoH264();
