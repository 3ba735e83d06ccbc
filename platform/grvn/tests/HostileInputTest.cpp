// Hostile files: every structural lie a file can tell the readers must end
// in a clean util::assertion_failure naming the broken condition; nothing may
// crash, hang or allocate what the file does not hold.
#include "KitTestHelpers.h"
#include "ReadTestSupport.h"

#include "grvn/BER.h"
#include "grvn/HeaderMetadata.h"
#include "grvn/MasterMetadata.h"
#include "grvn/PartialReader.h"
#include "grvn/RandomReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

using namespace grvntest;
using namespace grvn;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// The result is an offset from the start of the buffer, not from the starting point of the search.
// Only the first match at or after that point is found.
std::size_t find(const Bytes& b, const std::uint8_t* pattern, std::size_t n, std::size_t from = 0) {
  auto it = std::search(b.begin() + static_cast<std::ptrdiff_t>(from), b.end(), pattern, pattern + n);
  return it == b.end() ? kNotFound : static_cast<std::size_t>(it - b.begin());
}

std::size_t primerEnd(const Fixture& f) {
  // 25 bytes cover the longest header this code uses: a 16-byte key and a 9-byte length. The end
  // that comes back is where the next packet starts, so bytes inserted there are met as header
  // metadata.
  const KLVPacketHeader h = parseKLVHeader(f.bytes.data() + f.primerPosition, 25, f.primerPosition);
  return static_cast<std::size_t>(h.end());
}

// 16-byte key followed by a 9-byte BER length of 2^63.
Bytes hugePacket(const KLVKey& key) {
  Bytes b(key.bytes.begin(), key.bytes.end());
  // 2^63 is one more than a signed 64-bit integer can hold, so an end position computed with
  // signed arithmetic would turn negative and could pass a simple size check.
  appendBER(b, 1ull << 63, 9);
  return b;
}

void insertAt(Bytes& b, std::size_t pos, const Bytes& what) {
  // Everything behind the insertion moves, but positions kept in the fixture and counts stored in
  // the file do not. Look up later positions before calling this, or search again afterwards.
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(pos), what.begin(), what.end());
}

// Tells how far reading got, so a case fails if the right error comes from the wrong half of the
// work.
enum class Stage { Metadata, Essence };

struct HostileCase {
  const char* name;
  // A function rather than finished bytes, so a file is built only when its test runs and not
  // while the static table is set up.
  std::function<Bytes()> make;
  Stage stage;
  const char* condition;  // expected condition text; null: any assertion failure
};

// Reads everything a reader of the engine reads: header metadata, master
// metadata, index, every edit unit.
void readAll(const Bytes& bytes, Stage& reached) {
  // The stage is stored before the work it names. When a call throws, the caller's variable still
  // holds the half that failed.
  reached = Stage::Metadata;
  auto stream = memoryStream(bytes);
  auto reader = createGRVNRandomReader(stream, 1);
  auto h = std::make_shared<RecordingHandler>();
  reader->setMetadataHandler(h);
  reader->setIndexHandler(h);
  reader->setEssenceHandler(h);
  reader->setSDTICPSystemHandler(h);
  reader->readMetadata(-1);
  // Building the master metadata counts as part of the metadata stage, so a failure while it
  // interprets the sets is reported there too.
  createGRVNMasterMetadata(std::dynamic_pointer_cast<Preface>(h->root));
  reached = Stage::Essence;
  reader->prepareEssence(0, 0);
  // Four units match the four frames of the plain fixture. The cut-file cases damage the last
  // package, which a shorter loop would not reach.
  for (std::int64_t n = 0; n < 4; ++n) reader->readEssence(0, n);
}

FixtureOptions plain() {
  FixtureOptions o;
  o.frames = 4;
  o.sound = true;
  return o;
}

