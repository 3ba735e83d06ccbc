/*
 * Turns a folder path into a typed engine structure, scans it and hands out the clips in two ways:
 * asynchronously into the folder's own list, or synchronously as new objects for the caller. A
 * list is filled by loadFolder, which classifies the folder and starts a loader, and then
 * cancelLoad, which queues a scan that ends in onCompleted on the engine's worker. Each loader
 * guards its busy and waiting flags with m_lock; the manager guards its two maps with m_mapLock.
 * Teardown goes wait, release, delete, because release refuses while a scan is busy.
 */
#include "Engine/ClipListManager/cliplistmanager.h"

#include "Engine/cclipdatanotifier.h"
#include "Engine/ccliplistnotifier.h"
#include "capplog.h"

#include <fendrel/Clip.h>
#include <fendrel/ResultCodes.h>

#include <QDebug>
#include <QStorageInfo>

#include <string>
#include <vector>

namespace {

const char* const kClipListManagerSource = "Engine\\ClipListManager\\cliplistmanager";

}  // namespace

// ---- StatClipListListenerImpl ----

corvel::RESULT StatClipListListenerImpl::NotifyStateChanged(corvel::CResult* result, std::uint32_t) {
  if (m_owner == nullptr || result == nullptr) return corvel::rc::FAIL;
  // Passes on any state change, not just completions of the loader's own scan; onCompleted sorts
  // them by result address and state.
  m_owner->onCompleted(result);
  return corvel::rc::OK;
}

corvel::RESULT StatClipListListenerImpl::NotifyEvent(corvel::CResult* result, std::uint32_t) {
  return m_owner != nullptr && result != nullptr ? corvel::rc::OK : corvel::rc::FAIL;
}

corvel::RESULT StatClipListListenerImpl::NotifyProgress(corvel::CResult* result, std::uint32_t) {
  return m_owner != nullptr && result != nullptr ? corvel::rc::OK : corvel::rc::FAIL;
}

// ---- ClipListLoder ----

ClipListLoder::ClipListLoder(QObject* parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_listener(m_id, this) {}

ClipListLoder::~ClipListLoder() {
  // releaseAllLoaders has already released the loader, so this returns at once there. A loader
  // whose start failed has no structure either. The rest serves a started loader that createLoader
  // discards.
  if (m_structure == nullptr) return;
  wait();
  release();
}

bool ClipListLoder::start(CClipListNotifier* list, corvel::ILocalHost* host, int structureType) {
  // Ownership passes before the checks, so the list is deleted with the loader even when start
  // returns false.
  m_list.reset(list);
  m_host = host;
  m_structureType = structureType;
  if (m_host == nullptr || !m_list || m_list->folderPath().isEmpty()) return false;
  const std::wstring root = m_list->folderPath().toStdWString();
  corvel::IStructure* structure = nullptr;
  if (corvel::Failed(m_host->CreateStructure(root.c_str(), m_structureType, &structure)) || structure == nullptr)
    return false;
  corvel::IStructureOperator* op = nullptr;
  if (corvel::Failed(structure->GetOperator(&op)) || op == nullptr || corvel::Failed(op->AddStateListener(&m_listener))) {
    // The structure is not kept half set up.
    m_host->DeleteStructure(structure);
    return false;
  }
  // Set only after the listener is registered: a non-null m_structure means a complete setup that
  // release has to undo.
  m_structure = structure;
  m_operator = op;
  return true;
}

bool ClipListLoder::cancel() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_busy) return false;
  }
  if (!m_list || m_operator == nullptr) return false;
  m_list->clearClips();
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Busy is set before Update because the completion can arrive on the worker before Update
    // returns. Set afterwards, it would overwrite the false written by onCompleted and the loader
    // would stay busy.
    m_busy = true;
    m_waiting = false;
  }
  if (corvel::Failed(m_operator->Update(true, &m_requestResult))) {
    // No scan was queued: nothing will end it.
    std::lock_guard<std::mutex> lock(m_lock);
    m_busy = false;
    m_condition.notify_all();
    return false;
  }
  return true;
}

