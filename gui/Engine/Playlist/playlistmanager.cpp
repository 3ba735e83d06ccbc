/*
 * Keeps the playlists, changes their items and links them to clips that are loaded asynchronously.
 * Adding or showing items queues one request per path, and requestNextClip sends them one at a
 * time. The answer arrives through a queued signal in slotClipReady, which fills a pooled clip
 * object, completes the item and sends the next request; a timer drops a request that gets no
 * answer. pendingCount tracks the open requests, and playing is allowed again when it reaches
 * zero. Showing another playlist or a folder discards the queue and renews requestId, which makes
 * late answers void.
 */
#include "Engine/Playlist/playlistmanager.h"

#include "Engine/cclipdatanotifier.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cengine.h"
#include "Engine/clipmanager.h"
#include "Engine/mediaplayer.h"
#include "CommonUi/ccustommessagebox.h"
#include "CommonUi/ccustomtitlewidget.h"
#include "Engine/Playlist/cconvertcorvel.h"
#include "Engine/Playlist/edlclipchecks.h"
#include "Engine/Grading/paramcalculator.h"
#include "capplog.h"

#include <fendrel/Clip.h>

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace {

constexpr const char* kRecIn = "01:00:00:00";

// The manager's own host: its parent facade and the player it was given.
class EngineHost : public IPlaylistHost {
 public:
  // The engine and player are looked up at the time of each call, so they may be set after
  // construction. Without them the calls do nothing or report mode 0 and no clip.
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
  PlaylistManager* m_manager;
};

// The manager's own clip-request side: the facade's ClipManager threads, the
// clip browser's clip objects and the parameter manager's current clip.
class EngineRequests : public IPlaylistClipRequests {
 public:
  explicit EngineRequests(PlaylistManager* manager) : m_manager(manager) {}
  void dropRequests() override {
    if (m_manager->engine == nullptr) return;
    // The id passed is the manager's present one, which resetClipRequests has already renewed when
    // it calls this.
    m_manager->engine->clipManager().cancelClipRequests(m_manager, m_manager->requestId);
    m_manager->engine->clipManager().cancelThumbnailRequests(m_manager, m_manager->requestId);
  }
  void dispatch(const PlaylistClipRequest& request) override {
    if (m_manager->engine != nullptr)
      m_manager->engine->clipManager().requestClip(m_manager, request.operateId, request.path);
  }
  void requestThumbnail(CClipDataNotifier* clip, const corvel::EDL_PARAM& param) override {
    if (m_manager->engine != nullptr)
      m_manager->engine->clipManager().requestThumbnail(m_manager, m_manager->requestId, clip, param);
  }
  QList<CClipDataNotifier*> clipsByPaths(const QStringList& paths) override {
    // The list has as many nulls as there are paths, because the insertion check pairs clips and
    // paths by position.
    if (m_manager->clipBrowser == nullptr) return QList<CClipDataNotifier*>(paths.size(), nullptr);
    return m_manager->clipBrowser->getClipDataByPaths(paths);
  }
  CClipDataNotifier* playingClip() override {
    ParameterMng* params = m_manager->engine != nullptr ? m_manager->engine->parameterMng() : nullptr;
    return params != nullptr ? params->currentClip() : nullptr;
  }

 private:
  PlaylistManager* m_manager;
};

}  // namespace

PlaylistManager::PlaylistManager(QObject* parent)
    : QObject(parent), engine(qobject_cast<CEngine*>(parent)), m_ownHost(std::make_unique<EngineHost>(this)) {
  // The manager's own host and request side serve until others are set, so m_host is usable from
  // here on.
  m_host = m_ownHost.get();
  m_ownRequests = std::make_unique<EngineRequests>(this);
  m_requests = m_ownRequests.get();
  // Arguments of queued connections are copied into an event, which needs their types registered
  // by name; the clip pointer and QUuid below travel that way.
  qRegisterMetaType<QList<FolderInfo>>("QList<FolderInfo>");
  qRegisterMetaType<QMap<QString, QSharedPointer<Playlist>>>("QMap<QString,QSharedPointer<Playlist>>");
  qRegisterMetaType<EdlItemData>("EdlItemData");
  qRegisterMetaType<PlaylistItem>("PlaylistItem");
  qRegisterMetaType<PlaylistItem*>("PlaylistItem*");
  qRegisterMetaType<corvel::FRAMEMODE>("corvel::FRAMEMODE");
  qRegisterMetaType<CClipDataNotifier*>("CClipDataNotifier*");
  qRegisterMetaType<QUuid>("QUuid");
  // Queued, so an answer announced on a request thread is handled later on the manager's own
  // thread, where items and views may be touched.
  connect(this, &PlaylistManager::sigClipReady, this, &PlaylistManager::slotClipReady, Qt::QueuedConnection);
  connect(this, &PlaylistManager::sigThumReady, this, &PlaylistManager::slotThumReady, Qt::QueuedConnection);
  m_requestTimer = new QTimer(this);
  m_requestTimer->setSingleShot(true);
  connect(m_requestTimer, &QTimer::timeout, this, &PlaylistManager::slotRequestTimedOut);
  m_folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + tr("/Tavrin/Quillmar/Playlists/");
  QDir().mkpath(m_folder);
}

