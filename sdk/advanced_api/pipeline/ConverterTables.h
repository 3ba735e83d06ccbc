// The lookups of the converter nodes: library pixel formats of frame formats
// (table F), RAW input modes of clips (table R1), output and input size codes
// (tables R2, Z and Z1), aspect, de-squeeze and flip codes. Pure functions
// over constant tables.
#pragma once

#include "pipeline/Buffers.h"

#include <cstdint>

// Library pixel format of a frame format; -1 when there is none.
std::int32_t LibraryPixelFormat(const VideoFrameFormat& format);

// RAW input mode of a clip of `codec` with its input picture size; -1 when
// not listed.
std::int32_t RawInputMode(std::uint32_t codec, bool highFrameRate, std::uint32_t width, std::uint32_t height);

// Output size code of the RAW converter without scaling (table R2); -1 when
// the size has no code for the mode.
std::int32_t RawOutputSizeCode(std::int32_t inputMode, std::uint32_t width, std::uint32_t height);

// Size codes of the colour-only library for fixed sizes: the four common
// sizes, and with `large` also 8192x4320, 7680x4320, 6144x3240. -1 for
// another size.
std::int32_t FixedSizeCode(std::uint32_t width, std::uint32_t height, bool large);
// The output size code with scaling: 0xF100 / 0xF200 for the two largest
// sizes, the four common sizes' codes, 0xF001 for any other size.
std::int32_t ScaledSizeCode(std::uint32_t width, std::uint32_t height);

// Aspect of an ASPECT_MODE as numerator and denominator (0:0 for an unknown
// mode).
void AspectOfMode(std::uint32_t mode, std::uint32_t* numerator, std::uint32_t* denominator);
// The aspect mode a framing without one gets from its output aspect.
std::uint32_t DefaultAspectMode(double aspect);
// De-squeeze code of a DEANA_TYPE: 0..6, else 0.
std::uint32_t DesqueezeCode(std::uint32_t anamorphic);
// Flip code of a FLIP_TYPE: none 0, horizontal 2, vertical 1, rotational 3,
// else -1.
std::int32_t FlipCode(std::uint32_t flip);

// Bytes each of the three input planes of a library pixel format must hold
// for a width x height picture; 0 for a plane the format does not use. All
// zero for an unknown format.
struct PlaneNeeds {
  std::uint64_t bytes[3] = {0, 0, 0};
};
PlaneNeeds InputPlaneNeeds(std::int32_t pixelFormat, std::uint32_t width, std::uint32_t height);
