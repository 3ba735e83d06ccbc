// Item text forms on their own: the rounding, snapping, suffix and sign rules
// and the composite layouts, with the locale and list settings they obey.
#include "metadata/CompositeText.h"
#include "FailureOf.h"
#include "metadata/ItemCodecs.h"
#include "metadata/ValueText.h"

#include "KeyBytes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace itemcodec;

namespace {

const std::locale kClassic = std::locale::classic();

class CommaPunct : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
};
// The locale takes ownership of the facet and deletes it with its last user, so nothing here frees
// it. Only the decimal point differs from the classic locale.
const std::locale kComma(std::locale::classic(), new CommaPunct);

// Gives a locale whose lists are written without a blank after the separator. The setting has to
// be changed before the facet is moved into the new locale, and kClassic keeps its own settings.
std::locale tightLists() {
  auto facet = copyConversionSettings(kClassic);
  facet->blankAfterSeparator = false;
  return withConvertFacet(kClassic, std::move(facet));
}

TEST(FrameRateText, SnapsTheThousandOneFamily) {
  // 24000/1001 is 23.97602..., so both the two-digit and the three-digit spelling have to snap to
  // it. Rates outside that family become plain reduced fractions, such as 12.5 to 25/2.
  const std::pair<const char*, MXFRational> cases[] = {
      {"23.98", {24000, 1001}}, {"23.976", {24000, 1001}}, {"29.97", {30000, 1001}}, {"59.94", {60000, 1001}},
      {"119.88", {120000, 1001}}, {"24", {24, 1}},        {"25", {25, 1}},          {"10", {10, 1}},
      {"5", {5, 1}},            {"12.5", {25, 2}},
  };
  for (const auto& [text, rate] : cases) {
    EXPECT_EQ(parseFrameRate(text, kClassic), rate) << text;
  }
  EXPECT_EQ(formatFrameRate({24000, 1001}, kClassic), "23.98");
  EXPECT_EQ(formatFrameRate({25, 1}, kClassic), "25");
  EXPECT_EQ(formatFrameRate({60000, 1001}, kClassic), "59.94");
  EXPECT_EQ(formatFrameRate({120000, 1001}, kClassic), "119.88");
  EXPECT_EQ(formatFrameRate({24000, 1001}, kComma), "23,98");
  EXPECT_EQ(failureOf([] { parseFrameRate("24fps", kClassic); }), "valid frame rate");
}

TEST(ShutterSpeedText, MillisecondsAndSnapping) {
  // Values are held in seconds. 41.7ms snaps to 1001/24000 (41.7083ms) and 20.854ms to 1001/48000,
  // but 20.83ms is too far from 20.854 and stays 2083/100000. Other values are reduced, so 40ms is
  // 40/1000 = 1/25.
  const std::pair<const char*, MXFRational> cases[] = {
      {"20.83ms", {2083, 100000}}, {"41.7ms", {1001, 24000}}, {"41.708ms", {1001, 24000}},
      {"40ms", {1, 25}},           {"20.854ms", {1001, 48000}}, {"20MS", {1, 50}},
      {"0ms", {0, 1}},
  };
  for (const auto& [text, seconds] : cases) {
    EXPECT_EQ(parseShutterSpeed(text, kClassic), seconds) << text;
  }
  // 1/48 does not survive a round trip: it is written as 20.83ms, which the table above reads as
  // 2083/100000.
  EXPECT_EQ(formatShutterSpeed({1, 48}, kClassic), "20.83ms");
  EXPECT_EQ(formatShutterSpeed({1, 50}, kClassic), "20ms");
  EXPECT_EQ(formatShutterSpeed({1, 2000}, kClassic), "0.5ms");
  EXPECT_EQ(formatShutterSpeed({1, 4}, kClassic), "250ms");
  EXPECT_EQ(failureOf([] { parseShutterSpeed("20", kClassic); }), "valid shutter speed");
}

