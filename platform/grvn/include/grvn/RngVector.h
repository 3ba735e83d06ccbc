// A list of minimal standard linear congruential engines (multiplier 16807,
// increment 0, modulus 2^31 - 1) that draw bytes in turn. Seeded from the
// same values it always draws the same bytes, which is what the repeatable
// UID generators of the writers build on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace util {

class rng_vector {
 public:
  using engine_type = std::minstd_rand0;

  // One engine of state 1.
  rng_vector() : engines_(1) {}
  // One engine per seed, in order: state = seed mod (2^31 - 1), 1 when that
  // is 0. The next engine to draw is the first.
  explicit rng_vector(const std::vector<std::uint32_t>& seeds) { reseed(seeds); }

  void reseed(const std::vector<std::uint32_t>& seeds) {
    engines_.clear();
    engines_.reserve(seeds.size());
    for (std::uint32_t s : seeds) engines_.emplace_back(s);
    cursor_ = 0;
  }

  // One byte: the next engine steps (the engines are used in turn) and the
  // byte is the low 8 bits of (state - 1) / 1024. No engine throws
  // std::out_of_range "invalid vector subscript".
  std::uint8_t draw();

  std::size_t size() const { return engines_.size(); }
  const engine_type& engine(std::size_t i) const { return engines_.at(i); }
  std::size_t cursor() const { return cursor_; }

 private:
  std::vector<engine_type> engines_;
  std::size_t cursor_ = 0;
};

}  // namespace util
