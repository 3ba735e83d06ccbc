/*
 * Stores the outcome of operations: state, error, progress and, in derived classes, hints, clip
 * lists, images or per-element results. Each object creates its own mutex on construction; when
 * that allocation fails, setters store nothing and the guarded getters return neutral defaults.
 * Copying climbs the class chain, and each level with fields of its own passes their list to
 * CopyFields. The mutex is not recursive, so a method has to release it before calling a base
 * Clear or another method that locks the same object. Containers own the elements that their
 * SetSize creates and GetResult lends out.
 */
#include <fendrel/Result.h>

#include <new>
#include <tuple>
#include <utility>

namespace corvel {

namespace {

constexpr std::uint32_t kNoFrame = 0xFFFFFFFFu;

// A copy of one field: the value itself, or, for a Multi's element list, a
// copy of each element.
template <typename T>
T Copied(const T& value) {
  return value;
}

// Picked for element lists, because a vector of unique_ptr cannot be copied as a whole. Each
// element is cloned, so the two lists share no element objects. A null entry stays null, which
// keeps the indexes equal: {a, null, b} becomes {copy of a, null, copy of b}.
template <typename Element>
std::vector<std::unique_ptr<Element>> Copied(const std::vector<std::unique_ptr<Element>>& elements) {
  std::vector<std::unique_ptr<Element>> copy;
  copy.reserve(elements.size());
  for (const auto& element : elements) copy.push_back(element ? std::make_unique<Element>(*element) : nullptr);
  return copy;
}

template <typename To, typename From, std::size_t... I>
void SwapEach(To&& to, From& from, std::index_sequence<I...>) {
  (std::swap(std::get<I>(to), std::get<I>(from)), ...);
}

}  // namespace

// Reads the listed fields under the source's lock, then stores them under the target's. The two
// locks are never held together, so a = b in one thread and b = a in another cannot block each
// other. The same `tie` yields const references for `from` and writable ones for `to`; a field
// left out of its list is not copied.
template <typename R, typename Tie>
void CResult::CopyFields(R& to, const R& from, Tie tie) {
  // The copies are complete before the target is touched, so an allocation that throws here leaves
  // these fields of `to` as they were.
  auto values = [&] {
    auto guard = from.Lock();
    return std::apply([](const auto&... field) { return std::make_tuple(Copied(field)...); }, tie(from));
  }();
  // Declared after `values`, so it is released first: the target's old strings and elements,
  // swapped into `values`, are destroyed once the lock is free again.
  auto guard = to.Lock();
  SwapEach(tie(to), values, std::make_index_sequence<std::tuple_size_v<decltype(values)>>{});
}

// ---------------------------------------------------------------- CResult

const std::int16_t CResult::INVALID_PROGRESS;

// The nothrow new gives a null pointer instead of an exception when memory is short. The HasLock
// tests at the start of the methods are for that case.
CResult::CResult() : m_lock(new (std::nothrow) std::mutex) {}

CResult::CResult(const CResult& other) : m_lock(new (std::nothrow) std::mutex) {
  CopyFields(*this, other, [](auto& r) {
    return std::tie(r.m_state, r.m_subState, r.m_errorResult, r.m_errorString, r.m_progress);
  });
}

CResult& CResult::operator=(const CResult& other) {
  if (this == &other) return *this;
  CopyFields(*this, other, [](auto& r) {
    return std::tie(r.m_state, r.m_subState, r.m_errorResult, r.m_errorString, r.m_progress);
  });
  return *this;
}

CResult::~CResult() = default;

// Passes a held guard to the caller; the mutex stays locked until that guard leaves scope. Without
// a mutex the guard is empty and unlocks nothing, so CopyFields can run on such an object too.
std::unique_lock<std::mutex> CResult::Lock() const {
  if (!m_lock) return {};
  return std::unique_lock<std::mutex>(*m_lock);
}

// Resets state, sub-state, error code and error text; m_progress is not among them and keeps its
// last value.
void CResult::Clear() {
  if (!HasLock()) return;
  auto guard = Lock();
  m_state = RESULT_STATE_INITIAL;
  m_subState = 0;
  m_errorResult = 0;
  m_errorString.clear();
}

CResult::RESULT_STATE CResult::GetState() const {
  if (!HasLock()) return RESULT_STATE_INITIAL;
  auto guard = Lock();
  return m_state;
}

RESULT CResult::SetState(RESULT_STATE state) {
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  m_state = state;
  return rc::OK;
}

std::int32_t CResult::GetSubState() const {
  if (!HasLock()) return 0;
  auto guard = Lock();
  return m_subState;
}

RESULT CResult::SetSubState(std::int32_t subState) {
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  m_subState = subState;
  return rc::OK;
}

RESULT CResult::GetErrorResult() const {
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  return m_errorResult;
}

RESULT CResult::SetErrorResult(RESULT code) {
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  m_errorResult = code;
  return rc::OK;
}

std::wstring CResult::GetErrorString() const {
  if (!HasLock()) return {};
  auto guard = Lock();
  return m_errorString;
}

// A null text is refused, while an empty one is stored and so erases the message alone. After the
// swap `copy` holds the old text, which is freed only after the guard has unlocked.
RESULT CResult::SetErrorString(const wchar_t* text) {
  if (text == nullptr) return rc::INVALID_ARG;
  if (!HasLock()) return rc::FAIL;
  std::wstring copy(text);  // built outside the lock
  auto guard = Lock();
  m_errorString.swap(copy);
  return rc::OK;
}

std::int16_t CResult::GetProgress() const {
  if (!HasLock()) return INVALID_PROGRESS;
  auto guard = Lock();
  return m_progress;
}

RESULT CResult::SetProgress(std::int16_t progress) {
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  m_progress = progress;
  return rc::OK;
}

// ----------------------------------------------------------- CResultMulti

CResultMulti::CResultMulti() = default;

// The base constructor has already copied its own fields, so only the field added at this level is
// listed. Derived classes with fields of their own repeat this pattern, and their assignment
// operators need the same list.
CResultMulti::CResultMulti(const CResultMulti& other) : CResult(other) { CopyFields(*this, other, [](auto& r) { return std::tie(r.m_currentNumber); }); }

CResultMulti& CResultMulti::operator=(const CResultMulti& other) {
  if (this == &other) return *this;
  CResult::operator=(other);
  CopyFields(*this, other, [](auto& r) { return std::tie(r.m_currentNumber); });
  return *this;
}

CResultMulti::~CResultMulti() = default;

void CResultMulti::Clear() {
  if (!HasLock()) return;
  {
    // The inner scope ends the lock before the base Clear, which locks the same mutex and would
    // block on a guard still held here. Between the two steps another thread can see the number
    // reset and the state not yet.
    auto guard = Lock();
    m_currentNumber = -1;
  }
  CResult::Clear();
}

std::int32_t CResultMulti::GetCurrentNumber() const {
  if (!HasLock()) return -1;
  auto guard = Lock();
  return m_currentNumber;
}

// Accepts only an index below the current count: with 3 elements 0 to 2 pass, 3 and -1 give
// INVALID_ARG, and with none every number is refused. The value -1 is written by Clear instead.
RESULT CResultMulti::SetCurrentNumber(std::int32_t number) {
  // The count is asked before this object's lock is taken: GetTotalCount
  // takes the same lock.
  if (number < 0 || number >= GetTotalCount()) return rc::INVALID_ARG;
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  m_currentNumber = number;
  return rc::OK;
}

// ------------------------------------------------------- COperationResult

COperationResult::COperationResult() = default;

COperationResult::COperationResult(const COperationResult& other) : CResult(other) { CopyFields(*this, other, [](auto& r) { return std::tie(r.m_hint); }); }

COperationResult& COperationResult::operator=(const COperationResult& other) {
  if (this == &other) return *this;
  CResult::operator=(other);
  CopyFields(*this, other, [](auto& r) { return std::tie(r.m_hint); });
  return *this;
}

COperationResult::~COperationResult() = default;

void COperationResult::Clear() {
  if (!HasLock()) return;
  {
    auto guard = Lock();
    m_hint.firstText.clear();
    m_hint.secondText.clear();
  }
  CResult::Clear();
}

RESULT COperationResult::SetErrorHint(const ERROR_HINT& hint) {
  if (!HasLock()) return rc::FAIL;
  // Copying before locking keeps string allocations out of the lock and leaves the stored hint
  // whole if one of them throws.
  ERROR_HINT copy = hint;
  auto guard = Lock();
  m_hint = std::move(copy);
  return rc::OK;
}

RESULT COperationResult::GetErrorHint(ERROR_HINT* out) const {
  if (out == nullptr) return rc::INVALID_ARG;
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  *out = m_hint;
  return rc::OK;
}

// -------------------------------------------------- COperationResultMulti

COperationResultMulti::COperationResultMulti() = default;
COperationResultMulti::COperationResultMulti(const COperationResultMulti& other) = default;
COperationResultMulti& COperationResultMulti::operator=(const COperationResultMulti& other) = default;
COperationResultMulti::~COperationResultMulti() = default;

// --------------------------------------------------- CHostOperationResult

CHostOperationResult::CHostOperationResult() = default;

CHostOperationResult::CHostOperationResult(const CHostOperationResult& other) : COperationResult(other) { CopyFields(*this, other, [](auto& r) { return std::tie(r.m_entries); }); }

CHostOperationResult& CHostOperationResult::operator=(const CHostOperationResult& other) {
  if (this == &other) return *this;
  COperationResult::operator=(other);
  CopyFields(*this, other, [](auto& r) { return std::tie(r.m_entries); });
  return *this;
}

CHostOperationResult::~CHostOperationResult() = default;

void CHostOperationResult::Clear() {}

// ---------------------------------------------- CStructureOperationResult

CStructureOperationResult::CStructureOperationResult() = default;

CStructureOperationResult::CStructureOperationResult(const CStructureOperationResult& other) : COperationResult(other) { CopyFields(*this, other, [](auto& r) { return std::tie(r.m_updateClips, r.m_targetClipName, r.m_needUpdate); }); }

CStructureOperationResult& CStructureOperationResult::operator=(const CStructureOperationResult& other) {
  if (this == &other) return *this;
  COperationResult::operator=(other);
  CopyFields(*this, other, [](auto& r) { return std::tie(r.m_updateClips, r.m_targetClipName, r.m_needUpdate); });
  return *this;
}

CStructureOperationResult::~CStructureOperationResult() = default;

void CStructureOperationResult::Clear() {
  if (!HasLock()) return;
  {
    auto guard = Lock();
    m_needUpdate = false;
    m_updateClips.clear();
  }
  COperationResult::Clear();
}

// Appends in spite of its name: two calls with the same entry give two entries, in call order.
RESULT CStructureOperationResult::SetUpdateClip(const UPDATE_CLIP& entry) {
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  m_updateClips.push_back(entry);
  return rc::OK;
}

// Replaces the content of *out, unlike the method of the same name in
// CStructureOperationResultMulti, which appends.
RESULT CStructureOperationResult::GetUpdateClips(UPDATE_CLIP_LIST* out) const {
  if (out == nullptr) return rc::INVALID_ARG;
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  *out = m_updateClips;
  return rc::OK;
}

// Marks the entries as removed instead of erasing them, so their number and order stay the same.
RESULT CStructureOperationResult::InvalidateAllUpdateClip() {
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  for (auto& entry : m_updateClips) entry.first = UPDATE_STATUS_REMOVED;
  return rc::OK;
}

bool CStructureOperationResult::IsNeedUpdate() const {
  if (!HasLock()) return false;
  auto guard = Lock();
  return m_needUpdate;
}

RESULT CStructureOperationResult::SetTargetClipName(const wchar_t* name) {
  if (name == nullptr) return rc::INVALID_ARG;
  if (!HasLock()) return rc::FAIL;
  std::wstring copy(name);
  auto guard = Lock();
  m_targetClipName.swap(copy);
  return rc::OK;
}

std::wstring CStructureOperationResult::GetTargetClipName() const {
  if (!HasLock()) return {};
  auto guard = Lock();
  // The name ends at its first null character.
  return std::wstring(m_targetClipName.c_str());
}

// ---------------------------------------------------------- CUpdateResult

CUpdateResult::CUpdateResult() = default;

CUpdateResult::CUpdateResult(const CUpdateResult& other) : CStructureOperationResult(other) { CopyFields(*this, other, [](auto& r) { return std::tie(r.m_flag, r.m_entries); }); }

CUpdateResult& CUpdateResult::operator=(const CUpdateResult& other) {
  if (this == &other) return *this;
  CStructureOperationResult::operator=(other);
  CopyFields(*this, other, [](auto& r) { return std::tie(r.m_flag, r.m_entries); });
  return *this;
}

CUpdateResult::~CUpdateResult() = default;

void CUpdateResult::Clear() {}

// ------------------------------------- CImportClipResult, CDuplicateClipResult

CImportClipResult::CImportClipResult() = default;

CImportClipResult::CImportClipResult(const CImportClipResult& other) : CStructureOperationResult(other) { CopyFields(*this, other, [](auto& r) { return std::tie(r.m_umid); }); }

CImportClipResult& CImportClipResult::operator=(const CImportClipResult& other) {
  if (this == &other) return *this;
  CStructureOperationResult::operator=(other);
  CopyFields(*this, other, [](auto& r) { return std::tie(r.m_umid); });
  return *this;
}

CImportClipResult::~CImportClipResult() = default;
void CImportClipResult::Clear() {}

CDuplicateClipResult::CDuplicateClipResult() = default;

CDuplicateClipResult::CDuplicateClipResult(const CDuplicateClipResult& other) : CStructureOperationResult(other) { CopyFields(*this, other, [](auto& r) { return std::tie(r.m_umid); }); }

CDuplicateClipResult& CDuplicateClipResult::operator=(const CDuplicateClipResult& other) {
  if (this == &other) return *this;
  CStructureOperationResult::operator=(other);
  CopyFields(*this, other, [](auto& r) { return std::tie(r.m_umid); });
  return *this;
}

CDuplicateClipResult::~CDuplicateClipResult() = default;
void CDuplicateClipResult::Clear() {}

// ----------------------------------------- CStructureOperationResultMulti


CStructureOperationResultMulti::CStructureOperationResultMulti() = default;

CStructureOperationResultMulti::CStructureOperationResultMulti(const CStructureOperationResultMulti& other) : COperationResultMulti(other) { CopyFields(*this, other, [](auto& r) { return std::tie(r.m_elements); }); }

CStructureOperationResultMulti& CStructureOperationResultMulti::operator=(const CStructureOperationResultMulti& other) {
  // Without this test a self-assignment would replace the elements with clones and destroy the
  // originals, leaving pointers handed out by GetResult dangling.
  if (this == &other) return *this;
  COperationResultMulti::operator=(other);
  CopyFields(*this, other, [](auto& r) { return std::tie(r.m_elements); });
  return *this;
}

// Inside a destructor no override of a more derived class can run, and the qualified name makes
// that plain. The base part with the mutex is destroyed only afterwards, so Clear can still lock
// it.
CStructureOperationResultMulti::~CStructureOperationResultMulti() {
  CStructureOperationResultMulti::Clear();
}

void CStructureOperationResultMulti::Clear() {
  if (!HasLock()) return;
  {
    auto guard = Lock();
    RemoveAll();
  }
  CResultMulti::Clear();
}

std::int32_t CStructureOperationResultMulti::GetTotalCount() const {
  if (!HasLock()) return 0;
  auto guard = Lock();
  return static_cast<std::int32_t>(m_elements.size());
}

// Rebuilds the list rather than resizing it: going from 2 elements to 3 destroys both old ones and
// creates 3 new ones in state QUEUED. A negative count is refused before anything is removed; 0
// leaves an empty list. The current number is not adjusted.
RESULT CStructureOperationResultMulti::SetSize(std::int32_t count) {
  if (count < 0) return rc::INVALID_ARG;
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  RemoveAll();
  m_elements.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    auto element = std::make_unique<CStructureOperationResult>();
    // SetState takes the element's own mutex while the container's is held. The order is container
    // first, element second, as in the indexed name methods below; no element method here locks a
    // container.
    element->SetState(RESULT_STATE_QUEUED);
    m_elements.push_back(std::move(element));
  }
  return rc::OK;
}

