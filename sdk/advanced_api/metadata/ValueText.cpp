/*
 * Converts metadata values to text and back under a locale. fromString and toString pick a
 * converter by type at compile time; lists, triples and rationals are split on separators taken
 * from the locale and end in parseNumber and formatNumber, which run on string streams. Bytes,
 * keys, texts and booleans have their own paths, some with a quick route before the stream is
 * tried. Input that a parser rejects ends in fail, which throws util::assertion_failure with a
 * text naming the broken condition. The templates are defined here and instantiated explicitly, so
 * a new type needs an instantiation as well as a branch.
 */
#include "metadata/ValueText.h"

#include "metadata/LabelTables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <type_traits>

namespace {

// The single place that throws here. parseRational for bytes catches this type to wrap its
// message, so a different exception type would slip past it.
[[noreturn]] void fail(const std::string& condition) { throw util::assertion_failure(condition); }

// Callers mostly pass the text as received, blanks included, so the message shows what was really
// given.
[[noreturn]] void failInput(const std::string& text) { fail("valid input: " + text); }

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Returns -1 for a character that is no hex digit. Zero is a valid digit, so callers must test for
// >= 0 and not for truth.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Writes exactly two upper-case digits, high half first: 0x0A becomes 0A. The fixed width is what
// lets parseHexData split its text by position.
void appendHexByte(std::string& out, std::uint8_t b) {
  out.push_back(kHexDigits[b >> 4]);
  out.push_back(kHexDigits[b & 0x0F]);
}

// True when nothing is left to read: the stream reached the end of its text or
// has no further character.
bool atEnd(std::istream& in) { return in.eof() || in.peek() == std::char_traits<char>::eof(); }

// FromText lets a prefix choose the base, so 0x1F reads as 31 and 010 as 8. Decimal ignores a
// leading zero, so 010 reads as 10.
enum class Base { FromText, Decimal };

// Reads one T from the (already trimmed) text; false when the read fails or
// leaves characters.
template <class T>
bool readWhole(const std::string& trimmed, const std::locale& loc, Base base, T& out) {
  // Works on a stream of its own, and out is written just on success, so a caller's default
  // survives a failed read.
  std::istringstream in(trimmed);
  in.imbue(loc);
  in >> std::boolalpha;
  if constexpr (std::is_integral_v<T>) {
    if (base == Base::FromText) {
      // With no base flag set, the stream looks at the prefix itself.
      in.unsetf(std::ios_base::basefield);
    } else {
      // Needed for the integer part of a decimal such as 010.5, which must not turn octal.
      in.setf(std::ios_base::dec, std::ios_base::basefield);
    }
  }
  T value{};
  in >> value;
  // A set fail bit covers empty text and values out of T's range; atEnd then turns away leftovers,
  // so 12abc is not taken as 12.
  if (in.fail() || !atEnd(in)) {
    return false;
  }
  out = value;
  return true;
}

// Trims before reading, which is why blanks around a number, also next to a separator as in "24 /
// 1", do no harm.
template <class T>
T readNumber(const std::string& text, const std::locale& loc, Base base) {
  T value{};
  if (!readWhole(trimText(text), loc, base, value)) {
    failInput(text);
  }
  return value;
}

// The locale set here decides the decimal point and any digit grouping. With the base flags
// cleared, integers are written in decimal.
std::ostringstream numberStream(const std::locale& loc) {
  std::ostringstream out;
  out.imbue(loc);
  out << std::boolalpha;
  out.unsetf(std::ios_base::basefield);
  return out;
}

// Significant digits for a short decimal with up to `decimals` decimals: one
// more than the decimals, plus one for each division by ten that leaves the
// value above 10.
int shortDecimalPrecision(double v, int decimals) {
  // The stream counts significant digits and not decimals, so the digits before the point have to
  // be added. For 123.456 with 2 decimals it starts at 3, the divisions at 123.456 and 12.3456 add
  // two, and 5 digits give 123.46.
  int precision = decimals + 1;
  // Infinity divided by ten stays infinity, so without this test the loop would not end.
  if (std::isfinite(v)) {
    for (double w = v; w > 10; w /= 10) {
      ++precision;
    }
  }
  // A negative count of decimals could bring the sum to zero or below; one digit is the least
  // returned.
  return std::max(precision, 1);
}

// Euclid's method. For 5994 and 100 the pairs run (100, 94), (94, 6), (6, 4), (4, 2), (2, 0),
// giving 2.
std::uint64_t gcd64(std::uint64_t a, std::uint64_t b) {
  while (b != 0) {
    const std::uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

template <class T>
using Wide = std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>;

}  // namespace

// ---- Numbers ----

std::uint64_t powerOfTen(int n) {
  // Ten to the 19th is the largest power of ten that fits 64 unsigned bits, which sets the upper
  // limit checked below.
  static constexpr std::uint64_t kPowers[20] = {1ull,
                                               10ull,
                                               100ull,
                                               1000ull,
                                               10000ull,
                                               100000ull,
                                               1000000ull,
                                               10000000ull,
                                               100000000ull,
                                               1000000000ull,
                                               10000000000ull,
                                               100000000000ull,
                                               1000000000000ull,
                                               10000000000000ull,
                                               100000000000000ull,
                                               1000000000000000ull,
                                               10000000000000000ull,
                                               100000000000000000ull,
                                               1000000000000000000ull,
                                               10000000000000000000ull};
  // Must come before the table is indexed. parseDecimalRational relies on 20 being refused here.
  if (n < 0 || n > 19) {
    fail("valid power of 10");
  }
  return kPowers[n];
}

// Judges blanks by the global locale and not by the one the caller converts with. Text made of
// blanks alone comes back empty.
std::string trimText(std::string_view text) {
  const std::locale global;
  const auto& ct = std::use_facet<std::ctype<char>>(global);
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && ct.is(std::ctype_base::space, text[first])) ++first;
  while (last > first && ct.is(std::ctype_base::space, text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

std::vector<std::string> splitText(std::string_view text, char separator) {
  // The result has at least one part. Empty parts are kept: "1,,2" gives three and "1," gives two,
  // so callers that count parts notice a stray separator.
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t pos = text.find(separator, start);
    if (pos == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

// Takes prefixed numbers too, as the base follows the text.
template <class T>
T parseNumber(const std::string& text, const std::locale& loc) {
  return readNumber<T>(text, loc, Base::FromText);
}

// Small integer types are widened by the callers before they come here, because a stream would
// write a byte as a character.
template <class T>
std::string formatNumber(T value, const std::locale& loc) {
  std::ostringstream out = numberStream(loc);
  out << value;
  return std::move(out).str();
}

// These lines decide which types other source files can link against; any other T compiles there
// but finds no definition.
template std::int32_t parseNumber<std::int32_t>(const std::string&, const std::locale&);
template std::uint32_t parseNumber<std::uint32_t>(const std::string&, const std::locale&);
template std::uint64_t parseNumber<std::uint64_t>(const std::string&, const std::locale&);
template float parseNumber<float>(const std::string&, const std::locale&);
template double parseNumber<double>(const std::string&, const std::locale&);
template std::string formatNumber<std::int32_t>(std::int32_t, const std::locale&);
template std::string formatNumber<std::uint32_t>(std::uint32_t, const std::locale&);
template std::string formatNumber<std::uint64_t>(std::uint64_t, const std::locale&);
template std::string formatNumber<float>(float, const std::locale&);
template std::string formatNumber<double>(double, const std::locale&);

// ---- Rationals ----

template <class T>
RationalOf<T> parseRational(const std::string& text, const std::locale& loc) {
  // A stream would read a std::uint8_t as one character, so the parts are read as 32-bit numbers
  // first.
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    try {
      const auto wide = parseRational<std::uint32_t>(text, loc);
      return RationalOf<T>{static_cast<std::uint8_t>(wide.numerator), static_cast<std::uint8_t>(wide.denominator)};
    } catch (const util::assertion_failure& e) {
      // Puts the whole text in front of the inner message, which on its own may name just one part
      // or none.
      fail("valid input: " + text + ": " + e.what());
    }
  } else {
    const auto parts = splitText(text, separatorFor(loc, kRationalSeparatorKey, '/'));
    // Both parts are required: "30" gives one part and fails, as does "1/2/3". A zero denominator
    // passes; formatDecimalRational has a case for it.
    if (parts.size() != 2) {
      fail("rational string has 2 components");
    }
    RationalOf<T> r;
    r.numerator = parseNumber<T>(parts[0], loc);
    r.denominator = parseNumber<T>(parts[1], loc);
    return r;
  }
}

template MXFRational parseRational<std::int32_t>(const std::string&, const std::locale&);
template TavrinRational<std::uint32_t> parseRational<std::uint32_t>(const std::string&, const std::locale&);
template TavrinRational<std::uint8_t> parseRational<std::uint8_t>(const std::string&, const std::locale&);

// Lets callers parse the signed form without naming a template argument.
MXFRational parseRational(const std::string& text, const std::locale& loc) {
  return parseRational<std::int32_t>(text, loc);
}

// The separator comes from the same key and default as in parseRational, so text written under a
// locale splits again under that locale. Number widens bytes so they print as digits.
template <class T>
std::string formatRational(const RationalOf<T>& value, const std::locale& loc) {
  using Number = std::conditional_t<std::is_signed_v<T>, std::int32_t, std::uint32_t>;
  std::string out = formatNumber<Number>(value.numerator, loc);
  out.push_back(separatorFor(loc, kRationalSeparatorKey, '/'));
  out += formatNumber<Number>(value.denominator, loc);
  return out;
}

template std::string formatRational<std::int32_t>(const MXFRational&, const std::locale&);
template std::string formatRational<std::uint32_t>(const TavrinRational<std::uint32_t>&, const std::locale&);
template std::string formatRational<std::uint8_t>(const TavrinRational<std::uint8_t>&, const std::locale&);

std::string formatRational(const MXFRational& value, const std::locale& loc) {
  return formatRational<std::int32_t>(value, loc);
}
std::string formatRational(const TavrinRational<std::uint32_t>& value, const std::locale& loc) {
  return formatRational<std::uint32_t>(value, loc);
}
std::string formatRational(const TavrinRational<std::uint8_t>& value, const std::locale& loc) {
  return formatRational<std::uint8_t>(value, loc);
}

// Turns a decimal into an exact fraction without passing through floating point, then divides it
// by scale. With scale 1, 59.94 becomes 5994/100 and reduces to 2997/50; with scale 1000, 5
// becomes 5/1000 and reduces to 1/200.
template <class T>
RationalOf<T> parseDecimalRational(const std::string& text, const std::locale& loc, std::uint32_t scale) {
  static_assert(std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t>);
  // Scale goes into the denominator, so zero would make the remainder below divide by zero.
  if (scale == 0) {
    fail("positive scale");
  }
  constexpr bool kSigned = std::is_signed_v<T>;
  // Largest magnitudes that fit: the numerator may reach 2^31 when negative.
  constexpr std::uint64_t kMaxPositive = std::numeric_limits<T>::max();
  constexpr std::uint64_t kMaxNegative = kSigned ? kMaxPositive + 1 : 0;

  const std::string trimmed = trimText(text);
  // Looks for a literal point whatever the locale's decimal point is.
  const std::size_t dot = trimmed.find('.');
  bool negative = false;
  std::uint64_t magnitude = 0;
  std::uint64_t denominator = scale;
  if (dot == std::string::npos) {
    // Without a point the text is an ordinary integer, so a base prefix is allowed here but not in
    // front of a point.
    const T v = parseNumber<T>(text, loc);
    if constexpr (kSigned) {
      negative = v < 0;
      // Widening first matters for the lowest 32-bit value, whose magnitude does not fit in 32
      // signed bits.
      magnitude = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(v)));
    } else {
      magnitude = v;
    }
  } else {
    const std::string integerPart = trimmed.substr(0, dot);
    const std::string fraction = trimmed.substr(dot + 1);
    // The cap at 20 keeps the cast to int in range and still makes powerOfTen refuse any fraction
    // of 20 digits or more.
    const std::uint64_t p = powerOfTen(static_cast<int>(std::min<std::size_t>(fraction.size(), 20)));
    // Needs at least one digit before the point, so ".5" fails here.
    const T i = readNumber<T>(integerPart, loc, Base::Decimal);
    // Checked by hand because a stream would accept a sign or blanks: "5.-1" and "5." must both
    // fail.
    if (fraction.empty() || !std::all_of(fraction.begin(), fraction.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      failInput(fraction);
    }
    std::uint64_t f = 0;
    for (char c : fraction) {
      f = f * 10 + static_cast<std::uint64_t>(c - '0');  // at most 19 digits: fits
    }
    if constexpr (kSigned) {
      // The sign is taken from the text and not from the number, since "-0.5" reads as integer 0
      // and would otherwise lose it.
      const std::string t = trimText(integerPart);
      negative = !t.empty() && t.front() == '-';
      magnitude = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(i)));
    } else {
      magnitude = i;
    }
    // With p below 2^32 neither product can overflow 64 bits; the results are
    // checked against the 32-bit range below.
    if (p > kMaxPositive) {
      // Ten to the 9th is the largest power that passes for either type, so ten or more decimals
      // are refused even if they are zeros.
      failInput(text);
    }
    // Joins both parts into one integer: 23.976 gives 23 * 1000 + 976 = 23976, over 1000 when
    // scale is 1.
    magnitude = magnitude * p + f;
    denominator = static_cast<std::uint64_t>(scale) * p;
  }
  // The range is tested before reducing, so trailing zeros count: as a signed value, 3000.000000
  // needs a numerator of 3000000000 and is refused, while 3000.0 passes.
  if (denominator > kMaxPositive || magnitude > (negative ? kMaxNegative : kMaxPositive)) {
    failInput(text);
  }
  // Reduce; the sign stays with the numerator and the denominator is positive.
  std::uint64_t n = magnitude;
  std::uint64_t d = denominator;
  // Whole results get denominator 1: 500/10 becomes 50/1, and zero becomes 0/1.
  if (n % d == 0) {
    n /= d;
    d = 1;
  } else {
    const std::uint64_t g = gcd64(n, d);
    n /= g;
    d /= g;
  }
  RationalOf<T> r;
  if constexpr (kSigned) {
    // Negates in 64 bits so that a magnitude of 2^31 can become the lowest 32-bit value.
    r.numerator = negative ? static_cast<T>(-static_cast<std::int64_t>(n)) : static_cast<T>(n);
  } else {
    r.numerator = static_cast<T>(n);
  }
  r.denominator = static_cast<T>(d);
  return r;
}

template MXFRational parseDecimalRational<std::int32_t>(const std::string&, const std::locale&, std::uint32_t);
template TavrinRational<std::uint32_t> parseDecimalRational<std::uint32_t>(const std::string&, const std::locale&,
                                                                         std::uint32_t);

// The inverse of parseDecimalRational: scale multiplies here where it divided there, so 1/200 with
// scale 1000 prints as 5.
template <class T>
std::string formatDecimalRational(const RationalOf<T>& value, int decimals, const std::locale& loc,
                                  std::uint32_t scale) {
  double v = 0;
  if (value.denominator == 0) {
    // A zero denominator prints as the stream's not-a-number or infinity text, with the sign of
    // the numerator, and does not throw.
    v = value.numerator == 0    ? std::numeric_limits<double>::quiet_NaN()
        : value.numerator > 0 ? std::numeric_limits<double>::infinity()
                              : -std::numeric_limits<double>::infinity();
  } else {
    v = static_cast<double>(value.numerator) * static_cast<double>(scale) / static_cast<double>(value.denominator);
  }
  std::ostringstream out = numberStream(loc);
  // The stream is in its default floating notation, which drops trailing zeros: decimals is an
  // upper limit, and 2.5 stays 2.5 with three allowed.
  out.precision(shortDecimalPrecision(v, decimals));
  out << v;
  return std::move(out).str();
}

template std::string formatDecimalRational<std::int32_t>(const MXFRational&, int, const std::locale&, std::uint32_t);
template std::string formatDecimalRational<std::uint32_t>(const TavrinRational<std::uint32_t>&, int,
                                                          const std::locale&, std::uint32_t);

std::optional<std::uint32_t> rate1001Base(float rate) {
  // Written as a negated comparison so that not-a-number is turned away together with rates of 10
  // and below.
  if (!(rate > 10.0f)) {
    return std::nullopt;
  }
  // A rate of this family lies just under its whole base, so rounding up finds the base: 29.97
  // gives 30.
  const float c = std::ceil(rate);
  // 30 / 1.001 is about 29.970, close enough to 29.97 to match; 25 / 1.001 is about 24.975, too
  // far from 25. The upper limit keeps c * 1000 within a signed 32-bit numerator for
  // snapFrameRate.
  if (!(std::fabs(c / 1.001f - rate) < 0.005f) || c > 2147483.0f) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(c);
}

// Replaces near values by the exact fraction: 2997/100 is 29.97, its base is 30, and the result is
// 30000/1001. Rates without a base come back unchanged.
MXFRational snapFrameRate(const MXFRational& rate) {
  // A zero denominator gives infinity or not-a-number in float, and rate1001Base rejects both.
  const float r = static_cast<float>(rate.numerator) / static_cast<float>(rate.denominator);
  if (const auto c = rate1001Base(r)) {
    return MXFRational{static_cast<std::int32_t>(*c * 1000), 1001};
  }
  return rate;
}

// ---- Lists, pairs, triples ----

namespace {

// The branch is picked by type at compile time; bytes go through 32 bits for the same reason as in
// parseRational.
template <class T>
T parseElement(const std::string& text, const std::locale& loc) {
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    return static_cast<std::uint8_t>(parseNumber<std::uint32_t>(text, loc));
  } else if constexpr (std::is_same_v<T, TavrinRational<std::uint32_t>>) {
    return parseRational<std::uint32_t>(text, loc);
  } else if constexpr (std::is_same_v<T, MXFRational>) {
    return parseRational<std::int32_t>(text, loc);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return readTextValue(text, loc);
  } else {
    // Stops the build when a list is instantiated for a type that has no branch above.
    static_assert(std::is_same_v<T, Binary16>);
    return Binary16::fromFloat(parseNumber<float>(text, loc));
  }
}

// Has no branch for bytes, as formatList is not instantiated for them; whatever is neither a
// string nor a Binary16 is taken as a rational.
template <class T>
std::string formatElement(const T& value, const std::locale& loc) {
  if constexpr (std::is_same_v<T, std::string>) {
    return writeTextValue(value, loc);
  } else if constexpr (std::is_same_v<T, Binary16>) {
    return formatNumber<float>(binary16ToFloat(value), loc);
  } else {
    return formatRational(value, loc);
  }
}

// The optional blank is for output. Numeric elements read back with it, since readNumber trims
// each part.
std::string listSeparator(const std::locale& loc, std::string_view key) {
  std::string sep(1, separatorFor(loc, key, ','));
  if (blankAfterSeparatorEnabled(loc)) {
    sep.push_back(' ');
  }
  return sep;
}

// parseList and formatList take their separator from the locale, so a triple gets its ';' through
// a changed copy. The reference returned points into storage, which the caller must keep alive
// while it is used.
const std::locale& tripleLocale(const std::locale& loc, std::optional<std::locale>& storage) {
  storage.emplace(withSeparator(loc, kVectorSeparatorKey, ';'));
  return *storage;
}

}  // namespace

template <class T>
std::vector<T> parseList(const std::string& text, const std::locale& loc) {
  // Empty text still yields one empty part: a list of numbers then fails, and a list of strings
  // gets one empty string.
  const auto parts = splitText(text, separatorFor(loc, kVectorSeparatorKey, ','));
  std::vector<T> values;
  values.reserve(parts.size());
  for (const auto& part : parts) {
    values.push_back(parseElement<T>(part, loc));
  }
  return values;
}

template <class T>
std::string formatList(const std::vector<T>& values, const std::locale& loc) {
  std::string out;
  // Returns before the locale is asked for its separator, as there is nothing to join.
  if (values.empty()) {
    return out;
  }
  const std::string sep = listSeparator(loc, kVectorSeparatorKey);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) {
      out += sep;
    }
    out += formatElement(values[i], loc);
  }
  return out;
}

