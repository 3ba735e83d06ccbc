// The rescan of a structure's root: folder scan, card scan from the card
// index, single-file scan, and the merge of the clips found.
#include "base/ConsoleLine.h"
#include "base/PathUtils.h"
#include "host/ClipFiles.h"
#include "host/HostPaths.h"
#include "host/StructureOperator.h"

#include "nrt/NrtText.h"
#include "nrt/VantorixXml.h"

#include <fendrel/Log.h>
#include <fendrel/UtilityHelper.h>
#include <platform/os/Text.h>


using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

namespace seqsupport = corvel::sequence_support;
using corvel::nrt::SOURCE_DPX;
using corvel::nrt::SOURCE_OPENEXR;
using corvel::nrt::SOURCE_TIFF;

// The image-sequence codec of a frame file's extension when that kind is
// recognised under the flags; 0 otherwise.
std::int32_t SequenceCodecOf(const std::wstring& path, std::int32_t flags) {
  if (HasFileExt(path, L".DPX")) return (flags & seqsupport::DPX) ? SOURCE_DPX : 0;
  if (HasFileExt(path, L".TIFF") || HasFileExt(path, L".TIF")) return (flags & seqsupport::TIFF) ? SOURCE_TIFF : 0;
  if (HasFileExt(path, L".EXR")) return (flags & seqsupport::OPENEXR) ? SOURCE_OPENEXR : 0;
  return 0;
}

}  // namespace

// Results may be reused, so whatever an earlier run left is cleared first. If clearing throws, the
// result is dropped, and the methods here then work with Result() returning null.
CStructureOpUpdate::CStructureOpUpdate(corvel::CStructureOperationResult* result) : CStructureOpReq(result) {
  if (result != nullptr) {
    try {
      result->Clear();
    } catch (...) {
      CRV_LOG(1, "<CStructureOpUpdate::CStructureOpUpdate> <Exception>");
      DropResult();
    }
  }
}

corvel::CStructureOperationResult* CStructureOpUpdate::Result() const {
  return static_cast<corvel::CStructureOperationResult*>(GetResult());
}

void CStructureOpUpdate::Fail(CStructureOperator* op) {
  if (corvel::CStructureOperationResult* result = Result()) {
    try {
      // The clips the update list named may be gone with the pending list.
      result->Clear();
      result->SetState(corvel::CResult::RESULT_STATE_FAILED);
    } catch (...) {
    }
  }
  // Listeners hear of the failure before the request reaches its final state, the same order
  // Execute keeps.
  if (op != nullptr) op->NotifyStateListeners(GetResult(), 0);
  SetState(STATE_FAILED, true);
}

bool CStructureOpUpdate::IsListedChunk(const std::wstring& path) const {
  if (Result() == nullptr) return false;
  // The path is brought to forward slashes before the lookup, so a backslash spelling still finds
  // an entry stored with forward slashes.
  return m_listedChunks.count(clipfiles::ForwardSlashes(path)) != 0;
}

// Takes an adder's return value directly: null means the file gave no clip and is ignored. For a
// real clip it adds an update entry and remembers the paths of its chunks, which IsListedChunk
// uses.
void CStructureOpUpdate::Report(CClip* clip) {
  if (clip == nullptr) return;
  corvel::CStructureOperationResult* result = Result();
  if (result == nullptr) return;
  CStructure::AddUpdateClip(result, corvel::UPDATE_STATUS_EXISTS, static_cast<corvel::IClip*>(clip));
  std::vector<corvel::CHUNK_INFO> chunks;
  if (clip->GetChunkList(&chunks) == rc::OK) {
    for (const corvel::CHUNK_INFO& chunk : chunks) m_listedChunks.insert(chunk.path);
  }
}

