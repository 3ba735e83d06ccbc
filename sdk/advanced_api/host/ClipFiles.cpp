/*
 * Splits and joins media paths and finds the files that belong to a clip: its sidecar, its
 * recovery marker and the chunks of a take. Lookups try the exact name first and then ignore case,
 * as a card's files may be spelled differently from what the code expects. While a
 * CompanionLookupScope is alive on a thread, FindCompanion answers from directory listings cached
 * in it; otherwise it searches the directory on each inexact lookup.
 */
#include "host/ClipFiles.h"

#include "base/PathUtils.h"

#include "platform/os/FileLookup.h"
#include "platform/os/Text.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace clipfiles {

std::wstring ForwardSlashes(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  return path;
}

namespace {
std::size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"/\\"); }
}  // namespace

std::wstring Folder(const std::wstring& path) {
  const std::size_t at = LastSeparator(path);
  // An empty result stands for the current directory; Join and the lookups read it the same way.
  if (at == std::wstring::npos) return std::wstring();
  if (at == 0) return path.substr(0, 1);  // a file in the root folder
  return path.substr(0, at);
}

std::wstring FileName(const std::wstring& path) {
  const std::size_t at = LastSeparator(path);
  return at == std::wstring::npos ? path : path.substr(at + 1);
}

std::wstring Stem(const std::wstring& path) {
  std::wstring name = FileName(path);
  if (name == L"." || name == L"..") return name;
  // Only the last extension goes: "a.b.mxf" becomes "a.b", and ".mov" becomes empty.
  const std::size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return name;
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  if (folder.back() == L'/' || folder.back() == L'\\') return folder + name;
  return folder + L"/" + name;
}

namespace {

// ASCII letters folded; every other byte kept. Names equal ignoring case
// whose differences are ASCII letters share this key.
std::string AsciiFold(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

struct CompanionLookupScope::Listings {
  // folder -> folded name -> the entries' names in byte order
  std::map<std::wstring, std::map<std::string, std::vector<std::string>>> folders;

  // Reads a folder once and keeps the listing. One that cannot be opened is cached as empty, and
  // files created later are not seen here. The returned reference survives further insertions,
  // because std::map does not move its elements.
  const std::map<std::string, std::vector<std::string>>& Of(const std::wstring& folder) {
    const auto found = folders.find(folder);
    if (found != folders.end()) return found->second;
    std::map<std::string, std::vector<std::string>>& names = folders[folder];
    std::error_code error;
    const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : ToFsPath(folder);
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
      const std::string entry = it->path().filename().string();
      names[AsciiFold(entry)].push_back(entry);
    }
    // Directory order is not fixed, so sorting makes the choice repeatable when names differ only
    // in case: "Clip.xml" comes before "clip.xml".
    for (auto& [key, list] : names) std::sort(list.begin(), list.end());
    return names;
  }
};

namespace {
// Points to the innermost live scope of this thread, or is null. Being per thread, the listings
// need no lock.
thread_local CompanionLookupScope::Listings* t_listings = nullptr;
}  // namespace

CompanionLookupScope::CompanionLookupScope() : m_listings(std::make_unique<Listings>()), m_outer(t_listings) {
  t_listings = m_listings.get();
}

// Puts the enclosing scope back, so nested scopes must end in reverse order, on the thread that
// made them.
CompanionLookupScope::~CompanionLookupScope() { t_listings = m_outer; }

std::wstring FindCompanion(const std::wstring& folder, const std::wstring& name) {
  // Only a name inside the folder: never the folder itself or another one.
  if (name.empty() || name == L"." || name == L".." || name.find_first_of(L"/\\") != std::wstring::npos)
    return std::wstring();
  const std::wstring exact = Join(folder, name);
  // Tested on the disk even when a listing is cached, so an exactly named file is found although
  // it was created after the listing.
  if (PathExists(exact)) return exact;
  const std::string wanted = platform::os::WideToUtf8(name);
  if (t_listings != nullptr) {
    const auto& names = t_listings->Of(folder);
    const auto same = names.find(AsciiFold(wanted));
    if (same != names.end()) {
      for (const std::string& entry : same->second) {
        // The folded key only narrows the candidates; this comparison decides, and the name is
        // returned as spelled on disk.
        if (platform::os::NamesEqualNoCase(entry, wanted)) return Join(folder, platform::os::Utf8ToWide(entry));
      }
    }
    // Names that differ in letters beyond ASCII need the full comparison.
    if (IsAscii(wanted)) return std::wstring();
  }
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : ToFsPath(folder);
  const std::filesystem::path found = platform::os::FindFileNoCase(dir, wanted);
  if (found.empty()) return std::wstring();
  return Join(folder, platform::os::Utf8ToWide(found.filename().string()));
}

// Only builds the path, "/c/A001M01.xml" for "/c/A001.mxf", without checking that it exists;
// FindSidecarOf does the search.
std::wstring SidecarPathOf(const std::wstring& mediaPath) {
  return Join(Folder(mediaPath), Stem(mediaPath) + L"M01.xml");
}

std::wstring FindSidecarOf(const std::wstring& mediaPath) {
  return FindCompanion(Folder(mediaPath), Stem(mediaPath) + L"M01.xml");
}

bool HasRecoveryMarker(const std::wstring& mediaPath) {
  return !FindCompanion(Folder(mediaPath), Stem(mediaPath) + L".rsv").empty();
}

std::wstring ChunkPathOf(const std::wstring& takeListPath, std::size_t index) {
  wchar_t digits[32];
  // Index 7 gives "_007.mxf". The width is a minimum, and even a 20-digit index needs just 26
  // characters with the terminator.
  std::swprintf(digits, sizeof digits / sizeof digits[0], L"_%03zu.mxf", index);
  return ForwardSlashes(Join(Folder(takeListPath), Stem(takeListPath))) + digits;
}

// Corrects the case of the last path component only. With no match the input comes back unchanged,
// so the result may not exist.
std::wstring ResolveNoCase(const std::wstring& path) {
  if (path.empty() || PathExists(path)) return path;
  const std::wstring found = FindCompanion(Folder(path), FileName(path));
  return found.empty() ? path : found;
}

}  // namespace clipfiles
