/*
 * Runs playback stages on worker threads that take input containers and deliver output containers
 * drawn from buffer pools. CRawCtlMng holds the thread, its wake signal, the stop and the Sync
 * handshake; CRawCtlMngQue adds queues and free lists. A buffer leaves a free list wrapped in a
 * CRawCtlBufCont, whose destructor sends it back through the stage link to SetFre. Locks nest in
 * one order: the link's or the sync mutex, then m_queueMutex, then m_signalMutex. A stage's
 * container must therefore not die while that stage's m_queueMutex is held.
 */
#include "playback/RawCtlMng.h"

#include <fendrel/Log.h>
#include "playback/FuncTrace.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <chrono>
#include <utility>

// ---------------------------------------------------------------- stage link

bool CRawCtlStageLink::GiveBack(CRawCtlBuf* buffer) {
  // The mutex stays held during SetFre, so Close cannot return while a buffer is still being given
  // back. After Close the stage is no longer touched.
  std::lock_guard guard(m_mutex);
  if (m_stage == nullptr) return false;
  m_stage->SetFre(buffer);
  return true;
}

void CRawCtlStageLink::Close() {
  std::lock_guard guard(m_mutex);
  m_stage = nullptr;
}

// ---------------------------------------------------------------- container

CRawCtlBufCont::CRawCtlBufCont(std::shared_ptr<CRawCtlBuf> buffer, CRawCtlMng* owner)
    : m_buffer(std::move(buffer)) {
  // The container shares the link rather than keeping the stage's pointer, so it may outlive the
  // stage.
  if (owner != nullptr) m_owner = owner->StageLink();
}

CRawCtlBufCont::~CRawCtlBufCont() {
  // The source is let go first: once GiveBack has run, the pool may hand the buffer to another
  // container.
  m_src.reset();
  if (m_buffer && m_owner) m_owner->GiveBack(m_buffer.get());
  // The buffer goes with the last of the pool and the containers.
}

void SetSrc(const RawCtlContPtr& container, std::shared_ptr<_SRawPlayCmd> source) {
  if (container) container->m_src = std::move(source);
}

// ---------------------------------------------------------------- stage base

CRawCtlMng::CRawCtlMng() : m_stageLink(std::make_shared<CRawCtlStageLink>(this)) {}

CRawCtlMng::~CRawCtlMng() { Shutdown(); }

// The link closes first, so containers that die from here on leave the stage alone. Workers that
// Terminate gave up on are then joined without a time limit. A second call finds nothing left to
// do, which lets derived and base destructors both call it.
void CRawCtlMng::Shutdown() {
  m_stageLink->Close();
  Terminate();
  std::vector<std::unique_ptr<boost::thread>> abandoned;
  {
    std::lock_guard guard(m_threadMutex);
    abandoned.swap(m_abandoned);
  }
  for (auto& t : abandoned) {
    if (t->get_id() == boost::this_thread::get_id()) {
      t->detach();  // the stage is destroyed from its own worker
    } else if (t->joinable()) {
      t->join();
    }
  }
}

void CRawCtlMng::RaiseStop() {
  // The flag is set under the mutex that Wait holds between its test of m_stop and its sleep;
  // otherwise the wake-up could fall between the two and be lost.
  std::lock_guard guard(m_signalMutex);
  m_stop.store(true);
  m_signalCond.notify_all();
}

// Takes the worker out of m_worker and tries to join it three times for 500 ms, about 1.5 s in
// all, with an interrupt after each failed try. The interrupt takes effect only at a Boost
// interruption point, so a busy worker can outlast this and goes to m_abandoned for Shutdown to
// join.
void CRawCtlMng::Terminate() {
  try {
    RaiseStop();
    std::unique_ptr<boost::thread> worker;
    {
      std::lock_guard guard(m_threadMutex);
      worker = std::move(m_worker);
    }
    if (!worker) return;
    for (int attempt = 0; attempt < 3 && worker->joinable(); ++attempt) {
      if (worker->get_id() == boost::this_thread::get_id()) continue;  // a thread cannot join itself
      if (worker->try_join_for(boost::chrono::milliseconds(500))) break;
      RaiseStop();
      worker->interrupt();
    }
    if (worker->joinable()) {
      std::lock_guard guard(m_threadMutex);
      m_abandoned.push_back(std::move(worker));
    }
  } catch (...) {
  }
}

