#include "writers/FormatHelvoH264.h"

#include <fendrel/Log.h>

#include "writers/HelvoFormatTables.h"

#include <stdexcept>

using corvel::RESULT;
namespace rc = corvel::rc;

namespace {
// Room the picture buffer keeps beyond the bytes of one frame.
constexpr std::uint32_t kPictureSlack = 9728;
}  // namespace

CFormatHelvo::~CFormatHelvo() {
  // The encoder goes first; the base releases the rest in its order.
  h264_.reset();
}

RESULT CFormatHelvo::Open(const boost::any* param, const WRITER_TARGET* target) {
  const RESULT r = tavrin::CFormatHelvo::Open(param, target);
  colourIndex_ = 0;
  writerFlag_ = 1;
  return r;
}

RESULT CFormatHelvo::SetUpH264File() {
  pictureWidth_ = width_;
  pictureHeight_ = height_;
  frameModeNoDropFrame_ = frameMode_ & 0x7FFFFFFFu;
  formatId_ = lookupHelvoFormatId({width_, height_}, helvoRateCode(frameMode_), codecClass_);
  const std::uint32_t bitRate = helvoBitRate(formatId_, frameMode_);
  const auto frameBytes = static_cast<std::uint32_t>(helvoFrameByteSize(formatId_));

  // A file that cannot be made fails the frame before anything is coded.
  const RESULT begun = BeginSourceFile(bitRate, HelvoChannelStatus::ChannelRecords, nullptr);
  if (begun != rc::OK) return begun;
  if (source_->pictureBuffer() == nullptr) {
    CRV_LOG(1, "<CFormatHelvo::Process> <Invalid buffer>");
    return rc::FAIL;
  }
  capacity_ = frameBytes + kPictureSlack;
  source_->pictureBuffer()->setLength(capacity_);
  h264_ = std::make_shared<CMcH264Enc>();
  InitEncoder(*h264_, capacity_);  // a failure shows when the first frame is coded
  return rc::OK;
}

bool CFormatHelvo::InitEncoder(CMcH264Enc& encoder, std::uint32_t capacity) {
  return encoder.Init(pictureWidth_, pictureHeight_, codecClass_, frameModeNoDropFrame_, capacity, colourIndex_,
                      writerFlag_, source_->pictureBuffer());
}

RESULT CFormatHelvo::WriteFrame(std::uint64_t frame, IBuf& video, IBuf& audio) {
  // An encoder that could not be set up is never called.
  if (source_ == nullptr || h264_ == nullptr || !h264_->Ready()) return rc::FAIL;
  const std::int32_t coded = h264_->Process(video);
  if (coded != 0) {
    CRV_LOG(1, "CMcH264Enc::Process> <h264 Encode error: %d>", coded);
    return rc::FAIL;
  }
  WriteEditUnit(*source_, audio, static_cast<std::int64_t>(frame));
  if (IsLastFrame(frame)) {
    driver_->finishFile();
    h264_->Done();
    return FlushFile();
  }
  return rc::OK;
}

std::unique_ptr<IFormat> CreateFormatHelvoH264() { return std::make_unique<CFormatHelvo>(); }
