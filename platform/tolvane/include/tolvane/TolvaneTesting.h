// Test hooks of the development library: which build of the inner loops
// development uses (the scalar reference or the vector build), and the
// half-float conversions of each build, so tests run the same frames through
// both builds; and decoder slowdown, frame counts and set-up failures, so the
// engine's scheduling and failure paths can be driven. Programs have no need
// of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tolvane/Tolvane.h"

namespace tolvane_dev::testhooks {

enum class CodePath : int {
  kAuto = 0,    // the vector build where the processor has it, each stage of the
                // wide build in its faster form here (the default)
  kScalar = 1,  // the scalar reference
  kVector = 2,  // the vector build (AVX2, FMA, F16C)
  kWide = 3,    // the vector build with its 3D LUT and CDL in AVX-512F
};

// Whether this processor runs the vector build; the wide build.
TOLVANE_API bool vectorPathAvailable();
TOLVANE_API bool widePathAvailable();

// Chooses the build for every frame developed from now on, by every object.
// Answers false, and changes nothing, for kVector or kWide on a processor
// without it.
TOLVANE_API bool forceCodePath(CodePath path);

// Which form of each stage kAuto runs, as measured once on this processor,
// e.g. "1D curve wide, 3D LUT vector, CDL wide" ("vector": no wide build;
// "scalar": no vector build).
TOLVANE_API const char* automaticChoice();

// Converts n values with the given build's conversion (kAuto: what
// development uses now). Answers false for a build the processor lacks.
TOLVANE_API bool floatsToHalves(CodePath path, const float* in, uint16_t* out, size_t n);
TOLVANE_API bool halvesToFloats(CodePath path, const uint16_t* in, float* out, size_t n);

// ---- decoders (TolvaneInternal)
// All of these are off by default; while none is set, a decoder pays one
// relaxed atomic load per initialize() and per process().
//
// Every decoder initialised with `threadCount` in its control takes `factor`
// times as long over each process() call that develops a frame as the call
// itself took, from now on: it waits the rest after developing (0 or 1
// removes that slowdown). A factor rather than a fixed time keeps such a
// decoder that much slower however long a frame takes on the machine (a
// sanitizer build, other work). Decoders are told apart by their thread
// count, the field in which the engine's device settings differ per decode
// device.
TOLVANE_API void setProcessSlowdown(uint32_t threadCount, uint32_t factor);

// Frames that process() developed successfully, counted per thread count of
// the decoder's control since the last resetDecoderHooks() while any decoder
// hook was set.
TOLVANE_API uint64_t processedFrames(uint32_t threadCount);

// initialize() of every decoder fails with `status` (a negative Status)
// without starting, until called again with 0.
TOLVANE_API void failDecoderInitialize(int32_t status);

// Removes every latency, count and failure.
TOLVANE_API void resetDecoderHooks();

}  // namespace tolvane_dev::testhooks
