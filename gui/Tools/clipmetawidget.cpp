/*
 * Draws a clip's name, metadata rows, stills and path into a widget. setClip and updateMeta only
 * refill the cached block and ask for a repaint; the drawing happens in paintEvent. It lends its
 * painter to drawMetaRows and drawThumbnails through m_painter, so those two work only while
 * paintEvent is running.
 */
#include "Tools/clipmetawidget.h"

#include "Engine/cclipdatanotifier.h"
#include "Tools/genpdfthread.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kBoxWidth = 128;
constexpr int kBoxHeight = 68;
// One box and a gap of 4 pixels.
constexpr int kBoxStep = 132;
constexpr int kRowHeight = 20;
constexpr int kRowsPerColumn = 8;

}  // namespace

ClipMetaWidget::ClipMetaWidget(QWidget* parent) : QWidget(parent) {}

ClipMetaWidget::~ClipMetaWidget() = default;

void ClipMetaWidget::setClip(CClipDataNotifier* clip, QStringList keys, int layout) {
  m_clip = clip;
  m_displayList = clip != nullptr ? clip->getMetadataList(1) : DisplayMetaList();
  m_block = ClipBlockInfo();
  {
    // Three stills whatever the layout: a later switch needs no new images.
    PdfManager manager;
    manager.fillClipBlock(clip, keys, 1, m_block);
  }
  m_metaKeys = keys;
  m_layout = layout;
  repaint();
}

void ClipMetaWidget::updateMeta(QStringList keys, int layout) {
  m_metaKeys = keys;
  m_layout = layout;
  PdfManager::fillMetaRows(m_displayList, m_metaKeys, m_layout, m_block.metaRows);
  repaint();
}

void ClipMetaWidget::paintEvent(QPaintEvent*) {
  if (m_clip == nullptr) return;
  QPainter painter(this);
  m_painter = &painter;
  const int w = width() - 8;
  painter.drawText(QRect(4, 4, w, 25), Qt::AlignLeft | Qt::AlignVCenter, m_block.clipName);
  QPoint p(20, 29);
  // The rows get what the stills leave over: room for three boxes when the layout is not 0, for
  // one box otherwise.
  const int column = m_layout != 0 ? w - 12 - 3 * kBoxStep : w - 12 - kBoxStep;
  drawMetaRows(p, column, m_layout);
  drawThumbnails(QPoint(p.x() + column, p.y()), m_block.thumbnails);
  // At least five rows are reserved, so the path line stays clear of the stills: 5 * 20 = 100
  // pixels against 68 + 20 = 88 for a box with its timecode. Eight is the most one column can
  // fill.
  p.ry() += qBound(5, static_cast<int>(m_block.metaRows.size()), 8) * kRowHeight;
  painter.drawText(QRect(p, QSize(w, 25)), Qt::AlignLeft | Qt::AlignVCenter, m_block.fullPath);
  m_painter = nullptr;
}

void ClipMetaWidget::drawMetaRows(QPoint at, int width, int layout) {
  const QList<QPair<QString, QString>>& rows = m_block.metaRows;
  // Only layout 0 may use a second column. Ten rows there give 8 and 2; in another layout the last
  // two are not drawn, and beyond 16 rows the rest is dropped in layout 0 too.
  const int columns = rows.size() > kRowsPerColumn && layout == 0 ? 2 : 1;
  const int cellWidth = width / columns;
  const QFontMetrics metrics = m_painter->fontMetrics();
  qsizetype next = 0;
  for (int k = 0; k < columns && next < rows.size(); ++k) {
    const int x = at.x() + k * cellWidth;
    int y = at.y();
    for (int row = 0; row < kRowsPerColumn && next < rows.size(); ++row, ++next) {
      const QRect cell(x, y, cellWidth, kRowHeight);
      const int half = cellWidth / 2;
      QRect keyRect = cell;
      keyRect.setRight(cell.left() + half);
      QRect valueRect = cell;
      valueRect.setLeft(cell.left() + half);
      m_painter->drawText(keyRect, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(rows[next].first, Qt::ElideRight, keyRect.width()));
      m_painter->drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(rows[next].second, Qt::ElideRight, valueRect.width()));
      y += kRowHeight;
    }
  }
}

void ClipMetaWidget::drawThumbnails(QPoint at, const QList<ClipThumbnail>& entries) {
  QPoint p = at;
  for (const ClipThumbnail& entry : entries) {
    const QRect box(p, QSize(kBoxWidth, kBoxHeight));
    m_painter->fillRect(box, Qt::black);
    const QImage picture = fitCatalogStill(entry.image, kBoxWidth, kBoxHeight);
    if (!picture.isNull()) {
      // A picture smaller than the box is centred and the black fill shows around it.
      if (picture.width() < kBoxWidth || picture.height() < kBoxHeight) {
        m_painter->drawImage(
            QPoint(box.x() + (kBoxWidth - picture.width()) / 2, box.y() + (kBoxHeight - picture.height()) / 2),
            picture);
      } else {
        m_painter->drawImage(box, picture);
      }
    }
    QRect band(box.left(), box.bottom(), box.width(), 0);
    band.setBottom(box.bottom() + kRowHeight);
    m_painter->drawText(band, Qt::AlignHCenter | Qt::AlignVCenter, catalogTimecodeText(entry.timecode));
    p.rx() += kBoxStep;
  }
}
