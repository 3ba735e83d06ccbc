/*
 * Holds the clips of one opened root in an ordered map, hands out borrowed pointers to them and
 * merges the clips of each rescan into that map. A merge keeps the objects already known and marks
 * those it missed as unavailable; If_DeleteInvalidClipAll later frees them. Clips leave the map
 * under the clip lock but are destroyed after it is released. The locked listener list that the
 * operator builds on is here too.
 */
#include "host/StructureObject.h"

#include "host/ClipFiles.h"
#include "host/ClipObject.h"
#include "host/StructureOperator.h"

#include <fendrel/Log.h>

#include <algorithm>

using corvel::RESULT;
namespace rc = corvel::rc;

// ---- clip key order ----

namespace {

// The UTF-16 code units of a wide text, one at a time. A value that is no
// character (above U+10FFFF) stays one unit of its own value, above them all.
class Utf16Units {
 public:
  explicit Utf16Units(const std::wstring& text) : m_at(text.data()), m_end(text.data() + text.size()) {}
  // False at the end.
  bool Next(std::uint32_t& unit) {
    // Zero can stand for "no unit waiting" because a low surrogate is at least 0xDC00.
    if (m_low != 0) {
      unit = m_low;
      m_low = 0;
      return true;
    }
    if (m_at == m_end) return false;
    const std::uint32_t c = static_cast<std::uint32_t>(*m_at++);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // U+1F600 gives 0xF600 after the subtraction: its upper bits 0x3D make 0xD83D, and its low
      // ten bits 0x200 make 0xDE00, which waits in m_low for the next call.
      unit = 0xD800 + ((c - 0x10000) >> 10);
      m_low = 0xDC00 + ((c - 0x10000) & 0x3FF);
    } else {
      unit = c;
    }
    return true;
  }

 private:
  const wchar_t* m_at;
  const wchar_t* m_end;
  std::uint32_t m_low = 0;
};

}  // namespace

bool ClipKeyLess::operator()(const std::wstring& a, const std::wstring& b) const {
  Utf16Units left(a);
  Utf16Units right(b);
  for (;;) {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    const bool moreLeft = left.Next(x);
    const bool moreRight = right.Next(y);
    if (!moreLeft || !moreRight) {
      // A text that is a prefix of the other sorts first: "AB" comes before "ABC".
      if (moreLeft != moreRight) return moreRight;
      break;
    }
    if (x != y) return x < y;
  }
  // Texts whose units agree (only texts with stray surrogates can) keep
  // apart by their characters.
  return a < b;
}

// ---- COperator ----

COperator::~COperator() {
  std::lock_guard<std::mutex> lock(m_listenerLock);
  m_listeners.clear();
}

void COperator::ClearStateListeners() {
  std::lock_guard<std::mutex> lock(m_listenerLock);
  m_listeners.clear();
}

RESULT COperator::AddListener(corvel::IStateListener* listener) {
  if (listener == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_listenerLock);
  m_listeners.push_back(listener);
  // Only neighbours are merged: adding A, A keeps one entry, while A, B, A keeps three, and A is
  // then called twice per notification.
  m_listeners.unique();
  return rc::OK;
}

RESULT COperator::RemoveListener(corvel::IStateListener* listener) {
  if (listener == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_listenerLock);
  const auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
  if (it == m_listeners.end()) return rc::NOT_FOUND;
  m_listeners.erase(it);
  return rc::OK;
}

void COperator::NotifyStateListeners(corvel::CResult* result, std::uint32_t value) {
  // The mutex is not recursive, so a listener must not add or remove listeners on this operator
  // from its callback. In return, once RemoveListener has returned, no call through the removed
  // entry is still running.
  std::lock_guard<std::mutex> lock(m_listenerLock);
  for (corvel::IStateListener* listener : m_listeners) {
    if (listener == nullptr) continue;
    try {
      listener->NotifyStateChanged(result, value);
    } catch (...) {
      // A listener's failure does not stop the others.
    }
  }
}

// ---- CStructure ----

CStructure::CStructure(const wchar_t* rootPath, std::int32_t structureType, corvel::ILocalHost* host)
    : m_host(host), m_structureType(structureType), m_rootPath(rootPath != nullptr ? rootPath : L"") {
  // Created last, since it starts a thread and is handed this structure: the locks and the clip
  // map already exist by then.
  m_operator = std::make_unique<CStructureOperator>(this);
}

CStructure::~CStructure() {
  {
    std::lock_guard<std::mutex> lock(m_operatorLock);
    // Joins the worker before the clips go, so no merge can run on a map that is being cleared.
    // The operator lock is held meanwhile, so code on the worker must not call IsAvailable, Probe
    // or DeleteOperator, which take it too.
    m_operator.reset();
  }
  ClearClips();
}

RESULT CStructure::QueryInterface(std::int32_t, void** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  return rc::NO_INTERFACE;
}

RESULT CStructure::IsAvailable(bool* available) {
  if (available == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_operatorLock);
  *available = m_available != 0;
  return rc::OK;
}

