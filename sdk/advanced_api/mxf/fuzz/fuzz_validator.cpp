// libFuzzer harness of the MXF file validator: each input is written to a
// file and walked. A verdict of true must come with a usable record.
#include "mxf/MxfValidator.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

// The engine logger is not part of this program.
extern "C" {
void CRV_LOG(std::int32_t, const char*, ...) {}
void CRV_LOG1(std::int32_t, const char*, ...) {}
void CRV_LOG2(std::int32_t, const char*, ...) {}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/fuzz_validator_" + std::to_string(::getpid()) + ".mxf";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  CMxfValidator validator;
  if (validator.Validate(std::wstring(path.begin(), path.end()))) {
    const MxfPosInf& p = validator.GetPosInf();
    if (p.contentPackageSize == 0 || p.firstEssenceOffset == 0 || p.recognised == 0 ||
        p.soundElementCount > 16 || p.contentPackageSize2 != p.contentPackageSize)
      std::abort();
  }
  return 0;
}
