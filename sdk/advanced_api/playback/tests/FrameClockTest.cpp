// The frame clock, driven by a test time source: periods and tick spacing,
// refused rates, rate changes, the waiters' catch-up rule, shutdown; the
// deadlines' time base; and a clock destroyed at process exit after the
// logger stopped.
#include "PlaybackTestSupport.h"
#include <fendrel/ResultCodes.h>
#include "playback/RawCtlTiming.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using playback_test::Containing;
using playback_test::LogLines;

constexpr std::int64_t kT0 = 5000000;  // us
constexpr std::uint32_t kInvalid = static_cast<std::uint32_t>(corvel::rc::INVALID_ARG);

// A monotonic time the test sets. The clock reads it once a pass; Settle
// waits until the clock has finished a pass that read the present value.
class FakeTime final : public IRawCtlTimeSource {
 public:
  std::int64_t NowMicroseconds() override {
    std::lock_guard lock(m_mutex);
    ++m_reads;
    m_cond.notify_all();
    return m_now;
  }
  void Set(std::int64_t now) {
    std::lock_guard lock(m_mutex);
    m_now = now;
  }
  // A read that may have started before the change, one that saw it, and
  // the start of the pass after that one.
  void Settle() {
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_reads + 3;
    m_cond.wait(lock, [&] { return m_reads >= target; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::int64_t m_now = kT0;
  std::uint64_t m_reads = 0;
};

struct Clock {
  std::shared_ptr<FakeTime> time = std::make_shared<FakeTime>();
  CRawCtlTiming clock{time};

  // Moves the time and waits until the clock has seen it.
  std::uint64_t At(std::int64_t now) {
    time->Set(now);
    time->Settle();
    return clock.GetCount();
  }
};

std::int64_t SteadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TEST(FrameClock, WaitCountBeforeAnyRateAnswersZero) {
  CRawCtlTiming clock;
  EXPECT_EQ(clock.GetPeriod(), 41708333u);
  EXPECT_EQ(clock.WaitCount(0), 0u);
  std::uint64_t count = 7;
  EXPECT_EQ(clock.WaitFrame(&count), 0);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(clock.GetCount(), 0u);
}

TEST(FrameClockThreaded, TicksComeEveryPeriodTruncatedToMicroseconds) {
  Clock c;
  std::vector<std::string> lines =
      LogLines([&] { ASSERT_EQ(c.clock.SetRate(24000, 1001), 0u); });
  EXPECT_EQ(Containing(lines, "<CRawCtlTiming::SetRate><23.976024Fps>").size(), 1u);
  EXPECT_EQ(c.clock.GetPeriod(), 41708333u);
  EXPECT_EQ(c.At(kT0), 0u);
  EXPECT_EQ(c.clock.GetDeadline(), kT0 + 41708);
  for (std::uint64_t k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const std::int64_t deadline = kT0 + static_cast<std::int64_t>(k) * 41708;
    EXPECT_EQ(c.At(deadline - 1501), k - 1);  // more than 1.5 ms ahead: no tick
    EXPECT_EQ(c.At(deadline - 1500), k);      // 1.5 ms or less: tick
    EXPECT_EQ(c.clock.GetDeadline(), deadline + 41708);
  }
}

TEST(FrameClockThreaded, SixtyFramesASecondGiveTheirPeriod) {
  Clock c;
  ASSERT_EQ(c.clock.SetRate(60, 1), 0u);
  EXPECT_EQ(c.clock.GetPeriod(), 16666666u);
  EXPECT_EQ(c.At(kT0), 0u);
  EXPECT_EQ(c.At(kT0 + 16666), 1u);
  EXPECT_EQ(c.clock.GetDeadline(), kT0 + 2 * 16666);
}

TEST(FrameClockThreaded, RatesOutsideFifteenToFortyTwoMillisecondsAreRefused) {
  Clock c;
  struct Case {
    std::uint32_t numerator;
    std::uint32_t denominator;
    std::uint32_t result;
  };
  const Case cases[] = {
      {0, 1001, kInvalid}, {24000, 0, kInvalid}, {23, 1, kInvalid},  {67, 1, kInvalid}, {100, 1, kInvalid},
      {120, 1, kInvalid},  {24, 1, 0},           {25, 1, 0},         {30000, 1001, 0}, {30, 1, 0},
      {48, 1, 0},          {50, 1, 0},           {60000, 1001, 0},   {60, 1, 0},       {24000, 1001, 0},
  };
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;
  c.clock.GetRate(&numerator, &denominator);
  EXPECT_EQ(numerator, 24000u);
  EXPECT_EQ(denominator, 1001u);
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.numerator) + "/" + std::to_string(k.denominator));
    std::uint32_t before[2];
    c.clock.GetRate(&before[0], &before[1]);
    const std::uint64_t period = c.clock.GetPeriod();
    EXPECT_EQ(c.clock.SetRate(k.numerator, k.denominator), k.result);
    c.clock.GetRate(&numerator, &denominator);
    if (k.result == 0) {
      EXPECT_EQ(numerator, k.numerator);
      EXPECT_EQ(denominator, k.denominator);
    } else {  // the rate stays
      EXPECT_EQ(numerator, before[0]);
      EXPECT_EQ(denominator, before[1]);
      EXPECT_EQ(c.clock.GetPeriod(), period);
    }
  }
  const auto lines = LogLines([&] { c.clock.SetRate(23, 1); });
  EXPECT_EQ(Containing(lines, "[WARN_] <CRawCtlTiming::SetRate> <Invalid 23/1>").size(), 1u);
}

