/*
 * Starts the engine library and puts clip loading, playback, tasks, EDL files and raw development
 * settings behind one object. The constructor obtains the local host first, because the managers
 * it then creates work on that host; without a host the object still exists, but loading folders
 * and EDL calls are refused. Changes of the current clip or playlist pass through one gate that
 * stops the players first. The library is shared by the facades in the process, so teardown ends
 * their own users of the host before a common count decides who finalizes it.
 */
#include "Engine/cengine.h"

#include "Engine/ClipListManager/cliplistmanager.h"
#include "Engine/ParameterMng/parametermng.h"
#include "Engine/cclipdatamanager.h"
#include "Engine/cclipdatanotifier.h"
#include "Engine/mediaplayer.h"
#include "Engine/taskmanager.h"
#include "Engine/Playlist/playlist.h"
#include "Engine/Playlist/playlistmanager.h"
#include "capplog.h"

#include <fendrel/Clip.h>
#include <fendrel/Host.h>
#include <fendrel/RawDevelopment.h>

#include <QMetaType>
#include <QSettings>
#include <QStandardPaths>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <mutex>
#include <string>

namespace {

const char* const kEngineSource = "Engine\\cengine";
const char* const kUnused = "Unused";

// Replacements for the library's entry points. Each slot falls back on its own to the library's
// function when it is null.
CEngine::EntryFunctions g_entries;

corvel::RESULT callInitialize(corvel::IHostManager** out) {
  return g_entries.initialize != nullptr ? g_entries.initialize(nullptr, out) : ::Initialize(nullptr, out);
}

corvel::RESULT callFinalize() { return g_entries.finalize != nullptr ? g_entries.finalize() : ::Finalize(); }

// The engine library has one host manager and one local host per process:
// every facade that started it shares them. The last facade to go deletes
// the local host and finalizes the library; an earlier one would pull the
// host from under the others' image generators, players and threads.
std::mutex g_hostUsersLock;
int g_hostUsers = 0;

void addHostUser() {
  const std::lock_guard<std::mutex> lock(g_hostUsersLock);
  ++g_hostUsers;
}

// True when the caller was the last user of the shared host.
bool removeHostUser() {
  const std::lock_guard<std::mutex> lock(g_hostUsersLock);
  // Decrement and test happen under one lock, so of two facades going at the same time just one
  // sees 0. Each call must pair with one addHostUser, which m_sharesHost ensures.
  return --g_hostUsers == 0;
}

// A path or name for the engine; false (refused, never cut) when it is
// longer than `limit` characters.
bool toEngineText(const QString& text, int limit, std::wstring& out) {
  // `out` is filled even when the text is refused, so callers may use it only after true. A text
  // of exactly `limit` characters passes.
  out = text.toStdWString();
  return out.size() <= static_cast<std::size_t>(limit);
}

}  // namespace

// Must run before a CEngine is built, since the constructor already calls the initialize entry.
void CEngine::setEntryFunctions(const EntryFunctions& functions) { g_entries = functions; }

CEngine::CEngine(QObject* parent)
    : QObject(parent), m_playlistManager(new PlaylistManager(this)), m_clipManager(nullptr) {
  // Queued signals look up argument types by name, and this one is registered without its
  // namespace.
  qRegisterMetaType<boost::shared_ptr<corvel::IClipMeta>>("boost::shared_ptr<IClipMeta>");
  // The result is not needed here: after a failure m_localHost is still null, and the steps below
  // test for that.
  initPardeckSDK();
  if (m_localHost != nullptr) m_localHost->SetHostMode(4);
  m_clipDataManager = new CClipDataManager;
  if (m_localHost != nullptr) m_clipDataManager->setHost(m_localHost);
  m_clipListManager = new ClipListManager;
  if (m_localHost != nullptr) m_clipListManager->setLocalHost(m_localHost);
  m_taskManager = new TaskManager;
  // Handed over even when null, unlike with the two managers above.
  m_taskManager->setLocalHost(m_localHost);
  m_taskManager->setFolderAccess(std::make_unique<EngineTaskFolders>(this));
  m_parameterMng = new ParameterMng;
  if (m_localHost != nullptr) readSequenceSupport();
}

