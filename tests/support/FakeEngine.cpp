/*
 * Plays the engine's interfaces from memory, so that tests can script results and read back which
 * calls were made. The host manager owns one local host, the host owns its structures, and a
 * structure owns its clips and its operator; callers get raw pointers that last as long as the
 * owner keeps the object. Getters answer from fields that a test sets, while the metadata setters
 * log the call and then fail if the test has listed them. The operator has a worker thread: Update
 * queues a request, and Run takes one at a time, sets its states, tells the listeners and wakes
 * the waiters.
 */
#include "FakeEngine.h"
#include "TestSupport.h"

#include <platform/os/Text.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <cstdio>
#include <utility>

namespace fakes {

using corvel::CResult;

// Calls can arrive from several threads; their order in the list is the order in which they got
// the lock.
void CallLog::Add(std::string call) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_calls.push_back(std::move(call));
}

// A copy, so a caller can walk through it while further calls are logged.
std::vector<std::string> CallLog::Calls() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_calls;
}

// rfind with position 0 can match only at the start, so this is a prefix test. Count("Update")
// takes in both "Update(async)" and "Update(sync)", and Count("Update(sync)") just the latter.
int CallLog::Count(const std::string& prefix) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(),
                                        [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

void CallLog::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_calls.clear();
}

std::string Narrow(const std::wstring& text) { return platform::os::WideToUtf8(text); }

namespace {

// Gives the log form of a time: the frame count, "@" and the number of the frame mode, so that a
// right frame in a wrong mode can be told apart.
std::string Tc(const corvel::CTimecode* tc) {
  if (tc == nullptr) return "null";
  return std::to_string(tc->GetFrame()) + "@" + std::to_string(static_cast<std::uint32_t>(tc->GetFrameMode()));
}

}  // namespace

// ---- FakeClipMeta ----

FakeClipMeta::FakeClipMeta() {
  // Both times start at frame 0 in 24-frame mode. GetFrameMode reads start, so a test for another
  // rate has to replace start as well as duration.
  duration = corvel::CTimecode(0, corvel::FRAMEMODE_24);
  start = corvel::CTimecode(0, corvel::FRAMEMODE_24);
}

FakeClipMeta::~FakeClipMeta() = default;

// Every interface id gets the same object, and no reference is counted.
RESULT FakeClipMeta::QueryInterface(std::int32_t, void** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = this;
  return rc::OK;
}

// The call is logged before the outcome is decided, so a failing call shows in the log too.
// operation is the bare method name to look up in failing; call also carries the arguments.
RESULT FakeClipMeta::Outcome(const std::string& operation, const std::string& call) {
  log.Add(call);
  return failing.count(operation) != 0 ? failCode : rc::OK;
}

// A null text is refused before anything is logged. The text is stored under the method's name
// after a success only, so a failed write leaves the earlier value in place, and a repeated write
// keeps the last one.
RESULT FakeClipMeta::SetText(const char* operation, const wchar_t* text) {
  if (text == nullptr) return rc::INVALID_ARG;
  const RESULT r = Outcome(operation, std::string(operation) + "(" + Narrow(text) + ")");
  if (r == rc::OK) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_written[operation] = text;
  }
  return r;
}

std::map<std::string, std::wstring> FakeClipMeta::Written() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_written;
}

// The four arguments of the last successful SetAspectRatio: width, height, then the pixel ratio's
// numerator and denominator.
std::vector<std::uint16_t> FakeClipMeta::LastAspect() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_aspect;
}

// Tells how far the cursor that moved last has come, counted in frames handed out, not the sum
// over all cursors.
int FakeClipMeta::MoireFramesRead() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_moireRead;
}

// A null time is logged as "SetMarkIn(null)" and succeeds, but leaves Written unchanged. Otherwise
// the frame count is stored as text: frame 48 becomes "48". The frame mode is found in the log
// only.
RESULT FakeClipMeta::SetMarkIn(const corvel::CTimecode* timecode) {
  const RESULT r = Outcome("SetMarkIn", "SetMarkIn(" + Tc(timecode) + ")");
  if (r == rc::OK && timecode != nullptr) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_written["SetMarkIn"] = std::to_wstring(timecode->GetFrame());
  }
  return r;
}

RESULT FakeClipMeta::SetMarkOut(const corvel::CTimecode* timecode) {
  const RESULT r = Outcome("SetMarkOut", "SetMarkOut(" + Tc(timecode) + ")");
  if (r == rc::OK && timecode != nullptr) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_written["SetMarkOut"] = std::to_wstring(timecode->GetFrame());
  }
  return r;
}

// Answers with start, whatever SetIndexPicture was given; the value that was set is found in
// Written.
RESULT FakeClipMeta::GetIndexPicture(corvel::CTimecode* timecode) {
  if (timecode == nullptr) return rc::INVALID_ARG;
  *timecode = start;
  return rc::OK;
}

RESULT FakeClipMeta::SetIndexPicture(const corvel::CTimecode* timecode) {
  const RESULT r = Outcome("SetIndexPicture", "SetIndexPicture(" + Tc(timecode) + ")");
  if (r == rc::OK && timecode != nullptr) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_written["SetIndexPicture"] = std::to_wstring(timecode->GetFrame());
  }
  return r;
}

