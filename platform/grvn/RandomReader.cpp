/*
 * Gives random access to the header metadata and to single edit units of a file. The first call
 * that needs it establishes the partition layout, from replayed events, the random index pack or
 * the chain of partitions back from the footer. Reading essence first prepares a stream, then
 * locates the edit unit through the index segments or, failing that, by walking the elements, and
 * hands the content package to the handlers. Package positions, essence starts and the size of the
 * last package are kept between calls to shorten later reads.
 */
#include "grvn/RandomReader.h"

#include "RandomReaderCore.h"
#include "grvn/HeaderMetadata.h"
#include "grvn/Index.h"
#include "grvn/KLV.h"
#include "grvn/ValueTypes.h"

#include <algorithm>
#include <limits>
#include <map>

namespace {

using namespace grvn;
using namespace grvn::detail;

// Partition layout and index segments known to a reader, filled by the
// reader itself or by events sent to its own handlers (a replayed layout).
struct LayoutState {
  // Stays unset until it is replayed or found, since a run-in of 0 is a valid result.
  std::optional<std::uint64_t> runIn;
  std::vector<PartitionAt> partitions;  // by file position, one per position
  bool complete = false;                // the list is the file's whole layout
  std::vector<MXFIndexTableSegment> segments;

  void addPartition(const PartitionAt& p) {
    // The list stays sorted, which nextPartitionPosition and the partition numbers of readMetadata
    // rely on. A second pack at the same position replaces the first. An insertion may move the
    // elements, so pointers into the list do not survive it.
    auto it = std::lower_bound(partitions.begin(), partitions.end(), p.position,
                               [](const PartitionAt& a, std::uint64_t pos) { return a.position < pos; });
    if (it != partitions.end() && it->position == p.position) {
      *it = p;
      return;
    }
    partitions.insert(it, p);
  }
  void addSegment(const MXFIndexTableSegment& s) {
    // The same segment may be repeated in several partitions or replayed twice, and is kept once.
    if (std::find(segments.begin(), segments.end(), s) == segments.end()) segments.push_back(s);
  }
};

class LayoutStructureHandler : public MXFStructureHandler {
 public:
  explicit LayoutStructureHandler(std::shared_ptr<LayoutState> s) : s_(std::move(s)) {}
  void runIn(std::uint64_t length) override { s_->runIn = length; }
  void partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t packEnd) override {
    if (!isPartitionPackKey(key)) return;
    PartitionAt p;
    p.key = key;
    p.pack = pack;
    // The position is worked out from the pack's own offset, so the run-in has to be reported
    // before the partitions. Without it the base is 0.
    const std::uint64_t base = s_->runIn.value_or(0);
    if (pack.thisPartition > std::numeric_limits<std::uint64_t>::max() - base) return;
    p.position = base + pack.thisPartition;
    // Walks start at packEnd, so an end that does not lie after the pack's start is refused.
    if (packEnd <= p.position) return;
    p.packEnd = packEnd;
    s_->addPartition(p);
  }
  // A replay that brought no partition does not count as a layout, and the reader then searches
  // the file itself.
  void endStream(bool) override { s_->complete = !s_->partitions.empty(); }

 private:
  std::shared_ptr<LayoutState> s_;
};

class LayoutIndexHandler : public MXFIndexHandler {
 public:
  explicit LayoutIndexHandler(std::shared_ptr<LayoutState> s) : s_(std::move(s)) {}
  void indexSegment(const MXFIndexTableSegment& segment) override { s_->addSegment(segment); }

 private:
  std::shared_ptr<LayoutState> s_;
};

class RandomReader final : public GRVNRandomReader {
 public:
  RandomReader(std::shared_ptr<std::istream> stream, GRVNValidationMode mode)
      : io_(std::move(stream)),
        layout_(std::make_shared<LayoutState>()),
        ownStructure_(std::make_shared<LayoutStructureHandler>(layout_)),
        ownIndex_(std::make_shared<LayoutIndexHandler>(layout_)) {
    (void)mode;
  }

