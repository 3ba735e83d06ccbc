// The colour vocabulary of the exporter: source material and range, bake
// modes, grading colour spaces with their gamut and tone curve, the ACES look
// and output transforms and the HDR transforms, with the tables of allowed
// combinations. Same conventions as ValueTables.h.
//
// Gamut codes: 1 Q-Gamut, 2 Q-Gamut3, 3 Q-Gamut3.Cine, 4 ACES (linear bake),
// 5 ACES (ACEScc / ACEScct grading), 7 Rec.709, 8 Rec.2020, 10 P3 DCI,
// 11 P3 D60. A gamma name names one of the engine's tone curves; "" names
// none.
#pragma once

#include "ValueTables.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A gamut code with the tone curve that goes with it.
struct GamutAndGamma {
  std::int32_t gamut = 0;
  std::wstring gamma;
};

// The three names of an HDR conversion: first transform, second transform
// ("None" when there is none) and output curve.
struct HdrNames {
  std::wstring in;
  std::wstring inverse;
  std::wstring out;
};

// `material` word to the material code.
extern const WordTable MaterialTable;
// `range` word to the signal-range code.
extern const WordTable RangeTable;
// Material code to the range codes allowed with it.
extern const std::map<std::int32_t, std::vector<std::int32_t>> MaterialRangeTable;
// `invootf` word to the inverse-OOTF code.
extern const WordTable InvOotfTable;
// Material code to the inverse-OOTF codes allowed with it, default first.
extern const std::map<std::int32_t, std::vector<std::int32_t>> MaterialInvOotfTable;
// `bake` word to the bake mode.
extern const WordTable BakeModeTable;
// Bake mode to the gamut and curve the output is baked into (no row for
// INPUT and ALL).
extern const std::map<std::int32_t, GamutAndGamma> BakeColorTable;
// `grading` word to the grading code.
extern const WordTable GradingTable;
// Grading code to its gamut and curve (no row for CUSTOM).
extern const std::map<std::int32_t, GamutAndGamma> GradingColorTable;
// `color` word to a gamut code (grading CUSTOM).
extern const WordTable ColorGamutTable;
// `tone` word to the engine's curve name (grading CUSTOM).
extern const std::map<std::wstring, std::wstring> ToneTable;
// `looktransform` word to the look-transform code.
extern const std::map<std::wstring, std::wstring> LookTransformTable;
// `outputtransform` word to the ACES output transform name, spelled as the
// LUT files are named.
extern const std::map<std::wstring, std::wstring> OutputTransformTable;
// Words allowed for `eotf` and `ootf`.
extern const std::set<std::wstring> EotfSet;
extern const std::set<std::wstring> OotfSet;
// (eotf word, ootf word) to the HDR names.
extern const std::map<std::pair<std::wstring, std::wstring>, HdrNames> HdrTransformTable;
