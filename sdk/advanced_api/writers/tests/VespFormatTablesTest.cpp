// Studio-profile format tables, the header's studio-profile level and the
// set-up of the writer's source and header metadata.
#include "fendrel/Timecode.h"
#include "writers/HelvoFormatTables.h"
#include "writers/VespFormatTables.h"
#include "writers/VespSource.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace vesptables {

// Builds a label from a fixed 13-byte prefix and its last three bytes, so the colour tests spell
// out just the part that differs between labels.
KLVKey PrivateLabel(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  return KLVKey(KLVKeyBytes{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x0E, 0x06, 0x04, 0x01, 0x01, a, b, c});
}

// The order is significant: a mode's index is the column in the code, bit rate, edit rate and
// frame rate tables below, so they have to be changed together.
constexpr std::uint32_t kModes[6] = {corvel::FRAMEMODE_23_976, corvel::FRAMEMODE_24, corvel::FRAMEMODE_25,
                                     corvel::FRAMEMODE_29_97,  corvel::FRAMEMODE_50, corvel::FRAMEMODE_59_94};

// Walks the full grid of five profiles and six rates, going from profile and mode to a code, and
// from the code to its description and frame size.
TEST(VespFormatTables, EveryProfileAndRateHasItsCodeBitRateDepthAndFrameBytes) {
  const std::uint32_t codes[5][6] = {{200, 201, 202, 203, 111, 112},
                                     {100, 101, 102, 103, 400, 401},
                                     {300, 301, 302, 303, 508, 509},
                                     {500, 501, 502, 503, 611, 612},
                                     {1000, 1001, 1002, 1003, 1111, 1112}};
  // Each row is twice the one above it. Profiles share rows through rateRow: 0 uses the first, 1
  // and 2 the second, 3 and 4 the third.
  const std::uint32_t rates[3][6] = {{180000000, 180000000, 187500000, 225000000, 375000000, 450000000},
                                     {360000000, 360000000, 375000000, 450000000, 750000000, 900000000},
                                     {720000000, 720000000, 750000000, 900000000, 1500000000, 1800000000}};
  const int rateRow[5] = {0, 1, 1, 2, 2};
  const MXFRational editRates[6] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {50, 1}, {60000, 1001}};
  // The frame size divides by the nominal whole rate, so 23.976 counts as 24 and 29.97 as 30. This
  // keeps a row constant: 180000000 / 8 / 24 and 225000000 / 8 / 30 are both 937500 bytes.
  const std::uint32_t fps[6] = {24, 24, 25, 30, 50, 60};
  for (std::uint32_t profile = 0; profile < 5; ++profile) {
    for (int column = 0; column < 6; ++column) {
      SCOPED_TRACE(testing::Message() << "profile " << profile << " column " << column);
      const auto code = vespEncoderFormatCode(profile, kModes[column]);
      // The lookups return optionals, so presence is asserted before each is dereferenced.
      ASSERT_TRUE(code.has_value());
      EXPECT_EQ(*code, codes[profile][column]);
      const auto format = vespFormatDescription(*code);
      ASSERT_TRUE(format.has_value());
      EXPECT_EQ(format->bitRate, rates[rateRow[profile]][column]);
      EXPECT_EQ(format->bitDepth, profile == 4 ? 12 : 10);
      // Profiles 0 and 1 are 4:2:2 without RGB; from profile 2 on the picture is RGB at full
      // horizontal resolution. Depth follows a different split, with 12 bits for profile 4 alone.
      EXPECT_EQ(format->picture.rgb, profile >= 2 ? 1 : 0);
      EXPECT_EQ(format->picture.horizontalSubsampling, profile >= 2 ? 1 : 2);
      EXPECT_EQ(format->picture.verticalSubsampling, 1);
      EXPECT_EQ(format->picture.geometry.storedWidth, 1920u);
      EXPECT_EQ(format->picture.geometry.storedHeight, 1080u);
      EXPECT_EQ(format->picture.geometry.aspectRatio, (MXFRational{16, 9}));
      EXPECT_EQ(format->picture.geometry.editRate, editRates[column]);
      EXPECT_EQ(format->picture.geometry.progressive, 1);
      EXPECT_EQ(vespFrameBytes(*code, kModes[column]), rates[rateRow[profile]][column] / 8 / fps[column]);
    }
  }
  // Drop frame uses the 29.97 and 59.94 columns.
  EXPECT_EQ(vespEncoderFormatCode(1, corvel::FRAMEMODE_29_97_DF), 103u);
  // Profile 4 in the last column, the same code as for non-drop 59.94; the code does not tell the
  // two apart.
  EXPECT_EQ(vespEncoderFormatCode(4, corvel::FRAMEMODE_59_94_DF), 1112u);
  EXPECT_EQ(vespFrameBytes(200, corvel::FRAMEMODE_23_976), 937500u);
  EXPECT_EQ(vespFrameBytes(201, corvel::FRAMEMODE_24), 937500u);
  EXPECT_EQ(vespFrameBytes(501, corvel::FRAMEMODE_24), 3750000u);
}

