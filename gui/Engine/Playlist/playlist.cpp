/*
 * Keeps the edit points, texts, clip link, colour settings and thumbnail of playlist items and
 * does the timeline arithmetic over the ordered list. An item's out point is exclusive, while
 * clips and the player are given an inclusive last frame, so the conversions by one frame sit in
 * onClipReady and playRange. An item starts unlinked with texts from an EDL event. setClip then
 * attaches a clip, and onClipReady turns texts or given marks into points. Playlists hold items by
 * shared pointer, so a record can stand in two lists.
 */
#include "Engine/Playlist/playlist.h"

#include "Engine/cclipdatanotifier.h"
#include "Engine/Grading/paramcalculator.h"

#include <fendrel/Clip.h>

#include <QColor>
#include <QFileInfo>
#include <QPainter>

namespace {

QString tcText(const corvel::CTimecode& tc) { return QString::fromStdWString(tc.GetString(true, false)); }

// The grey placeholder of an unlinked item; drawn once and shared.
const QPixmap& notLinkedPlaceholder() {
  // Built on the first call and not at program start, because a QPixmap needs the running GUI
  // application.
  static const QPixmap picture = [] {
    QPixmap pixmap(PlaylistItem::kThumbWidth, PlaylistItem::kThumbHeight);
    pixmap.fill(QColor(85, 86, 84, 255));
    QPainter painter(&pixmap);
    painter.setPen(QColor(160, 160, 160, 255));
    painter.drawText(QPoint(8, 18), QStringLiteral("Not Linked"));
    return pixmap;
  }();
  return picture;
}

// The mode has to be set first: readEdlTime reads the label in the mode tc already has.
void parseInto(corvel::CTimecode& tc, const QString& text, corvel::FRAMEMODE mode) {
  tc.SetFrameMode(mode);
  readEdlTime(tc, text);
}

}  // namespace

bool readEdlTime(corvel::CTimecode& tc, const QString& text) {
  QString label = text;
  label.replace(QLatin1Char(';'), QLatin1Char(':')).replace(QLatin1Char(','), QLatin1Char(':'));
  // Parsing goes into a scratch timecode, so a failed read cannot leave tc half changed.
  // "01:00:00;12" arrives here as "01:00:00:12".
  corvel::CTimecode read(0, tc.GetFrameMode());
  if (!read.SetString(label.toStdWString(), false)) return false;
  tc = read;
  return true;
}

// The entry takes the raw pointer before the move. The record itself stays where it is when
// m_owned grows, so the entry's pointer holds as long as the list does. Null parameters get an
// entry but no owned record.
void EdlParamList::append(std::unique_ptr<ColorParam> param, std::uint32_t anamorphic, corvel::FLIP_TYPE flip) {
  m_params.push_back(corvel::EDL_PARAM{param.get(), anamorphic, flip});
  if (param) m_owned.push_back(std::move(param));
}

// ---- PlaylistItem ----

PlaylistItem::PlaylistItem() {
  colorParam.ict_lut_name.clear();
  colorParam.oct_lut_name.clear();
  colorParam.hdr_in_name.clear();
  colorParam.hdr_yinv_name.clear();
  colorParam.hdr_out_name.clear();
  // Kept apart from thumbnail so that showNotLinkedPicture can bring it back after a clip's
  // picture has replaced it.
  notLinkedPicture = notLinkedPlaceholder();
  thumbnail = notLinkedPicture;
}

// No extra frame is added because outPoint is exclusive: in at frame 100 and out at 124 gives 24
// frames.
int PlaylistItem::duration() const { return static_cast<int>((outPoint - inPoint).GetFrame()); }

QString PlaylistItem::durationText() const {
  return tcText(corvel::CTimecode(static_cast<std::uint32_t>(duration()), inPoint.GetFrameMode()));
}

// Turns the exclusive out point into the player's inclusive last frame, so out 124 becomes last
// 123. The range is filled even when the clip stays null.
PlaylistItem::PlayRange PlaylistItem::playRange() const {
  PlayRange range;
  if (clip != nullptr && clip->exists()) range.clip = clip->getIClip();
  range.in = inPoint;
  range.last = corvel::CTimecode(outPoint.GetFrame() - 1, outPoint.GetFrameMode());
  return range;
}

QString PlaylistItem::inPointText() const { return inPoint.IsValid() ? tcText(inPoint) : inText; }

QString PlaylistItem::outPointText() const { return outPoint.IsValid() ? tcText(outPoint) : outText; }

void PlaylistItem::parseInPoint(const QString& text, corvel::FRAMEMODE mode) { parseInto(inPoint, text, mode); }

void PlaylistItem::parseOutPoint(const QString& text, corvel::FRAMEMODE mode) { parseInto(outPoint, text, mode); }

void PlaylistItem::setInOutText(const QString& in, const QString& out) {
  inText = in;
  outText = out;
}