// Apart from the first two, each case starts from a readable fixture and breaks it in one place,
// so the named condition can be traced to that change.
const HostileCase kCases[] = {
    {"EmptyFile", [] { return Bytes{}; }, Stage::Metadata, nullptr},
    {"NotMXF", [] { return Bytes(5000, 0x42); }, Stage::Metadata, "MXF header partition"},
    {"CutInsideHeaderMetadata",
     [] {
       Fixture f = buildFixture(plain());
       // The 40 bytes left after the primer hold the 20-byte header of the next packet, but its
       // value runs past the new end of the file.
       f.bytes.resize(primerEnd(f) + 40);
       return f.bytes;
     },
     Stage::Metadata, "KLV within file"},
    {"SetLengthTwoToThe63",
     [] {
       Fixture f = buildFixture(plain());
       insertAt(f.bytes, primerEnd(f), hugePacket(kSequenceKey));
       return f.bytes;
     },
     Stage::Metadata, "KLV within file"},
    {"DarkPacketLengthTwoToThe63",
     [] {
       Fixture f = buildFixture(plain());
       // This key is not one the reader interprets. A packet that is only skipped must fit the
       // file as well, or the skip would jump to nowhere.
       insertAt(f.bytes, primerEnd(f), hugePacket(makeKey(6, 0xE, 0x2B, 0x34, 1, 1, 1, 1, 0xE, 0x7F, 1, 1, 1, 0, 0, 0)));
       return f.bytes;
     },
     Stage::Metadata, "KLV within file"},
    {"TenByteBERLength",
     [] {
       Fixture f = buildFixture(plain());
       Bytes b(kSequenceKey.bytes.begin(), kSequenceKey.bytes.end());
       // 0x89 announces nine length bytes, ten with itself. The length they spell is only 4, so
       // the refusal comes from the width of the field and not from its value.
       b.insert(b.end(), {0x89, 0, 0, 0, 0, 0, 0, 0, 0, 4});
       insertAt(f.bytes, primerEnd(f), b);
       return f.bytes;
     },
     Stage::Metadata, "valid BER length"},
    {"PrimerWithHugeItemCount",
     [] {
       Fixture f = buildFixture(plain());
       const std::size_t value = f.primerPosition + 20;  // 16-byte key, 4-byte length
       // The item count opens the primer's value and becomes 0xFFFFFFFF. It must be checked
       // against the packet's length before any memory is reserved for it.
       std::fill_n(f.bytes.begin() + static_cast<std::ptrdiff_t>(value), 4, 0xFF);
       return f.bytes;
     },
     Stage::Metadata, "valid primer pack"},
    {"CircularStrongReferences",
     [] {
       Fixture f = buildFixture(plain());
       // The picture sequence's first component becomes its own track.
       const std::size_t at = find(f.bytes, f.pictureClipUID.data(), 16);
       // The first occurrence of the clip's UID is overwritten, so this relies on the sequence's
       // reference coming before the clip set itself. Track leads to sequence and sequence back to
       // track.
       std::copy(f.pictureTrackUID.begin(), f.pictureTrackUID.end(), f.bytes.begin() + static_cast<std::ptrdiff_t>(at));
       return f.bytes;
     },
     Stage::Metadata, "acyclic strong references"},
    {"SelfReference",
     [] {
       Fixture f = buildFixture(plain());
       const std::size_t at = find(f.bytes, f.pictureClipUID.data(), 16);
       // The shortest possible cycle: the sequence names itself as its component.
       std::copy(f.pictureSequenceUID.begin(), f.pictureSequenceUID.end(),
                 f.bytes.begin() + static_cast<std::ptrdiff_t>(at));
       return f.bytes;
     },
     Stage::Metadata, "acyclic strong references"},
    {"DeepReferenceChain",
     [] {
       Fixture f = buildFixture(plain());
       // 200 sequences, each the only component of the one before it.
       Bytes chain;
       auto chainUID = [](int i) {
         InstanceUID u{};
         // The index sits in the last two bytes and the first byte is fixed, which keeps the UIDs
         // distinct within the chain. Index 200 gives 0xC8 in the last byte.
         u[0] = 0xC0;
         u[14] = static_cast<std::uint8_t>(i >> 8);
         u[15] = static_cast<std::uint8_t>(i);
         return u;
       };
       for (int i = 0; i < 200; ++i) {
         LocalSetWriter w;
         // Each set has its own UID and a batch with the UID of the next. No UID repeats, so the
         // cycle check has nothing to find and the depth limit alone must stop the reader.
         w.addUID(0x3C0A, chainUID(i)).addUIDBatch(0x1001, {chainUID(i + 1)});
         w.appendTo(chain, kSequenceKey);
       }
       const std::size_t at = find(f.bytes, f.pictureClipUID.data(), 16);
       const InstanceUID first = chainUID(0);
       std::copy(first.begin(), first.end(), f.bytes.begin() + static_cast<std::ptrdiff_t>(at));
       insertAt(f.bytes, primerEnd(f), chain);
       // The stored count does not include the inserted chain, and a reader that trusted it could
       // stop before the chain's end.
       std::fill_n(f.bytes.begin() + 52, 8, 0);  // header byte count: unknown
       return f.bytes;
     },
     Stage::Metadata, "shallow strong references"},
    {"LocalItemPastItsSet",
     [] {
       Fixture f = buildFixture(plain());
       // The first item of the preface (tag 3C0A) claims 0xFFFF bytes.
       const std::size_t preface = find(f.bytes, kPrefaceKey.data(), 16);
       // Key (16), length (4) and tag (2) come first, so these are the two length bytes of the
       // item.
       f.bytes[preface + 16 + 4 + 2] = 0xFF;
       f.bytes[preface + 16 + 4 + 3] = 0xFF;
       return f.bytes;
     },
     Stage::Metadata, "valid local item length"},
    {"PartitionPackWithHugeLabelBatch",
     [] {
       Fixture f = buildFixture(plain());
       // The partition pack's value starts at 20, and the count of its label batch lies 80 bytes
       // into it.
       std::fill_n(f.bytes.begin() + 20 + 80, 4, 0xFF);
       return f.bytes;
     },
     Stage::Metadata, "valid essence container batch"},
    {"IndexEntryPastTheEnd",
     [] {
       FixtureOptions o = plain();
       // The offset of 2^40 bytes is far outside the small fixture. The header metadata is intact,
       // so the failure has to come in the essence stage.
       o.editIndex = [](MXFIndexTableSegment& s) { s.indexEntries[2].streamOffset = 1ull << 40; };
       return buildFixture(o).bytes;
     },
     Stage::Essence, "edit unit within file"},
    {"IndexEntryInsideAnElement",
     [] {
       FixtureOptions o = plain();
       // Seven bytes further on lies the inside of an element, where no element key starts. The
       // position is within the file, so a range check alone would accept it.
       o.editIndex = [](MXFIndexTableSegment& s) { s.indexEntries[1].streamOffset += 7; };
       return buildFixture(o).bytes;
     },
     Stage::Essence, "index entry at a content package"},
    {"IndexEntryArrayWithHugeCount",
     [] {
       FixtureOptions o = plain();
       Fixture f = buildFixture(o);
       const std::uint8_t tag[2] = {0x3F, 0x0A};
       // The search starts at the footer partition, which holds the index segment, because the
       // same two bytes may turn up by chance earlier. Tag and length take 4 bytes, and the entry
       // count follows.
       const std::size_t at = find(f.bytes, tag, 2, static_cast<std::size_t>(f.footerPartition));
       std::fill_n(f.bytes.begin() + static_cast<std::ptrdiff_t>(at + 4), 4, 0xFF);
       return f.bytes;
     },
     Stage::Essence, "valid index entry array"},
    {"ElementLengthTwoToThe63",
     [] {
       FixtureOptions o = plain();
       // Without an index the reader has to walk the elements by their lengths, which is how it
       // meets the damaged one.
       o.index = false;
       Fixture f = buildFixture(o);
       // The sound element of the second package loses its 4-byte length
       // for a 9-byte one of 2^63.
       const std::size_t at = find(f.bytes, kSoundElementKey.data(), 16, f.packagePositions[1]);
       Bytes ber;
       appendBER(ber, 1ull << 63, 9);
       f.bytes.erase(f.bytes.begin() + static_cast<std::ptrdiff_t>(at + 16),
                     f.bytes.begin() + static_cast<std::ptrdiff_t>(at + 20));
       insertAt(f.bytes, at + 16, ber);
       return f.bytes;
     },
     Stage::Essence, "complete edit unit"},
    {"ElementCutByTheEndOfTheFile",
     [] {
       FixtureOptions o = plain();
       // With footer, random index pack and index gone, the essence is the last thing in the file
       // and the cut below falls inside it.
       o.footer = o.rip = o.index = false;
       Fixture f = buildFixture(o);
       f.bytes.resize(f.packagePositions[3] + 100);
       return f.bytes;
     },
     Stage::Essence, "complete edit unit"},
    {"PackageCutBetweenElements",
     [] {
       FixtureOptions o = plain();
       o.footer = o.rip = o.index = false;
       Fixture f = buildFixture(o);
       // The cut falls exactly after the picture's key, length and value. What is left parses as a
       // whole element, so only the missing sound can show that the unit is incomplete.
       f.bytes.resize(f.packagePositions[3] + 16 + 4 + f.pictures[3].size());  // picture only
       return f.bytes;
     },
     Stage::Essence, "complete edit unit"},
};

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

