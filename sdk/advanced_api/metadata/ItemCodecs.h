// Text forms of single acquisition-metadata values as the NRT metadata XML
// writes them: enumerations, labels, keywords, numbers with units, rationals,
// frame rates and shutter speeds. Each form is a parse (text, locale) -> value
// and a format (value, locale) -> text; numbers are written through a stream
// imbued with the given locale.
//
// Failures throw util::assertion_failure with the condition that did not hold
// ("valid gain"); a number read "lexically" (exactly a C decimal number, no
// blanks) fails with boost::bad_lexical_cast instead. Unit suffixes are
// matched case-insensitively (upper-cased with the global locale). Every
// function is stateless and may run on any thread.
#pragma once

#include "metadata/LabelTables.h"

#include "grvn/KLVKey.h"
#include "grvn/ValueTypes.h"

#include <cstdint>
#include <locale>
#include <string>
#include <string_view>

namespace itemcodec {

// True when `text` ends with `suffix`, compared after upper-casing both with
// the global locale; an empty suffix always matches.
bool hasUnitSuffix(std::string_view text, std::string_view suffix);

// ---- Enumerations and labels ----

// The code whose name equals the text; otherwise, strict: "valid " + tableName
// + " value"; lenient: the text read as an unsigned 32-bit number, low 8 bits.
std::uint8_t readEnumItem(const std::string& text, const EnumTable& table, const std::string& tableName, bool strict,
                          const std::locale& loc);
// The code's name, or the code as a decimal number.
std::string writeEnumItem(std::uint8_t code, const EnumTable& table, const std::locale& loc);

// The label whose name equals the text; otherwise the text as a dotted label
// (sixteen hexadecimal bytes joined by '.'), else "valid input: " + text.
KLVKey readLabelItem(const std::string& text, const LabelTable& table, const std::locale& loc);
// The label's name (version byte ignored), or the dotted upper-case label.
std::string writeLabelItem(const KLVKey& label, const LabelTable& table, const std::locale& loc);

// ---- Keywords ----

bool parseOnOff(const std::string& text, const std::locale& loc);   // "ON" / "OFF"
std::string formatOnOff(bool value, const std::locale& loc);        // any true value is "ON"

std::uint8_t parseRefChar(const std::string& text, const std::locale& loc);  // exactly one character
std::string formatRefChar(std::uint8_t value, const std::locale& loc);

std::uint8_t parseAltitudeRef(const std::string& text, const std::locale& loc);  // "+" 0, "-" 1
std::string formatAltitudeRef(std::uint8_t value, const std::locale& loc);

std::uint8_t parseDirectionRef(const std::string& text, const std::locale& loc);  // "Compass" 'M', "TrueDir" 'T'
std::string formatDirectionRef(std::uint8_t value, const std::locale& loc);

std::uint8_t parseGPSStatus(const std::string& text, const std::locale& loc);  // "Active" 'A', "Void" 'V'
std::string formatGPSStatus(std::uint8_t value, const std::locale& loc);

std::uint8_t parseSpeedRef(const std::string& text, const std::locale& loc);  // "km/h" 'K', "mph" 'M', "knots" 'N'
std::string formatSpeedRef(std::uint8_t value, const std::locale& loc);

std::uint8_t parseEnabledDisabled(const std::string& text, const std::locale& loc);  // "enabled" 1, "disabled" 0
std::string formatEnabledDisabled(std::uint8_t value, const std::locale& loc);

std::uint8_t parseGainSettingType(const std::string& text, const std::locale& loc);  // "dB" 0, "ISO" 1
std::string formatGainSettingType(std::uint8_t value, const std::locale& loc);

// One byte bit by bit, most significant first, '_' after the fourth bit:
// 0xA5 is 1010_0101 ("valid flags").
std::uint8_t parseFlags(const std::string& text, const std::locale& loc);
std::string formatFlags(std::uint8_t value, const std::locale& loc);

// ---- Numbers with units ----

// Signed 1/36000 degree, suffix "deg" ("valid angle"): 12.5 degrees is 12.5deg.
std::int32_t parseAngle(const std::string& text, const std::locale& loc);
std::string formatAngle(std::int32_t value, const std::locale& loc);

// Unsigned 1/60 degree, suffix "deg", two decimals: 10800 is 180.00deg
// ("valid shutter angle").
std::uint32_t parseShutterAngle(const std::string& text, const std::locale& loc);
std::string formatShutterAngle(std::uint32_t value, const std::locale& loc);

// Signed 1/100 dB, suffix "db" in any case, two decimals: 300 is 3.00db
// ("valid gain").
std::int16_t parseGain(const std::string& text, const std::locale& loc);
std::string formatGain(std::int16_t value, const std::locale& loc);

// Tenths of a percent, suffix "%" ("valid percentage"): 1055 is 105.5%. The
// signed form keeps the sign: -30 is -3%.
std::uint16_t parsePercentage(const std::string& text, const std::locale& loc);
std::string formatPercentage(std::uint16_t value, const std::locale& loc);
std::int16_t parseSignedPercentage(const std::string& text, const std::locale& loc);
std::string formatSignedPercentage(std::int16_t value, const std::locale& loc);

// Kelvin: written as a plain number (5600); read with or without the suffix
// "K" (5600 and 5600K both give 5600).
std::uint16_t parseKelvin(const std::string& text, const std::locale& loc);
std::string formatKelvin(std::uint16_t value, const std::locale& loc);

// Decimal16 metres: suffix "m", three decimals (1.500m); millimetres: suffix
// "mm", two decimals (35.00mm). "valid length" without the suffix.
Decimal16 parseLengthMetres(const std::string& text, const std::locale& loc);
std::string formatLengthMetres(const Decimal16& value, const std::locale& loc);
Decimal16 parseLengthMillimetres(const std::string& text, const std::locale& loc);
std::string formatLengthMillimetres(const Decimal16& value, const std::locale& loc);

// Iris code v <-> f-number F = 2^((1 - v/65536) x 8), two decimals (53371 is
// 2.80). F at or below 1 stores 65535 and F above 256 stores 0, the nearest
// codes that fit; an F that is not positive fails with "valid f-number".
std::uint16_t parseIrisNumber(const std::string& text, const std::locale& loc);
std::string formatIrisNumber(std::uint16_t value, const std::locale& loc);

// Two bytes as four hexadecimal digits and "h": 0x1A2B is 1A2Bh ("valid hex"
// for a missing suffix or another byte count, "valid hex data" for bad
// digits).
std::uint16_t parseHexCode(const std::string& text, const std::locale& loc);
std::string formatHexCode(std::uint16_t value, const std::locale& loc);

// ---- Rationals, frame rates, shutter speeds ----

// A rational with ':' between numerator and denominator: 16:9.
MXFRational parseColonRational(const std::string& text, const std::locale& loc);
std::string formatColonRational(const MXFRational& value, const std::locale& loc);
TavrinRational<std::uint8_t> parsePixelAspectRatio(const std::string& text, const std::locale& loc);
std::string formatPixelAspectRatio(const TavrinRational<std::uint8_t>& value, const std::locale& loc);

// Decimal frame rate; rates of the 1000/1001 family snap: 23.98 gives
// 24000/1001 ("valid frame rate"). Written with up to two decimals.
MXFRational parseFrameRate(const std::string& text, const std::locale& loc);
std::string formatFrameRate(const MXFRational& value, const std::locale& loc);

// Seconds written as milliseconds with up to two decimals and "ms": 1/48 is
// 20.83ms; exposures of the 1000/1001 family snap: 41.7ms gives 1001/24000
// ("valid shutter speed").
MXFRational parseShutterSpeed(const std::string& text, const std::locale& loc);
std::string formatShutterSpeed(const MXFRational& value, const std::locale& loc);

}  // namespace itemcodec
