// Partition packs (SMPTE ST 377-1 clause 7).
#pragma once

#include "grvn/KLVKey.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The fields of a partition pack in file order. A default pack is version 1.2
// with every count and offset 0 and no labels.
struct MXFPartitionPack {
  std::uint16_t majorVersion = 1;
  std::uint16_t minorVersion = 2;
  std::uint32_t kagSize = 0;
  std::uint64_t thisPartition = 0;
  std::uint64_t previousPartition = 0;
  std::uint64_t footerPartition = 0;
  std::uint64_t headerByteCount = 0;
  std::uint64_t indexByteCount = 0;
  std::uint32_t indexSID = 0;
  std::uint64_t bodyOffset = 0;
  std::uint32_t bodySID = 0;
  KLVKey operationalPattern;
  std::vector<KLVKey> essenceContainers;

  friend bool operator==(const MXFPartitionPack&, const MXFPartitionPack&) = default;
};

namespace grvn {

// Byte offsets of fields from the first key byte of a partition pack written
// with a 4-byte BER length (16-byte key, 4-byte length, then the fields).
inline constexpr std::size_t kPartitionFooterPartitionOffset = 44;
inline constexpr std::size_t kPartitionIndexByteCountOffset = 60;
inline constexpr std::size_t kPartitionIndexSIDOffset = 68;
// Fixed part of the value: 80 bytes before the essence container batch.
inline constexpr std::size_t kPartitionPackFixedSize = 80;

// Parses the value of a partition pack. Throws util::assertion_failure
// "complete partition pack" when the fixed fields do not fit and "valid
// essence container batch" when the label batch is malformed or longer than
// the value.
MXFPartitionPack parsePartitionPack(const std::uint8_t* value, std::size_t length);

}  // namespace grvn
