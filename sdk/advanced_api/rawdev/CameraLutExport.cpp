// Camera gamma tables for the K90, K70/K50 and TOLBRA cameras (.gmd), with
// the "00_00.gmg" file that marks which of the five gamma slots of a camera
// folder are taken, and the helpers the other camera-file exporters share.
#include "rawdev/CameraLutExport.h"

#include <fendrel/Log.h>
#include "platform/os/FileReplace.h"
#include "rawdev/LutManager.h"
#include "rawdev/RawDevObject.h"
#include "platform/os/FileLookup.h"
#include "platform/os/Text.h"
#include "platform/os/Time.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace camera_export {

namespace {

// Guards g_fixedDate, which Now reads and SetNowForTesting writes, possibly from different
// threads.
std::mutex g_clockMutex;
std::optional<FileDate> g_fixedDate;

// The counts must add up to exactly 127, since put writes through n without a bounds check: 10
// single values, 13 + 3 x 15 + 4 x 14 in runs, then 3 more. The steps also have to sum to 131072
// so that the ladder runs from -65536 to 65536.
std::array<std::uint8_t, kLadderPoints - 1> BuildExponents() {
  std::array<std::uint8_t, kLadderPoints - 1> e{};
  std::size_t n = 0;
  const auto put = [&](std::uint8_t value, int count) {
    for (int i = 0; i < count; ++i) e[n++] = value;
  };
  for (std::uint8_t v : {15, 14, 13, 12, 11, 10, 9, 9, 3, 3}) put(v, 1);
  put(4, 13);
  put(5, 15);
  put(6, 15);
  put(7, 15);
  put(8, 14);
  put(9, 14);
  put(10, 14);
  put(11, 14);
  for (std::uint8_t v : {12, 11, 11}) put(v, 1);
  return e;
}

// Changes ASCII letters alone, whatever the locale, so the bytes of multi-byte UTF-8 characters
// are compared as they are.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Last occurrence of needle in text, ignoring ASCII case.
std::size_t FindLastNoCase(std::string_view text, std::string_view needle) {
  // A needle longer than the text would make the unsigned subtraction below wrap around.
  if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
  // Starts at the last position where needle still fits and counts down through 0. With 10 bytes
  // of text and a needle of 3, the first value tried is 7.
  for (std::size_t at = text.size() - needle.size() + 1; at-- > 0;) {
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k) same = AsciiUpper(text[at + k]) == AsciiUpper(needle[k]);
    if (same) return at;
  }
  return std::string_view::npos;
}

}  // namespace

const std::array<std::uint8_t, kLadderPoints - 1>& LadderExponents() {
  static const auto e = BuildExponents();
  return e;
}

const std::array<std::int32_t, kLadderPoints>& LadderPositions() {
  static const auto x = [] {
    std::array<std::int32_t, kLadderPoints> p{};
    p[0] = -65536;
    // The positions come out as -65536, -32768, -16384 and so on to -512 and 0, then 8, 16, 32,
    // with growing steps up to 63488 and 65536. GmdSamples depends on -1024, -512 and the last two
    // values.
    for (std::size_t i = 0; i + 1 < kLadderPoints; ++i) p[i + 1] = p[i] + (std::int32_t{1} << LadderExponents()[i]);
    return p;
  }();
  return x;
}

std::uint32_t PackLimited(std::int64_t sample) {
  sample = std::clamp<std::int64_t>(sample, -kSampleLimit, kSampleLimit);
  // The mask keeps the low 21 bits of the two's complement form: -100000 becomes 0x1E7960 and
  // -1048575 becomes 0x100001.
  return static_cast<std::uint32_t>(sample) & 0x1FFFFFu;
}

std::uint32_t PackSample(double u, double scale) {
  const double v = std::trunc(u * scale + 0.5);
  // NaN and out-of-range values are dealt with while still doubles, because converting them to an
  // integer is undefined. NaN becomes sample 0.
  if (std::isnan(v)) return 0;
  if (v >= kSampleLimit) return PackLimited(kSampleLimit);
  if (v <= -kSampleLimit) return PackLimited(-kSampleLimit);
  return PackLimited(static_cast<std::int64_t>(v));
}

