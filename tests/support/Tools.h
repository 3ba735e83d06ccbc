// Running the independent tools from the test suites.
#pragma once

#include <boost/property_tree/ptree.hpp>

#include <filesystem>
#include <string>
#include <utility>

namespace testsupport {

// Exit status and standard output of a shell command (standard error dropped).
std::pair<int, std::string> Run(const std::string& command);
// ffmpeg -y with the arguments (quiet); true when it succeeded.
bool Ffmpeg(const std::string& args);
// xmllint's verdict on a file: empty when it is well formed, else its
// messages (or its exit status when it printed none).
std::string XmllintErrors(const std::filesystem::path& file);
// ffprobe's JSON answer for the file and arguments, as a property tree.
boost::property_tree::ptree Ffprobe(const std::filesystem::path& file, const std::string& args);

}  // namespace testsupport
