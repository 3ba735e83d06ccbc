/*
 * Fills and runs the table of the export queue: tasks arrive from the manager through slotTaskAdd,
 * get a row, and from then on their signals rewrite the row's cells while the buttons send
 * requests back as signals. The shared state is m_rows, whose index must equal the table's row
 * number; adding, clearing and moving rows change both together. Engine state (transcodeState) and
 * task state (state) are read side by side, since an idle transcode may still be queued, paused,
 * aborted or failed. Saved rows come back through the same path as new ones while the constructor
 * runs, and closeQueue writes them out once.
 */
#include "TaskQueue/taskqueue.h"

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "CommonUi/customcontrols.h"
#include "CommonUi/customstyle.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/taskdatanotifier.h"
#include "Engine/taskmanager.h"
#include "TaskQueue/taskqueuelist.h"
#include "capplog.h"

#include <fendrel/Clip.h>
#include <fendrel/Structure.h>
#include <fendrel/TranscodeParam.h>
#include <fendrel/TranscodeResult.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStandardPaths>
#include <QStyleOption>
#include <QUrl>

#include <algorithm>
#include <string>

namespace {

const char* const kTaskQueueSource = "TaskQueue\\taskqueue";

using TS = corvel::CTranscodeResult;

QString tq(const char* text) { return QCoreApplication::translate("CTaskQueue", text); }

// The line number comes from the caller, because __LINE__ taken here would name this helper each
// time. The text goes through "%s", so a percent sign in it is printed and not read as a format.
void trace(int line, const char* function, const char* text) {
  CAppLog::write(CAppLog::LOG_INFO, kTaskQueueSource, line, function, "%s", text);
}

// An invalid time gives an empty text, which is why callers test the result for empty and put "--"
// in its place.
QString clockText(const QDateTime& time) { return time.toString(QStringLiteral("hh:mm:ss")); }

// The part after the last "/" (the whole text when it has none).
QString afterLastSlash(const QString& text) { return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1); }

// The text before position at (the whole text when at is negative).
QString cutAt(const QString& text, qsizetype at) { return at < 0 ? text : text.left(at); }

// Cut one character before the last c (the whole text when c is absent or
// the position falls before the start).
QString cutBefore(const QString& text, QChar c) {
  const qsizetype at = text.lastIndexOf(c);
  // This also drops the separator before c: in "shot_%07d.dpx" the '%' is at 5, so left(4) gives
  // "shot".
  return at < 1 ? text : text.left(at - 1);
}

// Keeps the character before c, unlike cutBefore: "shot_%07d.dpx" cut at '%' gives "shot_", and
// "clip.mov" cut at '.' gives "clip".
QString cutAtLast(const QString& text, QChar c) { return cutAt(text, text.lastIndexOf(c)); }

// Looks at the state text in the task's record, not at state(). The comparison is with the
// translated word, so whatever writes that text has to use the same translation.
bool isTaskQueued(const TaskDataNotifier& task) { return task.record().stateText == tq("Queued"); }

// The Target text and the Output text of a new task.
void targetTexts(const TaskRecord& record, const QString& name, const QString& input, const QString& source,
                 QString& target, QString& output) {
  // Only the BWF audio format adds a WAV part to the texts. The audio file name is then shown
  // after the video name, joined by "+".
  const bool wav = record.transcodeParam.audio_format == corvel::FORMAT_TYPE_BWF;
  // For the image sequences: "shot_%07d.dpx" becomes "shot_%07d.dpx+shot.wav", without the
  // separator before the frame number.
  const QString perFrameWav = name + QStringLiteral("+") + cutBefore(name, QLatin1Char('%')) + QStringLiteral(".wav");
  // For DNXHD and MXF: the cut falls right at the '%', so a separator before it stays. A name
  // without '%' is kept whole, and "clip.mxf" becomes "clip.mxf+clip.mxf.wav".
  const QString atPercentWav = name + QStringLiteral("+") + cutAtLast(name, QLatin1Char('%')) + QStringLiteral(".wav");
  output = name;
  switch (record.transcodeParam.video_format) {
    case 0:
      target = tq("unknown");
      break;
    case corvel::FORMAT_TYPE_DPX:
      target = wav ? tq("DPX+WAV") : tq("DPX");
      if (wav) output = perFrameWav;
      break;
    case corvel::FORMAT_TYPE_TIFF:
      target = wav ? tq("TIFF+WAV") : tq("TIFF");
      if (wav) output = perFrameWav;
      break;
    case corvel::FORMAT_TYPE_EXR:
      target = wav ? tq("OpenEXR+WAV") : tq("OpenEXR");
      if (wav) output = perFrameWav;
      break;
    case corvel::FORMAT_TYPE_DNXHD:
      target = wav ? tq("DNXHD+WAV") : tq("DNXHD");
      if (wav) output = atPercentWav;
      break;
    case corvel::FORMAT_TYPE_PRORES:
      target = wav ? tq("ProRes+WAV") : tq("ProRes");
      // The extension is replaced here instead of a frame number: "clip.mov" becomes
      // "clip.mov+clip.wav".
      if (wav) output = name + QStringLiteral("+") + cutAtLast(name, QLatin1Char('.')) + QStringLiteral(".wav");
      break;
    case corvel::FORMAT_TYPE_VESP:
      target = tq("Vesp");
      break;
    case corvel::FORMAT_TYPE_HELVO:
      target = tq("Helvo");
      break;
    case corvel::FORMAT_TYPE_TAVRINHELVO:
      target = tq("Helvo (Tavrin)");
      break;
    case corvel::FORMAT_TYPE_MXF:
      // Without WAV the target shows the source's own format name, as passed in by fillNewRow.
      target = wav ? tq("RAW+WAV") : source;
      if (wav) output = atPercentWav;
      break;
    case corvel::FORMAT_METADATA_CSV:
      target = tq("CSV");
      break;
    case corvel::FORMAT_NONE:
      target = wav ? tq("WAV") : tq("unknown");
      // With no video the audio file is named after the clip, not after the output name: input
      // "A001.mxf" gives "A001.wav". Without WAV the output text stays the plain name.
      if (wav) output = cutAtLast(input, QLatin1Char('.')) + QStringLiteral(".wav");
      break;
    default:
      target = tq("unknown");
      break;
  }
}

// The progress text: six significant digits, cut (not rounded) one digit
// after the point.
QString progressText(float progress) {
  QString text = QString::asprintf("%g", static_cast<double>(progress));
  const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) {
    // Keeps the point and one digit: "45.678" has its point at 2, is cut to 4 characters and reads
    // "45.6". A whole number such as "50" has no point and gets ".0" added below, so the text
    // keeps one decimal.
    text.truncate(dot + 2);
  } else {
    text += QStringLiteral(".0");
  }
  return text;
}

}  // namespace