PlaylistManager::~PlaylistManager() {
  // No request thread calls back into the manager or reads its settings
  // once it is gone (a request in hand finishes first).
  if (engine != nullptr) engine->clipManager().forgetOwner(this, this);
}

// Null goes back to the manager's own host, so m_host does not become null.
void PlaylistManager::setHost(IPlaylistHost* host) { m_host = host != nullptr ? host : m_ownHost.get(); }

// The order matters: the playlists are loaded first, then get their change callbacks, then go to
// the tree. The clip pool and the storyboard tiles are sized by maxItemCount as it stands after
// loading.
void PlaylistManager::init() {
  maxItemCount = 0;
  const QString dat = m_folder + QStringLiteral("Playlists.dat");
  // Playlists.dat takes precedence; the XML file is read just when the other does not exist.
  const QList<FolderInfo> folders =
      QFileInfo::exists(dat) ? load2(dat) : load(m_folder + QStringLiteral("Playlists.xml"));
  for (const auto& pl : std::as_const(playlists)) attach(pl);
  emit sigShowPlaylistTree(folders, playlists);
  for (int i = 0; i < maxItemCount; ++i) {
    m_clipObjects.push_back(std::make_unique<CClipDataNotifier>());
    // m_clipObjects owns the objects for good; freeClips and usedClips merely pass the raw
    // pointers between them.
    freeClips.append(m_clipObjects.back().get());
  }
  if (m_storyboard != nullptr) m_storyboard->initItemWidgets(maxItemCount);
  emit sigInit(maxItemCount);
}

QSharedPointer<Playlist> PlaylistManager::find(const QString& id) const {
  auto it = playlists.constFind(id);
  return it != playlists.constEnd() ? it.value() : QSharedPointer<Playlist>();
}

// Cuts the name to 8, 16 or 32 characters. With format 0, "A001_C002.mov" becomes "A001_C00"; a
// format other than 0 and 1 gives 32. A shorter name stays whole.
QString PlaylistManager::reelName(const QString& fileName) const {
  const int length = edlNameFormat == 0 ? 8 : (edlNameFormat == 1 ? 16 : 32);
  return fileName.left(length);
}

void PlaylistManager::clearViews() {
  emit sigClearEdlItem();
  if (m_storyboard != nullptr) m_storyboard->clearItems();
  currentPlaylistId.clear();
}

// Makes whatever is still under way void: an emptied queue lets slotClipReady refuse late clips,
// and the new requestId lets slotThumReady ignore late pictures. The id is renewed before
// dropRequests because the own request side reads it there.
void PlaylistManager::resetClipRequests() {
  requestId = QUuid::createUuid();
  pendingRequests.clear();
  if (m_requests != nullptr) m_requests->dropRequests();
  pendingCount = 0;
  dispatchedCount = 0;
  m_requestTimer->stop();
}

void PlaylistManager::attachStoryboard(QObject* view, IPlaylistStoryboard* board) {
  // The EDL window may go before the manager.
  connect(view, &QObject::destroyed, this, [this, board] {
    // The comparison spares a different storyboard that may have been set since this view was
    // attached.
    if (m_storyboard == board) m_storyboard = nullptr;
  });
}

// ---- playlists ----

QString PlaylistManager::slotAddPlaylist(QString strFolderId, QString strName, QString strId) {
  QString id = strId;
  // Generated ids are "PL" and a running number. An id that already exists leaves its playlist
  // untouched, name and folder included, and is simply returned.
  if (id.isEmpty()) id = QStringLiteral("PL%1").arg(lastId++);
  if (!playlists.contains(id)) {
    const auto pl = QSharedPointer<Playlist>::create(id, strFolderId, strName, QString::fromLatin1(kRecIn));
    attach(pl);
    playlists.insert(id, pl);
  }
  return id;
}

void PlaylistManager::slotRemovePlaylist(QString strId) { slotRemovePlaylists(QStringList{strId}); }

void PlaylistManager::slotRemovePlaylists(QStringList strPlIds) {
  // The views let go of the items before the playlist leaves the map, since tiles and rows were
  // given raw item pointers.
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

// Shows a playlist and starts loading its clips. An empty id shows the current one again. Items
// appear as not linked at first, and the answers then fill them one by one.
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
  emit sigUpdateEdlRowCount(0, pl->size());
  qDebug() << "PlaylistManager::slotShowPlaylist: " << double(timer.nsecsElapsed()) / 1e9;
  for (int i = 0; i < pl->size(); ++i) {
    PlaylistItem* item = pl->items.at(i).data();
    item->showNotLinkedPicture();
    if (!item->path.isEmpty() && !QFileInfo::exists(item->path)) {
      const QString fileName = item->path.mid(item->path.lastIndexOf(QLatin1Char('/')) + 1);
      // The file is gone, so the item becomes an unlinked event again. The path has to be empty
      // before applyEdlData, which takes the source times from the event just for items without
      // one. The file name was saved above for that reason, and the times come from the item's
      // present points.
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
    // Tested anew because the block above may just have emptied the path.
    if (item->path.isEmpty()) {
      item->clipName = useClipName ? item->edlData.fileName : item->edlData.reelName;
      emit sigUpdateEdlItem(i, item->edlData, item);
    } else {
      item->edlData.reelName = reelName(item->path.mid(item->path.lastIndexOf(QLatin1Char('/')) + 1));
    }
    if (!item->path.isEmpty() && QFileInfo::exists(item->path))
      pendingRequests.append(PlaylistClipRequest{requestId, i, item->path, QUuid(), currentPlaylistId});
  }
  // The storyboard gets its tiles before the first request goes out, since the answers update
  // those tiles by index.
  m_storyboard->showPlaylist(pl);
  pendingCount = static_cast<int>(pendingRequests.size());
  if (pendingCount > 0) {
    // Playing stays blocked until finishRequest has counted the last request down.
    emit sigCanPlay(false);
    requestNextClip();
  }
}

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
  // A playlist without a linked clip is not handed over. The host receives a weak reference, so it
  // does not keep a removed playlist alive.
  if (pl && pl->hasLinkedClip()) m_host->setCurrentPlaylist(pl.toWeakRef());
}

