/*
 * Answers geometry questions from Qt's screen list and from the main window, which is asked for
 * anew at each call and may be absent. Without it the area comes from the primary screen, the menu
 * bar height is 0 and the screen test is false. The style sheet is read from compiled-in
 * resources, which are registered on first use.
 */
#include "CommonUi/screenhelpers.h"

#include "CommonUi/mainparts.h"

#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

namespace commonui {

QMainWindow* mainWindow() { return MainPart<QMainWindow>::get(); }

}  // namespace commonui

QRect desktopAvailableRect(const QPoint& /*pt*/) {
  QRect bounds;
  bool first = true;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect area = screen->availableGeometry();
    // The first area seeds the bounds; starting from an empty QRect would draw the point (0, 0)
    // into them even where no screen covers it.
    if (first) {
      bounds = area;
      first = false;
      continue;
    }
    bounds.setLeft(qMin(bounds.left(), area.left()));
    bounds.setTop(qMin(bounds.top(), area.top()));
    // QRect's right edge is left + width - 1: areas 0..1919 and 1920..3839 give right 3839 and
    // width 3840.
    bounds.setRight(qMax(bounds.right(), area.right()));
    bounds.setBottom(qMax(bounds.bottom(), area.bottom()));
  }
  return bounds;
}

bool isMainWindowScreen(const QScreen* screen) {
  QMainWindow* window = commonui::mainWindow();
  return window != nullptr && screen != nullptr && window->screen() == screen;
}

bool isScreenAtTop(const QScreen* screen) { return screen != nullptr && screen->geometry().top() == 0; }

namespace commonui {

QRect mainWindowAvailableArea() {
  QMainWindow* window = mainWindow();
  QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

int mainWindowMenuBarHeight() {
  QMainWindow* window = mainWindow();
  if (window == nullptr) return 0;
  // menuBar() would give a window without one an empty bar.
  QWidget* bar = window->menuWidget();
  return bar != nullptr ? bar->height() : 0;
}

QScreen* screenAtPoint(const QPoint& pt) {
  QScreen* screen = QGuiApplication::screenAt(pt);
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

QString applicationStyleSheet() {
  // The ":/" path can be found only after registration. If the file cannot be opened the result is
  // an empty string.
  initResources();
  QFile file(QStringLiteral(":/ombrelStyle/ombrel.qss"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace commonui

// Q_INIT_RESOURCE does not work inside a namespace, so this function stands outside commonui.
static void registerCommonUiResources() { Q_INIT_RESOURCE(commonui); }

namespace commonui {

void initResources() {
  // The static's initialiser runs once, even with several threads calling; the comma turns the
  // void call into a bool.
  static const bool once = (registerCommonUiResources(), true);
  (void)once;
}

}  // namespace commonui