// The container keeps ownership. The pointer is valid until the next SetSize, Clear, assignment to
// the container or its destruction.
CStructureOperationResult* CStructureOperationResultMulti::GetResult(std::int32_t index) const {
  if (!HasLock()) return nullptr;
  return GetResultCore(index);
}

// Takes no lock, so that methods already holding the guard can call it. With 3 elements, index 3
// and index -1 both give null.
CStructureOperationResult* CStructureOperationResultMulti::GetResultCore(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_elements.size()) return nullptr;
  return m_elements[static_cast<std::size_t>(index)].get();
}

void CStructureOperationResultMulti::RemoveAll() { m_elements.clear(); }

// The container's guard stays held while the element is read, which keeps a SetSize or Clear in
// another thread from destroying it meanwhile. A bad index and an empty name both give an empty
// string.
std::wstring CStructureOperationResultMulti::GetTargetClipName(std::int32_t index) const {
  if (!HasLock()) return {};
  auto guard = Lock();
  const CStructureOperationResult* element = GetResultCore(index);
  return element != nullptr ? element->GetTargetClipName() : std::wstring();
}

RESULT CStructureOperationResultMulti::SetTargetClipName(std::int32_t index, const wchar_t* name) {
  if (name == nullptr) return rc::INVALID_ARG;
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  CStructureOperationResult* element = GetResultCore(index);
  if (element == nullptr) return rc::INVALID_ARG;
  return element->SetTargetClipName(name);
}

