// The picture area's mouse handling: panning the picture, dragging the
// outline inside the navigation radar or the radar box itself, dragging the
// split divider, and the double click that asks for full screen. A drag's
// reference point advances only by the distance actually applied, so a drag
// held against an edge reverses at once.
#include "ClipViewer/cviewradar.h"

#include "ClipViewer/cdrawlinewidget.h"

#include <QCursor>
#include <QMouseEvent>

#include <algorithm>
#include <cstdlib>

namespace {

// Within this many pixels (exclusive) of the divider the divider is grabbed.
constexpr int kDividerGrab = 3;
// Pan and divider moves shorter than this do nothing.
constexpr int kMinMove = 3;

}  // namespace

// Truncates to a whole widget column: a target starting at column 100 and 400 wide, with
// dividerPos 0.25, gives 200. It reads m_layout without a test, so a caller must have ruled out
// null first, as the mouse handlers below do.
int CViewRadar::dividerColumn() const {
  const QRect& t = m_layout->targetRect;
  return t.left() + static_cast<int>(t.width() * m_layout->dividerPos);
}

void CViewRadar::restoreCursor() {
  m_cursorChanged = false;
  unsetCursor();
}

void CViewRadar::clearDragState() {
  m_draggingRadar = false;
  m_draggingDivider = false;
  m_panning = false;
  if (m_cursorChanged) restoreCursor();
}

void CViewRadar::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (m_layout == nullptr || event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  // The radar is tested first, so a press on it starts a radar drag even where the divider runs
  // through the same spot.
  if (m_radarShown && m_layout->radarRect.contains(pos)) {
    m_draggingRadar = true;
  } else {
    if (m_splitMode) {
      m_lastMousePos = pos;
      if (std::abs(pos.x() - dividerColumn()) < kDividerGrab) m_draggingDivider = true;
    }
    m_panning = !m_draggingDivider;
  }
  m_lastMousePos = pos;
  const QRect& source = m_layout->sourceRect;
  const QRect& image = m_layout->imageRect;
  if (m_draggingDivider || (source.width() >= image.width() && source.height() >= image.height())) return;
  m_cursorChanged = true;
  setCursor(Qt::OpenHandCursor);
}

void CViewRadar::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  // A guide line of the line waveforms being dragged keeps the move.
  const auto* guides = findChild<CDrawLineWidget*>();
  const bool lineBusy = guides != nullptr && guides->isLineDragging();
  if (m_layout == nullptr) return;
  const QPoint pos = event->position().toPoint();
  // With the left button down the move ends here whether or not a drag is running, so the hover
  // code below cannot change a drag's cursor.
  if (event->buttons().testFlag(Qt::LeftButton) && !lineBusy) {
    if (m_draggingRadar && m_radarShown) {
      dragRadar(pos);
    } else if (m_draggingDivider) {
      dragDivider(pos);
    } else if (m_panning) {
      pan(pos);
    }
    return;
  }
  if (!m_splitMode) return;
  if (std::abs(pos.x() - dividerColumn()) < kDividerGrab) {
    if (!m_cursorChanged) {
      m_cursorChanged = true;
      setCursor(Qt::SplitHCursor);
    }
  } else if (m_cursorChanged) {
    restoreCursor();
  }
}