template std::vector<std::uint8_t> parseList<std::uint8_t>(const std::string&, const std::locale&);
template std::vector<TavrinRational<std::uint32_t>> parseList<TavrinRational<std::uint32_t>>(const std::string&,
                                                                                           const std::locale&);
template std::vector<MXFRational> parseList<MXFRational>(const std::string&, const std::locale&);
template std::vector<std::string> parseList<std::string>(const std::string&, const std::locale&);
template std::vector<Binary16> parseList<Binary16>(const std::string&, const std::locale&);
template std::string formatList<TavrinRational<std::uint32_t>>(const std::vector<TavrinRational<std::uint32_t>>&,
                                                              const std::locale&);
template std::string formatList<MXFRational>(const std::vector<MXFRational>&, const std::locale&);
template std::string formatList<std::string>(const std::vector<std::string>&, const std::locale&);
template std::string formatList<Binary16>(const std::vector<Binary16>&, const std::locale&);

TavrinTriple parseTriple(const std::string& text, const std::locale& loc) {
  std::optional<std::locale> storage;
  const auto parts = parseList<TavrinRational<std::uint32_t>>(text, tripleLocale(loc, storage));
  // Has to precede the copy, which writes as many elements as were parsed into the triple's own
  // storage.
  if (parts.size() != 3) {
    fail("triple string has 3 components");
  }
  TavrinTriple t;
  std::copy(parts.begin(), parts.end(), t.values.begin());
  return t;
}