// Whole 30 and 60 have no column although 29.97 and 59.94 do, so a mode must match exactly and is
// not rounded to a neighbour.
TEST(VespFormatTables, ModesOutsideTheColumnsAndProfilesAbove4HaveNoCode) {
  const std::uint32_t modes[] = {corvel::FRAMEMODE_30,    corvel::FRAMEMODE_60,    0x40000030u /* 48 */,
                                 corvel::FRAMEMODE_47_952, 0x32u /* 50 without the exact bit */,
                                 corvel::FRAMEMODE_30_DF, corvel::FRAMEMODE_60_DF, corvel::FRAMEMODE_NONE};
  for (std::uint32_t profile = 0; profile < 5; ++profile) {
    for (std::uint32_t mode : modes) {
      SCOPED_TRACE(testing::Message() << "profile " << profile << " mode " << std::hex << mode);
      EXPECT_FALSE(vespEncoderFormatCode(profile, mode).has_value());
    }
  }
  // The largest 32-bit value is included so that an unchecked table index would show up.
  for (std::uint32_t profile : {5u, 6u, 0xFFFFFFFFu}) EXPECT_FALSE(vespEncoderFormatCode(profile, corvel::FRAMEMODE_25));
  EXPECT_FALSE(vespFormatDescription(0).has_value());
  EXPECT_FALSE(vespFormatDescription(104).has_value());
  // Unlike the two lookups, which return an empty optional, the frame size signals an unknown code
  // with 0.
  EXPECT_EQ(vespFrameBytes(0, corvel::FRAMEMODE_25), 0u);
}

TEST(VespFormatTables, StudioProfileLevelFollowsTheLimits) {
  // Dereferences the description unchecked, so it may be given just codes that have one.
  const auto at = [](std::uint32_t code) { return computeStudioProfileLevel(*vespFormatDescription(code)); };
  EXPECT_EQ(at(102), 0xE2);   // profile 1 at 25
  EXPECT_EQ(at(100), 0xE2);   // 4:2:2 at 23.98
  EXPECT_EQ(at(400), 0xE4);   // 4:2:2 at 50
  EXPECT_EQ(at(1112), 0xE4);  // 4:4:4 12-bit at 59.94
  // S is the samples in a frame, 1920 * 1080 * 3 = 6220800, and M the samples per second, S * 25 =
  // 155520000.
  EXPECT_EQ(at(302), 0xE3);   // 4:4:4 10-bit at 25: S 6 220 800, M 155 520 000

  // The unmodified base yields 0xE2, as checked above for code 102, so a zero below comes from the
  // one thing a case changes.
  VespFormat base = *vespFormatDescription(102);
  struct Case {
    const char* what;
    void (*change)(VespFormat&);
  };
  // A level of 0 means that none applies. The cases cover unsupported rates, zero fields, vertical
  // subsampling and values beyond the limits. The lambdas capture nothing, which lets them convert
  // to plain function pointers.
  const Case zeroCases[] = {
      {"48 fps", [](VespFormat& f) { f.picture.geometry.editRate = {48, 1}; }},
      {"47.95 fps", [](VespFormat& f) { f.picture.geometry.editRate = {48000, 1001}; }},
      {"zero denominator", [](VespFormat& f) { f.picture.geometry.editRate = {25, 0}; }},
      {"zero width", [](VespFormat& f) { f.picture.geometry.storedWidth = 0; }},
      {"zero height", [](VespFormat& f) { f.picture.geometry.storedHeight = 0; }},
      {"zero depth", [](VespFormat& f) { f.bitDepth = 0; }},
      {"zero bit rate", [](VespFormat& f) { f.bitRate = 0; }},
      {"4:2:0", [](VespFormat& f) { f.picture.verticalSubsampling = 2; }},
      {"over every limit", [](VespFormat& f) { f.picture.geometry.storedWidth = 8192; f.picture.geometry.storedHeight = 8192; }},
      {"depth above 12", [](VespFormat& f) { f.bitDepth = 14; }},
  };
  for (const auto& c : zeroCases) {
    // Each case starts from a fresh copy, so changes do not add up.
    VespFormat f = base;
    c.change(f);
    EXPECT_EQ(computeStudioProfileLevel(f), 0) << c.what;
  }
  // Interlace doubles M: 4:2:2 at 25 interlaced is beyond 0xE2's M.
  VespFormat interlaced = base;
  // The doubled M moves the result from 0xE2 past 0xE3 to 0xE4, with the bit rate and picture size
  // unchanged.
  interlaced.picture.geometry.progressive = 0;
  EXPECT_EQ(computeStudioProfileLevel(interlaced), 0xE4);
  // 30/1 counts as 30.
  VespFormat thirty = base;
  // The level calculation accepts a rate of exactly 30 even though vespEncoderFormatCode has no
  // code for it.
  thirty.picture.geometry.editRate = {30, 1};
  EXPECT_EQ(computeStudioProfileLevel(thirty), 0xE2);
}