TEST(UnitText, SuffixesSignsAndRounding) {
  // Suffixes in any case.
  for (const char* t : {"12deg", "12DEG", "12Deg"}) EXPECT_EQ(parseAngle(t, kClassic), 432000) << t;
  EXPECT_EQ(failureOf([] { parseAngle("12", kClassic); }), "valid angle");
  // One degree is 36000 units, so this text gives 1620000.36, which rounds to the same code as
  // 45deg.
  EXPECT_EQ(parseAngle("45.00001deg", kClassic), 1620000);
  EXPECT_EQ(formatAngle(1620000, kClassic), "45deg");
  EXPECT_EQ(parseAngle("-12.5deg", kClassic), -450000);
  EXPECT_EQ(formatAngle(-450000, kClassic), "-12.5deg");

  // Shutter angles use a coarser unit than the angles above, 60 to the degree: 172.8 * 60 = 10368.
  // They are written with two fixed decimals.
  EXPECT_EQ(parseShutterAngle("172.8deg", kClassic), 10368u);
  EXPECT_EQ(formatShutterAngle(10800, kClassic), "180.00deg");

  // The unit is a hundredth of a decibel. The suffix is read in any case but written in lower
  // case.
  EXPECT_EQ(parseGain("3dB", kClassic), 300);
  EXPECT_EQ(parseGain("3DB", kClassic), 300);
  EXPECT_EQ(parseGain("-0.005dB", kClassic), -1);  // halves away from zero
  EXPECT_EQ(formatGain(-1, kClassic), "-0.01db");
  EXPECT_EQ(formatGain(-300, kClassic), "-3.00db");
  EXPECT_EQ(formatGain(300, kComma), "3,00db");
  // 65536 hundredths is one more than 16 bits can hold, so it wraps to 0 without a failure.
  EXPECT_EQ(parseGain("655.36dB", kClassic), 0);  // the low 16 bits

  // The unit is a tenth of a percent, and a zero decimal is left out of the text.
  EXPECT_EQ(itemcodec::formatPercentage(1050, kClassic), "105%");
  EXPECT_EQ(itemcodec::formatPercentage(1055, kClassic), "105.5%");
  EXPECT_EQ(itemcodec::parsePercentage("105.5%", kClassic), 1055);
  // The black level keeps its sign both ways.
  EXPECT_EQ(parseSignedPercentage("-3%", kClassic), -30);
  EXPECT_EQ(formatSignedPercentage(-30, kClassic), "-3%");
  EXPECT_EQ(formatSignedPercentage(-5, kClassic), "-0.5%");
  EXPECT_EQ(failureOf([] { itemcodec::parsePercentage("50", kClassic); }), "valid percentage");

  // White balance: written plain, read with or without the suffix.
  EXPECT_EQ(formatKelvin(5600, kClassic), "5600");
  for (const char* t : {"5600", "5600K", "5600k"}) EXPECT_EQ(parseKelvin(t, kClassic), 5600) << t;
  // Wraps to 4464 and, like the gain, raises no failure.
  EXPECT_EQ(parseKelvin("70000K", kClassic), 70000 & 0xFFFF);

  EXPECT_EQ(parseLengthMetres("1.5m", kClassic), (Decimal16{1500, -3}));
  EXPECT_EQ(formatLengthMetres(Decimal16{1500, -3}, kClassic), "1.500m");
  // Both lengths are stored in metres and differ in exponent: 35mm is 3500 * 10^-5 = 0.035, while
  // 1.5m is 1500 * 10^-3. The fixed exponents match the three and two decimals written.
  EXPECT_EQ(parseLengthMillimetres("35mm", kClassic), (Decimal16{3500, -5}));
  EXPECT_EQ(formatLengthMillimetres(Decimal16{3500, -5}, kClassic), "35.00mm");
  // The Decimal16 mantissa has no sign, so a negative length is refused instead of being stored as
  // something else.
  EXPECT_EQ(failureOf([] { parseLengthMetres("-1m", kClassic); }), "valid Decimal16 value");
  EXPECT_EQ(failureOf([] { parseLengthMillimetres("35m", kClassic); }), "valid length");
}

TEST(IrisText, CodesAndTheirLimits) {
  // The code is 65536 * (1 - log2(F) / 8). F16 has log2 = 4 and so gives 32768; F2.8 gives about
  // 53367.4. Codes 53371 and 53367 both stand for about 2.80, so reading a written text back need
  // not return the same code.
  EXPECT_EQ(formatIrisNumber(53371, kClassic), "2.80");
  EXPECT_EQ(parseIrisNumber("2.8", kClassic), 53367);
  EXPECT_EQ(parseIrisNumber("16", kClassic), 32768);
  EXPECT_EQ(formatIrisNumber(32768, kClassic), "16.00");
  // F1 itself would need 65536; it and anything wider store the widest code,
  // anything narrower than F256 the narrowest, never a wrapped code.
  for (const char* t : {"1", "1.0", "0.7", "0.001"}) EXPECT_EQ(parseIrisNumber(t, kClassic), 65535) << t;
  for (const char* t : {"256", "300", "100000"}) EXPECT_EQ(parseIrisNumber(t, kClassic), 0) << t;
  EXPECT_EQ(formatIrisNumber(0, kClassic), "256.00");
  EXPECT_EQ(formatIrisNumber(65535, kClassic), "1.00");
  // Zero has no logarithm, so it fails here and is not clamped to the widest code.
  EXPECT_EQ(failureOf([] { parseIrisNumber("0", kClassic); }), "valid f-number");
}