void CEngine::readSequenceSupport() {
  const QString file =
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Tavrin/Quillmar/Quillmar.ini";
  const QSettings ini(file, QSettings::IniFormat);
  const bool dpx = ini.value("/DPX/SupportSequence", "true").toBool();
  const bool use12M = ini.value("/DPX/Use12MTcIn", "false").toBool();
  const bool tiff = ini.value("/TIFF/SupportSequence", "false").toBool();
  const bool exr = ini.value("/EXR/SupportSequence", "true").toBool();
  // One bit per format: DPX 1, TIFF 2, EXR 4. With no ini file the defaults switch on DPX and EXR,
  // which gives 4 + 0 + 1 = 5.
  const std::int32_t flags = (exr ? 4 : 0) + (tiff ? 2 : 0) + (dpx ? 1 : 0);
  m_localHost->SetSequenceSupport(flags, use12M);
}

CEngine::~CEngine() {
  // The MediaPlayer goes before the engine player it was built on, so it does not outlive the
  // object it uses.
  for (auto& [player, engine] : m_players) {
    delete player;
    if (m_localHost != nullptr) m_localHost->DeletePlayer(engine);
  }
  m_players.clear();
  delete m_taskManager;
  m_taskManager = nullptr;
  delete m_clipDataManager;  // waits for its metadata jobs, deletes its image generator
  m_clipDataManager = nullptr;
  delete m_clipListManager;
  m_clipListManager = nullptr;
  delete m_parameterMng;
  m_parameterMng = nullptr;
  // The generation threads use the host's structures, clips and generator:
  // they end before the host goes.
  m_clipManager.stop();
  // False when the library never started for this facade: no user was counted then, so none may be
  // removed.
  if (m_sharesHost) {
    m_sharesHost = false;
    if (removeHostUser() && m_hostManager != nullptr) {
      m_hostManager->DeleteLocalHost();
      callFinalize();
    }
  }
  m_localHost = nullptr;
  m_hostManager = nullptr;
  m_playlistManager.reset();
}

// Runs from the constructor and again from createMediaPlayer while there is no host, so a failed
// start is retried when a player is wanted. A negative code and a null pointer both count as
// failure.
bool CEngine::initPardeckSDK() {
  corvel::IHostManager* manager = nullptr;
  if (callInitialize(&manager) < 0 || manager == nullptr) {
    CAppLog::write(CAppLog::LOG_ERROR, kEngineSource, __LINE__, "CEngine::initPardeckSDK", "corvel::Initialize error");
    return false;
  }
  m_hostManager = manager;
  corvel::ILocalHost* host = nullptr;
  if (m_hostManager->CreateLocalHost(&host) < 0 || host == nullptr) {
    CAppLog::write(CAppLog::LOG_ERROR, kEngineSource, __LINE__, "CEngine::initPardeckSDK",
                   "HostManager->CreateLocalHost error");
    m_hostManager = nullptr;
    return false;
  }
  m_localHost = host;
  // Counts this facade once, however often the start runs; a second count would keep the last
  // facade from reaching 0 and finalizing the library.
  if (!m_sharesHost) {
    addHostUser();
    m_sharesHost = true;
  }
  m_clipManager.start(m_localHost);
  return true;
}

bool CEngine::createMediaPlayer(QObject** out) {
  if (out != nullptr) *out = nullptr;
  if (m_localHost == nullptr && !initPardeckSDK()) return false;
  corvel::IPlayer* engine = nullptr;
  if (m_localHost->CreatePlayer(&engine) < 0 || engine == nullptr) {
    CAppLog::write(CAppLog::LOG_ERROR, kEngineSource, __LINE__, "CEngine::createMediaPlayer", "LocalHost->CreatePlayer error");
    return false;
  }
  auto* player = new MediaPlayer(engine);
  // The map keeps the engine player beside its wrapper because releasing needs both: one is
  // deleted here, the other by the host.
  m_players.emplace(player, engine);
  // The playlist manager follows the player created last.
  if (m_playlistManager) m_playlistManager->player = player;
  if (out != nullptr) *out = player;
  // These connections are matched by text at run time: a changed signal or slot signature still
  // compiles, but the connection then fails with just a warning.
  connect(m_parameterMng, SIGNAL(sigCurrentClipChanged(CClipDataNotifier*, ParameterDataNotifier*)), player,
          SLOT(slotCurrentClipChanged(CClipDataNotifier*, ParameterDataNotifier*)));
  connect(m_parameterMng, SIGNAL(sigCurrentPlaylistChanged(QWeakPointer<Playlist>, ParameterDataNotifier*)), player,
          SLOT(slotCurrentPlaylistChanged(QWeakPointer<Playlist>, ParameterDataNotifier*)));
  connect(m_parameterMng, SIGNAL(sigCurPLItemChanged(QWeakPointer<Playlist>, int, ParameterDataNotifier*)), player,
          SLOT(slotCurPLItemChanged(QWeakPointer<Playlist>, int, ParameterDataNotifier*)));
  // Signal to signal: the parameter manager re-emits the player's signal, so listeners can connect
  // there without knowing the player.
  connect(player, SIGNAL(sigAddToEdlBtnEnabled(bool)), m_parameterMng, SIGNAL(sigAddToEdlBtnEnabled(bool)));
  return true;
}

