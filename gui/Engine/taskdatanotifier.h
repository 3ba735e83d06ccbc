// One export job: the record the export dialog fills for one clip
// (TaskRecord) and the live task around it (TaskDataNotifier): the engine
// clip it runs on, its task state, its start and end times, the transcode
// result it reads progress from and the notification mails it sends.
//
// Three kinds of state meet here and stay apart: the task state of this file
// (TaskDataNotifier::TaskState), the engine's transcode state
// (corvel::CTranscodeResult::TRANSCODE_STATE) and the result state of engine
// requests (corvel::CResult::RESULT_STATE).
//
// Threads: the notifier lives on the GUI thread; the executor's listener
// and the clip-list update reach it on engine threads. The record, the
// times, the clip, the range and the state are guarded by one lock
// (m_dataMutex); the accessors hand out copies. A separate lock and
// condition serve only the wait for a restored task's clip.
#pragma once

#include <fendrel/TranscodeParam.h>
#include <fendrel/Transcoder.h>
#include <fendrel/TranscodeResult.h>

#include <QDateTime>
#include <QObject>
#include <QString>

#include <boost/any.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>

class CClipDataNotifier;
class CClipListNotifier;
class TaskFolderAccess;
class TaskMailer;

namespace corvel {
class IClip;
}

// What the transcoder's Start reads as its option: the overwrite mode and
// the sub-folder flag, in the engine's TRANSCODE_OPTION layout.
struct TaskRecordHead {
  std::uint32_t overwriteMode = 0;  // 0 error, 1 overwrite, 2 write into a new sub folder
  bool createSubFolder = false;
};

static_assert(std::is_standard_layout_v<TaskRecordHead>);
static_assert(sizeof(TaskRecordHead) == sizeof(corvel::TRANSCODE_OPTION));
static_assert(offsetof(TaskRecordHead, overwriteMode) == offsetof(corvel::TRANSCODE_OPTION, duplication));
static_assert(offsetof(TaskRecordHead, createSubFolder) == offsetof(corvel::TRANSCODE_OPTION, create_sub_folder));

// One export job as the export dialog decided it. The holders of
// transcodeParam take the engine's exported types: ParamDPX, ParamTIF,
// ParamEXR, ParamProres, ParamVesp, ParamHelvo, ParamTrim or
// ITranscoder::CSV_MODE in video_param, ParamBWF in audio_param. The
// "Quality" processing mode is transcodeParam.debayer.quality.
struct TaskRecord {
  TaskRecordHead head;
  corvel::TRANSCODE_PARAM transcodeParam;
  std::uint32_t extraFormat = 0;  // a third format slot: 0xFFFFFFFF on every road
  boost::any extraParam;
  QString mailStart;     // recipients, each followed by ";"
  QString mailFinished;
  QString mailAborted;
  QString mailError;
  QString mailPause;
  QString mailClose;
  QString mailResume;
  QString fileName;      // the clip's media file name
  QString clipPath;      // the clip's path as the engine reports it
  QString stateText;     // "Queued", "Aborted", "Succeed" or "Error"
  QString markInText;
  QString markOutText;
  std::uint32_t inFrame = 0;   // first exported frame, from the clip's start
  std::uint32_t outFrame = 0;  // last exported frame
  bool restored = false;       // read back from the saved task list
};

// The head comes first: a pointer to the record is a pointer to the head.
static_assert(std::is_standard_layout_v<TaskRecord>);
static_assert(offsetof(TaskRecord, head) == 0);

// True when a trim job's video parameter holds no ParamTrim (such a record
// cannot run; the task manager refuses it).
bool trimRecordLacksParam(const TaskRecord& record);

class TaskDataNotifier : public QObject {
  Q_OBJECT

 public:
  enum TaskState : std::uint32_t {
    Queued = 0,
    Paused = 1,
    Running = 2,
    Pausing = 3,
    Aborting = 4,
    Aborted = 5,    // final
    Error = 6,      // final
    Succeeded = 7,  // final
    NoInput = 8,    // the clip of a restored task is not (yet) loaded
  };
  static bool isFinal(std::uint32_t state) { return state == Aborted || state == Error || state == Succeeded; }

  // How long a task-loading thread waits for a restored task's folder.
  static constexpr std::chrono::milliseconds kClipWaitTimeout{30000};