TEST(KeywordText, FlagsHexAndWords) {
  EXPECT_EQ(parseFlags("1010_0101", kClassic), 0xA5);
  EXPECT_EQ(formatFlags(0xA5, kClassic), "1010_0101");
  EXPECT_EQ(formatFlags(0x00, kClassic), "0000_0000");
  // The trailing h is read in either case, as are the digits; the written form has upper-case
  // digits and a lower-case h.
  EXPECT_EQ(parseHexCode("00FFh", kClassic), 0x00FF);
  EXPECT_EQ(parseHexCode("1a2bH", kClassic), 0x1A2B);
  EXPECT_EQ(formatHexCode(0x1A2B, kClassic), "1A2Bh");
  EXPECT_EQ(formatOnOff(true, kClassic), "ON");
  EXPECT_EQ(formatRefChar('N', kClassic), "N");
  EXPECT_EQ(parseSpeedRef("km/h", kClassic), 'K');
  EXPECT_EQ(formatDirectionRef('M', kClassic), "Compass");
  EXPECT_EQ(formatGainSettingType(0, kClassic), "dB");
  EXPECT_EQ(formatEnabledDisabled(0, kClassic), "disabled");
}

TEST(EnumAndLabelText, NamesAndFallbacks) {
  // A number is accepted in place of a name and keeps its low 8 bits: 300 - 256 = 44. The 0x
  // prefix makes it hexadecimal.
  EXPECT_EQ(readEnumItem("300", gammaForCdlNames(), "GammaForCDL", false, kClassic), 44);
  EXPECT_EQ(readEnumItem("0x10", gammaForCdlNames(), "GammaForCDL", false, kClassic), 16);
  // The item name passed in becomes part of the failed condition, which is how a caller can tell
  // which item was at fault.
  EXPECT_EQ(failureOf([] { readEnumItem("Fast", imageSensorReadoutModeNames(), "ImageSensorReadoutMode", true, kClassic); }),
            "valid ImageSensorReadoutMode value");
  // A value without a name is written as its number, which the reader accepts again.
  EXPECT_EQ(writeEnumItem(200, gammaForCdlNames(), kClassic), "200");

  // A label that differs from a row only in byte 7 is written with its name.
  EXPECT_EQ(writeLabelItem(K("06.0E.2B.34.04.01.01.0D.04.01.01.01.03.04.00.00"), colourPrimariesLabels(), kClassic),
            "rec2020");
  EXPECT_EQ(writeLabelItem(K("06.0E.2B.34.04.01.01.01.04.01.01.01.03.04.00.00"), colourPrimariesLabels(), kClassic),
            "rec2020");
  // No row matches this label, so its 16 bytes are written as dotted hex. The read below takes
  // that form back, with blanks around it and lower-case digits.
  EXPECT_EQ(writeLabelItem(K("06.0E.2B.34.04.01.01.0D.04.01.01.01.01.01.00.01"), gammaEquationLabels(), kClassic),
            "06.0E.2B.34.04.01.01.0D.04.01.01.01.01.01.00.01");
  EXPECT_EQ(readLabelItem(" 06.0e.2b.34.04.01.01.0D.04.01.01.01.01.01.00.01 ", gammaEquationLabels(), kClassic),
            K("06.0E.2B.34.04.01.01.0D.04.01.01.01.01.01.00.01"));
  // In turn: 15 bytes only, a last byte of three digits, and a stray character after a complete
  // label. The failure quotes the text as given.
  for (const char* bad : {"06.0E.2B.34.04.01.01.0D.04.01.01.01.01.01.00", "06.0E.2B.34.04.01.01.0D.04.01.01.01.01.01.00.100",
                          "06.0E.2B.34.04.01.01.0D.04.01.01.01.01.01.00.01x"}) {
    EXPECT_EQ(failureOf([&] { readLabelItem(bad, gammaEquationLabels(), kClassic); }), std::string("valid input: ") + bad);
  }
}