  void setStructureHandler(std::shared_ptr<MXFStructureHandler> h) override { structure_ = std::move(h); }
  void setMetadataHandler(std::shared_ptr<GRVNMetadataHandler> h) override { metadata_ = std::move(h); }
  void setIndexHandler(std::shared_ptr<MXFIndexHandler> h) override { index_ = std::move(h); }
  void setEssenceHandler(std::shared_ptr<MXFGCEssenceHandler> h) override { essence_ = std::move(h); }
  void setGCStructureHandler(std::shared_ptr<MXFGCStructureHandler> h) override { gc_ = std::move(h); }
  void setSDTICPSystemHandler(std::shared_ptr<MXFSDTICPSystemHandler> h) override { system_ = std::move(h); }
  void setProxySystemHandler(std::shared_ptr<MXFTLProxySystemHandler> h) override { proxy_ = std::move(h); }

  // Events sent to this handler and to the index handler fill the reader's own layout, for example
  // from a GRVNPartialReader. They should come before the first call that needs the layout,
  // because the search of the file is made once and not repeated.
  std::shared_ptr<MXFStructureHandler> getStructureHandler() override { return ownStructure_; }
  std::shared_ptr<MXFIndexHandler> getIndexHandler() override { return ownIndex_; }
  std::shared_ptr<Preface> getPreface() const override { return preface_; }

  void readMetadata(std::int64_t partition) override;
  void prepareEssence(std::uint32_t bodySID, std::uint32_t indexSID) override;
  void readEssence(std::uint32_t bodySID, std::int64_t editUnit) override;

 private:
  std::uint64_t runIn();
  const PartitionAt& headerPartition();
  void ensureLayout();
  void readHeaderMetadataAt(const PartitionAt& p);
  std::uint64_t nextPartitionPosition(const PartitionAt& p) const;
  std::optional<std::uint64_t> essenceStart(const PartitionAt& p);
  void loadIndexSegments(const PartitionAt& p, std::vector<MXFIndexTableSegment>& out);
  std::optional<std::uint64_t> positionFromIndex(std::int64_t editUnit);
  std::optional<std::uint64_t> walkTo(std::int64_t editUnit);
  std::optional<std::uint64_t> nextContentPackageKey(std::uint64_t pos);
  void deliverContentPackage(std::uint64_t pos, std::int64_t editUnit);

  StreamAccess io_;
  // Must stay ahead of the two handlers below: members are initialised in declaration order, and
  // both handlers take a copy of this pointer.
  std::shared_ptr<LayoutState> layout_;
  std::shared_ptr<LayoutStructureHandler> ownStructure_;
  std::shared_ptr<LayoutIndexHandler> ownIndex_;

  std::shared_ptr<MXFStructureHandler> structure_;
  std::shared_ptr<GRVNMetadataHandler> metadata_;
  std::shared_ptr<MXFIndexHandler> index_;
  std::shared_ptr<MXFGCEssenceHandler> essence_;
  std::shared_ptr<MXFGCStructureHandler> gc_;
  std::shared_ptr<MXFSDTICPSystemHandler> system_;
  std::shared_ptr<MXFTLProxySystemHandler> proxy_;

  std::optional<PartitionAt> header_;
  bool layoutLoaded_ = false;
  std::shared_ptr<Preface> preface_;

  // Essence.
  bool prepared_ = false;
  std::uint32_t bodySID_ = 0;
  std::vector<MXFIndexTableSegment> segments_;
  // Keyed by partition position. An empty value records that the partition was searched and holds
  // no essence, so it is not walked again.
  std::map<std::uint64_t, std::optional<std::uint64_t>> essenceStarts_;
  // The position at index n belongs to edit unit n, so the list has no gaps.
  std::vector<std::uint64_t> packages_;  // content package positions found by walking
  bool walkEnded_ = false;
  // Key of the first element of the first package. Its next occurrence marks the start of the next
  // package.
  KLVKey leadKey_;
  // Zero means not counted yet.
  std::size_t firstPackageElements_ = 0;
  std::uint64_t packageBytes_ = 0;  // size of the last content package read
  // Whether the last package put a large element into the handler's buffer:
  // the next is then read in small blocks for its headers, its large
  // elements straight into the handler's buffers.
  bool handlerBuffers_ = false;
  // Kept between elements so that large copies can reuse its memory.
  std::vector<std::uint8_t> buffer_;
};

std::uint64_t RandomReader::runIn() {
  if (!layout_->runIn) layout_->runIn = findRunIn(io_);
  return *layout_->runIn;
}

