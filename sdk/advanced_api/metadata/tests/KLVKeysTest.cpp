/*
 * Pins how KLV keys are compared under byte masks, how one byte of an essence key decides its
 * kind, how identifiers are derived from a base key, and how keys order in a set. Keys come from
 * K, which parses dotted text, and withByte returns a changed copy, so a case differs from its
 * base only in the bytes it probes. The tests are independent of each other and share no state.
 */
#include "metadata/KLVKeys.h"

#include "KeyBytes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// One row of the match table: the verdict expected when the pattern is applied to the key, with a
// text that names the row in a failure message.
struct MatchCase {
  const char* what;
  KLVKeyPattern pattern;
  KLVKey key;
  bool matches;
};

TEST(KLVKeyPattern, MatchTable) {
  // Bytes 10-11 are zero in both bases, so the rows below can fill them with other values to show
  // that they do not count.
  const KLVKey darkBase = K("9C.EF.38.E7.D8.04.25.C1.C3.D1.00.00.9C.AD.11.E0");
  const KLVKey lensBase = K("96.69.08.00.46.78.03.1C.20.4F.00.00.F0.C0.11.81");
  // Byte 13 carries the family in its high nibble. For 0x30 the rows probe both ends, 0x30 and
  // 0x3F, and the neighbours just outside, 0x2F and 0x40.
  const KLVKey h264 = K("06.0E.2B.34.04.01.01.0A.04.01.02.02.01.30.00.00");
  const KLVKey coding4x = K("06.0E.2B.34.04.01.01.0D.04.01.02.02.01.40.00.00");
  const KLVKey sound = K("06.0E.2B.34.04.01.01.0D.04.02.02.02.04.00.00.00");
  // Byte 14 holds the sound type and bytes 13 and 15 are free. The pattern at index i wants type i
  // + 1, so index 0 takes 01 and index 11 takes 0C.
  const KLVKey gcSound01 = K("06.0E.2B.34.01.02.01.01.0D.01.03.01.16.00.01.00");

  const std::vector<MatchCase> cases = {
      // Byte 7 never counts under the default mask.
      {"BT.709 v0D against pattern of v01", KLVKeyPattern(bt709TransferLabel), withByte(bt709TransferLabel, 7, 0x0D),
       true},
      {"BT.709 differing in byte 13", KLVKeyPattern(bt709TransferLabel), withByte(bt709TransferLabel, 13, 0x03), false},
      // Dark properties: the tag in bytes 10-11 is free.
      {"dark tag 0000", anyDarkPropertyKey, darkBase, true},
      {"dark tag FFFF", anyDarkPropertyKey, withByte(withByte(darkBase, 10, 0xFF), 11, 0xFF), true},
      {"dark tag 1234, byte 7 changed", anyDarkPropertyKey,
       withByte(withByte(withByte(darkBase, 10, 0x12), 11, 0x34), 7, 0x00), true},
      {"dark key with another byte 12", anyDarkPropertyKey, withByte(darkBase, 12, 0x9D), false},
      // Explicit masks: byte 7 counts, bytes 10-11 free.
      {"lens type FFFF", lensProtocolSetKey, withByte(withByte(lensBase, 10, 0xFF), 11, 0xFF), true},
      {"lens key with byte 7 changed", lensProtocolSetKey, withByte(lensBase, 7, 0x1D), false},
      {"lens key with byte 3 set (zero but masked)", lensProtocolSetKey, withByte(lensBase, 3, 0x01), false},
      {"camera process family is not lens family", lensProtocolSetKey, withByte(lensBase, 9, 0x50), false},
      // Nibble families.
      {"H.264 01.30", h264Family3xKey, h264, true},
      {"H.264 01.3F", h264Family3xKey, withByte(h264, 13, 0x3F), true},
      {"H.264 01.2F", h264Family3xKey, withByte(h264, 13, 0x2F), false},
      {"H.264 01.40", h264Family3xKey, withByte(h264, 13, 0x40), false},
      {"H.264 01.35 with bytes 14-15 set", h264Family3xKey, withByte(withByte(withByte(h264, 13, 0x35), 14, 7), 15, 9),
       true},
      {"coding 01.4F", codingFamily4xKey, withByte(coding4x, 13, 0x4F), true},
      {"coding 01.50", codingFamily4xKey, withByte(coding4x, 13, 0x50), false},
      // Compressed sound: byte 15 counts although it is zero.
      {"sound coding 13-14 free", compressedSoundCodingFamilyKey, withByte(withByte(sound, 13, 0x11), 14, 0x22), true},
      {"sound coding byte 15 set", compressedSoundCodingFamilyKey, withByte(sound, 15, 0x01), false},
      // Generic-container sound elements.
      {"GC sound 01, count 4 number 3", gcSoundElementKeys[0], withByte(withByte(gcSound01, 13, 4), 15, 3), true},
      {"GC sound 01 against type 02", gcSoundElementKeys[1], gcSound01, false},
      {"GC sound 01 with item type 06", gcSoundElementKeys[0], withByte(gcSound01, 12, 0x06), false},
      {"GC sound 0C", gcSoundElementKeys[11], withByte(gcSound01, 14, 0x0C), true},
      // Group keys: any registry designator in byte 5.
      {"container group, byte 5 = 53", anyContainerGroupKey,
       K("06.0E.2B.34.02.53.01.01.0D.01.03.01.04.01.01.00"), true},
      {"container group against an element key", anyContainerGroupKey,
       K("06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.05.00"), false},
      // An all-zero mask matches every key.
      {"all-zero mask", KLVKeyPattern(darkBase, KLVKeyBytes{}), lensBase, true},
  };
  for (const auto& c : cases) {
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    EXPECT_EQ(c.pattern.matches(c.key), c.matches) << c.what;
    // The overload that takes the raw bytes must give the same verdict as the one that takes a
    // key.
    EXPECT_EQ(c.pattern.matches(c.key.data()), c.matches) << c.what;
  }
}

