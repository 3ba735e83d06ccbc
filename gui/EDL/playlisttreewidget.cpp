/*
 * Shows folders and playlists under one root and lets the user add, rename, delete, duplicate and
 * drag them, reporting playlist changes by signals. Items carry their kind and id in data roles,
 * so lookups do not depend on the text. Stored and new items go through the same add methods;
 * m_loading, true until slotShowPlaylistTree ends, decides whether names are made unique and the
 * new item becomes current. The tree's own change signals drive renaming and selection, so
 * reverting a name and moving a dropped item block them. A drag passes from startDrag through the
 * enter, move and leave handlers to dropEvent, with m_ownDragData marking it as the tree's own
 * while it runs.
 */
#include "EDL/playlisttreewidget.h"

#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "Engine/Playlist/playlistmanager.h"
#include "CommonUi/valuecontrols.h"

#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>

#include <cstdint>
#include <memory>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares an external function and
// does not work inside a namespace.
static void registerBoardResources() { Q_INIT_RESOURCE(board); }

namespace {

// The item's address as a number, used as a drag payload. It has meaning only within this process
// and is compared, never turned back into a pointer.
qint64 identityOf(const QTreeWidgetItem* item) {
  return static_cast<qint64>(reinterpret_cast<std::uintptr_t>(item));
}

QString newEdlName() { return QStringLiteral("%1 %2").arg(QStringLiteral("New"), QStringLiteral("EDL")); }

}  // namespace

// Kind outranks text: a playlist "Z" is less than a folder "A". Two items of one kind fall back to
// the base class comparison.
bool CTreeWidgetItemEx::operator<(const QTreeWidgetItem& other) const {
  const int mine = PlaylistTreeWidget::kindOf(this);
  const int theirs = PlaylistTreeWidget::kindOf(&other);
  if (mine != theirs) return mine == PlaylistTreeWidget::KindPlaylist;
  return QTreeWidgetItem::operator<(other);
}

PlaylistTreeWidget::PlaylistTreeWidget(QWidget* parent) : QTreeWidget(parent) {
  gradingwidgets::initResources();
  registerBoardResources();
  m_rootIcon = QIcon(QStringLiteral(":/icons/K90_image/icon/Bin.png"));
  m_playlistIcon = QIcon(QStringLiteral(":/icons/K90_image/icon/Playlist.png"));
  m_folderIcon = QIcon(QStringLiteral(":/temp/tempFolder.png"));
  setColumnCount(1);
  header()->hide();
  header()->setSortIndicator(0, Qt::AscendingOrder);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The root is a plain item without the editable flag, so it cannot be renamed, and it gets no
  // id. The signals are connected after it is in place, so building it reaches no slot.
  auto* root = new QTreeWidgetItem();
  root->setText(0, QStringLiteral("EDL"));
  root->setIcon(0, m_rootIcon);
  root->setData(0, kKindRole, static_cast<int>(KindRoot));
  insertTopLevelItem(0, root);
  setStyleSheet(QStringLiteral(" QTreeWidget:focus{outline:none;}"));
  connect(this, &QWidget::customContextMenuRequested, this, &PlaylistTreeWidget::slotShowPlaylistMenu);
  connect(this, &QTreeWidget::itemChanged, this, &PlaylistTreeWidget::slotEditItemName);
  connect(this, &QTreeWidget::itemDoubleClicked, this, &PlaylistTreeWidget::slotPrepareEditItemName);
  connect(this, &QTreeWidget::currentItemChanged, this, &PlaylistTreeWidget::soltChangedPlaylist);
}

void PlaylistTreeWidget::setPlaylistManager(PlaylistManager* manager) { m_manager = manager; }

PlaylistTreeWidget::~PlaylistTreeWidget() {
  // Runs while the items still exist, since collectFolders walks them. m_manager is a QPointer, so
  // a manager destroyed earlier reads as null and the save is skipped.
  if (m_manager != nullptr) m_manager->save2(collectFolders(), QString::number(m_folderIdCounter));
  // The base classes' teardown must not reach this class's slots.
  blockSignals(true);
}

