// Index table segments (SMPTE ST 377-1 clause 11): constant-size (CBE)
// segments with an edit-unit byte count, and variable-size (VBE) segments
// with one entry per edit unit, delta entries for the elements of an edit
// unit, temporal and key-frame offsets and flags.
#pragma once

#include "grvn/KLVKey.h"
#include "grvn/LocalSet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct MXFDeltaEntry {
  std::int8_t posTableIndex = 0;
  std::uint8_t slice = 0;
  std::uint32_t elementDelta = 0;

  friend bool operator==(const MXFDeltaEntry&, const MXFDeltaEntry&) = default;
};

struct MXFIndexEntry {
  // Flags of an entry (ST 377-1 table 35).
  static constexpr std::uint8_t kRandomAccess = 0x80;
  static constexpr std::uint8_t kSequenceHeader = 0x40;
  static constexpr std::uint8_t kOffsetOutOfRange = 0x08;

  std::int8_t temporalOffset = 0;
  std::int8_t keyFrameOffset = 0;
  std::uint8_t flags = 0;
  std::uint64_t streamOffset = 0;
  std::vector<std::uint32_t> sliceOffsets;
  std::vector<MXFRational> posTable;

  friend bool operator==(const MXFIndexEntry&, const MXFIndexEntry&) = default;
};

struct MXFIndexTableSegment {
  std::array<std::uint8_t, 16> instanceUID{};
  MXFRational indexEditRate;
  std::int64_t indexStartPosition = 0;
  std::int64_t indexDuration = 0;
  std::uint32_t editUnitByteCount = 0;  // 0: variable-size entries follow
  std::uint32_t indexSID = 0;
  std::uint32_t bodySID = 0;
  std::uint8_t sliceCount = 0;
  std::uint8_t posTableCount = 0;
  std::vector<MXFDeltaEntry> deltaEntries;
  std::vector<MXFIndexEntry> indexEntries;
  std::optional<std::uint64_t> extStartOffset;
  std::optional<std::uint64_t> vbeByteCount;
  std::optional<bool> singleIndexLocation;
  std::optional<bool> singleEssenceLocation;
  std::optional<bool> forwardIndexDirection;
  // Items of the segment that are none of the above, bytes as read.
  std::vector<MXFLocalItem> otherItems;

  // The edit units [indexStartPosition, indexStartPosition + indexDuration)
  // this segment covers; a constant-size segment of duration 0 covers every
  // edit unit from its start on, any other duration of 0 or below nothing.
  bool covers(std::int64_t editUnit) const;

  friend bool operator==(const MXFIndexTableSegment&, const MXFIndexTableSegment&) = default;
};

namespace grvn {

// Local tags of an index table segment.
namespace indextags {
inline constexpr std::uint16_t kInstanceUID = 0x3C0A;
inline constexpr std::uint16_t kIndexEditRate = 0x3F0B;
inline constexpr std::uint16_t kIndexStartPosition = 0x3F0C;
inline constexpr std::uint16_t kIndexDuration = 0x3F0D;
inline constexpr std::uint16_t kEditUnitByteCount = 0x3F05;
inline constexpr std::uint16_t kIndexSID = 0x3F06;
inline constexpr std::uint16_t kBodySID = 0x3F07;
inline constexpr std::uint16_t kSliceCount = 0x3F08;
inline constexpr std::uint16_t kPosTableCount = 0x3F0E;
inline constexpr std::uint16_t kDeltaEntryArray = 0x3F09;
inline constexpr std::uint16_t kIndexEntryArray = 0x3F0A;
inline constexpr std::uint16_t kExtStartOffset = 0x3F0F;
inline constexpr std::uint16_t kVBEByteCount = 0x3F10;
inline constexpr std::uint16_t kSingleIndexLocation = 0x3F11;
inline constexpr std::uint16_t kSingleEssenceLocation = 0x3F12;
inline constexpr std::uint16_t kForwardIndexDirection = 0x3F13;
}  // namespace indextags

// Parses the value of an index table segment. Throws util::assertion_failure
// naming the broken condition ("valid local item length", "valid index entry
// array", "valid delta entry array", ...) for malformed input; the entry
// arrays are checked against the bytes present before anything is allocated.
MXFIndexTableSegment parseIndexTableSegment(const std::uint8_t* value, std::size_t length);

// Where an edit unit lies in its essence stream, as the index tells it.
struct MXFIndexLookup {
  std::uint64_t streamOffset = 0;  // from the start of the essence container stream
  std::int8_t temporalOffset = 0;
  std::int8_t keyFrameOffset = 0;
  std::uint8_t flags = 0;
  std::uint32_t editUnitByteCount = 0;  // of a CBE segment; 0 for VBE entries
};

// Looks an edit unit up in a set of segments of one index stream. CBE
// segments count their stream offsets on from the bytes of the segments that
// start before them. Returns nullopt when no segment covers the edit unit (or
// a VBE segment lacks its entry). Arithmetic is checked: offsets that would
// overflow give nullopt.
std::optional<MXFIndexLookup> lookupEditUnit(const std::vector<MXFIndexTableSegment>& segments,
                                             std::int64_t editUnit);

}  // namespace grvn