// Appends the elements' lists to *out in index order and keeps what is already there. With 1 entry
// in *out and lists of 2 and 3 entries, total is 5, room for 6 is reserved and 6 entries result.
RESULT CStructureOperationResultMulti::GetUpdateClips(UPDATE_CLIP_LIST* out) const {
  if (out == nullptr) return rc::INVALID_ARG;
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  // Collecting into local lists first means that a failing element leaves *out untouched, not half
  // filled.
  std::vector<UPDATE_CLIP_LIST> lists;
  lists.reserve(m_elements.size());
  std::size_t total = 0;
  for (const auto& element : m_elements) {
    if (!element) continue;
    UPDATE_CLIP_LIST list;
    const RESULT r = element->GetUpdateClips(&list);
    if (r != rc::OK) return r;
    total += list.size();
    lists.push_back(std::move(list));
  }
  out->reserve(out->size() + total);
  for (const auto& list : lists) out->insert(out->end(), list.begin(), list.end());
  return rc::OK;
}

// --------------------------- CImportClipResultMulti, CDuplicateClipResultMulti

CImportClipResultMulti::CImportClipResultMulti() = default;
CImportClipResultMulti::CImportClipResultMulti(const CImportClipResultMulti& other) = default;
CImportClipResultMulti& CImportClipResultMulti::operator=(const CImportClipResultMulti& other) = default;
CImportClipResultMulti::~CImportClipResultMulti() = default;
void CImportClipResultMulti::Clear() {}
RESULT CImportClipResultMulti::SetSize(std::int32_t) { return rc::OK; }

