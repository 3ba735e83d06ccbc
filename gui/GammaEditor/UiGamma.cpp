/*
 * Draws the current gamma with its knots, axes and comparison curves, and turns mouse actions into
 * knot edits or view requests. Data and pixels are tied by m_view, m_widgetRect and the cached
 * scales, so updateScales() has to follow a change of either rectangle. Painting also leaves
 * results behind: the tick positions for the grid, and the curve's pixels, which curveHit()
 * searches later. A knot edit writes the parameters, feeds them to the curve object and then emits
 * sigGammaChange. Panning and the wheel only emit the view they want; m_view itself changes in
 * slotViewRect().
 */
#include "UiGamma.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

UiGamma::UiGamma(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("UiGamma"));
  setWindowTitle(QStringLiteral("UiGamma"));
  resize(400, 300);
  setMouseTracking(true);
  m_xTicks.clear();
  m_yTicks.clear();
  m_curvePoints.clear();
  for (int i = 0; i < 5; ++i) m_compareGammas.append(QPointer<GammaData>());
  m_dragIndex = -1;
  // Must precede updateScales(), which derives the plot area from this rectangle.
  m_widgetRect = rect();
  updateScales();
}

UiGamma::~UiGamma() = default;

// A change of gamma ends a knot drag: the index addressed the old list.
void UiGamma::setCurrentGamma(GammaData* gamma) {
  if (gamma != m_gamma) endKnotDrag();
  m_gamma = gamma;
}

void UiGamma::setCompareGammas(const QList<GammaData*>& gammas) {
  m_compareGammas.clear();
  // QPointer entries turn null when a gamma is destroyed, and drawCompareCurves() skips those. The
  // positions stay as given because entry i is drawn in colour i.
  for (GammaData* g : gammas) m_compareGammas.append(QPointer<GammaData>(g));
}

void UiGamma::setCompareColors(const QList<QColor>& colors) { m_compareColors = colors; }

void UiGamma::setViewConf(const CUserGamma::UserGammaConf& conf) { m_viewConf = conf; }

// The margins hold the ticks and labels: 30 left, 10 top, 20 right, 30 bottom. A 400 by 300 widget
// gives a plot of 350 by 260 at (30, 10). wheelEvent() and slotDrawOverview() count on the same
// numbers.
QRectF UiGamma::plotArea() const { return QRectF(m_widgetRect).adjusted(30, 10, -20, -30); }

// The scales are pixels per data unit: a plot 350 wide that shows 1.25 units gives 280. The view
// must not have a zero width or height, since both divide here.
void UiGamma::updateScales() {
  const QRectF plot = plotArea();
  m_scaleX = plot.width() / m_view.width();
  m_scaleY = plot.height() / m_view.height();
}

// A bound belongs to the lower level: 500 still gives 1, anything above it up to 1000 gives 2.
int UiGamma::tickLevel(double scale) {
  if (scale <= 500) return 1;
  if (scale <= 1000) return 2;
  if (scale <= 3000) return 3;
  if (scale <= 5000) return 4;
  if (scale <= 8000) return 5;
  if (scale <= 15000) return 6;
  return 7;
}

// Flips y, as pixels grow downwards, and clamps to the plot. With a view from 0 to 1 on both axes
// and a plot of 350 by 260 at (30, 10), the point (0.5, 0.5) lands on (205, 140). Points outside
// the view end on the plot's edge, so callers that must not show them there test insideView()
// first.
QPointF UiGamma::dataToPixel(double x, double y) const {
  const QRectF plot = plotArea();
  double px = plot.left() + (x - m_view.x()) * m_scaleX;
  double py = plot.top() + (plot.height() - (y - m_view.y()) * m_scaleY);
  // std::clamp needs a lower bound not above the upper one; in a widget smaller than its margins,
  // right would lie left of left.
  px = std::clamp(px, plot.left(), std::max(plot.left(), plot.right()));
  py = std::clamp(py, plot.top(), std::max(plot.top(), plot.bottom()));
  return {px, py};
}

