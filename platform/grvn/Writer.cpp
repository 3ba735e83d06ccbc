/*
 * Writes KLV packets, partition packs, header metadata areas and index tables to an output stream,
 * and lets filters sit in front of that writer. One stream object acts as the writer and its three
 * handlers, so they share the positions recorded while the output grows. partition() notes the
 * byte counts its pack announces, and the header metadata and index calls that follow pad their
 * areas with fill to match. endStream() then goes back to enter the footer position in the
 * recorded packs. Recorded positions are relative to base_, which is taken at construction and
 * again in startStream().
 */
#include "grvn/Writer.h"

#include "grvn/HeaderMetadata.h"
#include "grvn/KLVWriter.h"
#include "grvn/ValueTypes.h"

#include <optional>
#include <utility>
#include <vector>

// The default for writers that cannot go back over their output; one that can has to override it,
// as StreamWriter does.
void GRVNWriter::rewrite(std::uint64_t, const std::uint8_t*, std::uint64_t) {
  throw util::assertion_failure("rewritable writer");
}

// --- default filter ------------------------------------------------------------------

GRVNDefaultWriterFilter::GRVNDefaultWriterFilter(std::shared_ptr<GRVNWriter> next) : next_(std::move(next)) {}

// The forwarding calls go through here, so a filter without a next writer fails with an assertion
// instead of following a null pointer.
GRVNWriter& GRVNDefaultWriterFilter::next() const {
  if (!next_) throw util::assertion_failure("next writer");
  return *next_;
}

void GRVNDefaultWriterFilter::writeKLV(const KLVKey& key, const std::uint8_t* data, std::uint64_t length) {
  next().writeKLV(key, data, length);
}
// The caller gets the next writer's handler, so calls made on it do not pass through this filter.
// A filter that must see them has to override the getter; the metadata and index getters work
// alike.
std::shared_ptr<MXFStructureHandler> GRVNDefaultWriterFilter::getStructureHandler() {
  return next().getStructureHandler();
}
std::shared_ptr<GRVNMetadataHandler> GRVNDefaultWriterFilter::getMetadataHandler() {
  return next().getMetadataHandler();
}
std::shared_ptr<MXFIndexHandler> GRVNDefaultWriterFilter::getIndexHandler() { return next().getIndexHandler(); }
void GRVNDefaultWriterFilter::writeFill(std::uint64_t totalSize) { next().writeFill(totalSize); }
std::uint64_t GRVNDefaultWriterFilter::tell() { return next().tell(); }
void GRVNDefaultWriterFilter::flush() { next().flush(); }
void GRVNDefaultWriterFilter::rewrite(std::uint64_t position, const std::uint8_t* data, std::uint64_t size) {
  next().rewrite(position, data, size);
}
void GRVNDefaultWriterFilter::setNext(std::shared_ptr<GRVNWriter> next) { next_ = std::move(next); }
std::shared_ptr<GRVNWriter> GRVNDefaultWriterFilter::getNext() const { return next_; }

// --- the stream writer -------------------------------------------------------------------

