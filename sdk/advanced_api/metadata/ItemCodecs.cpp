/*
 * Converts metadata items between their text form and their stored form, in pairs of a parser and
 * a formatter. Number parsers strip a unit suffix, scale the number to the stored step and round
 * it; the formatters divide by the same step and add the unit again. Keywords go through small
 * tables that serve both directions, while enumerations, labels, hex data and rationals are passed
 * on to shared text routines, steered by the locale. The functions keep no state between calls,
 * and a scale or table entry changed for one direction must fit the other.
 */
#include "metadata/ItemCodecs.h"

#include "metadata/ConvertFacet.h"
#include "metadata/ValueText.h"

#include <boost/lexical_cast.hpp>

#include <array>
#include <cmath>
#include <ios>
#include <limits>
#include <optional>
#include <sstream>

namespace itemcodec {

namespace {

[[noreturn]] void fail(const std::string& condition) { throw util::assertion_failure(condition); }

// The locale is imbued before anything is written, so it decides the decimal point and digit
// grouping of the numbers that follow.
std::ostringstream textStream(const std::locale& loc) {
  std::ostringstream out;
  out.imbue(loc);
  return out;
}

// Writes exactly `decimals` digits after the point, trailing zeros included: 172.8 with 2 gives
// "172.80" in the classic locale.
std::string fixed(double value, int decimals, const std::locale& loc) {
  std::ostringstream out = textStream(loc);
  out.setf(std::ios_base::fixed, std::ios_base::floatfield);
  out.precision(decimals);
  out << value;
  return std::move(out).str();
}

// Uses the stream's default format: up to six significant digits, no trailing zeros, so 45.5 stays
// "45.5" and 45.0 becomes "45".
std::string general(double value, const std::locale& loc) {
  std::ostringstream out = textStream(loc);
  out << value;
  return std::move(out).str();
}

// The text without its unit suffix, or nothing when the suffix is missing.
std::optional<std::string> withoutSuffix(const std::string& text, std::string_view suffix) {
  if (!hasUnitSuffix(text, suffix)) {
    return std::nullopt;
  }
  return text.substr(0, text.size() - suffix.size());
}

// The low 16 bits of the integer-valued `rounded`; a value that is not finite
// has none and fails with `condition`.
std::uint16_t low16(double rounded, const char* condition) {
  if (!std::isfinite(rounded)) {
    fail(condition);
  }
  // Folding into 0..65535 comes first because casting an out-of-range double to uint16_t is
  // undefined. fmod keeps the sign of its input, hence the added 65536: -150 becomes 65386, which
  // is -150 again as an int16_t.
  double m = std::fmod(rounded, 65536.0);
  if (m < 0) {
    m += 65536.0;
  }
  return static_cast<std::uint16_t>(m);
}

struct Keyword {
  std::string_view text;
  std::uint8_t value;
};

// Compares exactly, letter case included, unlike the unit suffixes. fail() does not return, so the
// function needs no value after the loop.
template <std::size_t N>
std::uint8_t parseKeyword(const std::string& text, const std::array<Keyword, N>& words, const char* condition) {
  for (const auto& w : words) {
    if (text == w.text) {
      return w.value;
    }
  }
  fail(condition);
}

// A stored value missing from the table throws instead of being written as a number; an altitude
// ref of 2, for example, has no text.
template <std::size_t N>
std::string formatKeyword(std::uint8_t value, const std::array<Keyword, N>& words, const char* condition) {
  for (const auto& w : words) {
    if (value == w.value) {
      return std::string(w.text);
    }
  }
  fail(condition);
}

// Each table is searched by text when parsing and by value when formatting, and the first match
// wins. Texts and values must therefore both stay unique within a table, or a round trip would
// change the item.
constexpr std::array<Keyword, 2> kAltitudeRefs = {{{"+", 0}, {"-", 1}}};
constexpr std::array<Keyword, 2> kDirectionRefs = {{{"Compass", 'M'}, {"TrueDir", 'T'}}};
constexpr std::array<Keyword, 2> kGpsStatus = {{{"Active", 'A'}, {"Void", 'V'}}};
constexpr std::array<Keyword, 3> kSpeedRefs = {{{"km/h", 'K'}, {"mph", 'M'}, {"knots", 'N'}}};
constexpr std::array<Keyword, 2> kEnabled = {{{"enabled", 1}, {"disabled", 0}}};
constexpr std::array<Keyword, 2> kGainSettingTypes = {{{"dB", 0}, {"ISO", 1}}};

// The separator reaches the rational routines through the locale, so this hands them a copy with
// ':' under the rational key, whose default is '/'. The other settings of `loc` are carried over.
std::locale colonLocale(const std::locale& loc) { return withSeparator(loc, kRationalSeparatorKey, ':'); }

}  // namespace

// Ignores letter case, so "45DEG" ends in "deg". Case rules come from the global locale, not from
// the one handed to the parsers. An empty suffix matches every text.
bool hasUnitSuffix(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) {
    return false;
  }
  // A named copy keeps the facet alive: the reference taken below is valid only while some locale
  // holds it.
  const std::locale global;
  const auto& ct = std::use_facet<std::ctype<char>>(global);
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (ct.toupper(tail[i]) != ct.toupper(suffix[i])) {
      return false;
    }
  }
  return true;
}