CDuplicateClipResultMulti::CDuplicateClipResultMulti() = default;
CDuplicateClipResultMulti::CDuplicateClipResultMulti(const CDuplicateClipResultMulti& other) = default;
CDuplicateClipResultMulti& CDuplicateClipResultMulti::operator=(
    const CDuplicateClipResultMulti& other) = default;
CDuplicateClipResultMulti::~CDuplicateClipResultMulti() = default;
void CDuplicateClipResultMulti::Clear() {}
RESULT CDuplicateClipResultMulti::SetSize(std::int32_t) { return rc::OK; }

// ----------------------------------------------------------- CImageResult

CImageResult::CImageResult() = default;

CImageResult::CImageResult(const CImageResult& other) : CResult(other) { CopyFields(*this, other, [](auto& r) { return std::tie(r.m_sourceClip, r.m_requestedFrame, r.m_image, r.m_param); }); }

CImageResult& CImageResult::operator=(const CImageResult& other) {
  if (this == &other) return *this;
  CResult::operator=(other);
  CopyFields(*this, other, [](auto& r) { return std::tie(r.m_sourceClip, r.m_requestedFrame, r.m_image, r.m_param); });
  return *this;
}

CImageResult::~CImageResult() = default;

void CImageResult::Clear() {
  if (!HasLock()) return;
  {
    auto guard = Lock();
    m_sourceClip = nullptr;
    m_requestedFrame = kNoFrame;
    m_image = nullptr;
  }
  CResult::Clear();
}

