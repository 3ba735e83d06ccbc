// The clip adders of the structure operator: each turns one candidate file
// (an MXF clip, a SMIL take list, a QuickTime file, an image-sequence frame)
// into at most one clip on the pending list.
#include "host/ClipFiles.h"
#include "host/HostPaths.h"
#include "base/PathUtils.h"
#include "host/StructureOperator.h"

#include "nrt/NrtMeta.h"
#include "nrt/SmiXml.h"
#include "readers/K70RawNrtMeta.h"
#include "readers/K90RawNrtMeta.h"
#include "readers/MovNrtMeta.h"
#include "mxf/MxfMeta.h"
#include "mxf/MxfReadFailure.h"
#include "sequence/SeqNrtMeta.h"
#include "readers/VespNrtMeta.h"
#include "sequence/SeqFileInfo.h"

#include <fendrel/Log.h>
#include <platform/os/Text.h>

#include <algorithm>
#include <exception>

using corvel::RESULT;
namespace rc = corvel::rc;

namespace {

// At most this many chunks make one take (indexes 0 to 998).
constexpr std::size_t kMaxChunks = 999;

// The metadata class of an MXF essence codec code; none for other codes.
std::unique_ptr<CNrtMeta> MetaForMxfCodec(std::uint32_t code) {
  switch (code) {
    case MXF_CODEC_K90RAW:
      return std::make_unique<CK90RawNrtMeta>();
    case MXF_CODEC_K70RAW:
    case MXF_CODEC_COMPRESSED_RAW:
      return std::make_unique<CK70RawNrtMeta>();
    case MXF_CODEC_VESP:
    case MXF_CODEC_AVC_INTRA:
    case MXF_CODEC_PRORES:
      return std::make_unique<CVespNrtMeta>();
    default:
      return nullptr;
  }
}

}  // namespace

// Makes the clip and hands it to the pending list, which owns it; the returned pointer is only
// borrowed. The frame rate must be read before meta is moved into the clip, and stays 0/0 when
// there is no metadata.
CClip* CStructureOperator::BuildClip(const std::wstring& clipPath, const std::wstring& sidecarPath,
                                     std::int32_t kind, std::unique_ptr<CNrtMeta> meta) {
  MXFRational rate{0, 0};
  if (meta) meta->GetMXFRational(rate);
  auto clip = std::make_unique<CClip>(clipPath, sidecarPath, kind, m_structure);
  clip->SetNrtMeta(std::move(meta));
  clip->SetParameters(&rate);
  // The raw pointer stays valid after the move, because moving a unique_ptr transfers ownership
  // without moving the clip itself.
  CClip* built = clip.get();
  m_pending.push_back(std::move(clip));
  return built;
}

// ---- MXF ----

CClip* CStructureOperator::AddMxf(const std::wstring& path, std::int32_t kind, bool test) {
  // The count tells the handlers whether the core method had already added its clip when it threw.
  // If it went from 4 to 5, the last pending clip is returned rather than lost to the caller; if
  // it is still 4, the file gave no clip.
  const std::size_t before = m_pending.size();
  try {
    return AddMxfCore(path, kind, test);
  } catch (const std::exception& e) {
    CRV_LOG2(3, "<CStructureOperator::AddMxf> <Exception>");
    if (m_pending.size() > before) return m_pending.back().get();
    NoteUnread(path + L": " + platform::os::Utf8ToWide(mxfread::FailureText(e)), false);
    return nullptr;
  } catch (...) {
    CRV_LOG2(3, "<CStructureOperator::AddMxf> <Exception>");
    return m_pending.size() > before ? m_pending.back().get() : nullptr;
  }
}

