// The recorder-layout fixture writer puts every item the rebuild reads or
// writes at its fixed position from the first byte of its set's key, seen by
// two readers of our own and mediainfo's: the kit's KLV and local-set
// parsers, and mediainfo --Details=1.
#include "OrvendTestSupport.h"

#include "grvn/HeaderMetadata.h"
#include "grvn/KLV.h"
#include "grvn/LocalSet.h"
#include "grvn/Partition.h"
#include "grvn/Primer.h"

#include <sstream>

using namespace orvendtest;
using recorder::Options;
using recorder::Recording;

namespace {

// An item the rebuild uses: set key byte 14 (0x10: the index table segment),
// local tag, position of its value.
struct FixedItem {
  // The 0x10 row is matched against the whole index segment key, the other rows against byte 14 of
  // a local set key alone.
  std::uint8_t set;
  std::uint16_t tag;
  // Counted from the first key byte to the first value byte, so the item's two-byte tag and
  // two-byte length are the four bytes before it.
  std::size_t position;
  const char* setName;   // mediainfo's name of the set (prefix)
  const char* itemName;  // mediainfo's name of the item (prefix)
};
// Both tests take the number of rows as the number of distinct hits to collect. A second row with
// the same set and tag, or the same two names, would merge with the first in their maps and fail
// the size checks. A tag alone is not unique: 0x0202 is Duration in three sets.
const FixedItem kFixedItems[] = {
    {0x2F, 0x3B02, 206, "Preface", "LastModifiedDate"},
    {0x30, 0x3C03, 88, "Identification", "ProductVersion"},
    {0x30, 0x3C06, 182, "Identification", "ModificationDate"},
    {0x36, 0x4401, 44, "Material Package", "PackageUID"},
    {0x36, 0x4405, 204, "Material Package", "PackageCreationDate"},
    {0x36, 0x4404, 216, "Material Package", "PackageModifiedDate"},
    {0x37, 0x4405, 224, "Source Package", "PackageCreationDate"},
    {0x37, 0x4404, 236, "Source Package", "PackageModifiedDate"},
    {0x3B, 0x4B01, 60, "Timeline Track", "EditRate"},
    {0x0F, 0x0202, 92, "Sequence", "Duration"},
    {0x14, 0x0202, 87, "Timecode Component", "Duration"},
    {0x11, 0x0202, 120, "Source Clip", "Duration"},
    {0x27, 0x3202, 113, "Generic Picture Essence Descriptor", "Vertical Field Size"},
    {0x27, 0x3203, 121, "Generic Picture Essence Descriptor", "Horizontal Size"},
    {0x27, 0x3201, 161, "Generic Picture Essence Descriptor", "Identifier of the Picture Compression Scheme"},
    {0x10, 0x3F05, 80, "Index Table (Segment)", "Edit Unit Byte Count"},
};

// Each layout is held against the same table, so a position that moves with the picture size or
// edit rate shows up as a failure.
const Options kLayouts[] = {
    Options{},
    Options{{25, 1}, 2048, 1080, 2, 65536 * 3, {3, 0, 1, 12, 0}},
    Options{{60000, 1001}, 4096, 2160, 3, 131072, {10, 22, 333, 4444, 5}},
};

// One line of mediainfo --Details=1: offset, depth (blanks after the
// offset, less one) and text.
struct Line {
  std::uint64_t offset;
  std::size_t depth;
  std::string text;
};
// Keeps the lines that open with an upper-case hexadecimal offset and drops the others. "01C
// ThisPartition" has its first blank at 3 and its text at 5, which gives offset 28 and depth 5 - 3
// - 1 = 1.
std::vector<Line> ParseDetails(const std::string& details) {
  std::vector<Line> lines;
  std::istringstream in(details);
  std::string s;
  while (std::getline(in, s)) {
    const std::size_t blank = s.find(' ');
    if (blank == 0 || blank == std::string::npos) continue;
    // The first character that is no hex digit must be the blank itself; "Format : MXF" fails here
    // at its "o".
    if (s.find_first_not_of("0123456789ABCDEF") != blank) continue;
    const std::size_t text = s.find_first_not_of(' ', blank);
    if (text == std::string::npos) continue;
    lines.push_back({std::stoull(s.substr(0, blank), nullptr, 16), text - blank - 1, s.substr(text)});
  }
  return lines;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// Walks the header packet by packet from byte 0, each step starting where the last packet ended.
// The partition pack must come first, and the primer pack before the sets whose tags it resolves.
// One edit unit is then walked the same way.
TEST(OrvendFixtureLayout, KitParsersFindEachItemAtItsPosition) {
  for (const Options& o : kLayouts) {
    SCOPED_TRACE(testing::Message() << o.width << "x" << o.height << " " << o.editRate.numerator);
    const Recording rec(o);
    const Bytes& h = rec.header();
    std::map<std::pair<std::uint8_t, std::uint16_t>, std::size_t> seen;
    MXFPrimerPack primer;
    std::size_t pos = 0;
    bool first = true;
    while (pos < h.size()) {
      // Passing pos as the base makes valueOffset() and end() count from the start of the header,
      // not of this packet.
      const grvn::KLVPacketHeader k = grvn::parseKLVHeader(h.data() + pos, h.size() - pos, pos);
      // Ends the test here, before a value reaching past the buffer is parsed.
      ASSERT_LE(k.end(), h.size());
      if (first) {
        // The partition pack with a 4-byte length: its fields at 28 to 80.
        ASSERT_TRUE(grvn::isPartitionPackKey(k.key));
        // 16 key bytes and 4 length bytes. The value therefore starts at 20, and ThisPartition,
        // its byte 8, lies at 28.
        EXPECT_EQ(k.headerSize, 20u);
        const MXFPartitionPack pack = grvn::parsePartitionPack(h.data() + k.valueOffset(), k.length);
        EXPECT_EQ(pack.headerByteCount, rec.layout().indexOffset - k.end());
        EXPECT_EQ(pack.indexByteCount, h.size() - rec.layout().indexOffset);
        first = false;
      } else if (k.key == grvn::kPrimerPackKey) {
        primer = grvn::parsePrimerPack(h.data() + k.valueOffset(), k.length);
      } else if (grvn::isLocalSetKey(k.key) || k.key == grvn::kIndexTableSegmentKey) {
        EXPECT_EQ(k.headerSize, 20u);
        const MXFLocalSet set = grvn::parseLocalSet(k.key, h.data() + k.valueOffset(), k.length, &primer);
        // Position of the current item's tag. It moves on by 4 plus the value's size, which relies
        // on the items coming back in file order.
        std::size_t at = k.valueOffset();
        for (const MXFLocalItem& item : set.items) {
          EXPECT_TRUE(item.label.has_value()) << "tag " << std::hex << item.tag << " in the primer";
          for (const FixedItem& f : kFixedItems) {
            const bool ofSet = f.set == 0x10 ? k.key == grvn::kIndexTableSegmentKey : k.key[14] == f.set;
            if (ofSet && item.tag == f.tag) {
              // For the Preface's date the tag must lie 202 bytes behind the key, as 202 + 4 =
              // 206.
              EXPECT_EQ(at + 4 - pos, f.position) << f.setName << " " << f.itemName;
              ++seen[{f.set, f.tag}];
            }
          }
          at += 4 + item.value.size();
        }
        if (k.key == grvn::kIndexTableSegmentKey) {
          EXPECT_EQ(pos, rec.layout().indexOffset);
          EXPECT_EQ(pos % 512, 0u);
          // 0x83 announces three length bytes, so this packet's header is 16 + 1 + 3 = 20 bytes
          // too.
          EXPECT_EQ(h[pos + 16], 0x83);
          // Rounds to the block end behind the segment: at 3072 with length 100, 3684 / 512 * 512
          // = 3584, one block on.
          EXPECT_EQ((pos + 512 + k.length) / 512 * 512, h.size()) << "the header length the index gives";
        }
      }
      pos = k.end();
    }
    EXPECT_EQ(pos, h.size());
    // Must come before the counts below, since operator[] would add a missing pair to the map and
    // hide its absence here.
    EXPECT_EQ(seen.size(), std::size(kFixedItems)) << "every item present";
    EXPECT_EQ((seen[{0x0F, 0x0202}]), 4u);
    EXPECT_EQ((seen[{0x14, 0x0202}]), 2u);
    EXPECT_EQ((seen[{0x11, 0x0202}]), 2u);

    // An edit unit: system metadata pack, package UMID at 100, essence key
    // at 512.
    const Bytes unit = rec.editUnit(0x1234);
    const grvn::KLVPacketHeader system = grvn::parseKLVHeader(unit.data(), unit.size());
    EXPECT_EQ(system.key, grvn::makeKey(0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01, 0x04,
                                        0x01, 0x01, 0x00));
    // Unit number 0x1234 has two different bytes, so a swapped byte order would show.
    EXPECT_EQ(unit[recorder::kContinuityOffset], 0x12);
    EXPECT_EQ(unit[recorder::kContinuityOffset + 1], 0x34);
    const grvn::KLVPacketHeader package = grvn::parseKLVHeader(unit.data() + system.end(), unit.size() - system.end(),
                                                               system.end());
    EXPECT_EQ(package.valueOffset() + 3, recorder::kUnitUmidOffset) << "tag, length, UMID";
    EXPECT_TRUE(std::equal(rec.packageUmid().begin(), rec.packageUmid().end(),
                           unit.begin() + recorder::kUnitUmidOffset));
    const std::size_t io = rec.layout().materialPackage;
    // The units carry the same UMID as the Material Package's PackageUID, the item at 44 in the
    // table.
    EXPECT_TRUE(std::equal(rec.packageUmid().begin(), rec.packageUmid().end(), h.begin() + io + 44));
    const grvn::KLVPacketHeader fill = grvn::parseKLVHeader(unit.data() + package.end(), unit.size() - package.end(),
                                                            package.end());
    // The fill packet takes up the space between the package set and the essence key.
    EXPECT_EQ(fill.end(), recorder::kEssenceKeyOffset);
    const grvn::KLVPacketHeader essence =
        grvn::parseKLVHeader(unit.data() + fill.end(), unit.size() - fill.end(), fill.end());
    // The essence ends exactly with the unit, so the next unit can follow without a gap.
    EXPECT_EQ(essence.end(), o.editUnitSize);
  }
}

// Repeats the position check with tools that share no code with the kit's parsers, on a file of
// the header and three units.
TEST(OrvendFixtureLayout, MediainfoShowsEachItemAtItsPosition) {
  ORVEND_REQUIRE_TOOL("mediainfo");
  ORVEND_REQUIRE_TOOL("ffprobe");
  for (const Options& o : kLayouts) {
    SCOPED_TRACE(testing::Message() << o.width << "x" << o.height << " " << o.editRate.numerator);
    testsupport::TempDir dir;
    const Recording rec(o);
    recorder::writeFile(dir / "clip.mxf", rec.stream(3));
    // ffprobe opens the recording as one picture stream at its edit rate.
    const auto [probed, probe] = RunCommand("ffprobe -v error -show_entries stream=codec_type,r_frame_rate "
                                            "-of csv=p=0 " + Quote(dir / "clip.mxf"));
    EXPECT_EQ(probed, 0);
    // Comparing the whole output, line end included, also rejects a second stream.
    EXPECT_EQ(probe, "video," + std::to_string(o.editRate.numerator) + "/" + std::to_string(o.editRate.denominator) +
                         "\n");
    const auto [rc, details] = RunCommand("mediainfo --Details=1 " + Quote(dir / "clip.mxf"));
    ASSERT_EQ(rc, 0);
    const std::vector<Line> lines = ParseDetails(details);

    // Sets (depth 0) with their items (depth 1).
    std::map<std::string, std::size_t> found;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].depth != 0) continue;
      // The lines up to the next one of depth 0 belong to the set at i.
      for (std::size_t j = i + 1; j < lines.size() && lines[j].depth != 0; ++j) {
        if (lines[j].depth != 1) continue;
        for (const FixedItem& f : kFixedItems) {
          if (StartsWith(lines[i].text, f.setName) && StartsWith(lines[j].text, f.itemName)) {
            // mediainfo gives an item the offset of its tag, so 4 is added to reach the value, as
            // in the test above.
            EXPECT_EQ(lines[j].offset + 4 - lines[i].offset, f.position) << f.setName << " " << f.itemName;
            // Sets that occur several times share one entry, so the map's size counts table rows
            // and not occurrences.
            ++found[std::string(f.setName) + "/" + f.itemName];
          }
        }
      }
    }
    EXPECT_EQ(found.size(), std::size(kFixedItems)) << details;