TEST(FrameClockThreaded, NewRateActsOnePeriodAfterItIsNoticed) {
  Clock c;
  ASSERT_EQ(c.clock.SetRate(24000, 1001), 0u);
  EXPECT_EQ(c.At(kT0), 0u);  // next deadline kT0 + 41708
  const std::int64_t noticed = kT0 + 30000;
  EXPECT_EQ(c.At(noticed), 0u);
  ASSERT_EQ(c.clock.SetRate(60, 1), 0u);
  c.time->Settle();
  EXPECT_EQ(c.clock.GetDeadline(), noticed + 16666);
  // The old deadline has passed by now, but only the new one counts.
  EXPECT_EQ(c.At(noticed + 16666 - 1501), 0u);
  EXPECT_EQ(c.At(noticed + 16666 - 1500), 1u);
}

TEST(FrameClockThreaded, WaitFrameCatchesUpOneTickAtATime) {
  Clock c;
  ASSERT_EQ(c.clock.SetRate(60, 1), 0u);
  EXPECT_EQ(c.At(kT0), 0u);
  // Behind by three periods the clock ticks on every pass until it has
  // caught up.
  c.At(kT0 + 3 * 16666);
  EXPECT_EQ(c.At(kT0 + 3 * 16666), 3u);
  std::uint64_t count = 0;
  EXPECT_EQ(c.clock.WaitFrame(&count), 0);
  EXPECT_EQ(count, 2u);  // three behind: at once, one below the clock
  c.clock.WaitFrame(&count);
  EXPECT_EQ(count, 3u);  // at once again
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    c.clock.WaitFrame(&count);
    returned = true;
  });
  c.time->Settle();
  c.time->Settle();
  EXPECT_FALSE(returned.load());  // now it waits for the next tick
  EXPECT_EQ(c.At(kT0 + 4 * 16666), 4u);
  waiter.join();
  EXPECT_EQ(count, 4u);
}

TEST(FrameClockThreaded, ShutdownReleasesWaitersAndRefusesRates) {
  Clock c;
  ASSERT_EQ(c.clock.SetRate(50, 1), 0u);
  c.time->Settle();
  std::uint64_t seen = 99;
  std::thread waiter([&] { seen = c.clock.WaitCount(c.clock.GetCount()); });
  c.clock.Shutdown();  // the join has no time limit
  waiter.join();
  EXPECT_EQ(seen, 0u);
  std::vector<std::string> lines;
  lines = LogLines([&] { EXPECT_EQ(c.clock.SetRate(25, 1), static_cast<std::uint32_t>(corvel::rc::NOT_PREPARED)); });
  EXPECT_EQ(Containing(lines, "<CRawCtlTiming::SetRate> <Already exit>").size(), 1u);
  EXPECT_EQ(c.clock.WaitCount(0), 0u);
  c.clock.Shutdown();  // a second time does nothing
}

// The deadlines are kept on the steady clock, which setting the system
// time does not move: the deadline after the first ticks lies between steady
// readings taken around them (a wall-clock base would lie decades away).
// The window follows from the readings whatever the test's thread was kept
// waiting: the first deadline is one period after a reading later than
// `before`, so after a tick it lies at least two periods past `before`; a
// tick moves it to at most one period and the 1.5 ms early margin past the
// time of that tick, which is before `after`. On a busy processor the clock
// may tick several times before the waiter runs again, so any count counts.
TEST(FrameClockThreaded, DeadlinesAreOnTheMonotonicClock) {
  CRawCtlTiming clock;
  const std::int64_t before = SteadyMicroseconds();
  ASSERT_EQ(clock.SetRate(60, 1), 0u);
  ASSERT_GE(clock.WaitCount(0), 1u);
  const std::int64_t deadline = clock.GetDeadline();
  const std::int64_t after = SteadyMicroseconds();
  EXPECT_GE(deadline, before + 2 * 16666);
  EXPECT_LE(deadline, after + 16666 + 1500);
}

// The process-wide clock is destroyed at exit; its destructor logs through
// the engine logger, which may have stopped by then.
TEST(FrameClockDeathTest, ProcessWideClockEndsCleanlyAtExitAfterTheLoggerStopped) {
  // A fresh process: libraries with threads of their own do not survive a
  // plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool stopLogger : {true, false}) {
    SCOPED_TRACE(stopLogger ? "logger stopped" : "logger running");
    EXPECT_EXIT(
        {
          testsupport::TempDir dir;
          StartLogger((dir / "exit.log").string().c_str(), 2, nullptr, 64, 1);
          CRawCtlTiming* clock = CRawCtlTiming::GetInstance();
          clock->SetRate(60, 1);
          clock->WaitCount(0);
          if (stopLogger) StopLogger();
          std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
  }
}