// Reads the essence code, picks the metadata class for it, fills that from the MXF file and then
// lets a sidecar XML add to the same object. Failures before the clip is built leave a note for
// LastUnread and return null.
CClip* CStructureOperator::AddMxfCore(const std::wstring& path, std::int32_t kind, bool test) {
  if (test && !IsRegularFilePath(path)) return nullptr;
  auto mxf = std::make_unique<CMxfMeta>();
  const std::uint32_t code = mxf->ReadMeta(path, 0);
  std::unique_ptr<CNrtMeta> meta = MetaForMxfCodec(code);
  if (!meta) {
    // An interrupted recording the reader cannot open: the recovery library
    // can rebuild it.
    if (!clipfiles::HasRecoveryMarker(path)) {
      NoteUnread(path + (code == 0 ? L": its MXF header cannot be read (the file is cut short, damaged or no MXF file)"
                                   : L": its essence is not one this program reads"),
                 false);
      return nullptr;
    }
    // Nothing is read into this metadata, since the file gave no usable codec. The interrupted
    // state marks the clip as one to recover.
    return BuildClip(path, std::wstring(), corvel::CLIP_STATE_INTERRUPTED, std::make_unique<CK70RawNrtMeta>());
  }
  if (!meta->Read(corvel::METADATATYPE_MXF, path, mxf.get())) {
    NoteUnread(path + L": its clip metadata cannot be read", false);
    return nullptr;
  }
  // A duration of zero with a recovery marker beside the file overrides the kind passed in. A
  // chunk is affected too: it then takes the single-file branch below and keeps its own path.
  if (mxf->m_metadata && mxf->m_metadata->getDuration() == 0 && clipfiles::HasRecoveryMarker(path))
    kind = corvel::CLIP_STATE_INTERRUPTED;

  std::wstring clipPath = path;
  std::wstring sidecarPath;
  if (kind != corvel::CLIP_STATE_CHUNKS) {
    const std::wstring sidecar = clipfiles::FindSidecarOf(path);
    // The sidecar path is recorded only if the sidecar could be read, so a damaged one leaves the
    // clip with the MXF metadata and an empty sidecar path.
    if (!sidecar.empty() && meta->Read(corvel::METADATATYPE_NRT_XML, sidecar, nullptr)) sidecarPath = sidecar;
  } else {
    // A chunk of a take: the take's own sidecar carries the take's times,
    // which the chunk's sidecar data takes over.
    const std::wstring folder = clipfiles::Folder(path);
    const std::wstring stem = clipfiles::Stem(path);
    // Chunk names end in an underscore and three digits, as ChunkPathOf builds them, so cutting
    // four characters turns "A001_000" into "A001". A stem shorter than four characters is kept
    // whole, since the subtraction would wrap around.
    const std::wstring take = stem.size() < 4 ? stem : stem.substr(0, stem.size() - 4);
    const std::wstring takeSidecar = clipfiles::FindCompanion(folder, take + L"M01.xml");
    const std::wstring chunkSidecar = clipfiles::FindCompanion(folder, stem + L"M01.xml");
    corvel::CTimecode start;
    corvel::CTimecode end;
    corvel::CTimecode duration;
    corvel::CTime lastUpdate;
    std::wstring target;
    if (!takeSidecar.empty() && meta->Read(corvel::METADATATYPE_NRT_XML, takeSidecar, nullptr)) {
      // These values are saved now because the chunk's sidecar is read into the same object next
      // and would replace them. They are written back after that read.
      meta->GetStartTimecodeValue(start);
      meta->GetEndTimecode(end);
      meta->GetDurationValue(duration);
      meta->GetLastUpdate(lastUpdate);
      meta->GetTargetMaterial(target);
    }
    if (!chunkSidecar.empty() && meta->Read(corvel::METADATATYPE_NRT_XML, chunkSidecar, nullptr)) {
      meta->SetStartTimecode(start);
      meta->SetEndTimecode(end);
      meta->SetDuration(duration);
      meta->SetLastUpdate(lastUpdate);
      meta->SetTargetMaterial(target);
      sidecarPath = chunkSidecar;
    }
    // The clip goes by the path of the take list rather than that of the chunk it was read from,
    // so the whole take appears as one clip.
    clipPath = clipfiles::ForwardSlashes(clipfiles::Join(folder, take)) + L".smi";
  }
  CClip* clip = BuildClip(clipPath, sidecarPath, kind, std::move(meta));
  mxf.reset();
  return clip;
}

// ---- SMIL take lists ----

CClip* CStructureOperator::AddTake(const std::wstring& path, bool test) {
  const std::size_t before = m_pending.size();
  try {
    return AddTakeCore(path, test);
  } catch (...) {
    CRV_LOG2(3, "<CStructureOperator::AddTake> <Exception>");
    return m_pending.size() > before ? m_pending.back().get() : nullptr;
  }
}