void CEngine::releaseMediaPlayer(QObject* object) {
  if (object == nullptr) return;
  // Compares addresses only, so `object` is not dereferenced before it is known to be one of the
  // players.
  auto it = std::find_if(m_players.begin(), m_players.end(),
                         [object](const auto& entry) { return static_cast<QObject*>(entry.first) == object; });
  if (it == m_players.end()) return;  // not one of ours: nothing is deleted
  // Both pointers are copied out before erase, which invalidates the iterator.
  MediaPlayer* player = it->first;
  corvel::IPlayer* engine = it->second;
  m_players.erase(it);
  // The clip first: a playing player's frame would otherwise wait for this
  // thread to take it while SetVideoCapture waits for that delivery.
  player->clearPlayClip();
  // The engine must stop calling into the player before the player is deleted below.
  engine->SetStateListener(nullptr);
  engine->SetVideoCapture(nullptr);
  // Three directions are cut: what the player emits, what this object sends to it and what the
  // parameter manager sends to it.
  player->disconnect();
  disconnect(player);
  if (m_parameterMng != nullptr) m_parameterMng->disconnect(player);
  // Cleared only if it points at this player; another player set since then stays.
  if (m_playlistManager && m_playlistManager->player == player) m_playlistManager->player = nullptr;
  delete player;
  if (m_localHost != nullptr) m_localHost->DeletePlayer(engine);
}

// Reaches the players that exist at the time of the call, so the editor has to be connected after
// they are created.
void CEngine::connectGammaEditor(QObject* editor) {
  if (editor == nullptr) return;
  for (const auto& entry : m_players) {
    connect(editor, SIGNAL(sigVisiblityChanged(bool)), entry.first, SLOT(slotGammaEditorVisiblityChanged(bool)));
  }
}

std::vector<MediaPlayer*> CEngine::players() const {
  std::vector<MediaPlayer*> out;
  for (const auto& entry : m_players) out.push_back(entry.first);
  return out;
}

// Gate for changes of what the players show. `change` returns whether the change took place, and
// `function` is the name used in the log. With no players the change simply runs.
template <typename Change>
void CEngine::guardedChange(const char* function, Change change) {
  // All players are asked before one is touched, so a refused change leaves none of them stopped.
  for (const auto& entry : m_players) {
    if (entry.first->isReadying()) {
      CAppLog::write(CAppLog::LOG_ERROR, kEngineSource, __LINE__, function, "Someclip ready ing");
      return;
    }
  }
  for (const auto& entry : m_players) {
    entry.first->setReadying(true);
    entry.first->stop();
  }
  // A failed change takes the marks back at once. After a successful one they stay set here, and
  // further changes are refused until isReadying() is false for each player.
  if (!change()) {
    for (const auto& entry : m_players) entry.first->setReadying(false);
  }
}

void CEngine::setCurrentClip(CClipDataNotifier* clip) {
  CAppLog::write(CAppLog::LOG_INFO, kEngineSource, __LINE__, "CEngine::setCurrentClip", "%s", "");
  guardedChange("CEngine::setCurrentClip", [&] { return m_parameterMng->setCurrentClip(clip); });
}

void CEngine::setCurrentPlaylist(QWeakPointer<Playlist> playlist) {
  CAppLog::write(CAppLog::LOG_INFO, kEngineSource, __LINE__, "CEngine::setCurrentPlaylist", "%s", "");
  guardedChange("CEngine::setCurrentPlaylist", [&] { return m_parameterMng->setCurrentPlaylist(playlist); });
}

void CEngine::setCurPLItem(QWeakPointer<Playlist> playlist, int index) {
  guardedChange("CEngine::setCurPLItem", [&] { return m_parameterMng->setCurPLItem(playlist, index); });
}

