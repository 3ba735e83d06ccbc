/*
 * Alters partition packs, header metadata and index tables on their way from the driver to the
 * next writer, and patches bytes already written. A filter returns itself as the handler it
 * intercepts, and the forwarders pass on the events it does not override. The code relies on the
 * next writer using the same output stream: a position read before forwarding a partition is the
 * start of its pack, one read afterwards its end. GRVNPreIndexRewriter carries state from the
 * header or body partition to the footer, so events must come in file order.
 */
#include "metadata/WriterFilters.h"

#include "grvn/KLV.h"
#include "grvn/Partition.h"
#include "grvn/ValueTypes.h"

#include <array>
#include <limits>

namespace {

using util::assertion_failure;

// Key of a closed complete footer partition, for which the index is sized.
constexpr KLVKey kClosedCompleteFooterKey =
    grvn::makeKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x04, 0x04, 0x00);

// The state is tested after the write, so a stream that had failed earlier throws here too.
void writeOrThrow(std::ostream& out, const std::uint8_t* data, std::size_t size) {
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw assertion_failure("successful write()");
}

std::ostream& streamOf(const std::shared_ptr<std::ostream>& out) {
  if (!out) throw assertion_failure("successful tellp()");
  return *out;
}

// Bytes of the KLV packet the kit's writer makes of a value (4-byte BER
// length, 8-byte above 16 MiB - 1).
std::uint64_t klvPacketSize(std::uint64_t length) { return length + (length > 0xFFFFFF ? 24 : 20); }

// Tested by subtraction because a + b itself would wrap: with b = 20, any a above 2^64 - 21
// throws. The caller supplies the condition the exception names.
std::uint64_t checkedAdd(std::uint64_t a, std::uint64_t b, const char* condition) {
  if (a > std::numeric_limits<std::uint64_t>::max() - b) throw assertion_failure(condition);
  return a + b;
}

}  // namespace

std::uint64_t tellpOrThrow(std::ostream& out) {
  // A failed stream yields -1, which as an unsigned value would pass for a huge position, so it is
  // tested before the cast.
  const std::ostream::pos_type p = out.tellp();
  if (!out || p == std::ostream::pos_type(-1)) throw assertion_failure("successful tellp()");
  return static_cast<std::uint64_t>(static_cast<std::streamoff>(p));
}

void seekpOrThrow(std::ostream& out, std::uint64_t position) {
  // streamoff is signed: a larger position would no longer be representable after the cast, so it
  // is refused first.
  if (position > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max()))
    throw assertion_failure("successful seekp()");
  out.seekp(static_cast<std::streamoff>(position));
  if (!out) throw assertion_failure("successful seekp()");
}

bool isValidPartitionKey(const KLVKey& key) {
  static constexpr std::array<std::uint8_t, 16> prefix = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x00,
                                                          0x0D, 0x01, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00};
  for (std::size_t i = 0; i < 13; ++i) {
    // Byte 7 is the version and may be any non-zero value, so it is skipped here and tested below.
    // Bytes 13 to 15 of the prefix are never compared.
    if (i == 7) continue;
    if (key[i] != prefix[i]) return false;
  }
  return key[7] != 0 && key[13] >= 0x02 && key[13] <= 0x04 && key[14] >= 0x01 && key[14] <= 0x04 && key[15] == 0;
}

// ---- forwarders ---------------------------------------------------------------------------------

namespace writerfilter {

// The shared pointer returned by nextStructure() lives until the end of the statement, which keeps
// the handler alive during the call even if nothing else holds it.
void StructureForwarder::runIn(std::uint64_t length) { nextStructure()->runIn(length); }
void StructureForwarder::startStream() { nextStructure()->startStream(); }
void StructureForwarder::endStream(bool complete) { nextStructure()->endStream(complete); }
void StructureForwarder::partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t packEnd) {
  nextStructure()->partition(key, pack, packEnd);
}
void StructureForwarder::fill(std::uint64_t size) { nextStructure()->fill(size); }
void StructureForwarder::randomIndexPack(const std::vector<MXFRIPEntry>& entries) {
  nextStructure()->randomIndexPack(entries);
}
void StructureForwarder::endPartition(const KLVKey& key) { nextStructure()->endPartition(key); }

