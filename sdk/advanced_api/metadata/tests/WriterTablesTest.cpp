// Writer tables: studio-profile formats, colour label triples (checked
// against the labels ffmpeg writes into an MXF picture descriptor, read back
// with the MXF kit), picture geometries and encoder default blocks.
#include "metadata/WriterTables.h"

#include "metadata/LabelTables.h"

#include "grvn/MasterMetadata.h"
#include "grvn/RandomReader.h"

#include "KeyBytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

TEST(VespFormats, EntriesAndMissingIds) {
  const auto& map = vespFormatMap();
  // The count is taken before and after the failing lookups below, so a lookup that inserted an
  // entry, as operator[] of std::map does, would be noticed.
  EXPECT_EQ(map.size(), 30u);

  const VespFormat& f200 = map.at(200);
  EXPECT_EQ(f200.bitDepth, 10);
  EXPECT_EQ(f200.bitRate, 180000000u);
  EXPECT_EQ(f200.picture.rgb, 0);
  EXPECT_EQ(f200.picture.horizontalSubsampling, 2);
  EXPECT_EQ(f200.picture.verticalSubsampling, 1);
  EXPECT_EQ(f200.picture.geometry, (PictureGeometry{1920, 1080, {16, 9}, {24000, 1001}, 1}));

  const VespFormat& f1112 = map.at(1112);
  EXPECT_EQ(f1112.bitDepth, 12);
  EXPECT_EQ(f1112.bitRate, 1800000000u);
  EXPECT_EQ(f1112.picture.rgb, 1);
  EXPECT_EQ(f1112.picture.horizontalSubsampling, 1);
  EXPECT_EQ(f1112.picture.geometry.editRate, (MXFRational{60000, 1001}));

  // 0 and the largest value lie at the ends of the id range; 104 and 1004 are ids with no format
  // behind them.
  for (std::uint32_t missing : {0u, 104u, 1004u, 0xFFFFFFFFu}) {
    // Caught by hand and not with EXPECT_THROW because the message is compared as well: its exact
    // text is part of what callers get.
    try {
      map.at(missing);
      ADD_FAILURE() << missing << " found";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "invalid map<K, T> key");
    }
  }
  EXPECT_EQ(map.size(), 30u);

  // Every entry of the table is in the map as the table has it.
  for (const auto& e : vespFormatTable) {
    // Two rows with the same formatId but different data would fail here, since a lookup gives
    // back one of them at most.
    EXPECT_EQ(map.at(e.formatId), (VespFormat{e.bitDepth, e.bitRate, e.picture})) << e.formatId;
    EXPECT_EQ(e.picture.geometry.storedWidth, 1920u);
    EXPECT_EQ(e.picture.geometry.aspectRatio, (MXFRational{16, 9}));
  }
}

