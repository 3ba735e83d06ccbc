/*
 * Runs the queue, mail and restore test classes as one program.
 */
#include "TaskTests.h"

QM_GUI_TEST_MAIN(TaskQueueThreadedTest, TaskMailThreadedTest, TaskRestoreThreadedTest)
