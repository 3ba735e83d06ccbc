// The test classes of the task queue panel's program.
#pragma once

#include "GuiTest.h"

// The panel on scripted executor doubles: buttons per state, commands,
// order, texts, progress, the folder opener and the restore's rows.
class TaskQueuePanelThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void emptyTable();
  void buttonsFollowStates_data();
  void buttonsFollowStates();
  void karP6TasksCannotPause();
  void runStartsTheTopmostAndQueuesTheRest();
  void runResumesAPausedTask();
  void pauseAndAbortWaitingTasks();
  void declinedQuestionsChangeNothing();
  void abortAllAndClearList();
  void upAndDown();
  void ctrlArrowMovesTheCurrentRow();
  void outputAndTargetTexts_data();
  void outputAndTargetTexts();
  void stateAndProgressFromEngineThreads();
  void taskSubmittedWhileAnotherRuns();
  void doubleClickOpensTheOutputFolder();
  void restoredRowsReadTheirOwnTask();
  void restoredRowTexts();
  void restoredTasksFoundAbortAndClear();
  void closeWritesTheRowsOnce();
  void screenshot();
};