void MetadataForwarder::model(const std::shared_ptr<MetadataRoot>& root) { nextMetadata()->model(root); }
void MetadataForwarder::startHeaderMetadata(std::uint64_t headerByteCount) {
  nextMetadata()->startHeaderMetadata(headerByteCount);
}
void MetadataForwarder::endHeaderMetadata() { nextMetadata()->endHeaderMetadata(); }
void MetadataForwarder::darkMetadata(const KLVKey& key, const std::uint8_t* data, std::size_t length) {
  nextMetadata()->darkMetadata(key, data, length);
}
// The caller gets the next writer's handler itself, so what it sends to that handler does not pass
// through this filter.
std::shared_ptr<MXFMetadataModelHandler> MetadataForwarder::nextModelHandler() {
  return nextMetadata()->nextModelHandler();
}
void MetadataForwarder::xmlMetadata(const std::uint8_t* data, std::size_t length) {
  nextMetadata()->xmlMetadata(data, length);
}

void IndexForwarder::startIndexTable() { nextIndex()->startIndexTable(); }
void IndexForwarder::endIndexTable() { nextIndex()->endIndexTable(); }
void IndexForwarder::indexSegment(const MXFIndexTableSegment& segment) { nextIndex()->indexSegment(segment); }

}  // namespace writerfilter

// ---- XMLPoker -------------------------------------------------------------------------------------

XMLPoker::XMLPoker(std::string xml, std::shared_ptr<std::ostream> out, std::shared_ptr<GRVNWriter> next)
    : GRVNDefaultWriterFilter(std::move(next)), m_xml(std::move(xml)), m_out(std::move(out)) {}

// The filter is its own handler, so it must already be owned by a shared_ptr; otherwise
// shared_from_this() throws std::bad_weak_ptr.
std::shared_ptr<MXFStructureHandler> XMLPoker::getStructureHandler() { return shared_from_this(); }
std::shared_ptr<GRVNMetadataHandler> XMLPoker::getMetadataHandler() { return shared_from_this(); }
std::shared_ptr<MXFStructureHandler> XMLPoker::nextStructure() { return next().getStructureHandler(); }
std::shared_ptr<GRVNMetadataHandler> XMLPoker::nextMetadata() { return next().getMetadataHandler(); }

void XMLPoker::partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t packEnd) {
  m_headerByteCount = pack.headerByteCount;
  nextStructure()->partition(key, pack, packEnd);
  // Read after forwarding, when the pack is out, because HeaderByteCount is counted from the byte
  // behind it. Each partition overwrites both values, so endHeaderMetadata() measures against the
  // latest one.
  m_headerStart = tellpOrThrow(streamOf(m_out));
}

void XMLPoker::endHeaderMetadata() {
  if (!m_xml.empty()) {
    // The room left in the header metadata area, measured, not assumed: a
    // text that does not fit it with its closing fill is refused whole.
    const std::uint64_t end = checkedAdd(m_headerStart, m_headerByteCount, "XML metadata within HeaderByteCount");
    // The current position shows how much of the area the driver's metadata has used. If it is
    // already at or past the end, room is 0 and every packet is refused, since a packet takes at
    // least 20 bytes.
    const std::uint64_t position = tellpOrThrow(streamOf(m_out));
    const std::uint64_t room = end > position ? end - position : 0;
    // With 8384 bytes of room, a text of 8000 bytes makes a packet of 8020 and leaves 364 for
    // fill, which passes. A text of 8364 fills the room exactly and passes too; one of 8350 leaves
    // 14 bytes, too few for a fill packet, and throws.
    const std::uint64_t packet = klvPacketSize(m_xml.size());
    // What is left after the packet must take a fill packet (at least 17
    // bytes) or be nothing.
    if (packet != room && (packet > room || room - packet < 17))
      throw assertion_failure("XML metadata within HeaderByteCount");
    // Sent straight to the next handler, because this filter's own xmlMetadata() discards what it
    // gets. It must precede the forwarded endHeaderMetadata(), which closes the area.
    nextMetadata()->xmlMetadata(reinterpret_cast<const std::uint8_t*>(m_xml.data()), m_xml.size());
  }
  nextMetadata()->endHeaderMetadata();
}

