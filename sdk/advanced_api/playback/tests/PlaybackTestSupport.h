// Helpers of the playback suites: the engine log of a piece of work, and
// owner-less clips whose metadata model answers a chosen codec type.
#pragma once

#include <fendrel/Log.h>
#include "LogCapture.h"
#include "players/ClipOfCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace playback_test {

// What the engine logs (level 2) while a piece of work runs.
using testsupport::LogLines;

inline std::vector<std::string> Containing(const std::vector<std::string>& lines, const std::string& needle) {
  std::vector<std::string> out;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
               [&needle](const std::string& l) { return l.find(needle) != std::string::npos; });
  return out;
}

using players_test::ClipOfCodec;

}  // namespace playback_test
