/*
 * Formats a line in two passes, one to measure and one to write, then passes it to the sink held
 * in an atomic pointer or to standard error.
 */
#include "base/ConsoleLine.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

std::atomic<ConsoleLineSink> g_sink{nullptr};

}  // namespace

void SetConsoleLineSink(ConsoleLineSink sink) { g_sink.store(sink); }

void ConsoleLine(const char* format, ...) {
  if (format == nullptr) return;
  std::va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the writing pass needs its own copy.
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string line;
  if (length > 0) {
    // The extra byte takes vsnprintf's terminator and is cut off afterwards.
    line.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(line.data(), line.size(), format, again);
    line.resize(static_cast<std::size_t>(length));
  }
  va_end(again);
  // Loaded once, so a concurrent change cannot make it null between test and call.
  if (const ConsoleLineSink sink = g_sink.load()) {
    sink(line.c_str());
    return;
  }
  line.push_back('\n');
  // One write, so that lines of several threads do not mix.
  std::fwrite(line.data(), 1, line.size(), stderr);
}
