/*
 * Lists folders and decides which paths are clips the engine can open. GetPathChild2 turns POSIX
 * file status into attribute bits, and IsFileExtMxf can take such a value to skip unsuitable
 * entries early. The clip tests start with the file name, and those that need more then go to the
 * disk. IsFileExtSmi goes furthest, checking a take's UMID list against the metadata of its chunk
 * files. Nothing is cached, so each answer holds only for the moment of the call.
 */
#include "host/HostPaths.h"

#include <fendrel/ClipInfo.h>
#include <fendrel/Log.h>
#include <fendrel/UtilityHelper.h>
#include "base/PathUtils.h"
#include "nrt/NrtMeta.h"
#include "nrt/SmiXml.h"
#include "platform/os/FileLookup.h"
#include "platform/os/Text.h"
#include "mxf/MxfMeta.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;
using namespace corvel;

namespace {

// With indexes starting at 0, the last chunk looked at is number 998, which still fits the
// three-digit names of MakeSmiClipFileName.
constexpr std::size_t kMaxTakeUmids = 999;

bool HaveTexts(const char* caller, const char* label) { return caller != nullptr && label != nullptr; }

bool EndsWithSeparator(const std::wstring& path) {
  return !path.empty() && (path.back() == L'/' || path.back() == L'\\' || path.back() == L':');
}

// Adds a slash only where one is needed: "/a" and "b" give "/a/b", and so do "/a/" and "b". An
// empty folder gives the bare name, not a path at the root.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  return EndsWithSeparator(folder) ? folder + name : folder + L"/" + name;
}

// Only "/" separates here; a backslash counts as part of the name.
std::size_t NameStart(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? 0 : slash + 1;
}

// Folder part of a path without its trailing "/" ("" for a bare name).
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t start = NameStart(path);
  if (start == 0) return {};
  // The root keeps its slash: "/a.mxf" gives "/", not "", which would mean a bare name in the
  // current folder. "/v/a.mxf" has start 3 and gives "/v".
  if (start == 1) return L"/";
  return path.substr(0, start - 1);
}

// File name without its extension.
std::wstring StemOf(const std::wstring& path) {
  const std::size_t start = NameStart(path);
  const std::wstring name = path.substr(start);
  // Only the last extension goes: "a.b.mxf" gives "a.b".
  const std::size_t dot = name.find_last_of(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// The companion file called name beside path, whatever the case of its name
// on disk.
bool CompanionExists(const std::wstring& path, const std::wstring& name) {
  const std::wstring folder = FolderOf(path);
  const fs::path dir = folder.empty() ? fs::path(".") : ToFsPath(folder);
  return !platform::os::FindFileNoCase(dir, platform::os::WideToUtf8(name)).empty();
}

std::uint32_t AttributesOf(const fs::directory_entry& entry, const std::string& name, bool& listable) {
  // Set first, so the early return below leaves a vanished entry unlisted.
  listable = false;
  std::error_code ec;
  const fs::file_status st = entry.status(ec);  // follows links
  if (ec || !fs::exists(st)) return 0;  // dangling link or vanished entry
  std::uint32_t attr = 0;
  if (!name.empty() && name.front() == '.') attr |= fileattr::HIDDEN;
  if (fs::is_directory(st)) {
    attr |= fileattr::DIRECTORY;
    listable = (attr & (fileattr::HIDDEN | fileattr::SYSTEM)) == 0;
    return attr;
  }
  if (fs::is_regular_file(st)) {
    attr |= fileattr::ARCHIVE;
    const fs::perms writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // READONLY means that no write bit is set for owner, group or others. Mode 0444 gets it, 0464
    // does not, whoever is asking.
    if ((st.permissions() & writable) == fs::perms::none) attr |= fileattr::READONLY;
  } else {
    // Neither folder nor regular file: sockets, pipes and devices end up here.
    attr |= fileattr::SYSTEM;
  }
  listable = (attr & fileattr::FILE_ANY) != 0 && (attr & fileattr::FILE_EXCLUDED) == 0;
  return attr;
}

}  // namespace

void GetPathChild2(const std::wstring& folder, std::vector<std::wstring>& children,
                   std::vector<std::uint32_t>& attributes, const char* caller, const char* label) {
  // Cleared before anything can fail, so an unreadable folder gives two empty lists. The lists run
  // in parallel: attributes[i] belongs to children[i]. Their order is whatever the directory
  // iterator yields, which is unspecified.
  children.clear();
  attributes.clear();
  // The pattern with "*" is used only in the log messages; the iterator opens the folder itself.
  const std::string pattern = platform::os::WideToUtf8(JoinPath(folder, L"*"));
  std::error_code ec;
  fs::directory_iterator it(ToFsPath(folder), ec);
  if (ec) {
    if (HaveTexts(caller, label)) {
      CRV_LOG2(3, "<%s> <%s: %s>", caller, label, pattern.c_str());
    } else {
      CRV_LOG2(3, " GetPathChild2: find first %s", pattern.c_str());
    }
    return;
  }
  // The error_code form of increment doesn't throw on a read error; the loop ends and the entries
  // found so far stay in the lists.
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    bool listable = false;
    const std::uint32_t attr = AttributesOf(*it, name, listable);
    if (!listable) continue;
    children.push_back(JoinPath(folder, platform::os::Utf8ToWide(name)));
    attributes.push_back(attr);
  }
}

