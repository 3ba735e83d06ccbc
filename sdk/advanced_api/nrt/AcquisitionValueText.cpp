/*
 * Turns stored camera and lens values into display text, one independent function per kind of
 * value. Fractional numbers go through Fixed or Significant and hex through Hex, each on a fresh
 * stream from ClassicStream, while plain integers use std::to_wstring. Small codes index name
 * tables through CodeText, lens fields are unpacked by CookeBytes and then masked bit by bit, and
 * picture aspects are looked up in tables compared with RationalEquals. The only data shared
 * between calls is constant tables, so the functions can be called in any order. RoundDecimalText
 * runs the other way, from text to float, and falls back to a plain read whenever RoundParts gives
 * nothing.
 */
#include "nrt/AcquisitionValueText.h"

#include <boost/lexical_cast.hpp>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <iomanip>
#include <iterator>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "metadata/LabelTables.h"
#include "metadata/ValueText.h"

namespace corvel::nrt {

namespace {

// A new stream takes the global locale, which a host program may have changed. Imbuing the classic
// one keeps a decimal comma or digit grouping out of the texts.
std::wostringstream ClassicStream() {
  std::wostringstream out;
  out.imbue(std::locale::classic());
  return out;
}

std::wstring Fixed(double value, int decimals) {
  std::wostringstream out = ClassicStream();
  out << std::fixed << std::setprecision(decimals) << value;
  return out.str();
}

std::wstring Significant(double value, int digits) {
  std::wostringstream out = ClassicStream();
  out << std::setprecision(digits) << value;
  return out.str();
}

// The width is a minimum: shorter values get leading zeros, longer ones are not cut.
std::wstring Hex(std::uint64_t value, int width) {
  std::wostringstream out = ClassicStream();
  out << std::uppercase << std::hex << std::setfill(L'0') << std::setw(width) << value;
  return out.str();
}

// The code is the index into `names`, so table order is part of the meaning. A null entry marks a
// gap and, like a code past the end, yields the decimal number.
std::wstring CodeText(std::uint8_t code, const wchar_t* const* names, std::size_t count) {
  if (code < count && names[code] != nullptr) return names[code];
  return FormatUnsigned(code);
}

// ---- Cooke lens data fields ----

unsigned HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return static_cast<unsigned>(c - L'0');
  if (c >= L'a' && c <= L'f') return static_cast<unsigned>(c - L'a' + 10);
  if (c >= L'A' && c <= L'F') return static_cast<unsigned>(c - L'A' + 10);
  return 0;
}

// Bytes b0.. of a field from its first `digits` hex digits.
std::vector<unsigned> CookeBytes(const std::wstring& field, std::size_t digits) {
  if (field.size() < digits) throw std::out_of_range("Cooke field shorter than its digits");
  std::vector<unsigned> bytes;
  for (std::size_t i = 0; i + 1 < digits; i += 2) bytes.push_back(HexDigit(field[i]) * 16 + HexDigit(field[i + 1]));
  return bytes;
}

// ---- ASC CDL decimal reader ----

bool IsClassicPunct(wchar_t c) {
  return (c >= L'!' && c <= L'/') || (c >= L':' && c <= L'@') || (c >= L'[' && c <= L'`') || (c >= L'{' && c <= L'~');
}

// Rounds I.F half up to n decimals; nothing when the text does not suit.
std::optional<float> RoundParts(const std::wstring& integer, const std::wstring& fraction, unsigned n, bool negative) {
  if (fraction.size() <= n) return std::nullopt;
  const wchar_t next = fraction[n];
  if (next < L'0' || next > L'9') return std::nullopt;
  const std::wstring kept = fraction.substr(0, n);
  const std::wstring sign = negative ? L"-" : L"";
  try {
    if (next < L'5') return boost::lexical_cast<float>(sign + integer + L"." + kept);
    // Rounding up works on the digits as one integer, so a carry crosses the decimal point by
    // itself: "0.99996" with n = 4 goes from 9999 to 10000 and reads as 1.0000. Digits that do not
    // fit 32 bits make lexical_cast throw, which ends as nullopt below.
    std::int32_t k = boost::lexical_cast<std::int32_t>(sign + integer + kept);
    if (negative) {
      // Stepping past the 32-bit limit would be signed overflow, which is undefined, so the
      // extreme values are turned away first, here and in the positive branch.
      if (k == std::numeric_limits<std::int32_t>::min()) return std::nullopt;
      --k;
    } else {
      if (k == std::numeric_limits<std::int32_t>::max()) return std::nullopt;
      ++k;
    }
    const std::wstring s = std::to_wstring(k);
    // Leading zeros vanish in the integer, and with fewer than n characters the subtraction below
    // would wrap around. "0.01236" with n = 4 gives "124", so it returns nothing and the caller
    // reads the text unrounded.
    if (s.size() < n) return std::nullopt;
    return boost::lexical_cast<float>(s.substr(0, s.size() - n) + L"." + s.substr(s.size() - n));
  } catch (const boost::bad_lexical_cast&) {
    return std::nullopt;
  }
}

// ---- Picture aspect tables ----

struct AspectRow {
  std::vector<MXFRational> pictures;
  const wchar_t* text;
};

// A row counts only when the pixel aspect matches as well. One pixel aspect may have several rows
// with different texts, as 13/10 does.
struct AnamorphicRow {
  MXFRational pixel;
  std::vector<MXFRational> pictures;
  const wchar_t* text;
};

// Pixel aspects that send a picture to the plain table. Entries need not be reduced, because the
// comparison cross-multiplies: {4, 6} also matches 2/3.
const std::vector<MXFRational>& PlainPixelAspects() {
  static const std::vector<MXFRational> list = {{1, 1},   {4, 3},   {1, 2},   {4, 6},
                                                {10, 11}, {59, 54}, {40, 33}, {118, 81}};
  return list;
}

const std::vector<AspectRow>& PlainAspectRows() {
  static const std::vector<AspectRow> rows = {
      {{{3027, 1636}}, L"1.85:1"},
      {{{2837, 1596}, {2717, 1528}}, L"16:9"},
      {{{1009, 532}, {362, 191}}, L"256:135"},
      {{{432, 181}, {1024, 429}}, L"2.39:1"},
      {{{256, 189}}, L"4:3"},
      {{{512, 429}, {2896, 2427}}, L"6:5"},
      {{{3, 2}}, L"3:2"},
      {{{2025, 1139}}, L"16:9"},
      {{{2160, 1139}}, L"256:135"},
      {{{685, 287}}, L"2.39:1"},
      {{{1448, 1069}}, L"4:3"},
      {{{1513, 851}, {1079, 607}}, L"16:9"},
      {{{480, 253}, {1513, 798}, {1079, 569}}, L"256:135"},
      {{{4, 3}}, L"4:3"},
      {{{16, 9}}, L"16:9"},
  };
  return rows;
}

// The picture ratios already lie close to their text (1024/429 is about 2.387), so the pixel
// aspect selects a row and is not multiplied in. A ratio counts only under its own pixel aspect:
// 1024/429 is listed for 2/1 but not for 3/2.
const std::vector<AnamorphicRow>& AnamorphicAspectRows() {
  static const std::vector<AnamorphicRow> rows = {
      {{2, 1}, {{512, 189}, {2896, 1069}, {8, 3}}, L"2.7:1"},
      {{2, 1}, {{1024, 429}, {5792, 2427}}, L"2.39:1"},
      {{9, 5}, {{27, 10}}, L"2.7:1"},
      {{3, 2}, {{2837, 1064}, {8151, 3056}, {8, 3}, {6075, 2278}, {3237, 1214}, {4539, 1702}}, L"2.7:1"},
      {{13, 10}, {{36881, 15960}, {35321, 15280}, {104, 45}, {5265, 2278}, {19669, 8510}, {14027, 6070}}, L"2.39:1"},
      {{13, 10}, {{1664, 945}, {9412, 5345}, {26, 15}}, L"16:9"},
      {{5, 4}, {{64, 27}, {5045, 2128}, {905, 382}, {2700, 1139}, {600, 253}, {7565, 3192}, {5395, 2276}}, L"2.39:1"},
      {{5, 4}, {{15, 8}}, L"1.85:1"},
  };
  return rows;
}

bool AnyEquals(const std::vector<MXFRational>& list, const MXFRational& value) {
  for (const auto& r : list)
    if (RationalEquals(r, value)) return true;
  return false;
}

}  // namespace

