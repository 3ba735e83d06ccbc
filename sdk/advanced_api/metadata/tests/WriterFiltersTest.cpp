// The writer filters on files the kit's driver writes: the index moved ahead
// of the essence, the footer offsets patched, the NRT XML poked into the
// header metadata; checked by a KLV walk of our own, the kit's reader,
// mediainfo, ffmpeg and xmllint.
#include "metadata/NrtXmlWriter.h"
#include "FailureOf.h"
#include "metadata/WriterFilters.h"

#include "grvn/HeaderMetadata.h"
#include "grvn/KLV.h"
#include "grvn/KLVWriter.h"
#include "grvn/MasterMetadata.h"
#include "grvn/RandomReader.h"
#include "grvn/ValueTypes.h"

#include "MxfFixture.h"
#include "TestSupport.h"
#include "Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;

Bytes readBytes(const fs::path& p) {
  const std::string s = testsupport::ReadFile(p);
  return Bytes(s.begin(), s.end());
}

// position is the absolute file offset of the packet's key; header.end() is absolute too, because
// walk passes the offset to the parser. The checks below can therefore compare the two directly.
struct Packet {
  std::size_t position;
  grvn::KLVPacketHeader header;
};

// Every KLV packet of the file in order.
std::vector<Packet> walk(const Bytes& bytes) {
  std::vector<Packet> out;
  std::size_t pos = 0;
  // The walk has to end exactly on packet borders: the next key is expected where the previous
  // packet ends, so a gap or a wrong length in the file shows up as a parse failure or as a wrong
  // key in the list.
  while (pos < bytes.size()) {
    const grvn::KLVPacketHeader h = grvn::parseKLVHeader(bytes.data() + pos, bytes.size() - pos, pos);
    out.push_back({pos, h});
    pos = static_cast<std::size_t>(h.end());
  }
  return out;
}

