/*
 * Opens the kit's input streams and gathers a file's partition layout through handler callbacks.
 * Prepare registers the object with the partial reader, whose callbacks fill the partition and
 * index lists, then Replay passes those lists to the handlers of the random reader. The random
 * index pack has to arrive before the partition packs, because its entries create the records that
 * the packs complete. Detach ends the registration.
 */
#include "mxf/MxfByteStream.h"

#include "grvn/ValueTypes.h"
#include "pardeck/FileDevice.h"

// The kit's file source options for buffered sequential and random reads.
namespace {
constexpr int kSourceOption1 = 32;
constexpr int kSourceOption2 = 176;
}  // namespace

std::shared_ptr<std::istream> OpenMxfByteStream(const std::wstring& path) {
  return pardeck::openFamStream(path, kSourceOption1, kSourceOption2, kMxfStreamBufferSize);
}

void ResetMxfStreamBuffer(std::istream& stream) {
  if (stream.rdbuf() != nullptr) stream.rdbuf()->pubsetbuf(nullptr, kMxfStreamBufferSize);
}

FastRandomReader::FastRandomReader(std::shared_ptr<GRVNRandomReader> randomReader,
                                   std::shared_ptr<GRVNPartialReader> partialReader)
    : m_random(std::move(randomReader)), m_partial(std::move(partialReader)) {}

void FastRandomReader::runIn(std::uint64_t length) { m_runIn = static_cast<std::int64_t>(length); }

void FastRandomReader::startStream() { m_runIn = 0; }

// Completes the first record whose offset equals the pack's own position; a pack that matches no
// record is dropped.
void FastRandomReader::partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t packEnd) {
  for (GRVNPartitionRecord& record : m_partitions) {
    if (record.byteOffset != pack.thisPartition) continue;
    record.key = key;
    record.pack = pack;
    record.value = packEnd;
    return;
  }
}

void FastRandomReader::randomIndexPack(const std::vector<MXFRIPEntry>& entries) {
  for (const MXFRIPEntry& entry : entries) {
    GRVNPartitionRecord record;
    record.byteOffset = entry.byteOffset;
    m_partitions.push_back(record);
  }
}

void FastRandomReader::indexSegment(const MXFIndexTableSegment& segment) { m_indexSegments.push_back(segment); }

void FastRandomReader::Prepare() {
  if (!m_random || !m_partial) throw util::assertion_failure("random and partial reader");
  // Throws std::bad_weak_ptr unless a shared_ptr already owns this object.
  auto self = shared_from_this();
  m_partial->setStructureHandler(self);
  m_partial->setIndexHandler(std::static_pointer_cast<MXFIndexHandler>(self));
  m_partial->partialRead();
  if (!m_partial->hasRandomIndexPack()) throw util::assertion_failure("file has RIP");
  if (m_partitions.empty()) throw util::assertion_failure("RIP is not empty");
  // Taken as a copy, because callbacks during the read below can change the stored record or grow
  // the list.
  const GRVNPartitionRecord first = m_partitions.front();
  const std::uint64_t runIn = m_runIn > 0 ? static_cast<std::uint64_t>(m_runIn) : 0;
  // Keeps the sum below from wrapping: with a run-in of 10, an offset above UINT64_MAX - 10 is
  // refused.
  if (first.byteOffset > UINT64_MAX - runIn) throw util::assertion_failure("partition within file");
  m_partial->readPartition(runIn + first.byteOffset, first);
  if (!m_indexSegments.empty()) throw util::assertion_failure("index is after essence");
  Replay();
}

void FastRandomReader::Replay() {
  const std::shared_ptr<MXFStructureHandler> structure = m_random->getStructureHandler();
  const std::shared_ptr<MXFIndexHandler> index = m_random->getIndexHandler();
  if (structure) {
    structure->runIn(static_cast<std::uint64_t>(m_runIn > 0 ? m_runIn : 0));
    structure->startStream();
    for (const GRVNPartitionRecord& record : m_partitions) {
      // Only partition() stores a pack end here, so zero marks a listed partition whose pack was
      // not delivered; its key and pack hold nothing to replay.
      if (record.value == 0) continue;
      structure->partition(record.key, record.pack, record.value);
      structure->endPartition(record.key);
    }
    structure->endStream(false);
  }
  if (index) {
    index->startIndexTable();
    for (const MXFIndexTableSegment& segment : m_indexSegments) index->indexSegment(segment);
    index->endIndexTable();
  }
}

void FastRandomReader::Detach() {
  // Prepare also rejects a null partial reader, but Detach may run after that throw.
  if (!m_partial) return;
  m_partial->setStructureHandler(nullptr);
  m_partial->setIndexHandler(nullptr);
}
