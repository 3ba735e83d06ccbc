/*
 * Serves one clip to callers through two interfaces: metadata calls are forwarded to an owned
 * CNrtMeta model, while paths, chunks and availability come from the clip's own fields. The model
 * is handed over with SetNrtMeta, and SetParameters then derives the cached frame numbers from it,
 * so they run in that order. Edits stay in the model until Flush or GenerateNrtXML brings them to
 * the XML sidecar beside the media file. On a rescan TakeOver moves a fresh clip's state into the
 * existing object, so pointers held by callers stay valid. Moire alerts bypass the model and are
 * read frame by frame from the MXF file.
 */
#include "host/ClipObject.h"

#include "host/ClipFiles.h"
#include "host/DefaultColorParam.h"
#include "host/LocalHost.h"
#include "base/PathUtils.h"

#include "nrt/NrtMeta.h"
#include "readers/DisplayMeta.h"
#include "mxf/MxfMeta.h"

#include <fendrel/Log.h>
#include <fendrel/Structure.h>

#include <filesystem>
#include <system_error>

namespace corvel {
// Frame cursor over one clip file's per-frame acquisition metadata.
struct MOIRE_ALERT_READER {
  // Frame whose metadata was last asked for. It starts at 0 because CreateMoireAlertReader has
  // already read frame 0, so the first ReadNextMoireAlert goes to frame 1.
  std::int64_t frame = 0;
  CMxfMeta mxf;
};
}  // namespace corvel

using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

// The answer of a moire alert read that threw (0x82000002, which callers
// take for "no further frame"), with the reason logged; called from inside
// the catch block.
RESULT ReadException(const char* method) {
  // Rethrows the exception being handled so that one place can sort it by type. Outside a catch
  // block there is nothing to rethrow and the bare throw would end the process.
  try {
    throw;
  } catch (const std::exception& e) {
    CRV_LOG(1, "<CClip::%s> <exception: %s>", method, e.what());
  } catch (...) {
    CRV_LOG(1, "<CClip::%s> <exception>", method);
  }
  return rc::INVALID_ARG;
}

}  // namespace

// The clip starts without a model: until SetNrtMeta is called, members that go through WithMeta
// answer rc::FAIL. The frame numbers start at -1, meaning not read yet, and the edit rate stays
// 0/0 until SetParameters.
CClip::CClip(const std::wstring& clipPath, const std::wstring& sidecarPath, std::int32_t kind,
             corvel::IStructure* owner)
    : m_owner(owner), m_kind(kind), m_clipPath(clipPath), m_sidecarPath(sidecarPath) {}

// Starts at 24000/1001, about 23.976 frames per second, so a player's clip has a usable edit rate
// before SetParameters replaces it.
CClip::CClip(corvel::IStructure* owner) : m_owner(owner), m_kind(0), m_editRate{24000, 1001} {}

CClip::~CClip() {
  // An exception leaving a destructor would terminate the process, so it is logged and swallowed
  // here.
  try {
    CancelInHost();
  } catch (...) {
    CRV_LOG(1, "<CClip::~CClip> <exception>");
  }
}

// Does nothing without an owner, when the owner gives no host, or when the host is not a
// CLocalHost. The host is given the IClip view of this object, since that is the pointer
// CancelByClip takes; the cast picks that base explicitly.
void CClip::CancelInHost() {
  if (m_owner == nullptr) return;
  corvel::ILocalHost* host = nullptr;
  if (m_owner->GetHost(&host) != rc::OK || host == nullptr) return;
  if (auto* local = dynamic_cast<CLocalHost*>(host)) local->CancelByClip(static_cast<corvel::IClip*>(this));
}

// ---- engine-internal members ----

void CClip::SetNrtMeta(std::unique_ptr<CNrtMeta> meta) {
  // Replacing the model deletes the old one, so pointers obtained earlier from GetNrtMeta dangle
  // afterwards. The cached frame numbers are not reset here; SetParameters recomputes them from
  // the new model.
  std::lock_guard<std::mutex> lock(m_clipLock);
  m_meta = std::move(meta);
}