// Handles the folder's children in the order listed, and that order matters for takes. A chunk
// file that comes after its take list is skipped through IsListedChunk. One that comes before it
// is first made a single clip, which AddTakeCore later moves off the pending list and
// RepointUpdateList drops from the result.
void CStructureOpUpdate::FolderScan(CStructureOperator* op, const std::wstring& root) {
  std::vector<std::wstring> children;
  std::vector<std::uint32_t> attributes;
  GetPathChild2(root, children, attributes, "CStructureOpUpdate::Execute", "Directory search1");
  for (const std::wstring& child : children) {
    // Cancelling stops between files. Clips already pending stay there and Execute still merges
    // them.
    if (IsCancelled()) break;
    CClip* clip = nullptr;
    if (HasFileExt(child, L".MXF")) {
      if (IsListedChunk(child)) continue;
      ConsoleLine("Execute AddMxf ");
      clip = op->AddMxf(child, corvel::CLIP_STATE_SINGLE, false);
    } else if (HasFileExt(child, L".SMI")) {
      clip = op->AddTake(child, false);
    } else if (HasFileExt(child, L".MOV")) {
      ConsoleLine("Execute add mov ");
      clip = op->AddMov(child, false);
    } else if (const std::int32_t codec = SequenceCodecOf(child, op->GetSequenceFlags())) {
      // A codec of 0 is false here, so a sequence kind switched off in the flags leaves clip null,
      // just like an unknown extension.
      clip = op->AddSec(child, codec, false);
    }
    Report(clip);
  }
}

// Looks for the card index above the root, not in it: for a root of "/media/card/Clip" the folders
// tried are "/media/card" and then "/media". A folder without an index is passed over.
void CStructureOpUpdate::CardScan(CStructureOperator* op, const std::wstring& root) {
  const std::wstring parent = clipfiles::Folder(root);
  const std::wstring grandparent = clipfiles::Folder(parent);
  std::vector<std::wstring> folders{parent};
  // The folder of "/" is "/" again, so this test keeps a root directly under "/" from having the
  // same folder scanned twice.
  if (grandparent != parent) folders.push_back(grandparent);
  for (const std::wstring& folder : folders) {
    if (folder.empty() || IsCancelled()) continue;
    const std::wstring index = clipfiles::FindCompanion(folder, L"VANTORIX.xml");
    if (index.empty()) continue;
    CVantorixXml cardIndex;
    std::vector<std::wstring> list;
    // The index is asked for its edit list first, then for its video list, and only when both fail
    // is the root itself listed. Paths taken from the index are added with the test flag on,
    // because an index can name files that are not on the disk; paths from the directory listing
    // do not need that check.
    if (cardIndex.GetList(CVantorixXml::kModeEditList, index, ToFsPath(root), list)) {
      for (const std::wstring& item : list) {
        if (IsCancelled()) break;
        Report(op->AddTake(item, true));
      }
    } else if (cardIndex.GetList(CVantorixXml::kModeVideo, index, ToFsPath(root), list)) {
      for (const std::wstring& item : list) {
        if (IsCancelled()) break;
        Report(op->AddMxf(item, corvel::CLIP_STATE_SINGLE, true));
      }
    } else {
      std::vector<std::wstring> children;
      std::vector<std::uint32_t> attributes;
      GetPathChild2(root, children, attributes, "CStructureOpUpdate::Execute", "Directory search1");
      for (const std::wstring& child : children) {
        if (IsCancelled()) break;
        if (HasFileExt(child, L".MXF")) Report(op->AddMxf(child, corvel::CLIP_STATE_SINGLE, false));
      }
    }
  }
}

void CStructureOpUpdate::SingleFileScan(CStructureOperator* op, const std::wstring& root) {
  if (IsCancelled()) return;
  CClip* clip = nullptr;
  if (HasFileExt(root, L".MXF")) {
    clip = op->AddMxf(root, corvel::CLIP_STATE_SINGLE, true);
  } else if (HasFileExt(root, L".SMI")) {
    clip = op->AddTake(root, true);
  } else if (HasFileExt(root, L".MOV")) {
    clip = op->AddMov(root, false);
  } else if (const std::int32_t codec = SequenceCodecOf(root, op->GetSequenceFlags())) {
    clip = op->AddSec(root, codec, true);
  }
  // The reason is kept only when no clip came out. Execute puts it into the result's error string,
  // so a user who opened one file learns why nothing appeared.
  if (clip == nullptr) m_unread = op->LastUnread();
  Report(clip);
}

