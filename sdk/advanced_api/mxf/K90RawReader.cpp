/*
 * Reads whole content packages of a clip on one background thread into a pool of shared buffers
 * and hands out pointers into them. ReadFrame posts a single request, wakes the thread and waits;
 * RunUsrCmd finds the frame in the pool or picks a buffer, RunRead fills it, and the next pass
 * reports the result. Video and audio items keep a use on the buffer, and dropping the last one
 * wakes the thread again. Locks nest in the order file, buffer, request, command, wake.
 * ReadFramePartial bypasses pool and thread. OpenFileEx has to succeed before either kind of read.
 */
#include "mxf/K90RawReader.h"

#include <fendrel/Log.h>

#include <platform/os/Text.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

using platform::os::WideToUtf8;

namespace {

// With sectors of 512, 1000 rounds up to 1024 and down to 512. A sector size of 0 stands for
// buffered reading and leaves the value as it is, which also avoids a division by zero.
std::uint64_t RoundUp(std::uint64_t v, std::uint64_t s) { return s == 0 ? v : (v + s - 1) / s * s; }
std::uint64_t RoundDown(std::uint64_t v, std::uint64_t s) { return s == 0 ? v : v / s * s; }

// The user time stamp word lies 61 bytes into a content package (a 16-byte
// key and a 4-byte length before the system metadata pack's byte 41).
constexpr std::uint64_t kTimecodeOffset = 61;
// Partial reads start at 128 bytes and keep buffers of at least 512 KiB.
constexpr std::uint32_t kPartialDefault = 128;
constexpr std::uint64_t kPartialMinCapacity = 524288;

// File offset of the start of a content package.
bool PackageStart(const K90ChunkFile& entry, std::int64_t fileFrame, std::uint64_t& out) {
  if (fileFrame < 0) return false;
  const std::uint64_t size = entry.posInf.contentPackageSize;
  const auto index = static_cast<std::uint64_t>(fileFrame);
  // Tests by division whether the product and sum below would pass 64 bits, because a wrapped
  // offset would read the wrong place without an error. A size of 0 skips the division.
  if (size != 0 && index > (std::numeric_limits<std::uint64_t>::max() - entry.posInf.firstEssenceOffset) / size)
    return false;
  // Frame 3 with packages of 1000000 bytes and a first essence offset of 4096 starts at 3004096.
  out = index * size + entry.posInf.firstEssenceOffset;
  return true;
}

}  // namespace

// --- buffers and items ------------------------------------------------------------------------------

void K90RdCmd::TakeUse(std::thread::id holder) {
  // The caller holds `lock`. Each use adds one entry, so a thread holding both the video and the
  // audio of a frame is listed twice.
  ++useCount;
  holders.push_back(holder);
}

void K90RdCmd::DropUse(std::thread::id holder) {
  bool wakeReader = false;
  {
    std::lock_guard<std::mutex> g(lock);
    if (useCount <= 0) return;
    --useCount;
    // One entry has to go for each use dropped, so that the list stays as long as the count. If
    // this holder is not listed, the last entry is removed instead.
    const auto it = std::find(holders.begin(), holders.end(), holder);
    if (it != holders.end()) holders.erase(it);
    else if (!holders.empty()) holders.pop_back();
    wakeReader = useCount == 0;
    if (wakeReader && wake) {
      // Release action: the reader may read into this buffer again.
      std::lock_guard<std::mutex> w(wake->lock);
      // False means that there is work for the reader. Setting it under the wake lock keeps the
      // signal even when the thread is not waiting yet.
      wake->readWake = false;
      wake->cv.notify_all();
    }
  }
}

CK90BufItem::~CK90BufItem() { Release(); }

// Safe to repeat, because the command reference is gone after the first call. The stored holder is
// passed on, not the current thread, so an item may be released on another thread than the one
// that read it.
void CK90BufItem::Release() {
  if (!m_cmd) return;
  m_cmd->DropUse(m_holder);
  m_cmd.reset();
}

// --- reader --------------------------------------------------------------------------------------

