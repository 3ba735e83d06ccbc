// 3D LUT text files: the dialects ExportLook kind 2 writes (PostLut::format)
// and their text. Every line ends "\r\n"; the bytes are the same on every
// platform and in every locale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lut3d_export {

// Grid sizes the colour-only adjuster can take in one picture (51^3 lattice
// points fit in its 512 x 270 pixels).
constexpr std::int32_t kMinGrid = 2;
constexpr std::int32_t kMaxGrid = 51;

// How one format code is written.
struct Dialect {
  std::int32_t points = 32;         // lattice points per axis
  std::vector<std::string> header;  // header lines, without line ends
  bool integer = false;             // 12-bit integers ("%5d") instead of "%f" floats
  bool blueFastest = false;         // blue changes from one line to the next (else red)
  bool writesFile = true;           // formats 8 and 9 compute only
  bool callerTable = false;         // formats 10-12 fill the caller's table
};

// The dialect of a format code (any code outside 0-12 is the plain
// red-fastest 32-point form without header).
Dialect DialectOf(std::int32_t format, const std::string& title);

// The whole file: the header lines, one empty line, then one line per
// lattice point from values (three floats an entry, in the dialect's order).
// Integer dialects write trunc(4096 x v) limited to 0..4095.
std::string FormatLutText(const Dialect& dialect, const float* values);

}  // namespace lut3d_export