bool IsDirectoryPath(const std::wstring& path, const char* caller, const char* label) {
  if (!PathExists(path, caller, label)) return false;
  std::error_code ec;
  const fs::file_status st = fs::status(ToFsPath(path), ec);
  // The path can still vanish or become unreadable after PathExists has said yes.
  if (ec) {
    if (HaveTexts(caller, label)) CRV_LOG2(3, "<%s> <%s: %s>", caller, label, ec.message().c_str());
    return false;
  }
  return fs::is_directory(st);
}

bool IsRegularFilePath(const std::wstring& path) {
  try {
    std::error_code ec;
    // status follows links, so a link to a regular file counts as one.
    const fs::file_status st = fs::status(ToFsPath(path), ec);
    return !ec && fs::is_regular_file(st);
  } catch (...) {
    return false;
  }
}

std::wstring GetFileExt(const std::wstring& path) {
  const std::size_t start = NameStart(path);
  const std::size_t dot = path.find_last_of(L'.');
  // A dot before the name belongs to a folder: "/a.b/c" has no extension. The result includes the
  // dot, as in ".mxf".
  if (dot == std::wstring::npos || dot < start) return {};
  return path.substr(dot);
}

// upperExt must be given in capitals with its dot, because only the path's side is folded. The
// folding covers a to z alone and so doesn't depend on the locale.
bool HasFileExt(const std::wstring& path, const wchar_t* upperExt) {
  const std::wstring ext = GetFileExt(path);
  const std::wstring want = upperExt;
  if (ext.size() != want.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i) {
    wchar_t c = ext[i];
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (c != want[i]) return false;
  }
  return true;
}

bool IsFileExtMxf(const std::wstring& path, std::uint32_t attributes) {
  if (!HasFileExt(path, L".MXF")) return false;
  // Zero means the caller has no attributes to offer, so this test is skipped. Otherwise the entry
  // needs a FILE_ANY bit and no FILE_EXCLUDED bit.
  if (attributes != 0 &&
      ((attributes & fileattr::FILE_ANY) == 0 || (attributes & fileattr::FILE_EXCLUDED) != 0))
    return false;
  CMxfMeta reader;
  if (reader.IsSupportedFormat(path)) return true;
  // An interrupted recording: the reader refuses the file, but the recorder's
  // recovery file beside it marks it as a clip.
  return CompanionExists(path, StemOf(path) + L".rsv");
}

bool IsFileExtMov(const std::wstring& path) {
  // The name is tested first, so other files cost no disk access.
  return HasFileExt(path, L".MOV") && IsRegularFilePath(path) &&
         Common::CUtilityHelper::is_search_directory(path);
}

// These three go by the name alone; a folder or a missing path with the right extension passes
// too.
bool IsFileExtDpx(const std::wstring& path) { return HasFileExt(path, L".DPX"); }
bool IsFileExtExr(const std::wstring& path) { return HasFileExt(path, L".EXR"); }
bool IsFileExtTiff(const std::wstring& path) { return HasFileExt(path, L".TIFF") || HasFileExt(path, L".TIF"); }

std::wstring MakeSmiClipFileName(const std::wstring& smiPath, std::size_t index) {
  std::wstring number = std::to_wstring(index);
  // Pads to at least three digits: index 7 of "/v/A001.smi" gives "/v/A001_007.mxf", while index
  // 1000 would keep all four.
  if (number.size() < 3) number.insert(0, 3 - number.size(), L'0');
  return JoinPath(FolderOf(smiPath), StemOf(smiPath) + L"_" + number + L".mxf");
}

bool IsFileExtSmi(const std::wstring& path) {
  try {
    if (!HasFileExt(path, L".SMI") || !IsRegularFilePath(path) ||
        !Common::CUtilityHelper::is_search_directory(path))
      return false;
    // For "A001.smi" the companion is "A001M01.xml", found in any letter case. Without it the list
    // is not even read.
    if (!CompanionExists(path, StemOf(path) + L"M01.xml")) return false;

    std::vector<std::wstring> umids;
    std::wstring listUmid;
    CSmiXml smi;
    if (!smi.GetUMIDList(path, umids, listUmid)) return false;
    if (umids.size() > kMaxTakeUmids) umids.resize(kMaxTakeUmids);

    // One matching chunk is enough to accept the take. A chunk that is missing, of another codec
    // or unreadable is passed over, but an exception ends the whole test with false.
    for (std::size_t i = 0; i < umids.size(); ++i) {
      // Chunk files are matched by the exact name the take adder builds.
      const std::wstring chunk = MakeSmiClipFileName(path, i);
      if (!IsRegularFilePath(chunk) || !PathExists(chunk)) continue;
      CMxfMeta reader;
      const std::uint32_t codec = reader.ReadMeta(chunk, 0);
      if (!IsTakeChunkCodec(codec)) continue;
      auto model = std::make_unique<CNrtMeta>();
      // path is the .SMI file, not the chunk; the chunk's metadata reaches the model through
      // reader, which must have run ReadMeta first.
      if (!model->Read(METADATATYPE_MXF, path, &reader)) continue;
      CLIP_INFO info;
      if (model->GetNrtData(0, &info) != rc::OK || !info.bValid) continue;
      // The match is by position: entry 2 of the list is compared with the "_002" chunk only, so a
      // listed UMID found in another chunk doesn't count.
      if (info.targetMaterialUmidRef == umids[i]) return true;
    }
    return false;
  } catch (...) {
    CRV_LOG2(3, "<IsFileExtSmi> <Exception>");
    return false;
  }
}
