/*
 * Paints the current video frame, letterboxed, scrolled or zoomed, with aspect and area markers
 * and a small radar box that shows which part of the image is visible. Geometry lives in a
 * ViewLayout that several views can share; computeLayout derives the target, source, radar and
 * viewport rectangles from it and paintEvent draws from them. A frame enters through setFrame, is
 * laid out by applyImageSize and ends in a paint. The paint state follows it: 3 stored, 5 ready, 2
 * handed off, with 1 for a hidden view. Where no paint can come, the hand-off is completed
 * directly. m_mutex guards the image, its delivery buffer and the hand-off.
 */
#include "ClipViewer/cviewradar.h"

#include "ClipViewer/markersetting.h"
#include "Engine/paintwakeup.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// The radar box's width in pixels.
constexpr int kRadarWidth = 200;

// Rounds half away from zero.
double roundAway(double x) { return std::round(x); }

// A length or coordinate snapped to a grid of the step.
double snapTo(double x, double step) { return roundAway(roundAway(x / step) * step); }

// The ratio aspectWidth:aspectHeight fitted into w x h (width first).
QSizeF fitRatio(double w, double h, double aspectWidth, double aspectHeight) {
  // Tries the full width first and falls back to the full height when the result is too tall. In
  // 1920 x 1080, a 4:3 ratio gives 1440 rows, too many, so the result becomes 1440 x 1080.
  double mw = w;
  double mh = mw * aspectHeight / aspectWidth;
  if (mh > h) {
    mh = h;
    mw = mh * aspectWidth / aspectHeight;
  }
  return {mw, mh};
}

}  // namespace

// With WA_OpaquePaintEvent Qt does not clear the background, so paintEvent has to cover the whole
// widget itself; it starts with a black fill.
CViewRadar::CViewRadar(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

// The image goes before the buffer because its pixels may lie in the buffer's memory.
CViewRadar::~CViewRadar() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_holdsEngineFrame) m_frameImage = QImage();
  m_holdsEngineFrame = false;
  m_heldBuffer.reset();
  m_layout = nullptr;
}

// Joining the layout's view list is what lets updateAllViews reach this view when another one
// changes the shared geometry. A null layout is ignored and leaves the current one in place.
void CViewRadar::setViewLayout(ViewLayout* layout) {
  if (layout == nullptr) return;
  m_layout = layout;
  m_layout->views.append(this);
}

// The active view is the one that writes the shared image size and recomputes on resize. Becoming
// active recomputes the layout only if it was made for another widget rectangle or image width.
void CViewRadar::setLayoutActive(bool active) {
  if (m_layout == nullptr) return;
  m_layoutActive = active;
  if (!active) return;
  int frameWidth = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    frameWidth = m_frameImage.width();
  }
  const int sw = static_cast<int>(frameWidth * m_layout->anamorphicFactor());
  if (rect() != m_layout->widgetRect || sw != m_layout->imageRect.width()) computeLayout();
}

void CViewRadar::setShown(bool shown) {
  setVisible(shown);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shown = shown;
    // Hiding puts the state at 1 whatever it was, and showing moves only 1 back to 0, so a
    // repeated show does not disturb a frame at 3 or 5.
    if (!shown) {
      m_paintState = 1;
    } else if (m_paintState.load() == 1) {
      m_paintState = 0;
    }
  }
  // This must stay outside the locked block: completeHandOff takes m_mutex again, and a std::mutex
  // locked twice by one thread deadlocks.
  updateAllViews();
}

void CViewRadar::setOverlayVisible(bool visible) {
  if (visible == m_radarShown) return;
  m_radarShown = visible;
  if (paintable() && width() > 1) {
    update();
  } else {
    completeHandOff();
  }
}

// Mode 0 fits the whole image, 1 fits its width, 2 fits its height, and other values are a zoom in
// percent. The mode belongs to the layout, so all its views are updated.
void CViewRadar::setViewMode(int mode) {
  if (m_layout == nullptr || m_layout->zoomMode == mode) return;
  m_layout->zoomMode = mode;
  computeLayout();
  updateAllViews();
}

