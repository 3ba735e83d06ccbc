// Fakes of the task core's tests: a transcoder the test drives state by
// state from engine threads of its own (calling the listener under the
// transcoder's lock, as the engine does), a host that hands them out and
// keeps their call logs, folder access with clip lists the test announces,
// and a recording mail sender.
#pragma once

#include "Engine/TaskManager/taskfolderaccess.h"
#include "Engine/TaskManager/taskmailer.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/ccliplistnotifier.h"
#include "Engine/taskdatanotifier.h"
#include "FakeEngine.h"

#include <fendrel/Transcoder.h>

#include <QString>
#include <QThread>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace taskfakes {

// Calls a transcoder received, with the thread each came on.
struct TranscoderLog {
  std::mutex lock;
  std::vector<std::string> calls;
  std::map<std::string, QThread*> threads;
  void add(const std::string& call) {
    std::lock_guard guard(lock);
    calls.push_back(call);
    threads[call] = QThread::currentThread();
  }
  std::vector<std::string> all() {
    std::lock_guard guard(lock);
    return calls;
  }
  bool has(const std::string& call) {
    std::lock_guard guard(lock);
    for (const auto& c : calls)
      if (c == call) return true;
    return false;
  }
  QThread* threadOf(const std::string& call) {
    std::lock_guard guard(lock);
    const auto found = threads.find(call);
    return found == threads.end() ? nullptr : found->second;
  }
};

struct TranscoderScript {
  corvel::RESULT prepare = 0;
  corvel::RESULT start = 0;
  corvel::RESULT resume = 0;
  // Cancel makes the engine report 3 and then 5 on a thread of its own.
  bool abortOnCancel = true;
};

class DrivenTranscoder final : public corvel::ITranscoder {
 public:
  DrivenTranscoder(TranscoderScript script, std::shared_ptr<TranscoderLog> log)
      : m_script(script), m_log(std::move(log)) {}
  ~DrivenTranscoder() override { joinAll(); }

  corvel::RESULT QueryInterface(std::int32_t, void**) override { return 0; }
  corvel::RESULT Prepare(corvel::IClip* const* clip, const corvel::TRANSCODE_PARAM* param) override {
    std::lock_guard guard(m_mutex);
    m_log->add("Prepare");
    if (clip != nullptr) preparedClip = *clip;
    if (param != nullptr) preparedJob = *param;
    return m_script.prepare;
  }
  corvel::RESULT Unprepare() override {
    std::lock_guard guard(m_mutex);
    m_log->add("Unprepare");
    return 0;
  }
  corvel::RESULT Start(const corvel::TRANSCODE_RANGE* range, const corvel::TRANSCODE_OPTION* option,
                       corvel::CTranscodeResult* result) override {
    std::lock_guard guard(m_mutex);
    m_log->add("Start");
    if (m_script.start != 0) return m_script.start;
    if (m_listener == nullptr) return corvel::rc::code(0x82000010);
    startedRange = *range;
    startedOption = *option;
    m_result = result;
    return 0;
  }
  corvel::RESULT Cancel() override {
    std::lock_guard guard(m_mutex);
    m_log->add("Cancel");
    if (m_script.abortOnCancel && m_result != nullptr) {
      m_threads.emplace_back([this] {
        report(corvel::CTranscodeResult::TRANSCODE_STATE_CANCEL_REQUESTED);
        report(corvel::CTranscodeResult::TRANSCODE_STATE_ABORTED);
      });
    }
    return 0;
  }
  corvel::RESULT Pause() override {
    std::lock_guard guard(m_mutex);
    m_log->add("Pause");
    return 0;
  }
  corvel::RESULT Resume() override {
    std::lock_guard guard(m_mutex);
    m_log->add("Resume");
    return m_script.resume;
  }
  corvel::RESULT IsRunning(bool* running) override {
    if (running == nullptr) return corvel::rc::INVALID_ARG;
    *running = false;
    return 0;
  }
  corvel::RESULT SetStateListener(corvel::IStateListener* listener) override {
    std::lock_guard guard(m_mutex);
    m_log->add(listener == nullptr ? "SetStateListener(null)" : "SetStateListener");
    m_listener = listener;
    return 0;
  }
  corvel::RESULT IsSupported(corvel::IClip* const*, bool* supported) override {
    if (supported == nullptr) return corvel::rc::INVALID_ARG;
    *supported = true;
    return 0;
  }
  corvel::RESULT GetRequiredSize(const corvel::TRANSCODE_RANGE*, std::uint64_t*) override { return 0; }

