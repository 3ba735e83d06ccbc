#include "host/LocalHost.h"

#include <fendrel/Log.h>
#include <fendrel/UtilityHelper.h>
#include "base/EdlReader.h"
#include "base/EdlWriter.h"
#include "base/PathUtils.h"
#include "host/ClipObject.h"
#include "host/StructureObject.h"
#include "nrt/VantorixXml.h"
#include "playback/PlayerFacade.h"
#include "mxf/K90RawReader.h"
#include "pipeline/ConvertNodes.h"
#include "pipeline/ImageGenerator.h"
#include "pipeline/ReaderNodes.h"
#include "pipeline/TranscodeRegistry.h"
#include "pipeline/TranscoderObject.h"
#include "platform/os/FileLookup.h"
#include "platform/os/Text.h"
#include "rawdev/RawDevObject.h"
#include "writers/WriterTables.h"

#include <algorithm>
#include <filesystem>
#include <string>

using platform::os::WideToUtf8;

namespace fs = std::filesystem;
using namespace corvel;

namespace corvel {
IHost::~IHost() = default;
ILocalHost::~ILocalHost() = default;
}  // namespace corvel

namespace {

constexpr const char* kCardIndexName = "VANTORIX.xml";

bool IsCardReaderKind(std::int32_t kind) { return kind == 32 || kind == 64; }

// Copies the references of an owned list.
template <class I>
void CopyRefs(const std::vector<CLocalHost::Hosted<I>>& from, std::vector<I*>& to) {
  to.resize(from.size());
  std::transform(from.begin(), from.end(), to.begin(), [](const auto& h) { return h.ref; });
}

// Deletes every object of a list, from the last to the first.
template <class T>
void DeleteBackToFront(std::vector<T>& list) {
  while (!list.empty()) list.pop_back();
}

// StructureExists on a folder of an ordinary structure.
RESULT FolderHoldsMedia(const std::wstring& path, std::int32_t sequenceFlags, bool* exists, bool* single,
                        std::int32_t* flags) {
  std::vector<std::wstring> children;
  std::vector<std::uint32_t> attributes;
  GetPathChild2(path, children, attributes, "CLocalHost::StructureExists", "Directory search1");

  // One MXF file, optionally with its XML sidecar, makes a single unit.
  bool singleUnit = false;
  if (children.size() == 1 || children.size() == 2) {
    int mxf = 0;
    int other = 0;
    for (const std::wstring& child : children) {
      if (HasFileExt(child, L".MXF")) {
        ++mxf;
      } else if (!HasFileExt(child, L".XML")) {
        ++other;
      }
    }
    singleUnit = mxf == 1 && other == 0;
  }

  for (std::size_t i = 0; i < children.size(); ++i) {
    const std::wstring& child = children[i];
    std::int32_t found = 0;
    bool childSingle = false;
    if (IsFileExtMxf(child, attributes[i])) {
      found = media::MXF;
      childSingle = singleUnit;
    } else if (IsFileExtMov(child)) {
      found = media::QUICKTIME;
    } else if ((sequenceFlags & sequence_support::DPX) != 0 && IsFileExtDpx(child)) {
      found = media::DPX;
    } else if ((sequenceFlags & sequence_support::TIFF) != 0 && IsFileExtTiff(child)) {
      found = media::TIFF;
    } else if ((sequenceFlags & sequence_support::OPENEXR) != 0 && IsFileExtExr(child)) {
      found = media::OPENEXR;
    }
    if (found != 0) {
      *exists = true;
      if (single != nullptr) *single = childSingle;
      if (flags != nullptr) *flags |= found;
    }
    // Without flags the first media entry answers; with flags the walk goes
    // on, collecting kinds, until an MXF clip is found.
    if (*exists && (flags == nullptr || (*flags & media::MXF) != 0)) return rc::OK;
  }
  return *exists ? rc::OK : rc::NO_MEDIA;
}

// StructureExists on a card folder: the card index lies in the folder's
// parent or grandparent.
RESULT CardHoldsMedia(const std::wstring& path, bool* exists, bool* single, std::int32_t* flags) {
  const fs::path root = ToFsPath(path);
  fs::path folder = root.parent_path();
  for (int level = 0; level < 2; ++level, folder = folder.parent_path()) {
    if (folder.empty()) continue;
    const fs::path index = platform::os::FindFileNoCase(folder, kCardIndexName);
    if (index.empty()) continue;

    bool found = false;
    CVantorixXml cardIndex;
    if (cardIndex.IsSupportedFormat(platform::os::Utf8ToWide(index.string()), root)) {
      found = true;
    } else {
      std::vector<std::wstring> children;
      std::vector<std::uint32_t> attributes;
      GetPathChild2(path, children, attributes, "CLocalHost::StructureExists", "Directory search1");
      for (std::size_t i = 0; i < children.size() && !found; ++i) found = IsFileExtMxf(children[i], attributes[i]);
    }
    if (found) {
      *exists = true;
      if (single != nullptr) *single = true;
      if (flags != nullptr) *flags = media::MXF;
      return rc::OK;
    }
  }
  return rc::NO_MEDIA;
}

// StructureExists on a single file.
RESULT FileIsMedia(const std::wstring& path, std::int32_t sequenceFlags, bool* exists, bool* single,
                   std::int32_t* flags) {
  std::int32_t found = 0;
  if (IsFileExtMxf(path)) {
    found = media::MXF;
  } else if (IsFileExtMov(path)) {
    found = media::QUICKTIME;
  } else if ((sequenceFlags & sequence_support::DPX) != 0 && IsFileExtDpx(path)) {
    found = media::DPX;
  } else if ((sequenceFlags & sequence_support::TIFF) != 0 && IsFileExtTiff(path)) {
    found = media::TIFF;
  } else if ((sequenceFlags & sequence_support::OPENEXR) != 0 && IsFileExtExr(path)) {
    found = media::OPENEXR;
  } else if (IsFileExtSmi(path)) {
    found = media::SMIL;
  }
  if (found == 0) return rc::NO_MEDIA;
  *exists = true;
  if (single != nullptr) *single = false;
  if (flags != nullptr) *flags = found;
  return rc::OK;
}

// The engine clip as the image generator's RAW frame reader sees it.
class ClipK90Source final : public IK90ClipSource {
 public:
  explicit ClipK90Source(CClip* clip) : m_clip(clip) {}
  std::int32_t GetClipState(std::int32_t* state) override { return m_clip->GetClipState(state); }
  std::int32_t GetClipName(std::wstring* path) override {
    if (path == nullptr) return rc::INVALID_ARG;
    *path = m_clip->GetRawClipPath();
    return rc::OK;
  }
  std::int32_t GetChunkList(std::vector<Chunk>* chunks) override {
    if (chunks == nullptr) return rc::INVALID_ARG;
    chunks->clear();
    for (const ChunkRecord& c : m_clip->GetChunkData()) chunks->push_back(Chunk{c.path, c.start, c.end});
    return rc::OK;
  }
  // A copy: a rescan may take the clip over while the reader reads it.
  const MxfPosInf* GetPosInf() override { return m_clip->CopyPosInf(&m_posInf) ? &m_posInf : nullptr; }
  std::uint32_t GetDurationFrames() override { return static_cast<std::uint32_t>(m_clip->GetDurationFrames()); }
  std::uint32_t GetStartFrame() override { return static_cast<std::uint32_t>(m_clip->GetStartFrame()); }