TEST(GpsText, CoordinatesTimesVersions) {
  const TavrinTriple coordinate{{{{35, 1}, {39, 1}, {291234, 10000}}}};
  EXPECT_EQ(formatGPSCoordinate(coordinate, kClassic), "35; 39; 29.123");
  // The blank after the semicolon comes from the locale's list setting and matters to writing
  // only; the reader takes both forms, as the next line shows.
  EXPECT_EQ(formatGPSCoordinate(coordinate, tightLists()), "35;39;29.123");
  EXPECT_EQ(parseGPSCoordinate("35;39;29.123", kClassic), parseGPSCoordinate("35; 39; 29.123", kClassic));
  // The value is rebuilt from the text, so it becomes 29123/1000 and the fourth decimal of the
  // original 291234/10000 is gone.
  EXPECT_EQ(parseGPSCoordinate("35;39;29.123", kClassic).values[2], (TavrinRational<std::uint32_t>{29123, 1000}));

  const TavrinTriple time{{{{12, 1}, {34, 1}, {565, 10}}}};
  EXPECT_EQ(formatGPSTime(time, kClassic), "12:34:56.5");
  EXPECT_EQ(formatGPSTime(parseGPSTime("12:34:56", kClassic), kClassic), "12:34:56");

  EXPECT_EQ(formatGPSRational({123456, 1000}, 3, kClassic), "123.456");
  // Four decimals appear although 3 is passed, so the argument is no plain limit on decimals.
  // Trailing zeros are dropped, as in 271.5 and 1.2.
  EXPECT_EQ(formatGPSRational({1, 3}, 3, kClassic), "0.3333");
  EXPECT_EQ(formatGPSRational({2715, 10}, 2, kClassic), "271.5");
  EXPECT_EQ(formatGPSRational({12, 10}, 4, kClassic), "1.2");

  EXPECT_EQ(parseGPSVersion("2.2.0.300", kClassic), 0x0202002Cu);  // 300 keeps its low 8 bits
  EXPECT_EQ(formatGPSVersion(0x02020000, kClassic), "2.2.0.0");
  EXPECT_EQ(failureOf([] { parseGPSVersion("2.2", kClassic); }), "valid GPS Version");

  // The major number goes in the high byte and the minor in the low one. Both parts are required,
  // so a bare 1 fails.
  EXPECT_EQ(parseSetVersion("1.0", kClassic), 0x0100);
  EXPECT_EQ(formatSetVersion(0x0100, kClassic), "1.0");
  EXPECT_EQ(failureOf([] { parseSetVersion("1", kClassic); }), "valid input: 1");
}

TEST(ColourMatrixText, RowsElementsAndSigns) {
  // Nine elements, row by row: commas part the elements and semicolons the rows.
  const std::vector<MXFRational> identity = {{1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}};
  EXPECT_EQ(formatColourMatrix(identity, kClassic), "1, 0, 0; 0, 1, 0; 0, 0, 1");
  EXPECT_EQ(parseColourMatrix("1,0,0;0,1,0;0,0,1", kClassic), identity);
  EXPECT_EQ(formatColourMatrix(identity, tightLists()), "1,0,0;0,1,0;0,0,1");

  const auto row = parseColourMatrix("1.2345, -0.12345, 12.345; 0, 0, 0; 0, 0, 0", kClassic);
  // The first 21 characters are the first row with its separators. Three significant digits are
  // kept for 1.2345 and -0.12345, but four for 12.345, so the count grows with the integer part.
  EXPECT_EQ(formatColourMatrix(row, kClassic).substr(0, 21), "1.23, -0.123, 12.35; ");

  // Fractions are reduced: 0.08 is 8/100 = 2/25. A negative fraction carries its sign on the
  // denominator, as in 1/-4, whereas a negative whole number carries it on the numerator.
  const std::pair<const char*, MXFRational> elements[] = {
      {"0.5", {1, 2}}, {"1.25", {5, 4}}, {"2", {2, 1}}, {"-0.25", {1, -4}},
      {"-1.25", {5, -4}}, {"-2", {-2, 1}}, {"0.08", {2, 25}}, {"1.010", {101, 100}},
  };
  for (const auto& [text, value] : elements) {
    EXPECT_EQ(parseDecimalText(text, kClassic), value) << text;
  }
  // Two rows are too few, and in the next case a row of four is too long even though there are
  // three rows.
  EXPECT_EQ(failureOf([] { parseColourMatrix("1,0,0;0,1,0", kClassic); }), "valid ColourMatrix");
  EXPECT_EQ(failureOf([] { parseColourMatrix("1,0,0,0;0,1,0;0,0,1", kClassic); }), "valid ColourMatrix");
}

