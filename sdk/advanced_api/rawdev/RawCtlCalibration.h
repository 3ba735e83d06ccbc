// The decode benchmark behind automatic device selection. Every way of
// placing decoders on the machine (a bench pattern: each GPU on at most one
// processor package, processor-only decoders on the packages without a GPU)
// develops the benchmark frame for a short window; the fastest pattern
// becomes the list of decode placements and the fastest single-entry pattern
// the single device.
#pragma once

#include "rawdev/RawCtlDecoder.h"
#include "rawdev/RawDevColorParam.h"
#include "rawdev/RawDevObject.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CRawCtlCalibration;

// One placement under test.
struct BenchPattern {
  std::vector<DeviceSetting> settings;
  std::deque<std::int64_t> time;   // measured microseconds per entry
  std::deque<std::int32_t> frames; // measured frames per entry
  std::int64_t windowStart = -1;   // microseconds; -1 when the window never opened
  std::int64_t windowEnd = -1;
  std::int32_t windowFrames = 0;
  std::int32_t errorFlags = 0;
};

// One decoder under test with its worker thread.
class CRawCtlCalibrateDec {
 public:
  struct Input {
    const std::uint8_t* data;
    std::int32_t size;
  };

  CRawCtlCalibrateDec(CRawCtlCalibration& owner, CRawDevelopment& development);
  ~CRawCtlCalibrateDec();
  CRawCtlCalibrateDec(const CRawCtlCalibrateDec&) = delete;
  CRawCtlCalibrateDec& operator=(const CRawCtlCalibrateDec&) = delete;

  // Output memory and the worker; 0, or -1 (logged) when the output cannot
  // be allocated.
  std::int32_t Initialize(const DeviceSetting& entry);
  // Stops and joins the worker, releases the output and the library set-up.
  void Terminate();
  void PutWork(Input* input);

  // Read by the dispatcher without the decoder's lock: they only steer.
  bool busy() const { return busy_.load(); }
  std::int64_t frameStart() const { return frameStart_.load(); }
  std::int64_t lastDuration() const { return lastDuration_.load(); }
  int queued() const { return queued_.load(); }
  bool stopped() const { return stop_.load(); }
  std::int32_t errorFlag() const { return error_.load(); }
  std::int64_t measuredTime() const { return measuredTime_; }
  std::int32_t measuredFrames() const { return measuredFrames_; }

 private:
  Input* GetWork();
  void Worker();
  void FreeOutput();

  static constexpr std::int32_t kOutputSize = 4096 * 2160 * 4;

  CRawCtlDecoder decoder_;
  std::thread thread_;
  CRawCtlCalibration& owner_;
  CRawDevelopment& development_;
  cl_mem clOutput_ = nullptr;
  void* cpuOutput_ = nullptr;
  void* output_ = nullptr;
  std::atomic<bool> stop_{false};
  DeviceSetting entry_;
  std::atomic<std::int64_t> frameStart_{0};
  std::atomic<std::int64_t> lastDuration_{200000};
  std::int64_t measuredTime_ = 0;   // written by the worker, read after the join
  std::int32_t framesDone_ = 0;
  std::int32_t measuredFrames_ = 0;
  std::atomic<std::int32_t> error_{0};
  std::atomic<bool> busy_{false};
  std::mutex queueMutex_;
  std::condition_variable queueCondition_;
  std::deque<Input*> queue_;
  std::atomic<int> queued_{0};
  std::unique_ptr<RawDevColorParam> colourParam_;
};

class CRawCtlCalibration {
 public:
  CRawCtlCalibration() = default;
  CRawCtlCalibration(const CRawCtlCalibration&) = delete;
  CRawCtlCalibration& operator=(const CRawCtlCalibration&) = delete;

  // Empties fastest and single, measures every pattern and keeps the fastest.
  void Calibrate(CRawDevelopment& development, std::vector<DeviceSetting>* fastest, std::uint64_t* single);

  // Called by the decoders' workers.
  std::int32_t FrameDone(CRawCtlCalibrateDec::Input* input, std::int64_t time, std::int32_t framesDone);

  // Microseconds of a steady clock.
  static std::int64_t Now();

 private:
  void RunBench(CRawDevelopment& development, BenchPattern& pattern);
  void Dispatch();
  std::int32_t WaitForDone();
  void BenchResult(CRawDevelopment& development, const BenchPattern& pattern, std::vector<DeviceSetting>* fastest,
                   std::uint64_t* single);

  std::mutex mutex_;  // work queue, status, window
  std::mutex waitMutex_;
  std::condition_variable waitCondition_;
  std::deque<std::unique_ptr<CRawCtlCalibrateDec>> decoders_;
  std::list<CRawCtlCalibrateDec::Input> inputs_;
  std::deque<CRawCtlCalibrateDec::Input*> work_;
  std::int64_t windowStart_ = -1;
  std::int64_t windowEnd_ = -1;
  std::int32_t status_ = 0;
  std::int32_t windowFrames_ = 0;
  double fastestTotal_ = 0.0;
  double fastestSingle_ = 0.0;
};

// The benchmark as automatic device selection runs it.
void RunDecodeBenchmark(CRawDevelopment& development, std::vector<DeviceSetting>& fastest, std::uint64_t& single);
