// libFuzzer harness of the QuickTime atom reader: any byte string is scanned
// as a whole file; the scan must end without a fault and hold no more than
// its limits allow.
#include "readers/MovAtomParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  CMovAtomParser parser;
  (void)parser.Scan(in, size);
  if (parser.AudioChannels() > CMovAtomParser::kMaxChannels) std::abort();
  if (parser.Keys().size() > CMovAtomParser::kMaxKeys) std::abort();
  for (const auto& [name, value] : parser.Keys()) {
    if (name.size() > 119 || value.size() > CMovAtomParser::kMaxValueBytes) std::abort();
  }
  return 0;
}
