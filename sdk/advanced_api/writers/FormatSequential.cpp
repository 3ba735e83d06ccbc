/*
 * Names the numbered files of an image sequence, one per frame, and recognises those names again.
 * ParseName splits the target into prefix, number pattern and suffix and has to run before the
 * naming methods. Initialize supplies the frame count that IsOutputFile needs, the option behind
 * the overwrite rule, and the frame rate. The list of unfinished files has its own mutex, which
 * both methods that touch it take.
 */
#include "writers/FormatSequential.h"

#include <fendrel/Clip.h>
#include "base/PathUtils.h"
#include "pipeline/Graph.h"
#include "platform/os/Text.h"

#include <boost/format.hpp>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;
using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

// Folder part of a path: everything before its last separator.
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring FileNameOf(const std::wstring& path) {
  const std::size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  if (folder.back() == L'/') return folder + name;
  return folder + L'/' + name;
}

// The characters GetBaseName drops from the end of the prefix.
const std::wstring& BaseNameTrim() {
  static const std::wstring set = L"._-";
  return set;
}

// A decimal number with an optional sign: its magnitude and sign; false for
// anything else and for a magnitude beyond 64 bits.
bool ParseSignedNumber(std::wstring_view text, std::uint64_t* magnitude, bool* negative) {
  *negative = false;
  if (!text.empty() && (text.front() == L'+' || text.front() == L'-')) {
    *negative = text.front() == L'-';
    text.remove_prefix(1);
  }
  // Tested after the sign is removed, so a lone "+" or "-" is refused as well.
  if (text.empty()) return false;
  std::uint64_t v = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    const auto digit = static_cast<std::uint64_t>(c - L'0');
    // Tests for overflow before multiplying. With v at 1844674407370955161 a final digit 5 still
    // fits 64 bits, while 6 is refused.
    if (v > (~std::uint64_t{0} - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *magnitude = v;
  return true;
}

}  // namespace

RESULT CFormatSequential::ParseName(const WRITER_TARGET& target) {
  const std::wstring name = FileNameOf(target.path);
  // Only the file name is searched, so a "%" in a folder name is not taken for the number field.
  const std::size_t percent = name.rfind(L'%');
  if (percent == std::wstring::npos) return rc::INVALID_ARG;
  const std::size_t d = name.find(L'd', percent);
  if (d == std::wstring::npos) return rc::INVALID_ARG;
  // "shot_%04d.dpx" gives prefix "shot_", suffix ".dpx" and pattern "%04d.dpx". The pattern keeps
  // the suffix, so FrameFileName adds nothing after the number.
  prefix = name.substr(0, percent);
  suffix = name.substr(d + 1);
  pattern = name.substr(percent);
  prefixPath = Join(FolderOf(target.path), prefix);
  firstNumber = target.firstNumber;
  return rc::OK;
}

std::wstring CFormatSequential::FrameFileName(std::uint64_t frame) const {
  try {
    // Only the pattern is formatted; the folder and prefix are put in front untouched, so a "%" in
    // them does no harm. With first number 100, frame 5 and "%04d.dpx" the result ends in
    // "0105.dpx".
    const std::wstring number = (boost::wformat(pattern) % (firstNumber + frame)).str();
    return prefixPath + number;
  } catch (const std::exception&) {
    return {};  // a boost::format error: the frame fails with 0x8100000b
  }
}

RESULT CFormatSequential::CheckExisting(const std::wstring& path) const {
  std::error_code ec;
  // With an error code, exists returns false instead of throwing, so a path that cannot be
  // examined counts as absent.
  if (!fs::exists(ToFsPath(path), ec)) return rc::OK;
  return Overwrites() ? rc::OK : rc::ALREADY_EXISTS;
}

// Bit 2 alone does not allow overwriting: 0 and 2 give false, 1 and 3 give true.
bool CFormatSequential::Overwrites() const { return (option.duplication & ~std::uint32_t{2}) != 0; }

void CFormatSequential::MarkUnfinished(const std::wstring& path) {
  std::lock_guard lock(unfinishedMutex);
  unfinished.push_back(path);
}

void CFormatSequential::GetUnfinishedOutput(std::vector<std::wstring>* paths) {
  if (paths == nullptr) return;
  std::lock_guard lock(unfinishedMutex);
  // Appends, so paths already in the caller's list stay.
  paths->insert(paths->end(), unfinished.begin(), unfinished.end());
}

RESULT CFormatSequential::Initialize(IGraphProperty* property) {
  if (property == nullptr) return rc::FAIL;
  property->GetWord(&option);
  frameCount = static_cast<std::int64_t>(property->GetFrameCount());
  colour = property->GetTranscodeParam();
  corvel::IClip* clip = property->GetClip();
  if (clip == nullptr) return rc::FAIL;
  corvel::IClipMeta* meta = nullptr;
  if (clip->GetClipMeta(&meta) != rc::OK || meta == nullptr) return rc::FAIL;
  corvel::FRAMEMODE mode = corvel::FRAMEMODE_NONE;
  meta->GetFrameMode(&mode);
  // Drops the two top flag bits and leaves the nominal rate.
  const std::uint32_t nominal = mode & 0x3FFFFFFFu;
  // With this flag the rate is whole, so 24 becomes 24/1. Without it 24 becomes 24000/1001, about
  // 23.976.
  if ((mode & 0x40000000u) != 0) {
    rateNumerator = nominal;
    rateDenominator = 1;
  } else {
    rateNumerator = nominal * 1000;
    rateDenominator = 1001;
  }
  meta->GetPixelAspect(&pixelAspect);
  return rc::OK;
}

RESULT CFormatSequential::Close() { return rc::OK; }

RESULT CFormatSequential::GetBaseName(std::wstring* name) {
  if (name == nullptr) return rc::INVALID_ARG;
  *name = prefix;
  // At most one character is dropped, so "shot__" gives "shot_", and a prefix of a single
  // character is kept so that the name does not become empty.
  if (name->size() > 1 && BaseNameTrim().find(name->back()) != std::wstring::npos) name->pop_back();
  return rc::OK;
}

RESULT CFormatSequential::SetDirectory(const std::wstring& folder) {
  // With an empty prefix, prefixPath ends in a slash and so does the new path, which keeps the
  // numbers inside the folder.
  prefixPath = Join(folder, FileNameOf(prefixPath));
  return rc::OK;
}

bool CFormatSequential::IsOutputFile(const std::wstring& name) {
  // Keeps prefix and suffix from overlapping and the length of the middle part below from
  // wrapping: with "a_" and "_b" the name "a_b" is refused.
  if (name.size() < prefix.size() + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  std::uint64_t magnitude = 0;
  bool negative = false;
  const std::wstring_view middle(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
  // Zero padding is not compared, so "shot_5.dpx" matches as well as "shot_0005.dpx".
  if (!ParseSignedNumber(middle, &magnitude, &negative)) return false;
  if (frameCount <= 0) return false;
  // 0 <= value - firstNumber < frameCount, without wrapping at the ends of
  // 64 bits: a negative value can only be -0.
  if (negative && magnitude != 0) return false;
  // Must come before the unsigned subtraction, which would wrap for a smaller number. With first
  // number 100 and 10 frames, 109 is accepted and 110 is not.
  if (magnitude < firstNumber) return false;
  return magnitude - firstNumber < static_cast<std::uint64_t>(frameCount);
}

std::uint32_t CFormatSequential::GetKind() { return 1; }
std::uint32_t CFormatSequential::GetParallelCount() { return 1; }
