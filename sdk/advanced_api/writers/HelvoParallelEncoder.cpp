/*
 * Runs an encoder whose coded pictures are fetched on a separate thread. After Init, the producer
 * submits a picture through Encoder() and reports it with AddPending; the worker polls, fetches
 * into the shared output buffer, calls the completion callback and lowers the count. WaitDone
 * drains that count, and Stop joins the thread before releasing the encoder. The mutex guards the
 * pending count and the failure flag, while two condition variables signal new work and finished
 * work.
 */
#include "writers/HelvoParallelEncoder.h"

#include "helvo/HelvoEncoder.h"
#include "rawdev/ProcessorTopology.h"
#include "writers/HelvoEncoderSettings.h"
#include "writers/HelvoFormatTables.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tavrin::parallel {

HelvoEncoderEntryPoints defaultHelvoEncoderEntryPoints() {
  return {[] { return createTavrinHelvoEncoder(); }, [](helvo::HelvoEncoder* e) { destroyTavrinHelvoEncoder(e); }};
}

CTavrinHelvoEnc::CTavrinHelvoEnc(std::function<std::int32_t()> completion, std::uint32_t parallelCount,
                                 HelvoEncoderEntryPoints entryPoints)
    : parallelCount_(parallelCount), completion_(std::move(completion)), entryPoints_(std::move(entryPoints)) {}

CTavrinHelvoEnc::~CTavrinHelvoEnc() { Stop(); }

bool CTavrinHelvoEnc::Init(std::int32_t formatId, std::int32_t colourIndex, std::uint32_t writerFlag,
                           std::shared_ptr<GRVNDefaultBuffer> output) {
  encoder_ = entryPoints_.create();
  if (encoder_ == nullptr || output == nullptr) return false;
  output_ = std::move(output);
  const auto settings =
      helvoEncoderSettings(lookupHelvoEncoderProfile(colourIndex, writerFlag), true, parallelCount_);
  std::uint32_t maxBytes = 0;
  std::uint32_t ignored = 0;
  if (encoder_->Initialize(helvoEncoderFormatCode(formatId), settings.data(), &maxBytes, &ignored) != 0) return false;
  capacity_ = maxBytes;
  // Reserved up front so that setting the length to the capacity for each fetch need not grow the
  // storage.
  output_->bytes().reserve(capacity_);
  {
    const std::lock_guard lock(mutex_);
    pending_ = 0;
    failed_ = false;
  }
  // Cleared before the thread starts, since the worker returns at once when it finds the flag set.
  stop_ = false;
  thread_ = std::thread([this] { worker(); });
  return true;
}

bool CTavrinHelvoEnc::Stop() {
  {
    // Setting the flag under the mutex keeps the worker from missing it between testing its wait
    // condition and going to sleep.
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  // The join must come before the release below, because the worker calls the encoder without
  // holding the lock.
  if (thread_.joinable()) thread_.join();
  if (encoder_ != nullptr) {
    entryPoints_.destroy(encoder_);
    encoder_ = nullptr;
  }
  return true;
}

void CTavrinHelvoEnc::AddPending() {
  {
    const std::lock_guard lock(mutex_);
    ++pending_;
  }
  work_.notify_one();
}

bool CTavrinHelvoEnc::WaitDone() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return pending_ <= 0 || failed_; });
  // The count decides, not the failure flag: if the callback asks to stop on the last pending
  // picture, this still returns true.
  return pending_ <= 0;
}

bool CTavrinHelvoEnc::Failed() const {
  const std::lock_guard lock(mutex_);
  return failed_;
}

std::int32_t CTavrinHelvoEnc::Pending() const {
  const std::lock_guard lock(mutex_);
  return pending_;
}

void CTavrinHelvoEnc::endOnError() {
  {
    const std::lock_guard lock(mutex_);
    failed_ = true;
  }
  done_.notify_all();
}

// Sleeps while nothing is pending, otherwise handles one picture per pass. The lock is not held
// during encoder calls or the callback, so AddPending is not blocked by them.
void CTavrinHelvoEnc::worker() {
  if (stop_) return;
  for (;;) {
    std::int32_t pending = 0;
    {
      const std::lock_guard lock(mutex_);
      pending = pending_;
    }
    if (pending == 0) {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [this] { return stop_ || pending_ != 0; });
    } else {
      const std::int32_t ready = encoder_->PollOutput();
      if (ready < 0) {
        endOnError();
        return;
      }
      // Above 0 means no picture is ready yet, so it polls again after 10 ms; 0 means one can be
      // fetched.
      if (ready > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      } else {
        // The room given is the output's whole storage; a size reported
        // beyond it names bytes that were never written there.
        output_->setLength(capacity_);
        std::uint32_t size = capacity_;
        encoder_->FetchOutput(output_->data(), &size);
        if (size > capacity_) {
          output_->setLength(0);
          endOnError();
          return;
        }
        output_->setLength(size);
        // The callback runs before the count drops, so when WaitDone sees 0 the last picture has
        // been completed too. The output buffer is reused by the next fetch, so the callback must
        // finish with its bytes before returning.
        const bool stopAsked = completion_ && completion_() != 0;
        {
          const std::lock_guard lock(mutex_);
          --pending_;
        }
        done_.notify_one();
        if (stopAsked) {
          // The pictures still pending will not be written: the drain must
          // not wait for them.
          stop_ = true;
          endOnError();
          return;
        }
      }
    }
    if (stop_) return;
  }
}

// Integer division rounds down: 12 processors give 1, raised to 2; 32 give 4.
std::uint32_t helvoParallelCountFor(std::uint32_t cpus) { return std::max<std::uint32_t>(2, cpus / 8); }

std::uint32_t helvoParallelCount() {
  return helvoParallelCountFor(static_cast<std::uint32_t>(rawdev_cpu::CountMaskBits(rawdev_cpu::ProcessCpuMask())));
}

void copyDefaultBuffer(std::shared_ptr<GRVNDefaultBuffer> source, std::shared_ptr<GRVNDefaultBuffer> target) {
  const std::size_t n = source->getLength();
  // When both pointers name the same buffer there is nothing to copy, and its length is left
  // alone.
  if (target.get() != source.get()) {
    target->setLength(n);
    if (n != 0) std::memmove(target->data(), source->getData(), n);
  }
  source.reset();
  target.reset();
}

}  // namespace tavrin::parallel
