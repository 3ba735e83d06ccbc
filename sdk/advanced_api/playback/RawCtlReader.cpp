/*
 * Maps frame numbers of a clip to chunk files and byte positions in them, and reads the compressed
 * pictures into buffers of the caller. OpenFile builds the entry list through CheckFile and then
 * opens each file; until it succeeds, lookups find nothing. GetFrameInfo is the common lookup
 * behind the path, codec, metadata and picture calls. ReadPicture turns its result into a
 * sector-aligned range and reads either the part a reduced decode needs or the whole picture. One
 * mutex covers the entries, so a close waits for a read in progress.
 */
#include "playback/RawCtlReader.h"

#include "mxf/MxfMeta.h"

#include <fendrel/Log.h>
#include <platform/os/Text.h>
#include <tolvane/Tolvane.h>

#include <algorithm>
#include <limits>

namespace {

std::string Narrow(const std::wstring& path) { return platform::os::WideToUtf8(path); }

// Clamps sizes for the %d fields of the log.
int Int(std::uint64_t v) { return v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(v); }

// a * b + c + d + e without overflow; false when it does not fit 63 bits.
bool Position(std::uint64_t base, std::uint64_t k, std::uint64_t pitch, std::uint64_t add, std::uint64_t* out) {
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // Each test runs before the arithmetic it guards: dividing the limit by pitch shows whether k *
  // pitch fits without forming the product, and the subtractions do the same for the sums.
  if (pitch != 0 && k > kMax / pitch) return false;
  const std::uint64_t prod = k * pitch;
  if (prod > kMax - base) return false;
  if (add > kMax - (base + prod)) return false;
  *out = base + prod + add;
  return true;
}

}  // namespace

// The decoder is given back through its own destroy, not delete. Without a decoder, ReadPicture
// still works but reads whole pictures.
CRawCtlReader::CRawCtlReader()
    : m_decoder(tolvane_dev::TolvaneInternal::create(),
                [](tolvane_dev::TolvaneInternal* p) {
                  if (p != nullptr) tolvane_dev::TolvaneInternal::destroy(p);
                }) {}

CRawCtlReader::~CRawCtlReader() {
  Close();
  m_decodeModes.clear();
}

// The caller holds m_mutex. The decode modes are not part of the open clip's state here and
// survive a close.
void CRawCtlReader::CloseLocked() {
  m_opened = false;
  for (auto& e : m_entries) {
    if (e.file) e.file->Close();
  }
  m_entries.clear();
  m_startFrame = 0;
  m_duration = 0;
}

void CRawCtlReader::Close() {
  std::lock_guard lock(m_mutex);
  CloseLocked();
}

bool CRawCtlReader::IsOpened() {
  std::lock_guard lock(m_mutex);
  return m_opened;
}

// The largest sector size over the chunks, so one pool of buffers can serve them all: 512 and 4096
// give 4096. 0 means no chunk has a sector size, -1 that nothing is open.
std::int32_t CRawCtlReader::GetAlignment() {
  std::lock_guard lock(m_mutex);
  if (!m_opened) return -1;
  std::int32_t a = 0;
  for (const auto& e : m_entries) a = std::max(a, e.sectorSize);
  return a;
}

// The largest picture over the chunks, for sizing buffers. ReadPicture needs more than this when
// sectors apply, for the lead-in and the rounding at both ends.
std::uint32_t CRawCtlReader::GetPictureSize() {
  std::lock_guard lock(m_mutex);
  if (!m_opened) return 0;
  std::uint32_t s = 0;
  for (const auto& e : m_entries) s = std::max(s, e.fileInfo.pictureLength);
  return s;
}

// Appends one entry and returns its index, or returns -1 and appends nothing. Runs under
// OpenFile's lock. An empty path still gets an entry, marked as missing, so its frames stay part
// of the clip and fail only when read.
std::int32_t CRawCtlReader::CheckFile(const std::wstring& path, std::int32_t first, std::int32_t last,
                                      std::int32_t startOffset) {
  RawChunkEntry entry;
  entry.firstFrame = first;
  entry.lastFrame = last;
  entry.startOffset = startOffset;
  if (path.empty()) {
    entry.path = kMissingChunk;
  } else {
    CMxfValidator validator;
    if (!validator.Validate(path)) {
      CRV_LOG1(2, "<CRawCtlReader::CheckFile> <Validate MXF file failed %s>", Narrow(path).c_str());
      return -1;
    }
    entry.fileInfo = validator.GetPosInf();
    // The package size is the distance between frames; with zero, every frame would land on the
    // same position.
    if (entry.fileInfo.contentPackageSize == 0) {
      CRV_LOG1(2, "<CRawCtlReader::CheckFile> <Invalid frame size>");
      return -1;
    }
    entry.path = path;
    entry.sectorSize = static_cast<std::int32_t>(GetK90SectorSize(path));
  }
  m_entries.push_back(std::move(entry));
  return static_cast<std::int32_t>(m_entries.size()) - 1;
}

