// Test hook of the look-file generator: make the next runs fail, go slowly
// or stay running until they are cancelled. Settings apply to runs started
// after the call.
#pragma once

#include "grenmark/Grenmark.h"

namespace grenmark::testing {

struct Fault {
  bool fail = false;         // report 3 after the first progress report
  int stepDelayMs = 0;       // pause after each progress step
  bool stayRunning = false;  // report 2 once, then wait for a cancel
};

GRENMARK_API void setFault(const Fault& fault);
GRENMARK_API void clearFault();

// The two placeholder matrices of the companion slots (row-major 3 x 3).
GRENMARK_API const float* companionMatrix(int slot);

}  // namespace grenmark::testing
