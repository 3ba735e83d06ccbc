// Recording-codec format tables and the set-up of a writer's source and
// header metadata.
#include "TestSupport.h"
#include "Tools.h"
#include "fendrel/Timecode.h"
#include "metadata/RepeatableUID.h"
#include "writers/HelvoFormatTables.h"
#include "writers/HelvoSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Parses sixteen space-separated hex bytes, such as "06 0e 2b 34 ...", into a key, so the expected
// labels can be written as text.
KLVKey HexKey(const std::string& hex) {
  std::istringstream in(hex);
  KLVKey k;
  for (auto& b : k.bytes) {
    // Each byte is read through an unsigned, because extraction into an 8-bit type would take one
    // character instead of a number. A text with too few bytes leaves the remaining key bytes at
    // zero, since v starts at 0 for each of them.
    unsigned v = 0;
    in >> std::hex >> v;
    b = static_cast<std::uint8_t>(v);
  }
  return k;
}

// Passes only when f throws std::out_of_range with exactly this message. A normal return is
// recorded as a failure without ending the test, so the calling loop goes on to its next case.
// Other exception types are not caught here and end the test. `what` names the case in the output.
void ExpectMissingKey(const std::function<void()>& f, const std::string& what) {
  try {
    f();
    ADD_FAILURE() << what << ": no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid map<K, T> key") << what;
  }
}

// One size and rate with the format id expected for class 1 (id480) and for the other classes
// (idOther). Both columns agree for ids 0 to 10. At 3840 wide they lie 5 apart (16 and 11), at
// 4096 wide 6 apart (27 and 21).
struct IdCase {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t rate;
  std::int32_t id480;
  std::int32_t idOther;
};

// Checks the size and rate maps in both directions of the class choice. For example 3840x2160 at
// 25 gives 17 for class 1 and 12 otherwise, while 1920x1080 at 25 gives 1 either way.
TEST(HelvoFormatTables, FormatIdsOfBothClasses) {
  const IdCase cases[] = {
      {1920, 1080, corvel::FRAMEMODE_23_976, 0, 0}, {1920, 1080, corvel::FRAMEMODE_25, 1, 1},
      {1920, 1080, corvel::FRAMEMODE_29_97, 2, 2},  {1920, 1080, corvel::FRAMEMODE_50, 3, 3},
      {1920, 1080, corvel::FRAMEMODE_59_94, 4, 4},  {2048, 1080, corvel::FRAMEMODE_23_976, 5, 5},
      {2048, 1080, corvel::FRAMEMODE_24, 6, 6},     {2048, 1080, corvel::FRAMEMODE_25, 7, 7},
      {2048, 1080, corvel::FRAMEMODE_29_97, 8, 8},  {2048, 1080, corvel::FRAMEMODE_50, 9, 9},
      {2048, 1080, corvel::FRAMEMODE_59_94, 10, 10}, {3840, 2160, corvel::FRAMEMODE_23_976, 16, 11},
      {3840, 2160, corvel::FRAMEMODE_25, 17, 12},   {3840, 2160, corvel::FRAMEMODE_29_97, 18, 13},
      {3840, 2160, corvel::FRAMEMODE_50, 19, 14},   {3840, 2160, corvel::FRAMEMODE_59_94, 20, 15},
      {4096, 2160, corvel::FRAMEMODE_23_976, 27, 21}, {4096, 2160, corvel::FRAMEMODE_24, 28, 22},
      {4096, 2160, corvel::FRAMEMODE_25, 29, 23},   {4096, 2160, corvel::FRAMEMODE_29_97, 30, 24},
      {4096, 2160, corvel::FRAMEMODE_50, 31, 25},   {4096, 2160, corvel::FRAMEMODE_59_94, 32, 26},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookupHelvoFormatId({c.width, c.height}, c.rate, 1), c.id480) << c.width << "x" << c.height;
    // Class 0, 2 and 7 must agree, which shows that 1 is the one special value and that a class
    // without its own map is not an error.
    for (const std::uint32_t other : {0u, 2u, 7u}) {
      EXPECT_EQ(lookupHelvoFormatId({c.width, c.height}, c.rate, other), c.idOther) << c.width << " class " << other;
    }
  }
}