void CImageResult::SetImage(IImage* image) {
  if (!HasLock()) return;
  auto guard = Lock();
  m_image = image;
}

void CImageResult::SetImageParam(const EDL_PARAM& param) {
  if (!HasLock()) return;
  auto guard = Lock();
  m_param = param;
}

// Stores clip and frame in one lock period; CopyFields reads them in one as well, so a copy does
// not pair a new clip with an old frame.
void CImageResult::SetImageSourceInfo(IClip* clip, std::uint32_t frame) {
  if (!HasLock()) return;
  auto guard = Lock();
  m_sourceClip = clip;
  m_requestedFrame = frame;
}

IImage* CImageResult::GetImage() const { return m_image; }
// Gives a reference to the stored parameters, not a copy: a later SetImageParam or assignment
// changes what the caller sees, and the reference ends with the object.
const EDL_PARAM& CImageResult::GetImageParam() const { return m_param; }
IClip* CImageResult::GetSourceClip() const { return m_sourceClip; }
std::uint32_t CImageResult::GetRequestedFrame() const { return m_requestedFrame; }

// ------------------------------------------------------ CImageResultMulti

CImageResultMulti::CImageResultMulti() = default;

CImageResultMulti::CImageResultMulti(const CImageResultMulti& other) : CResultMulti(other) { CopyFields(*this, other, [](auto& r) { return std::tie(r.m_elements); }); }

