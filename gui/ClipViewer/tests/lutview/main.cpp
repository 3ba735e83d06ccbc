/*
 * Runs the LUT view's model suite and OpenGL suite in one program.
 */
#include "LutViewTests.h"

QM_GUI_TEST_MAIN(LutViewTest, LutViewGLTest)
