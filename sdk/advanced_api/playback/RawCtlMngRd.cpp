/*
 * Turns frame requests into filled buffers from a small pool that doubles as a cache of recently
 * read frames. ReadReq reuses a buffer that already holds the frame or takes a free one, then
 * queues its container; the worker's WorkUnit reads the picture if needed and passes the container
 * on, and SetFre takes the buffer back with its contents intact. The queue mutex guards the pool,
 * the free list and the buffer headers, while the init mutex keeps the reader stable during a
 * read. Where both are needed, the init mutex is taken first.
 */
#include "playback/RawCtlMngRd.h"

#include <fendrel/Log.h>

#include <algorithm>

namespace {
constexpr const char* kInit = "CRawCtlMngRd::Initialize";
constexpr const char* kReq = "CRawCtlMngRd::ReadReq";
constexpr std::uint32_t kMaxUses = 8;
}  // namespace

CRawCtlMngRd::CRawCtlMngRd(CRawCtlMng* owner) : CReadQueueStage(owner) {
  m_depth = 3;
  SetQUeDepth(3);
}

CRawCtlMngRd::~CRawCtlMngRd() {
  // The worker and every SetFre end before the reader, the pool and the
  // queues go.
  Shutdown();
  m_reader.Close();
  DropQueues();
}

// The caller holds the queue mutex. A depth below 1 or equal to the pool size changes nothing, and
// larger ones are capped at kMaxDepth. New buffers are not put on the free list here; Initialize
// lists them.
void CRawCtlMngRd::SetQUeDepthLocked(std::int32_t depth) {
  if (depth < 1 || static_cast<std::size_t>(depth) == m_pool.size()) return;
  m_depth = std::min(depth, kMaxDepth);
  while (m_pool.size() < static_cast<std::size_t>(m_depth)) m_pool.push_back(std::make_shared<CRawCtlBufRawF>());
  while (m_pool.size() > static_cast<std::size_t>(m_depth)) {
    const BufPtr last = m_pool.back();
    m_pool.pop_back();
    // A buffer leaving the pool must leave the free list too, or GetFreBuf could still hand it
    // out.
    m_free.erase(std::remove(m_free.begin(), m_free.end(), last), m_free.end());
  }
  CRV_LOG1(3, "<%s><%d>", "CRawCtlMngRd::SetQUeDepth", m_depth);
}

void CRawCtlMngRd::SetQUeDepth(std::int32_t depth) {
  std::lock_guard lock(m_queueMutex);
  SetQUeDepthLocked(depth);
}

// Index -1, which a buffer has until it is read, and indexes beyond the mode list give whole
// decoding.
std::int32_t CRawCtlMngRd::ModeOf(std::int32_t clipIndex) const {
  if (clipIndex >= 0 && static_cast<std::size_t>(clipIndex) < m_decodeModes.size()) {
    return m_decodeModes[static_cast<std::size_t>(clipIndex)];
  }
  return CRawCtlReader::kDecodeWhole;
}

bool CRawCtlMngRd::InPool(const CRawCtlBuf* buffer) const {
  return std::any_of(m_pool.begin(), m_pool.end(), [buffer](const BufPtr& b) { return b.get() == buffer; });
}

RawCtlContPtr CRawCtlMngRd::Wrap(const BufPtr& buffer) { return std::make_shared<CRawCtlBufCont>(buffer, this); }

void CRawCtlMngRd::CopyHeader(CRawCtlBufCont& c, const CRawCtlBuf& b) {
  c.m_frameNumber = b.m_frameNumber;
  c.m_clipIndex = b.m_clipIndex;
  c.m_frameInClip = b.m_frameInClip;
  c.m_status = b.m_status;
  c.m_decodeSize = b.m_decodeSize;
}