  // The engine reports a state (and an error code) from the calling thread.
  void report(corvel::CTranscodeResult::TRANSCODE_STATE state, corvel::RESULT code = 0) {
    std::lock_guard guard(m_mutex);
    if (m_result == nullptr || m_listener == nullptr) return;
    m_result->SetTranscodeState(state);
    if (code != 0) m_result->SetErrorResult(code);
    m_listener->NotifyStateChanged(m_result, 0);
  }
  void progress(float percent) {
    std::lock_guard guard(m_mutex);
    if (m_result == nullptr || m_listener == nullptr) return;
    m_result->SetTranscodeProgress(percent);
    m_listener->NotifyProgress(m_result, 0);
  }
  // The same from a new engine thread, waited for.
  void reportOnEngine(corvel::CTranscodeResult::TRANSCODE_STATE state, corvel::RESULT code = 0) {
    std::thread([this, state, code] { report(state, code); }).join();
  }
  void progressOnEngine(float percent) {
    std::thread([this, percent] { progress(percent); }).join();
  }
  // The engine writing the job's result after it was asked to go (as an
  // engine that could not stop the job would).
  void writeLate(corvel::CTranscodeResult::TRANSCODE_STATE state) {
    std::lock_guard guard(m_mutex);
    if (m_result != nullptr) m_result->SetTranscodeState(state);
  }
  corvel::CTranscodeResult* heldResult() {
    std::lock_guard guard(m_mutex);
    return m_result;
  }
  void joinAll() {
    std::vector<std::thread> threads;
    {
      std::lock_guard guard(m_mutex);
      threads.swap(m_threads);
    }
    for (auto& t : threads) t.join();
  }

  corvel::IClip* preparedClip = nullptr;
  corvel::TRANSCODE_PARAM preparedJob;
  corvel::TRANSCODE_RANGE startedRange;
  corvel::TRANSCODE_OPTION startedOption;

 private:
  TranscoderScript m_script;
  std::shared_ptr<TranscoderLog> m_log;
  std::recursive_mutex m_mutex;
  corvel::IStateListener* m_listener = nullptr;
  corvel::CTranscodeResult* m_result = nullptr;
  std::vector<std::thread> m_threads;
};

// Hands out driven transcoders in order of the scripts queued; deleting one
// ends its engine threads and keeps its log.
class TaskHost : public fakes::FakeLocalHost {
 public:
  std::vector<TranscoderScript> scripts;
  corvel::RESULT createResult = 0;
  // DeleteTranscoder answers this and keeps the transcoder (non-zero).
  corvel::RESULT deleteResult = 0;

  corvel::RESULT CreateTranscoder(corvel::ITranscoder** out) override {
    std::lock_guard guard(m_hostLock);
    if (createResult != 0) return createResult;
    const std::size_t index = m_made.size();
    auto log = std::make_shared<TranscoderLog>();
    auto transcoder = std::make_unique<DrivenTranscoder>(index < scripts.size() ? scripts[index] : TranscoderScript{}, log);
    *out = transcoder.get();
    m_logs.push_back(log);
    m_made.push_back(transcoder.get());
    m_live.push_back(std::move(transcoder));
    return 0;
  }
  corvel::RESULT DeleteTranscoder(corvel::ITranscoder* transcoder) override {
    std::unique_ptr<DrivenTranscoder> gone;
    {
      std::lock_guard guard(m_hostLock);
      for (std::size_t i = 0; i < m_made.size(); ++i) {
        if (m_made[i] == transcoder) m_logs[i]->add("DeleteTranscoder");
      }
      if (deleteResult != 0) return deleteResult;
      for (auto it = m_live.begin(); it != m_live.end(); ++it) {
        if (it->get() == transcoder) {
          gone = std::move(*it);
          m_live.erase(it);
          break;
        }
      }
    }
    return gone != nullptr ? 0 : corvel::rc::INVALID_ARG;
  }
  // The n-th transcoder made (null once deleted) and its log.
  DrivenTranscoder* transcoder(std::size_t n) {
    std::lock_guard guard(m_hostLock);
    if (n >= m_made.size()) return nullptr;
    for (auto& live : m_live)
      if (live.get() == m_made[n]) return live.get();
    return nullptr;
  }
  std::shared_ptr<TranscoderLog> log(std::size_t n) {
    std::lock_guard guard(m_hostLock);
    return n < m_logs.size() ? m_logs[n] : nullptr;
  }
  std::size_t made() {
    std::lock_guard guard(m_hostLock);
    return m_made.size();
  }

 private:
  std::mutex m_hostLock;
  std::vector<DrivenTranscoder*> m_made;
  std::vector<std::shared_ptr<TranscoderLog>> m_logs;
  std::vector<std::unique_ptr<DrivenTranscoder>> m_live;
};

