/*
 * Checks picture size, colour choices and frame range against the source clip, and fills the
 * common part of the transcode job. Sizes are resolved in a working copy: CopyVideoValues makes
 * it, LargestFrameSize replaces zeros, then CheckOutputSize turns negative values into pixels and
 * may reset the quality. The permitted combinations sit in static tables built on first use.
 * CheckOutputSize and ComputeFrameRange print their own refusals, while CheckBakeMode and
 * CheckGradingCombination only return false and leave the message to the caller.
 */
#include "JobSetup.h"

#include "ColorTables.h"
#include "Console.h"

#include "platform/os/PathText.h"

#include <fendrel/Transcoder.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace {

using SizeSet = std::map<PictureSize, bool>;  // allowed size -> keeps quality

// What one source permits: the exact output sizes, and whether the relative size -2 may be asked
// for.
struct ResolutionEntry {
  SizeSet sizes;
  bool halfSize = false;
};

using ResolutionKey = std::tuple<std::uint32_t, std::int32_t, std::int32_t>;

const std::vector<PictureSize> kHd = {{2048, 1080}, {1920, 1080}, {2048, 858}, {1998, 1080}};
// Each size is twice the kHd entry at the same position, so half of a 4K source size is found in
// kHd.
const std::vector<PictureSize> k4k = {{4096, 2160}, {3840, 2160}, {4096, 1716}, {3996, 2160}};
const std::vector<PictureSize> k8k = {{8192, 4320}, {7680, 4320}};

void Add(SizeSet& set, const std::vector<PictureSize>& sizes, bool quality) {
  // emplace keeps an existing entry, so for a size added twice the first quality flag stands.
  for (const PictureSize& s : sizes) set.emplace(s, quality);
}

SizeSet Full(bool quality) {
  SizeSet s;
  Add(s, kHd, quality);
  Add(s, k4k, quality);
  Add(s, k8k, quality);
  return s;
}

const std::map<ResolutionKey, ResolutionEntry>& SourceResolutionTable() {
  static const std::map<ResolutionKey, ResolutionEntry> table = [] {
    std::map<ResolutionKey, ResolutionEntry> t;
    const auto put = [&t](std::uint32_t codec, std::int32_t w, std::int32_t h, SizeSet set, bool half) {
      t[{codec, w, h}] = ResolutionEntry{std::move(set), half};
    };
    // Adds the source's own size and its half to the standard ones. The integer division agrees
    // with what CheckOutputSize computes for -2: a 6054x3192 source gives 3027x1596 in both
    // places.
    const auto fullNative = [](std::int32_t w, std::int32_t h) {
      SizeSet s = Full(true);
      s.emplace(PictureSize{w, h}, true);
      s.emplace(PictureSize{w / 2, h / 2}, true);
      return s;
    };
    SizeSet hfr;
    Add(hfr, kHd, true);
    Add(hfr, k4k, false);
    Add(hfr, k8k, false);
    // CheckOutputSize makes the key 0x10005 from codec 5 when the clip reports a high frame rate.
    // Sizes above kHd are allowed here but lose the chosen quality.
    put(0x10005, 4096, 2160, hfr, true);
    for (std::uint32_t c : {6u, 7u, 8u, 11u, 12u}) {
      put(c, 4096, 2160, Full(true), true);
      put(c, 2048, 1080, Full(true), true);
    }
    put(9, 1920, 1080, Full(false), false);
    for (PictureSize s : {PictureSize{4096, 2160}, PictureSize{3840, 2160}, PictureSize{2048, 1080},
                          PictureSize{1920, 1080}})
      put(10, s.width, s.height, Full(false), false);
    put(13, 3840, 2160, Full(true), true);
    put(13, 4096, 2160, Full(true), true);
    for (PictureSize s : {PictureSize{3840, 2160}, PictureSize{4096, 2160}, PictureSize{4096, 1716}})
      put(14, s.width, s.height, Full(true), true);
    for (PictureSize s : {PictureSize{4096, 3024}, PictureSize{6048, 4032}, PictureSize{4096, 3432},
                          PictureSize{6054, 3192}, PictureSize{6054, 3272}, PictureSize{5674, 3192},
                          PictureSize{6048, 2534}})
      put(14, s.width, s.height, fullNative(s.width, s.height), true);
    SizeSet upTo4k;
    Add(upTo4k, kHd, true);
    Add(upTo4k, k4k, true);
    put(15, 3840, 2160, upTo4k, true);
    SizeSet hd;
    Add(hd, kHd, true);
    put(15, 1920, 1080, hd, true);
    put(16, 7680, 4320, Full(true), true);
    put(16, 8192, 4320, Full(true), true);
    SizeSet scope = Full(true);
    // Only the native size needs adding, because its half, 4096x1716, is already in k4k.
    scope.emplace(PictureSize{8192, 3432}, true);
    put(16, 8192, 3432, scope, true);
    for (PictureSize s : {PictureSize{5434, 3056}, PictureSize{5792, 3056}, PictureSize{5792, 4854},
                          PictureSize{5792, 4276}, PictureSize{8640, 5760}, PictureSize{5480, 2296},
                          PictureSize{8100, 4556}, PictureSize{8640, 4556}})
      put(16, s.width, s.height, fullNative(s.width, s.height), true);
    put(17, 4096, 2160, Full(true), true);
    for (PictureSize s : {PictureSize{5760, 3240}, PictureSize{5760, 3036}, PictureSize{6052, 3404},
                          PictureSize{6052, 3192}, PictureSize{8632, 4856}, PictureSize{8632, 4552}})
      put(17, s.width, s.height, fullNative(s.width, s.height), true);
    // These codecs are looked up with size 0x0 whatever the clip's size, so one row serves each.
    for (std::uint32_t c : {18u, 20u, 22u}) put(c, 0, 0, Full(false), false);
    return t;
  }();
  return table;
}

