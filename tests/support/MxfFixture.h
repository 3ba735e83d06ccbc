// MXF fixtures for the test suites: the kit clip writer (KitClip.h, shared
// with Tarnwick's demo clip program), pictures of our RAW coding and H.264
// access units from the ffmpeg command line. Shared by the MXF reading, clip metadata and host suites.
#pragma once

#include "KitClip.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace testsupport {

// One picture of the development library's RAW coding from a w x h Bayer
// mosaic (RGGB) of `bitDepth`-bit samples. Empty (and the running test
// failed) when the coder refuses the picture.
Bytes CodeRawMosaic(const std::vector<std::uint16_t>& mosaic, std::uint32_t w, std::uint32_t h,
                    std::uint32_t bitDepth = 12, std::uint32_t waveletLevels = 2);

// Access units of an H.264 stream the ffmpeg command line encodes (testsrc2,
// yuv420p, High profile), split at their access unit delimiters: every
// frame an IDR frame when `intra`, else GOPs of `gop` frames with B frames.
// Empty (and the running test failed) when ffmpeg fails.
std::vector<Bytes> H264Frames(const std::filesystem::path& dir, int count, int width, int height, int rate,
                              bool intra = true, int gop = 12);

}  // namespace testsupport
