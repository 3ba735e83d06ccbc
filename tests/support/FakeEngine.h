// Fakes of the engine's exported interfaces for the GUI suites: a host
// manager and a local host that log their calls, structures whose operator
// runs a real worker thread with scripted end states, and clips whose
// metadata answers scripted records, rows, moire texts and failing setters.
// They see only the exported headers (<fendrel/...>) and link libFendrel.so
// for the interfaces' bases and the result classes.
//
// Scripted values are set before the object is handed to the code under
// test; the call logs and the operator's queue are locked, so fakes may be
// called from any thread.
#pragma once

#include <fendrel/Clip.h>
#include <fendrel/ColorParam.h>
#include <fendrel/Host.h>
#include <fendrel/Result.h>
#include <fendrel/Structure.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

using corvel::RESULT;
namespace rc = corvel::rc;

// The calls an object received, one text a call ("SetScene(Take 1)").
class CallLog {
 public:
  void Add(std::string call);
  std::vector<std::string> Calls() const;
  // How many calls begin with the prefix ("GetFolderType(" counts every query).
  int Count(const std::string& prefix) const;
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_calls;
};

// UTF-8 of a wide text, as the call logs write texts.
std::string Narrow(const std::wstring& text);

// ---- clip metadata ----

class FakeClipMeta : public corvel::IClipMeta {
 public:
  FakeClipMeta();
  ~FakeClipMeta() override;

  // Scripted answers. info[0] is the clip's own information, info[1] its
  // sidecar's; infoResult[k] is what GetClipInfo(k) answers (the record is
  // copied out only when that is 0).
  corvel::CLIP_INFO info[2];
  RESULT infoResult[2] = {rc::OK, rc::FAIL};
  DisplayMetaList rows[2];  // GetDisplayMeta(0) and (1)
  std::vector<std::wstring> metaNames;
  std::wstring displayName;
  RESULT displayNameResult = rc::OK;
  corvel::VIDEO_FORMAT format{};
  RESULT formatResult = rc::OK;
  std::uint32_t codec = 0;
  RESULT codecResult = rc::OK;
  std::int32_t audioChannels = 0;
  RESULT audioResult = rc::OK;
  bool highFrameRate = false;
  RESULT highFrameRateResult = rc::OK;
  corvel::PIXEL_ASPECT pixelAspect = corvel::PIXEL_ASPECT_1_1;
  RESULT pixelAspectResult = rc::OK;
  corvel::FLIP_TYPE flip = corvel::FLIP_TYPE_NONE;
  RESULT flipResult = rc::OK;
  std::int32_t saveKey = 1;
  RESULT saveResult = rc::OK;
  corvel::CTimecode start;
  corvel::CTimecode duration;
  RESULT durationResult = rc::OK;
  // GetDefaultColorParam(kind): present kinds answer 0 with the record.
  std::map<std::int32_t, ColorParam> defaults;
  // Per frame, the moire alert text ("" for none); the cursor reads past the
  // end as rc::INVALID_ARG.
  std::vector<std::wstring> moireTexts;
  RESULT moireListResult = rc::OK;
  RESULT flushResult = rc::OK;
  RESULT generateResult = rc::OK;
  // Operations named here ("SetScene", "SetMarkIn", "SetAspectRatio", ...)
  // answer failCode instead of 0.
  std::set<std::string> failing;
  RESULT failCode = rc::FAIL;

  CallLog log;
  // Texts of the text setters by operation name, and the last mark-in and
  // mark-out, index picture and aspect numbers written.
  std::map<std::string, std::wstring> Written() const;
  std::vector<std::uint16_t> LastAspect() const;
  // Frames read by the moire cursor so far.
  int MoireFramesRead() const;