void CViewRadar::setFrame(const QImage* image, boost::shared_ptr<corvel::IVideoDeliverBuffer> buffer,
                          bool repaintNow) {
  if (m_layout == nullptr || image == nullptr || image->isNull()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // QImage assignment shares the pixels instead of copying them. The old image is replaced
    // before the old buffer is let go two lines below, so the member does not point into released
    // memory.
    m_frameImage = *image;
    m_holdsEngineFrame = true;
    m_heldBuffer = std::move(buffer);
    // State 3 means stored but not yet laid out. markReady raises it to 5, the one state
    // completeHandOffLocked accepts; a hidden view stays at 1 and takes no part.
    m_paintState = m_shown.load() ? 3 : 1;
  }
  applyImageSize(image->width(), image->height(), repaintNow);
}

// Runs the stored frame's size through the layout again. Without a frame the size is 0 x 0, which
// in the active view empties the image rectangle and makes paintable() false.
void CViewRadar::refreshLayout(bool repaintNow) {
  QSize size;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    size = m_frameImage.size();
  }
  applyImageSize(size.width(), size.height(), repaintNow);
}

// Swaps the delivered frame for a deep copy of the partner's, or for an empty image without a
// partner. The copy owns its pixels, so no buffer has to be held for it.
void CViewRadar::resetToStillImage() {
  QSize size;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The partner's frame is written on this (the GUI) thread only.
    m_frameImage = m_partner != nullptr ? m_partner->m_frameImage.copy() : QImage();
    m_heldBuffer.reset();
    m_holdsEngineFrame = false;
    size = m_frameImage.size();
  }
  applyImageSize(size.width(), size.height(), true);
}

void CViewRadar::resetView() {
  if (m_layout == nullptr) return;
  // Radar position 1.0 on both axes is the lower right corner of the widget.
  m_layout->radarX = 1.0F;
  m_layout->radarY = 1.0F;
  m_layout->offsetX = 1.0F;
  m_layout->offsetY = 1.0F;
  m_layout->dividerPos = 0.5F;
  m_layout->imageRect = QRect(0, 0, 0, 0);
  // A negative size makes this rectangle invalid, which tells applyImageSize to centre the next
  // image rather than scale an old centre.
  m_layout->lastImageRect = QRect(0, 0, -1, -1);
  m_layout->lastCenter = QPoint(-1, -1);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frameImage = QImage();
    m_holdsEngineFrame = false;
    m_heldBuffer.reset();
  }
  repaint();
}

// Keeps the picture but lets go of the delivery. With a buffer held, the pixels are still valid
// and are copied before the reset; without one, nothing here keeps them alive, so the image is
// dropped.
void CViewRadar::detachFrame() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_heldBuffer) {
    m_frameImage = m_frameImage.copy();
    m_heldBuffer.reset();
    m_holdsEngineFrame = false;
  } else if (m_holdsEngineFrame) {
    m_frameImage = QImage();
    m_holdsEngineFrame = false;
  }
}

// Unlike detachFrame this keeps no picture, so later paints show black until another image is set.
// A view that holds no engine frame, such as one with a still copy, is left alone.
void CViewRadar::releaseHeldBuffer() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_holdsEngineFrame) return;
  m_holdsEngineFrame = false;
  // The frame's pixels belong to the delivery: the image goes with it
  // rather than keep pointing into memory the player reuses.
  m_frameImage = QImage();
  m_heldBuffer.reset();
}

bool CViewRadar::paintable() const {
  // A widget that is not visible gets no paint event: it must not leave a
  // frame waiting either.
  return width() > 0 && m_shown.load() && isVisible() && m_layout != nullptr && !m_layout->imageRect.isEmpty();
}

void CViewRadar::refresh(bool now) {
  if (!paintable()) {
    completeHandOff();
    return;
  }
  if (width() < 2) return;
  // repaint() paints before it returns, while update() queues a paint that Qt can merge with
  // others.
  if (now) {
    repaint(m_layout->targetRect);
    // The box sits at a position in the widget and can reach outside the target rectangle, so it
    // is repainted separately. The margin of 2 covers its white and black outlines.
    if (!m_layout->radarRect.isEmpty()) repaint(m_layout->radarRect.adjusted(-2, -2, 2, 2));
  } else {
    update();
  }
}

void CViewRadar::updateAllViews() {
  if (m_layout == nullptr) {
    completeHandOff();
    return;
  }
  for (CViewRadar* view : m_layout->views) {
    if (view->paintable() && view->width() >= 2) {
      view->update();
    } else {
      view->completeHandOff();
    }
  }
}