// ---- QTableWidgetItemEx ----

QTableWidgetItemEx::QTableWidgetItemEx(int columnCount) : m_columnCount(columnCount) {}

// The holder does not delete its items. Once slotTaskAdd has put them in the table the table owns
// them, and the holder's list is a second set of plain pointers to the same cells.
QTableWidgetItemEx::~QTableWidgetItemEx() = default;

// Makes one item per column without touching the table, so that a row can be filled through
// setRowText before it is inserted. Call it once per holder: a second call would replace the list
// and lose track of the first items.
bool QTableWidgetItemEx::createItems() {
  auto items = QSharedPointer<QList<QTableWidgetItem*>>::create();
  for (int column = 0; column < m_columnCount; ++column) {
    auto* item = new QTableWidgetItem();
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    items->append(item);
  }
  m_items = items;
  return true;
}

void QTableWidgetItemEx::deleteItems() {
  if (m_items == nullptr) return;
  // Taken by reference so that the entries in the list become null. setRowText and saveTask test
  // for null, and a second call deletes nothing. A QTableWidgetItem that is deleted while in a
  // table takes itself out of it.
  for (QTableWidgetItem*& item : *m_items) {
    delete item;
    item = nullptr;
  }
}

// ---- CTaskQueue ----

CTaskQueue::CTaskQueue(QWidget* parent, TaskManager* manager, std::unique_ptr<TaskQueueListFile> listFile)
    : CCustomWidget(parent, -1), m_manager(manager), m_listFile(std::move(listFile)) {
  trace(__LINE__, "CTaskQueue::CTaskQueue", "TaskQueue Constructor");
  m_ui.setupUi(this);
  InitTable();
  m_nextId = 1;
  m_refreshEnabled = true;
  m_folderOpener = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };

  CustomColorTableWidget* table = m_ui.m_wiTable;
  table->installEventFilter(this);
  table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_tableStyle = std::make_unique<CustomStyle>();
  table->setStyle(m_tableStyle.get());
  // A status cut by its column (an error's cause) shows whole over it.
  showCutCellTextAsToolTip(table);

  // Connected before loadTask below, because restored tasks also reach the table through this
  // signal.
  if (m_manager != nullptr) connect(m_manager, &TaskManager::sigTaskSubmited, this, &CTaskQueue::slotTaskAdd);
  connect(m_ui.m_btnUp, &QPushButton::clicked, this, &CTaskQueue::slotUpBtn);
  connect(m_ui.m_btnDown, &QPushButton::clicked, this, &CTaskQueue::slotDownBtn);
  connect(m_ui.m_btnPause, &QPushButton::clicked, this, &CTaskQueue::slotPauseBtn);
  connect(m_ui.m_btnRun, &QPushButton::clicked, this, &CTaskQueue::slotRunBtn);
  connect(m_ui.m_btnAbort, &QPushButton::clicked, this, &CTaskQueue::slotAbortBtn);
  connect(m_ui.m_btnClear, &QPushButton::clicked, this, &CTaskQueue::slotClearBtn);
  connect(m_ui.m_btnAbortAll, &QPushButton::clicked, this, &CTaskQueue::slotAbortAllBtn);
  connect(table, &QTableWidget::itemSelectionChanged, this, &CTaskQueue::slotButtonsChange);
  connect(table, &QTableWidget::itemDoubleClicked, this, &CTaskQueue::slotitemDoubleClicked);
  connect(table, &QTableWidget::itemClicked, this, &CTaskQueue::slotItemClicked);

  // Comes last: rows made during the load need the columns, the number counter and the connection
  // to the manager, all set up above.
  loadTask();
  trace(__LINE__, "CTaskQueue::CTaskQueue", "TaskQueue Constructor end");
}

CTaskQueue::~CTaskQueue() {
  trace(__LINE__, "CTaskQueue::~CTaskQueue", "TaskQueue Destructor");
  // The table goes with the panel's children; it must not keep a style
  // that is gone.
  m_ui.m_wiTable->setStyle(nullptr);
  m_tableStyle.reset();
  trace(__LINE__, "CTaskQueue::~CTaskQueue", "TaskQueue Destructor end");
}

void CTaskQueue::setFolderOpener(FolderOpener opener) { m_folderOpener = std::move(opener); }

void CTaskQueue::InitTable() {
  trace(__LINE__, "CTaskQueue::InitTable", "CTaskQueue::InitTable");
  QTableWidget* table = m_ui.m_wiTable;
  table->setRowCount(0);
  table->setColumnCount(ColumnCount);
  table->setAlternatingRowColors(true);
  table->setHorizontalHeaderLabels({tq("ID"), tq("Input"), tq("Output"), tq("Status"), tq("In Point"),
                                    tq("Out Point"), tq("Submit Time"), tq("Start Time"), tq("End Time"),
                                    tq("Progress"), tq("Source"), tq("Target")});
  QHeaderView* header = table->horizontalHeader();
  header->setSectionsClickable(false);
  // The mode for all columns has to be set before the one for the Target column, or it would
  // overwrite the stretch and the last column would no longer fill the width.
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSectionResizeMode(ColTarget, QHeaderView::Stretch);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Nothing is selected yet, so the buttons that act on a selection start disabled.
  // evaluateButtons and updateMoveButtons enable them again; Clear and Abort All do not depend on
  // a selection and are left alone.
  m_ui.m_btnAbort->setEnabled(false);
  m_ui.m_btnPause->setEnabled(false);
  m_ui.m_btnRun->setEnabled(false);
  m_ui.m_btnUp->setEnabled(false);
  m_ui.m_btnDown->setEnabled(false);
  trace(__LINE__, "CTaskQueue::InitTable", "CTaskQueue::InitTable end");
}

QString CTaskQueue::cellText(int row, int column) const {
  const QTableWidgetItem* item = m_ui.m_wiTable->item(row, column);
  return item == nullptr ? QString() : item->text();
}

void CTaskQueue::setCell(int row, int column, const QString& text) {
  // A cell that does not exist is passed over. This matters while a row is being made: its task
  // may already report a change, but the table has no items for it yet.
  if (QTableWidgetItem* item = m_ui.m_wiTable->item(row, column)) item->setText(text);
}

