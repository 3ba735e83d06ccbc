// The one scale between integer samples of different depths. A code of a
// narrower depth becomes a 16-bit sample so that the top code of its depth
// is the top of 16 bits (1023 of 10 bits is 65535), by repeating its bits
// below it (a 10-bit code c becomes c << 6 | c >> 4): the code stays in the
// top bits, and every code comes back unchanged through NarrowSample. The
// readers of image files (direct and through the image library), the
// writers that reduce 16-bit planes to their depth, and the code levels the
// colour set-ups give for such planes all use these functions, so that a
// picture reads and writes the same whichever way it goes.
#pragma once

#include <cstdint>

namespace samples {

// Bits of the wide samples every integer plane holds.
inline constexpr std::uint32_t kWideBits = 16;
inline constexpr std::uint32_t kWideTop = 65535;

// The top code of a depth of 1 to 16 bits.
constexpr std::uint32_t TopCode(std::uint32_t bits) {
  return bits == 0 ? 0u : bits >= kWideBits ? kWideTop : (1u << bits) - 1u;
}

// A code of `bits` (1 to 16; a code above the depth's top is taken as the
// top) as a 16-bit sample. Depths of 0 or above 16 keep the code as a 16-bit
// value.
constexpr std::uint16_t WidenSample(std::uint32_t code, std::uint32_t bits) {
  if (bits == 0 || bits >= kWideBits) return static_cast<std::uint16_t>(code > kWideTop ? kWideTop : code);
  if (code > TopCode(bits)) code = TopCode(bits);
  std::uint32_t wide = 0;
  for (std::int32_t shift = static_cast<std::int32_t>(kWideBits - bits); shift > -static_cast<std::int32_t>(bits);
       shift -= static_cast<std::int32_t>(bits)) {
    wide |= shift >= 0 ? code << shift : code >> -shift;
  }
  return static_cast<std::uint16_t>(wide);
}

// A 16-bit sample as the nearest code of `bits` (1 to 16): round(sample x
// top code / 65535). The inverse of WidenSample for every code.
constexpr std::uint32_t NarrowSample(std::uint32_t sample, std::uint32_t bits) {
  if (sample > kWideTop) sample = kWideTop;
  if (bits == 0 || bits >= kWideBits) return sample;
  return (sample * TopCode(bits) + kWideTop / 2) / kWideTop;
}

// A 16-bit sample that a reader scaled from a code of `bits` in its own way,
// brought onto this scale (the nearest code, widened again).
constexpr std::uint16_t RescaleSample(std::uint32_t sample, std::uint32_t bits) {
  return WidenSample(NarrowSample(sample, bits), bits);
}

// Black and white of video (legal) levels of `bits`-deep codes, as 16-bit
// samples of this scale: 16 and 235 scaled by the depth (64 and 940 at 10
// bits), widened. At 16 bits they are 4096 and 60160.
struct VideoLevels {
  std::uint32_t black;
  std::uint32_t white;
};

constexpr VideoLevels WideVideoLevels(std::uint32_t bits) {
  if (bits < 8 || bits > kWideBits) bits = kWideBits;
  return {WidenSample(16u << (bits - 8), bits), WidenSample(235u << (bits - 8), bits)};
}

static_assert(WidenSample(1023, 10) == 65535 && WidenSample(0, 10) == 0);
static_assert(WidenSample(255, 8) == 65535 && WidenSample(4095, 12) == 65535);
static_assert(NarrowSample(WidenSample(895, 10), 10) == 895);
static_assert(WideVideoLevels(16).black == 4096 && WideVideoLevels(16).white == 60160);

}  // namespace samples
