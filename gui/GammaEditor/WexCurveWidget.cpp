/*
 * Draws gamma curves and keeps the draggable markers in step with them through one
 * CurvePlotGeometry, which holds the scales and origins for converting between percent values and
 * pixels. A change of size, data range, axis mode or view goes through rebuild(), which makes a
 * new geometry, and then placeControls(), which puts the markers back on their data points. Mouse
 * and wheel input only passes requests to the zoom manager; the new view returns through
 * onViewRectChanged(). A marker drag runs the other way, from pixels to data in controlMoved().
 * Both the plot and the small overview are painted by paintGeometry(), each with its own geometry.
 */
#include "WexCurveWidget.h"

#include "UiZoomManager.h"
#include "WexCurveControlWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

// The input value at the zero point of the f-stop axis. toPixel(), toData() and the originX of
// build() all have to use the same value, or the two conversions stop being inverses.
constexpr double kGray = 18.0;

}  // namespace

// ------------------------------------------------------- CurvePlotGeometry

CurvePlotGeometry CurvePlotGeometry::build(const QRectF& outer, int axisMode, const QRectF& data,
                                           const QRectF& view, bool axes, double logReference) {
  CurvePlotGeometry g;
  g.outerRect = outer;
  g.axisMode = axisMode;
  g.dataRect = data;
  g.viewRect = view;
  g.logReference = logReference;
  g.xStep = g.yStep = 1;
  g.showXAxis = g.showYAxis = axes;
  g.showGrid = true;
  g.showMarkers = true;
  g.drawMarkerPictures = false;
  // With axes, a strip of 20 pixels is kept free at the left and at the bottom for ticks and
  // numbers; the top and right edges of the plot stay those of the outer rect.
  const double m = axes ? 20 : 0;
  g.plotRect = QRectF(outer.left() + m, outer.bottom() - m - (outer.height() - m), outer.width() - m,
                      outer.height() - m);
  const QRectF& p = g.plotRect;
  // The view is given in fractions of the data range, with y counted upwards, so dividing by its
  // size gives the pixel size of the whole range. A plot 240 pixels high with a view height of 1.2
  // gives a range 200 pixels high, and a view y of -0.1 leaves 20 pixels below it.
  const double rw = p.width() / view.width();
  const double rh = p.height() / view.height();
  double left = 0;
  if (axisMode == 1) {
    // In f-stop mode xScale is pixels per stop. The left edge of the range stands for logReference
    // and the right edge for data.width(); data.x() plays no part. With a reference of 0.2815 the
    // range starts about 6 stops below the origin, since log2(0.2815 / 18) is about -6.
    g.xScale = p.width() / (std::log2(data.width() / logReference) * view.width());
    left = p.left() - p.width() * view.x() / view.width();
    g.originX = left - std::log2(logReference / kGray) * g.xScale;
  } else {
    g.xScale = p.width() / (data.width() * view.width());
    g.originX = p.left() - p.width() * view.x() / view.width();
    left = g.originX - data.x() * g.xScale;
  }
  g.yScale = p.height() / (data.height() * view.height());
  // The zero line lies data.y() percent above the bottom of the range, so data.y() says how far
  // the range reaches below zero.
  g.originY = p.bottom() - data.y() * g.yScale + p.height() * view.y() / view.height();
  const double bottom = g.originY + data.y() * g.yScale;
  g.rangeRect = QRectF(left, bottom - rh, rw, rh);

  // The grid step comes from the data span of 60 pixels, which keeps the line density similar at
  // every zoom. toData() needs the scales and origins, so this has to follow them. In f-stop mode
  // the x step is fixed at one stop.
  const QPointF a = g.toData(QPointF(100, 100));
  const QPointF b = g.toData(QPointF(160, 160));
  g.xStep = axisMode == 1 ? 1 : WexCurveWidget::niceStep(std::abs(b.x() - a.x()));
  g.yStep = WexCurveWidget::niceYStep(std::abs(b.y() - a.y()));
  return g;
}

