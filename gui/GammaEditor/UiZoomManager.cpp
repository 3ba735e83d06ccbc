/*
 * Shows the whole data area in miniature with a red frame over the visible window, and turns
 * drags, zooms and slider moves into a new window. UiNav holds the areas; its setWindow fits a
 * request into the full area and emitView announces the result, which UiZoomManager passes on as
 * its own sigViewRect. UiZoomManager adds the zoom arithmetic, the slider and button states and
 * the dragging of the whole widget. Scales and limits derive from the full area, so initView comes
 * before other requests.
 */
#include "UiZoomManager.h"

#include "CommonUi/customstyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyleOption>
#include <QVBoxLayout>

// ---------------------------------------------------------------- UiNav

UiNav::UiNav(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("UiNav"));
  setWindowTitle(QStringLiteral("UiNav"));
  resize(400, 300);
  setMouseTracking(true);
  m_full = QRectF(0, 0, 1, 1);
  m_view = m_full;
  updateScales();
}

UiNav::~UiNav() = default;

QRectF UiNav::plotArea() const { return QRectF(rect()).adjusted(2, 2, -2, -2); }

void UiNav::updateScales() {
  // Pixels per data unit of the full area, not of the window, so zooming leaves them alone; a new
  // widget size or a new m_full needs a new call. For an area without extent, 1 keeps pixelToData
  // from dividing by zero.
  const QRectF plot = plotArea();
  m_scaleX = m_full.width() != 0 ? plot.width() / m_full.width() : 1;
  m_scaleY = m_full.height() != 0 ? plot.height() / m_full.height() : 1;
}

// Data y grows upward, pixel y downward. In a 400 by 300 widget with the full area 0 to 1, (0, 0)
// lands on pixel (2, 298) and (1, 1) on (398, 2).
QPointF UiNav::dataToPixel(double x, double y) const {
  const QRectF plot = plotArea();
  return {plot.left() + (x - m_full.x()) * m_scaleX, plot.top() + (plot.height() - (y - m_full.y()) * m_scaleY)};
}

QPointF UiNav::pixelToData(double px, double py) const {
  const QRectF plot = plotArea();
  return {(px - plot.left()) / m_scaleX + m_full.x(), (plot.top() + plot.height() - py) / m_scaleY + m_full.y()};
}

void UiNav::emitView() { emit sigViewRect(m_view.x(), m_view.y(), m_view.width(), m_view.height()); }

void UiNav::initView(double x, double y, double width, double height) {
  m_full = QRectF(x, y, width, height);
  m_view = m_full;
  updateScales();
  emitView();
  update();
}

void UiNav::setDataRange(double x, double y, double width, double height) {
  m_range = QRectF(x, y, width, height);
  emitView();
}

// Starts a pan driven from outside: the frame as last painted is centred on pt, and its lower-left
// pixel corner becomes the anchor. m_view does not change until moveViewBy.
void UiNav::anchorViewAt(QPointF pt) {
  m_frame.moveCenter(dataToPixel(pt.x(), pt.y()));
  m_anchor = m_frame.bottomLeft();
}

// dx and dy are navigator pixels counted from the anchor, not from the previous call, because
// m_anchor stays put.
void UiNav::moveViewBy(double dx, double dy) {
  const QPointF origin = pixelToData(m_anchor.x() + dx, m_anchor.y() + dy);
  setWindow(origin.x(), origin.y(), m_view.width(), m_view.height());
  update();
  emitView();
}

// Sizes are compared exactly: a request with the current size is a pan, one
// with both sizes new a zoom; one new size alone changes nothing.
void UiNav::setWindow(double x, double y, double w, double h) {
  const double fr = m_full.x() + m_full.width();
  const double ft = m_full.y() + m_full.height();
  const bool sameW = w == m_view.width();
  const bool sameH = h == m_view.height();
  // A zoom fits the size first. Overshoot at the right or top pushes the current origin back, and
  // the size is cut only when that origin reaches the edge of the full area. With full 0 to 1,
  // current and requested origin 0.5 and w 0.75, vx becomes 0.25 and the width stays 0.75.
  if (!(sameW && sameH)) {
    if (sameW || sameH) return;
    double vx = m_view.x();
    double vy = m_view.y();
    double width = w;
    double height = h;
    if (x + w > fr) {
      vx -= x + w - fr;
      if (vx < m_full.x()) vx = m_full.x();
      width = fr - vx;
    }
    if (y + h > ft) {
      vy -= y + h - ft;
      if (vy < m_full.y()) vy = m_full.y();
      height = ft - vy;
    }
    m_view = QRectF(vx, vy, width, height);
    // A cut window already fills the full area on that axis and keeps its place; otherwise the
    // requested origin is applied below.
    if (!(width == w && height == h)) return;
  }
  // Keeps the size and shifts the origin inside: with full 0 to 1 and w 0.25, a request at 0.875
  // ends at 0.75.
  double nx = x;
  if (x < m_full.x()) {
    nx = m_full.x();
  } else if (x + w > fr) {
    nx = x - ((x + w) - fr);
  }
  double ny = y;
  if (y < m_full.y()) {
    ny = m_full.y();
  } else if (y + h > ft) {
    ny = y - ((y + h) - ft);
  }
  m_view.moveTo(nx, ny);
}

