/*
 * Counts frame periods on one thread and lets callers wait for the next count. SetRate checks a
 * rate, stores it and starts ClockThread the first time; the running thread picks up later rates
 * by comparing periods. The rate lock guards rate, period, deadline and thread handle, the count
 * lock guards the counter and its waiters. SetRate nests the count lock inside the rate lock, so
 * code that needs both must keep that order. Shutdown ends the clock for good.
 */
#include "playback/RawCtlTiming.h"

#include <fendrel/Log.h>
#include <fendrel/ResultCodes.h>
#include "playback/FuncTrace.h"

#include <chrono>

namespace {

constexpr const char* kSetRate = "CRawCtlTiming::SetRate";
constexpr std::uint64_t kMinPeriod = 15000000;  // ns
constexpr std::uint64_t kMaxPeriod = 42000000;
constexpr std::uint64_t kFallbackLong = 41708333;   // 24000/1001
constexpr std::uint64_t kFallbackShort = 16666666;  // 60/1
constexpr std::int64_t kTickEarly = 1500;           // us
constexpr std::int64_t kGuard = 1000000;            // us

class SteadySource final : public IRawCtlTimeSource {
 public:
  std::int64_t NowMicroseconds() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace

CRawCtlTiming* CRawCtlTiming::GetInstance() {
  static CRawCtlTiming clock;
  return &clock;
}

CRawCtlTiming::CRawCtlTiming(std::shared_ptr<IRawCtlTimeSource> source)
    : m_source(source ? std::move(source) : std::make_shared<SteadySource>()) {}

CRawCtlTiming::~CRawCtlTiming() { Shutdown(); }

std::uint32_t CRawCtlTiming::SetRate(std::uint32_t numerator, std::uint32_t denominator) {
  std::uint64_t period = 0;
  if (numerator != 0 && denominator != 0) {
    CRV_LOG1(3, "<%s><%fFps>", kSetRate, static_cast<double>(numerator) / static_cast<double>(denominator));
    // Nanoseconds a frame, cut to a whole number: 24000/1001 gives 41708333, inside the limits,
    // while 120/1 gives 8333333 and is refused below. The 64-bit product cannot overflow for a
    // 32-bit denominator.
    period = std::uint64_t{denominator} * 1000000000ULL / numerator;
  }
  if (numerator == 0 || denominator == 0 || period < kMinPeriod || period > kMaxPeriod) {
    CRV_LOG1(2, "<%s> <Invalid %d/%d>", kSetRate, static_cast<int>(numerator), static_cast<int>(denominator));
    return static_cast<std::uint32_t>(corvel::rc::INVALID_ARG);
  }
  if (m_exit.load()) {
    CRV_LOG1(2, "<%s> <Already exit>", kSetRate);
    return static_cast<std::uint32_t>(corvel::rc::NOT_PREPARED);
  }
  try {
    std::lock_guard lock(m_rateLock);
    // Tested again under the lock, because Shutdown takes the thread handle under it; otherwise a
    // thread could start after that and never be joined.
    if (m_exit.load()) {
      CRV_LOG1(2, "<%s> <Already exit>", kSetRate);
      return static_cast<std::uint32_t>(corvel::rc::NOT_PREPARED);
    }
    m_numerator = numerator;
    m_denominator = denominator;
    m_period = period;
    if (m_thread.joinable()) return 0;
    {
      // Set before the thread exists, so that a WaitCount right after SetRate does not find a
      // stopped clock and return 0.
      std::lock_guard count(m_countLock);
      m_running.store(true);
    }
    try {
      m_thread = std::thread(&CRawCtlTiming::ClockThread, this);
    } catch (...) {
      std::lock_guard count(m_countLock);
      m_running.store(false);
      return 0xFFFFFFFEu;
    }
    return 0;
  } catch (...) {
    return static_cast<std::uint32_t>(corvel::rc::EXCEPTION);
  }
}

void CRawCtlTiming::ClockThread() {
  std::uint64_t p = 0;
  std::int64_t deadline = 0;
  std::uint64_t local = 0;
  {
    std::lock_guard count(m_countLock);
    local = m_count;
  }
  for (;;) {
    std::unique_lock lock(m_rateLock);
    if (m_exit.load()) break;
    const std::int64_t now = m_source->NowMicroseconds();
    // True on the first pass, where p is 0, and after a rate change: the old deadline is dropped
    // and a full new period starts now, 41708 us for 24000/1001.
    if (p != m_period) {
      p = m_period;
      if (p > kMaxPeriod) p = kFallbackLong;
      if (p < kMinPeriod) p = kFallbackShort;
      m_period = p;
      deadline = now + static_cast<std::int64_t>(p / 1000);
      m_deadline = deadline;
      continue;
    }
    if (now < deadline) {
      const std::int64_t remaining = deadline - now;
      // The wait releases the rate lock, which lets SetRate and Shutdown in between steps. With
      // 2400 us left it sleeps once, then ticks at about 1400.
      if (remaining > kTickEarly && remaining < kGuard) {
        m_wakeCond.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
        continue;
      }
      // More than a second ahead cannot happen on a monotonic clock with a
      // bounded period; should it, the clock starts again from now.
      if (remaining >= kGuard) deadline = now;
    }
    // After a long delay several deadlines may have passed; the loop then ticks without sleeping
    // until it has caught up.
    deadline += static_cast<std::int64_t>(p / 1000);
    m_deadline = deadline;
    lock.unlock();
    std::lock_guard count(m_countLock);
    if (local == m_count) {
      ++m_count;
      m_tickCond.notify_all();
    }
    local = m_count;
  }
  std::lock_guard count(m_countLock);
  m_running.store(false);
  m_tickCond.notify_all();
}

std::uint64_t CRawCtlTiming::GetCount() {
  std::lock_guard count(m_countLock);
  return m_count;
}

std::uint64_t CRawCtlTiming::WaitCount(std::uint64_t last) {
  std::unique_lock count(m_countLock);
  while (m_count <= last) {
    if (m_exit.load() || !m_running.load()) return 0;
    m_tickCond.wait(count);
  }
  return m_count;
}

std::int32_t CRawCtlTiming::WaitFrame(std::uint64_t* count) {
  if (count == nullptr) return 0;
  const std::uint64_t b = WaitCount(*count);
  // From 10, a count of 11 gives 11; a count of 15 gives 14, so the next call moves to 15 at once.
  // A 0 from WaitCount changes nothing.
  if (b > *count) *count = b == *count + 1 ? b : b - 1;
  return 0;
}

void CRawCtlTiming::Shutdown() {
  std::thread thread;
  {
    std::lock_guard lock(m_rateLock);
    if (m_exit.load() && !m_thread.joinable()) return;
  }
  CFuncTrace trace(this, "CRawCtlTiming::~CRawCtlTiming");
  {
    std::lock_guard count(m_countLock);
    m_tickCond.notify_all();
    m_exit.store(true);
  }
  {
    std::lock_guard lock(m_rateLock);
    m_exit.store(true);
    m_wakeCond.notify_all();
    // Moved out so that the join runs without the lock, which ClockThread needs to see the flag
    // and leave.
    thread = std::move(m_thread);
  }
  // The thread sees the exit flag within a millisecond.
  if (thread.joinable()) thread.join();
}

void CRawCtlTiming::GetRate(std::uint32_t* numerator, std::uint32_t* denominator) {
  std::lock_guard lock(m_rateLock);
  if (numerator != nullptr) *numerator = m_numerator;
  if (denominator != nullptr) *denominator = m_denominator;
}

std::uint64_t CRawCtlTiming::GetPeriod() {
  std::lock_guard lock(m_rateLock);
  return m_period;
}

std::int64_t CRawCtlTiming::GetDeadline() {
  std::lock_guard lock(m_rateLock);
  return m_deadline;
}
