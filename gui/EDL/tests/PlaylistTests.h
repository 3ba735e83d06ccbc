// Shared helpers of the playlist tests: items of a given length, clip
// objects whose file exists, and timecodes.
#pragma once

#include "Engine/Playlist/playlist.h"
#include "Engine/Playlist/playlistmanager.h"
#include "Engine/cclipdatanotifier.h"

#include <fendrel/Timecode.h>

#include <QFile>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

// The ThreadSanitizer build runs this program for its threaded suites and
// cannot start child processes once threads exist: the checks by outside
// tools run in the other builds.
#if defined(__SANITIZE_THREAD__)
#define PLTEST_SKIP_CHILD_PROCESSES() QSKIP("no child processes under ThreadSanitizer")
#else
#define PLTEST_SKIP_CHILD_PROCESSES() \
  do {                                 \
  } while (0)
#endif

namespace pltest {

constexpr corvel::FRAMEMODE kMode = corvel::FRAMEMODE_24;

inline corvel::CTimecode tc(std::uint32_t frame) { return corvel::CTimecode(frame, kMode); }

inline PlaylistItem itemOf(std::uint32_t in, std::uint32_t out, const QString& reel = QString()) {
  PlaylistItem item;
  item.inPoint = tc(in);
  item.outPoint = tc(out);
  item.clipName = reel;
  return item;
}

// A clip object whose clip file exists (an empty file at path).
inline std::unique_ptr<CClipDataNotifier> clipAt(const QString& path) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.close();
  auto clip = std::make_unique<CClipDataNotifier>();
  clip->setClipPath(path);
  return clip;
}

// Records what the manager asks of the storyboard, one text per call.
class RecordingStoryboard : public IPlaylistStoryboard {
 public:
  void initItemWidgets(int count) override { calls.append(QStringLiteral("init %1").arg(count)); }
  void showPlaylist(const QSharedPointer<Playlist>& playlist) override {
    calls.append(QStringLiteral("show %1").arg(playlist ? playlist->id : QString()));
  }
  void clearItems() override { calls.append(QStringLiteral("clear")); }
  void setPlaylistId(const QString& id) override { calls.append(QStringLiteral("id %1").arg(id)); }
  void selectItem(int index) override { calls.append(QStringLiteral("select %1").arg(index)); }
  void setCurrentItem(int index) override { calls.append(QStringLiteral("current %1").arg(index)); }
  void updatePlaylistItem(int index, PlaylistItem*) override { calls.append(QStringLiteral("update %1").arg(index)); }
  QStringList calls;
};

// A facade and player that record the manager's calls.
class RecordingHost : public IPlaylistHost {
 public:
  void setCurrentPlaylist(QWeakPointer<Playlist> playlist) override {
    const auto pl = playlist.toStrongRef();
    calls.append(QStringLiteral("play %1").arg(pl ? pl->id : QString()));
  }
  void setCurPLItem(QWeakPointer<Playlist> playlist, int index) override {
    const auto pl = playlist.toStrongRef();
    calls.append(QStringLiteral("item %1 %2").arg(pl ? pl->id : QString()).arg(index));
  }
  void clearCurrentClip(int scope) override { calls.append(QStringLiteral("clear %1").arg(scope)); }
  bool hasPlayer() const override { return player; }
  int playerMode() const override { return mode; }
  CClipDataNotifier* playerClip() const override { return shown; }
  QStringList calls;
  bool player = true;
  int mode = 0;
  CClipDataNotifier* shown = nullptr;
};

// Records the requests the manager hands on.
class RecordingRequests : public IPlaylistClipRequests {
 public:
  void dropRequests() override { ++drops; }
  void dispatch(const PlaylistClipRequest& request) override { dispatched.append(request); }
  QList<CClipDataNotifier*> clipsByPaths(const QStringList& paths) override {
    QList<CClipDataNotifier*> clips;
    for (const QString& path : paths) clips.append(browser.value(path, nullptr));
    return clips;
  }
  CClipDataNotifier* playingClip() override { return playing; }
  void requestThumbnail(CClipDataNotifier* clip, const corvel::EDL_PARAM& param) override {
    thumbnails.append({clip, param});
  }
  QList<QPair<CClipDataNotifier*, corvel::EDL_PARAM>> thumbnails;
  int drops = 0;
  QList<PlaylistClipRequest> dispatched;
  // The clip browser's clip objects by path and the viewer's clip.
  QMap<QString, CClipDataNotifier*> browser;
  CClipDataNotifier* playing = nullptr;
};

}  // namespace pltest
