// The kit's driver: it walks a source (header metadata and the buffers of the
// current edit unit) and a driver configuration, and emits an OP1a,
// frame-wrapped MXF file into a writer chain: a header partition with the
// header metadata, a body partition with one content package per edit unit
// (system item, picture, sound and data elements), a closed complete footer
// partition with the index table, and a random index pack. When the
// metadata does not know the duration, the header partition stays open and
// the footer repeats the header metadata with the edit units written.
#pragma once

#include "grvn/DriverMetadata.h"
#include "grvn/MasterMetadata.h"
#include "grvn/UIDGenerator.h"
#include "grvn/Writer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The bytes of one element of the current edit unit.
class GRVNSourceBuffer {
 public:
  virtual ~GRVNSourceBuffer() = default;
  virtual const std::uint8_t* getData() const = 0;
  virtual std::size_t getLength() const = 0;
};

// Growable bytes.
class GRVNDefaultBuffer : public GRVNSourceBuffer {
 public:
  const std::uint8_t* getData() const override { return bytes_.data(); }
  std::size_t getLength() const override { return bytes_.size(); }

  std::uint8_t* data() { return bytes_.data(); }
  // Grows (with zero bytes) or shrinks to the length, keeping the bytes before.
  void setLength(std::size_t length) { bytes_.resize(length); }
  // Appends [begin, end); an end before the begin throws util::assertion_failure
  // "valid range to append".
  void append(const std::uint8_t* begin, const std::uint8_t* end);
  void assign(const std::uint8_t* begin, const std::uint8_t* end) {
    bytes_.clear();
    append(begin, end);
  }
  void clear() { bytes_.clear(); }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Items of a package metadata set of the system item: local tag and value.
using GRVNPackageMetadata = std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>>;

// The package metadata of a content package: the package UMID (tag 0x83) and,
// when there are any, further KLV metadata bytes (tag 0x88).
GRVNPackageMetadata createGRVNPackageMetadata(const UMID& packageUMID, const std::vector<std::uint8_t>& klvMetadata);

// Keys under which a source's elements are written, for a source that copies
// the elements of another file and keeps their keys. A missing key (or sound
// channel beyond the list) takes the driver's own; the header metadata's
// track numbers follow the keys.
struct GRVNElementKeys {
  std::optional<KLVKey> picture;
  std::vector<KLVKey> sound;  // by channel
  std::optional<KLVKey> data;
};

// What the driver writes from. The driver asks the buffer queries once per
// edit unit; a null answer for a picture or data buffer leaves that element
// out, a null sound buffer writes an empty sound element.
class GRVNSource {
 public:
  virtual ~GRVNSource() = default;

  virtual std::shared_ptr<GRVNDefaultMetadata> getMetadata() = 0;
  // Instance UIDs of the file; null: random UIDs.
  virtual std::shared_ptr<MXFUIDGenerator> getUIDGenerator() { return nullptr; }
  // The package metadata set of the system item also carries the items of
  // getPackageKLVMetadata.
  virtual bool hasPackageKLVMetadata() { return false; }
  // The source's own classification of its essence; the driver does not
  // depend on it.
  virtual std::uint8_t getEssenceKind() { return 0x83; }
  // The NRT XML is poked into the finished header metadata: the driver
  // reserves room for it there instead of writing getNRTDescriptiveMetadata.
  virtual bool pokeXml() { return false; }
  // Content packages start with a system item: the system metadata pack
  // with getSystemRecord as its time stamps, then, when there are items, a
  // package metadata set of getPackageMetadata (and getPackageKLVMetadata).
  virtual bool hasSystemItem() { return false; }
  virtual bool seekEditUnit(std::int64_t position) {
    (void)position;
    return false;
  }
  virtual bool nextEditUnit() = 0;
  // SMPTE ST 331 time stamp of the current edit unit: type byte, then 16 bytes.
  virtual std::array<std::uint8_t, 17> getSystemRecord() { return {}; }
  virtual GRVNPackageMetadata getPackageMetadata() { return {}; }
  virtual GRVNPackageMetadata getPackageKLVMetadata() { return {}; }
  virtual std::shared_ptr<GRVNSourceBuffer> getPictureBuffer() { return nullptr; }
  virtual std::shared_ptr<GRVNSourceBuffer> getAVCPictureBuffer() { return nullptr; }
  virtual std::shared_ptr<GRVNSourceBuffer> getSoundBuffer(std::uint32_t channel) {
    (void)channel;
    return nullptr;
  }
  // The picture of a camera RAW essence.
  virtual std::shared_ptr<GRVNSourceBuffer> getRawPictureBuffer() { return nullptr; }
  // The ANC packets of the edit unit (a SMPTE ST 436 packet array).
  virtual std::shared_ptr<GRVNSourceBuffer> getDataBuffer() { return nullptr; }
  // The keys of the elements, asked once before the header is written; none
  // by default (the driver keys elements by essence family).
  virtual GRVNElementKeys getElementKeys() { return {}; }
  // Called by the source's owner before the first edit unit; nothing by default.
  virtual void Prepare() {}
};

// What the driver asks about the file's layout.
class GRVNDriverConfiguration {
 public:
  virtual ~GRVNDriverConfiguration() = default;
  virtual std::shared_ptr<GRVNMasterMetadata> getMasterMetadata() = 0;
  // The essence follows the header metadata in the header partition (no body
  // partition).
  virtual bool essenceInHeaderPartition() = 0;
  virtual std::uint32_t getIndexSID() = 0;
  virtual std::int64_t getOrigin() = 0;
  virtual std::uint16_t getMaxGOP() = 0;
  // Bytes of one index table segment of getMaxIndexSegmentUnits entries.
  virtual std::uint64_t getIndexSegmentByteCount() = 0;
  virtual std::uint32_t getMaxIndexSegmentUnits() = 0;
  // The partition whose index is being sized.
  virtual void startPartition(const KLVKey& partitionKey) = 0;
  // Bytes to reserve for index segments of the given size (room for the
  // closing fill included).
  virtual std::uint64_t getIndexByteCount(std::uint64_t segmentBytes) = 0;
  // At least this many bytes for the value of each data element (a fill
  // packet after the element makes up the difference); 0: as written.
  virtual std::uint32_t getANCDataSize() = 0;
};

class GRVNDefaultDriverConfiguration : public GRVNDriverConfiguration {
 public:
  static constexpr std::uint32_t kDefaultMaxIndexSegmentUnits = 4096;