const PartitionAt& RandomReader::headerPartition() {
  if (!header_) {
    header_ = readPartitionAt(io_, runIn());
    if (partitionKindOf(header_->key) != PartitionKind::Header) throw util::assertion_failure("MXF header partition");
    layout_->addPartition(*header_);
  }
  // The reference is to the reader's own copy, not to the one in the layout, so it holds when the
  // list grows.
  return *header_;
}

void RandomReader::ensureLayout() {
  if (layoutLoaded_) return;
  layoutLoaded_ = true;
  const std::uint64_t base = runIn();
  headerPartition();
  if (structure_) {
    structure_->startStream();
    structure_->runIn(base);
  }
  bool viaRIP = false;
  // With a complete replayed layout the file is not searched, but the caller's structure handler
  // still gets the partitions below.
  if (!layout_->complete) {
    if (auto rip = readRIP(io_)) {
      viaRIP = true;
      if (structure_) structure_->randomIndexPack(*rip);
      for (const auto& e : *rip) {
        // Offsets count from the end of the run-in, and entries beyond the file are skipped.
        if (e.byteOffset >= io_.size() - std::min(io_.size(), base)) continue;
        try {
          layout_->addPartition(readPartitionAt(io_, base + e.byteOffset));
        } catch (const util::assertion_failure&) {
          // An entry that names no partition pack is left out.
        }
      }
      layout_->complete = true;
    } else {
      // No random index pack: the footer named by the header pack, and from
      // it the chain of previous partitions.
      const std::uint64_t footer = header_->pack.footerPartition;
      // An offset of 0 means that the header names no footer. The layout then holds the header and
      // whatever was replayed.
      if (footer != 0 && footer < io_.size() - std::min(io_.size(), base)) {
        try {
          PartitionAt p = readPartitionAt(io_, base + footer);
          if (partitionKindOf(p.key) == PartitionKind::Footer) {
            layout_->addPartition(p);
            std::uint64_t prev = p.pack.previousPartition;
            std::uint64_t last = p.pack.thisPartition;
            // Offsets must fall strictly from step to step, so a chain that loops back ends here.
            // With a footer at 9000 naming 5000, and that one naming 0, the walk adds 5000 and
            // stops, as the header is already in the list.
            while (prev != 0 && prev < last && layout_->partitions.size() < 1000000) {
              PartitionAt q = readPartitionAt(io_, base + prev);
              layout_->addPartition(q);
              last = prev;
              prev = q.pack.previousPartition;
            }
            layout_->complete = true;
          }
        } catch (const util::assertion_failure&) {
          // A footer that cannot be read leaves the layout open: the reader
          // then walks the file.
        }
      }
    }
  }
  if (structure_) {
    // The events are sent after the search, so they come in file order even though the chain was
    // followed backwards.
    for (const auto& p : layout_->partitions) {
      structure_->partition(p.key, p.pack, p.packEnd);
      structure_->endPartition(p.key);
    }
    structure_->endStream(viaRIP);
  }
}

void RandomReader::readMetadata(std::int64_t partition) {
  // Reading essence may have left a large block size behind, which metadata does not need.
  io_.setReadAhead(StreamAccess::kWindow);
  const PartitionAt* chosen = nullptr;
  // A partition number counts in file order, with the header at 0. A negative number lets the
  // reader choose.
  if (partition >= 0) {
    ensureLayout();
    if (static_cast<std::uint64_t>(partition) >= layout_->partitions.size())
      throw util::assertion_failure("partition within layout");
    chosen = &layout_->partitions[static_cast<std::size_t>(partition)];
  } else {
    const PartitionAt& header = headerPartition();
    chosen = &header;
    if (partitionStatusOf(header.key) != PartitionStatus::ClosedComplete) {
      ensureLayout();
      // When the header is not closed and complete, the search runs from the end of the file, so
      // the last closed and complete copy of the metadata wins. If there is none, the header's own
      // copy is used.
      for (auto it = layout_->partitions.rbegin(); it != layout_->partitions.rend(); ++it) {
        if (partitionStatusOf(it->key) == PartitionStatus::ClosedComplete && it->pack.headerByteCount != 0) {
          chosen = &*it;
          break;
        }
      }
    }
  }
  // Copied because the handlers called during the read could add to the layout and move the list
  // this points into.
  const PartitionAt p = *chosen;
  readHeaderMetadataAt(p);
}

