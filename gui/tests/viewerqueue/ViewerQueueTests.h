// The viewer's marks and previous/next keys, its play speeds, its full
// screen, and the export tasks restored at start-up, each on the assembled
// program (Quillmar's own start-up in a fresh HOME,
// tests/support/QuillmarSession.h).
#pragma once

#include "GuiTest.h"

#include <QObject>

#include <memory>

class CUiDelegate;
class IHubPanel;
namespace hubtest {
class FakeHub;
}

// Connects the client, driving the panel, to the scripted hub; false when
// the connection does not come up.
bool connectClientToHub(hubtest::FakeHub& hub, CUiDelegate& client, IHubPanel* panel);

std::unique_ptr<QObject> makeViewerMarksTest();
std::unique_ptr<QObject> makeViewerSpeedTest();
std::unique_ptr<QObject> makeViewerFullScreenTest();
std::unique_ptr<QObject> makeRestoredTasksTest();
std::unique_ptr<QObject> makeViewerLineWaveFormTest();
