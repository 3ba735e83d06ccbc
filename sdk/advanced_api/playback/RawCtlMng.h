// The playback stage base, the frame container, and the queue set of the
// colour stages.
//
// Every stage (read, decode and colour, display, SDI) and every kind player
// is a CRawCtlMng: one worker thread with a stop flag, a counted wake-up
// signal (Notify / Wait), a handshake by which a controlling thread makes
// sure the worker has drained its queues (Sync), a state word, a link to the
// owner's frame-order queue, and thirteen virtual operations through which
// stages pass frames.
//
// Frames travel as shared pointers to CRawCtlBufCont. A container shares
// ownership of its pooled buffer and knows the stage whose pool the buffer
// belongs to through that stage's link: when the last reference to the
// container goes, the buffer goes back to the stage (SetFre) while the
// stage lives; once the stage is gone, or its pool was rebuilt, the buffer
// is freed with its last container. So a delivered frame stays valid for as
// long as its holder keeps it.
//
// Locks, in the order they may nest: sync mutex, parameter mutex, queue
// mutex, the frame-order queue's mutex, the signal mutex. A container
// release takes the owning stage's link mutex and then (in SetFre) that
// stage's queue mutex, so no stage releases a container of its own pool
// while it holds its own queue mutex.
#pragma once

#include "base/RawCtlBuf.h"
#include "playback/RawPlayCmd.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace boost {
class thread;
}

class CRawCtlMng;

// A stage as the containers of its buffers see it: the stage while it lives.
class CRawCtlStageLink {
 public:
  explicit CRawCtlStageLink(CRawCtlMng* stage) : m_stage(stage) {}
  CRawCtlStageLink(const CRawCtlStageLink&) = delete;
  CRawCtlStageLink& operator=(const CRawCtlStageLink&) = delete;

  // Hands the buffer to the stage's SetFre; false when the stage is gone.
  bool GiveBack(CRawCtlBuf* buffer);
  // From now on GiveBack reaches nothing; waits for a GiveBack in progress.
  void Close();

 private:
  std::mutex m_mutex;
  CRawCtlMng* m_stage;
};

// One frame between stages: a pooled buffer (shared with the pool) and the
// frame's numbers, status and display attributes. Shared, never copied.
class CRawCtlBufCont {
 public:
  // A container without buffer.
  CRawCtlBufCont() = default;
  // The buffer belongs to the pool of owner (null: to no stage).
  CRawCtlBufCont(std::shared_ptr<CRawCtlBuf> buffer, CRawCtlMng* owner);
  // Releases the source command, then gives the buffer back to its stage
  // when that stage still lives.
  ~CRawCtlBufCont();
  CRawCtlBufCont(const CRawCtlBufCont&) = delete;
  CRawCtlBufCont& operator=(const CRawCtlBufCont&) = delete;

  CRawCtlBuf* GetBuf() const { return m_buffer.get(); }

  std::int32_t m_frameNumber = -1;  // position in the clip or playlist timeline
  std::int32_t m_clipIndex = 0;     // entry of the reader's file list
  std::int32_t m_frameInClip = 0;
  // 0 good; -10 read failed; -100 the stage was stopping; -101 exception
  // during development; other values are the development library's.
  std::int32_t m_status = 0;
  std::uint32_t m_request = 0;  // the read request word
  std::int32_t m_sequence = 0;  // number in the owner's frame-order queue
  std::uint32_t m_colorStamp = 0;
  std::int32_t m_flip = 1;  // FLIP_TYPE
  std::int32_t m_anamorphic = 0;
  std::shared_ptr<_SRawPlayCmd> m_src;  // the command whose request made the frame
  std::int32_t m_decodeSize = CRawCtlBuf::DECODE_SIZE_FULL;
  std::int32_t m_sharpness = 0;

 private:
  std::shared_ptr<CRawCtlBuf> m_buffer;
  std::shared_ptr<CRawCtlStageLink> m_owner;
};

using RawCtlContPtr = std::shared_ptr<CRawCtlBufCont>;

// Replaces the source command of a container.
void SetSrc(const RawCtlContPtr& container, std::shared_ptr<_SRawPlayCmd> source);

