// Writer filters the engine puts between the MXF kit's driver and its
// writer (grvn/Writer.h): each sees every event of the driver, may change it
// or act on the output stream, and hands it on to the next writer.
//
//  - XMLPoker writes the clip's NRT XML document into the header metadata,
//    into the room the driver leaves there for it.
//  - GRVNPreIndexRewriter reserves room for the whole index table ahead of
//    the essence (after the header metadata when the essence is in the
//    header partition, else right after the single body partition pack) and
//    writes the index table there when the driver sends it with the footer;
//    the footer then carries no index.
//  - GRVNFooterPartitionOffsetRewriter patches the FooterPartition field of
//    every partition pack once the footer's position is known.
//
// The driver's chain is driver -> XMLPoker -> writer when the XML is poked,
// else driver -> GRVNPreIndexRewriter -> GRVNFooterPartitionOffsetRewriter
// -> writer. A chain serves one output file. Every rule violation and failed
// stream operation throws util::assertion_failure naming the condition that
// should have held; nothing written is rolled back.
#pragma once

#include "grvn/Driver.h"
#include "grvn/KLVHandlers.h"
#include "grvn/KLVKey.h"
#include "grvn/Writer.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The stream position; a failed stream or a position of -1 throws
// "successful tellp()".
std::uint64_t tellpOrThrow(std::ostream& out);
// Seeks to an absolute position; a failed stream afterwards throws
// "successful seekp()".
void seekpOrThrow(std::ostream& out, std::uint64_t position);

// 06 0E 2B 34 02 05 01 vv 0D 01 02 01 01 kk ss 00 with a non-zero version vv,
// kind kk 02 (header), 03 (body) or 04 (footer) and status ss 01 to 04.
bool isValidPartitionKey(const KLVKey& key);

namespace writerfilter {

// Handler parts of a filter that hand every event on to the next writer's
// handler, fetched anew for each event; a filter overrides what it
// intercepts.
class StructureForwarder : public MXFStructureHandler {
 public:
  void runIn(std::uint64_t length) override;
  void startStream() override;
  void endStream(bool complete) override;
  void partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t packEnd) override;
  void fill(std::uint64_t size) override;
  void randomIndexPack(const std::vector<MXFRIPEntry>& entries) override;
  void endPartition(const KLVKey& key) override;

 protected:
  virtual std::shared_ptr<MXFStructureHandler> nextStructure() = 0;
};

class MetadataForwarder : public GRVNMetadataHandler {
 public:
  void model(const std::shared_ptr<MetadataRoot>& root) override;
  void startHeaderMetadata(std::uint64_t headerByteCount) override;
  void endHeaderMetadata() override;
  void darkMetadata(const KLVKey& key, const std::uint8_t* data, std::size_t length) override;
  std::shared_ptr<MXFMetadataModelHandler> nextModelHandler() override;
  void xmlMetadata(const std::uint8_t* data, std::size_t length) override;

 protected:
  virtual std::shared_ptr<GRVNMetadataHandler> nextMetadata() = 0;
};

class IndexForwarder : public MXFIndexHandler {
 public:
  void startIndexTable() override;
  void endIndexTable() override;
  void indexSegment(const MXFIndexTableSegment& segment) override;

 protected:
  virtual std::shared_ptr<MXFIndexHandler> nextIndex() = 0;
};

}  // namespace writerfilter

// Puts the XML text into the header metadata at its end, as the file's NRT
// XML packet; the driver's own XML packets are dropped. The text must fit
// the room left in the header metadata area (the HeaderByteCount of the last
// partition pack, counted from the byte after that pack), with the closing
// fill: a text that does not fit throws "XML metadata within
// HeaderByteCount" before anything of it is written, and is never cut. An
// empty text writes nothing. Create with std::make_shared.
class XMLPoker : public GRVNDefaultWriterFilter,
                 public writerfilter::StructureForwarder,
                 public writerfilter::MetadataForwarder,
                 public std::enable_shared_from_this<XMLPoker> {
 public:
  XMLPoker(std::string xml, std::shared_ptr<std::ostream> out, std::shared_ptr<GRVNWriter> next);

  std::shared_ptr<MXFStructureHandler> getStructureHandler() override;
  std::shared_ptr<GRVNMetadataHandler> getMetadataHandler() override;

  void partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t packEnd) override;
  void endHeaderMetadata() override;
  void xmlMetadata(const std::uint8_t* data, std::size_t length) override;

 protected:
  std::shared_ptr<MXFStructureHandler> nextStructure() override;
  std::shared_ptr<GRVNMetadataHandler> nextMetadata() override;

 private:
  std::string m_xml;
  std::uint64_t m_headerByteCount = 0;
  std::uint64_t m_headerStart = 0;  // stream position after the last partition pack
  std::shared_ptr<std::ostream> m_out;
};

