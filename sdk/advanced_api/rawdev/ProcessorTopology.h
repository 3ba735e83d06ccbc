// Processor packages and cores of the machine, as 64-bit affinity masks of
// the logical processors this process may run on, and thread pinning.
//
// Read from the sysfs CPU topology (cpuN/topology/physical_package_id,
// core_id); processors outside the process's CPU set, and processors 64 and
// above, which no 64-bit mask can name, are left out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace rawdev_cpu {

struct Topology {
  // One mask per physical package, in package-id order; empty when nothing
  // could be read.
  std::vector<std::uint64_t> packages;
  // One mask per processor core whose logical processors share it (two or
  // more threads), in package then core-id order.
  std::vector<std::uint64_t> cores;
};

// The logical processors (below 64) the calling process may run on; 0 when
// the set cannot be read.
std::uint64_t ProcessCpuMask();

// Reads the topology below root ("/sys" on a real machine) restricted to
// allowed.
Topology ReadTopology(const std::filesystem::path& root, std::uint64_t allowed);

int CountMaskBits(std::uint64_t mask);

// Pins the calling thread to mask (intersected with the process's CPU set);
// previous receives the mask it had. False when nothing could be set.
bool PinThread(std::uint64_t mask, std::uint64_t* previous);

}  // namespace rawdev_cpu
