/*
 * Supplies the entry point of the test program, running TaskQueuePanelThreadedTest.
 */
#include "QueueTests.h"

QM_GUI_TEST_MAIN(TaskQueuePanelThreadedTest)