QPointF CurvePlotGeometry::toPixel(QPointF d) const {
  // In f-stop mode an x of 72 lies log2(72 / 18) = 2 stops right of originX. An x of zero or less
  // has no finite pixel there, so callers must skip such points or test the result.
  const double px = axisMode == 1 ? originX + std::log2(d.x() / kGray) * xScale : originX + d.x() * xScale;
  return {px, originY - d.y() * yScale};
}

QPointF CurvePlotGeometry::toData(QPointF px) const {
  const double x =
      axisMode == 1 ? kGray * std::exp2((px.x() - originX) / xScale) : (px.x() - originX) / xScale;
  return {x, (originY - px.y()) / yScale};
}

// ----------------------------------------------------------- WexCurveWidget

double WexCurveWidget::niceStep(double s) {
  // Rounds a span to a readable step: 130 gives 100, 60 gives 50, 37 gives 40, 7 gives 5 and 3.4
  // gives 3. A span that would round to 0 gives 1, so the step never vanishes for small spans.
  // Callers pass absolute values.
  const double r = s / 100;
  if (r >= 0.95) return 100 * std::floor(s / 100 + 0.5);
  if (r >= 0.5) return 50;
  if (r >= 0.1) return 10 * std::floor(s / 10 + 0.5);
  if (r >= 0.05) return 5;
  const double step = std::floor(s + 0.5);
  return step == 0 ? 1 : step;
}

double WexCurveWidget::niceYStep(double s) {
  const double step = niceStep(s);
  return step == 300 ? 200 : step;
}

WexCurveWidget::WexCurveWidget(QWidget* parent) : QWidget(parent) {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("WexCurveWidget"));
  // resize() runs before the layout and the strips that resizeEvent() reads exist. This works
  // because Qt holds back the resize event of a hidden widget until it is shown.
  resize(690, 428);
  setMinimumSize(120, 160);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);

  m_topControl = new QWidget(this);
  m_topControl->setObjectName(QStringLiteral("topControl"));
  auto* row = new QHBoxLayout(m_topControl);
  row->setSpacing(0);
  row->setContentsMargins(10, row->contentsMargins().top(), 100, row->contentsMargins().bottom());
  auto makeLabel = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, m_topControl);
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
  m_ylabel = makeLabel("ylabel", QString());
  row->addWidget(m_ylabel);
  row->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
  row->addWidget(makeLabel("label", QStringLiteral("(")));
  m_x = makeLabel("x", QStringLiteral("-"));
  m_x->setMinimumWidth(50);
  m_x->setAlignment(Qt::AlignCenter);
  row->addWidget(m_x);
  row->addWidget(makeLabel("label_3", QStringLiteral(",")));
  m_y = makeLabel("y", QStringLiteral("-"));
  m_y->setMinimumWidth(50);
  m_y->setAlignment(Qt::AlignCenter);
  row->addWidget(m_y);
  row->addWidget(makeLabel("label_5", QStringLiteral(")")));
  row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  top->addWidget(m_topControl);
  // The stretch between the two label strips holds no widget; the plot is painted there directly
  // on this widget.
  top->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

  m_bottomControl = new QWidget(this);
  m_bottomControl->setObjectName(QStringLiteral("bottomControl"));
  auto* bottom = new QHBoxLayout(m_bottomControl);
  bottom->setContentsMargins(bottom->contentsMargins().left(), bottom->contentsMargins().top(), 20,
                             bottom->contentsMargins().bottom());
  bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  m_xlabel = new QLabel(m_bottomControl);
  m_xlabel->setObjectName(QStringLiteral("xlabel"));
  QFont font = m_xlabel->font();
  font.setWeight(QFont::Normal);
  m_xlabel->setFont(font);
  bottom->addWidget(m_xlabel);
  top->addWidget(m_bottomControl);
  setWindowTitle(QStringLiteral("Form"));

  // Without tracking, move events would arrive only while a button is held, and the coordinate
  // readout would not follow the pointer.
  setMouseTracking(true);
  setStyleSheet(QStringLiteral("QLabel{color: black;}"));
  m_zoom = new UiZoomManager(this);
  // Start values until the first resize supplies a real outer rect. They are set before the zoom
  // signals are connected, because onViewRectChanged() builds on the rects already stored here.
  m_geometry = CurvePlotGeometry::build(QRectF(), 0, QRectF(8, 26, 808, 135), QRectF(0, 0, 1, 1), true,
                                        kLogReference);
  connect(m_zoom, &UiZoomManager::sigViewRect, this, &WexCurveWidget::onViewRectChanged);
  connect(m_zoom, &UiZoomManager::sigPaint, this, &WexCurveWidget::onPaintOverview);
  // The view starts a tenth of the range wider on every side. The connections above come first so
  // that a view rect reported from here on reaches the plot.
  m_zoom->initView(-0.1, -0.1, 1.2, 1.2);
  m_zoom->navigator()->setDataRange(0, 0, 1, 1);
  m_zoom->resize(200, 112);
}

