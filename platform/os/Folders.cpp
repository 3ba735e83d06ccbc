/*
 * Works out the program's own folder, its data folder and the user's documents folder. The
 * documents folder comes from the user-dirs.dirs file in the configuration folder, with
 * "Documents" under the home folder as the fallback. Nothing is created or checked for existence,
 * and an empty path means the folder could not be determined.
 */
#include "platform/os/Folders.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace platform::os {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> Env(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to nothing counts as unset, so the callers' fallbacks apply.
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

fs::path HomeFolder() {
  if (auto home = Env("HOME")) return fs::path(*home);
  return {};
}

// The value of a shell-style line `KEY="value"` (quotes optional, "\" escapes
// the next character), or nothing when the line does not set key.
std::optional<std::string> LineValue(const std::string& line, const std::string& key) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line.compare(i, key.size(), key) != 0) return std::nullopt;
  i += key.size();
  // The '=' must follow at once, so a longer key that merely starts with key is not taken.
  if (i >= line.size() || line[i] != '=') return std::nullopt;
  ++i;
  std::string value;
  const bool quoted = i < line.size() && line[i] == '"';
  if (quoted) ++i;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"') break;
    if (!quoted && (c == ' ' || c == '\t' || c == '#')) break;
    // Inside quotes, \" adds a quote instead of ending the value. A backslash at the very end of
    // the line is kept as it is.
    if (c == '\\' && i + 1 < line.size()) {
      value += line[++i];
      continue;
    }
    value += c;
  }
  return value;
}

}  // namespace

fs::path ProgramFolder() {
  std::error_code ec;
  // The link names the running executable, whatever the working directory or argv[0] may be.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path();
}

fs::path ProgramDataFolder() {
  const fs::path folder = ProgramFolder();
  if (folder.empty()) return {};
  return folder / "Data";
}

fs::path DocumentsFolder() {
  const fs::path home = HomeFolder();
  fs::path config;
  // A relative value is ignored and the default under the home folder is used.
  if (auto xdg = Env("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) {
    config = *xdg;
  } else if (!home.empty()) {
    config = home / ".config";
  }
  if (!config.empty()) {
    std::ifstream in(config / "user-dirs.dirs");
    std::string line;
    std::optional<std::string> found;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The last assignment wins, as it would in a shell.
      if (auto v = LineValue(line, "XDG_DOCUMENTS_DIR")) found = std::move(v);
    }
    if (found) {
      fs::path dir;
      if (found->rfind("$HOME", 0) == 0 && !home.empty()) {
        // With home /home/u, "$HOME/Docs" leaves "/Docs" and gives /home/u/Docs. "$HOMEX" leaves
        // "X", which is refused, so dir stays empty and the fallback applies.
        std::string rest = found->substr(5);
        if (rest.empty() || rest[0] == '/') dir = fs::path(home.string() + rest);
      } else if (!found->empty() && (*found)[0] == '/') {
        dir = fs::path(*found);
      }
      if (!dir.empty()) return dir.lexically_normal();
    }
  }
  if (home.empty()) return {};
  return home / "Documents";
}

}  // namespace platform::os