// The base stage has no pools or queues: its buffer calls do nothing or return an empty container.
// CRawCtlMngQue has working ones.
void CRawCtlMng::SetFre(CRawCtlBuf*) {}

void CRawCtlMng::PutInBuf(RawCtlContPtr) {}

RawCtlContPtr CRawCtlMng::GetFreBuf() { return {}; }

RawCtlContPtr CRawCtlMng::GetOutBuf() { return {}; }

void CRawCtlMng::Notify() {
  std::lock_guard guard(m_signalMutex);
  // Counted, so that a signal sent before the worker waits is still found by Wait.
  ++m_signalCount;
  m_signalCond.notify_one();
}

// Returns 1 for a signal, 0 for a timeout or a stop, -101 for an exception. Signals that pile up
// are taken together as one.
std::int32_t CRawCtlMng::Wait(std::int32_t ms) {
  try {
    // A limited wait is made of at most two slices: 500 gives 250 ms twice, and 1 gives 1 ms
    // twice. 0 only looks at the count, and a negative ms waits in 1000 ms slices until a signal
    // or a stop.
    const std::int32_t slice = ms < 0 ? 1000 : ms <= 1 ? ms : ms / 2;
    std::unique_lock lock(m_signalMutex);
    if (slice != 0) {
      for (int waited = 0;; ++waited) {
        if (m_signalCount != 0) break;
        if (ms >= 0 && waited >= 2) break;
        if (m_stop.load()) break;
        m_signalCond.wait_for(lock, std::chrono::milliseconds(slice));
      }
    }
    if (m_signalCount != 0) {
      m_signalCount = 0;
      return 1;
    }
    return 0;
  } catch (...) {
    return -101;
  }
}

std::int32_t CRawCtlMng::GetState() { return m_state.load(); }

bool CRawCtlMng::HasRunningWorker() {
  std::lock_guard guard(m_threadMutex);
  return m_worker && m_worker->joinable();
}

// Asks the worker to run SyncDrain and waits for it: 0 when done, -100 when the stage stops or has
// no worker, -101 after ten waits of 500 ms or an exception. The worker needs m_syncMutex to
// answer, and gets it while wait_for has released it. The exits without an answer withdraw the
// request, so that a later worker does not drain for nobody.
std::int32_t CRawCtlMng::Sync() {
  try {
    std::unique_lock lock(m_syncMutex);
    m_syncRequest = 1;
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (m_stop.load()) {
        m_syncRequest = 0;
        return -100;
      }
      Notify();
      if (m_syncRequest == 0) return 0;
      if (!HasRunningWorker()) {
        m_syncRequest = 0;
        return -100;
      }
      m_syncCond.wait_for(lock, std::chrono::milliseconds(500));
      if (m_syncRequest == 0) return 0;
    }
    m_syncRequest = 0;
    return -101;
  } catch (...) {
    return -101;
  }
}

bool CRawCtlMng::SyncRequested() {
  std::lock_guard lock(m_syncMutex);
  return m_syncRequest != 0;
}

void CRawCtlMng::SetLink(std::shared_ptr<CRawCtlMngSeq> link) {
  std::lock_guard guard(m_linkMutex);
  m_link = std::move(link);
}

std::shared_ptr<CRawCtlMngSeq> CRawCtlMng::GetLink() {
  std::lock_guard guard(m_linkMutex);
  return m_link;
}

RawCtlContPtr CRawCtlMng::GetInBuf() { return {}; }

void CRawCtlMng::PutOutBuf(RawCtlContPtr) {}