namespace {

using util::assertion_failure;

// Must be owned by a shared_ptr, as createGRVNWriter() arranges: the handler getters return
// shared_from_this(), so a held handler also keeps the writer alive.
class StreamWriter final : public GRVNWriter,
                           public MXFStructureHandler,
                           public GRVNMetadataHandler,
                           public MXFIndexHandler,
                           public std::enable_shared_from_this<StreamWriter> {
 public:
  explicit StreamWriter(std::shared_ptr<std::ostream> out) : out_(std::move(out)) {
    if (!out_ || !*out_) throw assertion_failure("writable stream");
    // Output may begin in the middle of a stream, so the present position becomes offset 0. A
    // stream that cannot report its position is refused here.
    base_ = absolute();
  }

  // GRVNWriter
  void writeKLV(const KLVKey& key, const std::uint8_t* data, std::uint64_t length) override {
    std::vector<std::uint8_t> header;
    grvn::appendKLVHeader(header, key, length);
    write(header.data(), header.size());
    if (length != 0) {
      if (data == nullptr) throw assertion_failure("KLV value bytes");
      write(data, length);
    }
  }
  std::shared_ptr<MXFStructureHandler> getStructureHandler() override { return shared_from_this(); }
  std::shared_ptr<GRVNMetadataHandler> getMetadataHandler() override { return shared_from_this(); }
  std::shared_ptr<MXFIndexHandler> getIndexHandler() override { return shared_from_this(); }
  void writeFill(std::uint64_t totalSize) override {
    std::vector<std::uint8_t> fill;
    grvn::appendFill(fill, totalSize);
    write(fill.data(), fill.size());
  }
  std::uint64_t tell() override { return absolute() - base_; }
  void flush() override {
    out_->flush();
    if (!*out_) throw assertion_failure("successful write()");
  }
  void rewrite(std::uint64_t position, const std::uint8_t* data, std::uint64_t size) override {
    const std::uint64_t end = absolute();
    if (size == 0) return;
    // Only bytes already written may be replaced. Subtracting, rather than adding position and
    // size, keeps huge values from wrapping: with 100 bytes written, position 90 leaves 10, so a
    // size of 20 is refused.
    if (data == nullptr || position > end - base_ || size > end - base_ - position)
      throw assertion_failure("rewrite of written bytes");
    seek(base_ + position);
    write(data, size);
    seek(end);
  }

  // MXFStructureHandler
  void startStream() override {
    base_ = absolute();
    packs_.clear();
    rooms_.clear();
    footer_.reset();
    lastPackEnd_.reset();
    headerEnd_.reset();
    announcedIndexBytes_ = 0;
  }
  void endStream(bool complete) override {
    if (complete && footer_) {
      const std::uint64_t end = absolute();
      std::vector<std::uint8_t> value;
      grvn::ByteWriter(value).u64(*footer_);
      // The footer position is not known while the earlier packs are written, so it is patched
      // into each recorded pack now, the footer's own included. The stream then returns to its
      // end.
      for (std::uint64_t pack : packs_) {
        seek(base_ + pack + grvn::kPartitionFooterPartitionOffset);
        write(value.data(), value.size());
      }
      seek(end);
    }
    flush();
  }
  void partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t) override {
    const std::uint64_t position = tell();
    const std::vector<std::uint8_t> bytes = grvn::encodePartitionPack(key, pack);
    write(bytes.data(), bytes.size());
    packs_.push_back(position);
    if (grvn::partitionKindOf(key) == grvn::PartitionKind::Footer) footer_ = position;
    // Where an index table must start to count as directly following this pack; headerEnd_ is
    // cleared because it belonged to the pack before.
    lastPackEnd_ = tell();
    headerEnd_.reset();
    announcedIndexBytes_ = pack.indexByteCount;
    announcedHeaderBytes_ = pack.headerByteCount;
  }
  void randomIndexPack(const std::vector<MXFRIPEntry>& entries) override {
    const std::vector<std::uint8_t> bytes = grvn::encodeRandomIndexPack(entries);
    write(bytes.data(), bytes.size());
  }

  // GRVNMetadataHandler
  void startHeaderMetadata(std::uint64_t headerByteCount) override {
    // A count of zero falls back to the one in the last pack. If that is zero too, no end is set,
    // and endHeaderMetadata() neither pads nor records headerEnd_.
    const std::uint64_t size = headerByteCount != 0 ? headerByteCount : announcedHeaderBytes_;
    metadataEnd_.reset();
    if (size != 0) metadataEnd_ = tell() + size;
  }
  void endHeaderMetadata() override {
    if (!metadataEnd_) return;
    const std::uint64_t end = *metadataEnd_;
    metadataEnd_.reset();
    const std::uint64_t position = tell();
    if (position > end) throw assertion_failure("header metadata within HeaderByteCount");
    // An area that starts at 124 with a count of 4096 ends at 4220; metadata that stops at 3000 is
    // followed by 1220 bytes of fill.
    writeFill(end - position);
    headerEnd_ = tell();
  }
  void darkMetadata(const KLVKey& key, const std::uint8_t* data, std::size_t length) override {
    writeKLV(key, data, length);
  }
  void xmlMetadata(const std::uint8_t* data, std::size_t length) override {
    writeKLV(grvn::kNRTXMLMetadataKey, data, length);
  }

