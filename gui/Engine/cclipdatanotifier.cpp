/*
 * Keeps the GUI's state for one clip and turns engine answers into plain values for the views.
 * Clip information is flattened into METADATE records, which metadataReady stores before it
 * announces them. Codec, picture size and state are asked of the engine anew, and a failed call
 * becomes a neutral value such as 0, -1 or an invalid size. The timecode methods select a record
 * or mark by source number and share one convention: offsets count frames from the start timecode,
 * and the out point is inclusive. clampEdlMarks derives the export range, so marks, handle,
 * extensions and the clip's own record must be set before it runs.
 */
#include "Engine/cclipdatanotifier.h"

#include "capplog.h"

#include <fendrel/ResultCodes.h>
#include <fendrel/Structure.h>

#include <QFileInfo>

#include <algorithm>

namespace {

const char* const kClipDataNotifierSource = "Engine\\cclipdatanotifier";

// Frame modes whose ProRes and sequence clips count as drop-frame clips.
bool isDropFrameMode(corvel::FRAMEMODE mode) {
  // Compared as unsigned because the labels from 0xC0000000 up do not fit a signed 32-bit integer.
  switch (static_cast<std::uint32_t>(mode)) {
    case 48:
    case 0x4000001Eu:
    case 0x4000003Cu:
    case 0xC000001Eu:
    case 0xC000003Cu:
      return true;
    default:
      return false;
  }
}

// The timecode n frames after start, in start's frame mode.
corvel::CTimecode advanced(const corvel::CTimecode& start, std::int64_t frames) {
  corvel::CTimecode tc = start;
  // The count may be negative: getEndTimecode passes -1 for a duration of 0, which gives the frame
  // before the start.
  tc.Offset(static_cast<std::int32_t>(frames));
  return tc;
}

// Frames from `from` to `to` inside the day (wrapped, as the engine counts).
std::uint32_t framesBetween(const corvel::CTimecode& to, const corvel::CTimecode& from) {
  // The later timecode is the first argument. With the two swapped the result is not negative but
  // a large wrapped count, which several callers use to reject marks before the start.
  return (to - from).GetFrame();
}

// The result points into info's own maps, so it is usable only while info lives unchanged. Null
// means that either the set or the item is absent.
const std::wstring* findItem(const corvel::CLIP_INFO& info, const wchar_t* set, const wchar_t* item) {
  const auto group = info.acquisitionGroups.find(set);
  if (group == info.acquisitionGroups.end()) return nullptr;
  const auto found = group->second.find(item);
  return found == group->second.end() ? nullptr : &found->second;
}

// The whole text must be a number: "2160" gives 2160, while "2160p" or an empty text gives 0.
int toIntOrZero(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? value : 0;
}

}  // namespace