// A hidden view takes state 1 whatever the caller asks for, so it cannot be left waiting for a
// paint.
void CViewRadar::setPaintState(int state) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_paintState = m_shown.load() ? state : 1;
}

// The returned image shares the frame's pixels and is no deep copy, so it does not by itself keep
// a delivery buffer alive.
QImage CViewRadar::frameImage() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frameImage;
}

LineWaveLevels CViewRadar::frameLines(int column, int row) const {
  LineWaveLevels levels;
  std::lock_guard<std::mutex> lock(m_mutex);
  const QImage& frame = m_frameImage;
  if (frame.isNull()) return levels;
  const int w = frame.width();
  const int h = frame.height();
  levels.frameSize = QSize(w, h);
  // A negative index picks the middle and one past the end is clamped: for 1920 columns, -1 gives
  // 960 and 5000 gives 1919.
  levels.column = column < 0 ? w / 2 : std::min(column, w - 1);
  levels.row = row < 0 ? h / 2 : std::min(row, h - 1);
  levels.rowLevels.resize(w);
  levels.columnLevels.resize(h);
  // These two formats store each pixel as a QRgb, so scan lines can be read directly. Other
  // formats go through pixel(), which converts each value but is slower.
  const bool words = frame.format() == QImage::Format_RGB32 || frame.format() == QImage::Format_ARGB32;
  if (words) {
    const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(levels.row));
    std::copy(line, line + w, levels.rowLevels.begin());
    for (int y = 0; y < h; ++y) levels.columnLevels[y] = reinterpret_cast<const QRgb*>(frame.constScanLine(y))[levels.column];
  } else {
    for (int x = 0; x < w; ++x) levels.rowLevels[x] = frame.pixel(x, levels.row);
    for (int y = 0; y < h; ++y) levels.columnLevels[y] = frame.pixel(levels.column, y);
  }
  return levels;
}

// The caller's shared pointer keeps the delivery alive even if the view moves on to another frame.
boost::shared_ptr<corvel::IVideoDeliverBuffer> CViewRadar::heldBuffer() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_heldBuffer;
}

// Only 3 becomes 5, so extra calls do no harm and a frame already handed off is not made ready
// again.
void CViewRadar::markReady() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_paintState.load() == 3) m_paintState = 5;
}

// The caller must hold m_mutex. Moving from 5 to 2 before the wake-up means one ready frame
// signals once, however many paints follow.
void CViewRadar::completeHandOffLocked() {
  if (m_paintState.load() != 5) return;
  m_paintState = 2;
  StatePaint(m_paintWakeup);
}

void CViewRadar::completeHandOff() {
  std::lock_guard<std::mutex> lock(m_mutex);
  completeHandOffLocked();
}

// A changed size in the active view rebuilds the shared image rectangle, centre and layout, then
// paints at once. An unchanged size, or an inactive view, just requests a paint if repaintNow is
// set.
void CViewRadar::applyImageSize(int width, int height, bool repaintNow) {
  if (m_layout == nullptr) {
    markReady();
    return;
  }
  ViewLayout& l = *m_layout;
  const double f = l.anamorphicFactor();
  // The layout works in stretched columns: a 1920 wide frame at a factor of 1.3 counts as 2496.
  const int sw = static_cast<int>(width * f);
  if (m_layoutActive && (sw != l.imageRect.width() || height != l.imageRect.height())) {
    l.imageRect = QRect(0, 0, l.fixedOutput ? width : sw, height);
    if (l.lastImageRect.isValid()) {
      // The centre keeps its relative place when the size changes: (960, 540) in 1920 x 1080
      // becomes (1920, 1080) in 3840 x 2160. An empty previous size is not valid and never reaches
      // these divisions.
      const float rx = static_cast<float>(l.imageRect.width()) / static_cast<float>(l.lastImageRect.width());
      const float ry = static_cast<float>(l.imageRect.height()) / static_cast<float>(l.lastImageRect.height());
      if (rx != 1.0F) l.center.setX(static_cast<int>(static_cast<float>(l.lastCenter.x()) * rx));
      if (ry != 1.0F) l.center.setY(static_cast<int>(static_cast<float>(l.lastCenter.y()) * ry));
    } else {
      l.center = l.imageRect.center();
    }
    l.lastImageRect = l.imageRect;
    l.lastCenter = l.center;
    // This has to come before repaint(), which paints synchronously and completes the hand-off
    // only from state 5.
    markReady();
    computeLayout();
    repaint();
    // A hidden or empty area gets no paint: it must not hold the worker.
    if (!paintable()) completeHandOff();
  } else if (repaintNow) {
    markReady();
    if (paintable() && this->width() >= 2) {
      update();
    } else {
      completeHandOff();
    }
  }
  // Covers the path that requests no paint: the frame becomes ready here, and the next paint or
  // refresh completes it.
  markReady();
}

