/*
 * Runs rescans and clip file deletions on one worker thread. Update and DeleteClips queue a shared
 * request; the worker makes it current and executes it, and its final state wakes a synchronous
 * caller. Cancelling only sets a flag that the running request has to check. On shutdown m_stop
 * turns new requests away and ends the worker loop. The queue lock is taken before a request's own
 * lock, so code holding a request's lock must not take the queue lock.
 */
#include "host/StructureOperator.h"

#include "host/ClipFiles.h"
#include "host/HostPaths.h"
#include "base/PathUtils.h"

#include <fendrel/Log.h>

using corvel::RESULT;
namespace rc = corvel::rc;

// ---- CStructureOpReq ----

std::int32_t CStructureOpReq::SetState(std::int32_t state, bool wake) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (state < 8) m_state = state;
  if (wake) m_stateCond.notify_all();
  return m_state;
}

bool CStructureOpReq::Start() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_state == STATE_QUEUED) m_state = STATE_RUNNING;
  return m_state == STATE_RUNNING;
}

std::int32_t CStructureOpReq::GetState() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_state;
}

void CStructureOpReq::Abandon() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_cancel = true;
  // Runs with m_lock held, so an override must not call SetState or GetState. The state itself
  // stays unchanged: a request dropped from the queue returns 1, which Update and DeleteClips turn
  // into rc::FAIL.
  Cancel();
  m_abandoned = true;
  m_stateCond.notify_all();
}

std::int32_t CStructureOpReq::WaitFinished() {
  std::unique_lock<std::mutex> lock(m_lock);
  m_stateCond.wait(lock, [&] { return m_state > STATE_CANCEL_SEEN || m_abandoned; });
  return m_state;
}

void CStructureOpReq::Fail(CStructureOperator*) {
  if (m_result != nullptr) {
    try {
      m_result->SetState(corvel::CResult::RESULT_STATE_FAILED);
    } catch (...) {
    }
  }
  // Waiters wake only after the result is marked, since the caller may drop the result as soon as
  // it returns.
  SetState(STATE_FAILED, true);
}

// ---- CStructureOperator ----

CStructureOperator::CStructureOperator(CStructure* structure) : m_structure(structure) {
  m_worker = std::thread([this] { ThreadWorker(); });
}

CStructureOperator::~CStructureOperator() {
  m_stop = true;
  // The worker tests m_stop under the queue lock, and this call takes that lock before it
  // notifies, so the worker cannot miss the stop and sleep on.
  CancelQueued();
  ClearStateListeners();
  // The running request stops at its next candidate; the worker is joined
  // without a time limit, so nothing below is freed under it.
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_current) m_current->Cancel();
  }
  if (m_worker.joinable()) m_worker.join();
  ClearPending();
  std::lock_guard<std::mutex> lock(m_queueLock);
  m_queue.clear();
  m_current.reset();
}

RESULT CStructureOperator::QueryInterface(std::int32_t id, void** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  // The cast below matters: the class has two bases, and the void pointer must hold the address of
  // the interface part.
  if (id == corvel::IID_STRUCTURE_OPERATOR) {
    *out = static_cast<corvel::IStructureOperator*>(this);
    return rc::OK;
  }
  return rc::NO_INTERFACE;
}

RESULT CStructureOperator::IsBusy(bool* busy) {
  if (busy == nullptr) return rc::INVALID_ARG;
  *busy = false;
  return rc::OK;
}

RESULT CStructureOperator::AddStateListener(corvel::IStateListener* listener) { return AddListener(listener); }

RESULT CStructureOperator::RemoveStateListener(corvel::IStateListener* listener) {
  return RemoveListener(listener);
}

RESULT CStructureOperator::SetSequenceSupport(std::int32_t flags, bool use12MTimecode) {
  m_sequenceFlags = flags;
  m_use12M = use12MTimecode;
  return rc::OK;
}

void CStructureOperator::PostRequest(const std::shared_ptr<CStructureOpReq>& request) {
  // Set before the push: Start refuses a request still in STATE_CREATED, so the worker would skip
  // it and leave its waiter asleep.
  request->SetState(CStructureOpReq::STATE_QUEUED, false);
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Tested under the queue lock, so a request is either queued before CancelQueued empties the
    // queue or abandoned below.
    if (!m_stop.load()) {
      m_queue.push_back(request);
      m_queueCond.notify_all();
      return;
    }
  }
  request->Abandon();
}

