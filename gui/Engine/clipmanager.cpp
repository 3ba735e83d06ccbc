/*
 * Makes clip objects and thumbnails on two worker threads, which share the queue functions below.
 * A request is appended under the queue mutex, taken in order by serveQueue and handled with that
 * mutex released; the owner is then answered on the worker thread. The clip thread opens a file as
 * an engine structure, wraps its clips and caches them by path under a second mutex. The thumbnail
 * thread renders one frame of such a clip and posts the picture to the clip object. An owner must
 * call forgetOwner before it is destroyed, since requests hold raw pointers.
 */
#include "Engine/clipmanager.h"

#include "Engine/ClipListManager/cliplistmanager.h"
#include "Engine/cclipdatamanager.h"
#include "Engine/cclipdatanotifier.h"
#include "CommonUi/screenhelpers.h"

#include <fendrel/Clip.h>
#include <fendrel/Host.h>
#include <fendrel/Image.h>
#include <fendrel/ImageGenerator.h>
#include <fendrel/Result.h>
#include <fendrel/Structure.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QImage>
#include <QMetaObject>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The shared loop of both threads: waits for work, takes the first request
// and hands it to `handle` outside the lock.
template <typename Request, typename Handle>
void serveQueue(std::mutex& mutex, std::condition_variable& cond, QList<Request>& requests, bool& waiting,
                const bool& stop, const void*& inHand, std::condition_variable& handled, Handle handle) {
  // The mutex guards the queue and the plain flags `waiting`, `stop` and `inHand`. It is released
  // only for the wait and while `handle` runs, so callers can add or cancel requests during a slow
  // engine call.
  std::unique_lock<std::mutex> lock(mutex);
  while (!stop) {
    if (requests.isEmpty()) {
      waiting = true;
      cond.wait(lock);
      // Stop wins over queued work: the loop ends even if requests are left. A spurious wake-up
      // finds the queue empty and goes back to waiting.
      if (stop) break;
      if (requests.isEmpty()) continue;
    }
    Request request = requests.takeFirst();
    // Set under the same lock that took the request out. An owner's request is therefore either in
    // the queue or in hand whenever forgetRequests looks, never in between.
    inHand = request.owner;
    lock.unlock();
    handle(request);
    lock.lock();
    inHand = nullptr;
    // Wakes the callers of forgetRequests, which wait on this condition until `inHand` no longer
    // names their owner.
    handled.notify_all();
  }
}

// Drops every request of the owner, then waits while one of its requests
// is in hand.
template <typename Request, typename Owner>
void forgetRequests(std::mutex& mutex, std::condition_variable& handled, QList<Request>& requests,
                    const void* const& inHand, Owner* owner) {
  std::unique_lock<std::mutex> lock(mutex);
  QList<Request> kept;
  for (const Request& request : requests) {
    if (request.owner != owner) kept.append(request);
  }
  requests.swap(kept);
  const void* const mine = owner;
  // The wait releases the mutex, so the worker can finish and clear `inHand`. Called from the
  // worker's own callback it would never return, because the request in hand would be waiting for
  // itself.
  handled.wait(lock, [&inHand, mine] { return inHand != mine; });
}

// Removes the owner's waiting requests except those with the kept id, in unchanged order: with A1,
// B1, A2 queued, owner A and kept id 2 leave B1, A2. It does not wait for a request in hand, so
// one late answer can still arrive after the call.
template <typename Request, typename Owner>
void dropRequests(std::mutex& mutex, QList<Request>& requests, Owner* owner, const QUuid& keepId) {
  std::lock_guard<std::mutex> lock(mutex);
  QList<Request> kept;
  for (const Request& request : requests) {
    if (request.owner != owner || request.operateId == keepId) kept.append(request);
  }
  requests.swap(kept);
}

// Notifies only a worker that has marked itself as waiting. A busy worker needs no signal, as it
// checks the queue under the mutex before it sleeps.
template <typename Request>
void wakeForRequest(std::mutex& mutex, std::condition_variable& cond, QList<Request>& requests, bool& waiting,
                    Request request) {
  std::lock_guard<std::mutex> lock(mutex);
  requests.append(std::move(request));
  if (waiting) {
    waiting = false;
    cond.notify_all();
  }
}

// Tells the thread to end, wakes it and waits for it.
void stopThread(QThread& thread, std::mutex& mutex, std::condition_variable& cond, bool& stop, bool& waiting) {
  {
    // Setting the flag under the mutex keeps it from slipping in between the worker's test of
    // `stop` and its wait, where the wake-up would be lost. Nothing sets the flag back, so a stop
    // is final; a second call just finds the thread ended.
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    waiting = false;
    cond.notify_all();
  }
  thread.wait();
}

