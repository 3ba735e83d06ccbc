// KLV keys of the metadata dictionary: the key ordering used by every ordered
// container of keys, match patterns (a key with a per-byte mask) and the
// catalogue of pattern and label constants.
//
// Every constant here is constexpr: it is constant-initialised, so it exists
// before any code of the library runs and never changes.
#pragma once

#include "grvn/KLVKey.h"

#include <array>
#include <cstddef>
#include <cstdint>

using KLVKeyBytes = std::array<std::uint8_t, 16>;

// Strict weak order of keys that ignores byte 7 (the version byte): bytes 0-6
// are compared as unsigned bytes, then bytes 8-15. Two keys that differ only in
// byte 7 are equivalent. No mask is consulted.
struct KLVKeyLess {
  constexpr bool operator()(const KLVKey& a, const KLVKey& b) const {
    for (std::size_t i = 0; i < 16; ++i) {
      if (i == 7) {
        continue;
      }
      if (a.bytes[i] != b.bytes[i]) {
        return a.bytes[i] < b.bytes[i];
      }
    }
    return false;
  }
};

// A key with a per-byte match mask. A key matches when it agrees with `key` on
// every bit that `mask` keeps.
struct KLVKeyPattern {
  KLVKey key;
  KLVKeyBytes mask{};

  // Default mask: 0xFF on every byte except byte 7 whose key byte is not zero;
  // byte 7 and every zero byte of the key are free.
  constexpr explicit KLVKeyPattern(const KLVKey& k) : key(k), mask(defaultMask(k)) {}
  // Explicit mask, used unchanged (byte 7 included).
  constexpr KLVKeyPattern(const KLVKey& k, const KLVKeyBytes& m) : key(k), mask(m) {}

  static constexpr KLVKeyBytes defaultMask(const KLVKey& k) {
    KLVKeyBytes m{};
    for (std::size_t i = 0; i < 16; ++i) {
      m[i] = (i != 7 && k.bytes[i] != 0) ? 0xFF : 0x00;
    }
    return m;
  }

  // `bytes` points at 16 key bytes in file order.
  constexpr bool matches(const std::uint8_t* bytes) const {
    for (std::size_t i = 0; i < 16; ++i) {
      if (((bytes[i] ^ key.bytes[i]) & mask[i]) != 0) {
        return false;
      }
    }
    return true;
  }
  constexpr bool matches(const KLVKey& k) const { return matches(k.bytes.data()); }
};

// Kind of a generic-container (or content-package) essence element, from the
// item type in byte 12 of a key that matched anyEssenceElementKey.
enum class EssenceElementKind { None, Picture, Sound, Data };

constexpr EssenceElementKind essenceElementKind(const KLVKey& k) {
  switch (k.bytes[12] & ~0x10u) {
    case 0x05: return EssenceElementKind::Picture;
    case 0x06: return EssenceElementKind::Sound;
    case 0x07: return EssenceElementKind::Data;
    default: return EssenceElementKind::None;
  }
}

// Identifier formed from a base and a 16-bit code: the code goes into bytes 2
// and 3, most significant byte first.
constexpr KLVKey deriveIdentifier(const KLVKey& base, std::uint16_t code) {
  KLVKey k = base;
  k.bytes[2] = static_cast<std::uint8_t>(code >> 8);
  k.bytes[3] = static_cast<std::uint8_t>(code & 0xFF);
  return k;
}

namespace klv_detail {

constexpr KLVKey key(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                     std::uint8_t b5, std::uint8_t b6, std::uint8_t b7, std::uint8_t b8, std::uint8_t b9,
                     std::uint8_t b10, std::uint8_t b11, std::uint8_t b12, std::uint8_t b13,
                     std::uint8_t b14, std::uint8_t b15) {
  return KLVKey(KLVKeyBytes{b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15});
}

// Mask with 0xFF everywhere except the listed bytes, which are 0x00.
constexpr KLVKeyBytes maskExcept(std::size_t a, std::size_t b = 16) {
  KLVKeyBytes m{};
  for (std::size_t i = 0; i < 16; ++i) {
    m[i] = (i == a || i == b) ? 0x00 : 0xFF;
  }
  return m;
}

constexpr KLVKeyBytes kNibble13Mask = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0x00, 0x00};
constexpr KLVKeyBytes kThrough13Mask = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
constexpr KLVKeyBytes kSoundCodingMask = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF};

