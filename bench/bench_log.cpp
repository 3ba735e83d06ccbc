// Cost of one engine log call in the calling thread while the writer thread
// drains the queue into a log file.
#include <fendrel/Log.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// A written line: local time, printf, line build and queue push.
void BM_CrvLogWhileWriterDrains(benchmark::State& state) {
  long long frame = 0;
  for (auto _ : state) CRV_LOG(3, "<CBench::Run> <frame %lld of %s>", frame++, "A001C002_240307_R1AB");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CrvLogWhileWriterDrains)->Threads(1)->Threads(4)->UseRealTime();

// A trace above the logger's level: dropped before any formatting.
void BM_CrvLog2BelowLevel(benchmark::State& state) {
  long long frame = 0;
  for (auto _ : state) CRV_LOG2(3, "<CBench::Run> <trace %lld>", frame++);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CrvLog2BelowLevel);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const auto dir = std::filesystem::temp_directory_path() / ("qm-bench-log-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto log = dir / "bench.log";
  // Level 1: CRV_LOG lines are written, CRV_LOG2 traces are not. 64 MB files,
  // two generations, so the disk use stays bounded.
  if (StartLogger(log.string().c_str(), 1, "bench_log", 64 * 1024, 2) != 0) {
    std::fprintf(stderr, "cannot start the logger in %s\n", dir.string().c_str());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  StopLogger();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
