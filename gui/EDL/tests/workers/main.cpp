/*
 * Builds the program's entry point, which runs the slots of PlaylistWorkerThreadedTest.
 */
#include "WorkerTests.h"

QM_GUI_TEST_MAIN(PlaylistWorkerThreadedTest)
