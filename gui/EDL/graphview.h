// The storyboard of the EDL window: the shown playlist as one row of tiles
// (PlaylistItemWidget in graphics proxies, a pitch of 150), with cue-up on
// press, play on double click, reordering by dragging a tile, insertion by
// dropping clips, removal (Delete, or dragging a tile out) and copying an
// item's colour settings through the system clipboard. The view reports
// each action to the playlist manager and mirrors it in its tiles; tiles
// it does not need wait in a pool.
#pragma once

#include "Engine/Playlist/playlistmanager.h"

#include <QGraphicsView>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PlaylistItemWidget;
class QDrag;
class QGraphicsProxyWidget;
class QGraphicsRectItem;
class QGraphicsScene;
class QMenu;
class QMimeData;

class GraphView : public QGraphicsView, public IPlaylistStoryboard {
  Q_OBJECT

 public:
  static constexpr int kPitch = 150;
  // Drags of tiles and of clips from the clip browser.
  static constexpr const char* kDragFormat = "clip/text";
  // The copied item reference on the system clipboard.
  static constexpr const char* kClipboardFormat = "ClipBoardFlag_EDLStoryBoard";

  explicit GraphView(QWidget* parent = nullptr);
  ~GraphView() override;

  // IPlaylistStoryboard.
  void initItemWidgets(int count) override;
  void showPlaylist(const QSharedPointer<Playlist>& playlist) override;
  void clearItems() override;
  void setPlaylistId(const QString& id) override { m_playlistId = id; }
  void selectItem(int index) override;
  void setCurrentItem(int index) override;
  void updatePlaylistItem(int index, PlaylistItem* item) override;
  void insertPlaylistItem(int index, PlaylistItem* item) override;
  int nextInsertIndex() const override;

  QString playlistId() const { return m_playlistId; }
  int currentIndex() const { return m_currentIndex; }
  // The manager whose playlists the clipboard reference is checked against.
  void setManager(PlaylistManager* manager) { m_manager = manager; }

  // The tile whose index is index (the drop marker excepted); null for none.
  QGraphicsProxyWidget* itemAtIndex(int index) const;
  static PlaylistItemWidget* tileWidget(QGraphicsProxyWidget* tile);
  // Items in the row, the drop marker included while it is there.
  int rowCount() const;
  int poolSize() const { return static_cast<int>(m_pool.size()); }
  int tilesInUse() const { return static_cast<int>(m_inUse.size()); }
  QGraphicsRectItem* dropMarker() const { return m_marker.get(); }
  // The slot under a viewport position.
  int indexAtPos(const QPoint& viewPos) const;

  // Colour settings through the clipboard.
  void copyItemParam(QGraphicsProxyWidget* tile);
  void pasteItemParam(QGraphicsProxyWidget* tile);
  void setClipboardItem(int number, int index);
  // count items were inserted at index.
  void adjustClipboardOnInsert(int index, int count = 1);
  void adjustClipboardOnRemove(int index);
  void adjustClipboardOnMove(int from, int to);
  // The number of a playlist id ("PL12" gives 12; 0 when not a number).
  static int playlistNumber(const QString& id);

  // The paths of every clip the clip browser lists (a dropped folder
  // inserts these); unset: none.
  std::function<QStringList()> listedClipPaths;
  // Runs a drag started here until it ends (tests send drag events
  // themselves); unset: QDrag::exec.
  std::function<void(QDrag*)> dragRunner;
  // Runs a context menu and returns the chosen action; unset: QMenu::exec.
  std::function<QAction*(QMenu&, const QPoint&)> menuRunner;

 signals:
  void sigPlayItem(const QString& strPlId, int iIdx);
  void sigInsertPlaylistItem(const QString& strPlId, int iIdx, const QString& strPath);
  void sigRemovePlaylistItem(const QString& strPlId, int iIdx);
  void sigMovePlaylistItem(const QString& strPlId, int iFrom, int iTo);
  void sigCueupToItem(int iIdx);
  void sigCopyItemParam(const QString& strPLSrc, int idxCopy, const QString& strPLDest, int idxPaste);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct ClipboardReference {
    int number = -1;
    int index = -1;
  };

  QGraphicsProxyWidget* takeItemWidget(int index, PlaylistItem* item);
  void releaseItemWidget(QGraphicsProxyWidget* tile);
  void insertItemAt(int index, QGraphicsItem* item);
  void detachItem(QGraphicsItem* item);
  void layoutItems();
  QList<QGraphicsItem*> rowItems() const;
  // The tile under a viewport position (the drop marker excepted).
  QGraphicsProxyWidget* tileAt(const QPoint& viewPos) const;
  void startInternalDrag(QGraphicsProxyWidget* tile);
  // The tile a drag started here names; null for a drag from elsewhere, or
  // a payload naming none of this view's tiles.
  QGraphicsProxyWidget* ownDraggedTile(const QMimeData* data) const;
  bool isOwnDrag(const QMimeData* data) const;
  // The reference on the clipboard as stored (-1 values when unreadable);
  // nothing without the format.
  static std::optional<ClipboardReference> readClipboard(bool* hadFormat = nullptr);
  bool isValidReference(const ClipboardReference& reference) const;
  // The valid reference on the clipboard; a reference that is not valid is
  // cleared from it. Nothing without the format.
  std::optional<ClipboardReference> clipboardReference() const;

  std::unique_ptr<QGraphicsScene> m_scene;
  std::unique_ptr<QGraphicsRectItem> m_marker;
  // Every tile ever made; tiles are never destroyed while the view lives.
  std::vector<std::unique_ptr<QGraphicsProxyWidget>> m_tiles;
  // The items in the scene's row (tiles and, during a drag, the marker).
  QList<QGraphicsItem*> m_row;
  QList<QGraphicsProxyWidget*> m_pool;
  QList<QGraphicsProxyWidget*> m_inUse;
  QGraphicsItem* m_dragged = nullptr;
  // The payload of the drag started here while it runs.
  const QMimeData* m_ownDragData = nullptr;
  bool m_dragLeft = false;
  // showPlaylist is filling the row (layout once at its end).
  bool m_filling = false;
  int m_currentIndex = -1;
  QPoint m_pressPos;
  QString m_playlistId;
  QPointer<PlaylistManager> m_manager;
};