void ClipListLoder::wrapClip(CClipDataNotifier* object, corvel::IClip* clip) {
  std::wstring path;
  if (corvel::Succeeded(clip->GetClipPath(&path))) object->setClipPath(QString::fromStdWString(path));
  object->setIClip(clip);
  std::wstring name;
  if (corvel::Succeeded(clip->GetClipName(&name))) object->setFileName(QString::fromStdWString(name));
  corvel::IClipMeta* meta = nullptr;
  std::wstring display;
  if (corvel::Succeeded(clip->GetClipMeta(&meta)) && meta != nullptr && corvel::Succeeded(meta->GetDisplayName(&display)))
    object->setClipName(QString::fromStdWString(display));
  std::wstring sidecar;
  // Any answer but NOT_FOUND sets the flag, a failure code included; the path itself is not used.
  if (clip->GetNrtXmlPath(&sidecar) != corvel::rc::NOT_FOUND) object->setHasM01();
}

QList<CClipDataNotifier*> ClipListLoder::collectClips() {
  QList<CClipDataNotifier*> clips;
  if (m_operator == nullptr || m_structure == nullptr) return clips;
  // A result of its own: the completion of this request is not one of the
  // loader's scans and fills nothing.
  corvel::CStructureOperationResult result;
  // The listener hears of this request too, but onCompleted compares addresses and ignores a
  // result other than m_requestResult.
  const corvel::RESULT r = m_operator->Update(false, &result);
  if (corvel::Failed(r) || result.GetState() != corvel::CResult::RESULT_STATE_COMPLETED) return clips;
  std::vector<corvel::IClip*> engineClips;
  if (corvel::Failed(m_structure->GetClipList(&engineClips))) return clips;
  for (corvel::IClip* clip : engineClips) {
    bool available = false;
    if (clip == nullptr || corvel::Failed(clip->IsAvailable(&available)) || !available) continue;
    auto* object = new CClipDataNotifier();
    wrapClip(object, clip);
    clips.append(object);
  }
  return clips;
}

void ClipListLoder::wait() {
  // Called without m_lock, since onCompleted needs that lock on the worker to end the scan being
  // waited for.
  if (m_operator != nullptr) m_operator->WaitOperation(&m_requestResult);
  std::unique_lock<std::mutex> lock(m_lock);
  while (m_busy) {
    // Tells onCompleted that somebody is waiting for the end, so a scan completing now skips
    // filling the list or, if already filled, skips the update signal.
    m_waiting = true;
    m_condition.wait(lock);
  }
  m_waiting = false;
}

bool ClipListLoder::release() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_busy) return false;
  }
  // The clip objects were given engine clips of this structure, so they are dropped before it is
  // deleted. The listener is likewise removed while the operator still exists.
  if (m_list) m_list->clearClips();
  if (m_structure != nullptr) {
    if (m_operator != nullptr) m_operator->RemoveStateListener(&m_listener);
    m_host->DeleteStructure(m_structure);
    m_structure = nullptr;
    m_operator = nullptr;
  }
  return true;
}