// Reserves the index room and moves the index into it (see above). The room
// is the achievable index byte count: for the duration D, origin O and
// maximum GOP G of the configuration's master metadata, the segment size S
// and the units per segment U of the configuration, getIndexByteCount(n x S)
// with n = ceiling((O + D + G) / (U - G)), sized for a closed complete footer
// partition. A duration of -1 throws "known duration"; U <= G throws
// "achievable index byte count". Create with std::make_shared.
class GRVNPreIndexRewriter : public GRVNDefaultWriterFilter,
                             public writerfilter::StructureForwarder,
                             public writerfilter::MetadataForwarder,
                             public writerfilter::IndexForwarder,
                             public std::enable_shared_from_this<GRVNPreIndexRewriter> {
 public:
  GRVNPreIndexRewriter(std::shared_ptr<GRVNDriverConfiguration> configuration, std::shared_ptr<std::ostream> out,
                       std::shared_ptr<GRVNWriter> next);

  std::shared_ptr<MXFStructureHandler> getStructureHandler() override;
  std::shared_ptr<GRVNMetadataHandler> getMetadataHandler() override;
  std::shared_ptr<MXFIndexHandler> getIndexHandler() override;

  void partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t packEnd) override;
  void endHeaderMetadata() override;
  void startIndexTable() override;
  void endIndexTable() override;
  void indexSegment(const MXFIndexTableSegment& segment) override;

  // The achievable index byte count for the partition with this key.
  std::uint64_t achievableIndexByteCount(const KLVKey& partitionKey);

 protected:
  std::shared_ptr<MXFStructureHandler> nextStructure() override;
  std::shared_ptr<GRVNMetadataHandler> nextMetadata() override;
  std::shared_ptr<MXFIndexHandler> nextIndex() override;

 private:
  std::shared_ptr<GRVNMasterMetadata> masterMetadata();
  void layRoom();

  std::shared_ptr<GRVNDriverConfiguration> m_configuration;
  std::shared_ptr<std::ostream> m_out;
  std::uint64_t m_reserved = 0;
  std::uint32_t m_indexSID = 0;
  std::uint64_t m_indexPosition = 0;  // 0: no room yet
  std::uint64_t m_resumePosition = 0;
  bool m_moved = false;
  bool m_reserveAfterHeaderMetadata = false;
};

// Patches every partition pack's FooterPartition (8 bytes big-endian at byte
// 44 of the pack) with the footer's offset after the end of the stream.
// Create with std::make_shared.
class GRVNFooterPartitionOffsetRewriter : public GRVNDefaultWriterFilter,
                                          public writerfilter::StructureForwarder,
                                          public std::enable_shared_from_this<GRVNFooterPartitionOffsetRewriter> {
 public:
  GRVNFooterPartitionOffsetRewriter(std::shared_ptr<std::ostream> out, std::shared_ptr<GRVNWriter> next);

  std::shared_ptr<MXFStructureHandler> getStructureHandler() override;

  void startStream() override;
  void partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t packEnd) override;
  void endStream(bool complete) override;

 protected:
  std::shared_ptr<MXFStructureHandler> nextStructure() override;

 private:
  struct Entry {
    std::uint32_t bodySID;
    std::uint64_t position;  // of the pack, from the base
  };
  std::shared_ptr<std::ostream> m_out;
  std::uint64_t m_base = 0;
  std::vector<Entry> m_partitions;
};