void CClip::GetNrtMeta(CNrtMeta*& meta) {
  std::lock_guard<std::mutex> lock(m_clipLock);
  // Without a model the caller's pointer is left as it was, so it must be set to null before the
  // call for the result to be meaningful. The lock covers only the fetch, not later use of the
  // pointer.
  if (m_meta) meta = m_meta.get();
}

// Copies the list, so the caller keeps its own. A null pointer is logged and leaves the current
// chunks in place.
void CClip::SetChunkData(const ChunkList* chunks) {
  if (chunks == nullptr) {
    CRV_LOG(1, "<CClip::SetChunkData> <pChunkData is NULL>");
    return;
  }
  std::lock_guard<std::mutex> lock(m_clipLock);
  if (chunks != &m_chunks) m_chunks = *chunks;
}

// Caches the values derived from the model and the edit rate, so later readers need no lock. The
// caller must not hold the clip lock, because both timecode getters take it and the mutex is not
// recursive.
void CClip::SetParameters(const MXFRational* rate) {
  if (rate == nullptr) {
    CRV_LOG(1, "<CClip::SetParameters> <pRational is NULL>");
    return;
  }
  m_editRate = *rate;
  corvel::CTimecode start;
  corvel::CTimecode duration;
  GetStartTimecode(&start);
  GetDurationTimecode(&duration);
  const auto startFrame = static_cast<std::int32_t>(start.GetFrame());
  const auto durationFrames = static_cast<std::int32_t>(duration.GetFrame());
  m_startFrame = startFrame;
  m_duration = durationFrames;
  // The last frame is inclusive: start 100 with 50 frames gives 50 + 100 - 1 = 149. With a
  // duration of 0 there is no last frame, and the earlier value stays.
  if (durationFrames != 0) m_lastFrame = durationFrames + startFrame - 1;
  const corvel::ClipFrameTiming timing = corvel::FrameTimingOfEditRate(rate->numerator, rate->denominator);
  m_framesPerSecond = timing.framesPerSecond;
  m_framePeriod = timing.framePeriodUs;
}

// Reads the start from the model on first use, with -1 standing for not read yet. That first read
// takes the clip lock, so a caller already holding it would deadlock. A clip whose model cannot
// answer caches the frame of the default timecode.
std::int32_t CClip::GetStartFrame() {
  if (m_startFrame.load() == -1) {
    corvel::CTimecode start;
    GetStartTimecode(&start);
    m_startFrame = static_cast<std::int32_t>(start.GetFrame());
  }
  return m_startFrame.load();
}

// Works like GetStartFrame, with the same -1 mark and the same ban on holding the clip lock.
std::int32_t CClip::GetDurationFrames() {
  if (m_duration.load() == -1) {
    corvel::CTimecode duration;
    GetDurationTimecode(&duration);
    m_duration = static_cast<std::int32_t>(duration.GetFrame());
  }
  return m_duration.load();
}

// Keeps the model and the cached frame number in step under the availability lock. The clip lock
// is taken second and only around the model call, which keeps the lock order. Without a model only
// the cached number changes.
void CClip::SetStartTimecode(const corvel::CTimecode& timecode) {
  std::lock_guard<std::mutex> lock(m_availabilityLock);
  {
    std::lock_guard<std::mutex> clipLock(m_clipLock);
    if (m_meta) m_meta->SetStartTimecode(timecode);
  }
  m_startFrame = static_cast<std::int32_t>(timecode.GetFrame());
}

// Sets the last frame directly from the timecode; neither this nor SetDuration recomputes the
// other's value, so a caller changing a clip's length sets both.
void CClip::SetEndTimecode(const corvel::CTimecode& timecode) {
  std::lock_guard<std::mutex> lock(m_availabilityLock);
  {
    std::lock_guard<std::mutex> clipLock(m_clipLock);
    if (m_meta) m_meta->SetEndTimecode(timecode);
  }
  m_lastFrame = static_cast<std::int32_t>(timecode.GetFrame());
}

