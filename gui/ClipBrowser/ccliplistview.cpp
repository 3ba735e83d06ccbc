#include "ClipBrowser/ccliplistview.h"

#include "CommonUi/customcontrols.h"

CClipListView::CClipListView(QWidget* parent) : QListView(parent), m_delegate(new customItemDelegate(this)) {
  m_delegate->setView(this);
  setItemDelegate(m_delegate);
}

CClipListView::~CClipListView() = default;

void CClipListView::setDisplayMode(std::int32_t mode) {
  m_displayMode = mode;
  scheduleDelayedItemsLayout();
  viewport()->update();
}