// Null gives -1, which matches no kind, so callers can pass the result of itemAt or currentItem
// unchecked. An item without the role reads as 0, which is KindRoot, so new items must set it.
int PlaylistTreeWidget::kindOf(const QTreeWidgetItem* item) {
  return item != nullptr ? item->data(0, kKindRole).toInt() : -1;
}

// The root has no id and gives an empty string; a folder or playlist directly below it therefore
// has an empty parent id.
QString PlaylistTreeWidget::idOf(const QTreeWidgetItem* item) {
  return item != nullptr ? item->data(0, kIdRole).toString() : QString();
}

// ---- items ----

QTreeWidgetItem* PlaylistTreeWidget::findTreeItem(const QString& id, int kind) const {
  // An empty id stands for the root, and null lets the caller fall back to it. Kind is compared
  // along with id because folder ids come from this tree's counter and playlist ids from
  // sigAddPlaylist, so the two may be equal.
  if (id.isEmpty()) return nullptr;
  for (QTreeWidgetItemIterator it(const_cast<PlaylistTreeWidget*>(this)); *it != nullptr; ++it)
    if (kindOf(*it) == kind && idOf(*it) == id) return *it;
  return nullptr;
}

QTreeWidgetItem* PlaylistTreeWidget::findChildItem(const QTreeWidgetItem* parent, const QString& name, int kind) {
  if (parent == nullptr) return nullptr;
  for (int i = 0; i < parent->childCount(); ++i) {
    QTreeWidgetItem* child = parent->child(i);
    if (kindOf(child) == kind && child->text(0) == name) return child;
  }
  return nullptr;
}

// Tries the plain name, then suffixes from 2 up: with "New Folder" and "New Folder(2)" taken, the
// result is "New Folder(3)". Children of both kinds count as taken here, while renaming and
// dropping compare only items of the same kind.
QString PlaylistTreeWidget::uniqueName(const QTreeWidgetItem* parent, const QString& name) const {
  if (parent == nullptr) return name;
  QStringList taken;
  for (int i = 0; i < parent->childCount(); ++i) taken.append(parent->child(i)->text(0));
  QString candidate = name;
  for (int counter = 2; taken.contains(candidate, Qt::CaseSensitive); ++counter)
    candidate = QStringLiteral("%1(%2)").arg(name).arg(counter);
  return candidate;
}

QTreeWidgetItem* PlaylistTreeWidget::addFolderItem(QTreeWidgetItem* parent, const QString& name, QString id) {
  if (parent == nullptr) return nullptr;
  // A stored folder keeps its id; a new one takes the counter's value and moves it on, so with the
  // counter at 5 the folder gets "5" and the next one "6".
  if (id.isEmpty()) id = QString::number(m_folderIdCounter++);
  const QString text = m_loading ? name : uniqueName(parent, name);
  // Text, roles and flags are set before the item joins the tree, so no itemChanged is emitted and
  // slotEditItemName does not take the creation for a rename.
  auto* item = new CTreeWidgetItemEx();
  item->setText(0, text);
  item->setData(0, kKindRole, static_cast<int>(KindFolder));
  item->setData(0, kIdRole, id);
  item->setIcon(0, m_folderIcon);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  parent->addChild(item);
  if (!m_loading) {
    item->setExpanded(true);
    setCurrentItem(item);
  }
  return item;
}

QTreeWidgetItem* PlaylistTreeWidget::addPlaylistItem(QTreeWidgetItem* parent, const QString& name, const QString& id) {
  if (parent == nullptr) return nullptr;
  const QString folderId = idOf(parent);
  const QString text = m_loading ? name : uniqueName(parent, name);
  // The receiver returns the id to use; with nothing connected the result is an empty string. This
  // must come before setCurrentItem, which emits sigShowPlaylist with that id, so the playlist has
  // to be known by then. Stored playlists pass through here too, with their existing id.
  const QString playlistId = emit sigAddPlaylist(folderId, text, id);
  auto* item = new CTreeWidgetItemEx();
  item->setText(0, text);
  item->setData(0, kKindRole, static_cast<int>(KindPlaylist));
  item->setData(0, kIdRole, playlistId);
  item->setIcon(0, m_playlistIcon);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  parent->addChild(item);
  if (!m_loading) {
    if (!parent->isExpanded()) parent->setExpanded(true);
    setCurrentItem(item);
  }
  return item;
}