void CClip::SetDuration(const corvel::CTimecode& timecode) {
  std::lock_guard<std::mutex> lock(m_availabilityLock);
  {
    std::lock_guard<std::mutex> clipLock(m_clipLock);
    if (m_meta) m_meta->SetDuration(timecode);
  }
  m_duration = static_cast<std::int32_t>(timecode.GetFrame());
}

std::int32_t CClip::GetWhiteBalance() {
  // The default is put in first, so it remains the answer when there is no model or the model
  // writes no value.
  std::int32_t kelvin = 5500;
  std::lock_guard<std::mutex> lock(m_clipLock);
  if (m_meta) m_meta->GetWhiteBalance(&kelvin);
  return kelvin;
}

// The pointer leads into this clip's own cache and is used after the lock is gone, so it is valid
// only while the clip lives.
const MxfPosInf* CClip::GetPosInf() {
  std::lock_guard<std::mutex> lock(m_availabilityLock);
  return PosInfLocked();
}

bool CClip::CopyPosInf(MxfPosInf* out) {
  if (out == nullptr) return false;
  std::lock_guard<std::mutex> lock(m_availabilityLock);
  const MxfPosInf* record = PosInfLocked();
  if (record == nullptr) return false;
  *out = *record;
  return true;
}

// Fills the cache on demand. It calls GetRawClipPath and GetDurationFrames, which both take the
// clip lock, so the caller may hold the availability lock but not the clip lock. A failed
// validation caches nothing and the next call tries again.
const MxfPosInf* CClip::PosInfLocked() {
  // The record's frame count (its duration field) marks it as filled.
  if (m_posInf.duration == 0) {
    CMxfValidator validator;
    if (!validator.Validate(GetRawClipPath())) {
      CRV_LOG2(3, "<CClip::GetPosInf> <Validate MXF file failed>");
      return nullptr;
    }
    m_posInf = validator.GetPosInf();
    // The frame count comes from the clip's metadata, not from the validator. Going through 32
    // unsigned bits prevents sign extension: -1 becomes 4294967295, not the largest 64-bit value.
    // A count of 0 leaves the record unmarked, so the file is validated again next time.
    m_posInf.duration = static_cast<std::uint64_t>(static_cast<std::uint32_t>(GetDurationFrames()));
  }
  return &m_posInf;
}

// Returns true only after a sidecar was written and read back into the model. False therefore
// covers both a failure and an existing sidecar that was left alone; m_sidecarPath tells them
// apart better than the result does.
bool CClip::GenerateNrtXMLCore(bool force) {
  try {
    const std::wstring existing = clipfiles::FindSidecarOf(m_clipPath);
    // An existing sidecar is rewritten under its own name, whatever its case.
    const std::wstring target = existing.empty() ? clipfiles::SidecarPathOf(m_clipPath) : existing;
    // Without force an existing sidecar is only adopted: its path is remembered and the file is
    // not touched. This is how Flush finds a sidecar again after it has cleared the path.
    if (!force && !existing.empty()) {
      m_sidecarPath = existing;
      return false;
    }
    if (!m_meta) return false;
    CMxfMeta mxf;
    if (mxf.ReadMeta(m_clipPath, 0) == 0) return false;
    // The writer replaces the file through a temporary file beside it, so a
    // failed write leaves an existing sidecar whole.
    if (!m_meta->Write(target, &mxf, 0)) return false;
    // The model is reloaded from the file just written, and the path is recorded only once that
    // succeeds. A failure here leaves the former m_sidecarPath in place.
    if (!m_meta->Read(corvel::METADATATYPE_NRT_XML, target, nullptr)) return false;
    m_sidecarPath = target;
    return true;
  } catch (...) {
    CRV_LOG(1, "<CClip::GenerateNrtXMLCore> <exception>");
    return false;
  }
}

