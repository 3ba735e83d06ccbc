/*
 * Runs two request queues, each on its own thread: one turns clip paths into clip objects with
 * metadata, the other turns clips into thumbnail pictures. Both share the same queue helpers, in
 * which one mutex guards the queue, the idle flag and the stop flag. A request goes from
 * addRequest through the queue to serve, and its answer leaves as a signal. A request that fails
 * on the way ends without a signal, so a receiver cannot count on one answer per request. The host
 * has to be set before requests are served, or they are dropped.
 */
#include "EDL/playlistclipworker.h"

#include "Engine/Playlist/playlist.h"
#include "Engine/ClipListManager/cliplistmanager.h"
#include "Engine/cclipdatamanager.h"
#include "Engine/fillmetadate.h"

#include <fendrel/Clip.h>
#include <fendrel/Host.h>
#include <fendrel/Image.h>
#include <fendrel/ImageGenerator.h>
#include <fendrel/Result.h>
#include <fendrel/ResultCodes.h>
#include <fendrel/Structure.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// The request loop both workers share: serve one request at a time with
// the lock released, report idleness each time the queue runs empty, leave
// when the stop flag is seen.
template <typename Request, typename Serve>
void serveRequests(std::mutex& lock, std::condition_variable& requestCond, std::condition_variable& idleCond,
                   QList<Request>& queue, bool& idle, const bool& stop, Serve serve) {
  std::unique_lock<std::mutex> guard(lock);
  // The lock is held at each check here. Stop is tested before the queue, so requests still
  // waiting at shutdown are left unserved.
  while (!stop) {
    if (queue.isEmpty()) {
      // Reached only after the previous serve call has returned, so idle means finished and not
      // merely taken from the queue.
      idle = true;
      idleCond.notify_all();
      requestCond.wait(guard);
      continue;  // the stop flag and the queue are checked again
    }
    const Request request = queue.takeFirst();
    // Released during the engine work so that addRequest on the GUI thread does not block for the
    // length of a request.
    guard.unlock();
    serve(request);
    guard.lock();
  }
}

// The append and the clearing of idle share one locked step. A waitIdle call right after
// addRequest therefore cannot see the idle state from before the request.
template <typename Request>
void queueRequest(std::mutex& lock, std::condition_variable& requestCond, QList<Request>& queue, bool& idle,
                  const Request& request) {
  {
    std::lock_guard<std::mutex> guard(lock);
    queue.append(request);
    idle = false;
  }
  requestCond.notify_all();
}

void waitUntilIdle(std::mutex& lock, std::condition_variable& idleCond, const bool& idle) {
  std::unique_lock<std::mutex> guard(lock);
  // The predicate returns at once when the worker is already idle and ignores spurious wakeups.
  idleCond.wait(guard, [&] { return idle; });
}

// Setting the flag under the lock closes the gap between the worker's check and its wait, where
// the wakeup would otherwise be lost. A request already being served runs to its end before the
// join returns.
void stopWorker(QThread& thread, std::mutex& lock, std::condition_variable& requestCond, bool& stop) {
  {
    std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  requestCond.notify_all();
  thread.wait();
  // The worker's last steps ended under the lock: taking it once more
  // orders them before what the caller does next with the worker's state
  // (the join itself is invisible to the race detector).
  std::lock_guard<std::mutex> guard(lock);
}

}  // namespace

// ---- AsyncGenClip ----

AsyncGenClip::AsyncGenClip(QObject* parent) : QThread(parent) {}

AsyncGenClip::~AsyncGenClip() {
  qDebug() << "AsyncGenClip::~AsyncGenClip()";
  stopWorker(*this, m_lock, m_requestCond, m_stop);
  // The clip objects first: they refer to the structures' engine clips.
  qDeleteAll(m_clips);
  // An object moves here when another takes its place in m_clips, so each object is in exactly one
  // of the two lists and is deleted once.
  qDeleteAll(m_replaced);
  m_clips.clear();
  m_replaced.clear();
  corvel::ILocalHost* host = m_host.load();
  if (host != nullptr) {
    for (corvel::IStructure* structure : std::as_const(m_structures)) host->DeleteStructure(structure);
  }
  m_structures.clear();
}

bool AsyncGenClip::addRequest(const GenClipRequest& request) {
  // The whole path or nothing: a cut path could open another folder.
  if (request.clipPath.size() >= kPathBufferSize || request.clipPath.toStdWString().size() >= kPathBufferSize) {
    return false;
  }
  queueRequest(m_lock, m_requestCond, m_queue, m_idle, request);
  return true;
}