  RESULT QueryInterface(std::int32_t id, void** out) override;
  RESULT Reserved2() override { return rc::FAIL; }
  RESULT Reserved3() override { return rc::FAIL; }
  RESULT Reserved4() override { return rc::FAIL; }
  RESULT Reserved5() override { return rc::FAIL; }
  RESULT Reserved6() override { return rc::FAIL; }
  RESULT Reserved7() override { return rc::FAIL; }
  RESULT Reserved8() override { return rc::FAIL; }
  RESULT SetDescription(const wchar_t* text) override { return SetText("SetDescription", text); }
  RESULT Reserved10() override { return rc::FAIL; }
  RESULT SetMarkIn(const corvel::CTimecode* timecode) override;
  RESULT Reserved12() override { return rc::FAIL; }
  RESULT Reserved13() override { return rc::FAIL; }
  RESULT Reserved14() override { return rc::FAIL; }
  RESULT SetMarkOut(const corvel::CTimecode* timecode) override;
  RESULT Reserved16() override { return rc::FAIL; }
  RESULT Reserved17() override { return rc::FAIL; }
  RESULT GetIndexPicture(corvel::CTimecode* timecode) override;
  RESULT Reserved19() override { return rc::FAIL; }
  RESULT SetIndexPicture(const corvel::CTimecode* timecode) override;
  RESULT Reserved21() override { return rc::FAIL; }
  RESULT Reserved22() override { return rc::FAIL; }
  RESULT Reserved23() override { return rc::FAIL; }
  RESULT Reserved24() override { return rc::FAIL; }
  RESULT Reserved25() override { return rc::FAIL; }
  RESULT Reserved26() override { return rc::FAIL; }
  RESULT Reserved27() override { return rc::FAIL; }
  RESULT Reserved28() override { return rc::FAIL; }
  RESULT GetFrameMode(corvel::FRAMEMODE* mode) override;
  RESULT GetStartTimecode(corvel::CTimecode* timecode) override;
  RESULT GetDurationTimecode(corvel::CTimecode* timecode) override;
  RESULT Reserved32() override { return rc::FAIL; }
  RESULT Reserved33() override { return rc::FAIL; }
  RESULT Reserved34() override { return rc::FAIL; }
  RESULT Reserved35() override { return rc::FAIL; }
  RESULT Reserved36() override { return rc::FAIL; }
  RESULT Reserved37() override { return rc::FAIL; }
  RESULT Reserved38() override { return rc::FAIL; }
  RESULT Reserved39() override { return rc::FAIL; }
  RESULT Reserved40() override { return rc::FAIL; }
  RESULT Reserved41() override { return rc::FAIL; }
  RESULT GetAspectRatio(std::uint16_t* horizontal, std::uint16_t* vertical) override;
  RESULT SetAspectRatio(std::uint16_t width, std::uint16_t height, std::uint16_t pixelNumerator,
                        std::uint16_t pixelDenominator) override;
  RESULT Reserved44() override { return rc::FAIL; }
  RESULT Reserved45() override { return rc::FAIL; }
  RESULT Reserved46() override { return rc::FAIL; }
  RESULT Reserved47() override { return rc::FAIL; }
  RESULT Reserved48() override { return rc::FAIL; }
  RESULT Reserved49() override { return rc::FAIL; }
  RESULT Reserved50() override { return rc::FAIL; }
  RESULT Reserved51() override { return rc::FAIL; }
  RESULT Reserved52() override { return rc::FAIL; }
  RESULT GetVideoFormat(corvel::VIDEO_FORMAT* out) override;
  RESULT GetVideoCodec(std::uint32_t* out) override;
  RESULT GetNumOfAudioChannel(std::int32_t* count) override;
  RESULT GetAudioFormat(corvel::AUDIO_FORMAT* out) override;
  RESULT GetFixedValue(std::int32_t* value) override;
  RESULT GetAudioTracks(std::vector<corvel::AUDIO_TRACK_INFO>* tracks) override;
  RESULT Reserved59() override { return rc::FAIL; }
  RESULT Reserved60() override { return rc::FAIL; }
  RESULT Reserved61() override { return rc::FAIL; }
  RESULT Reserved62() override { return rc::FAIL; }
  RESULT IsHighFrameRate(bool* hfr) override;
  RESULT SaveClipInfo(std::int32_t* key) override;
  RESULT RestoreClipInfo(std::int32_t key, corvel::CLIP_INFO* out) override;
  RESULT GetClipInfo(std::int32_t which, corvel::CLIP_INFO* out) override;
  RESULT GetMetaNameList(std::vector<std::wstring>* names) override;
  RESULT GetDisplayMeta(std::int32_t kind, DisplayMetaList* out) override;
  RESULT GetDefaultColorParam(std::int32_t which, ColorParam* colour) override;
  RESULT GetAutoWhiteBalanceMode(std::int32_t* mode) override;
  RESULT SetCircle(const wchar_t* text) override { return SetText("SetCircle", text); }
  RESULT SetProject(const wchar_t* text) override { return SetText("SetProject", text); }
  RESULT SetDirectorName(const wchar_t* text) override { return SetText("SetDirectorName", text); }
  RESULT SetDirectorOfPhotographyName(const wchar_t* text) override {
    return SetText("SetDirectorOfPhotographyName", text);
  }
  RESULT SetProduction(const wchar_t* text) override { return SetText("SetProduction", text); }
  RESULT SetScene(const wchar_t* text) override { return SetText("SetScene", text); }
  RESULT SetCut(const wchar_t* text) override { return SetText("SetCut", text); }
  RESULT SetTake(const wchar_t* text) override { return SetText("SetTake", text); }
  RESULT SetCameraIndex(const wchar_t* text) override { return SetText("SetCameraIndex", text); }
  RESULT SetReel(const wchar_t* text) override { return SetText("SetReel", text); }
  RESULT SetShot(const wchar_t* text) override { return SetText("SetShot", text); }
  RESULT SetAscCdl(const corvel::ColorCorrection* cdl) override;
  RESULT GetPixelAspect(corvel::PIXEL_ASPECT* out) override;
  RESULT SetPixelAspect(corvel::PIXEL_ASPECT aspect) override;
  RESULT GetFlipType(corvel::FLIP_TYPE* out) override;
  RESULT SetFlipType(corvel::FLIP_TYPE value) override;
  RESULT GetSourcePackageName(std::wstring* name) override;
  RESULT GenerateNrtXML() override;
  RESULT GetDisplayName(std::wstring* name) override;
  RESULT GetMoireAlertLevel(std::wstring* level) override;
  RESULT GetMoireAlertList(corvel::MOIRE_ALERT_LIST* alerts) override;
  RESULT CreateMoireAlertReader(corvel::MOIRE_ALERT_READER** reader, std::wstring* text) override;
  RESULT ReadNextMoireAlert(corvel::MOIRE_ALERT_READER* reader, std::wstring* text) override;
  RESULT DeleteMoireAlertReader(corvel::MOIRE_ALERT_READER** reader) override;
  RESULT IsModified(bool* modified) override;
  RESULT Flush() override;