// Puts a sw x sh window around the centre and shifts it back inside the image. With W 1920, sw 960
// and a centre at 1800, the start 1320 is cut to 960, giving offsetX 0.5. The window must not be
// larger than the image.
void CViewRadar::placeSourceAtCenter(int sw, int sh) {
  ViewLayout& l = *m_layout;
  const int W = l.imageRect.width();
  const int H = l.imageRect.height();
  int sx = std::max(0, l.center.x() - sw / 2);
  if (sx > W - sw) sx = W - sw;
  int sy = std::max(0, l.center.y() - sh / 2);
  if (sy > H - sh) sy = H - sh;
  l.offsetX = static_cast<float>(sx) / static_cast<float>(W);
  l.offsetY = static_cast<float>(sy) / static_cast<float>(H);
  l.sourceRect = QRect(sx, sy, sw, sh);
}

void CViewRadar::placeRadarBox(bool keepLeftAtTwo) {
  ViewLayout& l = *m_layout;
  const int w = l.widgetRect.width();
  const int h = l.widgetRect.height();
  // The box has the image's shape: 1920 x 1080 gives 200 x 112.
  const int bh = static_cast<int>(static_cast<qint64>(l.imageRect.height()) * kRadarWidth / l.imageRect.width());
  // At radarX 1.0 in an 800 wide widget, x is 796 - 198 = 598. The box then ends at column 797 and
  // leaves two columns for its outlines.
  int x = static_cast<int>(static_cast<float>(w - 4) * l.radarX) - (kRadarWidth - 2);
  if (x < l.widgetRect.left() + 2) {
    x = l.widgetRect.left() + 2;
    l.radarX = 0.0F;
  }
  // In percent zooms a box already at the left edge stays there, whatever radarX says.
  if (keepLeftAtTwo && l.radarRect.left() == 2) x = 2;
  int y = static_cast<int>(static_cast<float>(h - 4) * l.radarY) - bh + 2;
  if (y < l.widgetRect.top() + 2) {
    y = l.widgetRect.top() + 2;
    l.radarY = 0.0F;
  }
  l.radarRect = QRect(x, y, kRadarWidth, bh);
}

