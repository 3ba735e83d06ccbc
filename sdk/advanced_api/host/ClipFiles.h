// Names of a clip's companion files and the parts of a path they are built from.
//
// All companions lie in the clip file's folder: the NRT sidecar (stem +
// "M01.xml"), the recovery marker (stem + ".rsv"), a take's list (take +
// ".smi") and its chunk files (take + "_nnn.mxf"). A companion that is opened
// by the name built here is found whatever the case of its name on disk;
// chunk files are matched by their exact name.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace clipfiles {

// The path with every "\" turned into "/".
std::wstring ForwardSlashes(std::wstring path);
// Everything before the last "/" (or "\"); empty when there is none.
std::wstring Folder(const std::wstring& path);
// The part after the last separator.
std::wstring FileName(const std::wstring& path);
// The file name without its extension (the part from its last "." on).
std::wstring Stem(const std::wstring& path);
// folder + "/" + name (just name for an empty folder).
std::wstring Join(const std::wstring& folder, const std::wstring& name);

// The existing entry of folder whose name equals name ignoring case (the
// exact name first); empty when there is none.
std::wstring FindCompanion(const std::wstring& folder, const std::wstring& name);

// While one exists on the calling thread, FindCompanion searches each
// folder's names in one listing taken at its first search there instead of
// listing the folder again for every lookup (a rescan looks up companions of
// thousands of files in one folder). Entries made meanwhile are found only by
// their exact name.
class CompanionLookupScope {
 public:
  CompanionLookupScope();
  ~CompanionLookupScope();
  CompanionLookupScope(const CompanionLookupScope&) = delete;
  CompanionLookupScope& operator=(const CompanionLookupScope&) = delete;

  struct Listings;

 private:
  std::unique_ptr<Listings> m_listings;
  Listings* m_outer;  // the scope this one hides, restored at its end
};

// Sidecar of a media file: folder / stem + "M01.xml" as built (it may not exist).
std::wstring SidecarPathOf(const std::wstring& mediaPath);
// The existing sidecar of a media file (found ignoring case), or empty.
std::wstring FindSidecarOf(const std::wstring& mediaPath);
// Whether the media file's recovery marker (stem + ".rsv") exists.
bool HasRecoveryMarker(const std::wstring& mediaPath);

// Chunk file i of the take whose list is at takeListPath: folder and stem in
// "/" form, "_", i in three digits, ".mxf".
std::wstring ChunkPathOf(const std::wstring& takeListPath, std::size_t index);

// The path of an existing file named like path, whatever the case of its
// file name: path itself when it exists, else the entry found ignoring
// case, else path.
std::wstring ResolveNoCase(const std::wstring& path);

}  // namespace clipfiles