CK90RawReader::CK90RawReader() : m_wake(std::make_shared<K90WakeState>()) {
  // Started in the body, when every member has been constructed, because the thread uses the locks
  // and the request state at once.
  m_thread = std::thread([this] { ReadThread(); });
}

CK90RawReader::~CK90RawReader() {
  {
    std::lock_guard<std::mutex> w(m_wake->lock);
    m_wake->stop = true;
    m_wake->cv.notify_all();
  }
  // The thread is joined before anything it uses goes; only then are the
  // files closed (a descriptor closed under a running read could be reused).
  if (m_thread.joinable()) m_thread.join();
  CloseFiles();
  std::lock_guard<std::mutex> b(m_bufferLock);
  m_cmds.clear();
}

void CK90RawReader::WakeReader() {
  std::lock_guard<std::mutex> w(m_wake->lock);
  m_wake->readWake = false;
  m_wake->cv.notify_all();
}

// The caller holds m_fileLock. Pointers returned by FindFrame or GetFrameInfo point into m_chunks
// and are invalid after this.
void CK90RawReader::CloseFilesLocked() {
  m_opened = false;
  for (K90ChunkFile& entry : m_chunks)
    if (entry.file) entry.file->Close();
  m_chunks.clear();
}

bool CK90RawReader::CloseFiles() {
  std::lock_guard<std::mutex> f(m_fileLock);
  CloseFilesLocked();
  return true;
}

// Appends an entry even when the chunk is unusable. Such an entry carries kK90NoFrame, which the
// frame searches skip, and a sector size of 0, which makes the whole clip read buffered. Position
// data passed in is taken as given; without it the file is validated to obtain it.
bool CK90RawReader::AddChunk(const std::wstring& path, const MxfPosInf* posInf, std::int64_t firstFrame,
                             std::int64_t count) {
  K90ChunkFile entry;
  entry.path = path;
  bool usable = false;
  if (path.empty()) {
    CRV_LOG1(2, "<CK90RawReader::OpenFileEx> <Path was empty>");
  } else {
    entry.sectorSize = GetSectorSize(path);
    if (posInf != nullptr) {
      entry.posInf = *posInf;
      usable = true;
    } else {
      CMxfValidator validator;
      if (validator.Validate(path)) {
        entry.posInf = validator.GetPosInf();
        usable = true;
      } else {
        CRV_LOG1(2, "<CK90RawReader::OpenFileEx> <Validate MXF file failed>");
      }
    }
  }
  if (usable) {
    entry.firstFrame = firstFrame;
    entry.lastFrame = firstFrame + count - 1;
  } else {
    entry.posInf = MxfPosInf{};
    entry.sectorSize = 0;
    entry.firstFrame = kK90NoFrame;
    entry.lastFrame = kK90NoFrame;
  }
  m_chunks.push_back(std::move(entry));
  return usable;
}

// Keeps the present pool when the count is equal and its buffers are large enough for the new size
// and sector size; otherwise allocates a new one. A count of 0 gives an empty pool, with which
// RunUsrCmd fails each request. m_sectorSize must be set before the call.
bool CK90RawReader::AllocBuffers(std::size_t size, std::uint32_t count) {
  std::lock_guard<std::mutex> b(m_bufferLock);
  {
    std::lock_guard<std::mutex> r(m_requestLock);
    m_requestFrame = 0;
    m_requestState = kReqIdle;
    m_current.reset();
  }
  if (m_cmds.size() == count && m_poolBufferSize >= size && m_poolSectorSize >= m_sectorSize) {
    for (const auto& cmd : m_cmds) {
      std::lock_guard<std::mutex> g(cmd->lock);
      cmd->useCount = 0;
      cmd->holders.clear();
      cmd->state = K90RdCmd::kIdle;
      // Frame numbers start again with each clip, so without this a kept buffer could answer a
      // request with a picture of the previous clip.
      cmd->frame = kK90NoFrame;
    }
    return true;
  }
  m_cmds.clear();
  m_poolBufferSize = size;
  m_poolSectorSize = m_sectorSize;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto cmd = std::make_shared<K90RdCmd>();
    cmd->buffer = AllocK90Buffer(size);
    if (!cmd->buffer) return false;
    cmd->bufferSize = size;
    cmd->wake = m_wake;
    m_cmds.push_back(std::move(cmd));
  }
  return true;
}

