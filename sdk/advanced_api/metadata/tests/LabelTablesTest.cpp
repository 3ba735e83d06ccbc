/*
 * Checks the tables that translate metadata keys and small codes into texts and back. Two helpers
 * walk the rows of a table and look each one up in both directions; since they see only rows that
 * are present, the tests also state the expected row counts. Further tests pin single rows,
 * missing entries, the common order of the gamma tables and the lens captions. The tables are only
 * read, so the order of the tests does not matter.
 */
#include "metadata/LabelTables.h"

#include "KeyBytes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Every row is found by its key (also with another version byte) and by its
// text, and both directions give the row back: keys and texts are unique.
template <class Table>
void checkBothDirections(const Table& table, const char* name) {
  for (const auto& row : table.rows()) {
    // Narrow and wide tables differ here only in their text type, so one template serves both.
    const auto text = table.findText(row.key);
    // ASSERT returns from this helper before the empty optional is dereferenced. The caller still
    // goes on to its next table.
    ASSERT_TRUE(text.has_value()) << name;
    EXPECT_EQ(*text, row.text) << name;
    // XOR with a nonzero constant yields a different byte for any stored version: 01 becomes 5B.
    // The XOR is computed as int, hence the cast back.
    const auto otherVersion = table.findText(withByte(row.key, 7, static_cast<std::uint8_t>(row.key.bytes[7] ^ 0x5A)));
    ASSERT_TRUE(otherVersion.has_value()) << name;
    EXPECT_EQ(*otherVersion, row.text) << name;
    // If two rows shared a text, the lookup could give back only one of their keys, and the exact
    // comparison would fail for the other row.
    const auto key = table.findKey(row.text);
    ASSERT_TRUE(key.has_value()) << name;
    EXPECT_EQ(*key, row.key) << name;  // exact bytes, version byte included
  }
  // The braces make an empty text of whichever character type the table uses. No row may answer to
  // it.
  EXPECT_FALSE(table.findKey({}).has_value()) << name;
}

// The counterpart for tables keyed by a one-byte code. A code has no version byte to ignore, so
// one lookup in each direction is enough.
void checkEnum(const EnumTable& table, const char* name) {
  for (const auto& row : table.rows()) {
    const auto text = table.findText(row.code);
    ASSERT_TRUE(text.has_value()) << name;
    EXPECT_EQ(*text, row.text) << name;
    const auto code = table.findCode(row.text);
    ASSERT_TRUE(code.has_value()) << name;
    EXPECT_EQ(*code, row.code) << name;
  }
  EXPECT_FALSE(table.findCode("").has_value()) << name;
}

TEST(LabelTables, RowCountsAndBothDirections) {
  struct Narrow {
    const char* name;
    const LabelTable& table;
    std::size_t rows;
  };
  const Narrow narrow[] = {
      {"autoExposureModeLabels", autoExposureModeLabels(), 5},
      {"colourPrimariesLabels", colourPrimariesLabels(), 20},
      {"codingEquationsLabels", codingEquationsLabels(), 7},
      {"gammaEquationLabels", gammaEquationLabels(), 59},
      {"cookeLensTypeLabels", cookeLensTypeLabels(), 9},
      {"cameraModelLabels", cameraModelLabels(), 10},
      {"captureSettingsCameraLabels", captureSettingsCameraLabels(), 1},
  };
  for (const auto& t : narrow) {
    // A row lost from a table would pass the round trip unnoticed; the count catches it.
    EXPECT_EQ(t.table.size(), t.rows) << t.name;
    checkBothDirections(t.table, t.name);
  }
  // Wide tables are a type of their own, so they need a second case list, while the checking
  // helper is shared.
  struct Wide {
    const char* name;
    const WideLabelTable& table;
    std::size_t rows;
  };
  const Wide wide[] = {
      {"autoExposureModeFullLabels", autoExposureModeFullLabels(), 5},
      {"colourPrimariesShortLabels", colourPrimariesShortLabels(), 9},
      {"codingEquationsWideLabels", codingEquationsWideLabels(), 7},
      {"gammaEquationReaderLabels", gammaEquationReaderLabels(), 58},
      {"gammaEquationDisplayNames", gammaEquationDisplayNames(), 56},
  };
  for (const auto& t : wide) {
    EXPECT_EQ(t.table.size(), t.rows) << t.name;
    checkBothDirections(t.table, t.name);
  }
}

