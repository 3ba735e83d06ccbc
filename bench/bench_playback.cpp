// Playback plumbing: containers of pooled buffers through three idle,
// unpaced stages (the engine's stage base and queue set: Notify/Wait,
// queues, SetFre back to the first stage's pool), beside a bare std::thread
// and condition-variable hand-off of the same buffers; 1 to all cores, each
// running pipelines of its own. And the frame clock's ticks at 24000/1001
// and 60/1 over 500 ticks against their deadlines, idle and with every core
// busy.
#include "playback/RawCtlMng.h"
#include "playback/RawCtlTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kFrames = 2000;  // per pipeline and iteration
constexpr int kPool = 4;       // display buffers of a colour stage

class PlainBuf final : public CRawCtlBuf {
 public:
  void Clean() override {}
};

// ---------------------------------------------------------------- engine stages

// Counts the frames the last stage let go and wakes the benchmark thread.
struct Finish {
  std::mutex mutex;
  std::condition_variable cond;
  int done = 0;
  void Add() {
    std::lock_guard lock(mutex);
    ++done;
    cond.notify_all();
  }
  void WaitFor(int n) {
    std::unique_lock lock(mutex);
    cond.wait(lock, [&] { return done >= n; });
    done -= n;
  }
};

// A stage that does no work on a frame: the first takes a free buffer of
// its pool for each input, the others pass the container on; the last
// drops it, which gives the buffer back to the first.
class RelayStage final : public CRawCtlMngQue {
 public:
  RelayStage(CRawCtlMng* owner, RelayStage* next, Finish* finish, bool pooled)
      : CRawCtlMngQue(owner, "RelayStage::SetFre"), m_next(next), m_finish(finish), m_pooled(pooled) {
    if (m_pooled) {
      std::vector<BufPtr> pool;
      for (int i = 0; i < kPool; ++i) pool.push_back(std::make_shared<PlainBuf>());
      SetPools(std::move(pool), {});
    }
    StartWorker("RelayStage::Worker", owner);
  }
  ~RelayStage() override { Shutdown(); }

 protected:
  bool WorkUnit() override {
    RawCtlContPtr frame;
    if (m_pooled) {
      RawCtlContPtr input;
      if (!GetWorkSingle(input, frame)) return false;
      frame->m_frameNumber = input->m_frameNumber;
      frame->m_sequence = input->m_sequence;
    } else {
      frame = GetInBuf();
      if (!frame) return false;
    }
    if (m_next != nullptr) {
      m_next->PutInBuf(std::move(frame));
    } else {
      frame.reset();  // back to the first stage's pool
      m_finish->Add();
    }
    return true;
  }

 private:
  RelayStage* const m_next;
  Finish* const m_finish;
  const bool m_pooled;
};

struct EnginePipeline {
  CRawCtlMng owner;
  Finish finish;
  std::unique_ptr<RelayStage> last;
  std::unique_ptr<RelayStage> middle;
  std::unique_ptr<RelayStage> first;
  EnginePipeline() {
    owner.SetState(RAW_OWNER_PLAYING);
    last = std::make_unique<RelayStage>(&owner, nullptr, &finish, false);
    middle = std::make_unique<RelayStage>(&owner, last.get(), nullptr, false);
    first = std::make_unique<RelayStage>(&owner, middle.get(), nullptr, true);
  }
  ~EnginePipeline() {
    first.reset();
    middle.reset();
    last.reset();
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) {
      auto request = std::make_shared<CRawCtlBufCont>();
      request->m_frameNumber = i;
      first->PutInBuf(std::move(request));
    }
    finish.WaitFor(frames);
  }
};

// ---------------------------------------------------------------- the peer

// A queue with its own lock and condition, as a hand-written pipeline has it.
template <class T>
class HandOff {
 public:
  void Put(T v) {
    {
      std::lock_guard lock(m_mutex);
      m_items.push_back(std::move(v));
    }
    m_cond.notify_one();
  }
  // Empty when stopping.
  bool Take(T& out) {
    std::unique_lock lock(m_mutex);
    m_cond.wait(lock, [&] { return m_stop || !m_items.empty(); });
    if (m_items.empty()) return false;
    out = std::move(m_items.front());
    m_items.pop_front();
    return true;
  }
  void Stop() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_cond.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::deque<T> m_items;
  bool m_stop = false;
};

// The same three hops: requests in, a free buffer of a pool of four per
// frame, the buffer back to the free list after the third thread.
struct BarePipeline {
  struct Frame {
    std::shared_ptr<CRawCtlBuf> buffer;
    std::int32_t number = 0;
  };
  HandOff<std::int32_t> requests;
  HandOff<std::shared_ptr<CRawCtlBuf>> free;
  HandOff<Frame> second;
  HandOff<Frame> third;
  Finish finish;
  std::vector<std::thread> threads;

