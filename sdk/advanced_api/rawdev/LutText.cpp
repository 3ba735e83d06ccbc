/*
 * Turns the text of LUT files into numbers. LineReader reduces a stream to lines with content,
 * Tokens cuts such a line into views, and ReadInt and ReadReal convert single views, giving 0 for
 * text that is no number. ParseCube drives all four to fill a CubeText and reports structural
 * errors through CubeStatus. The only state carried between calls is the stream position that a
 * LineReader moves forward.
 */
#include "rawdev/LutText.h"

#include <fendrel/Log.h>
#include "platform/os/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace lut_text {

bool LineReader::next(std::string& line) {
  while (std::getline(in_, line)) {
    // getline has already dropped the line feed.
    if (line.empty() || line[0] == '#') continue;
    // A carriage return left in place would become part of the last token, because Tokens splits
    // only at spaces and tabs.
    if (line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    return true;
  }
  return false;
}

// The views point into the caller's text and are valid only until it changes. A line of blanks
// gives an empty vector.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

namespace {

// Skips a leading '+' (std::from_chars accepts only '-').
std::string_view SkipPlus(std::string_view token, bool& negative) {
  negative = false;
  if (!token.empty() && token[0] == '+') {
    token.remove_prefix(1);
    if (!token.empty() && token[0] == '-') return {};  // "+-5" is no number
  }
  if (!token.empty() && token[0] == '-') negative = true;
  return token;
}

}  // namespace

std::int32_t ReadInt(std::string_view token) {
  bool negative = false;
  token = SkipPlus(token, negative);
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // On overflow from_chars leaves value at 0, so the sign noted by SkipPlus picks the limit.
    return negative ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
  }
  if (ec != std::errc()) return 0;
  // Values that fit 64 bits but not 32 are clamped here: 3000000000 becomes 2147483647.
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

double ReadReal(std::string_view token) {
  bool negative = false;
  token = SkipPlus(token, negative);
  double value = 0.0;
  const auto [ptr, ec] =
      std::from_chars(token.data(), token.data() + token.size(), value, std::chars_format::general);
  (void)ptr;
  // Unlike ReadInt, a number out of range gives 0 here, not a limit.
  if (ec != std::errc()) return 0.0;
  return value;
}

std::wstring WideStem(const std::filesystem::path& path) {
  return platform::os::Utf8ToWide(path.stem().string());
}

// Only the path's extension is folded, so exts must be in lower case.
bool HasExtension(const std::filesystem::path& path, std::initializer_list<std::string_view> exts) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return std::find(exts.begin(), exts.end(), std::string_view(ext)) != exts.end();
}

CubeStatus ParseCube(std::istream& in, CubeText& out, bool trace) {
  constexpr std::int32_t kMaxEdge = 66;
  out = CubeText{};
  LineReader reader(in);
  std::string line;
  std::int64_t points = 0;
  while (reader.next(line)) {
    const std::vector<std::string_view> tok = Tokens(line);
    if (tok.empty()) continue;
    // Tested first because a title of two words makes three tokens and would otherwise count as a
    // lattice point.
    if (tok[0] == "TITLE") continue;
    if (tok[0] == "LUT_3D_INPUT_RANGE" && tok.size() == 3) {
      out.minimum = ReadReal(tok[1]);
      out.maximum = ReadReal(tok[2]);
      if (trace) CRV_LOG2(3, "<CLutManager::load3DLut> input range %f to %f", out.minimum, out.maximum);
      continue;
    }
    if (tok[0] == "LUT_3D_SIZE" && tok.size() == 2) {
      const std::string sizeText(tok[1]);
      if (trace) CRV_LOG2(3, "<CLutManager::load3DLut> lengh (%d) = %s", static_cast<int>(tok.size()), sizeText.c_str());
      // A second size line would leave a table half filled from the first.
      if (out.edge != 0 || !out.table.empty()) return CubeStatus::SecondSize;
      const std::int32_t n = ReadInt(tok[1]);
      if (n > kMaxEdge) return CubeStatus::TooBig;
      if (n <= 0) return CubeStatus::NoSize;
      out.edge = n;
      points = static_cast<std::int64_t>(n) * n * n;
      // The fourth float of each entry is never written later and stays 0.
      out.table.assign(static_cast<std::size_t>(points) * 4, 0.0f);
      continue;
    }
    if (tok[0] == "PROFILE_ID" && tok.size() == 2) {
      out.profile = ReadInt(tok[1]);
      out.hasProfile = true;
      if (trace) CRV_LOG2(3, "<CLutManager::load3DLut> profile = %d", out.profile);
      continue;
    }
    if (tok.size() == 3 && out.edge > 0) {
      const std::int64_t c = ++out.lastEntry;
      if (c >= points) return CubeStatus::TooManyEntries;
      const std::int64_t n = out.edge;
      const std::int64_t r = c % n;
      const std::int64_t g = (c / n) % n;
      const std::int64_t b = c / (n * n);
      const std::size_t at = static_cast<std::size_t>(((r * n + g) * n + b) * 4);
      out.table[at + 0] = static_cast<float>(ReadReal(tok[0]));
      out.table[at + 1] = static_cast<float>(ReadReal(tok[1]));
      out.table[at + 2] = static_cast<float>(ReadReal(tok[2]));
      continue;
    }
  }
  if (out.edge <= 0) return CubeStatus::NoSize;
  // lastEntry is an index, hence the + 1: edge 2 needs it to reach 7.
  if (out.lastEntry + 1 < points) return CubeStatus::TooFewEntries;
  return CubeStatus::Ok;
}

}  // namespace lut_text