// Writes through the holder and not through the table, so it works before the row is inserted.
// Once it is inserted, setCell reaches the same items by row number.
void CTaskQueue::setRowText(QTableWidgetItemEx& row, int column, const QString& text) {
  const auto items = row.items();
  if (items != nullptr && column < items->size() && items->at(column) != nullptr) items->at(column)->setText(text);
}

// Searches by pointer on each call, since Up and Down hand a task from one holder to another and a
// remembered row number would go stale. A null task finds no row, as createTaskRow refuses to make
// one for it.
int CTaskQueue::rowOfTask(TaskDataNotifier* task) const {
  for (qsizetype i = 0; i < m_rows.size(); ++i) {
    if (m_rows.at(i)->taskNotifier() == task) return static_cast<int>(i);
  }
  return -1;
}

void CTaskQueue::collectSelectedRows() {
  m_selectedRows.clear();
  QTableWidget* table = m_ui.m_wiTable;
  // The table answers with one item per selected cell, so a fully selected row turns up once for
  // each of its columns and is kept once here. The order is the table's, not top to bottom;
  // callers that need row order sort the list themselves.
  for (QTableWidgetItem* item : table->selectedItems()) {
    const int row = item->tableWidget() != nullptr ? item->row() : -1;
    if (!m_selectedRows.contains(row)) m_selectedRows.append(row);
  }
}

// ---- adding rows ----

void CTaskQueue::slotTaskAdd(TaskDataNotifier* pTaskDataNotifier) {
  trace(__LINE__, "CTaskQueue::slotTaskAdd", "CTaskQueue::slotTaskAdd");
  TaskDataNotifier* task = pTaskDataNotifier;
  if (task != nullptr) {
    // The signals are connected before the row is made, because fillNewRow may start the task. A
    // change reported during that call finds no table item and is dropped by setCell; fillNewRow
    // reads the resulting state afterwards.
    connect(task, &TaskDataNotifier::sigStateChange, this, &CTaskQueue::slotTranscodeStateChange);
    connect(task, &TaskDataNotifier::sigProgressChange, this, &CTaskQueue::slotProgressChange);
    connect(task, &TaskDataNotifier::sigStateDelete, this, &CTaskQueue::slotTranscodeDelete);
  }
  const QSharedPointer<QTableWidgetItemEx> holder = createTaskRow(task);
  QTableWidget* table = m_ui.m_wiTable;
  if (holder != nullptr) {
    const int row = table->rowCount();
    table->insertRow(row);
    const auto items = holder->items();
    // setItem passes ownership of the item to the table. The holder keeps its pointer, so later
    // writes through either side reach the same cell.
    for (int column = 0; column < items->size(); ++column) table->setItem(row, column, items->at(column));
  }
  // Down is disabled while the selection sits at the bottom. The new row gives it somewhere to go,
  // so the buttons are worked out again.
  if (!m_selectedRows.isEmpty() && !m_ui.m_btnDown->isEnabled()) slotButtonsChange();
  QScrollBar* bar = table->verticalScrollBar();
  if (bar->maximum() != 0) {
    // The range is widened by hand so that the bar can be set beyond its old end, towards the new
    // row. A maximum of 0 means there is nothing to scroll, and the bar is left as it is.
    bar->setRange(0, bar->maximum() + 20);
    bar->setValue(bar->maximum());
  }
  // A task that failed before its row was made (a restored task whose clip
  // was looked for on the loader's thread) shows its failure, not the state
  // its record was saved with.
  if (task != nullptr && task->state() == TaskDataNotifier::Error) slotTranscodeStateChange(task);
  trace(__LINE__, "CTaskQueue::slotTaskAdd", "CTaskQueue::slotTaskAdd end");
}

// Appends the holder to m_rows before it is filled, and slotTaskAdd then inserts the table row at
// the end, so both get the same index. Nothing may add or remove a row in between. A null task
// makes neither a holder nor a row.
QSharedPointer<QTableWidgetItemEx> CTaskQueue::createTaskRow(TaskDataNotifier* task) {
  if (task == nullptr) return {};
  auto holder = QSharedPointer<QTableWidgetItemEx>::create(m_ui.m_wiTable->columnCount());
  m_rows.append(holder);
  holder->createItems();
  holder->setTaskNotifier(task);
  if (task->record().restored) {
    // The Task this record was read from; a restored record that arrives
    // outside a load reads no Task at all.
    const QString id = m_restoringId.value_or(QString());
    // The id serves one row. Cleared here, it cannot be picked up by another restored record that
    // arrives during the same hand-over.
    m_restoringId.reset();
    fillRestoredRow(*holder, *task, id);
  } else {
    fillNewRow(*holder, *task);
  }
  return holder;
}

void CTaskQueue::fillRestoredRow(QTableWidgetItemEx& row, TaskDataNotifier& task, const QString& id) {
  // Rows are numbered afresh in order of arrival; the saved number is not used. Three restored
  // Tasks "0", "1" and "2" get the numbers 1, 2 and 3, and the next new task gets 4.
  setRowText(row, ColId, QString::number(m_nextId));
  m_nextId += 1;
  const auto input = [&](const char* key) { return taskValue(id, true, QLatin1String(key)); };
  const auto output = [&](const char* key) { return taskValue(id, false, QLatin1String(key)); };

  const QString clipPath = input("clipPath");
  setRowText(row, ColInput, afterLastSlash(clipPath));
  const QString name = afterLastSlash(output("OutputName"));

  QString status;
  // Applies only to a task that was still waiting. One that had already ended keeps its saved
  // status and reason even when its clip file has since gone.
  if (!QFileInfo::exists(clipPath) && isTaskQueued(task)) {
    status = tq("Error") + tq(" [Invalid Clip]");
    // The record's text has to follow the cell. isTaskQueued reads the record, and with "Queued"
    // left there Abort would still take the row for a waiting one and Clear would not release it.
    task.setStateText(tq("Error"));
  } else {
    status = input("State");
    if (status == tq("Error")) status += input("Reason");
  }
  setRowText(row, ColStatus, status);
  setRowText(row, ColInPoint, input("MarkInStr"));
  setRowText(row, ColOutPoint, input("MarkOutStr"));
  setRowText(row, ColSubmitTime, input("SubmitTime"));
  setRowText(row, ColStartTime, input("StartTime"));
  setRowText(row, ColEndTime, input("EndTime"));
  setRowText(row, ColProgress, input("Progress"));
  setRowText(row, ColSource, input("Source"));
  const QString target = input("Target");
  setRowText(row, ColTarget, target);

  QString outputText = name;
  if (output("FORMAT_TYPE_AUDIO") == QLatin1String("FORMAT_TYPE_BWF")) {
    corvel::ParamBWF audio;
    bool ok = false;
    // Read as 64 bits, so the whole unsigned 32-bit range fits: "4294967295" is above the signed
    // 32-bit limit but still converts. A missing or unreadable number gives a mask of 0.
    const qlonglong mask = output("PARAM_AUDIO").toLongLong(&ok, 10);
    audio.channel_pairs = ok ? static_cast<std::uint32_t>(mask) : 0;
    task.setAudio(corvel::FORMAT_TYPE_BWF, audio);
    if (target != QLatin1String("wav") && name.contains(QLatin1Char('%'))) {
      // Builds the same text as targetTexts does for an image sequence: "shot_%07d.dpx" is shown
      // as "shot_%07d.dpx+shot.wav".
      outputText = name + QStringLiteral("+") + cutBefore(name, QLatin1Char('%')) + QStringLiteral(".wav");
    } else {
      outputText = name + QStringLiteral(".wav");
    }
  } else {
    // Set in this case too, so that the task's audio setting follows the saved Task whichever
    // branch is taken.
    task.setAudio(corvel::FORMAT_NONE, boost::any());
  }
  setRowText(row, ColOutput, outputText);
}

