/*
 * Keeps the playlists by id and carries every change to them out to the EDL list, the storyboard
 * and the player. Slots look a playlist up, change it, then tell the views through signals and
 * direct storyboard calls. Most slots do nothing when the id is unknown. currentPlaylistId, the
 * storyboard pointer and the clip request state are shared by the slots, so whatever switches the
 * shown playlist resets the requests first. The player is reached only through the host interface,
 * which can be exchanged.
 */
#include "EDL/playlistmanager.h"

#include "Engine/cclipdatanotifier.h"
#include "Engine/cengine.h"
#include "Engine/mediaplayer.h"
#include "capplog.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Given to new playlists, and answered by slotGetRecIn when no playlist is current.
constexpr const char* kRecIn = "01:00:00:00";

// The manager's own host: its parent facade and the player it was given.
class EngineHost : public IPlaylistHost {
 public:
  // Keeps only the manager and reads its engine and player at each call, so a player assigned
  // later is picked up and a missing one turns the call into a no-op or a neutral answer.
  explicit EngineHost(PlaylistManager* manager) : m_manager(manager) {}
  void setCurrentPlaylist(QWeakPointer<Playlist> playlist) override {
    if (m_manager->engine != nullptr) m_manager->engine->setCurrentPlaylist(playlist);
  }
  void setCurPLItem(QWeakPointer<Playlist> playlist, int index) override {
    if (m_manager->engine != nullptr) m_manager->engine->setCurPLItem(playlist, index);
  }
  void clearCurrentClip(int scope) override {
    if (m_manager->engine != nullptr) m_manager->engine->clearCurrentClip(scope);
  }
  bool hasPlayer() const override { return m_manager->player != nullptr; }
  int playerMode() const override { return m_manager->player != nullptr ? m_manager->player->mode() : 0; }
  CClipDataNotifier* playerClip() const override {
    return m_manager->player != nullptr ? m_manager->player->currentClip() : nullptr;
  }

 private:
  // Not owned. The manager owns this host, so the pointer stays valid for the host's life.
  PlaylistManager* m_manager;
};

}  // namespace

// The engine stays null when the parent is not a CEngine, and the manager's own host then drops
// its calls.
PlaylistManager::PlaylistManager(QObject* parent)
    : QObject(parent), engine(qobject_cast<CEngine*>(parent)), m_ownHost(std::make_unique<EngineHost>(this)) {
  m_host = m_ownHost.get();
  // Qt needs these types registered by name before they can travel through queued connections.
  qRegisterMetaType<QList<FolderInfo>>("QList<FolderInfo>");
  qRegisterMetaType<QMap<QString, QSharedPointer<Playlist>>>("QMap<QString,QSharedPointer<Playlist>>");
  qRegisterMetaType<EdlItemData>("EdlItemData");
  qRegisterMetaType<PlaylistItem>("PlaylistItem");
  qRegisterMetaType<PlaylistItem*>("PlaylistItem*");
  qRegisterMetaType<corvel::FRAMEMODE>("corvel::FRAMEMODE");
  m_folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + tr("/Tavrin/Quillmar/Playlists/");
  // Creates missing parent folders too, and does nothing harmful when the folder exists.
  QDir().mkpath(m_folder);
}

PlaylistManager::~PlaylistManager() = default;

// Null switches back to the manager's own host, so m_host is never null. A host passed in is not
// owned.
void PlaylistManager::setHost(IPlaylistHost* host) { m_host = host != nullptr ? host : m_ownHost.get(); }

// Loads the saved playlists, preferring the .dat file over the .xml one, and shows the tree.
// maxItemCount is reset before loading and read after it, since clip objects and tiles are made in
// that number. The storyboard must already be set to get its tiles.
void PlaylistManager::init() {
  maxItemCount = 0;
  const QString dat = m_folder + QStringLiteral("Playlists.dat");
  const QList<FolderInfo> folders =
      QFileInfo::exists(dat) ? load2(dat) : load(m_folder + QStringLiteral("Playlists.xml"));
  emit sigShowPlaylistTree(folders, playlists);
  for (int i = 0; i < maxItemCount; ++i) {
    m_clipObjects.push_back(std::make_unique<CClipDataNotifier>());
    // m_clipObjects owns the objects; freeClips only lists them.
    freeClips.append(m_clipObjects.back().get());
  }
  if (m_storyboard != nullptr) m_storyboard->initItemWidgets(maxItemCount);
  emit sigInit(maxItemCount);
}

// An unknown id gives a null pointer and adds no entry to the map, so callers must test the
// result.
QSharedPointer<Playlist> PlaylistManager::find(const QString& id) const {
  auto it = playlists.constFind(id);
  return it != playlists.constEnd() ? it.value() : QSharedPointer<Playlist>();
}

