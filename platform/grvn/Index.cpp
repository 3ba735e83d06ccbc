/*
 * Turns the raw value of an index table segment into a structured record and answers where an edit
 * unit sits in the essence stream. Parsing splits the value into tagged local items, reads the two
 * counts that fix the entry layout, then decodes the items in order; a wrong size raises an
 * assertion failure. Lookup takes a list of such records, walks them by start position and uses
 * the coverage test to pick one. Constant-size segments give an offset by multiplication, the
 * others through their entry table.
 */
#include "grvn/Index.h"

#include "grvn/KLV.h"
#include "grvn/ValueTypes.h"

#include <algorithm>
#include <cstring>
#include <limits>

// Tests whether editUnit lies in the half-open range from the start position to start plus
// duration: start 10 and duration 5 cover 10 to 14. A segment without a constant size and with a
// duration of zero or less covers nothing.
bool MXFIndexTableSegment::covers(std::int64_t editUnit) const {
  if (editUnit < indexStartPosition) return false;
  // A constant-size segment of duration 0 covers the rest of the stream.
  if (editUnitByteCount != 0 && indexDuration == 0) return true;
  if (indexDuration <= 0) return false;
  // editUnit - start < duration, without overflow
  return static_cast<std::uint64_t>(editUnit) - static_cast<std::uint64_t>(indexStartPosition) <
         static_cast<std::uint64_t>(indexDuration);
}

namespace grvn {

namespace {

std::uint8_t readU8(const MXFLocalItem& item) {
  if (item.value.size() != 1) throw util::assertion_failure("valid index item size");
  return item.value[0];
}

std::uint32_t readU32(const MXFLocalItem& item) {
  if (item.value.size() != 4) throw util::assertion_failure("valid index item size");
  ByteReader r(item.value.data(), 4);
  return r.u32();
}

std::uint64_t readU64(const MXFLocalItem& item) {
  if (item.value.size() != 8) throw util::assertion_failure("valid index item size");
  ByteReader r(item.value.data(), 8);
  return r.u64();
}

// Appends the delta entries of one array item to seg. The value starts with an entry count and an
// entry size, both 32-bit, followed by the entries.
void readDeltaEntries(const MXFLocalItem& item, MXFIndexTableSegment& seg) {
  ByteReader r(item.value.data(), item.value.size());
  if (r.remaining() < 8) throw util::assertion_failure("valid delta entry array");
  const std::uint32_t count = r.u32();
  const std::uint32_t size = r.u32();
  // An entry needs 1 + 1 + 4 = 6 bytes. The product is formed in 64 bits so that large counts
  // can't wrap past the check, and checking before reserve keeps the allocation in proportion to
  // the data present. With a count of zero the entry size is ignored.
  if (count != 0 && (size < 6 || static_cast<std::uint64_t>(count) * size > r.remaining()))
    throw util::assertion_failure("valid delta entry array");
  seg.deltaEntries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Each entry gets its own reader over exactly size bytes, so entries longer than the known
    // fields are stepped over correctly.
    ByteReader e(r.take(size), size);
    MXFDeltaEntry d;
    d.posTableIndex = e.i8();
    d.slice = e.u8();
    d.elementDelta = e.u32();
    seg.deltaEntries.push_back(d);
  }
}

// Appends the index entries of one array item to seg. Their layout depends on sliceCount and
// posTableCount, so both must be set in seg before this runs.
void readIndexEntries(const MXFLocalItem& item, MXFIndexTableSegment& seg) {
  ByteReader r(item.value.data(), item.value.size());
  if (r.remaining() < 8) throw util::assertion_failure("valid index entry array");
  const std::uint32_t count = r.u32();
  const std::uint32_t size = r.u32();
  if (count == 0) return;
  // Fixed part of 1 + 1 + 1 + 8 = 11 bytes, then 4 per slice offset and 8 per rational. Two slices
  // and one pos table entry need 11 + 8 + 8 = 27.
  const std::uint64_t needed = 11u + 4u * seg.sliceCount + 8u * seg.posTableCount;
  if (size < needed || static_cast<std::uint64_t>(count) * size > r.remaining())
    throw util::assertion_failure("valid index entry array");
  seg.indexEntries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    ByteReader e(r.take(size), size);
    MXFIndexEntry entry;
    entry.temporalOffset = e.i8();
    entry.keyFrameOffset = e.i8();
    entry.flags = e.u8();
    entry.streamOffset = e.u64();
    for (unsigned s = 0; s < seg.sliceCount; ++s) entry.sliceOffsets.push_back(e.u32());
    for (unsigned p = 0; p < seg.posTableCount; ++p) entry.posTable.push_back(e.rational());
    seg.indexEntries.push_back(std::move(entry));
  }
}

}  // namespace