 private:
  RESULT SetText(const char* operation, const wchar_t* text);
  // Logs the call and answers failCode when the operation is scripted to fail.
  RESULT Outcome(const std::string& operation, const std::string& call);

  mutable std::mutex m_lock;
  std::map<std::string, std::wstring> m_written;
  std::vector<std::uint16_t> m_aspect;
  int m_moireRead = 0;
  std::vector<std::unique_ptr<int>> m_cursors;  // a cursor is the address of its frame index
};

// ---- clips ----

class FakeStructure;

class FakeClip : public corvel::IClip {
 public:
  // A clip at `path` (name: its last part); its meta is owned by the clip.
  explicit FakeClip(std::wstring path);
  ~FakeClip() override;

  std::wstring path;
  std::wstring name;
  RESULT nameResult = rc::OK;
  // The sidecar path; GetNrtXmlPath answers nrtResult (rc::NOT_FOUND: none).
  std::wstring nrtPath;
  RESULT nrtResult = rc::NOT_FOUND;
  bool available = true;
  std::int32_t state = corvel::CLIP_STATE_SINGLE;
  RESULT stateResult = rc::OK;
  corvel::IStructure* owner = nullptr;
  std::vector<corvel::CHUNK_INFO> chunks;
  // Null: GetClipMeta answers rc::FAIL.
  std::unique_ptr<FakeClipMeta> meta = std::make_unique<FakeClipMeta>();
  CallLog log;