QString PlaylistManager::reelName(const QString& fileName) const {
  // With format 0, "A012C003_0101.mxf" becomes "A012C003". Format 1 keeps 16 characters, any other
  // value 32, and shorter names stay whole.
  const int length = edlNameFormat == 0 ? 8 : (edlNameFormat == 1 ? 16 : 32);
  return fileName.left(length);
}

// The id is cleared last, so it still names the old playlist while the views are being emptied.
void PlaylistManager::clearViews() {
  emit sigClearEdlItem();
  if (m_storyboard != nullptr) m_storyboard->clearItems();
  currentPlaylistId.clear();
}

void PlaylistManager::resetClipRequests() {
  // Requests queued from now on carry this new id, which tells their answers apart from late ones
  // to earlier requests.
  requestId = QUuid::createUuid();
  pendingRequests.clear();
  if (m_requests != nullptr) m_requests->dropRequests();
  pendingCount = 0;
  dispatchedCount = 0;
}

// ---- playlists ----

QString PlaylistManager::slotAddPlaylist(QString strFolderId, QString strName, QString strId) {
  QString id = strId;
  // With lastId at 7 the playlist becomes "PL7" and the counter moves to 8. An id given by the
  // caller leaves the counter alone.
  if (id.isEmpty()) id = QStringLiteral("PL%1").arg(lastId++);
  // A playlist that already has this id is kept as it is; the folder and name passed in are then
  // ignored.
  if (!playlists.contains(id))
    playlists.insert(id, QSharedPointer<Playlist>::create(id, strFolderId, strName, QString::fromLatin1(kRecIn)));
  return id;
}

void PlaylistManager::slotRemovePlaylist(QString strId) { slotRemovePlaylists(QStringList{strId}); }

void PlaylistManager::slotRemovePlaylists(QStringList strPlIds) {
  // Done before the removal, so the views let go of the playlist while it is still in the map.
  if (!currentPlaylistId.isEmpty() && strPlIds.contains(currentPlaylistId, Qt::CaseSensitive)) clearViews();
  for (const QString& id : strPlIds) playlists.remove(id);
}

QString PlaylistManager::slotGetRecIn() {
  const auto pl = current();
  return pl ? pl->recIn : QString::fromLatin1(kRecIn);
}

void PlaylistManager::slotUpdatePlaylistName(QString strPlId, QString strName) {
  if (const auto pl = find(strPlId)) pl->name = strName;
}

void PlaylistManager::slotChangePLParent(QString strPlId, QString strFolderID) {
  if (const auto pl = find(strPlId)) pl->parentId = strFolderID;
}

void PlaylistManager::slotDuplicatePL(QString strID1, QString strID2) {
  const auto source = find(strID1);
  const auto target = find(strID2);
  if (source && target) target->shareItems(source);
}

// Shows a playlist in three stages: each item is checked against the disk and its row updated, the
// storyboard gets the tiles, and the clips of the files found are requested. An empty id shows the
// current playlist again.
void PlaylistManager::slotShowPlaylist(QString strPlId) {
  resetClipRequests();
  if (!strPlId.isEmpty()) currentPlaylistId = strPlId;
  qDebug() << "PlaylistManager::slotShowPlaylist: pl :" << currentPlaylistId;
  const auto pl = current();
  if (!pl || m_storyboard == nullptr) return;
  emit sigSetFPSText(corvel::FRAMEMODE_NONE);
  emit sigSetFPSText(static_cast<corvel::FRAMEMODE>(pl->fps));
  emit sigClearEdlItem();
  emit sigSetOrgEdlFileName(pl->orgEdlFileName);
  QElapsedTimer timer;
  timer.start();
  // Sent before the loop, whose row updates address the rows by index.
  emit sigUpdateEdlRowCount(0, pl->size());
  qDebug() << "PlaylistManager::slotShowPlaylist: " << double(timer.nsecsElapsed()) / 1e9;
  for (int i = 0; i < pl->size(); ++i) {
    PlaylistItem* item = pl->items.at(i).data();
    item->showNotLinkedPicture();
    // The file has gone: the item loses its path and clip but stays in the list as an EDL entry
    // built from its name and its in and out points.
    if (!item->path.isEmpty() && !QFileInfo::exists(item->path)) {
      // Taken before the path is cleared. "D:/a/B001.mxf" gives "B001.mxf"; without a slash the
      // search returns -1 and the whole string is kept.
      const QString fileName = item->path.mid(item->path.lastIndexOf(QLatin1Char('/')) + 1);
      item->path.clear();
      item->setClip(nullptr);
      EdlItemData data = item->edlData;
      data.fileName = fileName;
      data.reelName = reelName(fileName);
      data.track = QStringLiteral("V");
      data.edit = QStringLiteral("C");
      data.srcIn = item->inPointText();
      data.srcOut = item->outPointText();
      data.frameMode = pl->fps;
      item->applyEdlData(data);
    }
    // Covers items that had no path from the start as well as those that lost it just above.
    if (item->path.isEmpty()) {
      item->clipName = useClipName ? item->edlData.fileName : item->edlData.reelName;
      emit sigUpdateEdlItem(i, item->edlData, item);
    } else {
      // Cut again at every showing, so a changed edlNameFormat takes effect here.
      item->edlData.reelName = reelName(item->path.mid(item->path.lastIndexOf(QLatin1Char('/')) + 1));
    }
    if (!item->path.isEmpty() && QFileInfo::exists(item->path))
      pendingRequests.append(PlaylistClipRequest{requestId, i, item->path, QUuid()});
  }
  // After the loop, because the loop may have changed the names, paths and clips the tiles show.
  m_storyboard->showPlaylist(pl);
  pendingCount = static_cast<int>(pendingRequests.size());
  if (pendingCount > 0) {
    emit sigCanPlay(false);
    if (m_requests != nullptr) {
      ++dispatchedCount;
      // Only the first request goes out here. With three files, pendingCount is 3 and
      // dispatchedCount is 1.
      m_requests->dispatch(pendingRequests.front());
    }
  }
}

