/*
 * Checks the conversion of metadata values to text and back, from plain numbers through rationals,
 * lists, keys and enumerations to escaped text. The conversions take a locale, which supplies the
 * punctuation and may carry a ConvertFacet with separators, blank and escape settings. Tests use
 * kClassic for the defaults, kGerman for other punctuation, and settings or withSeparator for a
 * changed facet. Failures are compared by their whole message through failureTextOf and af, so
 * rewording a condition in the parsers breaks these tests. Many rows also pin the order of checks,
 * which decides the condition that is reported.
 */
#include "metadata/ValueText.h"
#include "FailureOf.h"

#include "metadata/LabelTables.h"

#include "KeyBytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Base of the other locales here, so it has to be defined before kGerman. It carries no conversion
// settings of its own, which ConvertSettings checks.
const std::locale kClassic = std::locale::classic();

// Builds the complete message expected from a failed condition, prefix included, because the tests
// compare for equality.
std::string af(const std::string& condition) { return "assertion failure: " + condition; }

// A locale with German punctuation and bool names, built without relying on
// the system's installed locales.
class GermanPunct : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The character with value 3, not the digit: groups of three, and the last entry repeats.
  // 1234567 therefore becomes 1.234.567.
  std::string do_grouping() const override { return "\3"; }
  std::string do_truename() const override { return "wahr"; }
  std::string do_falsename() const override { return "falsch"; }
};
// The locale takes over the facet and deletes it with the last locale that uses it, so the plain
// new needs no delete.
const std::locale kGerman(std::locale::classic(), new GermanPunct);

// Runs the change on a private copy of the settings and only then puts the facet into a new
// locale. kClassic stays as it is, so tests cannot influence each other through it.
std::locale settings(const std::function<void(ConvertFacet&)>& change) {
  auto facet = copyConversionSettings(kClassic);
  change(*facet);
  return withConvertFacet(kClassic, std::move(facet));
}

TEST(ParseNumber, TableOfTexts) {
  struct Case {
    const char* text;
    std::int64_t value;  // -999 marks a failure
  };
  // The prefix selects the base as in C++ literals: "010" is octal 8, and "08" fails because 8 is
  // no octal digit. Blanks around the number are accepted, anything else left over is an error.
  // 2147483648 is one above the largest 32-bit signed value.
  const Case cases[] = {
      {"42", 42}, {" 42 ", 42}, {"\t42\n", 42}, {"010", 8},   {"0x1F", 31}, {"0X1f", 31}, {"-5", -5},
      {"08", -999}, {"42abc", -999}, {"", -999}, {"   ", -999}, {"4 2", -999}, {"2147483648", -999},
  };
  for (const auto& c : cases) {
    if (c.value == -999) {
      // The message repeats the text as it was given, blanks included, so the expectation is built
      // from the same row.
      EXPECT_EQ(failureTextOf([&] { parseNumber<std::int32_t>(c.text, kClassic); }), af(std::string("valid input: ") + c.text))
          << c.text;
    } else {
      EXPECT_EQ(parseNumber<std::int32_t>(c.text, kClassic), c.value) << c.text;
    }
  }
  EXPECT_EQ(parseNumber<std::uint32_t>("4294967295", kClassic), 4294967295u);
  EXPECT_EQ(failureTextOf([] { parseNumber<std::uint32_t>("4294967296", kClassic); }), af("valid input: 4294967296"));
  // A minus sign read as unsigned: the stream's own value is kept.
  EXPECT_EQ(parseNumber<std::uint32_t>("-1", kClassic), 4294967295u);
  EXPECT_DOUBLE_EQ(parseNumber<double>(" 1.5e3 ", kClassic), 1500.0);
  EXPECT_FLOAT_EQ(parseNumber<float>("-0.25", kClassic), -0.25f);
  // Reading stops at the second point, and the character left over makes the text invalid.
  EXPECT_EQ(failureTextOf([] { parseNumber<double>("1.5.", kClassic); }), af("valid input: 1.5."));
}

TEST(ParseNumber, FollowsTheLocalesPunctuation) {
  EXPECT_DOUBLE_EQ(parseNumber<double>("1,5", kGerman), 1.5);
  // The comma means nothing as a decimal sign here, so ",5" is left over after the 1.
  EXPECT_EQ(failureTextOf([] { parseNumber<double>("1,5", kClassic); }), af("valid input: 1,5"));
  EXPECT_EQ(formatNumber<std::uint32_t>(1234567, kGerman), "1.234.567");
  EXPECT_EQ(formatNumber<float>(0.5f, kGerman), "0,5");
  EXPECT_TRUE(parseBool("wahr", kGerman));
  EXPECT_EQ(toString(true, kGerman), "wahr");
  // 617/50 is 12.34. The locale only changes the decimal sign, not the number of digits.
  EXPECT_EQ(formatDecimalRational<std::uint32_t>({617, 50}, 3, kGerman, 1), "12,34");
}

