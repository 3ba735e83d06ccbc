// The test classes of the task core program.
#pragma once

#include "GuiTest.h"

// The queue on driven transcoders: turns, refusals, failures, estimates,
// deletion and shutdown.
class TaskQueueThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void recordHeadIsTheStartOption();
  void secondTaskWaitsAndStartsOnTheGuiThread_data();
  void secondTaskWaitsAndStartsOnTheGuiThread();
  void refusals_data();
  void refusals();
  void failuresGiveTheTurnBack_data();
  void failuresGiveTheTurnBack();
  void resumeFailureGivesTheTurnBack();
  void abortedWhilePausedGivesBackOneTurn();
  void engineErrorWhilePausedTakesNoSecondTurnBack();
  void estimates_data();
  void estimates();
  void deletingTasks();
  void trimRecordWithoutTrimParametersIsRefused();
  void shutdownCancelsAndWaits();
  void shutdownWithAnEngineThatNeverSettles();
  void resultStaysWithAnEngineThatKeepsTheJob();
  void movingAndCanRun();
};

// The notices: texts, names, escaping and the mail thread.
class TaskMailThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void targetNames_data();
  void targetNames();
  void errorReasons_data();
  void errorReasons();
  void endTimeOfNoticesWithoutEnd_data();
  void endTimeOfNoticesWithoutEnd();
  void subjectAndSource();
  void clipNamesAreEscaped();
  void setStateMails();
  void mailsGoOutOnTheMailThread();
  void hundredSmtpMailsLeaveNothing();
};

// Restored tasks: their folders, the task-loading thread and its waits.
class TaskRestoreThreadedTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void twoRecordsOfOneClipMakeOnePendingLoad();
  void scanWithoutTheClipFailsTheTaskAtOnce();
  void silentFolderEndsTheWaitAfterTheTimeOut();
  void shutdownEndsAWaitingLoader();
  void notQueuedRecordLooksForNothing();
  void longPathsReachTheFolderLoadingWhole();
  void wakeAgainstWaitNeverHangs();
  void loaderEndAgainstWaitLoadedNeverHangs();
};
