/*
 * Shows a playlist as a row of reusable tiles and turns mouse, key and drag input into signals for
 * the playlist manager. Each item's place is the integer in its data slot 0; inserting and
 * detaching renumber the neighbours, and the layout derives positions from those numbers. A tile
 * dragged out of its slot is detached at once, and the drag events that follow decide whether it
 * is put back or removed. The copied item lives on the system clipboard as a playlist number and
 * an index, which have to be adjusted after the manager has changed its list.
 */
#include "EDL/graphview.h"

#include "Engine/Playlist/playlist.h"
#include "EDL/playlistitemwidget.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPen>
#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

// Slot 0 holds the item's place in the row; -1 marks a pooled tile or a marker that has not been
// placed yet.
int indexOf(const QGraphicsItem* item) { return item->data(0).toInt(); }

// The identity a drag started in the view carries.
qint64 identityOf(const QGraphicsItem* item) {
  return static_cast<qint64>(reinterpret_cast<std::uintptr_t>(item));
}

}  // namespace

GraphView::GraphView(QWidget* parent)
    : QGraphicsView(parent), m_scene(std::make_unique<QGraphicsScene>()), m_marker(std::make_unique<QGraphicsRectItem>(0, 2, 147, 144)) {
  // Filtering its own events lets the view see a key press before its regular key handling does.
  installEventFilter(this);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setScene(m_scene.get());
  setAcceptDrops(true);
  m_marker->setPen(QPen(QBrush(Qt::blue), 3.0, Qt::DashDotLine, Qt::SquareCap, Qt::BevelJoin));
  m_marker->setData(0, -1);
}

GraphView::~GraphView() {
  // The scene would delete what it holds: tiles and marker are the view's.
  setScene(nullptr);
  // Only top-level items are taken out, since children leave with their parent. After removal the
  // scene no longer owns them, so the unique pointers can delete them without a double free.
  for (QGraphicsItem* item : m_scene->items())
    if (item->parentItem() == nullptr) m_scene->removeItem(item);
}

// ---- tiles ----

PlaylistItemWidget* GraphView::tileWidget(QGraphicsProxyWidget* tile) {
  return tile != nullptr ? qobject_cast<PlaylistItemWidget*>(tile->widget()) : nullptr;
}

void GraphView::initItemWidgets(int count) {
  for (int i = 0; i < count; ++i) {
    auto tile = std::make_unique<QGraphicsProxyWidget>();
    // The proxy takes ownership of the widget, the view owns the proxy through m_tiles, and the
    // pool only borrows it.
    tile->setWidget(new PlaylistItemWidget());
    tile->setFlag(QGraphicsItem::ItemIsFocusable, true);
    tile->setData(0, -1);
    m_pool.append(tile.get());
    m_tiles.push_back(std::move(tile));
  }
}

QGraphicsProxyWidget* GraphView::takeItemWidget(int index, PlaylistItem* item) {
  // An empty pool grows by one tile, so takeFirst() below has something to take.
  if (m_pool.isEmpty()) initItemWidgets(1);
  QGraphicsProxyWidget* tile = m_pool.takeFirst();
  m_inUse.append(tile);
  tile->setData(0, index);
  PlaylistItemWidget* widget = tileWidget(tile);
  widget->setIndex(index);
  if (item != nullptr) {
    widget->setClipName(item->clipName);
    widget->setDuration(item->durationText());
    widget->setThumbnail(item->thumbnail);
    // The item remembers the widget that shows it; the tile itself stays with the view.
    item->widget = widget;
  }
  return tile;
}

void GraphView::releaseItemWidget(QGraphicsProxyWidget* tile) {
  if (tile == nullptr) return;
  tile->setData(0, -1);
  PlaylistItemWidget* widget = tileWidget(tile);
  widget->setIndex(-1);
  widget->setClipName(QString());
  widget->setDuration(QString());
  // Only a tile that was in use goes back, so releasing one twice cannot put it in the pool twice.
  if (m_inUse.removeOne(tile)) m_pool.append(tile);
}

QList<QGraphicsItem*> GraphView::rowItems() const { return m_row; }