// The text must follow the point, since onClipReady parses a non-empty text again and would
// otherwise bring back the old mark.
void PlaylistItem::setMarkIn(const corvel::CTimecode& tc) {
  inPoint = tc;
  inText = tcText(tc);
}

void PlaylistItem::setMarkOut(const corvel::CTimecode& tc) {
  outPoint = tc;
  outText = tcText(tc);
}

// The two flags are stored with the item so that the manager's mixing check can read them without
// asking the clip. The previous clip is not released here.
void PlaylistItem::setClip(CClipDataNotifier* value) {
  clip = value;
  isHelvo = value != nullptr && value->isHelvoClip();
  isRaw = value != nullptr && value->isRawClip();
}

void PlaylistItem::applyEdlData(const EdlItemData& data) {
  marksGiven = false;
  linkClaimed = false;
  edlData = data;
  // An item with a path keeps its own edit texts; the event's source times count just for an
  // unlinked one.
  if (path.isEmpty()) {
    inText = data.srcIn;
    outText = data.srcOut;
  }
  const auto mode = static_cast<corvel::FRAMEMODE>(data.frameMode);
  parseInPoint(inText, mode);
  parseOutPoint(outText, mode);
  clipName = data.reelName;
  clip = nullptr;
  widget = nullptr;
  paramSettingData.cinema.input.lut.editChannel = 0;
}

// Needs setClip first. Points come from the item's texts, or from the clip where a text is empty;
// marks handed over with the item override both.
void PlaylistItem::onClipReady() {
  if (clip == nullptr) return;
  path = clip->clipPath();
  clipName = QFileInfo(path).fileName();
  const corvel::FRAMEMODE mode = clip->metadata(clip->timecodeSource()).startTimecode.GetFrameMode();
  if (inText.isEmpty()) {
    inPoint = clip->getInTimecode(2, true);
  } else {
    parseInPoint(inText, mode);
  }
  if (outText.isEmpty()) {
    outPoint = clip->getOutTimecode(2, true);
    // The clip reports its last frame, the item stores one past it: 123 becomes 124.
    outPoint.Offset(1);
  } else {
    parseOutPoint(outText, mode);
  }
  // The marks serve once. Their texts are rewritten too, so a later call parses the same points
  // instead of returning to older ones.
  if (marksGiven) {
    marksGiven = false;
    inPoint = markIn;
    outPoint = corvel::CTimecode(markOut.GetFrame() + 1, markOut.GetFrameMode());
    inText = tcText(inPoint);
    outText = tcText(outPoint);
  }
  clip->setEdlMarkIn(inPoint);
  corvel::CTimecode last = outPoint;
  last.Offset(-1);
  clip->setEdlMarkOut(last);
}

void PlaylistItem::getColorParam(bool useStored, ColorParam* out) const {
  if (out == nullptr) return;
  *out = colorParam;
  // out already holds the stored colours here, which is the full answer for both early exits.
  if (useStored || clip == nullptr) return;
  ParamCalculator calculator;
  calculator.applyColorParam(clip, &colorParam, out);
}

void PlaylistItem::updateThumbnail() {
  if (clip == nullptr) return;
  const QImage canvas = letterboxThumbnail(clip->thumbnailPixmap().toImage());
  if (canvas.isNull()) return;
  thumbnailCanvas = QPixmap::fromImage(canvas);
  thumbnail = thumbnailCanvas;
  if (widget != nullptr) widget->setThumbnail(thumbnail);
}

