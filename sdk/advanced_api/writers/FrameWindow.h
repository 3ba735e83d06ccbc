// The picture a sequence writer reads from a frame's video buffer: three
// planes of samples and the output window centred in them (the buffer may be
// larger than the output; the surplus is cut evenly from each side, the odd
// sample or line from the right and bottom).
#pragma once

#include <fendrel/ResultCodes.h>
#include "pipeline/Buffers.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct FrameWindow {
  const std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  std::size_t start = 0;   // samples before the window's first sample
  std::size_t stride = 0;  // samples per buffer line
  std::int32_t timecode = 0;

  // First sample of window line y in plane p.
  const std::uint8_t* Line(int p, std::size_t y, std::size_t sampleBytes) const {
    return planes[p] + (start + y * stride) * sampleBytes;
  }
};

// The frame's first buffer as a window of width x height samples of
// sampleBytes each. 0, or 0x81000002 when there is no buffer, it is no video
// buffer, it is smaller than the output, or one of its three planes is
// missing or smaller than its format (width x height samples of sampleBytes).
corvel::RESULT TakeFrameWindow(const std::vector<IBuf*>& buffers, std::uint32_t width, std::uint32_t height,
                               std::uint32_t sampleBytes, FrameWindow* window);

// Sample loads from planes with no alignment promise.
inline std::uint16_t LoadU16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