 private:
  CClip* m_clip;
  MxfPosInf m_posInf{};
};

// The recorded colour temperature of the engine's own clips.
bool EngineClipWhiteBalanceOf(IClip* clip, std::int32_t* kelvin) {
  auto* engineClip = dynamic_cast<CClip*>(clip);
  if (engineClip == nullptr || kelvin == nullptr) return false;
  *kelvin = engineClip->GetWhiteBalance();
  return true;
}

// What the image generator reads of the engine's own clips.
ImageClipAccess EngineClipAccess() {
  ImageClipAccess access;
  access.k90Source = [](IClip* clip) -> std::unique_ptr<IK90ClipSource> {
    auto* engineClip = dynamic_cast<CClip*>(clip);
    if (engineClip == nullptr) return nullptr;
    return std::make_unique<ClipK90Source>(engineClip);
  };
  access.clipPath = [](IClip* clip, std::wstring* path) {
    auto* engineClip = dynamic_cast<CClip*>(clip);
    if (engineClip == nullptr) return false;
    *path = engineClip->GetRawClipPath();
    return true;
  };
  access.whiteBalance = &EngineClipWhiteBalanceOf;
  return access;
}

// The transcode graphs' RAW reader node reads the engine clip through this
// source while it initialises and keeps nothing of it; each thread holds its
// latest source until its next query.
IK90ClipSource* TranscodeK90SourceOf(IClip* clip) {
  thread_local std::unique_ptr<ClipK90Source> latest;
  auto* engineClip = dynamic_cast<CClip*>(clip);
  if (engineClip == nullptr) return nullptr;
  latest = std::make_unique<ClipK90Source>(engineClip);
  return latest.get();
}

}  // namespace

