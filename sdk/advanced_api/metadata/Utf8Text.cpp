#include "metadata/Utf8Text.h"

#include <utf8.h>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

}  // namespace

char32_t decodeUtf8Replacing(const char*& it, const char* end) {
  if (it >= end) return kReplacement;
  // ASCII needs no validation.
  if (static_cast<unsigned char>(*it) < 0x80u) return static_cast<char32_t>(*it++);

  // utf8-cpp's sequence validator: on success the iterator has moved past
  // the sequence; on failure it is left at the lead byte and the error tells
  // how far to skip (the same rules as utf8::replace_invalid).
  const char* cursor = it;
  std::uint32_t codePoint = 0;
  switch (utf8::internal::validate_next(cursor, end, codePoint)) {
    case utf8::internal::UTF8_OK:
      it = cursor;
      return static_cast<char32_t>(codePoint);
    case utf8::internal::NOT_ENOUGH_ROOM:
      it = end;
      return kReplacement;
    case utf8::internal::INVALID_LEAD:
      ++it;
      return kReplacement;
    case utf8::internal::INCOMPLETE_SEQUENCE:
    case utf8::internal::OVERLONG_SEQUENCE:
    case utf8::internal::INVALID_CODE_POINT:
      break;
  }
  ++it;
  while (it != end && isContinuation(*it)) ++it;
  return kReplacement;
}

bool isValidUtf8(std::string_view text) { return utf8::is_valid(text.begin(), text.end()); }
