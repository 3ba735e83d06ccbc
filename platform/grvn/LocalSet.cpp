/*
 * Splits the value of a local set into tagged items and looks them up by tag or by label.
 */
#include "grvn/LocalSet.h"

#include "grvn/KLV.h"
#include "grvn/ValueTypes.h"

// Returns the first match when a tag occurs twice. The pointer refers into items, so changing that
// vector can invalidate it.
const MXFLocalItem* MXFLocalSet::find(std::uint16_t tag) const {
  for (const auto& item : items)
    if (item.tag == tag) return &item;
  return nullptr;
}

const MXFLocalItem* MXFLocalSet::findLabel(const KLVKey& label) const {
  for (const auto& item : items)
    if (item.label && grvn::sameLabel(*item.label, label)) return &item;
  return nullptr;
}

namespace grvn {

MXFLocalSet parseLocalSet(const KLVKey& key, const std::uint8_t* value, std::size_t length,
                          const MXFPrimerPack* primer) {
  MXFLocalSet set;
  set.key = key;
  ByteReader r(value, length);
  while (r.remaining() > 0) {
    // An item starts with a 2-byte tag and a 2-byte length, so one to three leftover bytes are an
    // error, not padding.
    if (r.remaining() < 4) throw util::assertion_failure("complete local item");
    MXFLocalItem item;
    item.tag = r.u16();
    const std::uint16_t itemLength = r.u16();
    if (itemLength > r.remaining()) throw util::assertion_failure("valid local item length");
    item.value = r.bytes(itemLength);
    if (primer) item.label = primer->labelOf(item.tag);
    set.items.push_back(std::move(item));
  }
  return set;
}

}  // namespace grvn
