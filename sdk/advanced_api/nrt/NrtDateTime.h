// Date and time-code conversions of the NRT metadata model: the ISO 8601 like
// date texts of sidecars and MXF files ("2019-01-23T12:34:56+09:00", or
// ending in "Z") to CTime values, and the eight hexadecimal digits of a SMPTE
// 12M time address to the engine's time-code text.
//
// CNrtMeta's members of the same names forward here. The functions keep no
// state and take no lock; each failure writes one log line and answers false.
#pragma once

#include <cstdint>
#include <string>

#include <fendrel/Time.h>

namespace corvel::nrt {

// The date as written, with the text's own zone offset ("Z" or no offset:
// +00:00; fractional seconds are dropped). False, output unchanged, when the
// text does not divide into date and time, a field is not a number, or the
// year lies outside what CTime holds (1900..2037).
bool ConvTimeFrmStr2CTime(const std::wstring& text, CTime* pTime);

// The same instant as a local date and time of this machine, with the local
// zone's offset at that instant (summer time included). False when the text
// does not convert or the local year lies outside 1900..2037.
bool ConvToLocalTime(const std::wstring& text, CTime* pTime);

// Offset of the local zone from UTC at `instant` (seconds since 1970 UTC),
// summer time included; east is set only for an offset above zero.
bool GetTimeZoneInfo(std::int64_t instant, CTime::TIMEZONE_INFO* pZone);

// "hh:mm:ss:ff" ("hh:mm.ss:ff" for drop frame, "*" appended for the mark
// bit) from eight hexadecimal digits: frames, seconds, minutes, hours pairs,
// tens digit with its flag bits first. False, output unchanged, unless the
// text has exactly 8 characters.
bool ConvFrmHex2Timecode(const std::wstring& hex, std::wstring* pTimecode);

}  // namespace corvel::nrt