TEST(FormatNumber, DefaultNotation) {
  EXPECT_EQ(formatNumber<std::int32_t>(-42, kClassic), "-42");
  EXPECT_EQ(formatNumber<std::uint32_t>(4294967295u, kClassic), "4294967295");
  EXPECT_EQ(formatNumber<float>(1e-8f, kClassic), "1e-08");
  // The default stream notation keeps six significant digits and switches to an exponent when the
  // value needs more places before the point.
  EXPECT_EQ(formatNumber<float>(123456789.f, kClassic), "1.23457e+08");
  EXPECT_EQ(formatNumber<double>(0.1, kClassic), "0.1");
}

TEST(DefaultConverters, Integers) {
  EXPECT_EQ(fromString<std::uint8_t>("300", kClassic), 44);  // low 8 bits, no range check
  EXPECT_EQ(fromString<std::uint8_t>("0x10", kClassic), 16);
  EXPECT_EQ(fromString<std::int16_t>("-300", kClassic), -300);
  EXPECT_EQ(fromString<std::int16_t>("65535", kClassic), -1);
  EXPECT_EQ(fromString<std::uint16_t>("70000", kClassic), 4464);
  EXPECT_EQ(fromString<std::uint32_t>("010", kClassic), 8u);
  EXPECT_EQ(fromString<std::uint64_t>("18446744073709551615", kClassic), 18446744073709551615ull);
  EXPECT_EQ(failureTextOf([] { fromString<std::uint8_t>("1x", kClassic); }), af("valid input: 1x"));

  // An 8-bit value must be written as a number. A stream given the std::uint8_t itself would write
  // one character.
  EXPECT_EQ(toString(std::uint8_t{255}, kClassic), "255");
  EXPECT_EQ(toString(std::int16_t{-300}, kClassic), "-300");
  EXPECT_EQ(toString(std::uint16_t{65535}, kClassic), "65535");
  EXPECT_EQ(toString(std::int32_t{-7}, kClassic), "-7");
  EXPECT_EQ(toString(std::uint64_t{1} << 40, kClassic), "1099511627776");
}

TEST(DefaultConverters, Bool) {
  struct Case {
    const char* text;
    int value;  // -1: fails
  };
  // Both the names and the digits 0 and 1 are accepted, with blanks around them. Other numbers,
  // cut names and trailing characters fail, so "true1" is not read as true.
  const Case cases[] = {{"true", 1}, {"false", 0}, {" true ", 1}, {"1", 1},   {"0", 0},     {" 0\t", 0},
                        {"2", -1},   {"yes", -1},  {"", -1},      {"tru", -1}, {"true1", -1}, {"01x", -1}};
  for (const auto& c : cases) {
    if (c.value < 0) {
      EXPECT_EQ(failureTextOf([&] { fromString<bool>(c.text, kClassic); }), af(std::string("valid input: ") + c.text))
          << c.text;
    } else {
      EXPECT_EQ(fromString<bool>(c.text, kClassic), c.value == 1) << c.text;
    }
  }
  EXPECT_EQ(toString(true, kClassic), "true");
  EXPECT_EQ(toString(false, kClassic), "false");
}

TEST(Percentages, BothWays) {
  EXPECT_EQ(parsePercentage<std::uint8_t>("150%", kClassic), 150);
  // Same narrowing as for plain integers: 300 - 256 = 44. The 16-bit form in the next line holds
  // 300 unchanged.
  EXPECT_EQ(parsePercentage<std::uint8_t>("300%", kClassic), 44);
  EXPECT_EQ(parsePercentage<std::uint16_t>("300%", kClassic), 300);
  EXPECT_EQ(parsePercentage<std::uint16_t>(" 150 %", kClassic), 150);
  // A missing percent sign has its own condition. Once the sign is there, the rest goes through
  // the number parser, so "%" reports an empty number and "1.5%" the text without its sign.
  EXPECT_EQ(failureTextOf([] { parsePercentage<std::uint8_t>("150", kClassic); }), af("valid percentage"));
  EXPECT_EQ(failureTextOf([] { parsePercentage<std::uint8_t>("", kClassic); }), af("valid percentage"));
  EXPECT_EQ(failureTextOf([] { parsePercentage<std::uint8_t>("%", kClassic); }), af("valid input: "));
  EXPECT_EQ(failureTextOf([] { parsePercentage<std::uint8_t>("1.5%", kClassic); }), af("valid input: 1.5"));
  EXPECT_EQ(formatPercentage<std::uint8_t>(150, kClassic), "150%");
  EXPECT_EQ(formatPercentage<std::uint16_t>(1000, kClassic), "1000%");
}