  RESULT QueryInterface(std::int32_t id, void** out) override;
  RESULT IsAvailable(bool* out) override;
  RESULT Reserved3() override { return rc::FAIL; }
  RESULT Reserved4() override { return rc::FAIL; }
  RESULT GetOwner(corvel::IStructure** out) override;
  RESULT GetClipState(std::int32_t* out) override;
  RESULT Reserved7() override { return rc::FAIL; }
  RESULT Reserved8() override { return rc::FAIL; }
  RESULT Reserved9() override { return rc::FAIL; }
  RESULT GetClipName(std::wstring* out) override;
  RESULT Reserved11() override { return rc::FAIL; }
  RESULT Reserved12() override { return rc::FAIL; }
  RESULT GetClipPath(std::wstring* out) override;
  RESULT GetFilePath(std::wstring* out) override;
  RESULT Reserved15() override { return rc::FAIL; }
  RESULT GetNrtXmlPath(std::wstring* out) override;
  RESULT Reserved17() override { return rc::FAIL; }
  RESULT Reserved18() override { return rc::FAIL; }
  RESULT Reserved19() override { return rc::FAIL; }
  RESULT GetClipSize(std::uint64_t* size) override;
  RESULT Reserved21() override { return rc::FAIL; }
  RESULT GetClipMeta(corvel::IClipMeta** out) override;
  RESULT GetChunkList(std::vector<corvel::CHUNK_INFO>* out) override;
  RESULT GetTimecodeAt(std::uint32_t index, corvel::CTimecode* timecode) override;
  RESULT Reserved25() override { return rc::OK; }
  RESULT Release() override { return rc::OK; }
  RESULT Reserved27() override { return rc::FAIL; }
  RESULT SetUnavailable() override;
  RESULT SetAvailable() override;
};

// ---- structures ----

// The operator of a fake structure: requests run one at a time on a real
// worker thread. Each request takes the next scripted end state (6 when none
// is left); while the gate is closed a running request waits before it ends.
// WaitOperation cancels the running request of that result (it ends 8), as
// the engine's operator does.
class FakeStructureOperator : public corvel::IStructureOperator {
 public:
  FakeStructureOperator();
  ~FakeStructureOperator() override;

  void ScriptEndStates(std::vector<corvel::CResult::RESULT_STATE> states);
  // Holds running requests before they end (false: they end at once).
  void SetGate(bool closed);
  // Waits until a request runs (false after testsupport::kWorkWait).
  bool WaitRunning();
  // Called on the worker just before the listeners, with the ending state.
  void SetBeforeEnd(std::function<void(corvel::CResult::RESULT_STATE)> hook);
  int ListenerCount() const;
  // Requests finished so far.
  int Finished() const;
  // Waits until nothing is queued or running and every listener call has
  // returned (false after testsupport::kWorkWait).
  bool WaitIdle();
  // Reports the last finished request's result once more, with this state,
  // to the listeners on the worker (as an engine reporting a further state).
  void ReportAgain(corvel::CResult::RESULT_STATE state);
  // Ends the worker: queued requests end cancelled, the running one is
  // cancelled. The structure calls it before its clips go.
  void Stop();

  CallLog log;