TEST(LabelTables, GammaTablesShareLabelsInOrder) {
  const auto& full = gammaEquationLabels().rows();
  const auto& reader = gammaEquationReaderLabels().rows();
  const auto& display = gammaEquationDisplayNames().rows();
  // The indexes r and d point at the next row of each shorter table that has not yet been met in
  // the full one.
  std::size_t r = 0;
  std::size_t d = 0;
  for (const auto& row : full) {
    // Advances only on a match, so r reaches the end only if the reader keys appear in the full
    // table in the same order. A row found only in the full table, such as the sRGB one, is passed
    // over; a misplaced reader key stalls r there. The size check prevents a read past the last
    // row.
    if (r < reader.size() && reader[r].key == row.key) ++r;
    if (d < display.size() && display[d].key == row.key) ++d;
  }
  EXPECT_EQ(r, reader.size());
  EXPECT_EQ(d, display.size());
  EXPECT_EQ(full.front().text, "sd-std-x35");
  EXPECT_EQ(full.back().text, "aces-cct");
  EXPECT_EQ(full.back().key, K("06.0E.2B.34.04.01.01.06.0E.06.04.01.01.01.07.06"));
}

TEST(LabelTables, SpecificRows) {
  const KLVKey tlog3 = K("06.0E.2B.34.04.01.01.06.0E.06.04.01.01.01.06.04");
  EXPECT_EQ(gammaEquationLabels().findText(withByte(tlog3, 7, 0x0D)), std::optional<std::string_view>("t-log3"));
  // The narrow table spells this text in lower case, and lookups do not fold case.
  EXPECT_FALSE(gammaEquationLabels().findKey("T-Log3").has_value());
  EXPECT_EQ(gammaEquationDisplayNames().findText(tlog3), std::optional<std::wstring_view>(L"T-Log3/T-Gamut3"));

  const KLVKey srgb = K("06.0E.2B.34.04.01.01.0D.04.01.01.01.01.0D.00.00");
  // A label may be missing from one gamma table and present in another: the full table knows sRGB,
  // the reader table does not.
  EXPECT_EQ(gammaEquationLabels().findText(srgb), std::optional<std::string_view>("iec61966-srgb"));
  EXPECT_FALSE(gammaEquationReaderLabels().findText(srgb).has_value());
  EXPECT_FALSE(gammaEquationDisplayNames().findText(K("06.0E.2B.34.04.01.01.06.0E.06.04.01.01.01.07.01")).has_value());

  const KLVKey ikegami = K("06.0E.2B.34.04.01.01.06.0E.06.04.01.01.01.01.09");
  EXPECT_EQ(gammaEquationLabels().findText(ikegami), std::optional<std::string_view>("sd-ik-hl-v55"));
  // The first L is the prefix of the wide literal and the second belongs to the stored text, so
  // the lookup without it finds nothing.
  EXPECT_EQ(gammaEquationReaderLabels().findText(ikegami), std::optional<std::wstring_view>(L"Lsd-ik-hl-v55"));
  EXPECT_FALSE(gammaEquationReaderLabels().findKey(L"sd-ik-hl-v55").has_value());

  const KLVKey unknownPrimaries = K("06.0E.2B.34.04.01.01.06.0E.06.04.01.01.03.01.7F");
  EXPECT_EQ(colourPrimariesLabels().findText(unknownPrimaries), std::optional<std::string_view>("unknown"));
  EXPECT_EQ(colourPrimariesShortLabels().findText(unknownPrimaries), std::optional<std::wstring_view>(L"unkown"));
  // An empty optional never equals a key, so this comparison also fails when the text is not
  // found.
  EXPECT_EQ(colourPrimariesLabels().findKey("user7"), K("06.0E.2B.34.04.01.01.06.0E.06.04.01.01.03.04.07"));
  // A stored label keeps its own version byte.
  EXPECT_EQ(colourPrimariesLabels().findKey("rec2020"), K("06.0E.2B.34.04.01.01.0D.04.01.01.01.03.04.00.00"));
  // Texts are unique only within a table: rec2020 names one key among the primaries and another
  // among the gamma equations, with 03 and 01 in byte 12.
  EXPECT_EQ(gammaEquationLabels().findKey("rec2020"), K("06.0E.2B.34.04.01.01.0E.04.01.01.01.01.09.00.00"));
  EXPECT_EQ(gammaEquationLabels().findKey("rec709"), K("06.0E.2B.34.04.01.01.01.04.01.01.01.01.02.00.00"));

  EXPECT_EQ(codingEquationsLabels().findText(K("06.0E.2B.34.04.01.01.06.0E.06.04.01.01.02.7F.00")),
            std::optional<std::string_view>("default"));
  EXPECT_EQ(codingEquationsWideLabels().findKey(L"smpte240m"), K("06.0E.2B.34.04.01.01.06.04.01.01.01.02.03.00.00"));

  const KLVKey gainPriority = K("06.0E.2B.34.04.01.01.0B.05.10.01.01.01.03.00.00");
  // The same key has a shorter text in the narrow table than in the full one, so the texts of the
  // two cannot be exchanged.
  EXPECT_EQ(autoExposureModeLabels().findText(gainPriority), std::optional<std::string_view>("GainPriorityExposureMode"));
  EXPECT_EQ(autoExposureModeFullLabels().findText(gainPriority),
            std::optional<std::wstring_view>(L"GainPriorityAutoExposureMode"));

  // Lens types vary in bytes 10-11, which the lens key pattern leaves free; this one uses FF.FF.
  EXPECT_EQ(cookeLensTypeLabels().findKey("embedded"), K("96.69.08.00.46.78.03.1C.20.4F.FF.FF.F0.C0.11.81"));
  EXPECT_EQ(cameraModelLabels().findText(K("96.69.08.00.46.78.03.1C.20.50.00.0C.F0.C0.11.81")),
            std::optional<std::string_view>("LTV-6620"));
  // Camera model numbers have gaps: 00.0C is a row and 00.05 is not.
  EXPECT_FALSE(cameraModelLabels().findText(K("96.69.08.00.46.78.03.1C.20.50.00.05.F0.C0.11.81")).has_value());
  // Byte 9 separates the three camera and lens tables: 4F for lens types, 50 for camera models, 51
  // for capture settings.
  EXPECT_EQ(captureSettingsCameraLabels().findKey("PAVO-RG810"), K("96.69.08.00.46.78.03.1C.20.51.00.00.F0.C0.11.81"));
  // Texts compare exactly: a prefix or a different case is another text.
  EXPECT_FALSE(cookeLensTypeLabels().findKey("S4/i").has_value());
  EXPECT_FALSE(cookeLensTypeLabels().findKey("s4").has_value());
}