// ---- Enumerations and labels ----

std::uint8_t readEnumItem(const std::string& text, const EnumTable& table, const std::string& tableName, bool strict,
                          const std::locale& loc) {
  // The last argument runs opposite to `strict`, so it has to be negated here.
  return parseEnumeration(text, tableName, table, loc, !strict);
}

std::string writeEnumItem(std::uint8_t code, const EnumTable& table, const std::locale& loc) {
  return formatEnumeration(code, table, loc);
}

KLVKey readLabelItem(const std::string& text, const LabelTable& table, const std::locale& loc) {
  // Names in the table win; only a text that is not among them is parsed as a key. writeLabelItem
  // falls back the same way, so a label without a name is still written out.
  if (const auto key = table.findKey(text)) {
    return *key;
  }
  return parseKLVKey(text, loc);
}

std::string writeLabelItem(const KLVKey& label, const LabelTable& table, const std::locale& loc) {
  if (const auto name = table.findText(label)) {
    return std::string(*name);
  }
  return formatKLVKey(label, loc);
}

// ---- Keywords ----

bool parseOnOff(const std::string& text, const std::locale&) {
  // Only these two spellings are accepted; "on" or an empty text fails.
  if (text == "ON") return true;
  if (text == "OFF") return false;
  fail("valid ON/OFF value");
}

std::string formatOnOff(bool value, const std::locale&) { return value ? "ON" : "OFF"; }

std::uint8_t parseRefChar(const std::string& text, const std::locale&) {
  // Counts bytes, not characters: a letter that takes two bytes in UTF-8 is refused, as is an
  // empty text.
  if (text.size() != 1) {
    fail("valid char");
  }
  return static_cast<std::uint8_t>(text.front());
}

std::string formatRefChar(std::uint8_t value, const std::locale&) { return std::string(1, static_cast<char>(value)); }

std::uint8_t parseAltitudeRef(const std::string& text, const std::locale&) {
  return parseKeyword(text, kAltitudeRefs, "valid altitude ref");
}
std::string formatAltitudeRef(std::uint8_t value, const std::locale&) {
  return formatKeyword(value, kAltitudeRefs, "valid altitude ref");
}

std::uint8_t parseDirectionRef(const std::string& text, const std::locale&) {
  return parseKeyword(text, kDirectionRefs, "valid direction ref");
}
std::string formatDirectionRef(std::uint8_t value, const std::locale&) {
  return formatKeyword(value, kDirectionRefs, "valid direction ref");
}

