// What a call into the metadata dictionary fails with.
#pragma once

#include "grvn/ValueTypes.h"

#include <functional>
#include <string>

// The failed condition, or "(no failure)".
inline std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const util::assertion_failure& e) {
    return e.condition();
  }
  return "(no failure)";
}

// The whole failure text ("assertion failure: <condition>"), or "no failure".
inline std::string failureTextOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const util::assertion_failure& e) {
    return e.what();
  }
  return "no failure";
}