bool CRawCtlReader::OpenFile(const std::vector<RawChunkRecord>* list) {
  // Close takes the mutex itself, so it comes before the lock below. It also means a failed open
  // leaves the previous clip closed.
  Close();
  if (list == nullptr || list->empty()) {
    CRV_LOG1(2, "<CRawCtlReader::OpenFile> <No clip (NULL)>");
    return false;
  }
  std::lock_guard lock(m_mutex);
  // A single record is a whole file, and its frame range comes from the file. With more records,
  // the first describes only the clip's range and the chunks start at the second.
  if (list->size() == 1) {
    const RawChunkRecord& r = list->front();
    const std::int32_t index = CheckFile(r.path, 0, 0, 0);
    if (index < 0) return false;
    RawChunkEntry& e = m_entries[static_cast<std::size_t>(index)];
    m_startFrame = static_cast<std::int32_t>(static_cast<std::uint32_t>(e.fileInfo.startTimecode));
    m_duration = static_cast<std::int32_t>(static_cast<std::uint32_t>(e.fileInfo.duration));
    // An unknown duration (negative, or none stated) comes from the record.
    if (m_duration <= 0) m_duration = r.lastFrame - r.firstFrame + 1;
    // Frames then equal edit units in the file, since both the first frame and the start offset
    // are 0.
    e.firstFrame = 0;
    e.lastFrame = m_duration - 1;
    e.startOffset = 0;
  } else {
    m_startFrame = list->front().firstFrame;
    m_duration = list->front().lastFrame - list->front().firstFrame + 1;
    bool any = false;
    for (std::size_t i = 1; i < list->size(); ++i) {
      const RawChunkRecord& r = (*list)[i];
      // Rejected files are skipped, and their frames then belong to no entry. Missing-chunk
      // markers count as valid here; the check on opened files further down catches a clip made
      // only of those.
      if (CheckFile(r.path, r.firstFrame, r.lastFrame, r.startOffset) >= 0) any = true;
    }
    if (!any) {
      CRV_LOG1(2, "<CRawCtlReader::OpenFile> <No valid file in chunk>");
      return false;
    }
  }
  int opened = 0;
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    RawChunkEntry& e = m_entries[i];
    if (e.sectorSize != 0) {
      // For 512-byte sectors the masks are 511 and -512: one keeps the offset within a sector, the
      // other the sector's start.
      e.sectorMask = e.sectorSize - 1;
      e.alignmentMask = -static_cast<std::int64_t>(e.sectorSize);
    } else {
      e.sectorSize = 0;
      e.sectorMask = -1;
      e.alignmentMask = -1;
    }
    // The marker of a missing chunk names no file: it is never opened (a
    // file of that name in the working folder must not stand in for it).
    auto file = std::make_shared<CK90File>();
    if (e.path == kMissingChunk || !file->Open(e.path, e.sectorSize != 0)) {
      CRV_LOG1(2, "<CRawCtlReader::OpenFile> <File open failed %s>", Narrow(e.path).c_str());
      // The entry stays without a file, so only its own frames fail and the other chunks still
      // play.
      continue;
    }
    e.file = std::move(file);
    ++opened;
    CRV_LOG1(3, "<CRawCtlReader::OpenFile> <Chunk[%d] %s %d - %d / %d>", static_cast<int>(i), Narrow(e.path).c_str(),
             e.firstFrame, e.lastFrame, m_startFrame);
    e.meta = std::make_shared<CMxfMeta>();
    e.codecType = static_cast<std::int32_t>(e.meta->ReadMeta(e.path, 0));
  }
  if (opened == 0) {
    CRV_LOG1(2, "<CRawCtlReader::OpenFile> <No Files are opened>");
    // m_opened is still false, so lookups refuse the entries left here until the next Close clears
    // them.
    return false;
  }
  m_opened = true;
  return true;
}

