// Fixtures of the host tests: a small ProRes MXF clip that the MXF reader
// accepts, written once per process by the ffmpeg command line.
#pragma once

#include "LogCapture.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace host_test {

// Path of a one-frame ProRes MXF file made by ffmpeg (empty when ffmpeg is
// missing or fails). The file lives until the process ends.
const std::filesystem::path& ProResMxf();

// Copies the ProRes fixture to path (false when there is none).
bool CopyProResMxf(const std::filesystem::path& path);

// Writes a file of the given text, creating its folders.
void Touch(const std::filesystem::path& path, const std::string& text = "x");

using testsupport::LogLines;

// True when one of the lines holds the text.
bool HasLine(const std::vector<std::string>& lines, const std::string& text);

}  // namespace host_test
