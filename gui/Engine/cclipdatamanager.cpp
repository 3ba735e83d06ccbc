/*
 * Fetches thumbnails and metadata for clips without blocking the caller. A metadata request pairs
 * a proxy, connected to the clip object, with a pool job that reads the engine clip and emits the
 * records through that proxy. Under m_jobLock each job moves from m_queuedJobs into the
 * m_runningJobs count and then out of it, and the destructor waits until both are empty. Thumbnail
 * requests go straight to the generator with a frame chosen here.
 */
#include "Engine/cclipdatamanager.h"
#include "Engine/fillmetadate.h"

#include <fendrel/Clip.h>
#include <fendrel/ResultCodes.h>

#include <QDebug>
#include <QMetaType>
#include <QRunnable>
#include <QThreadPool>

#include <atomic>
#include <string>

class CClipDataManager::Job : public QRunnable {
 public:
  Job(CClipDataManager* manager, MetadataProxy* proxy, corvel::IClip* clip) : m_proxy(proxy), m_clip(clip) {
    // Published last: the pool thread reads the job's fields after loading
    // it (the pool's own hand-over is invisible to the race detector).
    m_manager.store(manager, std::memory_order_release);
  }
  // A job taken back before it ran deletes its proxy.
  ~Job() override {
    if (!m_ran) delete m_proxy;
  }

  void run() override {
    CClipDataManager* manager = m_manager.load(std::memory_order_acquire);
    manager->jobStarted(this);
    // From here runMetadataJob disposes of the proxy, so the job's destructor must leave it alone.
    m_ran = true;
    CClipDataManager::runMetadataJob(m_proxy, m_clip);
    // Last touch of the manager: it may be destroyed once this returns.
    manager->jobEnded();
  }

 private:
  std::atomic<CClipDataManager*> m_manager{nullptr};
  MetadataProxy* m_proxy;
  corvel::IClip* m_clip;
  bool m_ran = false;
};

// Queued connections copy their arguments by registered type, so METADATE has to be known before
// the first job emits ready.
CClipDataManager::CClipDataManager() { qRegisterMetaType<METADATE>("METADATE"); }

CClipDataManager::~CClipDataManager() {
  qDebug() << "CClipDataManager::~CClipDataManager()";
  std::unique_lock<std::mutex> lock(m_jobLock);
  for (auto it = m_queuedJobs.begin(); it != m_queuedJobs.end();) {
    Job* job = *it;
    // Succeeds only for a job no pool thread has taken; ownership then comes back, hence the
    // delete.
    if (QThreadPool::globalInstance()->tryTake(job)) {
      it = m_queuedJobs.erase(it);
      delete job;
    } else {
      ++it;  // a pool thread has it and is about to report its start
    }
  }
  // Waiting releases m_jobLock, which lets jobs already taken by a pool thread get through
  // jobStarted and jobEnded.
  m_jobsDone.wait(lock, [this] { return m_queuedJobs.empty() && m_runningJobs == 0; });
}

void CClipDataManager::setHost(corvel::ILocalHost* host) {
  m_host = host;
  m_thumbnailGenerator.setHost(host);
}

std::uint32_t CClipDataManager::thumbnailFrame(CClipDataNotifier* clip) {
  if (clip->timecodeSource() == 3) {
    // Wrapped within the day, as the engine counts across midnight.
    return (clip->getInTimecode(3, true) - clip->getStartTimecode(3)).GetFrame();
  }
  // Other timecode sources use the M01 poster frame, or frame 0 when the clip has no M01.
  return clip->hasM01() ? clip->getM01PosterFrame() : 0U;
}

void CClipDataManager::requestClipData(CClipDataNotifier* clip) {
  if (clip == nullptr) return;
  const std::uint32_t frame = thumbnailFrame(clip);
  if (clip->thumbnailPending()) {
    m_thumbnailGenerator.requestThumbnail(clip, &m_thumbnailParam, frame, true);
    return;
  }
  m_thumbnailGenerator.requestThumbnail(clip, &m_thumbnailParam, frame, false);
  requestMetadata(clip);
}