WexCurveWidget::~WexCurveWidget() = default;

void WexCurveWidget::rebuild(const QRectF& outer, int axisMode, const QRectF& data, const QRectF& view) {
  // build() resets the drawing flags, so they are carried over from the old geometry. The
  // arguments may refer into m_geometry itself; that works because build() has finished reading
  // them before the assignment.
  const CurvePlotGeometry old = m_geometry;
  m_geometry = CurvePlotGeometry::build(outer, axisMode, data, view, old.showXAxis || old.showYAxis,
                                        old.logReference);
  m_geometry.showXAxis = old.showXAxis;
  m_geometry.showYAxis = old.showYAxis;
  m_geometry.showGrid = old.showGrid;
  m_geometry.showMarkers = old.showMarkers;
  m_geometry.drawMarkerPictures = old.drawMarkerPictures;
}

int WexCurveWidget::addCurve(const QList<QPointF>& points, const QPen& pen) {
  // The returned index holds until clearCurves(). Neither adding nor clearing curves calls
  // update(), so the caller has to ask for the repaint; the same goes for the setters below for
  // data range, axis mode and cut-off.
  m_curves.append(CurveItem{QString(), points, pen});
  return static_cast<int>(m_curves.size()) - 1;
}

void WexCurveWidget::clearCurves() { m_curves.clear(); }

void WexCurveWidget::setDataRect(const QRectF& rect) {
  rebuild(m_geometry.outerRect, m_geometry.axisMode, rect, m_geometry.viewRect);
  placeControls();
}

void WexCurveWidget::setAxisMode(int mode) {
  // m_viewMode repeats the geometry's axisMode for the readout in mouseMoveEvent(), so both must
  // change together. Mode 1 is the f-stop axis; other values are drawn as linear.
  m_viewMode = mode;
  rebuild(m_geometry.outerRect, mode, m_geometry.dataRect, m_geometry.viewRect);
  placeControls();
}

void WexCurveWidget::setCutoffX(double x) { m_cutoffX = x; }

void WexCurveWidget::setAxisLabels(const QString& xCaption, const QString& yCaption) {
  m_xlabel->setText(xCaption);
  m_ylabel->setText(yCaption);
}

// The child list is the only register of markers, so a deleted marker drops out by itself.
QList<WexCurveControlWidget*> WexCurveWidget::controls() const { return findChildren<WexCurveControlWidget*>(); }

void WexCurveWidget::addControl(WexCurveControlWidget* control) {
  // Becoming a child is what makes controls() find the marker. It is placed only at its next
  // dataChanged() or the next placeControls(). Add each marker once: a second call would connect
  // the lambdas again and handle each move twice.
  control->setParent(this);
  connect(control, &WexCurveControlWidget::dataChanged, this, [this, control](bool) { placeControl(control); });
  connect(control, &WexCurveControlWidget::posChanged, this,
          [this, control](QPoint oldPos, QPoint newPos, bool commit) { controlMoved(control, oldPos, newPos, commit); });
}