TEST(Rationals, ParseAndFormat) {
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(fromString<TavrinRational<std::uint32_t>>("30/1", kClassic), (TavrinRational<std::uint32_t>{30, 1}));
  EXPECT_EQ(fromString<TavrinRational<std::uint8_t>>("300/1", kClassic), (TavrinRational<std::uint8_t>{44, 1}));
  EXPECT_EQ(fromString<MXFRational>(" -1 / 2 ", kClassic), (MXFRational{-1, 2}));
  // A zero denominator is accepted and kept. Rationals are not checked or reduced on reading, so
  // code that divides has to handle this case.
  EXPECT_EQ(fromString<MXFRational>("16/0", kClassic), (MXFRational{16, 0}));
  EXPECT_EQ(fromString<MXFRational>("0x10/9", kClassic), (MXFRational{16, 9}));
  EXPECT_EQ(parseRational("16/9", kClassic), (MXFRational{16, 9}));

  // The number of components is checked separately from their contents. "1/" has two components,
  // so it passes the count and fails on the empty second number instead.
  EXPECT_EQ(failureTextOf([] { fromString<TavrinRational<std::uint32_t>>("1/2/3", kClassic); }),
            af("rational string has 2 components"));
  EXPECT_EQ(failureTextOf([] { fromString<MXFRational>("16", kClassic); }), af("rational string has 2 components"));
  EXPECT_EQ(failureTextOf([] { fromString<TavrinRational<std::uint32_t>>("1/", kClassic); }), af("valid input: "));
  // The 8-bit form wraps its failures, so the prefix appears twice.
  EXPECT_EQ(failureTextOf([] { fromString<TavrinRational<std::uint8_t>>("1/2/3", kClassic); }),
            "assertion failure: valid input: 1/2/3: assertion failure: rational string has 2 components");
  EXPECT_EQ(failureTextOf([] { fromString<TavrinRational<std::uint8_t>>("1/x", kClassic); }),
            "assertion failure: valid input: 1/x: assertion failure: valid input: x");

  EXPECT_EQ(toString(MXFRational{-1, 2}, kClassic), "-1/2");
  EXPECT_EQ(toString(TavrinRational<std::uint8_t>{30, 1}, kClassic), "30/1");
  EXPECT_EQ(toString(TavrinRational<std::uint32_t>{4294967295u, 1}, kClassic), "4294967295/1");

  // The separator is looked up under its key, so one changed locale affects both writing and
  // reading, and the 8-bit form as well.
  const std::locale colon = withSeparator(kClassic, kRationalSeparatorKey, ':');
  EXPECT_EQ(formatRational(MXFRational{16, 9}, colon), "16:9");
  EXPECT_EQ(parseRational("16:9", colon), (MXFRational{16, 9}));
  EXPECT_EQ(parseRational<std::uint8_t>("3:2", colon), (TavrinRational<std::uint8_t>{3, 2}));
}

TEST(Triples, ParseAndFormat) {
  // 1234/100 could be reduced but has to come back with the same numerator and denominator.
  const TavrinTriple t{{{{35, 1}, {30, 1}, {1234, 100}}}};
  EXPECT_EQ(toString(t, kClassic), "35/1; 30/1; 1234/100");
  EXPECT_EQ(fromString<TavrinTriple>("35/1; 30/1; 1234/100", kClassic), t);
  // The blank after the semicolon is written by default but not required on reading, because the
  // number parser skips it.
  EXPECT_EQ(fromString<TavrinTriple>("35/1;30/1;1234/100", kClassic), t);
  EXPECT_EQ(failureTextOf([] { fromString<TavrinTriple>("35/1;30/1", kClassic); }), af("triple string has 3 components"));
  EXPECT_EQ(failureTextOf([] { fromString<TavrinTriple>("35/1;30/1;1/2;4/5", kClassic); }),
            af("triple string has 3 components"));
  // Element errors come before the count check.
  EXPECT_EQ(failureTextOf([] { fromString<TavrinTriple>("35/1;x/1", kClassic); }), af("valid input: x"));
  // The caller's blank setting is kept; its own list separator is not used.
  const std::locale tight = settings([](ConvertFacet& f) {
    f.blankAfterSeparator = false;
    setSeparator(f, kVectorSeparatorKey, '|');
  });
  // The semicolon appears although the facet names '|' as list separator, and the blank is gone
  // because the facet turns it off.
  EXPECT_EQ(formatTriple(t, tight), "35/1;30/1;1234/100");
  EXPECT_EQ(parseTriple("35/1;30/1;1234/100", tight), t);
}

