// Writing a file so that a reader never sees it half written: the bytes go to
// a temporary file beside the target, which is then renamed over it.
#pragma once

#include <filesystem>
#include <string_view>

namespace rawdev_io {

// Writes bytes to target through a uniquely named temporary file in the same
// folder and a rename. False when any step fails; the temporary file is then
// removed and an existing target is left as it was.
bool WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes);

}  // namespace rawdev_io
