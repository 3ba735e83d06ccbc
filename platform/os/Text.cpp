/*
 * Converts text between UTF-8, UTF-16 and wide strings, where a wide character holds one whole
 * code point, as on Linux with its 32-bit wchar_t. Malformed input does not stop a conversion: it
 * is replaced by U+FFFD and reading goes on behind it.
 */
#include "platform/os/Text.h"

#include <cstdint>

namespace platform::os {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Surrogates are excluded because they are only halves of UTF-16 pairs, not characters.
bool IsScalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  if (!IsScalar(c)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::wstring Utf8ToWide(std::string_view in) {
  std::wstring out;
  // Each input byte yields at most one wide character, so this is enough for the whole result.
  out.reserve(in.size());
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    if (b0 < 0x80) {
      out.push_back(static_cast<wchar_t>(b0));
      ++i;
      continue;
    }
    int len = 0;
    char32_t c = 0;
    char32_t min = 0;
    // C0 and C1 could only begin overlong forms, and bytes above F4 only values beyond U+10FFFF.
    // They end in the last branch, as does a stray continuation byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      // min is the smallest value that needs this length: E0 80 80 decodes to 0, below 0x800, and
      // is rejected as overlong.
      len = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
      out.push_back(static_cast<wchar_t>(kReplacement));
      ++i;
      continue;
    }
    // Consume the longest valid prefix; a broken sequence yields one U+FFFD.
    std::size_t j = 1;
    bool ok = true;
    for (; j < static_cast<std::size_t>(len); ++j) {
      if (i + j >= n) {
        ok = false;
        break;
      }
      const auto b = static_cast<unsigned char>(in[i + j]);
      if ((b & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (b & 0x3F);
    }
    if (!ok || c < min || !IsScalar(c)) {
      out.push_back(static_cast<wchar_t>(kReplacement));
      // In E2 82 41 the third byte breaks the sequence with j = 2, so two bytes are skipped and 41
      // is read next as 'A'. A complete but invalid sequence is skipped whole.
      i += ok ? static_cast<std::size_t>(len) : j;
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += static_cast<std::size_t>(len);
  }
  return out;
}

std::string WideToUtf8(std::wstring_view in) {
  std::string out;
  out.reserve(in.size());
  // A negative wchar_t turns into a value far above U+10FFFF here, which AppendUtf8 replaces.
  for (wchar_t w : in) AppendUtf8(out, static_cast<char32_t>(static_cast<std::uint32_t>(w)));
  return out;
}

std::u16string WideToUtf16(std::wstring_view in) {
  std::u16string out;
  out.reserve(in.size());
  for (wchar_t w : in) {
    char32_t c = static_cast<char32_t>(static_cast<std::uint32_t>(w));
    if (!IsScalar(c)) c = kReplacement;
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // U+1F600 leaves 0xF600; its upper part 0x3D gives D83D and its low ten bits 0x200 give
      // DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

std::wstring Utf16ToWide(std::u16string_view in) {
  std::wstring out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char16_t u = in[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      // The reverse: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      const char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      out.push_back(static_cast<wchar_t>(c));
      // Skips the low half, which has been used already.
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // Only the unpaired half is replaced; the unit after it is then read on its own.
      out.push_back(static_cast<wchar_t>(kReplacement));
    } else {
      out.push_back(static_cast<wchar_t>(u));
    }
  }
  return out;
}

}  // namespace platform::os