void PlaylistTreeWidget::slotShowPlaylistTree(QList<FolderInfo> folders,
                                              QMap<QString, QSharedPointer<Playlist>> playlists) {
  QTreeWidgetItem* root = rootItem();
  // A folder's parent must come earlier in the list, or it is not found and the folder lands under
  // the root. collectFolders writes the list in that order.
  for (const FolderInfo& folder : folders) {
    QTreeWidgetItem* parent = findTreeItem(folder.parentId, KindFolder);
    addFolderItem(parent != nullptr ? parent : root, folder.name, folder.id);
  }
  for (const auto& playlist : playlists) {
    if (!playlist) continue;
    QTreeWidgetItem* parent = findTreeItem(playlist->parentId, KindFolder);
    addPlaylistItem(parent != nullptr ? parent : root, playlist->name, playlist->id);
  }
  root->setExpanded(true);
  root->setSelected(true);
  // From here on, added items get unique names and become current. Nothing turns the flag on
  // again.
  m_loading = false;
}

QString PlaylistTreeWidget::slotAddPlaylist(QString strName) {
  if (strName.isEmpty()) strName = newEdlName();
  QTreeWidgetItem* item = addPlaylistItem(rootItem(), strName, QString());
  return item != nullptr ? idOf(item) : QString();
}

QList<FolderInfo> PlaylistTreeWidget::collectFolders() const {
  // The iterator visits a parent before its children, which is the order slotShowPlaylistTree
  // needs. A folder directly below the root is recorded with an empty parent id.
  QList<FolderInfo> folders;
  for (QTreeWidgetItemIterator it(const_cast<PlaylistTreeWidget*>(this)); *it != nullptr; ++it)
    if (kindOf(*it) == KindFolder) folders.append(FolderInfo{idOf((*it)->parent()), idOf(*it), (*it)->text(0)});
  return folders;
}

// ---- menu ----

void PlaylistTreeWidget::slotShowPlaylistMenu(QPoint pos) {
  QTreeWidgetItem* item = itemAt(pos);
  if (item == nullptr) return;
  const int kind = kindOf(item);
  QMenu menu(this);
  QAction* addFolder = nullptr;
  QAction* addEdl = nullptr;
  QAction* deleteFolder = nullptr;
  QAction* deleteEdl = nullptr;
  QAction* duplicate = nullptr;
  if (kind == KindRoot || kind == KindFolder) {
    addFolder = menu.addAction(QStringLiteral("Add Folder"));
    addEdl = menu.addAction(QStringLiteral("%1 %2").arg(QStringLiteral("Add"), QStringLiteral("EDL")));
    if (kind == KindFolder) deleteFolder = menu.addAction(QStringLiteral("Delete Folder"));
  } else if (kind == KindPlaylist) {
    deleteEdl = menu.addAction(QStringLiteral("%1 %2").arg(QStringLiteral("Delete"), QStringLiteral("EDL")));
    duplicate = menu.addAction(QStringLiteral("Duplicate EDL"));
  }
  const QPoint global = viewport()->mapToGlobal(pos);
  QAction* chosen = menuRunner ? menuRunner(menu, global) : menu.exec(global);
  // Actions not offered for this kind stay null, so a cancelled menu must return here; otherwise
  // null would equal one of them below and start that branch.
  if (chosen == nullptr || !chosen->isEnabled()) return;

  if (chosen == addEdl || chosen == addFolder) {
    QTreeWidgetItem* added = chosen == addEdl ? addPlaylistItem(item, newEdlName(), QString())
                                              : addFolderItem(item, QStringLiteral("New Folder"), QString());
    if (!item->isExpanded()) item->setExpanded(true);
    if (added != nullptr) {
      // editItem opens the editor without a double click, so slotPrepareEditItemName does not run
      // and the name to fall back to is stored here.
      m_nameBeforeEdit = added->text(0);
      editItem(added, 0);
    }
  } else if (chosen == deleteFolder) {
    QStringList ids;
    // Empties the folder and deletes its contents while gathering the ids, so receivers of
    // sigRemovePlaylists find only the bare folder left in the tree. The list is empty when no
    // playlist lay below it.
    collectPlaylistIds(item, ids);
    emit sigRemovePlaylists(ids);
    // Moving the selection to the root first keeps the view from picking a neighbour when the
    // current item goes, which would show an unrelated playlist.
    setCurrentItem(rootItem());
    std::unique_ptr<QTreeWidgetItem> gone(item);
    if (item->parent() != nullptr) item->parent()->removeChild(item);
  } else if (chosen == deleteEdl) {
    emit sigRemovePlaylist(idOf(item));
    setCurrentItem(rootItem());
    // removeChild only detaches the item; this pointer takes ownership and deletes it at the end
    // of the branch.
    std::unique_ptr<QTreeWidgetItem> gone(item);
    if (item->parent() != nullptr) item->parent()->removeChild(item);
  } else if (chosen == duplicate) {
    duplicatePlaylist(item);
  }
}