// Maps 0.0625611 to 0 and about 0.91803 (876/1024 higher) to 1. Values outside that span are not
// clipped here, so the result can be negative or above 1.
double FromLegal(double u) { return (u - 0.0625611) / 876.0 * 1024.0; }

bool IsLegalCurve(const std::wstring& name, std::int32_t typeCode) {
  // The names must match exactly, including case, and a matching name is enough whatever the type
  // code.
  return name == L"Q-Log2" || name == L"DozoDor" || name == L"Q-Log3" || typeCode == 1;
}

// GmdSamples divides ladder codes by this result, so it is the number of codes that share one LUT
// entry. A range of 100 gives per = 589 and a result of 8; a range of 16 gives 3686 and 1; a range
// of 1 gives 58981, which is over 4960, so 0.
std::int32_t StepDivisor(float low, float high) {
  const double range = static_cast<double>(high) - static_cast<double>(low);
  // Written as a negated comparison so that a NaN limit is refused along with empty and reversed
  // ranges.
  if (!(range > 0.0) || !std::isfinite(range)) return 0;
  const double per = std::trunc(0.9 / range * 65535.0);
  if (per < 1.0 || per > 4960.0) return 0;
  return 4960 / static_cast<std::int32_t>(per);
}

// Like the other Put helpers, it overwrites bytes in place and never grows the string, so the
// caller must have sized it first.
void PutBE16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value >> 8);
  bytes[at + 1] = static_cast<char>(value & 0xFFu);
}

void PutBE32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((value >> (24 - 8 * k)) & 0xFFu);
}

void PutText(std::string& bytes, std::size_t at, std::string_view text) {
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

std::uint16_t GetBE16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                    static_cast<unsigned char>(bytes[at + 1]));
}

std::string CutText(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // text[end] is the first byte to be dropped. If it is a continuation byte, the cut falls inside
  // a character, and moving back to the lead byte drops that character whole.
  std::size_t end = maxBytes;
  // Step back over continuation bytes so no character is split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) --end;
  return std::string(text.substr(0, end));
}

std::string PadHeader(std::string text) {
  if (text.size() < 64) text.append(64 - text.size(), ' ');
  return text;
}

FileDate Now() {
  {
    // The lock is held just for the look at the fixed date and is released before the system clock
    // is read.
    std::lock_guard lock(g_clockMutex);
    if (g_fixedDate) return *g_fixedDate;
  }
  const platform::os::LocalTimestamp t = platform::os::NowLocal();
  FileDate d;
  // The C time structure counts years from 1900 and months from 0, while FileDate holds the full
  // year and months 1 to 12.
  d.year = t.tm.tm_year + 1900;
  d.month = t.tm.tm_mon + 1;
  d.day = t.tm.tm_mday;
  d.weekday = t.tm.tm_wday;
  d.hour = t.tm.tm_hour;
  d.minute = t.tm.tm_min;
  d.second = t.tm.tm_sec;
  return d;
}

void SetNowForTesting(std::optional<FileDate> date) {
  std::lock_guard lock(g_clockMutex);
  g_fixedDate = date;
}

void PutDate(std::string& bytes, std::size_t at, const FileDate& date) {
  PutBE16(bytes, at, static_cast<std::uint16_t>(date.year));
  const std::int32_t rest[] = {date.month, date.day, date.weekday, date.hour, date.minute, date.second};
  for (std::size_t k = 0; k < 6; ++k) bytes[at + 2 + k] = static_cast<char>(rest[k] & 0xFF);
}

fs::path FindEntry(const fs::path& folder, std::string_view name) {
  // A bare file name leaves an empty folder, which stands for the current directory.
  return platform::os::FindFileNoCase(folder.empty() ? fs::path(".") : folder, name);
}

