// ST 436 ANC packet arrays and the acquisition metadata they carry.
#include "grvn/AcquisitionMetadataModel.h"
#include "KitTestHelpers.h"
#include "grvn/AncPackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace {

using grvntest::failureOf;
using grvntest::hex;
using grvntest::concat;

using Bytes = std::vector<std::uint8_t>;
using grvn::AncPacket;
using grvn::AncPacketList;

// A coded set of `total` bytes: a 20-byte header and items of `itemValue`
// value bytes (the last item takes what is left).
Bytes codedSet(std::size_t total, std::size_t itemValue) {
  // The fixed part is a 16-byte key and 0x83, a BER length byte announcing three more length
  // bytes. With the three pushed below, that makes the 20-byte header. The total must be 20, or at
  // least 24 so the first item's own 4-byte header fits; otherwise the unsigned subtractions below
  // wrap.
  Bytes set = hex("06 0E 2B 34 02 53 01 01 0C 02 01 01 7F 01 00 00  83");
  const std::size_t items = total - 20;
  set.push_back(static_cast<std::uint8_t>(items >> 16));
  set.push_back(static_cast<std::uint8_t>(items >> 8));
  set.push_back(static_cast<std::uint8_t>(items));
  std::uint16_t tag = 0xE101;
  while (set.size() < total) {
    std::size_t value = std::min(itemValue, total - set.size() - 4);
    // An item needs 4 bytes for tag and length, so a rest of 1 to 3 bytes could not hold one. With
    // 16 bytes left and itemValue 10, 2 bytes would remain, so the item takes 12 value bytes
    // instead.
    if (total - set.size() - 4 - value < 4) value = total - set.size() - 4;  // no stub left behind
    set.insert(set.end(), {static_cast<std::uint8_t>(tag >> 8), static_cast<std::uint8_t>(tag),
                           static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
    // The fill starts from the low byte of the tag, so neighbouring items differ and a swapped or
    // lost item shows up in a byte comparison.
    for (std::size_t i = 0; i < value; ++i) set.push_back(static_cast<std::uint8_t>(tag + i));
    ++tag;
  }
  return set;
}

AncPacketList pack(const std::vector<Bytes>& sets, std::int32_t mode) {
  AncPacketList packets;
  grvn::packAcquisitionSets(packets, sets, 11, 1, 4, mode);
  return packets;
}

// The two sizes cover both padding cases. A 100-byte set and its 4 leading bytes make 104, already
// a multiple of four. A 98-byte set makes 102 and gets two zero bytes, while the sample count
// stays at 102.
TEST(AncPackets, OneSmallSetMakesOnePaddedPacket) {
  for (const auto& [setSize, arraySize] : std::vector<std::pair<std::size_t, std::size_t>>{{100, 104}, {98, 104}}) {
    const Bytes set = codedSet(setSize, 10);
    const AncPacketList packets = pack({set}, 4);
    ASSERT_EQ(packets.size(), 1u);
    const AncPacket& p = packets[0];
    EXPECT_EQ(p.lineNumber, 11);
    EXPECT_EQ(p.wrappingType, 1);
    EXPECT_EQ(p.payloadSampleCoding, 4);
    EXPECT_EQ(p.payloadSampleCount, setSize + 4);
    ASSERT_EQ(p.payload.size(), arraySize);
    EXPECT_EQ(p.payload[0], 0x43);
    EXPECT_EQ(p.payload[1], 0x05);
    // The data count covers the sequence byte as well as the set, hence one more than the set
    // size. It leaves out the padding.
    EXPECT_EQ(p.payload[2], setSize + 1);
    EXPECT_EQ(p.payload[3], 1) << "first sequence byte";
    EXPECT_EQ(Bytes(p.payload.begin() + 4, p.payload.begin() + 4 + static_cast<std::ptrdiff_t>(setSize)), set);
    for (std::size_t i = setSize + 4; i < arraySize; ++i) EXPECT_EQ(p.payload[i], 0);

    Bytes element;
    grvn::writeAncPacketArray(element, packets, true);
    // Two bytes of packet count, six of line, wrapping, coding and sample count, and eight of
    // array length and item size come before the payload. For the 100-byte set that is 2 + 6 + 8 +
    // 104 = 120.
    EXPECT_EQ(element.size(), 2 + 6 + 8 + arraySize);
    EXPECT_EQ(Bytes(element.begin(), element.begin() + 16),
              concat({hex("00 01  00 0B  01  04"), {0, static_cast<std::uint8_t>(setSize + 4)},
                      {0, 0, 0, static_cast<std::uint8_t>(arraySize)}, hex("00 00 00 01")}));
  }
}

TEST(AncPackets, LongSetIsSplitBetweenItemsInModeFour) {
  const Bytes set = codedSet(300, 40);
  const AncPacketList packets = pack({set}, 4);
  ASSERT_EQ(packets.size(), 2u);
  // The data count is a single byte and includes the sequence byte, so at most 254 set bytes go
  // into one packet. Here the 20-byte header and five 44-byte items make 240; a sixth item would
  // make 284.
  for (const auto& p : packets) EXPECT_LE(p.payloadSampleCount - 4, 254);
  EXPECT_EQ(packets[0].payload[3], 1);
  EXPECT_EQ(packets[1].payload[3], 2);
  // The second packet starts with an item (tag E1xx), not with the set key.
  EXPECT_EQ(packets[1].payload[4], 0xE1);
  EXPECT_EQ(grvn::extractAcquisitionPayload(packets), set);
}

// Every split mode gives back the original bytes after serialising, reading
// and extracting; the parser then sees the original sets.
TEST(AncPackets, AllSplitModesRoundTripThroughTheDataElement) {
  auto camera = CameraUnitMetadata::create();
  camera->setWhiteBalance(5600);
  camera->setCameraAttributes(std::string(180, 'c'));
  auto lens = LensUnitMetadata::create();
  lens->setLensAttributes(std::string(120, 'l'));
  lens->setIrisInFNumber(0x4000);
  auto udam = UserDefinedAcquisitionMetadata::create();
  // Tags E101 to E11F give 31 items of 13 bytes each, 403 bytes in all. The set therefore cannot
  // fit one packet, and every mode tried below has to split it.
  for (std::uint16_t tag = 0xE101; tag < 0xE120; ++tag) udam->setDarkProperty(grvn::darkPropertyKeyForTag(tag), Bytes(9, static_cast<std::uint8_t>(tag)));
  std::vector<Bytes> coded;
  createMXFAcquisitionMetadataModelCoder()->encodeSets(coded, {camera, lens, udam});
  // Extraction returns one run of bytes without set boundaries, so the comparison needs the coded
  // sets joined in their encoding order.
  const Bytes all = concat(coded);

  // Mode 2 is missing because it refuses a set that is too long for one packet, as the refusal
  // test below shows.
  for (std::int32_t mode : {0, 1, 3, 4}) {
    SCOPED_TRACE(mode);
    const AncPacketList packets = pack(coded, mode);
    // 258 is the 4 leading bytes plus the 254 set bytes a packet can hold.
    for (const auto& p : packets) EXPECT_LE(p.payloadSampleCount, 258);
    Bytes element;
    grvn::writeAncPacketArray(element, packets, true);
    const AncPacketList back = grvn::readAncPacketArray(element.data(), element.size());
    EXPECT_EQ(back, packets);
    ASSERT_EQ(grvn::extractAcquisitionPayload(back), all);
    const auto sets = createMXFAcquisitionMetadataModelParser()->parse(all);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(std::dynamic_pointer_cast<CameraUnitMetadata>(sets[0])->getCameraAttributes(), std::string(180, 'c'));
    EXPECT_EQ(std::dynamic_pointer_cast<UserDefinedAcquisitionMetadata>(sets[2])->getDarkPropertyCount(), 31u);
  }
  EXPECT_TRUE(pack(coded, 5).empty()) << "unknown split modes skip the sets";
}

// Together the sets take 300 bytes, over the 254 a packet holds, though each fits alone. Mode 3
// keeps both whole: 4 + 200 and 4 + 100 samples.
TEST(AncPackets, ModeThreeStartsAFreshPacketForASetThatDoesNotFit) {
  const AncPacketList packets = pack({codedSet(200, 20), codedSet(100, 20)}, 3);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].payloadSampleCount, 204);
  EXPECT_EQ(packets[1].payloadSampleCount, 104);
}

