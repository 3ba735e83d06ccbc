// Primer pack (SMPTE ST 377-1 clause 9.2): the map from the 2-byte local tags
// of the header metadata to the 16-byte universal labels they stand for.
#pragma once

#include "grvn/KLVKey.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

class MXFPrimerPack {
 public:
  // Adds or replaces the label of a tag.
  void add(std::uint16_t tag, const KLVKey& label) { entries_[tag] = label; }
  std::optional<KLVKey> labelOf(std::uint16_t tag) const;
  // The tag of a label (byte 7 not compared); nullopt when it has none.
  std::optional<std::uint16_t> tagOf(const KLVKey& label) const;
  const std::map<std::uint16_t, KLVKey>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::map<std::uint16_t, KLVKey> entries_;
};

namespace grvn {

// Parses a primer pack value: a batch (32-bit count, 32-bit item size 18) of
// {tag, label}. Throws util::assertion_failure "valid primer pack" when the
// item size is not 18 or the batch is longer than the value; nothing is
// allocated for a count the value cannot hold.
MXFPrimerPack parsePrimerPack(const std::uint8_t* value, std::size_t length);

}  // namespace grvn