void CViewRadar::computeLayout() {
  if (m_layout == nullptr || width() <= 0) return;
  ViewLayout& l = *m_layout;
  l.widgetRect = rect();
  // Leaves before the divisions by the image size below; the other rectangles keep their old
  // values and no signal is sent.
  if (l.imageRect.isEmpty()) {
    l.offsetX = 0.0F;
    l.offsetY = 0.0F;
    return;
  }
  const qint64 W = l.imageRect.width();
  const qint64 H = l.imageRect.height();
  const qint64 w = l.widgetRect.width();
  const qint64 h = l.widgetRect.height();
  bool radar = false;
  int vw = 0;
  int vh = 0;
  switch (l.zoomMode) {
    // Whole image, centred. 1920 x 1080 in 800 x 600 becomes 800 x 450 at y 75; in 800 x 400 the
    // height limits it to 711 x 400 at x 44.
    case 0: {
      qint64 tw = w;
      qint64 th = tw * H / W;
      qint64 x = 0;
      qint64 y = 0;
      if (th < h) {
        y = (h - th) / 2;
      } else {
        th = h;
        tw = th * W / H;
        x = (w - tw) / 2;
      }
      l.zoomedRect = l.targetRect = QRect(int(x), int(y), int(tw), int(th));
      break;
    }
    case 1: {
      const qint64 tw = w;
      const qint64 th = tw * H / W;
      l.zoomedRect = QRect(0, 0, int(tw), int(th));
      if (h >= th) {
        l.offsetY = 0.0F;
        l.targetRect = QRect(0, int((h - th) / 2), int(tw), int(th));
      } else {
        l.targetRect = QRect(0, 0, int(w), int(h));
        // Image rows that fit in the widget at this scale. For 1920 x 1080 in 800 x 400 that is
        // 960 of 1080, so the viewport frame is 99 high in a box of 112.
        const qint64 sh = W * h / w;
        placeSourceAtCenter(int(W), int(sh));
        placeRadarBox(false);
        vw = l.radarRect.width();
        vh = int(qint64(l.radarRect.height()) * sh / H);
        radar = true;
      }
      break;
    }
    // Mirror of mode 1: the height is filled and the sides may be cut off. In 600 x 600, a 1920 x
    // 1080 image shows 1080 columns.
    case 2: {
      const qint64 th = h;
      const qint64 tw = th * W / H;
      l.zoomedRect = QRect(0, 0, int(tw), int(th));
      if (w >= tw) {
        l.offsetX = 0.0F;
        l.targetRect = QRect(int((w - tw) / 2), 0, int(tw), int(th));
      } else {
        l.targetRect = QRect(0, 0, int(w), int(h));
        const qint64 sw = H * w / h;
        placeSourceAtCenter(int(sw), int(H));
        placeRadarBox(false);
        vw = int(qint64(l.radarRect.width()) * sw / W);
        vh = l.radarRect.height();
        radar = true;
      }
      break;
    }
    default: {
      const qint64 z = l.zoomMode;
      const qint64 zw = W * z / 100;
      const qint64 zh = H * z / 100;
      l.zoomedRect = QRect(0, 0, int(zw), int(zh));
      if (zw <= w && zh <= h) {
        l.targetRect = QRect(int((w - zw) / 2), int((h - zh) / 2), int(zw), int(zh));
        l.offsetX = 0.0F;
        l.offsetY = 0.0F;
      } else {
        const qint64 tw = std::min(zw, w);
        const qint64 th = std::min(zh, h);
        l.targetRect = QRect(int((w - tw) / 2), int((h - th) / 2), int(tw), int(th));
        // Converts the visible widget area back to image pixels: at 200 percent, 800 x 600 shows
        // 400 x 300 of the image.
        const qint64 sw = tw * 100 / z;
        const qint64 sh = th * 100 / z;
        // Percent zooms start from the fractional centre that the last paint stored, not from the
        // pixel centre used by modes 1 and 2. With centerX 0.5, W 1920 and sw 400, sx is 760.
        qint64 sx = static_cast<qint64>(static_cast<float>(W) * l.centerX - static_cast<float>(sw / 2));
        qint64 sy = static_cast<qint64>(static_cast<float>(H) * l.centerY - static_cast<float>(sh / 2));
        sx = std::min(std::max<qint64>(sx, 0), W - sw);
        sy = std::min(std::max<qint64>(sy, 0), H - sh);
        l.offsetX = static_cast<float>(sx) / static_cast<float>(W);
        l.offsetY = static_cast<float>(sy) / static_cast<float>(H);
        l.sourceRect = QRect(int(sx), int(sy), int(sw), int(sh));
        placeRadarBox(true);
        vw = int(qint64(l.radarRect.width()) * sw / W);
        vh = int(qint64(l.radarRect.height()) * sh / H);
        radar = true;
      }
      break;
    }
  }
  // With the whole image visible the radar rectangles are emptied, which is what paintEvent and
  // refresh test to skip the box.
  if (!radar) {
    l.sourceRect = l.imageRect;
    l.radarRect = QRect(0, 0, 0, 0);
    l.viewportRect = QRect(0, 0, 0, 0);
  } else {
    const int rw = l.radarRect.width();
    const int rh = l.radarRect.height();
    // The offset is a fraction of the image, so it scales straight to the box: 200 x 0.5 puts the
    // frame at column 100. The limits keep it inside the box.
    int vx = static_cast<int>(static_cast<float>(rw) * l.offsetX);
    if (vx + vw > rw) vx = rw - vw;
    int vy = static_cast<int>(static_cast<float>(rh) * l.offsetY);
    if (vy + vh > rh) vy = rh - vh;
    l.viewportRect = QRect(l.radarRect.x() + vx, l.radarRect.y() + vy, vw, vh);
  }
  emit setRadarEnable(radar);
}

// The layout holds a single widget rectangle, so an inactive view must not overwrite it with its
// own size.
void CViewRadar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_layoutActive) computeLayout();
}