// Hands a picture to the clip object on its own (the GUI) thread.
void postPicture(CClipDataNotifier* clip, const QImage& picture) {
  // The call goes by method name, so setThumbnailPicture must stay a slot or invokable method with
  // exactly this QImage parameter; a mismatch shows up only at run time.
  QMetaObject::invokeMethod(clip, "setThumbnailPicture", Qt::QueuedConnection, Q_ARG(QImage, picture));
}

}  // namespace

// ---- GenClipThread ----

GenClipThread::~GenClipThread() {
  qDebug() << "GenClipThread::~GenClipThread()";
  stop();
  // The cached objects go with the thread that made them (the facade that
  // owns it is destroyed after every window that showed them).
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  // An object is either in the cache or in m_replaced, since openLocked lists it there just before
  // overwriting its entry. Removing duplicates among the cache values keeps each object from being
  // deleted twice.
  QList<CClipDataNotifier*> objects = m_cache.values();
  std::sort(objects.begin(), objects.end());
  objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
  qDeleteAll(objects);
  qDeleteAll(m_replaced);
  m_cache.clear();
  m_replaced.clear();
}

void GenClipThread::stop() { stopThread(*this, m_queueMutex, m_queueCond, m_stop, m_waiting); }

void GenClipThread::addRequest(IClipCallback* owner, const QUuid& operateId, const QString& path) {
  // Checked on the caller's thread. A directory, a missing file or a path of 1024 or more
  // characters is dropped silently, so the owner must not count on an answer.
  if (path.size() >= kPathBufferSize || !QFileInfo(path).isFile()) return;
  wakeForRequest(m_queueMutex, m_queueCond, m_requests, m_waiting, ClipRequest{owner, operateId, path});
}

void GenClipThread::cancelRequests(IClipCallback* owner, const QUuid& keepId) {
  dropRequests(m_queueMutex, m_requests, owner, keepId);
}

void GenClipThread::forgetOwner(IClipCallback* owner) {
  // A null owner must not reach the wait: an idle thread has a null m_inHand, which would match it
  // and block the caller until some request with an owner came in hand.
  if (owner == nullptr) return;
  forgetRequests(m_queueMutex, m_handledCond, m_requests, m_inHand, owner);
}

int GenClipThread::queued() const {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  return static_cast<int>(m_requests.size());
}

CClipDataNotifier* GenClipThread::openClip(const QString& path) {
  // The cache mutex is held for the whole open. It also protects m_pathBuffer and stops the worker
  // and this caller from opening one path twice, at the price that the caller may wait for an open
  // in progress.
  std::lock_guard<std::mutex> lock(m_cacheMutex);
  if (CClipDataNotifier* cached = m_cache.value(path, nullptr)) return cached;
  return openLocked(path, nullptr);
}

void GenClipThread::run() {
  serveQueue(m_queueMutex, m_queueCond, m_requests, m_waiting, m_stop, m_inHand, m_handledCond,
             [this](const ClipRequest& request) {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    // A cached path is answered once, with the object cached last, whereas a first open answers
    // once for each available clip. The callback runs with m_cacheMutex held, so it must not call
    // openClip: the mutex is not recursive.
    if (CClipDataNotifier* cached = m_cache.value(request.path, nullptr)) {
      if (request.owner != nullptr) request.owner->onClipReady(cached, &request.operateId);
      return;
    }
    openLocked(request.path, &request);
  });
}