RESULT FakeClipMeta::GetFrameMode(corvel::FRAMEMODE* mode) {
  if (mode == nullptr) return rc::INVALID_ARG;
  *mode = start.GetFrameMode();
  return rc::OK;
}

RESULT FakeClipMeta::GetStartTimecode(corvel::CTimecode* timecode) {
  if (timecode == nullptr) return rc::INVALID_ARG;
  *timecode = start;
  return rc::OK;
}

RESULT FakeClipMeta::GetDurationTimecode(corvel::CTimecode* timecode) {
  if (timecode == nullptr) return rc::INVALID_ARG;
  log.Add("GetDurationTimecode");
  // On a scripted failure the caller's variable is left as it was. The other getters with a result
  // field do the same.
  if (durationResult != rc::OK) return durationResult;
  *timecode = duration;
  return rc::OK;
}

RESULT FakeClipMeta::GetAspectRatio(std::uint16_t* horizontal, std::uint16_t* vertical) {
  // The answer is fixed at 16 by 9 and does not follow SetAspectRatio, which only records its
  // arguments.
  if (horizontal == nullptr || vertical == nullptr) return rc::INVALID_ARG;
  *horizontal = 16;
  *vertical = 9;
  return rc::OK;
}

RESULT FakeClipMeta::SetAspectRatio(std::uint16_t width, std::uint16_t height, std::uint16_t pixelNumerator,
                                    std::uint16_t pixelDenominator) {
  const RESULT r = Outcome("SetAspectRatio", "SetAspectRatio(" + std::to_string(width) + "," + std::to_string(height) +
                                                 "," + std::to_string(pixelNumerator) + "," +
                                                 std::to_string(pixelDenominator) + ")");
  if (r == rc::OK) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_aspect = {width, height, pixelNumerator, pixelDenominator};
  }
  return r;
}

RESULT FakeClipMeta::GetVideoFormat(corvel::VIDEO_FORMAT* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  if (formatResult != rc::OK) return formatResult;
  *out = format;
  return rc::OK;
}

RESULT FakeClipMeta::GetVideoCodec(std::uint32_t* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  if (codecResult != rc::OK) return codecResult;
  *out = codec;
  return rc::OK;
}

RESULT FakeClipMeta::GetNumOfAudioChannel(std::int32_t* count) {
  if (count == nullptr) return rc::INVALID_ARG;
  if (audioResult != rc::OK) return audioResult;
  *count = audioChannels;
  return rc::OK;
}

RESULT FakeClipMeta::GetAudioFormat(corvel::AUDIO_FORMAT* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = corvel::AUDIO_FORMAT{};
  return rc::OK;
}

RESULT FakeClipMeta::GetFixedValue(std::int32_t* value) {
  if (value == nullptr) return rc::INVALID_ARG;
  *value = 1;
  return rc::OK;
}

RESULT FakeClipMeta::GetAudioTracks(std::vector<corvel::AUDIO_TRACK_INFO>* tracks) {
  if (tracks == nullptr) return rc::INVALID_ARG;
  tracks->clear();
  return rc::OK;
}

RESULT FakeClipMeta::IsHighFrameRate(bool* hfr) {
  if (hfr == nullptr) return rc::INVALID_ARG;
  if (highFrameRateResult != rc::OK) return highFrameRateResult;
  *hfr = highFrameRate;
  return rc::OK;
}

RESULT FakeClipMeta::SaveClipInfo(std::int32_t* key) {
  if (key == nullptr) return rc::INVALID_ARG;
  log.Add("SaveClipInfo");
  if (saveResult != rc::OK) return saveResult;
  *key = saveKey;
  return rc::OK;
}

// Fails for any key, including the one SaveClipInfo gave out.
RESULT FakeClipMeta::RestoreClipInfo(std::int32_t, corvel::CLIP_INFO* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  return rc::FAIL;
}

RESULT FakeClipMeta::GetClipInfo(std::int32_t which, corvel::CLIP_INFO* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  log.Add("GetClipInfo(" + std::to_string(which) + ")");
  // which is used as an index into info and infoResult, so the range check must come first. The
  // log entry above is made even for a refused index.
  if (which != 0 && which != 1) return rc::FAIL;
  if (infoResult[which] != rc::OK) return infoResult[which];
  *out = info[which];
  return rc::OK;
}

RESULT FakeClipMeta::GetMetaNameList(std::vector<std::wstring>* names) {
  if (names == nullptr) return rc::INVALID_ARG;
  *names = metaNames;
  return rc::OK;
}

RESULT FakeClipMeta::GetDisplayMeta(std::int32_t kind, DisplayMetaList* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  if (kind != 0 && kind != 1) return rc::INVALID_ARG;
  // Rows are added behind what the list already holds; it is not cleared, so two calls with one
  // list give the rows twice.
  for (const DisplayMetaRow& row : rows[kind]) out->push_back(row);
  return rc::OK;
}

