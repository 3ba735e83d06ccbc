/*
 * Turns values made of several parts into text and back: it cuts them into parts, passes these to
 * the number, list, pair and hex codecs, and joins the results. The separator between parts
 * travels in the locale, so a function derives a locale with its own separator for the outer list
 * and keeps the caller's locale for the elements. Text with the wrong count or layout of parts
 * ends in fail(), which throws util::assertion_failure. Frame lines are instead read character by
 * character. Apart from the two identifier families, built once and then constant, the functions
 * share no state.
 */
#include "metadata/CompositeText.h"

#include "metadata/ConvertFacet.h"
#include "metadata/ValueText.h"

#include <cstdlib>
#include <sstream>

namespace itemcodec {

namespace {

[[noreturn]] void fail(const std::string& condition) { throw util::assertion_failure(condition); }

// A copy of `loc` whose settings map `key` to `separator` and write no blank
// after separators.
std::locale withTightSeparator(const std::locale& loc, std::string_view key, char separator) {
  // The change is made on a copy, so the facet inside loc stays as it was; the other separators
  // and the escape setting carry over.
  auto facet = copyConversionSettings(loc);
  setSeparator(*facet, key, separator);
  facet->blankAfterSeparator = false;
  return withConvertFacet(loc, std::move(facet));
}

// Two locales are needed: listLocale splits the text and loc reads each number, so the list
// separator chosen by the caller does not reach the numbers. With ':' the text 12:34:56.5 splits
// into 12, 34 and 56.5.
TavrinTriple parseTripleOf(const std::string& text, const std::locale& loc, const std::locale& listLocale,
                           const char* condition) {
  const auto parts = parseList<std::string>(text, listLocale);
  if (parts.size() != 3) {
    fail(condition);
  }
  TavrinTriple t;
  for (std::size_t i = 0; i < 3; ++i) {
    t.values[i] = parseDecimalRational<std::uint32_t>(parts[i], loc, 1);
  }
  return t;
}

std::string formatTripleOf(const TavrinTriple& value, const std::locale& loc, const std::locale& listLocale) {
  std::vector<std::string> parts;
  parts.reserve(3);
  for (const auto& r : value.values) {
    parts.push_back(formatGPSRational(r, 3, loc));
  }
  return formatList(parts, listLocale);
}

// A plain range test, independent of the locale and well defined for negative char values too.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads decimal digits at `pos` into `value` (at most `limit`); false when
// there are none or the number exceeds the limit.
bool readDigits(const std::string& text, std::size_t& pos, std::int64_t limit, std::int64_t& value) {
  const std::size_t start = pos;
  value = 0;
  while (pos < text.size() && isDigit(text[pos])) {
    value = value * 10 + (text[pos] - '0');
    // Tested after each digit, so value cannot overflow however long the text is. With limit
    // 65535, the text 65536 is refused at its last digit and pos stays there.
    if (value > limit) {
      return false;
    }
    ++pos;
  }
  return pos != start;
}

// The sign is compulsory, even for zero: in a frame line it is also what separates this number
// from the one before.
bool readSignedField(const std::string& text, std::size_t& pos, std::int16_t& out) {
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) {
    return false;
  }
  const bool negative = text[pos] == '-';
  ++pos;
  std::int64_t magnitude = 0;
  // The negative range reaches one further: -32768 fits a signed 16-bit field, +32768 does not.
  if (!readDigits(text, pos, negative ? 32768 : 32767, magnitude)) {
    return false;
  }
  out = static_cast<std::int16_t>(negative ? -magnitude : magnitude);
  return true;
}

}  // namespace

// ---- GPS ----

TavrinRational<std::uint32_t> parseGPSRational(const std::string& text, const std::locale& loc) {
  return parseDecimalRational<std::uint32_t>(text, loc, 1);
}

std::string formatGPSRational(const TavrinRational<std::uint32_t>& value, int decimals, const std::locale& loc) {
  return formatDecimalRational<std::uint32_t>(value, decimals, loc, 1);
}