Target MapPath(const std::wstring& path, std::string_view topFolder, std::string_view modelFolder,
               bool belowWholePath) {
  std::string text = platform::os::WideToUtf8(path);
  // With one kind of separator, a top folder such as "PRIVATE/TAVRIN" is also found in a path
  // typed with backslashes.
  std::replace(text.begin(), text.end(), '\\', '/');
  Target t;
  const std::size_t slash = text.find_last_of('/');
  t.fileName = slash == std::string::npos ? text : text.substr(slash + 1);

  std::string base;
  const std::size_t top = FindLastNoCase(text, topFolder);
  if (top != std::string::npos) {
    // Everything from the top folder on is dropped, including deeper folders in the given path.
    // "E:/private/tavrin/old/a.gmd" gives the base "E:/", and the standard folders are then added
    // again below it.
    base = text.substr(0, top);
  } else if (belowWholePath) {
    // Here the last element counts as a folder too, although it is also returned as fileName.
    base = text;
  } else if (slash != std::string::npos) {
    base = text.substr(0, slash + 1);
  }

  // The camera folders, each taken as it is already named on the media.
  fs::path folder = base;
  std::string rest = std::string(topFolder) + "/" + std::string(modelFolder);
  std::size_t start = 0;
  while (start <= rest.size()) {
    const std::size_t end = std::min(rest.find('/', start), rest.size());
    const std::string part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    // Each part is looked up inside the folder resolved so far, so the order of the parts matters.
    // A part that is not found is added as spelled in the constants, and EnsureFolder can create
    // it later.
    const fs::path found = FindEntry(folder, part);
    folder /= found.empty() ? fs::path(part) : found.filename();
  }
  t.folder = folder;
  return t;
}

bool EnsureFolder(const fs::path& folder, const char* method, std::string& error) {
  std::error_code ec;
  // The error code overload makes a missing folder, or one whose state cannot be read, fall
  // through to creation instead of throwing.
  if (fs::is_directory(folder, ec)) return true;
  CRV_LOG2(3, "%s <Creating Folder %s>", method, folder.string().c_str());
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    error = ec ? ec.message() : "not a folder";
    CRV_LOG(1, "%s <Creating Folder Error : %s>", method, error.c_str());
    return false;
  }
  return true;
}

bool ReadPrefix(const fs::path& file, std::size_t count, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(count, '\0');
  in.read(out.data(), static_cast<std::streamsize>(count));
  // Reaching the end of the file early is not a failure: out shrinks to the bytes actually read.
  // Callers that need a full record must check its size, as exportK90lut does.
  if (in.bad()) return false;
  out.resize(static_cast<std::size_t>(in.gcount()));
  return true;
}

Publish WriteGammaAndGroup(const fs::path& gammaFile, const std::string& gammaBytes, const fs::path& groupFile,
                           const std::string& groupBytes) {
  // The gamma goes first because creating it claims the name. If the name is taken or the write
  // fails, the function returns before the group record is touched, so the record does not list a
  // gamma that was not written.
  switch (platform::os::WriteNewFile(gammaFile, gammaBytes)) {
    case platform::os::NewFile::Written: break;
    case platform::os::NewFile::Exists: return Publish::Exists;
    case platform::os::NewFile::Failed: return Publish::GammaFailed;
  }
  if (!groupFile.empty() && !platform::os::WriteFileReplacing(groupFile, groupBytes)) {
    // A slot file that does not list the gamma must not sit beside it.
    std::error_code ec;
    fs::remove(gammaFile, ec);
    return Publish::GroupFailed;
  }
  return Publish::Written;
}

LutInfo LookUpLut(const std::wstring& name) {
  CLutManager* manager = CLutManager::GetInstance();
  LutInfo info;
  CLutManager::LutRef lut;
  manager->getLut(name, lut);
  // A LUT reference that comes back empty counts as not 3D.
  info.is3D = lut && lut->kind() == 4;
  info.low = manager->getLutMin(name);
  info.high = manager->getLutMax(name);
  std::int32_t type = 0;
  // If the type cannot be read, typeCode stays 0 and IsLegalCurve then decides by the name alone.
  if (manager->getLutType(name, &type) == corvel::rc::OK) info.typeCode = type;
  return info;
}

const float* IdentityEdit() {
  // Built once and kept until the program ends, so the returned pointer stays valid and the caller
  // must not free it.
  static const auto edit = [] {
    std::array<float, 1024> e{};
    for (std::size_t i = 0; i < e.size(); ++i) e[i] = static_cast<float>(i % 256);
    return e;
  }();
  return edit.data();
}

