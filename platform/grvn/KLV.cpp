/*
 * Reads big-endian values from a bounded buffer, decodes KLV packet headers, and classifies or
 * builds the 16-byte keys that start them. Multi-byte reads go through one bounds-checked step
 * that advances the position. Key tests compare label bytes but skip byte 7, the register version,
 * so keys that differ just there are treated alike. The content tests build on one another, ending
 * in a mapping from key to item kind.
 */
#include "grvn/KLV.h"

#include "grvn/BER.h"
#include "grvn/ValueTypes.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace grvn {

bool sameLabel(const KLVKey& a, const KLVKey& b) { return labelPrefixMatches(a, b, 16); }

// Compares the first n bytes, with n capped at 16 and byte 7 left out. An n of 0 matches any pair.
bool labelPrefixMatches(const KLVKey& a, const KLVKey& b, std::size_t n) {
  if (n > 16) n = 16;
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 7) continue;
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Unlike the label tests, this one includes byte 7.
bool isZeroKey(const KLVKey& key) {
  for (auto b : key.bytes)
    if (b != 0) return false;
  return true;
}

// Gives 32 lowercase hex digits in four dot-separated groups, 35 characters in all.
std::string keyToString(const KLVKey& key) {
  std::string s;
  // Room for two hex digits and the terminating null that snprintf writes.
  char buf[4];
  for (std::size_t i = 0; i < 16; ++i) {
    if (i != 0 && i % 4 == 0) s += '.';
    std::snprintf(buf, sizeof buf, "%02x", key[i]);
    s += buf;
  }
  return s;
}

// --- ByteReader ----------------------------------------------------------------

const std::uint8_t* ByteReader::take(std::size_t n) {
  // Checked before the position moves, so a failed read leaves the reader where it was. The result
  // points into the underlying buffer and is valid no longer than that buffer.
  if (n > remaining()) throw util::assertion_failure("successful read");
  const std::uint8_t* p = data_ + pos_;
  pos_ += n;
  return p;
}

std::uint8_t ByteReader::u8() { return *take(1); }

std::uint16_t ByteReader::u16() {
  const auto* p = take(2);
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t ByteReader::u32() {
  const auto* p = take(4);
  // The casts come before the shifts because a byte promoted to int could be shifted into the sign
  // bit.
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::uint64_t ByteReader::u64() {
  // The high half is read in its own statement, since the order of two reads inside one expression
  // isn't fixed by the language.
  const std::uint64_t hi = u32();
  return hi << 32 | u32();
}

KLVKey ByteReader::key() {
  KLVKey k;
  std::memcpy(k.data(), take(16), 16);
  return k;
}

MXFRational ByteReader::rational() {
  MXFRational r;
  // Separate statements keep the numerator first. A zero denominator is passed on, so callers must
  // check before dividing.
  r.numerator = i32();
  r.denominator = i32();
  return r;
}

std::vector<std::uint8_t> ByteReader::bytes(std::size_t n) {
  const auto* p = take(n);
  return std::vector<std::uint8_t>(p, p + n);
}

// --- KLV headers -----------------------------------------------------------------

std::uint64_t KLVPacketHeader::end() const {
  const std::uint64_t start = valueOffset();
  // Saturates at the largest 64-bit value instead of wrapping, so a huge length can't yield an end
  // before the start.
  if (length > std::numeric_limits<std::uint64_t>::max() - start) return std::numeric_limits<std::uint64_t>::max();
  return start + length;
}

// Decodes the key and BER length at data; offset is stored as the packet's position. The length
// isn't compared with available, so the value may extend past the buffer and callers must check
// that before reading it.
KLVPacketHeader parseKLVHeader(const std::uint8_t* data, std::size_t available, std::uint64_t offset) {
  // Also keeps available - 16 below from wrapping around.
  if (available < 16) throw util::assertion_failure("complete KLV key");
  KLVPacketHeader h;
  std::memcpy(h.key.data(), data, 16);
  const BERLength len = decodeBER(data + 16, available - 16);
  h.offset = offset;
  h.length = len.value;
  // Key plus encoded length: a length field of 4 bytes gives 20.
  h.headerSize = static_cast<std::uint32_t>(16 + len.size);
  return h;
}

// --- Structure keys ----------------------------------------------------------------

namespace {

constexpr std::uint8_t kPartitionPrefix[13] = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01,
                                               0x00, 0x0D, 0x01, 0x02, 0x01, 0x01};

}  // namespace

// Beyond the prefix, byte 13 must be 2 to 4, byte 14 must be 1 to 4 and byte 15 zero. These are
// the kind and status bytes that partitionPackKey writes.
bool isPartitionPackKey(const KLVKey& key) {
  for (std::size_t i = 0; i < 13; ++i) {
    if (i == 7) continue;
    if (key[i] != kPartitionPrefix[i]) return false;
  }
  return key[13] >= 0x02 && key[13] <= 0x04 && key[14] >= 0x01 && key[14] <= 0x04 && key[15] == 0x00;
}

KLVKey partitionPackKey(PartitionKind kind, PartitionStatus status) {
  return makeKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01,
                 static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(status), 0x00);
}

