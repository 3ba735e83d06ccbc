// The controller of all playlists: it owns them, keeps them from one run to
// the next in the Playlists folder (Playlists.dat, or the XML store
// Playlists.xml with one parameter file pair per item with its own
// parameters) and hands the current playlist and item to the engine facade
// for playback. Everything runs on the GUI thread.
#pragma once

#include "CommonUi/errorinfolist.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/Playlist/playlistclipbrowser.h"
#include "Engine/clipcallbacks.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWeakPointer>

#include <functional>
#include <memory>
#include <vector>

class CClipDataNotifier;
class CEngine;
class QTimer;
class MediaPlayer;

// What the manager needs of the storyboard view.
class IPlaylistStoryboard {
 public:
  virtual ~IPlaylistStoryboard() = default;
  // Readies that many item tiles.
  virtual void initItemWidgets(int count) = 0;
  // Rebuilds the tiles of the playlist and selects item 0.
  virtual void showPlaylist(const QSharedPointer<Playlist>& playlist) = 0;
  virtual void clearItems() = 0;
  // The id of the playlist the storyboard shows ("" for none).
  virtual void setPlaylistId(const QString& id) = 0;
  // Cues up to the item and makes it current.
  virtual void selectItem(int index) = 0;
  virtual void setCurrentItem(int index) = 0;
  virtual void updatePlaylistItem(int index, PlaylistItem* item) = 0;
  // A placeholder tile for a new item at index.
  virtual void insertPlaylistItem(int index, PlaylistItem* item) {
    Q_UNUSED(index);
    Q_UNUSED(item);
  }
  // Where clips inserted into the shown playlist go (-1: at its end).
  virtual int nextInsertIndex() const { return -1; }
};

// What the manager needs of the engine facade and of the player that shows
// playlists. The manager's own form forwards to its parent CEngine and to
// `player`.
class IPlaylistHost {
 public:
  virtual ~IPlaylistHost() = default;
  virtual void setCurrentPlaylist(QWeakPointer<Playlist> playlist) = 0;
  virtual void setCurPLItem(QWeakPointer<Playlist> playlist, int index) = 0;
  virtual void clearCurrentClip(int scope) = 0;
  virtual bool hasPlayer() const = 0;
  // 2 while a playlist is loaded in the player.
  virtual int playerMode() const = 0;
  virtual CClipDataNotifier* playerClip() const = 0;
};

// The clip format a playlist accepts, exchanged with the EDL window.
struct DropCondition {
  std::int32_t frameMode = 0;  // corvel::FRAMEMODE; 0: not fixed yet
  int clipType = 0;
  QString resolution;  // "%1x%2"
  bool highFrameRate = false;
};

// One queued clip-open request of the manager.
struct PlaylistClipRequest {
  QUuid requestId;  // the generation it belongs to
  int index = -1;   // the item
  QString path;
  QUuid operateId;  // the id of its dispatch
  QString playlistId;
};

// The clip-request side the manager hands its queue to (opening clips
// through the clip manager's threads).
class IPlaylistClipRequests {
 public:
  virtual ~IPlaylistClipRequests() = default;
  // Drops every request of this manager queued in the request threads.
  virtual void dropRequests() = 0;
  // Opens the request's clip; the answer comes back through the manager.
  virtual void dispatch(const PlaylistClipRequest& request) = 0;
  // Renders the clip's thumbnail with the settings; the answer comes back
  // through the manager.
  virtual void requestThumbnail(CClipDataNotifier* clip, const corvel::EDL_PARAM& param) {
    Q_UNUSED(clip);
    Q_UNUSED(param);
  }
  // The clip browser's clip objects for the paths, in order (null where it
  // has none).
  virtual QList<CClipDataNotifier*> clipsByPaths(const QStringList& paths) {
    return QList<CClipDataNotifier*>(paths.size(), nullptr);
  }
  // The clip open in the viewer (null for none).
  virtual CClipDataNotifier* playingClip() { return nullptr; }
};

class PlaylistManager : public QObject, public IClipCallback, public IThumCallback {
  Q_OBJECT

 public:
  // How long a dispatched clip-open request is waited for before it is
  // dropped and the batch goes on.
  static constexpr int kClipRequestTimeoutMs = 30000;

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
  // The EDL window's storyboard (GraphView, on the EDL window's floor above
  // the manager): becomes the storyboard, checks clipboard references
  // against these playlists, and its signals reach the slots.
  template <typename View>
  void setGraphView(View* view);
  // Null restores the own form (CEngine and `player`).
  void setHost(IPlaylistHost* host);
  // Null restores the own form (the facade's ClipManager, `clipBrowser`).
  void setClipRequests(IPlaylistClipRequests* requests) {
    m_requests = requests != nullptr ? requests : m_ownRequests.get();
  }