// Only this clip's two locks are taken, availability before clip, so no other thread may be using
// the other clip during the call. The owner, and the identity of this object, do not change.
void CClip::TakeOver(CClip& other) {
  if (&other == this) return;
  std::lock_guard<std::mutex> availability(m_availabilityLock);
  std::lock_guard<std::mutex> lock(m_clipLock);
  m_available = other.m_available;
  m_kind = other.m_kind.load();
  // Both clips have the same key; the path is only rewritten when its text
  // differs, so lock-free readers of the path never see it change.
  if (m_clipPath != other.m_clipPath) m_clipPath = other.m_clipPath;
  m_sidecarPath = other.m_sidecarPath;
  m_startFrame = other.m_startFrame.load();
  m_duration = other.m_duration.load();
  m_lastFrame = other.m_lastFrame.load();
  m_seen = other.m_seen;
  m_framesPerSecond = other.m_framesPerSecond.load();
  m_framePeriod = other.m_framePeriod.load();
  m_posInf = other.m_posInf;
  m_chunks = other.m_chunks;
  // After the swap the other clip owns the old model and deletes it when it goes. A model pointer
  // fetched from this clip before the call now belongs to the other clip.
  m_meta.swap(other.m_meta);
}

void CClip::RegisterEmbeddedLut() {
  std::lock_guard<std::mutex> lock(m_clipLock);
  corvel::CLIP_INFO block;
  // When there is no model or block 0 cannot be read, an earlier registration is withdrawn, so the
  // registry does not keep a LUT this clip no longer has.
  if (!m_meta || m_meta->GetNrtData(0, &block) != rc::OK) {
    m_embeddedLut.Remove();
    return;
  }
  m_embeddedLut.Register(block);
}

ChunkList CClip::GetChunkData() {
  std::lock_guard<std::mutex> lock(m_clipLock);
  return m_chunks;
}

std::wstring CClip::GetRawClipPath() {
  std::lock_guard<std::mutex> lock(m_clipLock);
  return m_clipPath;
}

// ---- corvel::IBase ----

RESULT CClip::QueryInterface(std::int32_t id, void** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  if (id == corvel::IID_CLIP || id == corvel::IID_CLIP_2 || id == corvel::IID_CLIP_3) {
    *out = static_cast<corvel::IClipMeta*>(this);
    return rc::OK;
  }
  return rc::NO_INTERFACE;
}

// ---- corvel::IClip ----

RESULT CClip::IsAvailable(bool* available) {
  if (available == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_availabilityLock);
  *available = m_available;
  return rc::OK;
}

RESULT CClip::GetOwner(corvel::IStructure** owner) {
  if (owner == nullptr) return rc::INVALID_ARG;
  *owner = m_owner;
  return rc::OK;
}

// Single and interrupted clips answer with their kind as stored; any other kind is judged by its
// chunk list. One record with an empty path is enough for the missing state: of three chunks where
// only the second has no file, the answer is CLIP_STATE_CHUNK_MISSING. An empty list counts as
// complete.
RESULT CClip::GetClipState(std::int32_t* state) {
  if (state == nullptr) return rc::INVALID_ARG;
  const std::int32_t kind = m_kind.load();
  if (kind == corvel::CLIP_STATE_SINGLE || kind == corvel::CLIP_STATE_INTERRUPTED) {
    *state = kind;
    return rc::OK;
  }
  std::lock_guard<std::mutex> lock(m_clipLock);
  *state = corvel::CLIP_STATE_CHUNKS;
  for (const ChunkRecord& chunk : m_chunks) {
    if (chunk.path.empty()) {
      *state = corvel::CLIP_STATE_CHUNK_MISSING;
      break;
    }
  }
  return rc::OK;
}

RESULT CClip::GetClipName(std::wstring* name) {
  if (name == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_clipLock);
  *name = clipfiles::FileName(m_clipPath);
  return rc::OK;
}

RESULT CClip::GetClipPath(std::wstring* path) {
  if (path == nullptr) return rc::INVALID_ARG;
  *path = clipfiles::ForwardSlashes(m_clipPath);
  return rc::OK;
}