RESULT CStructure::GetHost(corvel::ILocalHost** host) {
  if (host == nullptr) return rc::INVALID_ARG;
  *host = m_host;
  return rc::OK;
}

RESULT CStructure::GetStructureType(std::int32_t* type) {
  if (type == nullptr) return rc::INVALID_ARG;
  *type = m_structureType;
  return rc::OK;
}

RESULT CStructure::GetRootPath(std::wstring* path) {
  if (path == nullptr) return rc::INVALID_ARG;
  *path = m_rootPath;
  return rc::OK;
}

RESULT CStructure::GetOperator(corvel::IStructureOperator** op) {
  if (op == nullptr) return rc::INVALID_ARG;
  // Empty after DeleteOperator. The pointer handed out below is borrowed and ends with the
  // operator.
  if (!m_operator) return rc::FAIL;
  *op = m_operator.get();
  return rc::OK;
}

RESULT CStructure::GetClip(const wchar_t* path, corvel::IClip** clip) {
  if (path == nullptr || clip == nullptr) return rc::INVALID_ARG;
  const std::wstring key = clipfiles::ForwardSlashes(path);
  std::lock_guard<std::mutex> lock(m_clipLock);
  const auto it = m_clips.find(key);
  if (it == m_clips.end()) return rc::FAIL;
  *clip = static_cast<corvel::IClip*>(it->second.get());
  return rc::OK;
}

RESULT CStructure::GetClipList(std::vector<corvel::IClip*>* clips) {
  if (clips == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_clipLock);
  clips->clear();
  clips->reserve(m_clips.size());
  for (const auto& entry : m_clips) clips->push_back(static_cast<corvel::IClip*>(entry.second.get()));
  return rc::OK;
}

RESULT CStructure::If_DeleteInvalidClipAll() {
  std::vector<std::unique_ptr<CClip>> removed;
  {
    std::lock_guard<std::mutex> lock(m_clipLock);
    for (auto it = m_clips.begin(); it != m_clips.end();) {
      // Starts as true so that a clip whose call leaves it unset is kept rather than deleted.
      bool available = true;
      it->second->IsAvailable(&available);
      if (!available) {
        removed.push_back(std::move(it->second));
        it = m_clips.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The clips are deleted outside the clip lock: their teardown cancels
  // their work in the host's players and image generators.
  removed.clear();
  return rc::OK;
}

RESULT CStructure::Probe() {
  std::lock_guard<std::mutex> lock(m_operatorLock);
  return 1;
}

RESULT CStructure::DeleteOperator() {
  std::lock_guard<std::mutex> lock(m_operatorLock);
  m_operator.reset();
  return rc::OK;
}

void CStructure::MergeScannedClips(std::deque<std::unique_ptr<CClip>>& pending, ClipSurvivors* survivors) {
  std::vector<std::unique_ptr<CClip>> superseded;
  {
    std::lock_guard<std::mutex> lock(m_clipLock);
    // Clears the marks so that the last loop can tell which clips this rescan missed. With A and B
    // in the map and new clips A2 (same path as A) and C, A takes over A2, C is inserted, and B,
    // still unmarked, becomes unavailable.
    for (auto& entry : m_clips) entry.second->SetSeen(false);
    while (!pending.empty()) {
      std::unique_ptr<CClip> clip = std::move(pending.front());
      pending.pop_front();
      if (!clip) continue;
      std::wstring key;
      clip->GetClipPath(&key);
      clip->SetSeen(true);
      const auto it = m_clips.find(key);
      if (it == m_clips.end()) {
        // Recorded before the move below, which leaves clip null.
        if (survivors) (*survivors)[static_cast<corvel::IClip*>(clip.get())] = clip.get();
        clip->RegisterEmbeddedLut();
        m_clips.emplace(std::move(key), std::move(clip));
      } else {
        // The existing object stays, so references callers hold remain valid.
        it->second->TakeOver(*clip);
        it->second->RegisterEmbeddedLut();
        // The key is the address of a clip that is deleted at the end of this method, so it serves
        // for lookup only and must not be dereferenced.
        if (survivors) (*survivors)[static_cast<corvel::IClip*>(clip.get())] = it->second.get();
        superseded.push_back(std::move(clip));
      }
    }
    for (auto& entry : m_clips) {
      if (!entry.second->IsSeen()) entry.second->SetUnavailable();
      entry.second->SetSeen(false);
    }
  }
  superseded.clear();
}

void CStructure::AddUpdateClip(corvel::CStructureOperationResult* result, corvel::UPDATE_STATUS status,
                               corvel::IClip* clip) {
  // A delete that was given no result passes null here and reports nothing.
  if (result == nullptr || clip == nullptr) return;
  try {
    result->SetUpdateClip(corvel::UPDATE_CLIP(status, clip));
  } catch (...) {
  }
}

void CStructure::ClearClips() {
  ClipMap clips;
  {
    std::lock_guard<std::mutex> lock(m_clipLock);
    clips.swap(m_clips);
  }
  // Each clip removes its embedded LUT's registry entry as it goes.
  clips.clear();
}
