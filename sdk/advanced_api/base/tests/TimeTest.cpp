/*
 * Checks a calendar time that carries its own zone record: which years it accepts, where the zone
 * comes from, and how two times compare. A time built without a zone takes the local one, so a
 * scope helper switches the process-wide TZ setting for the length of a block and puts it back
 * afterwards. Ordering looks at the stored fields without converting them to UTC, while equality
 * also looks at the zone.
 */
#include <fendrel/Time.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using corvel::CTime;

namespace {

// Runs the test body under a POSIX TZ rule and restores the previous one.
class ZoneScope {
 public:
  explicit ZoneScope(const char* tz) {
    // The text is copied because setenv may change what getenv returned. An empty optional means
    // TZ was unset, and the destructor then removes the variable instead of setting it to an empty
    // string.
    if (const char* old = std::getenv("TZ")) m_old = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ZoneScope() {
    if (m_old) ::setenv("TZ", m_old->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  // A copy would restore TZ a second time, perhaps after another scope has set its own.
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::optional<std::string> m_old;
};

CTime::TIMEZONE_INFO Zone(bool east, int hours, int minutes) {
  CTime::TIMEZONE_INFO z;
  z.east = east;
  z.hours = hours;
  z.minutes = minutes;
  return z;
}

bool SameZone(const CTime::TIMEZONE_INFO& a, const CTime::TIMEZONE_INFO& b) {
  return a.east == b.east && a.hours == b.hours && a.minutes == b.minutes;
}

}  // namespace

TEST(Time, OnlyYears1900To2037AreValid) {
  EXPECT_FALSE(CTime().IsValid());
  EXPECT_EQ(CTime().GetTime().month, 0);
  const CTime::TIMEZONE_INFO utc = Zone(false, 0, 0);
  struct Case {
    int year;
    bool valid;
  };
  for (const Case c : {Case{1899, false}, Case{1900, true}, Case{2037, true}, Case{2038, false}, Case{0, false}}) {
    SCOPED_TRACE(c.year);
    const CTime t(c.year, 5, 6, 7, 8, 9, &utc);
    EXPECT_EQ(t.IsValid(), c.valid);
    EXPECT_EQ(t.GetYear(), c.valid ? c.year : 0);
    EXPECT_EQ(t.GetSecond(), c.valid ? 9 : 0);

    // A refused constructor leaves year and second at 0, while a refused SetTime changes nothing:
    // after 2038 the object still reads 2020, month 1.
    CTime set(2020, 1, 2, 3, 4, 5, &utc);
    EXPECT_EQ(set.SetTime(c.year, 12, 31, 23, 59, 58, nullptr), c.valid);
    EXPECT_EQ(set.GetYear(), c.valid ? c.year : 2020);
    EXPECT_EQ(set.GetMonth(), c.valid ? 12 : 1);
  }
  // Only the year is checked.
  const CTime odd(2001, 13, 40, 25, 61, 61, &utc);
  EXPECT_TRUE(odd.IsValid());
  EXPECT_EQ(odd.GetMonth(), 13);
  EXPECT_EQ(odd.GetDay(), 40);
}

TEST(Time, ZoneComesFromTheArgumentOrTheLocalZone) {
  struct Case {
    const char* tz;
    CTime::TIMEZONE_INFO expected;
  };
  // POSIX writes the offset as what is added to local time to get UTC, so its sign is the reverse
  // of the east flag: XST-9 is 9 hours east.
  const Case cases[] = {
      {"UTC0", Zone(false, 0, 0)},
      {"XST-9", Zone(true, 9, 0)},      // 9 hours ahead of UTC
      {"XST-5:30", Zone(true, 5, 30)},
      {"XST5", Zone(false, 5, 0)},      // 5 hours behind
      {"XST3:45", Zone(false, 3, 45)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    ZoneScope scope(c.tz);
    const CTime local(2024, 3, 1, 12, 0, 0, nullptr);
    EXPECT_TRUE(SameZone(local.GetTimeZoneInfo(), c.expected));
    // An invalid year keeps the local zone when none is given ...
    EXPECT_TRUE(SameZone(CTime(1800, 1, 1, 0, 0, 0, nullptr).GetTimeZoneInfo(), c.expected));
  }
  // ... and a zero zone when one is.
  const CTime::TIMEZONE_INFO given = Zone(true, 2, 15);
  EXPECT_TRUE(SameZone(CTime(1800, 1, 1, 0, 0, 0, &given).GetTimeZoneInfo(), Zone(false, 0, 0)));
  EXPECT_TRUE(SameZone(CTime(2000, 1, 1, 0, 0, 0, &given).GetTimeZoneInfo(), given));

  CTime::TIME fields;
  EXPECT_EQ(fields.year, 0);
  fields.year = 2010;
  fields.month = 7;
  fields.day = 4;
  const CTime fromRecord(fields, &given);
  EXPECT_EQ(fromRecord.GetYear(), 2010);
  EXPECT_EQ(fromRecord.GetMonth(), 7);
  EXPECT_TRUE(SameZone(fromRecord.GetTimeZoneInfo(), given));

  // SetTime replaces the zone only when one is given.
  CTime t(2000, 1, 1, 0, 0, 0, &given);
  ASSERT_TRUE(t.SetTime(2001, 2, 3, 4, 5, 6, nullptr));
  EXPECT_TRUE(SameZone(t.GetTimeZoneInfo(), given));
  const CTime::TIMEZONE_INFO other = Zone(false, 8, 0);
  ASSERT_TRUE(t.SetTime(2001, 2, 3, 4, 5, 6, &other));
  EXPECT_TRUE(SameZone(t.GetTimeZoneInfo(), other));
  EXPECT_TRUE(t.SetTimeZoneInfo(given));
  EXPECT_TRUE(SameZone(t.GetTimeZoneInfo(), given));

  t.Invalidate();
  EXPECT_FALSE(t.IsValid());
  EXPECT_TRUE(t == CTime());
}

TEST(Time, OrderFollowsTheFieldsEqualityAlsoTheZone) {
  ZoneScope scope("UTC0");
  const CTime::TIMEZONE_INFO east = Zone(true, 9, 0);
  const CTime::TIMEZONE_INFO west = Zone(false, 5, 0);
  const CTime a(2020, 1, 1, 23, 59, 59, &east);
  const CTime b(2020, 1, 2, 0, 0, 0, &west);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(a <= b);
  EXPECT_TRUE(b > a);
  EXPECT_TRUE(b >= a);
  EXPECT_FALSE(b < a);
  // The larger unit decides: December 31 of 2019 comes before January 1 of 2020 although its month
  // and day are greater.
  EXPECT_TRUE(CTime(2019, 12, 31, 0, 0, 0, &east) < CTime(2020, 1, 1, 0, 0, 0, &east));
  EXPECT_TRUE(CTime(2020, 2, 1, 0, 0, 0, &east) > CTime(2020, 1, 31, 0, 0, 0, &east));

  // Same fields, different zones: unequal, yet neither is earlier.
  const CTime x(2020, 6, 1, 12, 0, 0, &east);
  // Noon at 9 hours east is 03:00 UTC and noon at 5 hours west is 17:00 UTC, yet the ordering sees
  // equal fields. Hence x <= y holds together with x != y, and "neither is less" must not be taken
  // as equality.
  const CTime y(2020, 6, 1, 12, 0, 0, &west);
  EXPECT_TRUE(x != y);
  EXPECT_FALSE(x == y);
  EXPECT_FALSE(x < y);
  EXPECT_FALSE(y < x);
  EXPECT_TRUE(x <= y);
  EXPECT_TRUE(x >= y);
  const CTime copy = x;
  EXPECT_TRUE(copy == x);
}
