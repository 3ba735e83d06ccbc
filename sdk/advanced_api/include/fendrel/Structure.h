// Media structures: one opened media root (a card, a folder or a single clip
// file) with the clips found under it, and the operator whose worker thread
// rescans the root and deletes clip files.
//
// A caller opens a structure through the local host, registers an
// IStateListener on its operator, asks for a rescan (Update) and reads the
// clips (GetClipList, GetClip) once the rescan has completed. Structures,
// operators and clips belong to the engine: callers never delete them.
#pragma once

#include "Base.h"
#include "Result.h"
#include "ResultCodes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvel {

class IClip;
class ILocalHost;

// Callback interface that the caller implements. The engine calls it on its
// own worker threads; the returned codes are ignored. A listener must not add
// or remove listeners from inside a callback.
class FENDREL_API IStateListener {
 public:
  // A request reporting into `result` changed its state (completed, failed,
  // cancelled). `value` is 0 for structure rescans.
  virtual RESULT NotifyStateChanged(CResult* result, std::uint32_t value) = 0;
  virtual RESULT NotifyEvent(CResult* result, std::uint32_t value) = 0;
  virtual RESULT NotifyProgress(CResult* result, std::uint32_t value) = 0;
  virtual ~IStateListener() = default;
};

// Base of the operator interfaces.
class FENDREL_API IOperator : public IBase {};

// The worker of one structure. Requests run one at a time in queue order.
class FENDREL_API IStructureOperator : public IOperator {
 public:
  // Always false.
  virtual RESULT IsBusy(bool* busy) = 0;
  // Appends a listener (a listener that is already last is not added again).
  virtual RESULT AddStateListener(IStateListener* listener) = 0;
  // Removes the first registration; rc::NOT_FOUND when not registered.
  virtual RESULT RemoveStateListener(IStateListener* listener) = 0;
  // Cancels the running request when it reports into `result` and waits for
  // it; 0 when it ended cancelled, rc::FAIL otherwise.
  virtual RESULT WaitOperation(CResult* result) = 0;
  virtual RESULT Reserved6() = 0;
  // Queues a rescan of the structure's root. Asynchronous: 0 at once.
  // Synchronous: waits; 0 when the rescan completed, rc::FAIL otherwise.
  virtual RESULT Update(bool asynchronous, CStructureOperationResult* result) = 0;
  virtual RESULT Reserved8() = 0;
  virtual RESULT Reserved9() = 0;
  virtual RESULT Reserved10() = 0;
  // Queues the removal of the clips' media files and sidecars (never their
  // folders). rc::INVALID_ARG for an empty list.
  virtual RESULT DeleteClips(const std::vector<IClip*>& clips, bool asynchronous,
                             CStructureOperationResultMulti* result) = 0;
  virtual RESULT Reserved12() = 0;
  virtual RESULT Reserved13() = 0;
  // Not provided: rc::FAIL when both pointers are given, rc::INVALID_ARG otherwise.
  virtual RESULT Reserved14(void* first, void* second) = 0;
  virtual RESULT Reserved15() = 0;
  virtual RESULT Reserved16() = 0;
  // Image-sequence kinds to recognise (sequence_support:: flags) and whether sequences use 12M timecode; effective from the next file a
  // rescan looks at.
  virtual RESULT SetSequenceSupport(std::int32_t flags, bool use12MTimecode) = 0;
};

// Structure kinds given to StructureExists and CreateStructure.
enum : std::int32_t {
  STRUCTURE_TYPE_FOLDER = 4,         // an ordinary folder or a single clip file
  STRUCTURE_TYPE_KAR_P6 = 32,        // a card in a KAR-P6 dock
  STRUCTURE_TYPE_ZELTO_J2 = 64,      // a card in a Zelto-J2 card reader
};

class FENDREL_API IStructure : public IBase {
 public:
  // Always true.
  virtual RESULT IsAvailable(bool* available) = 0;
  virtual RESULT GetHost(ILocalHost** host) = 0;
  virtual RESULT GetStructureType(std::int32_t* type) = 0;
  // The root exactly as given at creation.
  virtual RESULT GetRootPath(std::wstring* path) = 0;
  virtual RESULT Reserved6() = 0;
  virtual RESULT Reserved7() = 0;
  // rc::FAIL after DeleteOperator.
  virtual RESULT GetOperator(IStructureOperator** op) = 0;
  virtual RESULT Reserved9() = 0;
  // The clip whose path equals `path` once backslashes are turned into
  // forward slashes (case-sensitive); rc::FAIL when there is none.
  virtual RESULT GetClip(const wchar_t* path, IClip** clip) = 0;
  // Every clip in key order; the clips stay valid across rescans until
  // If_DeleteInvalidClipAll or the structure's deletion removes them.
  virtual RESULT GetClipList(std::vector<IClip*>* clips) = 0;
  virtual RESULT Reserved12() = 0;
  // Removes every unavailable clip from the structure (no file is touched).
  virtual RESULT If_DeleteInvalidClipAll() = 0;
  // Returns 1.
  virtual RESULT Probe() = 0;
  virtual RESULT DeleteOperator() = 0;
  virtual RESULT Reserved16() = 0;
  virtual RESULT Reserved17() = 0;
};

}  // namespace corvel