TEST(RecordingTimeText, ZonesAndLengths) {
  // The first byte holds the zone in half hours, with 0x40 set for a negative one: +05:30 is 11 =
  // 0x0B and -08:00 is 0x40 + 16 = 0x50. The other seven hold two decimal digits each, so the year
  // 2024 is 0x20, 0x24.
  const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
      {"2024-06-15T13:45:30+05:30", {0x0B, 0x20, 0x24, 0x06, 0x15, 0x13, 0x45, 0x30}},
      {"1999-12-31T23:59:59-08:00", {0x50, 0x19, 0x99, 0x12, 0x31, 0x23, 0x59, 0x59}},
  };
  for (const auto& [text, bytes] : cases) {
    EXPECT_EQ(parseRecordingTimeDate(text, kClassic), bytes) << text;
    EXPECT_EQ(formatRecordingTimeDate(bytes, kClassic), text);
  }
  // Minutes other than 30 are dropped; -00:30 is not negative.
  EXPECT_EQ(parseRecordingTimeDate("2024-06-15T13:45:30+05:45", kClassic).front(), 0x0A);
  const auto minusHalf = parseRecordingTimeDate("2024-06-15T13:45:30-00:30", kClassic);
  EXPECT_EQ(minusHalf.front(), 0x01);
  EXPECT_EQ(formatRecordingTimeDate(minusHalf, kClassic), "2024-06-15T13:45:30+00:30");
  for (const char* bad : {"2024-06-15T13:45:30+05:3", "2024-06-15T13:45:30+05:300", "2024-06-15T13:45:30Z+05:00"}) {
    EXPECT_EQ(failureOf([&] { parseRecordingTimeDate(bad, kClassic); }), "valid RecordingTimeDateWithSettings") << bad;
  }
  // Seven bytes lack only the seconds, which are left blank in the text. Anything shorter tried
  // here throws std::out_of_range, which failureOf does not catch, hence EXPECT_THROW.
  EXPECT_EQ(formatRecordingTimeDate({0x0B, 0x20, 0x24, 0x06, 0x15, 0x13, 0x45}, kClassic), "2024-06-15T13:45:+05:30");
  EXPECT_THROW(formatRecordingTimeDate({0x0B, 0x20, 0x24, 0x06, 0x15, 0x13}, kClassic), std::out_of_range);
  EXPECT_THROW(formatRecordingTimeDate({}, kClassic), std::out_of_range);
}

TEST(FrameLineAndTexts, LayoutsAndCleanup) {
  EXPECT_EQ(formatFrameLine(0), "0x0+0+0");
  // Four 16-bit fields from the top down: width 0x0780 = 1920, height 0x0438 = 1080, then two
  // signed offsets, 0xFFF6 = -10 and 0x0014 = 20.
  EXPECT_EQ(formatFrameLine(0x07800438FFF60014ull), "1920x1080-10+20");
  EXPECT_EQ(parseFrameLine("1920x1080+0-4", kClassic), 0x078004380000FFFCull);
  // The cases cover empty text, one offset only, an inner blank, a capital X, a negative width and
  // an offset one below the 16-bit minimum of -32768.
  for (const char* bad : {"", "1920x1080+0", "1920x1080 +0-4", "1920X1080+0-4", "-1x1+0+0", "1x1+0-32769"}) {
    EXPECT_EQ(failureOf([&] { parseFrameLine(bad, kClassic); }), "valid frame line") << bad;
  }

  // A run of blanks and tabs shrinks to one blank, and each byte outside printable ASCII becomes a
  // dot, so the two-byte character gives two.
  EXPECT_EQ(formatAttributeText("Lens\t\tA\xC3\xA9", kClassic), "Lens A..");
  EXPECT_EQ(formatAttributeText(std::string("ab\t\t cd\x01", 8), kClassic), "ab cd.");
  // A NUL is dropped and the text goes on after it, while plain text below ends at the first NUL.
  EXPECT_EQ(formatAttributeText(std::string("a\0b", 3), kClassic), "ab");

  EXPECT_EQ(formatPlainText(std::string("abc\0def", 7), kClassic), "abc");
  // Backslash sequences are kept as typed and not turned into characters.
  EXPECT_EQ(parsePlainText("a\\b\\x41", kClassic), "a\\b\\x41");
}

}  // namespace