bool RationalEquals(const MXFRational& a, const MXFRational& b) {
  // Zero denominators must be settled before the products: 0/0 against 16/9 would otherwise
  // compare 0 with 0 and count as equal.
  if ((a.denominator == 0) != (b.denominator == 0)) return false;
  if (a.denominator == 0) return true;
  return std::int64_t{a.numerator} * b.denominator == std::int64_t{b.numerator} * a.denominator;
}

std::wstring FormatUnsigned(std::uint64_t value) { return std::to_wstring(value); }
std::wstring FormatInt64(std::int64_t value) { return std::to_wstring(value); }
std::wstring FormatBool(bool value) { return value ? L"true" : L"false"; }
std::wstring FormatOnOff(bool value) { return value ? L"ON" : L"OFF"; }
std::wstring FormatPercent(std::uint8_t value) { return std::to_wstring(value) + L"%"; }
// Dividing by 10.0 and not by the integer 10 keeps the tenths, as 100.0 keeps the hundredths in
// FormatGain.
std::wstring FormatKneePoint(std::uint16_t value) { return Fixed(value / 10.0, 1) + L"%"; }
std::wstring FormatBlackLevel(std::int16_t value) { return Fixed(value / 10.0, 1) + L"%"; }
std::wstring FormatGain(std::int16_t value) { return Fixed(value / 100.0, 2) + L"dB"; }

