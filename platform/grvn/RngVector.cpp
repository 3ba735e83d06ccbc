/*
 * Draws one byte per call, taking the engines in turn and starting over after the last; with no
 * engines it throws.
 */
#include "grvn/RngVector.h"

#include <stdexcept>

namespace util {

std::uint8_t rng_vector::draw() {
  const std::size_t n = engines_.size();
  if (n == 0) throw std::out_of_range("invalid vector subscript");
  const std::size_t i = cursor_ < n ? cursor_ : 0;
  cursor_ = i + 1 < n ? i + 1 : 0;
  const std::uint64_t state = engines_[i]();  // state x 16807 mod (2^31 - 1)
  // The cast keeps bits 10 to 17 of state - 1.
  return static_cast<std::uint8_t>((state - 1) / 1024);
}

}  // namespace util
