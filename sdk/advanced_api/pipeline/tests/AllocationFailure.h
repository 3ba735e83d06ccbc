// Makes every allocation of the calling thread fail while an object lives
// (the program replaces the global allocation functions for it).
#pragma once

namespace pipelinetest {

class FailAllocations {
 public:
  FailAllocations();
  ~FailAllocations();
  FailAllocations(const FailAllocations&) = delete;
  FailAllocations& operator=(const FailAllocations&) = delete;
};

}  // namespace pipelinetest