void PlaylistManager::slotPlayItem(QString strPlId, int iIdx) {
  const auto pl = find(strPlId);
  if (!pl) return;
  const auto item = pl->item(iIdx);
  if (!item || item->clip == nullptr) return;
  item->clip->setEdlViewHandle(static_cast<std::uint32_t>(storyboardHandle));
  emit sigShowViewer();
  m_host->setCurPLItem(pl.toWeakRef(), iIdx);
}

void PlaylistManager::slotPlayPLItem(int idx) { slotPlayItem(currentPlaylistId, idx); }

void PlaylistManager::slotClearPlayPos() {
  const auto pl = current();
  if (!pl || m_storyboard == nullptr) return;
  pl->setCurrent(0, 0);
  m_storyboard->selectItem(0);
}

void PlaylistManager::slotCueupToItem(int iIdx) {
  const auto pl = current();
  if (!pl || !playlistMode()) return;
  // Turns an item into a position on the timeline: with durations 24 and 48, item 1 is cued at
  // frame 24.
  emit sigCueup(pl->framesBefore(iIdx));
}

// ---- item edits ----

void PlaylistManager::slotMovePlaylistItem(QString strPlId, int iFrom, int iTo) {
  const auto pl = find(strPlId);
  if (!pl || iFrom < 0 || iFrom >= pl->size() || iTo < 0 || iTo >= pl->size()) return;
  // Must come before the move: currentIndex still fits the old order here, and the clip it names
  // is remembered.
  pl->updateCurrentClip();
  pl->moveItem(iFrom, iTo);
  emit sigMoveEdlItem(iFrom, iTo, *pl->items.at(iTo));
  // The player is given the playlist again so that it plays the new order.
  if (playlistMode()) slotPlay(currentPlaylistId);
}

// The indexes are positions in the old order. The rows and the storyboard are then refreshed from
// the new list, and a running playlist is started again.
void PlaylistManager::slotSortPlaylistItem(QList<int> sortIndexs) {
  const auto pl = current();
  if (!pl) return;
  pl->updateCurrentClip();
  pl->reorderItems(sortIndexs);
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
    // In mode 2 the player is cleared whichever item goes, and replaying waits until the item has
    // been removed. In other modes it is cleared just when it shows this item's clip.
    if (m_host->playerMode() == 2) {
      m_host->clearCurrentClip(1);
      replay = true;
    } else if (pl->items.at(iIdx)->clip != nullptr && pl->items.at(iIdx)->clip == m_host->playerClip()) {
      m_host->clearCurrentClip(1);
    }
  }
  pl->updateCurrentClip();
  pl->removeItem(iIdx);
  emit sigRemoveEdlItem(iIdx);
  if (replay) slotPlay(currentPlaylistId);
  // With 0 the frame rate is open again, so the next clip added decides it.
  if (pl->size() == 0) {
    pl->fps = 0;
    emit sigSetFPSText(corvel::FRAMEMODE_NONE);
  }
  // Events without clips may remain and keep the frame rate. The resolution is emptied so that
  // slotClipReady takes it, with the high frame rate flag and codec type, from the next clip
  // linked.
  if (!pl->hasLinkedClip()) {
    pl->highFrameRate = false;
    pl->resolution.clear();
  }
}

// Together with slotSetDropCondition this carries the playlist's frame rate, codec type,
// resolution and high frame rate flag out to a check and back. Without a current playlist the
// condition stays as the caller filled it.
void PlaylistManager::slotGetDropCondition(DropCondition& condition) {
  const auto pl = current();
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
  emit sigSetFPSText(static_cast<corvel::FRAMEMODE>(condition.frameMode));
}

// ---- accessors ----

ColorParam* PlaylistManager::currentItemColorParam(int index) const {
  const auto pl = current();
  const auto item = pl ? pl->item(index) : QSharedPointer<PlaylistItem>();
  // Points into the item record, so it must not be kept beyond the life of the item.
  return item ? &item->colorParam : nullptr;
}

const ParamSettingData* PlaylistManager::currentItemSettings(int index) const {
  const auto pl = current();
  const auto item = pl ? pl->item(index) : QSharedPointer<PlaylistItem>();
  // An item without parameters of its own gives null here, although its settings member exists.
  return item && item->haveParam ? &item->paramSettingData : nullptr;
}