  RESULT QueryInterface(std::int32_t id, void** out) override;
  RESULT IsBusy(bool* busy) override;
  RESULT AddStateListener(corvel::IStateListener* listener) override;
  RESULT RemoveStateListener(corvel::IStateListener* listener) override;
  RESULT WaitOperation(corvel::CResult* result) override;
  RESULT Reserved6() override { return rc::FAIL; }
  RESULT Update(bool asynchronous, corvel::CStructureOperationResult* result) override;
  RESULT Reserved8() override { return rc::FAIL; }
  RESULT Reserved9() override { return rc::FAIL; }
  RESULT Reserved10() override { return rc::FAIL; }
  RESULT DeleteClips(const std::vector<corvel::IClip*>& clips, bool asynchronous,
                     corvel::CStructureOperationResultMulti* result) override;
  RESULT Reserved12() override { return rc::FAIL; }
  RESULT Reserved13() override { return rc::FAIL; }
  RESULT Reserved14(void*, void*) override { return rc::INVALID_ARG; }
  RESULT Reserved15() override { return rc::FAIL; }
  RESULT Reserved16() override { return rc::FAIL; }
  RESULT SetSequenceSupport(std::int32_t flags, bool use12MTimecode) override;

 private:
  struct Request {
    corvel::CStructureOperationResult* result = nullptr;
    std::unique_ptr<corvel::CStructureOperationResult> own;  // when the caller gave none
    bool cancelled = false;
    bool done = false;
    corvel::CResult::RESULT_STATE end = corvel::CResult::RESULT_STATE_COMPLETED;
    bool reportOnly = false;  // ReportAgain: only tells the listeners
  };
  void Run();

  mutable std::mutex m_lock;
  std::condition_variable m_cond;
  std::deque<std::shared_ptr<Request>> m_queue;
  std::shared_ptr<Request> m_current;
  std::shared_ptr<Request> m_last;  // the last finished request
  std::deque<corvel::CResult::RESULT_STATE> m_script;
  std::vector<corvel::IStateListener*> m_listeners;
  std::function<void(corvel::CResult::RESULT_STATE)> m_beforeEnd;
  bool m_gate = false;
  bool m_stop = false;
  int m_finished = 0;
  int m_pending = 0;  // queued or running, reports included
  std::thread m_worker;
};

class FakeStructure : public corvel::IStructure {
 public:
  FakeStructure(std::wstring root, std::int32_t type);
  ~FakeStructure() override;

  // Adds a clip (owned) whose owner is this structure; returns it.
  FakeClip* AddClip(std::wstring path);
  std::vector<FakeClip*> Clips() const;

  std::wstring root;
  std::int32_t type;
  FakeStructureOperator op;
  CallLog log;

  RESULT QueryInterface(std::int32_t id, void** out) override;
  RESULT IsAvailable(bool* available) override;
  RESULT GetHost(corvel::ILocalHost** host) override;
  RESULT GetStructureType(std::int32_t* out) override;
  RESULT GetRootPath(std::wstring* out) override;
  RESULT Reserved6() override { return rc::FAIL; }
  RESULT Reserved7() override { return rc::FAIL; }
  RESULT GetOperator(corvel::IStructureOperator** out) override;
  RESULT Reserved9() override { return rc::FAIL; }
  RESULT GetClip(const wchar_t* path, corvel::IClip** clip) override;
  RESULT GetClipList(std::vector<corvel::IClip*>* clips) override;
  RESULT Reserved12() override { return rc::FAIL; }
  RESULT If_DeleteInvalidClipAll() override { return rc::OK; }
  RESULT Probe() override { return 1; }
  RESULT DeleteOperator() override { return rc::OK; }
  RESULT Reserved16() override { return rc::FAIL; }
  RESULT Reserved17() override { return rc::FAIL; }

 private:
  mutable std::mutex m_lock;
  std::vector<std::unique_ptr<FakeClip>> m_clips;
};

// ---- hosts ----

class FakeLocalHost : public corvel::ILocalHost {
 public:
  FakeLocalHost();
  ~FakeLocalHost() override;

  // Drive kinds by the root GetFolderType is asked with (absent: kind 0).
  std::map<std::wstring, corvel::drive::VANTORIX_DRIVE> driveKinds;
  RESULT folderTypeResult = rc::OK;
  // StructureExists: paths that hold media (of any kind asked), and what
  // the call answers for them; other paths answer rc::NO_MEDIA.
  std::set<std::wstring> mediaPaths;
  // StructureExists throws (an engine failing inside the call).
  bool throwInStructureExists = false;
  // Paths whose CreateStructure answers rc::FAIL.
  std::set<std::wstring> refuseStructure;
  // Runs on every structure CreateStructure makes, before it is handed out
  // (the suite adds clips and scripts the operator there).
  std::function<void(FakeStructure&)> onCreateStructure;

