/*
 * Writes an MXF file from a source that supplies metadata and the buffers of one edit unit at a
 * time. A caller attaches a writer, calls writeEditUnit for each unit and then finishFile; the
 * header goes out with the first of these calls. Each content package leaves its offset and size
 * in units_, from which the footer's index table is built. UIDs, positions and bytes of the header
 * are kept as well, so that it can be repeated in the footer or corrected in place once the real
 * number of edit units is known.
 */
#include "grvn/Driver.h"

#include "grvn/HeaderMetadata.h"
#include "grvn/KLVWriter.h"
#include "grvn/Partition.h"
#include "grvn/WriterLayout.h"

#include <algorithm>
#include <cmath>
#include <optional>

// --- buffers, package metadata, configuration ---------------------------------------------

void GRVNDefaultBuffer::append(const std::uint8_t* begin, const std::uint8_t* end) {
  // The empty range is accepted, also as two null pointers, and adds nothing.
  if (end < begin || (begin == nullptr && end != nullptr)) throw util::assertion_failure("valid range to append");
  if (begin != end) bytes_.insert(bytes_.end(), begin, end);
}

GRVNPackageMetadata createGRVNPackageMetadata(const UMID& packageUMID, const std::vector<std::uint8_t>& klvMetadata) {
  GRVNPackageMetadata items;
  items.emplace_back(0x83, packageUMID.bytes);
  if (!klvMetadata.empty()) items.emplace_back(0x88, klvMetadata);
  return items;
}

void GRVNDefaultDriverConfiguration::setMaxIndexSegmentUnits(std::uint32_t units) {
  // The lower limit matters to Driver::indexSegments, whose loop steps by this value and would not
  // advance with 0.
  if (units < 1 || units > 5957) throw util::assertion_failure("valid index segment units");
  maxUnits_ = units;
}

namespace {

// A full variable-size segment of the given entry count.
MXFIndexTableSegment vbeSegment(const MXFRational& rate, std::int64_t start, std::int64_t count,
                                std::uint32_t indexSID, std::uint32_t bodySID) {
  MXFIndexTableSegment s;
  s.indexEditRate = rate;
  s.indexStartPosition = start;
  s.indexDuration = count;
  s.editUnitByteCount = 0;
  s.indexSID = indexSID;
  s.bodySID = bodySID;
  s.indexEntries.resize(static_cast<std::size_t>(count));
  return s;
}

}  // namespace

// Finds the size by encoding a segment with the maximum number of entries and counting its bytes,
// so it follows the encoder without a formula of its own.
std::uint64_t GRVNDefaultDriverConfiguration::getIndexSegmentByteCount() {
  const MXFRational rate = metadata_ ? metadata_->getEditRate() : MXFRational{25, 1};
  return grvn::encodeIndexTableSegment(vbeSegment(rate, 0, maxUnits_, getIndexSID(), 1)).size();
}

// --- the driver -------------------------------------------------------------------------------

namespace {

using util::assertion_failure;
using grvn::PartitionKind;
using grvn::PartitionStatus;

// Keeps the UIDs drawn for the header metadata, so that a repetition of it
// carries the same instance UIDs.
class RecordingUIDs final : public MXFUIDGenerator {
 public:
  explicit RecordingUIDs(MXFUIDGenerator& inner) : inner_(inner) {}
  void generate(InstanceUID& uid) override {
    inner_.generate(uid);
    drawn.push_back(uid);
  }
  std::vector<InstanceUID> drawn;

 private:
  MXFUIDGenerator& inner_;
};

// Hands out recorded UIDs in the order they were drawn, so the encoder must ask for them in the
// same order as before. It keeps a reference, so the vector has to outlive it.
class ReplayUIDs final : public MXFUIDGenerator {
 public:
  explicit ReplayUIDs(const std::vector<InstanceUID>& uids) : uids_(uids) {}
  void generate(InstanceUID& uid) override {
    if (next_ >= uids_.size()) throw assertion_failure("repeated header metadata UIDs");
    uid = uids_[next_++];
  }

