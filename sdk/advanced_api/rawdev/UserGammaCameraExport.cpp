// User-gamma camera files (.GM2 with the "00000001.GG2" slot file) for the
// K70/K50 cameras and the curve editor's gammas.
//
// The check value and the scrambler of these files are our own (see the
// header): the files are not meant for real cameras.
#include "rawdev/UserGammaCameraExport.h"

#include <fendrel/Log.h>
#include "rawdev/CameraLutExport.h"
#include "rawdev/RawDevObject.h"
#include "platform/os/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace camera_export;

namespace user_gamma_export {

namespace {

// Sixteen entries can fill all sixteen bits of the mask only if no value occurs twice, so a full
// mask proves that the nibble substitution can be undone.
constexpr bool IsPermutation(const std::array<std::uint8_t, 16>& table) {
  std::uint32_t seen = 0;
  for (std::uint8_t v : table) seen |= 1u << (v & 15u);
  return seen == 0xFFFFu;
}
static_assert(IsPermutation(kNibbleHigh) && IsPermutation(kNibbleLow), "nibble tables must be invertible");
// The scrambled range ends at 192 + 1560 = 1752, below the check value at 1758, so the check value
// can be written before scrambling and stays readable.
static_assert(kScrambleAt + kScrambleLength <= kGm2Size - 2, "the check value stays outside the scrambled bytes");
static_assert(kTablesAt + 3 * kSegments * 4 == kGm2Size);

// Needs a permutation of 0 to 15: a repeated value would leave another slot at zero, and a larger
// one would index past the array.
std::array<std::uint8_t, 16> Inverse(const std::array<std::uint8_t, 16>& table) {
  std::array<std::uint8_t, 16> inverse{};
  for (std::uint8_t i = 0; i < 16; ++i) inverse[table[i]] = i;
  return inverse;
}

// Key bytes are taken lowest first and repeat every four positions; the sum wraps to eight bits.
// Position 5 uses key byte 0x96 and gives 0x9B.
std::uint8_t Addend(std::size_t position) {
  return static_cast<std::uint8_t>(((kScrambleKey >> (8 * (position % 4))) & 0xFFu) + (position & 0xFFu));
}

std::int16_t Limit16(double v) {
  // std::clamp lets NaN through, and converting NaN to an integer is undefined, so it becomes 0
  // first.
  if (std::isnan(v)) return 0;
  return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

}  // namespace

// Bytes past kCheckedBytes do not affect the result, and a shorter input is checked as far as it
// goes. The result is not complemented here; Gm2File does that when storing it.
std::uint16_t CheckValue(std::string_view bytes) {
  std::uint16_t v = kCheckInit;
  for (std::size_t i = 0; i < kCheckedBytes && i < bytes.size(); ++i) {
    v = static_cast<std::uint16_t>(v ^ (static_cast<unsigned char>(bytes[i]) << 8));
    for (int bit = 0; bit < 8; ++bit)
      v = static_cast<std::uint16_t>((v & 0x8000u) != 0 ? (v << 1) ^ kCheckPolynomial : v << 1);
  }
  return v;
}

// Works in place and leaves a file too short for the whole range unchanged. Any change to the
// steps or their order must be mirrored in Unscramble.
void Scramble(std::string& file) {
  if (file.size() < kScrambleAt + kScrambleLength) return;
  auto* b = reinterpret_cast<unsigned char*>(file.data() + kScrambleAt);
  for (std::size_t p = 0; p < kScrambleLength; ++p) {
    const std::uint8_t v = b[p];
    // At position 0, byte 0x00 becomes 0x7B through the tables, and adding 0xE1 wraps to 0x5C.
    const std::uint8_t s = static_cast<std::uint8_t>((kNibbleHigh[v >> 4] << 4) | kNibbleLow[v & 15u]);
    b[p] = static_cast<unsigned char>(s + Addend(p));
  }
  b[kScrambleLength - 1] ^= kScrambleSeed;
  // Runs downward so that each byte takes in its already chained successor; a byte therefore
  // depends on all the bytes after it in the range.
  for (std::size_t p = kScrambleLength - 1; p-- > 0;) b[p] ^= b[p + 1];
}

// Undoes Scramble's steps in reverse order: chain, seed, addend, nibble tables. It has the same
// size condition, so a file that Scramble skipped is skipped here too.
void Unscramble(std::string& file) {
  if (file.size() < kScrambleAt + kScrambleLength) return;
  static const auto high = Inverse(kNibbleHigh);
  static const auto low = Inverse(kNibbleLow);
  auto* b = reinterpret_cast<unsigned char*>(file.data() + kScrambleAt);
  // Must run upward: each step needs the next byte still in its chained form. For the same reason
  // the seed comes off the last byte only after this loop.
  for (std::size_t p = 0; p + 1 < kScrambleLength; ++p) b[p] ^= b[p + 1];
  b[kScrambleLength - 1] ^= kScrambleSeed;
  for (std::size_t p = 0; p < kScrambleLength; ++p) {
    // The subtraction wraps just as the addition did: 0x5C - 0xE1 gives 0x7B again.
    const std::uint8_t s = static_cast<std::uint8_t>(b[p] - Addend(p));
    b[p] = static_cast<unsigned char>((high[s >> 4] << 4) | low[s & 15u]);
  }
}

const std::array<std::int32_t, kSegments>& SegmentPositions() {
  static const auto positions = [] {
    // Ladder points from x(6) = -1024 to x(127), evenly by index.
    const auto& x = LadderPositions();
    constexpr std::size_t first = 6;
    constexpr std::size_t span = kLadderPoints - 1 - first;
    std::array<std::int32_t, kSegments> p{};
    for (std::size_t k = 0; k < kSegments; ++k) {
      // Adding half the divisor rounds to the nearest ladder index. With the last point at 127 the
      // span is 121, so k = 1 gives 6 + 160 / 79 = 8 and k = 79 lands exactly on 127.
      const std::size_t i = first + (k * span + (kSegments - 1) / 2) / (kSegments - 1);
      // The cap keeps positions within 16 bits, but it can make neighbouring positions equal,
      // which SegmentTables has to allow for.
      p[k] = std::min(x[i], 65535);
    }
    return p;
  }();
  return positions;
}

// Each curve must hold 65536 entries and step must not be zero. A segment is stored as a line,
// value = offset + slope x position / 512, with both numbers as signed 16-bit values.
std::string SegmentTables(const float* const curves[3], std::int32_t step, bool legal) {
  const auto& p = SegmentPositions();
  std::string out(kSegments * 2 + 3 * kSegments * 4, '\0');
  for (std::size_t k = 0; k < kSegments; ++k) {
    // The first 16 positions are stored negated; positions above 32767 keep
    // their 16-bit pattern.
    const std::int32_t stored = k < 16 ? -p[k] : p[k];
    // The mask keeps the low 16 bits: 40000 is stored as 0x9C40, and the first position, -1024,
    // negated as 0x0400.
    PutBE16(out, 2 * k, static_cast<std::uint16_t>(stored & 0xFFFF));
  }
  // Samples a curve at a position and scales the result to code values. Position 0 reads entry 512
  // / step; position -1024 gives -212 before the division, so the clamp sends it to entry 0.
  const auto value = [&](const float* curve, std::int32_t position) {
    const double raw = std::trunc(static_cast<double>(position) * kPositionToIndex + 512.0);
    const double index = std::clamp(std::floor(raw / static_cast<double>(step)), 0.0, 65535.0);
    double u = static_cast<double>(curve[static_cast<std::size_t>(index)]);
    if (legal) u = FromLegal(u);
    return u * kSegmentValueScale;
  };
  std::size_t at = kSegments * 2;
  for (int c = 0; c < 3; ++c) {
    for (std::size_t k = 0; k < kSegments; ++k) {
      const double start = value(curves[c], p[k]);
      double slope = 0.0;
      // The last segment has no end point and equal positions would divide by zero; both keep
      // slope 0 and so hold the start value.
      if (k + 1 < kSegments && p[k + 1] > p[k]) {
        const double end = value(curves[c], p[k + 1]);
        // Slopes are in units of 1/512: a rise of 100 over 256 positions is stored as 200.
        slope = std::trunc((end - start) / static_cast<double>(p[k + 1] - p[k]) * 512.0 + 0.5);
      }
      const std::int16_t s16 = Limit16(slope);
      // Uses the rounded and limited slope, not the exact one, so that the stored line still meets
      // the curve at the segment's start. Start 300 at position 256 with slope 200 gives offset
      // 300 - 100 = 200.
      const std::int16_t o16 = Limit16(std::round(start - static_cast<double>(s16) * p[k] / 512.0));
      PutBE16(out, at, static_cast<std::uint16_t>(s16));
      PutBE16(out, at + 2, static_cast<std::uint16_t>(o16));
      at += 4;
    }
  }
  return out;
}

}  // namespace user_gamma_export

namespace {

using namespace user_gamma_export;

constexpr const char* kUg = "<CRawDevelopment::exportUserGamma>";

// The slot entries from kGg2Slots on stay zero here; exportUserGamma marks them as gammas are
// added.
std::string NewGroupRecord(const FileDate& date, const std::string& groupName) {
  std::string r(kGg2Size, '\0');
  PutText(r, 0, PadHeader("UserGamma\r\nGAMMA\r\nQuillmar\r\n\r\n"));
  PutText(r, 64, "CAM1.0");
  // The explicit length matters because the bytes contain zeros, at which a plain C string would
  // end.
  PutText(r, 70, std::string_view("\x00\x80\xB1\x01\x01", 5));
  PutText(r, 75, std::string_view("\x04\x20\x01\x01\x01", 5));
  PutText(r, 80, std::string_view("\x00\x00\x39\xAD\x00\x00\x00\x0A", 8));
  PutDate(r, 88, date);
  // Limits the name to 95 bytes, which leaves a zero byte between it and the slot entries.
  PutText(r, 96, CutText(groupName, kGg2Slots - 96 - 1));
  return r;
}

// The text may have at most 30 bytes, the limit the callers cut to; with more, the unsigned
// padding count would wrap to a huge number.
std::string Line32(const std::string& text) {
  std::string line = text + "\r\n";
  line.append(32 - line.size(), ' ');
  return line;
}

// The whole file before its check value and scrambling.
std::string Gm2File(const std::string& header64, std::size_t slot, const FileDate& date, const std::string& name,
                    const std::string& title, std::uint32_t flags, const std::string& tables) {
  std::string b(kGm2Size, '\0');
  PutText(b, 0, header64);
  PutText(b, 64, "CAM1.0");
  // The slot index counts from zero, while the number stored here counts from one, like the file
  // name.
  const char ident[] = {0x00, '\x80', '\xB1', static_cast<char>(slot + 1), 0x00, 0x01, 0x20, 0x01, 0x01, 0x01};
  PutText(b, 70, std::string_view(ident, sizeof ident));
  PutText(b, 80, std::string_view("\x01\x00\x00\x00\x00\x00\x06\x20", 8));
  PutDate(b, 88, date);
  PutText(b, kDescriptorAt, std::string_view(reinterpret_cast<const char*>(kDescriptorLead.data()), kDescriptorLead.size()));
  // Four lines of 32 bytes fill 208 to 335 and end exactly where the flags begin.
  PutText(b, kDescriptorTextAt, Line32(CutText(name, 30)) + Line32("Quillmar") + Line32("Tavrin") + Line32(CutText(title, 30)));
  PutBE32(b, kFlagsAt, flags);
  PutText(b, kIdentifierAt, std::string_view(reinterpret_cast<const char*>(kIdentifier.data()), kIdentifier.size()));
  std::fill(b.begin() + kDescriptorFfAt, b.begin() + kPositionsAt, '\xFF');
  // The 1120 bytes of positions and tables run from 640 to the end of the file.
  PutText(b, kPositionsAt, tables);
  // The check covers the plain bytes and replaces the blue table's closing
  // offset.
  PutBE16(b, kGm2Size - 2, static_cast<std::uint16_t>(~CheckValue(b)));
  // Has to come last, since the check value is taken over plain bytes. The first 192 bytes, with
  // header and date, stay unscrambled.
  Scramble(b);
  return b;
}

// Any nonzero entry flag sets its bit: flags 1, 0, 0, 1 give 8 + 1024 = 1032.
std::uint32_t EditorFlags(const corvel::GammaEntry& entry) {
  std::uint32_t flags = 0;
  if (entry.flags[0] != 0) flags |= 8u;
  if (entry.flags[1] != 0) flags |= 32u;
  if (entry.flags[2] != 0) flags |= 64u;
  if (entry.flags[3] != 0) flags |= 1024u;
  return flags;
}

// Common form of an editor entry and a camera gamma, so that one loop can export both.
struct GammaJob {
  std::wstring lutName;
  std::string title;
  std::uint32_t flags = 0;
};

}  // namespace

// Checks the request, loads or prepares the group record, collects the jobs, then converts and
// writes them one by one. An error stops the loop, but gammas already written stay on the media
// with their slots marked.
corvel::RESULT CRawDevelopment::exportUserGamma(const ColorParam* colour, std::wstring path, CameraLUT* camera) {
  if (camera == nullptr || colour == nullptr) {
    CRV_LOG(1, "%s <Option or ColorParam is NULL>", kUg);
    return corvel::rc::INVALID_ARG;
  }
  const bool editor = camera->model == 8;
  if (!editor && camera->model != 1 && camera->model != 2) {
    CRV_LOG(1, "%s <this model isn't supported>", kUg);
    return corvel::rc::INVALID_ARG;
  }
  const std::vector<corvel::GammaGroup>* groups = camera->groups;
  // Only the first group is exported, so that is the one that must have entries.
  if (editor && (groups == nullptr || groups->empty() || groups->front().entries.empty())) {
    CRV_LOG(1, "%s <Gamma List empty>", kUg);
    return corvel::rc::INVALID_ARG;
  }
  const Target target =
      MapPath(path, camera->media == 0 ? "VKTAVRIN" : "PRIVATE/TAVRIN", "PRO/CAMERA/LM_DEX", groups != nullptr);
  const FileDate date = Now();

  // The group record: read, or made now and written with the first gamma.
  std::string record;
  fs::path groupFile = FindEntry(target.folder, "00000001.GG2");
  std::size_t used = 0;
  if (!groupFile.empty()) {
    CRV_LOG2(3, "%s Read GG2", kUg);
    if (!ReadPrefix(groupFile, kGg2Size, record) || record.size() < kGg2Size) {
      CRV_LOG(1, "%s <GM2 File Operation Error : %s>", kUg, "group record cannot be read");
      return corvel::rc::FILE_OPERATION;
    }
    // An existing group file must have its first slot taken; an empty first slot is refused, not
    // filled.
    if (record[kGg2Slots] == 0) {
      CRV_LOG(1, "%s <The flag of GMD File is 0>", kUg);
      return corvel::rc::FILE_OPERATION;
    }
    // The count also serves as the index of the next free slot, which assumes that slots are taken
    // without gaps. With slots 1 and 3 taken, the next file would be 00000003.GM2, and finding it
    // there ends the export with a layout error.
    for (std::size_t s = 0; s < kSlots; ++s)
      if (record[kGg2Slots + 2 * s] != 0) ++used;
    if (used >= kSlots) {
      CRV_LOG(1, "%s <Gamma Group File FULL>", kUg);
      return corvel::rc::GAMMA_GROUP_FULL;
    }
  } else {
    CRV_LOG2(3, "%s Create GG2", kUg);
    record = NewGroupRecord(date, groups != nullptr && !groups->empty() ? groups->front().name : std::string());
    groupFile = target.folder / "00000001.GG2";
  }

  std::vector<GammaJob> jobs;
  if (editor) {
    for (const corvel::GammaEntry& e : groups->front().entries) jobs.push_back({e.lut_name, e.title, EditorFlags(e)});
  } else {
    if (!colour->ict_lut_enable) {
      CRV_LOG(1, "%s <Internal Error : ict_lut disable>", kUg);
      return corvel::rc::FAIL;
    }
    // The title of a K70/K50 gamma is the target's file name.
    const std::string given = platform::os::WideToUtf8(path);
    const std::size_t slash = given.find_last_of("/\\");
    jobs.push_back({colour->ict_lut_name, slash == std::string::npos ? given : given.substr(slash + 1), 1024u});
  }

  std::size_t slot = used;
  for (std::size_t n = 0; n < jobs.size(); ++n, ++slot) {
    const GammaJob& job = jobs[n];
    // Surplus gammas are logged and skipped, and the call can still return OK: with three slots
    // used and four jobs, two are written and two left out.
    if (slot >= kSlots) {
      CRV_LOG(2, "%s <No free slot; gamma left out : %s>", kUg, platform::os::WideToUtf8(job.lutName).c_str());
      continue;
    }
    const std::string fileName = "0000000" + std::to_string(slot + 1) + ".GM2";
    const std::string shown = (target.folder / fileName).string();
    if (!FindEntry(target.folder, fileName).empty()) {
      CRV_LOG1(2, "%s <Unmatched Structure : %s>", kUg, shown.c_str());
      return corvel::rc::GAMMA_GROUP_LAYOUT;
    }

    const LutInfo lut = LookUpLut(job.lutName);
    std::vector<float> planes;
    // A 3D table is not turned into curves itself. It is accepted only when edit data is enabled,
    // and the curves are then built from that data.
    if (lut.is3D) {
      if (!colour->ict_lut_data_enable) {
        CRV_LOG(1, "%s <Internal Error : export Cam LUT from 3DLUT not supported.>", kUg);
        return corvel::rc::NOT_SUPPORTED;
      }
      CRV_LOG2(3, "%s <Type 3D+Edit>", kUg);
      planes = CurvePlanes(*this, L"_THROUGH_", colour->ict_lut_data);
    } else {
      planes = CurvePlanes(*this, job.lutName, nullptr);
    }
    const std::int32_t step = StepDivisor(lut.low, lut.high);
    // Has to be caught before SegmentTables, which divides by the step.
    if (step == 0) {
      CRV_LOG(1, "%s <LUT input range too narrow for a camera table : %s>", kUg,
              platform::os::WideToUtf8(job.lutName).c_str());
      return corvel::rc::NOT_SUPPORTED;
    }

    const std::string name = platform::os::WideToUtf8(job.lutName);
    // With both names at twelve bytes the text takes 12 + 9 + 12 + 4 = 37 bytes, well within the
    // 64-byte header block.
    std::string header = CutText(name, 12) + "\r\nGAMMA\r\n" + CutText(job.title, 12) + "\r\n\r\n";
    if (header.size() > 63) return corvel::rc::INVALID_ARG;
    header = PadHeader(std::move(header));

    // The planes lie one after another, 65536 floats each; the first is not used here, and the
    // next three serve as red, green and blue. The pointers are valid only while planes is
    // unchanged.
    const float* curves[3] = {planes.data() + 65536, planes.data() + 2 * 65536, planes.data() + 3 * 65536};
    const std::string tables = SegmentTables(curves, step, IsLegalCurve(job.lutName, lut.typeCode));
    const std::string bytes = Gm2File(header, slot, date, name, job.title, job.flags, tables);

    std::string error;
    if (!EnsureFolder(target.folder, kUg, error)) return corvel::rc::FILE_OPERATION;
    // Marked before writing so that the group file goes out with this gamma included. The record
    // is kept across the loop, so later writes repeat the earlier marks.
    record[kGg2Slots + 2 * slot] = static_cast<char>(slot + 1);
    const fs::path gammaFile = target.folder / fileName;
    switch (WriteGammaAndGroup(gammaFile, bytes, groupFile, record)) {
      case Publish::Written: break;
      // Covers a gamma file that turned up after the FindEntry check above.
      case Publish::Exists:
        CRV_LOG1(2, "%s <Unmatched Structure : %s>", kUg, shown.c_str());
        return corvel::rc::GAMMA_GROUP_LAYOUT;
      case Publish::GammaFailed:
        CRV_LOG(1, "%s <File Creation Error : %s>", kUg, shown.c_str());
        return corvel::rc::FILE_OPERATION;
      case Publish::GroupFailed:
        CRV_LOG(1, "%s <GM2 File Operation Error : %s>", kUg, "group record cannot be written");
        return corvel::rc::FILE_OPERATION;
    }
    std::error_code ec;
    // A failed size query sets ec and does not count as an empty file.
    if (fs::file_size(gammaFile, ec) == 0 && !ec) {
      CRV_LOG(1, "%s <File Size is 0>", kUg);
      return corvel::rc::FILE_OPERATION;
    }
  }
  return corvel::rc::OK;
}