// An index outside the table, such as 9 or -1, gets the labels of index 0. Index 8 is valid but
// leaves the coding equations empty. The label of index 0 differs from the private ones from its
// ninth byte on.
TEST(VespFormatTables, ColourLabelsByIndex) {
  EXPECT_EQ(vespColourLabels(3).colourPrimaries, PrivateLabel(0x03, 0x01, 0x05));
  EXPECT_EQ(vespColourLabels(3).transferCharacteristic, PrivateLabel(0x01, 0x06, 0x04));
  EXPECT_EQ(vespColourLabels(8).colourPrimaries, PrivateLabel(0x03, 0x01, 0x7F));
  EXPECT_EQ(vespColourLabels(8).codingEquations, KLVKey{});
  EXPECT_EQ(vespColourLabels(9), vespColourLabels(0));
  EXPECT_EQ(vespColourLabels(-1), vespColourLabels(0));
  EXPECT_EQ(vespColourLabels(0).colourPrimaries,
            KLVKey(KLVKeyBytes{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x06, 0x04, 0x01, 0x01, 0x01, 0x03, 0x03, 0x00, 0x00}));
}

// Follows a source from construction through set-up to its last edit unit. Code 1112 supplies the
// picture values; start timecode, drop frame, two channels, name and colour index 3 come from the
// other arguments.
TEST(VespFormatTables, SetUpFillsTheSourceAndHeaderMetadata) {
  VespSource source(12);
  // Position -1 means that no edit unit is current. Set-up moves it to 0, and running past the end
  // brings it back to -1.
  EXPECT_EQ(source.editUnitPosition(), -1);
  // 13 characters and 27 nulls make 40. The nulls belong to the string's length, so the later
  // comparison also checks that the padding is kept.
  const std::wstring name = std::wstring(L"ABCDEFG/C0001") + std::wstring(27, L'\0');
  setupVespSourceMetadata(source, 1112, 4321, true, 2, name, 3);
  ASSERT_NE(source.pictureBuffer(), nullptr);
  ASSERT_NE(source.dataBuffer(), nullptr);
  // Fatal, because the second sound buffer is indexed below. Asking getSoundBuffer for an index
  // past the last channel yields null instead.
  ASSERT_EQ(source.soundBuffers().size(), 2u);
  EXPECT_EQ(source.getPictureBuffer(), source.pictureBuffer());
  EXPECT_EQ(source.getAVCPictureBuffer(), nullptr);
  EXPECT_EQ(source.getSoundBuffer(1), source.soundBuffers()[1]);
  EXPECT_EQ(source.getSoundBuffer(2), nullptr);
  EXPECT_FALSE(source.pokeXml());
  EXPECT_EQ(source.editUnitPosition(), 0);

  const auto m = source.getMetadata();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->getEssenceFormat(), 515u);
  EXPECT_EQ(source.getEssenceKind(), 131);
  const GRVNGOPDescription& gop = m->getGOPDescription();
  EXPECT_TRUE(gop.mpeg4StudioProfile && gop.singleSequence && gop.constantBFrames && gop.lowDelay && gop.closedGOP &&
              gop.identicalGOP);
  // One picture per group and no B pictures, consistent with the closed, identical, low-delay
  // flags above.
  EXPECT_EQ(gop.maxGOP, 1);
  EXPECT_EQ(gop.bPictureCount, 0);
  EXPECT_EQ(m->getChannelCount(), 2u);
  EXPECT_EQ(m->getQuantizationBits(), 24u);
  // A fresh metadata object with the same channel count serves as the reference, so the channel
  // status is compared with the kit's own default and not with copied bytes.
  GRVNDefaultMetadata kit;
  kit.setChannelCount(2);
  for (std::uint32_t c = 0; c < 2; ++c) {
    EXPECT_EQ(m->getAudioSamplingRate(c), (MXFRational{48000, 1}));
    EXPECT_EQ(m->getFixedChannelStatusData(c), kit.getFixedChannelStatusData(c));
  }
  EXPECT_TRUE(m->hasANCData());
  EXPECT_TRUE(m->isDropFrame());
  EXPECT_EQ(m->getStartTimecode(), 4321);
  EXPECT_EQ(m->getOrigin(), 0);
  // The duration is the frame count the source was constructed with.
  EXPECT_EQ(m->getDuration(), 12);
  EXPECT_EQ(m->getEditRate(), (MXFRational{60000, 1001}));
  EXPECT_EQ(m->getBitRate(), 1800000000u);
  EXPECT_TRUE(m->isProgressive());
  EXPECT_EQ(m->getDisplaySize().width, 1920u);
  EXPECT_EQ(m->getDisplaySize().height, 1080u);
  EXPECT_EQ(m->getAspectRatio(), (MXFRational{16, 9}));
  EXPECT_TRUE(m->isRGBPictureEssence());
  EXPECT_EQ(m->getComponentDepth(), 12u);
  EXPECT_EQ(m->getSubsampling().horizontal, 1u);
  EXPECT_EQ(m->getSubsampling().vertical, 1u);
  // The same level that StudioProfileLevelFollowsTheLimits expects for code 1112, here stored in
  // the metadata by the set-up.
  EXPECT_EQ(m->getProfileAndLevel(), 0xE4);
  const auto& product = m->getProductIdentification();
  EXPECT_EQ(product.companyName, L"Tavrin");
  EXPECT_EQ(product.productName, L"KARMASTER");
  EXPECT_EQ(product.productVersion, (std::array<std::uint16_t, 5>{1, 0, 0, 0, 1}));
  EXPECT_EQ(product.versionString, L"1.0");
  EXPECT_EQ(product.productUID, kHelvoProductUID);
  EXPECT_EQ(m->getSourcePackageName(), name);
  EXPECT_EQ(source.materialPackageUMID(), m->getMaterialPackageUID());
  EXPECT_EQ(m->getColourPrimaries(), PrivateLabel(0x03, 0x01, 0x05));
  EXPECT_EQ(m->getTransferCharacteristic(), PrivateLabel(0x01, 0x06, 0x04));
  // The edit units: one per frame, then the end.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(source.nextEditUnit());
  EXPECT_FALSE(source.nextEditUnit());
  EXPECT_EQ(source.editUnitPosition(), -1);
}