RESULT FakeClipMeta::GetDefaultColorParam(std::int32_t which, ColorParam* colour) {
  if (colour == nullptr) return rc::INVALID_ARG;
  log.Add("GetDefaultColorParam(" + std::to_string(which) + ")");
  // find is used rather than the index operator, which would add an empty entry and make a missing
  // default look like a present one.
  const auto found = defaults.find(which);
  if (found == defaults.end()) return rc::FAIL;
  *colour = found->second;
  return rc::OK;
}

RESULT FakeClipMeta::GetAutoWhiteBalanceMode(std::int32_t* mode) {
  if (mode == nullptr) return rc::INVALID_ARG;
  *mode = 0;
  return rc::OK;
}

RESULT FakeClipMeta::SetAscCdl(const corvel::ColorCorrection* cdl) {
  if (cdl == nullptr) return rc::INVALID_ARG;
  return Outcome("SetAscCdl", "SetAscCdl");
}

RESULT FakeClipMeta::GetPixelAspect(corvel::PIXEL_ASPECT* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  if (pixelAspectResult != rc::OK) return pixelAspectResult;
  *out = pixelAspect;
  return rc::OK;
}

RESULT FakeClipMeta::SetPixelAspect(corvel::PIXEL_ASPECT aspect) {
  const RESULT r = Outcome("SetPixelAspect", "SetPixelAspect(" + std::to_string(static_cast<int>(aspect)) + ")");
  // Writes the field that GetPixelAspect reads, so a successful set can be read back. SetFlipType
  // works in the same way with flip.
  if (r == rc::OK) pixelAspect = aspect;
  return r;
}

RESULT FakeClipMeta::GetFlipType(corvel::FLIP_TYPE* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  if (flipResult != rc::OK) return flipResult;
  *out = flip;
  return rc::OK;
}

RESULT FakeClipMeta::SetFlipType(corvel::FLIP_TYPE value) {
  const RESULT r = Outcome("SetFlipType", "SetFlipType(" + std::to_string(static_cast<int>(value)) + ")");
  if (r == rc::OK) flip = value;
  return r;
}

RESULT FakeClipMeta::GetSourcePackageName(std::wstring* name) {
  if (name == nullptr) return rc::INVALID_ARG;
  *name = displayName;
  return rc::OK;
}

RESULT FakeClipMeta::GenerateNrtXML() {
  log.Add("GenerateNrtXML");
  return generateResult;
}

RESULT FakeClipMeta::GetDisplayName(std::wstring* name) {
  if (name == nullptr) return rc::INVALID_ARG;
  if (displayNameResult != rc::OK) return displayNameResult;
  *name = displayName;
  return rc::OK;
}

RESULT FakeClipMeta::GetMoireAlertLevel(std::wstring* level) {
  if (level == nullptr) return rc::INVALID_ARG;
  level->clear();
  return rc::OK;
}

RESULT FakeClipMeta::GetMoireAlertList(corvel::MOIRE_ALERT_LIST* alerts) {
  if (alerts == nullptr) return rc::INVALID_ARG;
  log.Add("GetMoireAlertList");
  if (moireListResult != rc::OK) return moireListResult;
  alerts->clear();
  // The position in moireTexts is the frame number. Empty texts make no entry: with four texts of
  // which only the second and the last are filled, the list gets the keys 1 and 3.
  for (std::size_t i = 0; i < moireTexts.size(); ++i) {
    if (!moireTexts[i].empty()) (*alerts)[static_cast<std::uint32_t>(i)] = moireTexts[i];
  }
  return rc::OK;
}

// A cursor is the address of a heap integer holding its frame index; the
// opaque type is never defined, so the address is only carried.
RESULT FakeClipMeta::CreateMoireAlertReader(corvel::MOIRE_ALERT_READER** reader, std::wstring* text) {
  // Opening a cursor also hands out the text of frame 0, so the first ReadNextMoireAlert gives
  // frame 1. With no texts at all there is no frame 0, and the call is refused.
  if (reader == nullptr || text == nullptr) return rc::INVALID_ARG;
  const RESULT r = Outcome("CreateMoireAlertReader", "CreateMoireAlertReader");
  if (r != rc::OK) return r;
  if (moireTexts.empty()) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_lock);
  // Each index lives in its own allocation, so its address, which is the caller's handle, stays
  // the same when the vector grows.
  m_cursors.push_back(std::make_unique<int>(0));
  *reader = reinterpret_cast<corvel::MOIRE_ALERT_READER*>(m_cursors.back().get());
  *text = moireTexts[0];
  m_moireRead = 1;
  return rc::OK;
}

RESULT FakeClipMeta::ReadNextMoireAlert(corvel::MOIRE_ALERT_READER* reader, std::wstring* text) {
  if (reader == nullptr || text == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_lock);
  int* index = reinterpret_cast<int*>(reader);
  // The handle is looked up among the open cursors before it is read through, so a deleted or
  // foreign one gives INVALID_ARG.
  const auto found = std::find_if(m_cursors.begin(), m_cursors.end(), [&](const auto& c) { return c.get() == index; });
  if (found == m_cursors.end()) return rc::INVALID_ARG;
  // Moves on before the range check. With three texts, two reads give frames 1 and 2; the third
  // finds index 3 and fails, and the count of frames read stays at 3.
  ++*index;
  if (static_cast<std::size_t>(*index) >= moireTexts.size()) return rc::INVALID_ARG;
  *text = moireTexts[static_cast<std::size_t>(*index)];
  m_moireRead = *index + 1;
  return rc::OK;
}

