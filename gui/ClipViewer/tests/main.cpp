#include "ClipViewerTests.h"

QM_GUI_TEST_MAIN(ClipViewerThreadedTest, ViewerHandOffThreadedTest)
