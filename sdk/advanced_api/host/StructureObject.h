// The engine's media structure: one opened root (card, folder or single clip
// file), the clips found under it keyed by their forward-slash path, and the
// operator whose worker rescans the root and deletes clip files.
//
// Locks: the operator lock guards the operator reference; the clip lock
// guards the clip map and the clips while the map is walked. No operation
// holds both. Clips handed out stay valid until If_DeleteInvalidClipAll or
// the structure's destruction removes them; a rescan never deletes a clip
// that is in the map.
#pragma once

#include <fendrel/Clip.h>
#include <fendrel/Result.h>
#include <fendrel/Structure.h>

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CClip;
class CStructureOperator;

// Keeps the state listeners of an operator, in registration order.
class COperator {
 public:
  COperator() = default;
  COperator(const COperator&) = delete;
  COperator& operator=(const COperator&) = delete;
  virtual ~COperator();
  virtual void ClearStateListeners();

  // Appends the listener unless it is already the last entry. rc::INVALID_ARG for null.
  corvel::RESULT AddListener(corvel::IStateListener* listener);
  // Removes the first entry equal to it; rc::NOT_FOUND when there is none.
  corvel::RESULT RemoveListener(corvel::IStateListener* listener);
  // Calls NotifyStateChanged(result, value) on every listener in order, with
  // the listener lock held; a listener's exception is swallowed.
  void NotifyStateListeners(corvel::CResult* result, std::uint32_t value);

 private:
  std::mutex m_listenerLock;
  std::list<corvel::IStateListener*> m_listeners;
};

// Order of the clip keys: their UTF-16 code units compared one by one (a
// character above U+FFFF counts as its surrogate pair, so it sorts below
// U+E000..U+FFFF), as the clip lists have always been ordered.
struct ClipKeyLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};
using ClipMap = std::map<std::wstring, std::unique_ptr<CClip>, ClipKeyLess>;

// Which clip object stands for which after a merge: a clip built by a rescan
// whose key was already in the map maps to the clip that stayed.
using ClipSurvivors = std::map<const corvel::IClip*, corvel::IClip*>;

class CStructure final : public corvel::IStructure {
 public:
  // Starts the operator's worker; a failure to start it throws.
  CStructure(const wchar_t* rootPath, std::int32_t structureType, corvel::ILocalHost* host);
  ~CStructure() override;
  CStructure(const CStructure&) = delete;
  CStructure& operator=(const CStructure&) = delete;

  // corvel::IStructure
  corvel::RESULT QueryInterface(std::int32_t id, void** out) override;
  corvel::RESULT IsAvailable(bool* available) override;
  corvel::RESULT GetHost(corvel::ILocalHost** host) override;
  corvel::RESULT GetStructureType(std::int32_t* type) override;
  corvel::RESULT GetRootPath(std::wstring* path) override;
  corvel::RESULT Reserved6() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved7() override { return corvel::rc::INVALID_ARG; }
  corvel::RESULT GetOperator(corvel::IStructureOperator** op) override;
  corvel::RESULT Reserved9() override { return corvel::rc::FAIL; }
  corvel::RESULT GetClip(const wchar_t* path, corvel::IClip** clip) override;
  corvel::RESULT GetClipList(std::vector<corvel::IClip*>* clips) override;
  corvel::RESULT Reserved12() override { return corvel::rc::FAIL; }
  corvel::RESULT If_DeleteInvalidClipAll() override;
  corvel::RESULT Probe() override;
  corvel::RESULT DeleteOperator() override;
  corvel::RESULT Reserved16() override { return corvel::rc::FAIL; }
  corvel::RESULT Reserved17() override { return corvel::rc::FAIL; }

  // Merges the clips of one rescan into the map by key (the pending list is
  // emptied); clips of the map that the rescan did not build become
  // unavailable. survivors, when given, receives for every pending clip the
  // clip object that now stands for it.
  void MergeScannedClips(std::deque<std::unique_ptr<CClip>>& pending, ClipSurvivors* survivors = nullptr);
  // Appends (status, clip) to the result's update list; errors are swallowed.
  static void AddUpdateClip(corvel::CStructureOperationResult* result, corvel::UPDATE_STATUS status,
                            corvel::IClip* clip);

 private:
  // Deletes the clips (each removes its embedded LUT's registry entry).
  void ClearClips();

  corvel::ILocalHost* m_host;
  std::mutex m_operatorLock;
  std::int32_t m_available = 1;
  std::int32_t m_structureType;
  std::wstring m_rootPath;
  std::mutex m_clipLock;
  std::unique_ptr<CStructureOperator> m_operator;
  ClipMap m_clips;
};
