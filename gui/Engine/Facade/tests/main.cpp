/*
 * Names the threaded suites that this test program runs.
 */
#include "ClipDataTests.h"

QM_GUI_TEST_MAIN(ClipDataThreadedTest, FacadeThreadedTest, ClipManagerThreadedTest, BridgeThreadedTest, EndToEndThreadedTest)
