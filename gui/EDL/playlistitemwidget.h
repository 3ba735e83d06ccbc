// One storyboard tile (the item's position, duration, clip name and
// thumbnail, framed red while current) and the EDL window's play toggle,
// whose click never changes its own checked state.
#pragma once

#include "Engine/Playlist/playlistitemtile.h"

#include <QPushButton>
#include <QWidget>

class QLabel;
class QPixmap;

class PlaylistItemWidget : public QWidget, public IPlaylistItemTile {
  Q_OBJECT

 public:
  // The storyboard passes no parent: the graphics proxy adopts the tile.
  explicit PlaylistItemWidget(QWidget* parent = nullptr);
  ~PlaylistItemWidget() override;

  // Shows index + 1 (index -1 shows 0).
  void setIndex(int index);
  // Shows the name, elided at the right when it is wider than the label
  // (then with the full name as tool tip).
  void setClipName(const QString& name);
  void setDuration(const QString& text);
  // Red frame on the thumbnail when selected, black otherwise.
  void setSelected(bool selected);
  void setThumbnail(const QPixmap& picture) override;

  QLabel* indexLabel() const { return m_labIndex; }
  QLabel* durationLabel() const { return m_labDuration; }
  QLabel* thumbnailLabel() const { return m_labThumbnail; }
  QLabel* clipNameLabel() const { return m_labelClipName; }

 private:
  QLabel* m_labIndex = nullptr;
  QLabel* m_labDuration = nullptr;
  QLabel* m_labThumbnail = nullptr;
  QLabel* m_labelClipName = nullptr;
};

// A push button whose click keeps the checked state its owner last set.
class PlayBtn : public QPushButton {
 public:
  explicit PlayBtn(QWidget* parent = nullptr) : QPushButton(parent) {}

 protected:
  void nextCheckState() override {}
};
