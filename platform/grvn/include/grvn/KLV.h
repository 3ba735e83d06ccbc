// KLV packets and SMPTE universal labels: bounded big-endian reading of
// values, label comparison, the keys of the MXF structure (partition packs,
// primer, fill, index table segments, random index pack) and generic-container
// essence element keys (SMPTE ST 379-2).
#pragma once

#include "grvn/KLVKey.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace grvn {

// Builds a key from its 16 bytes.
constexpr KLVKey makeKey(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3,
                         std::uint8_t b4, std::uint8_t b5, std::uint8_t b6, std::uint8_t b7,
                         std::uint8_t b8, std::uint8_t b9, std::uint8_t b10, std::uint8_t b11,
                         std::uint8_t b12, std::uint8_t b13, std::uint8_t b14, std::uint8_t b15) {
  return KLVKey(std::array<std::uint8_t, 16>{b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12,
                                             b13, b14, b15});
}

// Labels compared on every byte but byte 7 (the register version).
bool sameLabel(const KLVKey& a, const KLVKey& b);
// The first n bytes of a equal those of b, byte 7 not compared.
bool labelPrefixMatches(const KLVKey& a, const KLVKey& b, std::size_t n);
// True when every byte is 0.
bool isZeroKey(const KLVKey& key);
// "060e2b34.02050101.0d010201.01020400"
std::string keyToString(const KLVKey& key);

// Reads big-endian values from a byte range. Every read checks what remains
// and throws util::assertion_failure "successful read" when the range ends.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t size() const { return size_; }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return size_ - pos_; }
  const std::uint8_t* current() const { return data_ + pos_; }

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  std::uint64_t u64();
  std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  KLVKey key();
  MXFRational rational();
  // Returns a pointer to the next n bytes and moves past them.
  const std::uint8_t* take(std::size_t n);
  void skip(std::size_t n) { take(n); }
  std::vector<std::uint8_t> bytes(std::size_t n);

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Header of one KLV packet: where it starts, its key and the length of its
// value.
struct KLVPacketHeader {
  KLVKey key;
  std::uint64_t offset = 0;       // position of the first key byte
  std::uint64_t length = 0;       // value length
  std::uint32_t headerSize = 0;   // 16 + the size of the coded length
  std::uint64_t valueOffset() const { return offset + headerSize; }
  // First byte after the value; saturates instead of wrapping for hostile
  // lengths (callers compare it with the file size).
  std::uint64_t end() const;
};

// Parses the key and length at data[0..available) as the packet at offset.
// Throws util::assertion_failure "complete KLV key", "valid BER length" or
// "complete BER length".
KLVPacketHeader parseKLVHeader(const std::uint8_t* data, std::size_t available,
                               std::uint64_t offset = 0);

// --- Keys of the MXF structure --------------------------------------------

// Partition pack: 06 0E 2B 34 02 05 01 vv 0D 01 02 01 01 kk ss 00 with kk 02
// header, 03 body, 04 footer and ss 01 open incomplete, 02 closed incomplete,
// 03 open complete, 04 closed complete.
enum class PartitionKind : std::uint8_t { Header = 2, Body = 3, Footer = 4 };
enum class PartitionStatus : std::uint8_t {
  OpenIncomplete = 1,
  ClosedIncomplete = 2,
  OpenComplete = 3,
  ClosedComplete = 4
};
bool isPartitionPackKey(const KLVKey& key);
KLVKey partitionPackKey(PartitionKind kind, PartitionStatus status);
inline PartitionKind partitionKindOf(const KLVKey& key) { return static_cast<PartitionKind>(key[13]); }
inline PartitionStatus partitionStatusOf(const KLVKey& key) {
  return static_cast<PartitionStatus>(key[14]);
}
// Status 2 or 4.
inline bool isClosedPartition(const KLVKey& key) { return key[14] == 2 || key[14] == 4; }
// Status 3 or 4.
inline bool isCompletePartition(const KLVKey& key) { return key[14] == 3 || key[14] == 4; }

inline constexpr KLVKey kPrimerPackKey = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02,
                                                 0x01, 0x01, 0x05, 0x01, 0x00);
inline constexpr KLVKey kFillKey = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x02, 0x03, 0x01, 0x02,
                                           0x10, 0x01, 0x00, 0x00, 0x00);
inline constexpr KLVKey kIndexTableSegmentKey = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D,
                                                        0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00);
inline constexpr KLVKey kRandomIndexPackKey = makeKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01,
                                                      0x02, 0x01, 0x01, 0x11, 0x01, 0x00);
bool isFillKey(const KLVKey& key);
bool isPrimerPackKey(const KLVKey& key);
bool isIndexTableSegmentKey(const KLVKey& key);
bool isRandomIndexPackKey(const KLVKey& key);
// A header metadata set coded as a local set with 2-byte tags and lengths
// (06 0E 2B 34 02 53 ...), index table segments excepted.
bool isLocalSetKey(const KLVKey& key);

// --- Generic container elements (SMPTE ST 379-2) ----------------------------

// Item types (byte 12 of an essence element key): content-package items 0x04
// system, 0x05 picture, 0x06 sound, 0x07 data; generic-container items 0x14
// system, 0x15 picture, 0x16 sound, 0x17 data, 0x18 compound.
enum class GCItemKind { System, Picture, Sound, Data, Compound, Unknown };

// 06 0E 2B 34 01 02 01 vv 0D 01 03 01 tt cc ee nn (byte 7 not compared).
bool isGCEssenceElementKey(const KLVKey& key);
// An element of the system item: an essence element key with item type 0x04
// or 0x14, or a system-scheme key 06 0E 2B 34 02 xx 01 vv 0D 01 03 01 04|14.
bool isGCSystemItemKey(const KLVKey& key);
// The picture element of camera RAW essence as cameras key it, outside the
// generic container's keys: 06 0E 2B 34 01 02 01 vv 0E 06 7F 03 15 01 7F 00
// or 06 0E 2B 34 01 02 01 vv 0E 06 0D 03 19 01 45 00 (byte 7 not compared).
bool isCameraRawPictureKey(const KLVKey& key);
// Any key that is part of a content package (system item, essence element or
// camera RAW picture element, which counts as a picture item).
bool isContentPackageKey(const KLVKey& key);
GCItemKind gcItemKindOf(const KLVKey& key);
// Builds 06 0E 2B 34 01 02 01 01 0D 01 03 01 itemType count elementType number.
KLVKey makeGCEssenceElementKey(std::uint8_t itemType, std::uint8_t elementCount, std::uint8_t elementType,
                               std::uint8_t elementNumber);

}  // namespace grvn
