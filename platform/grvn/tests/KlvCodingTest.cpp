// BER lengths, KLV headers and the structure packs: what the readers parse
// and what the writer primitives produce.
#include "grvn/BER.h"
#include "grvn/Index.h"
#include "grvn/KLV.h"
#include "grvn/KLVWriter.h"
#include "grvn/LocalSet.h"
#include "grvn/Partition.h"
#include "grvn/Primer.h"
#include "grvn/RIP.h"
#include "grvn/ValueTypes.h"

#include <gtest/gtest.h>

#include <limits>

using namespace grvn;

namespace {

// Checks the byte-level coders by running writers and readers against each other. The pack tests
// follow one path: an encoder returns a complete packet, parseKLVHeader reads the key and length
// at its front, and the matching parser gets only the value, starting at h.headerSize and running
// for h.length bytes. Literal byte sequences and sizes pin the layout as well, so a writer and
// reader that shared the same mistake would still fail. Malformed input is expected to end in
// util::assertion_failure. Every test builds its own buffers, so their order does not matter.
struct BerCase {
  std::vector<std::uint8_t> bytes;
  std::uint64_t value;
  // Bytes the encoded length itself takes, counting the first one, so a caller can step from the
  // length to the value.
  std::size_t size;
};

// Below 0x80 the first byte is the length itself. Above it, the low seven bits count the
// big-endian bytes that follow: 83 01 00 00 has three of them, giving 0x010000 = 65536 and a size
// of 1 + 3 = 4.
TEST(KlvBer, DecodesShortAndLongForms) {
  const BerCase cases[] = {
      {{0x00}, 0, 1},
      {{0x7F}, 127, 1},
      {{0x81, 0x80}, 128, 2},
      {{0x83, 0x01, 0x00, 0x00}, 65536, 4},
      {{0x84, 0x00, 0x00, 0x00, 0x05}, 5, 5},  // non-minimal forms are valid
      {{0x87, 0x00, 0x00, 0x00, 0x01, 0x20, 0x00, 0x00}, 0x120'0000ull, 8},
      {{0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, std::numeric_limits<std::uint64_t>::max(), 9},
  };
  for (const auto& c : cases) {
    const BERLength b = decodeBER(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(b.value, c.value);
    EXPECT_EQ(b.size, c.size);
  }
}

// A count above eight is refused for the count alone: the 0x89 row carries only the value 1, yet
// it announces nine bytes where a 64-bit length has room for eight. The last row announces eight
// and holds seven.
TEST(KlvBer, RejectsIndefiniteOverlongAndTruncatedForms) {
  const std::vector<std::vector<std::uint8_t>> bad = {
      {},                                                          // nothing
      {0x80},                                                      // indefinite
      {0x89, 0, 0, 0, 0, 0, 0, 0, 0, 1},                          // 10 bytes
      {0xFF},                                                      // 0x7F following bytes
      {0x83, 0x01, 0x02},                                          // cut inside
      {0x88, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},            // cut inside
  };
  for (const auto& b : bad) EXPECT_THROW(decodeBER(b.data(), b.size()), util::assertion_failure);
}

TEST(KlvBer, WriterSizesRoundTripAndRefuseWhatDoesNotFit) {
  // The values sit on both sides of the points where the encoded size changes: 0x7F and 0x80 for
  // one byte, 0xFFFFFF and 0x1000000 for four, and 2^56 - 1 as the largest that seven length bytes
  // can hold.
  for (std::uint64_t v : {0ull, 1ull, 0x7Full, 0x80ull, 0xFFFFFFull, 0x1000000ull, 18ull << 20, (1ull << 56) - 1}) {
    std::vector<std::uint8_t> out;
    appendBER(out, v, berWriterSize(v));
    // berWriterSize picks between two sizes only, four bytes or eight. 18 << 20 is 0x1200000,
    // above 0xFFFFFF, so it takes eight.
    EXPECT_EQ(out.size(), v <= 0xFFFFFF ? 4u : 8u);
    const BERLength b = decodeBER(out.data(), out.size());
    EXPECT_EQ(b.value, v);
    std::vector<std::uint8_t> minimal;
    appendBER(minimal, v, berMinimalSize(v));
    EXPECT_EQ(decodeBER(minimal.data(), minimal.size()).value, v);
  }
  std::vector<std::uint8_t> out;
  // In a single byte 0x80 would read back as the indefinite form, so the short form ends at 0x7F.
  EXPECT_THROW(appendBER(out, 0x80, 1), util::assertion_failure);
  // A four-byte length spends its first byte on the count, which leaves three for a value that
  // needs four.
  EXPECT_THROW(appendBER(out, 0x1000000, 4), util::assertion_failure);
  EXPECT_THROW(appendBER(out, 1, 10), util::assertion_failure);
}

TEST(KlvHeader, EighteenMebibyteElementGetsAnEightByteLength) {
  std::vector<std::uint8_t> out;
  appendKLVHeader(out, makeGCEssenceElementKey(0x15, 1, 5, 1), 18u << 20);
  // 16 key bytes and 8 length bytes. The byte at index 16 is the first of the length, and 0x87
  // announces seven more.
  ASSERT_EQ(out.size(), 24u);
  EXPECT_EQ(out[16], 0x87);
  // The last argument is the packet's position, here 100, and the offsets the header reports are
  // absolute: the value starts at 100 + 24 = 124.
  const KLVPacketHeader h = parseKLVHeader(out.data(), out.size(), 100);
  EXPECT_EQ(h.length, 18u << 20);
  EXPECT_EQ(h.headerSize, 24u);
  EXPECT_EQ(h.valueOffset(), 124u);
  EXPECT_EQ(h.end(), 124u + (18u << 20));
}

// Position 1000 plus a 25-byte header plus 2^64 - 4 would wrap round to 1021, an end that looks
// plausible and lies near the start. end() has to stop at the largest 64-bit value instead.
TEST(KlvHeader, HugeLengthDoesNotWrapTheEnd) {
  std::vector<std::uint8_t> out(kFillKey.bytes.begin(), kFillKey.bytes.end());
  appendBER(out, std::numeric_limits<std::uint64_t>::max() - 3, 9);
  const KLVPacketHeader h = parseKLVHeader(out.data(), out.size(), 1000);
  EXPECT_EQ(h.end(), std::numeric_limits<std::uint64_t>::max());
}

// The fields get values that differ from one another, several with a different digit in each byte,
// so a swapped field or a reversed byte order shows up in the comparison.
TEST(KlvPartitionPack, FieldsSitAtTheirOffsetsAndRoundTrip) {
  MXFPartitionPack p;
  p.kagSize = 512;
  p.thisPartition = 0x1111;
  p.previousPartition = 0x2222;
  p.footerPartition = 0x0102030405060708ull;
  p.headerByteCount = 0x3333;
  p.indexByteCount = 0x1122334455667788ull;
  p.indexSID = 0xA1B2C3D4;
  p.bodyOffset = 0x4444;
  p.bodySID = 7;
  p.operationalPattern = makeKey(6, 0xE, 0x2B, 0x34, 4, 1, 1, 1, 0xD, 1, 2, 1, 1, 1, 9, 0);
  p.essenceContainers = {makeGCEssenceElementKey(1, 2, 3, 4), makeGCEssenceElementKey(5, 6, 7, 8)};
  const KLVKey key = partitionPackKey(PartitionKind::Body, PartitionStatus::ClosedComplete);
  const auto bytes = encodePartitionPack(key, p);
  // Key, length, the fixed fields, the count and item size of the label batch, then two labels of
  // 16 bytes: 140 in total.
  ASSERT_EQ(bytes.size(), 16u + 4u + 80u + 8u + 32u);
  EXPECT_EQ(bytes[16], 0x83);
  const std::uint8_t footer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The kPartition offsets count from the first byte of the key, not from the value, as they are
  // applied to the whole packet here.
  EXPECT_TRUE(std::equal(footer, footer + 8, bytes.begin() + kPartitionFooterPartitionOffset));
  // The index byte count and the index SID lie next to each other, so one comparison of 8 + 4
  // bytes covers both.
  const std::uint8_t ibcSid[12] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xA1, 0xB2, 0xC3, 0xD4};
  EXPECT_TRUE(std::equal(ibcSid, ibcSid + 12, bytes.begin() + kPartitionIndexByteCountOffset));

  const KLVPacketHeader h = parseKLVHeader(bytes.data(), bytes.size());
  EXPECT_TRUE(isPartitionPackKey(h.key));
  EXPECT_EQ(partitionKindOf(h.key), PartitionKind::Body);
  EXPECT_EQ(parsePartitionPack(bytes.data() + h.headerSize, h.length), p);
}

TEST(KlvPartitionPack, RejectsShortPacksAndOversizedBatches) {
  MXFPartitionPack p;
  p.essenceContainers = {KLVKey{}};
  auto bytes = encodePartitionPack(partitionPackKey(PartitionKind::Header, PartitionStatus::OpenIncomplete), p);
  // Drops the 16-byte key and 4-byte length. What remains is 80 fixed bytes, 8 for the batch
  // header and one 16-byte label, so 79 is one byte short of the fixed part.
  std::vector<std::uint8_t> value(bytes.begin() + 20, bytes.end());
  EXPECT_THROW(parsePartitionPack(value.data(), 79), util::assertion_failure);
  // Overwrites the top byte of the big-endian count. The parser has to hold the count against the
  // bytes present before it relies on it.
  value[80] = 0x7F;  // count 0x7F000001 labels in 16 bytes
  EXPECT_THROW(parsePartitionPack(value.data(), value.size()), util::assertion_failure);
}

TEST(KlvKeys, PartitionKeysNeedKindAndStatusInRange) {
  EXPECT_TRUE(isPartitionPackKey(partitionPackKey(PartitionKind::Footer, PartitionStatus::ClosedComplete)));
  KLVKey k = partitionPackKey(PartitionKind::Header, PartitionStatus::OpenIncomplete);
  k[7] = 0x02;  // version byte is free
  EXPECT_TRUE(isPartitionPackKey(k));
  k[13] = 0x05;
  EXPECT_FALSE(isPartitionPackKey(k));
  // Starts again from a valid key, so that the status in byte 14 is the only thing wrong with it.
  k = partitionPackKey(PartitionKind::Header, PartitionStatus::OpenIncomplete);
  k[14] = 0x00;
  EXPECT_FALSE(isPartitionPackKey(k));
  EXPECT_FALSE(isPartitionPackKey(kPrimerPackKey));
}

TEST(KlvPrimer, RoundTripsAndRefusesHugeCounts) {
  MXFPrimerPack primer;
  primer.add(0x3C0A, makeKey(6, 0xE, 0x2B, 0x34, 1, 1, 1, 1, 1, 1, 0x15, 2, 0, 0, 0, 0));
  primer.add(0x8001, makeKey(6, 0xE, 0x2B, 0x34, 1, 1, 1, 0xE, 4, 1, 6, 6, 1, 0xA, 0, 0));
  const auto bytes = encodePrimerPack(primer);
  const KLVPacketHeader h = parseKLVHeader(bytes.data(), bytes.size());
  ASSERT_TRUE(isPrimerPackKey(h.key));
  const MXFPrimerPack back = parsePrimerPack(bytes.data() + h.headerSize, h.length);
  EXPECT_EQ(back.entries(), primer.entries());
  // Lookup by label ignores byte 7, the version: the changed copy still leads to the tag it was
  // registered under.
  KLVKey other = *primer.labelOf(0x8001);
  other[7] = 0x05;
  EXPECT_EQ(back.tagOf(other), 0x8001);

  std::vector<std::uint8_t> value(bytes.begin() + h.headerSize, bytes.end());
  value[0] = value[1] = value[2] = value[3] = 0xFF;  // 4 billion items
  EXPECT_THROW(parsePrimerPack(value.data(), value.size()), util::assertion_failure);
  // A fresh copy undoes the count change. An item is a 2-byte tag and a 16-byte label, so 18 is
  // the one size that fits.
  value = std::vector<std::uint8_t>(bytes.begin() + h.headerSize, bytes.end());
  value[7] = 17;  // item size
  EXPECT_THROW(parsePrimerPack(value.data(), value.size()), util::assertion_failure);
}

TEST(KlvLocalSet, ItemsKeepTheirBytesAndLabels) {
  MXFPrimerPack primer;
  const KLVKey dark = makeKey(6, 0xE, 0x2B, 0x34, 1, 1, 1, 0xC, 0xE, 0x47, 0x52, 0x56, 0x4E, 9, 9, 0);
  primer.add(0xFF01, dark);
  LocalSetWriter w;
  // Only 0xFF01 is in the primer. An item with an unknown tag, such as 0x1234, is kept without a
  // label, and an empty value is still an item.
  w.addU32(0x3006, 2).add(0xFF01, std::vector<std::uint8_t>{1, 2, 3}).add(0x1234, std::vector<std::uint8_t>{});
  const auto bytes = w.encode(makeKey(6, 0xE, 0x2B, 0x34, 2, 0x53, 1, 1, 0xD, 1, 1, 1, 1, 1, 0x28, 0));
  const KLVPacketHeader h = parseKLVHeader(bytes.data(), bytes.size());
  const MXFLocalSet set = parseLocalSet(h.key, bytes.data() + h.headerSize, h.length, &primer);
  ASSERT_EQ(set.items.size(), 3u);
  EXPECT_EQ(set.find(0x3006)->value, (std::vector<std::uint8_t>{0, 0, 0, 2}));
  EXPECT_EQ(set.findLabel(dark)->value, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(set.find(0x1234)->label.has_value());
  EXPECT_TRUE(set.find(0x1234)->value.empty());
}

TEST(KlvLocalSet, MalformedItemsFail) {
  const std::vector<std::vector<std::uint8_t>> bad = {
      {0x30, 0x06, 0x00, 0x05, 1, 2, 3, 4},  // length past the value
      {0x30, 0x06, 0x00},                    // cut inside tag/length
      {0x30, 0x06, 0xFF, 0xFF},              // 65535 bytes announced, none present
  };
  for (const auto& v : bad) EXPECT_THROW(parseLocalSet(KLVKey{}, v.data(), v.size(), nullptr), util::assertion_failure);
  // The item length field has two bytes, so 65535 is the longest value an item can carry.
  std::vector<std::uint8_t> tooLong(70000);
  LocalSetWriter w;
  EXPECT_THROW(w.add(1, tooLong), util::assertion_failure);
}

TEST(KlvRIP, RoundTripsWithItsOverallLength) {
  const std::vector<MXFRIPEntry> entries = {{0, 0}, {1, 4096}, {0, 0x123456789ull}};
  const auto bytes = encodeRandomIndexPack(entries);
  // The pack ends with its own total size, key and length included, in four big-endian bytes. The
  // casts keep the shift by 24 out of signed int.
  const std::uint32_t overall = static_cast<std::uint32_t>(bytes[bytes.size() - 4]) << 24 |
                                static_cast<std::uint32_t>(bytes[bytes.size() - 3]) << 16 |
                                static_cast<std::uint32_t>(bytes[bytes.size() - 2]) << 8 | bytes.back();
  EXPECT_EQ(overall, bytes.size());
  const KLVPacketHeader h = parseKLVHeader(bytes.data(), bytes.size());
  EXPECT_TRUE(isRandomIndexPackKey(h.key));
  EXPECT_EQ(parseRandomIndexPack(bytes.data() + h.headerSize, h.length), entries);
  // Three entries of 12 bytes and the 4-byte total make 40. With 39 the entries no longer come out
  // whole.
  EXPECT_THROW(parseRandomIndexPack(bytes.data() + h.headerSize, h.length - 1), util::assertion_failure);
}

TEST(KlvFill, FillsToTheNextKAGBoundary) {
  struct Case {
    std::uint64_t position;
    std::uint32_t kag;
    std::uint64_t fill;
  };
  // The smallest filler is 17 bytes, a key and one length byte. From 495 the gap is exactly 17 and
  // is used. From 500 it is only 12, so the filler runs on to the boundary after it: 12 + 512 =
  // 524. A grid of 0 or 1 needs no filler.
  const Case cases[] = {{512, 512, 0}, {100, 512, 412}, {500, 512, 524}, {495, 512, 17},
                        {7, 1, 0},     {7, 0, 0},       {30, 16, 18}};
  for (const auto& c : cases) {
    EXPECT_EQ(kagFillSize(c.position, c.kag), c.fill) << c.position << " " << c.kag;
    std::vector<std::uint8_t> out;
    appendFill(out, c.fill);
    EXPECT_EQ(out.size(), c.fill);
    if (c.fill) {
      const KLVPacketHeader h = parseKLVHeader(out.data(), out.size());
      EXPECT_TRUE(isFillKey(h.key));
      EXPECT_EQ(h.end(), c.fill);
    }
  }
  std::vector<std::uint8_t> out;
  // Sixteen bytes hold the key but leave no room for a length.
  EXPECT_THROW(appendFill(out, 16), util::assertion_failure);
}

TEST(KlvIndexSegment, VBEAndCBESegmentsRoundTrip) {
  MXFIndexTableSegment vbe;
  vbe.instanceUID[15] = 9;
  vbe.indexEditRate = {30000, 1001};
  vbe.indexStartPosition = 10;
  vbe.indexDuration = 3;
  vbe.indexSID = 2;
  vbe.bodySID = 1;
  vbe.sliceCount = 1;
  vbe.deltaEntries = {{0, 0, 0}, {-1, 1, 4096}};
  for (int i = 0; i < 3; ++i) {
    MXFIndexEntry e;
    // The offsets run through -1, 0, 1 and 0, -1, -2, so a reader that dropped the sign would be
    // caught.
    e.temporalOffset = static_cast<std::int8_t>(i - 1);
    e.keyFrameOffset = static_cast<std::int8_t>(-i);
    e.flags = i == 0 ? 0xC0 : 0x22;
    e.streamOffset = 1000u * i;
    // One slice offset per entry, in step with sliceCount = 1 above.
    e.sliceOffsets = {static_cast<std::uint32_t>(4096 + i)};
    vbe.indexEntries.push_back(e);
  }
  vbe.forwardIndexDirection = true;
  const auto bytes = encodeIndexTableSegment(vbe);
  const KLVPacketHeader h = parseKLVHeader(bytes.data(), bytes.size());
  ASSERT_TRUE(isIndexTableSegmentKey(h.key));
  EXPECT_EQ(parseIndexTableSegment(bytes.data() + h.headerSize, h.length), vbe);

  // The constant-size form has no entries: positions follow from editUnitByteCount, so edit unit 3
  // would start at 3 * 5760 = 17280.
  MXFIndexTableSegment cbe;
  cbe.indexEditRate = {25, 1};
  cbe.editUnitByteCount = 5760;
  cbe.indexSID = 1;
  const auto cbeBytes = encodeIndexTableSegment(cbe);
  const KLVPacketHeader ch = parseKLVHeader(cbeBytes.data(), cbeBytes.size());
  EXPECT_EQ(parseIndexTableSegment(cbeBytes.data() + ch.headerSize, ch.length), cbe);
}

}  // namespace
