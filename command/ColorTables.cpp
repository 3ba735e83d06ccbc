/*
 * Translates the words of the colour options into the numbers and names that the colour set-up
 * works with. Several tables form chains: a word table yields a number, and that number is the key
 * of the next table, as from material to its ranges or from bake mode to its gamut and gamma. A
 * new word therefore often needs a row in more than one table.
 */
#include "ColorTables.h"

// These are source colour codes as SetInputTransform looks them up. 0 stays unused because
// SourceMaterialCode reads it as "no material chosen".
const WordTable MaterialTable = {
    {L"DAVOVO_RURI2", 2}, {L"DAVOVO3_RURI3", 3}, {L"DAVOVO3CINE_RURI3", 4}, {L"REC2020_RURI3", 5},
    {L"REC709", 6},       {L"REC2020", 7},       {L"ACES", 8},              {L"REC2020_RURI3LIVE", 9},
};

const WordTable RangeTable = {{L"FULL", 1}, {L"LEGAL", 2}};

namespace {
// The first two lists hold RangeTable codes and the last two InvOotfTable codes. The numbers
// coincide but mean different things, so the lists aren't interchangeable.
const std::vector<std::int32_t> kFullOnly = {1};
const std::vector<std::int32_t> kFullOrLegal = {1, 2};
const std::vector<std::int32_t> kBypassOrLive = {1, 2};
const std::vector<std::int32_t> kBypassOnly = {1};
}  // namespace

// Only REC709 (6) and REC2020 (7) accept LEGAL.
const std::map<std::int32_t, std::vector<std::int32_t>> MaterialRangeTable = {
    {2, kFullOnly}, {3, kFullOnly}, {4, kFullOnly}, {5, kFullOnly},
    {6, kFullOrLegal}, {7, kFullOrLegal}, {8, kFullOnly}, {9, kFullOnly},
};

const WordTable InvOotfTable = {{L"BYPASS", 1}, {L"RURI3LIVE", 2}};

// Materials other than 5 and 9 have no row, just as SetInputTransform has no row for them with a
// choice of 1 or 2.
const std::map<std::int32_t, std::vector<std::int32_t>> MaterialInvOotfTable = {
    {5, kBypassOrLive},
    {9, kBypassOnly},
};

const WordTable BakeModeTable = {
    {L"DAVOVO_LINEAR", 0},     {L"DAVOVO_RURI2", 1},      {L"DAVOVO3_LINEAR", 2}, {L"DAVOVO3_RURI3", 3},
    {L"DAVOVO3CINE_RURI3", 4}, {L"ACES_LINEAR", 5},       {L"INPUT", 6},          {L"ALL", 7},
};

// INPUT (6) and ALL (7) have no row, so a lookup must allow for a miss.
const std::map<std::int32_t, GamutAndGamma> BakeColorTable = {
    {0, {1, L""}}, {1, {1, L"Q-Log2"}}, {2, {2, L""}},
    {3, {2, L"Q-Log3"}}, {4, {3, L"Q-Log3"}}, {5, {4, L""}},
};

const WordTable GradingTable = {
    {L"DAVOVO_RURI2", 0}, {L"DAVOVO3_RURI3", 1}, {L"DAVOVO3CINE_RURI3", 2}, {L"REC2020_RURI3", 3},
    {L"ACESCC", 4},       {L"ACESCCT", 5},       {L"CUSTOM", 6},
};

// CUSTOM (6) has no row. ACES gradings use gamut 5, whereas the ACES bake mode uses 4.
const std::map<std::int32_t, GamutAndGamma> GradingColorTable = {
    {0, {1, L"Q-Log2"}}, {1, {2, L"Q-Log3"}}, {2, {3, L"Q-Log3"}},
    {3, {8, L"Q-Log3"}}, {4, {5, L""}},       {5, {5, L""}},
};

// Gamuts 1 to 3 are the ones ResolveLut has look folders for.
const WordTable ColorGamutTable = {
    {L"REC709", 7}, {L"DAVOVO", 1}, {L"DAVOVO3", 2}, {L"DAVOVO3CINE", 3},
    {L"REC2020", 8}, {L"P3DCI", 10}, {L"P3D60", 11},
};

const std::map<std::wstring, std::wstring> ToneTable = {
    {L"QD8009G40", L"QD8009G40"}, {L"QD8009G33", L"QD8009G33"}, {L"RURI2", L"Q-Log2"},
    {L"RURI3", L"Q-Log3"},        {L"PQ", L"PQ"},               {L"HLG", L"HLG"},
    {L"REC709", L"Rec709"},       {L"GAMMA22", L"Gamma2.2"},    {L"GAMMA24", L"Gamma2.4"},
    {L"GAMMA26", L"Gamma2.6"},
};