RESULT FakeClipMeta::DeleteMoireAlertReader(corvel::MOIRE_ALERT_READER** reader) {
  if (reader == nullptr) return rc::INVALID_ARG;
  log.Add("DeleteMoireAlertReader");
  std::lock_guard<std::mutex> lock(m_lock);
  int* index = reinterpret_cast<int*>(*reader);
  // A handle that is not in the list removes nothing; the call still returns OK and clears the
  // caller's pointer.
  m_cursors.erase(std::remove_if(m_cursors.begin(), m_cursors.end(), [&](const auto& c) { return c.get() == index; }),
                  m_cursors.end());
  *reader = nullptr;
  return rc::OK;
}

RESULT FakeClipMeta::IsModified(bool* modified) {
  if (modified == nullptr) return rc::INVALID_ARG;
  *modified = false;
  return rc::OK;
}

RESULT FakeClipMeta::Flush() {
  log.Add("Flush");
  return flushResult;
}

// ---- FakeClip ----

FakeClip::FakeClip(std::wstring p) : path(std::move(p)) {
  // Searches path, since p has been moved from. "/media/A001.mxf" gives the name "A001.mxf"; a
  // path without a slash is taken whole, and one that ends in a slash gives an empty name.
  const auto slash = path.find_last_of(L'/');
  name = slash == std::wstring::npos ? path : path.substr(slash + 1);
}

FakeClip::~FakeClip() = default;

RESULT FakeClip::QueryInterface(std::int32_t, void** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = this;
  return rc::OK;
}

RESULT FakeClip::IsAvailable(bool* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = available;
  return rc::OK;
}

RESULT FakeClip::GetOwner(corvel::IStructure** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = owner;
  // The pointer is written in either case: a clip that AddClip did not create and that got no
  // owner gives null together with FAIL.
  return owner != nullptr ? rc::OK : rc::FAIL;
}

RESULT FakeClip::GetClipState(std::int32_t* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  if (stateResult != rc::OK) return stateResult;
  *out = state;
  return rc::OK;
}

RESULT FakeClip::GetClipName(std::wstring* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  if (nameResult != rc::OK) return nameResult;
  *out = name;
  return rc::OK;
}

RESULT FakeClip::GetClipPath(std::wstring* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = path;
  return rc::OK;
}

RESULT FakeClip::GetFilePath(std::wstring* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = path;
  return rc::OK;
}

RESULT FakeClip::GetNrtXmlPath(std::wstring* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  if (nrtResult == rc::OK) *out = nrtPath;
  return nrtResult;
}

RESULT FakeClip::GetClipSize(std::uint64_t* size) {
  if (size == nullptr) return rc::INVALID_ARG;
  *size = 0;
  return rc::OK;
}

RESULT FakeClip::GetClipMeta(corvel::IClipMeta** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  log.Add("GetClipMeta");
  // A clip whose meta is empty plays one without metadata: the caller gets null and FAIL, and the
  // call is still logged.
  if (!meta) {
    *out = nullptr;
    return rc::FAIL;
  }
  *out = meta.get();
  return rc::OK;
}

RESULT FakeClip::GetChunkList(std::vector<corvel::CHUNK_INFO>* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = chunks;
  return rc::OK;
}

RESULT FakeClip::GetTimecodeAt(std::uint32_t index, corvel::CTimecode* timecode) {
  if (timecode == nullptr || !meta) return rc::INVALID_ARG;
  // Offset changes its object, so it works on a copy; meta->start has to stay put for the next
  // call.
  corvel::CTimecode tc = meta->start;
  tc.Offset(static_cast<std::int32_t>(index));
  *timecode = tc;
  return rc::OK;
}

RESULT FakeClip::SetUnavailable() {
  available = false;
  return rc::OK;
}

RESULT FakeClip::SetAvailable() {
  available = true;
  return rc::OK;
}

// ---- FakeStructureOperator ----

FakeStructureOperator::FakeStructureOperator() : m_worker([this] { Run(); }) {}

// The worker uses the members, so it must have ended before they are destroyed.
FakeStructureOperator::~FakeStructureOperator() { Stop(); }

// May be called more than once: the joinable test lets a later call pass. FakeStructure's
// destructor calls it, and then the operator's own destructor does.
void FakeStructureOperator::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_stop = true;
    // Frees a request that is held at a closed gate. Requests still in the queue are marked by Run
    // when it takes them.
    if (m_current) m_current->cancelled = true;
    m_cond.notify_all();
  }
  // Joined outside the block above, because Run needs the lock to finish.
  if (m_worker.joinable()) m_worker.join();
}

// Each request that is not cancelled takes one state from the front. Once the script is used up,
// requests end as completed.
void FakeStructureOperator::ScriptEndStates(std::vector<CResult::RESULT_STATE> states) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_script.assign(states.begin(), states.end());
}

// A closed gate holds the running request in the executing state until the gate opens or the
// request is cancelled. The notification wakes Run to look at the gate again.
void FakeStructureOperator::SetGate(bool closed) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_gate = closed;
  m_cond.notify_all();
}