bool CK90RawReader::OpenFileEx(IK90ClipSource* clip, std::uint32_t bufferCount) {
  if (clip == nullptr) {
    CRV_LOG1(2, "<CK90RawReader::OpenFileEx> <No clip (NULL)>");
    return false;
  }
  // Takes and releases m_fileLock itself, so it must run before the lock is taken below; a
  // std::mutex cannot be locked twice by one thread.
  CloseFiles();
  std::int32_t state = 0;
  clip->GetClipState(&state);

  std::lock_guard<std::mutex> f(m_fileLock);
  m_opened = true;
  m_duration = clip->GetDurationFrames();
  m_startFrame = clip->GetStartFrame();

  if (state == 1 || state == 64) {
    std::wstring path;
    clip->GetClipName(&path);
    if (!AddChunk(path, clip->GetPosInf(), m_startFrame, m_duration)) return false;
  } else {
    std::vector<IK90ClipSource::Chunk> chunks;
    clip->GetChunkList(&chunks);
    bool any = false;
    for (const IK90ClipSource::Chunk& chunk : chunks) {
      const std::int64_t s = chunk.start.GetFrame();
      const std::int64_t e = chunk.end.GetFrame();
      // With a day of 2160000 frames, a chunk from 2159950 to 49 has 49 - 2159950 + 1 + 2160000 =
      // 100 frames.
      const std::int64_t day = corvel::Common::CTimecodeHelper::DayValue(chunk.start.GetFrameMode());
      // A chunk whose end lies before its start crosses midnight.
      const std::int64_t count = e - s + 1 + (e < s ? day : 0);
      std::int64_t first = s;
      // If the clip starts at 2159950, a chunk starting at 50 is moved to 2160050, which is clip
      // frame 100 and follows directly on those 100 frames.
      if (!(m_startFrame <= s && m_startFrame <= e) && s < m_startFrame) first += day;  // starts after midnight
      // AddChunk stands on the left so that it runs for each chunk; with `any` first, the chunks
      // after the first good one would be skipped.
      any = AddChunk(chunk.path, nullptr, first, count) || any;
    }
    if (!any) {
      CRV_LOG1(2, "<CK90RawReader::OpenFileEx> <No valid file in chunk>");
      return false;
    }
  }

  m_sectorSize = m_chunks.front().sectorSize;
  // Once 0 the size stays 0: a single chunk that cannot be read unbuffered switches the whole clip
  // to buffered reading.
  for (std::size_t i = 1; i < m_chunks.size(); ++i)
    if (m_sectorSize != 0) m_sectorSize = m_chunks[i].sectorSize;

  std::uint64_t largest = 0;
  for (const K90ChunkFile& entry : m_chunks) largest = std::max<std::uint64_t>(largest, entry.posInf.contentPackageSize);
  if (largest == 0) {
    CRV_LOG1(2, "<CK90RawReader::OpenFileEx> <No valid frame size>");
    return false;
  }
  // A package seldom starts on a sector boundary, so the aligned read around it can be one sector
  // longer than its rounded size. For 2000 bytes and sectors of 512 the buffer has 2048 + 1024 =
  // 3072 bytes.
  m_bufferSize = static_cast<std::size_t>(m_sectorSize != 0 ? RoundUp(largest, m_sectorSize) + 2u * m_sectorSize
                                                            : largest);
  if (!AllocBuffers(m_bufferSize, bufferCount)) {
    CRV_LOG1(2, "<CK90RawReader::OpenFileEx> <Buffer allocation failed>");
    return false;
  }

  // One opened file is enough. A chunk that fails to open keeps its frame range with an empty file
  // pointer, and reads of its frames fail later.
  bool opened = false;
  for (std::size_t i = 0; i < m_chunks.size(); ++i) {
    K90ChunkFile& entry = m_chunks[i];
    auto file = std::make_unique<CK90File>();
    if (!file->Open(entry.path, m_sectorSize != 0)) {
      CRV_LOG1(2, "<CK90RawReader::OpenFileEx> <File open failed %s>", WideToUtf8(entry.path).c_str());
      continue;
    }
    entry.file = std::move(file);
    opened = true;
    CRV_LOG2(3, "<CK90RawReader::OpenFileEx> <Chunk[%d] %s %d - %d / %d>", static_cast<int>(i),
             WideToUtf8(entry.path).c_str(), static_cast<int>(entry.firstFrame), static_cast<int>(entry.lastFrame),
             static_cast<int>(m_startFrame));
  }
  if (!opened) {
    CRV_LOG1(2, "<CK90RawReader::OpenFileEx> <No Files are opened>");
    return false;
  }
  return true;
}