constexpr KLVKeyPattern gcSound(std::uint8_t nn) {
  return KLVKeyPattern(key(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x16, 0x00, nn, 0x00));
}
constexpr KLVKeyPattern mpeg2Family(std::uint8_t pp) {
  return KLVKeyPattern(key(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x00, 0x04, 0x01, 0x02, 0x02, 0x01, pp, 0x00, 0x00));
}
constexpr KLVKeyPattern codingNode(std::uint8_t version, std::uint8_t node) {
  return KLVKeyPattern(key(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, version, 0x04, 0x01, 0x02, 0x02, 0x01, node, 0x00, 0x00),
                       kThrough13Mask);
}
constexpr KLVKeyPattern codingSubNode(std::uint8_t version, std::uint8_t node, std::uint8_t sub) {
  return KLVKeyPattern(key(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, version, 0x04, 0x01, 0x02, 0x02, 0x01, node, sub, 0x00));
}

constexpr KLVKey kDerivedBaseA = key(0x4C, 0x50, 0x00, 0x00, 0x95, 0xD8, 0x11, 0xE1, 0xBB, 0xB2, 0x10, 0x9A, 0xDD, 0x4A, 0xC6, 0x8C);
constexpr KLVKey kDerivedBaseB = key(0xE1, 0x0F, 0x00, 0x00, 0xF1, 0xA1, 0x11, 0xEE, 0xA5, 0xF7, 0x3C, 0x52, 0x82, 0x6F, 0xC2, 0x3D);
constexpr KLVKey kInvalidUtf8Base = key(0xED, 0xA1, 0x00, 0x00, 0x7C, 0x1B, 0x11, 0xE2, 0x93, 0xB3, 0x08, 0x00, 0x27, 0x31, 0x24, 0x6C);

}  // namespace klv_detail

// ---- Pattern constants ----

// Every generic-container essence element key (bytes 7 and 12-15 free); the
// item type in byte 12 then selects the kind (essenceElementKind).
inline constexpr KLVKeyPattern anyEssenceElementKey(
    klv_detail::key(0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x00, 0x0D, 0x01, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00));

// Every group key of the generic-container node (system items and system
// metadata packs; bytes 5, 7 and 12-15 free).
inline constexpr KLVKeyPattern anyContainerGroupKey(
    klv_detail::key(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x00, 0x01, 0x00, 0x0D, 0x01, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00));

// Every dark-property key of a user-defined acquisition metadata set: the item
// tag sits in bytes 10-11 (bytes 7, 10 and 11 free).
inline constexpr KLVKeyPattern anyDarkPropertyKey(
    klv_detail::key(0x9C, 0xEF, 0x38, 0xE7, 0xD8, 0x04, 0x25, 0xC1, 0xC3, 0xD1, 0x00, 0x00, 0x9C, 0xAD, 0x11, 0xE0));

// User-defined set identifiers; bytes 10-11 carry the lens type, camera model
// or camera code. The explicit masks make every other byte count, byte 7 too.
inline constexpr KLVKeyPattern lensProtocolSetKey(
    klv_detail::key(0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x4F, 0x00, 0x00, 0xF0, 0xC0, 0x11, 0x81),
    klv_detail::maskExcept(10, 11));
inline constexpr KLVKeyPattern cameraProcessSetKey(
    klv_detail::key(0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x50, 0x00, 0x00, 0xF0, 0xC0, 0x11, 0x81),
    klv_detail::maskExcept(10, 11));
inline constexpr KLVKeyPattern captureSettingsSetKey(
    klv_detail::key(0x96, 0x69, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x20, 0x51, 0x00, 0x00, 0xF0, 0xC0, 0x11, 0x81),
    klv_detail::maskExcept(10, 11));

