#include "platform/os/Format.h"

#include <cstdio>
#include <cwchar>

namespace platform::os {

int VFormatBounded(char* buf, std::size_t cap, const char* format, va_list args) {
  if (buf == nullptr || cap == 0) return -1;
  if (format == nullptr) {
    buf[0] = '\0';
    return -1;
  }
  const int n = std::vsnprintf(buf, cap, format, args);
  if (n < 0) {
    buf[0] = '\0';
    return -1;
  }
  if (static_cast<std::size_t>(n) >= cap) return -1;  // truncated: buf holds cap - 1 characters
  return n;
}

int FormatBounded(char* buf, std::size_t cap, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = VFormatBounded(buf, cap, format, args);
  va_end(args);
  return n;
}

int VFormatBoundedW(wchar_t* buf, std::size_t cap, const wchar_t* format, va_list args) {
  if (buf == nullptr || cap == 0) return -1;
  if (format == nullptr) {
    buf[0] = L'\0';
    return -1;
  }
  // vswprintf already answers -1 when the text does not fit; it may leave the
  // buffer unterminated, so terminate it for callers that show what is there.
  const int n = std::vswprintf(buf, cap, format, args);
  if (n < 0) {
    buf[cap - 1] = L'\0';
    return -1;
  }
  return n;
}

int FormatBoundedW(wchar_t* buf, std::size_t cap, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = VFormatBoundedW(buf, cap, format, args);
  va_end(args);
  return n;
}

}  // namespace platform::os