  BarePipeline() {
    for (int i = 0; i < kPool; ++i) free.Put(std::make_shared<PlainBuf>());
    threads.emplace_back([this] {
      std::int32_t n = 0;
      while (requests.Take(n)) {
        Frame f;
        if (!free.Take(f.buffer)) return;
        f.number = n;
        second.Put(std::move(f));
      }
    });
    threads.emplace_back([this] {
      Frame f;
      while (second.Take(f)) third.Put(std::move(f));
    });
    threads.emplace_back([this] {
      Frame f;
      while (third.Take(f)) {
        free.Put(std::move(f.buffer));
        finish.Add();
      }
    });
  }
  ~BarePipeline() {
    requests.Stop();
    free.Stop();
    second.Stop();
    third.Stop();
    for (auto& t : threads) t.join();
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) requests.Put(i);
    finish.WaitFor(frames);
  }
};

template <class Pipeline>
void Pipelines(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::unique_ptr<Pipeline>> pipelines;
  for (int i = 0; i < count; ++i) pipelines.push_back(std::make_unique<Pipeline>());
  for (auto _ : state) {
    std::vector<std::thread> feeders;
    for (auto& p : pipelines) feeders.emplace_back([&p] { p->Run(kFrames); });
    for (auto& f : feeders) f.join();
  }
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["frames/s"] = benchmark::Counter(frames * count, benchmark::Counter::kIsRate);
  state.counters["frames/s per pipeline"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

void Cores(benchmark::internal::Benchmark* b) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int n = 1; n < cores; n *= 2) b->Arg(n);
  b->Arg(cores);
}

BENCHMARK(Pipelines<EnginePipeline>)->Name("ThreeStages/engine")->Apply(Cores)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Pipelines<BarePipeline>)->Name("ThreeStages/bare_threads")->Apply(Cores)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- clock

std::int64_t SteadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Every core spinning while it lives.
class BusyCores {
 public:
  explicit BusyCores(bool on) {
    if (!on) return;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < cores; ++i) {
      m_threads.emplace_back([this] {
        std::uint64_t x = 0;
        while (!m_stop.load(std::memory_order_relaxed)) benchmark::DoNotOptimize(++x);
      });
    }
  }
  ~BusyCores() {
    m_stop = true;
    for (auto& t : m_threads) t.join();
  }

 private:
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

// Arguments: numerator, denominator, busy (0/1). The counters give, over
// 500 ticks, when a waiter saw each tick relative to the tick's deadline
// (negative: early; the clock ticks up to 1.5 ms early by design).
void ClockTicks(benchmark::State& state) {
  const auto numerator = static_cast<std::uint32_t>(state.range(0));
  const auto denominator = static_cast<std::uint32_t>(state.range(1));
  constexpr int kTicks = 500;
  double sum = 0;
  std::int64_t low = std::numeric_limits<std::int64_t>::max();
  std::int64_t high = std::numeric_limits<std::int64_t>::min();
  std::uint64_t missed = 0;
  for (auto _ : state) {
    BusyCores busy(state.range(2) != 0);
    CRawCtlTiming clock;
    if (clock.SetRate(numerator, denominator) != 0) {
      state.SkipWithError("rate refused");
      return;
    }
    const auto period = static_cast<std::int64_t>(clock.GetPeriod() / 1000);
    std::uint64_t count = clock.WaitCount(0);
    for (int i = 0; i < kTicks; ++i) {
      const std::uint64_t next = clock.WaitCount(count);
      const std::int64_t seen = SteadyMicroseconds();
      const std::int64_t deadline = clock.GetDeadline() - period;  // the tick's own deadline
      missed += next - count - 1;
      count = next;
      const std::int64_t error = seen - deadline;
      sum += static_cast<double>(error);
      low = std::min(low, error);
      high = std::max(high, error);
    }
  }
  state.counters["mean_us"] = sum / (static_cast<double>(state.iterations()) * kTicks);
  state.counters["min_us"] = static_cast<double>(low);
  state.counters["max_us"] = static_cast<double>(high);
  state.counters["missed"] = static_cast<double>(missed);
}

BENCHMARK(ClockTicks)
    ->ArgNames({"num", "den", "busy"})
    ->Args({24000, 1001, 0})
    ->Args({60, 1, 0})
    ->Args({24000, 1001, 1})
    ->Args({60, 1, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