CImageResultMulti& CImageResultMulti::operator=(const CImageResultMulti& other) {
  if (this == &other) return *this;
  CResultMulti::operator=(other);
  CopyFields(*this, other, [](auto& r) { return std::tie(r.m_elements); });
  return *this;
}

CImageResultMulti::~CImageResultMulti() { CImageResultMulti::Clear(); }

void CImageResultMulti::Clear() {
  if (!HasLock()) return;
  {
    auto guard = Lock();
    RemoveAll();
  }
  CResultMulti::Clear();
}

std::int32_t CImageResultMulti::GetTotalCount() const {
  if (!HasLock()) return 0;
  auto guard = Lock();
  return static_cast<std::int32_t>(m_elements.size());
}

// A negative count is treated differently than in CStructureOperationResultMulti::SetSize: here -1
// empties the list and returns OK, there it is refused and the elements stay.
RESULT CImageResultMulti::SetSize(std::int32_t count) {
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  RemoveAll();
  if (count <= 0) return rc::OK;
  m_elements.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    auto element = std::make_unique<CImageResult>();
    element->SetState(RESULT_STATE_QUEUED);
    m_elements.push_back(std::move(element));
  }
  return rc::OK;
}

// The guard covers the lookup only, so the caller must be done with the element before a SetSize,
// Clear or assignment destroys it.
CImageResult* CImageResultMulti::GetResult(std::int32_t index) const {
  if (!HasLock()) return nullptr;
  auto guard = Lock();
  if (index < 0 || static_cast<std::size_t>(index) >= m_elements.size()) return nullptr;
  return m_elements[static_cast<std::size_t>(index)].get();
}

void CImageResultMulti::RemoveAll() { m_elements.clear(); }

// -------------------------------------------------- CMediaOperationResult

CMediaOperationResult::CMediaOperationResult() = default;
CMediaOperationResult::CMediaOperationResult(const CMediaOperationResult& other) = default;
CMediaOperationResult& CMediaOperationResult::operator=(const CMediaOperationResult& other) = default;
CMediaOperationResult::~CMediaOperationResult() = default;
void CMediaOperationResult::Clear() {}

// --------------------------------------------------------- CMediaProperty

const std::int64_t CMediaProperty::INVALID_SERIAL_NO;
// The values stand in the class declaration; these lines only define the constants, for code that
// takes their address or binds them to a reference.
const std::int32_t CMediaProperty::INVALID_SERVICE_LIFE;
const std::int32_t CMediaProperty::UNKNOWN_DETAIL_MEDIA_TYPE;

}  // namespace corvel
