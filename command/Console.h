// Tarnwick's console: the user's locale, the wide argument texts and the one
// failure line every refusal prints.
//
// Everything the program writes (help, version, failures, the parameter
// report) goes through the narrow standard streams as UTF-8: the C library
// fixes a stream's orientation at its first write, so wide and narrow writes
// on one stream would lose lines.
#pragma once

#include <string>
#include <string_view>

// The version text `--version` prints and the writers record.
inline constexpr char kTarnwickVersion[] = "5.2.0.06040";

// Exit status of every failed run (the shell sees 255).
inline constexpr int kExitFailure = -1;

// Installs as global locale the current one with its character-type category
// taken from the user's environment. A locale name the C library does not
// know falls back to "C.UTF-8", then to "C".
void InstallUserLocale();

// One process argument as wide text. Arguments are UTF-8; invalid bytes
// become U+FFFD. The text ends at its first null character.
std::wstring WidenArguments(std::string_view narrow);

// Writes "failed : [" text "]" and a line end to standard error, flushed.
// A cause (what the user can act on: a folder and the system's reason)
// follows the closing bracket after one space.
void PrintFailure(std::string_view text, std::string_view cause = {});

// Reports "invalid <" option "> parameter" through PrintFailure.
void InvalidParameterText(std::string_view option);