// Writes the terms as stored, neither reduced nor checked: 32/18 stays 32 and 18, and a zero
// denominator is printed.
std::wstring FormatRational(const MXFRational& value, wchar_t separator) {
  return std::to_wstring(value.numerator) + separator + std::to_wstring(value.denominator);
}

std::wstring FormatAspectRatio(const MXFRational& value) {
  if (value.denominator == 0) return L"";
  return FormatRational(value, L':');
}

std::wstring FormatByteRatio(std::uint16_t value) {
  return std::to_wstring(value >> 8) + L":" + std::to_wstring(value & 0xFFu);
}

std::wstring FormatHex16(std::uint16_t value) { return Hex(value, 4); }

std::wstring FormatLabelHex(const KLVKey& label) {
  std::wstring text;
  for (std::uint8_t b : label.bytes) text += Hex(b, 2);
  return text;
}

std::wstring FormatGammaLabel(const KLVKey& label) {
  if (auto name = gammaEquationReaderLabels().findText(label)) return std::wstring(*name);
  return FormatLabelHex(label);
}

std::wstring FormatColorPrimariesLabel(const KLVKey& label) {
  if (auto name = colourPrimariesShortLabels().findText(label)) return std::wstring(*name);
  return FormatLabelHex(label);
}

std::wstring FormatCodingEquationsLabel(const KLVKey& label) {
  if (auto name = codingEquationsWideLabels().findText(label)) return std::wstring(*name);
  return FormatLabelHex(label);
}

std::wstring FormatGammaForCdl(std::uint8_t code) {
  // Tested ahead of the table, since CodeText would otherwise answer "255".
  if (code == 255) return L"Undefined";
  static const wchar_t* const names[] = {L"ContentVideo", L"scene-linear", L"q-log",      L"cineon-log",
                                         L"q-log2",       L"rec709",       L"aces-proxy", L"q-log3",
                                         L"q-log3-cine",  L"rec2020",      L"smpte2084",  L"rec2100-hlg"};
  return CodeText(code, names, std::size(names));
}