void UiNav::slotDataViewChanged(double x, double y, double width, double height) {
  setWindow(x, y, width, height);
  update();
  emitView();
}

void UiNav::slotZoomIn() {
  // The lower-left corner is kept, not the centre. Both sizes change together because setWindow
  // ignores a request in which just one differs.
  slotDataViewChanged(m_view.x(), m_view.y(), m_view.width() * 0.925, m_view.height() * 0.925);
}

void UiNav::slotZoomOut() {
  slotDataViewChanged(m_view.x(), m_view.y(), m_view.width() * 1.075, m_view.height() * 1.075);
}

void UiNav::mousePressEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  // m_frame comes from the last paint. A press outside it, with whatever button, drags the whole
  // zoom window; inside it, the left button starts a pan.
  if (!m_frame.contains(p)) {
    m_movingWindow = true;
    setCursor(Qt::ClosedHandCursor);
    emit sigWindowPressed(mapToParent(p));
  } else if (event->button() == Qt::LeftButton) {
    setCursor(Qt::ClosedHandCursor);
    m_panning = true;
    m_pressPos = p;
    m_anchor = m_frame.bottomLeft();
  }
}

void UiNav::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  if (m_panning) {
    setCursor(Qt::ClosedHandCursor);
    // Worked out from the press point and the anchor, so limits hit on the way do not add up and
    // returning the mouse returns the window.
    const QPointF origin = pixelToData(m_anchor.x() + p.x() - m_pressPos.x(), m_anchor.y() + p.y() - m_pressPos.y());
    setWindow(origin.x(), origin.y(), m_view.width(), m_view.height());
    update();
    emitView();
  } else if (m_movingWindow) {
    setCursor(Qt::ClosedHandCursor);
    emit sigWindowMove(mapToParent(p));
  } else {
    setCursor(Qt::OpenHandCursor);
  }
}

void UiNav::mouseReleaseEvent(QMouseEvent*) {
  m_panning = false;
  m_movingWindow = false;
  setCursor(Qt::OpenHandCursor);
}

void UiNav::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(239, 239, 239));
  painter.setPen(QPen(QColor(150, 150, 150), 2));
  painter.drawLine(dataToPixel(m_range.x(), 0), dataToPixel(m_range.x() + m_range.width(), 0));
  painter.drawLine(dataToPixel(0, m_range.y()), dataToPixel(0, m_range.y() + m_range.height()));
  painter.setPen(QPen(QColor(150, 150, 150), 1));
  painter.drawRect(QRectF(dataToPixel(m_range.x(), m_range.y() + m_range.height()),
                          dataToPixel(m_range.x() + m_range.width(), m_range.y())));
  painter.setPen(QPen(Qt::black, 1));
  painter.drawRect(plotArea());
  const QPointF topLeft = dataToPixel(m_view.x(), m_view.y() + m_view.height());
  const QPointF bottomRight = dataToPixel(m_view.x() + m_view.width(), m_view.y());
  const QPointF topRight(bottomRight.x(), topLeft.y());
  const QPointF bottomLeft(topLeft.x(), bottomRight.y());
  painter.setPen(QPen(QColor(255, 0, 0), 1));
  painter.drawLine(bottomLeft, topLeft);
  painter.drawLine(topLeft, topRight);
  painter.drawLine(topRight, bottomRight);
  painter.drawLine(bottomRight, bottomLeft);
  m_frame = QRectF(topLeft, bottomRight);
  // Emitted while the painter is active, so receivers draw on top of the miniature. They must be
  // called directly, as the painter ends with this method.
  emit sigPaint(painter);
}

void UiNav::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateScales();
}

// --------------------------------------------------------- UiZoomManager