void RandomReader::readHeaderMetadataAt(const PartitionAt& p) {
  if (metadata_) metadata_->startHeaderMetadata(p.pack.headerByteCount);
  HeaderMetadataBuilder builder;
  std::uint64_t pos = p.packEnd;
  bool sawPrimer = false;
  std::uint64_t start = 0;
  const std::uint64_t hbc = p.pack.headerByteCount;
  std::vector<std::uint8_t> value;
  while (pos < io_.size()) {
    const KLVPacketHeader h = io_.header(pos);
    // The byte count runs from the primer pack, not from the end of the partition pack. When it is
    // 0, only the key tests below or the end of the file stop the loop.
    if (sawPrimer && hbc != 0 && pos - start >= hbc) break;
    if (isPartitionPackKey(h.key) || isIndexTableSegmentKey(h.key) || isRandomIndexPackKey(h.key) ||
        isContentPackageKey(h.key))
      break;
    // Fill is passed over ahead of the primer test, so it may stand between the partition pack and
    // the primer.
    if (isFillKey(h.key)) {
      if (!io_.complete(h)) break;
      pos = h.end();
      continue;
    }
    if (!sawPrimer) {
      if (!isPrimerPackKey(h.key)) throw util::assertion_failure("header metadata starts with primer pack");
      sawPrimer = true;
      start = pos;
    }
    io_.value(h, value, kMaxMetadataPacket);
    builder.addPacket(h.key, value.data(), value.size());
    if (metadata_) {
      // The builder has received this packet in any case. The handler gets XML on its own call
      // and, as dark metadata, what is neither primer, local set nor LUT data.
      if (h.key == kNRTXMLMetadataKey)
        metadata_->xmlMetadata(value.data(), value.size());
      else if (!isPrimerPackKey(h.key) && !isLocalSetKey(h.key) && h.key != kLUTDataStreamKey)
        metadata_->darkMetadata(h.key, value.data(), value.size());
    }
    pos = h.end();
  }
  if (!sawPrimer) throw util::assertion_failure("has header metadata");
  // An exception before this point keeps the preface of an earlier read. prepareEssence uses the
  // preface to choose a stream.
  preface_ = builder.finish();
  if (metadata_) {
    metadata_->model(preface_);
    if (auto next = metadata_->nextModelHandler()) next->model(preface_);
    metadata_->endHeaderMetadata();
  }
}

std::uint64_t RandomReader::nextPartitionPosition(const PartitionAt& p) const {
  // The list is in ascending order, so the first greater position is the nearest one.
  for (const auto& q : layout_->partitions)
    if (q.position > p.position) return q.position;
  return io_.size();
}

std::optional<std::uint64_t> RandomReader::essenceStart(const PartitionAt& p) {
  auto cached = essenceStarts_.find(p.position);
  if (cached != essenceStarts_.end()) return cached->second;
  std::optional<std::uint64_t> found;
  const std::uint64_t limit = nextPartitionPosition(p);
  std::uint64_t pos = p.packEnd;
  // Header metadata, index segments and fill are stepped over by their lengths without reading
  // their values.
  while (pos < limit && pos < io_.size()) {
    const KLVPacketHeader h = io_.header(pos);
    if (isContentPackageKey(h.key)) {
      found = pos;
      break;
    }
    if (isPartitionPackKey(h.key) || isRandomIndexPackKey(h.key)) break;
    if (h.end() > io_.size()) break;
    pos = h.end();
  }
  essenceStarts_[p.position] = found;
  return found;
}

void RandomReader::loadIndexSegments(const PartitionAt& p, std::vector<MXFIndexTableSegment>& out) {
  const std::uint64_t limit = nextPartitionPosition(p);
  std::uint64_t pos = p.packEnd;
  std::vector<std::uint8_t> value;
  while (pos < limit && pos < io_.size()) {
    const KLVPacketHeader h = io_.header(pos);
    // Index segments are expected ahead of the essence, so the first content package ends the
    // search.
    if (isContentPackageKey(h.key) || isPartitionPackKey(h.key) || isRandomIndexPackKey(h.key)) break;
    if (isIndexTableSegmentKey(h.key)) {
      io_.value(h, value, kMaxMetadataPacket);
      out.push_back(parseIndexTableSegment(value.data(), value.size()));
    }
    if (h.end() > io_.size()) break;
    pos = h.end();
  }
}