std::string formatTriple(const TavrinTriple& value, const std::locale& loc) {
  std::optional<std::locale> storage;
  // Copies the three values into a vector because formatList accepts nothing else.
  const std::vector<TavrinRational<std::uint32_t>> parts(value.values.begin(), value.values.end());
  return formatList(parts, tripleLocale(loc, storage));
}

std::pair<std::uint8_t, std::uint8_t> parsePair(const std::string& text, const std::locale& loc) {
  // Pairs have a separator key of their own, so a locale can change it without touching lists.
  const auto parts = splitText(text, separatorFor(loc, kPairSeparatorKey, ','));
  if (parts.size() != 2) {
    failInput(text);
  }
  return {static_cast<std::uint8_t>(parseNumber<std::uint32_t>(parts[0], loc)),
          static_cast<std::uint8_t>(parseNumber<std::uint32_t>(parts[1], loc))};
}

std::string formatPair(const std::pair<std::uint8_t, std::uint8_t>& value, const std::locale& loc) {
  return formatNumber<std::uint32_t>(value.first, loc) + listSeparator(loc, kPairSeparatorKey) +
         formatNumber<std::uint32_t>(value.second, loc);
}

// ---- Bytes and keys ----

std::vector<std::uint8_t> parseHexData(const std::string& text, const std::locale& loc) {
  // The text is not trimmed first, so a blank at either end counts as a character. An even length
  // also makes text[i + 1] valid in the loop. Empty text gives no bytes.
  if (text.size() % 2 != 0) {
    fail("valid hex data");
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hexValue(text[i]);
    const int lo = hexValue(text[i + 1]);
    if (hi >= 0 && lo >= 0) {
      bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
      continue;
    }
    // Anything but two plain digits is read as the stream reads it (a leading
    // blank is skipped), and must still be one whole number below 256.
    std::istringstream in(text.substr(i, 2));
    in.imbue(loc);
    unsigned int v = 0;
    in >> std::hex >> v;
    // "-1" cannot pass as a byte: read as unsigned it either fails or wraps far above 255.
    if (in.fail() || !atEnd(in) || v > 255) {
      fail("valid hex data");
    }
    bytes.push_back(static_cast<std::uint8_t>(v));
  }
  return bytes;
}

