// The export engine's scheduling cost: 10,000 frames through a reader that
// does nothing, a converter stand-in that takes a pool buffer and a writer
// node with a recording writer, on the executor's frame threads at parallel
// counts 1 and 3. Beside it, the same buffers handed over with a bare
// std::thread and condition-variable pipeline (a queue of frame numbers, a
// free list of buffers, an in-order writer), and the pool's
// Acquire/Release pairs per second on 3 threads.
//
// cpu_us_per_frame is the process's processor time (every core) over the
// frames: with no pixel work it is what the scheduling costs a frame.
#include "pipeline/Buffers.h"
#include "pipeline/Executor.h"
#include "pipeline/Graph.h"
#include "pipeline/WriterNodes.h"
#include "transcode/FakeClip.h"
#include "transcode/FakeNodes.h"
#include "transcode/RecordingWriter.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t kFrames = 10'000;
const VideoFrameFormat kFormat{64, 32, 16, 0, 1, 1, 0, 2.0f};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class DoneOwner : public IExecutorOwner {
 public:
  void NotifyState(const STATE& state, const std::wstring&) override {
    if (state >= 5) Finish(static_cast<std::uint32_t>(state));
  }
  void NotifyProgress(const float&) override {}
  void NotifyError(corvel::RESULT, const std::wstring&) override { Finish(7); }
  std::uint32_t Wait() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_final != 0; });
    return m_final;
  }

 private:
  void Finish(std::uint32_t s) {
    std::lock_guard lock(m_mutex);
    m_final = s;
    m_changed.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::uint32_t m_final = 0;
};

void BM_ExecutorFrames(benchmark::State& state) {
  const int parallel = static_cast<int>(state.range(0));
  double cpu = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    CBufVideoPool pool(static_cast<std::uint32_t>(parallel));
    pool.SetFormat(kFormat);
    auto record = std::make_shared<testsupport::WriterRecord>();
    testsupport::RecordingVideoWriter writer({}, record);
    testsupport::FakeClip clip;
    clip.durationFrames = kFrames;
    testsupport::NoopNode reader;
    testsupport::PooledConverterNode converter;
    CNodeVideoWriter node;
    node.SetWriter(&writer);
    testsupport::NodeGraph graph;
    graph.SetParallelCount(parallel);
    graph.AddNode(&reader);
    graph.AddNode(&converter);
    graph.AddNode(&node);
    graph.Connect(&reader, &converter);
    graph.Connect(&converter, &node);
    converter.SetBufferPool(&pool);
    DoneOwner owner;
    ExecutorHooks hooks = ExecutorHooks::Default();
    hooks.processorSet = nullptr;  // scheduling only: no pinning
    {
      CExecutor executor(&owner, hooks);
      const double before = ProcessCpuSeconds();
      corvel::TRANSCODE_RANGE range{&clip, 0, kFrames - 1};
      executor.Initialize(&range, nullptr, &graph, true);
      executor.Start();
      if (owner.Wait() != 6) state.SkipWithError("the job did not finish");
      executor.Join();
      cpu += ProcessCpuSeconds() - before;
    }
    frames += record->Frames().size();
  }
  state.counters["cpu_us_per_frame"] = benchmark::Counter(cpu * 1e6 / static_cast<double>(frames));
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_ExecutorFrames)->Arg(1)->Arg(3)->ArgName("parallel")->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: N threads take frame numbers from a bounded queue, take a buffer
// from a free list, pass the writer in frame order and give the buffer back.
void BM_BareHandOff(benchmark::State& state) {
  const int parallel = static_cast<int>(state.range(0));
  double cpu = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<CBufVideo>> buffers;
    std::deque<CBufVideo*> free;
    for (int i = 0; i < parallel; ++i) {
      buffers.push_back(std::make_unique<CBufVideo>(kFormat));
      free.push_back(buffers.back().get());
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::uint64_t> queue;
    bool closed = false;
    std::uint64_t nextToWrite = 0;
    std::vector<std::uint64_t> written;
    written.reserve(kFrames);

    const double before = ProcessCpuSeconds();
    std::vector<std::thread> workers;
    for (int w = 0; w < parallel; ++w) {
      workers.emplace_back([&] {
        for (;;) {
          std::uint64_t frame = 0;
          CBufVideo* buffer = nullptr;
          {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !queue.empty() || closed; });
            if (queue.empty()) return;
            frame = queue.front();
            queue.pop_front();
            changed.notify_all();
            changed.wait(lock, [&] { return !free.empty(); });
            buffer = free.front();
            free.pop_front();
            buffer->SetTimecode(static_cast<std::int32_t>(frame));
            changed.wait(lock, [&] { return nextToWrite == frame; });
            written.push_back(frame);
            ++nextToWrite;
            free.push_back(buffer);
          }
          changed.notify_all();
        }
      });
    }
    for (std::uint64_t f = 0; f < kFrames; ++f) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return queue.size() < static_cast<std::size_t>(parallel); });
      queue.push_back(f);
      changed.notify_all();
    }
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    changed.notify_all();
    for (auto& w : workers) w.join();
    cpu += ProcessCpuSeconds() - before;
    frames += written.size();
  }
  state.counters["cpu_us_per_frame"] = benchmark::Counter(cpu * 1e6 / static_cast<double>(frames));
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_BareHandOff)->Arg(1)->Arg(3)->ArgName("parallel")->Unit(benchmark::kMillisecond)->UseRealTime();

std::unique_ptr<CBufVideoPool> g_pool;

// Acquire/Release pairs per second with three threads sharing a pool of 3.
void BM_PoolAcquireRelease(benchmark::State& state) {
  if (state.thread_index() == 0) {
    g_pool = std::make_unique<CBufVideoPool>(3);
    g_pool->SetFormat(kFormat);
  }
  for (auto _ : state) {
    IBuf* b = g_pool->Acquire();
    benchmark::DoNotOptimize(b);
    g_pool->Release(b);
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) g_pool.reset();
}
BENCHMARK(BM_PoolAcquireRelease)->Threads(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
