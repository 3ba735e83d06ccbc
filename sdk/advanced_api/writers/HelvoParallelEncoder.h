// The encoder wrapper of the parallel recording-codec writer: the writer's
// thread submits pictures to the encoder, and the wrapper's worker thread
// takes the coded pictures out in order, puts each into the MXF source's
// picture buffer and runs the completion callback (which writes the frame).
// copyDefaultBuffer is the byte copy the completion step uses.
#pragma once

#include "grvn/Driver.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace helvo {
class HelvoEncoder;
}

namespace tavrin::parallel {

// How the wrapper makes and releases its encoder (the encoder layer's entry
// points unless a test gives others).
struct HelvoEncoderEntryPoints {
  std::function<helvo::HelvoEncoder*()> create;
  std::function<void(helvo::HelvoEncoder*)> destroy;
};
HelvoEncoderEntryPoints defaultHelvoEncoderEntryPoints();

class CTavrinHelvoEnc {
 public:
  CTavrinHelvoEnc(std::function<std::int32_t()> completion, std::uint32_t parallelCount,
                  HelvoEncoderEntryPoints entryPoints = defaultHelvoEncoderEntryPoints());
  ~CTavrinHelvoEnc();
  CTavrinHelvoEnc(const CTavrinHelvoEnc&) = delete;
  CTavrinHelvoEnc& operator=(const CTavrinHelvoEnc&) = delete;

  // Creates the encoder and initialises it in threaded mode for the format
  // id with the profile of (colour index, writer flag); keeps the output
  // buffer, sizes its storage to the largest coded picture and starts the
  // worker. False when the encoder cannot be made or refuses (it stays for
  // Stop to release). A thread that cannot start throws std::system_error.
  bool Init(std::int32_t formatId, std::int32_t colourIndex, std::uint32_t writerFlag,
            std::shared_ptr<GRVNDefaultBuffer> output);
  // Stops and joins the worker (pictures still in the encoder stay there),
  // then releases the encoder. True; a second call does nothing.
  bool Stop();

  // The encoder, for the producer's submissions; null before Init.
  helvo::HelvoEncoder* Encoder() const { return encoder_; }
  // One more accepted picture for the worker to fetch.
  void AddPending();
  // Waits, with no time limit, until every accepted picture was fetched and
  // completed or the worker has ended; true in the first case.
  bool WaitDone();
  // The worker ended before its pictures were done: an encoder error (a
  // ready test below 0, a fetch that reported more bytes than the room
  // given) or a completion callback that asked to stop.
  bool Failed() const;
  std::int32_t Pending() const;
  std::uint32_t OutputCapacity() const { return capacity_; }

 private:
  void worker();
  void endOnError();

  helvo::HelvoEncoder* encoder_ = nullptr;  // made and released through entryPoints_
  std::shared_ptr<GRVNDefaultBuffer> output_;
  std::uint32_t capacity_ = 0;
  std::thread thread_;
  std::condition_variable work_;
  std::condition_variable done_;
  mutable std::mutex mutex_;
  std::int32_t pending_ = 0;
  std::atomic<bool> stop_{false};
  bool failed_ = false;  // under mutex_
  std::uint32_t parallelCount_;
  std::function<std::int32_t()> completion_;
  HelvoEncoderEntryPoints entryPoints_;
};

// The parallel writer's parallel count for a number of usable processors:
// the larger of 2 and floor(cpus x 0.125).
std::uint32_t helvoParallelCountFor(std::uint32_t cpus);
// The same for the processors this process may run on.
std::uint32_t helvoParallelCount();

// Makes target a copy of source's bytes; target's storage grows only when
// it is too small.
void copyDefaultBuffer(std::shared_ptr<GRVNDefaultBuffer> source, std::shared_ptr<GRVNDefaultBuffer> target);

}  // namespace tavrin::parallel