class CRawCtlMng {
 public:
  CRawCtlMng();
  // Runs Shutdown. A stage whose worker or SetFre uses its own members runs
  // Shutdown first in its own destructor.
  virtual ~CRawCtlMng();
  CRawCtlMng(const CRawCtlMng&) = delete;
  CRawCtlMng& operator=(const CRawCtlMng&) = delete;

  // ---- Virtual operations, in slot order ----
  // Sets the stop flag, wakes the worker and joins it: three tries of
  // 500 ms, interrupting it between them. A worker that does not end is
  // kept and waited for by Shutdown, so it never runs on a destroyed stage.
  virtual void Terminate();
  // Takes back a buffer of the stage's pool (the base does nothing).
  virtual void SetFre(CRawCtlBuf* buffer);
  virtual void PutInBuf(RawCtlContPtr container);
  virtual RawCtlContPtr GetFreBuf();
  virtual RawCtlContPtr GetOutBuf();
  // Counts one signal and wakes one waiter.
  virtual void Notify();
  // Waits for a signal: ms 0 not at all, ms > 0 at most two halves of ms,
  // ms < 0 in slices of 1000 ms until a signal or the stop flag. 1 when
  // signals were pending (all are consumed), 0 when none, -101 on a lock
  // failure.
  virtual std::int32_t Wait(std::int32_t ms);
  virtual std::int32_t GetState();
  // Makes sure the worker has drained its queues: 0; -100 when the stage
  // stops or has no running worker; -101 after ten unanswered tries of
  // 500 ms or on a lock failure.
  virtual std::int32_t Sync();
  virtual void SetLink(std::shared_ptr<CRawCtlMngSeq> link);
  virtual std::shared_ptr<CRawCtlMngSeq> GetLink();
  virtual RawCtlContPtr GetInBuf();
  virtual void PutOutBuf(RawCtlContPtr container);

  // ---- engine-internal members ----
  bool IsStopping() const { return m_stop.load(); }
  // The state word (a kind player's owner state).
  void SetState(std::int32_t state) { m_state.store(state); }
  // What containers of this stage's buffers hold.
  const std::shared_ptr<CRawCtlStageLink>& StageLink() const { return m_stageLink; }
  bool HasRunningWorker();

 protected:
  // Closes the stage link (containers still out free their buffers
  // themselves from then on), terminates the worker and waits, without time
  // limit, for a worker Terminate gave up on. Idempotent.
  void Shutdown();

  // Starts a worker running the loop convention (clearing the stop flag
  // first) unless one runs. False when no thread could be made.
  //   while the stop flag is clear: the Sync handshake (SyncDrain); Wait(500)
  //   when the previous pass did no work; the state word = the owner's
  //   GetState (0 without owner); leave when stopping; WorkUnit.
  // The worker's trace names it: "%p IN :Func %s" / "%p OUT:Func %s".
  bool StartWorker(const char* name, CRawCtlMng* owner);
  // A colour stage's set-up: starts the worker named worker, which sets the
  // stage up, and waits on cond (lock holds the parameter mutex) until the
  // worker clears settingUp: at most ten waits of 500 ms, given up early
  // when the worker is gone or the stage stops (settingUp then cleared).
  // False, logged "<initName>: Failed to run thread", when no thread could
  // be made.
  bool StartAndAwaitSetup(std::unique_lock<std::mutex>& lock, std::condition_variable& cond, bool& settingUp,
                          const char* worker, CRawCtlMng* owner, const char* initName);
  // One unit of the stage's work; true when it took a frame.
  virtual bool WorkUnit() { return false; }
  // Drops the queued containers a Sync asks to be dropped; runs on the
  // worker under the sync mutex and stops early when the stage stops.
  virtual void SyncDrain() {}
  // Whether a Sync waits for an answer; not to be called under the sync
  // mutex (so not from SyncDrain).
  bool SyncRequested();

  std::mutex m_syncMutex;
  std::mutex m_paramMutex;
  std::mutex m_queueMutex;

 private:
  void WorkerMain(const char* name, CRawCtlMng* owner, std::uint64_t generation);
  bool Stopping(std::uint64_t generation) const;
  void RaiseStop();

