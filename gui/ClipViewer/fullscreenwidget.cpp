/*
 * Shows or hides the clip viewer's bars in full screen as the mouse nears the top, bottom or right
 * edge.
 */
#include "ClipViewer/fullscreenwidget.h"

#include "ClipViewer/cclipviewer.h"
#include "CommonUi/mainparts.h"

#include <QCoreApplication>
#include <QMouseEvent>

FullScreenWidget::FullScreenWidget(QWidget* parent) : QWidget(parent) {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("FullScreenWidget"));
  resize(400, 300);
  // Without tracking, Qt sends moves only while a button is held, and mouseMoveEvent ignores
  // exactly those.
  setMouseTracking(true);
  setWindowTitle(QCoreApplication::translate("FullScreenWidget", "FullScreenWidget"));
}

FullScreenWidget::~FullScreenWidget() = default;

CClipViewer* FullScreenWidget::viewer() const {
  for (QObject* up = parent(); up != nullptr; up = up->parent()) {
    if (auto* viewer = qobject_cast<CClipViewer*>(up)) return viewer;
  }
  // Used when no ancestor is a viewer; callers have to expect null.
  return commonui::MainPart<CClipViewer>::get();
}

void FullScreenWidget::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  CClipViewer* clipViewer = viewer();
  if (clipViewer == nullptr || !clipViewer->isFullScreen() || event->buttons() != Qt::NoButton) return;
  const QPoint pos = event->position().toPoint();
  // Each move sets both bars anew, so leaving a band hides its bar again.
  clipViewer->setTopBarVisible(pos.y() < kEdgeBand);
  clipViewer->setBottomBarVisible(pos.y() + kEdgeBand > height());
  emit clipViewer->sigFullShowConfig(pos.x() + kEdgeBand > width(), true);
}
