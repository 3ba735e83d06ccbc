// Log lines as the log capture shows them: "[<verbosity>] [<severity>] <text>".
#pragma once

#include <string>

inline std::string E(const std::string& text) { return "[0] [ERROR] " + text; }
inline std::string I2(const std::string& text) { return "[2] [INFO_] " + text; }
inline std::string W1(const std::string& text) { return "[1] [WARN_] " + text; }
