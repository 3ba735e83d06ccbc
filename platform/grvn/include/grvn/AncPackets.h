// SMPTE ST 436 ANC packets of a frame-wrapped data element, and the
// acquisition metadata they carry (packets with DID 0x43, SDID 0x05: a data
// count, a sequence byte and a slice of the coded acquisition metadata sets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace grvn {

struct AncPacket {
  std::uint16_t lineNumber = 0;
  std::uint8_t wrappingType = 0;
  std::uint8_t payloadSampleCoding = 0;
  std::uint16_t payloadSampleCount = 0;
  std::vector<std::uint8_t> payload;  // one byte per payload array element

  friend bool operator==(const AncPacket&, const AncPacket&) = default;
};

using AncPacketList = std::vector<AncPacket>;

// Reads one ANC packet array, numbers big-endian: packet count (16 bits), then
// per packet the line number (16), wrapping type (8), payload sample coding
// (8), payload sample count (16) and the payload array: element count (32),
// element size (32) and the elements, of which the first byte of each is kept.
// No bytes at all give an empty list. Failures throw util::assertion_failure:
// "successful get()" for a read past the end, "successful seekg()" for an
// array that runs past the end, "valid vector external length" for an element
// size of 0. When `consumed` is null, bytes left after the array throw "valid
// external length"; otherwise their start is reported there.
AncPacketList readAncPacketArray(const std::uint8_t* data, std::size_t size, std::size_t* consumed = nullptr);

// Appends the serialised array to out (emptied first when reset is true). An
// empty list writes nothing; more than 65535 packets throw "valid number of
// ANC Packets". The element size written is 1.
void writeAncPacketArray(std::vector<std::uint8_t>& out, const AncPacketList& packets, bool reset);

// Bits per payload sample of a sample coding: 4, 5, 6, 10, 11, 12 give 8;
// 7, 8, 9 give 10; anything else throws "valid ANC payloadSampleCoding".
int ancBitsPerSample(std::uint8_t payloadSampleCoding);

// The acquisition metadata bytes of a packet list: the payload bytes 4 to
// DC + 2 (DC = the data count in byte 2) of every packet whose payload (more
// than 4 bytes) starts 0x43 0x05, in order. Packets with a 10-bit coding are
// passed over; a coding outside 4 to 12 throws "valid ANC payloadSampleCoding".
// The sequence byte (byte 3) of each packet with a non-zero data count must
// count 1, 2, 3 ... (modulo 256) over the list: "correct ANC acquisition
// meatadata packet sequence number"; a payload shorter than DC + 3 bytes throws
// "correct ANC acquisition meatadata dataCount".
std::vector<std::uint8_t> extractAcquisitionPayload(const AncPacketList& packets);

// Closes one packet of the packetiser: appends {lineNumber, wrappingType,
// payloadSampleCoding, sample count = payload bytes + 4} whose payload array
// is 0x43 (DID), 0x05 (SDID), the data count (payload bytes + 1, modulo
// 256), the sequence byte and the payload, padded with zeros to a multiple
// of 4 bytes; then increments the sequence byte (modulo 256) and empties the
// payload. Payloads over 254 bytes throw "valid ANC acquisition metadata
// packet length".
void makeAncPacket(AncPacketList& out, std::vector<std::uint8_t>& payload, std::uint16_t lineNumber,
                   std::uint8_t wrappingType, std::uint8_t payloadSampleCoding, std::uint8_t& sequence);

// Cuts coded acquisition metadata sets into ANC packets of at most 254
// payload bytes (DID 0x43, SDID 0x05, data count, sequence byte from 1,
// payload, zero padding to a multiple of 4), replacing out. Split modes:
// 0 fills packets byte by byte; 1 keeps a set whole when it fits and
// otherwise splits it only between items; 2 refuses sets over 254 bytes and
// then works as 3; 3 starts a new packet for a set that does not fit, then
// works as 0; 4 starts a new packet for a set that does not fit, then works
// as 1; other modes skip the sets. Throws "valid ANC acquisition metadata
// wrapping type" (wrapping type outside 1-4), "supported ANC acquisition
// metadata sample coding" (a coding of other than 8 bits), "valid ANC
// acquisition metadata set length", "valid ANC acquisition metadata value
// length" (an item that cannot fit one packet) and "complete acquisition
// metadata item" (a coded set whose items run past its end).
void packAcquisitionSets(AncPacketList& out, const std::vector<std::vector<std::uint8_t>>& codedSets,
                         std::uint16_t lineNumber, std::uint8_t wrappingType, std::uint8_t payloadSampleCoding,
                         std::int32_t splitMode);

}  // namespace grvn
