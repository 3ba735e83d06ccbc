// The test classes of the shell program, one maker each.
#pragma once

#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makeShellTest();
std::unique_ptr<QObject> makeStartupTest();