  // MXFIndexHandler
  void startIndexTable() override {
    indexStart_ = tell();
    segments_ = 0;
  }
  void indexSegment(const MXFIndexTableSegment& segment) override {
    const std::vector<std::uint8_t> bytes = grvn::encodeIndexTableSegment(segment);
    write(bytes.data(), bytes.size());
    ++segments_;
  }
  void endIndexTable() override {
    // Right after the pack, or after its header metadata.
    const bool afterPack = (lastPackEnd_ && *lastPackEnd_ == indexStart_) || (headerEnd_ && *headerEnd_ == indexStart_);
    if (segments_ == 0) {
      // Room for an index that is written later.
      if (afterPack && announcedIndexBytes_ != 0 && !roomAt(indexStart_)) {
        // The bounds are kept so that a later table starting at the same position is held to this
        // room, whatever the last pack announces by then.
        writeFill(announcedIndexBytes_);
        rooms_.push_back({indexStart_, indexStart_ + announcedIndexBytes_});
      }
      return;
    }
    std::optional<std::uint64_t> end;
    if (auto room = roomAt(indexStart_)) end = room;
    else if (afterPack && announcedIndexBytes_ != 0) end = indexStart_ + announcedIndexBytes_;
    // With neither a room nor an announced size there is nothing to match, so the table stays
    // unpadded.
    if (!end) return;
    const std::uint64_t position = tell();
    if (position > *end) throw assertion_failure("index table within IndexByteCount");
    // A table that starts at 4220 with 1024 bytes announced must end at 5244; segments that stop
    // at 4700 leave 544 bytes to fill.
    writeFill(*end - position);
  }

 private:
  std::optional<std::uint64_t> roomAt(std::uint64_t start) const {
    for (const auto& [roomStart, roomEnd] : rooms_)
      if (roomStart == start) return roomEnd;
    return std::nullopt;
  }
  std::uint64_t absolute() {
    const auto p = out_->tellp();
    // tellp() reports failure as -1, which the unsigned conversion below would turn into a huge
    // position.
    if (!*out_ || p == std::ostream::pos_type(-1)) throw assertion_failure("successful tellp()");
    return static_cast<std::uint64_t>(static_cast<std::streamoff>(p));
  }
  void seek(std::uint64_t absolutePosition) {
    out_->seekp(static_cast<std::streamoff>(absolutePosition));
    if (!*out_) throw assertion_failure("successful seekp()");
  }
  void write(const std::uint8_t* data, std::uint64_t size) {
    out_->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!*out_) throw assertion_failure("successful write()");
  }

  std::shared_ptr<std::ostream> out_;
  std::uint64_t base_ = 0;
  std::vector<std::uint64_t> packs_;
  std::optional<std::uint64_t> footer_;
  std::optional<std::uint64_t> lastPackEnd_;
  std::optional<std::uint64_t> headerEnd_;  // end of the last pack's header metadata area
  std::uint64_t announcedIndexBytes_ = 0;
  std::uint64_t announcedHeaderBytes_ = 0;
  std::optional<std::uint64_t> metadataEnd_;
  std::uint64_t indexStart_ = 0;
  std::size_t segments_ = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> rooms_;
};

}  // namespace

std::shared_ptr<GRVNWriter> createGRVNWriter(std::shared_ptr<std::ostream> stream) {
  return std::make_shared<StreamWriter>(std::move(stream));
}