std::uint8_t parseGPSStatus(const std::string& text, const std::locale&) {
  return parseKeyword(text, kGpsStatus, "valid gps status");
}
std::string formatGPSStatus(std::uint8_t value, const std::locale&) {
  return formatKeyword(value, kGpsStatus, "valid gps status");
}

std::uint8_t parseSpeedRef(const std::string& text, const std::locale&) {
  return parseKeyword(text, kSpeedRefs, "valid speed ref");
}
std::string formatSpeedRef(std::uint8_t value, const std::locale&) {
  return formatKeyword(value, kSpeedRefs, "valid speed ref");
}

std::uint8_t parseEnabledDisabled(const std::string& text, const std::locale&) {
  return parseKeyword(text, kEnabled, "valid enabled/disabled value");
}
std::string formatEnabledDisabled(std::uint8_t value, const std::locale&) {
  return formatKeyword(value, kEnabled, "valid enabled/disabled value");
}

std::uint8_t parseGainSettingType(const std::string& text, const std::locale&) {
  return parseKeyword(text, kGainSettingTypes, "valid gain setting value");
}
std::string formatGainSettingType(std::uint8_t value, const std::locale&) {
  return formatKeyword(value, kGainSettingTypes, "valid gain setting value");
}

// Expects two groups of four binary digits joined by '_', highest bit first: "1010_0001" gives
// 0xA1 = 161.
std::uint8_t parseFlags(const std::string& text, const std::locale&) {
  if (text.size() != 9 || text[4] != '_') {
    fail("valid flags");
  }
  unsigned value = 0;
  for (std::size_t i = 0; i < 9; ++i) {
    // The separator was checked above and carries no bit.
    if (i == 4) {
      continue;
    }
    if (text[i] != '0' && text[i] != '1') {
      fail("valid flags");
    }
    value = value << 1 | static_cast<unsigned>(text[i] - '0');
  }
  return static_cast<std::uint8_t>(value);
}

std::string formatFlags(std::uint8_t value, const std::locale&) {
  std::string out;
  out.reserve(9);
  for (int bit = 7; bit >= 0; --bit) {
    out.push_back((value >> bit) & 1 ? '1' : '0');
    // Bit 4 ends the upper group, so the '_' lands at index 4, where parseFlags requires it.
    if (bit == 4) {
      out.push_back('_');
    }
  }
  return out;
}

// ---- Numbers with units ----

std::int32_t parseAngle(const std::string& text, const std::locale&) {
  const auto number = withoutSuffix(text, "deg");
  if (!number) {
    fail("valid angle");
  }
  // The stored step is 1/36000 degree: "45.5deg" becomes 45.5 * 36000 = 1638000.
  const double rounded = std::round(boost::lexical_cast<double>(*number) * 36000.0);
  // Beyond the stored range there is no angle to store.
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max())) {
    fail("valid angle");
  }
  return static_cast<std::int32_t>(rounded);
}

std::string formatAngle(std::int32_t value, const std::locale& loc) {
  return general(static_cast<double>(value) / 36000.0, loc) + "deg";
}

std::uint32_t parseShutterAngle(const std::string& text, const std::locale&) {
  const auto number = withoutSuffix(text, "deg");
  if (!number) {
    fail("valid shutter angle");
  }
  // The stored step is 1/60 degree: "180deg" becomes 10800, and "172.8deg" becomes 10368.
  const float rounded = std::round(boost::lexical_cast<float>(*number) * 60.0f);
  // The upper bound is 2^32 with `<` because a float cannot hold 4294967295; it would round up to
  // 2^32 and let a value through that overflows the cast. NaN fails here too.
  if (!(rounded >= 0.0f && rounded < 4294967296.0f)) {
    fail("valid shutter angle");
  }
  return static_cast<std::uint32_t>(rounded);
}

std::string formatShutterAngle(std::uint32_t value, const std::locale& loc) {
  return fixed(static_cast<float>(value) / 60.0f, 2, loc) + "deg";
}