// Folder loading: one clip list per path, made on first load; the calls
// with the thread each came on. A folder set empty gives no list; a folder
// given clips to answer with has its scan (cancelLoadFolder) fill its list
// with them and announce it at once, on the calling thread.
class FakeFolders : public TaskFolderAccess {
 public:
  void setEmpty(const QString& path) {
    std::lock_guard guard(m_lock);
    m_empty.insert(path);
  }
  void answerWith(const QString& path, std::vector<corvel::IClip*> clips) {
    std::lock_guard guard(m_lock);
    m_answers[path] = std::move(clips);
  }
  bool loadFolder(const QString& path, CClipListNotifier** out) override {
    std::lock_guard guard(m_lock);
    m_calls.push_back(QStringLiteral("load ") + path);
    m_threads.push_back(QThread::currentThread());
    if (m_empty.count(path) != 0) {
      if (out != nullptr) *out = nullptr;
      return false;
    }
    auto& list = m_lists[path];
    if (list == nullptr) {
      list = std::make_unique<CClipListNotifier>();
      list->setFolderPath(path);
    }
    if (out != nullptr) *out = list.get();
    return true;
  }
  void cancelLoadFolder(CClipListNotifier* list, bool keepPlayers) override {
    std::vector<corvel::IClip*> answer;
    bool answers = false;
    {
      std::lock_guard guard(m_lock);
      m_calls.push_back(QStringLiteral("cancel ") + (list != nullptr ? list->folderPath() : QString()) +
                        (keepPlayers ? QStringLiteral(" keep") : QString()));
      m_threads.push_back(QThread::currentThread());
      const auto found = list != nullptr ? m_answers.find(list->folderPath()) : m_answers.end();
      if (found != m_answers.end()) {
        answer = found->second;
        answers = true;
      }
    }
    if (!answers) return;
    list->clearClips();
    for (corvel::IClip* clip : answer) {
      CClipDataNotifier* object = CClipListNotifier::createClip();
      object->setIClip(clip);
      list->addClip(object);
    }
    list->notifyClipListUpdate();
  }
  CClipListNotifier* list(const QString& path) {
    std::lock_guard guard(m_lock);
    const auto found = m_lists.find(path);
    return found == m_lists.end() ? nullptr : found->second.get();
  }
  QStringList calls() {
    std::lock_guard guard(m_lock);
    return m_calls;
  }
  std::vector<QThread*> threads() {
    std::lock_guard guard(m_lock);
    return m_threads;
  }

 private:
  std::mutex m_lock;
  std::map<QString, std::unique_ptr<CClipListNotifier>> m_lists;
  std::set<QString> m_empty;
  std::map<QString, std::vector<corvel::IClip*>> m_answers;
  QStringList m_calls;
  std::vector<QThread*> m_threads;
};

// Mails as the mail thread hands them over.
struct MailRecorder {
  std::mutex lock;
  std::vector<TaskMail> mails;
  std::vector<QThread*> threads;
  TaskMailer::Sender sender() {
    return [this](const TaskMail& mail) {
      std::lock_guard guard(lock);
      mails.push_back(mail);
      threads.push_back(QThread::currentThread());
    };
  }
  std::vector<TaskMail> all() {
    std::lock_guard guard(lock);
    return mails;
  }
  std::vector<QThread*> allThreads() {
    std::lock_guard guard(lock);
    return threads;
  }
};

// A clip object over a fake engine clip with the export range 10..19 (EDL
// marks without handle, held inside the clip as the export panel does
// before it queues a task), or without engine clip (a restored task's).
inline std::unique_ptr<CClipDataNotifier> makeClip(fakes::FakeClip* engineClip, const QString& path) {
  auto clip = std::make_unique<CClipDataNotifier>();
  clip->setIClip(engineClip);
  clip->setClipPath(path);
  clip->setFileName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
  clip->setTimecodeSource(3);
  METADATE facts;
  facts.startTimecode = corvel::CTimecode(90000, corvel::FRAMEMODE_24);  // 01:02:30:00
  facts.durationTimecode = corvel::CTimecode(100, corvel::FRAMEMODE_24);
  clip->setMetadata(facts);
  EdlItemInfo edl;
  edl.markIn = corvel::CTimecode(90010, corvel::FRAMEMODE_24);
  edl.markOut = corvel::CTimecode(90019, corvel::FRAMEMODE_24);
  clip->setEdlInfo(edl);
  clip->clampEdlMarks();
  return clip;
}

// A DPX job to /out/A001_%07d.dpx from number 100.
inline TaskRecord dpxRecord() {
  TaskRecord record;
  record.head.overwriteMode = 2;
  record.head.createSubFolder = true;
  record.transcodeParam.video_format = corvel::FORMAT_TYPE_DPX;
  record.transcodeParam.output_path = L"/out/A001_%07d.dpx";
  record.transcodeParam.start_number = 100;
  corvel::ParamDPX dpx;
  dpx.width = 4096;
  dpx.height = 2160;
  dpx.bit_depth = 10;
  record.transcodeParam.video_param = dpx;
  record.transcodeParam.audio_format = corvel::FORMAT_NONE;
  record.extraFormat = corvel::FORMAT_NONE;
  return record;
}

}  // namespace taskfakes