// The caller holds m_fileLock. `frame` counts from the start of the clip while the entries hold
// absolute numbers, hence the subtraction of m_startFrame. Frames in a gap between chunks give
// null.
const K90ChunkFile* CK90RawReader::FindFrame(std::int64_t frame) {
  if (!m_opened) {
    CRV_LOG2(3, "<CK90RawReader::GetFrameInfo> <Not opened[%d]>", static_cast<int>(frame));
    return nullptr;
  }
  if (frame >= m_duration) {
    CRV_LOG1(3, "<CK90RawReader::GetFrameInfo> <Duration over[%d]>", static_cast<int>(frame));
    return nullptr;
  }
  for (const K90ChunkFile& entry : m_chunks) {
    if (entry.firstFrame == kK90NoFrame) continue;
    if (entry.firstFrame - m_startFrame <= frame && frame <= entry.lastFrame - m_startFrame) return &entry;
  }
  return nullptr;
}

// The lock ends with the call, so the pointer may be used only until the next CloseFiles or
// OpenFileEx.
const K90ChunkFile* CK90RawReader::GetFrameInfo(std::int64_t frame) {
  std::lock_guard<std::mutex> f(m_fileLock);
  return FindFrame(frame);
}

// Moves the request one step on, with m_bufferLock and m_requestLock held. A posted request is
// answered from the pool, failed, left waiting or given a buffer; only in the last case is a
// command returned, and the caller must then read into it. A request in the reading state is
// completed from the state of its buffer.
std::shared_ptr<K90RdCmd> CK90RawReader::RunUsrCmd() {
  if (m_requestState == kReqPosted) {
    bool stopping;
    {
      std::lock_guard<std::mutex> w(m_wake->lock);
      stopping = m_wake->stop;
    }
    if (!m_opened || stopping || m_cmds.empty()) {
      m_requestState = kReqFailed;
      m_requestDone.notify_all();
      return nullptr;
    }
    for (const auto& cmd : m_cmds) {
      if (cmd->frame != m_requestFrame) continue;
      if (cmd->state == K90RdCmd::kReading) {
        std::lock_guard<std::mutex> g(cmd->lock);
        cmd->TakeUse(m_requester);
        m_current = cmd;
        m_requestState = kReqReading;
        return nullptr;
      }
      if (cmd->state == K90RdCmd::kDone) {  // still held in a buffer: no read
        std::lock_guard<std::mutex> g(cmd->lock);
        cmd->TakeUse(m_requester);
        m_current = cmd;
        m_requestState = kReqDone;
        m_requestDone.notify_all();
        return nullptr;
      }
    }
    // A buffer to read into: the last idle or failed one; else, of the
    // finished ones nobody holds, the one with the smallest frame below the
    // request, else the one farthest above it.
    std::shared_ptr<K90RdCmd> chosen;
    for (auto it = m_cmds.rbegin(); it != m_cmds.rend() && !chosen; ++it)
      if ((*it)->state == K90RdCmd::kIdle || (*it)->state == K90RdCmd::kFailed) chosen = *it;
    if (!chosen) {
      std::shared_ptr<K90RdCmd> below, above;
      for (const auto& cmd : m_cmds) {
        if (cmd->state != K90RdCmd::kDone) continue;
        {
          std::lock_guard<std::mutex> g(cmd->lock);
          if (cmd->useCount > 0) continue;
        }
        // For request 10 with free frames 3, 7 and 15 the choice is 3; with only 12 and 15 it is
        // 15. Playing forward, the frames just passed and those coming next thus stay longest.
        if (cmd->frame < m_requestFrame) {
          if (!below || cmd->frame < below->frame) below = cmd;
        } else if (!above || cmd->frame > above->frame) {
          above = cmd;
        }
      }
      chosen = below ? below : above;
    }
    if (!chosen) {
      // Every buffer is being read or held. When the requesting thread holds
      // all of them itself, no release can ever come: fail now.
      bool allHeldByRequester = true;
      // A buffer that another thread holds as well still counts as held by the requester, who is
      // blocked in ReadFrame and cannot give its own use back.
      for (const auto& cmd : m_cmds) {
        std::lock_guard<std::mutex> g(cmd->lock);
        if (std::find(cmd->holders.begin(), cmd->holders.end(), m_requester) == cmd->holders.end())
          allHeldByRequester = false;
      }
      if (allHeldByRequester) {
        CRV_LOG(1, "<CK90RawReader::RunUsrCmd> <All %d buffers are held by the requesting thread[%d]>",
                static_cast<int>(m_cmds.size()), static_cast<int>(m_requestFrame));
        m_requestState = kReqFailed;
        m_requestDone.notify_all();
      }
      return nullptr;  // otherwise the request waits for a release
    }
    {
      std::lock_guard<std::mutex> g(chosen->lock);
      // The use is taken before the read starts and later passes to the video item, so the buffer
      // is never without a holder in between.
      chosen->TakeUse(m_requester);
    }
    chosen->frame = m_requestFrame;
    m_current = chosen;
    m_requestState = kReqReading;
    return chosen;
  }
  if (m_requestState == kReqReading) {
    // Reached on the pass after RunRead, when the buffer is done or failed. Without a current
    // buffer the request counts as failed, so the waiting caller is released in any case.
    const int state = m_current ? m_current->state : K90RdCmd::kFailed;
    if (state == K90RdCmd::kDone) {
      m_requestState = kReqDone;
      m_requestDone.notify_all();
    } else if (state != K90RdCmd::kReading) {
      m_requestState = kReqFailed;
      m_requestDone.notify_all();
    }
  }
  return nullptr;
}