// Gives false if nothing runs within kWorkWait. Close the gate first: through an open gate the
// request may be over before the waiter gets to look.
bool FakeStructureOperator::WaitRunning() {
  std::unique_lock<std::mutex> lock(m_lock);
  return m_cond.wait_for(lock, testsupport::kWorkWait, [&] { return m_current != nullptr; });
}

// The hook runs on the worker thread without the lock, before the result gets its end state and
// before the listeners are told. It receives the state that is about to be set.
void FakeStructureOperator::SetBeforeEnd(std::function<void(CResult::RESULT_STATE)> hook) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_beforeEnd = std::move(hook);
}

int FakeStructureOperator::ListenerCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return static_cast<int>(m_listeners.size());
}

// m_pending counts queued requests, the running one and the extra reports, so true means that
// their listener calls have returned as well.
bool FakeStructureOperator::WaitIdle() {
  std::unique_lock<std::mutex> lock(m_lock);
  return m_cond.wait_for(lock, testsupport::kWorkWait, [&] { return m_pending == 0; });
}

// Counts requests that have ended in whatever state; the extra reports of ReportAgain are not
// included.
int FakeStructureOperator::Finished() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_finished;
}

void FakeStructureOperator::Run() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    // A stop does not end the loop at once: the queue is emptied first, each request ending as
    // cancelled, so that no synchronous Update is left waiting.
    m_cond.wait(lock, [&] { return m_stop || !m_queue.empty(); });
    if (m_queue.empty()) return;  // stopping and nothing left
    std::shared_ptr<Request> request = m_queue.front();
    m_queue.pop_front();
    // A repeated report passes by the gate, the script and the hook, and never becomes m_current,
    // so WaitOperation cannot find it.
    if (request->reportOnly) {
      const auto listeners = m_listeners;
      // Listeners are called without the lock, because they may call back into the operator and
      // the mutex cannot be locked twice by one thread. They come from a copy, so one removed
      // meanwhile can still get this call.
      lock.unlock();
      request->result->SetState(request->end);
      for (corvel::IStateListener* listener : listeners) listener->NotifyStateChanged(request->result, 0);
      lock.lock();
      request->done = true;
      --m_pending;
      m_cond.notify_all();
      continue;
    }
    m_current = request;
    // Stop marks only the request that was running at the time; those taken from the queue later
    // are marked here.
    if (m_stop) request->cancelled = true;
    request->result->SetState(CResult::RESULT_STATE_EXECUTING);
    m_cond.notify_all();
    m_cond.wait(lock, [&] { return !m_gate || request->cancelled || m_stop; });
    CResult::RESULT_STATE end = CResult::RESULT_STATE_COMPLETED;
    // A cancel wins over the script and uses up none of its states, so the next request still gets
    // the one in front.
    if (request->cancelled) {
      end = CResult::RESULT_STATE_CANCELLED;
    } else if (!m_script.empty()) {
      end = m_script.front();
      m_script.pop_front();
    }
    // Set before the lock is released: a cancel that arrives after this point no longer changes
    // how the request ends.
    request->end = end;
    const auto hook = m_beforeEnd;
    const auto listeners = m_listeners;
    lock.unlock();
    if (hook) hook(end);
    request->result->SetState(end);
    // The listeners hear of the end before waiters are released, as with
    // the engine's operator.
    for (corvel::IStateListener* listener : listeners) listener->NotifyStateChanged(request->result, 0);
    lock.lock();
    // done, m_current and the counters change under one lock, so a woken waiter never sees a
    // finished request that still counts as running or pending.
    request->done = true;
    m_current.reset();
    m_last = request;
    ++m_finished;
    --m_pending;
    m_cond.notify_all();
  }
}

// Queues one more report about the request that finished last, with a state of the caller's
// choice; before the first has finished it does nothing. The report uses the same result object,
// which therefore has to exist until the report is out.
void FakeStructureOperator::ReportAgain(CResult::RESULT_STATE state) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_last) return;
  auto report = std::make_shared<Request>();
  report->result = m_last->result;
  report->end = state;
  report->reportOnly = true;
  m_queue.push_back(report);
  ++m_pending;
  m_cond.notify_all();
}

RESULT FakeStructureOperator::QueryInterface(std::int32_t, void** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = this;
  return rc::OK;
}

RESULT FakeStructureOperator::IsBusy(bool* busy) {
  // Stays false even while a request runs; WaitRunning and WaitIdle follow the worker.
  if (busy == nullptr) return rc::INVALID_ARG;
  *busy = false;
  return rc::OK;
}

RESULT FakeStructureOperator::AddStateListener(corvel::IStateListener* listener) {
  log.Add("AddStateListener");
  std::lock_guard<std::mutex> lock(m_lock);
  // Only a repeat of the last entry is left out: adding A, A keeps one entry, while A, B, A keeps
  // three and A is then told twice.
  if (m_listeners.empty() || m_listeners.back() != listener) m_listeners.push_back(listener);
  return rc::OK;
}

RESULT FakeStructureOperator::RemoveStateListener(corvel::IStateListener* listener) {
  log.Add("RemoveStateListener");
  std::lock_guard<std::mutex> lock(m_lock);
  const auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
  if (found == m_listeners.end()) return rc::NOT_FOUND;
  // Takes out the first match only, so a listener that was entered twice needs two calls.
  m_listeners.erase(found);
  return rc::OK;
}