void RandomReader::prepareEssence(std::uint32_t bodySID, std::uint32_t indexSID) {
  io_.setReadAhead(StreamAccess::kWindow);
  ensureLayout();
  // The essence stream: the one asked for, else the one the header metadata
  // names, else the first partition that carries a body stream.
  std::uint32_t sid = bodySID;
  std::uint32_t isid = indexSID;
  // This choice needs a preface, so it takes part only if readMetadata has succeeded before.
  if (sid == 0 && preface_ && preface_->contentStorage) {
    for (const auto& ecd : preface_->contentStorage->essenceContainerData) {
      if (ecd && ecd->bodySID && *ecd->bodySID != 0) {
        sid = *ecd->bodySID;
        // An index stream the caller asked for is kept even when the body stream is chosen here.
        if (isid == 0 && ecd->indexSID) isid = *ecd->indexSID;
        break;
      }
    }
  }
  if (sid == 0) {
    for (const auto& p : layout_->partitions)
      if (p.pack.bodySID != 0) {
        sid = p.pack.bodySID;
        break;
      }
  }
  bodySID_ = sid;

  // Replayed segments come first, then those read from the partitions, with repeats left out.
  std::vector<MXFIndexTableSegment> found = layout_->segments;
  for (const auto& p : layout_->partitions) {
    if (p.pack.indexSID == 0 && p.pack.indexByteCount == 0) continue;
    std::vector<MXFIndexTableSegment> part;
    loadIndexSegments(p, part);
    for (auto& s : part)
      if (std::find(found.begin(), found.end(), s) == found.end()) found.push_back(std::move(s));
  }
  if (isid == 0) {
    // Without a stated index stream, the first segment that names the body stream, or names none,
    // decides. Only segments of that one index stream are kept.
    for (const auto& s : found)
      if (sid == 0 || s.bodySID == sid || s.bodySID == 0) {
        isid = s.indexSID;
        break;
      }
  }
  segments_.clear();
  for (const auto& s : found)
    if (s.indexSID == isid) segments_.push_back(s);

  if (index_) {
    index_->startIndexTable();
    for (const auto& s : segments_) index_->indexSegment(s);
    index_->endIndexTable();
  }
  // The walk and the size estimates start afresh for the new stream. The essence starts stay, as
  // they depend on the partition and not on the stream chosen.
  packages_.clear();
  walkEnded_ = false;
  firstPackageElements_ = 0;
  packageBytes_ = 0;
  handlerBuffers_ = false;
  prepared_ = true;
}

// An empty result means that the index cannot answer, and the caller then walks. An index that
// answers with an impossible position throws instead.
std::optional<std::uint64_t> RandomReader::positionFromIndex(std::int64_t editUnit) {
  if (segments_.empty()) return std::nullopt;
  const auto look = lookupEditUnit(segments_, editUnit);
  if (!look) return std::nullopt;
  const PartitionAt* best = nullptr;
  std::uint64_t bestStart = 0;
  for (const auto& p : layout_->partitions) {
    // With no stream number known, any partition that carries a body stream is accepted.
    if (bodySID_ != 0 ? p.pack.bodySID != bodySID_ : p.pack.bodySID == 0) continue;
    if (p.pack.bodyOffset > look->streamOffset) continue;
    // Looks for the partition with the greatest body offset that does not pass the wanted one.
    // With offsets 0 and 1000 and a stream offset of 1200, the second is taken and the package
    // lies 200 bytes after its essence start. The comparison comes before essenceStart because
    // that call may have to walk the partition.
    if (best && p.pack.bodyOffset < best->pack.bodyOffset) continue;
    const auto start = essenceStart(p);
    if (!start) continue;
    if (best && p.pack.bodyOffset == best->pack.bodyOffset) continue;  // the first with essence wins
    best = &p;
    bestStart = *start;
  }
  if (!best) return std::nullopt;
  const std::uint64_t rel = look->streamOffset - best->pack.bodyOffset;
  // Testing rel first keeps the subtraction from going below zero, and comparing this way avoids a
  // sum that could overflow.
  if (rel >= io_.size() || bestStart >= io_.size() - rel) throw util::assertion_failure("edit unit within file");
  const std::uint64_t pos = bestStart + rel;
  const KLVPacketHeader h = io_.header(pos);
  // Catches an index that does not fit the file before anything is delivered.
  if (!isContentPackageKey(h.key)) throw util::assertion_failure("index entry at a content package");
  return pos;
}

