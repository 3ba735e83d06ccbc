/*
 * Turns 64-bit epoch seconds into broken-down UTC or local time and renders a local timestamp as
 * text. NowLocal splits one clock reading into whole seconds, which go through LocalTime, and a
 * microsecond remainder; FormatSimpleTime prints such a pair. Nothing is cached here, but local
 * results follow the process's time zone.
 */
#include "platform/os/Time.h"

#include <chrono>
#include <cstdio>

namespace platform::os {

bool UtcTime(std::int64_t seconds, std::tm& out) noexcept {
  const std::time_t t = static_cast<std::time_t>(seconds);
  // The conversion fills a local record first, so a year that does not fit tm_year leaves out as
  // the caller had it.
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return false;
  out = tm;
  return true;
}

bool LocalTime(std::int64_t seconds, std::tm& out) noexcept {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return false;
  out = tm;
  return true;
}

LocalTimestamp NowLocal() noexcept {
  using namespace std::chrono;
  const auto now = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  // Floor division keeps the fraction positive for times before 1970.
  std::int64_t secs = now / 1000000;
  std::int64_t micros = now % 1000000;
  // The remainder takes the sign of now: -1 gives secs 0 and micros -1, which become -1 and
  // 999999.
  if (micros < 0) {
    micros += 1000000;
    --secs;
  }
  LocalTimestamp ts;
  LocalTime(secs, ts.tm);
  ts.microseconds = static_cast<std::int32_t>(micros);
  return ts;
}

std::string FormatSimpleTime(const LocalTimestamp& t) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int mon = t.tm.tm_mon;
  const char* month = (mon >= 0 && mon < 12) ? kMonths[mon] : "???";
  char buf[80];
  int n = std::snprintf(buf, sizeof buf, "%04lld-%s-%02d %02d:%02d:%02d",
                        static_cast<long long>(t.tm.tm_year) + 1900, month,
                        t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec);
  if (n < 0) return {};
  // snprintf returns the length the whole text needs, so the count is capped at 79, the characters
  // buf can hold before its NUL.
  std::string text(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
  if (t.microseconds != 0) {
    n = std::snprintf(buf, sizeof buf, ".%06d", static_cast<int>(t.microseconds));
    if (n > 0) text.append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
  }
  return text;
}

}  // namespace platform::os