CLocalHost::CLocalHost(CHostManager* manager) : m_manager(manager) {
  // The transcoders find the writers of every output format through the
  // registry; the host installs the writers' tables before it hands out a
  // transcoder.
  SetWriterTableSource(&WriterTables);
  // ... and the RAW reader and converter nodes' view of the engine's clips.
  SetK90ClipSourceOf(&TranscodeK90SourceOf);
  SetEngineClipWhiteBalance(&EngineClipWhiteBalanceOf);
}

CLocalHost::~CLocalHost() { DeleteAll(); }

RESULT CLocalHost::QueryInterface(std::int32_t id, void** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  if (id != IID_LOCAL_HOST && id != IID_LOCAL_HOST_2 && id != IID_LOCAL_HOST_3) return rc::NO_INTERFACE;
  *out = static_cast<ILocalHost*>(this);
  return rc::OK;
}

RESULT CLocalHost::Reserved2() { return rc::FAIL; }
RESULT CLocalHost::Reserved3() { return rc::FAIL; }
RESULT CLocalHost::Reserved4() { return rc::FAIL; }
RESULT CLocalHost::Reserved8() { return rc::FAIL; }
RESULT CLocalHost::Reserved12() { return rc::FAIL; }
RESULT CLocalHost::Reserved26() { return rc::OK; }

RESULT CLocalHost::OperatorReserved2() { return rc::FAIL; }
RESULT CLocalHost::OperatorReserved3() { return rc::FAIL; }
RESULT CLocalHost::OperatorReserved4() { return rc::FAIL; }
RESULT CLocalHost::OperatorReserved5() { return rc::FAIL; }
RESULT CLocalHost::OperatorReserved6() { return rc::FAIL; }
RESULT CLocalHost::OperatorReserved7() { return rc::FAIL; }
RESULT CLocalHost::OperatorReserved8() { return rc::FAIL; }
RESULT CLocalHost::OperatorReserved9() { return rc::FAIL; }
RESULT CLocalHost::OperatorReserved10() { return rc::FAIL; }
RESULT CLocalHost::OperatorReserved11() { return rc::FAIL; }

RESULT CLocalHost::StructureExists(const wchar_t* path, std::int32_t kind, bool* exists, bool* single,
                                   std::int32_t* flags) {
  if (exists == nullptr) return rc::INVALID_ARG;
  *exists = false;
  if (path == nullptr) return rc::NULL_PATH;
  if (flags != nullptr) *flags = 0;
  try {
    std::wstring p = path;
    Common::CUtilityHelper::normalize_path(p);
    if (!PathExists(p)) {
      CRV_LOG2(3, "<CLocalHost::StructureExists> <File not exist: %s>", WideToUtf8(p).c_str());
      return rc::NO_MEDIA;
    }
    bool noPermission = false;
    bool empty = false;
    Common::CUtilityHelper::is_search_directory(p, &noPermission, &empty);
    if (noPermission) {
      CRV_LOG2(3, "<CLocalHost::StructureExists> <No permission: %s>", WideToUtf8(p).c_str());
      return rc::NO_MEDIA;
    }
    if (empty) {
      CRV_LOG2(3, "<CLocalHost::StructureExists> <Empty: %s>", WideToUtf8(p).c_str());
      return rc::NO_MEDIA;
    }
    if (IsDirectoryPath(p)) {
      if (IsCardReaderKind(kind)) return CardHoldsMedia(p, exists, single, flags);
      return FolderHoldsMedia(p, m_sequenceFlags.load(), exists, single, flags);
    }
    return FileIsMedia(p, m_sequenceFlags.load(), exists, single, flags);
  } catch (...) {
    CRV_LOG1(2, "<CLocalHost::StructureExists> <exception>");
    return rc::FAIL;
  }
}