void WexCurveWidget::placeControl(WexCurveControlWidget* control) {
  const QPointF p = m_geometry.toPixel(control->dataPos);
  const double x = p.x() - control->width() / 2.0;
  const double y = p.y() - control->height() / 2.0;
  // In f-stop mode a marker at an x of zero or less has no finite position. The size limit keeps
  // the rounded values within int.
  if (std::isfinite(x) && std::isfinite(y) && std::abs(x) < 1e9 && std::abs(y) < 1e9) {
    control->move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    // A marker shows only if its whole box fits in the plot, so one that is zoomed out of sight
    // does not cover the axes or label strips.
    control->setVisible(control->active && m_geometry.plotRect.contains(QRectF(control->geometry())));
  } else {
    control->hide();
  }
}

void WexCurveWidget::placeControls() {
  for (WexCurveControlWidget* control : controls()) placeControl(control);
}

// A drag always ends with one report carrying commit: a release that maps
// to the last reported point, or whose centre left the plot after live
// reports, commits the value the live reports left.
void WexCurveWidget::controlMoved(WexCurveControlWidget* control, QPoint oldPos, QPoint newPos, bool commit) {
  const QPointF centre = QPointF(newPos) + QPointF(control->width() / 2.0, control->height() / 2.0);
  // Read before a commit clears m_liveControl, since the branches below still need to know whether
  // this drag has reported values.
  const bool live = m_liveControl == control;
  if (commit) m_liveControl = nullptr;
  if (!m_geometry.plotRect.contains(centre)) {
    // A move out of the plot is undone and dataPos keeps its last value.
    control->move(oldPos);
    if (commit && live) emit control->dataChanged(true);
    return;
  }
  const QPointF data = m_geometry.toData(centre);
  if (data != control->dataPos) {
    // dataPos must be set before the signal, because the slot connected in addControl() places the
    // marker from it. m_liveControl is also set first, so the drag already counts as uncommitted
    // while listeners run.
    control->dataPos = data;
    if (!commit) m_liveControl = control;
    emit control->dataChanged(commit);
  } else if (commit && live) {
    emit control->dataChanged(true);
  }
}

void WexCurveWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setCursor(Qt::ClosedHandCursor);
  m_dragging = true;
  m_pressPos = event->position().toPoint();
  const QRectF& o = m_geometry.outerRect;
  const QRectF& v = m_geometry.viewRect;
  const double x = event->position().x();
  const double y = event->position().y();
  if (o.width() > 0 && o.height() > 0) {
    // Turns the pointer position into view fractions, with y flipped because pixels count
    // downwards. With a view from -0.1 to 1.1, a press in the middle gives 0.5.
    m_zoom->anchorViewAt(QPointF(v.x() + v.width() * (x - o.x()) / o.width(),
                                 v.y() + v.height() * (o.bottom() - y) / o.height()));
  }
}

void WexCurveWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  if (m_dragging) {
    // The offset is counted from the press point, not from the last move, so it is the total drag
    // so far and must be applied to the view anchored at the press.
    m_zoom->moveViewBy(m_pressPos.x() - pos.x(), m_pressPos.y() - pos.y());
    return;
  }
  // The readout covers the data range only, not the margin around it. Linear values are cut
  // towards zero, so 17.9 shows as 17; f-stop values are stops from the origin, where an input of
  // 36 shows as 1.00.
  if (m_geometry.rangeRect.contains(pos)) {
    const QPointF d = m_geometry.toData(pos);
    m_x->setText(m_viewMode == 1 ? QString::number(std::log2(d.x() / kGray), 'f', 2)
                                 : QString::number(static_cast<long long>(d.x())));
    m_y->setText(QString::number(static_cast<long long>(d.y())));
  } else {
    m_x->setText(QStringLiteral("-"));
    m_y->setText(QStringLiteral("-"));
  }
}

void WexCurveWidget::mouseReleaseEvent(QMouseEvent*) {
  setCursor(Qt::ArrowCursor);
  m_dragging = false;
}