    // The partition pack's fields, the index segment's length, and the
    // units' continuity count, package UMID and essence element.
    auto at = [&](std::uint64_t offset, std::size_t depth, const std::string& prefix) {
      return std::any_of(lines.begin(), lines.end(), [&](const Line& l) {
        return l.offset == offset && l.depth == depth && StartsWith(l.text, prefix);
      });
    };
    EXPECT_TRUE(at(0, 0, "Closed and Complete Header Partition Pack"));
    EXPECT_TRUE(at(28, 1, "ThisPartition:"));
    EXPECT_TRUE(at(44, 1, "FooterPartition:"));
    EXPECT_TRUE(at(60, 1, "IndexByteCount:"));
    EXPECT_TRUE(at(68, 1, "IndexSID:"));
    EXPECT_TRUE(at(80, 1, "BodySID:"));
    // Byte 16 of the segment holds 0x83; the length proper starts at 17.
    EXPECT_TRUE(at(rec.layout().indexOffset + 17, 2, "Length:"));
    // mediainfo details the first edit unit.
    const std::uint64_t u = rec.header().size();
    EXPECT_TRUE(at(u, 0, "SDTI System Metadata Pack"));
    EXPECT_TRUE(at(u + 25, 1, "continuity count:"));
    EXPECT_TRUE(at(u + 77, 0, "SDTI Package Metadata Set"));
    EXPECT_TRUE(at(u + 100, 2, "Tag (16 bytes)"));
    EXPECT_TRUE(at(u + 512, 0, ""));
  }
}