// Works depth first: a folder holding P1 and a subfolder with P2 appends the ids of P1 and P2. A
// subfolder is emptied by the recursive call before its own pointer deletes it. Folder ids are not
// reported.
void PlaylistTreeWidget::collectPlaylistIds(QTreeWidgetItem* folder, QStringList& ids) {
  const QList<QTreeWidgetItem*> children = folder->takeChildren();
  for (QTreeWidgetItem* raw : children) {
    std::unique_ptr<QTreeWidgetItem> child(raw);
    if (kindOf(raw) == KindPlaylist)
      ids.append(idOf(raw));
    else if (kindOf(raw) == KindFolder)
      collectPlaylistIds(raw, ids);
  }
}

void PlaylistTreeWidget::duplicatePlaylist(QTreeWidgetItem* source) {
  QTreeWidgetItem* folder = source->parent();
  // The source itself occupies its name, so the copy always gets a suffix: "Reel" becomes
  // "Reel(2)". The second uniqueName call in addPlaylistItem then finds it free and leaves it as
  // it is.
  const QString name = uniqueName(folder, source->text(0));
  QTreeWidgetItem* copy = addPlaylistItem(folder, name, QString());
  if (copy == nullptr) return;
  emit sigDuplicatePL(idOf(source), idOf(copy));
  // Adding the copy already made it current and showed it, but before sigDuplicatePL was sent;
  // this second request shows it after the duplication.
  emit sigShowPlaylist(idOf(copy));
}

// ---- names ----

void PlaylistTreeWidget::showWarning(const QString& text) {
  CCustomMessageBox box(this);
  box.warning(tr("Infomation"), text);
}

void PlaylistTreeWidget::slotEditItemName(QTreeWidgetItem* item, int column) {
  // itemChanged also reports changes other than a finished edit. The root, having no parent, is
  // left out here.
  if (item == nullptr || item->parent() == nullptr) return;
  const int kind = kindOf(item);
  if (kind != KindFolder && kind != KindPlaylist) return;
  const QString name = item->text(column);
  QTreeWidgetItem* parent = item->parent();
  for (int i = 0; i < parent->childCount(); ++i) {
    const QTreeWidgetItem* sibling = parent->child(i);
    if (sibling == item || kindOf(sibling) != kind || sibling->text(0) != name) continue;
    showWarning(tr("\"%1\" already exists.").arg(name));
    // Without the blocker, setText would emit itemChanged and enter this slot again for the
    // restored name.
    const QSignalBlocker blocker(this);
    item->setText(0, m_nameBeforeEdit);
    return;
  }
  // A folder's new name is not signalled: the tree holds it and collectFolders reads it at the
  // final save.
  if (kind == KindPlaylist) emit sigUpdatePlaylistName(idOf(item), name);
}

