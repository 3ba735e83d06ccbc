/*
 * Holds a calendar time with a zone offset and compares such values. The constructors and SetTime
 * check the year alone before storing the fields, and a constructor given no zone derives the
 * offset from the system clock. Equality looks at the stored fields and the offset, while the
 * ordering operators pass the fields through LocalCalendarTime and leave the offset out.
 */
#include <fendrel/Time.h>

#include <fendrel/UtilityHelper.h>

#include <ctime>

namespace corvel {

namespace {

// The fields read as local time (daylight saving left to the system).
std::time_t LocalCalendarTime(const CTime::TIME& t) {
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so March 2024 goes in as 124 and 2. mktime
  // carries fields beyond their range: 32 January counts as 1 February.
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace

CTime::CTime(const TIME& time, const TIMEZONE_INFO* zone)
    : CTime(time.year, time.month, time.day, time.hour, time.minute, time.second, zone) {}

CTime::CTime(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
             std::int32_t second, const TIMEZONE_INFO* zone) {
  // A year out of range leaves m_time at its defaults, and a zone passed along with it is dropped
  // too.
  if (IsValidYear(year)) {
    m_time.year = year;
    m_time.month = month;
    m_time.day = day;
    m_time.hour = hour;
    m_time.minute = minute;
    m_time.second = second;
  }
  if (zone != nullptr) {
    if (IsValidYear(year)) m_zone = *zone;
  } else {
    SetupTimeZoneInfo();
  }
}

bool CTime::SetTime(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
                    std::int32_t second, const TIMEZONE_INFO* zone) {
  // Tested before any assignment, so a refused call leaves the old time and zone whole. A null
  // zone keeps the present one here, where the constructors would ask the system.
  if (!IsValidYear(year)) return false;
  m_time.year = year;
  m_time.month = month;
  m_time.day = day;
  m_time.hour = hour;
  m_time.minute = minute;
  m_time.second = second;
  if (zone != nullptr) m_zone = *zone;
  return true;
}

bool CTime::SetTimeZoneInfo(const TIMEZONE_INFO& zone) {
  m_zone = zone;
  return true;
}

void CTime::Invalidate() {
  m_time = TIME();
  m_zone = TIMEZONE_INFO();
}

bool CTime::IsValidYear(std::int32_t year) { return year >= 1900 && year <= 2037; }

bool CTime::SetupTimeZoneInfo() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (Common::CUtilityHelper::_gmtime(&utc, static_cast<std::int64_t>(now)) == nullptr) return false;
  // The UTC clock reading taken as a local reading: it lies as far from now
  // as the local zone lies from UTC, on the other side.
  const std::time_t asLocal = std::mktime(&utc);
  if (asLocal == static_cast<std::time_t>(-1)) return false;
  const long long diff = asLocal < now ? static_cast<long long>(now - asLocal) : static_cast<long long>(asLocal - now);
  // Five and a half hours east of UTC, asLocal lies 19800 s before now: 19800 / 3600 gives 5 hours
  // and the 1800 s left give 30 minutes. A zero offset counts as not east.
  m_zone.east = asLocal < now;
  m_zone.hours = static_cast<std::int32_t>(diff / 3600);
  m_zone.minutes = static_cast<std::int32_t>((diff % 3600) / 60);
  return true;
}

bool CTime::operator==(const CTime& other) const {
  return m_time.year == other.m_time.year && m_time.month == other.m_time.month && m_time.day == other.m_time.day &&
         m_time.hour == other.m_time.hour && m_time.minute == other.m_time.minute &&
         m_time.second == other.m_time.second && m_zone.east == other.m_zone.east &&
         m_zone.hours == other.m_zone.hours && m_zone.minutes == other.m_zone.minutes;
}

bool CTime::operator!=(const CTime& other) const { return !(*this == other); }

bool CTime::operator<(const CTime& other) const { return LocalCalendarTime(m_time) < LocalCalendarTime(other.m_time); }
bool CTime::operator<=(const CTime& other) const {
  return LocalCalendarTime(m_time) <= LocalCalendarTime(other.m_time);
}
bool CTime::operator>(const CTime& other) const { return LocalCalendarTime(m_time) > LocalCalendarTime(other.m_time); }
bool CTime::operator>=(const CTime& other) const {
  return LocalCalendarTime(m_time) >= LocalCalendarTime(other.m_time);
}

}  // namespace corvel