std::vector<float> CurvePlanes(CRawDevelopment& development, const std::wstring& name, const float* edit) {
  // The planes lie one after another, so a plane starts at a multiple of 65536 floats;
  // exportK90lut picks its curves by that offset.
  std::vector<float> planes(4u * 65536u, 0.0f);
  development.GetLutCurve(name, edit != nullptr ? edit : IdentityEdit(), planes.data(), nullptr, nullptr);
  return planes;
}

// Walks the ladder and takes one curve entry per position. It needs a positive range and a step of
// at least 1, so call it just with a non-zero result of StepDivisor for the same low and high;
// curve must hold 65536 floats.
std::array<std::uint32_t, kLadderPoints> GmdSamples(const float* curve, float low, float high, std::int32_t step,
                                                     bool legal, bool single, bool blackClip) {
  std::array<std::uint32_t, kLadderPoints> out{};
  const auto& x = LadderPositions();
  const double range = static_cast<double>(high) - static_cast<double>(low);
  const double fallback = std::trunc((11.798529 - static_cast<double>(low)) / range * 65535.0);
  // The entry used for the last ladder position, which lies beyond the 65536 codes. It is clamped
  // because 11.798529 can fall outside the LUT's range: a LUT ending below it uses its last entry.
  const std::size_t g = static_cast<std::size_t>(std::clamp(fallback, 0.0, 65535.0));
  const double scale = single ? kSingleScale : kColourScale;
  double uPrev = 0.0;
  double xPrev = 0.0;
  for (std::size_t i = 0; i < kLadderPoints; ++i) {
    // Covers the six positions from -65536 to -2048. They have no curve entry and get the lowest
    // sample, or 0 with black clip.
    if (x[i] < -1024) {
      out[i] = PackLimited(blackClip ? 0 : -kSampleLimit);
      continue;
    }
    // In this ladder, -1024 is the one position that lands here.
    if (x[i] < -512) {
      out[i] = PackLimited(blackClip ? 0 : -100000);
      continue;
    }
    // Shifts the ladder so that position -512 reads entry 0. With a step of 8, position 0 is code
    // 512 and reads entry 64, and position 63488 is code 64000 and reads entry 8000.
    const std::int32_t code = x[i] + 512;
    const std::size_t index =
        code < 65536 ? std::min<std::size_t>(static_cast<std::size_t>(code / step), 65535) : g;
    double u = static_cast<double>(curve[index]);
    if (legal) u = FromLegal(u);
    // Entry g is treated as the value at 65023 (code 65535), and the line from position 63488
    // through it is carried on to 65536. With 0.90 before and 0.93 at g, this adds 0.03 / 1535 x
    // 513, about 0.01, giving 0.94.
    if (i == kLadderPoints - 1) u += (u - uPrev) / (65023.0 - xPrev) * (static_cast<double>(x[i]) - 65023.0);
    // Kept after the legal-range conversion, so that both ends of the slope above are on the same
    // scale.
    uPrev = u;
    xPrev = static_cast<double>(x[i]);
    out[i] = PackSample(u, scale);
  }
  return out;
}

std::string GmdFile(const std::string& header64, const std::vector<const float*>& curves, float low, float high,
                    std::int32_t step, bool legal, bool single, bool blackClip) {
  // One curve makes a file of 644 bytes and three make 1668. The zero fill also supplies the head
  // bytes that are not set below.
  std::string bytes(kGmdHeadSize + kGmdTableSize * curves.size(), '\0');
  // header64 must be no longer than 64 bytes, or it would run into the bytes that follow, which
  // are set next.
  PutText(bytes, 0, header64);
  bytes[64] = 0x0E;
  const auto& e = LadderExponents();
  for (std::size_t k = 0; k < 64; ++k) {
    // Two exponents share a byte, the earlier one in the high half; this works because none
    // exceeds 15. The first byte is 15 and 14, so 0xFE. The 127 exponents leave the last low half
    // unused, so that byte is 0xB0.
    const std::uint8_t hi = e[2 * k];
    const std::uint8_t lo = 2 * k + 1 < e.size() ? e[2 * k + 1] : 0;
    bytes[67 + k] = static_cast<char>(hi * 16 + lo);
  }
  std::size_t at = kGmdHeadSize;
  for (const float* curve : curves) {
    for (std::uint32_t sample : GmdSamples(curve, low, high, step, legal, single, blackClip)) {
      PutBE32(bytes, at, sample);
      at += 4;
    }
  }
  return bytes;
}

}  // namespace camera_export

