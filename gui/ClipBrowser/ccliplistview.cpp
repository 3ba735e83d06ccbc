/*
 * The list shows one tile widget per clip, and the display mode decides which of the item's two
 * tiles the delegate's lookup returns. A mode switch hands hosted tiles back to their items before
 * relayout.
 */
#include "ClipBrowser/ccliplistview.h"

#include "ClipBrowser/cclipitem.h"
#include "CommonUi/commonconstants.h"
#include "CommonUi/customcontrols.h"

#include <QCoreApplication>
#include <QStandardItemModel>
#include <QStyle>

CClipListView::CClipListView(QWidget* parent) : QListView(parent), m_delegate(new customItemDelegate(this)) {
  m_delegate->setView(this);
  // Reads the mode at call time, so a switch needs no new lookup. Null results for another model
  // type, a non-clip item or modes other than 0 and 2.
  m_delegate->setTileLookup([this](const QModelIndex& index) -> QWidget* {
    const auto* items = qobject_cast<const QStandardItemModel*>(index.model());
    auto* item = items != nullptr ? dynamic_cast<CClipItem*>(items->itemFromIndex(index)) : nullptr;
    if (item == nullptr) return nullptr;
    if (m_displayMode == 2) return item->textClipWidget();
    if (m_displayMode == 0) return item->clipWidget();
    return nullptr;
  });
  setItemDelegate(m_delegate);
}

CClipListView::~CClipListView() = default;

void CClipListView::setDisplayMode(std::int32_t mode) {
  if (mode == m_displayMode) return;
  takeBackTiles();
  m_displayMode = mode;
  // The minimum size depends on the mode, so enclosing layouts must ask again.
  updateGeometry();
  scheduleDelayedItemsLayout();
  viewport()->update();
}

QSize CClipListView::minimumSizeHint() const {
  const QSize tile = m_displayMode == 2 ? kTextTileSize : kClipTileSize;
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // Both sides count: spacing 4 and frame 1 give 10.
  const int around = 2 * spacing() + 2 * frameWidth();
  return QSize(tile.width() + around + bar, tile.height() + around);
}

void CClipListView::takeBackTiles() {
  const auto* items = qobject_cast<const QStandardItemModel*>(model());
  if (items == nullptr) return;
  for (int row = 0; row < items->rowCount(); ++row) {
    const QModelIndex index = items->index(row, modelColumn());
    QWidget* tile = indexWidget(index);
    if (tile == nullptr) continue;
    // The view forgets the tile and schedules its deletion; the tile stays:
    // the deletion is taken back and the tile returns to its item (a tile
    // without parent belongs to the item).
    tile->hide();
    setIndexWidget(index, nullptr);
    // Must follow the call above, which posts the deletion; the tile's other events stay queued.
    QCoreApplication::removePostedEvents(tile, QEvent::DeferredDelete);
    tile->setParent(nullptr);
  }
}