// Lookups have no nearest match or default: a size, rate or id that is not a key throws. Callers
// must therefore pass only supported combinations or be ready to catch.
TEST(HelvoFormatTables, CombinationsOutsideTheMapsThrow) {
  struct Missing {
    std::uint32_t width, height, rate;
  };
  // Rate 24 exists for the 2048 and 4096 widths only, so it must throw for 1920 and 3840.
  // 1080x1920 has the right numbers in swapped order and shows that width and height are not
  // interchangeable.
  const Missing missing[] = {
      {1920, 1080, corvel::FRAMEMODE_24}, {3840, 2160, corvel::FRAMEMODE_24}, {1920, 1080, corvel::FRAMEMODE_60},
      {4096, 2160, corvel::FRAMEMODE_47_952}, {1280, 720, corvel::FRAMEMODE_25}, {1080, 1920, corvel::FRAMEMODE_25},
      // The drop-frame bit must be cleared by the caller first.
      {1920, 1080, corvel::FRAMEMODE_29_97_DF},
  };
  for (const auto& m : missing) {
    // Both classes are tried, because the ids they give come from different key sets and a stray
    // entry in one would not show in the other.
    for (const std::uint32_t cls : {0u, 1u}) {
      ExpectMissingKey([&] { lookupHelvoFormatId({m.width, m.height}, m.rate, cls); },
                       std::to_string(m.width) + "x" + std::to_string(m.height) + " rate " + std::to_string(m.rate));
    }
  }
  // Valid ids run from 0 to 32, so -1 and 33 are the nearest values on each side. The three per-id
  // lookups must reject the same ids, otherwise a format could have a size but no code.
  for (const std::int32_t id : {-1, 33, 100}) {
    ExpectMissingKey([&] { helvoEncoderFormatCode(id); }, "code " + std::to_string(id));
    ExpectMissingKey([&] { helvoFrameByteSize(id); }, "bytes " + std::to_string(id));
    ExpectMissingKey([&] { lookupHelvoPictureFormat(id); }, "picture " + std::to_string(id));
  }
}

// The id maps hold no drop-frame rates, so a caller has to run the rate through helvoRateCode
// before lookupHelvoFormatId. The two id checks follow that path: drop-frame 59.94 at 3840x2160 in
// class 1 becomes plain 59.94 and then id 20.
TEST(HelvoFormatTables, DropFrameRatesResolveLikeTheirNonDropRates) {
  EXPECT_EQ(helvoRateCode(corvel::FRAMEMODE_29_97_DF), corvel::FRAMEMODE_29_97);
  EXPECT_EQ(helvoRateCode(corvel::FRAMEMODE_59_94_DF), corvel::FRAMEMODE_59_94);
  EXPECT_EQ(helvoRateCode(corvel::FRAMEMODE_25), corvel::FRAMEMODE_25) << "bit 30 stays";
  EXPECT_EQ(lookupHelvoFormatId({1920, 1080}, helvoRateCode(corvel::FRAMEMODE_29_97_DF), 0), 2);
  EXPECT_EQ(lookupHelvoFormatId({3840, 2160}, helvoRateCode(corvel::FRAMEMODE_59_94_DF), 1), 20);
  // helvoBitRate takes the drop-frame rate directly, without a helvoRateCode call by the caller,
  // and gives the same number.
  EXPECT_EQ(helvoBitRate(2, corvel::FRAMEMODE_29_97_DF), helvoBitRate(2, corvel::FRAMEMODE_29_97));
}

// Expected values for one format id. `code` and `bytes` come from their own lookups, the rest from
// the picture format. `level` is the decimal level, which the set-up tests find again as the low
// byte of the profile-and-level value. `poke` is true for the 1920x1080 ids 0 to 4 only and
// decides where the XML goes.
struct PerIdCase {
  std::int32_t id;
  std::int32_t code;
  std::int32_t bytes;
  std::uint8_t level;
  bool poke;
  std::uint32_t width, height;
  MXFRational editRate;
};

