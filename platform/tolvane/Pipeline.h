// The colour pipeline compiled from a colour-conversion record: the stages
// between the normalised input and the output encoding, run on rows of
// float R, G, B samples.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common.h"
#include "Kernels.h"

namespace tolvane_dev::detail {

// Samples a stage works on at a time; rows are cut into chunks of this size.
constexpr uint32_t kChunk = 256;

class ColourPipeline {
 public:
  ColourPipeline();
  ~ColourPipeline();
  ColourPipeline(ColourPipeline&&) noexcept;
  ColourPipeline& operator=(ColourPipeline&&) noexcept;

  // Copies what the record's switches turn on. Fails (code and text) on a
  // switched-on slot without data or with an empty range.
  int32_t compile(const RawDevControlColorConv& c, std::string* why);

  // Runs every stage over n samples (any n; chunks internally) with the
  // given build of the inner loops.
  void run(const Kernels& k, float* r, float* g, float* b, uint32_t n) const;
  // The same from the rows `in` into the rows `out`, which lie apart from
  // them (or are them): what run() gives on a copy of `in` made in `out`.
  void runFrom(const Kernels& k, const float* const in[3], float* const out[3], uint32_t n) const;

  bool empty() const;

  struct Stage;

 private:
  std::vector<std::unique_ptr<Stage>> stages_;
};

}  // namespace tolvane_dev::detail
