// Reading of the text LUT formats (1D tables, .cube, 3x3 matrices): line
// rules, tokens, numbers, paths, and the .cube parser shared by the LUT
// registry and the user-gamma import.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace lut_text {

// Lines up to each line feed; empty lines and lines whose first character is
// "#" are skipped; one trailing line feed and then one carriage return are
// removed, and a line that is then empty is skipped.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : in_(in) {}
  bool next(std::string& line);

 private:
  std::istream& in_;
};

// Tokens separated by runs of spaces and tabs.
std::vector<std::string_view> Tokens(std::string_view line);

// The token's leading decimal integer (0 when it has none), saturated to the
// 32-bit range. Independent of the process locale.
std::int32_t ReadInt(std::string_view token);
// The token's leading decimal floating-point number (0 when it has none).
// Independent of the process locale.
double ReadReal(std::string_view token);

// The file name without its last extension, as wide text.
std::wstring WideStem(const std::filesystem::path& path);
// True when the path's extension (with its dot) is one of exts, compared
// without regard to ASCII case.
bool HasExtension(const std::filesystem::path& path, std::initializer_list<std::string_view> exts);

// A parsed .cube 3D LUT.
struct CubeText {
  std::int32_t edge = 0;      // LUT_3D_SIZE
  std::int32_t profile = 0;   // PROFILE_ID
  bool hasProfile = false;
  double minimum = 0.0;       // LUT_3D_INPUT_RANGE
  double maximum = 1.0;
  std::int64_t lastEntry = -1;  // index of the last data line read
  std::vector<float> table;     // edge^3 entries of four floats, blue fastest
};

enum class CubeStatus {
  Ok,
  TooBig,          // LUT_3D_SIZE above 66
  TooManyEntries,  // more data lines than edge^3
  NoSize,          // no LUT_3D_SIZE, or one of 0 or less
  TooFewEntries,   // fewer data lines than edge^3
  SecondSize,      // a second LUT_3D_SIZE line
};

// Reads a .cube: TITLE ignored; LUT_3D_INPUT_RANGE with two values; the
// LUT_3D_SIZE line; PROFILE_ID; after the size line every line of exactly
// three tokens is the next lattice point (red fastest in the file, stored
// blue fastest). Other lines are ignored. With trace set, the engine's trace
// lines of the .cube loader are logged.
CubeStatus ParseCube(std::istream& in, CubeText& out, bool trace);

}  // namespace lut_text
