// Text forms of metadata values: for each value type a parser
// (text, locale) -> value and a formatter (value, locale) -> text, the building
// blocks they are made of, and the generic text helpers (escaping, booleans,
// hexadecimal data). The locale decides the number punctuation and may carry
// conversion settings (metadata/ConvertFacet.h).
//
// Every failure throws util::assertion_failure with the condition that did not
// hold, for example "valid input: 42abc".
#pragma once

#include "grvn/KLVKey.h"
#include "grvn/ValueTypes.h"
#include "metadata/ConvertFacet.h"

#include <cstdint>
#include <locale>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class EnumTable;

// ---- Numbers ----

// 10^n for 0 <= n <= 19; any other n fails with "valid power of 10".
std::uint64_t powerOfTen(int n);

// The text without the white space (as the global locale classifies it) at
// both ends.
std::string trimText(std::string_view text);

// Cuts `text` at every `separator`: adjacent separators give an empty element,
// the empty text one empty element. Nothing is trimmed.
std::vector<std::string> splitText(std::string_view text, char separator);

// parseNumber<T>, T = int32_t, uint32_t, uint64_t, float, double: trims the
// text and reads one T with the locale; integers take their base from the text
// (0x1F hexadecimal, 010 octal). The whole text must be read, else
// "valid input: " + the text as given.
template <class T>
T parseNumber(const std::string& text, const std::locale& loc);

// formatNumber<T>, same types: integers in decimal, floating point in the
// default notation with 6 significant digits.
template <class T>
std::string formatNumber(T value, const std::locale& loc);

// ---- Rationals ----

template <class T>
struct RationalFor;
template <>
struct RationalFor<std::int32_t> {
  using type = MXFRational;
};
template <>
struct RationalFor<std::uint32_t> {
  using type = TavrinRational<std::uint32_t>;
};
template <>
struct RationalFor<std::uint8_t> {
  using type = TavrinRational<std::uint8_t>;
};
template <class T>
using RationalOf = typename RationalFor<T>::type;

// Separator: the settings' "MXFRational" entry, default '/'. Exactly two
// parts ("rational string has 2 components"), each read as a number; not
// reduced, a zero denominator is accepted. The 8-bit form keeps the low 8 bits
// of each part and wraps every failure as
// "valid input: " + text + ": " + the inner message.
template <class T>
RationalOf<T> parseRational(const std::string& text, const std::locale& loc);
MXFRational parseRational(const std::string& text, const std::locale& loc);

// Numerator, separator, denominator; no blanks.
template <class T>
std::string formatRational(const RationalOf<T>& value, const std::locale& loc);
std::string formatRational(const MXFRational& value, const std::locale& loc);
std::string formatRational(const TavrinRational<std::uint32_t>& value, const std::locale& loc);
std::string formatRational(const TavrinRational<std::uint8_t>& value, const std::locale& loc);

// Decimal text to an exact rational, T = uint32_t or int32_t: "35.25" with
// scale 1 is 141/4, "20" with scale 1000 is 1/50. The result is reduced; a
// negative value keeps its sign on the numerator, the denominator is positive.
// Texts that do not fit 32 bits fail with "valid input: ".
template <class T>
RationalOf<T> parseDecimalRational(const std::string& text, const std::locale& loc, std::uint32_t scale);

// numerator x scale / denominator written with d + 1 significant digits plus
// one for each division by ten that still leaves the value above 10; a zero
// denominator writes "inf", "-inf" or "nan".
template <class T>
std::string formatDecimalRational(const RationalOf<T>& value, int decimals, const std::locale& loc,
                                  std::uint32_t scale);

// Rates of the 1000/1001 family: for a rate above 10 that lies within 0.005 of
// ceil(rate) / 1.001 (single precision), ceil(rate); else nothing.
std::optional<std::uint32_t> rate1001Base(float rate);
// A frame rate snapped to c x 1000 / 1001 where rate1001Base finds c.
MXFRational snapFrameRate(const MXFRational& rate);

// ---- Lists, pairs, triples ----

// parseList<T>, T = uint8_t, TavrinRational<uint32_t>, MXFRational,
// std::string, Binary16: split at the settings' "std::vector" separator
// (default ','), every element parsed in order; the first failure ends it.
template <class T>
std::vector<T> parseList(const std::string& text, const std::locale& loc);