// Reads n bytes as a big-endian number, the byte order of MXF fields: 01 02 gives 1 << 8 | 2 =
// 258. n is at most 8, the width of the result, and the caller keeps at + n inside the buffer.
std::uint64_t be(const Bytes& b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

bool isPartition(const KLVKey& k) { return grvn::isPartitionPackKey(k); }

// Reads the header metadata back through the kit's reader, with a handler that keeps the model
// root and the raw XML. If xml is given it is overwritten, with an empty string when the reader
// reports no XML packet.
std::shared_ptr<GRVNMasterMetadata> masterOf(const fs::path& file, std::string* xml = nullptr) {
  class Capture : public GRVNMetadataHandler {
   public:
    std::shared_ptr<MetadataRoot> root;
    std::string xml;
    void model(const std::shared_ptr<MetadataRoot>& r) override { root = r; }
    void xmlMetadata(const std::uint8_t* d, std::size_t n) override { xml.assign(reinterpret_cast<const char*>(d), n); }
  };
  auto reader = createGRVNRandomReader(std::make_shared<std::ifstream>(file, std::ios::binary), 1);
  auto capture = std::make_shared<Capture>();
  reader->setMetadataHandler(capture);
  reader->readMetadata(-1);
  if (xml != nullptr) *xml = capture->xml;
  // The cast gives a null pointer if the captured root is not a Preface, or if no model was
  // reported.
  return createGRVNMasterMetadata(std::dynamic_pointer_cast<Preface>(capture->root));
}

// --- the index ahead of the essence, the footer offsets -------------------------------------------

TEST(PreIndexRewriterFile, IndexAheadOfTheEssenceFooterWithoutIndexOffsetsPatched) {
  testsupport::TempDir dir;
  constexpr int kFrames = 50;
  const std::vector<Bytes> pictures = testsupport::H264Frames(dir.path(), kFrames, 320, 240, 25);
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kFrames));

  testsupport::KitClip clip;
  clip.frames = kFrames;
  GRVNDefaultMetadata& m = *clip.metadata;
  m.setEssenceFormat(0x106);
  m.setEditRate({25, 1});
  m.setDisplaySize({320, 240});
  m.setComponentDepth(8);
  m.setSubsampling({2, 2});
  m.setProfileAndLevel(0x640D);
  m.setProfileConstraint(0x10);
  m.setChannelCount(1);
  clip.picture = [&](int n) { return pictures[static_cast<std::size_t>(n)]; };
  auto config = std::make_shared<GRVNDefaultDriverConfiguration>(clip.metadata);
  // With 16 edit units a segment the 50 frames cannot share one segment, so the test sees a run of
  // several segments and not a single one.
  config->setMaxIndexSegmentUnits(16);
  clip.configuration = config;
  std::shared_ptr<GRVNPreIndexRewriter> rewriter;
  // The pre-index rewriter is outermost and passes its calls through the footer rewriter to the
  // kit's writer. They share the one output stream, since patching a pack already written means
  // going back in that same stream.
  clip.chain = [&](std::shared_ptr<GRVNWriter> writer, std::shared_ptr<std::ostream> out) {
    auto footer = std::make_shared<GRVNFooterPartitionOffsetRewriter>(out, writer);
    rewriter = std::make_shared<GRVNPreIndexRewriter>(config, out, footer);
    return rewriter;
  };
  const fs::path file = dir / "preindex.mxf";
  testsupport::WriteKitMxf(file, clip);

  // Our walk.
  const Bytes bytes = readBytes(file);
  const std::vector<Packet> packets = walk(bytes);
  std::vector<std::size_t> packs;
  // packs holds indices into packets, not byte offsets, so packs[1] + 1 below is the packet that
  // follows the body pack.
  for (std::size_t i = 0; i < packets.size(); ++i)
    if (isPartition(packets[i].header.key)) packs.push_back(i);
  ASSERT_EQ(packs.size(), 3u) << "header, body, footer";
  const Packet& body = packets[packs[1]];
  const Packet& footer = packets[packs[2]];
  EXPECT_EQ(body.header.key[13], 0x03);
  const std::uint64_t reserved = be(bytes, body.position + grvn::kPartitionIndexByteCountOffset, 8);
  // n = ceiling((0 + 50 + 1) / (16 - 1)) = 4 segments of 16 entries, plus the closing fill.
  const std::uint64_t segmentBytes = config->getIndexSegmentByteCount();
  // The 17 bytes are the smallest KLV packet: a 16-byte key, one length byte and no value. Any
  // multiple of whole segments therefore still leaves room for a valid fill behind it.
  EXPECT_EQ(reserved, 4 * segmentBytes + 17);
  EXPECT_EQ(be(bytes, body.position + grvn::kPartitionIndexSIDOffset, 4), 2u);
  // Right after the body pack: the four segments of the 50 edit units, then
  // fill to the end of the room, then the essence.
  std::size_t i = packs[1] + 1;
  int segments = 0;
  // The loop stops at the first packet with another key, so i is left on the fill that closes the
  // room and i + 1 on the first essence packet.
  while (packets[i].header.key == grvn::kIndexTableSegmentKey) {
    ++segments;
    ++i;
  }
  EXPECT_EQ(segments, 4);
  EXPECT_EQ(packets[packs[1] + 1].position, body.header.end()) << "the index follows the pack at once";
  ASSERT_TRUE(grvn::isFillKey(packets[i].header.key));
  // The room starts at the end of the body pack. If the fill ended early or late, the essence
  // would not start where the announced IndexByteCount says it does.
  EXPECT_EQ(packets[i].header.end(), body.header.end() + reserved) << "the room is closed exactly";
  EXPECT_TRUE(grvn::isContentPackageKey(packets[i + 1].header.key));
  // The footer carries no index: IndexByteCount and IndexSID are 0 on disk,
  // and no segment follows it.
  EXPECT_EQ(be(bytes, footer.position + grvn::kPartitionIndexByteCountOffset, 8), 0u);
  EXPECT_EQ(be(bytes, footer.position + grvn::kPartitionIndexSIDOffset, 4), 0u);
  EXPECT_FALSE(packets[packs[2] + 1].header.key == grvn::kIndexTableSegmentKey);
  // The footer's own pack is in this loop as well, so it has to hold its own position. The header
  // and body packs are written before that position is known and get it only by patching.
  for (std::size_t p : packs)
    EXPECT_EQ(be(bytes, packets[p].position + grvn::kPartitionFooterPartitionOffset, 8), footer.position);

  // The kit's reader finds the index and every frame.
  auto reader = createGRVNRandomReader(std::make_shared<std::ifstream>(file, std::ios::binary), 1);
  class Pictures : public GRVNDefaultHandler {
   public:
    std::vector<Bytes> got;
    std::vector<MXFIndexTableSegment> segments;
    // Byte 12 of an essence element key is the item type, and 0x15 is the picture item of the
    // generic container. Other elements are left out, so got holds picture data alone.
    bool filter(const KLVKey& k) override { return k[12] == 0x15; }
    void element(const KLVKey&, const std::uint8_t* d, std::size_t n) override { got.emplace_back(d, d + n); }
    void indexSegment(const MXFIndexTableSegment& s) override { segments.push_back(s); }
  };
  auto handler = std::make_shared<Pictures>();
  reader->setEssenceHandler(handler);
  reader->setIndexHandler(handler);
  reader->readMetadata(-1);
  reader->prepareEssence(0, 0);
  // Checked before a frame is read, so the four segments must have been delivered by readMetadata
  // or prepareEssence and not as a side effect of reading essence.
  EXPECT_EQ(handler->segments.size(), 4u);
  // The order makes the reader jump forward, back to the start and then to the last frame, which
  // needs correct offsets in the index. got follows the request order: got[0] is frame 37 and
  // got[2] is frame 49.
  for (int f : {37, 0, 49}) reader->readEssence(0, f);
  ASSERT_EQ(handler->got.size(), 3u);
  EXPECT_EQ(handler->got[0], pictures[37]);
  EXPECT_EQ(handler->got[2], pictures[49]);

  // mediainfo reads every pack's FooterPartition and the footer's index fields.
  if (testsupport::HaveTool("mediainfo")) {
    const auto [rc, details] = testsupport::Run("mediainfo --Details=1 '" + file.string() + "'");
    EXPECT_EQ(rc, 0);
    const std::regex footerLine(R"(FooterPartition:\s+(\d+))");
    int seen = 0;
    // A default-constructed sregex_iterator is the end marker. seen guards against a report
    // without a match, in which case the loop body would not run and no comparison would fail.
    for (auto it = std::sregex_iterator(details.begin(), details.end(), footerLine); it != std::sregex_iterator(); ++it) {
      EXPECT_EQ(std::stoull((*it)[1]), footer.position);
      ++seen;
    }
    EXPECT_EQ(seen, 3);
    const std::size_t footerPack = details.find("Footer Partition Pack");
    ASSERT_NE(footerPack, std::string::npos);
    std::smatch found;
    // The match result keeps iterators into the searched string, so the tail needs a name and must
    // outlive found. Cutting the report at the pack's heading makes the first IndexByteCount in it
    // that pack's own.
    const std::string tail = details.substr(footerPack);
    ASSERT_TRUE(std::regex_search(tail, found, std::regex(R"(IndexByteCount:\s+(\d+))")));
    EXPECT_EQ(found[1], "0");
    const std::size_t bodyPack = details.find("Body Partition Pack");
    ASSERT_NE(bodyPack, std::string::npos);
    const std::string bodyTail = details.substr(bodyPack);
    ASSERT_TRUE(std::regex_search(bodyTail, found, std::regex(R"(IndexByteCount:\s+(\d+))")));
    EXPECT_EQ(std::stoull(found[1]), reserved);
  }
  // ffmpeg seeks into the file: the frame at 1.2 s is frame 30.
  if (testsupport::HaveTool("ffmpeg")) {
    const std::string q = "'" + file.string() + "'";
    // In framemd5 output the hash is the last comma-separated field. The fields before it hold
    // timestamps, which may differ after a seek, so the hash alone is compared. A line without a
    // comma is returned whole, as npos + 1 is 0.
    const auto lastField = [](const std::string& line) { return line.substr(line.rfind(',') + 1); };
    auto [rc, all] = testsupport::Run("ffmpeg -v error -i " + q + " -map 0:v:0 -f framemd5 - | grep -v '^#'");
    std::vector<std::string> lines;
    std::istringstream in(all);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kFrames));
    auto [rc2, seeked] = testsupport::Run("ffmpeg -v error -ss 1.2 -i " + q +
                                          " -map 0:v:0 -frames:v 1 -f framemd5 - | grep -v '^#'");
    EXPECT_EQ(rc2, 0);
    // At 25 frames a second 1.2 s is 1.2 * 25 = 30. The newline is added because getline removed
    // it from lines[30], while seeked is the raw output and still ends with one.
    EXPECT_EQ(lastField(seeked), lastField(lines[30]) + "\n");
  }
}

