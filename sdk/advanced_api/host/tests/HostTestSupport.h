// Fixtures of the host tests: a small ProRes MXF clip that the MXF reader
// accepts, written once per process by the ffmpeg command line, and the
// engine log lines a piece of code writes.
#pragma once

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

// Runs a logger at level 2 while body runs and returns the lines it wrote,
// each as "[level] [TAG] text" without the time, banners left out.
std::vector<std::string> LogLines(const std::function<void()>& body);

// True when one of the lines holds the text.
bool HasLine(const std::vector<std::string>& lines, const std::string& text);

}  // namespace host_test
