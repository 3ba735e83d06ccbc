/*
 * Draws one clip as a thumbnail tile or a text tile. Setting a clip cuts the signal connections of
 * the former one, keeps the new one in a QPointer and schedules a repaint. Later thumbnail and
 * metadata signals only schedule further repaints, so painting reads the current values from the
 * clip instead of a copy. Both tiles share the helpers that size the widget, connect the signals
 * and fit the image.
 */
#include "ClipBrowser/cclipwidget.h"

#include "CommonUi/commonconstants.h"
#include "Engine/cclipdatanotifier.h"

#include <QPainter>

namespace {

const QColor kText(200, 200, 200);
const QColor kEmptyThumbnail(20, 20, 20);

// Follows the clip's thumbnail and metadata: the tile repaints on both.
void follow(QWidget* tile, CClipDataNotifier* clip) {
  // Null is a valid way to empty a tile, and there is nothing to connect then.
  if (clip == nullptr) return;
  // The empty qOverload picks the update() without arguments. It only queues a paint, so several
  // signals before the next paint cost one repaint.
  QObject::connect(clip, &CClipDataNotifier::sigNotifyClipThnUpdate, tile, qOverload<>(&QWidget::update));
  QObject::connect(clip, &CClipDataNotifier::sigNotifyClipMetaUpdate, tile, qOverload<>(&QWidget::update));
}

void prepareTile(QWidget* tile, const QSize& size) {
  tile->resize(size);
  // Clicks and the wheel reach the list view under the tile.
  tile->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The thumbnail fitted into the rectangle, keeping its proportions; a dark
// field while there is none.
void drawThumbnail(QPainter& painter, const QRect& area, CClipDataNotifier* clip) {
  // Filled before the image, so the strips a fitted image leaves free stay dark.
  painter.fillRect(area, kEmptyThumbnail);
  if (clip == nullptr || clip->thumbnail().isNull()) return;
  const QImage& image = clip->thumbnail();
  // In a 160x120 area, a 1920x1080 image becomes 160x90 and is centred with 15 pixels free above
  // and below.
  QSize fitted = image.size().scaled(area.size(), Qt::KeepAspectRatio);
  // A very long, thin image can round to nothing: 4000x1 fitted into 160x120 gives a height of 0.
  if (fitted.isEmpty()) return;
  const QRect target(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
                     fitted.width(), fitted.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, image);
}

QString timeText(const corvel::CTime& time) {
  // An invalid time gives no text, so the tile shows the label "Date: " alone.
  if (!time.IsValid()) return QString();
  // Fields are padded with zeros to a fixed width, as in 2024/03/05 07:08:09.
  return QStringLiteral("%1/%2/%3 %4:%5:%6")
      .arg(time.GetYear(), 4, 10, QLatin1Char('0'))
      .arg(time.GetMonth(), 2, 10, QLatin1Char('0'))
      .arg(time.GetDay(), 2, 10, QLatin1Char('0'))
      .arg(time.GetHour(), 2, 10, QLatin1Char('0'))
      .arg(time.GetMinute(), 2, 10, QLatin1Char('0'))
      .arg(time.GetSecond(), 2, 10, QLatin1Char('0'));
}

QString timecodeText(const corvel::CTimecode& timecode) {
  return QString::fromStdWString(timecode.GetString(true, false));
}

}  // namespace

CClipWidget::CClipWidget(QWidget* parent) : QWidget(parent) { prepareTile(this, kClipTileSize); }
CClipWidget::~CClipWidget() = default;

void CClipWidget::setClip(CClipDataNotifier* clip) {
  // Without this the tile would still repaint for the former clip, and setting the same clip twice
  // would double its connections. A clip already destroyed reads as null here, and Qt has dropped
  // its connections itself.
  if (m_clip != nullptr) disconnect(m_clip.data(), nullptr, this, nullptr);
  m_clip = clip;
  follow(this, clip);
  update();
}

CClipDataNotifier* CClipWidget::clip() const { return m_clip.data(); }

QString CClipWidget::caption() const { return m_clip != nullptr ? m_clip->clipName() : QString(); }

QRect CClipWidget::thumbnailRect() { return QRect(QPoint(4, 4), kThumbnailSize); }

void CClipWidget::paintEvent(QPaintEvent*) {
  // The tile is see-through: the delegate's row background (selection
  // colour included) shows around the thumbnail and the texts.
  if (m_clip == nullptr) return;
  QPainter painter(this);
  drawThumbnail(painter, thumbnailRect(), m_clip.data());
  painter.setPen(kText);
  // QRect::bottom() is the last row inside the rectangle, so adding 3 leaves two free rows between
  // the thumbnail and the name.
  const QRect captionRect(4, thumbnailRect().bottom() + 3, kCaptionSize.width(), kCaptionSize.height());
  painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter,
                   painter.fontMetrics().elidedText(caption(), Qt::ElideRight, captionRect.width()));
}