// Writes the bytes with nothing between them, so 0x0A and 0xFF give 0AFF. An empty range gives
// empty text.
std::string formatHexData(const std::uint8_t* first, const std::uint8_t* last, const std::locale&) {
  std::string out;
  out.reserve(static_cast<std::size_t>(last - first) * 2);
  for (; first != last; ++first) {
    appendHexByte(out, *first);
  }
  return out;
}

KLVKey parseKLVKey(const std::string& text, const std::locale& loc) {
  const std::string t = trimText(text);
  KLVKey key;
  // The usual form: 16 two-digit groups joined with '.'.
  if (t.size() == 47) {
    bool plain = true;
    for (std::size_t i = 0; i < 16 && plain; ++i) {
      const int hi = hexValue(t[3 * i]);
      const int lo = hexValue(t[3 * i + 1]);
      // The last group has no dot after it, so i == 15 must be tested before the character behind
      // the group is looked at.
      plain = hi >= 0 && lo >= 0 && (i == 15 || t[3 * i + 2] == '.');
      // A pass that fails can leave bytes in key; the stream loop below sets all sixteen again
      // before key is returned.
      key.bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    if (plain) {
      return key;
    }
  }
  // The slower route for other spellings, such as groups of one digit (6.E.2B) or blanks around
  // the dots. It starts over from the first group.
  std::istringstream in(t);
  in.imbue(loc);
  in >> std::hex;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i != 0) {
      char dot = 0;
      in >> dot;
      if (in.fail() || dot != '.') {
        failInput(text);
      }
    }
    unsigned int v = 0;
    in >> v;
    // Larger groups such as 1FF are refused and not cut down to a byte.
    if (in.fail() || v > 255) {
      failInput(text);
    }
    key.bytes[i] = static_cast<std::uint8_t>(v);
  }
  // Sixteen groups were read, so anything left, a seventeenth group for instance, makes the text
  // invalid.
  if (!atEnd(in)) {
    failInput(text);
  }
  return key;
}

