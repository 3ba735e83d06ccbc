/*
 * Answers the graph's questions about a ProRes output without coding a picture. Open settles the
 * parameters, the wanted picture format and outputPath; Initialize only proves that the clip can
 * be queried. outputPath is the state the naming methods share: SetDirectory swaps its folder,
 * while GetBaseName and IsOutputFile look at its file name alone.
 */
#include "writers/FormatProres.h"
#include "writers/ExportClip.h"

#include <fendrel/Clip.h>
#include <fendrel/ClipInfo.h>
#include <fendrel/MediaFormat.h>
#include <fendrel/Timecode.h>

#include <new>
#include <vector>

using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

std::wstring FileNameOf(const std::wstring& path) {
  const std::size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// An empty folder leaves the name relative, and a folder that already ends in a slash gets no
// second one.
std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  if (folder.back() == L'/') return folder + name;
  return folder + L'/' + name;
}

// Bounds both the columns of the format table and the check in Open, which keeps the table index
// in range.
constexpr std::uint32_t kProfiles = 6;

}  // namespace

std::unique_ptr<IFormat> CreateFormatProres() {
  // With nothrow a failed allocation gives an empty pointer instead of an exception.
  return std::unique_ptr<IFormat>(new (std::nothrow) CFormatProres());
}

void CFormatProres::ChooseFormat() {
  // Format index by format_select (0 / other) and profile 0-5.
  static constexpr int kIndex[2][kProfiles] = {{2, 2, 2, 2, 1, 1}, {1, 1, 1, 1, 0, 0}};
  // For example, profile 4 gives index 1 with format_select 0, so colour model 1 and writer flag
  // 1. With any other format_select it gives index 0, and both become 0.
  formatIndex = kIndex[param.format_select == 0 ? 0 : 1][param.profile];
  wanted = VideoFrameFormat{};
  wanted.width = param.width;
  wanted.height = param.height;
  wanted.bits = 16;
  wanted.sampleKind = 0;
  wanted.chromaLayout = formatIndex == 2 ? 2 : 1;
  wanted.colorModel = formatIndex == 0 ? 0 : 1;
  wanted.writerFlag = formatIndex == 0 ? 0 : 1;
  wanted.aspect = 0.0f;
}

RESULT CFormatProres::Open(const boost::any* parameter, const WRITER_TARGET* target) {
  RESULT result = rc::OK;
  if (parameter != nullptr) {
    if (const auto* p = boost::any_cast<corvel::ParamProres>(parameter)) {
      if (p->profile < kProfiles) {
        param = *p;
      } else {
        // Kept for the end rather than returned, so the output is still named from the target.
        result = rc::INVALID_ARG;
      }
    }
  }
  // Runs before the target is checked, so wanted agrees with param even when Open fails.
  ChooseFormat();
  if (target == nullptr) return rc::INVALID_ARG;
  outputPath = target->path;
  const std::wstring name = FileNameOf(target->path);
  const std::size_t percent = name.rfind(L'%');
  if (percent != std::wstring::npos) {
    if (name.find(L'd', percent) == std::wstring::npos) return rc::INVALID_ARG;
    // The number field and everything after it are dropped: "/out/shot_%04d.dpx" becomes
    // "/out/shot_.mov". A name without "%" keeps its own extension.
    outputPath = Join(FolderOf(target->path), name.substr(0, percent) + L".mov");
  }
  return result;
}

RESULT CFormatProres::Initialize(IGraphProperty* property) {
  if (property == nullptr) return rc::FAIL;
  ExportClip facts;
  const RESULT read = readExportClip(*property, facts);
  // Stored before the result is checked, so both members are replaced even when the read failed.
  option = facts.option;
  frameCount = facts.frameCount;
  if (read != rc::OK) return rc::FAIL;
  std::wstring path;
  // The path and the clip information are not used further; only the success of the two queries
  // counts.
  if (facts.clip->GetClipPath(&path) != rc::OK) return rc::FAIL;
  corvel::CLIP_INFO info;
  if (facts.meta->GetClipInfo(0, &info) != rc::OK) return rc::FAIL;
  return rc::OK;
}

RESULT CFormatProres::GetFrameSize(std::uint64_t* bytes) {
  if (bytes == nullptr) return rc::FAIL;
  *bytes = 0;
  return rc::OK;
}

RESULT CFormatProres::Process(const std::uint64_t&, std::vector<IBuf*> buffers) {
  // The vector is a copy, so the caller's list is untouched.
  buffers.clear();
  return rc::FAIL;
}

RESULT CFormatProres::Close() { return rc::OK; }

RESULT CFormatProres::GetBaseName(std::wstring* name) {
  if (name == nullptr) return rc::INVALID_ARG;
  *name = FileNameOf(outputPath);
  // Only the last extension goes: "shot.v2.mov" gives "shot.v2".
  const std::size_t dot = name->rfind(L'.');
  if (dot != std::wstring::npos) name->resize(dot);
  return rc::OK;
}

RESULT CFormatProres::SetDirectory(const std::wstring& folder) {
  outputPath = Join(folder, FileNameOf(outputPath));
  return rc::OK;
}

bool CFormatProres::IsOutputFile(const std::wstring& name) { return name == FileNameOf(outputPath); }

std::uint32_t CFormatProres::GetKind() { return 3; }
std::uint32_t CFormatProres::GetParallelCount() { return 1; }
void CFormatProres::GetUnfinishedOutput(std::vector<std::wstring>*) {}

RESULT CFormatProres::GetVideoFormat(VideoFrameFormat* format) {
  if (format == nullptr) return rc::INVALID_ARG;
  *format = wanted;
  return rc::OK;
}

RESULT CFormatProres::Reserved() { return rc::OK; }
RESULT CFormatProres::SetVideoFormat(const VideoFrameFormat*) { return rc::OK; }