void CEngine::clearCurrentClip(int scope) {
  CAppLog::write(CAppLog::LOG_INFO, kEngineSource, __LINE__, "CEngine::clearCurrentClip", "%s", "");
  CClipDataNotifier* current = m_parameterMng->currentClip();
  const bool fromEdl = current != nullptr && current->timecodeSource() == 3;
  // Scope 1 clears only a current clip whose timecode source is 3, and other scopes only one whose
  // source differs. Scope 0 with source 3 compares true with false and returns. No current clip
  // counts as not from an EDL.
  if (fromEdl != (scope == 1)) return;
  for (const auto& entry : m_players) entry.first->stop();
  // The players let go of the clip before the parameter manager drops it as the current one.
  for (const auto& entry : m_players) entry.first->clearPlayClip();
  m_parameterMng->clearCurrentClip();
}

void CEngine::cancelLoadFolder(CClipListNotifier* list, bool keepPlayers) {
  m_clipListManager->waitAllLoaders();
  m_clipListManager->cancelLoad(list);
  if (keepPlayers) return;
  CClipDataNotifier* current = m_parameterMng->currentClip();
  // A current clip with timecode source 3 stays in the players, as clearCurrentClip treats it as
  // coming from an EDL and not from a folder.
  if (current != nullptr && current->timecodeSource() != 3) {
    for (const auto& entry : m_players) entry.first->clearPlayClip();
  }
}

bool CEngine::loadFolder(const QString& path, CClipListNotifier** out) {
  if (out != nullptr) *out = nullptr;
  if (m_localHost == nullptr) {
    CAppLog::write(CAppLog::LOG_ERROR, kEngineSource, __LINE__, "CEngine::loadFolder", "No engine.");
    return false;
  }
  return m_clipListManager->loadFolder(path, out);
}

int CEngine::getFolderStructType(const QString& path, bool* single, std::int32_t* flags) {
  return m_clipListManager->getFolderStructType(path, single, flags);
}

void CEngine::clearFolderTypeCache() { m_clipListManager->clearFolderTypeCache(); }

void CEngine::updateFolderType(const QString& root) { m_clipListManager->updateFolderType(root); }

void CEngine::requestClipData(CClipDataNotifier* clip) { m_clipDataManager->requestClipData(clip); }

bool CEngine::addTask(CClipDataNotifier* clip, TaskRecord* record, int count) {
  return m_taskManager->addTask(clip, record, count);
}

void CEngine::stopTasks() { m_taskManager->shutdown(); }

// Answers kNoEngine without a host, INVALID_ARG for a path over kMaxPath, and otherwise the
// engine's own code.
corvel::RESULT CEngine::importEdl(const QString& path, std::uint32_t frameMode, QList<EDL_EVENT>* events) {
  if (m_localHost == nullptr) {
    CAppLog::write(CAppLog::LOG_ERROR, kEngineSource, __LINE__, "CEngine::importEdl", "No engine.");
    return kNoEngine;
  }
  std::wstring wide;
  if (!toEngineText(path, kMaxPath, wide)) return corvel::rc::INVALID_ARG;
  // Read into a local vector first, so a failed import leaves the caller's list as it was. On
  // success the events are appended; earlier entries in the list stay.
  std::vector<EDL_EVENT> read;
  const corvel::RESULT result =
      m_localHost->ImportEDL(wide.c_str(), static_cast<corvel::FRAMEMODE>(frameMode), &read);
  if (result == 0 && events != nullptr) {
    for (const EDL_EVENT& event : read) events->append(event);
  }
  return result;
}

corvel::RESULT CEngine::exportEdl(const QString& path, std::uint32_t frameMode, const QList<EDL_EVENT>& events) {
  if (m_localHost == nullptr) {
    CAppLog::write(CAppLog::LOG_ERROR, kEngineSource, __LINE__, "CEngine::exportEdl", "No engine.");
    return kNoEngine;
  }
  const std::vector<EDL_EVENT> written(events.begin(), events.end());
  QString target = path;
  // A name that already ends in ".edl", in any letter case, keeps its name
  // ("Cut.EDL" is not written as "Cut.EDL.edl").
  if (!target.endsWith(QLatin1String(".edl"), Qt::CaseInsensitive)) target += QLatin1String(".edl");
  std::wstring wide;
  // The limit applies after the suffix is added: a path 3 characters under kMaxPath without ".edl"
  // grows by 4, ends 1 over and is refused.
  if (!toEngineText(target, kMaxPath, wide)) return corvel::rc::INVALID_ARG;
  return m_localHost->ExportEDL(wide.c_str(), static_cast<corvel::FRAMEMODE>(frameMode), &written);
}