QImage letterboxThumbnail(const QImage& picture) {
  const int w = picture.width();
  const int h = picture.height();
  if (picture.isNull() || w <= 0 || h <= 0) return QImage();
  QImage canvas(PlaylistItem::kThumbWidth, PlaylistItem::kThumbHeight, QImage::Format_RGB32);
  canvas.fill(QColor(0, 0, 0, 255));
  int tw = PlaylistItem::kThumbWidth;
  // 1920 x 1080 gives 1080 * 144 / 1920 = 81 and fits. 1440 x 1080 gives 108, above 83, so the
  // height becomes 83 and the width 1440 * 83 / 1080 = 110. The products are 64 bit so that large
  // pictures do not overflow.
  int th = static_cast<int>(static_cast<std::int64_t>(h) * PlaylistItem::kThumbWidth / w);
  if (th > PlaylistItem::kThumbHeight) {
    tw = static_cast<int>(static_cast<std::int64_t>(w) * PlaylistItem::kThumbHeight / h);
    th = PlaylistItem::kThumbHeight;
  }
  if (tw <= 0 || th <= 0) return canvas;  // a sliver: nothing to draw
  const QImage scaled = picture.scaled(tw, th, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter painter(&canvas);
  // Centred by the size scaled() really returned, which keeping the aspect ratio can make smaller
  // than tw x th.
  painter.drawImage((PlaylistItem::kThumbWidth - scaled.width()) / 2,
                    (PlaylistItem::kThumbHeight - scaled.height()) / 2, scaled);
  return canvas;
}

// ---- Playlist ----

Playlist::Playlist(QString id_, QString parentId_, QString name_, QString recIn_)
    : id(std::move(id_)), parentId(std::move(parentId_)), name(std::move(name_)), recIn(std::move(recIn_)) {}

QSharedPointer<PlaylistItem> Playlist::item(int index) const {
  if (index < 0 || index >= size()) return {};
  return items.at(index);
}

void Playlist::appendItem(const PlaylistItem& value) { items.append(QSharedPointer<PlaylistItem>::create(value)); }

void Playlist::insertItem(int index, const PlaylistItem& value) {
  const int at = index < 0 ? 0 : (index > size() ? size() : index);
  items.insert(at, QSharedPointer<PlaylistItem>::create(value));
}

void Playlist::removeItem(int index) {
  if (index < 0 || index >= size()) return;
  items.removeAt(index);
}

void Playlist::moveItem(int from, int to) {
  if (from < 0 || from >= size() || to < 0 || to >= size() || from == to) return;
  items.move(from, to);
}

// An item whose index is not named drops out: indexes 2, 0 on three items leave two.
void Playlist::reorderItems(const QList<int>& indexes) {
  QList<QSharedPointer<PlaylistItem>> reordered;
  reordered.reserve(indexes.size());
  for (const int index : indexes) {
    if (index >= 0 && index < size()) reordered.append(items.at(index));
  }
  items = std::move(reordered);
}

// The lists stay separate while the records are common: an edit to an item shows in both
// playlists, an insertion or removal in one.
void Playlist::shareItems(const QSharedPointer<Playlist>& source) {
  if (source) items = source->items;
}

void Playlist::setCurrent(int index, int frame) {
  currentIndex = index;
  currentFrame = frame;
}

// An index outside the list keeps the clip remembered last.
CClipDataNotifier* Playlist::updateCurrentClip() {
  if (currentIndex >= 0 && currentIndex < size()) currentClip = items.at(currentIndex)->clip;
  return currentClip;
}

CClipDataNotifier* Playlist::firstClip() const {
  for (const auto& entry : items) {
    if (entry && entry->clip != nullptr) return entry->clip;
  }
  return nullptr;
}

bool Playlist::hasLinkedClip() const { return firstClip() != nullptr; }

// With durations 24, 48 and 10, a count of 2 gives 72, the start frame of item 2. A count above
// the size also takes all items.
int Playlist::framesBefore(int count) const {
  const int n = count < 0 || count > size() ? size() : count;
  int frames = 0;
  for (int i = 0; i < n; ++i) frames += items.at(i)->duration();
  return frames;
}

void Playlist::getItemStartFrames(QList<int>& starts, QList<int>& missing) const {
  int start = 0;
  for (const auto& entry : items) {
    starts.append(start);
    // An item without a usable clip still takes up its duration, so the items behind it keep their
    // start frames.
    if (entry->clip == nullptr || !entry->clip->exists()) missing.append(start);
    start += entry->duration();
  }
}

std::vector<corvel::IClip*> Playlist::getPlayItems() const {
  std::vector<corvel::IClip*> clips;
  clips.reserve(items.size());
  // A missing clip goes in as null, which keeps the positions equal to those of getItemRanges and
  // calcColorParams.
  for (const auto& entry : items) clips.push_back(entry->playRange().clip);
  return clips;
}

std::vector<std::pair<corvel::CTimecode, corvel::CTimecode>> Playlist::getItemRanges() const {
  std::vector<std::pair<corvel::CTimecode, corvel::CTimecode>> ranges;
  ranges.reserve(items.size());
  for (const auto& entry : items) {
    const PlaylistItem::PlayRange range = entry->playRange();
    ranges.emplace_back(range.in, range.last);
  }
  return ranges;
}

EdlParamList Playlist::calcColorParams(bool useStored) const {
  EdlParamList params;
  for (const auto& entry : items) {
    std::unique_ptr<ColorParam> param;
    if (entry->haveParam) {
      param = std::make_unique<ColorParam>();
      entry->getColorParam(useStored, param.get());
    }
    params.append(std::move(param), entry->anamorphic, entry->flip);
  }
  return params;
}

void Playlist::setItemColorParam(int index, const ColorParam& param) {
  if (index < 0 || index >= size()) return;
  items[index]->haveParam = true;
  items[index]->colorParam = param;
  // Called after the values are stored, because the listener reads them back from the item.
  if (itemParamChanged) itemParamChanged(index);
}

void Playlist::setItemAnamorphic(int index, std::uint32_t value) {
  if (index < 0 || index >= size()) return;
  items[index]->anamorphic = value;
  if (itemParamChanged) itemParamChanged(index);
}

void Playlist::setItemFlip(int index, corvel::FLIP_TYPE value) {
  if (index < 0 || index >= size()) return;
  items[index]->flip = value;
  if (itemParamChanged) itemParamChanged(index);
}