corvel::FLIP_TYPE PlaylistManager::currentItemFlip(int index) const {
  const auto pl = current();
  const auto item = pl ? pl->item(index) : QSharedPointer<PlaylistItem>();
  return item ? item->flip : corvel::FLIP_TYPE_NONE;
}

std::uint32_t PlaylistManager::currentItemAnamorphic(int index) const {
  const auto pl = current();
  const auto item = pl ? pl->item(index) : QSharedPointer<PlaylistItem>();
  // Without an item the answer is 100, the value a new item starts with.
  return item ? item->anamorphic : 100U;
}

bool PlaylistManager::isCopySourceValid(int playlistNumber, int index) const {
  // The number is the one in a generated id: 3 looks for "PL3".
  const auto pl = find(QStringLiteral("PL%1").arg(playlistNumber));
  return pl && index >= 0 && index < pl->size();
}

void PlaylistManager::selectStoryboardItem(int index) {
  if (m_storyboard != nullptr) m_storyboard->setCurrentItem(index);
}

void PlaylistManager::updateStoryboardItem(int index, PlaylistItem* item) {
  if (m_storyboard != nullptr) m_storyboard->updatePlaylistItem(index, item);
}

// ---- adding clips ----

void PlaylistManager::onClipReady(CClipDataNotifier* clip, const QUuid* operateId) {
  // The id is copied into the signal, so the caller's pointer need not outlive this call. A
  // missing id becomes a null QUuid, which slotClipReady refuses.
  emit sigClipReady(clip, operateId != nullptr ? *operateId : QUuid());
}

void PlaylistManager::onThumReady(CClipDataNotifier* clip, const QUuid* operateId) {
  emit sigThumReady(clip, operateId != nullptr ? *operateId : QUuid());
}

void PlaylistManager::finishRequest() {
  // The old count makes the step from 1 to 0 the sole trigger. With two requests, the first call
  // lowers 2 to 1 quietly and the second enables playing and restarts a playlist in progress. A
  // call at 0 has no effect.
  const int before = pendingCount;
  if (pendingCount > 0) --pendingCount;
  if (before == 1) emit sigCanPlay(true);
  if (before == 1 && playlistMode()) slotPlay(currentPlaylistId);
}

void PlaylistManager::requestNextClip() {
  // A path that is no longer a file gets no answer: skip it.
  while (!pendingRequests.isEmpty() && !QFileInfo(pendingRequests.front().path).isFile()) {
    qDebug() << "PlaylistManager::requestNextClip: skipped" << pendingRequests.front().path;
    pendingRequests.removeFirst();
    finishRequest();
  }
  // Holds the queue length including the request now sent. As long as it is above zero, new
  // batches are turned away.
  dispatchedCount = static_cast<int>(pendingRequests.size());
  if (dispatchedCount == 0) {
    m_requestTimer->stop();
    return;
  }
  PlaylistClipRequest& request = pendingRequests.front();
  request.requestId = requestId;
  // A fresh id for this dispatch lets slotClipReady tell its answer from a late one to an earlier
  // request. The request stays at the front of the queue until it is answered or times out.
  request.operateId = QUuid::createUuid();
  if (m_requests != nullptr) m_requests->dispatch(request);
  m_requestTimer->start(requestTimeoutMs);
}

// Gives up on the front request so that one silent file cannot hold up the rest. Should its answer
// still come, its id no longer matches the front of the queue. The item stays in the playlist
// without a clip.
void PlaylistManager::slotRequestTimedOut() {
  if (pendingRequests.isEmpty()) return;
  qWarning() << "PlaylistManager::slotRequestTimedOut: no answer for" << pendingRequests.front().path;
  pendingRequests.removeFirst();
  finishRequest();
  requestNextClip();
}

void PlaylistManager::recycleClip(CClipDataNotifier* clip) {
  if (clip == nullptr) return;
  // Cuts the mark signals of the old link. Otherwise the object's next use would connect the same
  // slots a second time.
  disconnect(clip, nullptr, nullptr, nullptr);
  // The object returns to the free list just when it was listed as used, so recycling it twice
  // does not offer it twice.
  if (usedClips.removeOne(clip)) freeClips.append(clip);
}

CClipDataNotifier* PlaylistManager::takeClipObject() {
  CClipDataNotifier* clip = nullptr;
  if (!freeClips.isEmpty()) {
    clip = freeClips.takeFirst();
  } else {
    // The pool grows when it is exhausted; the size set in init is no upper limit.
    m_clipObjects.push_back(std::make_unique<CClipDataNotifier>());
    clip = m_clipObjects.back().get();
  }
  usedClips.append(clip);
  return clip;
}

void PlaylistManager::slotInsertPlaylistItem(QString strPlId, int iIdx, QString strPath, bool bPlayingClip) {
  Q_UNUSED(bPlayingClip);
  // Without a source clip the item gets no marks or colours here; slotClipReady derives them from
  // the loaded clip.
  slotInsertPlaylistItem(strPlId, iIdx, strPath, nullptr, corvel::EDL_PARAM{});
}

int PlaylistManager::nextInsertIndex() const {
  const int index = m_storyboard != nullptr ? m_storyboard->nextInsertIndex() : -1;
  const auto pl = current();
  // Falls back to the end of the current playlist when the storyboard names no position, and to 0
  // without a playlist.
  return index >= 0 ? index : (pl ? pl->size() : 0);
}