// Builds a segment from the value bytes of its KLV packet. Fields whose item is absent keep the
// defaults of MXFIndexTableSegment.
MXFIndexTableSegment parseIndexTableSegment(const std::uint8_t* value, std::size_t length) {
  const MXFLocalSet set = parseLocalSet(kIndexTableSegmentKey, value, length, nullptr);
  MXFIndexTableSegment seg;
  // Slice and pos table counts shape the entries: read them first.
  if (const auto* it = set.find(indextags::kSliceCount)) seg.sliceCount = readU8(*it);
  if (const auto* it = set.find(indextags::kPosTableCount)) seg.posTableCount = readU8(*it);
  for (const auto& item : set.items) {
    using namespace indextags;
    switch (item.tag) {
      case kInstanceUID:
        if (item.value.size() != 16) throw util::assertion_failure("valid index item size");
        std::memcpy(seg.instanceUID.data(), item.value.data(), 16);
        break;
      case kIndexEditRate: {
        if (item.value.size() != 8) throw util::assertion_failure("valid index item size");
        ByteReader r(item.value.data(), 8);
        seg.indexEditRate = r.rational();
        break;
      }
      case kIndexStartPosition:
        seg.indexStartPosition = static_cast<std::int64_t>(readU64(item));
        break;
      case kIndexDuration:
        seg.indexDuration = static_cast<std::int64_t>(readU64(item));
        break;
      case kEditUnitByteCount:
        seg.editUnitByteCount = readU32(item);
        break;
      case kIndexSID:
        seg.indexSID = readU32(item);
        break;
      case kBodySID:
        seg.bodySID = readU32(item);
        break;
      // Already read before the loop; listed here so that they don't end up in otherItems.
      case kSliceCount:
      case kPosTableCount:
        break;
      case kDeltaEntryArray:
        readDeltaEntries(item, seg);
        break;
      case kIndexEntryArray:
        readIndexEntries(item, seg);
        break;
      case kExtStartOffset:
        seg.extStartOffset = readU64(item);
        break;
      case kVBEByteCount:
        seg.vbeByteCount = readU64(item);
        break;
      case kSingleIndexLocation:
        seg.singleIndexLocation = readU8(item) != 0;
        break;
      case kSingleEssenceLocation:
        seg.singleEssenceLocation = readU8(item) != 0;
        break;
      case kForwardIndexDirection:
        seg.forwardIndexDirection = readU8(item) != 0;
        break;
      default:
        // Items with other tags are kept unparsed, in their original order.
        seg.otherItems.push_back(item);
        break;
    }
  }
  return seg;
}

// Finds the stream position of editUnit, or nullopt if it is negative, not covered, has no entry,
// or its offset would exceed 64 bits. Example: segment A starts at 0 with 10 units of 100 bytes, B
// starts at 10 with 50 bytes per unit and duration 0. Unit 12 skips A, which adds 1000 to cbeBase,
// and in B gives 1000 + 2 * 50 = 1100.
std::optional<MXFIndexLookup> lookupEditUnit(const std::vector<MXFIndexTableSegment>& segments,
                                             std::int64_t editUnit) {
  if (editUnit < 0) return std::nullopt;
  // CBE offsets accumulate over the segments that start earlier.
  std::vector<const MXFIndexTableSegment*> ordered;
  ordered.reserve(segments.size());
  for (const auto& s : segments) ordered.push_back(&s);
  // The order matters because cbeBase must hold the earlier segments before a later one is tested.
  // The stable sort keeps input order for equal starts, so the first covering one wins. Pointers
  // are sorted to leave the caller's vector untouched.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto* a, const auto* b) { return a->indexStartPosition < b->indexStartPosition; });
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t cbeBase = 0;
  for (const auto* s : ordered) {
    if (s->covers(editUnit)) {
      // editUnit >= start here; the unsigned difference cannot overflow.
      const std::uint64_t rel = static_cast<std::uint64_t>(editUnit) - static_cast<std::uint64_t>(s->indexStartPosition);
      MXFIndexLookup out;
      if (s->editUnitByteCount != 0) {
        // Dividing the remaining room avoids the overflow that computing the product first could
        // cause.
        if (rel > (kMax - cbeBase) / s->editUnitByteCount) return std::nullopt;
        out.streamOffset = cbeBase + rel * s->editUnitByteCount;
        out.editUnitByteCount = s->editUnitByteCount;
        out.flags = MXFIndexEntry::kRandomAccess;
        return out;
      }
      // The declared duration may be larger than the number of entries. The search ends here
      // without trying later segments.
      if (rel >= s->indexEntries.size()) return std::nullopt;
      const MXFIndexEntry& e = s->indexEntries[rel];
      // Entry offsets are used as stored; cbeBase isn't added to them.
      out.streamOffset = e.streamOffset;
      out.temporalOffset = e.temporalOffset;
      out.keyFrameOffset = e.keyFrameOffset;
      out.flags = e.flags;
      return out;
    }
    if (s->editUnitByteCount != 0 && s->indexDuration > 0) {
      // Holds the duration in edit units; the multiplication below makes it a byte count.
      const std::uint64_t bytes = static_cast<std::uint64_t>(s->indexDuration);
      if (bytes > (kMax - cbeBase) / s->editUnitByteCount) return std::nullopt;
      cbeBase += bytes * s->editUnitByteCount;
    }
  }
  return std::nullopt;
}

}  // namespace grvn