  GRVNDefaultDriverConfiguration() = default;
  explicit GRVNDefaultDriverConfiguration(std::shared_ptr<GRVNMasterMetadata> metadata)
      : metadata_(std::move(metadata)) {}

  std::shared_ptr<GRVNMasterMetadata> getMasterMetadata() override { return metadata_; }
  bool essenceInHeaderPartition() override { return essenceInHeader_; }
  std::uint32_t getIndexSID() override { return metadata_ ? metadata_->getIndexSID() : 2; }
  std::int64_t getOrigin() override { return metadata_ ? metadata_->getOrigin() : 0; }
  std::uint16_t getMaxGOP() override { return metadata_ ? metadata_->getMaxGOP() : 1; }
  std::uint64_t getIndexSegmentByteCount() override;
  std::uint32_t getMaxIndexSegmentUnits() override { return maxUnits_; }
  void startPartition(const KLVKey& partitionKey) override { partition_ = partitionKey; }
  std::uint64_t getIndexByteCount(std::uint64_t segmentBytes) override {
    return segmentBytes == 0 ? 0 : segmentBytes + 17;
  }
  std::uint32_t getANCDataSize() override { return ancDataSize_; }

  void setMasterMetadata(std::shared_ptr<GRVNMasterMetadata> metadata) { metadata_ = std::move(metadata); }
  void setEssenceInHeaderPartition(bool inHeader) { essenceInHeader_ = inHeader; }
  // 1 to 5957 (what one segment's index entry array can hold).
  void setMaxIndexSegmentUnits(std::uint32_t units);
  void setANCDataSize(std::uint32_t size) { ancDataSize_ = size; }
  const KLVKey& currentPartition() const { return partition_; }

 private:
  std::shared_ptr<GRVNMasterMetadata> metadata_;
  bool essenceInHeader_ = false;
  std::uint32_t maxUnits_ = kDefaultMaxIndexSegmentUnits;
  std::uint32_t ancDataSize_ = 0;
  KLVKey partition_;
};

// The header partition is written open and incomplete. Finishing a file
// that holds the duration its header states closes it (one that holds
// another count stays open and incomplete); releasing the driver of a file
// it has not finished leaves it open and incomplete and restates the
// durations of its header metadata as the edit units written (the writer
// chain must still reach its stream then; a failure there is swallowed). A
// header of unknown duration (-1) stays open in every case.
class GRVNDriver {
 public:
  virtual ~GRVNDriver() = default;
  // The head of the writer chain; before the first edit unit.
  virtual void attachWriter(std::shared_ptr<GRVNWriter> writer) = 0;
  // Writes the source's current edit unit (the header before the first).
  virtual void writeEditUnit() = 0;
  // Footer partition, index table and random index pack; the header is
  // then closed and complete when the edit units written are its duration.
  // Nothing may be written afterwards.
  virtual void finishFile() = 0;
  virtual std::int64_t getEditUnitCount() const = 0;
};

// A driver for the source; a null configuration gives the defaults (a
// GRVNDefaultDriverConfiguration without master metadata gets the source's).
// Throws util::assertion_failure "source with metadata" for a null source or
// metadata.
std::shared_ptr<GRVNDriver> createGRVNDriver(std::shared_ptr<GRVNSource> source,
                                             std::shared_ptr<GRVNDriverConfiguration> configuration);