TEST(AncPackets, PackerRefusesWhatItCannotCarry) {
  const std::vector<Bytes> small = {codedSet(40, 10)};
  // The list starts with a packet in it, so the comparison after each refusal can show that
  // earlier content survives and that nothing partial was appended.
  AncPacketList out = pack(small, 4);
  const AncPacketList before = out;
  struct Case {
    std::vector<Bytes> sets;
    std::uint8_t wrapping;
    std::uint8_t coding;
    std::int32_t mode;
    const char* failure;
  };
  Bytes brokenSet = codedSet(300, 40);
  // Offset 22 is the high byte of the first item's length, after the 20-byte header and the 2-byte
  // tag. The length goes from 0x0028 (40) to 0xFF28 (65320).
  brokenSet[22] = 0xFF;  // first item claims more bytes than the set holds
  // A 300-byte set is refused in mode 2 but can be split in mode 4. Mode 4 cuts only between
  // items, so an item with a 300-byte value is refused there. Coding 7 has its own message, apart
  // from 3 and 13.
  const std::vector<Case> cases = {
      {small, 0, 4, 4, "valid ANC acquisition metadata wrapping type"},
      {small, 5, 4, 4, "valid ANC acquisition metadata wrapping type"},
      {small, 1, 7, 4, "supported ANC acquisition metadata sample coding"},
      {small, 1, 3, 4, "valid ANC payloadSampleCoding"},
      {small, 1, 13, 4, "valid ANC payloadSampleCoding"},
      {{codedSet(300, 40)}, 1, 4, 2, "valid ANC acquisition metadata set length"},
      {{codedSet(600, 300)}, 1, 4, 4, "valid ANC acquisition metadata value length"},
      {{brokenSet}, 1, 4, 4, "complete acquisition metadata item"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failureOf([&] { grvn::packAcquisitionSets(out, c.sets, 11, c.wrapping, c.coding, c.mode); }), c.failure);
    EXPECT_EQ(out, before);
  }
}

