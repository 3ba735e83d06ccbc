// Internal: bounded access to the byte stream of an MXF file, shared by the
// random and partial readers.
#pragma once

#include "grvn/FileDevice.h"
#include "grvn/KLV.h"
#include "grvn/Partition.h"
#include "grvn/RIP.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace grvn::detail {

// Largest single packet of header metadata, index or system item the readers
// load into memory.
inline constexpr std::uint64_t kMaxMetadataPacket = 64ull << 20;
// Run-in bytes searched for the header partition pack (SMPTE ST 377-1).
inline constexpr std::uint64_t kMaxRunIn = 65536;

// Memory aligned to a page, for blocks of a file.
class PageBuffer {
 public:
  PageBuffer() = default;
  ~PageBuffer();
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;
  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t capacity() const { return capacity_; }
  // Room for at least n bytes; the contents are not kept. Throws
  // std::bad_alloc.
  void reserve(std::size_t n);

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
};

// A second thread that reads one part of a large read from the kit's file
// device while the reading thread reads the rest: copying out of the page
// cache is bound by one processor's memory traffic, two go nearly twice as
// fast. Owned by one reader; started at its first large read.
class ReadHelper {
 public:
  ReadHelper();  // throws std::system_error when no thread can be started
  ~ReadHelper();
  ReadHelper(const ReadHelper&) = delete;
  ReadHelper& operator=(const ReadHelper&) = delete;
  // Starts reading n bytes at offset into dst.
  void start(grvn::file_device& device, char* dst, std::size_t n, std::uint64_t offset);
  // Waits for the part started last; whether all of it was read.
  bool wait();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  grvn::file_device* device_ = nullptr;
  char* dst_ = nullptr;
  std::size_t n_ = 0;
  std::uint64_t offset_ = 0;
  bool pending_ = false, busy_ = false, ok_ = true, stop_ = false;
  std::thread thread_;
};

// Reads an MXF file in blocks: every access is served from the block in
// memory, and a miss reads a new block that starts where the access starts
// (on the kit's device: at the 4 KiB boundary at or before it) and holds the
// read-ahead (64 KiB for metadata and for walks from package to package, at
// least 1 MiB for essence) or the whole range asked for when that is larger.
// A stream over the kit's own file device (pardeck::fam_stream) is read
// straight from the device at file offsets, past the stream's small buffer;
// any other stream through seeks and reads.
class StreamAccess {
 public:
  explicit StreamAccess(std::shared_ptr<std::istream> stream);

  std::uint64_t size() const { return size_; }
  // Reads exactly n bytes at offset; throws util::assertion_failure "read
  // within file" when they are not all present and "successful read" when
  // the stream fails.
  void read(std::uint64_t offset, void* dst, std::size_t n);
  // The n bytes at offset in memory, valid until the next call; n at most
  // kMaxBlock. Throws as read().
  const std::uint8_t* bytes(std::uint64_t offset, std::size_t n);
  // The key and length of the packet at offset (the value need not be
  // present).
  KLVPacketHeader header(std::uint64_t offset);
  // Reads a whole value, checking that it lies within the file and is at most
  // limit bytes ("KLV within file", "KLV size within limits").
  void value(const KLVPacketHeader& h, std::vector<std::uint8_t>& out, std::uint64_t limit);
  // Whether the value of the packet lies within the file.
  bool complete(const KLVPacketHeader& h) const { return h.end() <= size_; }
  // Bytes a block read at a miss brings in at least: metadata reads keep
  // kWindow; essence reads set the edit unit's size (at least kEssenceBlock).
  void setReadAhead(std::uint64_t bytes);
  std::uint64_t readAhead() const { return readAhead_; }
  // Reads [offset, offset + n) (clipped to the file) into the block in one
  // read unless the block holds it already.
  void cover(std::uint64_t offset, std::uint64_t n);
  // Whether the block holds [offset, offset + n).
  bool holds(std::uint64_t offset, std::uint64_t n) const {
    return offset >= blockStart_ && offset <= blockEnd_ && n <= blockEnd_ - offset;
  }

  static constexpr std::uint64_t kWindow = 65536;
  static constexpr std::uint64_t kEssenceBlock = 1ull << 20;
  static constexpr std::uint64_t kMaxBlock = 256ull << 20;
  static constexpr std::uint64_t kAlign = 4096;
  // Reads of the kit's file device of this size or more are split between
  // the reading thread and a helper.
  static constexpr std::size_t kSplitRead = 2u << 20;

 private:
  void readDirect(std::uint64_t offset, void* dst, std::size_t n);
  void readDevice(std::uint64_t offset, char* dst, std::size_t n);

  std::shared_ptr<std::istream> stream_;
  grvn::file_device* device_ = nullptr;  // set for the kit's own streams
  std::uint64_t size_ = 0;
  std::uint64_t readAhead_ = kWindow;
  PageBuffer block_;
  std::uint64_t blockStart_ = 0, blockEnd_ = 0;  // file range the block holds
  std::unique_ptr<ReadHelper> helper_;
  bool noHelper_ = false;  // a helper could not be started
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
