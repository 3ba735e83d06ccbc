// The value tables checked against each other and against the names the
// parameter report prints.
#include "ColorTables.h"
#include "ParameterReport.h"
#include "ValueTables.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(TarnwickTables, OutputSizesAndHalves) {
  // The total checked next follows from these counts: 10 standard sizes plus 22 pairs of two are
  // 54, less the one size counted twice, which gives 53.
  EXPECT_EQ(StandardSizeSet.size(), 10u);
  // The list names 10 standard sizes and 22 pairs; 4096x1716 is both
  // standard and a half size.
  EXPECT_EQ(OutputSizeSet.size(), 53u);
  for (const PictureSize& s : StandardSizeSet) EXPECT_EQ(OutputSizeSet.count(s), 1u);
  for (const SizeWithHalf& p : OutputSizePairs) {
    SCOPED_TRACE(std::to_string(p.size.width) + "x" + std::to_string(p.size.height));
    EXPECT_EQ(p.half.width, p.size.width / 2);
    EXPECT_EQ(p.half.height, p.size.height / 2);
    EXPECT_EQ(OutputSizeSet.count(p.size), 1u);
    EXPECT_EQ(OutputSizeSet.count(p.half), 1u);
  }
  const PictureSize namedHalves[] = {kHalf8640x5760, kHalf5792x4854, kHalf5792x3056, kHalf5434x3056, kHalf5792x4276,
                                     kHalf8192x3432, kHalf5480x2296, kHalf8100x4556, kHalf8640x4556, kHalf8632x4856,
                                     kHalf8632x4552, kHalf6052x3404, kHalf6052x3192, kHalf5760x3240, kHalf5760x3036};
  // Ties each named constant to its place in the pair list: the 15 names belong to entries 7 to
  // 21, the last of the 22 pairs. Inserting or reordering pairs means changing this offset or the
  // order of the names.
  for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(namedHalves[i], OutputSizePairs[7 + i].half) << i;

  // The named resolutions are exactly the standard sizes; the others are
  // relative.
  std::set<PictureSize> named;
  for (const auto& [word, size] : ResolutionTable) {
    if (size.width > 0) {
      named.insert(size);
    } else {
      // A relative entry is recognised by a width that is not positive, and its height must then
      // be negative.
      EXPECT_LT(size.height, 0) << word.size();
    }
  }
  // Comparing whole sets catches both a standard size without a word and a word for a size that is
  // not standard.
  EXPECT_EQ(named, StandardSizeSet);
}

TEST(TarnwickTables, EveryVideoWordButNoneHasDepths) {
  for (const auto& [word, codec] : CodecTable) {
    const auto depths = CodecDepthTable.find(word);
    if (word == L"NONE") {
      EXPECT_EQ(depths, CodecDepthTable.end());
      continue;
    }
    // ASSERT leaves the test here, so the end iterator is never dereferenced below.
    ASSERT_NE(depths, CodecDepthTable.end());
    EXPECT_FALSE(depths->second.empty());
    EXPECT_FALSE(ReportName(ReportNames::FormatId, codec.formatId).empty());
  }
  // With every word but NONE found in the loop, equal counts also prove that the depth table has
  // no key unknown to the codec table.
  EXPECT_EQ(CodecDepthTable.size(), CodecTable.size() - 1);
  // The Helvo profile text is a class the class table knows.
  EXPECT_EQ(CodecTable.at(L"HELVO").profile, HelvoClassTable.at(2160).front());
}