bool CRawCtlMng::StartWorker(const char* name, CRawCtlMng* owner) {
  std::lock_guard guard(m_threadMutex);
  if (m_worker) return true;  // a worker that runs stays
  m_stop.store(false);
  // The new number sets this worker apart from an abandoned one: if number 1 was given up and this
  // is 2, Stopping(1) stays true although m_stop is false again.
  const std::uint64_t generation = ++m_generation;
  try {
    m_worker = std::make_unique<boost::thread>(&CRawCtlMng::WorkerMain, this, name, owner, generation);
  } catch (...) {
    m_worker.reset();
    return false;
  }
  return true;
}

// Called with lock held on the mutex that guards settingUp; the wait releases it so that the setup
// can clear the flag and signal cond. It waits at most ten times 500 ms. True says that the thread
// was started, not that the setup succeeded, so the caller has to look at the setup's own result.
bool CRawCtlMng::StartAndAwaitSetup(std::unique_lock<std::mutex>& lock, std::condition_variable& cond,
                                    bool& settingUp, const char* worker, CRawCtlMng* owner, const char* initName) {
  if (!StartWorker(worker, owner)) {
    settingUp = false;
    CRV_LOG1(1, "%s: Failed to run thread", initName);
    return false;
  }
  for (int i = 0; i < 10 && settingUp; ++i) {
    cond.wait_for(lock, std::chrono::milliseconds(500), [&settingUp] { return !settingUp; });
    // A worker that is gone or stopping will not report back, so the flag is cleared here and the
    // loop ends.
    if (settingUp && (!HasRunningWorker() || IsStopping())) {
      settingUp = false;
      CRV_LOG1(3, "%s: joinable %d m_bExit %d", initName, HasRunningWorker() ? 1 : 0, IsStopping() ? 1 : 0);
    }
  }
  return true;
}

bool CRawCtlMng::Stopping(std::uint64_t generation) const {
  // A worker Terminate gave up on sees itself stopped also after a new
  // worker cleared the stop flag.
  return m_stop.load() || m_generation.load() != generation;
}

void CRawCtlMng::WorkerMain(const char* name, CRawCtlMng* owner, std::uint64_t generation) {
  CFuncTrace trace(this, name);
  try {
    bool worked = true;
    while (!Stopping(generation)) {
      {
        std::lock_guard lock(m_syncMutex);
        // A sync request is served between two units of work, with m_syncMutex held throughout, so
        // Sync cannot see the request cleared before the drain is over.
        if (m_syncRequest != 0) {
          SyncDrain();
          m_syncRequest = 0;
          m_syncCond.notify_one();
        }
      }
      // Sleeps only when the last unit found nothing to do; while there is work, units follow each
      // other directly. The result is ignored, because WorkUnit is tried again after a timeout
      // too.
      if (!worked) Wait(500);
      m_state.store(owner != nullptr ? owner->GetState() : 0);
      // The wait may have ended because of a stop, so this is tested again before new work begins.
      if (Stopping(generation)) break;
      worked = WorkUnit();
    }
  } catch (const boost::thread_interrupted&) {
  } catch (...) {
  }
}

// ---------------------------------------------------------------- queue set

CRawCtlMngQue::CRawCtlMngQue(CRawCtlMng* owner, const char* setFreName)
    : m_owner(owner), m_setFreName(setFreName) {}

// The worker uses the queues declared in this class, so it has to end before they are destroyed;
// the base destructor's call would come too late.
CRawCtlMngQue::~CRawCtlMngQue() { Shutdown(); }

