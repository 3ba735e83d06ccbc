// What a playlist item asks of the storyboard tile that shows it (the EDL
// window's PlaylistItemWidget): its new thumbnail.
#pragma once

class QPixmap;

class IPlaylistItemTile {
 public:
  virtual ~IPlaylistItemTile() = default;
  virtual void setThumbnail(const QPixmap& picture) = 0;
};