void CTaskQueue::fillNewRow(QTableWidgetItemEx& row, TaskDataNotifier& task) {
  setRowText(row, ColId, QString::number(m_nextId));
  m_nextId += 1;
  QString input;
  // Without a clip, or when its name cannot be read, the Input cell stays empty and the row is
  // still made.
  if (corvel::IClip* clip = task.clip()) {
    std::wstring name;
    if (corvel::Succeeded(clip->GetClipName(&name))) input = QString::fromStdWString(name);
  }
  setRowText(row, ColInput, input);
  const QString source = task.formatName();
  setRowText(row, ColSource, source);
  setRowText(row, ColSubmitTime, clockText(QDateTime::currentDateTime()));

  // The signal works as a call: its value is the answer of the connected slot, and with none
  // connected Qt returns false. The states read below are those after this attempt, so the emit
  // has to stay ahead of them.
  const bool started = emit task.sigExcute();
  QString start;
  if (started) {
    start = clockText(task.startTime());
    if (start.isEmpty()) start = tq("--");
  } else if (task.state() != TaskDataNotifier::Error) {
    // Reached when the task was not started but did not fail either. For a failed task the text
    // stays empty here, and slotTaskAdd fills in the time once the row is in the table.
    start = tq("--");
  }
  QString end = tq("--");
  QString status;
  switch (task.transcodeState()) {
    case TS::TRANSCODE_STATE_IDLE:
      if (task.state() == TaskDataNotifier::Error) {
        // The reason is not added here. slotTaskAdd calls slotTranscodeStateChange for a failed
        // task after inserting its row, and that writes the status again with the reason and both
        // times.
        status = tq("Error");
      } else {
        status = tq("Queued");
        // An accepted start may leave the transcode idle. The task is then shown as waiting, and a
        // start time set above is taken back.
        start = tq("--");
      }
      break;
    case TS::TRANSCODE_STATE_RUNNING:
      status = tq("Running");
      break;
    case TS::TRANSCODE_STATE_ABORTED:
      status = tq("Aborted") + task.endDetailText();
      break;
    case TS::TRANSCODE_STATE_FINISHED:
      status = tq("Succeed");
      break;
    case TS::TRANSCODE_STATE_ERROR:
      status = tq("Error") + task.reasonText();
      end = clockText(task.endTime());
      break;
    case TS::TRANSCODE_STATE_PAUSE_REQUESTED:
    case TS::TRANSCODE_STATE_CANCEL_REQUESTED:
    case TS::TRANSCODE_STATE_PAUSED:
      break;
    default:
      status = tq("Error") + task.reasonText();
      break;
  }
  setRowText(row, ColStartTime, start);
  setRowText(row, ColEndTime, end);
  setRowText(row, ColStatus, status);

  const TaskRecord record = task.record();
  const QString name = afterLastSlash(QString::fromStdWString(record.transcodeParam.output_path));
  QString in;
  QString out;
  task.rangeTimecodeTexts(in, out);
  setRowText(row, ColInPoint, in);
  setRowText(row, ColOutPoint, out);
  setRowText(row, ColProgress, tq("0%"));
  QString target;
  QString output;
  targetTexts(record, name, input, source, target, output);
  setRowText(row, ColOutput, output);
  setRowText(row, ColTarget, target);
}

// ---- state and progress ----

void CTaskQueue::slotTranscodeStateChange(TaskDataNotifier* pTaskDataNotifier) {
  TaskDataNotifier* task = pTaskDataNotifier;
  const int row = rowOfTask(task);
  // Also ends the call for a null task, so the pointer is not used before this test.
  if (row < 0) return;
  trace(__LINE__, "CTaskQueue::slotTranscodeStateChange", "CTaskQueue::slotTranscodeStateChange");
  switch (task->transcodeState()) {
    case TS::TRANSCODE_STATE_IDLE:
      setCell(row, ColStatus, tq("Queued"));
      // An idle transcode together with a failed task means that the failure came from outside a
      // transcode. The "Queued" just written is replaced by the error, its reason and its times.
      if (task->state() == TaskDataNotifier::Error) {
        setCell(row, ColStatus, tq("Error") + task->reasonText());
        setCell(row, ColEndTime, clockText(task->endTime()));
        setCell(row, ColStartTime, clockText(task->startTime()));
        return;
      }
      {
        QString in;
        QString out;
        task->rangeTimecodeTexts(in, out);
        // Fills only empty cells, so texts restored from the job list, or set when the row was
        // made, are not overwritten by a later return to idle.
        if (cellText(row, ColInPoint).isEmpty()) setCell(row, ColInPoint, in);
        if (cellText(row, ColOutPoint).isEmpty()) setCell(row, ColOutPoint, out);
      }
      break;
    case TS::TRANSCODE_STATE_RUNNING:
      setCell(row, ColStatus, tq("Running"));
      setCell(row, ColStartTime, clockText(task->startTime()));
      break;
    case TS::TRANSCODE_STATE_PAUSE_REQUESTED:
      setCell(row, ColStatus, tq("Pausing"));
      break;
    case TS::TRANSCODE_STATE_CANCEL_REQUESTED:
      setCell(row, ColStatus, tq("Aborting"));
      break;
    case TS::TRANSCODE_STATE_PAUSED:
      setCell(row, ColStatus, tq("Paused"));
      setCell(row, ColEndTime, tq("--"));
      break;
    case TS::TRANSCODE_STATE_ABORTED:
      setCell(row, ColStatus, tq("Aborted") + task->endDetailText());
      setCell(row, ColEndTime, clockText(task->endTime()));
      break;
    case TS::TRANSCODE_STATE_FINISHED:
      setCell(row, ColStatus, tq("Succeed"));
      setCell(row, ColEndTime, clockText(task->endTime()));
      break;
    case TS::TRANSCODE_STATE_ERROR:
      setCell(row, ColStatus, tq("Error") + task->reasonText());
      setCell(row, ColEndTime, clockText(task->endTime()));
      setCell(row, ColStartTime, clockText(task->startTime()));
      break;
    default:
      break;
  }
  if (!m_selectedRows.isEmpty()) slotButtonsChange();
  trace(__LINE__, "CTaskQueue::slotTranscodeStateChange", "CTaskQueue::slotTranscodeStateChange End");
}

