/*
 * Holds the lookup data that turns option words into engine numbers, picture sizes and texts. A
 * codec word leads through CodecTable to a format id and through CodecDepthTable to its bit
 * depths, while kStandardSizes and OutputSizePairs together feed OutputSizeSet. The lists in the
 * unnamed namespaces are shared parts of the public tables. They have to stay above their users,
 * because objects of one source file that need run-time construction are built in the order of
 * their definitions.
 */
#include "ValueTables.h"

namespace {

// A FRAMEMODE word as the table's signed number.
constexpr std::int32_t Mode(std::uint32_t word) { return static_cast<std::int32_t>(word); }

}  // namespace

// VESP and VESP_LITE are two words for one profile. The 300 of HELVO is a class that
// HelvoClassTable lists for height 2160 but not for 1080.
const std::map<std::wstring, CodecEntry> CodecTable = {
    {L"NONE", {-1, L""}},
    {L"DPX", {1, L""}},
    {L"EXR", {3, L""}},
    {L"VESP", {6, L"422LITE"}},
    {L"VESP_LITE", {6, L"422LITE"}},
    {L"VESP_SQ422", {6, L"422SQ"}},
    {L"VESP_SQ444", {6, L"444SQ"}},
    {L"VESP_HQ", {6, L"444HQ"}},
    {L"PRORES_PROXY", {5, L"422PROXY"}},
    {L"PRORES_LT", {5, L"422LT"}},
    {L"PRORES", {5, L"422"}},
    {L"PRORES_HQ", {5, L"422HQ"}},
    {L"PRORES_4444", {5, L"4444"}},
    {L"PRORES_4444XQ", {5, L"4444XQ"}},
    {L"HELVO", {7, L"300"}},
};

namespace {
// Swapping two depths keeps the accepted set but changes the default, which is 16 for DPX and 32
// for EXR.
const std::vector<std::int32_t> kDpxDepths = {16, 10};
const std::vector<std::int32_t> kExrDepths = {32, 16};
const std::vector<std::int32_t> kTenBit = {10};
const std::vector<std::int32_t> kVespHqDepths = {12, 10};
const std::vector<std::int32_t> kTwelveBit = {12};
const std::vector<std::wstring> kClasses1080 = {L"100"};
const std::vector<std::wstring> kClasses2160 = {L"300", L"480"};
}  // namespace

// A word added to CodecTable needs a row here as well.
const std::map<std::wstring, std::vector<std::int32_t>> CodecDepthTable = {
    {L"DPX", kDpxDepths},
    {L"EXR", kExrDepths},
    {L"VESP", kTenBit},
    {L"VESP_LITE", kTenBit},
    {L"VESP_SQ422", kTenBit},
    {L"VESP_SQ444", kTenBit},
    {L"VESP_HQ", kVespHqDepths},
    {L"PRORES_PROXY", kTenBit},
    {L"PRORES_LT", kTenBit},
    {L"PRORES", kTenBit},
    {L"PRORES_HQ", kTenBit},
    {L"PRORES_4444", kTwelveBit},
    {L"PRORES_4444XQ", kTwelveBit},
    {L"HELVO", kTenBit},
};

const std::map<std::int32_t, std::vector<std::wstring>> HelvoClassTable = {
    {1080, kClasses1080},
    {2160, kClasses2160},
};

// Keys carry a capital X because they compare exactly: 1920x1080 matches only after upper-casing.
const std::map<std::wstring, PictureSize> ResolutionTable = {
    {L"FULL", {-1, -1}},
    {L"1/2", {-2, -2}},
    {L"8192X4320", {8192, 4320}},
    {L"8K", {8192, 4320}},
    {L"7680X4320", {7680, 4320}},
    {L"UTDTV", {7680, 4320}},
    {L"8KUHD", {7680, 4320}},
    {L"4096X2160", {4096, 2160}},
    {L"4K", {4096, 2160}},
    {L"3840X2160", {3840, 2160}},
    {L"UHD", {3840, 2160}},
    {L"QFHD", {3840, 2160}},
    {L"2048X1080", {2048, 1080}},
    {L"2K", {2048, 1080}},
    {L"1920X1080", {1920, 1080}},
    {L"HD", {1920, 1080}},
    {L"4096X1716", {4096, 1716}},
    {L"4KSCOPE", {4096, 1716}},
    {L"3996X2160", {3996, 2160}},
    {L"4KFLAT", {3996, 2160}},
    {L"2048X858", {2048, 858}},
    {L"2KSCOPE", {2048, 858}},
    {L"1998X1080", {1998, 1080}},
    {L"2KFLAT", {1998, 1080}},
};

// These are formatId values of CodecTable, so renumbering DPX or EXR there means changing them
// here.
const std::set<std::int32_t> RelativeSizeFormats = {1, 3};

namespace {
// Repeats by hand the explicit sizes of ResolutionTable, so a new named size goes into both.
const std::vector<PictureSize> kStandardSizes = {
    {8192, 4320}, {7680, 4320}, {4096, 2160}, {3840, 2160}, {2048, 1080},
    {1920, 1080}, {4096, 1716}, {3996, 2160}, {2048, 858},  {1998, 1080},
};
}  // namespace

const std::set<PictureSize> StandardSizeSet(kStandardSizes.begin(), kStandardSizes.end());

