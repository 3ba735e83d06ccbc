// Looking edit units up in index table segments.
#include "grvn/Index.h"

#include <gtest/gtest.h>

#include <limits>

using namespace grvn;

namespace {

// Every unit has the same byte count and there are no entries, so lookup has to calculate the
// offset.
MXFIndexTableSegment cbe(std::int64_t start, std::int64_t duration, std::uint32_t bytes) {
  MXFIndexTableSegment s;
  s.indexStartPosition = start;
  s.indexDuration = duration;
  s.editUnitByteCount = bytes;
  return s;
}

// The duration equals the number of entries. Positions repeat in threes: the first is marked 0xC0,
// and the next two point back to it with key frame offsets -1 and -2.
MXFIndexTableSegment vbe(std::int64_t start, std::vector<std::uint64_t> offsets) {
  MXFIndexTableSegment s;
  s.indexStartPosition = start;
  s.indexDuration = static_cast<std::int64_t>(offsets.size());
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    MXFIndexEntry e;
    e.streamOffset = offsets[i];
    e.temporalOffset = static_cast<std::int8_t>(i % 3 == 1 ? 1 : 0);
    e.keyFrameOffset = static_cast<std::int8_t>(-static_cast<int>(i % 3));
    e.flags = i % 3 == 0 ? 0xC0 : 0x22;
    s.indexEntries.push_back(e);
  }
  return s;
}

TEST(IndexLookup, ConstantSizeSegmentsCountOnFromTheEarlierOnes) {
  // Given out of order: the lookup orders by start position.
  const std::vector<MXFIndexTableSegment> segs = {cbe(10, 5, 300), cbe(0, 10, 100)};
  struct Case {
    std::int64_t unit;
    std::optional<std::uint64_t> offset;
  };
  // Unit 14 lies 4 units into the second segment: 10 x 100 bytes for the first, then 4 x 300,
  // makes 2200. Units 15 and -1 fall outside both segments.
  const Case cases[] = {{0, 0}, {9, 900}, {10, 1000}, {14, 2200}, {15, std::nullopt}, {-1, std::nullopt}};
  for (const auto& c : cases) {
    const auto r = lookupEditUnit(segs, c.unit);
    ASSERT_EQ(r.has_value(), c.offset.has_value()) << c.unit;
    if (r) {
      EXPECT_EQ(r->streamOffset, *c.offset) << c.unit;
      // Constant size segments have no entries to take flags from, yet their units are reported as
      // random access points.
      EXPECT_EQ(r->flags & MXFIndexEntry::kRandomAccess, MXFIndexEntry::kRandomAccess);
    }
  }
}

TEST(IndexLookup, ConstantSizeSegmentOfDurationZeroCoversTheRest) {
  const std::vector<MXFIndexTableSegment> segs = {cbe(0, 0, 5760)};
  ASSERT_TRUE(lookupEditUnit(segs, 1000000));
  // 1000000 x 5760 is more than 32 bits can hold, so this also checks that the product is formed
  // in 64 bits.
  EXPECT_EQ(lookupEditUnit(segs, 1000000)->streamOffset, 5760000000ull);
  EXPECT_EQ(lookupEditUnit(segs, 1000000)->editUnitByteCount, 5760u);
}

TEST(IndexLookup, VariableSizeEntriesCarryTheirOffsetsAndFlags) {
  const std::vector<MXFIndexTableSegment> segs = {vbe(0, {0, 5000, 7000}), vbe(3, {9000, 15000})};
  const auto r = lookupEditUnit(segs, 1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->streamOffset, 5000u);
  EXPECT_EQ(r->temporalOffset, 1);
  EXPECT_EQ(r->keyFrameOffset, -1);
  EXPECT_EQ(r->flags, 0x22);
  // Unit 4 is entry 1 of the segment starting at 3. Its offset is taken as stored, with nothing
  // added for the first segment.
  EXPECT_EQ(lookupEditUnit(segs, 4)->streamOffset, 15000u);
  EXPECT_FALSE(lookupEditUnit(segs, 5));

  // A segment that announces more units than it has entries.
  auto short_ = vbe(0, {0, 10});
  // Unit 3 is inside the announced duration but beyond the two entries, so lookup must check both
  // limits before it indexes.
  short_.indexDuration = 5;
  EXPECT_FALSE(lookupEditUnit({short_}, 3));
}

TEST(IndexLookup, OffsetsThatWouldOverflowAreNotFound) {
  // Nearly 2^63 units of nearly 2^32 bytes do not fit 64 bits. Lookup must report nothing rather
  // than a wrapped offset.
  const std::vector<MXFIndexTableSegment> segs = {cbe(0, 0, std::numeric_limits<std::uint32_t>::max())};
  EXPECT_FALSE(lookupEditUnit(segs, std::numeric_limits<std::int64_t>::max()));
  // Here the sum of the earlier segment overflows, although the unit asked for lies in a segment
  // with 1-byte units.
  const std::vector<MXFIndexTableSegment> two = {cbe(0, std::numeric_limits<std::int64_t>::max(), 0xFFFFFFFF),
                                                 cbe(std::numeric_limits<std::int64_t>::max(), 1, 1)};
  EXPECT_FALSE(lookupEditUnit(two, std::numeric_limits<std::int64_t>::max()));
  // A segment starting at the lowest position a file can name.
  const std::vector<MXFIndexTableSegment> low = {cbe(std::numeric_limits<std::int64_t>::min(), 0, 1)};
  ASSERT_TRUE(lookupEditUnit(low, 5));
  // The distance from -2^63 to 5 is too large for a signed 64-bit number, so it has to be taken
  // unsigned.
  EXPECT_EQ(lookupEditUnit(low, 5)->streamOffset, (1ull << 63) + 5);
}

}  // namespace
