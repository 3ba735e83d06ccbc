// Clip objects and thumbnails for single media files (clips of bins,
// playlists and EDL items), made on two worker threads so that the GUI
// never waits for the engine. Each thread keeps a first-in first-out queue;
// answers go to the requester's callback on the worker thread, whose
// implementation only emits a queued signal.
#pragma once

#include "Engine/clipcallbacks.h"

#include <fendrel/EdlParam.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <mutex>

class CClipDataNotifier;

namespace corvel {
class IImageGenerator;
class ILocalHost;
}  // namespace corvel


struct ClipRequest {
  IClipCallback* owner = nullptr;
  QUuid operateId;
  QString path;
};

struct ThumbRequest {
  IThumCallback* owner = nullptr;
  QUuid operateId;
  CClipDataNotifier* clip = nullptr;
  corvel::EDL_PARAM param;
};

class GenClipThread : public QThread {
  Q_OBJECT

 public:
  // Longest path the engine is handed (the buffer keeps its terminator).
  static constexpr int kPathBufferSize = 1024;

  GenClipThread() = default;
  // Stops and joins the thread; queued requests are dropped; the clip
  // objects it made are deleted.
  ~GenClipThread() override;

  void setHost(corvel::ILocalHost* host) { m_host = host; }
  // Tells the thread to end, wakes it and waits for it (queued requests are
  // dropped; one being handled finishes first).
  void stop();
  // Queues a request for an existing file (other paths, and paths of 1024
  // or more characters, are not queued).
  void addRequest(IClipCallback* owner, const QUuid& operateId, const QString& path);
  // Drops the owner's requests except those of the kept operate id.
  void cancelRequests(IClipCallback* owner, const QUuid& keepId);
  // Drops all of the owner's requests and waits until a request of the
  // owner in hand is answered: afterwards the thread never calls the owner
  // again (an owner calls it before it goes; not on this thread).
  void forgetOwner(IClipCallback* owner);
  // Opens a clip synchronously on the caller's thread (the cache first).
  CClipDataNotifier* openClip(const QString& path);
  // Fills the object's clip and sidecar records from its engine clip.
  static void readClipMetadata(CClipDataNotifier* object);
  // Requests waiting now.
  int queued() const;

 protected:
  void run() override;

 private:
  // Opens the path as a structure and makes a clip object for each
  // available clip; each is cached and, with an owner, announced.
  CClipDataNotifier* openLocked(const QString& path, const ClipRequest* request);

  wchar_t m_pathBuffer[kPathBufferSize] = {};
  std::atomic<corvel::ILocalHost*> m_host{nullptr};
  QList<ClipRequest> m_requests;
  bool m_waiting = false;
  mutable std::mutex m_queueMutex;
  std::condition_variable m_queueCond;
  const void* m_inHand = nullptr;  // the owner of the request in hand
  std::condition_variable m_handledCond;
  QMap<QString, CClipDataNotifier*> m_cache;
  QList<CClipDataNotifier*> m_replaced;  // made, then replaced in the cache
  std::mutex m_cacheMutex;
  bool m_stop = false;
};

class GenThumThread : public QThread {
  Q_OBJECT

 public:
  static constexpr const char* kSalvageImage = ":/ombrelStyle/SalvageThn.png";

  GenThumThread() = default;
  // Stops and joins the thread; the image generator is left to the host.
  ~GenThumThread() override;

  void setHost(corvel::ILocalHost* host) { m_host = host; }
  void stop();
  void addRequest(IThumCallback* owner, const QUuid& operateId, CClipDataNotifier* clip,
                  const corvel::EDL_PARAM& param);
  void cancelRequests(IThumCallback* owner, const QUuid& keepId);
  // As GenClipThread::forgetOwner.
  void forgetOwner(IThumCallback* owner);
  int queued() const;

 protected:
  void run() override;

 private:
  void handle(const ThumbRequest& request);

  std::atomic<corvel::ILocalHost*> m_host{nullptr};
  corvel::IImageGenerator* m_generator = nullptr;
  QList<ThumbRequest> m_requests;
  bool m_waiting = false;
  mutable std::mutex m_queueMutex;
  std::condition_variable m_queueCond;
  const void* m_inHand = nullptr;  // the owner of the request in hand
  std::condition_variable m_handledCond;
  bool m_stop = false;
};

class ClipManager : public QObject {
  Q_OBJECT

 public:
  explicit ClipManager(QObject* parent = nullptr);
  // Stops the thumbnail thread, then the clip thread.
  ~ClipManager() override;

  // Stores the host and starts both threads (a second call only stores the host).
  void start(corvel::ILocalHost* host);
  // Stops and joins both threads; queued requests are dropped. The facade
  // calls it before the engine host goes.
  void stop();

  void requestClip(IClipCallback* owner, const QUuid& operateId, const QString& path);
  void requestThumbnail(IThumCallback* owner, const QUuid& operateId, CClipDataNotifier* clip,
                        const corvel::EDL_PARAM& param);
  void cancelClipRequests(IClipCallback* owner, const QUuid& keepId);
  void cancelThumbnailRequests(IThumCallback* owner, const QUuid& keepId);
  // Both threads forget the owner (GenClipThread::forgetOwner); either may be null.
  void forgetOwner(IClipCallback* clipOwner, IThumCallback* thumOwner);

  GenClipThread& clipThread() { return m_clipThread; }
  GenThumThread& thumThread() { return m_thumThread; }

 private:
  corvel::ILocalHost* m_host = nullptr;
  GenClipThread m_clipThread;
  GenThumThread m_thumThread;
};