// LoadAces picks the look file by the first character of the value, so "0", "B" and "G" must stay
// in front. NONE becomes "1.2", which loads no look.
const std::map<std::wstring, std::wstring> LookTransformTable = {
    {L"NONE", L"1.2"}, {L"07", L"0.7"},   {L"02", L"0.2"},
    {L"01", L"0.1"},   {L"BLAF", L"Blu"}, {L"GAMUT", L"Gam"},
};

// The values double as file stems: LoadAces appends ".cube", so REC709 needs "Rec.709.cube".
// Spaces, dots and hyphens must match the files on disk.
const std::map<std::wstring, std::wstring> OutputTransformTable = {
    {L"SRGB", L"sRGB"},
    {L"SRGB_D60", L"sRGB (D60 Sim.)"},
    {L"REC709", L"Rec.709"},
    {L"REC709_D60", L"Rec.709 (D60 Sim.)"},
    {L"REC2020", L"Rec.2020"},
    {L"REC2020_P3D65", L"Rec.2020 (P3D65 Limited)"},
    {L"REC2020_REC709", L"Rec.2020 (Rec.709 Limited)"},
    {L"P3D60", L"P3-D60"},
    {L"P3DCI_D60", L"P3-DCI (D60 simulation)"},
    {L"P3DCI_D65", L"P3-DCI (D65 simulation)"},
    {L"P3D65", L"P3D65"},
    {L"P3D65_D60", L"P3D65 (D60 simulation)"},
    {L"P3D65_REC709", L"P3D65 (Rec.709 Limited)"},
    {L"P3D65_108", L"P3D65 ST2084 (108 nits)"},
    {L"P3D65_1000", L"P3-D65 ST2084 (1000 nits)"},
    {L"P3D65_2000", L"P3-D65 ST2084 (2000 nits)"},
    {L"P3D65_4000", L"P3-D65 ST2084 (4000 nits)"},
    {L"REC2020_HLG", L"Rec.2020 HLG (1000 nits)"},
    {L"REC2020_1000", L"Rec.2020 ST2084 (1000 nits)"},
    {L"REC2020_2000", L"Rec.2020 ST2084 (2000 nits)"},
    {L"REC2020_4000", L"Rec.2020 ST2084 (4000 nits)"},
    {L"DCDM", L"DCDM"},
    {L"DCDM_P3D60", L"DCDM (P3D60 Limited)"},
    {L"DCDM_P3D65", L"DCDM (P3D65 Limited)"},
};

// This set and the next list single words. A pair of listed words can still lack a row in
// HdrTransformTable, as PQ with HLG does.
const std::set<std::wstring> EotfSet = {L"RURI3", L"PQ", L"HLG_VARIABLE", L"RURI3LIVE"};

const std::set<std::wstring> OotfSet = {L"BYPASS", L"RURI3LIVE", L"PQ", L"HLG"};

// The key is the EOTF word, then the OOTF word. "None" is a real text, so such rows still pass
// BuildColorParam's test that all three names are filled.
const std::map<std::pair<std::wstring, std::wstring>, HdrNames> HdrTransformTable = {
    {{L"RURI3", L"BYPASS"}, {L"Un-Q-Log3", L"None", L"Q-Log3"}},
    {{L"RURI3", L"RURI3LIVE"}, {L"Un-Q-Log3-Vader", L"None", L"Q-Log3"}},
    {{L"RURI3", L"PQ"}, {L"Un-Q-Log3-PQootf", L"None", L"Q-Log3"}},
    {{L"PQ", L"BYPASS"}, {L"Un-Q-Log3", L"None", L"PQ"}},
    {{L"PQ", L"RURI3LIVE"}, {L"Un-Q-Log3-Vader", L"None", L"PQ"}},
    {{L"PQ", L"PQ"}, {L"Un-Q-Log3-PQootf", L"None", L"PQ"}},
    {{L"HLG_VARIABLE", L"BYPASS"}, {L"Un-Q-Log3", L"InvHLG1000", L"HLG"}},
    {{L"HLG_VARIABLE", L"RURI3LIVE"}, {L"Un-Q-Log3-Vader", L"InvHLG1000", L"HLG"}},
    {{L"HLG_VARIABLE", L"HLG"}, {L"Un-Q-Log3", L"None", L"HLG"}},
    // As stored: the live curve on both sides keeps the plain first transform.
    {{L"RURI3LIVE", L"RURI3LIVE"}, {L"Un-Q-Log3", L"None", L"Q-Log3"}},
};
