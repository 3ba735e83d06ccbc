// The H.264 writer's tables: video types, PAL flags, frame rates, the colour
// record, and the settings record the encoder wrapper hands the encoder.
#include "LogCapture.h"
#include "writers/H264FormatTables.h"
#include "writers/McH264Enc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Copies the four bytes because the record is a plain byte array, and reading it through a cast
// pointer would break aliasing rules. The value comes out in host byte order. The offset is not
// checked, so it must leave four bytes before the end of the record.
std::uint32_t SettingAt(const std::array<unsigned char, H264_SETTINGS_SIZE>& r, std::size_t offset) {
  std::uint32_t v = 0;
  std::memcpy(&v, r.data() + offset, 4);
  return v;
}

TEST(H264FormatTables, VideoTypeBySizeAndClass) {
  struct Case {
    std::uint32_t width, height, codecClass;
    std::int32_t type;
  };
  // The class matters only for the two largest sizes here, where class 1 gives the next higher
  // type; class 2 at 3840x2160 gives the same type as class 0. Type 0 means that the size has
  // none, and swapping width and height of a known size is not accepted.
  const Case cases[] = {
      {1920, 1080, 0, 88}, {1920, 1080, 1, 88}, {2048, 1080, 0, 93}, {3840, 2160, 0, 98}, {3840, 2160, 1, 99},
      {3840, 2160, 2, 98}, {4096, 2160, 0, 94}, {4096, 2160, 1, 95}, {1280, 720, 0, 0},   {2160, 3840, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h264VideoType(c.width, c.height, c.codecClass), c.type) << c.width << "x" << c.height << " " << c.codecClass;
  }
}

TEST(H264FormatTables, PalFlagAndFrameRateOfEachMode) {
  struct Case {
    std::uint32_t mode;
    std::uint32_t pal;
    double rate;
  };
  // The low byte is the nominal rate and 0x40000000 marks the exact one: 0x18 is 24000/1001, while
  // 0x40000018 is 24.
  const Case cases[] = {
      {0x18, 0, 24000.0 / 1001}, {0x40000018, 0, 24.0}, {0x40000019, 1, 25.0},
      {0x1E, 0, 30000.0 / 1001}, {0x40000032, 1, 50.0}, {0x3C, 0, 60000.0 / 1001},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookupH264PalFlag(c.mode), c.pal) << std::hex << c.mode;
    EXPECT_DOUBLE_EQ(h264FrameRate(c.mode), c.rate) << std::hex << c.mode;
  }
  EXPECT_DOUBLE_EQ(h264FrameRate(0x8000001E), 30000.0 / 1001) << "the drop-frame bit does not change the rate";
  // Other modes, the drop-frame bit included, have no PAL flag.
  for (const std::uint32_t mode : {0u, 0x8000001Eu, 0x40000030u, 0x1Du, 0x4000001Eu, 0x4000003Cu}) {
    try {
      // Returning normally is the failure here: the lookup must throw and not fall back to 0,
      // which would pass for a valid flag.
      lookupH264PalFlag(mode);
      ADD_FAILURE() << std::hex << mode;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "invalid map<K, T> key");
    }
  }
}

TEST(H264FormatTables, ColourRecordOfEachIndexAndWriterFlag) {
  const H264Colour rows[9] = {{0, 1, 1, 1},  {1, 2, 2, 2},  {1, 2, 2, 2},  {1, 2, 2, 2}, {2, 9, 14, 9},
                              {1, 9, 2, 9}, {2, 9, 16, 9}, {2, 9, 18, 9}, {2, 2, 16, 2}};
  for (std::int32_t index = 0; index <= 8; ++index) {
    for (const std::uint32_t flag : {0u, 1u}) {
      H264Colour want = rows[index];
      // The 0 in the first row is only a placeholder. For index 0 the value follows the writer
      // flag, 2 when it is set and 1 when not; in the other rows the flag changes nothing.
      if (index == 0) want.first = flag != 0 ? 2 : 1;
      EXPECT_EQ(lookupH264Colour(index, flag), want) << index << " flag " << flag;
    }
  }
  // An index outside 0 to 8 gives the same record as index 0 with the same flag.
  EXPECT_EQ(lookupH264Colour(9, 1), (H264Colour{2, 1, 1, 1}));
  EXPECT_EQ(lookupH264Colour(-1, 0), (H264Colour{1, 1, 1, 1}));
}