// Merging may replace a scanned clip by another object, so the raw pointers in the update list
// must follow. Each entry is looked up in survivors: a mapped clip is swapped for its survivor,
// and one that is absent loses its entry.
void CStructureOpUpdate::RepointUpdateList(const ClipSurvivors& survivors) {
  corvel::CStructureOperationResult* result = Result();
  if (result == nullptr) return;
  try {
    corvel::UPDATE_CLIP_LIST entries;
    if (result->GetUpdateClips(&entries) != rc::OK) return;
    bool changed = false;
    corvel::UPDATE_CLIP_LIST kept;
    kept.reserve(entries.size());
    for (const corvel::UPDATE_CLIP& entry : entries) {
      const auto it = survivors.find(entry.second);
      if (it == survivors.end()) {
        changed = true;  // a chunk file the take adder took back: never merged
        continue;
      }
      if (it->second != entry.second) changed = true;
      kept.emplace_back(entry.first, it->second);
    }
    if (!changed) return;
    // The new list is complete before the old one is cleared. The result's state is set later, in
    // Execute.
    result->Clear();
    for (const corvel::UPDATE_CLIP& entry : kept) result->SetUpdateClip(entry);
  } catch (...) {
  }
}

void CStructureOpUpdate::Execute(CStructureOperator* op) {
  CStructure* structure = op != nullptr ? op->GetStructure() : nullptr;
  if (structure == nullptr) {
    SetState(STATE_FAILED, true);
    return;
  }
  // Both states start as failed, so a root path or type that cannot be got, or an empty root, ends
  // as a failure without a branch of its own.
  auto resultState = corvel::CResult::RESULT_STATE_FAILED;
  std::int32_t requestState = STATE_FAILED;
  std::wstring root;
  std::int32_t type = 0;
  // Lives until the end of the rescan, so that the many sidecar and marker lookups share one
  // listing per folder instead of reading the directory each time.
  const clipfiles::CompanionLookupScope companions;
  if (structure->GetRootPath(&root) == rc::OK && structure->GetStructureType(&type) == rc::OK && !root.empty()) {
    corvel::Common::CUtilityHelper::normalize_path(root);
    if (!PathExists(root, "CStructureOpUpdate::Execute", "Exist check")) {
      // The root is gone: an empty pending list is merged, and the rescan still counts as
      // completed.
      op->ClearPending();
      structure->MergeScannedClips(op->Pending());
    } else {
      op->ClearPending();
      if (IsDirectoryPath(root, "CStructureOpUpdate::Execute", "Directory check1")) {
        if (type != corvel::STRUCTURE_TYPE_KAR_P6 && type != corvel::STRUCTURE_TYPE_ZELTO_J2) {
          FolderScan(op, root);
        } else {
          CardScan(op, root);
        }
      } else {
        SingleFileScan(op, root);
      }
      ClipSurvivors survivors;
      // The order of these three calls matters. The merge fills survivors, the update list is then
      // repaired from it, and only afterwards are the discarded clips released, since until then
      // the list may still point at them.
      structure->MergeScannedClips(op->Pending(), &survivors);
      RepointUpdateList(survivors);
      op->ReleaseDiscarded();
    }
    resultState = corvel::CResult::RESULT_STATE_COMPLETED;
    requestState = STATE_DONE;
    // A module the engine loads that cannot be loaded fails the rescan (the
    // clips it could make stay): a folder of sequences must not look empty.
    if (!op->ModuleFailure().empty()) {
      CRV_LOG(1, "<CStructureOpUpdate::Execute> <%s>", platform::os::WideToUtf8(op->ModuleFailure()).c_str());
      resultState = corvel::CResult::RESULT_STATE_FAILED;
      requestState = STATE_FAILED;
    }
  }
  // Read once, so that the result and the request agree even if a cancel arrives between the two
  // state changes.
  const bool cancelled = IsCancelled();
  if (corvel::CResult* result = GetResult()) {
    try {
      result->SetState(cancelled ? corvel::CResult::RESULT_STATE_CANCELLED : resultState);
      // A module failure takes precedence over an unread file. The unread reason only adds text:
      // the state stays as set above, so a file that gave no clip can still end as completed.
      if (!cancelled && !op->ModuleFailure().empty()) {
        result->SetErrorResult(rc::FAIL);
        result->SetErrorString(op->ModuleFailure().c_str());
      } else if (!cancelled && !m_unread.empty()) {
        result->SetErrorString(m_unread.c_str());
      }
    } catch (...) {
    }
  }
  op->NotifyStateListeners(GetResult(), 0);
  SetState(cancelled ? STATE_CANCELLED : requestState, true);
}
