/*
 * Builds the scope test program from four threaded test classes.
 */
#include "ScopeTests.h"

QM_GUI_TEST_MAIN(ScopeDataThreadedTest, ScopeViewThreadedTest, ScopeHandOffThreadedTest, ScopeEngineThreadedTest)