// Walks all ids from 0 to 32, so a row that is shifted or missing in one of the tables shows up at
// its id. Frame size does not follow from picture size alone: at 1920x1080 the 25 and 50 rates use
// 559104 bytes and the others 462848, and at 3840 and 4096 wide the class 1 ids use 1999872
// against 1250304.
TEST(HelvoFormatTables, PerFormatValues) {
  const MXFRational r23{24000, 1001}, r24{24, 1}, r25{25, 1}, r29{30000, 1001}, r50{50, 1}, r59{60000, 1001};
  const PerIdCase cases[] = {
      {0, 1102, 462848, 41, true, 1920, 1080, r23},    {1, 1104, 559104, 41, true, 1920, 1080, r25},
      {2, 1105, 462848, 41, true, 1920, 1080, r29},    {3, 1106, 559104, 42, true, 1920, 1080, r50},
      {4, 1107, 462848, 42, true, 1920, 1080, r59},    {5, 1702, 462848, 42, false, 2048, 1080, r23},
      {6, 1703, 462848, 42, false, 2048, 1080, r24},   {7, 1704, 462848, 42, false, 2048, 1080, r25},
      {8, 1705, 462848, 42, false, 2048, 1080, r29},   {9, 1706, 462848, 42, false, 2048, 1080, r50},
      {10, 1707, 462848, 50, false, 2048, 1080, r59},  {11, 1802, 1250304, 51, false, 3840, 2160, r23},
      {12, 1804, 1250304, 51, false, 3840, 2160, r25}, {13, 1805, 1250304, 51, false, 3840, 2160, r29},
      {14, 1806, 1250304, 52, false, 3840, 2160, r50}, {15, 1807, 1250304, 52, false, 3840, 2160, r59},
      {16, 2202, 1999872, 51, false, 3840, 2160, r23}, {17, 2204, 1999872, 51, false, 3840, 2160, r25},
      {18, 2205, 1999872, 51, false, 3840, 2160, r29}, {19, 2206, 1999872, 52, false, 3840, 2160, r50},
      {20, 2207, 1999872, 52, false, 3840, 2160, r59}, {21, 1902, 1250304, 51, false, 4096, 2160, r23},
      {22, 1903, 1250304, 51, false, 4096, 2160, r24}, {23, 1904, 1250304, 51, false, 4096, 2160, r25},
      {24, 1905, 1250304, 52, false, 4096, 2160, r29}, {25, 1906, 1250304, 52, false, 4096, 2160, r50},
      {26, 1907, 1250304, 52, false, 4096, 2160, r59}, {27, 2302, 1999872, 51, false, 4096, 2160, r23},
      {28, 2303, 1999872, 51, false, 4096, 2160, r24}, {29, 2304, 1999872, 51, false, 4096, 2160, r25},
      {30, 2305, 1999872, 52, false, 4096, 2160, r29}, {31, 2306, 1999872, 52, false, 4096, 2160, r50},
      {32, 2307, 1999872, 52, false, 4096, 2160, r59},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(helvoEncoderFormatCode(c.id), c.code) << c.id;
    EXPECT_EQ(helvoFrameByteSize(c.id), c.bytes) << c.id;
    const HelvoPictureFormat f = lookupHelvoPictureFormat(c.id);
    EXPECT_EQ(f.level, c.level) << c.id;
    EXPECT_EQ(f.pokeXml, c.poke) << c.id;
    EXPECT_EQ(f.width, c.width) << c.id;
    EXPECT_EQ(f.height, c.height) << c.id;
    EXPECT_EQ(f.editRate, c.editRate) << c.id;
    EXPECT_EQ(f.progressive, 1u) << c.id;
    // 1920x1080 and 3840x2160 reduce to 16:9. 2048x1080 and 4096x2160 both reduce to 256:135, so
    // the width alone settles which ratio is expected.
    const MXFRational aspect = c.width == 1920 || c.width == 3840 ? MXFRational{16, 9} : MXFRational{256, 135};
    EXPECT_EQ(f.aspectRatio, aspect) << c.id;
  }
}

