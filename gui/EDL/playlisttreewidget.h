// The EDL window's playlist tree: one root ("EDL"), folders nested to any
// depth, and playlists (EDLs), playlists before folders in every folder.
// The tree owns the folder hierarchy while the program runs and hands it
// to the playlist store when it is destroyed; playlists belong to the
// playlist manager, which the tree tells of every change through signals.
#pragma once

#include "Engine/Playlist/playlist.h"

#include <QIcon>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <functional>

class PlaylistManager;
class QDrag;
class QMenu;
class QMimeData;

// A folder or playlist of the tree: playlists sort before folders.
class CTreeWidgetItemEx : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override;
};

class PlaylistTreeWidget : public QTreeWidget {
  Q_OBJECT

 public:
  enum Kind { KindRoot = 0, KindFolder = 1, KindPlaylist = 2 };
  static constexpr int kKindRole = Qt::UserRole;
  static constexpr int kIdRole = Qt::UserRole + 1;
  // Drags of the tree's own items.
  static constexpr const char* kDragFormat = "EDLBrowserDragFlag";

  explicit PlaylistTreeWidget(QWidget* parent = nullptr);
  // Hands the folders and the folder-id counter to the manager's save2.
  ~PlaylistTreeWidget() override;

  // The manager whose store receives the folders on destruction.
  void setPlaylistManager(PlaylistManager* manager);

  QTreeWidgetItem* rootItem() const { return topLevelItem(0); }
  static int kindOf(const QTreeWidgetItem* item);
  static QString idOf(const QTreeWidgetItem* item);
  int folderIdCounter() const { return m_folderIdCounter; }
  bool isLoading() const { return m_loading; }
  QString nameBeforeEdit() const { return m_nameBeforeEdit; }
  QPoint dropHoverPos() const { return m_dropHoverPos; }

  // The first item in tree order of that kind and id; null for an empty id.
  QTreeWidgetItem* findTreeItem(const QString& id, int kind) const;
  // One record per folder, in tree order (a folder before its subfolders).
  QList<FolderInfo> collectFolders() const;

  // Runs a context menu and returns the chosen action; unset: QMenu::exec.
  std::function<QAction*(QMenu&, const QPoint&)> menuRunner;
  // Runs a drag started here until it ends (tests send drag events
  // themselves); unset: QDrag::exec.
  std::function<void(QDrag*)> dragRunner;

 signals:
  QString sigAddPlaylist(QString strFolderId, QString strName, QString strId);
  void sigShowPlaylist(QString strPlId);
  void sigShowFolder();
  void sigUpdatePlaylistName(QString strPlId, QString strName);
  void sigChangePLParent(QString strPlId, QString strFolderId);
  void sigDuplicatePL(QString strID1, QString strID2);
  void sigRemovePlaylist(QString strPlId);
  void sigRemovePlaylists(QStringList strPlIds);
  void sigPlayPl(QString strId);
  void sigClearPlayPos();
  void sigSave(QList<FolderInfo> folders, QString strLastFolderId);

 public slots:
  void slotShowPlaylistTree(QList<FolderInfo> folders, QMap<QString, QSharedPointer<Playlist>> playlists);
  void slotSetLastFolderId(int iLastFolderId) { m_folderIdCounter = iLastFolderId; }
  QString slotAddPlaylist(QString strName);
  void slotShowPlaylistMenu(QPoint pos);
  void slotEditItemName(QTreeWidgetItem* item, int column);
  void slotPrepareEditItemName(QTreeWidgetItem* item, int column);
  void soltChangedPlaylist(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void slotPlay();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;

 private:
  QString uniqueName(const QTreeWidgetItem* parent, const QString& name) const;
  QTreeWidgetItem* addFolderItem(QTreeWidgetItem* parent, const QString& name, QString id);
  QTreeWidgetItem* addPlaylistItem(QTreeWidgetItem* parent, const QString& name, const QString& id);
  static QTreeWidgetItem* findChildItem(const QTreeWidgetItem* parent, const QString& name, int kind);
  void duplicatePlaylist(QTreeWidgetItem* source);
  // Takes every child out of the folder, deletes it, and gives the ids of
  // the playlists below it.
  static void collectPlaylistIds(QTreeWidgetItem* folder, QStringList& ids);
  // The item a drag started here names; null for any other drag, or a
  // payload naming none of the tree's items.
  QTreeWidgetItem* draggedItem(const QMimeData* data) const;
  bool isOwnDrag(const QMimeData* data) const { return data != nullptr && data == m_ownDragData; }
  // item is ancestor or lies below it.
  static bool isWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor);
  // The root or a folder under the viewport position; null otherwise.
  QTreeWidgetItem* folderAt(const QPoint& pos) const;
  void showWarning(const QString& text);

  QIcon m_rootIcon;
  QIcon m_playlistIcon;
  QIcon m_folderIcon;
  bool m_loading = true;
  int m_folderIdCounter = 1;
  QString m_nameBeforeEdit;
  QPoint m_dropHoverPos{-1, -1};
  // The payload of the drag started here while it runs.
  const QMimeData* m_ownDragData = nullptr;
  QPointer<PlaylistManager> m_manager;
};
