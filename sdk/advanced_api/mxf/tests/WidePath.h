// A path as the engine's wide-character calls take it.
#pragma once

#include <filesystem>
#include <string>

inline std::wstring W(const std::filesystem::path& p) { return p.wstring(); }