TEST(KLVKeyPattern, DefaultMaskFreesByte7AndZeroBytes) {
  const KLVKeyPattern p(K("06.0E.2B.34.04.01.01.06.0E.06.04.01.01.01.00.00"));
  // The mask follows from the key: a nonzero byte gives 0xFF and a zero byte gives 0x00, as in
  // bytes 14-15. Byte 7 is 0x06 here and still gives 0x00.
  const KLVKeyBytes expected = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
  EXPECT_EQ(p.mask, expected);
  // A mask built at run time from a default pattern: free 13-14, make 15 count.
  KLVKeyPattern partition(K("06.0E.2B.34.02.05.01.01.0D.01.02.01.01.02.04.00"));
  // The key keeps 02 and 04 in bytes 13-14, but with a zero mask they stop counting, so a key with
  // 03.02 there is accepted.
  partition.mask[13] = 0;
  partition.mask[14] = 0;
  // Byte 15 of the key is zero, so the default mask would ignore it. With 0xFF the zero becomes a
  // required value, and the key ending in 11 is refused.
  partition.mask[15] = 0xFF;
  EXPECT_TRUE(partition.matches(K("06.0E.2B.34.02.05.01.01.0D.01.02.01.01.03.02.00")));
  EXPECT_FALSE(partition.matches(K("06.0E.2B.34.02.05.01.01.0D.01.02.01.01.03.02.11")));
}

TEST(KLVKeyPattern, ExplicitMasksOfWholeNodesEqualTheirDefaultMasks) {
  // These patterns store their masks beside their keys. Comparing each mask with the one computed
  // from its key catches an edit that changes one and forgets the other.
  for (const auto& p : h264FamilyKeys) {
    EXPECT_EQ(p.mask, KLVKeyPattern::defaultMask(p.key));
  }
  for (const auto& p : codingFamily41To46Keys) {
    EXPECT_EQ(p.mask, KLVKeyPattern::defaultMask(p.key));
  }
}

TEST(KLVKeyPattern, EssenceKindFromItemType) {
  // Byte 12, the item type, is zero here and is replaced for each case.
  const KLVKey base = K("06.0E.2B.34.01.02.01.01.0D.01.03.01.00.01.01.01");
  struct Case {
    std::uint8_t itemType;
    EssenceElementKind kind;
  };
  const Case cases[] = {
      {0x05, EssenceElementKind::Picture}, {0x15, EssenceElementKind::Picture}, {0x06, EssenceElementKind::Sound},
      {0x16, EssenceElementKind::Sound},   {0x07, EssenceElementKind::Data},    {0x17, EssenceElementKind::Data},
      {0x14, EssenceElementKind::None},    {0x18, EssenceElementKind::None},    {0x04, EssenceElementKind::None},
      {0x25, EssenceElementKind::None},
  };
  for (const auto& c : cases) {
    const KLVKey k = withByte(base, 12, c.itemType);
    // The pattern accepts every item type in the table, even those whose kind is None: it tells
    // only that the key lies under the node. The cast to int prints the type as a number, since a
    // uint8_t would stream as a character.
    EXPECT_TRUE(anyEssenceElementKey.matches(k)) << int(c.itemType);
    EXPECT_EQ(essenceElementKind(k), c.kind) << int(c.itemType);
  }
  // A key outside the generic-container node does not match at all.
  EXPECT_FALSE(anyEssenceElementKey.matches(K("06.0E.2B.34.01.02.01.01.0D.01.04.01.15.01.01.01")));
}

