// libFuzzer harness of the camera gamma file walker: any byte string is
// walked as a whole file; the walk must end without a fault, and every
// record it hands out must hold what the file can hold.
#include "Ce2Parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<Ce2Curve> curves;
  (void)parseCe2(reinterpret_cast<const char*>(data), size, curves);
  for (const Ce2Curve& c : curves) {
    if (c.name.size() > 32 || c.comment.size() > 32) std::abort();
    if (c.x.size() != c.y.size() || c.x.size() * 16 > size) std::abort();
    if (static_cast<std::size_t>(c.block.size()) > size) std::abort();
  }
  // Each record takes at least its fixed part.
  if (curves.size() * 368 > size) std::abort();
  return 0;
}