std::int16_t parseGain(const std::string& text, const std::locale&) {
  const auto number = withoutSuffix(text, "db");
  if (!number) {
    fail("valid gain");
  }
  // Stored in hundredths: "-1.5db" gives -150, which passes through low16 as 65386 and comes back
  // as -150 in the cast. formatGain then writes "-1.50db".
  const double rounded = std::round(boost::lexical_cast<double>(*number) * 100.0);
  return static_cast<std::int16_t>(low16(rounded, "valid gain"));
}

std::string formatGain(std::int16_t value, const std::locale& loc) {
  return fixed(static_cast<double>(value) / 100.0, 2, loc) + "db";
}

std::uint16_t parsePercentage(const std::string& text, const std::locale&) {
  const auto number = withoutSuffix(text, "%");
  if (!number) {
    fail("valid percentage");
  }
  // Stored in tenths of a percent: "12.5%" gives 125.
  const float rounded = std::round(boost::lexical_cast<float>(*number) * 10.0f);
  return low16(rounded, "valid percentage");
}

std::string formatPercentage(std::uint16_t value, const std::locale& loc) {
  return general(static_cast<float>(value) / 10.0f, loc) + "%";
}

std::int16_t parseSignedPercentage(const std::string& text, const std::locale& loc) {
  // Works because low16 keeps the two's complement bits: "-12.5%" arrives as 65411, and the cast
  // makes it -125.
  return static_cast<std::int16_t>(parsePercentage(text, loc));
}

std::string formatSignedPercentage(std::int16_t value, const std::locale& loc) {
  // Needs the signed value: the bits of -125 read as unsigned would print as 6541.1 instead of
  // -12.5.
  return general(static_cast<float>(value) / 10.0f, loc) + "%";
}

std::uint16_t parseKelvin(const std::string& text, const std::locale& loc) {
  const auto number = withoutSuffix(text, "K");
  // The unit is optional here, so "5600K" and "5600" both give 5600. formatKelvin writes the bare
  // number, which this parser takes back.
  return static_cast<std::uint16_t>(parseNumber<std::uint32_t>(number ? *number : text, loc));
}

std::string formatKelvin(std::uint16_t value, const std::locale& loc) {
  return formatNumber<std::uint32_t>(value, loc);
}

Decimal16 parseLengthMetres(const std::string& text, const std::locale& loc) {
  const auto number = withoutSuffix(text, "m");
  if (!number) {
    fail("valid length");
  }
  return Decimal16::fromDouble(parseNumber<double>(*number, loc));
}

std::string formatLengthMetres(const Decimal16& value, const std::locale& loc) {
  // Three decimals, so 1.5 is written as "1.500m".
  return fixed(Decimal16::toDouble(value), 3, loc) + "m";
}

Decimal16 parseLengthMillimetres(const std::string& text, const std::locale& loc) {
  const auto number = withoutSuffix(text, "mm");
  if (!number) {
    fail("valid length");
  }
  // The stored length is in metres whichever unit the text uses: "50mm" is stored as 0.05, and
  // formatLengthMillimetres multiplies by 1000 to write "50.00mm".
  return Decimal16::fromDouble(parseNumber<double>(*number, loc) / 1000.0);
}

std::string formatLengthMillimetres(const Decimal16& value, const std::locale& loc) {
  return fixed(Decimal16::toDouble(value) * 1000.0, 2, loc) + "mm";
}

std::uint16_t parseIrisNumber(const std::string& text, const std::locale& loc) {
  const float f = parseNumber<float>(text, loc);
  // Zero, negative numbers and NaN are refused before the logarithm, which has no finite value for
  // them.
  if (!(f > 0.0f)) {
    fail("valid f-number");
  }
  // The code falls by 8192 for each doubling of the f-number: F4 has log2 = 2, so (1 - 2/8) *
  // 65536 = 49152.
  const float code = std::round((1.0f - std::log2(f) / 8.0f) * 65536.0f);
  // F1 and wider give 65536 and more; F256 and narrower give 0 and less.
  if (code >= 65535.0f) {
    return 65535;
  }
  if (code <= 0.0f) {
    return 0;
  }
  return static_cast<std::uint16_t>(code);
}

