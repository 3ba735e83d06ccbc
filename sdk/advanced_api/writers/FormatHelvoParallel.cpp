/*
 * Splits each frame between two threads: WriteFrame queues the sound and ANC and submits the
 * picture, and the encoder's worker calls WriteEncodedFrame to write the finished edit unit. A
 * picture and its sound are matched by order alone, so each submitted picture needs exactly one
 * queue entry. queueMutex_ guards the queue; after set-up, the source's buffers and the driver are
 * used on the worker.
 */
#include "writers/FormatHelvoParallel.h"

#include "helvo/HelvoEncoder.h"
#include "writers/MxfSound.h"

#include <stdexcept>

using corvel::RESULT;
namespace rc = corvel::rc;

namespace tavrin::parallel {

CFormatHelvo::CFormatHelvo(HelvoEncoderEntryPoints entryPoints, std::uint32_t parallelCount)
    : entryPoints_(std::move(entryPoints)), parallelCount_(parallelCount) {}

CFormatHelvo::~CFormatHelvo() {
  // The worker uses this object: it is joined before anything else goes.
  if (wrapper_) wrapper_->Stop();
}

std::int32_t CFormatHelvo::WriteEncodedFrame() {
  try {
    SideBuffers side;
    {
      // Held only while the entry is moved out, so the file output below does not block
      // WriteFrame.
      const std::lock_guard lock(queueMutex_);
      if (queue_.empty()) throw std::logic_error("a picture without its sound");
      side = std::move(queue_.front());
      queue_.pop_front();
    }
    for (std::uint32_t i = 0; i < channelCount_ && i < side.sound.size(); ++i) {
      copyDefaultBuffer(side.sound[i], source_->soundBuffers()[i]);
    }
    copyDefaultBuffer(side.anc, source_->dataBuffer());
    // The sound and ANC must already be in the source's buffers, since this step writes them.
    if (source_->nextEditUnit()) driver_->writeEditUnit();
    // written_ counts from 0: with 100 frames the file is finished when it is 99.
    if (written_ == frameCount_ - 1 && FinishFile() != rc::OK) writeFailed_ = true;
    ++written_;
    return 0;
  } catch (const std::exception&) {
    writeFailed_ = true;
    return 1;  // stops the worker; the drain learns of it
  }
}

RESULT CFormatHelvo::SetUpFrameZero() {
  const RESULT r = SetUpFile();
  if (r != rc::OK) return r;
  wrapper_ = std::make_shared<CTavrinHelvoEnc>([this] { return WriteEncodedFrame(); }, parallelCount_, entryPoints_);
  // A failed Init is not returned here; wrapperReady_ makes WriteFrame fail instead.
  wrapperReady_ = wrapper_->Init(formatId_, colourIndex_, writerFlag_, source_->pictureBuffer());
  return rc::OK;
}

RESULT CFormatHelvo::WriteFrame(std::uint64_t frame, IBuf& video, IBuf& audio) {
  if (!wrapper_ || !wrapperReady_ || wrapper_->Failed()) return rc::FAIL;
  helvo::HelvoEncoder* encoder = wrapper_->Encoder();
  if (encoder->CheckStatus() != 0) return rc::FAIL;

  // The frame's sound and ANC are queued before its picture goes to the
  // encoder, so the worker always finds them.
  SideBuffers side;
  // Each frame gets new buffers, because the worker may still be writing an earlier frame from the
  // source's own.
  for (std::uint32_t i = 0; i < channelCount_; ++i) side.sound.push_back(std::make_shared<GRVNDefaultBuffer>());
  AudioFrameFormat format;
  if (auto* a = dynamic_cast<IBufAudio*>(&audio)) a->GetFormat(&format);
  fillSoundElements(side.sound, channelCount_, audio, format, static_cast<std::int64_t>(frame), frameMode_);
  side.anc = std::make_shared<GRVNDefaultBuffer>();
  writeAncDataElement(side.anc->bytes(), anc_.packets(), true);
  {
    const std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(side));
  }
  std::uint32_t bytes = 0;
  const std::int32_t submitted =
      encoder->Encode(video.GetPlane(0), video.GetPlaneSize(0), video.GetPlane(1), video.GetPlaneSize(1),
                      video.GetPlane(2), video.GetPlaneSize(2), false, nullptr, &bytes, 0);
  if (submitted != 0 && submitted != 2 && submitted != 3 && submitted != 4) {
    const std::lock_guard lock(queueMutex_);
    // A refused picture never reaches the worker, so its entry must go or the next picture would
    // take its sound. Only this method adds entries, so the last one is this frame's.
    queue_.pop_back();
    return rc::FAIL;
  }
  wrapper_->AddPending();

  if (IsLastFrame(frame)) {
    bool complete = false;
    if (encoder->EndOfStream() == 0) complete = wrapper_->WaitDone();
    // Stop joins the worker, which makes it valid to read writeFailed_ below without a lock.
    wrapper_->Stop();
    if (!complete || writeFailed_) return rc::WRITE_FAILED;
  }
  return rc::OK;
}

std::unique_ptr<IFormat> CreateFormatHelvoParallel() { return std::make_unique<CFormatHelvo>(); }

}  // namespace tavrin::parallel