TEST(AncPackets, ExtractionChecksSequenceAndDataCount) {
  AncPacketList packets = pack({codedSet(300, 40)}, 4);
  ASSERT_EQ(packets.size(), 2u);

  AncPacketList badSequence = packets;
  // The first packet carries sequence 1, so extraction expects 2 next and a jump to 3 must fail.
  badSequence[1].payload[3] = 3;
  EXPECT_EQ(failureOf([&] { grvn::extractAcquisitionPayload(badSequence); }),
            "correct ANC acquisition meatadata packet sequence number");

  AncPacketList badCount = packets;
  badCount[1].payload[2] = 0xFF;
  // The count now claims 255 bytes while the payload ends after 20, so extraction has to compare
  // the count with the bytes present before it copies.
  badCount[1].payload.resize(20);
  EXPECT_EQ(failureOf([&] { grvn::extractAcquisitionPayload(badCount); }), "correct ANC acquisition meatadata dataCount");

  AncPacketList badCoding = packets;
  // Coding 2 is an error, whereas coding 7 further down is merely skipped.
  badCoding[0].payloadSampleCoding = 2;
  EXPECT_EQ(failureOf([&] { grvn::extractAcquisitionPayload(badCoding); }), "valid ANC payloadSampleCoding");

  // Packets that carry no acquisition metadata are passed over without
  // disturbing the sequence: other DIDs, 10-bit codings, empty data counts.
  AncPacket caption{9, 1, 4, 8, hex("61 01 04 01 AA BB CC DD")};
  // This copy still carries sequence byte 1. If it were read between the real packets, the
  // sequence check would fail, so the success below proves that it is skipped.
  AncPacket tenBit = packets[0];
  tenBit.payloadSampleCoding = 7;
  // With a data count of zero not even the sequence byte belongs to the packet, so the 0x77 in its
  // place must be ignored.
  AncPacket emptyCount{11, 1, 4, 5, hex("43 05 00 77 00 00 00 00")};
  const AncPacketList mixed = {caption, packets[0], tenBit, emptyCount, packets[1]};
  EXPECT_EQ(grvn::extractAcquisitionPayload(mixed), codedSet(300, 40));
  EXPECT_TRUE(grvn::extractAcquisitionPayload({}).empty());
}

