// The controller of all playlists: it owns them, keeps them from one run to
// the next in the Playlists folder (Playlists.dat, or the XML store
// Playlists.xml with one parameter file pair per item with its own
// parameters) and hands the current playlist and item to the engine facade
// for playback. Everything runs on the GUI thread.
#pragma once

#include "EDL/playlist.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CClipDataNotifier;
class MediaPlayer;

// What the manager needs of the storyboard view.
class IPlaylistStoryboard {
 public:
  virtual ~IPlaylistStoryboard() = default;
  // Readies that many item tiles.
  virtual void initItemWidgets(int count) = 0;
};

class PlaylistManager : public QObject {
  Q_OBJECT

 public:
  explicit PlaylistManager(QObject* parent = nullptr);
  ~PlaylistManager() override;

  // The Playlists folder, ending in "/".
  QString playlistsFolder() const { return m_folder; }

  // Loads the stored playlists (Playlists.dat when it exists, else
  // Playlists.xml), shows them in the tree, fills the clip pool and readies
  // the storyboard's tiles.
  void init();
  // The data-stream store. load2 keeps nothing of a file it cannot read
  // whole (unreadable, newer version, damaged) and keeps that file as
  // Playlists.dat.bak before save2 first replaces it.
  QList<FolderInfo> load2(const QString& path);
  void save2(const QList<FolderInfo>& folders, const QString& lastFolderId);
  // The XML store.
  QList<FolderInfo> load(const QString& path);

  // Deletes what lies below the path, never following a symbolic link (a
  // link is removed, not what it points to); with removeFolder the folder
  // itself goes too. Refuses an empty path, "/" and the home folder. False
  // when it refused or something could not be deleted.
  static bool removeFolderContents(const QString& path, bool removeFolder);

  void setStoryboard(IPlaylistStoryboard* view) { m_storyboard = view; }

  QMap<QString, QSharedPointer<Playlist>> playlists;
  int lastId = 1;
  // The player that shows playlists; set by the engine facade.
  MediaPlayer* player = nullptr;
  // The clip pool: objects ready for reuse and objects held by items.
  QList<CClipDataNotifier*> freeClips;
  QList<CClipDataNotifier*> usedClips;
  int maxItemCount = 0;

 signals:
  void sigShowPlaylistTree(QList<FolderInfo> folders, QMap<QString, QSharedPointer<Playlist>> playlists);
  void sigSetLastFolderId(int iLastFolderId);
  void sigInit(int iMaxCount);

 public slots:
  // Writes Playlists.xml and the parameter files; only when all are written
  // do the files it does not name go.
  void save(QList<FolderInfo> folders, QString strLasetParentId);

 private:
  QString m_folder;
  IPlaylistStoryboard* m_storyboard = nullptr;
  // Owner of the pool's clip objects.
  std::vector<std::unique_ptr<CClipDataNotifier>> m_clipObjects;
  // Playlists.dat exists but was not loaded whole: kept as a backup before
  // the next save2 replaces it.
  bool m_keepDatBackup = false;
};