  CallLog log;
  // Structures the host holds now.
  std::vector<FakeStructure*> Structures() const;

  RESULT QueryInterface(std::int32_t id, void** out) override;
  RESULT Reserved2() override { return rc::FAIL; }
  RESULT Reserved3() override { return rc::FAIL; }
  RESULT Reserved4() override { return rc::FAIL; }
  RESULT StructureExists(const wchar_t* path, std::int32_t kind, bool* exists, bool* single,
                         std::int32_t* flags) override;
  RESULT DeleteStructure(corvel::IStructure* structure) override;
  RESULT GetStructureList(std::vector<corvel::IStructure*>* list) override;
  RESULT Reserved8() override { return rc::FAIL; }
  RESULT CreateStructure(const wchar_t* root, std::int32_t kind, corvel::IStructure** out) override;
  RESULT SetHostMode(std::int32_t mode) override;
  RESULT GetFolderType(const wchar_t* path, corvel::drive::VANTORIX_DRIVE* kind) override;
  RESULT Reserved12() override { return rc::FAIL; }
  RESULT ImportEDL(const wchar_t* path, corvel::FRAMEMODE mode, std::vector<EDL_EVENT>* events) override;
  RESULT ExportEDL(const wchar_t* path, corvel::FRAMEMODE mode, const std::vector<EDL_EVENT>* events) override;
  RESULT CreatePlayer(corvel::IPlayer** out) override;
  RESULT DeletePlayer(corvel::IPlayer* player) override;
  RESULT GetPlayerList(std::vector<corvel::IPlayer*>* list) override;
  RESULT CreateImageGenerator(corvel::IImageGenerator** out) override;
  RESULT DeleteImageGenerator(corvel::IImageGenerator* generator) override;
  RESULT GetImageGeneratorList(std::vector<corvel::IImageGenerator*>* list) override;
  RESULT CreateTranscoder(corvel::ITranscoder** out) override;
  RESULT DeleteTranscoder(corvel::ITranscoder* transcoder) override;
  RESULT GetTranscoderList(std::vector<corvel::ITranscoder*>* list) override;
  RESULT GetRawDevelopment(corvel::IRawDevelopment** out) override;
  RESULT SetSequenceSupport(std::int32_t flags, bool use12M) override;
  RESULT Reserved26() override { return rc::OK; }
  RESULT DeleteAll() override;

 private:
  mutable std::mutex m_lock;
  std::vector<std::unique_ptr<FakeStructure>> m_structures;
};

class FakeHostManager : public corvel::IHostManager {
 public:
  FakeHostManager();
  ~FakeHostManager() override;

  RESULT createHostResult = rc::OK;  // a negative value: CreateLocalHost fails
  RESULT initializeResult = rc::OK;  // what the first Initialize answers (later ones: 1)
  CallLog log;
  // The host while one exists.
  FakeLocalHost* Host() const;

  RESULT QueryInterface(std::int32_t id, void** out) override;
  RESULT CreateLocalHost(corvel::ILocalHost** out) override;
  RESULT DeleteLocalHost() override;
  RESULT GetLocalHost(corvel::ILocalHost** out) override;
  RESULT Reserved5() override { return rc::INVALID_ARG; }
  RESULT Reserved6() override { return rc::NOT_FOUND; }
  RESULT Reserved7() override { return rc::NOT_FOUND; }
  RESULT Reserved8() override { return rc::INVALID_ARG; }
  RESULT Reserved9() override { return rc::INVALID_ARG; }
  RESULT Initialize() override;
  RESULT Finalize() override;

 private:
  mutable std::mutex m_lock;
  std::unique_ptr<FakeLocalHost> m_host;
  bool m_initialized = false;
};

}  // namespace fakes