// The caller must hold m_mutex, and the returned pointer is valid only while it does, because it
// points into m_entries. Frames count from the start of the clip. If ranges overlap the first
// entry wins; a frame in a gap gives null and leaves the outputs untouched.
const RawChunkEntry* CRawCtlReader::GetFrameInfo(std::uint32_t frame, std::uint32_t* chunk,
                                                 std::int32_t* frameInChunk) const {
  if (!m_opened) {
    CRV_LOG1(3, "<CRawCtlReader::GetFrameInfo> <Not opened[%d]>", static_cast<int>(frame));
    return nullptr;
  }
  if (frame >= static_cast<std::uint32_t>(m_duration)) {
    CRV_LOG1(2, "<CRawCtlReader::GetFrameInfo> <Duration over[%d]>", static_cast<int>(frame));
    return nullptr;
  }
  const auto f = static_cast<std::int64_t>(frame);
  for (std::size_t i = 0; i < m_entries.size(); ++i) {
    const RawChunkEntry& e = m_entries[i];
    if (e.firstFrame <= f && f <= e.lastFrame) {
      if (chunk != nullptr) *chunk = static_cast<std::uint32_t>(i);
      if (frameInChunk != nullptr) *frameInChunk = static_cast<std::int32_t>(f - e.firstFrame);
      return &e;
    }
  }
  return nullptr;
}

// Returns a copy, which outlives the lock. For a frame in a missing chunk this is the marker, not
// an empty string.
std::wstring CRawCtlReader::GetFilePath(std::uint32_t frame) const {
  std::lock_guard lock(m_mutex);  // the player's command thread asks while a close may run
  const RawChunkEntry* e = GetFrameInfo(frame);
  return e != nullptr ? e->path : std::wstring();
}

std::int32_t CRawCtlReader::GetCodecType(std::uint32_t frame) const {
  std::lock_guard lock(m_mutex);  // the player's command thread asks while a close may run
  const RawChunkEntry* e = GetFrameInfo(frame);
  return e != nullptr ? e->codecType : 0;
}

// The caller gets the chunk's own metadata object, shared by all frames of that chunk, not a
// separate one per frame.
std::shared_ptr<CMxfMeta> CRawCtlReader::GetFrameMeta(std::uint32_t frame) const {
  std::lock_guard lock(m_mutex);  // the player's command thread asks while a close may run
  const RawChunkEntry* e = GetFrameInfo(frame);
  if (e == nullptr || e->path == kMissingChunk || !e->meta) return {};
  // Same mapping as in ReadPicture: with start offset 10 and first frame 100, frame 105 is edit
  // unit 15.
  const std::int64_t k = static_cast<std::int64_t>(e->startOffset) - e->firstFrame + frame;
  e->meta->ReadFrameMeta(k);
  return e->meta;
}

bool CRawCtlReader::GetChunkIndex(std::uint32_t frame, std::uint32_t* chunk) const {
  std::lock_guard lock(m_mutex);  // the player's command thread asks while a close may run
  return GetFrameInfo(frame, chunk) != nullptr;
}

std::int64_t CRawCtlReader::ReadAt(RawChunkEntry& entry, std::uint64_t position, std::uint8_t* destination,
                                   std::uint64_t length) {
  // An entry whose file did not open ends here, and -1 makes ReadPicture report a failed read.
  if (!entry.file) return -1;
  return entry.file->ReadAt(position, destination, static_cast<std::size_t>(length));
}