// Upper bound for sizes the user left at zero; an explicit size is not limited by it, only by the
// resolution table.
PictureSize LargestFor(std::int32_t videoFormat) {
  switch (videoFormat) {
    case 6: return {1920, 1080};
    case 5: return {2048, 1080};
    case 7: return {4096, 2160};
    default: return {8640, 5760};
  }
}

void NotSupported() { PrintFailure("this resolution is not supported"); }

}  // namespace

VideoValues CopyVideoValues(const VideoOptions& video) {
  VideoValues v;
  v.videoFormat = video.videoFormat;
  v.width = video.width;
  v.height = video.height;
  v.bitDepth = video.bitDepth;
  v.quality = video.quality;
  v.profile = video.helvoClass;
  v.exrCompression = video.exrCompression;
  v.desqueeze = video.desqueeze;
  v.changeFps = video.changeFps;
  v.sharpness = video.sharpness;
  return v;
}

// The result is the output kind: 0 makes Export skip the colour step, and 1 or 2 is the second
// half of the key in CheckBakeMode.
int SelectVideoFormat(std::int32_t videoFormat) {
  switch (videoFormat) {
    case 1:
    case 3: return 1;
    case 5:
    case 6:
    case 7: return 2;
    default: return 0;
  }
}

// Each axis is filled on its own. For format 6 and a 4096x2160 clip, 0x0 becomes 1920x1080, while
// a given width of 2048 is kept and only the height becomes 1080.
void LargestFrameSize(VideoValues& video, const corvel::VIDEO_FORMAT& clip) {
  const PictureSize largest = LargestFor(video.videoFormat);
  if (video.width == 0) video.width = std::min<std::int32_t>(clip.width, largest.width);
  if (video.height == 0) video.height = std::min<std::int32_t>(clip.height, largest.height);
}

bool CheckOutputSize(VideoValues& video, corvel::IClipMeta& meta) {
  corvel::VIDEO_FORMAT format;
  meta.GetVideoFormat(&format);
  std::uint32_t codec = 0;
  meta.GetVideoCodec(&codec);
  std::int32_t keyWidth = format.width;
  std::int32_t keyHeight = format.height;
  // Must match the 0x0 rows of the table.
  if (codec == 18 || codec == 20 || codec == 22) keyWidth = keyHeight = 0;
  if (codec == 5) {
    bool hfr = false;
    meta.IsHighFrameRate(&hfr);
    if (hfr) codec = 0x10005;
  }
  const auto& table = SourceResolutionTable();
  const auto entry = table.find({codec, keyWidth, keyHeight});
  if (entry == table.end()) {
    NotSupported();
    return false;
  }
  // A negative value is a divisor of the source size, and both axes are then treated as divisors.
  // Mixing in a positive one is refused by the lookup below: a height of 1080 on a 2160 source
  // gives -(2160 / 1080) = -2, which no row contains.
  if (video.width < 0 || video.height < 0) {
    if (!entry->second.halfSize && (video.width == -2 || video.height == -2)) {
      NotSupported();
      return false;
    }
    // A source without a size has no relative size.
    if (format.width == 0 || format.height == 0 || video.width == 0 || video.height == 0) {
      NotSupported();
      return false;
    }
    // With width -2 on a 4096 source, 4096 / -2 is -2048, negated to 2048; -1 gives the source
    // width. The cast keeps the division signed.
    video.width = -(static_cast<std::int32_t>(format.width) / video.width);
    video.height = -(static_cast<std::int32_t>(format.height) / video.height);
  }
  const auto size = entry->second.sizes.find(PictureSize{video.width, video.height});
  if (size == entry->second.sizes.end()) {
    NotSupported();
    return false;
  }
  // The size is accepted but the quality drops to 0. FillJob copies this value into the job, so it
  // has to run after this check.
  if (!size->second) video.quality = 0;
  return true;
}

