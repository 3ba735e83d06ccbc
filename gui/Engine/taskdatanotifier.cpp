/*
 * Holds one transcode task: its record, source clip, frame range, state, times and result, and
 * mails the listed people when the state changes. The constructor takes a live clip at once or,
 * for a restored record, has the clip's folder loaded and lets slotUpdateClip match the clip by
 * path, while waitClipReady blocks until that search ends. Later, setState takes changes asked for
 * by callers and applyTranscodeState those the engine's result reports. m_mutex guards the search
 * flags behind the wait condition, m_dataMutex the task's data; the latter is released before a
 * mail is composed, because composeMail locks it again.
 */
#include "Engine/taskdatanotifier.h"

#include "Engine/SendMail/mailtemplate.h"
#include "Engine/TaskManager/taskfolderaccess.h"
#include "Engine/TaskManager/taskmailer.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/ccliplistnotifier.h"
#include "capplog.h"

#include <fendrel/Clip.h>
#include <fendrel/Timecode.h>

#include <string>

namespace {

const char* const kTaskDataNotifierSource = "taskdatanotifier";

constexpr std::uint32_t kFormatNone = corvel::FORMAT_NONE;

// The part of a path before its last "/" (empty when it has none).
QString cutBeforeLastSlash(const QString& path) {
  const qsizetype at = path.lastIndexOf(QLatin1Char('/'));
  return at < 0 ? QString() : path.left(at);
}

// The part after the last "/" (the whole text when it has none).
QString afterLastSlash(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The folder of a path, up to and including its last "/".
QString folderOf(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }

// A file number in a field of `digits` zeros, cut to its last digits when
// longer; with no field width the number as it is (as "%d" writes it).
QString fieldNumber(std::uint64_t number, int digits) {
  // With four digits, 7 becomes "0007" and 12345 becomes "2345"; with a width of 0 both stay as
  // they are.
  QString text = QString::number(number);
  if (digits <= 0) return text;
  if (text.size() > digits) return text.right(digits);
  return text.rightJustified(digits, QLatin1Char('0'));
}

// Codes outside the listed ones, whatever they mean, read as "Invalid Clip". These texts are not
// passed through tr(), so the reason in a mail stays English.
QString reasonForCode(corvel::RESULT code) {
  switch (static_cast<std::uint32_t>(code)) {
    case 0x80000001u: return QStringLiteral("Unknown error");
    case 0x81000002u: return QStringLiteral("Buffer error");
    case 0x8100000Bu: return QStringLiteral("Cannot open file");
    case 0x8100000Cu: return QStringLiteral("Read error");
    case 0x8100000Du: return QStringLiteral("Write error");
    case 0x82000002u: return QStringLiteral("Invalid parameter");
    case 0x82000011u: return QStringLiteral("File already exist");
    default: return QStringLiteral("Invalid Clip");
  }
}

// A null clip and a failed query both give an empty path, which callers cannot tell apart.
QString clipPathOf(corvel::IClip* clip) {
  if (clip == nullptr) return {};
  std::wstring path;
  if (corvel::Failed(clip->GetClipPath(&path))) return {};
  return QString::fromStdWString(path);
}

// The engine call takes a 32-bit frame number, so a larger one gives an empty text instead of
// being cut to a wrong frame.
QString timecodeAt(corvel::IClip* clip, std::uint64_t frame) {
  if (clip == nullptr || frame > 0xFFFFFFFFu) return {};
  corvel::CTimecode timecode;
  if (corvel::Failed(clip->GetTimecodeAt(static_cast<std::uint32_t>(frame), &timecode))) return {};
  return QString::fromStdWString(timecode.GetString(true, false));
}

// Sets the trim value of a trim job's ParamTrim; false when the record has
// none.
bool refreshTrimValue(TaskRecord& record, int trimValue) {
  if (record.transcodeParam.video_format != corvel::FORMAT_TYPE_MXF) return true;
  // The pointer form of any_cast gives null when the parameter is empty or of another type, where
  // the reference form would throw. Records of other video formats have left above, untouched and
  // counted as success.
  auto* trim = boost::any_cast<corvel::ParamTrim>(&record.transcodeParam.video_param);
  if (trim == nullptr) return false;
  trim->nrt_slot = trimValue;
  return true;
}

}  // namespace

// True only for an MXF record whose video parameter is empty or not a ParamTrim, the same case in
// which refreshTrimValue returns false. Records of other formats never count as lacking one.
bool trimRecordLacksParam(const TaskRecord& record) {
  return record.transcodeParam.video_format == corvel::FORMAT_TYPE_MXF &&
         boost::any_cast<corvel::ParamTrim>(&record.transcodeParam.video_param) == nullptr;
}

// With an engine clip, the names and range in the record are overwritten from that clip and the
// task is ready to queue. Without one, the record keeps its stored path and range, and the clip
// has to be found again through folders before the task can run.
TaskDataNotifier::TaskDataNotifier(QObject* parent, CClipDataNotifier* clip, const TaskRecord& record,
                                   TaskFolderAccess* folders)
    : QObject(parent), m_record(record) {
  if (clip != nullptr) m_formatName = clip->formatName();
  corvel::IClip* engineClip = clip != nullptr ? clip->getIClip() : nullptr;
  if (engineClip != nullptr) {
    m_clip = engineClip;
    // Source 3: the clip's EDL item with its handles, as clampEdlMarks held
    // it inside the clip; the other sources' ranges as the clip gives them.
    // Both are counted from the clip's start.
    const int source = clip->timecodeSource();
    if (source == 3) {
      const EdlItemInfo edl = clip->edlInfo();
      m_firstFrame = edl.exportIn;
      m_lastFrame = edl.exportOut;
    } else {
      m_firstFrame = clip->getInFrame(source);
      const std::int32_t out = clip->getOutFrame(source);
      // A negative out frame becomes 0; cast directly to the unsigned 64-bit field it would turn
      // into an enormous frame number.
      m_lastFrame = out < 0 ? 0 : static_cast<std::uint64_t>(out);
    }
    m_record.fileName = clip->fileName();
    m_record.clipPath = clip->clipPath();
    m_record.inFrame = static_cast<std::uint32_t>(m_firstFrame);
    m_record.outFrame = static_cast<std::uint32_t>(m_lastFrame);
    m_record.stateText = tr("Queued");
    refreshTrimValue(m_record, clip->getTrimValue());
    return;
  }
  // Stays NoInput for a record that is not queued, or when there are no folders to search; only a
  // queued task needs its clip back.
  m_state = NoInput;
  if (m_record.stateText != tr("Queued") || folders == nullptr) return;
  // The clip is looked for in the folder that holds it: an ordinary folder
  // lists its own files, a card's clip folder the clips of its index.
  const QString folder = clipFolderOf(m_record.clipPath);
  CClipListNotifier* list = nullptr;
  if (!folder.isEmpty()) folders->loadFolder(folder, &list);
  if (list == nullptr) {
    // No folder with clips there: the clip is gone, and so looked for.
    failMissingClip();
    // The search is over even though it failed, so a later waitClipReady returns at once instead
    // of running into its timeout.
    std::lock_guard lock(m_mutex);
    m_clipLoaded = true;
    return;
  }
  // A direct connection runs the slot in the thread that emits the update, so this object's own
  // thread needs no running event loop for the search to finish.
  connect(list, &CClipListNotifier::sigNotifyClipListUpdate, this, &TaskDataNotifier::slotUpdateClip,
          Qt::DirectConnection);
}

// "/media/a/clip.mxf" gives "/media/a". For "/clip.mxf" the cut would leave nothing, so the root
// is returned explicitly. A path without a slash gives an empty folder, which the constructor
// treats as a missing clip.
QString TaskDataNotifier::clipFolderOf(const QString& clipPath) {
  const qsizetype at = clipPath.lastIndexOf(QLatin1Char('/'));
  if (at == 0) return QStringLiteral("/");
  return cutBeforeLastSlash(clipPath);
}

void TaskDataNotifier::failMissingClip() {
  // record() locks m_dataMutex itself, so the message is written before the lock below is taken.
  CAppLog::write(CAppLog::LOG_WARN, kTaskDataNotifierSource, __LINE__, "TaskDataNotifier::failMissingClip",
                 "The clip of a restored task is not found: %s", record().clipPath.toUtf8().constData());
  std::lock_guard lock(m_dataMutex);
  // A final state is kept, but the text changes to "Error" in either case.
  if (!isFinal(m_state)) m_state = Error;
  m_record.stateText = tr("Error");
}

TaskDataNotifier::~TaskDataNotifier() = default;

// Waits until the clip search has ended, stopWaiting is called or the timeout passes. The
// condition is tested before sleeping, so a search already finished returns at once. True means
// only that the search ended: a clip that was not found also counts, and clip() or state() tells
// the two apart.
bool TaskDataNotifier::waitClipReady(bool& loaded, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  m_waitCondition.wait_for(lock, timeout, [this] { return m_clipLoaded || m_stopWaiting; });
  loaded = m_clipLoaded;
  return loaded;
}

// Releases present waiters, and later ones too, since the flag stays set. Their waitClipReady
// returns false unless the search had already ended.
void TaskDataNotifier::stopWaiting() {
  std::lock_guard lock(m_mutex);
  m_stopWaiting = true;
  m_waitCondition.notify_all();
}

bool TaskDataNotifier::clipLoaded() const {
  std::lock_guard lock(m_mutex);
  return m_clipLoaded;
}

// Ends the search for a restored task's clip, once, when its folder's list is updated. The data is
// settled first and m_clipLoaded set last, so a thread released from waitClipReady finds the clip,
// or the error, already in place.
void TaskDataNotifier::slotUpdateClip(CClipListNotifier* list) {
  CAppLog::write(CAppLog::LOG_INFO, kTaskDataNotifierSource, __LINE__, "TaskDataNotifier::slotUpdateClip", "TaskDataNotifier::slotUpdateClip");
  bool found = false;
  if (list != nullptr) {
    const QString wanted = record().clipPath;
    for (CClipDataNotifier* candidate : list->clipList()) {
      corvel::IClip* engineClip = candidate != nullptr ? candidate->getIClip() : nullptr;
      // Compared with the path the engine reports, not the notifier's own; of several entries with
      // the same path the first one wins.
      if (engineClip == nullptr || clipPathOf(engineClip) != wanted) continue;
      const int trimValue = candidate->getTrimValue();
      // Held only to the end of this loop pass, so that failMissingClip and result() can take the
      // same mutex below.
      std::lock_guard lock(m_dataMutex);
      m_clip = engineClip;
      // The range is the one stored in the record, not the clip's full length; only the trim value
      // is read afresh from the clip.
      m_firstFrame = m_record.inFrame;
      m_lastFrame = m_record.outFrame;
      if (!isFinal(m_state)) m_state = Queued;
      refreshTrimValue(m_record, trimValue);
      found = true;
      break;
    }
  }
  // Looked for and not there: a failed task the list can drop, not one
  // that waits for ever.
  if (!found) failMissingClip();
  // A result already attached has the last word: its state replaces the Queued or Error just set.
  if (result() != nullptr) applyTranscodeState();
  if (list != nullptr) disconnect(list, &CClipListNotifier::sigNotifyClipListUpdate, this, &TaskDataNotifier::slotUpdateClip);
  CAppLog::write(CAppLog::LOG_INFO, kTaskDataNotifierSource, __LINE__, "TaskDataNotifier::slotUpdateClip", "TaskDataNotifier::slotUpdateClip end");
  std::lock_guard lock(m_mutex);
  m_clipLoaded = true;
  m_waitCondition.notify_all();
}

// Accepts only states a caller may ask for; others, Running for example, are ignored because they
// come from the engine through applyTranscodeState. A task in a final state refuses everything
// except Error, which overwrites any state. Recipients and status word are picked under the lock
// and used after it.
void TaskDataNotifier::setState(std::uint32_t newState) {
  QString recipients;
  QString status;
  {
    std::lock_guard lock(m_dataMutex);
    switch (newState) {
      case Queued:
      case Paused:
      case Aborted:
      case NoInput:
        if (isFinal(m_state)) return;
        m_state = newState;
        if (newState == Aborted) {
          m_record.stateText = tr("Aborted");
          // Set before the mail is composed, so the notice about an aborted task carries its end
          // time.
          m_endTime = QDateTime::currentDateTime();
          recipients = m_record.mailAborted;
          status = tr("Aborted");
        } else if (newState == Paused) {
          recipients = m_record.mailPause;
          status = tr("Paused");
        }
        break;
      case Error:
        m_state = Error;
        recipients = m_record.mailError;
        status = tr("Error");
        break;
      default:
        return;
    }
  }
  // Outside the lock, because composeMail takes m_dataMutex again. For Queued and NoInput the
  // recipients are still empty and nothing is sent.
  notify(recipients, status);
}

// Copies the engine's state into the task without the final-state test of setState, and sends no
// mail. An engine state with no counterpart leaves m_state alone, yet the signal is still emitted,
// after the lock is released.
void TaskDataNotifier::applyTranscodeState() {
  corvel::CTranscodeResult* current = result();
  if (current == nullptr) return;
  std::uint32_t mapped = 0xFFFFFFFFu;
  switch (current->GetTranscodeState()) {
    case corvel::CTranscodeResult::TRANSCODE_STATE_RUNNING: mapped = Running; break;
    case corvel::CTranscodeResult::TRANSCODE_STATE_PAUSE_REQUESTED: mapped = Pausing; break;
    case corvel::CTranscodeResult::TRANSCODE_STATE_CANCEL_REQUESTED: mapped = Aborting; break;
    case corvel::CTranscodeResult::TRANSCODE_STATE_PAUSED: mapped = Paused; break;
    case corvel::CTranscodeResult::TRANSCODE_STATE_ABORTED: mapped = Aborted; break;
    case corvel::CTranscodeResult::TRANSCODE_STATE_FINISHED: mapped = Succeeded; break;
    case corvel::CTranscodeResult::TRANSCODE_STATE_ERROR: mapped = Error; break;
    default: break;
  }
  if (mapped != 0xFFFFFFFFu) {
    std::lock_guard lock(m_dataMutex);
    m_state = mapped;
  }
  emit sigStateChange(this);
}

// Without a result the answer is the error state, so a caller cannot take the task for a running
// one.
std::uint32_t TaskDataNotifier::transcodeState() const {
  corvel::CTranscodeResult* current = result();
  return current == nullptr ? corvel::CTranscodeResult::TRANSCODE_STATE_ERROR : current->GetTranscodeState();
}

// A read error with the detail "a\nb" gives " [Read error] a; b". Without a result only " []" is
// left.
QString TaskDataNotifier::reasonText() const {
  corvel::CTranscodeResult* current = result();
  const QString reason = current == nullptr ? QString() : reasonForCode(current->GetErrorResult());
  return tr(" [") + reason + QStringLiteral("]") + endDetailText();
}

QString TaskDataNotifier::endDetailText() const {
  corvel::CTranscodeResult* current = result();
  if (current == nullptr) return {};
  // Empty lines are dropped, so a detail made of line breaks alone counts as no detail and adds
  // not even a space.
  QStringList lines = QString::fromStdWString(current->GetErrorString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (lines.isEmpty()) return {};
  return QStringLiteral(" ") + lines.join(QStringLiteral("; "));
}

// Offsets both ends of the range from the clip's start timecode, in the start's own frame mode. On
// any failure in and out keep what the caller put there. The clip and both ends are copied under
// one lock, so they belong together, and the engine is asked after it.
void TaskDataNotifier::rangeTimecodeTexts(QString& in, QString& out) const {
  corvel::IClip* engineClip = nullptr;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  {
    std::lock_guard lock(m_dataMutex);
    engineClip = m_clip;
    first = m_firstFrame;
    last = m_lastFrame;
  }
  if (engineClip == nullptr || first > 0xFFFFFFFFu || last > 0xFFFFFFFFu) return;
  corvel::IClipMeta* meta = nullptr;
  if (corvel::Failed(engineClip->GetClipMeta(&meta)) || meta == nullptr) return;
  corvel::CTimecode start;
  if (corvel::Failed(meta->GetStartTimecode(&start)) || !start.IsValid()) return;
  const corvel::CTimecode inCode = start + corvel::CTimecode(static_cast<std::uint32_t>(first), start.GetFrameMode());
  const corvel::CTimecode outCode = start + corvel::CTimecode(static_cast<std::uint32_t>(last), start.GetFrameMode());
  in = QString::fromStdWString(inCode.GetString(true, false));
  out = QString::fromStdWString(outCode.GetString(true, false));
}

QString TaskDataNotifier::sourcePath() const { return clipPathOf(clip()); }

// A time never set is an invalid QDateTime, which formats as an empty text and is shown as "--".
QString TaskDataNotifier::timeText(const QDateTime& time) {
  const QString text = time.toString(QStringLiteral("yyyy-MM-dd    hh:mm:ss"));
  return text.isEmpty() ? tr("--") : text;
}

// On entry status is the plain status word, such as "Error"; on return it is the mail's subject
// line. Everything it needs is copied under one lock first, so the mail describes a single moment
// and no engine call runs while the lock is held.
void TaskDataNotifier::composeMail(QString& status, QString& body) const {
  TaskRecord job;
  QDateTime start;
  QDateTime end;
  corvel::IClip* engineClip = nullptr;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  {
    std::lock_guard lock(m_dataMutex);
    job = m_record;
    start = m_startTime;
    end = m_endTime;
    engineClip = m_clip;
    first = m_firstFrame;
    last = m_lastFrame;
  }
  const QString source = clipPathOf(engineClip);
  const QString inText = timecodeAt(engineClip, first);
  const QString outText = timecodeAt(engineClip, last);
  const QString target = QString::fromStdWString(job.transcodeParam.output_path);
  const std::uint32_t video = job.transcodeParam.video_format;

  // Names are put together by concatenation: a "%" in a clip or base name
  // stays as it is.
  QString baseName = afterLastSlash(source);
  // Only the last extension goes: "A.B.mxf" leaves "A.B".
  if (const qsizetype dot = baseName.lastIndexOf(QLatin1Char('.')); dot >= 0) baseName.truncate(dot);
  QString folder = folderOf(target);
  QString fileName;
  if (target.right(4).toUpper() == tr(".CSV")) {
    fileName = baseName + QStringLiteral(".csv");
  } else if (video == kFormatNone) {
    // The "%02d" is meant to appear in the mail as it is, as a pattern for the numbered audio
    // files.
    fileName = baseName + QStringLiteral("_%02d.wav");
  } else {
    const QString name = afterLastSlash(target);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot);
    const qsizetype percent = name.lastIndexOf(QLatin1Char('%'));
    const QString prefix = percent < 0 ? name : name.left(percent);
    int digits = 0;
    // Reads the field width from the two characters before the "d" of a pattern: in "shot%08d.dpx"
    // they are "08", so the width is 8. The test for 3 keeps the start position from going
    // negative. Text that is not a number leaves the width at 0.
    if (const qsizetype targetDot = target.lastIndexOf(QLatin1Char('.')); targetDot >= 3) {
      bool ok = false;
      const int value = target.mid(targetDot - 3, 2).toInt(&ok, 10);
      if (ok && value > 0) digits = value;
    }
    const std::uint64_t firstNumber = job.transcodeParam.start_number;
    // An out frame before the in frame would wrap around in unsigned arithmetic, so it counts as a
    // range of one.
    const std::uint64_t lastNumber = firstNumber + (last >= first ? last - first : 0);
    fileName = prefix;
    const bool singleFile = video == corvel::FORMAT_TYPE_MXF || video == corvel::FORMAT_TYPE_PRORES ||
                            video == corvel::FORMAT_TYPE_VESP || video == corvel::FORMAT_TYPE_HELVO ||
                            video == corvel::FORMAT_TYPE_TAVRINHELVO;
    // An image sequence is shown by its first and last file. With "shot%04d.dpx", start number 5
    // and frames 10 to 14 this gives "shot0005.dpx~shot0009.dpx"; the single-file formats keep
    // just the prefix.
    if (!singleFile) {
      fileName = prefix + fieldNumber(firstNumber, digits) + ext + tr("~") + prefix + fieldNumber(lastNumber, digits) + ext;
    }
    if (job.transcodeParam.audio_format != kFormatNone) fileName += QStringLiteral(" , ") + baseName + QStringLiteral("_%02d.wav");
  }

  QString statusText = status;
  if (status == tr("Error")) statusText += reasonText();
  const QString subject = QStringLiteral("Quillmar Notification[TASK ") + status.toUpper() + QStringLiteral("]");
  const QString startText = timeText(start);
  QString endText = timeText(end);
  // These notices concern a task that has not ended, so an end time left from before is hidden.
  // The test must come before status is overwritten with the subject.
  if (status == tr("Paused") || status == tr("Resume") || status == tr("Start")) endText = tr("--");
  status = subject + tr(" ") + afterLastSlash(source);
  body = mailtemplate::fill(mailtemplate::load(mailtemplate::kStateMail),
                            {{QStringLiteral("$Status"), statusText},
                             {QStringLiteral("$StartTime"), startText},
                             {QStringLiteral("$EndTime"), endText},
                             {QStringLiteral("$SourceFileName"), source},
                             {QStringLiteral("$InPoint"), inText},
                             {QStringLiteral("$OutPoint"), outText},
                             {QStringLiteral("$TargetPath"), folder},
                             {QStringLiteral("$TargetFileName"), fileName}});
}

void TaskDataNotifier::sendMail(const QString& recipients, const QString& subject, const QString& body) const {
  if (m_mailer == nullptr || recipients.isEmpty()) return;
  m_mailer->post(TaskMail{recipients, subject, body});
}

// Tests recipients and mailer first, so no clip is queried for a mail nobody gets. The subject
// starts as the status word because composeMail reads it before replacing it.
void TaskDataNotifier::notify(const QString& recipients, const QString& status) const {
  if (recipients.isEmpty() || m_mailer == nullptr) return;
  QString subject = status;
  QString body;
  composeMail(subject, body);
  sendMail(recipients, subject, body);
}

QDateTime TaskDataNotifier::startTime() const {
  std::lock_guard lock(m_dataMutex);
  return m_startTime;
}

void TaskDataNotifier::setStartTime(const QDateTime& time) {
  std::lock_guard lock(m_dataMutex);
  m_startTime = time;
}

QDateTime TaskDataNotifier::endTime() const {
  std::lock_guard lock(m_dataMutex);
  return m_endTime;
}

void TaskDataNotifier::setEndTime(const QDateTime& time) {
  std::lock_guard lock(m_dataMutex);
  m_endTime = time;
}

std::uint32_t TaskDataNotifier::state() const {
  std::lock_guard lock(m_dataMutex);
  return m_state;
}

void TaskDataNotifier::attachResult(corvel::CTranscodeResult* result) {
  std::lock_guard lock(m_dataMutex);
  m_result = result;
}

// The lock covers reading the pointer only, not what the caller then does with the result.
corvel::CTranscodeResult* TaskDataNotifier::result() const {
  std::lock_guard lock(m_dataMutex);
  return m_result;
}

// Returns a copy, so the caller can read it at leisure while other threads change the task.
TaskRecord TaskDataNotifier::record() const {
  std::lock_guard lock(m_dataMutex);
  return m_record;
}

// Changes only the shown text; m_state is left as it was and no signal is emitted.
void TaskDataNotifier::setStateText(const QString& text) {
  std::lock_guard lock(m_dataMutex);
  m_record.stateText = text;
}

// Format and parameter change under one lock, so a copy from record() never pairs the new format
// with the old parameter.
void TaskDataNotifier::setAudio(std::uint32_t format, const boost::any& param) {
  std::lock_guard lock(m_dataMutex);
  m_record.transcodeParam.audio_format = format;
  m_record.transcodeParam.audio_param = param;
}

corvel::IClip* TaskDataNotifier::clip() const {
  std::lock_guard lock(m_dataMutex);
  return m_clip;
}

// Code that needs both ends of the range from the same moment copies them under one lock, as
// composeMail does, instead of calling this and lastFrame() in turn.
std::uint64_t TaskDataNotifier::firstFrame() const {
  std::lock_guard lock(m_dataMutex);
  return m_firstFrame;
}

std::uint64_t TaskDataNotifier::lastFrame() const {
  std::lock_guard lock(m_dataMutex);
  return m_lastFrame;
}
