// Clip codec codes of MXF files, as CMxfMeta::ReadMeta answers them.
#pragma once

#include <cstdint>

enum : std::uint32_t {
  MXF_CODEC_UNSUPPORTED = 0,
  MXF_CODEC_K90RAW = 5,
  MXF_CODEC_K70RAW = 6,
  MXF_CODEC_VESP = 9,
  MXF_CODEC_AVC_INTRA = 10,
  MXF_CODEC_COMPRESSED_RAW = 11,
  MXF_CODEC_PRORES = 18,
};

// True for the codes a chunk of a take may have: 6 to 8 (the K70 RAW codes)
// and 11 to 17 (the compressed RAW codes).
constexpr bool IsTakeChunkCodec(std::uint32_t code) {
  return (code >= MXF_CODEC_K70RAW && code <= 8) || (code >= MXF_CODEC_COMPRESSED_RAW && code <= 17);
}
