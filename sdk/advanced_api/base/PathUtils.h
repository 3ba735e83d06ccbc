// File-system helpers shared by the engine: existence test, single-object
// removal and rename, each reporting plain success instead of throwing.
//
// Paths are wide text (UTF-32 here); they reach the file system as UTF-8.
// When both `caller` and `label` are given, failures are logged as
// "<caller> <label: reason>" at log level 2, severity 3.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The file-system path for wide path text (converted through UTF-8;
// platform::os::PathFromWide).
std::filesystem::path ToFsPath(std::wstring_view path);

// True when the path names an existing object of any kind (symbolic links
// are followed). A missing path is no error and logs nothing; a query that
// fails (loop of links, name too long, no access) logs and gives false.
bool PathExists(const std::wstring& path, const char* caller = nullptr, const char* label = nullptr);

// Removes one file, symbolic link or empty folder; never a folder's contents.
// True when nothing is left at the path (also when there was nothing).
bool RemovePath(const std::wstring& path, const char* caller = nullptr, const char* label = nullptr);

// Renames `from` to `to` (replacing a file at `to`). True only when the rename
// reported no error, `from` is gone and `to` exists.
bool RenamePath(const std::wstring& from, const std::wstring& to);

// Why nothing can be written in the folder, as an error number (missing,
// not a folder, not writable, no space left); 0 when nothing shows.
int FolderWriteProblem(const std::wstring& folder);

// What keeps an output from being written, for the user: "Cannot write to
// folder \"<folder>\": <reason>", the reason being the system's text for
// `error`. With error 0 the folder itself is examined (missing, not a folder,
// not writable, full) and the text ends after the folder when nothing shows.
std::wstring OutputFolderFailureText(const std::wstring& folder, int error);

// The folder part of a path text (before its last '/'; "." when it has none).
std::wstring FolderOfPathText(const std::wstring& path);
