// ANC packet arrays and the acquisition metadata they carry.
#include "MxfTestSupport.h"
#include "metadata/DarkPropertyValues.h"
#include "mxf/AncPacketBatch.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using mxf_test::Bytes;

// Built from a range and not from a C string, so zero bytes in the data don't end the string
// early.
std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// One packet: line 9, wrapping 1, coding 4, the payload with one byte per
// element (element size given).
Bytes Packet(const Bytes& payload, std::uint32_t elementSize = 1, std::uint8_t coding = 4) {
  // The header is big-endian and 14 bytes long: line (2), wrapping (1), coding (1), payload count
  // (2), element count (4) and element size (4). The high byte of the payload count is fixed at 0,
  // so a payload here may hold at most 255 bytes.
  Bytes out = {0x00, 0x09, 0x01, coding, 0x00, static_cast<std::uint8_t>(payload.size())};
  const std::uint32_t n = static_cast<std::uint32_t>(payload.size());
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(elementSize >> (8 * i)));
  // With element size 4, the byte 0x61 becomes 61 EE EE EE. The 0xEE filler would show up in the
  // result if a reader took any byte but the first of an element.
  for (std::uint8_t b : payload) {
    out.push_back(b);
    for (std::uint32_t k = 1; k < elementSize; ++k) out.push_back(0xEE);
  }
  return out;
}

// A two-byte big-endian packet count comes first, so the first packet starts at offset 2, its
// element count at offset 8 and its element size at offset 12. The corruptions in
// HostileArraysFailCleanly rely on these offsets.
Bytes Array(const std::vector<Bytes>& packets) {
  Bytes out = {static_cast<std::uint8_t>(packets.size() >> 8), static_cast<std::uint8_t>(packets.size())};
  for (const Bytes& p : packets) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Only util::assertion_failure is turned into text. Another exception type escapes to the test
// framework and fails the test there, and "(none)" means the call returned normally.
std::string FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const util::assertion_failure& e) {
    return e.condition();
  }
  return "(none)";
}

TEST(ReadAncPacketBatch, ReadsPacketsAndStopsAfterTheArray) {
  Bytes bytes = Array({Packet({0x43, 0x05, 0x02, 0x01, 0xAA}), Packet({0x61, 0x01}, 4, 7)});
  bytes.push_back(0x7F);  // one byte after the array stays in the stream
  std::istringstream in(Str(bytes));
  // The list starts with one stale packet, so a size of 2 afterwards proves that the old content
  // is replaced and not appended to.
  grvn::AncPacketList packets = {grvn::AncPacket{}};
  ReadAncPacketBatch(in, packets);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].lineNumber, 9);
  EXPECT_EQ(packets[0].payloadSampleCoding, 4);
  EXPECT_EQ(packets[0].payload, (Bytes{0x43, 0x05, 0x02, 0x01, 0xAA}));
  EXPECT_EQ(packets[1].payload, (Bytes{0x61, 0x01}));  // first byte of each 4-byte element
  EXPECT_EQ(in.get(), 0x7F);
  EXPECT_EQ(in.get(), std::char_traits<char>::eof());
}

// No bytes at all counts as an empty array and clears the list, while a single byte, half of the
// packet count, is a failure in the test below.
TEST(ReadAncPacketBatch, EmptyStreamGivesEmptyList) {
  std::istringstream in("");
  grvn::AncPacketList packets = {grvn::AncPacket{}};
  ReadAncPacketBatch(in, packets);
  EXPECT_TRUE(packets.empty());
}

