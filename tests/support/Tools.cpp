#include "Tools.h"

#include <boost/property_tree/json_parser.hpp>

#include <cstdio>
#include <sstream>

namespace testsupport {

std::pair<int, std::string> Run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {-1, out};
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  return {::pclose(pipe), out};
}

bool Ffmpeg(const std::string& args) {
  return Run("ffmpeg -hide_banner -loglevel error -nostdin -y " + args).first == 0;
}

std::string XmllintErrors(const std::filesystem::path& file) {
  // The messages come on standard error.
  const auto [status, out] = Run("(xmllint --noout '" + file.string() + "' 2>&1)");
  if (status != 0 && out.empty()) return "xmllint status " + std::to_string(status);
  return out;
}

boost::property_tree::ptree Ffprobe(const std::filesystem::path& file, const std::string& args) {
  const auto [status, out] = Run("ffprobe -v error -of json " + args + " '" + file.string() + "'");
  boost::property_tree::ptree tree;
  std::istringstream in(out);
  boost::property_tree::read_json(in, tree);
  return tree;
}

}  // namespace testsupport
