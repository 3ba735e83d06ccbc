/*
 * Serves frame requests from a fixed pool of plane buffers that doubles as a cache. ReadReq wraps
 * a cached or free buffer in a container and queues it; WorkUnit, on the worker, reads the frame
 * if the buffer has no result yet and queues the container for output. When a container lets its
 * buffer go, SetFre lowers the use count and lists the buffer as free again, still carrying its
 * frame. The queue mutex guards the pool, the free list and the buffer headers, while the
 * initialisation mutex is held around each read.
 */
#include "playback/ReaderCtlMngRd.h"

#include <fendrel/Log.h>

#include <algorithm>
#include <string>

namespace {
// "<Class>::<Method>" for a log line.
std::string Name(const char* className, const char* method) { return std::string(className) + "::" + method; }
}  // namespace

CReaderRdMng::CReaderRdMng(CRawCtlMng* owner, const ReaderRdRules& rules)
    : CReadQueueStage(owner), m_rules(rules) {}

CReaderRdMng::~CReaderRdMng() {
  Shutdown();
  DropQueues();
}

// New buffers join only the pool; putting them on the free list is left to the caller. A removed
// buffer leaves both lists, and SetFre ignores it later because it is no longer found in the pool.
// A depth of 100 is cut to 60.
void CReaderRdMng::SetQUeDepthLocked(std::int32_t depth) {
  if (depth >= 1 && static_cast<std::size_t>(depth) != m_pool.size()) {
    m_depth = std::min(depth, kMaxDepth);
    while (m_pool.size() < static_cast<std::size_t>(m_depth)) m_pool.push_back(MakeBuffer());
    while (m_pool.size() > static_cast<std::size_t>(m_depth)) {
      const BufPtr last = m_pool.back();
      m_pool.pop_back();
      m_free.erase(std::remove(m_free.begin(), m_free.end(), last), m_free.end());
    }
    CRV_LOG1(3, "<%s><%d>", Name(m_rules.className, "SetQUeDepth").c_str(), m_depth);
  }
}

void CReaderRdMng::SetQUeDepth(std::int32_t depth) {
  std::size_t relisted = 0;
  {
    std::lock_guard lock(m_queueMutex);
    SetQUeDepthLocked(depth);
    if (!m_rules.relistOnDepth) return;
    // Every buffer once: the unused ones back in pool order. A buffer that a
    // container still holds comes back with its last container, never twice.
    m_free.clear();
    for (const BufPtr& b : m_pool) {
      if (b->m_useCount == 0) m_free.push_back(b);
    }
    relisted = m_pool.size();
  }
  // The owner is told once per pool buffer, after the queue lock is released. Without
  // relistOnDepth the method has already returned and tells nobody.
  for (std::size_t i = 0; i < relisted; ++i) {
    if (m_owner != nullptr) m_owner->Notify();
  }
}

// Use counts are zeroed whether or not a container is still out. The checks in SetFre keep a late
// return from taking a count below zero or listing a buffer twice.
void CReaderRdMng::ResetAllLocked() {
  m_free.clear();
  for (const BufPtr& b : m_pool) {
    b->m_useCount = 0;
    b->m_frameNumber = -1;
    b->m_clipIndex = -1;
    b->m_frameInClip = -1;
    m_free.push_back(b);
  }
}

void CReaderRdMng::CleanPool() {
  std::lock_guard lock(m_queueMutex);
  for (const BufPtr& b : m_pool) {
    if (b->m_useCount == 0 && b.get() != m_reading) {
      b->Clean();
    } else {
      // A later stage still reads it: its memory stays until the buffer
      // comes back (GetFreBuf readies it anew), but it serves no request.
      b->m_frameNumber = -1;
    }
  }
}

RawCtlContPtr CReaderRdMng::Wrap(const BufPtr& buffer) { return std::make_shared<CRawCtlBufCont>(buffer, this); }

