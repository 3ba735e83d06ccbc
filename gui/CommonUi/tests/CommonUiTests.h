// The test classes of the common widgets program, one maker each.
#pragma once

#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makeConstantsTest();
std::unique_ptr<QObject> makeTimecodeBoxTest();
std::unique_ptr<QObject> makeFilterLineEditTest();
std::unique_ptr<QObject> makeControlsTest();
std::unique_ptr<QObject> makeMessageBoxTest();
std::unique_ptr<QObject> makeChromeTest();
std::unique_ptr<QObject> makeAboutProgressTest();
std::unique_ptr<QObject> makeDelegateTest();
std::unique_ptr<QObject> makeLogStartTest();