// Runs on the reader thread. m_bufferLock is held through the file read, so AllocBuffers cannot
// replace the pool under it, while m_requestLock is free again before the read begins.
void CK90RawReader::RunRead() {
  std::lock_guard<std::mutex> b(m_bufferLock);
  std::shared_ptr<K90RdCmd> cmd;
  {
    std::lock_guard<std::mutex> r(m_requestLock);
    cmd = RunUsrCmd();
  }
  if (!cmd) return;

  // The reader reads the chunk list without the file lock: it reads only
  // while a ReadFrame, which holds that lock, waits.
  const K90ChunkFile* entry = nullptr;
  for (const K90ChunkFile& e : m_chunks) {
    if (e.firstFrame == kK90NoFrame) continue;
    if (e.firstFrame - m_startFrame <= cmd->frame && cmd->frame <= e.lastFrame - m_startFrame) {
      entry = &e;
      break;
    }
  }
  std::uint64_t start = 0;
  if (entry == nullptr || !entry->file ||
      !PackageStart(*entry, m_startFrame + cmd->frame - entry->firstFrame, start)) {
    cmd->state = K90RdCmd::kFailed;
    CRV_LOG(1, "<CK90RawReader::RunRead> <Read request error[%d]>", static_cast<int>(cmd->frame));
  } else {
    const std::uint64_t size = entry->posInf.contentPackageSize;
    const std::uint64_t s = m_sectorSize;
    // A package of 2000 bytes at 1000 with sectors of 512 is read from 512 to 3072: 2560 bytes
    // with a head of 488. After a full read the slack is 2560 - 488 - 2000 = 72.
    const std::uint64_t readStart = RoundDown(start, s);
    const std::uint64_t readEnd = RoundUp(start + size, s);
    const std::uint64_t length = readEnd - readStart;
    const auto head = static_cast<std::uint32_t>(start - readStart);
    cmd->state = K90RdCmd::kReading;
    std::int64_t got = -1;
    int error = 0;
    if (length <= cmd->bufferSize) {
      got = entry->file->ReadAt(readStart, cmd->buffer.get(), static_cast<std::size_t>(length));
      error = got < 0 ? errno : 0;
      ++m_reads;
    } else {
      error = EOVERFLOW;
    }
    // The content package must be there whole; a read that ends short of it
    // is a failure (sector padding past the end of the file may be missing).
    if (got >= 0 && static_cast<std::uint64_t>(got) >= head + size) {
      cmd->headOffset = head;
      cmd->bytesRead = static_cast<std::uint64_t>(got);
      cmd->tailSlack = static_cast<std::uint32_t>(cmd->bytesRead - head - size);
      cmd->state = K90RdCmd::kDone;
    } else {
      cmd->state = K90RdCmd::kFailed;
      CRV_LOG(1, "<CK90RawReader::RunRead> <Read request error[%d] %d %d %d>", static_cast<int>(cmd->frame),
              got >= 0 ? 1 : 0, static_cast<int>(std::max<std::int64_t>(got, 0)), error);
    }
  }
  // The next pass completes the request at once.
  std::lock_guard<std::mutex> w(m_wake->lock);
  // No notify is needed, since the only waiter is this thread; the flag alone makes ReadThread
  // skip its wait.
  m_wake->readWake = false;
}

