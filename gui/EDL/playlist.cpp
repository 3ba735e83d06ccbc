/*
 * Holds the cut points and picture settings of playlist items and flattens them into vectors for
 * playback. The clip, range and colour vectors each get one entry per item in list order, so the
 * same position in all three belongs to the same item. The out point is exclusive throughout:
 * durations subtract it directly, and play ranges end one frame before it.
 */
#include "EDL/playlist.h"

#include "Engine/cclipdatanotifier.h"

#include <fendrel/Clip.h>

PlaylistItem::PlaylistItem() {
  colorParam.ict_lut_name.clear();
  colorParam.oct_lut_name.clear();
  colorParam.hdr_in_name.clear();
  colorParam.hdr_yinv_name.clear();
  colorParam.hdr_out_name.clear();
}

// In 10 and out 35 give 25 frames, which playRange() expresses as 10 to 34.
int PlaylistItem::duration() const { return static_cast<int>((outPoint - inPoint).GetFrame()); }

PlaylistItem::PlayRange PlaylistItem::playRange() const {
  PlayRange range;
  // A missing clip leaves the pointer null, but the range is still filled in.
  if (clip != nullptr && clip->exists()) range.clip = clip->getIClip();
  range.in = inPoint;
  range.last = corvel::CTimecode(outPoint.GetFrame() - 1, outPoint.GetFrameMode());
  return range;
}

// The stored values are written first and replaced only if the clip delivers its defaults, so a
// failure on the way leaves the stored ones in place.
void PlaylistItem::getColorParam(bool useStored, ColorParam* out) const {
  if (out == nullptr) return;
  *out = colorParam;
  if (useStored || clip == nullptr || clip->getIClip() == nullptr) return;
  corvel::IClipMeta* meta = nullptr;
  if (corvel::Failed(clip->getIClip()->GetClipMeta(&meta)) || meta == nullptr) return;
  // Reading into a local keeps a failed call from leaving out half overwritten.
  ColorParam fromClip;
  if (meta->GetDefaultColorParam(0, &fromClip) == corvel::rc::OK) *out = fromClip;
}

Playlist::Playlist(QString id_, QString parentId_, QString name_, QString recIn_)
    : id(std::move(id_)), parentId(std::move(parentId_)), name(std::move(name_)), recIn(std::move(recIn_)) {}

QSharedPointer<PlaylistItem> Playlist::item(int index) const {
  if (index < 0 || index >= size()) return {};
  return items.at(index);
}

// The list gets its own copy, so later changes to value do not reach it.
void Playlist::appendItem(const PlaylistItem& value) { items.append(QSharedPointer<PlaylistItem>::create(value)); }

CClipDataNotifier* Playlist::firstClip() const {
  for (const auto& entry : items) {
    if (entry && entry->clip != nullptr) return entry->clip;
  }
  return nullptr;
}

int Playlist::framesBefore(int count) const {
  // A negative or too large count means the whole list: with durations 25, 10 and 40, a count of 2
  // gives 35 and -1 gives 75.
  const int n = count < 0 || count > size() ? size() : count;
  int frames = 0;
  for (int i = 0; i < n; ++i) frames += items.at(i)->duration();
  return frames;
}

std::vector<corvel::IClip*> Playlist::getPlayItems() const {
  std::vector<corvel::IClip*> clips;
  // Null clips are kept, since skipping them would shift the later entries against
  // getItemRanges().
  for (const auto& entry : items) clips.push_back(entry->playRange().clip);
  return clips;
}

std::vector<std::pair<corvel::CTimecode, corvel::CTimecode>> Playlist::getItemRanges() const {
  std::vector<std::pair<corvel::CTimecode, corvel::CTimecode>> ranges;
  for (const auto& entry : items) {
    const PlaylistItem::PlayRange range = entry->playRange();
    ranges.emplace_back(range.in, range.last);
  }
  return ranges;
}

std::vector<corvel::EDL_PARAM> Playlist::calcColorParams(bool useStored) const {
  std::vector<corvel::EDL_PARAM> params;
  for (const auto& entry : items) {
    corvel::EDL_PARAM param;
    // Without own parameters the colour pointer stays at its default; anamorphic and flip are
    // passed on either way.
    if (entry->haveParam) {
      param.colorParam = new ColorParam();
      entry->getColorParam(useStored, param.colorParam);
    }
    param.anamorphic = entry->anamorphic;
    param.flip = entry->flip;
    params.push_back(param);
  }
  return params;
}

void Playlist::setItemColorParam(int index, const ColorParam& param) {
  if (index < 0 || index >= size()) return;
  // Without this flag calcColorParams() would leave the new values out.
  items[index]->haveParam = true;
  items[index]->colorParam = param;
}

void Playlist::setItemAnamorphic(int index, std::uint32_t value) {
  if (index < 0 || index >= size()) return;
  items[index]->anamorphic = value;
}

void Playlist::setItemFlip(int index, corvel::FLIP_TYPE value) {
  if (index < 0 || index >= size()) return;
  items[index]->flip = value;
}