// A cached frame takes the same way through the request queue as a new one; WorkUnit sees that its
// buffer already has a result and passes it on unread, so the order of requests is kept.
std::int32_t CReaderRdMng::ReadReq(std::uint32_t frame, std::int32_t sequence, std::int32_t kind,
                                   std::shared_ptr<_SRawPlayCmd> command) {
  // Built only for a log line: requests come with every frame.
  const auto name = [this] { return Name(m_rules.className, "ReadReq"); };
  if (IsStopping()) {
    CRV_LOG1(2, "%s: Exitting", name().c_str());
    return -1;
  }
  if (m_rules.checkOpen) {
    if (!ReaderOpen()) {
      CRV_LOG1(2, "%s: File not opened", name().c_str());
      return -1;
    }
  }
  const auto count = static_cast<std::uint32_t>(m_frameCount.load());
  // With a count of 100, frames 0 to 99 pass; with a count of 0 every request is refused.
  if (frame >= count) {
    CRV_LOG1(2, "%s: Duration over %d/%d", name().c_str(), static_cast<int>(frame), static_cast<int>(count));
    return -2;
  }
  bool busy = false;
  RawCtlContPtr c = GetCache(static_cast<std::int32_t>(frame), &busy);
  if (busy) return 10;
  if (!c) {
    c = GetFreBuf();
    if (!c) return 1;
    {
      // GetCache compares frame numbers under this lock. From here on a second request for the
      // frame finds this buffer, though it holds no data yet.
      std::lock_guard lock(m_queueMutex);
      c->GetBuf()->m_frameNumber = static_cast<std::int32_t>(frame);
    }
    c->m_frameNumber = static_cast<std::int32_t>(frame);
  }
  c->m_request = static_cast<std::uint32_t>(kind);
  c->m_sequence = sequence;
  c->m_src = std::move(command);
  PutInBuf(std::move(c));
  return 0;
}

// Looks through the free list first, since a hit there must also be taken off the list, and then
// through the whole pool for buffers that containers still hold.
RawCtlContPtr CReaderRdMng::GetCache(std::int32_t frame, bool* busy) {
  if (busy != nullptr) *busy = false;
  if (IsStopping()) return {};
  auto setBusy = [busy]() -> RawCtlContPtr {
    if (busy != nullptr) *busy = true;
    return {};
  };
  std::lock_guard lock(m_queueMutex);
  auto take = [this](const BufPtr& b) {
    ++b->m_useCount;
    RawCtlContPtr c = Wrap(b);
    c->m_frameNumber = b->m_frameNumber;
    c->m_clipIndex = b->m_clipIndex;
    c->m_frameInClip = b->m_frameInClip;
    c->m_status = b->m_status;
    return c;
  };
  for (auto it = m_free.begin(); it != m_free.end(); ++it) {
    const BufPtr& b = *it;
    if (b->m_frameNumber != frame) continue;
    // The limit is tested before the new use is added: with maxUses 8, a buffer with 8 uses is
    // still handed out and then has 9, and the next call finds it busy.
    if (b->m_useCount > m_rules.maxUses) return setBusy();
    // An empty first plane alone does not mean unread. A failed read also leaves a non-zero
    // status, so it is served from the cache as a failure and not read again.
    if (b->GetPlaneSize(0) == 0 && b->m_status == 0) {
      if (!m_rules.skipEmptyFree) return {};
      CRV_LOG1(3, "<%s><Invalid free data frame %d>", Name(m_rules.className, "GetCache").c_str(),
               static_cast<int>(frame));
      b->m_frameNumber = -1;
      continue;
    }
    // The reference b points into m_free, so the pointer is copied before erase invalidates it.
    const BufPtr found = b;
    m_free.erase(it);
    return take(found);
  }
  for (const BufPtr& b : m_pool) {
    if (b->m_frameNumber != frame) continue;
    if (b->m_useCount > m_rules.maxUses) return setBusy();
    // The buffer the worker fills holds no data yet (its planes are the
    // reader's until the read ends).
    if (b.get() == m_reading || (b->GetPlaneSize(0) == 0 && b->m_status == 0)) {
      // Still being read: asked again later rather than read twice.
      if (m_rules.skipEmptyFree) return setBusy();
      return {};
    }
    return take(b);
  }
  return {};
}

// Buffers are taken from the front and SetFre returns them at the back, so the one released
// longest ago loses its frame first. The status of 0, together with the plane sizes cleared by
// ResetForReuse, marks the buffer as not yet read.
RawCtlContPtr CReaderRdMng::GetFreBuf() {
  if (IsStopping()) return {};
  std::lock_guard lock(m_queueMutex);
  if (m_free.empty()) return {};
  const BufPtr b = m_free.front();
  m_free.pop_front();
  ResetForReuse(*b);
  ++b->m_useCount;
  b->m_frameNumber = -1;
  b->m_status = 0;
  return Wrap(b);
}