  // Item values of the current playlist; null, FLIP_TYPE_NONE and 100 when
  // there is none or the index is outside it.
  ColorParam* currentItemColorParam(int index) const;
  // The panel values of that item when it has its own (null otherwise).
  const ParamSettingData* currentItemSettings(int index) const;
  corvel::FLIP_TYPE currentItemFlip(int index) const;
  std::uint32_t currentItemAnamorphic(int index) const;
  // Playlist "PL<number>" exists and holds the index.
  bool isCopySourceValid(int playlistNumber, int index) const;
  void selectStoryboardItem(int index);
  void updateStoryboardItem(int index, PlaylistItem* item);
  // New generation: the queue emptied, the request threads' requests of the
  // manager dropped, the counters 0.
  void resetClipRequests();
  // Dispatches the first queued request (paths that are no longer files are
  // skipped first); only one request is outstanding at a time.
  void requestNextClip();
  // Asks for a new thumbnail of item index of the current playlist.
  void refreshItemThumbnail(int index);
  // Cuts the clip object's connections and returns it to the free list.
  void recycleClip(CClipDataNotifier* clip);
  // Thumbnail requests not answered yet.
  int thumbnailsOutstanding() const {
    int n = 0;
    for (const auto& list : m_thumbParams) n += static_cast<int>(list.size());
    return n;
  }
  // Clip objects the pool has made in all.
  int clipObjectCount() const { return static_cast<int>(m_clipObjects.size()); }

  // Request threads: only emit sigClipReady / sigThumReady.
  void onClipReady(CClipDataNotifier* clip, const QUuid* operateId) override;
  void onThumReady(CClipDataNotifier* clip, const QUuid* operateId) override;

  QMap<QString, QSharedPointer<Playlist>> playlists;
  int lastId = 1;
  // The parent facade; null when the parent is not one.
  CEngine* engine = nullptr;
  // The player that shows playlists; set by the engine facade.
  MediaPlayer* player = nullptr;
  // The clip browser whose clip objects the clip checks use.
  IPlaylistClipBrowser* clipBrowser = nullptr;
  // The clip pool: objects ready for reuse and objects held by items.
  QList<CClipDataNotifier*> freeClips;
  QList<CClipDataNotifier*> usedClips;
  int maxItemCount = 0;
  QString currentPlaylistId;
  // true: an item's name is its clip file name; false: its reel name.
  bool useClipName = false;
  // Reel name length: 0 = 8, 1 = 16, other = 32 characters.
  int edlNameFormat = 0;
  int dispatchedCount = 0;
  int pendingCount = 0;
  QUuid requestId;
  QList<PlaylistClipRequest> pendingRequests;
  int storyboardHandle = 0;
  QStringList lastPaths;
  QList<int> lastIndexes;
  int requestTimeoutMs = kClipRequestTimeoutMs;
  // The grading panel's current values (filled by the panel).
  std::function<void(ParamSettingData&)> currentParamSource;
  // Shows the rejections of a clip check; null: the error list box.
  std::function<void(const QList<errorInfoList>&)> rejectionBox;

 signals:
  void sigShowPlaylistTree(QList<FolderInfo> folders, QMap<QString, QSharedPointer<Playlist>> playlists);
  void sigSetLastFolderId(int iLastFolderId);
  // Connected directly: the tree's slot returns the id of the playlist it made.
  QString sigAddPlaylist(QString strName);
  void sigUpdateEdlItem(int index, EdlItemData data, PlaylistItem* pPlaylistItem);
  void sigUpdateEdlItem(int index, CClipDataNotifier* data, PlaylistItem* pPlaylistItem);
  void sigUpdateEdlPlaylistItem(int index, PlaylistItem* pPlaylistItem);
  void sigClearEdlItem();
  void sigUpdateEdlRowCount(int iIdx, int iCount);
  void sigMoveEdlItem(int iFrom, int iTo, PlaylistItem item);
  void sigRemoveEdlItem(int index);
  void sigShowViewer();
  void sigSetFPSText(corvel::FRAMEMODE frameMode);
  void sigSetOrgEdlFileName(QString strOrgEdlFileName);
  void sigCanPlay(bool bCan);
  void sigPLItemParamChange(QString strPlId, int idxItem);
  void sigCueup(int iFrame);
  void sigUpdateEdlTc(int iIndex, CClipDataNotifier* pClip);
  void sigInit(int iMaxCount);
  void sigClipReady(CClipDataNotifier* pClip, QUuid operateId);
  void sigThumReady(CClipDataNotifier* pClip, QUuid operateId);

