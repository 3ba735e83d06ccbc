// The clip data manager: thumbnails and metadata of the browser's clips,
// fetched off the GUI thread. Its metadata jobs run on Qt's global pool and
// turn the engine's clip information into METADATE records; the manager
// counts them, so that it is destroyed only once none runs.
#pragma once

#include "Engine/cclipdatanotifier.h"
#include "Engine/thumbnailgenerator.h"

#include <fendrel/ClipInfo.h>
#include <fendrel/EdlParam.h>

#include <QList>
#include <QMutex>
#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace corvel {
class IClip;
class ILocalHost;
}  // namespace corvel

// One metadata job's messenger to the clip object (lives on the GUI thread).
class MetadataProxy : public QObject {
  Q_OBJECT

 public:
  MetadataProxy() = default;

 signals:
  void ready(METADATE metadata, bool hasM01, METADATE m01);
};

class CClipDataManager : public QObject {
  Q_OBJECT

 public:
  CClipDataManager();
  // Takes back the jobs not started yet and waits for the running ones.
  ~CClipDataManager() override;

  void setHost(corvel::ILocalHost* host);
  // The clip's thumbnail and, unless one is already on its way, its metadata.
  void requestClipData(CClipDataNotifier* clip);
  // Thumbnails ahead of the queue for each clip; no metadata.
  void requestClipDataList(const QList<CClipDataNotifier*>& clips);
  void requestMetadataList(const QList<CClipDataNotifier*>& clips);
  void requestMetadata(CClipDataNotifier* clip);

  // The frame a clip's thumbnail shows, counted from the clip's start.
  static std::uint32_t thumbnailFrame(CClipDataNotifier* clip);

  // The full fill of a METADATE from clip information (the capture gamma
  // included).
  static void extractMetadata(METADATE& metadata, const corvel::CLIP_INFO& info);
  // The body of a metadata job: reads the engine clip's records and emits
  // them on the proxy, which it then hands to deferred deletion.
  static void runMetadataJob(MetadataProxy* proxy, corvel::IClip* clip);

  // Metadata jobs queued or running now.
  int pendingJobs() const;

 private:
  class Job;
  friend class Job;
  void jobStarted(Job* job);
  void jobEnded();

  QMutex m_mutex;
  corvel::ILocalHost* m_host = nullptr;
  ThumbnailGenerator m_thumbnailGenerator;
  corvel::EDL_PARAM m_thumbnailParam{nullptr, 100, corvel::FLIP_TYPE_NONE};

  mutable std::mutex m_jobLock;
  std::condition_variable m_jobsDone;
  std::set<Job*> m_queuedJobs;  // handed to the pool, not started
  int m_runningJobs = 0;
};