std::optional<std::uint64_t> RandomReader::nextContentPackageKey(std::uint64_t pos) {
  while (pos < io_.size()) {
    const KLVPacketHeader h = io_.header(pos);
    if (isContentPackageKey(h.key)) return pos;
    // The random index pack closes the file, so no essence is sought after it. Other packets,
    // partition packs among them, are stepped over.
    if (isRandomIndexPackKey(h.key)) return std::nullopt;
    if (h.end() > io_.size()) return std::nullopt;
    pos = h.end();
  }
  return std::nullopt;
}

std::optional<std::uint64_t> RandomReader::walkTo(std::int64_t editUnit) {
  // A walk reads element headers only: small blocks, so that a far jump in a
  // file without an index does not read all the essence in between.
  const std::uint64_t essenceAhead = io_.readAhead();
  io_.setReadAhead(StreamAccess::kWindow);
  // Runs for the first walk after preparing only. Later walks go on from the last position found:
  // after edit unit 10, a request for 12 looks for two more packages.
  if (packages_.empty() && !walkEnded_) {
    const PartitionAt& header = headerPartition();
    const auto first = nextContentPackageKey(header.packEnd);
    if (!first) {
      walkEnded_ = true;
    } else {
      packages_.push_back(*first);
      leadKey_ = io_.header(*first).key;
    }
  }
  // The cast needs an edit unit that is not negative, which readEssence checks beforehand.
  while (!walkEnded_ && static_cast<std::uint64_t>(editUnit) >= packages_.size()) {
    // From the lead element of the last package found to the next lead.
    std::uint64_t pos = packages_.back();
    KLVPacketHeader h = io_.header(pos);
    if (h.end() > io_.size()) {
      walkEnded_ = true;
      break;
    }
    // The lead element itself is passed first, or the loop below would find the same package
    // again.
    pos = h.end();
    bool found = false;
    while (pos < io_.size()) {
      h = io_.header(pos);
      if (h.key == leadKey_) {
        found = true;
        break;
      }
      // Partition packs, fill and metadata between two packages are stepped over, so a walk
      // crosses partition borders.
      if (isRandomIndexPackKey(h.key) || h.end() > io_.size()) break;
      pos = h.end();
    }
    if (!found) {
      walkEnded_ = true;
      break;
    }
    packages_.push_back(pos);
  }
  io_.setReadAhead(essenceAhead);
  if (static_cast<std::uint64_t>(editUnit) < packages_.size()) return packages_[static_cast<std::size_t>(editUnit)];
  return std::nullopt;
}

