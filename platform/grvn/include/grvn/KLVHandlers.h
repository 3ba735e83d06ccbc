// Handler interfaces through which the kit's readers report what they parse
// and through which writers receive what they are to write. Every callback
// has an empty default, so a handler answers only what it needs. Callbacks run
// synchronously on the thread that called the reader or writer.
//
// GRVNMetadataHandler derives virtually from MXFMetadataModelHandler; a class
// that names both as bases must name MXFMetadataModelHandler virtual too.
#pragma once

#include "grvn/Index.h"
#include "grvn/KLVKey.h"
#include "grvn/Partition.h"
#include "grvn/RIP.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class MetadataRoot;

// The structure of the file: run-in, partitions, random index pack.
class MXFStructureHandler {
 public:
  virtual ~MXFStructureHandler() = default;
  // Bytes before the first partition pack (the run-in).
  virtual void runIn(std::uint64_t length) { (void)length; }
  // Start of the stream.
  virtual void startStream() {}
  // End of the stream; complete is true when the file was read (or written)
  // to its end with a footer and random index pack.
  virtual void endStream(bool complete) { (void)complete; }
  // A partition pack: its key, its fields and the file position of the first
  // byte after the pack (never 0 for a pack that was read).
  virtual void partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t packEnd) {
    (void)key, (void)pack, (void)packEnd;
  }
  // A fill item of the given total size.
  virtual void fill(std::uint64_t size) { (void)size; }
  // The random index pack, entries in file order.
  virtual void randomIndexPack(const std::vector<MXFRIPEntry>& entries) { (void)entries; }
  // Everything of the partition with this key has been delivered.
  virtual void endPartition(const KLVKey& key) { (void)key; }
};

// Receives the header metadata model once the header metadata has been read.
class MXFMetadataModelHandler {
 public:
  virtual ~MXFMetadataModelHandler() = default;
  // The root of the model: the Preface.
  virtual void model(const std::shared_ptr<MetadataRoot>& root) { (void)root; }
};

class GRVNMetadataHandler : public virtual MXFMetadataModelHandler {
 public:
  // Start of a header metadata area of the given byte count (0 when the
  // partition pack does not tell it).
  virtual void startHeaderMetadata(std::uint64_t headerByteCount) { (void)headerByteCount; }
  // End of the header metadata area.
  virtual void endHeaderMetadata() {}
  // A packet of the header metadata that is neither a set nor fill nor one of
  // the kit's own packets (key and value).
  virtual void darkMetadata(const KLVKey& key, const std::uint8_t* data, std::size_t length) {
    (void)key, (void)data, (void)length;
  }
  // A further handler that should also see the model; none by default.
  virtual std::shared_ptr<MXFMetadataModelHandler> nextModelHandler() { return nullptr; }
  // The NRT XML document carried in the header metadata (bytes as stored).
  virtual void xmlMetadata(const std::uint8_t* data, std::size_t length) { (void)data, (void)length; }
};

// Index table segments, between a start and an end of each index table.
class MXFIndexHandler {
 public:
  virtual ~MXFIndexHandler() = default;
  virtual void startIndexTable() {}
  virtual void endIndexTable() {}
  virtual void indexSegment(const MXFIndexTableSegment& segment) { (void)segment; }
};

// Content packages of frame-wrapped generic-container essence.
class MXFGCStructureHandler {
 public:
  virtual ~MXFGCStructureHandler() = default;
  // Before the first element of the content package of the edit unit.
  virtual void startContentPackage(std::int64_t editUnit) { (void)editUnit; }
  // After its last element.
  virtual void endContentPackage(std::int64_t editUnit) { (void)editUnit; }
};

// The system item of a content package (SMPTE ST 385 / ST 331).
class MXFSDTICPSystemHandler {
 public:
  virtual ~MXFSDTICPSystemHandler() = default;
  // Start of the system item of a content package.
  virtual void startSystemItem() {}
  // One element of the system item (system metadata pack, package metadata
  // set, ...): its key and value.
  virtual void systemElement(const KLVKey& key, const std::uint8_t* data, std::size_t length) {
    (void)key, (void)data, (void)length;
  }
};

// Proxy system items; the kit reports none, the interface exists so that
// handlers can name it.
class MXFTLProxySystemHandler {
 public:
  virtual ~MXFTLProxySystemHandler() = default;
};
using MXFPDProxySystemHandler = MXFTLProxySystemHandler;

// Essence elements of a content package. For each element the reader asks
// filter(); for an accepted element it asks elementBuffer() for room to read
// the value into, then delivers the value (to element() or dataElement()
// unless it went into the buffer) and calls endElement().
class MXFGCEssenceHandler {
 public:
  virtual ~MXFGCEssenceHandler() = default;
  // True to receive the element with this key.
  virtual bool filter(const KLVKey& key) {
    (void)key;
    return false;
  }
  // Room for at least length bytes into which the value is read, or null to
  // receive it through element()/dataElement().
  virtual std::uint8_t* elementBuffer(const KLVKey& key, std::uint64_t length) {
    (void)key, (void)length;
    return nullptr;
  }
  // Value of an accepted picture, sound, compound or unknown element.
  virtual void element(const KLVKey& key, const std::uint8_t* data, std::size_t length) {
    (void)key, (void)data, (void)length;
  }
  // Value of an accepted data element (item type 0x07 or 0x17).
  virtual void dataElement(const std::uint8_t* data, std::size_t length) { (void)data, (void)length; }
  // After each accepted element, however its value was delivered.
  virtual void endElement(const KLVKey& key, std::uint64_t length) { (void)key, (void)length; }
};

// A handler with every interface and every callback empty.
class GRVNDefaultHandler : public MXFStructureHandler,
                           public GRVNMetadataHandler,
                           public virtual MXFMetadataModelHandler,
                           public MXFIndexHandler,
                           public MXFGCStructureHandler,
                           public MXFSDTICPSystemHandler,
                           public MXFTLProxySystemHandler,
                           public MXFGCEssenceHandler {};
