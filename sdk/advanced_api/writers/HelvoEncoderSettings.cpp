/*
 * Builds two fixed-size items for the recording-codec encoder and its file: a settings record laid
 * out byte by byte, and a source package name. Both are computed from the arguments alone, with no
 * shared state.
 */
#include "writers/HelvoEncoderSettings.h"

namespace {

// Low byte first, independent of the host; a negative value passed through putI32 is stored as its
// two's complement, so -1 becomes four 0xFF bytes.
void putU32(std::array<std::uint8_t, 120>& r, std::size_t offset, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) r[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void putI32(std::array<std::uint8_t, 120>& r, std::size_t offset, std::int32_t v) {
  putU32(r, offset, static_cast<std::uint32_t>(v));
}

}  // namespace

std::array<std::uint8_t, 120> helvoEncoderSettings(const HelvoEncoderProfile& profile, bool threaded,
                                                   std::uint32_t parallelCount) {
  // Zeroed first, so offsets not written below stay 0.
  std::array<std::uint8_t, 120> r{};
  putU32(r, 0, 120);
  putU32(r, 12, 10);
  putI32(r, 16, -1);
  putI32(r, 20, -1);
  putU32(r, 24, 2);
  putU32(r, 28, 2);
  putU32(r, 44, threaded ? 1 : 0);
  putU32(r, 48, profile.code);
  putU32(r, 52, profile.param1);
  putU32(r, 56, profile.param2);
  putU32(r, 60, profile.param3);
  r[64] = profile.flag ? 1 : 0;
  r[66] = threaded ? 1 : 0;
  putU32(r, 68, threaded ? parallelCount : 2);
  putI32(r, 72, 40);
  putI32(r, 76, 0);
  putI32(r, 80, -1);
  putI32(r, 84, -1);
  for (std::size_t off = 88; off <= 100; off += 4) putI32(r, off, -2);
  putI32(r, 104, -1001);
  putI32(r, 108, -2);
  return r;
}

std::wstring helvoSourcePackageName(const std::wstring& clipSourcePackageName, const std::wstring& clipFileName) {
  std::wstring name = clipSourcePackageName.size() >= 8 && clipSourcePackageName[7] == L'/'
                          ? clipSourcePackageName.substr(0, 7)
                          : std::wstring(7, L' ');
  name += L'/';
  // Just the last extension goes: "ABC1234/x" with "clip.01.mxf" gives "ABC1234/clip.01", leaving
  // 32 characters for the file part.
  const std::size_t dot = clipFileName.rfind(L'.');
  name += dot == std::wstring::npos ? clipFileName : clipFileName.substr(0, dot);
  name.resize(40, L'\0');
  return name;
}
