/*
 * Stores a panel's settings and records its shown state before calling the virtual hook, so an
 * override can already rely on isShown().
 */
#include "CommonUi/ccustomwidget.h"

CCustomWidget::CCustomWidget(QWidget* parent, int id) : QWidget(parent), m_panelId(id) {}
CCustomWidget::~CCustomWidget() = default;

void CCustomWidget::setSizeHint(const QSize& size) {
  m_sizeHint = size;
  // Makes the enclosing layout ask for sizeHint() again.
  updateGeometry();
}

void CCustomWidget::onVisibilityChanged(bool /*visible*/) {}

void CCustomWidget::slotVisibilityChanged(bool visible) {
  m_shown = visible;
  onVisibilityChanged(visible);
}