void fillMetadataFromClipInfo(METADATE& m, const corvel::CLIP_INFO& info, bool withCaptureGamma) {
  if (!info.bValid) return;
  if (info.videoFormatPresent) {
    m.videoCodec = QString::fromStdWString(info.videoCodecName);
    m.camera = QString::fromStdWString(info.cameraType);
    m.formatFps = QString::fromStdWString(info.formatFps);
    m.width = info.pixel;
    m.height = info.numOfVerticalLine;
  } else {
    // -1 marks the size as unknown. It also affects the marker check at the end: any marker size
    // of 0 or more exceeds -1 and is stored as 0.
    m.width = -1;
    m.height = -1;
  }
  // An invalid time leaves the earlier value in place, whereas the duration and start below are
  // overwritten unconditionally.
  if (info.lastUpdate.IsValid()) m.lastUpdate = info.lastUpdate;
  if (info.creationDate.IsValid()) m.creationDate = info.creationDate;
  m.durationTimecode = info.duration;
  m.startTimecode = info.ltcStart;
  m.inOffset = 0;
  // Default range is the whole clip with an inclusive end: a duration of 100 frames gives 0 to 99.
  // A duration of 0 gives -1, which is why this offset is signed.
  m.outOffset = static_cast<std::int32_t>(info.duration.GetFrame() - 1);
  if (info.userDescriptiveMetadataPresent) {
    if (info.markIn.IsValid()) {
      const std::uint32_t in = framesBetween(info.markIn, m.startTimecode);
      // A mark-in outside the clip is dropped and the offset stays 0. With 100 frames, 99 is
      // accepted and 100 is not; a mark before the start wraps to a large count and normally fails
      // the same test.
      if (in < info.duration.GetFrame()) m.inOffset = in;
    }
    if (info.markOut.IsValid()) m.outOffset = static_cast<std::int32_t>(framesBetween(info.markOut, m.startTimecode));
  }
  if (!info.acquisitionRecordPresent) return;
  const wchar_t* const cameraUnit = L"CameraUnitMetadataSet";
  if (const std::wstring* v = findItem(info, cameraUnit, L"ExposureIndexOfPhotoMeter"))
    m.exposureIndex = QString::fromStdWString(*v);
  if (const std::wstring* v = findItem(info, cameraUnit, L"ISOSensitivity"))
    m.isoSensitivity = QString::fromStdWString(*v);
  if (const std::wstring* v = findItem(info, cameraUnit, L"WhiteBalance")) m.whiteBalance = QString::fromStdWString(*v);
  if (withCaptureGamma) {
    if (const std::wstring* v = findItem(info, cameraUnit, L"CaptureGammaEquation"))
      m.captureGamma = QString::fromStdWString(*v);
  }
  if (const std::wstring* v = findItem(info, L"TavrinK90CameraMetadataSet", L"EffectiveMarkerAspectRatio")) {
    const QString text = QString::fromStdWString(*v);
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // At least one character must stand before the colon; otherwise both marker fields keep their
    // earlier values.
    if (colon > 0) {
      m.markerWidth = toIntOrZero(text.left(colon));
      m.markerHeight = toIntOrZero(text.mid(colon + 1));
      // Relies on width and height having been set above. For "4096:2160" on a 3840x2160 clip the
      // marker width becomes 0 while the height stays 2160, as each side is checked by itself.
      if (m.markerWidth > m.width) m.markerWidth = 0;
      if (m.markerHeight > m.height) m.markerHeight = 0;
    }
  }
}

CClipDataNotifier::CClipDataNotifier(QObject* parent) : QObject(parent) {}

// Passing a clip object copies it rather than making it the parent, because this overload matches
// the pointer type exactly. The pointer is dereferenced at once and must not be null. If the other
// clip has no M01 sidecar, the M01 record starts as a copy of its own record.
CClipDataNotifier::CClipDataNotifier(CClipDataNotifier* other)
    : QObject(nullptr),
      m_clip(other->m_clip),
      m_path(other->m_path),
      m_metadata(other->m_metadata),
      m_thumbnail(other->m_thumbnail),
      m_selected(other->m_selected),
      m_fileName(other->m_fileName),
      m_clipName(other->m_clipName),
      m_currentFrame(other->m_currentFrame),
      m_error(other->m_error),
      m_metadataRequested(other->m_metadataRequested),
      m_thumbnailRequested(other->m_thumbnailRequested),
      m_hasM01(other->m_hasM01),
      m_m01Metadata(other->m_hasM01 ? other->m_m01Metadata : other->m_metadata),
      m_timecodeSource(other->m_timecodeSource.load()),
      m_thumbnailPending(other->m_thumbnailPending),
      m_edlInfo(other->m_edlInfo) {
  {
    // The inner block releases the mutex before the checksum files are read below, so file access
    // does not hold up others waiting for the moire fields.
    std::lock_guard<std::mutex> lock(other->m_mutex);
    m_moireMaxLevel = other->m_moireMaxLevel;
    m_moireChecked = other->m_moireChecked;
  }
  // The fresh result goes into the source object first and is then copied, so both objects agree
  // and a final result is not read twice.
  if (other->m_md5State == CHECK_UNKNOWN || other->m_md5State == CHECK_NO_FILE)
    other->m_md5State = readChecksumResult(other, other->m_path, true);
  m_md5State = other->m_md5State;
  if (other->m_sumState == CHECK_UNKNOWN || other->m_sumState == CHECK_NO_FILE)
    other->m_sumState = readChecksumResult(other, other->m_path, false);
  m_sumState = other->m_sumState;
}

CClipDataNotifier::~CClipDataNotifier() = default;

// Null stands for both a missing engine handle and a failed call, so callers need only one test
// before using the result.
corvel::IClipMeta* CClipDataNotifier::meta() const {
  if (m_clip == nullptr) return nullptr;
  corvel::IClipMeta* clipMeta = nullptr;
  if (corvel::Failed(m_clip->GetClipMeta(&clipMeta))) return nullptr;
  return clipMeta;
}