 private:
  const std::vector<InstanceUID>& uids_;
  std::size_t next_ = 0;
};

class Driver final : public GRVNDriver {
 public:
  Driver(std::shared_ptr<GRVNSource> source, std::shared_ptr<GRVNDriverConfiguration> configuration)
      : source_(std::move(source)), config_(std::move(configuration)) {
    if (!source_ || !(metadata_ = source_->getMetadata())) throw assertion_failure("source with metadata");
    if (!config_) config_ = std::make_shared<GRVNDefaultDriverConfiguration>(metadata_);
    // A default configuration without metadata gets that of the source; one that already has its
    // own keeps it.
    if (auto defaults = std::dynamic_pointer_cast<GRVNDefaultDriverConfiguration>(config_);
        defaults && !defaults->getMasterMetadata())
      defaults->setMasterMetadata(metadata_);
    uids_ = source_->getUIDGenerator();
    if (!uids_) uids_ = createGRVNRandomUIDGenerator();
  }

  // A file left without its finish keeps an open, incomplete header that
  // states the edit units it holds.
  ~Driver() override {
    // There is nothing to settle before the header is written or after finishFile. If finishFile
    // threw, finished_ is still false and the header is settled here.
    if (!headerWritten_ || finished_ || !writer_) return;
    try {
      settleHeader(false);
      writer_->flush();
    } catch (...) {
      // The header stays open and incomplete, as it was written.
    }
  }

  void attachWriter(std::shared_ptr<GRVNWriter> writer) override {
    if (!writer) throw assertion_failure("writer");
    // The writer can be replaced until the header is out. After that the recorded positions belong
    // to its output.
    if (headerWritten_) throw assertion_failure("writer attached before the first edit unit");
    writer_ = std::move(writer);
  }

  void writeEditUnit() override {
    requireOpen();
    // The header waits for the first edit unit because writeHeader looks at the buffers the source
    // holds to decide which elements the file has.
    if (!headerWritten_) writeHeader();
    writeContentPackage();
  }

  void finishFile() override {
    requireOpen();
    // A file without edit units still gets a header and a footer, but no index table.
    if (!headerWritten_) writeHeader();
    writeFooter();
    finished_ = true;
  }

  // Settles the header of a known duration. A finished file whose edit
  // units are the duration its header states gets the closed and complete
  // status; one that holds another count keeps the header as its source
  // stated it, open and incomplete. A file left unfinished gets the
  // durations of its sets rewritten in place to the edit units written
  // (they are fixed-size values) and stays open and incomplete; a header
  // whose durations cannot be restated stays as it was written.
  void settleHeader(bool complete) {
    if (headerDuration_ < 0) return;  // open; a footer repeats it whole
    const auto count = static_cast<std::int64_t>(units_.size());
    if (complete) {
      if (count != headerDuration_) return;
      const auto status = static_cast<std::uint8_t>(PartitionStatus::ClosedComplete);
      // The status is part of the partition pack key, so closing the header takes a single byte at
      // a fixed place and moves nothing.
      writer_->rewrite(headerPackAt_ + kPartitionStatusByte, &status, 1);
      return;
    }
    if (count != headerDuration_) {
      // The sets as written, encoded again, confirm that only the durations
      // change between the two encodings.
      ReplayUIDs same(headerUIDs_);
      if (writtenForm(grvn::encodeHeaderMetadata(*metadata_, layout_, same, headerDuration_, bodySID_, indexSID_)) !=
          headerSets_)
        return;
      ReplayUIDs replay(headerUIDs_);
      const std::vector<std::uint8_t> now =
          writtenForm(grvn::encodeHeaderMetadata(*metadata_, layout_, replay, count, bodySID_, indexSID_));
      // Rewriting in place cannot shift what follows, so an encoding of another length is given
      // up.
      if (now.size() != headerSets_.size()) return;
      // Rewrites only the runs of bytes that differ. headerSets_ has the form found in the file,
      // so index i lies at headerSetsAt_ + i; it is updated along with the file to stay an exact
      // copy.
      for (std::size_t i = 0; i < now.size();) {
        if (now[i] == headerSets_[i]) {
          ++i;
          continue;
        }
        std::size_t end = i;
        while (end < now.size() && now[end] != headerSets_[end]) ++end;
        writer_->rewrite(headerSetsAt_ + i, now.data() + i, end - i);
        std::copy(now.begin() + static_cast<std::ptrdiff_t>(i), now.begin() + static_cast<std::ptrdiff_t>(end),
                  headerSets_.begin() + static_cast<std::ptrdiff_t>(i));
        i = end;
      }
      headerDuration_ = count;
    }
  }