void PlaylistManager::slotInsertBinItem(QStringList vecPath) {
  slotInsertPlaylistItem(currentPlaylistId, nextInsertIndex(), vecPath.join(QLatin1Char('|')), nullptr,
                         corvel::EDL_PARAM{});
}

void PlaylistManager::slotInsertMXFItem(QStringList vecPath) {
  Q_UNUSED(vecPath);
  if (clipBrowser == nullptr) return;
  // The browser's whole bin is inserted, whatever paths were passed. Its text ends with "|", and
  // the empty part after it is skipped when the text is split.
  slotInsertPlaylistItem(currentPlaylistId, nextInsertIndex(), clipBrowser->getAllClipPaths(), nullptr,
                         corvel::EDL_PARAM{});
}

void PlaylistManager::slotInsertClipToCurrentPlaylist(CClipDataNotifier* pClip, corvel::FLIP_TYPE flipType,
                                                      std::uint32_t anamorphic, ColorParam* pColorParam) {
  if (pClip == nullptr) return;
  // pColorParam is read during this call alone: the insertion copies the colours into the item.
  slotInsertPlaylistItem(currentPlaylistId, nextInsertIndex(), pClip->clipPath(), pClip,
                         corvel::EDL_PARAM{pColorParam, anamorphic, flipType});
}

// Adds the events of an EDL as unlinked items to the current playlist, whose frame rate, record
// start and EDL name are replaced by the new ones. Table and storyboard are then rebuilt over all
// items, the earlier ones included.
void PlaylistManager::slotAddUnlinkClips(QList<PlaylistItem> items, corvel::FRAMEMODE mode, QString strRecIn,
                                         QString strOrgEdlFileName) {
  const auto pl = current();
  if (!pl || m_storyboard == nullptr) return;
  pl->orgEdlFileName = strOrgEdlFileName;
  pl->fps = mode;
  emit sigSetFPSText(mode);
  for (const PlaylistItem& item : items) pl->appendItem(item);
  pl->recIn = strRecIn;
  emit sigClearEdlItem();
  emit sigSetOrgEdlFileName(strOrgEdlFileName);
  emit sigUpdateEdlRowCount(0, pl->size());
  for (int i = 0; i < pl->size(); ++i) emit sigUpdateEdlItem(i, pl->items.at(i)->edlData, pl->items.at(i).data());
  m_storyboard->showPlaylist(pl);
}

void PlaylistManager::slotCopyItemParam(QString strPLSrc, int idxCopy, QString strPLDest, int idxPaste) {
  const auto source = find(strPLSrc);
  const auto dest = find(strPLDest);
  const auto from = source ? source->item(idxCopy) : QSharedPointer<PlaylistItem>();
  const auto to = dest ? dest->item(idxPaste) : QSharedPointer<PlaylistItem>();
  if (!from || !to) return;
  to->flip = from->flip;
  to->anamorphic = from->anamorphic;
  to->haveParam = true;
  to->colorParam = from->colorParam;
  to->paramSettingData = from->paramSettingData;
  emit sigPLItemParamChange(strPLDest, idxPaste);
  // Asked for directly, because these assignments do not go through the playlist's setters and so
  // do not trigger itemParamChanged.
  if (to->clip != nullptr) requestItemThumbnail(to.data());
}

void PlaylistManager::attach(const QSharedPointer<Playlist>& playlist) {
  // The callback holds a QPointer, which turns null if the manager goes before a playlist that is
  // held elsewhere. It captures the id and not the shared pointer, as a playlist holding itself
  // would not be freed.
  QPointer<PlaylistManager> self(this);
  const QString id = playlist->id;
  playlist->itemParamChanged = [self, id](int index) {
    // Changes in a playlist that is not shown request no picture.
    if (self && self->currentPlaylistId == id) self->refreshItemThumbnail(index);
  };
}

void PlaylistManager::requestItemThumbnail(PlaylistItem* item) {
  if (m_requests == nullptr || item->clip == nullptr) return;
  // The thread reads the settings after this returns: it gets a copy that
  // lives until its answer.
  auto param = QSharedPointer<ColorParam>::create(item->colorParam);
  // Kept in a list per clip, since several pictures of one clip can be on order at once;
  // slotThumReady drops one copy per answer.
  m_thumbParams[item->clip].append(param);
  // Null colours tell the renderer that the item has no parameters of its own; anamorphic value
  // and flip are passed either way.
  const corvel::EDL_PARAM settings{item->haveParam ? param.data() : nullptr, item->anamorphic, item->flip};
  m_requests->requestThumbnail(item->clip, settings);
}

void PlaylistManager::refreshItemThumbnail(int index) {
  const auto pl = current();
  const auto item = pl ? pl->item(index) : QSharedPointer<PlaylistItem>();
  if (item && item->clip != nullptr) requestItemThumbnail(item.data());
}

