#include <fendrel/Result.h>

#include <new>

namespace corvel {

namespace {

constexpr std::uint32_t kNoFrame = 0xFFFFFFFFu;

// Copies a value out of another object under that object's lock, so the
// assignment to this object's fields happens under this object's lock alone
// and no two result locks are ever held at once.
template <typename T, typename Lockable>
T Snapshot(const Lockable& lock, const T& value) {
  auto guard = lock();
  return value;
}

}  // namespace

// ---------------------------------------------------------------- CResult

const std::int16_t CResult::INVALID_PROGRESS;

CResult::CResult() : m_lock(new (std::nothrow) std::mutex) {}

CResult::CResult(const CResult& other) : m_lock(new (std::nothrow) std::mutex) {
  auto guard = other.Lock();
  m_state = other.m_state;
  m_subState = other.m_subState;
  m_errorResult = other.m_errorResult;
  m_errorString = other.m_errorString;
  m_progress = other.m_progress;
}

CResult& CResult::operator=(const CResult& other) {
  if (this == &other) return *this;
  RESULT_STATE state;
  std::int32_t subState;
  RESULT errorResult;
  std::wstring errorString;
  std::int16_t progress;
  {
    auto guard = other.Lock();
    state = other.m_state;
    subState = other.m_subState;
    errorResult = other.m_errorResult;
    errorString = other.m_errorString;
    progress = other.m_progress;
  }
  auto guard = Lock();
  m_state = state;
  m_subState = subState;
  m_errorResult = errorResult;
  m_errorString = std::move(errorString);
  m_progress = progress;
  return *this;
}

CResult::~CResult() = default;

std::unique_lock<std::mutex> CResult::Lock() const {
  if (!m_lock) return {};
  return std::unique_lock<std::mutex>(*m_lock);
}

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

CResultMulti::CResultMulti(const CResultMulti& other)
    : CResult(other), m_currentNumber(Snapshot([&] { return other.Lock(); }, other.m_currentNumber)) {}

CResultMulti& CResultMulti::operator=(const CResultMulti& other) {
  if (this == &other) return *this;
  CResult::operator=(other);
  const std::int32_t number = Snapshot([&] { return other.Lock(); }, other.m_currentNumber);
  auto guard = Lock();
  m_currentNumber = number;
  return *this;
}

CResultMulti::~CResultMulti() = default;

void CResultMulti::Clear() {
  if (!HasLock()) return;
  {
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

COperationResult::COperationResult(const COperationResult& other)
    : CResult(other), m_hint(Snapshot([&] { return other.Lock(); }, other.m_hint)) {}

COperationResult& COperationResult::operator=(const COperationResult& other) {
  if (this == &other) return *this;
  CResult::operator=(other);
  ERROR_HINT hint = Snapshot([&] { return other.Lock(); }, other.m_hint);
  auto guard = Lock();
  m_hint = std::move(hint);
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

CHostOperationResult::CHostOperationResult(const CHostOperationResult& other)
    : COperationResult(other), m_entries(Snapshot([&] { return other.Lock(); }, other.m_entries)) {}

CHostOperationResult& CHostOperationResult::operator=(const CHostOperationResult& other) {
  if (this == &other) return *this;
  COperationResult::operator=(other);
  auto entries = Snapshot([&] { return other.Lock(); }, other.m_entries);
  auto guard = Lock();
  m_entries = std::move(entries);
  return *this;
}

CHostOperationResult::~CHostOperationResult() = default;

void CHostOperationResult::Clear() {}

// ---------------------------------------------- CStructureOperationResult

CStructureOperationResult::CStructureOperationResult() = default;

CStructureOperationResult::CStructureOperationResult(const CStructureOperationResult& other)
    : COperationResult(other) {
  auto guard = other.Lock();
  m_updateClips = other.m_updateClips;
  m_targetClipName = other.m_targetClipName;
  m_needUpdate = other.m_needUpdate;
}

CStructureOperationResult& CStructureOperationResult::operator=(
    const CStructureOperationResult& other) {
  if (this == &other) return *this;
  COperationResult::operator=(other);
  UPDATE_CLIP_LIST clips;
  std::wstring name;
  bool needUpdate;
  {
    auto guard = other.Lock();
    clips = other.m_updateClips;
    name = other.m_targetClipName;
    needUpdate = other.m_needUpdate;
  }
  auto guard = Lock();
  m_updateClips = std::move(clips);
  m_targetClipName = std::move(name);
  m_needUpdate = needUpdate;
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

RESULT CStructureOperationResult::SetUpdateClip(const UPDATE_CLIP& entry) {
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  m_updateClips.push_back(entry);
  return rc::OK;
}

RESULT CStructureOperationResult::GetUpdateClips(UPDATE_CLIP_LIST* out) const {
  if (out == nullptr) return rc::INVALID_ARG;
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  *out = m_updateClips;
  return rc::OK;
}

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

CUpdateResult::CUpdateResult(const CUpdateResult& other) : CStructureOperationResult(other) {
  auto guard = other.Lock();
  m_flag = other.m_flag;
  m_entries = other.m_entries;
}

CUpdateResult& CUpdateResult::operator=(const CUpdateResult& other) {
  if (this == &other) return *this;
  CStructureOperationResult::operator=(other);
  bool flag;
  std::vector<IClip*> entries;
  {
    auto guard = other.Lock();
    flag = other.m_flag;
    entries = other.m_entries;
  }
  auto guard = Lock();
  m_flag = flag;
  m_entries = std::move(entries);
  return *this;
}

CUpdateResult::~CUpdateResult() = default;

void CUpdateResult::Clear() {}

// ------------------------------------- CImportClipResult, CDuplicateClipResult

CImportClipResult::CImportClipResult() = default;

CImportClipResult::CImportClipResult(const CImportClipResult& other)
    : CStructureOperationResult(other), m_umid(Snapshot([&] { return other.Lock(); }, other.m_umid)) {}

CImportClipResult& CImportClipResult::operator=(const CImportClipResult& other) {
  if (this == &other) return *this;
  CStructureOperationResult::operator=(other);
  const CUmid umid = Snapshot([&] { return other.Lock(); }, other.m_umid);
  auto guard = Lock();
  m_umid = umid;
  return *this;
}

CImportClipResult::~CImportClipResult() = default;
void CImportClipResult::Clear() {}

CDuplicateClipResult::CDuplicateClipResult() = default;

CDuplicateClipResult::CDuplicateClipResult(const CDuplicateClipResult& other)
    : CStructureOperationResult(other), m_umid(Snapshot([&] { return other.Lock(); }, other.m_umid)) {}

CDuplicateClipResult& CDuplicateClipResult::operator=(const CDuplicateClipResult& other) {
  if (this == &other) return *this;
  CStructureOperationResult::operator=(other);
  const CUmid umid = Snapshot([&] { return other.Lock(); }, other.m_umid);
  auto guard = Lock();
  m_umid = umid;
  return *this;
}

CDuplicateClipResult::~CDuplicateClipResult() = default;
void CDuplicateClipResult::Clear() {}

// ----------------------------------------- CStructureOperationResultMulti

namespace {

// Deep copy of a Multi's element list, taken under the source's lock.
template <typename Element>
std::vector<std::unique_ptr<Element>> CopyElements(
    const std::vector<std::unique_ptr<Element>>& elements) {
  std::vector<std::unique_ptr<Element>> copy;
  copy.reserve(elements.size());
  for (const auto& element : elements) {
    copy.push_back(element ? std::make_unique<Element>(*element) : nullptr);
  }
  return copy;
}

}  // namespace

CStructureOperationResultMulti::CStructureOperationResultMulti() = default;

CStructureOperationResultMulti::CStructureOperationResultMulti(
    const CStructureOperationResultMulti& other)
    : COperationResultMulti(other) {
  auto guard = other.Lock();
  m_elements = CopyElements(other.m_elements);
}

CStructureOperationResultMulti& CStructureOperationResultMulti::operator=(
    const CStructureOperationResultMulti& other) {
  if (this == &other) return *this;
  COperationResultMulti::operator=(other);
  std::vector<std::unique_ptr<CStructureOperationResult>> elements;
  {
    auto guard = other.Lock();
    elements = CopyElements(other.m_elements);
  }
  auto guard = Lock();
  m_elements.swap(elements);
  return *this;  // the previous elements go with `elements`, outside the lock
}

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

RESULT CStructureOperationResultMulti::SetSize(std::int32_t count) {
  if (count < 0) return rc::INVALID_ARG;
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
  RemoveAll();
  m_elements.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    auto element = std::make_unique<CStructureOperationResult>();
    element->SetState(RESULT_STATE_QUEUED);
    m_elements.push_back(std::move(element));
  }
  return rc::OK;
}

CStructureOperationResult* CStructureOperationResultMulti::GetResult(std::int32_t index) const {
  if (!HasLock()) return nullptr;
  return GetResultCore(index);
}

CStructureOperationResult* CStructureOperationResultMulti::GetResultCore(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_elements.size()) return nullptr;
  return m_elements[static_cast<std::size_t>(index)].get();
}

void CStructureOperationResultMulti::RemoveAll() { m_elements.clear(); }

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

RESULT CStructureOperationResultMulti::GetUpdateClips(UPDATE_CLIP_LIST* out) const {
  if (out == nullptr) return rc::INVALID_ARG;
  if (!HasLock()) return rc::FAIL;
  auto guard = Lock();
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

CImageResult::CImageResult(const CImageResult& other) : CResult(other) {
  auto guard = other.Lock();
  m_sourceClip = other.m_sourceClip;
  m_requestedFrame = other.m_requestedFrame;
  m_image = other.m_image;
  m_param = other.m_param;
}

CImageResult& CImageResult::operator=(const CImageResult& other) {
  if (this == &other) return *this;
  CResult::operator=(other);
  IClip* clip;
  std::uint32_t frame;
  IImage* image;
  EDL_PARAM param;
  {
    auto guard = other.Lock();
    clip = other.m_sourceClip;
    frame = other.m_requestedFrame;
    image = other.m_image;
    param = other.m_param;
  }
  auto guard = Lock();
  m_sourceClip = clip;
  m_requestedFrame = frame;
  m_image = image;
  m_param = param;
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

void CImageResult::SetImageSourceInfo(IClip* clip, std::uint32_t frame) {
  if (!HasLock()) return;
  auto guard = Lock();
  m_sourceClip = clip;
  m_requestedFrame = frame;
}

IImage* CImageResult::GetImage() const { return m_image; }
const EDL_PARAM& CImageResult::GetImageParam() const { return m_param; }
IClip* CImageResult::GetSourceClip() const { return m_sourceClip; }
std::uint32_t CImageResult::GetRequestedFrame() const { return m_requestedFrame; }

// ------------------------------------------------------ CImageResultMulti

CImageResultMulti::CImageResultMulti() = default;

CImageResultMulti::CImageResultMulti(const CImageResultMulti& other) : CResultMulti(other) {
  auto guard = other.Lock();
  m_elements = CopyElements(other.m_elements);
}

CImageResultMulti& CImageResultMulti::operator=(const CImageResultMulti& other) {
  if (this == &other) return *this;
  CResultMulti::operator=(other);
  std::vector<std::unique_ptr<CImageResult>> elements;
  {
    auto guard = other.Lock();
    elements = CopyElements(other.m_elements);
  }
  auto guard = Lock();
  m_elements.swap(elements);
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
const std::int32_t CMediaProperty::INVALID_SERVICE_LIFE;
const std::int32_t CMediaProperty::UNKNOWN_DETAIL_MEDIA_TYPE;

}  // namespace corvel