// The inverse of dataToPixel() but without the clamp, so a pixel outside the plot gives a value
// outside the view. Callers that need a limit apply it themselves.
QPointF UiGamma::pixelToData(double px, double py) const {
  const QRectF plot = plotArea();
  return {(px - plot.left()) / m_scaleX + m_view.x(), (plot.top() + plot.height() - py) / m_scaleY + m_view.y()};
}

// The overlap of data range and view. Without an overlap the bounds cross: range 0 to 1 and view 2
// to 3 give left 2 and right 1.
UiGamma::Visible UiGamma::visibleRange() const {
  return {std::max(m_range.x(), m_view.x()), std::min(m_range.x() + m_range.width(), m_view.x() + m_view.width()),
          std::max(m_range.y(), m_view.y()), std::min(m_range.y() + m_range.height(), m_view.y() + m_view.height())};
}

bool UiGamma::freeMode() const { return m_gamma != nullptr && m_gamma->params().DataMode != 0; }

// In free mode the stored knots are the curve's own; otherwise the curve object supplies knots to
// show, which the mouse cannot edit because knotHit() and curveHit() answer -1.
CUserGamma::Knots UiGamma::shownKnots() const {
  if (m_gamma == nullptr) return {};
  return freeMode() ? m_gamma->params().knots : m_gamma->userGamma().getKnots();
}

bool UiGamma::insideView(double x, double y) const {
  return x >= m_view.x() && x <= m_view.x() + m_view.width() && y >= m_view.y() && y <= m_view.y() + m_view.height();
}

int UiGamma::knotHit(QPointF px) const {
  if (!freeMode()) return -1;
  const auto& knots = m_gamma->params().knots;
  for (int i = 0; i < static_cast<int>(knots.size()); ++i) {
    const auto& k = knots[static_cast<std::size_t>(i)];
    // Without this test a knot outside the view would be clamped to the edge and could be grabbed
    // there.
    if (!insideView(k.first, k.second)) continue;
    const QPointF c = dataToPixel(k.first, k.second);
    // The same 8 by 8 square that drawKnots() paints. Where squares overlap, the knot with the
    // lower index wins.
    if (QRectF(c.x() - 4, c.y() - 4, 8, 8).contains(px)) return i;
  }
  return -1;
}

// Searches the pixels stored by the last painting of the curve, so its answer is as old as that
// painting. Callers try knotHit() first, because a knot's square also covers curve points.
int UiGamma::curveHit(QPointF px) const {
  if (!freeMode()) return -1;
  for (int i = 0; i < m_curvePoints.size(); ++i) {
    const QPointF& q = m_curvePoints[i];
    if (std::abs(q.x() - px.x()) < 4 && std::abs(q.y() - px.y()) < 4) return i;
  }
  return -1;
}

void UiGamma::endKnotDrag() {
  m_dragIndex = -1;
  m_draggingKnot = false;
}

void UiGamma::slotViewRect(double x, double y, double width, double height) {
  m_view = QRectF(x, y, width, height);
  updateScales();
  update();
}

// The scales do not depend on the data range, so a repaint is enough. The range also limits the
// output of a dragged knot.
void UiGamma::slotSetDataRange(double x, double y, double width, double height) {
  m_range = QRectF(x, y, width, height);
  update();
}

// ------------------------------------------------------------------ paint

void UiGamma::drawAxes(QPainter& p) const {
  const Visible v = visibleRange();
  p.setPen(QPen(QColor(150, 150, 150), 2));
  // The overlap is tested because crossed bounds from visibleRange() would be clamped into a line
  // along the plot's edge.
  const bool rangeXOverlaps = m_range.x() <= m_view.x() + m_view.width() && m_range.x() + m_range.width() >= m_view.x();
  const bool rangeYOverlaps = m_range.y() <= m_view.y() + m_view.height() && m_range.y() + m_range.height() >= m_view.y();
  if (m_view.y() <= 0 && 0 <= m_view.y() + m_view.height() && rangeXOverlaps) {
    p.drawLine(dataToPixel(v.left, 0), dataToPixel(v.right, 0));
  }
  if (m_view.x() <= 0 && 0 <= m_view.x() + m_view.width() && rangeYOverlaps) {
    p.drawLine(dataToPixel(0, v.bottom), dataToPixel(0, v.top));
  }
}

