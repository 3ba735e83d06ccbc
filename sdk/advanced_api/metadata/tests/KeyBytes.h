// Test helper: a KLVKey from its dotted text, parsed independently of the code
// under test.
#pragma once

#include "grvn/KLVKey.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

inline KLVKey K(const std::string& dotted) {
  if (dotted.size() != 47) {
    throw std::invalid_argument("test key text must have 47 characters: " + dotted);
  }
  KLVKey k;
  for (std::size_t i = 0; i < 16; ++i) {
    k.bytes[i] = static_cast<std::uint8_t>(std::stoul(dotted.substr(3 * i, 2), nullptr, 16));
  }
  return k;
}

inline KLVKey withByte(KLVKey k, std::size_t index, std::uint8_t value) {
  k.bytes[index] = value;
  return k;
}