void CStructureOperator::CancelQueued() {
  std::lock_guard<std::mutex> lock(m_queueLock);
  while (!m_queue.empty()) {
    m_queue.front()->Abandon();
    m_queue.pop_front();
  }
  m_queueCond.notify_all();
}

std::shared_ptr<CStructureOpReq> CStructureOperator::NextRequest() {
  std::unique_lock<std::mutex> lock(m_queueLock);
  m_queueCond.wait(lock, [&] { return !m_queue.empty() || m_stop.load(); });
  if (m_stop.load()) return nullptr;
  std::shared_ptr<CStructureOpReq> request = std::move(m_queue.front());
  m_queue.pop_front();
  // Set in the same locked step as the pop, so the destructor and CancelCurrent cannot miss a
  // request that has just left the queue.
  m_current = request;
  return request;
}

void CStructureOperator::ThreadWorker() {
  if (m_structure == nullptr) m_stop = true;
  while (!m_stop.load()) {
    std::shared_ptr<CStructureOpReq> request = NextRequest();
    if (!request) continue;
    if (!request->Start()) continue;
    try {
      request->Execute(this);
    } catch (...) {
      CRV_LOG2(3, "<CStructureOperator::ThreadWorker> <Exception>");
      // Finish it as failed: a synchronous caller must not wait forever.
      try {
        request->Fail(this);
        // Drops clips that the failed request left behind, so they are not still pending when the
        // next one runs.
        ClearPending();
      } catch (...) {
        request->SetState(CStructureOpReq::STATE_FAILED, true);
      }
    }
  }
}

void CStructureOperator::ClearPending() {
  m_pending.clear();
  m_discarded.clear();
  m_sequences.clear();
  m_lastUnread.clear();
  m_moduleFailure.clear();
}

void CStructureOperator::NoteUnread(const std::wstring& text, bool moduleMissing) {
  m_lastUnread = text;
  // Noting "a" with false, then "b" and "c" with true, leaves "c" as the last text and "b" as the
  // module failure.
  if (moduleMissing && m_moduleFailure.empty()) m_moduleFailure = text;
}

// The request keeps the bare result pointer, so the result must outlive an asynchronous run. A
// synchronous call must not come from the worker, which would wait for a request that only it can
// run.
RESULT CStructureOperator::Update(bool asynchronous, corvel::CStructureOperationResult* result) {
  auto request = std::make_shared<CStructureOpUpdate>(result);
  PostRequest(request);
  if (asynchronous) return rc::OK;
  return request->WaitFinished() == CStructureOpReq::STATE_DONE ? rc::OK : rc::FAIL;
}

RESULT CStructureOperator::DeleteClips(const std::vector<corvel::IClip*>& clips, bool asynchronous,
                                       corvel::CStructureOperationResultMulti* result) {
  if (clips.empty()) return rc::INVALID_ARG;
  // The list is copied but the clips are not: they must exist until the request has run, so
  // If_DeleteInvalidClipAll must not free them meanwhile.
  auto request = std::make_shared<CStructureOpDel>(clips, result);
  PostRequest(request);
  if (asynchronous) return rc::OK;
  return request->WaitFinished() == CStructureOpReq::STATE_DONE ? rc::OK : rc::FAIL;
}

std::shared_ptr<CStructureOpReq> CStructureOperator::CancelCurrent(const corvel::CResult* result) {
  std::shared_ptr<CStructureOpReq> current;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    current = m_current;
  }
  // A null result is turned away first, as it would otherwise match a request posted without one.
  if (result == nullptr || !current || current->GetResult() != result) return nullptr;
  current->Cancel();
  return current;
}

bool CStructureOperator::IsCurrentCancelled() {
  std::lock_guard<std::mutex> lock(m_queueLock);
  return m_current && m_current->IsCancelled();
}

RESULT CStructureOperator::WaitOperation(corvel::CResult* result) {
  const std::shared_ptr<CStructureOpReq> current = CancelCurrent(result);
  if (!current) return rc::FAIL;
  // A request that ends without noticing the flag gives rc::FAIL. One still in the queue is not
  // found above, so it is neither cancelled nor waited for.
  return current->WaitFinished() == CStructureOpReq::STATE_CANCELLED ? rc::OK : rc::FAIL;
}

// ---- CStructureOpDel ----

