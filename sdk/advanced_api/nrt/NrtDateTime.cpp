/*
 * Turns date texts into CTime values and hexadecimal time addresses into time-code text. A date
 * text is first cut at capital letters into date and time, then each half at punctuation into
 * number fields, with the zone offset taken from the fields after the seconds.
 * ConvTimeFrmStr2CTime stores those fields as written; ConvToLocalTime starts from its result,
 * works out the UTC instant and breaks that down again in the local zone. The parsing helpers
 * throw on a bad number, and the public functions that call them turn this into a logged false. No
 * state is shared between calls.
 */
#include "nrt/NrtDateTime.h"

#include <cstdint>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <fendrel/Log.h>
#include <fendrel/UtilityHelper.h>

namespace corvel::nrt {

namespace {

// Only A to Z divide a text, so a lower-case t between date and time does not, and ParseDateText
// then refuses the text.
bool IsUpper(wchar_t c) { return c >= L'A' && c <= L'Z'; }

// Punctuation of the classic locale.
bool IsPunct(wchar_t c) {
  // These are the four ASCII punctuation ranges. They include the hyphen, colon, full stop and
  // plus sign, so one predicate cuts dates, times and zone offsets alike.
  return (c >= L'!' && c <= L'/') || (c >= L':' && c <= L'@') || (c >= L'[' && c <= L'`') || (c >= L'{' && c <= L'~');
}

struct Token {
  std::wstring text;
  std::wstring separator;  // the run of separators in front of it
};

// Splits at every separator character; a run of separators counts as one, and
// a separator at the start or the end yields an empty first or last token.
template <class Pred>
std::vector<Token> Split(const std::wstring& text, Pred isSeparator) {
  // There is one token from the start, so an empty text still yields one empty token and
  // tokens.back() is always valid.
  std::vector<Token> tokens(1);
  bool inRun = false;
  for (wchar_t c : text) {
    if (isSeparator(c)) {
      // Only the first separator of a run opens a token; the rest are added to that token's
      // separator text.
      if (!inRun) tokens.emplace_back();
      tokens.back().separator.push_back(c);
      inRun = true;
    } else {
      tokens.back().text.push_back(c);
      inRun = false;
    }
  }
  return tokens;
}

// Decimal 32-bit integer with an optional leading sign, the whole text.
std::int32_t ParseInt(const std::wstring& text) {
  std::size_t i = 0;
  bool negative = false;
  // The sign is consumed only when it is the first character; a sign with no digits after it is
  // rejected by the next check.
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  if (i == text.size()) throw std::invalid_argument("not a number");
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < L'0' || text[i] > L'9') throw std::invalid_argument("not a number");
    value = value * 10 + (text[i] - L'0');
    // The bound is one above the 32-bit maximum so that -2147483648 still parses; the check after
    // the sign is applied rejects the positive 2147483648. Testing at every digit also keeps the
    // 64-bit value from overflowing on long texts.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) throw std::out_of_range("too large");
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) throw std::out_of_range("too large");
  return static_cast<std::int32_t>(value);
}

struct DateFields {
  std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  CTime::TIMEZONE_INFO zone;
};

// The fields and zone of a date-time text. Returns false after logging when
// it does not divide; throws when a field is not a number.
bool ParseDateText(const std::wstring& text, DateFields* out) {
  // The text 2019-01-23T12:34:56+09:00 gives 2019-01-23 and 12:34:56+09:00. A closing Z only adds
  // an empty third part, which is not read.
  std::vector<Token> parts = Split(text, IsUpper);
  if (parts.size() < 2) {
    CRV_LOG(1, "<CNrtMeta::ConvTimeFrmStr2CTime> <can't divide yymmdd and hhmmss>");
    return false;
  }
  std::vector<Token> date = Split(parts[0].text, IsPunct);
  std::vector<Token> time = Split(parts[1].text, IsPunct);
  if (date.size() < 3 || time.size() < 3) {
    CRV_LOG(1, "<CNrtMeta::ConvTimeFrmStr2CTime> <can't divide (yy mm dd) or (hh mm ss)>");
    return false;
  }
  out->year = ParseInt(date[0].text);
  out->month = ParseInt(date[1].text);
  out->day = ParseInt(date[2].text);
  out->hour = ParseInt(time[0].text);
  out->minute = ParseInt(time[1].text);
  out->second = ParseInt(time[2].text);

  // Fractional seconds ("56.5") do not take the place of the zone fields.
  if (time.size() > 3 && time[3].separator == L".") time.erase(time.begin() + 3);

  // Zero offset is the default and stays in force unless both zone fields are present.
  out->zone = CTime::TIMEZONE_INFO{true, 0, 0};
  // Three time fields and two zone fields make five: 12:34:56+09:00 gives 12, 34, 56, 09 and 00.
  // The split has removed the sign from the fields, so it is looked up in the uncut text.
  if (time.size() == 5) {
    out->zone.east = parts[1].text.find(L'+') != std::wstring::npos;
    out->zone.hours = ParseInt(time[3].text);
    out->zone.minutes = ParseInt(time[4].text);
  }
  return true;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // The year is counted from March, which puts the leap day at its end; January and February
  // therefore belong to the year before.
  y -= m <= 2 ? 1 : 0;
  // Division truncates towards zero, so negative years are shifted by 399 to round down to their
  // 400-year era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 moves the zero point to 1970. For 1970-01-01 the year
  // becomes 1969, era 4 and day 135080 of the era: 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

}  // namespace

