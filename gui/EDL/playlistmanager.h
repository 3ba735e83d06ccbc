// The controller of all playlists: it owns them and hands the current
// playlist and item to the engine facade for playback.
#pragma once

#include <QObject>

class MediaPlayer;

class PlaylistManager : public QObject {
  Q_OBJECT

 public:
  explicit PlaylistManager(QObject* parent = nullptr);
  ~PlaylistManager() override;

  // Loads the stored playlists (none are stored yet).
  void init();

  // The player that shows playlists; set by the engine facade.
  MediaPlayer* player = nullptr;
};