void UiGamma::drawBorder(QPainter& p) const {
  const Visible v = visibleRange();
  p.setPen(QPen(QColor(150, 150, 150), 1));
  const double l = m_range.x(), r = m_range.x() + m_range.width();
  const double b = m_range.y(), t = m_range.y() + m_range.height();
  const auto inX = [this](double x) { return x >= m_view.x() && x <= m_view.x() + m_view.width(); };
  const auto inY = [this](double y) { return y >= m_view.y() && y <= m_view.y() + m_view.height(); };
  if (inX(l)) p.drawLine(dataToPixel(l, v.bottom), dataToPixel(l, v.top));
  if (inX(r)) p.drawLine(dataToPixel(r, v.bottom), dataToPixel(r, v.top));
  if (inY(b)) p.drawLine(dataToPixel(v.left, b), dataToPixel(v.right, b));
  if (inY(t)) p.drawLine(dataToPixel(v.left, t), dataToPixel(v.right, t));
}

// Needs a current gamma, which paintEvent() checks. Besides drawing, it appends the ticks inside
// the view to m_xTicks or m_yTicks, from which drawGrid() then takes its lines.
void UiGamma::drawTicks(QPainter& p, bool xAxis) {
  QList<double>& ticks = xAxis ? m_xTicks : m_yTicks;
  const CUserGamma& g = m_gamma->userGamma();
  const int level = tickLevel(xAxis ? m_scaleX : m_scaleY);
  const std::vector<CUserGamma::axis_data> axis =
      xAxis ? g.getXaxis(level) : (m_gamma->showNits() ? g.getY2axis(level) : g.getY1axis(level));
  const QRectF plot = plotArea();
  const double lo = xAxis ? m_view.x() : m_view.y();
  const double hi = lo + (xAxis ? m_view.width() : m_view.height());
  for (const CUserGamma::axis_data& tick : axis) {
    const double pos = tick.pos;
    if (pos < lo || pos > hi) continue;
    ticks.append(pos);
    p.setPen(QPen(tick.label.empty() ? QColor(200, 200, 200) : QColor(Qt::black), 1));
    const QString label = QString::fromStdString(tick.label);
    if (xAxis) {
      // Only the x of this point is used; the tick itself hangs below the plot, in the margin.
      const QPointF at = dataToPixel(pos, 0);
      p.drawLine(QPointF(at.x(), plot.bottom()), QPointF(at.x(), plot.bottom() + 20));
      if (!label.isEmpty()) p.drawText(QPointF(at.x() + 1, plot.bottom() + 20), label);
    } else {
      const QPointF at = dataToPixel(0, pos);
      p.drawLine(QPointF(plot.left(), at.y()), QPointF(plot.left() - 25, at.y()));
      if (!label.isEmpty()) p.drawText(QPointF(plot.left() - 25, at.y() - 1), label);
    }
  }
}

void UiGamma::drawGrid(QPainter& p) const {
  const Visible v = visibleRange();
  p.setPen(QPen(QColor(150, 150, 150), 1));
  for (double x : m_xTicks) {
    if (x < m_view.x() || x > m_view.x() + m_view.width()) continue;
    p.drawLine(dataToPixel(x, v.bottom), dataToPixel(x, v.top));
  }
  for (double y : m_yTicks) {
    if (y < m_view.y() || y > m_view.y() + m_view.height()) continue;
    p.drawLine(dataToPixel(v.left, y), dataToPixel(v.right, y));
  }
}