TavrinTriple parseGPSCoordinate(const std::string& text, const std::locale& loc) {
  return parseTripleOf(text, loc, withSeparator(loc, kVectorSeparatorKey, ';'), "valid GPS coordinate");
}

std::string formatGPSCoordinate(const TavrinTriple& value, const std::locale& loc) {
  return formatTripleOf(value, loc, withSeparator(loc, kVectorSeparatorKey, ';'));
}

TavrinTriple parseGPSTime(const std::string& text, const std::locale& loc) {
  return parseTripleOf(text, loc, withSeparator(loc, kVectorSeparatorKey, ':'), "valid GPS time");
}

std::string formatGPSTime(const TavrinTriple& value, const std::locale& loc) {
  return formatTripleOf(value, loc, withTightSeparator(loc, kVectorSeparatorKey, ':'));
}

std::uint32_t parseGPSVersion(const std::string& text, const std::locale& loc) {
  const auto bytes = parseList<std::uint8_t>(text, withSeparator(loc, kVectorSeparatorKey, '.'));
  if (bytes.size() != 4) {
    fail("valid GPS Version");
  }
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

std::string formatGPSVersion(std::uint32_t value, const std::locale& loc) {
  std::string out;
  // Goes from the highest byte down and joins by hand, so neither the separators nor the blank
  // setting of the locale affect the dots.
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (shift != 24) {
      out.push_back('.');
    }
    out += formatNumber<std::uint32_t>((value >> shift) & 0xFF, loc);
  }
  return out;
}

// ---- User-defined sets ----

std::uint16_t parseSetVersion(const std::string& text, const std::locale& loc) {
  const auto [major, minor] = parsePair(text, withSeparator(loc, kPairSeparatorKey, '.'));
  return static_cast<std::uint16_t>(major << 8 | minor);
}

std::string formatSetVersion(std::uint16_t value, const std::locale& loc) {
  return formatPair({static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)},
                    withTightSeparator(loc, kPairSeparatorKey, '.'));
}

// The static is built on the first call, which the language makes thread-safe, and the reference
// stays valid until the program ends. The family only points to its label table.
const SetIdentifierFamily& lensProtocolIdentifierFamily() {
  static const SetIdentifierFamily family{lensProtocolSetKey.key, &cookeLensTypeLabels()};
  return family;
}

const SetIdentifierFamily& captureSettingsIdentifierFamily() {
  static const SetIdentifierFamily family{captureSettingsSetKey.key, &captureSettingsCameraLabels()};
  return family;
}

KLVKey parseSetIdentifier(const std::string& text, const SetIdentifierFamily& family, const std::locale& loc) {
  // Names are tried first; text that matches none is read as a hexadecimal code.
  if (const auto key = family.names->findKey(text)) {
    return *key;
  }
  const auto code = parseHexData(text, loc);
  if (code.size() != 2) {
    fail("valid UDAM key");
  }
  // Bytes other than 10 and 11 come from the base: 0E01 sets byte 10 to 0x0E and byte 11 to 0x01.
  KLVKey key = family.base;
  key.bytes[10] = code[0];
  key.bytes[11] = code[1];
  return key;
}

std::string formatSetIdentifier(const KLVKey& value, const SetIdentifierFamily& family, const std::locale& loc) {
  if (const auto name = family.names->findText(value)) {
    return std::string(*name);
  }
  // The end pointer is exclusive, so exactly bytes 10 and 11 are written. The text reads back to
  // the same key only if the other bytes equal those of family.base.
  return formatHexData(value.bytes.data() + 10, value.bytes.data() + 12, loc);
}

// ---- Colour matrix ----