// Produces the 47-character form, so parseKLVKey can read it back by its quick route.
std::string formatKLVKey(const KLVKey& key, const std::locale&) {
  std::string out;
  out.reserve(47);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i != 0) {
      out.push_back('.');
    }
    appendHexByte(out, key.bytes[i]);
  }
  return out;
}

// ---- Percentages and enumerations ----

template <class T>
T parsePercentage(const std::string& text, const std::locale& loc) {
  // The sign must be the very last character: "50 %" passes, as the number itself is trimmed, but
  // "50% " does not.
  if (text.empty() || text.back() != '%') {
    fail("valid percentage");
  }
  return static_cast<T>(parseNumber<std::uint32_t>(text.substr(0, text.size() - 1), loc));
}

// Widens to 32 bits so that a byte prints as a number: 50 gives 50%.
template <class T>
std::string formatPercentage(T value, const std::locale& loc) {
  return formatNumber<std::uint32_t>(value, loc) + "%";
}

template std::uint8_t parsePercentage<std::uint8_t>(const std::string&, const std::locale&);
template std::uint16_t parsePercentage<std::uint16_t>(const std::string&, const std::locale&);
template std::string formatPercentage<std::uint8_t>(std::uint8_t, const std::locale&);
template std::string formatPercentage<std::uint16_t>(std::uint16_t, const std::locale&);

