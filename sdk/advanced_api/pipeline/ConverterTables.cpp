/*
 * Translates frame formats, picture sizes and framing settings into the library's numeric codes,
 * and computes the bytes each input plane needs. The functions keep no state apart from constant
 * tables. For RAW frames the result of RawInputMode is fed to RawOutputSizeCode, which searches
 * the same table backwards to find the full picture size. Format and size lookups report a miss as
 * -1, except ScaledSizeCode, which falls back to a general code.
 */
#include "pipeline/ConverterTables.h"

#include <array>
#include <map>
#include <tuple>
#include <utility>

namespace {

using Size = std::pair<std::uint32_t, std::uint32_t>;

}  // namespace

std::int32_t LibraryPixelFormat(const VideoFrameFormat& f) {
  // Rounds the depth up to whole bytes, so 10 and 12 bits both match the 16-bit rows. 8 bits stay
  // 8, for which there is no row, and give -1.
  const std::uint32_t bits = (f.bits + 7) / 8 * 8;
  struct Row {
    std::uint32_t bits, kind, model, layout;
    std::int32_t code;
  };
  // Columns are rounded bits, sample kind, colour model, chroma layout and resulting code. A
  // 10-bit frame of kind 0, model 1 and layout 2 therefore yields 9.
  static constexpr Row rows[] = {
      {16, 0, 0, 1, 1}, {16, 0, 1, 1, 6},  {16, 0, 1, 2, 9},  {16, 1, 0, 1, 3},  {32, 1, 0, 1, 0},
      {16, 0, 1, 4, 13}, {16, 0, 1, 7, 8}, {16, 0, 1, 9, 10}, {16, 0, 0, 8, 11}, {16, 0, 0, 5, 12},
  };
  for (const Row& r : rows)
    if (r.bits == bits && r.kind == f.sampleKind && r.model == f.colorModel && r.layout == f.chromaLayout) return r.code;
  return -1;
}

std::int32_t RawInputMode(std::uint32_t codec, bool highFrameRate, std::uint32_t width, std::uint32_t height) {
  // Keyed by codec, high frame rate and whether the width is at most 2048. Only codec 5 has a
  // high-frame-rate row, and only for wider pictures; other codecs asked for that rate yield -1.
  static const std::map<std::tuple<std::uint32_t, bool, bool>, std::int32_t> byWidth = {
      {{5, false, false}, 0},   {{5, true, false}, 1},   {{6, false, false}, 16},  {{6, false, true}, 17},
      {{7, false, false}, 32},  {{7, false, true}, 33},  {{8, false, false}, 48},  {{8, false, true}, 49},
      {{11, false, false}, 64}, {{11, false, true}, 65}, {{12, false, false}, 80}, {{12, false, true}, 81},
  };
  // Keyed by codec and exact size, so near sizes are distinct: 6054x3192 belongs to codec 14 and
  // 6052x3192 to codec 17. Each mode appears once, which is what lets FullSizeOfMode invert the
  // table.
  static const std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::int32_t> bySize = {
      {{13, 3840, 2160}, 96},   {{13, 4096, 2160}, 112},  {{14, 3840, 2160}, 97},   {{14, 4096, 2160}, 113},
      {{14, 4096, 3024}, 129},  {{14, 6048, 4032}, 241},  {{14, 6054, 3272}, 209},  {{14, 6054, 3192}, 177},
      {{14, 4096, 3432}, 145},  {{14, 5674, 3192}, 193},  {{14, 6048, 2534}, 161},  {{14, 4096, 1716}, 117},
      {{15, 3840, 2160}, 0xF000}, {{15, 1920, 1080}, 0xF001}, {{16, 5434, 3056}, 257}, {{16, 5792, 3056}, 273},
      {{16, 5792, 4854}, 289},  {{16, 7680, 4320}, 305},  {{16, 8192, 4320}, 321},  {{16, 8640, 5760}, 337},
      {{16, 5792, 4276}, 353},  {{16, 8192, 3432}, 369},  {{16, 5480, 2296}, 385},  {{16, 8100, 4556}, 401},
      {{16, 8640, 4556}, 417},  {{17, 5760, 3240}, 513},  {{17, 8632, 4856}, 529},  {{17, 5760, 3036}, 545},
      {{17, 8632, 4552}, 561},  {{17, 6052, 3192}, 577},  {{17, 4096, 2160}, 593},  {{17, 6052, 3404}, 609},
      {{17, 4256, 3192}, 625},  {{17, 3840, 2160}, 626},
  };
  // Codecs up to 12 look at the width only; later ones ignore the frame rate and need the exact
  // size.
  if (codec <= 12) {
    const auto it = byWidth.find({codec, highFrameRate, width <= 2048});
    return it == byWidth.end() ? -1 : it->second;
  }
  const auto it = bySize.find({codec, width, height});
  return it == bySize.end() ? -1 : it->second;
}

