// The first part of a Tarnwick run: reading the options (command line and
// options file), the `--version` and `--help` answers, and validation in its
// fixed order. The export run goes on from the validated groups.
#pragma once

#include "OptionGroups.h"

#include <optional>
#include <string>
#include <vector>

// Runs every group's validation in the run's order (video, audio, output,
// display and device, colour, metadata, the hidden groups); false after the
// first refusal has printed its message.
bool ValidateOptions(OptionSets& sets, const po::variables_map& vm);

// What the front end decided.
struct FrontEndResult {
  // Set when the run ends here with this exit status (version or help
  // printed, or a failure reported).
  std::optional<int> exitStatus;
  // `printparam` was given: print the parameter report before the export.
  bool printParameters = false;
};

// Reads the options of the wide arguments (args[0] is the program) into the
// groups of sets, answers `--version` and `--help`, and validates. A standard
// exception raised on the way (unknown option, malformed value, options-file
// syntax) is reported with its own text and ends the run.
FrontEndResult ReadAndValidate(OptionSets& sets, const std::vector<std::wstring>& args);
