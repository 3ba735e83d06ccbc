// The GUI's list of the clips found in one folder. The clip-list loading
// fills it on an engine thread and then announces it; it owns its clips.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <mutex>

class CClipDataNotifier;

class CClipListNotifier : public QObject {
  Q_OBJECT

 public:
  explicit CClipListNotifier(QObject* parent = nullptr);
  // Deletes the clips.
  ~CClipListNotifier() override;

  QString folderPath() const { return m_folderPath; }
  void setFolderPath(const QString& path) { m_folderPath = path; }
  // A copy of the list (storage of its own), taken under the list's lock:
  // the engine thread may be appending meanwhile.
  QList<CClipDataNotifier*> clipList();
  // Appends a clip (the list takes it).
  void addClip(CClipDataNotifier* clip);
  // Deletes every clip and empties the list; 0.
  int clearClips();
  // A new empty clip object without parent, living on the application's
  // thread so that its slots run there.
  static CClipDataNotifier* createClip();
  // Emits sigNotifyClipListUpdate(this) on the calling thread.
  void notifyClipListUpdate();

 signals:
  void sigNotifyClipListUpdate(CClipListNotifier*);

 private:
  QString m_folderPath;
  QList<CClipDataNotifier*> m_clips;  // guarded by m_listMutex
  std::mutex m_listMutex;
};