// Each call chooses between outline and box by where the reference point lies. The choice stays
// stable through a drag because the point moves by the same step as the rectangle it grabbed.
// Moves of at most one pixel on both axes leave the point alone, so they add up.
void CViewRadar::dragRadar(const QPoint& pos) {
  ViewLayout& l = *m_layout;
  int dx = pos.x() - m_lastMousePos.x();
  int dy = pos.y() - m_lastMousePos.y();
  if (std::abs(dx) <= 1 && std::abs(dy) <= 1) return;
  const QRect radar = l.radarRect;
  if (l.viewportRect.contains(m_lastMousePos)) {
    // The outline inside the box: the visible part of the picture.
    const QRect view = l.viewportRect;
    dx = std::clamp(dx, radar.left() - view.left(), radar.right() - view.right());
    dy = std::clamp(dy, radar.top() - view.top(), radar.bottom() - view.bottom());
    bool moved = false;
    if (dx != 0) {
      // The fraction is stored first and the outline then goes where that fraction truncates to,
      // so offsetX and the drawn outline agree. With the box at 20, 200 wide, and the outline at
      // 60, a dx of 10 gives 50 / 200 = 0.25 and a step of 10.
      l.offsetX = static_cast<float>(view.left() + dx - radar.left()) / static_cast<float>(radar.width());
      const int s = radar.left() + static_cast<int>(static_cast<float>(radar.width()) * l.offsetX) - view.left();
      l.viewportRect.translate(s, 0);
      m_lastMousePos.rx() += s;
      moved = true;
    }
    if (dy != 0) {
      l.offsetY = static_cast<float>(view.top() + dy - radar.top()) / static_cast<float>(radar.height());
      const int s = radar.top() + static_cast<int>(static_cast<float>(radar.height()) * l.offsetY) - view.top();
      l.viewportRect.translate(0, s);
      m_lastMousePos.ry() += s;
      moved = true;
    }
    if (!moved) return;
    const int W = l.imageRect.width();
    const int H = l.imageRect.height();
    // The same fraction places the source in image pixels, cut back if it would run over the edge:
    // 0.25 of 1920 is 480, but a source 1500 wide can start at 420 at most, and offsetX becomes
    // 0.21875.
    int sx = static_cast<int>(static_cast<float>(W) * l.offsetX);
    if (sx + l.sourceRect.width() > W) {
      sx = W - l.sourceRect.width();
      l.offsetX = static_cast<float>(sx) / static_cast<float>(W);
    }
    int sy = static_cast<int>(static_cast<float>(H) * l.offsetY);
    if (sy + l.sourceRect.height() > H) {
      sy = H - l.sourceRect.height();
      l.offsetY = static_cast<float>(sy) / static_cast<float>(H);
    }
    l.sourceRect.moveTo(sx, sy);
    l.center = l.sourceRect.center();
    updateAllViews();
    return;
  }
  // The box itself, kept 2 pixels inside the widget.
  const QRect& widget = l.widgetRect;
  dx = std::clamp(dx, widget.left() + 2 - radar.left(), widget.right() - 2 - radar.right());
  dy = std::clamp(dy, widget.top() + 2 - radar.top(), widget.bottom() - 2 - radar.bottom());
  bool moved = false;
  if (dx != 0) {
    // radarX places the box's right edge as a share of the widget width less 4. In a widget 804
    // wide from 0, a right edge at 399 moved by 2 gives 400 / 800 = 0.5, and the reverse formula
    // below returns the step of 2.
    l.radarX = static_cast<float>(radar.right() + dx - widget.left() - 1) / static_cast<float>(widget.width() - 4);
    int s = static_cast<int>(static_cast<float>(widget.width() - 4) * l.radarX) + widget.left() - radar.right() + 1;
    s = std::max(s, widget.left() + 2 - radar.left());
    l.radarRect.translate(s, 0);
    l.viewportRect.translate(s, 0);
    m_lastMousePos.rx() += s;
    moved = true;
  }
  if (dy != 0) {
    l.radarY = static_cast<float>(radar.bottom() + dy - widget.top() - 1) / static_cast<float>(widget.height() - 4);
    int s = static_cast<int>(static_cast<float>(widget.height() - 4) * l.radarY) + widget.top() - radar.bottom() + 1;
    s = std::max(s, widget.top() + 2 - radar.top());
    l.radarRect.translate(0, s);
    l.viewportRect.translate(0, s);
    m_lastMousePos.ry() += s;
    moved = true;
  }
  if (moved) updateAllViews();
}

void CViewRadar::dragDivider(const QPoint& pos) {
  ViewLayout& l = *m_layout;
  if (std::abs(pos.x() - m_lastMousePos.x()) < kMinMove) return;
  const QRect& t = l.targetRect;
  if (t.width() <= 0) return;
  const int before = m_lastMousePos.x() - t.left();
  // The divider goes to the pointer's own column, held inside the target. With a target from 100,
  // 400 wide, a pointer at 700 gives 399, a dividerPos of 0.9975 and a reference point of 499.
  const int after = std::clamp(pos.x() - t.left(), 0, t.width() - 1);
  if (after == before) return;
  l.dividerPos = static_cast<float>(after) / static_cast<float>(t.width());
  m_lastMousePos.rx() += after - before;
  refresh(false);
}

