/*
 * Carries the paint hand-off between the scope widgets and the viewer. A view's state changes
 * under its mutex, and the end of a paint turns 5 into 2 and signals the viewer. Show and hide
 * events keep atomic flags, so a hidden view or panel reports 1 instead of a paint that is still
 * awaited.
 */
#include "ClipViewer/cscopeview.h"

#include "ClipViewer/calculatergbthread.h"
#include "Engine/paintwakeup.h"

#include <QMetaObject>

CScopeView::CScopeView(QWidget* parent) : QWidget(parent) {}

CScopeView::~CScopeView() = default;

void CScopeView::setViewer(PaintWakeup* viewer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_viewer = viewer;
}

void CScopeView::setPaintState(int state) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A hidden widget gets no paint event, so a stored 5 would never be answered; 1 is stored in its
  // place.
  m_paintState.store(m_visible.load() ? state : 1);
}

void CScopeView::requestRepaint() {
  // By name: the queued call crosses to the GUI thread inside Qt.
  QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

void CScopeView::completeHandOff() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A repaint that Qt starts by itself, for example after a resize, normally finds another state
  // and signals nothing.
  if (m_paintState.load() != 5) return;
  m_paintState.store(2);
  StatePaint(m_viewer);
}

void CScopeView::showEvent(QShowEvent* event) {
  m_visible.store(true);
  QWidget::showEvent(event);
}

void CScopeView::hideEvent(QHideEvent* event) {
  m_visible.store(false);
  QWidget::hideEvent(event);
}

CScopePanel::CScopePanel(QWidget* parent) : CCustomWidget(parent, -1) {}

CScopePanel::~CScopePanel() = default;

void CScopePanel::detachFromScopeThread() {
  if (m_scopeThread != nullptr) m_scopeThread->detachPanel(this);
  m_scopeThread = nullptr;
}

int CScopePanel::paintState(int view) const {
  if (!isPanelVisible() || (view != 0 && view != 1)) return 1;
  const CScopeView* v = this->view(view);
  if (!v->isViewVisible()) return 1;
  return v->paintState();
}

void CScopePanel::setPaintState(int state, int view) {
  if (!isPanelVisible()) state = 1;
  if (view != 0 && view != 1) return;
  this->view(view)->setPaintState(state);
}

void CScopePanel::setViewer(PaintWakeup* viewer) {
  view(0)->setViewer(viewer);
  view(1)->setViewer(viewer);
}

void CScopePanel::onVisibilityChanged(bool visible) {
  m_panelVisible.store(visible);
  onPanelVisibilityChanged(visible);
}
