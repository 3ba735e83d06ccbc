// Screen questions of the window chrome and the dialogs: the desktop's
// available area, and whether a screen is the main window's or at the top.
#pragma once

#include <QPoint>
#include <QRect>

class QMainWindow;
class QScreen;

// The bounding rectangle of the available areas of all screens. The point
// does not change the result.
QRect desktopAvailableRect(const QPoint& pt);
// True when the screen is the one the main window is on; without a main
// window no screen is.
bool isMainWindowScreen(const QScreen* screen);
// True when the screen's geometry has top 0.
bool isScreenAtTop(const QScreen* screen);

namespace commonui {

// The main window (MainPart<QMainWindow>, which the start-up sets), or none.
QMainWindow* mainWindow();

// The available area dialogs centre on: that of the main window's screen,
// or of the primary screen without a main window.
QRect mainWindowAvailableArea();
// The height of the main window's menu bar; 0 without a main window.
int mainWindowMenuBarHeight();
// The screen under a global position (the primary screen when none is).
QScreen* screenAtPoint(const QPoint& pt);
// The application style sheet from the resources.
QString applicationStyleSheet();

}  // namespace commonui

namespace commonui {

// Registers the common widgets' resources (style sheet, images); safe to
// call any number of times.
void initResources();

}  // namespace commonui
