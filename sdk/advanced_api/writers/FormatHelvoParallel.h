// tavrin::parallel::CFormatHelvo: the recording-codec MXF writer whose
// pictures are coded on the encoder's own threads. Process submits each
// picture and returns; the encoder worker writes each coded picture with the
// sound and ANC queued for it, in frame order; the last frame waits until
// every picture is written and the file finished.
#pragma once

#include "writers/FormatHelvo.h"
#include "writers/HelvoParallelEncoder.h"

#include <deque>
#include <mutex>

namespace tavrin::parallel {

class CFormatHelvo : public tavrin::CFormatHelvo {
 public:
  explicit CFormatHelvo(HelvoEncoderEntryPoints entryPoints = defaultHelvoEncoderEntryPoints(),
                        std::uint32_t parallelCount = helvoParallelCount());
  ~CFormatHelvo() override;

  std::uint32_t GetParallelCount() override { return parallelCount_; }

 private:
  struct SideBuffers {
    std::vector<std::shared_ptr<GRVNDefaultBuffer>> sound;
    std::shared_ptr<GRVNDefaultBuffer> anc;
  };

  void CreateEncoder() override {}
  // The file, then the encoder wrapper with its worker.
  corvel::RESULT SetUpFrameZero() override;
  // Queues the frame's sound and ANC and submits its picture; the last frame
  // waits for the worker.
  corvel::RESULT WriteFrame(std::uint64_t frame, IBuf& video, IBuf& audio) override;
  // The worker's completion step: the oldest queued sound and ANC into the
  // source, one edit unit, the file finished after the last picture.
  std::int32_t WriteEncodedFrame();

  HelvoEncoderEntryPoints entryPoints_;
  std::uint32_t parallelCount_;
  std::shared_ptr<CTavrinHelvoEnc> wrapper_;
  bool wrapperReady_ = false;
  std::mutex queueMutex_;
  std::deque<SideBuffers> queue_;
  std::int64_t written_ = 0;    // worker thread only
  bool writeFailed_ = false;    // worker thread until the drain
};

// The registry's maker for format id 8.
std::unique_ptr<IFormat> CreateFormatHelvoParallel();

}  // namespace tavrin::parallel