std::int32_t CRawCtlMngRd::Initialize(const std::vector<RawChunkRecord>* list, std::int32_t depth) {
  if (m_owner != nullptr) SetLink(m_owner->GetLink());
  // Done before taking the init mutex, which WorkUnit needs to finish a read.
  Sync();
  std::lock_guard init(m_initMutex);
  if (!m_files.empty()) {
    // The same list keeps the open reader, the cached frames and the pool; depth is ignored in
    // this case.
    if (list != nullptr && !list->empty() && *list == m_files) return 0;
    m_reader.Close();
    m_files.clear();
  }
  if (list != nullptr && !list->empty()) {
    if (!m_reader.OpenFile(list)) {
      CRV_LOG1(2, "%s: Failed to open file", kInit);
      m_reader.Close();
      return -3;
    }
    const std::int32_t alignment = m_reader.GetAlignment();
    // A negative value must not reach the unsigned sum below: -1 would take 3 bytes off the size
    // instead of adding room.
    if (alignment < 0) {
      CRV_LOG1(2, "%s: Failed to get alignment", kInit);
      m_reader.Close();
      return -4;
    }
    const std::uint32_t picture = m_reader.GetPictureSize();
    if (picture == 0) {
      CRV_LOG1(2, "%s: Failed to get picture size", kInit);
      m_reader.Close();
      return -5;
    }
    // In 64 bits: a picture near 4 GB must not wrap to a small size.
    const std::uint64_t size = std::uint64_t{picture} + 3 * static_cast<std::uint64_t>(alignment);
    // A picture of 1000 bytes with an alignment of 512 needs 1000 + 3 * 512 = 2536 bytes.
    if (size > kMaxBufferSize) {
      CRV_LOG1(2, "%s: Picture size too large %d", kInit, static_cast<int>(std::min<std::uint64_t>(size, 0x7FFFFFFF)));
      m_reader.Close();
      return -6;
    }
    {
      std::unique_lock lock(m_queueMutex);
      m_free.clear();
      SetQUeDepthLocked(depth);
      for (std::size_t i = 0; i < m_pool.size(); ++i) {
        CRawCtlBufRawF& b = *m_pool[i];
        if (b.Allocate(static_cast<std::uint32_t>(size)) == nullptr) {
          lock.unlock();
          CRV_LOG1(2, "%s: Failed to allocate buffer[%d] %d", kInit, static_cast<int>(i), static_cast<int>(size));
          m_reader.Close();
          return -7;
        }
        b.m_useCount = 0;
        b.m_frameNumber = -1;
        b.m_clipIndex = -1;
        b.m_frameInClip = -1;
        m_free.push_back(m_pool[i]);
      }
    }
    // Recorded only once the reader and buffers are ready, so after a failure the same list is
    // opened again instead of being taken for unchanged.
    m_files = *list;
    if (!HasRunningWorker() && !StartWorker("CRawCtlMngRd::Worker", m_owner)) {
      CRV_LOG1(1, "%s: Failed to run thread", kInit);
      m_reader.Close();
      m_files.clear();
      return -8;
    }
    return 0;
  }
  // Without a list the pool is only resized and relisted: no file is open, so ReadReq answers -1,
  // and no worker is started.
  std::lock_guard lock(m_queueMutex);
  SetQUeDepthLocked(depth);
  m_free.clear();
  for (const BufPtr& b : m_pool) {
    b->m_useCount = 0;
    b->m_frameNumber = -1;
    b->m_clipIndex = -1;
    b->m_frameInClip = -1;
    m_free.push_back(b);
  }
  return 0;
}

// Returns 0 when queued, 1 when no buffer is free, 10 when the frame's buffer has too many users,
// -1 when stopping or without a file, and -2 past the end. For a duration of 100, frame 99 is
// accepted and 100 gives -2.
std::int32_t CRawCtlMngRd::ReadReq(std::uint32_t frame, std::int32_t sequence, std::int32_t kind,
                                   std::shared_ptr<_SRawPlayCmd> command) {
  if (IsStopping()) {
    CRV_LOG1(2, "%s: Exitting", kReq);
    return -1;
  }
  if (!m_reader.IsOpened()) {
    CRV_LOG1(2, "%s: File not opened", kReq);
    return -1;
  }
  const auto duration = static_cast<std::uint32_t>(m_reader.m_duration);
  if (frame >= duration) {
    CRV_LOG1(2, "%s: Duration over %d/%d", kReq, static_cast<int>(frame), static_cast<int>(duration));
    return -2;
  }
  bool busy = false;
  RawCtlContPtr c = GetCache(static_cast<std::int32_t>(frame), &busy);
  if (busy) return 10;
  if (!c) {
    c = GetFreBuf();
    if (!c) return 1;
    CRawCtlBuf* b = c->GetBuf();
    {
      // GetCache compares these fields under the same mutex. Until the worker has read the picture
      // the buffer has no data and status 0, so a repeated request for the frame is no cache hit
      // and needs another buffer.
      std::lock_guard lock(m_queueMutex);
      b->m_decodeSize = CRawCtlBuf::DECODE_SIZE_FULL;
      b->m_frameNumber = static_cast<std::int32_t>(frame);
      b->m_clipIndex = -1;
      b->m_frameInClip = -1;
    }
    c->m_decodeSize = CRawCtlBuf::DECODE_SIZE_FULL;
    c->m_frameNumber = static_cast<std::int32_t>(frame);
    c->m_clipIndex = -1;
    c->m_frameInClip = -1;
  }
  // Kind 0 asks for no read: WorkUnit passes such a request on only if its buffer is already
  // filled or failed, and otherwise drops it.
  c->m_request = static_cast<std::uint32_t>(kind);
  c->m_sequence = sequence;
  c->m_src = std::move(command);
  PutInBuf(std::move(c));
  return 0;
}