// The length is fixed at 22: an extra row does not compile, but a missing one would be filled with
// 0 x 0 sizes that then enter OutputSizeSet.
const std::array<SizeWithHalf, 22> OutputSizePairs = {{
    {{4096, 3024}, {2048, 1512}},
    {{6048, 4032}, {3024, 2016}},
    {{4096, 3432}, {2048, 1716}},
    {{6054, 3192}, {3027, 1596}},
    {{6054, 3272}, {3027, 1636}},
    {{5674, 3192}, {2837, 1596}},
    {{6048, 2534}, {3024, 1267}},
    {{8640, 5760}, kHalf8640x5760},
    {{5792, 4854}, kHalf5792x4854},
    {{5792, 3056}, kHalf5792x3056},
    {{5434, 3056}, kHalf5434x3056},
    {{5792, 4276}, kHalf5792x4276},
    {{8192, 3432}, kHalf8192x3432},
    {{5480, 2296}, kHalf5480x2296},
    {{8100, 4556}, kHalf8100x4556},
    {{8640, 4556}, kHalf8640x4556},
    {{8632, 4856}, kHalf8632x4856},
    {{8632, 4552}, kHalf8632x4552},
    {{6052, 3404}, kHalf6052x3404},
    {{6052, 3192}, kHalf6052x3192},
    {{5760, 3240}, kHalf5760x3240},
    {{5760, 3036}, kHalf5760x3036},
}};

namespace {
// Merges the 10 standard sizes with 22 pairs, 54 entries in all. The set drops one duplicate, 4096
// x 1716, which is both a standard size and the half of 8192 x 3432, and so ends with 53.
std::set<PictureSize> MakeOutputSizeSet() {
  std::set<PictureSize> sizes(kStandardSizes.begin(), kStandardSizes.end());
  for (const SizeWithHalf& pair : OutputSizePairs) {
    sizes.insert(pair.size);
    sizes.insert(pair.half);
  }
  return sizes;
}
}  // namespace

const std::set<PictureSize> OutputSizeSet = MakeOutputSizeSet();

const WordTable ExrCompressionTable = {{L"NONE", 0}, {L"RLE", 1}, {L"ZIPS", 2}, {L"ZIP", 3}, {L"PIZ", 4}};

const WordTable QualityTable = {{L"QUALITY", 1}, {L"SPEED", 0}};

const WordTable FlipTable = {{L"NONE", 1}, {L"H", 2}, {L"V", 3}, {L"HV", 4}};

// Mode lets words with the top bit set fit the signed table: 0x8000001E for 29.97DF is stored as
// -2147483618, and a cast back to unsigned restores the word.
const WordTable FrameRateTable = {
    {L"23.98", Mode(0x18)},         {L"24", Mode(0x40000018)},   {L"25", Mode(0x40000019)},
    {L"29.97DF", Mode(0x8000001E)}, {L"29.97NDF", Mode(0x1E)},   {L"47.95", Mode(0x30)},
    {L"50", Mode(0x40000032)},      {L"59.94DF", Mode(0x8000003C)}, {L"59.94NDF", Mode(0x3C)},
};

const WordTable ScalingTable = {{L"ENTIRE", 2}, {L"CROP", 3}};

// Keys are text, not numbers, so 2 and 2.0 need a row each and 1.50 is not found.
const WordTable DesqueezeTable = {
    {L"1", 0}, {L"1.0", 0}, {L"1.25", 1}, {L"1.3", 2}, {L"1.5", 3},
    {L"1.65", 4}, {L"1.8", 5}, {L"2", 6}, {L"2.0", 6},
};

const WordTable AspectRatioTable = {
    {L"OFF", 0},   {L"4:3", 1},     {L"13:9", 2},    {L"14:9", 3},  {L"15:9", 4},  {L"16:9", 5},
    {L"17:9", 6},  {L"9:16", 7},    {L"1:1", 8},     {L"1.43:1", 9}, {L"1.66:1", 10}, {L"1.85:1", 11},
    {L"2:1", 12},  {L"2.2:1", 13},  {L"2.35:1", 14}, {L"2.39:1", 15},
};

// ENTIRE, 2 in ScalingTable, becomes 4 while CROP stays 3. The results 1 and 4 are not keys, so a
// mode is mapped once.
const std::map<std::int32_t, std::int32_t> MarkerModeTable = {{0, 1}, {2, 4}, {3, 3}};

const WordTable MarkerMaskTable = {{L"OFF", 0}, {L"HALF", 1}, {L"BLACK", 2}};

const WordTable MarkerIntensityTable = {{L"LOW", 0}, {L"HIGH", 1}};

const WordTable AudioFormatTable = {{L"NONE", -1}, {L"BWF", 256}};

const WordTable DuplicationTable = {{L"ERROR", 0}, {L"OVERWRITE", 1}, {L"SUBFOLDER", 2}};

const std::set<std::wstring> DelimiterSet = {L".", L"_", L"-"};

const std::map<std::uint32_t, std::string> ErrorMessageTable = {
    {0x82000016, "invalid clip"},        {0x8100000C, "failed to read file"},
    {0x8100000B, "cannot open file"},    {0x82000011, "already file exist"},
    {0x8100000D, "failed to write file"}, {0x81000002, "access denied"},
    {0x82000002, "invalid parameter"},   {0x80000001, "error"},
};
