// Local sets as the header metadata codes them (SMPTE ST 377-1 clause 9.6):
// after the set key and its BER length, items of a 2-byte local tag, a 2-byte
// big-endian length and the value. Every item is kept with its exact bytes,
// so items the kit does not interpret (dark items) survive unchanged.
#pragma once

#include "grvn/KLVKey.h"
#include "grvn/Primer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct MXFLocalItem {
  std::uint16_t tag = 0;
  // The universal label of the tag from the primer pack; nullopt when the
  // primer has no entry for it.
  std::optional<KLVKey> label;
  std::vector<std::uint8_t> value;

  friend bool operator==(const MXFLocalItem&, const MXFLocalItem&) = default;
};

struct MXFLocalSet {
  KLVKey key;
  std::vector<MXFLocalItem> items;

  // The first item with the tag, or null.
  const MXFLocalItem* find(std::uint16_t tag) const;
  // The first item whose primer label matches (byte 7 not compared), or null.
  const MXFLocalItem* findLabel(const KLVKey& label) const;
};

namespace grvn {

// Splits a local set value into its items; labels come from the primer (which
// may be null). Throws util::assertion_failure "valid local item length" when
// an item runs past the value and "complete local item" when fewer than 4
// bytes are left for a tag and length.
MXFLocalSet parseLocalSet(const KLVKey& key, const std::uint8_t* value, std::size_t length,
                          const MXFPrimerPack* primer);

}  // namespace grvn
