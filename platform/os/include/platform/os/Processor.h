// What the processor offers beyond the baseline the program is built for,
// for code that picks a vector path at run time.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

namespace platform::os {

// The F16C half-float conversions (CPUID leaf 1, ECX bit 29). Compilers'
// __builtin_cpu_supports does not name this feature everywhere, so it is
// read from CPUID directly.
inline bool ProcessorHasF16c() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_F16C) != 0;
}

}  // namespace platform::os
#endif