UiZoomManager::UiZoomManager(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("UiZoomManager"));
  resize(276, 235);
  setWindowTitle(QStringLiteral("UiZoomManager"));
  verticalLayout = new QVBoxLayout(this);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(0);
  verticalLayout->setContentsMargins(0, 0, 0, 0);

  m_title = new QWidget(this);
  m_title->setObjectName(QStringLiteral("m_title"));
  m_title->setFixedHeight(20);
  m_title->setMouseTracking(true);
  m_title->setStyleSheet(QStringLiteral("background-color: rgb(180, 180, 180);"));
  verticalLayout_2 = new QVBoxLayout(m_title);
  verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
  verticalLayout_2->setSpacing(0);
  verticalLayout_2->setContentsMargins(0, 0, 0, 0);
  label = new QLabel(QStringLiteral("Zoom"), m_title);
  label->setObjectName(QStringLiteral("label"));
  verticalLayout_2->addWidget(label);
  verticalLayout->addWidget(m_title);

  m_widgetNav = new UiNav(this);
  m_widgetNav->setObjectName(QStringLiteral("m_widgetNav"));
  verticalLayout->addWidget(m_widgetNav);

  m_widgetSlider = new QWidget(this);
  m_widgetSlider->setObjectName(QStringLiteral("m_widgetSlider"));
  m_widgetSlider->setFixedHeight(30);
  horizontalLayout = new QHBoxLayout(m_widgetSlider);
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalLayout->setSpacing(6);
  horizontalLayout->setContentsMargins(0, 0, 0, 0);
  m_btnZoomOut = new QPushButton(QStringLiteral("-"), m_widgetSlider);
  m_btnZoomOut->setObjectName(QStringLiteral("m_btnZoomOut"));
  m_btnZoomOut->setFixedWidth(30);
  m_sldScale = new QSlider(Qt::Horizontal, m_widgetSlider);
  m_sldScale->setObjectName(QStringLiteral("m_sldScale"));
  m_btnZoomIn = new QPushButton(QStringLiteral("+"), m_widgetSlider);
  m_btnZoomIn->setObjectName(QStringLiteral("m_btnZoomIn"));
  m_btnZoomIn->setFixedWidth(30);
  horizontalLayout->addWidget(m_btnZoomOut);
  horizontalLayout->addWidget(m_sldScale);
  horizontalLayout->addWidget(m_btnZoomIn);
  verticalLayout->addWidget(m_widgetSlider);

  setStyleSheet(QStringLiteral(
      "QSlider::groove:horizontal { border: 1px solid #999999; height: 8px;"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #B1B1B1, stop:1 #c4c4c4); margin: 2px 0; }"
      "QSlider::handle:horizontal { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #b4b4b4,"
      " stop:1 #8f8f8f); border: 1px solid #5c5c5c; width: 18px; margin: -2px 0; border-radius: 3px; }"));

  m_widgetSlider->hide();
  m_title->hide();
  m_title->installEventFilter(this);
  connect(m_widgetNav, &UiNav::sigViewRect, this, &UiZoomManager::slotViewRect);
  connect(m_widgetNav, &UiNav::sigWindowPressed, this, &UiZoomManager::slotWindowPressed);
  connect(m_widgetNav, &UiNav::sigWindowMove, this, &UiZoomManager::slotWindowMove);
  connect(m_widgetNav, &UiNav::sigPaint, this, &UiZoomManager::sigPaint);
  // sliderMoved comes from the user's dragging, not from setValue, so slotDataViewChanged can set
  // the slider without starting a second zoom.
  connect(m_sldScale, &QSlider::sliderMoved, this, &UiZoomManager::slotSliderMoved);
  connect(m_btnZoomIn, &QPushButton::clicked, this, &UiZoomManager::slotBtnZoomInClicked);
  connect(m_btnZoomOut, &QPushButton::clicked, this, &UiZoomManager::slotBtnZoomOutClicked);
  setStyle(new CustomStyle(this));
}

UiZoomManager::~UiZoomManager() = default;

void UiZoomManager::initView(double x, double y, double width, double height) {
  m_widgetNav->initView(x, y, width, height);
  // The slider holds ten times the zoom: 10 is the full area, 100 a tenth of its width and height.
  m_sldScale->setRange(10, 100);
  m_sldScale->setTickInterval(1);
  m_sldScale->setValue(10);
  m_btnZoomOut->setEnabled(false);
  m_btnZoomIn->setEnabled(true);
}

void UiZoomManager::anchorViewAt(QPointF pt) { m_widgetNav->anchorViewAt(pt); }