// Organisation-registered transfer characteristic labels of the 0E.06 node
// (bytes 7, 14 and 15 free); its key is the base of the private gamma labels.
inline constexpr KLVKeyPattern privateGammaLabelKey(
    klv_detail::key(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, 0x01, 0x00, 0x00));

// Labels under 0E.06.0D.03.02.02 (bytes 7, 14 and 15 free).
inline constexpr KLVKeyPattern privateLabelFamily0D03Key(
    klv_detail::key(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x0D, 0x03, 0x02, 0x02, 0x00, 0x00));

// Every organisationally registered label (byte 8 = 0E).
inline constexpr KLVKeyPattern anyPrivateLabelKey(
    klv_detail::key(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00));

// UUID-form identifiers that differ only in byte 11.
inline constexpr KLVKeyPattern uuidFamily8A39Key(
    klv_detail::key(0x8A, 0x39, 0x08, 0x00, 0x46, 0x78, 0x03, 0x1C, 0x78, 0x6D, 0x4D, 0x00, 0x82, 0x80, 0x11, 0xDE),
    klv_detail::maskExcept(11));

// Generic-container sound elements (item type 16) of element types 01 to 0C,
// any element count (byte 13) and number (byte 15). Index i is type i + 1.
inline constexpr std::array<KLVKeyPattern, 12> gcSoundElementKeys = {
    klv_detail::gcSound(0x01), klv_detail::gcSound(0x02), klv_detail::gcSound(0x03), klv_detail::gcSound(0x04),
    klv_detail::gcSound(0x05), klv_detail::gcSound(0x06), klv_detail::gcSound(0x07), klv_detail::gcSound(0x08),
    klv_detail::gcSound(0x09), klv_detail::gcSound(0x0A), klv_detail::gcSound(0x0B), klv_detail::gcSound(0x0C)};

// MPEG-2 profile-and-level nodes 01.01 to 01.05 (bytes 7, 14 and 15 free).
inline constexpr std::array<KLVKeyPattern, 5> mpeg2PictureCodingFamilyKeys = {
    klv_detail::mpeg2Family(0x01), klv_detail::mpeg2Family(0x02), klv_detail::mpeg2Family(0x03),
    klv_detail::mpeg2Family(0x04), klv_detail::mpeg2Family(0x05)};

// MPEG-2 sub-node 01.05.20 (bytes 7 and 15 free).
inline constexpr KLVKeyPattern mpeg2Family010520Key(
    klv_detail::key(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x00, 0x04, 0x01, 0x02, 0x02, 0x01, 0x05, 0x20, 0x00));

// Picture coding labels 01.30 to 01.3F (byte 13 compared on its high nibble).
inline constexpr KLVKeyPattern h264Family3xKey(
    klv_detail::key(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0A, 0x04, 0x01, 0x02, 0x02, 0x01, 0x30, 0x00, 0x00),
    klv_detail::kNibble13Mask);

// H.264 nodes 01.31 and 01.32.
inline constexpr std::array<KLVKeyPattern, 2> h264FamilyKeys = {klv_detail::codingNode(0x0A, 0x31),
                                                               klv_detail::codingNode(0x0A, 0x32)};

// H.264 sub-nodes 01.32.21, 01.32.31 and 01.32.32 (bytes 7 and 15 free).
inline constexpr std::array<KLVKeyPattern, 3> h264SubFamilyKeys = {klv_detail::codingSubNode(0x0A, 0x32, 0x21),
                                                                  klv_detail::codingSubNode(0x0A, 0x32, 0x31),
                                                                  klv_detail::codingSubNode(0x0D, 0x32, 0x32)};

// Picture coding labels 01.40 to 01.4F (byte 13 compared on its high nibble).
inline constexpr KLVKeyPattern codingFamily4xKey(
    klv_detail::key(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D, 0x04, 0x01, 0x02, 0x02, 0x01, 0x40, 0x00, 0x00),
    klv_detail::kNibble13Mask);