// --- rules of the pre-index rewriter ------------------------------------------------------------------

// A writer that records the index segments it is given.
class RecordingWriter : public GRVNWriter, public MXFStructureHandler, public GRVNMetadataHandler,
                        public MXFIndexHandler, public std::enable_shared_from_this<RecordingWriter> {
 public:
  std::vector<MXFIndexTableSegment> segments;
  std::vector<MXFPartitionPack> packs;
  // Counts the start/end pairs that had no segment between them, which is how the rewriter asks
  // the next writer to lay down the reserved room.
  int emptyTables = 0;
  // started runs over the whole life of the object; entries goes back to 0 at each
  // startIndexTable, so endIndexTable can tell an empty table from a filled one.
  int started = 0, entries = 0;

  void writeKLV(const KLVKey&, const std::uint8_t*, std::uint64_t) override {}
  // shared_from_this needs an object already owned by a shared_ptr, so this class has to be
  // created with make_shared, as RewriterRig does.
  std::shared_ptr<MXFStructureHandler> getStructureHandler() override { return shared_from_this(); }
  std::shared_ptr<GRVNMetadataHandler> getMetadataHandler() override { return shared_from_this(); }
  std::shared_ptr<MXFIndexHandler> getIndexHandler() override { return shared_from_this(); }
  void writeFill(std::uint64_t) override {}
  std::uint64_t tell() override { return 0; }
  void flush() override {}
  // Packs are written to the stream, as the kit's writer would.
  void partition(const KLVKey& key, const MXFPartitionPack& pack, std::uint64_t) override {
    packs.push_back(pack);
    // Without a stream the pack is only recorded. With one, its real bytes go out, which gives the
    // rewriter something to patch and the test something to compare on disk.
    if (out) {
      const Bytes bytes = grvn::encodePartitionPack(key, pack);
      out->write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
  std::shared_ptr<std::ostream> out;
  void startIndexTable() override {
    ++started;
    entries = 0;
  }
  void indexSegment(const MXFIndexTableSegment& s) override {
    segments.push_back(s);
    ++entries;
  }
  void endIndexTable() override {
    if (entries == 0) ++emptyTables;
  }
};

// kind goes to byte 13 (2 header, 3 body, 4 footer) and status to byte 14. Values outside the
// valid ranges can be passed on purpose to build keys that must be refused.
KLVKey partitionKey(std::uint8_t kind, std::uint8_t status = 0x04) {
  return grvn::makeKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, kind, status, 0x00);
}

// The members are initialised in the order of their declaration, and config is built from
// metadata, so metadata has to stay first. A duration of 10 with 8 units a segment gives a
// reservation of more than one segment.
struct RewriterRig {
  std::shared_ptr<GRVNDefaultMetadata> metadata = std::make_shared<GRVNDefaultMetadata>();
  std::shared_ptr<GRVNDefaultDriverConfiguration> config = std::make_shared<GRVNDefaultDriverConfiguration>(metadata);
  std::shared_ptr<std::stringstream> out = std::make_shared<std::stringstream>();
  std::shared_ptr<RecordingWriter> next = std::make_shared<RecordingWriter>();
  std::shared_ptr<GRVNPreIndexRewriter> rewriter;

  RewriterRig() {
    metadata->setDuration(10);
    config->setMaxIndexSegmentUnits(8);
    // The recorder and the rewriter must share one stream; otherwise the rewriter would go back to
    // patch a pack that was written somewhere else.
    next->out = out;
    rewriter = std::make_shared<GRVNPreIndexRewriter>(config, out, next);
    *out << "0123456789";  // positions are not 0
  }
  void body(MXFPartitionPack pack = bodyPack()) { rewriter->getStructureHandler()->partition(partitionKey(3), pack, 0); }
  // Sends a footer pack with the given index fields after 200 bytes that stand in for essence, so
  // the footer does not start right behind the body pack. Most callers run body() first, because
  // the footer is checked against the reservation made there.
  void footer(std::uint64_t indexBytes, std::uint32_t indexSID) {
    MXFPartitionPack pack;
    pack.indexByteCount = indexBytes;
    pack.indexSID = indexSID;
    *out << std::string(200, 'f');
    rewriter->getStructureHandler()->partition(partitionKey(4), pack, 0);
  }
  // The smallest body pack that passes the rules: BodySID set, header and index byte counts left
  // at 0. The failing cases below change one of these fields each.
  static MXFPartitionPack bodyPack() {
    MXFPartitionPack pack;
    pack.bodySID = 1;
    return pack;
  }
};

TEST(PreIndexRewriterRules, EveryViolationNamesItsCondition) {
  struct Case {
    const char* name;
    std::function<void(RewriterRig&)> run;
    const char* condition;
  };
  const Case cases[] = {
      {"bad partition key",
       [](RewriterRig& r) { r.rewriter->partition(partitionKey(5), RewriterRig::bodyPack(), 0); },
       "valid partition key"},
      {"status out of range",
       [](RewriterRig& r) { r.rewriter->partition(partitionKey(3, 5), RewriterRig::bodyPack(), 0); },
       "valid partition key"},
      {"second body partition",
       [](RewriterRig& r) {
         r.body();
         r.body();
       },
       "only one body partition"},
      {"duration -1",
       [](RewriterRig& r) {
         // The rewriter already exists at this point, so the failure shows that the duration is
         // read when the partition arrives and not when the rewriter is built.
         r.metadata->setDuration(-1);
         r.body();
       },
       "known duration"},
      {"footer above the reservation",
       [](RewriterRig& r) {
         r.body();
         // back() is the body pack as the rewriter passed it on, so its indexByteCount is the
         // whole reserved room. One byte more is the smallest footer value that cannot fit.
         r.footer(r.next->packs.back().indexByteCount + 1, 2);
       },
       "achievable index byte count"},
      {"other IndexSID",
       [](RewriterRig& r) {
         r.body();
         // The body pack was given IndexSID 2, so 3 disagrees with it. The byte count is not 0,
         // which keeps the rule on an empty index out of this case.
         r.footer(100, 3);
       },
       "consistent indexSID"},
      {"footer without index",
       [](RewriterRig& r) {
         r.body();
         // The IndexSID agrees with the body's, so the zero byte count is the one thing wrong.
         r.footer(0, 2);
       },
       "index byte count is non-zero"},
      {"U <= G",
       [](RewriterRig& r) {
         // maxGOP equals the rig's limit of 8 edit units a segment. The refusal comes with the
         // body pack, where the room is computed, before any footer is seen.
         GRVNGOPDescription gop;
         gop.maxGOP = 8;
         r.metadata->setGOPDescription(gop);
         r.body();
       },
       "achievable index byte count"},
      {"body with header metadata",
       [](RewriterRig& r) {
         MXFPartitionPack p = RewriterRig::bodyPack();
         p.headerByteCount = 10;
         r.body(p);
       },
       "header byte count is zero"},
      {"body with an index",
       [](RewriterRig& r) {
         MXFPartitionPack p = RewriterRig::bodyPack();
         p.indexByteCount = 10;
         r.body(p);
       },
       "index byte count is zero"},
      {"body without BodySID", [](RewriterRig& r) { r.body(MXFPartitionPack{}); }, "bodySID is non-zero"},
      {"body when the essence is in the header",
       [](RewriterRig& r) {
         r.config->setEssenceInHeaderPartition(true);
         r.body();
       },
       "no body partition expected"},
      {"header without BodySID",
       [](RewriterRig& r) {
         r.config->setEssenceInHeaderPartition(true);
         // With the essence in the header partition the header pack takes over the body pack's
         // role and has to carry the BodySID, which a default pack lacks.
         r.rewriter->partition(partitionKey(2), MXFPartitionPack{}, 0);
       },
       "bodySID is non-zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case keeps the partitions seen by one case from causing the failure of
    // the next. The text is compared, so a refusal for another reason does not count as a pass.
    RewriterRig rig;
    EXPECT_EQ(failureOf([&] { c.run(rig); }), c.condition);
  }
}

TEST(PreIndexRewriterRules, BodyReservesFooterIsZeroedSegmentsRunForward) {
  RewriterRig rig;
  rig.body();
  ASSERT_EQ(rig.next->packs.size(), 1u);
  // n = ceiling((0 + 10 + 1) / (8 - 1)) = 2.
  const std::uint64_t reserved = rig.config->getIndexByteCount(2 * rig.config->getIndexSegmentByteCount());
  EXPECT_EQ(rig.next->packs[0].indexByteCount, reserved);
  EXPECT_EQ(rig.next->packs[0].indexSID, 2u);
  EXPECT_EQ(rig.next->emptyTables, 1) << "an empty start/end pair lays the room down";
  EXPECT_EQ(rig.rewriter->achievableIndexByteCount(partitionKey(3)), reserved);
  EXPECT_EQ(rig.config->currentPartition(), partitionKey(3)) << "the partition key is restored";

  // A footer may announce less than the room, here 17 bytes less. The next writer still gets the
  // full reserved count, so that it can fill the room to its end.
  rig.footer(reserved - 17, 2);
  ASSERT_EQ(rig.next->packs.size(), 2u);
  EXPECT_EQ(rig.next->packs[1].indexByteCount, reserved) << "the writer is told the whole room";
  const std::string bytes = rig.out->str();
  // The footer pack is the last thing in the stream, so its start is found from the end. A default
  // pack encodes to the same length, as the two differ only in fixed-width fields.
  const std::size_t footerAt = bytes.size() - grvn::encodePartitionPack(partitionKey(4), MXFPartitionPack{}).size();
  // The 12 bytes are the 8 of IndexByteCount and the 4 of IndexSID, which lie next to each other
  // in the pack. The recorder wrote the full count there, so zeros can only come from the patch.
  EXPECT_EQ(bytes.substr(footerAt + grvn::kPartitionIndexByteCountOffset, 12), std::string(12, '\0'))
      << "the footer's IndexByteCount and IndexSID are zeroed on disk";
  // Zeroing moves the write position back into the pack. Without the return to the end, whatever
  // is written next would overwrite the footer.
  EXPECT_EQ(rig.out->tellp(), static_cast<std::streamoff>(bytes.size())) << "back after the footer pack";

  MXFIndexTableSegment backward;
  backward.forwardIndexDirection = false;
  MXFIndexTableSegment none;
  auto index = rig.rewriter->getIndexHandler();
  index->startIndexTable();
  index->indexSegment(backward);
  index->indexSegment(none);
  index->endIndexTable();
  ASSERT_EQ(rig.next->segments.size(), 2u);
  // The comparison needs the value to be present and true, so a segment whose direction was merely
  // removed would fail.
  EXPECT_EQ(rig.next->segments[0].forwardIndexDirection, std::optional<bool>(true));
  EXPECT_FALSE(rig.next->segments[1].forwardIndexDirection.has_value()) << "absent stays absent";
  // The recorder writes no bytes for segments, so any move of the position comes from the rewriter
  // going to the reserved room. It has to come back once the table is closed.
  EXPECT_EQ(rig.out->tellp(), static_cast<std::streamoff>(bytes.size())) << "back where the table started";
}

TEST(PreIndexRewriterRules, EssenceInTheHeaderPartitionGetsTheRoomAfterItsMetadata) {
  testsupport::TempDir dir;
  testsupport::KitClip clip;
  clip.frames = 6;
  clip.metadata->setEssenceFormat(0x105);
  // The frame sizes grow by 10 bytes, so a size identifies its frame: frame 5 has 300 + 10 * 5 =
  // 350 bytes, the value expected at the end.
  clip.picture = [](int n) { return testsupport::PatternBytes(300 + 10 * static_cast<std::size_t>(n), 5); };
  auto config = std::make_shared<GRVNDefaultDriverConfiguration>(clip.metadata);
  config->setEssenceInHeaderPartition(true);
  clip.configuration = config;
  clip.chain = [&](std::shared_ptr<GRVNWriter> writer, std::shared_ptr<std::ostream> out) {
    return std::make_shared<GRVNPreIndexRewriter>(config, out, std::make_shared<GRVNFooterPartitionOffsetRewriter>(out, writer));
  };
  const fs::path file = dir / "inheader.mxf";
  testsupport::WriteKitMxf(file, clip);
  const Bytes bytes = readBytes(file);
  const std::vector<Packet> packets = walk(bytes);
  // 0 can serve as "not found" because packet 0 is the header partition pack, which is neither a
  // segment nor essence.
  std::size_t firstSegment = 0, firstEssence = 0;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    if (firstSegment == 0 && packets[i].header.key == grvn::kIndexTableSegmentKey) firstSegment = i;
    if (firstEssence == 0 && grvn::isContentPackageKey(packets[i].header.key)) firstEssence = i;
  }
  ASSERT_NE(firstSegment, 0u);
  EXPECT_LT(firstSegment, firstEssence) << "the index precedes the essence";
  // The header pack starts at offset 0 of the file, so the field's offset in the pack is also its
  // offset in the file.
  EXPECT_NE(be(bytes, grvn::kPartitionIndexByteCountOffset, 8), 0u) << "the header pack announces the room";
  auto reader = createGRVNRandomReader(std::make_shared<std::ifstream>(file, std::ios::binary), 1);
  class Sizes : public GRVNDefaultHandler {
   public:
    std::vector<std::size_t> sizes;
    bool filter(const KLVKey&) override { return true; }
    void element(const KLVKey&, const std::uint8_t*, std::size_t n) override { sizes.push_back(n); }
  };
  auto sizes = std::make_shared<Sizes>();
  reader->setEssenceHandler(sizes);
  reader->readMetadata(-1);
  reader->readEssence(0, 5);
  EXPECT_EQ(sizes->sizes, (std::vector<std::size_t>{350}));
}

// --- the XML poker -----------------------------------------------------------------------------------

struct PokeResult {
  std::string failure;
  Bytes bytes;
};

PokeResult writePoked(const fs::path& file, const std::string& xml) {
  testsupport::KitClip clip;
  clip.frames = 2;
  clip.metadata->setEssenceFormat(0x105);
  // The driver has an XML text of its own that differs from the poked one, so a test can tell
  // which of the two reached the file.
  clip.metadata->setNRTDescriptiveMetadata("<driver-xml/>");
  clip.poke = true;
  clip.chain = [&](std::shared_ptr<GRVNWriter> writer, std::shared_ptr<std::ostream> out) {
    return std::make_shared<XMLPoker>(xml, out, writer);
  };
  PokeResult r;
  // The failure is caught here so that the unfinished file can still be read and searched below.
  r.failure = failureOf([&] { testsupport::WriteKitMxf(file, clip); });
  r.bytes = readBytes(file);
  return r;
}

// A plain byte search, because a file left behind by a refused write need not be a complete run of
// packets that walk could parse.
bool containsXmlPacket(const Bytes& bytes) {
  return std::search(bytes.begin(), bytes.end(), grvn::kNRTXMLMetadataKey.bytes.begin(),
                     grvn::kNRTXMLMetadataKey.bytes.end()) != bytes.end();
}

TEST(XMLPokerFile, TheDocumentGoesIntoTheHeaderPartition) {
  testsupport::TempDir dir;
  auto metadata = std::make_shared<GRVNDefaultMetadata>();
  metadata->setDuration(2);
  const std::string xml = writeNonRealTimeMetadataXML(metadata, true);
  ASSERT_FALSE(xml.empty());
  const fs::path file = dir / "poked.mxf";
  const PokeResult r = writePoked(file, xml);
  ASSERT_EQ(r.failure, "(no failure)");
  // The packet lies before the body partition.
  const std::vector<Packet> packets = walk(r.bytes);
  std::size_t xmlAt = 0, bodyAt = 0;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    if (packets[i].header.key == grvn::kNRTXMLMetadataKey) xmlAt = i;
    if (isPartition(packets[i].header.key) && packets[i].header.key[13] == 0x03) bodyAt = i;
  }
  ASSERT_NE(xmlAt, 0u);
  EXPECT_LT(xmlAt, bodyAt);
  std::string read;
  // The call also fills read, so the comparison of the raw packet text has to come after it.
  EXPECT_EQ(masterOf(file, &read)->getNRTDescriptiveMetadata(), xml) << "the poked text, not the driver's";
  EXPECT_EQ(read, xml);
  const fs::path extracted = dir / "poked.xml";
  testsupport::WriteFile(extracted, read);
  if (testsupport::HaveTool("xmllint")) {
    EXPECT_EQ(testsupport::XmllintErrors(extracted), "");
  }
}

