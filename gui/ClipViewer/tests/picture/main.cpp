/*
 * Runs the four picture test classes as one test program.
 */
#include "PictureTests.h"

QM_GUI_TEST_MAIN(PictureAreaTest, PictureHandOffThreadedTest, PictureNavigationTest, PictureLineGuideTest)
