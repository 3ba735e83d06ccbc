#include "base/PathUtils.h"

#include <fendrel/Log.h>
#include "platform/os/PathText.h"
#include "platform/os/Text.h"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool HaveTexts(const char* caller, const char* label) { return caller != nullptr && label != nullptr; }

// Whether anything (a dangling link too) sits at the path. A query that fails
// for another reason than absence counts as "something is there".
bool Occupied(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

}  // namespace

fs::path ToFsPath(std::wstring_view path) { return platform::os::PathFromWide(path); }

bool PathExists(const std::wstring& path, const char* caller, const char* label) {
  try {
    std::error_code ec;
    const fs::file_status st = fs::status(ToFsPath(path), ec);
    // status() also reports ENOENT/ENOTDIR through ec; absence is no error.
    if (st.type() == fs::file_type::not_found) return false;
    if (ec) {
      if (HaveTexts(caller, label)) CRV_LOG2(3, "<%s> <%s: %s>", caller, label, ec.message().c_str());
      return false;
    }
    return fs::exists(st);
  } catch (const std::exception& e) {
    if (HaveTexts(caller, label)) CRV_LOG2(3, "<%s> <%s: %s>", caller, label, e.what());
    return false;
  }
}

bool RemovePath(const std::wstring& path, const char* caller, const char* label) {
  try {
    const fs::path p = ToFsPath(path);
    if (!Occupied(p)) return true;
    std::error_code ec;
    // fs::remove deletes one object; a folder with entries fails with
    // ENOTEMPTY and keeps everything in it.
    fs::remove(p, ec);
    if (ec && HaveTexts(caller, label)) CRV_LOG2(3, "<%s> <%s: %s>", caller, label, ec.message().c_str());
    if (Occupied(p)) {
      if (HaveTexts(caller, label)) CRV_LOG2(3, "<%s> <%s: remove failed>", caller, label);
      return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool RenamePath(const std::wstring& from, const std::wstring& to) {
  try {
    const fs::path src = ToFsPath(from);
    const fs::path dst = ToFsPath(to);
    if (!Occupied(src)) return false;
    std::error_code ec;
    fs::rename(src, dst, ec);
    // Renaming onto itself, or onto another link of the same file, succeeds
    // without moving anything: the checks below see that.
    return !ec && !Occupied(src) && Occupied(dst);
  } catch (...) {
    return false;
  }
}

std::wstring FolderOfPathText(const std::wstring& path) {
  const std::size_t slash = path.rfind(L'/');
  if (slash == std::wstring::npos) return L".";
  return slash == 0 ? std::wstring(L"/") : path.substr(0, slash);
}

int FolderWriteProblem(const std::wstring& folder) {
  const fs::path path = ToFsPath(folder.empty() ? std::wstring(L".") : folder);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  // access() also refuses the super-user a write into an immutable folder.
  if (::access(path.c_str(), W_OK | X_OK) != 0) return errno;
  struct statvfs space {};
  if (::statvfs(path.c_str(), &space) == 0 && space.f_bavail == 0) return ENOSPC;
  return 0;
}

std::wstring OutputFolderFailureText(const std::wstring& folder, int error) {
  const std::wstring shown = folder.empty() ? std::wstring(L".") : folder;
  if (error == 0) error = FolderWriteProblem(shown);
  std::wstring text = L"Cannot write to folder \"" + shown + L"\"";
  if (error != 0) text += L": " + platform::os::Utf8ToWide(std::generic_category().message(error));
  return text;
}