void XMLPoker::xmlMetadata(const std::uint8_t*, std::size_t) {
  // The driver's own XML never reaches the file.
}

// ---- GRVNFooterPartitionOffsetRewriter ------------------------------------------------------------------

GRVNFooterPartitionOffsetRewriter::GRVNFooterPartitionOffsetRewriter(std::shared_ptr<std::ostream> out,
                                                                     std::shared_ptr<GRVNWriter> next)
    : GRVNDefaultWriterFilter(std::move(next)), m_out(std::move(out)) {}

std::shared_ptr<MXFStructureHandler> GRVNFooterPartitionOffsetRewriter::getStructureHandler() {
  return shared_from_this();
}
std::shared_ptr<MXFStructureHandler> GRVNFooterPartitionOffsetRewriter::nextStructure() {
  return next().getStructureHandler();
}

void GRVNFooterPartitionOffsetRewriter::startStream() {
  // The stream need not begin at 0: offsets are kept relative to this position and made absolute
  // again in endStream().
  m_base = tellpOrThrow(streamOf(m_out));
  m_partitions.clear();
  nextStructure()->startStream();
}

void GRVNFooterPartitionOffsetRewriter::partition(const KLVKey& key, const MXFPartitionPack& pack,
                                                  std::uint64_t packEnd) {
  // Read before forwarding, so that it is the first byte of the pack and not the byte after it.
  const std::uint64_t position = tellpOrThrow(streamOf(m_out));
  // Both values are unsigned, so a position before the base would wrap to a huge offset in the
  // subtraction below.
  if (position < m_base) throw assertion_failure("successful tellp()");
  m_partitions.push_back({pack.bodySID, position - m_base});
  nextStructure()->partition(key, pack, packEnd);
}

void GRVNFooterPartitionOffsetRewriter::endStream(bool complete) {
  // The next writer finishes first, because the seeks below take the stream back into earlier
  // packs and anything it still appends belongs at the end.
  nextStructure()->endStream(complete);
  if (m_partitions.empty()) return;
  // The last pack recorded is taken as the footer; its own field is patched along with the others.
  const std::uint64_t footer = m_partitions.back().position;
  std::array<std::uint8_t, 8> bytes{};
  // Most significant byte first: an offset of 123456 (0x1E240) gives 00 00 00 00 00 01 E2 40.
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(footer >> (56 - 8 * i));
  std::ostream& out = streamOf(m_out);
  for (const Entry& e : m_partitions) {
    // With a base of 512, a pack at offset 1000 and the field at byte 44, the write goes to 1556.
    const std::uint64_t at = checkedAdd(checkedAdd(m_base, e.position, "successful seekp()"),
                                        grvn::kPartitionFooterPartitionOffset, "successful seekp()");
    seekpOrThrow(out, at);
    writeOrThrow(out, bytes.data(), bytes.size());
  }
}

// ---- GRVNPreIndexRewriter -----------------------------------------------------------------------------

GRVNPreIndexRewriter::GRVNPreIndexRewriter(std::shared_ptr<GRVNDriverConfiguration> configuration,
                                           std::shared_ptr<std::ostream> out, std::shared_ptr<GRVNWriter> next)
    : GRVNDefaultWriterFilter(std::move(next)), m_configuration(std::move(configuration)), m_out(std::move(out)) {}

std::shared_ptr<MXFStructureHandler> GRVNPreIndexRewriter::getStructureHandler() { return shared_from_this(); }
std::shared_ptr<GRVNMetadataHandler> GRVNPreIndexRewriter::getMetadataHandler() { return shared_from_this(); }
std::shared_ptr<MXFIndexHandler> GRVNPreIndexRewriter::getIndexHandler() { return shared_from_this(); }
std::shared_ptr<MXFStructureHandler> GRVNPreIndexRewriter::nextStructure() { return next().getStructureHandler(); }
std::shared_ptr<GRVNMetadataHandler> GRVNPreIndexRewriter::nextMetadata() { return next().getMetadataHandler(); }
std::shared_ptr<MXFIndexHandler> GRVNPreIndexRewriter::nextIndex() { return next().getIndexHandler(); }

