#include "EDL/playlistmanager.h"

#include "Engine/cclipdatanotifier.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

PlaylistManager::PlaylistManager(QObject* parent) : QObject(parent) {
  qRegisterMetaType<QList<FolderInfo>>("QList<FolderInfo>");
  qRegisterMetaType<QMap<QString, QSharedPointer<Playlist>>>("QMap<QString,QSharedPointer<Playlist>>");
  m_folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + tr("/Tavrin/Quillmar/Playlists/");
  QDir().mkpath(m_folder);
}

PlaylistManager::~PlaylistManager() = default;

void PlaylistManager::init() {
  maxItemCount = 0;
  const QString dat = m_folder + QStringLiteral("Playlists.dat");
  const QList<FolderInfo> folders =
      QFileInfo::exists(dat) ? load2(dat) : load(m_folder + QStringLiteral("Playlists.xml"));
  emit sigShowPlaylistTree(folders, playlists);
  for (int i = 0; i < maxItemCount; ++i) {
    m_clipObjects.push_back(std::make_unique<CClipDataNotifier>());
    freeClips.append(m_clipObjects.back().get());
  }
  if (m_storyboard != nullptr) m_storyboard->initItemWidgets(maxItemCount);
  emit sigInit(maxItemCount);
}