// The picture follows the pointer, so the source rectangle moves the opposite way. In each axis g
// is the move in image pixels and s the widget pixels really used; only s is added to the
// reference point.
void CViewRadar::pan(const QPoint& pos) {
  ViewLayout& l = *m_layout;
  const int dx = pos.x() - m_lastMousePos.x();
  const int dy = pos.y() - m_lastMousePos.y();
  const QRect& image = l.imageRect;
  const QRect& target = l.targetRect;
  const int W = image.width();
  const int H = image.height();
  bool moved = false;
  if (l.sourceRect.width() < W && std::abs(dx) >= kMinMove && target.width() > 0) {
    QRect& source = l.sourceRect;
    // Division drops fractions: with 100 image pixels shown on 800 widget pixels, a dx of 3 gives
    // g = 0 and nothing moves. The reference point stays, so once dx reaches 8 the picture moves
    // by one image pixel.
    int g = static_cast<int>(static_cast<qint64>(dx) * source.width() / target.width());
    const int pastRight = source.right() - image.right();
    if (g < pastRight) {
      // Held at the right edge of the image.
      if (source.right() != image.right()) {
        // With 960 image pixels on 480 widget pixels and 30 still hidden at the right, a dx of -40
        // asks for 80 but only 30 are used, which makes s = -15.
        const int s = static_cast<int>(static_cast<qint64>(target.width()) * pastRight / source.width());
        if (s != 0) {
          l.offsetX = static_cast<float>(source.left() + image.right() - source.right()) / static_cast<float>(W);
          l.viewportRect.moveRight(l.radarRect.right());
          source.moveRight(image.right());
          m_lastMousePos.rx() += s;
          moved = true;
        }
      }
    } else {
      g = std::min(g, source.left());
      if (g != 0) {
        const int s = static_cast<int>(static_cast<qint64>(g) * target.width() / source.width());
        if (s != 0) {
          l.offsetX = static_cast<float>(source.left() - g) / static_cast<float>(W);
          l.viewportRect.moveLeft(l.radarRect.left() + static_cast<int>(static_cast<float>(l.radarRect.width()) * l.offsetX));
          source.moveLeft(static_cast<int>(static_cast<float>(W) * l.offsetX));
          m_lastMousePos.rx() += s;
          moved = true;
        }
      }
    }
  }
  if (l.sourceRect.height() < H && std::abs(dy) >= kMinMove && target.height() > 0) {
    QRect& source = l.sourceRect;
    int g = static_cast<int>(static_cast<qint64>(dy) * source.height() / target.height());
    const int pastBottom = source.bottom() - image.bottom();
    // Past the bottom, outline and source both go flush with the lower edges; otherwise g is
    // limited by source.top(), the rows still hidden above.
    if (g < pastBottom) {
      if (source.bottom() != image.bottom()) {
        const int s = static_cast<int>(static_cast<qint64>(target.height()) * pastBottom / source.height());
        if (s != 0) {
          l.offsetY = static_cast<float>(source.top() + image.bottom() - source.bottom()) / static_cast<float>(H);
          l.viewportRect.moveBottom(l.radarRect.bottom());
          source.moveBottom(image.bottom());
          m_lastMousePos.ry() += s;
          moved = true;
        }
      }
    } else {
      g = std::min(g, source.top());
      if (g != 0) {
        const int s = static_cast<int>(static_cast<qint64>(g) * target.height() / source.height());
        if (s != 0) {
          l.offsetY = static_cast<float>(source.top() - g) / static_cast<float>(H);
          l.viewportRect.moveTop(l.radarRect.top() + static_cast<int>(static_cast<float>(l.radarRect.height()) * l.offsetY));
          source.moveTop(static_cast<int>(static_cast<float>(H) * l.offsetY));
          m_lastMousePos.ry() += s;
          moved = true;
        }
      }
    }
  }
  if (!moved) return;
  l.center = l.sourceRect.center();
  updateAllViews();
}

void CViewRadar::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // After a divider drag the cursor stays, as the pointer is normally still on the divider, and
  // the next hover move decides. The test reads m_draggingDivider, so it must come before the
  // flags are cleared.
  if (!m_draggingDivider && m_cursorChanged) restoreCursor();
  m_draggingRadar = false;
  m_draggingDivider = false;
  m_panning = false;
}

void CViewRadar::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (!m_draggingRadar && !m_draggingDivider && !m_panning) restoreCursor();
}

void CViewRadar::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base handler calls mousePressEvent, so the second press of a double click also sets up
  // drag state before the signal goes out; a release or clearDragState ends it.
  QWidget::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit sigViewerDoubleClick();
}