int GraphView::rowCount() const { return static_cast<int>(m_row.size()); }

// Opens a gap by moving every other item at or after index one place right: with tiles 0, 1, 2,
// inserting at 1 leaves 0, 2, 3 and the new item at 1. m_row keeps the order of arrival, not of
// display, so places have to be read from the items.
void GraphView::insertItemAt(int index, QGraphicsItem* item) {
  if (item == nullptr) return;
  for (QGraphicsItem* other : rowItems()) {
    if (other == item || indexOf(other) < index) continue;
    other->setData(0, indexOf(other) + 1);
    if (auto* widget = tileWidget(qgraphicsitem_cast<QGraphicsProxyWidget*>(other))) widget->setIndex(indexOf(other));
  }
  item->setData(0, index);
  if (auto* widget = tileWidget(qgraphicsitem_cast<QGraphicsProxyWidget*>(item))) widget->setIndex(index);
  // An item already in the scene is only renumbered; adding it again would give it a second entry
  // in m_row.
  if (item->scene() != m_scene.get()) {
    m_scene->addItem(item);
    m_row.append(item);
  }
  if (!m_filling) layoutItems();
}

void GraphView::layoutItems() {
  // Index 3 lands at x = 450.
  for (QGraphicsItem* item : rowItems()) item->setPos(kPitch * indexOf(item), 0);
  QRectF rect = m_scene->itemsBoundingRect();
  // An empty row still gets a scene rectangle with some width.
  if (rect.width() == 0) rect.setWidth(100);
  rect.moveTopLeft(QPointF(0, 0));
  m_scene->setSceneRect(rect);
  viewport()->update();
}

// Closes the gap: taking out 1 from 0, 1, 2, 3 turns 2 and 3 into 1 and 2. The detached item keeps
// its own number, which dropEvent later reads as the place a dragged tile came from.
void GraphView::detachItem(QGraphicsItem* item) {
  if (item == nullptr || item->scene() != m_scene.get()) return;
  const int b = indexOf(item);
  m_scene->removeItem(item);
  m_row.removeOne(item);
  const QList<QGraphicsItem*> row = m_row;
  for (QGraphicsItem* other : row) {
    if (indexOf(other) < b) continue;
    other->setData(0, indexOf(other) - 1);
    if (auto* widget = tileWidget(qgraphicsitem_cast<QGraphicsProxyWidget*>(other))) widget->setIndex(indexOf(other));
  }
  layoutItems();
  if (b == m_currentIndex && !row.isEmpty()) {
    m_currentIndex = -1;
    emit sigCueupToItem(0);
    setCurrentItem(0);
    setFocus();
  }
}

void GraphView::clearItems() {
  // The marker has to leave first: it may be in m_row during a drag, but it is no tile and must
  // not reach the pool.
  detachItem(m_marker.get());
  // The row is emptied before its tiles are released, so m_row holds none of them when the layout
  // runs at the end.
  const QList<QGraphicsItem*> row = std::exchange(m_row, {});
  for (QGraphicsItem* item : row) {
    m_scene->removeItem(item);
    releaseItemWidget(qgraphicsitem_cast<QGraphicsProxyWidget*>(item));
  }
  m_currentIndex = -1;
  layoutItems();
}

void GraphView::showPlaylist(const QSharedPointer<Playlist>& playlist) {
  if (!playlist) return;
  clearItems();
  m_playlistId = playlist->id;
  // Tiles are appended in order: the row is laid out once, at the end.
  m_filling = true;
  for (int i = 0; i < playlist->size(); ++i) insertItemAt(i, takeItemWidget(i, playlist->items.at(i).data()));
  m_filling = false;
  layoutItems();
  m_currentIndex = -1;
  emit sigCueupToItem(0);
  setCurrentItem(0);
  setFocus();
}

void GraphView::insertPlaylistItem(int index, PlaylistItem* item) { insertItemAt(index, takeItemWidget(index, item)); }

