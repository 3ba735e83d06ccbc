// A path as the engine's wide-character calls take it.
#pragma once

#include "platform/os/Text.h"

#include <filesystem>
#include <string>

inline std::wstring Wide(const std::filesystem::path& p) { return platform::os::Utf8ToWide(p.string()); }