void PlaylistManager::slotThumReady(CClipDataNotifier* pClip, QUuid operateId) {
  // The settings copy is released before the id is tested, so an outdated answer frees its copy as
  // well. The oldest goes first, and the clip's entry disappears with its last copy.
  auto it = m_thumbParams.find(pClip);
  if (it != m_thumbParams.end()) {
    if (!it->isEmpty()) it->removeFirst();
    if (it->isEmpty()) m_thumbParams.erase(it);
  }
  const auto pl = current();
  if (pClip == nullptr || operateId != requestId || !pl) return;
  // Items can share one clip object, so the search goes on after the first match.
  for (const auto& item : pl->items)
    if (item->clip == pClip) item->updateThumbnail();
}

// Checks the clips against the playlist and against one another, and rewrites strClipsPath to the
// accepted paths, each followed by "|". A clip that fails several checks gets a row for each of
// them.
bool PlaylistManager::slotCanInsertPlaylistItem(QString strPlId, QString& strClipsPath, bool bPlayingClip) {
  const QStringList paths = strClipsPath.split(QLatin1Char('|'), Qt::SkipEmptyParts);
  QList<CClipDataNotifier*> clips;
  // In this case the list holds the playing clip alone and its own path is used; the paths passed
  // in do not matter.
  if (bPlayingClip) {
    clips.append(m_requests != nullptr ? m_requests->playingClip() : nullptr);
  } else if (m_requests != nullptr) {
    clips = m_requests->clipsByPaths(paths);
  }
  // Starting values for a playlist that does not exist yet: no fixed frame rate and neither family
  // present. An existing one supplies its own below.
  std::int32_t frameMode = 0;
  bool hasRaw = false;
  bool hasHelvo = false;
  if (const auto pl = find(strPlId)) {
    frameMode = pl->fps;
    for (const auto& item : pl->items) {
      hasRaw = hasRaw || item->isRaw;
      hasHelvo = hasHelvo || item->isHelvo;
    }
  }
  QList<errorInfoList> rows;
  QString accepted;
  bool verdict = true;
  const int count = bPlayingClip ? static_cast<int>(clips.size()) : static_cast<int>(paths.size());
  for (int i = 0; i < count; ++i) {
    CClipDataNotifier* clip = i < clips.size() ? clips.at(i) : nullptr;
    // A path without a clip object, without the metadata its timecode source needs or without a
    // frame mode is left out with no message.
    if (clip == nullptr) continue;
    const int source = clip->timecodeSource();
    if (source == 2 && !clip->hasM01()) continue;
    const corvel::FRAMEMODE mode = clip->metadata(source).startTimecode.GetFrameMode();
    if (mode == corvel::FRAMEMODE_NONE) continue;
    const QString entry = bPlayingClip ? clip->clipPath() : paths.at(i);
    const auto reject = [&rows, clip](const QString& message) {
      rows.append(errorInfoList{0, clip->fileName(), message});
    };
    // A missing file gets this one row and skips the checks below.
    if (!clip->exists()) {
      reject(tr("File open error."));
      verdict = false;
      continue;
    }
    bool passed = true;
    const int type = clip->getClipType();
    if (const QString codec = edlcheck::codecRefusal(type, true); !codec.isEmpty()) {
      reject(codec);
      passed = false;
    }
    if (clip->isChunkClip() || clip->isChunkSubClip()) {
      reject(edlcheck::chunkRefusal());
      passed = false;
    }
    // 0 means that nothing has fixed the rate yet, so the first clip passes with its own.
    if (frameMode != 0 && static_cast<std::int32_t>(mode) != frameMode) {
      reject(edlcheck::frameRateRefusal());
      passed = false;
    }
    bool salvage = false;
    if (clip->isSalvageClip()) {
      reject(edlcheck::salvageRefusal());
      salvage = true;
      passed = false;
    }
    if (passed && !salvage) {
      // codecRefusal lets 5 to 8 and 10 to 17 through, so whatever is not 10 here belongs to the
      // RAW family. If the playlist already holds a type 10 item, a clip of type 6 raises the
      // second flag and is refused.
      if (type == 10) {
        hasHelvo = true;
      } else {
        hasRaw = true;
      }
      if (hasRaw && hasHelvo) {
        reject(edlcheck::mixRefusal());
        passed = false;
      }
    }
    verdict = passed;
    if (passed) {
      accepted += entry + QLatin1Char('|');
      // The first accepted clip sets the rate for the rest of the batch, so a later clip with a
      // different frame mode is refused even in an empty playlist.
      if (frameMode == 0) frameMode = mode;
    }
  }
  strClipsPath = accepted;
  if (!rows.isEmpty()) {
    // When set, this function receives the rows in place of the modal box, which would block until
    // it is closed.
    if (rejectionBox) {
      rejectionBox(rows);
    } else {
      ErrorListmessageBox box;
      box.setTitle(tr("Error"));
      box.setText(tr("Error occurred for the following clip(s)."));
      box.setErrorList(rows);
      box.exec();
    }
  }
  return verdict;
}