// Rows do not leave the table here but in slotClearBtn, once sigDelete has been answered with
// true.
void CTaskQueue::slotTranscodeDelete(TaskDataNotifier*) {}

void CTaskQueue::slotProgressChange(TaskDataNotifier* pTask) {
  trace(__LINE__, "CTaskQueue::slotProgressChange", "CTaskQueue::slotProgressChange");
  TaskDataNotifier* task = pTask;
  corvel::CTranscodeResult* result = task != nullptr ? task->result() : nullptr;
  const int row = rowOfTask(task);
  if (row < 0 || result == nullptr) return;
  setCell(row, ColProgress, progressText(result->GetTranscodeProgress()) + QStringLiteral("%"));
  const std::uint32_t state = task->transcodeState();
  // A progress report can arrive after the state has changed. The end time is then left alone, so
  // that the "--" of a paused row and the time of an abort survive it.
  if (state != TS::TRANSCODE_STATE_PAUSED && state != TS::TRANSCODE_STATE_ABORTED) {
    setCell(row, ColEndTime, clockText(task->endTime()));
  }
  trace(__LINE__, "CTaskQueue::slotProgressChange", "CTaskQueue::slotProgressChange end");
}

// ---- buttons ----

void CTaskQueue::slotButtonsChange() {
  // Off while moveSelectedRows sends its own key press, whose passing change of selection must not
  // set the buttons.
  if (!m_refreshEnabled) return;
  trace(__LINE__, "CTaskQueue::slotButtonsChange", "CTaskQueue::slotButtonsChange");
  evaluateButtons();
  trace(__LINE__, "CTaskQueue::slotButtonsChange", "CTaskQueue::slotButtonsChange end");
}

void CTaskQueue::slotItemClicked(QTableWidgetItem*) { evaluateButtons(); }

// Works in two steps: a cheap pass over the task states finds which buttons are possible at all,
// then Run and Pause are tested further. One suitable row is enough to enable a button, because
// the button handlers skip rows that do not fit.
void CTaskQueue::evaluateButtons() {
  m_ui.m_btnAbort->setEnabled(false);
  m_ui.m_btnRun->setEnabled(false);
  m_ui.m_btnPause->setEnabled(false);
  collectSelectedRows();
  std::sort(m_selectedRows.begin(), m_selectedRows.end());
  if (!m_selectedRows.isEmpty()) {
    bool runCandidate = false;
    bool pauseCandidate = false;
    bool abortCandidate = false;
    for (int row : m_selectedRows) {
      if (row < 0 || row >= m_rows.size()) continue;
      const std::uint32_t state = m_rows.at(row)->taskNotifier()->state();
      if (state == TaskDataNotifier::Queued || state == TaskDataNotifier::Paused) runCandidate = true;
      if (state == TaskDataNotifier::Queued || state == TaskDataNotifier::Running) pauseCandidate = true;
      // Compares by the order of the enumerators in TaskDataNotifier, as ExistNotFinishedTask
      // does. A state added or moved there changes what can be aborted here.
      if (state <= TaskDataNotifier::Pausing) abortCandidate = true;
      if (runCandidate && pauseCandidate && abortCandidate) break;
    }
    if (runCandidate) {
      for (int row : m_selectedRows) {
        if (row < 0 || row >= m_rows.size()) continue;
        bool canRun = false;
        // The answer comes back through the reference; it stays false when no slot writes it. A
        // row whose Status cell reads "Paused" enables Run whatever the answer is.
        emit m_rows.at(row)->taskNotifier()->sigTestCanRun(canRun);
        if (canRun || cellText(row, ColStatus) == tq("Paused")) {
          m_ui.m_btnRun->setEnabled(true);
          break;
        }
      }
    }
    if (pauseCandidate) {
      bool allOnKarP6 = true;
      for (int row : m_selectedRows) {
        if (row < 0 || row >= m_rows.size()) continue;
        if (!isOnKARP6(m_rows.at(row)->taskNotifier()->clip())) {
          allOnKarP6 = false;
          break;
        }
      }
      // Pause stays off only when the whole selection lies on such structures. A mixed selection
      // enables it, and slotPauseBtn passes over the rows that cannot be paused.
      m_ui.m_btnPause->setEnabled(!allOnKarP6);
    }
    m_ui.m_btnAbort->setEnabled(abortCandidate);
  }
  updateMoveButtons();
}

// Each button is disabled only when the whole selection is already packed against its edge. With 5
// rows, selecting 3 and 4 gives bottom 2 of 2 and disables Down; selecting 0, 1 and 3 gives top 2
// of 3, so Up stays enabled because row 3 can still move.
void CTaskQueue::updateMoveButtons() {
  m_ui.m_btnUp->setEnabled(true);
  m_ui.m_btnDown->setEnabled(true);
  collectSelectedRows();
  std::sort(m_selectedRows.begin(), m_selectedRows.end());
  if (m_selectedRows.isEmpty()) {
    m_ui.m_btnUp->setEnabled(false);
    m_ui.m_btnDown->setEnabled(false);
    return;
  }
  const int last = m_ui.m_wiTable->rowCount() - 1;
  // The top block: an unbroken run from row 0; the bottom block: one that
  // ends at the last row.
  qsizetype top = 0;
  while (top < m_selectedRows.size() && m_selectedRows.at(top) == top) ++top;
  qsizetype bottom = 0;
  while (bottom < m_selectedRows.size() &&
         m_selectedRows.at(m_selectedRows.size() - 1 - bottom) == last - static_cast<int>(bottom)) {
    ++bottom;
  }
  if (top == m_selectedRows.size()) m_ui.m_btnUp->setEnabled(false);
  if (bottom == m_selectedRows.size()) m_ui.m_btnDown->setEnabled(false);
}