TEST(Lists, ParseAndFormat) {
  // Two separators are nested here: the comma between elements and the slash inside each rational.
  EXPECT_EQ(toString(std::vector<MXFRational>{{24000, 1001}, {25, 1}}, kClassic), "24000/1001, 25/1");
  EXPECT_EQ(fromString<std::vector<MXFRational>>("24000/1001, 25/1", kClassic),
            (std::vector<MXFRational>{{24000, 1001}, {25, 1}}));
  EXPECT_EQ(toString(std::vector<MXFRational>{}, kClassic), "");
  EXPECT_EQ(formatList<TavrinRational<std::uint32_t>>({{1, 2}, {3, 4}}, kClassic), "1/2, 3/4");
  const std::locale tight = settings([](ConvertFacet& f) { f.blankAfterSeparator = false; });
  EXPECT_EQ(formatList<TavrinRational<std::uint32_t>>({{1, 2}, {3, 4}}, tight), "1/2,3/4");
  EXPECT_EQ(formatPair({1, 0}, tight), "1,0");

  // The empty text is one empty element: an error for numbers, one empty text.
  EXPECT_EQ(failureTextOf([] { parseList<std::uint8_t>("", kClassic); }), af("valid input: "));
  // Splitting an empty text yields one element, so an empty list does not read back as empty: it
  // is written as "", which returns here as a single empty text.
  EXPECT_EQ(parseList<std::string>("", kClassic), std::vector<std::string>{""});
  // Splitting keeps empty elements and does not trim texts.
  EXPECT_EQ(parseList<std::string>(",a,, b,", kClassic), (std::vector<std::string>{"", "a", "", " b", ""}));
  EXPECT_EQ(failureTextOf([] { parseList<std::uint8_t>("1,,2", kClassic); }), af("valid input: "));
  // Order, duplicates and zeros are kept, and 300 is narrowed to 44 as for a single value.
  EXPECT_EQ(parseList<std::uint8_t>("2, 2, 0, 300", kClassic), (std::vector<std::uint8_t>{2, 2, 0, 44}));
  const std::locale dots = withSeparator(kClassic, kVectorSeparatorKey, '.');
  EXPECT_EQ(parseList<std::uint8_t>("2.2.0.0", dots), (std::vector<std::uint8_t>{2, 2, 0, 0}));

  // Text elements are escaped and unescaped.
  EXPECT_EQ(formatList<std::string>({"a", "b\n"}, kClassic), "a, b\\x0A");
  EXPECT_EQ(parseList<std::string>("a,b\\x0A", kClassic), (std::vector<std::string>{"a", "b\n"}));
  // With escaping off, the four characters \x0A stay as they are instead of becoming a line feed.
  const std::locale raw = settings([](ConvertFacet& f) { f.escapeText = false; });
  EXPECT_EQ(parseList<std::string>("a,b\\x0A", raw), (std::vector<std::string>{"a", "b\\x0A"}));

  // Binary16 lists go through float.
  EXPECT_EQ(toString(fromString<std::vector<Binary16>>("1, 0.5, -2", kClassic), kClassic), "1, 0.5, -2");
  // The nearest Binary16 value to 0.1 is 0.0999755859375, shown with six significant digits.
  EXPECT_EQ(toString(fromString<std::vector<Binary16>>("0.1", kClassic), kClassic), "0.0999756");
  // The largest finite Binary16 value is 65504, so 70000 is rejected rather than narrowed or
  // turned into infinity.
  EXPECT_EQ(failureTextOf([] { fromString<std::vector<Binary16>>("1, 70000", kClassic); }), af("valid Binary16 value"));
}

TEST(Pairs, ParseAndFormat) {
  EXPECT_EQ(parsePair("1, 0", kClassic), (std::pair<std::uint8_t, std::uint8_t>{1, 0}));
  // The components are 8-bit, so 257 becomes 1.
  EXPECT_EQ(parsePair("257,2", kClassic), (std::pair<std::uint8_t, std::uint8_t>{1, 2}));
  EXPECT_EQ(formatPair({1, 0}, kClassic), "1, 0");
  // A wrong count is reported with the whole text, unlike rationals, which name the number of
  // components.
  EXPECT_EQ(failureTextOf([] { parsePair("1", kClassic); }), af("valid input: 1"));
  EXPECT_EQ(failureTextOf([] { parsePair("1,2,3", kClassic); }), af("valid input: 1,2,3"));
  const std::locale dot = withSeparator(kClassic, kPairSeparatorKey, '.');
  // With the point as separator "1.0" is the two numbers 1 and 0, not a decimal number.
  EXPECT_EQ(parsePair("1.0", dot), (std::pair<std::uint8_t, std::uint8_t>{1, 0}));
}

TEST(HexData, ParseAndFormat) {
  EXPECT_EQ(parseHexData("0a1B", kClassic), (std::vector<std::uint8_t>{0x0A, 0x1B}));
  EXPECT_EQ(parseHexData("", kClassic), std::vector<std::uint8_t>{});
  EXPECT_EQ(parseHexData(" A", kClassic), std::vector<std::uint8_t>{0x0A});  // the stream skips a leading blank
  // Odd lengths fail, and so do pairs that are not fully consumed: "A " leaves its blank behind,
  // while " A" above passes because the blank comes first. The last entry has an even length of
  // two bytes, but neither is a hex digit.
  for (const char* bad : {"abc", "zz", "A ", "0g", "1", "\xC3\xA9"}) {
    EXPECT_EQ(failureTextOf([&] { parseHexData(bad, kClassic); }), af("valid hex data")) << bad;
  }
  const std::uint8_t bytes[] = {0x00, 0xFF};
  EXPECT_EQ(formatHexData(bytes, bytes + 2, kClassic), "00FF");
  // The end pointer is exclusive, so equal pointers mean no data and give an empty text.
  EXPECT_EQ(formatHexData(bytes, bytes, kClassic), "");
  EXPECT_EQ(fromString<MXFDataStream>("00ff10", kClassic), (MXFDataStream{0x00, 0xFF, 0x10}));
  EXPECT_EQ(toString(MXFDataStream{0xDE, 0xAD}, kClassic), "DEAD");
}