void ClipListLoder::onCompleted(corvel::CResult* result) {
  // Only the loader's own scans (cancel) fill its list.
  if (result != &m_requestResult) return;
  const corvel::CResult::RESULT_STATE state = result->GetState();
  if (state == corvel::CResult::RESULT_STATE_COMPLETED) {
    bool waiting = false;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      waiting = m_waiting;
    }
    if (!waiting && m_list && m_structure != nullptr) {
      std::vector<corvel::IClip*> engineClips;
      if (corvel::Succeeded(m_structure->GetClipList(&engineClips))) {
        for (corvel::IClip* clip : engineClips) {
          bool available = false;
          if (clip == nullptr || corvel::Failed(clip->IsAvailable(&available)) || !available) continue;
          // collectClips uses plain new and leaves its objects on the calling thread. This code
          // runs on the engine's worker, yet the list's clips must live on the GUI thread, as the
          // loading test checks, hence createClip.
          CClipDataNotifier* object = CClipListNotifier::createClip();
          wrapClip(object, clip);
          m_list->addClip(object);
        }
      }
      {
        std::lock_guard<std::mutex> lock(m_lock);
        // Read again because a waiter may have arrived while the clips were being wrapped; the
        // list then stays filled but no update is signalled.
        waiting = m_waiting;
      }
      if (!waiting) m_list->notifyClipListUpdate();
    }
  } else if (state == 4 || state == 5) {
    return;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  // Notifying before clearing the flag works because both happen under m_lock: a woken waiter
  // cannot test m_busy until the lock is released.
  m_condition.notify_all();
  m_busy = false;
}

// ---- ClipListManager ----

ClipListManager::ClipListManager(QObject* parent) : QObject(parent) {}

ClipListManager::~ClipListManager() {
  qDebug() << "ClipListManager::~ClipListManager()";
  releaseAllLoaders();
}

// Needed before the first load, since without a host each path gets type 0 and no loader. The host
// is not owned and must outlive the manager, whose loaders delete their structures through it.
void ClipListManager::setLocalHost(corvel::ILocalHost* host) { m_host = host; }

// The caller holds m_mapLock, which is not recursive. An empty optional means not asked yet, while
// 0 is a cached answer for an ordinary drive.
std::optional<int> ClipListManager::lookupDriveKind(const QString& root) const {
  const auto found = m_folderTypes.constFind(root);
  if (found == m_folderTypes.constEnd()) return std::nullopt;
  return found.value();
}

int ClipListManager::queryDriveKind(const QString& root) const {
  const std::wstring text = root.toStdWString();
  corvel::drive::VANTORIX_DRIVE kind = corvel::drive::VANTORIX_DRIVE_NONE;
  if (corvel::Failed(m_host->GetFolderType(text.c_str(), &kind))) return 0;
  // Reduces the answer to 1, 2 or 0, so a failed query and an unknown kind such as 7 both lead to
  // the plain folder type.
  return kind == corvel::drive::VANTORIX_DRIVE_KAR_P6 || kind == corvel::drive::VANTORIX_DRIVE_ZELTO_J2 ? kind : 0;
}

int ClipListManager::getFolderStructType(const QString& path, bool* single, std::int32_t* flags) {
  if (path.isEmpty() || m_host == nullptr) return 0;
  try {
    // The drive root: the mount point of the file system that holds the path.
    const QStorageInfo storage(path);
    int kind = 0;
    if (storage.isValid()) {
      const QString root = storage.rootPath();
      // Held across the engine query, so threads asking about the same mount point at once cause
      // one GetFolderType call. An invalid storage skips the cache and keeps kind 0.
      std::lock_guard<std::mutex> lock(m_mapLock);
      if (const std::optional<int> cached = lookupDriveKind(root)) {
        kind = *cached;
      } else {
        kind = queryDriveKind(root);
        m_folderTypes.insert(root, kind);
      }
    }
    const int type = kind == 1   ? corvel::STRUCTURE_TYPE_KAR_P6
                     : kind == 2 ? corvel::STRUCTURE_TYPE_ZELTO_J2
                                 : corvel::STRUCTURE_TYPE_FOLDER;
    const std::wstring text = path.toStdWString();
    bool exists = false;
    const corvel::RESULT r = m_host->StructureExists(text.c_str(), type, &exists, single, flags);
    if (corvel::Failed(r) || !exists) return 0;
    return type;
  } catch (...) {
    CAppLog::write(CAppLog::LOG_ERROR, kClipListManagerSource, __LINE__, "ClipListManager::getFolderStructType",
                   "ILocalHost->StructureExists(%s) Exception", path.toUtf8().constData());
    return 0;
  }
}

