// The viewer's marks and previous/next keys, its full screen, and the export
// tasks restored at start-up, each on the assembled program (Quillmar's own
// start-up in a fresh HOME, tests/support/QuillmarSession.h).
#pragma once

#include "GuiTest.h"

#include <QObject>

#include <memory>

std::unique_ptr<QObject> makeViewerMarksTest();
std::unique_ptr<QObject> makeViewerFullScreenTest();
std::unique_ptr<QObject> makeRestoredTasksTest();