// formatList<T>, T = TavrinRational<uint32_t>, MXFRational, std::string,
// Binary16: elements joined by the separator and, unless the settings turn it
// off, one blank.
template <class T>
std::string formatList(const std::vector<T>& values, const std::locale& loc);

// Three rationals separated by ';' ("triple string has 3 components").
TavrinTriple parseTriple(const std::string& text, const std::locale& loc);
std::string formatTriple(const TavrinTriple& value, const std::locale& loc);

// Two 8-bit numbers separated by the "std::pair" separator (default ',').
std::pair<std::uint8_t, std::uint8_t> parsePair(const std::string& text, const std::locale& loc);
std::string formatPair(const std::pair<std::uint8_t, std::uint8_t>& value, const std::locale& loc);

// ---- Bytes and keys ----

// Pairs of hexadecimal digits, either case; "valid hex data" otherwise.
std::vector<std::uint8_t> parseHexData(const std::string& text, const std::locale& loc);
// Two upper-case hexadecimal digits per byte, no separators.
std::string formatHexData(const std::uint8_t* first, const std::uint8_t* last, const std::locale& loc);

// Sixteen hexadecimal bytes joined with '.': 06.0E.2B.34.04.01.01.01.0E.06.04.01.01.01.01.00.
KLVKey parseKLVKey(const std::string& text, const std::locale& loc);
std::string formatKLVKey(const KLVKey& key, const std::locale& loc);

// ---- Percentages and enumerations ----

// A number followed by '%' ("valid percentage"); T = uint8_t or uint16_t keeps
// the low bits.
template <class T>
T parsePercentage(const std::string& text, const std::locale& loc);
template <class T>
std::string formatPercentage(T value, const std::locale& loc);

// The code whose text equals `text` exactly; otherwise, with the numeric
// fallback, the text read as a number (low 8 bits), else
// "valid " + typeName + " value".
std::uint8_t parseEnumeration(const std::string& text, const std::string& typeName, const EnumTable& table,
                              const std::locale& loc, bool numericFallback);
// The code's text, or the code as a decimal number.
std::string formatEnumeration(std::uint8_t code, const EnumTable& table, const std::locale& loc);

// ---- Texts and booleans ----

// Characters the locale classes as printable are copied, except the
// backslash, which is doubled so that every text reads back; every other byte
// becomes \xHH (upper-case hexadecimal).
std::string escapeNonPrintable(const std::string& text, const std::locale& loc);
inline std::string escapeText(const std::string& text, const std::locale& loc) {
  return escapeNonPrintable(text, loc);
}

// "\\" gives '\', "\xHH" with two hexadecimal digits gives the byte HH; any
// other backslash (a lone one at the end included) reads as itself, so a text
// written without escaping reads back unchanged. Never fails.
std::string unescapeText(const std::string& text, const std::locale& loc);

// Unchanged when the locale's settings turn escaping off, else unescaped /
// escaped.
std::string readTextValue(const std::string& text, const std::locale& loc);
std::string writeTextValue(const std::string& text, const std::locale& loc);
inline std::string parseText(const std::string& text, const std::locale& loc) { return readTextValue(text, loc); }
inline std::string formatText(const std::string& text, const std::locale& loc) { return writeTextValue(text, loc); }

// The locale's names of true and false, else 0 or 1, blanks around allowed;
// "valid input: " + the text otherwise.
bool parseBool(const std::string& text, const std::locale& loc);

// ---- Binary16 ----

// The exact float value of a half-precision number.
float binary16ToFloat(const Binary16& value);

// ---- Default converters ----

// fromString<T> / toString<T> for T = uint8_t, int16_t, uint16_t, int32_t,
// uint32_t, uint64_t, bool, TavrinRational<uint8_t>, TavrinRational<uint32_t>,
// MXFRational, TavrinTriple, Decimal16, KLVKey, MXFDataStream, std::string,
// std::vector<MXFRational>, std::vector<Binary16>.
template <class T>
T fromString(const std::string& text, const std::locale& loc);
template <class T>
std::string toString(const T& value, const std::locale& loc);