// Takes one use off the buffer and, at zero, puts it back on the free list of its pool. A buffer
// in neither pool is looked up among the retired ones. While the stage stops, the call is dropped
// and the count stays as it is.
void CRawCtlMngQue::SetFre(CRawCtlBuf* buffer) {
  if (buffer == nullptr || IsStopping()) return;
  try {
    bool wake = false;
    {
      std::lock_guard guard(m_queueMutex);
      if (buffer->m_useCount > 0) --buffer->m_useCount;
      const bool free = buffer->m_useCount == 0;
      Pool* pool = IsInQue(buffer, m_display.all) ? &m_display : IsInQue(buffer, m_sdi.all) ? &m_sdi : nullptr;
      if (pool != nullptr) {
        if (free) {
          const auto it = std::find_if(pool->all.begin(), pool->all.end(),
                                       [buffer](const BufPtr& b) { return b.get() == buffer; });
          // Read before the push: only a list that was empty can have kept the worker waiting for
          // a buffer of this pool.
          wake = pool->free.empty();
          pool->free.push_back(*it);
          if (wake) Notify();
        }
      } else {
        // Retired buffers are held weakly, but lock() still finds this one because the container
        // being destroyed keeps its share until GiveBack returns.
        const auto it = std::find_if(m_retired.begin(), m_retired.end(),
                                     [buffer](const std::weak_ptr<CRawCtlBuf>& w) { return w.lock().get() == buffer; });
        if (it == m_retired.end()) {
          CRV_LOG1(2, "%s: Cannot find buffer belongs to", m_setFreName);
        } else if (free) {
          m_retired.erase(it);
        }
      }
    }
  } catch (...) {
  }
}

void CRawCtlMngQue::PutInBuf(RawCtlContPtr container) {
  if (!container || IsStopping()) return;
  try {
    std::lock_guard guard(m_queueMutex);
    m_in.push_back(std::move(container));
    Notify();
  } catch (...) {
  }
}

// An empty result means an empty queue, a stop or an exception; the caller cannot tell which.
RawCtlContPtr CRawCtlMngQue::PopFront(std::deque<RawCtlContPtr>& queue) {
  if (IsStopping()) return {};
  try {
    std::lock_guard guard(m_queueMutex);
    if (queue.empty()) return {};
    RawCtlContPtr front = std::move(queue.front());
    queue.pop_front();
    return front;
  } catch (...) {
    return {};
  }
}

RawCtlContPtr CRawCtlMngQue::GetOutBuf() { return PopFront(m_outDisplay); }

RawCtlContPtr CRawCtlMngQue::GetOutBuf2() { return PopFront(m_outSdi); }

RawCtlContPtr CRawCtlMngQue::GetInBuf() { return PopFront(m_in); }

void CRawCtlMngQue::NotifyOwner() {
  if (m_owner != nullptr) m_owner->Notify();
}

void CRawCtlMngQue::PutOutBuf(RawCtlContPtr container) {
  if (IsStopping()) return;
  try {
    {
      std::lock_guard guard(m_queueMutex);
      if (container) m_outDisplay.push_back(std::move(container));
      // Cleared after the push and under the same lock. IsDrained reads the flag first and the
      // queues second, so it cannot miss a frame that is just being delivered. A null container
      // still ends the decoding state.
      m_decoding.store(false);
    }
  } catch (...) {
    return;
  }
  NotifyOwner();
}

void CRawCtlMngQue::PutOutBufDouble(RawCtlContPtr display, RawCtlContPtr sdi) {
  if (IsStopping()) return;
  try {
    std::lock_guard guard(m_queueMutex);
    if (display) m_outDisplay.push_back(std::move(display));
    if (sdi) m_outSdi.push_back(std::move(sdi));
    m_decoding.store(false);
  } catch (...) {
    return;
  }
  NotifyOwner();
}

// Needs m_queueMutex held, which guards m_useCount. The count raised here is taken off again by
// SetFre when the container dies.
RawCtlContPtr CRawCtlMngQue::Wrap(BufPtr buffer) {
  ++buffer->m_useCount;
  return std::make_shared<CRawCtlBufCont>(std::move(buffer), this);
}

std::size_t CRawCtlMngQue::InputLength() {
  std::lock_guard guard(m_queueMutex);
  return m_in.size();
}

// Takes an input and a free display buffer together, or neither; on a shortage the arguments stay
// as they were. Pass display empty: an old container of this stage would be destroyed under
// m_queueMutex, and its return through SetFre would lock that mutex again.
bool CRawCtlMngQue::GetWorkSingle(RawCtlContPtr& input, RawCtlContPtr& display) {
  if (IsStopping()) return false;
  try {
    std::lock_guard guard(m_queueMutex);
    if (m_in.empty() || m_display.free.empty()) return false;
    RawCtlContPtr out = Wrap(m_display.free.front());
    m_display.free.pop_front();
    input = std::move(m_in.front());
    m_in.pop_front();
    display = std::move(out);
    return true;
  } catch (...) {
    return false;
  }
}

