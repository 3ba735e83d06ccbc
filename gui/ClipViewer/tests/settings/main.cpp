/*
 * Builds the settings test program from its single test class.
 */
#include "SettingsTests.h"

QM_GUI_TEST_MAIN(OverlaySettingsTest)
