// The test classes of the gamma view program, one maker each.
#pragma once

#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makeZoomTest();
std::unique_ptr<QObject> makeWexPlotTest();
std::unique_ptr<QObject> makeUiGammaTest();
std::unique_ptr<QObject> makeWexEditorsTest();
std::unique_ptr<QObject> makeTreeTablesTest();
