// Symbol visibility of the engine library's programming interface. The engine
// is built with hidden visibility; what carries FENDREL_API is exported.
#pragma once

#define FENDREL_API __attribute__((visibility("default")))

#define FENDREL_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