void AsyncGenClip::waitIdle() { waitUntilIdle(m_lock, m_idleCond, m_idle); }

void AsyncGenClip::run() {
  serveRequests(m_lock, m_requestCond, m_idleCond, m_queue, m_idle, m_stop,
                [this](const GenClipRequest& request) { serve(request); });
}

// Answers a path found in the clip cache at once. Otherwise it opens or reuses the path's
// structure, updates it and sends one signal for each available clip.
void AsyncGenClip::serve(const GenClipRequest& request) {
  if (CClipDataNotifier* cached = m_clips.value(request.clipPath, nullptr)) {
    emit sigClipReady(request.playlistId, request.itemIndex, cached, request.requestId);
    return;
  }
  corvel::ILocalHost* host = m_host.load();
  if (host == nullptr) return;
  corvel::IStructure* structure = m_structures.value(request.clipPath, nullptr);
  if (structure == nullptr) {
    const std::wstring wide = request.clipPath.toStdWString();
    if (wide.empty() || wide.size() >= static_cast<std::size_t>(kPathBufferSize)) return;
    // Clears what a longer earlier path left behind and leaves the terminator after the copied
    // characters.
    std::fill(std::begin(m_pathBuffer), std::end(m_pathBuffer), L'\0');
    std::copy(wide.begin(), wide.end(), m_pathBuffer);
    if (corvel::Failed(host->CreateStructure(m_pathBuffer, 0, &structure)) || structure == nullptr) return;
    // Stored under the requested path even if the update below fails, so the next request for it
    // skips creation and updates the same structure.
    m_structures.insert(request.clipPath, structure);
  }
  corvel::IStructureOperator* op = nullptr;
  if (corvel::Failed(structure->GetOperator(&op)) || op == nullptr) return;
  corvel::CStructureOperationResult result;
  // A successful call is not enough: the operation must also have reached the completed state
  // before the clip list is read.
  if (corvel::Failed(op->Update(false, &result)) || result.GetState() != corvel::CResult::RESULT_STATE_COMPLETED) {
    return;
  }
  std::vector<corvel::IClip*> clips;
  if (corvel::Failed(structure->GetClipList(&clips))) return;
  // Gives the thread the worker object lives in, not the one executing this code.
  QThread* guiThread = thread();
  for (corvel::IClip* clip : clips) {
    bool available = false;
    if (clip == nullptr || corvel::Failed(clip->IsAvailable(&available)) || !available) continue;
    auto* object = new CClipDataNotifier();
    ClipListLoder::wrapClip(object, clip);  // path, engine clip, names, M01 flag
    // Done before the move, while this thread still owns the object. Only an object's own thread
    // may push it to another.
    readClipMetadata(object);
    // Receivers on the GUI thread use it; this thread has no event loop.
    object->moveToThread(guiThread);
    const QString key = object->clipPath();
    // Receivers may still hold the earlier object, so it is set aside until the destructor instead
    // of being deleted here.
    if (CClipDataNotifier* earlier = m_clips.value(key, nullptr)) m_replaced.append(earlier);
    m_clips.insert(key, object);
    emit sigClipReady(request.playlistId, request.itemIndex, object, request.requestId);
  }
}

// Leaves the object untouched without an engine clip. When the engine gives no metadata interface,
// the record is filled from a default CLIP_INFO.
void AsyncGenClip::readClipMetadata(CClipDataNotifier* clip) {
  METADATE record;
  corvel::CLIP_INFO info;
  corvel::IClip* engineClip = clip->getIClip();
  if (engineClip == nullptr) return;
  corvel::IClipMeta* meta = nullptr;
  if (corvel::Succeeded(engineClip->GetClipMeta(&meta)) && meta != nullptr) meta->GetClipInfo(0, &info);
  fillMetadate(record, info);
  clip->setMetadata(record);
  std::wstring sidecar;
  if (engineClip->GetNrtXmlPath(&sidecar) != corvel::rc::NOT_FOUND) {
    clip->setHasM01();
    corvel::CLIP_INFO m01;
    if (meta != nullptr) meta->GetClipInfo(1, &m01);
    fillMetadate(record, m01);
    clip->setM01Metadata(record);
  }
}

// ---- AsyncGenClipThum ----

