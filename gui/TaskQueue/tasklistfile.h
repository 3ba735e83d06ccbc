// The job list "TranscodeList.xml": the export queue kept from one run to
// the next. The queue window hands its rows to save at close and calls load
// once while it is built; this class owns both directions of the file and
// the parsed document the restored rows read their texts from.
//
// Writing: one Task element per row in row order (ids "0", "1", ...), each
// with its Param_input and Param_output keys in a fixed order. The file is
// written to a temporary file beside it and renamed over it, so a failed
// write keeps the previous job list.
//
// Reading: the Tasks are indexed by id once; the n-th entry (from 0) is read
// from the Task whose id is "n" (the first of several with that id). Each
// restored entry carries that id together with its record and the texts its
// row shows, so a row never reads another Task's texts or audio settings,
// whatever the task manager does with the hand-overs before it.
//
// Runs on the GUI thread; no locks.
#pragma once

#include "Engine/taskdatanotifier.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// One queue row as it is saved: its task's record and the texts of its
// cells.
struct TaskListRow {
  TaskRecord record;
  QString statusText;  // the Status cell ("Error [Invalid Clip]", ...)
  QString markInText;  // In Point
  QString markOutText; // Out Point
  QString submitTime;
  QString startTime;
  QString endTime;
  QString progress;
  QString source;
  QString target;
};

// The cells of a restored row (the ID column aside), as saved. The window
// still applies its own rule for a queued task whose clip file is gone.
struct TaskListRowTexts {
  QString input;   // the clip path after its last '/'
  QString output;  // the output name, with the audio file name for WAV exports
  QString status;  // State, followed by the saved reason after "Error"
  QString markIn;
  QString markOut;
  QString submitTime;
  QString startTime;
  QString endTime;
  QString progress;
  QString source;
  QString target;
};

// One Task read back: the record handed to the task manager (restored flag
// set, audio settings already those of its own Task), then the id of the
// Task it was read from and the texts of its row.
struct RestoredTask : TaskRecord {
  QString id;
  TaskListRowTexts texts;
};

class TaskListFile {
 public:
  // Documents + "/Tavrin/Quillmar/Settings" + "/TranscodeList.xml".
  static QString defaultPath();
  // The name a job list that could not be read is kept under.
  static QString backupPath(const QString& path) { return path + QStringLiteral(".bak"); }

  explicit TaskListFile(QString path = defaultPath());

  const QString& path() const { return m_path; }

  // Reads the file into the kept document and hands every Task over, in
  // document order, with the count argument of the task manager (the number
  // of distinct clip paths of the queued tasks, passed with the last task;
  // 0 with every other). A Task whose output path, LUT or HDR transform
  // name or reel name is longer than 999 characters is refused with a log
  // line and not handed over. No file or a file that does not parse: no
  // task (a file that exists but could not be read is kept as ".bak" by
  // the next save). Answers the number of tasks handed over.
  using HandOver = std::function<void(const RestoredTask& task, int count)>;
  int load(const HandOver& handOver);

  // The document kept since load (empty before, or when the file did not
  // parse) and the lookup the row texts are read with: the named attribute
  // of the first child named key of the first Param_input (input true) or
  // Param_output group of the Task with that id; empty when any is missing.
  const QDomDocument& document() const { return m_doc; }
  QString taskValue(const QString& id, bool input, const QString& key,
                    const QString& attribute = QStringLiteral("value")) const;
  QDomElement findTaskElement(const QString& id) const { return m_tasks.value(id); }

  // The document of the rows, UTF-8 with an indentation of 4.
  static QByteArray serialise(const QList<TaskListRow>& rows);
  // Writes the rows (temporary file and rename). False, with the previous
  // file kept, when it cannot be written. A file that load could not read
  // is first moved to backupPath, with a log line.
  bool save(const QList<TaskListRow>& rows);

  // The number text the file stores for a colour value: the shortest text
  // that reads back as the same single-precision value.
  static QString floatText(float value);

 private:
  bool readFile();
  void keepUnreadable();

  QString m_path;
  QDomDocument m_doc;
  QHash<QString, QDomElement> m_tasks;  // by id, the first of each
  bool m_unreadable = false;            // the file exists but did not read
};
