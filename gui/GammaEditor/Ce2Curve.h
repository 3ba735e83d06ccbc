// One curve record of a camera gamma file (.ce2), as the file's parser hands
// it to the gamma editor: the fields the import reads, copied out of the
// file's bytes.
#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

struct Ce2Curve {
  QByteArray name;               // 8-bit text (UTF-8), already cut to its stored length
  QByteArray comment;            // 8-bit text
  std::int32_t kind = 0;         // 0 and 6 point list, 4 power, 5 log, 7 Marvix; others no curve
  std::int32_t recordClass = 0;  // records of class 8 are not imported
  std::int32_t base = 1;         // the gain of a parametric curve
  std::int32_t smoothing = 0;    // wex::CurveSmoothing
  double initialGain = 0;
  double dRange = 0;  // percent
  double white = 0;   // percent
  double black = 0;   // percent
  double gray = 0;    // percent
  double value344 = 0;  // the record's value at offset 344 (not used by the import)
  std::array<bool, 4> flags{};
  QByteArray block;  // variable part 1 (not used by the import)
  std::vector<double> x;  // the point list, x values (percent)
  std::vector<double> y;  // the point list, y values (percent); as many as x
};