MXFRational parseDecimalText(const std::string& text, const std::locale& loc) {
  const MXFRational r = parseDecimalRational<std::int32_t>(text, loc, 1);
  // Zero is returned with the denominator it was read with; the reduction below would turn it into
  // 0/1.
  if (r.numerator == 0 || r.denominator == 1) {
    return r;
  }
  // Euclid on the signed values (truncating remainder): the sign of the
  // divisor found decides where the sign of the result ends up.
  std::int64_t a = r.numerator;
  std::int64_t b = r.denominator;
  while (b != 0) {
    const std::int64_t t = a % b;
    a = b;
    b = t;
  }
  // For -25/100 the loop ends with a = -25, giving 1/-4; for -75/100 it ends with a = 25, giving
  // -3/4. Taking absolute values first would change which part carries the sign.
  return MXFRational{static_cast<std::int32_t>(r.numerator / a), static_cast<std::int32_t>(r.denominator / a)};
}

std::vector<MXFRational> parseColourMatrix(const std::string& text, const std::locale& loc) {
  const auto rows = parseList<std::string>(text, withSeparator(loc, kVectorSeparatorKey, ';'));
  if (rows.size() != 3) {
    fail("valid ColourMatrix");
  }
  std::vector<MXFRational> matrix;
  matrix.reserve(9);
  for (const auto& row : rows) {
    // Rows were split at ';'; the elements use the caller's own list separator. They are appended
    // row after row, the order formatColourMatrix indexes by r * 3 + c.
    const auto elements = parseList<std::string>(row, loc);
    if (elements.size() != 3) {
      fail("valid ColourMatrix");
    }
    for (const auto& e : elements) {
      matrix.push_back(parseDecimalText(e, loc));
    }
  }
  return matrix;
}

std::string formatColourMatrix(const std::vector<MXFRational>& value, const std::locale& loc) {
  // Checked before anything is written, because the indexing below has no bounds check.
  if (value.size() != 9) {
    fail("valid ColourMatrix");
  }
  std::vector<std::string> rows;
  rows.reserve(3);
  for (std::size_t r = 0; r < 3; ++r) {
    std::vector<std::string> elements;
    elements.reserve(3);
    for (std::size_t c = 0; c < 3; ++c) {
      elements.push_back(formatDecimalRational<std::int32_t>(value[r * 3 + c], 2, loc, 1));
    }
    rows.push_back(formatList(elements, loc));
  }
  return formatList(rows, withSeparator(loc, kVectorSeparatorKey, ';'));
}

// ---- Recording date and time ----

MXFDataStream parseRecordingTimeDate(const std::string& text, const std::locale& loc) {
  // The length is tested first, which makes the fixed positions below valid to read.
  if (text.size() != 25 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[22] != ':') {
    fail("valid RecordingTimeDateWithSettings");
  }
  std::string digits;
  digits.reserve(14);
  for (std::size_t i = 0; i < 19; ++i) {
    if (i != 4 && i != 7 && i != 10 && i != 13 && i != 16) {
      digits.push_back(text[i]);
    }
  }
  // Reading decimal digits as hexadecimal yields binary-coded decimal directly: 20240517134530
  // becomes the seven bytes 20 24 05 17 13 45 30 in hex.
  const auto date = parseHexData(digits, loc);

  // Sign and two hour digits; a leading zero is removed before the number is read, so +09 becomes
  // +9 and +00 becomes +0.
  std::string hours = text.substr(19, 3);
  if (hours[1] == '0') {
    hours.erase(1, 1);
  }
  const auto h = static_cast<std::int8_t>(parseNumber<std::int32_t>(hours, loc));
  const bool halfHour = text.compare(23, 2, "30") == 0;
  // The magnitude is counted in half hours and the sign goes into bit 6 apart from it: +09:30
  // gives 19 (0x13), -05:00 gives 10 with bit 6 set (0x4A).
  int zone = std::abs(static_cast<int>(h)) * 2 + (halfHour ? 1 : 0);
  if (h < 0) {
    zone |= 0x40;
  }
  MXFDataStream value;
  value.reserve(8);
  value.push_back(static_cast<std::uint8_t>(zone));
  value.insert(value.end(), date.begin(), date.end());
  return value;
}

