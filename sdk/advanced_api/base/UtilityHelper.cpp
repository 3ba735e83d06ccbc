/*
 * Wraps C library and platform calls behind checked versions: wide and narrow text formatting,
 * UTF-8 conversion, file opening, broken-down time, bounded copies, tokens and number parsing,
 * plus some path and drive queries. Calls that reject an argument set errno and return null, zero
 * or -1, while Format and the two conversions answer with empty text. No state is kept between
 * calls; even _strtok leaves its position with the caller.
 */
#include <fendrel/UtilityHelper.h>

#include "platform/os/Drive.h"
#include "platform/os/Format.h"
#include "platform/os/PathText.h"
#include "platform/os/Text.h"
#include "platform/os/Time.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>

namespace corvel::Common {
namespace {

namespace fs = std::filesystem;

// Largest text Format builds, in wide characters; a format that fails even
// with this much room is taken as an error.
constexpr std::size_t kMaxFormatChars = std::size_t{1} << 24;

// Copies up to count characters or the terminator, whichever comes first, and needs one more place
// for the terminator. With destSize 4 and source "abcdef", count 3 gives "abc", count 5 gives an
// empty string and ERANGE, and TRUNCATE gives "abc".
template <typename Char>
Char* BoundedCopy(Char* dest, std::size_t destSize, const Char* src, std::size_t count) {
  if (dest == nullptr || destSize == 0) {
    errno = EINVAL;
    return nullptr;
  }
  if (src == nullptr) {
    dest[0] = Char{};
    errno = EINVAL;
    return nullptr;
  }
  std::size_t n = 0;
  while (n < count && src[n] != Char{}) ++n;  // never reads past count
  if (n >= destSize) {
    if (count != CUtilityHelper::TRUNCATE) {
      dest[0] = Char{};
      errno = ERANGE;
      return nullptr;
    }
    n = destSize - 1;
  }
  std::memmove(dest, src, n * sizeof(Char));
  dest[n] = Char{};
  return dest;
}

// A text shorter than the word yields a shorter substring and so compares unequal.
bool StartsWith(std::string_view text, std::string_view word) { return text.substr(0, word.size()) == word; }

}  // namespace

// Leaves out empty on failure. It is cleared before the arguments are read, so neither the format
// nor an argument may point into its text.
void CUtilityHelper::Format(std::wstring& out, const wchar_t* format, ...) {
  out.clear();
  if (format == nullptr) return;
  // glibc cannot measure a wide text, so format into growing buffers until
  // the text fits.
  for (std::size_t cap = 256; cap <= kMaxFormatChars; cap *= 2) {
    std::unique_ptr<wchar_t[]> buf(new (std::nothrow) wchar_t[cap]);
    if (!buf) return;
    // The list is started anew on each pass because vswprintf uses it up. Clearing errno keeps an
    // older error from being taken for this call's and ending the loop early.
    va_list args;
    va_start(args, format);
    errno = 0;
    const int n = std::vswprintf(buf.get(), cap, format, args);
    const int err = errno;
    va_end(args);
    if (n >= 0) {
      out.assign(buf.get(), static_cast<std::size_t>(n));
      out.resize(std::wcslen(out.c_str()));  // up to the terminator, as the text reads
      return;
    }
    if (err == EILSEQ || err == EINVAL) return;  // the text itself is bad, not the room
  }
}

// A length of -1 means up to the terminator; 0 and anything below -1 give empty text.
std::wstring CUtilityHelper::_MultiByteToWideChar(const char* text, int length) {
  if (text == nullptr || length == 0 || length < -1) return {};
  const std::size_t n = (length == -1) ? std::strlen(text) : static_cast<std::size_t>(length);
  std::wstring wide = platform::os::Utf8ToWide(std::string_view(text, n));
  // An explicit length may span a terminator, so the result is cut at the first one.
  wide.resize(std::wcslen(wide.c_str()));
  return wide;
}

std::string CUtilityHelper::_WideCharToMultiByte(const wchar_t* text, int length) {
  if (text == nullptr || length == 0 || length < -1) return {};
  const std::size_t n = (length == -1) ? std::wcslen(text) : static_cast<std::size_t>(length);
  std::string narrow = platform::os::WideToUtf8(std::wstring_view(text, n));
  narrow.resize(std::strlen(narrow.c_str()));
  return narrow;
}

FILE* CUtilityHelper::_fopen(const wchar_t* name, const wchar_t* mode) {
  if (name == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  // Forwards to the narrow overload; the temporary strings live until that call returns.
  return _fopen(platform::os::WideToUtf8(name).c_str(), platform::os::WideToUtf8(mode).c_str());
}

FILE* CUtilityHelper::_fopen(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  // POSIX files carry no deny modes: others may always read and write.
  return std::fopen(name, mode);
}

std::tm* CUtilityHelper::_gmtime(std::tm* out, std::int64_t time) {
  if (out == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  if (!platform::os::UtcTime(time, *out)) {
    errno = EINVAL;
    return nullptr;
  }
  return out;
}

std::tm* CUtilityHelper::_localtime(std::tm* out, std::int64_t time) {
  if (out == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  if (!platform::os::LocalTime(time, *out)) {
    errno = EINVAL;
    return nullptr;
  }
  return out;
}

// A zero count succeeds even with null pointers. On a null source or too small a target the whole
// target is zeroed, so no stale bytes remain; _memmove below leaves its target untouched instead.
void* CUtilityHelper::_memcpy(void* dest, std::size_t destSize, const void* src, std::size_t count) {
  if (count == 0) return dest;
  if (dest == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  if (src == nullptr || destSize < count) {
    std::memset(dest, 0, destSize);
    errno = (src == nullptr) ? EINVAL : ERANGE;
    return nullptr;
  }
  // memmove: a caller that overlaps the two ranges still gets its bytes.
  std::memmove(dest, src, count);
  return dest;
}

void* CUtilityHelper::_memmove(void* dest, std::size_t destSize, const void* src, std::size_t count) {
  if (count == 0) return dest;
  if (dest == nullptr || src == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  if (destSize < count) {
    errno = ERANGE;
    return nullptr;
  }
  std::memmove(dest, src, count);
  return dest;
}

int CUtilityHelper::_snprintf(char* buf, std::size_t size, std::size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = _vsnprintf(buf, size, count, format, args);
  va_end(args);
  return n;
}

// The count decides how strict the call is. With size 10, count 4 formats into 5 places, four
// characters and the terminator; count 10 or more demands that the whole text fit, else the buffer
// is emptied with ERANGE; TRUNCATE uses all 10 places.
int CUtilityHelper::_vsnprintf(char* buf, std::size_t size, std::size_t count, const char* format, va_list args) {
  if (buf == nullptr || size == 0) {
    errno = EINVAL;
    return -1;
  }
  if (format == nullptr) {
    buf[0] = '\0';
    errno = EINVAL;
    return -1;
  }
  const bool cutAtCount = count != TRUNCATE && count < size;
  if (count != TRUNCATE && !cutAtCount) {
    // All of the text is asked for: it must fit.
    const int n = platform::os::VFormatBounded(buf, size, format, args);
    if (n < 0) {
      buf[0] = '\0';
      errno = ERANGE;
    }
    return n;
  }
  const std::size_t room = cutAtCount ? count + 1 : size;
  // A negative result is handed on as it is here: a cut is an expected outcome, so this path
  // neither empties the buffer nor sets ERANGE.
  return platform::os::VFormatBounded(buf, room, format, args);
}

int CUtilityHelper::_vswprintf(wchar_t* buf, std::size_t size, const wchar_t* format, va_list args) {
  if (buf == nullptr || size == 0) {
    errno = EINVAL;
    return -1;
  }
  const int n = platform::os::VFormatBoundedW(buf, size, format, args);
  if (n < 0) {
    buf[0] = L'\0';
    errno = ERANGE;
    return -1;
  }
  return n;
}

char* CUtilityHelper::_strncpy(char* dest, std::size_t destSize, const char* src, std::size_t count) {
  return BoundedCopy(dest, destSize, src, count);
}

wchar_t* CUtilityHelper::_wcsncpy(wchar_t* dest, std::size_t destSize, const wchar_t* src, std::size_t count) {
  return BoundedCopy(dest, destSize, src, count);
}

char* CUtilityHelper::_strtok(char* text, const char* delimiters, char** context) {
  // The context is read only when text is null, so a first call may pass one that has not been
  // set.
  if (delimiters == nullptr || context == nullptr || (text == nullptr && *context == nullptr)) {
    errno = EINVAL;
    return nullptr;
  }
  return strtok_r(text, delimiters, context);
}

int CUtilityHelper::_wtoi(const wchar_t* text) {
  if (text == nullptr) {
    errno = EINVAL;
    return 0;
  }
  // Parse by hand so that neither the locale nor an overflow of long counts.
  const wchar_t* p = text;
  while (*p == L' ' || (*p >= L'\t' && *p <= L'\r')) ++p;
  bool negative = false;
  if (*p == L'+' || *p == L'-') negative = (*p++ == L'-');
  long long value = 0;
  for (; *p >= L'0' && *p <= L'9'; ++p) {
    value = value * 10 + (*p - L'0');
    // Checking after each digit keeps value at or below 2147483648 before the next multiplication,
    // so long long cannot overflow. That one step past INT_MAX is let through because
    // "-2147483648" is a valid INT_MIN; without the minus sign it is caught after the loop.
    if (value > static_cast<long long>(INT_MAX) + 1) {
      errno = ERANGE;
      return negative ? INT_MIN : INT_MAX;
    }
  }
  if (negative) return static_cast<int>(-value);
  if (value > INT_MAX) {
    errno = ERANGE;
    return INT_MAX;
  }
  return static_cast<int>(value);
}

bool CUtilityHelper::is_search_directory(const std::wstring& path, bool* noPermission, bool* empty) {
  if (noPermission != nullptr) *noPermission = false;
  if (empty != nullptr) *empty = false;
  const fs::path p = platform::os::PathFromWide(path);
  const fs::path name = p.filename();
  // A path ending in a slash has no file name and is refused here, which also keeps front() below
  // from reading an empty string.
  if (name.empty()) return false;
  std::error_code ec;
  const fs::file_status st = fs::status(p, ec);
  if (ec || !fs::exists(st)) return false;  // unreadable counts as hidden
  // Dot entries are the hidden ones here; there is no system attribute.
  return name.native().front() != '.';
}

bool CUtilityHelper::is_specified_directory(const std::wstring& path, drive::VANTORIX_DRIVE& kind) {
  // Reset first, so each early return leaves the caller with no drive kind.
  kind = drive::VANTORIX_DRIVE_NONE;
  if (path.size() < 2) return false;
  const fs::path p = platform::os::PathFromWide(path);
  const platform::os::DriveType type = platform::os::GetDriveType(p);
  if (type != platform::os::DriveType::Removable && type != platform::os::DriveType::Fixed) return false;
  const auto dev = platform::os::GetBlockDevice(p);
  if (!dev) return false;
  // Prefix matches, so whatever follows the expected word in the vendor or model text does not
  // matter. Another model from this vendor leaves the kind at none and the result false.
  if (StartsWith(dev->vendor, "TAVRIN")) {
    if (StartsWith(dev->model, "KAR-P6")) {
      kind = drive::VANTORIX_DRIVE_KAR_P6;
    } else if (StartsWith(dev->model, "Zelto-J2")) {
      kind = drive::VANTORIX_DRIVE_ZELTO_J2;
    }
  }
  return kind != drive::VANTORIX_DRIVE_NONE;
}

// Removes one trailing slash: "/a/b/" becomes "/a/b" and "a//" becomes "a/".
void CUtilityHelper::normalize_path(std::wstring& path) {
  if (path.empty() || path.back() != L'/') return;
  // "/" is the file-system root here, not an empty path: keep it.
  if (path.size() == 1) return;
  // "C:/" keeps its slash, since a bare "C:" would no longer name the root. The size check above
  // makes this index valid.
  if (path[path.size() - 2] == L':') return;
  path.pop_back();
}

}  // namespace corvel::Common