TEST(KeyTexts, ParseAndFormat) {
  const std::string text = "06.0E.2B.34.04.01.01.01.0E.06.04.01.01.01.01.00";
  const KLVKey key = K(text);
  EXPECT_EQ(toString(key, kClassic), text);
  // Sixteen groups of two digits and fifteen points: 32 + 15 = 47.
  EXPECT_EQ(toString(key, kClassic).size(), 47u);
  EXPECT_EQ(fromString<KLVKey>(text, kClassic), key);
  EXPECT_EQ(fromString<KLVKey>("06.0e.2b.34.04.01.01.01.0e.06.04.01.01.01.01.00", kClassic), key);
  // Reading is looser than writing: single digits, lower case and blanks around a group are
  // accepted, but the result is written back in the strict form.
  EXPECT_EQ(fromString<KLVKey>("  6. E.2B.34.4.1.1.1.E.6.4.1.1.1.1.0 ", kClassic), key);
  // The entry with the empty group still has sixteen groups, so it fails for its content and not
  // for the count. 100 is hexadecimal and means 256, one more than a byte holds.
  const std::string bad[] = {
      "06.0E.2B.34.04.01.01.01.0E.06.04.01.01.01.01",         // fifteen groups
      "06,0E,2B,34,04,01,01,01,0E,06,04,01,01,01,01,00",      // wrong separator
      "06.0E.2B.34.04.01.01.01.0E.06.04.01.01.01.01.00.00",   // seventeen
      "06.0E.2B.34.04.01.01.01.0E.06.04.01.01.01.01.100",     // above 255
      "06.0E.2B.34.04.01.01.01.0E.06.04.01.01.01.01.0G",      // not hexadecimal
      "06..0E.2B.34.04.01.01.01.0E.06.04.01.01.01.01",        // empty group
      "",
  };
  for (const auto& b : bad) {
    EXPECT_EQ(failureTextOf([&] { fromString<KLVKey>(b, kClassic); }), af("valid input: " + b)) << b;
  }
}

TEST(Enumerations, WithAndWithoutNumericFallback) {
  const EnumTable& lighting = lightingPresetNames();
  // The last argument allows a number where no name matches. Such a number is narrowed to 8 bits,
  // so 300 becomes 44, and 100 is taken as it is.
  EXPECT_EQ(parseEnumeration("Sunlight", "LightingPreset", lighting, kClassic, true), 4);
  EXPECT_EQ(parseEnumeration("7", "LightingPreset", lighting, kClassic, true), 7);
  EXPECT_EQ(parseEnumeration("100", "LightingPreset", lighting, kClassic, true), 100);
  EXPECT_EQ(parseEnumeration("300", "LightingPreset", lighting, kClassic, true), 44);
  EXPECT_EQ(failureTextOf([&] { parseEnumeration("sunlight", "LightingPreset", lighting, kClassic, true); }),
            af("valid input: sunlight"));
  // Without the numeric fallback "7" is just an unknown name, and the condition names the
  // enumeration passed as second argument instead of the text.
  EXPECT_EQ(failureTextOf([&] { parseEnumeration("7", "AutoWhiteBalanceMode", autoWhiteBalanceModeNames(), kClassic,
                                             false); }),
            af("valid AutoWhiteBalanceMode value"));
  // Exact comparison: no trimming, no case folding.
  EXPECT_EQ(failureTextOf([&] { parseEnumeration(" Sunlight", "LightingPreset", lighting, kClassic, false); }),
            af("valid LightingPreset value"));
  EXPECT_EQ(failureTextOf([&] { parseEnumeration("", "ImageScanDirection", imageScanDirectionNames(), kClassic, false); }),
            af("valid ImageScanDirection value"));

  EXPECT_EQ(formatEnumeration(255, lighting, kClassic), "Undefined");
  // A value without a name in the table is written as its number.
  EXPECT_EQ(formatEnumeration(6, colourForCdlNames(), kClassic), "6");
  EXPECT_EQ(formatEnumeration(4, luminanceCodeRangeNames(), kClassic), "4");
}