void WexCurveWidget::wheelEvent(QWheelEvent* event) {
  const QPointF pos = event->position();
  const QRectF& p = m_geometry.plotRect;
  if (!p.contains(pos)) return;
  const QRectF& v = m_geometry.viewRect;
  const double f = event->angleDelta().y() < 0 ? 1.075 : 0.925;
  const double w = v.width() * f;
  const double h = v.height() * f;
  // The origin moves by the pointer's share of the size change, which keeps the point under the
  // pointer roughly in place. Zooming in at the middle of a view from 0 to 1 gives a width of
  // 0.925 starting at 0.0375, still centred on 0.5.
  const double x = v.x() + (pos.x() - 30) / p.width() * (v.width() - w);
  const double y = v.y() + (height() - 30 - pos.y()) / p.height() * (v.height() - h);
  m_zoom->slotDataViewChanged(x, y, w, h);
}

void WexCurveWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const QMargins m = layout()->contentsMargins();
  const int topH = m_topControl->height();
  const int bottomH = m_bottomControl->height();
  // The plot gets what the two label strips leave free. The strips' heights are read anew at each
  // resize.
  const QRectF outer(m.left(), topH + 2 * m.top(), width() - m.left() - m.right(),
                     height() - 2 * (m.top() + m.bottom()) - topH - bottomH);
  rebuild(outer, m_geometry.axisMode, m_geometry.dataRect, m_geometry.viewRect);
  placeControls();
}

void WexCurveWidget::onViewRectChanged(double x, double y, double w, double h) {
  // The overview appears only when the view is narrower than the whole range, so the starting
  // width of 1.2 keeps it hidden. It is raised to stay above the markers, which are its siblings.
  m_zoom->setVisible(w < 1);
  if (m_zoom->isVisible()) m_zoom->raise();
  rebuild(m_geometry.outerRect, m_geometry.axisMode, m_geometry.dataRect, QRectF(x, y, w, h));
  placeControls();
  update();
}

void WexCurveWidget::onPaintOverview(QPainter& p) {
  // The overview has its own geometry with a fixed view, so it shows the whole range whatever the
  // zoom. The marker widgets exist only on the plot, hence the pictures drawn in their place.
  CurvePlotGeometry g = CurvePlotGeometry::build(QRectF(0, 0, m_zoom->width(), m_zoom->height()),
                                                 m_geometry.axisMode, m_geometry.dataRect,
                                                 QRectF(-0.1, -0.1, 1.2, 1.2), false, kLogReference);
  g.showGrid = false;
  g.showMarkers = true;
  g.drawMarkerPictures = true;
  paintGeometry(p, g, m_cutoffX);
}

void WexCurveWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), QColor(239, 239, 239));
  QStyleOption option;
  option.initFrom(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  paintGeometry(painter, m_geometry, m_cutoffX);
}