  std::int64_t getEditUnitCount() const override { return static_cast<std::int64_t>(units_.size()); }

 private:
  void requireOpen() const {
    if (!writer_) throw assertion_failure("attached writer");
    if (finished_) throw assertion_failure("unfinished file");
  }

  // The first buffer present wins, in this order. Null means no picture: at the header it leaves
  // out the picture element, later it gives an empty one.
  std::shared_ptr<GRVNSourceBuffer> pictureBuffer() const {
    if (auto b = source_->getPictureBuffer()) return b;
    if (auto b = source_->getAVCPictureBuffer()) return b;
    return source_->getRawPictureBuffer();
  }

  MXFPartitionPack basePack() const {
    MXFPartitionPack pack;
    pack.kagSize = 1;
    pack.operationalPattern = grvn::kOP1aLabel;
    pack.essenceContainers = layout_.essenceContainers();
    return pack;
  }

  // Fills in the positions and records the partition. The position is taken before the pack is
  // written, and the previous one is read before the new entry is added, or the pack would point
  // at itself. The footer is recorded with body SID 0.
  void partition(PartitionKind kind, PartitionStatus status, MXFPartitionPack pack) {
    const KLVKey key = grvn::partitionPackKey(kind, status);
    pack.thisPartition = writer_->tell();
    pack.previousPartition = partitions_.empty() ? 0 : partitions_.back().byteOffset;
    if (kind == PartitionKind::Footer) pack.footerPartition = pack.thisPartition;
    partitions_.push_back({kind == PartitionKind::Footer ? 0 : pack.bodySID, pack.thisPartition});
    writer_->getStructureHandler()->partition(key, pack, 0);
  }

  void writeHeader() {
    // Set before anything is written, so that a failure midway is not followed by a second header
    // on the next call.
    headerWritten_ = true;
    // A data element is planned if the metadata announces ANC data or a data buffer is present
    // now. The layout then holds for the whole file.
    layout_ = grvn::makeEssenceLayout(*metadata_, pictureBuffer() != nullptr,
                                      metadata_->hasANCData() || source_->getDataBuffer() != nullptr);
    applyElementKeys(source_->getElementKeys());
    bodySID_ = metadata_->getBodySID() != 0 ? metadata_->getBodySID() : 1;
    indexSID_ = config_->getIndexSID() != 0 ? config_->getIndexSID() : 2;
    // A negative duration means unknown; settleHeader and writeFooter both test for it.
    headerDuration_ = metadata_->getDuration();
    RecordingUIDs recording(*uids_);
    // The area is encoded before the partition pack is written, because the pack states its byte
    // count. The UIDs drawn here are kept for later encodings.
    const HeaderArea area = headerArea(recording, headerDuration_);
    headerUIDs_ = std::move(recording.drawn);

    inHeader_ = config_->essenceInHeaderPartition();
    MXFPartitionPack header = basePack();
    header.headerByteCount = area.bytes;
    if (inHeader_) header.bodySID = bodySID_;
    // The header is open and incomplete until the file is finished: a header
    // of known duration is then closed (settleHeader); one of unknown
    // duration stays open and the footer repeats it whole.
    writer_->getStructureHandler()->startStream();
    partition(PartitionKind::Header, PartitionStatus::OpenIncomplete, header);
    headerPackAt_ = partitions_.back().byteOffset;
    writeHeaderArea(area, &headerSetsAt_);
    headerSets_ = writtenForm(area.sets);

    // Essence outside the header partition needs a body partition of its own, opened here so that
    // the first content package follows it directly.
    if (!inHeader_) {
      MXFPartitionPack body = basePack();
      body.bodySID = bodySID_;
      partition(PartitionKind::Body, PartitionStatus::ClosedComplete, body);
    }
  }