// A missing clip, a missing owner or a failed call answers false, so a clip whose structure cannot
// be determined is treated as one that can be paused.
bool CTaskQueue::isOnKARP6(corvel::IClip* pClip) {
  if (pClip == nullptr) return false;
  corvel::IStructure* owner = nullptr;
  if (pClip->GetOwner(&owner) != 0 || owner == nullptr) return false;
  std::int32_t type = 0;
  return owner->GetStructureType(&type) == 0 && type == kKarP6StructureType;
}

void CTaskQueue::slotRunBtn() {
  trace(__LINE__, "CTaskQueue::slotRunBtn", "CTaskQueue::slotRunBtn");
  collectSelectedRows();
  // The topmost selected row goes first.
  for (qsizetype i = 1; i < m_selectedRows.size(); ++i) {
    // Only the first place is put in order, the rest stay as the swaps leave them: 4, 3, 1, 2
    // becomes 3, 4, 1, 2 and then 1, 4, 3, 2.
    if (m_selectedRows.at(i) < m_selectedRows.at(0)) m_selectedRows.swapItemsAt(0, i);
  }
  // A copy, because starting or resuming a task may report a state change at once. That leads
  // through slotButtonsChange to collectSelectedRows, which clears and refills m_selectedRows in
  // the middle of the loop.
  const QList<int> entries = m_selectedRows;
  for (int row : entries) {
    if (row < 0 || row >= m_rows.size()) continue;
    TaskDataNotifier* task = m_rows.at(row)->taskNotifier();
    const std::uint32_t transcode = task->transcodeState();
    const std::uint32_t state = task->state();
    if (transcode == TS::TRANSCODE_STATE_IDLE &&
        (state == TaskDataNotifier::Queued || state == TaskDataNotifier::Paused)) {
      if (emit task->sigExcute()) {
        setCell(row, ColStartTime, clockText(QDateTime::currentDateTime()));
      } else if (task->state() != TaskDataNotifier::Error) {
        setCell(row, ColStatus, tq("Queued"));
        // A task that was paused before it ever started goes back to waiting when it cannot start
        // now. One that failed during the attempt keeps its error.
        task->setState(TaskDataNotifier::Queued);
      }
    } else if (transcode == TS::TRANSCODE_STATE_PAUSED) {
      if (emit task->sigResume()) {
        const QString start = clockText(task->startTime());
        setCell(row, ColStartTime, start.isEmpty() ? tq("--") : start);
      } else {
        setCell(row, ColStatus, tq("Queued"));
      }
    }
  }
  trace(__LINE__, "CTaskQueue::slotRunBtn", "CTaskQueue::slotRunBtn end");
  slotButtonsChange();
}

void CTaskQueue::slotPauseBtn() {
  trace(__LINE__, "CTaskQueue::slotPauseBtn", "CTaskQueue::slotPauseBtn");
  collectSelectedRows();
  // Copied for the same reason as in slotRunBtn: a pause request may refresh m_selectedRows while
  // the loop runs.
  const QList<int> entries = m_selectedRows;
  for (int row : entries) {
    if (row < 0 || row >= m_rows.size()) return;
    TaskDataNotifier* task = m_rows.at(row)->taskNotifier();
    if (isOnKARP6(task->clip())) continue;
    const std::uint32_t transcode = task->transcodeState();
    const std::uint32_t state = task->state();
    if ((transcode == TS::TRANSCODE_STATE_IDLE || transcode == TS::TRANSCODE_STATE_PAUSED) &&
        state == TaskDataNotifier::Queued) {
      // No transcode is running here, so the pause is a mark on the task and the cell is written
      // directly. For a running one only the request is sent, and slotTranscodeStateChange writes
      // "Pausing" and "Paused" when they are reported.
      task->setState(TaskDataNotifier::Paused);
      setCell(row, ColStatus, tq("Paused"));
    } else if (transcode == TS::TRANSCODE_STATE_RUNNING) {
      emit task->sigPause();
    }
  }
  trace(__LINE__, "CTaskQueue::slotPauseBtn", "CTaskQueue::slotPauseBtn end");
  slotButtonsChange();
}

void CTaskQueue::slotAbortBtn() {
  trace(__LINE__, "CTaskQueue::slotAbortBtn", "CTaskQueue::slotAbortBtn");
  collectSelectedRows();
  if (m_selectedRows.isEmpty()) return;
  CCustomMessageBox box(this);
  if (box.question(tq("Confirmation"), tq("Are you sure to abort the task(s)?")) != 1) return;
  // Copied after the question is answered. The states are read in the loop below as well, so a
  // task that ended while the box was open is judged by what it is now.
  const QList<int> entries = m_selectedRows;
  for (int row : entries) {
    if (row < 0 || row >= m_rows.size()) continue;
    TaskDataNotifier* task = m_rows.at(row)->taskNotifier();
    if (task->transcodeState() != TS::TRANSCODE_STATE_IDLE) {
      // The cells are not touched: the reported state changes write "Aborting" and "Aborted". A
      // waiting task has no transcode to cancel and is marked as aborted by hand below.
      emit task->sigCancel();
    } else if (isTaskQueued(*task)) {
      setCell(row, ColStatus, tq("Aborted"));
      task->setState(TaskDataNotifier::Aborted);
      setCell(row, ColEndTime, clockText(task->endTime()));
    }
  }
  trace(__LINE__, "CTaskQueue::slotAbortBtn", "CTaskQueue::slotAbortBtn end");
  slotButtonsChange();
}

void CTaskQueue::slotAbortAllBtn() {
  trace(__LINE__, "CTaskQueue::slotAbortAllBtn", "CTaskQueue::slotAbortAllBtn");
  for (const auto& holder : m_rows) {
    TaskDataNotifier* task = holder->taskNotifier();
    const std::uint32_t transcode = task->transcodeState();
    const std::uint32_t state = task->state();
    const bool abortable = transcode == TS::TRANSCODE_STATE_RUNNING ||
                           transcode == TS::TRANSCODE_STATE_PAUSE_REQUESTED ||
                           transcode == TS::TRANSCODE_STATE_PAUSED ||
                           (transcode == TS::TRANSCODE_STATE_IDLE && isTaskQueued(*task) &&
                            state != TaskDataNotifier::Aborted && state != TaskDataNotifier::NoInput);
    if (!abortable) continue;
    CCustomMessageBox box(this);
    // Asked once, at the first task that can be aborted; the break below ends the search. When
    // there is none, no question appears. Any answer other than 1 leaves all tasks as they are.
    if (box.question(tq("Confirmation"), tq("Are you sure to abort all tasks?")) != 1) return;
    break;
  }
  for (qsizetype row = 0; row < m_rows.size(); ++row) {
    TaskDataNotifier* task = m_rows.at(row)->taskNotifier();
    // Sent to each task, whatever its state. One that is still idle and queued afterwards is
    // marked as aborted here, in its cells as well as in its state.
    emit task->sigCancel();
    if (task->transcodeState() == TS::TRANSCODE_STATE_IDLE && isTaskQueued(*task) &&
        task->state() != TaskDataNotifier::NoInput) {
      setCell(static_cast<int>(row), ColStatus, tq("Aborted"));
      task->setState(TaskDataNotifier::Aborted);
      setCell(static_cast<int>(row), ColEndTime, clockText(task->endTime()));
    }
  }
  trace(__LINE__, "CTaskQueue::slotAbortAllBtn", "CTaskQueue::slotAbortAllBtn end");
  slotButtonsChange();
}

