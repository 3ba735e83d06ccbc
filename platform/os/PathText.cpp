/*
 * Converts between paths and wide strings, treating a path's native bytes as UTF-8; invalid bytes
 * become U+FFFD and so do not survive a round trip.
 */
#include "platform/os/PathText.h"

#include "platform/os/Text.h"

namespace platform::os {

std::filesystem::path PathFromWide(std::wstring_view wide) { return std::filesystem::path(WideToUtf8(wide)); }

std::wstring WideFromPath(const std::filesystem::path& path) { return Utf8ToWide(path.native()); }

}  // namespace platform::os