RESULT CLocalHost::CreateStructure(const wchar_t* root, std::int32_t kind, IStructure** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  if (root == nullptr) return rc::NULL_PATH;
  std::lock_guard lock(m_structureLock);
  const std::wstring rootPath = root;
  for (const auto& s : m_structures) {
    std::wstring open;
    if (s->GetRootPath(&open) == rc::OK && open == rootPath) return rc::ALREADY_EXISTS;
  }
  std::unique_ptr<CStructure> structure;
  try {
    structure = std::make_unique<CStructure>(root, IsCardReaderKind(kind) ? kind : m_hostMode, this);
    m_structures.reserve(m_structures.size() + 1);
  } catch (const std::exception& e) {
    // The operator's worker could not start, or memory ran out.
    CRV_LOG(1, "<CLocalHost::CreateStructure> <%s>", e.what());
    *out = nullptr;
    return rc::FAIL;
  }
  IStructureOperator* op = nullptr;
  if (structure->GetOperator(&op) == rc::OK && op != nullptr)
    op->SetSequenceSupport(m_sequenceFlags.load(), m_use12M.load());
  *out = structure.get();
  m_structures.push_back(std::move(structure));
  return rc::OK;
}

RESULT CLocalHost::DeleteStructure(IStructure* structure) {
  if (structure == nullptr) return rc::INVALID_ARG;
  std::unique_ptr<IStructure> doomed;
  {
    std::lock_guard lock(m_structureLock);
    const auto it = std::find_if(m_structures.begin(), m_structures.end(),
                                 [structure](const auto& s) { return s.get() == structure; });
    if (it == m_structures.end()) return rc::INVALID_ARG;
    std::vector<IClip*> clips;
    if (structure->GetClipList(&clips) == rc::OK) {
      for (IClip* clip : clips) CancelByClip(clip);
      // An export of one of the clips would read it after it is gone: every
      // such job is cancelled and has ended before the clips go.
      std::lock_guard transcoders(m_transcoderLock);
      for (const auto& t : m_transcoders) {
        if (!t.cancelByClip) continue;
        for (IClip* clip : clips) t.cancelByClip(clip);
      }
    }
    doomed = std::move(*it);
    m_structures.erase(it);
  }
  // The structure stops its worker and deletes its clips without the
  // structure lock, so other structures stay usable meanwhile.
  doomed.reset();
  return rc::OK;
}

RESULT CLocalHost::GetStructureList(std::vector<IStructure*>* list) {
  if (list == nullptr) return rc::INVALID_ARG;
  std::lock_guard lock(m_structureLock);
  list->resize(m_structures.size());
  std::transform(m_structures.begin(), m_structures.end(), list->begin(), [](const auto& s) { return s.get(); });
  return rc::OK;
}

RESULT CLocalHost::SetHostMode(std::int32_t mode) {
  std::lock_guard lock(m_structureLock);
  if (!m_structures.empty()) return rc::FAIL;
  if (mode != 4) return rc::INVALID_ARG;
  m_hostMode = mode;
  return rc::OK;
}

RESULT CLocalHost::GetFolderType(const wchar_t* path, drive::VANTORIX_DRIVE* kind) {
  if (path == nullptr) return rc::NULL_PATH;
  if (kind == nullptr) return rc::INVALID_ARG;
  Common::CUtilityHelper::is_specified_directory(path, *kind);
  return rc::OK;
}

RESULT CLocalHost::ImportEDL(const wchar_t* path, FRAMEMODE mode, std::vector<EDL_EVENT>* events) {
  if (path == nullptr) return rc::NULL_PATH;
  if (events == nullptr) return rc::INVALID_ARG;
  CEDLParser parser;
  return parser.Parse(path, mode, events);
}

RESULT CLocalHost::ExportEDL(const wchar_t* path, FRAMEMODE mode, const std::vector<EDL_EVENT>* events) {
  if (path == nullptr) return rc::NULL_PATH;
  if (events == nullptr) return rc::INVALID_ARG;
  CEDLCoder coder;
  return coder.Export(path, mode, events);
}

