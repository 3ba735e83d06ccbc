// Sound elements of the MXF writers: samples per frame, silence, and 16-bit
// audio widened to the 24-bit elements.
#include "writers/MxfSound.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Audio buffer over byte vectors, one per plane. An index past the last plane gives null and size
// 0, so a reader can ask for more channels than there are.
class SoundPlanes : public IBuf {
 public:
  explicit SoundPlanes(std::vector<std::vector<std::uint8_t>> planes) : planes_(std::move(planes)) {}
  std::uint8_t* GetPlane(const std::uint32_t& index) override {
    return index < planes_.size() ? planes_[index].data() : nullptr;
  }
  std::uint32_t GetPlaneSize(const std::uint32_t& index) override {
    return index < planes_.size() ? static_cast<std::uint32_t>(planes_[index].size()) : 0;
  }
  std::uint32_t GetPlaneCount() override { return static_cast<std::uint32_t>(planes_.size()); }

 private:
  std::vector<std::vector<std::uint8_t>> planes_;
};

// Each element is a buffer of its own. Filling a vector with one shared pointer would make all
// channels write to the same bytes.
std::vector<std::shared_ptr<GRVNDefaultBuffer>> EightElements() {
  std::vector<std::shared_ptr<GRVNDefaultBuffer>> v;
  for (int i = 0; i < 8; ++i) v.push_back(std::make_shared<GRVNDefaultBuffer>());
  return v;
}

// At fractional rates a frame gets the difference between two rounded-down running totals. At
// 29.97 a frame lasts 1601.6 samples, so the totals are 0, 1601, 3203, 4804, 6406 and 8008, which
// gives 1601, 1602, 1601, 1602, 1602. Mode 0 and negative frames give 0.
TEST(MxfSound, SamplesPerFrame) {
  struct Case {
    std::uint32_t mode;
    std::int64_t frame;
    std::uint32_t samples;
  };
  const Case cases[] = {
      {0x40000019, 0, 1920}, {0x40000019, 123456, 1920}, {0x1E, 0, 1601}, {0x1E, 1, 1602}, {0x1E, 2, 1601},
      {0x1E, 3, 1602},       {0x1E, 4, 1602},           {0x8000001E, 1, 1602}, {0x18, 7, 2002}, {0x40000018, 9, 2000},
      {0x3C, 0, 800},        {0x3C, 1, 801},            {0x40000032, 5, 960},  {0, 3, 0},       {0x40000019, -1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(mxfSamplesOfFrame(c.frame, c.mode), c.samples) << c.mode << " " << c.frame;
  // Five 29.97 frames hold exactly 8008 samples, far into a long job too.
  for (const std::int64_t start : {std::int64_t{0}, std::int64_t{5000000000000}}) {
    // Both start values are multiples of five, so each sum covers one whole cycle. At the far
    // start, frame * 48000 * 1001 multiplied straight out would be about 2.4e20 and overflow 64
    // bits.
    std::uint64_t sum = 0;
    for (std::int64_t f = start; f < start + 5; ++f) sum += mxfSamplesOfFrame(f, 0x1E);
    EXPECT_EQ(sum, 8008u) << start;
  }
}

// Samples are little-endian, so the added zero goes in front: 0x1234 is stored as 34 12 and
// becomes 00 34 12, the value times 256. The sign stays right because the top byte is unchanged.
TEST(MxfSound, SixteenBitSamplesGetAZeroLowByte) {
  const AudioFrameFormat f16{1, 48000, 2, 16};
  GRVNDefaultBuffer out;
  const std::vector<std::uint8_t> plane = {0x34, 0x12, 0xFF, 0x80};  // 0x1234, -0x7F01
  copySoundPlane24(out, plane.data(), static_cast<std::uint32_t>(plane.size()), f16);
  EXPECT_EQ(out.bytes(), (std::vector<std::uint8_t>{0x00, 0x34, 0x12, 0x00, 0xFF, 0x80}));

  const AudioFrameFormat f24{1, 48000, 3, 24};
  const std::vector<std::uint8_t> plane24 = {1, 2, 3, 4, 5, 6};
  // Writes into the same buffer again: the result must replace the six earlier bytes, not follow
  // them. 24-bit input passes through unchanged.
  copySoundPlane24(out, plane24.data(), 6, f24);
  EXPECT_EQ(out.bytes(), plane24);
}

// 1920 samples of 16 bits are 3840 bytes and grow to 5760. The silent channels must match this
// length, so all eight elements of a frame cover the same time.
TEST(MxfSound, TwoChannelsFillEightWithSilenceAsLongAsChannelOne) {
  auto sound = EightElements();
  SoundPlanes audio({std::vector<std::uint8_t>(1920 * 2, 0x11), std::vector<std::uint8_t>(1920 * 2, 0x22)});
  fillSoundElements(sound, 8, audio, AudioFrameFormat{1, 48000, 2, 16}, 0, 0x40000019);
  EXPECT_EQ(sound[0]->getLength(), 1920u * 3);
  EXPECT_EQ(sound[1]->getLength(), 1920u * 3);
  // Index 1 is the first byte after the added zero, and 0x22 shows that the second plane went to
  // the second element.
  EXPECT_EQ(sound[1]->bytes()[1], 0x22);
  for (int i = 2; i < 8; ++i) {
    ASSERT_EQ(sound[i]->getLength(), 1920u * 3) << "channel " << i;
    for (std::uint8_t b : sound[i]->bytes()) ASSERT_EQ(b, 0);
  }
}

// Without a plane to measure, the length comes from frame number and mode: frame 1 at 29.97 has
// 1602 samples, so 4806 zero bytes.
TEST(MxfSound, NoPlanesGiveSilenceOfTheFramesSamples) {
  auto sound = EightElements();
  // Old content from an earlier frame must be replaced, not kept in front of the silence.
  sound[3]->assign(reinterpret_cast<const std::uint8_t*>("old"), reinterpret_cast<const std::uint8_t*>("old") + 3);
  SoundPlanes none({});
  fillSoundElements(sound, 8, none, AudioFrameFormat{}, 1, 0x1E);
  for (const auto& s : sound) {
    ASSERT_EQ(s->getLength(), 3u * 1602);
    for (std::uint8_t b : s->bytes()) ASSERT_EQ(b, 0);
  }
}

// Planes 9 to 16 are ignored. The six bytes are two 24-bit samples, and the elements keep that
// length although the mode would give 1920 samples for a frame.
TEST(MxfSound, SixteenPlanesWriteOnlyTheChannelCount) {
  auto sound = EightElements();
  std::vector<std::vector<std::uint8_t>> planes;
  for (int i = 0; i < 16; ++i) planes.emplace_back(6, static_cast<std::uint8_t>(i + 1));
  SoundPlanes audio(planes);
  fillSoundElements(sound, 8, audio, AudioFrameFormat{1, 48000, 3, 24}, 0, 0x40000019);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(sound[i]->bytes(), std::vector<std::uint8_t>(6, static_cast<std::uint8_t>(i + 1)));
}

}  // namespace
