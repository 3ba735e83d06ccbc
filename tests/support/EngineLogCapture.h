// Captures the engine log of a test: starts the engine logger on a file in
// a fresh temporary folder and reads its lines back (each without the time
// stamp, from the level number on: "[0] [ERROR] <Class::Method> <text>").
// Header only: it uses the engine's exported log functions, which the test
// program links.
#pragma once

#include "Log.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace testsupport {

class EngineLogCapture {
 public:
  explicit EngineLogCapture(int level = 2) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-log-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) m_dir = pattern;
    m_path = m_dir / "engine.log";
    m_started = StartLogger(m_path.c_str(), level, nullptr, 64 * 1024, 1) == 0;
  }
  ~EngineLogCapture() {
    Stop();
    std::error_code ec;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
  }
  EngineLogCapture(const EngineLogCapture&) = delete;
  EngineLogCapture& operator=(const EngineLogCapture&) = delete;

  bool Started() const { return m_started; }
  const std::filesystem::path& Folder() const { return m_dir; }

  // Stops the logger (once) and returns every line.
  const std::vector<std::string>& Lines() {
    Stop();
    return m_lines;
  }
  int Count(const std::string& text) {
    const auto& lines = Lines();
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
  bool Has(const std::string& text) { return Count(text) > 0; }

 private:
  void Stop() {
    if (!m_started || m_stopped) return;
    StopLogger();
    m_stopped = true;
    std::ifstream in(m_path);
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find(" [");
      if (at != std::string::npos) m_lines.push_back(line.substr(at + 1));
    }
  }

  std::filesystem::path m_dir;
  std::filesystem::path m_path;
  bool m_started = false;
  bool m_stopped = false;
  std::vector<std::string> m_lines;
};

}  // namespace testsupport