std::uint8_t parseEnumeration(const std::string& text, const std::string& typeName, const EnumTable& table,
                              const std::locale& loc, bool numericFallback) {
  // The table is asked first, so a text that is both a table entry and a number yields the table's
  // code. The text is passed untrimmed.
  if (const auto code = table.findCode(text)) {
    return *code;
  }
  // Without the fallback a number is no valid value, and the message names the type and not the
  // text.
  if (!numericFallback) {
    fail("valid " + typeName + " value");
  }
  return static_cast<std::uint8_t>(parseNumber<std::uint32_t>(text, loc));
}

// A code unknown to the table is still written, as its number. parseEnumeration takes that number
// back just when numericFallback is set.
std::string formatEnumeration(std::uint8_t code, const EnumTable& table, const std::locale& loc) {
  if (const auto text = table.findText(code)) {
    return std::string(*text);
  }
  return formatNumber<std::uint32_t>(code, loc);
}

// ---- Texts and booleans ----

std::string escapeNonPrintable(const std::string& text, const std::locale& loc) {
  const auto& ct = std::use_facet<std::ctype<char>>(loc);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // The backslash is doubled so that a literal \x41 in the text cannot be mistaken for an escape
    // on the way back.
    if (c == '\\') {
      out += "\\\\";
    } else if (ct.is(std::ctype_base::print, c)) {
      out.push_back(c);
    } else {
      // A line feed becomes \x0A, always with two digits, as unescapeText expects. Which
      // characters count as printable is up to the locale passed in.
      out += "\\x";
      appendHexByte(out, static_cast<std::uint8_t>(c));
    }
  }
  return out;
}

