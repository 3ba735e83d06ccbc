/*
 * Recognises a DPX header by its magic, which also gives the byte order, and sorts the reference
 * codes of image element 1 into full, video or unstated levels.
 */
#include "sequence/SeqDpxHeader.h"

#include <cstring>

namespace seq {

bool DpxMagic(const std::uint8_t* header, std::size_t size, bool* bigEndian) {
  if (header == nullptr || size < 4) return false;
  bool big = false;
  if (std::memcmp(header, "SDPX", 4) == 0) {
    big = true;
  } else if (std::memcmp(header, "XPDS", 4) != 0) {
    return false;
  }
  if (bigEndian != nullptr) *bigEndian = big;
  return true;
}

DpxLevels DpxStatedLevels(const DpxFields& fields) {
  const std::uint32_t bits = fields.U8(dpx::kElement + dpx::kBitSize);
  // Only these depths go on, so bits - 8 cannot wrap below. At 10 bits, 16 << 2 = 64 and 235 << 2
  // = 940 count as video.
  if (bits != 8 && bits != 10 && bits != 12 && bits != 16) return DpxLevels::kUnstated;
  const std::uint32_t low = fields.U32(dpx::kElement + dpx::kRefLowCode);
  const std::uint32_t high = fields.U32(dpx::kElement + dpx::kRefHighCode);
  if (low == dpx::kUndefined32 || high == dpx::kUndefined32 || low >= high) return DpxLevels::kUnstated;
  if (low == 0 && high == (1u << bits) - 1u) return DpxLevels::kFull;
  if (low == (16u << (bits - 8)) && high == (235u << (bits - 8))) return DpxLevels::kVideo;
  return DpxLevels::kUnstated;
}

}  // namespace seq