void CViewRadar::paintEvent(QPaintEvent*) {
  // The mutex is held for the whole paint, the hand-off included.
  std::lock_guard<std::mutex> lock(m_mutex);
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0));
  if (m_layout == nullptr) return;
  if (!paintable()) {
    completeHandOffLocked();
    return;
  }
  const ViewLayout& l = *m_layout;
  const double f = l.anamorphicFactor();
  const QRect& target = l.targetRect;
  const QRect& source = l.sourceRect;
  QImage radarImage = m_frameImage;
  if (!m_frameImage.isNull()) {
    if (m_splitMode) {
      const QImage& first = m_frameImage;
      QImage second = m_frameImage;
      // The partner's frame is written on this (the GUI) thread only.
      if (m_partner != nullptr && !m_partner->m_frameImage.isNull()) second = m_partner->m_frameImage;
      // Frames of another scale (width) are never mixed: the own frame
      // fills both halves then, also while the clip's frame size is unknown.
      if (first.width() != second.width()) second = first;
      // The source rectangle counts stretched columns; dividing by the factor gives the frame's
      // own columns. Rows are not stretched.
      const QRect src(static_cast<int>(source.left() / f), source.top(), static_cast<int>(source.width() / f),
                      source.height());
      // Each half is drawn nearest-pixel straight from its frame's visible
      // part: the columns of src that fall left (right) of the divider.
      const int u = static_cast<int>(target.width() * l.dividerPos);
      const double columnsPerPixel = static_cast<double>(src.width()) / target.width();
      if (u > 0) {
        painter.drawImage(QRectF(target.left(), target.top(), u, target.height()), first,
                          QRectF(src.left(), src.top(), u * columnsPerPixel, src.height()));
      }
      // Column u belongs to neither half because the white divider covers it. At a target width of
      // 800 and position 0.5, the left half takes columns 0 to 399 and the right half 401 to 799.
      if (u + 1 < target.width()) {
        const int rightWidth = target.width() - u - 1;
        painter.drawImage(QRectF(target.left() + u + 1, target.top(), rightWidth, target.height()), second,
                          QRectF(src.left() + (u + 1) * columnsPerPixel, src.top(), rightWidth * columnsPerPixel,
                                 src.height()));
      }
      drawAreaMarker(painter);
      drawAspectMarker(painter);
      const int x = target.left() + u;
      // Drawn after the markers so that they do not cross the divider; the black neighbours keep
      // the white line visible on bright pictures.
      painter.setPen(QPen(QColor(255, 255, 255), 1));
      painter.drawLine(x, l.widgetRect.top(), x, l.widgetRect.bottom());
      painter.setPen(QPen(QColor(0, 0, 0), 1));
      painter.drawLine(x - 1, l.widgetRect.top(), x - 1, l.widgetRect.bottom());
      painter.drawLine(x + 1, l.widgetRect.top(), x + 1, l.widgetRect.bottom());
      radarImage = second;
    } else {
      // Adding 0.5 restores a column lost when the stretched width was truncated: 1001 x 1.3 is
      // stored as 1301, and 1301 / 1.3 = 1000.77 comes back as 1001.
      const QRect src(static_cast<int>(source.left() / f), source.top(), static_cast<int>(source.width() / f + 0.5),
                      source.height());
      // Nearest-pixel straight from the visible part of the frame into the
      // target: no copy of the frame and no scaled image in between.
      painter.drawImage(QRectF(target), m_frameImage, QRectF(src));
      drawAreaMarker(painter);
      drawAspectMarker(painter);
    }
    if (m_radarShown && !l.radarRect.isEmpty()) {
      const QRect& r = l.radarRect;
      painter.drawImage(r, radarImage);
      painter.setPen(QPen(QColor(0, 0, 0), 1));
      // A one pixel pen draws a rectangle one pixel larger than its size. The black outline
      // therefore lies two pixels outside the box, the white one a single pixel outside, and the
      // viewport frame, reduced by 1, stays within its own rectangle.
      painter.drawRect(QRect(r.x() - 2, r.y() - 2, r.width() + 3, r.height() + 3));
      painter.setPen(QPen(QColor(255, 255, 255), 1));
      painter.drawRect(QRect(r.x() - 1, r.y() - 1, r.width() + 1, r.height() + 1));
      const QRect& v = l.viewportRect;
      painter.setPen(QPen(QColor(0, 120, 216), 1));
      painter.drawRect(QRect(v.x(), v.y(), v.width() - 1, v.height() - 1));
      drawRadarAreaMarker(painter);
      drawRadarAspectMarker(painter);
    }
  }
  // Comes after the last read of the frame's pixels, since the hand-off signals that this view has
  // finished with them.
  completeHandOffLocked();
  // Stores the middle of what was just shown as a fraction of the image, so that a later percent
  // zoom opens around the same spot.
  m_layout->centerX = static_cast<float>((source.left() + source.right()) * 0.5 / l.imageRect.width());
  m_layout->centerY = static_cast<float>((source.top() + source.bottom()) * 0.5 / l.imageRect.height());
}

