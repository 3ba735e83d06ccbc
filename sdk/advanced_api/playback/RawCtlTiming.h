// The frame clock of playback: one thread in the process counts frame
// periods of the rate last given to it. The display stages wait for its
// ticks before they hand frames to the caller, which paces playback; the SDI
// output reads the count. It knows nothing of clips or players.
//
// Deadlines are kept on a monotonic clock, so setting the system time
// neither bursts nor stalls playback. The thread sleeps in 1 ms steps while
// more than 1.5 ms remain and ticks once 1.5 ms or less remain; each deadline
// follows from the previous one, so waking late does not accumulate.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// Where the clock reads the time: microseconds on a monotonic clock.
class IRawCtlTimeSource {
 public:
  virtual ~IRawCtlTimeSource() = default;
  virtual std::int64_t NowMicroseconds() = 0;
};

class CRawCtlTiming {
 public:
  // The process-wide clock, made on first use and destroyed at exit.
  static CRawCtlTiming* GetInstance();

  // source: null for the steady clock.
  explicit CRawCtlTiming(std::shared_ptr<IRawCtlTimeSource> source = nullptr);
  // Runs Shutdown.
  ~CRawCtlTiming();
  CRawCtlTiming(const CRawCtlTiming&) = delete;
  CRawCtlTiming& operator=(const CRawCtlTiming&) = delete;

  // numerator / denominator frames a second; the period must lie within
  // 15 to 42 ms. 0; 0x82000002 for another rate (the rate stays);
  // 0x82000010 once shut down; 0x820000FF on a lock failure; 0xFFFFFFFE when
  // the clock thread cannot be started. The first accepted rate starts the
  // thread; later ones act one new period after the thread notices them
  // (within 1 ms).
  std::uint32_t SetRate(std::uint32_t numerator, std::uint32_t denominator);
  std::uint64_t GetCount();
  // A count above last, waiting for it while the clock runs; 0 when the
  // clock does not run or shuts down.
  std::uint64_t WaitCount(std::uint64_t last);
  // Waits for the tick after *count and advances *count: by one, or to one
  // below the clock when the caller missed ticks (its next call then
  // returns at once). Returns at once, leaving *count, when the clock does
  // not run. Always 0.
  std::int32_t WaitFrame(std::uint64_t* count);

  // Ends the clock thread (it sees the request within 1 ms; the join has no
  // time limit); later SetRate calls answer 0x82000010 and waiters 0.
  void Shutdown();

  void GetRate(std::uint32_t* numerator, std::uint32_t* denominator);
  // Frame period in nanoseconds.
  std::uint64_t GetPeriod();
  // The next tick's deadline on the time source (0 before the thread ran).
  std::int64_t GetDeadline();

 private:
  void ClockThread();

  std::mutex m_countLock;
  std::condition_variable m_tickCond;
  std::mutex m_rateLock;
  std::condition_variable m_wakeCond;
  std::thread m_thread;  // under the rate lock until shutdown
  std::uint32_t m_numerator = 24000;
  std::uint32_t m_denominator = 1001;
  std::uint64_t m_period = 41708333;  // ns
  std::int64_t m_deadline = 0;        // us, under the rate lock
  std::uint64_t m_count = 0;          // under the count lock
  std::atomic<bool> m_exit{false};
  std::atomic<bool> m_running{false};  // the clock thread runs
  std::shared_ptr<IRawCtlTimeSource> m_source;
};