  // A source's own element keys replace those of the layout.
  void applyElementKeys(const GRVNElementKeys& keys) {
    if (keys.picture && layout_.picture) layout_.pictureElementKey = *keys.picture;
    for (std::size_t c = 0; c < keys.sound.size() && c < layout_.soundElementKeys.size(); ++c)
      layout_.soundElementKeys[c] = keys.sound[c];
    if (keys.data && layout_.data) layout_.dataElementKey = *keys.data;
  }

  // A header metadata area: primer and sets, LUT data streams, the NRT XML
  // (or, when it is poked in later, room for it).
  struct HeaderArea {
    std::vector<std::uint8_t> sets;  // primer and sets, the first packets
    std::vector<std::uint8_t> packets;
    std::string xml;
    std::uint64_t bytes = 0;
  };

  // Encodes the area without writing it, so its size is known in advance. The same UIDs and
  // duration give the same sets, which the footer repetition and settleHeader depend on.
  HeaderArea headerArea(MXFUIDGenerator& uids, std::int64_t duration) {
    HeaderArea area;
    area.sets = grvn::encodeHeaderMetadata(*metadata_, layout_, uids, duration, bodySID_, indexSID_);
    area.packets = area.sets;
    for (const MXFDataStream& lut : metadata_->getTavrinBNRTLutData())
      grvn::appendKLV(area.packets, grvn::kLUTDataStreamKey, lut);
    const bool poke = source_->pokeXml();
    if (!poke) area.xml = metadata_->getNRTDescriptiveMetadata();
    area.bytes = area.packets.size();
    // Counts 20 bytes ahead of the XML, or 24 when it is larger than 0xFFFFFF: 1,000 bytes of XML
    // add 1,020.
    if (!area.xml.empty()) area.bytes += 20 + (area.xml.size() > 0xFFFFFF ? 4 : 0) + area.xml.size();
    // XML that is poked in later is not written here; 262,144 bytes are added to the announced
    // size for it.
    if (poke) area.bytes += kPokeRoom;
    return area;
  }

  // packetsAt (when given) receives the position of the first packet.
  void writeHeaderArea(const HeaderArea& area, std::uint64_t* packetsAt = nullptr) {
    auto metadata = writer_->getMetadataHandler();
    metadata->startHeaderMetadata(area.bytes);
    // Read after startHeaderMetadata, so that anything the handler writes first is not counted;
    // settleHeader needs the exact start of the sets.
    if (packetsAt != nullptr) *packetsAt = writer_->tell();
    writePackets(area.packets);
    if (!area.xml.empty())
      metadata->xmlMetadata(reinterpret_cast<const std::uint8_t*>(area.xml.data()), area.xml.size());
    metadata->endHeaderMetadata();
  }

  // The bytes writePackets puts down for these packets (the writer chooses
  // the length form).
  static std::vector<std::uint8_t> writtenForm(const std::vector<std::uint8_t>& packets) {
    std::vector<std::uint8_t> out;
    out.reserve(packets.size());
    std::size_t pos = 0;
    while (pos < packets.size()) {
      const grvn::KLVPacketHeader h = grvn::parseKLVHeader(packets.data() + pos, packets.size() - pos);
      grvn::appendKLVHeader(out, h.key, h.length);
      const auto* value = packets.data() + pos + h.headerSize;
      out.insert(out.end(), value, value + h.length);
      pos += h.headerSize + static_cast<std::size_t>(h.length);
    }
    return out;
  }

