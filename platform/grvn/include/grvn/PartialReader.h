// The kit's partial reader: collects the partition layout of a file from its
// random index pack without reading the essence, and reads single partitions.
#pragma once

#include "grvn/KLVHandlers.h"
#include "grvn/Partition.h"

#include <cstdint>
#include <istream>
#include <memory>

// One partition as a layout lists it: the pack's key (zero until the pack is
// known), the partition's byte offset from the random index pack, the pack
// and the value delivered with it (the file position after the pack; 0 while
// no pack was delivered).
struct GRVNPartitionRecord {
  KLVKey key;
  std::uint64_t byteOffset = 0;
  MXFPartitionPack pack;
  std::uint64_t value = 0;
};

class GRVNPartialReader {
 public:
  virtual ~GRVNPartialReader() = default;

  // Handler registration; an empty reference withdraws the handler.
  virtual void setStructureHandler(std::shared_ptr<MXFStructureHandler> handler) = 0;
  virtual void setIndexHandler(std::shared_ptr<MXFIndexHandler> handler) = 0;

  // Reads the run-in and the random index pack and the partition packs it
  // lists. Events, in order: startStream, runIn (the run-in length), the
  // random index pack when there is one, then for each partition pack read
  // partition (key, pack, position after the pack) and endPartition (key),
  // and endStream (whether a random index pack was found). Without a random
  // index pack only the header partition pack is delivered.
  virtual void partialRead() = 0;

  // Whether the last partialRead() found a random index pack.
  virtual bool hasRandomIndexPack() const = 0;

  // Reads the partition whose pack lies at the absolute file position
  // byteOffset: delivers its pack (partition, endPartition) and the index
  // table segments it carries (startIndexTable, indexSegment each,
  // endIndexTable) without reading its essence. The record, when it holds a
  // pack (value not 0), must describe the same partition.
  virtual void readPartition(std::uint64_t byteOffset, const GRVNPartitionRecord& record) = 0;
};

// Creates a partial reader over a seekable input stream. Throws
// util::assertion_failure "readable stream" for a stream in a failed state.
std::shared_ptr<GRVNPartialReader> createGRVNPartialReader(std::shared_ptr<std::istream> stream);