// Takes one sample per pixel column and joins it to the previous one, leaving out segments that
// miss the visible range. With a cache, the drawn points are stored in it, replacing the old ones.
void UiGamma::sampleCurve(QPainter& p, const CUserGamma& gamma, QList<QPointF>* cache) const {
  const QRectF plot = plotArea();
  const Visible v = visibleRange();
  if (cache != nullptr) cache->clear();
  QPolygonF line;
  const int first = static_cast<int>(plot.left());
  double x0 = 0, y0 = 0;
  for (int c = first; c < plot.right(); ++c) {
    const double x = (c - plot.left()) / m_scaleX + m_view.x();
    const double y = gamma.getVal(x);
    if (c != first) {
      const double minX = std::min(x0, x), maxX = std::max(x0, x);
      const double minY = std::min(y0, y), maxY = std::max(y0, y);
      if (maxX >= v.left && minX <= v.right && maxY >= v.bottom && minY <= v.top) {
        // The start takes both minima and the end both maxima, each cut to the visible range, so a
        // segment runs from lower left to upper right, as on a curve that rises with x.
        const QPointF p1 = dataToPixel(std::max(v.left, minX), std::max(v.bottom, minY));
        const QPointF p2 = dataToPixel(std::min(v.right, maxX), std::min(v.top, maxY));
        if (line.isEmpty()) {
          line.append(p1);
          if (cache != nullptr && c == first + 1) cache->append(p1);
        }
        line.append(p2);
        if (cache != nullptr) cache->append(p2);
      }
    }
    x0 = x;
    y0 = y;
  }
  if (line.size() > 1) p.drawPolyline(line);
}

void UiGamma::drawCompareCurves(QPainter& p) const {
  for (int i = 0; i < m_compareGammas.size(); ++i) {
    GammaData* entry = m_compareGammas[i];
    if (entry == nullptr || i >= m_compareColors.size()) continue;
    // A local curve object is set up so that the compared gamma stays untouched: first the entry's
    // own mode, then its data, and last the mode of the view.
    CUserGamma gamma;
    gamma.setMode(entry->conf());
    gamma.setData(entry->params());
    gamma.setMode(m_viewConf);
    p.setPen(QPen(m_compareColors[i], 1));
    sampleCurve(p, gamma, nullptr);
  }
}

void UiGamma::drawCurrentCurve(QPainter& p) {
  if (m_gamma == nullptr) return;
  p.setPen(QPen(QColor(128, 0, 32), 2));
  sampleCurve(p, m_gamma->userGamma(), &m_curvePoints);
}

void UiGamma::drawKnots(QPainter& p) const {
  if (m_gamma == nullptr) return;
  p.setPen(QPen(Qt::black, 1));
  for (const auto& k : shownKnots()) {
    if (!insideView(k.first, k.second)) continue;
    // The knot is filled with the grey of its output: 0.5 gives 127. Outputs outside 0 to 1 are
    // clamped to black or white.
    const int g = std::clamp(static_cast<int>(k.second * 255), 0, 255);
    p.setBrush(QColor(g, g, g));
    const QPointF c = dataToPixel(k.first, k.second);
    p.drawRect(QRectF(c.x() - 4, c.y() - 4, 8, 8));
  }
  p.setBrush(Qt::NoBrush);
}

void UiGamma::drawSelectedKnot(QPainter& p) const {
  if (m_gamma == nullptr) return;
  const CUserGamma::Knots knots = shownKnots();
  const int s = m_gamma->selectedKnot();
  // The selection is kept apart from the knot list and can point past its end after a deletion.
  if (s < 0 || s >= static_cast<int>(knots.size())) return;
  const auto& k = knots[static_cast<std::size_t>(s)];
  if (!insideView(k.first, k.second)) return;
  const QPointF c = dataToPixel(k.first, k.second);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(QColor(0, 0, 255));
  p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
  p.setBrush(Qt::NoBrush);
}