void CClipDataNotifier::setSelected(bool value) {
  // Setting the same state again emits nothing, which also stops a slot that sets the selection
  // back to the same value from looping.
  if (value == m_selected) return;
  CAppLog::write(CAppLog::LOG_INFO, kClipDataNotifierSource, __LINE__, "CClipDataNotifier::setSelected",
                 "the clip be selected: %d", value);
  // Stored before the signal, so a directly connected slot already sees the new state through
  // isSelected.
  m_selected = value;
  CAppLog::write(CAppLog::LOG_INFO, kClipDataNotifierSource, __LINE__, "CClipDataNotifier::setSelected",
                 "emit signalSelect(%d)", value);
  emit signalSelect(value);
}

void CClipDataNotifier::notifyClipError() {
  m_error = true;
  emit sigClipError();
}

std::int32_t CClipDataNotifier::md5State() {
  // Only a match or mismatch is final. The other states are looked up again, so a checksum file
  // that appears later is noticed; until then each call may go to the disk.
  if (m_md5State != CHECK_MATCH && m_md5State != CHECK_MISMATCH) m_md5State = readChecksumResult(this, m_path, true);
  return m_md5State;
}

std::int32_t CClipDataNotifier::sumState() {
  if (m_sumState != CHECK_MATCH && m_sumState != CHECK_MISMATCH) m_sumState = readChecksumResult(this, m_path, false);
  return m_sumState;
}

// Returns a reference to the stored record, so changes made through it stay. Sources 0, 1 and 3
// give the clip's own record, as does 2 while there is no M01 sidecar.
METADATE& CClipDataNotifier::metadata(int source) { return source == 2 && m_hasM01 ? m_m01Metadata : m_metadata; }

// ---- queries answered by the engine ----

int CClipDataNotifier::getClipType() const {
  // 0 stands for an unknown codec. It lies outside the codec ranges tested below, so the format
  // predicates then answer false and formatName is empty.
  corvel::IClipMeta* m = meta();
  std::uint32_t codec = 0;
  if (m == nullptr || corvel::Failed(m->GetVideoCodec(&codec))) return 0;
  return static_cast<int>(codec);
}

int CClipDataNotifier::clipKind() const {
  std::int32_t state = 0;
  if (m_clip == nullptr || corvel::Failed(m_clip->GetClipState(&state))) return 0;
  return state;
}

bool CClipDataNotifier::isChunkClip() const { return clipKind() == corvel::CLIP_STATE_CHUNKS; }
bool CClipDataNotifier::isChunkSubClip() const { return clipKind() == corvel::CLIP_STATE_CHUNK_MISSING; }
bool CClipDataNotifier::isSalvageClip() const { return clipKind() == corvel::CLIP_STATE_INTERRUPTED; }

namespace {

// The structure type of the clip's owner; 0 when there is none.
std::int32_t ownerStructureType(corvel::IClip* clip) {
  if (clip == nullptr) return 0;
  corvel::IStructure* owner = nullptr;
  if (corvel::Failed(clip->GetOwner(&owner)) || owner == nullptr) return 0;
  std::int32_t type = 0;
  if (corvel::Failed(owner->GetStructureType(&type))) return 0;
  return type;
}

}  // namespace

// Judged by the structure that owns the clip, unlike isSalvageClip, which looks at the state of
// the clip itself.
bool CClipDataNotifier::isSalvageState() const {
  return ownerStructureType(m_clip) == corvel::STRUCTURE_TYPE_ZELTO_J2;
}

// True is returned for the first structure type only; the second is reported through other while
// the result is false. The flag is set but never cleared here, so the caller must initialise it to
// false.
bool CClipDataNotifier::isChunkOrSalvage(bool* other) const {
  const std::int32_t type = ownerStructureType(m_clip);
  if (type == corvel::STRUCTURE_TYPE_KAR_P6) return true;
  if (type == corvel::STRUCTURE_TYPE_ZELTO_J2 && other != nullptr) *other = true;
  return false;
}

bool CClipDataNotifier::isK90Raw() const { return getClipType() == 5; }
bool CClipDataNotifier::isHelvoClip() const { return getClipType() == 10; }
bool CClipDataNotifier::isProRes() const { return getClipType() == 18; }