// Cancels the running request that belongs to result and waits for its end. A result that is still
// queued gives FAIL without a wait. Do not call it from a listener or the hook: they run on the
// worker thread, which is the one that has to set done.
RESULT FakeStructureOperator::WaitOperation(CResult* result) {
  log.Add("WaitOperation");
  std::unique_lock<std::mutex> lock(m_lock);
  // The shared pointer keeps the request alive after Run has reset m_current, so done and end can
  // still be read.
  const std::shared_ptr<Request> current = m_current;
  if (result == nullptr || !current || current->result != result) return rc::FAIL;
  current->cancelled = true;
  m_cond.notify_all();
  m_cond.wait(lock, [&] { return current->done; });
  // FAIL if the cancel came too late and the request had already been given another end state.
  return current->end == CResult::RESULT_STATE_CANCELLED ? rc::OK : rc::FAIL;
}

RESULT FakeStructureOperator::Update(bool asynchronous, corvel::CStructureOperationResult* result) {
  log.Add(asynchronous ? "Update(async)" : "Update(sync)");
  auto request = std::make_shared<Request>();
  // Without a result from the caller the request owns one, so the worker and the listeners have an
  // object to use in either case.
  if (result == nullptr) {
    request->own = std::make_unique<corvel::CStructureOperationResult>();
    result = request->own.get();
  }
  request->result = result;
  result->Clear();
  // Set before the request is queued; afterwards the worker might already have set the executing
  // state, which this would overwrite.
  result->SetState(CResult::RESULT_STATE_QUEUED);
  std::unique_lock<std::mutex> lock(m_lock);
  // After a stop the worker may be gone, and a synchronous caller would wait for ever.
  if (m_stop) return rc::FAIL;
  m_queue.push_back(request);
  ++m_pending;
  m_cond.notify_all();
  // The asynchronous caller returns with the request still queued or running, so its result object
  // must live until the request has ended.
  if (asynchronous) return rc::OK;
  m_cond.wait(lock, [&] { return request->done; });
  // By now the listeners have been told. Any end state but completed, a cancel included, comes
  // back as FAIL.
  return request->end == CResult::RESULT_STATE_COMPLETED ? rc::OK : rc::FAIL;
}

RESULT FakeStructureOperator::DeleteClips(const std::vector<corvel::IClip*>& clips, bool,
                                          corvel::CStructureOperationResultMulti*) {
  log.Add("DeleteClips");
  // Deletes nothing: an empty list is an invalid argument, any other list gets NOT_PROVIDED.
  return clips.empty() ? rc::INVALID_ARG : rc::NOT_PROVIDED;
}

RESULT FakeStructureOperator::SetSequenceSupport(std::int32_t flags, bool use12MTimecode) {
  log.Add("SetSequenceSupport(" + std::to_string(flags) + "," + (use12MTimecode ? "true" : "false") + ")");
  return rc::OK;
}

// ---- FakeStructure ----

FakeStructure::FakeStructure(std::wstring r, std::int32_t t) : root(std::move(r)), type(t) {}

// Ends the worker before the members go, so no listener call is under way while the clips are
// destroyed.
FakeStructure::~FakeStructure() { op.Stop(); }

// The structure keeps ownership. The returned pointer stays good when more clips are added, since
// the vector moves only the owning pointers and not the clips.
FakeClip* FakeStructure::AddClip(std::wstring path) {
  auto clip = std::make_unique<FakeClip>(std::move(path));
  clip->owner = this;
  std::lock_guard<std::mutex> lock(m_lock);
  m_clips.push_back(std::move(clip));
  return m_clips.back().get();
}

std::vector<FakeClip*> FakeStructure::Clips() const {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<FakeClip*> out;
  for (const auto& c : m_clips) out.push_back(c.get());
  return out;
}

RESULT FakeStructure::QueryInterface(std::int32_t, void** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = this;
  return rc::OK;
}

RESULT FakeStructure::IsAvailable(bool* available) {
  if (available == nullptr) return rc::INVALID_ARG;
  *available = true;
  return rc::OK;
}

RESULT FakeStructure::GetHost(corvel::ILocalHost** host) {
  if (host == nullptr) return rc::INVALID_ARG;
  *host = nullptr;
  return rc::FAIL;
}

RESULT FakeStructure::GetStructureType(std::int32_t* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = type;
  return rc::OK;
}

RESULT FakeStructure::GetRootPath(std::wstring* out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = root;
  return rc::OK;
}

RESULT FakeStructure::GetOperator(corvel::IStructureOperator** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  log.Add("GetOperator");
  *out = &op;
  return rc::OK;
}

RESULT FakeStructure::GetClip(const wchar_t* path, corvel::IClip** clip) {
  if (path == nullptr || clip == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& c : m_clips) {
    // Paths must match character for character; if two clips share one, the first that was added
    // is found. On FAIL the caller's pointer is not written.
    if (c->path == path) {
      *clip = c.get();
      return rc::OK;
    }
  }
  return rc::FAIL;
}