RawCtlContPtr CRawCtlMngRd::GetCache(std::int32_t frame, bool* busy) {
  if (busy != nullptr) *busy = false;
  if (IsStopping()) return {};
  std::lock_guard lock(m_queueMutex);
  // The mode is compared as well, so a picture read under a different decode mode for its clip is
  // not reused.
  auto matches = [&](const BufPtr& b) { return b->m_frameNumber == frame && b->m_decodeSize == ModeOf(b->m_clipIndex); };
  auto take = [&](const BufPtr& b) -> RawCtlContPtr {
    ++b->m_useCount;
    RawCtlContPtr c = Wrap(b);
    CopyHeader(*c, *b);
    return c;
  };
  // The free list is searched first because a hit must be taken off it; otherwise GetFreBuf could
  // hand out the same buffer for another frame while it is in use.
  for (auto it = m_free.begin(); it != m_free.end(); ++it) {
    if (!matches(*it)) continue;
    // A count of 8 still passes and becomes 9; at 9 the caller is told busy.
    if ((*it)->m_useCount > kMaxUses) {
      if (busy != nullptr) *busy = true;
      return {};
    }
    // No data and status 0 mean not read yet, which is a miss. A failed read has status -10 and
    // does count as a hit, so it is not tried again while cached.
    if ((*it)->GetDataSize() == 0 && (*it)->m_status == 0) return {};
    const BufPtr b = *it;
    m_free.erase(it);
    return take(b);
  }
  // A match here is off the free list and in use, so the new container shares it and the use count
  // rises.
  for (const BufPtr& b : m_pool) {
    if (!matches(b)) continue;
    if (b->m_useCount > kMaxUses) {
      if (busy != nullptr) *busy = true;
      return {};
    }
    if (b->GetDataSize() == 0 && b->m_status == 0) return {};
    return take(b);
  }
  return {};
}

RawCtlContPtr CRawCtlMngRd::GetFreBuf() {
  if (IsStopping()) return {};
  std::lock_guard lock(m_queueMutex);
  if (m_free.empty()) return {};
  // Buffers are taken from the front and returned at the back, so the one released longest ago
  // loses its cached frame first.
  const BufPtr b = m_free.front();
  m_free.pop_front();
  ++b->m_useCount;
  b->m_frameNumber = -1;
  b->m_clipIndex = -1;
  b->m_frameInClip = -1;
  b->m_status = 0;
  b->SetData(0, 0);
  RawCtlContPtr c = Wrap(b);
  c->m_decodeSize = b->m_decodeSize;
  return c;
}

void CRawCtlMngRd::SetFre(CRawCtlBuf* buffer) {
  if (buffer != nullptr && !IsStopping()) {
    std::lock_guard lock(m_queueMutex);
    // Only buffers of the present pool come back; a buffer reset while an
    // older container still held it (use count already 0) is listed once.
    auto it = std::find_if(m_pool.begin(), m_pool.end(), [buffer](const BufPtr& b) { return b.get() == buffer; });
    if (it != m_pool.end()) {
      if (buffer->m_useCount > 0) --buffer->m_useCount;
      // With two users the first release only lowers the count to 1; the second lists the buffer.
      // Its header and data stay, so GetCache can still find the frame.
      if (buffer->m_useCount == 0 && std::find(m_free.begin(), m_free.end(), *it) == m_free.end()) {
        m_free.push_back(*it);
      }
    }
  }
  if (m_owner != nullptr) m_owner->Notify();
}

