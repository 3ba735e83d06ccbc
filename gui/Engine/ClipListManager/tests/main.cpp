/*
 * Hands both clip list test classes to the test program's macro.
 */
#include "ClipListTests.h"

QM_GUI_TEST_MAIN(ClipListObjectThreadedTest, ClipListLoadingThreadedTest)
