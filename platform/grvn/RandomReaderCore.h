// Internal: bounded access to the byte stream of an MXF file, shared by the
// random and partial readers.
#pragma once

#include "grvn/KLV.h"
#include "grvn/Partition.h"
#include "grvn/RIP.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <vector>

namespace grvn::detail {

// Largest single packet of header metadata, index or system item the readers
// load into memory.
inline constexpr std::uint64_t kMaxMetadataPacket = 64ull << 20;
// Run-in bytes searched for the header partition pack (SMPTE ST 377-1).
inline constexpr std::uint64_t kMaxRunIn = 65536;

class StreamAccess {
 public:
  explicit StreamAccess(std::shared_ptr<std::istream> stream);

  std::uint64_t size() const { return size_; }
  // Reads exactly n bytes at offset; throws util::assertion_failure "read
  // within file" when they are not all present and "successful read" when
  // the stream fails.
  void read(std::uint64_t offset, void* dst, std::size_t n);
  // The key and length of the packet at offset (the value need not be
  // present).
  KLVPacketHeader header(std::uint64_t offset);
  // Reads a whole value, checking that it lies within the file and is at most
  // limit bytes ("KLV within file", "KLV size within limits").
  void value(const KLVPacketHeader& h, std::vector<std::uint8_t>& out, std::uint64_t limit);
  // Whether the value of the packet lies within the file.
  bool complete(const KLVPacketHeader& h) const { return h.end() <= size_; }

 private:
  void readDirect(std::uint64_t offset, void* dst, std::size_t n);

  std::shared_ptr<std::istream> stream_;
  std::uint64_t size_ = 0;
  // Read-ahead window for the many small reads of a KLV walk.
  static constexpr std::size_t kWindow = 65536;
  std::vector<std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
};

// Position of the header partition pack (the run-in length): 0 when the file
// starts with one, else the first header partition key within the first 64 KiB.
// Throws util::assertion_failure "MXF header partition" when there is none.
std::uint64_t findRunIn(StreamAccess& s);

struct PartitionAt {
  KLVKey key;
  MXFPartitionPack pack;
  std::uint64_t position = 0;  // absolute file position of the pack's key
  std::uint64_t packEnd = 0;   // absolute position after the pack
};

// Reads the partition pack at an absolute position. Throws
// util::assertion_failure "partition pack" when there is none.
PartitionAt readPartitionAt(StreamAccess& s, std::uint64_t position);

// The random index pack at the end of the file, or nullopt when the file does
// not end with one.
std::optional<std::vector<MXFRIPEntry>> readRIP(StreamAccess& s);

}  // namespace grvn::detail
