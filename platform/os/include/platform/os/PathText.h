// File-system paths from and to wide text. A path on Linux is bytes: its
// bytes are the UTF-8 form of the text, whatever the process's locale. (The
// standard library's own wide conversions go through the "C" locale and throw
// on every character outside ASCII, so wide text never becomes a path, nor a
// path wide text, any other way.)
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::os {

// The path whose bytes are the UTF-8 form of the wide text.
std::filesystem::path PathFromWide(std::wstring_view wide);
// The wide text of a path's bytes; invalid UTF-8 decodes to U+FFFD.
std::wstring WideFromPath(const std::filesystem::path& path);

}  // namespace platform::os