// The wrapper's set-up: video type, PAL flag and rate in the record, and the
// patched bytes.
TEST(H264FormatTables, EncoderSettingsOfTheEdgeCases) {
  struct Case {
    std::uint32_t width, height, codecClass, mode;
    std::int32_t colourIndex;
    std::uint32_t type, pal;
    double rate;
    std::uint32_t frameBytes;
    H264Colour colour;
  };
  const Case cases[] = {
      {3840, 2160, 1, 0x40000019, 6, 99, 1, 25.0, 1999872, {2, 9, 16, 9}},
      {1920, 1080, 0, 0x1E, 0, 88, 0, 30000.0 / 1001, 462848, {2, 1, 1, 1}},
      {2048, 1080, 0, 0x40000018, 4, 93, 0, 24.0, 462848, {2, 9, 14, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // The record has to hold the capacity less 9728 bytes, so the test adds them first: 462848 +
    // 9728 is 472576, and offset 36 must read 462848 again.
    const std::uint32_t capacity = c.frameBytes + 9728;
    auto picture = std::make_shared<GRVNDefaultBuffer>();
    picture->setLength(capacity);
    CMcH264Enc encoder;
    // The writer flag is 1 in each case, which is why colour index 0 expects 2 as its first value.
    ASSERT_TRUE(encoder.Init(c.width, c.height, c.codecClass, c.mode, capacity, c.colourIndex, 1, picture));
    const auto& r = encoder.Settings();
    EXPECT_EQ(SettingAt(r, 4), c.type);
    EXPECT_EQ(SettingAt(r, 8), c.pal);
    double rate = 0;
    std::memcpy(&rate, r.data() + 24, 8);
    EXPECT_DOUBLE_EQ(rate, c.rate);
    EXPECT_EQ(SettingAt(r, 36), c.frameBytes);
    EXPECT_EQ(SettingAt(r, 12), 1u);
    EXPECT_EQ(SettingAt(r, 1956), c.colour.colourPrimaries);
    EXPECT_EQ(SettingAt(r, 1992), c.colour.transferCharacteristics);
    EXPECT_EQ(SettingAt(r, 1996), c.colour.matrixCoefficients);
    EXPECT_EQ(SettingAt(r, 2008), c.colour.first);
    // The colour block is 152 bytes long and stored twice in a row, since 1956 + 152 is 2108. A
    // patch to one copy has to reach the other.
    EXPECT_EQ(std::memcmp(r.data() + 1956, r.data() + 2108, 152), 0) << "1956-2107 equal 2108-2259";
    EXPECT_EQ(SettingAt(r, 3220), 0u);
    EXPECT_EQ(SettingAt(r, 3248), 0u);
    EXPECT_EQ(SettingAt(r, 3260), 0u);
    EXPECT_TRUE(encoder.Ready());
    EXPECT_EQ(picture->getLength(), capacity);
  }
}

// Only the listed bytes change: the rest of the record stays as the
// defaults filled it.
TEST(H264FormatTables, PatchTouchesOnlyTheListedBytes) {
  std::vector<unsigned char> before(H264_SETTINGS_SIZE);
  ASSERT_EQ(h264OutVideoDefaultSettings(88, 1920, 1080, 25.0, 1, nullptr, before.data(), 0), 0);
  auto after = before;
  patchH264Settings(after.data(), H264Colour{2, 9, 18, 9});
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Only bytes whose value differs are seen. A listed byte that already had the patched value
    // does not show up, so the test limits where the patch writes but does not prove that each
    // listed byte was written.
    if (after[i] != before[i]) changed.push_back(i);
  }
  for (const std::size_t i : changed) {
    const bool listed = (i >= 12 && i < 16) || (i >= 1956 && i < 2260) || (i >= 3220 && i < 3224) ||
                        (i >= 3248 && i < 3252) || (i >= 3260 && i < 3264);
    EXPECT_TRUE(listed) << "byte " << i;
  }
  // Without this a patch that does nothing would pass, because the loop above would have no
  // entries to check.
  EXPECT_FALSE(changed.empty());
}

TEST(H264FormatTables, SizeWithoutVideoTypeLogsAndLeavesNoEncoder) {
  testsupport::LogCapture log(3);
  auto picture = std::make_shared<GRVNDefaultBuffer>();
  picture->setLength(10000);
  CMcH264Enc encoder;
  // 1280x720 has no video type, so Init returns false and logs the cause. An unsupported size is
  // reported this way, while an unknown mode throws, as the last check shows.
  EXPECT_FALSE(encoder.Init(1280, 720, 0, 0x40000019, 10000, 0, 1, picture));
  EXPECT_FALSE(encoder.Ready());
  EXPECT_TRUE(log.Has("<CMcH264Evc::Init> <h264 Video type error>"));
  EXPECT_TRUE(log.Has("<CMcH264Evc::Init> <h264 Check error>"));
  EXPECT_TRUE(log.Has("<CMcH264Evc> settings: unknown video type"));
  EXPECT_THROW(encoder.Init(1920, 1080, 0, 0x8000001E, 10000, 0, 1, picture), std::out_of_range)
      << "the wrapper receives the mode without its drop-frame bit";
}

}  // namespace
