// Finding a file by a name built in code. Cards made on a case-insensitive
// file system keep the case of their names when copied here, so names like
// "PRIVATE" or "...M01.xml" are looked up whatever their case.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform::os {

// True when the two UTF-8 names are equal ignoring case (simple Unicode
// case mapping). Bytes that are not valid UTF-8 only match themselves.
bool NamesEqualNoCase(std::string_view a, std::string_view b);

// The path of the entry called name inside folder: folder / name when that
// entry exists, otherwise the entry whose name equals name ignoring case (the
// first in byte order when several do). Empty when there is none, when the
// folder cannot be listed, or when name is empty, ".", ".." or holds a "/".
std::filesystem::path FindFileNoCase(const std::filesystem::path& folder, std::string_view name);

}  // namespace platform::os