void CClipDataManager::requestClipDataList(const QList<CClipDataNotifier*>& clips) {
  for (CClipDataNotifier* clip : clips) {
    if (clip == nullptr) continue;
    // Makes a later requestClipData take its pending branch, which asks for the thumbnail again
    // but not for metadata.
    clip->setThumbnailPending(true);
    m_thumbnailGenerator.requestThumbnail(clip, &m_thumbnailParam, thumbnailFrame(clip), true);
  }
}

void CClipDataManager::requestMetadataList(const QList<CClipDataNotifier*>& clips) {
  for (CClipDataNotifier* clip : clips) requestMetadata(clip);
}

void CClipDataManager::requestMetadata(CClipDataNotifier* clip) {
  if (clip == nullptr || clip->getIClip() == nullptr) return;
  auto* proxy = new MetadataProxy;
  // With the clip as receiver, the slot runs in the clip's thread, and Qt drops the connection if
  // the clip is destroyed first.
  connect(proxy, &MetadataProxy::ready, clip, &CClipDataNotifier::metadataReady, Qt::QueuedConnection);
  auto* job = new Job(this, proxy, clip->getIClip());
  {
    std::lock_guard<std::mutex> lock(m_jobLock);
    // Registered before start: a pool thread may run the job immediately, and an insert after its
    // erase would leave a stale entry the destructor waits on forever.
    m_queuedJobs.insert(job);
  }
  QThreadPool::globalInstance()->start(job, 0);
}

// Both changes happen under one lock, so neither pendingJobs nor the destructor can see the job as
// neither queued nor running.
void CClipDataManager::jobStarted(Job* job) {
  std::lock_guard<std::mutex> lock(m_jobLock);
  m_queuedJobs.erase(job);
  ++m_runningJobs;
}

void CClipDataManager::jobEnded() {
  std::lock_guard<std::mutex> lock(m_jobLock);
  --m_runningJobs;
  // Notified with the lock held, so the destructor cannot finish its wait and destroy the
  // condition variable before this call is done.
  m_jobsDone.notify_all();
}

int CClipDataManager::pendingJobs() const {
  std::lock_guard<std::mutex> lock(m_jobLock);
  return static_cast<int>(m_queuedJobs.size()) + m_runningJobs;
}

// Emits ready in every case: with a null clip or unreadable metadata the record is filled from a
// default CLIP_INFO.
void CClipDataManager::runMetadataJob(MetadataProxy* proxy, corvel::IClip* clip) {
  METADATE metadata;
  METADATE m01;
  corvel::CLIP_INFO info;
  bool hasM01 = false;
  corvel::IClipMeta* meta = nullptr;
  if (clip != nullptr && corvel::Succeeded(clip->GetClipMeta(&meta)) && meta != nullptr) {
    meta->GetClipInfo(0, &info);
  }
  // Filled before the sidecar read below reuses info, so this record keeps the clip's own values
  // while m01 gets the merged ones.
  extractMetadata(metadata, info);
  std::wstring sidecar;
  if (clip != nullptr && clip->GetNrtXmlPath(&sidecar) != corvel::rc::NOT_FOUND) {
    // The sidecar's information goes into the same record: what it cannot
    // give keeps the clip's own values.
    if (meta != nullptr) meta->GetClipInfo(1, &info);
    extractMetadata(m01, info);
    hasM01 = true;
  }
  emit proxy->ready(metadata, hasM01, m01);
  // Deletion happens in the thread the proxy belongs to, not on this pool thread.
  proxy->deleteLater();
}

void fillMetadate(METADATE& metadata, const corvel::CLIP_INFO& info) {
  fillMetadataFromClipInfo(metadata, info, true);
}

void CClipDataManager::extractMetadata(METADATE& metadata, const corvel::CLIP_INFO& info) {
  fillMetadate(metadata, info);
}
