/*
 * Converts lists of ancillary data packets to and from a big-endian byte array, and carries coded
 * metadata sets inside such packets. When packing, sets collect in a Packer, which hands up to 254
 * bytes at a time to makeAncPacket for framing and numbering. When reading, readAncPacketArray
 * rebuilds the list and extractAcquisitionPayload joins the user data again. Both directions rely
 * on the same frame (DID, SDID, count, sequence byte) and on numbering that starts at 1, so a
 * change to one side needs the matching change on the other.
 */
#include "grvn/AncPackets.h"

#include "grvn/ValueTypes.h"

#include <algorithm>

namespace grvn {

namespace {

using util::assertion_failure;

// The count byte of a packet also covers the sequence byte, so 254 + 1 = 255 is the largest value
// it can hold.
constexpr std::size_t kMaxPayload = 254;  // user data bytes of one packet after DID, SDID, DC and sequence
constexpr std::uint8_t kDid = 0x43;
constexpr std::uint8_t kSdid = 0x05;

// Bounds-checked big-endian cursor over bytes it does not own. Both read and skip check before
// they move, which keeps pos_ <= size_ and so keeps size_ - pos_ from wrapping.
class AncByteReader {
 public:
  AncByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint64_t read(std::size_t bytes) {
    if (bytes > size_ - pos_) throw assertion_failure("successful get()");
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < bytes; ++i) v = v << 8 | data_[pos_++];
    return v;
  }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return size_ - pos_; }
  const std::uint8_t* here() const { return data_ + pos_; }
  void skip(std::uint64_t bytes) {
    if (bytes > remaining()) throw assertion_failure("successful seekg()");
    pos_ += static_cast<std::size_t>(bytes);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Appends the low bytes of v, highest first: 0x1234 in 2 bytes gives 12 34. Higher bits are
// dropped silently, so callers check ranges first.
void putBE(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

AncPacketList readAncPacketArray(const std::uint8_t* data, std::size_t size, std::size_t* consumed) {
  AncPacketList packets;
  // No bytes at all stand for an empty list, which is how writeAncPacketArray writes one; it puts
  // down no zero count.
  if (size == 0) {
    if (consumed != nullptr) *consumed = 0;
    return packets;
  }
  AncByteReader in(data, size);
  const std::size_t count = static_cast<std::size_t>(in.read(2));
  // Each packet takes at least 14 bytes: never reserve more than can follow.
  packets.reserve(std::min(count, in.remaining() / 14));
  for (std::size_t i = 0; i < count; ++i) {
    AncPacket packet;
    packet.lineNumber = static_cast<std::uint16_t>(in.read(2));
    packet.wrappingType = static_cast<std::uint8_t>(in.read(1));
    packet.payloadSampleCoding = static_cast<std::uint8_t>(in.read(1));
    packet.payloadSampleCount = static_cast<std::uint16_t>(in.read(2));
    const std::uint64_t elements = in.read(4);
    const std::uint64_t elementSize = in.read(4);
    // A zero size would let any element count pass the length check below, and the reserve could
    // then ask for gigabytes on the strength of a few input bytes.
    if (elementSize == 0) throw assertion_failure("valid vector external length");
    // 64-bit product of two 32-bit numbers cannot overflow.
    if (elements * elementSize > in.remaining()) throw assertion_failure("successful seekg()");
    packet.payload.reserve(static_cast<std::size_t>(elements));
    // Only the first byte of each element is kept; with an elementSize of 4 that is bytes 0, 4, 8
    // and so on.
    for (std::uint64_t e = 0; e < elements; ++e) {
      packet.payload.push_back(*in.here());
      in.skip(elementSize);
    }
    packets.push_back(std::move(packet));
  }
  // A caller that takes the consumed count may have other data after the array. Without it,
  // leftover bytes are an error.
  if (consumed != nullptr) {
    *consumed = in.position();
  } else if (in.remaining() != 0) {
    throw assertion_failure("valid external length");
  }
  return packets;
}

void writeAncPacketArray(std::vector<std::uint8_t>& out, const AncPacketList& packets, bool reset) {
  if (reset) out.clear();
  if (packets.empty()) return;
  if (packets.size() > 0xFFFF) throw assertion_failure("valid number of ANC Packets");
  // Lengths are checked in a pass of their own, before the first byte is written, so a throw
  // cannot leave half an array in out.
  for (const auto& packet : packets)
    if (packet.payload.size() > 0xFFFFFFFFu) throw assertion_failure("valid ANC payload length");
  putBE(out, packets.size(), 2);
  for (const auto& packet : packets) {
    putBE(out, packet.lineNumber, 2);
    putBE(out, packet.wrappingType, 1);
    putBE(out, packet.payloadSampleCoding, 1);
    putBE(out, packet.payloadSampleCount, 2);
    putBE(out, packet.payload.size(), 4);
    putBE(out, 1, 4);
    out.insert(out.end(), packet.payload.begin(), packet.payload.end());
  }
}

int ancBitsPerSample(std::uint8_t coding) {
  switch (coding) {
    case 4: case 5: case 6: case 10: case 11: case 12:
      return 8;
    case 7: case 8: case 9:
      return 10;
    default:
      throw assertion_failure("valid ANC payloadSampleCoding");
  }
}

std::vector<std::uint8_t> extractAcquisitionPayload(const AncPacketList& packets) {
  std::vector<std::uint8_t> bytes;
  unsigned sequence = 0;
  for (const auto& packet : packets) {
    // Packets with 10-bit samples are passed over, but an unknown coding throws and ends the whole
    // extraction.
    if (ancBitsPerSample(packet.payloadSampleCoding) != 8) continue;
    const auto& p = packet.payload;
    if (p.size() <= 4 || p[0] != kDid || p[1] != kSdid) continue;
    const std::size_t dataCount = p[2];
    // A count of zero has no room for a sequence byte, so such a packet does not advance the
    // expected number.
    if (dataCount != 0) {
      ++sequence;
      // The writer's sequence byte wraps after 255 packets.
      if (p[3] != (sequence & 0xFF)) throw assertion_failure("correct ANC acquisition meatadata packet sequence number");
    }
    if (p.size() < dataCount + 3) throw assertion_failure("correct ANC acquisition meatadata dataCount");
    // Copying by the count leaves out the zero padding: a count of 6 is the sequence byte plus 5
    // data bytes, taken from index 4 to 8.
    if (dataCount > 1) bytes.insert(bytes.end(), p.begin() + 4, p.begin() + 4 + static_cast<std::ptrdiff_t>(dataCount - 1));
  }
  return bytes;
}

// Frames payload as one packet, then clears it and advances sequence so the caller can go on
// filling. The length check comes first, so a rejected payload leaves all arguments as they were.
void makeAncPacket(AncPacketList& out, std::vector<std::uint8_t>& payload, std::uint16_t lineNumber,
                   std::uint8_t wrappingType, std::uint8_t payloadSampleCoding, std::uint8_t& sequence) {
  const std::size_t p = payload.size();
  if (p > kMaxPayload) throw assertion_failure("valid ANC acquisition metadata packet length");
  AncPacket packet;
  packet.lineNumber = lineNumber;
  packet.wrappingType = wrappingType;
  packet.payloadSampleCoding = payloadSampleCoding;
  packet.payloadSampleCount = static_cast<std::uint16_t>(p + 4);
  // Rounds the array up to a multiple of 4, while payloadSampleCount stays unpadded: 5 data bytes
  // give a count of 9 and an array of 12.
  const std::size_t arraySize = (p + 4 + 3) / 4 * 4;
  packet.payload.reserve(arraySize);
  packet.payload.push_back(kDid);
  packet.payload.push_back(kSdid);
  packet.payload.push_back(static_cast<std::uint8_t>((p + 1) & 0xFF));
  packet.payload.push_back(sequence);
  packet.payload.insert(packet.payload.end(), payload.begin(), payload.end());
  packet.payload.resize(arraySize, 0);
  out.push_back(std::move(packet));
  sequence = static_cast<std::uint8_t>(sequence + 1);
  payload.clear();
}

namespace {

// Holds the packet being filled and its running sequence number. Bytes reach the output list only
// through close, so the last packet needs a final call.
class Packer {
 public:
  Packer(AncPacketList& out, std::uint16_t line, std::uint8_t wrapping, std::uint8_t coding)
      : out_(out), line_(line), wrapping_(wrapping), coding_(coding) {}

  std::size_t room() const { return kMaxPayload - payload_.size(); }
  bool empty() const { return payload_.empty(); }

  void append(const std::uint8_t* p, std::size_t n) { payload_.insert(payload_.end(), p, p + n); }

  // Byte by byte, closing a full packet whenever more bytes follow.
  void appendFilling(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      // A packet that has just become full stays open until another byte arrives, so no close
      // happens here for data that ends exactly at the limit.
      if (room() == 0) close();
      const std::size_t take = std::min(n, room());
      append(p, take);
      p += take;
      n -= take;
    }
  }

  void close() {
    if (!payload_.empty()) makeAncPacket(out_, payload_, line_, wrapping_, coding_, sequence_);
  }

  // Keeps the set whole when it fits, otherwise splits it between items.
  void appendSplittingAtItems(const std::vector<std::uint8_t>& set) {
    const std::size_t size = set.size();
    if (size <= room()) {
      append(set.data(), size);
      return;
    }
    // The first 20 bytes of a set are kept together in one packet, so a packet with less room is
    // closed first.
    if (room() < 20) close();
    std::size_t segmentStart = 0;
    // Items start after those 20 bytes, each with a 2-byte tag and a 2-byte length. The minimum
    // covers a shorter set, which skips the loop and is appended whole.
    std::size_t pos = std::min<std::size_t>(20, size);
    while (pos < size) {
      if (size - pos < 4) throw assertion_failure("complete acquisition metadata item");
      const std::size_t length = static_cast<std::size_t>(set[pos + 2] << 8 | set[pos + 3]);
      if (length > size - pos - 4) throw assertion_failure("complete acquisition metadata item");
      const std::size_t itemEnd = pos + 4 + length;
      // Everything from segmentStart to pos is known to fit. When the next item would not, that
      // part is written and the item opens a new packet.
      if (itemEnd - segmentStart > room()) {
        append(set.data() + segmentStart, pos - segmentStart);
        close();
        // An item is never divided, so its 4 header bytes and value must fit an empty packet: the
        // longest value is 250 bytes.
        if (length + 4 > kMaxPayload) throw assertion_failure("valid ANC acquisition metadata value length");
        segmentStart = pos;
      }
      pos = itemEnd;
    }
    append(set.data() + segmentStart, size - segmentStart);
  }

 private:
  AncPacketList& out_;
  std::uint16_t line_;
  std::uint8_t wrapping_;
  std::uint8_t coding_;
  std::uint8_t sequence_ = 1;
  std::vector<std::uint8_t> payload_;
};

}  // namespace

void packAcquisitionSets(AncPacketList& out, const std::vector<std::vector<std::uint8_t>>& codedSets,
                         std::uint16_t lineNumber, std::uint8_t wrappingType, std::uint8_t payloadSampleCoding,
                         std::int32_t splitMode) {
  if (wrappingType < 1 || wrappingType > 4)
    throw assertion_failure("valid ANC acquisition metadata wrapping type");
  if (ancBitsPerSample(payloadSampleCoding) != 8)
    throw assertion_failure("supported ANC acquisition metadata sample coding");
  // Packets are built in a local list and swapped in at the end, so a throw leaves out untouched
  // and success replaces its earlier contents.
  AncPacketList packets;
  Packer packer(packets, lineNumber, wrappingType, payloadSampleCoding);
  for (const auto& set : codedSets) {
    switch (splitMode) {
      case 0:
        packer.appendFilling(set.data(), set.size());
        break;
      case 2:
        if (set.size() > kMaxPayload) throw assertion_failure("valid ANC acquisition metadata set length");
        [[fallthrough]];
      case 3:
        // A set that would fill the packet exactly also starts a new one: 100 bytes held and a set
        // of 154 make 254, which closes the packet.
        if (!packer.empty() && (kMaxPayload - packer.room()) + set.size() >= kMaxPayload) packer.close();
        packer.appendFilling(set.data(), set.size());
        break;
      case 4:
        if (!packer.empty() && (kMaxPayload - packer.room()) + set.size() >= kMaxPayload) packer.close();
        [[fallthrough]];
      case 1:
        packer.appendSplittingAtItems(set);
        break;
      default:
        break;
    }
  }
  packer.close();
  out.swap(packets);
}

}  // namespace grvn