void CTaskQueue::slotClearBtn() {
  trace(__LINE__, "CTaskQueue::slotClearBtn", "CTaskQueue::slotClearBtn");
  QTableWidget* table = m_ui.m_wiTable;
  // Removing a row can change the selection, and the slot would then run while m_rows is already
  // shorter than the table. The buttons are worked out once at the end instead.
  disconnect(table, &QTableWidget::itemSelectionChanged, this, &CTaskQueue::slotButtonsChange);
  // Goes from the last row up, so that a removal does not shift the rows still to be visited.
  for (qsizetype row = m_rows.size() - 1; row >= 0; --row) {
    const QSharedPointer<QTableWidgetItemEx> holder = m_rows.at(row);
    TaskDataNotifier* task = holder->taskNotifier();
    const std::uint32_t transcode = task->transcodeState();
    bool release = false;
    if (transcode == TS::TRANSCODE_STATE_ABORTED || transcode == TS::TRANSCODE_STATE_FINISHED ||
        transcode == TS::TRANSCODE_STATE_ERROR) {
      release = true;
    } else if (transcode == TS::TRANSCODE_STATE_IDLE) {
      // With an idle transcode the task itself decides: one that was aborted while waiting, or
      // whose state text is no longer "Queued", such as a restored row whose clip is missing, can
      // go.
      release = task->state() == TaskDataNotifier::Aborted || !isTaskQueued(*task);
    }
    if (!release) continue;
    // The row stays when the deletion is refused. The task pointer is not used after this call,
    // since the task may be gone.
    if (emit task->sigDelete()) {
      // The items must go before the table row. removeRow deletes the items it still finds, which
      // would leave the holder with dangling pointers and make deleteItems delete them a second
      // time.
      holder->deleteItems();
      m_rows.removeAt(row);
      table->removeRow(static_cast<int>(row));
    }
  }
  connect(table, &QTableWidget::itemSelectionChanged, this, &CTaskQueue::slotButtonsChange);
  trace(__LINE__, "CTaskQueue::slotClearBtn", "CTaskQueue::slotClearBtn end");
  slotButtonsChange();
}

// ---- order ----

void CTaskQueue::slotUpBtn() {
  trace(__LINE__, "CTaskQueue::slotUpBtn", "CTaskQueue::slotUpBtn");
  if (m_ui.m_wiTable->rowCount() >= 2) moveSelectedRows(true);
  trace(__LINE__, "CTaskQueue::slotUpBtn", "CTaskQueue::slotUpBtn end");
}

void CTaskQueue::slotDownBtn() {
  trace(__LINE__, "CTaskQueue::slotDownBtn", "CTaskQueue::slotDownBtn");
  if (m_ui.m_wiTable->rowCount() >= 2) moveSelectedRows(false);
  trace(__LINE__, "CTaskQueue::slotDownBtn", "CTaskQueue::slotDownBtn end");
}

// Moves the selected rows by one place, keeping their order and the gaps between them until they
// meet the edge. Cell items and holders stay where they are; only the texts and the tasks change
// places, so m_rows and the table keep matching. The selection is then rebuilt by hand around the
// moved rows.
void CTaskQueue::moveSelectedRows(bool up) {
  QTableWidget* table = m_ui.m_wiTable;
  const int last = table->rowCount() - 1;
  const int edge = up ? 0 : last;
  const int step = up ? -1 : 1;
  collectSelectedRows();
  std::sort(m_selectedRows.begin(), m_selectedRows.end());
  // Taken before the key press and the exchange: these ranges are the basis for the new selection
  // at the end.
  const QList<QTableWidgetSelectionRange> kept = table->selectedRanges();

  const auto pressKey = [&]() -> QList<QTableWidgetSelectionRange> {
    m_refreshEnabled = false;
    // Lets the table move its current cell as if the arrow key had been pressed. The selection
    // this leaves behind is not wanted; it is returned so that it can be cleared below.
    QKeyEvent press(QEvent::KeyPress, up ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier, QString());
    QCoreApplication::sendEvent(table, &press);
    m_refreshEnabled = true;
    return table->selectedRanges();
  };
  QList<QTableWidgetSelectionRange> leftByKey;
  if (!up) leftByKey = pressKey();

  // Walk from the edge the rows move towards: a row at the edge, or next to
  // a held row on that side, is held; every other one changes places with
  // its neighbour there.
  QSet<int> held;
  QList<int> walk = m_selectedRows;
  // The row nearest the target edge has to go first. For rows A B C D with C and D moving up, C
  // changes with B and then D with B, giving A C D B. The other way round, D would pass C and the
  // result would be A D B C.
  if (!up) std::reverse(walk.begin(), walk.end());
  for (int row : walk) {
    if (row < 0 || row >= m_rows.size()) continue;
    const int other = row + step;
    // With rows 0, 1 and 3 moving up, row 0 is at the edge, row 1 is held by row 0, and row 3
    // changes places with row 2. A block that has reached the edge therefore stays together in its
    // order.
    if (row == edge || held.contains(other)) {
      held.insert(row);
      continue;
    }
    if (other < 0 || other >= m_rows.size()) continue;
    for (int column = 0; column < ColumnCount; ++column) {
      const QString text = cellText(row, column);
      setCell(row, column, cellText(other, column));
      setCell(other, column, text);
    }
    TaskDataNotifier* task = m_rows.at(row)->taskNotifier();
    // Tells the task's side of the same single step, so that the running order can follow the
    // table. It is sent once per moved row, and rows that are held send nothing.
    emit task->sigChangePosition(up);
    m_rows[row]->setTaskNotifier(m_rows.at(other)->taskNotifier());
    m_rows[other]->setTaskNotifier(task);
  }
  if (up) leftByKey = pressKey();

  for (const QTableWidgetSelectionRange& range : kept) {
    // All old ranges are cleared before any new one is set. A range of rows 3 to 4 moved up
    // becomes 2 to 3, and clearing the old range afterwards would take row 3 out again.
    if (!held.contains(range.topRow()) && range.topRow() != edge) table->setRangeSelected(range, false);
  }
  if (!leftByKey.isEmpty()) table->setRangeSelected(leftByKey.first(), false);
  for (const QTableWidgetSelectionRange& range : kept) {
    if (held.contains(range.topRow())) {
      table->setRangeSelected(range, true);
    } else if (range.topRow() != edge) {
      // Shifts the range by the same step as its rows, so the selection stays on the moved tasks
      // and the button can be pressed repeatedly. Testing the top row is enough, because an
      // unbroken range is held or moved as a whole.
      table->setRangeSelected(QTableWidgetSelectionRange(range.topRow() + step, range.leftColumn(),
                                                         range.bottomRow() + step, range.rightColumn()),
                              true);
    }
  }
  updateMoveButtons();
}