TEST(XMLPokerFile, EmptyTextWritesNoXml) {
  testsupport::TempDir dir;
  const fs::path file = dir / "empty.mxf";
  const PokeResult r = writePoked(file, "");
  ASSERT_EQ(r.failure, "(no failure)");
  // Not even the driver's own text may appear: an empty poked text stands for no XML at all, not
  // for a fallback.
  EXPECT_FALSE(containsXmlPacket(r.bytes));
  EXPECT_EQ(masterOf(file)->getDuration(), 2) << "the header metadata is closed and reads";
}

// The room is what is left of the header metadata area: a text that fills it
// exactly fits, one that leaves too little for the closing fill or runs past
// it is refused before anything of it is written.
TEST(XMLPokerFile, TextPastTheRoomIsRefusedNotCut) {
  testsupport::TempDir dir;
  // The driver leaves 256 KiB after its sets; the packet takes 20 bytes more than the text.
  const std::size_t exact = 256 * 1024 - 20;
  struct Case {
    std::size_t size;
    bool fits;
  };
  // The cases leave 0 bytes, which need no fill; 17, the smallest fill; 5, too few for a fill
  // packet; then the text is 1 byte too long, and last far too long.
  for (const Case& c : {Case{exact, true}, Case{exact - 17, true}, Case{exact - 5, false}, Case{exact + 1, false},
                        Case{300 * 1024, false}}) {
    SCOPED_TRACE(c.size);
    // The two tags take 3 + 4 = 7 characters, so the whole text has exactly c.size bytes.
    const std::string xml = "<a>" + std::string(c.size - 7, 'x') + "</a>";
    const fs::path file = dir / ("room" + std::to_string(c.size) + ".mxf");
    const PokeResult r = writePoked(file, xml);
    if (c.fits) {
      EXPECT_EQ(r.failure, "(no failure)");
      EXPECT_EQ(masterOf(file)->getNRTDescriptiveMetadata(), xml);
    } else {
      EXPECT_EQ(r.failure, "XML metadata within HeaderByteCount");
      EXPECT_FALSE(containsXmlPacket(r.bytes)) << "nothing of the text was written";
    }
  }
}

