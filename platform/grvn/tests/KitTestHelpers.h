// Small helpers the kit's test sources share.
#pragma once

#include "grvn/ValueTypes.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace grvntest {

// The condition of the assertion failure the call throws, or "(no failure)".
inline std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const util::assertion_failure& e) {
    return e.condition();
  }
  return "(no failure)";
}

// Bytes from hexadecimal digits; anything else in the text is ignored.
inline std::vector<std::uint8_t> hex(const std::string& text) {
  std::vector<std::uint8_t> out;
  std::string digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::vector<std::uint8_t> concat(const std::vector<std::vector<std::uint8_t>>& parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The bytes as an in-memory stream, copied whole rather than byte by byte
// (test code is built without optimisation, and some files run to
// megabytes).
inline std::shared_ptr<std::istream> memoryStream(const std::vector<std::uint8_t>& bytes) {
  return std::make_shared<std::istringstream>(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace grvntest