TEST(ColourLabels, SelectionAndNames) {
  // Out of range selects entry 0.
  for (std::int32_t setting : {9, 255, -1, -2147483647 - 1}) {
    // The last setting is the smallest 32-bit value, written as a subtraction because 2147483648
    // does not fit an int before the minus is applied. A negative setting must not be used as an
    // index.
    EXPECT_EQ(colourLabelTriple(setting), colourLabelTriples[0]) << setting;
  }
  for (std::int32_t setting = 0; setting <= 8; ++setting) {
    // The addresses are compared, not the contents: a valid setting returns a reference to the
    // table entry itself, so no copy is made and the reference stays good as long as the table.
    EXPECT_EQ(&colourLabelTriple(setting), &colourLabelTriples[static_cast<std::size_t>(setting)]);
  }
  // An all-zero key stands for a label that is not set; entry 8 has no coding equations.
  EXPECT_EQ(colourLabelTriple(8).codingEquations, KLVKey{});
  // Entries 2 and 3 differ in the primaries alone, entries 4 and 5 in the transfer characteristic
  // alone. A row copied without its one change would be caught here.
  EXPECT_EQ(colourLabelTriple(2).transferCharacteristic, colourLabelTriple(3).transferCharacteristic);
  EXPECT_EQ(colourLabelTriple(2).codingEquations, colourLabelTriple(3).codingEquations);
  EXPECT_NE(colourLabelTriple(2).colourPrimaries, colourLabelTriple(3).colourPrimaries);
  EXPECT_EQ(colourLabelTriple(4).colourPrimaries, colourLabelTriple(5).colourPrimaries);
  EXPECT_EQ(colourLabelTriple(4).codingEquations, colourLabelTriple(5).codingEquations);
  EXPECT_NE(colourLabelTriple(4).transferCharacteristic, colourLabelTriple(5).transferCharacteristic);

  // The labels carry the names of the dictionary's label tables.
  const char* primaries[9] = {"rec709",  "t-gamut", "t-gamut3", "t-gamut3-cine", "rec2020",
                              "rec2020", "rec2020", "rec2020",  "unknown"};
  const char* transfer[9] = {"rec709", "t-log2", "t-log3", "t-log3", "rec2020",
                             "t-log3", "smpte2084", "rec2100-hlg", "smpte2084"};
  for (std::size_t i = 0; i < 9; ++i) {
    // findText gives an optional; value_or turns a label missing from the dictionary into "-",
    // which matches no expected name and so fails with the index shown.
    EXPECT_EQ(colourPrimariesLabels().findText(colourLabelTriples[i].colourPrimaries).value_or("-"), primaries[i]) << i;
    EXPECT_EQ(gammaEquationLabels().findText(colourLabelTriples[i].transferCharacteristic).value_or("-"), transfer[i])
        << i;
  }
  EXPECT_EQ(colourLabelTriples[0].transferCharacteristic, bt709TransferLabel);
  EXPECT_EQ(tLog2TransferLabel, K("06.0E.2B.34.04.01.01.06.0E.06.04.01.01.01.05.08"));
  EXPECT_TRUE(privateGammaLabelKey.matches(tLog3CineTransferLabel));
}

// The kit's view of the picture descriptor of an MXF file ffmpeg writes with
// the given colour options.
std::shared_ptr<GRVNMasterMetadata> ffmpegDescriptor(const testsupport::TempDir& dir, const std::string& options) {
  // The same name is used for each set of options and overwritten through -y, so the result has to
  // be read before the next call. 0.2 s at 25 frames a second is 5 frames, enough for a picture
  // descriptor.
  const auto file = dir / "colour.mxf";
  const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                              "testsrc=size=320x240:rate=25 -t 0.2 -c:v mpeg2video " +
                              options + " '" + file.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << command;
    // A null pointer tells the caller that there is no file to read, and the caller has to check
    // it before use.
    return nullptr;
  }
  auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
  auto reader = createGRVNRandomReader(stream, 1);
  // The preface is available only after the metadata has been read, so this call comes before
  // getPreface.
  reader->readMetadata(-1);
  return createGRVNMasterMetadata(reader->getPreface());
}

