/*
 * Makes the files the host tests work on and searches captured log lines. The ProRes clip is
 * generated on first use into a temporary folder held by a function static, and copies are taken
 * from that one file. A failed run is kept as an empty path, so ffmpeg is not tried again.
 */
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
  // Must follow dir, because its initializer writes into that folder.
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


bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace host_test