  // Writes ready-made KLV packets through the writer.
  void writePackets(const std::vector<std::uint8_t>& packets) {
    std::size_t pos = 0;
    while (pos < packets.size()) {
      const grvn::KLVPacketHeader h = grvn::parseKLVHeader(packets.data() + pos, packets.size() - pos);
      writer_->writeKLV(h.key, packets.data() + pos + h.headerSize, h.length);
      pos += h.headerSize + static_cast<std::size_t>(h.length);
    }
  }

  // Notes where the element starts within its content package before writing it. These offsets
  // become the delta entries of a constant-size index.
  void writeElement(const KLVKey& key, const std::uint8_t* data, std::size_t length) {
    elementOffsets_.push_back(static_cast<std::uint32_t>(writer_->tell() - cpStart_));
    writer_->writeKLV(key, data, length);
  }

  void writeContentPackage() {
    const std::uint64_t start = writer_->tell();
    // Index offsets count from the first content package, so the first unit has offset 0 whatever
    // header precedes it.
    if (!essenceStart_) essenceStart_ = start;
    cpStart_ = start;
    elementOffsets_.clear();

    if (source_->hasSystemItem()) {
      writeSystemItem();
      writePackageMetadata();
    }
    if (layout_.picture) {
      auto b = pictureBuffer();
      // A missing buffer is written as an element of length zero, so the number of elements stays
      // the same from unit to unit.
      writeElement(layout_.pictureElementKey, b ? b->getData() : nullptr, b ? b->getLength() : 0);
    }
    for (std::uint32_t c = 0; c < layout_.soundChannels; ++c) {
      auto b = source_->getSoundBuffer(c);
      writeElement(layout_.soundElementKeys[c], b ? b->getData() : nullptr, b ? b->getLength() : 0);
    }
    if (layout_.data) {
      auto b = source_->getDataBuffer();
      const std::size_t length = b ? b->getLength() : 0;
      writeElement(layout_.dataElementKey, b ? b->getData() : nullptr, length);
      // Pad to the configured data size so that edit units keep one size.
      const std::uint64_t wanted = config_->getANCDataSize();
      // A fill packet needs at least 17 bytes, a 16-byte key and one length byte. For a wanted
      // size of 1,000, data of 900 bytes gets 100 bytes of fill, but data of 990 gets none.
      if (wanted > length && wanted - length >= 17) writer_->writeFill(wanted - length);
    }
    const std::uint64_t size = writer_->tell() - start;
    units_.push_back({start - *essenceStart_, size});
    // The first unit sets the pattern. One later unit with other element positions is enough to
    // rule out a constant-size index.
    if (units_.size() == 1) firstOffsets_ = elementOffsets_;
    else if (elementOffsets_ != firstOffsets_) sameLayout_ = false;
  }

  void writeSystemItem() {
    // SMPTE ST 385 system metadata pack: bitmap, rate, type, channel handle,
    // continuity count, essence container label, creation and user time
    // stamps (both the source's record).
    std::vector<std::uint8_t> pack;
    grvn::ByteWriter w(pack);
    // Bitmap: label, creation and user stamps present, then the items of
    // the package.
    const std::uint8_t bitmap = static_cast<std::uint8_t>(0x70 | (layout_.picture ? 0x08 : 0) |
                                                          (layout_.soundChannels != 0 ? 0x04 : 0) |
                                                          (layout_.data ? 0x02 : 0));
    // With picture, sound and data the bitmap is 0x7E. The continuity count is the number of units
    // already written, so it starts at 0 and wraps after 65,536 units.
    w.u8(bitmap).u8(contentPackageRate()).u8(0x00).u16(0).u16(static_cast<std::uint16_t>(units_.size()));
    w.key(layout_.fileContainer());
    const std::array<std::uint8_t, 17> record = source_->getSystemRecord();
    w.raw(record.data(), record.size());
    w.raw(record.data(), record.size());
    writeElement(grvn::kSystemMetadataPackKey, pack.data(), pack.size());
  }

