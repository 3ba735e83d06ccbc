// The exporter's constant vocabularies: option words to the values the engine
// understands (format ids, bit depths, picture sizes, frame-rate modes, flip,
// compression and frame-marker codes), the output naming vocabularies and the
// texts printed for engine result codes. The colour vocabulary is in
// ColorTables.h.
//
// Every table is a program-wide constant, complete before main runs and never
// changed. Text keys are upper case (or digits and punctuation) and compare
// exactly; readers upper-case an option's text first where validation says
// so. A missing key is reported by the reader, never by the table. Lists hold
// their default first.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// Option word to number.
using WordTable = std::map<std::wstring, std::int32_t>;

// The video format of a `video` word: the job's format id and the codec
// profile text ("" where the format has none; the recording class for Helvo).
struct CodecEntry {
  std::int32_t formatId = -1;
  std::wstring profile;
};

// A picture size; negative sizes are relative to the source ({-1, -1} its
// own size, {-2, -2} half of it).
struct PictureSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  auto operator<=>(const PictureSize&) const = default;
};

// A size of OutputSizeSet's list with its half size.
struct SizeWithHalf {
  PictureSize size;
  PictureSize half;
};

// `video` word to format id and profile text (no TIFF row: the exporter does
// not write TIFF).
extern const std::map<std::wstring, CodecEntry> CodecTable;
// `video` word to the bit depths its codec accepts, default first (every
// CodecTable key but "NONE").
extern const std::map<std::wstring, std::vector<std::int32_t>> CodecDepthTable;
// Output height to the Helvo recording classes accepted there, default first.
extern const std::map<std::int32_t, std::vector<std::wstring>> HelvoClassTable;
// `resolution` word to a picture size.
extern const std::map<std::wstring, PictureSize> ResolutionTable;
// Format ids for which relative sizes are allowed (DPX, OpenEXR).
extern const std::set<std::int32_t> RelativeSizeFormats;
// The ten named sizes of ResolutionTable; scaling and de-squeeze are read
// only at these sizes.
extern const std::set<PictureSize> StandardSizeSet;
// The 22 sizes after the standard ones in OutputSizeSet's list, each with its
// half size.
extern const std::array<SizeWithHalf, 22> OutputSizePairs;
// Every size an explicitly sized output may have (53 distinct sizes).
extern const std::set<PictureSize> OutputSizeSet;

// The half sizes of the last 15 pairs of OutputSizePairs, which the job
// set-up reads on their own.
inline constexpr PictureSize kHalf8640x5760{4320, 2880};
inline constexpr PictureSize kHalf5792x4854{2896, 2427};
inline constexpr PictureSize kHalf5792x3056{2896, 1528};
inline constexpr PictureSize kHalf5434x3056{2717, 1528};
inline constexpr PictureSize kHalf5792x4276{2896, 2138};
inline constexpr PictureSize kHalf8192x3432{4096, 1716};
inline constexpr PictureSize kHalf5480x2296{2740, 1148};
inline constexpr PictureSize kHalf8100x4556{4050, 2278};
inline constexpr PictureSize kHalf8640x4556{4320, 2278};
inline constexpr PictureSize kHalf8632x4856{4316, 2428};
inline constexpr PictureSize kHalf8632x4552{4316, 2276};
inline constexpr PictureSize kHalf6052x3404{3026, 1702};
inline constexpr PictureSize kHalf6052x3192{3026, 1596};
inline constexpr PictureSize kHalf5760x3240{2880, 1620};
inline constexpr PictureSize kHalf5760x3036{2880, 1518};

// `compression` word to the OpenEXR compression code.
extern const WordTable ExrCompressionTable;
// `quality` word to the processing-quality code (1 QUALITY, 0 SPEED).
extern const WordTable QualityTable;
// `flip` word to FLIP_TYPE.
extern const WordTable FlipTable;
// `changefps` word to a FRAMEMODE value (bit pattern of the unsigned word).
extern const WordTable FrameRateTable;
// `scaling` word to the scaling mode.
extern const WordTable ScalingTable;
// `desqueeze` word to the de-squeeze code.
extern const WordTable DesqueezeTable;
// `aspect` word to the frame-marker aspect code.
extern const WordTable AspectRatioTable;
// Scaling mode to the same mode with frame markers shown.
extern const std::map<std::int32_t, std::int32_t> MarkerModeTable;
// `markermask` word to the marker mask code.
extern const WordTable MarkerMaskTable;
// `markerintensity` word to the marker line intensity.
extern const WordTable MarkerIntensityTable;
// `audio` word to the audio format id.
extern const WordTable AudioFormatTable;
// `duplication` word to the duplication mode.
extern const WordTable DuplicationTable;
// Separators allowed between an output name and its number.
extern const std::set<std::wstring> DelimiterSet;

// Engine result code to the text printed for it; at() of an unknown code
// throws std::out_of_range.
extern const std::map<std::uint32_t, std::string> ErrorMessageTable;
