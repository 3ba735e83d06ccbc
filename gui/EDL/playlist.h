// Playlists: ordered lists of clip items that the player plays as one
// timeline. Items are held through shared pointers; everything here runs on
// the GUI thread.
#pragma once

#include "ParameterSetting/paramsettingdata.h"

#include <fendrel/ColorParam.h>
#include <fendrel/EdlParam.h>
#include <fendrel/MediaFormat.h>
#include <fendrel/Timecode.h>

#include <QList>
#include <QSharedPointer>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class CClipDataNotifier;

namespace corvel {
class IClip;
}

// One playlist entry.
struct PlaylistItem {
  corvel::CTimecode inPoint;   // first frame, in the clip's timecode
  corvel::CTimecode outPoint;  // one frame past the last frame
  CClipDataNotifier* clip = nullptr;  // not owned
  bool haveParam = false;      // colorParam and paramSettingData are the item's own
  std::uint32_t anamorphic = 100;
  corvel::FLIP_TYPE flip = corvel::FLIP_TYPE_NONE;
  ColorParam colorParam;       // meaningful only while haveParam is set
  ParamSettingData paramSettingData;

  // What the player is given for the item.
  struct PlayRange {
    corvel::IClip* clip = nullptr;  // null when the clip file is missing
    corvel::CTimecode in;
    corvel::CTimecode last;
  };

  PlaylistItem();
  // Frames from inPoint to outPoint.
  int duration() const;
  PlayRange playRange() const;
  // useStored: a copy of colorParam. Otherwise the clip's own default colour
  // parameters from the engine; a copy of colorParam when the item has no
  // clip or the clip gives none.
  void getColorParam(bool useStored, ColorParam* out) const;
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
  QString recIn;

  int size() const { return static_cast<int>(items.size()); }
  // The item at index; null outside 0..size-1.
  QSharedPointer<PlaylistItem> item(int index) const;
  // Appends a copy of the item.
  void appendItem(const PlaylistItem& item);
  // The clip of the first item that has one; null when none has.
  CClipDataNotifier* firstClip() const;
  // The frames of items 0..count-1 (-1: all items).
  int framesBefore(int count) const;
  std::vector<corvel::IClip*> getPlayItems() const;
  std::vector<std::pair<corvel::CTimecode, corvel::CTimecode>> getItemRanges() const;
  // One entry per item: a new ColorParam (the caller deletes it) of the
  // item's stored or computed parameters, or null without parameters.
  std::vector<corvel::EDL_PARAM> calcColorParams(bool useStored) const;

  // The setters store into the item at the index (an index outside the
  // list is ignored) or into the current item.
  void setItemColorParam(int index, const ColorParam& param);
  void setCurrentItemColorParam(const ColorParam& param) { setItemColorParam(currentIndex, param); }
  void setItemAnamorphic(int index, std::uint32_t value);
  void setCurrentItemAnamorphic(std::uint32_t value) { setItemAnamorphic(currentIndex, value); }
  void setItemFlip(int index, corvel::FLIP_TYPE value);
  void setCurrentItemFlip(corvel::FLIP_TYPE value) { setItemFlip(currentIndex, value); }
};