// Turns a take list into one clip. The list gives the material identifiers in order, the files on
// disk are matched to them by name and content, the first match supplies the metadata through
// AddMxf, and the matches become the clip's chunk data. Returns null when the take has no sidecar
// or no chunk matches.
CClip* CStructureOperator::AddTakeCore(const std::wstring& path, bool test) {
  if (test && !IsRegularFilePath(path)) return nullptr;
  const std::wstring folder = clipfiles::Folder(path);
  const std::wstring take = clipfiles::Stem(path);
  if (clipfiles::FindCompanion(folder, take + L"M01.xml").empty()) return nullptr;

  CSmiXml smil;
  std::vector<std::wstring> umids;
  std::wstring takeUmid;
  const bool read = smil.GetUMIDList(path, umids, takeUmid);

  // A list of 1200 identifiers is cut to 999 records, so the suffixes run from _000 to _998 and
  // keep the width that AddMxfCore strips.
  ChunkList records(std::min(umids.size(), kMaxChunks));
  for (std::size_t i = 0; i < records.size(); ++i) records[i].umid = umids[i];

  bool found = false;
  if (read) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (IsStopping()) break;
      // Chunk files are matched by their exact name.
      const std::wstring chunkPath = clipfiles::ChunkPathOf(path, i);
      // A chunk that is not on disk leaves its record with an empty path. The record keeps its
      // place, so the index still equals the number in the file name.
      if (!IsRegularFilePath(chunkPath) || !PathExists(chunkPath)) continue;
      try {
        CMxfMeta mxf;
        if (!IsTakeChunkCodec(mxf.ReadMeta(chunkPath, 0))) continue;
        CNrtMeta plain;
        if (!plain.Read(corvel::METADATATYPE_MXF, chunkPath, &mxf)) continue;
        corvel::CLIP_INFO info;
        if (plain.GetNrtData(0, &info) != rc::OK || !info.bValid) continue;
        // The right name is not enough: the file must also carry the identifier the take list
        // gives for this position, or another recording under that name would join the take.
        if (info.targetMaterialUmidRef != records[i].umid) continue;
        records[i].path = chunkPath;
        records[i].start = info.ltcStart;
        records[i].end = info.ltcEnd;
        found = true;
      } catch (const std::exception& e) {
        // A chunk whose reading fails ends the take: no clip rather than a
        // take that silently lacks a chunk it lists and has on disk.
        CRV_LOG2(3, "<CStructureOperator::AddTake> <Chunk %s: %s>", platform::os::WideToUtf8(chunkPath).c_str(),
                 e.what());
        throw;
      } catch (...) {
        CRV_LOG2(3, "<CStructureOperator::AddTake> <Chunk %s: %s>", platform::os::WideToUtf8(chunkPath).c_str(),
                 "unknown exception");
        throw;
      }
    }
  }
  if (!found) return nullptr;

  // The first chunk found stands for the take, even if it is not number 0. The found flag
  // guarantees that the search succeeds, so the iterator can be used without a check.
  const auto first = std::find_if(records.begin(), records.end(), [](const ChunkRecord& r) { return !r.path.empty(); });
  // This goes through AddMxf rather than its core, so an exception is handled there. From here on
  // the clip is on the pending list.
  CClip* clip = AddMxf(first->path, corvel::CLIP_STATE_CHUNKS, test);
  if (clip == nullptr) return nullptr;

  CNrtMeta* meta = nullptr;
  clip->GetNrtMeta(meta);
  if (meta != nullptr) meta->SetOriginalTargetMaterial(takeUmid);
  corvel::CLIP_INFO sidecarInfo;
  clip->GetClipInfo(1, &sidecarInfo);
  // The take's start is the zero point for the chunk offsets computed below.
  const corvel::CTimecode takeStart = sidecarInfo.ltcStart;
  clip->SetStartTimecode(sidecarInfo.ltcStart);
  clip->SetEndTimecode(sidecarInfo.ltcEnd);
  clip->SetDuration(sidecarInfo.duration);
  for (ChunkRecord& record : records) {
    // Records without a file are left out here and in the comparison further down, but they still
    // go to the clip with the others.
    if (record.path.empty()) continue;
    record.startOffset = static_cast<std::int32_t>((record.start - takeStart).GetFrame());
    record.endOffset = static_cast<std::int32_t>((record.end - takeStart).GetFrame());
  }
  clip->SetChunkData(&records);

  // Chunk files the rescan already made single clips of belong to the take.
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    const std::wstring pendingPath = clipfiles::ForwardSlashes((*it)->GetRawClipPath());
    const bool isChunk = std::any_of(records.begin(), records.end(), [&](const ChunkRecord& r) {
      return !r.path.empty() && clipfiles::ForwardSlashes(r.path) == pendingPath;
    });
    // The take's own clip must be spared. It normally has the take list's path, but one that
    // AddMxfCore marked as interrupted keeps the chunk's path and would match here.
    if (isChunk && it->get() != clip) {
      // The clip is set aside, not destroyed, because the update list may already hold a pointer
      // to it. Execute releases it once that list is repaired.
      m_discarded.push_back(std::move(*it));
      it = m_pending.erase(it);
    } else {
      ++it;
    }
  }
  return clip;
}

// ---- QuickTime ----