CStructureOpDel::CStructureOpDel(const std::vector<corvel::IClip*>& clips,
                                 corvel::CStructureOperationResultMulti* result)
    : CStructureOpReq(result), m_clips(clips) {
  if (result != nullptr) {
    try {
      result->SetSize(static_cast<std::int32_t>(m_clips.size()));
    } catch (...) {
      CRV_LOG(1, "<CStructureOpDel::CStructureOpDel> <Exception>");
    }
  }
}

corvel::CStructureOperationResultMulti* CStructureOpDel::Result() const {
  return static_cast<corvel::CStructureOperationResultMulti*>(GetResult());
}

void CStructureOpDel::Fail(CStructureOperator* op) {
  // Entries the walk did not reach stay as they are; the whole request fails.
  CStructureOpReq::Fail(op);
}

namespace {

// Removes one file of a clip. A folder is never removed: a folder named like
// a clip is not a clip. A path that does not exist counts as removed.
bool RemoveClipFile(const std::wstring& path, const char* label) {
  const std::wstring actual = clipfiles::ResolveNoCase(path);
  if (!PathExists(actual)) return true;
  if (IsDirectoryPath(actual)) {
    CRV_LOG2(3, "<%s> <%s: %s>", "CStructureOpDel::Execute", label, "is a directory");
    return false;
  }
  return RemovePath(actual, "CStructureOpDel::Execute", label);
}

}  // namespace

// Removes files only: the clip objects stay in the structure's map until a rescan finds them
// missing and If_DeleteInvalidClipAll frees them.
void CStructureOpDel::Execute(CStructureOperator* op) {
  if (op == nullptr) {
    SetState(STATE_FAILED, true);
    return;
  }
  corvel::CStructureOperationResultMulti* multi = Result();
  std::int32_t outcome = STATE_DONE;
  bool cancelSeen = false;
  for (std::size_t i = 0; i < m_clips.size(); ++i) {
    try {
      const auto index = static_cast<std::int32_t>(i);
      corvel::CStructureOperationResult* perClip = multi ? multi->GetResult(index) : nullptr;
      if (perClip) perClip->SetState(corvel::CResult::RESULT_STATE_EXECUTING);
      corvel::IClip* clip = m_clips[i];
      if (clip == nullptr) {
        if (perClip) perClip->SetState(corvel::CResult::RESULT_STATE_FAILED);
        continue;
      }
      std::wstring name;
      if (multi && clip->GetClipName(&name) == rc::OK) multi->SetTargetClipName(index, name.c_str());

      corvel::UPDATE_STATUS status = corvel::UPDATE_STATUS_EXISTS;
      corvel::CResult::RESULT_STATE state = corvel::CResult::RESULT_STATE_FAILED;
      // Tested once per clip. After a cancel the loop goes on without touching files, so that the
      // remaining entries still receive a final state.
      if (IsCancelled()) {
        state = corvel::CResult::RESULT_STATE_CANCELLED;
        if (!cancelSeen) {
          cancelSeen = true;
          SetState(STATE_CANCEL_SEEN, false);
        }
      } else {
        std::wstring clipPath;
        bool removed = false;
        if (auto* object = dynamic_cast<CClip*>(clip)) {
          clipPath = object->GetRawClipPath();
        } else {
          clip->GetFilePath(&clipPath);
        }
        removed = RemoveClipFile(clipPath, "Directory check2");
        std::wstring sidecar;
        if (clip->GetNrtXmlPath(&sidecar) == rc::OK) {
          // The call stands before the && so that the sidecar is removed even when the media file
          // could not be.
          removed = RemoveClipFile(sidecar, "Directory check3") && removed;
        }
        if (removed) {
          status = corvel::UPDATE_STATUS_REMOVED;
          state = corvel::CResult::RESULT_STATE_COMPLETED;
        } else {
          // One failure decides the whole request: if the second of three clips fails, the third
          // is still deleted, but a synchronous DeleteClips returns rc::FAIL.
          outcome = STATE_FAILED;
        }
      }
      corvel::IStructure* owner = nullptr;
      if (clip->GetOwner(&owner) == rc::OK && owner != nullptr) CStructure::AddUpdateClip(perClip, status, clip);
      if (perClip) perClip->SetState(state);
    } catch (...) {
      CRV_LOG(1, "<CStructureOpDel::Execute> <Exception>");
    }
  }
  // A cancel outranks the other outcomes, even one that arrives after the last clip was handled.
  // Waking comes last, when the per-clip results are written.
  SetState(IsCancelled() ? STATE_CANCELLED : outcome, true);
}
