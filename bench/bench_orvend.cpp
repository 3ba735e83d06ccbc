// Orvend's rebuild of a 2 GiB interrupted recording of 4096 x 2160 units,
// beside dd copying the same bytes with 1 MiB blocks. Of every unit only the
// first 4 KiB are written; the rest of both files are holes, so the sources
// cost no disk reads and the figures show the library's own work.
//
// Counters: scan_MBps (units covered by the scan per second), copy_MBps
// (units copied per second), read_per_unit (bytes the scan reads per unit:
// 65536), and dd's MBps; the *_cpu_MBps counters divide by the processor
// time spent instead (one core: the job and dd run on one thread each).
#include "Orvend.h"
#include "RecorderFixture.h"
#include "RecoveryIo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double ChildrenCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A 4096 x 2160 frame of our RAW coding: 64-byte header, 16-bit samples.
constexpr std::uint64_t kFrameBytes = 64 + 2ull * 4096 * 2160;
constexpr std::uint64_t kPairBytes = 2ull << 30;

struct Recording {
  Recording() {
    recorder::Options o;
    o.editRate = {25, 1};
    o.editUnitSize = recorder::editUnitSizeFor(kFrameBytes);
    rec = std::make_unique<recorder::Recording>(o);
    unitSize = o.editUnitSize;
    units = kPairBytes / unitSize;
    std::string pattern = (fs::temp_directory_path() / "orvend-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    clip = dir / "A001.mxf";
    reserve = dir / "A001.rsv";
    // Half the units in the clip file, the cut unit split 6 MB in.
    recorder::writeSparseInterrupted(*rec, units, units / 2, 6000000, 4096, clip, reserve);
  }
  ~Recording() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::unique_ptr<recorder::Recording> rec;
  std::uint64_t unitSize = 0;
  std::uint64_t units = 0;
  fs::path dir, clip, reserve;
};

Recording& Pair() {
  static Recording r;
  return r;
}

// Counts the bytes the job reads, and those read before its first read of
// 64 KiB (the scan loop's reads).
class CountingFiles : public orvend::FileSystem {
 public:
  ssize_t pread(int fd, void* buffer, std::size_t count, std::int64_t offset) override {
    if (count == 65536 && !loopStarted) {
      loopStarted = true;
      beforeLoop = bytes;
    }
    const ssize_t got = FileSystem::pread(fd, buffer, count, offset);
    if (got > 0) bytes += static_cast<std::uint64_t>(got);
    return got;
  }
  std::uint64_t bytes = 0;
  std::uint64_t beforeLoop = 0;
  bool loopStarted = false;
};

// Times the scan (progress 1 to 10) and the copy (10 to 95), and the bytes
// the scan loop read.
class Phases : public ProcessCallback {
 public:
  explicit Phases(const CountingFiles& files) : files_(files) {}
  void progress(unsigned int percent) override {
    if (percent == 1) {
      scanStart = Clock::now();
      scanCpu = ThreadCpuSeconds();
    } else if (percent == 10) {
      copyStart = Clock::now();
      copyCpu = ThreadCpuSeconds();
      scanCpu = copyCpu - scanCpu;
      scanRead = files_.bytes - files_.beforeLoop;
    } else if (percent == 95) {
      copyEnd = Clock::now();
      copyCpu = ThreadCpuSeconds() - copyCpu;
    }
  }
  Clock::time_point scanStart, copyStart, copyEnd;
  double scanCpu = 0, copyCpu = 0;
  std::uint64_t scanRead = 0;

 private:
  const CountingFiles& files_;
};

void BM_OrvendRebuild(benchmark::State& state) {
  Recording& pair = Pair();
  const fs::path target = pair.dir / "rebuilt.mxf";
  // The scan covers the reserve file's units behind the joined one.
  const std::uint64_t scanned = pair.units - pair.units / 2 - 1;
  double scanSeconds = 0, copySeconds = 0, scanCpu = 0, copyCpu = 0;
  std::uint64_t readPerUnit = 0;
  for (auto _ : state) {
    CountingFiles files;
    Phases phases(files);
    {
      orvend::ScopedFileSystem use(files);
      ClipRecovery job(target.wstring(), pair.reserve.wstring());
      job.setCallback(&phases);
      if (job.doClipRecovery() != 10) state.SkipWithError("unexpected scan status");
    }
    state.PauseTiming();
    fs::remove(target);
    state.ResumeTiming();
    scanSeconds += std::chrono::duration<double>(phases.copyStart - phases.scanStart).count();
    copySeconds += std::chrono::duration<double>(phases.copyEnd - phases.copyStart).count();
    scanCpu += phases.scanCpu;
    copyCpu += phases.copyCpu;
    readPerUnit = phases.scanRead / scanned;
  }
  const double n = double(state.iterations());
  state.counters["scan_MBps"] = double(scanned) * double(pair.unitSize) / 1e6 / (scanSeconds / n);
  state.counters["copy_MBps"] = double(pair.units) * double(pair.unitSize) / 1e6 / (copySeconds / n);
  state.counters["scan_cpu_MBps"] = double(scanned) * double(pair.unitSize) / 1e6 / (scanCpu / n);
  state.counters["copy_cpu_MBps"] = double(pair.units) * double(pair.unitSize) / 1e6 / (copyCpu / n);
  state.counters["read_per_unit"] = double(readPerUnit);
  state.counters["units"] = double(pair.units);
}
BENCHMARK(BM_OrvendRebuild)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// dd copying the same bytes: the clip file, then the reserve file behind it.
void BM_DdCopy(benchmark::State& state) {
  Recording& pair = Pair();
  const fs::path target = pair.dir / "dd.mxf";
  const std::string command = "dd if='" + pair.clip.string() + "' of='" + target.string() +
                              "' bs=1M status=none && dd if='" + pair.reserve.string() + "' of='" +
                              target.string() + "' bs=1M oflag=append conv=notrunc status=none";
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const double cpuStart = ChildrenCpuSeconds();
    if (std::system(command.c_str()) != 0) state.SkipWithError("dd failed");
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    cpu += ChildrenCpuSeconds() - cpuStart;
    state.PauseTiming();
    fs::remove(target);
    state.ResumeTiming();
  }
  const double bytes = double(fs::file_size(pair.clip) + fs::file_size(pair.reserve));
  state.counters["MBps"] = bytes / 1e6 / (seconds / double(state.iterations()));
  state.counters["cpu_MBps"] = bytes / 1e6 / (cpu / double(state.iterations()));
}
BENCHMARK(BM_DdCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
