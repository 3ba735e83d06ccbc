// Repeatable UIDs, new UMIDs, lookup3 and the ANC packets of acquisition
// metadata under the writers' names.
#include "metadata/AncAcquisitionPackets.h"
#include "FailureOf.h"
#include "metadata/Lookup3.h"
#include "metadata/RepeatableUID.h"

#include "grvn/ValueTypes.h"

#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <set>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Two lower-case digits per byte in array order and no separators, so a 16-byte UID becomes the 32
// digits that Python's uuid.UUID accepts.
std::string hex(const InstanceUID& uid) {
  std::string s;
  // Two digits and the terminating null that snprintf writes.
  char b[3];
  for (std::uint8_t v : uid) {
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

// Byte i is seed + i * 37 modulo 256, so seed 5 gives 5, 42, 79 and so on, and another seed
// changes every byte. The size is not tied to the kind, which lets a test build a UMID whose byte
// count does not suit its kind.
UMID patternUMID(std::uint32_t kind, std::size_t size, std::uint8_t seed) {
  UMID u;
  u.kind = kind;
  for (std::size_t i = 0; i < size; ++i) u.bytes.push_back(static_cast<std::uint8_t>(seed + i * 37));
  return u;
}

// Takes the generator by reference and advances it, so a second call on the same object continues
// the sequence. Comparing two sequences from their start needs a newly made generator for each.
std::vector<InstanceUID> draw(MXFUIDGenerator& g, int n) {
  std::vector<InstanceUID> out;
  for (int i = 0; i < n; ++i) out.push_back(g.next());
  return out;
}

// The self-test of lookup3.c (driver5), as published with the code.
TEST(Lookup3, PublishedSelfTestValues) {
  struct Case {
    const char* text;
    std::uint32_t c, b;              // initial values
    std::uint32_t hashC, hashB;      // results
  };
  const char* four = "Four score and seven years ago";
  const Case cases[] = {
      {"", 0, 0, 0xdeadbeef, 0xdeadbeef},
      {"", 0, 0xdeadbeef, 0xbd5b7dde, 0xdeadbeef},
      {"", 0xdeadbeef, 0xdeadbeef, 0x9c093ccd, 0xbd5b7dde},
      {four, 0, 0, 0x17770551, 0xce7226e6},
      {four, 0, 1, 0xe3607cae, 0xbd371de4},
      {four, 1, 0, 0xcd628161, 0x6cbea4b3},
  };
  for (const Case& k : cases) {
    // hashlittle2 reads its start values from these variables and overwrites them with the
    // results, so the table row is copied and stays intact for the failure message.
    std::uint32_t c = k.c, b = k.b;
    hashlittle2(k.text, std::strlen(k.text), &c, &b);
    EXPECT_EQ(c, k.hashC) << k.text << " " << k.c << " " << k.b;
    EXPECT_EQ(b, k.hashB) << k.text << " " << k.c << " " << k.b;
  }
  // The one-result form matches the primary result of hashlittle2 when the second start value is
  // 0: these are the rows {0, 0} and {1, 0}. The text is 30 characters long.
  EXPECT_EQ(hashlittle(four, 30, 0), 0x17770551u);
  EXPECT_EQ(hashlittle(four, 30, 1), 0xcd628161u);
}

TEST(RepeatableUID, SameUMIDGivesTheSameSequence) {
  const UMID umid = patternUMID(0, 32, 5);
  const auto a = draw(*makeRepeatableUIDGenerator(umid), 50);
  const auto b = draw(*makeRepeatableUIDGenerator(umid), 50);
  EXPECT_EQ(a, b);
  // A set drops duplicates, so the sizes agree only if all 50 UIDs differ.
  EXPECT_EQ(std::set<InstanceUID>(a.begin(), a.end()).size(), a.size()) << "no UID repeats";
  EXPECT_NE(draw(*makeRepeatableUIDGenerator(patternUMID(0, 32, 6)), 1)[0], a[0]);
}

TEST(RepeatableUID, BasicUMIDsHashThirtyTwoBytesExtendedSixtyFour) {
  UMID basic = patternUMID(0, 64, 9), basicOtherTail = basic;
  // Byte 40 lies behind the first 32 bytes but inside the 64, so it must change the sequence for
  // kind 1 and leave it alone for kind 0.
  basicOtherTail.bytes[40] ^= 0xFF;
  EXPECT_EQ(draw(*makeRepeatableUIDGenerator(basic), 3), draw(*makeRepeatableUIDGenerator(basicOtherTail), 3));
  UMID extended = basic, extendedOtherTail = basicOtherTail;
  extended.kind = extendedOtherTail.kind = 1;
  EXPECT_NE(draw(*makeRepeatableUIDGenerator(extended), 3), draw(*makeRepeatableUIDGenerator(extendedOtherTail), 3));
  EXPECT_NE(draw(*makeRepeatableUIDGenerator(extended), 3), draw(*makeRepeatableUIDGenerator(basic), 3));

  // The seeds are the hash results, primary first.
  std::uint32_t c = 0, b = 0;
  hashlittle2(basic.bytes.data(), 32, &c, &b);
  RepeatableUIDGenerator bySeeds({c, b});
  EXPECT_EQ(draw(bySeeds, 3), draw(*makeRepeatableUIDGenerator(basic), 3));
  EXPECT_EQ(failureOf([] { makeRepeatableUIDGenerator(patternUMID(1, 32, 1)); }), "UMID bytes for repeatable UIDs");
}

TEST(RepeatableUID, SeedsZeroAndModulusGiveStateOne) {
  // minstd_rand0 reduces its seed modulo 2147483647, and with no increment a state of 0 would stay
  // 0, so the standard replaces it by 1. Both seeds here reduce to 0.
  RepeatableUIDGenerator g({0, 2147483647u});
  ASSERT_EQ(g.engines().size(), 2u);
  EXPECT_EQ(g.engines().engine(0), std::minstd_rand0(1));
  EXPECT_EQ(g.engines().engine(1), std::minstd_rand0(1));
  RepeatableUIDGenerator fresh;
  EXPECT_EQ(fresh.engines().size(), 1u);
  EXPECT_EQ(fresh.engines().engine(0), std::minstd_rand0(1));
  g.next();
  // The cursor starts at engine 0 and moves on with each draw: 17 modulo 2 is 1.
  EXPECT_EQ(g.engines().cursor(), 1u) << "17 draws alternate between two engines";
}

TEST(RepeatableUID, VersionAndVariantAsPythonSeesThem) {
  QM_REQUIRE_TOOL("python3");
  const auto uids = draw(*makeRepeatableUIDGenerator(patternUMID(0, 32, 77)), 40);
  std::string list;
  // The comma after the last element is allowed in a Python list. The single quotes keep the list
  // intact inside the double-quoted shell argument.
  for (const auto& u : uids) list.append("'").append(hex(u)).append("',");
  const auto [rc, out] = testsupport::Run(
      "python3 -c \"import uuid; us=[uuid.UUID(h) for h in [" + list +
      "]]; print(all(u.version == 4 and u.variant == uuid.RFC_4122 for u in us), len(us))\"");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "True 40\n");
}

TEST(UMIDBytes, NewUMIDsForBothKinds) {
  for (std::uint32_t kind : {0u, 1u}) {
    SCOPED_TRACE(kind);
    // The 0xEE filling makes bytes that generate leaves alone recognizable afterwards.
    UMID a{kind, Bytes(kind == 1 ? 64 : 32, 0xEE)}, b = a;
    UMIDBytes::generate(a, 15);
    UMIDBytes::generate(b, 15);
    const Bytes head = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01, 0x0F, 0x23,
                        static_cast<std::uint8_t>(kind == 1 ? 0x33 : 0x13), 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(a.bytes.begin(), a.bytes.begin() + 16), head);
    // Both UMIDs started out equal, so this half has to come out different from one call to the
    // next.
    EXPECT_NE(Bytes(a.bytes.begin() + 16, a.bytes.begin() + 32), Bytes(b.bytes.begin() + 16, b.bytes.begin() + 32));
    EXPECT_EQ(a.bytes[16 + 6] & 0xF0, 0x40) << "a random (version 4) UUID, Data3 big-endian";
    // The two top bits are 10, the RFC 4122 variant.
    EXPECT_EQ(a.bytes[16 + 8] & 0xC0, 0x80);
    if (kind == 1) {
      EXPECT_EQ(a.bytes[40], 0xEE) << "only the first 32 bytes are written";
    }
  }
  UMID shortUMID{0, Bytes(31)};
  EXPECT_EQ(failureOf([&] { UMIDBytes::generate(shortUMID, 15); }), "UMID with 32 bytes");
}

