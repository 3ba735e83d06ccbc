#include "base/SampleScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Every code of each depth: the top code reaches 65535, each code lies within
// one step of code / top x 65535 and comes back unchanged, and the samples
// rise with the codes.
TEST(SampleScale, EveryCodeOfEachDepthWidensToTheFullScaleAndBack) {
  for (const std::uint32_t bits : {1u, 4u, 8u, 10u, 12u, 14u, 16u}) {
    SCOPED_TRACE(bits);
    const std::uint32_t top = (bits == 16) ? 65535u : (1u << bits) - 1u;
    EXPECT_EQ(samples::WidenSample(0, bits), 0u);
    EXPECT_EQ(samples::WidenSample(top, bits), 65535u);
    std::uint32_t previous = 0;
    for (std::uint32_t code = 0; code <= top; ++code) {
      const std::uint32_t wide = samples::WidenSample(code, bits);
      ASSERT_LE(std::fabs(wide - code * 65535.0 / top), 1.0) << code;
      ASSERT_EQ(samples::NarrowSample(wide, bits), code) << code;
      ASSERT_EQ(samples::RescaleSample(wide, bits), wide) << code;
      if (code > 0) {
        ASSERT_GT(wide, previous) << code;
      }
      previous = wide;
    }
  }
}

// The 10-bit codes of the grey and white tests, as other tools widen them
// (ffmpeg and OpenImageIO repeat the top bits), and the nearest code of any
// 16-bit sample, the ends included.
TEST(SampleScale, TenBitCodesAndNarrowingOfAnySample) {
  struct Case {
    std::uint32_t code, wide;
  };
  for (const Case c : {Case{0, 0}, Case{64, 4100}, Case{124, 7943}, Case{895, 57335}, Case{940, 60218},
                       Case{1023, 65535}}) {
    EXPECT_EQ(samples::WidenSample(c.code, 10), c.wide) << c.code;
  }
  for (std::uint32_t s = 0; s <= 65535; ++s)
    ASSERT_EQ(samples::NarrowSample(s, 10), static_cast<std::uint32_t>(std::lround(s * 1023.0 / 65535.0))) << s;
  EXPECT_EQ(samples::NarrowSample(65535, 12), 4095u);
  EXPECT_EQ(samples::NarrowSample(70000, 10), 1023u);  // above the scale: the top
  EXPECT_EQ(samples::WidenSample(2000, 10), 65535u);   // above the depth: its top
}

// Video black and white (16 and 235 scaled by the depth) on the 16-bit scale
// of each depth: 4096 and 60160 at 16 bits, and what 64 and 940 widen to at
// 10 bits, so that those codes read as black and white exactly.
TEST(SampleScale, VideoLevelsOfEachDepth) {
  struct Case {
    std::uint32_t bits, black, white;
  };
  for (const Case c : {Case{8, 16 * 257, 235 * 257}, Case{10, 4100, 60218}, Case{12, 4097, 60174},
                       Case{16, 4096, 60160}}) {
    const samples::VideoLevels v = samples::WideVideoLevels(c.bits);
    EXPECT_EQ(v.black, c.black) << c.bits;
    EXPECT_EQ(v.white, c.white) << c.bits;
    if (c.bits < 16) {
      EXPECT_EQ(samples::NarrowSample(v.black, c.bits), 16u << (c.bits - 8));
      EXPECT_EQ(samples::NarrowSample(v.white, c.bits), 235u << (c.bits - 8));
    }
  }
  // A depth without video levels of its own is taken as 16 bits.
  EXPECT_EQ(samples::WideVideoLevels(0).white, 60160u);
}

}  // namespace