TEST(DecimalRationals, Parse) {
  struct Case {
    const char* text;
    std::uint32_t scale;
    std::int32_t numerator;
    std::int32_t denominator;
  };
  // Results are reduced: 35.25 is 3525/100, which becomes 141/4. The scale divides, so 20.854 with
  // 1000 is 20854/1000000, or 10427/500000. Leading zeros mean octal only without a decimal point:
  // "010" is 8 but "010.5" is 21/2. The sign must survive a zero integer part, as in "-0.5".
  const Case signedCases[] = {
      {"35.25", 1, 141, 4},  {"12", 1, 12, 1},     {"0.50", 1, 1, 2},       {"1.08", 1, 27, 25},
      {"-1.5", 1, -3, 2},    {"-1.25", 1, -5, 4},  {"-0.5", 1, -1, 2},      {"-0.25", 1, -1, 4},
      {"0.08", 1, 2, 25},    {"1.010", 1, 101, 100}, {"12.5", 1, 25, 2},    {" 7 ", 1, 7, 1},
      {"010.5", 1, 21, 2},   {"010", 1, 8, 1},     {"20", 1000, 1, 50},     {"20.854", 1000, 10427, 500000},
      {"-0.0", 1, 0, 1},     {"0", 1, 0, 1},       {"2147483647", 1, 2147483647, 1},
      {"-2147483648", 1, -2147483647 - 1, 1},      {"214748364.7", 1, 2147483647, 10},
  };
  for (const auto& c : signedCases) {
    EXPECT_EQ(parseDecimalRational<std::int32_t>(c.text, kClassic, c.scale), (MXFRational{c.numerator, c.denominator}))
        << c.text << " scale " << c.scale;
  }
  EXPECT_EQ(parseDecimalRational<std::uint32_t>("29.123", kClassic, 1), (TavrinRational<std::uint32_t>{29123, 1000}));
  EXPECT_EQ(parseDecimalRational<std::uint32_t>("4294967295", kClassic, 1),
            (TavrinRational<std::uint32_t>{4294967295u, 1}));

  struct Failure {
    const char* text;
    std::string condition;
  };
  // The text is split at the first point and the failing part alone is reported, so "1.2.3" names
  // "2.3" and ".5" an empty integer part. Range is checked before reduction: 214748364.8 is
  // 2147483648/10 and fails, although the reduced 1073741824/5 would fit. Twenty decimals already
  // exceed the largest power of ten.
  const Failure failures[] = {
      {".5", "valid input: "},
      {"12.", "valid input: "},
      {".", "valid input: "},
      {"1.2.3", "valid input: 2.3"},
      {"1. 5", "valid input:  5"},
      {"0x10.5", "valid input: 0x10"},
      {"abc", "valid input: abc"},
      {"1.12345678901234567890", "valid power of 10"},
      {"1.1234567890", "valid input: 1.1234567890"},   // 10^10 does not fit 32 bits
      {"2147483648", "valid input: 2147483648"},
      {"214748364.8", "valid input: 214748364.8"},
      {"-214748364.9", "valid input: -214748364.9"},
  };
  for (const auto& f : failures) {
    EXPECT_EQ(failureTextOf([&] { parseDecimalRational<std::int32_t>(f.text, kClassic, 1); }), af(f.condition)) << f.text;
  }
  EXPECT_EQ(failureTextOf([] { parseDecimalRational<std::uint32_t>("4294967296", kClassic, 1); }),
            af("valid input: 4294967296"));
  // The scale becomes a factor of the denominator, so zero is refused before it can produce a zero
  // denominator.
  EXPECT_EQ(failureTextOf([] { parseDecimalRational<std::uint32_t>("1.5", kClassic, 0); }), af("positive scale"));
  // A scaled denominator must fit as well.
  EXPECT_EQ(failureTextOf([] { parseDecimalRational<std::int32_t>("1.5", kClassic, 1000000000); }),
            af("valid input: 1.5"));
}

TEST(DecimalRationals, Format) {
  EXPECT_EQ(formatDecimalRational<std::uint32_t>({617, 50}, 3, kClassic, 1), "12.34");
  // The second argument is added to the digits before the point, and the sum is used as
  // significant digits: 23.976 has two, so 2 + 2 = 4 gives 23.98. Trailing zeros are not written,
  // which is why 100 stays "100".
  EXPECT_EQ(formatDecimalRational<std::uint32_t>({24000, 1001}, 2, kClassic, 1), "23.98");
  EXPECT_EQ(formatDecimalRational<std::uint32_t>({100, 1}, 2, kClassic, 1), "100");
  EXPECT_EQ(formatDecimalRational<std::uint32_t>({1, 3}, 2, kClassic, 1), "0.333");
  // The scale multiplies here and divides in parsing, so the pair "20" and 1/50 with scale 1000
  // works in both directions.
  EXPECT_EQ(formatDecimalRational<std::uint32_t>({1, 50}, 2, kClassic, 1000), "20");
  EXPECT_EQ(formatDecimalRational<std::uint32_t>({10, 1}, 0, kClassic, 1), "1e+01");
  // Four significant digits remain for the negative value, while the positive one in the next line
  // keeps six.
  EXPECT_EQ(formatDecimalRational<std::int32_t>({-123456, 1000}, 3, kClassic, 1), "-123.5");
  EXPECT_EQ(formatDecimalRational<std::uint32_t>({123456, 1000}, 3, kClassic, 1), "123.456");
  // Zero denominators end the digit count and write the value as infinite or
  // undefined.
  EXPECT_EQ(formatDecimalRational<std::int32_t>({1, 0}, 2, kClassic, 1), "inf");
  EXPECT_EQ(formatDecimalRational<std::int32_t>({-1, 0}, 2, kClassic, 1), "-inf");
  EXPECT_EQ(formatDecimalRational<std::uint32_t>({0, 0}, 2, kClassic, 1), "nan");
  // Both ways.
  for (const char* text : {"35.25", "0.5", "-1.5", "23.98", "1.01"}) {
    const auto r = parseDecimalRational<std::int32_t>(text, kClassic, 1);
    EXPECT_EQ(formatDecimalRational<std::int32_t>(r, 2, kClassic, 1), text);
  }
}

