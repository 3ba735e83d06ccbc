// 3x3 matrix helpers of the colour code (row-major, applied to column
// vectors).
#pragma once

#include <array>

namespace colour_math {

using Mat3 = std::array<double, 9>;

// Inverse by LU decomposition with partial pivoting. False (out unchanged)
// for a singular matrix.
bool Invert3(const Mat3& m, Mat3& out);
Mat3 Multiply3(const Mat3& a, const Mat3& b);
Mat3 Identity3();

}  // namespace colour_math