TEST(ReadAncPacketBatch, HostileArraysFailCleanly) {
  const Bytes good = Array({Packet({0x43, 0x05, 0x02, 0x01, 0xAA})});
  struct Case {
    const char* label;
    Bytes bytes;
    const char* failure;
  };
  // The count becomes 65535 although one packet follows, so reading fails when the second header
  // is fetched.
  Bytes hugeCount = good;
  hugeCount[0] = 0xFF;
  hugeCount[1] = 0xFF;
  Bytes hugeElements = good;
  for (int i = 8; i < 12; ++i) hugeElements[i] = 0xFF;  // element count 0xFFFFFFFF
  Bytes zeroSize = good;
  for (int i = 12; i < 16; ++i) zeroSize[i] = 0;
  Bytes hugeSize = good;
  for (int i = 12; i < 16; ++i) hugeSize[i] = 0xFF;
  // The good array is 21 bytes: 2 for the count, 14 of header and 5 of payload. Cutting it to 9
  // ends inside the element count, and cutting 2 from the end leaves 3 of the 5 payload bytes.
  const Case cases[] = {
      {"one byte", {0x00}, "successful get()"},
      {"truncated header", Bytes(good.begin(), good.begin() + 9), "successful get()"},
      {"truncated payload", Bytes(good.begin(), good.end() - 2), "successful seekg()"},
      {"huge packet count", hugeCount, "successful get()"},
      {"huge element count", hugeElements, "successful seekg()"},
      {"element size 0", zeroSize, "valid vector external length"},
      {"huge element size", hugeSize, "successful seekg()"},
  };
  for (const Case& c : cases) {
    std::istringstream in(Str(c.bytes));
    grvn::AncPacketList packets;
    EXPECT_EQ(FailureOf([&] { ReadAncPacketBatch(in, packets); }), c.failure) << c.label;
    // In the huge packet count case the first packet is complete, yet the list must stay empty: a
    // failed read hands out no partial result.
    EXPECT_TRUE(packets.empty()) << c.label;
  }
}

TEST(ParseAncAcquisitionMetadata, SetsFromTheAcquisitionPackets) {
  auto camera = CameraUnitMetadata::create();
  camera->setISOSensitivity(800);
  auto user = mxf_test::MakeUserSet({{0xE20A, {1, 2, 3}}});
  const Bytes element = mxf_test::EncodeAncElement({camera, user});
  std::istringstream in(Str(element));
  grvn::AncPacketList packets;
  ReadAncPacketBatch(in, packets);
  // Packets that are not acquisition metadata are passed over.
  packets.insert(packets.begin(), grvn::AncPacket{9, 1, 4, 3, {0x61, 0x01, 0x02}});
  const auto sets = ParseAncAcquisitionMetadata(packets, createMXFAcquisitionMetadataModelParser());
  // The foreign packet in front adds no set, and the sets keep the order in which they were
  // encoded: camera first, then user.
  ASSERT_EQ(sets.size(), 2u);
  auto parsedCamera = std::dynamic_pointer_cast<CameraUnitMetadata>(sets[0]);
  ASSERT_TRUE(parsedCamera);
  EXPECT_EQ(parsedCamera->getISOSensitivity(), 800);
  auto parsedUser = std::dynamic_pointer_cast<UserDefinedAcquisitionMetadata>(sets[1]);
  ASSERT_TRUE(parsedUser);
  EXPECT_EQ(getDarkPropertyValue<MXFDataStream>(*parsedUser, grvn::darkPropertyKeyForTag(0xE20A)), (Bytes{1, 2, 3}));

  EXPECT_TRUE(ParseAncAcquisitionMetadata({}, createMXFAcquisitionMetadataModelParser()).empty());
}

TEST(ParseAncAcquisitionMetadata, MalformedPacketsFail) {
  auto parser = createMXFAcquisitionMetadataModelParser();
  // Each packet below breaks one rule of the form 43 05, data count, sequence number, data. The
  // data count includes the sequence byte, so 43 05 02 01 AA is well formed and only the coding 3
  // is wrong here.
  const grvn::AncPacket badCoding{9, 1, 3, 5, {0x43, 0x05, 0x02, 0x01, 0xAA}};
  EXPECT_EQ(FailureOf([&] { ParseAncAcquisitionMetadata({badCoding}, parser); }), "valid ANC payloadSampleCoding");
  // The sequence must start at 1; this first packet carries 2.
  const grvn::AncPacket badSequence{9, 1, 4, 5, {0x43, 0x05, 0x02, 0x02, 0xAA}};
  EXPECT_EQ(FailureOf([&] { ParseAncAcquisitionMetadata({badSequence}, parser); }),
            "correct ANC acquisition meatadata packet sequence number");
  // The count promises 9 bytes, but only the sequence byte and AA follow.
  const grvn::AncPacket shortCount{9, 1, 4, 5, {0x43, 0x05, 0x09, 0x01, 0xAA}};
  EXPECT_EQ(FailureOf([&] { ParseAncAcquisitionMetadata({shortCount}, parser); }),
            "correct ANC acquisition meatadata dataCount");
  // Bytes that are no coded set: the parser's own failure passes through.
  const grvn::AncPacket garbage{9, 1, 4, 8, {0x43, 0x05, 0x05, 0x01, 0x01, 0x02, 0x03, 0x04}};
  EXPECT_NE(FailureOf([&] { ParseAncAcquisitionMetadata({garbage}, parser); }), "(none)");
}

}  // namespace
