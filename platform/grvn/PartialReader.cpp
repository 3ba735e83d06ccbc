/*
 * Reads the partition structure of a file without its essence, and single partitions on request.
 * partialRead reports the run-in, the random index pack and the partitions it lists, while
 * readPartition reports one partition together with its index segments. Both send their results to
 * the handlers set beforehand, and a missing handler is passed over.
 */
#include "grvn/PartialReader.h"

#include "RandomReaderCore.h"
#include "grvn/Index.h"
#include "grvn/KLV.h"
#include "grvn/ValueTypes.h"

namespace {

using namespace grvn;
using namespace grvn::detail;

class PartialReader final : public GRVNPartialReader {
 public:
  explicit PartialReader(std::shared_ptr<std::istream> stream) : io_(std::move(stream)) {}

  void setStructureHandler(std::shared_ptr<MXFStructureHandler> h) override { structure_ = std::move(h); }
  void setIndexHandler(std::shared_ptr<MXFIndexHandler> h) override { index_ = std::move(h); }
  bool hasRandomIndexPack() const override { return hasRIP_; }

  void partialRead() override {
    // Handlers are held for the call: a handler may withdraw itself.
    auto structure = structure_;
    const std::uint64_t runIn = findRunIn(io_);
    if (structure) {
      structure->startStream();
      structure->runIn(runIn);
    }
    const auto rip = readRIP(io_);
    hasRIP_ = rip.has_value();
    if (rip) {
      if (structure) structure->randomIndexPack(*rip);
      for (const auto& e : *rip) {
        // Offsets in the pack count from the end of the run-in. An entry beyond the file is
        // skipped, and the minimum keeps the subtraction from going below zero.
        if (e.byteOffset >= io_.size() - std::min(io_.size(), runIn)) continue;
        deliverPack(structure, runIn + e.byteOffset);
      }
    } else {
      // Without a random index pack only the partition right after the run-in is reported.
      deliverPack(structure, runIn);
    }
    if (structure) structure->endStream(hasRIP_);
  }

  void readPartition(std::uint64_t byteOffset, const GRVNPartitionRecord& record) override {
    auto structure = structure_;
    auto index = index_;
    const PartitionAt p = readPartitionAt(io_, byteOffset);
    // A record whose value is 0 switches this comparison off.
    if (record.value != 0 && record.key != p.key) throw util::assertion_failure("partition record matches");
    if (structure) structure->partition(p.key, p.pack, p.packEnd);
    if (index) {
      index->startIndexTable();
      std::uint64_t pos = p.packEnd;
      std::vector<std::uint8_t> value;
      while (pos < io_.size()) {
        const KLVPacketHeader h = io_.header(pos);
        // Index segments are looked for between the pack and the first essence element, so the
        // walk ends at essence, at the next partition or at the random index pack.
        if (isContentPackageKey(h.key) || isPartitionPackKey(h.key) || isRandomIndexPackKey(h.key)) break;
        if (isIndexTableSegmentKey(h.key)) {
          io_.value(h, value, kMaxMetadataPacket);
          index->indexSegment(parseIndexTableSegment(value.data(), value.size()));
        }
        // A packet that claims to run past the end of the file ends the walk, though the index
        // table and partition are still closed.
        if (h.end() > io_.size()) break;
        pos = h.end();
      }
      index->endIndexTable();
    }
    if (structure) structure->endPartition(p.key);
  }

 private:
  void deliverPack(const std::shared_ptr<MXFStructureHandler>& structure, std::uint64_t position) {
    PartitionAt p;
    // Reading comes before any event, so a failed entry leaves no partition open at the handler.
    try {
      p = readPartitionAt(io_, position);
    } catch (const util::assertion_failure&) {
      return;  // an entry that names no partition pack is left out
    }
    if (structure) {
      structure->partition(p.key, p.pack, p.packEnd);
      structure->endPartition(p.key);
    }
  }

  StreamAccess io_;
  std::shared_ptr<MXFStructureHandler> structure_;
  std::shared_ptr<MXFIndexHandler> index_;
  bool hasRIP_ = false;
};

}  // namespace

std::shared_ptr<GRVNPartialReader> createGRVNPartialReader(std::shared_ptr<std::istream> stream) {
  return std::make_shared<PartialReader>(std::move(stream));
}
