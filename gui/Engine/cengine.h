// The engine facade: Quillmar's one object in front of the engine library.
// It starts and stops the engine, owns the GUI-side managers that talk to it
// and gives the panels folder loading, clip data, EDL import and export,
// processing devices and LUT loading. GUI thread only.
#pragma once

#include "Engine/clipmanager.h"

#include <fendrel/Edl.h>
#include <fendrel/Result.h>

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QWeakPointer>

#include <cstdint>
#include <map>
#include <vector>

class CClipDataManager;
class CClipDataNotifier;
class CClipListNotifier;
class ClipListManager;
class MediaPlayer;
class ParameterDataNotifier;
class Playlist;
class ParameterMng;
class PlaylistManager;
class TaskManager;
struct TaskRecord;

namespace corvel {
class IHostManager;
class ILocalHost;
class IPlayer;
class IRawDevelopment;
}  // namespace corvel

class CEngine : public QObject {
  Q_OBJECT

 public:
  // The library's entry functions the facade starts and stops the engine
  // with; tests install their own (null members: the library's).
  struct EntryFunctions {
    corvel::RESULT (*initialize)(void* reserved, corvel::IHostManager** out) = nullptr;
    corvel::RESULT (*finalize)() = nullptr;
  };
  static void setEntryFunctions(const EntryFunctions& functions);

  // Longest path and 3D LUT name handed to the engine (longer ones are refused).
  static constexpr int kMaxPath = 999;
  static constexpr int kMaxLutName = 99;
  // The answer of EDL calls while no engine runs.
  static constexpr corvel::RESULT kNoEngine = corvel::rc::code(0x8200000e);

  explicit CEngine(QObject* parent = nullptr);
  ~CEngine() override;

  // Starts the engine (a second call changes nothing); false when it cannot.
  bool initPardeckSDK();

  corvel::ILocalHost* localHost() const { return m_localHost; }
  ClipListManager* clipListManager() const { return m_clipListManager; }
  CClipDataManager* clipDataManager() const { return m_clipDataManager; }
  TaskManager* taskManager() const { return m_taskManager; }
  ParameterMng* parameterMng() const { return m_parameterMng; }
  PlaylistManager* playlistManager() const { return m_playlistManager.data(); }
  ClipManager& clipManager() { return m_clipManager; }

  // A new engine player and its bridge (no parent; the facade owns both).
  bool createMediaPlayer(QObject** out);
  // Removes a player of the table and deletes it with its engine player;
  // other objects are left alone.
  void releaseMediaPlayer(QObject* player);
  void connectGammaEditor(QObject* editor);
  // Guarded changes: refused (logged) while any player readies a clip.
  void setCurrentClip(CClipDataNotifier* clip);
  void setCurrentPlaylist(QWeakPointer<Playlist> playlist);
  void setCurPLItem(QWeakPointer<Playlist> playlist, int index);
  // Scope 0 clears clips of the folder side, 1 clips of EDL marks.
  void clearCurrentClip(int scope);
  void cancelLoadFolder(CClipListNotifier* list, bool keepPlayers);
  // The players now (for the viewers and the tests).
  std::vector<MediaPlayer*> players() const;

  bool loadFolder(const QString& path, CClipListNotifier** out);
  int getFolderStructType(const QString& path, bool* single = nullptr, std::int32_t* flags = nullptr);
  void clearFolderTypeCache();
  void updateFolderType(const QString& root);
  void requestClipData(CClipDataNotifier* clip);
  bool addTask(CClipDataNotifier* clip, TaskRecord* record, int count);
  void stopTasks();

  corvel::RESULT importEdl(const QString& path, std::uint32_t frameMode, QList<EDL_EVENT>* events);
  corvel::RESULT exportEdl(const QString& path, std::uint32_t frameMode, const QList<EDL_EVENT>& events);

  void getDeviceList(std::vector<QString>& names);
  QString getCurrentDevice();
  void setCurrentDevice(const QString& name);
  void resetLutManager();
  bool load1DLut(const QString& path);
  bool load3DLut(const QString& path, const QString& name, int* profile);
  bool load3x3Matrix(const QString& path);

 private:
  corvel::IRawDevelopment* rawDevelopment() const;
  // Steps 2 to 5 of a guarded change; `change` asks the parameter manager.
  template <typename Change>
  void guardedChange(const char* function, Change change);
  void readSequenceSupport();

  corvel::IHostManager* m_hostManager = nullptr;
  corvel::ILocalHost* m_localHost = nullptr;
  // Whether this facade counts among the users of the process's one host.
  bool m_sharesHost = false;
  ClipListManager* m_clipListManager = nullptr;
  CClipDataManager* m_clipDataManager = nullptr;
  TaskManager* m_taskManager = nullptr;
  ParameterMng* m_parameterMng = nullptr;
  std::map<MediaPlayer*, corvel::IPlayer*> m_players;
  std::vector<std::uint64_t> m_deviceList;
  QSharedPointer<PlaylistManager> m_playlistManager;
  ClipManager m_clipManager;
};
