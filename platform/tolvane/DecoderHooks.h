// The decoder test hooks of tolvane/TolvaneTesting.h as TolvaneInternal uses
// them: one relaxed load while no hook is set.
#pragma once

#include <atomic>
#include <cstdint>

namespace tolvane_dev::detail {

extern std::atomic<bool> g_decoderHooksOn;

inline bool decoderHooksOn() { return g_decoderHooksOn.load(std::memory_order_relaxed); }

// The failure initialize() is to report (0: none).
int32_t decoderInitializeFailure();
// The slowdown factor of decoders of this thread count (0: none).
uint32_t decoderSlowdown(uint32_t threadCount);
// Counts one developed frame for this thread count.
void countDecodedFrame(uint32_t threadCount);

}  // namespace tolvane_dev::detail