// The bit rate is nominal frames per second times bytes per frame times 8. Fractional rates count
// as the next whole number, so id 0 at 23.976 gives 24 * 462848 * 8 = 88866816.
TEST(HelvoFormatTables, BitRateCountsTheNominalRate) {
  EXPECT_EQ(helvoBitRate(20, corvel::FRAMEMODE_59_94), 60u * 1999872u * 8u);
  EXPECT_EQ(helvoBitRate(1, corvel::FRAMEMODE_25), 25u * 559104u * 8u);
  EXPECT_EQ(helvoBitRate(0, corvel::FRAMEMODE_23_976), 24u * 462848u * 8u) << "23.98 counts as 24";
  // 60 * 1999872 * 8 is the highest rate with the largest frame size in the table, and stays well
  // below the 32-bit limit of 4294967295. A larger frame size or rate added to the tables needs
  // this checked again.
  EXPECT_EQ(helvoBitRate(32, corvel::FRAMEMODE_59_94), 959938560u) << "the largest value fits 32 bits";
}

// Maps a colour index and the writer flag to an encoder profile. Indexes without a row of their
// own, here 0, 9 and -1, do not throw as the format tables do. They share one fallback in which
// the flag decides the second field: flag 1 gives false, flag 0 gives true.
TEST(HelvoFormatTables, EncoderProfilesByColourIndex) {
  struct ProfileCase {
    std::int32_t index;
    std::uint32_t writerFlag;
    HelvoEncoderProfile expected;
  };
  const ProfileCase cases[] = {
      {1, 1, {2, true, 0, 0, 0}},   {2, 1, {8, true, 0, 0, 0}},   {3, 0, {8, true, 0, 0, 0}},
      {4, 1, {4, false, 0, 0, 0}},  {5, 1, {7, true, 0, 0, 0}},   {6, 1, {6, false, 0, 0, 0}},
      {7, 1, {9, false, 0, 0, 0}},  {8, 1, {5, false, 2, 16, 2}}, {0, 1, {1, false, 0, 0, 0}},
      {0, 0, {1, true, 0, 0, 0}},   {9, 1, {1, false, 0, 0, 0}},  {-1, 0, {1, true, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookupHelvoEncoderProfile(c.index, c.writerFlag), c.expected) << c.index << " flag " << c.writerFlag;
  }
}

// Compares each label triple with bytes written out here, so an edit to the table cannot pass by
// changing both sides at once.
TEST(HelvoFormatTables, ColourLabelRows) {
  const std::string p709 = "06 0e 2b 34 04 01 01 06 04 01 01 01 03 03 00 00";
  const std::string t709 = "06 0e 2b 34 04 01 01 01 04 01 01 01 01 02 00 00";
  const std::string c709 = "06 0e 2b 34 04 01 01 01 04 01 01 01 02 02 00 00";
  const std::string p2020 = "06 0e 2b 34 04 01 01 0d 04 01 01 01 03 04 00 00";
  const std::string c2020 = "06 0e 2b 34 04 01 01 0d 04 01 01 01 02 06 00 00";
  const std::string pq = "06 0e 2b 34 04 01 01 0d 04 01 01 01 01 0a 00 00";
  // Shared by rows 2, 3 and 5, which differ in their primaries or coding equations but expect the
  // same transfer label.
  const std::string log3 = "06 0e 2b 34 04 01 01 06 0e 06 04 01 01 01 06 04";
  const std::string zero = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
  // Indexed by colour index, with primaries, transfer characteristic and coding equations in that
  // order. Row 6 is the one the 1920x1080 set-up test asks for.
  const std::array<std::array<std::string, 3>, 9> rows = {{
      {p709, t709, c709},
      {"06 0e 2b 34 04 01 01 06 0e 06 04 01 01 03 01 03", "06 0e 2b 34 04 01 01 06 0e 06 04 01 01 01 05 08", c709},
      {"06 0e 2b 34 04 01 01 06 0e 06 04 01 01 03 01 04", log3, c709},
      {"06 0e 2b 34 04 01 01 06 0e 06 04 01 01 03 01 05", log3, c709},
      {p2020, "06 0e 2b 34 04 01 01 0e 04 01 01 01 01 09 00 00", c2020},
      {p2020, log3, c2020},
      {p2020, pq, c2020},
      {p2020, "06 0e 2b 34 04 01 01 0d 04 01 01 01 01 0b 00 00", c2020},
      {"06 0e 2b 34 04 01 01 06 0e 06 04 01 01 03 01 7f", pq, zero},
  }};
  // The loop runs one past each end. Indexes -1 and 9 must give row 0, so an unknown colour index
  // falls back to the first triple instead of throwing or reading outside the table.
  for (std::int32_t i = -1; i <= 9; ++i) {
    const auto& row = rows[(i < 0 || i > 8) ? 0 : static_cast<std::size_t>(i)];
    const ColourLabelTriple& t = helvoColourLabels(i);
    EXPECT_EQ(t.colourPrimaries, HexKey(row[0])) << "row " << i;
    EXPECT_EQ(t.transferCharacteristic, HexKey(row[1])) << "row " << i;
    EXPECT_EQ(t.codingEquations, HexKey(row[2])) << "row " << i;
  }
}

// No audio track records. The set-up tests still expect the full number of channels, which shows
// that the count comes from the channel argument and not from this list.
std::vector<corvel::AUDIO_TRACK_INFO> NoRecords() { return {}; }

// Full set-up of a format whose table row has pokeXml set. The arguments are followed into the
// metadata: id 1, start timecode 90000, no drop-frame, 8 channels, bit rate, name and colour index
// 6. The duration of 48 comes from the source's constructor.
TEST(HelvoFormatTables, SetupOf1920x1080At25KeepsTheXmlForThePoker) {
  tavrin::HelvoSource source(48);
  // Seven blanks, nine characters of name and 24 NULs make 40 characters. The comparison further
  // down covers the NULs too, so set-up must not trim the name or stop at the first NUL.
  const std::wstring name = L"       /clip0001" + std::wstring(24, L'\0');
  // Taken before set-up runs, so the creation date can be compared with a clock value of the
  // test's own.
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(setupHelvoSourceMetadata(source, 1, 90000, false, 8, helvoBitRate(1, corvel::FRAMEMODE_25), NoRecords(),
                                       name, 6));
  ASSERT_NE(source.pictureBuffer(), nullptr);
  ASSERT_NE(source.dataBuffer(), nullptr);
  ASSERT_EQ(source.soundBuffers().size(), 8u);
  // The picture is handed out through the AVC getter, while the plain picture getter stays null. A
  // reader of this source has to pick the getter that matches the essence.
  EXPECT_EQ(source.getAVCPictureBuffer(), source.pictureBuffer());
  EXPECT_EQ(source.getPictureBuffer(), nullptr);
  EXPECT_EQ(source.getSoundBuffer(7), source.soundBuffers()[7]);
  // Valid sound indexes are 0 to 7 here. One past the last gives null, not an error.
  EXPECT_EQ(source.getSoundBuffer(8), nullptr);

  const auto m = source.getMetadata();
  ASSERT_NE(m, nullptr);
  const auto& product = m->getProductIdentification();
  EXPECT_EQ(product.companyName, L"Tavrin");
  EXPECT_EQ(product.productName, L"KARMASTER");
  EXPECT_EQ(product.productVersion, (std::array<std::uint16_t, 5>{1, 0, 0, 0, 1}));
  EXPECT_EQ(product.versionString, L"2.00");
  EXPECT_EQ(product.productUID, kHelvoProductUID);
  const MXFTimestamp created = m->getCreationDate();
  EXPECT_EQ(created.quarterMilliseconds, 0);
  // Both dates come out equal, as a new file has not been modified since its creation.
  EXPECT_EQ(m->getLastModifiedDate(), created);
  // The year is compared in UTC, and tm_year counts from 1900.
  std::tm utc{};
  gmtime_r(&before, &utc);
  EXPECT_EQ(created.year, utc.tm_year + 1900);
  EXPECT_EQ(m->getEssenceFormat(), 0x206u);
  EXPECT_EQ(source.getEssenceKind(), 131);
  EXPECT_EQ(m->getSourcePackageName(), name);
  EXPECT_EQ(m->getEditRate(), (MXFRational{25, 1}));
  EXPECT_EQ(m->getBitRate(), 25u * 559104u * 8u);
  EXPECT_TRUE(m->isProgressive());
  EXPECT_EQ(m->getDisplaySize().width, 1920u);
  EXPECT_EQ(m->getDisplaySize().height, 1080u);
  EXPECT_EQ(m->getVideoLineMap(), (std::pair<std::int32_t, std::int32_t>{42, 0}));
  EXPECT_EQ(m->getAspectRatio(), (MXFRational{16, 9}));
  EXPECT_FALSE(m->isRGBPictureEssence());
  EXPECT_EQ(m->getComponentDepth(), 10u);
  EXPECT_EQ(m->getSubsampling().horizontal, 2u);
  EXPECT_EQ(m->getSubsampling().vertical, 1u);
  // The last set-up argument, 6, selects the label triple. All three labels must come from the
  // same row.
  EXPECT_EQ(m->getColourPrimaries(), helvoColourLabels(6).colourPrimaries);
  EXPECT_EQ(m->getTransferCharacteristic(), helvoColourLabels(6).transferCharacteristic);
  EXPECT_EQ(m->getCodingEquations(), helvoColourLabels(6).codingEquations);
  const auto& gop = m->getGOPDescription();
  EXPECT_TRUE(gop.constantBFrames && gop.lowDelay && gop.closedGOP && gop.identicalGOP);
  EXPECT_FALSE(gop.mpeg4StudioProfile || gop.singleSequence);
  EXPECT_EQ(gop.maxGOP, 1);
  EXPECT_EQ(gop.bPictureCount, 0);
  // The low byte 0x29 is 41, the level of id 1 in the format table. In the 3840x2160 test 0x34 is
  // 52 in the same way.
  EXPECT_EQ(m->getProfileAndLevel(), 0x7A29);
  EXPECT_EQ(m->getProfileConstraint(), 0x10);
  // Both flags depend on the format: 0xA0 for this one, 0x20 for id 20 below.
  EXPECT_EQ(m->getSequenceParameterSetFlag(), 0xA0);
  EXPECT_EQ(m->getPictureParameterSetFlag(), 0xA0);
  EXPECT_EQ(m->getChannelCount(), 8u);
  EXPECT_EQ(m->getQuantizationBits(), 24u);
  for (std::uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(m->getAudioSamplingRate(i), (MXFRational{48000, 1}));
    EXPECT_EQ(m->getFixedChannelStatusData(i)[0], 0x85);
  }
  EXPECT_TRUE(m->hasANCData());
  EXPECT_FALSE(m->isDropFrame());
  EXPECT_EQ(m->getStartTimecode(), 90000);
  EXPECT_EQ(m->getOrigin(), 0);
  // Counted in edit units, here frames, and equal to the value given to the constructor.
  EXPECT_EQ(m->getDuration(), 48);
  // The XML is poked into the file later.
  EXPECT_TRUE(source.pokeXml());
  // With poking chosen, the metadata must carry no XML of its own, or the file would hold it in
  // two places.
  EXPECT_TRUE(m->getNRTDescriptiveMetadata().empty());
  EXPECT_FALSE(m->isNRTInFile());

  // The material package and the UID generator: the same UIDs as a
  // generator seeded from the metadata's UMID.
  EXPECT_EQ(source.materialPackageUMID(), m->getMaterialPackageUID());
  // Built separately from the same UMID. Comparing several values in a row shows that the whole
  // sequence repeats, not just its first UID.
  auto expected = makeRepeatableUIDGenerator(m->getMaterialPackageUID());
  auto generator = source.getUIDGenerator();
  ASSERT_NE(generator, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(generator->next(), expected->next());

  // Edit units: position 0 after set-up, one per frame up to the duration.
  EXPECT_EQ(source.editUnitPosition(), 0);
  // With a duration of 48, the calls numbered 1 to 48 succeed and the 49th returns false. The
  // position then becomes -1, the same value as in a source that was never set up.
  for (int i = 0; i < 48; ++i) ASSERT_TRUE(source.nextEditUnit()) << i;
  EXPECT_FALSE(source.nextEditUnit());
  EXPECT_EQ(source.editUnitPosition(), -1);
}

// The opposite case to the 1920x1080 test: id 20 has pokeXml off, so the XML has to be in the
// metadata. It also carries the drop-frame rate through the id lookup, the bit rate and the
// set-up.
TEST(HelvoFormatTables, SetupOf3840x2160At5994Class480PutsTheXmlInTheHeader) {
  testsupport::TempDir dir;
  tavrin::HelvoSource source(3);
  const std::int32_t id = lookupHelvoFormatId({3840, 2160}, helvoRateCode(corvel::FRAMEMODE_59_94_DF), 1);
  ASSERT_EQ(id, 20);
  // The bit rate is computed from the drop-frame rate and must still count 60 frames. The name is
  // 40 NULs, as long as the padded name in the test above.
  ASSERT_TRUE(setupHelvoSourceMetadata(source, id, 0, true, 2, helvoBitRate(id, corvel::FRAMEMODE_59_94_DF),
                                       NoRecords(), std::wstring(40, L'\0'), 0));
  const auto m = source.getMetadata();
  EXPECT_EQ(m->getProfileAndLevel(), 0x7A34);
  EXPECT_EQ(m->getBitRate(), 60u * 1999872u * 8u);
  EXPECT_EQ(m->getSequenceParameterSetFlag(), 0x20);
  EXPECT_EQ(m->getPictureParameterSetFlag(), 0x20);
  EXPECT_EQ(m->getEditRate(), (MXFRational{60000, 1001}));
  EXPECT_EQ(m->getAspectRatio(), (MXFRational{16, 9}));
  EXPECT_TRUE(m->isDropFrame());
  EXPECT_EQ(m->getChannelCount(), 2u);
  EXPECT_FALSE(source.pokeXml());
  EXPECT_TRUE(m->isNRTInFile());
  const std::string xml = m->getNRTDescriptiveMetadata();
  ASSERT_FALSE(xml.empty());
  // The XML is validated only where xmllint is installed. Elsewhere the test ends with the check
  // that the text is not empty.
  if (testsupport::HaveTool("xmllint")) {
    const auto file = dir / "nrt.xml";
    testsupport::WriteFile(file, xml);
    EXPECT_EQ(testsupport::XmllintErrors(file), "");
  }
}

// Id 33 is the first without a picture format. Set-up reports this by returning false, although
// the lookup itself throws for such an id.
TEST(HelvoFormatTables, SetupWithoutPictureFormatLeavesOnlyTheBuffers) {
  tavrin::HelvoSource source(10);
  EXPECT_FALSE(setupHelvoSourceMetadata(source, 33, 0, false, 3, 0, NoRecords(), L"", 0));
  // The buffers exist despite the failure, so a caller must go by the return value and not by the
  // presence of buffers. Metadata and UID generator stay null and the position stays -1.
  EXPECT_NE(source.pictureBuffer(), nullptr);
  EXPECT_EQ(source.soundBuffers().size(), 3u);
  EXPECT_NE(source.dataBuffer(), nullptr);
  EXPECT_EQ(source.getMetadata(), nullptr);
  EXPECT_EQ(source.getUIDGenerator(), nullptr);
  EXPECT_EQ(source.editUnitPosition(), -1);
}

}  // namespace