CClip* CStructureOperator::AddMov(const std::wstring& path, bool test) {
  const std::size_t before = m_pending.size();
  try {
    return AddMovCore(path, test);
  } catch (...) {
    CRV_LOG2(3, "<CStructureOperator::AddMov> <Exception>");
    return m_pending.size() > before ? m_pending.back().get() : nullptr;
  }
}

CClip* CStructureOperator::AddMovCore(const std::wstring& path, bool test) {
  if (test && !IsRegularFilePath(path)) return nullptr;
  const std::wstring stem = clipfiles::Stem(path);
  // Thrown for a name such as ".mov", whose stem is empty; AddMov catches it, logs it and returns
  // null. It also makes the use of stem.front() below valid.
  if (stem.empty()) throw std::runtime_error("empty stem");
  auto meta = std::make_unique<CMovNrtMeta>();
  CMovNrtMeta::ReadFromMOV(meta.get(), path);
  corvel::VIDEO_FORMAT format;
  // The width must be a multiple of 8: 1920 passes, while 1918 leaves 6 and is refused. Names that
  // start with a dot, such as "._clip.mov", are refused too.
  if (meta->GetVideoFormat(&format) != rc::OK || format.width % 8 != 0 || stem.front() == L'.') return nullptr;
  return BuildClip(path, std::wstring(), corvel::CLIP_STATE_SINGLE, std::move(meta));
}

// ---- image sequences ----

CClip* CStructureOperator::AddSec(const std::wstring& path, std::int32_t codec, bool test) {
  const std::size_t before = m_pending.size();
  try {
    return AddSecCore(path, codec, test);
  } catch (...) {
    CRV_LOG2(3, "<CStructureOperator::AddSec> <Exception>");
    return m_pending.size() > before ? m_pending.back().get() : nullptr;
  }
}

// Makes one clip for a whole sequence from whichever of its frames comes first. Later frames of
// that sequence return null, so a folder of 1000 frames gives one clip and not 1000.
CClip* CStructureOperator::AddSecCore(const std::wstring& path, std::int32_t codec, bool test) {
  if (test && !IsRegularFilePath(path)) return nullptr;
  const CSeqFileInfo frame(path, false);
  for (const auto& sequence : m_sequences) {
    // A frame belongs to a known sequence if base name, extension and digit count agree and its
    // number lies in the range, ends included: frame 57 falls in 1 to 100. This comes before the
    // costly read of the sequence.
    if (sequence->baseName == frame.GetBaseName(true) && sequence->extension == frame.GetExtension() &&
        sequence->digits == frame.GetDigits() && sequence->first <= frame.GetNumber() &&
        sequence->last >= frame.GetNumber())
      return nullptr;  // a frame of a sequence this rescan already made
  }
  auto meta = std::make_unique<CSeqNrtMeta>();
  meta->ReadFromSequence(path, codec, m_use12M.load());
  if (!meta->IsSupportedSize()) {
    std::wstring why = platform::os::Utf8ToWide(meta->GetReadProblem());
    // The reader's own explanation is preferred; the text about the picture size is built only
    // when it gave none.
    if (why.empty()) {
      why = meta->GetFirstFramePath() + L": a picture of " + std::to_wstring(meta->GetFileWidth()) + L" x " +
            std::to_wstring(meta->GetFileHeight()) + L"; sequences of RGB pictures from " +
            std::to_wstring(CSeqNrtMeta::MIN_WIDTH) + L" x " + std::to_wstring(CSeqNrtMeta::MIN_HEIGHT) +
            L" up to " + std::to_wstring(CSeqNrtMeta::MAX_HEIGHT) + L" lines are read";
    }
    NoteUnread(why, meta->IsImageLibraryMissing());
    return nullptr;
  }
  const std::wstring firstFrame = meta->GetFirstFramePath();
  const std::wstring firstKey = clipfiles::ForwardSlashes(firstFrame);
  for (const auto& pending : m_pending) {
    // A second guard, on the path itself: it refuses a sequence whose first frame is already
    // pending even if no sequence record matched above.
    if (clipfiles::ForwardSlashes(pending->GetRawClipPath()) == firstKey) return nullptr;
  }
  auto record = std::make_shared<_SeqClipInfo>();
  // The record is filled from meta before BuildClip takes it over; afterwards the pointer is
  // empty.
  record->baseName = meta->GetBaseName();
  record->extension = meta->GetExtension();
  record->digits = meta->GetFrameDigits();
  record->first = meta->GetFirstNumber();
  record->last = meta->GetLastNumber();
  CClip* clip = BuildClip(firstFrame, std::wstring(), corvel::CLIP_STATE_SINGLE, std::move(meta));
  // Added only after the clip exists, so a failed build does not leave a record that would make
  // later frames be skipped.
  m_sequences.push_back(std::move(record));
  return clip;
}
