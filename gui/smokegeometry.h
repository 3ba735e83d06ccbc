// Test switch of the program (--log-geometry): logs the screen geometry of
// the widgets a scripted session clicks or looks at (the first clip tile of
// the browser, the viewer's play button and its picture), so a script never
// hard-codes positions. Each line is written again when the geometry
// changes.
#pragma once

class CMainWindow;

namespace quillmar {

void logWidgetGeometry(CMainWindow* window);

}  // namespace quillmar
