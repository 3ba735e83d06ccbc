// Text conversions between the engine's 8-bit text, which is UTF-8, and its
// wide text (wchar_t, 32 bits), which is UTF-32. Invalid input decodes to
// U+FFFD and never fails.
#pragma once

#include <string>
#include <string_view>

namespace platform::os {

// UTF-8 to wide text; each invalid or truncated sequence becomes U+FFFD.
std::wstring Utf8ToWide(std::string_view utf8);
// Wide text to UTF-8; a value that is not a Unicode scalar (surrogates,
// values above U+10FFFF) becomes U+FFFD.
std::string WideToUtf8(std::wstring_view wide);
// Appends the UTF-8 form of one code point to `out` (U+FFFD for a value that
// is not a Unicode scalar).
void AppendUtf8(std::string& out, char32_t codePoint);

// UTF-16 (xerces-c's XMLCh) conversions, the one place they happen.
std::u16string WideToUtf16(std::wstring_view wide);
std::wstring Utf16ToWide(std::u16string_view utf16);

}  // namespace platform::os