// Selecting a folder leaves no current playlist, so open requests are dropped and the storyboard
// loses its playlist id along with its tiles.
void PlaylistManager::slotShowFolder() {
  resetClipRequests();
  emit sigClearEdlItem();
  if (m_storyboard != nullptr) {
    m_storyboard->clearItems();
    m_storyboard->setPlaylistId(QString());
  }
  currentPlaylistId.clear();
}

// ---- playing ----

void PlaylistManager::slotPlay(QString strPlId) {
  const auto pl = find(strPlId);
  // A playlist without a linked clip is not sent. The host gets a weak reference and so does not
  // keep a removed playlist alive.
  if (pl && pl->hasLinkedClip()) m_host->setCurrentPlaylist(pl.toWeakRef());
}

void PlaylistManager::slotPlayItem(QString strPlId, int iIdx) {
  const auto pl = find(strPlId);
  if (!pl) return;
  const auto item = pl->item(iIdx);
  if (!item || item->clip == nullptr) return;
  // The clip gets the storyboard's handle and the viewer is asked for before the item goes to the
  // player.
  item->clip->setEdlViewHandle(static_cast<std::uint32_t>(storyboardHandle));
  emit sigShowViewer();
  m_host->setCurPLItem(pl.toWeakRef(), iIdx);
}

void PlaylistManager::slotPlayPLItem(int idx) { slotPlayItem(currentPlaylistId, idx); }

void PlaylistManager::slotClearPlayPos() {
  const auto pl = current();
  if (!pl || m_storyboard == nullptr) return;
  // Index and frame both go back to the start, and the storyboard's selection follows.
  pl->setCurrent(0, 0);
  m_storyboard->selectItem(0);
}

void PlaylistManager::slotCueupToItem(int iIdx) {
  const auto pl = current();
  if (!pl || !playlistMode()) return;
  // The target is the sum of the frames before the item: with items of 100, 50 and 25 frames,
  // index 2 cues to frame 150.
  emit sigCueup(pl->framesBefore(iIdx));
}

// ---- item edits ----

void PlaylistManager::slotMovePlaylistItem(QString strPlId, int iFrom, int iTo) {
  const auto pl = find(strPlId);
  // Both indexes must name existing items, so iTo is a position within the list and never one past
  // its end.
  if (!pl || iFrom < 0 || iFrom >= pl->size() || iTo < 0 || iTo >= pl->size()) return;
  pl->updateCurrentClip();
  pl->moveItem(iFrom, iTo);
  // Read after the move, when iTo holds the item that came from iFrom.
  emit sigMoveEdlItem(iFrom, iTo, *pl->items.at(iTo));
  // In playlist mode the current playlist is handed over again so that the player works with the
  // new order.
  if (playlistMode()) slotPlay(currentPlaylistId);
}