std::wstring FormatColorForCdl(std::uint8_t code) {
  // The nullptr holds position 6 so that the names after it keep their codes: 6 gives "6" and 7
  // gives "aces-ap0". There is no special text for 255 here.
  static const wchar_t* const names[] = {L"default",       L"rec709", L"rec2020",  L"q-gamut",  L"q-gamut3",
                                         L"q-gamut3-cine", nullptr,   L"aces-ap0", L"aces-ap1", L"DCI-P3"};
  return CodeText(code, names, std::size(names));
}

std::wstring FormatReadoutMode(std::uint8_t code) {
  if (code == 255) return L"Undefined";
  static const wchar_t* const names[] = {L"InterlacedField", L"InterlacedFrame", L"ProgressiveFrame"};
  return CodeText(code, names, std::size(names));
}

std::wstring FormatMoireAlertLevel(std::uint8_t code) {
  // Code 0 has no name and prints as "0". The names do not rise in order: 2 is "Out of Range",
  // between "Low" and "Middle".
  static const wchar_t* const names[] = {nullptr, L"Low", L"Out of Range", L"Middle", L"High"};
  return CodeText(code, names, std::size(names));
}

// A larger stored value means a smaller number, from 256 at 0 down to just above 1 at 65535. For
// example, 45056 / 8192 is 5.5, and 2^2.5 gives "5.66".
std::wstring FormatIrisNumber(std::uint16_t value) { return Significant(std::pow(2.0, 8.0 - value / 8192.0), 3); }

std::wstring FormatDecimal16(const Decimal16& value) { return Significant(Decimal16::toDouble(value), 5); }

std::wstring FormatDecimal16Distance(const Decimal16& value, bool millimetres) {
  const double metres = Decimal16::toDouble(value);
  if (millimetres) return Significant(metres * 1000.0, 5) + L"mm";
  return Significant(metres, 5) + L"m";
}

std::wstring FormatFixed(double value, int decimals) { return Fixed(value, decimals); }

std::wstring FormatFrameRate(const MXFRational& rate, bool progressive) {
  if (rate.denominator == 0) return L"";
  const double x = (progressive ? 1.0 : 2.0) * rate.numerator / rate.denominator;
  // The digit count grows with the integer part, so rates from 1 up to 1000 keep at most two
  // decimals: 24000/1001 gives "23.98p", 120000/1001 gives "119.88p", and 25/1 interlaced doubles
  // to "50i".
  const int digits = x < 1 ? 2 : x < 10 ? 3 : x < 100 ? 4 : 5;
  return Significant(x, digits) + (progressive ? L"p" : L"i");
}

bool IsHighFrameRateRational(const MXFRational& rate) {
  // Matches exact ratios, not a threshold: 120/2 equals 60/1 and counts, while 100/1 does not.
  static const MXFRational high[] = {{50, 1}, {60000, 1001}, {60, 1}, {48000, 1001}};
  for (const auto& r : high)
    if (RationalEquals(rate, r)) return true;
  return false;
}

std::wstring FormatTcFps(const MXFRational& editRate) {
  std::uint16_t k = 0;
  if (editRate.denominator != 0) {
    // Adding 0.5 before the truncating cast rounds to nearest. The range test that follows is
    // needed because converting a double outside the target's range is undefined.
    const double v = static_cast<double>(editRate.numerator) / editRate.denominator + 0.5;
    // Truncated to 16 bits; a rate that is negative or far outside reads as 0.
    if (v >= 0 && v < 4294967296.0) k = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v));
  }
  // Halving comes after rounding: 60000/1001 is 59.94, rounds to 60 and gives "30".
  if (IsHighFrameRateRational(editRate)) k = static_cast<std::uint16_t>(k >> 1);
  return std::to_wstring(k);
}

std::wstring FormatTimestamp(const MXFTimestamp& t) {
  wchar_t buf[64];
  // Fields are printed as they stand, with no range check or zone conversion; the "Z" is fixed
  // text. A zero year shows as three blanks and "0".
  std::swprintf(buf, sizeof buf / sizeof buf[0], L"%4u-%02u-%02uT%02u:%02u:%02uZ", unsigned{t.year}, unsigned{t.month},
                unsigned{t.day}, unsigned{t.hour}, unsigned{t.minute}, unsigned{t.second});
  return buf;
}