TEST(TarnwickTables, EveryGamutHasAReportName) {
  // Gathers each gamut code the tables can produce, so that a code added to one of them without a
  // report name fails here. An empty name means the report has no word for the code.
  std::set<std::int32_t> gamuts = {4};  // input setting only with ACES grading
  for (const auto& [mode, pair] : BakeColorTable) gamuts.insert(pair.gamut);
  for (const auto& [grading, pair] : GradingColorTable) gamuts.insert(pair.gamut);
  for (const auto& [word, gamut] : ColorGamutTable) gamuts.insert(gamut);
  for (std::int32_t g : gamuts) EXPECT_FALSE(ReportName(ReportNames::ColorSpace, g).empty()) << g;

  // Every bake mode but INPUT and ALL bakes; every grading but CUSTOM has
  // its own gamut.
  for (const auto& [word, mode] : BakeModeTable) EXPECT_EQ(BakeColorTable.count(mode), mode < 6 ? 1u : 0u) << mode;
  // The codes are ordered so that the limit works: 0 to 5 need an entry, 6 and above must have
  // none.
  for (const auto& [word, code] : GradingTable) EXPECT_EQ(GradingColorTable.count(code), code < 6 ? 1u : 0u) << code;
  // Each material has its ranges.
  for (const auto& [word, material] : MaterialTable) EXPECT_EQ(MaterialRangeTable.count(material), 1u) << material;
  for (const auto& [material, codes] : MaterialInvOotfTable) {
    for (std::int32_t c : codes) EXPECT_FALSE(ReportName(ReportNames::InverseOotf, c).empty());
  }
}

TEST(TarnwickTables, HdrTransforms) {
  for (const auto& [key, names] : HdrTransformTable) {
    const auto& [eotf, ootf] = key;
    EXPECT_EQ(EotfSet.count(eotf), 1u);
    EXPECT_EQ(OotfSet.count(ootf), 1u);
    // The equality checks both directions: InvHLG1000 appears for HLG_VARIABLE with an OOTF other
    // than HLG, and nowhere else.
    EXPECT_EQ(names.inverse == L"InvHLG1000", eotf == L"HLG_VARIABLE" && ootf != L"HLG");
    if (names.inverse != L"InvHLG1000") {
      EXPECT_EQ(names.inverse, L"None");
    }
  }
  EXPECT_EQ(HdrTransformTable.size(), 10u);
  // These two combinations use known words but are deliberately not offered, so their absence is
  // checked by name beside the total of 10.
  EXPECT_EQ(HdrTransformTable.count({L"PQ", L"HLG"}), 0u);
  EXPECT_EQ(HdrTransformTable.count({L"RURI3LIVE", L"BYPASS"}), 0u);
}

TEST(TarnwickTables, ErrorTexts) {
  EXPECT_EQ(ErrorMessageTable.size(), 8u);
  EXPECT_EQ(ErrorMessageTable.at(0x82000016), "invalid clip");
  EXPECT_THROW(ErrorMessageTable.at(0x82000010), std::out_of_range);
  for (const auto& [code, text] : ErrorMessageTable) {
    // The top bit marks a failure: such a code is negative once it is held as a signed 32-bit
    // number.
    EXPECT_NE(code & 0x80000000u, 0u);
    EXPECT_FALSE(text.empty());
  }
}

TEST(TarnwickTables, KeysAreUpperCase) {
  // Looks only for the letters a to z, so digits, signs and letters outside ASCII pass.
  const auto upper = [](const std::wstring& key) {
    for (wchar_t c : key) {
      if (c >= L'a' && c <= L'z') return false;
    }
    return true;
  };
  // The list holds pointers so that the tables are not copied.
  for (const WordTable* t : {&ExrCompressionTable, &QualityTable, &FlipTable, &FrameRateTable, &ScalingTable,
                             &DesqueezeTable, &AspectRatioTable, &MarkerMaskTable, &MarkerIntensityTable,
                             &AudioFormatTable, &DuplicationTable, &MaterialTable, &RangeTable, &InvOotfTable,
                             &BakeModeTable, &GradingTable, &ColorGamutTable}) {
    for (const auto& [key, value] : *t) EXPECT_TRUE(upper(key));
  }
  // These tables are not WordTables, so they need a loop of their own; auto works because all
  // three share one type.
  for (const auto* t : {&ToneTable, &LookTransformTable, &OutputTransformTable}) {
    for (const auto& [key, value] : *t) EXPECT_TRUE(upper(key));
  }
}

}  // namespace