// The buffer becomes free only when its last use ends, and it keeps its frame number so that
// GetCache can find it again.
void CReaderRdMng::SetFre(CRawCtlBuf* buffer) {
  // Also while stopping: the buffers come back whatever the stage does.
  if (buffer != nullptr) {
    std::lock_guard lock(m_queueMutex);
    auto it = std::find_if(m_pool.begin(), m_pool.end(), [buffer](const BufPtr& b) { return b.get() == buffer; });
    if (it != m_pool.end()) {
      if (buffer->m_useCount > 0) --buffer->m_useCount;
      if (buffer->m_useCount == 0 && std::find(m_free.begin(), m_free.end(), *it) == m_free.end()) {
        m_free.push_back(*it);
      }
    }
  }
  if (m_owner != nullptr) m_owner->Notify();
}

// While playing, the hint wraps at the end: with 100 frames, frame 10 gives 11 and frame 99 gives
// 0. A single-frame clip gives no hint, since the next frame would be the same one.
std::uint32_t CReaderRdMng::HintFor(std::uint32_t frame, std::int32_t state) const {
  if (!m_rules.nextFrameHint || state != RAW_OWNER_PLAYING) return kNoHint;
  const std::uint32_t next = frame + 1;
  if (next >= static_cast<std::uint32_t>(m_frameCount.load())) return frame == 0 ? kNoHint : 0;
  return next;
}

// Handles one request; false means there was nothing to do, while a dropped request still counts
// as work.
bool CReaderRdMng::WorkUnit() {
  const std::int32_t state = GetState();
  if (state < 1) return false;
  RawCtlContPtr c = GetInBuf();
  if (!c) return false;
  auto* b = static_cast<CRawCtlBufPlanes*>(c->GetBuf());
  bool stale = b == nullptr;
  bool held = false;
  if (!stale) {
    std::lock_guard lock(m_queueMutex);
    // With the owner not playing, a request that has others waiting behind it is dropped, so a run
    // of quick seeks ends in reading just the last one.
    stale = state != RAW_OWNER_PLAYING && RequestsWaitLocked();
    held = b->GetPlaneSize(0) != 0 || b->m_status != 0;
  }
  bool passed = false;
  if (!stale) {
    if (held) {
      PutOutBuf(std::move(c));
      return true;
    }
    if (c->m_request != 0) {
      std::lock_guard init(m_initMutex);
      // Tested again because the wait for the initialisation lock may have been long enough for a
      // stop to begin.
      if (!IsStopping()) {
        const auto frame = static_cast<std::uint32_t>(c->m_frameNumber);
        {
          // The reader changes the plane sizes without the queue lock. Marking the buffer first
          // keeps GetCache from judging or sharing it, and CleanPool from freeing it, until the
          // read ends.
          std::lock_guard lock(m_queueMutex);
          m_reading = b;
        }
        const std::int32_t status = ReadFrame(frame, HintFor(frame, state), b);
        {
          std::lock_guard lock(m_queueMutex);
          b->m_status = status;
          m_reading = nullptr;
        }
        // The reader placed the frame in its chunk (playlist item) in the
        // buffer; the container carries the same header on to the later
        // stages, which take it from there.
        c->m_status = status;
        c->m_clipIndex = b->m_clipIndex;
        c->m_frameInClip = b->m_frameInClip;
        PutOutBuf(std::move(c));
        passed = true;
      }
    }
  }
  // A request that is not passed on is also removed from the link by its sequence number; letting
  // the container go then returns the buffer.
  if (!passed && c) {
    if (auto link = GetLink()) link->Remove(c->m_sequence);
    c.reset();
  }
  return true;
}

std::size_t CReaderRdMng::PoolSize() {
  std::lock_guard lock(m_queueMutex);
  return m_pool.size();
}

std::size_t CReaderRdMng::FreeCount() {
  std::lock_guard lock(m_queueMutex);
  return m_free.size();
}

std::int32_t CReaderRdMng::GetQueDepth() {
  std::lock_guard lock(m_queueMutex);
  return m_depth;
}
