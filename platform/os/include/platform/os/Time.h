// Calendar time: broken-down UTC and local time of 64-bit epoch seconds and
// the local wall-clock time to the microsecond.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace platform::os {

// Broken-down UTC / local time of seconds since 1970-01-01 00:00:00 UTC.
// False, out untouched, when the year cannot be represented.
bool UtcTime(std::int64_t seconds, std::tm& out) noexcept;
bool LocalTime(std::int64_t seconds, std::tm& out) noexcept;

struct LocalTimestamp {
  std::tm tm{};
  std::int32_t microseconds = 0;  // 0 .. 999999
};

// The local wall-clock time now.
LocalTimestamp NowLocal() noexcept;

// "2024-Mar-07 14:03:22.045120": year, English month abbreviation and day
// joined by "-", then hours, minutes and seconds; the six-digit fraction only
// when the microseconds are not zero.
std::string FormatSimpleTime(const LocalTimestamp& t);

}  // namespace platform::os
