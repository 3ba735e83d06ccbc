/*
 * Turns kernel CPU sets and sysfs topology files into 64-bit masks, bit n standing for logical
 * processor n, and pins threads by such masks. The result of ProcessCpuMask fits ReadTopology as
 * its allowed set, and a mask from there fits PinThread, which cuts it to the process's set once
 * more. Nothing is cached: each call asks the kernel or the files anew.
 */
#include "rawdev/ProcessorTopology.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <bit>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <utility>

namespace rawdev_cpu {
namespace {

std::uint64_t MaskOf(const cpu_set_t& set) {
  std::uint64_t mask = 0;
  for (int cpu = 0; cpu < 64; ++cpu)
    if (CPU_ISSET(cpu, &set)) mask |= std::uint64_t{1} << cpu;
  return mask;
}

// A non-negative decimal number that fills the first line of a file.
bool ReadNumber(const std::filesystem::path& file, long& out) {
  std::ifstream in(file);
  std::string text;
  // At most nine digits keep v below 10^9, which fits even a 32-bit long. A text such as -1 fails
  // the digit test below, which leaves that processor out of the list being built.
  if (!in || !std::getline(in, text) || text.empty() || text.size() > 9) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::uint64_t ProcessCpuMask() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The main thread's set (its id is the process id): worker threads may
  // have been pinned to a part of it.
  if (::sched_getaffinity(::getpid(), sizeof set, &set) != 0) return 0;
  return MaskOf(set);
}

Topology ReadTopology(const std::filesystem::path& root, std::uint64_t allowed) {
  std::map<long, std::uint64_t> packages;
  // Core ids can repeat from package to package, so the key needs both numbers.
  std::map<std::pair<long, long>, std::uint64_t> cores;
  for (int cpu = 0; cpu < 64; ++cpu) {
    const std::uint64_t bit = std::uint64_t{1} << cpu;
    if ((allowed & bit) == 0) continue;
    const auto topo = root / "devices/system/cpu" / ("cpu" + std::to_string(cpu)) / "topology";
    long package = 0;
    if (!ReadNumber(topo / "physical_package_id", package)) continue;
    packages[package] |= bit;
    long core = 0;
    if (ReadNumber(topo / "core_id", core)) cores[{package, core}] |= bit;
  }
  Topology t;
  for (const auto& [id, mask] : packages) t.packages.push_back(mask);
  for (const auto& [id, mask] : cores)
    if (std::popcount(mask) > 1) t.cores.push_back(mask);
  return t;
}

int CountMaskBits(std::uint64_t mask) { return std::popcount(mask); }

bool PinThread(std::uint64_t mask, std::uint64_t* previous) {
  cpu_set_t old;
  CPU_ZERO(&old);
  const bool haveOld = ::pthread_getaffinity_np(::pthread_self(), sizeof old, &old) == 0;
  // Filled before the tests below, so the caller gets the old mask even when the call returns
  // false.
  if (previous != nullptr) *previous = haveOld ? MaskOf(old) : 0;
  const std::uint64_t usable = mask & ProcessCpuMask();
  if (usable == 0) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu = 0; cpu < 64; ++cpu)
    if ((usable >> cpu) & 1u) CPU_SET(cpu, &set);
  return ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set) == 0;
}

}  // namespace rawdev_cpu
