/*
 * Turns the output's colour index, frame mode and picture size into the values the H.264 encoder
 * takes, and writes the colour into its raw settings record. The lookups are independent of each
 * other; the record returned by lookupH264Colour is what patchH264Settings expects as its colour.
 */
#include "writers/H264FormatTables.h"

#include "avcenc/AvcEncoder.h"

#include <cstring>
#include <map>
#include <stdexcept>

namespace {

// Row values follow the member order of H264Colour: index 6 gives first = 2, primaries 9, transfer
// 16, matrix 9.
const std::map<std::int32_t, H264Colour>& colourMap() {
  static const std::map<std::int32_t, H264Colour> map = {
      {1, {1, 2, 2, 2}}, {2, {1, 2, 2, 2}},  {3, {1, 2, 2, 2}},  {4, {2, 9, 14, 9}},
      {5, {1, 9, 2, 9}}, {6, {2, 9, 16, 9}}, {7, {2, 9, 18, 9}}, {8, {2, 2, 16, 2}},
  };
  return map;
}

const std::map<std::uint32_t, std::uint32_t>& palMap() {
  static const std::map<std::uint32_t, std::uint32_t> map = {
      {0x18, 0}, {0x40000018, 0}, {0x40000019, 1}, {0x1E, 0}, {0x40000032, 1}, {0x3C, 0},
  };
  return map;
}

// Stores the low byte first whatever the host's byte order, at an offset that need not be aligned.
void put32(unsigned char* r, std::size_t offset, std::uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  std::memcpy(r + offset, b, 4);
}

}  // namespace

H264Colour lookupH264Colour(std::int32_t colourIndex, std::uint32_t writerFlag) {
  const auto& map = colourMap();
  const auto it = map.find(colourIndex);
  if (it != map.end()) return it->second;
  return H264Colour{writerFlag != 0 ? 2u : 1u, 1, 1, 1};
}

// The whole key is compared, so bit 31 must be cleared beforehand: 0x1E gives 0, but 0x8000001E
// throws.
std::uint32_t lookupH264PalFlag(std::uint32_t frameMode) {
  const auto& map = palMap();
  const auto it = map.find(frameMode);
  if (it == map.end()) throw std::out_of_range("invalid map<K, T> key");
  return it->second;
}

std::int32_t h264VideoType(std::uint32_t width, std::uint32_t height, std::uint32_t codecClass) {
  if (width == 1920 && height == 1080) return 88;
  if (width == 2048 && height == 1080) return 93;
  if (width == 3840 && height == 2160) return codecClass == 1 ? 99 : 98;
  if (width == 4096 && height == 2160) return codecClass == 1 ? 95 : 94;
  return 0;
}

double h264FrameRate(std::uint32_t frameMode) {
  // 0x1E gives 30000 / 1001, about 29.97; 0x40000019 gives 25000 / 1000 = 25.
  const double nominal = static_cast<double>(frameMode & 0x3FFFFFFFu) * 1000.0;
  return nominal / ((frameMode & 0x40000000u) != 0 ? 1000.0 : 1001.0);
}

void patchH264Settings(unsigned char* settings, const H264Colour& colour) {
  put32(settings, H264_OFS_VUI_PRESENT, 1);
  put32(settings, H264_OFS_COLOUR_PRIMARIES, colour.colourPrimaries);
  put32(settings, H264_OFS_TRANSFER, colour.transferCharacteristics);
  put32(settings, H264_OFS_MATRIX, colour.matrixCoefficients);
  put32(settings, H264_OFS_RANGE, colour.first);
  // Must follow the colour writes, which lie inside the copied block; copied earlier, the second
  // block would keep the previous colour.
  std::memcpy(settings + H264_OFS_VUI_BLOCK2, settings + H264_OFS_VUI_BLOCK, H264_VUI_BLOCK_SIZE);
  put32(settings, H264_OFS_AUD, 0);
  put32(settings, H264_OFS_PIC_TIMING, 0);
  put32(settings, H264_OFS_LOG_LEVEL, 0);
}
