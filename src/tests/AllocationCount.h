// Counts what operator new hands out on every thread while an
// AllocationCount is counting (one at a time).
#pragma once

#include <cstddef>

class AllocationCount {
 public:
  AllocationCount();
  ~AllocationCount() { stop(); }
  AllocationCount(const AllocationCount&) = delete;
  AllocationCount& operator=(const AllocationCount&) = delete;

  void stop();
  std::size_t total() const;
  std::size_t largest() const;
};
