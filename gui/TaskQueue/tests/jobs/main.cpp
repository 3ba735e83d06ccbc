/*
 * Hands both export job test classes to one test program's main.
 */
#include "ExportJobsTests.h"

QM_GUI_TEST_MAIN(ExportJobsTest, ExportEndToEndTest)
