/*
 * Checks epoch conversion, the local clock stamp and its text form. Conversions are compared with
 * known instants, the text with literal strings and with Boost, and the stamp with clock readings
 * taken around it. Tests that depend on the zone hold a TimeZone object, which changes TZ for the
 * whole process until it is destroyed.
 */
#include "platform/os/Time.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>

using namespace platform::os;

namespace {

// Runs a test body with TZ set, restoring the previous zone after.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    // had_ tells an unset TZ from an empty one, so the destructor can restore either.
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", tz, 1);
    // localtime_r is not required to look at TZ again by itself, so the change is applied here,
    // and once more after restoring.
    tzset();
  }
  ~TimeZone() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(Time, UtcTimeOfKnownInstants) {
  struct Case {
    std::int64_t seconds;
    int year, mon, mday, hour, min, sec, wday;
  };
  // Months count from 0 and weekdays from Sunday as 0, as in std::tm: 2 is March and 4 a Thursday.
  const Case cases[] = {
      {0, 1970, 0, 1, 0, 0, 0, 4},
      {951782400, 2000, 1, 29, 0, 0, 0, 2},           // leap day
      {1709820202, 2024, 2, 7, 14, 3, 22, 4},
      {4102444799, 2099, 11, 31, 23, 59, 59, 4},      // past 2038
      {-1, 1969, 11, 31, 23, 59, 59, 3},
  };
  for (const auto& c : cases) {
    std::tm tm{};
    ASSERT_TRUE(UtcTime(c.seconds, tm)) << c.seconds;
    EXPECT_EQ(tm.tm_year + 1900, c.year) << c.seconds;
    EXPECT_EQ(tm.tm_mon, c.mon) << c.seconds;
    EXPECT_EQ(tm.tm_mday, c.mday) << c.seconds;
    EXPECT_EQ(tm.tm_hour, c.hour) << c.seconds;
    EXPECT_EQ(tm.tm_min, c.min) << c.seconds;
    EXPECT_EQ(tm.tm_sec, c.sec) << c.seconds;
    EXPECT_EQ(tm.tm_wday, c.wday) << c.seconds;
  }
}

TEST(Time, OutOfRangeLeavesTheRecordUntouched) {
  std::tm tm{};
  tm.tm_year = 77;
  EXPECT_FALSE(UtcTime(std::numeric_limits<std::int64_t>::max(), tm));
  EXPECT_FALSE(LocalTime(std::numeric_limits<std::int64_t>::min(), tm));
  EXPECT_EQ(tm.tm_year, 77);
}

TEST(Time, LocalTimeFollowsTheZone) {
  // POSIX zone strings count hours west of UTC, so "JST-9" is nine hours ahead: 14:03 UTC becomes
  // 23:03 on the same day.
  TimeZone tz("JST-9");
  std::tm tm{};
  ASSERT_TRUE(LocalTime(1709820202, tm));
  EXPECT_EQ(tm.tm_hour, 23);
  EXPECT_EQ(tm.tm_mday, 7);
  ASSERT_TRUE(LocalTime(1709820202 + 3600, tm));  // crosses midnight
  EXPECT_EQ(tm.tm_hour, 0);
  EXPECT_EQ(tm.tm_mday, 8);
}

TEST(Time, SimpleTimeText) {
  LocalTimestamp t;
  t.tm.tm_year = 124;
  t.tm.tm_mon = 2;
  t.tm.tm_mday = 7;
  t.tm.tm_hour = 14;
  t.tm.tm_min = 3;
  t.tm.tm_sec = 22;
  // 45120 has five digits, so the text must pad it to .045120; unpadded it would read as a much
  // larger fraction.
  t.microseconds = 45120;
  EXPECT_EQ(FormatSimpleTime(t), "2024-Mar-07 14:03:22.045120");
  t.microseconds = 0;
  EXPECT_EQ(FormatSimpleTime(t), "2024-Mar-07 14:03:22");
  t.tm.tm_mon = 0;
  t.tm.tm_mday = 1;
  t.tm.tm_hour = 0;
  t.microseconds = 999999;
  EXPECT_EQ(FormatSimpleTime(t), "2024-Jan-01 00:03:22.999999");
}

TEST(Time, SimpleTimeTextMatchesBoost) {
  // boost.date_time's simple string is the reference form of this text.
  namespace pt = boost::posix_time;
  const std::int64_t seconds[] = {0, 951782400, 1709820202, 4102444799};
  const std::int32_t micros[] = {0, 1, 45120, 999999};
  for (std::int64_t s : seconds) {
    for (std::int32_t us : micros) {
      LocalTimestamp t;
      // Boost's from_time_t yields UTC, so the stamp is filled with UtcTime to keep the machine's
      // zone out of the comparison.
      ASSERT_TRUE(UtcTime(s, t.tm));
      t.microseconds = us;
      const pt::ptime ref = pt::from_time_t(static_cast<std::time_t>(s)) + pt::microseconds(us);
      EXPECT_EQ(FormatSimpleTime(t), pt::to_simple_string(ref)) << s << " " << us;
    }
  }
}

TEST(Time, NowIsTheLocalTimeOfTheClock) {
  // With local time equal to UTC, timegm below turns the stamp back into epoch seconds.
  TimeZone tz("UTC0");
  // Bounds from the clock the stamp reads: time() reads a coarse clock that
  // can lag it by a tick, so a stamp taken just past a second looked late.
  const auto clockSeconds = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  const std::int64_t before = clockSeconds();
  const LocalTimestamp now = NowLocal();
  const std::int64_t after = clockSeconds();
  // timegm may normalize the record it is given, so it works on a copy of the const stamp.
  std::tm copy = now.tm;
  const std::int64_t seconds = timegm(&copy);
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  EXPECT_GE(now.microseconds, 0);
  EXPECT_LT(now.microseconds, 1000000);
}

}  // namespace
