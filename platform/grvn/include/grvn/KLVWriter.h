// Encoding primitives of the MXF kit: big-endian values, KLV headers with the
// BER lengths writers use (4 bytes, 8 bytes for values over 16 MiB - 1),
// local sets, partition packs, primer packs, index table segments, random
// index packs and KAG fill. Every function appends to a byte vector.
#pragma once

#include "grvn/BER.h"
#include "grvn/HeaderMetadataTypes.h"
#include "grvn/Index.h"
#include "grvn/KLV.h"
#include "grvn/KLVKey.h"
#include "grvn/Partition.h"
#include "grvn/Primer.h"
#include "grvn/RIP.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace grvn {

// Big-endian appends to a byte vector.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  ByteWriter& u8(std::uint8_t v);
  ByteWriter& u16(std::uint16_t v);
  ByteWriter& u32(std::uint32_t v);
  ByteWriter& u64(std::uint64_t v);
  ByteWriter& i8(std::int8_t v) { return u8(static_cast<std::uint8_t>(v)); }
  ByteWriter& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
  ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  ByteWriter& i64(std::int64_t v) { return u64(static_cast<std::uint64_t>(v)); }
  ByteWriter& key(const KLVKey& k);
  ByteWriter& uid(const std::array<std::uint8_t, 16>& u);
  ByteWriter& rational(const MXFRational& r);
  // 8 bytes: year, month, day, hour, minute, second, quarter-milliseconds.
  ByteWriter& timestamp(const MXFTimestamp& t);
  // The 32 bytes of a basic UMID (kind other than 1) or 64 of an extended one;
  // short byte lists are padded with zeros.
  ByteWriter& umid(const UMID& u);
  // UTF-16BE without terminator.
  ByteWriter& utf16(std::wstring_view text);
  ByteWriter& raw(const std::uint8_t* data, std::size_t size);
  ByteWriter& raw(const std::vector<std::uint8_t>& bytes) { return raw(bytes.data(), bytes.size()); }
  // Batch or array header: element count and element size.
  ByteWriter& batchHeader(std::uint32_t count, std::uint32_t elementSize);

  std::vector<std::uint8_t>& bytes() { return out_; }

 private:
  std::vector<std::uint8_t>& out_;
};

// Key and BER length of a packet of the given value length: 4-byte length
// (0x83) up to 0xFFFFFF, else 8-byte (0x87).
void appendKLVHeader(std::vector<std::uint8_t>& out, const KLVKey& key, std::uint64_t length);
// Key, length and value.
void appendKLV(std::vector<std::uint8_t>& out, const KLVKey& key, const std::uint8_t* value, std::size_t length);
inline void appendKLV(std::vector<std::uint8_t>& out, const KLVKey& key, const std::vector<std::uint8_t>& value) {
  appendKLV(out, key, value.data(), value.size());
}

// Builds the items of one local set (2-byte tag, 2-byte length, value) in the
// order they are added. A value longer than 65535 bytes throws
// util::assertion_failure "local item fits".
class LocalSetWriter {
 public:
  LocalSetWriter& add(std::uint16_t tag, const std::uint8_t* value, std::size_t length);
  LocalSetWriter& add(std::uint16_t tag, const std::vector<std::uint8_t>& value) {
    return add(tag, value.data(), value.size());
  }
  LocalSetWriter& addU8(std::uint16_t tag, std::uint8_t v);
  LocalSetWriter& addU16(std::uint16_t tag, std::uint16_t v);
  LocalSetWriter& addU32(std::uint16_t tag, std::uint32_t v);
  LocalSetWriter& addU64(std::uint16_t tag, std::uint64_t v);
  LocalSetWriter& addI64(std::uint16_t tag, std::int64_t v) { return addU64(tag, static_cast<std::uint64_t>(v)); }
  LocalSetWriter& addBool(std::uint16_t tag, bool v) { return addU8(tag, v ? 1 : 0); }
  LocalSetWriter& addKey(std::uint16_t tag, const KLVKey& k);
  LocalSetWriter& addUID(std::uint16_t tag, const std::array<std::uint8_t, 16>& u);
  LocalSetWriter& addRational(std::uint16_t tag, const MXFRational& r);
  LocalSetWriter& addTimestamp(std::uint16_t tag, const MXFTimestamp& t);
  LocalSetWriter& addUMID(std::uint16_t tag, const UMID& u);
  LocalSetWriter& addUTF16(std::uint16_t tag, std::wstring_view text);
  // A batch or array of 16-byte UIDs/labels (strong references, label sets).
  LocalSetWriter& addUIDBatch(std::uint16_t tag, const std::vector<std::array<std::uint8_t, 16>>& uids);
  LocalSetWriter& addKeyBatch(std::uint16_t tag, const std::vector<KLVKey>& keys);

  const std::vector<std::uint8_t>& items() const { return items_; }
  // The whole set: key, BER length (appendKLVHeader) and items.
  std::vector<std::uint8_t> encode(const KLVKey& setKey) const;
  void appendTo(std::vector<std::uint8_t>& out, const KLVKey& setKey) const;

 private:
  std::vector<std::uint8_t> items_;
};

// The whole partition pack KLV with a 4-byte BER length, so that
// FooterPartition lies at byte 44 and IndexByteCount/IndexSID at 60 to 71
// from the first key byte.
std::vector<std::uint8_t> encodePartitionPack(const KLVKey& partitionKey, const MXFPartitionPack& pack);
// The whole primer pack KLV.
std::vector<std::uint8_t> encodePrimerPack(const MXFPrimerPack& primer);
// The whole index table segment KLV (static local tags). Entries are coded
// with the segment's slice and pos table counts.
std::vector<std::uint8_t> encodeIndexTableSegment(const MXFIndexTableSegment& segment);
// The whole random index pack KLV including its trailing overall length.
std::vector<std::uint8_t> encodeRandomIndexPack(const std::vector<MXFRIPEntry>& entries);

// Bytes of fill to add at position so that the next packet starts on a
// multiple of kag: 0 when already aligned or kag is 0 or 1; otherwise at
// least 17 (the smallest fill packet), adding a whole KAG when the gap is
// shorter.
std::uint64_t kagFillSize(std::uint64_t position, std::uint32_t kag);
// Appends one fill packet of exactly totalSize bytes (0 appends nothing;
// 1 to 16 throws util::assertion_failure "fill fits").
void appendFill(std::vector<std::uint8_t>& out, std::uint64_t totalSize);

}  // namespace grvn
