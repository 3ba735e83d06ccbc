// The RAW frame the decode benchmark develops: a 4096 x 2160 frame of the
// development library's own coding, made once per process (its first four
// bytes are "4KDR"), and the benchmark's colour settings.
#pragma once

#include <fendrel/ColorParam.h>

#include <cstdint>

struct BenchFrame {
  const std::uint8_t* data = nullptr;
  std::int32_t size = 0;
};

// Null data and size 0 when the frame could not be made.
BenchFrame GetBenchFrame();

// The benchmark's colour settings on a record whose other fields keep their
// values: Rec.709 with gains, the "REC709" curve edited, a CDL and the
// "709(800)" output LUT.
void SetBenchColorParam(ColorParam& colour);
