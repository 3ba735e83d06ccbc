#include "rawdev/ColourMath.h"

// uBLAS's debug self-check builds allocator-based temporaries that this
// release cannot compile as C++20; the factorisation itself needs none.
#define BOOST_UBLAS_TYPE_CHECK 0
#include <boost/numeric/ublas/lu.hpp>
#include <boost/numeric/ublas/matrix.hpp>

#include <cmath>

namespace colour_math {

namespace ublas = boost::numeric::ublas;

Mat3 Identity3() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

Mat3 Multiply3(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += a[i * 3 + k] * b[k * 3 + j];
      r[i * 3 + j] = s;
    }
  return r;
}

bool Invert3(const Mat3& m, Mat3& out) {
  // Fixed-size storage: the allocator-based containers of this uBLAS
  // release do not build as C++20.
  ublas::c_matrix<double, 3, 3> lu;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) lu(i, j) = m[i * 3 + j];
  for (double v : m)
    if (!std::isfinite(v)) return false;
  ublas::permutation_matrix<std::size_t, ublas::bounded_array<std::size_t, 3>> pivots(3);
  // Partial pivoting; a non-zero answer names the first zero pivot.
  if (ublas::lu_factorize(lu, pivots) != 0) return false;
  ublas::c_matrix<double, 3, 3> inv = ublas::identity_matrix<double>(3);
  ublas::lu_substitute(lu, pivots, inv);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) out[i * 3 + j] = inv(i, j);
  return true;
}

}  // namespace colour_math