namespace {

using namespace camera_export;

constexpr const char* kK90 = "<CRawDevelopment::exportK90lut>";

const char* ModelFolder(std::int32_t model) {
  // Model 4 has no folder of its own: when writing, exportK90lut splits it into 5 and 6 before
  // asking.
  switch (model) {
    case 0: return "PRO/CAMERA/K90";
    case 1:
    case 2: return "PRO/CAMERA/QRTK70_K50";
    case 3: return "PRO/CAMERA/LTV5140";
    case 5: return "PRO/CAMERA/LTV5146";
    case 6: return "PRO/CAMERA/LTV5148";
    default: return nullptr;
  }
}

std::string Stem(const std::string& fileName) {
  // Cuts at the last dot, so "look.v2.gmd" gives "look.v2". A name whose last dot comes first,
  // such as ".gmd", is kept whole rather than becoming empty.
  const std::size_t dot = fileName.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

}  // namespace

// Runs one pass per gamma to write: pick the slot and file name, make sure the name is free,
// compute the curves, build the bytes in memory, then write. An error in a later pass returns at
// once and leaves the gammas of earlier passes, and the record listing them, in place.
corvel::RESULT CRawDevelopment::exportK90lut(const ColorParam* colour, std::wstring path, CameraLUT* camera,
                                             bool checkOnly) {
  if (camera == nullptr || colour == nullptr) {
    CRV_LOG(1, "%s <Option or ColorParam is NULL>", kK90);
    return corvel::rc::INVALID_ARG;
  }
  if (!checkOnly && camera->model == 4) {
    // Both TOLBRA 2 variants: nothing is written unless both can take it.
    const std::pair<std::int32_t, bool> runs[] = {{5, true}, {6, true}, {5, false}, {6, false}};
    // The two checking runs come before the two writing runs, and the first failure ends the loop.
    // Each run works on a copy, so the caller's model number stays 4.
    for (const auto& [model, check] : runs) {
      CameraLUT variant = *camera;
      variant.model = model;
      const corvel::RESULT r = exportK90lut(colour, path, &variant, check);
      if (r != corvel::rc::OK) return r;
    }
    return corvel::rc::OK;
  }

  const char* modelFolder = ModelFolder(camera->model);
  if (modelFolder == nullptr) {
    CRV_LOG(1, "%s <this model isn't supported>", kK90);
    return corvel::rc::INVALID_ARG;
  }
  const bool userGamma = camera->user_gamma == 1;
  // A user gamma export without a list is still allowed; it makes a single pass with the LUT named
  // in colour.
  const std::vector<corvel::GammaGroup>* groups = userGamma ? camera->groups : nullptr;
  if (groups != nullptr && (groups->empty() || groups->front().entries.empty())) {
    CRV_LOG(1, "%s <Gamma List empty>", kK90);
    return corvel::rc::INVALID_ARG;
  }
  const Target target = MapPath(path, camera->media == 0 ? "VKTAVRIN" : "PRIVATE/TAVRIN", modelFolder,
                                groups != nullptr);
  // User gammas get generated slot names, so an empty last path element matters just for the LUT
  // export.
  if (!userGamma && target.fileName.empty()) {
    CRV_LOG(1, "%s <No file name in the target path>", kK90);
    return corvel::rc::INVALID_ARG;
  }

  const std::size_t passes = groups != nullptr ? groups->front().entries.size() : 1;
  for (std::size_t pass = 0; pass < passes; ++pass) {
    const corvel::GammaEntry* entry = groups != nullptr ? &groups->front().entries[pass] : nullptr;

    // The slot and its file.
    std::string fileName = target.fileName;
    fs::path groupFile;
    std::string group;
    std::size_t slot = 0;
    fs::path existing;
    if (userGamma) {
      const fs::path found = FindEntry(target.folder, "00_00.gmg");
      std::size_t used = 0;
      if (!found.empty()) {
        // An export starts its own group and does not add to an existing one. When writing, later
        // passes expect the record here, because the first pass wrote it.
        if (pass == 0) {
          CRV_LOG(1, "%s <Gamma Group File Already Exist>", kK90);
          return corvel::rc::GAMMA_FILES_EXIST;
        }
        CRV_LOG2(3, "%s Read GMG", kK90);
        // The size check must come before the flags are read, since they sit at bytes 64 to 68 of
        // the record.
        if (!ReadPrefix(found, kGmgSize, group) || group.size() < kGmgSize) {
          CRV_LOG(1, "%s <GMD File Operation Error : %s>", kK90, "group record cannot be read");
          return corvel::rc::FILE_OPERATION;
        }
        if (group[kGmgFlags] == 0) {
          CRV_LOG(1, "%s <The flag of GMD File is 0>", kK90);
          return corvel::rc::FILE_OPERATION;
        }
        // The count doubles as the index of the next free slot, which assumes slots are filled
        // without gaps. Flags 1 1 0 0 0 give slot 2 and "01_03.gmd". With a gap, as in 1 0 1 0 0,
        // the count is also 2, and an existing "01_03.gmd" is then reported as an unmatched
        // structure.
        used = static_cast<std::size_t>(
            std::count_if(group.begin() + kGmgFlags, group.begin() + kGmgFlags + kSlots, [](char c) { return c != 0; }));
        if (used >= kSlots) {
          CRV_LOG(1, "%s <Gamma Group File FULL>", kK90);
          return corvel::rc::GAMMA_GROUP_FULL;
        }
        groupFile = found;
      } else if (!checkOnly) {
        // The record is written with the first gamma, not before.
        CRV_LOG2(3, "%s Create GMG", kK90);
        group.assign(kGmgSize, '\0');
        PutText(group, 0, "GMG");
        groupFile = target.folder / "00_00.gmg";
      }
      // A check writes no record, so used would stay 0 in each pass. Counting down from the pass
      // number instead covers the names to be used: three entries look up 01_03, 01_02 and 01_01.
      slot = checkOnly ? passes - pass - 1 : used;
      fileName = "01_0" + std::to_string(slot + 1) + ".gmd";
      existing = FindEntry(target.folder, fileName);
    } else {
      std::error_code ec;
      // The link itself is examined, not its target, so a link pointing nowhere still counts as a
      // taken name.
      if (fs::exists(fs::symlink_status(target.folder / fileName, ec))) existing = target.folder / fileName;
    }
    const std::string shown = (target.folder / fileName).string();
    if (!existing.empty()) {
      if (userGamma) {
        CRV_LOG1(2, "%s <Unmatched Structure : %s>", kK90, shown.c_str());
        return corvel::rc::GAMMA_GROUP_LAYOUT;
      }
      CRV_LOG1(2, "%s <File Already Exists : %s>", kK90, shown.c_str());
      return corvel::rc::ALREADY_EXISTS;
    }
    // A check covers the target names and ends here, before curves are computed.
    if (checkOnly) continue;

    // The curves.
    if (!colour->ict_lut_enable) {
      CRV_LOG(1, "%s <Internal Error : ict_lut disable>", kK90);
      return corvel::rc::FAIL;
    }
    const std::wstring lutName = entry != nullptr ? entry->lut_name : colour->ict_lut_name;
    const LutInfo lut = LookUpLut(lutName);
    std::vector<float> planes;
    if (lut.is3D) {
      if (!colour->ict_lut_data_enable) {
        CRV_LOG(1, "%s <Internal Error : export Cam LUT from 3DLUT not supported.>", kK90);
        return corvel::rc::NOT_SUPPORTED;
      }
      CRV_LOG2(3, "%s <Type 3D+Edit>", kK90);
      // For a 3D LUT the curves come from the edit data applied to "_THROUGH_", while the range,
      // step and legal-range decision below still use the LUT itself.
      planes = CurvePlanes(*this, L"_THROUGH_", colour->ict_lut_data);
    } else {
      // User gammas are made from the plain LUT; the edit curve is applied just to the LUT export.
      const bool edited = colour->ict_lut_data_enable && !userGamma;
      planes = CurvePlanes(*this, lutName, edited ? colour->ict_lut_data : nullptr);
    }
    const std::int32_t step = StepDivisor(lut.low, lut.high);
    if (step == 0) {
      CRV_LOG(1, "%s <LUT input range too narrow for a camera table : %s>", kK90,
              platform::os::WideToUtf8(lutName).c_str());
      return corvel::rc::NOT_SUPPORTED;
    }

    // Header: gamma name, kind, "SCENE_LINEAR", title.
    std::string name;
    std::string title;
    if (entry != nullptr) {
      name = platform::os::WideToUtf8(entry->lut_name);
      title = entry->title;
    } else {
      name = userGamma ? fileName : Stem(fileName);
      title = name;
    }
    std::string header = name + "\r\n" + (userGamma ? "GAMMA" : "LUT") + "\r\nSCENE_LINEAR\r\n" + CutText(title, 27) + "\r\n";
    // An oversized header is refused because GmdFile has room for 64 bytes. The fixed text takes
    // 23 bytes for a LUT, whose title repeats its name, so a 20-byte name gives 63 and fits, while
    // 21 bytes give 65.
    if (header.size() > 64) return corvel::rc::INVALID_ARG;
    header = PadHeader(std::move(header));
    CRV_LOG(3, "[ExportK90Lut] <%s>\n%s\n", fileName.c_str(), header.c_str());

    const bool legal = IsLegalCurve(lutName, lut.typeCode);
    // These point into planes, which must stay alive and unresized until GmdFile has returned.
    std::vector<const float*> curves;
    if (userGamma) {
      // The master plane goes with the single-curve scale, chosen by passing userGamma as single
      // to GmdFile; the LUT export uses the red, green and blue planes with the colour scale.
      curves = {planes.data()};
    } else {
      curves = {planes.data() + 65536, planes.data() + 2 * 65536, planes.data() + 3 * 65536};
    }
    const bool blackClip = entry != nullptr && entry->flags[4] != 0;
    const std::string bytes = GmdFile(header, curves, lut.low, lut.high, step, legal, userGamma, blackClip);

    // Write the gamma, then its slot.
    std::string error;
    if (!EnsureFolder(target.folder, kK90, error)) return corvel::rc::FILE_OPERATION;
    // Sets the mark in memory first, so the record written after the gamma already lists it.
    if (userGamma) group[kGmgFlags + slot] = 1;
    const fs::path gammaFile = target.folder / fileName;
    switch (WriteGammaAndGroup(gammaFile, bytes, groupFile, group)) {
      case Publish::Written: break;
      // The name was free when checked above but has been taken since, so the result is the same
      // as for that check.
      case Publish::Exists:
        if (userGamma) {
          CRV_LOG1(2, "%s <Unmatched Structure : %s>", kK90, shown.c_str());
          return corvel::rc::GAMMA_GROUP_LAYOUT;
        }
        CRV_LOG1(2, "%s <File Already Exists : %s>", kK90, shown.c_str());
        return corvel::rc::ALREADY_EXISTS;
      case Publish::GammaFailed:
        CRV_LOG(1, "%s <File Creation Error : %s>", kK90, shown.c_str());
        return corvel::rc::FILE_OPERATION;
      case Publish::GroupFailed:
        CRV_LOG(1, "%s <GMD File Operation Error : %s>", kK90, "group record cannot be written");
        return corvel::rc::FILE_OPERATION;
    }
    std::error_code ec;
    // If the size cannot be read, file_size sets ec and returns the largest value, so just a size
    // known to be 0 is reported.
    if (fs::file_size(gammaFile, ec) == 0 && !ec) {
      CRV_LOG(1, "%s <File Size is 0>", kK90);
      return corvel::rc::FILE_OPERATION;
    }
  }
  return corvel::rc::OK;
}