 public slots:
  // Writes Playlists.xml and the parameter files; only when all are written
  // do the files it does not name go.
  void save(QList<FolderInfo> folders, QString strLasetParentId);
  QString slotAddPlaylist(QString strFolderId, QString strName, QString strId);
  void slotRemovePlaylist(QString strId);
  void slotRemovePlaylists(QStringList strPlIds);
  QString slotGetRecIn();
  void slotRemovePlaylistItem(QString strPlId, int iIdx);
  void slotMovePlaylistItem(QString strPlId, int iFrom, int iTo);
  void slotUpdatePlaylistName(QString strPlId, QString strName);
  void slotChangePLParent(QString strPlId, QString strFolderID);
  void slotDuplicatePL(QString strID1, QString strID2);
  void slotShowPlaylist(QString strPlId);
  void slotShowFolder();
  void slotPlayItem(QString strPlId, int iIdx);
  void slotPlayPLItem(int idx);
  void slotPlay(QString strPlId);
  void slotClearPlayPos();
  void slotSortPlaylistItem(QList<int> sortIndexs);
  // Fills condition from the current playlist; untouched without one.
  void slotGetDropCondition(DropCondition& condition);
  void slotSetDropCondition(DropCondition condition);
  void slotCueupToItem(int iIdx);
  void slotHandle(int iHandle) { storyboardHandle = iHandle; }
  bool slotCanInsertPlaylistItem(QString strPlId, QString& strClipsPath, bool bPlayingClip);
  void slotInsertPlaylistItem(QString strPlId, int iIdx, QString strPath, CClipDataNotifier* pClip,
                              corvel::EDL_PARAM edlParam);
  void slotInsertPlaylistItem(QString strPlId, int iIdx, QString strPath, bool bPlayingClip = false);
  void slotInsertBinItem(QStringList vecPath);
  void slotInsertMXFItem(QStringList vecPath);
  void slotInsertClipToCurrentPlaylist(CClipDataNotifier* pClip, corvel::FLIP_TYPE flipType, std::uint32_t anamorphic,
                                       ColorParam* pColorParam);
  void slotAddUnlinkClips(QList<PlaylistItem> items, corvel::FRAMEMODE mode, QString strRecIn,
                          QString strOrgEdlFileName);
  void slotCopyItemParam(QString strPLSrc, int idxCopy, QString strPLDest, int idxPaste);
  void slotUpdatePlaylistItems(QList<int> vecIndex, QStringList strPaths);
  int slotGetUnlinkClipIndex(QString strReelName);
  void slotClipReady(CClipDataNotifier* pClip, QUuid reqId);
  void slotThumReady(CClipDataNotifier* pClip, QUuid operateId);
  void slotUpdateEdlMarkIn(corvel::CTimecode ctIn);
  void slotUpdateEdlMarkOut(corvel::CTimecode ctOut);

 private:
  // The playlist under the id; null when missing.
  QSharedPointer<Playlist> find(const QString& id) const;
  QSharedPointer<Playlist> current() const { return find(currentPlaylistId); }
  QString reelName(const QString& fileName) const;
  // setGraphView's untyped part: the storyboard, forgotten when the view
  // goes.
  void attachStoryboard(QObject* view, IPlaylistStoryboard* board);
  bool playlistMode() const { return m_host->hasPlayer() && m_host->playerMode() == 2; }
  void clearViews();
  CClipDataNotifier* takeClipObject();
  // The manager's thumbnail hook on the playlist.
  void attach(const QSharedPointer<Playlist>& playlist);
  void requestItemThumbnail(PlaylistItem* item);
  // Where the entry points insert into the current playlist.
  int nextInsertIndex() const;
  // One request of the batch is over (answered, skipped or dropped).
  void finishRequest();
  void slotRequestTimedOut();

  QString m_folder;
  IPlaylistStoryboard* m_storyboard = nullptr;
  std::unique_ptr<IPlaylistHost> m_ownHost;
  IPlaylistHost* m_host = nullptr;
  std::unique_ptr<IPlaylistClipRequests> m_ownRequests;
  IPlaylistClipRequests* m_requests = nullptr;
  // Owner of the pool's clip objects.
  std::vector<std::unique_ptr<CClipDataNotifier>> m_clipObjects;
  // Playlists.dat exists but was not loaded whole: kept as a backup before
  // the next save2 replaces it.
  bool m_keepDatBackup = false;
  QTimer* m_requestTimer = nullptr;
  // Copies of the colour settings of thumbnail requests, per clip in
  // request order: the request thread reads them until it answers.
  QHash<CClipDataNotifier*, QList<QSharedPointer<ColorParam>>> m_thumbParams;
};

template <typename View>
void PlaylistManager::setGraphView(View* view) {
  m_storyboard = view;
  if (view == nullptr) return;
  view->setManager(this);
  attachStoryboard(view, view);
  connect(view, &View::sigPlayItem, this, &PlaylistManager::slotPlayItem);
  connect(view, &View::sigInsertPlaylistItem, this,
          [this](const QString& id, int index, const QString& paths) { slotInsertPlaylistItem(id, index, paths); });
  connect(view, &View::sigRemovePlaylistItem, this, &PlaylistManager::slotRemovePlaylistItem);
  connect(view, &View::sigMovePlaylistItem, this, &PlaylistManager::slotMovePlaylistItem);
  connect(view, &View::sigCueupToItem, this, &PlaylistManager::slotCueupToItem);
  connect(view, &View::sigCopyItemParam, this, &PlaylistManager::slotCopyItemParam);
}