TEST(EnumTables, RowCountsBothDirectionsAndGaps) {
  struct Case {
    const char* name;
    const EnumTable& table;
    std::size_t rows;
  };
  const Case cases[] = {
      {"autoFocusSensingAreaNames", autoFocusSensingAreaNames(), 6},
      {"autoWhiteBalanceModeNames", autoWhiteBalanceModeNames(), 5},
      {"colourCorrectionFilterWheelNames", colourCorrectionFilterWheelNames(), 6},
      {"colourForCdlNames", colourForCdlNames(), 10},
      {"gammaForCdlNames", gammaForCdlNames(), 13},
      {"imageOrientationNames", imageOrientationNames(), 8},
      {"imageScanDirectionNames", imageScanDirectionNames(), 4},
      {"imageSensorReadoutModeNames", imageSensorReadoutModeNames(), 4},
      {"lightingPresetNames", lightingPresetNames(), 14},
      {"luminanceCodeRangeNames", luminanceCodeRangeNames(), 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.table.size(), c.rows) << c.name;
    checkEnum(c.table, c.name);
  }
  // Codes are not contiguous, so a row's position cannot stand in for its code.
  EXPECT_FALSE(colourForCdlNames().findText(6).has_value());
  EXPECT_FALSE(luminanceCodeRangeNames().findText(4).has_value());
  EXPECT_FALSE(luminanceCodeRangeNames().findText(255).has_value());
  // Here 255 is an ordinary row with a text, while the luminance table above has none for it; the
  // value gets no common treatment.
  EXPECT_EQ(gammaForCdlNames().findText(255), std::optional<std::string_view>("undefined"));
  EXPECT_FALSE(gammaForCdlNames().findCode("Undefined").has_value());
  // Code 35 in a table of 14 rows shows how sparse the codes can be.
  EXPECT_EQ(lightingPresetNames().findCode("Underwater Automatic"), std::optional<std::uint8_t>(35));
  EXPECT_EQ(imageOrientationNames().findText(7), std::optional<std::string_view>("Scan BtoT RtoL"));
}

TEST(LensDataCaptions, OrderAndSeparator) {
  EXPECT_EQ(lensDataFieldSeparator, L"\t");
  std::set<std::int32_t> ids;
  for (std::size_t i = 0; i < cookeLensDataCaptions.size(); ++i) {
    // A caption's id is its position in the array, so inserting or moving one means renumbering
    // those after it.
    EXPECT_EQ(cookeLensDataCaptions[i].captionId, static_cast<std::int32_t>(i));
    ids.insert(cookeLensDataCaptions[i].captionId);
  }
  // As each id equals its index, this also fixes the number of captions at 15.
  EXPECT_EQ(ids.size(), 15u);
  EXPECT_EQ(cookeLensDataCaptions[4].caption, L"Aperture Ring T Stop Fraction(+ n/10)");
  int openUnits = 0;
  for (const auto& c : cookeLensDataCaptions) {
    // Counts the captions that end in an open parenthesis. Closing or trimming one of the five
    // changes the sum.
    openUnits += c.caption.ends_with(L'(') ? 1 : 0;
  }
  EXPECT_EQ(openUnits, 5);
}

}  // namespace
