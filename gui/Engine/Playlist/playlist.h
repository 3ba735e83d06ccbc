// Playlists: ordered lists of clip items that the player plays as one
// timeline, the folders of the playlist tree, and the timeline arithmetic the
// viewer, the player and the storyboard share. Items are held through shared
// pointers; everything here runs on the GUI thread.
#pragma once

#include "Engine/Grading/paramsettingdata.h"
#include "Engine/Playlist/playlistitemtile.h"

#include <fendrel/ColorParam.h>
#include <fendrel/EdlParam.h>
#include <fendrel/MediaFormat.h>
#include <fendrel/Timecode.h>

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPixmap>
#include <QSharedPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CClipDataNotifier;

namespace corvel {
class IClip;
}

// The EDL event of an item.
struct EdlItemData {
  QString fileName;
  QString reelName;
  QString track;
  QString edit;
  QString speed;
  QString transition;
  QString srcIn;   // source in
  QString srcOut;  // exclusive source out
  std::int32_t frameMode = 0;  // corvel::FRAMEMODE
};

// One folder of the playlist tree.
struct FolderInfo {
  QString parentId;
  QString id;
  QString name;
  bool operator==(const FolderInfo&) const = default;
};

// The per-item colour settings handed to the player: owns the ColorParam
// records its entries point to, so no caller frees them.
class EdlParamList {
 public:
  EdlParamList() = default;
  EdlParamList(EdlParamList&&) noexcept = default;
  EdlParamList& operator=(EdlParamList&&) noexcept = default;
  EdlParamList(const EdlParamList&) = delete;
  EdlParamList& operator=(const EdlParamList&) = delete;

  // Appends an entry; param (may be null) becomes the list's.
  void append(std::unique_ptr<ColorParam> param, std::uint32_t anamorphic, corvel::FLIP_TYPE flip);
  std::vector<corvel::EDL_PARAM>& params() { return m_params; }
  const std::vector<corvel::EDL_PARAM>& params() const { return m_params; }
  std::size_t size() const { return m_params.size(); }
  const corvel::EDL_PARAM& operator[](std::size_t i) const { return m_params[i]; }

 private:
  std::vector<corvel::EDL_PARAM> m_params;
  std::vector<std::unique_ptr<ColorParam>> m_owned;
};

// One playlist entry.
struct PlaylistItem {
  static constexpr int kThumbWidth = 144;
  static constexpr int kThumbHeight = 83;

  corvel::CTimecode inPoint;   // first frame, in the clip's timecode
  corvel::CTimecode outPoint;  // one frame past the last frame
  QString inText;
  QString outText;
  QString path;                // empty: not linked
  QPixmap thumbnail;
  QString clipName;
  CClipDataNotifier* clip = nullptr;  // not owned (the manager's clip pool owns it)
  EdlItemData edlData;
  bool linkClaimed = false;
  corvel::CTimecode recordIn;
  corvel::CTimecode recordOut;
  bool marksGiven = false;
  corvel::CTimecode markIn;
  corvel::CTimecode markOut;   // inclusive
  bool haveParam = false;      // colorParam and paramSettingData are the item's own
  std::uint32_t anamorphic = 100;
  corvel::FLIP_TYPE flip = corvel::FLIP_TYPE_NONE;
  ColorParam colorParam;       // meaningful only while haveParam is set
  ParamSettingData paramSettingData;
  QPixmap notLinkedPicture;
  QPixmap thumbnailCanvas;
  IPlaylistItemTile* widget = nullptr;  // not owned: the storyboard tile showing the item
  bool isRaw = false;
  bool isHelvo = false;

  // What the player is given for the item.
  struct PlayRange {
    corvel::IClip* clip = nullptr;  // null when the clip file is missing
    corvel::CTimecode in;
    corvel::CTimecode last;
  };

  PlaylistItem();
  // Frames from inPoint to outPoint.
  int duration() const;
  QString durationText() const;
  PlayRange playRange() const;
  QString inPointText() const;
  QString outPointText() const;
  // Sets the frame mode, then parses the text; a text that does not parse
  // keeps the frame count.
  void parseInPoint(const QString& text, corvel::FRAMEMODE mode);
  void parseOutPoint(const QString& text, corvel::FRAMEMODE mode);
  void setInOutText(const QString& in, const QString& out);
  void setMarkIn(const corvel::CTimecode& tc);
  void setMarkOut(const corvel::CTimecode& tc);
  void setClip(CClipDataNotifier* value);
  // Fills the item from an EDL event and unlinks it.
  void applyEdlData(const EdlItemData& data);
  // Takes path, name and edit points from the clip; nothing without a clip.
  void onClipReady();
  // useStored: a copy of colorParam. Otherwise the clip's own colour block
  // with the item's choices laid over it; without a clip a copy of colorParam.
  void getColorParam(bool useStored, ColorParam* out) const;
  void showNotLinkedPicture() { thumbnail = notLinkedPicture; }
  // Draws the clip's thumbnail, letterboxed, on a black 144 x 83 canvas; a
  // missing clip or an empty picture changes nothing.
  void updateThumbnail();
};