AsyncGenClipThum::AsyncGenClipThum(QObject* parent) : QThread(parent) {}

AsyncGenClipThum::~AsyncGenClipThum() {
  qDebug() << "AsyncGenClipThum::~AsyncGenClipThum()";
  // Joining comes first because the worker thread uses the generator until it ends.
  stopWorker(*this, m_lock, m_requestCond, m_stop);
  corvel::ILocalHost* host = m_host.load();
  if (host != nullptr && m_generator != nullptr) host->DeleteImageGenerator(m_generator);
  m_generator = nullptr;
}

void AsyncGenClipThum::addRequest(const GenThumRequest& request) {
  queueRequest(m_lock, m_requestCond, m_queue, m_idle, request);
}

void AsyncGenClipThum::waitIdle() { waitUntilIdle(m_lock, m_idleCond, m_idle); }

void AsyncGenClipThum::run() {
  serveRequests(m_lock, m_requestCond, m_idleCond, m_queue, m_idle, m_stop,
                [this](const GenThumRequest& request) { serve(request); });
}

// Renders one frame, letterboxes it and queues the result for the GUI thread. Only the pointers in
// the request are checked here; nothing is written to the target on this thread.
void AsyncGenClipThum::serve(const GenThumRequest& request) {
  CClipDataNotifier* clip = request.clip;
  if (clip == nullptr || request.targetPixmap == nullptr) return;
  const std::uint32_t frame = CClipDataManager::thumbnailFrame(clip);
  if (m_generator == nullptr) {
    corvel::ILocalHost* host = m_host.load();
    if (host == nullptr) return;
    corvel::IImageGenerator* generator = nullptr;
    if (corvel::Failed(host->CreateImageGenerator(&generator)) || generator == nullptr) return;
    // Kept for all later requests. It is set only after success, so a failed creation is tried
    // again with the next request.
    m_generator = generator;
    m_generator->SetSizeMode(5);
  }
  corvel::ImageRequest imageRequest{clip->getIClip(), frame, 4};
  corvel::CImageResult result;
  if (corvel::Failed(m_generator->CreateImage(&imageRequest, &request.param, 2, 0, 0, &result))) return;
  corvel::IImage* image = result.GetImage();
  if (image == nullptr) return;
  corvel::IMAGE_BUFFER buffer;
  corvel::IMAGE_INFO info;
  QImage rendered;
  // The picture is read as four bytes per pixel, so 1920 x 1080 needs 8294400 bytes. The width
  // limit of 536870911 keeps the bytes per line within an int, and the 64-bit product cannot wrap
  // before it is compared.
  if (corvel::Succeeded(image->GetBuffer(&buffer)) && corvel::Succeeded(image->GetImageInfo(&info)) &&
      buffer.data != nullptr && info.width <= 0x7FFFFFFFU / 4U && info.height <= 0x7FFFFFFFU &&
      buffer.size >= std::uint64_t{info.width} * info.height * 4U) {
    // Wrapped without a copy; the canvas holds its own pixels before the
    // engine's image goes back.
    const QImage wrapped(static_cast<const uchar*>(buffer.data), static_cast<int>(info.width),
                         static_cast<int>(info.height), static_cast<qsizetype>(info.width) * 4, QImage::Format_RGB32);
    rendered = letterboxThumbnail(wrapped);
  }
  // Placed after the block so that the image also goes back when its buffer was unusable.
  m_generator->ReleaseImage(image);
  if (rendered.isNull()) return;  // no picture, or one without width or height
  // Pixmaps belong to the GUI thread: the target is written there, just
  // before the signal. A worker destroyed first drops the delivery.
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_deliveries.append(Delivery{request.targetPixmap, rendered, request.playlistId, request.item});
  }
  // Queued to the thread the worker object lives in. One call is posted per picture, but the first
  // to run may deliver several and later ones then find an empty list.
  QMetaObject::invokeMethod(this, "deliverPending", Qt::QueuedConnection);
}

void AsyncGenClipThum::deliverPending() {
  QList<Delivery> ready;
  {
    // The list is swapped out so that the lock is free during the signals. A slot that calls
    // addRequest would otherwise block on this same mutex.
    std::lock_guard<std::mutex> guard(m_lock);
    ready.swap(m_deliveries);
  }
  for (const Delivery& d : std::as_const(ready)) {
    *d.target = QPixmap::fromImage(d.picture);
    emit sigClipThumReady(d.playlistId, d.item);
  }
}