// Looks up the pair of source colour and output kind; a pair without a row is refused. For source
// 2, bake mode 5 passes with kind 1 but not with kind 2.
bool CheckBakeMode(std::int32_t sourceColour, int outputKind, std::int32_t bakeMode) {
  using Key = std::pair<std::int32_t, int>;
  static const std::map<Key, std::set<std::int32_t>> table = [] {
    std::map<Key, std::set<std::int32_t>> t;
    t[{1, 1}] = {0, 1, 2, 3, 4, 5, 6, 7};
    t[{1, 2}] = {1, 3, 4, 6, 7};
    t[{2, 1}] = {0, 1, 5, 6, 7};
    t[{2, 2}] = {1, 6, 7};
    for (std::int32_t c : {3, 4, 5, 8, 9, 10, 11, 12, 13, 14}) {
      t[{c, 1}] = {2, 3, 4, 5, 6, 7};
      t[{c, 2}] = {3, 4, 6, 7};
    }
    for (std::int32_t c : {6, 7}) {
      t[{c, 1}] = {7};
      t[{c, 2}] = {7};
    }
    return t;
  }();
  const auto hit = table.find({sourceColour, outputKind});
  return hit != table.end() && hit->second.count(bakeMode) != 0;
}

bool CheckGradingCombination(std::int32_t sourceColour, std::int32_t outputGamut) {
  static const std::map<std::int32_t, std::set<std::int32_t>> table = [] {
    std::map<std::int32_t, std::set<std::int32_t>> t;
    t[1] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    t[2] = {1, 4, 5, 6, 7, 10, 11};
    for (std::int32_t c : {3, 4, 5, 8, 9, 10, 11, 12, 13}) t[c] = {2, 3, 4, 5, 6, 7, 8, 10, 11};
    // Copies of row 1, which therefore has to be filled first.
    t[6] = t[1];
    t[7] = t[1];
    t[14] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    return t;
  }();
  const auto hit = table.find(sourceColour);
  return hit != table.end() && hit->second.count(outputGamut) != 0;
}

// Returns 1 when value was set, 0 for empty text, leaving the caller's default in place, and -1
// for text that cannot be read. A plain number is a frame position as it stands; other text is a
// timecode, from which start is subtracted. At 24 frames per second with start 86400, 01:00:10:00
// is frame 86640 and gives 240.
int ParseFramePosition(const std::wstring& text, std::int32_t& value, corvel::FRAMEMODE mode, std::int32_t start) {
  if (text.empty()) return 0;
  std::size_t i = 0;
  if (text[0] == L'+' || text[0] == L'-') i = 1;
  // A sign alone has no digits and goes on to the timecode reader.
  bool digits = i < text.size();
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < L'0' || text[k] > L'9') digits = false;
  if (digits) {
    // wcstoll sets errno on overflow but does not clear it on success. A number outside 32 bits is
    // not taken here and falls through to the timecode reader.
    errno = 0;
    wchar_t* end = nullptr;
    const long long n = std::wcstoll(text.c_str(), &end, 10);
    if (errno == 0 && n >= INT32_MIN && n <= INT32_MAX) {
      value = static_cast<std::int32_t>(n);
      return 1;
    }
  }
  corvel::CTimecode tc(0, mode);
  if (!tc.SetString(text, false)) return -1;
  // A timecode before the clip's start gives a negative position, which ComputeFrameRange refuses.
  value = static_cast<std::int32_t>(static_cast<std::int64_t>(tc.GetFrame()) - start);
  return 1;
}

bool UsesLutDataRamp(const ColorOptions& colour) {
  return colour.bakeMode == 7 || (colour.bakeMode == 6 && colour.outputGamut != 4);
}

// Bake modes 1, 3 and 4 decide alone. Mode 7 depends on the grading: it needs all three HDR names,
// or gamut 5 with a matching output transform.
bool IsLogOrHdrOutput(const ColorOptions& colour) {
  const std::int32_t bake = colour.bakeMode;
  if (bake == 1 || bake == 3 || bake == 4) return true;
  if (bake != 7) return false;
  if (!colour.hdrIn.empty() && !colour.hdrInverse.empty() && !colour.hdrOut.empty()) return true;
  if (colour.outputGamut == 5) {
    // ACES grading: an ST2084 (PQ) or HLG output transform.
    const std::wstring& path = colour.acesLookOutput;
    const std::size_t slash = path.find(L'/');
    // Only the part after the first slash is searched, so a match in the look name does not count.
    // Without a slash the output is empty and nothing matches.
    const std::wstring output = slash == std::wstring::npos ? std::wstring() : path.substr(slash + 1);
    return output.find(L"ST2084") != std::wstring::npos || output.find(L"HLG") != std::wstring::npos;
  }
  return false;
}

