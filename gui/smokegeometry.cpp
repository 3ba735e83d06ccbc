/*
 * Polls a few widgets of the main window on a timer and logs each one's screen rectangle when it
 * differs from the last one logged. Every tick collects the currently visible parts into a fresh
 * map and compares it with a second map that lives on between ticks.
 */
#include "smokegeometry.h"

#include "ClipViewer/cclipviewer.h"
#include "ClipViewer/cviewradar.h"
#include "capplog.h"
#include "cmainwindow.h"

#include <QAbstractItemModel>
#include <QListView>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QToolButton>

#include <map>
#include <memory>
#include <string>

namespace quillmar {

namespace {

constexpr int kPollMs = 250;

// The rect in screen coordinates of a part of a widget.
QRect onScreen(const QWidget* widget, const QRect& local) {
  // Only the corner is mapped; the size is the same in both coordinate systems.
  return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

}  // namespace

void logWidgetGeometry(CMainWindow* window) {
  if (window == nullptr) return;
  // The window owns the timer, so polling ends with the window.
  auto* timer = new QTimer(window);
  // Shared because the lambda outlives this function and needs the same map on each tick.
  auto logged = std::make_shared<std::map<std::string, QRect>>();
  QPointer<CMainWindow> guard(window);
  QObject::connect(timer, &QTimer::timeout, window, [guard, logged] {
    if (!guard) return;
    std::map<std::string, QRect> now;
    if (CClipViewer* viewer = guard->clipViewer()) {
      if (viewer->playButton()->isVisible()) now["play"] = onScreen(viewer->playButton(), viewer->playButton()->rect());
      CViewRadar* picture = viewer->viewRadar();
      if (picture->isVisible() && picture->targetRect().isValid()) {
        now["picture"] = onScreen(picture, picture->targetRect());
      }
    }
    // The browser's tiles are the items of its list view.
    if (auto* list = guard->findChild<QListView*>()) {
      if (list->model() != nullptr && list->model()->rowCount() > 0 && list->isVisible()) {
        const QRect tile = list->visualRect(list->model()->index(0, 0));
        if (tile.isValid()) now["tile"] = onScreen(list->viewport(), tile);
      }
    }
    for (const auto& [name, rect] : now) {
      // A name seen for the first time gets an empty QRect here, which differs from any valid one
      // and so is logged. A part that is hidden keeps its old entry, and is not logged again if it
      // returns to the same place.
      auto& last = (*logged)[name];
      if (last == rect) continue;
      last = rect;
      CAppLog::write(CAppLog::LOG_INFO, "smokegeometry", __LINE__, "quillmar::logWidgetGeometry",
                     "geometry %s %d %d %d %d", name.c_str(), rect.x(), rect.y(), rect.width(), rect.height());
    }
  });
  timer->start(kPollMs);
}

}  // namespace quillmar
