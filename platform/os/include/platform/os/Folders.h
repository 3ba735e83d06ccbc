// Where a program finds its own files and the user's documents.
#pragma once

#include <filesystem>

namespace platform::os {

// The folder that holds the running program file (the target of
// /proc/self/exe). Empty when the system does not say.
std::filesystem::path ProgramFolder();

// The running program's data folder: ProgramFolder() / "Data".
std::filesystem::path ProgramDataFolder();

// The user's documents folder, as the desktop names it: XDG_DOCUMENTS_DIR of
// "user-dirs.dirs" in $XDG_CONFIG_HOME (or ~/.config when that is unset or
// not absolute), with "$HOME" at its start replaced by the home folder;
// otherwise (no such file or line, or a value that is neither absolute nor
// "$HOME"-relative) $HOME/Documents.
std::filesystem::path DocumentsFolder();

}  // namespace platform::os