TEST(KLVKeyConstants, DerivedIdentifiers) {
  const KLVKey base = K("4C.50.00.00.95.D8.11.E1.BB.B2.10.9A.DD.4A.C6.8C");
  // The number goes into bytes 2-3 with the high byte first, and the other bytes of the base stay:
  // 0x000D gives 00.0D.
  EXPECT_EQ(deriveIdentifier(base, 0x0101), K("4C.50.01.01.95.D8.11.E1.BB.B2.10.9A.DD.4A.C6.8C"));
  EXPECT_EQ(deriveIdentifier(base, 0x000D), K("4C.50.00.0D.95.D8.11.E1.BB.B2.10.9A.DD.4A.C6.8C"));
  // Catalogue order: 0001-000C, 0101, 000D-0013.
  EXPECT_EQ(derivedIdentifiersA[0], K("4C.50.00.01.95.D8.11.E1.BB.B2.10.9A.DD.4A.C6.8C"));
  // The 0101 entry sits at index 12 and shifts what follows. Before it, index i holds number i +
  // 1; after it, index and number agree, so index 19 holds 0x0013.
  EXPECT_EQ(derivedIdentifiersA[12], deriveIdentifier(base, 0x0101));
  EXPECT_EQ(derivedIdentifiersA[13], deriveIdentifier(base, 0x000D));
  EXPECT_EQ(derivedIdentifiersA[19], deriveIdentifier(base, 0x0013));
  EXPECT_EQ(derivedIdentifiersB[2], K("E1.0F.00.03.F1.A1.11.EE.A5.F7.3C.52.82.6F.C2.3D"));
  EXPECT_EQ(invalidUtf8ItemMessageId, K("ED.A1.00.01.7C.1B.11.E2.93.B3.08.00.27.31.24.6C"));
  // The repeated identifiers must equal the start of the first derived list, element by element.
  for (std::size_t i = 0; i < repeatedIdentifiers.size(); ++i) {
    EXPECT_EQ(repeatedIdentifiers[i], derivedIdentifiersA[i]);
  }
}

TEST(KLVKeyLess, IgnoresByte7AndOrdersTheRestAsUnsignedBytes) {
  const KLVKeyLess less;
  const KLVKey a = K("06.0E.2B.34.04.01.01.01.04.01.01.01.01.02.00.00");
  const KLVKey aV0D = withByte(a, 7, 0x0D);
  // Neither key is less than the other, which is what a std::set takes as equal.
  EXPECT_FALSE(less(a, aV0D));
  EXPECT_FALSE(less(aV0D, a));

  const KLVKey b = withByte(a, 15, 0x01);
  EXPECT_TRUE(less(a, b));
  EXPECT_FALSE(less(b, a));
  // Unsigned bytes: 0x80 orders after 0x7F.
  EXPECT_TRUE(less(withByte(a, 8, 0x7F), withByte(a, 8, 0x80)));
  // An earlier byte decides over a later one, and byte 7 does not break a tie
  // of bytes 0-6.
  EXPECT_TRUE(less(withByte(withByte(a, 6, 0x00), 15, 0xFF), a));
  // Byte 7 is 0xFF against 0x00 and would reverse the result if it counted; byte 8 decides
  // instead, 0x04 against 0x05.
  EXPECT_TRUE(less(withByte(a, 7, 0xFF), withByte(withByte(a, 7, 0x00), 8, 0x05)));

  // Three keys go in and two stay, because aV0D is equivalent to a and its insertion is refused.
  std::set<KLVKey, KLVKeyLess> keys = {a, aV0D, b};
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys.begin()->bytes[7], 0x01);  // the first inserted is kept
}

}  // namespace