// Only the assertion type is caught. Another exception escapes and fails the test, and so does
// reading to the end without one.
TEST_P(HostileInput, FailsCleanly) {
  const HostileCase& c = GetParam();
  const Bytes bytes = c.make();
  Stage reached = Stage::Metadata;
  try {
    readAll(bytes, reached);
    ADD_FAILURE() << "read without failure";
  } catch (const util::assertion_failure& e) {
    EXPECT_EQ(reached, c.stage) << e.what();
    if (c.condition) {
      EXPECT_EQ(e.condition(), c.condition);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// Lies a reader can live with: it reads the file regardless.
TEST(HostileInputTolerated, RipAndFooterPointersIntoNowhere) {
  FixtureOptions o = plain();
  o.index = false;
  Fixture f = buildFixture(o);
  // The RIP's last entry and the header's footer pointer name offsets past
  // the end of the file.
  const std::size_t ripEntry = f.bytes.size() - 4 - 8;
  // The file ends with the pack's 4-byte total length, and the 8 bytes before it are the last
  // entry's offset. Filling with 0x7F gives a huge value that is still positive when signed.
  std::fill_n(f.bytes.begin() + static_cast<std::ptrdiff_t>(ripEntry), 8, 0x7F);
  // Offset 44 is 24 bytes into the partition pack's value, where the footer position is stored.
  std::fill_n(f.bytes.begin() + 44, 8, 0x7F);
  Stage reached;
  EXPECT_NO_THROW(readAll(f.bytes, reached));

  auto partial = createGRVNPartialReader(memoryStream(f.bytes));
  // Counts the partition packs that are actually reached, which separates entries that were
  // followed from entries that were only listed.
  struct Count : MXFStructureHandler {
    int packs = 0;
    void partition(const KLVKey&, const MXFPartitionPack&, std::uint64_t) override { ++packs; }
  };
  auto count = std::make_shared<Count>();
  partial->setStructureHandler(count);
  partial->partialRead();
  EXPECT_TRUE(partial->hasRandomIndexPack());
  EXPECT_EQ(count->packs, 2);  // header and body; the footer entry names nothing
}

TEST(HostileInputTolerated, ItemsOfTheWrongSizeStayDark) {
  // The CDCI descriptor's 4-byte component depth item retagged as the frame
  // layout, a 1-byte item: it is not interpreted, the file still reads.
  Fixture f = buildFixture(plain());
  const std::size_t cdci = find(f.bytes, kCDCIDescriptorKey.data(), 16);
  const std::uint8_t depthItem[4] = {0x33, 0x01, 0x00, 0x04};
  const std::size_t at = find(f.bytes, depthItem, 4, cdci);
  ASSERT_NE(at, kNotFound);
  // Only the tag changes, from 3301 to 320C; the length of 4 stays. The descriptor thus loses its
  // component depth and gains a frame layout of the wrong size, which explains both checks below.
  f.bytes[at] = 0x32;
  f.bytes[at + 1] = 0x0C;
  auto reader = createGRVNRandomReader(memoryStream(f.bytes));
  reader->readMetadata(-1);
  const auto m = createGRVNMasterMetadata(reader->getPreface());
  EXPECT_TRUE(m->isProgressive());  // no frame layout taken from 4 bytes
  EXPECT_EQ(m->getComponentDepth(), 0u);
}

}  // namespace
