// Writing a file so that a reader never sees it half written: the bytes go to
// a temporary file beside the target, which is then renamed over it, or, for
// files that must never replace anything, moved into place only while no
// entry of that name exists.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform::os {

// Writes bytes to target through a uniquely named temporary file in the same
// folder and a rename. False when any step fails; the temporary file is then
// removed and an existing target is left as it was.
bool WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes);
// The same with the permission bits the new file is created with (0600 for
// a file only its owner may read); the umask still applies.
bool WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes, unsigned mode);

enum class NewFile {
  Written,  // the target now holds exactly the bytes
  Exists,   // an entry of that name was there already; nothing changed
  Failed,   // a write, sync or move failed; nothing changed
};

// Moves from to to unless an entry named to exists (any kind, also a
// dangling symbolic link). The check and the move are one step.
NewFile PublishNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// A fresh name beside target for a temporary file that is later renamed onto
// it: target's name followed by ".tmp.<process id>.<serial>".
std::filesystem::path TempPathBeside(const std::filesystem::path& target);

// Writes bytes to a file that must not exist yet: a temporary file in the
// same folder, then PublishNoReplace. The temporary file never stays behind.
NewFile WriteNewFile(const std::filesystem::path& target, std::string_view bytes);

}  // namespace platform::os