void PlaylistManager::slotInsertPlaylistItem(QString strPlId, int iIdx, QString strPath, CClipDataNotifier* pClip,
                                             corvel::EDL_PARAM edlParam) {
  // strPath is this method's own copy and comes back reduced to the accepted clips. The verdict is
  // not used, so good clips go in even when others of the same drop were refused.
  slotCanInsertPlaylistItem(strPlId, strPath, pClip != nullptr);
  if (strPlId.isEmpty()) {
    // A drop whose every clip was refused makes no playlist.
    if (strPath.split(QLatin1Char('|'), Qt::SkipEmptyParts).isEmpty()) return;
    // The signal is used as a call: the slot connected to it creates the playlist, and its id is
    // the return value.
    strPlId = emit sigAddPlaylist(QString());
  }
  const auto pl = find(strPlId);
  // Queued requests name their items by index, and inserting now would shift those positions, so a
  // batch under way turns this one away.
  if (!pl || dispatchedCount > 0) return;
  if (requestId.isNull()) requestId = QUuid::createUuid();
  pendingCount = 0;
  pl->updateCurrentClip();
  const QStringList paths = strPath.split(QLatin1Char('|'), Qt::SkipEmptyParts);
  lastPaths = paths;
  lastIndexes.clear();
  // With an index of 3 and three paths the items land at 3, 4 and 5.
  iIdx = std::clamp(iIdx, 0, pl->size());
  for (int k = 0; k < paths.size(); ++k) {
    const int index = iIdx + k;
    lastIndexes.append(index);
    PlaylistItem item;
    item.path = paths.at(k);
    if (pClip != nullptr) {
      const METADATE& own = pClip->metadata(1);
      const std::uint32_t start = own.startTimecode.GetFrame();
      const corvel::FRAMEMODE mode = own.startTimecode.GetFrameMode();
      item.marksGiven = true;
      // Offsets count from the clip's start frame. Start 86400 with offsets 10 and 50 gives marks
      // 86410 and 86450; the second is inclusive, and onClipReady stores 86451 as the out point.
      item.markIn = corvel::CTimecode(start + own.inOffset, mode);
      item.markOut = corvel::CTimecode(start + static_cast<std::uint32_t>(own.outOffset), mode);
      // Tells slotClipReady to keep these colours and settings instead of computing them from the
      // clip.
      item.haveParam = true;
      item.anamorphic = edlParam.anamorphic;
      item.flip = edlParam.flip;
      if (edlParam.colorParam != nullptr) item.colorParam = *edlParam.colorParam;
      if (currentParamSource) currentParamSource(item.paramSettingData);
    }
    // Item k stands at iIdx + k, so each answer fills the item of its path.
    pl->insertItem(index, item);
    if (m_storyboard != nullptr) m_storyboard->insertPlaylistItem(index, pl->items.at(index).data());
    pendingRequests.append(PlaylistClipRequest{requestId, index, paths.at(k), QUuid(), strPlId});
  }
  const int count = static_cast<int>(paths.size());
  if (count > 0) {
    // The last inserted item becomes current: index 3 with three clips gives 5.
    pl->setCurrent(iIdx + count - 1, 0);
    if (m_storyboard != nullptr) m_storyboard->setCurrentItem(count + iIdx - 1);
  }
  emit sigUpdateEdlRowCount(iIdx, count);
  // Has to be set before requestNextClip, which may already count down for paths that are no
  // longer files.
  pendingCount = static_cast<int>(pendingRequests.size());
  requestNextClip();
}

void PlaylistManager::slotClipReady(CClipDataNotifier* pClip, QUuid reqId) {
  // Only the first answer carrying the outstanding dispatch's id is taken.
  if (pClip == nullptr || pendingRequests.isEmpty() || reqId.isNull() || reqId != pendingRequests.front().operateId)
    return;
  const PlaylistClipRequest request = pendingRequests.front();
  const auto pl = current();
  // The request stays queued here with its timer running, so the timeout removes it and moves the
  // queue on.
  if (request.playlistId != currentPlaylistId || !pl || request.index < 0 || request.index >= pl->size()) return;
  pendingRequests.removeFirst();
  m_requestTimer->stop();
  PlaylistItem* item = pl->items.at(request.index).data();
  // The item's old clip goes back to the pool before another is taken, so relinking does not use
  // up objects.
  recycleClip(item->clip);
  CClipDataNotifier* clip = takeClipObject();
  // The item gets a pooled object filled from the answer and keeps no pointer to pClip itself.
  clip->setIClip(pClip->getIClip());
  clip->setClipPath(pClip->clipPath());
  clip->setFileName(pClip->fileName());
  clip->setClipName(pClip->clipName());
  clip->setMetadata(pClip->metadata(1));
  if (pClip->hasM01()) {
    clip->setHasM01();
    clip->setM01Metadata(pClip->metadata(2));
  }
  clip->setEdlInfo(EdlItemInfo());
  item->setClip(clip);
  // Runs in steps that build on one another: the clip's default colours, then the settings
  // calculated from the clip, then the colours those settings give. Items that brought their own
  // parameters skip it.
  if (!item->haveParam) {
    item->paramSettingData.cinema.cdl.check = true;
    corvel::IClipMeta* meta = nullptr;
    if (clip->getIClip() != nullptr && corvel::Succeeded(clip->getIClip()->GetClipMeta(&meta)) && meta != nullptr)
      meta->GetDefaultColorParam(0, &item->colorParam);
    ParamCalculator calculator;
    calculator.calcParamSettingData(clip, &item->paramSettingData);
    calculator.calcColorParam(clip, &item->paramSettingData, &item->colorParam);
    item->haveParam = true;
  }
  connect(clip, &CClipDataNotifier::sigUpdateEdlMarkIn, this, &PlaylistManager::slotUpdateEdlMarkIn);
  connect(clip, &CClipDataNotifier::sigUpdateEdlMarkOut, this, &PlaylistManager::slotUpdateEdlMarkOut);
  emit sigUpdateEdlItem(request.index, clip, item);
  const METADATE& own = pClip->metadata(pClip->timecodeSource());
  // The first clip to arrive fixes the frame rate. Resolution, high frame rate flag and codec type
  // are likewise taken once, while the resolution is still empty.
  if (pl->fps == 0) pl->fps = own.startTimecode.GetFrameMode();
  if (pl->resolution.isEmpty()) {
    pl->resolution = tr("%1x%2").arg(own.width).arg(own.height);
    pl->highFrameRate = clip->isHighFrameRate();
    pl->codecType = clip->getClipType();
  }
  emit sigSetFPSText(static_cast<corvel::FRAMEMODE>(pl->fps));
  // Needs the clip set above. The tile and the timecode cells are updated after it, so they show
  // the final edit points.
  item->onClipReady();
  const QString fileName = clip->fileName();
  item->edlData.reelName = reelName(fileName);
  item->edlData.fileName = fileName;
  if (item->edlData.edit.isEmpty()) item->edlData.edit = QStringLiteral("C");
  if (item->edlData.track.isEmpty()) item->edlData.track = QStringLiteral("V");
  item->clipName = useClipName ? item->edlData.fileName : item->edlData.reelName;
  if (m_storyboard != nullptr) m_storyboard->updatePlaylistItem(request.index, item);
  emit sigUpdateEdlTc(request.index, clip);
  // Sent before the count goes down: after the last answer dispatchedCount is already 0 when
  // finishRequest enables playing, so a new batch is accepted at once.
  requestNextClip();
  finishRequest();
}