void UiZoomManager::moveViewBy(double dx, double dy) { m_widgetNav->moveViewBy(dx, dy); }

void UiZoomManager::slotViewRect(double x, double y, double width, double height) {
  emit sigViewRect(x, y, width, height);
}

void UiZoomManager::slotDataViewChanged(double x, double y, double w, double h) {
  const QRectF full = m_widgetNav->fullRect();
  const QRectF view = m_widgetNav->viewRect();
  // Zoom is judged by the width alone: full width 1.2 and w 0.48 give 2.5.
  double a = full.width() / w;
  if (a >= 10) {
    // At the limit, c decides how much of the requested origin shift is taken. A zoom of exactly
    // 10 gives c = 1, the full shift; one more step by 0.925 gives 10 / 0.925 = 10.81 and c near
    // 0, so the window stays instead of creeping.
    const double c = 13.33333 - 1.233333 * a;
    m_widgetNav->slotDataViewChanged(view.x() + (x - view.x()) * c, view.y() + (y - view.y()) * c,
                                     full.width() / 10, full.height() / 10);
    m_btnZoomOut->setEnabled(true);
    m_btnZoomIn->setEnabled(false);
    a = 10;
  } else if (a <= 1) {
    m_widgetNav->slotDataViewChanged(x, y, full.width(), full.height());
    m_btnZoomOut->setEnabled(false);
    m_btnZoomIn->setEnabled(true);
    a = 1;
  } else {
    m_btnZoomOut->setEnabled(true);
    m_btnZoomIn->setEnabled(true);
    m_widgetNav->slotDataViewChanged(x, y, w, h);
  }
  m_sldScale->setValue(static_cast<int>(a * 10));
}

void UiZoomManager::slotSliderMoved(int iValue) {
  const double v = iValue / 10.0;
  const QRectF full = m_widgetNav->fullRect();
  const QRectF view = m_widgetNav->viewRect();
  // Slider 25 means zoom 2.5, so a full width of 1.2 becomes 0.48. The lower-left corner stays
  // unless setWindow has to push the window inside.
  m_widgetNav->slotDataViewChanged(view.x(), view.y(), full.width() / v, full.height() / v);
  if (iValue >= 100) {
    m_btnZoomOut->setEnabled(true);
    m_btnZoomIn->setEnabled(false);
  } else {
    m_btnZoomOut->setEnabled(iValue > 10);
    m_btnZoomIn->setEnabled(true);
  }
}

void UiZoomManager::slotBtnZoomInClicked() {
  const int v = m_sldScale->value() + 10;
  m_sldScale->setValue(v);
  // setValue does not emit sliderMoved, so the zoom needs this explicit call.
  slotSliderMoved(v);
}

void UiZoomManager::slotBtnZoomOutClicked() {
  const int v = m_sldScale->value() - 10;
  m_sldScale->setValue(v);
  slotSliderMoved(v);
}

void UiZoomManager::slotWindowPressed(QPointF pt) {
  // Mapped once more, into the coordinates of this widget's parent. Those stand still while the
  // widget moves, so slotWindowMove measures true mouse travel.
  m_pressPoint = mapToParent(QPoint(static_cast<int>(pt.x()), static_cast<int>(pt.y())));
  m_startPos = pos();
}

void UiZoomManager::slotWindowMove(QPointF pt) {
  const QPointF p = mapToParent(QPoint(static_cast<int>(pt.x()), static_cast<int>(pt.y())));
  double dx = p.x() - m_pressPoint.x();
  double dy = p.y() - m_pressPoint.y();
  const QPointF start = m_startPos;
  const QWidget* parent = parentWidget();
  const double parentW = parent != nullptr ? parent->width() : 0;
  const double parentH = parent != nullptr ? parent->height() : 0;
  // The travel is cut at the parent's edges. With a parent 800 wide, a width of 276 and a start at
  // 500, a travel of 100 becomes 24 and the widget stops at 524. Without a parent only the left
  // and top limits apply.
  if (start.x() + dx < 0) dx = -start.x();
  if (start.y() + dy < 0) dy = -start.y();
  if (parent != nullptr) {
    if (width() + start.x() + dx > parentW) dx = parentW - width() - start.x();
    if (start.y() + dy + height() > parentH) dy = parentH - height() - start.y();
  }
  move(static_cast<int>(start.x() + dx), static_cast<int>(start.y() + dy));
}

bool UiZoomManager::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

void UiZoomManager::paintEvent(QPaintEvent*) {
  // A QWidget subclass gets its style sheet background only by drawing PE_Widget itself.
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