TEST(RateSnapping, ThousandAndOneFamily) {
  struct Case {
    float rate;
    std::int32_t numerator;
    std::int32_t denominator;
  };
  // The first four rates lie next to a multiple of 1000/1001 and are replaced by the exact
  // fraction. Whole rates stay whole, and 9.99 stays 999/100 although 10000/1001 is very close to
  // it.
  const Case cases[] = {
      {23.98f, 24000, 1001}, {29.97f, 30000, 1001}, {59.94f, 60000, 1001}, {119.88f, 120000, 1001},
      {25.f, 25, 1},         {10.f, 10, 1},         {24.f, 24, 1},         {9.99f, 999, 100},
  };
  for (const auto& c : cases) {
    // The detour through text gives the float its short decimal form: 23.98f becomes "23.98" and
    // then 1199/50, instead of the long binary fraction it really holds.
    const auto parsed = parseDecimalRational<std::int32_t>(formatNumber<float>(c.rate, kClassic), kClassic, 1);
    EXPECT_EQ(snapFrameRate(parsed), (MXFRational{c.numerator, c.denominator})) << c.rate;
  }
  // 48 * 1000 / 1001 is about 47.952, so the base is 48. A rate that is not finite has no base,
  // and a rational with a zero denominator passes through snapFrameRate unchanged.
  EXPECT_EQ(rate1001Base(47.952f), std::optional<std::uint32_t>(48));
  EXPECT_EQ(rate1001Base(std::numeric_limits<float>::infinity()), std::nullopt);
  EXPECT_EQ(snapFrameRate(MXFRational{1, 0}), (MXFRational{1, 0}));
}

TEST(Decimal16Text, BothWays) {
  // The value is mantissa times a power of ten, 1500 * 10^-3, with the mantissa scaled up to four
  // digits. Zero has no natural exponent and gets -8.
  EXPECT_EQ(fromString<Decimal16>("1.5", kClassic), (Decimal16{1500, -3}));
  EXPECT_EQ(fromString<Decimal16>(" 0 ", kClassic), (Decimal16{0, -8}));
  EXPECT_EQ(failureTextOf([] { fromString<Decimal16>("-1", kClassic); }), af("valid Decimal16 value"));
  // Just above 4.095e+10, the value that {4095, 7} writes below. It is refused, not clamped.
  EXPECT_EQ(failureTextOf([] { fromString<Decimal16>("4.0955e10", kClassic); }), af("valid Decimal16 value"));
  EXPECT_EQ(failureTextOf([] { fromString<Decimal16>("1.5m", kClassic); }), af("valid input: 1.5m"));
  EXPECT_EQ(toString(Decimal16{1500, -3}, kClassic), "1.5");
  EXPECT_EQ(toString(Decimal16{4095, 7}, kClassic), "4.095e+10");
  EXPECT_EQ(toString(Decimal16{1, -8}, kClassic), "1e-08");
}

TEST(EscapedText, ReadAndWrite) {
  struct ReadCase {
    const char* stored;
    const char* text;
  };
  // The stored texts contain real backslashes, each doubled once more by C++. A doubled backslash
  // is consumed first, so \\x41 reads as the four characters \x41, while in C:\dir\x41 the \d
  // stays and \x41 becomes A.
  const ReadCase reads[] = {
      {"\\x41", "A"}, {"a\\\\b", "a\\b"}, {"abc\\", "abc\\"}, {"\\x0a", "\n"}, {"plain", "plain"}, {"", ""},
      // A backslash that does not start "\\" or a two-digit "\\xHH" reads as
      // itself, so text written without escaping reads back unchanged.
      {"\\x4", "\\x4"},   {"\\x", "\\x"},       {"\\q", "\\q"},     {"a\\b", "a\\b"},
      {"\\xZZ", "\\xZZ"}, {"\\x4 ", "\\x4 "},   {"\\x 41", "\\x 41"}, {"\\x4G", "\\x4G"},
      {"\\\\x41", "\\x41"}, {"C:\\dir\\x41", "C:\\dirA"},
  };
  for (const auto& r : reads) {
    EXPECT_EQ(fromString<std::string>(r.stored, kClassic), r.text) << r.stored;
  }

  EXPECT_EQ(toString(std::string("a\nb"), kClassic), "a\\x0Ab");
  EXPECT_EQ(toString(std::string("\xC3\xA9"), kClassic), "\\xC3\\xA9");  // every byte of é in the C locale
  EXPECT_EQ(toString(std::string("tab\there"), kClassic), "tab\\x09here");
  // Built from a count because a literal "\0" would convert to an empty string.
  EXPECT_EQ(toString(std::string(1, '\0'), kClassic), "\\x00");
  // A backslash is written doubled, so every text reads back unchanged.
  EXPECT_EQ(toString(std::string("a\\b"), kClassic), "a\\\\b");
  // These texts look like escapes or end in a backslash, where writing without doubling would make
  // the reader decode or merge something.
  for (const std::string text : {"a\\b", "C:\\x41", "\\\\", "end\\", "mixed \\x0A\n\x7F"}) {
    EXPECT_EQ(fromString<std::string>(toString(text, kClassic), kClassic), text) << text;
  }

  const std::locale raw = settings([](ConvertFacet& f) { f.escapeText = false; });
  EXPECT_EQ(writeTextValue("a\nb\\q", raw), "a\nb\\q");
  EXPECT_EQ(readTextValue("a\\q", raw), "a\\q");
  EXPECT_EQ(parseText("\\x41", kClassic), "A");
  EXPECT_EQ(formatText("\n", kClassic), "\\x0A");
}