// Links files to items that already exist: path i goes to the item at vecIndex i. No item is
// inserted; slotClipReady later replaces the clip of the item named.
void PlaylistManager::slotUpdatePlaylistItems(QList<int> vecIndex, QStringList strPaths) {
  const auto pl = current();
  // Every drop ends here: the claims of its reel look-ups are released
  // whatever happens to the batch.
  if (pl) {
    for (const auto& item : pl->items) item->linkClaimed = false;
  }
  if (dispatchedCount > 0) return;
  if (requestId.isNull()) requestId = QUuid::createUuid();
  pendingCount = 0;
  if (!pl) return;
  pl->updateCurrentClip();
  lastIndexes = vecIndex;
  lastPaths = strPaths;
  // Stops at the shorter list, so an index without a path is ignored.
  for (int i = 0; i < vecIndex.size() && i < strPaths.size(); ++i)
    pendingRequests.append(PlaylistClipRequest{requestId, vecIndex.at(i), strPaths.at(i), QUuid(), currentPlaylistId});
  pendingCount = static_cast<int>(pendingRequests.size());
  requestNextClip();
}

// Finds the first unlinked event with this reel text and claims it, so that several clips of one
// drop get different events. With matches at 1 and 4, the first call returns 1 and the next 4,
// then -1. slotUpdatePlaylistItems releases the claims.
int PlaylistManager::slotGetUnlinkClipIndex(QString strReelName) {
  const auto pl = current();
  if (!pl) return -1;
  for (int i = 0; i < pl->size(); ++i) {
    PlaylistItem* item = pl->items.at(i).data();
    qDebug() << "PlaylistManager::slotGetUnlinkClipIndex: linkClaimed" << item->linkClaimed;
    // The same choice of text as the item's displayed clip name, so the comparison follows the
    // use-clip-name option.
    const QString text = useClipName ? item->edlData.fileName : item->edlData.reelName;
    if (item->path.isEmpty() && !item->linkClaimed && text == strReelName) {
      item->linkClaimed = true;
      return i;
    }
  }
  return -1;
}

void PlaylistManager::slotUpdateEdlMarkIn(corvel::CTimecode ctIn) {
  const auto pl = current();
  // The clip is known just through sender(), so a plain call that does not come from a clip's
  // signal ends here.
  auto* clip = qobject_cast<CClipDataNotifier*>(sender());
  if (!pl || clip == nullptr) return;
  for (int i = 0; i < pl->size(); ++i) {
    if (pl->items.at(i)->clip != clip) continue;
    pl->items.at(i)->setMarkIn(ctIn);
    requestItemThumbnail(pl->items.at(i).data());
    return;
  }
}

void PlaylistManager::slotUpdateEdlMarkOut(corvel::CTimecode ctOut) {
  const auto pl = current();
  auto* clip = qobject_cast<CClipDataNotifier*>(sender());
  if (!pl || clip == nullptr) return;
  for (int i = 0; i < pl->size(); ++i) {
    if (pl->items.at(i)->clip != clip) continue;
    // The clip reports its last frame and the item stores one past it: 123 becomes 124.
    pl->items.at(i)->setMarkOut(corvel::CTimecode(ctOut.GetFrame() + 1, ctOut.GetFrameMode()));
    if (m_storyboard != nullptr) m_storyboard->updatePlaylistItem(i, pl->items.at(i).data());
    return;
  }
}