// The caller must hold m_cacheMutex. Any failure returns null without calling the owner; otherwise
// the result is the last clip object made, or null when no clip was available.
CClipDataNotifier* GenClipThread::openLocked(const QString& path, const ClipRequest* request) {
  // Longer paths would be cut by the engine's buffer: refused whole.
  corvel::ILocalHost* host = m_host.load();
  if (host == nullptr || path.isEmpty() || path.size() >= kPathBufferSize) return nullptr;
  // Clearing the whole buffer supplies the terminator: at most 1023 characters are copied, so at
  // least one zero remains after them.
  std::fill(std::begin(m_pathBuffer), std::end(m_pathBuffer), L'\0');
  const std::wstring wide = path.toStdWString();
  if (wide.size() >= static_cast<std::size_t>(kPathBufferSize)) return nullptr;
  std::copy(wide.begin(), wide.end(), m_pathBuffer);

  corvel::IStructure* structure = nullptr;
  if (corvel::Failed(host->CreateStructure(m_pathBuffer, 0, &structure)) || structure == nullptr) return nullptr;
  corvel::IStructureOperator* op = nullptr;
  if (corvel::Failed(structure->GetOperator(&op)) || op == nullptr) return nullptr;
  corvel::CStructureOperationResult result;
  // The clip list is read only once the update has reported completion; success of the call alone
  // is not enough.
  if (corvel::Failed(op->Update(false, &result)) || result.GetState() != corvel::CResult::RESULT_STATE_COMPLETED) {
    return nullptr;
  }
  std::vector<corvel::IClip*> clips;
  if (corvel::Failed(structure->GetClipList(&clips))) return nullptr;
  CClipDataNotifier* last = nullptr;
  QThread* guiThread = QCoreApplication::instance() != nullptr ? QCoreApplication::instance()->thread() : nullptr;
  for (corvel::IClip* clip : clips) {
    bool available = false;
    if (clip == nullptr || corvel::Failed(clip->IsAvailable(&available)) || !available) continue;
    auto* object = new CClipDataNotifier();
    ClipListLoder::wrapClip(object, clip);
    // Filled before the object is moved, cached or announced, so whoever receives it finds the
    // metadata in place.
    readClipMetadata(object);
    // Its queued slots run on the GUI thread: this thread has no event loop.
    if (guiThread != nullptr && guiThread != QThread::currentThread()) object->moveToThread(guiThread);
    // A later clip of the same file replaces an earlier one in the cache;
    // the earlier object stays listed for deletion with the thread.
    if (CClipDataNotifier* earlier = m_cache.value(path, nullptr)) m_replaced.append(earlier);
    // For a file with clips A, B and C the owner is called three times, the cache ends with C, and
    // A and B are in m_replaced. They are kept alive because the owner has already been given
    // their pointers.
    m_cache.insert(path, object);
    last = object;
    if (request != nullptr && request->owner != nullptr) request->owner->onClipReady(object, &request->operateId);
  }
  return last;
}

void GenClipThread::readClipMetadata(CClipDataNotifier* object) {
  METADATE record;
  corvel::CLIP_INFO info;
  corvel::IClip* clip = object->getIClip();
  if (clip == nullptr) return;
  corvel::IClipMeta* meta = nullptr;
  if (corvel::Succeeded(clip->GetClipMeta(&meta)) && meta != nullptr) meta->GetClipInfo(0, &info);
  CClipDataManager::extractMetadata(record, info);
  object->setMetadata(record);
  // `record` and `info` are used again for the sidecar, so whatever the second pass leaves
  // untouched still holds the clip's own values.
  std::wstring sidecar;
  if (clip->GetNrtXmlPath(&sidecar) != corvel::rc::NOT_FOUND) {
    object->setHasM01();
    if (meta != nullptr) meta->GetClipInfo(1, &info);
    CClipDataManager::extractMetadata(record, info);
    object->setM01Metadata(record);
  }
}

// ---- GenThumThread ----

GenThumThread::~GenThumThread() {
  qDebug() << "GenThumThread::~GenThumThread()";
  stop();
}

void GenThumThread::stop() { stopThread(*this, m_queueMutex, m_queueCond, m_stop, m_waiting); }

void GenThumThread::addRequest(IThumCallback* owner, const QUuid& operateId, CClipDataNotifier* clip,
                               const corvel::EDL_PARAM& param) {
  // The request keeps the raw clip pointer until its turn comes, so the clip must outlive it. A
  // null clip is queued too and ignored by handle.
  wakeForRequest(m_queueMutex, m_queueCond, m_requests, m_waiting, ThumbRequest{owner, operateId, clip, param});
}

void GenThumThread::cancelRequests(IThumCallback* owner, const QUuid& keepId) {
  dropRequests(m_queueMutex, m_requests, owner, keepId);
}

void GenThumThread::forgetOwner(IThumCallback* owner) {
  // Null is refused for the same reason as in GenClipThread::forgetOwner.
  if (owner == nullptr) return;
  forgetRequests(m_queueMutex, m_handledCond, m_requests, m_inHand, owner);
}

int GenThumThread::queued() const {
  std::lock_guard<std::mutex> lock(m_queueMutex);
  return static_cast<int>(m_requests.size());
}

void GenThumThread::run() {
  serveQueue(m_queueMutex, m_queueCond, m_requests, m_waiting, m_stop, m_inHand, m_handledCond,
             [this](const ThumbRequest& request) { handle(request); });
}

