// Helpers shared by the benchmark programs: a steady-state loop that keeps
// the first (page-faulting, cache-cold) iteration out of the timed figures,
// the processor time of the process and of its finished children, a work
// folder removed at exit, timing of peer command lines, a limit of the
// calling thread to its first processors, and a reporter that prints peer /
// ours ratios (or their range over rounds) at the end of a run.
#pragma once

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace benchsupport {

// Runs body once untimed (first-touch page faults, cold caches, lazy set-up),
// then once per timed iteration.
template <class Body>
void Steady(benchmark::State& state, Body&& body) {
  body();
  for (auto _ : state) body();
}

// Processors of the machine.
inline unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// Processor seconds (user + system) of getrusage's `who`: RUSAGE_SELF (this
// process, every thread) or RUSAGE_CHILDREN (the children waited for).
inline double CpuSeconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Processor seconds (user + system) this process has used, every thread.
inline double ProcessCpuSeconds() { return CpuSeconds(RUSAGE_SELF); }

// Processor seconds (user + system) of the child processes waited for.
inline double ChildCpuSeconds() { return CpuSeconds(RUSAGE_CHILDREN); }

// A benchmark program's folder, `prefix` and the process id under `base`
// (/dev/shm when it exists, else the temporary folder), removed with
// everything in it when the object goes.
class WorkFolder {
 public:
  explicit WorkFolder(const std::string& prefix, std::filesystem::path base = MemoryBase())
      : path_(base / (prefix + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~WorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  static std::filesystem::path MemoryBase() {
    return std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
  }

 private:
  std::filesystem::path path_;
};

// Runs a shell command with its output discarded; wall seconds, or a
// negative value when it fails.
inline double TimeCommand(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return -1.0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Limits the calling thread (and the threads and child processes it starts
// while the object lives) to the first n processors of its affinity set;
// n <= 0 leaves it as it is. The old set comes back with the object.
class CoreLimit {
 public:
  explicit CoreLimit(int n) {
    ::sched_getaffinity(0, sizeof saved_, &saved_);
    if (n <= 0) return;
    cpu_set_t limited;
    CPU_ZERO(&limited);
    int taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < n; ++c) {
      if (CPU_ISSET(c, &saved_)) {
        CPU_SET(c, &limited);
        ++taken;
      }
    }
    ::sched_setaffinity(0, sizeof limited, &limited);
  }
  ~CoreLimit() { ::sched_setaffinity(0, sizeof saved_, &saved_); }
  CoreLimit(const CoreLimit&) = delete;
  CoreLimit& operator=(const CoreLimit&) = delete;

 private:
  cpu_set_t saved_;
};

// Console output as usual; remembers the mean real time of every run (by
// benchmark name, e.g. "BM_Cube33_4K_Float/1/real_time") so that ratios of
// two runs of the same program can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        times_[r.benchmark_name()].push_back(r.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Prints "label: peer / ours = x" for each pair whose two runs both ran.
  // With repetitions (--benchmark_repetitions, best interleaved with
  // --benchmark_enable_random_interleaving) the ratio is of the medians, and
  // the range of each side follows.
  void PrintRatios(const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& pairs) const {
    bool any = false;
    for (const auto& [label, names] : pairs) {
      const auto peer = times_.find(names.first), ours = times_.find(names.second);
      if (peer == times_.end() || ours == times_.end()) continue;
      const double p = Median(peer->second), o = Median(ours->second);
      if (o <= 0) continue;
      if (!any) std::printf("\nRatios (peer time / our time, above 1: we are faster)\n");
      any = true;
      std::printf("  %-58s %6.2fx  (%.2f / %.2f)", label.c_str(), p / o, p, o);
      if (peer->second.size() > 1 || ours->second.size() > 1) {
        const auto [pl, ph] = std::minmax_element(peer->second.begin(), peer->second.end());
        const auto [ol, oh] = std::minmax_element(ours->second.begin(), ours->second.end());
        std::printf("  peer %.2f-%.2f, ours %.2f-%.2f, %.2fx-%.2fx", *pl, *ph, *ol, *oh, *pl / *oh, *ph / *ol);
      }
      std::printf("\n");
    }
    std::fflush(stdout);
  }
  // The same for runs made in rounds: pairs that share a label are rounds
  // of one comparison; prints the range of its ratios and each round's.
  void PrintRatioRanges(const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& pairs) const {
    std::vector<std::string> labels;
    std::map<std::string, std::vector<double>> ratios;
    for (const auto& [label, names] : pairs) {
      const auto peer = times_.find(names.first), ours = times_.find(names.second);
      if (peer == times_.end() || ours == times_.end()) continue;
      const double p = Median(peer->second), o = Median(ours->second);
      if (o <= 0) continue;
      if (ratios.find(label) == ratios.end()) labels.push_back(label);
      ratios[label].push_back(p / o);
    }
    if (labels.empty()) return;
    std::printf("\nRatios by round (peer time / our time, above 1: we are faster): lowest - highest (each round)\n");
    for (const std::string& label : labels) {
      const std::vector<double>& r = ratios[label];
      std::printf("  %-58s %5.2fx - %5.2fx  (", label.c_str(), *std::min_element(r.begin(), r.end()),
                  *std::max_element(r.begin(), r.end()));
      for (std::size_t i = 0; i < r.size(); ++i) std::printf(i == 0 ? "%.2f" : ", %.2f", r[i]);
      std::printf(")\n");
    }
    std::fflush(stdout);
  }

 private:
  static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
  }
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace benchsupport