class Playlist {
 public:
  Playlist(QString id, QString parentId, QString name, QString recIn);

  QString id;
  QString parentId;
  QString name;
  QList<QSharedPointer<PlaylistItem>> items;
  CClipDataNotifier* currentClip = nullptr;
  int currentIndex = 0;
  int currentFrame = 0;
  std::int32_t fps = 0;  // corvel::FRAMEMODE; 0: not fixed yet
  int codecType = 0;
  QString resolution;
  bool highFrameRate = false;
  QString recIn;
  QString orgEdlFileName;
  // Told the index after an item's colour parameters, anamorphic value or
  // flip were set (the manager renders a new thumbnail).
  std::function<void(int)> itemParamChanged;

  int size() const { return static_cast<int>(items.size()); }
  // The item at index; null outside 0..size-1.
  QSharedPointer<PlaylistItem> item(int index) const;
  void appendItem(const PlaylistItem& item);
  // Index clamped into 0..size.
  void insertItem(int index, const PlaylistItem& item);
  void removeItem(int index);
  void moveItem(int from, int to);
  // Indexes outside the list are skipped; a repeated index repeats the record.
  void reorderItems(const QList<int>& indexes);
  // Both playlists then hold the same item records.
  void shareItems(const QSharedPointer<Playlist>& source);
  void setCurrent(int index, int frame);
  CClipDataNotifier* updateCurrentClip();
  // The clip of the first item that has one; null when none has.
  CClipDataNotifier* firstClip() const;
  bool hasLinkedClip() const;
  // The frames of items 0..count-1 (-1: all items).
  int framesBefore(int count) const;
  // Start frame of every item; the start of each item without an existing
  // clip also goes to missing.
  void getItemStartFrames(QList<int>& starts, QList<int>& missing) const;
  std::vector<corvel::IClip*> getPlayItems() const;
  std::vector<std::pair<corvel::CTimecode, corvel::CTimecode>> getItemRanges() const;
  // One entry per item: the item's stored or computed parameters (null
  // without parameters), anamorphic value and flip.
  EdlParamList calcColorParams(bool useStored) const;

  // The setters store into the item at the index (an index outside the
  // list is ignored) or into the current item.
  void setItemColorParam(int index, const ColorParam& param);
  void setCurrentItemColorParam(const ColorParam& param) { setItemColorParam(currentIndex, param); }
  void setItemAnamorphic(int index, std::uint32_t value);
  void setCurrentItemAnamorphic(std::uint32_t value) { setItemAnamorphic(currentIndex, value); }
  void setItemFlip(int index, corvel::FLIP_TYPE value);
  void setCurrentItemFlip(corvel::FLIP_TYPE value) { setItemFlip(currentIndex, value); }
};

using PlaylistMap = QMap<QString, QSharedPointer<Playlist>>;

// A playlist thumbnail: the picture letterboxed on an opaque black 144 x 83
// canvas (width 144 and the height in proportion; when that is higher than
// 83, height 83 and the width in proportion), smoothly scaled and centred.
// A null picture or one without width or height gives a null image. Safe
// on any thread.
QImage letterboxThumbnail(const QImage& picture);

// Reads an EDL event's time label into tc, in tc's frame mode, as the
// engine's EDL reader reads it: "hh:mm:ss:ff", "hh:mm.ss:ff" and the
// drop-frame forms "hh:mm:ss;ff" and "hh:mm:ss,ff" name the same label.
// false, and tc left as it was, when the text does not read.
bool readEdlTime(corvel::CTimecode& tc, const QString& text);

Q_DECLARE_METATYPE(PlaylistItem)
Q_DECLARE_METATYPE(PlaylistItem*)
Q_DECLARE_METATYPE(FolderInfo)
Q_DECLARE_METATYPE(EdlItemData)
Q_DECLARE_METATYPE(corvel::FRAMEMODE)