TEST(ColourLabels, EqualTheLabelsFfmpegWrites) {
  if (!testsupport::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  struct Case {
    std::int32_t setting;
    const char* options;
  };
  const Case cases[] = {
      {0, "-color_primaries bt709 -color_trc bt709 -colorspace bt709"},
      {4, "-color_primaries bt2020 -color_trc bt2020-10 -colorspace bt2020nc"},
      {6, "-color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc"},
      {7, "-color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc"},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    const auto m = ffmpegDescriptor(dir, c.options);
    ASSERT_TRUE(m) << c.options;
    const ColourLabelTriple& t = colourLabelTriple(c.setting);
    EXPECT_EQ(m->getColourPrimaries(), t.colourPrimaries) << c.options;
    EXPECT_EQ(m->getTransferCharacteristic(), t.transferCharacteristic) << c.options;
    EXPECT_EQ(m->getCodingEquations(), t.codingEquations) << c.options;
  }
}

TEST(HelvoTables, GeometriesAndDefaultBlocks) {
  struct Group {
    std::uint32_t width, height;
    MXFRational aspect;
    std::vector<MXFRational> rates;
  };
  const MXFRational r23{24000, 1001}, r24{24, 1}, r25{25, 1}, r29{30000, 1001}, r50{50, 1}, r59{60000, 1001};
  const Group groups[] = {
      {1920, 1080, {16, 9}, {r23, r25, r29, r50, r59}},
      {2048, 1080, {256, 135}, {r23, r24, r25, r29, r50, r59}},
      {3840, 2160, {16, 9}, {r23, r25, r29, r50, r59}},
      {4096, 2160, {256, 135}, {r23, r24, r25, r29, r50, r59}},
  };
  // The table's order is checked too: the groups in turn, and the rates inside a group from slow
  // to fast. That makes 5 + 6 + 5 + 6 = 22 entries, with 24/1 in the 256:135 groups alone.
  std::vector<PictureGeometry> expected;
  for (const auto& g : groups) {
    for (const auto& r : g.rates) expected.push_back({g.width, g.height, g.aspect, r, 1});
  }
  // The sizes must agree before the loop, which indexes both lists with one counter.
  ASSERT_EQ(expected.size(), helvoPictureGeometries.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(helvoPictureGeometries[i], expected[i]) << i;
  }

  // A block has 30 values of 4 bytes: 12 that depend on the block and these 18, which the blocks
  // share.
  const std::array<std::int32_t, 18> tail = {1, 1, 1, 1, 256, 2, 40, 0, -1, -1, -2, -2, -2, -2, -1001, -2, 0, 0};
  for (const auto& block : helvoEncoderDefaultBlocks) {
    EXPECT_EQ(block[0], 120);
    // The first value of a block is its own size in bytes, 30 * 4 = 120, so adding or removing a
    // field means changing that value as well.
    EXPECT_EQ(static_cast<std::size_t>(block[0]), sizeof(block));
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), block.begin() + 12));
  }
  const std::array<std::int32_t, 12> second = {120, 0, 0, 10, -1, -1, 2, 2, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(second.begin(), second.end(), helvoEncoderDefaultBlocks[1].begin()));
  const std::array<std::int32_t, 12> fourth = {120, 0, 0, 10, -1, -1, 4, 8, 2, 0, 4, 0};
  EXPECT_TRUE(std::equal(fourth.begin(), fourth.end(), helvoEncoderDefaultBlocks[3].begin()));
}

TEST(WriterLabels, FurtherConstants) {
  EXPECT_EQ(instanceUIDElementKey, K("06.0E.2B.34.01.01.01.01.01.01.15.02.00.00.00.00"));
  EXPECT_EQ(bodySIDElementKey, K("06.0E.2B.34.01.01.01.04.01.03.04.04.00.00.00.00"));
  EXPECT_EQ(indexSIDElementKey, K("06.0E.2B.34.01.01.01.04.01.03.04.05.00.00.00.00"));
  EXPECT_EQ(bt470TransferLabel, K("06.0E.2B.34.04.01.01.01.04.01.01.01.01.01.00.00"));
  // Private label families: bytes 7 and 13-15 free.
  EXPECT_TRUE(privateLabelFamilyKeys[2].matches(K("06.0E.2B.34.04.01.01.0D.0E.06.01.20.03.12.34.56")));
  EXPECT_FALSE(privateLabelFamilyKeys[2].matches(K("06.0E.2B.34.04.01.01.0D.0E.06.01.20.04.12.34.56")));
  EXPECT_FALSE(privateLabelFamilyKeys[3].matches(K("06.0E.2B.34.04.01.01.0D.0E.06.01.20.03.00.00.00")));
}

}  // namespace