  std::mutex m_signalMutex;
  std::condition_variable m_signalCond;
  std::condition_variable m_syncCond;  // with the sync mutex
  std::mutex m_threadMutex;            // the thread objects
  std::unique_ptr<boost::thread> m_worker;
  std::vector<std::unique_ptr<boost::thread>> m_abandoned;  // workers Terminate gave up on
  std::mutex m_linkMutex;
  std::shared_ptr<CRawCtlMngSeq> m_link;
  std::atomic<bool> m_stop{false};
  std::int32_t m_signalCount = 0;  // under the signal mutex
  std::atomic<std::int32_t> m_state{0};
  std::int32_t m_syncRequest = 0;  // under the sync mutex
  std::atomic<std::uint64_t> m_generation{0};  // of the worker that may run
  std::shared_ptr<CRawCtlStageLink> m_stageLink;
};

// The queue set of the colour stages: an input queue, a display and an SDI
// output queue, and a display and an SDI buffer pool (every buffer the
// stage owns and its free list, first in, first out), all under the queue
// mutex. Outputs are announced to the owner (the kind player).
class CRawCtlMngQue : public CRawCtlMng {
 public:
  using BufPtr = std::shared_ptr<CRawCtlBuf>;

  // setFreName names SetFre in its log line ("CRawCtlMngDec::SetFre").
  CRawCtlMngQue(CRawCtlMng* owner, const char* setFreName);
  ~CRawCtlMngQue() override;

  // Back to the free list of the pool that lists it once its use count
  // reaches 0, waking the worker when that free list was empty. Ignored
  // while stopping. A buffer of a rebuilt pool is dropped from the stage
  // instead (its last container frees it).
  void SetFre(CRawCtlBuf* buffer) override;
  // Appends to the input queue and notifies the stage.
  void PutInBuf(RawCtlContPtr container) override;
  // Pops the display output queue.
  RawCtlContPtr GetOutBuf() override;
  // Pops the input queue.
  RawCtlContPtr GetInBuf() override;
  // Appends to the display output queue (when not null) and notifies the
  // owner.
  void PutOutBuf(RawCtlContPtr container) override;

  // Pops the SDI output queue.
  RawCtlContPtr GetOutBuf2();
  // Appends each non-null container to its output queue, then notifies the
  // owner.
  void PutOutBufDouble(RawCtlContPtr display, RawCtlContPtr sdi);
  // With an input and a free display buffer: pops both and wraps the buffer
  // (use count + 1) in a new container of this stage. Else takes nothing.
  bool GetWorkSingle(RawCtlContPtr& input, RawCtlContPtr& display);
  // The same with a free buffer of each pool.
  bool GetWorkDouble(RawCtlContPtr& input, RawCtlContPtr& display, RawCtlContPtr& sdi);
  static bool IsInQue(const CRawCtlBuf* buffer, const std::vector<BufPtr>& pool);
  // No frame in work and all three queues empty (a snapshot).
  bool IsDrained();
  // Containers waiting in the input queue (a snapshot).
  std::size_t InputLength();
  // Drained, and each pool's buffers all free (a snapshot).
  bool IsAllFree();

  // Replaces both pools (the stage's initialisation); every buffer starts
  // free. Buffers of the old pools that containers still hold are retired:
  // they never return to a free list and go with their last container.
  void SetPools(std::vector<BufPtr> display, std::vector<BufPtr> sdi);
  // A frame in work: a stage sets it before it takes work (clearing it when
  // it took none); PutOutBuf and PutOutBufDouble clear it once the output is
  // queued, so IsDrained never sees a frame between the queues.
  void SetDecoding(bool decoding) { m_decoding.store(decoding); }
  CRawCtlMng* GetOwner() const { return m_owner; }

 protected:
  // The display output queue, then the input queue.
  void SyncDrain() override;
  void NotifyOwner();

 private:
  struct Pool {
    std::vector<BufPtr> all;
    std::deque<BufPtr> free;
  };
  RawCtlContPtr PopFront(std::deque<RawCtlContPtr>& queue);
  RawCtlContPtr Wrap(BufPtr buffer);

  CRawCtlMng* const m_owner;
  const char* const m_setFreName;
  Pool m_display;
  Pool m_sdi;
  std::vector<std::weak_ptr<CRawCtlBuf>> m_retired;  // held buffers of rebuilt pools
  std::deque<RawCtlContPtr> m_in;
  std::deque<RawCtlContPtr> m_outDisplay;
  std::deque<RawCtlContPtr> m_outSdi;
  std::atomic<bool> m_decoding{false};
};
