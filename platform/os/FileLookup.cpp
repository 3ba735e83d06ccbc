/*
 * Finds a folder entry by name without regard to case, for file systems that do distinguish case.
 * An exact match is answered without a scan; otherwise the folder's entries are compared with the
 * name one code point at a time, each folded to upper case. If several entries match, the smallest
 * by byte order is chosen, so the result does not depend on directory order. An empty path means
 * nothing was found.
 */
#include "platform/os/FileLookup.h"

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>
#include <string>
#include <system_error>

namespace platform::os {
namespace {

// The C.UTF-8 character classes, independent of the process's own locale.
locale_t Utf8Locale() {
  // Created once and kept for the life of the process; null if the system lacks this locale.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// Reads one code point; an invalid or truncated sequence yields one byte,
// marked above the Unicode range so that it only equals the same byte.
char32_t NextFolded(std::string_view s, std::size_t& i) {
  // The caller must ensure i < s.size(). Every return path advances i by at least one byte, which
  // is what ends the caller's loop.
  const auto b0 = static_cast<unsigned char>(s[i]);
  const auto raw = [&]() {
    ++i;
    return static_cast<char32_t>(0x110000u + b0);
  };
  std::size_t len = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    len = 1;
    cp = b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07u;
  } else {
    return raw();
  }
  if (i + len > s.size()) return raw();
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0u) != 0x80u) return raw();
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // Overlong forms, surrogates and values above U+10FFFF are not text.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return raw();
  }
  i += len;
  if (cp < 0x80) {
    // ASCII is folded without the locale, so it works even when that could not be created.
    return (cp >= 'a' && cp <= 'z') ? cp - ('a' - 'A') : cp;
  }
  const locale_t loc = Utf8Locale();
  // Without the locale, letters beyond ASCII match only in the same case.
  if (loc == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), loc));
}

}  // namespace

bool NamesEqualNoCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // The two cases of a letter can differ in byte length, so each name has its own index.
    if (NextFolded(a, i) != NextFolded(b, j)) return false;
  }
  return i == a.size() && j == b.size();
}

std::filesystem::path FindFileNoCase(const std::filesystem::path& folder, std::string_view name) {
  namespace fs = std::filesystem;
  // The name has to be a single component; a slash or ".." would lead out of the folder being
  // searched.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return {};
  }
  std::error_code ec;
  const fs::path exact = folder / fs::path(std::string(name));
  // The link itself is examined, not its target, so a dangling link still counts as found.
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;

  fs::directory_iterator it(folder, ec);
  if (ec) return {};
  std::string best;
  bool found = false;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string entry = it->path().filename().native();
    if (!NamesEqualNoCase(entry, name)) continue;
    // With both "README" and "Readme" present, "README" wins, since 'E' (0x45) sorts before 'e'
    // (0x65).
    if (!found || entry < best) {
      best = entry;
      found = true;
    }
  }
  if (!found) return {};
  return folder / best;
}

}  // namespace platform::os
