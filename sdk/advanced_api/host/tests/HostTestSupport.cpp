#include "HostTestSupport.h"

#include <fendrel/Log.h>
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace host_test {

const fs::path& ProResMxf() {
  static const std::unique_ptr<testsupport::TempDir> dir = std::make_unique<testsupport::TempDir>();
  static const fs::path file = [] {
    const fs::path path = *dir / "prores.mxf";
    if (!testsupport::HaveTool("ffmpeg")) return fs::path();
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc=size=64x48:rate=24 -frames:v 1 "
        "-c:v prores_aw -profile:v 3 -pix_fmt yuv422p10le -f mxf '" +
        path.string() + "'";
    return std::system(command.c_str()) == 0 ? path : fs::path();
  }();
  return file;
}

bool CopyProResMxf(const fs::path& path) {
  if (ProResMxf().empty()) return false;
  fs::create_directories(path.parent_path());
  return fs::copy_file(ProResMxf(), path, fs::copy_options::overwrite_existing);
}

void Touch(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  testsupport::WriteFile(path, text);
}

std::vector<std::string> LogLines(const std::function<void()>& body) {
  testsupport::TempDir logDir;
  const fs::path log = logDir / "host.log";
  if (StartLogger(log.string().c_str(), 2, nullptr, 1024, 1) != 0) {
    ADD_FAILURE() << "logger did not start";
    return {};
  }
  body();
  StopLogger();
  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    // "<local time> [level] [TAG] text"
    const auto level = line.find(" [");
    if (level == std::string::npos) continue;
    std::string rest = line.substr(level + 1);
    const auto tagEnd = rest.find("] ", rest.find("] [") + 2);
    if (tagEnd == std::string::npos) continue;
    // The logger's start and end banners.
    const std::string text = rest.substr(tagEnd + 2);
    if (text.rfind("=====", 0) == 0 || text.rfind("-----", 0) == 0 || text.find(" Logger ") != std::string::npos)
      continue;
    lines.push_back(std::move(rest));
  }
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace host_test
