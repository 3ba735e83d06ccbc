/*
 * Runs the clip viewer's threaded suites and the slider suite together.
 */
#include "ClipViewerTests.h"
#include "ViewSliderTest.h"

QM_GUI_TEST_MAIN(ClipViewerThreadedTest, ViewerHandOffThreadedTest, ViewerDisplayThreadedTest, ViewSliderTest,
                 ViewerPlaylistThreadedTest)
