// Test hooks of the development library: which build of the inner loops
// development uses (the scalar reference or the vector build), and the
// half-float conversions of each build. Tests use them to run the same
// frames through both builds; programs have no need of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tolvane/Tolvane.h"

namespace tolvane_dev::testhooks {

enum class CodePath : int {
  kAuto = 0,    // the vector build where the processor has it (the default)
  kScalar = 1,  // the scalar reference
  kVector = 2,  // the vector build (AVX2, FMA, F16C)
};

// Whether this processor runs the vector build.
TOLVANE_API bool vectorPathAvailable();

// Chooses the build for every frame developed from now on, by every object.
// Answers false, and changes nothing, for kVector on a processor without it.
TOLVANE_API bool forceCodePath(CodePath path);

// Converts n values with the given build's conversion (kAuto: what
// development uses now). Answers false for kVector without the vector build.
TOLVANE_API bool floatsToHalves(CodePath path, const float* in, uint16_t* out, size_t n);
TOLVANE_API bool halvesToFloats(CodePath path, const uint16_t* in, float* out, size_t n);

}  // namespace tolvane_dev::testhooks
