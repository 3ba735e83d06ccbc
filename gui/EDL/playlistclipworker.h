// Two background workers of the playlists: AsyncGenClip opens the clips
// behind a path through the engine and hands out ready clip objects with
// their metadata records; AsyncGenClipThum renders the 144 x 83 thumbnail of
// a playlist item through an engine image generator. Each takes requests
// from a first-in first-out queue, calls the engine on its own thread and
// answers with a signal carrying the playlist id, so that a receiver on the
// GUI thread can match the answer to its playlist.
//
// Both workers live on the GUI thread (the thread that creates them); their
// owner gives them the engine's local host, starts them and feeds them. A
// destroyed worker stops and joins its thread (requests still queued are
// dropped unanswered) and gives back what it made through the host: the
// clip objects AsyncGenClip handed out are shared by its receivers, who
// never delete them, and live exactly as long as the worker.
#pragma once

#include "Engine/cclipdatanotifier.h"

#include <fendrel/EdlParam.h>

#include <QImage>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QString>
#include <QThread>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <mutex>

struct PlaylistItem;

namespace corvel {
class IImageGenerator;
class ILocalHost;
class IStructure;
}  // namespace corvel

struct GenClipRequest {
  QString playlistId;
  int itemIndex = 0;
  QString clipPath;
  QUuid requestId;
};

struct GenThumRequest {
  QPixmap* targetPixmap = nullptr;  // the requester's, normally the item's thumbnail
  CClipDataNotifier* clip = nullptr;
  corvel::EDL_PARAM param;
  QString playlistId;
  PlaylistItem* item = nullptr;
};

class AsyncGenClip : public QThread {
  Q_OBJECT

 public:
  // The engine's path buffer: 1023 characters and the terminator.
  static constexpr int kPathBufferSize = 1024;

  explicit AsyncGenClip(QObject* parent = nullptr);
  // Stops and joins the thread, then deletes the clip objects it made and
  // gives its structures back to the host.
  ~AsyncGenClip() override;

  void setLocalHost(corvel::ILocalHost* host) { m_host.store(host); }
  // Queues a request and wakes the worker. A path of 1024 or more characters
  // does not fit the engine's buffer: refused (false), nothing queued.
  bool addRequest(const GenClipRequest& request);
  // Waits until every queued request is served (the thread must run).
  void waitIdle();

  // Fills the object's own and M01 metadata records from its engine clip.
  static void readClipMetadata(CClipDataNotifier* clip);

 signals:
  void sigClipReady(QString strPlId, int iIndex, CClipDataNotifier* pClip, QUuid reqId);

 protected:
  void run() override;

 private:
  void serve(const GenClipRequest& request);

  std::atomic<corvel::ILocalHost*> m_host{nullptr};
  QList<GenClipRequest> m_queue;
  wchar_t m_pathBuffer[kPathBufferSize] = {};
  bool m_idle = true;
  bool m_stop = false;
  std::mutex m_lock;
  std::condition_variable m_requestCond;
  std::condition_variable m_idleCond;
  // Touched only by the worker thread while it runs.
  QMap<QString, corvel::IStructure*> m_structures;
  QMap<QString, CClipDataNotifier*> m_clips;
  QList<CClipDataNotifier*> m_replaced;  // made, then replaced in the clip cache
};

class AsyncGenClipThum : public QThread {
  Q_OBJECT

 public:
  explicit AsyncGenClipThum(QObject* parent = nullptr);
  // Stops and joins the thread, then gives the image generator back to the host.
  ~AsyncGenClipThum() override;

  void setLocalHost(corvel::ILocalHost* host) { m_host.store(host); }
  // Queues a request and wakes the worker. The target pixmap, clip and item
  // must stay alive until sigClipThumReady (or the worker's end); the
  // pixmap is written on the GUI thread just before the signal.
  void addRequest(const GenThumRequest& request);
  void waitIdle();

 signals:
  void sigClipThumReady(QString strPlId, PlaylistItem* pItem);

 protected:
  void run() override;

 private:
  // A rendered picture on its way to the GUI thread.
  struct Delivery {
    QPixmap* target = nullptr;
    QImage picture;
    QString playlistId;
    PlaylistItem* item = nullptr;
  };
  void serve(const GenThumRequest& request);
  // On the GUI thread: each picture goes into its target, then its signal.
  Q_INVOKABLE void deliverPending();

  std::atomic<corvel::ILocalHost*> m_host{nullptr};
  corvel::IImageGenerator* m_generator = nullptr;  // worker thread only while it runs
  QList<GenThumRequest> m_queue;
  QList<Delivery> m_deliveries;  // under the lock
  bool m_idle = true;
  bool m_stop = false;
  std::mutex m_lock;
  std::condition_variable m_requestCond;
  std::condition_variable m_idleCond;
};
