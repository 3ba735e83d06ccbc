/*
 * Codes each picture on the calling thread and wraps it, with its sound and ANC data, into one MXF
 * file. Frame zero runs SetUpFile: BeginSourceFile opens the output and builds the source, the
 * writer chain and the driver, then CreateEncoder ties the encoder to the source's picture buffer.
 * From then on WriteFrame codes into that buffer and writes one edit unit from the source. The
 * last frame also releases the encoder and finishes the file, so Close has nothing left to do.
 */
#include "writers/FormatHelvo.h"

#include <fendrel/Clip.h>
#include <fendrel/ColorParam.h>
#include <fendrel/MediaFormat.h>

#include "grvn/Writer.h"
#include "helvo/HelvoEncoder.h"
#include "metadata/NrtXmlWriter.h"
#include "metadata/WriterFilters.h"
#include "writers/HelvoEncoderSettings.h"
#include "writers/HelvoFormatTables.h"

#include <stdexcept>

using corvel::RESULT;
namespace rc = corvel::rc;

namespace tavrin {

// ---- synchronous encoder ----

CTavrinHelvoEnc::CTavrinHelvoEnc(std::shared_ptr<GRVNDefaultBuffer> picture) : picture_(std::move(picture)) {}

CTavrinHelvoEnc::~CTavrinHelvoEnc() { Destroy(); }

// ready_ is set only at the end, so after a failed Initialize the encoder object still exists for
// Destroy to release, but Encode refuses to use it.
bool CTavrinHelvoEnc::Init(std::int32_t formatCode, const std::array<std::uint8_t, 120>& settings) {
  encoder_ = createTavrinHelvoEncoder();
  if (encoder_ == nullptr) return false;
  std::uint32_t maxBytes = 0;
  std::uint32_t ignored = 0;
  if (encoder_->Initialize(formatCode, settings.data(), &maxBytes, &ignored) != 0) return false;
  // Initialize reports the largest coded picture; Encode offers exactly this room on every call.
  output_.resize(maxBytes);
  ready_ = true;
  return true;
}

std::int32_t CTavrinHelvoEnc::Encode(IBuf& video) {
  // An encoder that was not made or refused its settings is never called.
  if (!ready_ || encoder_ == nullptr || picture_ == nullptr) return helvo::HELVO_ERR_STATE;
  // Goes in as the room in output_ and comes back as the coded length.
  std::uint32_t bytes = static_cast<std::uint32_t>(output_.size());
  const std::int32_t result =
      encoder_->Encode(video.GetPlane(0), video.GetPlaneSize(0), video.GetPlane(1), video.GetPlaneSize(1),
                       video.GetPlane(2), video.GetPlaneSize(2), false, output_.data(), &bytes, 0);
  // WriteFrame tests the same four codes, so the two lists must change together. On any other code
  // the picture buffer keeps its previous content.
  if (result != 0 && result != 2 && result != 3 && result != 4) return result;
  // Checked before the copy, because a length beyond output_ would make assign read past the end
  // of the vector.
  if (bytes > output_.size()) return helvo::HELVO_ERR_OUTPUT_ROOM;
  picture_->assign(output_.data(), output_.data() + bytes);
  return result;
}

// Runs after the last frame and again from the destructor. Clearing the pointer keeps the second
// run from releasing the same object twice, and clearing ready_ makes a later Encode return
// HELVO_ERR_STATE.
void CTavrinHelvoEnc::Destroy() {
  destroyTavrinHelvoEncoder(encoder_);
  encoder_ = nullptr;
  ready_ = false;
}

// ---- writer ----

CFormatHelvo::CFormatHelvo() : CMxfExportFormat(11) {}

CFormatHelvo::~CFormatHelvo() {
  // Released in this order; an unfinished file stays as far as it was
  // written, and the driver, released while the stream is open, leaves its
  // header open and incomplete with the edit units written.
  driverConfiguration_.reset();
  encoder_.reset();
  driver_.reset();
  writer_.reset();
  source_.reset();
  stream_.reset();
}

RESULT CFormatHelvo::Open(const boost::any* param, const WRITER_TARGET* target) {
  if (param != nullptr) {
    // The pointer form of any_cast gives null for another held type instead of throwing, so the
    // defaults stay.
    if (const auto* p = boost::any_cast<corvel::ParamHelvo>(param)) {
      codecClass_ = p->class_;
      width_ = p->width;
      height_ = p->height;
      bakeFlag_ = p->bake_flag;
    }
  }
  if (target != nullptr) outputPath_ = target->path;
  opened_ = true;
  return rc::OK;
}

// The clip's own channel count is ignored. Each pad takes its position as track index: with two
// clip records, pads 2 to 7 are added. Before Open nothing changes.
void CFormatHelvo::ArrangeChannels(std::int32_t) {
  if (!opened_) return;
  channelCount_ = 8;
  while (channelRecords_.size() < 8) {
    corvel::AUDIO_TRACK_INFO pad;
    pad.trackIndex = static_cast<std::uint8_t>(channelRecords_.size());
    pad.codecKind = 1;
    pad.bitsPerSample = 24;
    pad.trackKind = 3;
    pad.channelStatus[0] = 0x85;
    channelRecords_.push_back(pad);
  }
}

void CFormatHelvo::SetUpPackets(corvel::IClipMeta& meta, const corvel::VIDEO_FORMAT& video) {
  corvel::FRAMEMODE mode = corvel::FRAMEMODE_NONE;
  corvel::CLIP_INFO info;
  if (meta.GetFrameMode(&mode) == rc::OK && meta.GetClipInfo(0, &info) == rc::OK) {
    const std::uint8_t wrapping = (video.height == 2160 || static_cast<std::uint32_t>(mode) >= 50) ? 4 : 1;
    anc_.Setup(static_cast<std::int32_t>(video.cameraFamily), 11, wrapping, info);
  }
}

RESULT CFormatHelvo::SetUpFile() {
  formatId_ = lookupHelvoFormatId({width_, height_}, helvoRateCode(frameMode_), codecClass_);
  const std::uint32_t bitRate = helvoBitRate(formatId_, frameMode_);
  // Made before BeginSourceFile because the pre-index rewriter and the driver must share this one
  // object.
  driverConfiguration_ = std::make_shared<GRVNDefaultDriverConfiguration>();
  const RESULT begun = BeginSourceFile(bitRate, HelvoChannelStatus::KitFixed, driverConfiguration_);
  if (begun != rc::OK) return begun;
  if (source_->pictureBuffer() == nullptr) return rc::FAIL;
  // Comes last because the encoder needs the source's picture buffer. A failed Init is not
  // returned here; it stays in encoderReady_ and fails the first WriteFrame.
  CreateEncoder();
  return rc::OK;
}

RESULT CFormatHelvo::BeginSourceFile(std::uint32_t bitRate, HelvoChannelStatus channelStatus,
                                     const std::shared_ptr<GRVNDefaultDriverConfiguration>& configuration) {
  // The top bit of the frame mode marks drop frame; the remaining bits carry the rate.
  const bool dropFrame = (frameMode_ & 0x80000000u) != 0;
  const RESULT begun = BeginFile();
  if (begun != rc::OK) return begun;

  source_ = std::make_shared<HelvoSource>(frameCount_);
  setupHelvoSourceMetadata(*source_, formatId_, startTimecode_, dropFrame, channelCount_, bitRate, channelRecords_,
                           sourcePackageName_, colourIndex_, channelStatus);
  // Each later wrapper takes the current writer_ as its inner writer, so the last one made is the
  // outermost and is the one the driver gets. The order of these steps is therefore the order of
  // the chain.
  writer_ = createGRVNWriter(stream_);
  if (source_->pokeXml()) {
    writer_ = std::make_shared<XMLPoker>(writeNonRealTimeMetadataXML(source_->getMetadata(), true), stream_, writer_);
  } else {
    writer_ = std::make_shared<GRVNFooterPartitionOffsetRewriter>(stream_, writer_);
    if (configuration) writer_ = std::make_shared<GRVNPreIndexRewriter>(configuration, stream_, writer_);
  }
  driver_ = createGRVNDriver(source_, configuration);
  driver_->attachWriter(writer_);
  return rc::OK;
}

void CFormatHelvo::CreateEncoder() {
  encoder_ = std::make_shared<CTavrinHelvoEnc>(source_->pictureBuffer());
  const HelvoEncoderProfile profile = lookupHelvoEncoderProfile(colourIndex_, writerFlag_);
  encoderReady_ = encoder_->Init(helvoEncoderFormatCode(formatId_), helvoEncoderSettings(profile, false, 2));
}

// A frame after the last one fails too: encoderReady_ is still true, but the destroyed encoder
// answers HELVO_ERR_STATE, which is not among the accepted codes.
RESULT CFormatHelvo::WriteFrame(std::uint64_t frame, IBuf& video, IBuf& audio) {
  if (source_ == nullptr || !encoderReady_) return rc::FAIL;
  const std::int32_t coded = encoder_->Encode(video);
  if (coded != 0 && coded != 2 && coded != 3 && coded != 4) return rc::FAIL;
  WriteEditUnit(*source_, audio, static_cast<std::int64_t>(frame));
  if (IsLastFrame(frame)) {
    encoder_->Destroy();
    return FinishFile();
  }
  return rc::OK;
}

RESULT CFormatHelvo::Close() { return rc::OK; }

RESULT CFormatHelvo::GetVideoFormat(VideoFrameFormat* format) {
  if (format == nullptr) return rc::INVALID_ARG;
  // Saved first because the reset below would clear the caller's value.
  const float aspect = format->aspect;
  *format = VideoFrameFormat{};
  format->width = width_;
  format->height = height_;
  format->bits = 10;
  format->sampleKind = 0;
  format->chromaLayout = 2;
  format->colorModel = 1;
  format->writerFlag = 1;
  format->aspect = aspect;  // not written
  return rc::OK;
}

// Only the writer flag is taken. It has to arrive before frame zero, when CreateEncoder reads it
// to look up the encoder profile.
RESULT CFormatHelvo::SetVideoFormat(const VideoFrameFormat* format) {
  if (format != nullptr) writerFlag_ = format->writerFlag;
  return rc::OK;
}

}  // namespace tavrin