// The kind is worked out from the metadata's current format on each call, so changing the format
// after set-up is enough to change it.
TEST(VespFormatTables, EssenceKindFollowsTheEssenceFormatsFamily) {
  VespSource source(1);
  setupVespSourceMetadata(source, 102, 0, false, 0, std::wstring(40, L'\0'), 0);
  // 515 is 0x203 and gives 131, as 0x206 does, while 0x20B gives 132. Both 0x1xx formats give 135,
  // and 0 ends up at 131.
  const struct {
    std::uint32_t format;
    std::uint8_t kind;
  } cases[] = {{515, 131}, {0x105, 135}, {0x10A, 135}, {0x20B, 132}, {0x206, 131}, {0, 131}};
  for (const auto& c : cases) {
    source.getMetadata()->setEssenceFormat(c.format);
    EXPECT_EQ(source.getEssenceKind(), c.kind) << std::hex << c.format;
  }
}

// Set-up does not fail on an unknown code: bit rate, depth and level stay at their defaults, while
// the essence format and colour labels are still filled in.
TEST(VespFormatTables, ACodeWithoutDescriptionKeepsTheKitsPictureValues) {
  VespSource source(1);
  setupVespSourceMetadata(source, 0, 0, false, 0, std::wstring(40, L'\0'), 0);
  const auto m = source.getMetadata();
  ASSERT_NE(m, nullptr);
  // Comparing with a default object instead of literals keeps the test valid if the kit's defaults
  // change.
  const GRVNDefaultMetadata kit;
  EXPECT_EQ(m->getEssenceFormat(), 515u);
  EXPECT_EQ(m->getBitRate(), kit.getBitRate());
  EXPECT_EQ(m->getComponentDepth(), kit.getComponentDepth());
  EXPECT_EQ(m->getProfileAndLevel(), kit.getProfileAndLevel());
  // Zero channels are accepted and create no sound buffers.
  EXPECT_EQ(m->getChannelCount(), 0u);
  EXPECT_TRUE(source.soundBuffers().empty());
  EXPECT_EQ(m->getColourPrimaries(), vespColourLabels(0).colourPrimaries);
}

}  // namespace vesptables
