// The stage base: the counted wake-up signal, the Sync handshake, Terminate
// and the worker loop; the colour stages' queue set and its pools.
#include "PlaybackTestSupport.h"
#include "playback/RawCtlMng.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using playback_test::Containing;
using playback_test::LogLines;

// Holds a worker inside its work unit until released; lives outside the
// stage.
class Gate {
 public:
  void Hold() {
    std::lock_guard lock(m_mutex);
    m_hold = true;
  }
  void Release() {
    std::lock_guard lock(m_mutex);
    m_hold = false;
    m_cond.notify_all();
  }
  void WaitHolding() {
    std::unique_lock lock(m_mutex);
    m_cond.wait(lock, [this] { return m_holding; });
  }
  // Called by the worker: blocks while held.
  void Pass() {
    std::unique_lock lock(m_mutex);
    if (!m_hold) return;
    m_holding = true;
    m_cond.notify_all();
    m_cond.wait(lock, [this] { return !m_hold; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_hold = false;
  bool m_holding = false;
};

// A stage whose worker counts its Sync drains and work units, passing a
// gate in each unit (ignoring its stop flag while the gate holds it).
class ProbeStage final : public CRawCtlMng {
 public:
  explicit ProbeStage(Gate* gate = nullptr) : m_gate(gate) {}
  ~ProbeStage() override { Shutdown(); }
  bool Start() { return StartWorker("ProbeStage::Worker", nullptr); }
  int Drains() const { return m_drains.load(); }
  int Units() const { return m_units.load(); }

 protected:
  bool WorkUnit() override {
    if (m_gate != nullptr) m_gate->Pass();
    // After a Terminate that gave up on the worker, this still runs on the
    // stage: the stage must still be there.
    ++m_units;
    return false;
  }
  void SyncDrain() override { ++m_drains; }

 private:
  Gate* const m_gate;
  std::atomic<int> m_drains{0};
  std::atomic<int> m_units{0};
};

class PlainBuf final : public CRawCtlBuf {
 public:
  void Clean() override {}
};

class QueueStage final : public CRawCtlMngQue {
 public:
  explicit QueueStage(CRawCtlMng* owner) : CRawCtlMngQue(owner, "QueueStage::SetFre") {}
  ~QueueStage() override { Shutdown(); }
  // Consumes pending signals; 1 when there were some.
  std::int32_t Signalled() { return Wait(0); }
};

std::vector<CRawCtlMngQue::BufPtr> Buffers(int n) {
  std::vector<CRawCtlMngQue::BufPtr> out;
  for (int i = 0; i < n; ++i) out.push_back(std::make_shared<PlainBuf>());
  return out;
}

RawCtlContPtr Input(std::int32_t sequence = 0) {
  auto c = std::make_shared<CRawCtlBufCont>();
  c->m_sequence = sequence;
  return c;
}

}  // namespace

// ---------------------------------------------------------------- signal

TEST(StageSignal, WaitZeroReturnsAtOnceWithOrWithoutSignals) {
  CRawCtlMng stage;
  EXPECT_EQ(stage.Wait(0), 0);
  stage.Notify();
  EXPECT_EQ(stage.Wait(0), 1);
  EXPECT_EQ(stage.Wait(0), 0);
}

TEST(StageSignal, ThreeNotifiesMakeOneWaitReturnOne) {
  CRawCtlMng stage;
  stage.Notify();
  stage.Notify();
  stage.Notify();
  EXPECT_EQ(stage.Wait(1000), 1);  // pending: no waiting
  EXPECT_EQ(stage.Wait(2), 0);     // all three were consumed
}

TEST(StageSignal, SyncWithoutWorkerOrStoppedAnswersMinus100) {
  CRawCtlMng stage;
  EXPECT_EQ(stage.Sync(), -100);
  stage.Terminate();
  EXPECT_TRUE(stage.IsStopping());
  EXPECT_EQ(stage.Sync(), -100);
}

TEST(StageSignalThreaded, NegativeWaitEndsWithANotify) {
  CRawCtlMng stage;
  std::int32_t result = -1;
  std::thread waiter([&] { result = stage.Wait(-5); });
  stage.Notify();
  waiter.join();
  EXPECT_EQ(result, 1);
}

TEST(StageSignalThreaded, NegativeWaitEndsWithTerminate) {
  CRawCtlMng stage;
  std::int32_t result = -1;
  std::thread waiter([&] { result = stage.Wait(-5); });
  stage.Terminate();
  waiter.join();
  EXPECT_EQ(result, 0);
}

// ---------------------------------------------------------------- worker

TEST(StageWorkerThreaded, SyncWithARunningWorkerIsAnsweredAfterItsDrain) {
  ProbeStage stage;
  ASSERT_TRUE(stage.Start());
  EXPECT_TRUE(stage.HasRunningWorker());
  EXPECT_EQ(stage.Sync(), 0);
  EXPECT_GE(stage.Drains(), 1);
  EXPECT_EQ(stage.Sync(), 0);
  EXPECT_GE(stage.Drains(), 2);
  stage.Terminate();
  EXPECT_FALSE(stage.HasRunningWorker());
  EXPECT_EQ(stage.Sync(), -100);
}

TEST(StageWorkerThreaded, StartAfterTerminateRunsANewWorker) {
  ProbeStage stage;
  ASSERT_TRUE(stage.Start());
  stage.Terminate();
  ASSERT_TRUE(stage.Start());
  EXPECT_FALSE(stage.IsStopping());
  EXPECT_EQ(stage.Sync(), 0);
}

// A worker that ignores its stop flag: Terminate gives up on it and returns;
// destroying the stage then waits for the worker, which still runs on the
// stage's members when it is released (AddressSanitizer sees any use of a
// destroyed stage).
TEST(StageWorkerThreaded, StageOutlivesAWorkerTerminateGaveUpOn) {
  Gate gate;
  auto stage = std::make_unique<ProbeStage>(&gate);
  gate.Hold();
  ASSERT_TRUE(stage->Start());
  gate.WaitHolding();
  stage->Terminate();
  EXPECT_FALSE(stage->HasRunningWorker());
  std::mutex mutex;
  std::condition_variable cond;
  bool destroyed = false;
  std::thread destroyer([&] {
    stage.reset();
    std::lock_guard lock(mutex);
    destroyed = true;
    cond.notify_all();
  });
  {
    // The destruction must not end while the worker is held; a grace period
    // gives a destruction that does not wait the time to show itself.
    std::unique_lock lock(mutex);
    cond.wait_for(lock, std::chrono::milliseconds(200), [&] { return destroyed; });
    EXPECT_FALSE(destroyed);
  }
  gate.Release();
  destroyer.join();
  EXPECT_TRUE(destroyed);
}

// ---------------------------------------------------------------- queue set

TEST(StageQueues, QueueOperationsDoNothingAfterTerminate) {
  CRawCtlMng owner;
  QueueStage stage(&owner);
  auto pool = Buffers(2);
  stage.SetPools(pool, {});
  stage.PutInBuf(Input());
  RawCtlContPtr in;
  RawCtlContPtr out;
  ASSERT_TRUE(stage.GetWorkSingle(in, out));
  stage.Terminate();

  stage.PutInBuf(Input());
  EXPECT_TRUE(stage.IsDrained());  // nothing was queued
  stage.PutOutBuf(out);
  EXPECT_EQ(owner.Wait(0), 0);  // dropped without a notice
  EXPECT_FALSE(stage.GetOutBuf());
  EXPECT_FALSE(stage.GetOutBuf2());
  EXPECT_FALSE(stage.GetInBuf());
  stage.PutOutBufDouble(Input(), Input());
  EXPECT_TRUE(stage.IsDrained());
  // A released buffer does not return while the stage stops.
  out.reset();
  EXPECT_EQ(pool[0]->m_useCount, 1u);
  EXPECT_FALSE(stage.IsAllFree());
}

TEST(StageQueues, BufferHeldTwiceReturnsAfterBothReleasesAndWakesOnlyAnEmptyFreeList) {
  CRawCtlMng owner;
  QueueStage stage(&owner);
  auto pool = Buffers(2);
  stage.SetPools(pool, {});
  RawCtlContPtr in;
  RawCtlContPtr first;
  RawCtlContPtr second;
  stage.PutInBuf(Input());
  stage.PutInBuf(Input());
  ASSERT_TRUE(stage.GetWorkSingle(in, first));
  ASSERT_TRUE(stage.GetWorkSingle(in, second));
  EXPECT_EQ(first->GetBuf(), pool[0].get());  // free list order
  EXPECT_EQ(second->GetBuf(), pool[1].get());
  // The same buffer handed out once more: use count 2.
  ++pool[0]->m_useCount;
  auto again = std::make_shared<CRawCtlBufCont>(pool[0], &stage);
  stage.Signalled();

  first.reset();
  EXPECT_EQ(pool[0]->m_useCount, 1u);
  EXPECT_EQ(stage.Signalled(), 0);
  again.reset();  // the free list was empty: the worker is woken
  EXPECT_EQ(pool[0]->m_useCount, 0u);
  EXPECT_EQ(stage.Signalled(), 1);
  second.reset();  // the free list held a buffer: no wake-up
  EXPECT_EQ(stage.Signalled(), 0);
  EXPECT_TRUE(stage.IsAllFree());

  // First in, first out: buffer 0 came back first.
  stage.PutInBuf(Input());
  ASSERT_TRUE(stage.GetWorkSingle(in, first));
  EXPECT_EQ(first->GetBuf(), pool[0].get());
}

TEST(StageQueues, GetWorkDoubleTakesNothingWhenEitherFreeListIsEmpty) {
  CRawCtlMng owner;
  QueueStage stage(&owner);
  RawCtlContPtr in;
  RawCtlContPtr display;
  RawCtlContPtr sdi;
  for (const bool displayEmpty : {false, true}) {
    SCOPED_TRACE(displayEmpty ? "display pool empty" : "SDI pool empty");
    stage.SetPools(displayEmpty ? Buffers(0) : Buffers(1), displayEmpty ? Buffers(1) : Buffers(0));
    in.reset();
    stage.PutInBuf(Input(7));
    EXPECT_FALSE(stage.GetWorkDouble(in, display, sdi));
    EXPECT_FALSE(in);
    EXPECT_FALSE(stage.IsAllFree());  // the input is still queued
    in = stage.GetInBuf();
    ASSERT_TRUE(in);
    EXPECT_EQ(in->m_sequence, 7);
    EXPECT_TRUE(stage.IsAllFree());  // and no buffer was taken
  }
  stage.SetPools(Buffers(1), Buffers(1));
  stage.PutInBuf(Input());
  ASSERT_TRUE(stage.GetWorkDouble(in, display, sdi));
  EXPECT_TRUE(display->GetBuf() != nullptr && sdi->GetBuf() != nullptr);
}

TEST(StageQueues, OutputsAreAnnouncedToTheOwner) {
  CRawCtlMng owner;
  QueueStage stage(&owner);
  stage.PutOutBuf(nullptr);  // also without a container
  EXPECT_EQ(owner.Wait(0), 1);
  stage.PutOutBufDouble(Input(1), Input(2));
  EXPECT_EQ(owner.Wait(0), 1);
  EXPECT_EQ(stage.GetOutBuf()->m_sequence, 1);
  EXPECT_EQ(stage.GetOutBuf2()->m_sequence, 2);
  EXPECT_TRUE(stage.IsDrained());
  stage.SetDecoding(true);
  EXPECT_FALSE(stage.IsDrained());
  stage.SetDecoding(false);
  EXPECT_TRUE(stage.IsDrained());
}

TEST(StageQueues, ForeignBufferIsLogged) {
  CRawCtlMng owner;
  QueueStage stage(&owner);
  stage.SetPools(Buffers(1), {});
  PlainBuf foreign;
  foreign.m_useCount = 1;
  const auto lines = LogLines([&] { stage.SetFre(&foreign); });
  const auto hits = Containing(lines, "QueueStage::SetFre: Cannot find buffer belongs to");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NE(hits[0].find("[WARN_] QueueStage::SetFre"), std::string::npos) << hits[0];
}

// A rebuilt pool retires the buffers containers still hold: they are freed
// with their last container and never enter a free list.
TEST(StageQueues, RebuiltPoolRetiresHeldBuffers) {
  CRawCtlMng owner;
  QueueStage stage(&owner);
  auto oldPool = Buffers(2);
  std::weak_ptr<CRawCtlBuf> held = oldPool[0];
  stage.SetPools(oldPool, {});
  RawCtlContPtr in;
  RawCtlContPtr out;
  stage.PutInBuf(Input());
  ASSERT_TRUE(stage.GetWorkSingle(in, out));
  oldPool.clear();

  auto newPool = Buffers(2);
  stage.SetPools(newPool, {});
  std::vector<std::string> lines = LogLines([&] { out.reset(); });
  EXPECT_TRUE(held.expired());  // freed with its container
  EXPECT_TRUE(Containing(lines, "Cannot find buffer").empty());
  // The new pool hands out its own two buffers and no third.
  std::vector<RawCtlContPtr> taken;
  for (int i = 0; i < 3; ++i) {
    stage.PutInBuf(Input());
    if (stage.GetWorkSingle(in, out)) taken.push_back(std::move(out));
  }
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0]->GetBuf(), newPool[0].get());
  EXPECT_EQ(taken[1]->GetBuf(), newPool[1].get());
}

// A container whose stage is gone frees its buffer itself.
TEST(StageQueues, ContainerOutlivingItsStageFreesItsBuffer) {
  CRawCtlMng owner;
  RawCtlContPtr out;
  std::weak_ptr<CRawCtlBuf> buffer;
  {
    QueueStage stage(&owner);
    auto pool = Buffers(1);
    buffer = pool[0];
    stage.SetPools(std::move(pool), {});
    RawCtlContPtr in;
    stage.PutInBuf(Input());
    ASSERT_TRUE(stage.GetWorkSingle(in, out));
  }
  EXPECT_FALSE(buffer.expired());
  out.reset();
  EXPECT_TRUE(buffer.expired());
}
