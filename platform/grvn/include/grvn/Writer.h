// The kit's MXF writer: it serialises what the driver emits (partition packs,
// header metadata, essence, index table segments, the random index pack) to a
// seekable output stream, at the stream's current position, with no buffering
// of its own. Writer filters sit between the driver and the writer, see every
// event and hand it on.
#pragma once

#include "grvn/KLVHandlers.h"
#include "grvn/KLVKey.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>

class GRVNWriter {
 public:
  virtual ~GRVNWriter() = default;

  // One KLV packet at the current position: the key, a 4-byte BER length (an
  // 8-byte one for values over 0xFFFFFF bytes) and the value.
  virtual void writeKLV(const KLVKey& key, const std::uint8_t* data, std::uint64_t length) = 0;

  // Handlers of the events the driver sends.
  //  - structure: startStream() records the origin of positions;
  //    partition() writes the pack as given (the pack's HeaderByteCount and
  //    IndexByteCount announce what follows); endStream(true) patches the
  //    FooterPartition field of every earlier pack with the footer's
  //    position; randomIndexPack() writes the pack.
  //  - metadata: startHeaderMetadata(n) opens an area of n bytes (0: the
  //    HeaderByteCount of the last partition pack; none when that is 0 too)
  //    which endHeaderMetadata() closes with fill (more bytes than the area
  //    holds throw "header metadata within HeaderByteCount");
  //    xmlMetadata() writes the NRT XML packet.
  //  - index: the segments between startIndexTable() and endIndexTable().
  //    An empty start/end pair right after a partition pack that announced
  //    IndexByteCount (or right after that pack's header metadata) lays down
  //    that many bytes of fill as room for the index; a later table written
  //    from the start of that room is padded with fill to its end.
  virtual std::shared_ptr<MXFStructureHandler> getStructureHandler() = 0;
  virtual std::shared_ptr<GRVNMetadataHandler> getMetadataHandler() = 0;
  virtual std::shared_ptr<MXFIndexHandler> getIndexHandler() = 0;

  // One fill packet of exactly totalSize bytes (0: nothing; 1 to 16 throw
  // util::assertion_failure "fill fits").
  virtual void writeFill(std::uint64_t totalSize) = 0;
  // Bytes from the start of the stream (the position at startStream) to the
  // current position. Throws "successful tellp()" on a failed stream.
  virtual std::uint64_t tell() = 0;
  virtual void flush() = 0;
  // Overwrites size bytes written earlier, from position (counted as tell()
  // counts), and goes back to the current position; the driver settles its
  // header partition with it. Bytes beyond the current position throw
  // "rewrite of written bytes"; a writer that cannot go back throws
  // "rewritable writer".
  virtual void rewrite(std::uint64_t position, const std::uint8_t* data, std::uint64_t size);
};

// A writer that holds the next writer of a chain.
class GRVNWriterFilter : public GRVNWriter {
 public:
  virtual void setNext(std::shared_ptr<GRVNWriter> next) = 0;
  virtual std::shared_ptr<GRVNWriter> getNext() const = 0;
};

// Hands every operation to the next writer unchanged (so its handler
// accessors answer the next writer's handlers). Filters derive from it and
// intercept what they need.
class GRVNDefaultWriterFilter : public GRVNWriterFilter {
 public:
  explicit GRVNDefaultWriterFilter(std::shared_ptr<GRVNWriter> next);

  void writeKLV(const KLVKey& key, const std::uint8_t* data, std::uint64_t length) override;
  std::shared_ptr<MXFStructureHandler> getStructureHandler() override;
  std::shared_ptr<GRVNMetadataHandler> getMetadataHandler() override;
  std::shared_ptr<MXFIndexHandler> getIndexHandler() override;
  void writeFill(std::uint64_t totalSize) override;
  std::uint64_t tell() override;
  void flush() override;
  void rewrite(std::uint64_t position, const std::uint8_t* data, std::uint64_t size) override;
  void setNext(std::shared_ptr<GRVNWriter> next) override;
  std::shared_ptr<GRVNWriter> getNext() const override;

 protected:
  GRVNWriter& next() const;

 private:
  std::shared_ptr<GRVNWriter> next_;
};

// A writer on a seekable output stream. Throws util::assertion_failure
// "writable stream" for a null stream or one in a failed state; later write
// failures throw "successful write()".
std::shared_ptr<GRVNWriter> createGRVNWriter(std::shared_ptr<std::ostream> stream);
