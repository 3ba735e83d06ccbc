/*
 * Hands the ParameterMngTest class to the QM_GUI_TEST_MAIN macro, nothing more.
 */
#include "ParameterMngTest.h"

QM_GUI_TEST_MAIN(ParameterMngTest)