TEST(AncPackets, ReaderKeepsFirstByteOfWideElements) {
  // The array announces 3 items of 2 bytes. The reader keeps the first byte of each pair, so 11 FF
  // 22 FF 33 FF becomes 11 22 33.
  const Bytes element = hex("00 01  00 10  02  05  00 03  00 00 00 03  00 00 00 02  11 FF 22 FF 33 FF");
  const AncPacketList packets = grvn::readAncPacketArray(element.data(), element.size());
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0], (AncPacket{16, 2, 5, 3, hex("11 22 33")}));
}

TEST(AncPackets, HostileArraysFailCleanly) {
  // The expected text tells which step stopped the reader: a field cut short, a payload larger
  // than the input, an item size of zero, or bytes left over after the last packet.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"00", "successful get()"},
      {"00 01", "successful get()"},
      {"00 01  00 10 02 05 00 03  00 00 00", "successful get()"},
      {"FF FF  00 10 02 05 00 03  00 00 00 01 00 00 00 01 AA", "successful get()"},  // 65535 packets claimed
      {"00 01  00 10 02 05 00 03  FF FF FF FF 00 00 00 01  11 22", "successful seekg()"},
      {"00 01  00 10 02 05 00 03  FF FF FF FF FF FF FF FF  11 22", "successful seekg()"},
      {"00 01  00 10 02 05 00 03  00 00 00 02 00 00 00 00  11 22", "valid vector external length"},
      {"00 01  00 10 02 05 00 03  00 00 00 01 00 00 00 01  11  00", "valid external length"},
      {"00 00  00", "valid external length"},
  };
  for (const auto& [text, failure] : cases) {
    const Bytes bytes = hex(text);
    EXPECT_EQ(failureOf([&] { grvn::readAncPacketArray(bytes.data(), bytes.size()); }), failure) << text;
  }
  // No input at all is an empty list, whereas a single byte fails because the packet count is then
  // cut in half.
  EXPECT_TRUE(grvn::readAncPacketArray(nullptr, 0).empty());
  const Bytes twoArrays = hex("00 00  00 00");
  std::size_t consumed = 99;
  // With a consumed pointer, trailing bytes are allowed and the caller learns where the array
  // ended. Without one, as in the last two cases above, they are an error.
  EXPECT_TRUE(grvn::readAncPacketArray(twoArrays.data(), twoArrays.size(), &consumed).empty());
  EXPECT_EQ(consumed, 2u);
}

TEST(AncPackets, WriterAppendsOrResets) {
  Bytes out = {7, 7};
  grvn::writeAncPacketArray(out, {}, false);
  EXPECT_EQ(out, (Bytes{7, 7})) << "an empty list writes nothing";
  // The array follows the two bytes already there. The payload of 1 byte is written as it is,
  // since padding belongs to the packetiser and not to this writer.
  grvn::writeAncPacketArray(out, {AncPacket{1, 2, 4, 1, {9}}}, false);
  EXPECT_EQ(out, hex("07 07  00 01  00 01 02 04 00 01  00 00 00 01 00 00 00 01  09"));
  // Resetting clears the output even when there is no packet to write.
  grvn::writeAncPacketArray(out, {}, true);
  EXPECT_TRUE(out.empty());
  // The count field has two bytes, so 65535 packets is the most it can express.
  EXPECT_EQ(failureOf([&] { grvn::writeAncPacketArray(out, AncPacketList(65536), true); }), "valid number of ANC Packets");
}

}  // namespace
