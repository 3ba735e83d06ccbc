/*
 * Hands both clip test classes to the test program's main macro.
 */
#include "EngineTests.h"

QM_GUI_TEST_MAIN(ClipObjectTest, ClipEditTest)