void CRawCtlMngRd::SetDecodeModes(const std::vector<std::int32_t>& modes, std::int32_t debayerQuality) {
  // WorkUnit holds this mutex while reading, so the modes cannot change in the middle of a
  // picture.
  std::lock_guard init(m_initMutex);
  {
    std::lock_guard lock(m_queueMutex);
    m_decodeModes = modes;
    m_debayerQuality = debayerQuality;
  }
  m_reader.SetDecodeModes(modes, static_cast<std::uint32_t>(debayerQuality));
  if (IsStopping()) return;
  std::lock_guard lock(m_queueMutex);
  // Emptied buffers no longer count as cache hits unless they carry a failure status, so their
  // frames are read again with the new modes.
  for (const BufPtr& b : m_pool) b->SetData(0, 0);
}

// Returns true when a request was taken from the queue, even if it was dropped, and false when
// there was nothing to do.
bool CRawCtlMngRd::WorkUnit() {
  const std::int32_t state = GetState();
  if (state < 1) return false;
  RawCtlContPtr c = GetInBuf();
  if (!c) return false;
  auto* b = static_cast<CRawCtlBufRawF*>(c->GetBuf());
  bool stale = b == nullptr;
  bool held = false;  // the buffer holds data or a failure already
  if (!stale) {
    std::lock_guard lock(m_queueMutex);
    stale = state != 4 && RequestsWaitLocked();
    held = b->GetDataSize() != 0 || b->m_status != 0;
  }
  bool read = false;
  if (!stale) {
    // A cache hit goes on without a read; GetCache has already copied its header into the
    // container. If SetDecodeModes emptied the buffer meanwhile, held is false and the picture is
    // read again.
    if (held) {
      PutOutBuf(std::move(c));
      return true;
    }
    if (c->m_request != 0) {
      // Keeps Initialize from closing the reader during the read. The stop check follows because
      // this wait may be long.
      std::lock_guard init(m_initMutex);
      if (!IsStopping()) {
        std::uint32_t size = 0;
        std::uint32_t offset = 0;
        std::uint32_t chunk = 0;
        std::int32_t inChunk = 0;
        const auto frame = static_cast<std::uint32_t>(c->m_frameNumber);
        const bool ok = b->Allocate(0) != nullptr &&
                        m_reader.ReadPicture(frame, static_cast<std::uint8_t*>(b->Allocate(0)), b->GetCapacity(), &size,
                                             &offset, &chunk, &inChunk);
        std::int32_t mode;
        {
          std::lock_guard lock(m_queueMutex);
          if (ok && b->SetData(size, offset)) {
            b->m_status = 0;
          } else {
            // A failed read is still passed on, with status -10, so its sequence number is not
            // lost to the later stages.
            b->SetData(0, 0);
            b->m_status = -10;
          }
          // Only the read tells which clip the frame belongs to, so the provisional mode set by
          // ReadReq is replaced here. With modes {0, 2} and chunk 1, the mode becomes 2.
          mode = ModeOf(static_cast<std::int32_t>(chunk));
          b->m_clipIndex = static_cast<std::int32_t>(chunk);
          b->m_frameInClip = inChunk;
          b->m_decodeSize = mode;
        }
        c->m_status = b->m_status;
        c->m_clipIndex = static_cast<std::int32_t>(chunk);
        c->m_frameInClip = inChunk;
        c->m_decodeSize = mode;
        PutOutBuf(std::move(c));
        read = true;
      }
    }
  }
  if (!read && c) {
    // A dropped request must leave the frame-order queue, or the display stage would hold back
    // later frames waiting for it.
    if (auto link = GetLink()) link->Remove(c->m_sequence);
    c.reset();
  }
  return true;
}

std::size_t CRawCtlMngRd::PoolSize() {
  std::lock_guard lock(m_queueMutex);
  return m_pool.size();
}

std::size_t CRawCtlMngRd::FreeCount() {
  std::lock_guard lock(m_queueMutex);
  return m_free.size();
}