void GraphView::updatePlaylistItem(int index, PlaylistItem* item) {
  // An index without a tile gives a null widget, and the update is dropped.
  PlaylistItemWidget* widget = tileWidget(itemAtIndex(index));
  if (widget == nullptr || item == nullptr) return;
  widget->setClipName(item->clipName);
  widget->setDuration(item->durationText());
  widget->setThumbnail(item->thumbnail);
  item->widget = widget;
}

QGraphicsProxyWidget* GraphView::itemAtIndex(int index) const {
  for (QGraphicsItem* item : rowItems())
    if (item != m_marker.get() && indexOf(item) == index) return qgraphicsitem_cast<QGraphicsProxyWidget*>(item);
  return nullptr;
}

// Moves the highlight and scrolls to the tile without cueing; callers that want the player to
// follow emit sigCueupToItem themselves. The index is stored even when no tile has it, as after
// showing an empty playlist.
void GraphView::setCurrentItem(int index) {
  if (index < 0) return;
  m_currentIndex = index;
  QGraphicsProxyWidget* current = nullptr;
  for (QGraphicsItem* item : rowItems()) {
    auto* tile = qgraphicsitem_cast<QGraphicsProxyWidget*>(item);
    if (PlaylistItemWidget* widget = tileWidget(tile)) {
      widget->setSelected(indexOf(item) == index);
      if (indexOf(item) == index) current = tile;
    }
  }
  if (current != nullptr) ensureVisible(current, 50, 50);
}

void GraphView::selectItem(int index) {
  if (index < 0) return;
  emit sigCueupToItem(index);
  setCurrentItem(index);
  setFocus(Qt::OtherFocusReason);
}

// With tile 2 of 5 current the answer is 3, with the last one current it is 5, which appends. An
// index left at 0 over an empty row is capped to 0.
int GraphView::nextInsertIndex() const {
  if (m_currentIndex < 0) return 0;
  return std::min(m_currentIndex + 1, rowCount());
}

int GraphView::indexAtPos(const QPoint& viewPos) const {
  const QPointF scenePos = mapToScene(viewPos);
  // Scene x 460 divided by 150 gives slot 3. A position past the end is clamped to the last item,
  // and an empty row gives -1.
  const int slot = static_cast<int>(scenePos.x() / kPitch);
  const int count = rowCount();
  return slot < count ? slot : count - 1;
}

QGraphicsProxyWidget* GraphView::tileAt(const QPoint& viewPos) const {
  for (QGraphicsItem* item : items(viewPos)) {
    // The hit may be a child of a tile, so the search climbs to the top-level item. Skipping the
    // marker lets a tile beneath it be found.
    QGraphicsItem* top = item->topLevelItem();
    if (top == m_marker.get()) continue;
    if (auto* tile = qgraphicsitem_cast<QGraphicsProxyWidget*>(top)) return tile;
  }
  return nullptr;
}

// ---- mouse and keys ----

void GraphView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (QGraphicsProxyWidget* tile = tileAt(pos)) {
    const int index = indexOf(tile);
    if (index >= 0) {
      emit sigCueupToItem(index);
      setCurrentItem(index);
      setFocus();
    }
  } else {
    // A press beside the tiles clears the current index, so nextInsertIndex() returns 0 and the
    // Delete key finds no tile.
    m_currentIndex = -1;
  }
  // mouseMoveEvent measures the drag distance from here.
  m_pressPos = pos;
  QGraphicsView::mousePressEvent(event);
  // The pressed tile takes the keyboard focus, whatever its child took.
  if (QGraphicsProxyWidget* tile = tileAt(pos)) tile->setFocus(Qt::MouseFocusReason);
}

void GraphView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (QGraphicsProxyWidget* tile = tileAt(event->position().toPoint())) emit sigPlayItem(m_playlistId, indexOf(tile));
}

void GraphView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) {
    QGraphicsView::mouseMoveEvent(event);
    return;
  }
  const QPoint pos = event->position().toPoint();
  if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance()) return;
  QGraphicsProxyWidget* tile = tileAt(pos);
  // The press gave its tile the focus, so a drag that reaches the threshold over a different tile
  // does not start.
  if (tile == nullptr || !tile->hasFocus()) return;
  startInternalDrag(tile);
}