TEST(ConvertSettings, CopiesAndDerivedLocales) {
  EXPECT_FALSE(hasConvertSettings(kClassic));
  auto fresh = makeConvertFacet(kClassic);
  EXPECT_TRUE(fresh->separators.empty());
  EXPECT_TRUE(fresh->escapeText);
  EXPECT_TRUE(fresh->blankAfterSeparator);

  const std::locale base = settings([](ConvertFacet& f) {
    f.escapeText = false;
    setSeparator(f, kPairSeparatorKey, ';');
  });
  // A locale composed with an extra facet has no name, and the standard library reports that as
  // "*". It therefore cannot be recreated from its name.
  EXPECT_EQ(base.name(), "*");
  const std::locale derived = withSeparator(base, kVectorSeparatorKey, ':');
  const ConvertFacet* s = getConvertSettings(derived);
  // Stops the test here, since the lines below follow the pointer.
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->escapeText);
  EXPECT_TRUE(s->blankAfterSeparator);
  // The keys are spelled out instead of using the constants, which pins their text as well.
  EXPECT_EQ(s->separators.at("std::pair"), ';');
  EXPECT_EQ(s->separators.at("std::vector"), ':');
  // The given locale is not changed.
  EXPECT_EQ(getConvertSettings(base)->separators.count("std::vector"), 0u);
  // Only the pair separator was set in base, so the lookup falls back to the default given as last
  // argument.
  EXPECT_EQ(separatorFor(base, kVectorSeparatorKey, ','), ',');
  // setSeparator replaces an existing key.
  auto f = copyConversionSettings(derived);
  // Works on a copy, so the derived locale keeps its ':' while f gets '#'.
  setSeparator(*f, kVectorSeparatorKey, '#');
  EXPECT_EQ(f->separators.at("std::vector"), '#');
}

TEST(PowerOfTen, Range) {
  EXPECT_EQ(powerOfTen(0), 1u);
  // 10^19 is the largest power of ten that fits 64 unsigned bits, whose maximum is about 1.8 *
  // 10^19, hence the failure at 20.
  EXPECT_EQ(powerOfTen(19), 10000000000000000000ull);
  EXPECT_EQ(failureTextOf([] { powerOfTen(20); }), af("valid power of 10"));
  EXPECT_EQ(failureTextOf([] { powerOfTen(-1); }), af("valid power of 10"));
}

// Outside text of every shape must fail cleanly with the parser's condition,
// never crash or read out of bounds.
TEST(HostileTexts, FailCleanly) {
  const std::string huge(100000, '9');
  const std::string separators(10000, '/');
  const std::string backslashes(10001, '\\');
  // Texts with embedded nulls are built with explicit lengths: "1\0/2" has four characters and
  // would otherwise end after the 1. It checks that the null is not taken for the end of the text.
  const std::vector<std::string> texts = {huge, separators, backslashes, std::string(3, '\0'), "\xFF\xFE", "%", "\\x",
                                          std::string("1\0/2", 4)};
  for (const auto& t : texts) {
    EXPECT_THROW(fromString<std::uint32_t>(t, kClassic), util::assertion_failure);
    EXPECT_THROW(fromString<MXFRational>(t, kClassic), util::assertion_failure);
    EXPECT_THROW(fromString<TavrinTriple>(t, kClassic), util::assertion_failure);
    EXPECT_THROW(fromString<KLVKey>(t, kClassic), util::assertion_failure);
    EXPECT_THROW(parseDecimalRational<std::int32_t>(t, kClassic, 1), util::assertion_failure);
    EXPECT_THROW(fromString<std::vector<Binary16>>(t, kClassic), util::assertion_failure);
    EXPECT_THROW(fromString<Decimal16>(t, kClassic), util::assertion_failure);
  }
  // 5000 doubled backslashes give 5000 characters, and the odd one at the end reads as itself,
  // which makes 5001.
  EXPECT_EQ(fromString<std::string>(backslashes, kClassic), std::string(5001, '\\'));
  // Large input is not refused as such: two digits make one byte, so 200000 digits give 100000
  // bytes.
  EXPECT_EQ(fromString<MXFDataStream>(std::string(200000, 'A'), kClassic).size(), 100000u);
}

}  // namespace