// The player is the facade; it chooses its kind players itself. Initialize
// runs before any kind player exists, and the 12M option right after it: the
// facade remembers both for the kind players it makes later.
RESULT CLocalHost::CreatePlayer(IPlayer** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = nullptr;
  IPlayer* made = nullptr;
  const RESULT r = ::CreatePlayer(this, &made);
  if (r != rc::OK) return r;
  Hosted<IPlayer> hosted;
  hosted.ref = made;
  hosted.owner.reset(made);
  const RESULT init = made->Initialize(0);
  if (Failed(init)) return init;  // the hosted record deletes the facade
  made->SetPlayerOptions(m_use12M.load() ? 1 : 0);
  hosted.cancelByClip = [made](IClip* clip) { return made->CancelByClip(clip); };
  hosted.setTimecodeOption = [made](bool use12M) { return made->SetPlayerOptions(use12M ? 1 : 0); };
  try {
    std::lock_guard lock(m_playerLock);
    m_players.push_back(std::move(hosted));
  } catch (const std::bad_alloc&) {
    // Nothing is added; the hosted record deleted the facade.
    CRV_LOG(0, "<CLocalHost::CreatePlayer> <Memory allocation error>");
    return rc::OUT_OF_MEMORY;
  }
  *out = made;
  return rc::OK;
}

RESULT CLocalHost::DeletePlayer(IPlayer* player) {
  if (player == nullptr) return rc::INVALID_ARG;
  std::lock_guard lock(m_playerLock);
  const auto it = std::find_if(m_players.begin(), m_players.end(), [player](const auto& h) { return h.ref == player; });
  if (it == m_players.end()) return rc::INVALID_ARG;
  m_players.erase(it);
  return rc::OK;
}

RESULT CLocalHost::GetPlayerList(std::vector<IPlayer*>* list) {
  if (list == nullptr) return rc::INVALID_ARG;
  std::lock_guard lock(m_playerLock);
  CopyRefs(m_players, *list);
  return rc::OK;
}

RESULT CLocalHost::CreateImageGenerator(IImageGenerator** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = nullptr;
  IImageGenerator* made = nullptr;
  const RESULT r = ::CreateImageGenerator(this, &made, EngineClipAccess());
  if (r != rc::OK) return r;
  Hosted<IImageGenerator> hosted;
  hosted.ref = made;
  hosted.owner.reset(made);
  const RESULT init = made->Initialize();
  if (Failed(init)) return init;  // the hosted record deletes the generator
  hosted.cancelByClip = [made](IClip* clip) { return made->CancelByClip(clip); };
  try {
    std::lock_guard lock(m_imageGeneratorLock);
    m_imageGenerators.push_back(std::move(hosted));
  } catch (const std::bad_alloc&) {
    // Nothing is added; the hosted record deleted the generator.
    CRV_LOG(0, "<CLocalHost::CreateImageGenerator> <Memory allocation error>");
    return rc::OUT_OF_MEMORY;
  }
  *out = made;
  return rc::OK;
}

RESULT CLocalHost::DeleteImageGenerator(IImageGenerator* generator) {
  if (generator == nullptr) return rc::INVALID_ARG;
  Hosted<IImageGenerator> doomed;
  {
    std::lock_guard lock(m_imageGeneratorLock);
    const auto it = std::find_if(m_imageGenerators.begin(), m_imageGenerators.end(),
                                 [generator](const auto& h) { return h.ref == generator; });
    if (it == m_imageGenerators.end()) return rc::INVALID_ARG;
    doomed = std::move(*it);
    m_imageGenerators.erase(it);
  }
  // Deleted without the lock: the generator waits for a decode in progress,
  // and clips going away meanwhile still reach the other generators.
  doomed.owner.reset();
  return rc::OK;
}

RESULT CLocalHost::GetImageGeneratorList(std::vector<IImageGenerator*>* list) {
  if (list == nullptr) return rc::INVALID_ARG;
  std::lock_guard lock(m_imageGeneratorLock);
  CopyRefs(m_imageGenerators, *list);
  return rc::OK;
}