void GraphView::startInternalDrag(QGraphicsProxyWidget* tile) {
  QByteArray bytes;
  {
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << identityOf(tile);
  }
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kDragFormat), bytes);
  // The place is saved now because the removal after the drag has to report where the tile was
  // before detaching.
  const int e = indexOf(tile);
  // The drag counts as having left until dragEnterEvent says otherwise, so one that never enters
  // the view again removes the item.
  m_dragLeft = true;
  // Making the tile current first means detachItem() finds the current index being removed and
  // moves cue and selection to the first remaining tile.
  selectItem(e);
  detachItem(tile);
  m_dragged = tile;

  // Qt deletes a drag it ran (or its platform owns it); one a test
  // runner ran is deleted here.
  QPointer<QDrag> drag = new QDrag(this);
  drag->setMimeData(data);
  if (QWidget* widget = tile->widget()) drag->setPixmap(widget->grab());
  // Own drags are recognised by this pointer, as clips from elsewhere use the same format. It is
  // reset after the drag because the payload may be gone by then.
  m_ownDragData = data;
  // The drag events, including the drop, are handled while this call runs, so m_dragLeft holds the
  // outcome once it returns.
  if (dragRunner) {
    dragRunner(drag.data());
    delete drag.data();
  } else {
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::IgnoreAction);
  }
  m_ownDragData = nullptr;

  if (m_dragLeft && m_dragged != nullptr) {
    // The signal comes before the clipboard adjustment, which checks references against the list
    // with the item already removed.
    emit sigRemovePlaylistItem(m_playlistId, e);
    adjustClipboardOnRemove(e);
    if (m_dragged != m_marker.get() && m_dragged->parentItem() == nullptr)
      releaseItemWidget(qgraphicsitem_cast<QGraphicsProxyWidget*>(m_dragged));
    m_dragged = nullptr;
  }
  m_dragLeft = false;
}

bool GraphView::eventFilter(QObject* watched, QEvent* event) {
  if (watched != this || event->type() != QEvent::KeyPress) return QGraphicsView::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Keys act on the current tile; without one the press goes on to the normal handling.
  QGraphicsProxyWidget* tile = itemAtIndex(m_currentIndex);
  if (tile == nullptr) return false;
  const bool control = key->modifiers().testFlag(Qt::ControlModifier);
  if (key->key() == Qt::Key_Delete) {
    const int index = m_currentIndex;
    emit sigRemovePlaylistItem(m_playlistId, index);
    // The copied item keeps its reference, as after a drag-out.
    adjustClipboardOnRemove(index);
    // Detaching has to come before the release, which resets the tile's index to -1; the
    // neighbours would then be renumbered from the wrong place.
    detachItem(tile);
    // Back to the pool, as after a drag-out: otherwise every deletion
    // would lose a tile for the view's life.
    releaseItemWidget(tile);
  } else if (key->key() == Qt::Key_C && control) {
    copyItemParam(tile);
  } else if (key->key() == Qt::Key_V && control) {
    pasteItemParam(tile);
  }
  // The press is not consumed, so the view still handles it as well.
  return false;
}

void GraphView::contextMenuEvent(QContextMenuEvent* event) {
  QGraphicsProxyWidget* tile = tileAt(event->pos());
  if (tile == nullptr) return;
  QMenu menu(this);
  QAction* copy = menu.addAction(QStringLiteral("Copy Settings"));
  QAction* paste = menu.addAction(QStringLiteral("Paste Settings"));
  // This check also clears a reference from the clipboard if its source item no longer exists.
  paste->setEnabled(clipboardReference().has_value());
  QAction* chosen = menuRunner ? menuRunner(menu, event->globalPos()) : menu.exec(event->globalPos());
  if (chosen == nullptr || !chosen->isEnabled()) return;
  if (chosen == copy) copyItemParam(tile);
  if (chosen == paste) pasteItemParam(tile);
}

// ---- drags arriving ----

bool GraphView::isOwnDrag(const QMimeData* data) const { return data != nullptr && data == m_ownDragData; }

