// RAW clips of our coding for the playback suites: small pictures of the
// development library's RAW coding in K90 clips written by the MXF kit.
#pragma once

#include "MxfFixture.h"

#include <tolvane/Tolvane.h>

#include <gtest/gtest.h>

namespace playback_test {

constexpr std::uint32_t kRawW = 64;
constexpr std::uint32_t kRawH = 32;

// One picture: a mosaic that differs per frame and seed.
inline testsupport::Bytes RawPicture(int frame, std::uint32_t seed) {
  std::vector<std::uint16_t> mosaic(kRawW * kRawH);
  for (std::size_t i = 0; i < mosaic.size(); ++i) {
    mosaic[i] = static_cast<std::uint16_t>((i * 37 + static_cast<std::size_t>(frame) * 1013 + seed * 7) & 0xFFF);
  }
  return testsupport::CodeRawMosaic(mosaic, kRawW, kRawH);
}

inline testsupport::KitClip RawClip(int frames, std::uint32_t seed) {
  testsupport::KitClip clip = testsupport::K90Clip(frames, 2, 1000, seed);
  clip.picture = [seed](int n) { return RawPicture(n, seed); };
  return clip;
}

}  // namespace playback_test