void UiGamma::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(m_widgetRect, QColor(239, 239, 239));
  drawAxes(p);
  drawBorder(p);
  // Emptied before drawTicks() appends to them, or the grid would keep the lines of earlier
  // paintings.
  m_xTicks.clear();
  m_yTicks.clear();
  if (m_gamma != nullptr) {
    drawTicks(p, true);
    drawTicks(p, false);
    drawGrid(p);
  }
  drawCompareCurves(p);
  // Drawn after the comparison curves so that the edited curve, its knots and the selected knot
  // lie on top.
  if (m_gamma != nullptr) {
    drawCurrentCurve(p);
    drawKnots(p);
    drawSelectedKnot(p);
  }
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(plotArea());
}

void UiGamma::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_widgetRect = rect();
  updateScales();
}

// Draws the curves into the caller's painter by lending the view and the rectangle other values
// for a moment. Both must be restored, with the scales, before returning.
void UiGamma::slotDrawOverview(QPainter& p) {
  const QRectF savedView = m_view;
  const QRect savedRect = m_widgetRect;
  m_view = QRectF(-0.1, -0.1, 1.2, 1.2);
  // Chosen so that the margins of plotArea() cancel out: the plot becomes 200 by 112 with its
  // corner at (0, 0).
  m_widgetRect = QRect(-30, -10, 250, 152);
  updateScales();
  drawAxes(p);
  drawCompareCurves(p);
  drawCurrentCurve(p);
  drawKnots(p);
  drawSelectedKnot(p);
  m_view = savedView;
  m_widgetRect = savedRect;
  updateScales();
  // Drawing the overview filled m_curvePoints with its own pixels. Drawing again with the restored
  // view, onto a pixmap that is thrown away, brings back the points curveHit() needs.
  QPixmap scratch(1, 1);
  QPainter scratchPainter(&scratch);
  drawCurrentCurve(scratchPainter);
}

// ------------------------------------------------------------------ mouse

void UiGamma::mousePressEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  if (!plotArea().contains(pos)) {
    setCursor(Qt::ArrowCursor);
    return;
  }
  if (event->button() == Qt::LeftButton) {
    // A hit implies free mode and so a current gamma, which the lines below use without a check.
    m_dragIndex = knotHit(pos);
    if (m_dragIndex >= 0) {
      m_draggingKnot = true;
      setCursor(Qt::SizeAllCursor);
      m_gamma->setSelectedKnot(m_dragIndex);
      emit sigGammaChange();
      update();
      return;
    }
    const int hit = curveHit(pos);
    if (hit >= 0) {
      const QPointF n = pixelToData(m_curvePoints[hit].x(), m_curvePoints[hit].y());
      const CUserGamma& gamma = m_gamma->userGamma();
      const auto& knots = m_gamma->params().knots;
      CUserGamma::Knots list;
      std::pair<double, double> low{0, 0}, high{0, 0};
      bool inserted = false;
      // Copies the knots and puts the new one before the first knot to its right. low ends as the
      // x range of the last knot at or left of it, high as that of the next knot.
      for (int k = 0; k < static_cast<int>(knots.size()); ++k) {
        const auto& knot = knots[static_cast<std::size_t>(k)];
        if (knot.first <= n.x()) {
          low = gamma.getXRange(k);
        } else if (!inserted) {
          list.emplace_back(n.x(), n.y());
          high = gamma.getXRange(k);
          inserted = true;
        }
        list.push_back(knot);
      }
      // The new x must lie above the lower limit of the right neighbour and below the upper limit
      // of the left one. Beyond the last knot inserted stays false, and before the first low keeps
      // its 0, which refuses a positive x.
      if (inserted && high.first < n.x() && n.x() < low.second) {
        m_gamma->params().knots = list;
        m_gamma->userGamma().setData(m_gamma->params());
        emit sigGammaChange();
        update();
      }
      return;
    }
    setCursor(Qt::ClosedHandCursor);
    m_panning = true;
    // The pan is measured from this press, so the view's origin is remembered along with the
    // position.
    m_pressPos = pos;
    m_pressViewOrigin = QPointF(m_view.x(), m_view.y());
    return;
  }
  if (event->button() == Qt::RightButton) {
    const int f = knotHit(pos);
    if (f < 0) return;
    auto& knots = m_gamma->params().knots;
    // Only inner knots can be deleted: of four knots, 1 and 2 may go, while 0 and 3 stay to hold
    // the ends.
    if (f > 0 && f < static_cast<int>(knots.size()) - 1) {
      // A deletion ends a knot drag: the dragged index no longer holds.
      endKnotDrag();
      knots.erase(knots.begin() + f);
      m_gamma->userGamma().setData(m_gamma->params());
      emit sigGammaChange();
      update();
    }
  }
}

