// Calendar date and time value with the local zone's offset from UTC.
// A plain copyable value: no locks, no heap members.
#pragma once

#include "FendrelExport.h"

#include <cstdint>

namespace corvel {

class FENDREL_API CTime {
 public:
  struct TIME {
    std::int32_t year = 0;
    std::int32_t month = 0;  // 1-12
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;

    TIME() = default;
    TIME(const TIME&) = default;
    TIME(TIME&&) = default;
    TIME& operator=(const TIME&) = default;
    TIME& operator=(TIME&&) = default;
  };

  struct TIMEZONE_INFO {
    bool east = false;         // the local zone is ahead of UTC
    std::int32_t hours = 0;    // whole hours of the offset
    std::int32_t minutes = 0;  // remaining minutes
  };

  // Invalid (all zero).
  CTime() = default;
  CTime(const CTime&) = default;
  // With a null zone the local zone is taken.
  CTime(const TIME& time, const TIMEZONE_INFO* zone);
  CTime(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
        std::int32_t second, const TIMEZONE_INFO* zone);
  CTime& operator=(const CTime&) = default;

  // False, value unchanged, for a year outside 1900..2037. The zone is
  // replaced only when one is given.
  bool SetTime(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
               std::int32_t second, const TIMEZONE_INFO* zone);

  std::int32_t GetYear() const { return m_time.year; }
  std::int32_t GetMonth() const { return m_time.month; }
  std::int32_t GetDay() const { return m_time.day; }
  std::int32_t GetHour() const { return m_time.hour; }
  std::int32_t GetMinute() const { return m_time.minute; }
  std::int32_t GetSecond() const { return m_time.second; }
  const TIME& GetTime() const { return m_time; }
  const TIMEZONE_INFO& GetTimeZoneInfo() const { return m_zone; }
  bool SetTimeZoneInfo(const TIMEZONE_INFO& zone);

  void Invalidate();
  bool IsValid() const { return m_time.year != 0; }

  // Every field, zone included.
  bool operator==(const CTime& other) const;
  bool operator!=(const CTime& other) const;
  // Ordered by the fields read as local time; the zone takes no part.
  bool operator<(const CTime& other) const;
  bool operator<=(const CTime& other) const;
  bool operator>(const CTime& other) const;
  bool operator>=(const CTime& other) const;

 private:
  static bool IsValidYear(std::int32_t year);
  // Fills the zone from the system's local zone; false (zone unchanged) when
  // the current time cannot be broken down.
  bool SetupTimeZoneInfo();

  TIME m_time;
  TIMEZONE_INFO m_zone;
};

}  // namespace corvel