void CK90RawReader::ReadThread() {
  for (;;) {
    {
      std::lock_guard<std::mutex> w(m_wake->lock);
      if (m_wake->stop) break;
    }
    RunRead();
    std::unique_lock<std::mutex> w(m_wake->lock);
    // A wake-up that arrived during RunRead has already cleared the flag, so the wait is skipped
    // and the request is seen on the next pass. The flag is set again under the same lock, which
    // leaves no gap to lose one in.
    if (m_wake->readWake) m_wake->cv.wait(w, [&] { return !m_wake->readWake || m_wake->stop; });
    m_wake->readWake = true;
  }
  std::lock_guard<std::mutex> r(m_requestLock);
  // A request interrupted by the stop still has the use taken for it; it is returned here, and the
  // exited state then ends the wait in ReadFrame.
  if (m_current) {
    m_current->DropUse(m_requester);
    m_current.reset();
  }
  m_requestState = kReqExited;
  m_requestDone.notify_all();
}

// Called with m_fileLock and m_requestLock held and a finished buffer in m_current. On success the
// request's use belongs to `video`; on false it stays with the caller, who must drop it.
bool CK90RawReader::FillItems(CK90BufItemV* video) {
  K90RdCmd& cmd = *m_current;
  const K90ChunkFile* entry = FindFrame(m_requestFrame);
  if (entry == nullptr) return false;
  const MxfPosInf& pos = entry->posInf;
  const std::uint8_t* d = cmd.buffer.get() + cmd.headOffset;
  // Without head and slack this is the content package size again, so the range checks below
  // cannot reach into sector padding.
  const std::uint64_t valid = cmd.bytesRead - cmd.tailSlack - cmd.headOffset;

  // The picture value and the time stamp must lie inside what was read.
  const std::uint64_t pictureStart = std::uint64_t{pos.pictureOffset} + pos.pictureKeyLengthSize;
  if (pictureStart + pos.pictureLength > valid || kTimecodeOffset + 4 > valid) {
    CRV_LOG(1, "<CK90RawReader::ReadFrame> <Picture out of content package[%d] %u %u %u>",
            static_cast<int>(m_requestFrame), pos.pictureOffset, pos.pictureLength, pos.contentPackageSize);
    return false;
  }

  // Comes after the checks, so a rejected frame leaves the item as it was. If the item held this
  // same buffer, the use taken for the request keeps the count above 0.
  video->Release();
  video->m_cmd = m_current;  // the use the choosing step took
  video->m_holder = m_requester;
  video->m_frame = static_cast<std::int32_t>(m_requestFrame);
  // The lowest byte comes first: 0x10 0x20 0x01 0x00 gives 0x00012010.
  video->m_timecode = static_cast<std::uint32_t>(d[kTimecodeOffset]) |
                      static_cast<std::uint32_t>(d[kTimecodeOffset + 1]) << 8 |
                      static_cast<std::uint32_t>(d[kTimecodeOffset + 2]) << 16 |
                      static_cast<std::uint32_t>(d[kTimecodeOffset + 3]) << 24;
  video->m_data = d + pictureStart;
  video->m_size = pos.pictureLength;

  CK90BufItemA* audio = video->m_audio;
  if (audio == nullptr) return true;
  const std::uint32_t count = std::min<std::uint32_t>(pos.soundElementCount, CK90BufItemA::kCapacity);
  audio->m_channels = count;
  audio->m_frame = static_cast<std::int32_t>(m_requestFrame);
  const std::uint8_t* data[CK90BufItemA::kCapacity]{};
  std::uint32_t bytes[CK90BufItemA::kCapacity]{};
  bool taken = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t o = pos.soundOffset[i];
    if (o + 20 >= valid) break;
    const std::uint8_t number = d[o + 15];
    // The low four bits tell how many length bytes follow: 0x83 0x00 0x12 0xC0 has three of them
    // and gives 4800, with the value starting at o + 20.
    const unsigned lengthBytes = d[o + 16] & 0x0F;
    if (o + 17 + lengthBytes > valid) break;
    std::uint64_t length = 0;
    for (unsigned k = 0; k < lengthBytes; ++k) length = length << 8 | d[o + 17 + k];
    const std::uint64_t valueStart = o + 17 + lengthBytes;
    // Compared by subtraction because adding a large length to valueStart could wrap; the check
    // above ensures that valueStart is not beyond `valid`. Channels found before a bad element are
    // kept.
    if (length > valid - valueStart) break;
    if (number < CK90BufItemA::kCapacity) {
      data[number] = d + valueStart;
      bytes[number] = static_cast<std::uint32_t>(length);
      taken = true;
    }
  }
  for (std::uint32_t c = 0; c < CK90BufItemA::kCapacity; ++c) {
    // Elements are placed by the number in their key, not by their order. A channel without an
    // element gets null and 0 bytes, which also clears the pointers of the previous frame.
    audio->m_channelData[c] = c < count ? data[c] : nullptr;
    audio->m_channelBytes[c] = c < count ? bytes[c] : 0;
  }
  if (taken) {
    // Done before cmd.lock is taken, because the item may still hold this same buffer and DropUse
    // locks it too. Audio then gets a use of its own, so both items can be released in either
    // order.
    audio->Release();
    {
      std::lock_guard<std::mutex> g(cmd.lock);
      cmd.TakeUse(m_requester);
    }
    audio->m_cmd = m_current;
    audio->m_holder = m_requester;
  }
  return true;
}