std::string unescapeText(const std::string& text, const std::locale&) {
  std::string out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    // Needs a character after the backslash; one at the very end of the text is kept as it is.
    if (c == '\\' && i + 1 < n) {
      const char next = text[i + 1];
      if (next == '\\') {
        out.push_back('\\');
        i += 1;
        continue;
      }
      // Both digits must lie inside the text, hence i + 3 < n. A short \x4 at the end falls
      // through and is copied unchanged.
      if (next == 'x' && i + 3 < n) {
        const int hi = hexValue(text[i + 2]);
        const int lo = hexValue(text[i + 3]);
        if (hi >= 0 && lo >= 0) {
          out.push_back(static_cast<char>(hi << 4 | lo));
          // Skips the x and two digits; the loop's own step moves past the last of the four
          // characters.
          i += 3;
          continue;
        }
      }
    }
    // Any other backslash stands for itself, so text written without
    // escaping reads back unchanged.
    out.push_back(c);
  }
  return out;
}

// Reading and writing test the same locale setting, so both must run under a locale with the same
// choice for escaped texts to come back intact.
std::string readTextValue(const std::string& text, const std::locale& loc) {
  return escapeTextEnabled(loc) ? unescapeText(text, loc) : text;
}

std::string writeTextValue(const std::string& text, const std::locale& loc) {
  return escapeTextEnabled(loc) ? escapeNonPrintable(text, loc) : text;
}

bool parseBool(const std::string& text, const std::locale& loc) {
  const std::string t = trimText(text);
  bool value = false;
  // The first attempt takes the locale's words for true and false, whole text and nothing more.
  if (readWhole(t, loc, Base::FromText, value)) {
    return value;
  }
  // Again from the start as a number: only 0 and 1.
  std::istringstream in(t);
  in.imbue(loc);
  in >> std::noboolalpha >> value;
  if (in.fail() || !atEnd(in)) {
    failInput(text);
  }
  return value;
}

// ---- Binary16 ----

float binary16ToFloat(const Binary16& value) {
  // Masks the fields to their 5 and 10 bits, so stray higher bits cannot change the result.
  const unsigned e = value.exponent & 0x1Fu;
  const unsigned m = value.mantissa & 0x3FFu;
  float magnitude = 0;
  // The top exponent is kept for infinity, with a zero mantissa, and for not-a-number otherwise.
  if (e == 31) {
    magnitude = m == 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
  } else if (e == 0) {
    // Zero and the subnormal values: there is no implied leading bit, so mantissa 1 is 2^-24.
    magnitude = std::ldexp(static_cast<float>(m), -24);
  } else {
    // Adds the implied bit as 1024, which is why 25 and not 15 is subtracted. Exponent 16 with
    // mantissa 512 gives 1536 * 2^-9 = 3.
    magnitude = std::ldexp(static_cast<float>(1024 + m), static_cast<int>(e) - 25);
  }
  return value.sign != 0 ? -magnitude : magnitude;
}

// ---- Default converters ----

