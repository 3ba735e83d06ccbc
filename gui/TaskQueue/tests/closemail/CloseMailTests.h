// The test classes of the closing program: the close mail and the main
// window's queue share.
#pragma once

#include "GuiTest.h"

class CloseMailTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void recipients_data();
  void recipients();
  void whoGetsWhichRows();
  void unreadableTemplateGivesEmptyBodies();
  void mailsReachALocalServerAfterTheEventLoop();
};

class MainWindowQueueTest : public guitest::TestCase {
  Q_OBJECT

 private slots:
  void dockedQueueAndCloseQuestion();
  void shutdownClosesTheQueueFirst();
};
