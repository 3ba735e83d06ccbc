// Shared static helpers of the engine: wide formatting, text conversion
// (the 8-bit side is UTF-8), bounds-checked wrappers of C runtime calls and
// the path tests used by the card scan and the local host.
//
// The bounded wrappers report a caller error (null pointer, short
// destination) with errno EINVAL or ERANGE and answer null or -1.
#pragma once

#include "FendrelExport.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace corvel {

namespace drive {
// Card-reader kind of the drive that holds a path.
enum VANTORIX_DRIVE : std::int32_t {
  VANTORIX_DRIVE_NONE = 0,      // neither reader
  VANTORIX_DRIVE_KAR_P6 = 1,    // a KAR-P6 dock
  VANTORIX_DRIVE_ZELTO_J2 = 2,  // a Zelto-J2 card reader
};
}  // namespace drive

namespace Common {

class FENDREL_API CUtilityHelper {
 public:
  // Count argument of _snprintf / _vsnprintf / _strncpy / _wcsncpy: write
  // what fits and report the truncation instead of failing.
  static constexpr std::size_t TRUNCATE = static_cast<std::size_t>(-1);

  CUtilityHelper() = delete;

  // Replaces out with the formatted text; out stays empty when the text
  // cannot be formatted (bad format, encoding error, allocation failure).
  // The format follows the C library: wide text is "%ls", "%s" is 8-bit
  // text.
  static void Format(std::wstring& out, const wchar_t* format, ...);

  // 8-bit (UTF-8) text of length bytes (-1: up to its terminator) to wide
  // text, cut at the first NUL; invalid bytes become U+FFFD. A null text or a
  // length of 0 or below -1 gives an empty string.
  static std::wstring _MultiByteToWideChar(const char* text, int length);
  // Wide text of length characters (-1: up to its terminator) to UTF-8, same
  // rules.
  static std::string _WideCharToMultiByte(const wchar_t* text, int length);

  // Opens a file with fopen's modes; other processes may read and write it
  // meanwhile. Null on failure (errno set).
  static FILE* _fopen(const wchar_t* name, const wchar_t* mode);
  static FILE* _fopen(const char* name, const char* mode);

  // UTC / local broken-down time of seconds since 1970-01-01 UTC: out, or
  // null when out is null (EINVAL) or the time cannot be represented.
  static std::tm* _gmtime(std::tm* out, std::int64_t time);
  static std::tm* _localtime(std::tm* out, std::int64_t time);

  // count 0: dest untouched, answered as is. Null dest: null. Null src or
  // destSize below count: dest zeroed over destSize, null. Else copies.
  static void* _memcpy(void* dest, std::size_t destSize, const void* src, std::size_t count);
  // count 0: dest. A null pointer or destSize below count: null, nothing
  // written. Else an overlap-safe copy; answers dest.
  static void* _memmove(void* dest, std::size_t destSize, const void* src, std::size_t count);

  // Formats at most count characters (TRUNCATE: as many as fit) into buf of
  // size characters, always terminated. Answers the length written, or -1
  // when the text was cut at count or at the buffer (TRUNCATE or count below
  // size). A text that needs more room than size while count asks for more
  // leaves buf empty, sets ERANGE and answers -1. Null buf, size 0 or a null
  // format: EINVAL, -1.
  static int _snprintf(char* buf, std::size_t size, std::size_t count, const char* format, ...)
      FENDREL_PRINTF(4, 5);
  static int _vsnprintf(char* buf, std::size_t size, std::size_t count, const char* format, va_list args);
  // Formats into buf of size wide characters. A text that does not fit
  // leaves buf empty, sets ERANGE and answers -1.
  static int _vswprintf(wchar_t* buf, std::size_t size, const wchar_t* format, va_list args);

  // Copies at most count characters of src (TRUNCATE: as many as fit) and a
  // terminator into dest of destSize characters. Answers dest, or null on
  // error: null dest or destSize 0 (EINVAL); null src (dest emptied, EINVAL);
  // a copy that does not fit while count asks for it (dest emptied, ERANGE).
  static char* _strncpy(char* dest, std::size_t destSize, const char* src, std::size_t count);
  static wchar_t* _wcsncpy(wchar_t* dest, std::size_t destSize, const wchar_t* src, std::size_t count);

  // Re-entrant tokenizer (strtok_r). Null delimiters or context, or a null
  // text with an empty context: EINVAL, null.
  static char* _strtok(char* text, const char* delimiters, char** context);

  // Integer value of the leading number of the text (blanks, sign, digits);
  // 0 for a null text or no digits; clamped to the int range.
  static int _wtoi(const wchar_t* text);

  // Whether a folder entry is shown to the user: false when the path ends in
  // a separator, cannot be read, or names a hidden (dot) entry. The optional
  // outputs (no permission, empty folder) are cleared when given.
  static bool is_search_directory(const std::wstring& path, bool* noPermission = nullptr,
                                  bool* empty = nullptr);
  // Whether the drive holding path is one of the card readers: kind gets
  // the reader (VANTORIX_DRIVE_NONE when it is neither). Only removable and
  // fixed drives are examined.
  static bool is_specified_directory(const std::wstring& path, drive::VANTORIX_DRIVE& kind);
  // Removes one trailing "/" unless it follows ":" (a drive root) or is the
  // whole path (the file-system root).
  static void normalize_path(std::wstring& path);
};

}  // namespace Common
}  // namespace corvel
