// The structure operator: one worker thread per structure that runs rescans
// of the structure's root and deletions of clip files, one at a time in queue
// order, and the clip adders that turn candidate files into clips.
//
// Callers wait on a request's own state; a stopping operator marks the
// requests it drops as abandoned, so a waiter never touches the operator
// after it is gone. The destructor cancels the running request and joins the
// worker without a time limit: a structure is never freed under its worker.
#pragma once

#include "host/ClipObject.h"
#include "host/StructureObject.h"

#include <fendrel/Result.h>
#include <fendrel/Structure.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

class CStructureOperator;

// Base of the two request kinds.
class CStructureOpReq {
 public:
  // Request states; finished once above 3.
  enum : std::int32_t {
    STATE_CREATED = 0,
    STATE_QUEUED = 1,
    STATE_RUNNING = 2,
    STATE_CANCEL_SEEN = 3,  // a delete has seen its cancel flag
    STATE_DONE = 4,
    STATE_FAILED = 5,
    STATE_CANCELLED = 6,
  };

  explicit CStructureOpReq(corvel::CResult* result) : m_result(result) {}
  virtual ~CStructureOpReq() = default;
  CStructureOpReq(const CStructureOpReq&) = delete;
  CStructureOpReq& operator=(const CStructureOpReq&) = delete;

  virtual corvel::CResult* GetResult() const { return m_result; }
  virtual void Execute(CStructureOperator* op) = 0;
  virtual void Cancel() { m_cancel = true; }
  // Finishes a request whose body ended in an exception: its result (when
  // any) fails and its waiters wake with the failed state.
  virtual void Fail(CStructureOperator* op);

  // Stores the state (when below 8), wakes the waiters when asked and returns
  // the stored state.
  std::int32_t SetState(std::int32_t state, bool wake);
  std::int32_t GetState();
  // A queued request becomes running; false when it is in any other state.
  bool Start();
  bool IsCancelled() const { return m_cancel.load(); }
  // Dropped by a stopping operator: cancelled, and its waiters return.
  void Abandon();
  // Waits until the request has finished or was abandoned; returns its state
  // (1 when it was abandoned before it ran).
  std::int32_t WaitFinished();

 protected:
  // The request goes on without a result.
  void DropResult() { m_result = nullptr; }

  std::atomic<bool> m_cancel{false};

 private:
  std::int32_t m_state = STATE_CREATED;
  bool m_abandoned = false;
  std::mutex m_lock;
  std::condition_variable m_stateCond;
  corvel::CResult* m_result;
};

// A rescan of the structure's root into its clip map.
class CStructureOpUpdate final : public CStructureOpReq {
 public:
  // Empties the result when one is given.
  explicit CStructureOpUpdate(corvel::CStructureOperationResult* result);
  void Execute(CStructureOperator* op) override;
  void Fail(CStructureOperator* op) override;
  // Whether path is a chunk file of a clip this rescan already reported.
  bool IsListedChunk(const std::wstring& path) const;

 private:
  corvel::CStructureOperationResult* Result() const;
  void FolderScan(CStructureOperator* op, const std::wstring& root);
  void CardScan(CStructureOperator* op, const std::wstring& root);
  void SingleFileScan(CStructureOperator* op, const std::wstring& root);
  // Reports a clip the adder built (status 3) when there is one.
  void Report(CClip* clip);
  // Points the result's entries at the clips that stand for them after the
  // merge and drops entries of clips that were never merged.
  void RepointUpdateList(const ClipSurvivors& survivors);

  // Chunk paths of the clips this rescan reported (only with a result).
  std::unordered_set<std::wstring> m_listedChunks;
  // Why the one file a single-file rescan looked at made no clip, when an
  // adder could tell.
  std::wstring m_unread;
};

// The removal of clips' media files and sidecars.
class CStructureOpDel final : public CStructureOpReq {
 public:
  // Sizes the result to the number of clips when one is given.
  CStructureOpDel(const std::vector<corvel::IClip*>& clips, corvel::CStructureOperationResultMulti* result);
  void Execute(CStructureOperator* op) override;
  void Fail(CStructureOperator* op) override;

 private:
  corvel::CStructureOperationResultMulti* Result() const;
  std::vector<corvel::IClip*> m_clips;
};

class CStructureOperator final : public COperator, public corvel::IStructureOperator {
 public:
  // One image sequence the running rescan has made a clip of.
  struct _SeqClipInfo {
    std::wstring baseName;  // with its trailing separators
    std::wstring extension;
    std::int32_t digits = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
  };

  // Starts the worker thread; a failure to start it throws.
  explicit CStructureOperator(CStructure* structure);
  ~CStructureOperator() override;

