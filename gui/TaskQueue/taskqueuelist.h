// What the task queue window needs of its job list (TranscodeList.xml in
// the Settings folder): the tasks it restores, each with the id of the
// Task element it was read from; the value lookup its restored rows read
// their texts with; and the writer it hands its rows to at close.
#pragma once

#include "Engine/taskdatanotifier.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// One task read back from the job list.
struct TaskQueueRestoredTask {
  TaskRecord record;  // restored flag set
  QString id;         // the id of the Task element it was read from
};

// One row as the window hands it to the writer, in table order.
struct TaskQueueSavedRow {
  TaskRecord record;
  std::uint32_t taskState = 0;
  QStringList texts;  // the twelve cell texts, column by column
};

class TaskQueueListFile {
 public:
  virtual ~TaskQueueListFile() = default;
  // Reads the file; the restored tasks in file order (none when there is
  // no file or it cannot be read). The read document is kept for
  // taskValue.
  virtual QList<TaskQueueRestoredTask> load() = 0;
  // The attribute of the key in the input (true) or output group of the
  // Task read under id; empty when any of them is missing.
  virtual QString taskValue(const QString& id, bool input, const QString& key, const QString& attribute) const = 0;
  // Writes the file from the rows.
  virtual void save(const QList<TaskQueueSavedRow>& rows) = 0;
};

// The program's job list, TranscodeList.xml in the Settings folder.
std::unique_ptr<TaskQueueListFile> makeTaskQueueListFile();
