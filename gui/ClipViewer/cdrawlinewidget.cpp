/*
 * Keeps one frame column and one frame row and draws them as lines over the picture area,
 * translating between frame pixels and widget pixels through the picture area's current layout.
 * lineX() and lineY() go from frame to widget, columnAt() and rowAt() go back. Painting, grabbing
 * and the cursor shape each ask for the line positions afresh, so no widget coordinates are stored
 * that a zoom or pan could make stale. A press sets the drag flags, moves act on them and a
 * release clears them; only a drag emits sigGuidesMoved, while setGuides() is silent.
 */
#include "ClipViewer/cdrawlinewidget.h"

#include "ClipViewer/cviewradar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The guide lines' colour over the picture.
const QColor kGuideColour(255, 255, 0);

}  // namespace

CDrawLineWidget::CDrawLineWidget(CViewRadar* picture) : QWidget(picture), m_picture(picture) {
  setObjectName(QStringLiteral("lineWaveGuides"));
  setAttribute(Qt::WA_NoSystemBackground);
  // Without tracking, moves would arrive only with a button held and the cursor could not change
  // while hovering over a line.
  setMouseTracking(true);
  setGeometry(picture->rect());
  // Qt does not resize a child with its parent, so the filter watches for the picture area's
  // resizes.
  picture->installEventFilter(this);
}

bool CDrawLineWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_picture && event->type() == QEvent::Resize) setGeometry(m_picture->rect());
  return QWidget::eventFilter(watched, event);
}

void CDrawLineWidget::setGuides(int column, int row) {
  // The values are stored unclamped; lineX() and lineY() limit them to the frame when they are
  // used, so -1 also stays -1.
  if (column == m_column && row == m_row) return;
  m_column = column;
  m_row = row;
  update();
}

QSize CDrawLineWidget::frameSize() const {
  const ViewLayout* l = m_picture->viewLayout();
  // The mapping functions divide by the source and target sizes, so an empty rectangle counts as
  // having no frame.
  if (l == nullptr || l->imageRect.isEmpty() || l->targetRect.isEmpty() || l->sourceRect.isEmpty()) return {};
  // The image is the frame stretched by the anamorphic factor.
  return {static_cast<int>(std::lround(l->imageRect.width() / l->anamorphicFactor())), l->imageRect.height()};
}

int CDrawLineWidget::lineX() const {
  const QSize frame = frameSize();
  if (frame.isEmpty()) return -1;
  const ViewLayout& l = *m_picture->viewLayout();
  const int column = m_column < 0 ? frame.width() / 2 : std::min(m_column, frame.width() - 1);
  // The middle of the column, in the image and then in the widget.
  const double ix = (column + 0.5) * l.anamorphicFactor();
  const double x = l.targetRect.left() + (ix - l.sourceRect.left()) * l.targetRect.width() / l.sourceRect.width();
  const int px = static_cast<int>(std::floor(x));
  // A column outside the zoomed or panned part gives -1, which painting and grabbing take as no
  // line. QRect::right() is the last pixel inside, hence the inclusive test.
  return px >= l.targetRect.left() && px <= l.targetRect.right() ? px : -1;
}

int CDrawLineWidget::lineY() const {
  const QSize frame = frameSize();
  if (frame.isEmpty()) return -1;
  const ViewLayout& l = *m_picture->viewLayout();
  const int row = m_row < 0 ? frame.height() / 2 : std::min(m_row, frame.height() - 1);
  const double y = l.targetRect.top() + (row + 0.5 - l.sourceRect.top()) * l.targetRect.height() / l.sourceRect.height();
  const int py = static_cast<int>(std::floor(y));
  return py >= l.targetRect.top() && py <= l.targetRect.bottom() ? py : -1;
}

// Needs a layout with a frame, which mouseMoveEvent() checks before calling.
int CDrawLineWidget::columnAt(int x) const {
  const QSize frame = frameSize();
  const ViewLayout& l = *m_picture->viewLayout();
  // A line dragged past the picture stays on its edge, where it is seen.
  x = std::clamp(x, l.targetRect.left(), l.targetRect.right());
  const double ix = l.sourceRect.left() + (x + 0.5 - l.targetRect.left()) * l.sourceRect.width() / l.targetRect.width();
  const auto column = static_cast<int>(std::floor(ix / l.anamorphicFactor()));
  // Rounding in frameSize() can leave the last pixel one column too far: an image 101 wide at
  // factor 1.5 has 67 columns, but its pixel 100 gives 100.5 / 1.5 = 67, held to 66.
  return std::clamp(column, 0, frame.width() - 1);
}

int CDrawLineWidget::rowAt(int y) const {
  const QSize frame = frameSize();
  const ViewLayout& l = *m_picture->viewLayout();
  y = std::clamp(y, l.targetRect.top(), l.targetRect.bottom());
  const double iy = l.sourceRect.top() + (y + 0.5 - l.targetRect.top()) * l.sourceRect.height() / l.targetRect.height();
  return std::clamp(static_cast<int>(std::floor(iy)), 0, frame.height() - 1);
}

void CDrawLineWidget::paintEvent(QPaintEvent*) {
  const int x = lineX();
  const int y = lineY();
  // One visible line proves that a layout exists, so the pointer can be used below.
  if (x < 0 && y < 0) return;
  const QRect& target = m_picture->viewLayout()->targetRect;
  QPainter painter(this);
  painter.setPen(QPen(kGuideColour, 1));
  if (x >= 0) painter.drawLine(x, target.top(), x, target.bottom());
  if (y >= 0) painter.drawLine(target.left(), y, target.right(), y);
}

void CDrawLineWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::LeftButton) {
    const int x = lineX();
    const int y = lineY();
    m_dragColumn = x >= 0 && std::abs(pos.x() - x) < kGrab;
    m_dragRow = y >= 0 && std::abs(pos.y() - y) < kGrab;
  }
  // Anything but a line goes on to the picture area.
  if (!isLineDragging()) event->ignore();
}

void CDrawLineWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (!isLineDragging() || !event->buttons().testFlag(Qt::LeftButton) || frameSize().isEmpty()) {
    followCursor(pos);
    event->ignore();
    return;
  }
  // The line not being dragged passes its stored value through, so a -1 keeps meaning the middle.
  const int column = m_dragColumn ? columnAt(pos.x()) : m_column;
  const int row = m_dragRow ? rowAt(pos.y()) : m_row;
  if (column == m_column && row == m_row) return;
  setGuides(column, row);
  emit sigGuidesMoved(m_column, m_row);
}

void CDrawLineWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (!isLineDragging()) {
    event->ignore();
    return;
  }
  m_dragColumn = false;
  m_dragRow = false;
  followCursor(event->position().toPoint());
}

void CDrawLineWidget::followCursor(const QPoint& pos) {
  const int x = lineX();
  const int y = lineY();
  const bool onColumn = x >= 0 && std::abs(pos.x() - x) < kGrab;
  const bool onRow = y >= 0 && std::abs(pos.y() - y) < kGrab;
  if (onColumn || onRow) {
    setCursor(onColumn && onRow ? Qt::SizeAllCursor : onColumn ? Qt::SplitHCursor : Qt::SplitVCursor);
    m_ownCursor = true;
  } else if (m_ownCursor) {
    // Only a cursor set here is taken back, after which the widget shows its parent's cursor
    // again.
    unsetCursor();
    m_ownCursor = false;
  }
}