  // corvel::IBase
  corvel::RESULT QueryInterface(std::int32_t id, void** out) override;
  // corvel::IStructureOperator
  corvel::RESULT IsBusy(bool* busy) override;
  corvel::RESULT AddStateListener(corvel::IStateListener* listener) override;
  corvel::RESULT RemoveStateListener(corvel::IStateListener* listener) override;
  corvel::RESULT WaitOperation(corvel::CResult* result) override;
  corvel::RESULT Reserved6() override { return corvel::rc::FAIL; }
  corvel::RESULT Update(bool asynchronous, corvel::CStructureOperationResult* result) override;
  corvel::RESULT Reserved8() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved9() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved10() override { return corvel::rc::FAIL; }
  corvel::RESULT DeleteClips(const std::vector<corvel::IClip*>& clips, bool asynchronous,
                             corvel::CStructureOperationResultMulti* result) override;
  corvel::RESULT Reserved12() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved13() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved14(void* first, void* second) override {
    return first != nullptr && second != nullptr ? corvel::rc::FAIL : corvel::rc::INVALID_ARG;
  }
  corvel::RESULT Reserved15() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved16() override { return corvel::rc::FAIL; }
  corvel::RESULT SetSequenceSupport(std::int32_t flags, bool use12MTimecode) override;

  // ---- worker side ----
  CStructure* GetStructure() const { return m_structure; }
  std::int32_t GetSequenceFlags() const { return m_sequenceFlags.load(); }
  bool GetUse12MTimecode() const { return m_use12M.load(); }
  bool IsStopping() const { return m_stop.load(); }

  // The clip adders: each builds at most one clip, appends it to the pending
  // list and returns it; none lets an exception escape. With test set the
  // path must name an existing regular file.
  CClip* AddMxf(const std::wstring& path, std::int32_t kind, bool test);
  CClip* AddTake(const std::wstring& path, bool test);
  CClip* AddMov(const std::wstring& path, bool test);
  CClip* AddSec(const std::wstring& path, std::int32_t codec, bool test);

  // Why a candidate of the running rescan yielded no clip ("<file>:
  // <reason>"): the last text noted, and the first noted for a module the
  // engine could not load, which fails the rescan.
  void NoteUnread(const std::wstring& text, bool moduleMissing);
  const std::wstring& LastUnread() const { return m_lastUnread; }
  const std::wstring& ModuleFailure() const { return m_moduleFailure; }

  // Deletes the pending clips (and those taken out of it), empties the
  // sequence list and forgets the texts noted.
  void ClearPending();
  std::deque<std::unique_ptr<CClip>>& Pending() { return m_pending; }
  // Frees the clips the take adder took out of the pending list.
  void ReleaseDiscarded() { m_discarded.clear(); }

  // Queues the request; a stopping operator abandons it instead.
  void PostRequest(const std::shared_ptr<CStructureOpReq>& request);
  // Sets the cancel flag of the current request when it reports into
  // result, without waiting; that request, or none.
  std::shared_ptr<CStructureOpReq> CancelCurrent(const corvel::CResult* result);
  // Whether the current request was asked to stop.
  bool IsCurrentCancelled();

 private:
  void ThreadWorker();
  std::shared_ptr<CStructureOpReq> NextRequest();
  void CancelQueued();
  // Builds a clip from its ready metadata and appends it to the pending list.
  CClip* BuildClip(const std::wstring& clipPath, const std::wstring& sidecarPath, std::int32_t kind,
                   std::unique_ptr<CNrtMeta> meta);
  CClip* AddMxfCore(const std::wstring& path, std::int32_t kind, bool test);
  CClip* AddTakeCore(const std::wstring& path, bool test);
  CClip* AddMovCore(const std::wstring& path, bool test);
  CClip* AddSecCore(const std::wstring& path, std::int32_t codec, bool test);

  CStructure* m_structure;
  std::mutex m_queueLock;
  std::condition_variable m_queueCond;
  std::deque<std::shared_ptr<CStructureOpReq>> m_queue;
  std::shared_ptr<CStructureOpReq> m_current;
  std::atomic<bool> m_stop{false};
  std::deque<std::unique_ptr<CClip>> m_pending;
  std::vector<std::unique_ptr<CClip>> m_discarded;
  std::atomic<std::int32_t> m_sequenceFlags{corvel::sequence_support::DEFAULT};
  std::atomic<bool> m_use12M{false};
  std::vector<std::shared_ptr<_SeqClipInfo>> m_sequences;
  std::wstring m_lastUnread;     // worker side only
  std::wstring m_moduleFailure;  // worker side only
  std::thread m_worker;  // last: started when everything above exists
};
