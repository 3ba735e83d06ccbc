/*
 * Expands a printf-style message to its full length, puts the source position in front and passes
 * the entry to the engine log as a %s argument, so a percent sign inside it is not read as a
 * conversion.
 */
#include "capplog.h"

#include <fendrel/Log.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The message of a printf format and its arguments, whatever its length.
std::string formatMessage(const char* format, va_list args) {
  va_list copy;
  // vsnprintf uses up the list it is given, so the first pass works on a copy and args stays fresh
  // for the second.
  va_copy(copy, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // n leaves out the terminator: 511 characters still fit the buffer, while 512 take a second pass
  // into 513 bytes that are cut back to 512.
  if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatMessage(format, args);
  va_end(args);
  return text;
}

}  // namespace

CAppLog* CAppLog::instance() {
  static CAppLog log;
  return &log;
}

void CAppLog::write(int type, const char* file, int line, const char* function, const char* format, ...) {
  if (type < LOG_PANIC || type > LOG_INFO || format == nullptr) return;
  va_list args;
  va_start(args, format);
  const std::string message = formatMessage(format, args);
  va_end(args);
  const std::string entry = formatText("[%s:%d] <%s> %s", file != nullptr ? file : "", line,
                                       function != nullptr ? function : "", message.c_str());
  switch (type) {
    case LOG_PANIC:
      CRV_LOG(0, "%s", entry.c_str());
      break;
    case LOG_ERROR:
      CRV_LOG(1, "%s", entry.c_str());
      break;
    case LOG_WARN:
      CRV_LOG1(2, "%s", entry.c_str());
      break;
    // The range check above leaves LOG_INFO as the one type that gets here.
    default:
      CRV_LOG2(3, "%s", entry.c_str());
      break;
  }
}