namespace {

void drawXAxis(QPainter& p, const CurvePlotGeometry& g) {
  const QRectF& o = g.outerRect;
  const QRectF& pr = g.plotRect;
  p.drawLine(QPointF(o.left(), pr.bottom()), QPointF(o.right(), pr.bottom()));
  const double t = g.xStep / 10;
  const double spacing = t * g.xScale;
  // A spacing of zero would never move px forward, and the loop below would not end.
  if (!(spacing > 0) || !std::isfinite(spacing)) return;
  // Starts at the first tick inside the plot: with the origin 25 pixels right of the left edge and
  // a spacing of 10, k is -2 and the tick lies 5 pixels in. Positions are computed from the origin
  // each time, so rounding errors do not add up and every tenth tick falls on a full step.
  long long k = -static_cast<long long>(std::trunc((g.originX - pr.left()) / spacing));
  for (double px = g.originX + k * spacing; px <= o.right(); ++k, px = g.originX + k * spacing) {
    const double len = k % 10 == 0 ? 20 : (k % 5 == 0 ? 7 : 5);
    p.drawLine(QPointF(px, pr.bottom()), QPointF(px, pr.bottom() + len));
    if (k % 10 == 0) p.drawText(QPointF(px + 3, pr.bottom() + 19), QString::number(k * t, 'g', 6));
  }
}

void drawYAxis(QPainter& p, const CurvePlotGeometry& g) {
  const QRectF& o = g.outerRect;
  const QRectF& pr = g.plotRect;
  p.drawLine(QPointF(pr.left(), o.bottom()), QPointF(pr.left(), o.top()));
  const double t = g.yStep / 10;
  const double gap = t * g.yScale;
  if (!(gap > 0) || !std::isfinite(gap)) return;
  long long k = static_cast<long long>(std::trunc((g.originY - pr.bottom()) / gap));
  for (double py = g.originY - k * gap; py > o.top(); ++k, py = g.originY - k * gap) {
    const double len = k % 10 == 0 ? 20 : (k % 5 == 0 ? 10 : 5);
    p.drawLine(QPointF(pr.left() - len, py), QPointF(pr.left(), py));
    if (k % 10 == 0) {
      p.save();
      // Turned by 90 degrees, the text runs upwards from one long tick below, and right alignment
      // ends the number just under its own tick.
      p.translate(pr.left() - len + 2, py + 10 * gap);
      p.rotate(-90);
      p.drawText(QRectF(0, 0, 10 * gap - 2, 20), Qt::AlignRight, QString::number(k * t, 'g', 6));
      p.restore();
    }
  }
}

// Joins the points inside the range rect (f-stop mode); the first one
// starts the line at the range rect's left edge.
QPainterPath insidePath(const CurvePlotGeometry& g, const QList<QPointF>& pixels) {
  const QRectF& r = g.rangeRect;
  QPainterPath path;
  bool started = false;
  for (QPointF px : pixels) {
    if (!r.contains(px)) continue;
    if (!started) {
      if (px.x() > r.left()) px.setX(r.left());
      path.moveTo(px);
      started = true;
    } else {
      path.lineTo(px);
    }
  }
  return path;
}

void drawGuide(QPainter& p, const CurvePlotGeometry& g, const WexCurveControlWidget& marker) {
  const QPointF a = marker.dataPos;
  const QPointF b = marker.guideEnd;
  // A slanted line in percent is a curve on the f-stop axis, so it is sampled every 0.1 percent
  // and joined. Lines parallel to an axis stay straight and take the direct way below.
  if (g.axisMode == 1 && a.x() != b.x() && a.y() != b.y()) {
    const QPointF& lo = a.x() < b.x() ? a : b;
    const QPointF& hi = a.x() < b.x() ? b : a;
    const double slope = (hi.y() - lo.y()) / (hi.x() - lo.x());
    QList<QPointF> pixels;
    const long long steps = static_cast<long long>(std::ceil((hi.x() - lo.x()) / 0.1));
    for (long long i = 0; i < steps && i < 1000000; ++i) {
      const double x = lo.x() + 0.1 * static_cast<double>(i);
      if (!(x < hi.x())) break;
      if (x <= 0) continue;
      pixels.append(g.toPixel(QPointF(x, lo.y() + 0.1 * static_cast<double>(i) * slope)));
    }
    p.drawPath(insidePath(g, pixels));
    return;
  }
  p.drawLine(g.toPixel(b), g.toPixel(a));
}

}  // namespace

QPainterPath WexCurveWidget::curvePath(const CurvePlotGeometry& g, const QList<QPointF>& points, double cutoff) {
  const QRectF& r = g.rangeRect;
  if (g.axisMode == 1) {
    QList<QPointF> pixels;
    pixels.reserve(points.size());
    for (const QPointF& d : points) {
      if (d.x() <= 0) continue;  // no f-stop value: lies outside the range rect
      pixels.append(g.toPixel(d));
    }
    return insidePath(g, pixels);
  }
  QPainterPath path;
  bool started = false;
  QPointF previous;
  for (const QPointF& d : points) {
    // Points must come in order of rising x, because the first one outside the range rect ends the
    // path.
    if (cutoff > d.x()) continue;
    const QPointF px = g.toPixel(d);
    if (!started) {
      path.moveTo(px);
      previous = px;
      started = true;
      continue;
    }
    if (r.contains(px)) {
      path.lineTo(px);
      previous = px;
      continue;
    }
    const double dx = px.x() - previous.x();
    if (dx == 0) {
      path.lineTo(px);
    } else {
      // Cuts the last segment at the right edge: from pixel 90 to 110 with the edge at 100, t is
      // 0.5 and the path ends halfway.
      const double t = (r.right() - previous.x()) / dx;
      path.lineTo(previous + (px - previous) * t);
    }
    break;
  }
  return path;
}