namespace {

// Zoom and marker grids of a layout.
double zoomStep(const ViewLayout& l) {
  // Above 100 percent an image pixel covers several widget pixels, so the grid grows with the
  // zoom: 200 gives a step of 2 before the anamorphic factor. Smaller zooms use 1.
  const double zoom = l.zoomMode > 100 ? l.zoomMode / 100.0 : 1.0;
  return zoom * ViewLayout::indexFactor(l.anamorphicIndex);
}

double markerStep(const ViewLayout& l) { return 2.0 * ViewLayout::indexFactor(l.anamorphicIndex); }

// The marker's ratio, or the image's own shape when none is set.
QSizeF markerRatio(const ViewLayout& l) {
  if (l.aspectWidth > 0.0F && l.aspectHeight > 0.0F) return {l.aspectWidth, l.aspectHeight};
  return QSizeF(l.imageRect.width(), l.imageRect.height());
}

// A rectangle in image coordinates mapped into the widget through the
// source-to-target mapping and snapped to the zoom grid.
QRectF mapToWidget(const ViewLayout& l, const QRectF& r) {
  // At a source of 400 columns from 760 and a target of 800 from 0, image column 800 lands on 80.
  // The size is taken from the snapped edges, so the right and bottom sides also lie on the grid.
  // The source must not be empty.
  const QRect& t = l.targetRect;
  const QRect& s = l.sourceRect;
  const double x = t.left() + t.width() * (r.x() - s.left()) / s.width();
  const double y = t.top() + t.height() * (r.y() - s.top()) / s.height();
  const double w = r.width() * t.width() / s.width();
  const double h = r.height() * t.height() / s.height();
  const double step = zoomStep(l);
  const double left = snapTo(x, step);
  const double top = snapTo(y, step);
  const double right = snapTo(x + w, step);
  const double bottom = snapTo(y + h, step);
  return {left, top, roundAway(right - left), roundAway(bottom - top)};
}

// The reference size of the area marker for a size (the image's or the
// radar box's): the clip's picture as the player fitted it into a fixed
// output frame for the two Entire scalings.
QSizeF areaReference(const ViewLayout& l, double W, double H) {
  constexpr auto kScalingEntire = static_cast<std::int32_t>(corvel::SCALING_MODE_ENTIRE);
  constexpr auto kScalingEntireWithMarker = static_cast<std::int32_t>(corvel::SCALING_MODE_ENTIRE_WITH_MARKER);
  if (!l.fixedOutput || (l.scalingMode != kScalingEntire && l.scalingMode != kScalingEntireWithMarker) ||
      l.clipFrameWidth <= 0 || l.clipFrameHeight <= 0) {
    return {W, H};
  }
  // The clip is widened by its anamorphic factor before it is fitted. A 1440 x 1080 clip with
  // index 1 counts as 1872 x 1080 and fills 1872 x 1080 of a 1920 x 1080 output.
  const double e = l.anamorphicIndex == 1 ? 1.3 : l.anamorphicIndex == 2 ? 2.0 : 1.0;
  double fw = W;
  double fh = fw * l.clipFrameHeight / (l.clipFrameWidth * e);
  if (fh > H) {
    fh = H;
    fw = fh * l.clipFrameWidth * e / l.clipFrameHeight;
  }
  return {fw, fh};
}

QPen markerPen(Qt::PenStyle style) {
  QPen pen(QColor(255, 255, 255));
  pen.setStyle(style);
  return pen;
}

}  // namespace

