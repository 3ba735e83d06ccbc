// The structure operator's worker: request order and listener calls,
// cancelling a running rescan, the operator's destruction with queued and
// running requests, requests that throw, listener registration, and readers
// of the clip list while rescans merge.
#include "ClipTree.h"
#include "TestSupport.h"

#include "host/ClipObject.h"
#include "host/StructureOperator.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using namespace clip_tree;
using namespace std::chrono_literals;

class OperatorThreaded : public StructureTest {
 protected:
  // A folder of n small MXF clips (copies of one file).
  fs::path ManyClips(int n) {
    const fs::path r = dir_ / "many";
    fs::create_directories(r);
    WriteMxf(r / "C0000.MXF", Mxf(Essence::K70, 1));
    char name[32];
    for (int i = 1; i < n; ++i) {
      std::snprintf(name, sizeof name, "C%04d.MXF", i);
      fs::copy_file(r / "C0000.MXF", r / name);
    }
    return r;
  }
  // Waits until the rescan reporting into result has reported a clip.
  static bool WaitRunning(const corvel::CStructureOperationResult& result) {
    return testsupport::WaitUntil(
        [&] {
          corvel::UPDATE_CLIP_LIST list;
          result.GetUpdateClips(&list);
          return !list.empty();
        },
        1ms);
  }
};

