/*
 * Pins the exact texts that the nrt formatting functions give for numbers, rates, lens data,
 * labels, times and aspect ratios. Most tests walk a table of inputs and expected texts, with a
 * trace that names the failing row. The tables also fix the edge results: which inputs give an
 * empty text, which fall back to a plain number or hex, and which throw. Each test stands alone,
 * sharing only the small helpers at the top.
 */
#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "metadata/LabelTables.h"
#include "nrt/AcquisitionValueText.h"

namespace nrt = corvel::nrt;

namespace {

// Narrows character by character, which is enough for the ASCII texts used as trace labels.
std::string N(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Builds the ratio as given, without reducing it, so that tests can pass 2/4 or a zero
// denominator.
MXFRational R(std::int32_t n, std::int32_t d) { return MXFRational{n, d}; }

// The condition of the util::assertion_failure that `body` throws.
template <class F>
std::string AssertionOf(F body) {
  // Another exception type is not caught and fails the test by itself. When nothing is thrown, the
  // returned text matches no expected condition, so the comparison fails with a readable message.
  try {
    body();
  } catch (const util::assertion_failure& e) {
    return e.condition();
  }
  return "(nothing thrown)";
}

}  // namespace

TEST(AcquisitionValueText, NumberTexts) {
  EXPECT_EQ(nrt::FormatUnsigned(0), L"0");
  // The largest value proves the full unsigned range; read as signed it would print -1.
  EXPECT_EQ(nrt::FormatUnsigned(std::numeric_limits<std::uint64_t>::max()), L"18446744073709551615");
  EXPECT_EQ(nrt::FormatInt64(std::numeric_limits<std::int64_t>::min()), L"-9223372036854775808");
  EXPECT_EQ(nrt::FormatBool(true), L"true");
  EXPECT_EQ(nrt::FormatBool(false), L"false");
  EXPECT_EQ(nrt::FormatOnOff(true), L"ON");
  EXPECT_EQ(nrt::FormatOnOff(false), L"OFF");
  EXPECT_EQ(nrt::FormatPercent(255), L"255%");
  // The input counts tenths of a percent: 950 / 10 = 95.0. The black level below uses the same
  // scale, with -15 giving -1.5.
  EXPECT_EQ(nrt::FormatKneePoint(950), L"95.0%");
  EXPECT_EQ(nrt::FormatKneePoint(1095), L"109.5%");
  EXPECT_EQ(nrt::FormatBlackLevel(-15), L"-1.5%");
  EXPECT_EQ(nrt::FormatBlackLevel(3), L"0.3%");
  // Gain counts hundredths of a decibel, so 600 is 6.00 and -1205 is -12.05; both decimals are
  // kept even when zero.
  EXPECT_EQ(nrt::FormatGain(600), L"6.00dB");
  EXPECT_EQ(nrt::FormatGain(-1205), L"-12.05dB");
  EXPECT_EQ(nrt::FormatRational(R(-1001, 30000), L'/'), L"-1001/30000");
  // The high byte is the first number and the low byte the second: 0x1001 splits into 0x10 = 16
  // and 0x01 = 1.
  EXPECT_EQ(nrt::FormatByteRatio(0x1001), L"16:1");
  EXPECT_EQ(nrt::FormatByteRatio(0x00FF), L"0:255");
  EXPECT_EQ(nrt::FormatHex16(0xA3), L"00A3");
  EXPECT_EQ(nrt::FormatHex16(0xBEEF), L"BEEF");
  EXPECT_EQ(nrt::FormatFixed(-4500.0 / 36000.0, 5), L"-0.12500");
  EXPECT_EQ(nrt::FormatFixed(2.0 / 3.0, 2), L"0.67");
  // The index counts from 0 but the name from 1.
  EXPECT_EQ(nrt::FormatChannelName(0), L"CH1");
  EXPECT_EQ(nrt::FormatChannelName(15), L"CH16");
  // Each byte becomes the wide character of the same code, and the zero byte does not end the
  // text. The expected string needs its explicit length 4, since a plain literal would stop at the
  // embedded NUL.
  EXPECT_EQ(nrt::FormatBytesAsText({0x41, 0xE9, 0x00, 0x7A}), std::wstring(L"A\u00e9\0z", 4));
}

TEST(AcquisitionValueText, Rationals) {
  EXPECT_TRUE(nrt::RationalEquals(R(1, 2), R(2, 4)));
  // Two zero denominators are equal whatever their numerators, yet 0/0 differs from 0/1. Cross
  // products alone would not tell that pair apart, as both are 0.
  EXPECT_TRUE(nrt::RationalEquals(R(0, 0), R(5, 0)));
  EXPECT_FALSE(nrt::RationalEquals(R(0, 0), R(0, 1)));
  EXPECT_FALSE(nrt::RationalEquals(R(1, 0), R(1, 1)));
  // Products beyond 32 bits are compared exactly.
  EXPECT_FALSE(nrt::RationalEquals(R(1000000000, 999999999), R(999999999, 999999998)));
  // The cross products of the pair above are 999999998000000000 and 999999998000000001, which a
  // double cannot separate. Here both are 2000000000.
  EXPECT_TRUE(nrt::RationalEquals(R(2000000000, 2), R(1000000000, 1)));

  EXPECT_EQ(nrt::FormatAspectRatio(R(0, 0)), L"");
  EXPECT_EQ(nrt::FormatAspectRatio(R(5, 0)), L"");
  EXPECT_EQ(nrt::FormatAspectRatio(R(16, 9)), L"16:9");
  EXPECT_EQ(nrt::FormatAspectRatio(R(0, 1)), L"0:1");
}

TEST(AcquisitionValueText, FrameRates) {
  struct Case {
    MXFRational rate;
    bool progressive;
    const wchar_t* text;
  };
  // Interlaced rates are written as fields, twice the frame rate: 30000/1001 is 29.97 and gives
  // 59.94i. At most two decimals are shown and trailing zeros after the point are dropped, so 1/2
  // is 0.5p and 24/1 is 24p. A zero denominator gives an empty text, while a zero numerator gives
  // 0p.
  const std::vector<Case> cases = {
      {R(24000, 1001), true, L"23.98p"},
      {R(24, 1), true, L"24p"},
      {R(30000, 1001), false, L"59.94i"},
      {R(25, 1), false, L"50i"},
      {R(120000, 1001), true, L"119.88p"},
      {R(1, 2), true, L"0.5p"},
      {R(5, 1), false, L"10i"},
      {R(100, 1), true, L"100p"},
      {R(60000, 1001), true, L"59.94p"},
      {R(1, 3), true, L"0.33p"},
      {R(10, 3), true, L"3.33p"},
      {R(0, 1), true, L"0p"},
      {R(24, 0), true, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(N(c.text));
    EXPECT_EQ(nrt::FormatFrameRate(c.rate, c.progressive), c.text);
  }

  struct TcCase {
    MXFRational rate;
    const wchar_t* fps;
    bool high;
  };
  // A rate that counts as high is halved: 60000/1001 rounds to 60 and gives 30. The match goes by
  // value, so 100/2 is treated as 50. Exact 48/1 is not high although 48000/1001 is, and 100 and
  // 120 stay whole. Negative rates and 0/0 give 0.
  const std::vector<TcCase> tc = {
      {R(24000, 1001), L"24", false}, {R(25, 1), L"25", false}, {R(30000, 1001), L"30", false},
      {R(48000, 1001), L"24", true},  {R(50, 1), L"25", true},  {R(60000, 1001), L"30", true},
      {R(60, 1), L"30", true},        {R(48, 1), L"48", false}, {R(100, 1), L"100", false},
      {R(120, 1), L"120", false},     {R(100, 2), L"25", true}, {R(0, 0), L"0", false},
      {R(-25, 1), L"0", false},
  };
  for (const auto& c : tc) {
    SCOPED_TRACE(N(c.fps));
    EXPECT_EQ(nrt::FormatTcFps(c.rate), c.fps);
    EXPECT_EQ(nrt::IsHighFrameRateRational(c.rate), c.high);
  }
}

TEST(AcquisitionValueText, DecimalAndIrisTexts) {
  // The expected values fit 2^(8 * (1 - n / 65536)) to three significant digits. For 36864 the
  // fraction is 0.5625, the exponent 3.5 and the result 11.3.
  EXPECT_EQ(nrt::FormatIrisNumber(0), L"256");
  EXPECT_EQ(nrt::FormatIrisNumber(36864), L"11.3");
  EXPECT_EQ(nrt::FormatIrisNumber(45875), L"5.28");
  EXPECT_EQ(nrt::FormatIrisNumber(65535), L"1");

  // Mantissa and power of ten: 24 with -3 is 0.024 metres, or 24 when millimetres are asked for. A
  // large exponent switches to scientific form, as 4095 with 7 shows, and a zero mantissa prints 0
  // whatever its exponent.
  const Decimal16 focus{24, -3};
  EXPECT_EQ(nrt::FormatDecimal16(focus), L"0.024");
  EXPECT_EQ(nrt::FormatDecimal16Distance(focus, false), L"0.024m");
  EXPECT_EQ(nrt::FormatDecimal16Distance(focus, true), L"24mm");
  EXPECT_EQ(nrt::FormatDecimal16(Decimal16{4095, 7}), L"4.095e+10");
  EXPECT_EQ(nrt::FormatDecimal16Distance(Decimal16{1234, -2}, false), L"12.34m");
  EXPECT_EQ(nrt::FormatDecimal16Distance(Decimal16{0, -8}, true), L"0mm");

  // -0.0125 has no exact half-precision form; four decimals hide the difference.
  const std::vector<Binary16> cdl = {Binary16::fromFloat(1.0f), Binary16::fromFloat(0.5f),
                                     Binary16::fromFloat(-0.0125f)};
  EXPECT_EQ(nrt::FormatCdlValue(cdl, 0), L"1.0000");
  EXPECT_EQ(nrt::FormatCdlValue(cdl, 1), L"0.5000");
  EXPECT_EQ(nrt::FormatCdlValue(cdl, 2), L"-0.0125");
  EXPECT_THROW(nrt::FormatCdlValue(cdl, 3), std::out_of_range);
}

TEST(AcquisitionValueText, RoundDecimalText) {
  struct Case {
    const wchar_t* text;
    float value;
  };
  // Rounding is to three decimals with a final 5 going away from zero, so 1.0125 gives 1.013. The
  // rows 0.0125 and -0.0125 are expected back unrounded. In 1.234e5 the exponent is part of the
  // number, not of its decimals.
  const std::vector<Case> cases = {
      {L"1.23456", 1.235f},
      {L"1.23449", 1.234f},
      {L"-1.23456", -1.235f},
      {L"-1.23449", -1.234f},
      {L"1.0125", 1.013f},
      {L"1.5", 1.5f},
      {L"0.0125", 0.0125f},
      {L"2.0005", 2.001f},
      {L"-0.5", -0.5f},
      {L"12", 12.0f},
      {L"0.9995", 1.0f},
      {L"1.000", 1.0f},
      {L"-0.0125", -0.0125f},
      {L"1e5", 100000.0f},
      {L"1.234e5", 123400.0f},
      // A leading "+" keeps the value positive.
      {L"+1.23456", 1.235f},
      {L"+1.23449", 1.234f},
      {L"+1.5", 1.5f},
      // Digits beyond the 32-bit range are read unrounded.
      {L"2147483.6479", 2147483.6479f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(N(c.text));
    EXPECT_EQ(nrt::RoundDecimalText(c.text, 3), c.value);
  }
  EXPECT_EQ(nrt::RoundDecimalText(L"1.23456", 1), 1.2f);
  // The carry runs through the point: 9.96 to one decimal becomes 10.0.
  EXPECT_EQ(nrt::RoundDecimalText(L"9.96", 1), 10.0f);

  // Several of these start with a valid number, so reading just a prefix is not enough: the whole
  // text must parse, down to the trailing space in the last one.
  for (const wchar_t* bad : {L"", L"abc", L"1.2.3456", L"1,5", L"1.23abc", L"--1.5", L"1.5 "}) {
    SCOPED_TRACE(N(bad));
    EXPECT_THROW(nrt::RoundDecimalText(bad, 3), boost::bad_lexical_cast);
  }
}

TEST(AcquisitionValueText, LabelsAndCodes) {
  // A key that none of the three tables is expected to hold, so each lookup falls back to the same
  // 32 hex digits as FormatLabelHex.
  const KLVKey unknown{
      {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D, 0x0E, 0x06, 0x7E, 0x7E, 0x7E, 0x7E, 0x00, 0x0A}};
  EXPECT_EQ(nrt::FormatLabelHex(unknown), L"060E2B340401010D0E067E7E7E7E000A");
  EXPECT_EQ(nrt::FormatGammaLabel(unknown), L"060E2B340401010D0E067E7E7E7E000A");
  EXPECT_EQ(nrt::FormatColorPrimariesLabel(unknown), L"060E2B340401010D0E067E7E7E7E000A");
  EXPECT_EQ(nrt::FormatCodingEquationsLabel(unknown), L"060E2B340401010D0E067E7E7E7E000A");

  // Every row of the tables names its label, whatever its version byte.
  for (const auto& row : gammaEquationReaderLabels().rows()) {
    KLVKey other = row.key;
    // The XOR flips the low seven bits, so the changed byte differs from the table's own in every
    // row.
    other.bytes[7] ^= 0x7F;
    EXPECT_EQ(nrt::FormatGammaLabel(row.key), row.text);
    EXPECT_EQ(nrt::FormatGammaLabel(other), row.text);
  }
  for (const auto& row : colourPrimariesShortLabels().rows()) {
    EXPECT_EQ(nrt::FormatColorPrimariesLabel(row.key), row.text);
  }
  for (const auto& row : codingEquationsWideLabels().rows()) {
    EXPECT_EQ(nrt::FormatCodingEquationsLabel(row.key), row.text);
  }
  // With an empty table the gamma loop would pass without checking anything.
  ASSERT_FALSE(gammaEquationReaderLabels().rows().empty());

  struct Case {
    std::uint8_t code;
    const wchar_t* gamma;
    const wchar_t* color;
    const wchar_t* readout;
    const wchar_t* moire;
  };
  // Each row sends one code through four unrelated tables. A code without a name prints as its
  // decimal number, even inside a range: colour has no name for 6 but has for 7 to 9. 255 is
  // Undefined for gamma and readout only.
  const std::vector<Case> cases = {
      {0, L"ContentVideo", L"default", L"InterlacedField", L"0"},
      {1, L"scene-linear", L"rec709", L"InterlacedFrame", L"Low"},
      {2, L"q-log", L"rec2020", L"ProgressiveFrame", L"Out of Range"},
      {3, L"cineon-log", L"q-gamut", L"3", L"Middle"},
      {4, L"q-log2", L"q-gamut3", L"4", L"High"},
      {5, L"rec709", L"q-gamut3-cine", L"5", L"5"},
      {6, L"aces-proxy", L"6", L"6", L"6"},
      {7, L"q-log3", L"aces-ap0", L"7", L"7"},
      {8, L"q-log3-cine", L"aces-ap1", L"8", L"8"},
      {9, L"rec2020", L"DCI-P3", L"9", L"9"},
      {10, L"smpte2084", L"10", L"10", L"10"},
      {11, L"rec2100-hlg", L"11", L"11", L"11"},
      {12, L"12", L"12", L"12", L"12"},
      {254, L"254", L"254", L"254", L"254"},
      {255, L"Undefined", L"255", L"Undefined", L"255"},
  };
  for (const auto& c : cases) {
    // Streamed as std::uint8_t the code would show as a character, so it is cast to print as a
    // number.
    SCOPED_TRACE(static_cast<int>(c.code));
    EXPECT_EQ(nrt::FormatGammaForCdl(c.code), c.gamma);
    EXPECT_EQ(nrt::FormatColorForCdl(c.code), c.color);
    EXPECT_EQ(nrt::FormatReadoutMode(c.code), c.readout);
    EXPECT_EQ(nrt::FormatMoireAlertLevel(c.code), c.moire);
  }
}

TEST(AcquisitionValueText, TimestampUmidAndAudio) {
  EXPECT_EQ(nrt::FormatTimestamp(MXFTimestamp{2023, 5, 1, 9, 4, 7, 200}), L"2023-05-01T09:04:07Z");
  // A year below 1000 is padded with a space, not a zero. The last field, 200 in the case above,
  // does not appear in the text.
  EXPECT_EQ(nrt::FormatTimestamp(MXFTimestamp{999, 12, 31, 23, 59, 59, 0}), L" 999-12-31T23:59:59Z");

  UMID umid;
  // Gives 0x05, 0x0D and so on up to 31 * 8 + 5 = 253 = 0xFD. All 32 bytes differ, so a swapped or
  // lost byte shows in the text.
  for (int i = 0; i < 32; ++i) umid.bytes.push_back(static_cast<std::uint8_t>(i * 8 + 5));
  EXPECT_EQ(nrt::FormatUmid(umid), L"050D151D252D353D454D555D656D757D858D959DA5ADB5BDC5CDD5DDE5EDF5FD");
  umid.kind = 1;
  EXPECT_EQ(AssertionOf([&] { nrt::FormatUmid(umid); }), "basic UMID");
  // Set back to 0 so that the short byte count alone breaks the condition this time.
  umid.kind = 0;
  umid.bytes.resize(16);
  EXPECT_EQ(AssertionOf([&] { nrt::FormatUmid(umid); }), "basic UMID");

  AES3ChannelStatusData audio{};
  AES3ChannelStatusData nonAudio{};
  nonAudio[0] = 0x02;
  AES3ChannelStatusData otherBits{};
  otherBits[0] = 0xFD;  // every bit but the non-audio one
  EXPECT_EQ(nrt::FormatAudioCodec(16, audio), L"LPCM16");
  EXPECT_EQ(nrt::FormatAudioCodec(24, audio), L"LPCM24");
  EXPECT_EQ(nrt::FormatAudioCodec(24, nonAudio), L"NonLPCM24");
  EXPECT_EQ(nrt::FormatAudioCodec(16, otherBits), L"LPCM16");
  // An unsupported bit depth is refused for audio and non-audio data alike.
  EXPECT_EQ(AssertionOf([&] { nrt::FormatAudioCodec(20, audio); }), "valid audioCodec");
  EXPECT_EQ(AssertionOf([&] { nrt::FormatAudioCodec(0, nonAudio); }), "valid audioCodec");
}

TEST(AcquisitionValueText, CookeLensFields) {
  struct Case {
    const char* name;
    std::wstring text;
    const wchar_t* expected;
  };
  // The texts are hex bytes, and most fields join the low six bits of each, high byte first.
  // Distance 01020304 is 1 * 262144 + 2 * 4096 + 3 * 64 + 4 = 270532, and C0C0C0C1 is 1 because
  // the top two bits are ignored. Aperture 0418 is 4 * 64 + 24 = 280, shown as 2.80. Focal length
  // takes only four bits of its first byte, so F13F is 64 + 63 = 127. In the pupil, 0x20 of the
  // first byte is the sign: 202D is -45 tenths.
  const std::vector<Case> cases = {
      {"distance infinity metric", nrt::FormatCookeDistance(L"3F3F3F3F", true), L"Infinity"},
      {"distance infinity imperial", nrt::FormatCookeDistance(L"ffffffff", false), L"Infinity"},
      {"distance 1 metric", nrt::FormatCookeDistance(L"00000001", true), L"1mm"},
      {"distance 1 imperial", nrt::FormatCookeDistance(L"00000001", false), L"0.1inch"},
      {"distance all fields", nrt::FormatCookeDistance(L"01020304", true), L"270532mm"},
      {"distance flag bits", nrt::FormatCookeDistance(L"C0C0C0C1", true), L"1mm"},
      {"aperture", nrt::FormatCookeAperture(L"0418"), L"2.80"},
      {"aperture scale", nrt::FormatCookeApertureScale(L"1C03"), L"2.8 + 3/10"},
      {"aperture scale bit 6", nrt::FormatCookeApertureScale(L"1C43"), L"15.6 + 3/10"},
      {"focal length", nrt::FormatCookeFocalLength(L"0F3F"), L"1023mm"},
      {"focal length high bits", nrt::FormatCookeFocalLength(L"F13F"), L"127mm"},
      {"field of view", nrt::FormatCookeFieldOfView(L"1F3F"), L"204.7deg"},
      {"pupil metric", nrt::FormatCookeEntrancePupil(L"013D", true), L"+125mm"},
      {"pupil imperial", nrt::FormatCookeEntrancePupil(L"202D", false), L"-4.5inch"},
      {"zoom 2 digits set", nrt::FormatCookeNormalisedZoom(L"85"), L"0.05"},
      {"zoom 2 digits clear", nrt::FormatCookeNormalisedZoom(L"05"), L"0.383"},
      {"zoom 4 digits", nrt::FormatCookeNormalisedZoom(L"0F3F"), L"1.023"},
      {"serial", nrt::FormatCookeSerialNumber(L"FF4B39302D3132333435"), L"K90-12345"},
      {"serial lower case", nrt::FormatCookeSerialNumber(L"ff4b39302d3132333435"), L"K90-12345"},
      {"not hex counts 0", nrt::FormatCookeAperture(L"zz18"), L"0.24"},
  };
  // Further rules in the rows above: in the aperture scale, bit 6 of the second byte adds 128 to
  // the first, so 1C43 gives 28 + 128 = 156, or 15.6. A two-digit zoom with its top bit set reads
  // 5 as 0.05; with it clear, 5 * 64 + 63 = 383 gives 0.383. The serial number skips its first
  // byte and reads the rest as ASCII.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, c.expected);
  }
  // Digits that are not hex count as 0, but missing digits throw: these texts are one or more
  // digits short of their field.
  EXPECT_THROW(nrt::FormatCookeDistance(L"3F3F3F3", true), std::out_of_range);
  EXPECT_THROW(nrt::FormatCookeAperture(L"041"), std::out_of_range);
  EXPECT_THROW(nrt::FormatCookeNormalisedZoom(L"8"), std::out_of_range);
  EXPECT_THROW(nrt::FormatCookeSerialNumber(L"FF4B"), std::out_of_range);
  EXPECT_THROW(nrt::FormatCookeEntrancePupil(L"", true), std::out_of_range);
}

TEST(AcquisitionValueText, PictureAspect) {
  struct Case {
    MXFRational picture;
    MXFRational pixel;
    const wchar_t* text;
  };
  // The text follows the picture ratio, not its product with the pixel ratio: 1024/429 is about
  // 2.39 and gives 2.39:1 with pixels of 1/1 and 2/1 alike. The pixel ratio decides whether the
  // pair is accepted, so 15/8 gives 1.85:1 with 5/4 but nothing with 13/10. A zero denominator
  // gives an empty text even with square pixels.
  const std::vector<Case> cases = {
      {R(3027, 1636), R(1, 1), L"1.85:1"},
      {R(1024, 429), R(2, 1), L"2.39:1"},
      {R(256, 135), R(1, 1), L"256:135"},  // not in the table: written as the ratio
      {R(1024, 429), R(1, 1), L"2.39:1"},
      {R(2048, 858), R(1, 1), L"2.39:1"},  // equal, though not reduced
      {R(16, 9), R(33, 20), L""},
      {R(16, 0), R(1, 1), L""},
      {R(16, 0), R(2, 1), L""},
      {R(16, 9), R(1, 2), L"16:9"},
      {R(4, 3), R(4, 6), L"4:3"},
      {R(16, 9), R(40, 33), L"16:9"},
      {R(17, 9), R(118, 81), L"17:9"},
      {R(2025, 1139), R(1, 1), L"16:9"},
      {R(1513, 798), R(10, 11), L"256:135"},
      {R(3, 2), R(59, 54), L"3:2"},
      {R(2896, 2427), R(4, 3), L"6:5"},
      {R(8, 3), R(2, 1), L"2.7:1"},
      {R(5792, 2427), R(2, 1), L"2.39:1"},
      {R(16, 9), R(2, 1), L""},
      {R(27, 10), R(9, 5), L"2.7:1"},
      {R(8, 3), R(3, 2), L"2.7:1"},
      {R(4539, 1702), R(3, 2), L"2.7:1"},
      {R(104, 45), R(13, 10), L"2.39:1"},
      {R(26, 15), R(13, 10), L"16:9"},
      {R(64, 27), R(5, 4), L"2.39:1"},
      {R(15, 8), R(5, 4), L"1.85:1"},
      {R(15, 8), R(13, 10), L""},
      {R(16, 9), R(0, 0), L""},
  };
  for (const auto& c : cases) {
    // The expected text is empty or repeated in many rows, so the trace names the input ratios
    // instead.
    SCOPED_TRACE(std::to_string(c.picture.numerator) + "/" + std::to_string(c.picture.denominator) + " pixel " +
                 std::to_string(c.pixel.numerator) + "/" + std::to_string(c.pixel.denominator));
    EXPECT_EQ(nrt::FormatPictureAspect(c.picture, c.pixel), c.text);
  }
}