// Coding nodes 01.41 to 01.46.
inline constexpr std::array<KLVKeyPattern, 6> codingFamily41To46Keys = {
    klv_detail::codingNode(0x0D, 0x41), klv_detail::codingNode(0x0D, 0x42), klv_detail::codingNode(0x0D, 0x43),
    klv_detail::codingNode(0x0D, 0x44), klv_detail::codingNode(0x0D, 0x45), klv_detail::codingNode(0x0D, 0x46)};

// Sound coding labels under 04.02.02.02.04 whose byte 15 is 00 (bytes 13-14
// free; byte 15 counts although it is zero).
inline constexpr KLVKeyPattern compressedSoundCodingFamilyKey(
    klv_detail::key(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D, 0x04, 0x02, 0x02, 0x02, 0x04, 0x00, 0x00, 0x00),
    klv_detail::kSoundCodingMask);

// ---- Other constants ----

// ITU-R BT.709 transfer characteristic.
inline constexpr KLVKey bt709TransferLabel =
    klv_detail::key(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x04, 0x01, 0x01, 0x01, 0x01, 0x02, 0x00, 0x00);

// The 3:2 picture aspect ratio.
inline constexpr MXFRational aspectRatio3x2{3, 2};

// Derived identifiers of base A: codes 0001-000C, 0101, 000D-0013.
inline constexpr std::array<KLVKey, 20> derivedIdentifiersA = {
    deriveIdentifier(klv_detail::kDerivedBaseA, 0x0001), deriveIdentifier(klv_detail::kDerivedBaseA, 0x0002),
    deriveIdentifier(klv_detail::kDerivedBaseA, 0x0003), deriveIdentifier(klv_detail::kDerivedBaseA, 0x0004),
    deriveIdentifier(klv_detail::kDerivedBaseA, 0x0005), deriveIdentifier(klv_detail::kDerivedBaseA, 0x0006),
    deriveIdentifier(klv_detail::kDerivedBaseA, 0x0007), deriveIdentifier(klv_detail::kDerivedBaseA, 0x0008),
    deriveIdentifier(klv_detail::kDerivedBaseA, 0x0009), deriveIdentifier(klv_detail::kDerivedBaseA, 0x000A),
    deriveIdentifier(klv_detail::kDerivedBaseA, 0x000B), deriveIdentifier(klv_detail::kDerivedBaseA, 0x000C),
    deriveIdentifier(klv_detail::kDerivedBaseA, 0x0101), deriveIdentifier(klv_detail::kDerivedBaseA, 0x000D),
    deriveIdentifier(klv_detail::kDerivedBaseA, 0x000E), deriveIdentifier(klv_detail::kDerivedBaseA, 0x000F),
    deriveIdentifier(klv_detail::kDerivedBaseA, 0x0010), deriveIdentifier(klv_detail::kDerivedBaseA, 0x0011),
    deriveIdentifier(klv_detail::kDerivedBaseA, 0x0012), deriveIdentifier(klv_detail::kDerivedBaseA, 0x0013)};

// Derived identifiers of base B: codes 0001-0003.
inline constexpr std::array<KLVKey, 3> derivedIdentifiersB = {deriveIdentifier(klv_detail::kDerivedBaseB, 0x0001),
                                                             deriveIdentifier(klv_detail::kDerivedBaseB, 0x0002),
                                                             deriveIdentifier(klv_detail::kDerivedBaseB, 0x0003)};

// The same bytes as base A codes 0001-000C and 0101 (the first 13 of
// derivedIdentifiersA).
inline constexpr std::array<KLVKey, 13> repeatedIdentifiers = {
    derivedIdentifiersA[0], derivedIdentifiersA[1], derivedIdentifiersA[2],  derivedIdentifiersA[3],
    derivedIdentifiersA[4], derivedIdentifiersA[5], derivedIdentifiersA[6],  derivedIdentifiersA[7],
    derivedIdentifiersA[8], derivedIdentifiersA[9], derivedIdentifiersA[10], derivedIdentifiersA[11],
    derivedIdentifiersA[12]};

// Identifier the NRT XML writer's invalid-UTF-8 filter reports dropped items
// under.
inline constexpr KLVKey invalidUtf8ItemMessageId = deriveIdentifier(klv_detail::kInvalidUtf8Base, 0x0001);