void CViewRadar::drawAspectMarker(QPainter& painter) const {
  const ViewLayout& l = *m_layout;
  if (!l.aspectMarker || l.markerInPicture) return;
  const double W = l.imageRect.width();
  const double H = l.imageRect.height();
  const QSizeF ratio = markerRatio(l);
  const QSizeF fit = fitRatio(W, H, ratio.width(), ratio.height());
  const double m = markerStep(l);
  const double mw = snapTo(fit.width(), m);
  const double mh = snapTo(fit.height(), m);
  const QRectF marker((W - mw) * 0.5, (H - mh) * 0.5, mw, mh);
  const QRectF r = mapToWidget(l, marker);
  painter.setPen(markerPen(Qt::SolidLine));
  // Lines appear only where the marker leaves a margin. A 2.39:1 ratio in 1920 x 1080 with a
  // marker step of 2 gives 1920 x 804, so top and bottom are drawn but not the sides.
  if (marker.top() > 0.0) {
    painter.drawLine(QLineF(r.left(), r.top(), r.right(), r.top()));
    painter.drawLine(QLineF(r.left(), r.bottom(), r.right(), r.bottom()));
  }
  if (marker.left() > 0.0) {
    painter.drawLine(QLineF(r.left(), r.top(), r.left(), r.bottom()));
    painter.drawLine(QLineF(r.right(), r.top(), r.right(), r.bottom()));
  }
}

void CViewRadar::drawAreaMarker(QPainter& painter) const {
  const ViewLayout& l = *m_layout;
  if (!l.areaMarker || l.areaPercent < 1e-6F) return;
  const double W = l.imageRect.width();
  const double H = l.imageRect.height();
  const QSizeF ref = areaReference(l, W, H);
  const QSizeF ratio = markerRatio(l);
  const QSizeF fit = fitRatio(ref.width(), ref.height(), ratio.width(), ratio.height());
  const double m = markerStep(l);
  // The percentage applies to each side, not to the area: 90 percent of a 1920 x 1080 fit is 1728
  // x 972. The result is centred in the whole image.
  const double aw = snapTo(fit.width() * l.areaPercent / 100.0, m);
  const double ah = snapTo(fit.height() * l.areaPercent / 100.0, m);
  painter.setPen(markerPen(Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(mapToWidget(l, QRectF((W - aw) * 0.5, (H - ah) * 0.5, aw, ah)));
}

void CViewRadar::drawRadarAspectMarker(QPainter& painter) const {
  const ViewLayout& l = *m_layout;
  if (!l.aspectMarker || l.markerInPicture) return;
  const QRectF box(l.radarRect);
  const QSizeF ratio = markerRatio(l);
  const QSizeF fit = fitRatio(box.width(), box.height(), ratio.width(), ratio.height());
  const QRectF r(box.left() + (box.width() - fit.width()) * 0.5, box.top() + (box.height() - fit.height()) * 0.5,
                 fit.width(), fit.height());
  painter.setPen(markerPen(Qt::SolidLine));
  // Here the fit is compared with the box directly, without snapping, so even a margin of a
  // fraction of a pixel gets its lines.
  if (fit.height() < box.height()) {
    painter.drawLine(QLineF(r.left(), r.top(), r.right(), r.top()));
    painter.drawLine(QLineF(r.left(), r.bottom(), r.right(), r.bottom()));
  }
  if (fit.width() < box.width()) {
    painter.drawLine(QLineF(r.left(), r.top(), r.left(), r.bottom()));
    painter.drawLine(QLineF(r.right(), r.top(), r.right(), r.bottom()));
  }
}

void CViewRadar::drawRadarAreaMarker(QPainter& painter) const {
  const ViewLayout& l = *m_layout;
  if (!l.areaMarker || l.areaPercent < 1e-6F) return;
  const QRectF box(l.radarRect);
  const QSizeF ref = areaReference(l, box.width(), box.height());
  const QSizeF ratio = markerRatio(l);
  const QSizeF fit = fitRatio(ref.width(), ref.height(), ratio.width(), ratio.height());
  const double m = markerStep(l);
  // The marker step is applied in box pixels here: in a 200 x 112 box with a 16:9 ratio and a step
  // of 2, 90 percent becomes 180 x 100.
  const double aw = snapTo(fit.width() * l.areaPercent / 100.0, m);
  const double ah = snapTo(fit.height() * l.areaPercent / 100.0, m);
  painter.setPen(markerPen(Qt::DashLine));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(box.left() + (box.width() - aw) * 0.5, box.top() + (box.height() - ah) * 0.5, aw, ah));
}
