/*
 * Lists a directory without letting an error out: the iterator reports through error codes, and
 * whatever path conversion or string building throws is caught and logged. EntryFileName cuts a
 * listed path down to its name.
 */
#include "pipeline/OutputFolder.h"

#include <fendrel/Log.h>
#include "base/PathUtils.h"
#include "platform/os/Text.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

void ListDirectory(const std::wstring& directory, std::vector<std::wstring>* entries, const char* caller,
                   const char* label) {
  if (entries == nullptr) return;
  entries->clear();
  const auto report = [&](const std::string& message) {
    if (caller != nullptr && label != nullptr) CRV_LOG2(3, "<%s> <%s: %s>", caller, label, message.c_str());
  };
  try {
    std::error_code ec;
    fs::directory_iterator it(ToFsPath(directory), ec);
    const fs::directory_iterator end;
    while (!ec && it != end) {
      entries->push_back(platform::os::Utf8ToWide(it->path().string()));
      it.increment(ec);
    }
    // A failed increment also ends the loop, so the code is looked at once more here to tell an
    // error from the normal end.
    if (ec) report(ec.message());
  } catch (const std::exception& e) {
    report(e.what());
  } catch (...) {
    report("unknown error");
  }
}

std::wstring EntryFileName(const std::wstring& entry) {
  // "/out/a.mxf" gives "a.mxf"; a name without a slash comes back whole.
  const std::size_t slash = entry.find_last_of(L'/');
  return slash == std::wstring::npos ? entry : entry.substr(slash + 1);
}