// The double click is reported before the editor changes the text, so this is still the old name,
// which slotEditItemName restores if the new one is taken.
void PlaylistTreeWidget::slotPrepareEditItemName(QTreeWidgetItem* item, int column) {
  if (item != nullptr) m_nameBeforeEdit = item->text(column);
}

// Also runs when code calls setCurrentItem, not just on a user's click, unless the tree's signals
// are blocked as in dropEvent.
void PlaylistTreeWidget::soltChangedPlaylist(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  Q_UNUSED(previous);
  if (current == nullptr) return;
  m_nameBeforeEdit = current->text(0);
  if (kindOf(current) == KindPlaylist)
    emit sigShowPlaylist(idOf(current));
  else
    emit sigShowFolder();
}

void PlaylistTreeWidget::slotPlay() {
  // Sent even when a folder, the root or nothing is current and no playback request follows.
  emit sigClearPlayPos();
  QTreeWidgetItem* current = currentItem();
  if (kindOf(current) == KindPlaylist && !idOf(current).isEmpty()) emit sigPlayPl(idOf(current));
}

// ---- drag and drop ----

void PlaylistTreeWidget::startDrag(Qt::DropActions supportedActions) {
  Q_UNUSED(supportedActions);
  QTreeWidgetItem* item = currentItem();
  if (item == nullptr || kindOf(item) == KindRoot) return;
  // No editor stays open on the dragged item.
  openPersistentEditor(item, 0);
  closePersistentEditor(item, 0);

  QByteArray bytes;
  {
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << identityOf(item);
  }
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kDragFormat), bytes);

  const QRect row = visualItemRect(item);
  // An item that is not visible has an empty rectangle, and a painter cannot draw on an empty
  // pixmap, hence at least one pixel.
  QPixmap picture(row.size().isEmpty() ? QSize(1, 1) : row.size());
  picture.fill(QColor(0, 0, 0, 255));
  {
    QPainter painter(&picture);
    const int h = row.height();
    item->icon(0).paint(&painter, QRect(0, 0, h, h), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    painter.setPen(QColor(220, 220, 220, 255));
    // The icon fills a square as high as the row and the text follows after 3 pixels: in a row of
    // 200 by 20 it starts at 23 and has 177 pixels before it is elided. A row narrower than that
    // gives width 0, not a negative one.
    const int x = h + 3;
    const int width = std::max(0, picture.width() - x);
    const QString text = painter.fontMetrics().elidedText(item->text(0), Qt::ElideRight, width);
    painter.drawText(QRect(x, 0, width, h), Qt::AlignLeft | Qt::AlignVCenter, text);
  }

  // Qt deletes a drag it ran (or its platform owns it); one a test
  // runner ran is deleted here.
  QPointer<QDrag> drag = new QDrag(this);
  drag->setMimeData(data);
  drag->setPixmap(picture);
  // Must be set before the drag runs, because its events arrive during that call and isOwnDrag
  // compares their payload with this pointer. The drag owns the data, so the pointer is cleared
  // once the drag ends.
  m_ownDragData = data;
  if (dragRunner) {
    dragRunner(drag.data());
    delete drag.data();
  } else {
    // The resulting action is not used: dropEvent has already moved the item, so there is nothing
    // to remove at the source.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
  }
  m_ownDragData = nullptr;
}

QTreeWidgetItem* PlaylistTreeWidget::draggedItem(const QMimeData* data) const {
  if (!isOwnDrag(data)) return nullptr;
  QDataStream stream(data->data(QString::fromLatin1(kDragFormat)));
  qint64 identity = 0;
  stream >> identity;
  // A payload too short for the number fails here instead of being looked up as 0.
  if (stream.status() != QDataStream::Ok) return nullptr;
  // Found among the tree's items, never taken as an address.
  for (QTreeWidgetItemIterator it(const_cast<PlaylistTreeWidget*>(this)); *it != nullptr; ++it)
    if (identityOf(*it) == identity && kindOf(*it) != KindRoot) return *it;
  return nullptr;
}

