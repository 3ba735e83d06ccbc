/*
 * Decodes a random index pack into its list of partitions.
 */
#include "grvn/RIP.h"

#include "grvn/KLV.h"
#include "grvn/ValueTypes.h"

namespace grvn {

std::vector<MXFRIPEntry> parseRandomIndexPack(const std::uint8_t* value, std::size_t length) {
  // Entries take 12 bytes and the closing four are not an entry: 28 bytes hold two.
  if (length < 4 || (length - 4) % 12 != 0) throw util::assertion_failure("valid random index pack");
  ByteReader r(value, length - 4);
  std::vector<MXFRIPEntry> entries;
  entries.reserve((length - 4) / 12);
  while (r.remaining() > 0) {
    MXFRIPEntry e;
    e.bodySID = r.u32();
    e.byteOffset = r.u64();
    entries.push_back(e);
  }
  return entries;
}

}  // namespace grvn
