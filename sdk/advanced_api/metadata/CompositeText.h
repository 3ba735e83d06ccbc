// Text forms of acquisition-metadata values made of several parts: GPS
// rationals, coordinates, times and versions, set versions and identifiers of
// user-defined sets, the colour matrix, the recording date and time, user
// frame lines, lens attribute texts and plain texts. Same contract as
// metadata/ItemCodecs.h: parse (text, locale) -> value, format (value,
// locale) -> text, failures as util::assertion_failure. Lists follow the
// conversion settings of the locale (metadata/ConvertFacet.h); with none, the
// list separator is ',' followed by one blank.
#pragma once

#include "metadata/LabelTables.h"

#include "grvn/KLVKey.h"
#include "grvn/ValueTypes.h"

#include <cstdint>
#include <locale>
#include <string>
#include <vector>

namespace itemcodec {

// ---- GPS ----

// Decimal text to an exact rational (12.5 is 25/2); written with up to
// `decimals` decimals for values from 1 up (123456/1000 with 3 is 123.456).
TavrinRational<std::uint32_t> parseGPSRational(const std::string& text, const std::locale& loc);
std::string formatGPSRational(const TavrinRational<std::uint32_t>& value, int decimals, const std::locale& loc);

// Degrees, minutes, seconds joined by ';' (blanks after it allowed, and
// written when the settings say so): 35; 39; 29.123 ("valid GPS coordinate").
TavrinTriple parseGPSCoordinate(const std::string& text, const std::locale& loc);
std::string formatGPSCoordinate(const TavrinTriple& value, const std::locale& loc);

// Hours, minutes, seconds joined by ':' without blanks: 12:34:56.5
// ("valid GPS time").
TavrinTriple parseGPSTime(const std::string& text, const std::locale& loc);
std::string formatGPSTime(const TavrinTriple& value, const std::locale& loc);

// Four version bytes, most significant first, joined by '.': 2.2.0.0
// ("valid GPS Version"); each element keeps its low 8 bits.
std::uint32_t parseGPSVersion(const std::string& text, const std::locale& loc);
std::string formatGPSVersion(std::uint32_t value, const std::locale& loc);

// ---- User-defined sets ----

// Major (high byte) and minor version joined by '.': 0x0102 is 1.2.
std::uint16_t parseSetVersion(const std::string& text, const std::locale& loc);
std::string formatSetVersion(std::uint16_t value, const std::locale& loc);

// A family of set identifiers: a base identifier whose bytes 10 and 11 carry
// a code, and the names of the known members.
struct SetIdentifierFamily {
  KLVKey base;
  const LabelTable* names;
};
// Lens protocol sets (Cooke lens types) and capture settings sets (camera
// models).
const SetIdentifierFamily& lensProtocolIdentifierFamily();
const SetIdentifierFamily& captureSettingsIdentifierFamily();

// A member's name, or its code as four hexadecimal digits (0E01), which
// replaces bytes 10 and 11 of the base ("valid UDAM key" for another byte
// count). Written as the name when the family has one (version byte
// ignored), else the code.
KLVKey parseSetIdentifier(const std::string& text, const SetIdentifierFamily& family, const std::locale& loc);
std::string formatSetIdentifier(const KLVKey& value, const SetIdentifierFamily& family, const std::locale& loc);

// ---- Colour matrix ----

// Three rows joined by ';', three elements per row joined by the list
// separator: 1, 0, 0; 0, 1, 0; 0, 0, 1. Elements are exact decimal rationals
// (0.5 is 1/2); written with three significant digits and one more per
// division by ten that leaves the value above 10 ("valid ColourMatrix").
std::vector<MXFRational> parseColourMatrix(const std::string& text, const std::locale& loc);
std::string formatColourMatrix(const std::vector<MXFRational>& value, const std::locale& loc);

// The decimal-text rule of the matrix elements: "I.F" is (|I| x 10^k + F) /
// 10^k with the sign of I, then reduced by Euclid's algorithm on the signed
// values, so a negative value may carry its sign on the denominator
// (-0.25 is 1/-4).
MXFRational parseDecimalText(const std::string& text, const std::locale& loc);

// ---- Recording date and time ----

// Eight bytes: a zone byte (bit 6: negative; bits 0-5: half hours), then
// year (two bytes), month, day, hour, minute, second in binary-coded decimal.
// Text: YYYY-MM-DDThh:mm:ss+hh:mm, exactly 25 characters
// ("valid RecordingTimeDateWithSettings"); a zone minute part of exactly 30
// adds a half hour, any other is dropped. Formatting a value shorter than
// seven bytes throws std::out_of_range.
MXFDataStream parseRecordingTimeDate(const std::string& text, const std::locale& loc);
std::string formatRecordingTimeDate(const MXFDataStream& value, const std::locale& loc);

// ---- Frame lines ----

// Four 16-bit fields from the most significant: width, height, signed
// horizontal offset, signed vertical offset. Written as 1920x1080+0-4 (each
// offset with its sign), with the global locale; the parse reads that form
// back ("valid frame line").
std::string formatFrameLine(std::uint64_t value);
std::uint64_t parseFrameLine(const std::string& text, const std::locale& loc);

// ---- Texts ----

// Lens attribute text for display: each run of white space (as the locale
// classes it) becomes one blank, NUL bytes are dropped, other bytes below
// 0x20 or from 0x80 up become '.'.
std::string formatAttributeText(const std::string& text, const std::locale& loc);

// The text as it stands: read unchanged, written up to its first NUL.
std::string parsePlainText(const std::string& text, const std::locale& loc);
std::string formatPlainText(const std::string& text, const std::locale& loc);

}  // namespace itemcodec