CTextClipWidget::CTextClipWidget(QWidget* parent) : QWidget(parent) { prepareTile(this, kTextTileSize); }
CTextClipWidget::~CTextClipWidget() = default;

void CTextClipWidget::setClip(CClipDataNotifier* clip) {
  if (m_clip != nullptr) disconnect(m_clip.data(), nullptr, this, nullptr);
  m_clip = clip;
  follow(this, clip);
  update();
}

CClipDataNotifier* CTextClipWidget::clip() const { return m_clip.data(); }

// Moved down by the caption height, because this tile has the name above the thumbnail.
QRect CTextClipWidget::thumbnailRect() { return QRect(QPoint(4, 4 + kCaptionSize.height()), kThumbnailSize); }

QStringList CTextClipWidget::texts() const {
  if (m_clip == nullptr) return {};
  CClipDataNotifier* clip = m_clip.data();
  const METADATE& meta = clip->metadata(1);
  // Both sides must be positive, otherwise the value stays empty rather than reading "0x0".
  const QString resolution =
      meta.width > 0 && meta.height > 0 ? QStringLiteral("%1x%2").arg(meta.width).arg(meta.height) : QString();
  // The order is the layout: paintEvent puts the first entry above the thumbnail and fills the
  // columns from the rest, six to a column.
  return {clip->clipName(),
          QStringLiteral("Date: ") + timeText(meta.creationDate),
          QStringLiteral("Start: ") + timecodeText(meta.startTimecode),
          QStringLiteral("Duration: ") + timecodeText(meta.durationTimecode),
          QStringLiteral("Codec: ") + meta.videoCodec,
          QStringLiteral("Camera: ") + meta.camera,
          QStringLiteral("Frame Rate: ") + meta.formatFps,
          QStringLiteral("Resolution: ") + resolution,
          QStringLiteral("ISO: ") + meta.isoSensitivity,
          QStringLiteral("Exposure Index: ") + meta.exposureIndex,
          QStringLiteral("White Balance: ") + meta.whiteBalance,
          QStringLiteral("Gamma: ") + meta.captureGamma};
}

void CTextClipWidget::paintEvent(QPaintEvent*) {
  if (m_clip == nullptr) return;
  QPainter painter(this);
  drawThumbnail(painter, thumbnailRect(), m_clip.data());
  painter.setPen(kText);
  const QStringList lines = texts();
  if (lines.isEmpty()) return;
  // The name above the thumbnail; the values in two columns beside it.
  painter.drawText(QRect(4, 2, width() - 8, kCaptionSize.height()), Qt::AlignLeft | Qt::AlignVCenter, lines.first());
  const int left = thumbnailRect().right() + 10;
  const int lineHeight = qMax(painter.fontMetrics().height(), 12);
  const int columnWidth = kTextAreaSize.width() / 2;
  for (int i = 1; i < lines.size(); ++i) {
    // Entry 0 is the name, so values count from 1: entry 1 (date) lands in row 0 of column 0,
    // entry 7 (resolution) in row 0 of column 1, entry 11 (gamma) in row 4 of column 1.
    const int row = (i - 1) % 6;
    const int column = (i - 1) / 6;
    // The cell is 6 pixels narrower than its column, which keeps a long left value off the right
    // one.
    const QRect cell(left + column * columnWidth, thumbnailRect().top() + row * (lineHeight + 8), columnWidth - 6,
                     lineHeight);
    painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(lines.at(i), Qt::ElideRight, cell.width()));
  }
}
