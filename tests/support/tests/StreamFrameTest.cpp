// The virtual card's raw streams read back frame by frame: ffmpeg's decode
// of any one frame is that frame's samples, whether the stream is whole
// frames (each frame decoded alone) or ends in a stray part of one (the
// stream decoded from its start).
#include "TestSupport.h"
#include "Tools.h"
#include "VirtualSdiCard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Samples that differ from frame to frame, plane to plane and place to place.
std::vector<std::uint16_t> Ramp(std::size_t count, int frame, int plane) {
  std::vector<std::uint16_t> v(count);
  for (std::size_t i = 0; i < count; ++i) {
    v[i] = static_cast<std::uint16_t>((i * 37 + static_cast<std::size_t>(frame) * 211 + static_cast<std::size_t>(plane) * 101) %
                                      1024);
  }
  return v;
}

struct Kind {
  const char* name;
  const char* extension;
  int width;
  bool yuv;
};

TEST(StreamFrames, EachFrameDecodesAsItsOwnSamples) {
  QM_REQUIRE_TOOL("ffmpeg");
  constexpr int kHeight = 4;
  constexpr int kFrames = 3;
  // v210 at a width that is not whole 48-pixel groups; r210 at ffmpeg's
  // 64-pixel rows.
  const Kind kinds[] = {{"v210", ".v210", 100, true}, {"r210", ".r210", 128, false}};
  for (const Kind& k : kinds) {
    for (const bool strayTail : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (strayTail ? ", a stray part frame at the end" : ""));
      const std::size_t n0 = static_cast<std::size_t>(k.width) * kHeight;
      const std::size_t n1 = k.yuv ? static_cast<std::size_t>((k.width + 1) / 2) * kHeight : n0;
      std::vector<testsupport::Planes10> frames;
      std::string stream;
      for (int f = 0; f < kFrames; ++f) {
        frames.push_back({Ramp(n0, f, 0), Ramp(n1, f, 1), Ramp(n1, f, 2)});
        stream += k.yuv ? testsupport::PackV210(k.width, kHeight, frames.back())
                        : testsupport::PackR210(k.width, kHeight, frames.back());
      }
      if (strayTail) stream += std::string(100, '\x55');
      testsupport::TempDir dir;
      const auto file = dir / (std::string("card") + k.extension);
      std::ofstream(file, std::ios::binary) << stream;
      for (int f = kFrames - 1; f >= 0; --f) {
        testsupport::Planes10 got;
        ASSERT_TRUE(testsupport::DecodeStreamFrame(file, k.width, kHeight, f, &got)) << "frame " << f;
        EXPECT_EQ(got.p0, frames[static_cast<std::size_t>(f)].p0) << "frame " << f;
        EXPECT_EQ(got.p1, frames[static_cast<std::size_t>(f)].p1) << "frame " << f;
        EXPECT_EQ(got.p2, frames[static_cast<std::size_t>(f)].p2) << "frame " << f;
      }
      testsupport::Planes10 none;
      EXPECT_FALSE(testsupport::DecodeStreamFrame(file, k.width, kHeight, kFrames + 1, &none));
      // All of them in one run, in order.
      int next = 0;
      EXPECT_EQ(testsupport::DecodeStreamFrames(file, k.width, kHeight,
                                                [&](int f, const testsupport::Planes10& planes) {
                                                  EXPECT_EQ(f, next++);
                                                  ASSERT_LT(f, kFrames);
                                                  EXPECT_EQ(planes.p0, frames[static_cast<std::size_t>(f)].p0) << f;
                                                  EXPECT_EQ(planes.p1, frames[static_cast<std::size_t>(f)].p1) << f;
                                                  EXPECT_EQ(planes.p2, frames[static_cast<std::size_t>(f)].p2) << f;
                                                }),
                kFrames);
    }
  }
}

TEST(StreamFrames, AStreamFfmpegCannotReadDecodesNoFrames) {
  QM_REQUIRE_TOOL("ffmpeg");
  testsupport::TempDir dir;
  int visited = 0;
  EXPECT_EQ(testsupport::DecodeStreamFrames(dir / "missing.v210", 96, 4,
                                            [&](int, const testsupport::Planes10&) { ++visited; }),
            -1);
  // Nor does a picture size of no samples (which would read nothing forever).
  std::ofstream(dir / "card.v210", std::ios::binary) << std::string(256, '\x55');
  for (const auto& [width, height] : {std::pair{0, 4}, std::pair{96, 0}, std::pair{-96, 4}}) {
    EXPECT_EQ(testsupport::DecodeStreamFrames(dir / "card.v210", width, height,
                                              [&](int, const testsupport::Planes10&) { ++visited; }),
              -1)
        << width << " x " << height;
  }
  EXPECT_EQ(visited, 0);
}

}  // namespace