RESULT FakeStructure::GetClipList(std::vector<corvel::IClip*>* clips) {
  if (clips == nullptr) return rc::INVALID_ARG;
  log.Add("GetClipList");
  std::lock_guard<std::mutex> lock(m_lock);
  clips->clear();
  for (const auto& c : m_clips) clips->push_back(c.get());
  return rc::OK;
}

// ---- FakeLocalHost ----

FakeLocalHost::FakeLocalHost() = default;

FakeLocalHost::~FakeLocalHost() = default;

std::vector<FakeStructure*> FakeLocalHost::Structures() const {
  std::lock_guard<std::mutex> lock(m_lock);
  std::vector<FakeStructure*> out;
  for (const auto& s : m_structures) out.push_back(s.get());
  return out;
}

RESULT FakeLocalHost::QueryInterface(std::int32_t, void** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = this;
  return rc::OK;
}

RESULT FakeLocalHost::StructureExists(const wchar_t* path, std::int32_t kind, bool* exists, bool*, std::int32_t*) {
  if (path == nullptr) return rc::NULL_PATH;
  if (exists == nullptr) return rc::INVALID_ARG;
  log.Add("StructureExists(" + Narrow(path) + "," + std::to_string(kind) + ")");
  // The exception comes after the log entry, so a test can see that the call was made although no
  // result came back.
  if (throwInStructureExists) throw std::runtime_error("StructureExists");
  *exists = mediaPaths.count(path) != 0;
  // A path that is not in mediaPaths gives both a false flag and NO_MEDIA. kind is only logged,
  // and the last two parameters are never written.
  return *exists ? rc::OK : rc::NO_MEDIA;
}

RESULT FakeLocalHost::DeleteStructure(corvel::IStructure* structure) {
  log.Add("DeleteStructure");
  // Declared outside the locked block, so the structure is destroyed after the lock is released.
  // Its destructor waits for the worker, whose listeners may be calling into this host.
  std::unique_ptr<FakeStructure> gone;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = std::find_if(m_structures.begin(), m_structures.end(),
                                    [&](const auto& s) { return s.get() == structure; });
    if (structure == nullptr || found == m_structures.end()) return rc::INVALID_ARG;
    gone = std::move(*found);
    m_structures.erase(found);
  }
  return rc::OK;
}

RESULT FakeLocalHost::GetStructureList(std::vector<corvel::IStructure*>* list) {
  if (list == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_lock);
  list->clear();
  for (const auto& s : m_structures) list->push_back(s.get());
  return rc::OK;
}

RESULT FakeLocalHost::CreateStructure(const wchar_t* root, std::int32_t kind, corvel::IStructure** out) {
  if (root == nullptr) return rc::NULL_PATH;
  if (out == nullptr) return rc::INVALID_ARG;
  log.Add("CreateStructure(" + Narrow(root) + "," + std::to_string(kind) + ")");
  if (refuseStructure.count(root) != 0) return rc::FAIL;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& s : m_structures) {
      // Each root can be open once. A second request gives ALREADY_EXISTS and leaves out
      // unwritten.
      if (s->root == root) return rc::ALREADY_EXISTS;
    }
  }
  auto structure = std::make_unique<FakeStructure>(root, kind);
  // Lets a test fill the structure with clips before the caller sees it. The lock is not held, so
  // the hook may call the host, but the new structure is not in its list yet.
  if (onCreateStructure) onCreateStructure(*structure);
  *out = structure.get();
  std::lock_guard<std::mutex> lock(m_lock);
  m_structures.push_back(std::move(structure));
  return rc::OK;
}

RESULT FakeLocalHost::SetHostMode(std::int32_t mode) {
  log.Add("SetHostMode(" + std::to_string(mode) + ")");
  return mode == 4 ? rc::OK : rc::INVALID_ARG;
}

RESULT FakeLocalHost::GetFolderType(const wchar_t* path, corvel::drive::VANTORIX_DRIVE* kind) {
  if (path == nullptr) return rc::NULL_PATH;
  if (kind == nullptr) return rc::INVALID_ARG;
  log.Add("GetFolderType(" + Narrow(path) + ")");
  if (folderTypeResult != rc::OK) return folderTypeResult;
  const auto found = driveKinds.find(path);
  *kind = found == driveKinds.end() ? corvel::drive::VANTORIX_DRIVE_NONE : found->second;
  return rc::OK;
}

RESULT FakeLocalHost::ImportEDL(const wchar_t* path, corvel::FRAMEMODE, std::vector<EDL_EVENT>* events) {
  if (path == nullptr) return rc::NULL_PATH;
  if (events == nullptr) return rc::INVALID_ARG;
  log.Add("ImportEDL(" + Narrow(path) + ")");
  // Only the call is logged: the file is not read and events stays as it was. ExportEDL likewise
  // writes no file.
  return rc::NOT_PROVIDED;
}

RESULT FakeLocalHost::ExportEDL(const wchar_t* path, corvel::FRAMEMODE, const std::vector<EDL_EVENT>* events) {
  if (path == nullptr) return rc::NULL_PATH;
  if (events == nullptr) return rc::INVALID_ARG;
  log.Add("ExportEDL(" + Narrow(path) + ")");
  return rc::NOT_PROVIDED;
}