void GenThumThread::handle(const ThumbRequest& request) {
  CClipDataNotifier* clip = request.clip;
  if (clip == nullptr) return;
  // Such a clip gets a fixed picture without the engine being asked, and only the clip object
  // hears of it; onThumReady is not called.
  if (clip->isSalvageClip()) {
    commonui::initResources();  // the picture is the common widgets' resource
    postPicture(clip, QImage(QCoreApplication::translate("GenThumThread", kSalvageImage)));
    return;
  }
  const std::uint32_t frame = CClipDataManager::thumbnailFrame(clip);
  // The generator is created on the first request that needs it and then reused. If creation fails
  // the pointer stays null, so the next request tries again.
  if (m_generator == nullptr) {
    corvel::ILocalHost* host = m_host.load();
    if (host == nullptr) return;
    corvel::IImageGenerator* generator = nullptr;
    if (corvel::Failed(host->CreateImageGenerator(&generator)) || generator == nullptr) return;
    m_generator = generator;
    m_generator->SetSizeMode(5);
  }
  corvel::ImageRequest imageRequest{clip->getIClip(), frame, 4};
  corvel::CImageResult result;
  const corvel::RESULT r = m_generator->CreateImage(&imageRequest, &request.param, 2, 0, 0, &result);
  if (corvel::Failed(r) || result.GetState() != corvel::CResult::RESULT_STATE_COMPLETED) return;
  corvel::IImage* image = result.GetImage();
  if (image == nullptr) return;
  corvel::IMAGE_BUFFER buffer;
  corvel::IMAGE_INFO info;
  // The width limit keeps the row length of width * 4 within an int, and the size test is done in
  // 64 bits so that it cannot wrap. A picture of 1920 x 1080 needs 8294400 bytes; a smaller buffer
  // is not read.
  if (corvel::Succeeded(image->GetBuffer(&buffer)) && corvel::Succeeded(image->GetImageInfo(&info)) &&
      buffer.data != nullptr && info.width > 0 && info.height > 0 && info.width <= 0x7FFFFFFFU / 4U &&
      info.height <= 0x7FFFFFFFU && buffer.size >= std::uint64_t{info.width} * info.height * 4U) {
    const QImage wrapped(static_cast<const uchar*>(buffer.data), static_cast<int>(info.width),
                         static_cast<int>(info.height), static_cast<qsizetype>(info.width) * 4, QImage::Format_RGB32);
    // A deep copy: the engine's buffer goes back below. The pixmap is made
    // on the GUI thread.
    postPicture(clip, wrapped.copy());
    // The picture is posted first, so it is ahead of a signal that the owner queues to the same
    // thread from this callback.
    if (request.owner != nullptr) request.owner->onThumReady(clip, &request.operateId);
  }
  // Reached also when the buffer was refused, so the image is given back either way. It must
  // follow the deep copy, as `wrapped` only points into the engine's memory.
  m_generator->ReleaseImage(image);
}

// ---- ClipManager ----

ClipManager::ClipManager(QObject* parent) : QObject(parent) {}

ClipManager::~ClipManager() { stop(); }

void ClipManager::start(corvel::ILocalHost* host) {
  // The host is handed to both threads before they start, so the first request already finds it.
  m_host = host;
  m_clipThread.setHost(host);
  m_thumThread.setHost(host);
  if (!m_clipThread.isRunning()) m_clipThread.start(QThread::InheritPriority);
  if (!m_thumThread.isRunning()) m_thumThread.start(QThread::InheritPriority);
}

void ClipManager::stop() {
  // The thumbnail thread ends first because it works on clip objects, which belong to the clip
  // thread. Stopping deletes none of them; that happens in the clip thread's destructor.
  m_thumThread.stop();
  m_clipThread.stop();
}

void ClipManager::requestClip(IClipCallback* owner, const QUuid& operateId, const QString& path) {
  m_clipThread.addRequest(owner, operateId, path);
}

void ClipManager::requestThumbnail(IThumCallback* owner, const QUuid& operateId, CClipDataNotifier* clip,
                                   const corvel::EDL_PARAM& param) {
  m_thumThread.addRequest(owner, operateId, clip, param);
}

void ClipManager::cancelClipRequests(IClipCallback* owner, const QUuid& keepId) {
  m_clipThread.cancelRequests(owner, keepId);
}

void ClipManager::cancelThumbnailRequests(IThumCallback* owner, const QUuid& keepId) {
  m_thumThread.cancelRequests(owner, keepId);
}

void ClipManager::forgetOwner(IClipCallback* clipOwner, IThumCallback* thumOwner) {
  // May block twice, once for each thread, until a request of the owner in hand has been answered.
  m_clipThread.forgetOwner(clipOwner);
  m_thumThread.forgetOwner(thumOwner);
}
