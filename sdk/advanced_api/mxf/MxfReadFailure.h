// What a failure of the MXF kit's reader means to a user, for the failure
// lines that name a clip file and why it could not be read.
#pragma once

#include "grvn/ValueTypes.h"

#include <exception>
#include <string>

namespace mxfread {

// The reason after "<file>: ": an edit unit whose bytes the file does not
// hold is a file cut short (or damaged there); any other failure keeps the
// kit's own words.
inline std::string FailureText(const std::exception& e) {
  if (const auto* failure = dynamic_cast<const util::assertion_failure*>(&e)) {
    if (failure->condition() == "complete edit unit")
      return "the file ends or is damaged inside its essence (an edit unit is not whole)";
    return "its MXF structure cannot be read (" + failure->condition() + ")";
  }
  return e.what();
}

}  // namespace mxfread