std::wstring FormatUmid(const UMID& umid) {
  // A basic UMID has 32 bytes; fewer cannot be one either.
  if (umid.kind != 0 || umid.bytes.size() < 32) throw util::assertion_failure("basic UMID");
  std::wstring text;
  // Writes just the first 32 bytes, even if the vector holds more.
  for (std::size_t i = 0; i < 32; ++i) text += Hex(umid.bytes[i], 2);
  return text;
}

std::wstring FormatAudioCodec(std::uint32_t bitsPerSample, const AES3ChannelStatusData& status) {
  // Bit 1 of the first status byte adds the prefix, so 24-bit samples with that bit set give
  // "NonLPCM24".
  std::wstring text = (status[0] & 0x02u) != 0 ? L"Non" : L"";
  if (bitsPerSample == 16) return text + L"LPCM16";
  if (bitsPerSample == 24) return text + L"LPCM24";
  throw util::assertion_failure("valid audioCodec");
}

// Widened before the addition, so the largest 32-bit index does not overflow.
std::wstring FormatChannelName(std::int32_t index) { return L"CH" + std::to_wstring(std::int64_t{index} + 1); }

std::wstring FormatCdlValue(const std::vector<Binary16>& values, std::size_t index) {
  // at() throws std::out_of_range when the vector is too short for the index.
  return Fixed(binary16ToFloat(values.at(index)), 4);
}