RESULT CClip::GetFilePath(std::wstring* path) {
  if (path == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_clipLock);
  *path = clipfiles::ForwardSlashes(m_clipPath);
  return rc::OK;
}

RESULT CClip::GetNrtXmlPath(std::wstring* path) {
  if (path == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_clipLock);
  // An empty path means that no sidecar is known at present, either because none was found or
  // because a failed Flush cleared it.
  if (m_sidecarPath.empty()) return rc::NOT_FOUND;
  *path = clipfiles::ForwardSlashes(m_sidecarPath);
  return rc::OK;
}

RESULT CClip::GetClipSize(std::uint64_t* size) {
  if (size == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_clipLock);
  std::error_code error;
  // The error_code overload reports a missing or unreadable file without throwing. The name is
  // resolved ignoring case first, since the file on disk may differ in case from the stored path.
  const std::uintmax_t bytes = std::filesystem::file_size(ToFsPath(clipfiles::ResolveNoCase(m_clipPath)), error);
  if (error) {
    *size = 0;
    return rc::FAIL;
  }
  *size = bytes;
  return rc::OK;
}

RESULT CClip::GetClipMeta(corvel::IClipMeta** meta) {
  if (meta == nullptr) return rc::INVALID_ARG;
  *meta = static_cast<corvel::IClipMeta*>(this);
  return rc::OK;
}

RESULT CClip::GetChunkList(std::vector<corvel::CHUNK_INFO>* chunks) {
  if (chunks == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_clipLock);
  chunks->clear();
  chunks->reserve(m_chunks.size());
  for (const ChunkRecord& chunk : m_chunks) {
    chunks->push_back(corvel::CHUNK_INFO{clipfiles::ForwardSlashes(chunk.path), chunk.start, chunk.end});
  }
  return rc::OK;
}

// Index counts from the clip's first frame. With start frame 86400 and a duration of 100, index 99
// gives frame 86499 and index 100 is refused. No lock is held here because each getter takes the
// clip lock itself.
RESULT CClip::GetTimecodeAt(std::uint32_t index, corvel::CTimecode* timecode) {
  if (timecode == nullptr) return rc::INVALID_ARG;
  if (index >= static_cast<std::uint32_t>(GetDurationFrames())) return rc::INVALID_ARG;
  // Stays FRAMEMODE_NONE when the model cannot tell the mode. The mode is set before the frame,
  // and the validity check then decides the result.
  corvel::FRAMEMODE mode = corvel::FRAMEMODE_NONE;
  GetFrameMode(&mode);
  timecode->SetFrameMode(mode);
  timecode->SetFrame(index + static_cast<std::uint32_t>(GetStartFrame()));
  return timecode->IsValid() ? rc::OK : rc::FAIL;
}

// Detaches the clip from the host's players and generators but does not delete it; the object must
// still be destroyed by whoever owns it.
RESULT CClip::Release() {
  CancelInHost();
  return rc::OK;
}

RESULT CClip::SetUnavailable() {
  std::lock_guard<std::mutex> lock(m_availabilityLock);
  m_available = false;
  return rc::OK;
}

RESULT CClip::SetAvailable() {
  std::lock_guard<std::mutex> lock(m_availabilityLock);
  m_available = true;
  return rc::OK;
}

// ---- corvel::IClipMeta ----

template <class Op>
RESULT CClip::WithMeta(Op op) {
  std::lock_guard<std::mutex> lock(m_clipLock);
  if (!m_meta) return rc::FAIL;
  return op(*m_meta);
}

// Shared body of the text setters below, which differ only in the model member they name. Null is
// refused before the lock is taken; an empty string is passed on to the model.
RESULT CClip::SetText(const wchar_t* text, RESULT (CNrtMeta::*setter)(const wchar_t*)) {
  if (text == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return (meta.*setter)(text); });
}