bool isFillKey(const KLVKey& key) {
  // Fill items exist with register version 1 and 2 in the wild; both match.
  return sameLabel(key, kFillKey);
}

bool isPrimerPackKey(const KLVKey& key) { return sameLabel(key, kPrimerPackKey); }
bool isIndexTableSegmentKey(const KLVKey& key) {
  // Byte 5 may be 0x53 (2-byte lengths) as written by most writers.
  return sameLabel(key, kIndexTableSegmentKey);
}
bool isRandomIndexPackKey(const KLVKey& key) { return sameLabel(key, kRandomIndexPackKey); }

// Index table segments are excluded so that they are handled by their own test and not as a
// general set.
bool isLocalSetKey(const KLVKey& key) {
  return key[0] == 0x06 && key[1] == 0x0E && key[2] == 0x2B && key[3] == 0x34 && key[4] == 0x02 &&
         key[5] == 0x53 && !isIndexTableSegmentKey(key);
}

// Checks the first 12 bytes but not the item type in byte 12, so a match can still have an unknown
// kind.
bool isGCEssenceElementKey(const KLVKey& key) {
  static constexpr std::uint8_t prefix[12] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02,
                                              0x01, 0x00, 0x0D, 0x01, 0x03, 0x01};
  for (std::size_t i = 0; i < 12; ++i) {
    if (i == 7) continue;
    if (key[i] != prefix[i]) return false;
  }
  return true;
}

// Accepts two forms with item type 0x04 or 0x14: the essence element prefix, or one with 0x02 in
// byte 4, where byte 5 may have any value.
bool isGCSystemItemKey(const KLVKey& key) {
  const bool systemType = key[12] == 0x04 || key[12] == 0x14;
  if (!systemType) return false;
  if (isGCEssenceElementKey(key)) return true;
  return key[0] == 0x06 && key[1] == 0x0E && key[2] == 0x2B && key[3] == 0x34 && key[4] == 0x02 &&
         key[6] == 0x01 && key[8] == 0x0D && key[9] == 0x01 && key[10] == 0x03 && key[11] == 0x01;
}

bool isCameraRawPictureKey(const KLVKey& key) {
  static constexpr std::uint8_t a[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x00,
                                         0x0E, 0x06, 0x7F, 0x03, 0x15, 0x01, 0x7F, 0x00};
  static constexpr std::uint8_t b[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x00,
                                         0x0E, 0x06, 0x0D, 0x03, 0x19, 0x01, 0x45, 0x00};
  // Both candidates are tracked in one pass; the key must match one of them throughout, not a
  // mixture.
  bool isA = true, isB = true;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 7) continue;
    isA = isA && key[i] == a[i];
    isB = isB && key[i] == b[i];
  }
  return isA || isB;
}

bool isContentPackageKey(const KLVKey& key) {
  return isGCEssenceElementKey(key) || isGCSystemItemKey(key) || isCameraRawPictureKey(key);
}

GCItemKind gcItemKindOf(const KLVKey& key) {
  // Must precede the switch: the second camera raw key has 0x19 in byte 12, which would fall to
  // Unknown there.
  if (isCameraRawPictureKey(key)) return GCItemKind::Picture;
  if (!isContentPackageKey(key)) return GCItemKind::Unknown;
  switch (key[12]) {
    case 0x04:
    case 0x14:
      return GCItemKind::System;
    case 0x05:
    case 0x15:
      return GCItemKind::Picture;
    case 0x06:
    case 0x16:
      return GCItemKind::Sound;
    case 0x07:
    case 0x17:
      return GCItemKind::Data;
    case 0x18:
      return GCItemKind::Compound;
    default:
      return GCItemKind::Unknown;
  }
}

// Writes 0x01 in byte 7 where the prefix table has 0x00; isGCEssenceElementKey still matches
// because it skips that byte. The arguments aren't validated.
KLVKey makeGCEssenceElementKey(std::uint8_t itemType, std::uint8_t elementCount, std::uint8_t elementType,
                               std::uint8_t elementNumber) {
  return makeKey(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, itemType, elementCount,
                 elementType, elementNumber);
}

}  // namespace grvn