bool CClipDataNotifier::isRawClip() const {
  const int codec = getClipType();
  // Codecs 9 and 10 fall between the two ranges and do not count as raw, though both have a name
  // and a resolution class of their own.
  return (codec >= 5 && codec <= 8) || (codec >= 11 && codec <= 17);
}

bool CClipDataNotifier::isSequenceClip() const {
  const int codec = getClipType();
  return codec >= 20 && codec <= 22;
}

bool CClipDataNotifier::isProResDropFrame() const {
  // Combines the engine's codec with the frame mode of the stored record, so the answer depends on
  // the metadata having been filled in beforehand.
  return getClipType() == 18 && isDropFrameMode(m_metadata.startTimecode.GetFrameMode());
}

bool CClipDataNotifier::isSequenceDropFrame() const {
  return isSequenceClip() && isDropFrameMode(m_metadata.startTimecode.GetFrameMode());
}

bool CClipDataNotifier::isRaw48() const {
  // The stored frame mode is tested first, so the engine is asked for the codec only when the mode
  // is 48.
  return static_cast<std::uint32_t>(m_metadata.startTimecode.GetFrameMode()) == 48 && isRawClip();
}

bool CClipDataNotifier::is24p() const {
  return m_metadata.formatFps == QLatin1String("24p") || m_metadata.formatFps == QLatin1String("24P");
}

bool CClipDataNotifier::isHighFrameRate() const {
  corvel::IClipMeta* m = meta();
  bool hfr = false;
  if (m == nullptr || corvel::Failed(m->IsHighFrameRate(&hfr))) return false;
  return hfr;
}

QString CClipDataNotifier::formatName() const {
  switch (getClipType()) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 13:
      return QStringLiteral("RAW");
    case 9:
      return QStringLiteral("Vesp");
    case 10:
      return QStringLiteral("Helvo");
    case 11:
    case 12:
    case 14:
    case 16:
    case 17:
      return QStringLiteral("V-QRL");
    case 15:
      return QStringLiteral("7100");
    case 18:
      return QStringLiteral("ProRes");
    case 20:
      return QStringLiteral("DPX");
    case 21:
      return QStringLiteral("TIFF");
    case 22:
      return QStringLiteral("OpenEXR");
    default:
      return QString();
  }
}

QSize CClipDataNotifier::getResolution() const {
  corvel::IClipMeta* m = meta();
  corvel::VIDEO_FORMAT format{};
  if (m == nullptr || corvel::Failed(m->GetVideoFormat(&format))) return QSize();
  return QSize(format.width, format.height);
}

int CClipDataNotifier::getResolutionType() const {
  const QSize size = getResolution();
  // A default QSize is invalid, so a failed query ends here instead of going through the table.
  if (!size.isValid()) return 0;
  struct Entry {
    int width;
    int height;
    int id;
  };
  // Both sides must match exactly: 2048x1080 gives 4, while 2048x1152 matches no entry and gives
  // 0.
  static const Entry kSizes[] = {{4096, 2160, 3}, {2048, 1080, 4}, {1280, 720, 5}, {1920, 1080, 6}, {3840, 2160, 7}};
  for (const Entry& e : kSizes) {
    if (size.width() == e.width && size.height() == e.height) return e.id;
  }
  return 0;
}