// Blocks the worker inside its listener call until opened.
class GateListener : public corvel::IStateListener {
 public:
  corvel::RESULT NotifyStateChanged(corvel::CResult*, std::uint32_t) override {
    std::unique_lock<std::mutex> lock(m_lock);
    m_entered = true;
    m_cond.notify_all();
    m_cond.wait(lock, [&] { return m_open; });
    return 0;
  }
  corvel::RESULT NotifyEvent(corvel::CResult*, std::uint32_t) override { return 0; }
  corvel::RESULT NotifyProgress(corvel::CResult*, std::uint32_t) override { return 0; }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cond.wait_for(lock, testsupport::kWorkWait, [&] { return m_entered; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = true;
    m_cond.notify_all();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cond;
  bool m_entered = false;
  bool m_open = false;
};

TEST_F(OperatorThreaded, AsynchronousUpdatesRunInOrderWithOneCallEach) {
  const fs::path r = ManyClips(3);
  auto s = Open(r);
  RecordingListener listener;
  ASSERT_EQ(Op(*s)->AddStateListener(&listener), rc::OK);
  corvel::CStructureOperationResult first;
  corvel::CStructureOperationResult second;
  ASSERT_EQ(Op(*s)->Update(true, &first), rc::OK);
  ASSERT_EQ(Op(*s)->Update(true, &second), rc::OK);
  ASSERT_TRUE(listener.WaitCalls(2));
  EXPECT_EQ(listener.Results(), (std::vector<corvel::CResult*>{&first, &second}));
  EXPECT_EQ(listener.States(), (std::vector<int>{6, 6}));
  EXPECT_EQ(ClipPaths(*s).size(), 3u);
  // The second rescan found the same clips again.
  corvel::UPDATE_CLIP_LIST a;
  corvel::UPDATE_CLIP_LIST b;
  first.GetUpdateClips(&a);
  second.GetUpdateClips(&b);
  EXPECT_EQ(a, b);
}

TEST_F(OperatorThreaded, WaitOperationCancelsOnlyTheRunningRescan) {
  const fs::path r = ManyClips(400);
  auto s = Open(r);
  corvel::IStructureOperator* op = Op(*s);
  RecordingListener listener;
  op->AddStateListener(&listener);

  // Not started yet: refused, and the request later runs normally.
  GateListener gate;
  op->AddStateListener(&gate);
  corvel::CStructureOperationResult blocker;
  corvel::CStructureOperationResult queued;
  ASSERT_EQ(op->Update(true, &blocker), rc::OK);
  ASSERT_TRUE(gate.WaitEntered());
  ASSERT_EQ(op->Update(true, &queued), rc::OK);
  EXPECT_EQ(op->WaitOperation(&queued), rc::FAIL);
  gate.Open();  // (listeners cannot be removed while one of them runs)
  ASSERT_TRUE(listener.WaitCalls(2));
  EXPECT_EQ(queued.GetState(), corvel::CResult::RESULT_STATE_COMPLETED);
  // Finished already: refused.
  EXPECT_EQ(op->WaitOperation(&queued), rc::FAIL);

  // Running: cancelled, the clips found so far merged.
  s = Open(r);
  op = Op(*s);
  corvel::CStructureOperationResult running;
  ASSERT_EQ(op->Update(true, &running), rc::OK);
  ASSERT_TRUE(WaitRunning(running));
  EXPECT_EQ(op->WaitOperation(&running), rc::OK);
  EXPECT_EQ(running.GetState(), corvel::CResult::RESULT_STATE_CANCELLED);
  const std::size_t merged = ClipPaths(*s).size();
  EXPECT_GT(merged, 0u);
  EXPECT_LT(merged, 400u);
  EXPECT_EQ(op->WaitOperation(nullptr), rc::FAIL);
}

TEST_F(OperatorThreaded, DestroyingTheOperatorAnswersAQueuedSynchronousUpdate) {
  const fs::path r = ManyClips(2);
  auto s = Open(r);
  corvel::IStructureOperator* op = Op(*s);
  GateListener gate;
  op->AddStateListener(&gate);
  corvel::CStructureOperationResult first;
  ASSERT_EQ(op->Update(true, &first), rc::OK);
  ASSERT_TRUE(gate.WaitEntered());

  auto waiting = std::async(std::launch::async, [op] {
    corvel::CStructureOperationResult result;
    return op->Update(false, &result);
  });
  auto destroying = std::async(std::launch::async, [&s] { return s->DeleteOperator(); });
  // The queued request is answered while the worker is still busy.
  ASSERT_EQ(waiting.wait_for(testsupport::kWorkWait), std::future_status::ready);
  EXPECT_EQ(waiting.get(), rc::FAIL);
  gate.Open();
  ASSERT_EQ(destroying.wait_for(testsupport::kWorkWait), std::future_status::ready);
  EXPECT_EQ(destroying.get(), rc::OK);
  EXPECT_EQ(first.GetState(), corvel::CResult::RESULT_STATE_COMPLETED);
  corvel::IStructureOperator* none = nullptr;
  EXPECT_EQ(s->GetOperator(&none), rc::FAIL);
  EXPECT_EQ(s->DeleteOperator(), rc::OK);
}

TEST_F(OperatorThreaded, DestroyingTheOperatorCancelsAndJoinsTheRunningRescan) {
  auto s = Open(ManyClips(400));
  corvel::CStructureOperationResult running;
  ASSERT_EQ(Op(*s)->Update(true, &running), rc::OK);
  ASSERT_TRUE(WaitRunning(running));
  ASSERT_EQ(s->DeleteOperator(), rc::OK);
  // The worker finished (and set the result) before the operator was freed.
  EXPECT_EQ(running.GetState(), corvel::CResult::RESULT_STATE_CANCELLED);
  EXPECT_LT(ClipPaths(*s).size(), 400u);
  // The structure itself goes the same way while a rescan runs.
  auto again = Open(dir_ / "many");
  corvel::CStructureOperationResult second;
  ASSERT_EQ(Op(*again)->Update(true, &second), rc::OK);
  ASSERT_TRUE(WaitRunning(second));
  again.reset();
  EXPECT_EQ(second.GetState(), corvel::CResult::RESULT_STATE_CANCELLED);
}

class ThrowingRequest final : public CStructureOpReq {
 public:
  using CStructureOpReq::CStructureOpReq;
  void Execute(CStructureOperator*) override { throw std::runtime_error("request body failed"); }
};

TEST_F(OperatorThreaded, ARequestThatThrowsFailsAndTheWorkerGoesOn) {
  auto s = Open(ManyClips(1));
  auto* op = dynamic_cast<CStructureOperator*>(Op(*s));
  ASSERT_NE(op, nullptr);
  corvel::CStructureOperationResult result;
  auto request = std::make_shared<ThrowingRequest>(&result);
  op->PostRequest(request);
  auto state = std::async(std::launch::async, [&] { return request->WaitFinished(); });
  ASSERT_EQ(state.wait_for(testsupport::kWorkWait), std::future_status::ready);
  EXPECT_EQ(state.get(), CStructureOpReq::STATE_FAILED);
  EXPECT_EQ(result.GetState(), corvel::CResult::RESULT_STATE_FAILED);
  EXPECT_EQ(Rescan(*s), rc::OK);
  EXPECT_EQ(ClipPaths(*s).size(), 1u);
}

TEST_F(OperatorThreaded, ListenerRegistration) {
  auto s = Open(ManyClips(1));
  corvel::IStructureOperator* op = Op(*s);
  RecordingListener a;
  RecordingListener b;
  RecordingListener stranger;
  EXPECT_EQ(op->AddStateListener(nullptr), rc::INVALID_ARG);
  EXPECT_EQ(op->RemoveStateListener(&stranger), rc::NOT_FOUND);
  ASSERT_EQ(op->AddStateListener(&a), rc::OK);
  ASSERT_EQ(op->AddStateListener(&a), rc::OK);  // already last: one entry
  ASSERT_EQ(Rescan(*s), rc::OK);
  EXPECT_EQ(a.Calls(), 1);
  ASSERT_EQ(op->AddStateListener(&b), rc::OK);
  ASSERT_EQ(op->AddStateListener(&a), rc::OK);  // A, B, A
  ASSERT_EQ(Rescan(*s), rc::OK);
  EXPECT_EQ(a.Calls(), 3);
  EXPECT_EQ(b.Calls(), 1);
  ASSERT_EQ(op->RemoveStateListener(&a), rc::OK);  // the first A
  ASSERT_EQ(Rescan(*s), rc::OK);
  EXPECT_EQ(a.Calls(), 4);
  EXPECT_EQ(b.Calls(), 2);
}

TEST_F(OperatorThreaded, InterfaceSlots) {
  auto s = Open(ManyClips(1));
  corvel::IStructureOperator* op = Op(*s);
  void* out = nullptr;
  EXPECT_EQ(op->QueryInterface(13, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(op->QueryInterface(13, &out), rc::OK);
  EXPECT_EQ(out, static_cast<void*>(op));
  out = nullptr;
  EXPECT_EQ(op->QueryInterface(6, &out), rc::NO_INTERFACE);
  EXPECT_EQ(out, nullptr);
  bool busy = true;
  EXPECT_EQ(op->IsBusy(&busy), rc::OK);
  EXPECT_FALSE(busy);
  int x = 0;
  EXPECT_EQ(op->Reserved14(&x, &x), rc::FAIL);
  EXPECT_EQ(op->Reserved14(&x, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(op->DeleteClips({}, false, nullptr), rc::INVALID_ARG);

  EXPECT_EQ(s->QueryInterface(0, &out), rc::NO_INTERFACE);
  EXPECT_EQ(s->QueryInterface(0, nullptr), rc::INVALID_ARG);
  EXPECT_EQ(s->Probe(), 1);
  bool available = false;
  EXPECT_EQ(s->IsAvailable(&available), rc::OK);
  EXPECT_TRUE(available);
  std::int32_t type = 0;
  EXPECT_EQ(s->GetStructureType(&type), rc::OK);
  EXPECT_EQ(type, 4);
  std::wstring root;
  EXPECT_EQ(s->GetRootPath(&root), rc::OK);
  EXPECT_EQ(root, W(dir_ / "many"));
}

// Readers walk the clip list and read clips while rescans take over their
// contents and files come and go (for ThreadSanitizer).
TEST_F(OperatorThreaded, ReadersDuringRescans) {
  const fs::path r = ManyClips(8);
  auto s = Open(r);
  ASSERT_EQ(Rescan(*s), rc::OK);
  std::atomic<bool> stop{false};
  auto reader = std::async(std::launch::async, [&] {
    int reads = 0;
    while (!stop.load()) {
      std::vector<IClip*> clips;
      s->GetClipList(&clips);
      for (IClip* clip : clips) {
        std::wstring path;
        std::int32_t state = 0;
        bool available = false;
        corvel::IClipMeta* meta = nullptr;
        corvel::CTimecode start;
        clip->GetClipPath(&path);
        clip->GetClipState(&state);
        clip->IsAvailable(&available);
        clip->GetClipMeta(&meta);
        meta->GetStartTimecode(&start);
        ++reads;
      }
    }
    return reads;
  });
  const std::string bytes = testsupport::ReadFile(r / "C0003.MXF");
  std::deque<corvel::CStructureOperationResult> results(6);  // alive until the last rescan
  for (int i = 0; i < 6; ++i) {
    if (i % 2 == 0) fs::remove(r / "C0003.MXF");
    else testsupport::WriteFile(r / "C0003.MXF", bytes);
    ASSERT_EQ(Op(*s)->Update(i % 3 == 0, &results[static_cast<std::size_t>(i)]), rc::OK);
  }
  ASSERT_EQ(Rescan(*s), rc::OK);  // runs after every request queued before it
  stop = true;
  EXPECT_GT(reader.get(), 0);
  EXPECT_EQ(ClipPaths(*s).size(), 8u);
}

// Readers on other threads copy each clip's MXF position record (as the
// RAW frame readers do) while rescans take the clips over and rewrite it
// (for ThreadSanitizer).
TEST_F(OperatorThreaded, PositionRecordCopiesDuringRescans) {
  // RAW clips of two frames, as the camera writes them.
  const fs::path r = dir_ / "raw";
  fs::create_directories(r);
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    testsupport::WriteKitMxf(r / ("C000" + std::to_string(seed) + ".MXF"), testsupport::K90Clip(2, 2, 1000, seed));
  }
  auto s = Open(r);
  ASSERT_EQ(Rescan(*s), rc::OK);
  std::atomic<bool> stop{false};
  auto reader = std::async(std::launch::async, [&] {
    int copies = 0;
    while (!stop.load()) {
      std::vector<IClip*> clips;
      s->GetClipList(&clips);
      for (IClip* clip : clips) {
        MxfPosInf record{};
        if (dynamic_cast<CClip*>(clip)->CopyPosInf(&record) && record.duration == 2) ++copies;
      }
    }
    return copies;
  });
  std::deque<corvel::CStructureOperationResult> results(6);
  for (auto& result : results) EXPECT_EQ(Op(*s)->Update(false, &result), rc::OK);
  EXPECT_EQ(Rescan(*s), rc::OK);  // runs after every request queued before it
  stop = true;
  EXPECT_GT(reader.get(), 0);
}

}  // namespace
