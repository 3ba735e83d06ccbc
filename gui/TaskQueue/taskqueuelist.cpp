/*
 * Adapts TaskListFile to the TaskQueueListFile interface, converting between the window's row
 * types and the file's own. One TaskListFile member serves all three calls, so taskValue looks
 * values up in the same object that load has read into. Callers get the adapter only through the
 * factory at the end.
 */
#include "TaskQueue/taskqueuelist.h"

#include "TaskQueue/taskqueue.h"
#include "TaskQueue/tasklistfile.h"

namespace {

// The job list TranscodeList.xml in the Settings folder, read and written
// by TaskListFile.
class JobListFile final : public TaskQueueListFile {
 public:
  QList<TaskQueueRestoredTask> load() override {
    QList<TaskQueueRestoredTask> restored;
    m_file.load([&restored](const RestoredTask& task, int) {
      // The cast copies just the TaskRecord part of the restored task; its id travels beside it,
      // ready for taskValue.
      restored.append({static_cast<const TaskRecord&>(task), task.id});
    });
    return restored;
  }

  QString taskValue(const QString& id, bool input, const QString& key, const QString& attribute) const override {
    return m_file.taskValue(id, input, key, attribute);
  }

  void save(const QList<TaskQueueSavedRow>& rows) override {
    QList<TaskListRow> written;
    written.reserve(rows.size());
    for (const TaskQueueSavedRow& row : rows) {
      // A row with too few texts yields empty strings instead of an out-of-range access: with 3
      // texts, column 5 gives an empty one.
      const auto text = [&row](int column) { return column < row.texts.size() ? row.texts.at(column) : QString(); };
      TaskListRow out;
      out.record = row.record;
      out.statusText = text(CTaskQueue::ColStatus);
      out.markInText = text(CTaskQueue::ColInPoint);
      out.markOutText = text(CTaskQueue::ColOutPoint);
      out.submitTime = text(CTaskQueue::ColSubmitTime);
      out.startTime = text(CTaskQueue::ColStartTime);
      out.endTime = text(CTaskQueue::ColEndTime);
      out.progress = text(CTaskQueue::ColProgress);
      out.source = text(CTaskQueue::ColSource);
      out.target = text(CTaskQueue::ColTarget);
      written.append(out);
    }
    m_file.save(written);
  }

 private:
  TaskListFile m_file;
};

}  // namespace

std::unique_ptr<TaskQueueListFile> makeTaskQueueListFile() { return std::make_unique<JobListFile>(); }
