// The test classes of the close mail's program.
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