template <class T>
T fromString(const std::string& text, const std::locale& loc) {
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    return static_cast<std::uint8_t>(parseNumber<std::uint32_t>(text, loc));
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    // Goes through the unsigned type, so -1 and 65535 both give -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(parseNumber<std::int32_t>(text, loc)));
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return static_cast<std::uint16_t>(parseNumber<std::uint32_t>(text, loc));
  } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t> ||
                       std::is_same_v<T, std::uint64_t>) {
    return parseNumber<T>(text, loc);
  } else if constexpr (std::is_same_v<T, bool>) {
    return parseBool(text, loc);
  } else if constexpr (std::is_same_v<T, TavrinRational<std::uint8_t>>) {
    return parseRational<std::uint8_t>(text, loc);
  } else if constexpr (std::is_same_v<T, TavrinRational<std::uint32_t>>) {
    return parseRational<std::uint32_t>(text, loc);
  } else if constexpr (std::is_same_v<T, MXFRational>) {
    return parseRational<std::int32_t>(text, loc);
  } else if constexpr (std::is_same_v<T, TavrinTriple>) {
    return parseTriple(text, loc);
  } else if constexpr (std::is_same_v<T, Decimal16>) {
    return Decimal16::fromDouble(parseNumber<double>(text, loc));
  } else if constexpr (std::is_same_v<T, KLVKey>) {
    return parseKLVKey(text, loc);
  } else if constexpr (std::is_same_v<T, MXFDataStream>) {
    MXFDataStream stream = parseHexData(text, loc);
    return stream;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return readTextValue(text, loc);
  } else if constexpr (std::is_same_v<T, std::vector<MXFRational>>) {
    return parseList<MXFRational>(text, loc);
  } else {
    // Closes the chain: a type without a branch fails to compile. A new type needs a branch here,
    // one in toString and a line in the instantiation list below.
    static_assert(std::is_same_v<T, std::vector<Binary16>>);
    return parseList<Binary16>(text, loc);
  }
}

template <class T>
std::string toString(const T& value, const std::locale& loc) {
  // Widened because a stream would print a byte as a character and not as its number.
  if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t>) {
    return formatNumber<std::uint32_t>(value, loc);
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    return formatNumber<std::int32_t>(value, loc);
  } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t> ||
                       std::is_same_v<T, std::uint64_t>) {
    return formatNumber<T>(value, loc);
  } else if constexpr (std::is_same_v<T, bool>) {
    // Builds its own stream because formatNumber has no instantiation for bool. numberStream sets
    // boolalpha, so the output is the locale's word for the value, which parseBool tries first.
    std::ostringstream out = numberStream(loc);
    out << value;
    return std::move(out).str();
  } else if constexpr (std::is_same_v<T, TavrinRational<std::uint8_t>> ||
                       std::is_same_v<T, TavrinRational<std::uint32_t>> || std::is_same_v<T, MXFRational>) {
    return formatRational(value, loc);
  } else if constexpr (std::is_same_v<T, TavrinTriple>) {
    return formatTriple(value, loc);
  } else if constexpr (std::is_same_v<T, Decimal16>) {
    return formatNumber<double>(Decimal16::toDouble(value), loc);
  } else if constexpr (std::is_same_v<T, KLVKey>) {
    return formatKLVKey(value, loc);
  } else if constexpr (std::is_same_v<T, MXFDataStream>) {
    return formatHexData(value.data(), value.data() + value.size(), loc);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return writeTextValue(value, loc);
  } else if constexpr (std::is_same_v<T, std::vector<MXFRational>>) {
    return formatList(value, loc);
  } else {
    static_assert(std::is_same_v<T, std::vector<Binary16>>);
    return formatList(value, loc);
  }
}

// Instantiates both directions together, so a type can't end up readable but not writable. T is
// one macro argument, so a type with a comma in its name would need an alias first.
#define QM_DEFAULT_CONVERTERS(T)                                       \
  template T fromString<T>(const std::string&, const std::locale&); \
  template std::string toString<T>(const T&, const std::locale&);
QM_DEFAULT_CONVERTERS(std::uint8_t)
QM_DEFAULT_CONVERTERS(std::int16_t)
QM_DEFAULT_CONVERTERS(std::uint16_t)
QM_DEFAULT_CONVERTERS(std::int32_t)
QM_DEFAULT_CONVERTERS(std::uint32_t)
QM_DEFAULT_CONVERTERS(std::uint64_t)
QM_DEFAULT_CONVERTERS(bool)
QM_DEFAULT_CONVERTERS(TavrinRational<std::uint8_t>)
QM_DEFAULT_CONVERTERS(TavrinRational<std::uint32_t>)
QM_DEFAULT_CONVERTERS(MXFRational)
QM_DEFAULT_CONVERTERS(TavrinTriple)
QM_DEFAULT_CONVERTERS(Decimal16)
QM_DEFAULT_CONVERTERS(KLVKey)
QM_DEFAULT_CONVERTERS(MXFDataStream)
QM_DEFAULT_CONVERTERS(std::string)
QM_DEFAULT_CONVERTERS(std::vector<MXFRational>)
QM_DEFAULT_CONVERTERS(std::vector<Binary16>)
#undef QM_DEFAULT_CONVERTERS