RESULT CClip::SetDescription(const wchar_t* text) { return SetText(text, &CNrtMeta::SetDescription); }
RESULT CClip::SetCircle(const wchar_t* text) { return SetText(text, &CNrtMeta::SetCircle); }
RESULT CClip::SetProject(const wchar_t* text) { return SetText(text, &CNrtMeta::SetProject); }
RESULT CClip::SetDirectorName(const wchar_t* text) { return SetText(text, &CNrtMeta::SetDirectorName); }
RESULT CClip::SetDirectorOfPhotographyName(const wchar_t* text) {
  return SetText(text, &CNrtMeta::SetDirectorOfPhotographyName);
}
RESULT CClip::SetProduction(const wchar_t* text) { return SetText(text, &CNrtMeta::SetProduction); }
RESULT CClip::SetScene(const wchar_t* text) { return SetText(text, &CNrtMeta::SetScene); }
RESULT CClip::SetCut(const wchar_t* text) { return SetText(text, &CNrtMeta::SetCut); }
RESULT CClip::SetTake(const wchar_t* text) { return SetText(text, &CNrtMeta::SetTake); }
RESULT CClip::SetCameraIndex(const wchar_t* text) { return SetText(text, &CNrtMeta::SetCameraIndex); }
RESULT CClip::SetReel(const wchar_t* text) { return SetText(text, &CNrtMeta::SetReel); }
RESULT CClip::SetShot(const wchar_t* text) { return SetText(text, &CNrtMeta::SetShot); }

RESULT CClip::SetMarkIn(const corvel::CTimecode* timecode) {
  if (timecode == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.SetMarkIn(timecode); });
}

RESULT CClip::SetMarkOut(const corvel::CTimecode* timecode) {
  if (timecode == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.SetMarkOut(timecode); });
}

RESULT CClip::GetIndexPicture(corvel::CTimecode* timecode) {
  if (timecode == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetIndexPicture(timecode); });
}

RESULT CClip::SetIndexPicture(const corvel::CTimecode* timecode) {
  if (timecode == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.SetIndexPicture(timecode); });
}

RESULT CClip::GetFrameMode(corvel::FRAMEMODE* mode) {
  if (mode == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetFrameMode(mode); });
}

RESULT CClip::GetStartTimecode(corvel::CTimecode* timecode) {
  if (timecode == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetStartTimecode(timecode); });
}

RESULT CClip::GetDurationTimecode(corvel::CTimecode* timecode) {
  if (timecode == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetDurationTimecode(timecode); });
}

RESULT CClip::GetAspectRatio(std::uint16_t* horizontal, std::uint16_t* vertical) {
  if (horizontal == nullptr || vertical == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetAspectRatio(horizontal, vertical); });
}

RESULT CClip::SetAspectRatio(std::uint16_t width, std::uint16_t height, std::uint16_t pixelNumerator,
                             std::uint16_t pixelDenominator) {
  const corvel::NRT_PICTURE_SIZE size{width, height};
  const corvel::NRT_PIXEL_RATIO ratio{pixelNumerator, pixelDenominator};
  return WithMeta([&](CNrtMeta& meta) { return meta.SetAspectRatio(&size, &ratio); });
}

RESULT CClip::GetVideoFormat(corvel::VIDEO_FORMAT* format) {
  if (format == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetVideoFormat(format); });
}

RESULT CClip::GetVideoCodec(std::uint32_t* codec) {
  if (codec == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetVideoCodec(codec); });
}

RESULT CClip::GetNumOfAudioChannel(std::int32_t* count) {
  if (count == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetNumOfAudioChannel(count); });
}

RESULT CClip::GetAudioFormat(corvel::AUDIO_FORMAT* format) {
  if (format == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetAudioFormat(format); });
}

// Answers 1 even without a model, where the getters built on WithMeta would fail.
RESULT CClip::GetFixedValue(std::int32_t* value) {
  if (value == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_clipLock);
  *value = 1;
  return rc::OK;
}

RESULT CClip::GetAudioTracks(std::vector<corvel::AUDIO_TRACK_INFO>* tracks) {
  if (tracks == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetAudioTracks(tracks); });
}