// On success the picture starts at buffer + *dataOffset, not at buffer, and *size is the number of
// bytes needed for the decode. The chunk outputs are written even on failure, as 0 and 0 when no
// entry holds the frame.
bool CRawCtlReader::ReadPicture(std::uint32_t frame, std::uint8_t* buffer, std::uint32_t capacity,
                                std::uint32_t* size, std::uint32_t* dataOffset, std::uint32_t* chunk,
                                std::int32_t* frameInChunk) {
  std::lock_guard lock(m_mutex);
  std::uint32_t chunkIndex = 0;
  std::int32_t inChunk = 0;
  const RawChunkEntry* found = GetFrameInfo(frame, &chunkIndex, &inChunk);
  if (chunk != nullptr) *chunk = chunkIndex;
  if (frameInChunk != nullptr) *frameInChunk = inChunk;
  if (found == nullptr || found->path == kMissingChunk || buffer == nullptr) return false;
  RawChunkEntry& e = m_entries[chunkIndex];
  // The edit unit within the file, signed: a clip that starts before the
  // file's first edit unit has nothing to read there.
  const std::int64_t k = static_cast<std::int64_t>(e.startOffset) - e.firstFrame + static_cast<std::int64_t>(frame);
  if (k < 0) return false;
  const MxfPosInf& fi = e.fileInfo;
  std::uint64_t p = 0;
  if (!Position(fi.firstEssenceOffset, static_cast<std::uint64_t>(k), fi.contentPackageSize,
                static_cast<std::uint64_t>(fi.pictureOffset) + fi.pictureKeyLengthSize, &p)) {
    return false;
  }
  // The picture occupies p up to end; the range actually read may be wider at both sides.
  const std::uint64_t end = p + fi.pictureLength;
  const auto s = static_cast<std::uint64_t>(e.sectorSize);
  std::uint8_t* d = buffer;
  std::uint64_t offset = 0;
  std::uint64_t rangeStart = p;
  std::uint64_t rangeEnd = end;
  // Position, length and destination must all be multiples of the sector size. With s = 512, p =
  // 1300 and a 1000-byte picture, the range is 1024 to 2560. A buffer address 16 past a boundary
  // gives a lead of 496, so the picture starts at offset 276 + 496 = 772.
  if (s != 0) {
    const auto address = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t lead = (s - address % s) % s;
    d = buffer + lead;
    offset = p % s + lead;
    rangeStart = p - p % s;
    rangeEnd = (end + s - 1) / s * s;
  }
  if (dataOffset != nullptr) *dataOffset = static_cast<std::uint32_t>(offset);
  const std::uint64_t length = rangeEnd - rangeStart;
  // Room from the aligned destination to the end of the caller's buffer.
  const std::uint64_t lead = static_cast<std::uint64_t>(d - buffer);
  // Tested before subtracting, since the unsigned difference would wrap for a buffer smaller than
  // the lead.
  const std::uint64_t room = capacity > lead ? capacity - lead : 0;
  if (capacity < length || room < length) {
    CRV_LOG1(1, "<CRawCtlReader::ReadPicture> <Buffersize %d < %d>", Int(capacity), Int(length));
    return false;
  }
  // A chunk without a mode of its own is read whole.
  if (chunkIndex < m_decodeModes.size() && m_decodeModes[chunkIndex] != kDecodeWhole && m_decoder) {
    // Partial read: a head, then exactly the bitstream the decode needs. Any
    // step that does not fit the buffer or the picture reads it whole.
    const std::int32_t mode = m_decodeModes[chunkIndex];
    // At least 128 bytes in whole sectors, plus one sector when the offset is not 0, because the
    // picture may then start late in the first one. In the example above this is 1024 bytes.
    const std::uint64_t head = std::max<std::uint64_t>(128, s) + (offset != 0 ? s : 0);
    const std::uint64_t inHead = p - rangeStart;  // picture start within the head
    // The decoder parses from the picture's start, so at least 64 bytes of the picture must lie
    // inside the head.
    if (head <= room && head >= inHead + 64 && ReadAt(e, rangeStart, d, head) == static_cast<std::int64_t>(head)) {
      std::uint32_t bits = 0;
      const std::int32_t r = m_decoder->getBitstreamSize(buffer + offset, static_cast<std::uint32_t>(mode),
                                                         static_cast<tolvane_dev::DEBAYER_QUALITY>(m_debayerQuality),
                                                         &bits);
      // A size beyond the stored picture cannot be right, so it leads to the whole read.
      if (r >= 0 && bits <= fi.pictureLength) {
        std::uint64_t needed = p + bits;
        // Continuing the example, 600 needed bytes end at 1900, rounded to 2048, which the head
        // already covers. 900 bytes end at 2200, rounded to 2560, so 512 more are read.
        if (s != 0) needed = (needed + s - 1) / s * s;
        if (needed - rangeStart <= room) {
          bool ok = true;
          if (needed > rangeStart + head) {
            const std::uint64_t more = needed - rangeStart - head;
            // The rest goes directly behind the head, so the bitstream is contiguous. Anything but
            // the exact length falls back to the whole read.
            ok = ReadAt(e, rangeStart + head, d + head, more) == static_cast<std::int64_t>(more);
          }
          if (ok) {
            if (size != nullptr) *size = bits;
            return true;
          }
        }
      }
    }
  }
  // Starts again at rangeStart and overwrites whatever a partial attempt left in the buffer.
  const std::int64_t got = ReadAt(e, rangeStart, d, length);
  // Compared with the picture's end, not the rounded range, because a file may end inside the last
  // sector: in the example, 1300 bytes from 1024 reach 2324, past 2300, and are enough.
  if (got < 0 || rangeStart + static_cast<std::uint64_t>(got) < end) {
    // A failed or short read leaves no whole picture: the frame travels on
    // as a failed read.
    CRV_LOG1(1, "<CRawCtlReader::RunRead> <Read request error[%d]>", static_cast<int>(frame));
    if (size != nullptr) *size = 0;
    return false;
  }
  if (size != nullptr) *size = fi.pictureLength;
  return true;
}