TEST(StreamOperations, FailuresNameTheOperation) {
  std::ostringstream ok;
  ok << "abc";
  EXPECT_EQ(tellpOrThrow(ok), 3u);
  seekpOrThrow(ok, 1);
  EXPECT_EQ(tellpOrThrow(ok), 1u);
  std::ostringstream bad;
  // A stream with badbit set makes tellp return -1 and seekp do nothing, without an exception of
  // its own. The wrappers turn both into failures.
  bad.setstate(std::ios::badbit);
  EXPECT_EQ(failureOf([&] { tellpOrThrow(bad); }), "successful tellp()");
  EXPECT_EQ(failureOf([&] { seekpOrThrow(bad, 0); }), "successful seekp()");

  EXPECT_TRUE(isValidPartitionKey(partitionKey(2, 1)));
  EXPECT_TRUE(isValidPartitionKey(partitionKey(4, 4)));
  KLVKey versionZero = partitionKey(3);
  // Byte 7 is the registry version. 0 is refused while 1 and 2 pass, so a key is not tied to one
  // version.
  versionZero[7] = 0;
  EXPECT_FALSE(isValidPartitionKey(versionZero));
  KLVKey otherVersion = partitionKey(3);
  otherVersion[7] = 0x02;
  EXPECT_TRUE(isValidPartitionKey(otherVersion));
  EXPECT_FALSE(isValidPartitionKey(partitionKey(1)));
  EXPECT_FALSE(isValidPartitionKey(partitionKey(3, 0)));
  EXPECT_FALSE(isValidPartitionKey(grvn::kPrimerPackKey));
}

}  // namespace
