/*
 * Checks the conversions of date texts, local times and hex timecodes against tables of inputs and
 * expected results. Make builds the expected CTime and Show turns a CTime into text, so a failed
 * comparison prints readable fields. Refused input must return false and leave the caller's output
 * as it was, and for several refusals LoggedBy collects the log lines so that their wording can be
 * compared. Tests that depend on the local zone create a ScopedTimeZone before they convert.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fendrel/Log.h>
#include "LogCapture.h"
#include "TestSupport.h"
#include <fendrel/Time.h>
#include <fendrel/Timecode.h>
#include "nrt/NrtDateTime.h"

namespace fs = std::filesystem;
using corvel::CTime;
using testsupport::TempDir;

namespace {

using testsupport::LoggedBy;

// The zone is a direction plus magnitudes, not a signed number: -05:30 is passed as east = false,
// zh = 5, zm = 30.
CTime Make(int y, int mo, int d, int h, int mi, int s, bool east, int zh, int zm) {
  CTime::TIMEZONE_INFO zone{east, zh, zm};
  return CTime(y, mo, d, h, mi, s, &zone);
}

// Includes the offset and its sign, so two equal clock times in different zones give different
// texts, for example "2019-01-23 12:34:56 -05:30".
std::string Show(const CTime& t) {
  char buf[96];
  const auto& z = t.GetTimeZoneInfo();
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d %c%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(),
                t.GetHour(), t.GetMinute(), t.GetSecond(), z.east ? '+' : '-', z.hours, z.minutes);
  return buf;
}

}  // namespace

TEST(NrtDateTime, TextAsWritten) {
  struct Case {
    const wchar_t* text;
    CTime expected;
  };
  // The clock fields stay as written and the offset is stored beside them; nothing is shifted to
  // UTC. A text without a zone gives the same result as one ending in Z, and a fraction of a
  // second is dropped, not rounded: 56.5 stays 56.
  const std::vector<Case> cases = {
      {L"2019-01-23T12:34:56+09:00", Make(2019, 1, 23, 12, 34, 56, true, 9, 0)},
      {L"2019-01-23T12:34:56-05:30", Make(2019, 1, 23, 12, 34, 56, false, 5, 30)},
      {L"2019-01-23T12:34:56Z", Make(2019, 1, 23, 12, 34, 56, true, 0, 0)},
      {L"2019-01-23T12:34:56", Make(2019, 1, 23, 12, 34, 56, true, 0, 0)},
      // Fractional seconds keep the zone offset.
      {L"2019-01-23T12:34:56.5+09:00", Make(2019, 1, 23, 12, 34, 56, true, 9, 0)},
      {L"2019-01-23T12:34:56.123-05:30", Make(2019, 1, 23, 12, 34, 56, false, 5, 30)},
      {L"2019-01-23T12:34:56.5Z", Make(2019, 1, 23, 12, 34, 56, true, 0, 0)},
      {L"1900-01-01T00:00:00Z", Make(1900, 1, 1, 0, 0, 0, true, 0, 0)},
      {L"2037-12-31T23:59:59Z", Make(2037, 12, 31, 23, 59, 59, true, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
    CTime out;
    ASSERT_TRUE(corvel::nrt::ConvTimeFrmStr2CTime(c.text, &out));
    // The text comparison names the differing field when it fails; the next line checks operator==
    // on the same pair.
    EXPECT_EQ(Show(out), Show(c.expected));
    EXPECT_TRUE(out == c.expected);
  }
}

TEST(NrtDateTime, TextThatDoesNotConvert) {
  struct Case {
    const wchar_t* text;
    const char* log;
  };
  // The rows fail at successive steps: no T between date and time, too few parts on one side of
  // it, a part that is not a number or is too large (99999999999 does not fit in 32 bits), and
  // last a readable year outside the range. The accepted years run from 1900 to 2037, as the end
  // rows of TextAsWritten show.
  const std::vector<Case> cases = {
      {L"2019-01-23 12:34:56", "<CNrtMeta::ConvTimeFrmStr2CTime> <can't divide yymmdd and hhmmss>"},
      {L"", "<CNrtMeta::ConvTimeFrmStr2CTime> <can't divide yymmdd and hhmmss>"},
      {L"2019-01T12:34:56Z", "<CNrtMeta::ConvTimeFrmStr2CTime> <can't divide (yy mm dd) or (hh mm ss)>"},
      {L"2019-01-23T12:34Z", "<CNrtMeta::ConvTimeFrmStr2CTime> <can't divide (yy mm dd) or (hh mm ss)>"},
      {L"2019-0x-23T12:34:56Z", "<CNrtMeta::ConvTimeFrmStr2CTime> <exception>"},
      {L"99999999999-01-23T12:34:56Z", "<CNrtMeta::ConvTimeFrmStr2CTime> <exception>"},
      // A year CTime cannot hold fails instead of leaving the output as it was.
      {L"2045-01-23T12:34:56Z", "<CNrtMeta::ConvTimeFrmStr2CTime> <year 2045 is out of range>"},
      {L"1899-12-31T23:59:59Z", "<CNrtMeta::ConvTimeFrmStr2CTime> <year 1899 is out of range>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    // A valid value unlike any in the table, so that even a partly written output would be
    // noticed.
    const CTime before = Make(2001, 2, 3, 4, 5, 6, true, 1, 0);
    CTime out = before;
    bool ok = true;
    auto lines = LoggedBy([&] { ok = corvel::nrt::ConvTimeFrmStr2CTime(c.text, &out); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(out == before);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.log);

    // The same texts must also fail on the way to local time. This call is outside LoggedBy, so
    // only its result is checked.
    CTime local = before;
    EXPECT_FALSE(corvel::nrt::ConvToLocalTime(c.text, &local));
  }
  EXPECT_FALSE(corvel::nrt::ConvTimeFrmStr2CTime(L"2019-01-23T12:34:56Z", nullptr));
}

// Expected local times and offsets computed with python3's zoneinfo
// (datetime.astimezone(ZoneInfo(zone))) for each instant.
TEST(NrtDateTime, LocalTimeUsesOffsetOfTheInstant) {
  struct Expect {
    // Offsets are signed minutes, positive to the east: 540 is +09:00.
    const wchar_t* text;
    int y, mo, d, h, mi, s;
    int offsetMinutes;
  };
  struct Zone {
    const char* tz;
    std::vector<Expect> cases;
  };
  // Several rows write one instant in different zones and must agree: 22:04:56-05:30 on 22 July is
  // 03:34:56Z on the 23rd. In Berlin on 2019-10-27 the clock shows 02:30 twice, and only the
  // offset, 120 and then 60, tells the two apart.
  const std::vector<Zone> zones = {
      {"UTC",
       {
           {L"2019-01-23T03:34:56Z", 2019, 1, 23, 3, 34, 56, 0},
           {L"2019-01-23T12:34:56+09:00", 2019, 1, 23, 3, 34, 56, 0},
           {L"2019-07-23T03:34:56Z", 2019, 7, 23, 3, 34, 56, 0},
           {L"2019-07-22T22:04:56-05:30", 2019, 7, 23, 3, 34, 56, 0},
       }},
      {"Asia/Tokyo",
       {
           {L"2019-01-23T03:34:56Z", 2019, 1, 23, 12, 34, 56, 540},
           {L"2019-01-23T12:34:56+09:00", 2019, 1, 23, 12, 34, 56, 540},
           {L"2019-07-23T03:34:56Z", 2019, 7, 23, 12, 34, 56, 540},
           {L"2019-07-22T22:04:56-05:30", 2019, 7, 23, 12, 34, 56, 540},
           {L"2019-07-23T12:34:56.5+09:00", 2019, 7, 23, 12, 34, 56, 540},
           // Tokyo kept summer time in 1950.
           {L"1950-07-01T12:00:00Z", 1950, 7, 1, 22, 0, 0, 600},
       }},
      {"Europe/Berlin",
       {
           {L"2019-01-23T03:34:56Z", 2019, 1, 23, 4, 34, 56, 60},
           {L"2019-01-23T12:34:56+09:00", 2019, 1, 23, 4, 34, 56, 60},
           {L"2019-07-23T03:34:56Z", 2019, 7, 23, 5, 34, 56, 120},
           {L"2019-07-23T12:34:56+09:00", 2019, 7, 23, 5, 34, 56, 120},
           {L"2019-07-22T22:04:56-05:30", 2019, 7, 23, 5, 34, 56, 120},
           {L"2019-07-23T12:34:56.5+09:00", 2019, 7, 23, 5, 34, 56, 120},
           // Either side of the spring and autumn changes.
           {L"2019-03-31T00:59:59Z", 2019, 3, 31, 1, 59, 59, 60},
           {L"2019-03-31T01:00:00Z", 2019, 3, 31, 3, 0, 0, 120},
           {L"2019-10-27T00:30:00Z", 2019, 10, 27, 2, 30, 0, 120},
           {L"2019-10-27T01:30:00Z", 2019, 10, 27, 2, 30, 0, 60},
           {L"1950-07-01T12:00:00Z", 1950, 7, 1, 13, 0, 0, 60},
       }},
  };
  for (const auto& zone : zones) {
    testsupport::ScopedTimeZone tz(zone.tz);
    for (const auto& c : zone.cases) {
      SCOPED_TRACE(std::string(zone.tz) + " " + std::string(c.text, c.text + std::wcslen(c.text)));
      CTime out;
      ASSERT_TRUE(corvel::nrt::ConvToLocalTime(c.text, &out));
      const int magnitude = c.offsetMinutes < 0 ? -c.offsetMinutes : c.offsetMinutes;
      // An offset of 0 counts as not east, so the UTC rows expect -00:00, while a parsed Z in
      // TextAsWritten gives +00:00. Show prints the sign, so this difference matters to the
      // comparison.
      const CTime expected = Make(c.y, c.mo, c.d, c.h, c.mi, c.s, c.offsetMinutes > 0, magnitude / 60, magnitude % 60);
      EXPECT_EQ(Show(out), Show(expected));
      EXPECT_TRUE(out == expected);
    }
  }
}

// The year is judged after the shift to local time: 23:00 plus nine hours is 08:00 on the next
// day, in a new year.
TEST(NrtDateTime, LocalYearOutsideRangeFails) {
  testsupport::ScopedTimeZone tz("Asia/Tokyo");
  const CTime before = Make(2001, 2, 3, 4, 5, 6, true, 1, 0);
  CTime out = before;
  // 2037-12-31 23:00 UTC is already 2038 in Tokyo.
  EXPECT_FALSE(corvel::nrt::ConvToLocalTime(L"2037-12-31T23:00:00Z", &out));
  EXPECT_TRUE(out == before);
  EXPECT_FALSE(corvel::nrt::ConvToLocalTime(L"2019-01-23T03:34:56Z", nullptr));
}

TEST(NrtDateTime, ZoneOfAnInstant) {
  testsupport::ScopedTimeZone tz("America/St_Johns");  // -03:30 in winter
  // Starts with the opposite direction and impossible numbers, so a field the call leaves
  // unwritten fails the checks below.
  CTime::TIMEZONE_INFO zone{true, 99, 99};
  ASSERT_TRUE(corvel::nrt::GetTimeZoneInfo(1548214496, &zone));  // 2019-01-23T03:34:56Z
  EXPECT_FALSE(zone.east);
  EXPECT_EQ(zone.hours, 3);
  EXPECT_EQ(zone.minutes, 30);
  EXPECT_FALSE(corvel::nrt::GetTimeZoneInfo(0, nullptr));
}

TEST(NrtDateTime, HexTimecode) {
  struct Case {
    const wchar_t* hex;
    const wchar_t* text;
  };
  // The hex pairs run frames, seconds, minutes, hours, and the text reverses them. In e9f9f9b3 the
  // frame tens digit e keeps its low two bits, giving 29, and its drop-frame bit turns the second
  // separator into a dot. Each f keeps three bits, giving 79, and b gives 33 hours. Results are
  // not limited to real clock values.
  const std::vector<Case> cases = {
      {L"01020304", L"04:03:02:01"},  {L"41020304", L"04:03.02:01"},   // drop-frame bit
      {L"01820304", L"04:03:02:01*"},                                  // mark bit of the seconds
      {L"01020384", L"04:03:02:01*"},                                  // mark bit of the hours
      {L"29595923", L"23:59:59:29"},  {L"e9f9f9b3", L"33:79.79:29*"},  // every flag bit set: tens masked
      {L"x1y2z3w4", L"04:03:02:01"},                                   // tens that are not hex digits read as 0
      {L"0a0b0c0d", L"0d:0c:0b:0a"},                                   // units are copied as they are
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hex, c.hex + 8));
    std::wstring out;
    ASSERT_TRUE(corvel::nrt::ConvFrmHex2Timecode(c.hex, &out));
    EXPECT_EQ(out, c.text);
  }

  // One digit short, one too many and none: the length must be exactly 8, and the output is
  // untouched otherwise.
  for (const wchar_t* bad : {L"0102030", L"010203040", L""}) {
    std::wstring kept = L"kept";
    std::vector<std::string> lines;
    bool ok = true;
    lines = LoggedBy([&] { ok = corvel::nrt::ConvFrmHex2Timecode(bad, &kept); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(kept, L"kept");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "<CNrtMeta::ConvFrmHex2Timecode> <The size of timecode Hex isn't 8>");
  }
}
