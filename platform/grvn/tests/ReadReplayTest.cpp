// The partial reader collects a file's partition layout from its random
// index pack; the layout replayed into the random reader's own handlers
// spares the random reader reading it again.
#include "ReadTestSupport.h"

#include "grvn/HeaderMetadata.h"
#include "grvn/PartialReader.h"
#include "grvn/RandomReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <istream>

using namespace grvntest;
using namespace grvn;

namespace {

// A stream over bytes that records where each read after a seek started.
class RecordingBuf : public std::streambuf {
 public:
  explicit RecordingBuf(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // Holds the first refill after each seek. Refills that merely continue a sequential read are not
  // added.
  std::vector<std::uint64_t> readStarts;
  // Tells whether a recorded read started at or after the offset. A read that starts earlier and
  // runs on past it does not count.
  bool readFrom(std::uint64_t offset) const {
    return std::any_of(readStarts.begin(), readStarts.end(), [&](std::uint64_t p) { return p >= offset; });
  }

 protected:
  // Hands out at most 512 bytes at a time. The start is recorded before pos_ moves on, so it is
  // the offset of the first byte delivered.
  int_type underflow() override {
    if (pos_ >= bytes_.size()) return traits_type::eof();
    const std::size_t n = std::min<std::size_t>(512, bytes_.size() - pos_);
    std::memcpy(buf_, bytes_.data() + pos_, n);
    if (seeked_) readStarts.push_back(pos_);
    seeked_ = false;
    pos_ += n;
    setg(buf_, buf_, buf_ + n);
    return traits_type::to_int_type(buf_[0]);
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    // pos_ is the end of the buffered block, so the unread bytes are subtracted to get the
    // caller's position. With pos_ at 1024 and 412 bytes unread, the current position is 612.
    // Asking for the position also goes through seekpos(), so it counts as a seek too.
    std::int64_t base = dir == std::ios_base::beg ? 0
                        : dir == std::ios_base::end ? static_cast<std::int64_t>(bytes_.size())
                                                    : static_cast<std::int64_t>(pos_) - (egptr() - gptr());
    return seekpos(pos_type(base + off), std::ios_base::in);
  }
  pos_type seekpos(pos_type p, std::ios_base::openmode) override {
    // The end itself is a valid target, and reading there gives end of file. Anything beyond
    // returns -1, the stream library's sign for a failed seek.
    if (p < 0 || static_cast<std::uint64_t>(p) > bytes_.size()) return pos_type(off_type(-1));
    pos_ = static_cast<std::size_t>(p);
    seeked_ = true;
    // Emptying the get area forces the next read through underflow(); otherwise bytes from the old
    // position would still be served.
    setg(buf_, buf_, buf_);
    return p;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  // Starts out true so that a first read without a seek is recorded as well.
  bool seeked_ = true;
  char buf_[512];
};

struct RecordingStream : std::istream {
  // The base class is constructed before buf exists, so it starts with a null buffer. Setting the
  // real one in the body also clears the error state that the null buffer caused.
  explicit RecordingStream(std::vector<std::uint8_t> bytes) : std::istream(nullptr), buf(std::move(bytes)) {
    rdbuf(&buf);
  }
  RecordingBuf buf;
};

// What the engine's structure preload keeps: one record per random index
// pack entry, filled by the partition events.
struct Collector : MXFStructureHandler, MXFIndexHandler {
  // Relative to the start of the file, while the record offsets count from the end of the run-in;
  // the two are added to get a file position.
  std::int64_t runInOffset = -1;
  std::vector<GRVNPartitionRecord> records;
  std::vector<MXFIndexTableSegment> segments;
  std::vector<std::string> events;

  void runIn(std::uint64_t v) override {
    runInOffset = static_cast<std::int64_t>(v);
    events.push_back("runin");
  }
  // Arrives before runIn() in a partial read, so this reset does not wipe out a reported length.
  void startStream() override {
    runInOffset = 0;
    events.push_back("start");
  }
  // Fills the record whose offset matches the pack. The records must already exist, which holds
  // because the random index pack is reported before the partitions; without a match, just the
  // event is kept.
  void partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t value) override {
    events.push_back("partition");
    for (auto& r : records)
      if (r.byteOffset == pack.thisPartition) {
        r.key = key;
        r.pack = pack;
        r.value = value;
      }
  }
  void endPartition(const KLVKey&) override { events.push_back("endpartition"); }
  void randomIndexPack(const std::vector<MXFRIPEntry>& entries) override {
    events.push_back("rip");
    for (const auto& e : entries) {
      GRVNPartitionRecord r;
      r.byteOffset = e.byteOffset;
      records.push_back(r);
    }
  }
  void endStream(bool complete) override { events.push_back(complete ? "end rip" : "end"); }
  void indexSegment(const MXFIndexTableSegment& s) override { segments.push_back(s); }

  // Plays the collected layout into the reader's own handlers. It needs a finished partialRead(),
  // since runInOffset is -1 until then.
  void replay(GRVNRandomReader& reader) const {
    auto structure = reader.getStructureHandler();
    structure->runIn(static_cast<std::uint64_t>(runInOffset));
    structure->startStream();
    for (const auto& r : records) {
      // A zero value marks a pack entry for which no partition event came in, so its key and pack
      // were not filled.
      if (r.value == 0) continue;
      structure->partition(r.key, r.pack, r.value);
      structure->endPartition(r.key);
    }
    // The pack itself is not replayed, so the stream ends the way the partial reader ends one
    // without a pack.
    structure->endStream(false);
    auto index = reader.getIndexHandler();
    index->startIndexTable();
    for (const auto& s : segments) index->indexSegment(s);
    index->endIndexTable();
  }
};

FixtureOptions openHeader() {
  FixtureOptions o;
  o.frames = 5;
  o.pictureSizes = std::vector<std::uint32_t>(5, 70000);  // more than the reader's read-ahead
  o.closedHeader = false;  // the random reader would look for a better partition
  return o;
}

TEST(ReadReplay, PartialReadDeliversTheLayoutInOrder) {
  const Fixture f = buildFixture(openHeader());
  auto partial = createGRVNPartialReader(std::make_shared<RecordingStream>(f.bytes));
  auto c = std::make_shared<Collector>();
  partial->setStructureHandler(c);
  partial->setIndexHandler(c);
  partial->partialRead();
  EXPECT_TRUE(partial->hasRandomIndexPack());
  // The pack comes before the partitions it lists, followed by one pair of events for each of its
  // three entries: header, body and footer.
  EXPECT_EQ(c->events, (std::vector<std::string>{"start", "runin", "rip", "partition", "endpartition", "partition",
                                                 "endpartition", "partition", "endpartition", "end rip"}));
  ASSERT_EQ(c->records.size(), 3u);
  for (const auto& r : c->records) {
    EXPECT_NE(r.value, 0u);
    EXPECT_TRUE(isPartitionPackKey(r.key));
  }
  EXPECT_EQ(c->records[1].pack.bodySID, 1u);
  EXPECT_EQ(c->records[2].byteOffset, f.footerPartition);

  // The footer carries the index; the header partition none.
  partial->readPartition(c->runInOffset + c->records[0].byteOffset, c->records[0]);
  EXPECT_TRUE(c->segments.empty());
  // Reading a single partition delivers its index segments to the index handler, which
  // partialRead() had not done: the list was still empty above.
  partial->readPartition(c->runInOffset + c->records[2].byteOffset, c->records[2]);
  ASSERT_EQ(c->segments.size(), 1u);
  // One entry for each of the five frames.
  EXPECT_EQ(c->segments[0].indexEntries.size(), 5u);
  c->segments.clear();

  // Withdrawn handlers hear nothing more.
  partial->setStructureHandler(nullptr);
  // Passing null withdraws a handler. The second partialRead() below must then run without one.
  partial->setIndexHandler(nullptr);
  c->events.clear();
  partial->partialRead();
  EXPECT_TRUE(c->events.empty());
}

TEST(ReadReplay, ReplayedLayoutSparesTheRandomReaderTheRandomIndexPack) {
  const Fixture f = buildFixture(openHeader());
  // The pack ends the file: 20 bytes of key and length, three entries of 12 bytes (a 4-byte stream
  // ID and an 8-byte offset) and a 4-byte total, 60 bytes in all.
  const std::uint64_t ripStart = f.bytes.size() - 4 - 12 * 3 - 20;

  // Without the layout, the reader of an open header looks at the RIP.
  {
    auto stream = std::make_shared<RecordingStream>(f.bytes);
    auto reader = createGRVNRandomReader(stream, 1);
    reader->readMetadata(-1);
    // This is the counter-check: it shows that the recording stream does notice a read of the
    // pack, so the later checks for its absence mean something.
    EXPECT_TRUE(stream->buf.readFrom(ripStart));
  }

  // The partial reader gets a stream of its own, so its reads of the pack do not show up in the
  // random reader's record.
  auto partialStream = std::make_shared<RecordingStream>(f.bytes);
  auto partial = createGRVNPartialReader(partialStream);
  auto c = std::make_shared<Collector>();
  partial->setStructureHandler(c);
  partial->setIndexHandler(c);
  partial->partialRead();
  partial->readPartition(c->runInOffset + c->records[0].byteOffset, c->records[0]);
  // Just the header partition was read, so the replayed index is empty and the random reader must
  // fetch the segments from the footer itself.
  ASSERT_TRUE(c->segments.empty());

  auto stream = std::make_shared<RecordingStream>(std::vector<std::uint8_t>(f.bytes.begin(), f.bytes.end()));
  auto reader = createGRVNRandomReader(stream, 1);
  // Must come before readMetadata(), which would otherwise go looking for the pack, as the first
  // block shows.
  c->replay(*reader);
  auto h = std::make_shared<RecordingHandler>();
  reader->setMetadataHandler(h);
  reader->setEssenceHandler(h);
  reader->readMetadata(-1);
  EXPECT_TRUE(std::dynamic_pointer_cast<Preface>(h->root));
  EXPECT_FALSE(stream->buf.readFrom(ripStart));

  // The replayed layout also serves the index in the footer.
  reader->prepareEssence(0, 0);
  // The last of the five units, so the reader has to get past the other large pictures to reach
  // it.
  reader->readEssence(0, 4);
  EXPECT_EQ(h->elements.at(0).value, f.pictures[4]);
  EXPECT_FALSE(stream->buf.readFrom(ripStart));
}

TEST(ReadReplay, RandomReaderReadsTheMetadataOfAChosenPartition) {
  const Fixture f = buildFixture(FixtureOptions{});
  auto reader = createGRVNRandomReader(std::make_shared<RecordingStream>(f.bytes), 1);
  reader->readMetadata(0);
  EXPECT_TRUE(reader->getPreface());
  // The body partition carries no header metadata.
  EXPECT_THROW(reader->readMetadata(1), util::assertion_failure);
  // Partitions count from 0, so header, body and footer take 0 to 2 and there is no partition 3.
  EXPECT_THROW(reader->readMetadata(3), util::assertion_failure);
}

}  // namespace