std::string formatIrisNumber(std::uint16_t value, const std::locale& loc) {
  // Inverts parseIrisNumber: 49152 gives 2^((1 - 0.75) * 8) = 4, written "4.00". Code 0 gives
  // "256.00", and 65535, where F1 is stored, rounds to "1.00".
  const float f = std::exp2((1.0f - static_cast<float>(value) / 65536.0f) * 8.0f);
  return fixed(f, 2, loc);
}

std::uint16_t parseHexCode(const std::string& text, const std::locale& loc) {
  const auto digits = withoutSuffix(text, "h");
  if (!digits) {
    fail("valid hex");
  }
  const auto bytes = parseHexData(*digits, loc);
  // Exactly two bytes are required, so shorter codes need leading zeros. The first is the high
  // byte: 1A 2B gives 0x1A2B = 6699.
  if (bytes.size() != 2) {
    fail("valid hex");
  }
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

std::string formatHexCode(std::uint16_t value, const std::locale& loc) {
  // Splitting by shifts fixes the order as high byte first on any machine, matching parseHexCode.
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
  return formatHexData(bytes, bytes + 2, loc) + "h";
}

// ---- Rationals, frame rates, shutter speeds ----

MXFRational parseColonRational(const std::string& text, const std::locale& loc) {
  return parseRational<std::int32_t>(text, colonLocale(loc));
}

std::string formatColonRational(const MXFRational& value, const std::locale& loc) {
  return formatRational<std::int32_t>(value, colonLocale(loc));
}

TavrinRational<std::uint8_t> parsePixelAspectRatio(const std::string& text, const std::locale& loc) {
  // Shares the ':' form with parseColonRational, but both terms are uint8_t.
  return parseRational<std::uint8_t>(text, colonLocale(loc));
}

std::string formatPixelAspectRatio(const TavrinRational<std::uint8_t>& value, const std::locale& loc) {
  return formatRational<std::uint8_t>(value, colonLocale(loc));
}

MXFRational parseFrameRate(const std::string& text, const std::locale& loc) {
  MXFRational rate;
  try {
    rate = parseDecimalRational<std::int32_t>(text, loc, 1);
  } catch (const util::assertion_failure&) {
    fail("valid frame rate");
  }
  return snapFrameRate(rate);
}

std::string formatFrameRate(const MXFRational& value, const std::locale& loc) {
  return formatDecimalRational<std::int32_t>(value, 2, loc, 1);
}

MXFRational parseShutterSpeed(const std::string& text, const std::locale& loc) {
  const auto number = withoutSuffix(text, "ms");
  if (!number) {
    fail("valid shutter speed");
  }
  MXFRational seconds;
  try {
    // The text is in milliseconds and the result in seconds, which is what the factor 1000 is for;
    // formatShutterSpeed passes the same factor.
    seconds = parseDecimalRational<std::int32_t>(*number, loc, 1000);
  } catch (const util::assertion_failure&) {
    fail("valid shutter speed");
  }
  // Returned early because the numerator is the divisor below.
  if (seconds.numerator == 0) {
    return seconds;
  }
  // The reciprocal turns the exposure time into a rate. If rate1001Base finds a base for it, the
  // exact fraction replaces the rounded decimal: base 60 gives 1001/60000 s, about 16.683 ms.
  const float perSecond = static_cast<float>(seconds.denominator) / static_cast<float>(seconds.numerator);
  if (const auto c = rate1001Base(perSecond)) {
    return MXFRational{1001, static_cast<std::int32_t>(*c * 1000)};
  }
  return seconds;
}

std::string formatShutterSpeed(const MXFRational& value, const std::locale& loc) {
  return formatDecimalRational<std::int32_t>(value, 2, loc, 1000) + "ms";
}

}  // namespace itemcodec
