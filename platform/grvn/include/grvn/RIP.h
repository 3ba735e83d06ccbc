// Random index pack (SMPTE ST 377-1 clause 12): the last KLV of a file, one
// entry per partition, followed by the pack's overall length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct MXFRIPEntry {
  std::uint32_t bodySID = 0;
  std::uint64_t byteOffset = 0;  // from the first byte of the header partition pack

  friend bool operator==(const MXFRIPEntry&, const MXFRIPEntry&) = default;
};

namespace grvn {

// Parses the value of a random index pack: 12-byte entries and the 4-byte
// overall length. Throws util::assertion_failure "valid random index pack"
// when the value is not a whole number of entries plus the length.
std::vector<MXFRIPEntry> parseRandomIndexPack(const std::uint8_t* value, std::size_t length);

}  // namespace grvn
