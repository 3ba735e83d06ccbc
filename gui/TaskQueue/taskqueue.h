// The task queue panel: one table row per export task since start-up, with
// Run, Pause, Abort, the order buttons, Abort All and Clear List. The panel
// runs nothing itself: it asks each task's notifier to act through its
// request signals (answered by the task's executor before the emit
// returns) and follows the state and progress signals the notifiers emit.
// At close it writes the job list and sends the application-close mail.
#pragma once

#include "CommonUi/ccustomwidget.h"
#include "TaskQueue/taskqueueform.h"
#include "TaskQueue/taskqueuelist.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QTableWidgetItem>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CustomStyle;
class TaskDataNotifier;
class TaskManager;

namespace corvel {
class IClip;
}

// A table row's holder: its own item never goes into the table; it keeps
// the row's cell items (which the table owns once set) and the row's task
// (not owned).
class QTableWidgetItemEx : public QTableWidgetItem {
 public:
  explicit QTableWidgetItemEx(int columnCount);
  ~QTableWidgetItemEx() override;

  // One left-aligned, vertically centred item per column.
  bool createItems();
  QSharedPointer<QList<QTableWidgetItem*>> items() const { return m_items; }
  // Deletes each item (which takes it out of the table).
  void deleteItems();
  void setTaskNotifier(TaskDataNotifier* task) { m_task = task; }
  TaskDataNotifier* taskNotifier() const { return m_task; }

 private:
  int m_columnCount;
  QSharedPointer<QList<QTableWidgetItem*>> m_items;
  TaskDataNotifier* m_task = nullptr;
};

class CTaskQueue : public CCustomWidget {
  Q_OBJECT

 public:
  enum Column : int {
    ColId = 0,
    ColInput,
    ColOutput,
    ColStatus,
    ColInPoint,
    ColOutPoint,
    ColSubmitTime,
    ColStartTime,
    ColEndTime,
    ColProgress,
    ColSource,
    ColTarget,
    ColumnCount,
  };
  // The panel's id in the main window's layout.
  static constexpr int kPanelId = 4;
  // The structure type of media in a KAR-P6 card reader.
  static constexpr std::int32_t kKarP6StructureType = 32;

  // Opens a folder for the user (double click on a row).
  using FolderOpener = std::function<void(const QString& folder)>;

  // manager: where tasks come from (sigTaskSubmited) and where restored
  // tasks are handed; listFile: the job list (none: nothing restored or
  // written). The job list is loaded before the constructor returns.
  explicit CTaskQueue(QWidget* parent = nullptr, TaskManager* manager = nullptr,
                      std::unique_ptr<TaskQueueListFile> listFile = nullptr);
  ~CTaskQueue() override;

  // True while some task is paused, running, pausing or aborting.
  bool ExistNotFinishedTask();
  // Shutdown: writes the job list, then sends the application-close mail
  // and returns once every such mail was handed to the server or failed.
  void closeQueue();
  // The job list's two directions (through the list file).
  void loadTask();
  void saveTask(const QList<QSharedPointer<QTableWidgetItemEx>>& rows);
  QString taskValue(const QString& id, bool input, const QString& key,
                    const QString& attribute = QStringLiteral("value")) const;
  // The application-close notice mail (second half of closeQueue).
  void sendCloseMail();

  // The default opens the folder with the desktop's handler for local
  // folders (QDesktopServices); tests record the folder instead.
  void setFolderOpener(FolderOpener opener);

  Ui_CTaskQueue& form() { return m_ui; }
  const QList<QSharedPointer<QTableWidgetItemEx>>& rows() const { return m_rows; }
  QString cellText(int row, int column) const;

 public slots:
  void slotItemClicked(QTableWidgetItem* item);
  void slotitemDoubleClicked(QTableWidgetItem* item);
  void slotTaskAdd(TaskDataNotifier* pTaskDataNotifier);
  void slotTranscodeStateChange(TaskDataNotifier* pTaskDataNotifier);
  void slotTranscodeDelete(TaskDataNotifier* pTaskDataNotifier);
  void slotProgressChange(TaskDataNotifier* pTask);
  void slotButtonsChange();
  bool isOnKARP6(corvel::IClip* pClip);
  void slotRunBtn();
  void slotPauseBtn();
  void slotUpBtn();
  void slotDownBtn();
  void slotAbortBtn();
  void slotClearBtn();
  void slotAbortAllBtn();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void InitTable();
  QSharedPointer<QTableWidgetItemEx> createTaskRow(TaskDataNotifier* task);
  void fillRestoredRow(QTableWidgetItemEx& row, TaskDataNotifier& task, const QString& id);
  void fillNewRow(QTableWidgetItemEx& row, TaskDataNotifier& task);
  void updateMoveButtons();
  void collectSelectedRows();
  int rowOfTask(TaskDataNotifier* task) const;
  void setCell(int row, int column, const QString& text);
  void setRowText(QTableWidgetItemEx& row, int column, const QString& text);
  // The body of the button evaluation.
  void evaluateButtons();
  // Moves the selected rows one place (Up: -1, Down: +1).
  void moveSelectedRows(bool up);

  Ui_CTaskQueue m_ui;
  QList<QSharedPointer<QTableWidgetItemEx>> m_rows;
  int m_nextId = 1;
  QList<int> m_selectedRows;
  bool m_refreshEnabled = true;
  std::unique_ptr<CustomStyle> m_tableStyle;
  TaskManager* m_manager = nullptr;
  std::unique_ptr<TaskQueueListFile> m_listFile;
  bool m_closed = false;  // closeQueue ran
  // The Task id of the restored task being handed over (set only while
  // loadTask hands it to the manager).
  std::optional<QString> m_restoringId;
  FolderOpener m_folderOpener;
};