RESULT CClip::IsHighFrameRate(bool* hfr) {
  if (hfr == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.IsHighFrameRate(hfr); });
}

RESULT CClip::SaveClipInfo(std::int32_t* key) {
  if (key == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.StoreNrtData(key); });
}

RESULT CClip::RestoreClipInfo(std::int32_t key, corvel::CLIP_INFO* info) {
  if (info == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.LoadNrtData(key, info); });
}

RESULT CClip::GetClipInfo(std::int32_t which, corvel::CLIP_INFO* info) {
  if (info == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetNrtData(which, info); });
}

// On failure the list is emptied, so the caller never sees a partly filled one, and the model's
// error code is reduced to rc::FAIL. GetDisplayMeta follows the same rule.
RESULT CClip::GetMetaNameList(std::vector<std::wstring>* names) {
  if (names == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) {
    if (meta.GetMetaNameList(names) != rc::OK) {
      names->clear();
      return rc::FAIL;
    }
    return rc::OK;
  });
}

RESULT CClip::GetDisplayMeta(std::int32_t kind, DisplayMetaList* rows) {
  if (rows == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) {
    if (meta.GetDisplayMeta(kind, rows) != rc::OK) {
      rows->clear();
      return rc::FAIL;
    }
    return rc::OK;
  });
}

RESULT CClip::GetDefaultColorParam(std::int32_t which, ColorParam* colour) {
  // The caller must pass a record; a null one is refused rather than written.
  if (colour == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_clipLock);
  // Does not go through WithMeta because a clip without a model is a valid case here: the null
  // model is passed on and the called function decides the answer.
  return corvel::GetDefaultColorParam(m_meta.get(), which, *colour);
}

RESULT CClip::GetAutoWhiteBalanceMode(std::int32_t* mode) {
  if (mode == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetAutoWhiteBalanceMode(mode); });
}

RESULT CClip::SetAscCdl(const corvel::ColorCorrection* cdl) {
  if (cdl == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.SetAscCdl(cdl); });
}

RESULT CClip::GetPixelAspect(corvel::PIXEL_ASPECT* aspect) {
  if (aspect == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetPixelAspect(aspect); });
}

RESULT CClip::SetPixelAspect(corvel::PIXEL_ASPECT aspect) {
  return WithMeta([&](CNrtMeta& meta) { return meta.SetPixelAspect(aspect); });
}

RESULT CClip::GetFlipType(corvel::FLIP_TYPE* flip) {
  if (flip == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetFlipType(flip); });
}

RESULT CClip::SetFlipType(corvel::FLIP_TYPE flip) {
  return WithMeta([&](CNrtMeta& meta) { return meta.SetFlipType(flip); });
}

RESULT CClip::GetSourcePackageName(std::wstring* name) {
  if (name == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetSourcePackageName(name); });
}

// Writes the sidecar anew even when one exists, but only for single clips; every other kind is
// refused. The clip lock is taken here because GenerateNrtXMLCore expects its caller to hold it.
RESULT CClip::GenerateNrtXML() {
  std::lock_guard<std::mutex> lock(m_clipLock);
  if (!m_meta) return rc::FAIL;
  if (m_kind.load() != corvel::CLIP_STATE_SINGLE) return rc::FAIL;
  return GenerateNrtXMLCore(true) ? rc::OK : rc::FAIL;
}

RESULT CClip::GetDisplayName(std::wstring* name) {
  if (name == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetDisplayName(name); });
}

RESULT CClip::GetMoireAlertLevel(std::wstring* level) {
  if (level == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.GetMoireAlertLevel(level); });
}