// Also serves as the null check of m_configuration: callers go through here before they use the
// configuration directly.
std::shared_ptr<GRVNMasterMetadata> GRVNPreIndexRewriter::masterMetadata() {
  if (!m_configuration) throw assertion_failure("driver configuration");
  std::shared_ptr<GRVNMasterMetadata> m = m_configuration->getMasterMetadata();
  if (!m) throw assertion_failure("master metadata of the driver configuration");
  return m;
}

std::uint64_t GRVNPreIndexRewriter::achievableIndexByteCount(const KLVKey& partitionKey) {
  const std::shared_ptr<GRVNMasterMetadata> m = masterMetadata();
  const std::int64_t duration = m->getDuration();
  if (duration == -1) throw assertion_failure("known duration");
  const std::int64_t origin = m->getOrigin();
  const std::int64_t gop = m->getMaxGOP();
  const std::uint64_t segmentBytes = m_configuration->getIndexSegmentByteCount();
  const std::int64_t units = m_configuration->getMaxIndexSegmentUnits();
  // U <= G leaves no edit unit per segment to count with: no index fits.
  if (units <= gop) throw assertion_failure("achievable index byte count");
  // The byte count is asked for with the configuration switched to the footer, because the driver
  // sends the index with that partition. The second startPartition() below switches back to the
  // partition now being written.
  m_configuration->startPartition(kClosedCompleteFooterKey);
  // Edit units to index, with room for a GOP that starts before the origin.
  std::int64_t total = 0;
  if (__builtin_add_overflow(origin, duration, &total) || __builtin_add_overflow(total, gop, &total))
    throw assertion_failure("achievable index byte count");
  const std::uint64_t perSegment = static_cast<std::uint64_t>(units - gop);
  // Rounds up without adding to total, which could overflow. With origin 0, duration 1000, a GOP
  // of 15 and 250 units per segment, total is 1015 and perSegment 235, so 1014 / 235 + 1 gives 5
  // segments. A total of 0 or less needs none.
  const std::uint64_t segments =
      total <= 0 ? 0 : (static_cast<std::uint64_t>(total) - 1) / perSegment + 1;
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(segments, segmentBytes, &bytes)) throw assertion_failure("achievable index byte count");
  const std::uint64_t result = m_configuration->getIndexByteCount(bytes);
  m_configuration->startPartition(partitionKey);
  return result;
}

// Opens and closes a table without segments in the next writer, whose pack has just announced the
// reserved byte count. This filter's own startIndexTable() is bypassed, as it would record a
// resume position and seek.
void GRVNPreIndexRewriter::layRoom() {
  auto index = nextIndex();
  index->startIndexTable();
  index->endIndexTable();
}