// ---- double click, keys, painting ----

void CTaskQueue::slotitemDoubleClicked(QTableWidgetItem* item) {
  trace(__LINE__, "CTaskQueue::slotitemDoubleClicked", "Double clicked a task");
  if (item == nullptr || item->tableWidget() == nullptr) return;
  const int row = item->row();
  if (row < 0 || row >= m_rows.size()) return;
  const QString path = QString::fromStdWString(m_rows.at(row)->taskNotifier()->record().transcodeParam.output_path);
  // The folder of "/out/shot_%07d.dpx" is "/out". A file directly under the root gives an empty
  // text, and the documents folder is opened instead, as it is for a folder that no longer exists.
  QString folder = cutAtLast(path, QLatin1Char('/'));
  if (folder.isEmpty() || !QFileInfo::exists(folder)) {
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  }
  if (m_folderOpener) m_folderOpener(folder);
}

bool CTaskQueue::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_ui.m_wiTable && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = key->key();
    if ((code == Qt::Key_Left || code == Qt::Key_Up || code == Qt::Key_Right || code == Qt::Key_Down) &&
        key->modifiers().testFlag(Qt::ControlModifier)) {
      // With Ctrl held, an extended selection would move only the current cell and leave the
      // selection behind. Without it the arrow works as a plain key. Shift is dropped along with
      // it, so Ctrl+Shift+Down acts as Down. The event is still passed on.
      key->setModifiers(Qt::NoModifier);
    }
  }
  return CCustomWidget::eventFilter(watched, event);
}

void CTaskQueue::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  // A plain QWidget subclass does not paint a style sheet's background by itself; drawing
  // PE_Widget does it.
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// ---- the unfinished tasks, close ----

bool CTaskQueue::ExistNotFinishedTask() {
  trace(__LINE__, "CTaskQueue::ExistNotFinishedTask", "CTaskQueue::ExistNotFinishedTask");
  bool found = false;
  for (const auto& holder : m_rows) {
    const std::uint32_t state = holder->taskNotifier()->state();
    // Both ends are included, and the range rests on the order of the enumerators in
    // TaskDataNotifier.
    if (state >= TaskDataNotifier::Paused && state <= TaskDataNotifier::Aborting) {
      found = true;
      break;
    }
  }
  trace(__LINE__, "CTaskQueue::ExistNotFinishedTask", "CTaskQueue::ExistNotFinishedTask end");
  return found;
}

void CTaskQueue::closeQueue() {
  // Once: the job list and the close mails belong to one shutdown.
  if (m_closed) return;
  // Set before the work starts, so that a further call arriving while the list is being saved
  // returns at once.
  m_closed = true;
  saveTask(m_rows);
  sendCloseMail();
}

// ---- the job list (through the list file) ----

void CTaskQueue::loadTask() {
  if (m_listFile == nullptr || m_manager == nullptr) return;
  const QList<TaskQueueRestoredTask> restored = m_listFile->load();
  if (restored.isEmpty()) return;
  trace(__LINE__, "CTaskQueue::loadTask", "Load task begin");
  // Every restored task is handed over with one placeholder clip object;
  // the task manager looks for the real clips later.
  CClipDataNotifier placeholder;
  QSet<QString> queuedPaths;
  for (qsizetype i = 0; i < restored.size(); ++i) {
    const TaskQueueRestoredTask& entry = restored.at(i);
    if (entry.record.stateText == tq("Queued")) queuedPaths.insert(entry.record.clipPath);
    // The number of different clips still waiting goes with the last entry, when the set is
    // complete. Queued tasks on clips a, a and b are handed over with 0, 0 and 2.
    const int count = i == restored.size() - 1 ? static_cast<int>(queuedPaths.size()) : 0;
    // The row this hand-over makes reads the Task the record came from,
    // whatever became of the hand-overs before it.
    m_restoringId = entry.id;
    // The row has to be made during this call. After it the id is cleared, also when the manager
    // made no row, and a row made later would find no saved texts.
    m_manager->addTask(&placeholder, entry.record, count);
    m_restoringId.reset();
  }
  trace(__LINE__, "CTaskQueue::loadTask", "Load task end");
}

void CTaskQueue::saveTask(const QList<QSharedPointer<QTableWidgetItemEx>>& rows) {
  if (m_listFile == nullptr) return;
  QList<TaskQueueSavedRow> saved;
  saved.reserve(rows.size());
  // Goes through m_rows, so the file takes the order the user gave the rows with Up and Down.
  for (const auto& holder : rows) {
    TaskDataNotifier* task = holder->taskNotifier();
    TaskQueueSavedRow row;
    row.record = task->record();
    row.taskState = task->state();
    const auto items = holder->items();
    for (int column = 0; column < ColumnCount; ++column) {
      const QTableWidgetItem* item = items != nullptr && column < items->size() ? items->at(column) : nullptr;
      // A missing item adds an empty text instead of being left out, so that the position in the
      // list stays equal to the column number.
      row.texts.append(item != nullptr ? item->text() : QString());
    }
    saved.append(row);
  }
  m_listFile->save(saved);
}

QString CTaskQueue::taskValue(const QString& id, bool input, const QString& key, const QString& attribute) const {
  // An empty id stands for a restored record that belongs to no saved Task; its cells then stay
  // empty instead of showing another Task's texts.
  if (m_listFile == nullptr || id.isEmpty()) return {};
  return m_listFile->taskValue(id, input, key, attribute);
}
