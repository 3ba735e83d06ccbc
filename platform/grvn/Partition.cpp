/*
 * Decodes the value of a partition pack: fixed fields in file order, then a batch of essence
 * container labels.
 */
#include "grvn/Partition.h"

#include "grvn/KLV.h"
#include "grvn/ValueTypes.h"

namespace grvn {

MXFPartitionPack parsePartitionPack(const std::uint8_t* value, std::size_t length) {
  if (length < kPartitionPackFixedSize) throw util::assertion_failure("complete partition pack");
  ByteReader r(value, length);
  MXFPartitionPack p;
  p.majorVersion = r.u16();
  p.minorVersion = r.u16();
  p.kagSize = r.u32();
  p.thisPartition = r.u64();
  p.previousPartition = r.u64();
  p.footerPartition = r.u64();
  p.headerByteCount = r.u64();
  p.indexByteCount = r.u64();
  p.indexSID = r.u32();
  p.bodyOffset = r.u64();
  p.bodySID = r.u32();
  p.operationalPattern = r.key();
  if (r.remaining() == 0) return p;  // some writers leave the batch out
  // The batch opens with two 32-bit numbers, the item count and the item size.
  if (r.remaining() < 8) throw util::assertion_failure("valid essence container batch");
  const std::uint32_t count = r.u32();
  const std::uint32_t itemSize = r.u32();
  if (count != 0 && itemSize < 16) throw util::assertion_failure("valid essence container batch");
  // The 64-bit product cannot overflow. The test stands before the reserve so that a damaged count
  // cannot request a huge amount of memory.
  if (count != 0 && static_cast<std::uint64_t>(count) * itemSize > r.remaining())
    throw util::assertion_failure("valid essence container batch");
  p.essenceContainers.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Each item has its own reader, so bytes after the 16-byte label are skipped when items are
    // larger.
    ByteReader item(r.take(itemSize), itemSize);
    p.essenceContainers.push_back(item.key());
  }
  return p;
}

}  // namespace grvn