QGraphicsProxyWidget* GraphView::ownDraggedTile(const QMimeData* data) const {
  if (!isOwnDrag(data)) return nullptr;
  QDataStream stream(data->data(QString::fromLatin1(kDragFormat)));
  qint64 identity = 0;
  stream >> identity;
  // A payload too short for the number leaves the stream in an error state and names no tile.
  if (stream.status() != QDataStream::Ok) return nullptr;
  // Found among the view's tiles, never taken as an address.
  for (QGraphicsProxyWidget* tile : m_inUse)
    if (identityOf(tile) == identity) return tile;
  return nullptr;
}

void GraphView::dragEnterEvent(QDragEnterEvent* event) {
  if (!event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat))) {
    event->setDropAction(Qt::IgnoreAction);
    return;
  }
  const int k = indexAtPos(event->position().toPoint());
  if (isOwnDrag(event->mimeData())) {
    event->setDropAction(Qt::MoveAction);
    // Back inside the view, a drop is a move, so the item must not be removed when the drag ends.
    m_dragLeft = false;
  } else {
    event->setDropAction(Qt::CopyAction);
  }
  event->accept();
  insertItemAt(k, m_marker.get());
}

void GraphView::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat))) {
    event->setDropAction(Qt::IgnoreAction);
    return;
  }
  event->setDropAction(isOwnDrag(event->mimeData()) ? Qt::MoveAction : Qt::CopyAction);
  event->accept();
  const int k = indexAtPos(event->position().toPoint());
  // Nothing is rebuilt while the pointer stays within the marker's slot.
  if (m_marker->scene() == m_scene.get() && k == indexOf(m_marker.get())) return;
  // The marker's old gap is closed before the new one is opened; otherwise the tiles between the
  // two places would keep wrong numbers.
  detachItem(m_marker.get());
  insertItemAt(k, m_marker.get());
  ensureVisible(m_marker.get(), 50, 50);
}

void GraphView::dragLeaveEvent(QDragLeaveEvent* event) {
  Q_UNUSED(event);
  m_dragLeft = true;
  detachItem(m_marker.get());
}

void GraphView::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  if (!data->hasFormat(QString::fromLatin1(kDragFormat))) {
    event->ignore();
    return;
  }
  // The slot is read while the marker is still in the row. With 3 tiles plus the marker the count
  // is 4, so slot 3, behind the last tile, can be hit; after detaching it would be clamped to 2.
  const int k = indexAtPos(event->position().toPoint());
  detachItem(m_marker.get());
  if (isOwnDrag(data)) {
    QGraphicsProxyWidget* tile = ownDraggedTile(data);
    if (tile == nullptr) {
      event->ignore();
      return;
    }
    event->accept();
    // The tile still carries its old place, while k counts in the row without it. Dragging A from
    // A B C D to slot 2 reports a move from 0 to 2 and shows B C A D.
    const int d = indexOf(tile);
    emit sigMovePlaylistItem(m_playlistId, d, k);
    adjustClipboardOnMove(d, k);
    insertItemAt(k, tile);
    if (k >= 0) {
      emit sigCueupToItem(k);
      setCurrentItem(k);
      setFocus();
    }
    return;
  }
  event->accept();
  QString paths;
  {
    QDataStream stream(data->data(QString::fromLatin1(kDragFormat)));
    stream >> paths;
  }
  const QStringList parts = paths.split(QLatin1Char('|'), Qt::SkipEmptyParts);
  // A single folder stands for the clips listed in the browser, so its own path is replaced; with
  // no listing function the signal carries an empty string.
  if (parts.size() == 1 && QFileInfo(parts.first()).isDir()) {
    paths.clear();
    if (listedClipPaths)
      for (const QString& path : listedClipPaths()) paths += path + QLatin1Char('|');
  }
  // The copied item moves by the tiles the manager actually added (none
  // when it refused the clips or a batch was still running).
  const int before = rowCount();
  emit sigInsertPlaylistItem(m_playlistId, k, paths);
  const int added = rowCount() - before;
  if (added > 0) adjustClipboardOnInsert(k, added);
}

// ---- clipboard ----