void GRVNPreIndexRewriter::partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t packEnd) {
  // After this check byte 13 can only be 02, 03 or 04, so what the two tests below let through is
  // a footer.
  if (!isValidPartitionKey(key)) throw assertion_failure("valid partition key");
  const std::uint8_t kind = key[13];
  if (kind == 0x02) {
    const std::shared_ptr<GRVNMasterMetadata> m = masterMetadata();
    const bool inHeader = m_configuration->essenceInHeaderPartition();
    // The driver must announce no index here, because the filter puts its own byte count into the
    // pack.
    if (pack.indexByteCount != 0) throw assertion_failure("index byte count is zero");
    // Without essence in the header partition the pack passes unchanged, and the room is made at
    // the body partition instead.
    if (!inHeader) {
      nextStructure()->partition(key, pack, packEnd);
      return;
    }
    if (pack.bodySID == 0) throw assertion_failure("bodySID is non-zero");
    m_reserved = achievableIndexByteCount(key);
    m_indexSID = m->getIndexSID();
    MXFPartitionPack copy = pack;
    copy.indexByteCount = m_reserved;
    copy.indexSID = m_indexSID;
    nextStructure()->partition(key, copy, packEnd);
    // The header metadata still follows this pack, so the room cannot be laid yet; the flag leaves
    // that to endHeaderMetadata().
    if (m_reserved != 0) m_reserveAfterHeaderMetadata = true;
    return;
  }
  if (kind == 0x03) {
    const std::shared_ptr<GRVNMasterMetadata> m = masterMetadata();
    if (m_configuration->essenceInHeaderPartition()) throw assertion_failure("no body partition expected");
    // A non-zero position means that an earlier body partition already set the place of the index.
    if (m_indexPosition != 0) throw assertion_failure("only one body partition");
    if (pack.headerByteCount != 0) throw assertion_failure("header byte count is zero");
    if (pack.indexByteCount != 0) throw assertion_failure("index byte count is zero");
    if (pack.bodySID == 0) throw assertion_failure("bodySID is non-zero");
    m_reserved = achievableIndexByteCount(key);
    m_indexSID = m->getIndexSID();
    MXFPartitionPack copy = pack;
    copy.indexByteCount = m_reserved;
    copy.indexSID = m_indexSID;
    nextStructure()->partition(key, copy, packEnd);
    // Recorded before layRoom() moves the stream on: this is the first byte of the room, to which
    // startIndexTable() later returns.
    m_indexPosition = tellpOrThrow(streamOf(m_out));
    if (m_reserved != 0) layRoom();
    return;
  }
  // Footer.
  if (m_indexPosition == 0) {
    // No place was set aside, so the index stays with the footer and the pack is left as it is.
    nextStructure()->partition(key, pack, packEnd);
    return;
  }
  if (pack.indexByteCount == 0) throw assertion_failure("index byte count is non-zero");
  // A larger index would run over the essence that follows the room.
  if (pack.indexByteCount > m_reserved) throw assertion_failure("achievable index byte count");
  if (pack.indexSID != m_indexSID) throw assertion_failure("consistent indexSID");
  std::ostream& out = streamOf(m_out);
  const std::uint64_t p = tellpOrThrow(out);
  MXFPartitionPack copy = pack;
  // The next writer is told the full size of the room, not the driver's smaller count, so that the
  // table it is about to write matches the count announced with the room.
  copy.indexByteCount = m_reserved;
  copy.indexSID = m_indexSID;
  nextStructure()->partition(key, copy, packEnd);
  const std::uint64_t e = tellpOrThrow(out);
  // The footer itself carries no index: IndexByteCount and IndexSID 0 on disk.
  seekpOrThrow(out, checkedAdd(p, grvn::kPartitionIndexByteCountOffset, "successful seekp()"));
  // Eight bytes for IndexByteCount and four for IndexSID, which directly follows it in the pack,
  // so one write clears both.
  static constexpr std::array<std::uint8_t, 12> zeros{};
  writeOrThrow(out, zeros.data(), zeros.size());
  // Back behind the pack, where the file continues.
  seekpOrThrow(out, e);
}

void GRVNPreIndexRewriter::endHeaderMetadata() {
  // Forwarded first, so that whatever the next writer adds to close the metadata lies before the
  // room. The flag is cleared below so that the room is laid once.
  nextMetadata()->endHeaderMetadata();
  if (m_reserveAfterHeaderMetadata) {
    m_reserveAfterHeaderMetadata = false;
    m_indexPosition = tellpOrThrow(streamOf(m_out));
    layRoom();
  }
}

void GRVNPreIndexRewriter::startIndexTable() {
  std::ostream& out = streamOf(m_out);
  // Saved before the seek, so that endIndexTable() can carry on from here once the table is in its
  // room. Without a room the stream is not moved and the table is written in place.
  m_resumePosition = tellpOrThrow(out);
  m_moved = m_indexPosition != 0;
  if (m_moved) seekpOrThrow(out, m_indexPosition);
  nextIndex()->startIndexTable();
}

void GRVNPreIndexRewriter::endIndexTable() {
  // The next writer must complete the table while the stream is still inside the room; only then
  // does the stream go back.
  nextIndex()->endIndexTable();
  if (m_moved) {
    m_moved = false;
    seekpOrThrow(streamOf(m_out), m_resumePosition);
  }
}

void GRVNPreIndexRewriter::indexSegment(const MXFIndexTableSegment& segment) {
  MXFIndexTableSegment copy = segment;
  if (copy.forwardIndexDirection) copy.forwardIndexDirection = true;
  nextIndex()->indexSegment(copy);
}