void ClipListManager::clearFolderTypeCache() {
  std::lock_guard<std::mutex> lock(m_mapLock);
  m_folderTypes.clear();
}

void ClipListManager::updateFolderType(const QString& root) {
  if (m_host == nullptr) return;
  const int kind = queryDriveKind(root);
  // The engine was asked before taking the lock, and the answer is stored only for a root already
  // cached; other roots are asked about again on first use.
  std::lock_guard<std::mutex> lock(m_mapLock);
  const auto found = m_folderTypes.find(root);
  if (found != m_folderTypes.end()) found.value() = kind;
}

ClipListLoder* ClipListManager::findLoader(const QString& path) {
  std::lock_guard<std::mutex> lock(m_mapLock);
  return m_loaders.value(path, nullptr);
}

ClipListLoder* ClipListManager::createLoader(const QString& path) {
  const int type = getFolderStructType(path);
  if (type == 0) return nullptr;
  auto loader = std::make_unique<ClipListLoder>();
  auto* list = new CClipListNotifier();
  list->setFolderPath(path);
  if (!loader->start(list, m_host, type)) return nullptr;  // the loader deletes the list
  // Declared after the loader, so on the early return the lock is released first and the surplus
  // loader then waits and closes its structure without blocking the maps.
  std::lock_guard<std::mutex> lock(m_mapLock);
  ClipListLoder*& slot = m_loaders[path];
  if (slot != nullptr) return nullptr;  // another thread loaded the folder meanwhile
  slot = loader.release();
  return slot;
}

bool ClipListManager::loadFolder(const QString& path, CClipListNotifier** out) {
  if (ClipListLoder* existing = findLoader(path)) {
    // False has two meanings that the out pointer tells apart: a list means the folder was already
    // loaded, null means no loader could be made.
    if (out != nullptr) *out = existing->listObject();
    return false;
  }
  ClipListLoder* loader = createLoader(path);
  if (out != nullptr) *out = loader != nullptr ? loader->listObject() : nullptr;
  return loader != nullptr;
}

QList<CClipDataNotifier*> ClipListManager::getClipList(const QString& path) {
  ClipListLoder* loader = findLoader(path);
  if (loader == nullptr) loader = createLoader(path);
  if (loader == nullptr) return {};
  return loader->collectClips();
}

bool ClipListManager::cancelLoad(CClipListNotifier* list) {
  if (list == nullptr || list->folderPath().isEmpty()) return false;
  // The list serves as a key through its folder path; the scan fills the list owned by the loader
  // found there.
  ClipListLoder* loader = findLoader(list->folderPath());
  return loader != nullptr && loader->cancel();
}

void ClipListManager::waitAllLoaders() {
  QList<ClipListLoder*> loaders;
  {
    std::lock_guard<std::mutex> lock(m_mapLock);
    // Copied out so that the waits, which can last as long as a scan, do not hold the map lock.
    loaders = m_loaders.values();
  }
  for (ClipListLoder* loader : loaders) {
    if (loader != nullptr) loader->wait();
  }
}

void ClipListManager::clearAllClips() {
  QList<ClipListLoder*> loaders;
  {
    std::lock_guard<std::mutex> lock(m_mapLock);
    loaders = m_loaders.values();
  }
  for (ClipListLoder* loader : loaders) {
    // Loaders and structures stay open, so a later cancelLoad can fill the lists again.
    if (loader != nullptr && loader->listObject() != nullptr) loader->listObject()->clearClips();
  }
}

void ClipListManager::releaseAllLoaders() {
  QMap<QString, ClipListLoder*> loaders;
  {
    std::lock_guard<std::mutex> lock(m_mapLock);
    // After the swap, lookups find no loader, and the waits below run without the map lock.
    loaders.swap(m_loaders);
    m_folderTypes.clear();
  }
  for (ClipListLoder* loader : loaders) {
    if (loader == nullptr) continue;
    loader->wait();
    loader->release();
    delete loader;
  }
}
