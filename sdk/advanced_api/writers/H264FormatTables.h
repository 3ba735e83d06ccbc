// What the H.264 MXF writer (format id 7) gives its encoder: the colour
// record of the output colour index, the PAL flag of the frame mode, the
// video type (preset) of the picture size and codec class, the frame rate as
// a double, and the changes it makes to the encoder's settings record. The
// recording format tables themselves are those of HelvoFormatTables.h.
#pragma once

#include <cstdint>

struct H264Colour {
  std::uint32_t first;  // 1 full range, 2 video range
  std::uint32_t colourPrimaries;
  std::uint32_t transferCharacteristics;
  std::uint32_t matrixCoefficients;

  friend bool operator==(const H264Colour&, const H264Colour&) = default;
};

// Never throws: an index without a row gives {writerFlag ? 2 : 1, 1, 1, 1}.
H264Colour lookupH264Colour(std::int32_t colourIndex, std::uint32_t writerFlag);
// The frame mode without its drop-frame bit: 1 for 25 and 50, 0 for 23.976,
// 24, 29.97 and 59.94; any other mode throws std::out_of_range
// "invalid map<K, T> key".
std::uint32_t lookupH264PalFlag(std::uint32_t frameMode);
// 88, 93, 98 / 99 (3840x2160, codec class 1: 99), 94 / 95 (4096x2160); 0 for
// any other size.
std::int32_t h264VideoType(std::uint32_t width, std::uint32_t height, std::uint32_t codecClass);
// The nominal rate (bits 31 and 30 cleared) x 1000 / 1000 when bit 30 is set,
// else / 1001.
double h264FrameRate(std::uint32_t frameMode);
// Offset 12 = 1, the colour record at 1956, 1992, 1996 and 2008, bytes
// 1956-2107 copied to 2108-2259, offsets 3220, 3248 and 3260 = 0. `settings`
// holds H264_SETTINGS_SIZE bytes.
void patchH264Settings(unsigned char* settings, const H264Colour& colour);