// The numbers differ from those of getResolutionType and have meaning only together with the
// codec. A 1920x1080 picture is 8 for codec 9, 13 for codec 10, 4 for codec 15 and 0 for codec 6.
// Likewise 3 means 4096x2160 for codec 6 but 3840x2160 for codec 15.
int CClipDataNotifier::getResolutionClass() const {
  const int codec = getClipType();
  switch (codec) {
    case 5:
      return isHighFrameRate() ? 2 : 1;
    case 6:
    case 7:
    case 11:
    case 12: {
      const int id = getResolutionType();
      return id == 3 || id == 4 || id == 5 ? id : 0;
    }
    // Same as the group above, except that 1280x720 (type 5) has no class here and gives 0.
    case 8: {
      const int id = getResolutionType();
      return id == 3 || id == 4 ? id : 0;
    }
    case 9:
      switch (getResolutionType()) {
        case 4:
          return 7;
        case 6:
          return 8;
        case 5:
          return 9;
        default:
          return 0;
      }
    case 10:
      switch (getResolutionType()) {
        case 3:
          return 10;
        case 7:
          return 11;
        case 4:
          return 12;
        case 6:
          return 13;
        default:
          return 0;
      }
    // One class for any picture size, so the engine is not asked for the resolution.
    case 13:
    case 14:
    case 16:
    case 17:
      return 6;
    case 15:
      switch (getResolutionType()) {
        case 7:
          return 3;
        case 6:
          return 4;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

int CClipDataNotifier::getAudioChannelCount() const {
  corvel::IClipMeta* m = meta();
  std::int32_t count = 0;
  if (m == nullptr || corvel::Failed(m->GetNumOfAudioChannel(&count))) return 0;
  return count;
}

int CClipDataNotifier::getPixelAspectType() const {
  corvel::IClipMeta* m = meta();
  corvel::PIXEL_ASPECT aspect = corvel::PIXEL_ASPECT_UNKNOWN;
  if (m == nullptr || corvel::Failed(m->GetPixelAspect(&aspect))) return 0;
  return aspect;
}

int CClipDataNotifier::getFlipType() const {
  corvel::IClipMeta* m = meta();
  corvel::FLIP_TYPE flip = corvel::FLIP_TYPE_NONE;
  if (m == nullptr || corvel::Failed(m->GetFlipType(&flip))) return corvel::FLIP_TYPE_NONE;
  return flip;
}

void CClipDataNotifier::getChunkList(std::vector<corvel::CHUNK_INFO>& list) const {
  if (m_clip == nullptr) return;
  // Filled locally first, so the caller's list is untouched when the call fails. On success its
  // old contents are replaced, not appended to.
  std::vector<corvel::CHUNK_INFO> chunks;
  if (corvel::Succeeded(m_clip->GetChunkList(&chunks))) list = std::move(chunks);
}

int CClipDataNotifier::getTrimValue() const {
  corvel::IClipMeta* m = meta();
  std::int32_t key = -1;
  if (m == nullptr || corvel::Failed(m->SaveClipInfo(&key))) return -1;
  return key;
}

bool CClipDataNotifier::exists() const { return !m_path.isEmpty() && QFileInfo::exists(m_path); }

// Goes by the stored file name alone; the file itself is not opened.
bool CClipDataNotifier::isMxfFile() const { return m_fileName.endsWith(QLatin1String(".mxf"), Qt::CaseInsensitive); }

// ---- timecodes and frame ranges ----

corvel::CTimecode CClipDataNotifier::getStartTimecode(int source) { return metadata(source).startTimecode; }

corvel::CTimecode CClipDataNotifier::getEndTimecode(int source) {
  const METADATE& record = metadata(source);
  // The last frame inside the clip, not the one after it: a start at frame 1000 with 100 frames
  // ends at 1099. Widening before the subtraction lets a duration of 0 give -1 rather than a huge
  // unsigned number.
  return advanced(record.startTimecode, static_cast<std::int64_t>(record.durationTimecode.GetFrame()) - 1);
}

std::uint32_t CClipDataNotifier::getDuration(int source) { return metadata(source).durationTimecode.GetFrame(); }

namespace {

enum class Mark { In, Out };

// The clip information's mark of a source (1 the media, 2 the sidecar), when
// the information is valid and carries a valid mark.
bool infoMark(corvel::IClipMeta* meta, int source, Mark which, corvel::CTimecode& out) {
  if (meta == nullptr || (source != 1 && source != 2)) return false;
  corvel::CLIP_INFO info;
  // The engine's index is one less than the source number: 0 for the media, 1 for the sidecar.
  if (corvel::Failed(meta->GetClipInfo(source == 1 ? 0 : 1, &info))) return false;
  if (!info.bValid || !info.userDescriptiveMetadataPresent) return false;
  const corvel::CTimecode& mark = which == Mark::In ? info.markIn : info.markOut;
  if (!mark.IsValid()) return false;
  // Copied because mark refers into the local info, which ends with this function. On the false
  // paths above, out keeps its value.
  out = mark;
  return true;
}

}  // namespace

corvel::CTimecode CClipDataNotifier::getInTimecode(int source, bool fallback) {
  // Source 0 follows the offsets changed by setInFrame and setOutFrame. Sources 1 and 2 take the
  // marks from the engine's clip information and do not see those changes.
  if (source == 0) {
    const METADATE& stored = storedRecord();
    return advanced(stored.startTimecode, stored.inOffset);
  }
  // EDL marks are returned as they are; the fallback flag has no effect on them.
  if (source == 3) return m_edlInfo.markIn;
  corvel::CTimecode mark;
  if (infoMark(meta(), source, Mark::In, mark)) return mark;
  // Without the fallback a missing mark gives a default-constructed timecode, so the caller can
  // tell it from a mark placed on the first frame.
  return fallback ? metadata(source).startTimecode : corvel::CTimecode();
}

corvel::CTimecode CClipDataNotifier::getOutTimecode(int source, bool fallback) {
  if (source == 0) {
    const METADATE& stored = storedRecord();
    return advanced(stored.startTimecode, stored.outOffset);
  }
  if (source == 3) return m_edlInfo.markOut;
  corvel::CTimecode mark;
  if (infoMark(meta(), source, Mark::Out, mark)) return mark;
  return fallback ? getEndTimecode(source) : corvel::CTimecode();
}

std::uint32_t CClipDataNotifier::getInFrame(int source) {
  if (source == 0) return storedRecord().inOffset;
  // EDL marks are counted from the start of the clip's own media, even when an M01 record exists.
  if (source == 3) return framesBetween(m_edlInfo.markIn, m_metadata.startTimecode);
  return framesBetween(getInTimecode(source, true), metadata(source).startTimecode);
}

std::int32_t CClipDataNotifier::getOutFrame(int source) {
  if (source == 0) return storedRecord().outOffset;
  if (source == 3) return static_cast<std::int32_t>(framesBetween(m_edlInfo.markOut, m_metadata.startTimecode));
  // The fallback is requested so that a missing mark yields the last frame: 99 for a clip of 100
  // frames.
  return static_cast<std::int32_t>(framesBetween(getOutTimecode(source, true), metadata(source).startTimecode));
}

std::uint32_t CClipDataNotifier::getRangeFrames(int source) {
  corvel::CTimecode in;
  corvel::CTimecode out;
  if (source == 0) {
    const METADATE& stored = storedRecord();
    in = advanced(stored.startTimecode, stored.inOffset);
    out = advanced(stored.startTimecode, stored.outOffset);
  } else if (source == 3) {
    in = m_edlInfo.markIn;
    out = m_edlInfo.markOut;
  } else {
    out = getOutTimecode(source, true);
    in = getInTimecode(source, true);
  }
  // Both ends belong to the range, hence the added frame: in at 10 and out at 19 make 10 frames.
  return framesBetween(out, in) + 1;
}

void CClipDataNotifier::setInFrame(std::uint32_t frame) {
  // Both records get the same offset, so source 0 answers alike whichever record storedRecord
  // picks, even if the sidecar flag is set later.
  m_metadata.inOffset = frame;
  m_m01Metadata.inOffset = frame;
}

void CClipDataNotifier::setOutFrame(std::int32_t frame) {
  m_metadata.outOffset = frame;
  m_m01Metadata.outOffset = frame;
}

std::uint32_t CClipDataNotifier::getM01PosterFrame() {
  corvel::IClipMeta* m = meta();
  if (m == nullptr) return 0;
  corvel::CLIP_INFO info;
  if (corvel::Failed(m->GetClipInfo(1, &info)) || !info.bValid || !info.keyFramePresent) return 0;
  METADATE fresh;
  // The stored record is preferred. If its duration is not valid yet, a temporary record is built
  // from the information just read; it serves this call only and is not stored.
  const METADATE* base = &storedRecord();
  if (!base->durationTimecode.IsValid()) {
    parseAcquisitionMetadata(fresh, info);
    base = &fresh;
  }
  if (!info.keyFrame.IsValid()) return 0;
  const std::uint32_t frame = framesBetween(info.keyFrame, base->startTimecode);
  // A key frame at or past the end gives 0, the first frame. One before the start wraps to a large
  // count and is normally caught by the same test.
  return frame < base->durationTimecode.GetFrame() ? frame : 0;
}

// ---- EDL item data ----

void CClipDataNotifier::setEdlInfo(const EdlItemInfo& info) {
  // Copies the marks, handles and extra value only. The transition extensions and the export range
  // keep their present values, and no signal is emitted, unlike in the two mark setters below.
  m_edlInfo.markIn = info.markIn;
  m_edlInfo.markOut = info.markOut;
  m_edlInfo.extra = info.extra;
  m_edlInfo.handle = info.handle;
  m_edlInfo.viewHandle = info.viewHandle;
}

void CClipDataNotifier::setEdlMarkIn(const corvel::CTimecode& tc) {
  // An unchanged mark emits nothing, so a slot that writes the received value back does not start
  // an endless exchange.
  if (tc == m_edlInfo.markIn) return;
  m_edlInfo.markIn = tc;
  emit sigUpdateEdlMarkIn(tc);
}

void CClipDataNotifier::setEdlMarkOut(const corvel::CTimecode& tc) {
  if (tc == m_edlInfo.markOut) return;
  m_edlInfo.markOut = tc;
  emit sigUpdateEdlMarkOut(tc);
}

// Widens the marks by extension and handle, then limits them to the media. With media frames 1000
// to 1099, marks 1010 and 1050, handle 20 and no extensions, the range grows to 990 and 1070; the
// start is cut back to 1000, so exportIn is 0 and exportOut is 70.
void CClipDataNotifier::clampEdlMarks() {
  const corvel::CTimecode start = m_metadata.startTimecode;
  // Source 3 has no record of its own, so this is the last frame of the clip's own media, matching
  // the start taken above.
  const corvel::CTimecode end = getEndTimecode(3);
  const corvel::FRAMEMODE mode = start.GetFrameMode();
  // Rebuilt from the frame count in the clip's frame mode, so the comparisons with start and end
  // below are between timecodes of one mode.
  corvel::CTimecode in(m_edlInfo.markIn.GetFrame(), mode);
  in.Offset(-static_cast<std::int32_t>(m_edlInfo.inExtension + m_edlInfo.handle));
  corvel::CTimecode out(m_edlInfo.markOut.GetFrame(), mode);
  out.Offset(static_cast<std::int32_t>(m_edlInfo.outExtension + m_edlInfo.handle));
  // Must come before the subtraction below: a point still ahead of the start would wrap to a large
  // count instead of becoming 0.
  if (in < start) in = start;
  if (out > end) out = end;
  m_edlInfo.exportIn = framesBetween(in, start);
  m_edlInfo.exportOut = framesBetween(out, start);
}

// ---- notifications ----

void CClipDataNotifier::notifyClipMetaUpdate() {
  CAppLog::write(CAppLog::LOG_INFO, kClipDataNotifierSource, __LINE__, "CClipDataNotifier::notifyClipMetaUpdate",
                 "emit sigNotifyClipMetaUpdate");
  emit sigNotifyClipMetaUpdate();
}

void CClipDataNotifier::notifyClipThnUpdate() {
  CAppLog::write(CAppLog::LOG_INFO, kClipDataNotifierSource, __LINE__, "CClipDataNotifier::notifyClipThnUpdate",
                 "emit sigNotifyClipThnUpdate");
  emit sigNotifyClipThnUpdate();
}

void CClipDataNotifier::metadataReady(METADATE metadata, bool hasM01, METADATE m01) {
  m_metadata = metadata;
  // A later call without M01 data clears neither the flag nor the record, so a sidecar once known
  // stays in use.
  if (hasM01) {
    m_hasM01 = true;
    m_m01Metadata = m01;
  }
  // Sent after both records are stored, so slots that read the clip on this signal get the new
  // values.
  notifyClipMetaUpdate();
}

// Sets only the pixmap. The image from thumbnail() is a separate member filled by thumbReady, and
// no signal is sent here.
void CClipDataNotifier::setThumbnailPicture(QImage img) { m_thumbnailPixmap = QPixmap::fromImage(img); }

void CClipDataNotifier::thumbReady(QImage img) {
  m_thumbnail = img;
  // Cleared before the signal, so a slot that marks a new request as pending does not have it
  // reset afterwards.
  m_thumbnailPending = false;
  notifyClipThnUpdate();
}

void CClipDataNotifier::parseAcquisitionMetadata(METADATE& metadata, const corvel::CLIP_INFO& info) {
  fillMetadataFromClipInfo(metadata, info, false);
}