std::string formatRecordingTimeDate(const MXFDataStream& value, const std::locale& loc) {
  const std::string hex = formatHexData(value.data(), value.data() + value.size(), loc);
  // substr throws std::out_of_range when the value is too short for a field.
  std::string out = hex.substr(2, 4) + "-" + hex.substr(6, 2) + "-" + hex.substr(8, 2) + "T" + hex.substr(10, 2) +
                    ":" + hex.substr(12, 2) + ":" + hex.substr(14, 2);
  // An empty value has already thrown in the first substr above, so front() has a byte to read.
  const std::uint8_t zone = value.front();
  out += (zone & 0x40) != 0 ? "-" : "+";
  // Bit 0 is the half hour, so the hours sit in bits 1 to 4: 0x13 gives 9 and is written +09:30.
  const unsigned hours = (zone >> 1) & 0x0F;
  out.push_back(static_cast<char>('0' + hours / 10));
  out.push_back(static_cast<char>('0' + hours % 10));
  out += (zone & 0x01) != 0 ? ":30" : ":00";
  return out;
}

// ---- Frame lines ----

std::string formatFrameLine(std::uint64_t value) {
  const auto width = static_cast<std::uint16_t>(value >> 48);
  const auto height = static_cast<std::uint16_t>(value >> 32);
  // Narrowing to 16 bits drops the fields above; the signed cast then turns 0xFFFC into -4.
  const auto x = static_cast<std::int16_t>(static_cast<std::uint16_t>(value >> 16));
  const auto y = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  std::ostringstream out;
  out << width << 'x' << height;
  // Negative numbers bring their own minus, so a plus is added only from zero up; parseFrameLine
  // needs a sign before both offsets.
  out << (x >= 0 ? "+" : "") << x;
  out << (y >= 0 ? "+" : "") << y;
  return std::move(out).str();
}

std::uint64_t parseFrameLine(const std::string& text, const std::locale&) {
  std::size_t pos = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int16_t x = 0;
  std::int16_t y = 0;
  // The order matters, as each step moves pos on for the next and the first failure stops the
  // chain. The bounds test must precede text[pos++], and the last test refuses trailing
  // characters.
  const bool ok = readDigits(text, pos, 65535, width) && pos < text.size() && text[pos++] == 'x' &&
                  readDigits(text, pos, 65535, height) && readSignedField(text, pos, x) &&
                  readSignedField(text, pos, y) && pos == text.size();
  if (!ok) {
    fail("valid frame line");
  }
  // Offsets pass through uint16_t first; widening -4 directly would set all the upper bits and
  // overwrite the other fields.
  return static_cast<std::uint64_t>(width) << 48 | static_cast<std::uint64_t>(height) << 32 |
         static_cast<std::uint64_t>(static_cast<std::uint16_t>(x)) << 16 | static_cast<std::uint16_t>(y);
}

// ---- Texts ----

std::string formatAttributeText(const std::string& text, const std::locale& loc) {
  const auto& ct = std::use_facet<std::ctype<char>>(loc);
  std::string out;
  out.reserve(text.size());
  bool inSpace = false;
  for (const char c : text) {
    // Tested before the control-character rule, so tabs and line ends become blanks, not dots.
    // Blanks at either end are kept as one. A NUL ends a run, so blank, NUL, blank gives two
    // blanks.
    if (ct.is(std::ctype_base::space | std::ctype_base::blank, c)) {
      if (!inSpace) {
        out.push_back(' ');
      }
      inSpace = true;
      continue;
    }
    inSpace = false;
    if (c == '\0') {
      continue;
    }
    // As signed char, bytes from 0x80 up are negative, so one comparison catches them together
    // with the control characters.
    out.push_back(static_cast<signed char>(c) < 0x20 ? '.' : c);
  }
  return out;
}

std::string parsePlainText(const std::string& text, const std::locale&) { return text; }

// Without a NUL, find returns npos and substr gives the whole text.
std::string formatPlainText(const std::string& text, const std::locale&) { return text.substr(0, text.find('\0')); }

}  // namespace itemcodec
