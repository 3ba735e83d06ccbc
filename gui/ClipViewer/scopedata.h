// The data the viewer's scope calculation hands to the three scope panels,
// and the vectorscope target the data workers place pixels with.
//
// ScopeColumn: one frame column, 1024 counters: red 0-255, green 256-511,
// blue 512-767, luma 768-1023 (bin = 8-bit value).
// ScopeHistogram: 768 counters, counter i the sum of counter i of every
// column (the luma part unused).
// VectorPlane: 512 x 512 counters, cell (row, column) at row * 512 + column;
// the row is the horizontal-axis bin, the column the vertical-axis bin.
#pragma once

#include <QList>

#include <array>
#include <cstdint>

struct ScopeColumn {
  std::int32_t counts[1024];
};

struct ScopeHistogram {
  std::int32_t counts[768];
};

struct VectorPlane {
  static constexpr int kSide = 512;
  static constexpr int kCells = kSide * kSide;
  std::int32_t cells[kCells];
};

using ScopeColumns = QList<ScopeColumn>;

// What the data workers place vectorscope pixels with: the plane (0 YUV,
// 1 xy, 2 u'v'), the target RGB-to-XYZ matrix (row-major, rows X, Y, Z),
// the target linearisation table of the 8-bit code values and the HLG
// 1000-nit luminance scaling. Copied whole when a frame's calculation
// starts.
struct ScopeTarget {
  int vectorMode = 0;
  std::array<float, 9> matrix{};
  std::array<float, 256> lut{};
  bool hdrScale = false;
};
