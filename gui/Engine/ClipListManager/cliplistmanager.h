// Clip list loading: a folder or card becomes an engine structure whose scan
// completes on the engine's worker thread and fills the folder's GUI clip
// list. The manager keeps one loader per folder path and a cache of the
// card-reader kind of each drive.
#pragma once

#include <fendrel/Host.h>
#include <fendrel/Result.h>
#include <fendrel/Structure.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class CClipDataNotifier;
class CClipListNotifier;
class ClipListLoder;

// The loader's completion listener, called on the engine's structure worker.
class StatClipListListenerImpl : public corvel::IStateListener {
 public:
  StatClipListListenerImpl(const QUuid& id, ClipListLoder* owner) : m_id(id), m_owner(owner) {}

  corvel::RESULT NotifyStateChanged(corvel::CResult* result, std::uint32_t value) override;
  corvel::RESULT NotifyEvent(corvel::CResult* result, std::uint32_t value) override;
  corvel::RESULT NotifyProgress(corvel::CResult* result, std::uint32_t value) override;

 private:
  QUuid m_id;
  ClipListLoder* m_owner;
};

// One folder's structure, its scans and its clip list.
class ClipListLoder : public QObject {
  Q_OBJECT

 public:
  explicit ClipListLoder(QObject* parent = nullptr);
  // Waits for a running scan and closes a structure still open.
  ~ClipListLoder() override;

  // Keeps the list (the loader owns it from here on), the host and the
  // structure type; opens the list's folder as a structure and registers the
  // listener. False without host or list, for an empty folder path or when
  // the engine refuses.
  bool start(CClipListNotifier* list, corvel::ILocalHost* host, int structureType);
  // Drops the list's clips and starts an asynchronous scan; false while a
  // scan runs.
  bool cancel();
  // A synchronous scan: new clip objects on the calling thread, owned by
  // the caller. The loader's own list is not touched.
  QList<CClipDataNotifier*> collectClips();
  // Waits for the engine's request (which cancels a running scan) and then
  // for the completion.
  void wait();
  // Drops the clips and closes the structure; false while a scan runs.
  bool release();
  // The end of a request of this loader, on the engine's worker thread.
  void onCompleted(corvel::CResult* result);

  CClipListNotifier* listObject() const { return m_list.get(); }

  // Fills a clip object from its engine clip (path, clip, file name,
  // display name, the M01 flag); the clip generation thread shares it.
  static void wrapClip(CClipDataNotifier* object, corvel::IClip* clip);

 private:

  QUuid m_id;
  corvel::IStructureOperator* m_operator = nullptr;
  corvel::IStructure* m_structure = nullptr;
  corvel::ILocalHost* m_host = nullptr;
  std::unique_ptr<CClipListNotifier> m_list;
  int m_structureType = 0;
  StatClipListListenerImpl m_listener;
  corvel::CStructureOperationResult m_requestResult;
  bool m_busy = false;     // guarded by m_lock
  bool m_waiting = false;  // guarded by m_lock
  std::mutex m_lock;
  std::condition_variable m_condition;
};

class ClipListManager : public QObject {
  Q_OBJECT

 public:
  explicit ClipListManager(QObject* parent = nullptr);
  ~ClipListManager() override;

  void setLocalHost(corvel::ILocalHost* host);

  // Starts the load of a folder not loaded yet (true); for a folder already
  // loaded, false with its list object. The scan starts with cancelLoad.
  bool loadFolder(const QString& path, CClipListNotifier** out);
  // A synchronous scan: new clip objects owned by the caller.
  QList<CClipDataNotifier*> getClipList(const QString& path);
  // Drops the list's clips and scans its folder again.
  bool cancelLoad(CClipListNotifier* list);
  void waitAllLoaders();
  void clearAllClips();
  // The structure type of a path: 32 on a KAR-P6 reader, 64 on a Zelto-J2
  // reader, 4 on any other drive; 0 when the path holds no structure.
  int getFolderStructType(const QString& path, bool* single = nullptr, std::int32_t* flags = nullptr);
  void clearFolderTypeCache();
  void updateFolderType(const QString& root);

 private:
  std::optional<int> lookupDriveKind(const QString& root) const;
  int queryDriveKind(const QString& root) const;
  ClipListLoder* findLoader(const QString& path);
  // Steps 2-4 of a load: a new started loader, inserted for the path.
  ClipListLoder* createLoader(const QString& path);
  void releaseAllLoaders();

  QMap<QString, ClipListLoder*> m_loaders;  // owned; guarded by m_mapLock
  corvel::ILocalHost* m_host = nullptr;
  QMap<QString, int> m_folderTypes;         // drive root -> kind; guarded by m_mapLock
  mutable std::mutex m_mapLock;
};