float RoundDecimalText(const std::wstring& text, unsigned decimals) {
  // Parts between punctuation characters, each separator on its own.
  std::vector<std::wstring> parts(1);
  // A leading sign is punctuation too and leaves an empty first part: "-1.5" splits into "", "1"
  // and "5", while "1.5" gives two parts.
  for (wchar_t c : text) {
    if (IsClassicPunct(c)) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  std::optional<float> rounded;
  if (parts.size() == 2) {
    rounded = RoundParts(parts[0], parts[1], decimals, false);
  } else if (parts.size() == 3 && (text[0] == L'-' || text[0] == L'+')) {
    // A leading sign, kept as written.
    rounded = RoundParts(parts[1], parts[2], decimals, text[0] == L'-');
  }
  // Reached unrounded by texts with few decimals and by other shapes, such as "1.5e-3", whose
  // exponent sign makes a third part without a leading sign.
  if (rounded) return *rounded;
  return boost::lexical_cast<float>(text);
}

// Bytes are widened one by one with no decoding, so a two-byte UTF-8 character becomes two
// characters, and zero bytes stay in the string.
std::wstring FormatBytesAsText(const std::vector<std::uint8_t>& bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  for (std::uint8_t b : bytes) text.push_back(static_cast<wchar_t>(b));
  return text;
}

std::wstring FormatCookeDistance(const std::wstring& field, bool metric) {
  const auto b = CookeBytes(field, 8);
  // Each byte carries six value bits, the first byte the highest. "40404150" gives 0, 0, 1 and 16,
  // so z is 64 + 16 = 80: "80mm", or "8.0inch" since the non-metric unit is tenths.
  const std::uint32_t z = (b[0] & 63u) << 18 | (b[1] & 63u) << 12 | (b[2] & 63u) << 6 | (b[3] & 63u);
  // All 24 value bits set is the marker for infinity, so it must be tested before the number is
  // formatted.
  if (z == 0xFFFFFFu) return L"Infinity";
  if (metric) return std::to_wstring(z) + L"mm";
  return Fixed(z / 10.0, 1) + L"inch";
}

std::wstring FormatCookeAperture(const std::wstring& field) {
  const auto b = CookeBytes(field, 4);
  // Twelve bits in hundredths: "4458" gives 4 and 24, so 4 * 64 + 24 = 280 and the text is "2.80".
  const unsigned v = (b[0] & 63u) << 6 | (b[1] & 63u);
  return Fixed(v / 100.0, 2);
}

std::wstring FormatCookeApertureScale(const std::wstring& field) {
  const auto b = CookeBytes(field, 4);
  // The eighth bit of the whole-stop number sits in bit 6 of the second byte, whose low four bits
  // hold the tenths. "1C03" reads "2.8 + 3/10"; "1C43" has that bit set, which adds 128, and reads
  // "15.6 + 3/10".
  const unsigned n = ((b[1] >> 6) & 1u) << 7 | (b[0] & 127u);
  const unsigned f = b[1] & 15u;
  return Fixed(n / 10.0, 1) + L" + " + std::to_wstring(f) + L"/10";
}

std::wstring FormatCookeFocalLength(const std::wstring& field) {
  const auto b = CookeBytes(field, 4);
  // Ten bits, at most 1023: "4172" gives 1 * 64 + 50, so "114mm".
  return std::to_wstring((b[0] & 15u) << 6 | (b[1] & 63u)) + L"mm";
}

std::wstring FormatCookeFieldOfView(const std::wstring& field) {
  const auto b = CookeBytes(field, 4);
  // One bit more from the first byte than the focal length takes, so the range reaches 204.7
  // degrees.
  const unsigned v = (b[0] & 31u) << 6 | (b[1] & 63u);
  return Fixed(v / 10.0, 1) + L"deg";
}

std::wstring FormatCookeEntrancePupil(const std::wstring& field, bool metric) {
  const auto b = CookeBytes(field, 4);
  // The sign is a separate bit beside a ten-bit magnitude, so zero also carries a sign. "6172"
  // reads "-114mm", or "-11.4inch" when not metric.
  const wchar_t* sign = (b[0] & 0x20u) != 0 ? L"-" : L"+";
  const unsigned v = (b[0] & 15u) << 6 | (b[1] & 63u);
  if (metric) return sign + std::to_wstring(v) + L"mm";
  return sign + Fixed(v / 10.0, 1) + L"inch";
}

std::wstring FormatCookeNormalisedZoom(const std::wstring& field) {
  // A 2-digit field is completed with "FF".
  const auto b = CookeBytes(field.size() >= 4 ? field : field.substr(0, 2) + L"FF", 4);
  // The top bit of the first byte selects the layout. When set, the other seven bits are
  // hundredths and the second byte is unused: "B2" gives "0.50". When clear, ten bits across both
  // bytes are thousandths: "4172" gives "0.114". A field under two digits is still too short after
  // the padding and throws in CookeBytes.
  if ((b[0] & 0x80u) != 0) return Fixed((b[0] & 127u) / 100.0, 2);
  return Fixed(((b[0] & 15u) << 6 | (b[1] & 63u)) / 1000.0, 3);
}

std::wstring FormatCookeSerialNumber(const std::wstring& field) {
  const auto b = CookeBytes(field, 20);
  std::wstring text;
  // Starts at 1: the first of the ten bytes is left out, and the other nine become one character
  // each, zero bytes included.
  for (std::size_t i = 1; i < b.size(); ++i) text.push_back(static_cast<wchar_t>(b[i]));
  return text;
}

std::wstring FormatPictureAspect(const MXFRational& picture, const MXFRational& pixel) {
  if (picture.denominator == 0) return L"";
  // The pixel aspect picks the table, and the two differ on a miss: a plain pixel falls back to
  // the ratio itself, so 5/4 with 1/1 gives "5:4", while the other table gives the empty text. A
  // pixel aspect with denominator 0 matches neither and also ends empty.
  if (AnyEquals(PlainPixelAspects(), pixel)) {
    for (const auto& row : PlainAspectRows())
      if (AnyEquals(row.pictures, picture)) return row.text;
    return FormatRational(picture, L':');
  }
  for (const auto& row : AnamorphicAspectRows())
    if (RationalEquals(row.pixel, pixel) && AnyEquals(row.pictures, picture)) return row.text;
  return L"";
}

}  // namespace corvel::nrt