RESULT FakeLocalHost::CreatePlayer(corvel::IPlayer** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  log.Add("CreatePlayer");
  return rc::NOT_PROVIDED;
}

RESULT FakeLocalHost::DeletePlayer(corvel::IPlayer*) {
  log.Add("DeletePlayer");
  return rc::INVALID_ARG;
}

RESULT FakeLocalHost::GetPlayerList(std::vector<corvel::IPlayer*>* list) {
  if (list == nullptr) return rc::INVALID_ARG;
  list->clear();
  return rc::OK;
}

RESULT FakeLocalHost::CreateImageGenerator(corvel::IImageGenerator** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  log.Add("CreateImageGenerator");
  return rc::NOT_PROVIDED;
}

RESULT FakeLocalHost::DeleteImageGenerator(corvel::IImageGenerator*) {
  log.Add("DeleteImageGenerator");
  return rc::INVALID_ARG;
}

RESULT FakeLocalHost::GetImageGeneratorList(std::vector<corvel::IImageGenerator*>* list) {
  if (list == nullptr) return rc::INVALID_ARG;
  list->clear();
  return rc::OK;
}

RESULT FakeLocalHost::CreateTranscoder(corvel::ITranscoder** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  log.Add("CreateTranscoder");
  return rc::NOT_PROVIDED;
}

RESULT FakeLocalHost::DeleteTranscoder(corvel::ITranscoder* transcoder) {
  log.Add("DeleteTranscoder");
  // Accepts any pointer but null, whereas DeletePlayer and DeleteImageGenerator refuse whatever
  // they are given.
  return transcoder == nullptr ? rc::INVALID_ARG : rc::OK;
}

RESULT FakeLocalHost::GetTranscoderList(std::vector<corvel::ITranscoder*>* list) {
  if (list == nullptr) return rc::INVALID_ARG;
  list->clear();
  return rc::OK;
}

RESULT FakeLocalHost::GetRawDevelopment(corvel::IRawDevelopment** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  log.Add("GetRawDevelopment");
  *out = nullptr;
  return rc::NOT_PROVIDED;
}

RESULT FakeLocalHost::SetSequenceSupport(std::int32_t flags, bool use12M) {
  log.Add("SetSequenceSupport(" + std::to_string(flags) + "," + (use12M ? "true" : "false") + ")");
  return rc::OK;
}

RESULT FakeLocalHost::DeleteAll() {
  log.Add("DeleteAll");
  // Declared before the lock, so it is destroyed after it: the mutex is free again while the
  // structures shut down their workers.
  std::vector<std::unique_ptr<FakeStructure>> gone;
  std::lock_guard<std::mutex> lock(m_lock);
  gone.swap(m_structures);
  return rc::OK;
}

// ---- FakeHostManager ----

FakeHostManager::FakeHostManager() = default;

FakeHostManager::~FakeHostManager() = default;

// Null before CreateLocalHost, and again after DeleteLocalHost or Finalize.
FakeLocalHost* FakeHostManager::Host() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_host.get();
}

RESULT FakeHostManager::QueryInterface(std::int32_t, void** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  *out = this;
  return rc::OK;
}

RESULT FakeHostManager::CreateLocalHost(corvel::ILocalHost** out) {
  log.Add("CreateLocalHost");
  if (out == nullptr) return rc::INVALID_ARG;
  // Only negative values count as a scripted failure, and they apply even when a host already
  // exists.
  if (createHostResult < 0) return createHostResult;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_host) {
    *out = m_host.get();
    // A second call still hands out the existing host, so the caller has a usable pointer along
    // with ALREADY_DONE.
    return rc::ALREADY_DONE;
  }
  m_host = std::make_unique<FakeLocalHost>();
  *out = m_host.get();
  return rc::OK;
}

RESULT FakeHostManager::DeleteLocalHost() {
  log.Add("DeleteLocalHost");
  // Declared before the lock, so the host and its structures are destroyed after the mutex is
  // released.
  std::unique_ptr<FakeLocalHost> gone;
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_host) return rc::NOT_FOUND;
  gone = std::move(m_host);
  return rc::OK;
}

RESULT FakeHostManager::GetLocalHost(corvel::ILocalHost** out) {
  if (out == nullptr) return rc::INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_host) return rc::NOT_FOUND;
  *out = m_host.get();
  return rc::OK;
}

RESULT FakeHostManager::Initialize() {
  log.Add("Initialize");
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_initialized) return rc::ALREADY_DONE;
  // A scripted failure leaves m_initialized false, so a later call can succeed once the test has
  // changed the result.
  if (initializeResult < 0) return initializeResult;
  m_initialized = true;
  return rc::OK;
}

// Succeeds without a host or an earlier Initialize, and also drops a host that was not deleted.
// Afterwards Initialize starts anew instead of giving ALREADY_DONE.
RESULT FakeHostManager::Finalize() {
  log.Add("Finalize");
  std::unique_ptr<FakeLocalHost> gone;
  std::lock_guard<std::mutex> lock(m_lock);
  gone = std::move(m_host);
  m_initialized = false;
  return rc::OK;
}

}  // namespace fakes