  // parent is null on the export road (the executor owns the notifier).
  // folders: where a restored queued task looks for its clip's folder (null:
  // nowhere). A trim record without ParamTrim is refused by the task manager
  // before it gets here; here its trim value is left as it is.
  TaskDataNotifier(QObject* parent, CClipDataNotifier* clip, const TaskRecord& record,
                   TaskFolderAccess* folders = nullptr);
  ~TaskDataNotifier() override;

  // The folder a restored task's clip is looked for in: the one that holds
  // it (empty when the path names none).
  static QString clipFolderOf(const QString& clipPath);
  // Waits until the clip of a restored task has been looked for, a stop was
  // asked for (stopWaiting) or the time-out passed; loaded = clipLoaded,
  // which is also returned.
  bool waitClipReady(bool& loaded, std::chrono::milliseconds timeout = kClipWaitTimeout);
  // Ends every present and later waitClipReady at once.
  void stopWaiting();

  void setState(std::uint32_t newState);
  void applyTranscodeState();
  std::uint32_t transcodeState() const;
  // " [reason]" of the error code, then the engine's words on the failure.
  QString reasonText() const;
  // What the engine said of the job's end: why it failed, the files it left
  // unfinished ("unfinished output: <path>"), joined by "; " after one
  // space; empty when it said nothing.
  QString endDetailText() const;
  void rangeTimecodeTexts(QString& in, QString& out) const;
  QString sourcePath() const;
  void composeMail(QString& status, QString& body) const;
  // Hands the mail to the mail thread (nothing without recipients or mailer).
  void sendMail(const QString& recipients, const QString& subject, const QString& body) const;
  // Composes the notice for status and sends it to recipients when any.
  void notify(const QString& recipients, const QString& status) const;

  QDateTime startTime() const;
  void setStartTime(const QDateTime& time);
  QDateTime endTime() const;
  void setEndTime(const QDateTime& time);
  std::uint32_t state() const;
  // The result the executor owns (not owned here).
  void attachResult(corvel::CTranscodeResult* result);
  corvel::CTranscodeResult* result() const;
  TaskRecord record() const;
  void setStateText(const QString& text);
  // The task queue window: a restored row gives its task the audio output
  // the job list kept (format FORMAT_TYPE_BWF with a ParamBWF, or none).
  void setAudio(std::uint32_t format, const boost::any& param);
  corvel::IClip* clip() const;
  std::uint64_t firstFrame() const;
  std::uint64_t lastFrame() const;
  QString formatName() const { return m_formatName; }
  bool clipLoaded() const;
  void setMailer(TaskMailer* mailer) { m_mailer = mailer; }
  TaskMailer* mailer() const { return m_mailer; }

 signals:
  // The first five hand the executor slot's answer back to the emitter
  // (direct connections).
  bool sigExcute();
  bool sigCancel();
  bool sigPause();
  bool sigResume();
  bool sigDelete();
  void sigTestCanRun(bool&);
  void sigChangePosition(bool);
  void sigStateChange(TaskDataNotifier*);
  void sigProgressChange(TaskDataNotifier*);
  void sigStateDelete(TaskDataNotifier*);

 public slots:
  void slotUpdateClip(CClipListNotifier* list);

 private:
  // The time texts of a mail; the clock is read once per notice.
  static QString timeText(const QDateTime& time);
  // A restored task whose clip was looked for and not found fails: state
  // Error, status text "Error" (shown with the reason "Invalid Clip").
  void failMissingClip();

  mutable std::mutex m_dataMutex;
  corvel::IClip* m_clip = nullptr;
  std::uint64_t m_firstFrame = 0;
  std::uint64_t m_lastFrame = 0;
  QString m_formatName;
  TaskRecord m_record;
  corvel::CTranscodeResult* m_result = nullptr;
  QDateTime m_startTime;
  QDateTime m_endTime;
  std::uint32_t m_state = Queued;
  TaskMailer* m_mailer = nullptr;

  // The wait for a restored task's clip.
  mutable std::mutex m_mutex;
  std::condition_variable m_waitCondition;
  bool m_clipLoaded = false;    // guarded by m_mutex
  bool m_stopWaiting = false;   // guarded by m_mutex
};
