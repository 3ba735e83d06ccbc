// What the playlist manager uses of the clip browser (CClipBrowser, on a
// floor above the manager): the browser's clip objects for paths and the
// paths of the bin it shows.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CClipDataNotifier;

class IPlaylistClipBrowser {
 public:
  virtual ~IPlaylistClipBrowser() = default;
  // One entry per path: the browser's clip of that path, or null.
  virtual QList<CClipDataNotifier*> getClipDataByPaths(const QStringList& paths) const = 0;
  // Every clip's path followed by "|".
  virtual QString getAllClipPaths() const = 0;
};
