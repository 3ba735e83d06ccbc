// Small helpers shared by the sequence frame reader and the sequence
// metadata reader. Includes OpenImageIO: keep it out of widely used headers.
#pragma once

#include <OpenImageIO/imageio.h>

#include <cstdint>
#include <string>

// The frame file's "oiio:BitsPerSample" attribute; without it 8 for 8-bit,
// 16 for 16-bit and 32 for every other base type.
int GetBitsPerSample(const OIIO::ImageSpec& spec);

namespace seq {

// n rounded up to a multiple of 16 (64-bit, no overflow for 32-bit inputs).
constexpr std::uint64_t RoundUp16(std::uint64_t n) { return (n + 15u) & ~std::uint64_t{15}; }

// Whether a channel is named exactly "RY" or "BY" (a luminance-chroma
// OpenEXR image, not shown or read as RGB).
bool HasLumaChromaChannel(const OIIO::ImageSpec& spec);

}  // namespace seq
