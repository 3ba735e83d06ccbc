/*
 * Maps the two-byte tags of local sets to full labels and back, and parses the primer pack that
 * holds the pairs.
 */
#include "grvn/Primer.h"

#include "grvn/KLV.h"
#include "grvn/ValueTypes.h"

std::optional<KLVKey> MXFPrimerPack::labelOf(std::uint16_t tag) const {
  auto it = entries_.find(tag);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

// The entries are ordered by tag, so this search is linear and returns the first match.
std::optional<std::uint16_t> MXFPrimerPack::tagOf(const KLVKey& label) const {
  for (const auto& [tag, ul] : entries_)
    if (grvn::sameLabel(ul, label)) return tag;
  return std::nullopt;
}

namespace grvn {

MXFPrimerPack parsePrimerPack(const std::uint8_t* value, std::size_t length) {
  ByteReader r(value, length);
  if (r.remaining() < 8) throw util::assertion_failure("valid primer pack");
  const std::uint32_t count = r.u32();
  const std::uint32_t itemSize = r.u32();
  // An item is a 2-byte tag and a 16-byte label, so no other size is accepted.
  if (itemSize != 18 || static_cast<std::uint64_t>(count) * 18 > r.remaining())
    throw util::assertion_failure("valid primer pack");
  MXFPrimerPack primer;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint16_t tag = r.u16();
    primer.add(tag, r.key());
  }
  return primer;
}

}  // namespace grvn