void PlaylistManager::slotSortPlaylistItem(QList<int> sortIndexs) {
  const auto pl = current();
  if (!pl) return;
  pl->updateCurrentClip();
  pl->reorderItems(sortIndexs);
  // A sort can move any item, so each row is sent again under its new index.
  for (int k = 0; k < pl->size(); ++k) emit sigUpdateEdlPlaylistItem(k, pl->items.at(k).data());
  if (m_storyboard != nullptr) m_storyboard->showPlaylist(pl);
  if (playlistMode()) slotPlay(currentPlaylistId);
}

void PlaylistManager::slotRemovePlaylistItem(QString strPlId, int iIdx) {
  const auto pl = find(strPlId);
  if (!pl || iIdx < 0 || iIdx >= pl->size()) return;
  // The storyboard has already taken the tile away: the item goes whether or
  // not a player exists; only clearing and replaying need one.
  bool replay = false;
  if (m_host->hasPlayer()) {
    // In this mode the player's clip is cleared whichever item goes, and the playlist is sent
    // again after the removal. In other modes it is cleared only when the player holds this very
    // item's clip.
    if (m_host->playerMode() == 2) {
      m_host->clearCurrentClip(1);
      replay = true;
    } else if (pl->items.at(iIdx)->clip != nullptr && pl->items.at(iIdx)->clip == m_host->playerClip()) {
      m_host->clearCurrentClip(1);
    }
  }
  // From here the list changes, so the item's clip had to be compared with the player's before
  // this point.
  pl->updateCurrentClip();
  pl->removeItem(iIdx);
  emit sigRemoveEdlItem(iIdx);
  if (replay) slotPlay(currentPlaylistId);
  // An empty playlist has no frame rate: slotGetDropCondition reports 0 for it and the displayed
  // text is reset.
  if (pl->size() == 0) {
    pl->fps = 0;
    emit sigSetFPSText(corvel::FRAMEMODE_NONE);
  }
  // These two values describe linked clips, so they are dropped once the last such clip has gone,
  // even if unlinked items remain.
  if (!pl->hasLinkedClip()) {
    pl->highFrameRate = false;
    pl->resolution.clear();
  }
}

void PlaylistManager::slotGetDropCondition(DropCondition& condition) {
  const auto pl = current();
  // Without a current playlist the caller's condition stays as it was, so it needs sensible values
  // beforehand.
  if (!pl) return;
  condition.frameMode = pl->fps;
  condition.clipType = pl->codecType;
  condition.resolution = pl->resolution;
  condition.highFrameRate = pl->highFrameRate;
}

void PlaylistManager::slotSetDropCondition(DropCondition condition) {
  const auto pl = current();
  if (!pl) return;
  pl->fps = condition.frameMode;
  pl->codecType = condition.clipType;
  pl->resolution = condition.resolution;
  pl->highFrameRate = condition.highFrameRate;
  // Keeps the displayed frame rate in step with the value just stored.
  emit sigSetFPSText(static_cast<corvel::FRAMEMODE>(condition.frameMode));
}

// ---- accessors ----

ColorParam* PlaylistManager::currentItemColorParam(int index) const {
  const auto pl = current();
  const auto item = pl ? pl->item(index) : QSharedPointer<PlaylistItem>();
  // Points into the item itself, so writes change the playlist. It is valid only while the item
  // exists, as the local shared pointer ends with this call. Null for a bad index or no current
  // playlist.
  return item ? &item->colorParam : nullptr;
}

corvel::FLIP_TYPE PlaylistManager::currentItemFlip(int index) const {
  const auto pl = current();
  const auto item = pl ? pl->item(index) : QSharedPointer<PlaylistItem>();
  return item ? item->flip : corvel::FLIP_TYPE_NONE;
}

std::uint32_t PlaylistManager::currentItemAnamorphic(int index) const {
  const auto pl = current();
  const auto item = pl ? pl->item(index) : QSharedPointer<PlaylistItem>();
  // The fallback of 100 equals the value a new PlaylistItem starts with.
  return item ? item->anamorphic : 100U;
}

bool PlaylistManager::isCopySourceValid(int playlistNumber, int index) const {
  // Number 3 looks up "PL3", the form slotAddPlaylist generates. Playlists stored under ids of
  // another form cannot be reached this way.
  const auto pl = find(QStringLiteral("PL%1").arg(playlistNumber));
  return pl && index >= 0 && index < pl->size();
}

// Selects the tile only; the playlist's own current index is not touched here.
void PlaylistManager::selectStoryboardItem(int index) {
  if (m_storyboard != nullptr) m_storyboard->setCurrentItem(index);
}

// Passes the item on by pointer and does nothing while no storyboard is set.
void PlaylistManager::updateStoryboardItem(int index, PlaylistItem* item) {
  if (m_storyboard != nullptr) m_storyboard->updatePlaylistItem(index, item);
}