// An item counts as within itself. With B inside A, isWithin(B, A) is true and isWithin(A, B) is
// false.
bool PlaylistTreeWidget::isWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor) {
  for (const QTreeWidgetItem* up = item; up != nullptr; up = up->parent())
    if (up == ancestor) return true;
  return false;
}

// A playlist is no drop target, so the position over one gives null, just like empty space.
QTreeWidgetItem* PlaylistTreeWidget::folderAt(const QPoint& pos) const {
  QTreeWidgetItem* item = itemAt(pos);
  const int kind = kindOf(item);
  return kind == KindRoot || kind == KindFolder ? item : nullptr;
}

void PlaylistTreeWidget::dragEnterEvent(QDragEnterEvent* event) {
  // Without accepting here, Qt would send no move or drop events for this drag.
  if (event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat)) && isOwnDrag(event->mimeData())) event->accept();
}

void PlaylistTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat)) || !isOwnDrag(event->mimeData())) return;
  const QPoint pos = event->position().toPoint();
  // Stored before the target is checked, so the highlight follows the cursor over any folder, even
  // one that refuses the item.
  m_dropHoverPos = pos;
  viewport()->update();
  QTreeWidgetItem* target = folderAt(pos);
  QTreeWidgetItem* dragged = draggedItem(event->mimeData());
  // Looser than dropEvent: the item's present folder and one with an equal name are accepted here
  // and turned down only on the drop.
  if (target != nullptr && dragged != nullptr && !isWithin(target, dragged)) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
  }
}

void PlaylistTreeWidget::dragLeaveEvent(QDragLeaveEvent* event) {
  Q_UNUSED(event);
  // (-1, -1) means no hover; it lies outside the widget, so paintEvent draws no highlight for it.
  if (m_dropHoverPos != QPoint(-1, -1)) {
    m_dropHoverPos = QPoint(-1, -1);
    viewport()->update();
  }
}

void PlaylistTreeWidget::paintEvent(QPaintEvent* event) {
  QTreeWidget::paintEvent(event);
  if (!rect().contains(m_dropHoverPos)) return;
  QTreeWidgetItem* target = folderAt(m_dropHoverPos);
  if (target == nullptr) return;
  // Drawn on the viewport after the base class has painted the rows, so the half-transparent white
  // lies over the target's row.
  QPainter painter(viewport());
  painter.fillRect(visualItemRect(target), QColor(255, 255, 255, 150));
}

void PlaylistTreeWidget::dropEvent(QDropEvent* event) {
  // Cleared before any of the early returns, so a refused drop leaves no highlight behind.
  m_dropHoverPos = QPoint(-1, -1);
  viewport()->update();
  if (!event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat))) return;
  QTreeWidgetItem* target = folderAt(event->position().toPoint());
  if (target == nullptr) return;
  QTreeWidgetItem* dragged = draggedItem(event->mimeData());
  // Dropping an item on the folder it is already in changes nothing, and returning here also keeps
  // the name check below from finding the item itself.
  if (dragged == nullptr || target == dragged->parent()) return;
  // A folder never goes into itself or its own subtree.
  if (isWithin(target, dragged)) return;
  const QString name = dragged->text(0);
  if (findChildItem(target, name, kindOf(dragged)) != nullptr) {
    showWarning(tr("\"%1\" already exists in the destination folder.").arg(name));
    return;
  }
  // Sent while the item is still in its old folder. When the target is the root, the folder id is
  // empty.
  emit sigChangePLParent(idOf(dragged), idOf(target));
  {
    // Detaching the current item makes the view choose another, and setCurrentItem changes it
    // back; unblocked, both would reach soltChangedPlaylist and show playlists in passing.
    const QSignalBlocker blocker(this);
    QTreeWidgetItem* oldParent = dragged->parent();
    // Only detaches: the item keeps its id and its whole subtree, and addChild puts it last in the
    // target.
    oldParent->removeChild(dragged);
    target->addChild(dragged);
    setCurrentItem(dragged);
  }
  event->accept();
}