void RandomReader::deliverContentPackage(std::uint64_t pos, std::int64_t editUnit) {
  // The whole package in one block read (as large as the last package, at
  // least 1 MiB); its element boundaries are then found in memory.
  if (!handlerBuffers_) io_.cover(pos, packageBytes_);
  bool handlerBuffers = false;
  // Taken from the package itself, because leadKey_ is set only by a walk and the position may
  // have come from the index.
  const KLVKey lead = io_.header(pos).key;
  if (gc_) gc_->startContentPackage(editUnit);
  bool first = true;
  bool systemStarted = false;
  std::size_t elements = 0;
  std::uint64_t p = pos;
  while (p < io_.size()) {
    KLVPacketHeader h;
    // A broken header inside a package is reported as an incomplete edit unit, whatever the parser
    // said.
    try {
      h = io_.header(p);
    } catch (const util::assertion_failure&) {
      throw util::assertion_failure("complete edit unit");
    }
    // The flag keeps the lead element from ending its own package. A package with elements A, B, C
    // ends at the next A.
    if (!first && h.key == lead) break;
    if (isFillKey(h.key)) {
      if (!io_.complete(h)) break;
      p = h.end();
      continue;
    }
    // A partition pack, metadata or the random index pack also ends the package.
    if (!isContentPackageKey(h.key)) break;
    first = false;
    ++elements;
    if (!io_.complete(h)) throw util::assertion_failure("complete edit unit");
    if (isGCSystemItemKey(h.key)) {
      if (system_) {
        // The start is announced once per package, and only if the package has a system element.
        if (!systemStarted) {
          system_->startSystemItem();
          systemStarted = true;
        }
        if (h.length > kMaxMetadataPacket) throw util::assertion_failure("KLV size within limits");
        const auto length = static_cast<std::size_t>(h.length);
        system_->systemElement(h.key, io_.bytes(h.valueOffset(), length), length);
      }
    } else if (essence_ && essence_->filter(h.key)) {
      if (h.length > std::numeric_limits<std::size_t>::max()) throw util::assertion_failure("complete edit unit");
      const auto length = static_cast<std::size_t>(h.length);
      // A handler that supplies a buffer gets the value there and then only endElement, without a
      // call to element or dataElement. The buffer must hold the full length passed here.
      if (std::uint8_t* target = essence_->elementBuffer(h.key, h.length)) {
        io_.read(h.valueOffset(), target, length);
        if (length >= StreamAccess::kWindow) handlerBuffers = true;
      } else {
        // In place from the block where it fits, else through a copy.
        const std::uint8_t* data = nullptr;
        if (h.length <= StreamAccess::kMaxBlock) {
          data = io_.bytes(h.valueOffset(), length);
        } else {
          io_.value(h, buffer_, std::numeric_limits<std::uint64_t>::max());
          data = buffer_.data();
        }
        if (gcItemKindOf(h.key) == GCItemKind::Data)
          essence_->dataElement(data, length);
        else
          essence_->element(h.key, data, length);
      }
      essence_->endElement(h.key, h.length);
    }
    p = h.end();
  }
  // A package cut off by the end of the file lacks elements the first
  // package has.
  if (p >= io_.size() && elements < firstPackageElements_) throw util::assertion_failure("complete edit unit");
  // Both values steer how the next package is read, so they are set only once this one has been
  // read through.
  packageBytes_ = p - pos;
  handlerBuffers_ = handlerBuffers;
  if (gc_) gc_->endContentPackage(editUnit);
}

void RandomReader::readEssence(std::uint32_t bodySID, std::int64_t editUnit) {
  // Stream 0 accepts whatever is prepared. Another number than the prepared one prepares again and
  // lets the index stream be chosen anew.
  if (!prepared_ || (bodySID != 0 && bodySID != bodySID_)) prepareEssence(bodySID, 0);
  if (editUnit < 0) throw util::assertion_failure("edit unit within essence");
  // A block read for essence brings in a whole content package (the size of
  // the last one read, with some room), and at least 1 MiB; when the handler
  // takes the large elements into its own buffers, the headers alone.
  io_.setReadAhead(handlerBuffers_ ? StreamAccess::kWindow
                                   : std::max<std::uint64_t>(StreamAccess::kEssenceBlock,
                                                             packageBytes_ + packageBytes_ / 16 + 65536));
  std::optional<std::uint64_t> pos = positionFromIndex(editUnit);
  if (!pos) pos = walkTo(editUnit);
  if (!pos) throw util::assertion_failure("edit unit within essence");
  // Counted once per preparation and before the delivery, which compares against it.
  if (firstPackageElements_ == 0) {
    // The number of elements of a whole package, from the first one.
    std::optional<std::uint64_t> first = positionFromIndex(0);
    if (!first) first = walkTo(0);
    if (first) {
      std::size_t n = 0;
      std::uint64_t q = *first;
      const KLVKey lead = io_.header(q).key;
      while (q < io_.size()) {
        const KLVPacketHeader h = io_.header(q);
        if (n != 0 && h.key == lead) break;
        // Fill is not counted, just as deliverContentPackage leaves it out, so the two counts can
        // be compared.
        if (!isFillKey(h.key)) {
          if (!isContentPackageKey(h.key)) break;
          ++n;
        }
        if (h.end() > io_.size()) break;
        q = h.end();
      }
      firstPackageElements_ = n;
    }
  }
  deliverContentPackage(*pos, editUnit);
}

}  // namespace

std::shared_ptr<GRVNRandomReader> createGRVNRandomReader(std::shared_ptr<std::istream> stream,
                                                         GRVNValidationMode mode) {
  return std::make_shared<RandomReader>(std::move(stream), mode);
}
