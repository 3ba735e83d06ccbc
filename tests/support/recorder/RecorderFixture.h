// Recordings laid out the way the maker's recorder writes its clips, and the
// clip and reserve files that an interrupted recording leaves behind.
//
// A recording is one MXF file: a closed complete header partition (partition
// pack, primer pack, the header metadata sets with their items in the
// recorder's order, fill to a 512-byte boundary, one constant-size index
// table segment opening a 512-byte block, fill), then frame-wrapped edit
// units of one fixed size: a system item (system metadata pack, package
// metadata with the package UMID at byte 100), fill, and the picture element
// under the maker's essence key at byte 512. Every set of a kind has the same
// item order, so its fields sit at fixed positions from the first key byte:
//
//   Preface                 LastModifiedDate at 206
//   Identification          ProductVersion at 88, ModificationDate at 182
//   Material Package        PackageUID at 44, time stamps at 204 and 216
//   Source Package          time stamps at 224 and 236
//   Timeline Track          EditRate at 60
//   Sequence (100 bytes)    Duration at 92
//   Timecode Component (95) Duration at 87
//   Source Clip (128)       Duration at 120
//   Picture descriptor      StoredHeight 113, StoredWidth 121, coding label 161
//
// Everything is encoded with the MXF kit's writer primitives.
#pragma once

#include "grvn/BER.h"
#include "grvn/KLVKey.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace recorder {

using Bytes = std::vector<std::uint8_t>;

struct Options {
  MXFRational editRate{24000, 1001};
  std::uint32_t width = 4096;
  std::uint32_t height = 2160;
  // 1 to 3: the maker's picture coding labels; any other value: a label of
  // another coding.
  int pictureLabel = 1;
  // Bytes of every edit unit: a multiple of 512, at least 2048.
  std::uint32_t editUnitSize = 131072;
  std::array<std::uint16_t, 5> productVersion{2, 1, 0, 7, 1};
  // Sets that a damaged header lacks.
  bool materialPackage = true;
  bool timelineTracks = true;
  bool pictureDescriptor = true;
  // Extra fill behind the index table segment, in 512-byte blocks.
  std::uint32_t extraHeaderBlocks = 0;
};

// Positions of the sets in the header partition.
struct Layout {
  std::size_t headerLength = 0;  // partition, metadata, index segment and fill
  std::size_t indexOffset = 0;   // the 512-byte block that opens the index segment
  std::size_t preface = 0;
  std::size_t identification = 0;
  std::size_t materialPackage = 0;
  std::size_t sourcePackage = 0;
  std::size_t descriptor = 0;
  std::vector<std::size_t> tracks;
  std::vector<std::size_t> sequences;
  std::vector<std::size_t> timecodeComponents;
  std::vector<std::size_t> sourceClips;
};

class Recording {
 public:
  explicit Recording(const Options& options = {});

  const Options& options() const { return options_; }
  const Layout& layout() const { return layout_; }
  // The header partition, layout().headerLength bytes.
  const Bytes& header() const { return header_; }
  const std::array<std::uint8_t, 32>& packageUmid() const { return umid_; }

  // Edit unit n: continuity count n (modulo 65536), the package UMID, and a
  // picture element filling the unit whose bytes come from essenceByte
  // (never zero).
  Bytes editUnit(std::uint64_t n) const;
  // Edit unit n carrying the payload as its picture element (a fill packet
  // after it makes up the unit size).
  Bytes editUnit(std::uint64_t n, const Bytes& payload) const;
  // The first bytes of unit n, up to the key and length of a picture
  // element of payloadBytes.
  Bytes unitHead(std::uint64_t n, std::size_t payloadBytes) const;
  // The header followed by edit units 0 .. count-1.
  Bytes stream(std::uint64_t count) const;

  // Byte i of the picture element of unit n in the default edit units.
  static std::uint8_t essenceByte(std::uint64_t n, std::size_t i);
  // The payload bytes of a picture element that fills a whole unit.
  std::size_t fullPayload() const;

 private:
  Options options_;
  Layout layout_;
  Bytes header_;
  std::array<std::uint8_t, 32> umid_{};
};

// The edit-unit size that holds a picture element of that many bytes.
std::uint32_t editUnitSizeFor(std::size_t payloadBytes);

// Offsets of a unit's parts.
inline constexpr std::size_t kContinuityOffset = 25;
inline constexpr std::size_t kUnitUmidOffset = 100;
inline constexpr std::size_t kEssenceKeyOffset = 512;
// Where a picture element's value starts: behind the key and the length the
// kit writes (4 bytes, 8 for elements above 16 MiB - 1).
inline std::size_t essenceValueOffset(std::size_t payloadBytes) {
  return kEssenceKeyOffset + 16 + grvn::berWriterSize(payloadBytes);
}

// Writes bytes to a new or truncated file; throws std::runtime_error.
void writeFile(const std::filesystem::path& path, const Bytes& bytes);

// The files an interrupted recording leaves: the clip file holds the first
// cut bytes of the stream, the reserve file the rest followed by zeroFill
// zero bytes.
void writeInterrupted(const Bytes& stream, std::size_t cut, std::size_t zeroFill, const std::filesystem::path& clip,
                      const std::filesystem::path& reserve);

// The same for long recordings, without holding them in memory: of every
// unit only its first headBytes are written, the rest of both files are
// holes (read as zero). The recording has units edit units; the clip file
// ends cutBytes into unit cutUnit (the whole header and units before it),
// the reserve file holds the rest.
void writeSparseInterrupted(const Recording& recording, std::uint64_t units, std::uint64_t cutUnit,
                            std::uint64_t cutBytes, std::size_t headBytes, const std::filesystem::path& clip,
                            const std::filesystem::path& reserve);

}  // namespace recorder