// A coded set of `size` bytes: key, 4-byte length, one item filling the rest.
Bytes codedSet(std::size_t size) {
  // 16 key bytes and 4 length bytes come off the size, then 4 more for the item's tag and length.
  // A size of 100 gives items = 80 and value = 76. The size must be at least 24, or the unsigned
  // subtraction wraps.
  const std::size_t items = size - 20;
  const std::size_t value = items - 4;
  Bytes s(size, 0x5A);
  std::fill_n(s.begin(), 16, std::uint8_t{0x06});
  const std::uint8_t lengths[] = {0x83, 0x00, static_cast<std::uint8_t>(items >> 8), static_cast<std::uint8_t>(items),
                                  0x81, 0x01, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  std::copy(std::begin(lengths), std::end(lengths), s.begin() + 16);
  return s;
}

TEST(AncAcquisitionPackets, OneSetThroughTheWritersNames) {
  AncPacketList packets;
  // Three bytes and the sequence byte precede the 100 set bytes, which makes 104. The data count
  // covers the sequence byte and the set, hence 101.
  packAcquisitionSets(packets, {codedSet(100)}, 9, 1, 4, 4);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].payloadSampleCount, 104);
  EXPECT_EQ(packets[0].payload[2], 101) << "data count";
  EXPECT_EQ(packets[0].payload[3], 1) << "the first packet's sequence byte";
  EXPECT_EQ(packets[0].payload.size(), 104u);
  Bytes element{0xFF};
  writeAncDataElement(element, packets, true);
  // The total includes the byte that was already in the element, because the writer appends.
  EXPECT_EQ(element.size(), 2u + 6 + 8 + 104);
  writeAncDataElement(element, {}, false);
  EXPECT_EQ(element.size(), 120u) << "an empty list writes nothing";

  // The list still holds the earlier packet, and a size of 1 afterwards shows that it is replaced.
  // The 102 bytes are filled up to 104, a multiple of four, while the sample count stays at 102.
  packAcquisitionSets(packets, {codedSet(98)}, 9, 1, 4, 4);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].payloadSampleCount, 102);
  EXPECT_EQ(packets[0].payload.size(), 104u);
  EXPECT_EQ(ancBitsPerSample(4), 8);
  EXPECT_EQ(ancBitsPerSample(8), 10);
  Bytes payload(3, 1);
  // The sequence number is passed by reference: the packet gets 7 and the caller's variable moves
  // on to 8.
  std::uint8_t sequence = 7;
  makeAncPacket(packets, payload, 9, 1, 4, sequence);
  EXPECT_EQ(packets.back().payload[3], 7);
  EXPECT_EQ(sequence, 8);
}

}  // namespace
