// Helpers shared by the benchmark programs: a steady-state loop that keeps
// the first (page-faulting, cache-cold) iteration out of the timed figures,
// the processor time of the process and of its finished children, a work
// folder removed at exit, timing of peer command lines, a limit of the
// calling thread (or of the whole process) to its first processors, the
// processor and the cores a run may use in the run's context, and a reporter that prints peer / ours
// ratios (or, over rounds, each side's median and spread and the range of
// the ratios) at the end of a run.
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
#include <fstream>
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

// Processors this process may run on (its affinity set: taskset chooses it).
inline int AllowedCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return static_cast<int>(Cores());
  return std::max(1, CPU_COUNT(&set));
}

// The processor's model name as /proc/cpuinfo gives it ("unknown" without).
inline std::string ProcessorModel() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("model name", 0) != 0) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) break;
    const auto first = line.find_first_not_of(" \t", colon + 1);
    return first == std::string::npos ? std::string("unknown") : line.substr(first);
  }
  return "unknown";
}

// Adds the processor's model and the processors this run may use (how many
// of how many, and which) to the context printed at the start of the run.
// Call before RunSpecifiedBenchmarks.
inline void DescribeProcessor() {
  benchmark::AddCustomContext("processor", ProcessorModel());
  cpu_set_t set;
  CPU_ZERO(&set);
  std::string which;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int c = 0; c < CPU_SETSIZE; ++c) {
      if (!CPU_ISSET(c, &set)) continue;
      if (!which.empty()) which += ',';
      which += std::to_string(c);
    }
  }
  benchmark::AddCustomContext("cores for this run", std::to_string(AllowedCores()) + " of " +
                                                        std::to_string(Cores()) + " (" + which + ")");
}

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

// The first n processors of an affinity set.
inline cpu_set_t FirstProcessors(const cpu_set_t& set, int n) {
  cpu_set_t first;
  CPU_ZERO(&first);
  int taken = 0;
  for (int c = 0; c < CPU_SETSIZE && taken < n; ++c) {
    if (CPU_ISSET(c, &set)) {
      CPU_SET(c, &first);
      ++taken;
    }
  }
  return first;
}

// Limits the calling thread (and the threads and child processes it starts
// while the object lives) to the first n processors of its affinity set;
// n <= 0 leaves it as it is. The old set comes back with the object.
class CoreLimit {
 public:
  explicit CoreLimit(int n) {
    ::sched_getaffinity(0, sizeof saved_, &saved_);
    if (n <= 0) return;
    const cpu_set_t limited = FirstProcessors(saved_, n);
    ::sched_setaffinity(0, sizeof limited, &limited);
  }
  ~CoreLimit() { ::sched_setaffinity(0, sizeof saved_, &saved_); }
  CoreLimit(const CoreLimit&) = delete;
  CoreLimit& operator=(const CoreLimit&) = delete;

 private:
  cpu_set_t saved_;
};

// Limits every thread of the process (and the threads and child processes
// they start while the object lives) to the first n processors of the
// calling thread's affinity set, so that a run said to use n processors
// uses no more, whatever threads a library keeps; n <= 0 leaves them as
// they are. Each thread's old set comes back with the object.
class ProcessCoreLimit {
 public:
  explicit ProcessCoreLimit(int n) {
    cpu_set_t own;
    CPU_ZERO(&own);
    if (n <= 0 || ::sched_getaffinity(0, sizeof own, &own) != 0) return;
    const cpu_set_t limited = FirstProcessors(own, n);
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
      const pid_t tid = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
      cpu_set_t old;
      CPU_ZERO(&old);
      if (tid <= 0 || ::sched_getaffinity(tid, sizeof old, &old) != 0) continue;
      if (::sched_setaffinity(tid, sizeof limited, &limited) == 0) saved_.emplace_back(tid, old);
    }
  }
  ~ProcessCoreLimit() {
    for (const auto& [tid, old] : saved_) ::sched_setaffinity(tid, sizeof old, &old);  // a thread gone is no matter
  }
  ProcessCoreLimit(const ProcessCoreLimit&) = delete;
  ProcessCoreLimit& operator=(const ProcessCoreLimit&) = delete;

 private:
  std::vector<std::pair<pid_t, cpu_set_t>> saved_;
};

// Console output as usual; remembers the mean real time of every run (by
// benchmark name, e.g. "BM_Cube33_4K_Float/1/real_time") so that ratios of
// two runs of the same program can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        times_[r.benchmark_name()].push_back(r.GetAdjustedRealTime());
        units_[r.benchmark_name()] = benchmark::GetTimeUnitString(r.time_unit);
      }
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
  // of one comparison (each round's runs taken at its median). Prints, per
  // label, the ratio of the two sides' medians over the rounds and the range
  // of the rounds' own ratios (each round's in brackets), then each side's
  // median over the rounds and its spread (lowest - highest, and that span
  // as a share of the median).
  void PrintRatioRanges(const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& pairs) const {
    struct Rounds {
      std::vector<double> peer, ours, ratios;
      std::string unit;
    };
    std::vector<std::string> labels;
    std::map<std::string, Rounds> rounds;
    for (const auto& [label, names] : pairs) {
      const auto peer = times_.find(names.first), ours = times_.find(names.second);
      if (peer == times_.end() || ours == times_.end()) continue;
      const double p = Median(peer->second), o = Median(ours->second);
      if (o <= 0) continue;
      if (rounds.find(label) == rounds.end()) labels.push_back(label);
      Rounds& r = rounds[label];
      r.peer.push_back(p);
      r.ours.push_back(o);
      r.ratios.push_back(p / o);
      r.unit = units_.at(names.second);
    }
    if (labels.empty()) return;
    std::printf("\nRounds (peer time / our time, above 1: we are faster): ratio of the medians; the rounds' ratios\n"
                "lowest - highest (each round's); each side's median and spread over the rounds\n");
    for (const std::string& label : labels) {
      const Rounds& r = rounds[label];
      const double p = Median(r.peer), o = Median(r.ours);
      std::printf("  %-58s %5.2fx   by round %5.2fx - %5.2fx  (", label.c_str(), p / o,
                  *std::min_element(r.ratios.begin(), r.ratios.end()), *std::max_element(r.ratios.begin(), r.ratios.end()));
      for (std::size_t i = 0; i < r.ratios.size(); ++i) std::printf(i == 0 ? "%.2f" : ", %.2f", r.ratios[i]);
      std::printf("), %zu rounds\n", r.ratios.size());
      auto side = [&r](const char* name, const std::vector<double>& t, double median) {
        const auto [lo, hi] = std::minmax_element(t.begin(), t.end());
        std::printf("      %-4s median %10.2f %s, spread %10.2f - %10.2f (%4.1f %%)\n", name, median, r.unit.c_str(), *lo,
                    *hi, median > 0 ? 100.0 * (*hi - *lo) / median : 0.0);
      };
      side("peer", r.peer, p);
      side("ours", r.ours, o);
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
  std::map<std::string, std::string> units_;
};

}  // namespace benchsupport
