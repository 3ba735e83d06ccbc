// Path operations of the local host that the card and folder scans share:
// folder listing with file attributes, folder and regular-file tests, and the
// media file-type tests.
//
// Paths are wide text with "/" separators. Extensions are compared after
// upper-casing both sides, lengths equal; the extension of a path is the text
// from the last "." of its file name, the dot included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvel::fileattr {
// Attribute word of a listed entry. Linux has no such word: it is made from
// the entry's status (see GetPathChild2).
constexpr std::uint32_t READONLY = 0x01;  // regular file without any write permission
constexpr std::uint32_t HIDDEN = 0x02;    // name begins with "."
constexpr std::uint32_t SYSTEM = 0x04;    // neither a regular file nor a folder (device, pipe, socket)
constexpr std::uint32_t DIRECTORY = 0x10;
constexpr std::uint32_t ARCHIVE = 0x20;   // every regular file
constexpr std::uint32_t NORMAL = 0x80;

// A file entry must have one of these and none of the excluded ones.
constexpr std::uint32_t FILE_ANY = READONLY | ARCHIVE | NORMAL;       // 0xA1
constexpr std::uint32_t FILE_EXCLUDED = HIDDEN | SYSTEM | DIRECTORY;  // 0x16
}  // namespace corvel::fileattr

// Lists the children of one folder in the order the file system returns
// them: folders that are neither hidden nor system, and files whose
// attribute word has one of READONLY, ARCHIVE, NORMAL and none of DIRECTORY,
// SYSTEM, HIDDEN. Symbolic links are judged by what they point at; dangling
// ones are skipped. Each child path is the folder joined with the entry's
// name; attributes receives the entry's attribute word. Both lists are
// emptied first and stay empty when the folder cannot be listed, which is
// logged as "<caller> <label: folder>" when both texts are given.
void GetPathChild2(const std::wstring& folder, std::vector<std::wstring>& children,
                   std::vector<std::uint32_t>& attributes, const char* caller = nullptr,
                   const char* label = nullptr);

// PathExists(path, caller, label) and the path is a folder. A failed status
// query is logged as "<caller> <label: reason>" when both texts are given.
bool IsDirectoryPath(const std::wstring& path, const char* caller = nullptr, const char* label = nullptr);

// The path is an existing regular file (links followed); false on any error.
bool IsRegularFilePath(const std::wstring& path);

// The extension of the path's file name, from its last "." (empty when the
// name has none).
std::wstring GetFileExt(const std::wstring& path);
// The path's extension equals upperExt (given in upper case) ignoring case.
bool HasFileExt(const std::wstring& path, const wchar_t* upperExt);

// ".MXF"; with attributes other than 0 a listed file (one of 0xA1, none of
// 0x16); the MXF reader accepts the file, or the recovery file named by the
// stem followed by ".rsv" lies in the same folder (found whatever its case).
bool IsFileExtMxf(const std::wstring& path, std::uint32_t attributes = 0);
// ".MOV", a regular file, not hidden.
bool IsFileExtMov(const std::wstring& path);
// By name only: ".DPX"; ".EXR"; ".TIFF" or ".TIF".
bool IsFileExtDpx(const std::wstring& path);
bool IsFileExtExr(const std::wstring& path);
bool IsFileExtTiff(const std::wstring& path);
// A SMIL take list (".SMI", a regular file, not hidden) with its sidecar
// (stem + "M01.xml") beside it, of which at least one of the first 999
// listed UMIDs is the material UMID of its chunk file (stem + "_nnn.mxf").
// Never throws.
bool IsFileExtSmi(const std::wstring& path);

// Chunk file index of a take list: the list's folder, its stem, "_", the
// index as at least three digits and ".mxf" (T0001.SMI, 0: T0001_000.mxf).
std::wstring MakeSmiClipFileName(const std::wstring& smiPath, std::size_t index);