bool CRawCtlMngQue::GetWorkDouble(RawCtlContPtr& input, RawCtlContPtr& display, RawCtlContPtr& sdi) {
  if (IsStopping()) return false;
  try {
    std::lock_guard guard(m_queueMutex);
    // All three must be there before anything is taken: with one input, two free display buffers
    // and no free SDI buffer, nothing moves.
    if (m_in.empty() || m_display.free.empty() || m_sdi.free.empty()) return false;
    RawCtlContPtr outDisplay = Wrap(m_display.free.front());
    m_display.free.pop_front();
    RawCtlContPtr outSdi = Wrap(m_sdi.free.front());
    m_sdi.free.pop_front();
    input = std::move(m_in.front());
    m_in.pop_front();
    display = std::move(outDisplay);
    sdi = std::move(outSdi);
    return true;
  } catch (...) {
    return false;
  }
}

bool CRawCtlMngQue::IsInQue(const CRawCtlBuf* buffer, const std::vector<BufPtr>& pool) {
  return std::any_of(pool.begin(), pool.end(), [buffer](const BufPtr& b) { return b.get() == buffer; });
}

bool CRawCtlMngQue::IsDrained() {
  if (m_decoding.load()) return false;
  std::lock_guard guard(m_queueMutex);
  return m_in.empty() && m_outDisplay.empty() && m_outSdi.empty();
}

bool CRawCtlMngQue::IsAllFree() {
  // IsDrained takes m_queueMutex itself, so it has to run before the lock below. A pool without
  // buffers counts as free, 0 being equal to 0.
  if (!IsDrained()) return false;
  std::lock_guard guard(m_queueMutex);
  return m_display.free.size() == m_display.all.size() && m_sdi.free.size() == m_sdi.all.size();
}

// Replaces both pools while containers may still hold old buffers. Those in use are noted in
// m_retired, so that SetFre knows them later. With four old buffers and one in use, one is retired
// and three lose the pool's share on return. The new buffers all start free with a count of 0.
void CRawCtlMngQue::SetPools(std::vector<BufPtr> display, std::vector<BufPtr> sdi) {
  Pool oldDisplay;
  Pool oldSdi;
  {
    std::lock_guard guard(m_queueMutex);
    // Drops entries whose buffer is already gone, so the list does not grow with each change of
    // pools.
    std::erase_if(m_retired, [](const std::weak_ptr<CRawCtlBuf>& w) { return w.expired(); });
    for (Pool* pool : {&m_display, &m_sdi}) {
      for (const BufPtr& b : pool->all) {
        if (b->m_useCount > 0) m_retired.push_back(b);
      }
    }
    oldDisplay = std::move(m_display);
    oldSdi = std::move(m_sdi);
    m_display = Pool{};
    m_sdi = Pool{};
    for (BufPtr& b : display) {
      b->m_useCount = 0;
      m_display.free.push_back(b);
      m_display.all.push_back(std::move(b));
    }
    for (BufPtr& b : sdi) {
      b->m_useCount = 0;
      m_sdi.free.push_back(b);
      m_sdi.all.push_back(std::move(b));
    }
  }
  // The old buffers that no container holds go here, outside the lock.
}

// Called by the worker with m_syncMutex held. It throws away the waiting display output and then
// the waiting input, one container at a time; a stop ends it early.
void CRawCtlMngQue::SyncDrain() {
  for (std::deque<RawCtlContPtr>* queue : {&m_outDisplay, &m_in}) {
    for (;;) {
      RawCtlContPtr c;
      {
        std::lock_guard guard(m_queueMutex);
        if (IsStopping() || queue->empty()) break;
        c = std::move(queue->front());
        queue->pop_front();
      }
      // c goes here, outside the queue mutex (its buffer may come back here).
    }
  }
}