// m_fileLock is held until the result is in, which allows one request at a time and keeps the
// chunk list still for the reader. Other threads can release items meanwhile, since that does not
// need this lock, and so free a buffer for this request.
bool CK90RawReader::ReadFrame(std::int64_t frame, CK90BufItemV* video) {
  if (video == nullptr) return false;
  std::lock_guard<std::mutex> f(m_fileLock);
  if (FindFrame(frame) == nullptr) return false;
  {
    std::lock_guard<std::mutex> r(m_requestLock);
    m_requestFrame = frame;
    m_current.reset();
    m_requestState = kReqPosted;
    m_requester = std::this_thread::get_id();
  }
  WakeReader();

  std::unique_lock<std::mutex> r(m_requestLock);
  // Several wake-ups may pass before the request ends, so the state is tested each time. The
  // exited state also ends the wait.
  m_requestDone.wait(r, [&] { return m_requestState != kReqPosted && m_requestState != kReqReading; });
  bool ok = false;
  if (m_requestState == kReqDone && m_current) {
    ok = FillItems(video);
    if (!ok) m_current->DropUse(m_requester);
  } else if (m_current) {
    m_current->DropUse(m_requester);
  }
  m_current.reset();
  m_requestState = kReqIdle;
  return ok;
}

// Reads the first `length` bytes of the picture value on the calling thread. The record remembers
// which file range its buffer holds, so a longer request for the same frame reads only what is
// missing; another frame or a length of 0 starts afresh.
bool CK90RawReader::ReadFramePartial(std::int64_t frame, std::uint32_t length, K90PartialRead& record) {
  if (length == 0 || record.frame != frame) {
    record.fileEnd = 0;
    record.length = 0;
    record.frame = -1;
  }
  if (length == 0) length = kPartialDefault;
  record.frame = static_cast<std::int32_t>(frame);

  std::lock_guard<std::mutex> f(m_fileLock);
  const K90ChunkFile* entry = FindFrame(frame);
  std::uint64_t packageStart = 0;
  if (entry == nullptr || !entry->file ||
      !PackageStart(*entry, m_startFrame + frame - entry->firstFrame, packageStart)) {
    CRV_LOG(1, "<CK90RawReader::ReadFramePartial> <Read request error[%d]>", static_cast<int>(frame));
    return false;
  }
  const std::uint64_t s = m_sectorSize;
  const std::uint64_t q =
      packageStart + entry->posInf.pictureKeyLengthSize + entry->posInf.pictureOffset;  // the picture value
  // With sectors of 512, a picture at 1000 and a length of 128, the range runs from 512 to 1536
  // and the picture starts 488 bytes into the buffer.
  const std::uint64_t neededEnd = RoundUp(q + length, s);
  const std::uint64_t start = RoundDown(q, s);
  const std::uint64_t need = neededEnd - start;
  // Capacity and head offset are kept in 32 bits.
  if (need > std::numeric_limits<std::uint32_t>::max()) return false;

  const bool holdsStart = record.fileEnd != 0 && record.fileStart == start && record.buffer;
  // Enough was read earlier, so no file access is needed; only the head offset and length are set.
  if (holdsStart && record.fileEnd >= q + length) {
    record.headOffset = static_cast<std::uint32_t>(q - start);
    record.length = length;
    return true;
  }
  // Continuing the example with a length of 1000, the range must reach 2048 and 1536 is held, so
  // 512 bytes are read to buffer offset 1024. An end left unaligned by a short read is rounded
  // down, and that sector is read again.
  std::uint64_t readFrom = holdsStart ? RoundDown(record.fileEnd, s) : start;
  if (record.capacity < need || !record.buffer) {
    const std::uint64_t capacity = std::max(need, kPartialMinCapacity);
    K90AlignedBuffer grown = AllocK90Buffer(static_cast<std::size_t>(capacity));
    if (!grown) {
      record.fileEnd = 0;
      record.length = 0;
      record.frame = -1;
      return false;
    }
    // Only the part before readFrom is copied, as the rest comes from the file.
    if (holdsStart) std::memcpy(grown.get(), record.buffer.get(), static_cast<std::size_t>(readFrom - start));
    record.buffer = std::move(grown);
    record.capacity = static_cast<std::uint32_t>(capacity);
  }
  if (!holdsStart) {
    record.fileStart = start;
    // Set to empty before the read, so a failure cannot leave the old range describing new
    // contents.
    record.fileEnd = 0;
    readFrom = start;
  }
  const std::int64_t got = entry->file->ReadAt(readFrom, record.buffer.get() + (readFrom - start),
                                               static_cast<std::size_t>(neededEnd - readFrom));
  if (got < 0) return false;
  const std::uint64_t validEnd = readFrom + static_cast<std::uint64_t>(got);
  // Records what really arrived, even if it is too short for this request, so that a later,
  // smaller one can still use it.
  record.fileEnd = validEnd > start ? validEnd : 0;
  // A short read that leaves wanted bytes missing is a failure, never data.
  if (validEnd < q + length) return false;
  record.headOffset = static_cast<std::uint32_t>(q - start);
  record.length = length;
  return true;
}