RESULT CLocalHost::CreateTranscoder(ITranscoder** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = nullptr;
  ITranscoder* made = nullptr;
  const RESULT r = ::CreateTranscoder(this, &made);
  if (r != rc::OK) return r;
  auto* transcoder = static_cast<CTranscoder*>(made);
  try {
    Hosted<ITranscoder> hosted;
    hosted.ref = made;
    hosted.owner.reset(made);
    hosted.cancelByClip = [transcoder](IClip* clip) {
      transcoder->CancelByClip(clip);
      return rc::OK;
    };
    std::lock_guard lock(m_transcoderLock);
    m_transcoders.push_back(std::move(hosted));
  } catch (const std::bad_alloc&) {
    // Nothing is added; the hosted record deleted the transcoder.
    CRV_LOG(0, "<CLocalHost::CreateTranscoder> <Memory allocation error>");
    return rc::OUT_OF_MEMORY;
  }
  *out = made;
  return rc::OK;
}

RESULT CLocalHost::DeleteTranscoder(ITranscoder* transcoder) {
  if (transcoder == nullptr) return rc::INVALID_ARG;
  Hosted<ITranscoder> doomed;
  {
    std::lock_guard lock(m_transcoderLock);
    const auto it = std::find_if(m_transcoders.begin(), m_transcoders.end(),
                                 [transcoder](const auto& h) { return h.ref == transcoder; });
    if (it == m_transcoders.end()) return rc::OK;
    doomed = std::move(*it);
    m_transcoders.erase(it);
  }
  // Deleted without the lock: it cancels and joins a running job, whose last
  // notification may reach a listener that asks the host for its lists.
  doomed.owner.reset();
  return rc::OK;
}

RESULT CLocalHost::GetTranscoderList(std::vector<ITranscoder*>* list) {
  if (list == nullptr) return rc::INVALID_ARG;
  std::lock_guard lock(m_transcoderLock);
  CopyRefs(m_transcoders, *list);
  return rc::OK;
}

RESULT CLocalHost::GetRawDevelopment(IRawDevelopment** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = CRawDevelopment::GetInstance();
  return rc::OK;
}

RESULT CLocalHost::SetSequenceSupport(std::int32_t flags, bool use12M) {
  m_sequenceFlags.store(flags);
  m_use12M.store(use12M);
  {
    std::lock_guard lock(m_structureLock);
    for (const auto& s : m_structures) {
      IStructureOperator* op = nullptr;
      if (s->GetOperator(&op) == rc::OK && op != nullptr) op->SetSequenceSupport(flags, use12M);
    }
  }
  std::lock_guard lock(m_playerLock);
  for (const auto& p : m_players) {
    if (p.setTimecodeOption) p.setTimecodeOption(use12M);
  }
  return rc::OK;
}

RESULT CLocalHost::DeleteAll() {
  {
    std::lock_guard lock(m_playerLock);
    DeleteBackToFront(m_players);
  }
  {
    std::lock_guard lock(m_imageGeneratorLock);
    DeleteBackToFront(m_imageGenerators);
  }
  std::vector<Hosted<ITranscoder>> transcoders;
  {
    std::lock_guard lock(m_transcoderLock);
    transcoders.swap(m_transcoders);
  }
  // Each transcoder cancels and joins its job, without the lock (as
  // DeleteTranscoder does).
  DeleteBackToFront(transcoders);
  std::vector<std::unique_ptr<IStructure>> structures;
  {
    std::lock_guard lock(m_structureLock);
    structures.swap(m_structures);
  }
  // Each structure joins its worker: without the structure lock, so that a
  // listener called from a finishing rescan may still use the host.
  DeleteBackToFront(structures);
  // Only a RAW development object that exists has settings to clear: making
  // it here would enumerate the OpenCL platforms and start its work for a
  // host that never developed a frame.
  if (CRawDevelopment* development = CRawDevelopment::ExistingInstance()) development->ClearSettings();
  return rc::OK;
}

void CLocalHost::CancelByClip(IClip* clip) {
  if (clip == nullptr) return;
  {
    std::lock_guard lock(m_playerLock);
    for (const auto& p : m_players) {
      if (p.cancelByClip) p.cancelByClip(clip);
    }
  }
  std::lock_guard lock(m_imageGeneratorLock);
  for (const auto& g : m_imageGenerators) {
    if (g.cancelByClip) g.cancelByClip(clip);
  }
}