void UiGamma::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  if (m_panning) {
    // Computed from the press rather than the last move, so rounding does not add up. At 280
    // pixels per unit, 28 pixels to the right lower the origin by 0.1; y has the opposite sign
    // because pixels grow downwards.
    emit sigDataViewChanged((m_pressPos.x() - pos.x()) / m_scaleX + m_pressViewOrigin.x(),
                            (pos.y() - m_pressPos.y()) / m_scaleY + m_pressViewOrigin.y(), m_view.width(),
                            m_view.height());
    return;
  }
  if (m_draggingKnot) {
    // The gamma or its knots may have changed while the button was held, so the index is checked
    // on each move.
    if (m_gamma == nullptr || m_dragIndex < 0 ||
        m_dragIndex >= static_cast<int>(m_gamma->params().knots.size())) {
      endKnotDrag();
      return;
    }
    const QPointF d = pixelToData(pos.x(), pos.y());
    // The curve object says how far this knot may go in x; the data range limits its output.
    const std::pair<double, double> r = m_gamma->userGamma().getXRange(m_dragIndex);
    double x = std::max(d.x(), r.first);
    x = std::min(x, r.second);
    double y = std::max(d.y(), m_range.y());
    y = std::min(y, m_range.y() + m_range.height());
    m_gamma->params().knots[static_cast<std::size_t>(m_dragIndex)] = {x, y};
    m_gamma->userGamma().setData(m_gamma->params());
    emit sigGammaChange();
    update();
    return;
  }
  if (knotHit(pos) >= 0) {
    setCursor(Qt::CrossCursor);
  } else if (curveHit(pos) >= 0) {
    setCursor(Qt::PointingHandCursor);
  } else {
    setCursor(Qt::ArrowCursor);
  }
  // Reported only for moves that neither pan nor drag. Mouse tracking, set in the constructor,
  // delivers them without a pressed button.
  m_mouseDataPos = pixelToData(pos.x(), pos.y());
  emit sigMousePos(m_mouseDataPos);
}

// Ends a pan or a drag whichever button is released. The signal goes out after a plain click too,
// so it does not prove that something changed.
void UiGamma::mouseReleaseEvent(QMouseEvent*) {
  m_dragIndex = -1;
  m_panning = false;
  m_draggingKnot = false;
  setCursor(Qt::ArrowCursor);
  emit sigGammaUserOperation();
}

void UiGamma::wheelEvent(QWheelEvent* event) {
  const QPointF pos = event->position();
  const QRectF plot = plotArea();
  if (plot.contains(pos)) {
    const double f = event->angleDelta().y() < 0 ? 1.075 : 0.925;
    const double w = m_view.width() * f;
    const double h = m_view.height() * f;
    // Keeps the data point under the mouse in place. With a view from 0 to 1, the mouse in the
    // middle and a factor of 0.925, the origin becomes 0.5 * 0.075 = 0.0375 and the middle stays
    // at 0.5.
    const double x = (pos.x() - 30) / plot.width() * (m_view.width() - w) + m_view.x();
    const double y = (height() - 30 - pos.y()) / plot.height() * (m_view.height() - h) + m_view.y();
    emit sigDataViewChanged(x, y, w, h);
  }
  m_mouseDataPos = pixelToData(pos.x(), pos.y());
  update();
}