int GraphView::playlistNumber(const QString& id) {
  bool ok = false;
  // The first two characters are dropped without being checked.
  const int number = id.mid(2).toInt(&ok);
  return ok ? number : 0;
}

void GraphView::setClipboardItem(int number, int index) {
  QByteArray bytes;
  {
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // Both values have a fixed width of 32 bits and this order, which readClipboard() relies on.
    stream << static_cast<qint32>(number) << static_cast<qint32>(index);
  }
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kClipboardFormat), bytes);
  QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

std::optional<GraphView::ClipboardReference> GraphView::readClipboard(bool* hadFormat) {
  if (hadFormat != nullptr) *hadFormat = false;
  const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (data == nullptr || !data->hasFormat(QString::fromLatin1(kClipboardFormat))) return std::nullopt;
  if (hadFormat != nullptr) *hadFormat = true;
  QDataStream stream(data->data(QString::fromLatin1(kClipboardFormat)));
  qint32 number = -1;
  qint32 index = -1;
  stream >> number >> index;
  // An unreadable payload gives -1 values rather than nothing, so clipboardReference() rejects and
  // clears it, while content in any other format is left alone.
  if (stream.status() != QDataStream::Ok) return ClipboardReference{};
  return ClipboardReference{number, index};
}

bool GraphView::isValidReference(const ClipboardReference& reference) const {
  // The manager pointer turns null when the manager is destroyed, and from then on no reference is
  // valid.
  return reference.number >= 0 && reference.index >= 0 && m_manager != nullptr &&
         m_manager->isCopySourceValid(reference.number, reference.index);
}

std::optional<GraphView::ClipboardReference> GraphView::clipboardReference() const {
  bool hadFormat = false;
  const auto reference = readClipboard(&hadFormat);
  if (!reference) return std::nullopt;
  if (!isValidReference(*reference)) {
    QApplication::clipboard()->clear(QClipboard::Clipboard);
    return std::nullopt;
  }
  return reference;
}

void GraphView::copyItemParam(QGraphicsProxyWidget* tile) {
  if (tile == nullptr) return;
  setClipboardItem(playlistNumber(m_playlistId), indexOf(tile));
}

void GraphView::pasteItemParam(QGraphicsProxyWidget* tile) {
  if (tile == nullptr) return;
  const auto reference = clipboardReference();
  if (!reference) return;
  // Rebuilds the source id from the stored number, the reverse of playlistNumber(): 12 becomes
  // PL12.
  emit sigCopyItemParam(QStringLiteral("PL%1").arg(reference->number), reference->index, m_playlistId, indexOf(tile));
}

void GraphView::adjustClipboardOnInsert(int index, int count) {
  const auto reference = clipboardReference();
  if (!reference || reference->number != playlistNumber(m_playlistId)) return;
  // Two items inserted at 1 move a reference to 3 on to 5; a reference to 0 stays.
  if (reference->index >= index) setClipboardItem(reference->number, reference->index + count);
}

void GraphView::adjustClipboardOnRemove(int index) {
  // The manager has already removed the item: a reference to a later item
  // is checked at the place it moved to, else a reference to the last item
  // would read as gone.
  const auto stored = readClipboard();
  if (!stored) return;
  const bool samePlaylist = stored->number == playlistNumber(m_playlistId);
  // With five items, a reference to 4 and item 2 removed, the list now ends at 3: index 4 would
  // fail the check, while the moved index 3 passes.
  ClipboardReference moved = *stored;
  if (samePlaylist && stored->index > index) --moved.index;
  // If the copied item itself was removed, its index may now name the next item, so the reference
  // is dropped even when it would pass as valid.
  if (!isValidReference(moved) || (samePlaylist && stored->index == index)) {
    QApplication::clipboard()->clear(QClipboard::Clipboard);
    return;
  }
  if (samePlaylist && stored->index > index) setClipboardItem(moved.number, moved.index);
}

void GraphView::adjustClipboardOnMove(int from, int to) {
  const auto reference = clipboardReference();
  if (!reference || reference->number != playlistNumber(m_playlistId)) return;
  if (reference->index == from) setClipboardItem(reference->number, to);
}