  void writePackageMetadata() {
    GRVNPackageMetadata items = source_->getPackageMetadata();
    if (source_->hasPackageKLVMetadata()) {
      GRVNPackageMetadata klv = source_->getPackageKLVMetadata();
      items.insert(items.end(), klv.begin(), klv.end());
    }
    // Without items no element is written. If only some units have items, their element offsets
    // differ and the index becomes a variable-size one.
    if (items.empty()) return;
    std::vector<std::uint8_t> set;
    for (const auto& [tag, value] : items) {
      if (value.size() > 0xFFFF) throw assertion_failure("package metadata item fits");
      // Each item is a 1-byte tag, a 2-byte length and the value: 3 bytes under tag 0x88 start
      // with 88 00 03.
      grvn::ByteWriter(set).u8(static_cast<std::uint8_t>(tag)).u16(static_cast<std::uint16_t>(value.size())).raw(value);
    }
    writeElement(grvn::kPackageMetadataSetKey, set.data(), set.size());
  }

  // Content package rate byte of ST 326: rate code in bits 1-4, bit 0 set
  // for the 1.001 rates.
  std::uint8_t contentPackageRate() const {
    const MXFRational r = metadata_->getEditRate();
    if (r.denominator <= 0 || r.numerator <= 0) return 0;
    const bool ntsc = r.denominator == 1001;
    // Rounding brings the 1.001 rates to their whole number: 30000/1001 is 29.97, becomes 30 with
    // code 3, and gives 3 << 1 | 1 = 7. 25/1 gives 4. Rates not listed keep code 0.
    const long fps = std::lround(static_cast<double>(r.numerator) / r.denominator);
    std::uint8_t code = 0;
    switch (fps) {
      case 24: code = 1; break;
      case 25: code = 2; break;
      case 30: code = 3; break;
      case 48: code = 4; break;
      case 50: code = 5; break;
      case 60: code = 6; break;
      default: break;
    }
    return static_cast<std::uint8_t>(code << 1 | (ntsc ? 1 : 0));
  }

  std::vector<MXFIndexTableSegment> indexSegments() const {
    std::vector<MXFIndexTableSegment> segments;
    const MXFRational rate = metadata_->getEditRate();
    const auto count = static_cast<std::int64_t>(units_.size());
    if (count == 0) return segments;
    // One set of delta entries serves all units, so equal sizes are not enough; the elements must
    // also start at the same places.
    const bool constant = sameLayout_ && std::all_of(units_.begin(), units_.end(), [&](const auto& u) {
                            return u.size == units_.front().size;
                          });
    // The edit unit size is stored in 32 bits; larger units are indexed one by one instead.
    if (constant && units_.front().size <= 0xFFFFFFFFu) {
      MXFIndexTableSegment s;
      s.instanceUID = uids_->next();
      s.indexEditRate = rate;
      s.indexStartPosition = 0;
      s.indexDuration = count;
      s.editUnitByteCount = static_cast<std::uint32_t>(units_.front().size);
      s.indexSID = indexSID_;
      s.bodySID = bodySID_;
      for (std::uint32_t offset : firstOffsets_) s.deltaEntries.push_back(MXFDeltaEntry{0, 0, offset});
      segments.push_back(std::move(s));
      return segments;
    }
    const bool intra = metadata_->getMaxGOP() <= 1;
    const std::int64_t perSegment = config_->getMaxIndexSegmentUnits();
    // Splits the units into runs of at most perSegment: 250 units at 100 per segment start at 0,
    // 100 and 200, the last with 50 entries.
    for (std::int64_t start = 0; start < count; start += perSegment) {
      const std::int64_t n = std::min(perSegment, count - start);
      MXFIndexTableSegment s = vbeSegment(rate, start, n, indexSID_, bodySID_);
      s.instanceUID = uids_->next();
      for (std::int64_t i = 0; i < n; ++i) {
        MXFIndexEntry& e = s.indexEntries[static_cast<std::size_t>(i)];
        e.streamOffset = units_[static_cast<std::size_t>(start + i)].offset;
        // With a GOP of at most 1 every unit is marked as a random access point; with longer GOPs
        // none is.
        e.flags = intra ? MXFIndexEntry::kRandomAccess : 0;
      }
      segments.push_back(std::move(s));
    }
    return segments;
  }