RESULT CClip::GetMoireAlertList(corvel::MOIRE_ALERT_LIST* alerts) {
  if (alerts == nullptr) return rc::INVALID_ARG;
  // Fetched before the scan because it takes the clip lock. The scan itself runs without the lock,
  // so a long file does not block other calls on this clip.
  const std::int32_t duration = GetDurationFrames();
  try {
    CMxfMeta mxf;
    mxf.ReadMeta(m_clipPath, 0);
    for (std::int32_t frame = 0; frame < duration; ++frame) {
      std::wstring text;
      // Only frames with an alert text get an entry, keyed by frame number from 0. The map is not
      // cleared first, so entries from an earlier call remain unless overwritten.
      if (CNrtMeta::GetMoireAlertFromMXF(mxf, &text) == rc::OK && !text.empty()) {
        (*alerts)[static_cast<std::uint32_t>(frame)] = text;
      }
      // Moves on to the next frame except after the last one: with a duration of 3, frames 1 and 2
      // are read here and frame 3 is never asked for. A frame that cannot be read ends the scan
      // early, and the call still answers rc::OK with what was found.
      if (frame + 1 < duration && !mxf.ReadFrameMeta(frame + 1)) break;
    }
  } catch (...) {
    return ReadException("GetMoireAlertList");
  }
  return rc::OK;
}

RESULT CClip::CreateMoireAlertReader(corvel::MOIRE_ALERT_READER** reader, std::wstring* text) {
  if (reader == nullptr) return rc::INVALID_ARG;
  // Held by a unique_ptr so that an exception while reading frees it; the caller's pointer is then
  // left untouched.
  auto record = std::make_unique<corvel::MOIRE_ALERT_READER>();
  std::wstring level;
  RESULT result = rc::OK;
  try {
    record->mxf.ReadMeta(m_clipPath, 0);
    result = CNrtMeta::GetMoireAlertFromMXF(record->mxf, &level);
  } catch (...) {
    return ReadException("CreateMoireAlertReader");
  }
  if (text != nullptr) *text = level;
  *reader = record.release();
  return result;
}

RESULT CClip::ReadNextMoireAlert(corvel::MOIRE_ALERT_READER* reader, std::wstring* text) {
  if (reader == nullptr) return rc::INVALID_ARG;
  try {
    ++reader->frame;
    // INVALID_ARG doubles as the end mark, and the caller's text is then unchanged. The frame
    // number has already moved on, so a further call asks for the frame after the one that failed.
    if (!reader->mxf.ReadFrameMeta(reader->frame)) return rc::INVALID_ARG;
    std::wstring level;
    const RESULT result = CNrtMeta::GetMoireAlertFromMXF(reader->mxf, &level);
    if (text != nullptr) *text = level;
    return result;
  } catch (...) {
    return ReadException("ReadNextMoireAlert");
  }
}

// Clears the caller's pointer after the delete, so a second call with the same variable is refused
// instead of freeing the reader twice.
RESULT CClip::DeleteMoireAlertReader(corvel::MOIRE_ALERT_READER** reader) {
  if (reader == nullptr || *reader == nullptr) return rc::INVALID_ARG;
  delete *reader;
  *reader = nullptr;
  return rc::OK;
}

RESULT CClip::IsModified(bool* modified) {
  if (modified == nullptr) return rc::INVALID_ARG;
  return WithMeta([&](CNrtMeta& meta) { return meta.IsModified(modified); });
}

RESULT CClip::Flush() {
  std::lock_guard<std::mutex> lock(m_clipLock);
  if (!m_meta) return rc::FAIL;
  // Finds the existing sidecar or writes a first one. The result is ignored because false is also
  // the answer when a sidecar already exists; the path tested next is what counts.
  GenerateNrtXMLCore(false);
  // Without a sidecar path there is no file to bring the edits to; they remain in the model, and
  // the call answers rc::OK.
  if (m_sidecarPath.empty()) return rc::OK;
  const RESULT result = m_meta->Flush(m_sidecarPath);
  if (result != rc::OK) {
    // The queued edits stay with the model: a sidecar that could not be
    // read or written loses none of them, and the model itself drops an
    // edit the document refused. The next Flush looks for the sidecar again.
    m_sidecarPath.clear();
  }
  return result;
}