// Clears the whole record, so it must run before the format builders. Both formats start as
// FORMAT_NONE, which Export later tests to find a job with nothing to write. Quality comes from
// the working copy, since the size check may have reset it.
void FillJob(corvel::TRANSCODE_PARAM& job, const VideoOptions& video, const VideoValues& working,
             const OutputOptions& output, const ColorParam& colour, int dumpMode) {
  job = corvel::TRANSCODE_PARAM{};
  job.video_format = corvel::FORMAT_NONE;
  job.output_path.clear();
  job.start_number = output.startIndex;
  job.color_param = colour;
  job.debayer.quality = static_cast<std::uint32_t>(working.quality);
  job.debayer.dist_correction = false;
  job.export_cdl = false;
  job.audio_format = corvel::FORMAT_NONE;
  job.framing.flip = static_cast<std::uint32_t>(video.flip);
  job.framing.anamorphic = static_cast<std::uint32_t>(video.desqueeze);
  job.framing.aspect = static_cast<std::uint32_t>(video.aspect);
  job.framing.scaling = static_cast<std::uint32_t>(video.scaling);
  job.framing.thickness = static_cast<std::uint32_t>(video.markerThickness);
  job.framing.intensity = static_cast<std::uint32_t>(video.markerIntensity);
  job.framing.mask = static_cast<std::uint32_t>(video.markerMask);
  // Dump modes 4, 5 and 6 become CSV modes 0, 1 and 2.
  if (dumpMode >= 4 && dumpMode <= 6)
    job.video_param = static_cast<corvel::ITranscoder::CSV_MODE>(dumpMode - 4);
}

// Positions count from 0 at the clip's start and both ends are included, so a clip of 100 frames
// defaults to 0 to 99.
std::optional<TranscodeRange> ComputeFrameRange(const InputOptions& input, std::int32_t changeFps,
                                                corvel::IClip* clip, corvel::IClipMeta& meta) {
  corvel::CTimecode startTc;
  corvel::CTimecode durationTc;
  corvel::FRAMEMODE mode = corvel::FRAMEMODE_NONE;
  meta.GetStartTimecode(&startTc);
  meta.GetDurationTimecode(&durationTc);
  meta.GetFrameMode(&mode);
  const auto start = static_cast<std::int32_t>(startTc.GetFrame());
  const auto length = static_cast<std::int32_t>(durationTc.GetFrame());
  std::int32_t in = 0;
  std::int32_t out = length - 1;
  // With a changed frame rate the in, out and duration options are not read and the whole clip is
  // used.
  if (changeFps == 0) {
    if (ParseFramePosition(input.inPoint, in, mode, start) < 0 || in < 0) {
      InvalidParameterText("in");
      return std::nullopt;
    }
    if (ParseFramePosition(input.outPoint, out, mode, start) < 0 || out < 0 || out > length - 1) {
      InvalidParameterText("out");
      return std::nullopt;
    }
    // Duration counts only when no out point is given. With 100 frames, in 10 and duration 20, out
    // becomes 10 + 20 - 1 = 29, and the longest duration accepted is 90.
    if (input.outPoint.empty()) {
      std::int32_t d = length - in;
      // Start is 0 because a duration is a length, not a position in the clip.
      const int parsed = ParseFramePosition(input.duration, d, mode, 0);
      // An in point at or beyond the clip's end leaves d below 1 and is refused here, even without
      // a duration.
      if (parsed < 0 || d < 1 || d > length - in) {
        InvalidParameterText("duration");
        return std::nullopt;
      }
      if (parsed == 1) out = in + d - 1;
    }
    // Can only be true when an out point was given, since the duration branch ensures at least one
    // frame.
    if (in > out) {
      PrintFailure("invalid <in> or <out> parameter");
      return std::nullopt;
    }
  }
  return TranscodeRange{clip, in, out};
}

std::wstring JoinOutputPath(const std::wstring& folder, const std::wstring& name) {
  using platform::os::PathFromWide;
  // The path operator adds a separator only where one is needed; an absolute name replaces the
  // folder.
  return platform::os::WideFromPath(PathFromWide(folder) / PathFromWide(name));
}