  // Settles all sizes first, because the footer pack states the index and header byte counts
  // before either is written. The header repetition precedes the index, as in the pack's own order
  // of areas.
  void writeFooter() {
    const std::vector<MXFIndexTableSegment> segments = indexSegments();
    std::uint64_t indexBytes = 0;
    for (const auto& s : segments) indexBytes += grvn::encodeIndexTableSegment(s).size();

    MXFPartitionPack footer = basePack();
    if (!segments.empty()) {
      footer.indexSID = indexSID_;
      footer.indexByteCount = indexBytes;
    }
    std::optional<HeaderArea> repeated;
    // The header went out without a duration, so the footer carries it again with the counted edit
    // units and the same instance UIDs.
    if (headerDuration_ < 0) {
      ReplayUIDs replay(headerUIDs_);
      repeated = headerArea(replay, static_cast<std::int64_t>(units_.size()));
      footer.headerByteCount = repeated->bytes;
    }
    partition(PartitionKind::Footer, PartitionStatus::ClosedComplete, footer);
    if (repeated) writeHeaderArea(*repeated);
    if (!segments.empty()) {
      auto index = writer_->getIndexHandler();
      index->startIndexTable();
      for (const auto& s : segments) index->indexSegment(s);
      index->endIndexTable();
    }
    auto structure = writer_->getStructureHandler();
    // Comes after the footer partition, so that its entry is in the list too.
    structure->randomIndexPack(partitions_);
    // The header is closed only when all else is in place; a failure before this leaves it marked
    // open and incomplete.
    settleHeader(true);
    structure->endStream(true);
  }

  // Offset from the first content package and total size of one edit unit, including any fill.
  struct Unit {
    std::uint64_t offset;
    std::uint64_t size;
  };

  static constexpr std::uint64_t kPokeRoom = 256 * 1024;
  // The status byte of a partition pack key (06 0E 2B 34 ... kind status 00).
  static constexpr std::uint64_t kPartitionStatusByte = 14;

  std::shared_ptr<GRVNSource> source_;
  std::shared_ptr<GRVNDriverConfiguration> config_;
  std::shared_ptr<GRVNDefaultMetadata> metadata_;
  std::shared_ptr<MXFUIDGenerator> uids_;
  std::shared_ptr<GRVNWriter> writer_;
  grvn::GRVNEssenceLayout layout_;
  std::int64_t headerDuration_ = -1;
  std::vector<InstanceUID> headerUIDs_;
  std::uint64_t headerPackAt_ = 0;
  std::uint64_t headerSetsAt_ = 0;
  // Covers only the primer and sets, not the LUT streams or the XML that follow them in the
  // header.
  std::vector<std::uint8_t> headerSets_;  // the header's primer and sets as written
  bool headerWritten_ = false;
  bool finished_ = false;
  bool inHeader_ = false;
  std::uint32_t bodySID_ = 1;
  std::uint32_t indexSID_ = 2;
  std::vector<MXFRIPEntry> partitions_;
  std::optional<std::uint64_t> essenceStart_;
  std::uint64_t cpStart_ = 0;
  // Refilled for each content package, while firstOffsets_ keeps those of the first one for
  // comparison and for the index.
  std::vector<std::uint32_t> elementOffsets_;
  std::vector<std::uint32_t> firstOffsets_;
  bool sameLayout_ = true;
  std::vector<Unit> units_;
};

}  // namespace

// A null configuration is replaced by the default one; a null source, or one without metadata,
// throws.
std::shared_ptr<GRVNDriver> createGRVNDriver(std::shared_ptr<GRVNSource> source,
                                             std::shared_ptr<GRVNDriverConfiguration> configuration) {
  return std::make_shared<Driver>(std::move(source), std::move(configuration));
}