void WexCurveWidget::paintGeometry(QPainter& p, const CurvePlotGeometry& g, double cutoff) const {
  p.setPen(QPen(Qt::black, 1));
  if (g.showXAxis) drawXAxis(p, g);
  if (g.showYAxis) drawYAxis(p, g);
  const QRectF& o = g.outerRect;
  const QRectF& pr = g.plotRect;
  const QRectF& r = g.rangeRect;
  QPen dashDot(Qt::black, 1, Qt::DashDotLine);
  p.setPen(dashDot);
  if (g.showXAxis) p.drawLine(QPointF(o.left(), o.bottom() - 10), QPointF(pr.left(), o.bottom() - 10));
  if (g.showYAxis) p.drawLine(QPointF(o.left() + 10, pr.bottom()), QPointF(o.left() + 10, o.bottom()));
  QPen grey(Qt::gray, 1, Qt::SolidLine);
  p.setPen(grey);
  p.save();
  // The axes are drawn before this clip because their ticks lie outside the plot rect. Everything
  // after it is cut at the plot's edges, including guides whose markers lie outside.
  p.setClipRect(pr);
  if (g.showGrid) {
    // Grid lines stand at every half step, counted from the origin so that one falls on zero. The
    // loops end only by passing the far edge, so a step that is not positive and finite must not
    // enter them.
    const double gx = g.xStep * 0.5 * g.xScale;
    if (gx > 0 && std::isfinite(gx)) {
      const double start = g.originX - std::trunc((g.originX - r.left()) / gx) * gx;
      for (long long i = 0;; ++i) {
        const double x = start + static_cast<double>(i) * gx;
        if (x > r.right()) break;
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
      }
    }
    const double gy = g.yStep * 0.5 * g.yScale;
    if (gy > 0 && std::isfinite(gy)) {
      const double start = g.originY + std::trunc((r.bottom() - g.originY) / gy) * gy;
      for (long long i = 0;; ++i) {
        const double y = start - static_cast<double>(i) * gy;
        if (!(y > r.top())) break;
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
      }
    }
    p.drawRect(r);
  }
  grey.setWidth(2);
  p.setPen(grey);
  // The zero lines do not depend on showGrid, so the overview has them too. In f-stop mode the
  // vertical one marks 18 % input.
  p.drawLine(QPointF(g.originX, r.top()), QPointF(g.originX, r.bottom()));
  p.drawLine(QPointF(r.left(), g.originY), QPointF(r.right(), g.originY));
  p.setRenderHint(QPainter::Antialiasing, true);
  for (const CurveItem& curve : m_curves) {
    p.setPen(curve.pen);
    p.drawPath(curvePath(g, curve.points, cutoff));
  }
  p.setPen(QPen(Qt::black, 1.2));
  if (g.showMarkers) {
    for (const WexCurveControlWidget* marker : controls()) {
      if (!marker->active) continue;
      // The guide comes before the picture, so the marker lies on top of its line. On the plot
      // itself the marker widgets paint themselves and only the guides are drawn here.
      if (marker->hasGuide) drawGuide(p, g, *marker);
      if (g.drawMarkerPictures) {
        const QPointF at = g.toPixel(marker->dataPos);
        p.save();
        p.translate(at - QPointF(marker->width() / 2.0, marker->height() / 2.0));
        marker->paintMarker(p);
        p.restore();
        p.setPen(QPen(Qt::black, 1.2));
      }
    }
  }
  p.restore();
}