bool ConvTimeFrmStr2CTime(const std::wstring& text, CTime* pTime) {
  try {
    DateFields f;
    if (!ParseDateText(text, &f) || pTime == nullptr) return false;
    if (!pTime->SetTime(f.year, f.month, f.day, f.hour, f.minute, f.second, &f.zone)) {
      CRV_LOG(1, "<CNrtMeta::ConvTimeFrmStr2CTime> <year %d is out of range>", f.year);
      return false;
    }
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::ConvTimeFrmStr2CTime> <exception>");
  }
  return false;
}

bool GetTimeZoneInfo(std::int64_t instant, CTime::TIMEZONE_INFO* pZone) {
  if (pZone == nullptr) return false;
  std::tm local{};
  if (Common::CUtilityHelper::_localtime(&local, instant) == nullptr) {
    CRV_LOG(1, "<CNrtMeta::GetTimeZoneInfo> <_localtime failed>");
    return false;
  }
  // tm_gmtoff counts seconds east of UTC. An offset of -12600 gives east false, 3 hours and 30
  // minutes, because the sign is kept apart from the magnitude.
  const long offset = local.tm_gmtoff;
  const long magnitude = offset < 0 ? -offset : offset;
  pZone->east = offset > 0;
  pZone->hours = static_cast<std::int32_t>(magnitude / 3600);
  pZone->minutes = static_cast<std::int32_t>((magnitude % 3600) / 60);
  return true;
}

bool ConvToLocalTime(const std::wstring& text, CTime* pTime) {
  if (pTime == nullptr) return false;
  try {
    // The parsed date goes into a local object, so a text that does not convert leaves *pTime
    // alone.
    CTime written;
    if (!ConvTimeFrmStr2CTime(text, &written)) return false;
    const CTime::TIME& t = written.GetTime();
    const CTime::TIMEZONE_INFO& z = written.GetTimeZoneInfo();

    // The instant in UTC seconds: the fields as written, less their offset.
    std::int64_t instant = DaysFromCivil(t.year, t.month, t.day) * 86400 + std::int64_t{t.hour} * 3600 +
                           std::int64_t{t.minute} * 60 + t.second;
    const std::int64_t offset = std::int64_t{z.hours} * 3600 + std::int64_t{z.minutes} * 60;
    // An eastern zone is ahead of UTC, so its offset is subtracted: 12:34:56+09:00 becomes
    // 03:34:56 UTC.
    instant += z.east ? -offset : offset;

    std::tm local{};
    if (Common::CUtilityHelper::_localtime(&local, instant) == nullptr) {
      CRV_LOG(2, "<CNrtMeta::ConvToLocalTime> <_localtime failed>");
      return false;
    }
    // The offset in force at that instant, summer time included.
    CTime::TIMEZONE_INFO zone;
    if (!GetTimeZoneInfo(instant, &zone) || pTime == nullptr) return false;
    // std::tm counts years from 1900 and months from 0, hence the two corrections.
    if (!pTime->SetTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec, &zone)) {
      CRV_LOG(1, "<CNrtMeta::ConvToLocalTime> <year %d is out of range>", local.tm_year + 1900);
      return false;
    }
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::ConvToLocalTime> <exception>");
  }
  return false;
}

bool ConvFrmHex2Timecode(const std::wstring& hex, std::wstring* pTimecode) {
  if (hex.size() != 8) {
    CRV_LOG(1, "<CNrtMeta::ConvFrmHex2Timecode> <The size of timecode Hex isn't 8>");
    return false;
  }
  try {
    auto digit = [](wchar_t c) -> unsigned {
      if (c >= L'0' && c <= L'9') return static_cast<unsigned>(c - L'0');
      if (c >= L'a' && c <= L'f') return static_cast<unsigned>(c - L'a' + 10);
      if (c >= L'A' && c <= L'F') return static_cast<unsigned>(c - L'A' + 10);
      return 0;
    };
    // Even positions hold the tens digits, whose upper bits carry flags, and odd positions hold
    // the units digits. The pairs run from frames to hours, the reverse of the output.
    const unsigned frames = digit(hex[0]);
    const unsigned seconds = digit(hex[2]);
    const unsigned minutes = digit(hex[4]);
    const unsigned hours = digit(hex[6]);
    const bool dropFrame = (frames & 0x4) != 0;
    const bool mark = (seconds & 0x8) != 0 || (hours & 0x8) != 0;
    auto tens = [](unsigned v) { return static_cast<wchar_t>(L'0' + v); };

    std::wstring text;
    // The masks strip the flag bits and leave room for the largest tens digit: two bits for hours
    // and frames, three for minutes and seconds. For example, 41000001 has the drop-frame bit set
    // in its first digit and becomes 01:00.00:01.
    text += tens(hours & 3);
    text += hex[7];
    text += L':';
    text += tens(minutes & 7);
    text += hex[5];
    text += dropFrame ? L'.' : L':';
    text += tens(seconds & 7);
    text += hex[3];
    text += L':';
    text += tens(frames & 3);
    text += hex[1];
    if (mark) text += L'*';
    if (pTimecode == nullptr) return false;
    *pTimecode = std::move(text);
    return true;
  } catch (...) {
    CRV_LOG(1, "<CNrtMeta::ConvFrmHex2Timecode> <exception>");
  }
  return false;
}

}  // namespace corvel::nrt