// Null stands for both a missing host and a failed request, so callers need a single test.
corvel::IRawDevelopment* CEngine::rawDevelopment() const {
  if (m_localHost == nullptr) return nullptr;
  corvel::IRawDevelopment* raw = nullptr;
  if (corvel::Failed(m_localHost->GetRawDevelopment(&raw))) return nullptr;
  return raw;
}

// Fills m_deviceList, which setCurrentDevice searches later. Without the interface, `names` is
// left untouched.
void CEngine::getDeviceList(std::vector<QString>& names) {
  corvel::IRawDevelopment* raw = rawDevelopment();
  if (raw == nullptr) return;
  const std::int32_t kind = 0;
  m_deviceList.clear();
  raw->GetDeviceList(&kind, &m_deviceList);
  std::vector<std::uint64_t> kept;
  std::vector<QString> keptNames;
  for (const std::uint64_t id : m_deviceList) {
    std::wstring name;
    raw->GetDeviceName(&id, &name);
    const QString text = QString::fromStdWString(name);
    // Devices are chosen by name, so of several with the same name only the first is kept. Ids 7
    // "X", 8 "X" and 9 "Y" leave the ids {7, 9} and the names "X", "Y" and "Unused".
    if (std::find(keptNames.begin(), keptNames.end(), text) != keptNames.end()) continue;
    kept.push_back(id);
    keptNames.push_back(text);
  }
  m_deviceList.swap(kept);
  names = keptNames;
  // The extra entry has no id in m_deviceList, so `names` is one longer than that list.
  names.emplace_back(kUnused);
}

QString CEngine::getCurrentDevice() {
  corvel::IRawDevelopment* raw = rawDevelopment();
  if (raw == nullptr) return QString();
  std::uint64_t id = 0;
  raw->GetDevice(&id);
  // Id 0 means no device and is shown as "Unused", the counterpart of setCurrentDevice writing 0.
  // An empty string means there is no interface to ask.
  if (id == 0) return QString(kUnused);
  std::wstring name;
  raw->GetDeviceName(&id, &name);
  return QString::fromStdWString(name);
}

void CEngine::setCurrentDevice(const QString& name) {
  corvel::IRawDevelopment* raw = rawDevelopment();
  if (raw == nullptr) return;
  if (name == QLatin1String(kUnused)) {
    const std::uint64_t none = 0;
    raw->SetDevice(&none);
    return;
  }
  // Relies on an earlier getDeviceList having filled the list. A name that is not found leaves the
  // device unchanged.
  for (const std::uint64_t id : m_deviceList) {
    std::wstring text;
    raw->GetDeviceName(&id, &text);
    if (QString::fromStdWString(text) == name) {
      raw->SetDevice(&id);
      return;
    }
  }
}

void CEngine::resetLutManager() {
  if (corvel::IRawDevelopment* raw = rawDevelopment()) raw->ResetLut();
}

bool CEngine::load1DLut(const QString& path) {
  corvel::IRawDevelopment* raw = rawDevelopment();
  std::wstring wide;
  if (raw == nullptr || !toEngineText(path, kMaxPath, wide)) return false;
  return raw->Load1DLut(wide) == 0;
}

bool CEngine::load3DLut(const QString& path, const QString& name, int* profile) {
  corvel::IRawDevelopment* raw = rawDevelopment();
  std::wstring widePath;
  std::wstring wideName;
  if (raw == nullptr || !toEngineText(path, kMaxPath, widePath) || !toEngineText(name, kMaxLutName, wideName)) {
    return false;
  }
  // `profile` is written whenever the engine was asked, even if loading failed, so it counts only
  // when the result is true. A refusal above leaves it untouched.
  std::int32_t out = 0;
  const bool loaded = raw->Load3DLut(widePath, wideName, &out) == 0;
  if (profile != nullptr) *profile = out;
  return loaded;
}

bool CEngine::load3x3Matrix(const QString& path) {
  corvel::IRawDevelopment* raw = rawDevelopment();
  std::wstring wide;
  // A missing interface and an overlong path give the same false as a failed load.
  if (raw == nullptr || !toEngineText(path, kMaxPath, wide)) return false;
  return raw->Load3x3Matrix(wide) == 0;
}
