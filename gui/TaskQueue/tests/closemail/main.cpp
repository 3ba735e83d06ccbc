/*
 * Runs both test classes, the close mail's first, in one program.
 */
#include "CloseMailTests.h"

QM_GUI_TEST_MAIN(CloseMailTest, MainWindowQueueTest)