namespace {

// The picture size that defines a RAW input mode (table R1 read backwards;
// the width-keyed modes: 4096x2160, or 2048x1080 at or below 2048 wide).
bool FullSizeOfMode(std::int32_t mode, Size* out) {
  // Modes 16 and 17 come from the width-keyed table, which holds no sizes to search, so theirs are
  // given directly.
  if (mode == 16) {
    *out = {4096, 2160};
    return true;
  }
  if (mode == 17) {
    *out = {2048, 1080};
    return true;
  }
  // Tries each codec and size until RawInputMode returns the wanted mode: 177 is found at codec 14
  // with 6054x3192.
  for (std::uint32_t codec = 13; codec <= 17; ++codec) {
    // Must contain every size used in the size-keyed table; a new row there whose size is absent
    // here cannot be resolved to its full size.
    static const Size sizes[] = {{3840, 2160}, {4096, 2160}, {4096, 3024}, {6048, 4032}, {6054, 3272},
                                 {6054, 3192}, {4096, 3432}, {5674, 3192}, {6048, 2534}, {4096, 1716},
                                 {1920, 1080}, {5434, 3056}, {5792, 3056}, {5792, 4854}, {7680, 4320},
                                 {8192, 4320}, {8640, 5760}, {5792, 4276}, {8192, 3432}, {5480, 2296},
                                 {8100, 4556}, {8640, 4556}, {5760, 3240}, {8632, 4856}, {5760, 3036},
                                 {8632, 4552}, {6052, 3192}, {6052, 3404}, {4256, 3192}};
    for (const Size& s : sizes) {
      if (RawInputMode(codec, false, s.first, s.second) == mode) {
        *out = s;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// Full size gives 256 and half size in both directions 512. Mode 33 joins group 17, so 2048x1080
// yields 256 and 1024x540 yields 512.
std::int32_t RawOutputSizeCode(std::int32_t inputMode, std::uint32_t width, std::uint32_t height) {
  std::int32_t group = inputMode;
  if (inputMode == 1 || inputMode == 32 || inputMode == 48 || inputMode == 64 || inputMode == 80) group = 16;
  if (inputMode == 33 || inputMode == 49 || inputMode == 65 || inputMode == 81) group = 17;
  // Mode 0 is the only one with codes for outputs of 8192x4320 and 7680x4320, so it is handled
  // before the full-size search.
  if (group == 0) {
    if (width == 8192 && height == 4320) return 0x1100;
    if (width == 7680 && height == 4320) return 0x1200;
    if (width == 4096 && height == 2160) return 256;
    if (width == 2048 && height == 1080) return 512;
    return -1;
  }
  Size full;
  if (!FullSizeOfMode(group, &full)) return -1;
  if (width == full.first && height == full.second) return 256;
  // Mode 0xF001, which is codec 15 at 1920x1080, has no half-size output.
  if (group != 0xF001 && width == full.first / 2 && height == full.second / 2) return 512;
  return -1;
}

// Matches exact sizes only. Callers that pass large as false get -1 for the three sizes above 4096
// wide.
std::int32_t FixedSizeCode(std::uint32_t width, std::uint32_t height, bool large) {
  const Size s{width, height};
  if (s == Size{4096, 2160}) return 0x5100;
  if (s == Size{3840, 2160}) return 0x5200;
  if (s == Size{2048, 1080}) return 0x7100;
  if (s == Size{1920, 1080}) return 0x7200;
  if (large) {
    if (s == Size{8192, 4320}) return 0x1100;
    if (s == Size{7680, 4320}) return 0x1200;
    if (s == Size{6144, 3240}) return 0x3100;
  }
  return -1;
}

// Never returns -1: sizes without their own code become 0xF001. That includes 6144x3240, because
// the large sizes are not asked for here.
std::int32_t ScaledSizeCode(std::uint32_t width, std::uint32_t height) {
  if (width == 8192 && height == 4320) return 0xF100;
  if (width == 7680 && height == 4320) return 0xF200;
  const std::int32_t code = FixedSizeCode(width, height, false);
  return code < 0 ? 0xF001 : code;
}

// Mode 0 and modes past the table give 0/0, the same values SetGeometry uses to clear a marker.
// The order of the entries is fixed, since DefaultAspectMode returns indices into it.
void AspectOfMode(std::uint32_t mode, std::uint32_t* numerator, std::uint32_t* denominator) {
  static constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 16> aspects = {{
      {0, 0}, {4, 3}, {13, 9}, {14, 9}, {15, 9}, {16, 9}, {4096, 2160}, {9, 16},
      {1, 1}, {143, 100}, {166, 100}, {185, 100}, {2, 1}, {22, 10}, {235, 100}, {4096, 1716},
  }};
  const auto a = mode < aspects.size() ? aspects[mode] : std::pair<std::uint32_t, std::uint32_t>{0, 0};
  *numerator = a.first;
  *denominator = a.second;
}

// Compares from wide to narrow, with limits just under the exact ratios: 16/9 is about 1.778 and
// passes 1.77, 4096/2160 is about 1.896 and passes 1.89. A ratio of 2.35 falls to mode 6, and
// anything under 1.77 to mode 10.
std::uint32_t DefaultAspectMode(double a) {
  if (a >= 2.38) return 15;
  if (a >= 1.89) return 6;
  if (a >= 1.85) return 11;
  if (a >= 1.77) return 5;
  return 10;
}

// Settings 0 to 6 pass through unchanged; larger ones mean no desqueeze code.
std::uint32_t DesqueezeCode(std::uint32_t anamorphic) { return anamorphic <= 6 ? anamorphic : 0; }

// Not a plain subtraction: 2 stays 2 while 3 becomes 1. Values outside 1 to 4, zero included, give
// -1.
std::int32_t FlipCode(std::uint32_t flip) {
  switch (flip) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    case 4: return 3;
    default: return -1;
  }
}

PlaneNeeds InputPlaneNeeds(std::int32_t pixelFormat, std::uint32_t width, std::uint32_t height) {
  // Widened to 64 bits so that the products below cannot wrap at 32 bits.
  const std::uint64_t w = width;
  const std::uint64_t h = height;
  // Bytes of one chroma plane with half the width, full height and two bytes per sample. An odd
  // width rounds up, and 1920x1080 needs 960 * 1080 * 2 = 2073600.
  const std::uint64_t chroma = (w + 1) / 2 * h * 2;
  PlaneNeeds n;
  switch (pixelFormat) {
    case 0: n = {{w * h * 4, w * h * 4, w * h * 4}}; break;
    case 1:
    case 3:
    case 6: n = {{w * h * 2, w * h * 2, w * h * 2}}; break;
    case 9: n = {{w * h * 2, chroma, chroma}}; break;
    // Rows are made of 128-byte groups of 48 pixels, and a partial group counts in full: 1920
    // pixels take 40 groups or 5120 bytes, 1921 take 41 or 5248.
    case 8: n = {{(w + 47) / 48 * 128 * h, 0, 0}}; break;
    case 10: n = {{w * h * 8, 0, 0}}; break;
    case 11:
    case 12: n = {{w * h * 4, 0, 0}}; break;
    // The second plane holds as many bytes as two separate chroma planes would.
    case 13: n = {{w * h * 2, chroma * 2, 0}}; break;
    default: break;
  }
  return n;
}
