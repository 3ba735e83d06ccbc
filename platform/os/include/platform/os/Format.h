// Bounded printf formatting whose callers rely on one truncation contract: a
// text that does not fit is reported as -1 instead of the length it would
// have had.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace platform::os {

// Formats into buf (capacity cap, cap > 0). Returns the number of characters
// written (the text is always NUL-terminated), or -1 when formatting failed or
// the text needed more than cap - 1 characters; buf then holds the truncated,
// NUL-terminated text. A null buf or cap 0 gives -1.
int VFormatBounded(char* buf, std::size_t cap, const char* format, va_list args);
int FormatBounded(char* buf, std::size_t cap, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Wide-text form (wchar_t is UTF-32 here).
int VFormatBoundedW(wchar_t* buf, std::size_t cap, const wchar_t* format, va_list args);
int FormatBoundedW(wchar_t* buf, std::size_t cap, const wchar_t* format, ...);

}  // namespace platform::os
